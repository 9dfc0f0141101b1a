// Window layouts: the arrangement of the tool windows and the main dock area (tLAYOUTBLOCK, in
// mainframe.h), the current one in the frame record and ten saved ones.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"
#include "shell/mainframe.h"

// Metrics of the preference store.
enum : int {
    LAYOUT_METRIC_FRAME   = 100,   // the frame's own placement
    LAYOUT_METRIC_CURRENT = 101,
    LAYOUT_METRIC_SAVED   = 110,   // + n for saved layout n (0 to 9)
};

// A window of a block to reopen: its position words, its View command (-1 the Time Display) and slot.
struct tLAYOUTENTRY {
    uint32_t dockPos;
    uint32_t dockCell;
    int32_t  command;
    int32_t  slot;
};
static_assert(sizeof(tLAYOUTENTRY) == 16, "a collected entry is 16 bytes");

// Fills a block with the default layout over the frame placement given.
void Layout_MakeDefault(tLAYOUTBLOCK* block, const WINDOWPLACEMENT* placement);
// Whether a block read from the store can be used: commands, flags, sizes and rectangles in range.
bool Layout_IsSound(const tLAYOUTBLOCK* block);
// The windows of a block to reopen, in reopening order (at most 21); the count.
int  Layout_CollectOpenItems(const tLAYOUTBLOCK* block, tLAYOUTENTRY* entries);
// Makes the floating dock bars the collected entries name, at the block's rectangles.
void MainFrame_CreateLayoutDockBars(int count, tLAYOUTENTRY* entries, tMAINFRAME* frame, tLAYOUTBLOCK* layout);
// Writes the live arrangement into a block (what saving a layout stores).
void MainFrame_RefreshLayout(tMAINFRAME* frame, tLAYOUTBLOCK* block);
// The Time Display's record in a block: its marker, state and rectangle while it has a window, else
// marker 0 (the rest stays).
void Layout_RecordTimeDisplay(tMAINFRAME* frame, tLAYOUTBLOCK* block);
// Saved layout n (0 to 9): stored from the live windows, or applied (the default when it was never
// saved or is damaged, whose metric then goes). 0x8000FFFF for another number.
[[nodiscard]] NKRESULT MainFrame_SaveLayout(tMAINFRAME* frame, int n);
[[nodiscard]] NKRESULT MainFrame_LoadLayout(tMAINFRAME* frame, int n);
// Rearranges the running frame's windows as the block says; 0.
NKRESULT MainFrame_ApplyLayout(tMAINFRAME* frame, const tLAYOUTBLOCK* block);
