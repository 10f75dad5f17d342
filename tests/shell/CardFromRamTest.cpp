// The card-from-dump dialog: opened from the command line with its diary,
// refusing incomplete input, and making a card that the main window opens.
#include "shell/CardFromRamFormUnit.h"

#include "cardview/CardViewUnit.h"
#include "Common/CodePage.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/ConfigUnit.h"
#include "Common/DelphiTime.h"
#include "card/EcgCard.h"
#include "card/RamDump.h"
#include "shell/MainUnit.h"
#include "PermissionBits.h"
#include "ProgressWindow.h"
#include "StalledShare.h"
#include "StallingShare.h"
#include "RecorderImage.h"
#include "ShellTestSupport.h"
#include "EditingKeys.h"
#include "PickerKeys.h"
#include "Common/AppMessageBox.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "TestSkip.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace ShellTest;

namespace {

class CardFromRam : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Dir = TestPaths::ScratchDir();
        SetSettingsFilePath(Dir + QStringLiteral("/vorndesk.ini"));
        Ram = Dir + QStringLiteral("/exam.ram");
        const auto content = RecorderImage::MakeContent(90, 12, 7);
        const QByteArray image = RecorderImage::BuildImage(content.Streams());
        ASSERT_TRUE(WriteBytes(Ram, RecorderImage::DumpFromImage(image, RecorderImage::DumpSizeFor(image))));
        QStringList diary(13);
        diary[1] = QStringLiteral("Иванова");
        diary[2] = QStringLiteral("Анна");
        diary[4] = QStringLiteral("Женский");
        diary[5] = QStringLiteral("54");
        diary[6] = QStringLiteral("165");
        diary[10] = QStringLiteral("И-17");
        diary[12] = QStringLiteral("13.12.2026 10.05.00");
        ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("/exam.txt"), CodePage::ToCp1251(diary.join(QStringLiteral("\r\n")))));

        Form = std::make_unique<TVornDesk_MainForm>();
        Form->SetCommandLine({QStringLiteral("vorndesk"), Ram});
        ShowAndStart(*Form);
    }
    void TearDown() override { Form.reset(); }

    TCardFromRamForm *Dialog() const { return FirstChildWindow<TCardFromRamForm>(*Form); }
    TCardView *CardWindow() const { return FirstChildWindow<TCardView>(*Form); }

    QString Dir, Ram;
    TBoxRecorder Boxes;
    std::unique_ptr<TVornDesk_MainForm> Form;
};

// What the user saw while a share held a step of the dialog: the window's
// timers kept firing, the progress window with its line and "Прервать",
// which was then pressed.
struct THeldStep {
    bool Seen = false;        // the share still held the step then
    bool StillHeld = false;   // and still did once the step had returned
    QString Line;
    bool AbortShown = false;
    bool WindowBlocked = false;
    // Only the share's writes are held: every look at a name answers.
    bool WritesOnly = false;

    // Runs `step` with every request to `share` held, and presses
    // "Прервать" once the window has answered its timers meanwhile.
    void Run(TStallingShare &share, const std::function<void()> &step)
    {
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);
        int ticksHeld = -1;
        if (WritesOnly)
            share.Stall(std::chrono::seconds(10));
        else
            share.StallAll(std::chrono::seconds(10));
        StalledShare::WhenReady(
            [&] { return share.Holding(); },
            [&] {
                ticksHeld = ticks;
                StalledShare::WhenReady(
                    [&] { return ticks >= ticksHeld + 5 && TestWindows::VisibleProgressWindow(); },
                    [&] {
                        Seen = share.Holding();
                        TMessageForm *progress = TestWindows::VisibleProgressWindow();
                        if (!progress)
                            return;
                        Line = progress->FirstLine();
                        WindowBlocked = QApplication::activeModalWidget() == progress;
                        QPushButton *abort = progress->AbortButton();
                        AbortShown = abort && abort->isVisible() && abort->isEnabled();
                        if (abort)
                            abort->click();
                    },
                    [&] { share.Release(); });
            },
            [&] { share.Release(); });
        step();
        StillHeld = share.Holding();
        share.Release();
        ticker.stop();
    }
};

} // namespace

TEST_F(CardFromRam, OpensWithTheDiaryFilledIn)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Создание карты пациента"));
    EXPECT_EQ(d->EditRamName->text(), Ram);
    EXPECT_EQ(d->EditCardName->text(), Dir + QStringLiteral("/exam"));
    EXPECT_EQ(d->EditPacientName->text(), QStringLiteral("Иванова Анна"));
    EXPECT_EQ(d->ComboBoxSex->currentIndex(), 1);
    EXPECT_EQ(d->EditAge->text(), QStringLiteral("54"));
    EXPECT_EQ(d->EditHistNumber->text(), QStringLiteral("И-17"));
    EXPECT_EQ(d->MeasDate->date(), QDate(2026, 12, 13));
    EXPECT_EQ(d->MeasTime->time(), QTime(10, 5));
    EXPECT_EQ(d->DiaryLines.size(), 105);
    EXPECT_TRUE(d->PageControlCard->isTabVisible(d->PageControlCard->indexOf(d->TabSheetDiary)));

    // A second dump goes to the same dialog; without a diary the page hides
    // and the defaults of a missing diary apply.
    const QString other = Dir + QStringLiteral("/other.ram");
    ASSERT_TRUE(WriteBytes(other, ReadBytes(Ram)));
    Form->OpenRamFile(other);
    Settle();
    ASSERT_EQ(Dialog(), d);
    EXPECT_EQ(Form->ChildForms().size(), 1);
    EXPECT_EQ(d->EditRamName->text(), other);
    EXPECT_FALSE(d->PageControlCard->isTabVisible(d->PageControlCard->indexOf(d->TabSheetDiary)));
    EXPECT_EQ(d->EditPacientName->text(), QString());
    EXPECT_EQ(d->ComboBoxSex->currentIndex(), 0);
    EXPECT_EQ(d->MeasTime->time(), QTime(10, 0));
}

