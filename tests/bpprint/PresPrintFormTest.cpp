// The print form on a fake card window: the pages the sections choose, the
// pies, page numbers of the prepared report, the preview's zoom and sheet
// label, exports read back and the mailed archive.
#include "BrowserRender.h"
#include "EnvScope.h"
#include "FakeReportView.h"
#include "OfficeRender.h"
#include "PrintedText.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "TextPaintRecorder.h"
#include "XlsxGeometry.h"
#include "WaitFor.h"
#include "bpprint/PresPrintFormUnit.h"
#include "bpprint/PresSelectToPrintFormUnit.h"
#include "Common/CodePage.h"
#include "Common/ColorPageControlUnit.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"
#include "report/ReportSheet.h"
#include "report/ReportDialogs.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/MailDialogUnit.h"
#include "Common/ModalRunner.h"
#include "platform/ZipArchive.h"
#include "TestSkip.h"

#include <QComboBox>
#include <optional>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>

using namespace PresStatsFixture;

namespace {

QString AllText(const Report::TReport &report)
{
    QString out;
    for (int i = 0; i < report.PreviewPages().GetCount(); ++i)
        out += report.PreviewPages().Sheet(i).PlainText() + QStringLiteral("\n#sheet\n");
    return out;
}

QStringList FilesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

struct TPrint : ::testing::Test {
    TFakeReportView View;
    TPresValueList Sections;
    std::vector<int> Pairs;
    QStringList Boxes;
    AppMessageBox::THook OldBox;

    TPrint()
    {
        View.Controls.insert(QStringLiteral("EditPatientName"), QStringLiteral("Иванов"));
        View.ExamData.AnalyseParams.DiagramSad = {110, 130, 0};
        View.ExamData.AnalyseParams.DiagramDad = {70, 85, 0};
        for (int i = 0; i < 12; ++i) {
            TAdExamRecord *r = AddMeasurement(View.ExamData, At(0, 8 + i, 0), 100 + 5 * i, 60 + 3 * i, 60 + i);
            r->Data.Day = 1;
        }
        OldBox = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r.Text;
            return int(AppMessageBox::mrOk);
        });
    }
    ~TPrint() override { AppMessageBox::SetHook(OldBox); }
    void Choose(std::initializer_list<const char *> keys)
    {
        Sections.Clear();
        Sections.SetValue(QStringLiteral("Тип_карты"), View.Format);
        for (const char *key : keys)
            Sections.SetValue(QString::fromUtf8(key), QStringLiteral("1"));
    }
    std::unique_ptr<TPresPrintForm> Make() { return std::make_unique<TPresPrintForm>(nullptr, Pairs, Sections, View); }
    // Exports `form` as each of `kinds` into a fresh folder, every file
    // dialog answered with the name proposed there; the folder. `proposed`
    // gets the path the last dialog proposed.
    QString ExportInto(TPresPrintForm &form, std::initializer_list<int> kinds, QString *proposed = nullptr)
    {
        const QString folder = TestPaths::ScratchDir();
        const Report::TFileHook old = Report::SetFileHook([&](const Report::TFileRequest &request) {
            if (proposed)
                *proposed = request.ProposedPath;
            return QDir(folder).filePath(QFileInfo(request.ProposedPath).fileName());
        });
        form.ExportFolder = folder;
        for (const int kind : kinds)
            form.ExportTo(kind);
        Report::SetFileHook(old);
        return folder;
    }
};

TEST_F(TPrint, SectionsChooseThePages)
{
    const struct {
        std::vector<const char *> Keys;
        const char *Present;
        const char *Absent;
    } cases[] = {
        {{"Статистика_по_исследованию"}, "Статистика по исследованию", "ОТЧЕТ"},
        {{"Информация_о_карте", "Данные_о_пациенте"}, "Информация о пациенте", "Информация о клинике"},
        {{"Таблица_измерений_АД", "Все_измерения"}, "Таблица измерений (все измерения)", "Заключение врача"},
        {{"Диаграммы_измерений_АД"}, "САД: <110(ниже нормы), 110..130(норма), >130(выше нормы)", "Гистограммы"},
        {{"Белый_халат"}, "Анализ феномена \"Белого халата\"", "Сравнительный анализ двух"},
    };
    for (const auto &c : cases) {
        Sections.Clear();
        Sections.SetValue(QStringLiteral("Тип_карты"), View.Format);
        for (const char *key : c.Keys)
            Sections.SetValue(QString::fromUtf8(key), QStringLiteral("1"));
        auto form = Make();
        const QString text = AllText(*form->Report01());
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.Present))) << c.Present;
        EXPECT_FALSE(text.contains(QString::fromUtf8(c.Absent))) << c.Absent;
        // The card information's first sheet carries the title instead.
        EXPECT_EQ(text.contains(QStringLiteral("Пациент: Иванов")), QString::fromUtf8(c.Keys[0]) != QStringLiteral("Информация_о_карте"));
        EXPECT_TRUE(text.contains(QStringLiteral("Страница 1 из ")));
    }
    // The print charts are filled whatever is chosen (once in each pass).
    EXPECT_EQ(View.TrendFills, 2 * int(std::size(cases)));
}

TEST_F(TPrint, OlderRecorderHasNoBodyPositionColumnAndEmptyNightShowsNoPie)
{
    for (const char *format : {"kx40", "rt22m"}) {
        View.Format = QString::fromLatin1(format);
        Choose({"Таблица_измерений_АД", "Диаграммы_измерений_АД"});
        auto form = Make();
        const bool newer = View.Format == QLatin1String("rt22m");
        EXPECT_EQ(form->Report01()->FindObject(QStringLiteral("Memo736"))->Visible, newer) << format;
        EXPECT_EQ(form->Report01()->FindObject(QStringLiteral("PictureRecTableBodyState"))->Visible, newer);
        // Every measurement is by day: the night pies make way for the note.
        EXPECT_FALSE(form->Report01()->FindObject(QStringLiteral("PictureDiagSadNight"))->Visible);
        EXPECT_TRUE(form->Report01()->FindObject(QStringLiteral("MemoDiagSadNight"))->Visible);
        EXPECT_TRUE(form->Report01()->FindObject(QStringLiteral("PictureDiagSadAll"))->Visible);
        const auto slices = form->PieSlices(QStringLiteral("SeriesPrintDiagSadAll"));
        ASSERT_EQ(slices.size(), 3u); // 100..105 below, 110..130 within, 135..155 above
        EXPECT_EQ(slices[0].Count + slices[1].Count + slices[2].Count, 12);
        EXPECT_EQ(slices[0].Label, QStringLiteral("Ниже нормы"));
        EXPECT_TRUE(AllText(*form->Report01()).contains(QStringLiteral("Измерения отсутствуют")));
        // One table row per measurement (all are analysed).
        EXPECT_EQ(form->Report01()->FindDataSet(QStringLiteral("frxUserDataSet03"))->RangeEndCount, 12);
    }
}

// The pie's legend writes its share with the decimal comma the rest of the
// report uses.
TEST_F(TPrint, PieLegendSharesUseTheLocaleComma)
{
    Choose({"Диаграммы_измерений_АД"});
    auto form = Make();
    const auto *pie =
        static_cast<const Report::TPicture *>(form->Report01()->FindObject(QStringLiteral("PictureDiagSadAll")));
    ASSERT_TRUE(pie && pie->Drawing);
    TTextPaintRecorder recorder(QSize(600, 600));
    {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QPainter painter(&recorder);
        pie->Drawing(painter, QRectF(0, 0, 300, 360));
        QLocale::setDefault(saved);
    }
    QStringList legend;
    for (const auto &line : recorder.Lines())
        legend << line.Text;
    // 100..105 below, 110..130 within, 135..155 above, of twelve.
    EXPECT_TRUE(legend.contains(QStringLiteral("Ниже нормы: 2 (16,7%)"))) << legend.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(legend.contains(QStringLiteral("Норма: 5 (41,7%)"))) << legend.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(legend.contains(QStringLiteral("Выше нормы: 5 (41,7%)"))) << legend.join(QLatin1Char('|')).toStdString();
}

