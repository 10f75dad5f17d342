// The card window's fragments page, fragment type change, fragment sorting
// and the floating fragment panel over the heart-rate trend.
#include "CardViewUnit.h"

#include "CountComboBox.h"
#include "FragSortingForm.h"
#include "FragmentsPage.h"
#include "HrPage.h"
#include "MiniFragPanel.h"
#include "StPage.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/GraphControlUnit.h"
#include "Common/MainFormServices.h"
#include "card/EcgCard.h"

#include <QLocale>
#include <QToolButton>

namespace {
// Holds the one runner shared by every card window. It is returned by reference so that the setter
// can assign it, and it stays empty until then.
std::function<int(TFragSortingForm &)> &FragSortingRunner()
{
    static std::function<int(TFragSortingForm &)> runner;
    return runner;
}
} // namespace

// An empty runner brings back the modal dialog, because NFragSortingClick calls form.exec()
// whenever none is set.
void TCardView::SetFragSortingRunner(std::function<int(TFragSortingForm &)> runner)
{
    FragSortingRunner() = std::move(runner);
}

// Needs the trend page, the ST table's tab and the filter combo to exist already, so CreatePages
// calls it last. The callbacks speak of two numbers: n is a position in the filtered list, card is
// an index into the card's fragments.
void TCardView::CreateFragmentsPage()
{
    TabSheetFragments = new TFragmentsPage(PageControl2);
    // After the two tables, before the arrhythmia chart.
    PageControl2->insertTab(PageControl2->indexOf(ListViewST) + 1, TabSheetFragments, QStringLiteral("Фрагменты"));
    ComboBoxFrag->setMinimumWidth(0);
    TabSheetFragments->SetFilterCombo(ComboBoxFrag);
    TabSheetFragments->OnStepFragmentType = [this](int delta) {
        delta < 0 ? ButtonFragTypePrevClick() : ButtonFragTypeNextClick();
    };

    TFragmentsPage *page = TabSheetFragments;
    page->FilteredCount = [this] { return GetFilteredFragmentCount(); };
    page->FilteredToFragmentIndex = [this](int n) { return FilteredToFragmentIndex(n); };
    // FilteredToFragmentIndex can give a negative index, so the range is checked here; on false,
    // out is left untouched.
    page->ReadFragment = [this](int card, TFragment &out) {
        if (card < 0 || card >= GetFragmentCount())
            return false;
        out = GetFragment(card);
        return true;
    };
    page->IsSelectedForPrint = [this](int card) { return IsFragmentSelected(card); };
    page->ToggleSelectedForPrint = [this](int card) {
        ToggleFragmentSelected(card);
        RepaintMiniFragments();
    };
    page->ThumbnailHint = [this](int card) { return FragmentHint(card); };
    // The focus goes back to the trend, as it does when this tab or the ST tab is opened.
    page->OnFragmentClicked = [this](int n) {
        TabSheetHSS->PaintBoxHSS->setFocus();
        SetCurrentFragment(n);
    };
    page->OnStepFragment = [this](int delta) {
        const THrTrendView &v = TabSheetHSS->View();
        if (v.FragmentCursorMode)
            SelectFragment(v.CurrentFragment + delta);
        else
            SetCurrentFragment(v.CurrentFragment + delta);
    };
    page->OnChangeType = [this](int type) { ChangeFragmentType(type); };
    page->OnSortFragments = [this] { NFragSortingClick(); };
    page->OnJumpToFullEcg = [this](int n) { JumpToFragmentInFullEcg(n); };
    page->OnMaximizeFragments = [this] { MaximizeFragmentsPage(); };
    page->OnViewChanged = [this] { FragmentViewChanged(); };
    page->OnRestoreWindows = [this] {
        if (MainForm())
            MainForm()->RestoreWindowClick(this);
    };
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] {
        if (PageControl2->currentWidget() == TabSheetFragments)
            TabSheetHSS->PaintBoxHSS->setFocus();
    });
    // Closes the selection loop: SelectFragment asks the trend page, and the trend page reports
    // back here so that the dependent views follow.
    TabSheetHSS->OnFragmentSelected = [this] { FragmentSelected(); };

    PanelHssMiniFrag = new TMiniFragPanel(Panel1);
    TMiniFragPanel *mini = PanelHssMiniFrag;
    // The floating panel shares the page's callbacks, so both count fragments under the same
    // filter.
    mini->FilteredCount = page->FilteredCount;
    mini->FilteredToFragmentIndex = page->FilteredToFragmentIndex;
    mini->ReadFragment = page->ReadFragment;
    mini->OnClose = [this] { ShowMiniFragPanel(false); };
    mini->OnOpenFragment = [this](int n) {
        PageControl2->setCurrentWidget(TabSheetFragments);
        SelectFragment(n);
    };
    mini->OnChanged = [this] { TabSheetHSS->SetMiniFragPanel(NearestFragmentShown, PanelHssMiniFrag->MiniFragCurrent); };
    // A hidden panel is not kept up to date; ShowMiniFragPanel picks the nearest fragment afresh
    // when it opens.
    TabSheetHSS->OnCursorMinuteChanged = [this] {
        if (NearestFragmentShown)
            SelectMiniFragNearCursor();
    };
    // The toggle goes by NearestFragmentShown, not by the button's own state, which
    // ShowMiniFragPanel sets to match.
    connect(TabSheetHSS->SpeedButton114, &QToolButton::clicked, this,
            [this] { ShowMiniFragPanel(!NearestFragmentShown); });
}

