/*
 * Runs the dialog in which the user picks a patient card from a folder. Showing the window starts
 * a short timer, which fills the two combo boxes and starts a folder listing. Its rows collect in
 * PendingRows and are merged into CardList in batches, in the current sort order. Selecting a row
 * shows its stored details and starts a background check of the file; choosing a row repeats that
 * check and closes the dialog only if the details still hold. Listing and RowCheck call back into
 * the form, and RowCheck also keeps a pointer to a list item, so both are dropped before what they
 * use goes away.
 */
#include "SelectCardFormUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/CardSaveGuard.h"
#include "Common/CommonUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/FolderDialogUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/TimerSourceUnit.h"
#include "platform/SystemErrorText.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kRowsEveryMs = 100;

// A list item knows its row and sorts through the form's comparison.
class TCardListItem : public QTreeWidgetItem {
public:
    // The caption goes to column 0 and sub-item i to column i + 1, so the order of the sub-items
    // must match the columns ModeColumns gives for the mode.
    TCardListItem(const TCardListRow &row, const TSelectCardForm *form) : Row(row), Form(form)
    {
        setText(0, row.Caption);
        for (int i = 0; i < row.SubItems.size(); ++i)
            setText(i + 1, row.SubItems.at(i));
    }
    // The cast holds because the list is filled with TCardListItem objects alone. The sort
    // direction is already inside CardListCompare, so "less" here means "shown higher".
    bool operator<(const QTreeWidgetItem &other) const override
    {
        return Form->CardListCompare(Row, static_cast<const TCardListItem &>(other).Row) < 0;
    }
    // The item's own copy of the record. Sorting, the details panel and the file path all work
    // from it, not from the displayed texts.
    TCardListRow Row;
    const TSelectCardForm *Form;
};

struct TColumn {
    const char *Caption;
    int Width;
};

// Any mode other than the two card modes gets the file columns. The widths are lower bounds, as
// BuildColumns widens a column whose caption would not fit.
QList<TColumn> ModeColumns(int mode)
{
    switch (mode) {
    case smEcgCards:
        return {{"Пациент", 200}, {"Дата обследования", 130}, {"Время обследования", 130}, {"Режим", 64}, {"Имя файла", 300}};
    case smPresCards:
        return {{"Пациент", 200}, {"Дата обследования", 130}, {"Время обследования", 130}, {"Имя файла", 300}};
    default:
        return {{"Имя файла", 300}, {"Пациент", 150}, {"Дата обследования", 130}, {"Время обследования", 130}};
    }
}

// The two sort marks: a small triangle pointing up (ascending) or down.
QIcon SortMark(bool descending)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x60, 0x60, 0x60));
    // Pixel rows count downwards, so the tip at y = 3 above a base at y = 9 points up.
    const QPolygonF up({QPointF(2, 9), QPointF(10, 9), QPointF(6, 3)});
    const QPolygonF down({QPointF(2, 3), QPointF(10, 3), QPointF(6, 9)});
    p.drawPolygon(descending ? down : up);
    return QIcon(pixmap);
}

QLabel *PlainLabel(QWidget *parent, const QString &text, const QString &name = {})
{
    auto *label = new QLabel(text, parent);
    // Patient names come from card files: never read as markup.
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// The panel is created without a parent; CardInfoPanels takes ownership when it is added there.
QWidget *MessagePanel(const QString &text, const QString &name)
{
    auto *panel = new QWidget;
    panel->setObjectName(name);
    auto *layout = new QVBoxLayout(panel);
    auto *label = PlainLabel(panel, text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    return panel;
}

QToolButton *PictureButton(QWidget *parent, const QString &name, QStyle::StandardPixmap picture, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(picture));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(hint);
    return button;
}

} // namespace

// Either pointer may be null: the global settings and the Qt timers are then used. The timers'
// handlers call into the form, and nothing starts them before the window is shown.
TSelectCardForm::TSelectCardForm(QWidget *owner, TConfigFile *settings, TTimerSource *timers)
    : QDialog(owner), Settings(settings ? settings : &GlobalConfig()),
      Budget(std::make_shared<SelectCardList::TListingBudget>())
{
    TTimerSource *source = timers ? timers : QtTimerSource();
    OnStartTimer = source->MakeTimer();
    OnSelectTimer = source->MakeTimer();
    OnStartTimer->OnTimer = [this] { OnStartTimerTimer(); };
    OnSelectTimer->OnTimer = [this] { OnSelectTimerTimer(); };
    BuildForm();
}

// The listing, the row check and the timers hold callbacks that use this form, so they are ended
// before its members go.
TSelectCardForm::~TSelectCardForm()
{
    DropListing();
    DropRowCheck();
    OnStartTimer->Stop();
    OnSelectTimer->Stop();
}

