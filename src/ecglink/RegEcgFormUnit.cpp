/*
 * Runs the window that finds recorders and collects the patient and exam fields for a new card.
 * Construction builds the widgets and copies the settings; a one-shot timer then opens the wanted
 * port modes, runs a modal device search and loads the patient file. A search fills DeviceList,
 * and the mode buttons only filter it into ShownDeviceList, which backs the rows of the combo box.
 * FormClose puts a close off while a read-out or a search is running, and FormDestroy waits for
 * the read-out thread before it switches the ports off.
 */
#include "RegEcgFormUnit.h"

#include "ComVornUnit.h"
#include "CurrentTimeDrag.h"
#include "ReadDeviceThreadUnit.h"
#include "RecorderLinksUnit.h"
#include "UsbDeviceUnit.h"
#include "WaitReadFormUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/Cp1251Validator.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A one-line field of the new card: the name and the address are kept whole
// in the card's XML, the other texts only in its header.
QLineEdit *MakeEdit(QWidget *parent, int maxLength, TypedText::TStore store = TypedText::TStore::Cp1251To866)
{
    auto *e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    GuardTypedText(e, store);
    return e;
}

// Right button released over the Bluetooth mode button: its options menu.
class TRightClickFilter : public QObject
{
public:
    // The button is the filter's parent, so the filter is deleted together with the button it
    // watches.
    TRightClickFilter(QToolButton *button, QMenu *menu) : QObject(button), m_button(button), m_menu(menu) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning true keeps the right-button release from the button itself; other events pass
        // through, so a left click still toggles the mode.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
            return true;
        }
        return false;
    }

private:
    QToolButton *m_button;
    QMenu *m_menu;
};

} // namespace

TRegEcgForm::TRegEcgForm(QWidget *owner, const QString &patientFileName, TConfigFile *settings, bool hostLaunched)
    : TMdiChildForm(owner), Settings(settings), PatientFile(patientFileName), HostLaunched(hostLaunched)
{
    // The widgets and the port clients have to exist before the window is shown.
    FormCreate();
    ShowChild();
}

TRegEcgForm::~TRegEcgForm()
{
    FormDestroy();
}

