// tcpcustom.h - one accepted TCP connection and its receive thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "lintara/platform/netplat.h"

class CTcpListener;

class CTcpCustom {
public:
    CTcpCustom();   // Any thread.
    ~CTcpCustom();  // Whoever took it out of the registry; once. Leaves the socket alone.
    CTcpCustom(const CTcpCustom&) = delete;
    CTcpCustom& operator=(const CTcpCustom&) = delete;

    // Accept thread, once, before the connection is registered. 1 the receive thread runs;
    // 0 it could not start (the socket is then closed).
    int Open(CTcpListener* pServer);

    // Owner's thread (or the thread of a failed Send). Stops the receive thread, releases the
    // exit event and closes the socket: 1 closed, 0 the close failed or it was closed before.
    // Makes no callback.
    int Close();

    // Owner's thread, through CTcpListener::SendToClient. 1 all bytes sent; 0 a send failed
    // (the error and the disconnect were reported and the connection closed itself).
    int Send(const char* pData, std::uint32_t nCount);
    // Owner's thread, through CTcpListener::SendAvailableToClient. Never waits: the bytes the
    // socket took now (0 when its buffer is full); -1 the send failed (reported and closed, as
    // Send does).
    long SendAvailable(const char* pData, std::size_t nCount);

    CTcpListener* m_pServer = nullptr;
    std::wstring m_strAddress;  // peer IPv4 dotted decimal, or IPv6 text; no port
    int m_nPort = 0;            // peer port, host order
    netplat::Socket m_socket = netplat::kInvalidSocket;  // closed exactly once
    std::unique_ptr<netplat::CAutoEvent> m_hExitEvent;   // from Open until Close
    netplat::CThread m_hThread;  // the receive thread; moved only under the registry lock

    // Never reused within the process: names this connection across threads, because the
    // object's address may be reused by a later connection.
    const std::uint64_t m_nSerial;

private:
    friend class CTcpListener;

    static void ReceiveThreadProc(CTcpCustom* pClient);  // the receive thread
    int CloseSocketOnce();  // any thread; 0 closed now, -1 failed or closed before

    // Guards m_socket against a close on the receive thread while the owner sends; held only
    // across one non-blocking call.
    std::mutex m_mtxSocket;

    // Guarded by the registry lock.
    int m_nUses = 0;           // SendToClient calls that are using the connection
    bool m_bTakenOut = false;  // out of the registry; the last user destroys it
};
