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

// Where a record's reader takes its bytes from: the chunk's stream (CRecordStream), or the chunk's
// bytes in memory (CRecordBytes, the project reader's path for the records it meets most). A reader
// written once over either fails alike on a record cut short.
class CRecordStream {
public:
    explicit CRecordStream(IStream* stream) : m_stream(stream) {}
    // The next four bytes without moving past them; 0 when fewer are left.
    uint32_t Peek32() { return Stream_PeekDword(m_stream); }
    NKRESULT Read(void* to, uint32_t bytes) { return Stream_ReadExact(m_stream, to, bytes); }
    // A text field of size bytes into capacity characters (see Stream_ReadWString).
    NKRESULT ReadText(wchar_t* to, uint32_t capacity, uint32_t size)
    {
        return Stream_ReadWString(m_stream, to, capacity, size);
    }

private:
    IStream* m_stream;
};

class CRecordBytes {
public:
    CRecordBytes(const uint8_t* bytes, uint32_t size) : m_at(bytes), m_end(bytes + size) {}
    uint32_t Peek32() const { return Left() >= 4 ? Get32(m_at) : 0; }
    NKRESULT Read(void* to, uint32_t bytes)
    {
        if (!bytes)
            return NK_S_OK;
        if (!to)
            return NK_E_POINTER;
        if (bytes > Left())
            return NK_E_BADDATA;
        memcpy(to, m_at, bytes);
        m_at += bytes;
        return NK_S_OK;
    }
    NKRESULT ReadText(wchar_t* to, uint32_t capacity, uint32_t size)
    {
        if (!to || capacity < 1)
            return NK_E_INVALIDARG;
        to[0] = 0;
        uint64_t room = static_cast<uint64_t>(capacity) * 2;
        uint32_t take = (size < room ? size : static_cast<uint32_t>(room)) & ~1u;
        if (size > Left())
            return NK_E_BADDATA;
        memcpy(to, m_at, take);
        uint32_t chars = take / 2;
        to[chars < capacity ? chars : capacity - 1] = 0;
        m_at += size;
        return NK_S_OK;
    }

private:
    uint32_t Left() const { return static_cast<uint32_t>(m_end - m_at); }
    const uint8_t* m_at;
    const uint8_t* m_end;
};

} // namespace recfield
