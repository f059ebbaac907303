// failing_wait.h - the tests' readiness wait: the real one, unless a failure was asked for.
#pragma once

#include "lintara/platform/netplat.h"

namespace lt {

// The next readiness wait on s that returns reports a failure with error code nError instead,
// as a wait on a broken descriptor would. Any thread.
void InjectWaitFailure(netplat::Socket s, int nError);

}  // namespace lt
