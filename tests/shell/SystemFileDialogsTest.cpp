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
#include "ecglink/RegEcgFormUnit.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "shell/CardFromRamFormUnit.h"
#include "ManualTimerSource.h"
#include "RawRecordingWriter.h"
#include "ShellTestSupport.h"
#include "SystemFileDialog.h"
#include "TestPaths.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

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
