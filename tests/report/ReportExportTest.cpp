// Every export reads back: the PDF's pages, fonts, texts and metadata; the
// pictures' count and 150-dpi size; a memo text in the spreadsheet; escaped
// texts in the RTF and the HTML.
#include "FileSizeLimit.h"
#include "FullDisk.h"
#include "OfficeRender.h"
#include "RtfTables.h"
#include "SystemFileDialog.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "report/Report.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"
#include "Common/AppMessageBox.h"
#include "TestSkip.h"

#include <QDir>
#include <algorithm>
#include <QMessageBox>
#include <QMap>
#include <QRegularExpression>
#include <QImageReader>
#include <QProcess>
#include <gtest/gtest.h>
#include <zip.h>

using namespace Report;

namespace {

QString RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray ZipEntry(const QString &path, const char *entry)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, entry, 0, &st) == 0) {
        zip_file_t *f = zip_fopen(z, entry, 0);
        out.resize(static_cast<qsizetype>(st.size));
        if (f) {
            zip_fread(f, out.data(), st.size);
            zip_fclose(f);
        }
    }
    zip_close(z);
    return out;
}

// Three sheets: a title with markup in its value, a picture, many rows.
struct TDocument {
    TReport R;
    TDocument()
    {
        TestApp::EnsureApp();
        TUserDataSet *rows = R.AddDataSet(QStringLiteral("Rows"));
        rows->RangeEndCount = 70;
        TReportPage *page = R.AddPage();
        TBand *title = page->AddBand(TBand::ReportTitle, QStringLiteral("Title"), 140);
        TMemo *name = title->AddMemo(QStringLiteral("MemoName"), QRectF(0, 0, 500, 24), QStringLiteral("Пациент: <b>[name]</b>"));
        name->AllowHtml = true;
        TPicture *picture = title->AddPicture(QStringLiteral("Picture1"), QRectF(0, 30, 200, 100));
        picture->Image = QImage(400, 200, QImage::Format_RGB32);
        picture->Image.fill(Qt::red);
        title->AddLine(QStringLiteral("Line1"), QRectF(0, 135, 700, 0));
        TBand *data = page->AddBand(TBand::MasterData, QStringLiteral("Data"), 20);
        data->DataSet = rows;
        data->AddMemo(QStringLiteral("MemoRow"), QRectF(0, 0, 300, 18), QStringLiteral("Строка {[row]}"));
        R.OnGetValue = [rows](const QString &n) -> std::optional<QString> {
            if (n == QLatin1String("name"))
                return QStringLiteral("<script>Иванов</script>");
            return QString::number(rows->RecNo);
        };
        R.PrepareReport();
    }
};

} // namespace

TEST(ReportExport, PdfHasThePagesTextsEmbeddedFontsAndMetadata)
{
    TDocument doc;
    const int sheets = doc.R.PreviewPages().GetCount();
    ASSERT_GE(sheets, 2);
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("отчет.pdf"));
    TPdfInfo info{QStringLiteral("-"), QStringLiteral("VornDesk v3.9.91.8"), QStringLiteral("Отчет VornDesk"),
                  QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};
    QString error;
    ASSERT_TRUE(ExportPdf(doc.R.PreviewPages(), path, info, &error)) << error.toStdString();
    const QString pdfInfo = RunTool(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(pdfInfo.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(sheets)))) << pdfInfo.toStdString();
    EXPECT_TRUE(pdfInfo.contains(QStringLiteral("Page size:      595.2")) || pdfInfo.contains(QStringLiteral("A4")));
    const QString meta = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), path});
    EXPECT_TRUE(meta.contains(QStringLiteral("VornDesk v3.9.91.8")));
    EXPECT_TRUE(meta.contains(QStringLiteral("Отчет VornDesk")));
    const QString fonts = RunTool(QStringLiteral("pdffonts"), {path});
    EXPECT_FALSE(fonts.contains(QRegularExpression(QStringLiteral(" no  +(yes|no) +(yes|no) +\\d+ +\\d+\\s*$"),
                                                   QRegularExpression::MultilineOption)))
        << fonts.toStdString();
    const QString text = RunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("<script>Иванов</script>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Строка {69}")));
}

