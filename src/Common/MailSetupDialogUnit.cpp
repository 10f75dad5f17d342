/*
 * Builds the mail settings form in code and carries values between its controls and a TMailConfig.
 * LoadFromConfig fills the controls, OK runs FailedFields over their texts, and only an empty list
 * of failures accepts the dialog; the caller then takes the values with StoreToConfig. The
 * positions in the encryption and proxy version lists are the stored numbers, which
 * TransportSettings reads. The checks work on plain strings, so they need no window.
 */
#include "MailSetupDialogUnit.h"

#include "AppMessageBox.h"
#include "Cp1251Validator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Neutral providers: four take STARTTLS on port 25, one implicit TLS on 465.
const TMailPreset kMailPresets[kMailPresetCount] = {
    {u"Почтовый сервис 1", "smtp.mail-one.example", "25", 0, 1},
    {u"Почтовый сервис 2", "smtp.mail-two.example", "25", 0, 1},
    {u"Почтовый сервис 3", "smtp.mail-three.example", "25", 0, 1},
    {u"Почтовый сервис 4", "smtp.mail-four.example", "25", 0, 1},
    {u"Почтовый сервис 5", "smtp.mail-five.example", "465", 4, 1},
};

namespace MailSetupCheck {

// Reads in one pass: blanks, sign, base prefix, digits. Whatever follows the digits, even a blank,
// makes it fail, and `value` is written only on success. " $1F" gives 31, "-0x10" gives -16, and
// "1F" fails because 15 is no decimal digit.
bool StrToInt(const QString &text, int64_t &value)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    int base = 10;
    if (i < text.size() && text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text.at(i) == QLatin1Char('0')
               && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Nothing left after the sign or prefix, as in "", "-" or "$", is no number.
    if (i >= text.size())
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        // The position in the string is the digit's value, so 'F' gives 15; a character not in it
        // gives -1.
        const int d = QStringLiteral("0123456789abcdef").indexOf(text.at(i).toLower());
        if (d < 0 || d >= base)
            return false;
        v = v * base + d;
        // Checked after each digit, so v is at most 2^32 before the next one and v * 16 + 15
        // cannot overflow 64 bits. 4294967296 itself still passes.
        if (v > int64_t(1) << 32)
            return false;
    }
    value = negative ? -v : v;
    return true;
}

// Takes whatever StrToInt reads, so "$1F90" is port 8080; 0 and 65535 both pass, 65536 and an
// empty text do not.
bool IsPortText(const QString &text)
{
    int64_t v = 0;
    return StrToInt(text, v) && v >= 0 && v <= 65535;
}

// Collects all failures instead of stopping at the first, so one message can list them. The mail
// log-in is demanded whatever the authentication choice, the proxy's only when its authentication
// is on, and the proxy fields count only when the proxy is used.
QStringList FailedFields(const TFields &f)
{
    QStringList names;
    if (f.SenderAddress.isEmpty())
        names << QStringLiteral("Адрес_Отправителя");
    if (f.Server.isEmpty())
        names << QStringLiteral("Почтовый_Сервер");
    if (!IsPortText(f.Port))
        names << QStringLiteral("Порт_Почтового_Сервера");
    if (f.Login.isEmpty())
        names << QStringLiteral("Пользователь_Почтового_Сервера");
    if (f.UseProxy) {
        if (f.ProxyServer.isEmpty())
            names << QStringLiteral("Proxy_Сервер");
        if (!IsPortText(f.ProxyPort))
            names << QStringLiteral("Порт_Proxy_Сервера");
        if (f.ProxyAuthentication && f.ProxyLogin.isEmpty())
            names << QStringLiteral("Пользователь_Proxy_Сервера");
    }
    return names;
}

} // namespace MailSetupCheck

