// The full-ECG frame's own windows as the user sees them: the navigation
// pictures over the strip, where the voice-note list opens and comes back,
// questions that must open above that stay-on-top list, and the border icons
// and captions of the viewer's dialogs.
#include "fullecg/AudioThreadUnit.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "fullecg/FullEcgPainter.h"
#include "fullecg/MiniEcgSelectLeadFormUnit.h"
#include "fullecg/RawFileInfoFormUnit.h"
#include "fullecg/RawNewFragmentDialogUnit.h"
#include "fullecg/VoiceRecListFormUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/GraphControlUnit.h"
#include "Common/IconsUnit.h"
#include "FakeWaveOut.h"
#include "FrameFixture.h"
#include "ManualTimerSource.h"
#include "WaitFor.h"
#include "platform/ModalStacking.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

using namespace FullEcg;

namespace {

// A 3-lead frame whose voice-list player sounds on a fake output.
struct Fixture : TOpenFrame
{
    Fixture() : TOpenFrame(3, 200, 600, QStringLiteral("windows.raw"))
    {
        Frame->MakeAudioThread = [] {
            return std::make_unique<TAudioThread>(std::make_unique<FakeWaveOut>(std::make_shared<TFakeWaveLog>()));
        };
    }
};

// The box's picture blended onto the strip under it by hand: per channel
// d + ((s - d) * a >> shift) / 255, the picture's rows stored bottom-up.
QRgb ExpectedNavPixel(const QImage &strip, const QPoint &boxAt, int box, int x, int y, int offset, int shift)
{
    const QRgb d = strip.pixel(boxAt + QPoint(x, y));
    const int px = x - offset, py = y - offset;
    if (px < 0 || py < 0)
        return d | 0xFF000000u;
    const auto *p = reinterpret_cast<const uchar *>(NavigationImage(static_cast<TNavImage>(box)).constData()) + 40 +
                    ((23 - py) * 24 + px) * 4;
    const int a = p[3];
    const int dc[3] = {qBlue(d), qGreen(d), qRed(d)};
    int out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = (dc[k] + ((int(p[k]) - dc[k]) * a >> shift) / 255) & 0xFF;
    return qRgb(out[2], out[1], out[0]);
}

// Every pixel of the box as painted, against the hand blend.
void ExpectBoxShows(TFullEcgFrame &fr, int box, int offset, int shift, const char *state)
{
    fr.PaintBox121->repaint();
    const QImage strip = fr.RenderMainStrip();
    TGraphCustomControl *b = fr.NavBoxes[size_t(box)];
    const QImage shown = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(24, 24));
    int differing = 0, opaque = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const QRgb want = ExpectedNavPixel(strip, b->pos(), box, x, y, offset, shift);
            differing += (shown.pixel(x, y) | 0xFF000000u) != (want | 0xFF000000u);
            opaque += want != (strip.pixel(b->pos() + QPoint(x, y)) | 0xFF000000u);
        }
    EXPECT_EQ(differing, 0) << "box " << box << ' ' << state;
    EXPECT_GT(opaque, 20) << "box " << box << ' ' << state; // the arrows are there to be seen
}

