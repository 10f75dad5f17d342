// A full recorder memory read-out through the simulated COM recorder (the
// memory monitor on a pseudo-terminal): the worker thread's connect,
// directory, banked reads in 2 KB pieces and the cut into streams. Bytes per
// second is the line's payload; "protocol_wait_ms" is the time the monitor
// protocol itself prescribes (pauses after program writes, bank switches and
// runs), which a real recorder adds on top of the 9600-baud transfer and
// which the simulator's clock counts without sleeping through it;
// "line_s_at_9600" is what the payload alone takes on the real line, and
// "x_line_time" what the whole read-out would take there (every byte that
// crossed the line, both ways, plus the protocol's own waits) as a multiple
// of that.
#include "ecglink/ComVornUnit.h"
#include "ecglink/ReadDeviceThreadUnit.h"
#include "platform/SerialPort.h"

#include "EcgRecorderSims.h"
#include "FastPortClock.h"
#include "RecorderImage.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ComMemoryReadOut(benchmark::State &state)
{
    const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(int(state.range(0)), 200, 9);
    const QByteArray image = RecorderImage::BuildImage(content.Streams());
    TRecorderDirectory dir;
    dir.ParseImage(image);
    qint64 areaBytes = 0;
    for (int i = 0; i < dir.EntryCount(); ++i)
        areaBytes += dir.Entry(i).Length;

    int64_t waitedMs = 0;
    uint64_t lineBytes = 0;
    int pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // As the tests wire the monitor: the port's time-outs hold still while
        // the recorder owes an answer, and the recorder sees where the host
        // paused after the data of a write (the write has no length field).
        FastPortClock portClock{std::chrono::milliseconds(2), std::chrono::microseconds(1000)};
        TSimLinkClock clock(2);
        TComRecorderSim sim(image);
        sim.HoldClock(portClock);
        clock.OnAdvance.push_back([&sim](int64_t) { sim.HostPaused(); });
        sim.Start();
        SerialPortNames::SetExplicitMappings(QStringLiteral("COM9=") + sim.SlavePath());
        TComVornDevice device(sim.MakePort(&portClock), clock);
        TReadDeviceThread thread(clock);
        thread.PortKind = 1;
        thread.ComPortNumber = 9;
        thread.ComDevice = &device;
        state.ResumeTiming();

        thread.start();
        thread.wait();
        if (thread.Result != 1) {
            state.SkipWithError("read-out failed");
            break;
        }
        waitedMs += clock.NowMs();
        lineBytes += sim.BytesFromHost() + sim.BytesToHost();
        pieces = thread.Total;
    }
    SerialPortNames::SetExplicitMappings({});
    state.SetBytesProcessed(int64_t(state.iterations()) * areaBytes);
    state.counters["area_bytes"] = double(areaBytes);
    state.counters["pieces"] = pieces;
    // The same bytes on a real line: 11 bits a byte at 9600 baud.
    const double lineS = double(areaBytes) * 11 / 9600;
    state.counters["line_s_at_9600"] = lineS;
    const double runs = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["x_line_time"] = (double(lineBytes) / runs * 11 / 9600 + double(waitedMs) / runs / 1000) / lineS;
    state.counters["protocol_wait_ms"] =
        benchmark::Counter(double(waitedMs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ComMemoryReadOut)->Arg(120)->Arg(1440)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