namespace {

QLineEdit *Edit(QWidget *parent, bool password = false)
{
    auto *e = new QLineEdit(parent);
    // font() gives a copy, so the change counts only once it is set back.
    QFont f = e->font();
    f.setBold(true);
    e->setFont(f);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    // One line of the settings file each, kept in code page 1251 (the
    // password sealed apart, as typed).
    GuardTypedText(e, password ? TypedText::TStore::Unicode : TypedText::TStore::Cp1251);
    return e;
}

QComboBox *List(QWidget *parent, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    QFont f = c->font();
    f.setBold(true);
    c->setFont(f);
    c->addItems(items);
    return c;
}

// Blue only colours the caption; which fields must be filled is decided in FailedFields.
QLabel *Label(QWidget *parent, const QString &text, bool blue)
{
    auto *l = new QLabel(text, parent);
    if (blue)
        l->setStyleSheet(QStringLiteral("color: rgb(0, 0, 132);"));
    return l;
}

// Each logical row takes two grid rows, the label above its control: row 0 uses grid rows 0 and 1,
// row 1 would use 2 and 3.
void Place(QGridLayout *grid, int row, int column, QLabel *label, QWidget *control, int span = 1)
{
    grid->addWidget(label, row * 2, column, 1, span);
    grid->addWidget(control, row * 2 + 1, column, 1, span);
}

// Two rows in a group of 100 pixels: each label stands before its control.
void PlaceBeside(QGridLayout *grid, int row, int column, QLabel *label, QWidget *control)
{
    // Each logical column takes two grid columns: column 2 puts the label in 4 and the control in
    // 5, which leaves 6 free for the preset button.
    grid->addWidget(label, row, column * 2);
    grid->addWidget(control, row, column * 2 + 1);
}

// StrToInt accepts up to 2^32, more than an int holds, so the range is checked before the cast:
// "3000000000" parses but gives `fallback`.
int ToInt(const QString &text, int fallback)
{
    int64_t v = 0;
    return MailSetupCheck::StrToInt(text, v) && v >= INT32_MIN && v <= INT32_MAX ? int(v) : fallback;
}

} // namespace

