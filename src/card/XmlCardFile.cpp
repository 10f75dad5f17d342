#include "XmlCardFile.h"

#include "Common/CommonUnit.h"
#include "Common/CrcUnit.h"
#include "Common/TypedText.h"
#include "Common/XmlText.h"
#include "EcgCard.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VORN_BASE64_AVX2 1
#include <immintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace XmlCard {

static_assert(StreamCount == TEcgCard::StreamCount, "the XML card carries the card's own streams");

const std::array<const char *, StreamCount> DataElementNames = {
    "Файл_карты", "Файл_GRN", "Файл_RRN", "Файл_FRN", "Файл_STN", "Файл_HRN",
    "Файл_ARN", "Файл_SGN", "Файл_отчета", "Файл_дневника", "Файл_меток"};

const std::array<const char *, 8> PatientElementNames = {
    "Имя", "Возраст_лет", "Пол", "Рост_см", "Вес_кг", "Адрес", "Телефон", "Экстренный_контакт"};

namespace {

const char kDamagedPrefix[] = "Файл поврежден или не является исследованием";

QString Quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QString NoNode(const QString &name)
{
    return QString::fromUtf8(kDamagedPrefix) + QStringLiteral(" (no node ") + Quoted(name) + QLatin1Char(')');
}

QString DataDamaged(const QString &detail)
{
    return QStringLiteral("Данные исследования повреждены (") + detail + QLatin1Char(')');
}

QString AttrText(pugi::xml_node e, const char *name)
{
    return QString::fromUtf8(e.attribute(name).value());
}

// Decimal integer as the old reader accepted it: optional sign, digits, 32 bits.
bool ParseDecimal(const QByteArray &s, qint64 &out)
{
    if (s.isEmpty())
        return false;
    int i = 0;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i >= s.size())
        return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
        if (v > 0x80000000LL)
            return false;
    }
    v = neg ? -v : v;
    if (v > 0x7FFFFFFFLL)
        return false;
    out = v;
    return true;
}

bool ParseHex32(const QByteArray &s, quint32 &out)
{
    if (s.isEmpty() || s.size() > 8)
        return false;
    quint32 v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = (v << 4) | static_cast<quint32>(d);
    }
    out = v;
    return true;
}

// One table per place of a character in its group of four: each gives that
// character's bits already in their place in the group's three bytes, as a
// little-endian word, so a group is four lookups and three ORs, with no test
// per character. A character outside the alphabet sets bit 24, which no
// valid group reaches.
static_assert(std::endian::native == std::endian::little, "the card's bytes are read as little-endian words");
constexpr uint32_t kBase64Bad = 0x01000000u;
using TBase64Tables = std::array<std::array<uint32_t, 256>, 4>;

constexpr TBase64Tables MakeBase64Tables()
{
    TBase64Tables t{};
    for (auto &place : t)
        for (auto &v : place)
            v = kBase64Bad;
    auto set = [&t](char c, uint32_t x) {
        const auto i = static_cast<size_t>(static_cast<unsigned char>(c));
        t[0][i] = x << 2;
        t[1][i] = x >> 4 | (x & 0x0F) << 12;
        t[2][i] = (x >> 2) << 8 | (x & 0x03) << 22;
        t[3][i] = x << 16;
    };
    for (uint32_t i = 0; i < 26; ++i) {
        set(static_cast<char>('A' + i), i);
        set(static_cast<char>('a' + i), 26 + i);
    }
    for (uint32_t i = 0; i < 10; ++i)
        set(static_cast<char>('0' + i), 52 + i);
    set('+', 62);
    set('/', 63);
    return t;
}
constexpr TBase64Tables kBase64 = MakeBase64Tables();

inline uint32_t Base64Group(const unsigned char *q)
{
    return kBase64[0][q[0]] | kBase64[1][q[1]] | kBase64[2][q[2]] | kBase64[3][q[3]];
}

