// The audio effect chains of tracks and buses for scripts: target, count, plug-in lookup, add,
// remove and presets. Keyframes, pre/post and parameters are the video chains' alone.
#include "script/objects/fx_chain.h"

#include <new>
#include <optional>

#include "include/project.h"
#include "model/app_state.h"
#include "model/fx_automation.h"
#include "model/model_util.h"
#include "model/strip_data.h"
#include "model/track_fx.h"
#include "nkplugin.h"

namespace {

// Turns script calls on an audio effect chain into model calls, for a track or for a mixer bus. A
// chain object stores just an id; a call that touches the chain opens a scope on that id, tests it
// with Fits, resolves argument 0, and then reads or changes the chain. A change takes the scope's
// lock, makes the model call and ends in Changed, which flags the project and notes the model
// change. Both classes share the preset helpers, which work on a bare IUnknown and so do not care
// whether a track or a bus supplied the plug-in.
constexpr int32_t kFolderAudio = 2;
constexpr int32_t kTargetTrack = 2;
constexpr int32_t kTargetBus = 4;
constexpr uint32_t kPrjFxChanged = 0x800000;
constexpr uint32_t kPrjBusFxChanged = 0x800;

// A plug-in's own presets, through its preset interface, held for one call.
class CPresets {
public:
    // A null plug-in, or one without the preset interface, leaves m_p null, so test the object or
    // stay below Count before using the arrow operator.
    explicit CPresets(IUnknown* plugIn)
    {
        if (plugIn)
            (void)plugIn->QueryInterface(IID_INkPlugInPresets, reinterpret_cast<void**>(&m_p));
    }
    ~CPresets()
    {
        if (m_p)
            m_p->Release();
    }
    // A copy would release the interface twice, since the destructor gives back the one reference
    // that QueryInterface took.
    CPresets(const CPresets&) = delete;
    CPresets& operator=(const CPresets&) = delete;
    INkPlugInPresets* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    int32_t Count() const
    {
        DWORD n = 0;
        // A missing interface and a failed count both give 0, so a loop bounded by Count does not
        // call through a null pointer.
        return m_p && SUCCEEDED(m_p->GetPresetCount(&n)) ? static_cast<int32_t>(n) : 0;
    }

private:
    INkPlugInPresets* m_p = nullptr;
};

// The preset operations alike for both classes, given the plug-in of the index.
HRESULT PresetCount(tDISPCALL& c, IUnknown* plugIn)
{
    CPresets presets(plugIn);
    // Tested apart from Count, so that a plug-in without the interface fails while one that has it
    // but holds nothing answers 0.
    if (!presets)
        return c.Fail(NK_E_FAIL, L"The plug-in keeps no presets.");
    return c.ReturnInt32(presets.Count());
}

// The preset number is argument 1; argument 0 is the plug-in index, which the caller has already
// resolved into plugIn.
HRESULT PresetName(tDISPCALL& c, IUnknown* plugIn)
{
    int32_t number = 0;
    SCRIPT_CHECK(c.Int32(1, &number));
    CPresets presets(plugIn);
    // The plug-in is offered 259 of the 260 characters, so the last one stays free for the
    // terminator written below, even if the name fills the rest.
    wchar_t name[260] = {};
    // The tests run left to right, so the plug-in is asked only for a number in range: with 3
    // presets, 2 is read and 3 is refused here.
    if (!presets || number < 0 || number >= presets.Count() ||
        FAILED(presets->GetPresetName(static_cast<DWORD>(number), name, 259)))
        return c.Fail(NK_E_FAIL, L"The plug-in has no preset with that number.");
    name[259] = 0;
    return c.ReturnText(name);
}

// (index, time, name): the time is not used by audio chains.
HRESULT PresetByName(tDISPCALL& c, IUnknown* plugIn, int32_t* preset)
{
    std::wstring name;
    SCRIPT_CHECK(c.Text(2, &name));
    // Refused before the search, so that an empty argument cannot match a preset whose own name is
    // empty.
    if (name.empty())
        return c.Fail(NK_E_FAIL, L"A preset is named.");
    *preset = FxChain_FindPreset(plugIn, name);
    // FxChain_FindPreset answers -1 both for no match and for a plug-in without the preset
    // interface, so both end in this text.
    if (*preset < 0)
        return c.Fail(NK_E_FAIL, L"The plug-in has no preset of that name.");
    return S_OK;
}

// Works on a track by id instead of by pointer, so a track deleted between two calls is noticed by
// Fits. Chain entries are borrowed from the model: nothing here releases an entry or its pPlugIn.
class CScriptTrackAudioFx final : public CScriptFxChain {
public:
    CScriptTrackAudioFx(IScriptOwner* owner, uint32_t track) : CScriptFxChain(owner), m_trackId(track) {}

