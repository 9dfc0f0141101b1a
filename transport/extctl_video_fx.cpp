// The video effects of video tracks and of the project's video output as control surfaces browse
// and change them: names, presets, bypass, appending from the video catalog, replacing, removing,
// and the plug-ins' parameters in display units, each change one undo step.
#include "transport/extctl_fx.h"

#include <objbase.h>
#include <medparam.h>

#include <string.h>
#include <wchar.h>

#include "include/project.h"
#include "include/track.h"
#include "model/output_fx.h"
#include "model/project.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "transport/transport.h"

namespace {

// A null track stands for the project's video output throughout these functions, so the same code
// serves both chains. Callers check p first, because the output's chain is read from it.
tNKLIST* ChainOf(tPROJECT* p, tTRACK* t)
{
    return t ? t->block.video.pFxChain : Project_GetOutputFx(p);
}

// The effect is found by comparing addresses only, so a pointer kept in a cursor can be tested
// before anything reads through it. A null cache, or one that is not in the chain, gives -1.
int32_t IndexOf(const tNKLIST* chain, const void* cache)
{
    for (int32_t i = 0, n = VideoFx_GetCount(chain); cache && i < n; ++i)
        if (NkVideoPlugin_GetCache(chain, i) == cache)
            return i;
    return -1;
}

// The plug-in's interface, counted; null when it has none.
template <class I> I* As(const tNKVIDEOFILTERCACHE* c, const GUID& iid)
{
    I* out = nullptr;
    // QueryInterface adds a reference, so whoever gets a non-null result must Release it.
    return c && c->pPlugin && SUCCEEDED(c->pPlugin->QueryInterface(iid, reinterpret_cast<void**>(&out))) ? out : nullptr;
}

int32_t ParamCount(const tNKVIDEOFILTERCACHE* c)
{
    INkVideoPlugIn* v = As<INkVideoPlugIn>(c, IID_INkVideoPlugIn);
    DWORD n = 0;
    if (v) {
        // A failed call may have left something in n, so the count goes back to 0.
        if (FAILED(v->GetParamCount(&n)))
            n = 0;
        v->Release();
    }
    return static_cast<int32_t>(n);
}

// A video parameter as a media parameter: a float with the range and default the plug-in gives.
bool ParamInfo(const tNKVIDEOFILTERCACHE* c, int32_t i, MP_PARAMINFO* mp, float* value)
{
    // i counts from 0: with three parameters 0 to 2 pass, while the -1 that a cursor with nParam 0
    // turns into is refused here.
    if (i < 0 || i >= ParamCount(c))
        return false;
    *mp = MP_PARAMINFO{};
    mp->mpType = MPT_FLOAT;
    mp->mopCaps = MP_CAPS_CURVE_JUMP;
    // This range stays when the plug-in has no INkVideoParamInfo or its GetParamInfo fails; the
    // default is then the 0 left by the clearing above.
    mp->mpdMinValue = 0.0f;
    mp->mpdMaxValue = 1.0f;
    if (INkVideoParamInfo* pi = As<INkVideoParamInfo>(c, IID_INkVideoParamInfo)) {
        float lo = 0.0f, hi = 1.0f, fallback = 0.0f;
        // The room for the label is given in characters, not bytes.
        if (SUCCEEDED(pi->GetParamInfo(static_cast<DWORD>(i), mp->szLabel, static_cast<DWORD>(sizeof(mp->szLabel) / sizeof(mp->szLabel[0])), &lo, &hi, &fallback))) {
            mp->mpdMinValue = lo;
            mp->mpdMaxValue = hi;
            mp->mpdNeutralValue = fallback;
        }
        pi->Release();
    }
    INkVideoPlugIn* v = As<INkVideoPlugIn>(c, IID_INkVideoPlugIn);
    *value = 0.0f;
    if (v) {
        (void)v->GetParamValue(static_cast<DWORD>(i), value);
        v->Release();
    }
    return true;
}

HRESULT Describe(tNKLIST* chain, int32_t i, tEXTCTLFXINFO* info, uint32_t flags)
{
    tNKVIDEOFILTERCACHE* c = i >= 0 && i < VideoFx_GetCount(chain) ? NkVideoPlugin_GetCache(chain, i) : nullptr;
    if (!c)
        return EXTCTL_E_NOOBJECT;
    info->dwKind = 8;
    // Surfaces move video parameters too: only a plug-in without any has nothing to automate.
    info->dwState = (ParamCount(c) > 0 ? 0u : 0x8000u) | ((c->dwFlags & NKVFC_BYPASSED) ? 0x200u : 0u);
    info->nIndex = i;
    info->clsid = c->ident;
    info->pCatalogEntry = nullptr;
    info->nCatalogIndex = -1;
    if (c->pPlugin) {
        info->nPresets = VideoFxPreset_GetCount(c->pPlugin, c->pPlugin);
        if (flags & EXTCTLFX_PRESETS)
            info->nPreset = 0;
        // The name is that of info->nPreset. With EXTCTLFX_PRESETS also asked for, that has just
        // been set to 0; without it the number already in info is used, so the caller must have
        // filled it in.
        if (flags & EXTCTLFX_PRESETNAME) {
            wchar_t name[256] = L"";
            int32_t length = 255;
            if (NK_FAILED(VideoFxPreset_GetName(c->pPlugin, c->pPlugin, info->nPreset, name, &length)))
                name[0] = 0;
            info->pszPresetName = ExtCtl_CopyText(name);
        }
    }
    if (flags & EXTCTLFX_PLUGIN)
        ExtCtlFx_FindInCatalog(true, c->ident, info);
    if (flags & EXTCTLFX_NAME) {
        wchar_t name[256] = L"";
        PlugInTree_GetVideoPlugInName(name, c, 256);
        // The five-character word is cut at its first place in the name, wherever that is. Source
        // and target overlap, hence memmove, and the + 1 brings the terminating null along: if
        // four characters follow the word, five are moved.
        if (wchar_t* at = wcsstr(name, L"Zarn "))
            memmove(at, at + 5, (wcslen(at + 5) + 1) * sizeof(wchar_t));
        info->pszName = ExtCtl_CopyText(name);
        if (!info->pszName)
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT DescribeParam(const tNKVIDEOFILTERCACHE* c, int32_t i, tEXTCTLPARAMINFO* info, uint32_t flags)
{
    MP_PARAMINFO mp;
    float x = 0.0f;
    if (!ParamInfo(c, i, &mp, &x))
        return EXTCTL_E_NOOBJECT;
    return ExtCtlFx_DescribeValue(mp, x, i, nullptr, info, flags);
}

// The undo step of a change to a chain's plug-ins: the track's video block or the output chain.
NKRESULT SaveChain(tPROJECT* p, tTRACK* t)
{
    // Called inside an open CEditStep and before the chain is touched, so that the step holds the
    // state to go back to.
    return t ? EditTx_SaveTrack(p, t, UNDOSAVE_VIDEOBLOCK, 0) : EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_OUTPUTFX, 0);
}

void* OwnerOf(tPROJECT* p, tTRACK* t)
{
    return t ? static_cast<void*>(t) : static_cast<void*>(&p->videoOutput);
}

} // namespace

HRESULT ExtCtlFx_VideoWalk(tPROJECT* p, tTRACK* t, int32_t type, int dir, tEXTCTLOBJREF* cursor, void* info,
                           void** next, uint32_t flags)
{
    if (!p)
        return EXTCTL_E_NOOBJECT;
    // The item to step from is read before *next is cleared. With dir 0 the walk starts afresh and
    // *next is not read, so it may hold anything on entry.
    const void* want = dir == 0 ? nullptr : *next;
    *next = nullptr;
    if (type == 4 && !t)
        return S_OK;   // the output has no events
    if (dir < 0 && !(flags & (EXTCTLC_AUDIOTRACK | 0x8)))
        return S_OK;   // the previous item is given only to a request that names a class
    tNKLIST* chain = ChainOf(p, t);
    HRESULT hr = S_OK;
    if (type == 2) {
        const int32_t i = ExtCtlFx_ItemStep(dir, VideoFx_GetCount(chain), dir == 0 ? -1 : IndexOf(chain, want), next,
                                            [&](int32_t j) { return NkVideoPlugin_GetCache(chain, j); }, &hr);
        if (i < 0)
            return hr;
        // The effect found stays in the cursor, which is where a walk of its parameters looks for
        // it.
        cursor->pEffect = NkVideoPlugin_GetCache(chain, i);
        return Describe(chain, i, static_cast<tEXTCTLFXINFO*>(info), flags);
    }
    // Parameters are not walked backwards: the caller gets S_OK with *next null.
    if (dir < 0)
        return S_OK;
    auto* c = static_cast<tNKVIDEOFILTERCACHE*>(cursor->pEffect);
    // The cursor may name an effect that has left the chain, so this test must come before
    // ParamCount reads through c.
    if (IndexOf(chain, c) < 0)
        return EXTCTL_E_NOOBJECT;
    const int32_t a = ExtCtlFx_ParamStep(dir, ParamCount(c), want, cursor, next, &hr);
    return a < 0 ? hr : DescribeParam(c, a, static_cast<tEXTCTLPARAMINFO*>(info), flags);
}

HRESULT ExtCtlFx_VideoGet(tPROJECT* p, tTRACK* t, int32_t type, tEXTCTLOBJREF* cursor, void* info, uint32_t flags)
{
    tNKLIST* chain = p ? ChainOf(p, t) : nullptr;
    const int32_t i = chain ? IndexOf(chain, cursor->pEffect) : -1;
    if (i < 0 || type == 4)
        return EXTCTL_E_NOOBJECT;
    if (type == 2)
        return Describe(chain, i, static_cast<tEXTCTLFXINFO*>(info), flags);
    // nParam counts from 1, so a cursor with nParam 1 reads parameter 0.
    return DescribeParam(NkVideoPlugin_GetCache(chain, i), cursor->nParam - 1, static_cast<tEXTCTLPARAMINFO*>(info),
                         flags);
}

HRESULT ExtCtlFx_VideoSet(tPROJECT* p, tTRACK* t, int32_t type, tEXTCTLOBJREF* cursor, const void* data,
                          uint32_t flags)
{
    if (!p)
        return EXTCTL_E_NOOBJECT;
    if (type == 4)
        return S_OK;   // events are read-only to drivers
    tNKLIST* chain = ChainOf(p, t);
    // A cursor without an effect is valid here, because that is how a plug-in is appended; one
    // whose effect is not in the chain is refused.
    const int32_t i = cursor->pEffect ? IndexOf(chain, cursor->pEffect) : -1;
    if (cursor->pEffect && i < 0)
        return EXTCTL_E_NOOBJECT;
    tNKVIDEOFILTERCACHE* c = i >= 0 ? NkVideoPlugin_GetCache(chain, i) : nullptr;
    void* subject = OwnerOf(p, t);
    if (type == 2) {
        const auto* info = static_cast<const tEXTCTLFXINFO*>(data);
        // One call may carry both flags. The preset goes first, and if it fails the function
        // returns before any plug-in is replaced.
        if ((flags & EXTCTLFX_PRESETS) && c) {
            CEditStep step(p, EDITKIND_LANEPRESET);
            NKRESULT hr = SaveChain(p, t);
            if (NK_SUCCEEDED(hr))
                hr = VideoFx_ApplyPreset(subject, c, info->nPreset);
            step.Done(hr);
            if (NK_FAILED(hr))
                return EXTCTL_S_NOCHANGE;
            VideoFx_NotifyChange(subject, c);
        }
        if (flags & EXTCTLFX_PLUGIN) {
            const GUID clsid = ExtCtlFx_ChosenVideoClass(info);
            tNKPLUGINNODE node;
            if (NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &clsid, &node) != 0)
                return EXTCTL_S_NOCHANGE;   // only a plug-in the lists hold
            if (c) {
                const NKRESULT hr = VideoFx_ReplaceInChain(p, t ? VFXCHAIN_TRACK : VFXCHAIN_OUTPUT, subject, i, clsid);
                if (NK_FAILED(hr))
                    return EXTCTL_S_NOCHANGE;
                // After a replacement the effect at i may have another cache, so the chain and the
                // cursor's pointer are read anew; the old pointer must not be used again.
                cursor->pEffect = NkVideoPlugin_GetCache(ChainOf(p, t), i);
                return S_OK;
            }
            // An append counts only if the chain grew: with two effects before, three must stand
            // there after, even when the call itself reports success.
            const int32_t before = VideoFx_GetCount(chain);
            const NKRESULT hr = t ? VideoFx_AppendToTrack(t, clsid) : VideoFx_AppendToOutputChain(p, clsid);
            return NK_SUCCEEDED(hr) && VideoFx_GetCount(ChainOf(p, t)) > before ? S_OK : EXTCTL_S_NOCHANGE;
        }
        return S_OK;
    }
    MP_PARAMINFO mp;
    float x = 0.0f;
    const int32_t a = cursor->nParam - 1;
    if (!c || !ParamInfo(c, a, &mp, &x))
        return EXTCTL_E_NOOBJECT;
    // The last entry is not a pointer but the parameter's number counted from 1, the same form as
    // nParam.
    void* objects[3] = {t ? static_cast<void*>(t) : ExtCtl_GetVideoFxSubject(), c,
                        reinterpret_cast<void*>(static_cast<intptr_t>(a + 1))};
    // A state request only sends the notice; it sets no value and opens no undo step.
    if (flags & EXTCTLA_STATE) {
        (void)ExtCtl_Notify(6, EXTCTL_CHANGED, EXTCTLA_STATE, subject, objects);
        return S_OK;
    }
    const float v = ExtCtlFx_SurfaceValue(mp, static_cast<const tEXTCTLPARAMINFO*>(data));
    // A move that lands exactly on the present value ends here, so it leaves no empty undo step.
    if (v == x)
        return EXTCTL_S_NOCHANGE;
    // The interface is fetched before the step opens, so a plug-in without one leaves the undo
    // history alone.
    INkVideoPlugIn* plugIn = As<INkVideoPlugIn>(c, IID_INkVideoPlugIn);
    if (!plugIn)
        return EXTCTL_E_NOOBJECT;
    // One step a move: the plug-in's host makes the change a keyframe at the effect's edit time.
    CEditStep step(p, EDITKIND_LANECHANGE);
    // If the save fails the parameter is not set, so no change is made that could not be undone.
    NKRESULT hr = SaveChain(p, t);
    if (NK_SUCCEEDED(hr))
        hr = plugIn->SetParamValue(static_cast<DWORD>(a), v);
    plugIn->Release();
    // The plug-in may return a success code other than NK_S_OK; the step is told plain success for
    // all of them.
    step.Done(NK_SUCCEEDED(hr) ? NK_S_OK : hr);
    if (FAILED(hr))
        return hr;
    (void)ExtCtl_Notify(6, EXTCTL_CHANGED, EXTCTLFX_PLUGIN, subject, objects);
    return S_OK;
}

HRESULT ExtCtlFx_VideoRemove(tPROJECT* p, tTRACK* t, tEXTCTLOBJREF* cursor)
{
    tNKLIST* chain = p ? ChainOf(p, t) : nullptr;
    const int32_t i = chain ? IndexOf(chain, cursor->pEffect) : -1;
    if (i < 0)
        return EXTCTL_E_NOOBJECT;
    // Unlike a preset or parameter change, a removal opens no CEditStep here; the whole change is
    // left to this call.
    const NKRESULT hr = VideoFx_RemoveFromChain(p, t ? VFXCHAIN_TRACK : VFXCHAIN_OUTPUT, OwnerOf(p, t), i);
    return NK_SUCCEEDED(hr) ? S_OK : EXTCTL_S_NOCHANGE;
}