QWidget *TRegEcgForm::BuildDevicePanel()
{
    auto *panel = new QWidget(this);
    auto makeMode = [panel](const QString &text) {
        auto *b = new QToolButton(panel);
        b->setText(text);
        b->setCheckable(true);
        b->setMinimumSize(56, 30);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    PNGButtonComMode = makeMode(QStringLiteral("COM"));
    PNGButtonUsbMode = makeMode(QStringLiteral("USB"));
    PNGButtonBthMode = makeMode(QStringLiteral("BTH"));
    connect(PNGButtonComMode, &QToolButton::clicked, this, &TRegEcgForm::PNGButtonComModeClick);
    connect(PNGButtonUsbMode, &QToolButton::clicked, this, &TRegEcgForm::PNGButtonUsbModeClick);
    connect(PNGButtonBthMode, &QToolButton::clicked, this, &TRegEcgForm::PNGButtonBthModeClick);

    PopupMenuBthMode = new QMenu(this);
    NIdentifyDevices = PopupMenuBthMode->addAction(QStringLiteral("Опрашивать найденные устройства"));
    NRegisterDevices = PopupMenuBthMode->addAction(QStringLiteral("Регистрировать устройства при опросе"));
    NIdentifyDevices->setCheckable(true);
    NRegisterDevices->setCheckable(true);
    // The ticks are set from the two fields each time the menu opens, so the fields hold the state
    // and settings loaded after this code ran still show correctly.
    connect(PopupMenuBthMode, &QMenu::aboutToShow, this, [this] {
        NIdentifyDevices->setChecked(BthIdentify != 0);
        NRegisterDevices->setChecked(BthRegister != 0);
    });
    // Nonzero counts as on: a stored 2 becomes 0 on the first click and 1 on the next.
    connect(NIdentifyDevices, &QAction::triggered, this, [this] { BthIdentify = BthIdentify ? 0 : 1; });
    connect(NRegisterDevices, &QAction::triggered, this, [this] { BthRegister = BthRegister ? 0 : 1; });
    PNGButtonBthMode->installEventFilter(new TRightClickFilter(PNGButtonBthMode, PopupMenuBthMode));

    ButtonUpdateDevicesList = new QPushButton(panel);
    connect(ButtonUpdateDevicesList, &QPushButton::clicked, this, &TRegEcgForm::ButtonUpdateDevicesListClick);
    ComboBoxDevicesList = new QComboBox(panel);
    ComboBoxDevicesList->setMaxVisibleItems(10);
    ComboBoxDevicesList->setEnabled(false);
    ComboBoxDevicesList->setMinimumWidth(320);
    // activated comes only from a choice by the user, not from filling the box in code, which is
    // why FillDevicesList calls SelectDevice itself.
    connect(ComboBoxDevicesList, &QComboBox::activated, this, [this](int) { SelectDevice(); });

    auto *row = new QHBoxLayout(panel);
    row->addWidget(PNGButtonComMode);
    row->addWidget(PNGButtonUsbMode);
    row->addWidget(PNGButtonBthMode);
    row->addSpacing(12);
    row->addWidget(ButtonUpdateDevicesList);
    row->addWidget(ComboBoxDevicesList, 1);
    return panel;
}

QWidget *TRegEcgForm::BuildCardFace()
{
    // Made without a parent: the layout of `back` adopts it further down and the scroll area takes
    // `back`, so it is deleted with the window.
    PanelCardFace = new QWidget;
    PanelCardFace->setMaximumWidth(760);
    LabelCardLocation = new QLabel(PanelCardFace);
    ComboBoxCardLocation = new QComboBox(PanelCardFace);
    ComboBoxCardLocation->setEditable(true);
    PNGButtonSelectLocation = new QPushButton(QStringLiteral("..."), PanelCardFace);
    connect(PNGButtonSelectLocation, &QPushButton::clicked, this, &TRegEcgForm::PNGButtonSelectLocationClick);
    PaintBoxCurrentTime = new QLabel(PanelCardFace);
    ButtonMakeCard = new QPushButton(PanelCardFace);
    ButtonMakeCard->setEnabled(false);
    connect(ButtonMakeCard, &QPushButton::clicked, this, &TRegEcgForm::ButtonMakeCardClick);
    ButtonStartProba = new QPushButton(PanelCardFace);
    ButtonStartProba->setEnabled(false);
    ButtonClearFields = new QPushButton(PanelCardFace);
    connect(ButtonClearFields, &QPushButton::clicked, this, &TRegEcgForm::ButtonClearFieldsClick);

    GroupBoxCardInfo = new QGroupBox(PanelCardFace);
    QWidget *g = GroupBoxCardInfo;
    EditPacientName = MakeEdit(g, 127, TypedText::TStore::Xml10);
    EditAge = MakeEdit(g, 3);
    ComboBoxSex = new QComboBox(g);
    EditHeight = MakeEdit(g, 3);
    EditWeight = MakeEdit(g, 3);
    EditAddress = MakeEdit(g, 109, TypedText::TStore::Xml10);
    ExamDate = new QDateEdit(g);
    ExamDate->setCalendarPopup(true);
    ExamDate->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    ExamTime = new QTimeEdit(g);
    ExamTime->setDisplayFormat(QStringLiteral("HH:mm"));
    // The picker shows hours and minutes and holds no more than it shows:
    // the card's file name and description take the time the user sees,
    // whatever set it (a patient file, the memory card, a dropped clock).
    connect(ExamTime, &QTimeEdit::timeChanged, this, [this](QTime t) {
        // Setting the time here fires timeChanged again, but the second pass finds zero seconds
        // and stops: 10:23:45 becomes 10:23:00 and stays so.
        if (t.second() != 0 || t.msec() != 0)
            ExamTime->setTime(QTime(t.hour(), t.minute()));
    });
    EditRegNumber = MakeEdit(g, 63);
    EditRegCard = MakeEdit(g, 63);
    EditHistNumber = MakeEdit(g, 63);
    EditPlaceNumber = MakeEdit(g, 63);
    EditTreatment = MakeEdit(g, 79);
    ComboBoxTerapyType = new QComboBox(g);
    EditDoctorName = MakeEdit(g, 122);

    auto *grid = new QGridLayout(g);
    // Each form row takes two grid rows, the label at row * 2 and the field under it at row * 2 +
    // 1.
    auto add = [grid, g](int row, int col, const QString &label, QWidget *field, int span = 1) {
        grid->addWidget(new QLabel(label, g), row * 2, col, 1, span);
        grid->addWidget(field, row * 2 + 1, col, 1, span);
    };
    add(0, 0, QStringLiteral("Имя"), EditPacientName, 4);
    add(1, 0, QStringLiteral("Возраст, лет"), EditAge);
    add(1, 1, QStringLiteral("Пол"), ComboBoxSex);
    add(1, 2, QStringLiteral("Рост, см"), EditHeight);
    add(1, 3, QStringLiteral("Вес, кг"), EditWeight);
    add(2, 0, QStringLiteral("Адрес"), EditAddress, 4);
    add(3, 0, QStringLiteral("Дата исследования"), ExamDate, 2);
    // The start time sits in a layout of its own, which `add` cannot take, so it is placed by
    // hand: form row 3 means grid rows 6 and 7, beside the exam date.
    auto *examStart = new QHBoxLayout;
    examStart->addWidget(ExamTime, 1);
    grid->addWidget(new QLabel(QStringLiteral("Время начала"), g), 6, 2, 1, 2);
    grid->addLayout(examStart, 7, 2, 1, 2);
    add(4, 0, QStringLiteral("Рег номер"), EditRegNumber, 2);
    add(4, 2, QStringLiteral("Рег карта"), EditRegCard, 2);
    add(5, 0, QStringLiteral("Номер истории болезни"), EditHistNumber, 2);
    add(5, 2, QStringLiteral("Номер палаты"), EditPlaceNumber, 2);
    add(6, 0, QStringLiteral("Назначенная терапия"), EditTreatment, 2);
    add(6, 2, QStringLiteral("Вид лечения"), ComboBoxTerapyType, 2);
    add(7, 0, QStringLiteral("Лечащий врач"), EditDoctorName, 4);

    auto *location = new QHBoxLayout;
    location->addWidget(ComboBoxCardLocation, 1);
    location->addWidget(PNGButtonSelectLocation);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonMakeCard);
    buttons->addWidget(ButtonStartProba);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClearFields);
    BuildMemoryCardControls(buttons, examStart);

    auto *face = new QVBoxLayout(PanelCardFace);
    face->addWidget(LabelCardLocation);
    face->addLayout(location);
    face->addWidget(PaintBoxCurrentTime);
    face->addWidget(GroupBoxCardInfo);
    face->addLayout(buttons);
    face->addStretch(1);

    // The card face keeps its width in the middle; a window lower than the
    // face scrolls it.
    auto *back = new QWidget;
    auto *centre = new QHBoxLayout(back);
    centre->addStretch(1);
    centre->addWidget(PanelCardFace, 4);
    centre->addStretch(1);
    PanelCard = new QScrollArea(this);
    PanelCard->setWidgetResizable(true);
    PanelCard->setFrameShape(QFrame::NoFrame);
    PanelCard->setWidget(back);
    return PanelCard;
}

