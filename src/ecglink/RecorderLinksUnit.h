#pragma once
// Where the recorder window gets its links: the COM client, the USB port
// factory, the Bluetooth stack (made on the thread that uses it) and the
// clock of their waits. The program uses the real ones; tests put simulated
// recorders here before they open the window.
#include "BthStack.h"
#include "ComVornUnit.h"
#include "FtdiPort.h"
#include "LinkClock.h"

#include <functional>
#include <memory>

class TAudioThread;

struct TRecorderLinks
{
    std::function<std::unique_ptr<TComVornDevice>()> MakeComDevice;
    TFtdiPortFactory UsbPorts;
    // Null result: no Bluetooth on this computer.
    std::function<std::unique_ptr<TBthStack>()> MakeBthStack;
    TLinkClock *Clock = nullptr; // null: the system clock
    // Plays the voice panel's notes; null: a thread on the system's sound output.
    std::function<std::unique_ptr<TAudioThread>()> MakeAudioThread;
    TLinkClock &LinkClock() const { return Clock ? *Clock : SystemLinkClock(); }
};

TRecorderLinks SystemRecorderLinks();
const TRecorderLinks &RecorderLinks();
// Replaces the links of windows made afterwards; an empty value restores the
// system's.
void SetRecorderLinks(const TRecorderLinks &links);