#ifdef VORN_BASE64_AVX2
namespace {
// Eight groups at a time in the vector registers, after Muła and Lemire:
// - a character's high nibble and its low nibble each look up the classes of
//   character they could belong to; the character is in the alphabet exactly
//   when the two share no class bit;
// - the high nibble (with "/" told apart from "+") picks what is added to the
//   character to give its six bits;
// - multiply-adds join the sixes into 24-bit groups, and a shuffle lays the
//   groups' bytes out in order, 24 to a block of 32 characters.
// Decodes whole blocks while a 32-byte store stays inside `outRoom`; returns
// the groups done. `bad` gets whether a character outside the alphabet was
// met; the bytes are then of no use.
__attribute__((target("avx2"))) size_t DecodeBase64Blocks(const unsigned char *in, size_t groups,
                                                          unsigned char *out, size_t outRoom, bool &bad)
{
    const __m256i classesOfLow = _mm256_setr_epi8(
        0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,
        0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i classesOfHigh = _mm256_setr_epi8(
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // Index 1 is "/" (high nibble 2, less one); 2 "+"; 3 digits; 4, 5
    // capitals; 6, 7 small letters.
    const __m256i shiftOfHigh = _mm256_setr_epi8(
        0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i joinPairs = _mm256_set1_epi32(0x01400140);   // a << 6 | b
    const __m256i joinHalves = _mm256_set1_epi32(0x00011000);  // ab << 12 | cd
    const __m256i groupBytes = _mm256_setr_epi8(
        2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
        2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i laneBytes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

    __m256i seen = _mm256_setzero_si256();
    size_t g = 0;
    for (; g + 8 <= groups && 3 * g + 32 <= outRoom; g += 8) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 4 * g));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
        const __m256i low = _mm256_and_si256(text, nibble);
        seen = _mm256_or_si256(seen, _mm256_and_si256(_mm256_shuffle_epi8(classesOfLow, low),
                                                      _mm256_shuffle_epi8(classesOfHigh, high)));
        const __m256i shiftIndex = _mm256_add_epi8(_mm256_cmpeq_epi8(text, slash), high);
        __m256i v = _mm256_add_epi8(text, _mm256_shuffle_epi8(shiftOfHigh, shiftIndex));
        v = _mm256_madd_epi16(_mm256_maddubs_epi16(v, joinPairs), joinHalves);
        v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, groupBytes), laneBytes);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 3 * g), v);
    }
    bad = !_mm256_testz_si256(seen, seen);
    return g;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
} // namespace
#endif

// The form the program itself writes (whole groups of four, "=" only at the
// end) decoded in one pass; false for anything else, which then goes to the
// general decoder. Qt's decoder runs at a tenth of this speed, and the
// streams are most of a card.
bool DecodePlainBase64(const char *raw, size_t len, QByteArray &out)
{
    if (len % 4 != 0)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(raw);
    size_t pad = 0;
    if (len >= 4 && p[len - 1] == '=')
        pad = p[len - 2] == '=' ? 2 : 1;
    QByteArray bytes(static_cast<qsizetype>(len / 4 * 3 - pad), Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(bytes.data());
    const size_t whole = len / 4 - (pad ? 1 : 0);
    uint32_t seen = 0; // every group ORed: one test at the end
    size_t g = 0;
#ifdef VORN_BASE64_AVX2
    if (HasAvx2()) {
        bool bad = false;
        g = DecodeBase64Blocks(p, whole, o, size_t(bytes.size()), bad);
        if (bad)
            return false;
    }
#endif
    // Four bytes stored per group: the fourth is the next group's first,
    // written over by it; the last whole group stores only its three.
    for (; g + 1 < whole; ++g) {
        const uint32_t v = Base64Group(p + 4 * g);
        seen |= v;
        std::memcpy(o + 3 * g, &v, 4);
    }
    if (g < whole) {
        const uint32_t v = Base64Group(p + 4 * g);
        seen |= v;
        std::memcpy(o + 3 * g, &v, 3);
    }
    if (pad) {
        const unsigned char *q = p + len - 4;
        const uint32_t v = kBase64[0][q[0]] | kBase64[1][q[1]] | (pad == 1 ? kBase64[2][q[2]] : 0);
        seen |= v;
        std::memcpy(o + 3 * whole, &v, 3 - pad);
    }
    if (seen >= kBase64Bad)
        return false;
    out = std::move(bytes);
    return true;
}

bool IsBase64Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The card's bytes, read once through one descriptor: the first bytes tell
// whether the file is XML at all, and only then is the rest read (a listing
// probes every recording beside the cards). The identity is that of the
// very bytes read, never of a second read of the path.
enum class TRead { Done, NotXml, Failed };

TRead ReadCardBytes(const QString &path, QByteArray &bytes, FileIdentity::TFileIdentity &identity)
{
    // Not blocking: a pipe put at the path opens at once and shows itself
    // as no regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return TRead::NotXml;
    TRead result = TRead::NotXml;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        QByteArray head(qsizetype(std::min<qint64>(st.st_size, kXmlHeadBytes)), Qt::Uninitialized);
        ssize_t n = 0;
        do
            n = ::pread(fd, head.data(), size_t(head.size()), 0);
        while (n < 0 && errno == EINTR);
        head.truncate(n < 0 ? 0 : qsizetype(n));
        if (IsXmlHead(head, st.st_size)) {
            identity = FileIdentity::ReadWholeOpen(fd, bytes);
            result = identity.Known ? TRead::Done : TRead::Failed;
        }
    }
    ::close(fd);
    return result;
}

