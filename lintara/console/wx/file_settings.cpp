// file_settings.cpp - the settings file.
#include "file_settings.h"

#include "wx_text.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/utils.h>

#include <cerrno>
#include <fstream>
#include <string_view>
#include <system_error>

#include "line_file.h"
#include "lintara/platform/netplat.h"
#include "utf8.h"

namespace {

void TraceSettings(const std::string& strText) {
    const std::string strLine = "settings: " + strText + "\n";
    LINTARA_TRACE_TEXT(strLine.c_str());
    (void)strLine;
}

bool s_bAsserted = false;

// What the toolkit would put up as error boxes (and, for a line "=", as an assertion dialog)
// while the file is parsed or written goes to the trace instead: a broken file is no reason
// to stop the operator. Owner's thread only.
class CTraceLog : public wxLog {
public:
    CTraceLog()
        : m_pPrevious(wxLog::SetActiveTarget(this)),
          m_pfnPreviousAssert(wxSetAssertHandler(&CTraceLog::OnAssert)) {
        s_bAsserted = false;
    }
    ~CTraceLog() override {
        wxSetAssertHandler(m_pfnPreviousAssert);
        wxLog::SetActiveTarget(m_pPrevious);
    }
    CTraceLog(const CTraceLog&) = delete;
    CTraceLog& operator=(const CTraceLog&) = delete;

    bool Any() const { return m_bAny || s_bAsserted; }
    bool m_bAny = false;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override {
        m_bAny = true;
        TraceSettings(Utf8(msg));
    }

private:
    static void OnAssert(const wxString&, int, const wxString&, const wxString& cond,
                         const wxString& msg) {
        s_bAsserted = true;
        TraceSettings("the toolkit's check " + Utf8(cond) + " failed " + Utf8(msg));
    }

    wxLog* m_pPrevious;
    wxAssertHandler_t m_pfnPreviousAssert;
};

}  // namespace

std::filesystem::path CFileSettings::DefaultPath() {
    wxString strBase;
    if (!wxGetEnv("XDG_CONFIG_HOME", &strBase) || strBase.empty()) {
        wxString strHome;
        wxGetEnv("HOME", &strHome);
        strBase = strHome + "/.config";
    }
    return PathFromUtf8(Utf8(strBase)) / "lintara" / "lintara.conf";
}

namespace {

// A settings file is a few kilobytes; one much larger is no file this program wrote.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// The file's bytes, or nullopt with the system's reason when it could not be read whole.
std::optional<std::string> ReadWhole(const std::filesystem::path& path, std::string& strReason) {
    std::error_code ec;
    const std::uintmax_t nSize = std::filesystem::file_size(path, ec);
    if (ec) {
        strReason = ec.message();
        return std::nullopt;
    }
    if (nSize > kMaxFileBytes) {
        strReason = std::generic_category().message(EFBIG);
        return std::nullopt;
    }
    std::filebuf file;
    errno = 0;
    if (file.open(path, std::ios::in | std::ios::binary) == nullptr) {
        strReason = std::generic_category().message(errno != 0 ? errno : EIO);
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(nSize), '\0');
    errno = 0;
    const std::streamsize nRead = file.sgetn(bytes.data(), static_cast<std::streamsize>(nSize));
    if (nRead != static_cast<std::streamsize>(nSize)) {
        strReason = std::generic_category().message(errno != 0 ? errno : EIO);
        return std::nullopt;
    }
    return bytes;
}

// The lines that are UTF-8 text, each ended by LF; counts the others, which are left out.
std::string TextLines(std::string_view bytes, std::size_t& nDropped) {
    std::string text;
    while (!bytes.empty()) {
        const std::size_t nEnd = bytes.find('\n');
        const std::string_view line = bytes.substr(0, nEnd);
        if (IsValidUtf8(line) && line.find('\0') == std::string_view::npos) {
            text.append(line);
            text.push_back('\n');
        } else {
            ++nDropped;
        }
        bytes.remove_prefix(nEnd == std::string_view::npos ? bytes.size() : nEnd + 1);
    }
    return text;
}

}  // namespace

