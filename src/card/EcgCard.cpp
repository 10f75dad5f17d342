/*
 * Holds one ECG card in memory: a load is steered by what the file contains, the streams are
 * decoded into records, and the rest of the program reads and edits those through index-checked
 * accessors. Control goes from LoadCard through a probe and its loader to FinishLoad, which
 * decodes the streams and empties the card again if that fails. The raw bytes in FStreams and the
 * decoded fields are separate copies. Many setters change just the decoded field and the modified
 * flag, while the report, labels and device scale setters write into a stream at once. Derived
 * values such as ST levels change without raising the flag.
 */
#include "EcgCard.h"

#include "Common/CodePage.h"
#include "XmlCardFile.h"

#include <QFileInfo>

#include <cstring>

using namespace EcgCardLayout;

namespace {
const QString kMsgNoStudyFile = QStringLiteral("Файл исследования не найден");
const QString kMsgNotEcgCard = QStringLiteral("Файл не является исследованием ЭКГ");
const QString kMsgDamaged = QStringLiteral("Данные исследования повреждены");

// The indexes are signed, so a negative one has to be refused as well as one equal to count. With
// a count of 0 nothing passes, which is how empty lists are covered.
bool InRange(int i, int count) { return i >= 0 && i < count; }
} // namespace

// The position in this list is the arrhythmia class number used by the Count arrays. Classes 0 to
// 11 stand two places later in FragmentTypeNames, but TRIG (12) and ARTF (13) are 19 and 20 there,
// so no fixed offset converts one numbering into the other.
const std::array<const char *, 14> ArithmClassNames = {
    "PAUSE", "ISVB", "SVPB", "GSVB", "PSVT", "IAB", "PAB",
    "AB", "COUP", "VT", "IDVR", "BIG", "TRIG", "ARTF"};

const std::array<const char *, 22> FragmentTypeNames = {
    "Все", "Кнопка", "PAUSE", "ISVB", "SVPB", "GSVB", "PSVT", "IAB",
    "PAB", "AB", "COUP", "VT", "IDVR", "BIG", "ST", "TACHY",
    "BRADY", "-ST", "+ST", "TRIG", "ARTF", "NORMA"};

// Runs parallel to FragmentTypeNames, so an entry added or moved in one must be moved in the
// other. The first number picks the flag byte for FragmentFlagByte, the second is the bit in it:
// type 7, "IAB", is bit 0x40 of byte 2. Type 0, "Все", has an empty mask and can never match by a
// bit test, so it needs its own handling.
const std::array<TFragTypeBit, 22> FragTypeMap = {{
    {0, 0x00}, {3, 0x40}, {1, 0x40}, {1, 0x20}, {1, 0x10}, {1, 0x08}, {1, 0x04}, {2, 0x40},
    {2, 0x20}, {2, 0x10}, {2, 0x08}, {2, 0x04}, {2, 0x02}, {2, 0x01}, {3, 0x80}, {3, 0x20},
    {3, 0x10}, {3, 0x08}, {3, 0x04}, {3, 0x02}, {1, 0x02}, {1, 0x01},
}};

// Byte numbers count from 1, as in FragTypeMap. Any other number, including the 0 of the "Все"
// entry, reads as no flags set.
uint8_t FragmentFlagByte(const TFragment &f, int byte)
{
    switch (byte) {
    case 1: return f.Flags1[0];
    case 2: return f.Flags2[0];
    case 3: return f.Flags3[0];
    default: return 0;
    }
}

// Clearing is needed even for a new object: the member initialisers leave the per-minute and
// arrhythmia vectors empty, and ClearCard gives them the fixed lengths the accessors index into.
TEcgCard::TEcgCard()
{
    ClearCard();
}

TEcgCard::~TEcgCard() = default;

