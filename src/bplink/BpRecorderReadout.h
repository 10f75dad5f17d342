#pragma once
// The whole read-out of one blood-pressure recorder, as the read dialog runs
// it: prepare the port, identify the recorder, fetch its measurements (and
// the older recorder's step blocks, or the newer one's device texts). Result
// 0 success, 1 failure, -1 cancelled; ErrorText is set in every case and
// the port is closed at the end. Streams already fetched stay in the lists.
#include "BpLinkPolling.h"
#include "BpMeasurementRecords.h"

struct TBpDeviceTexts {
    QString DeviceName, DeviceSerial, DeviceSwVersion, DeviceHwVersion;
};

namespace BpRecorderReadout {

int ReadKx40Recorder(TSerialPort &port, const QString &portName, const TBpPollContext &ctx,
                     TBpRecorderData &data, QString &ErrorText);
int ReadRt22mRecorder(TSerialPort &port, const QString &portName, const TBpPollContext &ctx,
                      TBpRecorderData &data, TBpDeviceTexts &texts, QString &ErrorText,
                      const std::function<void(const QString &, const QString &)> &status = {});

} // namespace BpRecorderReadout
