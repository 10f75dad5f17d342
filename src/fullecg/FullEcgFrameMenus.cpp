// The full-ECG frame's popup menus: measuring and print labels, display
// options, the mini rows' fragment filter, and the jumps into the card window.
#include "FullEcgFrameUnit.h"

#include "FullEcgCardLink.h"
#include "FullEcgMenus.h"

#include "Common/GraphControlUnit.h"
#include "card/EcgCardRecords.h"

#include <QActionGroup>
#include <QMenu>

using namespace FullEcg;

// Builds the popup menus of the main strip and the mini rows once, then refreshes their checks and
// enabled states just before each opening. That refresh also stores the clicked point and sample,
// which the handlers read after the mouse has moved on, so it must run before the menu pops up.
// FragmentMarks joins the card's fragments with the current filter and serves both the drawing and
// the search for the clicked one. The jumps convert the stored sample to a minute, an RR interval
// or a fragment number, select it through the card link and then show the page.
void TFullEcgFrame::BuildMenus()
{
    // For handlers without arguments; the member pointer is copied into the lambda, so it outlives
    // this function. Actions that pass a value or flip a flag are connected by hand below.
    const auto item = [this](QMenu *menu, const QString &caption, void (TFullEcgFrame::*handler)(),
                             bool checkable = false) {
        QAction *a = menu->addAction(caption);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };

    PopupMenuMainRow = new QMenu(this);
    QMenu *labels = PopupMenuMainRow->addMenu(QStringLiteral("Метки"));
    NDeleteLastLabel = item(labels, QStringLiteral("Удалить текущую"), &TFullEcgFrame::NDeleteLastLabelClick);
    NDeleteAllLabels = item(labels, QStringLiteral("Удалить все"), &TFullEcgFrame::NDeleteAllLabelsClick);
    labels->addSeparator();
    NLabelModeTime = item(labels, QStringLiteral("Метки времени"), &TFullEcgFrame::NLabelModeTimeClick, true);
    NLabelModeLevel = item(labels, QStringLiteral("Метки уровня"), &TFullEcgFrame::NLabelModeLevelClick, true);
    labels->addSeparator();
    NShowLabelAxes = item(labels, QStringLiteral("Показывать оси"), &TFullEcgFrame::NShowLabelAxesClick, true);

    QMenu *rr = PopupMenuMainRow->addMenu(QStringLiteral("Интервалы RR"));
    // The submenu's own action is kept so that the whole RR submenu can be greyed out when there
    // is no RR data.
    NRRIntervals = rr->menuAction();
    NShowRRIntervals = rr->addAction(QStringLiteral("Выводить"));
    NShowRRIntervals->setCheckable(true);
    // Flips the frame's flag and ignores the check mark, which is set from that flag at the next
    // opening.
    connect(NShowRRIntervals, &QAction::triggered, this, [this] { SetShowRrIntervals(!ShowRrIntervals); });
    NShowRRAxes = rr->addAction(QStringLiteral("Выводить оси"));
    NShowRRAxes->setCheckable(true);
    connect(NShowRRAxes, &QAction::triggered, this, [this] { SetShowRrAxes(!ShowRrAxes); });

    QMenu *jumps = PopupMenuMainRow->addMenu(QStringLiteral("Перейти"));
    NJumpFromRawToHR = item(jumps, QStringLiteral("На график ЧСС"), &TFullEcgFrame::NJumpFromRawToHRClick);
    NJumpFromRawToST = item(jumps, QStringLiteral("На график ST"), &TFullEcgFrame::NJumpFromRawToSTClick);
    NJumpFromRawToArythm =
        item(jumps, QStringLiteral("На график Аритмий"), &TFullEcgFrame::NJumpFromRawToArythmClick);
    NJumpFromRawToRR = item(jumps, QStringLiteral("На график RR"), &TFullEcgFrame::NJumpFromRawToRRClick);

    QMenu *print = PopupMenuMainRow->addMenu(QStringLiteral("Метка для печати"));
    NAddPrintLabel = item(print, QStringLiteral("Добавить"), &TFullEcgFrame::NAddPrintLabelClick);
    NEditPrintLabel = item(print, QStringLiteral("Изменить"), &TFullEcgFrame::NEditPrintLabelClick);
    NDeletePrintLabel = item(print, QStringLiteral("Удалить"), &TFullEcgFrame::NDeletePrintLabelClick);
    print->addSeparator();
    NDeleteAllPrintLabels = item(print, QStringLiteral("Удалить все"), &TFullEcgFrame::NDeleteAllPrintLabelsClick);

    PopupMenuMainRow->addSeparator();
    NShowTimeGrids = PopupMenuMainRow->addAction(QStringLiteral("Выводить сетку времени"));
    NShowTimeGrids->setCheckable(true);
    connect(NShowTimeGrids, &QAction::triggered, this, [this] { SetShowTimeGrid(!ShowTimeGrid); });
    PopupMenuMainRow->addSeparator();
    NShowBatteryLevel =
        item(PopupMenuMainRow, QStringLiteral("Показать уровень батареи"), &TFullEcgFrame::NShowBatteryLevelClick);
    N3 = item(PopupMenuMainRow, QStringLiteral("Сохранить данные по уровню батареи"), &TFullEcgFrame::N3Click);

    PopupMenuMiniRow = new QMenu(this);
    // The group is exclusive, so choosing one span clears the check of the former one.
    auto *spans = new QActionGroup(PopupMenuMiniRow);
    static const char *const kSpans[6] = {"1 мин", "2 мин", "5 мин", "10 мин", "30 мин", "1 час"};
    for (int m = 0; m < 6; ++m) {
        NMiniModes[size_t(m)] = PopupMenuMiniRow->addAction(QString::fromUtf8(kSpans[m]));
        NMiniModes[size_t(m)]->setCheckable(true);
        spans->addAction(NMiniModes[size_t(m)]);
        connect(NMiniModes[size_t(m)], &QAction::triggered, this, [this, m] { SetMiniMode(m); });
    }
    PopupMenuMiniRow->addSeparator();
    QAction *higher = PopupMenuMiniRow->addAction(QStringLiteral("Увеличить высоту строк"));
    QAction *lower = PopupMenuMiniRow->addAction(QStringLiteral("Уменьшить высоту строк"));
    QAction *standard = PopupMenuMiniRow->addAction(QStringLiteral("Высота строк по умолчанию"));
    // Steps from the height at the time of the click: from the default 32 the first step asks for
    // 36, or 28 the other way.
    connect(higher, &QAction::triggered, this, [this] { SetRowHeight(Pos.RowHeight + 4); });
    connect(lower, &QAction::triggered, this, [this] { SetRowHeight(Pos.RowHeight - 4); });
    connect(standard, &QAction::triggered, this, [this] { SetRowHeight(32); });
    PopupMenuMiniRow->addSeparator();
    QMenu *fragments = PopupMenuMiniRow->addMenu(QStringLiteral("Выводить фрагменты"));
    NMiniRawShowFragments = fragments->menuAction();
    auto *filters = new QActionGroup(fragments);
    // The loop includes its upper bound: 0 stands for all types, 1 to kFragmentTypeCount - 1 are
    // single types, and kFragmentTypeCount itself is the "hide all" entry.
    // NMiniRawShowFragmentsItems therefore needs one slot more than there are types.
    for (int t = 0; t <= kFragmentTypeCount; ++t) {
        if (t == 1 || t == kFragmentTypeCount)
            fragments->addSeparator();
        // The last entry is tested before the name table is read, so kFragmentTypeCount is never
        // used as an index into it.
        const QString caption = t == 0                    ? QStringLiteral("Все типы")
                                : t == kFragmentTypeCount ? QStringLiteral("Скрыть все")
                                                          : QString::fromUtf8(FragmentTypeNames[size_t(t)]);
        // Except for the last entry, these captions are provisional: PopupMenuMiniRowPopup
        // replaces them with FragmentTypeItemCaption before the menu is seen.
        QAction *a = fragments->addAction(t == 1 ? QStringLiteral("Кнопка") : caption);
        a->setCheckable(true);
        filters->addAction(a);
        if (t == kFragmentTypeCount)
            connect(a, &QAction::triggered, this, [this] { SetShowFragments(false); });
        else
            connect(a, &QAction::triggered, this, [this, t] { SetFragmentFilter(t); });
        NMiniRawShowFragmentsItems[size_t(t)] = a;
    }
    NMiniRawVisibleChannels = item(PopupMenuMiniRow, QStringLiteral("Выводимые отведения"),
                                   &TFullEcgFrame::NMiniRawVisibleChannelsClick);
    PopupMenuMiniRow->addSeparator();
    NJumpFromMiniRawToFrag =
        item(PopupMenuMiniRow, QStringLiteral("Перейти на фрагмент"), &TFullEcgFrame::NJumpFromMiniRawToFragClick);

    for (TGraphCustomControl *box : {PaintBox21, PaintBox22}) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint &at) {
            const QPoint p = PaintBox22->mapFrom(box, at);
            // Has to come before popup, since it fills in the captions, checks and the clicked
            // fragment that the opened menu relies on.
            PopupMenuMiniRowPopup(p);
            PopupMenuMiniRow->popup(box->mapToGlobal(at));
        });
    }
    PaintBox121->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PaintBox121, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A right click while a label is dragged belongs to the drag.
        if (IsLabelDragging())
            return;
        PopupMenuMainRowPopup(at);
        PopupMenuMainRow->popup(PaintBox121->mapToGlobal(at));
    });
}

