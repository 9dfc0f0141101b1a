// Effect chains for scripts: the plug-ins of a target's chain in order, their presets, keyframes and
// (by name) parameters. Video chains of the output, a video track, a video event, an event's fade
// transitions, a media and a generated media share one implementation; the audio chains of tracks
// and buses (fx_chain_audio.cpp) answer the same members with a smaller set. Every object keeps
// identifiers and finds its target again at the start of each call.
#include "script/objects/fx_chain.h"

#include <new>
#include <optional>

#include "include/event.h"
#include "include/media.h"
#include "include/project.h"
#include "model/app_state.h"
#include "model/model_util.h"
#include "model/video_fx.h"
#include "persist/undo_buffer.h"
#include "nkvideo.h"

namespace {

// MarkChanged puts this bit into the project's change flags for event and transition chains; a
// video track's chain uses kPrjFxChanged instead, and the output's chain sets neither.
constexpr uint32_t kPrjEventChanged = 0x8;
constexpr uint32_t kPrjFxChanged = 0x800000;
constexpr uint32_t kGenVideoFx = 0x10000;
constexpr uint32_t kMediaGenChanged = 0x80;
// Two bits at once, 0x40000 and 0x20, added to the pending changes for media and generator chains.
// They are combined by OR, so several edits in one run add up.
constexpr uint32_t kPendingMedia = 0x40020;
// Set by AddKeyframe in addition to what MarkChanged adds for the target.
constexpr uint32_t kPendingKeyframes = 0x40800;

// Folder kinds the chains' plug-ins are found in.
constexpr int32_t kFolderVideoFx = 9;
// FolderKind picks one of these from the target, and GetPlugIn passes it with the plug-in's ident
// to build the node a script receives.
constexpr int32_t kFolderTransitions = 11;
constexpr int32_t kFolderGenerators = 13;

// Script-side target kinds.
constexpr int32_t kTargetEvent = 1;
// These numbers reach scripts as the Kind value of GetTarget. A transition has no constant here,
// because it reports its m_fade value instead.
constexpr int32_t kTargetTrack = 2;
constexpr int32_t kTargetOutput = 4;
constexpr int32_t kTargetGenerator = 5;
constexpr int32_t kTargetMedia = 6;

// One object stands for one chain and holds only identifiers. A member binds a tBOUND on its own
// stack, reads or edits through it, and drops it on return, so nothing found in one call may be
// kept for the next. Members that edit run their checks first, then take the scope's lock, make
// the change and call MarkChanged.
class CScriptVideoFx final : public CScriptFxChain {
public:
    // Which identifiers matter depends on target: a track uses track, an event or transition uses
    // track and event, a media or generator uses media, and the output uses none. The constructor
    // checks nothing; a target that does not exist shows up when a member binds.
    CScriptVideoFx(IScriptOwner* owner, EFXCHAINTARGET target, uint32_t track, uint64_t event, int32_t fade,
                   int32_t media)
        : CScriptFxChain(owner), m_target(target), m_trackId(track), m_eventId(event), m_fade(fade), m_mediaId(media)
    {
    }

