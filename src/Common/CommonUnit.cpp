/*
 * Holds independent helpers for texts, dates, rounding, paths and file checks, and a table of four
 * parallel columns. Dates travel as day counts, converted through DelphiTime; the date parser
 * first evens out the separators and then scans left to right with one shared position. Several
 * helpers rest on others: zero padding on PadText, the sex index on the sex code, and IsXmlFile on
 * IsXmlHead, which judges the bytes it has read. Most failures come back as a zero, empty or code
 * result, while GetRow and IsXmlFile throw.
 */
#include "CommonUnit.h"

#include "DelphiTime.h"
#include "platform/RemovableDrives.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

void TStringList4::Clear()
{
    for (auto &c : m_cols)
        c.clear();
}

int TStringList4::GetCount() const
{
    // One column can speak for all, as AddRow appends to all four and Clear empties all four.
    return static_cast<int>(m_cols[0].size());
}

void TStringList4::AddRow(const QString &c0, const QString &c1, const QString &c2, const QString &c3)
{
    m_cols[0].append(c0);
    m_cols[1].append(c1);
    m_cols[2].append(c2);
    m_cols[3].append(c3);
}

void TStringList4::GetRow(int row, QString &c0, QString &c1, QString &c2, QString &c3) const
{
    if (row < 0 || row >= GetCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(row) + ")");
    c0 = m_cols[0][row];
    c1 = m_cols[1][row];
    c2 = m_cols[2][row];
    c3 = m_cols[3][row];
}

int PluralFormIndex(int n)
{
    // Remainders keep the sign of n, as the callers' counts never go negative
    // on purpose; a negative count simply falls to the "many" form.
    const int r100 = n % 100;
    // The teens go first because their last digit would mislead: 12 and 111 take form 2, while 22
    // takes form 1 and 21 form 0.
    if (r100 >= 11 && r100 <= 14)
        return 2;
    const int r10 = n % 10;
    if (r10 == 1)
        return 0;
    if (r10 >= 2 && r10 <= 4)
        return 1;
    return 2;
}

QString FormatDateDdMmYy(double date)
{
    return DelphiTime::ToDate(date).toString(QStringLiteral("dd-MM-yy"));
}

QString FormatTimeHhMm(double dateTime)
{
    return DelphiTime::ToTime(dateTime).toString(QStringLiteral("HH:mm"));
}

namespace {

// One run of digits; stops after the digit that takes the value to 1000 or
// more, as the classic date scanner does.
bool ScanNumber(const QString &s, int &pos, int &value, int &digits)
{
    value = 0;
    digits = 0;
    // "12345" is read as 1234 and leaves the 5, so the value cannot overflow. The digit count
    // includes leading zeros, which lets the caller tell "05" from "0005".
    while (pos < s.size() && s[pos].isDigit() && s[pos].unicode() < 128 && value < 1000) {
        value = value * 10 + (s[pos].unicode() - '0');
        ++digits;
        ++pos;
    }
    return digits > 0;
}

bool ScanSeparator(const QString &s, int &pos)
{
    if (pos < s.size() && s[pos] == QLatin1Char('-')) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

namespace {
// This year on the local calendar. Asked for every card a listing reads:
// the C library's own conversion, not a QDateTime, whose local time is
// worked out under one lock for the whole program.
int CurrentLocalYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own structure, so threads do not share a result; tm_year
    // counts from 1900.
    if (!localtime_r(&now, &local))
        return QDate::currentDate().year();
    return local.tm_year + 1900;
}
} // namespace

double ParseDateDdMmYy(const QString &text)
{
    return ParseDateDdMmYy(text, CurrentLocalYear());
}

double ParseDateDdMmYy(const QString &text, int currentYear)
{
    QString s = text;
    // "5.3.14" and "5/3/14" thus scan alike. Only one separator is taken between numbers, so two
    // in a row make the text invalid.
    for (QChar &c : s)
        if (!(c.unicode() >= '0' && c.unicode() <= '9'))
            c = QLatin1Char('-');

    int pos = 0;
    int day = 0, month = 0, year = currentYear, digits = 0;
    if (!ScanNumber(s, pos, day, digits) || !ScanSeparator(s, pos) || !ScanNumber(s, pos, month, digits))
        return 0;
    // "05.03" and "05.03." both end here and keep the current year.
    if (ScanSeparator(s, pos) && pos < s.size()) {
        int y = 0;
        if (!ScanNumber(s, pos, y, digits))
            return 0;
        if (digits <= 2) {
            // Two-digit years fall within 50 years before and 49 after now.
            const int threshold = currentYear - 50;
            // For 2024 the threshold is 1974: 80 becomes 1980 and stays, 30 becomes 1930, lies
            // below it and moves to 2030.
            y += threshold / 100 * 100;
            if (y < threshold)
                y += 100;
        }
        year = y;
        // One closing separator is allowed, such as a final dot or space; anything left after it
        // fails the length check.
        ScanSeparator(s, pos);
    }
    if (pos != s.size())
        return 0;
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return 0;
    return DelphiTime::FromDate(QDate(year, month, day));
}

bool PointInControl(const QWidget *control, int x, int y)
{
    if (!control)
        return false;
    const QRect g = control->geometry();
    // The far edges are exclusive. They are built from the width and height because QRect::right()
    // and bottom() lie one pixel short of them.
    return x >= g.left() && x < g.left() + g.width() && y >= g.top() && y < g.top() + g.height();
}

int FindFileOnRemovableDrives(QStringList &list, const QString &name)
{
    // Cleared before the drives are asked, so a failure does not leave old paths in the list.
    list.clear();
    QStringList roots;
    if (!RemovableDrives::RemovableRoots(roots))
        return 2;
    for (const QString &root : roots) {
        const QString path = EnsureTrailingBackslash(root) + name;
        if (QFileInfo::exists(path))
            list.append(path);
    }
    return 0;
}

QString PadText(const QString &text, bool padRight, int width, QChar fill)
{
    // A text already wide enough comes back whole; padding never cuts.
    if (text.size() >= width)
        return text;
    const QString pad(width - text.size(), fill);
    return padRight ? text + pad : pad + text;
}

QString FixedText(double value, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString magnitude = locale.toString(std::fabs(value), 'f', decimals);
    // The sign is decided on the rounded digits: with two decimals, -0.004 gives only zeros and
    // loses it, while -0.006 rounds to 0.01 and keeps it.
    const bool zero = std::none_of(magnitude.begin(), magnitude.end(),
                                   [](QChar c) { return c.isDigit() && c != QLatin1Char('0'); });
    return value < 0 && !zero ? locale.negativeSign() + magnitude : magnitude;
}

QString IntToStrZeroPad(int value, int width)
{
    return PadText(QString::number(value), false, width, QLatin1Char('0'));
}

int SexCodeFromText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return 0;
    // Only the first letter counts, Latin or Cyrillic, in either case, so both a full word and its
    // initial work.
    const QChar c = t[0];
    if (c == QLatin1Char('f') || c == QChar(0x0436)) // ж
        return 2;
    if (c == QLatin1Char('m') || c == QChar(0x043C)) // м
        return 1;
    return 0;
}

