/*
 * Turns the streams read from a recorder into a card: first a binary main stream of a header and
 * fragment records, then an XML document holding it beside the raw streams, then a file.
 * CreateEcgCard runs BuildMainStream and WriteCardXml in that order. The steps of BuildMainStream
 * share the Header and Fragments members and depend on their order, as later steps read or convert
 * what earlier ones wrote there. StepText follows the progress, and a failure to build the
 * document or place the file leaves as TCreateCardError. BesideNotice and KeptRecording are filled
 * in only once the card is on disk.
 */
#include "CreateCardPack.h"

#include "Common/AtomicSave.h"
#include "Common/CodePage.h"
#include "Common/OffWindowWork.h"
#include "platform/OwnFiles.h"
#include "XmlCardFile.h"

#include <QDateTime>
#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// These offsets follow the struct, while the text fields in BuildMainStream are addressed by plain
// numbers. A change to the struct's layout has to be carried over to those by hand.
constexpr int kHrOffset = offsetof(TEcgCardHeader, MinuteRr);
constexpr int kSt1Offset = offsetof(TEcgCardHeader, StLead1);
constexpr int kSt2Offset = offsetof(TEcgCardHeader, StLead2);
constexpr int kStArraySize = sizeof(TEcgCardHeader::StLead1);
constexpr int kArnOffset = offsetof(TEcgCardHeader, Arithm);
constexpr int kMarksOffset = offsetof(TEcgCardHeader, EventMarks);
constexpr int kMaxMarks = EcgCardLayout::EventMarkCount;
constexpr int kTextAreaSize = offsetof(TEcgCardHeader, MinuteRr); // header bytes holding 866 texts

// Compares before narrowing to int, so a stream longer than an int can count ends at the limit
// instead of wrapping.
int Clamped(qsizetype size, int limit)
{
    if (size < 0)
        return 0;
    return size > limit ? limit : static_cast<int>(size);
}

// One entry of the class code table: which of the three flag bytes and which
// bit the card window reads for that class.
struct ClassFlag
{
    const char *Name;
    int FlagByte; // 0..2
    uint8_t Mask;
};

// SetFragmentClassFlags reaches entries 2 to 15 and 18 through the index table below. Codes with
// the high bit set have their byte and mask written out in its switch, so a bit changed here must
// be changed there too.
const ClassFlag FragmentClassCodeTable[19] = {
    {"Все     ", 0, 0x00}, {"Кнопка  ", 2, 0x40}, {"PAUSE   ", 0, 0x40}, {"ISVB    ", 0, 0x20},
    {"SVPB    ", 0, 0x10}, {"GSVB    ", 0, 0x08}, {"PSVT    ", 0, 0x04}, {"IAB     ", 1, 0x40},
    {"PAB     ", 1, 0x20}, {"AB      ", 1, 0x10}, {"COUP    ", 1, 0x08}, {"VT      ", 1, 0x04},
    {"IDVR    ", 1, 0x02}, {"BIG     ", 1, 0x01}, {"TACHY   ", 2, 0x20}, {"BRADY   ", 2, 0x10},
    {"+ST     ", 2, 0x04}, {"-ST     ", 2, 0x08}, {"TRIG    ", 2, 0x02}};

// Recorder class code, low four bits -> table entry. 15 (ST) is handled apart.
const int kLowBitsIndex[16] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 14, 15, -1};

// The pieces a stoppable card write hands to the share.
constexpr qint64 kCardPiece = 256 * 1024;

// Unsigned, so that bytes above 127 do not turn negative when widened. The pointer is into the
// array's own data and holds only while the array lives unchanged.
const uint8_t *Bytes(const QByteArray &a) { return reinterpret_cast<const uint8_t *>(a.constData()); }

} // namespace

TCreateCardPack::TCreateCardPack() = default;

void TCreateCardPack::SetStep(int tag)
{
    // The number is padded to two digits: step 3 ends in "::03".
    StepText = QStringLiteral("TCreateCardPack::CreateEcgCard::%1").arg(tag, 2, 10, QLatin1Char('0'));
}

