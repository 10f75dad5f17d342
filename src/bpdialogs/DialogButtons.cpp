/*
 * Builds both buttons under `parent` and ties the caller's handlers to it, so a click no longer
 * reaches them once it is destroyed.
 */
#include "DialogButtons.h"

#include <QBoxLayout>
#include <QPushButton>

void AddOkCancelButtons(QWidget *parent, QBoxLayout *row, const QString &okCaption, std::function<void()> onOk,
                        std::function<void()> onCancel)
{
    row->addStretch();
    auto *ok = new QPushButton(okCaption, parent);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, parent, std::move(onOk));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), parent);
    // An auto-default button would take Enter over while it has the focus.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, parent, std::move(onCancel));
    row->addWidget(ok);
    row->addWidget(cancel);
}