void TSelectCardForm::BuildForm()
{
    setObjectName(QStringLiteral("SelectCardForm"));
    setWindowTitle(QStringLiteral("Выбор карты пациента"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(788, 528);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    PanelHeaders = new QWidget(this);
    PanelHeaders->setObjectName(QStringLiteral("PanelHeaders"));
    auto *headers = new QGridLayout(PanelHeaders);
    headers->setContentsMargins(0, 0, 0, 0);
    LabelCurrentDir = PlainLabel(PanelHeaders, QStringLiteral("Расположение карт"), QStringLiteral("LabelCurrentDir"));
    ComboBoxCardLocation = new QComboBox(PanelHeaders);
    ComboBoxCardLocation->setObjectName(QStringLiteral("ComboBoxCardLocation"));
    ComboBoxCardLocation->setMaxVisibleItems(16);
    ComboBoxCardLocation->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    PNGButtonSelectLocation = PictureButton(PanelHeaders, QStringLiteral("PNGButtonSelectLocation"),
                                            QStyle::SP_DirOpenIcon, QStringLiteral("Выбрать другой каталог"));
    ToolButtonUpdateList = PictureButton(PanelHeaders, QStringLiteral("ToolButtonUpdateList"),
                                         QStyle::SP_BrowserReload, QStringLiteral("Обновить список"));
    LabelCardList = PlainLabel(PanelHeaders, QString(), QStringLiteral("LabelCardList"));
    ComboBoxShowMode = new QComboBox(PanelHeaders);
    ComboBoxShowMode->setObjectName(QStringLiteral("ComboBoxShowMode"));
    ComboBoxShowMode->setMinimumWidth(200);
    headers->addWidget(LabelCurrentDir, 0, 0, 1, 3);
    headers->addWidget(ComboBoxCardLocation, 1, 0);
    headers->addWidget(PNGButtonSelectLocation, 1, 1);
    headers->addWidget(ToolButtonUpdateList, 1, 2);
    headers->addWidget(LabelCardList, 2, 0);
    // Shares grid row 2 with the list caption: it spans all three columns but keeps to the right
    // edge.
    headers->addWidget(ComboBoxShowMode, 2, 0, 1, 3, Qt::AlignRight);
    headers->setColumnStretch(0, 1);
    layout->addWidget(PanelHeaders);

    PanelLists = new QWidget(this);
    PanelLists->setObjectName(QStringLiteral("PanelLists"));
    auto *lists = new QVBoxLayout(PanelLists);
    lists->setContentsMargins(0, 0, 0, 0);
    CardList = new QTreeWidget(PanelLists);
    CardList->setObjectName(QStringLiteral("CardList"));
    CardList->setRootIsDecorated(false);
    CardList->setUniformRowHeights(true);
    CardList->setSelectionMode(QAbstractItemView::SingleSelection);
    CardList->setSelectionBehavior(QAbstractItemView::SelectRows);
    CardList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CardList->setAllColumnsShowFocus(true);
    CardList->header()->setSectionsClickable(true);
    CardList->header()->setStretchLastSection(false);
    // Lets eventFilter see the Enter key before the list handles it.
    CardList->installEventFilter(this);
    lists->addWidget(CardList, 1);

    CardInfoBox = new QGroupBox(PanelLists);
    CardInfoBox->setObjectName(QStringLiteral("CardInfoBox"));
    CardInfoBox->setFixedHeight(118);
    auto *infoLayout = new QVBoxLayout(CardInfoBox);
    CardInfoPanels = new QStackedWidget(CardInfoBox);
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *details = new QGridLayout(Panel1);
    details->setContentsMargins(4, 0, 4, 0);
    details->setVerticalSpacing(2);
    const QString captions[4] = {QStringLiteral("Имя пациента:"), QStringLiteral("Дата проведения измерений:"),
                                 QStringLiteral("Время начала измерения:"), QStringLiteral("Режим измерения:")};
    // Addresses of the form's label members, so one loop can create the four value labels and
    // store each in its own member.
    QLabel **values[4] = {&LabelCardName, &LabelCardDate, &LabelCardTime, &LabelCardMode};
    const QString valueNames[4] = {QStringLiteral("LabelCardName"), QStringLiteral("LabelCardDate"),
                                   QStringLiteral("LabelCardTime"), QStringLiteral("LabelCardMode")};
    for (int i = 0; i < 4; ++i) {
        details->addWidget(PlainLabel(Panel1, captions[i]), i, 0);
        *values[i] = PlainLabel(Panel1, QStringLiteral("-"), valueNames[i]);
        QFont bold = (*values[i])->font();
        bold.setBold(true);
        (*values[i])->setFont(bold);
        details->addWidget(*values[i], i, 1);
    }
    details->setColumnStretch(1, 1);
    ToolButtonDeleteCardFiles = PictureButton(Panel1, QStringLiteral("ToolButtonDeleteCardFiles"), QStyle::SP_TrashIcon,
                                              QStringLiteral("Удалить карту"));
    details->addWidget(ToolButtonDeleteCardFiles, 0, 2, 4, 1, Qt::AlignRight | Qt::AlignVCenter);
    Panel2 = MessagePanel(QStringLiteral("Программа или файл данных"), QStringLiteral("Panel2"));
    Panel4 = MessagePanel(QStringLiteral("Обновление списка карт..."), QStringLiteral("Panel4"));
    Panel3 = MessagePanel(QStringLiteral("Нет выбранных карт"), QStringLiteral("Panel3"));
    // The stack shows one of these panels at a time: details, other file, list being read, nothing
    // selected.
    for (QWidget *panel : {Panel1, Panel2, Panel4, Panel3})
        CardInfoPanels->addWidget(panel);
    CardInfoPanels->setCurrentWidget(Panel3);
    infoLayout->addWidget(CardInfoPanels);
    lists->addWidget(CardInfoBox);
    layout->addWidget(PanelLists, 1);

    PanelButtons = new QWidget(this);
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    auto *buttons = new QHBoxLayout(PanelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    ButtonSelectCard = new QPushButton(QStringLiteral("Выбрать карту"), PanelButtons);
    ButtonSelectCard->setToolTip(QStringLiteral("Выбрать карту пациента"));
    ButtonSelectCard->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), PanelButtons);
    ButtonCancel->setToolTip(QStringLiteral("Отменить выбор и закрыть окно"));
    for (QPushButton *b : {ButtonSelectCard, ButtonCancel})
        b->setMinimumWidth(110);
    buttons->addStretch(1);
    buttons->addWidget(ButtonSelectCard);
    buttons->addWidget(ButtonCancel);
    layout->addWidget(PanelButtons);

    // `activated` comes from a choice by the user, not from setCurrentIndex. Code that fills or
    // moves the combo boxes therefore starts no listing by itself and must call the update on its
    // own.
    connect(ComboBoxCardLocation, &QComboBox::activated, this, &TSelectCardForm::ComboBoxCardLocationChange);
    connect(ComboBoxShowMode, &QComboBox::activated, this, &TSelectCardForm::ComboBoxShowModeChange);
    connect(PNGButtonSelectLocation, &QToolButton::clicked, this, &TSelectCardForm::PNGButtonSelectLocationClick);
    connect(ToolButtonUpdateList, &QToolButton::clicked, this, &TSelectCardForm::ToolButtonUpdateListClick);
    connect(ToolButtonDeleteCardFiles, &QToolButton::clicked, this, &TSelectCardForm::ToolButtonDeleteCardFilesClick);
    connect(CardList->header(), &QHeaderView::sectionClicked, this, &TSelectCardForm::CardListColumnClick);
    connect(CardList, &QTreeWidget::itemDoubleClicked, this, &TSelectCardForm::ButtonSelectCardClick);
    // The flag silences the selection changes that emptying the list causes; see UpdateCardList.
    connect(CardList, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (SelectHandlerAttached)
            CardListSelectItem();
    });
    connect(ButtonSelectCard, &QPushButton::clicked, this, &TSelectCardForm::ButtonSelectCardClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TSelectCardForm::ButtonCancelClick);
    CenterOnScreen(this);
}

