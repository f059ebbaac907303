// remembered_windows.h - the TCP client and UDP windows across runs: which options a new window
// starts from, which windows open at the start, what a closing window and the program's end
// write. The front end owns the windows and counts them; this decides what is kept, and when.
#pragma once

#include <cstddef>
#include <vector>

#include "link_menu.h"
#include "link_remembered.h"

class CClientSession;
class CUdpSession;
class ISettings;

// How far right and down of where it would open a new window goes, with nOpen windows open
// already: each a little off the last, so that none hides another whole; the ninth starts over.
int CascadeOffset(std::size_t nOpen);

class CRememberedWindows {
public:
    // nullptr: nothing is read or written.
    explicit CRememberedWindows(ISettings* pSettings) : m_pSettings(pSettings) {}

    // A window just made: its session starts from its kind's last options. One of the two is
    // the window's session, the other nullptr.
    void Start(CClientSession* pClient, CUdpSession* pUdp) const;
    // The windows to open as the program starts, in order.
    std::vector<LinkKind> ToReopen() const;
    // A window is closing; open counts it. Its options are kept for the next of its kind, and
    // closed by the operator while the program goes on, it is not reopened.
    void Closing(LinkKind kind, const CClientSession* pClient, const CUdpSession* pUdp,
                 OpenLinkWindows open);
    // The program ends with open: reopened at the next start when bRemember, nothing more
    // written otherwise. False when the end has begun already: the windows are being closed.
    bool BeginEnd(bool bRemember, OpenLinkWindows open);
    // Every window has closed since BeginEnd.
    void EndDone();
    bool Ending() const { return m_bEnding; }

private:
    ISettings* m_pSettings;
    bool m_bEnding = false;
};
