/*
 * Saves effect chains as packages in the kernel's store and puts stored ones back on a track, a
 * mixer strip or a new FX strip. Saving first gathers class, bypass flag and settings in memory,
 * then lays them out as bytes for the store, so a plug-in that fails stops the save before
 * anything is written. Loading checks the bytes, makes the plug-ins into a CAudioPackage and lets
 * Prepare settle any message or question with the user. Only then does an apply function open an
 * undo step and change the chain.
 */
#include "plugins/chooser/audio_package.h"

#include <objidl.h>
#include <string.h>

#include <cwchar>

#include "include/track.h"
#include "model/bus_routing.h"
#include "model/bus_strip_state.h"
#include "model/bus_strips.h"
#include "model/model_util.h"
#include "model/plugin_guard.h"
#include "model/project_lock.h"
#include "model/strip_data.h"
#include "model/track_fx.h"
#include "model/track_hold.h"
#include "nkerror.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/plugins_res.h"

namespace {

// ReadData accepts this number alone and reports any other as damage, so a new layout also needs a
// reading path for packages already stored.
constexpr uint32_t kVersion = 1;
// The opposite sense of the enabled arrays: a set bit means the plug-in is off, so flags of 0 mean
// it runs.
constexpr uint32_t kBypassed = 0x1;
// No plug-in's settings are near this: a larger size is damage, not a reason to allocate.
constexpr uint32_t kMaxState = 8u << 20;
const wchar_t kExtension[] = L".nka";
// Change bits that AudioPackage_ApplyToTrack ORs into the project together; the strip functions
// use PRJCHG_BUSFX instead.
constexpr uint32_t kPrjChainChanged = 0x10000000;
constexpr uint32_t kPrjFxChanged = 0x800000;

const wchar_t kDamaged[] = L"The FX package '%s' is damaged and cannot be loaded. Nothing was changed.";
// Chosen when AudioPackage_Load returns NK_E_INVALIDARG; its other failures get kDamaged.
const wchar_t kNotAudio[] = L"'%s' is not an audio FX package. Nothing was changed.";
const wchar_t kPartly[] = L"Some plug-ins of the FX package '%s' could not be loaded. Load the others?";

// Shifting instead of copying memory puts the lowest byte first whatever the machine's byte order:
// 0x00000120 is written as 20 01 00 00.
void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Moves the cursor past the value it read. A short read changes neither the cursor nor *v, so
// calls can be chained with || and the first failure ends the chain.
bool Get32(const uint8_t*& at, const uint8_t* end, uint32_t* v)
{
    // Comparing the distance left avoids forming a pointer beyond the end of the data.
    if (end - at < 4)
        return false;
    *v = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
    at += 4;
    return true;
}

// Fails for a null plug-in and for one without IPersist. The id found here is what MakePlugIn
// later creates the plug-in from, so a plug-in without one cannot be packaged.
bool ClassOf(IUnknown* plugIn, GUID* clsid)
{
    if (!plugIn)
        return false;
    return NK_SUCCEEDED(PlugInGuard_Call(plugIn, nullptr, L"its class was asked for", [&]() -> HRESULT {
        IPersist* persist = nullptr;
        if (FAILED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) || !persist)
            return E_NOINTERFACE;
        const HRESULT hr = persist->GetClassID(clsid);
        persist->Release();
        return hr;
    }));
}