QWidget *TSelectCardForm::FrontPanel() const
{
    return CardInfoPanels->currentWidget();
}

void TSelectCardForm::ShowPanel(QWidget *panel)
{
    CardInfoPanels->setCurrentWidget(panel);
}

// Each show event starts the loading again, so a dialog shown a second time reads its locations
// and folder anew.
void TSelectCardForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TSelectCardForm::FormShow()
{
    // The keys go to the list from the start: the first card listed is
    // selected there, and Down and Enter move and choose among the cards.
    CardList->setFocus(Qt::OtherFocusReason);
    // The window shows first; the folder is read once it is on screen.
    OnStartTimer->Start(100);
}

// When the settings hold folders, item i of the box is entry i of card_directory.
// PNGButtonSelectLocationClick uses an index from the settings on this box and depends on that.
// With no stored folders the box gets the current directory instead.
void TSelectCardForm::LoadLocations()
{
    ComboBoxCardLocation->clear();
    if (!Settings->card_directory.isEmpty())
        ComboBoxCardLocation->addItems(Settings->card_directory);
    else
        ComboBoxCardLocation->addItem(QDir::currentPath());
}

// The timer is stopped first so that it fires once per show. The locations must be loaded before
// the mode is applied, because applying the mode starts reading the folder that is current in the
// box.
void TSelectCardForm::OnStartTimerTimer()
{
    OnStartTimer->Stop();
    LoadLocations();
    ComboBoxCardLocation->setCurrentIndex(0);

    ComboBoxShowMode->clear();
    // CardKinds is a set of bits, and each bit offers one mode. The mode number travels as the
    // item's data, since an item's position depends on which other modes are offered.
    if (CardKinds & ckEcgCards)
        ComboBoxShowMode->addItem(QStringLiteral("Показывать карты ЭКГ"), int(smEcgCards));
    if (CardKinds & ckPresCards)
        ComboBoxShowMode->addItem(QStringLiteral("Показывать карты АД"), int(smPresCards));
    if (CardKinds & ckAllFiles)
        ComboBoxShowMode->addItem(QStringLiteral("Показывать все файлы"), int(smAllFiles));
    if (ComboBoxShowMode->count() > 0) {
        // An initial mode that is not among the offered ones falls back to the first item.
        const int found = ComboBoxShowMode->findData(InitShowMode);
        ComboBoxShowMode->setCurrentIndex(found >= 0 ? found : 0);
    }
    // Called directly because setting the index above does not raise `activated`. If no mode was
    // offered, the index is -1 and no listing starts.
    ComboBoxShowModeChange();
}