TEST(ReportExport, PicturesOneFilePerSheetAt150Dpi)
{
    TDocument doc;
    const int sheets = doc.R.PreviewPages().GetCount();
    const struct {
        TPictureFormat Format;
        const char *Reader;
    } cases[] = {{TPictureFormat::Bmp, "bmp"}, {TPictureFormat::Jpeg, "jpeg"}, {TPictureFormat::Tiff, "tiff"},
                 {TPictureFormat::Gif, "gif"}};
    for (const auto &c : cases) {
        const QString base = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("лист"));
        QString error;
        const QStringList files = SheetFiles(base, PictureExtension(c.Format), sheets);
        ASSERT_EQ(files.size(), sheets) << c.Reader;
        ASSERT_TRUE(ExportPictures(doc.R.PreviewPages(), files, c.Format, 150, &error)) << c.Reader << error.toStdString();
        for (const QString &file : files) {
            QImageReader reader(file, c.Reader);
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << file.toStdString() << reader.errorString().toStdString();
            EXPECT_EQ(image.width(), 1240) << c.Reader;
            EXPECT_EQ(image.height(), 1753) << c.Reader;
        }
        // The red picture of the first sheet survives every format.
        const QImage first(files.first());
        const QColor red = first.pixelColor(qRound((10 * kUnitsPerMm + 100) * 150 / 96.0), qRound((10 * kUnitsPerMm + 80) * 150 / 96.0));
        EXPECT_GT(red.red(), 200) << c.Reader;
        EXPECT_LT(red.green(), 60) << c.Reader;
    }
    // One sheet: one file with the plain name.
    TPreparedPages one;
    one.Add(doc.R.PreviewPages().Sheet(0));
    const QString base = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("один"));
    const QStringList files = SheetFiles(base, QStringLiteral(".gif"), 1);
    EXPECT_EQ(files, QStringList{base + QStringLiteral(".gif")});
    EXPECT_TRUE(ExportPictures(one, files, TPictureFormat::Gif, 150));
    EXPECT_TRUE(QFileInfo(files.front()).size() > 0);
}

TEST(ReportExport, SpreadsheetRtfAndHtmlCarryTheTextsEscaped)
{
    TDocument doc;
    const QString dir = TestPaths::ScratchDir();
    QString error;
    const QString xlsx = QDir(dir).filePath(QStringLiteral("отчет.xlsx"));
    ASSERT_TRUE(ExportXlsx(doc.R.PreviewPages(), xlsx, &error)) << error.toStdString();
    const QString strings = QString::fromUtf8(ZipEntry(xlsx, "xl/sharedStrings.xml"));
    EXPECT_TRUE(strings.contains(QStringLiteral("Строка {42}")));
    // The name keeps its bold as a run of its own, escaped.
    EXPECT_TRUE(strings.contains(QStringLiteral("Пациент: </t></r><r><rPr><b/>"))) << strings.toStdString();
    EXPECT_TRUE(strings.contains(QStringLiteral("<t>&lt;script&gt;Иванов&lt;/script&gt;</t>"))) << strings.toStdString();
    EXPECT_FALSE(ZipEntry(xlsx, "xl/media/image1.png").isEmpty());

    const QString rtfPath = QDir(dir).filePath(QStringLiteral("отчет.rtf"));
    ASSERT_TRUE(ExportRtf(doc.R.PreviewPages(), rtfPath, QStringLiteral("-"), &error));
    const QByteArray rtf = TestFiles::ReadBytes(rtfPath);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("\\ltrch\\b <script>\\u1048?\\u1074?"));
    EXPECT_TRUE(rtf.contains("\\{42\\}"));
    EXPECT_TRUE(rtf.contains("\\pngblip"));
    EXPECT_EQ(rtf.count("\\sect\\sectd"), doc.R.PreviewPages().GetCount() - 1);

    const QString htmlPath = QDir(dir).filePath(QStringLiteral("отчет.html"));
    ASSERT_TRUE(ExportHtml(doc.R.PreviewPages(), htmlPath, QStringLiteral("Отчет для <x>"), &error));
    const QString html = QString::fromUtf8(TestFiles::ReadBytes(htmlPath));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>&lt;script&gt;Иванов&lt;/script&gt;</b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Отчет для &lt;x&gt;</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("data:image/gif;base64,R0lGOD")));
    EXPECT_EQ(html.count(QStringLiteral("class=\"sheet\"")), doc.R.PreviewPages().GetCount());
}

