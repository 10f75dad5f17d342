// The card chooser's listing against what a folder may hold besides cards and
// against a share that stops answering: how far each file is read, that a
// closed chooser's read stops, that the window's controls and the rows
// already listed answer while a file stalls, that a folder is listed by one
// thread at a time, and that rows arriving above the ones shown move nothing.
#include "bplink/SelectCardFormUnit.h"

#include "card/RamDump.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "ManualTimerSource.h"
#include "ChildProcess.h"
#include "ChooserShare.h"
#include "ProcessReads.h"
#include "RecorderImage.h"
#include "ResidentMemory.h"
#include "ShellTestSupport.h"
#include "StalledShare.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "SystemFileDialog.h"
#include "WaitFor.h"
#include "TestSkip.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

using namespace ChooserShare;
using namespace ShellTest;

namespace {

// An XML ECG card as the memory-dump dialog makes it.
void WriteXmlEcg(const QString &path, const QString &name, int minutes)
{
    const QString ram = TestPaths::ScratchDir() + QStringLiteral("/card.ram");
    const QByteArray image = RecorderImage::BuildImage(RecorderImage::MakeContent(minutes, 8, 5).Streams());
    ASSERT_TRUE(RecorderImage::WriteFile(ram, RecorderImage::DumpFromImage(image, RecorderImage::DumpSizeFor(image))));
    TRamCardPatient patient;
    patient.Name = name;
    patient.ExamDate = QDate(2026, 3, 1);
    patient.ExamTime = QTime(9, 0);
    QString error;
    ASSERT_TRUE(MakeCardFromRamFile(ram, path, patient, error)) << error.toStdString();
}

QTreeWidgetItem *RowNamed(const QTreeWidget &list, const QString &text, int column = 0)
{
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->text(column) == text)
            return list.topLevelItem(i);
    return nullptr;
}

void ClickRow(QTreeWidget &list, QTreeWidgetItem *item)
{
    list.scrollToItem(item);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(item).center());
}

class SelectCardListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Dir = TestPaths::ScratchDir() + QStringLiteral("/cards/");
        ASSERT_TRUE(QDir().mkpath(Dir));
        Settings.card_directory = {Dir};
    }

    std::unique_ptr<TSelectCardForm> Open(int mode)
    {
        auto form = std::make_unique<TSelectCardForm>(nullptr, &Settings, &Clock);
        form->SetCardKinds(TSelectCardForm::ckAll);
        form->InitShowMode = mode;
        form->show();
        Clock.Advance(100);
        return form;
    }

    QString Dir;
    TConfigFile Settings;
    ManualTimerSource Clock;
};

} // namespace

// Each file beside the cards in every show mode: a file is read past its
// first bytes only once they show a card the mode lists, and never further
// than a card can be, however its first line looks.
TEST_F(SelectCardListing, AFileIsReadPastItsHeadOnlyAsACardOfTheModeAndNoFurtherThanACardCanBe)
{
    WriteXmlEcg(Dir + QStringLiteral("day.vorn"), QStringLiteral("Орлов"), 600);
    const qint64 cardSize = QFileInfo(Dir + QStringLiteral("day.vorn")).size();
    ASSERT_GT(cardSize, 128 << 10);
    WriteSparse(Dir + QStringLiteral("export.xml"), kDeclaration + "<Выгрузка><Запись>1</Запись>", 512LL << 20);
    WriteSparse(Dir + QStringLiteral("huge.vorn"), kDeclaration + kEcgStart, 100LL << 20);
    WriteSparse(Dir + QStringLiteral("huge.bpm"), kDeclaration + kPresStart, 300LL << 20);
    WriteSparse(Dir + QStringLiteral("late_root.xml"), kDeclaration + QByteArray(64 << 10, ' ') + kEcgStart, 40LL << 20);

    const struct {
        const char *File;
        int Mode;
        qint64 MostRead;
        bool Listed;
    } cases[] = {
        {"export.xml", smEcgCards, 64 << 10, false},
        {"export.xml", smPresCards, 64 << 10, false},
        {"export.xml", smAllFiles, 64 << 10, true},
        {"huge.vorn", smEcgCards, 2 << 20, false},
        {"huge.vorn", smAllFiles, 2 << 20, true},
        {"huge.vorn", smPresCards, 64 << 10, false},
        {"huge.bpm", smPresCards, 2 << 20, false},
        {"huge.bpm", smEcgCards, 64 << 10, false},
        {"late_root.xml", smAllFiles, 64 << 10, true},
        // The card a mode does not show is read as far as its exam element.
        {"day.vorn", smPresCards, 64 << 10, false},
        {"day.vorn", smEcgCards, 2 * cardSize, true},
    };
    for (const auto &c : cases) {
        const QString path = Dir + QString::fromUtf8(c.File);
        const int64_t before = ProcessReads::BytesRead();
        ASSERT_GE(before, 0);
        TCardListRow row;
        const bool listed = SelectCardList::MakeRow(path, c.Mode, row);
        const int64_t read = ProcessReads::BytesRead() - before;
        EXPECT_EQ(listed, c.Listed) << c.File << " mode " << c.Mode;
        EXPECT_LT(read, c.MostRead) << c.File << " mode " << c.Mode;
        if (listed && c.Mode == smAllFiles) {
            EXPECT_TRUE(row.SubItems.isEmpty()) << c.File;
        }
        if (listed && c.Mode == smEcgCards) {
            EXPECT_EQ(row.Caption, QStringLiteral("Орлов"));
        }
    }
}

