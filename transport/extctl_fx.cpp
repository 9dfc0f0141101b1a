// Effects, their parameters and a track's events as control surfaces browse and change them: the
// effect chain of an audio track (names, presets, bypass, insert and remove), the automatable
// parameters of an effect (values scaled for a display, value texts, sets), and the track's events.
#include "transport/extctl_fx.h"

#include <objbase.h>
#include <medparam.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <mutex>
#include <vector>

#include "include/event.h"
#include "include/track.h"
#include "model/project.h"
#include "model/track_fx.h"
#include "nkplugin.h"
#include "nksync.h"
#include "nkvideo.h"
#include "transport/transport.h"

namespace {

// Lets a control surface walk, read and change a track's effects and their parameters, read its
// events, and browse a catalog of plug-ins to insert. ExtCtlFx_Walk, ExtCtlFx_Get and ExtCtlFx_Set
// take the track from the cursor, check the effect or event they use by looking its address up in
// the track's lists, then fill or read a record whose parts the flags select. Parameter handles
// are numbers from 1 instead of addresses. Catalog entries are handles too, so the two shared
// lists are built once under a lock and then left unchanged. Inserting, replacing and removing
// effects happen between Transport_Suspend and Transport_Resume.
const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};

void RemoveFirst(wchar_t* text, const wchar_t* word)
{
    // Closes the gap in place. The ranges can overlap, hence memmove, and the added 1 moves the
    // terminator along with the tail.
    if (wchar_t* at = wcsstr(text, word))
        memmove(at, at + wcslen(word), (wcslen(at + wcslen(word)) + 1) * sizeof(wchar_t));
}

// Doubles as the validity check for handles that come from a surface: the address is only
// compared, never read, so a handle to an effect that has left the chain gives -1.
int32_t IndexOfEntry(const tTRACK* t, const void* entry)
{
    for (int32_t i = 0, n = TrackFx_GetCount(t); i < n; ++i)
        if (TrackFx_GetAt(t, i) == entry)
            return i;
    return -1;
}

IMediaParamInfo* InfoOf(const tFXCHAINENTRY* e)
{
    // Gives null unless the effect has both interfaces, so callers that test the result may also
    // use pMediaParams.
    return e && e->pMediaParams && e->pMediaParamInfo ? static_cast<IMediaParamInfo*>(static_cast<void*>(e->pMediaParamInfo))
                                                      : nullptr;
}