TEST_F(CardFromRam, IncompleteOrWrongInputIsRefused)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    const QString shortDump = Dir + QStringLiteral("/short.ram");
    ASSERT_TRUE(WriteBytes(shortDump, QByteArray(600000, '\0')));
    struct Case {
        const char *what;
        QString ram, card, name;
        QString message;
        AppMessageBox::TIcon icon;
    };
    const Case cases[] = {
        {"no dump", "  ", Dir + "/c", "X", "Укажите имя RAM-файла", AppMessageBox::IconWarning},
        {"no card name", Ram, " .vorn", "X", "Укажите имя файла карты", AppMessageBox::IconWarning},
        {"no patient", Ram, Dir + "/c", "  ", "Укажите имя пациента", AppMessageBox::IconWarning},
        {"same names", Dir + "/exam", Dir + "/exam", "X", "Имена файла данных и карты совпадают",
         AppMessageBox::IconError},
        {"wrong dump size", shortDump, Dir + "/c", "X",
         "Неверный размер RAM-файла\nУказан неправильный файл или файл поврежден", AppMessageBox::IconError},
        {"missing dump", Dir + "/none.ram", Dir + "/c", "X", "Невозможно открыть RAM-файл\nфайл или папка не найдены",
         AppMessageBox::IconError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Boxes.Boxes.clear();
        d->EditRamName->setText(c.ram);
        d->EditCardName->setText(c.card);
        d->EditPacientName->setText(c.name);
        d->ButtonMakeCardClick();
        ASSERT_EQ(Boxes.Boxes.size(), 1);
        EXPECT_EQ(Boxes.Boxes.first().Text, c.message);
        EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(Boxes.Boxes.first().Icon, c.icon);
        EXPECT_FALSE(QFileInfo::exists(Dir + QStringLiteral("/c.vorn")));
    }
    EXPECT_EQ(Dialog(), d); // the dialog stays with its inputs
}

TEST_F(CardFromRam, MakesTheCardAndTheMainWindowOpensIt)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    d->EditCardName->setText(Dir + QStringLiteral("/new/card.vorn"));
    d->EditDocName->setText(QStringLiteral("Петров"));
    const QString card = Dir + QStringLiteral("/new/card.vorn");
    // A folder that is not there is told and never made.
    d->ButtonMakeCardClick();
    Settle();
    EXPECT_EQ(Boxes.Texts(), QStringList{"Невозможно создать файл:\n" + card + "\nПапка не существует"});
    EXPECT_FALSE(QFileInfo::exists(Dir + QStringLiteral("/new")));
    EXPECT_EQ(Dialog(), d);

    Boxes.Boxes.clear();
    ASSERT_TRUE(QDir(Dir).mkdir(QStringLiteral("new")));
    Boxes.Answers = {AppMessageBox::mrYes};
    d->ButtonMakeCardClick();
    Settle();
    ASSERT_EQ(Boxes.Texts(), QStringList{"Карта и дополнительные файлы успешно созданы\nОткрыть созданную карту?"});
    EXPECT_EQ(Dialog(), nullptr);
    TCardView *view = CardWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetCardFileName(), card);
    EXPECT_EQ(view->Card()->GetInfoValue(QStringLiteral("Имя")), QStringLiteral("Иванова Анна"));
    EXPECT_EQ(view->Card()->GetInfoValue(QStringLiteral("Возраст_лет")), QStringLiteral("54"));
    EXPECT_EQ(view->Card()->GetInfoValue(QStringLiteral("Лечащий_врач")), QStringLiteral("Петров"));
}

// The card's name follows the rule of every typed file name: blanks and
// dots before ".vorn" are dropped; a name of dots alone, or one that would
// be a hidden card the chooser never lists, is refused and nothing is made.
TEST_F(CardFromRam, TheCardsNameFollowsTheRuleOfEveryTypedName)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    const struct {
        const char *Typed;
        const char *Written; // null: refused
        const char *Box;
    } cases[] = {
        {"trail .vorn", "trail.vorn", nullptr},
        {"dots..", "dots.vorn", nullptr},
        {"...", nullptr, "Укажите имя файла карты"},
        {".hidden.vorn", nullptr, "Имя файла не может начинаться с точки:\n.hidden"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        const QString folder = TestPaths::ScratchDir();
        Boxes.Boxes.clear();
        Boxes.Answers = {AppMessageBox::mrNo};
        d->EditCardName->setText(folder + QLatin1Char('/') + QString::fromUtf8(c.Typed));
        d->ButtonMakeCardClick();
        Settle();
        const QStringList made = QDir(folder).entryList({QStringLiteral("*.vorn")}, QDir::Files | QDir::Hidden);
        if (c.Written) {
            EXPECT_EQ(made, QStringList{QString::fromUtf8(c.Written)});
            EXPECT_EQ(d->EditCardName->text(), QDir(folder).filePath(QString::fromUtf8(c.Written).chopped(5)));
        } else {
            EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
            ASSERT_EQ(Boxes.Boxes.size(), 1);
            EXPECT_EQ(Boxes.Boxes.first().Text, QString::fromUtf8(c.Box));
        }
    }
}

TEST_F(CardFromRam, ExistingCardIsKeptUnlessTheUserAgrees)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    const QString card = Dir + QStringLiteral("/exam.vorn");
    ASSERT_TRUE(WriteBytes(card, "old card"));
    // The old card's full recording lies beside it.
    const QString raw = Dir + QStringLiteral("/exam.raw");
    ASSERT_TRUE(WriteBytes(raw, "old recording"));
    Boxes.Answers = {AppMessageBox::mrNo};
    d->ButtonMakeCardClick();
    Settle();
    EXPECT_EQ(Boxes.Texts(), QStringList{"Файл карты уже присутствует. Перезаписать?\n" + card
                                         + "\n\nФайлы полной ЭКГ прежнего исследования будут сохранены под "
                                           "другим именем:\n" + raw});
    EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(ReadBytes(card), QByteArray("old card"));
    EXPECT_EQ(ReadBytes(raw), QByteArray("old recording"));

    // Yes to replacing it, No to opening it: the dialog stays. The new card
    // does not open the old recording, which is kept under its own name.
    Boxes.Boxes.clear();
    Boxes.Answers = {AppMessageBox::mrYes, AppMessageBox::mrNo};
    d->ButtonMakeCardClick();
    Settle();
    const QString kept = Dir + QStringLiteral("/exam (прежняя запись).raw");
    ASSERT_EQ(Boxes.Boxes.size(), 2);
    EXPECT_EQ(Boxes.Boxes[1].Text, "Карта и дополнительные файлы успешно созданы\n\nПолная ЭКГ прежнего исследования "
                                   "сохранена под другим именем:\n" + kept + "\n\nОткрыть созданную карту?");
    EXPECT_FALSE(QFileInfo::exists(raw));
    EXPECT_EQ(ReadBytes(kept), QByteArray("old recording"));
    TEcgCard made;
    EXPECT_EQ(made.LoadCard(card, false), 0);
    EXPECT_EQ(Dialog(), d);
    EXPECT_EQ(CardWindow(), nullptr);
}