// Lets every pending repaint reach the window's backing store.
void Settle()
{
    TestWait::DrainPostedEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// What the user sees of `w`: the window's pixels there as last painted.
QImage OnScreen(QWidget *w)
{
    QWidget *top = w->window();
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    return top->windowHandle()
        ->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The list window opened by its button and active; null when it does not come.
TVoiceRecListForm *OpenVoiceList(TFullEcgFrame &fr)
{
    fr.ButtonShowAudioListClick();
    TVoiceRecListForm *list = fr.GetVoiceListForm();
    if (!list || !TestWait::WaitFor([&] { return QApplication::activeWindow() == list; }))
        return nullptr;
    return list;
}

// Pixels of `w` on screen, outside its child buttons, that differ from `drawn`.
int PixelsNotAsDrawn(QWidget *w, const QImage &drawn)
{
    const QImage shown = OnScreen(w);
    const QImage want = drawn.convertToFormat(QImage::Format_RGB32);
    if (shown.size() != want.size())
        return -1;
    QRegion children;
    for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        children += c->geometry();
    int differing = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            differing += !children.contains(QPoint(x, y)) && (shown.pixel(x, y) | 0xFF000000u) != want.pixel(x, y);
    return differing;
}

// Boxes whose pixels on screen differ from the hand blend of the strip as it
// is now under them; the hovered box at full opacity, the others at a quarter.
std::vector<int> BoxesNotShowingTheStrip(TFullEcgFrame &fr, int hovered)
{
    Settle();
    const QImage strip = fr.RenderMainStrip();
    std::vector<int> wrong;
    for (int box = 0; box < nbCount; ++box) {
        TGraphCustomControl *b = fr.NavBoxes[size_t(box)];
        const QImage shown = OnScreen(b);
        const int shift = box == hovered ? 0 : 2;
        bool same = shown.size() == QSize(24, 24);
        for (int y = 0; same && y < 24; ++y)
            for (int x = 0; same && x < 24; ++x)
                same = (shown.pixel(x, y) | 0xFF000000u) ==
                       (ExpectedNavPixel(strip, b->pos(), box, x, y, 0, shift) | 0xFF000000u);
        if (!same)
            wrong.push_back(box);
    }
    return wrong;
}

// How many boxes have other strip pixels under them in `after` than in `before`.
int BoxesOverChangedStrip(TFullEcgFrame &fr, const QImage &before, const QImage &after)
{
    int changed = 0;
    for (TGraphCustomControl *b : fr.NavBoxes)
        changed += before.size() != after.size() || before.copy(b->geometry()) != after.copy(b->geometry());
    return changed;
}

} // namespace

TEST(FullEcgWindows, EveryNavigationBoxShowsTheCurrentStrip)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    ASSERT_EQ(BoxesNotShowingTheStrip(fr, -1), std::vector<int>{});

    // A flag under "second forward"; a click on that box steps the strip and the
    // flag away from under it, with the mouse over the box.
    TGraphCustomControl *secUp = fr.NavBoxes[nbSecUp];
    QImage before = fr.RenderMainStrip();
    fr.AddPrintLabel(fr.GetMainPopupSample(secUp->x() + 20), QStringLiteral("Метка"));
    EXPECT_GT(BoxesOverChangedStrip(fr, before, fr.RenderMainStrip()), 0);
    EXPECT_EQ(BoxesNotShowingTheStrip(fr, -1), std::vector<int>{}) << "after a new print label";
    QMouseEvent over(QEvent::MouseMove, QPointF(5, 5), secUp->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, {});
    QCoreApplication::sendEvent(secUp, &over);
    Settle();
    before = fr.RenderMainStrip();
    QTest::mouseClick(secUp, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(fr.View().FirstSample, 200);
    EXPECT_GT(BoxesOverChangedStrip(fr, before, fr.RenderMainStrip()), 0);
    EXPECT_EQ(BoxesNotShowingTheStrip(fr, nbSecUp), std::vector<int>{}) << "after a step";

    // The mouse goes away: back to a quarter of the picture's opacity.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(secUp, &leave);
    EXPECT_TRUE(fr.IsNavOutside(nbSecUp));
    EXPECT_EQ(BoxesNotShowingTheStrip(fr, -1), std::vector<int>{}) << "after the mouse left";

    struct Change
    {
        const char *Name;
        std::function<void()> Do;
    };
    const std::vector<Change> changes = {
        {"a wheel turn",
         [&] {
             bool handled = false;
             fr.MainRowMouseWheel(1, handled);
         }},
        {"a gain change", [&] { fr.SetAmplitudeIndex(4); }},
        {"a print label under a box",
         [&] { fr.AddPrintLabel(fr.GetMainPopupSample(fr.NavBoxes[nbMinUp]->x() + 20), QStringLiteral("Вторая")); }},
        {"a refill", [&] { fr.ResetView(); }},
        {"a resize", [&] { fr.resize(1100, 760); }},
    };
    for (const Change &c : changes) {
        Settle();
        before = fr.RenderMainStrip();
        c.Do();
        Settle();
        EXPECT_GT(BoxesOverChangedStrip(fr, before, fr.RenderMainStrip()), 0) << c.Name;
        EXPECT_EQ(BoxesNotShowingTheStrip(fr, -1), std::vector<int>{}) << "after " << c.Name;
    }
}

// A change of the gain paints the scale column once, and the column on screen
// is the whole scale as drawn afresh; the clock running on paints nothing, the
// hatched bar standing still.
TEST(FullEcgWindows, GainChangeRepaintsTheScaleAndTimeAlonePaintsNothing)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    Settle();
    struct Spy : QObject
    {
        std::vector<std::pair<QWidget *, QRegion>> Painted;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                Painted.emplace_back(static_cast<QWidget *>(o), static_cast<QPaintEvent *>(e)->region());
            return false;
        }
    } spy;
    qApp->installEventFilter(&spy);
    for (int amplitude : {2, 4, 0}) {
        spy.Painted.clear();
        fr.SetAmplitudeIndex(amplitude);
        Settle();
        EXPECT_EQ(std::count_if(spy.Painted.begin(), spy.Painted.end(),
                                [&](const auto &p) { return p.first == fr.PaintBox111; }),
                  1)
            << "gain " << amplitude;
        EXPECT_EQ(PixelsNotAsDrawn(fr.PaintBox111, fr.RenderScale()), 0) << "gain " << amplitude;
        spy.Painted.clear();
        f.Timers.Advance(5 * 150);
        Settle();
        EXPECT_TRUE(spy.Painted.empty()) << "gain " << amplitude;
    }
    qApp->removeEventFilter(&spy);
}

