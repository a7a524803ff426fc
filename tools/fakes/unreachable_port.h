#pragma once

#include <QtGlobal>

#include <netinet/in.h>
#include <sys/socket.h>

// A loopback port nothing listens on: a peer out of reach, which refuses every connection at once.
// The port stays bound, never listening, until the program ends, so no server of another test on
// the machine can be given it meanwhile.
inline quint16 unreachablePort()
{
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (held < 0 || ::bind(held, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("[test] no loopback port could be held");
    return ntohs(address.sin_port);
}
