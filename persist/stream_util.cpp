// The small stream functions every stream form uses.
#include "persist/persist_internal.h"

#include "media/media.h"
#include "nkerror.h"
#include "resources/media_res.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

// Moves bytes, numbers and text between memory and COM streams, and treats a short transfer as an
// error instead of a partial success. The string functions are built on the exact read and write,
// and skipping first checks what is left by seeking to the end and back. Sizes are in bytes, text
// is 16-bit, and a transfer of 0 bytes succeeds. The last functions turn a class id into text and
// put a missing plug-in into the error details.
uint32_t Stream_PeekDword(IStream* stream)
{
    if (!stream)
        return 0;
    uint32_t value = 0;
    ULONG got = 0;
    if (FAILED(stream->Read(&value, 4, &got)))
        return 0;
    // Only the bytes received are stepped back over. With 3 bytes left the position still returns
    // to where it was, and the result is 0, the same as for a stored 0.
    if (got) {
        LARGE_INTEGER back;
        back.QuadPart = -static_cast<LONGLONG>(got);
        stream->Seek(back, STREAM_SEEK_CUR, nullptr);
    }
    return got == 4 ? value : 0;
}

NKRESULT Stream_ReadExact(IStream* stream, void* buffer, uint32_t bytes)
{
    if (!bytes)
        return NK_S_OK;
    if (!stream || !buffer)
        return NK_E_POINTER;
    ULONG got = 0;
    HRESULT hr = stream->Read(buffer, bytes, &got);
    if (FAILED(hr))
        return hr;
    // Read can succeed with fewer bytes than asked for at the end of a stream, so the count
    // decides. The buffer may then be partly filled.
    return got == bytes ? NK_S_OK : NK_E_BADDATA;
}

NKRESULT Stream_WriteExact(IStream* stream, const void* buffer, uint32_t bytes)
{
    if (!bytes)
        return NK_S_OK;
    if (!stream || !buffer)
        return NK_E_POINTER;
    ULONG put = 0;
    HRESULT hr = stream->Write(buffer, bytes, &put);
    if (FAILED(hr))
        return hr;
    return put == bytes ? NK_S_OK : NK_E_WRITEFAILED;
}

NKRESULT Stream_Skip(IStream* stream, uint64_t bytes)
{
    if (!bytes)
        return NK_S_OK;
    // A memory stream seeks past its end without a word, and a read there gives what lies beyond.
    NKRESULT left = Stream_CheckLeft(stream, bytes, 1);
    if (NK_FAILED(left))
        return left;
    LARGE_INTEGER move;
    move.QuadPart = static_cast<LONGLONG>(bytes);
    HRESULT hr = stream->Seek(move, STREAM_SEEK_CUR, nullptr);
    return FAILED(hr) ? NK_E_BADDATA : NK_S_OK;
}

NKRESULT Stream_GetLeft(IStream* stream, uint64_t* left)
{
    if (!stream || !left)
        return NK_E_POINTER;
    *left = 0;
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER at = {}, end = {};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &at)))
        return NK_E_BADDATA;
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_END, &end);
    // The position is put back before the end seek's result is judged, so that a failure there
    // does not leave the caller at the end.
    LARGE_INTEGER back;
    back.QuadPart = static_cast<LONGLONG>(at.QuadPart);
    if (FAILED(stream->Seek(back, STREAM_SEEK_SET, nullptr)) || FAILED(hr) || end.QuadPart < at.QuadPart)
        return NK_E_BADDATA;
    *left = end.QuadPart - at.QuadPart;
    return NK_S_OK;
}

NKRESULT Stream_CheckLeft(IStream* stream, uint64_t count, uint64_t itemSize)
{
    uint64_t left = 0;
    NKRESULT hr = Stream_GetLeft(stream, &left);
    if (NK_FAILED(hr))
        return hr;
    // Dividing avoids the overflow that count * itemSize could have with a damaged count. With 10
    // bytes left and items of 4, a count of 2 passes and 3 fails.
    return itemSize && count > left / itemSize ? NK_E_BADDATA : NK_S_OK;
}