void TCardView::MaximizeFragmentsPage()
{
    // The upper pages give way entirely, tab row too, until the next layout of the panel.
    PageControl1->hide();
}

void TCardView::ShowFragmentsTab()
{
    // The lower pages live in the panel that ShowHrTab brings back; while a full-size page is up,
    // switching the tab alone would show nothing.
    ShowHrTab();
    PageControl2->setCurrentWidget(TabSheetFragments);
}

// A filter item of -1 means there are no items and gives 0, item 0 counts the whole card, and a
// later item counts the fragments listed for its type.
int TCardView::GetFilteredFragmentCount() const
{
    if (FragmentFilterItem < 0)
        return 0;
    if (!IsFragmentFilterActive())
        return GetFragmentCount();
    const int type = GetFilterTypeOfItem(FragmentFilterItem);
    return type >= 0 ? static_cast<int>(Filters.FragmentsOfType[type].size()) : 0;
}

// The trend page keeps the current fragment (its cursor marks it); the
// fragments page, the boxes and the floating panel follow it.
void TCardView::SelectFragment(int n)
{
    TabSheetHSS->SelectFragment(n);
}

void TCardView::FragmentSelected()
{
    // The trend page already holds the new position n; f is the card index behind it, or -1 when
    // nothing is selected.
    const int n = TabSheetHSS->View().CurrentFragment;
    TabSheetFragments->SetCurrent(n);
    const int f = n >= 0 ? FilteredToFragmentIndex(n) : -1;
    if (f >= 0 && f < GetFragmentCount()) {
        const TFragment rec = GetFragment(f);
        // The cursor follows without leaving the fragment cursor mode.
        SetHrCursorMinute(rec.Hour[0] * 60 + rec.Minute[0]);
        // RR is stored low byte first in hundredths of a second. Bytes 80 and 0 give 80, shown as
        // 0.80, and a rate of 6000 / 80 = 75; a zero RR shows a rate of 0 instead of dividing by
        // it.
        const int rr = rec.Rr[0] | (rec.Rr[1] << 8);
        const QString box1 = QStringLiteral(" RR = ") + QLocale().toString(rr * 0.01, 'f', 2) +
                             QStringLiteral(" (ЧСС = ") + QString::number(rr != 0 ? 6000 / rr : 0) +
                             QStringLiteral(")");
        // The number shown is the card index plus one, so a fragment keeps its number under any
        // filter.
        QString box2 = QStringLiteral(" Фрагмент #") + QString::number(f + 1) + QStringLiteral(", Время ") +
                       MinuteToClockText(rec.Hour[0], rec.Minute[0]);
        // Seconds are added only when bit 0 of Flags marks the position as exact. Millisecond
        // counts within the minute: 7250 becomes ":07".
        const TFragmentTime pos = GetFragmentRawPosition(f);
        if (pos.Flags & 1)
            box2 += QStringLiteral(":") + QStringLiteral("%1").arg(pos.Millisecond / 1000, 2, 10, QLatin1Char('0'));
        const QString classes =
            (FragTypeText1(rec.Flags1[0]) + FragTypeText2(rec.Flags2[0]) + FragTypeText3(rec.Flags3[0])).trimmed();
        if (!classes.isEmpty())
            box2 += QStringLiteral(", ") + classes;
        TabSheetFragments->SetInfoTexts(box1, box2);
    } else {
        TabSheetFragments->SetInfoTexts(QStringLiteral(" -"), QStringLiteral(" -"));
    }
    // Comes after the cursor move above, which can make the panel choose a fragment by minute; the
    // fragment really selected must win.
    if (NearestFragmentShown) {
        PanelHssMiniFrag->MiniFragCurrent = n;
        PanelHssMiniFrag->RefreshMiniFragPanel();
    }
}

