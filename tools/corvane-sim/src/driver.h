// driver.h - the multi-I/O driver's side of MIO1: records of a code byte, an input length
// (0 or 1) and the input byte; the UART route and the 16 control lines they set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace sim {

struct DriverRecord {
    bool valid = false;
    std::uint8_t code = 0;
    bool hasInput = false;
    std::uint8_t input = 0;
    Bytes raw;
    std::string note;  // what it did, or why it was refused
    std::uint16_t linesBefore = 0;
    std::uint16_t linesAfter = 0;
    int routeAfter = -1;
};

class MioDriver {
public:
    static constexpr int kNoRoute = -1;

    // Applies every whole record in the bytes; keeps an unfinished one for the next call.
    // A malformed record changes nothing and is reported with valid = false.
    std::vector<DriverRecord> feed(const std::uint8_t* data, std::size_t size);

    int route() const { return route_; }
    std::uint16_t lines() const { return lines_; }
    bool line(int n) const { return (lines_ >> n & 1) != 0; }
    bool initialised() const { return initialised_; }

private:
    DriverRecord apply(std::uint8_t code, bool hasInput, std::uint8_t input);

    Bytes buffer_;
    int route_ = kNoRoute;  // nothing routed until the first code 6
    std::uint16_t lines_ = 0;
    bool initialised_ = false;
};

// "lines 0-7 = F2 (1 4 5 6 7 on)" and the like, for the log.
std::string describeLines(std::uint16_t lines);

}  // namespace sim
