#pragma once
// Exchanges with the older blood-pressure recorder ("РТ-22"): identification,
// measurement read-out and step read-out. Each is a polling loop on the GUI
// thread; 1 success, 0 failure. Records and blocks stored before a failure
// stay in the lists.
#include "BpLinkPolling.h"

#include <QByteArray>
#include <QList>
#include <cstdint>

namespace Kx40Protocol {

// Puts bit 7 back into bytes 2 .. min(length, 9) - 1 from byte 1.
void RestoreKx40HighBits(uint8_t *packet, int length);

int QueryKx40(TSerialPort &port, const TBpPollContext &ctx);
// One 22-byte record per measurement. The recorder has no end marker: one
// second of silence ends the read-out, successfully.
int ReadKx40Measurements(TSerialPort &port, const TBpPollContext &ctx, QList<QByteArray> &MeasurementList);
// One 120-byte block per step block, as received.
int ReadKx40Steps(TSerialPort &port, const TBpPollContext &ctx, QList<QByteArray> &StepList);

} // namespace Kx40Protocol
