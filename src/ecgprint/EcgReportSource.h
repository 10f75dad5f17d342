#pragma once
// What the ECG reports read of a card window. The print form reads the card
// only through this face; the card window's adapter (CardViewReportSource)
// answers it, and tests answer it with plain values.
#include "EcgReportPictures.h"
#include "Common/CommonUnit.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TEcgReportSource {
public:
    virtual ~TEcgReportSource() = default;

    virtual QString GetPatientName() const = 0;
    virtual QString GetPatientAgeText() const = 0;
    virtual QString GetPatientSexText() const = 0;
    virtual QString GetPatientHeightText() const = 0;
    virtual QString GetPatientWeightText() const = 0;
    virtual QString GetPatientAddress() const = 0;
    virtual QString GetDoctorName() const = 0;
    virtual QString GetDoctorNameTrimmed() const = 0;
    virtual QString GetRegNumber() const = 0;
    virtual QString GetRegCard() const = 0;
    virtual QString GetHistoryNumber() const = 0;
    virtual QString GetRoomNumber() const = 0;
    virtual QString GetTreatment() const = 0;
    virtual QString GetTreatmentKindText() const = 0;
    virtual QString GetExamDateText() const = 0;
    virtual QString GetExamBeginTimeText() const = 0;
    virtual QString GetExamEndTimeText() const = 0;
    virtual QString GetExamDurationText() const = 0;
    virtual QString GetDayPeriodText() const = 0;
    virtual QString GetNightPeriodText() const = 0;

    // The summary tables as BuildReportSummary left them.
    virtual const TStringList4 &HrSummaryTable() const = 0;
    virtual const TStringList4 &StSummaryTable() const = 0;
    virtual const TStringList4 &DeviationCountTable() const = 0;

    // The hour lists as the window shows them: rows of hours, then a totals
    // row. Column -1 is the row caption, 0.. the sub-items; "" outside.
    virtual int ArrhythmiaRowCount() const = 0;
    virtual QString ArrhythmiaCell(int row, int column) const = 0;
    virtual int StRowCount() const = 0;
    virtual QString StCell(int row, int column) const = 0;

    virtual bool HasDiary() const = 0;
    virtual QStringList DiaryLines() const = 0;
    virtual QString DoctorReport() const = 0;  // the conclusion, line breaks kept
    virtual QString PatientNameField() const = 0; // the information page's name field
    virtual bool IsDeviationReportChecked() const = 0;

    virtual int GetSelectedArrhythmiaClassCount() const = 0;
    virtual int GetSelectedAverageComplexCount() const = 0;
    virtual int GetSelectedFragmentCount() const = 0;
    virtual int GetFullEcgLabelCount() const = 0;

    // What the mailed report carries: the information page's history number
    // and exam date and time as shown, the card's file, and the reply
    // address of a card that came in a mail archive.
    virtual QString HistoryNumberField() const { return GetHistoryNumber(); }
    virtual QString ExamDateTimeField() const { return GetExamDateText() + QLatin1Char(' ') + GetExamBeginTimeText(); }
    virtual QString CardFileName() const { return QString(); }
    virtual QString MailReplyAddress() const { return QString(); }

    // The per-minute trends and patient marks the trend pictures draw.
    virtual EcgPictures::TTrendData TrendData() const { return {}; }
    // The n-th fragment marked for printing: its card index (-1 when none),
    // caption, class text and samples (stored byte minus 128).
    virtual int GetSelectedFragment(int) const { return -1; }
    virtual QString GetSelectedFragmentCaption(int) const { return QString(); }
    virtual QString GetSelectedFragmentTypeText(int) const { return QString(); }
    virtual int GetFragmentSample(int, int, int) const { return 0; }
    // The n-th arrhythmia class marked for printing (-1 when none), a
    // class's code, its highest count per 5-minute interval and its counts.
    virtual int GetSelectedArrhythmiaClass(int) const { return -1; }
    virtual QString GetArrhythmiaClassName(int) const { return QStringLiteral("-"); }
    virtual int GetArrhythmiaClassMax(int) const { return 0; }
    virtual std::vector<int> ArrhythmiaCounts(int) const { return {}; }
    // The minute of the averaged complex in the slot-th marked place (-1
    // when none), that complex of one lead, its clock time and heart rate.
    virtual int GetSelectedAverageComplex(int) const { return -1; }
    virtual EcgPictures::TComplexData AverageComplex(int, int) const { return {}; }
    virtual QString ComplexTimeText(int) const { return QString(); }
    virtual int GetMinuteHr(int) const { return 0; }

    // The fragment picker: every fragment of the card, its class text, its
    // print mark (the card keeps it).
    virtual int GetFragmentCount() const { return 0; }
    virtual QString GetFragmentTypeText(int) const { return QStringLiteral("-"); }
    virtual bool IsFragmentSelected(int) const { return false; }
    virtual void SetFragmentSelected(int, bool) {}
    // The full-ECG print labels: sample position, clock time "hh:mm:ss",
    // text; the raw recording they point into; removing one from printing
    // (false when the label could not be removed).
    virtual qint64 GetFullEcgLabelPosition(int) const { return 0; }
    virtual QString GetFullEcgLabelTimeText(int) const { return QString(); }
    virtual QString GetFullEcgLabelText(int) const { return QString(); }
    virtual EcgPictures::TRawSource RawSource() const { return {}; }
    virtual bool DeleteFullEcgLabel(int) { return false; }
    virtual int GetExamStartHour() const { return 0; }
    virtual int GetExamStartMinute() const { return 0; }

    virtual uint16_t GetReportPartsMask() const = 0;
    virtual void SetReportPartsMask(uint16_t mask) = 0;
};