// Also empties the last error and the last save report, so a caller that wants to leave a message
// must set it after this call.
void TEcgCard::ClearCard()
{
    FLoaded = false;
    FModified = false;
    FUseRrn = false;
    FXmlProbed.reset();
    FXmlProbedFiles.clear();
    FXmlCard.reset();
    FFiles.clear();
    FLastSave = {};
    FFileName.clear();
    FLastError.clear();
    FFormatText.clear();
    for (auto &s : FStreams)
        s.clear();
    FScratchStream.clear();
    FInfo.clear();
    FExamStart = 0;

    FRr.clear();
    FMinuteFirstRr.clear();
    FGrn.clear();
    FDeviceScale = 20;
    FStComplexCount = 0;
    FStComplexes.clear();
    FStMin1 = FStMax1 = FStMid1 = FStMin2 = FStMax2 = FStMid2 = 0;
    FStComplexSelected.fill(0);
    FFragments.clear();
    FFragmentTimes.fill(TFragmentTime{});
    FFragmentPagesFound = 0;
    FMinuteCount = 0;
    FRunsPastDay = false;
    FRecordedLength = 0;
    // The per-minute vectors are refilled to full length rather than emptied, because GetMinuteHr
    // and GetStLevel check the minute against FMinuteCount and not against the vector's size.
    FMinuteHr.assign(MaxMinutes, 0);
    FHrMin = FHrMax = FHrMinMinute = FHrMaxMinute = 0;
    FStLevel[0].assign(MaxMinutes, 0);
    FStLevel[1].assign(MaxMinutes, 0);
    FStLevelRange = 0;
    FFragmentSelected.fill(0);
    FClassSelected.fill(0);
    FPrintParts = 0;
    FStThresholdsValid = 0;
    FStRise = DefaultStRise;
    FStDrop = DefaultStDrop;
    FStPointsValid = 0;
    FStBaseline = DefaultStBaseline;
    FStJ = DefaultStJ;
    FStLevelPt = DefaultStLevelPoint;
    FPeriodStored = FPeriodDay = FPeriodBegin = FPeriodEnd = 0;
    FPeriodKept1 = FPeriodKept2 = 0;
    FEventMarks.fill(TEventMark{});
    FArithmCount = 0;
    // Both tables keep their full length with FArithmCount at 0; the count, not the size, decides
    // which periods can be reached.
    FArithm.assign(MaxArithmPeriods, TArithm{});
    FShownArithm.assign(MaxArithmPeriods, TArithm{});
}

int TEcgCard::LoadCard(const QString &path, bool useRrn)
{
    ClearCard();
    // Has to follow ClearCard, which resets this flag to false.
    FUseRrn = useRrn;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        FLastError = kMsgNoStudyFile;
        return 1;
    }
    // The legacy probe goes first and the XML probe runs only if it declines. What the XML probe
    // has read is kept for the load right after it, so the two calls belong together.
    if (ProbeLegacyCard(path))
        return LoadLegacyCard(path);
    if (ProbeXmlCard(path))
        return LoadXmlCard(path);
    // Replaces whatever message the probes left with one that fits both formats.
    FLastError = kMsgNotEcgCard;
    return 1;
}

int TEcgCard::SaveCard(const QString &path)
{
    // Runs the three steps on the calling thread and passes no callbacks, so nothing here can call
    // the save off or report a wait.
    return FinishSave(WriteSave(PrepareSave(path)));
}

int TEcgCard::DetectCardFormat(const QString &path)
{
    // A missing file answers 0 before any probe runs, and the last error then stays as it was.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return 0;
    if (ProbeLegacyCard(path))
        return 1;
    const bool xml = ProbeXmlCard(path);
    FXmlProbed.reset(); // nothing loads after a detection: free what it read
    FXmlProbedFiles.clear();
    return xml ? 2 : 0;
}

int TEcgCard::FinishLoad(const QString &path, const QString &formatText, bool headerOnly)
{
    FFormatText = formatText;
    FFileName = path;
    // Raised before decoding, so accessors that check the flag already answer while the streams
    // are being parsed. The failure path below takes it back through ClearCard.
    FLoaded = true;
    bool ok = false;
    try {
        // Decoding may throw, for instance when memory runs out. The catch turns that into the
        // ordinary failure result, since callers of a load expect a return code and no exception.
        ok = ParseCardStreams(headerOnly);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // A half-decoded card must never be visible to the caller.
        ClearCard();
        // Set after ClearCard, which would otherwise wipe the message.
        FLastError = kMsgDamaged;
        return 1;
    }
    return 0;
}

bool TEcgCard::ParseCardStreams(bool headerOnly)
{
    // A main stream shorter than a header fails the load here, before any decoder runs.
    if (!Header())
        return false;
    if (headerOnly)
        return ReadHeaderInfo();
    ParseRrStream();
    ParseGrnStream();
    ParseStnStream();
    // Looks at the beats, so the RR stream must have been parsed by now.
    NoteRecordingLength();
    return ReadHeaderInfo();
}

