/* corvane_demo.c - a tour of the library for application developers: open the card module,
 * find, select and read a MIFARE Classic card, inventory and read an ISO/IEC 15693 tag, read a
 * 125 kHz EM card and scan a barcode. Each step prints its result and what the result means.
 *
 * Copy what you need. The rules every application follows:
 *   - call the library from one thread at a time;
 *   - open one family at a time: its _init, its commands, its _free, then the next family;
 *   - give every `response` buffer room for 252 bytes; it is written only when the result is 0.
 *
 * Exit status: 0 when every step succeeded, 1 otherwise.
 */
#include <stdio.h>
#include <string.h>

#include "corvane/corvane.h"

static int failures = 0;

/* What a command function's result means. 1..255 are the module's own status codes (or, for
 * ISO/IEC 15693, the tag's flag byte); the module's documentation gives their meaning. */
static const char* meaning(int32_t result) {
    if (result == -1) {
        return "argument rejected, nothing sent";
    }
    if (result == -2) {
        return "no valid answer: module not open, unpowered, not routed or silent";
    }
    if (result == 0) {
        return "success";
    }
    return "refused by the module or the card (its status code)";
}

/* Prints one step; returns nonzero when the step succeeded. */
static int step(const char* what, int32_t result) {
    printf("%-34s -> %4d  %s\n", what, (int)result, meaning(result));
    if (result != 0) {
        ++failures;
    }
    return result == 0;
}

static void opened(const char* what, uint8_t ok) {
    printf("%-34s -> %s\n", what, ok ? "open" : "FAILED (is CORVANE_DEVICE_DIR set?)");
    if (!ok) {
        ++failures;
    }
}

/* A response buffer holds the count in byte 0 and the data behind it. */
static void printData(const char* label, const uint8_t* response) {
    int i;
    printf("    %-12s", label);
    for (i = 1; i <= response[0]; ++i) {
        printf(" %02X", response[i]);
    }
    printf("\n");
}

static void classicCard(void) {
    static const uint8_t keyA[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    uint8_t response[252];
    uint8_t uid[10];
    int uidLength;
    int32_t value;

    puts("== ISO/IEC 14443 A: MIFARE Classic");
    opened("RF_ISO14443A_init", RF_ISO14443A_init());
    if (step("RF_ISO14443A_request (REQA)", RF_ISO14443A_request(0, response))) {
        printData("ATQA", response);
    }
    if (step("RF_ISO14443A_anticoll", RF_ISO14443A_anticoll(response))) {
        printData("UID", response);
        uidLength = response[0] <= sizeof uid ? response[0] : (int)sizeof uid;
        memcpy(uid, response + 1, (size_t)uidLength);
        if (step("RF_ISO14443A_select", RF_ISO14443A_select(uid, uidLength, response))) {
            printData("SAK", response);
        }
    }
    /* Key type 0 is key A; block 4 lies in sector 1, whose key A the card file sets. */
    if (step("RF_ISO14443A_authentication", RF_ISO14443A_authentication(0, 4, keyA, 6))) {
        if (step("RF_ISO14443A_read block 4", RF_ISO14443A_read(4, response))) {
            printData("block 4", response);
        }
        /* A value block: four bytes, most significant first. */
        if (step("RF_ISO14443A_readval block 5", RF_ISO14443A_readval(5, response)) &&
            response[0] == 4) {
            value = (int32_t)((uint32_t)response[1] << 24 | (uint32_t)response[2] << 16 |
                              (uint32_t)response[3] << 8 | response[4]);
            printf("    %-12s %d\n", "value", (int)value);
        }
    }
    step("RF_ISO14443A_halt", RF_ISO14443A_halt());
    RF_ISO14443A_free();
}

static void vicinityTag(void) {
    uint8_t response[252];
    uint8_t uid[8];
    int i;

    puts("== ISO/IEC 15693");
    opened("RF_ISO15693_init", RF_ISO15693_init());
    /* Mode 0: any tag, no AFI. The data: flag byte, DSFID, then the 8 UID bytes. */
    if (step("RF_ISO15693_inventory", RF_ISO15693_inventory(0, 0, response)) && response[0] >= 10) {
        memcpy(uid, response + 3, sizeof uid);
        printData("inventory", response);
        /* The tag sends its UID least significant byte first; labels print it the other way. */
        printf("    %-12s", "UID");
        for (i = 7; i >= 0; --i) {
            printf(" %02X", uid[i]);
        }
        printf("\n");
        /* Mode 2: addressed to this UID; 3 blocks from block 0. */
        if (step("RF_ISO15693_read_sm blocks 0-2",
                 RF_ISO15693_read_sm(2, uid, 8, 0, 3, response))) {
            printData("blocks", response);
        }
        if (step("RF_ISO15693_getSystemInformation",
                 RF_ISO15693_getSystemInformation(2, uid, 8, response))) {
            printData("system info", response);
        }
    }
    RF_ISO15693_free();
}

static void emCard(void) {
    uint8_t response[252];

    puts("== 125 kHz EM reader");
    opened("EM125k_init", EM125k_init());
    if (step("EM125k_read", EM125k_read(0, response))) {
        printData("card ID", response);
    }
    EM125k_free();
}

static void barcode(void) {
    /* A 1D scan has no size argument: up to 100 reads of 255 bytes can arrive. */
    static uint8_t buffer[25500];
    int32_t n;

    puts("== 1D barcode engine");
    opened("Barcode1D_init", Barcode1D_init());
    n = Barcode1D_scan(buffer);
    printf("%-34s -> %4d  %s\n", "Barcode1D_scan", (int)n,
           n > 0 ? "bytes read" : "no code within about one second");
    if (n > 0) {
        /* The engine's bytes as they came, CR included. */
        while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n')) {
            --n;
        }
        printf("    %-12s %.*s\n", "code", (int)n, (const char*)buffer);
    } else {
        ++failures;
    }
    Barcode1D_free();
}

int main(void) {
    uint8_t response[252];
    int i;

    puts("== Card module");
    opened("RF_ISO14443A_init", RF_ISO14443A_init());
    if (step("HardwareVersion_Ex", HardwareVersion_Ex(response))) {
        printf("    %-12s ", "version");
        for (i = 1; i <= response[0]; ++i) {
            putchar(response[i] >= 0x20 && response[i] < 0x7F ? response[i] : '.');
        }
        putchar('\n');
    }
    RF_ISO14443A_free();

    classicCard();
    vicinityTag();
    emCard();
    barcode();

    printf("== %s\n", failures == 0 ? "all steps succeeded" : "some steps failed");
    return failures == 0 ? 0 : 1;
}