// While a file of the folder stalls, the rows listed so far can be picked
// and chosen with the mouse.
TEST_F(SelectCardListing, ARowListedBeforeAStallIsPickedAndChosen)
{
    WriteBp(Dir + QStringLiteral("a.bpm"), "Белова");
    WriteBp(Dir + QStringLiteral("b.bpm"), "Агеев");
    WriteSparse(Dir + QStringLiteral("z.bpm"), kDeclaration + kPresStart, 48LL << 20);
    TShareInPlace share(64 << 10);
    auto form = Open(smPresCards);
    ASSERT_TRUE(TestWait::WaitFor([&] { return share.Share->Stalled && form->CardList->topLevelItemCount() == 2; }));
    ASSERT_TRUE(form->IsListing());
    EXPECT_EQ(form->FrontPanel(), form->Panel4);
    for (QWidget *control : std::initializer_list<QWidget *>{form->ComboBoxCardLocation, form->PNGButtonSelectLocation,
                                                             form->ToolButtonUpdateList, form->ComboBoxShowMode,
                                                             form->CardList, form->ButtonSelectCard, form->ButtonCancel})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();

    QTreeWidgetItem *belova = RowNamed(*form->CardList, QStringLiteral("Белова"));
    ASSERT_TRUE(belova);
    ClickRow(*form->CardList, belova);
    EXPECT_TRUE(belova->isSelected());
    EXPECT_EQ(form->FrontPanel(), form->Panel1);
    EXPECT_EQ(form->LabelCardName->text(), QStringLiteral("Белова"));
    QTest::mouseClick(form->ButtonSelectCard, Qt::LeftButton);
    EXPECT_TRUE(TestWait::WaitFor([&] { return form->result() != 0; }));
    EXPECT_EQ(form->result(), TSelectCardForm::mrOk);
    EXPECT_EQ(form->CardFileName, Dir + QStringLiteral("a.bpm"));
    EXPECT_FALSE(form->IsListing());
}

// While a file stalls, "Выбрать другой каталог" lists another folder; going
// back to the stalled one waits for its listing, and "Отмена" closes.
TEST_F(SelectCardListing, AnotherFolderIsChosenAndCancelClosesWhileAFileStalls)
{
    WriteBp(Dir + QStringLiteral("a.bpm"), "Белова");
    WriteSparse(Dir + QStringLiteral("z.bpm"), kDeclaration + kPresStart, 48LL << 20);
    const QString other = TestPaths::ScratchDir() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    WriteBp(other + QStringLiteral("/c.bpm"), "Волков");
    TShareInPlace share(64 << 10);
    auto form = Open(smPresCards);
    ASSERT_TRUE(TestWait::WaitFor([&] { return share.Share->Stalled && form->CardList->topLevelItemCount() == 1; }));

    bool asked = false;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        asked = true;
        SystemFileDialog::TypeAndTake(dialog, other);
    });
    QTest::mouseClick(form->PNGButtonSelectLocation, Qt::LeftButton);
    ASSERT_TRUE(asked);
    ASSERT_TRUE(TestWait::WaitFor([&] { return !form->IsListing(); }));
    EXPECT_EQ(form->ComboBoxCardLocation->currentText(), QDir::toNativeSeparators(other) + QLatin1Char('/'));
    ASSERT_EQ(form->CardList->topLevelItemCount(), 1);
    EXPECT_EQ(form->CardList->topLevelItem(0)->text(0), QStringLiteral("Волков"));
    EXPECT_EQ(form->FrontPanel(), form->Panel1);

    // Back to the stalled folder: its listing waits for the one stuck there.
    const int stalledIndex = form->ComboBoxCardLocation->findText(Dir);
    ASSERT_GE(stalledIndex, 0);
    form->ComboBoxCardLocation->setCurrentIndex(stalledIndex);
    form->ComboBoxCardLocationChange();
    EXPECT_TRUE(form->ListingQueued());
    EXPECT_EQ(share.Share->MostWaiting, 1);
    EXPECT_EQ(form->FrontPanel(), form->Panel4);
    QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(form->result(), TSelectCardForm::mrCancel);
    EXPECT_FALSE(form->IsListing());
}

