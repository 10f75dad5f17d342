/*
 * Drives one complete read-out for either recorder type as a straight chain of steps: open the
 * port, identify the recorder, fetch its data, close. Each step that fails leaves through
 * Finish(), which closes the port and decides between failure and cancellation. The caller's lists
 * and texts are filled directly, so an early exit can leave them partly filled.
 */
#include "BpRecorderReadout.h"
#include "BpRecorderWire.h"
#include "Kx40Protocol.h"
#include "Rt22mProtocol.h"

namespace BpRecorderReadout {

namespace {

const QString kSuccessText = QStringLiteral("Данные измерения успешно считаны");

// The steps report just success or failure, so the cancel flag is looked at here, and it wins over
// the failure text: a step that breaks off after "Отмена" gives -1, not 1.
int Finish(TSerialPort &port, const TBpPollContext &ctx, const QString &failure, QString &ErrorText)
{
    port.Close();
    if (ctx.IsCancelled()) {
        ErrorText = QStringLiteral("Отменено пользователем");
        return -1;
    }
    ErrorText = failure;
    return 1;
}

} // namespace

int ReadKx40Recorder(TSerialPort &port, const QString &portName, const TBpPollContext &ctx,
                     TBpRecorderData &data, QString &ErrorText)
{
    // Set before any data arrive, because MatchStepList() and the other BpRecords functions choose
    // the block layout by it.
    data.ChosenType = brtKx40;
    QString message;
    if (!OpenRecorderPort(port, portName, BpWire::kReadInputQueue, message))
        return Finish(port, ctx, message, ErrorText);
    const QString notFound = QStringLiteral("Регистратор РТ-22 не найден");
    if (!Kx40Protocol::QueryKx40(port, ctx))
        return Finish(port, ctx, notFound, ErrorText);
    if (!Kx40Protocol::ReadKx40Measurements(port, ctx, data.MeasurementList))
        return Finish(port, ctx, QStringLiteral("Ошибка считывания данных измерения (давление)"), ErrorText);
    if (data.MeasurementList.isEmpty())
        return Finish(port, ctx, QStringLiteral("Регистратор не содержит ни одного измерения (давление)"),
                      ErrorText);
    // The recorder must answer the identification again before the steps are requested; if it does
    // not, the result is a failure although the measurements are already in the list.
    if (!Kx40Protocol::QueryKx40(port, ctx))
        return Finish(port, ctx, notFound, ErrorText);
    if (!Kx40Protocol::ReadKx40Steps(port, ctx, data.StepList))
        return Finish(port, ctx, QStringLiteral("Ошибка считывания данных измерения (ступеньки)"), ErrorText);
    // Silence ends the step read-out, so a stalled recorder leaves fewer
    // blocks than measurements: the missing ones become empty blocks at the
    // end instead of shifting the others.
    BpRecords::MatchStepList(data, [&port](const QString &line) { port.Log(line); });
    // Success does not consult the cancel flag: a click that comes after the last step has
    // succeeded still gives 0.
    port.Close();
    ErrorText = kSuccessText;
    return 0;
}

int ReadRt22mRecorder(TSerialPort &port, const QString &portName, const TBpPollContext &ctx,
                      TBpRecorderData &data, TBpDeviceTexts &texts, QString &ErrorText,
                      const std::function<void(const QString &, const QString &)> &status)
{
    using namespace Rt22mProtocol;
    data.ChosenType = brtRt22m;
    // This recorder's read-out fills no step list, so blocks from an earlier read-out of the older
    // type must not remain beside the new measurements.
    data.StepList.clear();
    QString message;
    if (!OpenRecorderPort(port, portName, BpWire::kReadInputQueue, message))
        return Finish(port, ctx, message, ErrorText);
    if (!IdentifyRt22m(port, ctx, kReadStepTimeout))
        return Finish(port, ctx, QStringLiteral("Регистратор РТ-22М не найден"), ErrorText);
    const QString paramError = QStringLiteral("Ошибка считывания параметров регистратора");
    // Pairs each request with the caller's field that takes the answer. The loop stops at the
    // first failure, so if the software version fails, name and serial number are already set.
    const std::pair<uint32_t, QString *> infos[] = {{BpWire::kRt22mInfoName, &texts.DeviceName},
                                                    {BpWire::kRt22mInfoSerial, &texts.DeviceSerial},
                                                    {BpWire::kRt22mInfoSoftware, &texts.DeviceSwVersion},
                                                    {BpWire::kRt22mInfoHardware, &texts.DeviceHwVersion}};
    for (const auto &[selector, text] : infos)
        if (!Rt22mRequest(port, ctx, selector, *text, kReadStepTimeout))
            return Finish(port, ctx, paramError, ErrorText);
    // Receives the detail from the slot read-out, which becomes the second line of the error
    // message.
    QString slotError;
    if (!ReadRt22mSlots(port, ctx, data.MeasurementList, slotError, status))
        return Finish(port, ctx, QStringLiteral("Ошибка считывания данных измерения:\n") + slotError, ErrorText);
    // A read-out that succeeds but brings no measurement is reported as a failure, so 0 means at
    // least one measurement in the list.
    if (data.MeasurementList.isEmpty())
        return Finish(port, ctx, QStringLiteral("Регистратор не содержит ни одного измерения"), ErrorText);
    port.Close();
    ErrorText = kSuccessText;
    return 0;
}

} // namespace BpRecorderReadout
