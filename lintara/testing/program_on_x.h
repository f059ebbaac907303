// program_on_x.h - the built program on a private X server, found, keyed and looked at with
// xdotool: what the end-to-end tests and the console benchmark share.
#pragma once

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>

#include "lintara/testing/child_process.h"
#include "lintara/testing/peer.h"
#include "lintara/testing/xvfb.h"

namespace lt {

class CProgramOnX {
public:
    // Starts the private X server and sets DISPLAY; false when it did not come up.
    bool StartDisplay() { return m_xvfb.Start(); }
    void StopDisplay() { m_xvfb.Stop(); }

    // The program: the caller starts it as it needs (standard error to a file or a pipe).
    CChildProcess& Program() { return m_program; }
    const CChildProcess& Program() const { return m_program; }

    // Waits up to the bound for the program's window and gives it the focus. xdotool finds it
    // by process: the caption is not in WM_NAME. False when the program ended or no window
    // came.
    bool WaitWindow(std::chrono::milliseconds bound = std::chrono::seconds(60)) {
        const std::string strSearch = "xdotool search --onlyvisible --pid " +
                                      std::to_string(m_program.Pid()) + " 2>/dev/null";
        const bool bFound = Eventually(
            [&] {
                if (!m_program.IsRunning()) {
                    return true;
                }
                const std::string out = RunCommand(strSearch);
                m_strWindow = out.substr(0, out.find('\n'));
                return !m_strWindow.empty();
            },
            bound, std::chrono::milliseconds(100));
        if (!bFound || m_strWindow.empty()) {
            return false;
        }
        Focus();
        return true;
    }

    const std::string& Window() const { return m_strWindow; }

    // No window manager hands the focus back after a menu or a dialog.
    void Focus() const { RunCommand("xdotool windowfocus --sync " + m_strWindow); }

    void Keys(const std::string& strKeys) const { RunCommand("xdotool key --delay 30 " + strKeys); }
    void Type(const std::string& strText) const {
        RunCommand("xdotool type --delay 30 '" + strText + "'");
    }

    // Visible windows of the program's class (menus and dialogs carry no process id).
    int VisibleWindows() const {
        const std::string out = RunCommand("xdotool search --onlyvisible --class lintara");
        return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    }

    // A visible window of the program whose title starts so (xdotool's name patterns do not
    // take Chinese); empty when there is none.
    std::string WindowTitled(const std::string& strStart) const {
        std::istringstream ids(RunCommand("xdotool search --onlyvisible --class lintara"));
        for (std::string id; std::getline(ids, id);) {
            if (RunCommand("xdotool getwindowname " + id).rfind(strStart, 0) == 0) {
                return id;
            }
        }
        return std::string();
    }

private:
    // The program ends before its display.
    CXvfb m_xvfb;
    CChildProcess m_program;
    std::string m_strWindow;
};

}  // namespace lt
