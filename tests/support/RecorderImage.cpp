/*
 * Makes up recorder memory from a seed and turns it into the forms a reader takes. MakeContent
 * fills a TRecorderContent, whose Streams method encodes it into eight byte streams; BuildImage
 * lays those out in one image with a directory, and DumpSizeFor and DumpFromImage choose and cut a
 * dump from it. A banked address maps to image offset bank * 0x8000 + address, with addresses from
 * 0x8000 up. BuildImage writes its own directory, so directory edits belong after it.
 */
#include "RecorderImage.h"

#include "Common/CodePage.h"
#include "LegacyCardWriter.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <random>

namespace RecorderImage {

namespace {

// Raw engine output only: distributions differ between standard libraries.
class Rng
{
public:
    explicit Rng(uint32_t seed) : Engine(seed) {}
    // Both bounds can come out: Range(-8, 8) takes the output modulo 17 and subtracts 8. hi must
    // not be below lo; hi = lo - 1 would divide by zero.
    int Range(int lo, int hi) { return lo + static_cast<int>(Engine() % static_cast<uint32_t>(hi - lo + 1)); }

private:
    std::mt19937 Engine;
};

constexpr qint64 kImageSize = 0x200000;

// Six bytes per entry: start bank, end bank, then both addresses low byte first; entry 2 sits at
// 0x7F0C. Banks 0..31 fit in the upper five bits, and the zero low bits keep a bank byte apart
// from the 0xFF end mark. Entries go to DirectoryAddress even when the word at 0x7FFC points
// elsewhere.
void PutEntry(QByteArray &image, int entry, int s, int e, int a, int z)
{
    uint8_t *d = reinterpret_cast<uint8_t *>(image.data()) + DirectoryAddress + 6 * entry;
    d[0] = static_cast<uint8_t>(s << 3);
    d[1] = static_cast<uint8_t>(e << 3);
    d[2] = static_cast<uint8_t>(a & 0xFF);
    d[3] = static_cast<uint8_t>(a >> 8);
    d[4] = static_cast<uint8_t>(z & 0xFF);
    d[5] = static_cast<uint8_t>(z >> 8);
}

} // namespace

QByteArray TRecorderContent::RrnBytes() const
{
    std::vector<std::pair<int, uint8_t>> intervals;
    intervals.reserve(Rr.size());
    for (const TRrEntry &r : Rr)
        intervals.push_back({r.Value * 5, r.Code});
    return LegacyCardWriter::EncodeRrn(intervals);
}

QByteArray TRecorderContent::StnBytes() const
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(St.size()) * 64);
    std::vector<std::pair<int8_t, int8_t>> coeffs(30);
    for (const TStBlock &b : St) {
        for (size_t j = 0; j < coeffs.size(); ++j)
            coeffs[j] = {b.Coef1[j], b.Coef2[j]};
        out += LegacyCardWriter::StnBlock(b.Level1, b.Level2, coeffs);
    }
    return out;
}

QByteArray TRecorderContent::FrnBytes() const
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(Fragments.size()) * 1024);
    for (const TFragmentPage &f : Fragments) {
        // The bytes set below are written over the page FrnPage returns, so it must hold at least
        // 1024: 14 before the samples, 1000 of samples and 10 of filler.
        QByteArray page = LegacyCardWriter::FrnPage(f.Hour, f.Minute, static_cast<uint16_t>(f.Position));
        uint8_t *p = reinterpret_cast<uint8_t *>(page.data());
        p[0] = 0x5A;
        p[1] = static_cast<uint8_t>(f.PageRr >> 8);
        p[2] = static_cast<uint8_t>(f.PageRr & 0xFF);
        p[3] = f.ClassCode;
        std::memcpy(p + 14, f.Samples.data(), 1000);
        std::memset(p + 1014, 0xEE, 10);
        out += page;
    }
    return out;
}

