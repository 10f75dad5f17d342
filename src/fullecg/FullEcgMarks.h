#pragma once
// The marks laid over the full-ECG boxes after the signal: print-label flags
// on the main strip and triangles in the mini rows, body-position pictures
// along the strip's bottom, and the fragment class texts of the mini rows.
// The pictures are the viewer's own, drawn once.
#include "FullEcgView.h"
#include "PrintLabels.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace FullEcg {

// Picture 0 flies right of its pole (left half of the strip), picture 1 left.
const QImage &PrintLabelPicture(int index);
// Codes 0..8; 1 and 2 are never chosen but have pictures all the same.
const QImage &BodyPositionPicture(int code);

void DrawPrintLabelFlags(QImage &image, const TFullEcgView &view, const TPrintLabels &labels);
void DrawMiniPrintLabels(QImage &image, const TFullEcgView &view, const TPrintLabels &labels);
// `classify` gives the body position at a sample.
void DrawBodyPositions(QImage &image, const TFullEcgView &view, const std::function<int(int64_t)> &classify);

struct TFragmentText
{
    int64_t First = 0;
    int64_t Last = 0;
    QString Text;
};
void DrawFragmentClassTexts(QImage &image, const TFullEcgView &view, const std::vector<TFragmentText> &texts);

} // namespace FullEcg
