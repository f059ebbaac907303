// args.cpp - command-line parsing.
#include "args.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cli {

namespace {

// Looks only at the character behind the dash: -5 and -5x both count as words here, and
// parseNumber later refuses the second.
bool isNegativeNumber(const std::string& word) {
    return word.size() > 1 && word[0] == '-' && std::isdigit(static_cast<unsigned char>(word[1]));
}

// One word of the command line at argv[i] (and its value, which moves i on).
void parseWord(int argc, char** argv, int& i, bool& optionsEnded, Options& o) {
    const std::string word = argv[i];
    if (optionsEnded || word.empty() || word[0] != '-' || word == "-" || isNegativeNumber(word)) {
        o.words.push_back(word);
        return;
    }
    // --name=value and --name value
    std::string name = word;
    std::optional<std::string> inlineValue;
    // Only the long form is split, at its first equals sign, so any later ones stay in the value:
    // --key=A:00 gives --key and A:00.
    if (const auto eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = word.substr(0, eq);
        inlineValue = word.substr(eq + 1);
    }
    // Called only for options that need a value, because it consumes one: without an inline value
    // it advances the caller's i, and the main loop then skips that word. The next word is taken
    // even if it begins with a dash.
    auto value = [&]() -> std::string {
        if (inlineValue)
            return *inlineValue;
        if (i + 1 >= argc)
            usageError("option " + name + " needs a value");
        return argv[++i];
    };
    if (name == "--") {
        optionsEnded = true;
    } else if (name == "--device-dir") {
        o.deviceDir = value();
        if (o.deviceDir->empty())
            usageError("--device-dir needs a folder");
    } else if (name == "--key") {
        o.keys.push_back(value());
    } else if (name == "--card") {
        o.card = value();
    } else if (inlineValue) {
        // Options with values were matched above, so --json=1 ends here instead of passing as
        // --json.
        usageError("option " + name + " takes no value");
    } else if (name == "-v" || name == "--verbose") {
        o.verbose = true;
    } else if (name == "--json") {
        o.json = true;
    } else if (name == "-h" || name == "--help") {
        o.help = true;
    } else {
        usageError(
            "unknown option " + word +
            suggestion(name, {"--device-dir", "--verbose", "--json", "--help", "--key", "--card"}));
    }
}

}  // namespace

Options parseCommandLine(int argc, char** argv) {
    Options o;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        try {
            parseWord(argc, argv, i, optionsEnded, o);
        } catch (const Failure& f) {
            if (!o.error)
                o.error = f;
        }
    }
    return o;
}

namespace {

// Optimal string alignment distance: edits of one letter, and two neighbours swapped.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b, so row 0 and
    // column 0 are pure insertions or deletions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // For sacn and scan, the swap found at i = 3, j = 3 costs d[1][1] + 1 = 1, where two
            // replacements would cost 2. The guards keep i - 2 and j - 2 from wrapping below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> closest(const std::string& word,
                                 const std::vector<std::string>& candidates) {
    // Words of any length from a command line: beyond this they are not typing slips.
    constexpr std::size_t kLongest = 64;
    if (word.empty() || word.size() > kLongest)
        return {};
    std::vector<std::string> nearest;
    std::size_t nearestDistance = 0;
    std::vector<std::string> prefixOf;
    for (const std::string& candidate : candidates) {
        if (candidate.rfind(word, 0) == 0)
            prefixOf.push_back(candidate);
        // Two slips in a word of three letters or fewer would make anything a suggestion.
        const std::size_t allowed = candidate.size() <= 3 ? 1 : 2;
        const std::size_t distance = editDistance(word, candidate);
        if (distance > allowed || (!nearest.empty() && distance > nearestDistance))
            continue;
        if (nearest.empty() || distance < nearestDistance)
            nearest.clear();
        nearest.push_back(candidate);
        nearestDistance = distance;
    }
    // Picking one of several equally good names would be a guess the user cannot see.
    return nearest.empty() ? prefixOf : nearest;
}

