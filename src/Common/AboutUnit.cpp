/*
 * Builds the about box and handles its clicks, keys and copy menus. The constructor makes the
 * widgets without texts, then FormCreate fills them in from AboutInfo. An event filter on the
 * child widgets sees their input first and turns a left press and its release into one click, with
 * m_pressedOn carrying the press over to the release. A click on a link goes out through
 * UrlOpener, and a click elsewhere closes the box. The menu commands put the same AboutInfo texts
 * on the clipboard.
 */
#include "AboutUnit.h"

#include "GuiHelpersUnit.h"

#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {
// 1049 is 0x0419, the Windows language identifier for Russian; each copy command passes it along
// with its text.
constexpr uint32_t kRussianLocale = 1049;

// The label is owned by `parent` and starts empty, so its size means nothing until
// SetAutoSizedText gives it a text.
QLabel *MakeLabel(QWidget *parent, int left, int top, int pixelSize, TFontStyles styles,
                  const QColor &color)
{
    auto *label = new QLabel(parent);
    QFont f = MakeVornFont("Verdana", 0, pixelSize);
    ApplyFontStyle(f, styles);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->move(left, top);
    return label;
}

// These labels stand in no layout, so nothing else resizes them: without adjustSize a new text
// would be cut at the old size, and the clickable area would be wrong too.
void SetAutoSizedText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}
} // namespace

// Returns a reference to the one opener all forms share, so assigning to it changes every later
// link click. It may be set empty; the click handlers check for that.
std::function<void(const QUrl &)> &TAboutForm::UrlOpener()
{
    static std::function<void(const QUrl &)> opener = [](const QUrl &url) {
        QDesktopServices::openUrl(url); // a failure to open is of no consequence
    };
    return opener;
}

QImage TAboutForm::ProductPicture()
{
    // A plain drawing of a body-worn recorder stands in for a product photo.
    QImage img(105, 205, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the fill comes before any drawing. The colour is the
    // form's own background, which leaves the picture without a visible edge.
    img.fill(QColor(255, 250, 242));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 100), 2));
    p.setBrush(QColor(225, 228, 235));
    p.drawRoundedRect(QRectF(14, 40, 77, 120), 10, 10);
    p.setBrush(QColor(40, 60, 90));
    p.drawRect(QRectF(24, 54, 57, 36));
    p.setPen(QPen(QColor(120, 220, 140), 2));
    // The trace stays inside the display drawn above: x runs from 26 to 79 within 24 to 81, y from
    // 62 to 86 within 54 to 90.
    p.drawPolyline(QPolygonF({QPointF(26, 76), QPointF(38, 76), QPointF(43, 62), QPointF(48, 86),
                              QPointF(53, 72), QPointF(79, 72)}));
    p.setPen(QPen(QColor(90, 90, 100), 2));
    p.setBrush(QColor(180, 40, 40));
    // 52.5 is the middle of the body: 14 + 77 / 2.
    p.drawEllipse(QPointF(52.5, 125), 10, 10);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(40, 40), QPointF(30, 10));
    p.drawLine(QPointF(65, 40), QPointF(75, 10));
    return img;
}

// Children are placed by fixed coordinates, so the form cannot be resized. The event filter goes
// only to widgets that exist when the loop near the end runs; a child added after it would miss
// the click and Esc handling.
TAboutForm::TAboutForm(QWidget *owner) : QDialog(owner)
{
    // Leaves 20 pixels right of the panel (172 + 400 + 20) and 4 below the picture (4 + 205 + 4).
    setFixedSize(592, 213);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 250, 242));
    setPalette(pal);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setGeometry(44, 4, 105, 205);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap::fromImage(ProductPicture()));

    Panel1 = new QFrame(this);
    Panel1->setGeometry(172, 26, 400, 160);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    QPalette panelPal = Panel1->palette();
    panelPal.setColor(QPalette::Window, QColor(247, 242, 234));
    Panel1->setPalette(panelPal);
    // Without this the panel's own colour is not painted and the form's shows through.
    Panel1->setAutoFillBackground(true);

    const QColor black(0, 0, 0), navy = VclColor::ToQColor(VclColor::clNavy),
                 blue = VclColor::ToQColor(VclColor::clBlue);
    LabelVersion = MakeLabel(Panel1, 16, 12, 15, fsBold | fsItalic | fsUnderline, black);
    LabelFirmInfo = MakeLabel(Panel1, 16, 36, 13, fsBold | fsItalic, black);
    LabelFirmContact = MakeLabel(Panel1, 16, 56, 13, fsBold | fsItalic, navy);
    LabelSite = MakeLabel(Panel1, 16, 86, 13, fsBold | fsItalic, black);
    LabelWebSiteAddress = MakeLabel(Panel1, 100, 86, 13, fsBold | fsItalic | fsUnderline, blue);
    LabelMail = MakeLabel(Panel1, 16, 106, 13, fsBold | fsItalic, black);
    LabelEmailAddress = MakeLabel(Panel1, 100, 106, 13, fsBold | fsItalic | fsUnderline, blue);
    LabelWebSiteAddress->setCursor(Qt::PointingHandCursor);
    LabelEmailAddress->setCursor(Qt::PointingHandCursor);

    PopupMenuCopyInfo = new QMenu(this);
    PopupMenuCopySite = new QMenu(this);
    PopupMenuCopyMail = new QMenu(this);
    NCopyInfo = PopupMenuCopyInfo->addAction(QString());
    NCopySite = PopupMenuCopySite->addAction(QString());
    NCopyMail = PopupMenuCopyMail->addAction(QString());
    connect(NCopyInfo, &QAction::triggered, this, &TAboutForm::NCopyInfoClick);
    connect(NCopySite, &QAction::triggered, this, &TAboutForm::NCopySiteClick);
    connect(NCopyMail, &QAction::triggered, this, &TAboutForm::NCopyMailClick);

    // The requested position is relative to the widget, while popup() wants screen coordinates.
    auto attachMenu = [](QWidget *w, QMenu *menu) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(w, &QWidget::customContextMenuRequested, menu,
                         [w, menu](const QPoint &pos) { menu->popup(w->mapToGlobal(pos)); });
    };
    for (QWidget *w : {static_cast<QWidget *>(Panel1), static_cast<QWidget *>(LabelVersion),
                       static_cast<QWidget *>(LabelFirmInfo), static_cast<QWidget *>(LabelFirmContact),
                       static_cast<QWidget *>(LabelSite), static_cast<QWidget *>(LabelMail)})
        attachMenu(w, PopupMenuCopyInfo);
    attachMenu(LabelWebSiteAddress, PopupMenuCopySite);
    attachMenu(LabelEmailAddress, PopupMenuCopyMail);

    // Every key passes through the form first; clicks on the picture, the
    // panel and the plain labels close the box, clicks on the links open them.
    // The copy menus keep their own keys: Esc in an open menu closes the menu.
    for (QWidget *w : findChildren<QWidget *>())
        if (!qobject_cast<QMenu *>(w))
            w->installEventFilter(this);

    // Must follow the creation of the labels and actions, which it uses without a check.
    FormCreate();
}

