/*
 * Answers each question by asking the card window and turning the reply into text, a number or an
 * index. The fragment, class and label getters test their index first and return a neutral value
 * outside the range: "-", 0, -1, false or an empty string. Getters for marked items take an
 * ordinal among the marks, which GetSelectedFragment and GetSelectedArrhythmiaClass translate into
 * a slot or class, so a caller can count up from 0 until -1 comes back. SetFragmentSelected alone
 * changes the window.
 */
#include "CardObject.h"

#include "CardFilling.h"
#include "CardViewUnit.h"
#include "Common/CommonUnit.h"
#include "card/EcgCard.h"
#include "fullecg/FullEcgFrameUnit.h"

#include <algorithm>

QString FullEcgLabelTimeText(int startHour, int startMinute, qint64 position, int sampleRate)
{
    if (sampleRate <= 0)
        return QString();
    const qint64 s = position / sampleRate;
    // Left above 59 on purpose, so that the next line can carry it into the hour: a start of 23:50
    // and 900 s give 15 + 50 = 65, hence hour 24 % 24 = 0, minute 5 and "00:05:00".
    const qint64 minuteOfHour = (s / 60) % 60 + startMinute;
    const int hour = static_cast<int>((startHour + s / 3600 + minuteOfHour / 60) % 24);
    const int minute = static_cast<int>(minuteOfHour % 60);
    const int second = static_cast<int>(s % 60);
    return IntToStrZeroPad(hour, 2) + QLatin1Char(':') + IntToStrZeroPad(minute, 2) + QLatin1Char(':') +
           IntToStrZeroPad(second, 2);
}

QString TCardObject::HrCell(int row, int column) const
{
    // GetRow fills all four cells of the row, so the column must be 0 to 3.
    QString c[4];
    View->Summary().Tables[TReportSummary::HrTable].GetRow(row, c[0], c[1], c[2], c[3]);
    return c[column];
}

QString TCardObject::StCell(int row, int column) const
{
    QString c[4];
    View->Summary().Tables[TReportSummary::StTable].GetRow(row, c[0], c[1], c[2], c[3]);
    return c[column];
}

bool TCardObject::InFragmentRange(int i) const
{
    return i >= 0 && i < View->GetFragmentCount();
}

QString TCardObject::GetFragmentTypeText(int i) const
{
    if (!InFragmentRange(i))
        return QStringLiteral("-");
    const TFragment f = View->GetFragment(i);
    QString text;
    // Each flag name ends in a blank, which separates the names across the three bytes; the final
    // trim removes the last one.
    for (int byte = 1; byte <= 3; ++byte)
        text += CardFilling::FragTypeText(byte, FragmentFlagByte(f, byte));
    if (text.isEmpty())
        text = QStringLiteral("-");
    return text.trimmed();
}

int TCardObject::GetSelectedFragment(int n) const
{
    if (n < 0)
        return -1;
    // Marks past the card's last fragment are kept but never count.
    const int stored = std::min(View->GetFragmentCount(), static_cast<int>(EcgCardLayout::MaxFragments));
    for (int slot = 0; slot < stored; ++slot) {
        // The && lets n drop only on marked slots: with marks at 3 and 7 and n = 1, slot 3 lowers
        // n to 0 and slot 7 is returned.
        if (View->IsFragmentSelected(slot) && n-- == 0)
            return slot;
    }
    return -1;
}

QString TCardObject::GetSelectedFragmentCaption(int n) const
{
    const int slot = GetSelectedFragment(n);
    if (slot < 0)
        return QStringLiteral("-");
    const TFragment f = View->GetFragment(slot);
    QString caption = View->MinuteToClockText(f.Hour[0], f.Minute[0]);
    const TFragmentTime raw = View->GetFragmentRawPosition(slot);
    // Seconds are added only when bit 0 of the raw flags is set; the division drops the remainder,
    // so 7400 gives ":07".
    if (raw.Flags & 1)
        caption += QLatin1Char(':') + IntToStrZeroPad(raw.Millisecond / 1000, 2);
    return caption;
}

QString TCardObject::GetSelectedFragmentTypeText(int n) const
{
    const int slot = GetSelectedFragment(n);
    return slot < 0 ? QStringLiteral("-") : GetFragmentTypeText(slot);
}

int TCardObject::GetFragmentSample(int i, int s, int lead) const
{
    if (!InFragmentRange(i) || s < 0 || s >= 500 || (lead != 0 && lead != 1))
        return 0;
    // The two leads are interleaved, so s = 10 of lead 1 is element 21; a stored 128 becomes 0.
    return View->GetFragment(i).Samples[2 * s + lead] - 128;
}

bool TCardObject::IsFragmentSelected(int i) const
{
    return InFragmentRange(i) && View->IsFragmentSelected(i);
}

void TCardObject::SetFragmentSelected(int i, bool flag)
{
    if (!InFragmentRange(i))
        return;
    // The window offers a toggle, so comparing first keeps a repeated call with the same flag from
    // reversing the mark.
    if (View->IsFragmentSelected(i) != flag)
        View->ToggleFragmentSelected(i);
    // The mini fragments show the print marks; the window repaints what it
    // shows of them, changed or not.
    View->RepaintGraphs();
}

int TCardObject::GetArrhythmiaCount(int c, int p) const
{
    if (c < 0 || c >= EcgCardLayout::ArithmClassCount || p < 0 || p >= View->GetArithmPeriodCount())
        return 0;
    // The window takes the period first, the reverse of this method's order.
    return View->GetShownArithmCount(p, c);
}

int TCardObject::GetSelectedArrhythmiaClass(int n) const
{
    if (n < 0)
        return -1;
    for (int c = 0; c < EcgCardLayout::ArithmClassCount; ++c) {
        if (View->IsArithmClassSelected(c) && n-- == 0)
            return c;
    }
    return -1;
}

QString TCardObject::GetArrhythmiaClassName(int c) const
{
    if (c < 0 || c >= static_cast<int>(ArithmClassNames.size()))
        return QStringLiteral("-");
    return QString::fromUtf8(ArithmClassNames[c]);
}

int TCardObject::GetArrhythmiaClassMax(int c) const
{
    if (c < 0 || c >= EcgCardLayout::ArithmClassCount)
        return 0;
    // Starting from 0 also gives the answer for a card without periods.
    int most = 0;
    for (int p = 0; p < View->GetArithmPeriodCount(); ++p)
        most = std::max(most, View->GetShownArithmCount(p, c));
    return most;
}

// The labels belong to the recording open beside the card: while the page is
// hidden there is none, whatever the card's label text holds.
int TCardObject::GetFullEcgLabelCount() const
{
    return View->IsFullEcgTabVisible() ? View->FullEcg()->GetPrintLabelCount() : 0;
}

qint64 TCardObject::GetFullEcgLabelPosition(int l) const
{
    // A hidden page counts 0 labels, so every index stops here before the recording is asked.
    if (l < 0 || l >= GetFullEcgLabelCount())
        return 0;
    return View->FullEcg()->GetPrintLabelPosition(l);
}

QString TCardObject::GetFullEcgLabelTimeText(int l) const
{
    if (l < 0 || l >= GetFullEcgLabelCount())
        return QString();
    return FullEcgLabelTimeText(View->GetExamStartHour(), View->GetExamStartMinute(),
                                View->FullEcg()->GetPrintLabelPosition(l),
                                View->FullEcg()->RawData().GetSampleRate());
}

int TCardObject::GetRawSample(qint64 index, int channel) const
{
    return View->FullEcg()->RawData().GetSample(channel, index);
}