// Minimising the list leaves the program's window as it was: the list is no
// transient of it, which window managers would minimise with it.
TEST(FullEcgWindows, VoiceListMinimisesAlone)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    TVoiceRecListForm *list = OpenVoiceList(fr);
    ASSERT_NE(list, nullptr);
    QWidget *main = fr.window();
    const auto listAlone = [&](const char *state) {
        EXPECT_EQ(list->windowHandle()->transientParent(), nullptr) << state;
        EXPECT_TRUE(list->windowHandle()->flags() & Qt::WindowStaysOnTopHint) << state;
        EXPECT_EQ(list->parentWidget(), &fr) << state; // still goes with the frame
    };
    listAlone("shown");

    list->showMinimized();
    ASSERT_TRUE(TestWait::WaitFor([&] { return list->isMinimized(); }));
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->windowHandle()->windowStates() & Qt::WindowMinimized);
    listAlone("minimised");

    fr.ButtonShowAudioListClick();
    EXPECT_FALSE(list->isMinimized());
    listAlone("brought back");

    // Minimising the program takes the list along, and restoring it brings the
    // list back; a list the user minimised stays so.
    main->showMinimized();
    EXPECT_TRUE(list->isMinimized());
    main->showNormal();
    EXPECT_FALSE(list->isMinimized());
    list->showMinimized();
    main->showMinimized();
    main->showNormal();
    EXPECT_TRUE(list->isMinimized());
    fr.ButtonShowAudioListClick();
    listAlone("after the program was minimised");

    // A question lowers it and puts it back on top; it stays no transient.
    bool lowered = false;
    QTimer::singleShot(0, [&] {
        QWidget *box = nullptr;
        TestWait::WaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; });
        lowered = ModalStacking::IsLowered(list);
        if (auto *dialog = qobject_cast<QDialog *>(box))
            dialog->done(0);
    });
    AppMessageBox::Show(&fr, QStringLiteral("Вопрос"), QStringLiteral("Вопрос"), AppMessageBox::IconQuestion,
                        AppMessageBox::ButtonsYesNo);
    EXPECT_TRUE(lowered);
    EXPECT_FALSE(ModalStacking::IsLowered(list));
    listAlone("after a question");

    list->hide();
    list->show();
    listAlone("shown again");
    fr.CloseVoiceListForm();
}

TEST(FullEcgWindows, NavigationPicturesShowOverTheStrip)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    for (int box = 0; box < nbCount; ++box)
        ExpectBoxShows(fr, box, 0, 2, "idle: a quarter of its opacity");

    TGraphCustomControl *b = fr.NavBoxes[nbSecUp];
    QMouseEvent over(QEvent::MouseMove, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     {});
    QCoreApplication::sendEvent(b, &over);
    ASSERT_FALSE(fr.IsNavOutside(nbSecUp));
    ExpectBoxShows(fr, nbSecUp, 0, 0, "hovered: full opacity");

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(fr.IsNavPressed(nbSecUp));
    ExpectBoxShows(fr, nbSecUp, 1, 0, "pressed: one pixel down and right");
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST(FullEcgWindows, VoiceListOpensAtTheFramesCornerAndComesBack)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    const QPoint corner = fr.mapToGlobal(QPoint(fr.width() - 664, 0));
    fr.ButtonShowAudioListClick();
    TVoiceRecListForm *list = fr.GetVoiceListForm();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->pos(), corner);
    EXPECT_EQ(list->size(), QSize(640, 360));

    // Moved away, resized and minimised: a second press brings back the same window.
    list->move(corner + QPoint(-300, 200));
    list->resize(500, 200);
    list->showMinimized();
    fr.ButtonShowAudioListClick();
    EXPECT_EQ(fr.GetVoiceListForm(), list);
    EXPECT_FALSE(list->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->pos(), corner);
    EXPECT_EQ(list->size(), QSize(640, 360));
    EXPECT_TRUE(TestWait::WaitFor([&] { return QApplication::activeWindow() == list; }));
    fr.CloseVoiceListForm();
}

