#pragma once
// One rule for every file name built from outside text (a typed patient
// name, a patient file, a card field): such text must never change which
// folder a file lands in.
#include <QString>
#include <QStringList>

// Replaces "/", "\", NUL and control characters with "_", strips leading
// dots and trailing blanks, and gives "_" when nothing is left. With a
// `maxLength` above 0 the result is cut to that many characters (and
// stripped again, so a cut never ends in a blank).
QString SanitizeFileName(const QString &name, int maxLength = 0);

// `folder` + the sanitised `name`. False (and `path` empty) when the result
// would not lie directly in `folder`.
bool FileInFolder(const QString &folder, const QString &name, QString &path);

// A file name the user typed for a file of one format, as every road that
// writes such a name takes it (exports, print to a file, saved data).
struct TTypedFileName {
    QString Folder;    // as typed; empty when none was
    QString Stem;      // the name without its extension
    QString Extension; // as typed when it is one of the format's, else the format's own
    QString Path;      // Folder, Stem and Extension: the file written
    // Why the name cannot be used (the box says it); empty when it can.
    QString Refusal;
    // Refused for having no name at all (a road may say so in its own words).
    bool Unnamed = false;
    bool Ok() const { return Refusal.isEmpty(); }
    QString FileName() const { return Stem + Extension; }
};

// The rule: the name is kept as typed (dates and initials hold dots:
// "Иванов 14.03", "Petrov A.V"); blanks and dots at its end and before the
// extension are dropped, as the file systems of the clinic's other machines
// drop them; a name with "\" or a control character is refused; the format's
// `extension` (".pdf") is added unless the name ends with it or with one of
// `others` (".jpeg" beside ".jpg") in any letter case. A name that is empty
// or only dots and blanks is refused, and so is one that begins with a dot:
// that would be a hidden file the user never finds in the folder.
TTypedFileName TypedFileName(const QString &typed, const QString &extension, const QStringList &others = {});

// `stem` without the blanks and dots at its end, so that an extension
// joined to it never follows a blank or a second dot.
QString TrimNameEnd(QString stem);
