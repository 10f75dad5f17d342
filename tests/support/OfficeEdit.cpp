/*
 * Edits a document in a headless office suite and has it laid out to PDF on both sides of the
 * edit. EditAndLayOut puts a probe document, a JSON description of the edit and the Python script
 * into a scratch directory, then runs the script, which starts the suite, works through the
 * description and shuts the suite down. What comes back is the PDFs, found by the names chosen
 * beforehand, and one HEADINGS line in the script's output. The JSON keys and the order of the
 * script's arguments are an agreement between the two languages, so a change on one side needs the
 * same on the other.
 */
#include "OfficeEdit.h"

#include "TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace OfficeEdit {

namespace {

// The suite listens on a pipe of its own; the script opens the document
// hidden, lays it out to PDF, edits it with the suite's own commands (the
// row deleted as "Delete Rows" deletes it, with the cursor in the cell, and
// one put in as "Insert Rows Below" does) and lays it out again; then lays
// out the other documents it is given.
const char *const kScript = R"PY(
import json, subprocess, sys, time
import uno
from com.sun.star.beans import PropertyValue

def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p

office, profile, pipe, spec_path = sys.argv[1:5]
spec = json.load(open(spec_path, encoding="utf-8"))
suite = subprocess.Popen([office, "-env:UserInstallation=" + profile, "--headless", "--invisible", "--norestore",
                          "--nologo", "--accept=pipe,name=%s;urp;" % pipe])
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    ctx = None
    while ctx is None:
        if suite.poll() is not None:
            sys.exit("the office suite ended before it listened")
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            time.sleep(0.1)
    smgr = ctx.ServiceManager
    desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    # Whether the suite reads a table's head rows from an RTF at all: a
    # table of two rows, the first marked as its head.
    probe = desktop.loadComponentFromURL(uno.systemPathToFileUrl(spec["probe"]), "_blank", 0, (prop("Hidden", True),))
    reads = probe.getTextTables().getCount() > 0 and probe.getTextTables().getByIndex(0).RepeatHeadline
    probe.close(True)
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(spec["document"]), "_blank", 0, (prop("Hidden", True),))
    headings = sum(1 for t in range(doc.getTextTables().getCount()) if doc.getTextTables().getByIndex(t).RepeatHeadline)
    print("HEADINGS %d %d" % (headings, 1 if reads else 0))
    pdf = (prop("FilterName", "writer_pdf_Export"),)
    doc.storeToURL(uno.systemPathToFileUrl(spec["before"]), pdf)

    def cell_with(text):
        tables = doc.getTextTables()
        for t in range(tables.getCount()):
            table = tables.getByIndex(t)
            for name in table.getCellNames():
                cell = table.getCellByName(name)
                if text in cell.getString():
                    return cell
        sys.exit("no cell holds " + text)

    controller = doc.getCurrentController()
    dispatcher = smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
    for text in spec["delete"]:
        cell = cell_with(text)
        controller.getViewCursor().gotoRange(cell.getStart(), False)
        dispatcher.executeDispatch(controller.getFrame(), ".uno:DeleteRows", "", 0, ())
    if spec["insertBelow"]:
        cell = cell_with(spec["insertBelow"])
        controller.getViewCursor().gotoRange(cell.getStart(), False)
        for _ in range(spec["inserted"]):
            dispatcher.executeDispatch(controller.getFrame(), ".uno:InsertRowsAfter", "", 0, ())
    if spec["mergeLast"]:
        # The row's cells by their names ("A3", "B3", ...), left to right, as
        # the table names them; the last two selected and merged as "Merge
        # Cells" merges them.
        tables = doc.getTextTables()
        merged = None
        for t in range(tables.getCount()):
            table = tables.getByIndex(t)
            names = list(table.getCellNames())
            for name in names:
                if spec["mergeLast"] in table.getCellByName(name).getString():
                    row = name.lstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
                    same = [n for n in names if n.lstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == row]
                    cursor = table.createCursorByCellName(same[-2])
                    cursor.gotoCellByName(same[-1], True)
                    if not cursor.mergeRange():
                        sys.exit("the cells " + same[-2] + " and " + same[-1] + " could not be merged")
                    merged = table.getCellByName(same[-2])
                    break
            if merged is not None:
                break
        if merged is None:
            sys.exit("no cell holds " + spec["mergeLast"])
        if spec["typedInMerged"]:
            body = merged.getText()
            body.insertString(body.getEnd(), spec["typedInMerged"], False)
    if spec["appendTo"]:
        cell = cell_with(spec["appendTo"])
        body = cell.getText()
        body.insertString(body.getEnd(), spec["appended"], False)
    doc.storeToURL(uno.systemPathToFileUrl(spec["after"]), pdf)
    doc.close(True)
    for source, target in spec["also"]:
        other = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, (prop("Hidden", True),))
        other.storeToURL(uno.systemPathToFileUrl(target), pdf)
        other.close(True)
