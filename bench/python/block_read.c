/* block_read.c - the C side of block_read_bench.py: selects the MIFARE card in the simulator's
 * field, authenticates block 4 and reads it N times, printing each read's wall time in
 * microseconds on one line and the CPU time of all reads on the next. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "corvane/corvane.h"

static double nowUs(void) {
    struct timespec t;
    timespec_get(&t, TIME_UTC);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

int main(int argc, char** argv) {
    static const uint8_t keyA[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    uint8_t response[252];
    uint8_t uid[16];
    int reads = argc > 1 ? atoi(argv[1]) : 0;
    int i;
    clock_t cpu;

    if (reads <= 0 || !RF_ISO14443A_init()) {
        fprintf(stderr, "usage: block_read N, with CORVANE_DEVICE_DIR at a running simulator\n");
        return 2;
    }
    if (RF_ISO14443A_request(0, response) != 0 || RF_ISO14443A_anticoll(response) != 0 ||
        response[0] == 0 || response[0] > sizeof uid) {
        fprintf(stderr, "no card\n");
        return 1;
    }
    for (i = 0; i < response[0]; ++i) {
        uid[i] = response[i + 1];
    }
    if (RF_ISO14443A_select(uid, response[0], response) != 0 ||
        RF_ISO14443A_authentication(0, 4, keyA, 6) != 0) {
        fprintf(stderr, "selection or authentication failed\n");
        return 1;
    }
    cpu = clock();
    for (i = 0; i < reads; ++i) {
        const double start = nowUs();
        if (RF_ISO14443A_read(4, response) != 0 || response[0] != 16) {
            fprintf(stderr, "read %d failed\n", i);
            return 1;
        }
        printf("%s%.1f", i > 0 ? " " : "", nowUs() - start);
    }
    printf("\n%.1f\n", (double)(clock() - cpu) * 1e6 / CLOCKS_PER_SEC);
    RF_ISO14443A_free();
    return 0;
}