// A link at the card's name leads to another patient's card in another
// folder: the question names the file, and the new card takes the link's
// place; the other card stays as it was.
TEST_F(CardFromRam, LinkAtTheCardsNameIsReplacedNotFollowed)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    const QString other = TestPaths::ScratchDir() + QStringLiteral("/Сидоров.vorn");
    ASSERT_TRUE(WriteBytes(other, "the card of another patient"));
    const QString card = Dir + QStringLiteral("/exam.vorn");
    ASSERT_TRUE(QFile::link(other, card));
    Boxes.Answers = {AppMessageBox::mrYes, AppMessageBox::mrNo};
    d->ButtonMakeCardClick();
    Settle();
    EXPECT_EQ(Boxes.Texts(), (QStringList{"Файл карты уже присутствует. Перезаписать?\n" + card,
                                          "Карта и дополнительные файлы успешно созданы\nОткрыть созданную карту?"}));
    EXPECT_EQ(ReadBytes(other), QByteArray("the card of another patient"));
    EXPECT_FALSE(QFileInfo(card).isSymLink());
    TEcgCard made;
    EXPECT_EQ(made.LoadCard(card, false), 0);
}

// A folder that takes no new file: the box names the card and why.
TEST_F(CardFromRam, CardThatCannotBeWrittenIsToldWithItsCause)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    const QString folder = Dir + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    TPermissionBitsApply bits;
    ASSERT_TRUE(bits.Applies());
    d->EditCardName->setText(folder + QStringLiteral("/card"));
    d->ButtonMakeCardClick();
    Settle();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(Boxes.Texts(), QStringList{"Невозможно создать файл:\n" + folder + "/card.vorn\nнет прав доступа"});
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/card.vorn")));
}

// A folder, a pipe or a socket where the card's recording goes is no earlier
// recording: it is neither moved aside nor announced as kept; the card is not
// made, no question is asked, and the box names what stands there.
TEST_F(CardFromRam, WhatStandsAtTheRecordingsNameIsRefusedWithoutAQuestion)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    const QString card = Dir + QStringLiteral("/exam.vorn");
    const QString raw = Dir + QStringLiteral("/exam.raw");
    ASSERT_TRUE(WriteBytes(card, "old card"));
    std::vector<TestFiles::TNotAFile> entries = TestFiles::NotAFileEntries();
    entries.push_back({"a socket", TestFiles::MakeSocket, QStringLiteral("указано устройство или сокет, а не файл")});
    for (const TestFiles::TNotAFile &c : entries) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Make(raw));
        Boxes.Boxes.clear();
        Boxes.Answers = {AppMessageBox::mrYes, AppMessageBox::mrNo};
        d->ButtonMakeCardClick();
        Settle();
        EXPECT_EQ(Boxes.Texts(), QStringList{"Карта не создана:\n" + card
                                             + "\nНа месте файла полной ЭКГ этой карты находится не файл:\n" + raw
                                             + "\n" + c.Cause});
        EXPECT_EQ(ReadBytes(card), QByteArray("old card"));
        EXPECT_TRUE(QFileInfo::exists(raw));
        EXPECT_EQ(QDir(Dir).entryList({QStringLiteral("*прежняя*")}, QDir::AllEntries | QDir::System), QStringList());
        TestFiles::RemoveEntry(raw);
    }
}

// A folder or a pipe at the card's name: "Да" could not be carried out, so
// no "Перезаписать?"; the one box names what stands there.
TEST_F(CardFromRam, WhatStandsAtTheCardsNameIsNamedWithoutAskingToReplaceIt)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    const QString card = Dir + QStringLiteral("/exam.vorn");
    for (const TestFiles::TNotAFile &c : TestFiles::NotAFileEntries()) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Make(card));
        Boxes.Boxes.clear();
        Boxes.Answers = {AppMessageBox::mrYes, AppMessageBox::mrNo};
        d->ButtonMakeCardClick();
        Settle();
        EXPECT_EQ(Boxes.Texts(), QStringList{"Невозможно создать файл:\n" + card + "\n" + c.Cause});
        EXPECT_FALSE(QFileInfo(card).isFile());
        TestFiles::RemoveEntry(card);
    }
}

