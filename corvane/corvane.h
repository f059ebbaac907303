/* corvane.h - the terminal module library: card module (ISO/IEC 14443 A/B, PSAM, ISO/IEC 15693),
 * 125 kHz EM reader, barcode engines, GPS power and device settings.
 *
 * Compiles as C and as C++. Every function runs on the caller's thread and blocks until its
 * module has answered or the polling has given up (about one second). Call the library from one
 * thread at a time, and open one module family at a time: all families share one serial port.
 *
 * Result convention of the command functions (int32_t):
 *   -1      an argument was rejected; nothing was sent
 *   -2      no valid answer (port closed, nothing written, no answer, bad header or check byte)
 *    0      the module reported success
 *    1..255 the module's non-zero status byte (ISO/IEC 15693: or the tag's flag byte)
 * A `response` buffer needs room for 252 bytes: byte 0 holds the count of data bytes, bytes 1..
 * the data. It is written only when the result is 0.
 */
#ifndef CORVANE_CORVANE_H
#define CORVANE_CORVANE_H

#include <stdint.h>

#if defined(CORVANE_BUILDING_LIBRARY)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Line control, serial routing and module port speed --------------------------------- */

/* Connects the terminal's shared UART to one module: route 0 card module and EM reader, 2 the
 * barcode engines, 3 the GPS receiver (1 is valid and unused). A route above 3 is ignored. */
CORVANE_API void SerialPortSwitch_Ex(uint8_t route);

/* Switches control line `line` (0..15) on (`state` 1) or off (`state` 0). Arguments out of
 * range are ignored. The library never reads the lines back; it resends its own record. */
CORVANE_API void SerialPortControl_Ex(uint8_t line, uint8_t state);

/* `mode` 0: route 0 and the open module port to 115200 baud; `mode` 1: route 2 and 9600 baud.
 * Does not open the port. Returns 1 when the open port took the speed, 0 otherwise (no port
 * open, the speed change failed, or another `mode`, which sends nothing). */
CORVANE_API uint8_t SerialPortFunctionSwitch_Ex(int32_t mode);

/* Changes the speed of the open module port, keeping its line settings. Speeds: 1200, 2400,
 * 4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200; any other value means 9600. Returns 1
 * on success, 0 when no port is open or the change failed (the port is then closed). */
CORVANE_API uint8_t SerialPortSetBaudRate_Ex(int32_t baudRate);

/* ---- ISO/IEC 14443 A -------------------------------------------------------------------- */

/* ---- CPU cards and PSAM ------------------------------------------------------------------- */

/* ---- ISO/IEC 15693 ------------------------------------------------------------------------ */

/* ---- ISO/IEC 15693 blocks and attributes ------------------------------------------------ */

/* ---- 125 kHz EM reader ------------------------------------------------------------------ */

/* ---- Barcode engines and GPS ------------------------------------------------------------ */

/* ---- Device settings ---------------------------------------------------------------------- */

#ifdef __cplusplus
} /* extern "C" */

/* ---- Sample exports (C++ only) ------------------------------------------------------------ */

/* A class without data: construction does nothing, assignment copies nothing and returns the
 * object assigned to. */
class CORVANE_API CCorvane {
public:
    CCorvane();
    CCorvane& operator=(const CCorvane& other);
};

/* Returns 42. */
CORVANE_API int32_t fnCorvane();

/* An exported int, 0 after loading; the library neither reads nor writes it. */
CORVANE_API extern int32_t nCorvane;

#endif

#endif /* CORVANE_CORVANE_H */
