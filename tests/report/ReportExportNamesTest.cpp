// Names the user types for a report file, on every road that writes one
// (each export format, a print to a file), and the sets of pictures a
// picture export writes: the question names the files the set writes,
// replaces and removes; a set never stands mixed with an earlier one under
// its name; a set that fails leaves nothing and names the file that failed;
// the numbers sort as the sheets and a typed extension is kept.
#include "FileSizeLimit.h"
#include "ShownBox.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"
#include "report/ReportSheet.h"
#include "Common/AppMessageBox.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <optional>

using namespace Report;

namespace {

// `count` sheets; sheet n (1-based) carries a grey box of level 10 × n at
// the top left, so a picture file tells which sheet it shows, and from
// sheet `noisyFrom` on a large picture of noise that no picture format can
// pack small.
TPreparedPages Sheets(int count, int noisyFrom = 0)
{
    TestApp::EnsureApp();
    TPreparedPages pages;
    for (int n = 1; n <= count; ++n) {
        TSheet sheet;
        sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
        TSheetItem box;
        box.Kind = TSheetItem::PictureItem;
        box.Rect = QRectF(40, 40, 200, 100);
        box.Drawing = [n](QPainter &painter, const QRectF &rect) { painter.fillRect(rect, QColor(10 * n, 10 * n, 10 * n)); };
        sheet.Items.push_back(box);
        if (noisyFrom > 0 && n >= noisyFrom) {
            TSheetItem noise;
            noise.Kind = TSheetItem::PictureItem;
            noise.Rect = QRectF(40, 160, 640, 640);
            noise.Drawing = [](QPainter &painter, const QRectF &rect) {
                QImage image(640, 640, QImage::Format_RGB32);
                QRandomGenerator random(7);
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        image.setPixel(x, y, random.generate() | 0xFF000000u);
                painter.drawImage(rect, image);
            };
            sheet.Items.push_back(noise);
        }
        pages.Add(sheet);
    }
    return pages;
}

// While it lives: the file dialog gives the names of `typed` in turn (each
// in `folder`), then is cancelled; the boxes are kept and answered with
// `answer`. `Proposed` keeps the name each dialog offered.
struct TDialogs {
    QStringList Proposed;
    QStringList Boxes;
    TFileHook OldFile;
    AppMessageBox::THook OldBox;
    TDialogs(const QString &folder, const QStringList &typed, int answer = AppMessageBox::mrYes)
    {
        OldFile = SetFileHook([this, folder, typed](const TFileRequest &r) {
            Proposed << QFileInfo(r.ProposedPath).fileName();
            return Proposed.size() <= typed.size() ? QDir(folder).filePath(typed[Proposed.size() - 1]) : QString();
        });
        OldBox = AppMessageBox::SetHook([this, answer](const AppMessageBox::TRequest &r) {
            Boxes << r.Text;
            return r.Buttons == AppMessageBox::ButtonsYesNo ? answer : int(AppMessageBox::mrOk);
        });
    }
    ~TDialogs()
    {
        SetFileHook(OldFile);
        AppMessageBox::SetHook(OldBox);
    }
};

bool Export(const TPreparedPages &pages, TExportKind kind, const QString &folder, const QStringList &typed,
            QStringList *boxes = nullptr, int answer = AppMessageBox::mrYes)
{
    TDialogs dialogs(folder, typed, answer);
    QString chosen = folder;
    const bool ok = ExportWithDialog(nullptr, pages, kind, QStringLiteral("Отчет для X"), chosen);
    if (boxes)
        *boxes = dialogs.Boxes;
    return ok;
}

QStringList Files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// "q_01.jpg" … for sheets `from` to `to` of a set of `width`-digit numbers.
QStringList Numbered(const QString &stem, int from, int to, int width, const QString &extension = QStringLiteral(".jpg"))
{
    QStringList names;
    for (int n = from; n <= to; ++n)
        names << stem + QLatin1Char('_') + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')) + extension;
    return names;
}

// The sheet a picture shows, by its grey box.
int SheetShown(const QString &file)
{
    const QImage image(file);
    if (image.isNull())
        return -1;
    const int grey = qGray(image.pixel(qRound((10 * kUnitsPerMm + 140) * 150 / 96.0),
                                       qRound((10 * kUnitsPerMm + 90) * 150 / 96.0)));
    return qRound(grey / 10.0);
}

} // namespace

