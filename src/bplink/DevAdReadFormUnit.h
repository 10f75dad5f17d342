#pragma once
// The read-out of the chosen recorder into the wizard's lists. Modal result
// 1 read, 3 failed, 2 cancelled; ErrorText says which.
#include "BpLinkProgressDialog.h"
#include "BpRecorderReadout.h"

class TDevAdReadForm : public TBpLinkProgressDialog {
    Q_OBJECT
public:
    TDevAdReadForm(QWidget *owner, int portNumber, int recorderType, TBpRecorderData &data, int reserved = 0);

    QString ErrorText;
    QString PortName;
    int RecorderType = 0;
    TBpDeviceTexts Texts;

    int ReadKx40Recorder();
    int ReadRt22mRecorder();
    void ShowStatusText(const QString &caption, const QString &detail);

protected:
    int RunWork() override;

private:
    TBpRecorderData &m_data;
};
