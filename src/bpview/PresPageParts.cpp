/*
 * Small factories for the widgets the window's pages are put together from. Ownership follows Qt's
 * parent rules: a widget belongs to the parent passed in, or to the widget whose layout it joins,
 * while CreatePlaceholderPage returns a page without a parent that the caller has to place. Every
 * label made here is set to plain text, so angle brackets in a patient's data appear as typed.
 */
#include "PresPageParts.h"

#include <QFont>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

QLabel *CreatePageHeader(QWidget *parent, const QString &caption, int height)
{
    auto *header = new QLabel(caption, parent);
    header->setTextFormat(Qt::PlainText);
    header->setFixedHeight(height);
    header->setAlignment(Qt::AlignCenter);
    header->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A child widget does not paint its palette's Window colour by itself; without this the bar
    // would keep its parent's background.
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

QVBoxLayout *CreatePageLayout(QWidget *page, const QString &caption)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // An empty caption adds no bar, so the caller's first widget sits at the top edge.
    if (!caption.isEmpty())
        layout->addWidget(CreatePageHeader(page, caption));
    return layout;
}

QScrollArea *CreateScrollBox(QVBoxLayout *layout, const QString &name, QWidget *contents)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(scroll);
    // The scroll area takes ownership of the contents here.
    scroll->setWidget(contents);
    return scroll;
}

// Returns the inner panel, not the scroll area, so callers put their rows straight into it. The
// equal stretches on both sides centre it: in a view 1000 pixels wide, a panel of 600 gets 200 on
// each side.
QWidget *CreateCentredList(QVBoxLayout *layout, int width)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll);
    auto *base = new QWidget;
    auto *baseLayout = new QHBoxLayout(base);
    auto *list = new QWidget(base);
    list->setFixedWidth(width);
    baseLayout->addStretch();
    baseLayout->addWidget(list, 0, Qt::AlignTop);
    baseLayout->addStretch();
    scroll->setWidget(base);
    return list;
}

QWidget *CreatePlaceholderPage(const QString &caption)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(caption, page);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // Disabling the label is what greys the caption.
    label->setEnabled(false);
    layout->addWidget(label);
    return page;
}

QLabel *CreatePlainLabel(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}
