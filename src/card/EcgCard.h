#pragma once
// The in-memory ECG card: the eleven data streams of one exam exactly as a
// card file stores them, the records decoded from them, the patient and exam
// data as name=value keys, and the selections and ST settings the doctor
// changes in the card window.
//
// Two file formats carry the same eleven streams: the legacy binary card set
// (format text "vorn-1-1.0", EcgCardLegacy.cpp) and the XML card file
// (format text "vorn-1-2.0", ".vorn"). A card is recognised by content only.
//
// Nothing here raises: operations report by result (0 success, 1 failure)
// and leave the reason in GetLastError(). Every accessor answers its empty
// value (0, empty text, zero record) while the card is not loaded, and every
// setter then does nothing.
//
// The modified flag tells the doctor's changes only: a load repairs and
// derives what it must in memory and leaves the flag clear and the streams
// as the file gave them, so a card that was only looked at is never offered
// for saving; the next save of an edit writes the repairs with it.
#include "EcgCardRecords.h"
#include "Common/CardSaveGuard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <cstdint>
#include <vector>

namespace XmlCard {
struct TLoadedCard;
}

class TEcgCard {
public:
    // Stream indexes, fixed and shared by both file formats.
    enum StreamIndex {
        StreamMain = 0,   // TEcgCardHeader + TFragment records; XML "Файл_карты"
        StreamGrn = 1,    // ".grn"  "Файл_GRN"
        StreamRrn = 2,    // ".rrn"  "Файл_RRN"
        StreamFrn = 3,    // ".frn"  "Файл_FRN"
        StreamStn = 4,    // ".stn"  "Файл_STN"
        StreamHrn = 5,    // ".hrn"  "Файл_HRN"  carried only
        StreamArn = 6,    // ".arn"  "Файл_ARN"  carried only
        StreamSgn = 7,    // ".sgn"  "Файл_SGN"  carried only
        StreamReport = 8, // ".inf"  "Файл_отчета"   conclusion, code page 1251
        StreamDiary = 9,  // ".txt"  "Файл_дневника" diary, code page 1251
        StreamLabels = 10,// ".lbs"  "Файл_меток"    print labels, code page 1251
        StreamCount = 11
    };

    static constexpr const char *LegacyFormatText = "vorn-1-1.0";
    static constexpr const char *XmlFormatText = "vorn-1-2.0";

    TEcgCard();
    ~TEcgCard();
    TEcgCard(const TEcgCard &) = delete;
    TEcgCard &operator=(const TEcgCard &) = delete;

    // ---- Card as a whole -------------------------------------------------
    void ClearCard();
    // 0 success, 1 failure (reason in GetLastError). Starts with ClearCard, so
    // a failed load leaves nothing of an earlier card.
    int LoadCard(const QString &path, bool useRrn);
    // Empty path: save in place; other path: write a copy there (the card's
    // file name does not change). 0 success, 1 failure (modified flag stays).
    //
    // In place, the card first compares its files on disk with what it read
    // (or last wrote): gone, it writes the whole card there again; another
    // file in their place, it overwrites nothing and saves under a new free
    // name beside it, which then becomes the card's file. GetLastSave tells
    // which, and on failure the file and the cause.
    int SaveCard(const QString &path);

    enum class TSaveKind {
        None,    // nothing saved yet
        InPlace, // over the files that were read
        Whole,   // the files were gone: every stream written anew
        Beside,  // another file stood there: saved under a new name
        Copy     // to the path a caller named
    };
    struct TSaveReport {
        TSaveKind Kind = TSaveKind::None;
        QString CardPath;   // the card's file before the save
        QString SavedPath;  // the (main) file written
        QString FailedPath; // on failure: the file that could not be written
        QString Cause;      // on failure: why, in Russian
        CardSaveGuard::TVerdict Verdict; // what the files on disk were found to be
    };
    const TSaveReport &GetLastSave() const { return FLastSave; }

