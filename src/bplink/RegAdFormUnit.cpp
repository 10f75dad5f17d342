/*
 * Runs the recorder wizard: the user finds a recorder, then reads it into a patient's card or
 * programs it. State holds the current step, and the button handlers pass it to NextStep, PrevStep
 * and CancelStep, which do the work, show a page and set the new State. Measurements gather in
 * Data and the recorder's parameter lines in RecorderInfo. Exchanges with the newer recorder go
 * through Rt22mOperation, and their callers must ask EndedAfterStep before using the result, since
 * a cancel may come while the port is busy. Card files are looked at off the window's thread.
 */
#include "RegAdFormUnit.h"
#include "DevAdReadFormUnit.h"
#include "DevAdSearchFormUnit.h"
#include "PresCardWriter.h"
#include "RegAdDescriptionPage.h"
#include "RegAdProgPages.h"
#include "SelectCardFormUnit.h"
#include "Rt22mComPortUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/AtomicSave.h"
#include "Common/OffWindowWork.h"
#include "Common/CardSaveGuard.h"
#include "Common/ConfigFileFormat.h"
#include "Common/FolderDialogUnit.h"
#include "Common/FileNameSanitizer.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/QuitState.h"
#include "card/EcgCard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kHeader = QStringLiteral("Регистратор АД");
const QString kHeaderRead = QStringLiteral("Регистратор АД (считывание)");
const QString kHeaderProg = QStringLiteral("Регистратор АД (программирование)");
const QString kInfo = QStringLiteral("Инфо");
// Both error texts end in a line break because the reason is appended to them directly.
const QString kReadError = QStringLiteral("Ошибка при считывании данных из регистратора:\n");
const QString kProgError = QStringLiteral("Ошибка при программировании регистратора:\n");

QLabel *Caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Every line of the device list through ListBoxDevicesListDrawItem, so that
// selected and plain lines share one text position and the highlight follows
// the list's own focus.
class TDeviceListDelegate : public QStyledItemDelegate
{
public:
    // The form is kept as a plain pointer and is not owned. The delegate is a child of the list,
    // which sits inside the form, so it does not outlive it.
    TDeviceListDelegate(TRegAdForm *form, QObject *parent) : QStyledItemDelegate(parent), m_form(form) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_form->ListBoxDevicesListDrawItem(*painter, index.row(), option.rect,
                                           option.state.testFlag(QStyle::State_Selected));
    }
    // Fixes the line height at 16 pixels, while the width still comes from the base class and so
    // follows the item's text.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 16};
    }

private:
    TRegAdForm *m_form;
};

// The save-order picture: a calendar strip with the kept days marked.
QPixmap SaveOrderPicture(bool dimmed)
{
    QPixmap pix(64, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    const QColor ink = dimmed ? QColor(170, 170, 170) : QColor(96, 32, 96);
    p.setPen(ink);
    p.setBrush(dimmed ? QColor(235, 235, 235) : QColor(240, 228, 240));
    p.drawRect(2, 6, 59, 39);
    p.fillRect(2, 6, 60, 9, ink);
    // Five bars, 8 pixels wide and 11 apart, start at x = 7, 18, 29, 40 and 51, so the last ends
    // within the frame. The first two stay grey and the last three take the ink colour as the kept
    // days.
    for (int i = 0; i < 5; ++i)
        p.fillRect(7 + 11 * i, 20, 8, 20, i >= 2 ? ink : QColor(200, 200, 200));
    return pix;
}

// Makes the folders missing on the way to `folder`, the outermost first,
// each only while the work goes on; `made` receives those made, the
// innermost first. A folder that already stands is not the wizard's.
void MakeFolders(const QString &folder, const TWorkStop &stop, QStringList &made)
{
    // Walks upwards from the wanted folder until it meets one that exists. For a/b/c where just a
    // stands, the list becomes a/b, a/b/c: prepending puts the outermost first, the order in which
    // mkdir() can succeed.
    QStringList missing;
    for (QString at = QDir::cleanPath(folder); !at.isEmpty() && !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        // A root is its own parent, so without this test a missing drive or share would keep the
        // loop going for ever.
        if (up == at)
            break;
        at = up;
    }
    for (const QString &level : missing) {
        // One failure ends the work, as the deeper levels could not be made either. What was made
        // so far is already in `made`, so the caller can still take it back.
        if (stop.Stopped() || !QDir().mkdir(level))
            return;
        made.prepend(level);
    }
}

} // namespace