    HRESULT GetTarget(tDISPCALL& c) override;
    HRESULT GetCount(tDISPCALL& c) override;
    HRESULT GetPlugIn(tDISPCALL& c) override;
    HRESULT AddPlugIn(tDISPCALL& c) override;
    HRESULT RemovePlugIn(tDISPCALL& c) override;
    HRESULT GetPresetCount(tDISPCALL& c) override;
    HRESULT GetPresetName(tDISPCALL& c) override;
    HRESULT ApplyPreset(tDISPCALL& c) override;
    HRESULT GetKeyframeCount(tDISPCALL& c) override;
    HRESULT GetKeyframeTime(tDISPCALL& c) override;
    HRESULT MoveKeyframe(tDISPCALL& c) override;
    HRESULT GetKeyframeType(tDISPCALL& c) override;
    HRESULT SetKeyframeType(tDISPCALL& c) override;
    HRESULT AddKeyframe(tDISPCALL& c) override;
    HRESULT RemoveKeyframe(tDISPCALL& c) override;
    HRESULT GetPrePost(tDISPCALL& c) override;
    HRESULT SetPrePost(tDISPCALL& c) override;
    HRESULT GetParam(tDISPCALL& c) override;
    HRESULT SetParam(tDISPCALL& c) override;

private:
    // The target of one call, found again: its scope (which holds the lock of a change), the chain's
    // owner and the slot of its list.
    struct tBOUND {
        // Bind fills exactly one of these four, chosen by the target. The scope lives inside the
        // struct, so it ends when the tBOUND leaves the member.
        std::optional<CScriptScope> project;
        std::optional<CTrackScope> track;
        std::optional<CEventScope> event;
        std::optional<CMediaScope> media;
        // Points into whichever optional was filled, so a tBOUND must not be copied or moved once
        // bound.
        CScriptScope* scope = nullptr;
        // A project, track, event or media depending on the target. The pointer has no type of its
        // own, so it is passed on together with ChainKind, which tells the callee what it is.
        void* owner = nullptr;
        // The address of the chain's list pointer. Inserting takes the slot itself, while the
        // other operations take the list it holds.
        tNKLIST** slot = nullptr;
        // Null until Select succeeds; Bind alone leaves it and index unset. After RemovePlugIn has
        // deleted the entry it must not be used again.
        tNKVIDEOFILTERCACHE* cache = nullptr;   // the entry an index chose
        int32_t index = -1;
    };
    // Returns false when the target is gone or of the wrong type; the caller turns that into the
    // script's error with FxChain_Gone.
    bool Bind(tBOUND& b) const;
    int32_t ChainKind() const;
    int32_t FolderKind() const;
    // Binds and selects the entry at argument 0; failures give code (0x80004005 or 0x8000FFFF).
    HRESULT Select(tDISPCALL& c, tBOUND& b, HRESULT code = NK_E_FAIL) const;
    // The keyframe of the selected entry at exactly the time of argument at.
    HRESULT KeyAt(tDISPCALL& c, const tBOUND& b, int at, int32_t* key) const;
    // To be called after the edit, with the tBOUND still alive, since it reaches the project and
    // the media through it.
    HRESULT MarkChanged(const tBOUND& b);

