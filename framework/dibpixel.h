// The framework's colour value and the filtered pixel of the summed-area tables: four reals 0 to 1
// in DIB order.
#pragma once

enum { NKDIBPX_BLUE = 0, NKDIBPX_GREEN = 1, NKDIBPX_RED = 2, NKDIBPX_ALPHA = 3 };

struct tNKDIBPIXEL {
    float c[4];
};
