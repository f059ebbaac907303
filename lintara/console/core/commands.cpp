// commands.cpp - what the command tables share: the accelerator's text.
#include "commands.h"

std::string AcceleratorText(int nKey, unsigned nMods) {
    if (nKey == kKeyNone) {
        return std::string();
    }
    std::string strText;
    if ((nMods & kModCtrl) != 0) {
        strText += "Ctrl+";
    }
    if ((nMods & kModShift) != 0) {
        strText += "Shift+";
    }
    if ((nMods & kModAlt) != 0) {
        strText += "Alt+";
    }
    if (nKey == kKeyF3) {
        strText += "F3";
    } else {
        strText.push_back(static_cast<char>(nKey));
    }
    return strText;
}
