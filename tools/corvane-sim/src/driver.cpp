/*
 * Cuts the bytes written to the driver into records and keeps the state they set. feed() does the
 * cutting and passes only whole records with a known code and a length of 0 or 1 to apply(), which
 * alone changes the route and the lines. Skipped bytes also yield a record, so the caller can log
 * them.
 */
#include "driver.h"

namespace sim {

namespace {
constexpr std::uint8_t kCodeInit = 4;
constexpr std::uint8_t kCodeRoute = 6;
constexpr std::uint8_t kCodeHighLines = 8;
constexpr std::uint8_t kCodeLowLines = 10;

bool knownCode(std::uint8_t c) {
    return c == kCodeInit || c == kCodeRoute || c == kCodeHighLines || c == kCodeLowLines;
}

const char* routeName(int route) {
    switch (route) {
        case 0:
            return "card module / EM reader";
        case 1:
            return "unused route";
        case 2:
            return "barcode engines";
        case 3:
            return "GPS receiver";
        default:
            return "?";
    }
}
}  // namespace

// Bit n stands for line n: 0x00F2 gives "1 4 5 6 7 on", and 0 gives "none on".
std::string describeLines(std::uint16_t lines) {
    std::string text;
    for (int n = 0; n < 16; ++n) {
        if ((lines >> n & 1) != 0) {
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(n);
        }
    }
    return text.empty() ? "none on" : text + " on";
}

// Each refusal returns before any state is touched, with valid still false. The before and after
// fields and the raw bytes are left for feed() to fill.
DriverRecord MioDriver::apply(std::uint8_t code, bool hasInput, std::uint8_t input) {
    DriverRecord r;
    r.code = code;
    r.hasInput = hasInput;
    r.input = input;
    if (code == kCodeInit) {
        if (hasInput) {
            r.note = "code 4 takes no input byte";
            return r;
        }
        initialised_ = true;
        r.valid = true;
        r.note = "driver start";
        return r;
    }
    if (!hasInput) {
        r.note = "code " + std::to_string(code) + " needs an input byte";
        return r;
    }
    if (code == kCodeRoute) {
        if (input > 3) {
            r.note = "route " + std::to_string(input) + " does not exist";
            return r;
        }
        route_ = input;
        r.valid = true;
        r.note = "route " + std::to_string(input) + " (" + routeName(input) + ")";
        return r;
    }
    // feed() lets only four codes through, so the else branch can only be code 8. Each code
    // replaces its own half: with lines_ at 0x0102, code 10 with F2 gives 0x01F2.
    if (code == kCodeLowLines) {
        lines_ = static_cast<std::uint16_t>((lines_ & 0xFF00) | input);
    } else {
        lines_ = static_cast<std::uint16_t>((lines_ & 0x00FF) | input << 8);
    }
    r.valid = true;
    r.note = std::string(code == kCodeLowLines ? "lines 0-7" : "lines 8-15") + ", now " +
             describeLines(lines_);
    return r;
}

std::vector<DriverRecord> MioDriver::feed(const std::uint8_t* data, std::size_t size) {
    buffer_.insert(buffer_.end(), data, data + size);
    std::vector<DriverRecord> records;
    std::size_t pos = 0;
    while (pos < buffer_.size()) {
        std::uint8_t code = buffer_[pos];
        if (!knownCode(code)) {
            DriverRecord r;
            r.code = code;
            r.raw = {code};
            r.note = "unknown control code, byte skipped";
            r.linesBefore = r.linesAfter = lines_;
            r.routeAfter = route_;
            records.push_back(std::move(r));
            ++pos;
            continue;
        }
        // A break leaves pos at the start of the unfinished record, so the erase at the end keeps
        // it for the next call.
        if (pos + 1 >= buffer_.size()) {
            break;
        }
        std::uint8_t length = buffer_[pos + 1];
        // Only the code byte is given up. In 06 08 01 01 the 06 is refused for length 8, then 08
        // 01 01 is read as a whole record.
        if (length > 1) {
            DriverRecord r;
            r.code = code;
            r.raw = {code, length};
            r.note = "input length above 1, code byte skipped";
            r.linesBefore = r.linesAfter = lines_;
            r.routeAfter = route_;
            records.push_back(std::move(r));
            ++pos;  // the length byte may start the next record
            continue;
        }
        if (pos + 2 + length > buffer_.size()) {
            break;
        }
        std::uint16_t before = lines_;
        DriverRecord r = apply(code, length == 1, length == 1 ? buffer_[pos + 2] : 0);
        r.linesBefore = before;
        r.linesAfter = lines_;
        r.routeAfter = route_;
        r.raw.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(pos),
                     buffer_.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length));
        records.push_back(std::move(r));
        // A record that apply() refused is still consumed whole, 2 or 3 bytes.
        pos += 2 + length;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
    return records;
}

}  // namespace sim
