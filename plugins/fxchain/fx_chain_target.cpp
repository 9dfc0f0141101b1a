// Chain targets: a track found again by its id on every call, a mixer strip by its kind and index,
// both only while the project the target was made for is current: a project is known by its
// identity, so that another one made later at the same address never passes.
#include "plugins/fxchain/fx_chain.h"

#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_strips.h"
#include "model/project.h"
#include "model/strip_data.h"
#include "nkengine.h"
#include "model/track.h"
#include "model/track_fx.h"

#include <new>

namespace {

constexpr NKRESULT kNotFound = static_cast<NKRESULT>(0x8000FFFF);

// A target frees itself when its last reference goes (user-interface thread only).
class CCountedTarget : public CFxChainTarget {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

private:
    ULONG m_refs = 1;
};

class CTrackFxChainTarget final : public CCountedTarget {
public:
    CTrackFxChainTarget(tPROJECT* project, uint32_t id, const int32_t anchor[2])
        : m_project(project), m_serial(Project_GetSerial(project)), m_id(id)
    {
        if (anchor) {
            m_anchor[0] = anchor[0];
            m_anchor[1] = anchor[1];
        }
    }
    tTRACK* FindTrack() override
    {
        tPROJECT* p = Project_FindCurrent(m_project, m_serial);
        return p ? Project_FindTrackById(p, m_id) : nullptr;
    }
    int HasPlugIns() override
    {
        tTRACK* t = FindTrack();
        return t && TrackFx_HasAny(t) ? 1 : 0;
    }
    NKRESULT ReopenChainWindow() override
    {
        if (tTRACK* t = FindTrack())
            FxChainTarget_OpenTrack(nullptr, t, nullptr, m_anchor, 0, 0, 0, -1);
        return NK_S_OK;
    }
    NKRESULT GetChangeCount(int32_t* count) override
    {
        tTRACK* t = FindTrack();
        if (!t || !count)
            return kNotFound;
        *count = t->nChangeCount;
        return NK_S_OK;
    }
    NKRESULT BumpChangeCount() override
    {
        tTRACK* t = FindTrack();
        if (!t)
            return kNotFound;
        ++t->nChangeCount;
        return NK_S_OK;
    }
    NKRESULT IsMuted(int32_t* muted) override
    {
        tTRACK* t = FindTrack();
        if (!t || !muted)
            return kNotFound;
        *muted = (t->dwFlags & TRKF_EFFECTIVEMUTE) ? 1 : 0;
        return NK_S_OK;
    }

private:
    tPROJECT* m_project;   // never followed unless it is the current project of the serial
    uint64_t m_serial;
    uint32_t m_id;
    int32_t m_anchor[2] = {0, 0};
};

// A strip's index may change when a strip before it goes: the target keeps the index it was made
// with and finds whatever strip stands there now.
class CBusFxChainTarget final : public CCountedTarget {
public:
    CBusFxChainTarget(tPROJECT* project, int32_t kind, int32_t index)
        : m_project(project), m_serial(Project_GetSerial(project)), m_kind(kind), m_index(index)
    {
    }
    // Only in the current project: a project that is no longer current may be gone.
    tMIXERSTRIP* FindStrip() override
    {
        tPROJECT* p = Project_FindCurrent(m_project, m_serial);
        return p ? BusModel_FindStrip(p, m_kind, m_index) : nullptr;
    }
    int HasPlugIns() override
    {
        tMIXERSTRIP* s = FindStrip();
        return s && BusFx_GetCount(s) > 0 ? 1 : 0;
    }
    NKRESULT ReopenChainWindow() override
    {
        if (tMIXERSTRIP* s = FindStrip())
            FxChainTarget_OpenBus(s, nullptr, 0, 0, 0, -1);
        return NK_S_OK;
    }
    NKRESULT GetChangeCount(int32_t* count) override
    {
        if (count)
            *count = m_changes;
        return NK_S_OK;
    }
    NKRESULT BumpChangeCount() override
    {
        ++m_changes;
        return NK_S_OK;
    }
    NKRESULT IsMuted(int32_t* muted) override
    {
        tMIXERSTRIP* s = FindStrip();
        if (!s || !muted)
            return kNotFound;
        *muted = s->pEngine && s->pEngine->IsMuted() == S_OK ? 1 : 0;
        return NK_S_OK;
    }

private:
    tPROJECT* m_project;
    uint64_t m_serial;
    int32_t m_kind;
    int32_t m_index;
    int32_t m_changes = 0;
};

} // namespace

CFxChainTarget* FxChainTarget_CreateForStrip(tPROJECT* project, const tMIXERSTRIP* strip)
{
    if (!strip)
        return nullptr;
    return new (std::nothrow) CBusFxChainTarget(project, strip->nKind, strip->nIndex);
}

NKRESULT FxChainTarget_OpenBus(tMIXERSTRIP* strip, const RECT* animRect, int openChooser, int activate,
                               int ignoreShift, int32_t initialSelection)
{
    if (!strip)
        return NK_E_INVALIDARG;
    CFxChainTarget* target = FxChainTarget_CreateForStrip(g_CurrentProject, strip);
    NKRESULT hr = FxChainWnd_OpenBus(nullptr, target, strip, GetFocus(), animRect, openChooser, activate, ignoreShift,
                                     initialSelection);
    if (target)
        target->Release();
    return hr;
}

CFxChainTarget* FxChainTarget_CreateForTrack(tTRACK* track, const int32_t anchor[2])
{
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return nullptr;
    return new (std::nothrow) CTrackFxChainTarget(track->pProject, track->dwId, anchor);
}

NKRESULT FxChainTarget_OpenTrack(void* view, tTRACK* track, const RECT* animRect, const int32_t* anchor,
                                 int openChooser, int activate, int ignoreShift, int32_t initialSelection)
{
    if (!track)
        return NK_E_INVALIDARG;
    CFxChainTarget* target = FxChainTarget_CreateForTrack(track, anchor);
    NKRESULT hr = FxChainWnd_OpenTrack(nullptr, target, view, track, 99, anchor, GetFocus(), animRect, openChooser,
                                       activate, ignoreShift, initialSelection);
    if (target)
        target->Release();
    return hr;
}
