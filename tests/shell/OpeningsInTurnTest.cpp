// Openings that meet each other run one after another, and neither an
// opening nor the main window's close frees a window while a loop of its own
// (a card's progress wait, a menu, a drag, the exit question) still runs.
#include "shell/MainUnit.h"

#include "BpCardBuilder.h"
#include "cardview/CardViewUnit.h"
#include "cardview/FullRrTable.h"
#include "cardview/IntervalsPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "ecglink/CurrentTimeDrag.h"
#include "ecglink/RegEcgFormUnit.h"
#include "shell/SingleInstanceUnit.h"
#include "ShellTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <functional>

using namespace ShellTest;

namespace {

class OpeningsInTurn : public TMainWindowTest {
protected:
    // The one card window and its file, or an empty text.
    QString OpenCard() const
    {
        QStringList files;
        for (TMdiChildForm *f : Form->ChildForms()) {
            if (auto *ecg = qobject_cast<TCardView *>(f))
                files << ecg->GetCardFileName();
            if (auto *bp = qobject_cast<TPressureViewForm *>(f))
                files << bp->GetCardFileName();
        }
        return files.size() == 1 ? files.first() : QString();
    }

    QString BpCard(const QString &name) const
    {
        BpCardBuilder builder = BpCardBuilder::Kx40Card();
        for (int i = 0; i < 40; ++i)
            builder.Records.push_back(BpCardBuilder::Measurement(
                QDateTime(QDate(2026, 12, 13), QTime(10, 0)).addSecs(i * 1800), 120 + i % 20, 80, 66));
        return builder.WriteTo(Dir, name);
    }

    QString EcgCard(const QString &name) const
    {
        const QString path = Dir + QLatin1Char('/') + name;
        return WriteEcgCard(path) ? path : QString();
    }
};

// The card windows in the order they were first shown.
class TShownCards : public QObject {
public:
    TShownCards() { qApp->installEventFilter(this); }
    ~TShownCards() override { qApp->removeEventFilter(this); }
    QStringList Files;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !Seen.contains(watched)) {
            QString file;
            if (auto *ecg = qobject_cast<TCardView *>(watched))
                file = ecg->GetCardFileName();
            if (auto *bp = qobject_cast<TPressureViewForm *>(watched))
                file = bp->GetCardFileName();
            if (!file.isEmpty()) {
                Seen << watched;
                Files << file;
            }
        }
        return false;
    }

private:
    QList<QPointer<QObject>> Seen;
};

// Runs `action` from the event loop as soon as a popup menu is open, in
// whichever loop is running then (the menu's own, for a menu that runs one).
void WhenPopupOpen(const std::function<void(QWidget *)> &action)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            poll->stop();
            poll->deleteLater();
            action(popup);
        }
    });
    poll->start();
}

void RightClick(QWidget *viewport)
{
    const QPoint at = viewport->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &event);
}

} // namespace

// The start's own file falls due while a handed-over card still waits for
// its progress window's first paint: it opens once that card is whole.
TEST_F(OpeningsInTurn, TheStartsOwnFileWaitsForAHandedOverCardBeingBuilt)
{
    const QString bp1 = BpCard(QStringLiteral("first.bpm")), bp2 = BpCard(QStringLiteral("second.bpm"));
    const QString ecg = EcgCard(QStringLiteral("ecg.vorn"));
    const struct {
        QString Own, Handed;
    } cases[] = {{bp1, bp2}, {bp1, bp1}, {ecg, bp1}};
    Start({});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Own.toStdString() + " after " + c.Handed.toStdString());
        Form->SetCommandLine({QStringLiteral("vorndesk"), c.Own});
        // Due at the first turn of any loop: the handed-over card's wait.
        Form->OnStartTimer->start(0);
        TShownCards shown;
        Form->WMCopyData(2, c.Handed);
        EXPECT_TRUE(WaitUntil([&] { return OpenCard() == c.Own && Form->PendingOpeningCount() == 0; }));
        Settle();
        EXPECT_EQ(OpenCard(), c.Own);
        EXPECT_EQ(shown.Files, (QStringList{c.Handed, c.Own}));
    }
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
}

