// The print form's drawn reports: the trend graphs at their template sizes
// and the fragment rows sharing each sheet.
#include "FakeReportSource.h"
#include "TestApp.h"
#include "WaitFor.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "ecgprint/EcgPictureDrawing.h"
#include "ecgprint/EcgReportPictures.h"
#include "report/Report.h"
#include "report/ReportExport.h"

#include "Common/RepeatButtonUnit.h"

#include <QComboBox>
#include <QMap>
#include <QPainter>
#include <QFile>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QTest>
#include <QWindow>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

std::unique_ptr<TCardPrintForm> MakeForm(const std::function<void(TFakeReportSource &)> &setUp)
{
    TestApp::EnsureApp();
    auto source = std::make_unique<TFakeReportSource>();
    setUp(*source);
    return std::make_unique<TCardPrintForm>(nullptr, nullptr, std::move(source));
}

std::vector<const Report::TSheetItem *> Pictures(const Report::TSheet &sheet)
{
    std::vector<const Report::TSheetItem *> out;
    for (const auto &item : sheet.Items)
        if (item.Kind == Report::TSheetItem::PictureItem)
            out.push_back(&item);
    return out;
}

// A picture item as the sheet draws it at the pictures' own 450 dpi.
QImage Made(const Report::TSheetItem *item)
{
    return Report::ItemImage(*item, 450);
}

// Only black and white: a one-bit picture drawn pixel for pixel (its rim
// may blend with the white it is drawn on).
bool OnlyBlackAndWhite(const QImage &img)
{
    for (int y = 1; y + 1 < img.height(); ++y)
        for (int x = 1; x + 1 < img.width(); ++x) {
            const QRgb c = img.pixel(x, y) | 0xff000000u;
            if (c != 0xff000000u && c != 0xffffffffu)
                return false;
        }
    return true;
}

QStringList Texts(const Report::TSheet &sheet)
{
    QStringList out;
    for (const auto &item : sheet.Items)
        if (item.Kind == Report::TSheetItem::TextItem)
            out << item.Text;
    return out;
}

} // namespace

TEST(CardPrintPictures, TrendReportDrawsTwelvePicturesAtPaperScale)
{
    auto form = MakeForm([](TFakeReportSource &s) {
        s.Trend.MinuteHr.assign(1440, 70);
        s.Trend.MinuteHr[100] = 120;
        s.Trend.MinuteSt[0].assign(1440, 10);
        s.Trend.MinuteSt[1].assign(1440, -10);
        s.Trend.MinHr = 70;
        s.Trend.MaxHr = 120;
        s.Trend.StScale = 100;
        s.Trend.StartHour = 8;
        s.Trend.StartMinute = 15;
    });
    form->PreparePart(2);
    const auto &pages = form->PartReport(2)->PreviewPages();
    std::vector<const Report::TSheetItem *> pictures;
    for (int i = 0; i < pages.GetCount(); ++i)
        for (const auto *p : Pictures(pages.Sheet(i)))
            pictures.push_back(p);
    ASSERT_EQ(pictures.size(), 12u);
    for (const auto *p : pictures) {
        const QImage made = Made(p);
        EXPECT_TRUE(OnlyBlackAndWhite(made));
        EXPECT_EQ(made.size(), EcgPictures::PictureSize(p->Rect.size()));
    }
    // The heart-rate graph: 18 cm by 7 cm, 177 pixels a centimetre.
    EXPECT_EQ(Made(pictures[1]).size(), QSize(3188, 1240));
}