    // The same save in three steps, for a window whose card may lie on a
    // share that stops answering: PrepareSave makes the bytes (on the
    // window's thread, where the card lives), WriteSave looks at the files
    // and writes them and may run on any thread (it touches nothing of the
    // card), FinishSave takes its outcome back into the card. SaveCard is
    // the three in a row. `beforePlace`, when given, is asked right before
    // the first rename: false abandons the save with the files as they
    // were, and nothing of it is taken back. WriteSave first waits while a
    // sweep puts the card's files right (SweepWait), and writes them under
    // the card's lock, which another program's save or sweep of the card
    // holds meanwhile (CardLock); `goOn` false ends either wait, and the
    // save is abandoned. `waiting` is told what a wait is for, in the
    // words the progress window shows.
    struct TSaveJob {
        bool Ready = false;          // false: nothing to write (no card loaded)
        bool Built = true;           // false: the document could not be made (XML)
        QString BuildError;          // and why, when it said
        bool Legacy = false;
        QString Path;                // SaveCard's path: empty for in place
        QString FileName;            // the card's file
        CardSaveGuard::TCardFiles Files; // the files the card read (or last wrote)
        std::array<QByteArray, StreamCount> Streams; // legacy: every stream
        QByteArray XmlBytes;         // XML: the whole file
        // Told the new file's name once a card saved beside has one, before
        // a byte of it is written, so that what must follow it (its
        // recording) is on record before the card can be there (a start
        // after a kill puts a new file written whole in place).
        std::function<void(const QString &beside)> BesidePlacing;
    };
    struct TSaveOutcome {
        int Result = 1;
        bool Abandoned = false;      // beforePlace said no: nothing changed
        TSaveReport Report;
        QString LastError;
        bool NewFiles = false;       // the card lives in these files from now on
        CardSaveGuard::TCardFiles Files;
        QString FileName;
    };
    TSaveJob PrepareSave(const QString &path);
    static TSaveOutcome WriteSave(const TSaveJob &job, const std::function<bool()> &beforePlace = {},
                                  const std::function<bool()> &goOn = {},
                                  const std::function<void(const QString &text)> &waiting = {});
    int FinishSave(const TSaveOutcome &outcome);
    // 0 not an ECG card (or no file), 1 legacy card set, 2 XML card. Does not
    // load or clear the card; the probe's message stays in the last error.
    int DetectCardFormat(const QString &path);

    bool IsLoaded() const { return FLoaded; }
    bool IsModified() const { return FModified; }
    QString GetFileName() const { return FFileName; }
    QString GetLastError() const { return FLastError; }
    QString GetFormatText() const { return FLoaded ? FFormatText : QString(); }

    // ---- Streams (owned by the card) -------------------------------------
    QByteArray &GetStream(int index); // index 0..10; out of range gives a scratch empty stream
    QByteArray &GetMainStream() { return FStreams[StreamMain]; }
    QByteArray &GetGrnStream() { return FStreams[StreamGrn]; }
    QByteArray &GetRrnStream() { return FStreams[StreamRrn]; }
    QByteArray &GetFrnStream() { return FStreams[StreamFrn]; }
    QByteArray &GetStnStream() { return FStreams[StreamStn]; }
    QByteArray &GetReportStream() { return FStreams[StreamReport]; }
    QByteArray &GetDiaryStream() { return FStreams[StreamDiary]; }
    QByteArray &GetLabelsStream() { return FStreams[StreamLabels]; }

    // ---- Patient and exam data --------------------------------------------
    // Keys: "Имя", "Возраст_лет", "Пол" ("1"/"0"), "Рост_см", "Вес_кг", "Адрес",
    // "Режим_исследования", "Лечащий_врач", "Рег_номер", "Назначенная_терапия",
    // "Рег_карта", "Номер_ист_болезни", "Номер_палаты", "Вид_лечения" ("1"/"0");
    // the XML card also keeps "Телефон" and "Экстренный_контакт".
    // An empty value removes the key; an absent key reads as the empty text.
    QString GetInfoValue(const QString &key) const;
    void SetInfoValue(const QString &key, const QString &value); // marks
    double GetExamStart() const; // days since 1899-12-30
    void SetExamStart(double value); // marks

