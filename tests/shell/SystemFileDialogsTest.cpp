// The open, save and folder choices of the windows go through the system's
// file dialog: each caller hands it its caption, start folder, filters and
// proposed name, and takes what the user chose there (a file or a folder);
// Escape takes nothing. The row the keyboard moved to is the one that opens,
// and names come in the user's order. (The full recording's open is shown
// with the main window's tests, the exports with the reports'.)
#include "shell/MainUnit.h"

#include "bplink/RegAdFormUnit.h"
#include "bplink/SelectCardFormUnit.h"
#include "cardview/CardViewUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "Common/FolderDialogUnit.h"
#include "ChildProcess.h"
#include "ecglink/RegEcgFormUnit.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "shell/CardFromRamFormUnit.h"
#include "EnvScope.h"
#include "PermissionBits.h"
#include "ManualTimerSource.h"
#include "RawRecordingWriter.h"
#include "ShellTestSupport.h"
#include "SystemFileDialog.h"
#include "StallingShare.h"
#include "TestPaths.h"
#include "TestSkip.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QTreeView>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QStandardPaths>
#include <QPushButton>
#include <QScopeGuard>
#include <QMap>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QToolButton>

#include <dlfcn.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

using namespace ShellTest;

namespace {

// What one caller should hand the dialog, the answer a user gives there, and
// how the caller shows it took that answer.
struct TCaller {
    QString Title;
    QString Folder;
    QStringList Filters;
    QString Name;
    QFileDialog::AcceptMode Accept = QFileDialog::AcceptOpen;
    QFileDialog::FileMode Mode = QFileDialog::ExistingFile;
    QString Answer;
    std::function<void()> Show;
    std::function<bool()> Took;
    // Windows the caller lives in, gone after the case.
    std::shared_ptr<void> Keep;
};

class SystemFileDialogs : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        Russian = std::make_unique<TRussianQtTexts>();
    }
    void TearDown() override
    {
        Russian.reset();
        TMainWindowTest::TearDown();
    }

