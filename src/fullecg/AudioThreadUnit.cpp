/*
 * Streams a PCM note from memory to a wave output through a ring of equal buffers. Control arrives
 * through one atomic request slot and a separate seek flag, and leaves through the atomic state
 * and position. Each turn first advances the current state, then serves the request, then
 * publishes the position. The device is opened by a play request and closed by a stop, an error,
 * the end of the note or destruction. The note must be set before the play request and its bytes
 * must stay alive until the device is closed.
 */
#include "AudioThreadUnit.h"

#include "VoiceRecordUnit.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

const char *const kBadVoiceFormatText = "Неверный формат звуковой заметки";

namespace {

// A failure of one step: its text becomes the error text, the device closes
// and the state becomes 3.
struct TAudioFailure
{
    QString Text;
};

} // namespace

// These limits also bound the arithmetic that follows: a frame is 1 to 4 bytes, and a buffer is at
// most 48000 / 20 * 4 = 9600 bytes.
bool IsPlayableVoiceFormat(uint16_t formatTag, int channels, int bitsPerSample, int64_t sampleRate)
{
    return formatTag == 1 && channels >= 1 && channels <= 2 && (bitsPerSample == 8 || bitsPerSample == 16) &&
           sampleRate >= 8000 && sampleRate <= 48000;
}

// 8000 Hz mono 8-bit gives 400 bytes, and 44100 Hz stereo 16-bit gives 2205 frames of 4 bytes, or
// 8820. Rounding is done in frames, so a buffer never ends inside one.
int64_t TAudioThread::BufferSizeFor(uint8_t channels, uint8_t bitsPerSample, int64_t sampleRate)
{
    const int64_t frame = int64_t(channels) * (bitsPerSample / 8);
    return std::max<int64_t>(sampleRate / 20, 1) * frame;
}

TAudioThread::TAudioThread(std::unique_ptr<TWaveOut> output, TStart start)
    : Output(std::move(output)), Manual(start == TStart::Manual)
{
    if (!Manual)
        QThread::start();
}

// Stopped is set first so that a poster waiting for the slot gives up. The thread must have
// finished before the members it uses are destroyed, and it closes the device itself on its way
// out. Without a running thread that falls to the destructor.
TAudioThread::~TAudioThread()
{
    Stopped.store(true, std::memory_order_release);
    if (!Manual) {
        requestInterruption();
        wait();
    } else {
        CloseDevice();
    }
}

// Only the pointer to the sound is kept, so the caller's array must outlive playback. The rate is
// capped before the cast, since a huge unsigned value would turn negative; the capped value is
// still refused when the device opens.
void TAudioThread::SetNote(const TAudioRecord &record, const QByteArray *audio)
{
    FormatTag = record.FormatTag();
    Channels = record.Channels();
    BitsPerSample = record.BitsPerSample();
    SampleRate = static_cast<int32_t>(std::min<uint32_t>(record.SampleRate(), INT32_MAX));
    Audio = audio;
}

// The slot holds one request and is freed only after that request was served, so a second post
// also waits for the first to take effect. Testing the slot and filling it are separate steps,
// which relies on a single posting thread.
bool TAudioThread::PostRequest(int32_t request, int32_t argument)
{
    while (Request.load(std::memory_order_acquire) != RequestNone) {
        if (Stopped.load(std::memory_order_acquire))
            return false;
        // Nobody else turns a hand-driven thread: the wait is the turn it
        // would have taken.
        if (Manual)
            Turn();
        else
            QThread::usleep(500);
    }
    if (Stopped.load(std::memory_order_acquire))
        return false;
    // The argument goes in before the request is released. The acquiring load in Turn then sees
    // the argument that belongs to the request.
    RequestArg.store(argument, std::memory_order_relaxed);
    Request.store(request, std::memory_order_release);
    return true;
}

// Does not touch the device: it leaves a target for the next play or pause step. Several seeks
// within one turn collapse into the last one. The target is stored before the flag for the same
// reason as a request's argument.
void TAudioThread::Seek(int64_t offset)
{
    const int32_t s = GetState();
    if ((s != StatePlaying && s != StatePaused) || !Audio)
        return;
    const int64_t size = Audio->size();
    SeekTarget.store(std::clamp<int64_t>(offset, 0, std::max<int64_t>(size - 1, 0)), std::memory_order_relaxed);
    SeekPending.store(true, std::memory_order_release);
}

void TAudioThread::run()
{
    Execute();
}

// The device is opened, fed and closed on this thread, so the final close belongs here after the
// loop and not in the destructor.
void TAudioThread::Execute()
{
    while (!isInterruptionRequested() && !Stopped.load(std::memory_order_acquire)) {
        Turn();
        if (Output)
            Output->Pump();
        QThread::msleep(10);
    }
    CloseDevice();
}

// TAudioFailure does not derive from std::exception, so it reaches the handlers that enter the
// error state, not the one in Turn that ends the thread.
void TAudioThread::Raise(const QString &text)
{
    throw TAudioFailure{text};
}

