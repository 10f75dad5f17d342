#pragma once
// The dialog "Параметры анализа" of a blood-pressure card: rejection limits,
// normal ranges, the day, night and special intervals, averaging and cosinor
// methods, adaptation period, morning intervals, white-coat times and the
// thresholds of the mean pressures. It works on the card's parameter block
// only through LoadParams and StoreParams and leaves the control-measurement
// part alone.
#include "bpdata/PresAnalyseParams.h"

#include <QDialog>
#include <QMap>

class QRadioButton;
class QScrollBar;
class QTimeEdit;
class TCSpinEdit;
class TTwinEdits;

class TPresAnalyseParamEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TPresAnalyseParamEditForm(QWidget *owner);

    void LoadParams(const TPresAnalyseParams &params, int category);
    void StoreParams(TPresAnalyseParams &params) const;
    // "По умолчанию": the settings' preset of the category; the day, night
    // and special-interval pickers keep what they show.
    void ButtonDefaultClick();

    // Controls by their names ("EditStatSadDay2b", "DateTimeDayBegin").
    TCSpinEdit *Edit(const QString &name) const { return m_edits.value(name); }
    QTimeEdit *TimeEdit(const QString &name) const { return m_times.value(name); }
    QRadioButton *RadioButtonSredArifmet = nullptr, *RadioButtonSredIntegral = nullptr;
    QRadioButton *RadioButtonCosinor24 = nullptr, *RadioButtonCosinor24x12 = nullptr;
    QWidget *PanelBase = nullptr;
    QWidget *PanelConfig = nullptr;
    QScrollBar *ScrollBarConfig = nullptr;
    // Below the panel while the dialog is narrower than its fields and
    // labels need (a small screen): they scroll sideways instead of being cut.
    QScrollBar *ScrollBarConfigHorz = nullptr;
    // Never shown: carried from LoadParams to StoreParams, replaced by the preset.
    TPresStatNorm DiagramThresholds[2];
    int PatientCategory = 0;

    static QColor TwinHighlightColor() { return QColor(232, 192, 224); }
    void PanelBaseResize();
    void ScrollBarConfigChange();
    // Height of the panel's view: PanelBase less the sideways scroll bar.
    int ConfigClientHeight() const;
    // What the parameters and the buttons need to show without scrolling.
    QSize ContentSize() const;
    // Sized to show everything when the screen has room, else as large as
    // it allows (the panel scrolls); done when the dialog first shows.
    void FitToScreen(const QRect &available);
    void setVisible(bool visible) override;
    static constexpr int kButtonPanelHeight = 40;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *CreateAutoGroup(QWidget *parent);
    QWidget *CreateNormalGroup(QWidget *parent);
    QWidget *CreateIntervalGroup(QWidget *parent);
    QWidget *CreateAverageGroup(QWidget *parent);
    QWidget *CreateAdaptationGroup(QWidget *parent);
    QWidget *CreateMorningGroup(QWidget *parent);
    QWidget *CreateCosinorGroup(QWidget *parent);
    QWidget *CreateWhiteCoatGroup(QWidget *parent);
    QWidget *CreateStatGroup(QWidget *parent);
    QWidget *CreateStatEntry(QWidget *parent, const QString &caption, const QString &name, const QString &pressure,
                             bool allDay);
    TCSpinEdit *MakeEdit(QWidget *parent, const QString &name, int min = 0, int max = 0, int step = 1);
    QTimeEdit *MakeTime(QWidget *parent, const QString &name);
    void SetEdit(const QString &name, int value) const;
    int EditValue(const QString &name) const;
    void SetTime(const QString &name, double value) const;
    double TimeValue(const QString &name) const;
    // The preset part every spin edit, radio pair and morning picker shows.
    void ShowPresetPart(const TPresAnalyseParams &params);
    void StorePresetPart(TPresAnalyseParams &params) const;

    QMap<QString, TCSpinEdit *> m_edits;
    QMap<QString, QTimeEdit *> m_times;
    bool m_fitted = false;
};
