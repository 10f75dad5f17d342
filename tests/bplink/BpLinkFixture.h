#pragma once
// A simulated recorder on a pseudo terminal, reachable as "COM7" through the
// port-name resolver, a fast clock held still while the recorder works, and
// helpers that read the recorder and load the card written from it.
#include "BpRecorderSim.h"
#include "FastPortClock.h"
#include "TestPaths.h"

#include "Common/ConfigFileFormat.h"
#include "bpdata/PresCardDocument.h"
#include "bplink/BpRecorderReadout.h"
#include "bplink/PresCardWriter.h"
#include "platform/SerialPort.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline const QString kSimPortName = QStringLiteral("COM7");

template <class Sim>
struct SimLink {
    Sim sim;
    // Ten times the protocol's own pace: its 5 ms turns count as 50 ms.
    FastPortClock clock{std::chrono::milliseconds(50), std::chrono::microseconds(300), 10};
    QStringList log;

    SimLink()
    {
        // The recorder starts at the program's first look at its line, once
        // the test has set its script.
        SerialPortNames::SetExplicitMappings(kSimPortName + QLatin1Char('=') + sim.SlavePath());
    }
    ~SimLink()
    {
        sim.Stop();
        SerialPortNames::SetExplicitMappings({});
    }
    template <class Port>
    void Prepare(Port &port)
    {
        port.SetClock(&clock);
        sim.HoldClock(clock, port);
        port.SetLogSink([this](const QString &line) { log << line.mid(24); });
    }
};

// The description page of a typical exam.
inline TRegAdDescription SamplePage()
{
    TRegAdDescription p;
    p.PatientName = QStringLiteral("Иванов Иван");
    p.PatientAge = QStringLiteral("54");
    p.PatientSex = 1;
    p.ExamDate = QDate(2016, 5, 12);
    p.ExamTime = QTime(10, 0, 0);
    p.ExamMethod = 1;
    p.ExamMode = 3;
    p.Hand = 1;
    p.DayBegin = QTime(7, 0);
    p.NightBegin = QTime(23, 0);
    p.DeviceName = QStringLiteral("РТ-22");
    return p;
}

// Writes the card and loads it as the card window does; null on failure.
inline std::unique_ptr<TPresCardDocument> WriteAndLoad(const QString &folder, const TBpRecorderData &data,
                                                       const TRegAdDescription &page = SamplePage())
{
    const QString file = folder + QStringLiteral("/card.bpm");
    TConfigFile config;
    PresCardWriter::WritePresCardXml(file, PresCardWriter::FillDescriptionList(page), page.ExamMode, data, config);
    auto doc = std::make_unique<TPresCardDocument>();
    if (!doc->LoadPresCard(file)) {
        ADD_FAILURE() << doc->LoadErrorText.toStdString();
        return nullptr;
    }
    return doc;
}