// There are two levels of failure. A failed step closes the device and leaves the thread serving,
// so a later play request can try again. Any std::exception stops the thread for good, and
// PostRequest returns false from then on.
void TAudioThread::Turn()
{
    try {
        try {
            switch (State.load(std::memory_order_relaxed)) {
            case StatePlaying: PlayStep(); break;
            case StatePaused: PauseStep(); break;
            case StateIdle:
            case StateError: break;
            default: Raise(QStringLiteral("Ошибка состояния аудио потока"));
            }
        } catch (const TAudioFailure &f) {
            // The text is written before the state is released, so a reader that sees StateError
            // also sees its text.
            ErrorText = f.Text;
            CloseDevice();
            State.store(StateError, std::memory_order_release);
        }
        const int32_t request = Request.load(std::memory_order_acquire);
        if (request != RequestNone) {
            ServeRequest(request, RequestArg.load(std::memory_order_relaxed));
            // Cleared only after serving, so a poster that finds the slot free knows the previous
            // request has been carried out.
            Request.store(RequestNone, std::memory_order_release);
        }
        UpdatePosition();
    } catch (const std::exception &e) {
        ErrorText = QStringLiteral("Неизвестная ошибка: ") + QString::fromLocal8Bit(e.what());
        State.store(StateError, std::memory_order_release);
        Stopped.store(true, std::memory_order_release);
        requestInterruption();
        CloseDevice();
    }
}

void TAudioThread::EnterState(int32_t state)
{
    // A reader that sees the new state sees the position the output had
    // when it was taken: a pause shows where the note stopped, not where it
    // stood a turn earlier.
    UpdatePosition();
    State.store(state, std::memory_order_release);
}

// A request that does not fit the state is dropped without an error, such as a pause while idle.
// Stop is accepted in every state and also clears an error.
void TAudioThread::ServeRequest(int32_t request, int32_t argument)
{
    const int32_t state = State.load(std::memory_order_relaxed);
    try {
        switch (request) {
        case RequestPlay:
            // Play from the error state opens the device anew, and from a pause it resumes the
            // open one. While already playing it does nothing.
            if (state == StateIdle || state == StateError) {
                OpenDevice();
                EnterState(StatePlaying);
            } else if (state == StatePaused) {
                if (!Output->Restart())
                    Raise(QStringLiteral("Ошибка при запуске воспроизведения"));
                EnterState(StatePlaying);
            }
            break;
        case RequestPause:
            if (state == StatePlaying) {
                if (!Output->Pause())
                    Raise(QStringLiteral("Ошибка при установке паузы"));
                EnterState(StatePaused);
            }
            break;
        case RequestStop:
            if (state == StatePlaying || state == StatePaused)
                CloseDevice();
            State.store(StateIdle, std::memory_order_release);
            break;
        case RequestVolume:
            // Changes only the open device. The Volume member stays as it was and is applied again
            // at the next open.
            if (state == StatePlaying || state == StatePaused)
                SetVolume(argument);
            break;
        case RequestRepeatOn:
        case RequestRepeatOff:
            if (state == StatePlaying || state == StatePaused)
                Repeat.store(request == RequestRepeatOn);
            break;
        default: break;
        }
    } catch (const TAudioFailure &f) {
        ErrorText = f.Text;
        // OpenDevice may fail halfway. CloseDevice undoes just the part that DeviceOpen, Prepared
        // and VolumeSaved record as done.
        CloseDevice();
        State.store(StateError, std::memory_order_release);
    }
}

// Acquires in steps and records each one as soon as it succeeds, so that a Raise at any point
// leaves flags CloseDevice can rely on. The format is checked before the buffer size is derived
// from it.
void TAudioThread::OpenDevice()
{
    DeviceOpen = false;
    Prepared.fill(false);
    BufferMemory.clear();
    if (!Audio || !Output)
        Raise(QStringLiteral("Ошибка состояния данных звука"));
    // The format comes from the note's descriptor: check it before it sizes
    // anything or reaches the sound system.
    if (!IsPlayableVoiceFormat(FormatTag, Channels, BitsPerSample, SampleRate))
        Raise(QString::fromUtf8(kBadVoiceFormatText));
    BufferSize = BufferSizeFor(Channels, BitsPerSample, SampleRate);
    try {
        BufferMemory.assign(static_cast<size_t>(BufferSize * TWaveOut::kBuffers), 0);
    } catch (const std::bad_alloc &) {
        Raise(QStringLiteral("Ошибка получения памяти под звуковой буфер"));
    }
    Format.FormatTag = FormatTag;
    Format.Channels = Channels;
    Format.SamplesPerSec = static_cast<uint32_t>(SampleRate);
    Format.BitsPerSample = BitsPerSample;
    // For 16-bit stereo at 44100 Hz a block is 4 bytes and the rate is 176400 bytes per second.
    Format.BlockAlign = static_cast<uint16_t>((BitsPerSample / 8) * Channels);
    Format.AvgBytesPerSec = Format.BlockAlign * Format.SamplesPerSec;
    if (!Output->Open(DeviceNumber, Format)) {
        BufferMemory.clear();
        Raise(QStringLiteral("Ошибка при открытии звуковой карты"));
    }
    DeviceOpen = true;
    for (int32_t i = 0; i < TWaveOut::kBuffers; ++i) {
        if (!Output->Prepare(i, static_cast<int32_t>(BufferSize)))
            Raise(QStringLiteral("Ошибка подготовки звукового буфера"));
        Prepared[i] = true;
    }
    // The device's own level must be read before the note's volume overwrites it, because
    // CloseDevice puts it back.
    VolumeSaved = Output->GetVolume(SavedDeviceVolume);
    SetVolume(Volume);
    BufferIndex = 0;
    ReadPosition = 0;
    BasePosition = 0;
    SeekPending.store(false, std::memory_order_relaxed);
}

