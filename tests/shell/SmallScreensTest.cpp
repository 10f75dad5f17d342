// Every window the program opens, on a 1024 x 600 screen, on a full-HD screen
// at 200 % (960 x 540 points) and on a desktop screen: each fits the free
// area with its frame, its buttons lie inside the window and the screen (not
// cut by the window's edge), and on the desktop screen a dialog of one
// designed size keeps it. Each screen runs in a child process of its own,
// since Qt takes the screen and the scale once per process.
#include "shell/MainUnit.h"

#include "BpCardBuilder.h"
#include "ChildProcess.h"
#include "bpview/PresExamTablePage.h"
#include "bpview/PressureViewFormUnit.h"
#include "cardview/CardViewUnit.h"
#include "cardview/StPage.h"
#include "Common/AppMessageBox.h"
#include "Common/MailSetupDialogUnit.h"
#include "Common/SampleFormsUnit.h"
#include "Common/StringGridUnit.h"
#include "platform/ScreenFit.h"
#include "platform/X11Window.h"
#include "ShellTestSupport.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "TestSkip.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMap>
#include <QPointer>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <QtMath>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

using namespace ShellTest;

namespace {

const char *const kScreenCase = "VORN_SMALL_SCREEN_CASE";

// Content a view scrolls (a scroll area's, a hand-scrolled panel's) may lie
// beyond the window's edge: it is scrolled into sight.
bool InScrolledView(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        const QWidget *up = p->parentWidget();
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(up); area && area->viewport() == p)
            return true;
        if (up) {
            for (const QScrollBar *bar : up->findChildren<QScrollBar *>(QString(), Qt::FindDirectChildrenOnly))
                if (bar->isVisible() && bar->parentWidget() == up && !qobject_cast<const QAbstractScrollArea *>(up))
                    return true;
        }
    }
    return false;
}

bool OnX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The free area of the window's screen, in points; a scaled screen's frame,
// measured in device pixels, may round to one point more.
QRect FreeArea(const QWidget *window)
{
    const int rounding = window->devicePixelRatio() > 1 ? 1 : 0;
    return window->screen()->availableGeometry().adjusted(-rounding, -rounding, rounding, rounding);
}

// The window with its frame as the X server holds it: the window manager's
// window that holds the program's, a child of the root window, and where the
// program's window stands, in points (Qt's idea of a modal dialog's place
// strays under some managers). Null while the manager has not framed it.
struct TOnServer
{
    QRect Frame;
    QPoint Client;
};

TOnServer PlaceOnTheServer(const QWidget *window)
{
    xcb_connection_t *c = X11Window::Connection();
    const xcb_window_t own = X11Window::Native(window);
    if (!c || !own)
        return {};
    xcb_window_t w = own, root = 0;
    for (;;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return {};
        const xcb_window_t parent = tree->parent;
        root = tree->root;
        std::free(tree);
        if (parent == root)
            break;
        w = parent;
    }
    if (w == own)
        return {};
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    xcb_translate_coordinates_reply_t *at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, own, root, 0, 0), nullptr);
    TOnServer place;
    if (g && at) {
        const qreal ratio = window->devicePixelRatio();
        const int border = 2 * g->border_width;
        place.Frame = QRect(QPoint(qFloor(g->x / ratio), qFloor(g->y / ratio)),
                            QPoint(qCeil((g->x + g->width + border) / ratio) - 1,
                                   qCeil((g->y + g->height + border) / ratio) - 1));
        place.Client = QPoint(qRound(at->dst_x / ratio), qRound(at->dst_y / ratio));
    }
    std::free(g);
    std::free(at);
    return place;
}

// Whether the window's frame lies inside the free area. A maximised
// window's borders may lie beyond the screen's edges (as icewm puts them);
// its title bar may not.
bool FrameInside(const QWidget *window, const QRect &frame, const QPoint &client)
{
    const int border = window->isMaximized() ? std::max(client.x() - frame.left(), 0) : 0;
    return FreeArea(window).contains(frame.adjusted(border, border, -border, -border));
}

