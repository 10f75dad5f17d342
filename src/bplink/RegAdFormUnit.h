#pragma once
// The blood-pressure recorder wizard, run modally by the main window: finds
// the recorders, reads one into a new card or programs the newer one for the
// next exam. It ends with mrYes when it made a card that the main window
// should open; CardFileName then holds that card's full path.
#include "BpLinkProgressDialog.h"
#include "BpMeasurementRecords.h"
#include "Common/CardSaveGuard.h"
#include "Rt22mParamsUnit.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class TRegAdCurrentPage;
class TRegAdDescriptionPage;
class TRegAdProgPage;

class TRegAdForm : public QDialog {
    Q_OBJECT
public:
    explicit TRegAdForm(QWidget *owner);
    ~TRegAdForm() override;

    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int mrYes = 6;

    int State = 0;
    int FoundCount = 0;
    QList<int> FoundPorts, FoundTypes;
    int ChosenPort = 0, ChosenType = 0;
    TBpRecorderData Data; // MeasurementList and StepList
    QStringList RecorderInfo;
    QString LastPortMessage;
    QString CardFileName;
    // The card file as it stood when the user agreed to replace it (also
    // where none stood): the card is written over it only while it is so.
    CardSaveGuard::TCardFiles AgreedCard;
    // Put on every port object the wizard and its dialogs create (tests).
    TBpPortSetup PortSetup;
    // Whether FormShow starts the search (tests start it themselves).
    bool SearchOnShow = true;

    // Controls.
    QLabel *PanelHeader;
    QStackedWidget *PanelProcess;
    QWidget *PanelState00, *PanelState01, *PanelState02, *PanelState03, *PanelState04, *PanelState10, *PanelState11,
        *PanelState30;
    TRegAdDescriptionPage *PanelState05;
    TRegAdCurrentPage *PanelState20;
    TRegAdProgPage *PanelState21;
    QListWidget *ListBoxDevicesList;
    QPushButton *ButtonUpdateDeviceList;
    QRadioButton *RadioButtonReadMode, *RadioButtonProgMode;
    QCheckBox *CheckBoxDataSaveOrder;
    QLabel *ImageSaveOrder, *LabelOrderInfo1, *LabelOrderInfo2;
    QRadioButton *RadioButtonDataToNewCard, *RadioButtonDataToExistCard;
    QLineEdit *EditCardName;
    QToolButton *PNGButtonSelectCard, *PNGButtonSelectLocation;
    QComboBox *ComboBoxCardLocation;
    QLabel *LabelReadInfo;
    // On the card-written page: how many measurements came without cuff data.
    QLabel *LabelMissingSteps;
    QPlainTextEdit *MemoReadInfo, *Memo1;
    QPushButton *ButtonDefault, *ButtonSetTime, *ButtonBack, *ButtonNext, *ButtonCancel;
    QTimer *TimerOnStart;

    void NextStep(int step);
    void PrevStep(int step);
    void CancelStep(int step);
    void ShowStatePanel(QWidget *panel);
    void SearchDevices();
    void FillDeviceList();
    void ListBoxDevicesListClick();
    // One line of the device list: navy behind a selected line while the list
    // has the focus, silver otherwise; the text 4 pixels from the left.
    void ListBoxDevicesListDrawItem(QPainter &painter, int index, const QRect &rect, bool selected);
    void UpdateSaveOrderControls();
    void CheckBoxDataSaveOrderClick();
    int ReadRecorderData(QString &text);
    void CopyRecorderPatientData(const QStringList &list);
    void ClearMeasurementList() { Data.MeasurementList.clear(); }
    void ClearStepList() { Data.StepList.clear(); }
    static bool IsCardFile(const QString &fileName);
    void PNGButtonSelectCardClick();
    void PNGButtonSelectLocationClick();
    void ButtonDefaultClick();
    void ButtonSetTimeClick();

    // The newer recorder's operations on the selected device.
    int ReadRt22mCounts(uint32_t &manual, uint32_t &abpm, QString &text);
    int ReadRt22mClock(TRt22mClock &clock, QString &text);
    int WriteRt22mClock(const QDateTime &when, QString &text);
    int ReadRt22mParams(QStringList &list, QString &text);
    int WriteRt22mParams(QString &text);

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    QWidget *BuildPanelState00();
    QWidget *BuildPanelState01();
    QWidget *BuildPanelState02();
    QWidget *BuildPanelState03();
    QWidget *BuildPanelState04();
    QWidget *BuildTextPage(const QString &title, const QString &text, QPlainTextEdit **memo);
    void NextFromWorkMode();
    void NextFromProgramming(int step);
    void ShowReadError(const QString &text);
    void FillCardLocations();
    void FillExamDescription();
    void NextFromExistingCard();
    bool WriteCard(const QString &fileName);
    bool NextFromNewCard();
    void SetProgButtons(bool visible, const QString &nextCaption);
    int SelectedType() const;
    int SelectedPort() const;
    template <class Op>
    int Rt22mOperation(QString &text, bool stoppable, Op op);
    // After a step with the recorder: true when the user asked to leave
    // meanwhile; the wizard has then ended as that cancel ends it. A write
    // that took place keeps the wizard (it then shows what was written).
    bool EndedAfterStep(bool written = false);
    bool m_searchStarted = false;
    // A step with the recorder under way (it lets the window's events
    // through), and a cancel asked during it.
    int m_stepDepth = 0;
    bool m_stepStop = false;
    bool m_cancelAsked = false;
};
