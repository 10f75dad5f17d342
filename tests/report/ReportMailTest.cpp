// Mailing report sheets: the archive the mail dialog gets (names, 16-colour
// pictures, the patient text), and that nothing stays in the temporary
// folder after the dialog or after a sheet that cannot be drawn.
#include "EnvScope.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/MailDialogUnit.h"
#include "Common/ModalRunner.h"
#include "platform/Processors.h"
#include "platform/ZipArchive.h"
#include "report/Report.h"
#include "report/ReportDrawing.h"
#include "report/ReportExport.h"
#include "report/ReportMail.h"
#include "report/ReportSheet.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

using namespace Report;

namespace {

// One sheet with text and a picture of many colours.
struct TOneSheet {
    TReport R;
    TOneSheet()
    {
        TestApp::EnsureApp();
        TReportPage *page = R.AddPage();
        TBand *title = page->AddBand(TBand::ReportTitle, QStringLiteral("Title"), 240);
        title->AddMemo(QStringLiteral("Memo1"), QRectF(0, 0, 500, 24), QStringLiteral("Пациент Иванов"));
        TPicture *picture = title->AddPicture(QStringLiteral("Picture1"), QRectF(0, 30, 256, 200));
        picture->Image = QImage(256, 200, QImage::Format_RGB32);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 256; ++x)
                picture->Image.setPixel(x, y, qRgb(x, y, (x * y) & 255));
        R.PrepareReport();
    }
};

QStringList FilesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

struct THooks {
    explicit THooks(ModalRunner::THook modal, AppMessageBox::THook box)
        : OldModal(ModalRunner::SetHook(std::move(modal))), OldBox(AppMessageBox::SetHook(std::move(box)))
    {
    }
    ~THooks()
    {
        ModalRunner::SetHook(OldModal);
        AppMessageBox::SetHook(OldBox);
    }
    ModalRunner::THook OldModal;
    AppMessageBox::THook OldBox;
};

TReportMail OneSheetMail(const TOneSheet &doc, TMailPicture format, const QString &ext)
{
    TReportMail mail;
    mail.InfoLines = {QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"),
                      QStringLiteral("123"), NormalizeDateTimeText(QStringLiteral("12/03/2024 10-15-07")),
                      QStringLiteral("1")};
    mail.Parts.append({QStringLiteral("Страница"), &doc.R.PreviewPages(), {QStringLiteral("Страница 1") + ext}});
    mail.ArchiveName = QStringLiteral("card.zip");
    mail.Format = format;
    mail.TotalSheets = 1;
    mail.Recipient = QStringLiteral("doctor@example.org");
    return mail;
}

} // namespace