int TCreateCardPack::DeviceScaleFor(int sourceKind, const QByteArray &inf)
{
    if (sourceKind != 3 && sourceKind != 4)
        return 20;
    // Over Bluetooth only the model-4 recorders keep the older amplitude; they
    // say so in one of their information records.
    qsizetype pos = 0;
    // A record is one byte that is skipped, a length byte and that many bytes of text, so a length
    // of 5 moves the position by 7. A record cut short by the end of the data stops the search,
    // and the result is then 40.
    while (inf.size() - pos >= 2) {
        const int len = static_cast<uint8_t>(inf[pos + 1]);
        pos += 2;
        if (inf.size() - pos < len)
            break;
        const QByteArray text = inf.mid(pos, len);
        pos += len;
        if (text.contains("VORN4") || text.contains("VORN v4") || text.contains("Orlanta VORN model 4"))
            return 20;
    }
    return 40;
}

QString TCreateCardPack::InfoValue(const QStringList &info, const QString &key)
{
    // Splits at the first '=', so a value may contain more of them: "k=a=b" gives "a=b". The first
    // line with the key wins, and an absent key gives the same empty text as a key without a
    // value.
    for (const QString &line : info) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

QString TCreateCardPack::CardFileNameFor(const QString &fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name does not count: "dir.v2/card" has no extension and becomes
    // "dir.v2/card.vorn". The length includes the dot, so ".vorn" is 5 and is kept, while
    // "card.backup" has 7 and gets ".vorn" added.
    const qsizetype extLen = dot > slash ? fileName.size() - dot : 0;
    if (extLen == 0 || extLen > 5)
        return fileName + QStringLiteral(".vorn");
    return fileName;
}

// Gives the beat interval in hundredths of a second, rounded to nearest: 70 a minute is 85 with 50
// left over, so 86. Zero stays zero, which also avoids the division, and rates of 23 and below end
// at 255 because the result must fit a byte.
uint8_t TCreateCardPack::MeanRrFromHeartRate(uint8_t bpm)
{
    if (bpm == 0)
        return 0;
    int q = 6000 / bpm;
    if (2 * (6000 % bpm) >= bpm)
        ++q;
    return static_cast<uint8_t>(q > 255 ? 255 : q);
}

// Spreads coefficients stored from coarse to fine over the places where the transform expects
// them. For n = 8, items 0 to 7 go to places 0, 4, 2, 6, 1, 3, 5, 7. The halving fills each place
// once only when n is a power of two, from 2 up.
void TCreateCardPack::ReorderBlock(const uint8_t *src, uint8_t *dst, int n)
{
    dst[0] = src[0];
    int k = 1, a = 1, step = n, h = n / 2;
    do {
        for (int p = 0; p < n; p += step)
            dst[p + h] = src[k++];
        a *= 2;
        step = h;
        h /= 2;
    } while (a < n);
}

// Rebuilds the values in place from coarse to fine: a mean x and a difference y become x + y and x
// - y. For n = 4, the reordered 10, 1, 3, 2 become 13, 1, 7, 2 at h = 2 and 14, 12, 9, 5 at h = 1.
// Sums wrap modulo 256, so negative differences work in unsigned bytes.
void TCreateCardPack::InverseSumDiffTransform(uint8_t *buf, int n)
{
    for (int h = (n + 1) / 2; h > 0; h /= 2) {
        for (int p = 0; p + h < n; p += 2 * h) {
            const uint8_t x = buf[p], y = buf[p + h];
            buf[p] = static_cast<uint8_t>(x + y);
            buf[p + h] = static_cast<uint8_t>(x - y);
        }
    }
    // Moves the signed result to the middle of the byte range: 0 becomes 128 and -3 becomes 125.
    for (int i = 0; i < n; ++i)
        buf[i] = static_cast<uint8_t>(buf[i] + 128);
}

// Expands two interleaved channels in place and writes more than it reads. With n = 64 it takes 31
// pairs from the first 62 bytes and fills 128, so the caller's buffer must have room for 2 * n
// bytes after the cap of 64.
void TCreateCardPack::DecodeComplexBlock(uint8_t *data, int n)
{
    std::array<uint8_t, 64> a{}, b{}, ra{}, rb{};
    n = std::min(n, 64);
    // The coefficients not read here stay zero. With n = 64 that includes the whole finest level,
    // so neighbouring output values come out in equal pairs.
    for (int i = 0; i <= n / 2 - 2; ++i) {
        a[static_cast<size_t>(i)] = data[2 * i];
        b[static_cast<size_t>(i)] = data[2 * i + 1];
    }
    // The first pair of a block are the minute's ST levels, not coefficients.
    a[0] = b[0] = 0;
    ReorderBlock(a.data(), ra.data(), n);
    ReorderBlock(b.data(), rb.data(), n);
    InverseSumDiffTransform(ra.data(), n);
    InverseSumDiffTransform(rb.data(), n);
    std::memset(data, 128, static_cast<size_t>(2 * n));
    for (int i = 0; i < n; ++i) {
        data[2 * i] = ra[static_cast<size_t>(i)];
        data[2 * i + 1] = rb[static_cast<size_t>(i)];
    }
}

// The nine bytes at 1006 are three flag bytes, each stored three times. Code 0x05 picks table
// entry 7, byte 1 with mask 0x40, and so sets bytes 1009 to 1011. Below 0x80 only the low four
// bits count, so 0x15 gives the same; an unlisted code from 0x87 up leaves the flags at zero.
void TCreateCardPack::SetFragmentClassFlags(uint8_t code, uint8_t *fragment)
{
    std::memset(fragment + 1006, 0, 9);
    int flagByte = -1;
    uint8_t mask = 0;
    if (code < 0x80) {
        const int low = code & 0x0F;
        if (low == 15) {
            flagByte = 2;
            mask = 0x80; // ST
        } else {
            const ClassFlag &c = FragmentClassCodeTable[kLowBitsIndex[low]];
            flagByte = c.FlagByte;
            mask = c.Mask;
        }
    } else {
        switch (code) {
        case 0x80: flagByte = 2; mask = 0x40; break; // patient button
        case 0x81: case 0x83: flagByte = 2; mask = 0x04; break;
        case 0x82: case 0x84: flagByte = 2; mask = 0x08; break;
        case 0x85: flagByte = 2; mask = 0x20; break;
        case 0x86: flagByte = 2; mask = 0x10; break;
        default: break;
        }
    }
    if (flagByte >= 0)
        std::memset(fragment + 1006 + 3 * flagByte, mask, 3);
}

void TCreateCardPack::ConvertHeaderText(const uint8_t *source, uint8_t *destination, int count)
{
    // The header keeps its texts in the OEM code page; the full table keeps
    // Ё, ё and № (they sit outside the letter block), and a character the OEM
    // page lacks becomes '?', one byte for one byte.
    const QByteArray oem = CodePage::Cp1251ToCp866(QByteArray(reinterpret_cast<const char *>(source), count));
    // The converted text is in an array of its own, so source and destination may be the same
    // memory, as they are when BuildMainStream converts the header in place.
    std::memcpy(destination, oem.constData(), static_cast<size_t>(std::min(count, static_cast<int>(oem.size()))));
}

int TCreateCardPack::WriteBase64DataNode(const QByteArray &stream, pugi::xml_node element)
{
    return XmlCard::WriteDataNode(stream, element);
}

// The limit counts bytes of the single-byte code page, so a cut does not split a character. A
// shorter value leaves the rest of its field as it was, which is zero because BuildMainStream
// clears the header first.
void TCreateCardPack::CopyInfoText(int offset, const QString &value, int limit)
{
    const QByteArray bytes = CodePage::ToCp1251(value);
    const int count = std::min(static_cast<int>(bytes.size()), limit);
    std::memcpy(Header.data() + offset, bytes.constData(), static_cast<size_t>(count));
}

QByteArray TCreateCardPack::BuildMainStream(const TRecorderStreams &streams, int sourceKind, QStringList &info)
{
    SetStep(1);
    const QByteArray &hrn = streams[TRecorderStreams::HRN];
    const QByteArray &stn = streams[TRecorderStreams::STN];
    const QByteArray &arn = streams[TRecorderStreams::ARN];
    const QByteArray &frn = streams[TRecorderStreams::FRN];

    const int deviceScale = DeviceScaleFor(sourceKind, streams[TRecorderStreams::INF]);

    SetStep(3);
    Header.fill(0);

    SetStep(4);
    // The stream has one byte a minute, and what lies beyond MaxMinutes is left out of the header.
    const int minutes = Clamped(hrn.size(), MaxMinutes);
    std::memcpy(Header.data() + kHrOffset, hrn.constData(), static_cast<size_t>(minutes));

    SetStep(5);
    // From here on the header holds intervals, not rates: 60 beats a minute has become 100. The
    // fragments' fallback below relies on that.
    for (int m = 0; m < minutes; ++m)
        Header[static_cast<size_t>(kHrOffset + m)] = MeanRrFromHeartRate(Header[static_cast<size_t>(kHrOffset + m)]);
    {
        // The count is already capped, so days is 1 exactly when the cap is reached, and the text
        // is then "1d 00:00:00". A shorter recording of 90 minutes gives "01:30:00".
        const int days = minutes / MaxMinutes, rest = minutes % MaxMinutes;
        DurationText = QTime(rest / 60, rest % 60).toString(QStringLiteral("HH:mm:ss"));
        if (days > 0)
            DurationText = QString::number(days) + QStringLiteral("d ") + DurationText;
    }

    SetStep(6);
    const int stnBytes = Clamped(stn.size(), MaxMinutes * StnBlockSize);
    // An incomplete block at the end is dropped.
    const int stnBlocks = stnBytes / StnBlockSize;
    // 128 stands for level zero, so minutes without a block read as no shift.
    std::memset(Header.data() + kSt1Offset, 128, kStArraySize);
    std::memset(Header.data() + kSt2Offset, 128, kStArraySize);

    SetStep(7);
    for (int m = 0; m < stnBlocks; ++m) {
        // Adding 128 in a byte turns the signed level into an unsigned one around 128: 0xFE, which
        // is -2, becomes 126.
        const uint8_t l1 = static_cast<uint8_t>(Bytes(stn)[m * StnBlockSize] + 128);
        const uint8_t l2 = static_cast<uint8_t>(Bytes(stn)[m * StnBlockSize + 1] + 128);
        // A minute takes two neighbouring entries, so minute 3 fills entries 6 and 7.
        Header[static_cast<size_t>(kSt1Offset + 2 * m)] = Header[static_cast<size_t>(kSt1Offset + 2 * m + 1)] = l1;
        Header[static_cast<size_t>(kSt2Offset + 2 * m)] = Header[static_cast<size_t>(kSt2Offset + 2 * m + 1)] = l2;
    }

    SetStep(8);
    const int arnBytes = Clamped(arn.size(), MaxArnBytes);
    std::memcpy(Header.data() + kArnOffset, arn.constData(), static_cast<size_t>(arnBytes));

    SetStep(9);
    const int pages = Clamped(frn.size(), MaxFragments * PageSize) / PageSize;
    // An impossible time becomes 00:00, which also keeps hour * 60 + minute within 0 to 1439 for
    // the lookups below.
    auto pageTime = [&](const uint8_t *page, int &hour, int &minute) {
        hour = page[7];
        minute = page[6];
        if (hour >= 24 || minute >= 60)
            hour = minute = 0;
    };
    SetStep(10);
    int marks = 0;
    // Only button pages are marked. Those beyond kMaxMarks get no mark but still become fragments
    // in the loop further down.
    for (int p = 0; p < pages && marks < kMaxMarks; ++p) {
        const uint8_t *page = Bytes(frn) + static_cast<qsizetype>(p) * PageSize;
        if (page[3] != 0x80)
            continue;
        int hour, minute;
        pageTime(page, hour, minute);
        uint8_t *mark = Header.data() + kMarksOffset + 7 * marks;
        mark[0] = 1;
        mark[1] = mark[2] = mark[3] = static_cast<uint8_t>(hour);
        mark[4] = mark[5] = mark[6] = static_cast<uint8_t>(minute);
        ++marks;
    }

    SetStep(11);
    FragmentCount = 0;

    SetStep(12);
    // Allocated once and kept for later calls. Old contents do no harm, because a record is
    // cleared before it is filled and only the first FragmentCount records are copied out.
    if (!Fragments)
        Fragments = std::make_unique<std::array<uint8_t, FragmentSize * MaxFragments>>();
    for (int p = 0; p < pages; ++p) {
        const uint8_t *page = Bytes(frn) + static_cast<qsizetype>(p) * PageSize;
        int hour, minute;
        pageTime(page, hour, minute);
        const int pageRr = (page[1] << 8) | page[2];
        // Layout of a record: the time in bytes 0 to 5, 1000 bytes of the page from 6, the class
        // flags from 1006, the two decoded ST channels from 1015, and the interval in 1145 and
        // 1146.
        uint8_t *f = Fragments->data() + static_cast<size_t>(FragmentCount) * FragmentSize;
        std::memset(f, 0, FragmentSize);
        f[0] = f[1] = f[2] = static_cast<uint8_t>(hour);
        f[3] = f[4] = f[5] = static_cast<uint8_t>(minute);
        std::memcpy(f + 6, page + 14, 1000);
        SetFragmentClassFlags(page[3], f);
        int rr;
        // The page's interval is stored high byte first and is halved to match the unit of the
        // minute values: 180 becomes 90.
        if (pageRr >= 40) {
            rr = pageRr / 2;
        } else {
            // Too short to be a real interval: fall back to the minute before.
            int idx = hour * 60 + minute - 1;
            // A page at 10:05 uses minute 604. One at 00:00 would give -1 and uses minute 0, and a
            // time past the end uses the last minute. With no minutes at all the cleared header
            // gives 0.
            idx = std::clamp(idx, 0, std::max(minutes - 1, 0));
            rr = Header[static_cast<size_t>(kHrOffset + idx)];
        }
        // Stored low byte first, unlike in the page: 300 becomes 0x2C, 0x01.
        f[1145] = static_cast<uint8_t>(rr & 0xFF);
        f[1146] = static_cast<uint8_t>(rr >> 8);
        std::memset(f + 1015, 128, 130);
        const int o = hour * 60 + minute;
        // Counting whole blocks keeps the copy inside the stream when the page's time lies past
        // its end.
        if (o < stnBlocks)
            std::memcpy(f + 1015, Bytes(stn) + static_cast<qsizetype>(o) * StnBlockSize, StnBlockSize);
        DecodeComplexBlock(f + 1015, StnBlockSize);
        ++FragmentCount;
    }
    FragmentCountText = QString::number(FragmentCount);

    SetStep(13);
    // This lengthens the caller's own list. The added lines hold no '=', so InfoValue passes over
    // them.
    while (info.size() < 17)
        info.append(QString());
    static const struct { int Offset; int Limit; const char *Key; } kTexts[] = {
        {130, 2, "Режим_исследования"}, {258, 8, "Дата_начала"},      {266, 4, "Метка_файла"},
        {386, 5, "Время_начала"},       {391, 122, "Лечащий_врач"},   {514, 127, "Имя"},
        {642, 63, "Рег_номер"},         {706, 63, "Рег_карта"},       {770, 63, "Номер_ист_болезни"},
        {834, 63, "Номер_палаты"},      {898, 127, "Возраст_лет"},    {1026, 127, "Пол"},
        {1154, 26, "Рост_см"},          {1200, 79, "Назначенная_терапия"}, {1282, 7, "Вес_кг"},
        {1290, 109, "Адрес"}};
    // The values arrive in the Windows code page and are converted together in the next step. A
    // key missing from the info leaves its field zero.
    for (const auto &t : kTexts)
        CopyInfoText(t.Offset, InfoValue(info, QString::fromUtf8(t.Key)), t.Limit);

    SetStep(14);
    ConvertHeaderText(Header.data(), Header.data(), kTextAreaSize);
    // Bytes 1280 and 1281 lie among the texts, so they are set after the conversion, which would
    // otherwise treat them as characters. Any value other than exactly "1" counts as 0.
    Header[1280] = InfoValue(info, QStringLiteral("Вид_лечения")) == QStringLiteral("1") ? 1 : 0;
    Header[1281] = static_cast<uint8_t>(deviceScale);
    Header[1406] = 0x55;
    Header[1407] = 0xAA;

    SetStep(15);
    QByteArray main;
    main.reserve(HeaderSize + static_cast<qsizetype>(FragmentCount) * FragmentSize);
    main.append(reinterpret_cast<const char *>(Header.data()), HeaderSize);
    main.append(reinterpret_cast<const char *>(Fragments->data()), static_cast<qsizetype>(FragmentCount) * FragmentSize);
    return main;
}

void TCreateCardPack::CreateEcgCard(const QString &fileName, const TRecorderStreams &streams, int sourceKind,
                                    QStringList &info)
{
    const QByteArray main = BuildMainStream(streams, sourceKind, info);
    // Step 15 is under way: the INF area is not part of a card.
    std::array<const QByteArray *, 11> cardStreams = {
        &main,
        &streams[TRecorderStreams::GRN], &streams[TRecorderStreams::RRN], &streams[TRecorderStreams::FRN],
        &streams[TRecorderStreams::STN], &streams[TRecorderStreams::HRN], &streams[TRecorderStreams::ARN],
        &streams[TRecorderStreams::SGN], nullptr, nullptr, nullptr};
    // The array's order is the order of the data elements in the card, and a null entry is written
    // as an empty element. It holds only pointers, so main and the streams must live until this
    // call returns.
    WriteCardXml(fileName, cardStreams, info);
    // Reached only when nothing was thrown; after a failure StepText keeps its last text.
    StepText = QStringLiteral("TCreateCardPack::CreateEcgCard::Done");
}

bool TCreateCardPack::WriteCardBytes(const QString &target, const QByteArray &bytes, AtomicSave::TUnderLock *lock,
                                     QString &reason)
{
    // A start after a kill here tells that the card was not made.
    const OwnFiles::TSaveScope making(OwnFiles::RecorderCard);
    // A share takes the card in pieces; a stop is seen between them and, at
    // the latest, right before the card takes its name.
    TWorkStop *stop = Stop;
    AtomicSave::TStreamSet set;
    set.emplace_back(target, [&bytes, stop](const AtomicSave::TWriteFunction &write, QString &) {
        // A card of 600 KB goes out as 256, 256 and 88 KB. A stop and a failed write both return
        // false, which keeps an incomplete card from being placed.
        for (qint64 at = 0; at < bytes.size(); at += kCardPiece)
            if ((stop && stop->Stopped()) || !write(bytes.constData() + at, std::min(kCardPiece, bytes.size() - at)))
                return false;
        return !stop || !stop->Stopped();
    });
    std::function<bool()> beforePlace;
    if (stop)
        beforePlace = [stop] { return stop->BeginPlacing(); };
    return AtomicSave::WriteStreams(set, nullptr, &reason, AtomicSave::TLinks::ReplaceEntry, beforePlace, lock);
}

// Builds the document's nodes before touching a file, so a failure there leaves the earlier card
// and its recording as they were. Then the recording is set aside, the card is written, and the
// recording goes back if the card did not take the asked name.
void TCreateCardPack::WriteCardXml(const QString &fileName, const std::array<const QByteArray *, 11> &streams,
                                   const QStringList &info)
{
    CardFileName = CardFileNameFor(fileName);
    // Throws, so the checks below need no return after it.
    auto fail = [this](const char *text) {
        StepText = QString::fromUtf8(text);
        throw TCreateCardError(StepText);
    };

    static const char kTemplate[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Карта/>";
    pugi::xml_document doc;
    if (!doc.load_string(kTemplate, pugi::parse_full))
        fail("Невозможно загрузить шаблон карты (load error)");
    if (!doc.document_element())
        fail("Невозможно получить корневой узел файла (no root node)");
    pugi::xml_node card = doc.child("Карта");
    if (!card)
        fail("Невозможно получить корневой узел карты (no node \"Карта\")");
    pugi::xml_node cardInfo = card.append_child("Инфо_о_карте");
    if (!cardInfo)
        fail("Невозможно узел данных карты (no node \"CardInfoNode\")");
    pugi::xml_node patientInfo = card.append_child("Инфо_о_пациенте");
    if (!patientInfo)
        fail("Невозможно узел данных карты (no node \"PatientInfoNode\")");
    pugi::xml_node exam = card.append_child("Исследование_экг");
    if (!exam)
        fail("Невозможно узел данных карты (no node \"EcgExamNode\")");
    XmlCard::SetNodeAttribute(exam, "Формат", QStringLiteral("VORN"));
    XmlCard::SetNodeAttribute(exam, "Тип", QStringLiteral("1"));
    XmlCard::SetNodeAttribute(exam, "Версия", QStringLiteral("2.0"));

    // The clock is read once, so the creation and change times of a new card are equal.
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = XmlCard::FormatDateDdMmYyyy(now), time = XmlCard::FormatTimeHhNnSs(now);
    const QString program = QString::fromUtf8(XmlCard::ProgramName());
    XmlCard::SetChildText(cardInfo, "Дата_создания", date);
    XmlCard::SetChildText(cardInfo, "Время_создания", time);
    XmlCard::SetChildText(cardInfo, "Дата_изменения", date);
    XmlCard::SetChildText(cardInfo, "Время_изменения", time);
    XmlCard::SetChildText(cardInfo, "Программа_создавшая_карту", program);
    XmlCard::SetChildText(cardInfo, "Программа_изменившая_карту", program);
    XmlCard::SetNodeAttribute(XmlCard::SetChildText(cardInfo, "Формат_карты", QStringLiteral("VornDesk")), "Версия",
                              QStringLiteral("1.0"));

    // The element names serve as the info keys too; a key without a value still gets its element,
    // left empty.
    for (const char *name : XmlCard::PatientElementNames)
        XmlCard::SetChildText(patientInfo, name, InfoValue(info, QString::fromUtf8(name)));

    // CardRecording::ExamId looks the id up under this same element name, to tell whether a
    // recording belongs to the card.
    if (MeasurementId)
        XmlCard::SetChildText(exam, XmlCard::MeasurementIdElement, XmlCard::MeasurementIdText(*MeasurementId));
    pugi::xml_node data = exam.append_child("Данные_исследования");
    const QByteArray empty;
    for (int i = 0; i < XmlCard::StreamCount; ++i) {
        const QByteArray *s = streams[static_cast<size_t>(i)];
        WriteBase64DataNode(s ? *s : empty, data.append_child(XmlCard::DataElementNames[i]));
    }

    const pugi::xml_node decl = doc.first_child();
    // The declaration is a node only because the template was loaded with parse_full; pugixml's
    // default options drop it.
    if (decl.type() == pugi::node_declaration) {
        XmlCard::SetNodeAttribute(decl, "version", QStringLiteral("1.0"));
        XmlCard::SetNodeAttribute(decl, "encoding", QStringLiteral("UTF-8"));
    }

    // An earlier exam's recording under this name is not the new card's.
    QString reason;
    CardRecording::TSetAsideList moved;
    // On failure the list comes back empty and the reason already names any file left aside, so
    // there is nothing to undo here.
    if (!CardRecording::SetAside(CardFileName, moved, reason)) {
        SetStep(15);
        throw TCreateCardError(reason);
    }
    // The card appears only complete: written beside the target and renamed,
    // so an existing card survives a failed write. It takes the place of
    // what stands at its name; a link there does not lead it into another
    // patient's file.
    // Under the card's lock, the file there is still the one the user
    // agreed to replace: one another program saved since is kept, and the
    // new card goes beside it.
    const QByteArray bytes = XmlCard::SaveToBytes(doc);
    // The last function turns down a name that has a recording beside it, since the card window
    // would open that recording as the new card's.
    const CardSaveGuard::TAgreedReplace replaced = CardSaveGuard::ReplaceAgreed(
        CardFileName, Agreed, Stop,
        [this, &bytes](const QString &target, AtomicSave::TUnderLock *lock, QString &error) {
            return WriteCardBytes(target, bytes, lock, error);
        },
        [](const QString &candidate) { return CardRecording::Present(candidate).isEmpty(); });
    // Compares with the name asked for, so CardFileName must keep it until the notice below is
    // made.
    const bool beside = replaced.SavedPath != CardFileName;
    if (!replaced.Ok || beside) {
        // The recording set aside is the kept card's (or nobody's new one).
        const CardRecording::TSetAsideList stuck = CardRecording::PutBack(moved);
        // Now lists only what could not go back, and is empty when the recording returned to its
        // old name.
        moved = stuck;
        // A card saved under another name is a success and goes on below; only a failed write
        // throws.
        if (!replaced.Ok) {
            SetStep(15);
            // KeptRecording is not set on this path, so the message itself has to say where files
            // left aside lie.
            QString text = AtomicSave::CannotCreateText(replaced.SavedPath, replaced.Error);
            if (!stuck.empty())
                text += QLatin1Char('\n') + CardRecording::KeptText(stuck);
            throw TCreateCardError(text);
        }
    }
    // Made before the next line replaces CardFileName, because the text needs both the asked name
    // and the one used.
    BesideNotice = CardSaveGuard::AgreedNoticeText(replaced, CardFileName);
    CardFileName = replaced.SavedPath;
    KeptRecording = moved;
}