// What is wrong with `window` on its screen: its frame beyond the free area,
// a button or field outside the window or cut by a parent's edge.
QStringList Findings(QWidget *window, const QRect &frame, const QPoint &client)
{
    QStringList out;
    const QRect available = FreeArea(window);
    auto text = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    if (!FrameInside(window, frame, client))
        out << QStringLiteral("frame %1 beyond %2").arg(text(frame), text(available));
    // What the window's layout holds lies inside the window.
    for (QWidget *child : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow() && !window->rect().contains(child->geometry()))
            out << QStringLiteral("%1 %2 beyond the window's %3x%4")
                       .arg(QString::fromLatin1(child->metaObject()->className()), text(child->geometry()))
                       .arg(window->width())
                       .arg(window->height());
    for (QWidget *b : window->findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractButton *>(b) && !qobject_cast<QComboBox *>(b) && !qobject_cast<QAbstractSpinBox *>(b)
            && !qobject_cast<QScrollBar *>(b))
            continue;
        if (!b->isVisible() || b->window() != window || InScrolledView(b, window))
            continue;
        auto *button = qobject_cast<QAbstractButton *>(b);
        const QString name = button && !button->text().isEmpty() ? button->text() : b->toolTip() + b->objectName();
        const QRect global(client + b->mapTo(window, QPoint(0, 0)), b->size());
        if (!available.contains(global))
            out << QStringLiteral("button \"%1\" %2 off the screen").arg(name, text(global));
        for (QWidget *p = b->parentWidget(); p; p = p->parentWidget()) {
            const QRect inside(b->mapTo(p, QPoint(0, 0)), b->size());
            if (!p->rect().contains(inside)) {
                out << QStringLiteral("button \"%1\" cut by %2").arg(name, p->metaObject()->className());
                break;
            }
            if (p == window)
                break;
        }
    }
    return out;
}

class SmallScreens : public TMainWindowTest {
protected:
    // Runs `open` (a command that shows a dialog and waits in it); each
    // dialog shown meanwhile is looked at, then `act` on it (by default
    // it is cancelled) ends it or opens the next.
    void Opening(const char *what, const std::function<void()> &open,
                 std::function<void(QDialog *)> act = [](QDialog *d) { d->reject(); })
    {
        QList<QPointer<QDialog>> seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || seen.contains(dialog) || !dialog->windowHandle()
                || !dialog->windowHandle()->isExposed() || !dialog->frameGeometry().isValid())
                return;
            seen << dialog;
            Look(QString::fromUtf8(what) + QStringLiteral(" / ") + dialog->metaObject()->className(), dialog);
            act(dialog);
        });
        poll.start(20);
        open();
        poll.stop();
        Settle();
        EXPECT_FALSE(seen.isEmpty()) << what << ": no dialog";
    }

    void Look(const QString &name, QWidget *window)
    {
        QApplication::processEvents();
        QRect frame = window->frameGeometry();
        QPoint client = window->mapToGlobal(QPoint(0, 0));
        if (OnX11()) {
            // Framed by the window manager, the window is put right once
            // its frame is told: what counts is where it comes to stand. A
            // manager on a loaded machine may take many seconds to frame a
            // window; only one that never stands inside waits the whole
            // minute.
            TestWait::WaitFor([&] {
                const TOnServer place = PlaceOnTheServer(window);
                frame = place.Frame;
                client = place.Client;
                return frame.isValid() && FrameInside(window, frame, client);
            }, 60000);
            if (!frame.isValid())
                Problems << name + QStringLiteral(": not framed by the window manager");
        }
        Sizes[window->metaObject()->className()] = window->size();
        for (const QString &f : Findings(window, frame, client))
            Problems << name + QStringLiteral(": ") + f;
    }

    QStringList Problems;
    QMap<QString, QSize> Sizes;
};

struct TScreen {
    const char *Name;
    int Width, Height;
    double Scale;
};

const TScreen kScreens[] = {{"netbook", 1024, 600, 1.0}, {"full-hd-200", 1920, 1080, 2.0}, {"desktop", 1920, 1080, 1.0}};

} // namespace

