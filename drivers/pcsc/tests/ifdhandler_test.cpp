// ifdhandler_test.cpp - the built driver loaded as pcscd loads it, against the simulator: its
// exports, and the buffers and lengths a caller gives it, which it must never overrun.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

extern "C" {
#include <PCSC/ifdhandler.h>
}

#include "corvane/testing/simulator_process.h"

namespace {

struct Driver {
    void* handle = dlopen(CORVANE_IFD_FILE, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F* get(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
    decltype(&IFDHCreateChannelByName) create =
        get<decltype(IFDHCreateChannelByName)>("IFDHCreateChannelByName");
    decltype(&IFDHCloseChannel) close = get<decltype(IFDHCloseChannel)>("IFDHCloseChannel");
    decltype(&IFDHICCPresence) presence = get<decltype(IFDHICCPresence)>("IFDHICCPresence");
    decltype(&IFDHPowerICC) power = get<decltype(IFDHPowerICC)>("IFDHPowerICC");
    decltype(&IFDHTransmitToICC) transmit = get<decltype(IFDHTransmitToICC)>("IFDHTransmitToICC");
    decltype(&IFDHGetCapabilities) capabilities =
        get<decltype(IFDHGetCapabilities)>("IFDHGetCapabilities");
};

constexpr std::uint8_t kCanary = 0xEE;

class Ifdh : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(d_.handle, nullptr) << dlerror();
        ASSERT_TRUE(d_.create && d_.close && d_.presence && d_.power && d_.transmit &&
                    d_.capabilities);
        std::string error;
        ASSERT_TRUE(sim_.start(
            CORVANE_SIM_FILE,
            {"--no-pacing", "--card", std::string(CORVANE_SIM_CARDS) + "/classic1k.card"}, error))
            << error;
        std::string dir = sim_.deviceDir();
        ASSERT_EQ(d_.create(0, dir.data()), IFD_SUCCESS);
        ASSERT_EQ(d_.presence(0), IFD_ICC_PRESENT);
    }
    void TearDown() override {
        if (d_.close != nullptr) {
            d_.close(0);
        }
    }

    Driver d_;
    corvane::testing::SimulatorProcess sim_;
};

TEST_F(Ifdh, NeverWritesPastTheBuffersItIsGiven) {
    UCHAR atr[MAX_ATR_SIZE + 1];
    DWORD atrLength = 0;
    ASSERT_EQ(d_.power(0, IFD_POWER_UP, atr, &atrLength), IFD_SUCCESS);
    EXPECT_EQ(atrLength, 20u);

    // The ATR through the capabilities, into room for 19 bytes, 20 and none.
    for (DWORD room : {19u, 20u, 0u}) {
        std::array<UCHAR, 32> value;
        value.fill(kCanary);
        DWORD length = room;
        const RESPONSECODE rc = d_.capabilities(0, TAG_IFD_ATR, &length, value.data());
        EXPECT_EQ(rc, room >= 20 ? IFD_SUCCESS : IFD_ERROR_INSUFFICIENT_BUFFER) << room;
        EXPECT_EQ(length, room >= 20 ? 20u : 0u) << room;
        for (std::size_t i = room; i < value.size(); ++i) {
            ASSERT_EQ(value[i], kCanary) << "byte " << i << " of room " << room;
        }
    }

    // GET DATA answers 6 bytes: room for 5 is refused, and nothing lands beyond it.
    UCHAR getData[] = {0xFF, 0xCA, 0x00, 0x00, 0x00};
    SCARD_IO_HEADER pci{SCARD_PROTOCOL_T1, 0};
    for (DWORD room : {5u, 6u, 0u}) {
        std::array<UCHAR, 16> answer;
        answer.fill(kCanary);
        DWORD length = room;
        const RESPONSECODE rc =
            d_.transmit(0, pci, getData, sizeof getData, answer.data(), &length, nullptr);
        EXPECT_EQ(rc, room >= 6 ? IFD_SUCCESS : IFD_ERROR_INSUFFICIENT_BUFFER) << room;
        EXPECT_EQ(length, room >= 6 ? 6u : 0u) << room;
        for (std::size_t i = room; i < answer.size(); ++i) {
            ASSERT_EQ(answer[i], kCanary) << "byte " << i << " of room " << room;
        }
    }
}

TEST_F(Ifdh, CommandsOfAnyLengthAndUnknownSlotsAreRefusedCleanly) {
    UCHAR atr[MAX_ATR_SIZE];
    DWORD atrLength = 0;
    ASSERT_EQ(d_.power(0, IFD_POWER_UP, atr, &atrLength), IFD_SUCCESS);
    SCARD_IO_HEADER pci{SCARD_PROTOCOL_T1, 0};
    std::array<UCHAR, 300> command{};
    command.fill(0xFF);
    for (DWORD length : {0u, 1u, 3u, 260u, 300u}) {
        std::array<UCHAR, 258> answer{};
        DWORD room = answer.size();
        const RESPONSECODE rc =
            d_.transmit(0, pci, command.data(), length, answer.data(), &room, nullptr);
        if (rc == IFD_SUCCESS) {
            ASSERT_EQ(room, 2u) << length;  // a status word alone
        } else {
            EXPECT_EQ(room, 0u) << length;
        }
    }
    DWORD room = 16;
    std::array<UCHAR, 16> answer{};
    EXPECT_EQ(d_.transmit(0, pci, nullptr, 5, answer.data(), &room, nullptr),
              IFD_COMMUNICATION_ERROR);
    EXPECT_EQ(d_.presence(2), IFD_COMMUNICATION_ERROR);
    EXPECT_EQ(d_.presence(0x10000), IFD_COMMUNICATION_ERROR) << "a second reader";
    EXPECT_EQ(d_.power(0, IFD_POWER_UP, atr, nullptr), IFD_COMMUNICATION_ERROR);
}

}  // namespace