TEST_F(TPrint, PageNumbersOfTheConclusionAndTheCorrelationPages)
{
    QStringList lines;
    for (int i = 0; i < 140; ++i)
        lines << QStringLiteral("Строка заключения номер %1").arg(i + 1);
    View.Conclusion = lines.join(QLatin1Char('\n'));
    Pairs = {0x0004, 0x0104, 0x0001, 0x0204, 0x0304, 0x0501};
    Choose({"Заключение_врача", "Корреляционный_анализ"});
    auto form = Make();
    const QString text = AllText(*form->Report01());
    // Three sheets of conclusion, two of correlation pairs (five to a sheet).
    EXPECT_EQ(text.count(QStringLiteral("(Страница 3 из 3)")), 1);
    EXPECT_EQ(text.count(QStringLiteral("(Страница 1 из 2)")), 1);
    EXPECT_EQ(text.count(QStringLiteral("(Страница 2 из 2)")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Строка заключения номер 140")));
    EXPECT_TRUE(text.contains(QStringLiteral("Врач-диагност:")));
    // The window computes each pair once, in the final pass, and draws its charts.
    EXPECT_EQ(View.PairsAsked, QList<int>(Pairs.begin(), Pairs.end()));
    EXPECT_TRUE(View.ChartsDrawn.contains(QStringLiteral("ChartPrintCorrNight")));
    EXPECT_TRUE(text.contains(QStringLiteral("САД/ЧП")));

    // A one-page conclusion carries no number.
    View.Conclusion = QStringLiteral("Кратко.");
    Pairs.clear();
    Choose({"Заключение_врача"});
    EXPECT_FALSE(AllText(*Make()->Report01()).contains(QStringLiteral("(Страница")));
}

TEST_F(TPrint, ZoomStopsAtBothEndsAndTheLabelCountsSheets)
{
    Choose({"Статистика_по_исследованию"});
    auto form = Make();
    EXPECT_EQ(form->ZoomIndex, 9);
    EXPECT_EQ(form->ComboBoxZoom->currentText(), QStringLiteral("100%"));
    for (int i = 0; i < 20; ++i)
        form->ButtonMinusClick();
    EXPECT_EQ(form->ComboBoxZoom->currentText(), QStringLiteral("10%"));
    form->SetZoomIndex(99);
    EXPECT_EQ(form->ComboBoxZoom->currentText(), QStringLiteral("500%"));
    EXPECT_EQ(TPresPrintForm::ZoomFactor(15), 5.0);
    EXPECT_EQ(form->ComboBoxZoom->count(), 16);
    ASSERT_EQ(form->Report01()->PreviewPages().GetCount(), 1);
    EXPECT_EQ(form->LabelPageNumber->text(), QStringLiteral("Лист 1"));

    Choose({"Статистика_по_исследованию", "Статистика_по_спец_интервалам", "Заключение_врача"});
    form = Make();
    EXPECT_EQ(form->LabelPageNumber->text(), QStringLiteral("Лист 1 из 3"));
    form->ButtonNextPageClick();
    form->ButtonNextPageClick();
    form->ButtonNextPageClick();
    EXPECT_EQ(form->LabelPageNumber->text(), QStringLiteral("Лист 3 из 3"));
}

TEST_F(TPrint, ExportsLandInTheChosenFolderAndPrintMarkupLiterally)
{
    View.Controls.insert(QStringLiteral("EditPatientName"), QStringLiteral("<b>Петров</b>/../../x"));
    Choose({"Информация_о_карте", "Данные_о_пациенте", "Статистика_по_исследованию"});
    auto form = Make();
    QString proposed;
    const QString folder = ExportInto(*form, {0, 3}, &proposed); // PDF, HTML
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith(QStringLiteral("Отчет для ")));
    EXPECT_FALSE(QFileInfo(proposed).fileName().contains(QLatin1Char('/')));
    const QStringList files = FilesUnder(folder);
    ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
    for (const QString &file : files)
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
    const QString pdf = files.filter(QStringLiteral(".pdf")).value(0);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(20000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b")
                                                     .arg(form->Report01()->PreviewPages().GetCount()))));
    QFile html(files.filter(QStringLiteral(".htm")).value(0));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    // The name's markup is text: escaped in the document, never a tag.
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;b&gt;Петров&lt;/b&gt;"))) << page.left(2000).toStdString();
}

// The workbook of the BP report: its charts in cells of their own, no
// value under a chart, a page break where each sheet begins.
TEST_F(TPrint, SpreadsheetGivesEveryChartItsOwnCells)
{
    Pairs = {0x0104, 0x0501};
    Choose({"Информация_о_карте", "Данные_о_пациенте", "Статистика_по_исследованию", "Таблица_измерений_АД",
            "Все_измерения", "Диаграммы_измерений_АД", "Белый_халат", "Корреляционный_анализ"});
    auto form = Make();
    const QString folder = ExportInto(*form, {2});
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    const QStringList files = FilesUnder(folder);
    ASSERT_EQ(files.size(), 1);
    const TXlsxGeometry g = ReadXlsxGeometry(files.front());
    ASSERT_TRUE(g.Error.isEmpty()) << g.Error.toStdString();
    int pictures = 0;
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items)
            pictures += item.Kind == Report::TSheetItem::PictureItem && item.Rect.width() >= 1 && item.Rect.height() >= 1;
    EXPECT_GE(pictures, 3);
    EXPECT_EQ(int(g.Pictures.size()), pictures);
    EXPECT_EQ(g.OverlappingPictures(), 0);
    const std::vector<TXlsxCell> under = g.CellsUnderPictures();
    EXPECT_TRUE(under.empty()) << under.size() << " cells, the first: " << under.front().Text.toStdString();
    EXPECT_EQ(int(g.RowBreaks.size()), pages.GetCount() - 1);
}

// The RTF as a word processor lays it out: the measurement table's head
// texts stand in the middle of their cells' height, as the preview draws
// them, not at the cells' top over a blank band.
TEST_F(TPrint, RtfCentresTheTableHeadsInTheirCellsAsThePreview)
{
    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed";
    Choose({"Таблица_измерений_АД"});
    auto form = Make();
    const QString folder = ExportInto(*form, {1});
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    const QStringList files = FilesUnder(folder);
    ASSERT_EQ(files.size(), 1);
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(OfficeRender::ToPdf(files.front()));
    ASSERT_FALSE(words.empty());
    // The heads on the first sheet of the table, taller than a line.
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    int checked = 0;
    for (int i = 0; i < pages.GetCount() && checked == 0; ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
            const QString text = Report::ItemPlainText(item);
            if (item.Kind != Report::TSheetItem::TextItem || item.Rect.height() < 30 || !(item.Flags & Qt::AlignVCenter) ||
                text.isEmpty() || text.contains(QLatin1Char(' ')))
                continue;
            // Points on the page; the nearest word of that text.
            const double middle = item.Rect.center().y() * 0.75;
            double off = 1e9;
            for (const OfficeRender::TWord &w : words)
                if (w.Page == i && w.Text == text && std::abs(w.Box.center().x() - item.Rect.center().x() * 0.75) < 20)
                    off = std::min(off, std::abs(w.Box.center().y() - middle));
            EXPECT_LT(off, 2.5) << "\"" << text.toStdString() << "\" on sheet " << i + 1;
            ++checked;
        }
    EXPECT_GE(checked, 10);
}

TEST_F(TPrint, MailSendsSheetPicturesAloneAndLeavesNothingBehind)
{
    const QString temp = TestPaths::ScratchDir();
    EnvScope tmp("TMPDIR", QFile::encodeName(temp));
    Choose({"Статистика_по_исследованию"});
    const struct {
        QString Reply;
        QString Expected;
    } replies[] = {{QStringLiteral("doc@example.org"), QStringLiteral("doc@example.org")},
                   {QStringLiteral("a@x.org, b@y.org"), QString()},
                   {QStringLiteral("a@x.org\nBcc: b@y.org"), QString()}};
    for (const auto &reply : replies) {
        View.ReplyAddress = reply.Reply;
        GlobalConfig().Mail.MailGraphicsQuality = -1;
        GlobalConfig().Mail.MailFileFormat = -1;
        auto form = Make();
        QStringList entries;
        QSet<QRgb> colours;
        QString recipient;
        const ModalRunner::THook old = ModalRunner::SetHook([&](QDialog &d) {
            auto &mail = dynamic_cast<TMailForm &>(d);
            recipient = mail.EditMailAddress->currentText();
            ZipArchive::TZipReader zip;
            QString error;
            // Names in the DOS code page, as the mail card archive reader takes them.
            EXPECT_TRUE(zip.Open(mail.GetAttachmentPath(), &error,
                                 [](const QByteArray &raw) { return CodePage::FromCp866(raw); }));
            EXPECT_EQ(QFileInfo(mail.GetAttachmentPath()).fileName(), QStringLiteral("Иванов.zip"));
            for (int i = 0; i < zip.Entries().size(); ++i) {
                entries << zip.Entries()[i].Name;
                QByteArray bytes;
                zip.Read(i, bytes, 1 << 26, &error);
                const QImage image = QImage::fromData(bytes, "png");
                // 100 dpi for a setting below the table.
                EXPECT_EQ(image.width(), int(210 / 25.4 * 96 * 100 / 96.0));
                for (int y = 0; y < image.height(); y += 3)
                    for (int x = 0; x < image.width(); x += 3)
                        colours.insert(image.pixel(x, y));
            }
            return 0;
        });
        EXPECT_TRUE(form->SendReportByMail());
        ModalRunner::SetHook(old);
        EXPECT_EQ(entries, QStringList{QStringLiteral("Страница 1.png")});
        EXPECT_LE(colours.size(), 16);
        EXPECT_EQ(recipient.isEmpty(), reply.Expected.isEmpty()) << recipient.toStdString();
        if (!reply.Expected.isEmpty()) {
            EXPECT_EQ(recipient, reply.Expected);
        }
        EXPECT_TRUE(FilesUnder(temp).isEmpty());
    }

    // A sheet that cannot be drawn: the error, no dialog, no file.
    auto form = Make();
    form->Report01()->PreviewPages().Sheet(0).Size = QSizeF(4.0e6, 4.0e6);
    int dialogs = 0;
    const ModalRunner::THook old = ModalRunner::SetHook([&](QDialog &) { return ++dialogs, 0; });
    Boxes.clear();
    EXPECT_FALSE(form->SendReportByMail());
    ModalRunner::SetHook(old);
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Ошибка при подготовке файлов отчета:\n")));
    EXPECT_TRUE(FilesUnder(temp).isEmpty());
    GlobalConfig().Mail.MailGraphicsQuality = 1;
    GlobalConfig().Mail.MailFileFormat = 0;
}

} // namespace