void TAboutForm::FormCreate()
{
    setWindowTitle(QStringLiteral("О программе"));
    SetAutoSizedText(LabelSite, QStringLiteral("Веб-сайт:"));
    SetAutoSizedText(LabelMail, QStringLiteral("Email:"));
    NCopyInfo->setText(QStringLiteral("Копировать"));
    NCopySite->setText(QStringLiteral("Копировать"));
    NCopyMail->setText(QStringLiteral("Копировать"));

    SetAutoSizedText(LabelVersion, AboutInfo::VersionText);
    SetAutoSizedText(LabelFirmInfo, AboutInfo::FirmInfo);
    SetAutoSizedText(LabelFirmContact, AboutInfo::FirmContact);
    SetAutoSizedText(LabelWebSiteAddress, AboutInfo::WebSiteAddress);
    SetAutoSizedText(LabelEmailAddress, AboutInfo::EmailAddress);
}

void TAboutForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    CenterOnScreen(this);
}

// Every line ends in CR LF, the last one included.
void TAboutForm::NCopyInfoClick()
{
    const QString crlf = QStringLiteral("\r\n");
    CopyTextToClipboard(AboutInfo::VersionText + crlf + AboutInfo::FirmInfo + crlf +
                            AboutInfo::FirmContact + crlf + AboutInfo::WebSiteAddress + crlf +
                            AboutInfo::EmailAddress + crlf,
                        kRussianLocale);
}

void TAboutForm::NCopySiteClick()
{
    CopyTextToClipboard(AboutInfo::WebSiteAddress, kRussianLocale);
}

void TAboutForm::NCopyMailClick()
{
    CopyTextToClipboard(AboutInfo::EmailAddress, kRussianLocale);
}

// Calling an empty std::function throws, hence the check.
void TAboutForm::LabelWebSiteAddressClick()
{
    if (UrlOpener())
        UrlOpener()(QUrl(AboutInfo::WebSiteAddress));
}

void TAboutForm::LabelEmailAddressClick()
{
    if (UrlOpener())
        UrlOpener()(QUrl(QStringLiteral("mailto:") + AboutInfo::EmailAddress));
}

// The form is only closed here, not deleted; its lifetime stays with its owner.
void TAboutForm::CloseAboutForm()
{
    close();
}

// Returning true ends the event here. Other mouse buttons pass through, so a right click still
// reaches the copy menus.
bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            CloseAboutForm();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress ||
               event->type() == QEvent::MouseButtonDblClick) {
        // The press stays with the control it hit (it would go on to the
        // panel); the second press of a double click starts no click.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
            (qobject_cast<QLabel *>(watched) || watched == Panel1)) {
            // Qt sends a double click as press, release, double click, release. Clearing the mark
            // at the third step makes the last release no click, so double-clicking a link opens
            // it once.
            m_pressedOn = event->type() == QEvent::MouseButtonPress ? watched : nullptr;
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        if (me->button() == Qt::LeftButton && (qobject_cast<QLabel *>(watched) || watched == Panel1)) {
            // A click is a release over the control that took the press; a
            // release dragged off is taken here so it reaches no parent.
            const bool click = m_pressedOn == watched;
            m_pressedOn = nullptr;
            // The pressed widget keeps receiving the mouse until the release, so `watched` matches
            // even when the pointer has left it; only the position tells a release dragged off.
            if (click && w->rect().contains(me->position().toPoint())) {
                if (watched == LabelWebSiteAddress)
                    LabelWebSiteAddressClick();
                else if (watched == LabelEmailAddress)
                    LabelEmailAddressClick();
                else
                    CloseAboutForm();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Takes Esc when the form itself has the focus, since the filter is installed on its children
// only.
void TAboutForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        CloseAboutForm();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Serves the bare area around the children. Only the release counts: a press here dragged onto a
// link still closes the box and opens nothing.
void TAboutForm::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        CloseAboutForm();
    else
        QDialog::mouseReleaseEvent(e);
}
