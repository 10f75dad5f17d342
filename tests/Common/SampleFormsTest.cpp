// The conclusion template dialogs and the template menu of a conclusion memo:
// what reaches the settings after "Сохранить" and "Отмена", the checks of one
// template, and the menu captions.
#include "WidgetTestUtil.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ReportEditFormUnit.h"
#include "Common/ReportMemoMenu.h"
#include "Common/SampleFormsUnit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers the next modal dialog once it is up.
void WhenModal(std::function<void()> answer)
{
    // A zero timer runs when events are next processed, which for a modal dialog is inside its own
    // event loop. So the answer has to be queued before the call that opens the dialog, since that
    // call returns only after the dialog has closed.
    QTimer::singleShot(0, [answer] { answer(); });
}

// Fills the template editor and confirms it, when it comes up.
void AnswerEditor(const QString &name, const QString &text)
{
    // The click on OK runs the editor's checks and, if they pass, closes it, which lets the
    // waiting caller go on.
    WhenModal([name, text] {
        SampleEditForm->Edit1->setText(name);
        SampleEditForm->Memo1->setPlainText(text);
        SampleEditForm->ButtonOk->click();
    });
}

void SelectRow(int row)
{
    // Cleared first so that one row is left selected, whatever was selected before. The row must
    // exist, because item() gives null for one out of range.
    SampleListForm->ListBoxSample->clearSelection();
    SampleListForm->ListBoxSample->item(row)->setSelected(true);
}

// Puts two templates of the same name into the global settings and collects message boxes as
// "caption: text". The old settings are copied by the member initialisers, which run before the
// constructor body overwrites them, and the destructor puts them back.
struct TSampleRig : WidgetTest::AppFirst {
    QStringList SavedNames = GlobalConfig().SampleNames, SavedTexts = GlobalConfig().SampleTexts;
    QStringList Boxes;

    TSampleRig()
    {
        CreateSampleForms();
        AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r.Caption + ": " + r.Text;
            return int(AppMessageBox::mrOk);
        });
        GlobalConfig().SampleNames = {"Норма", "Норма"};
        GlobalConfig().SampleTexts = {"Ритм синусовый.", "Без изменений."};
    }
    ~TSampleRig()
    {
        // The hook captures this, so it is removed before the rig is gone.
        AppMessageBox::SetHook({});
        GlobalConfig().SampleNames = SavedNames;
        GlobalConfig().SampleTexts = SavedTexts;
        FreeSampleForms();
    }
};

} // namespace

TEST(SampleForms, AddEditDeleteReachTheSettingsOnlyAfterSave)
{
    TSampleRig rig;
    // This answer runs inside EditConclusionSamples below, and the editor's answers are nested in
    // it in turn.
    WhenModal([] {
        EXPECT_EQ(QApplication::activeModalWidget(), SampleListForm);
        EXPECT_EQ(SampleListForm->ListBoxSample->count(), 2) << "same names are both kept";
        AnswerEditor("  ИБС  ", "Депрессия ST\nв отведении 2\n");
        SampleListForm->ButtonAddSample->click();
        // The click returned after the editor had closed, but the form object lives on, so its
        // title can still be read.
        EXPECT_EQ(SampleEditForm->windowTitle(), "Добавление нового шаблона");

        // Row 1 is the second of the two equal names, so the edit must go by position. A search by
        // name would find the first one.
        SelectRow(1);
        WhenModal([] {
            EXPECT_EQ(SampleEditForm->windowTitle(), "Редактирование шаблона");
            EXPECT_EQ(SampleEditForm->Edit1->text(), "Норма");
            EXPECT_EQ(SampleEditForm->Memo1->toPlainText(), "Без изменений.");
            SampleEditForm->Edit1->setText("Вариант");
            SampleEditForm->ButtonOk->click();
        });
        SampleListForm->ButtonEditSample->click();

        SelectRow(0);
        SampleListForm->ButtonDeleteSample->click();
        // Deleting row 0 moves the edited template up.
        EXPECT_EQ(SampleListForm->ListBoxSample->item(0)->text(), "Вариант");
        SampleListForm->ButtonOk->click();
    });
    EXPECT_TRUE(EditConclusionSamples());
    // The new name arrives trimmed, while its text keeps the line feed at the end.
    EXPECT_EQ(GlobalConfig().SampleNames, (QStringList{"Вариант", "ИБС"}));
    EXPECT_EQ(GlobalConfig().SampleTexts, (QStringList{"Без изменений.", "Депрессия ST\nв отведении 2\n"}));
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join("\n").toStdString();
}