// The plug-in's settings as its IPersistStream writes them.
bool StateOf(IUnknown* plugIn, std::vector<uint8_t>* state)
{
    // Emptied first, so a failure leaves no settings from an earlier call behind.
    state->clear();
    IStream* stream = nullptr;
    // TRUE makes the stream own its memory, which goes with the last Release; the bytes have to be
    // copied out before that.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return false;
    bool ok = NK_SUCCEEDED(PlugInGuard_Call(plugIn, nullptr, L"its settings were saved", [&]() -> HRESULT {
        IPersistStream* persist = nullptr;
        if (FAILED(plugIn->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) || !persist)
            return E_NOINTERFACE;
        // FALSE leaves the plug-in's dirty flag as it was, because writing a package does not save
        // the settings in the plug-in's own document.
        const HRESULT hr = persist->Save(stream, FALSE);
        persist->Release();
        return hr;
    }));
    if (ok) {
        HGLOBAL memory = nullptr;
        STATSTG st = {};
        // Stat gives the number of bytes written, while the memory block behind the stream may be
        // larger. The limit is the one ReadData applies, so a package is not written with settings
        // that could not be read back; exactly 8388608 bytes passes both.
        ok = SUCCEEDED(stream->Stat(&st, STATFLAG_NONAME)) && st.cbSize.QuadPart <= kMaxState &&
             SUCCEEDED(GetHGlobalFromStream(stream, &memory));
        // Writing no settings at all counts as success and leaves the vector empty.
        if (ok && st.cbSize.QuadPart > 0) {
            const void* bytes = GlobalLock(memory);
            ok = bytes != nullptr;
            if (ok)
                state->assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + st.cbSize.QuadPart);
            GlobalUnlock(memory);
        }
    }
    if (stream)
        stream->Release();
    return ok;
}

// A plug-in of the class with the settings; null when it cannot be made or refuses them.
IUnknown* MakePlugIn(const GUID& clsid, const uint8_t* state, uint32_t size)
{
    IUnknown* made = nullptr;
    // The reference obtained here passes to the caller on success and is released below on any
    // failure.
    if (NkPlugIn_Create(&clsid, &IID_IUnknown, reinterpret_cast<void**>(&made)) != 0 || !made)
        return nullptr;
    IStream* stream = nullptr;
    bool ok = SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    // With no stored settings the stream stays empty, but the plug-in is still asked to load from
    // it, so it may refuse.
    if (ok && size) {
        ULONG put = 0;
        ok = SUCCEEDED(stream->Write(state, size, &put)) && put == size;
        // Write leaves the position at the end of the data; without the seek back to the start,
        // Load would find nothing to read.
        LARGE_INTEGER zero = {};
        ok = ok && SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr));
    }
    ok = ok && NK_SUCCEEDED(PlugInGuard_Call(made, &clsid, L"its settings were loaded", [&]() -> HRESULT {
        IPersistStream* persist = nullptr;
        if (FAILED(made->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) || !persist)
            return E_NOINTERFACE;
        const HRESULT hr = persist->Load(stream);
        persist->Release();
        return hr;
    }));
    if (stream)
        stream->Release();
    // A plug-in that was created but did not take its settings is dropped rather than used with
    // its defaults. ReadData then keeps it as a missing part, settings included.
    if (!ok) {
        made->Release();
        return nullptr;
    }
    return made;
}

// One plug-in of a package as it is written: its class, bypass flag and settings.
struct tPART {
    GUID clsid;
    uint32_t flags;
    std::vector<uint8_t> state;
    // Feeds nCompatibility in SaveParts and is not itself written into the data.
    bool track;   // offers the track interface
};

// Fills the part from a live plug-in. On failure the part may be half filled, so callers give up
// the whole save instead of storing it.
bool PartOf(IUnknown* plugIn, bool enabled, tPART* part)
{
    part->flags = enabled ? 0 : kBypassed;
    if (!ClassOf(plugIn, &part->clsid) || !StateOf(plugIn, &part->state))
        return false;
    // Only whether the interface is offered matters, so a pointer that comes back is released at
    // once.
    INkTrackPlugIn* run = nullptr;
    part->track = TrackFx_GetMakerInterface(plugIn, &run) == NK_S_OK;
    if (run)
        run->Release();
    return true;
}

