// barcode_gps.cpp - the 1D and 2D barcode engines (raw bytes on COM4 while the trigger line is
// pulled) and the GPS receiver's power and route.
#include <algorithm>
#include <cstring>

#include "corvane/corvane.h"
#include "corvane/transport/frame_log.h"
#include "corvane/transport/transport.h"

namespace {

constexpr std::uint8_t kEngineRoute = 2;
constexpr std::uint8_t kGpsRoute = 3;
constexpr std::uint8_t kCardPowerLine = 1;
constexpr std::uint8_t kGpsPowerLine = 3;
constexpr std::uint8_t kTriggerLine = 4;  // on at rest, off while scanning
constexpr std::uint8_t kEnginePowerLine = 8;

void enginesOn() {
    Mio_setLine(kTriggerLine, 1);
    Mio_routeUart(kEngineRoute);
    Mio_setLine(kEnginePowerLine, 1);
}

// The room a 1D scan's caller provides: 100 polls of at most 255 bytes each.
constexpr std::int32_t k1dRoom = 100 * 255;

// Collects what the engine sends until it falls silent, or until about a second has passed
// without a first byte. `keep` stores one read and says whether the scan goes on.
template <std::size_t ScratchSize>
void collect(std::int32_t readSize, const KeepRead& keep) {
    std::uint8_t scratch[ScratchSize];
    ModulePort_collect(kModulePort, scratch, readSize,
                       [&](const std::uint8_t* bytes, std::int32_t count) {
                           corvane::framelog::received(kModulePort, bytes, count);
                           return keep(bytes, count);
                       });
}

}  // namespace

extern "C" {

// ---- 1D engine ---------------------------------------------------------------------------------

uint8_t Barcode1D_init(void) {
    const ExportLock lock;
    // As for the card module: without the port, the lines are another process's.
    if (ModulePort_open(kModulePort, kEngineBaud) == 0) {
        return 0;
    }
    enginesOn();
    return 1;
}

void Barcode1D_free(void) {
    const ExportLock lock;
    if (Mio_lineIsOn(kEnginePowerLine)) {
        Mio_setLine(kEnginePowerLine, 0);
    }
    ModulePort_close(kModulePort);
}

int32_t Barcode1D_scan(uint8_t* buffer) {
    const ExportLock lock;
    if (buffer == nullptr) {
        return 0;
    }
    Mio_setLine(kTriggerLine, 0);
    std::int32_t stored = 0;
    // Reads that wake as bytes come are more than 100: the caller's room is what bounds them.
    collect<256>(255, [&](const std::uint8_t* bytes, std::int32_t count) {
        const std::int32_t kept = std::min(count, k1dRoom - stored);
        std::memcpy(buffer + stored, bytes, static_cast<std::size_t>(kept));
        stored += kept;
        return stored < k1dRoom;
    });
    Mio_setLine(kTriggerLine, 1);
    return stored;
}

// ---- 2D engine ---------------------------------------------------------------------------------

uint8_t Barcode2D_init(void) {
    const ExportLock lock;
    enginesOn();
    Mio_setLine(kCardPowerLine, 1);
    return 1;
}

void Barcode2D_free(void) {
    const ExportLock lock;
    Mio_setLine(kEnginePowerLine, 0);
    Mio_setLine(kCardPowerLine, 0);
}

int32_t Barcode2D_scan(uint8_t* buffer, int32_t bufferSize) {
    const ExportLock lock;
    if (buffer == nullptr) {
        return 0;
    }
    // A port that does not open only gives empty reads.
    ModulePort_open(kModulePort, kEngineBaud);
    Mio_setLine(kTriggerLine, 0);
    std::int32_t stored = 0;
    collect<1024>(1024, [&](const std::uint8_t* bytes, std::int32_t count) {
        if (stored >= bufferSize) {
            return false;
        }
        const std::int32_t kept = std::min(count, bufferSize - stored);
        std::memcpy(buffer + stored, bytes, static_cast<std::size_t>(kept));
        stored += kept;
        return true;
    });
    Mio_setLine(kTriggerLine, 1);
    ModulePort_close(kModulePort);
    return stored;
}

// ---- GPS receiver ------------------------------------------------------------------------------

void Gps_init(void) {
    const ExportLock lock;
    Mio_setLine(kGpsPowerLine, 1);
    Mio_routeUart(kGpsRoute);
}

void Gps_free(void) {
    const ExportLock lock;
    Mio_setLine(kGpsPowerLine, 0);
}

}  // extern "C"
