// The program's file dialog: what a typed name does, what the list and the
// completion offer.
#include "Common/AppMessageBox.h"
#include "Common/FileDialogUnit.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "WaitFor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct TFixture {
    QTemporaryDir Dir;
    QStringList Boxes;
    int Answer = AppMessageBox::mrOk;
    AppMessageBox::THook Previous;

    TFixture()
    {
        TestApp::EnsureApp();
        QDir(Dir.path()).mkpath(QStringLiteral("cards"));
        TestFiles::WriteBytes(Path(QStringLiteral("cards/Rec.RAW")), "raw");
        TestFiles::WriteBytes(Path(QStringLiteral("cards/notes.txt")), "txt");
        Previous = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r.Text;
            return Answer;
        });
    }
    ~TFixture() { AppMessageBox::SetHook(Previous); }

    QString Path(const QString &name) const { return QDir(Dir.path()).filePath(name); }

    // Runs `script` on the dialog once it is up and has found where it starts.
    void Drive(std::function<void(TFileDialog *, QLineEdit *)> script)
    {
        QTimer::singleShot(0, [script] {
            auto *dialog = qobject_cast<TFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            EXPECT_TRUE(TestWait::WaitFor([dialog] { return dialog->Settled(); }));
            script(dialog, edit);
            // A dialog the script left open fails the test instead of hanging it.
            if (!TestWait::WaitFor([dialog] { return !dialog->isVisible(); }))
                dialog->reject();
        });
    }

    // Types `text` over what the name box holds and presses Enter.
    static void Enter(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        if (QCompleter *c = edit->completer(); c && c->popup()->isVisible())
            c->popup()->hide();
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

} // namespace

TEST(FileDialog, ATypedNameIsLookedAtThenChosenEnteredOrRefused)
{
    TFixture f;
    const QString cards = f.Path(QStringLiteral("cards"));

    // A folder's name goes into it; a file there is chosen.
    f.Drive([&](TFileDialog *d, QLineEdit *edit) {
        TFixture::Enter(edit, QStringLiteral("cards"));
        ASSERT_TRUE(TestWait::WaitFor([&] { return d->Directory() == cards && d->Settled(); }));
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_TRUE(d->isVisible());
        TFixture::Enter(edit, QStringLiteral("Rec.RAW"));
    });
    EXPECT_EQ(FileDialogs::GetOpenFileName(nullptr, QStringLiteral("Открыть"), f.Dir.path(), QString()),
              f.Path(QStringLiteral("cards/Rec.RAW")));

    // A file that is not there is refused in the dialog's own box.
    f.Drive([&](TFileDialog *d, QLineEdit *edit) {
        TFixture::Enter(edit, QStringLiteral("missing.raw"));
        EXPECT_TRUE(TestWait::WaitFor([&] { return !f.Boxes.isEmpty(); }));
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    EXPECT_TRUE(FileDialogs::GetOpenFileName(nullptr, QStringLiteral("Открыть"), cards, QString()).isEmpty());
    EXPECT_EQ(f.Boxes, QStringList{QStringLiteral("Файл не найден:\n") + f.Path(QStringLiteral("cards/missing.raw"))});

    // A save over a file asks first; "Нет" stays in the dialog.
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        f.Boxes.clear();
        f.Answer = AppMessageBox::mrNo;
        bool stayed = false;
        f.Drive([&](TFileDialog *d, QLineEdit *edit) {
            TFixture::Enter(edit, QStringLiteral("cards/Rec.RAW"));
            if (!confirm)
                return;
            stayed = TestWait::WaitFor([&] { return !f.Boxes.isEmpty(); }) && d->isVisible();
            f.Answer = AppMessageBox::mrYes;
            QTest::keyClick(edit, Qt::Key_Return);
        });
        // The proposed file's name is in the box, to be typed over.
        EXPECT_EQ(FileDialogs::GetSaveFileName(nullptr, QStringLiteral("Сохранить"), f.Path(QStringLiteral("new.txt")),
                                               QString(), confirm ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite),
                  f.Path(QStringLiteral("cards/Rec.RAW")));
        EXPECT_EQ(stayed, confirm);
        EXPECT_EQ(f.Boxes.size(), confirm ? 2 : 0);
        if (confirm) {
            EXPECT_EQ(f.Boxes.first(), QStringLiteral("Rec.RAW уже существует.\nЗаменить его?"));
        }
    }
}

// The list shows folders and the files the chosen filter takes, whatever
// the case of their names; the completion offers the entries of the folder
// the typed text names.
TEST(FileDialog, TheListAndTheCompletionOfferWhatTheFolderHolds)
{
    TFixture f;
    QStringList shown, offered, shownAll;
    f.Drive([&](TFileDialog *d, QLineEdit *edit) {
        auto *list = d->findChild<QTreeWidget *>(QStringLiteral("fileList"));
        ASSERT_NE(list, nullptr);
        const auto rows = [list] {
            QStringList out;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                out << list->topLevelItem(i)->text(0);
            return out;
        };
        d->SetDirectory(f.Path(QStringLiteral("cards")));
        ASSERT_TRUE(TestWait::WaitFor([&] { return d->Settled() && list->topLevelItemCount() > 0; }));
        shown = rows();
        d->SelectNameFilter(d->NameFilters().last());
        shownAll = rows();
        edit->setFocus();
        QTest::keyClicks(edit, f.Dir.path() + QStringLiteral("/c"));
        QCompleter *c = edit->completer();
        ASSERT_TRUE(TestWait::WaitFor([&] { return c->completionCount() > 0; }));
        for (int i = 0; i < c->completionCount(); ++i) {
            c->setCurrentRow(i);
            offered << c->currentCompletion();
        }
        d->reject();
    });
    FileDialogs::GetOpenFileName(nullptr, QStringLiteral("Открыть"), f.Dir.path(),
                                 QStringLiteral("Файлы исследований VORN (*.dat *.raw);;Все файлы (*)"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Rec.RAW")});
    EXPECT_EQ(shownAll, (QStringList{QStringLiteral("notes.txt"), QStringLiteral("Rec.RAW")}));
    EXPECT_EQ(offered, QStringList{f.Dir.path() + QStringLiteral("/cards")});
}
