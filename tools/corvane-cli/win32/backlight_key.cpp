// backlight_key.cpp - the backlight key on Windows: HKEY_CURRENT_USER\ControlPanel\BackLight, the
// level its REG_DWORD value BattLightLever.
#include "backlight_key.h"

#include <windows.h>

namespace cli {

BacklightKey backlightKey() {
    BacklightKey key;
    HKEY opened = nullptr;
    key.exists = ::RegOpenKeyExW(HKEY_CURRENT_USER, L"ControlPanel\\BackLight", 0, KEY_QUERY_VALUE,
                                 &opened) == ERROR_SUCCESS;
    if (key.exists) {
        ::RegCloseKey(opened);
    }
    key.missing =
        "there is no backlight settings key HKEY_CURRENT_USER\\ControlPanel\\BackLight; create "
        "it with: reg add HKCU\\ControlPanel\\BackLight /f";
    key.value = "HKEY_CURRENT_USER\\ControlPanel\\BackLight\\BattLightLever";
    key.valueWhy = "missing, or not a REG_DWORD";
    key.storeAlso =
        ", or: reg add HKCU\\ControlPanel\\BackLight /v BattLightLever /t REG_DWORD /d 5 /f";
    return key;
}

const char* backlightHelp() {
    return R"(The level is the REG_DWORD value BattLightLever under the registry key
HKEY_CURRENT_USER\ControlPanel\BackLight; create the key with:
  reg add HKCU\ControlPanel\BackLight /f)";
}

}  // namespace cli
