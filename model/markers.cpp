#include "model/markers.h"

#include "framework/mem.h"
#include "include/media.h"
#include "nklist.h"
#include "persist/persist.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

constexpr uint32_t kHeaderPlain = 40;
constexpr uint32_t kHeaderTyped = 48;
constexpr uint32_t kCdBlock = 16;

void Put32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
void Put64(uint8_t* p, int64_t v)
{
    std::memcpy(p, &v, 8);
}
uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int64_t Get64(const uint8_t* p)
{
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Bytes left between the stream's position and its end; a stream that cannot tell gives the most.
uint64_t Remaining(IStream* stream)
{
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER pos = {};
    STATSTG stat = {};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &pos)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME)))
        return UINT64_MAX;
    return stat.cbSize.QuadPart > pos.QuadPart ? stat.cbSize.QuadPart - pos.QuadPart : 0;
}

void FreeTexts(_nkmarker* m)
{
    Mem_Free(m->pszSecond);
    m->pszSecond = nullptr;
    Mem_Free(m->pCdData);
    m->pCdData = nullptr;
}

}  // namespace

NKRESULT _nkmarker::Persist(const _nkmarker* m, IStream* stream, int32_t)
{
    if (!m || !stream)
        return NK_E_INVALIDARG;
    uint32_t header = m->dwType ? kHeaderTyped : kHeaderPlain;
    uint32_t nameSize = static_cast<uint32_t>(std::wcslen(m->szName) + 1) * 2;
    uint32_t secondSize = Stream_TextSize(m->pszSecond);
    uint8_t h[kHeaderTyped] = {};
    Put32(h, header);
    Put64(h + 8, m->nPosition);
    Put64(h + 16, m->nLength);
    Put32(h + 24, m->dwNumber);
    Put32(h + 28, m->wFlags & 0xFFFFu);
    Put32(h + 32, nameSize);
    Put32(h + 36, secondSize);
    Put32(h + 40, m->dwType);
    NKRESULT hr = Stream_WriteExact(stream, h, header);
    if (NK_SUCCEEDED(hr))
        hr = Stream_WriteWideString(m->szName, stream, nameSize);
    if (NK_SUCCEEDED(hr) && secondSize)
        hr = Stream_WriteWideString(m->pszSecond, stream, secondSize);
    if (NK_SUCCEEDED(hr) && m->dwType == MARKER_TYPE_CD) {
        uint8_t block[kCdBlock] = {};
        const auto* cd = static_cast<const tMARKERCDDATA*>(m->pCdData);
        if (cd) {
            Put32(block, cd->dwFlags);
            char isrc[13] = {};
            WideCharToMultiByte(CP_ACP, 0, cd->szIsrc, -1, isrc, sizeof(isrc), nullptr, nullptr);
            std::memcpy(block + 4, isrc, 12);
        }
        hr = Stream_WriteExact(stream, block, kCdBlock);
    }
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

NKRESULT _nkmarker::Create(IStream* stream, int32_t, tNKLIST* list, int32_t* index)
{
    if (!stream || !list || !index)
        return NK_E_INVALIDARG;
    uint32_t header = Stream_PeekDword(stream);
    if (header != kHeaderPlain && header != kHeaderTyped)
        return NK_E_RECORDSIZE;
    uint8_t h[kHeaderTyped] = {};
    NKRESULT hr = Stream_ReadExact(stream, h, header);
    if (NK_FAILED(hr))
        return NK_E_BADDATA;
    uint32_t nameSize = Get32(h + 32);
    uint32_t secondSize = Get32(h + 36);
    uint32_t type = header == kHeaderTyped ? Get32(h + 40) : 0;
    uint64_t need = static_cast<uint64_t>(nameSize) + secondSize + (type == MARKER_TYPE_CD ? kCdBlock : 0);
    // Texts that claim more than the record has left are refused before anything is allocated.
    if (need > Remaining(stream) || nameSize > 0x7FFFFFF0u - sizeof(_nkmarker))
        return NK_E_BADDATA;

    int32_t bytes = static_cast<int32_t>(sizeof(_nkmarker) + nameSize + 2);
    void* block = nullptr;
    bool replace = *index >= 0 && *index < list->nCount;
    if (replace) {
        auto* old = static_cast<_nkmarker**>(list->pItems)[*index];
        if (!old)
            return NK_E_FAIL;
        FreeTexts(old);
        hr = NkList_ReAllocItem(list, *index, bytes, &block);
    } else {
        hr = NkList_AllocItem(list, bytes, &block);
        if (NK_SUCCEEDED(hr))
            hr = NkList_InsertList(list, -1, nullptr, -1);
        if (NK_SUCCEEDED(hr))
            *index = list->nCount - 1;
    }
    if (NK_FAILED(hr))
        return hr;
    auto* m = static_cast<_nkmarker*>(block);
    std::memset(m, 0, sizeof(_nkmarker));
    m->nPosition = Get64(h + 8);
    m->nLength = Get64(h + 16);
    m->dwNumber = Get32(h + 24);
    m->wFlags = static_cast<uint16_t>(Get32(h + 28));
    m->dwType = type;
    if (nameSize)
        hr = Stream_ReadWString(stream, m->szName, nameSize / 2 + 1, nameSize);
    if (NK_SUCCEEDED(hr) && secondSize) {
        m->pszSecond = static_cast<wchar_t*>(Mem_Alloc(secondSize + 2));
        if (!m->pszSecond)
            return NK_E_OUTOFMEMORY;
        hr = Stream_ReadWString(stream, m->pszSecond, secondSize / 2 + 1, secondSize);
    }
    if (NK_SUCCEEDED(hr) && type == MARKER_TYPE_CD) {
        uint8_t cdBlock[kCdBlock];
        hr = Stream_ReadExact(stream, cdBlock, kCdBlock);
        if (NK_SUCCEEDED(hr)) {
            auto* cd = static_cast<tMARKERCDDATA*>(Mem_Alloc(sizeof(tMARKERCDDATA)));
            if (!cd)
                return NK_E_OUTOFMEMORY;
            cd->dwFlags = Get32(cdBlock);
            MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(cdBlock + 4), 12, cd->szIsrc, 12);
            cd->szIsrc[12] = 0;
            m->pCdData = cd;
        }
    }
    return hr;
}

