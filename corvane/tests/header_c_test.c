/* header_c_test.c - the public header in a C translation unit, with the exports it declares
 * called through it. */
#include "corvane/corvane.h"

int main(void) {
    /* Unknown mode: sends nothing and fails; no device is touched. */
    if (SerialPortFunctionSwitch_Ex(2) != 0) {
        return 1;
    }
    /* No module port is open in a fresh process. */
    if (SerialPortSetBaudRate_Ex(9600) != 0) {
        return 2;
    }
    /* Out of range: ignored. */
    SerialPortSwitch_Ex(4);
    SerialPortControl_Ex(16, 1);
    return 0;
}
