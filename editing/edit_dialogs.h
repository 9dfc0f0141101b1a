// The small dialogs the paste and insert-time commands ask: Paste Repeat, Paste Options and
// Insert Time. Each returns 0 with the answers on OK and 1 otherwise.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/timeformat.h"

// Paste Repeat's spacing units.
enum : int {
    PRUNIT_MINUTES = 0, PRUNIT_SECONDS = 1, PRUNIT_MILLISECONDS = 2, PRUNIT_FRAMES = 3, PRUNIT_MEASURES = 4,
    PRUNIT_QUARTERS = 5, PRUNIT_32NDTRIPLETS = 12, PRUNIT_COUNT = 13,
};

// Milliseconds per spacing unit in the time format (frame rate, tempo and time signature).
double PasteRepeat_UnitMilliseconds(const tTIMEFORMAT* format, int unit);
// A typed count: at least 1, at most the maximum.
int    PasteRepeat_ClampCount(int typed, int maximum);
// A typed spacing in its unit: 1 to 65536.
double PasteRepeat_ClampSpacing(double typed);

int PasteRepeat_Show(HWND owner, int32_t* count, int64_t* spacing, int32_t* endToEnd, int32_t* unit);
int PasteOptions_Show(HWND owner, int* choice, int initial);
int InsertTime_Show(HWND owner, int64_t* amount, const tTIMEFORMAT* format);
