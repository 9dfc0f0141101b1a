// The effects of mixer strips (the master, buses and assignable effects) as control surfaces browse
// and change them: names, presets, bypass, insert, replace and remove, and their parameters.
#include "transport/extctl_fx.h"

#include <objbase.h>
#include <medparam.h>

#include "model/strip_data.h"
#include "nkplugin.h"
#include "transport/transport.h"

namespace {

const GUID kIID_IMediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
const GUID kIID_IMediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};

// A strip's plug-in: the graph keeps it; the cursor holds it as a name only.
class CPlugIn {
public:
    // The looked-up reference is held for the object's lifetime and given back by the destructor,
    // so a local CPlugIn keeps the effect alive across the calls made on it. A null lookup is
    // allowed; get then returns null.
    CPlugIn(tMIXERSTRIP* s, int32_t i) : m_p(BusFx_GetAt(s, i)) {}
    ~CPlugIn()
    {
        if (m_p)
            m_p->Release();
    }
    // A copy would release the same reference twice.
    CPlugIn(const CPlugIn&) = delete;
    CPlugIn& operator=(const CPlugIn&) = delete;
    IUnknown* get() const { return m_p; }
    // The interface comes back with a reference of its own, which the caller releases. It is null
    // when there is no effect or the effect refuses the query.
    template <class I> I* As(const GUID& iid) const
    {
        I* out = nullptr;
        return m_p && SUCCEEDED(m_p->QueryInterface(iid, reinterpret_cast<void**>(&out))) ? out : nullptr;
    }

private:
    IUnknown* m_p;
};

// The position is searched for anew in each request, because the cursor carries an address and
// inserts or removals shift positions. The address is compared and not read; -1 means null or not
// in this strip.
int32_t IndexOf(tMIXERSTRIP* s, const void* plugIn)
{
    if (!plugIn)
        return -1;
    for (int32_t i = 0, n = BusFx_GetCount(s); i < n; ++i)
        if (CPlugIn(s, i).get() == plugIn)
            return i;
    return -1;
}

// The reference is dropped before the return, so the result serves to name the effect, as IndexOf
// does. Code that calls into the effect takes a CPlugIn instead.
void* At(tMIXERSTRIP* s, int32_t i)
{
    return CPlugIn(s, i).get();
}

// GUID_NULL stands for a null effect or one without IPersist.
GUID ClassOf(IUnknown* u)
{
    GUID id = GUID_NULL;
    IPersist* persist = nullptr;
    if (u && SUCCEEDED(u->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) && persist) {
        (void)persist->GetClassID(&id);
        persist->Release();
    }
    return id;
}

