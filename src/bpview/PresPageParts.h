#pragma once
// Pieces the card window's pages share: the coloured caption bar over a page
// and the read-only value panel.
#include <QLabel>
#include <QString>

class QWidget;

// A bar of the given height with a bold white caption on dark purple.
QLabel *CreatePageHeader(QWidget *parent, const QString &caption, int height = 20);
// A sunken panel showing one value as plain text, centred.
QLabel *CreateValuePanel(QWidget *parent, int width = 48);