// The RTF keeps a text's slant, underline and colour as the preview draws
// them.
TEST(ReportExport, RtfTextsKeepSlantUnderlineAndColour)
{
    TestApp::EnsureApp();
    TReport report;
    TBand *band = report.AddPage()->AddBand(TBand::ReportTitle, QStringLiteral("Title"), 60);
    TMemo *title = band->AddMemo(QStringLiteral("MemoTitle"), QRectF(0, 0, 300, 20), QStringLiteral("Title"));
    title->Font.setItalic(true);
    title->Font.setUnderline(true);
    TMemo *note = band->AddMemo(QStringLiteral("MemoNote"), QRectF(0, 30, 300, 20), QStringLiteral("Note"));
    note->Color = Qt::gray;
    band->AddMemo(QStringLiteral("MemoPlain"), QRectF(310, 0, 300, 20), QStringLiteral("Plain"));
    report.PrepareReport();
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("texts.rtf"));
    QString error;
    ASSERT_TRUE(ExportRtf(report.PreviewPages(), path, QStringLiteral("-"), &error)) << error.toStdString();
    const QByteArray rtf = TestFiles::ReadBytes(path);
    EXPECT_TRUE(rtf.contains("{\\colortbl;\\red160\\green160\\blue164;}")) << rtf.left(400).toStdString();
    EXPECT_TRUE(rtf.contains("\\fs20\\i\\ul {Title}"));
    EXPECT_TRUE(rtf.contains("\\fs20\\cf1 {Note}"));
    EXPECT_TRUE(rtf.contains("\\fs20 {Plain}"));
}

// A sheet full of a table of many columns (a day's measurements), with a
// row of column heads and without: LibreOffice lays the whole sheet out on
// its one page, every row where the sheet has it. The table with heads is
// one table from its heads to its last row, so a reader repeats them over
// all its rows; the one without is ended every few rows.
TEST(ReportExport, RtfLongTablesStayOnTheirSheetInLibreOffice)
{
    TestApp::EnsureApp();
    for (const bool heads : {false, true}) {
        SCOPED_TRACE(heads ? "with heads" : "without heads");
        TReport report;
        TUserDataSet *rows = report.AddDataSet(QStringLiteral("Rows"));
        rows->RangeEndCount = 48;
        TReportPage *page = report.AddPage();
        auto addCells = [](TBand *band, const QString &first, const QString &other) {
            for (int c = 0; c < 14; ++c) {
                TMemo *cell = band->AddMemo(QStringLiteral("%1Cell%2").arg(band->Name).arg(c),
                                            QRectF(c == 0 ? 0 : 34 + c * 46, 0, c == 0 ? 80 : 46, 20),
                                            c == 0 ? first : other.arg(c));
                cell->Flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
            }
        };
        if (heads) {
            TBand *head = page->AddBand(TBand::PageHeader, QStringLiteral("Head"), 20);
            head->TableHead = true;
            addCells(head, QStringLiteral("Время"), QStringLiteral("Г%1"));
        }
        TBand *data = page->AddBand(TBand::MasterData, QStringLiteral("Data"), 20);
        data->DataSet = rows;
        addCells(data, QStringLiteral("Строка[row]"), QStringLiteral("[row]:%1"));
        report.OnGetValue = [rows](const QString &) -> std::optional<QString> { return QString::number(rows->RecNo); };
        report.PrepareReport();
        ASSERT_EQ(report.PreviewPages().GetCount(), 1);
        const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("table.rtf"));
        QString error;
        ASSERT_TRUE(ExportRtf(report.PreviewPages(), path, QStringLiteral("-"), &error)) << error.toStdString();
        const QByteArray rtf = TestFiles::ReadBytes(path);
        // Tables end at a paragraph of the flow (a table's own are "\\intbl").
        QList<int> tables;
        for (const QString &table : QString::fromLatin1(rtf).split(QStringLiteral("\\pard\\plain\\fs2\\sl-")))
            if (const int n = int(table.count(QStringLiteral("\\trowd"))); n > 0)
                tables << n;
        const std::vector<RtfTables::TRow> written = RtfTables::Rows(rtf);
        if (heads) {
            // The heads, the one cell below them, and the 48 rows.
            EXPECT_EQ(tables, QList<int>{50});
            ASSERT_EQ(written.size(), 50u);
            EXPECT_TRUE(written[0].HasText(RtfTables::Letters(QStringLiteral("Время"))));
            EXPECT_TRUE(written[0].Head && written[1].Head && !written[2].Head);
            EXPECT_EQ(written[1].Cells.size(), 1);
            EXPECT_TRUE(written[1].Exact && !written[1].Holds(0));
        } else {
            EXPECT_EQ(written.size(), 48u);
            EXPECT_LE(*std::max_element(tables.begin(), tables.end()), 10);
        }
        if (!OfficeRender::Available())
            GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the RTF was not laid out";
        const QString pdf = OfficeRender::ToPdf(path);
        ASSERT_FALSE(pdf.isEmpty());
        const QString own = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("table.pdf"));
        ASSERT_TRUE(ExportPdf(report.PreviewPages(), own, TPdfInfo{}, &error)) << error.toStdString();
        const std::vector<OfficeRender::TWord> shown = OfficeRender::Words(pdf), sheet = OfficeRender::Words(own);
        EXPECT_EQ(OfficeRender::PageTexts(pdf).size(), 1);
        int placed = 0;
        for (const OfficeRender::TWord &w : sheet) {
            if (!w.Text.startsWith(QStringLiteral("Строка")) && !w.Text.startsWith(QStringLiteral("Время")))
                continue;
            const auto at = std::find_if(shown.begin(), shown.end(), [&w](const OfficeRender::TWord &o) { return o.Text == w.Text; });
            ASSERT_NE(at, shown.end()) << w.Text.toStdString();
            EXPECT_EQ(at->Page, 0) << w.Text.toStdString();
            EXPECT_NEAR(at->Box.top(), w.Box.top(), 2) << w.Text.toStdString();
            ++placed;
        }
        EXPECT_EQ(placed, heads ? 49 : 48);
    }
}