// The terminator is included, so "abc" gives 8. Null and empty text give 0, which the writer takes
// as nothing to write.
uint32_t Stream_TextSize(const wchar_t* text)
{
    if (!text || !*text)
        return 0;
    size_t n = wcslen(text);
    if (n > 0x7FFFFFF)
        n = 0x7FFFFFF;
    return static_cast<uint32_t>(2 * (n + 1));
}

NKRESULT Stream_WriteWideString(const wchar_t* text, IStream* stream, uint32_t size)
{
    if (!size)
        return NK_S_OK;
    if (!text)
        return NK_E_POINTER;
    // Exactly size bytes: the text and its terminator (a shorter text is padded with NULs).
    size_t have = (wcslen(text) + 1) * 2;
    if (have >= size)
        return Stream_WriteExact(stream, text, size);
    NKRESULT hr = Stream_WriteExact(stream, text, static_cast<uint32_t>(have));
    static const uint8_t zeros[64] = {};
    uint32_t left = size - static_cast<uint32_t>(have);
    while (NK_SUCCEEDED(hr) && left) {
        uint32_t n = left < sizeof(zeros) ? left : static_cast<uint32_t>(sizeof(zeros));
        hr = Stream_WriteExact(stream, zeros, n);
        left -= n;
    }
    return hr;
}

// Consumes size bytes on success, whatever fits the buffer. With capacity 4 and size 20, 8 bytes
// are read, the last character is replaced by the NUL and 12 bytes are skipped. An odd size has
// its last byte skipped too.
NKRESULT Stream_ReadWString(IStream* stream, wchar_t* buffer, uint32_t capacity, uint32_t size)
{
    if (!buffer || capacity < 1)
        return NK_E_INVALIDARG;
    buffer[0] = 0;
    uint64_t room = static_cast<uint64_t>(capacity) * 2;
    uint32_t take = size < room ? size : static_cast<uint32_t>(room);
    take &= ~1u;
    NKRESULT hr = Stream_ReadExact(stream, buffer, take);
    if (NK_FAILED(hr))
        return hr;
    uint32_t chars = take / 2;
    if (chars >= capacity)
        buffer[capacity - 1] = 0;
    else
        buffer[chars] = 0;
    return Stream_Skip(stream, size - take);
}

// The field must have room for 260 characters, terminator included.
NKRESULT Stream_ReadWideStringField(uint32_t size, IStream* stream, wchar_t* field)
{
    return Stream_ReadWString(stream, field, 260, size);
}

NKRESULT Stream_CreateOnHGlobal(IStream** stream)
{
    if (!stream)
        return NK_E_POINTER;
    *stream = nullptr;
    // TRUE ties the memory block to the stream: the last Release frees it.
    return CreateStreamOnHGlobal(nullptr, TRUE, stream);
}

void Stream_Release(IStream* stream)
{
    if (stream)
        stream->Release();
}

NKRESULT Stream_AddPosition(IStream* stream, uint64_t* counter)
{
    if (!stream || !counter)
        return NK_E_POINTER;
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER pos = {};
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &pos);
    if (FAILED(hr))
        return hr;
    *counter += pos.QuadPart;
    return NK_S_OK;
}

// The text takes 38 characters and a NUL, so the buffer needs room for at least 39.
void Persist_GuidText(const GUID* id, wchar_t* text)
{
    swprintf(text, 39, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(id->Data1),
             id->Data2, id->Data3, id->Data4[0], id->Data4[1], id->Data4[2], id->Data4[3], id->Data4[4], id->Data4[5],
             id->Data4[6], id->Data4[7]);
}

void Persist_AddDetail(NKRESULT code, const wchar_t* text)
{
    NkErrorHandler_DetailsAddString(code, L"%s", text ? text : L"");
}

NKRESULT Stream_ReportMissingPlugIn(const GUID* clsid, uint32_t labelId)
{
    if (!clsid)
        return NK_E_POINTER;
    wchar_t id[40], label[128], line[200];
    Persist_GuidText(clsid, id);
    if (labelId && Media_LoadString(labelId, label, 128)[0])
        swprintf(line, 200, L"%ls - %ls", id, label);
    else
        swprintf(line, 200, L"%ls", id);
    Persist_AddDetail(NK_E_PLUGINMISSING, line);
    return NK_S_OK;
}