// Returns 0 when no mode is offered. An index of -1 is taken as the first item.
int TSelectCardForm::GetShowMode() const
{
    const int count = ComboBoxShowMode->count();
    if (count == 0)
        return 0;
    const int index = std::clamp(ComboBoxShowMode->currentIndex(), 0, count - 1);
    return ComboBoxShowMode->itemData(index).toInt();
}

void TSelectCardForm::ComboBoxShowModeChange()
{
    if (ComboBoxShowMode->currentIndex() >= 0)
        SetShowMode(ComboBoxShowMode->currentData().toInt());
}

// The order matters: the columns depend on ShowMode, and rows of the new listing are sorted by the
// column and direction that BuildColumns resets.
void TSelectCardForm::SetShowMode(int mode)
{
    ShowMode = mode;
    BuildColumns();
    UpdateCardList();
}

void TSelectCardForm::BuildColumns()
{
    // The check points at a list item, and clear() deletes the items.
    DropRowCheck();
    CardList->clear();
    SortColumn = 0;
    LabelCardList->setText(ShowMode == smAllFiles ? QStringLiteral("Список файлов") : QStringLiteral("Список карт"));
    const QList<TColumn> columns = ModeColumns(ShowMode);
    CardList->setColumnCount(int(columns.size()));
    QStringList captions;
    for (const TColumn &c : columns)
        captions << QString::fromUtf8(c.Caption);
    CardList->setHeaderLabels(captions);
    // One entry per column: -1 no mark, 0 ascending, 1 descending. Column 0 starts ascending, and
    // one column at a time carries a mark.
    ColumnImages.clear();
    // Each caption shows whole, with room for the sort mark any column may
    // get: a column too narrow for it is widened just that much.
    for (int i = 0; i < columns.size(); ++i)
        CardList->headerItem()->setIcon(i, SortMark(false));
    // All captions carry an icon during this loop, so the size hint includes its room. The icons
    // that are not needed go in the next loop.
    for (int i = 0; i < columns.size(); ++i) {
        CardList->setColumnWidth(i, std::max(columns[i].Width, CardList->header()->sectionSizeHint(i)));
        ColumnImages << (i == SortColumn ? 0 : -1);
    }
    for (int i = 0; i < columns.size(); ++i)
        CardList->headerItem()->setIcon(i, ColumnImages[i] < 0 ? QIcon() : SortMark(ColumnImages[i] == 1));
}

void TSelectCardForm::AddRow(const TCardListRow &row)
{
    // Rows come one by one from the listing; they are put in the list a few
    // times a second (the first at once), so that a big folder is not laid
    // out and painted again for every row.
    if (PendingRows.isEmpty()) {
        // Only the row that starts a batch schedules its insertion, so 500 rows coming within 100
        // ms cost one call. Both ways of scheduling are bound to the form and do not fire once it
        // is destroyed.
        if (CardList->topLevelItemCount() == 0)
            QMetaObject::invokeMethod(this, [this] { AddPendingRows(); }, Qt::QueuedConnection);
        else
            QTimer::singleShot(kRowsEveryMs, this, [this] { AddPendingRows(); });
    }
    PendingRows << row;
}

