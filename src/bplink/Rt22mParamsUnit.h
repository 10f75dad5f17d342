#pragma once
// The newer recorder's ("РТ-22М") settings as the wizard reads and programs
// them: measurement counts, clock, the patient data and the measurement plan
// of the next exam. Each operation is one whole connection (prepare the port,
// identify, exchanges, close); 1 success, 0 failure with the user's text.
#include "BpLinkPolling.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <cstdint>

// What the programming page holds; item indexes of its lists.
struct TRt22mProgram {
    QString PatientName;
    int PatientSex = 0; // 0 "Мужской", 1 "Женский"
    int PatientAge = 0, PatientHeight = 0, PatientWeight = 0;
    QString PatientAddr, PatientPhone, PatientEmPhone;
    int MeasMode = 2;  // 0 neonatal, 1 child, 2 adult
    int AlarmMode = 1; // sound signals: 0 off, 1 on
    QTime DayBegin{7, 0};
    int DayInt = 3;
    QTime NightBegin{22, 0};
    int NightInt = 4;
    QTime Spec1Begin{10, 0}, Spec1End{10, 0};
    int Spec1Int = 1;
    QTime Spec2Begin{10, 0}, Spec2End{10, 0};
    int Spec2Int = 1;
    int AlarmSyst = 0, ThresSystMin = 80, ThresSystMax = 180;
    int AlarmDiast = 0, ThresDiastMin = 40, ThresDiastMax = 100;
};

// The recorder's clock field by field, as it stores them. A clock that lost
// its time holds fields no calendar has ("2000-00-00"); they are still shown.
struct TRt22mClock {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    static TRt22mClock FromValue(const QByteArray &value);
    static TRt22mClock FromDateTime(const QDateTime &when);
    // Invalid when the fields are no real date and time.
    QDateTime ToDateTime() const;
    // "2016-05-12, 10:30:00"
    QString Text() const;
};

namespace Rt22mParams {

// Parameter ids and widths of the recorder.
enum : uint8_t {
    kName = 1, kSex = 2, kAge = 3, kHeight = 4, kWeight = 5, kAddr = 6, kPhone = 7, kEmPhone = 8,
    kMeasMode = 16, kAlarmMode = 17, kClock = 18, kDayNight = 32, kSpec1 = 48, kSpec2 = 49,
    kAlarmSyst = 64, kAlarmDiast = 65, kFinal = 255
};
inline constexpr int kTextBlock = 64;
int ParamWidth(uint8_t id);
bool IsTextParam(uint8_t id);

// "10 мин" .. "4 часа"; a code is taken modulo 7.
QStringList IntervalTexts();
QString IntervalText(int code);

// Texts as the recorder stores them: code page 1251, first 64 bytes, zero-padded.
QByteArray TextBlock(const QString &text);
QString TextFromBlock(const QByteArray &block);
QByteArray ClockValue(const QDateTime &when);
QDateTime ClockFromValue(const QByteArray &value);

// Single exchanges on a prepared and identified port.
int ReadParam(TSerialPort &port, const TBpPollContext &ctx, uint8_t command, uint8_t id, QByteArray &out, int size);
int WriteParam(TSerialPort &port, const TBpPollContext &ctx, uint8_t id, const QByteArray &data, bool asBlock);

// The display lines of the recorder-state list that parameter `id` fills.
void PutParamLines(QStringList &list, uint8_t id, const QByteArray &value);
QString CountsLine(uint32_t manual, uint32_t abpm);

// The values of one programming run, in the order they are written.
QList<QPair<uint8_t, QByteArray>> ProgramValues(const TRt22mProgram &program);

// Whole operations.
int ReadRt22mCounts(TSerialPort &port, const QString &portName, const TBpPollContext &ctx, uint32_t &manual,
                    uint32_t &abpm, QString &text);
int ReadRt22mClock(TSerialPort &port, const QString &portName, const TBpPollContext &ctx, TRt22mClock &clock,
                   QString &text);
int WriteRt22mClock(TSerialPort &port, const QString &portName, const TBpPollContext &ctx, const QDateTime &when,
                    QString &text);
// Fills the 28-line recorder-state list; lines read before a failure stay.
int ReadRt22mParams(TSerialPort &port, const QString &portName, const TBpPollContext &ctx, QStringList &list,
                    QString &text);
int WriteRt22mParams(TSerialPort &port, const QString &portName, const TBpPollContext &ctx,
                     const TRt22mProgram &program, QString &text);

} // namespace Rt22mParams