// A dump handed in from a share that stops answering: its diary is read off
// the window's thread behind the progress window, and "Прервать" gives up
// the diary, not the dump: the dump handed over is shown without a diary
// (the patient of the dump before is not kept), and the user is told so,
// though the share still holds the read. Once the share answers, the same
// dump comes with its diary.
TEST_F(CardFromRam, TheDiaryTheShareHoldsIsReadOffTheWindowAndCanBeStopped)
{
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(WriteBytes(share.Kept() + QStringLiteral("/held.ram"), ReadBytes(Ram)));
    QStringList diary(13);
    diary[1] = QStringLiteral("Петров");
    diary[2] = QStringLiteral("Иван");
    ASSERT_TRUE(WriteBytes(share.Kept() + QStringLiteral("/held.txt"), CodePage::ToCp1251(diary.join("\r\n"))));
    const QString held = share.Folder() + QStringLiteral("/held.ram");
    const QString memo = d->MemoDiary->toPlainText();

    THeldStep step;
    step.Run(share, [&] { Form->OpenRamFile(held); });
    EXPECT_TRUE(step.Seen);
    EXPECT_TRUE(step.StillHeld);
    EXPECT_EQ(step.Line, QStringLiteral("Чтение дневника пациента..."));
    EXPECT_TRUE(step.WindowBlocked);
    EXPECT_TRUE(step.AbortShown);
    EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Чтение дневника пациента прервано, RAM-файл открыт без него:\n")
                                         + share.Folder() + QStringLiteral("/held.txt")});
    ASSERT_EQ(Dialog(), d);
    EXPECT_EQ(d->RamFileName, held);
    EXPECT_EQ(d->EditRamName->text(), held);
    EXPECT_EQ(d->EditCardName->text(), share.Folder() + QStringLiteral("/held"));
    EXPECT_EQ(d->EditPacientName->text(), QString());
    EXPECT_EQ(d->EditAge->text(), QString());
    EXPECT_EQ(d->MeasTime->time(), QTime(10, 0));
    EXPECT_NE(d->MemoDiary->toPlainText(), memo);
    EXPECT_FALSE(d->PageControlCard->isTabVisible(d->PageControlCard->indexOf(d->TabSheetDiary)));
    Boxes.Boxes.clear();

    EXPECT_TRUE(TestWait::WaitFor([&] { return !share.Holding(); }, 30000));
    EXPECT_TRUE(TestWait::DrainPostedEvents());
    Form->OpenRamFile(held);
    EXPECT_EQ(d->EditRamName->text(), held);
    EXPECT_EQ(d->EditPacientName->text(), QStringLiteral("Петров Иван"));
    EXPECT_TRUE(Boxes.Boxes.isEmpty()) << Boxes.Texts().join('|').toStdString();
}

// A diary of any size fills the patient from its first lines (the exam's
// start among them) and shows its lines; of one larger than the bound only
// the head is read, up to its last whole line, and the box says so.
TEST_F(CardFromRam, ADiaryOfAnySizeFillsThePatientFromItsFirstLines)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    QStringList head(13);
    head[1] = QStringLiteral("Ёлкин");
    head[2] = QStringLiteral("Пётр");
    head[3] = QStringLiteral("Ильич");
    head[4] = QStringLiteral("Мужской");
    head[5] = QStringLiteral("61");
    head[6] = QStringLiteral("178");
    head[7] = QStringLiteral("82");
    head[10] = QStringLiteral("И-204");
    head[12] = QStringLiteral("14.12.2026 22.40.00");
    const QByteArray start = CodePage::ToCp1251(head.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    const QByteArray event = CodePage::ToCp1251(QStringLiteral("23:15 Лёг спать, приём лекарства\r\n"));
    const struct {
        const char *Name;
        qint64 Bytes;
        bool Cut;
    } cases[] = {
        {"diary100k", 100 * 1024, false},
        {"diaryhuge", kRamDiaryMaxBytes + 100 * 1024, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dump = Dir + QLatin1Char('/') + QString::fromLatin1(c.Name) + QStringLiteral(".ram");
        ASSERT_TRUE(WriteBytes(dump, ReadBytes(Ram)));
        QByteArray diary = start;
        while (diary.size() < c.Bytes)
            diary += event;
        ASSERT_TRUE(WriteBytes(dump.chopped(4) + QStringLiteral(".txt"), diary));
        const int events = int((diary.size() - start.size()) / event.size());
        Boxes.Boxes.clear();
        Form->OpenRamFile(dump);
        EXPECT_EQ(d->EditRamName->text(), dump);
        EXPECT_EQ(d->EditPacientName->text(), QStringLiteral("Ёлкин Пётр Ильич"));
        EXPECT_EQ(d->ComboBoxSex->currentIndex(), 0);
        EXPECT_EQ(d->EditAge->text(), QStringLiteral("61"));
        EXPECT_EQ(d->EditHeight->text(), QStringLiteral("178"));
        EXPECT_EQ(d->EditWeight->text(), QStringLiteral("82"));
        EXPECT_EQ(d->EditHistNumber->text(), QStringLiteral("И-204"));
        EXPECT_EQ(d->MeasDate->date(), QDate(2026, 12, 14));
        EXPECT_EQ(d->MeasTime->time(), QTime(22, 40));
        EXPECT_TRUE(d->PageControlCard->isTabVisible(d->PageControlCard->indexOf(d->TabSheetDiary)));
        const int shownEvents = int(d->DiaryLines.count(QStringLiteral("23:15 Лёг спать, приём лекарства")));
        if (!c.Cut) {
            EXPECT_EQ(shownEvents, events);
            EXPECT_TRUE(Boxes.Boxes.isEmpty()) << Boxes.Texts().join('|').toStdString();
            continue;
        }
        // Whole lines up to the bound: the last one shown is no piece of a line.
        EXPECT_EQ(shownEvents, int((kRamDiaryMaxBytes - start.size()) / event.size()));
        EXPECT_EQ(d->DiaryLines.size(), 13 + shownEvents);
        ASSERT_EQ(Boxes.Boxes.size(), 1);
        EXPECT_EQ(Boxes.Boxes.first().Text, QStringLiteral("Дневник пациента больше 4096 КБ, показано его начало:\n")
                                                + dump.chopped(4) + QStringLiteral(".txt"));
    }
}

// A diary Notepad saved as "Юникод" (UTF-16 with its mark) fills the fields
// as written, and the card made keeps what they show. A field the card
// cannot keep as shown is told before anything is made.
TEST_F(CardFromRam, AUnicodeDiaryFillsTheFieldsAndTheCardKeepsWhatTheyShow)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    QStringList diary(13);
    diary[1] = QStringLiteral("Смирнова");
    diary[2] = QStringLiteral("Ольга");
    diary[4] = QStringLiteral("Женский");
    diary[5] = QStringLiteral("47");
    diary[6] = QStringLiteral("168");
    diary[10] = QStringLiteral("Ё-14");
    diary[12] = QStringLiteral("31.12.2026 23:59");
    const QString ram = Dir + QStringLiteral("/unicode.ram");
    ASSERT_TRUE(WriteBytes(ram, ReadBytes(Ram)));
    ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("/unicode.txt"),
                           QByteArray("\xFF\xFE")
                               + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(diary.join(QStringLiteral("\r\n"))))));
    Form->OpenRamFile(ram);
    Settle();
    ASSERT_EQ(Dialog(), d);
    EXPECT_TRUE(Boxes.Boxes.isEmpty()) << Boxes.Texts().join('|').toStdString();
    EXPECT_EQ(d->EditPacientName->text(), QStringLiteral("Смирнова Ольга"));
    EXPECT_EQ(d->ComboBoxSex->currentIndex(), 1);
    EXPECT_EQ(d->EditAge->text(), QStringLiteral("47"));
    EXPECT_EQ(d->EditHeight->text(), QStringLiteral("168"));
    EXPECT_EQ(d->EditHistNumber->text(), QStringLiteral("Ё-14"));
    EXPECT_EQ(d->MeasDate->date(), QDate(2026, 12, 31));
    EXPECT_EQ(d->MeasTime->time(), QTime(23, 59));

    const QString card = Dir + QStringLiteral("/unicode-card.vorn");
    d->EditCardName->setText(card);
    Boxes.Answers = {AppMessageBox::mrNo};
    d->ButtonMakeCardClick();
    ASSERT_EQ(Boxes.Texts(), QStringList{"Карта и дополнительные файлы успешно созданы\nОткрыть созданную карту?"});
    TEcgCard made;
    ASSERT_EQ(made.LoadCard(card, false), 0);
    const struct {
        const char *Key;
        QString Shown;
    } kept[] = {
        {"Имя", d->EditPacientName->text()},
        {"Пол", QStringLiteral("0")}, // the header's code of "Женский"
        {"Возраст_лет", d->EditAge->text()},
        {"Рост_см", d->EditHeight->text()},
        {"Номер_ист_болезни", d->EditHistNumber->text()},
    };
    for (const auto &k : kept)
        EXPECT_EQ(made.GetInfoValue(QString::fromUtf8(k.Key)), k.Shown) << k.Key;
    EXPECT_EQ(DelphiTime::ToDateTime(made.GetExamStart()), QDateTime(d->MeasDate->date(), d->MeasTime->time()));

    // A UTF-8 diary whose height holds a sign no card header has.
    diary[6] = QStringLiteral("168 ㎝");
    ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("/unicode.txt"),
                           QByteArray("\xEF\xBB\xBF") + diary.join(QStringLiteral("\r\n")).toUtf8()));
    Form->OpenRamFile(ram);
    Settle();
    EXPECT_EQ(d->EditHeight->text(), QStringLiteral("168 ㎝"));
    const QString refused = Dir + QStringLiteral("/refused.vorn");
    d->EditCardName->setText(refused);
    Boxes.Boxes.clear();
    d->ButtonMakeCardClick();
    ASSERT_EQ(Boxes.Boxes.size(), 1);
    EXPECT_TRUE(Boxes.Boxes.first().Text.startsWith(
        QStringLiteral("Поле \"Рост, см\" содержит символы, которые нельзя сохранить в карте:\n")))
        << Boxes.Boxes.first().Text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(refused));
    EXPECT_EQ(Dialog(), d);
}