// Merges the waiting rows into the sorted list. FinishListing may have taken them already, in
// which case the scheduled call finds nothing and returns.
void TSelectCardForm::AddPendingRows()
{
    if (PendingRows.isEmpty())
        return;
    QList<TCardListRow> rows = std::move(PendingRows);
    // PendingRows must be truly empty here, as AddRow schedules the next batch only when it finds
    // it so.
    PendingRows.clear();
    const auto less = [this](const TCardListRow &a, const TCardListRow &b) { return CardListCompare(a, b) < 0; };
    // Rows that compare equal keep the order in which they arrived.
    std::stable_sort(rows.begin(), rows.end(), less);
    // What the user looks at stays where it is: a row sorting in above the
    // first one shown moves nothing on the screen once the list is scrolled
    // or a row was picked.
    QScrollBar *bar = CardList->verticalScrollBar();
    QTreeWidgetItem *anchor = nullptr;
    int anchorTop = 0;
    // The anchor is the topmost visible row. With the list at its top and nothing selected there
    // is no anchor, and new rows may push the others down.
    if (bar->value() > 0 || CardList->selectionModel()->hasSelection()) {
        anchor = CardList->itemAt(0, 0);
        if (anchor)
            anchorTop = CardList->visualItemRect(anchor).top();
    }
    // Each row takes its place in the current order; the rows come sorted,
    // so each search starts where the one before it ended, and rows that go
    // to the same place go in together.
    int low = 0;
    int inserted = 0;
    for (qsizetype i = 0; i < rows.size();) {
        int high = CardList->topLevelItemCount();
        // Finds the place after all rows that sort before or equal to the new one. For A, C, C, E
        // and a new C: middle 2 is C, so low becomes 3; middle 3 is E, so high becomes 3, and the
        // row goes in behind both Cs.
        while (low < high) {
            const int middle = (low + high) / 2;
            if (CardListCompare(static_cast<TCardListItem *>(CardList->topLevelItem(middle))->Row, rows.at(i)) <= 0)
                low = middle + 1;
            else
                high = middle;
        }
        QList<QTreeWidgetItem *> items;
        const int count = CardList->topLevelItemCount();
        // Gathers the following rows that also belong before the item at `low`. With A, E listed
        // and B, C, F waiting, B and C go in together at 1; F does not sort before E, so it gets a
        // search of its own that starts at 3. At the end of the list all remaining rows go in at
        // once.
        do {
            items << new TCardListItem(rows.at(i), this);
            ++i;
        } while (i < rows.size()
                 && (low == count
                     || CardListCompare(static_cast<TCardListItem *>(CardList->topLevelItem(low))->Row, rows.at(i)) > 0));
        CardList->insertTopLevelItems(low, items);
        low += int(items.size());
        inserted += int(items.size());
    }
    if (anchor && inserted > 0) {
        const QRect moved = CardList->visualItemRect(anchor);
        // The scroll bar counts pixels or rows, depending on the scroll mode. A shift of 54 pixels
        // with rows 18 high means 3 rows. The height test also keeps the division from a zero
        // divisor.
        const int shift = moved.top() - anchorTop;
        if (shift != 0 && moved.height() > 0)
            bar->setValue(bar->value()
                          + (CardList->verticalScrollMode() == QAbstractItemView::ScrollPerPixel ? shift
                                                                                                 : shift / moved.height()));
    }
}

// The order asked for is always ascending, because CardListCompare has already turned the result
// round for a descending column. Asking for descending here would turn it round twice.
void TSelectCardForm::SortList()
{
    CardList->sortItems(SortColumn, Qt::AscendingOrder);
}

// Starts reading the current folder from scratch. It serves the mode and folder boxes, the refresh
// button and the end of a deletion, and may be called while an earlier listing is still running.
void TSelectCardForm::UpdateCardList()
{
    // The controls stay live while the folder is read: the user may point
    // the chooser elsewhere, close it or pick a row already listed.
    CardInfoBox->setTitle(QString());
    ShowPanel(Panel4);
    // Emptying the list changes the selection. With the handler on, that would start the timer
    // meant for "nothing selected" while a listing is being prepared.
    SelectHandlerAttached = false;
    OnSelectTimer->Stop();
    // Must come before clear(), which deletes the item the check points at.
    DropRowCheck();
    CardList->clear();
    // Rows of the former folder that still wait for insertion must not turn up in the new list.
    PendingRows.clear();
    SelectHandlerAttached = true;

    // The folder is read on a thread of its own: the window keeps painting
    // and answering however long the files take to answer.
    DropListing();
    // Each listing gets a new budget object, and row checks made afterwards are given the same
    // one.
    Budget = std::make_shared<SelectCardList::TListingBudget>();
    const QString folder = EnsureTrailingBackslash(ComboBoxCardLocation->currentText());
    Listing = SelectCardList::TFolderListing::Start(
        this, folder, ShowMode, [this](const TCardListRow &row) { AddRow(row); }, [this] { FinishListing(); }, Budget);
}