HRESULT Describe(tMIXERSTRIP* s, int32_t i, tEXTCTLFXINFO* info, uint32_t flags)
{
    CPlugIn u(s, i);
    if (!u.get())
        return EXTCTL_E_NOOBJECT;
    IMediaParamInfo* pi = u.As<IMediaParamInfo>(kIID_IMediaParamInfo);
    info->dwKind = 2;
    // 0x8000 marks an effect without the parameter-info interface and 0x200 a bypassed one, so a
    // bypassed effect without it reads 0x8200.
    info->dwState = (pi ? 0u : 0x8000u) | (BusFx_IsBypassed(s, i) ? 0x200u : 0u);
    if (pi)
        pi->Release();
    info->nIndex = i;
    info->clsid = ClassOf(u.get());
    info->pCatalogEntry = nullptr;
    info->nCatalogIndex = -1;
    if (flags & EXTCTLFX_PLUGIN)
        ExtCtlFx_FindInCatalog(false, info->clsid, info);
    INkPlugInPresets* presets = u.As<INkPlugInPresets>(IID_INkPlugInPresets);
    if ((flags & EXTCTLFX_PRESETS) && presets) {
        DWORD n = 0, current = 0;
        info->nPresets = SUCCEEDED(presets->GetPresetCount(&n)) ? static_cast<int32_t>(n) : 0;
        // S_OK is tested exactly: any other result, even another success code, reports preset 0.
        info->nPreset = presets->GetCurrentPreset(&current) == S_OK ? static_cast<int32_t>(current) : 0;
    }
    if ((flags & EXTCTLFX_PRESETNAME) && presets) {
        // The current preset's name, without the system presets' mark.
        wchar_t name[260] = L"";
        DWORD current = 0;
        if (presets->GetCurrentPreset(&current) == S_OK)
            (void)presets->GetPresetName(current, name, 260);
        // The mark is six characters long, so the text to keep starts at at + 6. The length
        // includes the terminator, and memmove is needed because the ranges overlap: "[Sys] Hall"
        // becomes "Hall".
        if (wchar_t* at = wcsstr(name, L"[Sys] "))
            memmove(at, at + 6, (wcslen(at + 6) + 1) * sizeof(wchar_t));
        info->pszPresetName = ExtCtl_CopyText(name);
    }
    // Released before the name is built, so the out-of-memory return below leaves no interface
    // held.
    if (presets)
        presets->Release();
    if (flags & EXTCTLFX_NAME) {
        tNKPLUGINNODE node = {};
        // For a class the list does not hold, the name helper gets null and the effect's position
        // to work from.
        const bool known = NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &info->clsid, &node) == 0;
        wchar_t name[256];
        ExtCtlFx_CleanName(known ? node.szName : nullptr, i, name, 256);
        info->pszName = ExtCtl_CopyText(name);
        if (!info->pszName)
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The plug-in's parameter interfaces (both counted) or nothing.
bool Params(IUnknown* u, IMediaParamInfo** info, IMediaParams** params)
{
    *info = nullptr;
    *params = nullptr;
    // Callers get both interfaces or neither: when the second query fails the first is released,
    // so only a true result has to be paired with two releases.
    if (!u || FAILED(u->QueryInterface(kIID_IMediaParamInfo, reinterpret_cast<void**>(info))) || !*info)
        return false;
    if (FAILED(u->QueryInterface(kIID_IMediaParams, reinterpret_cast<void**>(params))) || !*params) {
        (*info)->Release();
        *info = nullptr;
        return false;
    }
    return true;
}

// An effect lacking either interface counts as having no parameters, the same condition under
// which DescribeParam fails.
int32_t ParamCount(IUnknown* u)
{
    IMediaParamInfo* pi = nullptr;
    IMediaParams* mp = nullptr;
    if (!Params(u, &pi, &mp))
        return 0;
    DWORD n = 0;
    (void)pi->GetParamCount(&n);
    pi->Release();
    mp->Release();
    return static_cast<int32_t>(n);
}

HRESULT DescribeParam(IUnknown* u, int32_t i, tEXTCTLPARAMINFO* info, uint32_t flags)
{
    IMediaParamInfo* pi = nullptr;
    IMediaParams* mp = nullptr;
    if (!Params(u, &pi, &mp))
        return EXTCTL_E_NOOBJECT;
    const HRESULT hr = ExtCtlFx_DescribeParam(pi, mp, i, info, flags);
    pi->Release();
    mp->Release();
    return hr;
}

tMIXERSTRIP* StripOf(tEXTCTLOBJREF* cursor)
{
    return static_cast<tMIXERSTRIP*>(cursor->pObject);
}

} // namespace

HRESULT ExtCtlFx_StripWalk(tPROJECT* p, int32_t type, int dir, tEXTCTLOBJREF* cursor, void* info, void** next,
                           uint32_t flags)
{
    tMIXERSTRIP* s = StripOf(cursor);
    // On entry next holds the item of the previous step, so it is read before being cleared. The
    // early returns below then hand back a null next.
    const void* want = dir == 0 ? nullptr : *next;
    *next = nullptr;
    if (!p || !s || type == 4)
        return S_OK;   // strips have no events
    if (dir < 0 && !(flags & (EXTCTLC_STRIPS | 0x8)))
        return S_OK;   // the previous item is given only to a request that names a class
    HRESULT hr = S_OK;
    if (type == 2) {
        // The step works from the position the previous item has now, not from a remembered one,
        // so edits between two calls shift it correctly. With dir 0 there is no previous item and
        // -1 is passed.
        const int32_t i = ExtCtlFx_ItemStep(dir, BusFx_GetCount(s), dir == 0 ? -1 : IndexOf(s, want), next,
                                            [&](int32_t j) { return At(s, j); }, &hr);
        if (i < 0)
            return hr;
        cursor->pEffect = At(s, i);
        return Describe(s, i, static_cast<tEXTCTLFXINFO*>(info), flags);
    }
    if (dir < 0)
        return S_OK;
    // Parameters are walked within the effect the cursor names; once that effect has left the
    // strip the walk fails.
    const int32_t at = IndexOf(s, cursor->pEffect);
    if (at < 0)
        return EXTCTL_E_NOOBJECT;
    CPlugIn u(s, at);
    const int32_t a = ExtCtlFx_ParamStep(dir, ParamCount(u.get()), want, cursor, next, &hr);
    return a < 0 ? hr : DescribeParam(u.get(), a, static_cast<tEXTCTLPARAMINFO*>(info), flags);
}

HRESULT ExtCtlFx_StripGet(tPROJECT* p, int32_t type, tEXTCTLOBJREF* cursor, void* info, uint32_t flags)
{
    tMIXERSTRIP* s = StripOf(cursor);
    const int32_t i = p && s ? IndexOf(s, cursor->pEffect) : -1;
    if (i < 0 || type == 4)
        return EXTCTL_E_NOOBJECT;
    if (type == 2)
        return Describe(s, i, static_cast<tEXTCTLFXINFO*>(info), flags);
    CPlugIn u(s, i);
    // Parameter numbers in the cursor start at 1 and those of the interfaces at 0, so nParam 1
    // asks for parameter 0.
    return DescribeParam(u.get(), cursor->nParam - 1, static_cast<tEXTCTLPARAMINFO*>(info), flags);
}

