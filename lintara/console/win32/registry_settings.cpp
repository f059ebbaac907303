// registry_settings.cpp - the console's settings as REG_SZ values of the current user's key.
#include "registry_settings.h"

#include <vector>

#include "lintaradlg.h"

namespace {

// Keeps settings as values of one registry key, which the constructor opens or creates and the
// destructor closes. Callers pass and get UTF-8, while the registry holds UTF-16. Without the key,
// Read gives nothing, Remove does nothing and Write notes a failure, which the next Flush reports.
constexpr const wchar_t* kKeyPath = L"Software\\Lintara";
// A value longer than this is no value of ours: it is read as absent.
constexpr DWORD kMaxValueBytes = 64 * 1024;

}  // namespace

CRegistrySettings::CRegistrySettings() {
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &m_hKey,
                          nullptr) != ERROR_SUCCESS) {
        m_hKey = nullptr;
    }
}

CRegistrySettings::~CRegistrySettings() {
    if (m_hKey != nullptr) {
        ::RegCloseKey(m_hKey);
    }
}

std::optional<std::string> CRegistrySettings::Read(const std::string& strKey) const {
    if (m_hKey == nullptr) {
        return std::nullopt;
    }
    const std::wstring name = Wide(strKey);
    DWORD nType = 0;
    DWORD nBytes = 0;
    // Asks for type and size only, so that a value of another type or an oversized one is refused
    // before a buffer is made for it.
    if (::RegQueryValueExW(m_hKey, name.c_str(), nullptr, &nType, nullptr, &nBytes) !=
            ERROR_SUCCESS ||
        nType != REG_SZ || nBytes > kMaxValueBytes) {
        return std::nullopt;
    }
    // One element more than the stored bytes need: 6 bytes give 4 elements, and the last is kept
    // for the terminator set below.
    std::vector<wchar_t> value(nBytes / sizeof(wchar_t) + 1, L'\0');
    nBytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(m_hKey, name.c_str(), nullptr, &nType,
                           reinterpret_cast<BYTE*>(value.data()), &nBytes) != ERROR_SUCCESS ||
        nType != REG_SZ) {
        return std::nullopt;
    }
    // The stored string need not end with its terminator.
    value.back() = L'\0';
    return Utf8(std::wstring(value.data()));
}

void CRegistrySettings::Write(const std::string& strKey, const std::string& strValue) {
    const std::wstring name = Wide(strKey);
    const std::wstring value = Wide(strValue);
    // The byte count includes the terminator, as REG_SZ expects: a value of two characters is
    // stored as 6 bytes.
    if (m_hKey == nullptr ||
        ::RegSetValueExW(
            m_hKey, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS) {
        m_bFailed = true;
    }
}

void CRegistrySettings::Remove(const std::string& strKey) {
    if (m_hKey != nullptr) {
        ::RegDeleteValueW(m_hKey, Wide(strKey).c_str());
    }
}

bool CRegistrySettings::Flush() {
    const bool bStored = m_hKey != nullptr && !m_bFailed;
    // Cleared so that the next call reports only the writes made after this one.
    m_bFailed = false;
    return bStored;
}