// A diary that cannot be read (a folder at its name) names the system's
// cause, one that is no text says so, and the dump is taken without it.
TEST_F(CardFromRam, ADiaryThatCannotBeTakenIsToldAndTheDumpComesWithoutIt)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    const QString folder = Dir + QStringLiteral("/folder.ram");
    ASSERT_TRUE(WriteBytes(folder, ReadBytes(Ram)));
    ASSERT_TRUE(QDir(Dir).mkdir(QStringLiteral("folder.txt")));
    // Bytes that are no text: its fields stay empty rather than take them.
    const QString binary = Dir + QStringLiteral("/binary.ram");
    ASSERT_TRUE(WriteBytes(binary, ReadBytes(Ram)));
    ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("/binary.txt"), QByteArray("MZ\x90\x00\x03\x00\x00\x00\x04\x00\xFF\xFF", 12)));
    const struct {
        const QString &Dump;
        const char *Cause;
    } cases[] = {
        {folder, "указана папка, а не файл"},
        {binary, "файл не является текстом (1251, UTF-8 или UTF-16)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Cause);
        Form->OpenRamFile(Ram);
        Boxes.Boxes.clear();
        Form->OpenRamFile(c.Dump);
        ASSERT_EQ(Boxes.Boxes.size(), 1);
        EXPECT_EQ(Boxes.Boxes.first().Text, QStringLiteral("Невозможно прочитать дневник пациента:\n")
                                                + c.Dump.chopped(4) + QStringLiteral(".txt\n")
                                                + QString::fromUtf8(c.Cause));
        EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(Boxes.Boxes.first().Icon, AppMessageBox::IconError);
        EXPECT_EQ(d->EditRamName->text(), c.Dump);
        EXPECT_FALSE(d->PageControlCard->isTabVisible(d->PageControlCard->indexOf(d->TabSheetDiary)));
        EXPECT_EQ(d->EditPacientName->text(), QString());
        EXPECT_EQ(d->DiaryLines, QStringList(kRamDiaryLines));
    }
}

