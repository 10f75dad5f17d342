// A card measured from 07:00 to 21:40 on three days, time-weighted means: the
// night (23:00-07:00) has no measurement, only the line drawn across it from
// one evening to the next morning. Every view of the night says so: the
// statistics table, the night dip, the values of the report and of the
// automatic conclusion, and the printed report; the day keeps its values.
#include "PresViewCard.h"
#include "TestApp.h"

#include "Common/AppMessageBox.h"
#include "bpdialogs/PresAutoReportFormUnit.h"
#include "bpprint/PresPrintFormUnit.h"
#include "bpview/PresConclusionPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "report/Report.h"

#include "ModalDriver.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString kNoNight = QStringLiteral("Измерения за ночные часы отсутствуют");

BpCardBuilder DaysOnly()
{
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    b.Params.AverageMethod = 1; // time-weighted: the minutes of the night are drawn
    b.Params.AdaptationTime = 0;
    b.Params.OscCorrection = 0;
    const QDate first(2026, 3, 1);
    for (auto &[name, value] : b.ExamInfo) {
        if (name == "Дата_исследования")
            value = "01-03-2026";
        else if (name == "Время_начала")
            value = "07:00:00";
    }
    b.Conclusion.clear();
    for (int day = 0; day < 3; ++day)
        for (int m = 7 * 60; m <= 21 * 60 + 40; m += 20) {
            const int sad = 138 + int(std::lround(8 * std::sin(m / 97.0)));
            BpRecord r = BpCardBuilder::Measurement(QDateTime(first.addDays(day), QTime(m / 60, m % 60)), sad,
                                                    88 + (m / 20) % 5, 72);
            r.Cuff.clear();
            b.Records.push_back(r);
        }
    return b;
}

class PresNoNightCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        View = PresViewCard::OpenWindow(DaysOnly(), Path);
        ASSERT_FALSE(View->IsLoadFailed());
    }
    std::string Cell(const char *grid, int col, int row) const
    {
        return View->GridCell(QString::fromLatin1(grid), col, row).toStdString();
    }

    QString Path;
    std::unique_ptr<TPressureViewForm> View;
};

} // namespace

TEST_F(PresNoNightCard, TheNightShowsNoValuesWhileTheDayKeepsThem)
{
    // Statistics table: the night column (3) is dashes from the count down;
    // the day column (2) has its means with their grades.
    for (int row = 1; row < View->GridRowCount(QStringLiteral("StringGridStatisticTable")); ++row)
        EXPECT_EQ(Cell("StringGridStatisticTable", 3, row), "---") << row;
    for (int row : {1, 2, 3, 8, 20})
        EXPECT_NE(Cell("StringGridStatisticTable", 2, row), "---") << row;
    EXPECT_NE(Cell("StringGridStatisticTable", 2, 2).find("  "), std::string::npos);

    // Night dip: the day mean stands, the night and the class do not.
    for (int row : {1, 2}) {
        EXPECT_NE(Cell("StringGridNightDownTable", 1, row), "---");
        EXPECT_EQ(Cell("StringGridNightDownTable", 2, row), "---");
        EXPECT_EQ(Cell("StringGridNightDownTable", 3, row), kNoNight.toStdString());
    }

    // Values of the report and of the conclusion that speak of the night.
    for (const char *key : {"night_down_sad", "night_down_dad", "aver_sad_night_value", "aver_sad_night_note",
                            "aver_dad_night_value", "aver_dad_night_note", "load_pres_hyper_sad_night_value",
                            "load_pres_hyper_dad_night_note"})
        EXPECT_TRUE(View->PrintValues.Value(QString::fromLatin1(key)) == QStringLiteral("---")
                    || View->PrintValues.Value(QString::fromLatin1(key)) == kNoNight)
            << key << ' ' << View->PrintValues.Value(QString::fromLatin1(key)).toStdString();
    for (const char *stem : {"exam_stat_night_aver_sad_", "exam_stat_night_aver_dad_", "exam_stat_night_index_sad_",
                             "exam_stat_night_index_dad_"})
        for (const char *part : {"value", "note", "desc"}) {
            const QString key = QString::fromLatin1(stem) + QString::fromLatin1(part);
            EXPECT_EQ(View->ConclusionValues.Value(key).toStdString(), "---") << key.toStdString();
        }
    for (const char *key : {"exam_stat_night_fall_sad_desc", "exam_stat_night_fall_dad_value"})
        EXPECT_EQ(View->ConclusionValues.Value(QString::fromLatin1(key)).toStdString(), kNoNight.toStdString()) << key;
    EXPECT_NE(View->ConclusionValues.Value(QStringLiteral("exam_stat_day_aver_sad_desc")), QStringLiteral("---"));
}

TEST_F(PresNoNightCard, TheAutomaticConclusionAndThePrintedReportClassifyNoNight)
{
    const AppMessageBox::THook old = AppMessageBox::SetHook([](const AppMessageBox::TRequest &) {
        return int(AppMessageBox::mrYes);
    });
    ModalDriver::OnNext<TPresAutoReportForm>([](TPresAutoReportForm *wizard) {
        for (int i = 0; i < 3; ++i)
            wizard->StepNext();
    });
    View->ConclusionPage()->GenerateAutoReport->click();
    AppMessageBox::SetHook(old);
    const QString text = View->ReportEdit()->toPlainText();
    const int night = text.indexOf(QStringLiteral("В ночные часы:\n"));
    ASSERT_GE(night, 0) << text.toStdString();
    const QString nightLines = text.mid(night).section(QLatin1Char('\n'), 1, 3);
    EXPECT_TRUE(nightLines.contains(QStringLiteral("Среднее САД - ---, ДАД - ---.")));
    EXPECT_TRUE(nightLines.contains(QStringLiteral("ИВСАД - ---, ИВДАД - ---.")));
    EXPECT_TRUE(text.contains(QStringLiteral("степень ночного снижения САД - ") + kNoNight.toLower() + ';'));
    EXPECT_FALSE(text.contains(QStringLiteral("дипперы"))) << text.toStdString();

    TPresValueList sections;
    sections.SetValue(QStringLiteral("Тип_карты"), View->CardFormat());
    for (const char *key : {"Статистика_по_исследованию", "Ночное_снижение_и_утренняя_динамика",
                            "Нагрузка_давлением"})
        sections.SetValue(QString::fromUtf8(key), QStringLiteral("1"));
    const std::vector<int> noPairs;
    TPresPrintForm print(nullptr, noPairs, sections, *View);
    const Report::TPreparedPages &pages = print.Report01()->PreviewPages();
    QString all;
    for (int i = 0; i < pages.GetCount(); ++i)
        all += pages.Sheet(i).PlainText();
    EXPECT_TRUE(all.contains(kNoNight)) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("дипперы"))) << all.toStdString();
}
