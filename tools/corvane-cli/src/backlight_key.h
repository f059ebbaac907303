// backlight_key.h - where the library keeps the backlight level, in the words the user needs to
// make it: a folder on POSIX, a registry key on Windows (one source per platform).
#pragma once

#include <string>

namespace cli {

struct BacklightKey {
    bool exists = false;    // the key is there (the library never makes it)
    std::string missing;    // no key: what is missing and the command that makes it
    std::string value;      // the level's place, named as the user would name it
    std::string valueWhy;   // why a value there may not read
    std::string storeAlso;  // another command that stores one, after the tool's own
};

BacklightKey backlightKey();
// The help's lines on where the level lives.
const char* backlightHelp();

}  // namespace cli
