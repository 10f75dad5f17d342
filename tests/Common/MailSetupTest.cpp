// The mail settings dialog: loading and storing, the OK check, the presets
// and the proxy controls.
#include "Common/AppMessageBox.h"
#include "Common/MailSetupDialogUnit.h"
#include "TestApp.h"
#include "WaitFor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

#include <gtest/gtest.h>

TEST(MailSetupCheck, IntegersAreReadAsThePlatformReadsThem)
{
    // The cases fix which spellings count as an integer: leading blanks, a sign and a hexadecimal
    // prefix are read, a trailing blank is not. "$1F" gives 1 * 16 + 15 = 31. The eleven-digit
    // number is refused although the int64_t result could hold it, so the accepted range is
    // narrower than the result's type.
    const struct {
        const char *Text;
        bool Ok;
        int64_t Value;
    } cases[] = {
        {"25", true, 25},      {"  465", true, 465}, {"+587", true, 587}, {"$1F", true, 31},  {"0x1f", true, 31},
        {"-1", true, -1},      {"25 ", false, 0},    {"abc", false, 0},   {"", false, 0},     {"0x", false, 0},
        {"1e3", false, 0},     {"99999999999", false, 0},
    };
    for (const auto &c : cases) {
        int64_t v = 0;
        EXPECT_EQ(MailSetupCheck::StrToInt(QString::fromLatin1(c.Text), v), c.Ok) << c.Text;
        // The value is compared just for accepted texts. The 0 beside a refused text is a filler,
        // and nothing here fixes what StrToInt leaves in v when it fails.
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
    // 65535 is the highest port accepted. "-1" parses as an integer in the table above and is
    // still no port, so the range is checked on top of the parsing.
    EXPECT_TRUE(MailSetupCheck::IsPortText(QStringLiteral("65535")));
    EXPECT_FALSE(MailSetupCheck::IsPortText(QStringLiteral("65536")));
    EXPECT_FALSE(MailSetupCheck::IsPortText(QStringLiteral("-1")));
}

TEST(MailSetupCheck, FailedChecksAreNamedInOrder)
{
    MailSetupCheck::TFields ok;
    ok.SenderAddress = QStringLiteral(" "); // not trimmed: a blank passes
    ok.Server = QStringLiteral("smtp.example");
    ok.Port = QStringLiteral("25");
    ok.Login = QStringLiteral("doctor");
    EXPECT_TRUE(MailSetupCheck::FailedFields(ok).isEmpty());

    // The fields not set here stay empty, so each unconditional check fails at once. Comparing
    // whole lists fixes the order of the names too, which is the order the user reads them in the
    // box.
    MailSetupCheck::TFields bad;
    bad.Port = QStringLiteral("65536");
    EXPECT_EQ(MailSetupCheck::FailedFields(bad),
              (QStringList{QStringLiteral("Адрес_Отправителя"), QStringLiteral("Почтовый_Сервер"),
                           QStringLiteral("Порт_Почтового_Сервера"), QStringLiteral("Пользователь_Почтового_Сервера")}));

    // Copied from the passing set, so that a name in the list can come from a proxy check alone.
    MailSetupCheck::TFields proxy = ok;
    proxy.ProxyPort = QStringLiteral("x");
    EXPECT_TRUE(MailSetupCheck::FailedFields(proxy).isEmpty()); // proxy not ticked
    // Ticking the proxy brings two checks into force: the server is still empty and "x" is no port
    // number.
    proxy.UseProxy = true;
    EXPECT_EQ(MailSetupCheck::FailedFields(proxy),
              (QStringList{QStringLiteral("Proxy_Сервер"), QStringLiteral("Порт_Proxy_Сервера")}));
    proxy.ProxyServer = QStringLiteral("proxy");
    proxy.ProxyPort = QStringLiteral("1080");
    EXPECT_TRUE(MailSetupCheck::FailedFields(proxy).isEmpty()); // no proxy log-in without its authentication
    // The proxy log-in was empty all along. It becomes required when authentication is switched
    // on.
    proxy.ProxyAuthentication = true;
    EXPECT_EQ(MailSetupCheck::FailedFields(proxy), QStringList{QStringLiteral("Пользователь_Proxy_Сервера")});
}

TEST(MailSetupForm, LoadsStoresAndLimitsTheLists)
{
    TestApp::EnsureApp();
    TMailConfig c;
    c.MailSenderName = QStringLiteral("Клиника");
    c.MailSenderAddress = QStringLiteral("clinic@example.org");
    c.MailServer = QStringLiteral("smtp.example.org");
    c.MailPort = 587;
    c.MailLogin = QStringLiteral("clinic");
    c.MailPassword = QStringLiteral("pw");
    // Both values lie past the end of their lists. Loading selects the last entry instead, so
    // storing gives back the index of that entry: 7 becomes 4 and 9 becomes 2.
    c.UseSSL = 7;
    c.ProxyVersion = 9;
    c.ProxyPort = 1080;
    c.MailGraphicsQuality = 3;
    TMailSetupForm form;
    form.LoadFromConfig(c);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Настройка Почты"));
    EXPECT_EQ(form.ComboBoxUseSSL->currentText(), QStringLiteral("TLS v1"));
    EXPECT_EQ(form.ComboBoxProxyVersion->currentText(), QStringLiteral("Socks v5"));
    EXPECT_EQ(form.EditMailPort->text(), QStringLiteral("587"));
    EXPECT_EQ(form.EditMailPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.ComboBoxGraphicsQuality->currentText(), QStringLiteral("300 dpi"));
    // A fresh configuration, so the values compared below must have come through the form's
    // controls.
    TMailConfig back;
    form.StoreToConfig(back);
    EXPECT_EQ(back.UseSSL, 4);
    EXPECT_EQ(back.ProxyVersion, 2);
    EXPECT_EQ(back.MailPort, 587);
    EXPECT_EQ(back.MailSenderName, c.MailSenderName);
    EXPECT_EQ(back.MailPassword, c.MailPassword);
    EXPECT_TRUE(back.MailAuthentication);

    // The proxy controls follow the check box.
    EXPECT_FALSE(form.EditProxyServer->isEnabled());
    EXPECT_FALSE(form.ProxyLabels.first()->isEnabled());
    // setChecked emits the toggle signal as a click would, so the controls change state without
    // the form being shown.
    form.CheckBoxUseProxy->setChecked(true);
    EXPECT_TRUE(form.EditProxyServer->isEnabled());
    EXPECT_TRUE(form.ComboBoxProxyVersion->isEnabled());
    // Being enabled is not enough: the background of the edit has to be white as well.
    EXPECT_EQ(form.EditProxyServer->palette().color(QPalette::Base), QColor(Qt::white));
}

// On a screen that holds it, the form stands as laid out: 742 x 493, each
// group 726 wide at left 8 from its top, the buttons 120 x 25 at 236 and
// 380, top 458 (the groups lie on a page that only scrolls on a smaller
// screen).
TEST(MailSetupForm, StandsAsLaidOutWhereTheScreenHoldsIt)
{
    TestApp::EnsureApp();
    TMailSetupForm form;
    // The form is shown before anything is measured, because Qt settles the final geometry of a
    // window and its layouts on showing.
    form.show();
    EXPECT_EQ(form.size(), QSize(742, 493));
    // Gives a widget's rectangle in the form's coordinates. pos() would not do, since it is
    // relative to the direct parent, and the groups lie on a page inside the form.
    auto placed = [&form](const QWidget *w) { return QRect(w->mapTo(&form, QPoint(0, 0)), w->size()); };
    EXPECT_EQ(placed(form.ButtonOk), QRect(236, 458, 120, 25));
    EXPECT_EQ(placed(form.ButtonCancel), QRect(380, 458, 120, 25));
    QList<int> tops;
    for (const QGroupBox *g : form.findChildren<QGroupBox *>()) {
        EXPECT_EQ(placed(g).left(), 8);
        EXPECT_EQ(g->width(), 726);
        tops << placed(g).top();
    }
    // findChildren follows the object tree and not the position on screen, so the tops are sorted
    // before they are compared.
    std::sort(tops.begin(), tops.end());
    EXPECT_EQ(tops, (QList<int>{4, 84, 164, 268, 372}));
    form.close();
}

TEST(MailSetupForm, PresetsFillServerPortEncryptionAndAuthentication)
{
    TestApp::EnsureApp();
    int tls = 0;
    // Ties the columns of the preset table together: port 465 goes with encryption 4, and the
    // other presets use port 25 with encryption 0. A new preset with another port fails here until
    // the rule is extended.
    for (const TMailPreset &p : kMailPresets) {
        EXPECT_EQ(p.Authentication, 1);
        if (QByteArray(p.Port) == "465") {
            EXPECT_EQ(p.Encryption, 4);
            ++tls;
        } else {
            EXPECT_EQ(QByteArray(p.Port), QByteArray("25"));
            EXPECT_EQ(p.Encryption, 0);
        }
    }
    EXPECT_EQ(tls, 1);
    TMailSetupForm form;
    // Typed before the preset is chosen, to show at the end that a preset leaves the log-in alone.
    form.EditMailLogin->setText(QStringLiteral("kept"));
    // One menu entry per preset. It is an ASSERT because last() below must not be called on an
    // empty list.
    ASSERT_EQ(form.PopupMenuSetMailParams->actions().size(), kMailPresetCount);
    form.PopupMenuSetMailParams->actions().last()->trigger();
    // The last menu entry has to match entry 4 of the table, so a preset added at the end changes
    // the index needed here.
    EXPECT_EQ(form.EditMailServer->text(), QString::fromLatin1(kMailPresets[4].Host));
    EXPECT_EQ(form.EditMailPort->text(), QStringLiteral("465"));
    EXPECT_EQ(form.ComboBoxUseSSL->currentText(), QStringLiteral("TLS v1"));
    EXPECT_EQ(form.ComboBoxMailAuth->currentText(), QStringLiteral("Да"));
    EXPECT_EQ(form.EditMailLogin->text(), QStringLiteral("kept"));
}

TEST(MailSetupForm, OkStaysOpenWithTheFailedFieldsListed)
{
    TestApp::EnsureApp();
    QList<AppMessageBox::TRequest> boxes;
    // The hook answers in place of a real box, so ButtonOkClick returns without a user. It holds a
    // reference to the local list and is therefore put back before the test ends.
    const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r;
        return int(AppMessageBox::mrOk);
    });
    TMailSetupForm form;
    // The default configuration leaves address, server and log-in empty. With "abc" as the port,
    // four checks fail.
    form.LoadFromConfig(TMailConfig());
    form.EditMailPort->setText(QStringLiteral("abc"));
    form.ButtonOkClick();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().Text, QStringLiteral("Ошибка в параметрах почты:\n\nАдрес_Отправителя\nПочтовый_Сервер\n"
                                                 "Порт_Почтового_Сервера\nПользователь_Почтового_Сервера"));
    EXPECT_EQ(boxes.first().Caption, QStringLiteral("Ошибка"));
    // 0 equals QDialog::Rejected and is also the result of a dialog that has not finished, so OK
    // did not accept the form.
    EXPECT_EQ(form.result(), 0);
    form.EditSenderAddress->setText(QStringLiteral("a@b.example"));
    form.EditMailServer->setText(QStringLiteral("smtp.example"));
    form.EditMailPort->setText(QStringLiteral("25"));
    form.EditMailLogin->setText(QStringLiteral("user"));
    form.ButtonOkClick();
    // Still the one box from the first attempt: a passing check closes the form without a message.
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    AppMessageBox::SetHook(previous);
}

