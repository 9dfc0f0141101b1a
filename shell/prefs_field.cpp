// A preference row's value as text and back: what the General check list toggles and the Internal
// page edits.
#include "include/prefs.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

namespace {

uint8_t* FieldOf(tPREFS* prefs, const tPREFDESC* row)
{
    return reinterpret_cast<uint8_t*>(prefs) + row->position;
}

bool Fits(const tPREFDESC* row)
{
    return row && row->size > 0 && row->position + row->size <= PREFS_SIZE;
}

// The text without leading and trailing blanks.
void Trim(const wchar_t* text, wchar_t* out, int capacity)
{
    while (*text && iswspace(*text))
        ++text;
    int n = 0;
    while (text[n] && n < capacity - 1) {
        out[n] = text[n];
        ++n;
    }
    while (n > 0 && iswspace(out[n - 1]))
        --n;
    out[n] = 0;
}

bool ReadInteger(const wchar_t* text, int base, long long* value)
{
    if (!*text)
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    const long long v = wcstoll(text, &end, base);
    if (errno || !end || *end)
        return false;
    *value = v;
    return true;
}

} // namespace

const tPREFDESC* Prefs_FindRow(uint32_t metric)
{
    for (int i = 0; i < g_PrefDescCount; ++i)
        if (g_PrefDescTable[i].metric == metric && g_PrefDescTable[i].size > 0)
            return &g_PrefDescTable[i];
    return nullptr;
}

int Prefs_GetFieldText(const tPREFS* prefs, const tPREFDESC* row, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = 0;
    if (!Fits(row))
        return 0;
    const uint8_t* field = reinterpret_cast<const uint8_t*>(prefs) + row->position;
    const uint16_t type = row->typeFlags & 0xFF;
    switch (type) {
    case PREFT_TEXT: {
        const size_t chars = row->size / 2;
        size_t n = 0;
        const auto* text = reinterpret_cast<const wchar_t*>(field);
        while (n < chars && text[n] && n + 1 < static_cast<size_t>(capacity)) {
            buffer[n] = text[n];
            ++n;
        }
        buffer[n] = 0;
        return static_cast<int>(n);
    }
    case PREFT_BOOL:
    case PREFT_INVBOOL: {
        uint32_t v = 0;
        memcpy(&v, field, row->size < 4 ? row->size : 4);
        const bool on = type == PREFT_INVBOOL ? v == 0 : v != 0;
        return swprintf(buffer, capacity, L"%ls", on ? L"T" : L"F");
    }
    case PREFT_REAL:
        if (row->size == 4) {
            float v = 0;
            memcpy(&v, field, 4);
            return swprintf(buffer, capacity, L"%g", static_cast<double>(v));
        }
        [[fallthrough]];   // a real of eight bytes holds a double
    case PREFT_DOUBLE: {
        double v = 0;
        memcpy(&v, field, 8);
        return swprintf(buffer, capacity, L"%g", v);
    }
    default:
        break;
    }
    long long v = 0;
    if (row->size == 8) {
        int64_t w;
        memcpy(&w, field, 8);
        v = w;
    } else if (row->size == 4) {
        if (type == PREFT_INT) {
            int32_t w;
            memcpy(&w, field, 4);
            v = w;
        } else {
            uint32_t w;
            memcpy(&w, field, 4);
            v = w;
        }
    } else {
        return 0;  // a block has no text
    }
    if (type == PREFT_HEX)
        return swprintf(buffer, capacity, L"0x%llX", static_cast<unsigned long long>(v) & (row->size == 4 ? 0xFFFFFFFFull : ~0ull));
    return swprintf(buffer, capacity, L"%lld", v);
}

int Prefs_SetFieldText(tPREFS* prefs, const tPREFDESC* row, const wchar_t* text)
{
    if (!Fits(row) || !text)
        return 0;
    uint8_t* field = FieldOf(prefs, row);
    const uint16_t type = row->typeFlags & 0xFF;
    if (type == PREFT_TEXT) {
        const size_t chars = row->size / 2;
        const size_t n = wcslen(text);
        if (n >= chars)
            return 0;
        auto* dest = reinterpret_cast<wchar_t*>(field);
        memset(dest, 0, chars * sizeof(wchar_t));
        memcpy(dest, text, n * sizeof(wchar_t));
        return 1;
    }
    wchar_t t[64];
    Trim(text, t, 64);
    switch (type) {
    case PREFT_BOOL:
    case PREFT_INVBOOL: {
        bool on;
        if (t[0] == L'T' || t[0] == L't' || wcscmp(t, L"1") == 0)
            on = true;
        else if (t[0] == L'F' || t[0] == L'f' || wcscmp(t, L"0") == 0)
            on = false;
        else
            return 0;
        const uint32_t v = (type == PREFT_INVBOOL ? !on : on) ? 1u : 0u;
        memcpy(field, &v, 4);
        return 1;
    }
    case PREFT_REAL:
    case PREFT_DOUBLE: {
        wchar_t* end = nullptr;
        const double v = wcstod(t, &end);
        if (!t[0] || !end || *end || !isfinite(v))
            return 0;
        if (type == PREFT_REAL && row->size == 4) {
            const float f = static_cast<float>(v);
            if (!isfinite(f))
                return 0;
            memcpy(field, &f, 4);
        } else {
            memcpy(field, &v, 8);
        }
        return 1;
    }
    default:
        break;
    }
    if (row->size != 4 && row->size != 8)
        return 0;
    long long v = 0;
    const bool hex = type == PREFT_HEX || (t[0] == L'0' && (t[1] == L'x' || t[1] == L'X'));
    if (!ReadInteger(hex && (t[1] == L'x' || t[1] == L'X') ? t + 2 : t, hex ? 16 : 10, &v))
        return 0;
    if (row->size == 4) {
        if (type == PREFT_INT ? (v < INT32_MIN || v > INT32_MAX) : (v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)))
            return 0;
        const uint32_t w = static_cast<uint32_t>(v);
        memcpy(field, &w, 4);
    } else {
        const int64_t w = v;
        memcpy(field, &w, 8);
    }
    return 1;
}