    QString GetReportText() const;
    void SetReportText(const QString &text); // marks
    QString GetDiaryText() const;
    QString GetLabelsText() const;
    void SetLabelsText(const QString &text); // marks

    // ---- Decoded records and derived data ----------------------------------
    // Indexes outside their range give a zero record / 0, setters then do
    // nothing. "marks" = sets the modified flag.
    int GetRrCount() const;
    TRRInterval GetRrInterval(int i) const;
    int GetMinuteFirstRr(int minute) const;
    int GetGrnCount() const;
    TGRSpectrum GetGrnRecord(int i) const;

    int GetDeviceScale() const;
    void SetDeviceScale(int value); // marks; also header byte 1281 of the main stream
    int GetStComplexCount() const;
    TSTSpectrum GetStComplex(int i) const;
    int GetStComplexMin1() const;
    int GetStComplexMax1() const;
    int GetStComplexMin2() const;
    int GetStComplexMax2() const;
    int GetStComplexMid1() const;
    int GetStComplexMid2() const;
    int IsStComplexSelected(int i) const;
    void ToggleStComplexSelected(int i); // marks
    void ExtendStComplexCount();
    void RebuildStComplexes();

    int GetFragmentCount() const;
    TFragment GetFragment(int i) const;
    void SetFragment(int i, const TFragment &fragment); // marks
    int HasFragmentPages() const;
    TFragmentTime GetFragmentTime(int i) const;

    int GetMinuteCount() const;
    // Whether the card holds data past the 1,440 minutes the card's views,
    // tables and reports cover (a recording of two days): a beat that begins
    // at 24:00:00 or later, or, on a card without beats, a heart rate or an
    // averaged complex of a later minute. Those stay in its streams but are
    // shown nowhere. A part-minute block the streams close with a moment
    // after midnight, with no beat in it, is no such data.
    bool RunsPastShownDay() const;
    // How long such a card's recording runs, in ms: to the end of its last
    // RR interval, or, without beats, to the end of its last minute with a
    // value. 0 for a card that runs past nothing.
    int64_t GetRecordedLength() const;
    int GetMinuteHr(int minute) const;
    int GetHrMin() const;
    int GetHrMax() const;
    int GetHrMinMinute() const;
    int GetHrMaxMinute() const;

    int GetStLevel(int lead, int minute) const;
    void SetStLevel(int lead, int minute, int value);
    int GetStLevelRange() const;
    void SetStLevelRange(int value);
    void RebuildStLevels();

    int IsFragmentSelected(int i) const;
    void ToggleFragmentSelected(int i); // marks
    int IsArithmClassSelected(int c) const;
    void ToggleArithmClassSelected(int c); // marks
    uint16_t GetPrintParts() const;
    void SetPrintParts(uint16_t mask); // marks

    int GetStRiseThreshold() const;
    int GetStDropThreshold() const;
    void SetStRiseThreshold(int value); // marks, unchecked
    void SetStDropThreshold(int value); // marks, unchecked
    int GetStBaselinePoint() const;
    int GetStJPoint() const;
    int GetStLevelPoint() const;
    void SetStBaselinePoint(int value); // marks, unchecked
    void SetStJPoint(int value);        // marks, unchecked
    void SetStLevelPoint(int value);    // marks, unchecked

    int IsMarkedPeriodDay() const;
    int GetMarkedPeriodBegin() const;
    int GetMarkedPeriodEnd() const;
    void SetMarkedPeriodDay(int flag);    // marks
    void SetMarkedPeriodBegin(int minute); // marks
    void SetMarkedPeriodEnd(int minute);   // marks
    void ResetDayNightBounds();            // marks

    int HasEventMark(int i) const;
    int GetEventMarkMinute(int i) const;

