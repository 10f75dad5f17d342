#pragma once
// Painters of the averaged-ST panel: the list of the complexes before the
// current minute (or the fragment recorded in it) and the enlarged current
// complex with its three measuring points. They read everything from
// TAverageStScene, so tests paint into a QImage without a window.
#include "AverageStModel.h"

#include "card/EcgCardRecords.h"

#include <QImage>
#include <QString>

#include <functional>

class QPainter;
struct TGraphArea;

struct TAverageStScene {
    std::function<TSTSpectrum(int minute)> Complex; // an all-zero complex outside the card
    std::function<bool(int minute)> Selected;        // marked for print
    std::function<QString(int minute)> MinuteText;   // clock time of a minute offset
    int Mid1 = 0, Mid2 = 0;                          // middles of all lead-1 / lead-2 samples
    int CurrentMinute = 0;
    int LineWidth = 1;
    int SpeedCode = 2, GainCode = 2;
    int ListColumnCount = 1;
    // Vertical scroll of the enlarged view; the list follows it.
    bool VScrollVisible = false;
    int ContentHeight = 0, ClientHeight = 0, ScrollY = 0, VScrollWidth = 0;
    AverageSt::THScroll HScroll;
    TStPoints Points;
    int ActivePoint = AverageSt::GrabIso;
    bool MeasureMode = false; // Shift held with the J or ST point grabbed
    int PointerY = 0;
    // The fragment of the current minute, shown by the list instead of the
    // columns when set.
    const TFragment *Fragment = nullptr;
    int FragmentIndex = -1;
    QString FragmentClassText;
};

namespace AverageStPaint {

// The print mark: a small picture whose top-left pixel is its transparent colour.
const QImage &PrintMark();
void AverageStListPaint(QPainter &canvas, int width, int height, const TAverageStScene &scene);
void AverageStCurrentPaint(QPainter &canvas, int width, int height, const TAverageStScene &scene);
// Caption lines of the fragment shown in the list.
QString FragmentCaption1(const TAverageStScene &scene);
QString FragmentCaption2(const TFragment &fragment);

} // namespace AverageStPaint