void TRegEcgForm::SetCaptions()
{
    setWindowTitle(QStringLiteral("Регистратор"));
    PanelHeader->setText(QStringLiteral("Считывание данных & Создание карты"));
    ButtonUpdateDevicesList->setText(QStringLiteral("Обновить список"));
    LabelCardLocation->setText(QStringLiteral("Расположение новой карты пациента"));
    ButtonMakeCard->setText(QStringLiteral("Создать карту"));
    ButtonStartProba->setText(QStringLiteral("Запуск пробы"));
    ButtonClearFields->setText(QStringLiteral("Очистить все поля"));
    GroupBoxCardInfo->setTitle(QStringLiteral(" Карта "));
    // Clearing before filling lets the captions be set again without doubled rows, though both
    // boxes then return to their default choice.
    ComboBoxSex->clear();
    ComboBoxSex->addItems({QStringLiteral("Женский"), QStringLiteral("Мужской")});
    ComboBoxSex->setCurrentIndex(1);
    ComboBoxTerapyType->clear();
    ComboBoxTerapyType->addItems({QStringLiteral("Амбулаторный"), QStringLiteral("Клинический")});
    ComboBoxTerapyType->setCurrentIndex(0);
}

void TRegEcgForm::FormCreate()
{
    PanelHeader = new QLabel(this);
    PanelHeader->setTextFormat(Qt::PlainText);
    PanelHeader->setAlignment(Qt::AlignCenter);
    PanelHeader->setAutoFillBackground(true);
    QFont headerFont = PanelHeader->font();
    headerFont.setBold(true);
    headerFont.setPointSize(headerFont.pointSize() + 2);
    PanelHeader->setFont(headerFont);
    PanelHeader->setMinimumHeight(32);
    PanelHeader->setStyleSheet(QStringLiteral("background: #202060; color: white;"));
    QWidget *devices = BuildDevicePanel();
    QWidget *card = BuildCardFace();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PanelHeader);
    layout->addWidget(devices);
    layout->addWidget(card, 1);
    layout->addWidget(CreateProbaPanel(), 1);
    InitVoicePanel();

    SetCaptions();
    // The window works on its own copies. FormClose writes the search switches and the two
    // Bluetooth options back, but not the search times. Settings may be null.
    if (Settings) {
        SearchCom = Settings->SearchComDevices;
        SearchUsb = Settings->SearchUsbDevices;
        SearchBth = Settings->SearchBthDevices;
        UsbTimeout = Settings->UsbSearchTime;
        BthTimeout = Settings->BthSearchTime;
        BthIdentify = Settings->BthIdentifyDevices;
        BthRegister = Settings->BthRegisterDevices;
    }
    const TRecorderLinks &links = RecorderLinks();
    // The clock has to be set before the USB client, which is built with it. The COM and USB
    // clients are made once here, while EnableBthMode asks the links again each time.
    Clock = &links.LinkClock();
    ComClient = links.MakeComDevice();
    UsbClient = std::make_unique<TFtdiDevice>(this, links.UsbPorts, *Clock);

    if (!HostLaunched) {
        const QStringList folders = Settings ? Settings->card_directory : QStringList();
        // With no folder configured the current one is offered, so the box has a row to select.
        // For a host launch it stays unfilled and is hidden below.
        if (!folders.isEmpty())
            ComboBoxCardLocation->addItems(folders);
        else
            ComboBoxCardLocation->addItem(QDir::currentPath());
        ComboBoxCardLocation->setCurrentIndex(0);
    }
    // The suggested start is 10:00 on the previous day: a window opened on 1 May shows 30 April.
    ExamDate->setDate(QDateTime::currentDateTime().addDays(-1).date());
    ExamTime->setTime(QTime(10, 0, 0));

    TimeDragSource = new TCurrentTimeDragSource(PaintBoxCurrentTime);
    // Age, height and weight are left out, as a time has no place in these three-character fields.
    // `e` is captured by value, so each target keeps its own field.
    for (QLineEdit *e : {EditPacientName, EditAddress, EditRegNumber, EditRegCard, EditHistNumber, EditPlaceNumber,
                         EditTreatment, EditDoctorName})
        new TCurrentTimeDropTarget(e, PaintBoxCurrentTime, [this, e] { TimePanelToEditDragDrop(*e); });
    new TCurrentTimeDropTarget(ExamTime, PaintBoxCurrentTime, [this] { ExamTimeDragDrop(); });

    TimerCurrentTime = new QTimer(this);
    // Twice a second, so the seconds shown lag by about half a second at most and a slightly late
    // tick does not skip one.
    TimerCurrentTime->setInterval(500);
    connect(TimerCurrentTime, &QTimer::timeout, this, &TRegEcgForm::TimerCurrentTimeTimer);
    TimerCurrentTime->start();
    // Called once directly so that the label is not blank until the first tick.
    TimerCurrentTimeTimer();
    TimerOnStart = new QTimer(this);
    TimerOnStart->setSingleShot(true);
    // The short delay lets the constructor return and the window appear before the first search
    // enters its modal loop.
    TimerOnStart->setInterval(100);
    connect(TimerOnStart, &QTimer::timeout, this, &TRegEcgForm::TimerOnStartTimer);
    TimerOnStart->start();

    if (HostLaunched) {
        LabelCardLocation->hide();
        ComboBoxCardLocation->hide();
        PNGButtonSelectLocation->hide();
    }
}

