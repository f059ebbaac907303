// tcplistener.h - the TCP listener, its accept thread and the process-wide client registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "lintara/platform/netplat.h"

class CTcpCustom;
class CTcpListener;

// Callback record. Plain functions; each is called with the owner pointer first, only when set.
using PFN_ONCONNECT = void (*)(void* pOwner, CTcpCustom* pClient);
using PFN_ONDISCONNECT = void (*)(void* pOwner, CTcpCustom* pClient);
using PFN_ONRECEIVE = void (*)(void* pOwner, CTcpCustom* pClient, const char* pData, int nLength);
using PFN_ONCLIENTERROR = void (*)(void* pOwner, CTcpCustom* pClient, int nError);
using PFN_ONSERVERERROR = void (*)(void* pOwner, CTcpListener* pServer, int nError);

// Every live connection, in order of acceptance. Guarded by the registry lock inside the
// listener's implementation; never touch it without that lock.
extern std::list<CTcpCustom*> g_listClients;

class CTcpListener {
public:
    CTcpListener();   // Owner's thread.
    ~CTcpListener();  // Owner's thread. Closes a server that still runs, as Close mode 1 does.
    CTcpListener(const CTcpListener&) = delete;
    CTcpListener& operator=(const CTcpListener&) = delete;

    // Owner's thread. 1 started; -1 socket library or accept thread failed; 0 no socket;
    // -3 bind or listen failed.
    int Open();
    // Owner's thread. The port the listening socket is bound to (the system's pick when
    // m_nPort was 0); 0 while not listening.
    int BoundPort() const { return m_nBoundPort; }
    // Owner's thread. The system's error code of the last Open that failed, 0 after one that
    // succeeded.
    int OpenError() const { return m_nOpenError; }

    // Owner's thread. Mode 1: stop everything (1, or -1 when the listening socket could not
    // be closed). Any other mode: close the first client whose address equals strAddress
    // (1 closed, 0 none has it). Takes the registry lock; never holds it while waiting.
    int Close(int nMode, const std::wstring& strAddress);

    // Owner's thread. Closes the connection that is still registered under this serial
    // number, whatever its address: 1 closed; 0 empty pointer, or not registered (the serial
    // belongs to another connection). Makes no callback. Takes the registry lock; never
    // holds it while waiting.
    int CloseConnection(CTcpCustom* pClient, std::uint64_t nSerial);

    // Owner's thread. Sends to a client that is still registered under this serial number:
    // 1 all sent; 0 empty pointer, not registered (or the serial belongs to another
    // connection), or the send failed (the client then reported and was removed).
    int SendToClient(CTcpCustom* pClient, std::uint64_t nSerial, const char* pData, int nLength);

    // Owner's thread. Like SendToClient, but never waits: the bytes the client's socket took
    // now, 0 when its buffer is full; -1 empty pointer, bytes missing, not registered under
    // this serial number, or the send failed (the client then reported and was removed).
    long SendAvailableToClient(CTcpCustom* pClient, std::uint64_t nSerial, const char* pData,
                               std::size_t nCount);

    // Any thread; takes the registry lock. Destroys the client if it is registered.
    void RemoveClient(CTcpCustom* pClient);

    void* m_pOwner = nullptr;
    int m_nPort = 0;
    netplat::Socket m_sockListen = netplat::kInvalidSocket;  // while listening
    netplat::CThread m_hAcceptThread;                        // while listening
    netplat::CAutoEvent m_hStopEvent;                        // stops the accept thread
    PFN_ONCONNECT m_pfnOnConnect = nullptr;
    PFN_ONDISCONNECT m_pfnOnDisconnect = nullptr;
    PFN_ONRECEIVE m_pfnOnReceive = nullptr;
    PFN_ONCLIENTERROR m_pfnOnClientError = nullptr;
    PFN_ONSERVERERROR m_pfnOnServerError = nullptr;

private:
    friend class CTcpCustom;

    static void AcceptThreadProc(CTcpListener* pServer);  // the accept thread
    // Calls the callback with the owner pointer first, when it is set.
    template <class Callback, class... Args>
    void Notify(Callback pfnCallback, Args... args) const {
        if (pfnCallback != nullptr) {
            pfnCallback(m_pOwner, args...);
        }
    }
    // Runs send on a client still registered under nSerial, counted as a user so that it
    // outlives the call; a failed send (send says so) removes it. False when not registered.
    template <class SendFn>
    bool UseRegistered(CTcpCustom* pClient, std::uint64_t nSerial, SendFn send);
    // Close mode 1 and every other mode.
    int CloseAll();
    int CloseClient(const std::wstring& strAddress);
    // Closes and, when it falls to the caller, destroys a client taken out of the registry.
    static void CloseTaken(CTcpCustom* pClient, bool bDestroy);
    // Debug builds: the calling thread is the one that opened the listener.
    void AssertOwnerThread() const;
    static std::mutex& RegistryLock();
    // Registry lock held. Takes the client out; true when the caller must now destroy it
    // (false: a SendToClient still uses it and destroys it when done).
    static bool TakeOutLocked(std::list<CTcpCustom*>::iterator it);
    // Accept thread, after an accept found no descriptor free: the spare one makes room to
    // take the pending connection and close it, so that its peer is not left hanging.
    void RefusePending();

    // Set by the accept thread when a failed wait made it close the listening socket; read
    // after that thread has been joined.
    bool m_bListenLost = false;
    int m_nOpenError = 0;
    int m_nBoundPort = 0;
    // Held while listening; the accept thread alone uses it until Close has joined it.
    netplat::SpareDescriptor m_spare = netplat::kNoSpare;
    // The thread that called Open; none before the first Open.
    std::thread::id m_idOwner;
};