bool FileExists(const QString &path)
{
    const QFileInfo fi(path);
    return !path.isEmpty() && fi.exists() && fi.isFile();
}

bool CheckStructure(const pugi::xml_parse_result &res, pugi::xml_document &doc, TCardNodes &nodes, QString &error)
{
    if (!res) {
        error = QString::fromUtf8(kDamagedPrefix) + QStringLiteral(" (load error)");
        return false;
    }
    if (!doc.document_element()) {
        error = QString::fromUtf8(kDamagedPrefix) + QStringLiteral(" (no root node)");
        return false;
    }
    nodes.Card = doc.child("Карта");
    if (!nodes.Card) {
        error = NoNode(QStringLiteral("Карта"));
        return false;
    }
    nodes.CardInfo = nodes.Card.child("Инфо_о_карте");
    nodes.PatientInfo = nodes.Card.child("Инфо_о_пациенте");
    nodes.EcgExam = nodes.Card.child("Исследование_экг");
    if (!nodes.CardInfo) {
        error = NoNode(QStringLiteral("CardInfoNode"));
        return false;
    }
    if (!nodes.PatientInfo) {
        error = NoNode(QStringLiteral("PatientInfoNode"));
        return false;
    }
    if (!nodes.EcgExam) {
        error = NoNode(QStringLiteral("EcgExamNode"));
        return false;
    }
    nodes.FormatText = AttrText(nodes.EcgExam, "Формат").toLower() + QLatin1Char('-') +
                       AttrText(nodes.EcgExam, "Тип").toLower() + QLatin1Char('-') +
                       AttrText(nodes.EcgExam, "Версия").toLower();
    if (nodes.FormatText != QLatin1String(TEcgCard::XmlFormatText)) {
        error = QStringLiteral("Данный формат карты не поддерживается (") + Quoted(nodes.FormatText) + QLatin1Char(')');
        return false;
    }
    nodes.ExamData = nodes.EcgExam.child("Данные_исследования");
    if (!nodes.ExamData) {
        error = NoNode(QStringLiteral("ExamDataNode"));
        return false;
    }
    return true;
}

} // namespace

QString FormatDateDdMmYyyy(const QDateTime &dt) { return dt.date().toString(QStringLiteral("dd-MM-yyyy")); }
QString FormatTimeHhNnSs(const QDateTime &dt) { return dt.time().toString(QStringLiteral("HH:mm:ss")); }

static pugi::xml_node FirstPcdata(pugi::xml_node element)
{
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata)
            return c;
    return {};
}

QString GetNodeText(pugi::xml_node element)
{
    const pugi::xml_node t = FirstPcdata(element);
    return t ? QString::fromUtf8(t.value()) : QString();
}

static void SetNodeTextUtf8(pugi::xml_node element, const char *text)
{
    pugi::xml_node t = FirstPcdata(element);
    if (!t)
        t = element.append_child(pugi::node_pcdata);
    t.set_value(text);
}

void SetNodeText(pugi::xml_node element, const QString &text)
{
    SetNodeTextUtf8(element, text.toUtf8().constData());
}

void SetNodeAttribute(pugi::xml_node element, const char *name, const QString &value)
{
    pugi::xml_attribute a = element.attribute(name);
    if (!a)
        a = element.append_attribute(name);
    a.set_value(value.toUtf8().constData());
}

pugi::xml_node SetChildText(pugi::xml_node element, const char *name, const QString &text)
{
    pugi::xml_node c = element.child(name);
    if (!c)
        c = element.append_child(name);
    SetNodeText(c, text);
    return c;
}

