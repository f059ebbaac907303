/* corvane.h - the terminal module library: card module (ISO/IEC 14443 A/B, PSAM, ISO/IEC 15693),
 * 125 kHz EM reader, barcode engines, GPS power and device settings.
 *
 * Compiles as C and as C++. Every function runs on the caller's thread and blocks until its
 * module has answered or the polling has given up (about one second without a first byte; an
 * answer ends after 10 ms without a byte). Calls from several threads are safe: they run one
 * after another, each whole. Still open one module family at a time: all families share one
 * serial port, and opening one takes the port from the other.
 *
 * Result convention of the command functions (int32_t):
 *   -1      an argument was rejected; nothing was sent
 *   -2      no valid answer (port closed, nothing written, no answer, bad header or check byte)
 *    0      the module reported success
 *    1..255 the module's own non-zero status byte, passed through unchanged (ISO/IEC 15693: or
 *           the tag's flag byte); the library gives them no meaning. The simulator
 *           (tools/corvane-sim) lists its codes in `corvane-sim --help`.
 * Commands that return only a status (no `response`) return it whenever it arrived ahead of the
 * check byte, whatever the answer's length byte says.
 *
 * Pointers: a `response` needs room for 252 bytes: byte 0 holds the count of data bytes, bytes
 * 1.. the data. It is written only when the result is 0, and must not be NULL. A pointer to
 * bytes that the call sends (uid, key, data, apdu, command) must not be NULL when its length is
 * above 0 and may be NULL when it is 0 (and, for ISO/IEC 15693, uid in the unaddressed modes).
 * A NULL where the call would read or write gives -1 and sends nothing; a scan with a NULL
 * buffer returns 0 and touches nothing.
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

/* Opens COM4 at 115200 baud, routes the UART to the card module, powers it (line 1) and waits
 * 70 ms. 1 when the port opened; 0 switches nothing: COM4 is exclusive, and a process that
 * does not get it leaves the route and lines of the one that holds it alone. */
CORVANE_API uint8_t RF_ISO14443A_init(void);

/* Line 1 off (only when this process switched it on) and COM4 closed; safe to call when
 * nothing is open. */
CORVANE_API void RF_ISO14443A_free(void);

/* REQA (mode 0) or WUPA (mode 1); other modes -1. Delivers the answer's data as the module
 * gives it (the ATQA, 2 bytes, from the simulator). */
CORVANE_API int32_t RF_ISO14443A_request(int32_t mode, uint8_t* response);

/* As RF_ISO14443A_request under the module's second request code. Delivers the answer's data
 * as the module gives it: ATQA, SAK and UID (the simulator runs anticollision and selection in
 * the same command, so the card is selected afterwards). */
CORVANE_API int32_t RF_ISO14443A_request_Ex(int32_t mode, uint8_t* response);

/* Anticollision; delivers the answer's data (the UID as the module reports it). */
CORVANE_API int32_t RF_ISO14443A_anticoll(uint8_t* response);

/* Selects the card with the uidLength (1..249) bytes at uid; delivers the answer's data: the
 * card's SAK (1 byte). */
CORVANE_API int32_t RF_ISO14443A_select(const uint8_t* uid, int32_t uidLength, uint8_t* response);

/* Halts the selected card; returns the module status. */
CORVANE_API int32_t RF_ISO14443A_halt(void);

/* Authenticates block 0..63 with key A (keyType 0) or B (1); the first min(keyLength, 6) key
 * bytes are sent, padded with zeros; keyLength 0 or negative gives -1. */
CORVANE_API int32_t RF_ISO14443A_authentication(int32_t keyType, int32_t block, const uint8_t* key,
                                                int32_t keyLength);

/* Reads block 0..63; delivers the block data: 16 bytes. On an Ultralight the block is a page
 * number (0..15) and the 16 bytes are 4 pages from it, wrapping past page 15. */
CORVANE_API int32_t RF_ISO14443A_read(int32_t block, uint8_t* response);

/* Writes dataLength (0..248) bytes to block 0..63. */
CORVANE_API int32_t RF_ISO14443A_write(int32_t block, const uint8_t* data, int32_t dataLength);

/* Formats block 0..63 as a value block holding value (sent most significant byte first). */
CORVANE_API int32_t RF_ISO14443A_initval(int32_t block, int32_t value);

/* Reads value block 0..63; delivers the value bytes as the card returns them. */
CORVANE_API int32_t RF_ISO14443A_readval(int32_t block, uint8_t* response);

/* Decrements value block `block` by value, result to block2 (both 0..63). */
CORVANE_API int32_t RF_ISO14443A_decrement(int32_t block, int32_t block2, int32_t value);

/* Increments value block `block` by value, result to block2 (both 0..63). */
CORVANE_API int32_t RF_ISO14443A_increment(int32_t block, int32_t block2, int32_t value);

/* Loads value block 0..63 into the card's transfer buffer. */
CORVANE_API int32_t RF_ISO14443A_restore(int32_t block);