// Ends a listing. The rows still waiting are put in at once instead of at their timer, because the
// choice of the first row below needs the complete list.
void TSelectCardForm::FinishListing()
{
    Listing.reset();
    AddPendingRows();
    if (!CardList->selectedItems().isEmpty())
        return; // the user picked a row while the list was read
    if (CardList->topLevelItemCount() > 0) {
        // Selected where the user looks: the list is not scrolled back to it.
        QTreeWidgetItem *first = CardList->topLevelItem(0);
        // Making an item current would scroll to it, so automatic scrolling is off for these two
        // calls and then gets its former value back.
        const bool autoScroll = CardList->hasAutoScroll();
        CardList->setAutoScroll(false);
        CardList->setCurrentItem(first);
        first->setSelected(true);
        CardList->setAutoScroll(autoScroll);
    } else {
        // An empty list raises no selection change, so the handler is called by hand. It leads to
        // the "no cards" panel.
        CardListSelectItem();
    }
}

// May be called with no listing running. The listing is told to drop before the form lets go of
// it.
void TSelectCardForm::DropListing()
{
    if (Listing)
        Listing->Drop();
    Listing.reset();
}

bool TSelectCardForm::ListingQueued() const
{
    return Listing && Listing->Queued();
}

// Returns an empty string when nothing is selected; callers take that as "do nothing".
QString TSelectCardForm::GetSelectedFile() const
{
    const QList<QTreeWidgetItem *> selected = CardList->selectedItems();
    if (selected.isEmpty())
        return QString();
    return SelectCardList::RowPath(static_cast<TCardListItem *>(selected.first())->Row, ShowMode);
}

// Without a selection the panel changes only after 100 ms. If another row is selected within that
// time the timer is stopped, and the empty panel does not flash up in between.
void TSelectCardForm::CardListSelectItem()
{
    if (CardList->selectedItems().isEmpty()) {
        DropRowCheck();
        OnSelectTimer->Start(100);
        return;
    }
    OnSelectTimer->Stop();
    // The details are what the listing read; whether the file is still the
    // one it read is looked at off the window's thread.
    ShowDetails(static_cast<TCardListItem *>(CardList->selectedItems().first())->Row);
    // `false` means the check may correct or remove the row but does not choose it.
    CheckSelectedRow(false);
}

// Shows the details held in the row without reading the file. The delete button is enabled for ECG
// cards and disabled for pressure cards; for any other kind the panel that holds it is not in
// front.
void TSelectCardForm::ShowDetails(const TCardListRow &row)
{
    if (row.Kind == TCardListKind::EcgCard) {
        CardInfoBox->setTitle(QStringLiteral(" Информация о пациенте "));
        ToolButtonDeleteCardFiles->setEnabled(true);
        LabelCardName->setText(row.Ecg.Name);
        LabelCardDate->setText(row.Ecg.Date);
        LabelCardTime->setText(row.Ecg.Time);
        LabelCardMode->setText(QLatin1Char('"') + row.Ecg.Mode + QLatin1Char('"'));
        ShowPanel(Panel1);
    } else if (row.Kind == TCardListKind::PresCard) {
        CardInfoBox->setTitle(QStringLiteral(" Информация о пациенте "));
        ToolButtonDeleteCardFiles->setEnabled(false);
        LabelCardName->setText(row.Pres.Name);
        LabelCardDate->setText(row.Pres.Date);
        LabelCardTime->setText(row.Pres.Time);
        LabelCardMode->setText(QStringLiteral("-"));
        ShowPanel(Panel1);
    } else {
        CardInfoBox->setTitle(QString());
        ShowPanel(Panel2);
    }
}

// One check runs at a time. Pressing the choose button while the check from selecting the row is
// still going replaces it with one that also chooses.
void TSelectCardForm::CheckSelectedRow(bool choose)
{
    DropRowCheck();
    const QList<QTreeWidgetItem *> selected = CardList->selectedItems();
    if (selected.isEmpty())
        return;
    auto *item = static_cast<TCardListItem *>(selected.first());
    // The item lives as long as the check: every road that takes items out
    // of the list drops the check first.
    RowCheck = SelectCardList::TRowCheck::Start(
        this, item->Row, ShowMode, Budget,
        [this, item, choose](bool changed, bool listed, const TCardListRow &fresh, int error) {
            // Cleared before the result is handled: removing the row can change the selection and
            // start another check, and a reset afterwards would throw that one away.
            RowCheck.reset();
            RowChecked(item, choose, changed, listed, fresh, error);
        });
}