int ReadDataNode(pugi::xml_node element, QByteArray &stream)
{
    if (AttrText(element, "Encoding").toLower() != QLatin1String("base64"))
        return 1;
    if (std::strcmp(element.attribute("Fill").value(), "=") != 0)
        return 1;
    const pugi::xml_node t = FirstPcdata(element);
    const char *raw = t ? t.value() : "";
    const size_t len = std::strlen(raw);
    if (len == 0) {
        stream.clear();
        return 0;
    }
    if (DecodePlainBase64(raw, len, stream))
        return 0;
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(raw, static_cast<qsizetype>(len)),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        // Line breaks and blanks inside the Base64 text are tolerated: other
        // writers wrap long Base64 lines.
        QByteArray clean;
        clean.reserve(static_cast<qsizetype>(len));
        for (size_t i = 0; i < len; ++i)
            if (!IsBase64Blank(raw[i]))
                clean.append(raw[i]);
        if (clean.size() == static_cast<qsizetype>(len))
            return 1;
        decoded = QByteArray::fromBase64Encoding(clean, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return 1;
    }
    stream = std::move(*decoded);
    return 0;
}

int WriteDataNode(const QByteArray &stream, pugi::xml_node element)
{
    SetNodeTextUtf8(element, stream.toBase64().constData());
    SetNodeAttribute(element, "Size", QString::number(stream.size()));
    SetNodeAttribute(element, "Crc", QStringLiteral("%1").arg(Crc32(stream), 8, 16, QLatin1Char('0')).toUpper());
    SetNodeAttribute(element, "Encoding", QStringLiteral("Base64"));
    SetNodeAttribute(element, "Fill", QStringLiteral("="));
    return 0;
}

bool ReadDataElements(pugi::xml_node examData, std::array<QByteArray, StreamCount> &streams, QString &error)
{
    for (int i = 0; i < StreamCount; ++i) {
        const QString name = QString::fromUtf8(DataElementNames[i]);
        const pugi::xml_node e = examData.child(DataElementNames[i]);
        if (!e) {
            error = DataDamaged(QStringLiteral("no node ") + Quoted(name));
            return false;
        }
        QByteArray &s = streams[static_cast<size_t>(i)];
        if (ReadDataNode(e, s) != 0) {
            error = DataDamaged(QStringLiteral("stream node ") + Quoted(name));
            return false;
        }
        if (i == 0 && s.size() < EcgCardLayout::HeaderSize) {
            error = DataDamaged(QStringLiteral("size node ") + Quoted(name));
            return false;
        }
        const QString sizeMsg = DataDamaged(QStringLiteral("node ") + Quoted(name) + QStringLiteral(", attr ") + Quoted(QStringLiteral("Size")));
        const QString crcMsg = DataDamaged(QStringLiteral("node ") + Quoted(name) + QStringLiteral(", attr ") + Quoted(QStringLiteral("Crc")));
        qint64 size = 0;
        if (!ParseDecimal(QByteArray(e.attribute("Size").value()), size)) {
            error = sizeMsg;
            return false;
        }
        quint32 crc = 0;
        if (!ParseHex32(QByteArray(e.attribute("Crc").value()), crc)) {
            error = crcMsg;
            return false;
        }
        if (size != s.size()) {
            error = sizeMsg;
            return false;
        }
        if (crc != Crc32(s)) {
            error = crcMsg;
            return false;
        }
    }
    return true;
}

QByteArray SaveToBytes(const pugi::xml_document &doc)
{
    return XmlText::SaveUtf8(doc, "  ", pugi::format_indent);
}

bool ProbeFile(const QString &path, QString &error)
{
    TLoadedCard card;
    return LoadFile(path, card, error);
}

// Parses Source in place and runs the structure and data element checks.
static bool ParseSource(TLoadedCard &out, QString &error);

bool LoadFile(const QString &path, TLoadedCard &out, QString &error)
{
    error.clear();
    if (!FileExists(path)) {
        error = QStringLiteral("Файл не найден");
        return false;
    }
    switch (ReadCardBytes(path, out.Source, out.Identity)) {
    case TRead::NotXml:
        error = QStringLiteral("Файл не является измерением (no XML tags)");
        return false;
    case TRead::Failed:
        error = QString::fromUtf8(kDamagedPrefix) + QStringLiteral(" (load error)");
        return false;
    case TRead::Done: break;
    }
    return ParseSource(out, error);
}

bool LoadBytes(QByteArray bytes, TLoadedCard &out, QString &error)
{
    error.clear();
    out.Source = std::move(bytes);
    out.Identity = {};
    return ParseSource(out, error);
}