TEST(ReportExport, UnwritableTargetFailsWithAReasonAndWritesNothing)
{
    TDocument doc;
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("нет/такой/папки.pdf"));
    // The system's cause, in the program's words.
    const QString missing = QStringLiteral("файл или папка не найдены");
    QString error;
    EXPECT_FALSE(ExportPdf(doc.R.PreviewPages(), path, TPdfInfo(), &error));
    EXPECT_EQ(error, missing);
    error.clear();
    EXPECT_FALSE(ExportXlsx(doc.R.PreviewPages(), path, &error));
    EXPECT_EQ(error, missing);
    error.clear();
    EXPECT_FALSE(ExportRtf(doc.R.PreviewPages(), path, QStringLiteral("-"), &error));
    EXPECT_EQ(error, missing);
    error.clear();
    EXPECT_FALSE(ExportHtml(doc.R.PreviewPages(), path, QStringLiteral("-"), &error));
    EXPECT_EQ(error, missing);
    error.clear();
    EXPECT_FALSE(ExportPictures(doc.R.PreviewPages(),
                                SheetFiles(path.chopped(4), QStringLiteral(".tif"), doc.R.PreviewPages().GetCount()),
                                TPictureFormat::Tiff, 150, &error));
    EXPECT_EQ(error, missing);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Every export to a disk that fills while it writes (a file-size limit; the
// spreadsheet's own temporary files fill it too): the box names the file
// and the cause in the program's words, and no file is left.
TEST(ReportExport, ExportToAFullDiskSaysWhyAndLeavesNoFile)
{
    TDocument doc;
    for (int kind = ExportToPdf; kind <= ExportToGif; ++kind) {
        const QString dir = TestPaths::ScratchDir();
        QStringList boxes;
        QString path;
        const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            boxes << r.Text;
            return int(AppMessageBox::mrOk);
        });
        const TFileHook oldFile = SetFileHook([&](const TFileRequest &request) {
            path = QDir(dir).filePath(QFileInfo(request.ProposedPath).fileName());
            return path;
        });
        QString folder;
        {
            const TFileSizeLimit limit(2048);
            ASSERT_TRUE(limit.Set);
            EXPECT_FALSE(ExportWithDialog(nullptr, doc.R.PreviewPages(), TExportKind(kind), QStringLiteral("Отчет для X"), folder));
        }
        SetFileHook(oldFile);
        AppMessageBox::SetHook(oldBox);
        // A set of pictures names the sheet's file that failed: the first.
        if (kind >= ExportToBmp)
            path = SheetFiles(path.chopped(4), path.right(4), doc.R.PreviewPages().GetCount()).front();
        EXPECT_EQ(boxes.join('|').toStdString(),
                  (QStringLiteral("Не удалось сохранить файл\n") + path + QStringLiteral("\nфайл превышает допустимый размер"))
                      .toStdString())
            << kind;
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty()) << kind;
    }
}

