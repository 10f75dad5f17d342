// The raw-file information window: its lines over real raw files, the duration
// text, and the copy and close buttons.
#include "fullecg/FullEcgFrameUnit.h"
#include "fullecg/RawFileInfo.h"
#include "fullecg/RawFileInfoFormUnit.h"
#include "fullecg/RawUnit.h"

#include "RawInfoLines.h"
#include "RawRecordingWriter.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace W = RawRecordingWriter;

namespace {

// Fixed answers for the window's form: a 23:59 start and no RR lengths. The form test shows an
// unloaded recording, so the start time does not appear in its text; the battery test passes 23
// and 59 to Build itself.
class Host : public TFullEcgHost
{
public:
    int GetExamStartHour() const override { return 23; }
    int GetExamStartMinute() const override { return 59; }
    std::vector<int32_t> GetRrLengths() const override { return {}; }
};

// Each test that writes a recording passes its own file name, so neither overwrites the other's
// file in the shared directory.
QString Scratch(const QString &name)
{
    return QDir(TestPaths::ScratchDir()).filePath(name);
}

} // namespace

TEST(RawFileInfo, FormatDurationTable)
{
    // The duration is count divided by rate, shown to the millisecond: 30,000 / 200 = 150 s, or 2
    // min 30 s. The day part appears only from 24 h on, and a rate of 0 gives the zero text. The 4
    // extra samples at 8,000 Hz are half a millisecond, which is dropped, not rounded up.
    const struct
    {
        int64_t Count;
        int32_t Rate;
        const char *Text;
    } cases[] = {
        {30'000, 200, "00:02:30.000"},
        {90'000'000, 1000, "1д 01:00:00.000"},
        {1, 1000, "00:00:00.001"},
        {0, 1000, "00:00:00.000"},
        {100, 0, "00:00:00.000"},
        // 48 h at 8,000 Hz: the product passes 2^31 many times over.
        {int64_t(48) * 3600 * 8000 + 4, 8000, "2д 00:00:00.000"},
        {int64_t(47) * 3600 * 1000 + 59 * 60'000 + 59'999, 1000, "1д 23:59:59.999"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RawFileInfo::FormatDuration(c.Count, c.Rate), QString::fromUtf8(c.Text)) << c.Count;
}

TEST(RawFileInfo, LinesOfALoadedFileAndBatteryTimes)
{
    const QString path = Scratch(QStringLiteral("info.raw"));
    // The 0xab comes back below as the file ID, in hexadecimal padded to eight digits.
    const QByteArray bytes = W::V4File(false, 0xab, 75); // 30,000 samples at 200 Hz
    ASSERT_TRUE(TestFiles::WriteBytes(path, bytes));
    TRawData raw;
    ASSERT_EQ(raw.Load(path, 120), 0);
    raw.PrepareView();
    // The recording's 150 s touch three minutes, the last one only half filled. This must hold
    // before the loop and the times table below use indexes 0 to 2.
    ASSERT_EQ(raw.GetBatLevelCount(), 3);

    const auto lines = RawFileInfo::Build(raw, 23, 59);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0].Label, QStringLiteral("Информация о файле:"));
    EXPECT_EQ(ValueOf(lines, QStringLiteral("Имя файла:")), QStringLiteral("info.raw"));
    EXPECT_EQ(ValueOf(lines, QStringLiteral("Расположение файла:")),
              QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    EXPECT_EQ(ValueOf(lines, QStringLiteral("Размер файла:")), QString::number(bytes.size()) + QStringLiteral(" байт(а)"));
    EXPECT_EQ(ValueOf(lines, QStringLiteral("ID файла:")), QStringLiteral("000000AB"));
    EXPECT_EQ(ValueOf(lines, QStringLiteral("Длительность:")), QStringLiteral("00:02:30.000"));
    EXPECT_EQ(ValueOf(lines, QStringLiteral("Частота отсчетов:")), QStringLiteral("200 Гц"));
    EXPECT_EQ(ValueOf(lines, QStringLiteral("Число отсчетов:")), QStringLiteral("30000"));
    EXPECT_EQ(ValueOf(lines, QStringLiteral("Разрядность отсчетов:")), QStringLiteral("12 бит(а)"));

    // The lowest and highest single readings, each at its minute's time of day
    // (the exam started at 23:59, so minute 1 is 00:00 of the next day).
    int lo = 0, hi = 0;
    // The strict comparisons keep the earliest minute when readings tie, so the expected time is
    // that of the first minute with the extreme value.
    for (int k = 1; k < 3; ++k) {
        if (raw.GetBatLevelMin(k) < raw.GetBatLevelMin(lo))
            lo = k;
        if (raw.GetBatLevelMax(k) > raw.GetBatLevelMax(hi))
            hi = k;
    }
    const char *times[] = {" (23:59)", " (00:00)", " (00:01)"};
    EXPECT_EQ(ValueOf(lines, QStringLiteral("Мин. уровень батареи:")),
              QString::number(raw.GetBatLevelMin(lo) / 1000.0, 'f', 2) + QStringLiteral(" В") + times[lo]);
    EXPECT_EQ(ValueOf(lines, QStringLiteral("Макс. уровень батареи:")),
              QString::number(raw.GetBatLevelMax(hi) / 1000.0, 'f', 2) + QStringLiteral(" В") + times[hi]);

    // Deleted, or another file put at its name, after loading: the window
    // describes the recording shown, which reads on as loaded.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(ValueOf(RawFileInfo::Build(raw, 0, 0), QStringLiteral("Размер файла:")),
              QString::number(bytes.size()) + QStringLiteral(" байт(а)"));
    // The replacement is built with 3 in place of 75, so its size differs and a size taken from
    // the disk again would fail the check.
    ASSERT_TRUE(TestFiles::WriteBytes(path, W::V4File(false, 0xcd, 3)));
    EXPECT_EQ(ValueOf(RawFileInfo::Build(raw, 0, 0), QStringLiteral("Размер файла:")),
              QString::number(bytes.size()) + QStringLiteral(" байт(а)"));
}

