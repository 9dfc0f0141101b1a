// Loading, saving and resetting the preference record against the preference store.
#include "include/prefs.h"

#include <string.h>

#include <memory>
#include <windows.h>

#include "framework/helpers.h"
#include "nkmetric.h"
#include "shell/app.h"
#include "shell/shell.h"

namespace {

uint16_t RowType(const tPREFDESC& row)
{
    return row.typeFlags & 0xFF;
}

bool IsStoredRow(const tPREFDESC& row)
{
    return row.metric >= PREFS_METRIC_FIRST && row.metric <= PREFS_METRIC_LAST && !(row.typeFlags & PREFF_NOTSTORED) &&
           row.size > 0 && row.position + row.size <= PREFS_SIZE;
}

uint8_t* FieldOf(tPREFS* prefs, const tPREFDESC& row)
{
    return reinterpret_cast<uint8_t*>(prefs) + row.position;
}

const uint8_t* DefaultOf(const tPREFDESC& row)
{
    return reinterpret_cast<const uint8_t*>(&g_DefaultPrefs) + row.position;
}

void LoadRow(HNKMETRIC store, tPREFS* prefs, const tPREFDESC& row)
{
    uint8_t* field = FieldOf(prefs, row);
    int32_t n = static_cast<int32_t>(row.metric);
    if (RowType(row) == PREFT_TEXT) {
        if (NkDoesMetricExist(store, n, NKMETRIC_TEXT) != 0)
            return;
        // A text that does not fit reads as the default, never as an empty field.
        NkGetMetricStringEx(store, n, reinterpret_cast<wchar_t*>(field), static_cast<int32_t>(row.size / 2),
                            reinterpret_cast<const wchar_t*>(DefaultOf(row)), NKMETRIC_ABSENTOK);
        reinterpret_cast<wchar_t*>(field)[row.size / 2 - 1] = 0;
    } else if (row.size == 4) {
        if (NkDoesMetricExist(store, n, NKMETRIC_NUMBER) != 0)
            return;
        int32_t value = NkGetMetric(store, n);
        memcpy(field, &value, 4);
    } else {
        if (NkDoesMetricExist(store, n, NKMETRIC_BINARY) != 0)
            return;
        int32_t read = NkGetMetricBinary(store, n, field, static_cast<int32_t>(row.size));
        if (read != static_cast<int32_t>(row.size))
            memcpy(field, DefaultOf(row), row.size);
    }
}

// A value equal to the default, or to what normalisation makes of the default on this machine (a
// folder or program found here), comes back by itself at the next load and is not written.
void DeleteIfPresent(HNKMETRIC store, HNKMETRIC present, int32_t n, int32_t kind)
{
    if (!present || NkDoesMetricExist(present, n, kind) == 0)
        NkDeleteMetric(store, n, kind);
}

// A value the store holds already, as present tells, is not written again.
bool Held(HNKMETRIC present, int32_t n, int32_t kind, const void* data, size_t bytes)
{
    return present && NkMetric_Holds(present, n, kind, data, static_cast<int32_t>(bytes)) == 0;
}

void SaveRow(HNKMETRIC store, HNKMETRIC present, const tPREFS* prefs, const tPREFS* derived, const tPREFDESC& row)
{
    const uint8_t* field = reinterpret_cast<const uint8_t*>(prefs) + row.position;
    const uint8_t* def = DefaultOf(row);
    const uint8_t* der = reinterpret_cast<const uint8_t*>(derived) + row.position;
    bool always = (row.typeFlags & PREFF_ALWAYSSAVE) != 0;
    int32_t n = static_cast<int32_t>(row.metric);
    if (RowType(row) == PREFT_TEXT) {
        size_t chars = row.size / 2;
        // Bounded and terminated, whatever the field holds.
        wchar_t text[1025];
        if (chars > 1025)
            chars = 1025;
        memcpy(text, field, (chars - 1) * sizeof(wchar_t));
        text[chars - 1] = 0;
        if (!always && (wcsncmp(text, reinterpret_cast<const wchar_t*>(def), chars) == 0 ||
                        wcsncmp(text, reinterpret_cast<const wchar_t*>(der), chars) == 0))
            DeleteIfPresent(store, present, n, NKMETRIC_TEXT);
        else if (!Held(present, n, NKMETRIC_TEXT, text, (wcslen(text) + 1) * sizeof(wchar_t)))
            NkSetMetricString(store, n, text);
    } else if (row.size == 4) {
        int32_t value;
        memcpy(&value, field, 4);
        if (!always && (memcmp(field, def, 4) == 0 || memcmp(field, der, 4) == 0))
            DeleteIfPresent(store, present, n, NKMETRIC_NUMBER);
        else if (!Held(present, n, NKMETRIC_NUMBER, &value, 4))
            NkSetMetric(store, n, value);
    } else {
        if (!always && (memcmp(field, def, row.size) == 0 || memcmp(field, der, row.size) == 0))
            DeleteIfPresent(store, present, n, NKMETRIC_BINARY);
        else if (!Held(present, n, NKMETRIC_BINARY, field, row.size))
            NkSetMetricBinary(store, n, field, static_cast<int32_t>(row.size));
    }
}

// Only the values present are deleted: present tells which (a snapshot of the store), sparing a
// registry visit for each absent number.
void DeleteRange(HNKMETRIC store, HNKMETRIC present, int32_t first, int32_t last, int32_t kind)
{
    for (int32_t n = first; n <= last; ++n)
        DeleteIfPresent(store, present, n, kind);
}

// A one-pass copy of the store to read from, or the store itself when no copy can be made.
struct CStoreSnapshot {
    explicit CStoreSnapshot(HNKMETRIC store)
    {
        if (store && NK_FAILED(NkMetric_OpenSnapshot(&m_snapshot, store)))
            m_snapshot = nullptr;
    }
    ~CStoreSnapshot() { NkMetric_Close(m_snapshot); }
    CStoreSnapshot(const CStoreSnapshot&) = delete;
    CStoreSnapshot& operator=(const CStoreSnapshot&) = delete;
    HNKMETRIC m_snapshot = nullptr;
};

void DeleteResetMetrics(HNKMETRIC store, HNKMETRIC present)
{
    DeleteRange(store, present, 100, 101, NKMETRIC_BINARY);
    DeleteRange(store, present, 110, 119, NKMETRIC_BINARY);
    DeleteRange(store, present, 200, 201, NKMETRIC_TEXT);
    DeleteRange(store, present, 300, 399, NKMETRIC_BINARY);
    // The recent-project list: a path in each even number, a 4-byte mark in each odd one.
    DeleteRange(store, present, 1000, 1039, NKMETRIC_ANY);
    DeleteRange(store, present, 20100, 20199, NKMETRIC_BINARY);
}

bool ShiftAndCtrlHeld()
{
    return (GetAsyncKeyState(VK_SHIFT) & 0x8000) && (GetAsyncKeyState(VK_CONTROL) & 0x8000);
}

} // namespace

