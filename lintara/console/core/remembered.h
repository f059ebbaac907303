// remembered.h - what the console keeps between runs, with its defaults: read through the
// settings interface with every value checked (a value that does not read well gives its
// default and a trace), written back at the dialog's end.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class ISettings;

struct Remembered {
    static constexpr std::size_t kMaxHistory = 20;
    // The largest client area a stored size may ask for, each way, in pixels.
    static constexpr int kMaxWindowEdge = 16384;

    std::string strPort = "8000";  // edit 1000's text as typed
    bool bAutoReply = false;
    std::string reply = "recv ok";  // the automatic reply's bytes
    bool bShowTime = false;
    bool bShowHex = false;
    // The dialog's client area in pixels; none: the template's size.
    std::optional<std::pair<int, int>> windowSize;
    // Where the last save or recording went; empty: none yet.
    std::filesystem::path folder;
    // The send history, newest first, at most kMaxHistory entries.
    std::vector<std::string> history;
    // How many stored values did not read and left their default (not written back).
    std::size_t nUnread = 0;
};

// Keys: "port", "autoreply", "reply" (hex pairs), "show_time", "show_hex", "window/width",
// "window/height", "folder" (UTF-8), "history/0" to "history/19" (newest first).
Remembered ReadRemembered(const ISettings& settings);
// Writes every key (history entries beyond the list are removed) and flushes: false when the
// settings could not be stored.
bool WriteRemembered(ISettings& settings, const Remembered& remembered);
