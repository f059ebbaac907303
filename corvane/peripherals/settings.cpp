// settings.cpp - the backlight level in the settings store, the card module's hardware version
// and card mode.
#include <cstdint>

#include "corvane/cards/rf_command.h"
#include "corvane/corvane.h"
#include "corvane/platform/settings_store.h"

using namespace corvane::cards;
using namespace corvane::platform;

namespace {

constexpr const char* kBackLightKey = "ControlPanel/BackLight";
constexpr const char* kBackLightValue = "BattLightLever";

constexpr Command kHardwareVersion{0x02, Verdict::Status, Delivery::AllData};
constexpr Command kModeSwitch{0x11, Verdict::Status, Delivery::None};
constexpr std::uint8_t kCardModes[] = {'A', 'B', '1'};

}  // namespace

extern "C" {

int32_t GetBackLightLevel(void) {
    const ExportLock lock;
    const auto level = SettingsStore_readDword(kBackLightKey, kBackLightValue);
    // A number above INT32_MAX would come back negative, where only -1 has a meaning.
    return level && *level <= static_cast<std::uint32_t>(INT32_MAX) ? static_cast<int32_t>(*level)
                                                                    : -1;
}

uint8_t SetBackLightLevel(int32_t level) {
    const ExportLock lock;
    if (level < 1 || level > 10) {
        return 0;
    }
    return SettingsStore_writeDword(kBackLightKey, kBackLightValue,
                                    static_cast<std::uint32_t>(level))
               ? 1
               : 0;
}

int32_t HardwareVersion_Ex(uint8_t* response) {
    const ExportLock lock;
    return RfCommand_run(kHardwareVersion, Payload{}, response);
}

int32_t RF_ModeSwitch(int32_t mode) {
    const ExportLock lock;
    if (mode < 0 || mode > 2) {
        return kRejected;
    }
    return RfCommand_run(kModeSwitch, Payload{}.byte(kCardModes[mode]), nullptr);
}

}  // extern "C"
