#pragma once
// Builds legacy binary card sets for tests and benchmarks: a TEcgCardHeader
// filled field by field, fragment records, and the sibling streams, written
// as real files. Nothing here is copied from a recorder; every byte is made
// from the values a test asks for.
#include "card/EcgCardRecords.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <map>
#include <utility>
#include <vector>

class LegacyCardWriter {
public:
    // A valid header: signatures, "VORN", start date and time, device scale 20,
    // and `minutes` minutes of mean RR 80 (75 beats per minute) at offset 1408.
    explicit LegacyCardWriter(int minutes = 60, QDate date = QDate(2024, 3, 21), QTime time = QTime(20, 30));

    TEcgCardHeader Header{};
    std::vector<TFragment> Fragments;
    QByteArray Tail; // bytes after the last whole fragment record
    // Sibling streams by stream index (1..10); only these files are written.
    std::map<int, QByteArray> Siblings;

    void SetStart(QDate date, QTime time);
    // Stores `text` in code page 866 into a header text field, zero-filled.
    static void SetText(uint8_t *field, int size, const QString &text);
    void SetMinuteRr(int minutes, uint8_t rr10ms);

    // A fragment at an elapsed hour and minute with a recognisable sample pattern.
    static TFragment MakeFragment(int hour, int minute, uint8_t seed);
    // RRN bytes for (interval ms, code) pairs; values above 254 x 5 ms use the escape.
    static QByteArray EncodeRrn(const std::vector<std::pair<int, uint8_t>> &intervals);
    // One 64-byte STN block: ST levels and the first coefficients of both leads.
    static QByteArray StnBlock(int8_t level1, int8_t level2, const std::vector<std::pair<int8_t, int8_t>> &coeffs = {});
    // One 1,024-byte FRN page.
    static QByteArray FrnPage(int hour, int minute, uint16_t position5ms);

    QByteArray MainBytes() const;
    // Writes the main file and the sibling files; false on any file error.
    bool Write(const QString &mainPath) const;
    // The file of stream `index` (0 the main file itself, 1..10 its siblings).
    static QString StreamPath(const QString &mainPath, int index);
};