TEST_F(SmallScreens, EveryWindowFitsTheScreenWithItsButtonsOnIt)
{
    if (!ChildProcess::IsChild()) {
        for (const TScreen &s : kScreens) {
            SCOPED_TRACE(s.Name);
            const QString config = Dir + QStringLiteral("/screen-%1.json").arg(QString::fromLatin1(s.Name));
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2,"
                                      "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}")
                           .arg(s.Width)
                           .arg(s.Height)
                           .toUtf8());
            file.close();
            QProcessEnvironment env;
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(s.Scale));
            env.insert(QString::fromLatin1(kScreenCase), QString::fromLatin1(s.Name));
            const ChildProcess::TResult r = ChildProcess::RunTest(
                QStringLiteral("SmallScreens.EveryWindowFitsTheScreenWithItsButtonsOnIt"), env);
            EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
        }
        return;
    }
    // The program watches every window it shows; the test program's other
    // tests stand in for screens of their own and go without.
    ScreenFit::Install(*TestApp::EnsureApp());
    const QString screenCase = qEnvironmentVariable(kScreenCase);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (screenCase == QLatin1String("full-hd-200")) {
        ASSERT_EQ(screen.size(), QSize(960, 540));
    } else if (screenCase == QLatin1String("netbook")) {
        ASSERT_EQ(screen.size(), QSize(1024, 600));
    }

    const QString ecg = Dir + QStringLiteral("/card.vorn");
    ASSERT_TRUE(WriteEcgCard(ecg));
    Start({ecg});
    auto *card = FirstChildWindow<TCardView>(*Form);
    ASSERT_NE(card, nullptr);
    Look(QStringLiteral("main window"), Form.get());
    {
        // The launch file's box naming a 10,000-character path: the real
        // box, its name shortened in the middle.
        const AppMessageBox::THook recorded = AppMessageBox::SetHook({});
        QString launch = QStringLiteral("/home/врач");
        for (int i = 0; launch.size() < 10000; ++i)
            launch += QStringLiteral("/папка-%1").arg(i, 4, 10, QLatin1Char('0'));
        launch += QStringLiteral("/запуск.ini");
        QString shown;
        Opening("launch file box", [&] {
            AppMessageBox::ShowError(Form.get(), QStringLiteral("Ошибка при записи результата в файл запуска:\n") + launch
                                                     + QStringLiteral("\nнет прав доступа"));
        }, [&shown](QDialog *d) {
            if (auto *box = qobject_cast<QMessageBox *>(d))
                shown = box->text();
            d->reject();
        });
        AppMessageBox::SetHook(recorded);
        shown.remove(QChar(0x2060)).remove(QChar(0x200B)).remove(QLatin1Char('\n'));
        EXPECT_TRUE(shown.contains(QStringLiteral("/home/врач/папка-0000/"))) << shown.left(200).toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/запуск.iniнет прав доступа"))) << shown.right(200).toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
    }
    Opening("about", [&] { Form->MainMenuAboutClick(); });
    Opening("settings", [&] { Form->MainMenuConfigClick(); });
    Opening("mail settings", [&] { Form->MainMenuMailSetupClick(); });
    Opening("card chooser", [&] { Form->MainMenuOpenCardClick(); });
    Opening("blood-pressure recorders", [&] { Form->NRegistratorForAdMonitorsClick(); });
    // Each part of the report in turn, with its own options in its header.
    // Each part of the report in turn, with its own options in its header.
    Opening("ECG print", [&] { Form->MainToolButtonPrintClick(); }, [this](QDialog *d) {
        if (auto *parts = d->findChild<QListWidget *>()) {
            for (int row = 0; row < parts->count(); ++row) {
                parts->setCurrentRow(row);
                Look(QStringLiteral("ECG print / ") + parts->item(row)->text(), d);
            }
        }
        d->reject();
    });
    Opening("ECG mail", [&] { Form->MainToolButtonSendMailClick(); });
    // Made at the program's start, as the program does.
    const bool madeSamples = !SampleListForm;
    if (madeSamples)
        CreateSampleForms();
    Opening("conclusion templates", [&] { EditConclusionSamples(); });
    if (madeSamples)
        FreeSampleForms();
    Opening("fragment sorting", [&] { card->NFragSortingClick(); });
    Opening("patient info", [&] { card->ButtonChangeInfoClick(); });
    Opening("ST levels", [&] { card->StPage()->STLevelsButtonClick(); });

    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    const QDateTime first(QDate(2026, 3, 1), QTime(9, 30));
    for (int i = 0; i < 12; ++i)
        builder.Records.push_back(BpCardBuilder::Measurement(first.addSecs(i * 1800), 120 + i % 9, 78 + i % 5, 66));
    builder.Records.push_back(BpCardBuilder::Event(first.addSecs(600), "Прием лекарств"));
    ASSERT_TRUE(Form->OpenCardFile(builder.WriteTo(Dir, QStringLiteral("exam.bpm")), nullptr));
    Settle();
    auto *bp = FirstChildWindow<TPressureViewForm>(*Form);
    ASSERT_NE(bp, nullptr);
    Look(QStringLiteral("main window with a BP card"), Form.get());
    Opening("control measurements", [&] { Form->MainToolButtonVerifyClick(); });
    Opening("analysis parameters", [&] { Form->MainToolButtonChangeParamsClick(); });
    // The section chooser, and from it the report's preview.
    Opening("BP report", [&] { Form->MainToolButtonPrintClick(); }, [](QDialog *d) {
        // The section chooser opens the report's preview, and goes after it.
        QPushButton *preview = nullptr;
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Просмотр"))
                preview = b;
        if (!preview || d->metaObject()->className() != QByteArray("TPresSelectToPrintForm")) {
            d->reject();
            return;
        }
        for (QCheckBox *c : d->findChildren<QCheckBox *>())
            if (c->text() == QStringLiteral("Статистика по исследованию"))
                c->setChecked(true);
        QTimer::singleShot(0, d, [d, preview] {
            preview->click();
            d->reject();
        });
    });
    Opening("table columns", [&] { bp->NExamTableSelectColsClick(); });
    Opening("automatic conclusion", [&] { bp->GenerateAutoReportClick(); });
    Opening("new event", [&] { bp->PNGButtonAddEventClick(); });
    Opening("measurement", [&] {
        bp->SelectExamRow(0);
        bp->PNGButtonRecChangeClick();
    });

    EXPECT_TRUE(Problems.isEmpty()) << Problems.join(QLatin1Char('\n')).toStdString();
    if (screenCase == QLatin1String("desktop")) {
        // Where the screen holds them, the designed sizes stand.
        const QMap<QString, QSize> designed{{QStringLiteral("TFragSortingForm"), QSize(772, 598)},
                                            {QStringLiteral("TSelectCardForm"), QSize(788, 528)},
                                            {QStringLiteral("TConfigEditForm"), QSize(790, 448)},
                                            {QStringLiteral("TMailSetupForm"), QSize(742, 493)},
                                            {QStringLiteral("TAboutForm"), QSize(592, 213)}};
        for (auto it = designed.begin(); it != designed.end(); ++it)
            EXPECT_EQ(Sizes.value(it.key()), it.value()) << it.key().toStdString();
    }
}

