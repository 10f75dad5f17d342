// What the doctor pastes into a blood-pressure card reaches the card whole or
// is refused as pasted: every text field of the card window and of its record
// dialogs and conclusion wizard, fed control characters, line breaks, tabs
// and characters beyond code page 1251. The saved card is read back by the
// program and by another XML reader (Python's), which refuses what XML 1.0
// cannot hold.
#include "MemoDraws.h"
#include "OtherXmlReader.h"
#include "PresViewCard.h"
#include "TestApp.h"
#include "WaitFor.h"

#include "Common/AppMessageBox.h"
#include "Common/Cp1251Validator.h"
#include "Common/ReportEditFormUnit.h"
#include "Common/TypedText.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresCardNodes.h"
#include "bpdialogs/PresAutoReportFormUnit.h"
#include "bpdialogs/PresEventEditFormUnit.h"
#include "bpdialogs/PresRecEditFrame.h"
#include "bpview/PresConclusionPage.h"
#include "bpview/PressureViewFormUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// One text to paste, with the verdict expected from one-line fields and from memos. Shown stays
// empty where no field refuses the text.
struct TPasted {
    const char *Name;
    QString Text;
    bool LineTakes; // a one-line field
    bool MemoTakes;
    const char *Shown; // how the box names the refused character
};

// The character lands at index 2, after the two letters of the first word, and the main test picks
// it out again from there. Text on both sides makes a paste that was cut at the character, or lost
// it, differ from the whole.
QString Between(QChar c)
{
    return QStringLiteral("до") + c + QStringLiteral("после");
}

// The first five characters cannot stand in XML 1.0, so both kinds of field refuse them. DEL, line
// feed and tab can, and only one-line fields turn them down. The last row must pass everywhere,
// including a character outside the basic plane, which takes two QChars.
const std::vector<TPasted> &Cases()
{
    static const std::vector<TPasted> cases = {
        {"NUL", Between(QChar(0)), false, false, "U+0000"},
        {"SOH", Between(QChar(1)), false, false, "U+0001"},
        {"VT", Between(QChar(0x0B)), false, false, "U+000B"},
        {"ESC", Between(QChar(0x1B)), false, false, "U+001B"},
        {"U+FFFE", Between(QChar(0xFFFE)), false, false, "U+FFFE"},
        {"DEL", Between(QChar(0x7F)), false, true, "U+007F"},
        {"line feed", Between(QLatin1Char('\n')), false, true, "перевод строки"},
        {"tab", Between(QLatin1Char('\t')), false, true, "табуляция"},
        {"beyond 1251", QStringLiteral("Ωμέγα 日本 \U0001F600"), true, true, ""},
    };
    return cases;
}

// Changed covers anything between whole and untouched, such as text cut short or with a character
// replaced. No case expects it, so it fails for every field.
enum class TOutcome { Taken, Refused, Changed };

// Pastes at the end of the field, as the doctor would.
TOutcome PasteAtEnd(QWidget *field, const QString &text)
{
    // The text goes through the real clipboard and the widget's own paste(), so the field's checks
    // run as they do for a user.
    QApplication::clipboard()->setText(text);
    QString before, after;
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        before = line->text();
        // end(false) moves the cursor without selecting, so the paste appends instead of
        // replacing.
        line->end(false);
        line->paste();
        after = line->text();
    } else {
        // Whatever is not a QLineEdit has to be a QPlainTextEdit; an editable combo box is passed
        // as its lineEdit().
        auto *memo = qobject_cast<QPlainTextEdit *>(field);
        before = memo->toPlainText();
        memo->moveCursor(QTextCursor::End);
        memo->paste();
        after = memo->toPlainText();
    }
    // Taken is tested first and needs the exact old text followed by the exact pasted text.
    return after == before + text ? TOutcome::Taken : after == before ? TOutcome::Refused : TOutcome::Changed;
}

// Acts on the next modal dialog of the window (the record dialogs and the
// wizard run their own loops); one of another class is turned down.
template <class D>
void OnNextDialog(std::function<void(D *)> act)
{
    // Polls because the dialog does not exist yet: the caller registers `act` first and then makes
    // the call that opens the dialog and blocks in its loop, where the timer goes on ticking.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!modal)
            return;
        // Stopped before `act` runs, since `act` may process events itself and another tick would
        // start it a second time on the same dialog.
        timer->stop();
        timer->deleteLater();
        if (auto *d = dynamic_cast<D *>(modal)) {
            act(d);
        } else {
            // An unexpected dialog is reported by class name and rejected, so that its modal loop
            // ends and the test goes on instead of hanging.
            ADD_FAILURE() << modal->metaObject()->className();
            modal->reject();
        }
    });
    timer->start();
}

