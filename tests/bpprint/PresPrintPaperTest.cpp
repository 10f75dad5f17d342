// The BP report of a two-day card, every section chosen, printed on the
// papers the print dialog offers besides A4: every word of the A4 print
// reaches the paper, in order, scaled as one with its sheet and off the
// paper's edges; on A4 the print is the sheets at their own size.
#include "BpCardBuilder.h"
#include "PaperFit.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "bpprint/PresPrintFormUnit.h"
#include "bpview/PressureViewFormUnit.h"
#include "report/Report.h"
#include "report/ReportDialogs.h"
#include "report/ReportPreview.h"
#include "Common/AppMessageBox.h"

#include <QDir>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Two days of measurements every 15 minutes from 1 March 2026, 09:30, a
// daily rhythm in them, opened in the card's window.
struct TTwoDayCard {
    QTemporaryDir Dir;
    std::unique_ptr<TPressureViewForm> Window;
    TTwoDayCard()
    {
        TestApp::EnsureApp();
        BpCardBuilder b = BpCardBuilder::Rt22mCard();
        const QDateTime start(QDate(2026, 3, 1), QTime(9, 30));
        for (int i = 0; i < 2 * 96; ++i) {
            const QDateTime when = start.addSecs(qint64(i) * 900);
            const double phase = std::cos((when.time().hour() - 15) * M_PI / 12.0);
            BpRecord r = BpCardBuilder::Measurement(when, 122 + int(std::lround(14 * phase)) + i % 7,
                                                    78 + int(std::lround(8 * phase)) + i % 5,
                                                    64 + int(std::lround(10 * phase)) + i % 4);
            r.Cuff.clear();
            if (i % 17 == 3)
                r.Comment = "Пациент отметил головокружение после подъёма по лестнице.";
            b.Records.push_back(r);
        }
        Window = std::make_unique<TPressureViewForm>(nullptr, b.WriteTo(Dir.path()), nullptr);
        Window->resize(1400, 900);
    }
};

TPresValueList EverySection()
{
    TPresValueList s;
    s.SetValue(QStringLiteral("Тип_карты"), QStringLiteral("rt22m"));
    for (const char *key : {"Информация_о_карте", "Данные_о_пациенте", "Данные_о_исследовании",
                            "Результаты_мониторирования", "Данные_о_аппаратуре", "Данные_о_клинике",
                            "График_исследования", "Параметры_анализа", "Статистика_по_исследованию",
                            "Статистика_по_спец_интервалам", "Заключение_врача", "Таблица_измерений_АД",
                            "Все_измерения", "Диаграммы_измерений_АД", "Гистограммы_измерений_АД",
                            "Ночное_снижение_и_утренняя_динамика", "Нагрузка_давлением", "Хронобиологический_анализ",
                            "Корреляционный_анализ", "Белый_халат", "Сравнительный_анализ"})
        s.SetValue(QString::fromUtf8(key), QStringLiteral("1"));
    return s;
}

// "Печать" of the form into the PDF `path` on `paper`, until it has ended.
void PrintOn(TPresPrintForm &form, const PaperFit::TPaper &paper, const QString &path)
{
    QStringList boxes;
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    const Report::TPrintHook old = Report::SetPrintHook([&](QWidget *, QPrinter &printer, const QString &) {
        PaperFit::ChooseFile(printer, paper, path);
        return true;
    });
    std::optional<bool> printed;
    form.PrintPrepared([&printed](bool p) { printed = p; });
    EXPECT_TRUE(TestWait::WaitFor([&printed] { return printed.has_value(); }, 300000));
    Report::SetPrintHook(old);
    AppMessageBox::SetHook(oldBox);
    EXPECT_TRUE(printed.value_or(false));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

} // namespace

TEST(PresPrintPaper, ATwoDayReportReachesEveryPaperWhole)
{
    TTwoDayCard card;
    std::vector<int> pairs = {0x0001, 0x0102};
    TPresPrintForm form(nullptr, pairs, EverySection(), *card.Window);
    const Report::TPreparedPages &pages = form.Report01()->PreviewPages();
    ASSERT_GT(pages.GetCount(), 15);
    PaperFit::ExpectEveryPaperWhole(
        pages, [&form](const PaperFit::TPaper &paper, const QString &path) { PrintOn(form, paper, path); }, 16, 3000u);
}