finally:
    try:
        desktop.terminate()
    except Exception:
        pass
    try:
        suite.wait(timeout=120)
    except Exception:
        suite.kill()
)PY";

// Empty when there is no Python at all. The fixed path goes first so that another python3 earlier
// on the PATH, which may lack the uno module, is not taken instead.
QString Python()
{
    // The suite's scripting interface is the system's Python's.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

} // namespace

// Gives the reason as a text for the caller to show; an empty text means that both the suite and
// the uno module were found. EditAndLayOut does not ask this itself.
QString Unavailable()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        return QStringLiteral("LibreOffice is not installed");
    QProcess probe;
    // Importing the module is the test: Python ends with a non-zero exit code when the import
    // fails.
    probe.start(Python(), {QStringLiteral("-c"), QStringLiteral("import uno")});
    if (Python().isEmpty() || !probe.waitForFinished(60000) || probe.exitCode() != 0)
        return QStringLiteral("LibreOffice's Python scripting interface (python3-uno) is not installed");
    return {};
}

// The script deletes rows first, then inserts, merges and appends, so a text named for a later
// step must still be in the document after the earlier ones. Each text is looked up anew and the
// first cell containing it is taken. A text that no cell holds, or a row with fewer than two cells
// to merge, ends the script with an error, which comes back in Error with the paths left empty.
TResult EditAndLayOut(const QString &document, const TEdit &edit)
{
    TResult result;
    const QString work = TestPaths::ScratchDir();
    const QDir dir(work);
    // Only the last suffix goes: "report.v2.rtf" gives "report.v2-before.pdf" and
    // "report.v2-after.pdf".
    const QString base = QFileInfo(document).completeBaseName();
    const QString before = dir.filePath(base + QStringLiteral("-before.pdf")), after = dir.filePath(base + QStringLiteral("-after.pdf"));
    auto json = [](const QString &text) {
        QString out = QStringLiteral("\"");
        for (const QChar c : text) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\') + QString(c);
            else if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
        return out + QLatin1Char('"');
    };
    // Joined with commas inside brackets further down, so an empty list becomes [], over which the
    // script's loops do nothing. The single texts work alike: an empty one counts as false in
    // Python and its step is skipped.
    QStringList deletes, also, alsoPdfs;
    for (const QString &text : edit.DeleteRowsWith)
        deletes << json(text);
    for (qsizetype i = 0; i < edit.AlsoLayOut.size(); ++i) {
        // Numbered, because the other documents may share a base name: with "report" as the edited
        // document they become "report-also0.pdf", "report-also1.pdf" and so on.
        alsoPdfs << dir.filePath(QStringLiteral("%1-also%2.pdf").arg(base).arg(i));
        // A pair of source and target, as the script's last loop unpacks it. The path is made
        // absolute because the script turns it into a file URL.
        also << QStringLiteral("[%1,%2]").arg(json(QFileInfo(edit.AlsoLayOut[i]).absoluteFilePath()), json(alsoPdfs.back()));
    }
    // The first arg call fills %1 to %9 and leaves %10 to %12 to the second, so a new field needs
    // its marker and its argument at the same rank. The lists bring no brackets of their own; the
    // template has them.
    const QString spec = QStringLiteral("{\"document\":%1,\"before\":%2,\"after\":%3,\"delete\":[%4],\"appendTo\":%5,\"appended\":%6,"
                                        "\"insertBelow\":%7,\"also\":[%8],\"inserted\":%9,\"mergeLast\":%10,\"typedInMerged\":%11,"
                                        "\"probe\":%12}")
                             .arg(json(QFileInfo(document).absoluteFilePath()), json(before), json(after),
                                  deletes.join(QLatin1Char(',')), json(edit.AppendTo), json(edit.Appended),
                                  json(edit.InsertRowBelow), also.join(QLatin1Char(',')), QString::number(edit.InsertedRows))
                             .arg(json(edit.MergeLastCellsOf), json(edit.TypedInMerged), json(dir.filePath(QStringLiteral("probe.rtf"))));
    // A table whose first row is marked as its head by \trhdr. It tells a document without head
    // rows from a suite that does not read them: a HeadingTables of 0 says something about an RTF
    // only when ReadsRtfHeadings is true. The name must match the one given under "probe" above.
    QFile probe(dir.filePath(QStringLiteral("probe.rtf")));
    const QByteArray probeText = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n"
                                 "\\trowd\\trhdr\\trrh300\\cellx2000\n\\pard\\plain\\intbl Head\\cell\n\\row\n"
                                 "\\trowd\\trrh300\\cellx2000\n\\pard\\plain\\intbl Row\\cell\n\\row\n\\pard\\plain\\par\n}\n";
    if (!probe.open(QIODevice::WriteOnly) || probe.write(probeText) != probeText.size()) {
        result.Error = QStringLiteral("the probe document could not be written");
        return result;
    }
    probe.close();
    QFile specFile(dir.filePath(QStringLiteral("edit.json"))), script(dir.filePath(QStringLiteral("edit.py")));
    if (!specFile.open(QIODevice::WriteOnly) || specFile.write(spec.toUtf8()) < 0 || !script.open(QIODevice::WriteOnly) ||
        script.write(kScript) < 0) {
        result.Error = QStringLiteral("the script could not be written");
        return result;
    }
    // Closing writes out what is still buffered; the files must be complete on disk before another
    // process reads them.
    specFile.close();
    script.close();
    QProcess python;
    // A message given to sys.exit and a Python traceback go to the error channel, so merging lets
    // Error carry them.
    python.setProcessChannelMode(QProcess::MergedChannels);
    // The order is that of sys.argv[1:5] in the script: office, profile, pipe, description. A
    // profile of its own keeps the run apart from a suite the user has open, which would otherwise
    // be handed the work. The process id in the pipe's name keeps test programs running side by
    // side apart.
    python.start(Python(), {script.fileName(), QStandardPaths::findExecutable(QStringLiteral("soffice")),
                            QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                            QStringLiteral("vorn%1").arg(QCoreApplication::applicationPid()) + base, specFile.fileName()});
    // Ten minutes for everything: the suite's start, all layouts and its shutdown, for which the
    // script alone allows up to two minutes.
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        result.Error = QStringLiteral("the edit failed: ") + QString::fromUtf8(python.readAll());
        return result;
    }
    // An exit code of zero is not enough: every PDF must exist before any path is handed out.
    if (!QFileInfo::exists(before) || !QFileInfo::exists(after) ||
        !std::all_of(alsoPdfs.begin(), alsoPdfs.end(), [](const QString &pdf) { return QFileInfo::exists(pdf); })) {
        result.Error = QStringLiteral("no PDF was made: ") + QString::fromUtf8(python.readAll());
        return result;
    }
    result.Before = before;
    result.After = after;
    result.Also = alsoPdfs;
    // Searched for rather than taken as the whole output, since the suite inherits the script's
    // output and may write there too.
    static const QRegularExpression headings(QStringLiteral("HEADINGS (\\d+) (\\d)"));
    // Reading empties the channel. The branches above that read it also return, so the whole
    // output is still here.
    const QRegularExpressionMatch read = headings.match(QString::fromUtf8(python.readAll()));
    // "HEADINGS 2 1" gives 2 tables and true. Without such a line the captures are empty, which
    // gives 0 and false. The tables are counted before the edit.
    result.HeadingTables = read.captured(1).toInt();
    result.ReadsRtfHeadings = read.captured(2) == QLatin1String("1");
    return result;
}

} // namespace OfficeEdit
