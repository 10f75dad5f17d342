#pragma once
// The settings dialog "Конфигурация". It edits a private copy of the settings
// and writes the five pages back into the global object only on OK; the file
// itself is written at program exit.
#include "Common/ConfigFileFormat.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TColorPageControl;
class TConfigPresPage;

class TConfigEditForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    TConfigEditForm(QWidget *owner, TConfigFile &config);
    ~TConfigEditForm() override;

    TConfigFile &Config;
    TConfigFile WorkConfig;

    // Page 1 to 5; other numbers do nothing.
    void LoadPage(int page);
    static void DrawColorGlyph(QToolButton *button, int32_t color);
    // The glyph DrawColorGlyph gives a button of `buttonSize`; the disabled
    // one shows the same colour greyed.
    static QImage ColorGlyph(const QSize &buttonSize, int32_t color, bool enabled = true);
    static QString FontDescription(const TFontConfig &font);
    static QString FontStyleText(TFontStyles style);
    static QString CharsetName(int charset);

    void ButtonOkClick();
    void ButtonCancelClick();
    void ButtonDefaultClick();
    void SpeedButtonDocReportFontClick();
    void SpeedButtonPagePhysLimitColorClick();
    void SpeedButtonPageUserLimitColorClick();
    void SpeedButtonHintsColorClick();
    void SpeedButtonHintsFontClick();

    TColorPageControl *PageControlConfig = nullptr;
    QPushButton *ButtonOk = nullptr, *ButtonCancel = nullptr, *ButtonDefault = nullptr;
    // Page 1
    QLineEdit *EditTitle = nullptr, *EditShortTitle = nullptr;
    // Page 2
    QToolButton *SpeedButtonDocReportFont = nullptr;
    QLabel *LabelDocReportFont = nullptr, *LabelDocReportFontInfo = nullptr;
    QCheckBox *CheckBoxShowPagePhysLimit = nullptr, *CheckBoxPageUserLimit = nullptr;
    QToolButton *SpeedButtonPagePhysLimitColor = nullptr, *SpeedButtonPageUserLimitColor = nullptr;
    QLabel *LabelPagePhysLimitColor = nullptr, *LabelPageUserLimitColor = nullptr;
    // Page 3 (an edit and its up-down are one spin box here)
    QCheckBox *CheckBoxSearchComDevices = nullptr, *CheckBoxSearchUsbDevices = nullptr,
              *CheckBoxSearchBthDevices = nullptr, *CheckBoxBthIdentifyDevices = nullptr,
              *CheckBoxBthRegisterDevices = nullptr;
    QSpinBox *UpDownUsbSearchTime = nullptr, *UpDownBthSearchTime = nullptr;
    QLabel *LabelUsbSearchTime = nullptr, *LabelBthSearchTime = nullptr;
    // Page 4
    TConfigPresPage *TabSheetPage4 = nullptr;
    // Page 5
    QCheckBox *CheckBoxShowAppHints = nullptr, *CheckBoxShowGraphHints = nullptr, *CheckBoxUseRRnFile = nullptr;
    QToolButton *SpeedButtonHintsColor = nullptr, *SpeedButtonHintsFont = nullptr;
    QLabel *LabelHintsColor = nullptr, *LabelHintsFont = nullptr, *LabelHintsFontInfo = nullptr;

protected:
    void reject() override { ButtonCancelClick(); }

private:
    void FormCreate();
    QWidget *BuildPage1();
    QWidget *BuildPage2();
    QWidget *BuildPage3();
    QWidget *BuildPage5();
    void ApplyEnableRules();
    void PickColor(int32_t &color, QToolButton *button);
    void PickFont(TFontConfig &font, QLabel *info);
    void ReadControls();
};
