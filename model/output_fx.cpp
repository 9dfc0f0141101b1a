#include "model/output_fx.h"

#include "include/prefs.h"
#include "model/envelope_set.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/video_fx.h"
#include "nkvideofx.h"

#include <windows.h>

namespace {

constexpr uint32_t kShowVideoLanes = 0x2;

tNKVIDEOFILTERCACHE* Effect(tPROJECT* p, int32_t n)
{
    return p ? NkVideoPlugin_GetCache(p->pOutputFx, n) : nullptr;
}

// An effect whose keyframes a lane shows.
tNKVIDEOFILTERCACHE* Keyed(tPROJECT* p, int32_t n)
{
    tNKVIDEOFILTERCACHE* c = Effect(p, n);
    return c && c->pKeyframes && !(c->dwFlags & NKVFC_NOKEYFRAMES) ? c : nullptr;
}

int32_t InterfaceFontHeight()
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

} // namespace

tNKLIST* Project_GetOutputFx(tPROJECT* p)
{
    return p ? p->pOutputFx : nullptr;
}

tNKLIST* Project_SetOutputFx(tPROJECT* p, tNKLIST* chain)
{
    if (!p)
        return nullptr;
    tNKLIST* old = p->pOutputFx;
    p->pOutputFx = chain;
    return old;
}

int32_t Project_GetCurrentOutputFx(tPROJECT* p)
{
    return p ? p->nCurrentOutputFx : -1;
}

int32_t Project_SetCurrentOutputFx(tPROJECT* p, int32_t index)
{
    if (!p)
        return -1;
    int32_t old = p->nCurrentOutputFx;
    p->nCurrentOutputFx = index;
    return old;
}

int32_t Project_GetOutputFxCount(tPROJECT* p, int onlyShown)
{
    if (!p || (onlyShown && !(g_Prefs.keyframeLaneMask & kShowVideoLanes)))
        return 0;
    return VideoFx_GetCount(p->pOutputFx);
}

int Project_GetOutputFxName(tPROJECT* p, int32_t n, wchar_t* text, int32_t capacity, int* enabled)
{
    tNKVIDEOFILTERCACHE* c = Effect(p, n);
    if (enabled)
        *enabled = c ? ((c->dwFlags & NKVFC_BYPASSED) ? 0 : 1) : 1;
    return PlugInTree_GetVideoPlugInName(text, c, capacity);
}

int32_t Project_GetOutputFxKeyframeCount(tPROJECT* p, int32_t n)
{
    return NkVideoKeyframe_GetCount(Keyed(p, n));
}

int Project_GetOutputFxKeyframe(tPROJECT* p, int32_t n, int32_t k, int32_t* curve, int64_t* time, int* selected,
                                int* overwritten, int64_t* savedTime)
{
    return VideoFxKey_Read(Keyed(p, n), k, curve, time, selected, overwritten, savedTime);
}

int Project_SetOutputFxKeyframe(tPROJECT* p, int32_t n, int32_t k, const int32_t* curve, const int64_t* time,
                                const int* selected, const int* overwritten, const int64_t* savedTime,
                                const int* moved)
{
    CProjectLock lock(p, 1);
    return VideoFxKey_Write(Keyed(p, n), k, curve, time, selected, overwritten, savedTime, moved);
}

int Project_InsertOutputFxKeyframe(tPROJECT* p, int32_t n, int64_t time)
{
    CProjectLock lock(p, 1);
    tNKVIDEOFILTERCACHE* c = Keyed(p, n);
    return c && NkVideoKeyframe_InsertSmart(c, time, -1, -1) >= 0 ? 1 : 0;
}

int Project_DeleteOutputFxKeyframe(tPROJECT* p, int32_t n, int32_t k)
{
    CProjectLock lock(p, 1);
    return NkVideoKeyframe_Delete(Keyed(p, n), k);
}

int Project_SortOutputFxKeyframes(tPROJECT* p, int32_t n, int32_t* selected)
{
    CProjectLock lock(p, 1);
    tNKVIDEOFILTERCACHE* c = Keyed(p, n);
    return c ? VideoFxKeys_Sort(c, selected) : 0;
}

tENVELOPESET* Project_GetOutputFxEnvelopes(tPROJECT* p)
{
    if (!p)
        return nullptr;
    if (p->outputLanes.envelopes.dwKind != OBJKIND_ENVELOPESET)
        EnvelopeSet_Init(&p->outputLanes.envelopes, &p->videoOutput);
    return &p->outputLanes.envelopes;
}

void** Project_GetOutputFxRowDisplay(tPROJECT* p)
{
    return p ? &p->pOutputRowDisplay : nullptr;
}

int32_t Project_GetShowVideoAutomation(tPROJECT* p)
{
    return p ? p->outputLanes.nShowAutomation : 0;
}

void Project_SetShowVideoAutomation(tPROJECT* p, int32_t show)
{
    if (p)
        p->outputLanes.nShowAutomation = show;
}

int Project_IsOutputFxLaneCollapsed(tPROJECT* p)
{
    return p && p->outputLanes.bCollapsed ? 1 : 0;
}

void Project_SetOutputFxLaneCollapsed(tPROJECT* p, int collapsed)
{
    if (p)
        p->outputLanes.bCollapsed = collapsed ? 1 : 0;
}

void Project_SetOutputFxLaneHeight(tPROJECT* p, int32_t height)
{
    if (p)
        p->outputLanes.nHeight = height;
}

int32_t Project_GetOutputFxLaneHeight(tPROJECT* p)
{
    if (!p)
        return 0;
    return p->outputLanes.bCollapsed ? OUTPUTLANES_COLLAPSED_HEIGHT : p->outputLanes.nHeight;
}

int Project_IsOutputFxExpanded(tPROJECT* p)
{
    return p && p->outputLanes.bShown && !p->outputLanes.bCollapsed ? 1 : 0;
}

void Project_ShowOutputFxLanes(tPROJECT* p, int show)
{
    Project_ShowOutputFxLanesEx(p, show, InterfaceFontHeight());
}

void Project_ShowOutputFxLanesEx(tPROJECT* p, int show, int32_t f)
{
    if (!p || (p->outputLanes.bShown != 0) == (show != 0))
        return;
    p->outputLanes.bShown = show ? 1 : 0;
    int32_t effects = VideoFx_GetCount(p->pOutputFx);
    if (!(g_Prefs.keyframeLaneMask & kShowVideoLanes) || effects == 0)
        return;
    const int32_t row = (f + 1) & ~1;
    const int32_t half = ((f + 1) / 2 + 1) | 1;
    const int32_t growth = row * effects - half + 1;
    int32_t& height = p->outputLanes.nHeight;
    if (show) {
        height += growth;
    } else {
        height -= growth;
        if (height < half + 41)
            height = half + 41;
    }
    Model_OrChanges(p, PRJCHG_TRACKNAME);
}