void TFullEcgFrame::PopupMenuMainRowPopup(const QPoint &at)
{
    MainPopupPoint = at;
    // Stored at opening time for the jumps, which run later, when the mouse is over a menu item.
    MainPopupSample = Pos.PixelsToSamples(at.x()) + Pos.FirstSample;
    // The rules for what is enabled or checked are all in MainMenuState; the lines after it just
    // copy its answer to the actions.
    const TMainMenuState s = MainMenuState(GetLabelCount(), GetLabelMode(), GetShowLabelAxes(), HasRrData(),
                                           ShowRrIntervals, ShowRrAxes, PrintLabelList.PrintLabelCount, ShowTimeGrid);
    NDeleteLastLabel->setEnabled(s.DeleteLabels);
    NDeleteAllLabels->setEnabled(s.DeleteLabels);
    NLabelModeTime->setChecked(s.LabelModeTime);
    NLabelModeLevel->setChecked(s.LabelModeLevel);
    NShowLabelAxes->setChecked(s.ShowLabelAxes);
    NRRIntervals->setEnabled(s.RrIntervals);
    NShowRRIntervals->setChecked(s.ShowRrIntervals);
    NShowRRAxes->setChecked(s.ShowRrAxes);
    NJumpFromRawToRR->setEnabled(s.JumpToRr);
    NAddPrintLabel->setEnabled(s.AddPrintLabel);
    NEditPrintLabel->setEnabled(s.EditPrintLabels);
    NDeletePrintLabel->setEnabled(s.EditPrintLabels);
    NDeleteAllPrintLabels->setEnabled(s.EditPrintLabels);
    NShowTimeGrids->setChecked(s.ShowTimeGrid);
}