namespace {

TEST_F(TPrint, PrintingSendsEverySheetToThePrinter)
{
    Choose({"Статистика_по_исследованию", "Заключение_врача"});
    auto form = Make();
    const QString pdf = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("printed.pdf"));
    const Report::TPrintHook old = Report::SetPrintHook([&pdf](QWidget *, QPrinter &printer, const QString &) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    for (const bool accepted : {true, false}) { // false: the dialog cancelled
        if (!accepted)
            Report::SetPrintHook([](QWidget *, QPrinter &, const QString &) { return false; });
        std::optional<bool> printed;
        form->PrintPrepared([&printed](bool p) { printed = p; });
        ASSERT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 120000));
        EXPECT_EQ(*printed, accepted);
    }
    Report::SetPrintHook(old);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(20000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))));
}

// A print to a file proposes the patient's report at home until the form
// has printed a file; then, in every later form (and after a restart: the
// folder is read from the program's settings each time), the folder it
// last printed a file into, whatever folder an export chose in between.
TEST_F(TPrint, APrintToFileProposesTheFolderItLastPrintedInto)
{
    const QString home = TestPaths::ScratchDir();
    const EnvScope homeScope("HOME", QFile::encodeName(home));
    const EnvScope config("XDG_CONFIG_HOME", QFile::encodeName(TestPaths::ScratchDir()));
    Choose({"Заключение_врача"});
    const QString name = QStringLiteral("Отчет для Иванов.pdf");
    const QString printDir = TestPaths::ScratchDir();
    QStringList proposals;
    bool accept = true;
    const Report::TPrintHook old = Report::SetPrintHook([&](QWidget *, QPrinter &printer, const QString &proposed) {
        proposals << proposed;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir(printDir).filePath(QStringLiteral("Печать.pdf")));
        return accept;
    });
    auto print = [](TPresPrintForm &form) {
        std::optional<bool> printed;
        form.PrintPrepared([&printed](bool p) { printed = p; });
        EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 120000));
        return printed.value_or(false);
    };
    {
        auto form = Make();
        ExportInto(*form, {0});
        EXPECT_TRUE(print(*form));
        EXPECT_TRUE(QFileInfo::exists(QDir(printDir).filePath(QStringLiteral("Печать.pdf"))));
    }
    {
        auto form = Make();
        ExportInto(*form, {0});
        accept = false;
        EXPECT_FALSE(print(*form));
        EXPECT_FALSE(print(*form));
    }
    Report::SetPrintHook(old);
    EXPECT_EQ(proposals, (QStringList{QDir(home).filePath(name), QDir(printDir).filePath(name),
                                      QDir(printDir).filePath(name)}));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// A window whose chart fill fails while the report is prepared.
class TFailingView : public TFakeReportView {
public:
    void FillPrintHistograms() override { throw std::runtime_error("нет памяти"); }
};

TEST(PresSelectToPrintErrors, AFailingPreparationIsReportedAndTheChooserStaysUsable)
{
    TFailingView view;
    TPresSelectToPrintForm chooser(nullptr, view);
    chooser.LoadPrintSettings(QString::number(1 << 8), QString());
    QStringList boxes;
    const AppMessageBox::THook old = AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &r) {
        boxes << r.Caption + QLatin1Char('|') + r.Text;
        return int(AppMessageBox::mrOk);
    });
    EXPECT_FALSE(chooser.RunPrintForm());
    AppMessageBox::SetHook(old);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Ошибка|Ошибка при подготовке формы печати:\nнет памяти")});
    EXPECT_TRUE(chooser.ColorPageControl1->isEnabled());
    EXPECT_TRUE(chooser.PanelButton->isEnabled());
}

} // namespace

namespace {

TEST_F(TPrint, ADamagedDayNumberDoesNotMakeMillionsOfDayRows)
{
    View.ExamData.RecordList.back()->Data.Day = 2000000;
    Choose({"Информация_о_карте", "Результаты_мониторирования"});
    auto form = Make();
    EXPECT_EQ(form->Report01()->FindDataSet(QStringLiteral("frxUserDataSet01a"))->RangeEndCount, 366);
    // An exam shorter than a day, or without any measurement, still has one.
    View.ExamData.RecordList.clear();
    form = Make();
    EXPECT_EQ(form->Report01()->FindDataSet(QStringLiteral("frxUserDataSet01a"))->RangeEndCount, 1);
    EXPECT_TRUE(AllText(*form->Report01()).contains(QStringLiteral("(1д)")));
}

} // namespace

namespace {

// The part of a sheet around `area` (report units) as a device of `dpi`
// draws it: only the picture item, so nothing else on the sheet counts.
QImage DrawPictureAt(const Report::TSheetItem &item, const QRectF &area, int dpi)
{
    const double scale = dpi / Report::kUnitsPerInch;
    QImage image(qRound(area.width() * scale), qRound(area.height() * scale), QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(-area.topLeft());
    Report::PaintPicture(painter, item);
    painter.end();
    return image;
}

// Bounding box of the drawn (non-white) pixels, in report units from the
// image's top left.
QRectF InkBox(const QImage &image, int dpi)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qGray(line[x]) < 224) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0)
        return {};
    const double u = Report::kUnitsPerInch / dpi;
    return QRectF(left * u, top * u, (right - left + 1) * u, (bottom - top + 1) * u);
}

// Mean grey difference (0..255) of two renderings brought to one small size.
double Difference(const QImage &a, const QImage &b)
{
    const QSize size(a.width() / 2, a.height() / 2);
    const QImage x = a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int r = 0; r < size.height(); ++r)
        for (int c = 0; c < size.width(); ++c)
            sum += std::abs(int(x.constScanLine(r)[c]) - int(y.constScanLine(r)[c]));
    return sum / std::max(1, size.width() * size.height());
}

} // namespace

