#pragma once
// The system's file dialog as a test meets it: under the offscreen platform
// QFileDialog's static functions show Qt's widget dialog, which a test finds
// among the top-level windows once it is up, reads as the user sees it and
// answers through its name box and buttons.
#include "WaitFor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace SystemFileDialog {

// The file dialog on screen, or null.
inline QFileDialog *Shown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

inline QLineEdit *NameBox(QFileDialog &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

// "Открыть", "Сохранить" or "Выбрать": the button that takes what the dialog names.
inline QPushButton *TakeButton(QFileDialog &dialog)
{
    auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (!box)
        return nullptr;
    return box->button(dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                       : QDialogButtonBox::Open);
}

// The names a list of the dialog shows, top to bottom.
inline QStringList Rows(const QAbstractItemView &list)
{
    QStringList names;
    const QAbstractItemModel *model = list.model();
    for (int r = 0; r < model->rowCount(list.rootIndex()); ++r)
        names << model->index(r, 0, list.rootIndex()).data().toString();
    return names;
}

// What the user sees as the dialog comes up.
struct TSeen {
    QString Title;
    QString Folder;
    QStringList Filters;
    QString Filter; // the one chosen
    QString Name;   // in the name box
    QString NameSelected;
    bool NameFocused = false;
    QFileDialog::AcceptMode Accept = QFileDialog::AcceptOpen;
    QFileDialog::FileMode Mode = QFileDialog::AnyFile;
    bool DesktopsOwnAllowed = false;
    bool Owned = false;
    bool Modal = false;
};

inline TSeen Look(QFileDialog &dialog)
{
    TSeen seen;
    seen.Title = dialog.windowTitle();
    seen.Folder = dialog.directory().absolutePath();
    seen.Filters = dialog.nameFilters();
    seen.Filter = dialog.selectedNameFilter();
    if (QLineEdit *name = NameBox(dialog)) {
        seen.Name = name->text();
        seen.NameSelected = name->selectedText();
        seen.NameFocused = name->hasFocus();
    }
    seen.Accept = dialog.acceptMode();
    seen.Mode = dialog.fileMode();
    seen.DesktopsOwnAllowed = !dialog.testOption(QFileDialog::DontUseNativeDialog);
    seen.Owned = dialog.parentWidget() != nullptr;
    seen.Modal = dialog.isModal();
    return seen;
}

// Once the next file dialog is up (its own loop running), `act` gets it and
// must end it. A dialog that does not come fails the test; one `act` leaves
// open is closed, so a test fails instead of hanging. The dialog is looked
// for from the loop that runs, whichever it is (the program may serve events
// while it prepares the dialog), never from a loop of the look's own.
inline void OnNext(std::function<void(QFileDialog &)> act)
{
    auto *look = new QTimer(qApp);
    auto *deadline = new QDeadlineTimer(30000);
    QObject::connect(look, &QTimer::timeout, look, [look, deadline, act] {
        QFileDialog *dialog = Shown();
        if (!dialog) {
            if (deadline->hasExpired()) {
                ADD_FAILURE() << "no file dialog came";
                delete deadline;
                look->deleteLater();
                look->stop();
            }
            return;
        }
        look->stop();
        look->deleteLater();
        delete deadline;
        // As it comes up in front of the user, with the keyboard.
        EXPECT_TRUE(TestWait::WaitFor([dialog] {
            if (!dialog->isActiveWindow())
                dialog->activateWindow();
            return dialog->isActiveWindow();
        }));
        act(*dialog);
        if (Shown() == dialog && !TestWait::WaitFor([dialog] { return !dialog->isVisible(); }, 3000))
            dialog->reject();
    });
    look->start(5);
}

// As the user goes to the folder of `path` (when it names one) and types its
// last name into the name box, then presses the dialog's button.
inline void TypeAndTake(QFileDialog &dialog, const QString &path)
{
    QLineEdit *name = NameBox(dialog);
    ASSERT_NE(name, nullptr);
    QString typed = path;
    if (QDir::isAbsolutePath(path)) {
        const QFileInfo info(path);
        dialog.setDirectory(info.absolutePath());
        typed = info.fileName();
    }
    name->setFocus();
    name->selectAll();
    name->insert(typed);
    QPushButton *take = TakeButton(dialog);
    ASSERT_NE(take, nullptr);
    ASSERT_TRUE(TestWait::WaitFor([take] { return take->isEnabled(); }));
    QTest::mouseClick(take, Qt::LeftButton);
}

} // namespace SystemFileDialog
