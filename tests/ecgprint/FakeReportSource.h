/*
 * Supplies the print form and the name resolvers with a card's data from plain public fields that
 * a test sets directly. The constructor fills the summary tables and the hourly rows with texts
 * that tell their own position, and the getters hand these back or build simple texts from an
 * index. Marking a fragment, deleting a label and writing the parts mask change the fields, so a
 * test can act through the form and then look at the result here. Counts are kept apart from the
 * lists they describe: the two editing methods bring them into step, but a test that fills a list
 * by hand must set its count too. A ready-made source with content for the optional report parts
 * is built at the end.
 */
#pragma once
// A card window as plain values, for the print form and its resolvers.
#include "ecgprint/EcgReportSource.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Getters with an index answer out-of-range requests with an empty text, -1, 0 or a default
// caption instead of failing, so code under test may ask past the end of a list.
struct TFakeReportSource : TEcgReportSource {
    QString PatientName = QStringLiteral("Иванов И.И.");
    QString Doctor = QStringLiteral("Петрова А. В.");
    QString Report = QStringLiteral("Ритм синусовый.\nПауз нет.");
    QString Address;
    QString Treatment = QStringLiteral("-");
    TStringList4 Hr, St, Deviation;
    std::vector<QStringList> ArrhythmiaRows, StRows; // caption, then sub-items
    bool Diary = false;
    QStringList Lines;
    bool DeviationChecked = false;
    int ArrhythmiaClasses = 0, Complexes = 0, Fragments = 0, Labels = 0;
    uint16_t Mask = 0;
    // Goes up on each write, even when the mask keeps its value, so a test can tell a repeated
    // write from none.
    int MaskWrites = 0;
    // Where the mask goes when the form is gone (the form owns its source).
    uint16_t *MaskSink = nullptr;
    // Like MaskSink, it points to a variable of the test, which must outlive this source. Null
    // means nothing is passed on.
    int *WritesSink = nullptr;
    // Card indexes of the fragments marked for printing; their samples.
    std::vector<int> SelectedSlots;
    // The default of 0 gives a flat trace in each strip, which makes the position of the line easy
    // to predict.
    int SampleValue = 0;
    // When set, the samples (fragment, channel, index) instead of SampleValue.
    std::function<int(int, int, int)> SampleAt;
    EcgPictures::TTrendData Trend;
    int ClassMax = 3;
    std::vector<int> ComplexMinutes;
    std::vector<int> Counts;

    TFakeReportSource()
    {
        Hr.AddRow("Сердечный ритм", "Весь период", "День", "Ночь");
        Hr.AddRow("", "", "07:00-23:00", "23:00-07:00");
        Hr.AddRow("Комплексов QRS", "100000", "70000", "30000");
        Hr.AddRow("Средняя ЧСС", "72 уд/мин", "80 уд/мин", "60 уд/мин");
        Hr.AddRow("Минимальная ЧСС", "50 уд/мин в 3:10", "55", "50");
        Hr.AddRow("Максимальная ЧСС", "140 уд/мин в 12:00", "140", "90");
        Hr.AddRow("Циркадный индекс Ci", "1,33 (Норма: 1,24 - 1,42)", "", "");
        St.AddRow("Изменения уровня сегмента ST:", "", "", "");
        St.AddRow("По 1-ому отведению", "Пpи пульсе", "По 2-ому отведению", "Пpи пульсе");
        St.AddRow("Максимум:  0,10 мВ", "71", "Максимум:  0,20 мВ", "72");
        St.AddRow("Минимум:  -0,10 мВ", "81", "Минимум:  -0,20 мВ", "82");
        // Each hour gets a caption and then 17 arrhythmia or 12 ST cells, so the lists are 18 and
        // 13 entries long. The digits in a text are its row and its column without the caption.
        for (int h = 0; h < 4; ++h) {
            QStringList a{QStringLiteral("час %1").arg(h)}, s{QStringLiteral("st %1").arg(h)};
            for (int c = 0; c < 17; ++c)
                a << QStringLiteral("a%1.%2").arg(h).arg(c);
            for (int c = 0; c < 12; ++c)
                s << QStringLiteral("s%1.%2").arg(h).arg(c);
            ArrhythmiaRows.push_back(a);
            StRows.push_back(s);
        }
        // The totals must be added after the hours, since the reports take sums and limits from
        // the last row. With hours 0 to 3 that is row 4.
        QStringList at{QStringLiteral("Суммы")}, st{QStringLiteral("Предел:")};
        for (int c = 0; c < 17; ++c)
            at << QStringLiteral("sum%1").arg(c);
        for (int c = 0; c < 12; ++c)
            st << QStringLiteral("lim%1").arg(c);
        ArrhythmiaRows.push_back(at);
        StRows.push_back(st);
    }

