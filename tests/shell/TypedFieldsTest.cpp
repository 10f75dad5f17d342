// Every field whose typed text reaches a card, the settings file or a mail,
// fed what a pasted text may hold: a NUL, another control character, a line
// feed, a tab, the noncharacters XML 1.0 cannot hold and a letter outside
// the code pages. Each is kept whole through the save and the next read (or
// the mail's arrival), or refused where it is pasted, with the box that
// names it: never stored as "?", cut at the NUL or split into another line;
// an XML card stays one that another XML reader takes. What the field held
// before (a name outside the header's code page, saved earlier) changes
// nothing of that.
#include "../cardview/CardViewTestCards.h"
#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/ConfigUnit.h"
#include "Common/MailDialogUnit.h"
#include "Common/MailSending.h"
#include "Common/MailSetupDialogUnit.h"
#include "Common/ReportEditFormUnit.h"
#include "Common/TypedText.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "cardview/ConclusionPage.h"
#include "cardview/InfoPage.h"
#include "cardview/PacientInfoEditUnit.h"
#include "fullecg/RawNewFragmentDialogUnit.h"
#include "shell/ConfigEditFormUnit.h"
#include "OtherXmlReader.h"
#include "SmtpTestServer.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kBefore = QStringLiteral("Ab");

// Pastes `text` at the end of the field, as the clipboard does.
void Paste(QWidget *field, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->end(false);
        line->insert(text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(field)) {
        memo->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(text);
        memo->paste();
    } else {
        ADD_FAILURE() << "no text field";
    }
}

// The field's text before the paste, as the user would have typed it.
void SetText(QWidget *field, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->setText(text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(field)) {
        memo->selectAll();
        memo->insertPlainText(text);
    }
}

// The settings as the next start reads them from the file.
TConfigFile SettingsReadBack()
{
    const QString path = TestPaths::ScratchDir() + QStringLiteral("/vorndesk.ini");
    QString error;
    EXPECT_TRUE(SaveSettingsToFile(GlobalConfig(), path, &error)) << error.toStdString();
    TConfigFile read;
    EXPECT_TRUE(LoadSettingsFromFile(read, path));
    return read;
}

// The header's value, its encoded words read back in their charset.
QString DecodedHeader(const QByteArray &message, const QByteArray &name)
{
    const QByteArray head = message.left(message.indexOf("\r\n\r\n")).replace("\r\n ", " ");
    QByteArray value;
    for (const QByteArray &line : head.split('\n'))
        if (line.startsWith(name + ": "))
            value = line.mid(name.size() + 2).trimmed();
    QString out;
    for (const QByteArray &word : value.split(' ')) {
        const QList<QByteArray> parts = word.split('?');
        if (parts.size() != 5 || parts[2] != "B")
            return QString::fromLatin1(value);
        const QByteArray bytes = QByteArray::fromBase64(parts[3]);
        out += parts[1] == "utf-8" ? QString::fromUtf8(bytes) : CodePage::FromCp1251(bytes);
    }
    return out;
}

// The text part of a message as the receiving mail reader decodes it, in
// the charset it names.
QString DecodedBody(const QJsonObject &event)
{
    QByteArray charset;
    const QByteArray bytes = TSmtpTestServer::Text(event, &charset);
    return charset == "utf-8" ? QString::fromUtf8(bytes) : CodePage::FromCp1251(bytes);
}