// Builds the controls, fills the preset menu and connects the signals. Each control has a Qt
// parent inside the dialog and is deleted with it, so the member pointers own nothing. The fields
// stay empty until LoadFromConfig.
TMailSetupForm::TMailSetupForm(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Настройка Почты"));
    // LoadFromConfig and the presets choose by index, 0 or 1, while StoreToConfig and Fields
    // compare the text with "Да", so both the order and the wording must stay.
    const QStringList noYes{QStringLiteral("Нет"), QStringLiteral("Да")};

    // The groups stand where the form places them, on a page of their own
    // above the button row: on a screen too small for the form the page
    // scrolls and the buttons stay on the screen (see ScreenFit).
    auto *page = new QWidget(this);
    // The groups are placed by setGeometry, without a layout that could work out a size, so the
    // page states it: 8 + 726 + 8 is 742 wide, and the last group ends at 372 + 80 = 452.
    page->setFixedSize(742, 454);
    auto group = [page](const QString &title, int top, int height) {
        auto *g = new QGroupBox(title, page);
        g->setGeometry(8, top, 726, height);
        auto *grid = new QGridLayout(g);
        grid->setContentsMargins(10, 14, 10, 6);
        grid->setVerticalSpacing(2);
        grid->setHorizontalSpacing(12);
        return std::make_pair(g, grid);
    };

    auto [sender, senderGrid] = group(QStringLiteral(" Информация об отправителе "), 4, 76);
    EditSenderName = Edit(sender);
    EditSenderAddress = Edit(sender);
    Place(senderGrid, 0, 0, Label(sender, QStringLiteral("Имя"), false), EditSenderName);
    Place(senderGrid, 0, 1, Label(sender, QStringLiteral("Адрес"), true), EditSenderAddress);

    auto [reply, replyGrid] = group(QStringLiteral(" Адрес для ответа "), 84, 76);
    EditReplyName = Edit(reply);
    EditReplyAddress = Edit(reply);
    Place(replyGrid, 0, 0, Label(reply, QStringLiteral("Имя"), false), EditReplyName);
    Place(replyGrid, 0, 1, Label(reply, QStringLiteral("Адрес"), false), EditReplyAddress);

    auto [mail, mailGrid] = group(QStringLiteral(" Передача почты "), 164, 100);
    EditMailServer = Edit(mail);
    EditMailPort = Edit(mail);
    EditMailLogin = Edit(mail);
    EditMailPassword = Edit(mail, true);
    ComboBoxMailAuth = List(mail, noYes);
    // The position is the number stored in UseSSL and given by a preset, so the entries keep their
    // order: a preset's 4 selects "TLS v1".
    ComboBoxUseSSL = List(mail, {QStringLiteral("Нет"), QStringLiteral("SSL v2"), QStringLiteral("SSL v2A"),
                                 QStringLiteral("SSL v3"), QStringLiteral("TLS v1")});
    ButtonSetMailParams = new QToolButton(mail);
    ButtonSetMailParams->setAutoRaise(true);
    ButtonSetMailParams->setFixedSize(24, 24);
    ButtonSetMailParams->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ButtonSetMailParams->setToolTip(QStringLiteral("Параметры почтовых служб"));
    mailGrid->setVerticalSpacing(8);
    PlaceBeside(mailGrid, 0, 0, Label(mail, QStringLiteral("Почтовый сервер"), true), EditMailServer);
    PlaceBeside(mailGrid, 0, 1, Label(mail, QStringLiteral("Порт"), true), EditMailPort);
    PlaceBeside(mailGrid, 0, 2, Label(mail, QStringLiteral("Шифрование"), false), ComboBoxUseSSL);
    mailGrid->addWidget(ButtonSetMailParams, 0, 6);
    PlaceBeside(mailGrid, 1, 0, Label(mail, QStringLiteral("Пользователь"), true), EditMailLogin);
    PlaceBeside(mailGrid, 1, 1, Label(mail, QStringLiteral("Пароль"), true), EditMailPassword);
    PlaceBeside(mailGrid, 1, 2, Label(mail, QStringLiteral("Авторизация"), true), ComboBoxMailAuth);
    mailGrid->setColumnStretch(1, 3);
    mailGrid->setColumnStretch(3, 2);
    mailGrid->setColumnStretch(5, 2);

    // The group has no title: the check box is laid over the top edge in its place, with a
    // background of its own so that the frame line does not show through the caption.
    auto [proxy, proxyGrid] = group(QString(), 268, 100);
    CheckBoxUseProxy = new QCheckBox(QStringLiteral("Использовать Proxy сервер"), proxy);
    CheckBoxUseProxy->move(10, 0);
    CheckBoxUseProxy->adjustSize();
    CheckBoxUseProxy->setAutoFillBackground(true);
    EditProxyServer = Edit(proxy);
    EditProxyPort = Edit(proxy);
    EditProxyLogin = Edit(proxy);
    EditProxyPassword = Edit(proxy, true);
    ComboBoxProxyAuth = List(proxy, noYes);
    ComboBoxProxyVersion =
        List(proxy, {QStringLiteral("Socks v4"), QStringLiteral("Socks v4A"), QStringLiteral("Socks v5")});
    // Kept in a list so that CheckBoxUseProxyClick can grey the labels together. The indices below
    // follow this order and not the places on the form: 5, the version, stands in the first row.
    const QStringList proxyCaptions{QStringLiteral("Proxy сервер"), QStringLiteral("Порт"),
                                    QStringLiteral("Пользователь"), QStringLiteral("Пароль"),
                                    QStringLiteral("Авторизация"), QStringLiteral("Версия")};
    for (const QString &caption : proxyCaptions)
        ProxyLabels << Label(proxy, caption, false);
    proxyGrid->setContentsMargins(10, 24, 10, 6);
    proxyGrid->setVerticalSpacing(8);
    PlaceBeside(proxyGrid, 0, 0, ProxyLabels[0], EditProxyServer);
    PlaceBeside(proxyGrid, 0, 1, ProxyLabels[1], EditProxyPort);
    PlaceBeside(proxyGrid, 0, 2, ProxyLabels[5], ComboBoxProxyVersion);
    PlaceBeside(proxyGrid, 1, 0, ProxyLabels[2], EditProxyLogin);
    PlaceBeside(proxyGrid, 1, 1, ProxyLabels[3], EditProxyPassword);
    PlaceBeside(proxyGrid, 1, 2, ProxyLabels[4], ComboBoxProxyAuth);
    proxyGrid->setColumnStretch(1, 3);
    proxyGrid->setColumnStretch(3, 2);
    proxyGrid->setColumnStretch(5, 2);
    // Keeps the columns in line with the mail group's preset button.
    proxyGrid->setColumnMinimumWidth(6, 24);

    auto [files, filesGrid] = group(QStringLiteral(" Передача файлов "), 372, 80);
    // File format and quality are stored as list positions, so a new entry belongs at the end.
    ComboBoxFileFormat = List(files, {QStringLiteral("PNG"), QStringLiteral("GIF")});
    ComboBoxGraphicsQuality = List(files, {QStringLiteral("100 dpi"), QStringLiteral("150 dpi"),
                                           QStringLiteral("200 dpi"), QStringLiteral("300 dpi"),
                                           QStringLiteral("600 dpi")});
    Place(filesGrid, 0, 0, Label(files, QStringLiteral("Формат файлов"), false), ComboBoxFileFormat);
    Place(filesGrid, 0, 1, Label(files, QStringLiteral("Качество графики"), false), ComboBoxGraphicsQuality);

    // At the form's width the buttons stand at 236 and 380, top 458; the
    // room beside them gives way on a narrower window.
    auto *buttons = new QWidget(this);
    auto *row = new QHBoxLayout(buttons);
    // 4 above and 10 below a button 25 high make 39, which with the page's 454 gives the form's
    // height of 493.
    row->setContentsMargins(0, 4, 0, 10);
    row->setSpacing(0);
    ButtonOk = new QPushButton(QStringLiteral("Да"), buttons);
    ButtonOk->setFixedSize(120, 25);
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), buttons);
    ButtonCancel->setFixedSize(120, 25);
    // 236 + 120 + 24 puts the second button at 380, and the spacer after it fills the remaining
    // 242.
    row->addSpacerItem(new QSpacerItem(236, 0, QSizePolicy::Preferred));
    row->addWidget(ButtonOk);
    row->addSpacing(24);
    row->addWidget(ButtonCancel);
    row->addSpacerItem(new QSpacerItem(742 - 380 - 120, 0, QSizePolicy::Preferred));

    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(page);
    form->addWidget(buttons);
    // 742 x 493, as the form is laid out.
    form->setSizeConstraint(QLayout::SetFixedSize);

    PopupMenuSetMailParams = new QMenu(this);
    // The lambda keeps a reference to the table entry, which works because kMailPresets lives as
    // long as the program; a copy in the loop variable would be gone when the menu is used.
    for (const TMailPreset &p : kMailPresets)
        PopupMenuSetMailParams->addAction(QString::fromUtf16(p.Caption), this, [this, &p] {
            ApplyPreset(QString::fromLatin1(p.Host), QString::fromLatin1(p.Port), p.Encryption, p.Authentication);
        });

    connect(CheckBoxUseProxy, &QCheckBox::toggled, this, &TMailSetupForm::CheckBoxUseProxyClick);
    connect(ButtonSetMailParams, &QToolButton::clicked, this, &TMailSetupForm::ButtonSetMailParamsClick);
    connect(ButtonOk, &QPushButton::clicked, this, &TMailSetupForm::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // No toggled signal has come yet, so the proxy controls are greyed here by hand to match the
    // unticked box.
    CheckBoxUseProxyClick();
}

