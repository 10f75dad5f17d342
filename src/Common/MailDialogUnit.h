#pragma once
// The mail dialog: sends one prepared file as the single attachment of an
// e-mail. The caller hands it subject, recipient, attachment and the list
// of the attachment's members, runs it modally and frees it. The SMTP
// conversation runs on a worker thread under the progress window; while it
// runs, "Отмена" ends it and nothing closes the dialog.
#include "MailArchive.h"

#include "BusyDialog.h"

class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QWidget;
namespace SmtpTransport {
class TCancel;
}

class TMailForm : public TBusyDialog {
    Q_OBJECT
public:
    explicit TMailForm(QWidget *owner = nullptr);

    // The list is not copied: the caller keeps it alive and unchanged while
    // the dialog is open.
    void SetMailData(const QString &subject, const QString &recipient, const QString &attachment,
                     const MailArchive::TSentFiles *files);
    bool SendMail();
    QString GetFileSizeText(int line) const;

    void ButtonMailSendClick();
    void ButtonCancelClick();
    void ButtonMailSetupClick();

    QString GetAttachmentPath() const { return AttachmentPath; }
    int64_t GetAttachmentSize() const { return AttachmentSize; }
    // The second line of the progress window at each step of the last send.
    QStringList SendSteps() const { return Steps; }
    bool IsSending() const { return RunningSend != nullptr; }
    // Sends under way in any mail dialog: the main window does not close
    // under one.
    static int SendsRunning();

    QComboBox *EditMailAddress, *EditCopyToAddress, *EditMailSubject;
    QPlainTextEdit *MemoMailBody;
    QListWidget *ListBoxFiles;
    QPushButton *ButtonMailSetup, *ButtonMailSend, *ButtonCancel;

protected:
    // Hidden mid-send, the dialog would free the windows under it while the
    // send goes on; "Отмена" is the way out.
    bool Busy() const override { return IsSending(); }

private:
    void FormCreate();
    void SetSending(SmtpTransport::TCancel *cancel);
    SmtpTransport::TCancel *RunningSend = nullptr;
    QList<QWidget *> LockedWhileSending;
    QString AttachmentPath;
    int64_t AttachmentSize = 0;
    const MailArchive::TSentFiles *FileList = nullptr;
    QStringList Steps;
};
