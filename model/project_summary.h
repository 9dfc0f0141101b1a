// The project's summary items (RIFF INFO texts such as "INAM" and "IART").
#pragma once

#include <stdint.h>

#include "include/project.h"
#include "result.h"

#define SUMMARY_ID(a, b, c, d) \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))

// Sets (or with an empty text removes) one item.
NKRESULT Summary_SetItem(tPROJECTSUMMARY* summary, uint32_t id, const wchar_t* text);
// The item's text, or null.
const wchar_t* Summary_GetItem(const tPROJECTSUMMARY* summary, uint32_t id);
// Frees every item.
void Summary_Free(tPROJECTSUMMARY* summary);
