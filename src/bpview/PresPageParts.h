#pragma once
// Parts the card window's pages share: the coloured caption bar over a page
// and the read-only value panel.
#include <QLabel>
#include <QString>

class QScrollArea;
class QVBoxLayout;
class QWidget;

// A bar of the given height with a bold white caption on dark purple.
QLabel *CreatePageHeader(QWidget *parent, const QString &caption, int height = 20);
// A label that shows its text as typed, never as markup.
QLabel *CreatePlainLabel(QWidget *parent, const QString &text);
// A sunken panel showing one value as plain text, centred.
QLabel *CreateValuePanel(QWidget *parent, int width = 48);
// Lays the page out as a column without margins; with a caption, the
// caption bar comes first.
QVBoxLayout *CreatePageLayout(QWidget *page, const QString &caption = QString());
// A panel of the given width centred in a scroll area that fills the rest of
// the layout: the information and parameter lists scroll this way.
QWidget *CreateCentredList(QVBoxLayout *layout, int width);
// A frameless scroll area that sizes `contents` to itself but never below
// what they need (then it scrolls), added to `layout`. It takes no focus, so
// the keys keep reaching the pages inside.
QScrollArea *CreateScrollBox(QVBoxLayout *layout, const QString &name, QWidget *contents);
// A page whose contents another part of the window brings; until then it
// shows its caption, greyed.
QWidget *CreatePlaceholderPage(const QString &caption);