void TMailSetupForm::LoadFromConfig(const TMailConfig &c)
{
    EditSenderName->setText(c.MailSenderName);
    EditSenderAddress->setText(c.MailSenderAddress);
    EditReplyName->setText(c.MailReplyName);
    EditReplyAddress->setText(c.MailReplyAddress);
    EditMailServer->setText(c.MailServer);
    EditMailPort->setText(QString::number(c.MailPort));
    EditMailLogin->setText(c.MailLogin);
    EditMailPassword->setText(c.MailPassword);
    // Clamped as in TransportSettings, so the form shows what sending would use: a stored 9
    // appears as entry 4.
    ComboBoxUseSSL->setCurrentIndex(std::clamp(c.UseSSL, 0, 4));
    ComboBoxFileFormat->setCurrentIndex(c.MailFileFormat);
    ComboBoxGraphicsQuality->setCurrentIndex(c.MailGraphicsQuality);
    ComboBoxMailAuth->setCurrentIndex(c.MailAuthentication ? 1 : 0);
    CheckBoxUseProxy->setChecked(c.UseProxy);
    EditProxyServer->setText(c.ProxyServer);
    EditProxyPort->setText(QString::number(c.ProxyPort));
    EditProxyLogin->setText(c.ProxyLogin);
    EditProxyPassword->setText(c.ProxyPassword);
    ComboBoxProxyVersion->setCurrentIndex(std::clamp(c.ProxyVersion, 0, 2));
    ComboBoxProxyAuth->setCurrentIndex(c.ProxyAuthentication ? 1 : 0);
    // setChecked emits toggled only when the state changes; this call covers the case where it
    // does not, and a second run gives the same result.
    CheckBoxUseProxyClick();
}