// Every diary, as the user opens its dump: read in the encoding it was
// written in, or told with the line to put right and what to do, its fields
// then left empty. A UTF-8 diary into which another editor typed a 1251 "№"
// (first, in line 11, last, at the end of every line of a short one) is told
// so, not shown as "РЎРµРјС‘РЅРѕРІР°"; a Greek or Armenian one is shown in its
// script, not as "О О±ПЂО±..."; a 1251 diary that happens to be valid UTF-8
// ("ЛЁ", "НЁ") is 1251, and the card keeps what the fields show.
TEST_F(CardFromRam, EveryDiaryIsReadInItsEncodingOrToldWithItsLine)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    QStringList lines(13);
    lines[1] = QStringLiteral("Семёнова");
    lines[2] = QStringLiteral("Ирина");
    lines[3] = QStringLiteral("Ильинична");
    lines[4] = QStringLiteral("Женский");
    lines[5] = QStringLiteral("47");
    lines[10] = QStringLiteral("№ 12/3");
    lines[12] = QStringLiteral("31.12.2026 23:59");
    const QString text = lines.join(QStringLiteral("\r\n"));
    const QByteArray utf8 = text.toUtf8();
    const QByteArray cp1251No = "\xB9";
    QByteArray utf8NoIn1251 = utf8;
    utf8NoIn1251.replace(QStringLiteral("№").toUtf8(), cp1251No);
    QStringList ascii(13);
    ascii[1] = QStringLiteral("ЛЁ");
    ascii[2] = QStringLiteral("НЁ");
    ascii[4] = QStringLiteral("m");
    ascii[10] = QStringLiteral("12/3");
    ascii[12] = QStringLiteral("31.12.2026 23:59");
    // Another editor's 1251 "№" at the end of every line, as a short diary.
    QByteArray noEveryLine;
    for (const QString &line : lines)
        noEveryLine += line.toUtf8() + cp1251No + "\r\n";
    // Valid UTF-8 in other scripts: its 1251 reading would be letters and
    // signs ("О О±ПЂО±...") that the card header takes.
    auto otherScript = [&](const char *surname, const char *name, const char *history) {
        QStringList l = lines;
        l[1] = QString::fromUtf8(surname);
        l[2] = QString::fromUtf8(name);
        l[3] = QString();
        l[10] = QString::fromUtf8(history);
        return l.join(QStringLiteral("\r\n")).toUtf8();
    };
    auto utf16 = [&](QStringConverter::Encoding e) { return QByteArray(QStringEncoder(e).encode(text)); };
    auto badByte = [](int line) {
        return QStringLiteral("файл в кодировке UTF-8, но в строке %1 байт 0xB9 в ней недопустим\n"
                              "Исправьте эту строку, сохраните дневник в кодировке UTF-8 и выберите RAM-файл снова")
            .arg(line);
    };
    const QString fields = QStringLiteral("Семёнова Ирина Ильинична");
    const struct {
        const char *Name;
        QByteArray Bytes;
        QString Cause; // empty: the fields are filled
        QString Patient;
        bool Male;
        QString History;
    } cases[] = {
        {"1251", CodePage::ToCp1251(text), {}, fields, false, lines[10]},
        {"UTF-8", utf8, {}, fields, false, lines[10]},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, {}, fields, false, lines[10]},
        {"UTF-16 LE with its mark", "\xFF\xFE" + utf16(QStringConverter::Utf16LE), {}, fields, false, lines[10]},
        {"UTF-16 LE", utf16(QStringConverter::Utf16LE), {}, fields, false, lines[10]},
        {"UTF-16 BE", utf16(QStringConverter::Utf16BE), {}, fields, false, lines[10]},
        {"1251 that is valid UTF-8", CodePage::ToCp1251(ascii.join(QStringLiteral("\r\n"))), {}, QStringLiteral("ЛЁ НЁ"), true,
         QStringLiteral("12/3")},
        {"UTF-8, a 1251 byte first", cp1251No + utf8, badByte(1), {}, false, {}},
        {"UTF-8, a 1251 byte in line 11", utf8NoIn1251, badByte(11), {}, false, {}},
        {"UTF-8, a 1251 byte last", utf8 + cp1251No, badByte(13), {}, false, {}},
        {"UTF-8, a 1251 byte ending every line", noEveryLine,
         QStringLiteral("файл в кодировке UTF-8, но в строке 1 байт 0xB9 в ней недопустим (всего таких байтов: 13)\n"
                        "Исправьте эту строку, сохраните дневник в кодировке UTF-8 и выберите RAM-файл снова"),
         {}, false, {}},
        {"UTF-8 Greek", otherScript("Παπαδοπούλου", "Ελένη", "D-4"), {}, QStringLiteral("Παπαδοπούλου Ελένη"), false,
         QStringLiteral("D-4")},
        {"UTF-8 Armenian", otherScript("Պետրոսյան", "Անահիտ", "Ա-5"), {}, QStringLiteral("Պետրոսյան Անահիտ"), false,
         QStringLiteral("Ա-5")},
        {"UTF-8 with its mark, a 1251 byte in line 11", "\xEF\xBB\xBF" + utf8NoIn1251, badByte(11), {}, false, {}},
        {"UTF-16 LE cut by a byte", utf16(QStringConverter::Utf16LE).chopped(1),
         QStringLiteral("файл в кодировке UTF-16 без метки порядка байтов, но в строке 13 не является текстом\n"
                        "Исправьте эту строку, сохраните дневник в кодировке UTF-8 и выберите RAM-файл снова"),
         {}, false, {}},
        {"1251 with byte 0x98", CodePage::ToCp1251(text).replace("12/3", "\x98"),
         QStringLiteral("в строке 11 байт 0x98, которому нет символа в кодировке 1251"), {}, false, {}},
    };
    int n = 0;
    QString leNe, greek, noEverywhere;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dump = Dir + QStringLiteral("/diary%1.ram").arg(++n);
        ASSERT_TRUE(WriteBytes(dump, ReadBytes(Ram)));
        ASSERT_TRUE(WriteBytes(dump.chopped(4) + QStringLiteral(".txt"), c.Bytes));
        if (c.Patient == QStringLiteral("ЛЁ НЁ"))
            leNe = dump;
        if (c.History == QStringLiteral("D-4"))
            greek = dump;
        if (c.Bytes == noEveryLine)
            noEverywhere = dump;
        Form->OpenRamFile(Ram);
        Settle();
        Boxes.Boxes.clear();
        Form->OpenRamFile(dump);
        Settle();
        ASSERT_EQ(Dialog(), d);
        const bool shown = d->PageControlCard->isTabVisible(d->PageControlCard->indexOf(d->TabSheetDiary));
        if (!c.Cause.isEmpty()) {
            ASSERT_EQ(Boxes.Boxes.size(), 1);
            EXPECT_EQ(Boxes.Boxes.first().Text, QStringLiteral("Невозможно прочитать дневник пациента:\n")
                                                    + dump.chopped(4) + QStringLiteral(".txt\n") + c.Cause);
            EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Ошибка"));
            EXPECT_FALSE(shown);
            EXPECT_EQ(d->EditPacientName->text(), QString());
            EXPECT_EQ(d->EditHistNumber->text(), QString());
            EXPECT_EQ(d->DiaryLines, QStringList(kRamDiaryLines));
            continue;
        }
        EXPECT_TRUE(Boxes.Boxes.isEmpty()) << Boxes.Texts().join('|').toStdString();
        EXPECT_TRUE(shown);
        EXPECT_EQ(d->EditPacientName->text(), c.Patient);
        EXPECT_EQ(d->ComboBoxSex->currentIndex(), c.Male ? 0 : 1);
        EXPECT_EQ(d->EditHistNumber->text(), c.History);
        EXPECT_EQ(d->MeasDate->date(), QDate(2026, 12, 31));
        EXPECT_EQ(d->MemoDiary->toPlainText().section(QLatin1Char('\n'), 1, 1), c.Patient.section(QLatin1Char(' '), 0, 0));
    }

    // The 1251 diary the UTF-8 reading turned into a modifier letter and a
    // combining mark: the card keeps its name as the fields show it.
    ASSERT_FALSE(leNe.isEmpty());
    Form->OpenRamFile(leNe);
    Settle();
    ASSERT_EQ(d->EditPacientName->text(), QStringLiteral("ЛЁ НЁ"));
    const QString card = Dir + QStringLiteral("/le-ne.vorn");
    d->EditCardName->setText(card);
    Boxes.Boxes.clear();
    Boxes.Answers = {AppMessageBox::mrNo};
    d->ButtonMakeCardClick();
    Settle();
    ASSERT_EQ(Boxes.Texts(), QStringList{"Карта и дополнительные файлы успешно созданы\nОткрыть созданную карту?"});
    TEcgCard made;
    ASSERT_EQ(made.LoadCard(card, false), 0);
    EXPECT_EQ(made.GetInfoValue(QStringLiteral("Имя")), QStringLiteral("ЛЁ НЁ"));

    // The diary told makes no card of what it was not: the name is left to
    // the user. The Greek one makes a card that keeps its name.
    ASSERT_FALSE(noEverywhere.isEmpty());
    Form->OpenRamFile(noEverywhere);
    Settle();
    const QString notMade = Dir + QStringLiteral("/not-made.vorn");
    d->EditCardName->setText(notMade);
    Boxes.Boxes.clear();
    d->ButtonMakeCardClick();
    Settle();
    EXPECT_EQ(Boxes.Texts(), QStringList{"Укажите имя пациента"});
    EXPECT_FALSE(QFileInfo::exists(notMade));
    ASSERT_FALSE(greek.isEmpty());
    Form->OpenRamFile(greek);
    Settle();
    const QString greekCard = Dir + QStringLiteral("/greek.vorn");
    d->EditCardName->setText(greekCard);
    Boxes.Boxes.clear();
    Boxes.Answers = {AppMessageBox::mrNo};
    d->ButtonMakeCardClick();
    Settle();
    ASSERT_EQ(Boxes.Texts(), QStringList{"Карта и дополнительные файлы успешно созданы\nОткрыть созданную карту?"});
    TEcgCard greekMade;
    ASSERT_EQ(greekMade.LoadCard(greekCard, false), 0);
    EXPECT_EQ(greekMade.GetInfoValue(QStringLiteral("Имя")), QStringLiteral("Παπαδοπούλου Ελένη"));

    // Bytes that are text both ways are read as 1251, and the user is told
    // which word would read otherwise.
    const QString both = Dir + QStringLiteral("/both.ram");
    ASSERT_TRUE(WriteBytes(both, ReadBytes(Ram)));
    ascii[2] = QStringLiteral("ГЁ");
    ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("/both.txt"), CodePage::ToCp1251(ascii.join(QStringLiteral("\r\n")))));
    Boxes.Boxes.clear();
    Form->OpenRamFile(both);
    Settle();
    EXPECT_EQ(d->EditPacientName->text(), QStringLiteral("ЛЁ ГЁ"));
    ASSERT_EQ(Boxes.Boxes.size(), 1);
    EXPECT_EQ(Boxes.Boxes.first().Caption, QStringLiteral("Инфо"));
    EXPECT_EQ(Boxes.Boxes.first().Text,
              QStringLiteral("Дневник пациента прочитан в кодировке 1251, хотя читается и в UTF-8 (строка 3: «ГЁ», в UTF-8 «è»); "
                             "если он записан в UTF-8, сохраните его в кодировке «UTF-8 с BOM» и выберите RAM-файл снова:\n")
                  + Dir + QStringLiteral("/both.txt"));
}