public:

    QString Folder(const QString &name) const
    {
        const QString path = QDir(Dir).filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    TCardFromRamForm *RamWindow(const QString &ram)
    {
        EXPECT_TRUE(WriteBytes(ram, QByteArray(512, '\0')));
        Start({});
        Form->OpenRamFile(ram);
        Settle();
        return FirstChildWindow<TCardFromRamForm>(*Form);
    }

    // The memory dump window's "..." beside the dump file.
    TCaller RamFile()
    {
        const QString dumps = Folder(QStringLiteral("dumps"));
        TCardFromRamForm *ram = RamWindow(dumps + QStringLiteral("/rec.ram"));
        const QString other = dumps + QStringLiteral("/Иванов.RAM");
        EXPECT_TRUE(WriteBytes(other, QByteArray(512, '\0')));
        TCaller c;
        c.Title = QStringLiteral("Открыть");
        c.Folder = dumps;
        c.Filters = QStringList{QStringLiteral("Файлы памяти VORN (*.ram *.RAM)"), QStringLiteral("Все файлы (*)")};
        c.Name = QStringLiteral("rec.ram");
        c.Answer = QStringLiteral("Иванов.RAM");
        c.Show = [ram] { QTest::mouseClick(ram->ButtonSelectRamFile, Qt::LeftButton); };
        c.Took = [ram, other] { return ram->EditRamName->text() == other; };
        return c;
    }

    // The memory dump window's "..." beside the card's name.
    TCaller CardFile()
    {
        const QString dumps = Folder(QStringLiteral("dumps"));
        TCardFromRamForm *ram = RamWindow(dumps + QStringLiteral("/rec.ram"));
        const QString cards = Folder(QStringLiteral("cards"));
        TCaller c;
        c.Title = QStringLiteral("Сохранить как");
        c.Folder = dumps;
        c.Filters = QStringList{QStringLiteral("Все файлы (*)")};
        c.Name = QStringLiteral("rec");
        c.Accept = QFileDialog::AcceptSave;
        c.Mode = QFileDialog::AnyFile;
        c.Answer = cards + QStringLiteral("/Петров 14.03.vorn");
        c.Show = [ram] { QTest::mouseClick(ram->ButtonSelectCardFile, Qt::LeftButton); };
        c.Took = [ram, cards] { return ram->EditCardName->text() == cards + QStringLiteral("/Петров 14.03"); };
        return c;
    }

    TCaller ChooseLocation(QString start, std::function<void()> show, std::function<QString()> taken)
    {
        TCaller c;
        c.Title = QStringLiteral("Укажите расположение карты:");
        c.Folder = QDir::cleanPath(start);
        c.Mode = QFileDialog::Directory;
        const QString other = Folder(QStringLiteral("Другая папка"));
        c.Answer = other;
        c.Show = std::move(show);
        c.Took = [taken, other] { return taken() == other + QLatin1Char('/'); };
        return c;
    }

    // The card chooser's "Выбрать другой каталог".
    TCaller ChooserLocation()
    {
        Start({});
        const QString cards = Folder(QStringLiteral("cards")) + QLatin1Char('/');
        auto settings = std::make_shared<TConfigFile>();
        settings->card_directory = {cards};
        auto clock = std::make_shared<ManualTimerSource>();
        auto form = std::make_shared<TSelectCardForm>(nullptr, settings.get(), clock.get());
        form->SetCardKinds(TSelectCardForm::ckAll);
        form->show();
        clock->Advance(100);
        TSelectCardForm* shown = form.get();
        TCaller c = ChooseLocation(
            cards, [shown] { QTest::mouseClick(shown->PNGButtonSelectLocation, Qt::LeftButton); },
            [shown] { return shown->ComboBoxCardLocation->currentText(); });
        // The form's timers are the clock's: the form goes first.
        c.Keep = std::shared_ptr<void>(nullptr, [form, clock, settings](void*) mutable {
            form.reset();
            clock.reset();
            settings.reset();
        });
        return c;
    }

    // The blood-pressure recorder wizard's location of a new card.
    TCaller WizardLocation()
    {
        Start({});
        const QString cards = Folder(QStringLiteral("bp cards")) + QLatin1Char('/');
        auto wizard = std::make_shared<TRegAdForm>(nullptr);
        wizard->SearchOnShow = false;
        wizard->ComboBoxCardLocation->setEditText(cards);
        TCaller c = ChooseLocation(
            cards, [wizard] { wizard->PNGButtonSelectLocationClick(); },
            [wizard] { return wizard->ComboBoxCardLocation->currentText(); });
        c.Keep = wizard;
        return c;
    }

    // The ECG recorder window's location of a new card.
    TCaller RecorderLocation()
    {
        Start({});
        Form->OpenRegEcgWindow(QString());
        Settle();
        TRegEcgForm *reg = FirstChildWindow<TRegEcgForm>(*Form);
        const QString cards = Folder(QStringLiteral("ecg cards")) + QLatin1Char('/');
        reg->ComboBoxCardLocation->setEditText(cards);
        return ChooseLocation(
            cards, [reg] { reg->PNGButtonSelectLocationClick(); },
            [reg] { return reg->ComboBoxCardLocation->currentText(); });
    }

private:
    std::unique_ptr<TRussianQtTexts> Russian;
};

} // namespace