class TypedFields : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Server = TSmtpTestServer::StartShared(StartError); }
    static void TearDownTestSuite()
    {
        TSmtpTestServer::StopShared();
        Server = nullptr;
    }
    void SetUp() override
    {
        TestApp::EnsureApp();
        ASSERT_TRUE(StartError.isEmpty()) << qPrintable(StartError);
        Saved = GlobalConfig();
        Server->UseStartTls(GlobalConfig().Mail, QStringLiteral("holter@sender.example"));
        GlobalConfig().Mail.UseProxy = false;
        MailSending::SetTuning({Server->CaFile, 5000});
        AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r.Text;
            return int(AppMessageBox::mrOk);
        });
    }
    void TearDown() override
    {
        AppMessageBox::SetHook({});
        MailSending::SetTuning({});
        GlobalConfig() = Saved;
    }

    // The mail dialog with the field `pick` chooses holding kBefore, typed
    // into by `type`, sent; the message that arrived, as the server tells it.
    QJsonObject Mail(const std::function<QWidget *(TMailForm &)> &pick, const std::function<void(QWidget *)> &type)
    {
        const QString attachment = TestPaths::ScratchDir() + QStringLiteral("/Карта.vorn");
        EXPECT_TRUE(TestFiles::WriteBytes(attachment, "PK"));
        TMailForm form;
        form.SetMailData(QStringLiteral("Тема"), QStringLiteral("expert@remote.example"), attachment, nullptr);
        form.MemoMailBody->setPlainText(QStringLiteral("Текст"));
        QWidget *field = pick(form);
        SetText(field, kBefore);
        type(field);
        QApplication::processEvents();
        const qsizetype before = Server->Events(QStringLiteral("data")).size();
        const QStringList told = Boxes;
        EXPECT_TRUE(form.SendMail());
        Boxes = told;
        const QList<QJsonObject> data = Server->Events(QStringLiteral("data"));
        return data.size() == before + 1 ? data.last() : QJsonObject();
    }

    // A card opened in its window, the patient dialog's field `pick`
    // chooses holding kBefore (or, `keepStored`, what the card holds) and
    // typed into, "Сохранить", the card saved; the info value `key` as the
    // card file then gives it. An XML card is read by another XML reader
    // too, whose text of `key` goes to `otherReader` (its refusal, when it
    // refuses the card).
    QString PatientField(const QString &card, QLineEdit *TPacientInfoEditForm::*pick, const char *key,
                         const std::function<void(QWidget *)> &type, bool keepStored = false)
    {
        auto view = std::make_unique<TCardView>(nullptr, card, nullptr, false, false);
        EXPECT_TRUE(view->Card()->IsLoaded());
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<TPacientInfoEditForm *>(QApplication::activeModalWidget());
            if (!form) {
                ADD_FAILURE() << "no patient dialog";
                return;
            }
            if (!keepStored)
                SetText(form->*pick, kBefore);
            type(form->*pick);
            QApplication::processEvents();
            form->ButtonSave->click();
        });
        view->InfoPage()->ButtonChangeInfo->click();
        EXPECT_TRUE(view->SaveCardChanges());
        view.reset();
        if (card.endsWith(QStringLiteral(".vorn"))) {
            QString error;
            const auto texts = OtherXmlReader::LeafTexts(card, error);
            OtherReader = error.isEmpty() ? OtherXmlReader::LeafText(texts, QString::fromUtf8(key)) : error;
        }
        TEcgCard read;
        EXPECT_EQ(read.LoadCard(card, false), 0);
        return read.GetInfoValue(QString::fromUtf8(key));
    }

    // A copy of `card` of its own for one run.
    static QString Copy(const QString &card)
    {
        const QString copy = TestPaths::ScratchDir() + QStringLiteral("/") + QFileInfo(card).fileName();
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(card, copy));
        return copy;
    }

    // The conclusion typed on its page, the card saved and read again.
    QString Conclusion(const QString &card, const std::function<void(QWidget *)> &type)
    {
        auto view = std::make_unique<TCardView>(nullptr, card, nullptr, false, false);
        EXPECT_TRUE(view->Card()->IsLoaded());
        QPlainTextEdit *memo = view->ConclusionPage()->ReportEdit;
        SetText(memo, kBefore);
        type(memo);
        QApplication::processEvents();
        EXPECT_TRUE(view->SaveCardChanges());
        view.reset();
        TEcgCard read;
        EXPECT_EQ(read.LoadCard(card, false), 0);
        return read.GetReportText();
    }

    static TSmtpTestServer *Server;
    static QString StartError;
    TConfigFile Saved;
    QStringList Boxes;
    QString OtherReader;
};

