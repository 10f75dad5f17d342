// The card window's print command on a real card: the chooser opens with the
// stored choice, settings go back only when asked (whatever the result), and
// what the report reads of the window.
#include "PresViewCard.h"
#include "TestApp.h"
#include "WaitFor.h"
#include "bpdata/PresCardDocument.h"
#include "bpprint/PresPrintCharts.h"
#include "bpprint/PresPrintFormUnit.h"
#include "bpprint/PresSelectToPrintFormUnit.h"
#include "bpview/PressureViewFormUnit.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"
#include "report/Report.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ModalRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QCheckBox>
#include <gtest/gtest.h>

namespace {

// Path stands before Form because members are initialised in the order of their declaration and
// OpenWindow is given Path.
struct TPrintEntry : ::testing::Test {
    TPrintEntry() { TestApp::EnsureApp(); }
    QString Path;
    std::unique_ptr<TPressureViewForm> Form = PresViewCard::OpenWindow(Path);
    // Both print settings are global to the process. The copies go back in the destructor, which
    // runs even when an ASSERT leaves a test early, so a changed choice does not reach the next
    // test.
    QString OldMain = GlobalConfig().Pres_Print_Main_Config, OldCorr = GlobalConfig().Pres_Print_Corr_Config;
    ~TPrintEntry() override
    {
        GlobalConfig().Pres_Print_Main_Config = OldMain;
        GlobalConfig().Pres_Print_Corr_Config = OldCorr;
    }
};

TEST_F(TPrintEntry, SettingsAreStoredOnlyWhenAskedWhateverTheResult)
{
    // Bit 8 is stored as the decimal text 256 and must come back as a checked CheckBox07. The pair
    // setting "2" has bit 1 set and must come back as CorrBox(0, 1).
    GlobalConfig().Pres_Print_Main_Config = QString::number(1 << 8);
    GlobalConfig().Pres_Print_Corr_Config = QStringLiteral("2");
    // The pass without saving goes first: it must leave the settings as they were, so the second
    // pass starts from the same stored choice.
    for (const bool save : {false, true}) {
        bool loaded = false;
        // The hook acts on the dialog in place of a user. It only notes what it saw in loaded,
        // which stays false if the chooser was never run, so the check after PrintReport covers
        // that case too.
        const ModalRunner::THook old = ModalRunner::SetHook([&](QDialog &d) {
            auto &chooser = dynamic_cast<TPresSelectToPrintForm &>(d);
            loaded = chooser.Control(QStringLiteral("CheckBox07"))->isChecked() && chooser.CorrBox(0, 1)->isChecked();
            // CheckBox09 adds bit 10 to the stored choice. With saving on, the expected number is
            // 256 + 1024 + 2 = 1282.
            chooser.Control(QStringLiteral("CheckBox09"))->setChecked(true);
            chooser.CheckBoxNeedSaveParams->setChecked(save);
            // The rejected result shows that storing depends on CheckBoxNeedSaveParams and not on
            // how the dialog was closed.
            return int(QDialog::Rejected); // "Закрыть"
        });
        Form->PrintReport();
        // The lambda holds references to save and loaded, which end with this pass of the loop, so
        // the old hook has to be back before then.
        ModalRunner::SetHook(old);
        EXPECT_TRUE(loaded);
        // "Данные о пациенте" (bit 1) is always checked.
        EXPECT_EQ(GlobalConfig().Pres_Print_Main_Config, save ? QString::number((1 << 8) | (1 << 10) | (1 << 1))
                                                              : QString::number(1 << 8));
        // A single number is accepted on reading, but saving writes six numbers separated by
        // commas, with zeros for rows without a choice.
        EXPECT_EQ(GlobalConfig().Pres_Print_Corr_Config, save ? QStringLiteral("2,0,0,0,0,0") : QStringLiteral("2"));
    }
}

TEST_F(TPrintEntry, TheWindowAnswersTheReport)
{
    const TPresExam &exam = Form->Exam();
    const TAdExamRecord &failed = *exam.RecordList[PresViewCard::kFailedIndex];
    const TAdExamRecord &excluded = *exam.RecordList[PresViewCard::kExcludedIndex];
    EXPECT_EQ(Form->GetRecordExcludeCode(failed), QStringLiteral("ОИ"));
    EXPECT_NE(Form->GetRecordExcludeCode(excluded), QStringLiteral("-"));
    EXPECT_GE(Form->GetExamDayCount(), 1);
    EXPECT_EQ(Form->ControlText(QStringLiteral("EditPatientName")), Form->Card()->Header.PatientName);
    EXPECT_FALSE(Form->ControlText(QStringLiteral("PanelDayTime")).isEmpty());
    EXPECT_EQ(Form->GridCell(QStringLiteral("StringGridStatisticTable"), 0, 0), QStringLiteral("Параметры"));
    EXPECT_GT(Form->GridRowCount(QStringLiteral("TableLoadPresHyper")), 1);
    // An unknown grid name gives an empty text and not a failure.
    EXPECT_EQ(Form->GridCell(QStringLiteral("NoSuchGrid"), 0, 0), QString());
    EXPECT_FALSE(Form->HasExpertCorrections());

    // Correlation values and charts of one pair, then of an invalid one.
    Form->SetCorrelationReportValues(0x0004);
    // The mask 0x0004 has bit 2 alone set and stands for the pair САД/ЧП, as the two names below
    // confirm.
    EXPECT_EQ(Form->CorrelationValues.Count(), 19);
    EXPECT_EQ(Form->CorrPrintNameX, QStringLiteral("САД"));
    EXPECT_EQ(Form->CorrPrintNameY, QStringLiteral("ЧП"));
    EXPECT_GT(Form->PrintCharts()->Line(QStringLiteral("SeriesPrintCorrAllPoints"))->Count(), 0);
    Form->SetCorrelationReportValues(0x0600);
    // 0x0600 has bits 9 and 10 set. The names turn into dashes and the points of the pair before
    // it are cleared, so they cannot be printed under the wrong heading.
    EXPECT_EQ(Form->CorrPrintNameX, QStringLiteral("-"));
    EXPECT_EQ(Form->PrintCharts()->Line(QStringLiteral("SeriesPrintCorrAllPoints"))->Count(), 0);

    // The print charts copy the window's trend.
    Form->FillPrintTrendCharts();
    EXPECT_GT(Form->PrintCharts()->Line(QStringLiteral("SeriesPrintSadGraph"))->Count(), 10);
    Form->FillPrintCosinorCharts();
    EXPECT_GT(Form->PrintCharts()->Line(QStringLiteral("SeriesPrintCosSad24"))->Count(), 0);
}

TEST_F(TPrintEntry, ThePreviewOfTheWholeReportHasDataOnEverySheet)
{
    // The list maps section names to values: a section is switched on with "1", while the card
    // type carries the window's card format.
    TPresValueList sections;
    sections.SetValue(QStringLiteral("Тип_карты"), Form->CardFormat());
    for (const char *key : {"Информация_о_карте", "Данные_о_пациенте", "Результаты_мониторирования",
                            "График_исследования", "Статистика_по_исследованию", "Таблица_измерений_АД",
                            "Все_измерения", "Диаграммы_измерений_АД", "Гистограммы_измерений_АД",
                            "Ночное_снижение_и_утренняя_динамика", "Нагрузка_давлением",
                            "Хронобиологический_анализ", "Корреляционный_анализ", "Белый_халат",
                            "Сравнительный_анализ"})
        sections.SetValue(QString::fromUtf8(key), QStringLiteral("1"));
    // The same mask as in the test above, so the text САД/ЧП must turn up on the sheets.
    const std::vector<int> pairs = {0x0004};
    TPresPrintForm print(nullptr, pairs, sections, *Form);
    const Report::TPreparedPages &pages = print.Report01()->PreviewPages();
    ASSERT_GT(pages.GetCount(), 8);
    QString all;
    int pictures = 0;
    for (int i = 0; i < pages.GetCount(); ++i) {
        all += pages.Sheet(i).PlainText();
        // The sum grows by one only for a picture item that also holds a drawing; an empty frame
        // does not count.
        for (const auto &item : pages.Sheet(i).Items)
            pictures += item.Kind == Report::TSheetItem::PictureItem && static_cast<bool>(item.Drawing);
    }
    EXPECT_GT(pictures, 20);
    EXPECT_TRUE(all.contains(Form->Card()->Header.PatientName));
    EXPECT_TRUE(all.contains(QStringLiteral("Таблица измерений (все измерения)")));
    EXPECT_TRUE(all.contains(QStringLiteral("САД/ЧП")));
    EXPECT_FALSE(all.contains(QStringLiteral("[")));
}

} // namespace