void Marker_FreeTexts(_nkmarker* marker)
{
    if (marker)
        FreeTexts(marker);
}

void MarkerList_Clear(tNKLIST* list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < list->nCount; ++i) {
        auto* marker = static_cast<_nkmarker**>(list->pItems)[i];
        if (marker)
            FreeTexts(marker);
    }
    NkList_DeleteList(list, 0, -1, 1);
}

bool MarkerList_RippleForEdit(tNKLIST* list, bool cdList, bool insert, int64_t t, int64_t d)
{
    if (!list || d <= 0)
        return false;
    bool changed = false;
    const int64_t rangeEnd = t + d;
    for (int32_t i = list->nCount - 1; i >= 0; --i) {
        auto* m = static_cast<_nkmarker**>(list->pItems)[i];
        if (!m)
            continue;
        const bool region = (m->wFlags & 1) != 0;
        const int64_t start = m->nPosition;
        const int64_t end = start + (region ? m->nLength : 0);
        bool remove = false;
        if (insert) {
            if (!region) {
                if (start > t) {
                    m->nPosition += d;
                    changed = true;
                }
            } else if (end < t || (end == t && (cdList || m->nLength != 0))) {
                // Ends before the insertion: untouched.
            } else if (cdList ? start < t : start <= t) {
                m->nLength += d;
                changed = true;
            } else {
                m->nPosition += d;
                changed = true;
            }
        } else if (!region) {
            if (start > t && start < rangeEnd)
                remove = true;
            else if (start >= rangeEnd) {
                m->nPosition -= d;
                changed = true;
            }
        } else if (end <= t) {
            // Wholly before the removed range.
        } else if (start >= rangeEnd) {
            m->nPosition -= d;
            changed = true;
        } else if (start < t && end >= rangeEnd) {
            m->nLength -= d;
            changed = true;
        } else if (start < t) {
            m->nLength = t - start;
            changed = true;
        } else if (end >= rangeEnd) {
            m->nPosition = t;
            m->nLength = end - rangeEnd;
            changed = true;
        } else {
            remove = true;
        }
        if (remove) {
            FreeTexts(m);
            NkList_DeleteList(list, i, 1, 1);
            changed = true;
        }
    }
    return changed;
}
