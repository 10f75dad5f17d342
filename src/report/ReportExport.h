#pragma once
// Export of prepared sheets: a PDF document (vector, fonts embedded), small
// own writers for RTF and HTML, a spreadsheet through libxlsxwriter, and one
// picture per sheet as BMP, JPEG, TIFF or GIF. Every file is written through
// the atomic save, so a failed export leaves an older file as it was.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QImage;
class QWidget;

namespace Report {

class TPreparedPages;

struct TPdfInfo {
    QString Title;
    QString Author;
    QString Subject;
    QString Creator;
    QString Producer;
    QString Keywords;
};

// The document with its information dictionary set to `info` (every field,
// the producer included), added as an incremental update; empty when the
// bytes are no PDF that ends with a trailer.
QByteArray SetPdfInfo(const QByteArray &pdf, const TPdfInfo &info);

enum class TPictureFormat { Bmp, Jpeg, Tiff, Gif };

// Told each sheet (0-based) once it is written.
using TSheetWritten = std::function<void(int sheet)>;

// The PDF document of the sheets; empty with the reason when it cannot be
// made, or when `stop` said so between two sheets.
QByteArray ComposePdf(const TPreparedPages &pages, const TPdfInfo &info, QString *error = nullptr,
                      const TSheetWritten &written = {}, const std::function<bool()> &stop = {});

// Each returns false with a reason in `error` when the file cannot be written.
bool ExportPdf(const TPreparedPages &pages, const QString &path, const TPdfInfo &info, QString *error = nullptr,
               const TSheetWritten &written = {});
bool ExportRtf(const TPreparedPages &pages, const QString &path, const QString &creator, QString *error = nullptr);
bool ExportHtml(const TPreparedPages &pages, const QString &path, const QString &title, QString *error = nullptr);
bool ExportXlsx(const TPreparedPages &pages, const QString &path, QString *error = nullptr);

// `base` with `extension` (".pdf") after it, without the blanks and dots at
// the base's end: "Щ.Ю." gives "Щ.Ю.pdf", never "Щ.Ю..pdf".
QString JoinExtension(QString base, const QString &extension);

// The files a picture export of `count` sheets writes: "<stem><extension>"
// for a single sheet, else "<stem>_<n><extension>" with n zero-padded to
// the width of the count ("_01" … "_12"), so the names sort as the sheets.
QStringList SheetFiles(const QString &stem, const QString &extension, int count);

// One picture per sheet at `dpi` into `files` (one per sheet), drawn and
// encoded on every processor the program may use, written as one set: either every file is in place or, when one fails, nothing the set
// wrote is left and every file it would have replaced is as it was;
// `failedPath` then names the file that failed and `error` says why.
bool ExportPictures(const TPreparedPages &pages, const QStringList &files, TPictureFormat format, int dpi,
                    QString *error = nullptr, QString *failedPath = nullptr, const TSheetWritten &written = {});

// What a picture set will do in its folder: the files it writes, those of
// them that stand there now, and the pictures of an earlier export under the
// same name that it would not write (a longer set's tail, another numbering)
// and that would be left mixed with it.
struct TSheetSet {
    QStringList Files;
    QStringList Replaced;
    QStringList Leftovers;
};
// `stem`: the set's path without its number and extension; `extensions`:
// every spelling of the format's extension (".jpg", ".jpeg").
TSheetSet PlanSheetSet(const QStringList &files, const QString &stem, const QStringList &extensions);
// The question before such a set is written, naming what it writes,
// replaces and removes; empty when nothing stands in its way.
QString SheetSetQuestion(const TSheetSet &set);
// Removes the leftovers of an earlier set; the ones that could not be removed.
QStringList RemoveLeftovers(const TSheetSet &set);

QString PictureExtension(TPictureFormat format);

// A GIF of the image with a palette of at most 256 colours (the platform's
// image writers cannot write GIF).
QByteArray EncodeGif(const QImage &image, QString *error = nullptr);

// The box of an export, a print or a mail of report parts that hold nothing
// to print (their sheets only say there is nothing chosen): no file is
// written, and the user is told, as for no part ticked at all.
void ShowNothingToPrint(QWidget *owner);

} // namespace Report

namespace Report {

// The eight export commands of the print windows, in menu order.
enum TExportKind { ExportToPdf, ExportToRtf, ExportToXls, ExportToHtm, ExportToBmp, ExportToJpg, ExportToTif,
                   ExportToGif };

// "Отчет для " and the patient's name made safe as a file name: outside
// text must not lead the file out of the chosen folder, and it is cut so the
// whole name stays a legal length. No extension: the export adds it.
QString ReportFileBaseName(const QString &patientName);

// The file an export or a print to a file proposes: `baseName` with
// `extension` in `folder` (the home folder while none was chosen).
QString ProposedReportFile(const QString &folder, const QString &baseName, const QString &extension);

// Asks for the target (proposing `baseName` in `folder`, which then becomes
// the chosen folder) and writes the sheets under a progress window; a
// failure is shown to the user, naming the file that failed. The typed name
// follows the rule of typed names, so the file lands in the chosen folder; a
// picture set is asked about as the set it writes (SheetSetQuestion), and an
// earlier set's leftovers go once it is written. The sheets are written off
// the window's thread under a progress window with a bar and "Прервать",
// which leaves no file of the export behind. `written` hears of each sheet
// made, on the thread that made it. False when cancelled, stopped or failed.
// Without sheets it writes nothing and says so (ShowNothingToPrint).
bool ExportWithDialog(QWidget *owner, const TPreparedPages &pages, TExportKind kind, const QString &baseName,
                      QString &folder, const TSheetWritten &written = {});

} // namespace Report
