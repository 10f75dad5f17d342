#include "ReportMail.h"

#include "ReportExport.h"
#include "ReportPictureStream.h"
#include "ReportSheet.h"
#include "Common/AppMessageBox.h"
#include "Common/AtomicSave.h"
#include "Common/CodePage.h"
#include "Common/CommonUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/MailDialogUnit.h"
#include "Common/MessageFormUnit.h"
#include "Common/ModalRunner.h"
#include "platform/Processors.h"
#include "platform/ZipArchive.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTime>
#include <QWidget>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Report {

namespace {

// The 16 colours of a 4-bit bitmap as the older program's pictures used them.
const QList<QRgb> &Palette16()
{
    static const QList<QRgb> palette = {
        qRgb(0, 0, 0),     qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),   qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
        qRgb(192, 192, 192), qRgb(255, 0, 0), qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),   qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    return palette;
}

struct TMailError : std::runtime_error {
    explicit TMailError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

QString ReplaceNonDigits(QString text, QChar with)
{
    for (QChar &c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            c = with;
    return text;
}

QString NormalizeDate(const QString &part)
{
    const QString text = ReplaceNonDigits(part, QLatin1Char('.'));
    QDate date = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
    if (!date.isValid()) {
        // Two-digit years fall within fifty years of today, as the older
        // program read them.
        date = QDate::fromString(text, QStringLiteral("d.M.yy"));
        if (date.isValid()) {
            date = date.addYears(100);
            if (date.year() > QDate::currentDate().year() + 50)
                date = date.addYears(-100);
        }
    }
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString NormalizeTime(const QString &part)
{
    const QString text = ReplaceNonDigits(part, QLatin1Char(':'));
    QTime time = QTime::fromString(text, QStringLiteral("h:m:s"));
    if (!time.isValid())
        time = QTime::fromString(text, QStringLiteral("h:m"));
    return time.isValid() ? time.toString(QStringLiteral("hh:mm:ss")) : QString();
}

// One sheet to be mailed and, once made, its picture file.
struct TSheetJob {
    TSheetJob(const TSheet *sheet, const QString *caption, const QString &fileName)
        : Sheet(sheet), Caption(caption), FileName(fileName)
    {
    }
    const TSheet *Sheet;
    const QString *Caption;
    QString FileName;
    QByteArray Bytes; // empty when it could not be made
    std::atomic<bool> Done{false};
};

// The pictures of the sheets are independent: they are made on every core,
// a few sheets ahead of the one written next (each holds only a band of its
// sheet in full colour and its file), and handed out in order. The caller's
// thread keeps its event loop running while it waits: it serves the drawing
// steps that only it may run, and keeps the progress window painted.
class TSheetPictures {
public:
    TSheetPictures(std::vector<std::unique_ptr<TSheetJob>> &jobs, int dpi, TMailPicture format)
        : Jobs(jobs), Dpi(dpi), Format(format), Ahead(Processors::Usable())
    {
        Pool.setMaxThreadCount(Ahead);
    }
    // No sheet is still being made once this is gone, whatever ended the run:
    // the makers read the report's sheets.
    ~TSheetPictures()
    {
        for (size_t i = 0; i < Started; ++i)
            WaitFor(*Jobs[i]);
    }

    TSheetJob &Next(size_t index)
    {
        while (Started < Jobs.size() && Started < index + Ahead) {
            TSheetJob *job = Jobs[Started++].get();
            Pool.start([job, dpi = Dpi, format = Format] {
                job->Bytes = MailSheetPicture(*job->Sheet, dpi, format);
                job->Done = true;
                // Wakes the waiting thread.
                QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
            });
        }
        WaitFor(*Jobs[index]);
        return *Jobs[index];
    }

private:
    static void WaitFor(const TSheetJob &job)
    {
        while (!job.Done)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }

    std::vector<std::unique_ptr<TSheetJob>> &Jobs;
    const int Dpi;
    const TMailPicture Format;
    const int Ahead;
    size_t Started = 0;
    QThreadPool Pool;
};

// Writes every file into `folder` and packs them into the archive; returns
// the archive's path and lists what it holds. Throws on the first failure.
QString BuildPackage(const TReportMail &mail, const QString &folder, TMessageForm &progress,
                     MailArchive::TSentFiles &files)
{
    auto addFile = [&files, &folder](const QString &name, const QByteArray &bytes) {
        const QString path = folder + QLatin1Char('/') + name;
        QString error;
        if (!AtomicSave::WriteFile(path, bytes, &error))
            throw TMailError(error);
        files.append({path, GetFileSizeByName(path)});
    };
    if (mail.WithPatientInfo)
        addFile(QStringLiteral("PatientInfo.txt"), PatientInfoText(mail.InfoLines));

    std::vector<std::unique_ptr<TSheetJob>> jobs;
    for (const TMailPart &part : mail.Parts)
        for (int n = 0; n < (part.Pages ? part.Pages->GetCount() : 0); ++n)
            jobs.push_back(std::make_unique<TSheetJob>(&part.Pages->Sheet(n), &part.Caption,
                                                       part.SheetFileNames.value(n)));
    TSheetPictures pictures(jobs, mail.Dpi, mail.Format);
    int counter = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        TSheetJob &job = pictures.Next(i);
        progress.SetProgress(*job.Caption, mail.TotalSheets, ++counter);
        if (job.Bytes.isEmpty())
            throw TMailError(QStringLiteral("Недостаточно памяти для формирования страницы\n"
                                            "Настройте более низкое разрешение для изображений"));
        // A name from the caller never leaves the private folder.
        addFile(QFileInfo(job.FileName).fileName(), job.Bytes);
        job.Bytes.clear();
    }

    progress.SetText(QStringLiteral("Создание архива..."));
    progress.SetProgress(QString(), 0, 0);
    const QString archive = folder + QLatin1Char('/') + QFileInfo(mail.ArchiveName).fileName();
    ZipArchive::TZipWriter zip;
    QString error;
    if (!zip.Open(archive, true, &error))
        throw TMailError(error);
    // Mail programs of the clinics unpack with tools that ignore the UTF-8
    // flag and read names in the DOS code page: names it can hold go in it.
    zip.SetLegacyNameEncoder([](const QString &name, QByteArray &bytes) {
        bytes = CodePage::ToCp866(name);
        return CodePage::FromCp866(bytes) == name;
    });
    for (int i = 0; i < files.size(); ++i) {
        const QString name = QFileInfo(files[i].first).fileName();
        progress.SetProgress(name, static_cast<int>(files.size()), i + 1);
        if (!zip.AddFile(name, files[i].first, &error))
            throw TMailError(error);
    }
    if (!zip.Commit(&error))
        throw TMailError(error);
    return archive;
}

} // namespace

TMailPicture MailPictureFormat()
{
    return GlobalConfig().Mail.MailFileFormat <= 0 ? TMailPicture::Png : TMailPicture::Gif;
}

QString MailPictureExtension()
{
    return MailPictureFormat() == TMailPicture::Png ? QStringLiteral(".png") : QStringLiteral(".gif");
}

int MailPictureResolution()
{
    static const int dpi[5] = {100, 150, 200, 300, 600};
    return dpi[std::clamp(GlobalConfig().Mail.MailGraphicsQuality, 0, 4)];
}

QImage ReduceTo16Colours(const QImage &image)
{
    // The platform's conversion to a given palette, without its detour
    // through a second full-colour copy and with a cache that costs no
    // allocation: the colour nearest by the sum of the channels'
    // differences, the first of equals winning. A sheet is mostly white, and
    // its other colours repeat along a row.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QImage out(rgb.size(), QImage::Format_Indexed8);
    if (rgb.isNull() || out.isNull())
        return QImage();
    const QList<QRgb> &palette = Palette16();
    out.setColorTable(palette);
    out.setDotsPerMeterX(rgb.dotsPerMeterX());
    out.setDotsPerMeterY(rgb.dotsPerMeterY());
    auto nearest = [&palette](QRgb pixel) {
        int best = 0, bestDistance = INT_MAX;
        for (int i = 0; i < palette.size(); ++i) {
            const int distance = std::abs(qRed(pixel) - qRed(palette[i])) + std::abs(qGreen(pixel) - qGreen(palette[i])) +
                                 std::abs(qBlue(pixel) - qBlue(palette[i]));
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return uchar(best);
    };
    constexpr int kSlots = 4096;
    std::vector<QRgb> keys(kSlots, 0); // no pixel of a full-colour image is 0: its alpha is 255
    std::vector<uchar> values(kSlots, 0);
    QRgb last = 0;
    uchar lastValue = 0;
    const int width = rgb.width(), height = rgb.height();
    for (int y = 0; y < height; ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = src[x] | 0xFF000000u;
            if (pixel != last) {
                const size_t slot = ((pixel * 2654435761u) >> 20) & (kSlots - 1);
                if (keys[slot] != pixel) {
                    keys[slot] = pixel;
                    values[slot] = nearest(pixel);
                }
                last = pixel;
                lastValue = values[slot];
            }
            dst[x] = lastValue;
        }
    }
    return out;
}

QByteArray MailSheetPicture(const TSheet &sheet, int dpi, TMailPicture format)
{
    // The sheet is painted a band at a time: a 600-dpi sheet in full colour
    // is 140 MB, its band a few. Each band is reduced to the 16 colours and
    // encoded at once; the reduction maps every pixel on its own, so the
    // picture is the one the whole sheet would give.
    const QImage paper = PaperImage(QSizeF(sheet.Size.width(), 0), dpi);
    const double scale = dpi / kUnitsPerInch;
    const int width = paper.width();
    const qint64 tall = std::max<qint64>(1, static_cast<qint64>(sheet.Size.height() * scale));
    // No reader opens a picture of more pixels than 2 GiB hold at a byte each.
    if (paper.isNull() || qint64(paper.width()) * tall > (qint64(1) << 31))
        return {};
    const int height = int(tall);
    const std::unique_ptr<TPictureStream> stream =
        format == TMailPicture::Gif
            ? NewGifStream(width, height, Palette16())
            : NewPng4Stream(width, height, Palette16(), paper.dotsPerMeterX(), paper.dotsPerMeterY());
    const int bandRows = std::clamp(int((8LL << 20) / (4LL * width)), 1, height);
    QImage band(width, bandRows, QImage::Format_RGB32);
    if (band.isNull())
        return {};
    band.setDotsPerMeterX(paper.dotsPerMeterX());
    band.setDotsPerMeterY(paper.dotsPerMeterY());
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        band.fill(Qt::white);
        {
            QPainter painter(&band);
            painter.translate(0, -top);
            sheet.Paint(painter, scale, QRectF(0, top / scale, width / scale, rows / scale));
        }
        const QImage reduced = ReduceTo16Colours(rows == bandRows ? band : band.copy(0, 0, width, rows));
        if (reduced.isNull() || !stream->AddRows(reduced))
            return {};
    }
    return stream->Finish();
}