void TRegEcgForm::FormShow()
{
    StartVoicePanel();
}

void TRegEcgForm::TimerCurrentTimeTimer()
{
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    PaintBoxCurrentTime->setText(QStringLiteral("Текущее время: ") + now);
    PaintBoxCurrentTime->setToolTip(QStringLiteral("Текущее время") + QStringLiteral(": ") + now
                                    + QStringLiteral("\nПеретащите мышью на нужное поле"));
}

void TRegEcgForm::TimePanelToEditDragDrop(QLineEdit &edit)
{
    // The time is read at the moment of the drop, not when the drag began.
    CurrentTimeDrag::InsertIntoEdit(edit, CurrentTimeDrag::TimeText(QTime::currentTime()));
}

void TRegEcgForm::ExamTimeDragDrop()
{
    ExamTime->setTime(QTime::currentTime());
}

void TRegEcgForm::TimerOnStartTimer()
{
    TimerOnStart->stop();
    if (SearchCom)
        EnableComMode();
    if (SearchUsb)
        EnableUsbMode();
    if (SearchBth)
        EnableBthMode();
    // A mode that was wanted may have failed to open, so the buttons are set from the readiness
    // flags and not from the settings.
    ShowPortModes();
    // The search comes before the patient file because selecting a found device clears the
    // registration number, which would wipe a value loaded earlier.
    SearchDevices();
    // The user can close the window during the search's modal loop; Closing is then set and the
    // fields are no longer filled.
    if (!Closing)
        LoadPatientFile(PatientFile);
}

