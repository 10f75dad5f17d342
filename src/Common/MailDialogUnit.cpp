/*
 * Shows the mail dialog and sends one file as the attachment of a letter, with the SMTP
 * conversation on a worker thread. The constructor builds the controls and fills them from the
 * configuration and the registry; SetMailData then puts the caller's values over those. SendMail
 * checks the fields, has MailMessage::Build make the letter and waits in a nested event loop while
 * SmtpTransport::Send runs. SetSending brackets that wait: it publishes the cancel object "Отмена"
 * uses, locks the other controls and keeps the count of running sends.
 */
#include "MailDialogUnit.h"

#include "AppMessageBox.h"
#include "CommonUnit.h"
#include "Cp1251Validator.h"
#include "ConfigUnit.h"
#include "MailMessage.h"
#include "MailSending.h"
#include "MailSetupDialogUnit.h"
#include "MessageFormUnit.h"
#include "ModalRunner.h"
#include "QuitState.h"
#include "platform/Registry.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QThread>
#include <QVBoxLayout>

namespace {

const char16_t kTelemetryKey[] = u"\\Software\\VB and VBA Program Settings\\Osk_Lab\\Telvexa";

QFont Bold(QFont f)
{
    f.setBold(true);
    return f;
}

// Line 0 is the attachment, the others its members, indented and gray; the
// size stands at the right edge.
class TFileLineDelegate : public QStyledItemDelegate {
public:
    TFileLineDelegate(const TMailForm *form, QListWidget *list) : QStyledItemDelegate(list), Form(form), List(list) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The highlight shows only while the list has the focus; without it a selected line is
        // drawn like its neighbours.
        const bool selected = List->hasFocus() && (option.state & QStyle::State_Selected);
        const QColor back = selected ? QColor(0, 0, 128) : Qt::white;
        const QColor fore = selected ? Qt::white : (index.row() == 0 ? Qt::black : QColor(0x80, 0x80, 0x80));
        p->save();
        p->fillRect(option.rect, back);
        p->setPen(fore);
        p->setFont(Bold(option.font));
        QString text = index.data().toString();
        if (index.row() > 0)
            text = QStringLiteral("    + ") + text;
        const QRect r = option.rect.adjusted(4, 0, -4, 0);
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
        // The size is asked of the form by row number at each paint, so the rows must stay in the
        // order SetMailData added them.
        p->drawText(r, Qt::AlignRight | Qt::AlignVCenter, Form->GetFileSizeText(index.row()));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only the width follows the text and the font; the height is fixed at 16, in keeping with
        // the uniform item sizes set on the list.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 16);
    }

private:
    const TMailForm *Form;
    QListWidget *List;
};

QComboBox *HistoryBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // The platform's completer would append a history entry to what is being
    // typed and leave it selected, so a click on "Отправить" sends to
    // addresses nobody chose this time; the history stays in the drop-down.
    box->setCompleter(nullptr);
    box->setFont(Bold(box->font()));
    return box;
}

// Replaces the drop-down and shows its first entry in the field; an empty history leaves the field
// blank.
void FillHistory(QComboBox *box, const QStringList &history)
{
    box->clear();
    box->addItems(history);
    if (!history.isEmpty())
        box->setCurrentIndex(0);
}

// Counts over all mail dialogs. Only SetSending changes it, on the GUI thread and not on the
// worker, so it needs no lock.
int RunningSends = 0;

// Writes the trimmed text back into the field, so what the user sees, what is sent and what
// SendMail later hands to the history are the same.
QString TrimField(QComboBox *box)
{
    const QString text = box->currentText().trimmed();
    box->setEditText(text);
    return text;
}

} // namespace

