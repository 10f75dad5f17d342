// The card chooser over a folder of ECG cards (legacy and XML), blood-pressure
// cards, a damaged card and a hidden file: each show mode's rows, sorting,
// the details panels on the hand-driven clock, choosing and deleting (never
// a card that a window has open).
#include "bplink/SelectCardFormUnit.h"

#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "card/RamDump.h"
#include "RecorderImage.h"
#include "Common/ConfigFileFormat.h"
#include "EnvScope.h"
#include "LegacyCardWriter.h"
#include "ManualTimerSource.h"
#include "ShellTestSupport.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "ProcessReads.h"
#include "WaitFor.h"
#include "platform/SystemErrorText.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <cerrno>
#include <unistd.h>
#include <cstdio>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

bool WriteLegacyEcg(const QString &path, const QString &name, QDate date, QTime time, const QString &mode)
{
    return WriteEcgCard(path, name, date, time, mode);
}

// An XML card as the memory-dump dialog makes it.
bool WriteXmlEcg(const QString &path, const QString &name, QDate date, QTime time)
{
    const QString ram = TestPaths::ScratchDir() + QStringLiteral("/card.ram");
    const QByteArray image = RecorderImage::BuildImage(RecorderImage::MakeContent(30, 4, 7).Streams());
    if (!RecorderImage::WriteFile(ram, RecorderImage::DumpFromImage(image, RecorderImage::DumpSizeFor(image))))
        return false;
    TRamCardPatient patient;
    patient.Name = name;
    patient.ExamDate = date;
    patient.ExamTime = time;
    QString error;
    const bool ok = MakeCardFromRamFile(ram, path, patient, error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

bool WriteBp(const QString &path, const QByteArray &name, const QByteArray &date, const QByteArray &time,
             bool conclusions = true)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Карта><Инфо_о_карте/><Инфо_о_пациенте><Имя>" + name
                     + "</Имя></Инфо_о_пациенте><Исследование_давления><Инфо_о_исследовании><Инфо_о_исследовании>"
                       "<Дата_исследования>" + date + "</Дата_исследования><Время_начала>" + time
                     + "</Время_начала></Инфо_о_исследовании><Инфо_о_аппаратуре/><Инфо_о_клинике/><Параметры_анализа/>";
    if (conclusions)
        xml += "<Выводы/>";
    xml += "</Инфо_о_исследовании><Данные_исследования/></Исследование_давления></Карта>\n";
    return WriteBytes(path, xml);
}

class SelectCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Dir = TestPaths::ScratchDir() + QStringLiteral("/cards/");
        ASSERT_TRUE(QDir().mkpath(Dir));
        ASSERT_TRUE(WriteLegacyEcg(Dir + QStringLiteral("ivanov.vorn"), QStringLiteral("Иванов И.И."), QDate(2024, 3, 21),
                                   QTime(20, 30), QStringLiteral("Холтер")));
        ASSERT_TRUE(WriteXmlEcg(Dir + QStringLiteral("petrov.vorn"), QStringLiteral("<b>Петров</b>"), QDate(2023, 1, 5),
                                QTime(8, 5)));
        ASSERT_TRUE(WriteBp(Dir + QStringLiteral("sidorova.bpm"), "Сидорова", "15-07-2025", "08:00:00"));
        ASSERT_TRUE(WriteBp(Dir + QStringLiteral(".hidden.bpm"), "Андреев", "xx", "09:00:00"));
        ASSERT_TRUE(WriteBp(Dir + QStringLiteral("noconcl.bpm"), "Без выводов", "01-01-2020", "10:00:00", false));
        ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("damaged.vorn"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Карта"));
        ASSERT_TRUE(QDir().mkpath(Dir + QStringLiteral("subfolder")));
        Settings.card_directory = {Dir};
    }

    std::unique_ptr<TSelectCardForm> Open(int mode)
    {
        auto form = std::make_unique<TSelectCardForm>(nullptr, &Settings, &Clock);
        form->SetCardKinds(TSelectCardForm::ckAll);
        form->InitShowMode = mode;
        form->show();
        EXPECT_EQ(form->CardList->topLevelItemCount(), 0); // nothing is read before the timer
        Clock.Advance(100);
        Listed(*form);
        return form;
    }

    // The folder is read on a thread of its own: waits for the list.
    static void Listed(const TSelectCardForm &form)
    {
        EXPECT_TRUE(TestWait::WaitFor([&] { return !form.IsListing(); }));
    }

    // The chosen row's file is looked at again off the window's thread
    // before the choice is made: waits for that look.
    static void Checked(const TSelectCardForm &form)
    {
        EXPECT_TRUE(TestWait::WaitFor([&] { return !form.IsCheckingRow(); }));
    }

    static QStringList Column(const TSelectCardForm &form, int column)
    {
        QStringList texts;
        for (int i = 0; i < form.CardList->topLevelItemCount(); ++i)
            texts << form.CardList->topLevelItem(i)->text(column);
        return texts;
    }

    QString Dir;
    TConfigFile Settings;
    ManualTimerSource Clock;
    TBoxRecorder Boxes;
};

} // namespace