// Pictures of earlier exports under the name typed: "Petrov A.V_1.jpg" and
// "_2.jpg" are replaced only after a question that names them; "Нет" goes
// back to the dialog and touches nothing.
TEST(ReportPictureSets, FilesOfTheSetAreReplacedOnlyAfterTheQuestionNamesThem)
{
    const TPreparedPages pages = Sheets(3);
    for (const int answer : {int(AppMessageBox::mrNo), int(AppMessageBox::mrYes)}) {
        SCOPED_TRACE(answer == AppMessageBox::mrYes ? "yes" : "no");
        const QString dir = TestPaths::ScratchDir();
        for (const char *name : {"Petrov A.V_1.jpg", "Petrov A.V_2.jpg"})
            ASSERT_TRUE(TestFiles::WriteBytes(QDir(dir).filePath(QString::fromUtf8(name)), "earlier"));
        QStringList boxes;
        const bool written = Export(pages, ExportToJpg, dir, {QStringLiteral("Petrov A.V")}, &boxes, answer);
        EXPECT_EQ(boxes.join(QStringLiteral("|")).toStdString(),
                  "Экспорт запишет картинки: Petrov A.V_1.jpg … Petrov A.V_3.jpg (файлов: 3).\n"
                  "Уже существуют и будут заменены: Petrov A.V_1.jpg, Petrov A.V_2.jpg (файлов: 2).\n"
                  "Заменить файлы?");
        EXPECT_EQ(written, answer == AppMessageBox::mrYes);
        if (answer == AppMessageBox::mrYes) {
            EXPECT_EQ(Files(dir), Numbered(QStringLiteral("Petrov A.V"), 1, 3, 1));
            for (int n = 1; n <= 3; ++n)
                EXPECT_EQ(SheetShown(QDir(dir).filePath(QStringLiteral("Petrov A.V_%1.jpg").arg(n))), n);
        } else {
            EXPECT_EQ(Files(dir), (QStringList{QStringLiteral("Petrov A.V_1.jpg"), QStringLiteral("Petrov A.V_2.jpg")}));
            for (const QString &file : Files(dir))
                EXPECT_EQ(TestFiles::ReadBytes(QDir(dir).filePath(file)), "earlier");
        }
    }
}

// A second export of fewer sheets under the same name (the layout changed
// from four strips a sheet to five), and one over an earlier set numbered
// without zeros: the files of the earlier set that the new one would not
// replace are named in the question and removed with "Да"; with "Нет" the
// earlier set stays whole. The folder never holds two sets mixed.
TEST(ReportPictureSets, AShorterSetLeavesNoTailOfTheEarlierOne)
{
    {
        SCOPED_TRACE("earlier set of 12, new set of 10");
        const QString dir = TestPaths::ScratchDir();
        ASSERT_TRUE(Export(Sheets(12), ExportToJpg, dir, {QStringLiteral("q")}));
        ASSERT_EQ(Files(dir), Numbered(QStringLiteral("q"), 1, 12, 2));
        for (const int answer : {int(AppMessageBox::mrNo), int(AppMessageBox::mrYes)}) {
            QStringList boxes;
            EXPECT_EQ(Export(Sheets(10), ExportToJpg, dir, {QStringLiteral("q")}, &boxes, answer),
                      answer == AppMessageBox::mrYes);
            EXPECT_EQ(boxes.join(QStringLiteral("|")).toStdString(),
                      "Экспорт запишет картинки: q_01.jpg … q_10.jpg (файлов: 10).\n"
                      "Уже существуют и будут заменены: q_01.jpg … q_10.jpg (файлов: 10).\n"
                      "Под тем же именем лежат картинки прежнего экспорта, они будут удалены: q_11.jpg, q_12.jpg "
                      "(файлов: 2).\n"
                      "Заменить файлы и удалить прежние?");
            EXPECT_EQ(Files(dir), Numbered(QStringLiteral("q"), 1, answer == AppMessageBox::mrYes ? 10 : 12, 2));
        }
    }
    {
        SCOPED_TRACE("earlier set numbered without zeros");
        const QString dir = TestPaths::ScratchDir();
        for (const QString &name : Numbered(QStringLiteral("q"), 1, 12, 1))
            ASSERT_TRUE(TestFiles::WriteBytes(QDir(dir).filePath(name), "earlier"));
        // Not of the set: another name, another format, not a sheet number.
        const QStringList others{QStringLiteral("q_1.pdf"), QStringLiteral("q_a.jpg"), QStringLiteral("qq_1.jpg")};
        for (const QString &name : others)
            ASSERT_TRUE(TestFiles::WriteBytes(QDir(dir).filePath(name), "other"));
        QStringList boxes;
        EXPECT_TRUE(Export(Sheets(10), ExportToJpg, dir, {QStringLiteral("q.jpg")}, &boxes));
        EXPECT_EQ(boxes.join(QStringLiteral("|")).toStdString(),
                  "Экспорт запишет картинки: q_01.jpg … q_10.jpg (файлов: 10).\n"
                  "Уже существуют и будут заменены: q_10.jpg (файлов: 1).\n"
                  "Под тем же именем лежат картинки прежнего экспорта, они будут удалены: q_1.jpg … q_9.jpg, "
                  "q_11.jpg, q_12.jpg (файлов: 11).\n"
                  "Заменить файлы и удалить прежние?");
        QStringList expected = Numbered(QStringLiteral("q"), 1, 10, 2) + others;
        expected.sort();
        EXPECT_EQ(Files(dir), expected);
    }
}