// ---- Port modes --------------------------------------------------------------

void TRegEcgForm::EnableComMode()
{
    // COM has no driver or stack to load, so this mode cannot fail to switch on; a missing port
    // shows up in the search.
    ComReady = true;
}

void TRegEcgForm::DisableComMode()
{
    ComReady = false;
}

void TRegEcgForm::EnableUsbMode()
{
    // The driver's answer decides: on failure the mode stays off and the search leaves USB out.
    UsbReady = UsbClient->LoadDriver(UsbTimeout);
}

void TRegEcgForm::DisableUsbMode()
{
    UsbClient->UnloadDriver();
    UsbReady = false;
}

void TRegEcgForm::EnableBthMode()
{
    const TRecorderLinks &links = RecorderLinks();
    // A missing factory and a factory that returns null both mean no Bluetooth. BthReady follows
    // the pointer, so the two must change together.
    BthStack = links.MakeBthStack ? links.MakeBthStack() : nullptr;
    BthReady = BthStack != nullptr;
}

void TRegEcgForm::DisableBthMode()
{
    BthStack.reset();
    BthReady = false;
}

void TRegEcgForm::ShowPortModes()
{
    PNGButtonComMode->setChecked(ComReady);
    PNGButtonUsbMode->setChecked(UsbReady);
    PNGButtonBthMode->setChecked(BthReady);
}

// `ready` is passed by value and keeps the state from before the click while the called method
// changes the flag. `search` records the user's wish even when enabling fails: without a Bluetooth
// stack SearchBth becomes true and BthReady stays false.
void TRegEcgForm::ToggleMode(bool ready, bool &search, void (TRegEcgForm::*enable)(), void (TRegEcgForm::*disable)())
{
    // The devices are not searched again: switching a mode on shows the
    // devices of that kind the last search found.
    search = !ready;
    (this->*(ready ? disable : enable))();
    // The checkable button has already flipped its own mark on the click, so the mark must be put
    // back when the mode did not switch on.
    ShowPortModes();
    FillDevicesList();
}

void TRegEcgForm::PNGButtonComModeClick()
{
    ToggleMode(ComReady, SearchCom, &TRegEcgForm::EnableComMode, &TRegEcgForm::DisableComMode);
}

