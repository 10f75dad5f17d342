#pragma once
// The search for blood-pressure recorders: every serial port is probed for
// the older recorder, then the ports still free for the newer one. The
// result is read after the modal loop (always OK).
#include "BpLinkProgressDialog.h"

#include <QList>
#include <bitset>

class TDevAdSearchForm : public TBpLinkProgressDialog {
    Q_OBJECT
public:
    explicit TDevAdSearchForm(QWidget *owner);

    int FoundCount = 0;
    QList<int> FoundPorts;
    QList<int> FoundTypes; // 1 older recorder, 2 newer recorder
    std::bitset<257> ProbedPorts;
    // The pause between the passes, in 100 ms steps.
    int PauseSteps = 10;

    void SearchPorts();
    void AddFoundDevice(int port, int type);
    void ShowStatusText(const QString &caption, const QString &detail);

protected:
    int RunWork() override;
};
