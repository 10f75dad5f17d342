#pragma once
// Real sound output in tests: the test command runs a private PulseAudio
// server with a null sink for the run (scripts/sound-server.sh) and points
// PULSE_SERVER at it. A test plays through the program's own output to that
// sink and records the sink's monitor with parec, so what it checks is the
// sound that actually left the program.
#include <QByteArray>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace SoundServer {

// The null sink the test command's server offers, by its PulseAudio name
// and the description that sound outputs show to the user.
extern const char *const kSinkName;
extern const char *const kSinkDescription;

// An abort inside the sound stack (Qt Multimedia, libpulse) leaves only
// "Subprocess aborted" in a test log: from the first call on, an abort first
// prints the aborting thread's stack to standard error.
void PrintStackOnAbort();

// True when a sound server answers at PULSE_SERVER (pactl info).
bool Reachable();
// Why the real-sound tests cannot run, for their failure message.
QString NotReachableText();

// Place of the test sink in QMediaDevices::audioOutputs() (the player's
// device numbers), or -1.
int SinkDeviceNumber();

// Tests that play into the one test sink take turns across processes, so
// no recording hears another test's note.
class TSinkLock
{
public:
    TSinkLock();
    ~TSinkLock();
    TSinkLock(const TSinkLock &) = delete;
    TSinkLock &operator=(const TSinkLock &) = delete;

private:
    int Fd = -1;
};

// Records the test sink's monitor as signed 16-bit samples, interleaved.
class TMonitorRecording
{
public:
    TMonitorRecording(int rate, int channels);
    ~TMonitorRecording();

    // Waits until parec delivers data (the stream is running).
    bool Started();
    // Samples of one channel recorded so far.
    std::vector<int16_t> Channel(int channel);
    // Frames recorded so far.
    int64_t Frames();
    int Rate() const { return SampleRate; }

private:
    void Take();
    int SampleRate;
    int Channels;
    std::unique_ptr<QProcess> Parec;
    QByteArray Data;
};

// Where a channel sounds: the first and one past the last sample whose
// 10 ms window has an RMS above the threshold; {0, 0} when it never does.
struct TSpan
{
    int64_t Begin = 0;
    int64_t End = 0;
    int64_t Length() const { return End - Begin; }
};
TSpan SoundSpan(const std::vector<int16_t> &samples, int rate, double rmsThreshold = 300.0);
// Sound time: the number of 10 ms windows above the threshold, in samples.
int64_t SoundingSamples(const std::vector<int16_t> &samples, int rate, double rmsThreshold = 300.0);
// Frequency of a tone from its zero crossings over [begin, end).
double ToneFrequency(const std::vector<int16_t> &samples, int rate, int64_t begin, int64_t end);
double Rms(const std::vector<int16_t> &samples, int64_t begin, int64_t end);

// A sine tone as a note's PCM audio: 16-bit little endian, interleaved; one
// frequency per channel, at most 0.8 of full scale.
QByteArray Tone16(int rate, const std::vector<double> &frequencies, double seconds, double amplitude = 0.5);

} // namespace SoundServer