// Every picture of the report (histograms, correlation charts, pies, body
// positions) drawn as the preview (96 dpi), an exported picture (150 dpi) and
// the PDF (600 dpi) draw it: inside its rectangle, over the same extent, with
// the same content.
TEST_F(TPrint, PicturesAreDrawnForEachDeviceIntoTheirRectangles)
{
    for (const auto &r : View.ExamData.RecordList)
        r->Data.BodyPosition = 2;
    Pairs = {0x0004};
    Choose({"Таблица_измерений_АД", "Все_измерения", "Диаграммы_измерений_АД", "Гистограммы_измерений_АД",
            "Корреляционный_анализ"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    int pictures = 0, charts = 0;
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
            if (item.Kind != Report::TSheetItem::PictureItem)
                continue;
            ASSERT_TRUE(static_cast<bool>(item.Drawing)) << "sheet " << i;
            ++pictures;
            charts += item.Rect.width() > 100;
            // A margin around the rectangle shows whatever spills out of it.
            const QRectF area = item.Rect.adjusted(-20, -20, 20, 20);
            const QImage preview = DrawPictureAt(item, area, 96);
            const QImage picture = DrawPictureAt(item, area, 150);
            const QImage pdf = DrawPictureAt(item, area, 600);
            const QRectF inside = item.Rect.translated(-area.topLeft()).adjusted(-1, -1, 1, 1);
            for (const auto &[dpi, image] : {std::pair{96, &preview}, std::pair{150, &picture}, std::pair{600, &pdf}}) {
                const QRectF ink = InkBox(*image, dpi);
                ASSERT_FALSE(ink.isEmpty()) << "sheet " << i << " at " << dpi << " dpi";
                EXPECT_TRUE(inside.contains(ink)) << "sheet " << i << " at " << dpi << " dpi: drawn over "
                                                  << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
                const QRectF ref = InkBox(preview, 96);
                EXPECT_NEAR(ink.left(), ref.left(), 2.5) << dpi;
                EXPECT_NEAR(ink.top(), ref.top(), 2.5) << dpi;
                EXPECT_NEAR(ink.right(), ref.right(), 2.5) << dpi;
                EXPECT_NEAR(ink.bottom(), ref.bottom(), 2.5) << dpi;
            }
            const QImage small = preview.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LT(Difference(small, picture.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 8.0)
                << "sheet " << i;
            EXPECT_LT(Difference(small, pdf.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 8.0)
                << "sheet " << i;
        }
    // Six histograms, three correlation charts, the pies of the whole exam
    // and the day (no night measurements), a figure a table row.
    EXPECT_EQ(charts, 6 + 3 + 4);
    EXPECT_EQ(pictures, charts + 12);
}

// The exported PDF as a viewer shows it: the pages with charts agree with
// the preview's rendering of the same sheets.
TEST_F(TPrint, ThePdfShowsTheChartsAsThePreviewDoes)
{
    Pairs = {0x0004};
    Choose({"Диаграммы_измерений_АД", "Гистограммы_измерений_АД", "Корреляционный_анализ"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    const QString folder = TestPaths::ScratchDir();
    const QString path = QDir(folder).filePath(QStringLiteral("charts.pdf"));
    Report::TPdfInfo info;
    QString error;
    ASSERT_TRUE(Report::ExportPdf(pages, path, info, &error)) << error.toStdString();
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), path,
                                              QDir(folder).filePath(QStringLiteral("page"))});
    ASSERT_TRUE(render.waitForFinished(120000));
    ASSERT_EQ(render.exitCode(), 0);
    int compared = 0;
    for (int i = 0; i < pages.GetCount(); ++i) {
        QStringList names = QDir(folder).entryList({QStringLiteral("page-*%1.png").arg(i + 1)});
        names = names.filter(QRegularExpression(QStringLiteral("^page-0*%1\\.png$").arg(i + 1)));
        ASSERT_EQ(names.size(), 1) << i;
        const QImage shown(QDir(folder).filePath(names.front()));
        const QImage preview = pages.Sheet(i).Render(96);
        for (const Report::TSheetItem &item : pages.Sheet(i).Items) {
            if (item.Kind != Report::TSheetItem::PictureItem || item.Rect.width() < 100)
                continue;
            const QRect r = item.Rect.adjusted(-15, -15, 15, 15).toRect().intersected(preview.rect());
            const QImage a = preview.copy(r), b = shown.scaled(preview.size()).copy(r);
            EXPECT_NEAR(InkBox(a, 96).left(), InkBox(b, 96).left(), 3.0) << "sheet " << i;
            EXPECT_NEAR(InkBox(a, 96).right(), InkBox(b, 96).right(), 3.0) << "sheet " << i;
            EXPECT_NEAR(InkBox(a, 96).top(), InkBox(b, 96).top(), 3.0) << "sheet " << i;
            EXPECT_NEAR(InkBox(a, 96).bottom(), InkBox(b, 96).bottom(), 3.0) << "sheet " << i;
            EXPECT_LT(Difference(a, b), 20.0) << "sheet " << i;
            ++compared;
        }
    }
    EXPECT_GE(compared, 6 + 3 + 4);
}

// The analysis parameters' norm line and the diagram table's heading: every
// text inside its cell, the heading above the rows, nothing cut.
TEST_F(TPrint, HeadingAndNormTextsFitTheirCells)
{
    const QString grid = QStringLiteral("StringGridStatisticTable");
    const QStringList heads = {QStringLiteral("Параметры"), QStringLiteral("Весь интервал"),
                               QStringLiteral("Дневные часы\n07:00 - 23:00"), QStringLiteral("Ночные часы\n23:00 - 07:00")};
    for (int c = 0; c < 4; ++c)
        View.Grids[grid][{c, 0}] = heads[c];
    const int rows[6] = {2, 3, 8, 9, 14, 15};
    const char *titles[6] = {"САД среднее", "ДАД среднее", "САД максимальное", "ДАД максимальное", "САД минимальное",
                             "ДАД минимальное"};
    for (int i = 0; i < 6; ++i) {
        View.Grids[grid][{0, rows[i]}] = QString::fromUtf8(titles[i]);
        for (int c = 1; c < 4; ++c)
            View.Grids[grid][{c, rows[i]}] = QString::number(100 + i * 3 + c);
    }
    Choose({"Информация_о_карте", "Данные_о_пациенте", "Параметры_анализа", "Диаграммы_измерений_АД"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    int norms = 0, headings = 0;
    for (int i = 0; i < pages.GetCount(); ++i) {
        const auto &items = pages.Sheet(i).Items;
        for (const Report::TSheetItem &item : items) {
            if (item.Kind != Report::TSheetItem::TextItem)
                continue;
            const QString text = Report::ItemPlainText(item);
            if (text.contains(QStringLiteral("Нормальный диапазон"))) {
                ++norms;
                const auto lines = Report::LayoutRuns(Report::ParseRuns(item.Text), item.Font, item.Rect.width());
                QString laid;
                for (const auto &line : lines) {
                    EXPECT_LE(line.Width, item.Rect.width() + 0.01);
                    for (const auto &piece : line.Pieces)
                        laid += piece.Text;
                }
                // Every word is laid out, so the line that ran past the
                // margin now goes on below.
                EXPECT_EQ(QString(laid).remove(QLatin1Char(' ')),
                          QString(text).remove(QLatin1Char(' ')).remove(QLatin1Char('\n')));
                EXPECT_GE(item.Rect.height() + 0.5,
                          Report::UnitFontMetrics(item.Font).height() * double(lines.size()));
                // As drawn: as many rows of text as laid out lines, all of
                // them inside the memo.
                const int dpi = 150;
                const double scale = dpi / Report::kUnitsPerInch;
                QImage image(qRound(item.Rect.width() * scale) + 1, qRound(item.Rect.height() * scale) + 1,
                             QImage::Format_RGB32);
                image.setDotsPerMeterX(qRound(dpi / 0.0254));
                image.setDotsPerMeterY(qRound(dpi / 0.0254));
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.scale(scale, scale);
                painter.translate(-item.Rect.topLeft());
                painter.setClipRect(item.Rect);
                Report::PaintText(painter, item);
                painter.end();
                int bands = 0;
                bool inked = false;
                for (int y = 0; y < image.height(); ++y) {
                    bool any = false;
                    for (int x = 0; x < image.width() && !any; ++x)
                        any = qGray(image.pixel(x, y)) < 160;
                    bands += any && !inked;
                    inked = any;
                }
                EXPECT_EQ(bands, int(lines.size()));
                // The last words of the norm line are drawn, not lost past
                // the margin: the text's right edge stays in the memo.
                EXPECT_GT(lines.size(), 5u);
            }
            if (text == heads[2]) {
                ++headings;
                const double need = Report::UnitFontMetrics(item.Font)
                                        .boundingRect(QRectF(0, 0, item.Rect.width(), 1e6),
                                                      item.Flags | Qt::TextWordWrap, text)
                                        .height();
                EXPECT_GE(item.Rect.height() + 0.5, need);
                for (const Report::TSheetItem &row : items)
                    if (row.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(row).startsWith(QStringLiteral("САД"))) {
                        EXPECT_LE(item.Rect.bottom(), row.Rect.top() + 0.01) << Report::ItemPlainText(row).toStdString();
                    }
            }
        }
    }
    EXPECT_EQ(norms, 1);
    EXPECT_EQ(headings, 1);
}

namespace {

// Dark pixels of a text item drawn at `dpi` without its clip that fall
// outside its rectangle: a text that rises out of its row, runs past its
// cell or is cut by the cell's edge shows here.
int InkOutside(const Report::TSheetItem &item, int dpi)
{
    const double scale = dpi / Report::kUnitsPerInch;
    const double pad = 40;
    const QRectF area = item.Rect.adjusted(-pad, -pad, 4 * pad, pad);
    QImage image(qCeil(area.width() * scale), qCeil(area.height() * scale), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(-area.topLeft());
    Report::PaintText(painter, item);
    painter.end();
    const QRect inside = QRectF((item.Rect.topLeft() - area.topLeft()) * scale, item.Rect.size() * scale)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
    int outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            outside += !inside.contains(x, y) && qGray(image.pixel(x, y)) < 160;
    return outside;
}

// The text items of every sheet whose text contains `part`, with the sheet.
std::vector<std::pair<int, const Report::TSheetItem *>> ItemsWith(const Report::TPreparedPages &pages,
                                                                  const QString &part)
{
    std::vector<std::pair<int, const Report::TSheetItem *>> out;
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const Report::TSheetItem &item : pages.Sheet(i).Items)
            if (item.Kind == Report::TSheetItem::TextItem && Report::ItemPlainText(item).contains(part))
                out.emplace_back(i, &item);
    return out;
}

// The frame drawn around a table cell (a whole frame, or its left line)
// reaches down to the cell's bottom.
bool FramedWhole(const Report::TSheet &sheet, const Report::TSheetItem &cell)
{
    for (const Report::TSheetItem &f : sheet.Items)
        if ((f.Kind == Report::TSheetItem::FrameItem || f.Kind == Report::TSheetItem::LineItem) &&
            qAbs(f.Rect.left() - cell.Rect.left()) < 0.5 && qAbs(f.Rect.top() - cell.Rect.top()) < 0.5 &&
            f.Rect.height() > 0)
            return f.Rect.bottom() + 0.5 >= cell.Rect.bottom();
    return false;
}

} // namespace

// The night dip class of three lines and the morning values of two: their
// rows grow to the text, in the preview's resolution and the outputs', and
// the next row starts below.
TEST_F(TPrint, NightDipAndMorningRowsGrowToTheirText)
{
    const QString dip = QStringLiteral("StringGridNightDownTable");
    const QString classText = QStringLiteral("Недостаточная степень\nночного снижения\n(нон-дипперы)");
    for (int row = 1; row <= 2; ++row) {
        View.Grids[dip][{0, row}] = row == 1 ? QStringLiteral("САД") : QStringLiteral("ДАД");
        View.Grids[dip][{1, row}] = QStringLiteral("6,3 %");
        View.Grids[dip][{2, row}] = QStringLiteral("130/122");
        View.Grids[dip][{3, row}] = classText;
    }
    const QString morning = QStringLiteral("StringGridMorningDynamic");
    View.GridRows[morning] = 4;
    for (int c = 0; c < 9; ++c)
        View.Grids[morning][{c, 0}] = QStringLiteral("МАКС");
    for (int row = 1; row < 4; ++row) {
        View.Grids[morning][{0, row}] = row == 1 ? QStringLiteral("САД") : QStringLiteral("ДАД");
        for (int c = 1; c < 9; ++c)
            View.Grids[morning][{c, row}] = QStringLiteral("-31,1 (-31,7) (06:44)");
    }
    Choose({"Ночное_снижение_и_утренняя_динамика"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    const auto classes = ItemsWith(pages, QStringLiteral("нон-дипперы"));
    const auto values = ItemsWith(pages, QStringLiteral("(06:44)"));
    ASSERT_EQ(classes.size(), 2u);
    ASSERT_EQ(values.size(), 8u * 3);
    for (const auto &found : {classes, values})
        for (const auto &[sheet, item] : found) {
            const QString text = Report::ItemPlainText(*item);
            const double need = Report::UnitFontMetrics(item->Font)
                                    .boundingRect(QRectF(0, 0, item->Rect.width(), 1e6), item->Flags, text)
                                    .height();
            EXPECT_GE(item->Rect.height() + 0.5, need) << text.toStdString();
            EXPECT_TRUE(FramedWhole(pages.Sheet(sheet), *item)) << text.toStdString();
            for (const int dpi : {96, 150, 600})
                EXPECT_EQ(InkOutside(*item, dpi), 0) << text.toStdString() << " at " << dpi;
        }
    // The second class row starts where the first one ends.
    EXPECT_NEAR(classes[1].second->Rect.top(), classes[0].second->Rect.bottom(), 0.5);
    EXPECT_NEAR(values[8].second->Rect.top(), values[0].second->Rect.bottom(), 0.5);
}

// The morning rise of a day on the card's sheets, a value with its unit in a
// one-line row: painted at the preview's, the printer's and the mail's
// resolutions, each value is one whole line inside its cell, and its label
// stays whole beside it.
TEST_F(TPrint, AMorningRiseValueStaysWholeOnItsLine)
{
    const struct {
        const char *Key, *Value;
    } values[] = {{"vup_sad_value_1", "-127 мм рт.ст."},
                  {"vup_dad_value_1", "-96 мм рт.ст."},
                  {"sup_sad_value_1", "-274 мм рт.ст./час"},
                  {"sup_dad_value_1", "-18000 мм рт.ст./час"}};
    for (const auto &v : values)
        View.Print.SetValue(QString::fromLatin1(v.Key), QString::fromUtf8(v.Value));
    Choose({"Информация_о_карте", "Результаты_мониторирования"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    for (const auto &v : values) {
        const QString value = QString::fromUtf8(v.Value);
        const auto found = ItemsWith(pages, value);
        ASSERT_EQ(found.size(), 1u) << v.Value;
        const Report::TSheetItem &cell = *found[0].second;
        const auto labels = ItemsWith(pages, QStringLiteral("утреннего подъема"));
        for (const int dpi : {96, 150, 600}) {
            SCOPED_TRACE(testing::Message() << v.Value << " at " << dpi);
            const double scale = dpi / Report::kUnitsPerInch;
            TTextPaintRecorder recorder(QSize(6000, 8000), dpi);
            {
                QPainter painter(&recorder);
                pages.Sheet(found[0].first).Paint(painter, scale);
            }
            std::vector<TTextPaintRecorder::TText> lines;
            for (const TTextPaintRecorder::TText &line : recorder.Lines())
                if (line.At.y() >= cell.Rect.top() * scale && line.At.y() <= cell.Rect.bottom() * scale &&
                    line.At.x() >= cell.Rect.left() * scale - 0.5 && line.At.x() < cell.Rect.right() * scale)
                    lines.push_back(line);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].Text.toStdString(), value.toStdString());
            EXPECT_LE(lines[0].At.x() + lines[0].Width, cell.Rect.right() * scale + 0.5);
            EXPECT_EQ(InkOutside(cell, dpi), 0);
        }
        for (const auto &[sheet, label] : labels)
            if (qAbs(label->Rect.top() - cell.Rect.top()) < 0.5) {
                EXPECT_LE(label->Rect.right(), cell.Rect.left() + 0.01);
                EXPECT_GE(label->Rect.width(), Report::TextWidth(label->Font, Report::ItemPlainText(*label)));
            }
    }
}

// A name of 95 characters is read whole on every sheet: in the header of
// each sheet (shrunk, then wrapped in a taller header) and in the first
// sheet's "Имя" cell; a long clinic name keeps to its own cell.
TEST_F(TPrint, ALongPatientNameIsReadableOnEverySheet)
{
    const QString name = QStringLiteral("Иванов-Петров-Сидоров Александр-Христофор Вильгельмович "
                                        "фон Штауффенберг-Мюнхгаузен-Задунайский");
    ASSERT_EQ(name.size(), 95);
    View.Controls.insert(QStringLiteral("EditPatientName"), name);
    View.Controls.insert(QStringLiteral("EditClinicName"),
                         QStringLiteral("Городская клиническая больница имени Святого Великомученика Пантелеймона "
                                        "отделение функциональной диагностики"));
    View.Controls.insert(QStringLiteral("EditDoctorDiagnost"), QStringLiteral("Смирнова А. В."));
    QStringList lines;
    for (int i = 0; i < 90; ++i)
        lines << QStringLiteral("Строка заключения номер %1").arg(i + 1);
    View.Conclusion = lines.join(QLatin1Char('\n'));
    Choose({"Информация_о_карте", "Данные_о_пациенте", "Статистика_по_исследованию", "Заключение_врача"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    ASSERT_GE(pages.GetCount(), 3);
    const auto found = ItemsWith(pages, name);
    QSet<int> sheets;
    for (const auto &[sheet, item] : found) {
        sheets.insert(sheet);
        EXPECT_GE(item->Font.pointSizeF(), 6.0);
        for (const int dpi : {96, 600})
            EXPECT_EQ(InkOutside(*item, dpi), 0) << "sheet " << sheet << " at " << dpi;
        // Every word is laid out inside the cell's width and height.
        const auto laid = Report::LayoutRuns(Report::ItemRuns(*item), item->Font,
                                             (item->Flags & Qt::TextWordWrap) ? item->Rect.width() : -1);
        for (const auto &line : laid)
            EXPECT_LE(line.Width, item->Rect.width() + 0.01) << "sheet " << sheet;
        EXPECT_GE(item->Rect.height() + 0.5, Report::UnitFontMetrics(item->Font).height() * double(laid.size()));
    }
    // The first sheet's "Имя" cell and the header of every other sheet.
    EXPECT_EQ(sheets.size(), size_t(pages.GetCount()));
    EXPECT_EQ(found.size(), size_t(pages.GetCount()));
    // Header texts stay apart, and the rule under them stays under them.
    for (int i = 1; i < pages.GetCount(); ++i) {
        const Report::TSheet &sheet = pages.Sheet(i);
        std::vector<const Report::TSheetItem *> header;
        for (const Report::TSheetItem &item : sheet.Items)
            if (item.Kind == Report::TSheetItem::TextItem &&
                (Report::ItemPlainText(item).startsWith(QStringLiteral("Пациент:")) ||
                 Report::ItemPlainText(item).startsWith(QStringLiteral("Клиника:")) ||
                 Report::ItemPlainText(item).startsWith(QStringLiteral("Врач диагност:")) ||
                 Report::ItemPlainText(item).startsWith(QStringLiteral("Дата исследования:"))))
                header.push_back(&item);
        ASSERT_EQ(header.size(), 4u) << "sheet " << i;
        for (size_t a = 0; a < header.size(); ++a) {
            EXPECT_EQ(InkOutside(*header[a], 96), 0) << Report::ItemPlainText(*header[a]).toStdString();
            for (size_t b = a + 1; b < header.size(); ++b)
                EXPECT_FALSE(header[a]->Rect.adjusted(0.5, 0.5, -0.5, -0.5).intersects(header[b]->Rect))
                    << "sheet " << i;
        }
        double headerBottom = 0;
        for (const auto *h : header)
            headerBottom = std::max(headerBottom, h->Rect.bottom());
        bool ruleBelow = false;
        for (const Report::TSheetItem &item : sheet.Items)
            if (item.Kind == Report::TSheetItem::LineItem && item.LineGeometry.y1() >= headerBottom &&
                item.LineGeometry.y1() < headerBottom + 10)
                ruleBelow = true;
        EXPECT_TRUE(ruleBelow) << "sheet " << i;
        // No body text starts inside the header.
        for (const Report::TSheetItem &item : sheet.Items)
            if (item.Kind == Report::TSheetItem::TextItem && std::find(header.begin(), header.end(), &item) == header.end() &&
                item.Rect.top() > header[0]->Rect.top() + 0.5 && item.Rect.height() > 0 &&
                !Report::ItemPlainText(item).isEmpty() && item.Rect.top() < sheet.Size.height() / 2) {
                EXPECT_GE(item.Rect.top() + 0.5, headerBottom) << Report::ItemPlainText(item).toStdString();
            }
    }
}

// The preview opens at the top of the first sheet (its title in view) and
// stays at the top of the shown sheet when the zoom changes.
TEST_F(TPrint, PreviewShowsTheTopOfTheSheet)
{
    Choose({"Информация_о_карте", "Данные_о_пациенте", "Статистика_по_исследованию"});
    auto form = Make();
    form->resize(1000, 700);
    form->show();
    Report::TReportPreview *preview = form->Preview01;
    QScrollArea *area = preview->Area();
    ASSERT_TRUE(TestWait::WaitFor([&] { return area->isVisible() && area->viewport()->height() > 100; }, 5000));
    TestWait::DrainPostedEvents();
    auto shownTop = [&] { return area->verticalScrollBar()->value(); };
    auto atTop = [&](int page) {
        // The sheet's top edge in view, with at most a little grey above it.
        const int top = preview->SheetRect(page - 1).top();
        return shownTop() <= top && shownTop() >= top - 30;
    };
    EXPECT_TRUE(atTop(1)) << shownTop() << " " << preview->SheetRect(0).top();
    for (const int zoom : {10, 12, 14, 9, 5}) {
        form->SetZoomIndex(zoom);
        TestWait::DrainPostedEvents();
        EXPECT_TRUE(atTop(1)) << zoom << ": " << shownTop() << " " << preview->SheetRect(0).top();
    }
    form->SetZoomIndex(12);
    form->ButtonNextPageClick();
    TestWait::DrainPostedEvents();
    EXPECT_TRUE(atTop(2)) << shownTop() << " " << preview->SheetRect(1).top();
    form->SetZoomIndex(11);
    TestWait::DrainPostedEvents();
    EXPECT_TRUE(atTop(2)) << shownTop() << " " << preview->SheetRect(1).top();
}

// A conclusion pasted from a word processor, its values joined by tabs:
// every value reaches the paper once and in order, each on the body of its
// sheet (none over the page footer, none past the sheet), on the screen and
// at a printer's resolution alike, and the text ends with its last word.
TEST_F(TPrint, AConclusionWithTabsPrintsWhole)
{
    // Long enough to run over several sheets.
    QStringList groups;
    for (int i = 1; i <= 450; ++i)
        groups << QStringLiteral("Г%1-показатель-суточного-мониторирования").arg(i, 3, 10, QLatin1Char('0'));
    View.Conclusion = QStringLiteral("Начало\nтретья ") + groups.join(QLatin1Char('\t')) + QStringLiteral(" конец");
    Choose({"Заключение_врача"});
    auto form = Make();
    Report::TReport &report = *form->Report01();
    const Report::TPreparedPages &pages = report.PreviewPages();
    ASSERT_GE(pages.GetCount(), 2);
    const Report::TReportPage *page = report.FindPage(QStringLiteral("Page6"));
    const Report::TBand *footer = report.FindBand(QStringLiteral("PageFooter6"));
    ASSERT_TRUE(page && footer);
    static const QRegularExpression word(QStringLiteral("Г\\d{3}|Начало|конец"));
    for (const int dpi : {96, 600}) {
        SCOPED_TRACE(dpi);
        const double scale = dpi / Report::kUnitsPerInch;
        QStringList printed;
        for (int i = 0; i < pages.GetCount(); ++i) {
            const Report::TSheet &sheet = pages.Sheet(i);
            const double footerTop = sheet.Size.height() - page->MarginMm[3] * Report::kUnitsPerMm - footer->Height;
            TTextPaintRecorder recorder((sheet.Size * scale).toSize() + QSize(1, 1), dpi);
            {
                QPainter painter(&recorder);
                sheet.Paint(painter, scale);
            }
            std::vector<TTextPaintRecorder::TText> lines = recorder.Lines();
            std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) {
                return a.At.y() < b.At.y() - 0.5 || (qAbs(a.At.y() - b.At.y()) <= 0.5 && a.At.x() < b.At.x());
            });
            for (const TTextPaintRecorder::TText &line : lines) {
                for (auto it = word.globalMatch(line.Text); it.hasNext();)
                    printed << it.next().captured();
                if (word.match(line.Text).hasMatch()) {
                    EXPECT_LT(line.At.y() / scale, footerTop) << "sheet " << i + 1 << ": " << line.Text.toStdString();
                }
            }
            // Every text of the sheet has the room its lines take.
            for (const Report::TSheetItem &item : sheet.Items) {
                if (item.Kind == Report::TSheetItem::TextItem && word.match(item.Text).hasMatch()) {
                    EXPECT_LE(Report::TextBlockHeight(item.Font, item.Rect.width(), item.Flags, item.Text, item.Html),
                              item.Rect.height() + 0.5)
                        << "sheet " << i + 1;
                }
            }
        }
        QStringList numbers;
        for (const QString &group : groups)
            numbers << group.left(4);
        const QStringList whole = QStringList{QStringLiteral("Начало")} + numbers + QStringList{QStringLiteral("конец")};
        EXPECT_EQ(printed.join(QLatin1Char(' ')).toStdString(), whole.join(QLatin1Char(' ')).toStdString());
    }
}

// A long conclusion (words wider than the line, 600 short lines in
// paragraphs, a table typed with tabs) exported to HTML and RTF shows whole
// in the readers users open them with: a browser prints every word once,
// in order, none cut off or drawn over another; LibreOffice does too, and
// it finds each paragraph typed as one paragraph, with no line ends of the
// sheet's in it, so that it re-flows as the doctor edits it.
TEST_F(TPrint, ALongConclusionShowsWholeInABrowserAndAWordProcessor)
{
    const bool browser = BrowserRender::Available(), office = OfficeRender::Available();
    if (!browser && !office)
        GTEST_SKIP() << TestSkip::kProvided << "neither Chromium nor LibreOffice is installed";
    const QChar mark(QLatin1Char('w'));
    View.Conclusion = PrintedText::NumberedConclusion(mark);
    Choose({"Заключение_врача"});
    auto form = Make();
    const int sheets = form->Report01()->PreviewPages().GetCount();
    ASSERT_GE(sheets, 3);
    const QString folder = ExportInto(*form, {1, 3});
    auto file = [&](const char *extension) {
        return QDir(folder).filePath(Report::JoinExtension(form->ExportBaseName(), QLatin1String(extension)));
    };
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    if (browser) {
        SCOPED_TRACE("HTML in a browser");
        const QString pdf = BrowserRender::ToPdf(file(".html"));
        EXPECT_EQ(PrintedText::ShownFaults(pdf, View.Conclusion, mark).join(QLatin1Char('\n')).toStdString(), "");
    }
    if (office) {
        SCOPED_TRACE("RTF in LibreOffice");
        const QString rtf = file(".rtf");
        const QString pdf = OfficeRender::ToPdf(rtf);
        EXPECT_EQ(PrintedText::ShownFaults(pdf, View.Conclusion, mark).join(QLatin1Char('\n')).toStdString(), "");
        const QString html = OfficeRender::Convert(rtf, QStringLiteral("html"), QStringLiteral(".html"));
        ASSERT_FALSE(html.isEmpty());
        const QStringList paragraphs = PrintedText::HtmlParagraphs(QString::fromUtf8(TestFiles::ReadBytes(html)));
        EXPECT_EQ(PrintedText::ParagraphFaults(paragraphs, View.Conclusion, sheets).join(QLatin1Char('\n')).toStdString(),
                  "");
    }
    if (!browser)
        GTEST_SKIP() << TestSkip::kProvided << "Chromium is not installed: the HTML was not laid out by a browser";
    if (!office)
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the RTF was not read back";
}

// A conclusion with words wider than the line (a pasted link, a long
// number, a long word) and a small table typed with tabs: every character
// reaches the preview, the PDF, a print at a printer's resolution, and the
// RTF and the workbook as an office suite lays them out, once, in order and
// inside the conclusion's place on the sheet; the table's values stand in
// their tab columns in each.
TEST_F(TPrint, AConclusionWithWordsWiderThanTheLineReachesEveryOutputWhole)
{
    View.Conclusion = PrintedText::LongWordsText();
    Choose({"Заключение_врача"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    const std::vector<PrintedText::TArea> areas = PrintedText::AreasOf(pages, View.Conclusion);
    ASSERT_FALSE(areas.empty());
    const QString whole = PrintedText::Squeezed(View.Conclusion);

    // The preview: what each sheet draws on the screen, before any clipping.
    QString previewed;
    for (int i = 0; i < pages.GetCount(); ++i) {
        TTextPaintRecorder recorder(pages.Sheet(i).Size.toSize() + QSize(1, 1), 96);
        {
            QPainter painter(&recorder);
            pages.Sheet(i).Paint(painter, 1.0);
        }
        for (const TTextPaintRecorder::TText &line : recorder.Lines()) {
            const QRectF drawn(line.At.x() * 0.75, line.At.y() * 0.75 - 8, line.Width * 0.75, 8);
            for (const PrintedText::TArea &a : areas)
                if (a.Page == i && a.Box.adjusted(-1, -1, 1, 1).contains(drawn)) {
                    previewed += PrintedText::Squeezed(line.Text);
                    break;
                }
        }
    }
    EXPECT_EQ(previewed.toStdString(), whole.toStdString());

    std::vector<std::pair<std::string, QString>> pdfs; // what was written, its PDF
    const QString folder = ExportInto(*form, {0});
    pdfs.emplace_back("PDF", QDir(folder).filePath(form->ExportBaseName() + QStringLiteral(".pdf")));
    const QString printed = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("printed.pdf"));
    const Report::TPrintHook old = Report::SetPrintHook([&printed](QWidget *, QPrinter &printer, const QString &) {
        printer.setResolution(600);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    std::optional<bool> done;
    form->PrintPrepared([&done](bool p) { done = p; });
    ASSERT_TRUE(TestWait::WaitFor([&done] { return done.has_value(); }, 120000));
    Report::SetPrintHook(old);
    EXPECT_TRUE(*done);
    pdfs.emplace_back("print at 600 dpi", printed);
    const bool office = OfficeRender::Available();
    if (office) {
        const QString documents = ExportInto(*form, {1, 2});
        const QString base = QDir(documents).filePath(form->ExportBaseName());
        const QStringList shown = OfficeRender::ToPdfs({base + QStringLiteral(".rtf"), base + QStringLiteral(".xlsx")});
        pdfs.emplace_back(".rtf", shown.value(0));
        pdfs.emplace_back(".xlsx", shown.value(1));
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    const std::vector<PrintedText::TArea> officeAreas =
        PrintedText::AsWideAsThePage(areas, pages.Sheet(0).Size.width() * 0.75);
    std::vector<OfficeRender::TWord> sheetWords;
    for (const auto &[what, pdf] : pdfs) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(TestWait::WaitFor([&pdf] { return QFileInfo::exists(pdf); }, 120000));
        const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
        // The office suite's lines may run on into the right margin.
        const std::vector<PrintedText::TArea> &place = what.front() == '.' ? officeAreas : areas;
        EXPECT_EQ(PrintedText::TextInside(words, place).toStdString(), whole.toStdString());
        EXPECT_EQ(PrintedText::HiddenEnds(pdf, words, place).join(QLatin1Char(' ')).toStdString(), "");
        if (sheetWords.empty()) {
            sheetWords = words;
            continue;
        }
        // The tab columns: each value where the exported PDF has it.
        for (const QString &value : {QStringLiteral("120"), QStringLiteral("ДАД"), QStringLiteral("80")}) {
            const OfficeRender::TWord *own = PrintedText::FindWord(sheetWords, areas.back().Page, value);
            ASSERT_TRUE(own) << value.toStdString();
            const OfficeRender::TWord *shown = PrintedText::FindWord(words, own->Page, value);
            ASSERT_TRUE(shown) << value.toStdString();
            EXPECT_NEAR(shown->Box.left(), own->Box.left(), 3) << value.toStdString();
        }
    }
    if (!office)
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the RTF and the workbook were not read back";
}

namespace {

// A text of the sheets checked where a reader finds it: every character
// once, in order, inside the places the report gave it (`areas`), none of
// it hidden; `what` names the reader.
void ExpectWholeInside(const std::string &what, const QString &pdf, const std::vector<PrintedText::TArea> &areas,
                       const QString &text)
{
    SCOPED_TRACE(what);
    ASSERT_TRUE(TestWait::WaitFor([&pdf] { return QFileInfo::exists(pdf); }, 120000));
    const std::vector<OfficeRender::TWord> words = OfficeRender::Words(pdf);
    EXPECT_EQ(PrintedText::TextInside(words, areas).toStdString(), PrintedText::Squeezed(text).toStdString());
    EXPECT_EQ(PrintedText::HiddenEnds(pdf, words, areas).join(QLatin1Char(' ')).toStdString(), "");
}

} // namespace

// Comments of several lines in the measurement table (a remark, a longer
// one, a pasted link): each row grows to hold its comment whole, the rows
// after it move down, and each comment reaches the paper, the PDF and the
// workbook whole, in its own measurement's row.
TEST_F(TPrint, LongMeasurementCommentsStayWholeInTheirOwnRows)
{
    const QStringList comments = {
        QStringLiteral("Пациент отметил головокружение после подъёма по лестнице на третий этаж."),
        QStringLiteral("Жалобы на давящую боль за грудиной, слабость и одышку при ходьбе; принял нитроглицерин в "
                       "14:20, сидя."),
        QStringLiteral("https://clinic.example.ru/patients/records/2024/03/05/measurement?id=1234567890ab")};
    ASSERT_EQ(comments[0].size(), 72);
    ASSERT_EQ(comments[1].size(), 101);
    ASSERT_EQ(comments[2].size(), 81);
    // The comments on the third, fourth and sixth measurements (08:00 is the first).
    const int rows[3] = {2, 3, 5};
    int k = 0;
    for (const auto &record : View.ExamData.RecordList)
        if (record->Kind == 1 && k < 6) {
            for (int c = 0; c < 3; ++c)
                if (rows[c] == k)
                    record->Comment = comments[c];
            ++k;
        }
    Choose({"Таблица_измерений_АД", "Все_измерения"});
    auto form = Make();
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    ASSERT_GE(pages.GetCount(), 1);
    const QString times[7] = {QStringLiteral("08:00"), QStringLiteral("09:00"), QStringLiteral("10:00"),
                              QStringLiteral("11:00"), QStringLiteral("12:00"), QStringLiteral("13:00"),
                              QStringLiteral("14:00")};

    // The layout: the comment's cell holds its lines, its row's cells and
    // frame grow with it, the next row starts below it.
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const auto found = ItemsWith(pages, comments[c]);
        ASSERT_EQ(found.size(), 1u);
        const auto &[sheet, item] = found.front();
        EXPECT_EQ(Report::ItemPlainText(*item), comments[c]);
        const double need = Report::TextBlockHeight(item->Font, item->Rect.width(), item->Flags, item->Text, item->Html);
        EXPECT_GT(need, 2 * Report::UnitFontMetrics(item->Font).height());
        EXPECT_GE(item->Rect.height(), need);
        EXPECT_EQ(InkOutside(*item, 96), 0);
        EXPECT_EQ(InkOutside(*item, 600), 0);
        const auto own = ItemsWith(pages, times[rows[c]]), next = ItemsWith(pages, times[rows[c] + 1]);
        ASSERT_EQ(own.size(), 1u);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_NEAR(own.front().second->Rect.top(), item->Rect.top(), 0.01);
        EXPECT_NEAR(own.front().second->Rect.height(), item->Rect.height(), 0.01);
        EXPECT_TRUE(FramedWhole(pages.Sheet(sheet), *own.front().second));
        EXPECT_NEAR(next.front().second->Rect.top(), item->Rect.bottom(), 0.01);
    }

    // The PDF as pdftotext reads it: each comment inside its own cell.
    const QString folder = ExportInto(*form, {0, 2});
    const QString pdf = QDir(folder).filePath(form->ExportBaseName() + QStringLiteral(".pdf"));
    for (int c = 0; c < 3; ++c)
        ExpectWholeInside("PDF, comment " + std::to_string(c), pdf, PrintedText::AreasOf(pages, comments[c]),
                          comments[c]);

    // The workbook: the comment's cells lie between its measurement's row
    // and the next one's.
    const QString workbook = QDir(folder).filePath(form->ExportBaseName() + QStringLiteral(".xlsx"));
    const TXlsxGeometry g = ReadXlsxGeometry(workbook);
    ASSERT_TRUE(g.Error.isEmpty()) << g.Error.toStdString();
    auto timeTop = [&g](const QString &time) {
        for (const TXlsxCell &cell : g.Cells)
            if (cell.Text == time)
                return cell.Area.top();
        return -1.0;
    };
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const double top = timeTop(times[rows[c]]), bottom = timeTop(times[rows[c] + 1]);
        ASSERT_GE(top, 0);
        ASSERT_GT(bottom, top);
        QString inRow;
        for (const TXlsxCell &cell : g.Cells) {
            const QString squeezed = PrintedText::Squeezed(cell.Text);
            if (squeezed.size() < 4 || !PrintedText::Squeezed(comments[c]).contains(squeezed))
                continue;
            EXPECT_GE(cell.Area.top(), top - 0.5) << cell.Text.toStdString();
            EXPECT_LE(cell.Area.bottom(), bottom + 0.5) << cell.Text.toStdString();
            inRow += squeezed;
        }
        EXPECT_EQ(inRow.toStdString(), PrintedText::Squeezed(comments[c]).toStdString());
    }
    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the workbook was not read back";
    // As LibreOffice lays the workbook out: each comment in its row.
    const QString shown = OfficeRender::ToPdf(workbook);
    for (int c = 0; c < 3; ++c)
        ExpectWholeInside("workbook, comment " + std::to_string(c), shown,
                          PrintedText::RunningOnToTheRight(PrintedText::AreasOf(pages, comments[c]), pages.Sheet(0).Size.width() * 0.75),
                          comments[c]);
}

// The report's title and the card's fields on its first sheets: a clinic's
// name that is one word of 300 letters, a long address and a long therapy
// wrap in their places and push what follows down, on the sheet, in the
// PDF and in the workbook, where no line of them lands in another block.
TEST_F(TPrint, ALongTitleAndLongFieldsGrowAndPushTheBlocksBelowDown)
{
    QString word;
    for (int i = 0; i < 300; ++i)
        word += QChar(0x0430 + (i * 7 + i / 32) % 32);
    const QString savedClinic = GlobalConfig().HealthOfficeName;
    GlobalConfig().HealthOfficeName = word;
    const QString address = QStringLiteral("Республика Дагестан, г. Махачкала, ул. Имама Шамиля, д. 117, корп. 3, "
                                           "кв. 248, подъезд 4");
    View.Controls.insert(QStringLiteral("EditPatientAddress"), address);
    const QString therapy = QStringLiteral("метопролол 25 мг 2 р/д, лизиноприл 10 мг утром, аторвастатин 20 мг на ночь, "
                                           "ацетилсалициловая кислота 75 мг");
    View.Controls.insert(QStringLiteral("MemoTerapy"), therapy);
    View.Conclusion = QStringLiteral("Первая строка заключения врача.\nВторая строка.");
    Choose({"Информация_о_карте", "Данные_о_пациенте", "Данные_о_клинике", "Заключение_врача"});
    auto form = Make();
    GlobalConfig().HealthOfficeName = savedClinic;
    const Report::TPreparedPages &pages = form->Report01()->PreviewPages();
    // The clinic's name stands in the title and among the clinic's data.
    const struct {
        QString Text;
        QString Next; // a text of the block right under its first place
        size_t Places;
    } fields[] = {{word, QStringLiteral("ОТЧЕТ"), 2}, {address, QStringLiteral("Телефон"), 1}};
    for (const auto &f : fields) {
        SCOPED_TRACE(f.Text.left(20).toStdString());
        const auto found = ItemsWith(pages, f.Text);
        ASSERT_EQ(found.size(), f.Places);
        for (const auto &[sheet, item] : found) {
            const double need =
                Report::TextBlockHeight(item->Font, item->Rect.width(), item->Flags, item->Text, item->Html);
            EXPECT_GT(need, 1.5 * Report::UnitFontMetrics(item->Font).height());
            EXPECT_GE(item->Rect.height(), need);
            EXPECT_EQ(InkOutside(*item, 96), 0);
            EXPECT_EQ(InkOutside(*item, 600), 0);
        }
        const auto next = ItemsWith(pages, f.Next);
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(next.front().first, found.front().first);
        EXPECT_GE(next.front().second->Rect.top() + 0.01, found.front().second->Rect.bottom());
    }
    const auto therapyItems = ItemsWith(pages, therapy);
    ASSERT_EQ(therapyItems.size(), 1u);
    EXPECT_GE(therapyItems.front().second->Rect.height(),
              Report::TextBlockHeight(therapyItems.front().second->Font, therapyItems.front().second->Rect.width(),
                                      therapyItems.front().second->Flags, therapyItems.front().second->Text, false));

    const QString folder = ExportInto(*form, {0, 2});
    const QString pdf = QDir(folder).filePath(form->ExportBaseName() + QStringLiteral(".pdf"));
    const QString therapyLine = QStringLiteral("Назначенная терапия: ") + therapy;
    const QStringList texts = {word, address, therapyLine}, wholes = {word + word, address, therapyLine};
    for (int t = 0; t < 3; ++t)
        ExpectWholeInside("PDF", pdf, PrintedText::AreasOf(pages, texts[t]), wholes[t]);
    // The workbook: no line of a field shares a cell with another text.
    const QString workbook = QDir(folder).filePath(form->ExportBaseName() + QStringLiteral(".xlsx"));
    const TXlsxGeometry g = ReadXlsxGeometry(workbook);
    ASSERT_TRUE(g.Error.isEmpty()) << g.Error.toStdString();
    for (int t = 0; t < 3; ++t) {
        QString pieces;
        for (const TXlsxCell &cell : g.Cells) {
            const QString squeezed = PrintedText::Squeezed(cell.Text);
            if (squeezed.size() >= 8 && PrintedText::Squeezed(texts[t]).contains(squeezed.left(8)))
                pieces += squeezed;
        }
        EXPECT_EQ(pieces.toStdString(), PrintedText::Squeezed(wholes[t]).toStdString());
    }
    bool conclusionWhole = false;
    for (const TXlsxCell &cell : g.Cells)
        conclusionWhole = conclusionWhole || cell.Text == QStringLiteral("Первая строка заключения врача.");
    EXPECT_TRUE(conclusionWhole);
    if (!OfficeRender::Available())
        GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed: the workbook was not read back";
    const QString shown = OfficeRender::ToPdf(workbook);
    for (int t = 0; t < 3; ++t)
        ExpectWholeInside("workbook", shown,
                          PrintedText::RunningOnToTheRight(PrintedText::AreasOf(pages, texts[t]), pages.Sheet(0).Size.width() * 0.75),
                          wholes[t]);
}
