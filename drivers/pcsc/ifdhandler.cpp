// ifdhandler.cpp - the IFD handler entry points that pcscd calls: one reader with two slots
// (the RF field and the PSAM) over the card module of libcorvane.
//
// The driver declares neither itself nor its slots thread-safe, so pcscd runs its calls for
// this reader one at a time; the library serialises the module's exchanges as well.
// The header declares the entry points without C linkage of its own.
extern "C" {
#include <PCSC/ifdhandler.h>
}

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "module_ops.h"
#include "reader.h"

namespace {

using corvane::ifd::Bytes;
using corvane::ifd::Reader;

struct Driver {
    corvane::ifd::ModuleOps ops;
    Reader reader{ops, [] {
                      return std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                          .count();
                  }};
    DWORD readerIndex = 0;
};

std::unique_ptr<Driver> driver;

// The one reader the library's one port allows, and a slot of it; null for anything else.
Reader* readerOf(DWORD lun, int& slot) {
    slot = static_cast<int>(lun & 0xFFFF);
    if (!driver || (lun >> 16) != driver->readerIndex || slot >= corvane::ifd::kSlots) {
        return nullptr;
    }
    return &driver->reader;
}

RESPONSECODE open(DWORD lun, const char* deviceDir) {
    if (driver) {
        return (lun >> 16) == driver->readerIndex ? IFD_SUCCESS : IFD_COMMUNICATION_ERROR;
    }
    if (deviceDir != nullptr && deviceDir[0] != '\0') {
        std::error_code error;
        if (!std::filesystem::is_directory(deviceDir, error)) {
            return IFD_NO_SUCH_DEVICE;
        }
        // The library finds its device nodes only through the environment.
        setenv("CORVANE_DEVICE_DIR", deviceDir, 1);
    }
    driver = std::make_unique<Driver>();
    driver->readerIndex = lun >> 16;
    return IFD_SUCCESS;
}

RESPONSECODE copyOut(const Bytes& bytes, PUCHAR to, DWORD room, PDWORD length) {
    if (to == nullptr || bytes.size() > room) {
        *length = 0;
        return IFD_ERROR_INSUFFICIENT_BUFFER;
    }
    std::copy(bytes.begin(), bytes.end(), to);
    *length = static_cast<DWORD>(bytes.size());
    return IFD_SUCCESS;
}

}  // namespace

#define CORVANE_IFD_EXPORT extern "C" __attribute__((visibility("default")))

CORVANE_IFD_EXPORT RESPONSECODE IFDHCreateChannelByName(DWORD Lun, LPSTR DeviceName) {
    return open(Lun, DeviceName);
}

CORVANE_IFD_EXPORT RESPONSECODE IFDHCreateChannel(DWORD Lun, DWORD /*Channel*/) {
    return open(Lun, nullptr);
}

CORVANE_IFD_EXPORT RESPONSECODE IFDHCloseChannel(DWORD Lun) {
    int slot = 0;
    Reader* reader = readerOf(Lun, slot);
    if (reader == nullptr) {
        return IFD_COMMUNICATION_ERROR;
    }
    reader->close();
    driver.reset();
    return IFD_SUCCESS;
}

CORVANE_IFD_EXPORT RESPONSECODE IFDHGetCapabilities(DWORD Lun, DWORD Tag, PDWORD Length,
                                                    PUCHAR Value) {
    int slot = 0;
    Reader* reader = readerOf(Lun, slot);
    if (reader == nullptr || Length == nullptr) {
        return IFD_COMMUNICATION_ERROR;
    }
    auto oneByte = [&](std::uint8_t value) {
        return copyOut(Bytes{value}, Value, *Length, Length);
    };
    switch (Tag) {
        case TAG_IFD_ATR: {
            const auto atr = reader->atr(slot);
            return copyOut(atr ? *atr : Bytes{}, Value, *Length, Length);
        }
        case TAG_IFD_SLOTS_NUMBER:
            return oneByte(corvane::ifd::kSlots);
        case TAG_IFD_SIMULTANEOUS_ACCESS:
            return oneByte(1);
        case TAG_IFD_THREAD_SAFE:
        case TAG_IFD_SLOT_THREAD_SAFE:
            return oneByte(0);
        default:
            return IFD_ERROR_TAG;
    }
}

