// cardfile.h - card files: one card per file, "key = value" lines, '#' starts a comment,
// numbers in decimal, bytes in hex ("FF FF 07 80"). The README of the simulator and --help
// describe the keys of each card type.
#pragma once

#include <string>

#include "module.h"

namespace sim {

// Puts the card into the module (or the EM reader). Empty on success, else
// "name:line: what is wrong"; nothing is added then. `summary` gets a one-line description.
std::string loadCardText(const std::string& text, const std::string& name, CardModule& module,
                         EmReader& em, std::string* summary = nullptr);
std::string loadCardFile(const std::string& path, CardModule& module, EmReader& em,
                         std::string* summary = nullptr);

}  // namespace sim
