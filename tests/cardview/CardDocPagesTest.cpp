// The card window's patient dialog, diary page, conclusion page with its
// detached editor, and the report data accessor, on real card files.
#include "CardViewTestCards.h"
#include "MemoDraws.h"
#include "Common/Cp1251Validator.h"
#include "ManualTimerSource.h"
#include "../Common/WidgetTestUtil.h"
#include "Common/AppMessageBox.h"
#include "Common/CodePage.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/ReportEditFormUnit.h"
#include "cardview/CardObject.h"
#include "cardview/CardViewUnit.h"
#include "cardview/ConclusionPage.h"
#include "cardview/DiaryPage.h"
#include "cardview/InfoPage.h"
#include "cardview/PacientInfoEditUnit.h"
#include "card/EcgCard.h"
#include "WaitFor.h"
#include "EnvScope.h"
#include "../card/CardTestUtil.h"
#include "Common/DelphiTime.h"
#include <QTest>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <optional>

namespace {

// The base is constructed before the members, so whatever it sets up is in place before a timer
// source or a window exists. One rig holds one card window at a time and records the text of each
// message box the hook receives, so a test can check both what was said and that nothing else was.
struct TDocRig : WidgetTest::AppFirst {
    // The window is given a pointer to this object. Members are destroyed in reverse order, so
    // View, declared last, goes before the timers it uses.
    ManualTimerSource Timers;
    QStringList Boxes;
    // Returned for each box until a test changes it; the closing test sets mrYes before it calls
    // FormClose.
    int Answer = AppMessageBox::mrOk;
    std::unique_ptr<TCardView> View;

    TDocRig()
    {
        // The lambda captures this, so the hook must not outlive the rig; the destructor clears
        // it. Answer is read when a box appears, not now, so a test may set it after Open.
        AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            Boxes << r.Text;
            return Answer;
        });
    }
    ~TDocRig() { AppMessageBox::SetHook({}); }

    TCardView *Open(const LegacyCardWriter &w, bool hostLaunched = false)
    {
        const QString path = CardViewTest::WriteLegacy(w, QStringLiteral("docpages.ecg"));
        // The make_unique runs before the assignment, so a window opened earlier by this rig is
        // still alive while the new one loads and is destroyed just after.
        View = std::make_unique<TCardView>(nullptr, path, nullptr, hostLaunched, false, &Timers);
        View->resize(1200, 800);
        QApplication::processEvents();
        // Loading a legacy card fills in default ST settings; start from the
        // card as saved.
        EXPECT_TRUE(View->SaveCardChanges());
        return View.get();
    }

    TCardView *OpenFile(const QString &path)
    {
        // Unlike Open, nothing is saved here, so IsModified afterwards tells what loading alone
        // did to the card. A test that needs the previous window gone first has to reset View
        // itself.
        View = std::make_unique<TCardView>(nullptr, path, nullptr, false, false, &Timers);
        View->resize(1200, 800);
        QApplication::processEvents();
        return View.get();
    }

    // The box of a refused edit, once the edit is over.
    bool Told(const QString &refused)
    {
        // A match is taken out of Boxes, so a later check that Boxes is empty proves there were no
        // other boxes. Identical boxes are removed together by one call.
        const QString box = "Введённый текст не принят: эти символы нельзя сохранить в этом поле:\n" + refused;
        // Read as the user reads it, without the marks that keep the order.
        return TestWait::WaitFor([&] {
            // The marks are stripped from the stored texts themselves, on each poll, since the box
            // may arrive while the wait is running.
            for (QString &b : Boxes)
                b.remove(QChar(0x200E));
            return Boxes.contains(box);
        }) && Boxes.removeAll(box) > 0;
    }

    // Runs `answer` on the patient dialog once "Изменить" has opened it.
    void ChangeInfo(std::function<void(TPacientInfoEditForm *)> answer)
    {
        // The click below does not return until the modal dialog closes, so the answer has to be
        // queued first; the dialog's own event loop then runs it. The callback is copied into the
        // timer, while locals that a test captures by reference are still alive because ChangeInfo
        // has not returned.
        QTimer::singleShot(0, [answer] {
            auto *form = qobject_cast<TPacientInfoEditForm *>(QApplication::activeModalWidget());
            // A failed assertion leaves this lambda only; the test itself goes on after the click.
            ASSERT_NE(form, nullptr);
            answer(form);
            // An answer that leaves the dialog open, for instance after a refused save, would
            // otherwise block the click for good.
            if (form->isVisible())
                form->reject();
        });
        View->InfoPage()->ButtonChangeInfo->click();
    }
};

} // namespace