TEST_F(SelectCardTest, EachShowModeListsItsRows)
{
    auto form = Open(smEcgCards);
    EXPECT_EQ(form->GetShowMode(), smEcgCards);
    EXPECT_EQ(form->LabelCardList->text(), QStringLiteral("Список карт"));
    EXPECT_EQ(form->CardList->headerItem()->text(3), QStringLiteral("Режим"));
    EXPECT_EQ(Column(*form, 0), (QStringList{QStringLiteral("<b>Петров</b>"), QStringLiteral("Иванов И.И.")}));
    EXPECT_EQ(Column(*form, 1), (QStringList{QStringLiteral("05-01-2023"), QStringLiteral("21-03-2024")}));
    EXPECT_EQ(Column(*form, 2), (QStringList{QStringLiteral("08:05"), QStringLiteral("20:30")}));
    EXPECT_EQ(Column(*form, 4), (QStringList{Dir + QStringLiteral("petrov.vorn"), Dir + QStringLiteral("ivanov.vorn")}));

    form->ComboBoxShowMode->setCurrentIndex(form->ComboBoxShowMode->findData(int(smPresCards)));
    form->ComboBoxShowModeChange();
    Listed(*form);
    // The hidden card is listed; the one lacking "Выводы" is not.
    EXPECT_EQ(Column(*form, 0), (QStringList{QStringLiteral("Андреев"), QStringLiteral("Сидорова")}));
    EXPECT_EQ(Column(*form, 3), (QStringList{Dir + QStringLiteral(".hidden.bpm"), Dir + QStringLiteral("sidorova.bpm")}));

    form->ComboBoxShowMode->setCurrentIndex(form->ComboBoxShowMode->findData(int(smAllFiles)));
    form->ComboBoxShowModeChange();
    Listed(*form);
    EXPECT_EQ(form->LabelCardList->text(), QStringLiteral("Список файлов"));
    QStringList files = Column(*form, 0);
    QStringList expected;
    for (const QString &name : QDir(Dir).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        expected << Dir + name;
    EXPECT_EQ(files.size(), expected.size());
    files.sort(Qt::CaseInsensitive);
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(files, expected);
    const auto rowOf = [&](const QString &name) {
        for (int i = 0; i < form->CardList->topLevelItemCount(); ++i)
            if (form->CardList->topLevelItem(i)->text(0) == Dir + name)
                return form->CardList->topLevelItem(i);
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    ASSERT_TRUE(rowOf(QStringLiteral("damaged.vorn")));
    EXPECT_EQ(rowOf(QStringLiteral("damaged.vorn"))->text(1), QString());
    EXPECT_EQ(rowOf(QStringLiteral("noconcl.bpm"))->text(1), QString());
    EXPECT_EQ(rowOf(QStringLiteral("sidorova.bpm"))->text(1), QStringLiteral("Сидорова"));
    EXPECT_EQ(rowOf(QStringLiteral("ivanov.vorn"))->text(2), QStringLiteral("21-03-2024"));

    // The card lacking "Выводы" is no card when selected.
    form->CardList->clearSelection();
    rowOf(QStringLiteral("noconcl.bpm"))->setSelected(true);
    EXPECT_EQ(form->FrontPanel(), form->Panel2);
    EXPECT_EQ(form->CardInfoBox->title(), QString());
}

TEST_F(SelectCardTest, DetailsOfEachKindAndTheNoSelectionPanelOnlyAfter100Ms)
{
    ASSERT_TRUE(WriteLegacyEcg(Dir + QStringLiteral("nomode.vorn"), QStringLiteral("Б"), QDate(2024, 1, 1), QTime(1, 0), {}));
    auto form = Open(smAllFiles);
    auto select = [&](const QString &name) {
        for (int i = 0; i < form->CardList->topLevelItemCount(); ++i)
            if (form->CardList->topLevelItem(i)->text(0) == Dir + name)
                form->CardList->topLevelItem(i)->setSelected(true);
    };
    form->CardList->clearSelection();
    select(QStringLiteral("petrov.vorn"));
    EXPECT_EQ(form->FrontPanel(), form->Panel1);
    EXPECT_EQ(form->CardInfoBox->title(), QStringLiteral(" Информация о пациенте "));
    EXPECT_EQ(form->LabelCardName->text(), QStringLiteral("<b>Петров</b>"));
    EXPECT_EQ(form->LabelCardName->textFormat(), Qt::PlainText);
    TEcgCardListInfo petrov;
    ASSERT_TRUE(SelectCardList::ReadEcgCardInfo(Dir + QStringLiteral("petrov.vorn"), petrov));
    EXPECT_EQ(form->LabelCardMode->text(), QLatin1Char('"') + petrov.Mode + QLatin1Char('"'));
    EXPECT_TRUE(form->ToolButtonDeleteCardFiles->isEnabled());

    form->CardList->clearSelection();
    select(QStringLiteral("nomode.vorn"));
    EXPECT_EQ(form->LabelCardMode->text(), QStringLiteral("\"\""));
    EXPECT_EQ(form->LabelCardDate->text(), QStringLiteral("01-01-2024"));

    form->CardList->clearSelection();
    Clock.Advance(99);
    EXPECT_EQ(form->FrontPanel(), form->Panel1);
    // Another selection within the delay: the empty panel never shows.
    select(QStringLiteral("sidorova.bpm"));
    Clock.Advance(200);
    EXPECT_EQ(form->FrontPanel(), form->Panel1);
    EXPECT_EQ(form->LabelCardDate->text(), QStringLiteral("15-07-2025"));
    EXPECT_EQ(form->LabelCardMode->text(), QStringLiteral("-"));
    EXPECT_FALSE(form->ToolButtonDeleteCardFiles->isEnabled());

    form->CardList->clearSelection();
    Clock.Advance(99);
    EXPECT_EQ(form->FrontPanel(), form->Panel1);
    Clock.Advance(1);
    EXPECT_EQ(form->FrontPanel(), form->Panel3);
    EXPECT_EQ(form->CardInfoBox->title(), QString());

    // Nothing selected: choosing does nothing.
    form->ButtonSelectCardClick();
    EXPECT_TRUE(form->CardFileName.isEmpty());
    EXPECT_EQ(form->result(), 0);
}

TEST_F(SelectCardTest, ColumnsSortByCalendarDateOrTextAndToggleDirection)
{
    ASSERT_TRUE(WriteBp(Dir + QStringLiteral("early.bpm"), "Яковлев", "02-03-2025", "07:00:00"));
    auto form = Open(smPresCards);
    EXPECT_EQ(form->ColumnImage(0), 0);
    form->CardListColumnClick(1);
    EXPECT_EQ(form->ColumnImage(0), -1);
    EXPECT_EQ(form->ColumnImage(1), 0);
    // "xx" reads as no date and comes first; then by calendar, not by text.
    EXPECT_EQ(Column(*form, 1), (QStringList{QStringLiteral("xx"), QStringLiteral("02-03-2025"), QStringLiteral("15-07-2025")}));
    form->CardListColumnClick(1);
    EXPECT_EQ(form->ColumnImage(1), 1);
    EXPECT_EQ(Column(*form, 1), (QStringList{QStringLiteral("15-07-2025"), QStringLiteral("02-03-2025"), QStringLiteral("xx")}));

    // In the all-files list the date column is text.
    TCardListRow a{QStringLiteral("/x/a"), {QStringLiteral("A"), QStringLiteral("15-07-2025")}, TCardListKind::NoCard, {}, {}, {}};
    TCardListRow b{QStringLiteral("/x/B"), {QStringLiteral("b"), QStringLiteral("02-03-2026")}, TCardListKind::NoCard, {}, {}, {}};
    EXPECT_EQ(SelectCardList::CompareRows(a, b, 2, smAllFiles), 1);
    EXPECT_EQ(SelectCardList::CompareRows(a, b, 0, smAllFiles), -1); // captions without case
    EXPECT_EQ(SelectCardList::CompareRows(a, b, 1, smAllFiles), -1);
    TCardListRow c{QStringLiteral("P"), {QStringLiteral("15-07-2025")}, TCardListKind::NoCard, {}, {}, {}};
    TCardListRow d{QStringLiteral("Q"), {QStringLiteral("02-03-2026")}, TCardListKind::NoCard, {}, {}, {}};
    EXPECT_EQ(SelectCardList::CompareRows(c, d, 1, smEcgCards), -1);
    EXPECT_EQ(SelectCardList::CompareRows(c, TCardListRow{QStringLiteral("R"), {}, TCardListKind::NoCard, {}, {}, {}}, 1, smEcgCards), 1);
}

TEST_F(SelectCardTest, ChoosingRemembersTheFolderAndCancelDoesNot)
{
    Settings.card_directory = {QStringLiteral("/elsewhere/"), Dir};
    {
        auto form = Open(smPresCards);
        // The first remembered folder is listed first: it holds nothing.
        EXPECT_EQ(form->CardList->topLevelItemCount(), 0);
        Clock.Advance(100);
        EXPECT_EQ(form->FrontPanel(), form->Panel3);
        form->ComboBoxCardLocation->setCurrentIndex(1);
        form->ComboBoxCardLocationChange();
        Listed(*form);
        ASSERT_EQ(form->CardList->topLevelItemCount(), 2);
        form->ButtonCancelClick();
        EXPECT_EQ(form->result(), TSelectCardForm::mrCancel);
        EXPECT_EQ(form->GetShowMode(), smPresCards);
    }
    EXPECT_EQ(Settings.card_directory.first(), QStringLiteral("/elsewhere/"));
    {
        Settings.card_directory = {Dir, QStringLiteral("/elsewhere/")};
        auto form = Open(smEcgCards);
        form->CardList->clearSelection();
        form->CardList->topLevelItem(1)->setSelected(true);
        form->ButtonSelectCardClick();
        Checked(*form);
        EXPECT_EQ(form->result(), TSelectCardForm::mrOk);
        EXPECT_EQ(form->CardFileName, Dir + QStringLiteral("ivanov.vorn"));
    }
    EXPECT_EQ(Settings.card_directory.size(), 2);
    EXPECT_EQ(Settings.FindCardLocation(Dir), 0);
}

TEST_F(SelectCardTest, ModeNotOfferedFallsBackAndAnEmptyComboGivesZero)
{
    TSelectCardForm idle(nullptr, &Settings, &Clock);
    EXPECT_EQ(idle.GetShowMode(), 0);
    auto form = std::make_unique<TSelectCardForm>(nullptr, &Settings, &Clock);
    form->SetCardKinds(TSelectCardForm::ckPresCards | TSelectCardForm::ckAllFiles);
    form->InitShowMode = smEcgCards;
    form->show();
    Clock.Advance(100);
    Listed(*form);
    EXPECT_EQ(form->ComboBoxShowMode->count(), 2);
    EXPECT_EQ(form->GetShowMode(), smPresCards);
}

TEST_F(SelectCardTest, DeletingMovesTheCardsOwnFilesToTheTrashLiterally)
{
    const QString data = TestPaths::ScratchDir() + QStringLiteral("/data");
    EnvScope xdg("XDG_DATA_HOME", data.toUtf8());
    const QString folder = TestPaths::ScratchDir() + QStringLiteral("/del/");
    ASSERT_TRUE(QDir().mkpath(folder));
    LegacyCardWriter w(30);
    w.Siblings[1] = QByteArray(16, '\1');
    ASSERT_TRUE(w.Write(folder + QStringLiteral("a*.vorn")));
    const QString sibling = LegacyCardWriter::StreamPath(folder + QStringLiteral("a*.vorn"), 1);
    ASSERT_TRUE(QFileInfo::exists(sibling));
    ASSERT_TRUE(WriteLegacyEcg(folder + QStringLiteral("ab.vorn"), QStringLiteral("Б"), QDate(2024, 1, 1), QTime(1, 0), {}));
    ASSERT_TRUE(WriteBytes(folder + QStringLiteral("a.doc"), "x"));
    Settings.card_directory = {folder};

    auto form = Open(smEcgCards);
    ASSERT_EQ(form->CardList->topLevelItemCount(), 2);
    form->CardList->clearSelection();
    for (int i = 0; i < 2; ++i)
        if (form->CardList->topLevelItem(i)->text(4).endsWith(QStringLiteral("a*.vorn")))
            form->CardList->topLevelItem(i)->setSelected(true);
    ASSERT_TRUE(form->ToolButtonDeleteCardFiles->isEnabled());

    Boxes.Answers = {AppMessageBox::mrNo};
    form->ToolButtonDeleteCardFilesClick();
    ASSERT_EQ(Boxes.Boxes.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("a*.vorn")));

    form->ToolButtonDeleteCardFilesClick();
    Listed(*form);
    ASSERT_EQ(Boxes.Boxes.size(), 2);
    const AppMessageBox::TRequest &ask = Boxes.Boxes.last();
    EXPECT_EQ(ask.Caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(ask.Icon, AppMessageBox::IconQuestion);
    EXPECT_EQ(ask.DefaultButton, AppMessageBox::mrNo);
    EXPECT_TRUE(ask.Text.startsWith(QStringLiteral("Вы действительно хотите удалить карту A*.VORN ?")));
    EXPECT_TRUE(ask.Text.contains(QFileInfo(sibling).fileName()));
    EXPECT_FALSE(ask.Text.contains(QStringLiteral("ab.vorn")));

    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("a*.vorn")));
    EXPECT_FALSE(QFileInfo::exists(sibling));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("ab.vorn")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("a.doc")));
    for (const QString &name : {QStringLiteral("a*.vorn"), QFileInfo(sibling).fileName()}) {
        EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Trash/files/") + name)) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Trash/info/") + name + QStringLiteral(".trashinfo")))
            << name.toStdString();
    }
    EXPECT_EQ(Boxes.Boxes.size(), 2); // no failure box
    EXPECT_EQ(Column(*form, 4), (QStringList{folder + QStringLiteral("ab.vorn")}));
}