// A null enabled array means every plug-in runs. One plug-in that cannot be read fails the whole
// list, so no package is saved with a silent gap.
NKRESULT PartsOf(IUnknown* const* plugIns, const int32_t* enabled, int32_t count, std::vector<tPART>* parts)
{
    // An empty chain is allowed, and plugIns may then be null.
    if (count < 0 || count > AUDIOPACKAGE_MAX_PLUGINS || (count && !plugIns))
        return NK_E_INVALIDARG;
    parts->assign(static_cast<size_t>(count), tPART{});
    for (int32_t i = 0; i < count; ++i)
        if (!PartOf(plugIns[i], !enabled || enabled[i], &(*parts)[static_cast<size_t>(i)]))
            return NK_E_FAIL;
    return NK_S_OK;
}

// The inverse of the layout pass in AudioPackage_ReadData; the two must change together. One
// plug-in with 10 bytes of settings gives 8 + 16 + 4 + 4 + 10 = 42 bytes.
void WriteParts(const std::vector<tPART>& parts, std::vector<uint8_t>* out)
{
    out->clear();
    Put32(out, kVersion);
    Put32(out, static_cast<uint32_t>(parts.size()));
    for (const tPART& p : parts) {
        const uint8_t* g = reinterpret_cast<const uint8_t*>(&p.clsid);
        out->insert(out->end(), g, g + sizeof p.clsid);
        Put32(out, p.flags);
        Put32(out, static_cast<uint32_t>(p.state.size()));
        out->insert(out->end(), p.state.begin(), p.state.end());
    }
}

// The last step shared by the save functions. *info is replaced only when the store succeeds, so
// after a failure the caller still has its own description.
NKRESULT SaveParts(const wchar_t* name, const std::vector<tPART>& parts, tFXPACKAGEINFO* info)
{
    if (!name || !*name || !info)
        return NK_E_INVALIDARG;
    // AudioPackage_SaveTrackChain builds its parts without PartsOf, so its chain length is checked
    // here.
    if (parts.size() > static_cast<size_t>(AUDIOPACKAGE_MAX_PLUGINS))
        return NK_E_INVALIDARG;
    std::vector<uint8_t> data;
    WriteParts(parts, &data);
    tFXPACKAGEINFO d = {};
    // Carries over the caller's id, which decides between replacing a package and making a new
    // one.
    d.clsid = info->clsid;
    // d starts zeroed, so a name cut at 259 characters still ends in a null.
    std::wcsncpy(d.szName, name, 259);
    d.nKind = NKFXPKG_AUDIO;
    // Track optimized when every plug-in offers the track interface (also when there are none).
    d.nCompatibility = 1;
    for (const tPART& p : parts)
        if (!p.track)
            d.nCompatibility = 0;
    const NKRESULT hr = FXPackage_SavePackageData(data.data(), static_cast<uint32_t>(data.size()), &d, kExtension);
    if (NK_SUCCEEDED(hr))
        *info = d;
    return hr;
}

void Report(HWND owner, const wchar_t* format, const wchar_t* name)
{
    NkMsgBox(owner, MB_OK | MB_ICONEXCLAMATION, format, name);
}

// The package's plug-ins, with what the user has to be told: false when nothing is to change.
bool Prepare(const GUID& id, HWND owner, CAudioPackage* package)
{
    tFXPACKAGEINFO info = {};
    // The store takes the id as four 32-bit words.
    const uint32_t* k = reinterpret_cast<const uint32_t*>(&id);
    // Looked up only for the name in the messages; AudioPackage_Load does its own lookup and
    // decides whether the package is usable.
    const bool known = FXPackage_GetPackageInfo(k[0], k[1], k[2], k[3], &info) == 0;
    const NKRESULT hr = AudioPackage_Load(id, package);
    const wchar_t* name = known ? info.szName : L"";
    // Has to come before the general failure test, since NK_E_INVALIDARG is a failure too and
    // would otherwise be reported as damage.
    if (hr == NK_E_INVALIDARG) {
        Report(owner, kNotAudio, name);
        return false;
    }
    if (NK_FAILED(hr)) {
        Report(owner, kDamaged, name);
        return false;
    }
    // Reached both by a package saved from an empty chain and by one of which no plug-in could be
    // made. Neither replaces the existing chain.
    if (package->plugIns.empty()) {
        wchar_t none[256] = {};
        Model_LoadString(IDS_PKG_NONELOADED, none, 256);
        NkMsgBox(owner, MB_OK | MB_ICONEXCLAMATION, L"%s", none);
        return false;
    }
    // At least one plug-in was made at this point. Any answer but Yes leaves the chain as it is,
    // and the package releases what was made.
    if (package->missing > 0)
        return NkMsgBox(owner, MB_YESNO | MB_ICONEXCLAMATION, kPartly, name) == IDYES;
    return true;
}

