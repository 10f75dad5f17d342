// A save that went beside a card another file replaced, and failed there
// (the disk full): the box names the new file that could not be written, not
// the other program's card at the card's name, and says why the save went
// beside it. Nothing of the save is left, the other file is as it was and
// the window keeps its changes.
#include "shell/MainUnit.h"

#include "bpdata/PresCardDocument.h"
#include "bpview/PressureViewFormUnit.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "Common/CardSaveGuard.h"
#include "../cardview/CardViewTestCards.h"
#include "BpCardBuilder.h"
#include "FileSizeLimit.h"
#include "ShellTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace ShellTest;

namespace {

class SaveBesideFailure : public TMainWindowTest {};

struct TCase {
    const char *Name;
    QString Card;  // the card the window opens
    QString Other; // another program's file of the same kind
    QString Head;  // the box's first words
};

QString WriteBp(const QString &dir, const QString &name, const char *report)
{
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    builder.Conclusion = report;
    builder.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
    return builder.WriteTo(dir, name);
}

} // namespace

TEST_F(SaveBesideFailure, TheBoxNamesTheFileBesideAndWhyTheSaveWentThere)
{
    const QString mine = Dir + QStringLiteral("/mine"), theirs = Dir + QStringLiteral("/theirs");
    ASSERT_TRUE(QDir().mkpath(mine));
    ASSERT_TRUE(QDir().mkpath(theirs));
    std::vector<TCase> cases;
    {
        const QString card = mine + QStringLiteral("/Петров.dat"), other = theirs + QStringLiteral("/Сидоров.dat");
        ASSERT_TRUE(WriteEcgCard(card, QStringLiteral("Петров"), QDate(2024, 3, 21), QTime(20, 30), QString()));
        ASSERT_TRUE(WriteEcgCard(other, QStringLiteral("Сидоров"), QDate(2024, 3, 22), QTime(9, 0), QString()));
        cases.push_back({"legacy ECG set", card, other, QStringLiteral("Ошибка при сохранении карты")});
    }
    {
        const QString made = CardViewTest::MakeXmlCard(60, 4, 21, QStringLiteral("beside-mine.vorn"));
        const QString other = CardViewTest::MakeXmlCard(90, 4, 22, QStringLiteral("beside-theirs.vorn"));
        ASSERT_FALSE(made.isEmpty());
        ASSERT_FALSE(other.isEmpty());
        const QString card = mine + QStringLiteral("/Иванов.vorn");
        ASSERT_TRUE(QFile::rename(made, card));
        cases.push_back({"XML ECG card", card, other, QStringLiteral("Ошибка при сохранении карты")});
    }
    {
        const QString card = WriteBp(mine, QStringLiteral("Козлов.bpm"), "Заключение Козлова");
        const QString other = WriteBp(theirs, QStringLiteral("Смирнов.bpm"), "Заключение Смирнова");
        ASSERT_FALSE(card.isEmpty());
        ASSERT_FALSE(other.isEmpty());
        cases.push_back({"blood-pressure card", card, other, QStringLiteral("Невозможно сохранить файл")});
    }

    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Start({c.Card});
        ASSERT_EQ(Form->ChildForms().size(), 1);
        auto *ecg = FirstChildWindow<TCardView>(*Form);
        auto *bp = FirstChildWindow<TPressureViewForm>(*Form);
        const auto modified = [&] { return ecg ? ecg->IsModified() : bp->IsCardModified(); };
        if (ecg) {
            ecg->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Изменено"));
        } else {
            bp->Card()->Header.Report = QStringLiteral("Заключение врача");
            bp->CardChanged();
        }
        // Another program's card lands at the card's name, as a copy does.
        ASSERT_EQ(::rename(QFile::encodeName(c.Other).constData(), QFile::encodeName(c.Card).constData()), 0);
        const QByteArray other = ReadBytes(c.Card);
        const QStringList before = QDir(mine).entryList(QDir::Files | QDir::Hidden);

        Boxes.Boxes.clear();
        Boxes.Answers = {AppMessageBox::mrYes};
        bool closed = true;
        {
            // The disk fills: no file may grow past a few bytes.
            const TFileSizeLimit full(64);
            ASSERT_TRUE(full.Set);
            closed = Form->CloseCardWindows();
        }
        EXPECT_FALSE(closed);
        const QStringList boxes = Boxes.Texts();
        ASSERT_EQ(boxes.size(), 2) << boxes.join(QStringLiteral(" | ")).toStdString();
        const QStringList lines = boxes.at(1).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.at(0), c.Head + QLatin1Char(':'));
        // The file named is the new one beside the card, in its folder.
        const QFileInfo failed(lines.at(1));
        EXPECT_EQ(failed.absolutePath(), mine) << lines.at(1).toStdString();
        EXPECT_TRUE(failed.fileName().startsWith(QFileInfo(c.Card).completeBaseName() + QStringLiteral(" (сохранено)")))
            << lines.at(1).toStdString();
        // And why the card went there: the card's file, named, had changed.
        CardSaveGuard::TVerdict verdict;
        verdict.Decision = CardSaveGuard::TDecision::SaveBeside;
        EXPECT_TRUE(boxes.at(1).endsWith(QStringLiteral("\n\n") + CardSaveGuard::BesideReasonText(verdict, c.Card, true)))
            << boxes.at(1).toStdString();

        EXPECT_EQ(Form->ChildForms().size(), 1);
        EXPECT_TRUE(modified());
        EXPECT_EQ(ReadBytes(c.Card), other);
        EXPECT_EQ(QDir(mine).entryList(QDir::Files | QDir::Hidden), before);

        // Once the disk has room the same close saves beside it.
        Boxes.Boxes.clear();
        Boxes.Answers = {AppMessageBox::mrYes};
        EXPECT_TRUE(Form->CloseCardWindows());
        Settle();
        Form.reset();
        Settle();
    }
}