// Saving the dialog with another device model must double the stored ST complexes and refresh all
// that is derived from them: the minute levels, the ST scale and the device scale.
TEST(CardPatientDialog, RoundTripStoresTheCodesAndRescalesTheStData)
{
    TDocRig rig;
    TCardView *view = rig.Open(CardViewTest::StCardWriter(90));
    TEcgCard *card = view->Card();
    ASSERT_TRUE(card->IsLoaded());
    // A letter is planted instead of the code, to show that the dialog still reads it as male and
    // that saving replaces it with "1".
    card->SetInfoValue("Пол", "m");
    const int dayBegin = view->GetMarkedPeriodBegin(), dayEnd = view->GetMarkedPeriodEnd();
    // Moved by 30 so that the check at the end can tell recomputed bounds from untouched ones: the
    // begin must return to dayBegin.
    view->SetMarkedPeriodBegin(dayBegin + 30);
    // Copies taken before the dialog opens; the card's own complexes are rescaled in place of
    // these.
    std::vector<TSTSpectrum> before;
    for (int m = 0; m < card->GetStComplexCount(); ++m)
        before.push_back(card->GetStComplex(m));

    rig.ChangeInfo([](TPacientInfoEditForm *form) {
        EXPECT_EQ(form->windowTitle(), "Информация о пациенте");
        EXPECT_EQ(form->ComboBoxSex->currentText(), "Мужской");
        EXPECT_EQ(form->ComboBoxDevModel->currentText(), "До модели ТМ-14");
        EXPECT_FALSE(form->EditPatientName->isReadOnly());
        form->EditPatientAge->SetText("61");
        form->EditPatientHeight->SetText("178");
        // An empty weight is accepted, whereas "0" is refused, as the test of bad numbers shows.
        form->EditPatientWeight->SetText("");
        // Leaves the first entry, checked above, for the second; this is the change that makes the
        // samples double, so a sample of 50 must come back as 100.
        form->ComboBoxDevModel->setCurrentIndex(1);
        form->ButtonSave->click();
    });
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join("\n").toStdString();
    EXPECT_EQ(card->GetInfoValue("Пол"), "1");
    EXPECT_EQ(card->GetInfoValue("Возраст_лет"), "61");
    EXPECT_EQ(card->GetDeviceScale(), 40);
    EXPECT_EQ(view->InfoPage()->EditPatientAge->text(), "61");
    EXPECT_TRUE(view->IsModified());

    ASSERT_EQ(card->GetStComplexCount(), 90);
    int range = 0;
    for (int m = 0; m < 90; ++m) {
        const TSTSpectrum c = card->GetStComplex(m);
        // Samples 0 to 77 are compared, the same range to which the measuring points are clamped.
        for (int i = 0; i < 78; ++i) {
            ASSERT_EQ(c.A[i], 2 * before[m].A[i]) << m << "," << i;
            ASSERT_EQ(c.B[i], 2 * before[m].B[i]) << m << "," << i;
        }
        // A minute's level is the sample at the ST point minus the sample at the isoelectric
        // point, one value per lead. Both are read from the rescaled complex, so a level kept from
        // before the change would be half as large and fail.
        const int iso = card->GetStBaselinePoint(), st = card->GetStLevelPoint();
        EXPECT_EQ(view->GetMinuteSt(0, m), c.A[st] - c.A[iso]);
        EXPECT_EQ(view->GetMinuteSt(1, m), c.B[st] - c.B[iso]);
        range = std::max({range, std::abs(view->GetMinuteSt(0, m)), std::abs(view->GetMinuteSt(1, m))});
    }
    // The scale is the largest absolute level over both leads and all 90 minutes, so it has to be
    // recomputed along with the levels.
    EXPECT_EQ(view->GetStScale(), range);
    // The day and night bounds follow the exam start the dialog edits.
    EXPECT_EQ(view->GetMarkedPeriodBegin(), dayBegin);
    EXPECT_EQ(view->GetMarkedPeriodEnd(), dayEnd);
}

