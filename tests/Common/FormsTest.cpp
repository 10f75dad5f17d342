/*
 * Drives the progress message window, the text made from a caught failure and the about box, and
 * reads back pixels, paint counts, clipboard contents and captured links. The message window tests
 * set a text or a progress step and then look at the paint box, because a busy caller gives the
 * event loop no chance to paint later. The about box tests share a fixture that swaps the common
 * link opener for a recorder and puts it back afterwards, so a click is judged by what was
 * recorded and by whether the box is still visible. Each test that builds a widget calls EnsureApp
 * first.
 */
#include "Common/AboutUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/MessageFormUnit.h"
#include "TestApp.h"
#include "WidgetTestUtil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace WidgetTest;

namespace {
// Expected background and bar colours of the paint box. They are compared for exact equality, so a
// blended or antialiased bar edge would fail the pixel checks.
const QRgb kBack = qRgb(192, 192, 255), kBar = qRgb(64, 0, 128);
} // namespace

// Checks the bar through rendered pixels: it starts at column 1, and its right edge is the
// position's share of the width minus one, rounded and then clipped to the box.
TEST(MessageForm, WindowAndBarGeometry)
{
    TestApp::EnsureApp();
    TMessageForm form;
    EXPECT_EQ(form.size(), QSize(392, 73));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // No title bar and so no caption or buttons: the frame alone. Window
    // lists still name it: by the program's title, not the executable's.
    EXPECT_EQ(form.windowTitle(), "VornDesk");
    const Qt::WindowFlags flags = form.windowFlags();
    // Without CustomizeWindowHint Qt adds the default title bar hints by itself.
    // FramelessWindowHint is among the refused flags because the window must keep its frame.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    for (Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint, Qt::FramelessWindowHint})
        EXPECT_FALSE(flags & hint) << "hint " << hint;
    EXPECT_FALSE(form.isModal());
    QWidget *box = form.PaintBoxMsg();
    const int W = box->width(), H = box->height();
    ASSERT_EQ(W, 392);
    ASSERT_EQ(H, 73);

    // Rows and columns of the bar area that no text reaches.
    const int barRow = H - 6;
    // One progress step and the bar it must leave. As right is exclusive, 196 means that column
    // 195 is the last one painted and column 196 is background.
    struct Case {
        const char *what;
        QString second;
        int32_t total, position;
        int right; // exclusive right edge of the bar; 1 means no bar
    };
    // A total of 0 with a second line counts like a total of 1, so position 1 fills the bar up to
    // 391. Position 25 of 10 would give 977.5 and is cut to the box width of 392.
    const std::vector<Case> cases = {
        {"no second line and total 0: first line only", "", 0, 1, 1},
        {"total 0 with a second line", "x", 0, 1, W - 1},
        {"total 1", "", 1, 1, W - 1},
        {"half way, rounded", "x", 10, 5, 196}, // 391 * 5 / 10 = 195.5
        {"a third", "x", 3, 1, 130},           // 391 / 3 = 130.33
        {"position 0 draws no bar", "x", 10, 0, 1},
        {"beyond total is clipped", "x", 10, 25, W},
        {"negative position draws nothing", "x", 10, -3, 1},
    };
    for (const Case &c : cases) {
        // The same form serves all cases, so each call must also wipe what the last one drew:
        // position 0 comes right after a bar 130 wide and has to leave none of it.
        form.SetProgress(c.second, c.total, c.position);
        const QImage img = Render(box);
        // Column 0 stays background in all cases, even when the bar is clipped at the right edge
        // of the box.
        EXPECT_EQ(img.pixel(0, barRow), kBack) << c.what;
        if (c.right > 1) {
            EXPECT_EQ(img.pixel(1, barRow), kBar) << c.what;
            EXPECT_EQ(img.pixel(c.right - 1, barRow), kBar) << c.what;
            // With a height of 73 the bar begins at row 61; row 60 above it and row 72, the last
            // of the box, stay background.
            EXPECT_EQ(img.pixel(1, H - 12), kBar) << c.what << ": top row of the bar";
            EXPECT_EQ(img.pixel(1, H - 13), kBack) << c.what;
            EXPECT_EQ(img.pixel(1, H - 1), kBack) << c.what << ": bottom row is left out";
        } else {
            EXPECT_EQ(img.pixel(1, barRow), kBack) << c.what;
        }
        // A clipped bar ends at the box edge, where there is no pixel to its right to look at.
        if (c.right < W) {
            EXPECT_EQ(img.pixel(c.right, barRow), kBack) << c.what;
        }
    }
    EXPECT_EQ(TMessageForm::BarRight(392, 1000000, 999999), 391) << "no 32-bit overflow";
    // The product 391 * 1999999999 is about 782 billion, far beyond 32 bits, so it has to be
    // formed in a wider type before the division.
    EXPECT_EQ(TMessageForm::BarRight(392, 2000000000, 1999999999), 391);
}