void Prefs_ResetMetric(tPREFS* prefs, uint32_t metric)
{
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        if (row.metric == metric && Fits(&row))
            memcpy(FieldOf(prefs, &row), reinterpret_cast<const uint8_t*>(&g_DefaultPrefs) + row.position, row.size);
    }
}

const tPREFRANGE* Prefs_FindRange(uint32_t metric, uint32_t use)
{
    for (int i = 0; i < g_PrefRangeCount; ++i)
        if (g_PrefRangeTable[i].metric == metric && (g_PrefRangeTable[i].use & use))
            return &g_PrefRangeTable[i];
    return nullptr;
}

namespace {

bool IsReal(const tPREFDESC* row)
{
    const uint16_t type = row->typeFlags & 0xFF;
    return type == PREFT_REAL || type == PREFT_DOUBLE;
}

bool IsNumber(const tPREFDESC* row)
{
    const uint16_t type = row->typeFlags & 0xFF;
    return Fits(row) && type != PREFT_TEXT && type != PREFT_BLOCK && (row->size == 4 || row->size == 8);
}

} // namespace

double Prefs_GetFieldValue(const tPREFS* prefs, const tPREFDESC* row)
{
    if (!IsNumber(row))
        return 0;
    const uint8_t* field = reinterpret_cast<const uint8_t*>(prefs) + row->position;
    if (IsReal(row)) {
        if (row->size == 4) {
            float f;
            memcpy(&f, field, 4);
            return f;
        }
        double d;
        memcpy(&d, field, 8);
        return d;
    }
    if (row->size == 8) {
        int64_t w;
        memcpy(&w, field, 8);
        return static_cast<double>(w);
    }
    if ((row->typeFlags & 0xFF) == PREFT_INT) {
        int32_t w;
        memcpy(&w, field, 4);
        return w;
    }
    uint32_t w;
    memcpy(&w, field, 4);
    return w;
}

void Prefs_SetFieldValue(tPREFS* prefs, const tPREFDESC* row, double value)
{
    if (!IsNumber(row))
        return;
    uint8_t* field = FieldOf(prefs, row);
    if (IsReal(row)) {
        if (row->size == 4) {
            const float f = static_cast<float>(value);
            memcpy(field, &f, 4);
        } else {
            memcpy(field, &value, 8);
        }
        return;
    }
    const double v = value == value ? floor(value + 0.5) : 0.0;
    if (row->size == 8) {
        const int64_t w = v <= -9223372036854775808.0 ? INT64_MIN : v >= 9223372036854775807.0 ? INT64_MAX : static_cast<int64_t>(v);
        memcpy(field, &w, 8);
    } else if ((row->typeFlags & 0xFF) == PREFT_INT) {
        const int32_t w = v <= INT32_MIN ? INT32_MIN : v >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
        memcpy(field, &w, 4);
    } else {
        const uint32_t w = v <= 0 ? 0u : v >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
        memcpy(field, &w, 4);
    }
}

void Prefs_ClampMetricTo(tPREFS* prefs, uint32_t metric, double lowest, double highest)
{
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC* row = &g_PrefDescTable[i];
        if (row->metric != metric || !IsNumber(row))
            continue;
        const double v = Prefs_GetFieldValue(prefs, row);
        if (!(v >= lowest))
            Prefs_SetFieldValue(prefs, row, lowest);
        else if (v > highest)
            Prefs_SetFieldValue(prefs, row, highest);
    }
}

double Prefs_RangeLow(const tPREFRANGE* range)
{
    return range->lo * (range->unit != 0 ? range->unit : 1.0);
}

double Prefs_RangeHigh(const tPREFRANGE* range)
{
    return range->hi * (range->unit != 0 ? range->unit : 1.0);
}

void Prefs_ClampMetric(tPREFS* prefs, uint32_t metric)
{
    if (const tPREFRANGE* range = Prefs_FindRange(metric, PREFR_KEEP))
        Prefs_ClampMetricTo(prefs, metric, Prefs_RangeLow(range), Prefs_RangeHigh(range));
}
