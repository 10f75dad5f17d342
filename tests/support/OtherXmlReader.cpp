/*
 * Has Python's ElementTree parse a file in a child process and takes the childless elements back
 * as JSON from its standard output; LeafText then searches the list that LeafTexts returned.
 */
#include "OtherXmlReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace OtherXmlReader {

QList<QPair<QString, QString>> LeafTexts(const QString &path, QString &error)
{
    static const char *const kScript = R"(
import json, sys, xml.etree.ElementTree as E
out = [[e.tag, e.text or ""] for e in E.parse(sys.argv[1]).iter() if len(e) == 0]
print(json.dumps(out))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kScript), path});
    QList<QPair<QString, QString>> texts;
    // waitForFinished is also false when Python does not start, and errorString then tells why; a
    // refused file gives a nonzero exit code and a traceback on standard error.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        error = QString::fromUtf8(python.readAllStandardError()) + python.errorString();
        return texts;
    }
    for (const QJsonValue &pair : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        texts.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
    return texts;
}

QString LeafText(const QList<QPair<QString, QString>> &texts, const QString &tag)
{
    for (const auto &[name, text] : texts)
        if (name == tag)
            return text;
    return QString();
}

} // namespace OtherXmlReader