// There are three results. An unchanged file keeps its row and is chosen if asked. A file that no
// longer belongs in the list loses its row. A changed file that still belongs gets a new row, and
// is chosen at once only if its visible details are the same.
void TSelectCardForm::RowChecked(QTreeWidgetItem *treeItem, bool choose, bool changed, bool listed,
                                 const TCardListRow &fresh, int error)
{
    auto *item = static_cast<TCardListItem *>(treeItem);
    // Taken now because the message below needs the path after the item has been deleted.
    const QString path = SelectCardList::RowPath(item->Row, ShowMode);
    if (!changed) {
        if (choose)
            Choose(path);
        return;
    }
    if (!listed) {
        // Another file stands there now, one this list does not show, or
        // none that can be read: the row goes, as a new listing would leave
        // it out. A choice of it is told why nothing opens.
        delete item;
        // Without a choice, or with an error of 0, the row goes without a message.
        if (choose && error != 0)
            AppMessageBox::Show(this,
                                QStringLiteral("Невозможно открыть файл карты:\n") + QDir::toNativeSeparators(path)
                                    + QLatin1Char('\n') + SystemErrorText::ForErrno(error),
                                QStringLiteral("Ошибка"), AppMessageBox::IconError);
        return;
    }
    // Compared before the old row is overwritten. The new row is stored even when the details
    // match, so later checks start from the file's present state.
    const bool same = SelectCardList::SameDetails(item->Row, fresh);
    item->Row = fresh;
    if (same) {
        if (choose)
            Choose(path);
        return;
    }
    // Another card: its row and details are shown, and it is chosen only by
    // a choice made with them in view.
    item->setText(0, fresh.Caption);
    // Goes by the columns, not by the new texts, so cells without a text are emptied. With five
    // columns and two sub-items, columns 1 and 2 are filled and 3 and 4 cleared.
    for (int i = 0; i < CardList->columnCount() - 1; ++i)
        item->setText(i + 1, i < fresh.SubItems.size() ? fresh.SubItems.at(i) : QString());
    // The new texts may belong at another place in the current order.
    SortList();
    // The selection may have moved on, and the panel must keep showing the row that is selected.
    if (item->isSelected())
        ShowDetails(fresh);
}

// Needed before list items are deleted or the form closes, because the check's callback uses both.
// Does nothing when no check is running.
void TSelectCardForm::DropRowCheck()
{
    if (RowCheck)
        RowCheck->Drop();
    RowCheck.reset();
}

// Runs once after the selection has gone. While a folder is still being read it shows the
// "updating" panel rather than "no cards".
void TSelectCardForm::OnSelectTimerTimer()
{
    OnSelectTimer->Stop();
    CardInfoBox->setTitle(QString());
    ShowPanel(IsListing() ? Panel4 : Panel3);
}

void TSelectCardForm::ComboBoxCardLocationChange()
{
    UpdateCardList();
}

void TSelectCardForm::ToolButtonUpdateListClick()
{
    UpdateCardList();
}

// Puts the chosen folder at the top of the box and lists it. The settings are not changed here; a
// folder is added to them when a card is chosen from it.
void TSelectCardForm::PNGButtonSelectLocationClick()
{
    QString folder = ComboBoxCardLocation->currentText();
    if (!SelectDirectoryAdv(QStringLiteral("Укажите расположение карты:"), QString(), folder))
        return;
    // Fills the box from the settings again, so folders picked earlier without choosing a card do
    // not pile up and the items match the settings' indexes.
    LoadLocations();
    folder = EnsureTrailingBackslash(folder);
    const int found = Settings->FindCardLocation(folder);
    // The index counts entries of the settings. It is no use when they are empty, since the box
    // then holds the current directory, or when it lies outside the box.
    if (found < 0 || found >= ComboBoxCardLocation->count() || Settings->card_directory.isEmpty()) {
        ComboBoxCardLocation->insertItem(0, folder);
    } else {
        // Moves the known folder up instead of listing it twice: A, B, C with `found` = 2 becomes
        // C, A, B.
        const QString text = ComboBoxCardLocation->itemText(found);
        ComboBoxCardLocation->removeItem(found);
        ComboBoxCardLocation->insertItem(0, text);
    }
    ComboBoxCardLocation->setCurrentIndex(0);
    // Setting the index does not raise `activated`, so the listing is started here.
    UpdateCardList();
}

// The one ordering used for batches, searches and full sorts. If they differed, the binary search
// in AddPendingRows would run over a list that is not sorted by its own rule.
int TSelectCardForm::CardListCompare(const TCardListRow &a, const TCardListRow &b) const
{
    const int result = SelectCardList::CompareRows(a, b, SortColumn, ShowMode);
    return ColumnImage(SortColumn) != 0 ? -result : result;
}