TEST_F(SelectCardTest, AMultiGigabyteRecordingIsProbedNotRead)
{
    QFile raw(Dir + QStringLiteral("recording.raw"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    ASSERT_TRUE(raw.resize(3LL * 1024 * 1024 * 1024)); // sparse: no blocks
    raw.close();
    TCardListRow row;
    ASSERT_TRUE(SelectCardList::MakeRow(raw.fileName(), smAllFiles, row));
    EXPECT_EQ(row.Caption, raw.fileName());
    EXPECT_TRUE(row.SubItems.isEmpty());
    EXPECT_FALSE(SelectCardList::MakeRow(raw.fileName(), smEcgCards, row));
    EXPECT_FALSE(SelectCardList::MakeRow(raw.fileName(), smPresCards, row));
}

// Recordings lie beside their cards: the listing reads each card and only
// the first bytes of each recording, in every show mode.
TEST_F(SelectCardTest, AListingReadsTheCardsAndNoRecordingPastItsFirstBytes)
{
    qint64 cardBytes = 0;
    for (const QFileInfo &file : QDir(Dir).entryInfoList(QDir::Files | QDir::Hidden))
        cardBytes += file.size();
    for (const QString &name : {QStringLiteral("ivanov.raw"), QStringLiteral("petrov.raw")}) {
        QFile raw(Dir + name);
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        ASSERT_TRUE(raw.write(QByteArray(1 << 20, '\x5a')) > 0);
        ASSERT_TRUE(raw.resize(128LL << 20)); // the rest sparse
    }
    for (const int mode : {int(smEcgCards), int(smPresCards), int(smAllFiles)}) {
        const int64_t before = ProcessReads::BytesRead();
        ASSERT_GE(before, 0);
        const QList<TCardListRow> rows = SelectCardList::ListFolder(Dir, mode);
        const int64_t read = ProcessReads::BytesRead() - before;
        EXPECT_FALSE(rows.isEmpty());
        // An XML blood-pressure card is read by both probes in the all-files
        // mode; the rest are headers of 13 KB at most.
        EXPECT_LT(read, 2 * cardBytes + (256 << 10)) << "mode " << mode << ": cards " << cardBytes << " bytes, read " << read;
    }
}

// A file that does not answer (a share that stalls) holds the listing, never
// the window: it paints the rows found so far, answers and can be closed;
// what the listing finds after the close goes nowhere.
TEST_F(SelectCardTest, TheWindowAnswersWhileAFileOfTheFolderStalls)
{
    ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("stalled.raw"), QByteArray(4096, '\0')));
    ASSERT_TRUE(WriteLegacyEcg(Dir + QStringLiteral("zaitsev.vorn"), QStringLiteral("Зайцев"), QDate(2024, 5, 1),
                               QTime(7, 0), {}));
    // Shared with the listing's thread, which may wake after the test ends.
    struct TStall {
        std::mutex Lock;
        std::condition_variable Going;
        bool Released = false;
        std::atomic<bool> Stalled{false}, OnWindowThread{false};
        void Release()
        {
            const std::lock_guard<std::mutex> g(Lock);
            Released = true;
            Going.notify_all();
        }
    };
    const auto stall = std::make_shared<TStall>();
    struct TRestore {
        std::shared_ptr<TStall> Stall;
        SelectCardList::TExamineHook Saved;
        ~TRestore()
        {
            Stall->Release();
            SelectCardList::SetExamineHook(Saved);
        }
    } restore{stall, SelectCardList::SetExamineHook([stall](const QString &path) {
                  if (!path.endsWith(QStringLiteral("stalled.raw")))
                      return;
                  if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                      stall->OnWindowThread = true; // held here, the window could not answer at all
                      return;
                  }
                  std::unique_lock<std::mutex> g(stall->Lock);
                  stall->Stalled = true;
                  stall->Going.wait(g, [&] { return stall->Released; });
              })};

    auto form = std::make_unique<TSelectCardForm>(nullptr, &Settings, &Clock);
    form->SetCardKinds(TSelectCardForm::ckAll);
    form->InitShowMode = smEcgCards;
    form->show();
    Clock.Advance(100);
    EXPECT_FALSE(stall->OnWindowThread);
    ASSERT_TRUE(TestWait::WaitFor([&] { return stall->Stalled || stall->OnWindowThread; }));
    // The cards before the stalled file in the folder's order are shown.
    ASSERT_TRUE(TestWait::WaitFor([&] { return form->CardList->topLevelItemCount() == 2; }));
    EXPECT_TRUE(form->IsListing());
    EXPECT_EQ(form->FrontPanel(), form->Panel4);
    EXPECT_TRUE(form->PanelButtons->isEnabled());
    // Escape, as the close box.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &escape);
    EXPECT_EQ(form->result(), TSelectCardForm::mrCancel);
    EXPECT_FALSE(form->IsListing());

    stall->Release();
    EXPECT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_EQ(form->CardList->topLevelItemCount(), 2); // "Зайцев", after the stall, never arrives
}

