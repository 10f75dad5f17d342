#pragma once
// Simulated blood-pressure recorders on the master side of a pseudo terminal,
// each answering from its own thread in the recorder's wire protocol, with
// faults to inject. The program reaches them through the real port class on
// the slave side (as "COM n" through an explicit mapping, or by path).
//
// Busy() tells a FastPortClock when the recorder still owes an answer (a
// request is on its way or waits unread, or a reply is being written), so
// that test time only passes while the line is really silent.
//
// A test sets a recorder's script (its measurements, faults, texts) before
// the recorder's thread starts: the thread starts at Start() or at the
// program's first look at the line (Busy, Owes), whichever comes first, and
// so it sees everything the test set before it used the port. A script
// changed once the recorder has answered goes through Rescript.
#include "PtyPair.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class FastPortClock;
class TSerialPort;

class BpRecorderSim {
public:
    BpRecorderSim();
    virtual ~BpRecorderSim();

    QString SlavePath() const { return m_pty.SlavePath(); }
    PtyPair &Pty() { return m_pty; }
    // Starts the recorder's thread unless it runs; from any thread.
    void Start() const;
    void Stop();
    // Changes the script between two exchanges: the thread stops, `change`
    // runs, and the thread starts again if it ran.
    template <class Change>
    void Rescript(Change &&change)
    {
        const bool running = Running();
        Stop();
        change();
        if (running)
            Start();
    }
    bool Busy() const;
    // Busy, or bytes this recorder sent are on their way to `port` while the
    // port has this recorder's line open (in the kernel or in the port's
    // reader thread). Called from the thread that uses the port.
    bool Owes(const TSerialPort *port) const;
    // Makes `clock` hold still while this recorder owes `port` anything, so
    // that only true silence lets protocol time pass.
    void HoldClock(FastPortClock &clock, const TSerialPort &port);
    bool Dead() const { return m_dead; }

    // Bytes moved in each direction so far.
    qint64 BytesFromProgram() const { return m_bytesIn; }
    qint64 BytesToProgram() const { return m_bytesOut; }

    // Faults on the replies, counted from 0 over every Send of this recorder.
    struct Faults {
        int SilentFromReply = -1;   // this reply and every later one are not sent
        int GarbleReply = -1;       // one byte of this reply is inverted
        int GarbleOffset = 0;       // (from the reply's end when negative)
        int ForeignBeforeReply = -1; // bytes of some other device precede this reply
        QByteArray ForeignBytes = QByteArray("\r\nOK\r\n+CREG: 0\r\n");
        int DisconnectAtReply = -1; // the line goes dead instead of this reply
        int TruncateReply = -1;     // only the first half of this reply goes out
    };
    Faults faults;
    int RepliesSent() const { return m_replies; }

protected:
    // Consumes complete requests from `inbox` and answers them with Send.
    virtual void Handle(QByteArray &inbox) = 0;
    // Called about every 5 ms of real time while nothing arrives.
    virtual void Idle() {}
    void Send(const QByteArray &reply);
    bool Stopping() const { return m_stop; }
    // Every byte sent so far has reached the port given to HoldClock (or was
    // left on the line when the port closed).
    bool Delivered() const;
    // While set, the clock stands still unless this recorder moves it.
    std::atomic<bool> m_holding{false};
    FastPortClock *m_clock = nullptr;

private:
    const TSerialPort *m_port = nullptr;
    void Loop();

    bool Running() const;

    PtyPair m_pty;
    // Started by the first look at the line, which is const.
    mutable std::mutex m_threadMutex;
    mutable std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_dead{false};
    std::atomic<qint64> m_bytesIn{0}, m_bytesOut{0};
    std::atomic<int> m_replies{0};
};

// ---- older recorder ("РТ-22") ----

struct Kx40SimMeasurement {
    bool Abpm = true;
    int Year = 2016, Month = 5, Day = 12, Hour = 10, Minute = 30;
    int Sad = 120, Mean = 93, Dad = 80, Hr = 70, Error = 0;
    QByteArray Steps; // the 120-byte step block; a default one when empty
};