void TCardView::SetFirstMiniFragment(int first)
{
    TabSheetFragments->SetFirstMiniFragment(first);
}

void TCardView::RepaintMiniFragments()
{
    TabSheetFragments->RepaintMiniFragments();
}

// Takes a card index, not a filtered position, and gives an empty hint outside the card's range.
QString TCardView::FragmentHint(int fragment) const
{
    if (fragment < 0 || fragment >= GetFragmentCount())
        return QString();
    const TFragment rec = GetFragment(fragment);
    QString hint = QStringLiteral("Фрагмент #") + QString::number(fragment + 1) + QStringLiteral(" в ") +
                   MinuteToShortHourMinText(0, rec.Hour[0] * 60 + rec.Minute[0]);
    for (const QString &t : {FragTypeText1(rec.Flags1[0]), FragTypeText2(rec.Flags2[0]), FragTypeText3(rec.Flags3[0])})
        if (!t.isEmpty())
            hint += QLatin1Char('\n') + t;
    return hint;
}

// Re-selects the filter type that was shown when it still has fragments, so
// the strip stays where it was in that list; otherwise "Все".
static void ReselectFilterType(TCardView *view, int type, int current, int first)
{
    const CardFilling::TFilterTables &t = view->FilterTables();
    // Stays -1 when the refilled filter no longer lists the type, which leads to the fallback on
    // item 0.
    int item = -1;
    for (int i = 0; i < t.FragmentItems.size(); ++i)
        if (t.FragmentTypeOfItem[i] == type)
            item = i;
    if (type >= 0 && t.FragmentTypeCounts[type] > 0 && item >= 0) {
        // SetFragmentFilterItem blocks the combo's signal, so the change handler is called by
        // hand. That handler resets the strip and the selection to 0, so both are restored only
        // after it. They are positions in the filtered list, so a fragment that left the type is
        // not the one selected again.
        view->SetFragmentFilterItem(item);
        view->ComboBoxFragChange();
        view->SetFirstMiniFragment(first);
        view->SelectFragment(current);
    } else {
        view->SetFragmentFilterItem(0);
        view->ComboBoxFragChange();
    }
}

void TCardView::ChangeFragmentType(int newType)
{
    const int current = TabSheetHSS->View().CurrentFragment;
    const int f = FilteredToFragmentIndex(current);
    // The first six fragments keep the class the recorder gave them.
    if (f < 6 || f >= GetFragmentCount() || newType < 1 || newType >= CardFilling::FragmentTypeCount)
        return;
    // The strip position and the type are read before FillFragmentTypeFilter, which puts the
    // filter back on its first item.
    const int first = TabSheetFragments->View().FirstMiniFragment;
    const int oldType = GetFilterTypeOfItem(FragmentFilterItem);
    if (oldType == -1)
        return;
    TFragment rec = GetFragment(f);
    // SetFragmentClass rewrites the record, while the period counts need the old flags as well as
    // the new type.
    const uint8_t old1 = rec.Flags1[0], old2 = rec.Flags2[0], old3 = rec.Flags3[0];
    CardFilling::SetFragmentClass(rec, newType);
    SetFragment(f, rec);
    // The counts must be right before the filter is refilled, since that also rebuilds the hourly
    // arrhythmia table and the class list from the card.
    UpdateArithmCountsForTypeChange(f, old1, old2, old3, newType);
    FillFragmentTypeFilter();
    RefreshTrendPages();
    ReselectFilterType(this, oldType, current, first);
    BuildReportSummary();
}

