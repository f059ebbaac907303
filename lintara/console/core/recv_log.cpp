// recv_log.cpp - the receive list's rows, views, find, save and recording.
#include "recv_log.h"

#include "utf8.h"

CRecvLog::CRecvLog() {
    m_rows.SetLimits(kMaxRows, kMaxBytes);
    m_rows.SetRecordFormat([this](std::string_view blob) { return LineOf(blob); });
}

std::string CRecvLog::LineOf(std::string_view blob) const {
    RecvRecord record;
    return DecodeRecvRecord(blob, record) ? FormatRecvLine(record, m_view) : std::string();
}

bool CRecvLog::Append(std::int64_t nTimeMs, std::string_view address, std::string_view bytes,
                      std::string& strError) {
    bool bRecorded = true;
    const RecvRecordHead head = MakeRecvRecordHead(nTimeMs, address);
    if (m_recorder.IsOpen()) {
        std::string strLine = LineOf(EncodeRecvRecord(nTimeMs, address, bytes));
        BlankControls(strLine);
        if (!m_recorder.Append(strLine, strError)) {
            // Closed at once, so a failing file is told of once.
            m_recorder.Close();
            bRecorded = false;
        }
    }
    m_rows.AppendRecord({head.Fixed(), head.address, bytes});
    return bRecorded;
}

std::optional<std::size_t> CRecvLog::FindAfter(std::string_view text,
                                               std::optional<std::size_t> selected) const {
    const std::size_t nCount = m_rows.Count();
    const std::size_t nFirstRow = m_rows.NoteEntries();
    if (text.empty() || nCount == nFirstRow) {
        return std::nullopt;
    }
    const std::size_t nStart = selected ? *selected + 1 : nFirstRow;
    const std::size_t nRows = nCount - nFirstRow;
    for (std::size_t i = 0; i < nRows; ++i) {
        std::size_t n = nStart + i;
        n = n < nCount ? n : nFirstRow + (n - nCount) % nRows;
        if (m_rows.ShownText(n).find(text) != std::string::npos) {
            return n;
        }
    }
    return std::nullopt;
}

std::string CRecvLog::LinesText(const std::vector<std::size_t>& entries) const {
    std::string strText;
    for (std::size_t n : entries) {
        strText += m_rows.ShownText(n);
        strText += '\n';
    }
    return strText;
}

bool CRecvLog::Save(const std::filesystem::path& path, std::string& strError) const {
    std::size_t n = m_rows.NoteEntries();  // the note is not a line
    const std::size_t nEnd = m_rows.Count();
    return SaveLines(
        path,
        [&](std::string& line) {
            if (n >= nEnd) {
                return false;
            }
            line = m_rows.ShownText(n++);
            return true;
        },
        strError);
}

bool CRecvLog::StartRecording(const std::filesystem::path& path, std::string& strError) {
    return m_recorder.Open(path, strError);
}

std::optional<std::int64_t> RecvArrivalMs(const CRowStore& rows, std::size_t n) {
    const std::optional<std::string_view> blob = rows.Record(n);
    RecvRecord record;
    if (!blob || !DecodeRecvRecord(*blob, record)) {
        return std::nullopt;
    }
    return record.nTimeMs;
}