namespace {

// Runs the test `suiteDotName` in a child on a 1024 x 600 desktop under
// icewm, then openbox, with `env` added; the child's verdict counts for
// each. Where a program is missing, says which, running nothing more.
QString RunUnderWindowManagers(const QString &suiteDotName, const QProcessEnvironment &env)
{
    for (const char *manager : {"icewm", "openbox"}) {
        SCOPED_TRACE(manager);
        ChildProcess::TDesktop desktop(QString::fromLatin1(manager), QSize(1024, 600));
        if (!desktop.Missing.isEmpty())
            return desktop.Missing;
        EXPECT_TRUE(desktop.Up()) << desktop.Error.toStdString();
        if (!desktop.Up())
            continue;
        QProcessEnvironment all = desktop.Environment();
        all.insert(env);
        const ChildProcess::TResult r = ChildProcess::RunTest(suiteDotName, all);
        EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
    }
    return {};
}

} // namespace

// The same on a 1024 x 600 X server under window managers, which frame a
// window only once it is mapped: every frame, title bar included, opens on
// the screen.
TEST_F(SmallScreens, UnderWindowManagersEveryFrameOpensOnTheScreen)
{
    ASSERT_FALSE(ChildProcess::IsChild());
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kScreenCase), QStringLiteral("netbook"));
    const QString missing =
        RunUnderWindowManagers(QStringLiteral("SmallScreens.EveryWindowFitsTheScreenWithItsButtonsOnIt"), env);
    if (!missing.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << missing.toStdString();
}

// The mail settings at 125 % on a 1024 x 600 screen (819 x 480 points): the
// form's groups scroll, its buttons stay on the screen, and each field can
// be scrolled into sight.
TEST_F(SmallScreens, MailSettingsScaledUpScrollTheirGroupsAndKeepTheirButtonsOnTheScreen)
{
    if (!ChildProcess::IsChild()) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.25"));
        const QString missing = RunUnderWindowManagers(
            QStringLiteral("SmallScreens.MailSettingsScaledUpScrollTheirGroupsAndKeepTheirButtonsOnTheScreen"), env);
        if (!missing.isEmpty())
            GTEST_SKIP() << TestSkip::kProvided << missing.toStdString();
        return;
    }
    ScreenFit::Install(*TestApp::EnsureApp());
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(819, 480));
    Start({});
    bool looked = false;
    Opening("mail settings", [&] { Form->MainMenuMailSetupClick(); }, [&](QDialog *d) {
        looked = true;
        auto *form = qobject_cast<TMailSetupForm *>(d);
        auto *view = form ? form->findChild<ScreenFit::TScrolledBody *>() : nullptr;
        EXPECT_NE(view, nullptr) << "the groups do not scroll";
        if (view) {
            EXPECT_TRUE(view->verticalScrollBar()->isVisible());
            EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << "the groups scroll sideways";
            for (QWidget *field : {static_cast<QWidget *>(form->EditSenderName),
                                   static_cast<QWidget *>(form->ComboBoxGraphicsQuality)}) {
                view->ensureWidgetVisible(field, 0, 0);
                const QRect shown(field->mapTo(view->viewport(), QPoint(0, 0)), field->size());
                EXPECT_TRUE(view->viewport()->rect().contains(shown)) << field->metaObject()->className();
            }
        }
        d->reject();
    });
    EXPECT_TRUE(looked);
    EXPECT_TRUE(Problems.isEmpty()) << Problems.join(QLatin1Char('\n')).toStdString();
}