// An XML card keeps the name and the address as typed beside its header:
// what the header's code page lacks is kept and shown again as stored. The
// fields kept in the header alone refuse such characters as they are
// pasted, with the box.
TEST(CardPatientDialog, NamesAreShownAsStoredAndHeaderFieldsRefuseWhatTheyCannotKeep)
{
    TDocRig rig;
    const QString path = CardViewTest::MakeXmlCard(30, 2, 5, QStringLiteral("names.vorn"));
    ASSERT_FALSE(path.isEmpty());
    // Code page 1251 has the euro sign but neither "Ә" nor the check mark, so this name comes back
    // whole only if it is kept outside such a code page.
    const QString name = QStringLiteral("Әлиева Әсем € ✓");
    const QString address = QStringLiteral("Алматы, ул. Абая «7»");
    rig.OpenFile(path);
    rig.ChangeInfo([&](TPacientInfoEditForm *form) {
        // The insert replaces the selection, so the field ends up holding exactly the new name.
        form->EditPatientName->selectAll();
        form->EditPatientName->insert(name);
        form->EditPatientAddress->selectAll();
        form->EditPatientAddress->insert(address);
        form->EditRegNumber->selectAll();
        // One unsupported character refuses the whole insert: the field stays empty rather than
        // keeping "A-12 ". The euro sign is refused here although the conclusion, kept in code
        // page 1251, accepts it.
        form->EditRegNumber->insert(QStringLiteral("A-12 €"));
        EXPECT_TRUE(form->EditRegNumber->text().isEmpty());
        form->EditRegNumber->insert(QStringLiteral("A-12"));
        form->ButtonSave->click();
    });
    // Takes the expected refusal off the list, so that the emptiness check after saving covers the
    // name, the address and the save.
    EXPECT_TRUE(rig.Told(QStringLiteral("€")));
    ASSERT_TRUE(rig.View->SaveCardChanges());
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join("\n").toStdString();

    rig.OpenFile(path);
    EXPECT_EQ(rig.View->InfoPage()->EditPatientName->text(), name);
    // Characters outside the header's code page must not make a freshly loaded card look edited.
    EXPECT_FALSE(rig.View->IsModified());
    rig.ChangeInfo([&](TPacientInfoEditForm *form) {
        EXPECT_EQ(form->EditPatientName->text(), name);
        EXPECT_EQ(form->EditPatientAddress->text(), address);
        EXPECT_EQ(form->EditRegNumber->text(), QStringLiteral("A-12"));
    });
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join("\n").toStdString();
}

// A start set in the hour the clocks skip in spring, where the program
// runs, is the recorder's clock all the same: the card file keeps it and
// the window shows it, never the start it had before.
TEST(CardPatientDialog, AStartInTheHourSkippedInSpringIsSavedAndShown)
{
    // Held in an optional so that the variable can be restored before the last tzset. The C
    // library caches the zone, so tzset has to follow each change of TZ.
    std::optional<EnvScope> zone(std::in_place, "TZ", "Europe/Berlin");
    tzset();
    {
        // The inner block destroys the window and the rig while the Berlin zone is still in force.
        TDocRig rig;
        LegacyCardWriter w(90, QDate(2024, 3, 30), QTime(10, 0));
        CardTest::SetValidSettings(w, 10, 50);
        TCardView *view = rig.Open(w);
        ASSERT_TRUE(view->Card()->IsLoaded());
        rig.ChangeInfo([](TPacientInfoEditForm *form) {
            // On this date Berlin clocks jump from 02:00 to 03:00, so 02:30 does not exist as
            // local time. Converting the start through the local zone would shift it or make it
            // invalid.
            form->DateTimePickerExamDate->setDate(QDate(2024, 3, 31));
            form->DateTimePickerBeginTime->setTime(QTime(2, 30));
            form->ButtonSave->click();
        });
        EXPECT_EQ(view->InfoPage()->EditTestDateZ->text(), QStringLiteral("31-03-2024"));
        EXPECT_EQ(view->InfoPage()->EditTestStartTime->text(), QStringLiteral("02:30"));
        ASSERT_TRUE(view->SaveCardChanges());
        // A separate card object reads the file back, so the check does not rely on what the
        // window holds in memory.
        TEcgCard saved;
        ASSERT_EQ(saved.LoadCard(view->GetCardFileName(), false), 0);
        EXPECT_EQ(DelphiTime::ToDate(saved.GetExamStart()), QDate(2024, 3, 31));
        EXPECT_EQ(DelphiTime::ToTime(saved.GetExamStart()), QTime(2, 30));
        EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join("\n").toStdString();
    }
    zone.reset();
    tzset();
}

