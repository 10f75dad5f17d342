#pragma once
// A full-ECG frame shown at 1200 x 800 on a V5 recording written for the test.
#include "fullecg/FullEcgFrameUnit.h"

#include "ManualTimerSource.h"
#include "RawRecordingWriter.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

// The card window as the frame sees it: an exam started at 10:00 with the given RR intervals.
class TTestCardHost : public TFullEcgHost
{
public:
    int GetExamStartHour() const override { return 10; }
    int GetExamStartMinute() const override { return 0; }
    std::vector<int32_t> GetRrLengths() const override { return Rr; }
    std::vector<int32_t> Rr;
};

inline std::unique_ptr<TFullEcgFrame> OpenTestFrame(TTimerSource *timers, TFullEcgHost *host, int channels, int rate,
                                                    int64_t seconds, const QString &fileName)
{
    TestApp::EnsureApp();
    const QString path = QDir(TestPaths::ScratchDir()).filePath(fileName);
    EXPECT_TRUE(TestFiles::WriteBytes(path, RawRecordingWriter::V5File(7, channels, rate, seconds * 100)));
    auto frame = std::make_unique<TFullEcgFrame>(nullptr, timers);
    frame->resize(1200, 800);
    frame->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->LoadRawFile(path), 0);
    frame->SetCardView(host);
    frame->ResetView();
    QCoreApplication::processEvents();
    return frame;
}

// A frame on a V5 recording of its own, with hand-driven timers and the test card host.
struct TOpenFrame
{
    ManualTimerSource Timers;
    TTestCardHost Card;
    std::unique_ptr<TFullEcgFrame> Frame;

    TOpenFrame(int channels, int rate, int64_t seconds, const QString &fileName = QStringLiteral("card.raw"))
        : Frame(OpenTestFrame(&Timers, &Card, channels, rate, seconds, fileName))
    {
    }
};