// Once the window is exposed, SetText and SetProgress must each cause exactly one paint before
// they return.
TEST(MessageForm, TextIsPaintedWithoutTheEventLoop)
{
    TestApp::EnsureApp();
    TMessageForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Paints still pending from show() are used up here, before the counter is attached, so that
    // the counts below belong to the two setters alone.
    QCoreApplication::processEvents();
    PaintCounter counter;
    form.PaintBoxMsg()->installEventFilter(&counter);

    form.SetText("Загрузка");
    EXPECT_EQ(counter.paints, 1) << "painted at once, not on the next event loop pass";
    EXPECT_EQ(form.FirstLine(), "Загрузка");
    form.SetProgress("Шаг", 4, 2);
    EXPECT_EQ(counter.paints, 2);
    EXPECT_EQ(form.SecondLine(), "Шаг");
    EXPECT_EQ(form.Total(), 4);
    EXPECT_EQ(form.Position(), 2);
    // The counter is declared after the form and so is destroyed first; the filter comes off while
    // both still exist.
    form.PaintBoxMsg()->removeEventFilter(&counter);
}

TEST(MessageForm, TextSetRightAfterShowIsPainted)
{
    // The usual caller shows the window and goes straight into its long job;
    // the window system reports the new window mapped only through the event
    // loop, which that caller does not run.
    TestApp::EnsureApp();
    TMessageForm form;
    PaintCounter counter;
    // Attached before show(), unlike in the test above, so that a paint caused by show() itself is
    // counted too.
    form.PaintBoxMsg()->installEventFilter(&counter);
    form.show();
    form.SetText("Загрузка");
    // At least one, not exactly one: showing the window may add a paint of its own. After that the
    // count must rise by exactly one for each update.
    EXPECT_GE(counter.paints, 1) << "the first text is painted before SetText returns";
    const int before = counter.paints;
    form.SetProgress("Шаг", 4, 1);
    EXPECT_EQ(counter.paints, before + 1);
    form.PaintBoxMsg()->removeEventFilter(&counter);
}

TEST(MessageForm, StaysUpUntilItsCallerFreesIt)
{
    // It has no close button and does not close itself: a key press in it
    // (Esc above all) must not take it away in the middle of a long job.
    TestApp::EnsureApp();
    TMessageForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Besides Esc, the keys that usually press a button or accept a dialog are tried, and the
    // window must survive each of them.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QTest::keyClick(&form, key);
        EXPECT_TRUE(form.isVisible()) << "key " << key;
    }
    // A close request (the window manager's Alt+F4 or taskbar menu) is refused.
    form.windowHandle()->close();
    EXPECT_TRUE(form.isVisible());
    // QWidget::close() returns false when the close event was ignored, so the refusal covers calls
    // from the program as well as requests from the window system.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
}

// A job that may be given up shows "Прервать" under the texts; the button
// calls the job's own action, Esc still does not take the window away, and
// the texts keep their place above it.
TEST(MessageForm, AbortButtonCallsTheJobsActionBelowTheTexts)
{
    TestApp::EnsureApp();
    TMessageForm form;
    int aborted = 0;
    // The action is set before show(), so the button is already in place when the window first
    // appears.
    form.SetAbort([&aborted] { ++aborted; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_NE(form.AbortButton(), nullptr);
    EXPECT_EQ(form.AbortButton()->text(), QStringLiteral("Прервать"));
    EXPECT_TRUE(form.AbortButton()->isVisible());
    // The paint box keeps the size it has without a button, so the window has to grow to make room
    // rather than shrink the texts.
    EXPECT_EQ(form.PaintBoxMsg()->geometry(), QRect(0, 0, 392, 73));
    EXPECT_GE(form.AbortButton()->geometry().top(), 73);
    // QRect::bottom() is the last row inside the rectangle, so height() - 1 is the lowest value
    // that still fits in the window.
    EXPECT_LE(form.AbortButton()->geometry().bottom(), form.height() - 1);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    // Esc must not count as a press of the button either: the job goes on and its action has not
    // run.
    EXPECT_EQ(aborted, 0);
    QTest::mouseClick(form.AbortButton(), Qt::LeftButton);
    EXPECT_EQ(aborted, 1);
    EXPECT_TRUE(form.isVisible()) << "the caller frees it once the job has stopped";
}

// A caught failure always has a text to show, also one without a message.
TEST(AppMessageBoxText, FailureWithoutAMessageIsNamedUnknown)
{
    const std::runtime_error told("Файл занят");
    const std::runtime_error empty("");
    // A message of nothing but blanks and line breaks counts as no message, just like an empty
    // one.
    const std::runtime_error blank(" \n");
    EXPECT_EQ(AppMessageBox::FailureText(&told), QStringLiteral("Файл занят"));
    EXPECT_EQ(AppMessageBox::FailureText(&empty), QStringLiteral("Неизвестная ошибка"));
    EXPECT_EQ(AppMessageBox::FailureText(&blank), QStringLiteral("Неизвестная ошибка"));
    // A null pointer is accepted, for a failure that comes with no exception object to ask.
    EXPECT_EQ(AppMessageBox::FailureText(nullptr), QStringLiteral("Неизвестная ошибка"));
}

// Puts a recorder in place of the link opener, so that tests can click links without starting a
// browser or mail program. GoogleTest builds a new fixture object for each test, so the list of
// opened links starts empty every time.
class AboutFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        // UrlOpener() hands out a reference to shared state, so the old opener must be saved
        // before the next line overwrites it.
        saved = TAboutForm::UrlOpener();
        TAboutForm::UrlOpener() = [this](const QUrl &u) { opened.push_back(u); };
    }
    // The recorder holds a pointer to this fixture and must not outlive it. TearDown also runs
    // after a failed ASSERT in the test body.
    void TearDown() override { TAboutForm::UrlOpener() = saved; }
    std::function<void(const QUrl &)> saved;
    std::vector<QUrl> opened;
};