// The card's folder on a share that stops answering: what stands at the
// card's name is looked at off the window's thread, and "Прервать" leaves
// the dialog with its inputs, no box and no card. Once the share answers,
// the same press makes the card there.
TEST_F(CardFromRam, MakingTheCardOnAShareThatHoldsCanBeStopped)
{
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    const QString card = share.Folder() + QStringLiteral("/card");
    d->EditCardName->setText(card);

    THeldStep step;
    step.Run(share, [&] { d->ButtonMakeCardClick(); });
    EXPECT_TRUE(step.Seen);
    EXPECT_TRUE(step.StillHeld);
    EXPECT_EQ(step.Line, QStringLiteral("Создание карты..."));
    EXPECT_TRUE(step.AbortShown);
    EXPECT_TRUE(Boxes.Boxes.isEmpty()) << Boxes.Texts().join('|').toStdString();
    ASSERT_EQ(Dialog(), d);
    EXPECT_EQ(d->EditPacientName->text(), QStringLiteral("Иванова Анна"));
    EXPECT_TRUE(TestWait::WaitFor([&] { return !share.Holding(); }, 30000));
    EXPECT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_EQ(QDir(share.Kept()).entryList(QDir::Files | QDir::Hidden), QStringList());

    Boxes.Answers = {AppMessageBox::mrNo};
    d->ButtonMakeCardClick();
    EXPECT_EQ(Boxes.Texts(), QStringList{"Карта и дополнительные файлы успешно созданы\nОткрыть созданную карту?"});
    TEcgCard made;
    EXPECT_EQ(made.LoadCard(share.Kept() + QStringLiteral("/card.vorn"), false), 0);
}

