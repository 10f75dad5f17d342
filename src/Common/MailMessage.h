#pragma once
// The outgoing e-mail as bytes: headers checked and encoded, a text body in
// code page 1251 and one attachment. Addresses are parsed strictly, and the
// envelope recipients come out apart from the header text.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace MailMessage {

struct TAddress {
    QString Name; // display name, may be empty
    QString Addr; // plain addr-spec
};

// local@domain in the dot-atom form, ASCII only.
bool IsPlainAddrSpec(const QString &text);
// Comma-separated "addr", "Name <addr>" or "\"Name\" <addr>" items (empty
// items are skipped). False, with the offending item, on anything else.
bool ParseAddressList(const QString &text, QList<TAddress> &out, QString *badItem = nullptr);

// One header text as RFC 2047 "B" words when it is not plain printable
// ASCII, folded between words, in the charset CharsetFor gives.
QByteArray EncodeHeaderText(const QString &text);

// The mail's texts go in windows-1251. The fields the user types refuse
// what that code page cannot hold; a text the program put there that it
// cannot hold (a card's name as the attachment's) goes in UTF-8, which the
// message names, so the receiver still reads it whole rather than as "?".
QByteArray CharsetFor(const QString &text);
QByteArray EncodeText(const QString &text);

struct TFields {
    QString SenderName;
    QString SenderAddress;
    QString ReplyAddress; // the settings' reply list, may be empty
    QString To;
    QString Cc;
    QString Subject;
    QString Body;
    QString AttachmentName; // as the recipient sees it
    QByteArray Attachment;
};

struct TBuilt {
    QByteArray Message;      // CR LF lines, ready for DATA
    QString EnvelopeFrom;
    QStringList EnvelopeTo;  // To and Cc recipients, in that order
};

// False with a Russian text when an address does not parse; a field that
// holds CR or LF gives its label alone ("Тема", "Куда", ...).
bool Build(const TFields &fields, TBuilt &out, QString *error);

} // namespace MailMessage