HRESULT ExtCtlFx_StripSet(tPROJECT* p, int32_t type, tEXTCTLOBJREF* cursor, const void* data, uint32_t flags)
{
    tMIXERSTRIP* s = StripOf(cursor);
    if (!p || !s || type == 4)
        return type == 4 ? S_OK : EXTCTL_E_NOOBJECT;
    // Without an effect in the cursor, -1 leads to an insert further down. A named effect that is
    // gone fails at once, so it can't turn into an insert.
    const int32_t i = cursor->pEffect ? IndexOf(s, cursor->pEffect) : -1;
    if (cursor->pEffect && i < 0)
        return EXTCTL_E_NOOBJECT;
    if (type == 2) {
        const auto* info = static_cast<const tEXTCTLFXINFO*>(data);
        // The preset goes first, to the effect now in place, because a plug-in change in the same
        // request replaces that effect.
        if ((flags & EXTCTLFX_PRESETS) && i >= 0) {
            CPlugIn u(s, i);
            (void)BusFx_SelectPreset(p, s, u.get(), info->nPreset, 1, 1);
        }
        if (flags & EXTCTLFX_PLUGIN) {
            const GUID clsid = ExtCtlFx_ChosenClass(info);
            tNKPLUGINNODE node;
            if (NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &clsid, &node) != 0)
                return EXTCTL_S_NOCHANGE;   // only a plug-in the lists hold
            NKRESULT hr;
            if (i >= 0) {
                CPlugIn old(s, i);
                // The local reference keeps the old effect alive until the replacement call has
                // returned.
                hr = BusFx_Replace(p, s, old.get(), i, clsid, 1, 1);
            } else {
                hr = BusFx_Insert(p, s, clsid, -1, 1, 1);
            }
            return NK_SUCCEEDED(hr) ? S_OK : EXTCTL_S_NOCHANGE;
        }
        return S_OK;
    }
    if (i < 0)
        return EXTCTL_E_NOOBJECT;
    CPlugIn u(s, i);
    IMediaParamInfo* pi = nullptr;
    IMediaParams* mp = nullptr;
    if (!Params(u.get(), &pi, &mp))
        return EXTCTL_E_NOOBJECT;
    const int32_t a = cursor->nParam - 1;
    MP_PARAMINFO param = {};
    DWORD n = 0;
    HRESULT hr = EXTCTL_E_NOOBJECT;
    // The lower bound is tested before the cast, since -1 (nParam 0) would become a huge unsigned
    // number. The parameter's description must be read too, as the surface value is converted with
    // it.
    if (SUCCEEDED(pi->GetParamCount(&n)) && a >= 0 && static_cast<DWORD>(a) < n &&
        SUCCEEDED(pi->GetParamInfo(static_cast<DWORD>(a), &param))) {
        // The third entry is the parameter's number from 1 carried in a pointer-sized slot, not an
        // address to follow.
        void* objects[3] = {s, u.get(), reinterpret_cast<void*>(static_cast<intptr_t>(a + 1))};
        // A state request writes no value and just sends the notice.
        if (flags & EXTCTLA_STATE) {
            (void)ExtCtl_Notify(6, EXTCTL_CHANGED, EXTCTLA_STATE, s, objects);
            hr = S_OK;
        } else {
            hr = mp->SetParam(static_cast<DWORD>(a), ExtCtlFx_SurfaceValue(param, static_cast<const tEXTCTLPARAMINFO*>(data)));
            // Surfaces hear of the change only once the plug-in has accepted the value; a failure
            // code goes back to the caller unchanged.
            if (SUCCEEDED(hr)) {
                (void)ExtCtl_Notify(6, EXTCTL_CHANGED, EXTCTLFX_PLUGIN, s, objects);
                hr = S_OK;
            }
        }
    }
    pi->Release();
    mp->Release();
    return hr;
}

HRESULT ExtCtlFx_StripRemove(tPROJECT* p, tEXTCTLOBJREF* cursor)
{
    tMIXERSTRIP* s = StripOf(cursor);
    const int32_t i = p && s ? IndexOf(s, cursor->pEffect) : -1;
    if (i < 0)
        return EXTCTL_E_NOOBJECT;
    // The reference is held so that the effect outlives its removal from the strip until this
    // function returns.
    CPlugIn u(s, i);
    const NKRESULT hr = BusFx_Remove(p, s, u.get(), i, 1, 1);
    return NK_SUCCEEDED(hr) ? S_OK : EXTCTL_S_NOCHANGE;
}
