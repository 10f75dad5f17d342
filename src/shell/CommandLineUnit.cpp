#include "CommandLineUnit.h"

#include <QFileInfo>

namespace {
QString LowerExtension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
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
    return TCommandLineRequest::CardFile;
}