TEST(CardPrintPictures, FragmentRowsFillEachSheet)
{
    struct TCase {
        int Marked, PerSheet, Sheets;
    };
    for (const TCase c : {TCase{12, 5, 3}, TCase{5, 5, 1}, TCase{3, 1, 3}, TCase{0, 5, 1}}) {
        SCOPED_TRACE(testing::Message() << c.Marked << " at " << c.PerSheet);
        auto form = MakeForm([&](TFakeReportSource &s) {
            s.Fragments = c.Marked;
            for (int i = 0; i < c.Marked; ++i)
                s.SelectedSlots.push_back(i * 2 + 3);
        });
        form->FragmentsPerSheet = c.PerSheet;
        form->PreparePart(3);
        const auto &pages = form->PartReport(3)->PreviewPages();
        EXPECT_EQ(pages.GetCount(), c.Sheets);
        int strips = 0;
        for (int i = 0; i < pages.GetCount(); ++i) {
            const auto pictures = Pictures(pages.Sheet(i));
            strips += static_cast<int>(pictures.size()) / 2;
            EXPECT_LE(static_cast<int>(pictures.size()), 2 * c.PerSheet);
            for (const auto *p : pictures) {
                // Every row is the free space shared out, less the caption line.
                EXPECT_NEAR(p->Rect.height(), form->FragmentFreeSpace / c.PerSheet - 4 * Report::kUnitsPerMm, 0.01);
                EXPECT_FALSE(Made(p).isNull());
            }
        }
        EXPECT_EQ(strips, c.Marked);
        if (c.Marked == 0)
            EXPECT_EQ(Texts(pages.Sheet(0)), QStringList{QStringLiteral("Нет выбранных фрагментов")});
        else
        {
            EXPECT_TRUE(Texts(pages.Sheet(0)).contains(QStringLiteral("№4")));
            // A class text from the card prints as it stands, brackets and all.
            EXPECT_TRUE(Texts(pages.Sheet(0)).contains(QStringLiteral("Фрагмент QRS [Page]")));
        }
    }
}

TEST(CardPrintPictures, ArrhythmiaRowsPerSheet)
{
    for (const int perSheet : {8, 3}) {
        SCOPED_TRACE(perSheet);
        auto form = MakeForm([](TFakeReportSource &s) {
            s.ArrhythmiaClasses = 8;
            s.Trend.MinuteHr.assign(60, 70);
            s.Counts.assign(12, 1);
        });
        form->ArrhythmiasPerSheet = perSheet;
        form->PreparePart(4);
        const auto &pages = form->PartReport(4)->PreviewPages();
        ASSERT_EQ(pages.GetCount(), perSheet == 8 ? 1 : 3);
        EXPECT_EQ(Pictures(pages.Sheet(pages.GetCount() - 1)).size(), perSheet == 8 ? 24u : 6u);
        const QStringList texts = Texts(pages.Sheet(0));
        EXPECT_TRUE(texts.contains(QStringLiteral("Аритмия K1")));
        for (const auto *p : Pictures(pages.Sheet(0)))
            EXPECT_FALSE(Made(p).isNull());
    }
}