// The name and the other one-line fields of the card are single lines of the
// card and of the report's header: a pasted line feed is refused with the
// box, and the card keeps the name as it was.
TEST_F(TPrintEntry, OneLineFieldsRefuseAPastedLineFeed)
{
    QStringList boxes;
    // The hook notes each text and answers OK at once, so no real box waits for a user.
    const AppMessageBox::THook old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    auto *edit = Form->findChild<QLineEdit *>(QStringLiteral("EditPatientName"));
    ASSERT_NE(edit, nullptr);
    const QString name = Form->Card()->Header.PatientName;
    // The cursor goes to the end with nothing selected. The paste therefore appends to the name
    // and does not replace it.
    edit->end(false);
    QApplication::clipboard()->setText(QStringLiteral(" Иван\nЗаключение: норма"));
    edit->paste();
    EXPECT_EQ(edit->text(), name);
    EXPECT_EQ(Form->Card()->Header.PatientName, name);
    // The box need not be up when paste() returns, so the test waits for it before reading the
    // text.
    EXPECT_TRUE(TestWait::WaitFor([&] { return !boxes.isEmpty(); }));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Введённый текст не принят: эти символы нельзя сохранить в этом поле:\n"
                                                "перевод строки")});
    // The same words without the line feed are taken and reach the card at once, which shows that
    // only the line feed caused the refusal.
    QApplication::clipboard()->setText(QStringLiteral(" Иван"));
    edit->paste();
    EXPECT_EQ(Form->Card()->Header.PatientName, name + QStringLiteral(" Иван"));
    // The hook writes to the local boxes and must be replaced before that list goes away.
    AppMessageBox::SetHook(old);
}
