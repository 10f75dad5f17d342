// The progress windows the program adds for waits on a share or a server:
// a wait that ends at once maps none, one that lasts shows one window with
// its texts from its first paint, and waits in a row go on in one window.
// What is seen is told by the windows themselves (their Show and Paint
// events, their visibility), never by timing.
#include "shell/MainUnit.h"

#include "Common/MailArchive.h"
#include "Common/MessageFormUnit.h"
#include "Common/OffWindowWork.h"
#include "cardview/CardViewUnit.h"
#include "shell/CardFromRamFormUnit.h"
#include "bpview/PressureViewFormUnit.h"
#include "BpCardBuilder.h"
#include "ProgressWindow.h"
#include "ShellTestSupport.h"
#include "TestApp.h"
#include "WaitFor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace ShellTest;

namespace {

// Every progress window that is shown, and the first line each one had at
// the first paint of its texts.
class TProgressWatch : public QObject {
public:
    // A fixture's members are made before its SetUp: the application may not
    // be there yet when a test runs alone.
    TProgressWatch() { TestApp::EnsureApp()->installEventFilter(this); }
    ~TProgressWatch() override { qApp->removeEventFilter(this); }

    int Shows = 0;
    QList<QPointer<TMessageForm>> Shown;
    QStringList FirstPaints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *form = qobject_cast<TMessageForm *>(watched)) {
                ++Shows;
                Shown << form;
            }
        } else if (event->type() == QEvent::Paint) {
            auto *box = qobject_cast<QWidget *>(watched);
            auto *form = box ? qobject_cast<TMessageForm *>(box->parentWidget()) : nullptr;
            if (form && box == form->PaintBoxMsg() && !Painted.contains(form)) {
                Painted << form;
                FirstPaints << form->FirstLine();
            }
        }
        return false;
    }

private:
    QList<QPointer<TMessageForm>> Painted;
};

// How long the first progress window shown in its life stayed on screen.
class TShownSpan : public QObject {
public:
    TShownSpan() { qApp->installEventFilter(this); }
    ~TShownSpan() override { qApp->removeEventFilter(this); }
    QElapsedTimer Shown;
    qint64 OnScreenMs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *form = qobject_cast<TMessageForm *>(watched);
        if (!form)
            return false;
        if (event->type() == QEvent::Show && !Shown.isValid()) {
            Shown.start();
            QObject::connect(form, &QObject::destroyed, this, [this] { Gone(); });
        } else if (event->type() == QEvent::Hide) {
            Gone();
        }
        return false;
    }

private:
    void Gone()
    {
        if (Shown.isValid() && OnScreenMs < 0)
            OnScreenMs = Shown.elapsed();
    }
};

// The time a wait lasts before its window shows, for one test.
class TShowAfter {
public:
    explicit TShowAfter(int ms) : Previous(TMessageForm::SetShowAfterMs(ms)) {}
    ~TShowAfter() { TMessageForm::SetShowAfterMs(Previous); }

private:
    int Previous;
};

// Off the window until `done` holds (set on the window's thread), at most
// half a minute.
bool WaitOff(const std::atomic<bool> &done)
{
    for (int i = 0; i < 30000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done;
}

class ProgressWindows : public TMainWindowTest {
protected:
    TProgressWatch Watch;
};

} // namespace

TEST_F(ProgressWindows, TheyShowAfterAboutHalfASecond)
{
    EXPECT_EQ(TMessageForm::kShowAfterMs, 500);
}