TEST_F(SystemFileDialogs, EachCallerHandsItsPartsAndTakesTheAnswer)
{
    using TMake = TCaller (SystemFileDialogs::*)();
    const struct {
        const char *Name;
        TMake Make;
    } callers[] = {
        {"memory dump", &SystemFileDialogs::RamFile},
        {"card from the dump", &SystemFileDialogs::CardFile},
        {"card chooser's folder", &SystemFileDialogs::ChooserLocation},
        {"BP wizard's folder", &SystemFileDialogs::WizardLocation},
        {"ECG recorder's folder", &SystemFileDialogs::RecorderLocation},
    };
    for (const auto &caller : callers) {
        SCOPED_TRACE(caller.Name);
        TCaller c = (this->*caller.Make)();
        ASSERT_TRUE(c.Show);
        // Escape takes nothing.
        SystemFileDialog::OnNext([](QFileDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
        c.Show();
        Settle();
        EXPECT_FALSE(c.Took());

        SystemFileDialog::TSeen seen;
        SystemFileDialog::OnNext([&](QFileDialog &dialog) {
            seen = SystemFileDialog::Look(dialog);
            SystemFileDialog::TypeAndTake(dialog, c.Answer);
        });
        c.Show();
        EXPECT_TRUE(WaitUntil(c.Took));
        EXPECT_EQ(seen.Title, c.Title);
        EXPECT_EQ(seen.Folder, c.Folder);
        if (c.Mode != QFileDialog::Directory) {
            EXPECT_EQ(seen.Filters, c.Filters);
            EXPECT_EQ(seen.Filter, c.Filters.value(0));
            EXPECT_EQ(seen.Name, c.Name);
        }
        EXPECT_EQ(seen.Accept, c.Accept);
        EXPECT_EQ(seen.Mode, c.Mode);
        EXPECT_TRUE(seen.DesktopsOwnAllowed);
        EXPECT_TRUE(seen.Owned);
        EXPECT_TRUE(seen.Modal);
        if (c.Accept == QFileDialog::AcceptSave) {
            // A name typed at once replaces the proposed one.
            EXPECT_TRUE(seen.NameFocused);
            EXPECT_EQ(seen.NameSelected, c.Name);
        }
        Form.reset();
        Settle();
    }
}

// The row the keyboard moved to is the file that opens: all files shown, a
// click on the first, Down twice, "Открыть".
TEST_F(SystemFileDialogs, TheRowChosenByKeyboardIsTheRecordingThatOpens)
{
    const QString recordings = Folder(QStringLiteral("recordings"));
    const QString card = recordings + QStringLiteral("/card.ecg");
    ASSERT_TRUE(WriteEcgCard(card));
    ASSERT_TRUE(WriteBytes(recordings + QStringLiteral("/lower.bpm"), RawRecordingWriter::V5File(7, 2, 1000, 900)));
    ASSERT_TRUE(WriteBytes(recordings + QStringLiteral("/mid.bpm"), RawRecordingWriter::V5File(7, 2, 1000, 1800)));
    ASSERT_TRUE(WriteBytes(recordings + QStringLiteral("/zeta.bpm"), RawRecordingWriter::V5File(7, 2, 1000, 2700)));
    Start({card});
    TCardView *view = FirstChildWindow<TCardView>(*Form);
    ASSERT_NE(view, nullptr);

    QString pressed;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down); // "Все файлы (*)"
        auto *list = dialog.findChild<QAbstractItemView *>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        const QStringList shown = {QStringLiteral("card.ecg"), QStringLiteral("lower.bpm"), QStringLiteral("mid.bpm"),
                                   QStringLiteral("zeta.bpm")};
        ASSERT_TRUE(TestWait::WaitFor([&] { return SystemFileDialog::Rows(*list) == shown; }))
            << SystemFileDialog::Rows(*list).join(QStringLiteral(", ")).toStdString();
        const QModelIndex lower = list->model()->index(1, 0, list->rootIndex());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(lower).center());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QPushButton *open = SystemFileDialog::TakeButton(dialog);
        ASSERT_NE(open, nullptr);
        pressed = open->text();
        QTest::mouseClick(open, Qt::LeftButton);
    });
    Form->MainMenuCardsClick();
    Form->MainMenuOpenFullEcg->trigger();
    EXPECT_EQ(pressed, QStringLiteral("&Открыть"));
    EXPECT_TRUE(WaitUntil([view] { return view->FullEcg()->View().SampleCount != 0; }));
    EXPECT_EQ(view->FullEcg()->View().SampleCount, 27000);
}

// Names come in the order of the user's language: Ё beside Е, numbers by
// value, capitals among small letters.
TEST_F(SystemFileDialogs, NamesAreListedInTheUsersOrder)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
    const QString recordings = Folder(QStringLiteral("names"));
    const QString card = recordings + QStringLiteral("/card.ecg");
    ASSERT_TRUE(WriteEcgCard(card));
    // A recorder's upper-case name is one of "(*.dat *.raw)" too.
    const QStringList order = {QStringLiteral("Ёлкин.raw"), QStringLiteral("Пациент 2.raw"),
                               QStringLiteral("Пациент 10.raw"), QStringLiteral("ПЕТРОВ.RAW"),
                               QStringLiteral("Яковлев.raw")};
    for (const QString &name : order)
        ASSERT_TRUE(WriteBytes(recordings + QLatin1Char('/') + name, "x"));
    Start({card});

    QStringList listed;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        auto *list = dialog.findChild<QAbstractItemView *>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        // Listed as the names arrive, then sorted.
        TestWait::WaitFor([&] { return (listed = SystemFileDialog::Rows(*list)) == order; });
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    Form->MainMenuCardsClick();
    Form->MainMenuOpenFullEcg->trigger();
    EXPECT_EQ(listed, order);
}

