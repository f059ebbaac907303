// serial_exports.cpp - the application exports of line control, routing and module port speed.
#include "corvane/corvane.h"
#include "corvane/transport/transport.h"

void SerialPortSwitch_Ex(uint8_t route) {
    const ExportLock lock;
    Mio_routeUart(route);
}

void SerialPortControl_Ex(uint8_t line, uint8_t state) {
    const ExportLock lock;
    Mio_setLine(line, state);
}

uint8_t SerialPortFunctionSwitch_Ex(int32_t mode) {
    const ExportLock lock;
    switch (mode) {
        case 0:
            Mio_routeUart(0);
            return ModulePort_setBaud(kModulePort, kCardModuleBaud);
        case 1:
            Mio_routeUart(2);
            return ModulePort_setBaud(kModulePort, kEngineBaud);
        default:
            return 0;
    }
}

uint8_t SerialPortSetBaudRate_Ex(int32_t baudRate) {
    const ExportLock lock;
    return ModulePort_setBaud(kModulePort, baudRate);
}