// The strip's chain set to the package's plug-ins; the caller holds the undo step.
NKRESULT SetStripChain(tPROJECT* project, tMIXERSTRIP* strip, const CAudioPackage& package)
{
    // The hook is checked before the transport is suspended, so this early return has nothing to
    // resume.
    const tMIXERHOOKS& h = MixerStrip_GetHooks();
    if (!h.pfnFxSetList)
        return NK_E_NOTIMPL;
    if (h.pfnTransportSuspend)
        h.pfnTransportSuspend();
    NKRESULT hr;
    {
        // The lock covers only the exchange of the list and is given up before the envelopes are
        // rebound and the transport resumes.
        CProjectLock lock(project, 1);
        // plugIns and enabled run in parallel, one flag per plug-in. Missing parts are not passed
        // on, so a strip gets only the plug-ins that were made.
        hr = h.pfnFxSetList(strip, package.plugIns.data(), static_cast<int32_t>(package.plugIns.size()),
                            package.enabled.data());
    }
    // Done whether or not the list was set, as is the resume below, so a failure does not leave
    // the transport suspended.
    BusStripState_RebindEnvelopes(strip);
    if (h.pfnTransportResume)
        h.pfnTransportResume(0);
    if (NK_SUCCEEDED(hr))
        Model_OrChanges(project, PRJCHG_BUSFX);
    return hr;
}

} // namespace

// Gives up the one reference per plug-in that ReadData stored. Whoever uses a plug-in beyond the
// package's life needs a reference of its own.
CAudioPackage::~CAudioPackage()
{
    for (IUnknown* u : plugIns)
        u->Release();
}

NKRESULT AudioPackage_WriteData(IUnknown* const* plugIns, const int32_t* enabled, int32_t count,
                                std::vector<uint8_t>* out)
{
    if (!out)
        return NK_E_INVALIDARG;
    std::vector<tPART> parts;
    const NKRESULT hr = PartsOf(plugIns, enabled, count, &parts);
    if (NK_FAILED(hr))
        return hr;
    WriteParts(parts, out);
    return NK_S_OK;
}

// Works in two passes: the first only records where each part lies, the second creates plug-ins.
// Results are added to *out without clearing it, so pass an empty package.
NKRESULT AudioPackage_ReadData(const uint8_t* data, size_t size, CAudioPackage* out)
{
    if (!out || (!data && size))
        return NK_E_INVALIDARG;
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    uint32_t version = 0, count = 0;
    // Data of zero length ends here as damaged, since even an empty chain has its 8 bytes of
    // version and count.
    if (!Get32(at, end, &version) || version != kVersion || !Get32(at, end, &count) ||
        count > static_cast<uint32_t>(AUDIOPACKAGE_MAX_PLUGINS))
        return AUDIOPACKAGE_E_DAMAGED;
    // The whole layout is checked before anything is made.
    struct tSTORED {
        GUID clsid;
        uint32_t flags;
        // Points into the caller's data, which has to stay in memory until the second pass is
        // over.
        const uint8_t* state;
        uint32_t size;
    };
    std::vector<tSTORED> parts;
    for (uint32_t i = 0; i < count; ++i) {
        tSTORED p = {};
        if (end - at < static_cast<ptrdiff_t>(sizeof(GUID)))
            return AUDIOPACKAGE_E_DAMAGED;
        memcpy(&p.clsid, at, sizeof(GUID));
        at += sizeof(GUID);
        // The size is tested against the bytes left after it was read, so the settings pointer and
        // the step past them stay inside the data.
        if (!Get32(at, end, &p.flags) || !Get32(at, end, &p.size) || p.size > kMaxState ||
            static_cast<size_t>(end - at) < p.size)
            return AUDIOPACKAGE_E_DAMAGED;
        p.state = at;
        at += p.size;
        parts.push_back(p);
    }
    // Bytes left over after the last part mean the counts and sizes do not describe this data.
    if (at != end)
        return AUDIOPACKAGE_E_DAMAGED;
    for (size_t i = 0; i < parts.size(); ++i) {
        const tSTORED& p = parts[i];
        IUnknown* made = MakePlugIn(p.clsid, p.state, p.size);
        if (!made) {
            ++out->missing;
            // Records the place among all parts, not among the missing ones: with A, B, C stored
            // and B not made, plugIns holds A and C, and B is kept with position 1. The settings
            // are copied because the data may be freed after the call.
            out->missingParts.push_back({static_cast<int32_t>(i), p.clsid, (p.flags & kBypassed) ? 0 : 1,
                                         std::vector<uint8_t>(p.state, p.state + p.size)});
            continue;
        }
        out->plugIns.push_back(made);
        out->enabled.push_back((p.flags & kBypassed) ? 0 : 1);
        out->clsids.push_back(p.clsid);
    }
    return NK_S_OK;
}