TEST_F(SelectCardTest, EnterInTheListChoosesTheSelectedCard)
{
    auto form = Open(smPresCards);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    form->CardList->clearSelection();
    QApplication::sendEvent(form->CardList, &enter);
    EXPECT_TRUE(form->CardFileName.isEmpty());
    form->CardList->topLevelItem(1)->setSelected(true);
    QApplication::sendEvent(form->CardList, &enter);
    Checked(*form);
    EXPECT_EQ(form->result(), TSelectCardForm::mrOk);
    EXPECT_EQ(form->CardFileName, Dir + QStringLiteral("sidorova.bpm"));
}

QTreeWidgetItem *RowCaptioned(const QTreeWidget &list, const QString &caption)
{
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->text(0) == caption)
            return list.topLevelItem(i);
    return nullptr;
}

// A card put in place of a listed one (renamed over it, as a save or a copy
// does) after the listing: selecting its row, or choosing the row already
// selected, first shows the card now there in the row and the details; the
// choice made with them in view chooses it, and the file chosen holds what
// the details show.
TEST_F(SelectCardTest, ACardRenamedOverAListedOneIsShownBeforeItCanBeChosen)
{
    const QString spare = TestPaths::ScratchDir() + QStringLiteral("/spare/");
    ASSERT_TRUE(QDir().mkpath(spare));
    ASSERT_TRUE(WriteBp(Dir + QStringLiteral("p0005.bpm"), "Пациент 0005", "01-02-2026", "08:00:00"));
    ASSERT_TRUE(WriteBp(spare + QStringLiteral("p0006.bpm"), "Пациент 0006", "03-04-2026", "09:30:00"));
    ASSERT_TRUE(WriteBp(spare + QStringLiteral("gusev.bpm"), "Гусев", "05-06-2026", "10:00:00"));
    auto form = Open(smPresCards);
    Checked(*form);

    // Selected after the file was replaced: the new card's row and details.
    ASSERT_EQ(std::rename(QFile::encodeName(spare + QStringLiteral("gusev.bpm")).constData(),
                          QFile::encodeName(Dir + QStringLiteral("sidorova.bpm")).constData()),
              0);
    QTreeWidgetItem *sidorova = RowCaptioned(*form->CardList, QStringLiteral("Сидорова"));
    ASSERT_TRUE(sidorova);
    form->CardList->setCurrentItem(sidorova);
    Checked(*form);
    EXPECT_EQ(sidorova->text(0), QStringLiteral("Гусев"));
    EXPECT_EQ(sidorova->text(1), QStringLiteral("05-06-2026"));
    EXPECT_EQ(form->LabelCardName->text(), QStringLiteral("Гусев"));
    EXPECT_EQ(form->FrontPanel(), form->Panel1);

    // Replaced while selected: "Выбрать карту" shows the new card, chooses
    // nothing; chosen again with it in view, it is the file chosen.
    QTreeWidgetItem *p5 = RowCaptioned(*form->CardList, QStringLiteral("Пациент 0005"));
    ASSERT_TRUE(p5);
    form->CardList->setCurrentItem(p5);
    Checked(*form);
    EXPECT_EQ(form->LabelCardName->text(), QStringLiteral("Пациент 0005"));
    ASSERT_EQ(std::rename(QFile::encodeName(spare + QStringLiteral("p0006.bpm")).constData(),
                          QFile::encodeName(Dir + QStringLiteral("p0005.bpm")).constData()),
              0);
    form->ButtonSelectCardClick();
    Checked(*form);
    EXPECT_EQ(form->result(), 0);
    EXPECT_TRUE(form->CardFileName.isEmpty());
    EXPECT_TRUE(p5->isSelected());
    EXPECT_EQ(p5->text(0), QStringLiteral("Пациент 0006"));
    EXPECT_EQ(form->LabelCardName->text(), QStringLiteral("Пациент 0006"));
    EXPECT_EQ(form->LabelCardDate->text(), QStringLiteral("03-04-2026"));
    EXPECT_EQ(form->LabelCardTime->text(), QStringLiteral("09:30:00"));

    form->ButtonSelectCardClick();
    Checked(*form);
    EXPECT_EQ(form->result(), TSelectCardForm::mrOk);
    EXPECT_EQ(form->CardFileName, Dir + QStringLiteral("p0005.bpm"));
    TPresCardListInfo chosen;
    ASSERT_TRUE(SelectCardList::ReadPresCardInfo(form->CardFileName, chosen));
    EXPECT_EQ(chosen.Name, form->LabelCardName->text());
}

