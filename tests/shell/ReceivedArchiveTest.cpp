// A received mail archive whose card nobody changed: opening and closing it
// asks nothing and leaves the archive as it came.
#include "shell/MainUnit.h"

#include "Common/ConfigUnit.h"
#include "Common/MailArchive.h"
#include "RecorderImage.h"
#include "ShellTestSupport.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "card/CreateCardPack.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

using namespace ShellTest;

TEST(ReceivedArchive, UntouchedCardClosesWithoutQuestionAndKeepsTheArchive)
{
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir();
    SetSettingsFilePath(dir + QStringLiteral("/vorndesk.ini"));
    // The sender's card: made from the recorder and saved once, so its
    // settings are stored and a load repairs nothing.
    const QString made = dir + QStringLiteral("/made.vorn");
    TCreateCardPack pack;
    QStringList info{QStringLiteral("Дата_начала=13-12-26"), QStringLiteral("Время_начала=09:45"),
                     QStringLiteral("Имя=Пётр Ёлкин")};
    ASSERT_NO_THROW(pack.CreateEcgCard(made, RecorderImage::MakeContent(120, 8, 3).Streams(), 1, info));
    const QString card = dir + QStringLiteral("/Ёлкин.vorn");
    {
        TEcgCard c;
        ASSERT_EQ(c.LoadCard(made, false), 0);
        ASSERT_EQ(c.SaveCard(card), 0);
    }
    // The archive gets a folder of its own, apart from the card it is packed from, and that folder
    // has to exist before the archive is created in it.
    const QString archive = dir + QStringLiteral("/inbox/Ёлкин.vorn.zip");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/inbox")));
    MailArchive::TSentFiles sent;
    QString error;
    ASSERT_TRUE(MailArchive::Create(archive, {card}, QStringLiteral("ЭКГ"), QStringLiteral("a@b.example"), sent, &error))
        << qPrintable(error);
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    // The same QFile is opened again at the end, and open() fails on a file that is still open.
    file.close();
    // The hash alone would miss a rewrite that puts back identical bytes; the modification time
    // shows that too.
    const QDateTime stamp = QFileInfo(archive).fileTime(QFileDevice::FileModificationTime);

    // Declared before the form, so it is destroyed after it and outlives the form's own teardown.
    TBoxRecorder boxes;
    TVornDesk_MainForm form;
    ASSERT_TRUE(form.OpenCardFile(archive, nullptr));
    TCardView *view = FirstChildWindow<TCardView>(form);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetPackInfo(), nullptr);
    // Copied out while the view is alive: closing the card windows may delete the view, and the
    // path is needed after that.
    const QString folder = view->GetPackInfo()->ExtractFolder;
    // Checked before closing, so a change made by the load itself shows up here and not just as a
    // question later.
    EXPECT_FALSE(view->IsModified());
    ASSERT_TRUE(form.CloseCardWindows());
    Settle();
    // The recorder has been in place since before the archive was opened, so an empty list covers
    // opening as well as closing.
    EXPECT_EQ(boxes.Texts(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), hash);
    EXPECT_EQ(QFileInfo(archive).fileTime(QFileDevice::FileModificationTime), stamp);
}
