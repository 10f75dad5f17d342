#pragma once
// One entry of a blood-pressure exam (a measurement or an event) and the values
// of one measurement. TAdExamRecord holds its values twice: the current ones,
// which the doctor may edit, and the ones as recorded, which never change after
// the card is read.
#include <pugixml.hpp>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

enum TAdRecordKind : int32_t {
    adrMeasurement = 1,
    adrEvent = 2,
};

// Bits of TAdExamRecord::AutoExclusion.
enum TAdAutoExclusion : int32_t {
    adxSad = 0x01,
    adxDad = 0x02,
    adxPulsePressure = 0x04,
    adxHeartRate = 0x08,
    adxAdaptation = 0x10,
};

enum TAdAnalyseMode : int32_t {
    adamOscillometric = 0,
    adamKorotkoff = 1,
    adamOscThenKor = 2,
    adamKorThenOsc = 3,
};

// Korotkoff error code of a measurement that has no Korotkoff result.
constexpr int32_t AdKorErrorNoResult = 20;

// One deflation step of the cuff.
struct TBellData {
    float Amplitude = 0; // mmHg
    float Pressure = 0;  // mmHg
    int32_t Aux = 0;     // carried unchanged
    int32_t Position = 0; // ticks of BellRate

    bool operator==(const TBellData &) const = default;
};

struct TMarkData {
    int32_t Kind = 0;     // 1 opens a marked interval, 2 closes it
    int32_t Position = 0; // ticks of MarkRate

    bool operator==(const TMarkData &) const = default;
};

struct TAdDataRecord {
    int32_t Day = 0;           // exam day, 1 = day of the first measurement
    int32_t BodyPosition = -1; // -1 not determined
    bool Changed = false;      // edited in a record dialog since loading
    int32_t MeasureType = 0;   // 0 manual, 1 programme
    double DateTime = 0;       // recorder time, TDateTime

    int32_t OscCorrection = 0;
    int32_t OscSadOffset = 0;
    int32_t OscDadOffset = 0;
    int32_t KorCorrection = 0;
    int32_t KorSadOffset = 0;
    int32_t KorDadOffset = 0;

    int32_t Sad = 0;
    int32_t Mean = 0;
    int32_t Dad = 0;
    int32_t Hr = 0;
    int32_t Error = 0;
    int32_t KorSad = 0;
    int32_t KorDad = 0;
    int32_t KorHr = 0;
    int32_t KorError = 0;

    int32_t Repeated = 0;
    int32_t Unscheduled = 0;
    int32_t BatteryReplaced = 0;
    int32_t BatteryBefore = 0;
    int32_t BatteryAfter = 0;

    int32_t BellRate = 0;
    std::vector<TBellData> Bell;
    int32_t MarkRate = 0;
    std::vector<TMarkData> Marks;
    int32_t BatteryRate = 0;
    std::vector<uint16_t> Battery;
    int32_t AccelRate = 0;
    std::vector<int16_t> AccelX;
    std::vector<int16_t> AccelY;
    std::vector<int16_t> AccelZ;
    int32_t EcgRate = 0;
    std::vector<float> Ecg1;
    std::vector<float> Ecg2;
    int32_t PressureRate = 0;
    std::vector<float> Pressure;
    int32_t PulsationRate = 0;
    std::vector<float> Pulsation;
    int32_t KorotkoffRate = 0;
    std::vector<int16_t> Korotkoff;

    double ExamBegin = 0;        // exam start entered by the user, TDateTime
    double FirstMeasurement = 0; // recorder time of the list's first measurement

    bool operator==(const TAdDataRecord &) const = default;
};

class TAdExamRecord {
public:
    TAdExamRecord() = default;
    TAdExamRecord(const TAdExamRecord &) = delete;
    TAdExamRecord &operator=(const TAdExamRecord &) = delete;
    ~TAdExamRecord() = default;

    // Elements of the loaded document; empty handles for an entry made in the
    // window and not yet saved. The document owns the nodes.
    pugi::xml_node ParentNode;
    pugi::xml_node Node;
    int32_t Kind = 0;
    int32_t ExcludeReason = 0;
    int32_t AutoExclusion = 0;
    int32_t AnalyseMode = 0;
    TAdDataRecord Data;
    TAdDataRecord SourceData;
    QString Description;
    QString Comment;

    // ExamBegin + (DateTime - FirstMeasurement) of the current data: the time
    // every ordering, interval test and time axis uses.
    double GetEffectiveTime() const;
    // Successful under the entry's analysis mode (judged on Data).
    bool IsSuccessful() const;
    // One of the nine result fields differs from the recorded values.
    bool IsEdited() const;
};

using TAdRecordList = std::vector<std::unique_ptr<TAdExamRecord>>;
