#pragma once
// Port of the newer blood-pressure recorder: the common serial port, logging
// only failed transfers.
#include "platform/SerialPort.h"

class TRT22MComPort : public TSerialPort {
public:
    TRT22MComPort() { SetLogTransfers(false); }
};