TRecorderStreams TRecorderContent::Streams() const
{
    TRecorderStreams s;
    s[TRecorderStreams::GRN] = Grn;
    s[TRecorderStreams::RRN] = RrnBytes();
    s[TRecorderStreams::FRN] = FrnBytes();
    s[TRecorderStreams::STN] = StnBytes();
    s[TRecorderStreams::HRN] = QByteArray(reinterpret_cast<const char *>(HeartRate.data()),
                                          static_cast<qsizetype>(HeartRate.size()));
    s[TRecorderStreams::ARN] = Arn;
    s[TRecorderStreams::SGN] = Sgn;
    s[TRecorderStreams::INF] = Inf;
    return s;
}

// The length takes one byte, so text may hold at most 255 bytes. InfRecord(2, "SN 004217") gives
// 2, 9 and the nine characters.
QByteArray InfRecord(uint8_t tag, const QByteArray &text)
{
    QByteArray r;
    r.append(static_cast<char>(tag));
    r.append(static_cast<char>(text.size()));
    r.append(text);
    return r;
}

// All parts draw from one Rng in a fixed order, so adding, removing or moving a draw changes what
// is generated after it for the same seed.
TRecorderContent MakeContent(int minutes, int fragments, uint32_t seed)
{
    Rng rng(seed);
    TRecorderContent c;

    c.HeartRate.resize(static_cast<size_t>(minutes));
    for (int m = 0; m < minutes; ++m) {
        // A slow day/night swing with noise.
        const double swing = 15.0 * std::sin(2.0 * 3.14159265358979 * m / 1440.0);
        // The swing adds at most 15 either way and the noise 8, so values stay within 47..93 and
        // the division by bpm below never meets zero.
        c.HeartRate[static_cast<size_t>(m)] = static_cast<uint8_t>(std::clamp(70 + static_cast<int>(swing) + rng.Range(-8, 8), 40, 180));
    }

    // Beats follow the heart rate; a few pauses need the escaped form.
    for (int m = 0; m < minutes; ++m) {
        const int bpm = c.HeartRate[static_cast<size_t>(m)];
        int elapsed = 0;
        while (elapsed < 60000) {
            // At 70 bpm, 857 ms with jitter is 817..897 ms, or 163..179 units. At 47 bpm the
            // result can reach 263, so slow beats may need the escaped form too.
            int value = (60000 / bpm + rng.Range(-40, 40)) / 5;
            uint8_t code = static_cast<uint8_t>(rng.Range(0, 30));
            const int roll = rng.Range(0, 999);
            if (roll < 3)
                value = rng.Range(255, 600); // pause of 1.3..3 s
            else if (roll < 10)
                code = 255;                  // flagged beat
            c.Rr.push_back({value, code});
            elapsed += value * 5;
        }
    }

    c.St.resize(static_cast<size_t>(minutes));
    for (TStBlock &b : c.St) {
        b.Level1 = static_cast<int8_t>(rng.Range(-20, 20));
        b.Level2 = static_cast<int8_t>(rng.Range(-20, 20));
        for (int j = 0; j < 30; ++j) {
            b.Coef1[static_cast<size_t>(j)] = static_cast<int8_t>(rng.Range(-12, 12));
            b.Coef2[static_cast<size_t>(j)] = static_cast<int8_t>(rng.Range(-12, 12));
        }
    }

    static const uint8_t kCodes[] = {0x00, 0x02, 0x05, 0x09, 0x0C, 0x0D, 0x1F, 0x80, 0x81, 0x82, 0x85, 0x86, 0x90, 0x33};
    fragments = std::min(fragments, 640);
    for (int i = 0; i < fragments; ++i) {
        TFragmentPage f;
        // Spreads the pages evenly from minute 0: 4 pages over 60 minutes fall on 0, 15, 30 and
        // 45. The product is taken in 64 bits so that it does not overflow.
        const int at = minutes > 0 ? static_cast<int>(static_cast<long long>(i) * minutes / std::max(fragments, 1)) : 0;
        f.Hour = at / 60;
        f.Minute = at % 60;
        f.ClassCode = kCodes[static_cast<size_t>(i) % sizeof(kCodes)];
        // Every seventh page gets an RR under 200 ms. As kCodes has 14 entries, these pages always
        // meet codes 0x09 and 0x85; a table of another length changes that pairing.
        f.PageRr = (i % 7 == 3) ? rng.Range(0, 39) : rng.Range(80, 400);
        f.Position = rng.Range(0, 11999);
        for (int s = 0; s < 500; ++s) {
            const double t = s / 100.0;
            f.Samples[static_cast<size_t>(2 * s)] = static_cast<uint8_t>(128 + static_cast<int>(40 * std::sin(6.28 * t)) + rng.Range(-2, 2));
            f.Samples[static_cast<size_t>(2 * s + 1)] = static_cast<uint8_t>(128 + static_cast<int>(25 * std::cos(6.28 * t)) + rng.Range(-2, 2));
        }
        c.Fragments.push_back(f);
    }

    // One block per six minutes, and one even for 0 minutes; 1440 minutes give 240.
    const int blocks = std::min(254, std::max(1, minutes / 6));
    c.Grn.resize(blocks * 128);
    for (char &b : c.Grn)
        b = static_cast<char>(rng.Range(-30, 30));

    const int periods = std::min(288, minutes / 5);
    c.Arn.resize(periods * 14);
    for (char &b : c.Arn)
        b = static_cast<char>(rng.Range(0, 3) == 0 ? rng.Range(1, 9) : 0);

    c.Sgn.resize(300);
    for (char &b : c.Sgn)
        b = static_cast<char>(rng.Range(0, 255));

    c.Inf = InfRecord(1, "VORN v3.2") + InfRecord(2, "SN 004217");
    return c;
}