// Builds every page once, up front, and later steps merely switch between them. The pages come
// before the buttons, and the calls that fill the first page come last because they enable or
// disable ButtonNext.
TRegAdForm::TRegAdForm(QWidget *owner)
    : QDialog(owner)
{
    setWindowTitle(kHeader);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(790, 448);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    PanelHeader = new QLabel(kHeader, this);
    PanelHeader->setAutoFillBackground(true);
    QPalette hp = PanelHeader->palette();
    hp.setColor(QPalette::Window, QColor(96, 32, 96));
    hp.setColor(QPalette::WindowText, Qt::white);
    PanelHeader->setPalette(hp);
    QFont hf(QStringLiteral("Verdana"));
    hf.setPointSize(14);
    hf.setBold(true);
    hf.setItalic(true);
    PanelHeader->setFont(hf);
    PanelHeader->setContentsMargins(16, 12, 16, 12);
    root->addWidget(PanelHeader);

    PanelProcess = new QStackedWidget(this);
    root->addWidget(PanelProcess, 1);
    PanelState00 = BuildPanelState00();
    PanelState01 = BuildPanelState01();
    PanelState02 = BuildPanelState02();
    PanelState03 = BuildPanelState03();
    PanelState04 = BuildPanelState04();
    PanelState05 = new TRegAdDescriptionPage(PanelProcess);
    PanelState10 = BuildTextPage(QStringLiteral("Создание карты успешно завершено"),
                                 QStringLiteral("Нажмите на кнопку \"Открыть карту\" чтобы перейти к просмотру "
                                                "созданной карты."),
                                 nullptr);
    // A read that ended in silence is complete for the protocol but may lack
    // step data; the last page says so rather than only the port log.
    LabelMissingSteps = new QLabel(PanelState10);
    LabelMissingSteps->setWordWrap(true);
    LabelMissingSteps->setStyleSheet(QStringLiteral("QLabel { color: rgb(128, 0, 0); font-weight: bold; }"));
    LabelMissingSteps->hide();
    {
        auto *v = static_cast<QVBoxLayout *>(PanelState10->layout());
        // BuildTextPage ends a page without a memo with a stretch. Inserting at count - 1 puts the
        // warning above that stretch, right below the text: three items, so position 2.
        v->insertWidget(v->count() - 1, LabelMissingSteps);
    }
    PanelState11 = BuildTextPage(QString(), QString(), &MemoReadInfo);
    LabelReadInfo = PanelState11->findChild<QLabel *>();
    PanelState20 = new TRegAdCurrentPage(PanelProcess);
    PanelState21 = new TRegAdProgPage(PanelProcess);
    PanelState30 = BuildTextPage(QStringLiteral("Программирование прибора успешно завершено"), QString(), &Memo1);
    Memo1->setPlainText(QStringList{QStringLiteral("Для начала измерения сделайте следующее:"),
                                    QStringLiteral("1. Отключите регистратор от компьютера (при этом он автоматически "
                                                   "выключится)."),
                                    QStringLiteral("2. Оденьте на пациента измерительную манжету и регистратор."),
                                    QStringLiteral("3. Включите регистратор и дождитесь его готовности."),
                                    QStringLiteral("4. (Необязательно) Сделайте несколько проверочных ручных измерений."),
                                    QStringLiteral("5. Выберите в меню регистратора пункт \"Запуск СМАД\".")}
                            .join(QLatin1Char('\n')));
    // The recorder-holds-data page carries its warning above the fields.
    {
        auto *holder = new QWidget(PanelProcess);
        auto *v = new QVBoxLayout(holder);
        auto *warn = new QHBoxLayout;
        auto *icon = new QLabel(holder);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
        warn->addWidget(icon);
        warn->addWidget(Caption(QStringLiteral("Внимание! Регистратор уже содержит данные измерения. \n"
                                               "При продолжении они могут быть потеряны."),
                                holder),
                        1);
        v->addLayout(warn);
        auto *title = new QLabel(QStringLiteral(" Данные регистратора "), holder);
        v->addWidget(title);
        // The page moves into a holder together with its warning, and the holder is what the stack
        // knows. ShowStatePanel depends on this when it asks for the page's parent.
        PanelState20->setParent(holder);
        v->addWidget(PanelState20, 1);
        PanelProcess->addWidget(holder);
    }
    {
        auto *holder = new QWidget(PanelProcess);
        auto *v = new QVBoxLayout(holder);
        v->addWidget(new QLabel(QStringLiteral(" Данные для программирования "), holder));
        PanelState21->setParent(holder);
        v->addWidget(PanelState21, 1);
        PanelProcess->addWidget(holder);
    }
    // The order in the stack has no meaning, since pages are shown by pointer and not by index.
    for (QWidget *page : {PanelState00, PanelState01, PanelState02, PanelState03, PanelState04,
                          static_cast<QWidget *>(PanelState05), PanelState10, PanelState11, PanelState30})
        PanelProcess->addWidget(page);

    auto *buttons = new QWidget(this);
    auto *row = new QHBoxLayout(buttons);
    ButtonDefault = new QPushButton(QStringLiteral("По умолчанию"), buttons);
    ButtonSetTime = new QPushButton(QStringLiteral("Синхронизировать время"), buttons);
    ButtonBack = new QPushButton(QStringLiteral("<< Назад"), buttons);
    ButtonNext = new QPushButton(QStringLiteral("Далее >>"), buttons);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), buttons);
    row->addWidget(ButtonDefault);
    row->addWidget(ButtonSetTime);
    row->addStretch(1);
    row->addWidget(ButtonBack);
    row->addWidget(ButtonNext);
    row->addSpacing(12);
    row->addWidget(ButtonCancel);
    root->addWidget(buttons);
    ButtonNext->setDefault(true);
    ButtonBack->setEnabled(false);
    ButtonDefault->hide();
    ButtonSetTime->hide();
    // The handlers read State at the moment of the click, so one connection serves all the steps.
    connect(ButtonNext, &QPushButton::clicked, this, [this] { NextStep(State); });
    connect(ButtonBack, &QPushButton::clicked, this, [this] { PrevStep(State); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { CancelStep(State); });
    connect(ButtonDefault, &QPushButton::clicked, this, [this] { ButtonDefaultClick(); });
    connect(ButtonSetTime, &QPushButton::clicked, this, [this] { ButtonSetTimeClick(); });

    // A single shot after 100 ms: showEvent can return and the window can appear before the modal
    // search opens over it.
    TimerOnStart = new QTimer(this);
    TimerOnStart->setInterval(100);
    TimerOnStart->setSingleShot(true);
    connect(TimerOnStart, &QTimer::timeout, this, [this] { SearchDevices(); });

    // FormCreate
    for (int i = 0; i < 28; ++i)
        RecorderInfo << QString();
    // The check box was ticked before its signal was connected, so the explanatory labels are
    // still empty and have to be filled by hand once.
    CheckBoxDataSaveOrderClick();
    FillDeviceList();
    ShowStatePanel(PanelState00);
}

TRegAdForm::~TRegAdForm() = default;

QWidget *TRegAdForm::BuildPanelState00()
{
    auto *page = new QWidget(PanelProcess);
    auto *v = new QVBoxLayout(page);
    v->addWidget(Caption(QStringLiteral("Выберите устройство:"), page));
    ListBoxDevicesList = new QListWidget(page);
    QFont f = ListBoxDevicesList->font();
    f.setBold(true);
    f.setPointSize(8);
    ListBoxDevicesList->setFont(f);
    ListBoxDevicesList->setItemDelegate(new TDeviceListDelegate(this, ListBoxDevicesList));
    v->addWidget(ListBoxDevicesList, 1);
    // Row changes by mouse, keyboard or program all arrive here. The handler uses ButtonNext,
    // which does not exist yet, so the list must stay empty until the constructor has made the
    // buttons.
    connect(ListBoxDevicesList, &QListWidget::currentRowChanged, this, [this] { ListBoxDevicesListClick(); });
    ButtonUpdateDeviceList = new QPushButton(QStringLiteral("Обновить"), page);
    auto *h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(ButtonUpdateDeviceList);
    v->addLayout(h);
    connect(ButtonUpdateDeviceList, &QPushButton::clicked, this, [this] { SearchDevices(); });
    return page;
}

// The order of the lines matters: both the radio button and the check box get their starting value
// before their signals are connected, because the handlers touch labels that are created further
// down.
QWidget *TRegAdForm::BuildPanelState01()
{
    auto *page = new QWidget(PanelProcess);
    auto *v = new QVBoxLayout(page);
    v->addWidget(Caption(QStringLiteral("Выберите режим работы:"), page));
    RadioButtonReadMode = new QRadioButton(QStringLiteral("Считывание данных"), page);
    RadioButtonProgMode = new QRadioButton(QStringLiteral("Программирование прибора"), page);
    RadioButtonReadMode->setChecked(true);
    v->addWidget(RadioButtonReadMode);
    v->addWidget(RadioButtonProgMode);
    connect(RadioButtonReadMode, &QRadioButton::toggled, this, [this] { UpdateSaveOrderControls(); });
    auto *group = new QWidget(page);
    auto *g = new QHBoxLayout(group);
    ImageSaveOrder = new QLabel(group);
    g->addWidget(ImageSaveOrder, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QStringLiteral(" Порядок считывания данных исследования "), group));
    CheckBoxDataSaveOrder = new QCheckBox(QStringLiteral("Сохранять только актуальные данные исследования"), group);
    CheckBoxDataSaveOrder->setChecked(true);
    connect(CheckBoxDataSaveOrder, &QCheckBox::toggled, this, [this] { CheckBoxDataSaveOrderClick(); });
    LabelOrderInfo1 = new QLabel(group);
    LabelOrderInfo2 = new QLabel(group);
    LabelOrderInfo1->setWordWrap(true);
    LabelOrderInfo2->setWordWrap(true);
    texts->addWidget(CheckBoxDataSaveOrder);
    texts->addWidget(LabelOrderInfo1);
    texts->addWidget(LabelOrderInfo2);
    texts->addStretch(1);
    g->addLayout(texts, 1);
    v->addSpacing(16);
    v->addWidget(group);
    v->addStretch(1);
    return page;
}

