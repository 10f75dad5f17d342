// Recorder replies and measurement records of both blood-pressure recorders:
// the newer recorder's reply parser fed in the exchange's own steps, the
// older recorder's packets assembled into a record, and a measurement block
// decoded, written into a card and loaded back by the card reader, which must
// read the values the decoder gave.
#include "Common/ConfigFileFormat.h"
#include "bpdata/PresCardDocument.h"
#include "bplink/BpMeasurementRecords.h"
#include "bplink/Kx40Protocol.h"
#include "bplink/PresCardWriter.h"
#include "bplink/Rt22mProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <sstream>
#include <cstdlib>
#include <unistd.h>

namespace {

// Unlike assert, this stays active in builds with NDEBUG; the abort is what the fuzzer records as
// a crash.
void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Byte 0 is the command, byte 1 picks the limit, and the rest is fed to the parser in the step
// sizes it asks for. The run ends when the input is too short for the next step or the parser
// reports Failed or Done.
void FuzzReply(const uint8_t *data, size_t size)
{
    if (size < 2)
        return;
    const uint8_t command = data[0];
    // Bit 0 chooses the limit and bit 1 the flag: a byte of 3 gives 64 and true, 0 gives 65532 and
    // false.
    const Rt22mProtocol::TReplyLimit limit{data[1] & 1 ? 64u : 65532u, bool(data[1] & 2)};
    Rt22mProtocol::TRt22mReplyParser parser(command, limit);
    size_t at = 2;
    for (;;) {
        const int need = parser.Need();
        // Must come before the cast below, where a negative need would turn into a huge size. As
        // `at` moves only after that length test, it never passes `size` and the subtraction
        // cannot wrap.
        Check(need >= 0 && need <= 65532, "step size within the reply buffer");
        if (size - at < size_t(need))
            return;
        const auto r = parser.Feed(data + at);
        at += size_t(need);
        if (r == Rt22mProtocol::TRt22mReplyParser::Failed)
            return;
        if (r == Rt22mProtocol::TRt22mReplyParser::Done) {
            // A limit of 64 allows a reply of 4 to 68 bytes.
            Check(parser.Reply().size() >= 4 && uint32_t(parser.Reply().size()) <= limit.Value + 4, "reply length");
            return;
        }
    }
}

// Shapes the bytes into one measurement of the chosen recorder, then takes both kinds down the
// same path: build the XML, parse it again and compare it with what the decoder gives for the same
// bytes.
void FuzzRecords(const uint8_t *data, size_t size, bool older)
{
    TBpRecorderData d;
    d.ChosenType = older ? brtKx40 : brtRt22m;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (older) {
        // Packets A, B, C as the line brings them; the rest is the step block.
        QByteArray packets = bytes.left(21);
        // A short input is brought up to 21 bytes, because the three calls below cover 8 + 8 + 5
        // bytes whatever the input's length.
        packets.resize(21);
        auto *p = reinterpret_cast<uint8_t *>(packets.data());
        Kx40Protocol::RestoreKx40HighBits(p, 8);
        Kx40Protocol::RestoreKx40HighBits(p + 8, 8);
        Kx40Protocol::RestoreKx40HighBits(p + 16, 5);
        // One byte, 0 or 1 by the parity of the input size, goes in front of the packets, so the
        // record has 22 bytes.
        d.MeasurementList << QByteArray(1, char(size & 1)) + packets;
        d.StepList << bytes.mid(21, 120);
    } else {
        d.MeasurementList << bytes;
        for (const TRt22mChannel &c : Rt22mChannels(bytes))
            Check(c.Kind >= 1 && c.Kind <= 11 && !c.Data.isEmpty() && c.Data.size() <= bytes.size(), "channel bounds");
    }
    const QDateTime when = GetMeasurementTime(d.MeasurementList[0], d.ChosenType);
    Check(when.isValid(), "measurement time always valid");

    // Every card goes through the XML writer and back through the parser; one
    // in sixteen also through the card reader (a file on disk, slower).
    TConfigFile config;
    TRegAdDescription page;
    page.ExamDate = QDate(2016, 5, 12);
    page.ExamTime = QTime(10, 0);
    const QStringList list = PresCardWriter::FillDescriptionList(page);
    pugi::xml_document built;
    PresCardWriter::BuildPresCardXml(built, list, 3, d, config, QDateTime(QDate(2016, 5, 14), QTime(8, 0)));
    std::ostringstream xml;
    built.save(xml, "\t", pugi::format_indent, pugi::encoding_utf8);
    pugi::xml_document reread;
    Check(bool(reread.load_string(xml.str().c_str())), "the written card is well-formed XML");
    const pugi::xml_node values = reread.child("Карта")
                                      .child("Исследование_давления")
                                      .child("Данные_исследования")
                                      .child("Запись")
                                      .child("Данные");
    // In pugixml a missing node anywhere on this path leads to an empty attribute, so the value
    // becomes -1 and the check fails unless the decoder gave -1 as well.
    const int sad = values.attribute("СистАд").as_int(-1);
    Check(sad == (older ? DecodeKx40Measurement(d.MeasurementList[0]).Sad : DecodeRt22mMeasurement(bytes).OscSad),
          "systolic pressure written as decoded");

    // Counts over the whole process, not per input: an input replayed alone is round 1 and returns
    // here without reaching the card reader.
    static int round = 0;
    if (++round % 16 != 0)
        return;
    // The process id keeps fuzzers running side by side from overwriting each other's card; within
    // one process the same file is reused.
    static const QString file = QDir::tempPath() + QStringLiteral("/fuzz_bplink_%1.bpm").arg(::getpid());
    PresCardWriter::WritePresCardXml(file, list, 3, d, config);
    TPresCardDocument doc;
    Check(doc.LoadPresCard(file), "a written card loads");
    // A card without a record is accepted too; the values are compared only when there is one.
    Check(doc.RecordList.size() <= 1, "one record at most");
    if (!doc.RecordList.empty()) {
        const TAdDataRecord &r = doc.RecordList[0]->Data;
        if (older) {
            const TKx40Measurement m = DecodeKx40Measurement(d.MeasurementList[0]);
            Check(r.Sad == m.Sad && r.Dad == m.Dad && r.Hr == m.Hr && r.Error == m.Error, "older record values");
        } else {
            const TRt22mMeasurement m = DecodeRt22mMeasurement(bytes);
            Check(r.Sad == m.OscSad && r.Error == m.OscError && r.KorError == m.KorError, "newer record values");
        }
    }
}

} // namespace

// The first byte modulo 3 picks the target, and the bytes after it are that target's input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // QCoreApplication keeps referring to argc and argv, so they are static like the application
    // itself, which is created once on the first call.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0:
        FuzzReply(data + 1, size - 1);
        break;
    case 1:
        FuzzRecords(data + 1, size - 1, true);
        break;
    default:
        FuzzRecords(data + 1, size - 1, false);
        break;
    }
    return 0;
}