    QString GetPatientName() const override { return PatientName; }
    QString GetPatientAgeText() const override { return QStringLiteral("54 года"); }
    QString GetPatientSexText() const override { return QStringLiteral("Мужской"); }
    QString GetPatientHeightText() const override { return QStringLiteral("178 см"); }
    QString GetPatientWeightText() const override { return QStringLiteral("-"); }
    QString GetPatientAddress() const override { return Address; }
    // A blank name becomes "-" here, while GetDoctorNameTrimmed leaves it empty, so the caller's
    // choice of getter decides what is printed.
    QString GetDoctorName() const override { return Doctor.trimmed().isEmpty() ? QStringLiteral("-") : Doctor.trimmed(); }
    QString GetDoctorNameTrimmed() const override { return Doctor.trimmed(); }
    QString GetRegNumber() const override { return QStringLiteral("R-1"); }
    QString GetRegCard() const override { return QStringLiteral("-"); }
    QString GetHistoryNumber() const override { return QStringLiteral("H-7"); }
    QString GetRoomNumber() const override { return QStringLiteral("12"); }
    QString GetTreatment() const override { return Treatment; }
    QString GetTreatmentKindText() const override { return QStringLiteral("Амбулаторный"); }
    QString GetExamDateText() const override { return QStringLiteral("05 марта 2024 года"); }
    QString GetExamBeginTimeText() const override { return QStringLiteral("23:40"); }
    QString GetExamEndTimeText() const override { return QStringLiteral("02:09"); }
    QString GetExamDurationText() const override { return QStringLiteral("02:30"); }
    QString GetDayPeriodText() const override { return QStringLiteral("07:00-23:00"); }
    QString GetNightPeriodText() const override { return QStringLiteral("23:00-07:00"); }
    const TStringList4 &HrSummaryTable() const override { return Hr; }
    const TStringList4 &StSummaryTable() const override { return St; }
    const TStringList4 &DeviationCountTable() const override { return Deviation; }
    // Columns are counted without the caption, hence the + 1; column -1 yields the caption itself.
    // In an arrhythmia row of 18 entries, column 16 reads entry 17, the last one, and column 17
    // gives an empty text, as does a row outside the list.
    static QString CellOf(const std::vector<QStringList> &rows, int row, int column)
    {
        if (row < 0 || row >= static_cast<int>(rows.size()) || column + 1 >= rows[row].size())
            return QString();
        return rows[row][column + 1];
    }
    int ArrhythmiaRowCount() const override { return static_cast<int>(ArrhythmiaRows.size()); }
    QString ArrhythmiaCell(int row, int column) const override { return CellOf(ArrhythmiaRows, row, column); }
    int StRowCount() const override { return static_cast<int>(StRows.size()); }
    QString StCell(int row, int column) const override { return CellOf(StRows, row, column); }
    bool HasDiary() const override { return Diary; }
    QStringList DiaryLines() const override { return Lines; }
    QString DoctorReport() const override { return Report; }
    QString PatientNameField() const override { return PatientName; }
    bool IsDeviationReportChecked() const override { return DeviationChecked; }
    int GetSelectedArrhythmiaClassCount() const override { return ArrhythmiaClasses; }
    int GetSelectedAverageComplexCount() const override { return Complexes; }
    int GetSelectedFragmentCount() const override
    {
        ++FragmentCountReads;
        return Fragments;
    }
    // Mutable so that the const getter can count its own calls. A count that has risen tells a
    // test that the form read the selection again.
    mutable int FragmentCountReads = 0;
    int GetFullEcgLabelCount() const override { return Labels; }
    EcgPictures::TTrendData TrendData() const override { return Trend; }
    // Turns the position among the marked fragments into the index in the card. With fragment 8
    // alone marked, 0 gives 8 and 1 gives -1.
    int GetSelectedFragment(int n) const override
    {
        return n >= 0 && n < static_cast<int>(SelectedSlots.size()) ? SelectedSlots[static_cast<size_t>(n)] : -1;
    }
    // The marked fragments' captions and class texts, where given.
    QStringList Captions, TypeTexts;
    QString GetSelectedFragmentCaption(int n) const override
    {
        // The number is padded to two digits, so n = 3 without a given caption reads "10:03".
        return n >= 0 && n < Captions.size() ? Captions[n] : QStringLiteral("10:%1").arg(n, 2, 10, QLatin1Char('0'));
    }
    QString GetSelectedFragmentTypeText(int n) const override
    {
        return n >= 0 && n < TypeTexts.size() ? TypeTexts[n] : QStringLiteral("QRS [Page]");
    }
    // The function wins over the constant as soon as it is set. It gets the fragment, channel and
    // sample index unchanged.
    int GetFragmentSample(int f, int c, int i) const override { return SampleAt ? SampleAt(f, c, i) : SampleValue; }
    // Class numbers start at 1: with two classes, positions 0 and 1 give 1 and 2, and position 2
    // gives -1 for none.
    int GetSelectedArrhythmiaClass(int n) const override { return n >= 0 && n < ArrhythmiaClasses ? n + 1 : -1; }
    QString GetArrhythmiaClassName(int c) const override { return QStringLiteral("K%1").arg(c); }
    int GetArrhythmiaClassMax(int) const override { return ClassMax; }
    std::vector<int> ArrhythmiaCounts(int) const override { return Counts; }
    int GetSelectedAverageComplex(int slot) const override
    {
        return slot >= 0 && slot < static_cast<int>(ComplexMinutes.size()) ? ComplexMinutes[static_cast<size_t>(slot)] : -1;
    }
    EcgPictures::TComplexData AverageComplex(int, int) const override
    {
        EcgPictures::TComplexData d;
        // A flat line at zero, midway between Lo and Hi. The limits differ, so there is a height
        // to scale by even without a curve.
        d.Samples.assign(EcgPictures::kComplexSamples, 0);
        d.Lo = -100;
        d.Hi = 100;
        return d;
    }
    QString ComplexTimeText(int minute) const override { return QStringLiteral("t%1").arg(minute); }
    // Each minute gets its own rate, for example 65 at minute 5, so a value taken from the wrong
    // minute is noticed.
    int GetMinuteHr(int minute) const override { return 60 + minute; }
    // The fragment picker's view of the card: every fragment and its mark.
    std::vector<bool> Marks;
    int GetFragmentCount() const override { return static_cast<int>(Marks.size()); }
    QString GetFragmentTypeText(int i) const override { return QStringLiteral("T%1").arg(i); }
    bool IsFragmentSelected(int i) const override
    {
        return i >= 0 && i < static_cast<int>(Marks.size()) && Marks[static_cast<size_t>(i)];
    }
    // An index outside Marks returns before anything changes. Otherwise the mark, the list of
    // marked indexes and their count are updated together, so the getters agree afterwards.
    void SetFragmentSelected(int i, bool flag) override
    {
        if (i < 0 || i >= static_cast<int>(Marks.size()))
            return;
        Marks[static_cast<size_t>(i)] = flag;
        // The list is rebuilt from the marks rather than appended to, which keeps it in card order
        // and free of duplicates: marking 8 and then 2 gives 2, 8.
        SelectedSlots.clear();
        for (size_t k = 0; k < Marks.size(); ++k)
            if (Marks[k])
                SelectedSlots.push_back(static_cast<int>(k));
        Fragments = static_cast<int>(SelectedSlots.size());
    }
    // Full-ECG print labels over a raw recording.
    std::vector<qint64> LabelPositions;
    EcgPictures::TRawSource Raw;
    int StartHour = 0, StartMinute = 0;
    qint64 GetFullEcgLabelPosition(int l) const override
    {
        // A label outside the list gives 0, the same answer as a label on the first sample.
        return l >= 0 && l < static_cast<int>(LabelPositions.size()) ? LabelPositions[static_cast<size_t>(l)] : 0;
    }
    QString GetFullEcgLabelTimeText(int l) const override { return QStringLiteral("L%1").arg(l); }
    // The labels' names, where given.
    QStringList LabelTexts;
    QString GetFullEcgLabelText(int l) const override
    {
        // The default name counts from one, so label 1 is "метка 2", while its time text keeps the
        // zero-based "L1".
        return l >= 0 && l < LabelTexts.size() ? LabelTexts[l] : QStringLiteral("метка %1").arg(l + 1);
    }
    EcgPictures::TRawSource RawSource() const override { return Raw; }
    bool DeleteFullEcgLabel(int l) override
    {
        if (l < 0 || l >= static_cast<int>(LabelPositions.size()))
            return false;
        // Later labels move down by one, so an index held from before the call may now mean the
        // next label. The count is taken from the list again right after.
        LabelPositions.erase(LabelPositions.begin() + l);
        Labels = static_cast<int>(LabelPositions.size());
        return true;
    }
    int GetExamStartHour() const override { return StartHour; }
    int GetExamStartMinute() const override { return StartMinute; }
    uint16_t GetReportPartsMask() const override { return Mask; }
    void SetReportPartsMask(uint16_t mask) override
    {
        Mask = mask;
        ++MaskWrites;
        // The copies let a test read the last mask and the number of writes after the form has
        // destroyed this object.
        if (MaskSink)
            *MaskSink = mask;
        if (WritesSink)
            ++*WritesSink;
    }
};

