// frames.h - RF and EM frames built the way the modules frame them, and byte helpers, for
// scripting the fake device and checking what was written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "corvane/testing/fake_device.h"

namespace corvane::testing {

using fake::Bytes;

inline std::uint8_t xorOf(const Bytes& bytes, std::size_t from) {
    std::uint8_t bcc = 0;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        bcc = static_cast<std::uint8_t>(bcc ^ bytes[i]);
    }
    return bcc;
}

// The bytes of an RF frame up to the check byte, completed with the check byte and 0x03.
inline Bytes rfFrame(Bytes head) {
    head.push_back(xorOf(head, 2));
    head.push_back(0x03);
    return head;
}

inline Bytes emFrame(Bytes head) {
    head.push_back(xorOf(head, 1));
    head.push_back(0x03);
    return head;
}

// An RF request frame for a command code and its payload.
inline Bytes rfRequest(std::uint8_t code, const Bytes& payload) {
    Bytes head{0xA5, 0x02, static_cast<std::uint8_t>(payload.size() + 3), code};
    head.insert(head.end(), payload.begin(), payload.end());
    return rfFrame(head);
}

// An RF answer with the given status and data, its length byte counting them.
inline Bytes rfAnswer(std::uint8_t code, std::uint8_t status, const Bytes& data) {
    Bytes head{0xA5, 0x02, static_cast<std::uint8_t>(data.size() + 4), code, status};
    head.insert(head.end(), data.begin(), data.end());
    return rfFrame(head);
}

inline Bytes parseHex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size() + 1; ++i) {
        if (text[i] == ' ') {
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        ++i;
    }
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline Bytes counting(std::size_t count, std::uint8_t first = 1) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(first + i);
    }
    return out;
}

}  // namespace corvane::testing
