// The program's own PNG images decoded without GDI+ (whose first decode in a process is slow).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Decodes a PNG of 8-bit samples, truecolour with or without alpha or palette (with or without
// transparency), not interlaced, into top-down 32-bit pixels (blue, green, red, alpha). False for
// any other form or for damaged data: the caller decodes it another way.
bool NkPng_DecodePlain(const uint8_t* bytes, size_t size, std::vector<uint8_t>& pixels, int32_t* width,
                       int32_t* height);
