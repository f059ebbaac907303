// tcpcustom.h - one accepted TCP connection and its receive thread.
#pragma once

#include <cstdint>
#include <string>

class CTcpListener;

class CTcpCustom {
public:
    CTcpCustom();
    ~CTcpCustom();
    CTcpCustom(const CTcpCustom&) = delete;
    CTcpCustom& operator=(const CTcpCustom&) = delete;

    CTcpListener* m_pServer = nullptr;
    std::wstring m_strAddress;  // peer IPv4, dotted decimal, no port
    int m_nPort = 0;            // peer port, host order
    // ... socket, exit event, thread ...

    // Never reused within the process: names this connection across threads, because the
    // object's address may be reused by a later connection.
    const std::uint64_t m_nSerial;
};