QWidget *TRegAdForm::BuildPanelState02()
{
    auto *page = new QWidget(PanelProcess);
    auto *v = new QVBoxLayout(page);
    v->addWidget(Caption(QStringLiteral("Выберите действие:"), page));
    RadioButtonDataToNewCard = new QRadioButton(QStringLiteral("Создать новую карту пациента"), page);
    RadioButtonDataToExistCard = new QRadioButton(QStringLiteral("Добавить данные к существующей карте пациента"), page);
    RadioButtonDataToNewCard->setChecked(true);
    v->addWidget(RadioButtonDataToNewCard);
    v->addWidget(RadioButtonDataToExistCard);
    v->addStretch(1);
    return page;
}

QWidget *TRegAdForm::BuildPanelState03()
{
    auto *page = new QWidget(PanelProcess);
    auto *v = new QVBoxLayout(page);
    v->addWidget(Caption(QStringLiteral("Карта пациента, к которой будут добавлено измерение АД"), page));
    auto *h = new QHBoxLayout;
    // Read-only, so a path gets in through the card chooser and cannot be typed.
    EditCardName = new QLineEdit(page);
    EditCardName->setReadOnly(true);
    PNGButtonSelectCard = new QToolButton(page);
    PNGButtonSelectCard->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    h->addWidget(EditCardName, 1);
    h->addWidget(PNGButtonSelectCard);
    v->addLayout(h);
    v->addStretch(1);
    connect(PNGButtonSelectCard, &QToolButton::clicked, this, [this] { PNGButtonSelectCardClick(); });
    return page;
}

QWidget *TRegAdForm::BuildPanelState04()
{
    auto *page = new QWidget(PanelProcess);
    auto *v = new QVBoxLayout(page);
    v->addWidget(Caption(QStringLiteral("Расположение новой карты измерения АД"), page));
    auto *h = new QHBoxLayout;
    ComboBoxCardLocation = new QComboBox(page);
    // The user may type a folder as well as pick one, so later steps read currentText() and not
    // the selected item.
    ComboBoxCardLocation->setEditable(true);
    ComboBoxCardLocation->setMaxVisibleItems(16);
    PNGButtonSelectLocation = new QToolButton(page);
    PNGButtonSelectLocation->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    h->addWidget(ComboBoxCardLocation, 1);
    h->addWidget(PNGButtonSelectLocation);
    v->addLayout(h);
    v->addStretch(1);
    connect(PNGButtonSelectLocation, &QToolButton::clicked, this, [this] { PNGButtonSelectLocationClick(); });
    return page;
}

// `memo` plays two parts. A null pointer asks for a page that ends in a stretch; otherwise the new
// read-only memo is stored through it. Its address also picks the icon: the page built for
// MemoReadInfo gets the error sign, the others the tick.
QWidget *TRegAdForm::BuildTextPage(const QString &title, const QString &text, QPlainTextEdit **memo)
{
    auto *page = new QWidget(PanelProcess);
    auto *v = new QVBoxLayout(page);
    auto *h = new QHBoxLayout;
    auto *icon = new QLabel(page);
    icon->setPixmap(style()->standardIcon(memo == &MemoReadInfo ? QStyle::SP_MessageBoxCritical
                                                                  : QStyle::SP_DialogApplyButton)
                        .pixmap(32, 32));
    h->addWidget(icon);
    h->addWidget(Caption(title, page), 1);
    v->addLayout(h);
    if (!text.isEmpty()) {
        auto *label = new QLabel(text, page);
        label->setWordWrap(true);
        v->addWidget(label);
    }
    if (memo) {
        *memo = new QPlainTextEdit(page);
        (*memo)->setReadOnly(true);
        v->addWidget(*memo, 1);
    } else {
        v->addStretch(1);
    }
    return page;
}

void TRegAdForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The search starts once, when the window is first seen.
    if (SearchOnShow && !m_searchStarted) {
        // The flag is set before the timer starts, so hiding and showing the window again does not
        // begin a second search. SearchOnShow is looked at here, which lets the caller set it
        // after construction.
        m_searchStarted = true;
        TimerOnStart->start();
    }
}

// Esc and the window's close button reach a QDialog as reject(), so they follow the same rules as
// the cancel button. CancelStep leaves through done(), which does not come back here.
void TRegAdForm::reject()
{
    CancelStep(State);
}

void TRegAdForm::ShowStatePanel(QWidget *panel)
{
    QWidget *page = panel;
    // These two pages sit inside holders, and the stack can show just the widgets that were added
    // to it directly.
    if (panel == PanelState20 || panel == PanelState21)
        page = panel->parentWidget();
    PanelProcess->setCurrentWidget(page);
}

// ---- device search and list ----

void TRegAdForm::SearchDevices()
{
    // Nothing counts as found while the search window is up. Its exec() result is not looked at:
    // whatever the search holds when it closes is taken over, and the list is rebuilt even when
    // that is nothing.
    FoundCount = 0;
    TDevAdSearchForm search(this);
    search.PortSetup = PortSetup;
    search.exec();
    FoundCount = search.FoundCount;
    FoundPorts = search.FoundPorts;
    FoundTypes = search.FoundTypes;
    FillDeviceList();
}

// List row i stands for FoundPorts[i] and FoundTypes[i], so rows must be added in that order and
// never sorted. With no recorder, one line of text takes their place; row -1 and the disabled list
// keep it from passing for a device.
void TRegAdForm::FillDeviceList()
{
    ListBoxDevicesList->clear();
    for (int i = 0; i < FoundCount; ++i)
        ListBoxDevicesList->addItem(QStringLiteral(" Регистратор давления %1 [подключен к порту %2]")
                                        .arg(FoundTypes[i] == brtKx40 ? QStringLiteral("РТ-22")
                                                                      : QStringLiteral("РТ-22М"),
                                             SerialPortNames::PortCaption(FoundPorts[i])));
    if (FoundCount == 0) {
        ListBoxDevicesList->addItem(QStringLiteral("Ни одного регистратора АД не найдено"));
        ListBoxDevicesList->setCurrentRow(-1);
        ListBoxDevicesList->setEnabled(false);
    } else {
        ListBoxDevicesList->setEnabled(true);
        // The first recorder is selected at once, so with a single one connected the user can go
        // straight on. The list is enabled before this, because the row-change handler checks that
        // too.
        ListBoxDevicesList->setCurrentRow(0);
        ListBoxDevicesList->setFocus();
    }
    // Asked for directly as well, since no signal comes when the current row stays the same, for
    // instance when it was -1 before and still is.
    ListBoxDevicesListClick();
}

// Draws one line in place of the style. A selected line is dark blue while the list has the focus
// and grey when it has not; its text is white in both cases.
void TRegAdForm::ListBoxDevicesListDrawItem(QPainter &painter, int index, const QRect &rect, bool selected)
{
    const QListWidgetItem *item = ListBoxDevicesList->item(index);
    if (!item)
        return;
    // The painter is shared by all lines of the list, so font and pen are put back at the end.
    painter.save();
    QColor text = ListBoxDevicesList->isEnabled() ? QColor(Qt::black) : QColor(128, 128, 128);
    if (selected) {
        painter.fillRect(rect, ListBoxDevicesList->hasFocus() ? QColor(0, 0, 128) : QColor(192, 192, 192));
        text = Qt::white;
    } else {
        painter.fillRect(rect, ListBoxDevicesList->palette().color(QPalette::Base));
    }
    painter.setFont(ListBoxDevicesList->font());
    painter.setPen(text);
    const QFontMetrics fm(painter.font());
    const int top = rect.top() + (rect.height() - fm.height()) / 2;
    painter.drawText(QPoint(rect.left() + 4, top + fm.ascent()), item->text());
    painter.restore();
}

