#pragma once
// A ".bpm" blood-pressure card held open: the parsed document, the header
// values the card window shows in its controls, the exam (records and analysis
// parameters) and the card's state. Loading reads the whole card; saving
// updates the same document in place and replaces the file atomically, so
// every element the program does not own survives.
//
// The card keeps the identity of the file it read (and later wrote): a save
// first looks whether that file still stands at the card's path. Another
// card copied over it, a second workstation's save or a link put in its place
// is never overwritten: the card is saved beside it under a new name. A card
// whose file is gone is written anew.
#include "PresCardNodes.h"
#include "PresExam.h"
#include "Common/CardSaveGuard.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>

// The largest card file the program reads; anything bigger is refused unread.
constexpr qint64 kMaxPresCardFileBytes = 256LL * 1024 * 1024;

// True when a card without a byte-order mark declares code page 1251 in its
// XML declaration: such cards reach the parser converted to UTF-8.
bool PresCardDeclaresCp1251(const QByteArray &bytes);

// The header values of a card, one field per window control.
struct TPresCardHeader {
    // "Инфо_о_пациенте"
    QString PatientName;
    int PatientAge = 0;    // 0..1000
    int PatientSex = 0;    // item of "Не указано", "Мужской", "Женский"
    int PatientHeight = 0; // 0..1000
    int PatientWeight = 0; // 0..1000
    QString PatientAddress;
    QString PatientPhone;
    QString PatientExtraContact;

    // inner "Инфо_о_исследовании"
    QDate ExamDate;
    QTime ExamTime;
    int ExamMethod = 0;   // "Не указано", "Осциллометрия", "Осц + Ауск"
    int ExamMode = 0;     // patient category 0..4
    int Hand = 0;         // "Не указано", "Левая", "Правая"
    int HandSize = 0;     // cm, 0..1000
    int CuffSize = 0;     // 0..8
    int SleepQuality = 0; // 0..4
    QString ExamReason;   // lines joined with "\n"

    // "Инфо_о_аппаратуре"
    QString DeviceName;
    QString DeviceSerial;
    QString DeviceSwVersion;
    QString DeviceHwVersion;
    QString DeviceNotes;

    // "Инфо_о_клинике"
    QString ClinicName;
    QString ClinicDept;
    int TerapyType = 0; // "Не указано", "Амбулаторно", "Клинически"
    QString RegNumber;
    QString RegCard;
    QString HistoryNumber;
    QString RoomNumber;
    QString DoctorDiagnost;
    QString DoctorCase;
    QString Terapy;
    QString Notes;

    // "Выводы"
    QString Report; // the doctor's conclusion

    // Computed while loading, never stored in the card.
    QString SamplesTotal;
    QString SamplesSuccess;
    QString ExamLen;
    QString Validity;
};

// What a save did, for the window to tell the user.
struct TPresCardSaveResult {
    bool Ok = false;
    // Save: over the file read; SaveWhole: that file was gone and the card is
    // written anew; SaveBeside: another file (or one that could not be read)
    // stood at the path and the card went to SavedPath beside it.
    CardSaveGuard::TVerdict Verdict;
    QString CardPath;  // the card's file as the user knew it before the save
    QString SavedPath; // the file written (on success)
    QString FailedPath; // the file that could not be written (on failure)
    QString Cause;     // why it failed, in the program's words (may be empty)
};

// A save in steps, for a window whose card may lie on a share that stops
// answering: the bytes made where the card lives, the file looked at and
// written anywhere, the outcome taken back where the card lives.
struct TPresCardSaveJob {
    bool Ready = false; // false: nothing to write (a card not read whole)
    QString CardPath;
    CardSaveGuard::TCardFiles Known; // the file read, while the card names it
    QByteArray Bytes;
};
struct TPresCardSaveOutcome {
    TPresCardSaveResult Result;
    bool Abandoned = false; // stopped before the file was put in place
    FileIdentity::TFileIdentity Identity;
};

class TPresCardDocument : public TPresExam {
public:
    TPresCardDocument();
    ~TPresCardDocument() override;

    static const char *const ProgramName; // "VornDesk v3.9.91.8"

    QString CardFileName;
    QString CardFormat; // "kx40" or "rt22m"
    TPresCardHeader Header;
    int PatientCategory = 0;
    bool HasKorotkoffData = false;
    bool LoadFailed = false;
    bool CardModified = false;
    // "Ошибка при загрузке карты АД:\n" and the reason, when LoadFailed.
    QString LoadErrorText;
    // Warnings for the user after a successful load (shown once, plain text).
    QStringList LoadWarnings;

    pugi::xml_document &XMLDoc() { return *m_doc; }
    pugi::xml_node ExamDataNode() const { return m_examDataNode; }

    // Reads the card; false when it failed (LoadFailed, LoadErrorText set).
    bool LoadPresCard(const QString &fileName);
    // Writes the card back after comparing the file at its path with the one
    // read; after a save beside, CardFileName names the new file. On failure
    // nothing on disk changed.
    TPresCardSaveResult SaveCard();
    // SaveCard in its three steps: PrepareSave and FinishSave on the card's
    // thread, WriteSave on any (it touches nothing of the card); a false
    // `beforePlace`, asked right before the rename, leaves the file as it
    // was and the card modified. WriteSave first waits while a sweep puts
    // the card's file right (SweepWait), and writes it under the card's
    // lock, which another program's save or sweep of it holds meanwhile
    // (CardLock); `goOn` false ends either wait, and the save is abandoned.
    // `waiting` is told what a wait is for, as the progress window says it.
    TPresCardSaveJob PrepareSave();
    static TPresCardSaveOutcome WriteSave(const TPresCardSaveJob &job, const std::function<bool()> &beforePlace = {},
                                          const std::function<bool()> &goOn = {},
                                          const std::function<void(const QString &text)> &waiting = {});
    TPresCardSaveResult FinishSave(const TPresCardSaveOutcome &outcome);
    // The same; 0 on success, 1 on any failure (the old file stays).
    int SavePresCard() { return SaveCard().Ok ? 0 : 1; }
    // The file the card was read from (or last written to) with its
    // identity; empty while CardFileName names another file.
    CardSaveGuard::TCardFiles ReadFiles() const
    {
        return CardFileName == m_knownPath ? m_knownFiles : CardSaveGuard::TCardFiles{};
    }

