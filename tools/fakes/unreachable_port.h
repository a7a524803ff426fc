#pragma once

#include <QHostAddress>
#include <QTcpServer>

// A loopback port nothing listens on: a peer out of reach, which refuses every connection at once.
inline quint16 unreachablePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}
