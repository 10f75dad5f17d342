/*
 * Assembles a binary card set in memory and writes it to disk. The constructor fills a usable
 * header, which a test then changes directly or through the setters, adding fragments, tail bytes
 * and sibling streams as needed. MainBytes joins header, fragments and tail as raw struct memory,
 * so the layout of those structs is the file format. Write stores that and then the siblings,
 * whose names StreamPath derives from the main path.
 */
#include "LegacyCardWriter.h"

#include "Common/CodePage.h"

#include <QFile>

#include <cstring>

namespace {
// Indexed by stream number; entry 0 is null because the main file keeps its own name, so it must
// not be looked up.
const char *const kExt[11] = {nullptr, ".grn", ".rrn", ".frn", ".stn", ".hrn", ".arn", ".sgn", ".inf", ".txt", ".lbs"};

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
} // namespace

LegacyCardWriter::LegacyCardWriter(int minutes, QDate date, QTime time)
{
    std::memcpy(Header.DeviceTag, "VORN", 4);
    EcgCardLayout::SetU16(Header.EndSignature, EcgCardLayout::EndSignature);
    Header.DeviceScale = 20;
    std::memset(Header.StLead1, 128, sizeof Header.StLead1);
    std::memset(Header.StLead2, 128, sizeof Header.StLead2);
    SetStart(date, time);
    SetMinuteRr(minutes, 80);
}

// Both values must be valid: an invalid one formats to an empty text, shorter than the fixed
// copies of 8 and 5 bytes. 21 March 2024 is stored as "21-03-24".
void LegacyCardWriter::SetStart(QDate date, QTime time)
{
    const QByteArray d = date.toString(QStringLiteral("dd-MM-yy")).toLatin1();
    const QByteArray t = time.toString(QStringLiteral("hh:mm")).toLatin1();
    std::memcpy(Header.StartDate, d.constData(), 8);
    std::memcpy(Header.StartTime, t.constData(), 5);
}

void LegacyCardWriter::SetText(uint8_t *field, int size, const QString &text)
{
    // Clearing first removes the rest of a longer earlier text. A text that fills the field is cut
    // to size and has no closing zero.
    std::memset(field, 0, static_cast<size_t>(size));
    const QByteArray oem = CodePage::ToCp866(text).left(size);
    std::memcpy(field, oem.constData(), static_cast<size_t>(oem.size()));
}

void LegacyCardWriter::SetMinuteRr(int minutes, uint8_t rr10ms)
{
    std::memset(Header.MinuteRr, 0, sizeof Header.MinuteRr);
    // Stops at 1440 minutes, one day; minutes beyond the requested number stay zero.
    for (int m = 0; m < minutes && m < 1440; ++m)
        Header.MinuteRr[m] = rr10ms;
}

TFragment LegacyCardWriter::MakeFragment(int hour, int minute, uint8_t seed)
{
    TFragment f{};
    std::memset(f.Hour, hour, 3);
    std::memset(f.Minute, minute, 3);
    // The sum wraps at 256: with seed 10 the samples run 10, 17, 24 and so on, and sample 36 is 6.
    for (int i = 0; i < 1000; ++i)
        f.Samples[i] = static_cast<uint8_t>(seed + i * 7);
    for (int i = 0; i < 128; ++i)
        f.Complex[i] = static_cast<uint8_t>(128 + (i % 9) - 4);
    f.ComplexTail[0] = f.ComplexTail[1] = 128;
    // Gives 70 to 119, so seed 130 yields 100.
    EcgCardLayout::SetU16(f.Rr, static_cast<uint16_t>(70 + seed % 50));
    return f;
}

QByteArray LegacyCardWriter::EncodeRrn(const std::vector<std::pair<int, uint8_t>> &intervals)
{
    QByteArray out;
    for (const auto &[ms, code] : intervals) {
        // Whole 5 ms units; the remainder is dropped. 800 ms is stored as 160 and the code. 1500
        // ms is 300 units, stored as 255, the code, 0x2C, 0x01. The value 255 itself must take the
        // long form, as that byte marks it.
        const int value = ms / 5;
        if (value < 255) {
            out.append(static_cast<char>(value));
            out.append(static_cast<char>(code));
        } else {
            out.append(static_cast<char>(255));
            out.append(static_cast<char>(code));
            out.append(static_cast<char>(value & 0xFF));
            out.append(static_cast<char>((value >> 8) & 0xFF));
        }
    }
    return out;
}

QByteArray LegacyCardWriter::StnBlock(int8_t level1, int8_t level2, const std::vector<std::pair<int8_t, int8_t>> &coeffs)
{
    QByteArray b(64, '\0');
    b[0] = static_cast<char>(level1);
    b[1] = static_cast<char>(level2);
    // Pairs start at byte 2, after the levels; the thirtieth fills bytes 60 and 61, and further
    // ones are ignored.
    for (size_t j = 0; j < coeffs.size() && j < 30; ++j) {
        b[static_cast<qsizetype>(2 * (j + 1))] = static_cast<char>(coeffs[j].first);
        b[static_cast<qsizetype>(2 * (j + 1) + 1)] = static_cast<char>(coeffs[j].second);
    }
    return b;
}

QByteArray LegacyCardWriter::FrnPage(int hour, int minute, uint16_t position5ms)
{
    QByteArray p(1024, '\0');
    p[4] = static_cast<char>(position5ms & 0xFF);
    p[5] = static_cast<char>(position5ms >> 8);
    // Minute comes before hour here, the reverse of the parameters.
    p[6] = static_cast<char>(minute);
    p[7] = static_cast<char>(hour);
    return p;
}

QByteArray LegacyCardWriter::MainBytes() const
{
    QByteArray out(reinterpret_cast<const char *>(&Header), sizeof Header);
    for (const TFragment &f : Fragments)
        out.append(reinterpret_cast<const char *>(&f), sizeof f);
    out.append(Tail);
    return out;
}

bool LegacyCardWriter::Write(const QString &mainPath) const
{
    if (!WriteBytes(mainPath, MainBytes()))
        return false;
    // Stops at the first failure or bad index and leaves the files written before it in place.
    for (const auto &[index, bytes] : Siblings) {
        if (index < 1 || index > 10)
            return false;
        if (!WriteBytes(StreamPath(mainPath, index), bytes))
            return false;
    }
    return true;
}

QString LegacyCardWriter::StreamPath(const QString &mainPath, int index)
{
    if (index < 1 || index > 10)
        return mainPath;
    const qsizetype slash = mainPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = mainPath.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last slash: stream 2 of "/a/card.dat" is "/a/card.rrn", but
    // "/a.b/card" becomes "/a.b/card.rrn".
    return (dot > slash ? mainPath.left(dot) : mainPath) + QLatin1String(kExt[index]);
}
