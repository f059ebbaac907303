// link_windows.h - the TCP client and UDP windows the server dialog opened on Win32: each with
// the last options of its kind, its options remembered as it closes, and at the dialog's end
// which windows were open, so that the next start opens them again.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "linkdlg.h"
#include "remembered_windows.h"

class ISettings;

class CLinkWindows {
public:
    // The settings (nullptr: none) must outlive the windows.
    CLinkWindows(ISettings* pSettings, CLinkDlg::Links links);
    ~CLinkWindows();
    CLinkWindows(const CLinkWindows&) = delete;
    CLinkWindows& operator=(const CLinkWindows&) = delete;

    // A new window of the kind, shown; nullptr when it could not be made.
    CLinkDlg* Open(LinkKind kind);
    void ReopenRemembered();
    // The dialog ends: which windows are open is remembered (when bRemember), then each closes.
    void CloseAll(bool bRemember = true);
    // The main loop's share of a message for one of the windows.
    bool PreTranslate(MSG& msg);
    // The windows closed since the last call are deleted (not inside their own handlers).
    void Reap();

    std::size_t Count(LinkKind kind) const;

private:
    void Closing(CLinkDlg& dlg);
    OpenLinkWindows OpenNow() const;

    CRememberedWindows m_remembered;
    CLinkDlg::Links m_links;
    std::vector<std::unique_ptr<CLinkDlg>> m_windows;
    std::vector<std::unique_ptr<CLinkDlg>> m_closed;
};