// The disk fills at the sixth sheet (a file-size limit; the sixth is the
// first picture too large for it): none of the set's files is left, the
// file it would have replaced is as it was, and the box names the sixth
// file and the cause.
TEST(ReportPictureSets, ASetThatFailsLeavesNothingAndNamesTheFileThatFailed)
{
    const TPreparedPages pages = Sheets(7, 6);
    const QString dir = TestPaths::ScratchDir();
    const QString earlier = QDir(dir).filePath(QStringLiteral("r_2.jpg"));
    ASSERT_TRUE(TestFiles::WriteBytes(earlier, "earlier"));
    QStringList boxes;
    {
        const TFileSizeLimit limit(400 * 1024);
        ASSERT_TRUE(limit.Set);
        EXPECT_FALSE(Export(pages, ExportToJpg, dir, {QStringLiteral("r")}, &boxes));
    }
    ASSERT_EQ(boxes.size(), 2) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Экспорт запишет картинки: r_1.jpg … r_7.jpg"))) << boxes[0].toStdString();
    EXPECT_EQ(boxes[1].toStdString(), (QStringLiteral("Не удалось сохранить файл\n") + QDir(dir).filePath(QStringLiteral("r_6.jpg")) +
                                       QStringLiteral("\nфайл превышает допустимый размер"))
                                          .toStdString());
    EXPECT_EQ(Files(dir), QStringList{QStringLiteral("r_2.jpg")});
    EXPECT_EQ(TestFiles::ReadBytes(earlier), "earlier");
}