TEST(RawFileInfo, NotLoadedAndNoBatteryRecords)
{
    TRawData none;
    const auto lines = RawFileInfo::Build(none, 0, 0);
    // Heading, blank line and message; the size is asserted first because lines[2] is read next.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].Value, QStringLiteral("Файл не загружен."));

    // Without the per-minute records (view not prepared) both battery lines read "-".
    const QString path = Scratch(QStringLiteral("nobat.raw"));
    ASSERT_TRUE(TestFiles::WriteBytes(path, W::V5File(0x1234, 1, 1000, 100)));
    TRawData raw;
    ASSERT_EQ(raw.Load(path, 120), 0);
    const auto loaded = RawFileInfo::Build(raw, 0, 0);
    EXPECT_EQ(ValueOf(loaded, QStringLiteral("ID файла:")), QStringLiteral("00001234"));
    EXPECT_EQ(ValueOf(loaded, QStringLiteral("Мин. уровень батареи:")), QStringLiteral("-"));
    EXPECT_EQ(ValueOf(loaded, QStringLiteral("Макс. уровень батареи:")), QStringLiteral("-"));
}

TEST(RawFileInfoForm, BoldValuesCopyAndEscape)
{
    TestApp::EnsureApp();
    // The recording and the host are declared before the form, so they are destroyed after it.
    TRawData none;
    Host host;
    TRawFileInfoForm form(nullptr, &host, none);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Инфо"));
    EXPECT_EQ(form.RichEdit1->toPlainText(), QStringLiteral("Информация о файле:\n\nФайл не загружен."));
    QTextCursor c(form.RichEdit1->document());
    c.movePosition(QTextCursor::End);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    c.movePosition(QTextCursor::Start);
    // charFormat describes the character before the cursor, so one step right from the start tests
    // the heading's first letter, as the end position tests the message's last.
    c.movePosition(QTextCursor::Right);
    EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);

    // With nothing selected the whole text is copied; with a selection, only that part.
    form.ButtonCopyInfoClick();
    EXPECT_EQ(QApplication::clipboard()->text(), form.RichEdit1->toPlainText());
    QTextCursor sel = form.RichEdit1->textCursor();
    sel.setPosition(0);
    sel.setPosition(10, QTextCursor::KeepAnchor);
    // textCursor returns a copy, so the selection of the first ten characters takes effect only
    // once it is set back.
    form.RichEdit1->setTextCursor(sel);
    form.ButtonCopyInfoClick();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Информация"));

    form.show();
    form.RichEdit1->setFocus();
    // The key goes to the text field, which has the focus, and must still close the dialog.
    QTest::keyClick(form.RichEdit1, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(RawFileInfoForm, FrameButtonOpensTheWindowModally)
{
    TestApp::EnsureApp();
    TFullEcgFrame frame(nullptr);
    QString caption;
    // Queued before the click, because the click does not return while the modal window is open;
    // the timer fires inside that window's event loop.
    QTimer::singleShot(0, [&] {
        if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            caption = w->windowTitle();
            // Ends the modal loop so that the click below can return. If no dialog is found, the
            // caption stays empty and the last check fails.
            w->reject();
        }
    });
    frame.ButtonRawFileInfo->click();
    EXPECT_EQ(caption, QStringLiteral("Инфо"));
}
