#include "ReportMail.h"

#include "ReportExport.h"
#include "ReportSheet.h"
#include "Common/AppMessageBox.h"
#include "Common/AtomicSave.h"
#include "Common/CodePage.h"
#include "Common/CommonUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/MailDialogUnit.h"
#include "Common/MessageFormUnit.h"
#include "Common/ModalRunner.h"
#include "platform/ZipArchive.h"

#include <QBuffer>
#include <QDate>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTime>
#include <QWidget>

#include <png.h>

#include <memory>
#include <stdexcept>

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

    int counter = 0;
    for (const TMailPart &part : mail.Parts) {
        const int count = part.Pages ? part.Pages->GetCount() : 0;
        for (int n = 0; n < count; ++n) {
            progress.SetProgress(part.Caption, mail.TotalSheets, ++counter);
            const QImage sheet = part.Pages->Sheet(n).Render(mail.Dpi);
            QByteArray bytes;
            if (!sheet.isNull())
                bytes = EncodeMailPicture(sheet, mail.Format);
            if (bytes.isEmpty())
                throw TMailError(QStringLiteral("Недостаточно памяти для формирования страницы\n"
                                                "Настройте более низкое разрешение для изображений"));
            // A name from the caller never leaves the private folder.
            addFile(QFileInfo(part.SheetFileNames.value(n)).fileName(), bytes);
        }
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
    return image.convertToFormat(QImage::Format_RGB32)
        .convertToFormat(QImage::Format_Indexed8, Palette16(), Qt::ThresholdDither | Qt::AvoidDither);
}

QByteArray EncodeMailPicture(const QImage &image, TMailPicture format, QString *error)
{
    const QImage reduced = ReduceTo16Colours(image);
    if (reduced.isNull()) {
        if (error)
            *error = QStringLiteral("Недостаточно памяти для формирования страницы");
        return {};
    }
    if (format == TMailPicture::Gif)
        return EncodeGif(reduced, error);
    const QByteArray bytes = EncodePng4(reduced);
    if (bytes.isEmpty() && error)
        *error = QStringLiteral("Недостаточно памяти для формирования страницы");
    return bytes;
}

QByteArray EncodePng4(const QImage &indexed)
{
    if (indexed.format() != QImage::Format_Indexed8 || indexed.colorCount() > 16 || indexed.isNull())
        return {};
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng reports its failures by jumping back here; nothing with a
    // destructor is made between here and the writes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<QByteArray *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data),
                                                                  static_cast<qsizetype>(length));
        },
        [](png_structp) {});
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(indexed.width()), png_uint_32(indexed.height()), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16] = {};
    for (int i = 0; i < indexed.colorCount(); ++i) {
        const QRgb c = indexed.color(i);
        palette[i] = png_color{png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))};
    }
    png_set_PLTE(png, info, palette, std::max(1, int(indexed.colorCount())));
    const int dpm = indexed.dotsPerMeterX();
    if (dpm > 0)
        png_set_pHYs(png, info, png_uint_32(dpm), png_uint_32(indexed.dotsPerMeterY()), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Two pixels a byte, the left one in the high half.
    std::vector<png_byte> row(size_t((indexed.width() + 1) / 2));
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar *src = indexed.constScanLine(y);
        std::fill(row.begin(), row.end(), png_byte(0));
        for (int x = 0; x < indexed.width(); ++x)
            row[size_t(x / 2)] |= png_byte((src[x] & 0x0F) << (x % 2 ? 0 : 4));
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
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
