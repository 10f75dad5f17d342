/*
 * Decodes the process arguments and sorts the file they name into a kind of start by its
 * extension. Bytes that do not decode as file-name text are kept in the string as marked code
 * units instead of being lost. The later check for such a path and the message that shows it rely
 * on those marks, so decoding, checking and display must share one base value.
 */
#include "CommandLineUnit.h"

#include "Common/CodePage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Byte 0xCF is kept as U+DCCF, and subtracting the base gives the byte back.
constexpr char16_t kRawByteBase = 0xDC00;

bool IsRawByte(QChar c)
{
    return c.unicode() >= kRawByteBase + 0x80 && c.unicode() <= kRawByteBase + 0xFF;
}

// The length of the UTF-8 sequence a byte starts; 1 for one that starts none.
qsizetype SequenceLength(uchar lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

QString DecodeArgument(const QByteArray &raw)
{
    const QString whole = QFile::decodeName(raw);
    // Decoding replaces bad bytes, so only a name that encodes back to the same bytes is taken
    // whole.
    if (QFile::encodeName(whole) == raw)
        return whole;
    QString text;
    for (qsizetype i = 0; i < raw.size();) {
        const uchar lead = uchar(raw.at(i));
        const QByteArray piece = raw.mid(i, SequenceLength(lead));
        const QString decoded = QFile::decodeName(piece);
        if (lead >= 0x80 && QFile::encodeName(decoded) != piece) {
            // Only the lead byte is marked and stepped over: in CF 2E the dot is still read as a
            // character of its own.
            text += QChar(char16_t(kRawByteBase + lead));
            ++i;
        } else {
            text += decoded;
            i += piece.size();
        }
    }
    return text;
}

QString LowerExtension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Searched in the file name alone, so a dot in a folder's name gives no extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}
} // namespace

TCommandLineRequest ParseCommandLine(const QStringList &arguments)
{
    TCommandLineRequest request;
    QStringList items = arguments.mid(1);
    // The host marks its start with this switch; it changes nothing else.
    if (!items.isEmpty() && items.first().toLower() == QLatin1String("--kesaini"))
        items.removeFirst();
    if (items.isEmpty() || items.first().isEmpty())
        return request;

    // Made absolute against the current directory, so the path stays valid if that changes later.
    request.Path = QFileInfo(items.first()).absoluteFilePath();
    const QString ext = LowerExtension(request.Path);
    if (ext == QLatin1String(".ini"))
        request.Kind = TCommandLineRequest::LaunchFile;
    else if (ext == QLatin1String(".ram"))
        request.Kind = TCommandLineRequest::RamFile;
    else if (ext == QLatin1String(".txt"))
        request.Kind = TCommandLineRequest::PatientFile;
    else
        request.Kind = TCommandLineRequest::CardFile;
    return request;
}

TCommandLineRequest::TKind FileKindOfForwarded(const QString &path)
{
    const QString ext = LowerExtension(path);
    if (ext == QLatin1String(".ram"))
        return TCommandLineRequest::RamFile;
    if (ext == QLatin1String(".txt"))
        return TCommandLineRequest::PatientFile;
    // Unlike at the start, ".ini" has no case here and counts as a card.
    return TCommandLineRequest::CardFile;
}

QStringList ProgramArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << DecodeArgument(QByteArray(argv[i]));
    return arguments;
}

TProgramStart::TProgramStart(int argc, char **argv) : FArguments(ProgramArguments(argc, argv))
{
    // Static, because the stored pointer outlives this constructor.
    static char fallbackName[] = "vorndesk";
    FQtArgv[0] = argc > 0 && argv[0] ? argv[0] : fallbackName;
}

bool HasUnreachableBytes(const QString &path)
{
    return std::any_of(path.cbegin(), path.cend(), IsRawByte);
}

QString ReadableFileName(const QString &path)
{
    QString text;
    QByteArray run;
    for (const QChar c : path) {
        if (IsRawByte(c)) {
            run += char(c.unicode() - kRawByteBase);
            continue;
        }
        // The collected bytes go out before the readable character, which keeps the name's order;
        // the return does the same for a run at the end.
        text += CodePage::FromCp1251(run);
        run.clear();
        text += c;
    }
    return text + CodePage::FromCp1251(run);
}

QString UnreachableNameMessage(const QString &path)
{
    return QStringLiteral("Имя файла записано не в кодировке системы (UTF-8), и файл не может быть открыт. "
                          "Переименуйте файл:\n")
           + ReadableFileName(path);
}
