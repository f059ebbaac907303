// backlight_key.cpp - the backlight key on POSIX: the key's directory under the user's config
// home ($XDG_CONFIG_HOME, else $HOME/.config), the level its value file BattLightLever.
#include "backlight_key.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace cli {

BacklightKey backlightKey() {
    BacklightKey key;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base;
    if (config != nullptr && *config != '\0') {
        base = config;
    } else if (home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".config";
    } else {
        key.missing =
            "no settings folder: neither XDG_CONFIG_HOME nor HOME is set; set one and create "
            "the key with: mkdir -p \"$HOME/.config/corvane/HKEY_CURRENT_USER/ControlPanel/"
            "BackLight\"";
        return key;
    }
    const std::filesystem::path dir =
        base / "corvane" / "HKEY_CURRENT_USER" / "ControlPanel" / "BackLight";
    std::error_code error;
    key.exists = std::filesystem::is_directory(dir, error);
    key.missing = "there is no backlight settings key " + dir.string() +
                  "; create it with: mkdir -p \"" + dir.string() + "\"";
    key.value = (dir / "BattLightLever").string();
    key.valueWhy = "missing, or not a 4-byte value";
    return key;
}

const char* backlightHelp() {
    return R"(The level is the file BattLightLever in the key $XDG_CONFIG_HOME/corvane/HKEY_CURRENT_USER/
ControlPanel/BackLight ($HOME/.config when XDG_CONFIG_HOME is unset).)";
}

}  // namespace cli
