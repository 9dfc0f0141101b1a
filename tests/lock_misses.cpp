// In every test program above the framework, a model call that expects the project lock and runs
// without it fails the test that made it. A test that looks at such reports itself installs its own
// handler for as long as it needs and puts this one back.
#include <gtest/gtest.h>
#include "model/project_lock.h"

namespace {

void FailOnLockMiss(const char* function, int exclusive)
{
    ADD_FAILURE() << (function ? function : "?") << " ran without the " << (exclusive ? "exclusive" : "shared")
                  << " project lock it expects its caller to hold";
}

[[maybe_unused]] const PFNPROJECTLOCKMISS g_previous = ProjectLock_SetMissHandler(FailOnLockMiss);

} // namespace
