// file_settings.cpp - the settings file.
#include "file_settings.h"

#include "wx_text.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/utils.h>
#include <wx/wfstream.h>

#include <system_error>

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

CFileSettings::CFileSettings(std::filesystem::path path) : m_path(std::move(path)) {
    CTraceLog log;
    const wxString strPath = FromUtf8(Utf8OfPath(m_path));
    std::error_code error;
    if (std::filesystem::exists(m_path, error)) {
        wxFileInputStream in(strPath);
        if (in.IsOk()) {
            m_pConfig = std::make_unique<wxFileConfig>(in, wxConvUTF8);
            // Bytes that are no UTF-8 text give no entries at all, and no complaint.
            if (in.GetLength() > 0 && m_pConfig->GetNumberOfEntries(true) == 0 &&
                m_pConfig->GetNumberOfGroups(true) == 0) {
                log.m_bAny = true;
            }
        } else {
            TraceSettings("cannot read " + Utf8OfPath(m_path) + "; the defaults are used");
        }
    } else {
        TraceSettings("no file " + Utf8OfPath(m_path) + " yet; the defaults are used");
    }
    if (!m_pConfig) {
        wxStringInputStream empty(wxString{});
        m_pConfig = std::make_unique<wxFileConfig>(empty, wxConvUTF8);
    }
    if (log.Any()) {
        TraceSettings(Utf8OfPath(m_path) + " is broken; what does not read is left at its default");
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
    CTraceLog log;
    const wxFileName name(FromUtf8(Utf8OfPath(m_path)));
    if (!name.DirExists() && !wxFileName::Mkdir(name.GetPath(), 0700, wxPATH_MKDIR_FULL)) {
        TraceSettings("cannot make the folder of " + Utf8OfPath(m_path));
        return false;
    }
    // Written beside the file and renamed over it once complete.
    wxTempFileOutputStream out(name.GetFullPath());
    // Not committed, the temporary file goes with the stream.
    if (!out.IsOk() || !m_pConfig->Save(out, wxConvUTF8) || !out.Commit()) {
        TraceSettings("cannot write " + Utf8OfPath(m_path));
        return false;
    }
    return true;
}
