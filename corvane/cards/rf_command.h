// rf_command.h - the one path that every card-module and EM-reader command takes: its request
// payload is built, sent as one frame, and the answer is turned into the library's result and,
// for the commands that deliver data, the caller's response. A command states only what differs:
// its code, its argument tests, its payload and how its answer is read.
#pragma once

#include <array>
#include <cstdint>

#include "corvane/transport/transport.h"

namespace corvane::cards {

inline constexpr std::int32_t kRejected = -1;  // argument refused, nothing sent
inline constexpr std::int32_t kNoAnswer = -2;  // nothing written, no answer, or not a valid one

// Which answer fields decide the result.
enum class Verdict : std::uint8_t {
    Status,         // the module status (byte 4 of an RF answer)
    StatusAndFlag,  // the status, then, when it is 0, the tag's flag byte that follows it
};

// What reaches `response` when the answer stands for success.
enum class Delivery : std::uint8_t {
    None,       // nothing; with Verdict::Status the status is the result, 0 included
    AllData,    // every data byte
    AfterFlag,  // the data behind the flag byte
};

struct Command {
    std::uint8_t code;
    Verdict verdict;
    Delivery delivery;
};

// A request payload of at most kRfMaxData bytes. A negative count, bytes beyond the frame's
// limit, or bytes to copy from a null pointer leave it refused: the command then returns
// kRejected and sends nothing. A command that delivers data refuses a null `response` alike.
class Payload {
public:
    Payload& byte(std::int32_t value);  // its low 8 bits
    Payload& bytes(const std::uint8_t* from, std::int32_t count);
    Payload& zeros(std::int32_t count);
    Payload& bigEndian32(std::int32_t value);

    bool refused() const { return refused_; }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::int32_t length() const { return length_; }

private:
    bool reserve(std::int32_t count);

    std::array<std::uint8_t, kAnswerSize> bytes_{};
    std::int32_t length_ = 0;
    bool refused_ = false;
};

// Where the fields of an answer frame lie: the length byte, then the command position, the
// status and the data. The RF answer starts with two header bytes, the EM answer with one.
struct AnswerLayout {
    int lengthAt;
    int statusAt() const { return lengthAt + 2; }
};
inline constexpr AnswerLayout kRfAnswer{2};
inline constexpr AnswerLayout kEmAnswer{1};

// Turns `received` bytes of `answer` (an exchange result) into the command's result and writes
// `response` only on the way to 0. Only bytes that arrived ahead of the check byte are read.
std::int32_t Command_evaluate(const Command& command, AnswerLayout layout,
                              const std::uint8_t* answer, std::int32_t received,
                              std::uint8_t* response);

// One RF frame to the card module on COM4 and its evaluation.
std::int32_t RfCommand_run(const Command& command, const Payload& payload, std::uint8_t* response);
// One EM frame without data to the EM reader on COM4 and its evaluation.
std::int32_t EmCommand_run(const Command& command, std::uint8_t* response);

// The opening of the card module that the 14443, PSAM and 15693 families share (the EM reader's
// needs no settling time), and the closing that every family on line 1 shares. The lines are
// switched only by a process that got COM4: the opening touches none when the port does not
// open, the closing switches line 1 off only when this process switched it on.
std::uint8_t CardModule_open();
std::uint8_t CardModule_openAfter(int settleMs);
void CardModule_close();

inline bool isBlock(std::int32_t block) {
    return block >= 0 && block <= 63;
}

}  // namespace corvane::cards