// Every field is a line of the settings file: a pasted line feed is refused
// with the box (it would start a setting nobody made), and so is what code
// page 1251 cannot hold, except in the passwords, which are sealed as typed.
TEST(MailSetupForm, FieldsTakeOneLineOfTheSettingsFile)
{
    TestApp::EnsureApp();
    QStringList boxes;
    const AppMessageBox::THook old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    TMailSetupForm form;
    const QString lineFeed = QStringLiteral("Введённый текст не принят: эти символы нельзя сохранить в этом поле:\n"
                                            "перевод строки");
    for (QLineEdit *e : {form.EditSenderName, form.EditReplyAddress, form.EditMailServer, form.EditMailPassword,
                         form.EditProxyServer}) {
        SCOPED_TRACE(e->objectName().toStdString());
        e->setText(QStringLiteral("smtp"));
        // setText leaves the cursor at the end, so accepted text would follow "smtp". The
        // insertion is refused whole: not even the part after the line feed gets in.
        e->insert(QStringLiteral("\nMailServer = evil.example"));
        EXPECT_EQ(e->text(), QStringLiteral("smtp"));
        // The box is waited for, so it may come after insert() has returned.
        EXPECT_TRUE(TestWait::WaitFor([&] { return boxes.contains(lineFeed); }));
        // Cleared so that the next field has to bring its own box.
        boxes.clear();
    }
    form.EditSenderName->insert(QStringLiteral("Ω"));
    EXPECT_EQ(form.EditSenderName->text(), QStringLiteral("smtp"));
    // The password takes the letter the sender name has just refused, though it refused the line
    // feed in the loop above.
    form.EditMailPassword->insert(QStringLiteral("Ω"));
    EXPECT_EQ(form.EditMailPassword->text(), QStringLiteral("smtpΩ"));
    // Two insertions, one box: it belongs to the sender name.
    EXPECT_TRUE(TestWait::WaitFor([&] { return boxes.size() == 1; }));
    AppMessageBox::SetHook(old);
}