void TFullEcgFrame::PopupMenuMiniRowPopup(const QPoint &at)
{
    MiniPopupPoint = at;
    const int64_t spr = Pos.GetSamplesPerRow();
    const int w = std::max(1, PaintBox22->width());
    // Whole rows above the click, plus the share of the clicked row left of it. With 15000 samples
    // per row, rows 32 high and a width of 600, a click at x = 150, y = 70 is in row 2: 30000 +
    // 15000 * 150 / 600 = 33750 samples past MiniFirstSample. The brackets round y down to a full
    // row, while x is multiplied first to keep the fraction. The lower limits of 1 prevent a
    // division by zero.
    MiniPopupSample = Pos.Clamp(spr * (at.y() / std::max(1, Pos.RowHeight)) + Pos.MiniFirstSample +
                                spr * at.x() / w);
    for (int m = 0; m < 6; ++m)
        NMiniModes[size_t(m)]->setChecked(Pos.MiniMode == m);

    const auto count = [this](int type) { return CardLink ? CardLink->FragTypeCount(type) : 0; };
    // Type 0 counts all types, so a zero here hides the whole submenu. With fragments but no raw
    // positions it stays visible and is greyed out, as there is nowhere to put the marks.
    const bool any = count(0) != 0;
    NMiniRawShowFragments->setEnabled(CardLink && CardLink->HasFragmentRawPositions());
    NMiniRawShowFragments->setVisible(any);
    for (int t = 0; t <= kFragmentTypeCount; ++t) {
        QAction *a = NMiniRawShowFragmentsItems[size_t(t)];
        if (t == kFragmentTypeCount) {
            a->setVisible(any);
            // "Hide all" is checked exactly when no marks are shown, and a type entry only when
            // they are, so one entry of the exclusive group matches the state.
            a->setChecked(!ShowFragments);
            continue;
        }
        // Types the recording does not contain are left out of the menu.
        a->setVisible(t == 0 ? any : count(t) != 0);
        a->setText(FragmentTypeItemCaption(t, count(t)));
        a->setChecked(ShowFragments && FragmentFilter == t);
    }

    // Reset first, so a click outside the marks cannot reuse the fragment of an earlier click.
    MiniPopupFragment = -1;
    if (ShowFragments)
        for (const auto &[index, span] : FragmentMarks())
            if (span.first <= MiniPopupSample && MiniPopupSample <= span.second) {
                // Both ends of a span count as inside. Where marks overlap, the one with the
                // lowest fragment index wins, since FragmentMarks goes through them in that order.
                MiniPopupFragment = index;
                break;
            }
    NJumpFromMiniRawToFrag->setEnabled(MiniPopupFragment != -1);
}