// Both tests are needed: the "nothing found" line stands in a disabled list, and an enabled list
// may have no current row.
void TRegAdForm::ListBoxDevicesListClick()
{
    ButtonNext->setEnabled(ListBoxDevicesList->isEnabled() && ListBoxDevicesList->currentRow() >= 0);
}

// Gives 0 when no row is current or the row lies beyond the found recorders, so callers may ask at
// any time.
int TRegAdForm::SelectedType() const
{
    const int row = ListBoxDevicesList->currentRow();
    return row >= 0 && row < FoundTypes.size() ? FoundTypes[row] : 0;
}

int TRegAdForm::SelectedPort() const
{
    const int row = ListBoxDevicesList->currentRow();
    return row >= 0 && row < FoundPorts.size() ? FoundPorts[row] : 0;
}

// ---- work mode ----

void TRegAdForm::UpdateSaveOrderControls()
{
    // The save order concerns reading alone, so its controls go grey for programming. The picture
    // is a plain pixmap in a label and is therefore redrawn in its dimmed colours.
    const bool read = RadioButtonReadMode->isChecked();
    CheckBoxDataSaveOrder->setEnabled(read);
    LabelOrderInfo1->setEnabled(read);
    LabelOrderInfo2->setEnabled(read);
    ImageSaveOrder->setPixmap(SaveOrderPicture(!read));
}

// Changes the explanation and nothing else; the choice itself is taken from the check box when the
// recorder is read.
void TRegAdForm::CheckBoxDataSaveOrderClick()
{
    if (CheckBoxDataSaveOrder->isChecked()) {
        LabelOrderInfo1->setText(QStringLiteral("Для исследований СМАД: в карту будут сохранены все записи, сделанные "
                                                "в дни проведения исследования."));
        LabelOrderInfo2->setText(QStringLiteral("Если исследование СМАД отсутствует: будут сохранены записи не далее "
                                                "7 дней от последнего измерения."));
    } else {
        LabelOrderInfo1->setText(QStringLiteral("В карту будут сохранены все записи."));
        LabelOrderInfo2->setText(QString());
    }
}

// Runs the modal read window and turns its outcome into three results: 0 when it ended with 1,
// meaning data was read; 1 when it ended with 3 or threw, with the reason in `text`; -1 for any
// other end, when the user gave up and no message is due.
int TRegAdForm::ReadRecorderData(QString &text)
{
    ChosenPort = SelectedPort();
    ChosenType = SelectedType();
    Data.ChosenType = ChosenType;
    Data.KeepOnlyActual = CheckBoxDataSaveOrder->isChecked();
    TDevAdReadForm read(this, ChosenPort, ChosenType, Data, 0);
    read.PortSetup = PortSetup;
    int result = -1;
    try {
        const int modal = read.exec();
        result = modal == 1 ? 0 : modal == 3 ? 1 : -1;
        if (result == 1)
            text = read.ErrorText;
    } catch (const std::exception &e) {
        result = 1;
        text = QString::fromLocal8Bit(e.what());
    }
    // The device fields are filled after every attempt, a failed one included, so they do not keep
    // the texts of a recorder read earlier.
    PanelState05->EditDeviceName->setText(read.Texts.DeviceName);
    PanelState05->EditDeviceSerial->setText(read.Texts.DeviceSerial);
    PanelState05->EditDeviceSwVersion->setText(read.Texts.DeviceSwVersion);
    PanelState05->EditDeviceHwVersion->setText(read.Texts.DeviceHwVersion);
    return result;
}

// Spreads the recorder's lines over the description page by fixed position: 0 to 7 are the
// patient's data, 11 the start of the day, 13 the start of the night. An older recorder gives 28
// blank lines, which empties the patient fields and clears what an earlier read left there.
void TRegAdForm::CopyRecorderPatientData(const QStringList &list)
{
    // A list shorter than expected yields empty text instead of an index out of range.
    auto line = [&list](int i) { return i < list.size() ? list[i] : QString(); };
    TRegAdDescriptionPage *d = PanelState05;
    d->EditPatientName->setText(line(0));
    d->EditPatientAge->setText(line(1));
    d->EditPatientHeight->setText(line(3));
    d->EditPatientWeight->setText(line(4));
    d->EditPatientAddress->setText(line(5));
    d->EditPatientPhone->setText(line(6));
    d->EditPatientEmPhone->setText(line(7));
    // Looks for the capital Cyrillic letter anywhere in the line, the male one first; with neither
    // present the box goes to item 0, not given.
    d->ComboBoxPatientSex->setCurrentIndex(line(2).contains(QStringLiteral("М"))   ? 1
                                           : line(2).contains(QStringLiteral("Ж")) ? 2
                                                                                   : 0);
    const QTime day = QTime::fromString(line(11), QStringLiteral("HH:mm"));
    const QTime night = QTime::fromString(line(13), QStringLiteral("HH:mm"));
    // An empty or malformed line parses to an invalid time, and the usual 07:00 and 22:00 then
    // stand in for it.
    d->DateTimeDayBegin->setTime(day.isValid() ? day : QTime(7, 0));
    d->DateTimeNightBegin->setTime(night.isValid() ? night : QTime(22, 0));
}

// Leaves the wizard in state 11, from which there is no way forward: Next is switched off here and
// PrevStep turns it on again when the user goes back to the device list.
void TRegAdForm::ShowReadError(const QString &text)
{
    LabelReadInfo->setText(QStringLiteral("При считывании данных возникли ошибки"));
    MemoReadInfo->setPlainText(text);
    ButtonNext->setEnabled(false);
    PanelHeader->setText(kHeaderRead);
    ShowStatePanel(PanelState11);
    State = 11;
}

void TRegAdForm::NextFromWorkMode()
{
    // Programming branches off before anything is disabled or read; 1 tells NextFromProgramming
    // that it comes from the mode page.
    if (RadioButtonProgMode->isChecked()) {
        NextFromProgramming(1);
        return;
    }
    // The exchange below lets window events through, so Next is switched off to keep a second
    // click from starting another read. Each way out that stays on this page has to switch it on
    // again.
    ButtonNext->setEnabled(false);
    const int type = SelectedType();
    if (type == brtKx40) {
        // This recorder's parameters are not read, so blank lines replace whatever another
        // recorder left in RecorderInfo.
        RecorderInfo.clear();
        for (int i = 0; i < 28; ++i)
            RecorderInfo << QString();
    } else if (type == brtRt22m) {
        QString text;
        const int read = ReadRt22mParams(RecorderInfo, text);
        // Must come before the result is judged: a cancelled read also fails, and its error page
        // would otherwise appear in a wizard that is closing.
        if (EndedAfterStep())
            return;
        if (!read) {
            ShowReadError(text);
            return;
        }
    } else {
        ButtonNext->setEnabled(true);
        AppMessageBox::Show(this, QStringLiteral("Тип выбранного прибора неизвестен"), kInfo, AppMessageBox::IconWarning);
        return;
    }
    QString text;
    const int result = ReadRecorderData(text);
    ButtonNext->setEnabled(true);
    // A result of -1 matches neither branch: the user stopped the read and stays on the mode page,
    // free to press Next again.
    if (result == 0) {
        CopyRecorderPatientData(RecorderInfo);
        // FillExamDescription later takes entry 0 as the start of the exam, so the measurements
        // have to be in time order by then.
        BpRecords::SortMeasurementsByTime(Data);
        Data.KeepOnlyActual = CheckBoxDataSaveOrder->isChecked();
        BpRecords::KeepActualMeasurements(Data);
        PanelHeader->setText(kHeaderRead);
        ShowStatePanel(PanelState02);
        State = 2;
    } else if (result == 1) {
        ShowReadError(text);
    }
}

