#pragma once
// Drives the next modal dialog of type D: once its own loop runs, `act` gets
// it (and ends it with accept() or reject()). A dialog of another type is
// rejected so that a test fails instead of hanging.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace ModalDriver {

template <class D>
void OnNext(std::function<void(D *)> act, int attempts = 200)
{
    QTimer::singleShot(5, [act, attempts] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<D *>(modal)) {
            act(dialog);
            return;
        }
        if (auto *other = qobject_cast<QDialog *>(modal)) {
            other->reject();
            return;
        }
        if (attempts > 0)
            OnNext<D>(act, attempts - 1);
    });
}

} // namespace ModalDriver
