// reader_test.cpp - the two slots over scripted card operations: what presence probes and what
// it leaves alone, power, APDU routing, a module that falls silent.
#include <gtest/gtest.h>

#include "fake_ops.h"
#include "reader.h"

namespace corvane::ifd::testing {
namespace {

const char kClassicAnswer[] = "04 00 08 5A 3C 91 0E";
const char kLoadKey[] = "FF 82 00 00 06 A0 A1 A2 A3 A4 A5";
const char kAuthBlock4[] = "FF 86 00 00 05 01 00 04 60 00";

class Slots : public ::testing::Test {
protected:
    FakeOps ops_;
    std::int64_t now_ = 100'000;
    Reader reader_{ops_, [this] { return now_; }};

    std::optional<Bytes> send(int slot, const char* apdu) {
        const Bytes bytes = h(apdu);
        return reader_.transmit(slot, bytes.data(), bytes.size());
    }
    std::string answer(int slot, const char* apdu) {
        const auto a = send(slot, apdu);
        return a ? hex(*a) : "(no answer)";
    }
    // A Classic card in the field, powered and authenticated on block 4 with key slot 0.
    void authenticatedClassic() {
        ops_.typeA = Answer{0, h(kClassicAnswer)};
        ASSERT_TRUE(reader_.present(kFieldSlot));
        ASSERT_TRUE(reader_.powerUp(kFieldSlot));
        ASSERT_EQ(answer(kFieldSlot, kLoadKey), "90 00");
        ASSERT_EQ(answer(kFieldSlot, kAuthBlock4), "90 00");
        ops_.calls.clear();
    }
};

TEST_F(Slots, EachKindIsFoundInTurnAndPoweredWithItsAtr) {
    struct {
        const char* name;
        void (*field)(FakeOps&);
        std::vector<std::string> search;
        std::vector<std::string> powerUp;
        const char* atr;
    } cases[] = {
        {"classic",
         [](FakeOps& o) {
             o.typeA = Answer{0, h("04 00 08 5A 3C 91 0E")};
         },
         {"wakeTypeA"},
         {},
         "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A"},
        {"cpu_a",
         [](FakeOps& o) {
             o.typeA = Answer{0, h("04 00 20 08 12 34 56")};
             o.ats = Answer{0, h("06 75 77 81 02 80")};
         },
         {"wakeTypeA"},
         {"wakeTypeA", "resetCpuA"},
         "3B 81 80 01 80 80"},
        {"tag",
         [](FakeOps& o) {
             o.tag = Answer{0, h("00 00 78 56 34 12 50 01 04 E0")};
         },
         {"wakeTypeA", "inventory"},
         {},
         "3B 8F 80 01 80 4F 0C A0 00 00 03 06 0B 00 00 00 00 00 00 63"},
        {"cpu_b",
         [](FakeOps& o) {
             o.typeB = Answer{0, h("50 12 34 56 78 00 00 00 00 00 71 71")};
         },
         {"wakeTypeA", "inventory", "resetCpuB"},
         {"resetCpuB"},
         "3B 88 80 01 00 00 00 00 00 71 71 00 09"},
    };
    for (const auto& c : cases) {
        FakeOps ops;
        c.field(ops);
        Reader reader(ops, [] { return std::int64_t{0}; });
        ASSERT_TRUE(reader.present(kFieldSlot)) << c.name;
        std::vector<std::string> search = {"open"};
        search.insert(search.end(), c.search.begin(), c.search.end());
        EXPECT_EQ(ops.calls, search) << c.name;
        ops.calls.clear();
        const auto atr = reader.powerUp(kFieldSlot);
        ASSERT_TRUE(atr) << c.name;
        EXPECT_EQ(hex(*atr), c.atr) << c.name;
        EXPECT_EQ(ops.calls, c.powerUp) << c.name;
        EXPECT_EQ(hex(*reader.atr(kFieldSlot)), c.atr) << c.name;
    }
}

TEST_F(Slots, AnEmptyFieldSearchesEveryKindAndGoesBackToTypeA) {
    EXPECT_FALSE(reader_.present(kFieldSlot));
    EXPECT_EQ(ops_.calls,
              (std::vector<std::string>{"open", "wakeTypeA", "inventory", "resetCpuB"}));
    ops_.calls.clear();
    EXPECT_FALSE(reader_.present(kFieldSlot));
    EXPECT_EQ(ops_.calls,
              (std::vector<std::string>{"fieldToTypeA", "wakeTypeA", "inventory", "resetCpuB"}));
    EXPECT_FALSE(reader_.powerUp(kFieldSlot));
    EXPECT_FALSE(send(kFieldSlot, "FF CA 00 00 00"));
}

TEST_F(Slots, ACardInUseIsNotProbed) {
    authenticatedClassic();
    now_ += kInUseMs - 1;
    EXPECT_TRUE(reader_.present(kFieldSlot));
    EXPECT_TRUE(ops_.calls.empty()) << ops_.calls.front();
}

TEST_F(Slots, AnIdleClassicIsSelectedAgainAndItsAuthenticationRestored) {
    authenticatedClassic();
    now_ += kInUseMs;
    EXPECT_TRUE(reader_.present(kFieldSlot));
    EXPECT_EQ(ops_.calls, (std::vector<std::string>{"wakeTypeA", "authenticate 0 4 A0A1A2A3A4A5"}));
    ops_.blocks[4] = h("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(answer(kFieldSlot, "FF B0 00 04 10"),
              "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 90 00");
}

TEST_F(Slots, ARemovalClearsTheCardsStateButKeepsTheKeys) {
    authenticatedClassic();
    now_ += kInUseMs;
    ops_.typeA = Answer{1, {}};
    EXPECT_FALSE(reader_.present(kFieldSlot));
    EXPECT_FALSE(reader_.atr(kFieldSlot));
    EXPECT_FALSE(send(kFieldSlot, "FF CA 00 00 00")) << "no card is powered any more";

    // Another card comes: fresh state, but the loaded key still serves it.
    ops_.typeA = Answer{0, h("04 00 08 11 22 33 44")};
    ASSERT_TRUE(reader_.present(kFieldSlot));
    ASSERT_TRUE(reader_.powerUp(kFieldSlot));
    EXPECT_EQ(answer(kFieldSlot, "FF CA 00 00 00"), "11 22 33 44 90 00");
    ops_.calls.clear();
    EXPECT_EQ(answer(kFieldSlot, kAuthBlock4), "90 00");
    now_ += kInUseMs;
    ops_.calls.clear();
    reader_.powerDown(kFieldSlot);
    EXPECT_TRUE(reader_.present(kFieldSlot));
    EXPECT_EQ(ops_.calls, (std::vector<std::string>{"wakeTypeA"}))
        << "the power-down ended the authentication: nothing to restore";
}

TEST_F(Slots, ADifferentCardInTheFieldIsARemoval) {
    authenticatedClassic();
    now_ += kInUseMs;
    ops_.typeA = Answer{0, h("04 00 08 11 22 33 44")};
    EXPECT_FALSE(reader_.present(kFieldSlot));
    EXPECT_TRUE(reader_.present(kFieldSlot));
}

TEST_F(Slots, ATagsErrorFlagIsNotARemoval) {
    ops_.tag = Answer{0, h("00 00 78 56 34 12 50 01 04 E0")};
    ASSERT_TRUE(reader_.present(kFieldSlot));
    ASSERT_TRUE(reader_.powerUp(kFieldSlot));
    ops_.tagRead = Answer{1, {}};
    EXPECT_EQ(answer(kFieldSlot, "FF B0 00 40 04"), "6A 82");
    EXPECT_TRUE(reader_.present(kFieldSlot));
    ops_.tag = Answer{1, {}};
    now_ += kInUseMs;
    EXPECT_FALSE(reader_.present(kFieldSlot));
}

TEST_F(Slots, APoweredProcessorCardIsNeverProbedAndLeavesWhenItStopsAnswering) {
    ops_.typeA = Answer{0, h("04 00 20 08 12 34 56")};
    ops_.ats = Answer{0, h("06 75 77 81 02 80")};
    ASSERT_TRUE(reader_.present(kFieldSlot));
    ASSERT_TRUE(reader_.powerUp(kFieldSlot));
    ops_.apdu = Answer{0, h("11 22 90 00")};
    EXPECT_EQ(answer(kFieldSlot, "00 B0 00 00 02"), "11 22 90 00");
    now_ += 10 * kInUseMs;
    ops_.calls.clear();
    EXPECT_TRUE(reader_.present(kFieldSlot));
    EXPECT_TRUE(ops_.calls.empty()) << "a probe would have ended its session";

    ops_.apdu = Answer{0x0A, {}};
    EXPECT_FALSE(send(kFieldSlot, "00 B0 00 00 02"));
    EXPECT_FALSE(reader_.present(kFieldSlot));
}

TEST_F(Slots, ProcessorCardApdusGoAsTheyAreWithinTheLibrarysLimit) {
    ops_.typeB = Answer{0, h("50 12 34 56 78 00 00 00 00 00 71 71")};
    ASSERT_TRUE(reader_.present(kFieldSlot));
    ASSERT_TRUE(reader_.powerUp(kFieldSlot));
    ops_.calls.clear();
    EXPECT_EQ(answer(kFieldSlot, "00 A4 00 00 02 00 15"), "90 00");
    EXPECT_EQ(ops_.calls, (std::vector<std::string>{"apduB 00A40000020015"}));
    Bytes longest(kMaxApdu + 1, 0x00);
    const auto refused = reader_.transmit(kFieldSlot, longest.data(), longest.size());
    ASSERT_TRUE(refused);
    EXPECT_EQ(hex(*refused), "67 00");
}

TEST_F(Slots, ThePsamIsProbedOncePerOpeningAndItsApdusPaddedToSixBytes) {
    ops_.psam = Answer{0, h("3B 6A 00 02 14 50 53 41 4D 53 49 4D 00 01")};
    EXPECT_TRUE(reader_.present(kPsamSlot));
    EXPECT_TRUE(reader_.present(kPsamSlot));
    EXPECT_EQ(ops_.calls, (std::vector<std::string>{"open", "psamPowerOn", "psamPowerOff"}));
    const auto atr = reader_.powerUp(kPsamSlot);
    ASSERT_TRUE(atr);
    EXPECT_EQ(hex(*atr), "3B 6A 00 02 14 50 53 41 4D 53 49 4D 00 01");
    ops_.calls.clear();
    ops_.apdu = Answer{0, h("01 02 03 04 90 00")};
    EXPECT_EQ(answer(kPsamSlot, "00 84 00 00 04"), "01 02 03 04 90 00");
    EXPECT_EQ(answer(kPsamSlot, "00 B0 81 00 02 00 00"), "01 02 03 04 90 00");
    EXPECT_EQ(ops_.calls,
              (std::vector<std::string>{"psamApdu 008400000400", "psamApdu 00B08100020000"}));
    reader_.powerDown(kPsamSlot);
    EXPECT_FALSE(send(kPsamSlot, "00 84 00 00 04"));
}

TEST_F(Slots, WithoutAPsamItsSlotStaysEmpty) {
    EXPECT_FALSE(reader_.present(kPsamSlot));
    EXPECT_FALSE(reader_.powerUp(kPsamSlot));
}

TEST_F(Slots, ASilentModuleEmptiesBothSlotsAndIsOpenedAgain) {
    ops_.psam = Answer{0, h("3B 00")};
    authenticatedClassic();
    ASSERT_TRUE(reader_.present(kPsamSlot));
    now_ += kInUseMs;
    ops_.silent = true;
    ops_.calls.clear();
    EXPECT_FALSE(reader_.present(kFieldSlot));
    EXPECT_EQ(ops_.calls, (std::vector<std::string>{"wakeTypeA", "close"}));
    ops_.calls.clear();
    EXPECT_FALSE(reader_.present(kPsamSlot));
    EXPECT_EQ(ops_.calls, (std::vector<std::string>{"open", "psamPowerOn", "close"}));

    ops_.silent = false;
    ops_.calls.clear();
    EXPECT_TRUE(reader_.present(kPsamSlot));
    EXPECT_TRUE(reader_.present(kFieldSlot));
    EXPECT_EQ(ops_.calls,
              (std::vector<std::string>{"open", "psamPowerOn", "psamPowerOff", "wakeTypeA"}));
}

TEST_F(Slots, AModuleThatDoesNotOpenIsTriedAtEachPoll) {
    ops_.opens = false;
    EXPECT_FALSE(reader_.present(kFieldSlot));
    EXPECT_FALSE(reader_.present(kPsamSlot));
    EXPECT_EQ(ops_.calls, (std::vector<std::string>{"open", "open"}));
}

TEST_F(Slots, UnknownSlotsAndEmptyApdusGetNothing) {
    authenticatedClassic();
    EXPECT_FALSE(reader_.present(2));
    EXPECT_FALSE(reader_.powerUp(2));
    EXPECT_FALSE(reader_.transmit(kFieldSlot, nullptr, 4));
    const std::uint8_t one = 0xFF;
    EXPECT_FALSE(reader_.transmit(kFieldSlot, &one, 0));
    EXPECT_TRUE(ops_.calls.empty());
}

}  // namespace
}  // namespace corvane::ifd::testing