// Stops at the first match. *info is written only on a match, and may be null when just the
// existence of the name matters.
bool AudioPackage_FindByName(const wchar_t* name, tFXPACKAGEINFO* info)
{
    INkFXPackageEnum* e = nullptr;
    if (!name || FXPackage_CreateEnumerator(&e) != 0 || !e)
        return false;
    bool found = false;
    tFXPACKAGEINFO item;
    while (!found && e->Next(1, &item, nullptr) == S_OK)
        if (item.nKind == NKFXPKG_AUDIO && _wcsicmp(item.szName, name) == 0) {
            if (info)
                *info = item;
            found = true;
        }
    e->Release();
    return found;
}

NKRESULT AudioPackage_Save(const wchar_t* name, IUnknown* const* plugIns, const int32_t* enabled, int32_t count,
                           tFXPACKAGEINFO* info)
{
    // Tested before PartsOf so that no plug-in is asked for its settings when the save cannot go
    // ahead.
    if (!name || !*name || !info)
        return NK_E_INVALIDARG;
    std::vector<tPART> parts;
    const NKRESULT hr = PartsOf(plugIns, enabled, count, &parts);
    return NK_FAILED(hr) ? hr : SaveParts(name, parts, info);
}

NKRESULT AudioPackage_SaveTrackChain(tTRACK* track, const wchar_t* name, tFXPACKAGEINFO* info)
{
    // Reads the chain entry by entry instead of going through AudioPackage_Save, because entries
    // without a live plug-in are to be saved as well.
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    std::vector<tPART> parts;
    for (int32_t i = 0, n = TrackFx_GetCount(track); i < n; ++i) {
        const tFXCHAINENTRY* e = TrackFx_GetAt(track, i);
        if (!e)
            continue;
        tPART part = {};
        const bool enabled = !TrackFx_IsBypassed(track, i);
        if (e->pPlugIn) {
            // The guard's record tells a plug-in that faulted from one that merely failed to give
            // its settings.
            if (!PartOf(e->pPlugIn, enabled, &part))
                return PlugInGuard_IsFaulted(e->pPlugIn) ? NK_E_EXCEPTION : NK_E_FAIL;
        } else {
            // A plug-in not installed here goes in with the settings its block keeps, so that a
            // machine that has it gets it back; a block too damaged to name a class has nothing
            // that could come back.
            tFXBLOCKPARTS stored;
            if (!TrackFxEntry_ReadBlock(e->pMissingBlock, e->cbMissingBlock, &stored))
                continue;
            part.clsid = stored.clsid;
            // The bypass state comes from the track as it is now, not from the stored block.
            part.flags = enabled ? 0 : kBypassed;
            part.state.assign(stored.pState, stored.pState + stored.cbState);
            part.track = true;   // a track's chain holds track plug-ins only
        }
        parts.push_back(std::move(part));
    }
    return SaveParts(name, parts, info);
}