// The selected row's file changed since it was listed, then "Выбрать карту":
// another file of the same card is chosen at once; a file that is no card of
// the list any more takes its row away, and nothing is chosen; one that can
// no longer be opened does too, and the box says why, in the system's words.
TEST_F(SelectCardTest, AChangedFileIsChosenOnlyWhileItShowsWhatItsRowShowed)
{
    const struct {
        const char *What;
        QByteArray Bytes; // empty: the card written again as it was
        bool Chosen;
        int Error = 0;    // the file then made unopenable so
    } cases[] = {
        {"the same card written again", {}, true},
        {"no card now", "Протокол обследования\n", false},
        {"gone", "x", false, ENOENT},
        {"a link that leads to itself", "x", false, ELOOP},
    };
    for (const auto &c : cases) {
        Boxes.Boxes.clear();
        const QString path = Dir + QStringLiteral("sidorova.bpm");
        ASSERT_TRUE(WriteBp(path, "Сидорова", "15-07-2025", "08:00:00"));
        auto form = Open(smPresCards);
        QTreeWidgetItem *row = RowCaptioned(*form->CardList, QStringLiteral("Сидорова"));
        ASSERT_TRUE(row);
        form->CardList->setCurrentItem(row);
        Checked(*form);
        // Written beside and renamed over, as a save does: another file.
        const QString beside = path + QStringLiteral(".new");
        if (c.Bytes.isEmpty())
            ASSERT_TRUE(WriteBp(beside, "Сидорова", "15-07-2025", "08:00:00"));
        else
            ASSERT_TRUE(WriteBytes(beside, c.Bytes));
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::rename(beside, path));
        if (c.Error != 0) {
            ASSERT_TRUE(QFile::remove(path));
        }
        if (c.Error == ELOOP) {
            ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(path).constData()), 0);
        }

        form->ButtonSelectCardClick();
        Checked(*form);
        if (c.Error == 0) {
            EXPECT_TRUE(Boxes.Boxes.isEmpty()) << c.What;
        } else {
            ASSERT_EQ(Boxes.Boxes.size(), 1) << c.What;
            EXPECT_EQ(Boxes.Boxes.front().Text, QStringLiteral("Невозможно открыть файл карты:\n") + path
                                                    + QLatin1Char('\n') + SystemErrorText::ForErrno(c.Error));
            QFile::remove(path);
        }
        EXPECT_EQ(form->result() == TSelectCardForm::mrOk, c.Chosen) << c.What;
        EXPECT_EQ(RowCaptioned(*form->CardList, QStringLiteral("Сидорова")) != nullptr, c.Chosen) << c.What;
        if (c.Chosen) {
            EXPECT_EQ(form->CardFileName, path) << c.What;
        } else {
            // The selection moves to a row still listed, with its own details.
            const QList<QTreeWidgetItem *> selected = form->CardList->selectedItems();
            ASSERT_EQ(selected.size(), 1) << c.What;
            Checked(*form);
            EXPECT_EQ(form->LabelCardName->text(), selected.first()->text(0)) << c.What;
        }
    }
}

