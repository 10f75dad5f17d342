#pragma once
// Records of an ECG card: the in-memory values decoded from the recorder's
// streams and the byte layouts of the records stored in card files.
//
// The file records are declared as arrays of bytes only, so the structs have
// no padding and match the file bytes exactly; multi-byte values inside them
// are read and written through the helpers at the end of this file.
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// One RR interval of the RRN stream. Times are elapsed from the start of the
// recording, not times of day.
struct TRRInterval {
    uint8_t Code = 0;        // selects the TGRSpectrum of the beat; 255 = flagged by the recorder
    int32_t RR = 0;          // ms
    int32_t Hour = 0;        // elapsed whole hours (not reduced modulo 24)
    int32_t Minute = 0;      // 0..59 within that hour
    int32_t Millisecond = 0; // within that minute
};

// Beat waveform of one RR code (one 128-byte GRN block).
struct TGRSpectrum {
    uint8_t Head[2] = {0, 0};
    int32_t A[64] = {}; // lead 1
    int32_t B[64] = {}; // lead 2
};

// Averaged complex of one minute (one 64-byte STN block), samples already
// multiplied by the device scale and stretched to 80 points.
struct TSTSpectrum {
    int8_t Level[2] = {0, 0}; // ST level of lead 1 and lead 2 as the recorder stored it
    int32_t A[80] = {};
    int32_t B[80] = {};
};

// Where a fragment lies in the recording; Flags bit 0 is set when the
// millisecond came from the fragment's FRN page.
struct TFragmentTime {
    int32_t Hour = 0;
    int32_t Minute = 0;
    int32_t Millisecond = 0;
    int32_t Flags = 0;
};
static_assert(sizeof(TFragmentTime) == 16);

// Arrhythmia counts of one 5-minute period, byte i for class i of ArithmClassNames.
struct TArithm {
    uint8_t Count[14] = {};
};
static_assert(sizeof(TArithm) == 14);

// Stored ECG fragment, 1,260 bytes, following the header in the main stream.
struct TFragment {
    uint8_t Hour[3];         // 0: elapsed hour, three equal bytes
    uint8_t Minute[3];       // 3: elapsed minute, three equal bytes
    uint8_t Samples[1000];   // 6: 500 pairs (lead 1, lead 2), 128 = zero line
    uint8_t Flags1[3];       // 1006: class-flag triples
    uint8_t Flags2[3];       // 1009
    uint8_t Flags3[3];       // 1012
    uint8_t Complex[128];    // 1015: 64 pairs of the minute's averaged complex
    uint8_t ComplexTail[2];  // 1143: 128, 128
    uint8_t Rr[2];           // 1145: u16 LE, RR interval in 10-ms units
    uint8_t Reserved[113];   // 1147: zero
};
static_assert(sizeof(TFragment) == 1260);
static_assert(offsetof(TFragment, Flags1) == 1006);
static_assert(offsetof(TFragment, Complex) == 1015);
static_assert(offsetof(TFragment, Rr) == 1145);

// One 1,024-byte page of the FRN stream (the recorder's own fragment).
struct TDevFrag {
    uint8_t Unused0;
    uint8_t Rr[2];           // 1: u16 BIG-endian, 5-ms units
    uint8_t ClassCode;       // 3
    uint8_t Position[2];     // 4: u16 LE, position within the minute in 5-ms steps
    uint8_t Minute;          // 6
    uint8_t Hour;            // 7
    uint8_t Unused8[6];
    uint8_t Samples[1000];   // 14
    uint8_t Unused1014[10];
};
static_assert(sizeof(TDevFrag) == 1024);
static_assert(offsetof(TDevFrag, Samples) == 14);

// Patient's button press: {present, hour x3, minute x3}, elapsed time.
struct TEventMark {
    uint8_t Present;
    uint8_t Hour[3];
    uint8_t Minute[3];
};
static_assert(sizeof(TEventMark) == 7);