NKRESULT AudioPackage_SaveStripChain(tMIXERSTRIP* strip, const wchar_t* name, tFXPACKAGEINFO* info)
{
    if (!strip)
        return NK_E_INVALIDARG;
    std::vector<IUnknown*> plugIns;
    std::vector<int32_t> enabled;
    for (int32_t i = 0, n = BusFx_GetCount(strip); i < n; ++i) {
        IUnknown* u = BusFx_GetAt(strip, i);
        if (!u)
            break;
        plugIns.push_back(u);
        enabled.push_back(BusFx_IsBypassed(strip, i) ? 0 : 1);
    }
    const NKRESULT hr =
        AudioPackage_Save(name, plugIns.data(), enabled.data(), static_cast<int32_t>(plugIns.size()), info);
    // The references collected from the strip are given back whether or not the save succeeded.
    for (IUnknown* u : plugIns)
        u->Release();
    return hr;
}

// Fetches the stored bytes into a memory stream and passes them to AudioPackage_ReadData. Plug-ins
// that could not be made do not fail the load; callers have to look at out->missing.
NKRESULT AudioPackage_Load(const GUID& id, CAudioPackage* out)
{
    if (!out)
        return NK_E_INVALIDARG;
    tFXPACKAGEINFO info = {};
    const uint32_t* k = reinterpret_cast<const uint32_t*>(&id);
    NKRESULT hr = FXPackage_GetPackageInfo(k[0], k[1], k[2], k[3], &info);
    if (NK_FAILED(hr))
        return hr;
    if (info.nKind != NKFXPKG_AUDIO)
        return NK_E_INVALIDARG;
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return NK_E_OUTOFMEMORY;
    hr = FXPackage_LoadPackageData(stream, &info);
    HGLOBAL memory = nullptr;
    STATSTG st = {};
    if (NK_SUCCEEDED(hr) && (FAILED(stream->Stat(&st, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream, &memory))))
        hr = AUDIOPACKAGE_E_DAMAGED;
    if (NK_SUCCEEDED(hr)) {
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
        // Locking an empty block can give null, so null counts as an error only when there should
        // be bytes; ReadData judges the empty case.
        hr = bytes || st.cbSize.QuadPart == 0 ? AudioPackage_ReadData(bytes, static_cast<size_t>(st.cbSize.QuadPart), out)
                                              : AUDIOPACKAGE_E_DAMAGED;
        GlobalUnlock(memory);
    }
    // Frees the memory the bytes lay in. Nothing in *out points there, since ReadData copied the
    // settings it keeps.
    stream->Release();
    return hr;
}

