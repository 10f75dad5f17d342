/*
 * Reads a pressure card into the header, the analysis parameters and the record list, and writes
 * them back into the same XML document. As a save updates the loaded tree, elements the code does
 * not know are carried along with it. A save needs the sections that a completed load leaves in
 * the document. It runs in three steps: PrepareSave turns the object into a job, WriteSave puts
 * the job on disk using nothing but the job, and FinishSave takes the outcome back into the
 * object. The encoding found at load and the identity of the file read are kept for that save.
 */
#include "PresCardDocument.h"
#include "Common/AtomicSave.h"
#include "Common/StoppableSave.h"
#include "platform/SweepWait.h"
#include "Common/CodePage.h"
#include "Common/CommonUnit.h"
#include "Common/DelphiTime.h"
#include "Common/XmlText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// A real card is well under a megabyte per day of recording.
// File values quoted in a message are cut so a hostile card cannot flood it.
constexpr int kMaxQuotedChars = 200;

const QString kLoadPrefix = QStringLiteral("Ошибка при загрузке карты АД:\n");

// Chosen in LoadSteps from the byte-order mark or the declaration and read again in
// BuildCardBytes, so that a card leaves in the byte form it came in.
enum CardEncoding { encUtf8 = 0, encUtf8Bom, encUtf16Le, encUtf16Be, encCp1251 };

// The argument names the required element that was not found, so two cards that fail at different
// sections give different messages.
QString Damaged(const char *section)
{
    return QStringLiteral("Файл поврежден или не является измерением (%1)").arg(QLatin1String(section));
}

// Out-of-range numbers are brought into range, not refused: -5 becomes 0 and 1700 becomes 1000. A
// later save writes the value held here, not the one the card had.
int ClampSpin(int v)
{
    return std::clamp(v, 0, 1000);
}

// The declaration's encoding when the file has no byte-order mark.
QString DeclaredEncoding(const QByteArray &bytes)
{
    // Only the first 256 bytes are looked at, and the declaration has to begin at byte 0. A blank
    // line before it gives an empty answer, and the card is then taken for UTF-8.
    const QByteArray head = bytes.left(256);
    if (!head.startsWith("<?xml"))
        return {};
    const qsizetype end = head.indexOf("?>");
    // Latin-1 turns each byte into one character, so the text can be searched before its real
    // encoding is known. Without a closing mark the whole head is searched.
    const QString decl = QString::fromLatin1(head.left(end < 0 ? head.size() : end));
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = re.match(decl);
    // Lower case, because PresCardDeclaresCp1251 compares with lower-case names only.
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// Elements and attributes a card may hold. The parsed document costs far more
// per item than the item's bytes (an empty element is four bytes of text and
// a 64-byte node), so the file size cap alone would let a card of empty
// elements take gigabytes; this cap keeps the nodes near 128 MB. An RT22M
// measurement with all eleven channels is about 140 items and, with the
// signals of one cuff cycle, 100 KB or more: the size cap is reached long
// before this one (2 million items is a week of one measurement a minute).
constexpr qint64 kMaxPresCardMarkup = 2'000'000;

// Element and attribute starts ("<" and "=") in the file as read: one pass,
// at most one document item each.
qint64 CountMarkup(const QByteArray &bytes, bool utf16, bool bigEndian)
{
    // Signs inside texts and in closing tags are counted too, so the number may be higher than the
    // count of real items. An element with one attribute and no separate closing tag gives 2, and
    // so does an empty element written with an opening and a closing tag.
    qint64 n = 0;
    if (!utf16) {
        for (const char c : bytes)
            n += (c == '<') | (c == '=');
        return n;
    }
    // UTF-16 is compared by whole units: U+3C00 contains the byte 3C and would count as "<" if the
    // bytes were taken singly. Unsigned bytes keep values above 7F from going negative in the
    // shifts, and an odd last byte is left out.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned unit = bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
        n += (unit == '<') | (unit == '=');
    }
    return n;
}

// Puts the byte-order mark in front itself, because LoadSteps recognises UTF-16 by that mark
// alone. The units of a surrogate pair are written one after the other as they stand. U+0416
// becomes 04 16 in big-endian order and 16 04 in little-endian order.
QByteArray Utf16Bytes(const QString &text, bool bigEndian)
{
    QByteArray out;
    out.reserve(2 + text.size() * 2);
    out.append(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

QByteArray Cp1251WithReferences(const QString &text)
{
    // Characters the code page cannot hold are kept as character references
    // (the names of the card are all inside the code page).
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        unsigned char b = 0;
        if (CodePage::CharToCp1251(c, b)) {
            out.append(char(b));
            continue;
        }
        uint code = c.unicode();
        // A surrogate pair is joined into one code point and its second half is skipped. U+1F600
        // thus becomes a single reference to 128512 and not two references to lone surrogates,
        // which the next load would turn into replacement marks.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        out.append("&#" + QByteArray::number(code) + ";");
    }
    return out;
}

} // namespace

// A byte-order mark outweighs the declaration, whatever encoding that names. Any other declared
// name, koi8-r for example, also gives false, and LoadSteps then treats the bytes as UTF-8 and
// tests them as such.
bool PresCardDeclaresCp1251(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return false;
    const QString declared = DeclaredEncoding(bytes);
    return declared == QLatin1String("windows-1251") || declared == QLatin1String("cp1251")
        || declared == QLatin1String("x-cp1251");
}

const char *const TPresCardDocument::ProgramName = kProgramNameVersion;

// The document is created here and emptied with reset() by each load, so the methods use m_doc
// without a null test.
TPresCardDocument::TPresCardDocument() : m_doc(std::make_unique<pugi::xml_document>()) {}

TPresCardDocument::~TPresCardDocument()
{
    // Records hold handles into the document: they go first.
    ClearRecordList();
}

// An unset date falls back to today and an unset time to midnight, so there is a start even when
// the header is empty. In a TDateTime the day is the whole part and the time the fraction: a start
// at 18:00 adds 0.75.
double TPresCardDocument::GetExamStart() const
{
    const QDate d = Header.ExamDate.isValid() ? Header.ExamDate : QDate::currentDate();
    const QTime t = Header.ExamTime.isValid() ? Header.ExamTime : QTime(0, 0);
    return DelphiTime::FromDate(d) + DelphiTime::FromTime(t);
}

// Hands the header's start to the TPresExam method of the same name. The header is read at the
// moment of the call, so a later change of its date or time needs another call.
void TPresCardDocument::SetRecordsExamStart()
{
    TPresExam::SetRecordsExamStart(GetExamStart());
}