// Each press of the save button reports one error and stops, leaving the dialog open for
// correction.
TEST(CardPatientDialog, BadNumbersKeepTheDialogOpenAndCancelChangesNothing)
{
    TDocRig rig;
    TCardView *view = rig.Open(CardViewTest::StCardWriter(30));
    const QString age = view->Card()->GetInfoValue("Возраст_лет");
    rig.ChangeInfo([&rig](TPacientInfoEditForm *form) {
        // Age and weight are both wrong, yet the first press names the age alone. With the age
        // emptied, the second press gets past age and height, both allowed to be empty, and stops
        // at the weight of 0.
        form->EditPatientAge->SetText("abc");
        form->EditPatientHeight->SetText("");
        form->EditPatientWeight->SetText("0");
        form->ButtonSave->click();
        EXPECT_TRUE(form->isVisible());
        form->EditPatientAge->SetText("");
        form->ButtonSave->click();
        EXPECT_TRUE(form->isVisible());
        form->ButtonCancel->click();
    });
    // Comparing the whole list also proves that there was one box per press and none on cancel.
    EXPECT_EQ(rig.Boxes, (QStringList{"Ошибка в поле \"Возраст\"", "Неверное значение в поле \"Вес\""}));
    EXPECT_EQ(view->Card()->GetInfoValue("Возраст_лет"), age);
    EXPECT_FALSE(view->IsModified());
}

TEST(CardPatientDialog, AgeHeightAndWeightAreSpinEditsUpTo999)
{
    WidgetTest::AppFirst app;
    TPacientInfoEditForm form(nullptr);
    form.show();
    for (TPatientSpinEdit *edit : {form.EditPatientAge, form.EditPatientHeight, form.EditPatientWeight}) {
        EXPECT_EQ(edit->minimum(), 0);
        EXPECT_EQ(edit->maximum(), 999);
    }
    // Typed as a user types (Enter would press "Сохранить"); the entry ends
    // when the focus moves on.
    auto type = [&form](TPatientSpinEdit *edit, const char *keys) {
        // Selecting the old text makes the typed keys replace it.
        edit->setFocus();
        edit->selectAll();
        // Typing an empty string sends no key at all, so an empty entry is made by deleting the
        // selection with Backspace.
        if (*keys)
            QTest::keyClicks(edit, QString::fromLatin1(keys));
        else
            QTest::keyClick(edit, Qt::Key_Backspace);
        form.EditPatientAddress->setFocus();
        return edit->text();
    };
    EXPECT_EQ(type(form.EditPatientAge, "1200"), "999"); // past the range: the maximum
    EXPECT_EQ(type(form.EditPatientHeight, "178"), "178");
    // The key goes straight to the widget, though the focus has moved to the address; one step up
    // turns 178 into 179.
    QTest::keyClick(form.EditPatientHeight, Qt::Key_Up);
    EXPECT_EQ(form.EditPatientHeight->text(), "179");
    form.EditPatientWeight->SetText("81");
    EXPECT_EQ(type(form.EditPatientWeight, ""), ""); // an emptied field stays empty
    // The values are text, not numbers, which lets an empty weight stay distinct from 0.
    const TPatientInfoValues v = form.Values();
    EXPECT_EQ(v.Age, "999");
    EXPECT_EQ(v.Height, "179");
    EXPECT_EQ(v.Weight, "");
}

TEST(CardPatientDialog, HostLaunchedWindowKeepsTheHostsName)
{
    TDocRig rig;
    rig.Open(CardViewTest::StCardWriter(30), true);
    // Starts as false so that the test fails if the dialog never opens and the callback is not
    // run.
    bool readOnly = false;
    rig.ChangeInfo([&readOnly](TPacientInfoEditForm *form) {
        readOnly = form->EditPatientName->isReadOnly();
        form->ButtonCancel->click();
    });
    EXPECT_TRUE(readOnly);
}

