// Every checked text box of the blood-pressure card window, its dialogs, the
// recorder wizard's description and the mail dialog takes the editing and
// moving keys as a plain Qt box does (Backspace, Shift+Backspace, Delete,
// Home/End, the arrows, Enter in a memo, undo and redo, select all; Tab
// moves the focus on, Escape cancels a dialog), beside the refusals of what
// the store cannot hold, pasted, committed by an input method or typed.
#include "bpdata/AdExamRecord.h"
#include "bpdialogs/PresAutoReportFormUnit.h"
#include "bpdialogs/PresEventEditFormUnit.h"
#include "bpdialogs/PresRecEditFrame.h"
#include "bplink/RegAdDescriptionPage.h"
#include "bpstats/PresValueList.h"
#include "bpview/PresConclusionPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/Cp1251Validator.h"
#include "Common/DelphiTime.h"
#include "Common/MailDialogUnit.h"
#include "Common/ReportEditFormUnit.h"

#include "BpCardBuilder.h"
#include "EditingKeys.h"
#include "TestApp.h"
#include "WaitFor.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class EditingKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        previousHook = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            boxes << r.Text;
            return int(AppMessageBox::mrOk);
        });
    }
    void TearDown() override { AppMessageBox::SetHook(previousHook); }

    // Drives every checked field of `window`, of which there are at least
    // `atLeast`.
    void DriveAll(QWidget *window, int atLeast)
    {
        const QList<QWidget *> fields = EditingKeys::CheckedFields(window);
        EXPECT_GE(fields.size(), atLeast) << window->metaObject()->className();
        for (QWidget *field : fields) {
            SCOPED_TRACE(std::string(window->metaObject()->className()) + " / " + field->metaObject()->className()
                         + " " + field->objectName().toStdString() + " in "
                         + (field->parentWidget() ? field->parentWidget()->objectName().toStdString() : ""));
            boxes.clear();
            EditingKeys::Drive(field, boxes);
        }
    }

    QStringList boxes;
    AppMessageBox::THook previousHook;
};

void Measurement(TAdExamRecord &r)
{
    r.Kind = adrMeasurement;
    TAdDataRecord &d = r.Data;
    d.Day = 1;
    d.MeasureType = 1;
    d.ExamBegin = DelphiTime::FromDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
    d.FirstMeasurement = d.ExamBegin - 2;
    d.DateTime = d.FirstMeasurement + 5.0 / 24.0;
    d.Sad = 120;
    d.Mean = 93;
    d.Dad = 80;
    d.Hr = 70;
    r.SourceData = d;
    r.Comment = QStringLiteral("после нагрузки");
}

} // namespace

TEST_F(EditingKeysTest, CardWindowConclusionInfoAndDetachedEditor)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BpCardBuilder card = BpCardBuilder::Kx40Card();
    card.Conclusion = "Заключение";
    const QDateTime t0(QDate(2026, 3, 2), QTime(9, 40));
    for (int i = 0; i < 4; ++i)
        card.Records.push_back(BpCardBuilder::Measurement(t0.addSecs(i * 3600), 120 + i, 80, 70));
    const QString path = card.WriteTo(dir.path());
    auto view = std::make_unique<TPressureViewForm>(nullptr, path, nullptr);
    ASSERT_FALSE(view->IsLoadFailed());
    view->resize(1000, 800);
    // The conclusion, "Показания" and the other memos and lines of the
    // patient's information.
    DriveAll(view.get(), 5);
    ASSERT_NE(view->findChild<TTextMemo *>(QStringLiteral("MemoExamReason")), nullptr);

    view->OpenReportEditor();
    QPointer<TReportEditForm> editor = view->ConclusionPage()->ReportEditor;
    ASSERT_TRUE(editor);
    DriveAll(editor, 1);
    if (editor)
        view->CloseReportEditor();
}

TEST_F(EditingKeysTest, RecordDialogsWizardAndMail)
{
    TAdExamRecord measurement;
    Measurement(measurement);
    const TPresAnalyseParams params;
    TAdExamRecord event;
    event.Kind = 2;
    event.Comment = QStringLiteral("Приём пищи");
    const struct {
        const char *Name;
        std::function<std::unique_ptr<QWidget>()> Make;
        int Fields;
    } windows[] = {
        {"event", [&] { return std::make_unique<TPresEventEditForm>(event, nullptr, true); }, 2},
        {"measurement",
         [&] { return std::make_unique<TPresStdRecEditForm>(nullptr, measurement, 7, params, QStringLiteral("rt22m")); },
         1},
        {"automatic conclusion",
         [&] { return std::make_unique<TPresAutoReportForm>(nullptr, TPresValueList(), QStringList{}); }, 1},
        {"wizard description", [&] { return std::make_unique<TRegAdDescriptionPage>(nullptr); }, 4},
        {"mail", [&] { return std::make_unique<TMailForm>(nullptr); }, 2},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.Name);
        std::unique_ptr<QWidget> window = w.Make();
        DriveAll(window.get(), w.Fields);
        window->hide();
    }
}

// Enter in the mail dialog's one-line fields presses no button: the dialog
// has no default button, and "Настройка" is not one. Enter on a focused
// button still presses it; a dialog whose default is "Сохранить" keeps it.
TEST_F(EditingKeysTest, EnterPressesOnlyADefaultButton)
{
    TMailForm mail(nullptr);
    int setupOpened = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != &mail) {
            ++setupOpened;
            modal->close();
        }
    });
    closer.start(10);
    mail.show();
    mail.activateWindow();
    ASSERT_TRUE(TestWait::WaitFor([&] { return QApplication::activeWindow() == &mail; }));
    for (QComboBox *combo : {mail.EditMailAddress, mail.EditCopyToAddress, mail.EditMailSubject}) {
        combo->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(TestWait::WaitFor([combo] { return combo->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(mail.isVisible());
    }
    for (QPushButton *b : mail.findChildren<QPushButton *>())
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
    EXPECT_EQ(setupOpened, 0);
    // "Отмена" focused and Enter: the dialog is cancelled.
    QPushButton *cancel = nullptr;
    for (QPushButton *b : mail.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Отмена"))
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    cancel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_TRUE(TestWait::WaitFor([&] { return !mail.isVisible(); }));
    EXPECT_EQ(mail.result(), QDialog::Rejected);

    // The event dialog makes "Да" its default: Enter in its type field
    // takes the event.
    TAdExamRecord event;
    event.Kind = 2;
    TPresEventEditForm dialog(event, nullptr, true);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(TestWait::WaitFor([&] { return QApplication::activeWindow() == &dialog; }));
    dialog.ComboBoxEventType->setFocus(Qt::TabFocusReason);
    for (const QChar c : QStringLiteral("Сон"))
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(TestWait::WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
