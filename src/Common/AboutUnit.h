#pragma once
// The about box: program name and version, the maker's company line,
// telephone line, web and e-mail addresses, with copy commands and links.
#include "CommonUnit.h"

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QFrame;
class QMenu;
class QAction;

// The maker's texts the about box shows. Neutral placeholders of this build;
// they are deliberately not settings.
namespace AboutInfo {
inline const QString VersionText = QString::fromLatin1(kProgramNameVersion);
inline const QString FirmInfo = QStringLiteral("Разработчик VornDesk, 2010-2026");
inline const QString FirmContact = QStringLiteral("Тел.: +7 (000) 000-00-00, +7 (000) 000-00-01");
inline const QString WebSiteAddress = QStringLiteral("https://www.example.com");
inline const QString EmailAddress = QStringLiteral("info@example.com");
} // namespace AboutInfo

class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *owner = nullptr);

    // How links are opened; tests replace it so nothing leaves the process.
    static std::function<void(const QUrl &)> &UrlOpener();

    QLabel *LabelVersion = nullptr;
    QLabel *LabelFirmInfo = nullptr;
    QLabel *LabelFirmContact = nullptr;
    QLabel *LabelSite = nullptr;
    QLabel *LabelWebSiteAddress = nullptr;
    QLabel *LabelMail = nullptr;
    QLabel *LabelEmailAddress = nullptr;
    QLabel *Image1 = nullptr;
    QFrame *Panel1 = nullptr;
    QMenu *PopupMenuCopyInfo = nullptr;
    QMenu *PopupMenuCopySite = nullptr;
    QMenu *PopupMenuCopyMail = nullptr;
    QAction *NCopyInfo = nullptr;
    QAction *NCopySite = nullptr;
    QAction *NCopyMail = nullptr;

public Q_SLOTS:
    void NCopyInfoClick();
    void NCopySiteClick();
    void NCopyMailClick();
    void LabelWebSiteAddressClick();
    void LabelEmailAddressClick();
    void CloseAboutForm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void FormCreate();
    static QImage ProductPicture();

    // Control that took the last single left press; a release is a click only there.
    QObject *m_pressedOn = nullptr;
};
