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

// Each returns false with a reason in `error` when the file cannot be written.
bool ExportPdf(const TPreparedPages &pages, const QString &path, const TPdfInfo &info, QString *error = nullptr,
               const TSheetWritten &written = {});
bool ExportRtf(const TPreparedPages &pages, const QString &path, const QString &creator, QString *error = nullptr);
bool ExportHtml(const TPreparedPages &pages, const QString &path, const QString &title, QString *error = nullptr);
bool ExportXlsx(const TPreparedPages &pages, const QString &path, QString *error = nullptr);

// `base` with `extension` (".pdf") after it, without the base's own trailing
// dots: "Щ.Ю." gives "Щ.Ю.pdf", never "Щ.Ю..pdf".
QString JoinExtension(QString base, const QString &extension);

// One file per sheet at `dpi`: "<base>.<ext>" for a single sheet, else
// "<base>_<n>.<ext>". `path` may carry the extension or not. Returns the files
// written; empty on failure.
QStringList ExportPictures(const TPreparedPages &pages, const QString &path, TPictureFormat format, int dpi,
                           QString *error = nullptr);
QString PictureExtension(TPictureFormat format);

// A GIF of the image with a palette of at most 256 colours (the platform's
// image writers cannot write GIF).
QByteArray EncodeGif(const QImage &image, QString *error = nullptr);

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
// failure is shown to the user. The chosen name is sanitised, so the file
// lands in the chosen folder. `written` hears of each sheet a PDF is given.
// False when cancelled or failed.
bool ExportWithDialog(QWidget *owner, const TPreparedPages &pages, TExportKind kind, const QString &baseName,
                      QString &folder, const TSheetWritten &written = {});

} // namespace Report