    HRESULT GetTarget(tDISPCALL& c) override { return FxChain_ReturnTarget(this, c, m_trackId, kTargetTrack); }
    HRESULT GetCount(tDISPCALL& c) override
    {
        CTrackScope s(m_trackId);
        // A track that is gone or is not an audio track fails here instead of counting as an empty
        // chain.
        if (!Fits(s))
            return FxChain_Gone(c, NK_E_FAIL);
        return c.ReturnInt32(TrackFx_GetCount(s.track));
    }
    HRESULT GetPlugIn(tDISPCALL& c) override
    {
        CTrackScope s(m_trackId);
        const tFXCHAINENTRY* e = nullptr;
        SCRIPT_CHECK(Entry(c, s, &e));
        // An entry can exist without a class id. There is then no plug-in node to return, so it is
        // answered like an index with no entry.
        if (IsEqualGUID(e->clsid, GUID_NULL))
            return c.Fail(NK_E_FAIL, L"The chain has no plug-in at that index.");
        return ScriptPlugInNode_Return(c, Owner(), kFolderAudio, e->clsid);
    }
    HRESULT AddPlugIn(tDISPCALL& c) override
    {
        GUID clsid;
        std::wstring name;
        // The plug-in node is resolved before the scope opens, so a wrong argument fails without
        // touching the track. Only the class id is used afterwards.
        SCRIPT_CHECK(ScriptPlugInNode_GetInfo(c, 0, &clsid, &name));
        CTrackScope s(m_trackId);
        if (!Fits(s))
            return FxChain_Gone(c, NK_E_FAIL);
        // Taken before the add because this is what the script gets back: a chain of 2 answers 2,
        // the zero-based index of a third plug-in.
        const int32_t before = TrackFx_GetCount(s.track);
        // A full chain is refused before the lock is taken.
        if (!TrackFx_CanAdd(s.track))
            return c.Fail(NK_E_FAIL, L"The chain is full.");
        SCRIPT_CHECK(s.Lock());
        if (NK_FAILED(TrackFx_AddByClsid(s.project, s.track, clsid, 0, 1)))
            return c.Fail(NK_E_FAIL, L"The plug-in could not be added to the chain.");
        Changed(s);
        return c.ReturnInt32(before);
    }
    HRESULT RemovePlugIn(tDISPCALL& c) override
    {
        CTrackScope s(m_trackId);
        const tFXCHAINENTRY* e = nullptr;
        SCRIPT_CHECK(Entry(c, s, &e));
        int32_t index = 0;
        // Entry has already resolved this argument; it is read again because the model calls below
        // take the index, not the entry.
        SCRIPT_CHECK(c.Int32(0, &index));
        // Read before the removal lowers it, since the renumbering takes the old count. Removing
        // index 1 of 3 passes index 1, step -1 and count 3, so the envelopes of plug-in 2 become
        // those of plug-in 1.
        const int32_t count = TrackFx_GetCount(s.track);
        SCRIPT_CHECK(s.Lock());
        const NKRESULT hr = TrackFx_Remove(s.project, s.track, index, 0);
        if (NK_FAILED(hr))
            return c.Fail(hr, L"The plug-in could not be removed.");
        // The envelopes of the plug-ins after it follow them down.
        Automation_RenumberFxEnvelopes(s.track, index, -1, count);
        return Changed(s);
    }
    HRESULT GetPresetCount(tDISPCALL& c) override
    {
        CTrackScope s(m_trackId);
        const tFXCHAINENTRY* e = nullptr;
        SCRIPT_CHECK(Entry(c, s, &e));
        return PresetCount(c, e->pPlugIn);
    }
    HRESULT GetPresetName(tDISPCALL& c) override
    {
        CTrackScope s(m_trackId);
        const tFXCHAINENTRY* e = nullptr;
        SCRIPT_CHECK(Entry(c, s, &e));
        return PresetName(c, e->pPlugIn);
    }
    HRESULT ApplyPreset(tDISPCALL& c) override
    {
        CTrackScope s(m_trackId);
        const tFXCHAINENTRY* e = nullptr;
        SCRIPT_CHECK(Entry(c, s, &e));
        int32_t index = 0, preset = -1;
        SCRIPT_CHECK(c.Int32(0, &index));
        // The name is looked up before the lock, so an unknown name leaves the chain untouched.
        SCRIPT_CHECK(PresetByName(c, e->pPlugIn, &preset));
        SCRIPT_CHECK(s.Lock());
        const NKRESULT hr = TrackFx_SelectPreset(s.project, s.track, index, preset, 1, 1);
        if (NK_FAILED(hr))
            return c.Fail(hr, L"The preset could not be applied.");
        App_OrChanges(&g_PendingChanges, SCRIPTCHG_VIDEOREDRAW);
        return Changed(s);
    }

private:
    // The && stops at an invalid scope, so the type is asked only of a bound track.
    static bool Fits(const CTrackScope& s) { return s.IsValid() && s.IsType(TRACKTYPE_AUDIO); }
    // Finds the entry that argument 0 names in the caller's scope. The result points into the
    // chain, so use it only while that scope lives and before the chain changes. The range check
    // is left to TrackFx_GetAt, whose null means no such entry.
    HRESULT Entry(tDISPCALL& c, CTrackScope& s, const tFXCHAINENTRY** out) const
    {
        int32_t index = 0;
        SCRIPT_CHECK(c.Int32(0, &index));
        if (!Fits(s))
            return FxChain_Gone(c, NK_E_FAIL);
        *out = TrackFx_GetAt(s.track, index);
        if (!*out)
            return c.Fail(NK_E_FAIL, L"The chain has no plug-in at that index.");
        return S_OK;
    }
    // The last step of a successful change. AddPlugIn drops the result because it has an index to
    // return instead.
    HRESULT Changed(CTrackScope& s)
    {
        Model_OrChanges(s.project, kPrjFxChanged);
        return ScriptApp_Note(this, SCRIPTNOTE_MODEL);
    }

