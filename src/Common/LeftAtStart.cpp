#include "LeftAtStart.h"

#include "AppMessageBox.h"
#include "platform/OwnFiles.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <thread>

namespace LeftAtStart {

QString BoxText(const QStringList &texts)
{
    return texts.join(QStringLiteral("\n\n"));
}

void Sweep(QWidget *window)
{
    const QPointer<QWidget> owner = window;
    QObject *app = QCoreApplication::instance();
    std::thread([owner, app] {
        const QString text = BoxText(OwnFiles::SweepLeft());
        if (text.isEmpty() || !app)
            return;
        QMetaObject::invokeMethod(
            app, [owner, text] { AppMessageBox::ShowInfo(owner, text); }, Qt::QueuedConnection);
    }).detach();
}

} // namespace LeftAtStart