// Undoes OpenDevice in reverse: the output is reset, its volume restored, prepared buffers
// released, and only then is it closed. The memory goes last because Write was given pointers into
// it. With no device open it just clears the fields.
void TAudioThread::CloseDevice()
{
    if (DeviceOpen && Output) {
        Output->Reset();
        if (VolumeSaved)
            Output->SetVolume(SavedDeviceVolume);
        for (int32_t i = 0; i < TWaveOut::kBuffers; ++i)
            if (Prepared[i])
                Output->Unprepare(i);
        Output->Close();
    }
    DeviceOpen = false;
    VolumeSaved = false;
    Prepared.fill(false);
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(BufferMemory);
    BufferIndex = 0;
    ReadPosition = 0;
    BasePosition = 0;
    SeekPending.store(false, std::memory_order_relaxed);
    Position.store(0, std::memory_order_relaxed);
}

void TAudioThread::ServeSeek()
{
    if (!SeekPending.load(std::memory_order_acquire))
        return;
    // The flag is lowered before the target is read, so a Seek arriving in between raises it again
    // and is served next turn instead of being lost.
    SeekPending.store(false, std::memory_order_relaxed);
    if (!Output->Reset())
        Raise(QStringLiteral("Ошибка сброса состояния"));
    // BasePosition is added to the output's own count of played bytes: after a seek to 4000, a
    // count of 800 is published as 4800.
    ReadPosition = BasePosition = SeekTarget.load(std::memory_order_relaxed);
}

// Fills at most one buffer per turn, in ring order, so the four 50 ms buffers are queued over the
// first four turns. An empty note copies nothing and goes straight to the end check.
void TAudioThread::PlayStep()
{
    ServeSeek();
    const int64_t size = Audio ? Audio->size() : 0;
    if (Output->IsDone(BufferIndex) && ReadPosition < size) {
        uint8_t *buffer = BufferMemory.data() + BufferIndex * BufferSize;
        // A 1000-byte note in 400-byte buffers is read as 400, 400 and 200. ReadPosition advances
        // by these amounts and so ends exactly at the note's size.
        const int64_t n = std::min(BufferSize, size - ReadPosition);
        std::memcpy(buffer, Audio->constData() + ReadPosition, static_cast<size_t>(n));
        std::memset(buffer + n, 0, static_cast<size_t>(BufferSize - n));
        if (!Output->Write(BufferIndex, buffer, static_cast<int32_t>(BufferSize)))
            Raise(QStringLiteral("Ошибка записи данных звука"));
        ReadPosition += n;
        BufferIndex = (BufferIndex + 1) % TWaveOut::kBuffers;
    }
    // The note ends once all of it was handed over and played. Every buffer
    // back before that is an output that ran dry, or one whose clock ran
    // ahead of the sound (a busy machine held this thread off): it is fed on.
    if (ReadPosition < size)
        return;
    for (int32_t i = 0; i < TWaveOut::kBuffers; ++i)
        if (!Output->IsDone(i))
            return;
    // All buffers are back here, so a repeat can carry on with whichever buffer is next and only
    // the read and base positions return to 0.
    if (Repeat.load()) {
        if (!Output->Reset())
            Raise(QStringLiteral("Ошибка сброса состояния"));
        ReadPosition = BasePosition = 0;
    } else {
        CloseDevice();
        State.store(StateIdle, std::memory_order_release);
    }
}

// A seek is served during a pause too, but no sound is written until play resumes.
void TAudioThread::PauseStep()
{
    ServeSeek();
}

// The percentage becomes a 16-bit level written to both halves of the word: 50 gives 32767, or
// 0x7FFF7FFF.
void TAudioThread::SetVolume(int32_t v)
{
    if (!DeviceOpen)
        return;
    v = std::clamp(v, 0, 100);
    const auto w = static_cast<uint32_t>(v * 65535 / 100);
    Output->SetVolume(w | w << 16);
}

void TAudioThread::UpdatePosition()
{
    int64_t played = 0;
    if (DeviceOpen && Output->GetPosition(played))
        Position.store(BasePosition + played, std::memory_order_relaxed);
    else
        Position.store(0, std::memory_order_relaxed);
}
