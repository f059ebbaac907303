// Framings, the driver's records, who hears COM4, and the terminal as the program drives it.
#include <gtest/gtest.h>

#include "cardfile.h"
#include "frames.h"
#include "terminal.h"

namespace sim {
namespace {

// Tests the simulated serial side in layers: building and parsing frames, decoding driver records,
// choosing who listens on COM4, and a whole Terminal that joins these. The lower tests feed bytes
// to one parser or function. The fixture tests send driver records first to set route and lines,
// then port bytes that are answered only if that state and the speed fit. Byte strings are written
// as hex text, which must be well formed because the helper dereferences the parse result
// directly. Most tests run a table of cases and name the failing case in the message.
Bytes hex(const char* text) {
    return *parseHex(text);
}

// Pins the byte layout in both directions. LEN counts the bytes after itself, and the check byte
// is the XOR of LEN, command, status if there is one, and data. For command 0x11 with data 41 that
// is 04 ^ 11 ^ 41 = 54. RF frames start with A5 02, EM frames with 02 alone.
TEST(Frames, EncodeAsTheLibraryExpects) {
    struct Case {
        Bytes frame;
        const char* want;
    } cases[] = {
        {rfRequest(0x02, {}), "A5 02 03 02 01 03"},
        {rfRequest(0x11, {0x41}), "A5 02 04 11 41 54 03"},
        {rfRequest(0x48, hex("05 00 00 12 34")), "A5 02 08 48 05 00 00 12 34 63 03"},
        {emRequest(0x10, {}), "02 03 10 13 03"},
        {rfAnswer(0x02, 0x00, hex("12 34")), "A5 02 06 02 00 12 34 22 03"},
        {rfAnswer(0x11, 0x00, {}), "A5 02 04 11 00 15 03"},
        {emAnswer(0x10, 0x00, hex("01 02 03 04 05")), "02 09 10 00 01 02 03 04 05 18 03"},
        {emAnswer(0x10, 0x01, {}), "02 04 10 01 15 03"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toHex(c.frame), c.want);
    }
    // An answer adds 7 bytes around its data, and LEN covers command, status, data, check and end
    // byte. LEN 255 therefore leaves room for 251 data bytes, and the rest of the 300 is cut off.
    EXPECT_EQ(rfAnswer(0x67, 0, Bytes(300, 0xAA)).size(), 251u + 7) << "LEN stays one byte";
}

TEST(Frames, ParserCutsRfAndEmRequestsFromAnyPieces) {
    // Three valid frames back to back: RF, EM, RF. The 02 that starts an EM frame is also the
    // second byte of an RF frame, and the last check byte is 05 ^ A0 = A5, the RF start byte, so
    // the parser has to go by position and not by value.
    Bytes stream = hex("A5 02 04 40 26 62 03 02 03 10 13 03 A5 02 05 A0 00 00 A5 03");
    // One parser sees the same 20 bytes cut in different ways, so its state has to survive between
    // calls. With pieces of 5, the first cut falls just before the first frame's check byte.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, stream.size()}) {
        FrameParser parser;
        std::vector<WireItem> items;
        for (std::size_t i = 0; i < stream.size(); i += piece) {
            auto got = parser.feed(stream.data() + i, std::min(piece, stream.size() - i));
            items.insert(items.end(), got.begin(), got.end());
        }
        ASSERT_EQ(items.size(), 3u) << "pieces of " << piece;
        EXPECT_EQ(items[0].kind, WireItem::Kind::Rf);
        EXPECT_EQ(items[0].command, 0x40);
        EXPECT_EQ(items[0].data, Bytes{0x26});
        EXPECT_EQ(items[1].kind, WireItem::Kind::Em);
        EXPECT_EQ(items[1].command, 0x10);
        EXPECT_TRUE(items[1].data.empty());
        EXPECT_EQ(items[2].command, 0xA0);
        EXPECT_EQ(items[2].data, (Bytes{0x00, 0x00}));
        EXPECT_FALSE(parser.pending());
    }
}

// Damage is reported as items instead of vanishing. Stray bytes in a row make one Junk item, so FF
// 00 counts once, while a frame with a wrong check or end byte makes one BadFrame. In each case
// the valid frame behind the damage must still come out.
TEST(Frames, ParserDropsDamageAndResynchronises) {
    struct Case {
        const char* what;
        const char* stream;
        std::vector<WireItem::Kind> kinds;
    } cases[] = {
        {"junk before a frame",
         "FF 00 A5 02 03 44 47 03",
         {WireItem::Kind::Junk, WireItem::Kind::Rf}},
        {"wrong check byte",
         "A5 02 03 44 48 03 A5 02 03 44 47 03",
         {WireItem::Kind::BadFrame, WireItem::Kind::Rf}},
        {"wrong end byte",
         "02 03 10 13 04 02 03 11 12 03",
         {WireItem::Kind::BadFrame, WireItem::Kind::Em}},
        {"A5 without 02", "A5 03 A5 02 03 44 47 03", {WireItem::Kind::Junk, WireItem::Kind::Rf}},
        {"length below 3", "02 01 02 03 10 13 03", {WireItem::Kind::Junk, WireItem::Kind::Em}},
    };
    for (const auto& c : cases) {
        FrameParser parser;
        Bytes s = hex(c.stream);
        auto items = parser.feed(s.data(), s.size());
        std::vector<WireItem::Kind> kinds;
        kinds.reserve(items.size());
        for (const auto& i : items) {
            kinds.push_back(i.kind);
        }
        EXPECT_EQ(kinds, c.kinds) << c.what;
    }
    // An incomplete frame is neither an item nor junk until flush gives it up. Its bytes then come
    // back unchanged in raw, and the parser holds nothing more.
    FrameParser parser;
    Bytes half = hex("A5 02 04 40");
    EXPECT_TRUE(parser.feed(half.data(), half.size()).empty());
    EXPECT_TRUE(parser.pending());
    auto dropped = parser.flush();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].raw, half);
    EXPECT_FALSE(parser.pending());
}