TEST(ReportMail, OneSheetArchiveHoldsA16ColourPictureAndThePatientText)
{
    TOneSheet doc;
    ASSERT_EQ(doc.R.PreviewPages().GetCount(), 1);
    const struct {
        TMailPicture Format;
        const char *Ext;
    } cases[] = {{TMailPicture::Png, ".png"}, {TMailPicture::Gif, ".gif"}};
    for (const auto &c : cases) {
        const QString temp = TestPaths::ScratchDir();
        EnvScope tmp("TMPDIR", QFile::encodeName(temp));
        const QString sheet = QStringLiteral("Страница 1") + QLatin1String(c.Ext);
        QStringList entries, listed;
        QByteArray info, picture;
        QString recipient;
        bool archiveExisted = false;
        bool privateFolder = false;
        // A file of the same name in the shared folder is someone else's.
        QFile foreign(QDir(temp).filePath(QStringLiteral("card.zip")));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly) && foreign.write("old") == 3);
        foreign.close();
        THooks hooks(
            [&](QDialog &d) {
                auto &form = dynamic_cast<TMailForm &>(d);
                archiveExisted = QFileInfo::exists(form.GetAttachmentPath());
                const QFileInfo folder(QFileInfo(form.GetAttachmentPath()).absolutePath());
                privateFolder = folder.absoluteFilePath() != QFileInfo(temp).absoluteFilePath()
                    && folder.permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                                | QFile::WriteUser | QFile::ExeUser);
                recipient = form.EditMailAddress->currentText();
                for (int i = 0; i < form.ListBoxFiles->count(); ++i)
                    listed << form.ListBoxFiles->item(i)->text();
                ZipArchive::TZipReader zip;
                QString error;
                EXPECT_TRUE(zip.Open(form.GetAttachmentPath(), &error,
                                     [](const QByteArray &raw) { return CodePage::FromCp866(raw); }))
                    << error.toStdString();
                for (int i = 0; i < zip.Entries().size(); ++i) {
                    entries << zip.Entries()[i].Name;
                    QByteArray bytes;
                    zip.Read(i, bytes, 1 << 26, &error);
                    (i == 0 ? info : picture) = bytes;
                }
                return 0; // cancelled
            },
            [](const AppMessageBox::TRequest &r) {
                ADD_FAILURE() << r.Text.toStdString();
                return 0;
            });
        EXPECT_TRUE(SendReportByMail(nullptr, OneSheetMail(doc, c.Format, QLatin1String(c.Ext))));
        EXPECT_TRUE(archiveExisted);
        EXPECT_TRUE(privateFolder);
        EXPECT_EQ(recipient, QStringLiteral("doctor@example.org"));
        EXPECT_EQ(entries, QStringList({QStringLiteral("PatientInfo.txt"), sheet}));
        EXPECT_TRUE(listed.contains(sheet)) << listed.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(info, CodePage::ToCp1251(QStringLiteral(
                            "Иванов\r\nИван\r\nИванович\r\n123\r\n12.03.2024 10:15:07\r\n1\r\n")));
        // 4 bits a pixel: a PNG of a 16-colour palette (bit depth 4, colour
        // type 3) or a GIF whose global colour table holds 16 entries.
        if (c.Format == TMailPicture::Png) {
            ASSERT_GE(picture.size(), 26);
            EXPECT_EQ(picture.mid(12, 4), QByteArray("IHDR"));
            EXPECT_EQ(uchar(picture[24]), 4);
            EXPECT_EQ(uchar(picture[25]), 3);
        } else {
            ASSERT_GE(picture.size(), 14);
            EXPECT_EQ(picture.left(3), QByteArray("GIF"));
            EXPECT_EQ(uchar(picture[10]) & 0x87, 0x83);
        }
        const QImage image = QImage::fromData(picture, c.Ext + 1);
        ASSERT_FALSE(image.isNull()) << c.Ext;
        EXPECT_EQ(image.width(), static_cast<int>(doc.R.PreviewPages().Sheet(0).Size.width() * 100 / 96.0)) << c.Ext;
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        EXPECT_LE(colours.size(), 16) << c.Ext;
        EXPECT_GE(colours.size(), 3) << c.Ext; // the picture's colours are not lost to black and white
        // Compressed: a mostly white sheet takes far less than its raw 4 bits.
        EXPECT_LT(picture.size(), image.width() * image.height() / 2 / 10) << c.Ext;
        EXPECT_EQ(FilesUnder(temp), QStringList{foreign.fileName()});
        ASSERT_TRUE(foreign.open(QIODevice::ReadOnly));
        EXPECT_EQ(foreign.readAll(), "old");
    }
}

TEST(ReportMail, ASheetThatCannotBeDrawnShowsTheErrorLeavesNoFileAndNoDialog)
{
    TOneSheet doc;
    // A second sheet, so that the first one and the patient text are
    // already written when the drawing fails.
    TOneSheet second;
    const QString temp = TestPaths::ScratchDir();
    EnvScope tmp("TMPDIR", QFile::encodeName(temp));
    TReportMail mail = OneSheetMail(doc, TMailPicture::Png, QStringLiteral(".png"));
    mail.Parts.append({QStringLiteral("Большая"), &second.R.PreviewPages(), {QStringLiteral("Большая.png")}});
    mail.TotalSheets = 2;
    int dialogs = 0;
    QStringList boxes;
    QStringList during;
    THooks hooks([&](QDialog &) { return ++dialogs, 0; },
                 [&](const AppMessageBox::TRequest &r) {
                     boxes << r.Caption + QLatin1Char('|') + r.Text;
                     during = FilesUnder(temp);
                     return 0;
                 });
    // The second part's sheet is too large for any picture.
    second.R.PreviewPages().Sheet(0).Size = QSizeF(4.0e6, 4.0e6);
    EXPECT_FALSE(SendReportByMail(nullptr, mail));
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("Ошибка|Ошибка при подготовке файлов отчета:\nНедостаточно памяти для "
                                       "формирования страницы\nНастройте более низкое разрешение для изображений"));
    EXPECT_EQ(during.filter(QStringLiteral("Страница 1.png")).size(), 1); // made before the failure
    EXPECT_TRUE(FilesUnder(temp).isEmpty()) << FilesUnder(temp).join(QLatin1Char(' ')).toStdString();
}