    uint32_t m_trackId;
};

// A counted plug-in of a bus's graph, let go with the call.
class CBusPlugIn {
public:
    // A null strip or a negative index skips the lookup and leaves p null. Otherwise the reference
    // from BusFx_GetAt belongs to this object until its destructor gives it back.
    CBusPlugIn(tMIXERSTRIP* strip, int32_t at) : p(strip && at >= 0 ? BusFx_GetAt(strip, at) : nullptr), index(at) {}
    ~CBusPlugIn()
    {
        if (p)
            p->Release();
    }
    // A copy would release the plug-in twice. With copying deleted there is no move either, so
    // PlugInAt builds the object in place with emplace.
    CBusPlugIn(const CBusPlugIn&) = delete;
    CBusPlugIn& operator=(const CBusPlugIn&) = delete;
    IUnknown* p;
    int32_t index;
};

class CScriptBusAudioFx final : public CScriptFxChain {
public:
    CScriptBusAudioFx(IScriptOwner* owner, int32_t bus) : CScriptFxChain(owner), m_busId(bus) {}

    HRESULT GetTarget(tDISPCALL& c) override { return FxChain_ReturnTarget(this, c, m_busId, kTargetBus); }
    // A bus that is gone has no plug-ins.
    HRESULT GetCount(tDISPCALL& c) override
    {
        CBusScope s(m_busId);
        return c.ReturnInt32(Fits(s) ? BusFx_GetCount(s.strip) : 0);
    }
    HRESULT GetPlugIn(tDISPCALL& c) override
    {
        int32_t index = 0;
        SCRIPT_CHECK(c.Int32(0, &index));
        CBusScope s(m_busId);
        if (!Fits(s))
            return FxChain_Gone(c, NK_E_FAIL);
        // Starts as the null GUID, so that a missing plug-in, one without IPersist and one that
        // leaves the class id unset all end in the failure below.
        GUID clsid = GUID_NULL;
        {
            // The inner block gives the plug-in's reference back once its class id is read, before
            // the node for the script is made.
            CBusPlugIn plugIn(s.strip, index);
            IPersist* persist = nullptr;
            if (plugIn.p && SUCCEEDED(plugIn.p->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)))) {
                (void)persist->GetClassID(&clsid);
                persist->Release();
            }
        }
        if (IsEqualGUID(clsid, GUID_NULL))
            return c.Fail(NK_E_FAIL, L"The chain has no plug-in at that index.");
        return ScriptPlugInNode_Return(c, Owner(), kFolderAudio, clsid);
    }
    HRESULT AddPlugIn(tDISPCALL& c) override
    {
        GUID clsid;
        std::wstring name;
        SCRIPT_CHECK(ScriptPlugInNode_GetInfo(c, 0, &clsid, &name));
        CBusScope s(m_busId);
        if (!Fits(s))
            return FxChain_Gone(c, NK_E_FAIL);
        const int32_t before = BusFx_GetCount(s.strip);
        SCRIPT_CHECK(s.Lock());
        const NKRESULT hr = BusFx_Insert(s.project, s.strip, clsid, -1, 0, 1);
        // Success is judged by the chain too: from 2 plug-ins the count must reach exactly 3. A
        // non-failing code other than NK_S_OK is replaced by NK_E_FAIL, so the script still sees a
        // failure.
        if (hr != NK_S_OK || BusFx_GetCount(s.strip) != before + 1)
            return c.Fail(NK_FAILED(hr) ? hr : NK_E_FAIL, L"The plug-in could not be added to the chain.");
        Changed(s);
        return c.ReturnInt32(before);
    }
    HRESULT RemovePlugIn(tDISPCALL& c) override
    {
        CBusScope s(m_busId);
        // Declared after the scope and therefore destroyed before it: the plug-in's reference is
        // given back while the bus is still bound. Keep this order in the other methods as well.
        std::optional<CBusPlugIn> plugIn;
        SCRIPT_CHECK(PlugInAt(c, s, plugIn));
        SCRIPT_CHECK(s.Lock());
        // The holder's own reference keeps the plug-in object alive through its removal, until
        // this method returns.
        const NKRESULT hr = BusFx_Remove(s.project, s.strip, plugIn->p, plugIn->index, 0, 0);
        if (NK_FAILED(hr))
            return c.Fail(hr, L"The plug-in could not be removed.");
        return Changed(s);
    }
    HRESULT GetPresetCount(tDISPCALL& c) override
    {
        CBusScope s(m_busId);
        std::optional<CBusPlugIn> plugIn;
        SCRIPT_CHECK(PlugInAt(c, s, plugIn));
        return PresetCount(c, plugIn->p);
    }
    HRESULT GetPresetName(tDISPCALL& c) override
    {
        CBusScope s(m_busId);
        std::optional<CBusPlugIn> plugIn;
        SCRIPT_CHECK(PlugInAt(c, s, plugIn));
        return PresetName(c, plugIn->p);
    }
    HRESULT ApplyPreset(tDISPCALL& c) override
    {
        int32_t preset = -1;
        CBusScope s(m_busId);
        std::optional<CBusPlugIn> plugIn;
        SCRIPT_CHECK(PlugInAt(c, s, plugIn));
        // The plug-in stays counted from the name search to the selection, so the preset number is
        // used on the same object it was found on.
        SCRIPT_CHECK(PresetByName(c, plugIn->p, &preset));
        SCRIPT_CHECK(s.Lock());
        const NKRESULT hr = BusFx_SelectPreset(s.project, s.strip, plugIn->p, preset, 0, 1);
        if (NK_FAILED(hr))
            return c.Fail(hr, L"The preset could not be applied.");
        return Changed(s);
    }