void TPresCardDocument::RemoveRecord(const TAdExamRecord *record)
{
    // TakeRecord passes ownership to this function, so the record lives until its end and its node
    // can still be asked for. A record not yet saved has an empty Node and nothing to remove. If
    // the element were left in the document, the next save would write it and the deleted record
    // would be back at the next load.
    std::unique_ptr<TAdExamRecord> taken = TakeRecord(record);
    if (taken && taken->Node) {
        pugi::xml_node parent = taken->Node.parent();
        if (parent)
            parent.remove_child(taken->Node);
    }
}

// Failures in LoadSteps arrive as exceptions and leave as LoadFailed with a text for the user. The
// object may then be filled only in part, and LoadFailed is what keeps PrepareSave from building a
// card out of it.
bool TPresCardDocument::LoadPresCard(const QString &fileName)
{
    CardFileName = fileName;
    // The former card's identity is dropped before anything is read, so a load that fails early
    // cannot leave it paired with the new path.
    m_knownPath.clear();
    m_knownFiles.clear();
    LoadFailed = false;
    LoadErrorText.clear();
    LoadWarnings.clear();
    try {
        LoadSteps(fileName);
    } catch (const TPresCardError &e) {
        LoadFailed = true;
        LoadErrorText = kLoadPrefix + e.Message();
    } catch (const std::exception &e) {
        LoadFailed = true;
        LoadErrorText = kLoadPrefix + QString::fromLocal8Bit(e.what());
    }
    return !LoadFailed;
}

void TPresCardDocument::LoadSteps(const QString &fileName)
{
    // The same order as in the destructor: the records and the section handle go before the nodes
    // they refer to.
    ClearRecordList();
    m_examDataNode = pugi::xml_node();
    m_doc->reset();
    Header = TPresCardHeader();
    CardFormat.clear();

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TPresCardError(QStringLiteral("Невозможно открыть файл карты (%1)").arg(file.errorString()));
    // Read what the file holds, not the cap: a buffer sized to the cap would
    // make every card cost 256 MB. One byte more shows a file that grew.
    const qint64 size = file.size();
    // Tested before the read, so that an oversized file is refused without being taken into
    // memory.
    if (size > kMaxPresCardFileBytes)
        throw TPresCardError(QStringLiteral("Файл карты больше 256 МБ"));
    // The very bytes read, whatever stands at its path later: their
    // identity, not that of a second read.
    QByteArray bytes;
    const FileIdentity::TFileIdentity read = FileIdentity::ReadWholeOpen(file.handle(), bytes);
    file.close();
    if (!read.Known)
        throw TPresCardError(QStringLiteral("Невозможно прочитать файл карты"));
    // The first test saw the size before the read, this one sees the bytes really held.
    if (bytes.size() > kMaxPresCardFileBytes)
        throw TPresCardError(QStringLiteral("Файл карты больше 256 МБ"));
    // From here on a save can tell whether the file at this path is still the one that was read. A
    // parse error further down does no harm to this, as LoadFailed blocks the save anyway.
    KeepIdentity(fileName, read);

    // UTF-8 is the assumption that stays when no branch below applies. `encoding` tells the parser
    // how to read the buffer, while m_encoding remembers how the file was stored.
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    m_encoding = encUtf8;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_encoding = encUtf8Bom;
    } else if (bytes.startsWith("\xFF\xFE")) {
        m_encoding = encUtf16Le;
        encoding = pugi::encoding_utf16_le;
    } else if (bytes.startsWith("\xFE\xFF")) {
        m_encoding = encUtf16Be;
        encoding = pugi::encoding_utf16_be;
    } else if (PresCardDeclaresCp1251(bytes)) {
        m_encoding = encCp1251;
        // The text is converted for the parser and `encoding` stays UTF-8, which pugixml follows
        // even though the declaration still names code page 1251. m_encoding brings the bytes back
        // into that page on saving.
        bytes = CodePage::FromCp1251(bytes).toUtf8();
    }

    // A card that is not the UTF-8 it claims to be is refused as the broken XML
    // it is: read leniently, its texts would be saved back as replacement marks.
    if (m_encoding == encUtf8 || m_encoding == encUtf8Bom) {
        // Text from code page 1251 has just been made by toUtf8, and UTF-16 is decoded by the
        // parser, so neither needs this test. The offset counts from the start of the file,
        // byte-order mark included.
        const qsizetype bad = XmlText::FirstBadUtf8(bytes);
        if (bad >= 0)
            throw TPresCardError(QStringLiteral("Ошибка разбора XML в позиции %1: %2")
                                     .arg(qlonglong(bad))
                                     .arg(QStringLiteral("недопустимый байт в тексте UTF-8")));
    }

    // Counted before load_buffer, because that is where the nodes are allocated. Exactly 2,000,000
    // signs still pass.
    if (CountMarkup(bytes, m_encoding == encUtf16Le || m_encoding == encUtf16Be, m_encoding == encUtf16Be)
        > kMaxPresCardMarkup)
        throw TPresCardError(QStringLiteral("Карта содержит слишком много элементов (более %1)")
                                 .arg(kMaxPresCardMarkup));

    // No DTD processing: a DOCTYPE is parsed only to be refused.
    const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype
                             | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata_single;
    // The options also keep comments, processing instructions and the declaration as nodes. The
    // same tree is saved later, and pugixml would otherwise drop them on reading. An element whose
    // whole content is white space keeps that text.
    const pugi::xml_parse_result parsed
        = m_doc->load_buffer(bytes.constData(), size_t(bytes.size()), options, encoding);
    if (!parsed)
        throw TPresCardError(QStringLiteral("Ошибка разбора XML в позиции %1: %2")
                                 .arg(qlonglong(parsed.offset))
                                 .arg(QString::fromUtf8(parsed.description())));
    // pugixml takes a DOCTYPE at the top level only, so the document's direct children are all
    // that has to be looked through.
    for (pugi::xml_node n = m_doc->first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype)
            throw TPresCardError(QStringLiteral("Карта содержит объявление DOCTYPE, которое не допускается"));
    // A character reference to a lone surrogate parses into bytes that are
    // not UTF-8; read as U+FFFD, the card saves as one the reader takes.
    XmlText::ReplaceBadUtf8(*m_doc);

    // A lookup that finds nothing gives an empty handle and does not throw, and looking further
    // from an empty handle gives another empty one. The tests that follow turn the first gap into
    // a message.
    pugi::xml_node root = m_doc->document_element();
    pugi::xml_node cardInfo = root.child("Инфо_о_карте");
    pugi::xml_node patientInfo = root.child("Инфо_о_пациенте");
    pugi::xml_node presExam = root.child("Исследование_давления");
    if (!cardInfo)
        throw TPresCardError(Damaged("CardInfoNode"));
    if (!patientInfo)
        throw TPresCardError(Damaged("PatientInfoNode"));
    if (!presExam)
        throw TPresCardError(Damaged("PresExamNode"));

    // Compared without regard to case. CardFormat keeps the lower-case form, while the message
    // quotes the card's own spelling, cut to the length limit.
    const QString format = GetAttrText(presExam, "Формат");
    const QString lower = format.toLower();
    if (lower != QLatin1String("kx40") && lower != QLatin1String("rt22m"))
        throw TPresCardError(QStringLiteral("Данный формат карты не поддерживается (\"%1\")")
                                 .arg(format.left(kMaxQuotedChars)));
    CardFormat = lower;

    pugi::xml_node examDesc = presExam.child("Инфо_о_исследовании");
    pugi::xml_node examData = presExam.child("Данные_исследования");
    if (!examDesc)
        throw TPresCardError(Damaged("ExamDescNode"));
    if (!examData)
        throw TPresCardError(Damaged("ExamDataNode"));

    // The outer section and one block inside it share the name Инфо_о_исследовании. examDesc is
    // the outer one and examInfo the block fetched from it, so the two lookups must not be merged.
    pugi::xml_node examInfo = examDesc.child("Инфо_о_исследовании");
    pugi::xml_node deviceInfo = examDesc.child("Инфо_о_аппаратуре");
    pugi::xml_node clinicInfo = examDesc.child("Инфо_о_клинике");
    pugi::xml_node options2 = examDesc.child("Параметры_анализа");
    pugi::xml_node resume = examDesc.child("Выводы");
    if (!examInfo)
        throw TPresCardError(Damaged("ExamInfoNode"));
    if (!deviceInfo)
        throw TPresCardError(Damaged("DeviceInfoNode"));
    if (!clinicInfo)
        throw TPresCardError(Damaged("ClinicInfoNode"));
    if (!options2)
        throw TPresCardError(Damaged("ExamOptionsNode"));
    if (!resume)
        throw TPresCardError(Damaged("ResumeNode"));

    // All required sections exist from here on. BuildCardBytes looks for the same ones, so a card
    // that loads has the places a save writes to. A section made required in one method has to be
    // considered in the other.
    ReadHeader(patientInfo, deviceInfo, clinicInfo);
    ReadAnalyseParams(options2);
    Header.Report = CardLinesToText(GetNodeText(resume.child("Заключение_лечащего_врача")));
    m_examDataNode = examData;

    // Children with another name and entries of an unknown type are passed over without an error.
    // Their elements stay in the document and go back into the file on saving. The name is matched
    // in any case, so Запись and запись are both taken.
    for (pugi::xml_node child = examData.first_child(); child; child = child.next_sibling()) {
        if (GetNodeName(child).toLower() != QStringLiteral("запись"))
            continue;
        switch (ParseRecordKind(GetAttrText(child, "Тип"))) {
        case adrMeasurement:
            ReadMeasurementRecord(examData, child);
            break;
        case adrEvent:
            ReadEventRecord(examData, child);
            break;
        default:
            break;
        }
    }

    // Has to follow the loop over the records: it fills the sample totals from the record list,
    // which was still empty before.
    ReadExamInfo(examInfo);

    SortRecordsByTime();
    // Uses the date and time that ReadExamInfo has just put into the header, so it cannot move
    // above that call.
    SetRecordsExamStart();
    NumberRecordDays();
    ClassifyRecordBodyPositions();
    ApplyControlCorrections();
    // The length and the validity are not read from the card but worked out from the exam, so they
    // come after the steps that change the records.
    Header.ExamLen = GetExamLengthText();
    UpdateValidity();
}

