// Decoding the live-test streams into the sample rings: the bare lead sets of
// COM, USB and the older Bluetooth stream, and the framed stream with its
// escapes, checks and packet kinds. Malformed input never touches the rings.
#include "ecglink/ProbaStreamUnit.h"

#include "ProbaStreamBuilder.h"

#include <gtest/gtest.h>

namespace {

void Feed(TFifo &fifo, const QByteArray &bytes)
{
    for (char c : bytes)
        fifo.Push(uint8_t(c));
}

// Runs the framed decoder until the input is spent (the first delimiter
// ends a call on its own).
bool DecodeAll(TProbaDecoder &d, TFifo &in)
{
    bool repaint = false;
    for (int i = 0; i < 4 && (in.HasData() || i == 0); ++i)
        repaint |= d.DecodeFrames(in);
    return repaint;
}

QByteArray Samples(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b += char(v);
    return b;
}

} // namespace

TEST(ProbaStream, ComAndUsbPairs)
{
    TProbaDecoder d;
    TFifo in(ProbaFifoSize);
    EXPECT_FALSE(d.DecodeLeadPairs(in));
    Feed(in, Samples({0x80, 0x00, 0xFF, 0x81, 0x07}));
    EXPECT_TRUE(d.DecodeLeadPairs(in));
    EXPECT_EQ(d.Rings.ProbaEcgIndex, 2);
    EXPECT_EQ(d.Rings.Ecg[0], (TProbaTriple{0, -2560, 0}));
    EXPECT_EQ(d.Rings.Ecg[1], (TProbaTriple{2540, 20, 0}));
    // The odd byte waits for its partner.
    EXPECT_EQ(in.Count(), 1);
    EXPECT_FALSE(d.DecodeLeadPairs(in));
    Feed(in, Samples({0x80}));
    EXPECT_TRUE(d.DecodeLeadPairs(in));
    EXPECT_EQ(d.Rings.Ecg[2], (TProbaTriple{-2420, 0, 0}));
}

TEST(ProbaStream, OlderBluetoothQuadsCarryTheBattery)
{
    TProbaDecoder d;
    TFifo in(ProbaFifoSize);
    Feed(in, Samples({0x80, 0x81, 0x7F, 255, 1, 2, 3, 0, 9, 9}));
    EXPECT_TRUE(d.DecodeLeadQuads(in));
    EXPECT_EQ(d.Rings.Ecg[0], (TProbaTriple{0, 20, -20}));
    EXPECT_EQ(d.Rings.Battery[0], 2500);
    EXPECT_EQ(d.Rings.Battery[1], 0);
    EXPECT_EQ(d.Rings.ProbaBatteryIndex, 2);
    EXPECT_EQ(in.Count(), 2);
}

TEST(ProbaStream, FramedPacketsReachTheirRings)
{
    TProbaDecoder d;
    d.Rings.ProbaAccelOffset = {10, -20, 30};
    TFifo in(ProbaFifoSize);
    // Gain 5: byte 0 is −2500 µV, byte 255 is 2480 µV (truncated toward 0);
    // 0x7E and 0x7D travel escaped.
    const QByteArray ecg = ProbaStream::EcgPayload(200, 5, 3, 2, Samples({0, 255, 128, 0x7E, 0x7D, 129}));
    ASSERT_TRUE(ProbaStream::Frame(ecg).contains("\x7D\x5E"));
    Feed(in, QByteArray("junk") + ProbaStream::Stream({ecg, ProbaStream::AccelPayload(0, -1000, 5),
                                                        ProbaStream::BatteryPayload(1280)}));
    EXPECT_TRUE(DecodeAll(d, in));
    ASSERT_EQ(d.Rings.ProbaEcgIndex, 2);
    EXPECT_EQ(d.Rings.Ecg[0], (TProbaTriple{-2500, 2480, 0}));
    EXPECT_EQ(d.Rings.Ecg[1], (TProbaTriple{(126 - 128) * 5000 / 256, (125 - 128) * 5000 / 256, 19}));
    EXPECT_EQ(d.Rings.Accel[0], (TProbaTriple{10, -1020, 35}));
    EXPECT_EQ(d.Rings.ProbaAccelIndex, 1);
    EXPECT_EQ(d.Rings.NewestBattery(), 1280);

    // Two channels: lead 3 is 0; a fourth channel is skipped.
    TProbaDecoder two;
    TFifo in2(ProbaFifoSize);
    Feed(in2, ProbaStream::Stream({ProbaStream::EcgPayload(200, 256, 2, 1, Samples({129, 130})),
                                   ProbaStream::EcgPayload(200, 256, 4, 1, Samples({129, 130, 131, 140}))}));
    DecodeAll(two, in2);
    EXPECT_EQ(two.Rings.Ecg[0], (TProbaTriple{1000, 2000, 0}));
    EXPECT_EQ(two.Rings.Ecg[1], (TProbaTriple{1000, 2000, 3000}));
}