QByteArray BuildImage(const TRecorderStreams &streams)
{
    QByteArray image(kImageSize, '\0');
    SetDirectoryAddress(image, DirectoryAddress);
    qint64 offset = 0x8000;
    for (int i = 0; i < 7; ++i) {
        const QByteArray &s = streams[i];
        qint64 end = offset + s.size();
        // An area that crosses banks cannot end on the last byte of a window
        // (that address means "the whole bank"): start one byte later.
        const int startBank = static_cast<int>((offset >> 15) - 1);
        // Example: 0xFFFF bytes from offset 0x8000 would end at 0x17FFF, address 0xFFFF of bank 1.
        // Moved up, the area ends at 0x18000, address 0x8000 of bank 2.
        if ((end & 0x7FFF) == 0x7FFF && ((end >> 15) - 1) > startBank) {
            ++offset;
            ++end;
        }
        Q_ASSERT(end <= kImageSize);
        std::memcpy(image.data() + offset, s.constData(), static_cast<size_t>(s.size()));
        // Worked out again because the shift can carry the start into the next bank (0xFFFF to
        // 0x10000). Offset 0x12345 becomes bank 1, address 0xA345.
        const int s0 = static_cast<int>((offset >> 15) - 1);
        const int a = static_cast<int>((offset & 0x7FFF) | 0x8000);
        int e = static_cast<int>((end >> 15) - 1);
        int z = static_cast<int>((end & 0x7FFF) | 0x8000);
        if (s.isEmpty()) {
            e = s0;
            z = a;
        }
        PutEntry(image, i, s0, e, a, z);
        offset = end;
    }
    const QByteArray &inf = streams[TRecorderStreams::INF];
    if (!inf.isEmpty()) {
        // 0x7000 + 0xF00 is 0x7F00, where the directory starts; a longer INF would run into it.
        Q_ASSERT(inf.size() <= 0xF00);
        std::memcpy(image.data() + 0x7000, inf.constData(), static_cast<size_t>(inf.size()));
        PutEntry(image, 7, 0, 0, 0x7000, 0x7000 + static_cast<int>(inf.size()));
        SetDirectoryEnd(image, 8);
    } else {
        SetDirectoryEnd(image, 7);
    }
    return image;
}