// Header.Validity is a stored text and does not follow the exam by itself. Code that changes
// something it depends on has to call this again.
void TPresCardDocument::UpdateValidity()
{
    Header.Validity = GetValidityText();
}

void TPresCardDocument::ReadHeader(pugi::xml_node patient, pugi::xml_node device, pugi::xml_node clinic)
{
    // Three ways to take a field: `text` as it stands, `lines` for the fields that WriteHeader
    // sends through TextToCardLines, and `number` for whole numbers, with 0 as the fallback and
    // the 0 to 1000 range applied. WriteHeader has to use the matching form for each field, or a
    // load and a save would alter it.
    auto text = [](pugi::xml_node section, const char *name) { return GetNodeText(section.child(name)); };
    auto lines = [](pugi::xml_node section, const char *name) {
        return CardLinesToText(GetNodeText(section.child(name)));
    };
    auto number = [](pugi::xml_node section, const char *name) {
        return ClampSpin(CardIntOr(GetNodeText(section.child(name)), 0));
    };
    TPresCardHeader &h = Header;
    h.PatientName = text(patient, "Имя");
    h.PatientAge = number(patient, "Возраст_лет");
    h.PatientSex = ParseSexText(text(patient, "Пол"));
    h.PatientHeight = number(patient, "Рост_см");
    h.PatientWeight = number(patient, "Вес_кг");
    h.PatientAddress = text(patient, "Адрес");
    h.PatientPhone = text(patient, "Телефон");
    h.PatientExtraContact = text(patient, "Экстренный_контакт");

    h.DeviceName = text(device, "Устройство");
    h.DeviceSerial = text(device, "Серийный_номер");
    h.DeviceSwVersion = text(device, "Версия_прошивки");
    h.DeviceHwVersion = text(device, "Версия_железа");
    h.DeviceNotes = lines(device, "Примечания_о_аппаратуре");

    h.ClinicName = text(clinic, "Название_клиники");
    h.ClinicDept = text(clinic, "Отделение");
    h.TerapyType = ParseTherapyTypeText(text(clinic, "Вид_лечения"));
    h.RegNumber = text(clinic, "Рег_номер");
    h.RegCard = text(clinic, "Рег_карта");
    h.HistoryNumber = text(clinic, "Номер_ист_болезни");
    h.RoomNumber = text(clinic, "Номер_палаты");
    h.DoctorDiagnost = text(clinic, "Врач_диагност");
    h.DoctorCase = text(clinic, "Лечащий_врач");
    h.Terapy = lines(clinic, "Назначенная_терапия");
    h.Notes = lines(clinic, "Примечания");
}