TEST(CardPrintPictures, FiveComplexesTakeTwoRowsWithOpenBoxes)
{
    auto form = MakeForm([](TFakeReportSource &s) {
        s.Complexes = 5;
        s.ComplexMinutes = {10, 20, 30, 40, 50};
    });
    form->PreparePart(7);
    const auto &pages = form->PartReport(7)->PreviewPages();
    ASSERT_EQ(pages.GetCount(), 1);
    const Report::TSheet &sheet = pages.Sheet(0);
    EXPECT_EQ(Pictures(sheet).size(), 16u);
    const QStringList texts = Texts(sheet);
    for (const char *t : {"t10", "t50", "ЧСС = 70", "ЧСС = 110"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(texts.contains(QStringLiteral("ЧСС = 0")));
    // Filled cells are framed whole; the three empty ones as open boxes of lines.
    int frames = 0, lines = 0;
    for (const auto &item : sheet.Items) {
        frames += item.Kind == Report::TSheetItem::FrameItem;
        lines += item.Kind == Report::TSheetItem::LineItem;
    }
    EXPECT_EQ(frames, 5 * 2);
    // Each cell's memos have 3 (filled) or 2 (empty) sides; empty pictures 2 and 3.
    const int complexLines = 5 * 2 * 3 + 3 * (2 * 2 + 2 + 3);
    EXPECT_GE(lines, complexLines);
    for (const auto *p : Pictures(sheet))
        EXPECT_NEAR(p->Rect.height(), (form->ComplexFreeSpace / 3 - 26.457) * 0.5, 0.01);
}


TEST(CardPrintPictures, SignatureStandsAtTheFootOfAShortConclusion)
{
    for (const char *doctor : {"Петрова А. В. [Page]", ""}) {
        SCOPED_TRACE(doctor);
        auto form = MakeForm([&](TFakeReportSource &s) { s.Doctor = QString::fromUtf8(doctor); });
        form->PreparePart(0);
        const auto &pages = form->PartReport(0)->PreviewPages();
        ASSERT_EQ(pages.GetCount(), 2);
        const Report::TSheet &sheet = pages.Sheet(1);
        const QString expected = *doctor ? QStringLiteral("(Петрова А. В. [Page])") : QString();
        const Report::TSheetItem *name = nullptr;
        for (const auto &item : sheet.Items)
            if (item.Kind == Report::TSheetItem::TextItem && item.Text == expected && item.Rect.top() > 500)
                name = &item;
        ASSERT_NE(name, nullptr);
        // The name keeps its brackets as text and ends at the right margin;
        // its memo keeps room beyond it for a reader that measures it wider.
        double rightEdge = 0;
        for (const auto &item : sheet.Items)
            if (item.Kind == Report::TSheetItem::LineItem)
                rightEdge = std::max(rightEdge, item.Rect.right());
        EXPECT_NEAR(name->Rect.left() + Report::TextWidth(name->Font, name->Text), rightEdge, 1.0);
        EXPECT_GE(name->Rect.right() + 0.01, rightEdge);
        if (!*doctor) {
            EXPECT_EQ(name->Rect.width(), 0);
        }
        // The block (its name 20 units down a 50-unit band) ends at the page
        // footer, whose rule lies 2 units into it.
        double footerRule = 0;
        for (const auto &item : sheet.Items)
            if (item.Kind == Report::TSheetItem::LineItem && item.Rect.height() == 0)
                footerRule = std::max(footerRule, item.Rect.top());
        EXPECT_NEAR(name->Rect.top() - 20 + 50 + 0.1, footerRule - 2, 1.0);
    }
}

namespace {

struct TConclusionSheets {
    int Sheets = 0;
    QStringList Printed;     // conclusion lines in print order
    int LastTextSheet = -1;  // sheet of the last conclusion line
    double NameTop = -1;     // the doctor's name on the last sheet
    double FooterRule = 0;   // the last sheet's footer rule
};

TConclusionSheets PrepareConclusion(const QStringList &lines)
{
    auto form = MakeForm([&](TFakeReportSource &s) { s.Report = lines.join(QLatin1Char('\n')); });
    form->PreparePart(0);
    const auto &pages = form->PartReport(0)->PreviewPages();
    TConclusionSheets out;
    out.Sheets = pages.GetCount();
    for (int p = 0; p < pages.GetCount(); ++p)
        for (const auto &item : pages.Sheet(p).Items)
            if (item.Kind == Report::TSheetItem::TextItem && item.Text.startsWith(QStringLiteral("Строка"))) {
                out.Printed << item.Text.split(QLatin1Char('\n'));
                out.LastTextSheet = p;
            }
    for (const auto &item : pages.Sheet(pages.GetCount() - 1).Items) {
        if (item.Kind == Report::TSheetItem::TextItem && item.Text == QStringLiteral("(Петрова А. В.)"))
            out.NameTop = item.Rect.top();
        if (item.Kind == Report::TSheetItem::LineItem && item.Rect.height() == 0)
            out.FooterRule = std::max(out.FooterRule, item.Rect.top());
    }
    return out;
}

QStringList ConclusionLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("Строка заключения номер %1.").arg(i + 1);
    return lines;
}

} // namespace

TEST(CardPrintPictures, SignatureFollowsAConclusionOverTwoSheets)
{
    // 90 lines run over onto a third sheet: the block ends that sheet.
    const QStringList lines = ConclusionLines(90);
    const TConclusionSheets run = PrepareConclusion(lines);
    ASSERT_EQ(run.Sheets, 3);
    EXPECT_EQ(run.Printed, lines) << "every line once";
    EXPECT_EQ(run.LastTextSheet, 2);
    ASSERT_GE(run.NameTop, 0) << "the signature block on the last sheet";
    // Its name lies 20 units down the 50-unit block, which ends on the
    // footer's rule, 2 units into the footer.
    EXPECT_NEAR(run.NameTop - 20 + 50 + 0.1, run.FooterRule - 2, 1.0);

    // The longest conclusion that still ends on the second sheet but leaves
    // the block no room under it: the block waits at the foot of the third.
    int n = 30;
    TConclusionSheets full;
    for (; n < 90; ++n) {
        full = PrepareConclusion(ConclusionLines(n));
        if (full.Sheets == 3)
            break;
    }
    ASSERT_LT(n, 90);
    EXPECT_EQ(full.LastTextSheet, 1);
    EXPECT_EQ(full.Printed.size(), n);
    ASSERT_GE(full.NameTop, 0);
    EXPECT_NEAR(full.NameTop - 20 + 50 + 0.1, full.FooterRule - 2, 1.0);
}

TEST(CardPrintPictures, OptionsPrepareTheirPartOnlyWhenChanged)
{
    TFakeReportSource *source = nullptr;
    auto form = MakeForm([&](TFakeReportSource &s) {
        s.Fragments = 4;
        for (int i = 0; i < 4; ++i)
            s.SelectedSlots.push_back(i);
        s.ArrhythmiaClasses = 8;
        source = &s;
    });
    form->PreparePart(3);
    form->PreparePart(4);
    int reads = source->FragmentCountReads;
    form->SetFragmentsPerSheet(5); // unchanged
    form->SetFragmentHZoom(1);
    form->SetFragmentShift1(0);
    EXPECT_EQ(source->FragmentCountReads, reads);
    // A choice in the list prepares the report once, with its value.
    QComboBox *perPage = form->OptionBox(QStringLiteral("ComboBox03FragPerPage"));
    ASSERT_NE(perPage, nullptr);
    EXPECT_EQ(perPage->currentIndex(), 4);
    perPage->activated(1);
    EXPECT_EQ(form->FragmentsPerSheet, 2);
    EXPECT_EQ(source->FragmentCountReads, reads + 1);
    EXPECT_EQ(form->PartReport(3)->PreviewPages().GetCount(), 2);
    perPage->activated(1);
    EXPECT_EQ(source->FragmentCountReads, reads + 1);
    // Clamped values.
    form->SetFragmentVZoom(9);
    EXPECT_EQ(form->FragmentVZoom, 4);
    EXPECT_EQ(form->OptionBox(QStringLiteral("ComboBox03VZoom"))->currentIndex(), 4);
    form->SetFragmentsPerSheet(0);
    EXPECT_EQ(form->FragmentsPerSheet, 1);
    EXPECT_EQ(form->PartReport(3)->PreviewPages().GetCount(), 4);

    // Arrhythmias per sheet by the + and - buttons, kept within 1..8.
    form->ArrhythmiaButton(true)->OnClick(form->ArrhythmiaButton(true));
    EXPECT_EQ(form->ArrhythmiasPerSheet, 8);
    form->SetArrhythmiasPerSheet(4);
    form->ArrhythmiaButton(false)->OnClick(form->ArrhythmiaButton(false));
    EXPECT_EQ(form->ArrhythmiasPerSheet, 3);
    EXPECT_EQ(form->ArrhythmiaEdit()->text(), QStringLiteral("3"));
    EXPECT_TRUE(TestWait::WaitFor([&] { return form->PartReport(4)->PreviewPages().GetCount() == 3; }, 5000));
    EXPECT_EQ(form->ArrhythmiaButton(true)->DelayOne(), 500);
    EXPECT_EQ(form->ArrhythmiaButton(true)->DelayTwo(), 100);

    // The shift menu moves channel 1 by 5 mm steps and stops at 10 mm.
    QMenu *menu = form->FragmentShiftMenu();
    ASSERT_NE(menu, nullptr);
    QMenu *channel1 = menu->findChild<QMenu *>(QStringLiteral("NReport03Chan1Shift"));
    ASSERT_NE(channel1, nullptr);
    QAction *up = channel1->actions().at(0);
    EXPECT_EQ(up->text(), QStringLiteral("Сдвинуть вверх на 5 мм"));
    for (int i = 0; i < 3; ++i)
        up->trigger();
    EXPECT_EQ(form->FragmentShift[0], 10);
    channel1->aboutToShow();
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(channel1->actions().at(1)->isEnabled());
    menu->actions().last()->trigger();
    EXPECT_EQ(form->FragmentShift[0], 0);
}

// The strips go into a PDF as they are drawn: one-bit grey, compressed
// without loss, and the calibration column every row shares once.
TEST(CardPrintPictures, PdfEmbedsStripsLosslesslyInOneBit)
{
    auto form = MakeForm([](TFakeReportSource &s) {
        s.Fragments = 10;
        for (int i = 0; i < 10; ++i)
            s.SelectedSlots.push_back(i);
        s.SampleValue = 40;
    });
    form->PreparePart(3);
    const Report::TPreparedPages &pages = form->PartReport(3)->PreviewPages();
    ASSERT_EQ(pages.GetCount(), 2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strips.pdf"));
    QString error;
    ASSERT_TRUE(Report::ExportPdf(pages, path, Report::TPdfInfo{}, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_FALSE(pdf.contains("/DCTDecode")) << "no picture goes in as JPEG";
    EXPECT_EQ(pdf.count("/Subtype /Image"), 10 + 1) << "ten strips and one shared calibration column";
    EXPECT_EQ(pdf.count("/BitsPerComponent 1"), 11);
    // A strip of 180 x 44 mm at 450 dpi holds 300 KB of bits; compressed,
    // its grid and two lines take a small part of that.
    EXPECT_LT(pdf.size(), 11 * 100 * 1024);
}

namespace {
// A card whose arrhythmia report, while it is prepared again, lets the
// window handle what input has come in meanwhile (a slow rebuild).
struct TBusyRebuildSource : TFakeReportSource {
    std::function<void()> DuringRebuild;
    int GetSelectedArrhythmiaClassCount() const override
    {
        if (DuringRebuild) {
            auto run = DuringRebuild;
            run();
        }
        return ArrhythmiaClasses;
    }
};
} // namespace

// With the pointer left on the buttons, every single click changes
// "Аритмий на лист" by exactly one: clicks one after another, and clicks
// that come in while the report is laid out again and the window handles
// its input meanwhile.
TEST(CardPrintPictures, ArrhythmiaButtonsCountEveryClickOnce)
{
    TestApp::EnsureApp();
    auto owned = std::make_unique<TBusyRebuildSource>();
    TBusyRebuildSource *source = owned.get();
    source->ArrhythmiaClasses = 8;
    source->Trend.MinuteHr.assign(60, 70);
    source->Counts.assign(12, 1);
    TCardPrintForm form(nullptr, nullptr, std::move(owned));
    form.resize(1300, 800);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (int i = 0; i < form.ItemList()->count(); ++i)
        if (form.ItemToPart(i) == 4) {
            form.ItemList()->setCurrentRow(i);
            form.ReportItemListClick();
        }
    QWindow *window = form.windowHandle();
    ASSERT_NE(window, nullptr);
    auto at = [&](bool plus) {
        TRepeatButton *b = form.ArrhythmiaButton(plus);
        // On a screen narrower than the header its row scrolls sideways:
        // brought into sight as the user would.
        for (QWidget *p = b->parentWidget(); p; p = p->parentWidget())
            if (auto *row = qobject_cast<QScrollArea *>(p)) {
                row->ensureWidgetVisible(b);
                break;
            }
        return b->mapTo(&form, b->rect().center());
    };
    auto click = [&](bool plus) {
        QTest::mousePress(window, Qt::LeftButton, {}, at(plus));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(plus));
    };
    auto settled = [&](int expected) {
        EXPECT_TRUE(TestWait::WaitFor([&] {
            return form.ArrhythmiasPerSheet == expected &&
                   form.PartReport(4)->PreviewPages().GetCount() == (8 + expected - 1) / expected;
        }, 5000)) << form.ArrhythmiasPerSheet << " per sheet, " << form.PartReport(4)->PreviewPages().GetCount() << " sheets";
        EXPECT_EQ(form.ArrhythmiaEdit()->text(), QString::number(expected));
        for (bool plus : {true, false}) {
            EXPECT_FALSE(form.ArrhythmiaButton(plus)->Held());
            EXPECT_FALSE(form.ArrhythmiaButton(plus)->Pressed());
        }
    };
    struct TStep {
        bool Plus;
        int During; // 0 none, 1 a "+" click, -1 a "-" click while the report is laid out again
        int Expected;
    };
    const TStep steps[] = {{false, 0, 7}, {false, 0, 6}, {false, 0, 5}, {true, 0, 6},  {true, 0, 7},
                           {false, -1, 5}, {true, 1, 7}, {true, 1, 8},  {true, 0, 8},  {false, 1, 8}};
    for (const TStep &step : steps) {
        SCOPED_TRACE(testing::Message() << (step.Plus ? "+" : "-") << " then " << step.During);
        QTest::mouseMove(window, at(step.Plus));
        // The button comes up while the report is laid out again, and then
        // the other one (or the same) is clicked.
        bool released = false, done = step.During == 0;
        source->DuringRebuild = [&] {
            if (!released) {
                released = true;
                QTest::mouseRelease(window, Qt::LeftButton, {}, at(step.Plus));
            }
            if (done)
                return;
            done = true;
            QTest::mouseMove(window, at(step.During > 0));
            click(step.During > 0);
        };
        QTest::mousePress(window, Qt::LeftButton, {}, at(step.Plus));
        if (!released) {
            released = true;
            QTest::mouseRelease(window, Qt::LeftButton, {}, at(step.Plus));
        }
        // The pointer stays where it is; nothing more may count.
        settled(step.Expected);
        EXPECT_TRUE(done);
        source->DuringRebuild = nullptr;
    }
}

// The pictures of a document being written are made by helper threads at
// most a few sheets ahead of the writer, each once: a picture the writer
// comes to while a helper makes it is waited for, and a picture that must
// be made on the writer's thread is left to it.
TEST(CardPrintPictures, PicturesAreMadeAheadOfTheWriterOnceEach)
{
    TestApp::EnsureApp();
    constexpr int kSheets = 20;
    std::mutex mutex;
    QMap<QString, int> made;
    QMap<QString, bool> onWriter;
    const auto writer = std::this_thread::get_id();
    Report::TPreparedPages pages;
    const quint64 stamp = EcgPictures::NewPictureStamp();
    for (int s = 0; s < kSheets; ++s) {
        Report::TSheet sheet;
        sheet.Size = QSizeF(100, 100);
        for (const bool anyThread : {true, false}) {
            const QString key = QStringLiteral("%1|ahead|%2|%3").arg(stamp).arg(s).arg(anyThread);
            Report::TSheetItem item;
            item.Kind = Report::TSheetItem::PictureItem;
            item.Rect = QRectF(0, 0, 50, 50);
            item.Drawing = EcgPictures::PictureDrawing(
                key,
                [&, key, writer] {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++made[key];
                    onWriter[key] = std::this_thread::get_id() == writer;
                    QImage img(64, 64, QImage::Format_Mono);
                    img.fill(1);
                    return img;
                },
                anyThread);
            sheet.Items.push_back(item);
        }
        pages.Add(sheet);
    }
    auto count = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return made.size();
    };
    EcgPictures::TPictureMaker maker(pages);
    // Before the writer starts, the helpers make the pictures of the first
    // six sheets (those they may make) and stop there.
    ASSERT_TRUE(TestWait::WaitFor([&] { return count() >= 6; }));
    EXPECT_EQ(count(), 6);
    QImage canvas(200, 200, QImage::Format_RGB32);
    QPainter painter(&canvas);
    for (int s = 0; s < kSheets; ++s) {
        pages.Sheet(s).Paint(painter, 1.0);
        maker.SheetDone(s);
    }
    painter.end();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(made.size(), 2 * kSheets);
    for (auto it = made.begin(); it != made.end(); ++it) {
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
        if (it.key().endsWith(QLatin1String("|false"))) {
            EXPECT_TRUE(onWriter[it.key()]) << it.key().toStdString();
        }
    }
    // Most helper-made pictures were made off the writer's thread.
    int offWriter = 0;
    for (auto it = onWriter.begin(); it != onWriter.end(); ++it)
        offWriter += !it.value();
    EXPECT_GE(offWriter, 6);
}