HRESULT DescribeFx(tTRACK* t, int32_t i, tEXTCTLFXINFO* info, uint32_t flags)
{
    tFXCHAINENTRY* e = TrackFx_GetAt(t, i);
    if (!e)
        return EXTCTL_E_NOOBJECT;
    info->dwKind = 2;
    // Bit 0x8000 marks an effect that cannot be automated and 0x200 one that is bypassed. Both are
    // filled in whatever the flags ask for.
    info->dwState = (TrackFx_IsAutomatable(e) ? 0u : 0x8000u) | ((e->dwFlags & FXENTRY_BYPASSED) ? 0x200u : 0u);
    info->nIndex = i;
    info->clsid = e->clsid;
    info->pCatalogEntry = nullptr;
    info->nCatalogIndex = -1;
    if (flags & EXTCTLFX_PLUGIN)
        ExtCtlFx_FindInCatalog(false, e->clsid, info);
    if (flags & EXTCTLFX_PRESETS) {
        const int32_t preset = TrackFx_GetPresetIndex(t, i);
        // A negative preset index, meaning none is selected, is reported as 0, so a surface cannot
        // tell it from the first preset.
        info->nPreset = preset < 0 ? 0 : preset;
    }
    if (flags & EXTCTLFX_NAME) {
        wchar_t name[256];
        ExtCtlFx_CleanName(e->szName[0] ? e->szName : nullptr, i, name, 256);
        info->pszName = ExtCtl_CopyText(name);
        if (!info->pszName)
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT DescribeParam(tFXCHAINENTRY* e, int32_t i, tEXTCTLPARAMINFO* info, uint32_t flags)
{
    return ExtCtlFx_DescribeParam(InfoOf(e), e ? e->pMediaParams : nullptr, i, info, flags);
}

} // namespace

HRESULT ExtCtlFx_DescribeParam(IMediaParamInfo* pi, IMediaParams* params, int32_t i, tEXTCTLPARAMINFO* info,
                               uint32_t flags)
{
    DWORD count = 0;
    if (!params)
        return EXTCTL_E_NOOBJECT;
    if (!pi || FAILED(pi->GetParamCount(&count)) || i < 0 || static_cast<DWORD>(i) >= count)
        return EXTCTL_E_NOOBJECT;
    MP_PARAMINFO mp = {};
    if (FAILED(pi->GetParamInfo(static_cast<DWORD>(i), &mp)))
        return EXTCTL_E_NOOBJECT;
    // Stays 0 if GetParam fails, and the parameter is then described with that value.
    MP_DATA x = 0;
    (void)params->GetParam(static_cast<DWORD>(i), &x);
    WCHAR* list = nullptr;
    // Label, unit, then one text a value from the minimum.
    if (mp.mpType == MPT_ENUM && (flags & EXTCTLFX_VALUETEXT) && FAILED(pi->GetParamText(static_cast<DWORD>(i), &list)))
        list = nullptr;
    const HRESULT hr = ExtCtlFx_DescribeValue(mp, x, i, list, info, flags);
    CoTaskMemFree(list);
    return hr;
}

// The flag names are shared with effects but select other things here: EXTCTLFX_PLUGIN the value
// and its range, EXTCTLFX_PRESETNAME the unit, EXTCTLFX_NAME the label. The type, state and index
// are set in every case.
HRESULT ExtCtlFx_DescribeValue(const MP_PARAMINFO& mp, float x, int32_t i, const wchar_t* enumTexts,
                               tEXTCTLPARAMINFO* info, uint32_t flags)
{
    info->dwType = mp.mpType == MPT_INT ? 1u : mp.mpType == MPT_FLOAT ? 2u : mp.mpType == MPT_BOOL ? 3u
                                                                     : mp.mpType == MPT_ENUM ? 4u : 0u;
    info->dwState = 0;
    info->nIndex = i;
    if (flags & EXTCTLFX_PLUGIN) {
        const uint32_t neutral = x == mp.mpdNeutralValue ? 1u : 0u;
        if (mp.mpType == MPT_INT || mp.mpType == MPT_ENUM || mp.mpType == MPT_BOOL) {
            info->fValue = x;
            info->fMin = mp.mpdMinValue;
            info->fMax = mp.mpdMaxValue;
            info->dwValueFlags = neutral;
        } else {
            // One scale, chosen from the current value, is applied to the value and both limits so
            // they stay comparable. With a range of 0 to 1, a value of 0.5 gets scale 100 and is
            // sent as 50 in 0 to 100. Bit 2 in dwValueFlags tells ExtCtlFx_SurfaceValue to undo
            // this.
            const float s = ExtCtlFx_DisplayScale(x);
            info->fValue = x * s;
            info->fMin = mp.mpdMinValue * s;
            info->fMax = mp.mpdMaxValue * s;
            info->dwValueFlags = 2u | neutral;
        }
    }
    if (flags & EXTCTLFX_PRESETNAME)
        info->pszUnit = ExtCtl_CopyText(mp.szUnitText);
    if (flags & EXTCTLFX_NAME)
        info->pszLabel = ExtCtl_CopyText(mp.szLabel);
    if (flags & EXTCTLFX_VALUETEXT) {
        wchar_t text[64] = L"";
        if (mp.mpType == MPT_ENUM) {
            if (const wchar_t* p = enumTexts) {
                // Counts the strings to skip: the label, the unit, then one for each value above
                // the minimum. With minimum 0 and x at 1, want is 3 and p stops at the second
                // value's text.
                const int want = 2 + static_cast<int>(x) - static_cast<int>(mp.mpdMinValue);
                for (int k = 0; k < want && *p; ++k)
                    p += wcslen(p) + 1;
                if (want >= 2 && *p)
                    wcsncpy(text, p, 31), text[31] = 0;
            }
            // Reached without a text list, with a value below the minimum, or when the walk found
            // no text; the number is shown instead.
            if (!text[0])
                swprintf(text, 64, L"%d", static_cast<int>(x));
        } else {
            ExtCtlFx_ValueText(info->dwType, x, text, 64);
        }
        info->pszValue = ExtCtl_CopyText(text);
    }
    // Checked once, after all the copies have been tried. Only the texts that were asked for
    // count, so a null in a field nobody requested is no error.
    if (((flags & EXTCTLFX_PRESETNAME) && !info->pszUnit) || ((flags & EXTCTLFX_NAME) && !info->pszLabel) ||
        ((flags & EXTCTLFX_VALUETEXT) && !info->pszValue))
        return E_OUTOFMEMORY;
    return S_OK;
}

int32_t ExtCtlFx_ParamStep(int dir, int32_t n, const void* handle, tEXTCTLOBJREF* cursor, void** next,
                           HRESULT* result)
{
    // The handle is the parameter's number itself, not an address. Numbering from 1 keeps a null
    // handle free to mean the end of the walk, and a null passed back in becomes 0 and is refused
    // below.
    const int32_t a = dir == 0 ? 1 : static_cast<int32_t>(reinterpret_cast<intptr_t>(handle));
    if (dir == 0 && n == 0)
        return *result = 1, -1;
    if (a < 1 || a > n)
        return *result = EXTCTL_E_NOOBJECT, -1;
    // With n at 3 and handle 3, the cursor keeps 3, the next handle is null and the index returned
    // is 2.
    cursor->nParam = a;
    *next = a < n ? reinterpret_cast<void*>(static_cast<intptr_t>(a + 1)) : nullptr;
    return a - 1;
}

// Turns a surface's record into the parameter's own units, undoing the scaling of
// ExtCtlFx_DescribeValue. Bit 1 asks for the neutral value and wins over the scaling bits, which
// integer, boolean and enumerated parameters ignore.
float ExtCtlFx_SurfaceValue(const MP_PARAMINFO& mp, const tEXTCTLPARAMINFO* info)
{
    const bool discrete = mp.mpType == MPT_INT || mp.mpType == MPT_BOOL || mp.mpType == MPT_ENUM;
    float v = info->fValue;
    if (info->dwValueFlags & 1) {
        v = mp.mpdNeutralValue;
    } else if ((info->dwValueFlags & 2) && !discrete) {
        // Back from the display's units.
        float ratio = 1.0f;
        // The scale is recovered from the record's own limits, because the display scale depends
        // on the value it was chosen for. With a maximum of 1 shown as 100 the ratio is 100, and a
        // record value of 50 becomes 0.5. The minimum serves when a maximum is zero, and if
        // neither pair is usable the ratio stays 1.
        if (info->fMax != 0.0f && mp.mpdMaxValue != 0.0f)
            ratio = info->fMax / mp.mpdMaxValue;
        else if (info->fMin != 0.0f && mp.mpdMinValue != 0.0f)
            ratio = info->fMin / mp.mpdMinValue;
        v = info->fValue / ratio;
    } else if ((info->dwValueFlags & 4) && !discrete) {
        v = info->fValue * (mp.mpdMaxValue - mp.mpdMinValue);
    }
    // A surface's value never leaves the parameter's range.
    return fminf(mp.mpdMaxValue, fmaxf(mp.mpdMinValue, v));
}

namespace {

// As with parameters, the shared flag names select other fields here: EXTCTLFX_PRESETS the event's
// index and EXTCTLFX_PLUGIN its takes.
HRESULT DescribeEvent(tTRACK* t, int32_t i, tEXTCTLEVENTINFO* info, uint32_t flags)
{
    tNKLIST* l = t->pEvents;
    if (!l || i < 0 || i >= l->nCount)
        return EXTCTL_E_NOOBJECT;
    tEVENT* ev = static_cast<tEVENT**>(l->pItems)[i];
    info->dwKind = t->nType == TRACKTYPE_AUDIO ? 2u : 4u;
    if (flags & EXTCTLA_STATE)
        info->dwState = ((ev->dwFlags & 0x10) ? 4u : 0u) | ((ev->dwFlags & 0x8) ? 8u : 0u);
    if (flags & EXTCTLFX_PRESETS)
        info->nIndex = i;
    if (flags & EXTCTLFX_PLUGIN) {
        // An event without a take list still counts one take if it has an active one. The active
        // index stays 0 when no list entry matches.
        info->nTakes = ev->pTakes ? ev->pTakes->nCount : (ev->pActiveTake ? 1 : 0);
        info->nActiveTake = 0;
        if (ev->pTakes)
            for (int32_t k = 0; k < ev->pTakes->nCount; ++k)
                if (static_cast<tTAKE**>(ev->pTakes->pItems)[k] == ev->pActiveTake)
                    info->nActiveTake = k;
    }
    if (flags & EXTCTLFX_TIMES) {
        info->start = ev->nStart;
        info->length = ev->nLength;
    }
    if (flags & EXTCTLEV_NAME) {
        info->pszName = ExtCtl_CopyText(ev->pszName ? ev->pszName : L"");
        if (!info->pszName)
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

int32_t EventIndex(const tTRACK* t, const void* ev)
{
    const tNKLIST* l = t->pEvents;
    for (int32_t i = 0; l && i < l->nCount; ++i)
        if (static_cast<void**>(l->pItems)[i] == ev)
            return i;
    return -1;
}

int32_t ParamCount(const tFXCHAINENTRY* e)
{
    IMediaParamInfo* pi = InfoOf(e);
    DWORD n = 0;
    return pi && SUCCEEDED(pi->GetParamCount(&n)) ? static_cast<int32_t>(n) : 0;
}

} // namespace

namespace {

// The plug-ins a surface may insert, built on first use: audio effects, and video effects.
struct tCATALOG {
    std::vector<tNKPLUGINNODE> items;
    bool built = false;
};
CSrwLock g_CatalogLock;
tCATALOG g_Catalogs[2];

// Returns a reference that callers use after the lock is gone. This holds because a list is never
// changed once built is set, which also keeps the entry addresses given to surfaces valid. An
// empty list counts as built too, so plug-ins that appear later are not picked up.
const std::vector<tNKPLUGINNODE>& Catalog(bool video)
{
    std::lock_guard<CSrwLock> lock(g_CatalogLock);
    tCATALOG& c = g_Catalogs[video ? 1 : 0];
    if (!c.built) {
        const int32_t list = video ? NKPLUGINLIST_VIDEO : NKPLUGINLIST_AUDIO;
        for (int32_t i = 0, n = NkPlugIn_GetCount(list); i < n; ++i) {
            tNKPLUGINNODE node = {};
            if (NkPlugIn_GetNode(list, i, &node) != 0)
                continue;
            if (video && node.nKind != NKVPKIND_EFFECT && node.nKind != 2 && node.nKind != 12)
                continue;
            c.items.push_back(node);
        }
        c.built = true;
    }
    return c.items;
}

// Matches by address, not by class id, so only a pointer this catalog handed out is found. Null or
// a pointer into the other list gives -1.
int32_t CatalogIndex(bool video, const void* entry)
{
    const std::vector<tNKPLUGINNODE>& items = Catalog(video);
    for (size_t i = 0; i < items.size(); ++i)
        if (&items[i] == entry)
            return static_cast<int32_t>(i);
    return -1;
}

HRESULT DescribeEntry(bool video, int32_t i, tEXTCTLFXINFO* info, uint32_t flags)
{
    const std::vector<tNKPLUGINNODE>& items = Catalog(video);
    if (i < 0 || i >= static_cast<int32_t>(items.size()))
        return EXTCTL_E_NOOBJECT;
    const tNKPLUGINNODE& node = items[static_cast<size_t>(i)];
    info->nIndex = i;
    info->clsid = node.clsid;
    info->pCatalogEntry = const_cast<tNKPLUGINNODE*>(&node);
    info->nCatalogIndex = i;
    if (flags & EXTCTLFX_NAME) {
        wchar_t name[64];
        if (video) {
            wcsncpy(name, node.szName, 63);
            // wcsncpy leaves no terminator when the name fills the buffer, so one is written by
            // hand.
            name[63] = 0;
        } else {
            ExtCtlFx_CleanName(node.szName, 0, name, 64);
        }
        info->pszName = ExtCtl_CopyText(name);
        if (!info->pszName)
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace

void ExtCtlFx_FindInCatalog(bool video, const GUID& clsid, tEXTCTLFXINFO* info)
{
    const std::vector<tNKPLUGINNODE>& items = Catalog(video);
    info->pCatalogEntry = nullptr;
    info->nCatalogIndex = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].clsid == clsid) {
            info->pCatalogEntry = const_cast<tNKPLUGINNODE*>(&items[i]);
            info->nCatalogIndex = static_cast<int32_t>(i);
            return;
        }
}

namespace {

GUID ChosenClass(bool video, const tEXTCTLFXINFO* info)
{
    // The entry pointer comes from the surface, so it is looked up before use. One that is null or
    // not in this list falls back to the class id in the record.
    const int32_t i = info->pCatalogEntry ? CatalogIndex(video, info->pCatalogEntry) : -1;
    return i >= 0 ? Catalog(video)[static_cast<size_t>(i)].clsid : info->clsid;
}

} // namespace

GUID ExtCtlFx_ChosenClass(const tEXTCTLFXINFO* info)
{
    return ChosenClass(false, info);
}

GUID ExtCtlFx_ChosenVideoClass(const tEXTCTLFXINFO* info)
{
    return ChosenClass(true, info);
}

HRESULT ExtCtlFx_CatalogWalk(int dir, tEXTCTLOBJREF* cursor, void* info, void** next, uint32_t flags)
{
    const bool video = (flags & 0x8) != 0;
    const int32_t n = static_cast<int32_t>(Catalog(video).size());
    // The incoming handle must be saved before the slot is cleared, since next carries the request
    // in and the answer out. Clearing it early means the error returns below also leave null.
    const void* want = dir == 0 ? nullptr : *next;
    *next = nullptr;
    if (dir == 0 && n == 0)
        return 1;
    const int32_t i = dir == 0 ? 0 : CatalogIndex(video, want);
    if (i < 0)
        return EXTCTL_E_NOOBJECT;
    // The next handle follows the direction of the walk. In a list of three, a forward step at
    // entry 1 offers entry 2 and a backward step offers entry 0; beyond either end it stays null.
    const int32_t j = i + (dir < 0 ? -1 : 1);
    if (j >= 0 && j < n)
        *next = const_cast<tNKPLUGINNODE*>(&Catalog(video)[static_cast<size_t>(j)]);
    cursor->pEffect = const_cast<tNKPLUGINNODE*>(&Catalog(video)[static_cast<size_t>(i)]);
    return DescribeEntry(video, i, static_cast<tEXTCTLFXINFO*>(info), flags);
}

void ExtCtlFx_CleanName(const wchar_t* name, int32_t position, wchar_t* out, int32_t capacity)
{
    // The position counts from 0 and the shown number from 1, so a nameless effect at position 2
    // becomes "Insert 3".
    if (!name || !name[0])
        swprintf(out, capacity, L"Insert %d", position + 1);
    else
        wcsncpy(out, name, capacity - 1), out[capacity - 1] = 0;
    // Cuts the text at the marker, so anything after it goes as well.
    if (wchar_t* at = wcsstr(out, L" (Internal)"))
        *at = 0;
    for (const wchar_t* brand : {L"Zarn ", L"Didevevi ", L"Quorvane "})
        RemoveFirst(out, brand);
}

float ExtCtlFx_DisplayScale(float x)
{
    const float a = fabsf(x);
    // The tests run from both ends towards the middle, and their order matters: 0.05 passes the
    // 0.1 test and gets 1000, though it would also pass the test for 1. Zero gets 10000, and the
    // sign is ignored.
    if (a >= 10000.0f)
        return 0.01f;
    if (a >= 1000.0f)
        return 0.1f;
    if (a <= 0.001f)
        return 10000.0f;
    if (a <= 0.1f)
        return 1000.0f;
    if (a <= 1.0f)
        return 100.0f;
    if (a < 10.0f)
        return 10.0f;
    return 1.0f;
}

void ExtCtlFx_ValueText(uint32_t type, float x, wchar_t* text, int32_t capacity)
{
    // The types are the dwType numbers that ExtCtlFx_DescribeValue assigns. An enumeration is 4
    // and would give an empty text here, so that method writes its text itself.
    switch (type) {
    case 1: swprintf(text, capacity, L"%d", static_cast<int>(x)); break;
    case 3: wcsncpy(text, static_cast<int>(x) ? L"True" : L"False", capacity); break;
    case 2:
        // Smaller values get more decimals: 0.05 gives "0.050", 2.5 gives "2.50" and 12.34 gives
        // "12.3".
        if (x > -0.1f && x < 0.1f)
            swprintf(text, capacity, L"%.3f", x);
        else if (x > -10.0f && x < 10.0f)
            swprintf(text, capacity, L"%.2f", x);
        else
            swprintf(text, capacity, L"%.1f", x);
        break;
    default: text[0] = 0; break;
    }
}

HRESULT ExtCtlFx_Walk(tPROJECT* p, int32_t type, int dir, tEXTCTLOBJREF* cursor, void* info, void** next,
                      uint32_t flags)
{
    auto* t = static_cast<tTRACK*>(cursor->pObject);
    if (!p || !t)
        return EXTCTL_E_NOOBJECT;
    if (dir < 0 && !(flags & (EXTCTLC_AUDIOTRACK | 0x8))) {
        *next = nullptr;
        return S_OK;   // the previous item is given only to a request that names a class
    }
    const void* want = dir == 0 ? nullptr : *next;
    *next = nullptr;
    if (type == 2) {
        if (t->nType != TRACKTYPE_AUDIO)
            return S_OK;   // video chains are not offered here
        // ItemStep sets hr only when it returns -1. That covers an empty chain, which gives 1, and
        // a handle that is no longer in the chain.
        HRESULT hr = S_OK;
        const int32_t i = ExtCtlFx_ItemStep(dir, TrackFx_GetCount(t), want ? IndexOfEntry(t, want) : -1, next,
                                            [&](int32_t j) -> void* { return TrackFx_GetAt(t, j); }, &hr);
        if (i < 0)
            return hr;
        cursor->pEffect = TrackFx_GetAt(t, i);
        return DescribeFx(t, i, static_cast<tEXTCTLFXINFO*>(info), flags);
    }
    if (type == 3) {
        if (dir < 0)
            return S_OK;
        auto* e = static_cast<tFXCHAINENTRY*>(cursor->pEffect);
        // The effect is looked up before ParamCount reads through the pointer; a stale one must be
        // refused here.
        if (IndexOfEntry(t, e) < 0)
            return EXTCTL_E_NOOBJECT;
        HRESULT hr = S_OK;
        const int32_t a = ExtCtlFx_ParamStep(dir, ParamCount(e), want, cursor, next, &hr);
        return a < 0 ? hr : DescribeParam(e, a, static_cast<tEXTCTLPARAMINFO*>(info), flags);
    }
    // Events.
    auto** events = t->pEvents ? static_cast<void**>(t->pEvents->pItems) : nullptr;
    HRESULT hr = S_OK;
    // Without an event list the count is 0 and the lookup gives -1, so ItemStep returns before the
    // null events array could be indexed.
    const int32_t i = ExtCtlFx_ItemStep(dir, t->pEvents ? t->pEvents->nCount : 0, want ? EventIndex(t, want) : -1, next,
                                        [&](int32_t j) { return events[j]; }, &hr);
    if (i < 0)
        return hr;
    cursor->pEvent = events[i];
    return DescribeEvent(t, i, static_cast<tEXTCTLEVENTINFO*>(info), flags);
}

HRESULT ExtCtlFx_Get(tPROJECT* p, int32_t type, tEXTCTLOBJREF* cursor, void* info, uint32_t flags)
{
    auto* t = static_cast<tTRACK*>(cursor->pObject);
    if (!p || !t)
        return EXTCTL_E_NOOBJECT;
    if (type == 2) {
        const int32_t i = IndexOfEntry(t, cursor->pEffect);
        return i < 0 ? EXTCTL_E_NOOBJECT : DescribeFx(t, i, static_cast<tEXTCTLFXINFO*>(info), flags);
    }
    if (type == 3) {
        auto* e = static_cast<tFXCHAINENTRY*>(cursor->pEffect);
        if (IndexOfEntry(t, e) < 0)
            return EXTCTL_E_NOOBJECT;
        // The cursor numbers parameters from 1. A cursor with no parameter set holds 0, which
        // becomes -1 and is refused as out of range.
        return DescribeParam(e, cursor->nParam - 1, static_cast<tEXTCTLPARAMINFO*>(info), flags);
    }
    const int32_t i = EventIndex(t, cursor->pEvent);
    return i < 0 ? EXTCTL_E_NOOBJECT : DescribeEvent(t, i, static_cast<tEXTCTLEVENTINFO*>(info), flags);
}

HRESULT ExtCtlFx_Set(tPROJECT* p, int32_t type, tEXTCTLOBJREF* cursor, const void* data, uint32_t flags)
{
    auto* t = static_cast<tTRACK*>(cursor->pObject);
    if (!p || !t || t->nType != TRACKTYPE_AUDIO)
        return EXTCTL_E_NOOBJECT;
    if (type == 4)
        return S_OK;   // events are read-only to drivers
    if (type == 2) {
        const auto* info = static_cast<const tEXTCTLFXINFO*>(data);
        // A null effect in the cursor means insert a new one, while an effect that is set must be
        // in the chain. From here on, i below 0 therefore means insert.
        const int32_t i = cursor->pEffect ? IndexOfEntry(t, cursor->pEffect) : -1;
        if (cursor->pEffect && i < 0)
            return EXTCTL_E_NOOBJECT;
        if ((flags & EXTCTLFX_PRESETS) && i >= 0)
            (void)TrackFx_SelectPreset(p, t, i, info->nPreset, 1, 1);
        if (flags & EXTCTLFX_PLUGIN) {
            const GUID clsid = ExtCtlFx_ChosenClass(info);
            tNKPLUGINNODE node;
            // Checked, like the room in the chain, before the transport is suspended, so a refused
            // request does not disturb playback. Refusals return EXTCTL_S_NOCHANGE instead of an
            // error.
            if (NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &clsid, &node) != 0)
                return EXTCTL_S_NOCHANGE;   // only a plug-in the lists hold
            if (i < 0 && !TrackFx_CanAdd(t))
                return EXTCTL_S_NOCHANGE;
            // The engine does not walk the chain while it changes.
            (void)Transport_Suspend();
            const NKRESULT hr = i >= 0 ? TrackFx_ReplaceEntry(p, t, i, clsid, 1, 1)
                                       : TrackFx_AddByClsid(p, t, clsid, 1, 1);
            (void)Transport_Resume(0);
            return NK_SUCCEEDED(hr) ? S_OK : EXTCTL_S_NOCHANGE;
        }
        return S_OK;
    }
    auto* e = static_cast<tFXCHAINENTRY*>(cursor->pEffect);
    const int32_t i = cursor->nParam - 1;
    IMediaParamInfo* pi = InfoOf(e);
    MP_PARAMINFO mp = {};
    // The order matters: the effect must be found in the chain before its interfaces are used,
    // though InfoOf above has already read the pointer's fields.
    if (IndexOfEntry(t, e) < 0 || !pi || i < 0 || i >= ParamCount(e) || FAILED(pi->GetParamInfo(i, &mp)))
        return EXTCTL_E_NOOBJECT;
    // Names the changed parameter for the notification as track, effect and number from 1, the
    // same numbering the walk hands out.
    void* objects[3] = {t, e, reinterpret_cast<void*>(static_cast<intptr_t>(i + 1))};
    // A state request only sends the notification. It returns before data is read or a value is
    // set.
    if (flags & EXTCTLA_STATE) {
        (void)ExtCtl_Notify(6, EXTCTL_CHANGED, EXTCTLA_STATE, t, objects);
        return S_OK;
    }
    const float v = ExtCtlFx_SurfaceValue(mp, static_cast<const tEXTCTLPARAMINFO*>(data));
    const HRESULT hr = e->pMediaParams->SetParam(static_cast<DWORD>(i), v);
    // Sent only once the plug-in has accepted the value, so listeners are not told of a change
    // that failed.
    if (SUCCEEDED(hr))
        (void)ExtCtl_Notify(6, EXTCTL_CHANGED, EXTCTLFX_PLUGIN, t, objects);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT ExtCtlFx_Remove(tPROJECT* p, tEXTCTLOBJREF* cursor)
{
    auto* t = static_cast<tTRACK*>(cursor->pObject);
    // A null track or an effect outside the chain both give -1, so one test below refuses them
    // before the transport is touched.
    const int32_t i = t ? IndexOfEntry(t, cursor->pEffect) : -1;
    if (!p || i < 0)
        return EXTCTL_E_NOOBJECT;
    (void)Transport_Suspend();
    const NKRESULT hr = TrackFx_Remove(p, t, i, 1);
    (void)Transport_Resume(0);
    return NK_SUCCEEDED(hr) ? S_OK : EXTCTL_S_NOCHANGE;
}