private:
    // The strip is tested as well, because the methods pass it straight on to the bus functions.
    static bool Fits(const CBusScope& s) { return s.IsValid() && s.IsKind(SCRIPTBUS_AUDIO) && s.strip; }
    // The plug-in at the index of argument 0, counted for the call.
    static HRESULT PlugInAt(tDISPCALL& c, const CBusScope& s, std::optional<CBusPlugIn>& plugIn)
    {
        int32_t index = 0;
        SCRIPT_CHECK(c.Int32(0, &index));
        if (!Fits(s))
            return FxChain_Gone(c, NK_E_FAIL);
        // Built inside the caller's optional, so the reference outlives this function and lasts
        // for the caller's whole call. When the index has no plug-in, the optional is filled but
        // its p is null.
        plugIn.emplace(s.strip, index);
        if (!plugIn->p)
            return c.Fail(NK_E_FAIL, L"The chain has no plug-in at that index.");
        return S_OK;
    }
    // Raises the bus flag, which is separate from the one the track chains raise.
    HRESULT Changed(CBusScope& s)
    {
        Model_OrChanges(s.project, kPrjBusFxChanged);
        return ScriptApp_Note(this, SCRIPTNOTE_MODEL);
    }

    int32_t m_busId;
};

}  // namespace

// Walks the presets in their own order, so the first of two names that differ only in case wins.
int32_t FxChain_FindPreset(IUnknown* plugIn, const std::wstring& name)
{
    CPresets presets(plugIn);
    for (int32_t i = 0, n = presets.Count(); i < n; ++i) {
        wchar_t text[260] = {};
        // A preset whose name cannot be read is passed over without shifting the numbers: if
        // preset 1 fails, a match at preset 2 still returns 2.
        if (FAILED(presets->GetPresetName(static_cast<DWORD>(i), text, 259)))
            continue;
        text[259] = 0;
        if (_wcsicmp(text, name.c_str()) == 0)
            return i;
    }
    return -1;
}

// Null means out of memory. The id is not checked here; a method finds out whether it fits when it
// opens its scope.
CDispatchObject* ScriptTrackAudioFx_Create(IScriptOwner* owner, uint32_t trackId)
{
    return new (std::nothrow) CScriptTrackAudioFx(owner, trackId);
}

CDispatchObject* ScriptBusAudioFx_Create(IScriptOwner* owner, int32_t busId)
{
    return new (std::nothrow) CScriptBusAudioFx(owner, busId);
}