uint32_t Prefs_ComputeChecksum(const tPREFS* prefs)
{
    const uint8_t* base = reinterpret_cast<const uint8_t*>(prefs);
    return Crc32_Update(0, base + PREFS_CHECKSUM_FIRST, PREFS_CHECKSUM_POS - PREFS_CHECKSUM_FIRST);
}

void Prefs_ResetToDefaults(tPREFS* prefs)
{
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        if ((row.typeFlags & PREFF_ALWAYSSAVE) || row.size == 0 || row.position + row.size > PREFS_SIZE)
            continue;
        memcpy(FieldOf(prefs, row), DefaultOf(row), row.size);
    }
}

void Prefs_DeleteResetMetrics()
{
    HNKMETRIC store = g_hPrefStore;
    if (!store)
        return;
    CStoreSnapshot present(store);
    DeleteResetMetrics(store, present.m_snapshot);
}

int LoadPreferences(tPREFS* prefs)
{
    bool forceReset = ShiftAndCtrlHeld();
    memcpy(prefs, &g_DefaultPrefs, sizeof(tPREFS));
    prefs->version = 0;
    HNKMETRIC store = g_hPrefStore;
    // Every row is read from one pass over the store; most rows are absent on a fresh start.
    CStoreSnapshot snapshot(store);
    if (store) {
        HNKMETRIC from = snapshot.m_snapshot ? snapshot.m_snapshot : store;
        for (int i = 0; i < g_PrefDescCount; ++i) {
            const tPREFDESC& row = g_PrefDescTable[i];
            if (IsStoredRow(row))
                LoadRow(from, prefs, row);
        }
    }
    // A run without a window leaves the store untouched, the running flag included: a batch run must not
    // make the next interactive start forget its last project, nor its layouts and recent projects.
    bool writesStore = store && !(g_AppFlags & APPF_NOWINDOW);
    if (prefs->resetOnStartup || forceReset || prefs->version != PREFS_VERSION) {
        prefs->resetOnStartup = 0;
        Prefs_ResetToDefaults(prefs);
        if (writesStore)
            DeleteResetMetrics(store, snapshot.m_snapshot);
    }
    NormalizePreferences(prefs);
    if (writesStore)
        NkSetMetric(store, 10005, 1);
    return 1;
}

int SavePreferences(tPREFS* prefs)
{
    prefs->running = 0;
    prefs->checksum = Prefs_ComputeChecksum(prefs);
    HNKMETRIC store = g_hPrefStore;
    if (!store)
        return 1;
    std::unique_ptr<tPREFS> derived(new tPREFS(g_DefaultPrefs));
    NormalizePreferences(derived.get());
    CStoreSnapshot present(store);
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        if (IsStoredRow(row))
            SaveRow(store, present.m_snapshot, prefs, derived.get(), row);
    }
    return 1;
}
