#pragma once
// Port of the older blood-pressure recorder: the common serial port that also
// writes a hex dump of every successful transfer to its log.
#include "platform/SerialPort.h"

class TKX40ComPort : public TSerialPort {
public:
    TKX40ComPort() { SetLogTransfers(true); }
};

// Decimal text of an integer.
QString IntToText(int value);
