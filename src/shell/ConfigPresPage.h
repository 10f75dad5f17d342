#pragma once
// Page "Давление" of the settings dialog: the blood-pressure presets of the
// four patient groups and the analysis settings shared by all groups. Every
// control of the four group tabs is made from one table of names and norm
// fields, so the tabs cannot drift apart.
#include "Common/ConfigFileFormat.h"

#include <QList>
#include <QWidget>

class QGroupBox;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class TTwinEdits;

class TConfigPresPage : public QWidget {
    Q_OBJECT
public:
    explicit TConfigPresPage(QWidget *parent = nullptr);

    void LoadPage(const TConfigFile &config);
    // Takes the controls' values into `config`; the fields the page does not
    // show keep theirs.
    void StorePage(TConfigFile &config) const;

    static void LoadAutoLimits(QSpinBox *min, QSpinBox *max, const TPresLimits &record);
    static void StoreAutoLimits(const QSpinBox *min, const QSpinBox *max, TPresLimits &record);
    static void LoadNormalLimits(QSpinBox *const edits[4], const TPresLimits &record);
    static void StoreNormalLimits(const QSpinBox *const edits[4], TPresLimits &record);
    // Six edits, pair by pair (a, b); a whole-day block has no first pair and
    // passes nulls for it.
    static void LoadStatNorm(const TPresStatNorm &record, QSpinBox *const edits[6]);
    static void StoreStatNorm(TPresStatNorm &record, const QSpinBox *const edits[6]);

    // A control of the page by its name ("EditBabyStatSadDay1a").
    template <class T>
    T *Control(const QString &name) const { return findChild<T *>(name); }
    const QList<TTwinEdits *> &TwinPairs() const { return Twins; }

    QScrollArea *Panel6 = nullptr;
    QWidget *Panel7 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QSpinBox *EditAdaptationTime = nullptr;
    QRadioButton *RadioButtonSredArifmet = nullptr, *RadioButtonSredIntegral = nullptr;
    QRadioButton *RadioButtonCosinor24 = nullptr, *RadioButtonCosinor24x12 = nullptr;
    QSpinBox *EditWhiteDresTime1 = nullptr, *EditWhiteDresTime2 = nullptr;
    QTimeEdit *DateTimeMorningInt1Begin = nullptr, *DateTimeMorningInt1End = nullptr;
    QTimeEdit *DateTimeMorningInt2Begin = nullptr, *DateTimeMorningInt2End = nullptr;

private:
    QWidget *BuildGroupTab(int group);
    QGroupBox *BuildStatBlock(int group, int statIndex, QWidget *parent);
    QGroupBox *BuildSharedGroups(QWidget *parent);
    QSpinBox *NormEdit(const QString &name) const;

    QList<TTwinEdits *> Twins;
};
