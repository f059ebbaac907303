// devices.cpp - the barcode engines, GPS power, the backlight setting and the card module's
// version.
#include <cstdlib>

#include "backlight_key.h"
#include "commands.h"
#include "corvane/corvane.h"

namespace cli {

namespace {

// A 1D scan has no size argument: up to 100 reads of 255 bytes can arrive.
constexpr std::size_t kScan1DBuffer = std::size_t{100} * 255;
constexpr std::int32_t kScan2DBuffer = 64 * 1024;

Failure unavailable(const std::string& message) {
    return Failure(kExitUnavailable, -2, message);
}

// A missing setting is the user's to create: exit status 1, not the 2 of a missing device.
Failure settingMissing(const std::string& message) {
    return Failure(kExitStatus, -1, message);
}

}  // namespace

int runBarcode(Context& context, Arguments& args) {
    const std::string engine = args.choice("barcode", {"1d", "2d"});
    args.done();
    requireDeviceDir(context);
    std::vector<std::uint8_t> buffer(kScan1DBuffer > kScan2DBuffer ? kScan1DBuffer : kScan2DBuffer);
    std::int32_t count = 0;
    if (engine == "1d") {
        Family family(context, Barcode1D_init(), Barcode1D_free, "1D barcode engine");
        count = Barcode1D_scan(buffer.data());
    } else {
        Family family(context, Barcode2D_init(), Barcode2D_free, "2D barcode engine");
        count = Barcode2D_scan(buffer.data(), kScan2DBuffer);
    }
    if (count <= 0)
        throw unavailable(
            "no barcode read within about one second (is the engine powered and "
            "routed, and a code in front of it?)");
    const Bytes data(buffer.begin(), buffer.begin() + count);
    // The engine ends its code with CR (or CR LF).
    Bytes code = data;
    while (!code.empty() && (code.back() == '\r' || code.back() == '\n'))
        code.pop_back();
    const std::string text(code.begin(), code.end());
    context.out.emit(Record().number("result", 0).text("code", text).hex("data", data),
                     printable(code));
    return kExitOk;
}

int runGps(Context& context, Arguments& args) {
    const std::string state = args.choice("gps", {"on", "off"});
    args.done();
    requireDeviceDir(context);
    // The library ignores what the driver makes of its records; the node at least must be there.
    if (!mioThere(context.places))
        throw unavailable("the multi-I/O driver " + context.places.mio + " is not there");
    if (state == "on")
        Gps_init();
    else
        Gps_free();
    context.out.emit(Record().number("result", 0).text("gps", state), "GPS power " + state);
    return kExitOk;
}

int runBacklight(Context& context, Arguments& args) {
    const std::optional<std::int32_t> level = args.optionalNumber("LEVEL", 1, 10);
    args.done();
    const BacklightKey key = backlightKey();
    if (level) {
        if (SetBackLightLevel(*level) != 1) {
            if (!key.exists)
                throw settingMissing(key.missing);
            throw settingMissing("the backlight level could not be stored in " + key.value +
                                 " (may this user write there?)");
        }
        context.out.emit(Record().number("result", 0).number("level", *level),
                         "backlight level set to " + std::to_string(*level));
        return kExitOk;
    }
    const std::int32_t stored = GetBackLightLevel();
    if (stored < 0) {
        if (!key.exists)
            throw settingMissing(key.missing);
        throw settingMissing("no backlight level is stored in " + key.value + " (" + key.valueWhy +
                             "); store one with: corvane backlight LEVEL" + key.storeAlso);
    }
    context.out.emit(Record().number("result", 0).number("level", stored),
                     "backlight level " + std::to_string(stored));
    return kExitOk;
}

int runVersion(Context& context, Arguments& args) {
    args.done();
    requireDeviceDir(context);
    Family family(context, RF_ISO14443A_init(), RF_ISO14443A_free, "card module");
    std::uint8_t response[252] = {};
    check(HardwareVersion_Ex(response), Module::CardModule, "version query");
    const Bytes data = responseData(response);
    const std::string text(data.begin(), data.end());
    context.out.emit(Record().number("result", 0).text("version", text).hex("data", data),
                     printable(data));
    return kExitOk;
}

}  // namespace cli