// A picture set on a disk with no room at all: the writer tells the file
// that failed and the system's cause, and leaves no file of the set.
TEST(ReportExport, PictureSetOnAFullDiskNamesTheFileAndTheCause)
{
    TDocument doc;
    const QString dir = TestPaths::ScratchDir();
    const QStringList files =
        SheetFiles(QDir(dir).filePath(QStringLiteral("r")), QStringLiteral(".jpg"), doc.R.PreviewPages().GetCount());
    bool written = true;
    QString error, failed;
    ASSERT_TRUE(FullDisk::Run([&] {
        written = ExportPictures(doc.R.PreviewPages(), files, TPictureFormat::Jpeg, 150, &error, &failed);
    }));
    EXPECT_FALSE(written);
    EXPECT_EQ(failed, files.front());
    EXPECT_EQ(error, QStringLiteral("недостаточно места на диске"));
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

// A text string of a PDF dictionary: hex UTF-16 with its byte order mark,
// or a literal string of plain characters.
QString PdfString(const QByteArray &value)
{
    if (value.startsWith('<')) {
        const QByteArray bytes = QByteArray::fromHex(value.mid(1, value.indexOf('>') - 1));
        if (!bytes.startsWith("\xFE\xFF"))
            return QString::fromLatin1(bytes);
        QString out;
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            out += QChar(ushort((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
        return out;
    }
    return QString::fromLatin1(value.mid(1, value.lastIndexOf(')') - 1));
}

// The document information a reader finds: the last trailer's /Info object,
// each key with its value.
QMap<QString, QString> PdfInfoFields(const QByteArray &pdf)
{
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    const QRegularExpression infoRef(QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R"));
    const QString number = infoRef.match(QString::fromLatin1(pdf.mid(trailer))).captured(1);
    QMap<QString, QString> fields;
    if (number.isEmpty())
        return fields;
    // The last definition of the object is the one in force.
    const qsizetype at = pdf.lastIndexOf("\n" + number.toLatin1() + " 0 obj");
    const QByteArray object = pdf.mid(at, pdf.indexOf("endobj", at) - at);
    const QRegularExpression entry(QStringLiteral("/(\\w+)\\s*(<[0-9A-Fa-f]*>|\\([^)]*\\))"));
    for (auto it = entry.globalMatch(QString::fromLatin1(object)); it.hasNext();) {
        const auto m = it.next();
        fields[m.captured(1)] = PdfString(m.captured(2).toLatin1());
    }
    return fields;
}

} // namespace

TEST(ReportExport, PdfInformationDictionaryHoldsEveryField)
{
    TDocument doc;
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("info.pdf"));
    const TPdfInfo info{QStringLiteral("-"), QStringLiteral("VornDesk v3.9.91.8"), QStringLiteral("Отчет VornDesk"),
                        QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};
    QString error;
    ASSERT_TRUE(ExportPdf(doc.R.PreviewPages(), path, info, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QMap<QString, QString> fields = PdfInfoFields(file.readAll());
    EXPECT_EQ(fields.value(QStringLiteral("Author")), QStringLiteral("VornDesk v3.9.91.8"));
    EXPECT_EQ(fields.value(QStringLiteral("Subject")), QStringLiteral("Отчет VornDesk"));
    EXPECT_EQ(fields.value(QStringLiteral("Title")), QStringLiteral("-"));
    EXPECT_EQ(fields.value(QStringLiteral("Creator")), QStringLiteral("-"));
    EXPECT_EQ(fields.value(QStringLiteral("Producer")), QStringLiteral("-"));
    // A reader that follows the update sees the same, and the pages still.
    const QString pdfInfo = RunTool(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(pdfInfo.contains(QRegularExpression(QStringLiteral("Producer:\\s+-\\n")))) << pdfInfo.toStdString();
    EXPECT_TRUE(pdfInfo.contains(QRegularExpression(QStringLiteral("Author:\\s+VornDesk v3.9.91.8\\n"))));
    EXPECT_TRUE(pdfInfo.contains(QRegularExpression(QStringLiteral("Subject:\\s+Отчет VornDesk\\n"))));
    EXPECT_TRUE(pdfInfo.contains(QRegularExpression(
        QStringLiteral("Pages:\\s+%1\\n").arg(doc.R.PreviewPages().GetCount()))));
    EXPECT_FALSE(pdfInfo.contains(QStringLiteral("Syntax Error")));
}

// Numbers of the sheets are numeric cells, texts stay text.
TEST(ReportExport, SpreadsheetWritesNumbersAsNumericCells)
{
    TDocument doc;
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("cells.xlsx"));
    QString error;
    ASSERT_TRUE(ExportXlsx(doc.R.PreviewPages(), path, &error)) << error.toStdString();
    const QString sheet = QString::fromUtf8(ZipEntry(path, "xl/worksheets/sheet1.xml"));
    const QString shared = QString::fromUtf8(ZipEntry(path, "xl/sharedStrings.xml"));
    // "Строка {7}" is text; a cell of a bare number would be a <v> without
    // t="s". The rows' memos hold text, so check a sheet with numbers.
    EXPECT_TRUE(shared.contains(QStringLiteral("Строка {7}")));
    TReport numbers;
    TReportPage *page = numbers.AddPage();
    TBand *band = page->AddBand(TBand::ReportTitle, QStringLiteral("Title"), 40);
    const char *texts[] = {"125", "0,25", "-3", "007", "10:15", "Пульс Max"};
    for (int i = 0; i < 6; ++i)
        band->AddMemo(QStringLiteral("M%1").arg(i), QRectF(i * 80, 0, 70, 18), QString::fromUtf8(texts[i]))->Literal = true;
    numbers.PrepareReport();
    ASSERT_TRUE(ExportXlsx(numbers.PreviewPages(), path, &error)) << error.toStdString();
    const QString cells = QString::fromUtf8(ZipEntry(path, "xl/worksheets/sheet1.xml"));
    const QString strings = QString::fromUtf8(ZipEntry(path, "xl/sharedStrings.xml"));
    const QRegularExpression numeric(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"[^>]*?(?<!t=\"s\")><v>([^<]*)</v>"));
    QStringList values;
    for (auto it = numeric.globalMatch(cells); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(0).contains(QStringLiteral("t=\"s\"")))
            values << m.captured(2);
    }
    EXPECT_EQ(values, (QStringList{"125", "0.25", "-3"})) << cells.toStdString();
    for (const char *text : {"007", "10:15", "Пульс Max"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(strings.contains(QStringLiteral(">125<")));
}

// A name typed without its extension ("Отчет"): the dialog had nothing to
// ask about, but the file written is "Отчет.pdf". One standing there is
// replaced only after the same question about it; "Нет" shows the dialog
// again, and nothing is written when it is then cancelled.
TEST(ReportExport, AFileTheTypedNameBecomesIsReplacedOnlyWhenTheUserAgrees)
{
    TDocument doc;
    const QByteArray kept = "earlier report";
    for (const int answer : {int(AppMessageBox::mrNo), int(AppMessageBox::mrYes)}) {
        SCOPED_TRACE(answer == AppMessageBox::mrYes ? "yes" : "no");
        const QString dir = TestPaths::ScratchDir();
        const QString existing = QDir(dir).filePath(QStringLiteral("Отчет.pdf"));
        ASSERT_TRUE(TestFiles::WriteBytes(existing, kept));
        QStringList shown, questions;
        const TFileHook oldFile = SetFileHook([&](const TFileRequest &request) {
            shown << QFileInfo(request.ProposedPath).fileName();
            return shown.size() == 1 ? QDir(dir).filePath(QStringLiteral("Отчет")) : QString();
        });
        const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            questions << r.Text;
            return answer;
        });
        QString folder;
        const bool written = ExportWithDialog(nullptr, doc.R.PreviewPages(), ExportToPdf,
                                              QStringLiteral("Отчет для X"), folder);
        SetFileHook(oldFile);
        AppMessageBox::SetHook(oldBox);
        EXPECT_EQ(questions, QStringList{QStringLiteral("Отчет.pdf уже существует.\nЗаменить его?")});
        EXPECT_EQ(written, answer == AppMessageBox::mrYes);
        EXPECT_EQ(TestFiles::ReadBytes(existing) == kept, answer != AppMessageBox::mrYes);
        EXPECT_EQ(shown, answer == AppMessageBox::mrYes
                             ? QStringList{QStringLiteral("Отчет для X.pdf")}
                             : (QStringList{QStringLiteral("Отчет для X.pdf"), QStringLiteral("Отчет.pdf")}));
    }
}

// A typed name is kept whole, dates and initials with their dots, and gets
// the format's extension unless it already ends with it (in any letter
// case, or the other spelling the format's filter lists). The question
// before replacing asks about the file written, not the typed name.
TEST(ReportExport, TypedNamesKeepTheirDotsAndGetTheFormatsExtension)
{
    TDocument doc;
    const struct {
        TExportKind Kind;
        const char *Typed;
        const char *Written;
    } cases[] = {
        {ExportToPdf, "Petrov A.V", "Petrov A.V.pdf"},
        {ExportToPdf, "Otchet 14.03.2026", "Otchet 14.03.2026.pdf"},
        {ExportToPdf, "Otchet.PDF", "Otchet.PDF"},
        {ExportToRtf, "zz.csv", "zz.csv.rtf"},
        {ExportToXls, "Иванов 14.03", "Иванов 14.03.xlsx"},
        {ExportToHtm, "page.htm", "page.htm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        const QDir dir(TestPaths::ScratchDir());
        const TFileHook oldFile = SetFileHook([&](const TFileRequest &) { return dir.filePath(QString::fromUtf8(c.Typed)); });
        QString folder;
        EXPECT_TRUE(ExportWithDialog(nullptr, doc.R.PreviewPages(), c.Kind, QStringLiteral("Отчет для X"), folder));
        SetFileHook(oldFile);
        EXPECT_EQ(dir.entryList(QDir::Files), QStringList{QString::fromUtf8(c.Written)});
        EXPECT_GT(QFileInfo(dir.filePath(QString::fromUtf8(c.Written))).size(), 0);
    }

    // A file of the typed name beside the one written is not asked about,
    // nor touched; the file written is.
    const QDir dir(TestPaths::ScratchDir());
    ASSERT_TRUE(TestFiles::WriteBytes(dir.filePath(QStringLiteral("Petrov A.V")), "notes"));
    ASSERT_TRUE(TestFiles::WriteBytes(dir.filePath(QStringLiteral("Petrov A.V.pdf")), "earlier report"));
    QStringList shown, questions;
    const TFileHook oldFile = SetFileHook([&](const TFileRequest &request) {
        shown << QFileInfo(request.ProposedPath).fileName();
        return shown.size() == 1 ? dir.filePath(QStringLiteral("Petrov A.V")) : QString();
    });
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        questions << r.Text;
        return int(AppMessageBox::mrNo);
    });
    QString folder;
    EXPECT_FALSE(ExportWithDialog(nullptr, doc.R.PreviewPages(), ExportToPdf, QStringLiteral("Отчет для X"), folder));
    SetFileHook(oldFile);
    AppMessageBox::SetHook(oldBox);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Petrov A.V.pdf уже существует.\nЗаменить его?")});
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Отчет для X.pdf"), QStringLiteral("Petrov A.V.pdf")}));
    EXPECT_EQ(TestFiles::ReadBytes(dir.filePath(QStringLiteral("Petrov A.V.pdf"))), "earlier report");
    EXPECT_EQ(TestFiles::ReadBytes(dir.filePath(QStringLiteral("Petrov A.V"))), "notes");
}

// A target folder that does not exist: no file, a message that names the
// path in the program's words, and the dialog again in the nearest folder
// that is there (cancelled here).
TEST(ReportExport, ExportToAMissingFolderSaysSoAndNamesThePath)
{
    TDocument doc;
    const QString scratch = TestPaths::ScratchDir();
    const QString missing = QDir(scratch).filePath(QStringLiteral("нет/такой/папки"));
    for (int kind = ExportToPdf; kind <= ExportToGif; ++kind) {
        QStringList boxes;
        const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            boxes << r.Text;
            return int(AppMessageBox::mrOk);
        });
        QStringList proposed;
        const TFileHook oldFile = SetFileHook([&](const TFileRequest &request) {
            proposed << request.ProposedPath;
            return proposed.size() > 1 ? QString()
                                       : QDir(missing).filePath(QFileInfo(request.ProposedPath).fileName());
        });
        QString folder;
        EXPECT_FALSE(ExportWithDialog(nullptr, doc.R.PreviewPages(), TExportKind(kind), QStringLiteral("Отчет для X"), folder));
        ASSERT_EQ(proposed.size(), 2) << kind;
        EXPECT_EQ(QFileInfo(proposed[1]).absolutePath(), QFileInfo(scratch).absoluteFilePath()) << kind;
        SetFileHook(oldFile);
        AppMessageBox::SetHook(oldBox);
        ASSERT_EQ(boxes.size(), 1) << kind;
        EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("Не удалось сохранить файл"))) << boxes.front().toStdString();
        EXPECT_TRUE(boxes.front().contains(missing)) << boxes.front().toStdString();
        EXPECT_TRUE(boxes.front().endsWith(QStringLiteral("Папка не существует"))) << boxes.front().toStdString();
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
}