// The dialog names the types of the files it lists by their names alone:
// over a share that holds every read (names and listings still answer) the
// listing comes whole, each file named by its suffix, whatever its first
// bytes would say (a recording's ".raw" is no camera's picture, a PDF called
// ".txt" is a "txt" file), and no read of the share ever waits.
TEST_F(SystemFileDialogs, TypesAreNamedByTheFileNameAloneWithoutReadingAFile)
{
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    ASSERT_TRUE(WriteBytes(share.Kept() + QStringLiteral("/запись.raw"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x')));
    ASSERT_TRUE(WriteBytes(share.Kept() + QStringLiteral("/notes.txt"), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"));
    ASSERT_TRUE(WriteBytes(share.Kept() + QStringLiteral("/README"), "#!/bin/sh\necho\n"));
    Start({});
    share.StallData(std::chrono::seconds(20));

    QMap<QString, QString> types;
    bool heldMeanwhile = false;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        dialog.setViewMode(QFileDialog::Detail);
        auto *tree = dialog.findChild<QAbstractItemView *>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        const QAbstractItemModel *model = tree->model();
        EXPECT_TRUE(TestWait::WaitFor([&] {
            types.clear();
            for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r) {
                const QModelIndex row = model->index(r, 0, tree->rootIndex());
                types.insert(row.data().toString(), model->index(r, 2, tree->rootIndex()).data().toString());
            }
            return types.size() == 3 && !types.values().contains(QString());
        }));
        heldMeanwhile = share.Holding();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    FileDialogs::TAsk ask;
    ask.Start = share.Folder();
    const QString chosen = FileDialogs::OpenFileName(ask);
    share.Release();

    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(heldMeanwhile);
    EXPECT_EQ(types, (QMap<QString, QString>{{QStringLiteral("запись.raw"), QStringLiteral("Файл raw")},
                                             {QStringLiteral("notes.txt"), QStringLiteral("Файл txt")},
                                             {QStringLiteral("README"), QStringLiteral("Файл")}}));
}

// A folder the dialog was to start in that does not answer (a share that has
// stopped, whether the caller proposed it or the dialog chose it last time)
// is never waited on by the window: the dialog comes up in the home folder,
// its title saying which folder did not answer, while the window's own
// timers keep firing; the folder's look is still held then.
TEST_F(SystemFileDialogs, AStartFolderThatDoesNotAnswerGivesWayToTheHomeFolder)
{
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    const QString home = Folder(QStringLiteral("home"));
    const EnvScope homeScope("HOME", QFile::encodeName(home));
    ASSERT_TRUE(QDir(share.Kept()).mkdir(QStringLiteral("cards")));
    const QString cards = share.Folder() + QStringLiteral("/cards");
    Start({});
    // The dialog chooses the share's folder once; the program keeps it.
    SystemFileDialog::OnNext([&](QFileDialog &dialog) { SystemFileDialog::TypeAndTake(dialog, cards); });
    FileDialogs::TAsk remembered;
    remembered.Key = QStringLiteral("test-remembered");
    ASSERT_EQ(FileDialogs::ExistingDirectory(remembered), cards);

    FileDialogs::TAsk proposed;
    proposed.Start = cards + QStringLiteral("/card.vorn");
    proposed.Key = QStringLiteral("test-proposed");
    const struct {
        const char *Name;
        FileDialogs::TAsk Ask;
        bool Directory;
    } cases[] = {{"proposed by the caller", proposed, false}, {"chosen last time", remembered, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        share.StallAll(std::chrono::seconds(20));
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(5);
        SystemFileDialog::TSeen seen;
        bool held = false;
        int ticksAtShow = 0;
        SystemFileDialog::OnNext([&](QFileDialog &dialog) {
            seen = SystemFileDialog::Look(dialog);
            held = share.Holding();
            ticksAtShow = ticks;
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        const QString chosen = c.Directory ? FileDialogs::ExistingDirectory(c.Ask) : FileDialogs::OpenFileName(c.Ask);
        share.Release();
        EXPECT_TRUE(chosen.isEmpty());
        EXPECT_EQ(seen.Folder, home);
        EXPECT_TRUE(seen.Title.endsWith(QStringLiteral(" — ") + FileDialogs::NotAnsweringNote(cards)))
            << seen.Title.toStdString();
        EXPECT_TRUE(held);
        EXPECT_GT(ticksAtShow, 0);
        // The look ends once the share answers.
        EXPECT_TRUE(TestWait::WaitFor([&] { return !share.Holding(); }, 30000));
    }

    // Once the share answers the folder is the start again.
    SystemFileDialog::TSeen seen;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        seen = SystemFileDialog::Look(dialog);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    FileDialogs::ExistingDirectory(remembered);
    EXPECT_EQ(seen.Folder, cards);
}

// The card's name in a folder that is not there (a mistyped one) is refused
// as the export refuses it, and the dialog comes again in the nearest
// folder that is there with the name typed; nothing is made, and the
// form keeps the name it had.
TEST_F(SystemFileDialogs, ACardNameInAFolderThatIsNotThereIsRefusedAndNothingIsMade)
{
    const QString dumps = Folder(QStringLiteral("dumps"));
    TCardFromRamForm *ram = RamWindow(dumps + QStringLiteral("/rec.ram"));
    ASSERT_NE(ram, nullptr);
    const QString before = ram->EditCardName->text();
    const QString typed = dumps + QStringLiteral("/nosuch/deeper/card1.vorn");
    SystemFileDialog::TSeen again;
    bool cameAgain = false;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        dialog.setDirectory(dumps);
        SystemFileDialog::TypeAndTake(dialog, QStringLiteral("nosuch/deeper/card1.vorn"));
        SystemFileDialog::OnNext([&](QFileDialog &next) {
            again = SystemFileDialog::Look(next);
            cameAgain = true;
            QTest::keyClick(&next, Qt::Key_Escape);
        });
    });
    QTest::mouseClick(ram->ButtonSelectCardFile, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return cameAgain; }));
    Settle();
    EXPECT_EQ(Boxes.Texts(), QStringList{"Невозможно создать файл карты:\n" + typed + "\nПапка не существует"});
    EXPECT_EQ(again.Folder, dumps);
    EXPECT_EQ(again.Name, QStringLiteral("card1.vorn"));
    EXPECT_EQ(ram->EditCardName->text(), before);
    EXPECT_FALSE(QFileInfo::exists(dumps + QStringLiteral("/nosuch")));
}

// A remembered folder the user cannot read (mode 000, or one inside such a
// folder) gives way to the nearest folder above it the user can read, and
// the title says which folder could not be read. Root reads any folder
// whatever its mode: the test holds the program to the permission bits as
// a user's process meets them (the look at the start folder runs on a
// thread started meanwhile, which takes the same).
TEST_F(SystemFileDialogs, ARememberedFolderTheUserCannotReadGivesWayToTheNearestThatCan)
{
    const QString home = Folder(QStringLiteral("home"));
    const EnvScope homeScope("HOME", QFile::encodeName(home));
    const QString cards = Folder(QStringLiteral("cards"));
    const QString closed = Folder(QStringLiteral("cards/closed"));
    const QString inner = Folder(QStringLiteral("cards/closed/inner"));
    Start({});
    const struct {
        const char *Name;
        QString Remembered;
    } cases[] = {{"the folder itself", closed}, {"a folder inside it", inner}};
    for (const auto &c : cases) {
        FileDialogs::TAsk ask;
        ask.Key = QStringLiteral("test-unreadable-") + QFileInfo(c.Remembered).fileName();
        SystemFileDialog::OnNext([&](QFileDialog &dialog) { SystemFileDialog::TypeAndTake(dialog, c.Remembered); });
        ASSERT_EQ(FileDialogs::ExistingDirectory(ask), c.Remembered);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0), 0);
    const auto reopen = qScopeGuard([&] { ::chmod(QFile::encodeName(closed).constData(), 0755); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FileDialogs::TAsk ask;
        ask.Key = QStringLiteral("test-unreadable-") + QFileInfo(c.Remembered).fileName();
        SystemFileDialog::TSeen seen;
        SystemFileDialog::OnNext([&](QFileDialog &dialog) {
            seen = SystemFileDialog::Look(dialog);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        {
            TPermissionBitsApply bits;
            ASSERT_TRUE(bits.Applies());
            FileDialogs::ExistingDirectory(ask);
        }
        EXPECT_EQ(seen.Folder, cards);
        EXPECT_EQ(seen.Title, QFileDialog::tr("Find Directory") + QStringLiteral(" — ")
                                  + FileDialogs::UnreadableNote(c.Remembered));
    }
    // Readable again, the remembered folder is where the dialog starts.
    ::chmod(QFile::encodeName(closed).constData(), 0755);
    FileDialogs::TAsk ask;
    ask.Key = QStringLiteral("test-unreadable-inner");
    SystemFileDialog::TSeen seen;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        seen = SystemFileDialog::Look(dialog);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    FileDialogs::ExistingDirectory(ask);
    EXPECT_EQ(seen.Folder, inner);
    EXPECT_EQ(seen.Title, QFileDialog::tr("Find Directory"));
}

// A dialog the user shrank to 300 x 200 comes back no smaller than what
// shows its path, its filter and every column whole.
TEST_F(SystemFileDialogs, AShrunkDialogComesBackShowingItsPathItsFilterAndItsColumns)
{
    const QString records = Folder(QStringLiteral("records"));
    ASSERT_TRUE(WriteBytes(records + QStringLiteral("/Иванов 2026-03-14.raw"), "x"));
    Start({});
    FileDialogs::TAsk ask;
    ask.Key = QStringLiteral("test-shrunk");
    ask.Start = records;
    ask.Filter = QStringLiteral("Файлы исследований VORN (*.dat *.raw);;Все файлы (*)");
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        dialog.resize(300, 200);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    FileDialogs::OpenFileName(ask);

    QStringList cut;
    QSize size;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        size = dialog.size();
        auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        auto *path = dialog.findChild<QComboBox *>(QStringLiteral("lookInCombo"));
        auto *filter = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        if (!tree || !path || !filter) {
            cut << QStringLiteral("Qt's dialog has no list, path or filter");
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return;
        }
        const QHeaderView *header = tree->header();
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c)
                && header->sectionViewportPosition(c) + header->sectionSize(c) > tree->viewport()->width())
                cut << QStringLiteral("column %1").arg(header->model()->headerData(c, Qt::Horizontal).toString());
        for (const QComboBox *box : {path, filter})
            if (box->width() < box->fontMetrics().horizontalAdvance(box->currentText()))
                cut << box->objectName() + QStringLiteral(" \"") + box->currentText() + QLatin1Char('"');
        if (dialog.height() < dialog.minimumSizeHint().height())
            cut << QStringLiteral("height %1").arg(dialog.height());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    FileDialogs::OpenFileName(ask);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(", ")).toStdString() << " at " << size.width() << "x"
                               << size.height();
    EXPECT_GT(size.width(), 300);
}

// Qt's own memory of folders (its QtProject settings, shared with other
// programs) is neither where a dialog starts nor written: a dialog with no
// folder of its own starts at home, and the folder chosen is kept in the
// program's settings, where the same dialog starts next time.
TEST_F(SystemFileDialogs, QtsMemoryOfFoldersIsNeitherReadNorWritten)
{
    const QString home = Folder(QStringLiteral("home"));
    const EnvScope homeScope("HOME", QFile::encodeName(home));
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    const QString planted = Folder(QStringLiteral("Qt's last folder"));
    const QString qtProject = config + QStringLiteral("/QtProject.conf");
    const QByteArray qtSaid = "[FileDialog]\nlastVisited=" + QUrl::fromLocalFile(planted).toEncoded()
                              + "\nhistory=" + QUrl::fromLocalFile(planted).toEncoded() + "\n";
    ASSERT_TRUE(WriteBytes(qtProject, qtSaid));
    const QString chosen = Folder(QStringLiteral("chosen"));
    Start({});

    FileDialogs::TAsk ask;
    ask.Key = QStringLiteral("test-memory");
    SystemFileDialog::TSeen first;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        first = SystemFileDialog::Look(dialog);
        SystemFileDialog::TypeAndTake(dialog, chosen);
    });
    EXPECT_EQ(FileDialogs::ExistingDirectory(ask), chosen);
    EXPECT_EQ(first.Folder, home);
    EXPECT_FALSE(first.Title.contains(FileDialogs::NotAnsweringNote(QString())));

    SystemFileDialog::TSeen second;
    SystemFileDialog::OnNext([&](QFileDialog &dialog) {
        second = SystemFileDialog::Look(dialog);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    FileDialogs::ExistingDirectory(ask);
    EXPECT_EQ(second.Folder, chosen);
    EXPECT_EQ(ReadBytes(qtProject), qtSaid);
}

namespace {

// GTK's own file chooser, as the platform theme shows it, reached through
// the GTK library the theme loaded (the test program is not built against
// GTK): its windows, its folder, its filters and how a filter judges a name.
class TGtkChooser {
public:
    TGtkChooser() : Gtk(dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_NOLOAD))
    {
        if (!Gtk)
            return;
        Bind(ListToplevels, "gtk_window_list_toplevels");
        Bind(ListFree, "g_list_free");
        Bind(Visible, "gtk_widget_get_visible");
        Bind(ChooserType, "gtk_file_chooser_get_type");
        Bind(IsA, "g_type_check_instance_is_a");
        Bind(CurrentFolder, "gtk_file_chooser_get_current_folder");
        Bind(CurrentFilter, "gtk_file_chooser_get_filter");
        Bind(FilterName, "gtk_file_filter_get_name");
        Bind(Judge, "gtk_file_filter_filter");
        Bind(Respond, "gtk_dialog_response");
        Bind(WindowTitle, "gtk_window_get_title");
        Bind(Free, "g_free");
    }
    ~TGtkChooser()
    {
        if (Gtk)
            dlclose(Gtk);
    }
    bool Ok() const
    {
        return Gtk && Respond && Free && Judge && FilterName && CurrentFilter && CurrentFolder && IsA && WindowTitle;
    }

    // The chooser on screen, or null.
    void *Shown() const
    {
        void *found = nullptr;
        void *list = ListToplevels();
        for (auto *item = static_cast<TList *>(list); item && !found; item = item->Next)
            if (Visible(item->Data) && IsA(item->Data, ChooserType()))
                found = item->Data;
        ListFree(list);
        return found;
    }
    QString Folder(void *chooser) const
    {
        char *folder = CurrentFolder(chooser);
        const QString path = QString::fromUtf8(folder);
        Free(folder);
        return path;
    }
    QString FilterCaption(void *chooser) const
    {
        void *filter = CurrentFilter(chooser);
        return filter ? QString::fromUtf8(FilterName(filter)) : QString();
    }
    // The names of `names` the chosen filter lists.
    QStringList Listed(void *chooser, const QString &folder, const QStringList &names) const
    {
        QStringList listed;
        void *filter = CurrentFilter(chooser);
        for (const QString &name : names) {
            const QByteArray path = (folder + QLatin1Char('/') + name).toUtf8();
            const QByteArray display = name.toUtf8();
            TInfo info{kFileName | kDisplayName, path.constData(), nullptr, display.constData(), nullptr};
            if (filter && Judge(filter, &info))
                listed << name;
        }
        return listed;
    }
    QString Title(void *chooser) const
    {
        const char *title = WindowTitle(chooser);
        return title ? QString::fromUtf8(title) : QString();
    }
    void Cancel(void *chooser) const { Respond(chooser, -6); }

private:
    struct TList {
        void *Data;
        TList *Next;
        TList *Prev;
    };
    struct TInfo {
        int Contains;
        const char *FileName;
        const char *Uri;
        const char *DisplayName;
        const char *MimeType;
    };
    static constexpr int kFileName = 1;
    static constexpr int kDisplayName = 4;

    template <typename F> void Bind(F &f, const char *name) { f = reinterpret_cast<F>(dlsym(Gtk, name)); }

    void *Gtk;
    void *(*ListToplevels)() = nullptr;
    void (*ListFree)(void *) = nullptr;
    int (*Visible)(void *) = nullptr;
    unsigned long (*ChooserType)() = nullptr;
    int (*IsA)(void *, unsigned long) = nullptr;
    char *(*CurrentFolder)(void *) = nullptr;
    void *(*CurrentFilter)(void *) = nullptr;
    const char *(*FilterName)(void *) = nullptr;
    int (*Judge)(void *, const TInfo *) = nullptr;
    void (*Respond)(void *, int) = nullptr;
    const char *(*WindowTitle)(void *) = nullptr;
    void (*Free)(void *) = nullptr;
};

} // namespace

// The desktop's own dialog (GTK's, through Qt's GTK platform theme) matches a
// filter's patterns in one case only; the recordings' filter lists upper-,
// mixed- and lower-case names there as in Qt's dialog, under the filter's
// own caption. Off-screen the test runs itself again in a child on a private
// X server with that platform theme.
TEST_F(SystemFileDialogs, TheDesktopsDialogListsRecordingsInAnyCase)
{
    if (!ChildProcess::IsChild()) {
        const QString theme = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqgtk3.so");
        if (!QFileInfo::exists(theme))
            GTEST_SKIP() << TestSkip::kProvided << "Qt's GTK platform theme (qt6-gtk-platformtheme) is not installed: " << theme.toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << TestSkip::kProvided << "no X server for the desktop's dialog: Xvfb is not installed";
        ChildProcess::TXvfb x;
        ASSERT_TRUE(x.Start(QSize(1600, 1000))) << "Xvfb did not start";
        QProcessEnvironment env;
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        const ChildProcess::TResult r =
            ChildProcess::RunTest(QStringLiteral("SystemFileDialogs.TheDesktopsDialogListsRecordingsInAnyCase"), env);
        EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
        return;
    }
    const QString recordings = Folder(QStringLiteral("записи"));
    const QString card = recordings + QStringLiteral("/card.ecg");
    ASSERT_TRUE(WriteEcgCard(card));
    const QStringList recordingNames = {QStringLiteral("Запись 1.RAW"), QStringLiteral("ЁЛКА.DAT"), QStringLiteral("b.Raw"),
                                        QStringLiteral("c.dat"), QStringLiteral("d.raw")};
    const QStringList others = {QStringLiteral("card.ecg"), QStringLiteral("notes.txt"), QStringLiteral("RAW"),
                                QStringLiteral("x.DATA")};
    for (const QString &name : recordingNames + others) {
        if (name != QLatin1String("card.ecg")) {
            ASSERT_TRUE(WriteBytes(recordings + QLatin1Char('/') + name, "x"));
        }
    }
    Start({card});

    QString folder;
    QString caption;
    QString title;
    QStringList listed;
    bool qts = false;
    bool came = false;
    QTimer look;
    QDeadlineTimer deadline(60000);
    look.callOnTimeout([&] {
        // Qt's own dialog came instead of the desktop's (whose QFileDialog
        // stands unseen while GTK's shows).
        QFileDialog *dialog = SystemFileDialog::Shown();
        if (dialog && dialog->findChild<QWidget *>(QStringLiteral("treeView"))) {
            qts = true;
            dialog->reject();
            return;
        }
        const TGtkChooser gtk;
        void *chooser = gtk.Ok() ? gtk.Shown() : nullptr;
        if (!chooser) {
            if (deadline.hasExpired())
                look.stop();
            return;
        }
        folder = gtk.Folder(chooser);
        // The folder is set as the chooser comes up.
        if (folder.isEmpty())
            return;
        came = true;
        look.stop();
        caption = gtk.FilterCaption(chooser);
        title = gtk.Title(chooser);
        listed = gtk.Listed(chooser, folder, recordingNames + others);
        gtk.Cancel(chooser);
    });
    look.start(20);
    Form->MainMenuCardsClick();
    Form->MainMenuOpenFullEcg->trigger();
    ASSERT_FALSE(qts) << "Qt's own dialog came, not the desktop's";
    ASSERT_TRUE(came) << "the desktop's dialog did not come";
    EXPECT_EQ(folder, recordings);
    EXPECT_EQ(caption.trimmed(), QStringLiteral("Файлы исследований VORN"));
    EXPECT_EQ(listed.join(QStringLiteral(", ")).toStdString(), recordingNames.join(QStringLiteral(", ")).toStdString());
    // Its caption is the one Qt's own dialog shows, here too.
    EXPECT_EQ(title, QFileDialog::tr("Open"));
    EXPECT_FALSE(title.isEmpty());

    // So is the memory dump form's, for the dump and for the card.
    Form->OpenRamFile(recordings + QStringLiteral("/c.dat"));
    Settle();
    auto *ram = FirstChildWindow<TCardFromRamForm>(*Form);
    ASSERT_NE(ram, nullptr);
    for (QPushButton *button : {ram->ButtonSelectRamFile, ram->ButtonSelectCardFile}) {
        came = false;
        title.clear();
        deadline = QDeadlineTimer(60000);
        look.start(20);
        button->click();
        EXPECT_TRUE(came) << "the desktop's dialog did not come";
        EXPECT_EQ(title, button == ram->ButtonSelectRamFile ? QFileDialog::tr("Open") : QFileDialog::tr("Save As"));
    }
    EXPECT_FALSE(qts) << "Qt's own dialog came, not the desktop's";
}
