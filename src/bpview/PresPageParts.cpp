#include "PresPageParts.h"

#include <QFont>

QLabel *CreatePageHeader(QWidget *parent, const QString &caption, int height)
{
    auto *header = new QLabel(caption, parent);
    header->setTextFormat(Qt::PlainText);
    header->setFixedHeight(height);
    header->setAlignment(Qt::AlignCenter);
    header->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, QColor(96, 0, 96));
    pal.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(pal);
    QFont f = header->font();
    f.setBold(true);
    header->setFont(f);
    return header;
}

QLabel *CreateValuePanel(QWidget *parent, int width)
{
    auto *panel = new QLabel(parent);
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFixedSize(width, 21);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    return panel;
}