// The page has 105 fields, and the three cases cover no diary, one shorter than the page and one
// longer. The tab exists in each case and is merely hidden when there is no diary.
TEST(CardDiaryPage, ShowsTheQuestionnaireAndKeepsLongDiaries)
{
    struct Case {
        int Lines;
        bool Visible;
    } cases[] = {{0, false}, {3, true}, {120, true}};
    for (const Case &c : cases) {
        TDocRig rig;
        LegacyCardWriter w = CardViewTest::StCardWriter(30);
        QStringList lines;
        for (int i = 1; i <= c.Lines; ++i)
            lines << QStringLiteral("ответ %1").arg(i);
        // With no lines the stream is left out of the card. Otherwise the text ends in a line
        // break, which must not count as one more line: 120 answers give 120 lines, not 121.
        if (c.Lines)
            w.Siblings[TEcgCard::StreamDiary] = CodePage::ToCp1251(lines.join("\r\n") + "\r\n");
        TCardView *view = rig.Open(w);
        TColorPageControl *pages = view->LowerPages();
        EXPECT_EQ(pages->tabText(pages->indexOf(view->DiaryPage())), "Дневник пациента");
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(view->DiaryPage())), c.Visible) << c.Lines;
        EXPECT_EQ(view->HasDiary(), c.Visible);
        // A short diary is padded to the number of fields and a long one is not cut: 3 lines
        // become 105, 120 stay 120, and a missing diary stays at 0.
        EXPECT_EQ(view->DiaryLines().size(), c.Lines ? std::max(c.Lines, 105) : 0) << c.Lines;
        if (!c.Lines)
            continue;
        for (int k = 1; k <= 105; ++k) {
            // Field names count from 1 and the list from 0, hence k - 1 below. Fields past the
            // last answer must be present and empty.
            auto *edit = view->findChild<QLineEdit *>(QStringLiteral("DiaryEdit%1").arg(k));
            ASSERT_NE(edit, nullptr) << k;
            EXPECT_TRUE(edit->isReadOnly());
            EXPECT_EQ(edit->text(), k <= c.Lines ? lines[k - 1] : QString()) << c.Lines << ":" << k;
        }
        // Answer 120 has no field on the page, so this is where its survival is checked.
        if (c.Lines == 120) {
            EXPECT_EQ(view->DiaryLines().last(), "ответ 120");
        }
    }
}

// While the detached editor is open it holds the current conclusion and the page's memo is
// disabled, so closing the window has to collect the text from the editor before saving.
TEST(CardConclusion, ClosingWithTheEditorOpenAndYesStoresItsText)
{
    TDocRig rig;
    LegacyCardWriter w = CardViewTest::StCardWriter(30);
    // Lines are separated by CR LF in the card and by LF in the memo; the conversion is checked in
    // both directions, here on loading and at the end on saving.
    w.Siblings[TEcgCard::StreamReport] = CodePage::ToCp1251("Ритм синусовый.\r\nЧСС в норме.");
    TCardView *view = rig.Open(w);
    TConclusionPage *page = view->ConclusionPage();
    EXPECT_EQ(page->ReportEdit->toPlainText(), "Ритм синусовый.\nЧСС в норме.");
    EXPECT_FALSE(view->IsModified());

    view->ShowReportEditor();
    // A QPointer turns null when its object is deleted, so the later check shows that the editor
    // was destroyed and not just hidden.
    QPointer<TReportEditForm> editor = page->ReportEditor;
    ASSERT_TRUE(editor);
    EXPECT_FALSE(page->ReportEdit->isEnabled());
    EXPECT_EQ(editor->Memo1->toPlainText(), "Ритм синусовый.\nЧСС в норме.");
    editor->Memo1->moveCursor(QTextCursor::End);
    editor->Memo1->insertPlainText("\nST без изменений.");
    EXPECT_TRUE(view->IsConclusionModified()) << "the editor's memo counts";
    EXPECT_EQ(page->CurrentText(), "Ритм синусовый.\nЧСС в норме.\nST без изменений.") << "what the report prints";
    EXPECT_TRUE(view->IsModified());

    rig.Answer = AppMessageBox::mrYes;
    // Starts as something other than the expected caFree, so the result must have been set by
    // FormClose.
    TCloseAction action = caNone;
    view->FormClose(nullptr, action);
    EXPECT_EQ(action, caFree);
    EXPECT_EQ(rig.Boxes, QStringList{"Сохранить изменения в карте?"});
    // Lets a deletion left to the event queue take place before the pointer is tested.
    QApplication::processEvents();
    EXPECT_FALSE(editor) << "the editor closes with the window";
    EXPECT_TRUE(page->ReportEdit->isEnabled());

    TEcgCard saved;
    ASSERT_EQ(saved.LoadCard(view->GetCardFileName(), false), 0);
    EXPECT_EQ(saved.GetReportText(), "Ритм синусовый.\r\nЧСС в норме.\r\nST без изменений.");
}

