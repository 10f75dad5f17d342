#pragma once
// "Регистратор": the ECG recorder window. It finds recorders on the port
// kinds switched on (search dialog), holds the exam description (typed, from
// a patient text file or from a host launch) and reads the selected
// recorder into a new ECG card on a worker thread under a wait dialog. A
// host-launched window reports its card (1282) or that it closed without
// one (1284) to the main window, once.
#include "Common/CardSaveGuard.h"
#include "Common/MdiChildForm.h"
#include "DevicesSearchFormUnit.h"
#include "fullecg/VoiceRecordUnit.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimeEdit;
class QTimer;
class QToolButton;
class TBthStack;
class TComVornDevice;
class TCurrentTimeDragSource;
class TConfigFile;
class TFtdiDevice;
class TLinkClock;
class TProbaPanel;
class TProbaThread;
class TRecorderWorker;
class TReadDeviceThread;
class TRecorderStreams;
class TVoicePlayer;
class TWaitReadForm;

class TRegEcgForm : public TMdiChildForm {
    Q_OBJECT
public:
    TRegEcgForm(QWidget *owner, const QString &patientFileName, TConfigFile *settings, bool hostLaunched);
    ~TRegEcgForm() override;

    // Keeps the name; a non-empty name reloads the patient lines (padded to
    // 105 lines) and refills the fields from them. The file is read off the
    // window's thread behind a progress window.
    void LoadPatientFile(const QString &fileName);
    void FillFieldsFromPatientFile();

    void FormClose(QObject *sender, TCloseAction &action) override;

    bool IsHostLaunched() const { return HostLaunched; }
    bool IsCardMade() const { return CardMade; }
    QString PatientFileName() const { return PatientFile; }
    const QStringList &PatientLines() const { return PatientFileLines; }
    const QList<TFoundRecorder> &Devices() const { return DeviceList; }
    const QList<int> &ShownDevices() const { return ShownDeviceList; }
    int GetRadioCount() const { return RadioCount; }
    bool IsComReady() const { return ComReady; }
    bool IsUsbReady() const { return UsbReady; }
    bool IsBthReady() const { return BthReady; }
    bool IsReading() const { return ReadThread != nullptr; }
    // The card file of the last successful read-out.
    QString LastCardFile() const { return LastCard; }

    // ---- Devices -----------------------------------------------------------
    void TimerOnStartTimer();
    // `userAsked`: "Обновить список" rather than the window's start.
    void SearchDevices(bool userAsked = false);
    void FillDevicesList();
    void SelectDevice();
    void ShowPortModes();
    void EnableComMode();
    void DisableComMode();
    void EnableUsbMode();
    void DisableUsbMode();
    void EnableBthMode();
    void DisableBthMode();
    void PNGButtonComModeClick();
    void PNGButtonUsbModeClick();
    void PNGButtonBthModeClick();
    void ButtonUpdateDevicesListClick() { SearchDevices(true); }

    // ---- Card making -----------------------------------------------------
    void PNGButtonSelectLocationClick();
    void ButtonMakeCardClick();
    // The card file, or empty when the request stops (its box was shown).
    QString ValidateCardRequest();
    void CreateCardFromDevice(const QString &cardFile, TReadDeviceThread &thread);
    // `sourceKind`: the read-out's port kind, or 4 for the memory card.
    bool BuildCardFile(const QString &cardFile, const TRecorderStreams &streams, int sourceKind);
    // BuildCardFile without its box: the reason is handed back instead.
    bool MakeCardFile(const QString &cardFile, const TRecorderStreams &streams, int sourceKind, QString &error);
    void ReportCardFailure(const QString &error);
    // A box's text with where the earlier recording went, when it was set
    // aside for the last card.
    QString WithKeptRecording(const QString &text) const;
    // "Карта успешно создана. Считать полную ЭКГ?", with the notes the user
    // reads before answering (where the card's data stops, `damaged`).
    QString MadeCardQuestion(const QString &damaged) const;
    void ButtonClearFieldsClick();
    void TimerCurrentTimeTimer();
    // Drops of the current time dragged from PaintBoxCurrentTime.
    void TimePanelToEditDragDrop(QLineEdit &edit);
    void ExamTimeDragDrop();

