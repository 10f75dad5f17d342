/*
 * Records what the test sink of a PulseAudio server plays and measures it. TSinkLock keeps other
 * test processes off the sink, SinkDeviceNumber finds it among Qt's outputs, and TMonitorRecording
 * collects its monitor through parec. One channel's samples then go to the measuring functions,
 * while Tone16 makes sound of known pitch to play. Wait for Started before playing, or the
 * beginning of the sound may be lost.
 */
#include "SoundServer.h"

#include "WaitFor.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QtEndian>

#include <sys/file.h>

#include <csignal>
#include <execinfo.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SoundServer {

const char *const kSinkName = "vorn_test_sink";
const char *const kSinkDescription = "VornDesk test output";

namespace {

// The server's socket, from PULSE_SERVER ("unix:/path/native").
QString SocketPath()
{
    QString server = qEnvironmentVariable("PULSE_SERVER");
    // "unix:/run/a" becomes "/run/a". An unset variable gives an empty path, which callers take as
    // no server.
    if (server.startsWith(QLatin1String("unix:")))
        server = server.mid(5);
    return server;
}

// The abort may come from inside malloc, so only calls that do not allocate are used here: write
// and backtrace_symbols_fd, not stdio.
void OnAbort(int signal)
{
    static const char head[] = "\n*** abort: the aborting thread's stack ***\n";
    (void)!::write(STDERR_FILENO, head, sizeof head - 1);
    void *frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    // With the default action back, the raised signal ends the process as an abort instead of
    // coming back here.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void PrintStackOnAbort()
{
    // backtrace() loads libgcc on its first call: not inside the handler.
    void *warm[1];
    ::backtrace(warm, 1);
    std::signal(SIGABRT, OnAbort);
}

bool Reachable()
{
    // Without PULSE_SERVER, pactl would ask the user's default sound server.
    if (SocketPath().isEmpty())
        return false;
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    if (!pactl.waitForFinished(20000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return false;
    return pactl.readAllStandardOutput().contains(kSinkName);
}

QString NotReachableText()
{
    return QStringLiteral("no test sound server at PULSE_SERVER=\"%1\": run the tests through scripts/test.sh, "
                          "which starts one (scripts/sound-server.sh)")
        .arg(qEnvironmentVariable("PULSE_SERVER"));
}

// Gives the sink's index in Qt's list of outputs, or -1 when it has not appeared by the end of the
// wait.
int SinkDeviceNumber()
{
    int number = -1;
    // The outputs arrive from the server a moment after the first look.
    TestWait::WaitFor([&number] {
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        for (int i = 0; i < outputs.size(); ++i)
            if (outputs[i].id() == kSinkName)
                number = i;
        return number >= 0;
    });
    return number;
}

// Waits without a time limit until no other process holds the lock. With no server, or when the
// file cannot be opened, it goes on without one.
TSinkLock::TSinkLock()
{
    const QString socket = SocketPath();
    if (socket.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(QFileInfo(socket).absolutePath() + QStringLiteral("/vorn-tests.lock"));
    Fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A signal can interrupt the wait with EINTR; just that case is tried again.
    if (Fd >= 0)
        while (::flock(Fd, LOCK_EX) != 0 && errno == EINTR) {
        }
}

TSinkLock::~TSinkLock()
{
    // Closing the descriptor releases the lock. The file stays, so later processes lock the same
    // one.
    if (Fd >= 0)
        ::close(Fd);
}

TMonitorRecording::TMonitorRecording(int rate, int channels)
    : SampleRate(rate), Channels(channels), Parec(std::make_unique<QProcess>())
{
    Parec->start(QStringLiteral("parec"),
                 {QStringLiteral("--device=%1.monitor").arg(QLatin1String(kSinkName)), QStringLiteral("--raw"),
                  QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate),
                  QStringLiteral("--channels=%1").arg(channels), QStringLiteral("--latency-msec=10")});
}

TMonitorRecording::~TMonitorRecording()
{
    Parec->kill();
    Parec->waitForFinished(10000);
}

void TMonitorRecording::Take()
{
    Data += Parec->readAllStandardOutput();
}

// Silence counts too: any bytes show that the recording runs.
bool TMonitorRecording::Started()
{
    return TestWait::WaitFor([this] {
        Take();
        return !Data.isEmpty();
    }, 20000);
}

int64_t TMonitorRecording::Frames()
{
    Take();
    // A stereo frame takes 4 bytes, so 4098 bytes give 1024 frames; a frame that is not yet whole
    // is left out.
    return Data.size() / (2 * Channels);
}

std::vector<int16_t> TMonitorRecording::Channel(int channel)
{
    const int64_t frames = Frames();
    std::vector<int16_t> out(static_cast<size_t>(frames));
    const auto *p = reinterpret_cast<const uchar *>(Data.constData());
    // Samples are interleaved: with 2 channels, frame 3 of channel 1 starts at byte (3 * 2 + 1) *
    // 2 = 14.
    for (int64_t i = 0; i < frames; ++i)
        out[size_t(i)] = qFromLittleEndian<int16_t>(p + (i * Channels + channel) * 2);
    return out;
}

namespace {

// RMS of each whole 10 ms window.
std::vector<double> WindowRms(const std::vector<int16_t> &samples, int rate)
{
    // At 48000 Hz a window is 480 samples. The minimum of 1 keeps the loop moving at rates below
    // 100.
    const size_t w = size_t(std::max(rate / 100, 1));
    std::vector<double> out;
    for (size_t at = 0; at + w <= samples.size(); at += w) {
        double sum = 0;
        for (size_t i = at; i < at + w; ++i)
            sum += double(samples[i]) * samples[i];
        out.push_back(std::sqrt(sum / double(w)));
    }
    return out;
}

} // namespace

// Quiet gaps between the first and last loud window count as part of the span. At 48000 Hz, with
// windows 2 and 5 loud, it runs from 960 to 2880.
TSpan SoundSpan(const std::vector<int16_t> &samples, int rate, double rmsThreshold)
{
    const std::vector<double> rms = WindowRms(samples, rate);
    const int64_t w = std::max(rate / 100, 1);
    TSpan span;
    bool any = false;
    for (size_t i = 0; i < rms.size(); ++i) {
        if (rms[i] <= rmsThreshold)
            continue;
        if (!any)
            span.Begin = int64_t(i) * w;
        span.End = int64_t(i + 1) * w;
        any = true;
    }
    return span;
}

// Leaves the gaps out: two loud windows of 480 give 960.
int64_t SoundingSamples(const std::vector<int16_t> &samples, int rate, double rmsThreshold)
{
    const std::vector<double> rms = WindowRms(samples, rate);
    return std::count_if(rms.begin(), rms.end(), [rmsThreshold](double r) { return r > rmsThreshold; }) *
           int64_t(std::max(rate / 100, 1));
}

double ToneFrequency(const std::vector<int16_t> &samples, int rate, int64_t begin, int64_t end)
{
    begin = std::clamp<int64_t>(begin, 0, int64_t(samples.size()));
    end = std::clamp<int64_t>(end, begin, int64_t(samples.size()));
    // Rising zero crossings, placed between samples by linear interpolation.
    double first = -1, last = -1;
    int64_t count = 0;
    for (int64_t i = begin + 1; i < end; ++i) {
        const double a = samples[size_t(i - 1)], b = samples[size_t(i)];
        if (a < 0 && b >= 0) {
            // Values -100 at sample 9 and 300 at sample 10 put the crossing at 9 + 100 / 400 =
            // 9.25.
            const double at = double(i - 1) + (-a) / (b - a);
            if (first < 0)
                first = at;
            last = at;
            ++count;
        }
    }
    // One crossing bounds no period, and the division below would be by zero.
    if (count < 2)
        return 0;
    // 11 crossings enclose 10 periods: over 480 samples at 48000 Hz that is 10 * 48000 / 480 =
    // 1000 Hz.
    return double(count - 1) * rate / (last - first);
}

double Rms(const std::vector<int16_t> &samples, int64_t begin, int64_t end)
{
    begin = std::clamp<int64_t>(begin, 0, int64_t(samples.size()));
    end = std::clamp<int64_t>(end, begin, int64_t(samples.size()));
    if (end == begin)
        return 0;
    double sum = 0;
    for (int64_t i = begin; i < end; ++i)
        sum += double(samples[size_t(i)]) * samples[size_t(i)];
    return std::sqrt(sum / double(end - begin));
}

// Makes one channel per frequency, interleaved as 16-bit little-endian.
QByteArray Tone16(int rate, const std::vector<double> &frequencies, double seconds, double amplitude)
{
    const int channels = int(frequencies.size());
    const int64_t frames = int64_t(std::llround(seconds * rate));
    QByteArray out(qsizetype(frames * channels * 2), Qt::Uninitialized);
    auto *p = reinterpret_cast<uchar *>(out.data());
    // The cap of 0.8 keeps the peak at about 26214, within int16_t's range.
    const double peak = std::min(amplitude, 0.8) * 32767.0;
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double v = peak * std::sin(2 * std::numbers::pi * frequencies[size_t(c)] * double(i) / rate);
            qToLittleEndian<int16_t>(int16_t(std::lround(v)), p + (i * channels + c) * 2);
        }
    return out;
}

} // namespace SoundServer