// The card keeps its conclusion in code page 1251: pasted or typed text it
// cannot hold is refused with the box, in the page and in the detached
// editor, and what was taken comes back as it was typed.
TEST(CardConclusion, TextTheCardCannotKeepIsRefusedWhereItIsPastedOrTyped)
{
    TDocRig rig;
    TCardView *view = rig.Open(CardViewTest::StCardWriter(30));
    TConclusionPage *page = view->ConclusionPage();
    page->ReportEdit->setPlainText(QStringLiteral("Ритм синусовый. "));
    page->ReportEdit->moveCursor(QTextCursor::End);
    // The clipboard mixes characters that code page 1251 holds, such as the Cyrillic words and the
    // euro sign, with others it lacks. The paste is refused as a whole, but the box names just the
    // offending characters.
    QApplication::clipboard()->setText(QStringLiteral("Проба שלום مرحبا 😀 ✓ Ω € конец"));
    page->ReportEdit->paste();
    EXPECT_EQ(page->ReportEdit->toPlainText(), QStringLiteral("Ритм синусовый. "));
    EXPECT_TRUE(rig.Told(QStringLiteral("ש  ל  ו  ם  م  ر  ح  ب  ا  😀  ✓  Ω")));
    // The trailing line break matters: the sign typed later lands on a second line, as the saved
    // text shows.
    QApplication::clipboard()->setText(QStringLiteral("Проба € «конец»\n"));
    page->ReportEdit->paste();
    // The character is sent as the text of a key event with an unknown key, which takes the typing
    // path rather than the paste path.
    QTest::sendKeyEvent(QTest::Click, page->ReportEdit, Qt::Key_unknown, QStringLiteral("Ω"), Qt::NoModifier);
    EXPECT_TRUE(rig.Told(QStringLiteral("Ω")));
    // Code page 1251 has this sign, so it is accepted and no box may follow.
    QTest::sendKeyEvent(QTest::Click, page->ReportEdit, Qt::Key_unknown, QStringLiteral("№"), Qt::NoModifier);

    view->ShowReportEditor();
    QPointer<TReportEditForm> editor = page->ReportEditor;
    ASSERT_TRUE(editor);
    editor->Memo1->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("😀"));
    editor->Memo1->paste();
    EXPECT_TRUE(rig.Told(QStringLiteral("😀")));
    // Closing first hands the editor's text back to the page, so the refused emoji would reach the
    // card here if it had been let in.
    view->CloseReportEditor();
    ASSERT_TRUE(view->SaveCardChanges());
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join("\n").toStdString();

    TEcgCard saved;
    ASSERT_EQ(saved.LoadCard(view->GetCardFileName(), false), 0);
    EXPECT_EQ(saved.GetReportText(), QStringLiteral("Ритм синусовый. Проба € «конец»\r\n№"));
}

// A NUL, a combining accent and a zero-width joiner pasted into the
// conclusion: refused with the box every memo shows, each named by its code.
TEST(CardConclusion, CharactersThatDrawNothingAreRefusedByTheirCodes)
{
    TDocRig rig;
    TCardView *view = rig.Open(CardViewTest::StCardWriter(30));
    TConclusionPage *page = view->ConclusionPage();
    page->ReportEdit->setPlainText(QStringLiteral("Ритм синусовый."));
    page->ReportEdit->moveCursor(QTextCursor::End);
    const struct {
        QString Pasted;
        QString Named;
    } cases[] = {
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("U+0000")},
        {QStringLiteral("е") + QChar(0x0301), QStringLiteral("U+0301")},
        {QString(QChar(0x200D)), QStringLiteral("U+200D")},
    };
    // Refusal covers the whole paste, including its ordinary letters, so the memo has the same
    // text after each case and the cases do not affect one another.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Named.toStdString());
        QApplication::clipboard()->setText(c.Pasted);
        page->ReportEdit->paste();
        EXPECT_TRUE(rig.Told(c.Named));
        EXPECT_EQ(page->ReportEdit->toPlainText(), QStringLiteral("Ритм синусовый."));
    }
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join("\n").toStdString();
}

// The editor is closed directly rather than through the card window, and must still return its
// text and enable the page's memo again.
TEST(CardConclusion, EditorClosedOnItsOwnHandsTheTextBack)
{
    TDocRig rig;
    TCardView *view = rig.Open(CardViewTest::StCardWriter(30));
    TConclusionPage *page = view->ConclusionPage();
    view->ShowReportEditor();
    QPointer<TReportEditForm> editor = page->ReportEditor;
    ASSERT_TRUE(editor);
    view->ShowReportEditor();
    EXPECT_EQ(page->ReportEditor, editor) << "a second call brings the same editor back";
    editor->Memo1->insertPlainText("Заключение");
    editor->close();
    QApplication::processEvents();
    // The page's own pointer has to be cleared too, as ShowReportEditor brings back an existing
    // editor instead of making a new one.
    EXPECT_FALSE(page->ReportEditor);
    EXPECT_TRUE(page->ReportEdit->isEnabled());
    EXPECT_EQ(page->ReportEdit->toPlainText(), "Заключение");
    EXPECT_TRUE(view->IsConclusionModified());

    EXPECT_TRUE(view->SaveCardChanges());
    EXPECT_FALSE(view->IsModified());
    EXPECT_EQ(view->Card()->GetReportText(), "Заключение");
}