// Pairs each shown fragment's index in the card's list with its first and last sample. The index
// is kept because skipped fragments make it differ from the place in this vector. Without a link,
// or with marks switched off, the result is empty.
std::vector<std::pair<int, std::pair<int64_t, int64_t>>> TFullEcgFrame::FragmentMarks() const
{
    std::vector<std::pair<int, std::pair<int64_t, int64_t>>> marks;
    if (!CardLink || !ShowFragments)
        return marks;
    const int n = CardLink->GetFragmentCount();
    for (int i = 0; i < n; ++i) {
        const TFragmentTime p = CardLink->GetFragmentRawPosition(i);
        // A fragment is marked only if the lowest bit of its position flags is set and the filter
        // lets it through.
        if ((p.Flags & 1) == 0 || !FragmentPassesFilter(i))
            continue;
        const TSampleSpan s = FragmentMarkSpan(p, Pos.Rate(), Pos.LastIndex());
        marks.push_back({i, {s.First, s.Last}});
    }
    return marks;
}

bool TFullEcgFrame::FragmentPassesFilter(int i) const
{
    // Filter 0 accepts everything without asking the card, so it works with no link as well.
    if (FragmentFilter == 0)
        return true;
    return CardLink && FragmentPassesType(CardLink->GetFragment(i), FragmentFilter);
}

void TFullEcgFrame::SetFragmentFilter(int type)
{
    ShowFragments = true;
    // Choosing a type also switches the marks on. The upper limit is one below kFragmentTypeCount
    // because that number belongs to the "hide all" entry and is not a type.
    FragmentFilter = std::clamp(type, 0, kFragmentTypeCount - 1);
    PaintBox22->update();
}

