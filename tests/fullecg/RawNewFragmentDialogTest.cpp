// The print-label name dialog and the list of names it keeps in the settings.
#include "fullecg/RawNewFragmentDialogUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ModalRunner.h"
#include "TestApp.h"
#include "WaitFor.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keeps the global name list as it was before the test.
struct NamesScope
{
    QStringList Saved = GlobalConfig().RawSampleLabelNames;
    ~NamesScope()
    {
        GlobalConfig().RawSampleLabelNames = Saved;
        ModalRunner::SetHook({});
        AppMessageBox::SetHook({});
    }
};

// Answers the next input boxes with `text` (or cancels when it is null).
void AnswerInputs(QStringList *prompts, const QString &text)
{
    ModalRunner::SetHook([prompts, text](QDialog &d) {
        auto &box = dynamic_cast<QInputDialog &>(d);
        *prompts << box.windowTitle() + QLatin1Char('|') + box.labelText() + QLatin1Char('|') + box.textValue();
        if (text.isNull())
            return int(QDialog::Rejected);
        box.setTextValue(text);
        return int(QDialog::Accepted);
    });
}

// Records the boxes shown while it lives.
struct BoxesSeen
{
    QStringList Texts;
    BoxesSeen()
    {
        AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Texts << r.Caption + QLatin1Char('|') + r.Text;
            return int(AppMessageBox::mrOk);
        });
    }
    ~BoxesSeen() { AppMessageBox::SetHook({}); }
    // The box a refused edit tells, once the edit is over.
    bool Told(const QString &refused)
    {
        const QString box = QStringLiteral("Ошибка|Введённый текст не принят: эти символы нельзя сохранить в этом поле:\n")
                            + refused;
        return TestWait::WaitFor([&] { return Texts.contains(box); }) && Texts.removeAll(box) > 0;
    }
};

// Types the text key by key, as the keyboard does (characters beyond Latin-1 too).
void Type(QWidget *field, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

TEST(RawNewFragmentDialog, NamePickingAndOk)
{
    TestApp::EnsureApp();
    NamesScope scope;
    GlobalConfig().RawSampleLabelNames = {QStringLiteral(" Пик "), QStringLiteral("Пауза")};
    TRawNewFragmentDialog dialog(nullptr, nullptr);
    ASSERT_EQ(dialog.ListBoxNameList->count(), 2);
    dialog.SetName(QStringLiteral("   "));
    dialog.ButtonOkClick();
    EXPECT_EQ(dialog.result(), 0); // an empty name keeps the dialog open
    dialog.ListBoxNameList->setCurrentRow(0);
    dialog.ListBoxNameListClick();
    EXPECT_EQ(dialog.EditName->text(), QStringLiteral("Пик"));
    dialog.ButtonOkClick();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    // "Пик" is not " Пик ": the list compares texts exactly.
    EXPECT_EQ(GlobalConfig().RawSampleLabelNames,
              QStringList({QStringLiteral(" Пик "), QStringLiteral("Пауза"), QStringLiteral("Пик")}));

    TRawNewFragmentDialog again(nullptr, nullptr);
    again.ListBoxNameList->setCurrentRow(1);
    again.ListBoxNameListDblClick();
    EXPECT_EQ(again.result(), int(QDialog::Accepted));
    EXPECT_EQ(again.GetName(), QStringLiteral("Пауза"));
    EXPECT_EQ(GlobalConfig().RawSampleLabelNames.size(), 3);
}

TEST(RawNewFragmentDialog, ListButtonsAskThroughTheirBoxes)
{
    TestApp::EnsureApp();
    NamesScope scope;
    GlobalConfig().RawSampleLabelNames = {QStringLiteral("Пик")};
    TRawNewFragmentDialog dialog(nullptr, nullptr);
    QStringList prompts;

    AnswerInputs(&prompts, QStringLiteral("Пик"));
    dialog.SpeedButtonAddNameToListClick(); // already there: not added twice
    AnswerInputs(&prompts, QStringLiteral("Синкопе"));
    dialog.SpeedButtonAddNameToListClick();
    EXPECT_EQ(dialog.ListBoxNameList->count(), 2);
    EXPECT_EQ(prompts.first(), QStringLiteral("Новая метка|Введите имя метки:|Фрагмент без названия"));

    // Editing and deleting need a selected item.
    prompts.clear();
    dialog.ListBoxNameList->setCurrentRow(-1);
    dialog.SpeedButtonEditNameInListClick();
    EXPECT_TRUE(prompts.isEmpty());
    dialog.ListBoxNameList->setCurrentRow(1);
    AnswerInputs(&prompts, QStringLiteral("Пик"));
    dialog.SpeedButtonEditNameInListClick(); // no duplicate check when editing
    EXPECT_EQ(prompts, QStringList(QStringLiteral("Редактирование метки|Введите новое имя метки:|Синкопе")));
    EXPECT_EQ(GlobalConfig().RawSampleLabelNames, QStringList({QStringLiteral("Пик"), QStringLiteral("Пик")}));
    AnswerInputs(&prompts, QString());
    dialog.SpeedButtonEditNameInListClick();
    EXPECT_EQ(GlobalConfig().RawSampleLabelNames.size(), 2);

    QStringList questions;
    int answer = AppMessageBox::mrNo;
    AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        questions << r.Caption + QLatin1Char('|') + r.Text;
        return answer;
    });
    dialog.ListBoxNameList->setCurrentRow(0);
    dialog.SpeedButtonDeleteNameFromListClick();
    EXPECT_EQ(GlobalConfig().RawSampleLabelNames.size(), 2);
    answer = AppMessageBox::mrYes;
    dialog.ListBoxNameList->setCurrentRow(0);
    dialog.SpeedButtonDeleteNameFromListClick();
    EXPECT_EQ(GlobalConfig().RawSampleLabelNames.size(), 1);
    EXPECT_EQ(dialog.ListBoxNameList->count(), 1);
    EXPECT_EQ(questions.first(), QStringLiteral("Вопрос|Действительно удалить метку?"));
}