// Export names: the dialog proposes the name without a doubled dot before
// the extension ("Щ.Ю..pdf"); numbered sheet pictures keep the patient
// name whole, its last dot included; a name the user typed is used as typed.
TEST(ReportExport, ExportNamesKeepTheNamesOwnDotsExceptBeforeTheExtension)
{
    TDocument doc;
    ASSERT_GE(doc.R.PreviewPages().GetCount(), 2);
    const struct {
        const char *Name;
        const char *Typed; // what the user types in the dialog; null keeps the proposal
        const char *Proposed;
        const char *FirstSheet;
    } cases[] = {
        {"Пробный Ю.Ё.", nullptr, "Отчет для Пробный Ю.Ё.jpg", "Отчет для Пробный Ю.Ё._1.jpg"},
        {"Ёжиков Щ.Ю", nullptr, "Отчет для Ёжиков Щ.Ю.jpg", "Отчет для Ёжиков Щ.Ю_1.jpg"},
        {"Ёжиков Щ. . ", nullptr, "Отчет для Ёжиков Щ.jpg", "Отчет для Ёжиков Щ. ._1.jpg"},
        {"Иванов", nullptr, "Отчет для Иванов.jpg", "Отчет для Иванов_1.jpg"},
        {"", nullptr, "Отчет для.jpg", "Отчет для _1.jpg"},
        {"Пробный Ю.Ё.", "мой.отчет.jpg", "Отчет для Пробный Ю.Ё.jpg", "мой.отчет_1.jpg"},
    };
    for (const auto &c : cases) {
        const QString dir = TestPaths::ScratchDir();
        QString proposed;
        const TFileHook old = SetFileHook([&](const TFileRequest &request) {
            proposed = QFileInfo(request.ProposedPath).fileName();
            return QDir(dir).filePath(c.Typed ? QString::fromUtf8(c.Typed) : proposed);
        });
        QString folder = dir;
        EXPECT_TRUE(ExportWithDialog(nullptr, doc.R.PreviewPages(), ExportToJpg,
                                     ReportFileBaseName(QString::fromUtf8(c.Name)), folder));
        SetFileHook(old);
        EXPECT_EQ(proposed, QString::fromUtf8(c.Proposed)) << c.Name;
        const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(files.size(), doc.R.PreviewPages().GetCount()) << c.Name;
        EXPECT_EQ(files.value(0), QString::fromUtf8(c.FirstSheet)) << c.Name;
    }
    // A PDF is one file: the proposal is its name.
    QString pdf;
    const TFileHook old = SetFileHook([&pdf](const TFileRequest &request) {
        pdf = QFileInfo(request.ProposedPath).fileName();
        return QString();
    });
    QString folder;
    EXPECT_FALSE(ExportWithDialog(nullptr, doc.R.PreviewPages(), ExportToPdf,
                                  ReportFileBaseName(QStringLiteral("Пробный Ю.Ё.")), folder));
    SetFileHook(old);
    EXPECT_EQ(pdf, QStringLiteral("Отчет для Пробный Ю.Ё.pdf"));
}

