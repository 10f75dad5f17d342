#pragma once
// The dialog "Выбор разделов отчета": which sections of the blood-pressure
// report are produced and which correlation charts it holds. It builds the
// report section list and the pair list and runs the print form on them for
// preview, printing or mail.
#include <QDialog>
#include <QMap>

#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QWidget;
class TColorPageControl;
class TPresReportView;
class TPresValueList;

class TPresSelectToPrintForm : public QDialog {
    Q_OBJECT
public:
    TPresSelectToPrintForm(QWidget *owner, TPresReportView &view);

    void LoadPrintSettings(const QString &mainText, const QString &corrText);
    void StorePrintSettings(QString &mainText, QString &corrText) const;
    bool IsSaveSettingsChecked() const;

    bool ValidateSelection();
    // Creates both lists; the caller owns them.
    void BuildReportSectionList(TPresValueList *&sections, std::vector<int> *&pairs) const;
    // "1" for an enabled and checked check box or radio button, else "".
    static QString GetCheckValue(const QWidget *control);

    // Shows the print form (its preview); true when it printed.
    bool RunPrintForm();
    bool RunMailForm();

    void UpdateDependentChecks();
    void CheckBox01Click();
    void CheckBox01aClick();
    void CheckBox10Click();
    static void SetGroupChecks(QGroupBox *group, bool state);
    void ButtonSelectAllClick();
    void ButtonClearAllClick();
    void ButtonPreviewClick();
    void ButtonPrintClick();
    void PNGButtonSendByMailClick();
    void ButtonCancelClick();

    // Controls by their names ("CheckBox01", "RadioButton02", "CheckBoxCorr14").
    QAbstractButton *Control(const QString &name) const { return Controls.value(name); }
    QCheckBox *CorrBox(int x, int y) const;
    QCheckBox *CheckBoxNeedSaveParams = nullptr;
    TColorPageControl *ColorPageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QWidget *PanelButton = nullptr;
    QPushButton *PNGButtonSelectAll = nullptr;
    QPushButton *PNGButtonClearAll = nullptr;
    QPushButton *PNGButtonPreview = nullptr;
    QPushButton *PNGButtonPrint = nullptr;
    QPushButton *PNGButtonCancel = nullptr;
    QPushButton *PNGButtonSendByMail = nullptr;

    TPresReportView &View;

private:
    void FormCreate();
    QWidget *BuildSectionsTab();
    QWidget *BuildCorrelationTab();
    // Runs the print form; `mail` sends instead of showing it.
    bool RunForm(bool mail);
    // A run's start: the chosen sections and pairs read, the chooser locked
    // until EndRun; false (nothing locked) when the choice is not valid.
    bool BeginRun(std::unique_ptr<TPresValueList> &sections, std::unique_ptr<std::vector<int>> &pairs);
    void EndRun();
    // The lists the print form of a print under way reads.
    std::unique_ptr<TPresValueList> PrintSections;
    std::unique_ptr<std::vector<int>> PrintPairs;

    QMap<QString, QAbstractButton *> Controls;
};