// The two extra buttons belong to the programming page, so leaving it in either direction must
// hide them again.
void TRegAdForm::SetProgButtons(bool visible, const QString &nextCaption)
{
    ButtonDefault->setVisible(visible);
    ButtonSetTime->setVisible(visible);
    ButtonNext->setText(nextCaption);
}

void TRegAdForm::NextFromProgramming(int step)
{
    const QString next = QStringLiteral("Далее >>");
    if (step == 1) {
        // The recorder is asked what it holds before it can be overwritten. If either count is not
        // zero, say 0 manual and 12 monitored, its parameters are read and shown on the warning
        // page; if both are zero, the input page opens directly.
        uint32_t manual = 0, abpm = 0;
        QString text;
        const int counted = ReadRt22mCounts(manual, abpm, text);
        if (EndedAfterStep())
            return;
        if (!counted) {
            AppMessageBox::Show(this, kReadError + text, kInfo, AppMessageBox::IconError);
            return;
        }
        if (manual != 0 || abpm != 0) {
            const int read = ReadRt22mParams(RecorderInfo, text);
            if (EndedAfterStep())
                return;
            if (!read) {
                AppMessageBox::Show(this, kReadError + text, kInfo, AppMessageBox::IconError);
                return;
            }
            PanelState20->ShowRecorderParams(RecorderInfo);
            // Scrolls the page back to its top, as it may still stand where an earlier visit left
            // it.
            PanelState20->ensureVisible(0, 0);
            PanelHeader->setText(kHeaderProg);
            ShowStatePanel(PanelState20);
            State = 20;
        } else {
            SetProgButtons(true, next);
            PanelState21->ensureVisible(0, 0);
            PanelHeader->setText(kHeaderProg);
            ShowStatePanel(PanelState21);
            State = 21;
        }
    } else if (step == 20) {
        SetProgButtons(true, QStringLiteral("Записать"));
        PanelState21->ensureVisible(0, 0);
        PanelHeader->setText(kHeaderProg);
        ShowStatePanel(PanelState21);
        State = 21;
    } else if (step == 21) {
        QLineEdit *name = PanelState21->EditProgPatientName;
        // The trimmed name is put back into the field, so the user sees what will be written, and
        // a name of blanks alone counts as missing.
        name->setText(name->text().trimmed());
        if (name->text().isEmpty()) {
            AppMessageBox::Show(this, QStringLiteral("Укажите имя пациента"), QStringLiteral("Ошибка"),
                                AppMessageBox::IconWarning);
            return;
        }
        QString text;
        const int written = WriteRt22mParams(text);
        // A finished write is passed on so that even a late cancel leads to the instructions.
        // After a failed write State stays 21, and the user may correct the fields and try again.
        if (EndedAfterStep(written != 0))
            return;
        if (!written) {
            AppMessageBox::Show(this, kProgError + text, kInfo, AppMessageBox::IconError);
            return;
        }
        SetProgButtons(false, QStringLiteral("Закрыть"));
        // A disabled cancel button doubles as the sign that programming is done; CancelStep and
        // EndedAfterStep both test it.
        ButtonBack->setEnabled(false);
        ButtonCancel->setEnabled(false);
        ShowStatePanel(PanelState30);
        State = 30;
    } else if (step == 30) {
        done(mrOk);
    }
}

// ---- the card ----

void TRegAdForm::FillCardLocations()
{
    // Rebuilds the list from the settings, which drops anything typed or picked earlier. With no
    // card folders configured, the current folder becomes the one entry, so the box does not start
    // out empty.
    ComboBoxCardLocation->clear();
    const QStringList folders = GlobalConfig().card_directory;
    if (folders.isEmpty())
        ComboBoxCardLocation->addItem(QDir::toNativeSeparators(QDir::currentPath() + QLatin1Char('/')));
    else
        ComboBoxCardLocation->addItems(folders);
    ComboBoxCardLocation->setCurrentIndex(0);
}

void TRegAdForm::PNGButtonSelectLocationClick()
{
    QString folder;
    if (!SelectDirectoryAdv(QStringLiteral("Укажите расположение карты:"), ComboBoxCardLocation->currentText(), folder))
        return;
    FillCardLocations();
    if (GlobalConfig().card_directory.isEmpty())
        ComboBoxCardLocation->clear();
    // Has to happen before the search below, because findText() compares whole strings and would
    // not match a folder with its slash to the same one without.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const int at = ComboBoxCardLocation->findText(folder);
    if (at >= 0)
        ComboBoxCardLocation->removeItem(at);
    ComboBoxCardLocation->insertItem(0, folder);
    ComboBoxCardLocation->setCurrentIndex(0);
}

void TRegAdForm::PNGButtonSelectCardClick()
{
    TConfigFile &settings = GlobalConfig();
    TSelectCardForm chooser(this, &settings);
    chooser.SetCardKinds(TSelectCardForm::ckAll);
    chooser.InitShowMode = settings.Card_Select_Mode;
    const int result = chooser.exec();
    // The way the chooser shows cards is remembered even after a cancel; the file name is taken on
    // OK alone.
    settings.Card_Select_Mode = chooser.GetShowMode();
    if (result == TSelectCardForm::mrOk)
        EditCardName->setText(chooser.CardFileName);
}

// Format 0 means that no card was recognised, and an exception counts the same. It is called from
// work off the window's thread, so it uses a card object of its own and must not touch the form.
bool TRegAdForm::IsCardFile(const QString &fileName)
{
    try {
        TEcgCard card;
        return card.DetectCardFormat(fileName) != 0;
    } catch (...) {
        return false;
    }
}

void TRegAdForm::FillExamDescription()
{
    TRegAdDescriptionPage *d = PanelState05;
    // With no measurements there is no entry 0 to ask for, and date and time keep their previous
    // values.
    if (!Data.MeasurementList.isEmpty()) {
        const QDateTime first = BpRecords::MeasurementTimeAt(Data, 0);
        d->DateTimeExamDate->setDate(first.date());
        d->DateTimeExamTime->setTime(first.time());
    }
    const int total = BpRecords::GetMeasurementCount(Data);
    const int success = BpRecords::GetSuccessfulMeasurementCount(Data);
    d->EditSamplesTotal->setText(QString::number(total));
    d->EditSamplesSuccess->setText(QString::number(success));
    // 45 good ones out of 60 give 75.0%. Without measurements the divisor is raised to 1, so the
    // result is 0.0% and not a division by zero. The decimal sign follows the user's locale.
    d->EditValidity->setText(QLocale().toString(success * 100.0 / std::max(total, 1), 'f', 1) + QLatin1Char('%'));
    d->ScrollToTop();
}