TEST(SampleForms, CancelKeepsTheSettingsWhateverWasChanged)
{
    TSampleRig rig;
    WhenModal([] {
        AnswerEditor("Первый", "1");
        SampleListForm->ButtonAddSample->click();
        AnswerEditor("Второй", "2");
        SampleListForm->ButtonAddSample->click();
        SelectRow(0);
        SampleListForm->ButtonDeleteSample->click();
        // Two templates, two added, one deleted: 2 + 2 - 1 = 3. The list did change, so it is
        // Cancel that keeps the settings as they were.
        EXPECT_EQ(SampleListForm->ListBoxSample->count(), 3);
        SampleListForm->ButtonCancel->click();
    });
    EXPECT_FALSE(EditConclusionSamples());
    EXPECT_EQ(GlobalConfig().SampleNames, (QStringList{"Норма", "Норма"}));
    EXPECT_EQ(GlobalConfig().SampleTexts, (QStringList{"Ритм синусовый.", "Без изменений."}));
}

TEST(SampleForms, EditorRefusesABlankNameOrAnEmptyText)
{
    TSampleRig rig;
    // An empty Box means that no message is expected. When name and text are both missing, the
    // name is the one reported.
    struct Case {
        QString Name, Text;
        bool Accepted;
        QString Box, StoredName;
    } cases[] = {
        {"", "текст", false, "Ошибка: Название шаблона пустое", ""},
        {"   \t", "текст", false, "Ошибка: Название шаблона пустое", ""},
        {"Имя", "", false, "Ошибка: Текст шаблона пуст", ""},
        {"   ", "", false, "Ошибка: Название шаблона пустое", ""},
        // Blanks and line breaks count as a text; the name is trimmed.
        {" Имя ", " \n ", true, "", "Имя"},
    };
    for (const Case &c : cases) {
        rig.Boxes.clear();
        SampleEditForm->SetSample("Добавление нового шаблона", c.Name, c.Text);
        // The form is shared by the cases, so the result is reset. An earlier acceptance would
        // otherwise look like this case's own.
        SampleEditForm->setResult(QDialog::Rejected);
        SampleEditForm->ButtonOkClick();
        EXPECT_EQ(SampleEditForm->result() == QDialog::Accepted, c.Accepted) << c.Name.toStdString();
        // value(0) gives an empty string when no box was shown, which matches the accepted case.
        EXPECT_EQ(rig.Boxes.value(0), c.Box) << c.Name.toStdString();
        if (c.Accepted) {
            QString name, text;
            SampleEditForm->GetSample(name, text);
            EXPECT_EQ(name, c.StoredName);
            EXPECT_EQ(text, c.Text);
        }
    }
}

