/*
 * Builds a card's file name from the patient name and exam start, optionally spelled in Latin
 * letters, and places it in a folder. It also filters the patient's key lines for the card
 * builder.
 */
#include "RegEcgCardUnit.h"

#include "Common/FileNameSanitizer.h"

namespace {

// А..Я in code page 1251 order; the lower-case forms follow from them.
const char *const kUpperLatin[32] = {"A", "B", "V", "G", "D",  "E", "J",  "Z",    "I", "Y", "K",
                                     "L", "M", "N", "O", "P",  "R", "S",  "T",    "U", "F", "H",
                                     "C", "CH", "SH", "SHCH", "'", "Y", "", "E", "YU", "YA"};

QString LatinFor(QChar c)
{
    const char16_t u = c.unicode();
    // The offset from А is the table index: Щ is U+0429, 0x0429 - 0x0410 = 25, which holds "SHCH".
    if (u >= 0x0410 && u <= 0x042F)
        return QString::fromLatin1(kUpperLatin[u - 0x0410]);
    if (u >= 0x0430 && u <= 0x044F)
        return QString::fromLatin1(kUpperLatin[u - 0x0430]).toLower();
    // Ё and ё lie outside the two runs of 32 letters, so they are tested apart.
    if (u == 0x0401)
        return QStringLiteral("YO");
    if (u == 0x0451)
        return QStringLiteral("yo");
    return QString(c);
}

} // namespace

QString TransliterateName(const QString &text)
{
    static const QString replaced = QStringLiteral("/\\:*?<>| \u00AB\"");
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text)
        out += replaced.contains(c) ? QStringLiteral("_") : LatinFor(c);
    return out;
}

QString CardStartText(const QDate &date, const QTime &time)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH-mm-ss"));
}

QString CardBaseName(const QString &patientName, const QDate &date, const QTime &time, bool transliterate)
{
    QString base = patientName + QLatin1Char(' ') + CardStartText(date, time);
    // Runs over the date and time too, so the spaces around them also become "_"; sanitizing comes
    // last and has the final word on the name.
    if (transliterate)
        base = TransliterateName(base);
    return SanitizeFileName(base);
}

QString CardFilePath(const QString &location, const QString &baseName)
{
    QString path;
    FileInFolder(location, baseName + QStringLiteral(".vorn"), path);
    return path;
}

QStringList ExamDescription(const TRamCardPatient &patient)
{
    QStringList out;
    // A key without a value ends in "=", which is what drops it.
    for (const QString &line : RamCardInfo(patient))
        if (!line.endsWith(QLatin1Char('=')))
            out << line;
    return out;
}