void TPresCardDocument::ReadExamInfo(pugi::xml_node examInfo)
{
    const QDateTime now = QDateTime::currentDateTime();
    TPresCardHeader &h = Header;

    // A damaged start is shown as the moment of loading, but its text is kept
    // and written back unless the user sets a value: guessing would move the
    // whole exam and save the guess into the card.
    const QString dateText = GetNodeText(examInfo.child("Дата_исследования"));
    const QString timeText = GetNodeText(examInfo.child("Время_начала"));
    const QDate date = ParseCardDate(dateText);
    const QTime time = ParseCardTime(timeText);
    // Date and time are judged separately. A card with a good date and a broken time keeps its
    // date, and only the time is taken from the clock.
    m_examDateDamaged = !date.isValid();
    m_examTimeDamaged = !time.isValid();
    m_examDateText = dateText;
    m_examTimeText = timeText;
    h.ExamDate = date.isValid() ? date : now.date();
    const QTime nowTime = now.time();
    // The current time carries milliseconds. Cut to whole seconds, 14:05:09.730 becomes 14:05:09.
    h.ExamTime = time.isValid() ? time : QTime(nowTime.hour(), nowTime.minute(), nowTime.second());
    // Remembers what the header held right after loading. WriteExamInfo compares against it to see
    // whether the user has set another value.
    m_examDateShown = h.ExamDate;
    m_examTimeShown = h.ExamTime;
    if (m_examDateDamaged || m_examTimeDamaged)
        LoadWarnings << QStringLiteral("Дата или время начала исследования в карте повреждены");

    h.ExamMethod = ParseExamMethodText(GetNodeText(examInfo.child("Метод_исследования")));
    // Both totals are counted from the record list, not read from the card, and WriteExamInfo does
    // not write them.
    h.SamplesTotal = QString::number(CountMeasurements());
    h.SamplesSuccess = QString::number(CountSuccessfulMeasurements());
    h.ExamMode = ParsePatientCategoryText(GetNodeText(examInfo.child("Режим_исследования")));
    // The category is held twice, here and in the header. WriteExamInfo saves the header's copy,
    // so a change has to reach both.
    PatientCategory = h.ExamMode;
    h.Hand = ParseHandText(GetNodeText(examInfo.child("Рука")));
    h.HandSize = ClampSpin(CardIntOr(GetNodeText(examInfo.child("Охват_руки_см")), 0));
    // Cuff size and sleep quality have narrower ranges of their own: a stored cuff size of 12
    // loads as 8, and a sleep quality of -1 as 0.
    h.CuffSize = std::clamp(CardIntOr(GetNodeText(examInfo.child("Размер_манжеты")), 0), 0, 8);
    h.SleepQuality = std::clamp(CardIntOr(GetNodeText(examInfo.child("Качество_сна")), 0), 0, 4);
    h.ExamReason = CardLinesToText(GetNodeText(examInfo.child("Показания_для_установки_монитора")));
}

// ---- analysis parameters ----

namespace {

// The parsed value counts only when ParseTimeOfDay reports success, otherwise the caller's
// fallback is returned. Midnight is therefore a proper result and is not mistaken for a missing
// time.
double TimeAttr(pugi::xml_node node, const char *name, double fallback)
{
    double v = 0;
    return ParseTimeOfDay(GetAttrText(node, name), v) ? v : fallback;
}

int IntAttr(pugi::xml_node node, const char *name, int fallback = 0)
{
    return CardIntOr(GetAttrText(node, name), fallback);
}

void SetIntAttr(pugi::xml_node node, const char *name, int value)
{
    SetAttrText(node, name, QString::number(value));
}

// Each table is matched by index with an array of fields in ReadAnalyseParams and
// WriteAnalyseParams. Changing the order on one side alone would put values under the wrong
// element without any error.
const char *const kSpecNames[8] = {"Спец_интервал_1", "Спец_интервал_2", "Спец_интервал_3",
                                   "Спец_интервал_4", "Спец_интервал_5", "Спец_интервал_6",
                                   "Спец_интервал_7", "Спец_интервал_8"};
const char *const kMorningNames[2] = {"Утренний_интервал_1", "Утренний_интервал_2"};
const char *const kAutoNames[4] = {"Систолическое_АД", "Диастолическое_АД", "Пульсовое_АД", "Частота_пульса"};
const char *const kRangeNames[4] = {"Гипертензия_САД", "Гипертензия_ДАД", "Гипотензия_САД", "Гипотензия_ДАД"};
const char *const kStatNames[6] = {"Среднее_САД_День", "Среднее_САД_Ночь", "Среднее_САД_Сутки",
                                   "Среднее_ДАД_День", "Среднее_ДАД_Ночь", "Среднее_ДАД_Сутки"};
const char *const kDiagramNames[2] = {"Пороги_САД", "Пороги_ДАД"};
const char *const kMeasureNames[3] = {"Измерение1", "Измерение2", "Измерение3"};
// The "c" after the underscore is Latin in every card.
const char *const kStatSection = "Анализ_cтатистики";

// Times of day are fractions of a day, so these are 04:00 and 10:00. They replace the start and
// end of a morning interval whose element is there but whose time cannot be read.
constexpr double kFourAm = 4.0 / 24.0;
constexpr double kTenAm = 10.0 / 24.0;

} // namespace

void TPresCardDocument::ReadSpecInterval(pugi::xml_node options, const char *name, double &begin,
                                         double &end, int32_t &interval)
{
    // A missing element leaves the three outputs as they came in. ReadAnalyseParams has reset them
    // just before, so they stay 0.
    pugi::xml_node n = options.child(name);
    if (!n)
        return;
    begin = TimeAttr(n, "Начало", 0);
    end = TimeAttr(n, "Конец", 0);
    interval = IntAttr(n, "Интервал");
}

// TPresLimits serves two kinds of rows. The automatic rejection rows use Min and Max through this
// pair of methods, the normal range rows use Day, Night, Spec1 and Spec2 through the next pair.
// The fields of the other kind are neither read nor written for a row.
void TPresCardDocument::ReadMinMaxLimits(pugi::xml_node node, TPresLimits &limits)
{
    limits.Min = IntAttr(node, "Мин");
    limits.Max = IntAttr(node, "Макс");
}

void TPresCardDocument::WriteMinMaxLimits(pugi::xml_node node, const TPresLimits &limits)
{
    SetIntAttr(node, "Мин", limits.Min);
    SetIntAttr(node, "Макс", limits.Max);
}

void TPresCardDocument::ReadRangeLimits(pugi::xml_node node, TPresLimits &limits)
{
    limits.Day = IntAttr(node, "День");
    limits.Night = IntAttr(node, "Ночь");
    limits.Spec1 = IntAttr(node, "Спец1");
    limits.Spec2 = IntAttr(node, "Спец2");
}

