// Dialogs and input boxes that open with a proposed text in their focused
// edit: the text is selected, so what the user types replaces it.
#include "Common/ConfigFileFormat.h"
#include "Common/MailDialogUnit.h"
#include "Common/MailSetupDialogUnit.h"
#include "Common/ModalRunner.h"
#include "Common/SampleFormsUnit.h"
#include "bpdialogs/PresAnalyseParamEditFormUnit.h"
#include "bpdialogs/PresAutoReportFormUnit.h"
#include "bpstats/PresValueList.h"
#include "cardview/PacientInfoEditUnit.h"
#include "fullecg/RawNewFragmentDialogUnit.h"
#include "TestApp.h"
#include "WaitFor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The line edit that shows the focused field's text.
QLineEdit *TextOf(QWidget *field)
{
    // A null field, which is what a failed wait for the focus yields, fails all three casts and
    // ends at the null return.
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit;
    // QComboBox has a line edit only while it is editable; otherwise this too returns null.
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->lineEdit();
    // QAbstractSpinBox keeps its lineEdit() accessor protected, so the edit is looked up as a
    // child widget.
    if (qobject_cast<QAbstractSpinBox *>(field))
        return field->findChild<QLineEdit *>();
    return nullptr;
}

// Shows the dialog as the program does and waits until the focus is in it.
QWidget *OpenAndFocus(QDialog &dialog)
{
    dialog.show();
    dialog.activateWindow();
    // Activation and focus can arrive later through the event loop, so they are waited for. A
    // widget is not its own ancestor, so focus on the dialog itself does not count: a child must
    // hold it.
    const bool focused = TestWait::WaitFor([&dialog] {
        QWidget *focus = QApplication::focusWidget();
        return focus && dialog.isAncestorOf(focus);
    });
    return focused ? QApplication::focusWidget() : nullptr;
}

// Make is a factory, not a finished dialog, so each dialog is built in its own pass of the loop,
// after the application object that widgets require exists.
struct TOpenedEditCase {
    const char *Name;
    std::function<std::unique_ptr<QDialog>()> Make;
    QString Proposed; // the text the focused edit opens with
    QString Typed;    // what the user types over it
};

std::vector<TOpenedEditCase> Cases()
{
    return {
        {"new fragment",
         [] {
             auto d = std::make_unique<TRawNewFragmentDialog>(nullptr, nullptr);
             d->setWindowTitle(QStringLiteral("Новый фрагмент"));
             d->SetName(QStringLiteral("Фрагмент без названия"));
             return d;
         },
         QStringLiteral("Фрагмент без названия"), QStringLiteral("first")},
        {"conclusion template",
         [] {
             auto d = std::make_unique<TSampleEditForm>();
             // Of the three texts only the second is expected below, so the case also checks which
             // field gets the focus.
             d->SetSample(QStringLiteral("Изменить шаблон"), QStringLiteral("Норма"), QStringLiteral("Ритм синусовый"));
             return d;
         },
         QStringLiteral("Норма"), QStringLiteral("first")},
        {"patient data",
         [] {
             auto d = std::make_unique<TPacientInfoEditForm>(nullptr);
             TPatientInfoValues v;
             // The name is filled in as well, yet "45" is expected: the focus has to start in the
             // age field.
             v.Name = QStringLiteral("Иванов И.И.");
             v.Age = QStringLiteral("45");
             d->SetValues(v);
             return d;
         },
         QStringLiteral("45"), QStringLiteral("52")},
        {"analysis parameters",
         [] {
             auto d = std::make_unique<TPresAnalyseParamEditForm>(nullptr);
             TPresAnalyseParams p{};
             p.AutoRejectSad.Min = 60;
             d->LoadParams(p, 0);
             return d;
         },
         QStringLiteral("60"), QStringLiteral("75")},
        {"automatic conclusion",
         [] {
             // Static, so the list outlives the form, which is returned from this lambda. The
             // expected text is not passed in; the form supplies it itself.
             static const TPresValueList noValues;
             return std::make_unique<TPresAutoReportForm>(nullptr, noValues, QStringList());
         },
         QStringLiteral("в госпитальных условиях"), QStringLiteral("at home")},
        {"mail recipient",
         [] {
             auto d = std::make_unique<TMailForm>();
             d->SetMailData(QStringLiteral("Карта"), QStringLiteral("a@x.example"), QString(), nullptr);
             return d;
         },
         QStringLiteral("a@x.example"), QStringLiteral("b@y.example")},
        {"mail setup",
         [] {
             auto d = std::make_unique<TMailSetupForm>();
             TMailConfig c;
             c.MailSenderName = QStringLiteral("Кабинет ХМ");
             d->LoadFromConfig(c);
             return d;
         },
         QStringLiteral("Кабинет ХМ"), QStringLiteral("first")},
    };
}

} // namespace

TEST(OpenedEdits, ProposedTextIsSelectedAndTypingReplacesIt)
{
    TestApp::EnsureApp();
    for (const TOpenedEditCase &c : Cases()) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<QDialog> dialog = c.Make();
        QWidget *focus = OpenAndFocus(*dialog);
        QLineEdit *text = TextOf(focus);
        // A missing edit ends the whole test, as the lines below dereference it; the EXPECT checks
        // let the remaining cases run.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), c.Proposed);
        // Comparing with the full text rules out a partial selection as well as none.
        EXPECT_EQ(text->selectedText(), c.Proposed);
        // The keys go to the focused widget, as a user's would, even where the edit is only a part
        // of it.
        QTest::keyClicks(focus, c.Typed);
        // Without the selection, typing "first" at the end of "Норма" would leave "Нормаfirst".
        EXPECT_EQ(text->text(), c.Typed);
        dialog->hide();
    }
}

// The input box of the name list's "+" opens over the name dialog with the
// same proposal, through the program's own modal path.
TEST(OpenedEdits, NameListInputBoxReplacesTheProposal)
{
    TestApp::EnsureApp();
    // The configuration is shared by the whole process, so the names are copied here and put back
    // on the last line.
    const QStringList keptNames = GlobalConfig().RawSampleLabelNames;
    GlobalConfig().RawSampleLabelNames.clear();
    TRawNewFragmentDialog dialog(nullptr, nullptr);
    QString proposed, selected;
    // The hook receives the input box and its return value serves as the dialog's result. It
    // captures locals by reference, so it is removed before they go out of scope.
    ModalRunner::SetHook([&](QDialog &box) {
        QWidget *focus = OpenAndFocus(box);
        // With no edit found both strings stay empty, and the comparison with the proposal below
        // fails.
        if (QLineEdit *text = TextOf(focus)) {
            // Both texts are read before the typing changes them.
            proposed = text->text();
            selected = text->selectedText();
            QTest::keyClicks(focus, QStringLiteral("first"));
        }
        box.hide();
        return int(QDialog::Accepted);
    });
    dialog.SpeedButtonAddNameToListClick();
    ModalRunner::SetHook({});
    EXPECT_EQ(proposed, QStringLiteral("Фрагмент без названия"));
    EXPECT_EQ(selected, proposed);
    // The list was emptied beforehand, so exactly one entry, the typed name without any of the
    // proposal, must be there.
    EXPECT_EQ(GlobalConfig().RawSampleLabelNames, QStringList{QStringLiteral("first")});
    GlobalConfig().RawSampleLabelNames = keptNames;
}
