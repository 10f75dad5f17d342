/*
 * Keeps one set of link factories for the whole process, filled with the system's on first use and
 * replaceable as a whole. RecorderLinks() hands out a reference to it, so a caller that keeps the
 * reference sees a later replacement.
 */
#include "RecorderLinksUnit.h"

#include "QtBthStack.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace {

TRecorderLinks &Current()
{
    static TRecorderLinks links = SystemRecorderLinks();
    return links;
}

bool BluezRunning()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(QStringLiteral("org.bluez"));
}

} // namespace

TRecorderLinks SystemRecorderLinks()
{
    TRecorderLinks links;
    links.MakeComDevice = [] { return std::make_unique<TComVornDevice>(); };
    links.UsbPorts = MakeLibFtdiPort;
    // The Bluetooth mode is usable where BlueZ runs, as the recorder
    // software elsewhere needs its Bluetooth stack loaded.
    links.MakeBthStack = []() -> std::unique_ptr<TBthStack> {
        if (!BluezRunning())
            return nullptr;
        return std::make_unique<TQtBthStack>();
    };
    return links;
}

const TRecorderLinks &RecorderLinks()
{
    return Current();
}

void SetRecorderLinks(const TRecorderLinks &links)
{
    // MakeComDevice alone decides whether the value counts as empty: without it the other members
    // are dropped too.
    Current() = links.MakeComDevice ? links : SystemRecorderLinks();
}
