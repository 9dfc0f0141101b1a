// Deflate streams decoded without a library: the PNG decoder reads zlib streams from memory, the
// zip reader raw streams from a file. Every read is bounded by its input and its output limit.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

// The next piece of input: false when there is none (a stream cut short) or reading failed.
using tINFLATEREAD = std::function<bool(const uint8_t** data, size_t* size)>;
// Bytes decoded, in order; false stops the decoding (the limit reached, a write failed).
using tINFLATEWRITE = std::function<bool(const uint8_t* data, size_t size)>;

// Decodes one raw deflate stream to its last block. False for damaged data, input that ends early
// or a refusing writer.
bool NkInflate_Raw(const tINFLATEREAD& read, const tINFLATEWRITE& write);
// A zlib stream in memory into out, refusing more than limit bytes.
bool NkInflate_Zlib(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit);
// The CRC-32 of zip and PNG (reflected 0xEDB88320), continued from crc (0 to start).
uint32_t NkInflate_Crc32(uint32_t crc, const void* data, size_t size);