    int GetArithmPeriodCount() const;
    TArithm GetArithmRecord(int period) const;
    void SetArithmRecord(int period, const TArithm &record); // marks
    void SetShownArithmRecord(int period, const TArithm &record);
    int GetArithmCount(int period, int cls) const;
    void SetArithmCount(int period, int cls, uint8_t value); // marks
    int GetShownArithmCount(int period, int cls) const;
    void SetShownArithmCount(int period, int cls, uint8_t value);

    // ---- Legacy binary card set (EcgCardLegacy.cpp) -------------------------
    // The file of stream `stream` of the set whose main file is `mainPath`:
    // the main file itself for stream 0, else its name with the stream's
    // extension (".grn" ... ".lbs").
    static QString LegacyStreamPath(const QString &mainPath, int stream);
    // The files the card was read from (or last written to), with their
    // identities: one XML file, or every file of a legacy set in stream order
    // (a sibling the set did not have with an unknown identity).
    const CardSaveGuard::TCardFiles &GetReadFiles() const { return FFiles; }
    bool ProbeLegacyCard(const QString &path);
    // The probe's checks of a main file's first HeaderSize bytes: its message,
    // or the empty text for a legacy card's header.
    static QString CheckLegacyHeader(const QByteArray &head);
    // `headerOnly`: the streams are read but not parsed past the header (a
    // listing needs only what the header tells).
    int LoadLegacyCard(const QString &path, bool headerOnly = false);
    // Header of the main stream <-> info keys and card fields; used by both formats.
    bool ReadHeaderInfo();
    void BuildLegacyHeader();
    QString ReadHeaderText(int offset, int size) const;
    void WriteHeaderText(const QString &text, int offset, int size);

    // The checks of the start date (bytes 258..265, "dd-mm-yy") and start time
    // (bytes 386..390, "hh:nn") that the legacy probe applies. Returns the
    // probe's message ("Отсутствует дата начала исследования" /
    // "Отсутствует время начала исследования") or the empty text when both are
    // valid. A main stream shorter than a header fails the date check.
    static QString CheckHeaderStart(const QByteArray &mainStream);

    // ---- XML card file (provided by the XML card unit) ---------------------
    // LoadCard, SaveCard and DetectCardFormat dispatch to these. A loader
    // fills FStreams, checks the start with CheckHeaderStart and ends with
    // FinishLoad(path, XmlFormatText); a saver starts with BuildLegacyHeader,
    // writes through a temporary file and clears FModified only on success.
    bool ProbeXmlCard(const QString &path);
    int LoadXmlCard(const QString &path);
    // The same load over the bytes a caller has already read from `path`
    // (the card's whole file). The card keeps no identity of its file, so a
    // save in place goes beside whatever stands there. `headerOnly`: the
    // file's checks and the header's keys and start, for a look at the card
    // (a listing); its records are left undecoded.
    int LoadXmlCardBytes(const QString &path, QByteArray bytes, bool headerOnly = false);

    // ---- Stream decoders -------------------------------------------------
    void ParseRrStream();
    void ParseGrnStream();
    void ParseStnStream();
    void BuildFragmentTimes();

private:
    // ST settings of a card that holds no valid ones.
    static constexpr int32_t DefaultStRise = 133, DefaultStDrop = 123;
    static constexpr int32_t DefaultStBaseline = 17, DefaultStJ = 33, DefaultStLevelPoint = 33;

    // For both loaders once their eleven streams are filled: sets the format
    // text, the file name and the loaded flag and decodes the streams. When
    // decoding fails the card is cleared and the last error is
    // "Данные исследования повреждены". Returns the load's result (0 or 1).
    int FinishLoad(const QString &path, const QString &formatText, bool headerOnly = false);
    // The rest of an XML load once the file's checks passed.
    int AdoptXmlCard(const QString &path, std::shared_ptr<XmlCard::TLoadedCard> loaded, CardSaveGuard::TCardFiles files,
                     bool headerOnly = false);
    // RR, GRN and STN decoders, then ReadHeaderInfo. False when the streams
    // cannot be decoded.
    bool ParseCardStreams(bool headerOnly = false);
    // The value of a "name=value" line whether or not the card is loaded.
    QString InfoValue(const QString &key) const;

