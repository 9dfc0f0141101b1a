// The shared glue of tool windows whose record rides on their dock item.
#include <gtest/gtest.h>

#include "timeline/dock_client.h"

namespace {

int g_Freed = 0;

// Deletes the record as an int, so it fits only records made with new int, as in the test below.
void FreeRecord(void* record)
{
    ++g_Freed;
    delete static_cast<int*>(record);
}

// Keeps the installed hook table and puts it back.
class CHooksKept {
public:
    // Copies the table by value, so clearing the hooks during a test leaves the saved ones intact.
    CHooksKept() : m_saved(*Windows_GetHooks()) {}
    ~CHooksKept() { Windows_SetHooks(&m_saved); }

private:
    tWINDOWHOOKS m_saved;
};

} // namespace

// DockClient_Create owns the record even when it fails: it frees it through the callback, so the
// test must not delete it. A null record never reaches the callback, and the count stays at 1.
TEST(DockClient, WithoutAFrameNoItemIsMadeAndTheRecordIsFreedOnce)
{
    CHooksKept kept;
    Windows_SetHooks(nullptr);
    g_Freed = 0;
    const tDOCKITEMOPS ops = {};
    WINDOWPLACEMENT wp = {sizeof(wp)};
    EXPECT_EQ(nullptr, DockClient_Create(0x1, new int(7), FreeRecord, &ops, L"Tool", &wp, 5));
    EXPECT_EQ(1, g_Freed);
    EXPECT_EQ(nullptr, DockClient_Create(0x1, nullptr, FreeRecord, &ops, L"Tool", &wp, 5)) << "no record";
    EXPECT_EQ(1, g_Freed);
    EXPECT_EQ(nullptr, WindowHook_DockItemOfSlot(5));
    EXPECT_EQ(nullptr, DockClient_RecordOfSlot<int>(5));
    EXPECT_TRUE(DockClient_SlotFree(nullptr, 5));
}

TEST(DockClient, OnlyTheClientsOwnWindowsThatLiveElsewhereMove)
{
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, host);
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 5, 5, other, nullptr, nullptr, nullptr);
    // The null entry is included in the count of 2 and must be skipped.
    HWND windows[] = {child, nullptr};
    EXPECT_TRUE(DockClient_MoveInto(host, windows, 2));
    EXPECT_EQ(host, GetParent(child));
    EXPECT_FALSE(DockClient_MoveInto(host, windows, 2)) << "already there";
    EXPECT_FALSE(DockClient_MoveInto(nullptr, windows, 2));
    // Takes the child along, now that it belongs to host; had the move failed, it would go with
    // other.
    DestroyWindow(host);
    DestroyWindow(other);
}