class Kx40RecorderSim final : public BpRecorderSim {
public:
    std::vector<Kx40SimMeasurement> Measurements;
    bool StreamSteps = false;   // sends every step block unasked after the first
    bool MarkLastBlock = true;  // byte 0 of the last step block is 255
    int StepBlocksToSend = -1;  // fewer blocks than measurements when >= 0
    int ShortStepBlock = -1;    // this block goes out with 60 bytes only
    int WrongTagInMeasurement = -1; // packet B of this measurement carries tag 0x0C

    // The step block the simulator sends for measurement i.
    QByteArray StepBlock(int i) const;
    static QByteArray DefaultSteps(int seed);
    // Packets A, B and C of a measurement as the line brings them.
    static QByteArray MeasurementPackets(const Kx40SimMeasurement &m);
    ~Kx40RecorderSim() override { Stop(); }

protected:
    void Handle(QByteArray &inbox) override;

private:
    void SendMeasurement(int i);
    void SendStepBlock(int i);
    enum class Phase { Idle, Measurements, WaitModeAck, WaitRecordAck, Steps };
    Phase m_phase = Phase::Idle;
    int m_identified = 0;
    int m_next = 0;
    int m_lastMode = -1;
    int m_nextBlock = 0;
};

// ---- newer recorder ("РТ-22М") ----

struct Rt22mSimChannel {
    uint32_t Kind = 9;
    int32_t Rate = 100;
    QByteArray Data; // 16-bit samples
};

struct Rt22mSimMeasurement {
    QDateTime When = QDateTime(QDate(2016, 5, 12), QTime(10, 30, 15));
    bool Abpm = true, Extraordinary = false, Repeated = false, BatteryChanged = false;
    int OscError = 0, OscSad = 121, OscMean = 94, OscDad = 81, Hr = 66;
    int KorError = 0, KorSad = 123, KorDad = 79, KorHr = 67;
    int BatteryBefore = 2900, BatteryAfter = 2850;
    std::vector<Rt22mSimChannel> Channels;
    int BlockSize = 0; // at least 1,536 and the data; 0 = just enough
};

class Rt22mRecorderSim final : public BpRecorderSim {
public:
    QString DeviceName = QStringLiteral("RT-22M ABPM");
    QString Serial = QStringLiteral("220415"), Software = QStringLiteral("2.14"), Hardware = QStringLiteral("B3");
    std::vector<Rt22mSimMeasurement> Series1, Series2;
    std::vector<QByteArray> RawSeries1; // used instead of Series1 when not empty

    // Faults of one slot (series 1 or 2, slot number), for `times` attempts.
    struct SlotFault {
        int Series = 0, Slot = -1, Times = 1;
        // Trickle: the block comes 64 bytes at a time, one piece every few
        // milliseconds, never fast enough to end.
        enum Kind { WrongCrc, ShortBlock, OversizeLength, CrcOverDataOnly, GarbleData, Trickle } What = WrongCrc;
    };
    std::vector<SlotFault> SlotFaults;
    int TextLength = -1; // announce this text length for every information text

    // Programmable parameters by id, as the recorder stores them (reads of an
    // id never written answer zeros of the parameter's width). The clock is id 18.
    std::map<int, QByteArray> Params;
    std::vector<int> WrittenIds; // every parameter write, in order
    int LengthSkew = 0;          // added to the length word of parameter replies
    mutable std::mutex ParamsMutex;
    QByteArray Param(int id) const;

    static QByteArray MakeBlock(const Rt22mSimMeasurement &m);
    // What the recorder sends after a request: the acknowledgement and, for
    // a command that returns data, its length, the data and their CRC-32.
    static QByteArray ReplyFrame(uint8_t command, const QByteArray &data, bool dataReply = true);
    static std::vector<Rt22mSimChannel> StandardChannels(int seconds, int seed);
    ~Rt22mRecorderSim() override { Stop(); }

protected:
    void Handle(QByteArray &inbox) override;
    void Idle() override;

private:
    QByteArray m_trickle;
    void Reply(uint8_t command, const QByteArray &data, bool dataReply, int faultKind);
    std::vector<int> m_faultUses;
};
