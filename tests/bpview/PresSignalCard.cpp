/*
 * Builds a card whose signals are computed from formulas, so the step times, pressures and pulses
 * in it are known exactly. The small functions of time describe a cuff that is pumped up, let down
 * in steps and emptied, with pulses on each step. Channels samples them at several rates and adds
 * marks and bell points that use the same clock, so the channels line up. Build attaches the
 * result to four measurements and adds an event, and OpenWindow shows that card in a window.
 */
#include "PresSignalCard.h"

#include "PresViewCard.h"
#include "bpview/PressureViewFormUnit.h"

#include <cmath>

namespace PresSignalCard {

// Steps follow each other every 2 seconds, and the marked part leaves out 0.2 s at both ends. Step
// 1 is thus marked from 2.2 to 3.8 s after kFirstStepAt.
double StepBegin(int k)
{
    return kFirstStepAt + 2.0 * k + 0.2;
}

double StepEnd(int k)
{
    return kFirstStepAt + 2.0 * k + 1.8;
}

double StepPressure(int k)
{
    return 175.0 - 10.0 * k;
}

namespace {

constexpr double kSeconds = kFirstStepAt + 2.0 * kSteps + 1.0;

// A bell curve with its top of 3 at a pressure of 95. It falls to about 1.1 at 65 and 125, which
// are 30 away.
double Envelope(double pressure)
{
    return 3.0 * std::exp(-std::pow((pressure - 95.0) / 30.0, 2));
}

// Cuff pressure without pulses, and the step holding time t (-1 outside).
int StepAt(double t)
{
    const int k = int(std::floor((t - kFirstStepAt) / 2.0));
    return t >= kFirstStepAt && k < kSteps ? k : -1;
}

double CuffPressure(double t)
{
    if (t < kFirstStepAt)
        return 185.0 * t / kFirstStepAt;
    const int k = StepAt(t);
    // Here k is -1 only after the last step, as earlier times have returned above. The pressure
    // then drops from 30 to 0 within a second, and max keeps it from going negative.
    return k >= 0 ? StepPressure(k) : 30.0 * std::max(0.0, 1.0 - (t - kFirstStepAt - 2.0 * kSteps));
}

double Pulse(double t)
{
    const int k = StepAt(t);
    // The sine runs on the time from the start of the recording and does not begin anew with a
    // step. At 1.25 Hz a pulse lasts 0.8 s, with its crest at 0.2 s and its trough at 0.6 s.
    return k < 0 ? 0.0 : Envelope(StepPressure(k)) * std::sin(2 * M_PI * 1.25 * t);
}

BpChannel Channel(const char *name, const char *channel, int rate, QByteArray payload)
{
    BpChannel c;
    c.Name = name;
    c.Channel = channel;
    c.Rate = std::to_string(rate);
    c.Payload = std::move(payload);
    return c;
}

} // namespace

std::vector<BpChannel> Channels(bool pressureOnly)
{
    const int n = int(kSeconds * kRate);
    std::vector<int> pressure, pulsation;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // Values are stored times 128. The highest cuff pressure, 185, gives 23680 and still fits
        // a signed 16-bit sample.
        pressure.push_back(int(std::lround((CuffPressure(t) + Pulse(t)) * 128)));
        pulsation.push_back(int(std::lround(Pulse(t) * 128)));
    }
    // Each mark is a kind and a sample index at kRate: 1 and 2 frame a step, 3 is a pulse base and
    // 4 a pulse peak.
    std::vector<std::pair<int, int>> marks;
    std::vector<std::vector<int>> bell;
    for (int k = 0; k < kSteps; ++k) {
        const int begin = int(std::lround(StepBegin(k) * kRate));
        marks.push_back({1, begin});
        // Pulse bases and peaks of the 1.25 Hz pulses inside the step.
        for (double t = std::ceil(StepBegin(k) * 1.25) / 1.25; t + 0.8 < StepEnd(k); t += 0.8) {
            marks.push_back({3, int(std::lround((t + 0.6) * kRate))});
            marks.push_back({4, int(std::lround((t + 0.2) * kRate))});
        }
        marks.push_back({2, int(std::lround(StepEnd(k) * kRate))});
        // The first step gets no bell point. The others store the envelope and the pressure, both
        // times 128, then a zero and the first sample of the step.
        if (k > 0)
            bell.push_back({int(std::lround(Envelope(StepPressure(k)) * 128)), int(StepPressure(k) * 128), 0, begin});
    }
    std::vector<BpChannel> channels = {
        Channel("Данные_давления", "", kRate, BpCardBuilder::Le16(pressure)),
        Channel("Данные_пульсаций", "", kRate, BpCardBuilder::Le16(pulsation)),
        Channel("Данные_разметки", "", kRate, BpCardBuilder::MarkEntries(marks)),
        Channel("Данные_колокола", "", kRate, BpCardBuilder::BellEntries(bell)),
    };
    if (pressureOnly)
        return channels;
    std::vector<int> kor, ecg, ax, ay, az;
    for (int i = 0; i < int(kSeconds * kKorRate); ++i) {
        const double t = double(i) / kKorRate;
        const double p = CuffPressure(t);
        // A tone after each pulse peak while the cuff lies between SAD and DAD.
        const double phase = std::fmod(t * 1.25, 1.0);
        // The steps at 125, 115, 105, 95 and 85 carry tones, which fits the KorSad of 130 and
        // KorDad of 80 set in Build. Each tone lasts from phase 0.25 to 0.4, or 0.12 s.
        const bool tone = p <= 130 && p >= 80 && StepAt(t) >= 0 && phase > 0.25 && phase < 0.4;
        kor.push_back(tone ? int(2000 * std::sin(2 * M_PI * 40 * t)) : int(40 * std::sin(2 * M_PI * 7 * t)));
    }
    for (int i = 0; i < int(kSeconds * 250); ++i) {
        const double t = i / 250.0;
        // The heartbeat has the 1.25 Hz of the cuff pulses, 75 beats a minute, with its spike at
        // phase 0.3.
        const double beat = std::fmod(t * 1.25, 1.0);
        ecg.push_back(int(1000 * std::exp(-std::pow((beat - 0.3) / 0.02, 2)) + 100 * std::sin(2 * M_PI * t)));
    }
    for (int i = 0; i < int(kSeconds * 10); ++i) {
        ax.push_back(900 + (i % 7) * 5);
        ay.push_back(-100 + (i % 5) * 10);
        az.push_back(150 - (i % 3) * 20);
    }
    channels.push_back(Channel("Данные_короткова", "", kKorRate, BpCardBuilder::Le16(kor)));
    channels.push_back(Channel("Данные_экг", "1", 250, BpCardBuilder::Le16(ecg)));
    channels.push_back(Channel("Данные_акселерометра", "X", 10, BpCardBuilder::Le16(ax)));
    channels.push_back(Channel("Данные_акселерометра", "Y", 10, BpCardBuilder::Le16(ay)));
    channels.push_back(Channel("Данные_акселерометра", "Z", 10, BpCardBuilder::Le16(az)));
    channels.push_back(Channel("Данные_батареи", "", 1, BpCardBuilder::Le16(std::vector<int>(35, 3100))));
    return channels;
}

