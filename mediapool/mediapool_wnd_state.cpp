// The Media Pool window's stored state: the view, the sort order and the visible columns.
#include "mediapool/mediapool_wnd_internal.h"

// The buffer starts empty, so a load that writes nothing gives an empty string;
// PoolWnd_ReportBinError relies on that to drop its detail text. At most 255 characters fit beside
// the terminator.
std::wstring PoolWnd_Str(UINT id)
{
    wchar_t text[256] = L"";
    WindowHook_LoadString(id, text, 256);
    return text;
}

tPROJECT* PoolWnd_Project()
{
    return g_CurrentProject;
}

namespace {

constexpr int kSplitterMetric = 10699;
constexpr int kStateMetric = 3706;
constexpr int kLayoutStampMetric = 3711, kLayoutStamp = 49, kVisibleMetric = 3707, kVisibleCountMetric = 3701,
              kGridMetric = 3708, kAutoPreviewMetric = 3709;

// ---- Stored state ----

void LoadColumnState(tPOOLWND* w);

} // namespace

void PoolWnd_LoadState(tPOOLWND* w)
{
    tSTORED s = {};
    // The block counts only when its full size comes back; otherwise the view and sort already in
    // the window stay.
    if (WindowHook_ReadMetricBlock(kStateMetric, &s, sizeof s) == static_cast<int>(sizeof s)) {
        w->view = s.view >= 0 && s.view <= 2 ? s.view : POOLVIEW_THUMBNAILS;
        PoolSort_SetColumn(&w->sort, s.primary, s.primaryUp != 0);
        // POOLCOL_NONE itself is accepted here. A value outside the range leaves the secondary
        // order as it stands after PoolSort_SetColumn.
        if (s.secondary >= 0 && s.secondary <= POOLCOL_NONE) {
            w->sort.secondary = s.secondary;
            w->sort.secondaryUp = s.secondaryUp != 0;
        }
    }
    int32_t width = 0;
    if (WindowHook_ReadMetricBlock(kSplitterMetric, &width, sizeof width) == static_cast<int>(sizeof width) && width > 0)
        w->treeWidth = width;
    LoadColumnState(w);
}

namespace {

// A missing value and one of another size both give the fallback, so callers cannot tell them from
// a stored value equal to it.
int32_t ReadInt(int metric, int32_t fallback)
{
    int32_t v = 0;
    return WindowHook_ReadMetricBlock(metric, &v, sizeof v) == static_cast<int>(sizeof v) ? v : fallback;
}

void WriteInt(int metric, int32_t v)
{
    WindowHook_WriteMetricBlock(metric, &v, sizeof v);
}

// The columns, grid lines and auto preview of the last window; nothing without the layout stamp.
void LoadColumnState(tPOOLWND* w)
{
    w->columns.clear();
    if (ReadInt(kLayoutStampMetric, 0) != kLayoutStamp)
        return;
    tSTOREDCOLUMN table[POOLCOL_COUNT] = {};
    const int32_t count = ReadInt(kVisibleCountMetric, POOLCOL_COUNT);
    if (WindowHook_ReadMetricBlock(kVisibleMetric, table, sizeof table) == static_cast<int>(sizeof table) && count >= 1 &&
        count <= POOLCOL_COUNT) {
        std::vector<bool> seen(POOLCOL_COUNT);
        // Unknown and repeated ids are skipped and the order of the rest is kept: a count of 3
        // with ids 1, 0, 1 loads as columns 1, 0.
        for (int32_t i = 0; i < count; ++i)
            if (table[i].id < POOLCOL_COUNT && !seen[table[i].id]) {
                seen[table[i].id] = true;
                w->columns.push_back(table[i]);
            }
    }
    w->grid = ReadInt(kGridMetric, 0) != 0;
    w->autoPreview = ReadInt(kAutoPreviewMetric, 0) != 0;
}

void SaveColumnState(const tPOOLWND* w)
{
    tSTOREDCOLUMN table[POOLCOL_COUNT] = {};
    for (size_t i = 0; i < w->columns.size() && i < POOLCOL_COUNT; ++i)
        table[i] = w->columns[i];
    WriteInt(kLayoutStampMetric, kLayoutStamp);
    // With no columns in the window the table and count stored earlier stay, since a count of 0
    // would be refused on load.
    if (!w->columns.empty()) {
        WindowHook_WriteMetricBlock(kVisibleMetric, table, sizeof table);
        WriteInt(kVisibleCountMetric, static_cast<int32_t>(w->columns.size()));
    }
    WriteInt(kGridMetric, w->grid ? 1 : 0);
    WriteInt(kAutoPreviewMetric, w->autoPreview ? 1 : 0);
}

} // namespace

void PoolWnd_SaveState(const tPOOLWND* w)
{
    SaveColumnState(w);
    // The values fill tSTORED by position, so its field order must match this list.
    const tSTORED s = {w->view, w->sort.primary, w->sort.primaryUp, w->sort.secondary, w->sort.secondaryUp};
    WindowHook_WriteMetricBlock(kStateMetric, &s, sizeof s);
    WindowHook_WriteMetricBlock(kSplitterMetric, &w->treeWidth, sizeof w->treeWidth);
}
