#pragma once
// The card window as the full-ECG viewer's menus see it: the card whose label
// text keeps the print labels, the fragments the mini rows mark, and the page
// operations the viewer's jumps end in. The card window is built after this
// library, so it answers through this interface.
#include <QString>

#include <cstdint>

class TEcgCard;
struct TFragment;
struct TFragmentTime;

class TFullEcgCardLink
{
public:
    virtual ~TFullEcgCardLink() = default;

    virtual TEcgCard *GetCard() const = 0;
    virtual bool HasRrData() const = 0;

    virtual int GetFragmentCount() const = 0;
    virtual TFragment GetFragment(int index) const = 0;
    virtual TFragmentTime GetFragmentRawPosition(int index) const = 0;
    // The class codes of a fragment's three flag bytes, joined and trimmed.
    virtual QString GetFragmentClassText(int index) const = 0;
    virtual bool HasFragmentRawPositions() const = 0;
    // The card window's fragment counts per type (0 = all types, 1..21).
    virtual int FragTypeCount(int type) const = 0;
    // The fragment filter combo: its items and the fragment type of each.
    virtual int FragComboItemCount() const = 0;
    virtual int FragComboType(int item) const = 0;
    // Selects the item and applies it as the window's own combo change does.
    virtual void SelectFragComboItem(int item) = 0;
    virtual void SetCurrentFragment(int n) = 0;
    virtual void SetCurrentMinute(int minute) = 0;
    virtual void SetCurrentRrInterval(int i) = 0;
    virtual QString MinuteToHourMinText(int hours, int minutes) const = 0;

    virtual void ShowHrTab() = 0;
    virtual void ShowStTab() = 0;
    virtual void ShowArrhythmiaTab() = 0;
    virtual void ShowFragmentsTab() = 0;
    virtual void ShowIntervalsTab() = 0;
};