void TFullEcgFrame::SetShowFragments(bool flag)
{
    // The filter is left alone, so hiding the marks does not change the chosen type.
    ShowFragments = flag;
    PaintBox22->update();
}

void TFullEcgFrame::SetShowRrIntervals(bool flag)
{
    // An unchanged flag costs no repaint of the strip.
    if (ShowRrIntervals == flag)
        return;
    ShowRrIntervals = flag;
    PaintBox121->update();
}

void TFullEcgFrame::SetShowRrAxes(bool flag)
{
    if (ShowRrAxes == flag)
        return;
    ShowRrAxes = flag;
    PaintBox121->update();
}

void TFullEcgFrame::SetShowTimeGrid(bool flag)
{
    ShowTimeGrid = flag;
    PaintBox121->update();
}

bool TFullEcgFrame::HasRrData() const
{
    return CardLink && CardLink->HasRrData();
}

namespace {

// The minute of the menu's sample on a page of the card window.
void JumpToMinute(TFullEcgCardLink *link, int64_t sample, int rate, void (TFullEcgCardLink::*show)())
{
    if (!link)
        return;
    // Integer division drops the started minute: sample 100000 at 250 per second is second 400, so
    // minute 6. The cast to int follows the divisions, when the 64-bit sample has become small.
    // The minute is set before the page is shown.
    link->SetCurrentMinute(int(sample / rate / 60));
    (link->*show)();
}

} // namespace

void TFullEcgFrame::NJumpFromRawToHRClick()
{
    JumpToMinute(CardLink, MainPopupSample, Pos.Rate(), &TFullEcgCardLink::ShowHrTab);
}

void TFullEcgFrame::NJumpFromRawToSTClick()
{
    JumpToMinute(CardLink, MainPopupSample, Pos.Rate(), &TFullEcgCardLink::ShowStTab);
}

void TFullEcgFrame::NJumpFromRawToArythmClick()
{
    JumpToMinute(CardLink, MainPopupSample, Pos.Rate(), &TFullEcgCardLink::ShowArrhythmiaTab);
}

void TFullEcgFrame::NJumpFromRawToRRClick()
{
    if (!CardLink)
        return;
    // RR intervals are looked up by time, so the sample is first converted to milliseconds.
    CardLink->SetCurrentRrInterval(RrIntervalAt(Rr, Pos.SamplesToMs(MainPopupSample)));
    CardLink->ShowIntervalsTab();
}

void TFullEcgFrame::NJumpFromMiniRawToFragClick()
{
    if (!CardLink || MiniPopupFragment < 0)
        return;
    // The card window numbers fragments within its filtered list, so the index in the full list
    // holds only while no filter is set.
    int n = MiniPopupFragment;
    if (FragmentFilter != 0) {
        const int items = CardLink->FragComboItemCount();
        int b = -1;
        // Finds the first combo item for the filtered type; b stays -1 until then, which also
        // keeps the loop going.
        for (int k = 0; k < std::min(items, kFragmentTypeCount) && b < 0; ++k)
            if (CardLink->FragComboType(k) == FragmentFilter)
                b = k;
        // With no such item the jump is dropped before anything in the card window has changed.
        if (b < 0)
            return;
        CardLink->SelectFragComboItem(std::min(b, items - 1));
        n = 0;
        // Counts the passing fragments before the clicked one, which is its place in the filtered
        // list. If fragments 0, 2 and 3 pass and 3 was clicked, n becomes 2.
        for (int i = 0; i < MiniPopupFragment; ++i)
            n += FragmentPassesFilter(i) ? 1 : 0;
    } else {
        CardLink->SelectFragComboItem(0);
    }
    // Comes after the combo selection, because n refers to the list which that selection sets up.
    CardLink->SetCurrentFragment(n);
    CardLink->ShowFragmentsTab();
}