// AgreedCard must have been set for this same file just before, as it decides whether an existing
// card may be replaced. On failure nothing on the page changes and the user can try again. On
// success the caller moves State on; this method shows the last page.
bool TRegAdForm::WriteCard(const QString &fileName)
{
    QString made = fileName;
    if (!PresCardWriter::CreateCardFile(this, fileName, PanelState05->Description(), Data, GlobalConfig(),
                                        AgreedCard, &made))
        return false;
    ButtonNext->setText(QStringLiteral("Открыть карту"));
    ButtonCancel->setText(QStringLiteral("Закрыть"));
    ButtonBack->setEnabled(false);
    // The card may have been written beside the wanted file, so the name kept is the one reported
    // back.
    CardFileName = made;
    const QString missing = BpRecords::MissingStepText(Data);
    LabelMissingSteps->setText(missing);
    LabelMissingSteps->setVisible(!missing.isEmpty());
    ShowStatePanel(PanelState10);
    return true;
}

// Takes the new card from name to file in four steps: build the name, see what stands there, ask
// about replacing it, try whether the folder can be written. Any step that fails or is refused
// returns false, which leaves the description page open with its fields intact.
bool TRegAdForm::NextFromNewCard()
{
    QLineEdit *nameEdit = PanelState05->EditPatientName;
    nameEdit->setText(nameEdit->text().trimmed());
    if (nameEdit->text().isEmpty()) {
        AppMessageBox::Show(this, QStringLiteral("Укажите имя пациента"), QStringLiteral("Ошибка"),
                            AppMessageBox::IconWarning);
        return false;
    }
    const QString folder = QDir::fromNativeSeparators(ComboBoxCardLocation->currentText());
    // Name, date and time together make the file name. An exam started at 08:30 is written 08-30,
    // because Windows allows no colon in a file name.
    const QString name = nameEdit->text() + QLatin1Char(' ') +
                         PanelState05->DateTimeExamDate->date().toString(QStringLiteral("yyyy-MM-dd")) +
                         QLatin1Char(' ') + PanelState05->DateTimeExamTime->time().toString(QStringLiteral("HH-mm")) +
                         QStringLiteral(".bpm");
    // Shows the reason and returns false, so a caller can report and leave in a single statement.
    auto cannot = [this](const QString &file, const QString &reason = QString()) {
        AppMessageBox::Show(this, AtomicSave::CannotCreateText(file, reason, true), QStringLiteral("Ошибка"),
                            AppMessageBox::IconError);
        return false;
    };
    // The name comes from the recorder, a card or the keyboard: it stays one
    // file directly in the chosen folder. The folder may be on a share that
    // stops answering: what stands there is looked at off the window's
    // thread, and "Прервать" leaves the wizard on its page with nothing
    // written. The question names the file and a window that has this card
    // open: its unsaved changes then go beside the new card when it saves. A
    // folder or a pipe at the name is not offered for replacing: the check
    // names it.
    struct TCardPlace {
        bool InFolder = false;
        QString File;
        QString Question; // empty when nothing to replace stands there
        CardSaveGuard::TCardFiles Agreed;
    } place;
    // Run() gives false when no result came back, and `place` is then not to be used. The states
    // of open card windows are collected in the capture, thus on the window's thread before the
    // work begins; the work itself receives copies and never reaches for the form.
    if (!OffWindowWork::Run<TCardPlace>(
            this, QStringLiteral("Запись карты..."),
            [folder, name, open = CardSaveGuard::OpenCardStates()](TWorkStop &) {
                TCardPlace p;
                p.InFolder = FileInFolder(folder, name, p.File);
                // Taken before the question is put: what the user agrees to
                // replace is the file as it stood then.
                if (p.InFolder)
                    p.Agreed = CardSaveGuard::AgreedIdentity(p.File);
                if (p.InFolder && AtomicSave::ReplaceableEntry(p.File))
                    p.Question = CardSaveGuard::OverwriteQuestion(p.File, open);
                return p;
            },
            place))
        return false;
    // Comes before the question, since File and Agreed mean nothing for a name that would leave
    // the folder.
    if (!place.InFolder)
        return cannot(QDir::toNativeSeparators(folder + QLatin1Char('/') + name));
    const QString file = place.File;
    if (!place.Question.isEmpty() &&
        AppMessageBox::Show(this, place.Question, QStringLiteral("Подтверждение"), AppMessageBox::IconQuestion,
                            AppMessageBox::ButtonsYesNo) != AppMessageBox::mrYes)
        return false;
    // Stored once the user has said yes or nothing needed asking, so a refusal does not replace an
    // earlier agreement. WriteCard hands it to the save.
    AgreedCard = place.Agreed;
    // Whether the folder takes the new card is tried as the save will write
    // it; no file of the user's is opened for it. The folder may be on a
    // share: that is done off the window's thread, as the write is.
    struct TChecked {
        bool Ok = false;
        QString Reason;
    } checked;
    if (!OffWindowWork::Run<TChecked>(
            this, QStringLiteral("Запись карты..."),
            [file](TWorkStop &stop) {
                TChecked c;
                // A check given up leaves nothing made: a folder the share
                // makes only after "Прервать" goes again.
                QStringList made;
                // CanWrite can tell nothing useful about a folder that does not exist, so missing
                // levels are made first.
                MakeFolders(QFileInfo(file).absolutePath(), stop, made);
                if (!stop.Stopped())
                    c.Ok = AtomicSave::CanWrite(file, &c.Reason, AtomicSave::TLinks::ReplaceEntry);
                // `made` lists the innermost folder first, the order needed here because rmdir()
                // removes empty folders alone. It also means that a folder someone else has filled
                // meanwhile stays.
                if (stop.Stopped())
                    for (const QString &folder : made)
                        QDir().rmdir(folder);
                return c;
            },
            checked))
        return false;
    if (!checked.Ok)
        return cannot(QDir::toNativeSeparators(file), checked.Reason);
    return WriteCard(file);
}

// ---- the step machine ----

