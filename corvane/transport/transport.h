// transport.h - the library's internal transport: module power and UART routing through the
// multi-I/O driver, the one serial connection to the modules, and the two frame exchanges.
// Process-wide, unguarded state: one call at a time.
#pragma once

#include <cstdint>

// --- Module power and line control ---------------------------------------------------------
void Mio_routeUart(std::uint8_t route);
void Mio_setLine(std::uint8_t line, std::uint8_t state);

// --- Serial channel --------------------------------------------------------------------------
std::uint8_t ModulePort_open(std::int32_t port, std::int32_t baudRate);
std::uint8_t ModulePort_setBaud(std::int32_t port, std::int32_t baudRate);
void ModulePort_close(std::int32_t port);
std::int32_t ModulePort_read(std::int32_t port, std::uint8_t* buffer, std::int32_t count);
std::int32_t ModulePort_write(std::int32_t port, const std::uint8_t* buffer, std::int32_t count);
// A poll sleep of `milliseconds` that ends early once bytes have arrived on the open port
// (a plain sleep when none is open).
void ModulePort_waitForInput(std::int32_t port, int milliseconds);

// --- Frame exchange ----------------------------------------------------------------------------
inline constexpr int kAnswerSize = 256;  // every caller's answer buffer
inline constexpr int kRfMaxData = 249;   // request data limit of the RF frame
inline constexpr int kEmMaxData = 250;   // request data limit of the EM frame

int Frame_bcc(const std::uint8_t* bytes, int start, int end);
// Results: 0 nothing written (or request refused), -1 bad header / short, -2 bad check byte,
// else the number of answer bytes kept in `answer` (kAnswerSize bytes).
std::int32_t RfModule_transceive(std::int32_t port, std::int32_t command, const std::uint8_t* data,
                                 std::int32_t dataLength, std::uint8_t* answer);
// Results: 0 nothing written / bad header / short, -1 bad check byte, else the count.
std::int32_t EmReader_transceive(std::int32_t port, std::int32_t command, const std::uint8_t* data,
                                 std::int32_t dataLength, std::uint8_t* answer);