// Names go to the card and the settings in code page 1251: a character it
// cannot hold is refused where it is typed or pasted, in the name field and
// in the list's input boxes, so every name stored reads back as shown.
TEST(RawNewFragmentDialog, NamesKeepOnlyWhatTheCodePageHolds)
{
    TestApp::EnsureApp();
    NamesScope scope;
    GlobalConfig().RawSampleLabelNames.clear();
    BoxesSeen boxes;
    TRawNewFragmentDialog dialog(nullptr, nullptr);
    dialog.EditName->clear();
    Type(dialog.EditName, QStringLiteral("Тест ✓ Ω №"));
    EXPECT_EQ(dialog.EditName->text(), QStringLiteral("Тест   №"));
    EXPECT_TRUE(boxes.Told(QStringLiteral("✓")));
    EXPECT_TRUE(boxes.Told(QStringLiteral("Ω")));
    dialog.EditName->insert(QStringLiteral(" ✓")); // a paste
    EXPECT_EQ(dialog.EditName->text(), QStringLiteral("Тест   №"));
    EXPECT_TRUE(boxes.Told(QStringLiteral("✓")));
    dialog.ButtonOkClick();
    EXPECT_EQ(dialog.GetName(), QStringLiteral("Тест   №"));

    QStringList prompts;
    ModalRunner::SetHook([](QDialog &d) {
        auto *field = d.findChild<QLineEdit *>();
        EXPECT_NE(field, nullptr);
        if (!field)
            return int(QDialog::Rejected);
        field->clear();
        Type(field, QStringLiteral("Эпизод = ST ✓↑"));
        field->insert(QStringLiteral("Ω"));
        return int(QDialog::Accepted);
    });
    dialog.SpeedButtonAddNameToListClick();
    dialog.ListBoxNameList->setCurrentRow(0);
    dialog.SpeedButtonEditNameInListClick();
    EXPECT_EQ(GlobalConfig().RawSampleLabelNames,
              QStringList({QStringLiteral("Эпизод = ST "), QStringLiteral("Эпизод = ST ")}));
    for (const QString &name : GlobalConfig().RawSampleLabelNames)
        EXPECT_EQ(CodePage::FromCp1251(CodePage::ToCp1251(name)), name);
    EXPECT_TRUE(boxes.Told(QStringLiteral("↑")));
}

// A name is one label line of the card and one line of the settings file:
// a pasted line feed (which the field would show as a blank) or another
// control character is refused with the box, in the name field and in the
// list's input boxes, so no stored file gains a label nobody set.
TEST(RawNewFragmentDialog, NamesAreOneLine)
{
    TestApp::EnsureApp();
    NamesScope scope;
    BoxesSeen boxes;
    GlobalConfig().RawSampleLabelNames.clear();
    const struct {
        const char *Name;
        QString Pasted, Told;
    } cases[] = {
        {"line feed and a label line", QStringLiteral("x\nraw_sample_label, 99, Y"), QStringLiteral("перевод строки")},
        {"carriage return", QStringLiteral("x\r\ny"), QStringLiteral("перевод строки")},
        {"tab", QStringLiteral("x\ty"), QStringLiteral("табуляция")},
        {"escape", QStringLiteral("x\x1By"), QStringLiteral("U+001B")},
        // Told apart from the line feed by its code.
        {"line separator", QStringLiteral("x\u2028y"), QStringLiteral("перевод строки (U+2028)")},
    };
    TRawNewFragmentDialog dialog(nullptr, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        dialog.SetName(QStringLiteral("Пик"));
        dialog.EditName->end(false);
        dialog.EditName->insert(c.Pasted);
        EXPECT_EQ(dialog.EditName->text(), QStringLiteral("Пик"));
        EXPECT_TRUE(boxes.Told(c.Told)) << boxes.Texts.join(QLatin1Char('|')).toStdString();
    }
    dialog.ButtonOkClick();
    EXPECT_EQ(GlobalConfig().RawSampleLabelNames, QStringList{QStringLiteral("Пик")});

    ModalRunner::SetHook([](QDialog &d) {
        auto *field = d.findChild<QLineEdit *>();
        EXPECT_NE(field, nullptr);
        if (!field)
            return int(QDialog::Rejected);
        field->insert(QStringLiteral("\nraw_sample_label, 99, Y"));
        return int(QDialog::Accepted);
    });
    dialog.SpeedButtonAddNameToListClick();
    EXPECT_EQ(GlobalConfig().RawSampleLabelNames,
              (QStringList{QStringLiteral("Пик"), QStringLiteral("Фрагмент без названия")}));
    EXPECT_TRUE(boxes.Told(QStringLiteral("перевод строки")));
}
