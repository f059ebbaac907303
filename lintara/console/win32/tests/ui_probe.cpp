// ui_probe.cpp - what the end-to-end test reads of the running dialog, from its own process in
// the same wine prefix: where a control is on the screen (so that the test clicks it), the
// entries of a list, a button's state, the message boxes open.
//   ui_probe rect|client|count|top|rows|selected|enabled|checked|text|textwidth|hscroll|zoomed ID
//            [TITLE_HEX] | windows|owner|focus|close TITLE_HEX | clipboard | workarea
// Prints one line; exit status 2 when the dialog is not found. A title comes as the hex of its
// UTF-8 bytes: wine hands a program its command line in the prefix's ANSI code page. The first
// ones read the main dialog's controls (ID 0 the dialog itself), or with a title those of that
// window: text as the hex of its UTF-8, textwidth its text's width in the dialogs' font, hscroll a
// list's "extent shown" (its scroll width and whether its horizontal scroll bar shows; wine gives
// no other process the position), zoomed whether it is maximised. owner prints the hex of the title
// of the window that owns that window, focus the number of its control that has the keyboard focus,
// close asks that window to close, clipboard the hex of the clipboard's text as UTF-8, workarea the
// screen's work area "x y w h".
#include <windows.h>

#include <algorithm>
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

std::string HexOfWide(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(n, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                          nullptr, nullptr);
    std::string hex;
    for (const char c : utf8) {
        char sz[3];
        std::snprintf(sz, sizeof sz, "%02x", static_cast<unsigned char>(c));
        hex += sz;
    }
    return hex;
}

std::wstring TitleOf(HWND hwnd) {
    wchar_t szTitle[256] = {};
    ::GetWindowTextW(hwnd, szTitle, 256);
    return szTitle;
}

struct CFind {
    std::wstring title;
    int nCount = 0;
    HWND hwnd = nullptr;  // the last one found
};

BOOL CALLBACK CountWindow(HWND hwnd, LPARAM lParam) {
    auto* pFind = reinterpret_cast<CFind*>(lParam);
    if (::IsWindowVisible(hwnd) && pFind->title == TitleOf(hwnd)) {
        ++pFind->nCount;
        pFind->hwnd = hwnd;
    }
    return TRUE;
}

HWND VisibleWindow(const char* pszTitleHex) {
    CFind find{WideOfHex(pszTitleHex)};
    ::EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&find));
    return find.hwnd;
}

std::string ClipboardHex() {
    std::wstring text;
    if (::OpenClipboard(nullptr)) {
        if (const HANDLE hData = ::GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* psz = static_cast<const wchar_t*>(::GlobalLock(hData))) {
                text = psz;
                ::GlobalUnlock(hData);
            }
        }
        ::CloseClipboard();
    }
    return HexOfWide(text);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "clipboard" && argc == 2) {
        std::printf("%s\n", ClipboardHex().c_str());
        return 0;
    }
    if (what == "workarea" && argc == 2) {
        RECT rc{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
        std::printf("%ld %ld %ld %ld\n", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        return 0;
    }
    const bool bTitled = what == "windows" || what == "owner" || what == "focus" || what == "close";
    if (argc != 3 && !(argc == 4 && !bTitled)) {
        std::fprintf(
            stderr,
            "usage: ui_probe rect|client|count|top|rows|selected|enabled|checked|text|"
            "textwidth|hscroll|zoomed ID [TITLE_HEX] | windows|owner|focus|close TITLE_HEX | "
            "clipboard | workarea\n");
        return 64;
    }
    if (what == "windows") {
        CFind find{WideOfHex(argv[2])};
        ::EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&find));
        std::printf("%d\n", find.nCount);
        return 0;
    }
    if (what == "owner" || what == "focus" || what == "close") {
        const HWND hwnd = VisibleWindow(argv[2]);
        if (hwnd == nullptr) {
            return 2;
        }
        if (what == "close") {
            ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        }
        if (what == "owner") {
            const HWND hwndOwner = ::GetWindow(hwnd, GW_OWNER);
            std::printf("%s\n", hwndOwner != nullptr ? HexOfWide(TitleOf(hwndOwner)).c_str() : "");
            return 0;
        }
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(hwnd, nullptr), &info) ||
            info.hwndFocus == nullptr || !::IsChild(hwnd, info.hwndFocus)) {
            std::printf("0\n");
            return 0;
        }
        std::printf("%d\n", ::GetDlgCtrlID(info.hwndFocus));
        return 0;
    }
    const HWND hwndDlg =
        argc == 4 ? VisibleWindow(argv[3]) : ::FindWindowW(nullptr, L"TCP\u670D\u52A1\u7AEF");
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
    } else if (what == "client") {
        RECT rc{};
        ::GetClientRect(hwnd, &rc);
        std::printf("%ld %ld\n", rc.right - rc.left, rc.bottom - rc.top);
    } else if (what == "text") {
        wchar_t szText[1024] = {};
        ::SendMessageW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(szText));
        std::printf("%s\n", HexOfWide(szText).c_str());
    } else if (what == "hscroll") {
        const LRESULT nExtent = ::SendMessageW(hwnd, LB_GETHORIZONTALEXTENT, 0, 0);
        const bool bShown = (::GetWindowLongW(hwnd, GWL_STYLE) & WS_HSCROLL) != 0;
        std::printf("%ld %d\n", static_cast<long>(nExtent), bShown ? 1 : 0);
    } else if (what == "textwidth") {
        // Another process's font handle is no good here: the dialogs' font made again.
        wchar_t szText[1024] = {};
        const int n = static_cast<int>(
            ::SendMessageW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(szText)));
        const HDC hdc = ::GetDC(nullptr);
        const HFONT hFont =
            ::CreateFontW(-::MulDiv(8, ::GetDeviceCaps(hdc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL,
                          FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
        const HGDIOBJ hOld = ::SelectObject(hdc, hFont);
        SIZE size{};
        ::GetTextExtentPoint32W(hdc, szText, n, &size);
        ::SelectObject(hdc, hOld);
        ::DeleteObject(hFont);
        ::ReleaseDC(nullptr, hdc);
        std::printf("%ld\n", size.cx);
    } else if (what == "zoomed") {
        std::printf("%d\n", ::IsZoomed(hwnd) ? 1 : 0);
    } else if (what == "count") {
        std::printf("%ld\n", static_cast<long>(::SendMessageW(hwnd, LB_GETCOUNT, 0, 0)));
    } else if (what == "top") {
        std::printf("%ld\n", static_cast<long>(::SendMessageW(hwnd, LB_GETTOPINDEX, 0, 0)));
    } else if (what == "rows") {
        RECT rc{};
        ::GetClientRect(hwnd, &rc);
        const LRESULT nItem = ::SendMessageW(hwnd, LB_GETITEMHEIGHT, 0, 0);
        std::printf("%ld\n", nItem > 0 ? static_cast<long>((rc.bottom - rc.top) / nItem) : 0L);
    } else if (what == "selected") {
        std::printf("%ld\n", static_cast<long>(::SendMessageW(hwnd, LB_GETCURSEL, 0, 0)));
    } else if (what == "enabled") {
        std::printf("%d\n", ::IsWindowEnabled(hwnd) ? 1 : 0);
    } else if (what == "checked") {
        std::printf("%d\n", ::SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
    } else {
        return 64;
    }
    return 0;
}
