// ui_probe.cpp - what the end-to-end test reads of the running dialog, from its own process in
// the same wine prefix: where a control is on the screen (so that the test clicks it), the
// entries of a list, a button's state, the message boxes open.
//   ui_probe rect ID | count ID | enabled ID | checked ID | windows TITLE_HEX
// Prints one line; exit status 2 when the dialog is not found. A title comes as the hex of its
// UTF-8 bytes: wine hands a program its command line in the prefix's ANSI code page.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::wstring WideOfHex(const char* pszHex) {
    std::string utf8;
    for (const char* p = pszHex; p[0] != '\0' && p[1] != '\0'; p += 2) {
        const char pair[3] = {p[0], p[1], '\0'};
        utf8 += static_cast<char>(std::strtoul(pair, nullptr, 16));
    }
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

struct CFind {
    std::wstring title;
    int nCount = 0;
};

BOOL CALLBACK CountWindow(HWND hwnd, LPARAM lParam) {
    auto* pFind = reinterpret_cast<CFind*>(lParam);
    wchar_t szTitle[256] = {};
    ::GetWindowTextW(hwnd, szTitle, 256);
    if (::IsWindowVisible(hwnd) && pFind->title == szTitle) {
        ++pFind->nCount;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ui_probe rect|count|enabled|checked ID | windows TITLE_HEX\n");
        return 64;
    }
    const std::string what = argv[1];
    if (what == "windows") {
        CFind find{WideOfHex(argv[2])};
        ::EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&find));
        std::printf("%d\n", find.nCount);
        return 0;
    }
    const HWND hwndDlg = ::FindWindowW(nullptr, L"TCP\u670D\u52A1\u7AEF");
    if (hwndDlg == nullptr) {
        return 2;
    }
    const int nId = std::atoi(argv[2]);
    const HWND hwnd = nId == 0 ? hwndDlg : ::GetDlgItem(hwndDlg, nId);
    if (hwnd == nullptr) {
        return 2;
    }
    if (what == "rect") {
        RECT rc{};
        ::GetWindowRect(hwnd, &rc);
        std::printf("%ld %ld %ld %ld\n", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    } else if (what == "count") {
        std::printf("%ld\n", static_cast<long>(::SendMessageW(hwnd, LB_GETCOUNT, 0, 0)));
    } else if (what == "enabled") {
        std::printf("%d\n", ::IsWindowEnabled(hwnd) ? 1 : 0);
    } else if (what == "checked") {
        std::printf("%d\n", ::SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
    } else {
        return 64;
    }
    return 0;
}
