// args.h - the command line: global options, the subcommand's words, and the parsing of the
// numbers and hex strings in them. Every parsing error is a usage error (exit status 64).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "report.h"

namespace cli {

struct Options {
    std::optional<std::string> deviceDir;
    bool verbose = false;
    bool json = false;
    bool help = false;
    std::vector<std::string> keys;    // mifare: A:HEX or B:HEX, in the order given
    std::optional<std::string> card;  // apdu: a, b or psam
    std::vector<std::string> words;   // the subcommand and its arguments
    // The first usage error of the command line; the rest is still read, so that --json
    // behind a bad option still chooses the form of the error.
    std::optional<Failure> error;
};

Options parseCommandLine(int argc, char** argv);

// The candidates closest to a mistyped `word` (a letter or two wrong, missing, extra or
// swapped; every one as close as the closest), else every candidate that `word` begins, else
// nothing.
std::vector<std::string> closest(const std::string& word,
                                 const std::vector<std::string>& candidates);
// "", "; did you mean 'scan'?" or "; did you mean 'barcode' or 'backlight'?"
std::string suggestion(const std::string& word, const std::vector<std::string>& candidates);

// The words behind the subcommand (and its verb, for the families that have verbs).
class Arguments {
public:
    Arguments(const std::vector<std::string>& words, std::size_t first, std::string usage)
        : words_(words), next_(first), usage_(std::move(usage)) {}

    bool more() const { return next_ < words_.size(); }
    // The next word; a usage error naming `name` when there is none.
    std::string take(const char* name);
    // The next word, which must be one of `choices`; `owner` names the subcommand in the
    // message ("gps takes on or off, not 'maybe'").
    std::string choice(const std::string& owner, std::initializer_list<const char*> choices);
    std::int32_t number(const char* name, std::int64_t min, std::int64_t max);
    std::optional<std::int32_t> optionalNumber(const char* name, std::int64_t min,
                                               std::int64_t max);
    Bytes hex(const char* name, std::size_t minBytes, std::size_t maxBytes);
    // A usage error when words are left over.
    void done() const;

private:
    [[noreturn]] void fail(const std::string& message) const;

    const std::vector<std::string>& words_;
    std::size_t next_;
    std::string usage_;
};

std::int32_t parseNumber(const std::string& text, const char* name, std::int64_t min,
                         std::int64_t max);
// Pairs of hex digits; blanks and colons between the pairs are allowed.
std::optional<Bytes> parseHex(const std::string& text);

}  // namespace cli
