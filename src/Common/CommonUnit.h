#pragma once
// Small helpers used all over the program: padding and number texts, fixed
// date and time texts, Russian plural forms, sex codes, rounding, paths and
// file sizes, removable drives, XML sniffing, and the four-column table.
// Every date/time helper names its own pattern; none keeps shared state.
#include <QString>
#include <QStringList>
#include <cstdint>

// The program's name and version as the status bar, the about box and the
// card files it writes show it.
inline constexpr char kProgramNameVersion[] = "VornDesk v3.9.91.8";
// The program's title: the main window's caption, and the name the window
// system lists the program's captionless windows by.
inline constexpr char kProgramTitle[] = "VornDesk";

class QWidget;

// Four parallel columns; rows are only added or removed whole.
class TStringList4 {
public:
    TStringList4() = default;
    virtual ~TStringList4() = default;

    void Clear();
    int GetCount() const;
    void AddRow(const QString &c0, const QString &c1, const QString &c2, const QString &c3);
    // Throws std::out_of_range for a row outside 0..GetCount()-1.
    void GetRow(int row, QString &c0, QString &c1, QString &c2, QString &c3) const;

private:
    QStringList m_cols[4];
};

// 0 for one, 1 for two to four, 2 for many ("1 час", "2 часа", "5 часов").
int PluralFormIndex(int n);

// "dd-mm-yy" (5 March 2014 gives "05-03-14"); the argument is days since 1899-12-30.
QString FormatDateDdMmYy(double date);
// "hh:mm", hours 00-23.
QString FormatTimeHhMm(double dateTime);
// Day, month and optional year separated by single non-digits; returns days
// since 1899-12-30, or 0 when the text is no valid date.
double ParseDateDdMmYy(const QString &text);
// The same with the year that anchors two-digit years given (for tests).
double ParseDateDdMmYy(const QString &text, int currentYear);

// (x, y) in the coordinates of the control's parent.
bool PointInControl(const QWidget *control, int x, int y);

// Full paths of `name` on every removable drive that holds it. Returns
// 0 success (the list may be empty), 2 when the system gave no drive list.
int FindFileOnRemovableDrives(QStringList &list, const QString &name);

QString PadText(const QString &text, bool padRight, int width, QChar fill);
// `value` with `decimals` places and the user's decimal separator, no digit
// grouping ("12,5" under a comma locale). A value that rounds to zero is
// written without a sign: "0,00", never "-0,00".
QString FixedText(double value, int decimals);
QString IntToStrZeroPad(int value, int width);
// 2 female, 1 male, 0 unknown.
int SexCodeFromText(const QString &text);
// 0 female, 1 otherwise.
int SexIndexFromText(const QString &text);

// Appends a folder separator to a non-empty path that lacks one. Paths in the
// Windows style (with backslashes and no slashes) get a backslash, all others
// the native "/", so the result can always be joined with a file name.
QString EnsureTrailingBackslash(const QString &path);

// Halves go away from zero: 2.5 -> 3, -2.5 -> -3, -0.3 -> -0.
double RoundHalfAway(double x);

// The system's temporary folder with a trailing separator; empty when none.
QString GetTempDirectory();
// 64-bit so that large attachments report their real size; 0 when unreadable.
int64_t GetFileSizeByName(const QString &path);
// Size of the first file (by name order) matching a path whose last part may
// hold wildcards; 0 when none matches.
int64_t GetFileSizeByFind(const QString &pathWithWildcards);

// True when the first 1023 bytes hold "xml", "version" and "encoding" (any
// case). Says "no" only by throwing std::runtime_error.
bool IsXmlFile(const QString &path);
// How many first bytes of a file IsXmlFile looks at.
constexpr qint64 kXmlHeadBytes = 1023;
// The same test on those bytes already read: `head` is the first
// min(size, kXmlHeadBytes) bytes of a file of `size` bytes (fewer were read
// when it is shorter). Answers without throwing.
bool IsXmlHead(const QByteArray &head, qint64 size);