void TCardView::NFragSortingClick()
{
    TFragSortingForm form(this, [this](int h, int m) { return MinuteToFullClockText(h, m); });
    // The dialog works on copies of the fragments and periods, so cancelling leaves the card as it
    // was.
    std::vector<TFragment> fragments;
    for (int i = 0; i < GetFragmentCount(); ++i)
        fragments.push_back(GetFragment(i));
    std::vector<TArithm> periods;
    for (int p = 0; p < GetArithmPeriodCount(); ++p)
        periods.push_back(GetArithmRecord(p));
    form.SetData(static_cast<int>(fragments.size()), fragments, periods, static_cast<int>(periods.size()));
    // A runner's result is read as a dialog code: anything but Accepted drops the sorting.
    const int result = FragSortingRunner() ? FragSortingRunner()(form) : form.exec();
    if (result != QDialog::Accepted)
        return;
    const int current = TabSheetHSS->View().CurrentFragment;
    const int first = TabSheetFragments->View().FirstMiniFragment;
    const int type = GetFilterTypeOfItem(FragmentFilterItem);
    if (type == -1)
        return;
    form.GetData(fragments, periods);
    for (int i = 0; i < GetFragmentCount() && i < static_cast<int>(fragments.size()); ++i)
        SetFragment(i, fragments[i]);
    // The form returns the periods along with the fragments, so they are stored as they come,
    // without the per-fragment count update used in ChangeFragmentType.
    for (int p = 0; p < static_cast<int>(periods.size()); ++p)
        SetArithmRecord(p, periods[p]);
    FillFragmentTypeFilter();
    RefreshTrendPages();
    ReselectFilterType(this, type, current, first);
    BuildReportSummary();
}

void TCardView::ShowMiniFragPanel(bool on)
{
    if (NearestFragmentShown == on)
        return;
    // Set before the calls below, because the cursor and panel callbacks test this flag.
    NearestFragmentShown = on;
    TabSheetHSS->SpeedButton114->setChecked(on);
    if (on) {
        SetCurrentMinute(TabSheetHSS->View().HrCursorMinute);
        const TGraphArea &g = TabSheetHSS->View().HrTrendAreas[HrGraph];
        // The panel opens 4 pixels inside the top left corner of the heart-rate graph. The point
        // goes through global coordinates because the paint box and the panel have different
        // parents.
        const QPoint global = TabSheetHSS->PaintBoxHSS->mapToGlobal(QPoint(g.Left + 4, g.Top + 4));
        PanelHssMiniFrag->move(Panel1->mapFromGlobal(global));
    }
    PanelHssMiniFrag->setVisible(on);
    if (on) {
        PanelHssMiniFrag->raise();
        SelectMiniFragNearCursor();
    }
    TabSheetHSS->SetMiniFragPanel(on, PanelHssMiniFrag->MiniFragCurrent);
}

// Moves only the floating panel's choice to the fragment nearest the cursor minute; the trend's
// current fragment stays.
void TCardView::SelectMiniFragNearCursor()
{
    const THrTrendData &data = TabSheetHSS->Data();
    const int count = GetFilteredFragmentCount();
    PanelHssMiniFrag->MiniFragCurrent = TMiniFragPanel::NearestFragment(
        count,
        [&](int n) {
            // The trend data is indexed by card fragment, so the filtered position is converted
            // first; -1 stands for a position without a minute.
            const int f = FilteredToFragmentIndex(n);
            return f >= 0 && f < static_cast<int>(data.Fragments.size()) ? data.Fragments[f].Minute : -1;
        },
        TabSheetHSS->View().HrCursorMinute);
    PanelHssMiniFrag->RefreshMiniFragPanel();
}