/* Stores the card's transfer buffer into block 0..63. */
CORVANE_API int32_t RF_ISO14443A_transfer(int32_t block);

/* Ultralight anticollision; delivers the answer's data. */
CORVANE_API int32_t RF_ISO14443A_ul_anticoll(uint8_t* response);

/* Writes dataLength (0..248) bytes to Ultralight page `page` (its low 8 bits). */
CORVANE_API int32_t RF_ISO14443A_ul_write(int32_t page, const uint8_t* data, int32_t dataLength);

/* ---- CPU cards and PSAM ------------------------------------------------------------------- */

/* Activates a type A processor card; delivers its answer to reset. */
CORVANE_API int32_t RF_ISO14443A_cpu_reset(uint8_t* response);

/* Sends apduLength (0..249) APDU bytes to the type A card; delivers the card's reply. */
CORVANE_API int32_t RF_ISO14443A_cpu_command(const uint8_t* apdu, int32_t apduLength,
                                             uint8_t* response);

/* Activates a type B processor card; delivers its answer. */
CORVANE_API int32_t RF_ISO14443B_cpu_reset(uint8_t* response);

/* Sends apduLength (0..249) APDU bytes to the type B card; delivers the card's reply. */
CORVANE_API int32_t RF_ISO14443B_cpu_command(const uint8_t* apdu, int32_t apduLength,
                                             uint8_t* response);

/* Opens the card module for the PSAM, as RF_ISO14443A_init. */
CORVANE_API uint8_t Psam_init(void);

/* As RF_ISO14443A_free. */
CORVANE_API void Psam_free(void);

/* Powers the PSAM; delivers its answer to reset. */
CORVANE_API int32_t Psam_powerOn(uint8_t* response);

/* Powers the PSAM off; returns the module status. */
CORVANE_API int32_t Psam_powerOff(void);

/* Sends apduLength (6..249) APDU bytes to the PSAM; delivers its reply. */
CORVANE_API int32_t Psam_command(const uint8_t* apdu, int32_t apduLength, uint8_t* response);

/* ---- ISO/IEC 15693 ------------------------------------------------------------------------ */

/* In these commands mode 2, 3, 6 and 7 address one tag: uidLength must then be 8 and uid must
 * not be NULL. In the other modes pass uidLength 0 (uid may be NULL); a non-zero one is sent
 * as that many zero bytes. A UID is sent in the caller's order; pass it as the inventory
 * delivers it, least significant byte first (E0 last). Results 1..255 are the module status
 * or, with status 0, the tag's flag byte. */

/* Opens the card module for ISO/IEC 15693 tags, as RF_ISO14443A_init. */
CORVANE_API uint8_t RF_ISO15693_init(void);

/* As RF_ISO14443A_free. */
CORVANE_API void RF_ISO15693_free(void);

/* Inventory in mode 0..3; modes 2 and 3 send afi (low 8 bits). Delivers all data, flag first:
 * from the simulator the flag, the DSFID and the 8-byte UID, least significant byte first. */
CORVANE_API int32_t RF_ISO15693_inventory(int32_t mode, int32_t afi, uint8_t* response);

/* Anticollision inventory; delivers all data whatever the flag byte holds. */
CORVANE_API int32_t RF_ISO15693_anticollInventory(uint8_t* response);

/* Sends the 8-byte uid to quiet; returns the module status alone. */
CORVANE_API int32_t RF_ISO15693_stayQuiet(const uint8_t* uid, int32_t uidLength);

/* Selects the tag with the 8-byte uid. */
CORVANE_API int32_t RF_ISO15693_select(const uint8_t* uid, int32_t uidLength);

/* Reset to ready in mode 0..3. */
CORVANE_API int32_t RF_ISO15693_resetToReady(int32_t mode, const uint8_t* uid, int32_t uidLength);

/* Sends commandLength (1..248) raw tag command bytes behind their length byte; delivers all
 * data, flag first. */
CORVANE_API int32_t RF_ISO15693_transferCommand(const uint8_t* command, int32_t commandLength,
                                                uint8_t* response);

/* ---- ISO/IEC 15693 blocks and attributes ------------------------------------------------ */

/* Reads blockCount blocks from firstBlock (mode 0..7); delivers the data after the flag. */
CORVANE_API int32_t RF_ISO15693_read_sm(int32_t mode, const uint8_t* uid, int32_t uidLength,
                                        int32_t firstBlock, int32_t blockCount, uint8_t* response);

/* Writes blockCount 4-byte blocks from firstBlock (mode 0..7): at most blockCount blocks of
 * data, the last one padded with zeros. A negative blockCount or dataLength gives -1. */
CORVANE_API int32_t RF_ISO15693_write_sm(int32_t mode, const uint8_t* uid, int32_t uidLength,
                                         int32_t firstBlock, int32_t blockCount,
                                         const uint8_t* data, int32_t dataLength);

