// report.cpp - output formats, exit statuses and the words for results.
#include "report.h"

#include <cstdio>

#include "status_names.h"

namespace cli {

void usageError(const std::string& message, std::string hint) {
    // Exit status 64 goes with result -1 here, the same pair failureOf builds when the library
    // rejects arguments.
    throw Failure(kExitUsage, -1, message, std::move(hint));
}

std::string moduleStatusWords(std::int32_t status) {
    const char* name = corvane_status::nameOf(corvane_status::moduleStatuses(), status);
    // nameOf gives null for a status outside its table, and a std::string must not be built from
    // null.
    return name != nullptr ? name : "a code without a name";
}

// High nibble first, so 0x0A becomes "0A". A count of 0 gives an empty string and reads nothing.
std::string hexPacked(const std::uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

std::string hexSpaced(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0)
            out += ' ';
        out += hexPacked(bytes + i, 1);
    }
    return out;
}

std::string printable(const Bytes& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        // The backslash is escaped too, as \x5C, so a backslash in the output can only be the
        // start of an escape.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            out += "\\x" + hexPacked(&b, 1);
        }
    }
    return out;
}

// Leaves the object open behind the colon: the caller must append a value next. The key is copied
// without escaping, so it must hold no quote, backslash or control character.
void Record::key(std::string_view k) {
    if (!body_.empty())
        body_ += ", ";
    body_ += '"';
    body_ += k;
    body_ += "\": ";
}

Record& Record::number(std::string_view k, long long value) {
    key(k);
    body_ += std::to_string(value);
    return *this;
}

Record& Record::text(std::string_view k, std::string_view value) {
    key(k);
    body_ += '"';
    // unsigned char matters: a signed 0xE9 would be negative and print as FFFFFFE9 below.
    for (unsigned char c : value) {
        if (c == '"' || c == '\\') {
            body_ += '\\';
            body_ += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Bytes from a module need not be UTF-8; each stands for the code point of its value.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            body_ += escaped;
        } else {
            body_ += static_cast<char>(c);
        }
    }
    body_ += '"';
    return *this;
}

void Reporter::emit(const Record& record, const std::string& line) const {
    const std::string out = json_ ? record.json() : line;
    std::fputs(out.c_str(), stdout);
    std::fputc('\n', stdout);
    // Flushing lets a program reading from a pipe see each result at once.
    std::fflush(stdout);
}

Bytes responseData(const std::uint8_t* response) {
    // A buffer of 02 AA BB gives AA BB; a count of 0 gives no data. The buffer must hold count + 1
    // bytes.
    return Bytes(response + 1, response + 1 + response[0]);
}

// Expects a non-zero result; check filters out 0. -1 ends in exit status 64, -2 in 2 and any other
// value in 1.
Failure failureOf(std::int32_t result, Module module, const std::string& what) {
    if (result == -1)
        return Failure(kExitUsage, result, "the library rejected the arguments of " + what);
    if (result == -2) {
        const char* name = module == Module::EmReader ? "EM reader" : "card module";
        return Failure(kExitUnavailable, result,
                       std::string("no answer from the ") + name + " (is it powered and routed?)");
    }
    return Failure(kExitStatus, result,
                   what + " failed: module status " + std::to_string(result) + " (" +
                       moduleStatusWords(result) + ")");
}

void check(std::int32_t result, Module module, const std::string& what) {
    if (result != 0)
        throw failureOf(result, module, what);
}

}  // namespace cli