TSmtpTestServer *TypedFields::Server = nullptr;
QString TypedFields::StartError;

} // namespace

TEST_F(TypedFields, EachIsKeptWholeOrRefusedAsPasted)
{
    const QString xmlCard = CardViewTest::MakeXmlCard(30, 2, 5, QStringLiteral("typed.vorn"));
    ASSERT_FALSE(xmlCard.isEmpty());
    const QString legacyCard = CardViewTest::WriteLegacy(CardViewTest::StCardWriter(30), QStringLiteral("typed.ecg"));
    ASSERT_FALSE(legacyCard.isEmpty());
    // An XML card whose name and address, beyond the header's code page,
    // were saved before: the dialog opens showing them.
    const QString stored = CardViewTest::MakeXmlCard(30, 2, 5, QStringLiteral("stored.vorn"));
    ASSERT_FALSE(stored.isEmpty());
    const QString storedName = QStringLiteral("Әлиева Ә.");
    const QString storedAddress = QStringLiteral("Алматы, ул. Әуезова 5");
    {
        TEcgCard card;
        ASSERT_EQ(card.LoadCard(stored, false), 0);
        card.SetInfoValue(QStringLiteral("Имя"), storedName);
        card.SetInfoValue(QStringLiteral("Адрес"), storedAddress);
        ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    }

    using TRun = std::function<QString(const std::function<void(QWidget *)> &)>;
    const struct {
        const char *Name;
        bool OneLine, Unicode;
        TRun Run;
        bool KeepsNul = true; // in a text of many lines
        QString Before = kBefore; // what the field held before the paste
    } fields[] = {
        {"mail subject", true, false,
         [&](auto type) {
             return DecodedHeader(
                 TSmtpTestServer::Content(Mail([](TMailForm &f) { return f.EditMailSubject->lineEdit(); }, type)),
                 "Subject");
         }},
        // MIME text may not carry a NUL.
        {"mail text", false, false,
         [&](auto type) { return DecodedBody(Mail([](TMailForm &f) { return f.MemoMailBody; }, type)); }, false},
        {"patient name, XML card", true, true,
         [&](auto type) { return PatientField(xmlCard, &TPacientInfoEditForm::EditPatientName, "Имя", type); }},
        {"patient address, XML card", true, true,
         [&](auto type) { return PatientField(xmlCard, &TPacientInfoEditForm::EditPatientAddress, "Адрес", type); }},
        {"registration number", true, false,
         [&](auto type) { return PatientField(xmlCard, &TPacientInfoEditForm::EditRegNumber, "Рег_номер", type); }},
        {"patient name, XML card stored beyond the header's code page", true, true,
         [&](auto type) {
             return PatientField(Copy(stored), &TPacientInfoEditForm::EditPatientName, "Имя", type, true);
         },
         true, storedName},
        {"patient address, XML card stored beyond the header's code page", true, true,
         [&](auto type) {
             return PatientField(Copy(stored), &TPacientInfoEditForm::EditPatientAddress, "Адрес", type, true);
         },
         true, storedAddress},
        {"registration number, XML card stored beyond the header's code page", true, false,
         [&](auto type) {
             return PatientField(Copy(stored), &TPacientInfoEditForm::EditRegNumber, "Рег_номер", type);
         }},
        {"patient name, legacy card", true, false,
         [&](auto type) { return PatientField(legacyCard, &TPacientInfoEditForm::EditPatientName, "Имя", type); }},
        {"doctor, legacy card", true, false,
         [&](auto type) { return PatientField(legacyCard, &TPacientInfoEditForm::EditDoctorName, "Лечащий_врач", type); }},
        // No memo takes a NUL: its readers end the text there.
        {"conclusion, XML card", false, false, [&](auto type) { return Conclusion(xmlCard, type); }, false},
        {"conclusion, legacy card", false, false, [&](auto type) { return Conclusion(legacyCard, type); }, false},
        {"label name", true, false,
         [&](auto type) {
             GlobalConfig().RawSampleLabelNames.clear();
             TRawNewFragmentDialog dialog(nullptr, nullptr);
             dialog.SetName(kBefore);
             type(dialog.EditName);
             QApplication::processEvents();
             dialog.ButtonOkClick();
             return SettingsReadBack().RawSampleLabelNames.value(0);
         }},
        {"institution name", true, false,
         [&](auto type) {
             TConfigEditForm form(nullptr, GlobalConfig());
             form.EditTitle->setText(kBefore);
             type(form.EditTitle);
             QApplication::processEvents();
             form.ButtonOkClick();
             return SettingsReadBack().HealthOfficeName;
         }},
        {"sender name", true, false,
         [&](auto type) {
             TMailSetupForm form;
             form.LoadFromConfig(GlobalConfig().Mail);
             form.EditSenderName->setText(kBefore);
             type(form.EditSenderName);
             QApplication::processEvents();
             form.StoreToConfig(GlobalConfig().Mail);
             return SettingsReadBack().Mail.MailSenderName;
         }},
    };
    const struct {
        const char *Name;
        QString Text;
        bool KeptInText; // a text of many lines may hold it
        bool KeptInUnicode;
    } probes[] = {
        {"NUL", QString(QChar(0)), true, false},
        // No memo keeps a control character but line breaks and tabs.
        {"U+0001", QString(QChar(1)), false, false},
        {"line feed", QStringLiteral("\n"), true, false},
        {"tab", QStringLiteral("\t"), true, false},
        // No XML 1.0 reader takes these, nor a code page holds them.
        {"U+FFFE", QString(QChar(0xFFFE)), false, false},
        {"U+FFFF", QString(QChar(0xFFFF)), false, false},
        {"a letter outside the code pages", QStringLiteral("Ә"), false, true},
    };
    for (const auto &f : fields) {
        for (const auto &p : probes) {
            SCOPED_TRACE(std::string(f.Name) + ", " + p.Name);
            Boxes.clear();
            OtherReader = QStringLiteral("<not read>");
            const QString pasted = QStringLiteral("x") + p.Text + QStringLiteral("y");
            QString read = f.Run([&](QWidget *field) { Paste(field, pasted); });
            // A text of many lines is stored and sent with CR LF line ends.
            if (!f.OneLine)
                read.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            const bool kept = (!f.OneLine && p.KeptInText && (f.KeepsNul || p.Text != QChar(0)))
                || (f.Unicode && p.KeptInUnicode);
            const QString expected = kept ? f.Before + pasted : f.Before;
            EXPECT_EQ(read.toStdString(), expected.toStdString());
            if (kept) {
                EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
            } else {
                EXPECT_EQ(Boxes, QStringList{TypedText::RefusedText(p.Text)});
            }
            // The name and the address an XML card keeps as typed, for
            // other readers.
            if (f.Unicode) {
                EXPECT_EQ(OtherReader.toStdString(), expected.toStdString());
            }
        }
    }
}

