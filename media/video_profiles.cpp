#include "media/video_profiles.h"
#include "nksync.h"

#include <math.h>
#include <objbase.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <mutex>

namespace {

const wchar_t kSection[] = L"Video Media Profiles";
const wchar_t kFileName[] = L"Tovin Profiles.INI";
constexpr int32_t kValueChars = 500;
constexpr NKRESULT kMissing = static_cast<NKRESULT>(0x8004E008);
constexpr NKRESULT kWriteFailed = static_cast<NKRESULT>(0x8004E009);

const wchar_t* const kFieldOrders[] = {L"Undefined", L"Progressive", L"Upper First", L"Lower First", L"One Field",
                                       L"One Field Doubled"};   // -1 to 4
const wchar_t* const kAlphaTypes[] = {L"Undefined", L"None", L"Straight", L"Premultiplied",
                                      L"Premultiplied Dirty"};   // -1 to 3

CSrwLock& PathLock()
{
    static CSrwLock* m = new CSrwLock;
    return *m;
}
wchar_t g_Path[MAX_PATH];

thread_local wchar_t* t_Next;

int32_t NameIndex(const wchar_t* const* names, int32_t count, const wchar_t* text)
{
    for (int32_t i = 0; i < count; ++i)
        if (wcscmp(names[i], text) == 0)
            return i - 1;
    return -2;
}

void ValueName(wchar_t* buffer, int32_t n, const wchar_t* prefix, int32_t number)
{
    swprintf(buffer, n, L"%ls%d", prefix, number);
}

bool ReadValue(const wchar_t* prefix, int32_t number, wchar_t* out)
{
    wchar_t name[32];
    ValueName(name, 32, prefix, number);
    out[0] = 0;
    const DWORD n = GetPrivateProfileStringW(kSection, name, L"\x1", out, kValueChars, VideoProfile_GetIniPath());
    return !(n == 1 && out[0] == 1);
}

bool InRange(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

bool Integer(const wchar_t* token, int32_t* out)
{
    double v;
    if (!token || !VideoProfile_ParseNumber(token, &v) || v != floor(v) || fabs(v) > 1e9)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

NKRESULT ParseKey(wchar_t* text, tVIDEOPROFILE* p)
{
    wchar_t* token = VideoProfile_NextToken(text);
    if (!token)
        return NK_E_FAIL;
    if (wcscmp(token, L"0") != 0) {
        const HRESULT hr = IIDFromString(token, &p->formatId);
        if (FAILED(hr))
            return hr;
    }
    token = VideoProfile_NextToken(nullptr);
    if (!token || wcslen(token) >= VIDEOPROFILE_NAME_CHARS)
        return NK_E_FAIL;
    if (wcscmp(token, L"None") != 0)
        wcscpy(p->szName, token);
    if (!Integer(VideoProfile_NextToken(nullptr), &p->nWidth) || !Integer(VideoProfile_NextToken(nullptr), &p->nHeight))
        return NK_E_FAIL;
    token = VideoProfile_NextToken(nullptr);
    if (!token || !VideoProfile_ParseNumber(token, &p->dFrameRate))
        return NK_E_FAIL;
    if (!Integer(VideoProfile_NextToken(nullptr), &p->nBitDepth))
        return NK_E_FAIL;
    const bool sizes = (p->nWidth == 0 || InRange(p->nWidth, 8, 8192)) && (p->nHeight == 0 || InRange(p->nHeight, 8, 8192));
    const bool rate = p->dFrameRate == 0.0 || InRange(p->dFrameRate, 0.05, 100.0);
    return sizes && rate && InRange(p->nBitDepth, 0, 32) ? NK_S_OK : NK_E_FAIL;
}

NKRESULT ParseAttributes(wchar_t* text, tVIDEOPROFILE* p)
{
    wchar_t* token = VideoProfile_NextToken(text);
    p->nFieldOrder = token ? NameIndex(kFieldOrders, 6, token) : -2;
    if (p->nFieldOrder < -1)
        return NK_E_FAIL;
    token = VideoProfile_NextToken(nullptr);
    if (!token || !VideoProfile_ParseNumber(token, &p->dPixelAspect) || !InRange(p->dPixelAspect, 0.5, 3.0))
        return NK_E_FAIL;
    token = VideoProfile_NextToken(nullptr);
    p->nAlpha = token ? NameIndex(kAlphaTypes, 5, token) : -2;
    if (p->nAlpha < -1)
        return NK_E_FAIL;
    token = VideoProfile_NextToken(nullptr);
    if (!token || !VideoProfile_ParseNumber(token, &p->dFourth) || !InRange(p->dFourth, 0.0, 2.0))
        return NK_E_FAIL;
    return NK_S_OK;
}

bool KeyMatches(const tVIDEOPROFILE& entry, const tVIDEOPROFILE& key)
{
    return (IsEqualGUID(entry.formatId, GUID_NULL) || IsEqualGUID(entry.formatId, key.formatId)) &&
           (!entry.szName[0] || wcscmp(entry.szName, key.szName) == 0) &&
           ((entry.nWidth == 0 && entry.nHeight == 0) || (entry.nWidth == key.nWidth && entry.nHeight == key.nHeight)) &&
           (entry.dFrameRate == 0.0 || fabs(entry.dFrameRate - key.dFrameRate) <= 0.005) &&
           (entry.nBitDepth == 0 || entry.nBitDepth == key.nBitDepth);
}

} // namespace

const wchar_t* VideoProfile_GetIniPath()
{
    std::lock_guard<CSrwLock> hold(PathLock());
    if (!g_Path[0]) {
        wchar_t exe[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
        if (n && n < MAX_PATH) {
            wchar_t* slash = wcsrchr(exe, L'\\');
            if (slash)
                slash[1] = 0;
            if (wcslen(exe) + wcslen(kFileName) < MAX_PATH)
                swprintf(g_Path, MAX_PATH, L"%ls%ls", exe, kFileName);
        }
    }
    return g_Path;
}

void VideoProfile_SetIniPath(const wchar_t* path)
{
    std::lock_guard<CSrwLock> hold(PathLock());
    g_Path[0] = 0;
    if (path && wcslen(path) < MAX_PATH)
        wcscpy(g_Path, path);
}

wchar_t* VideoProfile_NextToken(wchar_t* text)
{
    wchar_t* p = text ? text : t_Next;
    if (!p)
        return nullptr;
    while (*p == L'\t' || *p == L'\n' || *p == L'\r' || *p == L' ' || *p == L',')
        ++p;
    if (!*p) {
        t_Next = p;
        return nullptr;
    }
    if (*p == L'"') {
        wchar_t* start = p + 1;
        wchar_t* end = wcschr(start, L'"');
        if (!end) {
            t_Next = nullptr;
            return nullptr;
        }
        *end = 0;
        t_Next = end + 1;
        return start;
    }
    wchar_t* start = p;
    while (*p && *p != L'\t' && *p != L'\n' && *p != L'\r' && *p != L' ' && *p != L',')
        ++p;
    if (*p)
        *p++ = 0;
    t_Next = p;
    return start;
}

bool VideoProfile_ParseNumber(const wchar_t* text, double* value)
{
    if (!text || !value || !*text)
        return false;
    // Written with a point whatever the user's locale: read without it.
    const wchar_t* p = text;
    bool negative = false;
    if (*p == L'-' || *p == L'+')
        negative = *p++ == L'-';
    double v = 0.0;
    bool digits = false;
    while (*p >= L'0' && *p <= L'9') {
        v = v * 10.0 + (*p++ - L'0');
        digits = true;
    }
    if (*p == L'.') {
        ++p;
        double scale = 0.1;
        while (*p >= L'0' && *p <= L'9') {
            v += (*p++ - L'0') * scale;
            scale *= 0.1;
            digits = true;
        }
    }
    if (!digits || *p)
        return false;
    *value = negative ? -v : v;
    return true;
}

NKRESULT VideoProfile_Parse(const wchar_t* key, const wchar_t* attributes, tVIDEOPROFILE* p)
{
    if (!p)
        return NK_E_POINTER;
    memset(p, 0, sizeof *p);
    p->nFieldOrder = -1;
    p->nAlpha = -1;
    wchar_t text[kValueChars];
    if (key) {
        if (wcslen(key) >= kValueChars)
            return NK_E_FAIL;
        wcscpy(text, key);
        const NKRESULT hr = ParseKey(text, p);
        if (NK_FAILED(hr))
            return hr;
    }
    if (attributes) {
        if (wcslen(attributes) >= kValueChars)
            return NK_E_FAIL;
        wcscpy(text, attributes);
        const NKRESULT hr = ParseAttributes(text, p);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

int32_t VideoProfile_Count()
{
    wchar_t value[kValueChars];
    int32_t n = 0;
    while (ReadValue(L"Key", n + 1, value))
        ++n;
    return n;
}

NKRESULT VideoProfile_Read(int32_t number, tVIDEOPROFILE* profile)
{
    wchar_t key[kValueChars], attributes[kValueChars];
    if (!profile)
        return NK_E_POINTER;
    if (!ReadValue(L"Key", number, key) || !ReadValue(L"Attributes", number, attributes))
        return kMissing;
    return VideoProfile_Parse(key, attributes, profile);
}

NKRESULT VideoProfile_Find(const tVIDEOPROFILE* key, int32_t* number)
{
    if (number)
        *number = -1;
    if (!key)
        return NK_E_POINTER;
    const int32_t count = VideoProfile_Count();
    for (int32_t n = count; n >= 1; --n) {
        wchar_t text[kValueChars];
        if (!ReadValue(L"Key", n, text))
            return NK_S_FALSE;
        tVIDEOPROFILE entry;
        if (NK_FAILED(VideoProfile_Parse(text, nullptr, &entry)))
            continue;   // a malformed entry is passed over
        if (KeyMatches(entry, *key)) {
            if (number)
                *number = n;
            return NK_S_OK;
        }
    }
    return NK_S_FALSE;
}

void VideoProfile_FormatKey(const tVIDEOPROFILE* p, wchar_t* buffer, int32_t capacity)
{
    wchar_t id[64] = L"0";
    if (!IsEqualGUID(p->formatId, GUID_NULL))
        StringFromGUID2(p->formatId, id, 64);
    swprintf(buffer, capacity, L"%ls, \"%ls\", %d, %d, %.6f, %d", id, p->szName[0] ? p->szName : L"None", p->nWidth,
             p->nHeight, p->dFrameRate, p->nBitDepth);
}

void VideoProfile_FormatAttributes(const tVIDEOPROFILE* p, wchar_t* buffer, int32_t capacity)
{
    const int32_t field = p->nFieldOrder >= -1 && p->nFieldOrder <= 4 ? p->nFieldOrder : -1;
    const int32_t alpha = p->nAlpha >= -1 && p->nAlpha <= 3 ? p->nAlpha : -1;
    swprintf(buffer, capacity, L"\"%ls\", %.6f, \"%ls\", %.6f", kFieldOrders[field + 1], p->dPixelAspect,
             kAlphaTypes[alpha + 1], p->dFourth);
}

NKRESULT VideoProfile_Save(const tVIDEOPROFILE* profile, int32_t* number)
{
    if (number)
        *number = -1;
    if (!profile)
        return NK_E_POINTER;
    int32_t found = -1;
    tVIDEOPROFILE existing;
    if (VideoProfile_Find(profile, &found) == NK_S_OK && VideoProfile_Read(found, &existing) == NK_S_OK &&
        existing.nFieldOrder == profile->nFieldOrder && existing.nAlpha == profile->nAlpha &&
        fabs(existing.dPixelAspect - profile->dPixelAspect) <= 0.0001 &&
        fabs(existing.dFourth - profile->dFourth) <= 0.001) {
        if (number)
            *number = found;
        return NK_S_OK;
    }
    const int32_t n = VideoProfile_Count() + 1;
    wchar_t key[kValueChars], attributes[kValueChars], keyName[32], attrName[32];
    VideoProfile_FormatKey(profile, key, kValueChars);
    VideoProfile_FormatAttributes(profile, attributes, kValueChars);
    ValueName(keyName, 32, L"Key", n);
    ValueName(attrName, 32, L"Attributes", n);
    const wchar_t* ini = VideoProfile_GetIniPath();
    if (!WritePrivateProfileStringW(kSection, keyName, key, ini))
        return kWriteFailed;
    if (!WritePrivateProfileStringW(kSection, attrName, attributes, ini)) {
        WritePrivateProfileStringW(kSection, keyName, nullptr, ini);
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini);
        return kWriteFailed;
    }
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini);
    if (number)
        *number = n;
    return NK_S_OK;
}

void VideoProfile_ApplyToDescription(tVIDEOFORMATDESC* desc, const GUID* formatId, const wchar_t* name, int32_t width,
                                     int32_t height, double frameRate, int32_t bitDepth)
{
    if (!desc)
        return;
    tVIDEOPROFILE key = {};
    if (formatId)
        key.formatId = *formatId;
    if (name && wcslen(name) < VIDEOPROFILE_NAME_CHARS)
        wcscpy(key.szName, name);
    key.nWidth = width;
    key.nHeight = height;
    key.dFrameRate = frameRate;
    key.nBitDepth = bitDepth;
    int32_t number = -1;
    tVIDEOPROFILE p;
    if (VideoProfile_Find(&key, &number) != NK_S_OK || VideoProfile_Read(number, &p) != NK_S_OK)
        return;
    if (desc->nCode == -1)
        desc->nCode = p.nFieldOrder;
    if (p.dPixelAspect != 0.0 && (desc->dPixelAspect == 0.0 || desc->dPixelAspect == 1.0))
        desc->dPixelAspect = p.dPixelAspect;
    if (desc->dPixelAspect == 0.0)
        desc->dPixelAspect = 1.0;
    if (desc->nAlphaType == -1) {
        desc->nAlphaType = p.nAlpha;
        memset(desc->abAlphaDetail, 0, sizeof desc->abAlphaDetail);
    }
    desc->dExtra = p.dFourth;
}