// Waits that end before their window is due: no progress window is mapped
// on any road, and what the wait was for is done.
TEST_F(ProgressWindows, AWaitThatEndsAtOnceMapsNoWindow)
{
    const QString ecg = Dir + QStringLiteral("/local.vorn");
    ASSERT_TRUE(WriteEcgCard(ecg));
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    builder.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
    const QString bp = builder.WriteTo(Dir, QStringLiteral("local.bpm"));
    ASSERT_FALSE(bp.isEmpty());
    const QString ram = Dir + QStringLiteral("/handed.ram");
    ASSERT_TRUE(WriteBytes(ram, QByteArray(532480, '\0')));
    ASSERT_TRUE(WriteBytes(Dir + QStringLiteral("/handed.txt"), QByteArray("\r\nПетров\r\n")));
    Start({});
    // Certain to be longer than any of these waits, however loaded the machine.
    const TShowAfter later(60000);
    const struct {
        const char *Road;
        std::function<bool()> Run;
    } roads[] = {
        {"ECG card", [&] { return Form->OpenCardFile(ecg, nullptr) && FirstChildWindow<TCardView>(*Form); }},
        {"BP card", [&] { return Form->OpenCardFile(bp, nullptr) && FirstChildWindow<TPressureViewForm>(*Form); }},
        {"dump handed over",
         [&] {
             Form->WMCopyData(2, ram);
             return WaitUntil([&] {
                 auto *dialog = FirstChildWindow<TCardFromRamForm>(*Form);
                 return dialog && dialog->RamFileName == ram;
             });
         }},
        {"any wait",
         [&] {
             bool result = false;
             return OffWindowWork::Run<bool>(Form.get(), QStringLiteral("Проверка файла..."),
                                             [](TWorkStop &) { return true; }, result)
                 && result;
         }},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.Road);
        Watch.Shows = 0;
        EXPECT_TRUE(road.Run());
        EXPECT_EQ(Watch.Shows, 0);
        EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);
        Settle();
        EXPECT_EQ(Watch.Shows, 0);
    }
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
}

// A wait that lasts: one window, at the real time, painted with its text
// from its first paint, its "Прервать" at hand; the windows under it take
// no input before it shows either.
TEST_F(ProgressWindows, AWaitThatLastsShowsOnePaintedWindow)
{
    Start({});
    std::atomic<bool> seen{false};
    bool typed = false;
    QPushButton probe(QStringLiteral("probe"), Form.get());
    probe.show();
    QObject::connect(&probe, &QPushButton::clicked, [&] { typed = true; });
    QTimer look;
    bool clickedEarly = false;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // Before the window shows, a click on the window under it is held.
        if (!clickedEarly && !TestWindows::VisibleProgressWindow()) {
            clickedEarly = true;
            QTest::mouseClick(&probe, Qt::LeftButton);
        }
        if (TMessageForm *shown = TestWindows::VisibleProgressWindow(); shown && !Watch.FirstPaints.isEmpty()) {
            QPushButton *abort = shown->AbortButton();
            if (abort && abort->isVisible() && abort->isEnabled())
                seen = true;
        }
    });
    look.start(1);
    bool result = false;
    const bool done = OffWindowWork::Run<bool>(Form.get(), QStringLiteral("Чтение карты..."),
                                               [&seen](TWorkStop &) { return WaitOff(seen); }, result);
    look.stop();
    EXPECT_TRUE(done && result);
    EXPECT_TRUE(clickedEarly);
    EXPECT_FALSE(typed);
    EXPECT_EQ(Watch.Shows, 1);
    EXPECT_EQ(Watch.FirstPaints, QStringList{QStringLiteral("Чтение карты...")});
    // Once it could be read.
    EXPECT_TRUE(WaitUntil([] { return TestWindows::VisibleProgressWindow() == nullptr; }));
    // The hold ended with the wait.
    QTest::mouseClick(&probe, Qt::LeftButton);
    EXPECT_TRUE(typed);
}

