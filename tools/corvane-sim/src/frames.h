// frames.h - the two module framings on the card-module route: RF frames
// (A5 02 LEN CMD DATA BCC 03) for the card module, EM frames (02 LEN CMD DATA BCC 03) for the
// 125 kHz reader, and a parser that cuts a byte stream into them.
#pragma once

#include <cstdint>
#include <vector>

#include "bytes.h"

namespace sim {

std::uint8_t xorOf(const std::uint8_t* begin, const std::uint8_t* end);

// An answer holds at most 251 data bytes (LEN is one byte and counts four more); longer data is
// cut, which no model of ours produces.
inline constexpr std::size_t kMaxAnswerData = 251;
Bytes rfAnswer(std::uint8_t command, std::uint8_t status, const Bytes& data);
Bytes emAnswer(std::uint8_t command, std::uint8_t status, const Bytes& data);
// Requests as the library builds them; the tests and the log use these.
Bytes rfRequest(std::uint8_t command, const Bytes& data);
Bytes emRequest(std::uint8_t command, const Bytes& data);

struct WireItem {
    enum class Kind {
        Rf,        // a whole RF request: command and data valid
        Em,        // a whole EM request
        BadFrame,  // a frame whose check byte or end byte is wrong
        Junk,      // bytes that start no frame
    };
    Kind kind;
    std::uint8_t command = 0;
    Bytes data;
    Bytes raw;  // the bytes as they came, for the log
};

// Cuts the stream that the card module and the EM reader hear into requests. The bytes of a
// frame may come in any number of pieces; feed() keeps an unfinished frame for the next call.
class FrameParser {
public:
    std::vector<WireItem> feed(const std::uint8_t* data, std::size_t size);
    // The line went quiet: a frame still unfinished will never be, drop it as junk.
    std::vector<WireItem> flush();
    bool pending() const { return !buffer_.empty(); }

private:
    Bytes buffer_;
};

}  // namespace sim