// A card open in a window is not deleted behind it (the window would write it
// back on its next save): the chooser names the card the window holds and
// deletes nothing; once the window is closed the card goes as always.
TEST_F(SelectCardTest, ACardOpenInAWindowGoesOnlyAfterItsWindowIsClosed)
{
    const QString data = TestPaths::ScratchDir() + QStringLiteral("/data");
    EnvScope xdg("XDG_DATA_HOME", data.toUtf8());
    const QString card = Dir + QStringLiteral("ivanov.vorn");
    auto window = std::make_unique<TCardView>(nullptr, card, nullptr, false, false);
    ASSERT_TRUE(window->Card()->IsLoaded());

    auto form = Open(smEcgCards);
    const auto selectIvanov = [&] {
        form->CardList->clearSelection();
        for (int i = 0; i < form->CardList->topLevelItemCount(); ++i)
            if (form->CardList->topLevelItem(i)->text(4) == card)
                form->CardList->topLevelItem(i)->setSelected(true);
        return form->GetSelectedFile() == card;
    };
    ASSERT_TRUE(selectIvanov());
    Boxes.Answers = {AppMessageBox::mrYes};
    form->ToolButtonDeleteCardFilesClick();
    ASSERT_EQ(Boxes.Boxes.size(), 1);
    const AppMessageBox::TRequest &told = Boxes.Boxes.front();
    EXPECT_TRUE(told.Text.contains(QStringLiteral("открыта в окне программы"))) << told.Text.toStdString();
    EXPECT_TRUE(told.Text.contains(card)) << told.Text.toStdString();
    EXPECT_TRUE(told.Text.contains(QStringLiteral("Карта не удалена"))) << told.Text.toStdString();
    EXPECT_EQ(told.Buttons, AppMessageBox::ButtonsOk);
    EXPECT_TRUE(QFileInfo::exists(card));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Trash/files/ivanov.vorn")));

    window.reset();
    ASSERT_TRUE(selectIvanov());
    Boxes.Answers = {AppMessageBox::mrYes};
    form->ToolButtonDeleteCardFilesClick();
    ASSERT_EQ(Boxes.Boxes.size(), 2);
    EXPECT_TRUE(Boxes.Boxes.last().Text.startsWith(QStringLiteral("Вы действительно хотите удалить карту IVANOV.VORN ?")));
    EXPECT_FALSE(QFileInfo::exists(card));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Trash/files/ivanov.vorn")));
}