    // ---- Live test (the page itself is TProbaPanel) ----------------------
    void ButtonStartProbaClick();
    void ButtonStopProbaClick();
    void TimerProbaMonitorTimer();
    bool IsProbaRunning() const { return ProbaThread != nullptr; }
    TProbaPanel *PanelProba = nullptr;

    // ---- Memory card ---------------------------------------------------------
    int FindCalcDataFile(QString &fileName, uint32_t &measurementId);
    int FindMemoryCardFiles(uint32_t measurementId, QString &rawFileName, QString &voiceFileName);
    int GetRawFileFormatTag(const QString &rawFileName, uint32_t &tag);
    void ButtonMakeCardFromFlashClick();
    // The end of a reading whose card MakeCardFile wrote while the reading
    // dialog showed, or could not write (`cardError` set).
    // `damagedFromBlock`: the block (from 0) the card's data stops before,
    // −1 when it holds the file's data whole.
    void CreateCardFromMemoryCard(const QString &cardFile, const std::optional<QString> &cardError,
                                  uint32_t measurementId, int damagedFromBlock = -1);
    void CopyMemoryCardRecord(const QString &cardFile, uint32_t measurementId);
    void CopyImportedCardRecord(const QString &cardFile, uint32_t measurementId);
    // 0 copied, 1 error (CopyErrorText), 2 cancelled.
    int RunRecordCopy(const QString &rawSource, const QString &rawDestination, const QString &voiceSource,
                      const QString &voiceDestination);
    QString CopyErrorText() const { return CopyError; }
    void PNGButtonImportClick();
    int ReadRawTextHeader(const QString &rawFileName, QString &text);
    int GetHeaderValue(const QString &text, const QString &key, QString &value);
    void SetExamDateText(const QString &text);
    void SetExamTimeText(const QString &text);

    // ---- The doctor's voice note on the memory card ----------------------------
    void InitVoicePanel();
    void StartVoicePanel();
    void FreeVoicePanel();
    void PNGButtonAudioRecClick();
    void FillVoiceRecordList(const QString &fileName, const std::vector<TAudioRecord> &records);

    // Controls.
    QToolButton *PNGButtonAudioRec = nullptr;
    // The player of the memory card's notes, inside the card area; hidden
    // until the button opens it.
    TVoicePlayer *PanelAudioRec = nullptr;
    QPushButton *ButtonMakeCardFromFlash = nullptr;
    QToolButton *PNGButtonImport = nullptr;
    QLabel *PanelHeader = nullptr;
    QToolButton *PNGButtonComMode = nullptr;
    QToolButton *PNGButtonUsbMode = nullptr;
    QToolButton *PNGButtonBthMode = nullptr;
    QMenu *PopupMenuBthMode = nullptr;
    QAction *NIdentifyDevices = nullptr;
    QAction *NRegisterDevices = nullptr;
    QPushButton *ButtonUpdateDevicesList = nullptr;
    QComboBox *ComboBoxDevicesList = nullptr;
    QScrollArea *PanelCard = nullptr;
    QWidget *PanelCardFace = nullptr;
    QLabel *LabelCardLocation = nullptr;
    QComboBox *ComboBoxCardLocation = nullptr;
    QPushButton *PNGButtonSelectLocation = nullptr;
    QLabel *PaintBoxCurrentTime = nullptr;
    TCurrentTimeDragSource *TimeDragSource = nullptr;
    QPushButton *ButtonMakeCard = nullptr;
    QPushButton *ButtonStartProba = nullptr;
    QPushButton *ButtonClearFields = nullptr;
    QGroupBox *GroupBoxCardInfo = nullptr;
    QLineEdit *EditPacientName = nullptr;
    QLineEdit *EditAge = nullptr;
    QComboBox *ComboBoxSex = nullptr;
    QLineEdit *EditHeight = nullptr;
    QLineEdit *EditWeight = nullptr;
    QLineEdit *EditAddress = nullptr;
    QDateEdit *ExamDate = nullptr;
    QTimeEdit *ExamTime = nullptr;
    QLineEdit *EditRegNumber = nullptr;
    QLineEdit *EditRegCard = nullptr;
    QLineEdit *EditHistNumber = nullptr;
    QLineEdit *EditPlaceNumber = nullptr;
    QLineEdit *EditTreatment = nullptr;
    QComboBox *ComboBoxTerapyType = nullptr;
    QLineEdit *EditDoctorName = nullptr;
    QTimer *TimerOnStart = nullptr;
    QTimer *TimerCurrentTime = nullptr;
    // Shown while a read-out runs.
    QPointer<TWaitReadForm> WaitForm;

protected:
    void FormShow() override;

private:
    void FormCreate();
    void SetCaptions();
    QWidget *BuildDevicePanel();
    QWidget *BuildCardFace();
    void FormDestroy();
    void ToggleMode(bool ready, bool &search, void (TRegEcgForm::*enable)(), void (TRegEcgForm::*disable)());
    void ReportReadFailure(int modalResult, const TReadDeviceThread &thread);
    void ReportHostCard(const QString &cardFile);
    QWidget *CreateProbaPanel();
    void ShowProbaPanel(bool shown);
    void EndProbaThread();
    // The recorder chosen in the list and the window's link settings, into a
    // worker thread about to start.
    void SetRecorderInputs(TRecorderWorker &thread, const TFoundRecorder &device) const;

