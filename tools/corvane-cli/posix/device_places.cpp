// device_places.cpp - the device nodes on POSIX: COM4 and MIO1 in the device folder,
// $CORVANE_DEVICE_DIR or /dev/corvane, as the library's platform/posix/device.cpp opens them.
#include "device_places.h"

#include <cstdlib>
#include <system_error>

namespace cli {

DevicePlaces devicePlaces(const std::optional<std::string>& deviceDir) {
    std::filesystem::path folder = "/dev/corvane";
    const char* env = std::getenv("CORVANE_DEVICE_DIR");
    if (deviceDir) {
        folder = *deviceDir;
    } else if (env != nullptr && *env != '\0') {
        folder = env;
    }
    return DevicePlaces{folder, (folder / "COM4").string(), (folder / "MIO1").string()};
}

namespace {

bool there(const std::string& node) {
    std::error_code error;
    return std::filesystem::exists(node, error);
}

}  // namespace

bool serialThere(const DevicePlaces& places) {
    return there(places.serial);
}

bool mioThere(const DevicePlaces& places) {
    return there(places.mio);
}

const char* deviceDirHelp() {
    return R"(  --device-dir DIR  the folder holding COM4 and MIO1 (otherwise $CORVANE_DEVICE_DIR, or
                    /dev/corvane when that is unset or empty)
)";
}

}  // namespace cli
