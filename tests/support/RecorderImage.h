#pragma once
// Synthetic recorder memory with known content, for card creation, dump
// reading and recorder simulators. Content is deterministic for a seed; the
// same content can be served as the eight streams, as a 2 MB memory image
// with the recorder's directory, or as a ".ram" dump of any of its sizes.
#include "card/RecorderStreams.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace RecorderImage {

struct TRrEntry
{
    int Value;    // interval in 5-ms units; 255 and more use the escaped form
    uint8_t Code; // beat class / waveform index; 255 = flagged
};

struct TFragmentPage
{
    int Hour = 0;
    int Minute = 0;
    uint8_t ClassCode = 0;
    int PageRr = 0;   // RR of the fragment in 5-ms units (big-endian on the page)
    int Position = 0; // within the minute in 5-ms steps
    std::array<uint8_t, 1000> Samples{};
};

struct TStBlock
{
    int8_t Level1 = 0;
    int8_t Level2 = 0;
    std::array<int8_t, 30> Coef1{}; // coefficients 1..30 of lead 1
    std::array<int8_t, 30> Coef2{};
};

struct TRecorderContent
{
    std::vector<uint8_t> HeartRate; // HRN: bpm per minute (0 = none)
    std::vector<TRrEntry> Rr;
    std::vector<TStBlock> St;
    std::vector<TFragmentPage> Fragments;
    QByteArray Grn, Arn, Sgn, Inf;

    QByteArray RrnBytes() const;
    QByteArray StnBytes() const;
    QByteArray FrnBytes() const;
    TRecorderStreams Streams() const;
};

// `minutes` of recording with about `fragments` fragment pages (at most 640).
// Includes escaped long intervals, flagged beats, button presses, ST events
// and short page RR values.
TRecorderContent MakeContent(int minutes, int fragments, uint32_t seed);

// An INF record {tag, length, text}.
QByteArray InfRecord(uint8_t tag, const QByteArray &text);

// 2 MB image of the recorder's address space: directory at 0x7F00 (word at
// 0x7FFC), areas 0..6 one after another in banked memory from image offset
// 0x8000, the INF area (when not empty) in fixed memory at 0x7000 so that the
// directory counts exactly seven banked areas. Entry 8 (or 7 without INF)
// ends the directory.
QByteArray BuildImage(const TRecorderStreams &streams);

// The recorder dump sizes.
constexpr qint64 SmallDumpFrom6000 = 0x82000;
constexpr qint64 LargeDumpFrom6000 = 0x102000;
constexpr qint64 SmallDumpFrom0 = 0x88000;
constexpr qint64 LargeDumpFrom0 = 0x108000;
// The part of the image a dump of `size` holds (empty for other sizes).
QByteArray DumpFromImage(const QByteArray &image, qint64 size);
// Smallest dump size (from 0x6000) that holds every area of the image.
qint64 DumpSizeFor(const QByteArray &image);
bool WriteFile(const QString &path, const QByteArray &bytes);

// The patient diary that travels with a dump (same name, ".txt", code page
// 1251, CRLF): line 1..3 surname, first name, patronymic; 4 sex; 5 age;
// 6 height; 7 weight; 10 case history number; 12 "date time".
struct TDiaryPatient
{
    QString Surname = QStringLiteral("Ёлкин");
    QString FirstName = QStringLiteral("Пётр");
    QString Patronymic = QStringLiteral("Семёнович");
    QString Sex = QStringLiteral("Мужской");
    QString Age = QStringLiteral("54");
    QString Height = QStringLiteral("178");
    QString Weight = QStringLiteral("81");
    QString HistNumber = QStringLiteral("№ 4411");
    QString Stamp = QStringLiteral("13.12.2026 09.45.00");
};
QStringList DiaryLines(const TDiaryPatient &patient);
// Writes the diary beside `ramPath`.
bool WriteDiary(const QString &ramPath, const QStringList &lines);

// Directory editing for crafted images.
constexpr int DirectoryAddress = 0x7F00;
void SetDirectoryEntry(QByteArray &image, int entry, int startBank, int endBank, int startAddress, int endAddress);
void SetDirectoryEnd(QByteArray &image, int entry);
void SetDirectoryAddress(QByteArray &image, int address);

// Expected decoding helpers, written independently of the product code.
int MeanRr10ms(int bpm); // 6000 / bpm rounded half up, 255 at most, 0 for 0

} // namespace RecorderImage
