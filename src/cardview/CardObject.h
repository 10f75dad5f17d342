#pragma once
// The narrow read face through which the ECG report printing takes the data
// of an open card window: summary table cells, fragment class texts and
// samples, what is marked for printing, arrhythmia counts, and the full-ECG
// print labels. It keeps no state: every call reads the window as it is now.
#include <QString>

class TCardView;

// Clock time "hh:mm:ss" of a sample position in the raw recording; empty when
// the sampling rate is not positive (a damaged recording header).
QString FullEcgLabelTimeText(int startHour, int startMinute, qint64 position, int sampleRate);

class TCardObject {
public:
    explicit TCardObject(TCardView *view) : View(view) {}
    ~TCardObject() = default;

    QString GetQrsCountTotal() const { return HrCell(2, 1); }
    QString GetQrsCountDaily() const { return HrCell(2, 2); }
    QString GetQrsCountNightly() const { return HrCell(2, 3); }
    QString GetAverageHrTotal() const { return HrCell(3, 1); }
    QString GetAverageHrDaily() const { return HrCell(3, 2); }
    QString GetAverageHrNightly() const { return HrCell(3, 3); }
    QString GetMinimalHrTotal() const { return HrCell(4, 1); }
    QString GetMinimalHrDaily() const { return HrCell(4, 2); }
    QString GetMinimalHrNightly() const { return HrCell(4, 3); }
    QString GetMaximalHrTotal() const { return HrCell(5, 1); }
    QString GetMaximalHrDaily() const { return HrCell(5, 2); }
    QString GetMaximalHrNightly() const { return HrCell(5, 3); }
    QString GetCircadianIndex() const { return HrCell(6, 1); }
    QString GetSt1MaxLevel() const { return StCell(2, 0); }
    QString GetSt1MaxLevelHr() const { return StCell(2, 1); }
    QString GetSt1MinLevel() const { return StCell(3, 0); }
    QString GetSt1MinLevelHr() const { return StCell(3, 1); }
    QString GetSt2MaxLevel() const { return StCell(2, 2); }
    QString GetSt2MaxLevelHr() const { return StCell(2, 3); }
    QString GetSt2MinLevel() const { return StCell(3, 2); }
    QString GetSt2MinLevelHr() const { return StCell(3, 3); }

    QString GetFragmentTypeText(int i) const;
    int GetSelectedFragment(int n) const;
    QString GetSelectedFragmentCaption(int n) const;
    QString GetSelectedFragmentTypeText(int n) const;
    int GetFragmentSample(int i, int s, int lead) const;
    bool IsFragmentSelected(int i) const;
    void SetFragmentSelected(int i, bool flag);

    int GetArrhythmiaCount(int c, int p) const;
    int GetSelectedArrhythmiaClass(int n) const;
    QString GetArrhythmiaClassName(int c) const;
    int GetArrhythmiaClassMax(int c) const;

    int GetFullEcgLabelCount() const;
    qint64 GetFullEcgLabelPosition(int l) const;
    QString GetFullEcgLabelTimeText(int l) const;
    int GetRawSample(qint64 index, int channel) const;

private:
    // A row the table does not have fails with the string list's index error.
    QString HrCell(int row, int column) const;
    QString StCell(int row, int column) const;
    bool InFragmentRange(int i) const;

    TCardView *View;
};