// Does no checking of its own and expects `c` to hold the old settings, since a port that does not
// parse keeps the value already there. Called after OK, it finds the mail port already checked by
// FailedFields.
void TMailSetupForm::StoreToConfig(TMailConfig &c) const
{
    c.MailSenderName = EditSenderName->text();
    c.MailSenderAddress = EditSenderAddress->text();
    c.MailReplyName = EditReplyName->text();
    c.MailReplyAddress = EditReplyAddress->text();
    c.MailServer = EditMailServer->text();
    c.MailPort = ToInt(EditMailPort->text(), c.MailPort);
    c.MailLogin = EditMailLogin->text();
    c.MailPassword = EditMailPassword->text();
    c.UseSSL = ComboBoxUseSSL->currentIndex();
    c.MailFileFormat = ComboBoxFileFormat->currentIndex();
    c.MailGraphicsQuality = ComboBoxGraphicsQuality->currentIndex();
    c.MailAuthentication = ComboBoxMailAuth->currentText() == QStringLiteral("Да");
    c.UseProxy = CheckBoxUseProxy->isChecked();
    c.ProxyServer = EditProxyServer->text();
    // An unticked proxy's port is not checked: a text that is no port keeps
    // the stored value, as the settings file would read it back anyway.
    const int proxyPort = ToInt(EditProxyPort->text(), -1);
    // -1 stands for unreadable text; "70000" does parse, but the range test refuses it, so the
    // stored port stays.
    c.ProxyPort = proxyPort >= 0 && proxyPort <= 65535 ? proxyPort : c.ProxyPort;
    c.ProxyLogin = EditProxyLogin->text();
    c.ProxyPassword = EditProxyPassword->text();
    c.ProxyVersion = ComboBoxProxyVersion->currentIndex();
    c.ProxyAuthentication = ComboBoxProxyAuth->currentText() == QStringLiteral("Да");
}

// Changes four mail controls only, so log-in, password and proxy stay as typed, and nothing is
// stored yet. A preset with encryption 0 and authentication 1 makes TransportSettings demand
// STARTTLS.
void TMailSetupForm::ApplyPreset(const QString &server, const QString &port, int encryption, int authentication)
{
    EditMailServer->setText(server);
    EditMailPort->setText(port);
    ComboBoxUseSSL->setCurrentIndex(encryption);
    ComboBoxMailAuth->setCurrentIndex(authentication);
}

// Runs on the check box's toggled signal and by hand from the constructor and LoadFromConfig. The
// controls are only disabled and greyed: their texts stay and are still there when the box is
// ticked again.
void TMailSetupForm::CheckBoxUseProxyClick()
{
    const bool on = CheckBoxUseProxy->isChecked();
    const QList<QWidget *> controls{EditProxyServer, EditProxyPort,     EditProxyLogin,
                                    EditProxyPassword, ComboBoxProxyAuth, ComboBoxProxyVersion};
    for (QWidget *w : controls) {
        w->setEnabled(on);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, on ? Qt::white : QColor(0xC0, 0xC0, 0xC0));
        w->setPalette(pal);
    }
    for (QLabel *l : ProxyLabels)
        l->setEnabled(on);
}

// The menu opens under the button's lower left corner; popup returns at once, and the chosen
// action calls ApplyPreset later.
void TMailSetupForm::ButtonSetMailParamsClick()
{
    PopupMenuSetMailParams->popup(ButtonSetMailParams->mapToGlobal(QPoint(0, ButtonSetMailParams->height())));
}

// Copies the texts as typed, the ports unparsed, so that FailedFields judges what the user wrote
// and not a fallback number.
MailSetupCheck::TFields TMailSetupForm::Fields() const
{
    MailSetupCheck::TFields f;
    f.SenderAddress = EditSenderAddress->text();
    f.Server = EditMailServer->text();
    f.Port = EditMailPort->text();
    f.Login = EditMailLogin->text();
    f.UseProxy = CheckBoxUseProxy->isChecked();
    f.ProxyServer = EditProxyServer->text();
    f.ProxyPort = EditProxyPort->text();
    f.ProxyAuthentication = ComboBoxProxyAuth->currentText() == QStringLiteral("Да");
    f.ProxyLogin = EditProxyLogin->text();
    return f;
}

// Closes the dialog only when no check fails; otherwise one message names the failures and the
// form stays open with the input kept.
void TMailSetupForm::ButtonOkClick()
{
    const QStringList failed = MailSetupCheck::FailedFields(Fields());
    if (failed.isEmpty()) {
        accept();
        return;
    }
    // Each failed check brings its own line break, after the one that ends the heading.
    QString text = QStringLiteral("Ошибка в параметрах почты:\n");
    for (const QString &name : failed)
        text += QLatin1Char('\n') + name;
    AppMessageBox::ShowError(this, text);
}