// Pins the fixed layout of the about box. Label positions are relative to Panel1, which the loop
// confirms as the parent of each label.
TEST_F(AboutFormTest, LayoutCaptionsAndColours)
{
    TAboutForm form;
    EXPECT_EQ(form.size(), QSize(592, 213));
    EXPECT_EQ(form.windowTitle(), "О программе");
    EXPECT_EQ(form.LabelVersion->text(), "VornDesk v3.9.91.8");
    EXPECT_EQ(form.LabelSite->text(), "Веб-сайт:");
    EXPECT_EQ(form.LabelMail->text(), "Email:");
    EXPECT_EQ(form.LabelWebSiteAddress->text(), AboutInfo::WebSiteAddress);
    EXPECT_EQ(form.LabelEmailAddress->text(), AboutInfo::EmailAddress);
    for (QAction *a : {form.NCopyInfo, form.NCopySite, form.NCopyMail})
        EXPECT_EQ(a->text(), "Копировать");

    EXPECT_EQ(form.Image1->geometry(), QRect(44, 4, 105, 205));
    EXPECT_EQ(form.Panel1->geometry(), QRect(172, 26, 400, 160));
    struct Place {
        QLabel *label;
        QPoint at;
        int pixels;
        bool underline;
    };
    // Underlining marks the version line and the two links; the other labels differ from these in
    // having none.
    for (const Place &p : {Place{form.LabelVersion, {16, 12}, 15, true},
                           Place{form.LabelFirmInfo, {16, 36}, 13, false},
                           Place{form.LabelFirmContact, {16, 56}, 13, false},
                           Place{form.LabelSite, {16, 86}, 13, false},
                           Place{form.LabelWebSiteAddress, {100, 86}, 13, true},
                           Place{form.LabelMail, {16, 106}, 13, false},
                           Place{form.LabelEmailAddress, {100, 106}, 13, true}}) {
        EXPECT_EQ(p.label->pos(), p.at) << p.label->text().toStdString();
        EXPECT_EQ(p.label->font().pixelSize(), p.pixels);
        EXPECT_TRUE(p.label->font().bold());
        EXPECT_TRUE(p.label->font().italic());
        EXPECT_EQ(p.label->font().underline(), p.underline);
        EXPECT_EQ(p.label->parentWidget(), form.Panel1);
    }
    EXPECT_EQ(form.LabelFirmContact->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(form.LabelWebSiteAddress->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(form.LabelWebSiteAddress->cursor().shape(), Qt::PointingHandCursor);

    // Form and panel colours, away from the picture and the labels.
    const QImage img = Render(&form);
    // This point lies left of the picture, which starts at x = 44. The next one is (390, 150)
    // inside the panel, moved by the panel's own corner at (172, 26).
    EXPECT_EQ(img.pixel(10, 200), qRgb(255, 250, 242));
    EXPECT_EQ(img.pixel(172 + 390, 26 + 150), qRgb(247, 242, 234));
}

TEST_F(AboutFormTest, CopyCommandsAndLinks)
{
    TAboutForm form;
    const QString crlf = "\r\n";
    form.NCopyInfo->trigger();
    const QString info = QGuiApplication::clipboard()->text();
    // Each of the five lines ends in CR LF, the last one too, which is why five line breaks are
    // counted and not four.
    EXPECT_EQ(info, AboutInfo::VersionText + crlf + AboutInfo::FirmInfo + crlf + AboutInfo::FirmContact +
                        crlf + AboutInfo::WebSiteAddress + crlf + AboutInfo::EmailAddress + crlf);
    EXPECT_EQ(info.count(crlf), 5);
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // Qt's name for a Windows clipboard format that has no MIME type of its own. The number 1049
    // is 0x0419, held as four bytes with the lowest first: 19 04 00 00.
    const QByteArray lcid = mime->data("application/x-qt-windows-mime;value=\"Locale\"");
    EXPECT_EQ(lcid, QByteArray::fromHex("19040000")) << "locale 1049";

    // The single copy commands replace the clipboard with the bare address, with no line break
    // after it.
    form.NCopySite->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), AboutInfo::WebSiteAddress);
    form.NCopyMail->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), AboutInfo::EmailAddress);

    form.show();
    // A link opens on a press and release at the same spot. The web address is passed on as it
    // stands, while the mail address gets a "mailto:" prefix.
    Press(form.LabelWebSiteAddress, QPoint(3, 3));
    Release(form.LabelWebSiteAddress, QPoint(3, 3));
    Press(form.LabelEmailAddress, QPoint(3, 3));
    Release(form.LabelEmailAddress, QPoint(3, 3));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl(AboutInfo::WebSiteAddress));
    EXPECT_EQ(opened[1].toString(), "mailto:" + AboutInfo::EmailAddress);
    EXPECT_TRUE(form.isVisible()) << "links do not close the box";
}

