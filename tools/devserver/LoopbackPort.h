#pragma once

// Ports for the servers the sample service and the tests start on loopback. They are taken
// below the kernel's ephemeral range: a port in that range can be handed to any outgoing
// connection between our look and our bind, or while a server is down to be started again
// on the same port. A bind that fails all the same is tried again on another port.

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

#include <functional>

namespace loopback {

struct PortRange {
    int low = 0;
    int high = 0;
};

// The range the kernel takes outgoing ports from.
inline PortRange ephemeralRange()
{
    PortRange r{32768, 60999};
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = f.readAll().simplified().split(' ');
        bool okLow = false, okHigh = false;
        if (parts.size() == 2) {
            const int low = parts[0].toInt(&okLow);
            const int high = parts[1].toInt(&okHigh);
            if (okLow && okHigh && low > 0 && low <= high && high <= 65535)
                r = {low, high};
        }
    }
    return r;
}

// Where our servers' ports are picked: the larger stretch outside the ephemeral range.
inline PortRange serverRange()
{
    const PortRange e = ephemeralRange();
    const PortRange below{10000, e.low - 1};
    const PortRange above{e.high + 1, 65535};
    const int belowSize = below.high - below.low;
    const int aboveSize = above.high - above.low;
    if (belowSize >= aboveSize && belowSize > 0)
        return below;
    if (aboveSize > 0)
        return above;
    return {1024, e.low > 1025 ? e.low - 1 : 65535};
}

inline quint16 candidate()
{
    const PortRange r = serverRange();
    return quint16(r.low + int(QRandomGenerator::global()->bounded(quint32(r.high - r.low + 1))));
}

// Calls bind with fresh candidates until it takes one; 0 when none was taken.
inline quint16 bindSomePort(const std::function<bool(quint16)>& bind, int tries = 64)
{
    for (int i = 0; i < tries; ++i) {
        const quint16 port = candidate();
        if (bind(port))
            return port;
    }
    return 0;
}

// A port that no one listened on when we looked, for a server started later by another
// program; that program must still try another one when its bind fails.
inline quint16 unusedPort()
{
    return bindSomePort([](quint16 port) {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, port);
    });
}

} // namespace loopback