// The attribute names have to match those in ReadRangeLimits letter for letter. A misspelt one
// would be saved without complaint and read back as 0.
void TPresCardDocument::WriteRangeLimits(pugi::xml_node node, const TPresLimits &limits)
{
    SetIntAttr(node, "День", limits.Day);
    SetIntAttr(node, "Ночь", limits.Night);
    SetIntAttr(node, "Спец1", limits.Spec1);
    SetIntAttr(node, "Спец2", limits.Spec2);
}

// Serves both the statistics rows and the diagram thresholds, so a change to the attributes
// affects two sections of the card.
void TPresCardDocument::ReadStatNorm(pugi::xml_node node, TPresStatNorm &norm)
{
    norm.NormMin = IntAttr(node, "НорМин");
    norm.NormMax = IntAttr(node, "НорМакс");
    norm.LimitMax = IntAttr(node, "ПорМакс");
}

void TPresCardDocument::WriteStatNorm(pugi::xml_node node, const TPresStatNorm &norm)
{
    SetIntAttr(node, "НорМин", norm.NormMin);
    SetIntAttr(node, "НорМакс", norm.NormMax);
    SetIntAttr(node, "ПорМакс", norm.LimitMax);
}

void TPresCardDocument::ReadVerifyMeasure(pugi::xml_node node, TPresVerifyMeasure &m)
{
    // 0 stands for no measurement chosen, which is also what the fallback of IntAttr gives.
    m.Number = IntAttr(node, "Номер_измерения");
    m.OscSad = IntAttr(node, "Осц_САД_прибора");
    m.OscDad = IntAttr(node, "Осц_ДАД_прибора");
    m.KorSad = IntAttr(node, "Кор_САД_прибора");
    m.KorDad = IntAttr(node, "Кор_ДАД_прибора");
    m.DocSad = IntAttr(node, "САД_врача");
    m.DocDad = IntAttr(node, "ДАД_врача");
}

void TPresCardDocument::WriteVerifyMeasure(pugi::xml_node node, const TPresVerifyMeasure &m)
{
    SetIntAttr(node, "Номер_измерения", m.Number);
    SetIntAttr(node, "Осц_САД_прибора", m.OscSad);
    SetIntAttr(node, "Осц_ДАД_прибора", m.OscDad);
    SetIntAttr(node, "Кор_САД_прибора", m.KorSad);
    SetIntAttr(node, "Кор_ДАД_прибора", m.KorDad);
    SetIntAttr(node, "САД_врача", m.DocSad);
    SetIntAttr(node, "ДАД_врача", m.DocDad);
}

void TPresCardDocument::ReadAnalyseParams(pugi::xml_node options)
{
    TPresAnalyseParams &p = AnalyseParams;
    // Reset first, so that a section this card lacks gives the defaults and not the values of the
    // card loaded before.
    p = TPresAnalyseParams();
    if (pugi::xml_node n = options.child("Интервалы_исследования")) {
        p.DayBegin = TimeAttr(n, "День", 0);
        p.DayInterval = IntAttr(n, "Дневной_интервал");
        p.NightBegin = TimeAttr(n, "Ночь", 0);
        p.NightInterval = IntAttr(n, "Ночной_интервал");
    }
    for (int i = 0; i < 8; ++i)
        ReadSpecInterval(options, kSpecNames[i], p.SpecIntervals[i].Begin, p.SpecIntervals[i].End,
                         p.SpecIntervals[i].Interval);
    for (int i = 0; i < 2; ++i) {
        // The 04:00 and 10:00 fallbacks need the element to exist. When the whole element is
        // missing, both ends stay 0.
        if (pugi::xml_node n = options.child(kMorningNames[i])) {
            p.MorningIntervals[i].Begin = TimeAttr(n, "Начало", kFourAm);
            p.MorningIntervals[i].End = TimeAttr(n, "Конец", kTenAm);
        }
    }
    // These five settings are stored as the text of an element of their own, unlike the others,
    // which are attributes.
    auto single = [&](const char *name) { return CardIntOr(GetNodeText(options.child(name)), 0); };
    p.AdaptationTime = single("Период_привыкания");
    p.AverageMethod = single("Метод_расчета_средних");
    p.CosinorMethod = single("Косинорный_метод");
    p.WhiteCoatFirst = single("Белый_халат_начальный_интервал");
    p.WhiteCoatLast = single("Белый_халат_конечный_интервал");

    // Pointers to the fields in the order of kAutoNames, so that one loop fills all four rows.
    // Index 2, for example, ties Пульсовое_АД to AutoRejectPad. A row without an element keeps its
    // defaults.
    TPresLimits *autoRows[4] = {&p.AutoRejectSad, &p.AutoRejectDad, &p.AutoRejectPad, &p.AutoRejectHr};
    if (pugi::xml_node n = options.child("Пороги_автовыбраковки"))
        for (int i = 0; i < 4; ++i)
            if (pugi::xml_node c = n.child(kAutoNames[i]))
                ReadMinMaxLimits(c, *autoRows[i]);
    TPresLimits *rangeRows[4] = {&p.NormalHyperSad, &p.NormalHyperDad, &p.NormalHypoSad, &p.NormalHypoDad};
    if (pugi::xml_node n = options.child("Нормальный_диапазон"))
        for (int i = 0; i < 4; ++i)
            if (pugi::xml_node c = n.child(kRangeNames[i]))
                ReadRangeLimits(c, *rangeRows[i]);
    // Day, night and whole day for systolic pressure, then the same for diastolic, as in
    // kStatNames: index 4 is the diastolic night row.
    TPresStatNorm *statRows[6] = {&p.StatSadDay, &p.StatSadNight, &p.StatSadAll,
                                  &p.StatDadDay, &p.StatDadNight, &p.StatDadAll};
    if (pugi::xml_node n = options.child(kStatSection))
        for (int i = 0; i < 6; ++i)
            if (pugi::xml_node c = n.child(kStatNames[i]))
                ReadStatNorm(c, *statRows[i]);
    TPresStatNorm *diagramRows[2] = {&p.DiagramSad, &p.DiagramDad};
    if (pugi::xml_node n = options.child("Пороги_диаграмм"))
        for (int i = 0; i < 2; ++i)
            if (pugi::xml_node c = n.child(kDiagramNames[i]))
                ReadStatNorm(c, *diagramRows[i]);
    if (pugi::xml_node n = options.child("Контрольные_измерения")) {
        p.OscCorrection = IntAttr(n, "КоррекцияОсц");
        p.OscSadOffset = IntAttr(n, "Поправка_Осц_САД");
        p.OscDadOffset = IntAttr(n, "Поправка_Осц_ДАД");
        p.KorCorrection = IntAttr(n, "КоррекцияКор");
        p.KorSadOffset = IntAttr(n, "Поправка_Кор_САД");
        p.KorDadOffset = IntAttr(n, "Поправка_Кор_ДАД");
        // The one number here with a fallback other than 0. A control section without a usable
        // value gives 4, while a card without the whole section leaves the field at 0.
        p.DecompressionOffset = IntAttr(n, "Поправка_на_декомпрессию", 4);
        if (pugi::xml_node before = n.child("Перед_исследованием"))
            for (int i = 0; i < 3; ++i)
                if (pugi::xml_node c = before.child(kMeasureNames[i]))
                    ReadVerifyMeasure(c, p.VerifyBefore[i]);
        if (pugi::xml_node after = n.child("После_исследования"))
            for (int i = 0; i < 3; ++i)
                if (pugi::xml_node c = after.child(kMeasureNames[i]))
                    ReadVerifyMeasure(c, p.VerifyAfter[i]);
    }
}