// The 12,780-byte header at the start of the main stream (little-endian).
// Texts are zero-filled code page 866, their last byte always 0.
struct TEcgCardHeader {
    uint8_t StartSignature[2];     // 0: u16, must be 0
    uint8_t Unused2[128];          // 2
    uint8_t ExamMode[128];         // 130: text "Режим_исследования"
    uint8_t StartDate[8];          // 258: "dd-mm-yy", not terminated
    uint8_t DeviceTag[4];          // 266: "VORN", not terminated
    uint8_t FragmentPrintBits[80]; // 270: bit i%8 of byte i/8 = fragment i
    uint8_t Zero350[34];           // 350
    uint8_t ClassPrintBits[2];     // 384: u16, bit c = arrhythmia class c
    uint8_t StartTime[5];          // 386: "hh:nn", not terminated
    uint8_t Doctor[123];           // 391: "Лечащий_врач"
    uint8_t Name[128];             // 514: "Имя"
    uint8_t RegNumber[64];         // 642: "Рег_номер"
    uint8_t RegCard[64];           // 706: "Рег_карта"
    uint8_t CaseNumber[64];        // 770: "Номер_ист_болезни"
    uint8_t WardNumber[64];        // 834: "Номер_палаты"
    uint8_t Age[128];              // 898: "Возраст_лет"
    uint8_t Sex[128];              // 1026: "Мужской" / "Женский"
    uint8_t Height[27];            // 1154: "Рост_см"
    uint8_t PrintParts[2];         // 1181: u16 print-part mask
    uint8_t StThresholdsValid;     // 1183
    uint8_t StRiseThreshold;       // 1184: 128..148
    uint8_t StDropThreshold;       // 1185: 108..128
    uint8_t StPointsValid;         // 1186
    uint8_t StBaselinePoint;       // 1187: 0..77
    uint8_t StJPoint;              // 1188
    uint8_t StLevelPoint;          // 1189
    uint8_t PeriodStored;          // 1190
    uint8_t PeriodDay;             // 1191
    uint8_t PeriodBegin[2];        // 1192: u16
    uint8_t PeriodEnd[2];          // 1194: u16
    uint8_t PeriodKept1[2];        // 1196: u16, carried through unchanged
    uint8_t PeriodKept2[2];        // 1198: u16, carried through unchanged
    uint8_t Therapy[80];           // 1200: "Назначенная_терапия"
    uint8_t TreatmentKind;         // 1280: "Вид_лечения", 0 or 1
    uint8_t DeviceScale;           // 1281: 40 newer recorders, 20 older
    uint8_t Weight[8];             // 1282: "Вес_кг"
    uint8_t Address[110];          // 1290: "Адрес"
    uint8_t Zero1400[6];           // 1400
    uint8_t EndSignature[2];       // 1406: u16 0xAA55
    uint8_t MinuteRr[1440];        // 1408: mean RR per minute, 10-ms units; 0 ends the list
    uint8_t StLead1[2880];         // 2848: two bytes per minute, level + 128
    uint8_t StLead2[2880];         // 5728
    TArithm Arithm[288];           // 8608
    TEventMark EventMarks[20];     // 12640
};
static_assert(sizeof(TEcgCardHeader) == 12780);
static_assert(offsetof(TEcgCardHeader, StartDate) == 258);
static_assert(offsetof(TEcgCardHeader, StartTime) == 386);
static_assert(offsetof(TEcgCardHeader, Doctor) == 391);
static_assert(offsetof(TEcgCardHeader, PrintParts) == 1181);
static_assert(offsetof(TEcgCardHeader, Therapy) == 1200);
static_assert(offsetof(TEcgCardHeader, EndSignature) == 1406);
static_assert(offsetof(TEcgCardHeader, MinuteRr) == 1408);
static_assert(offsetof(TEcgCardHeader, Arithm) == 8608);
static_assert(offsetof(TEcgCardHeader, EventMarks) == 12640);

namespace EcgCardLayout {
constexpr int HeaderSize = 12780;
constexpr int FragmentSize = 1260;
constexpr int MaxFragments = 640;
constexpr int DevFragSize = 1024;
constexpr int GrnBlockSize = 128;
constexpr int MaxGrnBlocks = 254;
constexpr int GrnRecordCount = 256;
constexpr int StnBlockSize = 64;
constexpr int MaxMinutes = 1440;
constexpr int MaxArithmPeriods = 288;
constexpr int ArithmClassCount = 14;
constexpr int EventMarkCount = 20;
constexpr uint16_t EndSignature = 0xAA55;

inline uint16_t GetU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void SetU16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t GetU16Be(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
} // namespace EcgCardLayout

// Class-name tables shared by the card window, the full-ECG view and the
// reports (UTF-8 literals).
extern const std::array<const char *, 14> ArithmClassNames;
extern const std::array<const char *, 22> FragmentTypeNames;

// Class-flag byte (1..3; 0 for "Все", which never filters) and bit of each
// fragment type, indexed like FragmentTypeNames. The filter, the per-type
// counts and the type change all test a fragment through this one table.
struct TFragTypeBit {
    int Byte;
    uint8_t Mask;
};
extern const std::array<TFragTypeBit, 22> FragTypeMap;
// The class-flag byte (1..3) of a fragment record; 0 for any other number.
uint8_t FragmentFlagByte(const TFragment &f, int byte);

// Unnormalised inverse Haar (sum-and-difference) transform in which the
// recorder packs beat waveforms and averaged complexes. n must be a power of
// two no larger than 64; the coefficients are stored from coarse to fine.
void InverseSumDiffTransform(int32_t *c, int n);