TEST(ReportMail, DateAndTimeTextsAreRewrittenWithFixedPatterns)
{
    const struct {
        const char *In;
        const char *Out;
    } cases[] = {
        {"12/03/2024 10-15-07", "12.03.2024 10:15:07"},
        {"1.3.2024 9:05", "01.03.2024 09:05:00"},
        {"12-03-24 10:15:07", "12.03.2024 10:15:07"},
        {"12.03.2024", ""},                  // no space
        {"31.02.2024 10:15:07", "10:15:07"}, // no such date
        {"12.03.2024 25:00", "12.03.2024"},  // no such time
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeDateTimeText(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

namespace {

struct TRawEntry {
    QByteArray Name;
    quint16 Flags = 0;
    QByteArray LocalName;
    quint16 LocalFlags = 0;
};

quint16 Le16(const QByteArray &b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

quint32 Le32(const QByteArray &b, qsizetype at)
{
    return quint32(Le16(b, at)) | quint32(Le16(b, at + 2)) << 16;
}

// Names and general-purpose flags as the archive's bytes hold them, from the
// central directory and from each entry's local header.
std::vector<TRawEntry> RawEntries(const QByteArray &zip)
{
    std::vector<TRawEntry> out;
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return out;
    const int count = Le16(zip, end + 10);
    qsizetype at = Le32(zip, end + 16);
    for (int i = 0; i < count && at + 46 <= zip.size() && Le32(zip, at) == 0x02014b50; ++i) {
        TRawEntry e;
        e.Flags = Le16(zip, at + 8);
        const int nameLength = Le16(zip, at + 28);
        e.Name = zip.mid(at + 46, nameLength);
        const qsizetype local = Le32(zip, at + 42);
        if (local + 30 <= zip.size() && Le32(zip, local) == 0x04034b50) {
            e.LocalFlags = Le16(zip, local + 6);
            e.LocalName = zip.mid(local + 30, Le16(zip, local + 26));
        }
        out.push_back(e);
        at += 46 + nameLength + Le16(zip, at + 30) + Le16(zip, at + 32);
    }
    return out;
}

} // namespace

// Entry names in the DOS code page where every character has a place in it
// (tools that ignore the UTF-8 flag read them right), UTF-8 with the flag
// where one has none; the program's own reader gets both back.
TEST(ReportMail, EntryNamesAreInTheDosCodePageUnlessACharacterHasNoPlaceThere)
{
    TOneSheet doc;
    const QString temp = TestPaths::ScratchDir();
    EnvScope tmp("TMPDIR", QFile::encodeName(temp));
    const struct {
        QString Name;
        bool Oem;
    } cases[] = {
        {QStringLiteral("PatientInfo.txt"), true},
        {QStringLiteral("Тренды САД - Стр1.png"), true},
        {QStringLiteral("Ёжиков Щ.Ю. №2.png"), true},
        // Read as UTF-8 these 866 bytes are valid too; no flag all the same.
        {QStringLiteral("рак.png"), true},
        {QStringLiteral("Отчёт – €.png"), false},
    };
    TReportMail mail = OneSheetMail(doc, TMailPicture::Png, QStringLiteral(".png"));
    mail.Parts.clear();
    for (size_t i = 1; i < std::size(cases); ++i)
        mail.Parts.append({cases[i].Name, &doc.R.PreviewPages(), {cases[i].Name}});
    mail.TotalSheets = int(mail.Parts.size());
    QByteArray archive;
    QStringList read;
    THooks hooks(
        [&](QDialog &d) {
            const QString path = dynamic_cast<TMailForm &>(d).GetAttachmentPath();
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            archive = file.readAll();
            // As the mail card archive reader opens archives.
            ZipArchive::TZipReader zip;
            QString error;
            EXPECT_TRUE(zip.Open(path, &error, [](const QByteArray &raw) { return CodePage::FromCp866(raw); }))
                << error.toStdString();
            for (const ZipArchive::TEntry &e : zip.Entries())
                read << e.Name;
            return 0;
        },
        [](const AppMessageBox::TRequest &r) {
            ADD_FAILURE() << r.Text.toStdString();
            return 0;
        });
    ASSERT_TRUE(SendReportByMail(nullptr, mail));
    const std::vector<TRawEntry> raw = RawEntries(archive);
    ASSERT_EQ(raw.size(), std::size(cases));
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto &c = cases[i];
        const QByteArray expected = c.Oem ? CodePage::ToCp866(c.Name) : c.Name.toUtf8();
        EXPECT_EQ(raw[i].Name, expected) << c.Name.toStdString();
        EXPECT_EQ(raw[i].LocalName, expected) << c.Name.toStdString();
        EXPECT_EQ((raw[i].Flags & 0x800) != 0, !c.Oem) << c.Name.toStdString();
        EXPECT_EQ((raw[i].LocalFlags & 0x800) != 0, !c.Oem) << c.Name.toStdString();
        // "рак" in 866 bytes reads as UTF-8 to any guessing reader; the
        // others come back whole.
        if (c.Name != QStringLiteral("рак.png")) {
            EXPECT_EQ(read.value(int(i)), c.Name);
        }
    }
}

namespace {

// The mailed picture of a sheet painted whole, as it was made before sheets
// were painted in bands.
QByteArray WholeSheetPicture(const QImage &sheet, TMailPicture format)
{
    const QImage reduced = ReduceTo16Colours(sheet);
    return format == TMailPicture::Gif ? EncodeGif(reduced) : EncodePng4(reduced);
}

// A sheet with what reports put on sheets: plain and rich texts, lines,
// frames, a picture and a smoothed drawing, spread over its whole height.
TSheet MixedSheet()
{
    TSheet sheet;
    sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
    for (int row = 0; row < 30; ++row) {
        const double y = 20 + row * 36.3;
        TSheetItem text;
        text.Kind = TSheetItem::TextItem;
        text.Rect = QRectF(30, y, 400, 20);
        text.Text = row % 3 ? QStringLiteral("Строка %1: давление 120/80").arg(row)
                            : QStringLiteral("<b>Жирный</b> и обычный %1").arg(row);
        text.Html = row % 3 == 0;
        text.Font = QFont(QStringLiteral("Arial"), 9 + row % 4);
        text.Color = row % 2 ? Qt::black : Qt::darkBlue;
        sheet.Items.push_back(text);
        TSheetItem line;
        line.Kind = TSheetItem::LineItem;
        line.LineGeometry = QLineF(30, y + 22.4, 760, y + 23.9);
        line.PenWidth = 0.7 + row % 3 * 0.4;
        sheet.Items.push_back(line);
    }
    TSheetItem frame;
    frame.Kind = TSheetItem::FrameItem;
    frame.Rect = QRectF(450.5, 100.25, 280, 700.7);
    sheet.Items.push_back(frame);
    TSheetItem picture;
    picture.Kind = TSheetItem::PictureItem;
    picture.Rect = QRectF(460, 120, 250, 300);
    picture.Image = QImage(300, 360, QImage::Format_RGB32);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 300; ++x)
            picture.Image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) & 255));
    sheet.Items.push_back(picture);
    TSheetItem drawing;
    drawing.Kind = TSheetItem::PictureItem;
    drawing.Rect = QRectF(460, 430, 250, 360);
    drawing.Drawing = [](QPainter &painter, const QRectF &rect) {
        painter.setPen(QPen(Qt::red, 1.3));
        painter.setBrush(Qt::yellow);
        painter.drawEllipse(rect.adjusted(10, 10, -10, -10));
        painter.drawLine(rect.topLeft(), rect.bottomRight());
    };
    sheet.Items.push_back(drawing);
    return sheet;
}

} // namespace