TEST(CardReportData, EdgeCases)
{
    TDocRig rig;
    LegacyCardWriter w = CardViewTest::StCardWriter(120);
    TFragment plain = CardViewTest::Fragment(75, 0);
    // The first two bytes are sample 0 of leads 0 and 1. Stored bytes are centred on 128, so 0
    // reads as -128 and 255 as 127.
    plain.Samples[0] = 0;
    plain.Samples[1] = 255;
    w.Fragments.push_back(plain);
    w.Fragments.push_back(CardViewTest::Fragment(80, 0x40, 0, 0x80)); // PAUSE and ST
    TCardView *view = rig.Open(w);
    TCardObject *data = view->CardObject();
    ASSERT_NE(data, nullptr);

    EXPECT_EQ(data->GetFragmentTypeText(0), "-");
    EXPECT_EQ(data->GetFragmentTypeText(1), "PAUSE ST");
    EXPECT_EQ(data->GetFragmentTypeText(2), "-");
    EXPECT_EQ(data->GetFragmentTypeText(-1), "-");

    // Besides the two extremes, the table asks for sample -1, lead 2 and fragments 2 and -1, none
    // of which exist; each must read as 0 rather than touch memory outside the data.
    struct SampleCase {
        int Fragment, Sample, Lead, Value;
    } samples[] = {{0, 0, 0, -128}, {0, 0, 1, 127}, {0, 500, 0, 0}, {0, -1, 0, 0},
                   {0, 0, 2, 0},    {2, 0, 0, 0},   {-1, 0, 0, 0}};
    for (const SampleCase &s : samples)
        EXPECT_EQ(data->GetFragmentSample(s.Fragment, s.Sample, s.Lead), s.Value)
            << s.Fragment << "," << s.Sample << "," << s.Lead;

    // Arguments here are positions within the selection, not fragment numbers; a position with
    // nothing in it gives -1, or "-" for texts.
    EXPECT_EQ(data->GetSelectedFragment(0), -1);
    EXPECT_EQ(data->GetSelectedFragmentCaption(0), "-");
    EXPECT_EQ(data->GetSelectedFragmentTypeText(0), "-");
    data->SetFragmentSelected(1, true);
    // Selecting the same fragment again must not add a second entry, and number 5, which does not
    // exist, must be ignored. That leaves fragment 1 at position 0 and nothing at position 1.
    data->SetFragmentSelected(1, true);
    data->SetFragmentSelected(5, true);
    EXPECT_TRUE(data->IsFragmentSelected(1));
    EXPECT_FALSE(data->IsFragmentSelected(0));
    EXPECT_FALSE(data->IsFragmentSelected(5));
    EXPECT_EQ(data->GetSelectedFragment(0), 1);
    EXPECT_EQ(data->GetSelectedFragment(1), -1);
    // This fragment was created with 80 as its minute, which matches 10:20 for an exam begun at
    // 9:00.
    EXPECT_EQ(data->GetSelectedFragmentCaption(0), "10:20");
    EXPECT_EQ(data->GetSelectedFragmentTypeText(0), "PAUSE ST");
    data->SetFragmentSelected(1, false);
    EXPECT_EQ(data->GetSelectedFragment(0), -1);

    EXPECT_EQ(data->GetArrhythmiaClassName(0), "PAUSE");
    EXPECT_EQ(data->GetArrhythmiaClassName(13), "ARTF");
    // Classes run from 0 to 13, so 14 is the first index out of range; the period count below is
    // likewise one past the last period.
    EXPECT_EQ(data->GetArrhythmiaClassName(14), "-");
    EXPECT_EQ(data->GetArrhythmiaCount(14, 0), 0);
    EXPECT_EQ(data->GetArrhythmiaCount(0, view->GetArithmPeriodCount()), 0);
    EXPECT_EQ(data->GetArrhythmiaClassMax(-1), 0);
    EXPECT_EQ(data->GetSelectedArrhythmiaClass(0), -1);
    // The class is toggled through the window and read through the data object, so both must work
    // on the same selection.
    view->ToggleArithmClassSelected(3);
    EXPECT_EQ(data->GetSelectedArrhythmiaClass(0), 3);

    // No raw recording is open beside the card.
    EXPECT_EQ(data->GetFullEcgLabelCount(), 0);
    EXPECT_EQ(data->GetFullEcgLabelPosition(0), 0);
    EXPECT_EQ(data->GetFullEcgLabelTimeText(0), "");
    EXPECT_EQ(data->GetRawSample(0, 0), 0);

    // The summary cells as the last summary left them.
    EXPECT_FALSE(data->GetAverageHrTotal().isEmpty());
    EXPECT_FALSE(data->GetSt1MaxLevel().isEmpty());
}