void TPresCardDocument::WriteAnalyseParams(pugi::xml_node options) const
{
    const TPresAnalyseParams &p = AnalyseParams;
    // Existing elements are reused, so attributes not named in this method stay as they were
    // loaded. Here that holds for Дневной_интервал and Ночной_интервал: only the two start times
    // are written.
    pugi::xml_node intervals = GetOrAddChildNode(options, "Интервалы_исследования");
    SetAttrText(intervals, "День", FormatTimeOfDay(p.DayBegin));
    SetAttrText(intervals, "Ночь", FormatTimeOfDay(p.NightBegin));
    // Of the eight special intervals read, the first two are written, and only their start and
    // end. Elements 3 to 8 and every Интервал attribute keep what the document holds, so changing
    // those fields in AnalyseParams does not reach the card.
    for (int i = 0; i < 2; ++i) {
        pugi::xml_node n = GetOrAddChildNode(options, kSpecNames[i]);
        SetAttrText(n, "Начало", FormatTimeOfDay(p.SpecIntervals[i].Begin));
        SetAttrText(n, "Конец", FormatTimeOfDay(p.SpecIntervals[i].End));
    }
    for (int i = 0; i < 2; ++i) {
        pugi::xml_node n = GetOrAddChildNode(options, kMorningNames[i]);
        SetAttrText(n, "Начало", FormatTimeOfDay(p.MorningIntervals[i].Begin));
        SetAttrText(n, "Конец", FormatTimeOfDay(p.MorningIntervals[i].End));
    }
    SetChildNodeText(options, "Период_привыкания", QString::number(p.AdaptationTime));
    SetChildNodeText(options, "Метод_расчета_средних", QString::number(p.AverageMethod));
    SetChildNodeText(options, "Косинорный_метод", QString::number(p.CosinorMethod));
    SetChildNodeText(options, "Белый_халат_начальный_интервал", QString::number(p.WhiteCoatFirst));
    SetChildNodeText(options, "Белый_халат_конечный_интервал", QString::number(p.WhiteCoatLast));

    // Every row is written, also one the card had no element for. The defaults it was given at
    // load become explicit values with the first save.
    const TPresLimits *autoRows[4] = {&p.AutoRejectSad, &p.AutoRejectDad, &p.AutoRejectPad, &p.AutoRejectHr};
    pugi::xml_node autoNode = GetOrAddChildNode(options, "Пороги_автовыбраковки");
    for (int i = 0; i < 4; ++i)
        WriteMinMaxLimits(GetOrAddChildNode(autoNode, kAutoNames[i]), *autoRows[i]);
    const TPresLimits *rangeRows[4] = {&p.NormalHyperSad, &p.NormalHyperDad, &p.NormalHypoSad, &p.NormalHypoDad};
    pugi::xml_node rangeNode = GetOrAddChildNode(options, "Нормальный_диапазон");
    for (int i = 0; i < 4; ++i)
        WriteRangeLimits(GetOrAddChildNode(rangeNode, kRangeNames[i]), *rangeRows[i]);
    const TPresStatNorm *statRows[6] = {&p.StatSadDay, &p.StatSadNight, &p.StatSadAll,
                                        &p.StatDadDay, &p.StatDadNight, &p.StatDadAll};
    pugi::xml_node statNode = GetOrAddChildNode(options, kStatSection);
    for (int i = 0; i < 6; ++i)
        WriteStatNorm(GetOrAddChildNode(statNode, kStatNames[i]), *statRows[i]);
    const TPresStatNorm *diagramRows[2] = {&p.DiagramSad, &p.DiagramDad};
    pugi::xml_node diagramNode = GetOrAddChildNode(options, "Пороги_диаграмм");
    for (int i = 0; i < 2; ++i)
        WriteStatNorm(GetOrAddChildNode(diagramNode, kDiagramNames[i]), *diagramRows[i]);

    // The corrections are stored next to the control measurements they belong with. All three
    // measurements before and after the exam are written, including those with number 0.
    pugi::xml_node control = GetOrAddChildNode(options, "Контрольные_измерения");
    SetIntAttr(control, "КоррекцияОсц", p.OscCorrection);
    SetIntAttr(control, "Поправка_Осц_САД", p.OscSadOffset);
    SetIntAttr(control, "Поправка_Осц_ДАД", p.OscDadOffset);
    SetIntAttr(control, "КоррекцияКор", p.KorCorrection);
    SetIntAttr(control, "Поправка_Кор_САД", p.KorSadOffset);
    SetIntAttr(control, "Поправка_Кор_ДАД", p.KorDadOffset);
    SetIntAttr(control, "Поправка_на_декомпрессию", p.DecompressionOffset);
    pugi::xml_node before = GetOrAddChildNode(control, "Перед_исследованием");
    for (int i = 0; i < 3; ++i)
        WriteVerifyMeasure(GetOrAddChildNode(before, kMeasureNames[i]), p.VerifyBefore[i]);
    pugi::xml_node after = GetOrAddChildNode(control, "После_исследования");
    for (int i = 0; i < 3; ++i)
        WriteVerifyMeasure(GetOrAddChildNode(after, kMeasureNames[i]), p.VerifyAfter[i]);
}

// ---- saving ----