// A typed extension of the format is the set's extension, in the user's
// spelling, after the sheet number; the numbers are as wide as the count,
// so the names sort as the sheets. A single sheet keeps the name as typed.
TEST(ReportPictureSets, NumbersSortAsTheSheetsAndTheTypedExtensionIsKept)
{
    const struct {
        TExportKind Kind;
        const char *Typed;
        int Sheets;
        const char *Stem;
        const char *Extension;
    } cases[] = {
        {ExportToJpg, "otchet.jpeg", 12, "otchet", ".jpeg"},
        {ExportToTif, "scan.TIFF", 10, "scan", ".TIFF"},
        {ExportToGif, "Иванов 14.03", 3, "Иванов 14.03", ".gif"},
        {ExportToBmp, "big", 10, "big", ".bmp"},
        {ExportToJpg, "one.jpeg", 1, "one", ".jpeg"},
        {ExportToJpg, "one", 1, "one", ".jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        const QString dir = TestPaths::ScratchDir();
        ASSERT_TRUE(Export(Sheets(c.Sheets), c.Kind, dir, {QString::fromUtf8(c.Typed)}));
        const QString stem = QString::fromUtf8(c.Stem);
        const QString extension = QString::fromLatin1(c.Extension);
        const QStringList expected = c.Sheets == 1 ? QStringList{stem + extension}
                                                   : Numbered(stem, 1, c.Sheets, int(QString::number(c.Sheets).size()), extension);
        const QStringList files = Files(dir);
        EXPECT_EQ(files, expected);
        if (c.Kind != ExportToTif) {
            for (qsizetype i = 0; i < files.size(); i += std::max<qsizetype>(1, files.size() / 4)) {
                EXPECT_EQ(SheetShown(QDir(dir).filePath(files[i])), int(i + 1)) << files[i].toStdString();
            }
        }
    }
}

// One rule for a typed name on every export: kept whole with the format's
// extension added unless it has one of its spellings; blanks and dots before
// the extension dropped; a name that is empty, only dots or blanks, that
// would be a hidden file or that holds a control character or a backslash
// is refused with a box and the dialog comes again.
TEST(ReportTypedNames, EveryExportFormatTakesTheTypedNameByOneRule)
{
    const struct {
        TExportKind Kind;
        const char *Typed;
        const char *Written; // null: refused
        const char *Box;
    } cases[] = {
        {ExportToPdf, "Petrov A.V", "Petrov A.V.pdf", nullptr},
        {ExportToPdf, "trail .pdf", "trail.pdf", nullptr},
        {ExportToPdf, "trail ", "trail.pdf", nullptr},
        {ExportToPdf, "Щ.Ю..pdf", "Щ.Ю.pdf", nullptr},
        {ExportToPdf, "...", nullptr, "Укажите имя файла"},
        {ExportToPdf, ".hidden", nullptr, "Имя файла не может начинаться с точки:\n.hidden"},
        {ExportToRtf, "zz.RTF", "zz.RTF", nullptr},
        {ExportToRtf, " . ", nullptr, "Укажите имя файла"},
        {ExportToXls, "Иванов 14.03.", "Иванов 14.03.xlsx", nullptr},
        {ExportToXls, ".xlsx", nullptr, "Имя файла не может начинаться с точки:\n.xlsx"},
        {ExportToHtm, "page", "page.html", nullptr},
        {ExportToHtm, "page.HTM", "page.HTM", nullptr},
        // Kept or refused as typed: never another character in its place.
        {ExportToBmp, "a\\b", nullptr, "Имя файла не может содержать эти символы:\n\\"},
        {ExportToPdf, "Иванов\tИ.И.", nullptr, "Имя файла не может содержать эти символы:\nтабуляция"},
        {ExportToRtf, "Иванов\t", nullptr, "Имя файла не может содержать эти символы:\nтабуляция"},
        {ExportToXls, "Иванов\nИ.И.", nullptr, "Имя файла не может содержать эти символы:\nперевод строки"},
        {ExportToJpg, "otchet.jpeg", "otchet.jpeg", nullptr},
        {ExportToJpg, "...jpg", nullptr, "Имя файла не может начинаться с точки:\n...jpg"},
        {ExportToTif, "scan.tiff ", "scan.tiff", nullptr},
        {ExportToGif, "..", nullptr, "Укажите имя файла"},
    };
    const TPreparedPages pages = Sheets(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        const QString dir = TestPaths::ScratchDir();
        TDialogs dialogs(dir, {QString::fromUtf8(c.Typed)});
        QString folder = dir;
        EXPECT_EQ(ExportWithDialog(nullptr, pages, c.Kind, QStringLiteral("Отчет для X"), folder), c.Written != nullptr);
        if (c.Written) {
            EXPECT_EQ(Files(dir), QStringList{QString::fromUtf8(c.Written)});
            EXPECT_TRUE(dialogs.Boxes.isEmpty()) << dialogs.Boxes.join('\n').toStdString();
        } else {
            EXPECT_TRUE(Files(dir).isEmpty()) << Files(dir).join(' ').toStdString();
            EXPECT_EQ(dialogs.Boxes, QStringList{QString::fromUtf8(c.Box)});
            // The dialog comes again with the name that was refused.
            ASSERT_EQ(dialogs.Proposed.size(), 2);
            EXPECT_EQ(dialogs.Proposed[1], QString::fromUtf8(c.Typed));
        }
    }
}

// A typed name longer than the folder takes: nothing is written and the box
// gives the cause below the path, whole on a screen of 1024 pixels.
TEST(ReportTypedNames, ANameTheFolderCannotTakeIsToldWithItsCause)
{
    const QString dir = TestPaths::ScratchDir();
    const QString typed(140, QChar(0x416));
    QStringList boxes;
    EXPECT_FALSE(Export(Sheets(1), ExportToPdf, dir, {typed}, &boxes));
    EXPECT_TRUE(Files(dir).isEmpty()) << Files(dir).join(' ').toStdString();
    const QString path = QDir(dir).filePath(typed + QStringLiteral(".pdf"));
    ASSERT_EQ(boxes, QStringList{QStringLiteral("Не удалось сохранить файл\n") + path
                                 + QStringLiteral("\nслишком длинное имя файла")});
    bool shown = false;
    QString cut;
    const QStringList lines = ShownBox::ErrorBoxLines(boxes.first(), &shown, &cut);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
    EXPECT_EQ(lines.value(0).toStdString(), "Не удалось сохранить файл");
    EXPECT_EQ(lines.value(lines.size() - 1).toStdString(), "слишком длинное имя файла");
}

// "Печать в файл (PDF)": the name typed in the print dialog follows the same
// rule; a file the dialog did not ask about (the name with ".pdf" after it)
// is asked about before it is replaced.
TEST(ReportTypedNames, APrintToAFileTakesTheTypedNameByTheSameRule)
{
    const struct {
        const char *Typed;
        const char *Written; // null: refused
        const char *Box;
    } cases[] = {
        {"Petrov A.V", "Petrov A.V.pdf", nullptr},
        {"trail .pdf", "trail.pdf", nullptr},
        {"Отчет.PDF", "Отчет.PDF", nullptr},
        {"...", nullptr, "Укажите имя файла"},
        {".hidden", nullptr, "Имя файла не может начинаться с точки:\n.hidden"},
    };
    const TPreparedPages pages = Sheets(2);
    auto print = [&](const QString &typed, int answer, QStringList &boxes, QStringList &proposed) {
        const TPrintHook oldPrint = SetPrintHook([&](QWidget *, QPrinter &printer, const QString &offered) {
            proposed << offered;
            if (proposed.size() > 1)
                return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(typed);
            return true;
        });
        const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            boxes << r.Text;
            return r.Buttons == AppMessageBox::ButtonsYesNo ? answer : int(AppMessageBox::mrOk);
        });
        std::optional<bool> printed;
        PrintSheets(nullptr, pages, QStringLiteral("Отчет"), QString(), [&printed](bool p) { printed = p; });
        EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 120000));
        SetPrintHook(oldPrint);
        AppMessageBox::SetHook(oldBox);
        return printed.value_or(false);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        const QString dir = TestPaths::ScratchDir();
        QStringList boxes, proposed;
        const bool printed = print(QDir(dir).filePath(QString::fromUtf8(c.Typed)), AppMessageBox::mrYes, boxes, proposed);
        EXPECT_EQ(printed, c.Written != nullptr);
        if (c.Written) {
            EXPECT_EQ(Files(dir), QStringList{QString::fromUtf8(c.Written)});
            EXPECT_TRUE(TestFiles::ReadBytes(QDir(dir).filePath(QString::fromUtf8(c.Written))).startsWith("%PDF"));
        } else {
            EXPECT_TRUE(Files(dir).isEmpty());
            EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.Box)});
            EXPECT_EQ(proposed.value(1), QDir(dir).filePath(QString::fromUtf8(c.Typed)));
        }
    }
    // The file the typed name becomes is replaced only when the user agrees.
    for (const int answer : {int(AppMessageBox::mrNo), int(AppMessageBox::mrYes)}) {
        const QString dir = TestPaths::ScratchDir();
        const QString existing = QDir(dir).filePath(QStringLiteral("Petrov A.V.pdf"));
        ASSERT_TRUE(TestFiles::WriteBytes(existing, "earlier"));
        QStringList boxes, proposed;
        EXPECT_EQ(print(QDir(dir).filePath(QStringLiteral("Petrov A.V")), answer, boxes, proposed),
                  answer == AppMessageBox::mrYes);
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Petrov A.V.pdf уже существует.\nЗаменить его?")});
        EXPECT_EQ(TestFiles::ReadBytes(existing) == "earlier", answer == AppMessageBox::mrNo);
        EXPECT_EQ(Files(dir), QStringList{QStringLiteral("Petrov A.V.pdf")});
    }
}