    void BuildMemoryCardControls(QHBoxLayout *buttons, QHBoxLayout *examStart);
    void CopyCardRecord(const QString &cardFile, uint32_t measurementId, bool askForCard);
    // The exam's full recording on the memory card and its kind; false
    // after the message that says what is missing.
    bool FindCardRecording(QString &rawFileName, QString &voiceFileName, uint32_t &tag);

    TConfigFile *Settings = nullptr;
    QString PatientFile;
    QStringList PatientFileLines;
    bool SearchCom = false, SearchUsb = false, SearchBth = false;
    int UsbTimeout = 0;
    int BthTimeout = 15;
    int BthIdentify = 0;
    int BthRegister = 0;
    bool ComReady = false, UsbReady = false, BthReady = false;
    QList<TFoundRecorder> DeviceList;
    int RadioCount = 0;
    QList<int> ShownDeviceList;
    TLinkClock *Clock = nullptr;
    std::unique_ptr<TComVornDevice> ComClient;
    std::unique_ptr<TFtdiDevice> UsbClient;
    std::unique_ptr<TBthStack> BthStack;
    TReadDeviceThread *ReadThread = nullptr;
    TProbaThread *ProbaThread = nullptr;
    // The search dialog while it runs: it lives on SearchDevices' stack as
    // this window's child, so the window must not go before it ends.
    QPointer<TDevicesSearchForm> RunningSearch;
    bool HostLaunched = false;
    bool CardMade = false;
    bool CloseAfterRead = false;
    bool CloseAfterSearch = false;
    bool Closing = false;
    QString HostStartText, HostDurationText, HostFragmentText;
    QString LastCard;
    // Where an earlier exam's recording that lay beside the last card's name
    // went; empty when there was none.
    QString KeptRecordingText;
    // The card's file as it stood when the user agreed to replace it (also
    // where none stood), and, for the last card made, why it went beside
    // that file (another program had put a card there since).
    CardSaveGuard::TCardFiles AgreedCard;
    QString BesideText;
    // The exam's measurement id for the card being made, where the read-out
    // told it (Bluetooth, memory card); MakeCardFile hands it to the card.
    std::optional<uint32_t> CardMeasurementId;
    QString CopyError;
    // The memory card's voice file as read, before only the doctor's note is
    // kept of it.
    QString CardVoiceFileName;
    std::vector<TAudioRecord> CardVoiceRecords;
};
