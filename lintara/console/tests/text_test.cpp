// consoletext_test.cpp - decoding of received bytes, the port reading, the address text.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "addresses.h"
#include "port_text.h"
#include "received_text.h"

namespace {

std::wstring Decode(const std::string& bytes) {
    return DecodeReceived(bytes.data(), bytes.size());
}

struct DecodeCase {
    const char* pszName;
    std::string bytes;
    std::wstring expected;
};

TEST(DecodeReceived, ChoosesUtf8ThenGb18030AndNeverDropsALine) {
    const DecodeCase cases[] = {
        {"ascii", "hello", L"hello"},
        {"utf8 chinese", "\xe4\xbd\xa0\xe5\xa5\xbd", L"你好"},
        {"utf8 four bytes", "\xf0\x9f\x98\x80!", L"\U0001F600!"},
        {"gbk chinese", "\xc4\xe3\xba\xc3", L"你好"},
        {"gbk mixed with ascii", "ID:\xb2\xe2\xca\xd4 ok", L"ID:测试 ok"},
        {"gb18030 four bytes", "\x81\x30\x81\x30", L"\u0080"},
        {"stops at the first zero byte", std::string("abc\0def", 7), L"abc"},
        {"zero byte first", std::string("\0abc", 4), L""},
        {"invalid in both",
         "a\xff"
         "b",
         L"a\uFFFDb"},
        {"gbk lead byte cut off at the end", "\xc4\xe3\xba", L"你\uFFFD"},
        {"broken utf8 falls back to gb18030", "\xe4\xbd", L"\u6d63"},
        {"lone 0x80", "\x80", L"\uFFFD"},
        {"utf8 surrogate is not utf8", "\xed\xa0\x80", L"\u980e\uFFFD"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(Decode(c.bytes), c.expected) << c.pszName;
    }
}

TEST(DecodeReceived, FullChunkWithoutTerminatorStaysInsideItsBytes) {
    // A full 1024-byte receive has no zero byte after it: the length bounds the text.
    std::string chunk(1024, 'x');
    chunk += "tail that must not be read";
    EXPECT_EQ(DecodeReceived(chunk.data(), 1024), std::wstring(1024, L'x'));
}

TEST(DecodeReceived, EveryInvalidByteBecomesOneReplacement) {
    const std::string bytes(10, '\xff');
    EXPECT_EQ(Decode(bytes), std::wstring(10, L'\uFFFD'));
}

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

TEST(ReadUnsigned, ReadsLikeFormattedInput) {
    const struct {
        const wchar_t* pszText;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {L"8000", 8000u},
        {L"8001x", 8001u},
        {L"  \t42", 42u},
        {L"+7", 7u},
        {L"-1", 4294967295u},
        {L"-8000", 4294959296u},
        {L"4294967295", 4294967295u},
        {L"4294967296", 4294967295u},
        {L"99999999999999999999999", 4294967295u},
        {L"-4294967296", 4294967295u},
        {L"-4294967295", 1u},  // the largest value still in range, negated
        {L"0", 0u},
        {L"007", 7u},
        {L"12 34", 12u},
        {L"", std::nullopt},
        {L"   ", std::nullopt},
        {L"abc", std::nullopt},
        {L"x8000", std::nullopt},
        {L"-", std::nullopt},
        {L"+-1", std::nullopt},
        {L"- 1", std::nullopt},
        {L"\uFF18\uFF10", std::nullopt},  // full-width digits are not digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadUnsigned(c.pszText), c.expected)
            << testing::PrintToString(std::string(c.pszText, c.pszText + std::wcslen(c.pszText)));
    }
}

TEST(FormatAddresses, BlankAfterEveryNumberAndAfterEveryStop) {
    const struct {
        std::vector<Ipv4Bytes> addresses;
        std::wstring expected;
    } cases[] = {
        {{}, L""},
        {{{10, 0, 0, 7}}, L"10 . 0 . 0 . 7 "},
        {{{192, 168, 1, 5}}, L"192 . 168 . 1 . 5 "},
        {{{255, 255, 255, 255}}, L"255 . 255 . 255 . 255 "},
        {{{10, 0, 0, 7}, {192, 168, 1, 5}}, L"10 . 0 . 0 . 7 192 . 168 . 1 . 5 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatAddresses(c.addresses), c.expected);
    }
}

TEST(LocalInterfaceAddresses, LeavesLoopbackOut) {
    for (const Ipv4Bytes& a : hostplat::LocalInterfaceAddresses()) {
        EXPECT_NE(a[0], 127) << "loopback listed";
    }
}

}  // namespace
