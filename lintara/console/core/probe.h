// probe.h - an observation hook for the load benchmark, off unless LINTARA_PROBE is set in
// the environment. When on, the program writes to standard error:
//   "lintara-probe: input <ms>"            how long after the X server stamped a key or
//                                          button press the program began handling it
//   "lintara-probe: shown <n> received <m> dropped <d>"  rows in list 1003, chunks reported
//                                          so far and oldest rows the list has dropped
//   "lintara-probe: drawn <ms>"            how long after its chunk arrived the newest row
//                                          of list 1003 was first drawn
//   "lintara-probe: repeat <s> failed <f>" sends of the send dialog's repeated send that a
//                                          client took, and those that failed
#pragma once

#include <cstddef>
#include <cstdint>

class CRowStore;

bool ProbeEnabled();
// Worker threads: one more chunk reported by the listener.
void ProbeCountReceived();
std::uint64_t ProbeReceived();
// An input event with the X server's time stamp (milliseconds) is about to be handled.
void ProbeInput(long nTimestamp);
// The newest row, whose chunk arrived at nArrivalMs (milliseconds since 1970 UTC), is drawn.
void ProbeDrawn(std::int64_t nArrivalMs);
void ProbeShown(std::size_t nRows, std::uint64_t nDropped);
void ProbeRepeat(std::uint64_t nSends, std::uint64_t nFailures);

// Each tick of the front end's probe timer: the rows of list 1003 and the repeated send's
// counts, reported when they changed since the last tick.
void ProbeTick(std::size_t nRows, std::uint64_t nDropped, std::uint64_t nSends,
               std::uint64_t nFailures);

// Entry n of the receive list, which shows nShown entries, was drawn: the newest row is
// reported once, however often it is drawn again.
class CDrawnProbe {
public:
    void Drawn(const CRowStore& rows, std::size_t n, std::size_t nShown);

private:
    std::uint64_t m_nLastRow = UINT64_MAX;
};
