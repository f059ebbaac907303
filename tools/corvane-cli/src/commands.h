// commands.h - the subcommands. Each one opens the module family it needs, runs its commands
// through the public header alone, prints what it found and throws a Failure when a step fails.
#pragma once

#include <filesystem>
#include <string>

#include "args.h"
#include "device_places.h"
#include "report.h"

namespace cli {

struct Context {
    const Options& options;
    Reporter out;
    DevicePlaces places;  // --device-dir, else the library's rule
};

// Exit status 2 when the platform's rule has a device folder and it is not there: nothing in it
// can answer.
void requireDeviceDir(const Context& context);

int runScan(Context& context, Arguments& args);
int runMifare(Context& context, Arguments& args);
int runUltralight(Context& context, Arguments& args);
int runApdu(Context& context, Arguments& args);
int runIso15693(Context& context, Arguments& args);
int runEm(Context& context, Arguments& args);
int runBarcode(Context& context, Arguments& args);
int runGps(Context& context, Arguments& args);
int runBacklight(Context& context, Arguments& args);
int runVersion(Context& context, Arguments& args);

// --- Shared by the command files ------------------------------------------------------------

// A module family opened by its _init and freed by its _free when the scope ends, whatever
// happens in between.
class Family {
public:
    Family(const Context& context, std::uint8_t opened, void (*freeFn)(), const char* module);
    ~Family() { freeFn_(); }
    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

private:
    void (*freeFn_)();
};

// Why a family's _init could not open COM4, in words.
Failure openFailure(const Context& context, const char* module);

}  // namespace cli