static bool ParseSource(TLoadedCard &out, QString &error)
{
    out.Doc = std::make_shared<pugi::xml_document>();
    // Parsed in place: the document points into the bytes it keeps beside it.
    const pugi::xml_parse_result res = out.Doc->load_buffer_inplace(out.Source.data(), size_t(out.Source.size()),
                                                                    pugi::parse_full, pugi::encoding_auto);
    if (!CheckStructure(res, *out.Doc, out.Nodes, error))
        return false;
    if (!ReadDataElements(out.Nodes.ExamData, out.Streams, error))
        return false;
    out.FormatText = out.Nodes.FormatText;
    // The patient copy is otherwise write-only, but these two exist nowhere
    // else: keep them so that a save writes them back.
    out.Phone = GetNodeText(out.Nodes.PatientInfo.child("Телефон"));
    out.EmergencyContact = GetNodeText(out.Nodes.PatientInfo.child("Экстренный_контакт"));
    out.Name = GetNodeText(out.Nodes.PatientInfo.child("Имя"));
    out.Address = GetNodeText(out.Nodes.PatientInfo.child("Адрес"));
    // A card without the element (or with one that is no id) cannot tell
    // its exam's recording: it is taken as before.
    out.MeasurementId = ParseMeasurementId(GetNodeText(out.Nodes.EcgExam.child(MeasurementIdElement)).trimmed());
    return true;
}

const char *const MeasurementIdElement = "Идентификатор_измерения";

QString MeasurementIdText(uint32_t id)
{
    return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<uint32_t> ParseMeasurementId(const QString &text)
{
    // Eight hexadecimal digits and nothing else: the number reader would
    // also take a sign or a "0x" and pad what is left.
    const auto hexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    };
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), hexDigit))
        return std::nullopt;
    return text.toUInt(nullptr, 16);
}

bool BuildFileBytes(TLoadedCard &card, const QByteArray &mainStream, const QByteArray &reportStream,
                    const QByteArray &labelsStream, const std::function<QString(const QString &)> &infoValue,
                    QByteArray &bytes, QString &error)
{
    error.clear();
    if (!card.Doc) {
        error = DataDamaged(QStringLiteral("no document"));
        return false;
    }
    pugi::xml_document &doc = *card.Doc;
    const TCardNodes &nodes = card.Nodes;
    std::array<pugi::xml_node, StreamCount> data;
    for (int i = 0; i < StreamCount; ++i) {
        data[static_cast<size_t>(i)] = nodes.ExamData.child(DataElementNames[i]);
        if (!data[static_cast<size_t>(i)]) {
            error = DataDamaged(QStringLiteral("no node ") + Quoted(QString::fromUtf8(DataElementNames[i])));
            return false;
        }
    }
    // The patient dialog refuses what XML 1.0 cannot hold; a header written
    // elsewhere may still bring it. Written, it would make a card every other
    // reader refuses; changed, it would not be the patient's. The document
    // stays untouched.
    std::array<QString, std::size(PatientElementNames)> patient;
    for (size_t i = 0; i < patient.size(); ++i) {
        const QString key = QString::fromUtf8(PatientElementNames[i]);
        QString value = infoValue(key);
        if (key == QStringLiteral("Пол"))
            value = value == QLatin1String("0") ? QStringLiteral("Женский") : QStringLiteral("Мужской");
        const QString refused = TypedText::Refused(value, TypedText::TStore::Xml10, false);
        if (!refused.isEmpty()) {
            error = QStringLiteral("Текст \"") + key
                + QStringLiteral("\" содержит символы, которые нельзя сохранить в карте:\n")
                + TypedText::ShownList(refused);
            return false;
        }
        patient[i] = value;
    }
    WriteDataNode(mainStream, data[TEcgCard::StreamMain]);
    WriteDataNode(reportStream, data[TEcgCard::StreamReport]);
    WriteDataNode(labelsStream, data[TEcgCard::StreamLabels]);

    const QDateTime now = QDateTime::currentDateTime();
    const pugi::xml_node decl = doc.first_child();
    if (decl.type() == pugi::node_declaration) {
        SetNodeAttribute(decl, "version", QStringLiteral("1.0"));
        SetNodeAttribute(decl, "encoding", QStringLiteral("UTF-8"));
    }
    SetChildText(nodes.CardInfo, "Дата_изменения", FormatDateDdMmYyyy(now));
    SetChildText(nodes.CardInfo, "Время_изменения", FormatTimeHhNnSs(now));
    SetChildText(nodes.CardInfo, "Программа_изменившая_карту", QString::fromUtf8(ProgramName()));

    for (size_t i = 0; i < std::size(PatientElementNames); ++i)
        SetChildText(nodes.PatientInfo, PatientElementNames[i], patient[i]);

    bytes = SaveToBytes(doc);
    return true;
}

} // namespace XmlCard