// The question that hid behind the voice list: it belongs to the window in use,
// and while it waits the stay-on-top list gives up its place above it.
TEST(FullEcgWindows, MessageBoxOpensAboveTheStayOnTopVoiceList)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    TVoiceRecListForm *list = OpenVoiceList(fr);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->windowHandle()->flags() & Qt::WindowStaysOnTopHint);

    struct
    {
        bool Seen = false;
        QWidget *Parent = nullptr;
        QWindow *Transient = nullptr;
        bool ListOnTop = true;
        bool ListLowered = false;
        bool BoxModal = false;
    } box;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!m || !m->isVisible() || box.Seen)
            return;
        box.Seen = true;
        box.Parent = m->parentWidget();
        box.Transient = m->windowHandle() ? m->windowHandle()->transientParent() : nullptr;
        box.ListOnTop = list->windowHandle()->flags() & Qt::WindowStaysOnTopHint;
        box.ListLowered = ModalStacking::IsLowered(list);
        box.BoxModal = m->isModal();
        m->done(QMessageBox::Ok);
    });
    poll.start(1);
    // Shown for the frame, as the program shows its questions.
    AppMessageBox::Show(&fr, QStringLiteral("Вы действительно хотите выйти из программы?"), QStringLiteral("Вопрос"),
                        AppMessageBox::IconQuestion, AppMessageBox::ButtonsYesNo);
    poll.stop();
    ASSERT_TRUE(box.Seen);
    EXPECT_TRUE(box.BoxModal);
    EXPECT_EQ(box.Parent, list);
    EXPECT_EQ(box.Transient, list->windowHandle());
    EXPECT_FALSE(box.ListOnTop);
    EXPECT_TRUE(box.ListLowered);
    // Back on top once the question is answered; the widget never stopped being a stay-on-top window.
    EXPECT_TRUE(list->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(list->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(ModalStacking::IsLowered(list));
    fr.CloseVoiceListForm();
}

// Captions and border icons of the viewer's dialogs: the captions the program
// gives them (never an empty one, which the window system fills with the
// program's file name) and the buttons their forms have.
TEST(FullEcgWindows, DialogCaptionsAndBorderIcons)
{
    Fixture f;
    TFullEcgFrame &fr = *f.Frame;
    auto hasMinMax = [](QWidget &w) {
        return bool(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    };
    {
        TRawNewFragmentDialog label(&fr, nullptr);
        label.setWindowTitle(QStringLiteral("Новый фрагмент"));
        EXPECT_FALSE(hasMinMax(label));
        // No border icons at all: not even a close button or a window menu.
        EXPECT_FALSE(label.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
        EXPECT_TRUE(label.windowFlags() & Qt::WindowTitleHint);
        label.show();
        EXPECT_FALSE(label.windowHandle()->flags() &
                     (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint));
    }
    {
        TMiniEcgSelectLeadForm leads(&fr, 3, 7);
        EXPECT_EQ(leads.windowTitle(), QStringLiteral("Выбор выводимых отведений"));
        EXPECT_FALSE(hasMinMax(leads));
        EXPECT_TRUE(leads.windowFlags() & Qt::WindowCloseButtonHint); // a dialog border keeps its close box
    }
    {
        TRawFileInfoForm info(&fr, nullptr, fr.RawData());
        EXPECT_EQ(info.windowTitle(), QStringLiteral("Инфо"));
        EXPECT_FALSE(hasMinMax(info));
    }
    fr.ButtonShowAudioListClick();
    ASSERT_NE(fr.GetVoiceListForm(), nullptr);
    EXPECT_EQ(fr.GetVoiceListForm()->windowTitle(), QStringLiteral("Список голосовых заметок"));
    fr.CloseVoiceListForm();
}
