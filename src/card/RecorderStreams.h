#pragma once
// The eight memory areas of one recorder read-out, as the recorder's directory
// lists them. A read-out (COM, USB, Bluetooth) or a memory dump fills them;
// card creation only reads them.
#include <QByteArray>
#include <array>

class TRecorderStreams
{
public:
    enum Index {
        GRN = 0, // beat waveforms per RR code
        RRN = 1, // RR intervals with code bytes
        FRN = 2, // stored ECG fragments, 1,024-byte pages
        STN = 3, // ST levels and averaged complex per minute, 64-byte blocks
        HRN = 4, // heart rate per minute, one byte each
        ARN = 5, // arrhythmia counts per 5 minutes, 14 bytes each
        SGN = 6, // recorder data kept with the card
        INF = 7, // device information records {tag, length, text}
        Count = 8
    };

    // Where the streams came from; Bluetooth recorders of the newer model
    // store their averaged complexes at a different amplitude.
    enum SourceKind { SourceComOrDump = 1, SourceUsb = 2, SourceBluetooth = 3 };

    QByteArray &operator[](int i) { return Streams[static_cast<size_t>(i)]; }
    const QByteArray &operator[](int i) const { return Streams[static_cast<size_t>(i)]; }

    void Clear()
    {
        for (auto &s : Streams)
            s.clear();
    }

    std::array<QByteArray, Count> Streams;
};