std::string suggestion(const std::string& word, const std::vector<std::string>& candidates) {
    const std::vector<std::string> names = closest(word, candidates);
    if (names.empty())
        return "";
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += "'" + names[i] + "'";
    }
    return text + "?";
}

std::int32_t parseNumber(const std::string& text, const char* name, std::int64_t min,
                         std::int64_t max) {
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    // strtoll sets errno on overflow but does not clear it on success, so a stale value would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // strtoll alone would let these pass: an empty text reads as 0, 12x stops at the x, and
    // leading blanks are skipped.
    if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max ||
        std::isspace(static_cast<unsigned char>(text[0])))
        usageError(std::string(name) + " must be a number from " + range + ", not '" + text + "'");
    // The cast keeps the value only while min and max lie within 32 bits.
    return static_cast<std::int32_t>(v);
}

std::optional<Bytes> parseHex(const std::string& text) {
    Bytes out;
    std::size_t i = 0;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    while (i < text.size()) {
        // Separators count only behind a complete byte: 04:A2 gives 04 A2, while :04 is refused.
        if ((text[i] == ' ' || text[i] == ':') && !out.empty()) {
            ++i;
            continue;
        }
        // A lone last digit, as in 123, makes the whole text invalid. An empty text skips the loop
        // and yields zero bytes, which is not the same as no result.
        if (i + 1 >= text.size())
            return std::nullopt;
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        i += 2;
    }
    return out;
}

// Each word is handed out once, so calls must follow the order of the command line.
std::string Arguments::take(const char* name) {
    if (!more())
        fail(std::string("missing ") + name);
    return words_[next_++];
}

std::string Arguments::choice(const std::string& owner,
                              std::initializer_list<const char*> choices) {
    std::string names;  // "a, b or c"
    std::size_t index = 0;
    for (const char* c : choices) {
        if (index > 0)
            names += index + 1 == choices.size() ? " or " : ", ";
        names += c;
        ++index;
    }
    std::string word = take(names.c_str());
    for (const char* c : choices) {
        if (word == c)
            return word;
    }
    fail(owner + " takes " + names + ", not '" + word + "'" +
         suggestion(word, std::vector<std::string>(choices.begin(), choices.end())));
}

std::int32_t Arguments::number(const char* name, std::int64_t min, std::int64_t max) {
    const std::string word = take(name);
    // parseNumber knows no usage line, so its message is raised again through fail(), which adds
    // one. take() stays outside because its failure already has it.
    try {
        return parseNumber(word, name, min, max);
    } catch (const Failure& f) {
        fail(f.what());
    }
}

std::optional<std::int32_t> Arguments::optionalNumber(const char* name, std::int64_t min,
                                                      std::int64_t max) {
    // Only an absent word gives no value; a malformed one is still an error.
    if (!more())
        return std::nullopt;
    return number(name, min, max);
}

Bytes Arguments::hex(const char* name, std::size_t minBytes, std::size_t maxBytes) {
    const std::string word = take(name);
    const std::optional<Bytes> bytes = parseHex(word);
    if (!bytes)
        fail(std::string(name) + " must be pairs of hex digits, not '" + word + "'");
    // Limits count bytes, not digits: 16 and 16 ask for 32 digits and read "16 bytes", while 4 and
    // 249 read "4 to 249 bytes".
    if (bytes->size() < minBytes || bytes->size() > maxBytes) {
        const std::string size = minBytes == maxBytes
                                     ? std::to_string(minBytes)
                                     : std::to_string(minBytes) + " to " + std::to_string(maxBytes);
        fail(std::string(name) + " must hold " + size + " bytes, not " +
             std::to_string(bytes->size()));
    }
    return *bytes;
}

// Meant for the point where every expected word has been taken; the card commands call it before
// opening a device, so a surplus word is reported without any exchange with the hardware.
void Arguments::done() const {
    if (more())
        fail("unexpected argument '" + words_[next_] + "'");
}

void Arguments::fail(const std::string& message) const {
    usageError(message, "usage: " + usage_);
}

}  // namespace cli