    // Exam start from the header's date and time, as a TDateTime.
    double GetExamStart() const;
    // Time base of every record from the header's exam start.
    void SetRecordsExamStart();
    using TPresExam::SetRecordsExamStart;

    // Takes an entry out of the list and, when it has an element, removes that
    // element from the exam data.
    void RemoveRecord(const TAdExamRecord *record);

    // ---- record elements ----
    static int ParseRecordKind(const QString &text);
    int ReadMeasurementValues(pugi::xml_node dataNode, TAdDataRecord &data);
    static int ReadEventValues(pugi::xml_node dataNode, TAdDataRecord &data);
    static int ReadKx40Cuff(pugi::xml_node cuffNode, TAdDataRecord &data);
    void ReadMeasurementRecord(pugi::xml_node examData, pugi::xml_node record);
    void ReadKx40Measurement(pugi::xml_node examData, pugi::xml_node record);
    void ReadRt22mMeasurement(pugi::xml_node examData, pugi::xml_node record);
    void ReadEventRecord(pugi::xml_node examData, pugi::xml_node record);
    static void WriteMeasurementNode(pugi::xml_node examData, TAdExamRecord &record);
    static void WriteEventNode(pugi::xml_node examData, TAdExamRecord &record);

    // ---- signal channels ----
    static int ReadBellChannel(pugi::xml_node node, TAdDataRecord &data);
    static int ReadMarkChannel(pugi::xml_node node, TAdDataRecord &data);
    static int ReadBatteryChannel(pugi::xml_node node, TAdDataRecord &data);
    static int ReadAccelXChannel(pugi::xml_node node, TAdDataRecord &data);
    static int ReadAccelYChannel(pugi::xml_node node, TAdDataRecord &data);
    static int ReadAccelZChannel(pugi::xml_node node, TAdDataRecord &data);
    static int ReadEcg1Channel(pugi::xml_node node, TAdDataRecord &data);
    static int ReadEcg2Channel(pugi::xml_node node, TAdDataRecord &data);
    static int ReadPressureChannel(pugi::xml_node node, TAdDataRecord &data);
    static int ReadPulsationChannel(pugi::xml_node node, TAdDataRecord &data);
    static int ReadKorotkoffChannel(pugi::xml_node node, TAdDataRecord &data);

    // ---- analysis parameters ----
    void ReadAnalyseParams(pugi::xml_node options);
    void WriteAnalyseParams(pugi::xml_node options) const;
    static void ReadSpecInterval(pugi::xml_node options, const char *name, double &begin, double &end,
                                 int32_t &interval);
    static void ReadMinMaxLimits(pugi::xml_node node, TPresLimits &limits);
    static void WriteMinMaxLimits(pugi::xml_node node, const TPresLimits &limits);
    static void ReadRangeLimits(pugi::xml_node node, TPresLimits &limits);
    static void WriteRangeLimits(pugi::xml_node node, const TPresLimits &limits);
    static void ReadStatNorm(pugi::xml_node node, TPresStatNorm &norm);
    static void WriteStatNorm(pugi::xml_node node, const TPresStatNorm &norm);
    static void ReadVerifyMeasure(pugi::xml_node node, TPresVerifyMeasure &measure);
    static void WriteVerifyMeasure(pugi::xml_node node, const TPresVerifyMeasure &measure);
    void UpdateValidity();

private:
    void LoadSteps(const QString &fileName);
    void ReadHeader(pugi::xml_node patient, pugi::xml_node device, pugi::xml_node clinic);
    void ReadExamInfo(pugi::xml_node examInfo);
    void WriteHeader(pugi::xml_node patient, pugi::xml_node device, pugi::xml_node clinic) const;
    void WriteExamInfo(pugi::xml_node examInfo) const;
    // The card's bytes in the encoding it came in; false when its document
    // lacks a section the card must have.
    bool BuildCardBytes(QByteArray &bytes);
    // Keeps `identity` as that of the file a save of `path` compares and replaces.
    void KeepIdentity(const QString &path, const FileIdentity::TFileIdentity &identity);

    std::unique_ptr<pugi::xml_document> m_doc;
    // CardFileName as last read or written, and the identity of the file read
    // or written there (the file a link led to, when the card came through
    // one). Empty until a card has been read.
    QString m_knownPath;
    CardSaveGuard::TCardFiles m_knownFiles;
    pugi::xml_node m_examDataNode;
    // Encoding of the file as loaded, so a save writes it back the same way.
    int m_encoding = 0;
    // An exam date or time that did not parse: its text, and what the picker
    // showed instead, so a save keeps the text unless the user set a value.
    bool m_examDateDamaged = false;
    bool m_examTimeDamaged = false;
    QString m_examDateText;
    QString m_examTimeText;
    QDate m_examDateShown;
    QTime m_examTimeShown;
};
