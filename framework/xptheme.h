// The theme record: visual-style state and entry points that the kernel library fills. Its layout is
// fixed because the kernel writes it and every drawing routine reads it directly.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct tXPTHEME {
    int32_t active;       // nonzero while visual styles are in effect
    int32_t enable;       // 1 asks for visual styles, 0 forbids them
    void* handles[18];    // one theme handle per control class
    void* entry[47];      // the visual-style functions, OpenThemeData to EnableTheming
} tXPTHEME;

static_assert(sizeof(tXPTHEME) == 268, "tXPTHEME is 268 bytes");
static_assert(offsetof(tXPTHEME, entry) == 80, "entry points at offset 80");