    EFXCHAINTARGET m_target;
    uint32_t m_trackId;
    uint64_t m_eventId;
    int32_t m_fade;
    int32_t m_mediaId;
};

int32_t CScriptVideoFx::ChainKind() const
{
    switch (m_target) {
    case FXTARGET_OUTPUT: return VFXCHAIN_OUTPUT;
    case FXTARGET_VIDEOTRACK: return VFXCHAIN_TRACK;
    case FXTARGET_EVENT: return VFXCHAIN_EVENT;
    // A transition's fade value is itself the chain kind, so whoever creates the object must pass
    // one that VideoFx_ChainSlot understands. The same number is what GetTarget reports as Kind.
    case FXTARGET_TRANSITION: return m_fade;
    case FXTARGET_MEDIA: return VFXCHAIN_MEDIA;
    case FXTARGET_GENERATOR: return VFXCHAIN_GENERATOR;
    }
    // Reached only when m_target holds none of the values above.
    return 0;
}

int32_t CScriptVideoFx::FolderKind() const
{
    // Events, tracks, the output and media share the last kind; only transitions and generators
    // have folders of their own.
    return m_target == FXTARGET_TRANSITION ? kFolderTransitions
           : m_target == FXTARGET_GENERATOR ? kFolderGenerators
                                            : kFolderVideoFx;
}

bool CScriptVideoFx::Bind(tBOUND& b) const
{
    switch (m_target) {
    case FXTARGET_OUTPUT:
        // Unlike the other cases there is no validity check here: with no project open the owner
        // stays null, and the test after the switch refuses it.
        b.scope = &b.project.emplace();
        b.owner = b.scope->project;
        break;
    case FXTARGET_VIDEOTRACK:
        b.scope = &b.track.emplace(m_trackId);
        // The type is asked only once the track is known to be found. Audio tracks are refused
        // because their chains belong to the other implementation.
        if (!b.track->IsValid() || !b.track->IsType(TRACKTYPE_VIDEO))
            return false;
        b.owner = b.track->track;
        break;
    case FXTARGET_EVENT:
    case FXTARGET_TRANSITION:
        // An event and its fade transitions bind the same event; ChainKind then leads to a
        // different slot of it.
        b.scope = &b.event.emplace(m_trackId, m_eventId);
        if (!b.event->IsValid() || !b.event->IsType(TRACKTYPE_VIDEO))
            return false;
        b.owner = b.event->event;
        break;
    case FXTARGET_MEDIA:
    case FXTARGET_GENERATOR:
        b.scope = &b.media.emplace(m_mediaId);
        if (!b.media->IsValid())
            return false;
        b.owner = b.media->media;
        break;
    }
    if (!b.owner)
        return false;
    // The slot may hold a null list for targets other than a generator, so success here does not
    // mean that the chain has entries.
    b.slot = VideoFx_ChainSlot(ChainKind(), b.owner);
    // A generated media's chain is the generator's own: it must be there.
    if (m_target == FXTARGET_GENERATOR && (!b.slot || !*b.slot))
        return false;
    return b.slot != nullptr;
}

HRESULT CScriptVideoFx::Select(tDISPCALL& c, tBOUND& b, HRESULT code) const
{
    // The index is converted before anything is bound, so an argument of the wrong type fails with
    // the reader's own code and not with the code parameter.
    int32_t index = 0;
    SCRIPT_CHECK(c.Int32(0, &index));
    if (!Bind(b))
        return FxChain_Gone(c, code);
    b.cache = NkVideoPlugin_GetCache(*b.slot, index);
    if (!b.cache)
        return c.Fail(code, L"The chain has no plug-in at that index.");
    // Kept for RemovePlugIn and SetPrePost, which work on the position in the list rather than on
    // the entry.
    b.index = index;
    return S_OK;
}

// Needs a tBOUND that Select has filled. The key it writes is a position among the keyframes,
// valid until one is added, moved or removed. On failure it holds a negative number and must not
// be used.
HRESULT CScriptVideoFx::KeyAt(tDISPCALL& c, const tBOUND& b, int at, int32_t* key) const
{
    int64_t time = 0;
    SCRIPT_CHECK(c.Int64(at, &time));
    *key = NkVideoKeyframe_Find(b.cache, time);
    if (*key < 0)
        return c.Fail(NK_E_FAIL, L"The plug-in has no keyframe at that time.");
    return S_OK;
}

HRESULT CScriptVideoFx::MarkChanged(const tBOUND& b)
{
    // The three levels told here are the project's flags, the application's pending changes and
    // the general changes; the switch covers the part that differs by target, and the lines after
    // it run for every target.
    tPROJECT* project = b.scope->project;
    switch (m_target) {
    case FXTARGET_OUTPUT:
        App_OrChanges(&g_PendingChanges, SCRIPTCHG_VIDEOREDRAW);
        break;
    case FXTARGET_VIDEOTRACK:
        Model_OrChanges(project, kPrjFxChanged);
        App_OrChanges(&g_PendingChanges, SCRIPTCHG_VIDEOREDRAW);
        break;
    case FXTARGET_EVENT:
    case FXTARGET_TRANSITION:
        Model_OrChanges(project, kPrjEventChanged);
        App_OrChanges(&g_PendingChanges, SCRIPTCHG_VIDEOREDRAW);
        break;
    case FXTARGET_GENERATOR:
        // The media itself is flagged too, so a changed generator can be told from a changed
        // effect on the media. b.media is filled for this target by Bind.
        b.media->media->dwFlags |= kMediaGenChanged;
        App_OrChanges(&g_PendingChanges, kPendingMedia);
        break;
    case FXTARGET_MEDIA:
        App_OrChanges(&g_PendingChanges, kPendingMedia);
        break;
    }
    Model_OrGeneralChanges(kGenVideoFx);
    EditTx_MarkDirty(project);
    // Members whose result is just success return this code; those that hand an index back to the
    // script drop it.
    return ScriptApp_Note(this, SCRIPTNOTE_MODEL);
}

// Answers from the stored identifiers without binding, so a track, event or media that has since
// been deleted still reports its old id. Only the output needs an open project.
HRESULT CScriptVideoFx::GetTarget(tDISPCALL& c)
{
    int64_t id = 0;
    int32_t kind = 0;
    switch (m_target) {
    case FXTARGET_OUTPUT:
        if (!g_CurrentProject)
            return ScriptApp_NoProject(c);
        id = SCRIPT_VIDEOBUS_ID;
        kind = kTargetOutput;
        break;
    case FXTARGET_VIDEOTRACK: id = m_trackId; kind = kTargetTrack; break;
    case FXTARGET_EVENT: id = static_cast<int64_t>(m_eventId); kind = kTargetEvent; break;
    // Id is the event's id, and Kind tells which of its transitions is meant.
    case FXTARGET_TRANSITION: id = static_cast<int64_t>(m_eventId); kind = m_fade; break;
    case FXTARGET_MEDIA: id = m_mediaId; kind = kTargetMedia; break;
    case FXTARGET_GENERATOR: id = m_mediaId; kind = kTargetGenerator; break;
    }
    return FxChain_ReturnTarget(this, c, id, kind);
}

HRESULT CScriptVideoFx::GetCount(tDISPCALL& c)
{
    tBOUND b;
    // Binds directly instead of through Select because there is no index argument.
    if (!Bind(b))
        return FxChain_Gone(c, NK_E_FAIL);
    return c.ReturnInt32(VideoFx_GetCount(*b.slot));
}

HRESULT CScriptVideoFx::GetPlugIn(tDISPCALL& c)
{
    tBOUND b;
    // A bad index or a missing target gives NK_E_UNEXPECTED here and in RemovePlugIn, while the
    // preset, keyframe and parameter members use the default NK_E_FAIL.
    SCRIPT_CHECK(Select(c, b, NK_E_UNEXPECTED));
    return ScriptPlugInNode_Return(c, Owner(), FolderKind(), b.cache->ident);
}

HRESULT CScriptVideoFx::AddPlugIn(tDISPCALL& c)
{
    GUID clsid;
    std::wstring name;
    // The plug-in argument is read before the target is bound, so a wrong argument is reported
    // even when the target is gone too.
    SCRIPT_CHECK(ScriptPlugInNode_GetInfo(c, 0, &clsid, &name));
    tBOUND b;
    if (!Bind(b))
        return FxChain_Gone(c, NK_E_FAIL);
    // A generated media is drawn by exactly one generator: its chain neither grows nor shrinks.
    if (m_target == FXTARGET_GENERATOR)
        return c.Fail(NK_E_FAIL, L"A generated media keeps its one generator.");
    // Taken before the insertion because it doubles as the result: the plug-in is appended, so the
    // old count is its index. With plug-ins at 0 and 1 the count is 2, and the new one is returned
    // as 2.
    const int32_t before = VideoFx_GetCount(*b.slot);
    if (before >= VIDEOFX_DROP_MAX)
        return c.Fail(NK_E_FAIL, L"The chain is full.");
    // The lock comes after every check that can refuse the call, so a refused call changes nothing
    // and takes no lock.
    SCRIPT_CHECK(b.scope->Lock());
    const tVIDEOFXHOOKS& hooks = VideoFx_GetHooks();
    // The hook may be unset. When it is set, it has to run before the chain is altered;
    // RemovePlugIn, AddKeyframe and RemoveKeyframe follow the same order.
    if (hooks.pfnWndDetachTarget)
        hooks.pfnWndDetachTarget();
    tNKVIDEOFILTERCACHE* cache = VideoFx_InsertPlugIn(b.slot, clsid, VIDEOFX_APPEND_POSITION, 0);
    if (!cache)
        return c.Fail(NK_E_FAIL, L"The plug-in could not be added to the chain.");
    // The new entry is told its owner and chain kind, which the insertion was not given.
    VideoFx_SetHostContext(cache, b.owner, ChainKind());
    MarkChanged(b);
    return c.ReturnInt32(before);
}

HRESULT CScriptVideoFx::RemovePlugIn(tDISPCALL& c)
{
    tBOUND b;
    SCRIPT_CHECK(Select(c, b, NK_E_UNEXPECTED));
    // Comes after Select, so a wrong index on a generated media is reported as such before this
    // refusal.
    if (m_target == FXTARGET_GENERATOR)
        return c.Fail(NK_E_FAIL, L"A generated media keeps its one generator.");
    SCRIPT_CHECK(b.scope->Lock());
    const tVIDEOFXHOOKS& hooks = VideoFx_GetHooks();
    if (hooks.pfnWndDetachTarget)
        hooks.pfnWndDetachTarget();
    // The entry leaves the list first and is deleted second, so the list does not refer to a
    // deleted entry. MarkChanged can still use b afterwards because it does not touch b.cache.
    NkList_DeleteList(*b.slot, b.index, 1, 0);
    NkVideoFilterCache_Delete(b.cache);
    return MarkChanged(b);
}

// The plug-in's presets are asked through its persistence interface, held for the call.
struct tPERSIST {
    // Null means that the entry has no plug-in or the plug-in lacks the interface. The result code
    // of the query is dropped, so callers test this pointer.
    IUnknown* p = nullptr;
    explicit tPERSIST(const tNKVIDEOFILTERCACHE* cache)
    {
        if (cache->pPlugin)
            (void)NkVideoPlugin_GetInterface(cache->pPlugin, IID_IPersistStream, reinterpret_cast<void**>(&p));
    }
    // Members declare their tPERSIST after the tBOUND, so the interface is released before the
    // scope ends.
    ~tPERSIST()
    {
        if (p)
            p->Release();
    }
};

HRESULT CScriptVideoFx::GetPresetCount(tDISPCALL& c)
{
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    tPERSIST persist(b.cache);
    // A plug-in without the persistence interface is a failure, not a count of 0.
    if (!persist.p)
        return c.Fail(NK_E_FAIL, L"The plug-in keeps no presets.");
    return c.ReturnInt32(VideoFxPreset_GetCount(b.cache->pPlugin, persist.p));
}

// Arguments are (index, number), with the preset's number counted from 0.
HRESULT CScriptVideoFx::GetPresetName(tDISPCALL& c)
{
    int32_t number = 0;
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    SCRIPT_CHECK(c.Int32(1, &number));
    tPERSIST persist(b.cache);
    wchar_t name[260] = {};
    // One less than the buffer, which leaves name[259] for the terminator. ReturnText then cuts to
    // its default of 258 characters, so a name of 259 loses its last one.
    int32_t length = 259;
    if (!persist.p || number < 0 ||
        NK_FAILED(VideoFxPreset_GetName(b.cache->pPlugin, persist.p, number, name, &length)))
        return c.Fail(NK_E_FAIL, L"The plug-in has no preset with that number.");
    name[259] = 0;
    return c.ReturnText(name);
}

// Arguments are (index, time, name). The name is looked up in the plug-in's own list and the
// preset applied by its position there.
HRESULT CScriptVideoFx::ApplyPreset(tDISPCALL& c)
{
    int64_t time = 0;
    std::wstring name;
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    SCRIPT_CHECK(c.Int64(1, &time));
    SCRIPT_CHECK(c.Text(2, &name));
    if (name.empty())
        return c.Fail(NK_E_FAIL, L"A preset is named.");
    // A negative time stands for the first keyframe: with keyframes at 500 and 900, a time of -1
    // applies the preset at 500. Other times are used as given.
    if (time < 0) {
        const tNKVIDEOKEYFRAME* first = NkVideoKeyframe_Get(b.cache, 0);
        if (!first)
            return c.Fail(NK_E_FAIL, L"The plug-in has no keyframe to apply the preset at.");
        time = first->nTime;
    }
    tPERSIST persist(b.cache);
    std::vector<std::wstring> names;
    // Without the interface the list stays empty, and the search below fails with the same text as
    // an unknown name.
    if (persist.p)
        VideoFxPreset_GetNames(b.cache->pPlugin, persist.p, &names);
    int32_t preset = -1;
    // Case is ignored and the loop ends at the first match, so with "Soft" and "soft" in the list
    // a script asking for "SOFT" gets number 0.
    for (size_t i = 0; i < names.size() && preset < 0; ++i)
        if (_wcsicmp(names[i].c_str(), name.c_str()) == 0)
            preset = static_cast<int32_t>(i);
    if (preset < 0)
        return c.Fail(NK_E_FAIL, L"The plug-in has no preset of that name.");
    // Locked only now that the preset is known. The key time must be set before the preset is
    // applied, since the loaded state is recorded at that time.
    SCRIPT_CHECK(b.scope->Lock());
    // The preset becomes the keyframe at that time (the host records the loaded state there).
    b.cache->nCurrentKeyTime = time;
    const NKRESULT hr = VideoFx_ApplyPreset(b.owner, b.cache, preset);
    if (NK_FAILED(hr))
        return c.Fail(hr, L"The preset could not be applied.");
    (void)NkVideoKeyframe_SetTransformParam(b.cache, time, -1, -1);
    return MarkChanged(b);
}

HRESULT CScriptVideoFx::GetKeyframeCount(tDISPCALL& c)
{
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    return c.ReturnInt32(NkVideoKeyframe_GetCount(b.cache));
}

HRESULT CScriptVideoFx::GetKeyframeTime(tDISPCALL& c)
{
    int32_t number = 0;
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    SCRIPT_CHECK(c.Int32(1, &number));
    // Negative numbers are turned away here, and a number past the last keyframe comes back as
    // null; both give the same error.
    const tNKVIDEOKEYFRAME* k = number >= 0 ? NkVideoKeyframe_Get(b.cache, number) : nullptr;
    if (!k)
        return c.Fail(NK_E_FAIL, L"The plug-in has no keyframe with that number.");
    return c.ReturnInt64(k->nTime);
}

// Arguments are (index, from, to), where from must match a keyframe exactly.
HRESULT CScriptVideoFx::MoveKeyframe(tDISPCALL& c)
{
    int32_t key = -1;
    int64_t to = 0;
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    SCRIPT_CHECK(KeyAt(c, b, 1, &key));
    SCRIPT_CHECK(c.Int64(2, &to));
    if (to < 0)
        return c.Fail(E_INVALIDARG, L"A keyframe's time is 0 or later.");
    SCRIPT_CHECK(b.scope->Lock());
    // The script gets the position returned here and not key, which was found before the move: a
    // keyframe that passes another one changes its place.
    const int32_t at = VideoFxKey_SetTime(b.cache, VIDEOFX_NO_LIMIT, key, to, 1, 1);
    MarkChanged(b);
    return c.ReturnInt32(at);
}

HRESULT CScriptVideoFx::GetKeyframeType(tDISPCALL& c)
{
    int32_t key = -1;
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    SCRIPT_CHECK(KeyAt(c, b, 1, &key));
    // The pointer needs no null test because KeyAt has just found this key in the same binding.
    return c.ReturnInt32(NkVideoKeyframe_Get(b.cache, key)->nCurve);
}

// Arguments are (index, time, type). Types 0 to 5 and 7 are accepted; 6 is above the sharp curve
// and is not the default, so it fails.
HRESULT CScriptVideoFx::SetKeyframeType(tDISPCALL& c)
{
    int32_t key = -1, type = 0;
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    SCRIPT_CHECK(KeyAt(c, b, 1, &key));
    SCRIPT_CHECK(c.Int32(2, &type));
    // Only curves the evaluation knows: another number would be saved and drawn as nothing.
    if ((type < NKKEYFRAME_LINEAR || type > NKKEYFRAME_SHARP) && type != NKKEYFRAME_DEFAULT)
        return c.Fail(E_INVALIDARG, L"The interpolation is 0 (linear) to 5 (sharp), or 7 (the default).");
    SCRIPT_CHECK(b.scope->Lock());
    NkVideoKeyframe_Get(b.cache, key)->nCurve = type;
    return MarkChanged(b);
}

HRESULT CScriptVideoFx::AddKeyframe(tDISPCALL& c)
{
    int64_t time = 0;
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    SCRIPT_CHECK(c.Int64(1, &time));
    if (time < 0)
        return c.Fail(E_INVALIDARG, L"A keyframe's time is 0 or later.");
    // Entries flagged this way are refused before the lock and the hook, so the attempt leaves no
    // trace.
    if (b.cache->dwFlags & NKVFC_NOKEYFRAMES)
        return c.Fail(NK_E_FAIL, L"The plug-in has no keyframes.");
    SCRIPT_CHECK(b.scope->Lock());
    const tVIDEOFXHOOKS& hooks = VideoFx_GetHooks();
    if (hooks.pfnWndDetachTarget)
        hooks.pfnWndDetachTarget();
    // A negative result means that nothing was inserted, and the call fails before any change is
    // noted.
    const int32_t at = NkVideoKeyframe_InsertSmart(b.cache, time, -1, -1);
    if (at < 0)
        return c.Fail(NK_E_FAIL, L"The keyframe could not be added.");
    App_OrChanges(&g_PendingChanges, kPendingKeyframes);
    MarkChanged(b);
    return c.ReturnInt32(at);
}

// Returns the position the keyframe had, or -1 when it was kept. The count is tested before the
// time, so with one keyframe left the answer is -1 even for a time that matches nothing.
HRESULT CScriptVideoFx::RemoveKeyframe(tDISPCALL& c)
{
    int32_t key = -1;
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    // The last keyframe holds the plug-in's settings: it stays.
    if (NkVideoKeyframe_GetCount(b.cache) <= 1)
        return c.ReturnInt32(-1);
    SCRIPT_CHECK(KeyAt(c, b, 1, &key));
    SCRIPT_CHECK(b.scope->Lock());
    const tVIDEOFXHOOKS& hooks = VideoFx_GetHooks();
    if (hooks.pfnWndDetachTarget)
        hooks.pfnWndDetachTarget();
    NkVideoKeyframe_Delete(b.cache, key);
    MarkChanged(b);
    return c.ReturnInt32(key);
}

HRESULT CScriptVideoFx::GetPrePost(tDISPCALL& c)
{
    // Only event chains have plug-ins before and after; other targets get the base class's answer.
    // The qualified name is needed, as a plain call would come back to this override.
    if (m_target != FXTARGET_EVENT)
        return CScriptFxChain::GetPrePost(c);
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    return c.ReturnBool((b.cache->dwFlags & NKVFC_PRE) != 0);
}

// (index, pre): the new index of the plug-in.
HRESULT CScriptVideoFx::SetPrePost(tDISPCALL& c)
{
    if (m_target != FXTARGET_EVENT)
        return CScriptFxChain::SetPrePost(c);
    bool pre = false;
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    SCRIPT_CHECK(c.Bool(1, &pre));
    // Already on the wanted side: the index is returned unchanged, with no lock taken and no
    // change noted, so the project does not become dirty.
    if (pre == ((b.cache->dwFlags & NKVFC_PRE) != 0))
        return c.ReturnInt32(b.index);
    SCRIPT_CHECK(b.scope->Lock());
    // Switching sides can move the plug-in within the list, so a script must go on with the
    // returned index. If it keeps the old one, it may address another plug-in.
    const int32_t at = VideoFx_TogglePrePost(*b.slot, b.index, VFXCHAIN_EVENT);
    MarkChanged(b);
    return c.ReturnInt32(at);
}

// A parameter by name through the plug-in's IDispatch, at a keyframe time.
class CParamCall {
public:
    // Like tPERSIST, declared after the tBOUND so that the interface is released while the scope
    // still exists. The destructor also covers a FindParam that fails after obtaining it.
    CParamCall() = default;
    ~CParamCall()
    {
        if (dispatch)
            dispatch->Release();
    }
    IDispatch* dispatch = nullptr;
    DISPID id = DISPID_UNKNOWN;
};

// Expects the name as argument 2, which holds for both GetParam and SetParam. On success call owns
// a reference to the plug-in's IDispatch and the id to invoke.
HRESULT FindParam(tDISPCALL& c, const tNKVIDEOFILTERCACHE* cache, CParamCall& call)
{
    std::wstring name;
    SCRIPT_CHECK(c.Text(2, &name));
    if (name.empty())
        return c.Fail(NK_E_FAIL, L"A parameter is named.");
    if (!cache->pPlugin ||
        NK_FAILED(NkVideoPlugin_GetInterface(cache->pPlugin, IID_IDispatch, reinterpret_cast<void**>(&call.dispatch))) ||
        !call.dispatch)
        return c.Fail(NK_E_FAIL, L"The plug-in's parameters cannot be reached by name.");
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name.c_str())};
    // The same locale, 1024, is passed to Invoke later, so a name is resolved and its value
    // converted under one locale.
    if (FAILED(call.dispatch->GetIDsOfNames(IID_NULL, names, 1, 1024, &call.id)))
        return c.Fail(DISP_E_UNKNOWNNAME, (L"The plug-in has no parameter named " + name + L".").c_str());
    return S_OK;
}