void TRegEcgForm::PNGButtonUsbModeClick()
{
    ToggleMode(UsbReady, SearchUsb, &TRegEcgForm::EnableUsbMode, &TRegEcgForm::DisableUsbMode);
}

void TRegEcgForm::PNGButtonBthModeClick()
{
    // Taken before the toggle changes BthReady; afterwards a failed switch-on would look the same
    // as a switch-off.
    const bool switchingOn = !BthReady;
    ToggleMode(BthReady, SearchBth, &TRegEcgForm::EnableBthMode, &TRegEcgForm::DisableBthMode);
    // The user asked for Bluetooth and gets none: say why.
    if (switchingOn && !BthReady)
        AppMessageBox::Show(this, QStringLiteral("Служба Bluetooth недоступна"), QStringLiteral("Ошибка"),
                            AppMessageBox::IconWarning);
}

// ---- Devices -------------------------------------------------------------------

void TRegEcgForm::SearchDevices(bool userAsked)
{
    RadioCount = 0;
    DeviceList.clear();
    bool usbNoDevice = false, usbNoAccess = false;
    {
        // The search window lives only in this block. Its results are copied out before the end,
        // so it is gone by the time a message box opens.
        TDevicesSearchForm search(this, *Clock);
        // A port kind is searched only when it is both wanted and open; this also keeps a null
        // Bluetooth stack from being searched.
        search.SearchCom = SearchCom && ComReady;
        search.SearchUsb = SearchUsb && UsbReady;
        search.SearchBth = SearchBth && BthReady;
        search.ComDevice = ComClient.get();
        search.UsbDevice = UsbClient.get();
        search.BthStack = BthStack.get();
        search.BthTime = BthTimeout;
        search.BthIdentify = BthIdentify;
        search.BthRegister = BthRegister;
        search.BthPin = Settings ? Settings->BthPinCode : QString();
        // Set only while exec() runs, so that FormClose can cancel the search. It must be null
        // again before the local object it points to is destroyed.
        RunningSearch = &search;
        search.exec();
        RunningSearch = nullptr;
        DeviceList = search.Found;
        RadioCount = search.RadioCount;
        usbNoDevice = search.UsbNoDevice;
        usbNoAccess = search.UsbNoAccess;
    }
    // Carries out the close that FormClose put off. RunningSearch is null by now, so the second
    // attempt is not held back by the search, and the return skips the list and the messages.
    if (CloseAfterSearch) {
        CloseAfterSearch = false;
        CloseForm();
        return;
    }
    // Has to run before the checks below, which read ShownDeviceList.
    FillDevicesList();
    // A USB recorder the user may not open is never listed: say why. No
    // device at all is worth a word when the user asked for the search and
    // nothing was found anywhere (not each time the window opens).
    const bool usbListed = std::any_of(DeviceList.cbegin(), DeviceList.cend(),
                                       [](const TFoundRecorder &d) { return d.PortKind == 2; });
    if (!usbListed && (usbNoAccess || (usbNoDevice && userAsked && ShownDeviceList.isEmpty())))
        AppMessageBox::Show(this, UsbDeviceUnavailableText(), QStringLiteral("Ошибка"), AppMessageBox::IconWarning);
    // Independent of the USB check, so both messages can appear, one after the other.
    if (SearchBth && BthReady && RadioCount == 0)
        AppMessageBox::Show(this,
                            QStringLiteral("Ошибка при запросе списка устройств\n"
                                           "Проверьте что Bluetooth-адаптер подключен и работает"),
                            QStringLiteral("Ошибка"), AppMessageBox::IconWarning);
}

