// resources_test.cpp - the version resource, the icon sizes and what the manifest asks of
// Windows, as a program that carries them sees them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

// Resource types by number: without UNICODE the system's names are narrow.
const wchar_t* const kGroupIcon = MAKEINTRESOURCEW(14);
const wchar_t* const kManifest = MAKEINTRESOURCEW(24);

// A function of a DLL looked up at run time, through the cast that drops FARPROC's type.
template <class Fn>
Fn Lookup(HMODULE hModule, const char* pszName) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(hModule, pszName)));
}

std::vector<unsigned char> OwnVersionInfo() {
    wchar_t szPath[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    DWORD nHandle = 0;
    const DWORD nSize = ::GetFileVersionInfoSizeW(szPath, &nHandle);
    std::vector<unsigned char> info(nSize);
    if (nSize == 0 || !::GetFileVersionInfoW(szPath, 0, nSize, info.data())) {
        info.clear();
    }
    return info;
}

TEST(VersionResourceTest, FileAndProductVersionAre1_0_0_1) {
    const std::vector<unsigned char> info = OwnVersionInfo();
    ASSERT_FALSE(info.empty());
    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT nLen = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&pFixed), &nLen));
    EXPECT_EQ(pFixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(pFixed->dwFileVersionLS, MAKELONG(1, 0));
    EXPECT_EQ(pFixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(pFixed->dwProductVersionLS, MAKELONG(1, 0));

    for (const wchar_t* pszName : {L"FileVersion", L"ProductVersion"}) {
        wchar_t* pszValue = nullptr;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + pszName;
        ASSERT_TRUE(
            ::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&pszValue), &nLen));
        EXPECT_EQ(std::wstring(pszValue), L"1.0.0.1");
    }
    wchar_t* pszDescription = nullptr;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\080404b0\\FileDescription",
                                 reinterpret_cast<void**>(&pszDescription), &nLen));
    EXPECT_EQ(std::wstring(pszDescription), L"lintara TCP\u670D\u52A1\u7AEF");  // read as UTF-8
}

TEST(IconResourceTest, Icon130HasEachSizeTheShellAsksFor) {
    for (int nSize : {16, 32, 48, 256}) {
        SCOPED_TRACE(nSize);
        const HICON hIcon = static_cast<HICON>(::LoadImageW(
            ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(130), IMAGE_ICON, nSize, nSize, 0));
        ASSERT_NE(hIcon, nullptr);
        ICONINFO ii{};
        ASSERT_TRUE(::GetIconInfo(hIcon, &ii));
        BITMAP bm{};
        ::GetObjectW(ii.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, nSize);
        EXPECT_EQ(bm.bmHeight, nSize);
        ::DeleteObject(ii.hbmColor);
        ::DeleteObject(ii.hbmMask);
        ::DestroyIcon(hIcon);
    }
    // Exactly the four images: no size comes from scaling at run time.
    const HRSRC hGroup = ::FindResourceW(nullptr, MAKEINTRESOURCEW(130), kGroupIcon);
    ASSERT_NE(hGroup, nullptr);
    const auto* pDir = static_cast<const WORD*>(::LockResource(::LoadResource(nullptr, hGroup)));
    EXPECT_EQ(pDir[2], 4);  // idReserved, idType, idCount
}

// The manifest's dependency makes comctl32 load from the side-by-side assembly of version 6.
// (Its DllGetVersion is no witness: wine's copy there still says 5.81.)
TEST(ManifestTest, CommonControls6AreLoaded) {
    ASSERT_NE(::FindResourceW(nullptr, MAKEINTRESOURCEW(1), kManifest), nullptr);
    const HMODULE hComctl = ::LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(hComctl, nullptr);
    wchar_t szPath[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(hComctl, szPath, MAX_PATH), 0u);
    std::wstring path(szPath);
    for (wchar_t& c : path) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    EXPECT_NE(path.find(L"\\winsxs\\"), std::wstring::npos) << szPath;
    EXPECT_NE(path.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
              std::wstring::npos)
        << szPath;
}

TEST(ManifestTest, TheProcessIsPerMonitorDpiAware) {
    // Looked up at run time: the functions are of Windows 10.
    const HMODULE hUser = ::GetModuleHandleW(L"user32.dll");
    using GetContextFn = HANDLE(WINAPI*)();
    using AwarenessFn = int(WINAPI*)(HANDLE);
    const auto pfnContext = Lookup<GetContextFn>(hUser, "GetThreadDpiAwarenessContext");
    const auto pfnAwareness = Lookup<AwarenessFn>(hUser, "GetAwarenessFromDpiAwarenessContext");
    ASSERT_NE(pfnContext, nullptr);
    ASSERT_NE(pfnAwareness, nullptr);
    EXPECT_EQ(pfnAwareness(pfnContext()), 2);  // DPI_AWARENESS_PER_MONITOR_AWARE
}

}  // namespace