// The size alone picks the start. Both small sizes end at image offset 0x88000 and both large ones
// at 0x108000; they differ in whether the first 0x6000 bytes are included.
QByteArray DumpFromImage(const QByteArray &image, qint64 size)
{
    qint64 from;
    if (size == SmallDumpFrom6000 || size == LargeDumpFrom6000)
        from = 0x6000;
    else if (size == SmallDumpFrom0 || size == LargeDumpFrom0)
        from = 0;
    else
        return {};
    return image.mid(from, size);
}

qint64 DumpSizeFor(const QByteArray &image)
{
    // Highest image byte in use decides; the directory names every area.
    const auto *d = reinterpret_cast<const uint8_t *>(image.constData());
    const int dir = d[0x7FFC] | (d[0x7FFD] << 8);
    qint64 top = 0;
    for (int i = 0; i < 16; ++i) {
        const uint8_t *e = d + dir + 6 * i;
        if (e[0] == 0xFF || e[1] == 0xFF)
            break;
        const int eb = e[1] >> 3;
        const int z = e[4] | (e[5] << 8);
        // Below 0x8000 lies fixed memory, where the bank does not count. The end address itself is
        // included, hence the + 1: bank 16, address 0x8000 gives 0x88001, one byte too many for
        // the small dump.
        const qint64 end = z >= 0x8000 ? static_cast<qint64>(eb) * 0x8000 + z + 1 : z + 1;
        top = std::max(top, end);
    }
    return top <= 0x6000 + SmallDumpFrom6000 ? SmallDumpFrom6000 : LargeDumpFrom6000;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList DiaryLines(const TDiaryPatient &p)
{
    QStringList l;
    for (int i = 0; i < 20; ++i)
        l << QString();
    l[0] = QStringLiteral("Дневник пациента");
    l[1] = p.Surname;
    l[2] = p.FirstName;
    l[3] = p.Patronymic;
    l[4] = p.Sex;
    l[5] = p.Age;
    l[6] = p.Height;
    l[7] = p.Weight;
    l[10] = p.HistNumber;
    l[12] = p.Stamp;
    l[14] = QStringLiteral("10:30 подъём по лестнице, ощущение сердцебиения");
    return l;
}

bool WriteDiary(const QString &ramPath, const QStringList &lines)
{
    // completeBaseName drops only the last suffix, so "a.b.ram" gets "a.b.txt".
    const QFileInfo fi(ramPath);
    return WriteFile(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".txt"),
                     CodePage::ToCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

void SetDirectoryEntry(QByteArray &image, int entry, int startBank, int endBank, int startAddress, int endAddress)
{
    PutEntry(image, entry, startBank, endBank, startAddress, endAddress);
}

void SetDirectoryEnd(QByteArray &image, int entry)
{
    uint8_t *d = reinterpret_cast<uint8_t *>(image.data()) + DirectoryAddress + 6 * entry;
    std::memset(d, 0xFF, 6);
}

// Low byte first: 0x7F00 is stored as 00 7F. Only this word changes; the entries are not moved.
void SetDirectoryAddress(QByteArray &image, int address)
{
    image[0x7FFC] = static_cast<char>(address & 0xFF);
    image[0x7FFD] = static_cast<char>(address >> 8);
}

int MeanRr10ms(int bpm)
{
    if (bpm == 0)
        return 0;
    // Adding half the divisor rounds: 70 bpm gives 6035 / 70 = 86, where 6000 / 70 would give 85.
    // At 23 bpm the result is 261 and the cap applies.
    const int q = (6000 + bpm / 2) / bpm; // same rounding as "remainder doubled"
    return std::min(q, 255);
}

} // namespace RecorderImage
