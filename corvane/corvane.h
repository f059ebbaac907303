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

#endif

#endif /* CORVANE_CORVANE_H */
