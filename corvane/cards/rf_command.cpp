// rf_command.cpp - the shared command path: payload, exchange, evaluation, delivery.
#include "corvane/cards/rf_command.h"

#include <algorithm>
#include <cstring>

#include "corvane/platform/clock.h"

namespace corvane::cards {

namespace {

constexpr int kPowerUpMs = 70;

}  // namespace

bool Payload::reserve(std::int32_t count) {
    if (refused_ || count < 0 || count > kRfMaxData - length_) {
        refused_ = true;
        return false;
    }
    return true;
}

Payload& Payload::byte(std::int32_t value) {
    if (reserve(1)) {
        bytes_[length_++] = static_cast<std::uint8_t>(value & 0xFF);
    }
    return *this;
}

Payload& Payload::bytes(const std::uint8_t* from, std::int32_t count) {
    if (count > 0 && from == nullptr) {
        refused_ = true;
        return *this;
    }
    if (reserve(count) && count > 0) {
        std::memcpy(bytes_.data() + length_, from, static_cast<std::size_t>(count));
        length_ += count;
    }
    return *this;
}

Payload& Payload::zeros(std::int32_t count) {
    // The buffer starts zeroed and is only ever appended to.
    if (reserve(count)) {
        length_ += count;
    }
    return *this;
}

Payload& Payload::bigEndian32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return byte(static_cast<std::int32_t>(bits >> 24))
        .byte(static_cast<std::int32_t>(bits >> 16))
        .byte(static_cast<std::int32_t>(bits >> 8))
        .byte(static_cast<std::int32_t>(bits));
}

std::int32_t Command_evaluate(const Command& command, AnswerLayout layout,
                              const std::uint8_t* answer, std::int32_t received,
                              std::uint8_t* response) {
    if (received <= 0) {
        return kNoAnswer;
    }
    // The second-last byte received is the check byte; what precedes it is the frame's content.
    // A field counts only when the length byte covers it and it arrived ahead of the check byte.
    const int contentEnd = std::min<std::int32_t>(received, kAnswerSize) - 2;
    const int statusAt = layout.statusAt();
    if (contentEnd <= statusAt) {
        return kNoAnswer;
    }
    const int length = answer[layout.lengthAt];
    // LEN counts itself, the command position, the status, the data and the check byte.
    const int claimedEnd = layout.lengthAt + length - 1;  // one past the last data byte
    auto present = [&](int index) { return index < contentEnd && index < claimedEnd; };

    // A status-only command has its result once the status byte is in, whatever LEN says.
    if (command.verdict == Verdict::Status && command.delivery == Delivery::None) {
        return answer[statusAt];
    }
    if (!present(statusAt)) {
        return kNoAnswer;
    }
    const std::uint8_t status = answer[statusAt];
    if (status != 0) {
        return status;
    }
    if (command.verdict == Verdict::StatusAndFlag) {
        const int flagAt = statusAt + 1;
        if (!present(flagAt)) {
            return kNoAnswer;
        }
        if (answer[flagAt] != 0) {
            return answer[flagAt];
        }
    }
    if (command.delivery != Delivery::None) {
        const int first = statusAt + (command.delivery == Delivery::AllData ? 1 : 2);
        const int count = std::max(0, std::min(claimedEnd, contentEnd) - first);
        response[0] = static_cast<std::uint8_t>(count);
        if (count > 0) {
            std::memcpy(response + 1, answer + first, static_cast<std::size_t>(count));
        }
    }
    return 0;
}

namespace {

bool responseMissing(const Command& command, const std::uint8_t* response) {
    return command.delivery != Delivery::None && response == nullptr;
}

}  // namespace

std::int32_t RfCommand_run(const Command& command, const Payload& payload, std::uint8_t* response) {
    if (payload.refused() || responseMissing(command, response)) {
        return kRejected;
    }
    std::uint8_t answer[kAnswerSize] = {};
    const std::int32_t received =
        RfModule_transceive(kModulePort, command.code, payload.data(), payload.length(), answer);
    return Command_evaluate(command, kRfAnswer, answer, received, response);
}

std::int32_t EmCommand_run(const Command& command, std::uint8_t* response) {
    if (responseMissing(command, response)) {
        return kRejected;
    }
    std::uint8_t answer[kAnswerSize] = {};
    const std::int32_t received =
        EmReader_transceive(kModulePort, command.code, nullptr, 0, answer);
    return Command_evaluate(command, kEmAnswer, answer, received, response);
}

std::uint8_t CardModule_open() {
    return CardModule_openAfter(kPowerUpMs);
}

std::uint8_t CardModule_openAfter(int settleMs) {
    // COM4 is exclusive: a process that does not get it would switch the lines of the one
    // that holds it (cutting its module's power on the closing), so the port comes first.
    if (ModulePort_open(kModulePort, kCardModuleBaud) == 0) {
        return 0;
    }
    Mio_routeUart(0);
    Mio_setLine(1, 1);
    if (settleMs > 0) {
        platform::sleepMs(settleMs);
        ModulePort_purgeInput(kModulePort);  // whatever the module said while it woke
    }
    return 1;
}

void CardModule_close() {
    if (Mio_lineIsOn(1)) {
        Mio_setLine(1, 0);
    }
    ModulePort_close(kModulePort);
}

}  // namespace corvane::cards