// Every heading shows whole in every show mode, with the sort mark it gets
// when the list is sorted by it.
TEST_F(SelectCardTest, EveryHeadingShowsWholeWithItsSortMark)
{
    auto form = Open(smEcgCards);
    for (int mode : {smEcgCards, smPresCards, smAllFiles}) {
        form->ComboBoxShowMode->setCurrentIndex(form->ComboBoxShowMode->findData(mode));
        form->ComboBoxShowModeChange();
        Listed(*form);
        QHeaderView *header = form->CardList->header();
        for (int i = 0; i < header->count(); ++i) {
            form->CardListColumnClick(i);
            SCOPED_TRACE(form->CardList->headerItem()->text(i).toStdString());
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i));
        }
    }
}

// Names sort as a Russian reader keeps them: Ё as Е (the letters after it
// decide), before Ж, never after Я as its code point would put it; letter
// case aside.
TEST_F(SelectCardTest, NamesSortInRussianOrder)
{
    const QString folder = TestPaths::ScratchDir() + QStringLiteral("/russian/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString names[] = {QStringLiteral("Эмма"), QStringLiteral("Ёжиков"), QStringLiteral("жуков"),
                             QStringLiteral("Елена"), QStringLiteral("ёлкин")};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(WriteLegacyEcg(folder + QStringLiteral("card%1.vorn").arg(i), names[i], QDate(2024, 3, 21),
                                   QTime(8, i), QStringLiteral("Холтер")));
    Settings.card_directory = {folder};
    auto form = Open(smEcgCards);
    EXPECT_EQ(Column(*form, 0), (QStringList{QStringLiteral("Ёжиков"), QStringLiteral("Елена"), QStringLiteral("ёлкин"),
                                            QStringLiteral("жуков"), QStringLiteral("Эмма")}));
    // Descending is the same order turned round.
    form->CardListColumnClick(0);
    EXPECT_EQ(Column(*form, 0), (QStringList{QStringLiteral("Эмма"), QStringLiteral("жуков"), QStringLiteral("ёлкин"),
                                            QStringLiteral("Елена"), QStringLiteral("Ёжиков")}));
}
