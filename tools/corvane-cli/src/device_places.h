// device_places.h - what the library opens for the modules, in the names the user knows, and
// whether it is there as the library would open it (one source per platform).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cli {

struct DevicePlaces {
    // The folder that must exist before a module is asked, when the platform's rule has one.
    std::optional<std::filesystem::path> folder;
    std::string serial;  // the serial port the library opens as COM4
    std::string mio;     // the multi-I/O driver's node or record file
};

// `deviceDir`: --device-dir when given; else CORVANE_DEVICE_DIR and the platform's default.
DevicePlaces devicePlaces(const std::optional<std::string>& deviceDir);

// Whether the library's open of the port or of the driver would find something there (false
// only when nothing is; true when it is there but busy or refused).
bool serialThere(const DevicePlaces& places);
bool mioThere(const DevicePlaces& places);

// The help lines of --device-dir: what the option names and what is used without it.
const char* deviceDirHelp();

}  // namespace cli
