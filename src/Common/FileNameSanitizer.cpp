/*
 * Makes file names from outside text in two ways. SanitizeFileName repairs a name and never
 * returns an empty one; FileInFolder joins that result to a folder and checks where it would land.
 * TypedFileName refuses instead, giving the reason in Refusal, and fills Path last, so a refused
 * name has none.
 */
#include "FileNameSanitizer.h"

#include "TypedText.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool Unsafe(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// Only dots in front and blanks at the end go: "..a. " becomes "a.".
QString StripEnds(QString s)
{
    int lead = 0;
    while (lead < s.size() && s.at(lead) == QLatin1Char('.'))
        ++lead;
    s.remove(0, lead);
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

} // namespace

QString SanitizeFileName(const QString &name, int maxLength)
{
    QString s = name;
    for (QChar &c : s)
        if (Unsafe(c))
            c = QLatin1Char('_');
    // Replacing comes first: "../a" turns into ".._a" and then "_a".
    s = StripEnds(s);
    // A cut can end in a new blank: "ab cd" cut to 3 is "ab ", then "ab".
    if (maxLength > 0 && s.size() > maxLength)
        s = StripEnds(s.left(maxLength));
    return s.isEmpty() ? QStringLiteral("_") : s;
}

bool FileInFolder(const QString &folder, const QString &name, QString &path)
{
    path.clear();
    if (folder.isEmpty())
        return false;
    const QString dir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString candidate = dir + QLatin1Char('/') + SanitizeFileName(name);
    // Compare real folders, so a link inside the chosen folder cannot lead out.
    const QString parent = QFileInfo(candidate).absolutePath();
    // canonicalFilePath is empty for a folder that does not exist; then only the paths as text are
    // compared.
    const QString real = QFileInfo(dir).canonicalFilePath();
    if (QDir::cleanPath(parent) != dir || (!real.isEmpty() && QFileInfo(parent).canonicalFilePath() != real))
        return false;
    path = candidate;
    return true;
}

// Unlike StripEnds this drops dots at the end as well, in any mix with blanks.
QString TrimNameEnd(QString stem)
{
    while (!stem.isEmpty() && (stem.back() == QLatin1Char('.') || stem.back().isSpace()))
        stem.chop(1);
    return stem;
}

TTypedFileName TypedFileName(const QString &typed, const QString &extension, const QStringList &others)
{
    TTypedFileName out;
    const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
    // Folder keeps its slash, so Path is a plain joining of the parts.
    out.Folder = slash < 0 ? QString() : typed.left(slash + 1);
    const QString asTyped = typed.mid(slash + 1);
    // A character the name cannot keep (a tab, a line feed, a backslash,
    // which the clinic's other machines read as a folder) is refused as
    // typed, never turned into another nor dropped with the blanks at its end.
    QString refused = TypedText::Refused(asTyped, TypedText::TStore::Unicode, true);
    if (asTyped.contains(QLatin1Char('\\')))
        refused += QLatin1Char('\\');
    if (!refused.isEmpty()) {
        out.Refusal = QStringLiteral("Имя файла не может содержать эти символы:\n") + TypedText::ShownList(refused);
        return out;
    }
    const QString name = TrimNameEnd(asTyped);
    if (name.isEmpty()) {
        out.Refusal = QStringLiteral("Укажите имя файла");
        out.Unnamed = true;
        return out;
    }
    if (name.startsWith(QLatin1Char('.'))) {
        out.Refusal = QStringLiteral("Имя файла не может начинаться с точки:\n") + name;
        return out;
    }
    out.Stem = name;
    out.Extension = extension;
    // The format's own extension is tried first, and the first match wins.
    QStringList known{extension};
    known += others;
    for (const QString &ext : known)
        if (!ext.isEmpty() && name.size() > ext.size() && name.endsWith(ext, Qt::CaseInsensitive)) {
            out.Extension = name.right(ext.size());
            // "scan. .PDF" gives the stem "scan" and keeps the extension ".PDF" as typed.
            out.Stem = TrimNameEnd(name.left(name.size() - ext.size()));
            break;
        }
    if (out.Stem.isEmpty()) {
        // " .pdf": an extension with no name before it.
        out.Refusal = QStringLiteral("Укажите имя файла");
        out.Unnamed = true;
        return out;
    }
    out.Path = out.Folder + out.FileName();
    return out;
}
