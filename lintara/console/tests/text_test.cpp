// text_test.cpp - decoding of received bytes, the port reading, the address text.
#include <gtest/gtest.h>

#include <string>

#include "addresses.h"
#include "port_text.h"
#include "received_text.h"

namespace {

// The length goes along explicitly, so zero bytes inside the string reach the decoder and it has
// to find the end of the text itself.
std::u32string Decode(const std::string& bytes) {
    return DecodeReceived(bytes.data(), bytes.size());
}

// The input is a std::string built with a length where needed, since a plain literal would end at
// its first zero byte; the name identifies the failing row.
struct DecodeCase {
    const char* pszName;
    std::string bytes;
    std::u32string expected;
};

TEST(DecodeReceived, ChoosesUtf8ThenGb18030AndNeverDropsALine) {
    // Bytes that are valid UTF-8 are taken as such, anything else as GB18030. E4 BD is a cut-off
    // UTF-8 sequence but a whole GB18030 pair, hence U+6D63; in ED A0 80 the first two bytes pair
    // up and the lone 80 becomes U+FFFD. The literal after \xff is split because the hex escape
    // would otherwise take in the b.
    const DecodeCase cases[] = {
        {"ascii", "hello", U"hello"},
        {"utf8 chinese", "\xe4\xbd\xa0\xe5\xa5\xbd", U"你好"},
        {"utf8 four bytes", "\xf0\x9f\x98\x80!", U"\U0001F600!"},
        {"gbk chinese", "\xc4\xe3\xba\xc3", U"你好"},
        {"gbk mixed with ascii", "ID:\xb2\xe2\xca\xd4 ok", U"ID:测试 ok"},
        {"gb18030 four bytes", "\x81\x30\x81\x30", U"\u0080"},
        {"stops at the first zero byte", std::string("abc\0def", 7), U"abc"},
        {"zero byte first", std::string("\0abc", 4), U""},
        {"invalid in both",
         "a\xff"
         "b",
         U"a\uFFFDb"},
        {"gbk lead byte cut off at the end", "\xc4\xe3\xba", U"你\uFFFD"},
        {"broken utf8 falls back to gb18030", "\xe4\xbd", U"\u6d63"},
        {"lone 0x80", "\x80", U"\uFFFD"},
        {"utf8 surrogate is not utf8", "\xed\xa0\x80", U"\u980e\uFFFD"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(Decode(c.bytes), c.expected) << c.pszName;
    }
}

TEST(DecodeReceived, FullChunkWithoutTerminatorStaysInsideItsBytes) {
    // A full 1024-byte receive has no zero byte after it: the length bounds the text.
    std::string chunk(1024, 'x');
    chunk += "tail that must not be read";
    // The string is longer than the length passed, so reading on to its terminator would return
    // more than 1024 characters and fail here.
    EXPECT_EQ(DecodeReceived(chunk.data(), 1024), std::u32string(1024, U'x'));
}

// FF starts no character in either encoding, so the decoder must step on by a single byte: ten
// bytes in, ten replacements out.
TEST(DecodeReceived, EveryInvalidByteBecomesOneReplacement) {
    const std::string bytes(10, '\xff');
    EXPECT_EQ(Decode(bytes), std::u32string(10, U'\uFFFD'));
}

// The rows sit on the limits: F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 the
// one after it. EF BF BD is U+FFFD itself and counts as valid.
TEST(IsValidUtf8, RejectsIllFormedSequences) {
    const struct {
        std::string bytes;
        bool bValid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xc3\xa9", true},
        {"\xef\xbf\xbd", true},
        {"\xf4\x8f\xbf\xbf", true},
        {"\xc0\x80", false},          // overlong zero
        {"\xe0\x80\xaf", false},      // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\xc3", false},              // cut off
        {"\xbf", false},              // continuation alone
        {"\xf8\x88\x80\x80\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.bValid) << testing::PrintToString(c.bytes);
    }
}

// A minus wraps modulo 2^32, so -8000 gives 4294967296 - 8000 = 4294959296. A magnitude beyond 32
// bits gives the maximum, whatever its sign. Text after the digits is ignored; nullopt means no
// number was found, which keeps it apart from a real 0.
TEST(ReadUnsigned, ReadsLikeFormattedInput) {
    const struct {
        const char* pszText;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"8000", 8000u},
        {"8001x", 8001u},
        {"  \t42", 42u},
        {"+7", 7u},
        {"-1", 4294967295u},
        {"-8000", 4294959296u},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"99999999999999999999999", 4294967295u},
        {"-4294967296", 4294967295u},
        {"-4294967295", 1u},  // the largest value still in range, negated
        {"0", 0u},
        {"007", 7u},
        {"12 34", 12u},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"x8000", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"- 1", std::nullopt},
        {"\uFF18\uFF10", std::nullopt},  // full-width digits are not digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadUnsigned(c.pszText), c.expected) << testing::PrintToString(c.pszText);
    }
}

// The blank that ends one address is also all that separates it from the next, as in "7 192".
TEST(FormatAddresses, BlankAfterEveryNumberAndAfterEveryStop) {
    const struct {
        std::vector<Ipv4Bytes> addresses;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{{10, 0, 0, 7}}, "10 . 0 . 0 . 7 "},
        {{{192, 168, 1, 5}}, "192 . 168 . 1 . 5 "},
        {{{255, 255, 255, 255}}, "255 . 255 . 255 . 255 "},
        {{{10, 0, 0, 7}, {192, 168, 1, 5}}, "10 . 0 . 0 . 7 192 . 168 . 1 . 5 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatAddresses(c.addresses), c.expected);
    }
}

TEST(FormatAddresses, IPv6AddressesFollowTheIPv4OnesInTheirShortForm) {
    const Ipv6Bytes ula{0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    const Ipv6Bytes doc{0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0xcd};
    const struct {
        std::vector<Ipv4Bytes> addresses;
        std::vector<Ipv6Bytes> addresses6;
        std::string expected;
    } cases[] = {
        {{}, {}, ""},
        {{}, {ula}, "fd00::2 "},
        {{{10, 0, 0, 7}}, {ula, doc}, "10 . 0 . 0 . 7 fd00::2 2001:db8:1::abcd "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatAddresses(c.addresses, c.addresses6), c.expected);
    }
}

TEST(LocalInterfaceAddresses, LeavesLoopbackOut) {
    for (const Ipv4Bytes& a : hostplat::LocalInterfaceAddresses()) {
        EXPECT_NE(a[0], 127) << "loopback listed";
    }
}

}  // namespace