// The share holds the card's own write (every look before it answered):
// "Прервать" still stops it, and leaves the dialog with its inputs, no box,
// neither the card nor anything of it, and the earlier exam's recording
// where it was.
TEST_F(CardFromRam, TheCardsWriteTheShareHoldsCanBeStopped)
{
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    const QByteArray recording("an earlier exam's recording");
    ASSERT_TRUE(WriteBytes(share.Kept() + QStringLiteral("/card.raw"), recording));
    d->EditCardName->setText(share.Folder() + QStringLiteral("/card"));

    THeldStep step;
    step.WritesOnly = true;
    step.Run(share, [&] { d->ButtonMakeCardClick(); });
    EXPECT_TRUE(step.Seen);
    EXPECT_TRUE(step.StillHeld);
    EXPECT_EQ(step.Line, QStringLiteral("Создание карты..."));
    EXPECT_TRUE(step.AbortShown);
    EXPECT_TRUE(Boxes.Boxes.isEmpty()) << Boxes.Texts().join('|').toStdString();
    ASSERT_EQ(Dialog(), d);
    EXPECT_EQ(d->EditPacientName->text(), QStringLiteral("Иванова Анна"));
    // The write the share held ends without putting anything in place.
    EXPECT_TRUE(TestWait::WaitFor(
        [&] {
            return !share.Holding()
                   && QDir(share.Kept()).entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("card.raw")};
        },
        30000))
        << QDir(share.Kept()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    EXPECT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_EQ(ReadBytes(share.Kept() + QStringLiteral("/card.raw")), recording);
}

// The exam's date and time take a whole value typed after select-all.
TEST_F(CardFromRam, ExamDateAndTimeTakeWholeTypedValues)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    EditingKeys::TypeWhole(d->MeasTime, QStringLiteral("07:45"));
    EXPECT_EQ(d->MeasTime->time(), QTime(7, 45));
    EditingKeys::TypeWhole(d->MeasDate, QStringLiteral("31122025"));
    EXPECT_EQ(d->MeasDate->date(), QDate(2025, 12, 31));
}

// The dialog's date and time of the measurement go through the table of
// key sequences beside a plain field of their kind and format.
TEST_F(CardFromRam, PickersTypeAsThePlainField)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    QStringList boxes;
    const AppMessageBox::THook old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    EXPECT_GT(PickerKeys::Drive(d->MeasTime, boxes), 0);
    EXPECT_GT(PickerKeys::Drive(d->MeasDate, boxes), 0);
    AppMessageBox::SetHook(old);
}

// The user agreed to replace the card, and then another workstation saved
// another card at its name (a temporary renamed over it) before this one was
// written: the other card stays whole at its name, the new one goes beside,
// and the box names both files. Where nothing changed after the question,
// the card is replaced in place without a word.
TEST_F(CardFromRam, ACardSavedByAnotherAfterTheQuestionIsKeptAndTheNewGoesBeside)
{
    TCardFromRamForm *d = Dialog();
    ASSERT_NE(d, nullptr);
    const struct {
        const char *Name;
        bool OtherSaves;
    } rows[] = {{"another saved after the question", true}, {"nothing changed after the question", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        const QString folder = TestPaths::ScratchDir();
        const QString card = folder + QStringLiteral("/exam.vorn");
        ASSERT_TRUE(WriteEcgCard(card, QStringLiteral("Прежний"), QDate(2024, 3, 21), QTime(20, 30), QString()));
        const QString otherSource = TestPaths::ScratchDir() + QStringLiteral("/other.vorn");
        ASSERT_TRUE(WriteEcgCard(otherSource, QStringLiteral("Другой"), QDate(2025, 1, 2), QTime(8, 0), QString()));
        const QByteArray other = ReadBytes(otherSource), asked = ReadBytes(card);
        ASSERT_NE(other, asked);
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);

        QList<AppMessageBox::TRequest> shown;
        bool swapped = false;
        const AppMessageBox::THook old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            shown << r;
            if (r.Text.startsWith(QStringLiteral("Файл карты уже присутствует. Перезаписать?"))) {
                if (row.OtherSaves) {
                    const QString temporary = folder + QStringLiteral("/other-workstation.tmp");
                    swapped = WriteBytes(temporary, other) && std::rename(QFile::encodeName(temporary).constData(),
                                                                        QFile::encodeName(card).constData()) == 0;
                }
                return int(AppMessageBox::mrYes);
            }
            return int(AppMessageBox::mrNo); // the made card is not opened
        });
        d->EditCardName->setText(folder + QStringLiteral("/exam"));
        d->ButtonMakeCardClick();
        Settle();
        AppMessageBox::SetHook(old);

        ASSERT_EQ(shown.size(), 2);
        EXPECT_TRUE(shown[0].Text.startsWith("Файл карты уже присутствует. Перезаписать?\n" + card));
        const QString done = shown[1].Text;
        const QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &f : after) {
            EXPECT_FALSE(f.contains(QStringLiteral(".~lock"))) << f.toStdString();
            EXPECT_FALSE(f.endsWith(QStringLiteral(".tmp"))) << f.toStdString();
        }
        if (row.OtherSaves) {
            ASSERT_TRUE(swapped);
            EXPECT_EQ(ReadBytes(card), other);
            QStringList beside;
            for (const QString &f : after)
                if (!before.contains(f))
                    beside << f;
            ASSERT_EQ(beside.size(), 1) << beside.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(beside.first().contains(QStringLiteral("(сохранено)"))) << beside.first().toStdString();
            const QString besidePath = folder + QLatin1Char('/') + beside.first();
            TEcgCard made;
            EXPECT_EQ(made.LoadCard(besidePath, false), 0);
            const QString tail = QStringLiteral("\n\nОткрыть созданную карту?");
            ASSERT_TRUE(done.endsWith(tail)) << done.toStdString();
            const QString notice = done.chopped(tail.size());
            EXPECT_TRUE(notice.contains(QStringLiteral("изменился после вопроса о перезаписи"))) << done.toStdString();
            EXPECT_TRUE(notice.contains(QLatin1Char('\n') + card + QLatin1Char('\n'))) << done.toStdString();
            EXPECT_TRUE(notice.endsWith(QLatin1Char('\n') + besidePath)) << done.toStdString();
        } else {
            EXPECT_EQ(after, before);
            EXPECT_NE(ReadBytes(card), other);
            EXPECT_NE(ReadBytes(card), asked);
            TEcgCard made;
            ASSERT_EQ(made.LoadCard(card, false), 0);
            EXPECT_EQ(done, QStringLiteral("Карта и дополнительные файлы успешно созданы\nОткрыть созданную карту?"));
        }
    }
}
