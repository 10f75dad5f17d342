#pragma once
// Turns the eight memory areas of a recorder read-out into a new XML ECG card.
// Nothing is measured here: the header, fragment records and event marks are
// rearranged from what the recorder computed itself.
#include "CardRecording.h"
#include "Common/CardSaveGuard.h"
#include "EcgCardRecords.h"
#include "RecorderStreams.h"

#include <QString>
#include <QStringList>
#include <pugixml.hpp>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

class TWorkStop;

// Raised by card creation; Message() is the text shown to the user.
class TCreateCardError : public std::runtime_error
{
public:
    explicit TCreateCardError(const QString &message)
        : std::runtime_error(message.toStdString()), Text(message) {}
    const QString &Message() const { return Text; }

private:
    QString Text;
};

class TCreateCardPack
{
public:
    static constexpr int HeaderSize = EcgCardLayout::HeaderSize;
    static constexpr int FragmentSize = EcgCardLayout::FragmentSize;
    static constexpr int MaxFragments = EcgCardLayout::MaxFragments;
    static constexpr int PageSize = EcgCardLayout::DevFragSize;
    static constexpr int MaxMinutes = EcgCardLayout::MaxMinutes;
    static constexpr int StnBlockSize = EcgCardLayout::StnBlockSize;
    static constexpr int MaxArnBytes = EcgCardLayout::MaxArithmPeriods * EcgCardLayout::ArithmClassCount;

    TCreateCardPack();

    // Writes the card file (".vorn" is appended when the name has no usable
    // extension). `info` holds "name=value" lines with the patient and exam
    // data and may be lengthened. Throws TCreateCardError (or std::bad_alloc);
    // StepText then names the step that failed.
    void CreateEcgCard(const QString &fileName, const TRecorderStreams &streams, int sourceKind, QStringList &info);

    QString StepText;
    QString DurationText;
    QString FragmentCountText;
    // Path actually written (with the appended extension when there was one).
    QString CardFileName;
    // An earlier exam's recording that lay beside the card's name, and
    // where it went.
    CardRecording::TSetAsideList KeptRecording;
    // Set before CreateEcgCard where the read-out told the exam's
    // measurement id: the card keeps it, to tell its recording by.
    std::optional<uint32_t> MeasurementId;
    // Set before CreateEcgCard where the user may stop the card's write (a
    // share that holds it): read between the file's pieces and right before
    // the card is put in place. A stopped write throws TCreateCardError and
    // leaves no card, nothing of it, and an earlier recording where it was.
    TWorkStop *Stop = nullptr;
    // Set before CreateEcgCard where the user agreed to replace a card at
    // the name (CardSaveGuard::AgreedIdentity of it when asked, also where
    // none stood): the card is made there only while that is still so, and
    // beside it otherwise (CardFileName then names the card made beside,
    // and BesideNotice tells why).
    CardSaveGuard::TCardFiles Agreed;
    QString BesideNotice;

    // Building blocks, public so that the dump reader and the tests can use
    // them without a file.
    static int DeviceScaleFor(int sourceKind, const QByteArray &inf);
    static QString InfoValue(const QStringList &info, const QString &key);
    static QString CardFileNameFor(const QString &fileName);
    static void DecodeComplexBlock(uint8_t *data, int n);
    static void SetFragmentClassFlags(uint8_t code, uint8_t *fragment);
    static uint8_t MeanRrFromHeartRate(uint8_t bpm);
    // The main stream (header + fragment records) without writing a file.
    QByteArray BuildMainStream(const TRecorderStreams &streams, int sourceKind, QStringList &info);

private:
    void SetStep(int tag);
    static void ConvertHeaderText(const uint8_t *source, uint8_t *destination, int count);
    static void ReorderBlock(const uint8_t *src, uint8_t *dst, int n);
    static void InverseSumDiffTransform(uint8_t *buf, int n);
    void CopyInfoText(int offset, const QString &value, int limit);
    static int WriteBase64DataNode(const QByteArray &stream, pugi::xml_node element);
    // Writes the card's bytes at CardFileName; false with the system's
    // reason, or when stopped.
    bool WriteCardBytes(const QString &target, const QByteArray &bytes, AtomicSave::TUnderLock *lock,
                        QString &reason);
    void WriteCardXml(const QString &fileName, const std::array<const QByteArray *, 11> &streams,
                      const QStringList &info);

    std::array<uint8_t, HeaderSize> Header{};
    int FragmentCount = 0;
    // Fixed-size buffers of the original layout, held on the heap.
    std::unique_ptr<std::array<uint8_t, FragmentSize * MaxFragments>> Fragments;
};