/* Locks blockCount blocks from firstBlock (mode 0..7). */
CORVANE_API int32_t RF_ISO15693_lockBlock(int32_t mode, const uint8_t* uid, int32_t uidLength,
                                          int32_t firstBlock, int32_t blockCount);

/* Writes the AFI (low 8 bits of afi), mode 0..7. */
CORVANE_API int32_t RF_ISO15693_writeAFI(int32_t mode, const uint8_t* uid, int32_t uidLength,
                                         int32_t afi);

/* Locks the AFI, mode 0..7. */
CORVANE_API int32_t RF_ISO15693_lockAFI(int32_t mode, const uint8_t* uid, int32_t uidLength);

/* Writes the DSFID (low 8 bits of dsfid), mode 0..7. */
CORVANE_API int32_t RF_ISO15693_writeDSFID(int32_t mode, const uint8_t* uid, int32_t uidLength,
                                           int32_t dsfid);

/* Locks the DSFID, mode 0..7. */
CORVANE_API int32_t RF_ISO15693_lockDSFID(int32_t mode, const uint8_t* uid, int32_t uidLength);

/* Reads the system information (mode 0..3); delivers it without the flag byte. */
CORVANE_API int32_t RF_ISO15693_getSystemInformation(int32_t mode, const uint8_t* uid,
                                                     int32_t uidLength, uint8_t* response);

/* Reads the security status of blockCount blocks from firstBlock (mode 0..3); delivers the
 * status bytes without the flag byte. */
CORVANE_API int32_t RF_ISO15693_getMultipleBlockSecurityStatus(int32_t mode, const uint8_t* uid,
                                                               int32_t uidLength,
                                                               int32_t firstBlock,
                                                               int32_t blockCount,
                                                               uint8_t* response);

/* ---- 125 kHz EM reader ------------------------------------------------------------------ */

/* Opens COM4 at 115200 baud, routes the UART to the reader and powers it (line 1); 1 / 0 (as
 * RF_ISO14443A_init: nothing switched without the port). */
CORVANE_API uint8_t EM125k_init(void);

/* As RF_ISO14443A_free. */
CORVANE_API void EM125k_free(void);

/* Runs read command 0 or 1 (other modes -1); delivers the reader's data bytes. */
CORVANE_API int32_t EM125k_read(int32_t mode, uint8_t* response);

/* ---- Barcode engines and GPS ------------------------------------------------------------ */

/* COM4 at 9600 baud, then trigger line 4 at rest, route 2, engine power (line 8); 1 / 0
 * (nothing switched without the port). */
CORVANE_API uint8_t Barcode1D_init(void);

/* Engine power off (when this process switched it on) and COM4 closed; trigger and route
 * stay. */
CORVANE_API void Barcode1D_free(void);

/* Pulls the trigger and stores the engine's bytes as they come until it falls silent for 10 ms
 * (or about 1 s passes without any). buffer needs room for 25500 bytes, at most that many are
 * stored. Returns the count. */
CORVANE_API int32_t Barcode1D_scan(uint8_t* buffer);

/* Trigger at rest, route 2, engine power (lines 8 and 1). Always 1; opens no port. */
CORVANE_API uint8_t Barcode2D_init(void);

/* Lines 8 and 1 off. */
CORVANE_API void Barcode2D_free(void);

/* Opens COM4 at 9600, pulls the trigger, stores at most bufferSize bytes of the engine's code,
 * releases the trigger and closes COM4. Returns the count stored. */
CORVANE_API int32_t Barcode2D_scan(uint8_t* buffer, int32_t bufferSize);

/* GPS power (line 3) on, then route 3. */
CORVANE_API void Gps_init(void);

/* GPS power off; the route stays. */
CORVANE_API void Gps_free(void);

/* ---- Device settings ---------------------------------------------------------------------- */

/* The stored backlight level, or -1 when the setting is missing, longer than 4 bytes or above
 * 2147483647 (a shorter one is read into the low bytes of a number that starts at 0; on Windows
 * a value that is neither REG_DWORD nor REG_BINARY is refused as a missing one). On Linux the value
 * is the file BattLightLever in the key's directory, which the library never creates; on a PC:
 *   mkdir -p "${XDG_CONFIG_HOME:-$HOME/.config}/corvane/HKEY_CURRENT_USER/ControlPanel/BackLight"
 */
CORVANE_API int32_t GetBackLightLevel(void);

/* Stores level 1..10; 1 stored, 0 not (out of range, no settings key, refused write). A value
 * that is rewritten keeps its file's mode and owner. */
CORVANE_API uint8_t SetBackLightLevel(int32_t level);

/* Asks the card module for its version data; delivers it. Needs the card module open. */
CORVANE_API int32_t HardwareVersion_Ex(uint8_t* response);

/* Switches the card module to card mode 0 (A), 1 (B) or 2 (1); other modes -1. */
CORVANE_API int32_t RF_ModeSwitch(int32_t mode);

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
