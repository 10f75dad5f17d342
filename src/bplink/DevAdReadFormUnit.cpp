/*
 * Runs the read-out of one recorder behind a progress dialog. RunWork empties the shared lists,
 * picks the exchange by RecorderType and turns its result into the modal one. The port object
 * lives for one read only, while records and error text go straight into m_data and ErrorText.
 */
#include "DevAdReadFormUnit.h"
#include "Kx40ComPortUnit.h"
#include "Rt22mComPortUnit.h"

TDevAdReadForm::TDevAdReadForm(QWidget *owner, int portNumber, int recorderType, TBpRecorderData &data, int)
    : TBpLinkProgressDialog(owner, QStringLiteral("Считывание данных..."))
    , PortName(RecorderPortName(portNumber))
    , RecorderType(recorderType)
    , m_data(data)
{
}

void TDevAdReadForm::ShowStatusText(const QString &caption, const QString &detail)
{
    ShowText(detail.isEmpty() ? caption : caption + QStringLiteral(":  ") + detail);
}

int TDevAdReadForm::ReadKx40Recorder()
{
    TKX40ComPort port;
    PreparePort(port);
    return BpRecorderReadout::ReadKx40Recorder(port, PortName, PollContext(), m_data, ErrorText);
}

int TDevAdReadForm::ReadRt22mRecorder()
{
    TRT22MComPort port;
    PreparePort(port);
    return BpRecorderReadout::ReadRt22mRecorder(
        port, PortName, PollContext(), m_data, Texts, ErrorText,
        [this](const QString &caption, const QString &detail) { ShowStatusText(caption, detail); });
}

int TDevAdReadForm::RunWork()
{
    // A second read after going back must not add to the first.
    m_data.MeasurementList.clear();
    m_data.StepList.clear();
    const int result = RecorderType == brtKx40 ? ReadKx40Recorder() : ReadRt22mRecorder();
    // The read-outs count differently from the dialog: 0 becomes 1, 1 becomes 3 and other results
    // become 2.
    return result == 0 ? 1 : result == 1 ? 3 : 2;
}