// The pointer leads straight into the main stream's buffer. It must not be kept across a change to
// that stream, which may move the bytes.
const TEcgCardHeader *TEcgCard::Header() const
{
    const QByteArray &main = FStreams[StreamMain];
    if (main.size() < HeaderSize)
        return nullptr;
    return reinterpret_cast<const TEcgCardHeader *>(main.constData());
}

TEcgCardHeader *TEcgCard::MutableHeader()
{
    QByteArray &main = FStreams[StreamMain];
    if (main.size() < HeaderSize)
        return nullptr;
    // The non-const data() first detaches a buffer shared with another QByteArray, so writing
    // through this pointer leaves copies of the stream taken earlier unchanged.
    return reinterpret_cast<TEcgCardHeader *>(main.data());
}

// ---- Streams and texts ------------------------------------------------------

QByteArray &TEcgCard::GetStream(int index)
{
    if (!InRange(index, StreamCount)) {
        // Emptied at each bad index, so bytes one caller wrote into the scratch stream do not
        // reach the next.
        FScratchStream.clear();
        return FScratchStream;
    }
    // A caller that writes through this reference neither sets the modified flag nor refreshes the
    // decoded records.
    return FStreams[index];
}

QString TEcgCard::InfoValue(const QString &key) const
{
    // The "=" belongs to the comparison, so the key "Рег" does not match a line "Рег_карта=5". The
    // value is everything after that first "=", and may hold further ones.
    const QString prefix = key + QLatin1Char('=');
    for (const QString &line : FInfo)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

QString TEcgCard::GetInfoValue(const QString &key) const
{
    if (!FLoaded || key.isEmpty())
        return {};
    return InfoValue(key);
}

void TEcgCard::SetInfoValue(const QString &key, const QString &value)
{
    if (!FLoaded || key.isEmpty())
        return;
    const QString prefix = key + QLatin1Char('=');
    for (int i = 0; i < FInfo.size(); ++i) {
        if (FInfo[i].startsWith(prefix)) {
            // An empty value deletes the line instead of leaving "key=" behind. Returning right
            // after the change means the loop never goes on with shifted indexes; with duplicate
            // keys the first line is the one changed, the same one InfoValue reads.
            if (value.isEmpty())
                FInfo.removeAt(i);
            else
                FInfo[i] = prefix + value;
            FModified = true;
            return;
        }
    }
    if (!value.isEmpty())
        FInfo.append(prefix + value);
    // Reached also when an absent key is given an empty value: the card then counts as modified
    // although its lines are the same.
    FModified = true;
}

double TEcgCard::GetExamStart() const { return FLoaded ? FExamStart : 0.0; }

void TEcgCard::SetExamStart(double value)
{
    if (!FLoaded)
        return;
    FExamStart = value;
    FModified = true;
}

QString TEcgCard::GetReportText() const
{
    // The stream is the sole copy of the text and is decoded at each call, so bytes changed
    // through GetReportStream show up here at once.
    return FLoaded ? CodePage::FromCp1251(FStreams[StreamReport]) : QString();
}

void TEcgCard::SetReportText(const QString &text)
{
    if (!FLoaded)
        return;
    FStreams[StreamReport] = CodePage::ToCp1251(text);
    FModified = true;
}

QString TEcgCard::GetDiaryText() const
{
    return FLoaded ? CodePage::FromCp1251(FStreams[StreamDiary]) : QString();
}

QString TEcgCard::GetLabelsText() const
{
    return FLoaded ? CodePage::FromCp1251(FStreams[StreamLabels]) : QString();
}

void TEcgCard::SetLabelsText(const QString &text)
{
    if (!FLoaded)
        return;
    FStreams[StreamLabels] = CodePage::ToCp1251(text);
    FModified = true;
}

// ---- Decoded records ----------------------------------------------------------

int TEcgCard::GetRrCount() const { return FLoaded ? static_cast<int>(FRr.size()) : 0; }

TRRInterval TEcgCard::GetRrInterval(int i) const
{
    if (!FLoaded || !InRange(i, static_cast<int>(FRr.size())))
        return {};
    return FRr[i];
}

int TEcgCard::GetMinuteFirstRr(int minute) const
{
    if (!FLoaded || !InRange(minute, static_cast<int>(FMinuteFirstRr.size())))
        return 0;
    return FMinuteFirstRr[minute];
}

int TEcgCard::GetGrnCount() const { return FLoaded ? static_cast<int>(FGrn.size()) : 0; }

TGRSpectrum TEcgCard::GetGrnRecord(int i) const
{
    if (!FLoaded || !InRange(i, static_cast<int>(FGrn.size())))
        return {};
    return FGrn[i];
}

int TEcgCard::GetDeviceScale() const { return FLoaded ? FDeviceScale : 0; }

void TEcgCard::SetDeviceScale(int value)
{
    if (!FLoaded)
        return;
    // Just two scales exist: 40 is kept and any other value becomes 20, so 30 is stored as 20.
    FDeviceScale = value == 40 ? 40 : 20;
    // The header byte is written along with the field so that the two agree. The null check
    // matters because callers can shorten the main stream through GetStream after the load.
    if (TEcgCardHeader *h = MutableHeader())
        h->DeviceScale = static_cast<uint8_t>(FDeviceScale);
    FModified = true;
}

int TEcgCard::GetStComplexCount() const { return FLoaded ? FStComplexCount : 0; }

TSTSpectrum TEcgCard::GetStComplex(int i) const
{
    // The count can exceed the parsed records after ExtendStComplexCount. With 100 parsed and the
    // count raised to 120, index 110 passes the first check and is answered with a zero record by
    // the second.
    if (!FLoaded || !InRange(i, FStComplexCount) || i >= static_cast<int>(FStComplexes.size()))
        return {};
    return FStComplexes[i];
}

int TEcgCard::GetStComplexMin1() const { return FLoaded ? FStMin1 : 0; }
int TEcgCard::GetStComplexMax1() const { return FLoaded ? FStMax1 : 0; }
int TEcgCard::GetStComplexMin2() const { return FLoaded ? FStMin2 : 0; }
int TEcgCard::GetStComplexMax2() const { return FLoaded ? FStMax2 : 0; }
int TEcgCard::GetStComplexMid1() const { return FLoaded ? FStMid1 : 0; }
int TEcgCard::GetStComplexMid2() const { return FLoaded ? FStMid2 : 0; }

int TEcgCard::IsStComplexSelected(int i) const
{
    // Bounded by the size of the selection array, not by the number of complexes, so a minute
    // without a complex can be selected too.
    return FLoaded && InRange(i, MaxMinutes) ? FStComplexSelected[i] : 0;
}

void TEcgCard::ToggleStComplexSelected(int i)
{
    if (!FLoaded || !InRange(i, MaxMinutes))
        return;
    FStComplexSelected[i] = FStComplexSelected[i] ? 0 : 1;
    FModified = true;
}

// Raises the count to the number of minutes. A card without complexes stays at 0, a larger count
// is not reduced, and the modified flag is left alone.
void TEcgCard::ExtendStComplexCount()
{
    if (!FLoaded)
        return;
    // The added complexes are zero records: those past the parsed ones read
    // as such.
    if (FStComplexCount != 0 && FStComplexCount < FMinuteCount)
        FStComplexCount = FMinuteCount;
}

// Decodes the STN stream again, which is needed for changes made to its bytes through GetStnStream
// to reach the records.
void TEcgCard::RebuildStComplexes()
{
    if (FLoaded)
        ParseStnStream();
}

int TEcgCard::GetFragmentCount() const { return FLoaded ? static_cast<int>(FFragments.size()) : 0; }

TFragment TEcgCard::GetFragment(int i) const
{
    if (!FLoaded || !InRange(i, static_cast<int>(FFragments.size())))
        return TFragment{};
    return FFragments[i];
}

void TEcgCard::SetFragment(int i, const TFragment &fragment)
{
    if (!FLoaded || !InRange(i, static_cast<int>(FFragments.size())))
        return;
    // Replaces the decoded record; the fragment's bytes in the main stream are not touched here.
    FFragments[i] = fragment;
    FModified = true;
}

int TEcgCard::HasFragmentPages() const { return FLoaded ? FFragmentPagesFound : 0; }

TFragmentTime TEcgCard::GetFragmentTime(int i) const
{
    // Two limits apply because the fragments sit in a vector of varying length and their times in
    // an array fixed at MaxFragments.
    if (!FLoaded || !InRange(i, static_cast<int>(FFragments.size())) || i >= MaxFragments)
        return {};
    return FFragmentTimes[i];
}

int TEcgCard::GetMinuteCount() const { return FLoaded ? FMinuteCount : 0; }
bool TEcgCard::RunsPastShownDay() const { return FLoaded && FRunsPastDay; }
int64_t TEcgCard::GetRecordedLength() const { return FLoaded && FRunsPastDay ? FRecordedLength : 0; }

int TEcgCard::GetMinuteHr(int minute) const
{
    // The vector is always full length, but minutes past FMinuteCount answer 0: with 600 minutes
    // recorded, minute 700 reads as 0. This relies on FMinuteCount not exceeding MaxMinutes.
    if (!FLoaded || !InRange(minute, FMinuteCount))
        return 0;
    return FMinuteHr[minute];
}

int TEcgCard::GetHrMin() const { return FLoaded ? FHrMin : 0; }
int TEcgCard::GetHrMax() const { return FLoaded ? FHrMax : 0; }
int TEcgCard::GetHrMinMinute() const { return FLoaded ? FHrMinMinute : 0; }
int TEcgCard::GetHrMaxMinute() const { return FLoaded ? FHrMaxMinute : 0; }

int TEcgCard::GetStLevel(int lead, int minute) const
{
    if (!FLoaded || !InRange(lead, 2) || !InRange(minute, FMinuteCount))
        return 0;
    return FStLevel[lead][minute];
}

// Does not mark the card as modified, since the levels are derived data that RebuildStLevels can
// make again.
void TEcgCard::SetStLevel(int lead, int minute, int value)
{
    if (!FLoaded || !InRange(lead, 2) || !InRange(minute, FMinuteCount))
        return;
    FStLevel[lead][minute] = value;
}

int TEcgCard::GetStLevelRange() const { return FLoaded ? FStLevelRange : 0; }

void TEcgCard::SetStLevelRange(int value)
{
    if (FLoaded)
        FStLevelRange = value;
}

void TEcgCard::RebuildStLevels()
{
    if (FLoaded)
        BuildStLevels();
}

int TEcgCard::IsFragmentSelected(int i) const
{
    return FLoaded && InRange(i, MaxFragments) ? FFragmentSelected[i] : 0;
}

void TEcgCard::ToggleFragmentSelected(int i)
{
    if (!FLoaded || !InRange(i, MaxFragments))
        return;
    FFragmentSelected[i] = FFragmentSelected[i] ? 0 : 1;
    FModified = true;
}

int TEcgCard::IsArithmClassSelected(int c) const
{
    return FLoaded && InRange(c, ArithmClassCount) ? FClassSelected[c] : 0;
}

void TEcgCard::ToggleArithmClassSelected(int c)
{
    if (!FLoaded || !InRange(c, ArithmClassCount))
        return;
    FClassSelected[c] = FClassSelected[c] ? 0 : 1;
    FModified = true;
}

uint16_t TEcgCard::GetPrintParts() const { return FLoaded ? FPrintParts : 0; }

void TEcgCard::SetPrintParts(uint16_t mask)
{
    // Setting the mask it already has leaves the modified flag alone, unlike the ST and period
    // setters, which mark on every call to a loaded card.
    if (!FLoaded || mask == FPrintParts)
        return;
    FPrintParts = mask;
    FModified = true;
}

int TEcgCard::GetStRiseThreshold() const { return FLoaded ? FStRise : 0; }
int TEcgCard::GetStDropThreshold() const { return FLoaded ? FStDrop : 0; }

// Stores the value and recomputes nothing; a caller that needs other data brought in line has to
// ask for that itself.
void TEcgCard::SetStRiseThreshold(int value)
{
    if (!FLoaded)
        return;
    FStRise = value;
    FModified = true;
}

void TEcgCard::SetStDropThreshold(int value)
{
    if (!FLoaded)
        return;
    FStDrop = value;
    FModified = true;
}

int TEcgCard::GetStBaselinePoint() const { return FLoaded ? FStBaseline : 0; }
int TEcgCard::GetStJPoint() const { return FLoaded ? FStJ : 0; }
int TEcgCard::GetStLevelPoint() const { return FLoaded ? FStLevelPt : 0; }

void TEcgCard::SetStBaselinePoint(int value)
{
    if (!FLoaded)
        return;
    FStBaseline = value;
    FModified = true;
}

void TEcgCard::SetStJPoint(int value)
{
    if (!FLoaded)
        return;
    FStJ = value;
    FModified = true;
}

void TEcgCard::SetStLevelPoint(int value)
{
    if (!FLoaded)
        return;
    FStLevelPt = value;
    FModified = true;
}

// The setter keeps the flag as given, so it is brought to 0 or 1 here: a stored 2 reads as 1.
int TEcgCard::IsMarkedPeriodDay() const { return FLoaded && FPeriodDay ? 1 : 0; }
int TEcgCard::GetMarkedPeriodBegin() const { return FLoaded ? FPeriodBegin : 0; }
int TEcgCard::GetMarkedPeriodEnd() const { return FLoaded ? FPeriodEnd : 0; }

void TEcgCard::SetMarkedPeriodDay(int flag)
{
    if (!FLoaded)
        return;
    FPeriodDay = flag;
    FModified = true;
}

void TEcgCard::SetMarkedPeriodBegin(int minute)
{
    if (!FLoaded)
        return;
    FPeriodBegin = minute;
    FModified = true;
}

void TEcgCard::SetMarkedPeriodEnd(int minute)
{
    if (!FLoaded)
        return;
    FPeriodEnd = minute;
    FModified = true;
}

void TEcgCard::ResetDayNightBounds()
{
    if (!FLoaded)
        return;
    // Cleared before the search, so that FindDayNightBounds runs with no bounds marked as stored;
    // keep this order.
    FPeriodStored = 0;
    FindDayNightBounds();
    FModified = true;
}

int TEcgCard::HasEventMark(int i) const
{
    return FLoaded && InRange(i, EventMarkCount) ? FEventMarks[i].Present : 0;
}

int TEcgCard::GetEventMarkMinute(int i) const
{
    if (!FLoaded || !InRange(i, EventMarkCount))
        return 0;
    // Minutes since midnight: 13:05 gives 13 * 60 + 5 = 785. Whether the mark is present is not
    // looked at, and 0 can also mean midnight, so ask HasEventMark first.
    return FEventMarks[i].Hour[0] * 60 + FEventMarks[i].Minute[0];
}

int TEcgCard::GetArithmPeriodCount() const { return FLoaded ? FArithmCount : 0; }

TArithm TEcgCard::GetArithmRecord(int period) const
{
    if (!FLoaded || !InRange(period, FArithmCount))
        return {};
    return FArithm[period];
}

void TEcgCard::SetArithmRecord(int period, const TArithm &record)
{
    if (!FLoaded || !InRange(period, FArithmCount))
        return;
    // Changes the stored table alone. The shown table has the same periods but is set separately,
    // so the two can differ until the caller updates both.
    FArithm[period] = record;
    FModified = true;
}

// The shown table is for display: it is bounded by the same period count as the stored one, but
// changing it does not make the card modified.
void TEcgCard::SetShownArithmRecord(int period, const TArithm &record)
{
    if (!FLoaded || !InRange(period, FArithmCount))
        return;
    FShownArithm[period] = record;
}

int TEcgCard::GetArithmCount(int period, int cls) const
{
    if (!FLoaded || !InRange(period, FArithmCount) || !InRange(cls, ArithmClassCount))
        return 0;
    return FArithm[period].Count[cls];
}

void TEcgCard::SetArithmCount(int period, int cls, uint8_t value)
{
    if (!FLoaded || !InRange(period, FArithmCount) || !InRange(cls, ArithmClassCount))
        return;
    // A count is a single byte, so a caller adding to it must stop at 255 or the value wraps round
    // to 0.
    FArithm[period].Count[cls] = value;
    FModified = true;
}

int TEcgCard::GetShownArithmCount(int period, int cls) const
{
    if (!FLoaded || !InRange(period, FArithmCount) || !InRange(cls, ArithmClassCount))
        return 0;
    return FShownArithm[period].Count[cls];
}

void TEcgCard::SetShownArithmCount(int period, int cls, uint8_t value)
{
    if (!FLoaded || !InRange(period, FArithmCount) || !InRange(cls, ArithmClassCount))
        return;
    FShownArithm[period].Count[cls] = value;
}