// Zero is a valid time. A negative one is refused here, whereas ApplyPreset reads it as the first
// keyframe.
HRESULT ParamTime(tDISPCALL& c, int64_t* time)
{
    SCRIPT_CHECK(c.Int64(1, time));
    if (*time < 0)
        return c.Fail(E_INVALIDARG, L"A keyframe's time is 0 or later.");
    return S_OK;
}

// Arguments are (index, time, name).
HRESULT CScriptVideoFx::GetParam(tDISPCALL& c)
{
    int64_t time = 0;
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    SCRIPT_CHECK(ParamTime(c, &time));
    CParamCall call;
    SCRIPT_CHECK(FindParam(c, b.cache, call));
    // Reading takes the lock as well, because the plug-in is first set to its state at the
    // requested time. No change is noted, since no parameter is written.
    SCRIPT_CHECK(b.scope->Lock());
    (void)NkVideoKeyframe_SetTransformParam(b.cache, time, -1, -1);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = call.dispatch->Invoke(call.id, IID_NULL, 1024, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    if (FAILED(hr))
        return c.Fail(hr, L"The parameter could not be read.");
    // The value moves into the result by plain assignment, which hands over any string or object
    // in it; clearing value as well would free it twice. When the caller wants no result, it is
    // cleared here instead.
    if (c.result) {
        VariantClear(c.result);
        *c.result = value;
    } else {
        VariantClear(&value);
    }
    return S_OK;
}

// Arguments are (index, time, name, value).
HRESULT CScriptVideoFx::SetParam(tDISPCALL& c)
{
    int64_t time = 0;
    tBOUND b;
    SCRIPT_CHECK(Select(c, b));
    SCRIPT_CHECK(ParamTime(c, &time));
    const VARIANT* value = c.Arg(3);
    // An argument the script leaves out can arrive as VT_ERROR, and an undefined one as VT_EMPTY,
    // so both count as missing and are not passed on to the plug-in.
    if (!value || V_VT(value) == VT_EMPTY || V_VT(value) == VT_ERROR)
        return c.Fail(DISP_E_PARAMNOTFOUND, L"A parameter's value is given.");
    CParamCall call;
    SCRIPT_CHECK(FindParam(c, b.cache, call));
    SCRIPT_CHECK(b.scope->Lock());
    // The plug-in is set to its state at the time first, so the change lands on that keyframe.
    (void)NkVideoKeyframe_SetTransformParam(b.cache, time, -1, -1);
    // A shallow copy: strings and objects still belong to the script's arguments, so arg is not
    // cleared afterwards.
    VARIANT arg = *value;
    // IDispatch requires the new value of a property put to be named DISPID_PROPERTYPUT, which is
    // why the call has one argument and one named argument.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put = {&arg, &named, 1, 1};
    HRESULT hr = call.dispatch->Invoke(call.id, IID_NULL, 1024, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr);
    // Given a text of its own because the script can correct it by choosing another value; the
    // code returned is the plug-in's in both cases.
    if (hr == DISP_E_OVERFLOW)
        return c.Fail(hr, L"The value is outside the parameter's range.");
    if (FAILED(hr))
        return c.Fail(hr, L"The parameter could not be set.");
    return MarkChanged(b);
}

// ---- the interface's members ----

template <HRESULT (CScriptFxChain::*Op)(tDISPCALL&)>
HRESULT Member(CDispatchObject* self, tDISPCALL& c)
{
    // The cast holds because this table belongs to the FxChain class alone. Calling through a
    // pointer to a virtual member reaches the override, so one table serves every kind of chain.
    return (static_cast<CScriptFxChain*>(self)->*Op)(c);
}

// Every put handler is null, which makes all of these methods. A new member needs an id of its own
// and a place before the null entry that ends the table.
const tDISPMEMBER kChainMembers[] = {
    {L"GetTarget", 3, Member<&CScriptFxChain::GetTarget>, nullptr},
    {L"GetCount", 4, Member<&CScriptFxChain::GetCount>, nullptr},
    {L"GetPlugIn", 5, Member<&CScriptFxChain::GetPlugIn>, nullptr},
    {L"AddPlugIn", 6, Member<&CScriptFxChain::AddPlugIn>, nullptr},
    {L"RemovePlugIn", 7, Member<&CScriptFxChain::RemovePlugIn>, nullptr},
    {L"GetPresetCount", 8, Member<&CScriptFxChain::GetPresetCount>, nullptr},
    {L"GetPresetName", 9, Member<&CScriptFxChain::GetPresetName>, nullptr},
    {L"ApplyPreset", 10, Member<&CScriptFxChain::ApplyPreset>, nullptr},
    {L"GetKeyframeCount", 11, Member<&CScriptFxChain::GetKeyframeCount>, nullptr},
    {L"GetKeyframeTime", 12, Member<&CScriptFxChain::GetKeyframeTime>, nullptr},
    {L"MoveKeyframe", 13, Member<&CScriptFxChain::MoveKeyframe>, nullptr},
    {L"GetKeyframeType", 14, Member<&CScriptFxChain::GetKeyframeType>, nullptr},
    {L"SetKeyframeType", 15, Member<&CScriptFxChain::SetKeyframeType>, nullptr},
    {L"AddKeyframe", 16, Member<&CScriptFxChain::AddKeyframe>, nullptr},
    {L"RemoveKeyframe", 17, Member<&CScriptFxChain::RemoveKeyframe>, nullptr},
    {L"GetPrePost", 18, Member<&CScriptFxChain::GetPrePost>, nullptr},
    {L"SetPrePost", 19, Member<&CScriptFxChain::SetPrePost>, nullptr},
    {L"GetParam", 20, Member<&CScriptFxChain::GetParam>, nullptr},
    {L"SetParam", 21, Member<&CScriptFxChain::SetParam>, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
const tDISPMEMBER* const kChainTables[] = {kChainMembers, nullptr};

}  // namespace

// The third value lets QueryInterface answer IID_IScriptFxChain on every object of this class.
const tDISPCLASS CScriptFxChain::kClass = {L"FxChain", kChainTables, &IID_IScriptFxChain};

// E_NOTIMPL tells a script that this kind of chain lacks the operation, as opposed to a bad index
// or a missing target.
HRESULT CScriptFxChain::NotOffered(tDISPCALL& c)
{
    return c.Fail(E_NOTIMPL, L"This effect chain does not offer that operation.");
}

// The caller chooses the code so that a missing target fails with the same number as the member's
// other failures.
HRESULT FxChain_Gone(tDISPCALL& c, HRESULT code)
{
    return c.Fail(code, L"The effect chain's target is not in the current project.");
}

HRESULT FxChain_ReturnTarget(CDispatchObject* self, tDISPCALL& c, int64_t id, int32_t kind)
{
    // The record starts with one reference, which ReturnObject takes over, so there is no Release
    // here.
    auto* r = new (std::nothrow) CDispatchRecord(self->Owner());
    if (!r)
        return E_OUTOFMEMORY;
    r->AddInt64(L"Id", id);
    r->AddInt64(L"Kind", kind);
    return c.ReturnObject(r);
}

// Returns null when memory runs out; otherwise the caller owns the first reference. Identifiers
// the target does not use are stored but not read.
CDispatchObject* ScriptVideoFx_Create(IScriptOwner* owner, EFXCHAINTARGET target, uint32_t trackId, uint64_t eventId,
                                      int32_t transitionKind, int32_t mediaId)
{
    return new (std::nothrow) CScriptVideoFx(owner, target, trackId, eventId, transitionKind, mediaId);
}