// A sheet is painted and encoded a band at a time: the picture is the one
// the whole sheet painted at once gives. (Smoothed edges are computed from
// coordinates shifted by the band's top, so now and then one edge pixel
// falls on the neighbouring colour of the palette.)
TEST(ReportMail, ASheetPaintedInBandsGivesThePictureOfTheWholeSheet)
{
    TestApp::EnsureApp();
    const TSheet sheet = MixedSheet();
    // The reduction gives what the platform's conversion to the palette gives.
    const QImage colourful = sheet.Render(150);
    const QImage reduced = ReduceTo16Colours(colourful);
    ASSERT_EQ(reduced.colorCount(), 16);
    const QImage platform = colourful.convertToFormat(QImage::Format_Indexed8, reduced.colorTable(),
                                                      Qt::ThresholdDither | Qt::AvoidDither);
    ASSERT_EQ(reduced.size(), platform.size());
    for (int y = 0; y < reduced.height(); ++y)
        ASSERT_EQ(memcmp(reduced.constScanLine(y), platform.constScanLine(y), size_t(reduced.width())), 0) << y;
    for (const int dpi : {100, 300})
        for (const TMailPicture format : {TMailPicture::Png, TMailPicture::Gif}) {
            const char *reader = format == TMailPicture::Png ? "png" : "gif";
            const QByteArray bytes = MailSheetPicture(sheet, dpi, format);
            const QImage whole = QImage::fromData(WholeSheetPicture(sheet.Render(dpi), format), reader)
                                     .convertToFormat(QImage::Format_RGB32);
            const QImage banded = QImage::fromData(bytes, reader).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(whole.isNull());
            ASSERT_EQ(banded.size(), whole.size()) << dpi << reader;
            qint64 differing = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x)
                    differing += whole.pixel(x, y) != banded.pixel(x, y);
            EXPECT_LE(differing, qint64(whole.width()) * whole.height() / 100000) << dpi << reader;
            if (format == TMailPicture::Png) {
                EXPECT_EQ(uchar(bytes[24]), 4) << dpi; // still 4 bits a pixel
            }
        }
}