// The conclusion, on its page and in its detached editor, fed code points
// drawn from every plane and class, typed and pasted (noncharacters,
// controls, combining marks, private use, surrogates from CESU-8 bytes):
// the card saved and opened again gives back code point for code point what
// was taken, and the rest was refused with the box naming it.
TEST(CardConclusion, DrawnTextComesBackOrIsRefusedByName)
{
    TDocRig rig;
    TCardView *view = rig.Open(CardViewTest::StCardWriter(30));
    TConclusionPage *page = view->ConclusionPage();
    page->ReportEdit->setPlainText(QStringLiteral("Ритм синусовый."));
    // Holds the text expected in the memo. It grows by what each draw should add and is the
    // reference for the memo, the saved file and the reopened window.
    QString text = MemoText(*page->ReportEdit);
    // The text is shared between the two calls, so the order matters: the editor must open with
    // all that the page accepted, and its draws continue from there.
    const auto enter = [&](QPlainTextEdit *memo, unsigned seed) {
        for (const MemoDraws::TDraw &draw : MemoDraws::Draws(seed, 120)) {
            SCOPED_TRACE(draw.Name().toStdString());
            const MemoDraws::TExpected expected = MemoDraws::Expected(draw, TypedText::TStore::Cp1251);
            // Emptied before each draw, so the boxes compared below belong to that draw alone.
            rig.Boxes.clear();
            MemoDraws::Enter(memo, draw);
            // Refusals are reported after the edit is over, so the posted events have to run
            // before the boxes are read.
            EXPECT_TRUE(TestWait::DrainPostedEvents());
            for (QString &b : rig.Boxes)
                b.remove(QChar(0x200E));
            QStringList wanted = expected.Boxes;
            for (QString &b : wanted)
                b.remove(QChar(0x200E));
            // Joining compares number, order and wording at once, and a draw that should be
            // accepted must produce no box.
            EXPECT_EQ(rig.Boxes.join(QLatin1Char('|')).toStdString(), wanted.join(QLatin1Char('|')).toStdString());
            text += expected.Added;
            // Compared as code points, because characters that draw nothing would make a mismatch
            // invisible in plain text.
            EXPECT_EQ(MemoDraws::Codes(MemoText(*memo)), MemoDraws::Codes(text));
        }
        // Drops the boxes of the last draw, so the emptiness check after saving covers closing the
        // editor and writing the card.
        rig.Boxes.clear();
    };
    // Fixed seeds make a failing draw repeatable.
    enter(page->ReportEdit, 11);
    view->ShowReportEditor();
    QPointer<TReportEditForm> editor = page->ReportEditor;
    ASSERT_TRUE(editor);
    enter(editor->Memo1, 12);
    view->CloseReportEditor();
    ASSERT_TRUE(view->SaveCardChanges());
    EXPECT_TRUE(rig.Boxes.isEmpty()) << rig.Boxes.join("\n").toStdString();

    TEcgCard saved;
    ASSERT_EQ(saved.LoadCard(view->GetCardFileName(), false), 0);
    // The card separates lines with CR LF, while the memo text uses a bare LF.
    QString stored = text;
    stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(MemoDraws::Codes(saved.GetReportText()), MemoDraws::Codes(stored));
    // Copied before the reset, which destroys the window that view points to.
    const QString path = view->GetCardFileName();
    // The first window is gone before the file is opened again, so the text has to come from the
    // file.
    rig.View.reset();
    TCardView *again = rig.OpenFile(path);
    EXPECT_EQ(MemoDraws::Codes(MemoText(*again->ConclusionPage()->ReportEdit)), MemoDraws::Codes(text));
}
