// lintara.cpp - start-up: the common controls, then the server dialog, run until it ends.
#include <windows.h>

#include <commctrl.h>

#include "lintaradlg.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&icc);
    CLintaraDlg dlg;
    dlg.DoModal(hInstance);
    return 0;
}