CORVANE_IFD_EXPORT RESPONSECODE IFDHSetCapabilities(DWORD /*Lun*/, DWORD /*Tag*/, DWORD /*Length*/,
                                                    PUCHAR /*Value*/) {
    return IFD_NOT_SUPPORTED;
}

CORVANE_IFD_EXPORT RESPONSECODE IFDHSetProtocolParameters(DWORD Lun, DWORD Protocol,
                                                          UCHAR /*Flags*/, UCHAR /*PTS1*/,
                                                          UCHAR /*PTS2*/, UCHAR /*PTS3*/) {
    int slot = 0;
    if (readerOf(Lun, slot) == nullptr) {
        return IFD_COMMUNICATION_ERROR;
    }
    // The module speaks to the cards itself; T=0 (the PSAM) and T=1 only name the framing.
    return Protocol == SCARD_PROTOCOL_T0 || Protocol == SCARD_PROTOCOL_T1
               ? IFD_SUCCESS
               : IFD_PROTOCOL_NOT_SUPPORTED;
}

CORVANE_IFD_EXPORT RESPONSECODE IFDHPowerICC(DWORD Lun, DWORD Action, PUCHAR Atr,
                                             PDWORD AtrLength) {
    int slot = 0;
    Reader* reader = readerOf(Lun, slot);
    if (reader == nullptr || AtrLength == nullptr) {
        return IFD_COMMUNICATION_ERROR;
    }
    switch (Action) {
        case IFD_POWER_DOWN:
            reader->powerDown(slot);
            *AtrLength = 0;
            return IFD_SUCCESS;
        case IFD_POWER_UP:
        case IFD_RESET: {
            const auto atr = reader->powerUp(slot);
            if (!atr) {
                *AtrLength = 0;
                return IFD_ERROR_POWER_ACTION;
            }
            return copyOut(*atr, Atr, MAX_ATR_SIZE, AtrLength);
        }
        default:
            return IFD_NOT_SUPPORTED;
    }
}

CORVANE_IFD_EXPORT RESPONSECODE IFDHTransmitToICC(DWORD Lun, SCARD_IO_HEADER /*SendPci*/,
                                                  PUCHAR TxBuffer, DWORD TxLength, PUCHAR RxBuffer,
                                                  PDWORD RxLength, PSCARD_IO_HEADER /*RecvPci*/) {
    int slot = 0;
    Reader* reader = readerOf(Lun, slot);
    if (reader == nullptr || RxLength == nullptr) {
        return IFD_COMMUNICATION_ERROR;
    }
    const auto answer = reader->transmit(slot, TxBuffer, TxLength);
    if (!answer) {
        *RxLength = 0;
        return IFD_COMMUNICATION_ERROR;
    }
    return copyOut(*answer, RxBuffer, *RxLength, RxLength);
}

CORVANE_IFD_EXPORT RESPONSECODE IFDHControl(DWORD /*Lun*/, DWORD /*dwControlCode*/,
                                            PUCHAR /*TxBuffer*/, DWORD /*TxLength*/,
                                            PUCHAR /*RxBuffer*/, DWORD /*RxLength*/,
                                            LPDWORD pdwBytesReturned) {
    if (pdwBytesReturned != nullptr) {
        *pdwBytesReturned = 0;
    }
    return IFD_ERROR_NOT_SUPPORTED;
}

CORVANE_IFD_EXPORT RESPONSECODE IFDHICCPresence(DWORD Lun) {
    int slot = 0;
    Reader* reader = readerOf(Lun, slot);
    if (reader == nullptr) {
        return IFD_COMMUNICATION_ERROR;
    }
    return reader->present(slot) ? IFD_ICC_PRESENT : IFD_ICC_NOT_PRESENT;
}
