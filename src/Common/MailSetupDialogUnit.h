#pragma once
// The mail settings dialog: sender, reply address, SMTP server and log-in,
// encryption, an optional SOCKS proxy and the mailed picture format. The
// caller loads it from the settings, runs it and stores it back on OK.
#include "ConfigFileFormat.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

// One entry of the provider menu. The providers live here and nowhere else.
struct TMailPreset {
    const char16_t *Caption;
    const char *Host;
    const char *Port;
    int Encryption;     // index of the encryption list
    int Authentication; // index of the authentication list
};
inline constexpr int kMailPresetCount = 5;
extern const TMailPreset kMailPresets[kMailPresetCount];

namespace MailSetupCheck {

// The platform's string-to-integer reading: optional leading blanks and
// sign, decimal digits, or hexadecimal digits after "$" or "0x".
bool StrToInt(const QString &text, int64_t &value);
bool IsPortText(const QString &text);

struct TFields {
    QString SenderAddress, Server, Port, Login;
    bool UseProxy = false;
    QString ProxyServer, ProxyPort;
    bool ProxyAuthentication = false;
    QString ProxyLogin;
};
// The names of the failed checks, in the dialog's order.
QStringList FailedFields(const TFields &fields);

} // namespace MailSetupCheck

class TMailSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TMailSetupForm(QWidget *owner = nullptr);

    void LoadFromConfig(const TMailConfig &config);
    void StoreToConfig(TMailConfig &config) const;
    void ApplyPreset(const QString &server, const QString &port, int encryption, int authentication);

    void CheckBoxUseProxyClick();
    void ButtonSetMailParamsClick();
    void ButtonOkClick();

    QLineEdit *EditSenderName, *EditSenderAddress, *EditReplyName, *EditReplyAddress, *EditMailServer, *EditMailPort,
        *EditMailLogin, *EditMailPassword, *EditProxyServer, *EditProxyPort, *EditProxyLogin, *EditProxyPassword;
    QComboBox *ComboBoxMailAuth, *ComboBoxUseSSL, *ComboBoxProxyAuth, *ComboBoxProxyVersion, *ComboBoxFileFormat,
        *ComboBoxGraphicsQuality;
    QCheckBox *CheckBoxUseProxy;
    QToolButton *ButtonSetMailParams;
    QMenu *PopupMenuSetMailParams;
    QPushButton *ButtonOk, *ButtonCancel;
    QList<QLabel *> ProxyLabels;

private:
    MailSetupCheck::TFields Fields() const;
};
