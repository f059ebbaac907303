// recv_log.h - what the receive list holds: one row per received chunk within its bounds, the
// view every row is drawn in, finding a line, saving the lines and recording them as they
// come. Owner's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_file.h"
#include "recv_view.h"
#include "row_store.h"

class CRecvLog {
public:
    // A row costs its chunk, its address and its time.
    static constexpr std::size_t kMaxRows = 1000000;
    static constexpr std::size_t kMaxBytes = 256u << 20;

    CRecvLog();
    CRecvLog(const CRecvLog&) = delete;
    CRecvLog& operator=(const CRecvLog&) = delete;

    // A chunk's row; while recording, its line goes to the file first (the file keeps what
    // the bounded rows drop). False when that write failed: the file is then closed and
    // strError holds the system's reason.
    bool Append(std::int64_t nTimeMs, std::string_view address, std::string_view bytes,
                std::string& strError);

    RecvView View() const { return m_view; }
    // Every row held is drawn in the new view from then on.
    void SetView(RecvView view) { m_view = view; }

    // The first entry after the selected one (from the first line when none is) whose line as
    // shown contains the text, wrapping round; the note of dropped rows is no line.
    std::optional<std::size_t> FindAfter(std::string_view text,
                                         std::optional<std::size_t> selected) const;
    // The entries' lines as shown, each ended by a line feed.
    std::string LinesText(const std::vector<std::size_t>& entries) const;
    // Every line held, as shown now, into the file (replaced whole). False with the reason.
    bool Save(const std::filesystem::path& path, std::string& strError) const;

    bool StartRecording(const std::filesystem::path& path, std::string& strError);
    void StopRecording() { m_recorder.Close(); }
    bool IsRecording() const { return m_recorder.IsOpen(); }

    CRowStore& Rows() { return m_rows; }
    const CRowStore& Rows() const { return m_rows; }

private:
    std::string LineOf(std::string_view blob) const;

    CRowStore m_rows;
    RecvView m_view;
    CLineRecorder m_recorder;
};

// When the chunk of the receive list's entry n arrived (milliseconds since 1970 UTC); none for
// the note and past the end.
std::optional<std::int64_t> RecvArrivalMs(const CRowStore& rows, std::size_t n);