// A folder typed into the name box is taken by the dialog relative to the
// folder it shows ("d/cards" once more inside d/cards): a folder that is not
// there is told, the dialog comes again in the nearest folder that is, with
// the proposed name, and the next name is taken there; the folder the form
// keeps for the next export is one that is there.
TEST(ReportExportNames, AFolderThatIsNotThereSendsTheUserBackToTheDialog)
{
    const TPreparedPages pages = Sheets(1);
    const QString root = TestPaths::ScratchDir();
    const QString cards = root + QStringLiteral("/d/cards");
    ASSERT_TRUE(QDir().mkpath(cards));
    QStringList proposed;
    QStringList boxes;
    int asked = 0;
    const TFileHook oldFile = SetFileHook([&](const TFileRequest &r) {
        proposed << r.ProposedPath;
        ++asked;
        if (asked == 1)
            return cards + QStringLiteral("/d/cards/Отчет.pdf");
        if (asked == 2)
            return QFileInfo(r.ProposedPath).absolutePath() + QStringLiteral("/Отчет.pdf");
        return QString();
    });
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    QString folder = cards;
    const bool written = ExportWithDialog(nullptr, pages, ExportToPdf, QStringLiteral("Отчет для X"), folder);
    SetFileHook(oldFile);
    AppMessageBox::SetHook(oldBox);

    EXPECT_TRUE(written);
    ASSERT_EQ(proposed.size(), 2);
    EXPECT_EQ(proposed[1], cards + QStringLiteral("/Отчет для X.pdf"));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Не удалось сохранить файл\n") + cards
                                 + QStringLiteral("/d/cards/Отчет.pdf\nПапка не существует")});
    EXPECT_EQ(Files(cards), QStringList{QStringLiteral("Отчет.pdf")});
    EXPECT_FALSE(QFileInfo::exists(cards + QStringLiteral("/d")));
    EXPECT_EQ(folder, cards);
}