NKRESULT AudioPackage_ApplyToTrack(tPROJECT* project, tTRACK* track, const GUID& id, HWND owner)
{
    if (!project || !track || track->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    CAudioPackage package;
    // Comes before EditTx_Begin, so a refused or unreadable package leaves no undo step.
    if (!Prepare(id, owner, &package))
        return NK_S_FALSE;
    (void)EditTx_Begin(project, EDITKIND_TRACKFXCHAIN, nullptr);
    (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKFXLIST, 0);
    {
        // The plug-ins in the package's order; one not installed here stays in the chain as a
        // missing plug-in with its settings, as a project keeps it.
        CTrackEdit edit(track);
        // The old chain has to be saved in the undo step before this point, as it is gone
        // afterwards.
        TrackFx_Clear(track);
        const size_t total = package.plugIns.size() + package.missingParts.size();
        // Merges the two lists back into stored order, with at as the stored position. For A, B, C
        // with B missing, 0 inserts A, 1 appends B's block and 2 inserts C. Parts beyond
        // TRACKFX_MAX are left out.
        for (size_t at = 0, made = 0, kept = 0; at < total && TrackFx_GetCount(track) < TRACKFX_MAX; ++at) {
            if (kept < package.missingParts.size() && package.missingParts[kept].position == static_cast<int32_t>(at)) {
                // kept moves on even when no block can be made, or the later missing parts would
                // no longer match their positions.
                const CAudioPackage::tMISSING& m = package.missingParts[kept++];
                HGLOBAL block = nullptr;
                uint32_t size = 0;
                if (TrackFxEntry_MakeBlock(m.clsid, m.enabled ? 0u : uint32_t(FXENTRY_BYPASSED), nullptr, m.state.data(),
                                           static_cast<uint32_t>(m.state.size()), &block, &size) != NK_S_OK)
                    continue;
                (void)TrackFx_AppendBlock(track, static_cast<const uint8_t*>(GlobalLock(block)), size, nullptr, 0);
                GlobalUnlock(block);
                GlobalFree(block);
                continue;
            }
            if (made < package.plugIns.size()) {
                (void)TrackFx_InsertInstance(project, track, package.plugIns[made], package.clsids[made],
                                             package.enabled[made] ? 0 : 1, -1, 1);
                ++made;
            }
        }
    }
    (void)TrackFx_RebuildLiveGraph(project, track);
    EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    Model_OrChanges(project, kPrjChainChanged | kPrjFxChanged);
    return NK_S_OK;
}

NKRESULT AudioPackage_ApplyToStrip(tPROJECT* project, tMIXERSTRIP* strip, const GUID& id, HWND owner)
{
    if (!project || !strip || strip->nKind == STRIPKIND_PREVIEW || strip->nKind == STRIPKIND_SYNTH)
        return NK_E_INVALIDARG;
    CAudioPackage package;
    if (!Prepare(id, owner, &package))
        return NK_S_FALSE;
    (void)EditTx_Begin(project, EditTx_BusEditKind(strip->nKind, strip->nIndex, EDITKIND_MASTERFXCHAIN), nullptr);
    // The strip's state has to be in the undo step before SetStripChain replaces the list.
    EditTx_SaveBus(project, strip->nKind, strip->nIndex, UNDOSAVE_STRIPROUTING);
    const NKRESULT hr = SetStripChain(project, strip, package);
    if (NK_SUCCEEDED(hr))
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, NK_SUCCEEDED(hr) ? 0 : 1);
    // Turns other success codes into NK_S_OK, since NK_S_FALSE would tell the caller that nothing
    // changed.
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

NKRESULT AudioPackage_ApplyToNewFx(tPROJECT* project, const GUID& id, HWND owner)
{
    if (!project)
        return NK_E_INVALIDARG;
    // The count before the insertion doubles as the index of the new strip: with strips 0 to 2
    // present, the new one is 3. A full project returns before any message is shown.
    const int32_t existing = BusModel_GetFxCount(project);
    if (existing >= BUSMODEL_MAX_FX)
        return NK_S_FALSE;
    CAudioPackage package;
    if (!Prepare(id, owner, &package))
        return NK_S_FALSE;
    // The strip and its plug-ins are one step, as Insert Assignable FX makes them.
    (void)EditTx_Begin(project, EDITKIND_ADDASSIGNABLEFX, nullptr);
    NKRESULT hr = BusModel_AddStrip(project, STRIPKIND_FX, 0, 0, 1);
    tMIXERSTRIP* strip = hr == NK_S_OK ? BusModel_GetFxStrip(project, existing) : nullptr;
    if (strip)
        hr = SetStripChain(project, strip, package);
    const bool ok = strip && NK_SUCCEEDED(hr);
    if (ok)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, ok ? 0 : 1);
    // Takes the new strip away again when its chain could not be set, so no empty strip is left in
    // the project.
    if (strip && !ok)
        (void)BusModel_DeleteStrip(project, existing, STRIPKIND_FX, 0);
    // Without a strip hr may still be a success code; that becomes NK_S_FALSE, not NK_S_OK.
    return ok ? NK_S_OK : NK_FAILED(hr) ? hr : NK_S_FALSE;
}
