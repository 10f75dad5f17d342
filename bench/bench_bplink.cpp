// Full read-out of a blood-pressure recorder holding 300 measurements, through
// the real port class and a simulated recorder on a pseudo terminal (no baud
// limit), and the card written from it. Counters: bytes moved on the line.
#include "BpRecorderSim.h"
#include "FastPortClock.h"

#include "Common/ConfigFileFormat.h"
#include "bplink/BpRecorderReadout.h"
#include "bplink/Kx40ComPortUnit.h"
#include "bplink/PresCardWriter.h"
#include "bplink/Rt22mComPortUnit.h"
#include "platform/SerialPort.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// RunReadOut compares the list it gets with this number, so each simulated recorder has to be
// filled with exactly this many measurements.
constexpr int kMeasurements = 300;

// The measurements lie 900 seconds apart: the last, i = 299, comes 269,100 seconds after the
// first, at 11:45 on 15 May. OscSad cycles through 110 to 149.
std::vector<Rt22mSimMeasurement> Rt22mMeasurements()
{
    std::vector<Rt22mSimMeasurement> list;
    for (int i = 0; i < kMeasurements; ++i) {
        Rt22mSimMeasurement m;
        m.When = QDateTime(QDate(2016, 5, 12), QTime(9, 0)).addSecs(qint64(i) * 900);
        m.OscSad = 110 + i % 40;
        // About 40 seconds of every channel: cuff pressure, pulsations, two ECG
        // leads, three accelerometer axes, Korotkoff sounds, battery, marks, bell.
        m.Channels = Rt22mRecorderSim::StandardChannels(40, i);
        list.push_back(std::move(m));
    }
    return list;
}

// Times a whole read-out with a new port in each iteration, while one simulator serves them all.
// COM9 is mapped to the simulator's terminal first, because the callers' `read` functions ask for
// the port by that name.
template <class Port, class Sim, class Read>
void RunReadOut(benchmark::State &state, Sim &sim, bool fastClock, Read read)
{
    SerialPortNames::SetExplicitMappings("COM9=" + sim.SlavePath());
    sim.Start();
    qint64 moved = 0;
    for (auto _ : state) {
        // Declared before the port and so destroyed after it: in the fast mode the port is given a
        // pointer to this clock. In the other mode the clock is made but not attached.
        FastPortClock clock(std::chrono::milliseconds(50), std::chrono::microseconds(300), 10);
        Port port;
        if (fastClock) {
            port.SetClock(&clock);
            sim.HoldClock(clock, port);
        }
        // Taken again in each iteration, so that `moved` is the traffic of one read-out, both
        // directions added.
        const qint64 before = sim.BytesFromProgram() + sim.BytesToProgram();
        TBpRecorderData data;
        if (read(port, data) != 0 || data.MeasurementList.size() != kMeasurements)
            state.SkipWithError("read-out failed");
        moved = sim.BytesFromProgram() + sim.BytesToProgram() - before;
    }
    sim.Stop();
    state.counters["bytes_moved"] = double(moved);
    state.SetBytesProcessed(int64_t(state.iterations()) * moved);
}

void BM_Rt22mReadOut(benchmark::State &state)
{
    // Static, so the channel data is built once and shared by the runs of both arguments, outside
    // the timed loop.
    static const auto measurements = Rt22mMeasurements();
    Rt22mRecorderSim sim;
    sim.Series1 = measurements;
    RunReadOut<TRT22MComPort>(state, sim, state.range(0) != 0, [](TSerialPort &port, TBpRecorderData &data) {
        TBpDeviceTexts texts;
        QString error;
        return BpRecorderReadout::ReadRt22mRecorder(port, "COM9", {}, data, texts, error);
    });
}
// 0: the program's own pace (5 ms per polling turn); 1: test clock, pauses shortened.
BENCHMARK(BM_Rt22mReadOut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Kx40ReadOut(benchmark::State &state)
{
    Kx40RecorderSim sim;
    // Four measurements an hour make 96 a day, so i / 96 steps the day: i = 299 gives day 15,
    // 02:45.
    for (int i = 0; i < kMeasurements; ++i) {
        Kx40SimMeasurement m;
        m.Day = 12 + i / 96;
        m.Hour = (i / 4) % 24;
        m.Minute = (i % 4) * 15;
        sim.Measurements.push_back(m);
    }
    RunReadOut<TKX40ComPort>(state, sim, state.range(0) != 0, [](TSerialPort &port, TBpRecorderData &data) {
        QString error;
        return BpRecorderReadout::ReadKx40Recorder(port, "COM9", {}, data, error);
    });
}
// Wall time is reported because waiting for the line uses hardly any processor time.
BENCHMARK(BM_Kx40ReadOut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Rt22mCardWrite(benchmark::State &state)
{
    TBpRecorderData data;
    data.ChosenType = brtRt22m;
    for (const auto &m : Rt22mMeasurements())
        data.MeasurementList << Rt22mRecorderSim::MakeBlock(m);
    // The throughput is counted in bytes of recorder blocks going in, not in the size of the XML
    // written.
    qint64 bytes = 0;
    for (const QByteArray &b : data.MeasurementList)
        bytes += b.size();
    QTemporaryDir dir;
    TConfigFile config;
    TRegAdDescription page;
    for (auto _ : state)
        PresCardWriter::WritePresCardXml(dir.path() + "/card.bpm", PresCardWriter::FillDescriptionList(page), 3, data,
                                         config);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_Rt22mCardWrite)->Unit(benchmark::kMillisecond);

} // namespace
