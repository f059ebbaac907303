// link_windows.h - the TCP client and UDP windows the server dialog opened: each with the last
// options of its kind, its options remembered as it closes, and at the program's end which
// windows were open, so that the next start opens them again.
#pragma once

#include <cstddef>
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

    // A new window of the kind, shown.
    CLinkDlg* Open(LinkKind kind);
    // The windows that were open when the program last ended.
    void ReopenRemembered();
    // The dialog ends: which windows are open is remembered (when bRemember), then each closes,
    // its options remembered too.
    void CloseAll(bool bRemember = true);

    const std::vector<CLinkDlg*>& Windows() const { return m_windows; }
    std::size_t Count(LinkKind kind) const;

private:
    void Closing(CLinkDlg& dlg);
    OpenLinkWindows OpenNow() const;

    CRememberedWindows m_remembered;
    CLinkDlg::Links m_links;
    std::vector<CLinkDlg*> m_windows;
};