// Collects the refusal boxes of the text fields while a test works on the card window.
class PresCardTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Previous = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            // Only refusals are recorded, told by their opening words; any other box, such as the
            // question before the conclusion is replaced, is just answered Yes.
            if (r.Text.startsWith(QStringLiteral("Введённый текст не принят")))
                Refusals << r.Text;
            return int(AppMessageBox::mrYes);
        });
    }
    void TearDown() override { AppMessageBox::SetHook(Previous); }

    // Grows over the whole test; tests clear it themselves where a new count begins.
    QStringList Refusals;
    AppMessageBox::THook Previous;
};

} // namespace

TEST_F(PresCardTexts, EveryFieldKeepsPastedTextWholeOrRefusesItWithABox)
{
    // Each character gets a newly opened window, so nothing pasted for one case is left in the
    // fields for the next.
    for (const TPasted &c : Cases()) {
        SCOPED_TRACE(c.Name);
        Refusals.clear();
        QString path;
        std::unique_ptr<TPressureViewForm> view = PresViewCard::OpenWindow(path);
        ASSERT_FALSE(view->IsLoadFailed());
        int refused = 0;
        // Checks one paste against the flag for its kind of field and counts the refusals that
        // must each have raised a box. There are nine pastes per case: NUL expects nine boxes, a
        // tab only those of the one-line fields, the last row none.
        const auto expect = [&](TOutcome outcome, bool oneLine, const char *field) {
            const bool takes = oneLine ? c.LineTakes : c.MemoTakes;
            EXPECT_EQ(outcome, takes ? TOutcome::Taken : TOutcome::Refused) << field;
            refused += takes ? 0 : 1;
        };

        // The automatic conclusion first: it replaces the conclusion's text.
        OnNextDialog<TPresAutoReportForm>([&](TPresAutoReportForm *wizard) {
            wizard->ComboBox(4)->setCurrentIndex(1); // the diary's lines follow
            // These pastes only test the wizard's fields; the text it produces is taken as it
            // comes, as the starting point for the conclusion.
            expect(PasteAtEnd(wizard->ComboBox(1)->lineEdit(), c.Text), true, "wizard: ComboBox1");
            expect(PasteAtEnd(wizard->Memo1, c.Text), false, "wizard: Memo1");
            for (int i = 0; i < 3; ++i)
                wizard->StepNext();
        });
        view->ConclusionPage()->GenerateAutoReport->click();
        // The base that the later pastes into the conclusion are appended to.
        const QString generated = view->ReportEdit()->toPlainText();
        ASSERT_TRUE(generated.startsWith(QStringLiteral("1. ")));

        for (const char *name : {"EditPatientName", "MemoExamReason"}) {
            auto *field = view->findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_NE(field, nullptr) << name;
            // The widget's actual class decides which flag applies, not its name.
            expect(PasteAtEnd(field, c.Text), qobject_cast<QLineEdit *>(field) != nullptr, name);
        }
        expect(PasteAtEnd(view->ReportEdit(), c.Text), false, "ReportEdit");
        // The detached editor opens with the page's text, the first paste included, and hands it
        // back when closed. It has to be closed before the page's memo is read below.
        view->OpenReportEditor();
        auto *editor = view->findChild<TReportEditForm *>();
        ASSERT_NE(editor, nullptr);
        expect(PasteAtEnd(editor->Memo1, c.Text), false, "the detached editor");
        view->CloseReportEditor();

        // Refers to the record in the card itself, so after the dialog is saved it shows what the
        // dialog stored.
        TAdExamRecord &event = *view->Card()->RecordList[PresViewCard::kEventIndex];
        OnNextDialog<TPresEventEditForm>([&](TPresEventEditForm *dialog) {
            expect(PasteAtEnd(dialog->ComboBoxEventType->lineEdit(), c.Text), true, "ComboBoxEventType");
            expect(PasteAtEnd(dialog->MemoComment, c.Text), false, "the event's comment");
            dialog->ButtonSave->click();
        });
        view->EditEventRecord(event);

        TAdExamRecord &measurement = *view->Card()->RecordList[0];
        OnNextDialog<TPresRecEditFrame>([&](TPresRecEditFrame *dialog) {
            expect(PasteAtEnd(dialog->MemoComment, c.Text), false, "the measurement's comment");
            dialog->ButtonSave->click();
        });
        // The row is selected first because the change button takes no record and works on the
        // current row; row 0 is the measurement referred to above.
        view->SelectExamRow(0);
        view->PNGButtonRecChangeClick();

        // One box for each refusal, naming the character.
        const QString box = TypedText::RefusedText(c.Text.mid(2, 1));
        // Boxes come after the paste, through posted events. Waiting for the expected number and
        // then draining the queue lets a surplus box arrive too, and the exact comparison catches
        // it.
        EXPECT_TRUE(TestWait::WaitFor([&] { return Refusals.size() >= refused; }));
        EXPECT_TRUE(TestWait::DrainPostedEvents());
        EXPECT_EQ(Refusals, QStringList(refused, box));
        if (refused) {
            EXPECT_TRUE(box.endsWith(QString::fromUtf8(c.Shown))) << box.toStdString();
        }

        const TPresCardHeader &h = view->Card()->Header;
        // Pairs of XML tag and expected text, used both for the reopened card and for the other
        // reader. The order matters, because the checks below address the entries by index.
        const QList<QPair<QString, QString>> kept = {
            {QStringLiteral("Имя"), h.PatientName},
            {QStringLiteral("Показания_для_установки_монитора"), h.ExamReason},
            {QStringLiteral("Заключение_лечащего_врача"), view->ReportEdit()->toPlainText()},
            {QStringLiteral("Описание"), event.Description},
            {QStringLiteral("Комментарий"), event.Comment},
            {QStringLiteral("Комментарий"), measurement.Comment},
        };
        // The conclusion was pasted into twice, on the page and in the editor, so it holds both
        // copies or, when refused, exactly the generated text.
        EXPECT_EQ(kept[2].second, generated + (c.MemoTakes ? c.Text + c.Text : QString()));

        ASSERT_EQ(view->SavePresCard(), 0);
        TPresCardDocument reopened;
        ASSERT_TRUE(reopened.LoadPresCard(path)) << reopened.LoadErrorText.toStdString();
        const TPresCardHeader &r = reopened.Header;
        EXPECT_EQ(r.PatientName, kept[0].second);
        EXPECT_EQ(r.ExamReason, kept[1].second);
        EXPECT_EQ(r.Report, kept[2].second);
        EXPECT_EQ(reopened.RecordList[PresViewCard::kEventIndex]->Description, kept[3].second);
        EXPECT_EQ(reopened.RecordList[PresViewCard::kEventIndex]->Comment, kept[4].second);
        EXPECT_EQ(reopened.RecordList[0]->Comment, kept[5].second);

        QString error;
        const QList<QPair<QString, QString>> read = OtherXmlReader::LeafTexts(path, error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        for (const auto &[tag, text] : kept) {
            // These two fields hold their lines in the file in a form of their own and go through
            // CardLinesToText before comparing; the others are compared as read.
            const bool lines = tag.startsWith(QStringLiteral("Показания")) || tag.startsWith(QStringLiteral("Заключение"));
            // A tag such as the comment's occurs in many records, so one element has to match in
            // both tag and text.
            const bool found = std::any_of(read.begin(), read.end(), [&](const QPair<QString, QString> &e) {
                return e.first == tag && (lines ? CardLinesToText(e.second) : e.second) == text;
            });
            EXPECT_TRUE(found) << tag.toStdString();
        }
    }
}

// Every memo of the blood-pressure card stores what it shows: characters
// that XML holds (a C1 control, a byte order mark, a no-break space, a line
// separator, a soft hyphen) are pasted, the card saved and read again, and
// each memo's text is compared code point by code point; a pasted paragraph
// separator becomes the memo's own line break.
TEST_F(PresCardTexts, EveryMemoStoresWhatItShows)
{
    const QString pasted = QStringLiteral("до\u0085\uFEFF\u00A0\u2028\u00AD\u2029после");
    // Differs from the pasted text in one place: the paragraph separator U+2029 has become a line
    // feed.
    const QString stored = QStringLiteral("до\u0085\uFEFF\u00A0\u2028\u00AD\nпосле");
    // Spells a string as hexadecimal code points, so that a failure shows characters that are
    // invisible in print: a soft hyphen reads 00ad.
    auto codes = [](const QString &s) {
        QStringList out;
        for (const char32_t c : s.toUcs4())
            out << QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        return out.join(QLatin1Char(' ')).toStdString();
    };
    // Pastes after what the memo holds; what it held.
    auto paste = [&](QPlainTextEdit *memo) {
        // MemoText is used because toPlainText() would turn the no-break space into a plain space
        // and the line separator into a line break, hiding the very differences looked for.
        const QString before = MemoText(*memo);
        QApplication::clipboard()->setText(pasted);
        memo->moveCursor(QTextCursor::End);
        memo->paste();
        return before;
    };
    // The conclusion can be entered in two places, so the whole round is run once for each, with a
    // new window.
    for (const bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "conclusion in its editor" : "conclusion on its page");
        Refusals.clear();
        QString path;
        std::unique_ptr<TPressureViewForm> view = PresViewCard::OpenWindow(path);
        ASSERT_FALSE(view->IsLoadFailed());
        auto *reason = view->findChild<QPlainTextEdit *>(QStringLiteral("MemoExamReason"));
        ASSERT_NE(reason, nullptr);
        const QString reasonBefore = paste(reason);
        QString reportBefore;
        if (editor) {
            view->OpenReportEditor();
            auto *open = view->findChild<TReportEditForm *>();
            ASSERT_NE(open, nullptr);
            reportBefore = paste(open->Memo1);
            // Closing hands the editor's text back to the page before the card is saved.
            view->CloseReportEditor();
        } else {
            reportBefore = paste(view->ReportEdit());
        }
        TAdExamRecord &event = *view->Card()->RecordList[PresViewCard::kEventIndex];
        QString eventBefore;
        OnNextDialog<TPresEventEditForm>([&](TPresEventEditForm *dialog) {
            eventBefore = paste(dialog->MemoComment);
            dialog->ButtonSave->click();
        });
        view->EditEventRecord(event);
        QString measurementBefore;
        OnNextDialog<TPresRecEditFrame>([&](TPresRecEditFrame *dialog) {
            measurementBefore = paste(dialog->MemoComment);
            dialog->ButtonSave->click();
        });
        view->SelectExamRow(0);
        view->PNGButtonRecChangeClick();
        // A refusal box may still be queued; without draining, the empty list would prove nothing.
        EXPECT_TRUE(TestWait::DrainPostedEvents());
        EXPECT_TRUE(Refusals.isEmpty()) << Refusals.join('|').toStdString();

        ASSERT_EQ(view->SavePresCard(), 0);
        TPresCardDocument reopened;
        ASSERT_TRUE(reopened.LoadPresCard(path)) << reopened.LoadErrorText.toStdString();
        const struct {
            const char *Memo;
            QString Read, Before;
        } memos[] = {
            {"exam reason", reopened.Header.ExamReason, reasonBefore},
            {"conclusion", reopened.Header.Report, reportBefore},
            {"event's comment", reopened.RecordList[PresViewCard::kEventIndex]->Comment, eventBefore},
            {"measurement's comment", reopened.RecordList[0]->Comment, measurementBefore},
        };
        for (const auto &m : memos) {
            SCOPED_TRACE(m.Memo);
            // Each memo must return its earlier text unchanged with the addition after it, so
            // damage to the old text fails as well.
            EXPECT_EQ(codes(m.Read), codes(m.Before + stored));
        }
        // Another XML reader takes the card.
        QString error;
        OtherXmlReader::LeafTexts(path, error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
}

namespace {

// Enters each draw at the end of the memo, checking the boxes and the text
// as it goes; the memo's text as it must then be stored.
QString EnterDraws(QPlainTextEdit *memo, unsigned seed, QStringList &refusals)
{
    // What a memo accepts depends on its store, which only TTextMemo can tell, so a plain memo
    // cannot be checked here.
    auto *checked = qobject_cast<TTextMemo *>(memo);
    EXPECT_NE(checked, nullptr);
    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value,
    // hence the return by hand.
    if (!checked)
        return MemoText(*memo);
    QString text = MemoText(*memo);
    for (const MemoDraws::TDraw &draw : MemoDraws::Draws(seed, 80)) {
        SCOPED_TRACE(draw.Name().toStdString());
        const MemoDraws::TExpected expected = MemoDraws::Expected(draw, checked->GetStore());
        // Cleared for each draw, so that a box is held against the draw that raised it.
        refusals.clear();
        MemoDraws::Enter(memo, draw);
        EXPECT_TRUE(TestWait::DrainPostedEvents());
        // Left-to-right marks are dropped from both the shown and the expected boxes, so the
        // comparison does not depend on them.
        for (QString &b : refusals)
            b.remove(QChar(0x200E));
        QStringList wanted = expected.Boxes;
        for (QString &b : wanted)
            b.remove(QChar(0x200E));
        EXPECT_EQ(refusals.join(QLatin1Char('|')).toStdString(), wanted.join(QLatin1Char('|')).toStdString());
        // The expected text builds up, and the whole memo is compared after each draw, so a draw
        // that disturbs earlier text is caught at once and named by the trace.
        text += expected.Added;
        EXPECT_EQ(MemoDraws::Codes(MemoText(*memo)), MemoDraws::Codes(text));
    }
    // Leaves the list empty for the caller, whose final check then sees only boxes raised after
    // the draws.
    refusals.clear();
    return text;
}

} // namespace

// Every memo of the blood-pressure card, fed code points drawn from every
// plane and class, typed and pasted (the 66 noncharacters, controls,
// combining marks, private use, surrogates from CESU-8 bytes): the card
// saved and read again gives each memo back code point for code point, and
// what a memo could not give back was refused with the box naming it
// ("J", U+FDD0, "K" is never two lines).
TEST_F(PresCardTexts, EveryMemoGivesDrawnTextBackOrRefusesItByName)
{
    QString path;
    std::unique_ptr<TPressureViewForm> view = PresViewCard::OpenWindow(path);
    ASSERT_FALSE(view->IsLoadFailed());
    // The patient page's memos.
    const struct {
        const char *Name;
        // Ties the widget to the header field it must be stored in, so the same table serves both
        // entering and checking.
        QString TPresCardHeader::*Field;
    } pageMemos[] = {
        {"MemoExamReason", &TPresCardHeader::ExamReason},
        {"MemoDeviceNotes", &TPresCardHeader::DeviceNotes},
        {"MemoTerapy", &TPresCardHeader::Terapy},
        {"MemoNotes", &TPresCardHeader::Notes},
    };
    QStringList pageTexts;
    // Each memo gets its own seed: 100 to 103 here, 2 to 5 for the conclusion and the comments.
    unsigned seed = 100;
    for (const auto &m : pageMemos) {
        SCOPED_TRACE(m.Name);
        auto *memo = view->findChild<QPlainTextEdit *>(QString::fromLatin1(m.Name));
        ASSERT_NE(memo, nullptr);
        pageTexts << EnterDraws(memo, seed++, Refusals);
    }
    QString reportText, eventText, measurementText;
    {
        SCOPED_TRACE("conclusion");
        reportText = EnterDraws(view->ReportEdit(), 2, Refusals);
    }
    {
        SCOPED_TRACE("conclusion in its editor");
        view->OpenReportEditor();
        auto *editor = view->findChild<TReportEditForm *>();
        ASSERT_NE(editor, nullptr);
        // Replaces the page's result without losing it: the editor opens with that text, and
        // EnterDraws starts from what the memo holds.
        reportText = EnterDraws(editor->Memo1, 3, Refusals);
        view->CloseReportEditor();
    }
    TAdExamRecord &event = *view->Card()->RecordList[PresViewCard::kEventIndex];
    OnNextDialog<TPresEventEditForm>([&](TPresEventEditForm *dialog) {
        SCOPED_TRACE("event's comment");
        eventText = EnterDraws(dialog->MemoComment, 4, Refusals);
        dialog->ButtonSave->click();
    });
    view->EditEventRecord(event);
    OnNextDialog<TPresRecEditFrame>([&](TPresRecEditFrame *dialog) {
        SCOPED_TRACE("measurement's comment");
        measurementText = EnterDraws(dialog->MemoComment, 5, Refusals);
        dialog->ButtonSave->click();
    });
    view->SelectExamRow(0);
    view->PNGButtonRecChangeClick();
    EXPECT_TRUE(TestWait::DrainPostedEvents());
    // Every draw's own boxes were checked and cleared, so anything left came from closing the
    // editor or saving the dialogs.
    EXPECT_TRUE(Refusals.isEmpty()) << Refusals.join('|').toStdString();

    ASSERT_EQ(view->SavePresCard(), 0);
    TPresCardDocument reopened;
    ASSERT_TRUE(reopened.LoadPresCard(path)) << reopened.LoadErrorText.toStdString();
    // pageTexts was filled in the order of pageMemos, so one index fits both.
    for (qsizetype i = 0; i < pageTexts.size(); ++i) {
        SCOPED_TRACE(pageMemos[i].Name);
        EXPECT_EQ(MemoDraws::Codes(reopened.Header.*pageMemos[i].Field), MemoDraws::Codes(pageTexts[i]));
    }
    EXPECT_EQ(MemoDraws::Codes(reopened.Header.Report), MemoDraws::Codes(reportText));
    EXPECT_EQ(MemoDraws::Codes(reopened.RecordList[PresViewCard::kEventIndex]->Comment), MemoDraws::Codes(eventText));
    EXPECT_EQ(MemoDraws::Codes(reopened.RecordList[0]->Comment), MemoDraws::Codes(measurementText));
    QString error;
    OtherXmlReader::LeafTexts(path, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}
