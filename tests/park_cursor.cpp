// Every test program starts with the mouse pointer in the bottom-right corner of the screen, away
// from the windows tests make. The test programs share one display: a window that appears under
// the pointer (or one that goes from above another) is sent a mouse move at the pointer's place,
// which would reach a test's window at a moment the test does not choose.
#include "park_cursor.h"

#include <windows.h>

#include <gtest/gtest.h>

void TestDisplay_ParkCursor()
{
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
}

namespace {

class CParkCursor : public testing::Environment {
public:
    void SetUp() override { TestDisplay_ParkCursor(); }
};

[[maybe_unused]] testing::Environment* const g_ParkCursor = testing::AddGlobalTestEnvironment(new CParkCursor);

} // namespace