TMailForm::TMailForm(QWidget *owner) : TBusyDialog(owner)
{
    setWindowTitle(QStringLiteral("Почта"));
    setFixedSize(810, 518);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QWidget(this);
    top->setFixedHeight(85);
    auto *grid = new QGridLayout(top);
    grid->setContentsMargins(8, 6, 8, 4);
    EditMailAddress = HistoryBox(top);
    EditCopyToAddress = HistoryBox(top);
    EditMailSubject = HistoryBox(top);
    // The message says its text is windows-1251: what that code page cannot
    // hold would reach the receiver as "?", so it is refused as typed.
    GuardTypedText(EditMailSubject->lineEdit(), TypedText::TStore::Cp1251);
    grid->addWidget(new QLabel(QStringLiteral("Куда"), top), 0, 0);
    grid->addWidget(EditMailAddress, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Копия"), top), 1, 0);
    grid->addWidget(EditCopyToAddress, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Тема"), top), 2, 0);
    grid->addWidget(EditMailSubject, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(top);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setHandleWidth(3);
    auto *bodyPanel = new QWidget(splitter);
    auto *bodyLayout = new QVBoxLayout(bodyPanel);
    bodyLayout->setContentsMargins(8, 0, 8, 0);
    bodyLayout->addWidget(new QLabel(QStringLiteral("Текст"), bodyPanel));
    auto *body = new TTextMemo(bodyPanel);
    body->SetStore(TypedText::TStore::Cp1251);
    body->SetRefusesNul(true);
    MemoMailBody = body;
    MemoMailBody->setFont(Bold(MemoMailBody->font()));
    MemoMailBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bodyLayout->addWidget(MemoMailBody);
    auto *filePanel = new QWidget(splitter);
    filePanel->setMinimumHeight(32);
    auto *fileLayout = new QVBoxLayout(filePanel);
    fileLayout->setContentsMargins(8, 0, 8, 0);
    fileLayout->addWidget(new QLabel(QStringLiteral("Файлы"), filePanel));
    ListBoxFiles = new QListWidget(filePanel);
    ListBoxFiles->setFont(Bold(ListBoxFiles->font()));
    ListBoxFiles->setUniformItemSizes(true);
    // The list owns the delegate, while the delegate only borrows the form and calls it back when
    // painting.
    ListBoxFiles->setItemDelegate(new TFileLineDelegate(this, ListBoxFiles));
    fileLayout->addWidget(ListBoxFiles);
    splitter->addWidget(bodyPanel);
    splitter->addWidget(filePanel);
    // The file panel takes half of the middle area.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto *buttons = new QWidget(this);
    buttons->setFixedHeight(44);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(64, 9, 28, 10);
    ButtonMailSetup = new QPushButton(QStringLiteral("Настройка"), buttons);
    ButtonMailSend = new QPushButton(QStringLiteral("Отправить"), buttons);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), buttons);
    for (QPushButton *b : {ButtonMailSetup, ButtonMailSend, ButtonCancel})
        b->setFixedSize(120, 25);
    row->addWidget(ButtonMailSetup);
    row->addStretch(1);
    row->addWidget(ButtonMailSend);
    row->addSpacing(6);
    row->addWidget(ButtonCancel);
    layout->addWidget(buttons);

    // Disabling a container disables what is inside it, so `top` and `splitter` cover the fields,
    // the text and the file list. ButtonCancel is left out because it must stay usable during a
    // send.
    LockedWhileSending = {top, splitter, ButtonMailSetup, ButtonMailSend};
    connect(ButtonMailSend, &QPushButton::clicked, this, &TMailForm::ButtonMailSendClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TMailForm::ButtonCancelClick);
    connect(ButtonMailSetup, &QPushButton::clicked, this, &TMailForm::ButtonMailSetupClick);
    // Comes last because it writes into the three boxes created above.
    FormCreate();
}

// Later steps override earlier ones: the histories first, then the registry's recipient if there
// is one, then the fixed subject. SetMailData, called afterwards, can replace both texts again.
void TMailForm::FormCreate()
{
    const TConfigFile &config = GlobalConfig();
    FillHistory(EditMailAddress, config.mailaddress);
    FillHistory(EditCopyToAddress, config.mailcopyaddress);
    FillHistory(EditMailSubject, config.mailsubject);
    const QString key = QString::fromUtf16(kTelemetryKey);
    QString recipient = ReadRegistryString(RegistryRoot::CurrentUser, key, QStringLiteral("EMail"));
    // The current user's value wins; the machine-wide one is read only when that is empty.
    if (recipient.isEmpty())
        recipient = ReadRegistryString(RegistryRoot::LocalMachine, key, QStringLiteral("EMail"));
    if (!recipient.isEmpty())
        EditMailAddress->setEditText(recipient);
    // Replaces the subject FillHistory has just shown; the earlier subjects stay in the drop-down.
    EditMailSubject->setEditText(QStringLiteral("Заключение VornDesk"));
}

// An empty subject or recipient leaves what FormCreate put there. The attachment and the file list
// are replaced at each call, and a null `files` shows the attachment alone.
void TMailForm::SetMailData(const QString &subject, const QString &recipient, const QString &attachment,
                            const MailArchive::TSentFiles *files)
{
    if (!subject.isEmpty())
        EditMailSubject->setEditText(subject);
    if (!recipient.isEmpty())
        EditMailAddress->setEditText(recipient);
    AttachmentPath = attachment;
    // Measured once for display; SendMail reads the file afresh when it sends.
    AttachmentSize = GetFileSizeByName(attachment);
    FileList = files;
    ListBoxFiles->clear();
    ListBoxFiles->addItem(QFileInfo(attachment).fileName());
    if (files)
        for (const auto &entry : *files)
            ListBoxFiles->addItem(QFileInfo(entry.first).fileName());
}

QString TMailForm::GetFileSizeText(int line) const
{
    if (line == 0)
        return QStringLiteral("Всего: ") + QString::number(AttachmentSize) + QStringLiteral(" байт(а)");
    if (!FileList || line > FileList->size())
        return QString();
    return QString::number(FileList->at(line - 1).second) + QStringLiteral(" байт(а)");
}

// Blocks its caller until the send is over but keeps the windows responding through a nested event
// loop. Returns true only when neither the connect step nor the send step failed; in both cases
// the user has been shown a message before it returns.
bool TMailForm::SendMail()
{
    Steps.clear();
    TMessageForm progress(this);
    progress.show();
    progress.SetText(QStringLiteral("Отправка почты..."));
    // Must run on the GUI thread, as it changes Steps and the progress window; the worker
    // therefore queues its call to it.
    auto step = [this, &progress](const QString &text) {
        Steps << text;
        progress.SetProgress(text, 0, 0);
    };
    step(QStringLiteral("Подготовка письма"));

    TConfigFile &config = GlobalConfig();
    // A copy, so the letter and the connection use one set of settings from start to end, even
    // though events are handled during the wait.
    const TMailConfig mail = config.Mail;
    QString error;
    bool ok = false;
    // One pass that leaves at its first failure with the step's text.
    do {
        if (!mail.IsComplete()) {
            error = QStringLiteral("Параметры почтового подключения не настроены\n");
            break;
        }
        // Trimming comes before the test for emptiness, so a field of blanks counts as empty.
        // These checks need neither the file nor the server and so come first.
        const QString to = TrimField(EditMailAddress);
        if (to.isEmpty()) {
            error = QStringLiteral("Не указан адрес назначения\n");
            break;
        }
        const QString subject = TrimField(EditMailSubject);
        if (subject.isEmpty()) {
            error = QStringLiteral("Не указана тема письма\n");
            break;
        }
        const QString cc = TrimField(EditCopyToAddress);
        const QString sendError = QStringLiteral("Ошибка при отправке почты:\n");

        MailMessage::TFields fields;
        fields.SenderName = mail.MailSenderName;
        fields.SenderAddress = mail.MailSenderAddress;
        fields.ReplyAddress = mail.MailReplyAddress;
        fields.To = to;
        fields.Cc = cc;
        fields.Subject = subject;
        fields.Body = MemoText(*MemoMailBody);
        fields.AttachmentName = QFileInfo(AttachmentPath).fileName();
        QFile file(AttachmentPath);
        if (!file.open(QIODevice::ReadOnly)) {
            error = sendError + QStringLiteral("Невозможно прочитать файл: ") + AttachmentPath;
            break;
        }
        fields.Attachment = file.readAll();
        MailMessage::TBuilt built;
        QString buildError;
        // Build also refuses malformed addresses and line breaks, so such a letter fails before a
        // connection is tried.
        if (!MailMessage::Build(fields, built, &buildError)) {
            error = sendError + buildError;
            break;
        }

        step(QStringLiteral("Подключение"));
        const SmtpTransport::TSettings settings = MailSending::TransportSettings(mail);
        SmtpTransport::TResult result;
        // Lives on this stack while the worker holds its address, so this block must not be left
        // before worker->wait() has returned.
        SmtpTransport::TCancel cancel;
        // The lambda takes the locals by reference: `result` is written on the worker and read
        // here only after wait().
        QThread *worker = QThread::create([&] {
            result = SmtpTransport::Send(
                settings, built.EnvelopeFrom, built.EnvelopeTo, built.Message,
                [&progress, &step] {
                    // The callback is called during the send, off the GUI thread; the queued call
                    // carries the step over to the thread of the progress window.
                    QMetaObject::invokeMethod(&progress, [&step] { step(QStringLiteral("Отправка")); },
                                              Qt::QueuedConnection);
                },
                &cancel);
        });
        // Only "Отмена" stays in reach: it ends the send, and the program's
        // end at the system's word presses it too.
        SetSending(&cancel);
        {
            const QuitState::TWaitStop stopOnQuit([this] { ButtonCancel->click(); });
            QEventLoop loop;
            // Connected before start(). The signal comes from the worker's thread and is queued
            // for this one, so a send that ends at once still ends the loop once exec() runs.
            connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
            worker->start();
            loop.exec();
        }
        // The loop also ends when the program is asked to quit: the send goes
        // with it rather than holding the program until a time-out.
        if (!worker->isFinished())
            cancel.Cancel();
        // Needed even after the loop has ended: the worker uses `result`, `built`, `settings` and
        // `cancel` by reference until it finishes.
        worker->wait();
        delete worker;
        // Clears the pointer before `cancel` goes out of scope and unlocks the controls, so a
        // later "Отмена" closes the dialog again.
        SetSending(nullptr);
        // The failed step only chooses the heading of the message; the transport's own text
        // follows it.
        if (result.FailedStep == SmtpTransport::TStep::Connect) {
            error = QStringLiteral("Ошибка при подключении к почтовому серверу:\n") + result.Error;
            break;
        }
        if (result.FailedStep == SmtpTransport::TStep::Send) {
            error = sendError + result.Error;
            break;
        }
        step(QStringLiteral("Отключение"));
        ok = true;
    } while (false);

    progress.hide();
    // Reached after a failure too, so the entries of a send that did not go through are also
    // handed to the history.
    MailSending::AddToHistory(EditMailAddress->currentText(), config.mailaddress);
    MailSending::AddToHistory(EditCopyToAddress->currentText(), config.mailcopyaddress);
    MailSending::AddToHistory(EditMailSubject->currentText(), config.mailsubject);
    if (ok)
        AppMessageBox::Show(this, QStringLiteral("Письмо успешно отправлено"), QStringLiteral("Инфо"),
                            AppMessageBox::IconInformation);
    else
        AppMessageBox::ShowError(this, error);
    return ok;
}

// A failed send leaves the dialog open with everything typed, ready for another try.
void TMailForm::ButtonMailSendClick()
{
    if (SendMail())
        done(QDialog::Accepted);
}

// During a send this only asks it to stop; the dialog stays open and SendMail returns by its usual
// path. Otherwise it closes the dialog.
void TMailForm::ButtonCancelClick()
{
    if (RunningSend)
        RunningSend->Cancel();
    else
        done(QDialog::Rejected);
}

// Calls must come in pairs, first with the cancel object and then with null: each null call takes
// one off the shared count. IsSending, and with it Busy, follows the pointer set here.
void TMailForm::SetSending(SmtpTransport::TCancel *cancel)
{
    RunningSend = cancel;
    RunningSends += cancel ? 1 : -1;
    for (QWidget *w : LockedWhileSending)
        w->setEnabled(!cancel);
}

int TMailForm::SendsRunning()
{
    return RunningSends;
}

// The dialog edits its own state, and the configuration changes only when it is accepted. The next
// SendMail copies the settings anew and so uses the new ones.
void TMailForm::ButtonMailSetupClick()
{
    TMailSetupForm setup(this);
    setup.LoadFromConfig(GlobalConfig().Mail);
    if (ModalRunner::Exec(setup) == QDialog::Accepted)
        setup.StoreToConfig(GlobalConfig().Mail);
}