    // Derived data.
    void BuildMinuteHrFromHeader();
    void ClassifyRrIntervals();
    void FindHrExtremes();
    // Sets FRunsPastDay and FRecordedLength from the beats of the RR stream,
    // or, on a card without beats, from the streams that count minutes.
    void NoteRecordingLength();
    void BuildStLevels();
    void FindDayNightBounds();
    void SetMarkedPeriod(int first, int last, int day);

    const TEcgCardHeader *Header() const; // nullptr when the main stream is shorter than a header
    TEcgCardHeader *MutableHeader();

    // The XML card file read from `path`, as a card file list (EcgCardXml.cpp).
    static CardSaveGuard::TCardFiles ReadFiles(const QString &path, const XmlCard::TLoadedCard &card);

    // XML card: what the probe read, for the load that follows it, and the
    // document the load read, which every save writes from.
    std::shared_ptr<XmlCard::TLoadedCard> FXmlProbed;
    QString FXmlProbedPath;
    CardSaveGuard::TCardFiles FXmlProbedFiles;
    CardSaveGuard::TCardFiles FFiles;
    TSaveReport FLastSave;
    std::shared_ptr<XmlCard::TLoadedCard> FXmlCard;

    bool FLoaded = false;
    QString FFileName;
    QString FLastError;
    QString FFormatText;
    std::array<QByteArray, StreamCount> FStreams;
    QByteArray FScratchStream;
    bool FModified = false;
    QStringList FInfo; // "name=value" lines
    double FExamStart = 0;
    bool FUseRrn = false;

    std::vector<TRRInterval> FRr;
    std::vector<int32_t> FMinuteFirstRr;
    std::vector<TGRSpectrum> FGrn;
    int32_t FDeviceScale = 20;
    int32_t FStComplexCount = 0;
    std::vector<TSTSpectrum> FStComplexes; // the minutes parsed; those past them are zero records
    int32_t FStMin1 = 0, FStMax1 = 0, FStMid1 = 0;
    int32_t FStMin2 = 0, FStMax2 = 0, FStMid2 = 0;
    std::array<uint8_t, EcgCardLayout::MaxMinutes> FStComplexSelected{};
    std::vector<TFragment> FFragments;
    std::array<TFragmentTime, EcgCardLayout::MaxFragments> FFragmentTimes{};
    int32_t FFragmentPagesFound = 0;
    int32_t FMinuteCount = 0;
    bool FRunsPastDay = false;
    int64_t FRecordedLength = 0; // ms
    std::vector<int32_t> FMinuteHr; // always 1,440
    int32_t FHrMin = 0, FHrMax = 0, FHrMinMinute = 0, FHrMaxMinute = 0;
    std::vector<int32_t> FStLevel[2]; // always 1,440 each
    int32_t FStLevelRange = 0;
    std::array<uint8_t, EcgCardLayout::MaxFragments> FFragmentSelected{};
    std::array<uint8_t, EcgCardLayout::ArithmClassCount> FClassSelected{};
    uint16_t FPrintParts = 0;
    int32_t FStThresholdsValid = 0, FStRise = DefaultStRise, FStDrop = DefaultStDrop;
    int32_t FStPointsValid = 0, FStBaseline = DefaultStBaseline, FStJ = DefaultStJ, FStLevelPt = DefaultStLevelPoint;
    int32_t FPeriodStored = 0, FPeriodDay = 0, FPeriodBegin = 0, FPeriodEnd = 0;
    int32_t FPeriodKept1 = 0, FPeriodKept2 = 0;
    std::array<TEventMark, EcgCardLayout::EventMarkCount> FEventMarks{};
    int32_t FArithmCount = 0;
    std::vector<TArithm> FArithm;      // stored, always 288
    std::vector<TArithm> FShownArithm; // shown, always 288
};