// Every memo whose store is code page 1251 (the ECG conclusion, on its page
// and in its detached editor, and the mail's text) stores what it shows:
// pasted, saved (or sent) and opened again, its text is compared code point
// by code point. What 1251 cannot hold is refused with the box that names
// it, whatever its class (a C1 control, a byte order mark, a line
// separator); a no-break space stays one; a pasted paragraph separator
// becomes the memo's own line break.
TEST_F(TypedFields, EachMemoStoresWhatItShows)
{
    const QString xmlCard = CardViewTest::MakeXmlCard(30, 2, 5, QStringLiteral("memo.vorn"));
    ASSERT_FALSE(xmlCard.isEmpty());
    const QString legacyCard = CardViewTest::WriteLegacy(CardViewTest::StCardWriter(30), QStringLiteral("memo.ecg"));
    ASSERT_FALSE(legacyCard.isEmpty());

    // The conclusion typed on its page or in its detached editor, the card
    // saved, opened again in its window: what the page shows then.
    auto conclusion = [&](const QString &card, bool editor, const std::function<void(QWidget *)> &type) {
        {
            auto view = std::make_unique<TCardView>(nullptr, card, nullptr, false, false);
            EXPECT_TRUE(view->Card()->IsLoaded());
            TConclusionPage *page = view->ConclusionPage();
            SetText(page->ReportEdit, kBefore);
            if (editor) {
                view->ShowReportEditor();
                EXPECT_NE(page->ReportEditor, nullptr);
                if (page->ReportEditor)
                    type(page->ReportEditor->Memo1);
            } else {
                type(page->ReportEdit);
            }
            QApplication::processEvents();
            EXPECT_TRUE(view->SaveCardChanges());
        }
        auto reopened = std::make_unique<TCardView>(nullptr, card, nullptr, false, false);
        return reopened->ConclusionPage()->CurrentText();
    };
    using TRun = std::function<QString(const std::function<void(QWidget *)> &)>;
    const struct {
        const char *Name;
        TRun Run;
    } memos[] = {
        {"mail text", [&](auto type) { return DecodedBody(Mail([](TMailForm &f) { return f.MemoMailBody; }, type)); }},
        {"conclusion, XML card", [&](auto type) { return conclusion(xmlCard, false, type); }},
        {"conclusion, legacy card", [&](auto type) { return conclusion(legacyCard, false, type); }},
        {"conclusion in its editor", [&](auto type) { return conclusion(xmlCard, true, type); }},
    };
    const struct {
        const char *Name;
        QString Pasted;
        QString Stored; // empty: refused
        QString Named;  // how the box names what it refused
    } probes[] = {
        {"NEL", QStringLiteral("x\u0085y"), QString(), QStringLiteral("U+0085")},
        {"byte order mark", QStringLiteral("x\uFEFFy"), QString(), QStringLiteral("U+FEFF")},
        {"line separator", QStringLiteral("x\u2028y"), QString(), QStringLiteral("перевод строки (U+2028)")},
        {"thin space among what 1251 holds", QStringLiteral("№ 5\u00A0мм «Ё» — 2\u2009%"), QString(),
         QStringLiteral("U+2009")},
        {"no-break space", QStringLiteral("x\u00A0y"), QStringLiteral("x\u00A0y"), QString()},
        {"soft hyphen", QStringLiteral("x\u00ADy"), QStringLiteral("x\u00ADy"), QString()},
        {"paragraph separator", QStringLiteral("x\u2029y"), QStringLiteral("x\ny"), QString()},
        {"what 1251 holds", QStringLiteral("№ 5\u00A0мм\u00A0рт.\u00A0ст. «Ё» — 2%"),
         QStringLiteral("№ 5\u00A0мм\u00A0рт.\u00A0ст. «Ё» — 2%"), QString()},
    };
    auto codes = [](const QString &s) {
        QStringList out;
        for (const char32_t c : s.toUcs4())
            out << QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        return out.join(QLatin1Char(' ')).toStdString();
    };
    for (const auto &m : memos) {
        for (const auto &p : probes) {
            SCOPED_TRACE(std::string(m.Name) + ", " + p.Name);
            Boxes.clear();
            QString read = m.Run([&](QWidget *field) { Paste(field, p.Pasted); });
            read.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            const bool refused = p.Stored.isEmpty();
            EXPECT_EQ(codes(read), codes(kBefore + p.Stored));
            if (refused) {
                EXPECT_EQ(Boxes, QStringList{QStringLiteral("Введённый текст не принят: эти символы нельзя сохранить "
                                                            "в этом поле:\n")
                                             + p.Named});
            } else {
                EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
            }
        }
    }
}