void TRegEcgForm::FillDevicesList()
{
    ShownDeviceList.clear();
    ComboBoxDevicesList->clear();
    // ShownDeviceList turns a combo row into a DeviceList index. With a COM, a USB and a Bluetooth
    // recorder found and USB off, it holds 0 and 2, so row 1 is the Bluetooth one.
    for (int i = 0; i < DeviceList.size(); ++i) {
        const TFoundRecorder &d = DeviceList.at(i);
        const bool ready = (d.PortKind == 1 && ComReady) || (d.PortKind == 2 && UsbReady) || (d.PortKind == 3 && BthReady);
        if (!ready)
            continue;
        ComboBoxDevicesList->addItem(FoundRecorderRowText(d));
        ShownDeviceList << i;
    }
    // This row only carries a text and has no entry in ShownDeviceList; the box is disabled so
    // that it cannot be picked.
    if (ShownDeviceList.isEmpty())
        ComboBoxDevicesList->addItem(QStringLiteral("Ни одного устройства ВОРН не найдено"));
    ComboBoxDevicesList->setCurrentIndex(0);
    // Must come before SelectDevice, which takes a disabled box to mean that no device is
    // selected.
    ComboBoxDevicesList->setEnabled(!ShownDeviceList.isEmpty());
    SelectDevice();
    ButtonMakeCard->setEnabled(!ShownDeviceList.isEmpty());
}

void TRegEcgForm::SelectDevice()
{
    const int row = ComboBoxDevicesList->currentIndex();
    // Covers the "nothing found" row and an empty box, so the index lookup below stays within
    // ShownDeviceList.
    if (!ComboBoxDevicesList->isEnabled() || row < 0 || row >= ShownDeviceList.size()) {
        ComboBoxDevicesList->setToolTip(QString());
        ButtonStartProba->setEnabled(false);
        return;
    }
    const TFoundRecorder &d = DeviceList.at(ShownDeviceList.at(row));
    ComboBoxDevicesList->setToolTip(FoundRecorderHint(d));
    // A number entered for one recorder must not pass to the next. This also runs when the list is
    // refilled, so toggling a mode clears the field as long as a device is listed.
    EditRegNumber->clear();
    // The live test is not offered over USB.
    ButtonStartProba->setEnabled(d.PortKind != 2);
}

// ---- Life cycle ------------------------------------------------------------------

void TRegEcgForm::FormClose(QObject *, TCloseAction &action)
{
    // Checked ahead of the search and the settings: while the worker runs it uses this window's
    // clients, so the window has to outlive it.
    if (ReadThread) {
        // A read-out is running under its wait dialog: stop it first; the
        // window closes once the worker has ended.
        CloseAfterRead = true;
        // The wait dialog may not exist, hence the check; the request to close is already recorded
        // either way.
        if (WaitForm)
            WaitForm->ButtonCancelClick();
        action = caNone;
        return;
    }
    if (RunningSearch) {
        // Likewise the search: its modal loop runs on this window's stack
        // and ports. Stop it; the window closes when it has ended.
        CloseAfterSearch = true;
        RunningSearch->ButtonCancelClick();
        action = caNone;
        return;
    }
    // Reached only when the close really goes ahead. The wishes are stored, not the readiness, so
    // a mode that failed to open today is tried again next time.
    if (Settings) {
        Settings->SearchComDevices = SearchCom;
        Settings->SearchUsbDevices = SearchUsb;
        Settings->SearchBthDevices = SearchBth;
        Settings->BthIdentifyDevices = BthIdentify;
        Settings->BthRegisterDevices = BthRegister;
    }
    // Closed before its first search: a search started now would run in a
    // modal loop while the window's frame waits to be deleted.
    TimerOnStart->stop();
    // Tells TimerOnStartTimer, which may still be on the stack below a search, to skip the patient
    // file.
    Closing = true;
    action = caFree;
}

void TRegEcgForm::FormDestroy()
{
    // The threads are ended before the ports are switched off below, because a worker holds plain
    // pointers to the clients and would otherwise lose its port in mid-use.
    EndProbaThread();
    FreeVoicePanel();
    if (ReadThread) {
        // Terminate() only raises a flag that the worker checks, so wait() blocks until the thread
        // has come to its own end.
        ReadThread->Terminate();
        ReadThread->wait();
    }
    if (ComReady)
        DisableComMode();
    if (UsbReady)
        DisableUsbMode();
    if (BthReady)
        DisableBthMode();
    // Closed while the host still waits: no card was made.
    if (HostLaunched) {
        // Cleared before posting, so the host is told of the cancellation once at most. The main
        // form may be absent, and then nothing is posted.
        HostLaunched = false;
        if (MainForm())
            MainForm()->PostMainMessage(TMainMessage::RegistrationCanceled, this);
    }
}