CFileSettings::CFileSettings(std::filesystem::path path) : m_path(std::move(path)) {
    CTraceLog log;
    const std::string strPath = Utf8OfPath(m_path);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(m_path, ec);
    std::string text;
    std::size_t nDropped = 0;
    if (status.type() == std::filesystem::file_type::not_found) {
        TraceSettings("no file " + strPath + " yet; the defaults are used");
    } else {
        std::string strReason;
        std::optional<std::string> bytes;
        if (ec) {
            strReason = ec.message();
        } else if (std::filesystem::is_directory(status)) {
            strReason = std::generic_category().message(EISDIR);
        } else if (!std::filesystem::is_regular_file(status)) {
            // A pipe or a device would hold the program at its start.
            strReason = "不是普通文件";
        } else {
            bytes = ReadWhole(m_path, strReason);
        }
        if (!bytes) {
            // What could not be read may still be good: it is never written over.
            m_bKeepOff = true;
            m_strProblem = "无法读取设置文件 " + strPath + "：" + strReason + "，本次设置不会保存";
            TraceSettings("cannot read " + strPath + " (" + strReason +
                          "); the defaults are used and it is left as it is");
        } else {
            text = TextLines(*bytes, nDropped);
        }
    }
    wxStringInputStream in(FromUtf8(text));
    m_pConfig = std::make_unique<wxFileConfig>(in, wxConvUTF8);
    if (!m_bKeepOff) {
        // The toolkit leaves out lines it cannot parse and says so to the log.
        if (nDropped > 0 || log.Any()) {
            m_strProblem = "设置文件 " + strPath + " 有无法读取的行，已略去";
            TraceSettings(strPath + " is broken; what does not read is left out");
        }
        const wxFileName name(FromUtf8(strPath));
        const bool bWritable = status.type() == std::filesystem::file_type::not_found
                                   ? !name.DirExists() || name.IsDirWritable()
                                   : name.IsFileWritable() && name.IsDirWritable();
        if (!bWritable) {
            m_strProblem = "设置文件 " + strPath + " 不可写，本次设置不会保存";
            TraceSettings(strPath + " or its folder is not writable");
        }
    }
}

CFileSettings::~CFileSettings() = default;

std::optional<std::string> CFileSettings::Read(const std::string& strKey) const {
    wxString strValue;
    if (!m_pConfig->Read(FromUtf8("/" + strKey), &strValue)) {
        return std::nullopt;
    }
    return Utf8(strValue);
}

void CFileSettings::Write(const std::string& strKey, const std::string& strValue) {
    m_pConfig->Write(FromUtf8("/" + strKey), FromUtf8(strValue));
}

void CFileSettings::Remove(const std::string& strKey) {
    m_pConfig->DeleteEntry(FromUtf8("/" + strKey), true);
}

bool CFileSettings::Flush() {
    if (m_bKeepOff) {
        TraceSettings("not written: " + Utf8OfPath(m_path) + " could not be read");
        return false;
    }
    CTraceLog log;
    const wxFileName name(FromUtf8(Utf8OfPath(m_path)));
    if (!name.DirExists() && !wxFileName::Mkdir(name.GetPath(), 0700, wxPATH_MKDIR_FULL)) {
        TraceSettings("cannot make the folder of " + Utf8OfPath(m_path));
        return false;
    }
    wxStringOutputStream out;
    if (!m_pConfig->Save(out, wxConvUTF8)) {
        TraceSettings("cannot compose " + Utf8OfPath(m_path));
        return false;
    }
    const std::string text = Utf8(out.GetString());
    std::string_view rest = text;
    std::string strError;
    const bool bSaved = SaveLines(
        m_path,
        [&rest](std::string& line) {
            if (rest.empty()) {
                return false;
            }
            const std::size_t nEnd = rest.find('\n');
            line.assign(rest.substr(0, nEnd));
            rest.remove_prefix(nEnd == std::string_view::npos ? rest.size() : nEnd + 1);
            return true;
        },
        strError);
    if (!bSaved) {
        TraceSettings("cannot write " + Utf8OfPath(m_path) + ": " + strError);
    }
    return bSaved;
}

std::string CFileSettings::Problem() const {
    return m_strProblem;
}