// Two waits in a row: one window, shown once, whichever of the two lasts;
// its texts follow the wait under way. A received archive's open (its read,
// its unpacking, its card's read) shows one window too.
TEST_F(ProgressWindows, WaitsInARowGoOnInOneWindow)
{
    Start({});
    for (const bool firstLasts : {true, false}) {
        SCOPED_TRACE(firstLasts ? "first lasts" : "second lasts");
        Watch.Shows = 0;
        Watch.FirstPaints.clear();
        Watch.Shown.clear();
        std::atomic<bool> shown{false};
        std::atomic<bool> secondSeen{false};
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            TMessageForm *form = TestWindows::VisibleProgressWindow();
            if (form)
                shown = true;
            if (form && form->FirstLine() == QStringLiteral("Второе ожидание"))
                secondSeen = true;
        });
        look.start(1);
        bool result = false;
        auto lasting = [&shown](TWorkStop &) { return WaitOff(shown); };
        auto quick = [](TWorkStop &) { return true; };
        EXPECT_TRUE(OffWindowWork::Run<bool>(Form.get(), QStringLiteral("Первое ожидание"),
                                             firstLasts ? std::function<bool(TWorkStop &)>(lasting) : quick, result));
        EXPECT_TRUE(OffWindowWork::Run<bool>(
            Form.get(), QStringLiteral("Второе ожидание"),
            firstLasts ? std::function<bool(TWorkStop &)>([&secondSeen](TWorkStop &) { return WaitOff(secondSeen); })
                       : lasting,
            result));
        look.stop();
        EXPECT_TRUE(result);
        EXPECT_EQ(Watch.Shows, 1);
        if (firstLasts) {
            EXPECT_TRUE(secondSeen);
        }
        EXPECT_TRUE(WaitUntil([] { return TestWindows::VisibleProgressWindow() == nullptr; }));
        EXPECT_EQ(Watch.Shows, 1);
    }

    // Every wait of the archive's open due at once: still one window.
    const QString card = Dir + QStringLiteral("/Ёлкин.vorn");
    ASSERT_TRUE(WriteEcgCard(card));
    const QString archive = Dir + QStringLiteral("/Ёлкин.vorn.zip");
    MailArchive::TSentFiles sent;
    QString error;
    ASSERT_TRUE(MailArchive::Create(archive, {card}, QStringLiteral("ЭКГ"), QStringLiteral("a@b.example"), sent, &error))
        << qPrintable(error);
    const TShowAfter atOnce(0);
    Watch.Shows = 0;
    Watch.FirstPaints.clear();
    ASSERT_TRUE(Form->OpenCardFile(archive, nullptr));
    TCardView *view = FirstChildWindow<TCardView>(*Form);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->GetPackInfo(), nullptr);
    EXPECT_EQ(Watch.Shows, 1);
    EXPECT_TRUE(WaitUntil([] { return TestWindows::VisibleProgressWindow() == nullptr; }));
    EXPECT_EQ(Watch.Shows, 1);
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
    // The card's window closed, the folder it was unpacked into goes with it.
    const QString unpacked = view->GetPackInfo()->ExtractFolder;
    ASSERT_TRUE(Form->CloseCardWindows());
    EXPECT_TRUE(WaitUntil([&unpacked] { return !QFileInfo::exists(unpacked); }));
}

// A window that has shown stays until it could be read, however soon after
// its showing the wait ends: on screen at least kReadableMs, modal over the
// windows under it meanwhile; then it goes by itself. One that has
// been on screen that long already goes as soon as its wait has ended.
TEST_F(ProgressWindows, AWindowThatShowedStaysLongEnoughToBeRead)
{
    EXPECT_EQ(TMessageForm::kReadableMs, 500);
    Start({});
    const TShowAfter atOnce(0);
    for (const bool shortWait : {true, false}) {
        SCOPED_TRACE(shortWait ? "ends as soon as shown" : "ends once readable");
        Watch.Shows = 0;
        Watch.Shown.clear();
        TShownSpan span;
        std::atomic<bool> end{false};
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (TestWindows::VisibleProgressWindow() && span.Shown.isValid()
                && (shortWait || span.Shown.elapsed() > TMessageForm::kReadableMs + 100))
                end = true;
        });
        look.start(1);
        bool result = false;
        EXPECT_TRUE(OffWindowWork::Run<bool>(Form.get(), QStringLiteral("Чтение карты..."),
                                             [&end](TWorkStop &) { return WaitOff(end); }, result));
        EXPECT_TRUE(result);
        if (shortWait) {
            // The result is in; the window still says what it waited for,
            // and holds the windows under it.
            TMessageForm *form = TestWindows::VisibleProgressWindow();
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->FirstLine(), QStringLiteral("Чтение карты..."));
            EXPECT_EQ(QApplication::activeModalWidget(), form);
            EXPECT_TRUE(WaitUntil([] { return TestWindows::VisibleProgressWindow() == nullptr; }));
        } else {
            Settle();
            EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);
        }
        look.stop();
        EXPECT_EQ(Watch.Shows, 1);
        ASSERT_FALSE(Watch.Shown.isEmpty());
        // Each window had its full time on screen.
        EXPECT_GE(span.OnScreenMs, TMessageForm::kReadableMs - 5);
    }
}