TEST(SampleForms, EditAndDeleteWithoutASelectionDoNothing)
{
    TSampleRig rig;
    SampleListForm->SetSamples({}, {});
    // sendEvent delivers the key straight to the list and returns when it has been handled, so the
    // list needs no focus.
    auto key = [](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(SampleListForm->ListBoxSample, &e);
    };
    // No answer is queued for these keys: an editor opened by mistake would keep the test waiting
    // in its modal loop.
    key(Qt::Key_Return);
    key(Qt::Key_Delete);
    SampleListForm->SetSamples({"a", "b"}, {"1", "2"});
    SampleListForm->ListBoxSample->clearSelection();
    // The handlers are called directly, so they have to cope with an empty selection themselves,
    // whatever state the buttons are in.
    SampleListForm->ButtonEditSampleClick();
    SampleListForm->ButtonDeleteSampleClick();
    // Keypad plus adds, as the add button.
    AnswerEditor("c", "3");
    key(Qt::Key_Plus, Qt::KeypadModifier);
    QStringList names, texts;
    SampleListForm->GetSamples(names, texts);
    EXPECT_EQ(names, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(texts, (QStringList{"1", "2", "3"}));
    EXPECT_FALSE(SampleEditForm->isVisible());
}

TEST(ReportMemoMenu, CaptionsAreCutAt64AndShowAmpersandsLiterally)
{
    TSampleRig rig;
    // 64 is the longest name shown whole. One more is cut to 64 characters plus "...", which makes
    // a caption of 67.
    const QString n64(64, QChar(u'Ж'));
    const QString n65 = n64 + "Z";
    EXPECT_EQ(SampleMenuCaption(n64), n64);
    EXPECT_EQ(SampleMenuCaption(n65), n64 + "...");
    // Qt takes a single ampersand in a menu text as the mark of a shortcut key, so it is doubled
    // to be shown.
    EXPECT_EQ(SampleMenuCaption("ЭКГ & ЭхоКГ"), "ЭКГ && ЭхоКГ");

    QPlainTextEdit memo;
    // Emptied before the menu is built, because the constructor already fills it from the
    // settings.
    GlobalConfig().SampleNames.clear();
    GlobalConfig().SampleTexts.clear();
    // Declared after the memo and so destroyed first, while the editor it works on still exists.
    TReportMemoMenu menu(&memo, &memo);
    ASSERT_EQ(menu.PasteSampleMenu->actions().size(), 1);
    EXPECT_EQ(menu.PasteSampleMenu->actions()[0]->text(), "Пусто");
    EXPECT_FALSE(menu.PasteSampleMenu->actions()[0]->isEnabled());

    GlobalConfig().SampleNames = {n64, n65, "A&B"};
    GlobalConfig().SampleTexts = {"один ", "два", "три"};
    // Changing the settings directly does not touch a menu already built, so it has to be filled
    // again before its entries are read.
    menu.FillSampleMenu();
    const QList<QAction *> items = menu.PasteSampleMenu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1]->text(), n64 + "...");
    EXPECT_EQ(items[2]->text(), "A&&B");
    memo.setPlainText("Заключение: ");
    // setPlainText leaves the cursor at the start, and the templates are pasted at the cursor.
    memo.moveCursor(QTextCursor::End);
    items[0]->trigger();
    items[2]->trigger();
    // The texts are pasted and not the names. The blank between the words is the one stored at the
    // end of "один ".
    EXPECT_EQ(memo.toPlainText(), "Заключение: один три");
}

TEST(ReportMemoMenu, DetachedEditorOpensTheTemplateListAndRebuildsItsMenu)
{
    TSampleRig rig;
    // Created without a parent, so the test has to delete it, and does so before the rig frees the
    // template forms.
    auto *editor = new TReportEditForm(nullptr);
    TReportMemoMenu *menu = editor->findChild<TReportMemoMenu *>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->EditSamples->isEnabled());
    WhenModal([] {
        AnswerEditor("Новый", "текст");
        SampleListForm->ButtonAddSample->click();
        SampleListForm->ButtonOk->click();
    });
    menu->EditSamples->trigger();
    // Two templates from the rig and the new one. The test does not call FillSampleMenu here: the
    // action itself must rebuild the menu after saving.
    ASSERT_EQ(menu->PasteSampleMenu->actions().size(), 3);
    EXPECT_EQ(menu->PasteSampleMenu->actions()[2]->text(), "Новый");
    delete editor;
}