// Many sheets: they are painted on other threads than the window's, the
// drawing steps that must run on the window's thread run there, and the
// archive holds every sheet in order.
TEST(ReportMail, SheetsMadeOnEveryCoreArriveInOrder)
{
    TestApp::EnsureApp();
    const QString temp = TestPaths::ScratchDir();
    EnvScope tmp("TMPDIR", QFile::encodeName(temp));
    std::mutex mutex;
    QSet<QThread *> painters, guiSteps;
    TPreparedPages pages;
    constexpr int kSheets = 12;
    for (int i = 0; i < kSheets; ++i) {
        TSheet sheet;
        sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
        TSheetItem mark;
        mark.Kind = TSheetItem::PictureItem;
        // The sheet's number as the place of a black square.
        mark.Rect = QRectF(20 + i * 50, 20, 40, 40);
        mark.Drawing = [&mutex, &painters, &guiSteps](QPainter &painter, const QRectF &rect) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                painters.insert(QThread::currentThread());
            }
            OnGuiThread([&] {
                std::lock_guard<std::mutex> lock(mutex);
                guiSteps.insert(QThread::currentThread());
            });
            painter.fillRect(rect, Qt::black);
        };
        sheet.Items.push_back(mark);
        pages.Add(sheet);
    }
    TReportMail mail;
    mail.WithPatientInfo = false;
    mail.Dpi = 100;
    mail.TotalSheets = kSheets;
    mail.ArchiveName = QStringLiteral("card.zip");
    QStringList names;
    for (int i = 1; i <= kSheets; ++i)
        names << QStringLiteral("Лист %1.png").arg(i);
    mail.Parts.append({QStringLiteral("Лист"), &pages, names});
    QStringList entries;
    QList<QImage> images;
    THooks hooks(
        [&](QDialog &d) {
            ZipArchive::TZipReader zip;
            QString error;
            EXPECT_TRUE(zip.Open(dynamic_cast<TMailForm &>(d).GetAttachmentPath(), &error,
                                 [](const QByteArray &raw) { return CodePage::FromCp866(raw); }));
            for (int i = 0; i < zip.Entries().size(); ++i) {
                entries << zip.Entries()[i].Name;
                QByteArray bytes;
                zip.Read(i, bytes, 1 << 26, &error);
                images << QImage::fromData(bytes, "png");
            }
            return 0;
        },
        [](const AppMessageBox::TRequest &r) {
            ADD_FAILURE() << r.Text.toStdString();
            return 0;
        });
    EXPECT_TRUE(SendReportByMail(nullptr, mail));
    EXPECT_EQ(entries, names);
    ASSERT_EQ(images.size(), kSheets);
    for (int i = 0; i < kSheets; ++i) {
        const int y = qRound(40 * 100 / 96.0);
        for (int j = 0; j < kSheets; ++j)
            EXPECT_EQ(images[i].pixelColor(qRound((40 + j * 50) * 100 / 96.0), y) == Qt::black, i == j) << i << " " << j;
    }
    EXPECT_EQ(guiSteps, QSet<QThread *>{qApp->thread()});
    if (Processors::Usable() > 1) {
        EXPECT_FALSE(painters.contains(qApp->thread()));
    }
    EXPECT_TRUE(FilesUnder(temp).isEmpty());
}
