#include "HostLaunchUnit.h"

#include "Common/AtomicSave.h"
#include "Common/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

const QString kSaveResult = QStringLiteral("SaveResult");
const QString kSaveIndicatorValues = QStringLiteral("SaveIndicatorValues");

// Blanks and control characters count as white space at both ends, as the
// host's own INI writer pads them.
QString TrimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString NameOf(const QString &entry)
{
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? entry : entry.left(eq);
}

// A revision is letters (any leading non-digits) followed by the rest.
void SplitRevision(const QString &revision, QString &letters, QString &rest)
{
    qsizetype i = 0;
    while (i < revision.size() && !revision.at(i).isDigit())
        ++i;
    letters = revision.left(i);
    rest = revision.mid(i);
}

bool ReadWholeNumber(const QString &text, int &n)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    n = text.toInt(&ok);
    return ok;
}

// File name parts are joined with a point unless they bring their own.
QString AppendPart(const QString &base, const QString &part)
{
    if (part.isEmpty())
        return base;
    if (part.startsWith(QLatin1Char('.')))
        return base + part;
    return base + QLatin1Char('.') + part;
}

bool IsOldResultName(const QString &name)
{
    for (const QString &section : {kSaveResult, kSaveIndicatorValues}) {
        if (name.compare(section, Qt::CaseInsensitive) == 0)
            return true;
        if (name.startsWith(section + QLatin1Char('.'), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool IsControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// How the message names a control character: by its code, and by its name
// where it has one a user knows (it would otherwise move the box's text).
QString ControlName(QChar c)
{
    const QString code = QStringLiteral("U+%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
    switch (c.unicode()) {
    case '\t':
        return QStringLiteral("табуляция (") + code + QLatin1Char(')');
    case '\r':
        return QStringLiteral("возврат каретки (") + code + QLatin1Char(')');
    case '\n':
        return QStringLiteral("перевод строки (") + code + QLatin1Char(')');
    default:
        return code;
    }
}

} // namespace

void TLaunchContext::SetLines(const QStringList &fileLines)
{
    Context.clear();
    QString section;
    for (const QString &raw : fileLines) {
        const QString line = TrimBlanks(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.size() > 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = TrimBlanks(line.mid(1, line.size() - 2));
            // Entries are kept as "Section.key=value": a section whose name
            // holds a point or "=" could not be told apart from its keys, so
            // its lines are not taken (the host writes no such section).
            if (name.contains(QLatin1Char('.')) || name.contains(QLatin1Char('='))) {
                section.clear();
                continue;
            }
            if (!name.isEmpty())
                section = name;
            if (!section.isEmpty())
                Context << section + QStringLiteral("=1");
            continue;
        }
        if (!section.isEmpty())
            Context << section + QLatin1Char('.') + line;
    }
}

void TLaunchContext::SetText(const QByteArray &bytes)
{
    QStringList lines = CodePage::FromCp1251(bytes).split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    SetLines(lines);

    for (qsizetype i = Context.size() - 1; i >= 0; --i)
        if (IsOldResultName(NameOf(Context.at(i))))
            Context.removeAt(i);
}

QByteArray TLaunchContext::Text() const
{
    QString text;
    for (const QString &line : SaveLaunchContext(Context))
        text += line + QStringLiteral("\r\n");
    return CodePage::ToCp1251(text);
}

TLaunchContext::TLoadResult TLaunchContext::Load(const QString &path)
{
    FileName = path;
    Pending = false;
    FailedCheck = 0;
    Message.clear();

    // Only a plain file: opening a pipe would wait for a writer forever.
    if (!QFileInfo(path).isFile())
        return LoadUnreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadUnreadable;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return LoadUnreadable;
    file.close();

    SetText(bytes);
    if (Check() != 0)
        return LoadRejected;
    Pending = true;
    return LoadAccepted;
}

QString TLaunchContext::Value(const QString &name) const
{
    for (const QString &entry : Context) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (entry.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return entry.mid(eq + 1);
    }
    return QString();
}

bool TLaunchContext::HasName(const QString &name) const
{
    for (const QString &entry : Context)
        if (NameOf(entry).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TLaunchContext::SetValue(const QString &name, const QString &value)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < Context.size(); ++i)
        if (Context.at(i).contains(QLatin1Char('=')) &&
            NameOf(Context.at(i)).compare(name, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    if (value.isEmpty()) {
        if (index >= 0)
            Context.removeAt(index);
        return;
    }
    if (index >= 0)
        Context[index] = name + QLatin1Char('=') + value;
    else
        Context << name + QLatin1Char('=') + value;
}

bool TLaunchContext::IsPlainNamePart(const QString &part)
{
    if (part.contains(QLatin1Char('/')) || part.contains(QLatin1Char('\\')) || part.contains(QChar(0)))
        return false;
    return TrimBlanks(part) != QLatin1String("..");
}

bool TLaunchContext::IsValidRevision(const QString &revision)
{
    QString letters, rest;
    SplitRevision(revision, letters, rest);
    int n = 0;
    return !letters.isEmpty() && ReadWholeNumber(rest, n);
}

QString TLaunchContext::ControlCharMessage(const QString &name, bool padded) const
{
    // A value is the text after "="; the parts of a file name lose the
    // blanks and control characters at their ends, as the line does, so
    // only those inside count there. The position is the character's in
    // the value as the file writes it.
    const QString value = Value(name);
    qsizetype b = 0, e = value.size();
    if (padded) {
        while (b < e && value.at(b).unicode() <= 0x20)
            ++b;
        while (e > b && value.at(e - 1).unicode() <= 0x20)
            --e;
    }
    for (qsizetype i = b; i < e; ++i)
        if (IsControl(value.at(i)))
            return QStringLiteral("Недопустимый управляющий символ %1 в позиции %2 (%3)")
                .arg(ControlName(value.at(i)), QString::number(i + 1), name);
    return QString();
}

int TLaunchContext::Check()
{
    FailedCheck = 0;
    Message.clear();
    auto fail = [this](int step, const QString &message) {
        FailedCheck = step;
        Message = message;
        return step;
    };

    // A control character has no place in any value the program reads: a
    // tab or a carriage return inside a name would make another file's
    // name, and the box telling it would break the line there. The value
    // is refused at its own step, by its key and the character's position.
    auto control = [&](int step, const QString &name, bool padded = false) {
        const QString message = ControlCharMessage(name, padded);
        return message.isEmpty() ? 0 : fail(step, message);
    };

    if (Value(QStringLiteral("Context.Signature")) != QLatin1String("Vorntact"))
        return fail(1, QStringLiteral("Отсутствует сигнатура файла (Context.Signature)"));
    if (control(2, QStringLiteral("Context.Modality")))
        return FailedCheck;
    const QString modality = Value(QStringLiteral("Context.Modality"));
    if (modality != QLatin1String("Vorn") && modality != QLatin1String("Zel"))
        return fail(2, QStringLiteral("Неверно указан режим запуска (Context.Modality)"));
    const QString directory = Value(QStringLiteral("Context.Directory"));
    if (directory.isEmpty())
        return fail(3, QStringLiteral("Не указан рабочий каталог (Context.Directory)"));
    if (control(3, QStringLiteral("Context.Directory")))
        return FailedCheck;
    if (control(4, QStringLiteral("Context.Operation")))
        return FailedCheck;
    const QString operation = Value(QStringLiteral("Context.Operation"));
    if (operation != QLatin1String("Create") && operation != QLatin1String("Open"))
        return fail(4, QStringLiteral("Неверно указан режим работы (Context.Operation)"));

    if (operation == QLatin1String("Open")) {
        if (!QFileInfo(directory).isDir())
            return fail(5, QStringLiteral("Отсутствует рабочий каталог (Context.Directory)"));
        const QString prefix = Value(QStringLiteral("Context.ExistingFilePrefix"));
        if (control(6, QStringLiteral("Context.ExistingFilePrefix"), true))
            return FailedCheck;
        if (prefix.isEmpty() || !IsPlainNamePart(prefix))
            return fail(6, QStringLiteral("Не указан префикс файла (Context.ExistingFilePrefix)"));
        const QString revision = Value(QStringLiteral("Context.UseFileRevision"));
        if (control(7, QStringLiteral("Context.UseFileRevision"), true))
            return FailedCheck;
        if (!revision.isEmpty() && !(IsValidRevision(revision) && IsPlainNamePart(revision)))
            return fail(7, QStringLiteral("Ревизия файла указана неверно (Context.UseFileRevision)"));

        if (control(8, QStringLiteral("Context.FileExtension"), true))
            return FailedCheck;
        // The host may name the working file with or without the card
        // extension; when the first guess is missing the other one is tried
        // and kept for the rest of the task.
        const QString first = GetWorkingFileName(QString());
        bool found = false;
        if (IsPlainNamePart(Value(QStringLiteral("Context.FileExtension")))) {
            found = QFileInfo(first).isFile();
            if (!found) {
                const QString ext = Value(QStringLiteral("Context.FileExtension"));
                SetValue(QStringLiteral("Context.FileExtension"),
                         ext.isEmpty() ? QStringLiteral(".vorn") : QString());
                found = QFileInfo(GetWorkingFileName(QString())).isFile();
            }
            if (found)
                found = IsInWorkingDirectory(GetWorkingFileName(QString()));
        }
        if (!found)
            return fail(8, QStringLiteral("Отсутствует рабочий файл (") + first + QLatin1Char(')'));

        if (control(9, QStringLiteral("Context.ReadOnly")))
            return FailedCheck;
        const QString readOnly = Value(QStringLiteral("Context.ReadOnly"));
        if (readOnly != QLatin1String("0") && readOnly != QLatin1String("1"))
            return fail(9, QStringLiteral("Неверно указан режим работы с файлом (Context.ReadOnly)"));
    } else {
        if (Value(QStringLiteral("Patient.Name")).isEmpty())
            return fail(10, QStringLiteral("Не указано имя пациента (Patient.Name)"));
        // The patient's data go into the new card as they are.
        for (const char *key : {"Patient.Name", "Patient.Age", "Patient.Sex", "Patient.Height", "Patient.Weight"})
            if (control(10, QString::fromLatin1(key)))
                return FailedCheck;
    }
    return 0;
}

QStringList TLaunchContext::SaveLaunchContext(const QStringList &context)
{
    QStringList out;
    QStringList written;
    for (const QString &marker : context) {
        if (marker.contains(QLatin1Char('.')))
            continue;
        const QString section = NameOf(marker);
        // A section named twice (in any case) is written once, with all its keys.
        if (written.contains(section, Qt::CaseInsensitive))
            continue;
        written << section;
        out << QLatin1Char('[') + section + QLatin1Char(']');
        const QString prefix = section + QLatin1Char('.');
        for (const QString &entry : context)
            if (NameOf(entry).startsWith(prefix, Qt::CaseInsensitive))
                out << entry.mid(entry.indexOf(QLatin1Char('.')) + 1);
    }
    return out;
}

bool TLaunchContext::Write(QString *error, const std::function<bool()> &beforePlace) const
{
    if (!beforePlace)
        return AtomicSave::WriteFile(FileName, Text(), error);
    const QByteArray bytes = Text();
    return AtomicSave::WriteStreams({{FileName,
                                      [&bytes](const AtomicSave::TWriteFunction &write, QString &) {
                                          return write(bytes.constData(), bytes.size());
                                      }}},
                                    nullptr, error, AtomicSave::TLinks::Follow, beforePlace);
}

bool TLaunchContext::SetResultCanceled()
{
    if (!Pending)
        return false;
    Pending = false;
    SetValue(kSaveResult, QStringLiteral("1"));
    SetValue(QStringLiteral("SaveResult.Canceled"), QStringLiteral("1"));
    return true;
}

bool TLaunchContext::SetResultFailed(const QString &message)
{
    Pending = false;
    SetValue(kSaveResult, QStringLiteral("1"));
    SetValue(QStringLiteral("SaveResult.Failed"), message);
    return true;
}

bool TLaunchContext::SetResultUpdatedRevision(const QString &revision)
{
    if (!Pending)
        return false;
    Pending = false;
    SetValue(kSaveResult, QStringLiteral("1"));
    SetValue(QStringLiteral("SaveResult.UpdatedFileRevision"), revision);
    return true;
}

bool TLaunchContext::SetResultCardSaved(const QString &newCardFileName)
{
    if (!Pending)
        return false;
    Pending = false;
    const QFileInfo info(newCardFileName);
    const QString suffix = info.fileName().contains(QLatin1Char('.'))
                               ? info.fileName().mid(info.fileName().lastIndexOf(QLatin1Char('.')))
                               : QString();
    SetValue(kSaveResult, QStringLiteral("1"));
    SetValue(QStringLiteral("SaveResult.NewFilePrefix"), newCardFileName.left(newCardFileName.size() - suffix.size()));
    SetValue(QStringLiteral("SaveResult.FileExtension"), suffix);
    return true;
}

bool TLaunchContext::SetResultCardCreated(const QString &newCardFileName, const QString &recordingStart,
                                          const QString &recordingDuration, const QString &fragmentCount)
{
    if (!SetResultCardSaved(newCardFileName))
        return false;
    SetValue(kSaveIndicatorValues, QStringLiteral("1"));
    SetValue(QStringLiteral("SaveIndicatorValues.RecordingStart"), recordingStart);
    SetValue(QStringLiteral("SaveIndicatorValues.RecordingDuration"), recordingDuration);
    SetValue(QStringLiteral("SaveIndicatorValues.EcgFragmentCount"), fragmentCount);
    return true;
}

QString TLaunchContext::GetWorkingDirectory() const
{
    QString dir = Value(QStringLiteral("Context.Directory"));
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString TLaunchContext::GetExistingFilePrefix() const
{
    return Value(QStringLiteral("Context.ExistingFilePrefix"));
}

QString TLaunchContext::GetUseFileRevision() const
{
    return Value(QStringLiteral("Context.UseFileRevision"));
}

QString TLaunchContext::GetWorkingFileName(const QString &revision) const
{
    const QString prefix = TrimBlanks(GetExistingFilePrefix());
    const QString rev = TrimBlanks(revision.isEmpty() ? GetUseFileRevision() : revision);
    const QString ext = TrimBlanks(Value(QStringLiteral("Context.FileExtension")));
    return GetWorkingDirectory() + AppendPart(AppendPart(prefix, rev), ext);
}

bool TLaunchContext::NextFileRevision(QString &revision) const
{
    QString letters, rest;
    SplitRevision(revision, letters, rest);
    if (letters.isEmpty() && rest.isEmpty()) {
        letters = QStringLiteral("r");
        rest = QStringLiteral("0");
    }
    int n = 0;
    if (letters.isEmpty() || !ReadWholeNumber(rest, n))
        return false;
    while (n < std::numeric_limits<int>::max()) {
        ++n;
        const QString candidate = letters + QString::number(n);
        // A dangling link is taken as a file too: the revision must be new.
        const QFileInfo info(GetWorkingFileName(candidate));
        if (!info.exists() && !info.isSymLink()) {
            revision = candidate;
            return true;
        }
    }
    return false;
}

bool TLaunchContext::IsInWorkingDirectory(const QString &path) const
{
    const QString workDir = QDir(Value(QStringLiteral("Context.Directory"))).canonicalPath();
    if (workDir.isEmpty())
        return false;
    // A link counts by where it points: one inside the folder that leads out
    // would have the card read from, or a revision written, elsewhere. A
    // dangling link has no such place and is refused.
    const QFileInfo info(path);
    if (info.isSymLink() || info.exists()) {
        const QString target = info.canonicalFilePath();
        return !target.isEmpty() && QFileInfo(target).absolutePath() == workDir;
    }
    return QDir(info.absolutePath()).canonicalPath() == workDir;
}