void TPresCardDocument::WriteHeader(pugi::xml_node patient, pugi::xml_node device, pugi::xml_node clinic) const
{
    // The reverse of ReadHeader, with the same element names. A field added to one method has to
    // be added to the other, or an edit would be lost at the next load.
    const TPresCardHeader &h = Header;
    auto number = [](int v) { return QString::number(v); };
    SetChildNodeText(patient, "Имя", h.PatientName);
    SetChildNodeText(patient, "Возраст_лет", number(h.PatientAge));
    SetChildNodeText(patient, "Пол", SexToText(h.PatientSex));
    SetChildNodeText(patient, "Рост_см", number(h.PatientHeight));
    SetChildNodeText(patient, "Вес_кг", number(h.PatientWeight));
    SetChildNodeText(patient, "Адрес", h.PatientAddress);
    SetChildNodeText(patient, "Телефон", h.PatientPhone);
    SetChildNodeText(patient, "Экстренный_контакт", h.PatientExtraContact);

    SetChildNodeText(device, "Устройство", h.DeviceName);
    SetChildNodeText(device, "Серийный_номер", h.DeviceSerial);
    SetChildNodeText(device, "Версия_прошивки", h.DeviceSwVersion);
    SetChildNodeText(device, "Версия_железа", h.DeviceHwVersion);
    SetChildNodeText(device, "Примечания_о_аппаратуре", TextToCardLines(h.DeviceNotes));

    SetChildNodeText(clinic, "Название_клиники", h.ClinicName);
    SetChildNodeText(clinic, "Отделение", h.ClinicDept);
    SetChildNodeText(clinic, "Вид_лечения", TherapyTypeToText(h.TerapyType));
    SetChildNodeText(clinic, "Рег_номер", h.RegNumber);
    SetChildNodeText(clinic, "Рег_карта", h.RegCard);
    SetChildNodeText(clinic, "Номер_ист_болезни", h.HistoryNumber);
    SetChildNodeText(clinic, "Номер_палаты", h.RoomNumber);
    SetChildNodeText(clinic, "Врач_диагност", h.DoctorDiagnost);
    SetChildNodeText(clinic, "Лечащий_врач", h.DoctorCase);
    SetChildNodeText(clinic, "Назначенная_терапия", TextToCardLines(h.Terapy));
    SetChildNodeText(clinic, "Примечания", TextToCardLines(h.Notes));
}

void TPresCardDocument::WriteExamInfo(pugi::xml_node examInfo) const
{
    const TPresCardHeader &h = Header;
    // A damaged text goes back into the card only while the header still shows the value set at
    // load. Suppose a card with an unreadable date is opened on 5 March: left at 5 March, the old
    // text is saved again; set to 6 March, the new date is written. Date and time are decided
    // separately.
    const bool keepDate = m_examDateDamaged && h.ExamDate == m_examDateShown;
    const bool keepTime = m_examTimeDamaged && h.ExamTime == m_examTimeShown;
    SetChildNodeText(examInfo, "Дата_исследования", keepDate ? m_examDateText : FormatCardDate(h.ExamDate));
    SetChildNodeText(examInfo, "Время_начала", keepTime ? m_examTimeText : FormatCardTime(h.ExamTime));
    SetChildNodeText(examInfo, "Метод_исследования", ExamMethodToText(h.ExamMethod));
    SetChildNodeText(examInfo, "Режим_исследования", PatientCategoryToText(h.ExamMode));
    SetChildNodeText(examInfo, "Рука", HandToText(h.Hand));
    SetChildNodeText(examInfo, "Охват_руки_см", QString::number(h.HandSize));
    SetChildNodeText(examInfo, "Размер_манжеты", QString::number(h.CuffSize));
    SetChildNodeText(examInfo, "Качество_сна", QString::number(h.SleepQuality));
    SetChildNodeText(examInfo, "Показания_для_установки_монитора", TextToCardLines(h.ExamReason));
}