void TRegAdForm::NextStep(int step)
{
    // Step numbers follow the page numbers in part only. Steps 5 and 6 share the description page,
    // 5 for an existing card and 6 for a new one; 7 and 8 are the matching final steps on the
    // success page. A step that fails leaves State as it was, so Next simply repeats it.
    switch (step) {
    case 0: {
        const int type = SelectedType();
        if (type == brtKx40) {
            // The older recorder can be read but not programmed here, so a programming choice left
            // from another device is taken back.
            RadioButtonReadMode->setChecked(true);
            RadioButtonProgMode->setEnabled(false);
        } else if (type == brtRt22m) {
            RadioButtonProgMode->setEnabled(true);
            if (!RadioButtonProgMode->isChecked())
                RadioButtonReadMode->setChecked(true);
        } else {
            AppMessageBox::Show(this, QStringLiteral("Тип выбранного прибора неизвестен"), kInfo,
                                AppMessageBox::IconWarning);
            return;
        }
        // Called directly because no toggle signal comes when the radio button already had the
        // right state; on the first visit this also draws the picture.
        UpdateSaveOrderControls();
        ButtonBack->setEnabled(true);
        ShowStatePanel(PanelState01);
        State = 1;
        break;
    }
    case 1:
        NextFromWorkMode();
        break;
    case 2:
        if (RadioButtonDataToExistCard->isChecked()) {
            ShowStatePanel(PanelState03);
            State = 3;
        } else {
            FillCardLocations();
            ShowStatePanel(PanelState04);
            State = 4;
        }
        break;
    case 3:
        NextFromExistingCard();
        break;
    case 4:
        // Just an empty text is refused here. Whether the folder exists or can be written is found
        // out after the description page, when the file name is known.
        if (ComboBoxCardLocation->currentText().isEmpty()) {
            AppMessageBox::Show(this, QStringLiteral("Выберите расположение карты"), kInfo, AppMessageBox::IconWarning);
            return;
        }
        FillExamDescription();
        ShowStatePanel(PanelState05);
        State = 6;
        break;
    case 5: {
        // Must give the same path as NextFromExistingCard, where the user's agreement was taken.
        // The last suffix alone is replaced, so visit.1.ecg becomes visit.1.bpm beside it.
        const QFileInfo card(EditCardName->text());
        if (WriteCard(card.absolutePath() + QLatin1Char('/') + card.completeBaseName() + QStringLiteral(".bpm")))
            State = 7;
        break;
    }
    case 6:
        if (NextFromNewCard())
            State = 8;
        break;
    case 7:
    case 8:
        // mrYes tells the caller to open the card named in CardFileName; closing the same page
        // with the other button ends in mrOk.
        done(mrYes);
        break;
    case 20:
    case 21:
    case 30:
        NextFromProgramming(step);
        break;
    default:
        break;
    }
}

// Checks the chosen file, asks about a study already beside it, then loads the patient's data from
// the card into the description page. State moves to 5 at the very end, so each early return
// leaves the wizard on the page for choosing a card.
void TRegAdForm::NextFromExistingCard()
{
    const QString file = EditCardName->text();
    if (file.isEmpty()) {
        AppMessageBox::Show(this, QStringLiteral("Выберите карту пациента"), kInfo, AppMessageBox::IconWarning);
        return;
    }
    // The card may be on a share that stops answering: it is looked at and
    // read off the window's thread, and "Прервать" leaves the wizard on its
    // page.
    struct TExistingCard {
        bool IsCard = false;
        QString Question; // about a study file standing beside the card
        CardSaveGuard::TCardFiles Agreed;
    } look;
    const QFileInfo info(file);
    const QString bpm = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".bpm");
    if (!OffWindowWork::Run<TExistingCard>(
            this, QStringLiteral("Чтение карты..."),
            [file, bpm, open = CardSaveGuard::OpenCardStates()](TWorkStop &) {
                TExistingCard c;
                c.IsCard = IsCardFile(file);
                // Taken before the question is put, as above.
                c.Agreed = CardSaveGuard::AgreedIdentity(bpm);
                if (c.IsCard && AtomicSave::ReplaceableEntry(bpm))
                    c.Question = QStringLiteral("Данная карта уже содержит исследование АД.\nПерезаписать файл "
                                                "исследования?\n") +
                                 QDir::toNativeSeparators(bpm) + CardSaveGuard::OpenWindowNote(bpm, open);
                return c;
            },
            look))
        return;
    if (!look.IsCard) {
        AppMessageBox::Show(this, QStringLiteral("Выбранный файл не является картой пациента"), kInfo,
                            AppMessageBox::IconWarning);
        return;
    }
    // An empty question means nothing to replace, so the card goes on without a box.
    if (!look.Question.isEmpty() &&
        AppMessageBox::Show(this, look.Question, QStringLiteral("Вопрос"), AppMessageBox::IconQuestion,
                            AppMessageBox::ButtonsYesNo) != AppMessageBox::mrYes)
        return;
    AgreedCard = look.Agreed;
    // Result starts as a failure, so a value that was never filled in cannot pass for a loaded
    // card.
    struct TLoaded {
        int Result = 1;
        std::shared_ptr<const TEcgCard> Card;
    } loaded;
    if (!OffWindowWork::Run<TLoaded>(
            this, QStringLiteral("Чтение карты..."),
            [file](TWorkStop &) {
                auto card = std::make_shared<TEcgCard>();
                // The card is built on the worker and handed over through the shared pointer,
                // read-only from then on. `loaded` lives to the end of the method, which keeps the
                // reference taken below valid.
                TLoaded l;
                l.Result = card->LoadCard(file, false);
                l.Card = std::move(card);
                return l;
            },
            loaded))
        return;
    const TEcgCard &card = *loaded.Card;
    if (loaded.Result != 0) {
        AppMessageBox::Show(this, QStringLiteral("Ошибка при чтении данных карты:\n") + card.GetLastError(),
                            QStringLiteral("Ошибка"), AppMessageBox::IconError);
        return;
    }
    // The card's values replace what the recorder supplied for these fields. Phones, the start of
    // day and night and the other fields are not touched and keep what CopyRecorderPatientData put
    // there.
    TRegAdDescriptionPage *d = PanelState05;
    d->EditPatientName->setText(card.GetInfoValue(QStringLiteral("Имя")));
    d->EditPatientAge->setText(card.GetInfoValue(QStringLiteral("Возраст_лет")));
    d->EditPatientHeight->setText(card.GetInfoValue(QStringLiteral("Рост_см")));
    d->EditPatientWeight->setText(card.GetInfoValue(QStringLiteral("Вес_кг")));
    d->EditPatientAddress->setText(card.GetInfoValue(QStringLiteral("Адрес")));
    d->ComboBoxPatientSex->setCurrentIndex(card.GetInfoValue(QStringLiteral("Пол")) == QLatin1String("0") ? 2 : 1);
    FillExamDescription();
    ShowStatePanel(PanelState05);
    State = 5;
}

void TRegAdForm::PrevStep(int step)
{
    // Undoes what the forward step changed besides the page: header, captions and enabled buttons.
    // Steps 0, 7, 8 and 30 have no case, as Back is disabled there.
    switch (step) {
    case 1:
        ButtonBack->setEnabled(false);
        ShowStatePanel(PanelState00);
        ListBoxDevicesList->setFocus();
        State = 0;
        break;
    case 2:
        PanelHeader->setText(kHeader);
        ShowStatePanel(PanelState01);
        State = 1;
        break;
    case 3:
    case 4:
        ShowStatePanel(PanelState02);
        State = 2;
        break;
    case 5:
        ShowStatePanel(PanelState03);
        State = 3;
        break;
    case 6:
        ShowStatePanel(PanelState04);
        State = 4;
        break;
    case 11:
        ButtonBack->setEnabled(false);
        // ShowReadError had switched Next off. A recorder is still selected in the list, so it can
        // be enabled again right away.
        ButtonNext->setEnabled(true);
        ShowStatePanel(PanelState00);
        ListBoxDevicesList->setFocus();
        PanelHeader->setText(kHeader);
        State = 0;
        break;
    case 20:
    case 21:
        SetProgButtons(false, QStringLiteral("Далее >>"));
        PanelHeader->setText(kHeader);
        ShowStatePanel(PanelState01);
        State = 1;
        break;
    default:
        break;
    }
}