// A click on a new column sorts it ascending and clears the other marks; a further click on it
// turns the order round. From 0, -1, -1 a click on column 1 gives -1, 0, -1, and another gives -1,
// 1, -1.
void TSelectCardForm::CardListColumnClick(int column)
{
    if (column < 0 || column >= ColumnImages.size())
        return;
    if (ColumnImages[column] == -1) {
        for (int &image : ColumnImages)
            image = -1;
        ColumnImages[column] = 0;
    } else {
        ColumnImages[column] = ColumnImages[column] == 0 ? 1 : 0;
    }
    for (int i = 0; i < ColumnImages.size(); ++i)
        CardList->headerItem()->setIcon(i, ColumnImages[i] < 0 ? QIcon() : SortMark(ColumnImages[i] == 1));
    // Both the marks and SortColumn must be set before sorting, because CardListCompare reads
    // them.
    SortColumn = column;
    SortList();
}

// The button, a double click and the Enter key all come here. The dialog does not close yet: that
// happens in Choose, once the check has answered.
void TSelectCardForm::ButtonSelectCardClick()
{
    if (CardList->selectedItems().isEmpty())
        return;
    // What opens must be what the details show: the file is looked at once
    // more, and chosen when it is still the one listed.
    CheckSelectedRow(true);
}

// CardFileName is set before the dialog closes, so the caller finds it there when the result is
// mrOk. The card's folder is added to the known locations at the same time.
void TSelectCardForm::Choose(const QString &path)
{
    CardFileName = path;
    Settings->AddCardLocation(QFileInfo(CardFileName).absolutePath());
    done(mrOk);
}

void TSelectCardForm::ButtonCancelClick()
{
    done(mrCancel);
}

// Choosing and cancelling both close through here. The background work is dropped first, so that
// no late answer changes the list or chooses a card after the dialog has its result.
void TSelectCardForm::done(int result)
{
    DropListing();
    DropRowCheck();
    QDialog::done(result);
}

// QDialog calls this for the Escape key and the window's close button, so they end with mrCancel
// just like the cancel button.
void TSelectCardForm::reject()
{
    ButtonCancelClick();
}

// Returning true ends the key event here. The dialog's default button does not see it, so one
// press of Enter makes one choice.
bool TSelectCardForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == CardList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ButtonSelectCardClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Deletes the selected card's files after a question. The files are collected once, so the names
// shown in the question are the ones deleted.
void TSelectCardForm::ToolButtonDeleteCardFilesClick()
{
    const QString path = GetSelectedFile();
    if (path.isEmpty())
        return;
    const QStringList files = SelectCardList::CardFiles(path);
    // A window on the card keeps it in memory and would write it back on its
    // next save: the card goes only once its window is closed.
    const auto refuseOpen = [&] {
        // The card's own path is added to its files for this test, so a window open on either
        // counts.
        const QString open = CardSaveGuard::OpenCardAmong(QStringList(files) << path);
        if (open.isEmpty())
            return false;
        AppMessageBox::Show(this, CardSaveGuard::DeleteOpenCardText(open), QStringLiteral("Инфо"),
                            AppMessageBox::IconInformation);
        return true;
    };
    if (refuseOpen())
        return;
    QStringList names;
    for (const QString &file : files)
        names << QFileInfo(file).fileName();
    const QString question = QStringLiteral("Вы действительно хотите удалить карту ")
                             + QFileInfo(path).fileName().toUpper() + QStringLiteral(" ?\n\n") + names.join(QLatin1Char('\n'));
    // Anything but a clear "yes" leaves the files alone.
    if (AppMessageBox::Show(this, question, QStringLiteral("Подтверждение"), AppMessageBox::IconQuestion,
                            AppMessageBox::ButtonsYesNo, AppMessageBox::mrNo)
        != AppMessageBox::mrYes)
        return;
    // A card may have been opened while the question was up.
    if (refuseOpen())
        return;
    bool done = SelectCardList::DeleteFilesToRecycleBin(files);
    // The selected file itself may still be there after its card files have gone, and is then
    // deleted separately. The call stands before `&& done` so that it runs even when the first
    // deletion failed.
    if (QFileInfo::exists(path))
        done = SelectCardList::DeleteFilesToRecycleBin({path}) && done;
    if (!done)
        AppMessageBox::Show(this, QStringLiteral("Некоторые файлы удалить невозможно"), QStringLiteral("Инфо"),
                            AppMessageBox::IconInformation);
    // The folder is read again after a partial failure too, so the list shows what is really left.
    UpdateCardList();
}
