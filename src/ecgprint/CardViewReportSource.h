/*
 * Lets the print form work against the TEcgReportSource interface while the data comes from a live
 * card window. The object holds nothing but a pointer to that window, so it is cheap to create for
 * each opening of the form, and two sources on one window see the same state. Most methods only
 * read, but the selection, parts mask and label deletion calls change the window or its card, and
 * those changes remain after the source is gone.
 */
#pragma once
// The ECG card window as the print form's source of report data.
#include "EcgReportSource.h"

class TCardView;

class TCardViewReportSource : public TEcgReportSource {
public:
    // `view` must not be null: the methods use it without a check. Creating the source reads
    // nothing from the window yet.
    explicit TCardViewReportSource(TCardView *view) : View(view) {}

    QString GetPatientName() const override;
    QString GetPatientAgeText() const override;
    QString GetPatientSexText() const override;
    QString GetPatientHeightText() const override;
    QString GetPatientWeightText() const override;
    QString GetPatientAddress() const override;
    QString GetDoctorName() const override;
    QString GetDoctorNameTrimmed() const override;
    QString GetRegNumber() const override;
    QString GetRegCard() const override;
    QString GetHistoryNumber() const override;
    QString GetRoomNumber() const override;
    QString GetTreatment() const override;
    QString GetTreatmentKindText() const override;
    QString GetExamDateText() const override;
    QString GetExamBeginTimeText() const override;
    QString GetExamEndTimeText() const override;
    QString GetExamDurationText() const override;
    QString GetDayPeriodText() const override;
    QString GetNightPeriodText() const override;
    const TStringList4 &HrSummaryTable() const override;
    const TStringList4 &StSummaryTable() const override;
    const TStringList4 &DeviationCountTable() const override;
    int ArrhythmiaRowCount() const override;
    QString ArrhythmiaCell(int row, int column) const override;
    int StRowCount() const override;
    QString StCell(int row, int column) const override;
    bool HasDiary() const override;
    QStringList DiaryLines() const override;
    QString DoctorReport() const override;
    // The three Field methods prefer what the window's edit fields show now, whereas
    // GetPatientName and GetHistoryNumber ask the window for its own values, so the two can differ
    // while someone is typing.
    QString PatientNameField() const override;
    QString HistoryNumberField() const override;
    QString ExamDateTimeField() const override;
    QString CardFileName() const override;
    QString MailReplyAddress() const override;
    bool IsDeviationReportChecked() const override;
    int GetSelectedArrhythmiaClassCount() const override;
    int GetSelectedAverageComplexCount() const override;
    int GetSelectedFragmentCount() const override;
    int GetFullEcgLabelCount() const override;
    EcgPictures::TTrendData TrendData() const override;
    int GetSelectedFragment(int n) const override;
    QString GetSelectedFragmentCaption(int n) const override;
    QString GetSelectedFragmentTypeText(int n) const override;
    int GetFragmentSample(int fragment, int sample, int lead) const override;
    int GetSelectedArrhythmiaClass(int n) const override;
    QString GetArrhythmiaClassName(int c) const override;
    int GetArrhythmiaClassMax(int c) const override;
    std::vector<int> ArrhythmiaCounts(int c) const override;
    int GetSelectedAverageComplex(int slot) const override;
    EcgPictures::TComplexData AverageComplex(int minute, int lead) const override;
    QString ComplexTimeText(int minute) const override;
    int GetMinuteHr(int minute) const override;
    int GetFragmentCount() const override;
    QString GetFragmentTypeText(int i) const override;
    bool IsFragmentSelected(int i) const override;
    void SetFragmentSelected(int i, bool flag) override;
    qint64 GetFullEcgLabelPosition(int l) const override;
    QString GetFullEcgLabelTimeText(int l) const override;
    QString GetFullEcgLabelText(int l) const override;
    // The result keeps reading from the card whenever a sample is asked for, unlike TrendData and
    // AverageComplex, whose results are complete copies.
    EcgPictures::TRawSource RawSource() const override;
    bool DeleteFullEcgLabel(int l) override;
    int GetExamStartHour() const override;
    int GetExamStartMinute() const override;
    uint16_t GetReportPartsMask() const override;
    void SetReportPartsMask(uint16_t mask) override;

private:
    // Not owned and never deleted here; the window must live at least as long as this object.
    TCardView *View;
};