BpCardBuilder Build()
{
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    b.Params.OscCorrection = 0;
    b.Params.KorCorrection = 0;
    b.Params.AdaptationTime = 0;
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30));
    for (int i = 0; i < 4; ++i) {
        BpRecord r = BpCardBuilder::Measurement(start.addSecs(i * 1800), 128, 84, 72);
        r.Cuff.clear();
        r.AnalyseMode = std::string("0");
        for (BpValues *v : {&r.Data, &r.Source}) {
            v->HasKorotkoff = true;
            v->KorSad = 130;
            v->KorDad = 80;
            v->KorHr = 71;
            v->KorError = 0;
        }
        // Both methods get an error, because an oscillometric error alone does not make a record
        // with Korotkoff data a failed one.
        if (i == kFailedIndex) {
            r.Data.Error = r.Source.Error = 6;
            r.Data.KorError = r.Source.KorError = 11;
        }
        // One measurement stays without channels and one gets only the first four, so a window can
        // be tried with no signals and with cuff signals alone.
        if (i != kNoSignalIndex)
            r.Channels = Channels(i == kPressureOnlyIndex);
        b.Records.push_back(r);
    }
    // Measurements run from 09:30 to 11:00 every half hour; the event follows at 11:10 and is the
    // last record.
    b.Records.push_back(BpCardBuilder::Event(start.addSecs(3 * 1800 + 600), "Прием пищи"));
    return b;
}

std::unique_ptr<TPressureViewForm> OpenWindow(QString &path)
{
    return PresViewCard::OpenWindow(Build(), path);
}

} // namespace PresSignalCard