TEST_F(AboutFormTest, EscapeAndClicksClose)
{
    // Ways to close the box: Esc sent to a label, to the panel and to the form, then a click on a
    // plain label, the picture, the panel and the bare form.
    std::vector<std::function<void(TAboutForm &)>> closers = {
        [](TAboutForm &f) { QTest::keyClick(f.LabelFirmInfo, Qt::Key_Escape); },
        [](TAboutForm &f) { QTest::keyClick(f.Panel1, Qt::Key_Escape); },
        [](TAboutForm &f) { QTest::keyClick(&f, Qt::Key_Escape); },
        [](TAboutForm &f) {
            Press(f.LabelSite, QPoint(2, 2));
            Release(f.LabelSite, QPoint(2, 2));
        },
        [](TAboutForm &f) {
            Press(f.Image1, QPoint(20, 20));
            Release(f.Image1, QPoint(20, 20));
        },
        [](TAboutForm &f) {
            Press(f.Panel1, QPoint(300, 150));
            Release(f.Panel1, QPoint(300, 150));
        },
        [](TAboutForm &f) {
            Press(&f, QPoint(5, 5));
            Release(&f, QPoint(5, 5));
        },
    };
    for (size_t i = 0; i < closers.size(); ++i) {
        // A new form for each way, as the one before has already been closed.
        TAboutForm form;
        form.show();
        closers[i](form);
        EXPECT_FALSE(form.isVisible()) << "closer " << i;
    }
    EXPECT_TRUE(opened.empty());

    // A press dragged off before the release is no click: nothing closes or opens.
    TAboutForm form;
    form.show();
    for (QWidget *w : {static_cast<QWidget *>(form.LabelSite), static_cast<QWidget *>(form.Panel1),
                       static_cast<QWidget *>(form.LabelWebSiteAddress), static_cast<QWidget *>(&form)}) {
        Press(w, QPoint(2, 2));
        // The release lands 40 pixels past the widget's right edge. One form is enough for all
        // four widgets, since none of these drags may close it.
        Release(w, QPoint(w->width() + 40, 2));
    }
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(opened.empty());
}

TEST_F(AboutFormTest, DoubleClickOpensALinkOnceAndEscInAMenuClosesOnlyTheMenu)
{
    TAboutForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The second press of a double click is no new click.
    QLabel *link = form.LabelWebSiteAddress;
    Press(link, QPoint(3, 3));
    Release(link, QPoint(3, 3));
    // Qt reports a double click as press, release, double click, release. The third event must not
    // arm the link again, or the last release would open it a second time.
    Mouse(link, QEvent::MouseButtonDblClick, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
    Release(link, QPoint(3, 3));
    EXPECT_EQ(opened.size(), 1u);

    // Esc in an open copy menu dismisses the menu, not the box.
    form.PopupMenuCopyInfo->popup(form.Panel1->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.PopupMenuCopyInfo));
    // The key goes to the menu itself, and the box below must not take the same Esc as its own.
    QTest::keyClick(form.PopupMenuCopyInfo, Qt::Key_Escape);
    EXPECT_FALSE(form.PopupMenuCopyInfo->isVisible());
    EXPECT_TRUE(form.isVisible());
}