void TRegAdForm::CancelStep(int step)
{
    // After programming only "Закрыть" ends the wizard, so that its
    // instructions are read; the system's word to end the program ends it
    // as "Закрыть" does.
    if (!ButtonCancel->isEnabled()) {
        if (QuitState::WithoutQuestions())
            done(mrOk);
        return;
    }
    // A step still talking to the recorder is ended first: a read stops at
    // its next turn, a write is let finish, so that the recorder is never
    // left half programmed. The wizard goes once the step has let the port
    // go: nothing goes on reading after it, and the next wizard finds the
    // recorder free.
    if (m_stepDepth > 0) {
        // Two flags are needed: m_stepStop is what a running read watches, while m_cancelAsked
        // remembers the wish until EndedAfterStep can act on it, also for a write, which does not
        // watch anything.
        m_cancelAsked = true;
        m_stepStop = true;
        return;
    }
    // Once a card has been written, closing counts as success, so the caller gets mrOk although
    // the card is not to be opened.
    done(step == 7 || step == 8 ? mrOk : mrCancel);
}

// Carries out a cancel that was put off while a step ran. True means that the wizard has been
// closed and the caller must return at once without showing a page or a box; `written` tells that
// the recorder has taken new data.
bool TRegAdForm::EndedAfterStep(bool written)
{
    if (m_stepDepth > 0 || !m_cancelAsked)
        return false;
    // Cleared in each case, so that a cancel overtaken by a finished write does not stop the next
    // step.
    m_cancelAsked = false;
    m_stepStop = false;
    // What was written to the recorder is shown as the wizard shows it: the
    // cancel came too late to leave it out.
    if (written)
        return false;
    if (ButtonCancel->isEnabled()) {
        CancelStep(State);
        return true;
    }
    return false;
}

// ---- the newer recorder's operations ----

template <class Op>
int TRegAdForm::Rt22mOperation(QString &text, bool stoppable, Op op)
{
    // Frame shared by the newer recorder's reads and writes: it checks the type, opens the scope
    // of a port, runs `op` and returns its result, 0 meaning failure with the reason in `text`.
    // `stoppable` is true for reads and false for writes.
    text.clear();
    if (SelectedType() != brtRt22m) {
        text = QStringLiteral("Тип регистратора неизвестен");
        return 0;
    }
    // The exchange lets the window's events through between its turns: a
    // cancel asked meanwhile stops a read there (see CancelStep).
    const TWaitCursor wait;
    int result = 0;
    // From here CancelStep postpones a cancel instead of closing the window under the running
    // exchange.
    ++m_stepDepth;
    {
        // The inner block ends the port's life before the depth goes down, so the wizard cannot
        // close while the port still exists.
        TRT22MComPort port;
        if (PortSetup)
            PortSetup(port);
        TBpPollContext ctx;
        // A write is let finish; a read stops at its next turn once the user
        // cancels, at its first when the cancel came before it.
        if (stoppable)
            ctx.Cancelled = &m_stepStop;
        m_stepStop = m_cancelAsked;
        result = op(port, RecorderPortName(SelectedPort()), ctx);
    }
    --m_stepDepth;
    // Keeps the last failure that concerns the port itself, told by its opening words and the word
    // for port. Other failures and successes leave the earlier message in place.
    if (!result && text.startsWith(QStringLiteral("Ошибка при ")) && text.contains(QStringLiteral("порта")))
        LastPortMessage = text;
    return result;
}

int TRegAdForm::ReadRt22mCounts(uint32_t &manual, uint32_t &abpm, QString &text)
{
    return Rt22mOperation(text, true, [&](TSerialPort &port, const QString &name, const TBpPollContext &ctx) {
        return Rt22mParams::ReadRt22mCounts(port, name, ctx, manual, abpm, text);
    });
}

int TRegAdForm::ReadRt22mClock(TRt22mClock &clock, QString &text)
{
    return Rt22mOperation(text, true, [&](TSerialPort &port, const QString &name, const TBpPollContext &ctx) {
        return Rt22mParams::ReadRt22mClock(port, name, ctx, clock, text);
    });
}

// Not stoppable: a cancel during the write is acted on afterwards.
int TRegAdForm::WriteRt22mClock(const QDateTime &when, QString &text)
{
    return Rt22mOperation(text, false, [&](TSerialPort &port, const QString &name, const TBpPollContext &ctx) {
        return Rt22mParams::WriteRt22mClock(port, name, ctx, when, text);
    });
}

// The list is reset to 28 blank lines before anything can fail, so readers that go by position
// find the expected length even after an error.
int TRegAdForm::ReadRt22mParams(QStringList &list, QString &text)
{
    list.clear();
    for (int i = 0; i < 28; ++i)
        list << QString();
    return Rt22mOperation(text, true, [&](TSerialPort &port, const QString &name, const TBpPollContext &ctx) {
        return Rt22mParams::ReadRt22mParams(port, name, ctx, list, text);
    });
}

int TRegAdForm::WriteRt22mParams(QString &text)
{
    // The page is read into a copy before the exchange starts, because window events pass during
    // it and the fields could change halfway through.
    const TRt22mProgram program = PanelState21->Program();
    return Rt22mOperation(text, false, [&](TSerialPort &port, const QString &name, const TBpPollContext &ctx) {
        return Rt22mParams::WriteRt22mParams(port, name, ctx, program, text);
    });
}

void TRegAdForm::ButtonDefaultClick()
{
    if (AppMessageBox::Show(this, QStringLiteral("Вы действительно хотите очистить все поля?"), QStringLiteral("Вопрос"),
                            AppMessageBox::IconQuestion, AppMessageBox::ButtonsYesNo) == AppMessageBox::mrYes)
        PanelState21->SetDefaults();
}

// Reads the recorder's clock, shows both times, and writes the computer's time after a yes. Each
// exchange is followed by EndedAfterStep, since the user may cancel during either one. Success
// shows no box.
void TRegAdForm::ButtonSetTimeClick()
{
    TRt22mClock recorder;
    QString text;
    const int read = ReadRt22mClock(recorder, text);
    if (EndedAfterStep())
        return;
    if (!read) {
        AppMessageBox::Show(this, kReadError + text, kInfo, AppMessageBox::IconError);
        return;
    }
    // Field by field: a recorder that lost its clock shows what it holds.
    const QString question = QStringLiteral("Синхронизировать часы регистратора с часами компьютера?\n") +
                             QStringLiteral("\n  Время регистратора: ") + recorder.Text() +
                             QStringLiteral("\n  Время компьютера: ") +
                             TRt22mClock::FromDateTime(QDateTime::currentDateTime()).Text();
    if (AppMessageBox::Show(this, question, QStringLiteral("Вопрос"), AppMessageBox::IconQuestion,
                            AppMessageBox::ButtonsYesNo) != AppMessageBox::mrYes)
        return;
    // The time of the answer, not the one shown in the question.
    QDateTime now = QDateTime::currentDateTime();
    // Drops the milliseconds, so 10:15:42.730 goes out as 10:15:42.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const int written = WriteRt22mClock(now, text);
    if (EndedAfterStep(written != 0))
        return;
    if (!written)
        AppMessageBox::Show(this, kProgError + text, kInfo, AppMessageBox::IconError);
}
