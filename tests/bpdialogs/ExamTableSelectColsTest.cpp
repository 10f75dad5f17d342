// The column chooser: what it ticks from the setting, what its presets and
// "Да" give back, and which boxes the user cannot clear.
#include "TestApp.h"

#include "Common/ConfigUnit.h"
#include "bpdialogs/ExamTableSelectColsFormUnit.h"

#include <QCheckBox>
#include <gtest/gtest.h>

namespace {
// Twenty-five comma-separated flags, one for each column id in order; the zeros stand at ids 6, 8,
// 9, 12, 14, 15 and 21, the same ids the default preset is expected to hide.
const QString kDefault = QStringLiteral("1,1,1,1,1,1,0,1,0,0,1,1,0,1,0,0,1,1,1,1,1,0,1,1,1");

// Turns a flag set into a readable id list, so a failed comparison names the columns. With shown =
// false it lists the hidden ids; a preset that shows everything then gives an empty string.
QString Ids(const ExamColumnChoice::TFlags &flags, bool shown)
{
    QStringList ids;
    for (int id = 0; id < 25; ++id)
        if (flags[size_t(id)] == shown)
            ids << QString::number(id);
    return ids.join(QLatin1Char(','));
}
} // namespace

TEST(ExamTableSelectCols, PresetsAsTheTablesSay)
{
    using namespace ExamColumnChoice;
    EXPECT_EQ(Ids(Preset(cpMinimum), true), QStringLiteral("0,1,2,3,5,7,10,11,13,16,17,19,22"));
    EXPECT_EQ(Ids(Preset(cpAll), false), QString());
    EXPECT_EQ(Ids(Preset(cpDefault), false), QStringLiteral("6,8,9,12,14,15,21"));
    // The first argument is the old setting text. An empty one has no items past the 25th to carry
    // over, so the result is exactly the flags.
    EXPECT_EQ(StoreFlags(QString(), Preset(cpDefault)), kDefault);
}

TEST(ExamTableSelectCols, ResultKeepsExtraItemsAndNormalisesOdd)
{
    TestApp::EnsureApp();
    const struct {
        // An empty Action presses no preset button, so that case tests only reading the text and
        // writing it back.
        QString Input, Action, Result;
    } cases[] = {
        {kDefault, "", kDefault},
        // Any item other than "0" ticks; OK writes it back as "1".
        {QStringLiteral("x,1,1,1,0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"), "",
         QStringLiteral("1,1,1,1,0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1")},
        // Items past the 25th stay behind the flags, through a preset too.
        {kDefault + QStringLiteral(",a,b"), "", kDefault + QStringLiteral(",a,b")},
        {kDefault + QStringLiteral(",a,b"), "min",
         QStringLiteral("1,1,1,1,0,1,0,1,0,0,1,1,0,1,0,0,1,1,0,1,0,0,1,0,0,a,b")},
        {QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"), "all",
         QStringLiteral("1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1")},
        {QStringLiteral("1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"), "def", kDefault},
    };
    for (const auto &c : cases) {
        // Each case gets a fresh form, so ticks left by one preset cannot reach the next case.
        TExamTableSelectColsForm form(nullptr, c.Input);
        if (c.Action == QLatin1String("min"))
            form.ButtonSelMinClick();
        else if (c.Action == QLatin1String("all"))
            form.ButtonSelMaxClick();
        else if (c.Action == QLatin1String("def"))
            form.ButtonSelDefClick();
        // OK comes after the preset, because a preset button changes only the ticks; ColumnConfig
        // is compared once OK has stored them.
        form.ButtonOkClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.ColumnConfig, c.Result) << c.Input.toStdString() << " " << c.Action.toStdString();
    }
}

TEST(ExamTableSelectCols, FixedColumnsCannotBeClearedAndCancelKeepsTheText)
{
    TestApp::EnsureApp();
    TExamTableSelectColsForm form(nullptr, kDefault);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Выбор выводимых колонок"));
    for (int id = 0; id < 25; ++id) {
        const bool fixed = ExamColumnChoice::IsFixed(id);
        EXPECT_EQ(form.CheckBox(id)->isEnabled(), !fixed) << id;
        // The id is padded to two digits, so id 4 must be found as CheckBox04.
        EXPECT_EQ(form.CheckBox(id)->objectName(), QStringLiteral("CheckBox%1").arg(id, 2, 10, QLatin1Char('0')));
    }
    // The settings keep the same columns shown; the body position is free.
    for (int id : kExamTableFixedColumns)
        EXPECT_FALSE(form.CheckBox(id)->isEnabled()) << id;
    EXPECT_TRUE(form.CheckBox(4)->isEnabled());
    EXPECT_EQ(form.CheckBox(24)->text(), QStringLiteral("Инфо"));
    // Ticks are changed both by hand and through a preset before Cancel, so ColumnConfig has to
    // keep the opening text whichever way they were altered.
    form.CheckBox(4)->setChecked(false);
    form.ButtonSelMinClick();
    form.ButtonCancelClick();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.ColumnConfig, kDefault);
}