// A record is a code, a length and that many input bytes. Code 06 sets the route, 0A the low byte
// of the lines and 08 the high byte, so 0A 01 F2 followed by 08 01 01 gives 0x01F2.
TEST(Driver, RecordsSetRouteAndLinesAndMalformedOnesAreSkipped) {
    MioDriver d;
    Bytes stream = hex("04 00 06 01 02 0A 01 F2 08 01 01");
    auto records = d.feed(stream.data(), stream.size());
    ASSERT_EQ(records.size(), 4u);
    for (const auto& r : records) {
        EXPECT_TRUE(r.valid) << toHex(r.raw);
    }
    EXPECT_TRUE(d.initialised());
    EXPECT_EQ(d.route(), 2);
    EXPECT_EQ(d.lines(), 0x01F2);

    // The invalid counts show how far the decoder skips. An unknown code or an impossible length
    // costs one byte: 06 02 06 01 03 rejects 06, then 02, then accepts route 3. A record with a
    // plausible length but a refused value, such as 06 01 04, is dropped whole; otherwise its 01
    // would count as another invalid record.
    struct Case {
        const char* what;
        const char* stream;
        std::size_t valid;
        std::size_t invalid;
        int route;
    } cases[] = {
        {"unknown code", "07 06 01 01", 1, 1, 1},
        {"length 2, then 02 is no code", "06 02 06 01 03", 1, 2, 3},
        {"length 6 is the next record's code", "0A 06 01 01", 1, 1, 1},
        {"route 4", "06 01 04 06 01 00", 1, 1, 0},
        {"code 4 with input", "04 01 00 06 01 01", 1, 1, 1},
        {"code 6 without input", "06 00 06 01 03", 1, 1, 3},
    };
    for (const auto& c : cases) {
        MioDriver driver;
        Bytes s = hex(c.stream);
        std::size_t valid = 0, invalid = 0;
        for (const auto& r : driver.feed(s.data(), s.size())) {
            (r.valid ? valid : invalid)++;
        }
        EXPECT_EQ(valid, c.valid) << c.what;
        EXPECT_EQ(invalid, c.invalid) << c.what;
        EXPECT_EQ(driver.route(), c.route) << c.what;
    }

    // The record is completed by the second call. Only the low byte was ever set, so the high byte
    // of the lines stays 0.
    MioDriver split;
    Bytes a = hex("0A 01"), b = hex("E0");
    EXPECT_TRUE(split.feed(a.data(), a.size()).empty()) << "half a record waits";
    ASSERT_EQ(split.feed(b.data(), b.size()).size(), 1u);
    EXPECT_EQ(split.lines(), 0x00E0);
}

TEST(Wiring, WhoHearsComFour) {
    constexpr std::uint16_t kLine1 = 1 << 1, kLine8 = 1 << 8;
    struct Case {
        int route;
        std::uint16_t lines;
        unsigned speed;
        Listener who;
    } cases[] = {
        {0, kLine1, 115200, Listener::CardModule},
        {0, kLine1 | 0xF0F0, 115200, Listener::CardModule},
        {0, 0xF0F0, 115200, Listener::None},
        {0, kLine1, 57600, Listener::None},
        {0, kLine1, 9600, Listener::None},
        {1, kLine1, 115200, Listener::None},
        {MioDriver::kNoRoute, kLine1, 115200, Listener::None},
        {2, kLine8, 9600, Listener::BarcodeEngine1D},
        {2, kLine8 | kLine1, 9600, Listener::BarcodeEngine2D},
        {2, kLine1, 9600, Listener::None},
        {2, kLine8, 115200, Listener::None},
        {3, kLine8, 9600, Listener::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listener(c.route, c.lines, c.speed), c.who)
            << "route " << c.route << " lines " << std::hex << c.lines << std::dec << " "
            << c.speed;
    }
}