// Brings the document up to date and then turns the whole of it into bytes. A missing section is
// found before anything is changed. When something throws later, the result is false too, but the
// document may already hold part of the new values.
bool TPresCardDocument::BuildCardBytes(QByteArray &bytes)
{
    try {
        pugi::xml_node root = m_doc->document_element();
        pugi::xml_node cardInfo = root.child("Инфо_о_карте");
        pugi::xml_node patient = root.child("Инфо_о_пациенте");
        pugi::xml_node presExam = root.child("Исследование_давления");
        pugi::xml_node examDesc = presExam.child("Инфо_о_исследовании");
        pugi::xml_node examData = presExam.child("Данные_исследования");
        pugi::xml_node examInfo = examDesc.child("Инфо_о_исследовании");
        pugi::xml_node device = examDesc.child("Инфо_о_аппаратуре");
        pugi::xml_node clinic = examDesc.child("Инфо_о_клинике");
        pugi::xml_node options = examDesc.child("Параметры_анализа");
        pugi::xml_node resume = examDesc.child("Выводы");
        // presExam and examDesc need no test of their own: with either of them empty, the lookups
        // made from it are empty as well and are caught here.
        if (!cardInfo || !patient || !examData || !examInfo || !device || !clinic || !options || !resume)
            return false;

        const QDateTime now = QDateTime::currentDateTime();
        // These three elements are set even when nothing was edited, so a save without edits still
        // touches the document.
        SetChildNodeText(cardInfo, "Дата_изменения", FormatCardDate(now.date()));
        SetChildNodeText(cardInfo, "Время_изменения", FormatCardTime(now.time()));
        SetChildNodeText(cardInfo, "Программа_изменившая_карту", QString::fromLatin1(ProgramName));

        WriteHeader(patient, device, clinic);
        WriteAnalyseParams(options);
        SetChildNodeText(resume, "Заключение_лечащего_врача", TextToCardLines(Header.Report));
        WriteExamInfo(examInfo);

        // Deleted records need no handling here, as RemoveRecord has already taken their elements
        // out of the document.
        for (auto &r : RecordList) {
            if (r->Kind == adrMeasurement)
                WriteMeasurementNode(examData, *r);
            else if (r->Kind == adrEvent)
                WriteEventNode(examData, *r);
        }

        // Written as UTF-8 first (carriage returns in texts kept as
        // references), then put in the encoding the card came in.
        const unsigned flags = pugi::format_indent | (m_encoding == encUtf8Bom ? pugi::format_write_bom : 0u);
        bytes = XmlText::SaveUtf8(*m_doc, "\t", flags);
        // The declaration is a node of the tree and is written as it was read. A card from code
        // page 1251 still announces that page, so its bytes have to be put back into it, or the
        // next load would convert UTF-8 as if it were 1251.
        if (m_encoding == encUtf16Le || m_encoding == encUtf16Be)
            bytes = Utf16Bytes(QString::fromUtf8(bytes), m_encoding == encUtf16Be);
        else if (m_encoding == encCp1251)
            bytes = Cp1251WithReferences(QString::fromUtf8(bytes));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TPresCardDocument::KeepIdentity(const QString &path, const FileIdentity::TFileIdentity &identity)
{
    // m_knownPath keeps the path as it was asked for, to be compared with CardFileName. The
    // identity is filed under what SaveTarget gives for that path, and WriteSave takes the file to
    // replace from there.
    m_knownPath = path;
    m_knownFiles = {{AtomicSave::SaveTarget(path), identity}};
}

// All three steps in one call, without callbacks to stop or report the save. A caller that needs
// those runs the steps itself, in this order.
TPresCardSaveResult TPresCardDocument::SaveCard()
{
    return FinishSave(WriteSave(PrepareSave()));
}

TPresCardSaveJob TPresCardDocument::PrepareSave()
{
    // The job carries the path, the finished bytes and the known identity, so edits made to the
    // exam afterwards do not change a save already under way.
    TPresCardSaveJob job;
    job.CardPath = CardFileName;
    // A half-read card is never written back.
    job.Ready = !LoadFailed && BuildCardBytes(job.Bytes);
    // When CardFileName has been set to another path, the identity says nothing about the file
    // there. Known then stays empty, and WriteSave writes to that path without comparing.
    if (!m_knownFiles.empty() && CardFileName == m_knownPath)
        job.Known = m_knownFiles;
    return job;
}

TPresCardSaveOutcome TPresCardDocument::WriteSave(const TPresCardSaveJob &job,
                                                  const std::function<bool()> &beforePlace,
                                                  const std::function<bool()> &goOn,
                                                  const std::function<void(const QString &)> &waiting)
{
    using CardSaveGuard::TDecision;
    // Result.Ok is set in one place, after the file has been written. A job that is not ready
    // comes back with nothing but CardPath filled in. Abandoned tells a stop that was asked for
    // from a failure to write.
    TPresCardSaveOutcome out;
    TPresCardSaveResult &result = out.Result;
    result.CardPath = job.CardPath;
    if (!job.Ready)
        return out;
    // A card a sweep is putting right is written once it is done: its file
    // is looked at and replaced as it then stands.
    if (!SweepWait::UntilSettled(job.CardPath, goOn, [&] {
            if (waiting)
                waiting(SweepWait::WaitText(job.CardPath));
        })) {
        // Nothing has been written at this point. FinishSave will leave the path, the identity and
        // CardModified as they are.
        out.Abandoned = true;
        return out;
    }
    // Decided by the card's file as it stands, and looked at again under the
    // card's lock: a file another program put in place meanwhile is decided
    // anew (a save beside replaces nothing and takes no lock).
    for (;;) {
        // A path the card was not read from (no card read yet) is written as it is.
        QString target;
        // newPath is the name the card will go by after the save, target the file really written.
        // For a save beside they are the same; otherwise target comes from SaveTarget.
        QString newPath = job.CardPath;
        // Cleared in each round, since the verdict of an earlier round was about a file that has
        // changed since.
        result.Verdict = {};
        QByteArray stamp;
        if (!job.Known.empty()) {
            target = job.Known.front().first;
            // The stamp is taken before the check. A change that falls between the two then shows
            // as a difference when StillHolds compares under the lock; taken after the check, the
            // stamp would already include that change and hide it.
            stamp = CardSaveGuard::Stamp(job.Known);
            result.Verdict = CardSaveGuard::Check(job.Known);
            if (result.Verdict.Decision == TDecision::SaveBeside) {
                QString cause;
                // The card's own file is left alone, and the bytes go to a new name derived from
                // CardPath. An empty name means none could be made, and the save ends there.
                newPath = target = CardSaveGuard::BesideName(job.CardPath, &cause);
                if (target.isEmpty()) {
                    // No file beside could be made: the cause says so of the card's.
                    result.FailedPath = job.CardPath;
                    result.Cause = CardSaveGuard::BesideFailure(result.Verdict, cause);
                    return out;
                }
            }
        } else {
            target = AtomicSave::SaveTarget(job.CardPath);
        }
        // WriteFile returns false both when beforePlace refuses and when the write fails. The
        // wrapper notes a refusal in `stopped`, so the two can be told apart afterwards. Without a
        // beforePlace the function stays empty.
        bool stopped = false;
        std::function<bool()> lastWord;
        if (beforePlace)
            lastWord = [&] {
                stopped = !beforePlace();
                return !stopped;
            };
        // This round's decision, kept for the comparison under the lock and for choosing the names
        // after a failure.
        const CardSaveGuard::TVerdict decided = result.Verdict;
        AtomicSave::TUnderLock lock{target, {}, goOn, [&](bool sweep) {
                                        if (waiting)
                                            waiting(SweepWait::WaitText(job.CardPath, sweep));
                                    }};
        // Without a known identity there is nothing to compare, so the test is left empty and the
        // file is replaced as it stands.
        if (!job.Known.empty())
            lock.Unchanged = [&] { return CardSaveGuard::StillHolds(job.Known, stamp, decided); };
        QString error;
        const bool beside = decided.Decision == TDecision::SaveBeside;
        if (!StoppableSave::WriteFile(target, job.Bytes, &error, lastWord, beside ? nullptr : &lock)) {
            // The file changed after it was checked. The bytes of the job are still good, so only
            // the verdict and the target are worked out again.
            if (lock.Changed)
                continue;
            out.Abandoned = stopped || lock.Stopped;
            // After a save beside that is the new file, not the card's.
            result.FailedPath = beside ? newPath : target;
            // Looked at only after a failure: when the folder itself is gone, the message names it
            // in place of the write error.
            const QString folder = QFileInfo(target).absolutePath();
            result.Cause = QFileInfo(folder).isDir()
                               ? error
                               : QStringLiteral("папка карты не найдена (удалена или переименована): ") + folder;
            return out;
        }
        // Taken from the file just written. FinishSave makes it the known identity, so that the
        // next save does not take this one for another program's change.
        out.Identity = FileIdentity::Take(target);
        result.Ok = true;
        result.SavedPath = newPath;
        return out;
    }
}

TPresCardSaveResult TPresCardDocument::FinishSave(const TPresCardSaveOutcome &outcome)
{
    // A failed or abandoned save changes nothing in the object: the card keeps its path and still
    // counts as edited, so it can be saved again.
    if (!outcome.Result.Ok)
        return outcome.Result;
    // After a save beside this is the new file, and later saves go there. KeepIdentity gets the
    // same path, which is what lets PrepareSave pass the identity on next time.
    CardFileName = outcome.Result.SavedPath;
    KeepIdentity(CardFileName, outcome.Identity);
    CardModified = false;
    return outcome.Result;
}