QByteArray EncodePng4(const QImage &indexed)
{
    if (indexed.format() != QImage::Format_Indexed8 || indexed.colorCount() > 16 || indexed.isNull())
        return {};
    const std::unique_ptr<TPictureStream> png = NewPng4Stream(indexed.width(), indexed.height(), indexed.colorTable(),
                                                              indexed.dotsPerMeterX(), indexed.dotsPerMeterY());
    return png->AddRows(indexed) ? png->Finish() : QByteArray();
}

QString NormalizeDateTimeText(const QString &text)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space < 0)
        return {};
    return (NormalizeDate(text.left(space)) + QLatin1Char(' ') + NormalizeTime(text.mid(space + 1))).trimmed();
}

QByteArray PatientInfoText(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines)
        out += CodePage::ToCp1251(line) + "\r\n";
    return out;
}

bool SendReportByMail(QWidget *owner, const TReportMail &mail)
{
    // One private folder per send: patient data stays unreadable to others
    // and no name in it can meet a file that was there before. Leaving this
    // function, by any road, removes it with everything in it.
    QTemporaryDir folder(GetTempDirectory() + QStringLiteral("VornDesk-report-XXXXXX"));
    MailArchive::TSentFiles files;
    QString archive;
    QString failure;
    {
        TMessageForm progress(owner);
        progress.show();
        progress.SetText(QStringLiteral("Подготовка файлов отчета..."));
        try {
            if (!folder.isValid())
                throw TMailError(QStringLiteral("Невозможно создать временную папку: ") + folder.errorString());
            archive = BuildPackage(mail, folder.path(), progress, files);
        } catch (const std::exception &e) {
            failure = QString::fromStdString(e.what());
        }
    }
#ifdef __GLIBC__
    // Every thread that made pictures kept its freed bands and files in a
    // heap of its own; they go back to the system now, not when the
    // program ends.
    malloc_trim(0);
#endif
    if (!failure.isNull()) {
        AppMessageBox::Show(owner, QStringLiteral("Ошибка при подготовке файлов отчета:\n") + failure,
                            QStringLiteral("Ошибка"), AppMessageBox::IconError);
        return false;
    }
    TMailForm dialog(owner);
    dialog.SetMailData(QString(), mail.Recipient, archive, &files);
    ModalRunner::Exec(dialog);
    return true;
}

} // namespace Report