// A report of no sheets (every part it was made of held nothing) is
// written in no format and printed nowhere: no dialog comes, no file is
// left, and the user is told.
TEST(ReportTypedNames, NoSheetsMakeNoFileAndAreTold)
{
    const QString told = QStringLiteral("Выбранные пункты отчета не содержат данных для печати!");
    const TPreparedPages none;
    for (int kind = ExportToPdf; kind <= ExportToGif; ++kind) {
        SCOPED_TRACE(kind);
        const QString dir = TestPaths::ScratchDir();
        TDialogs dialogs(dir, {QStringLiteral("пусто")});
        QString chosen = dir;
        EXPECT_FALSE(ExportWithDialog(nullptr, none, TExportKind(kind), QStringLiteral("Отчет для X"), chosen));
        EXPECT_TRUE(dialogs.Proposed.isEmpty());
        EXPECT_EQ(dialogs.Boxes, QStringList{told});
        EXPECT_TRUE(Files(dir).isEmpty());
    }
    TDialogs dialogs(TestPaths::ScratchDir(), {});
    int asked = 0;
    const TPrintHook oldPrint = SetPrintHook([&asked](QWidget *, QPrinter &, const QString &) { return ++asked > 0; });
    std::optional<bool> printed;
    PrintSheets(nullptr, none, QStringLiteral("Отчет"), QString(), [&printed](bool p) { printed = p; });
    SetPrintHook(oldPrint);
    EXPECT_EQ(printed, std::optional<bool>(false));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dialogs.Boxes, QStringList{told});
}
