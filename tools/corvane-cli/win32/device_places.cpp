// device_places.cpp - the devices on Windows as the library's platform/win32/device.cpp opens
// them: the port is always \\.\COM4; the driver is \\.\MIO1, or the record file MIO1 in the
// device folder when there is one.
#include "device_places.h"

#include <windows.h>

namespace cli {

namespace {

const wchar_t* const kSerial = L"\\\\.\\COM4";
const wchar_t* const kDriver = L"\\\\.\\MIO1";

// The library's own open, closed again at once. Only "nothing there" counts as missing: a port
// that another program holds refuses the open but is there.
bool opens(const std::filesystem::path& name, DWORD access, DWORD share) {
    HANDLE file = ::CreateFileW(name.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        return true;
    }
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

}  // namespace

DevicePlaces devicePlaces(const std::optional<std::string>& deviceDir) {
    DevicePlaces places;
    places.serial = std::filesystem::path(kSerial).string();
    if (deviceDir) {
        places.folder = *deviceDir;
    } else {
        wchar_t buffer[MAX_PATH];
        const DWORD n = ::GetEnvironmentVariableW(L"CORVANE_DEVICE_DIR", buffer, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            places.folder = std::filesystem::path(std::wstring(buffer, n));
        }
    }
    places.mio = places.folder ? (*places.folder / "MIO1").string()
                               : std::filesystem::path(kDriver).string();
    return places;
}

bool serialThere(const DevicePlaces&) {
    return opens(kSerial, GENERIC_READ | GENERIC_WRITE, 0);
}

bool mioThere(const DevicePlaces& places) {
    if (places.folder) {
        // Shared, as the library opens it: whatever reads the records may hold it meanwhile.
        return opens(*places.folder / "MIO1", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    }
    return opens(kDriver, GENERIC_READ | GENERIC_WRITE, 0);
}

const char* deviceDirHelp() {
    return R"(  --device-dir DIR  the folder whose file MIO1 takes the driver's records (otherwise
                    $CORVANE_DEVICE_DIR; without either, the driver \\.\MIO1); the serial
                    port is always \\.\COM4
)";
}

}  // namespace cli