// The export asks through the system's dialog: its caption, the folder of
// the last export, the proposed name selected in the name box and the
// format's filter. What is typed there is written by the rule of typed
// names, and a file standing at the name written is asked about once, by
// the export (the dialog saw the name before the extension was added).
TEST(ReportExport, TheSystemsDialogProposesAndTheTypedNameIsWritten)
{
    TDocument doc;
    const struct {
        TExportKind Kind;
        const char *Filter;
        const char *Proposed;
        const char *Typed;
        const char *Written;
        bool Stands;
    } cases[] = {
        {ExportToPdf, "Документ PDF (*.pdf)", "Отчет для X.pdf", "Иванов", "Иванов.pdf", true},
        {ExportToHtm, "Документ HTML (*.html *.htm)", "Отчет для X.html", "Петров 14.03.htm", "Петров 14.03.htm", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Written);
        const QString dir = TestPaths::ScratchDir();
        const QString written = QDir(dir).filePath(QString::fromUtf8(c.Written));
        if (c.Stands) {
            ASSERT_TRUE(TestFiles::WriteBytes(written, "earlier report"));
        }
        QWidget owner;
        owner.show();
        QStringList questions;
        const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            questions << r.Text;
            return int(AppMessageBox::mrYes);
        });
        // A question of the dialog's own would be a second one.
        int dialogQuestions = 0;
        QTimer other;
        QObject::connect(&other, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ++dialogQuestions;
                box->reject();
            }
        });
        other.start(5);
        SystemFileDialog::TSeen seen;
        SystemFileDialog::OnNext([&](QFileDialog &dialog) {
            seen = SystemFileDialog::Look(dialog);
            SystemFileDialog::TypeAndTake(dialog, QString::fromUtf8(c.Typed));
        });
        QString folder = dir;
        EXPECT_TRUE(ExportWithDialog(&owner, doc.R.PreviewPages(), c.Kind, QStringLiteral("Отчет для X"), folder));
        AppMessageBox::SetHook(oldBox);
        EXPECT_EQ(seen.Title, QStringLiteral("Экспорт"));
        EXPECT_EQ(seen.Folder, QDir(dir).absolutePath());
        EXPECT_EQ(seen.Filters, QStringList{QString::fromUtf8(c.Filter)});
        EXPECT_EQ(seen.Name, QString::fromUtf8(c.Proposed));
        EXPECT_EQ(seen.NameSelected, seen.Name);
        EXPECT_TRUE(seen.NameFocused);
        EXPECT_EQ(seen.Accept, QFileDialog::AcceptSave);
        EXPECT_TRUE(seen.Owned);
        EXPECT_EQ(dialogQuestions, 0);
        EXPECT_EQ(questions, c.Stands ? QStringList{QString::fromUtf8(c.Written) + QStringLiteral(" уже существует.\nЗаменить его?")}
                                      : QStringList());
        EXPECT_GT(QFileInfo(written).size(), 100);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QString::fromUtf8(c.Written)});
    }
}