// Every part of the report offered: arrhythmias, deviations, a diary,
// complexes, labels and fragments whose strips show beats.
inline std::unique_ptr<TFakeReportSource> EverythingOffered()
{
    auto s = std::make_unique<TFakeReportSource>();
    s->ArrhythmiaClasses = 2;
    s->DeviationChecked = true;
    s->Diary = true;
    s->Complexes = 1;
    // No positions are given for these three, so GetFullEcgLabelPosition answers 0 for each of
    // them.
    s->Labels = 3;
    s->Fragments = 6;
    // The list is filled directly and Marks stays empty: the reports find six marked fragments,
    // but GetFragmentCount, which the picker relies on, still gives 0.
    for (int f = 0; f < s->Fragments; ++f)
        s->SelectedSlots.push_back(f);
    s->SampleAt = [](int fragment, int channel, int i) {
        const int beat = i % 180;
        // A slow wave of height 20 with a spike at the start of each 180 samples. The spike adds
        // 95, 65, 35, 5, -25 and -55 over six samples and nothing afterwards. Fragment and channel
        // shift the wave's phase, so the strips differ, while the spikes stay at the same indexes.
        return int(20 * std::sin((i + 37 * fragment + 11 * channel) / 9.0)) + (beat < 6 ? 95 - 30 * beat : 0);
    };
    // Exactly as many lines as the diary report has names for, "diary_line_1" to "diary_line_105".
    for (int i = 0; i < 105; ++i)
        s->Lines << QStringLiteral("запись %1").arg(i + 1);
    return s;
}
