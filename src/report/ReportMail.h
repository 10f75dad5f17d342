#pragma once
// Mailing prepared report sheets: every sheet becomes a 16-colour picture,
// a short patient text goes beside them, all of it is packed into one ZIP
// archive and the program's mail dialog opens with that archive. Both print
// windows (ECG and blood pressure) send their reports through here.
#include <QList>
#include <QString>
#include <QStringList>

class QImage;
class QWidget;

namespace Report {

class TPreparedPages;
struct TSheet;

enum class TMailPicture { Png, Gif };

// One report part: its caption (shown in the progress window) and a file
// name (with extension) for each of its sheets.
struct TMailPart {
    QString Caption;
    const TPreparedPages *Pages = nullptr;
    QStringList SheetFileNames;
};

struct TReportMail {
    QStringList InfoLines;   // the lines of "PatientInfo.txt"
    bool WithPatientInfo = true; // the blood-pressure report sends its sheets alone
    QList<TMailPart> Parts;  // in archive order
    QString ArchiveName;     // a bare file name ending in ".zip"
    TMailPicture Format = TMailPicture::Png;
    int Dpi = 100;
    int TotalSheets = 0;     // the progress bar's total
    QString Recipient;       // prefills the dialog's address box when set
};

// The mail settings both reports read: "MailFileFormat" 0 and below PNG,
// above GIF, with the file extension of that format; "MailGraphicsQuality"
// clamped to 0..4 chooses 100, 150, 200, 300 or 600 dpi.
TMailPicture MailPictureFormat();
QString MailPictureExtension();
int MailPictureResolution();

// The whole operation, owned by `owner`: files in a private temporary folder,
// the progress window, the error box on failure, the modal mail dialog, and
// removal of every file afterwards. Returns true when the dialog was shown.
bool SendReportByMail(QWidget *owner, const TReportMail &mail);

// The sheet reduced to the 16 colours of the classic 4-bit palette (nearest
// colour, no dithering), to be written as PNG (compression 9) or GIF.
QImage ReduceTo16Colours(const QImage &image);
// The mailed picture of one sheet at `dpi`: the sheet as Render gives it,
// reduced and encoded so; empty when it cannot be made. Safe on any thread
// (the sheet's drawings are).
QByteArray MailSheetPicture(const TSheet &sheet, int dpi, TMailPicture format);
// A PNG of 4 bits a pixel (palette of at most 16 colours, compression 9) of
// an indexed image of at most 16 colours; empty for any other image.
QByteArray EncodePng4(const QImage &indexed);

// A free date-and-time text ("12/03/2024 10-15-00") as "dd.mm.yyyy hh:nn:ss",
// keeping only the halves that read; empty without a space between them.
QString NormalizeDateTimeText(const QString &text);

// "PatientInfo.txt": the lines in code page 1251, each ended by CR LF.
QByteArray PatientInfoText(const QStringList &lines);

} // namespace Report
