// Little-endian fields of the fixed parts of stream records, put into and taken out of a byte
// buffer (the records are read and written whole, then picked apart field by field).
#pragma once

#include "persist/persist_internal.h"

#include <stdint.h>
#include <string.h>

namespace recfield {

template <class T>
inline void Put(uint8_t* p, T v)
{
    memcpy(p, &v, sizeof v);
}

template <class T>
inline T Get(const uint8_t* p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline void Put32(uint8_t* p, uint32_t v) { Put(p, v); }
inline void Put64(uint8_t* p, uint64_t v) { Put(p, v); }
inline void PutF(uint8_t* p, float v) { Put(p, v); }
inline uint32_t Get32(const uint8_t* p) { return Get<uint32_t>(p); }
inline int64_t GetI64(const uint8_t* p) { return Get<int64_t>(p); }
inline double GetD(const uint8_t* p) { return Get<double>(p); }
inline float GetF(const uint8_t* p) { return Get<float>(p); }

// A text of the given byte size (its terminator included); nothing for size 0.
inline NKRESULT WriteText(IStream* stream, const wchar_t* text, uint32_t size)
{
    return size ? Stream_WriteWideString(text, stream, size) : NK_S_OK;
}

// A text at its own size (see Stream_TextSize).
inline NKRESULT WriteText(IStream* stream, const wchar_t* text)
{
    return WriteText(stream, text, Stream_TextSize(text));
}

} // namespace recfield