// Holds a Terminal with the card file's module, an EM reader without a card and a fixed barcode.
// The two helpers stand for the two ways bytes reach it: driver records and port data.
class TerminalTest : public ::testing::Test {
protected:
    TerminalTest() : terminal_(makeModule(), EmReader{}, "4006381333931") {}
    // Static because it runs while terminal_ is still being built. It uses EXPECT_EQ since the
    // ASSERT macros need a function returning void. The loader also wants an EM reader, which is
    // dropped here, so the terminal keeps its empty one.
    static CardModule makeModule() {
        CardModule m;
        EmReader em;
        EXPECT_EQ(loadCardFile(std::string(CORVANE_SIM_CARDS) + "/classic1k.card", m, em), "");
        return m;
    }
    Output mio(const char* records, unsigned speed) {
        Bytes b = hex(records);
        return terminal_.driverBytes(b.data(), b.size(), speed);
    }
    Output com(const Bytes& b, unsigned speed) {
        return terminal_.comBytes(b.data(), b.size(), speed);
    }

    Terminal terminal_;
};

TEST_F(TerminalTest, CardModuleAnswersOnlyWhenPoweredRoutedAndAtItsSpeed) {
    const Bytes reqa = rfRequest(0x40, {0x26});
    EXPECT_TRUE(com(reqa, 115200).writes.empty()) << "nothing routed yet";
    mio("04 00 06 01 00", 115200);
    EXPECT_TRUE(com(reqa, 115200).writes.empty()) << "line 1 still off";
    // F2 has bit 1 set, which powers the card module.
    mio("0A 01 F2", 115200);
    EXPECT_TRUE(com(reqa, 9600).writes.empty()) << "wrong speed";
    Output out = com(reqa, 115200);
    ASSERT_EQ(out.writes.size(), 1u);
    EXPECT_EQ(toHex(out.writes[0]), "A5 02 06 40 00 04 00 42 03");
    out = com(emRequest(0x10, {}), 115200);
    ASSERT_EQ(out.writes.size(), 1u);
    EXPECT_EQ(toHex(out.writes[0]), "02 04 10 01 15 03") << "EM reader with no card";

    // The request split over two reads is answered once it is whole.
    Bytes anticoll = rfRequest(0x42, {});
    // The first three bytes are only the start bytes and LEN, so the terminal has to wait for the
    // rest.
    EXPECT_TRUE(com(Bytes(anticoll.begin(), anticoll.begin() + 3), 115200).writes.empty());
    EXPECT_EQ(com(Bytes(anticoll.begin() + 3, anticoll.end()), 115200).writes.size(), 1u);

    // The check byte should be 03 ^ 44 = 47 but is 00. The frame gets no answer, only a warning.
    Bytes bad = hex("A5 02 03 44 00 03");
    out = com(bad, 115200);
    EXPECT_TRUE(out.writes.empty());
    EXPECT_EQ(out.warnings.size(), 1u);
}

TEST_F(TerminalTest, PowerOffResetsTheField) {
    mio("06 01 00 0A 01 F2", 115200);
    ASSERT_EQ(com(rfRequest(0x40, {0x26}), 115200).writes.size(), 1u);
    ASSERT_EQ(com(rfRequest(0x43, hex("5A 3C 91 0E")), 115200).writes.size(), 1u);
    ASSERT_EQ(terminal_.module().typeA()[0]->state(), TypeACard::State::Active);
    mio("0A 01 F0", 115200);
    EXPECT_EQ(terminal_.module().typeA()[0]->state(), TypeACard::State::Idle);
}

TEST_F(TerminalTest, TriggerEdgeSendsTheBarcodeToAPoweredEngine) {
    struct Case {
        const char* what;
        const char* setup;
        unsigned speed;
        bool sends;
    } cases[] = {
        {"1D engine", "0A 01 F0 06 01 02 08 01 01", 9600, true},
        {"2D engine", "0A 01 F2 06 01 02 08 01 01", 9600, true},
        {"engines unpowered", "0A 01 F0 06 01 02 08 01 00", 9600, false},
        {"card route", "0A 01 F0 06 01 00 08 01 01", 9600, false},
        {"wrong speed", "0A 01 F0 06 01 02 08 01 01", 115200, false},
    };
    for (const auto& c : cases) {
        // A fresh terminal for each case, so that no line level or route carries over and fakes or
        // hides an edge.
        Terminal t(CardModule{}, EmReader{}, "4006381333931");
        Bytes setup = hex(c.setup);
        t.driverBytes(setup.data(), setup.size(), c.speed);
        Bytes pull = hex("0A 01 E0");
        pull[2] = static_cast<std::uint8_t>(setup[2] & ~0x10);
        Output out = t.driverBytes(pull.data(), pull.size(), c.speed);
        std::string sent;
        // The barcode may arrive in several writes of limited size, so the pieces are joined
        // before comparing. The engine ends the code with a carriage return.
        for (const auto& w : out.writes) {
            EXPECT_LE(w.size(), Terminal::kBarcodePiece) << c.what;
            sent.append(w.begin(), w.end());
        }
        EXPECT_EQ(sent, c.sends ? "4006381333931\r" : "") << c.what;
        // Only the falling edge scans: the line staying low sends nothing more.
        EXPECT_TRUE(t.driverBytes(pull.data(), pull.size(), c.speed).writes.empty()) << c.what;
    }
}

}  // namespace
}  // namespace sim
