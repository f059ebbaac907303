// send_text.h - what the send dialog makes of the operator's entries: the line ending added to
// a text, the history of sent entries, the period of a repeated send. No window, no socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Added to a text before it is sent; never to hex, which spells every byte itself.
enum class LineEnding { None, Cr, Lf, CrLf };

// The choices of the line ending list, in LineEnding's order.
const std::vector<std::string>& LineEndingNames();
// The list's entry n; None for anything outside the list.
LineEnding LineEndingAt(int n);
std::string WithLineEnding(std::string text, LineEnding ending);

// One sent entry: the field's text and whether it was hex.
struct SentEntry {
    std::string strText;
    bool bHex = false;
    bool operator==(const SentEntry&) const = default;
};

// The entries sent last, newest first, each once.
class CSendHistory {
public:
    static constexpr std::size_t kMaxEntries = 20;

    // Puts the entry first; an equal one further down goes, the oldest beyond the bound too.
    void Add(const SentEntry& entry);
    const std::vector<SentEntry>& Entries() const { return m_entries; }
    // What the history list shows, entry for entry.
    std::vector<std::string> Labels() const;

    // As remembered between runs: "text:" or "hex:" and the field's text.
    std::vector<std::string> Saved() const;
    // Takes remembered entries, newest first: unknown forms, empty texts, repeats and those
    // beyond the bound are left out.
    void Restore(const std::vector<std::string>& saved);

private:
    std::vector<SentEntry> m_entries;
};

// Bytes a send may hold at most: a send waits until the peer has taken every byte.
inline constexpr std::size_t kMaxSendBytes = 16384;
// The field's bytes: its text (UTF-8), or the hex pairs it spells. False with the status text
// when there are none, too many or the hex does not parse.
bool ReadFieldBytes(const std::string& strText, bool bHex, std::string& bytes,
                    std::string& strStatus);
// What the send dialog's status line says after sending to nTargets connections, of which
// nFailed failed.
std::string SendStatusText(bool bAll, std::size_t nTargets, std::size_t nFailed,
                           std::size_t nBytes);

// Bounds of a repeated send's period.
inline constexpr int kMinIntervalMs = 10;
inline constexpr int kMaxIntervalMs = 3600000;
// The period the operator typed, in milliseconds (blanks around it allowed); nullopt with the
// status line's text when it is no number or out of bounds.
std::optional<int> ParseInterval(const std::string& strText, std::string& strStatus);

// A size as a send's progress shows it: "512 字节", "1.5 KB", "3.0 MB".
std::string SizeText(std::uint64_t n);