// Every one of these is dropped without touching a ring.
TEST(ProbaStream, MalformedFramesAreDropped)
{
    const QByteArray good = ProbaStream::EcgPayload(200, 5, 3, 1, Samples({1, 2, 3}));
    QByteArray badCrc = ProbaStream::RawFrame(good);
    badCrc[7] = char(badCrc[7] ^ 1);
    QByteArray wrongType = ProbaStream::RawFrame(good, 5);
    // L = 0 with a CRC that matches.
    const QByteArray empty = ProbaStream::RawFrame(QByteArray());
    // The set count claims more samples than the payload holds, though the
    // frame itself is long enough with its CRC and trailing bytes: the
    // samples would come from the CRC.
    const QByteArray beyond = ProbaStream::RawFrame(ProbaStream::EcgPayload(200, 5, 3, 2, Samples({1, 2, 3}))) + "xyz";
    const QByteArray truncated = ProbaStream::RawFrame(good).left(12);
    struct Case { const char *what; QByteArray line; };
    const Case cases[] = {
        {"wrong CRC", ProbaStream::Escape(badCrc)},
        {"wrong type", ProbaStream::Escape(wrongType)},
        {"empty payload", ProbaStream::Escape(empty)},
        {"rate 250", ProbaStream::Escape(ProbaStream::RawFrame(ProbaStream::EcgPayload(250, 5, 3, 1, Samples({1, 2, 3}))))},
        {"samples beyond the payload", ProbaStream::Escape(beyond)},
        {"truncated frame", ProbaStream::Escape(truncated)},
        {"short frame", QByteArray("\x06\x00\x01")},
        {"nothing between delimiters", QByteArray()},
        {"unknown kind", ProbaStream::Escape(ProbaStream::RawFrame(Samples({9, 1, 2, 3, 4, 5, 6, 7, 8, 9})))},
        {"accelerometer too short", ProbaStream::Escape(ProbaStream::RawFrame(Samples({2, 1, 2, 3})))},
        {"battery too short", ProbaStream::Escape(ProbaStream::RawFrame(Samples({3})))},
    };
    for (const Case &c : cases) {
        TProbaDecoder d;
        TFifo in(ProbaFifoSize);
        Feed(in, QByteArray(1, char(0x7E)) + c.line + char(0x7E));
        EXPECT_FALSE(DecodeAll(d, in)) << c.what;
        EXPECT_EQ(d.Rings.ProbaEcgIndex, 0) << c.what;
        EXPECT_EQ(d.Rings.ProbaAccelIndex, 0) << c.what;
        EXPECT_EQ(d.Rings.ProbaBatteryIndex, 0) << c.what;
    }
    // Bytes before the first delimiter are a frame's tail, not a frame.
    TProbaDecoder d;
    TFifo in(ProbaFifoSize);
    Feed(in, ProbaStream::Escape(ProbaStream::RawFrame(good)) + ProbaStream::Stream({}));
    DecodeAll(d, in);
    EXPECT_EQ(d.Rings.ProbaEcgIndex, 0);
}

// The bound on the samples is the payload: a packet whose sets end exactly
// at its last byte is taken, one byte more is not.
TEST(ProbaStream, EcgSetsMustEndInsideThePayload)
{
    for (int extra : {0, 1}) {
        QByteArray payload = ProbaStream::EcgPayload(200, 256, 2, 2, Samples({129, 129, 130, 130}));
        payload[6] = char(2 + extra); // set count m
        const QByteArray raw = ProbaStream::RawFrame(payload) + QByteArray(8, '\x40');
        TProbaDecoder d;
        TFifo in(ProbaFifoSize);
        Feed(in, QByteArray(1, char(0x7E)) + ProbaStream::Escape(raw) + char(0x7E));
        DecodeAll(d, in);
        EXPECT_EQ(d.Rings.ProbaEcgIndex, extra ? 0 : 2) << extra;
    }
}

TEST(ProbaStream, RingsKeepTheNewest32768)
{
    TProbaDecoder d;
    TFifo in(ProbaFifoSize);
    for (int i = 0; i < 40000; ++i) {
        in.Push(uint8_t(i & 0xFF));
        in.Push(0x80);
    }
    d.DecodeLeadPairs(in);
    EXPECT_EQ(d.Rings.ProbaEcgIndex, 40000 % ProbaRingSize);
    EXPECT_EQ(d.Rings.EcgBack(0)[0], (39999 & 0xFF) * 20 - 2560);
    EXPECT_EQ(d.Rings.EcgBack(ProbaRingSize - 1)[0], ((40000 - ProbaRingSize) & 0xFF) * 20 - 2560);

    d.Reset();
    EXPECT_EQ(d.Rings.ProbaEcgIndex, 0);
    EXPECT_EQ(d.Rings.Ecg[5], (TProbaTriple{0, 0, 0}));
    EXPECT_EQ(d.ProbaFrameState, 0);
}
