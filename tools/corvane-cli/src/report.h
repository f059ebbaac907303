// report.h - what the tool prints and how it ends: text lines or one JSON object per line, the
// exit statuses, and the words for a library result.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

using Bytes = std::vector<std::uint8_t>;

enum Exit : int {
    kExitOk = 0,
    kExitStatus = 1,       // the module (or the tag) reported a non-zero status
    kExitUnavailable = 2,  // no answer, or the device is not there
    kExitUsage = 64,
};

// Ends a subcommand: main prints the message (and, with --json, {"result": ..., "error": ...}),
// frees what is open and exits with `exit`.
struct Failure : std::runtime_error {
    Failure(Exit e, std::int32_t r, const std::string& message, std::string hintLines = {})
        : std::runtime_error(message), exit(e), result(r), hint(std::move(hintLines)) {}
    Exit exit;
    std::int32_t result;  // the library's result, for the JSON object
    std::string hint;     // lines for people only (a usage line), not part of the JSON error
};

// A usage error: exit status 64, result -1.
[[noreturn]] void usageError(const std::string& message, std::string hint = {});

// "the status in words" for a module status byte: "authentication failed".
std::string moduleStatusWords(std::int32_t status);

// Upper-case hex: "0A1B" packed for JSON, "0A 1B" spaced for people.
std::string hexPacked(const std::uint8_t* bytes, std::size_t count);
std::string hexSpaced(const std::uint8_t* bytes, std::size_t count);
inline std::string hexPacked(const Bytes& b) {
    return hexPacked(b.data(), b.size());
}
inline std::string hexSpaced(const Bytes& b) {
    return hexSpaced(b.data(), b.size());
}
// Printable ASCII as it is, every other byte as \xNN.
std::string printable(const Bytes& bytes);

// One JSON object, fields in the order they are added.
class Record {
public:
    Record& number(std::string_view key, long long value);
    Record& text(std::string_view key, std::string_view value);
    Record& hex(std::string_view key, const Bytes& value) { return text(key, hexPacked(value)); }
    std::string json() const { return "{" + body_ + "}"; }

private:
    void key(std::string_view k);
    std::string body_;
};

// Chooses between the JSON object and the line for people.
class Reporter {
public:
    explicit Reporter(bool json) : json_(json) {}
    bool json() const { return json_; }
    void emit(const Record& record, const std::string& line) const;

private:
    bool json_;
};

// The data bytes of a `response` buffer: count in byte 0, data behind it.
Bytes responseData(const std::uint8_t* response);

// The module that a failed command was meant for, for the words of a -2.
enum class Module { CardModule, EmReader };

// Throws the Failure that a non-zero command result stands for; `what` names the step
// ("authentication", "read of block 4").
void check(std::int32_t result, Module module, const std::string& what);
// The words and exit status of a non-zero result, without throwing.
Failure failureOf(std::int32_t result, Module module, const std::string& what);

}  // namespace cli