int SexIndexFromText(const QString &text)
{
    return SexCodeFromText(text) == 2 ? 0 : 1;
}

QString EnsureTrailingBackslash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/')))
        return path;
    // "C:\Temp" gets a backslash; a mixed path, or a bare name without separators, gets a slash.
    const bool windowsStyle = path.contains(QLatin1Char('\\')) && !path.contains(QLatin1Char('/'));
    return path + (windowsStyle ? QLatin1Char('\\') : QLatin1Char('/'));
}

double RoundHalfAway(double x)
{
    const bool negative = x < 0 || std::isnan(x);
    const double a = std::fabs(x);
    const double f = std::floor(a);
    // The fraction is compared rather than 0.5 added before the floor, since that sum can itself
    // round up: 0.49999999999999994 would become 1. Working on the magnitude makes -2.5 go through
    // 2.5 and 3 to -3.
    const double r = (a - f >= 0.5) ? f + 1 : f;
    return negative ? -r : r;
}

QString GetTempDirectory()
{
    const QString t = QDir::tempPath();
    if (t.isEmpty())
        return {};
    return EnsureTrailingBackslash(QDir::toNativeSeparators(t));
}

int64_t GetFileSizeByName(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.size();
}

int64_t GetFileSizeByFind(const QString &pathWithWildcards)
{
    const QFileInfo fi(pathWithWildcards);
    QDir dir = fi.absoluteDir();
    // Hidden and system files are asked for explicitly, as the listing would otherwise pass over
    // them and report 0.
    const QFileInfoList hits =
        dir.entryInfoList(QStringList{fi.fileName()}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (hits.isEmpty())
        return 0;
    return hits.first().size();
}

bool IsXmlFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Невозможно открыть файл \"%1\"").arg(path).toStdString());
    const qint64 size = f.size();
    // The empty message marks a file that was read but is not XML; a file that cannot be opened
    // throws with a text.
    if (!IsXmlHead(f.read(std::min(size, kXmlHeadBytes)), size))
        throw std::runtime_error("");
    return true;
}

bool IsXmlHead(const QByteArray &head, qint64 size)
{
    const qint64 n = std::min(size, kXmlHeadBytes);
    // An empty file is no XML, and a head shorter than promised means the read failed part way.
    if (n <= 0 || head.size() < n)
        return false;
    QByteArray buf = head.left(n);
    // Only the text before the first zero byte counts, so a UTF-16 file, with zero bytes beside
    // its ASCII letters, is answered with no.
    const qsizetype zero = buf.indexOf('\0');
    if (zero >= 0)
        buf.truncate(zero);
    // Only ASCII words are looked for, so byte-wise lower-casing is enough.
    const QByteArray low = buf.toLower();
    return low.contains("xml") && low.contains("version") && low.contains("encoding");
}