// Rows that sort above the ones shown arrive while the list is scrolled:
// the row at the top of the view stays there, and the end of the listing
// does not scroll back to the first row.
TEST_F(SelectCardListing, RowsArrivingAboveTheShownOnesMoveNothingOnTheScreen)
{
    // Listed first by file name, sorted last by patient name; the files after
    // the stalled one sort first.
    for (int i = 0; i < 40; ++i)
        WriteBp(Dir + QStringLiteral("a%1.bpm").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("Яковлев %1").arg(i, 2, 10, QLatin1Char('0')).toUtf8());
    WriteSparse(Dir + QStringLiteral("m.bpm"), kDeclaration + kPresStart, 48LL << 20);
    for (int i = 0; i < 40; ++i)
        WriteBp(Dir + QStringLiteral("z%1.bpm").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("Абрамов %1").arg(i, 2, 10, QLatin1Char('0')).toUtf8());
    TShareInPlace share(64 << 10);
    auto form = Open(smPresCards);
    ASSERT_TRUE(TestWait::WaitFor([&] { return share.Share->Stalled && form->CardList->topLevelItemCount() == 40; }));
    QScrollBar *bar = form->CardList->verticalScrollBar();
    // The view lays the rows out when it next gets to it.
    ASSERT_TRUE(TestWait::WaitFor([&] { return bar->maximum() > 4; }));
    bar->setValue(bar->maximum() / 2);
    QTreeWidgetItem *top = form->CardList->itemAt(0, 0);
    ASSERT_TRUE(top);
    const QString topName = top->text(0);
    const int topY = form->CardList->visualItemRect(top).top();

    share.Share->Release();
    ASSERT_TRUE(TestWait::WaitFor([&] { return !form->IsListing(); }));
    ASSERT_EQ(form->CardList->topLevelItemCount(), 80);
    EXPECT_EQ(form->CardList->topLevelItem(0)->text(0), QStringLiteral("Абрамов 00"));
    QTreeWidgetItem *nowTop = form->CardList->itemAt(0, 0);
    ASSERT_TRUE(nowTop);
    EXPECT_EQ(nowTop->text(0), topName);
    EXPECT_EQ(form->CardList->visualItemRect(nowTop).top(), topY);
    // The first row is selected at the end all the same.
    EXPECT_TRUE(form->CardList->topLevelItem(0)->isSelected());
}

// Files that begin like a blood-pressure card and run on as a hole (a card cut
// short by a crash), each nearly as big as such a card may be: the listing
// holds no more of them at once than its bound, the parser's share counted,
// in the list of such cards and in the all-files list alike. The peak is the
// resident memory of a process of its own.
TEST_F(SelectCardListing, FilesBegunLikeABpCardAreHeldWithinTheListingsBound)
{
    if (!ChildProcess::IsChild()) {
        const ChildProcess::TResult child = ChildProcess::RunTest(
            QStringLiteral("SelectCardListing.FilesBegunLikeABpCardAreHeldWithinTheListingsBound"), {});
        if (kSanitizersAllocator && child.Skipped())
            GTEST_SKIP() << TestSkip::kLimit << kSanitizersAllocatorText;
        EXPECT_TRUE(child.Passed()) << child.Output.toStdString();
        return;
    }
    for (const qint64 mib : {100, 140, 180, 220})
        WriteSparse(Dir + QStringLiteral("cut%1.bpm").arg(mib), kDeclaration + kPresStart, mib << 20);
    // What a process of threads, pages and libraries adds on its own.
    constexpr int64_t kSlack = 32LL << 20;
    for (const int mode : {smPresCards, smAllFiles}) {
        ResetPeakResident();
        const int64_t before = ResidentBytes();
        QObject receiver;
        int rows = 0;
        bool done = false;
        const auto listing = SelectCardList::TFolderListing::Start(
            &receiver, Dir, mode, [&](const TCardListRow &) { ++rows; }, [&] { done = true; });
        ASSERT_TRUE(TestWait::WaitFor([&] { return done; }, 60000));
        const int64_t held = PeakResidentBytes() - before;
        if (!kSanitizersAllocator) {
            EXPECT_LE(held, SelectCardList::kListingMostHeld + kSlack)
                << "mode " << mode << ": " << (held >> 20) << " MiB";
        }
        EXPECT_EQ(rows, mode == smAllFiles ? 4 : 0);
    }
    if (kSanitizersAllocator)
        GTEST_SKIP() << TestSkip::kLimit << kSanitizersAllocatorText;
}