// The full RR table's menu is open: a card handed over meanwhile opens, and
// the main window closes, only once the menu has gone.
TEST_F(OpeningsInTurn, NothingFreesTheCardWindowUnderTheRrTableMenu)
{
    const QString ecg = EcgCard(QStringLiteral("ecg.vorn"));
    const QString bp = BpCard(QStringLiteral("exam.bpm"));
    Start({ecg});
    for (const bool closeMain : {false, true}) {
        SCOPED_TRACE(closeMain ? "main window closed" : "card handed over");
        Form->OpenCardFile(ecg, nullptr);
        auto *view = FirstChildWindow<TCardView>(*Form);
        ASSERT_NE(view, nullptr);
        TIntervalsPage *page = view->IntervalsPage();
        page->ShowFullRR();
        QPointer<TCardView> held(view);
        bool acted = false, heldWhileOpen = false;
        WhenPopupOpen([&](QWidget *popup) {
            if (closeMain)
                Form->close();
            else
                Form->WMCopyData(2, bp);
            acted = true;
            heldWhileOpen = !held.isNull() && Form->isVisible();
            if (QApplication::activePopupWidget() == popup)
                popup->close();
        });
        RightClick(page->StringGridRR->viewport());
        EXPECT_TRUE(WaitUntil([&] { return acted; }));
        EXPECT_TRUE(heldWhileOpen);
        if (closeMain) {
            EXPECT_TRUE(WaitUntil([&] { return !Form->isVisible(); }));
            EXPECT_TRUE(Form->ChildForms().isEmpty());
        } else {
            EXPECT_TRUE(WaitUntil([&] { return OpenCard() == bp; }));
        }
        Settle();
    }
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Вы действительно хотите выйти из программы?")});
}

// The main window is closed while the current time is dragged from the
// recorder window's clock: it closes once the drop is over.
TEST_F(OpeningsInTurn, TheMainWindowClosesAfterADragFromTheRecorderWindow)
{
    Start({});
    Form->OpenRegEcgWindow(QString());
    TRegEcgForm *reg = FirstChildWindow<TRegEcgForm>(*Form);
    ASSERT_NE(reg, nullptr);
    bool visibleInDrag = false;
    // The platform's drag runs a loop of its own until the drop.
    reg->TimeDragSource->ExecDrag = [&](QDrag &) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            Form->close();
            visibleInDrag = Form->isVisible();
            loop.quit();
        });
        loop.exec();
    };
    QWidget *clock = reg->PaintBoxCurrentTime;
    const QPointF from(4, 4), to = from + QPointF(QApplication::startDragDistance() + 1, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, clock->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, clock->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(clock, &press);
    QCoreApplication::sendEvent(clock, &move);
    EXPECT_TRUE(visibleInDrag);
    EXPECT_TRUE(WaitUntil([&] { return !Form->isVisible(); }));
    EXPECT_TRUE(Form->ChildForms().isEmpty());
}

// A file handed over while the exit question is on screen: "Нет" opens it
// here; "Да" gives it to a new start, which finds nobody listening any more
// and runs a program of its own.
TEST_F(OpeningsInTurn, AFileHandedOverDuringTheExitQuestionIsNotLost)
{
    const QString card = EcgCard(QStringLiteral("ecg.vorn"));
    Start({});
    const QString name = QStringLiteral("vorndesk-test-") + QUuid::createUuid().toString(QUuid::Id128);
    TInstanceServer server;
    ServeMainWindow(server, *Form);
    ASSERT_TRUE(server.Listen(name));
    QStringList started;
    bool listenedThen = true;
    Form->StartOwnProgram = [&](const QString &path) {
        started << path;
        listenedThen = InstanceIsRunning(name, 500);
        return true;
    };
    auto closeHandingOver = [&](int answer) {
        const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &) {
            Q_EMIT server.OpenFileRequested(card);
            return answer;
        });
        Form->close();
        AppMessageBox::SetHook(previous);
    };
    closeHandingOver(AppMessageBox::mrNo);
    EXPECT_TRUE(WaitUntil([&] { return OpenCard() == card; }));
    Settle();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(started.isEmpty());

    closeHandingOver(AppMessageBox::mrYes);
    Settle();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(started, QStringList{card});
    EXPECT_FALSE(listenedThen);
    EXPECT_EQ(Form->PendingOpeningCount(), 0);
}
