// The state object: drivers read and move the project's tracks through it. Reads run on any thread
// under the shared project lock; changes run on the user-interface thread, and those asked from
// other threads wait in a queue that the frame drains, a request dropped when the next one repeats it.
#include "transport/extctl.h"
#include "transport/extctl_strips.h"
#include "transport/extctl_fx.h"

#include <objbase.h>

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include "audio/mix/audio_mix.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/bus_routing.h"
#include "model/strip_data.h"
#include "model/track.h"
#include "model/track_switches.h"
#include "model/track_compute.h"

namespace {

// The fader position of gain 1, seven ninths of the travel. Both conversions below treat it as an
// exact value, so unity gain comes back as unity without rounding.
constexpr float kUnity = 0.7777778f;

// One change waiting for the user-interface thread. It keeps the driver's object pointer without a
// reference, so the object is looked up in the project again when the request runs.
struct tEXTCTLREQUEST {
    int32_t kind;            // 0 set, 1 add, 2 remove
    tEXTCTLOBJREF ref;
    int32_t type;
    // Also holds the effect, parameter and event records: Queue copies the bytes of the request's
    // type here, and type tells how to read them. It must stay the largest of the four.
    tEXTCTLSTRIPINFO payload;
    uint32_t flags;
};

tTRACK** Tracks(tPROJECT* p, int32_t* count)
{
    // The array belongs to the project's list and is good only while that list does not change.
    // Without a project or a list the count is 0, so callers' loops need no test for null.
    tNKLIST* l = p ? Project_GetTracks(p) : nullptr;
    *count = l ? l->nCount : 0;
    return l ? static_cast<tTRACK**>(l->pItems) : nullptr;
}

uint32_t ClassOf(const tTRACK* t)
{
    switch (t->nType) {
    case TRACKTYPE_AUDIO: return EXTCTLC_AUDIOTRACK;
    case TRACKTYPE_VIDEO: return EXTCTLC_VIDEOTRACK;
    default: return 0x10;
    }
}

// The video output as drivers see it: one object of its own.
struct tVIDEOOUTOBJ {
    // Its contents are not read here. The address is what drivers hold as the video output and
    // what Resolve compares.
    int32_t reserved[2];
} g_VideoOutput;

// The walk's order: audio tracks, then video tracks, each in list order; the master (in 5.1 with
// its channel pairs), buses, assignable effects and output ports; the input-port strips; the video
// output.
std::vector<void*> Walk(tPROJECT* p, uint32_t flags)
{
    // The list is built anew for each call from the classes named in flags, and holds plain
    // pointers. The methods that walk it do so under the shared project lock.
    std::vector<void*> out;
    int32_t n = 0;
    tTRACK** t = Tracks(p, &n);
    // One pass over the tracks for each class puts all audio before all video even when they are
    // mixed in the project: A1, V1, A2 is walked as A1, A2, V1.
    for (uint32_t cls : {uint32_t(EXTCTLC_AUDIOTRACK), uint32_t(EXTCTLC_VIDEOTRACK)})
        if (flags & cls)
            for (int32_t i = 0; i < n; ++i)
                if (ClassOf(t[i]) == cls)
                    out.push_back(t[i]);
    if (flags & EXTCTLC_STRIPS)
        ExtCtlStrip_Walk(p, &out);
    if (flags & EXTCTLC_PORTSTRIPS)
        ExtCtlStrip_WalkPortStrips(p, &out);
    if (flags & EXTCTLC_VIDEOOUT)
        out.push_back(&g_VideoOutput);
    return out;
}

// Compares addresses without following object, so a pointer to a track deleted since can still be
// asked about; it gives -1. The index counts tracks of every type, unlike the audio track number
// in a MIDI map row.
int32_t IndexOf(tPROJECT* p, const void* object)
{
    int32_t n = 0;
    tTRACK** t = Tracks(p, &n);
    for (int32_t i = 0; i < n; ++i)
        if (t[i] == object)
            return i;
    return -1;
}

void DefaultName(tPROJECT* p, const tTRACK* track, wchar_t* name, int32_t capacity)
{
    int32_t n = 0, before = 0;
    tTRACK** t = Tracks(p, &n);
    // Counts the tracks of the same type that come earlier, so the number follows the order in the
    // project: in audio, video, audio the third track is "Aud2".
    for (int32_t i = 0; i < n && t[i] != track; ++i)
        before += t[i]->nType == track->nType;
    if (track->nType == TRACKTYPE_AUDIO)
        swprintf(name, capacity, L"Aud%d", before + 1);
    else if (track->nType == TRACKTYPE_VIDEO)
        swprintf(name, capacity, L"Vid%d", before + 1);
    else
        swprintf(name, capacity, L"MIDI%d", before + 1);
}

// The control a surface shows is the one the track's header shows: the automatable value while the
// track shows its automation, else its static partner (and always with the static flag).
bool Static(const tTRACK* t, uint32_t flags)
{
    return (flags & EXTCTLA_STATIC) || !(t->dwFlags & TRKF_AUTOMATIONUI);
}

HRESULT FillTrack(tPROJECT* p, tTRACK* t, tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    // Fills only the fields asked for in flags and leaves the others as the caller had them. Each
    // control is read through the static or the automated parameter that Static chooses once for
    // the whole call.
    const uint32_t cls = ClassOf(t);
    info->dwClass = cls;
    if (cls != EXTCTLC_AUDIOTRACK && cls != EXTCTLC_VIDEOTRACK) {
        info->dwClass = 1;
        // A success code other than S_OK. Callers that need a real audio or video track must
        // compare with S_OK, as SUCCEEDED lets this one through.
        return 1;
    }
    info->nIdentity = IndexOf(p, t);
    CParamSet* set = t->pParamSet;
    const bool stat = Static(t, flags);
    if ((flags & EXTCTLA_STATE) && set) {
        uint32_t s = 0;
        if (t->dwFlags & TRKF_SOLO)
            s |= EXTCTLS_SOLO;
        // The mute comes from a different source by mode, so it is asked for with the same static
        // choice as the volume and the pan.
        if (Track_ReadMute(t, stat ? 1 : 0) != 0.0f)
            s |= EXTCTLS_MUTE;
        if (t->dwFlags & 0x10)
            s |= EXTCTLS_SELECTED;
        if (t->dwFlags & 0x80)
            s |= EXTCTLS_ARMED;
        info->dwState = s;
    }
    if ((flags & EXTCTLA_VOLUME) && set) {
        if (cls == EXTCTLC_AUDIOTRACK) {
            const float g = set->GetValue(stat ? PARAM_VOLUME_STATIC : PARAM_VOLUME, 0);
            // The fader's top is 12 dB for the static volume and 6 dB for the automated one, so
            // one gain sits at different positions above unity. SetTrack must use the same two
            // tops, or a value read and written back would move the fader.
            info->fVolume = ExtCtl_GainToFader(g, stat ? 12.0f : 6.0f);
            if (flags & EXTCTLA_TEXTS) {
                wchar_t text[32];
                const double db = AudioMix_GainToDb(g, -60.0);
                // The same floor as in ExtCtl_GainToFader, so the text turns to "-Inf." where the
                // fader reaches 0.
                if (db <= -60.0)
                    wcscpy(text, L"-Inf.");
                else
                    swprintf(text, 32, L"%.1f dB", db);
                info->pszText = ExtCtl_CopyText(text);
            }
        } else {
            // A video track's level is passed on as it is, with no decibel curve, and SetTrack
            // writes it the same way.
            info->fVolume = set->GetValue(stat ? PARAM_COMPOSITE_STATIC : PARAM_COMPOSITE, 0);
            if (flags & EXTCTLA_TEXTS) {
                wchar_t text[32];
                Track_FormatLevelText(info->fVolume, text, 32);
                info->pszText = ExtCtl_CopyText(text);
            }
        }
    }
    if ((flags & EXTCTLA_PAN) && set && cls == EXTCTLC_AUDIOTRACK) {
        const float v = set->GetValue(stat ? PARAM_PAN_STATIC : PARAM_PAN, 0);
        // The parameter runs from -1 to 1 and the surface's pan from 0 to 1: -0.5 becomes 0.25 and
        // the centre 0.5.
        info->fPan = fminf(1.0f, fmaxf(0.0f, (v + 1.0f) * 0.5f));
        info->dwPanMask = 0x3;
    }
    ExtCtlStrip_FillTrack(p, t, info, flags);
    if (flags & EXTCTLA_NAME) {
        wchar_t name[64];
        // wcsncpy writes no terminator when the name has 63 characters or more, so the last place
        // is set by hand.
        if (t->pszName && t->pszName[0])
            wcsncpy(name, t->pszName, 63), name[63] = 0;
        else
            DefaultName(p, t, name, 64);
        info->pszName = ExtCtl_CopyText(name);
    }
    return S_OK;
}

// One parameter written as an edit of its own (an undo step), unless it already has the value.
bool WriteParam(CParamSet* set, int32_t type, float value)
{
    // An equal value makes no undo step, and the false result lets SetTrack answer that nothing
    // changed. The comparison is exact: any difference at all counts as an edit.
    if (set->GetValue(type, 0) == value)
        return false;
    // As a header's slider: the step closes after the change, so that it holds both sides.
    set->BeginGesture();
    // Recorded before SetValue, because the undo step needs the value the parameter has now.
    set->RecordParamUndo(type, 0);
    set->SetValue(type, 0, 0, value);
    set->EndGesture(0);
    return true;
}

HRESULT SetTrack(tPROJECT* p, tTRACK* t, const tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    const uint32_t cls = ClassOf(t);
    CParamSet* set = t->pParamSet;
    // MIDI tracks and tracks without parameters take no controls. The answer is a success code, as
    // the object does exist.
    if ((cls != EXTCTLC_AUDIOTRACK && cls != EXTCTLC_VIDEOTRACK) || !set)
        return EXTCTL_S_NOCHANGE;
    // The output counts as a control for video tracks only, so a request for nothing but the
    // output of an audio track ends as no change.
    const uint32_t video = cls == EXTCTLC_VIDEOTRACK ? uint32_t(EXTCTLA_OUTPUT) : 0u;
    const uint32_t controls = EXTCTLA_STATE | EXTCTLA_AUTOMATION | EXTCTLA_VOLUME | EXTCTLA_PAN | EXTCTLA_SEND |
                              EXTCTLA_INPUT | video;
    if (!(flags & controls))
        return EXTCTL_S_NOCHANGE;
    // A check asks only whether the track would take one of these controls. It must return before
    // the first write, since Set lets it through on any thread.
    if (flags & EXTCTLA_CHECK)
        return S_OK;
    const bool stat = Static(t, flags);
    bool changed = false;
    // Runs before the controls below, and any other answer than S_OK ends the request there.
    if (ExtCtlStrip_SetTrack(p, t, info, flags, &changed) != S_OK)
        return EXTCTL_S_NOCHANGE;
    // With a control the automation bit asks for that control's touch, not its value.
    if ((flags & EXTCTLA_AUTOMATION) && (flags & (EXTCTLA_VOLUME | EXTCTLA_PAN | EXTCTLA_SEND)))
        return ExtCtlStrip_SetTrackTouch(t, info, flags) || changed ? S_OK : EXTCTL_S_NOCHANGE;
    if (cls == EXTCTLC_VIDEOTRACK)
        changed |= ExtCtlStrip_SetVideoTrack(p, t, info, flags);
    // The automation word alone changes the mode, not the controls.
    if ((flags & EXTCTLA_AUTOMATION) && !(flags & (EXTCTLA_VOLUME | EXTCTLA_PAN | EXTCTLA_SEND)))
        flags &= ~uint32_t(EXTCTLA_AUTOMATION);
    if (flags & EXTCTLA_STATE) {
        // Mute and solo are the header's switches, with the header's rule for the selected tracks;
        // a reset is the strip's own and clears this track alone.
        const bool reset = (info->dwState & EXTCTLS_RESET) != 0;
        // The state word gives the wanted state of both switches, not a list of switches to press:
        // a word with only the mute bit also takes the solo off. A reset overrides both bits with
        // off.
        const bool mute = !reset && (info->dwState & EXTCTLS_MUTE);
        const bool solo = !reset && (info->dwState & EXTCTLS_SOLO);
        const int nonAutomated = reset || stat ? 1 : 0;
        // Written only when it differs from the present state, so sending back the word just read
        // does nothing and makes no undo step.
        if (mute != (Track_ReadMute(t, nonAutomated) != 0.0f)) {
            if (reset)
                Track_WriteMute(0, t, 1);
            else
                (void)Cmd_SetMute(p, t, mute ? 1 : 0, nonAutomated);
            changed = true;
        }
        if (solo != ((t->dwFlags & TRKF_SOLO) != 0)) {
            if (reset)
                (void)Track_SetFlags(t, 0, TRKF_SOLO);
            else
                (void)Cmd_SetSolo(p, t, solo ? 1 : 0);
            changed = true;
        }
        // The reset wrote mute and solo directly and not through the header's commands, so the
        // effective mutes of the project are worked out again here. An audio track's static volume
        // then returns to unity.
        if (reset) {
            (void)Project_UpdateEffectiveMute(p);
            if (cls == EXTCTLC_AUDIOTRACK)
                changed |= WriteParam(set, PARAM_VOLUME_STATIC, 1.0f);
        }
    }
    if (flags & EXTCTLA_VOLUME) {
        // Clamped, as the driver may send any number. fmaxf also turns a NaN into 0, so none
        // reaches the parameter.
        const float pos = fminf(1.0f, fmaxf(0.0f, info->fVolume));
        if (cls == EXTCTLC_AUDIOTRACK)
            changed |= WriteParam(set, stat ? PARAM_VOLUME_STATIC : PARAM_VOLUME,
                                  ExtCtl_FaderToGain(pos, stat ? 12.0f : 6.0f));
        else
            changed |= WriteParam(set, stat ? PARAM_COMPOSITE_STATIC : PARAM_COMPOSITE, pos);
    }
    if ((flags & EXTCTLA_PAN) && cls == EXTCTLC_AUDIOTRACK) {
        const float pos = fminf(1.0f, fmaxf(0.0f, info->fPan));
        // The reverse of the reading in FillTrack: 0.25 gives -0.5.
        changed |= WriteParam(set, stat ? PARAM_PAN_STATIC : PARAM_PAN, 2.0f * pos - 1.0f);
    }
    // One real change among all the controls asked for is enough for S_OK.
    return changed ? S_OK : EXTCTL_S_NOCHANGE;
}

// What a cursor's object is: a track, a mixer strip or output port, the video output, or nothing.
enum { OBJ_NONE, OBJ_TRACK, OBJ_STRIP, OBJ_VIDEOOUT, OBJ_PAIR, OBJ_PORTSTRIP };
int Resolve(tPROJECT* p, const void* object)
{
    // Drivers hand in pointers they may have kept for a long time, so an object counts only once
    // it is found in the project as it is now. What is found nowhere is OBJ_NONE, which callers
    // turn into EXTCTL_E_NOOBJECT.
    if (!p || !object)
        return OBJ_NONE;
    if (IndexOf(p, object) >= 0)
        return OBJ_TRACK;
    if (ExtCtlStrip_IsPortStrip(object))
        return OBJ_PORTSTRIP;
    if (object == &g_VideoOutput)
        return OBJ_VIDEOOUT;
    if (ExtCtlStrip_IsPair(p, object))
        return OBJ_PAIR;
    // Output ports share this kind with the mixer strips. Code that treats the object as a
    // tMIXERSTRIP must ask ExtCtlStrip_IsStrip first, as RemoveNow does.
    if (ExtCtlStrip_IsStrip(p, object) || ExtCtlStrip_IsOutputPort(p, object))
        return OBJ_STRIP;
    return OBJ_NONE;
}

// A control's value text, when asked for; the last control's stands.
void SetText(tEXTCTLSTRIPINFO* info, uint32_t flags, const wchar_t* text)
{
    if (!(flags & EXTCTLA_TEXTS))
        return;
    // The earlier text is freed first, so several controls asked for at once leak nothing. pszText
    // must therefore be null or a block of COM task memory when the call is made.
    CoTaskMemFree(info->pszText);
    info->pszText = ExtCtl_CopyText(text);
}

HRESULT FillObject(tPROJECT* p, void* object, tEXTCTLSTRIPINFO* info, uint32_t flags)
{
    // The one place where a read is sent to the code for its kind of object; First, Step and Get
    // all end here for type 1. The callers hold the project lock.
    switch (Resolve(p, object)) {
    case OBJ_TRACK: return FillTrack(p, static_cast<tTRACK*>(object), info, flags);
    case OBJ_STRIP: return ExtCtlStrip_Fill(p, object, info, flags);
    case OBJ_PAIR: return ExtCtlStrip_FillPair(p, object, info, flags);
    case OBJ_PORTSTRIP: return ExtCtlStrip_FillPortStrip(p, object, info, flags);
    case OBJ_VIDEOOUT:
        // Read-only: no state, no automation.
        info->dwClass = EXTCTLC_VIDEOOUT;
        info->nIdentity = 1;
        info->dwState = 0;
        info->dwAutomation = 0;
        // Its fade shows "None", its level full, its layer count 8; a surface moves none of them.
        if (flags & EXTCTLA_PAN) {
            info->fPanFrontBack = 0.0f;
            SetText(info, flags, L"None");
        }
        if (flags & EXTCTLA_SEND) {
            info->fVolume = 1.0f;
            wchar_t text[32];
            ExtCtlFx_ValueText(2, 1.0f, text, 32);
            SetText(info, flags, text);
        }
        if (flags & 0x400000) {
            info->nPanModes = 8;
            info->nPanMode = 0;
            SetText(info, flags, L"1");
        }
        if (flags & EXTCTLA_NAME)
            info->pszName = ExtCtl_CopyText(L"Vid Bus");
        return S_OK;
    default: return EXTCTL_E_NOOBJECT;
    }
}

// The video chains: a video track's (the track) or the video output's (null); false for others.
bool VideoChainOf(tPROJECT* p, const void* object, int32_t type, tTRACK** track)
{
    // Only types 2 and 3 have video chains. Events (type 4) of a video track give false and go the
    // way of any other track. When the type is refused, the track pointer is not written.
    if (type != 2 && type != 3)
        return false;
    const int kind = Resolve(p, object);
    *track = nullptr;
    // True with a null track stands for the video output, so callers must go by the result and not
    // by the pointer.
    if (kind == OBJ_VIDEOOUT)
        return true;
    if (kind == OBJ_TRACK && static_cast<const tTRACK*>(object)->nType == TRACKTYPE_VIDEO) {
        *track = static_cast<tTRACK*>(const_cast<void*>(object));
        return true;
    }
    return false;
}

bool SameRequest(const tEXTCTLREQUEST& a, const tEXTCTLREQUEST& b)
{
    // Only sets can replace each other. Two adds or two removes are separate wishes and both run.
    // Different flags keep two sets apart as well, so a volume change does not swallow a pan
    // change.
    if (a.kind != 0 || b.kind != 0 || a.type != b.type || a.flags != b.flags || a.ref.pObject != b.ref.pObject)
        return false;
    // Two sets must aim at the same thing: the object for type 1, also the effect for type 2, also
    // the parameter for type 3. Events never match, so each one is carried out.
    switch (a.type) {
    case 1: return true;
    case 2: return a.ref.pEffect == b.ref.pEffect;
    case 3: return a.ref.pEffect == b.ref.pEffect && a.ref.nParam == b.ref.nParam;
    default: return false;
    }
}

// Keeps no project data of its own, only the queue. Every call starts from g_CurrentProject and
// finds its object again, so a driver may hold the state object and its cursors while the project
// changes.
class CExtControlState final : public IExtControlState {
public:
    CExtControlState() { InitializeCriticalSection(&m_cs); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IExtControlState)
            return E_NOINTERFACE;
        *out = static_cast<IExtControlState*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = InterlockedDecrement(&m_refs);
        if (!n)
            delete this;
        return n;
    }

    HRESULT STDMETHODCALLTYPE First(tEXTCTLOBJREF* cursor, int32_t type, void* info, void** next,
                                    uint32_t flags) override
    {
        if (!cursor || !info || !next)
            return E_POINTER;
        if (type >= 2 && type <= 4)
            return FxCall(type, 0, cursor, info, next, flags);
        cursor->pObject = nullptr;
        *next = nullptr;
        if (type != 1)
            return E_FAIL;
        tPROJECT* p = g_CurrentProject;
        // No project and an empty walk both succeed with a null object, so a caller has to test
        // pObject and not just the result.
        if (!p)
            return S_OK;
        // Held to the end of the method, so the walk and the filling see the same project and the
        // pointers in the list stay good while they are used.
        CProjectLock lock(p, 0);
        std::vector<void*> walk = Walk(p, flags);
        if (walk.empty())
            return S_OK;
        cursor->pObject = walk[0];
        *next = walk.size() > 1 ? walk[1] : nullptr;
        return FillObject(p, walk[0], static_cast<tEXTCTLSTRIPINFO*>(info), flags);
    }
    HRESULT STDMETHODCALLTYPE Next(tEXTCTLOBJREF* cursor, int32_t type, void* info, void** next,
                                   uint32_t flags) override
    {
        return Step(cursor, type, info, next, flags, +1);
    }
    HRESULT STDMETHODCALLTYPE Previous(tEXTCTLOBJREF* cursor, int32_t type, void* info, void** next,
                                       uint32_t flags) override
    {
        return Step(cursor, type, info, next, flags, -1);
    }
    HRESULT STDMETHODCALLTYPE Get(tEXTCTLOBJREF* cursor, int32_t type, void* info, uint32_t flags) override
    {
        if (!info)
            return E_POINTER;
        if (type >= 2 && type <= 4) {
            tPROJECT* p = g_CurrentProject;
            if (!cursor || !p)
                return EXTCTL_E_NOOBJECT;
            CProjectLock lock(p, 0);
            tTRACK* video = nullptr;
            // Asked before the track test, because a video track also resolves to OBJ_TRACK and
            // would otherwise be read as having an ordinary effect chain.
            if (VideoChainOf(p, cursor->pObject, type, &video))
                return ExtCtlFx_VideoGet(p, video, type, cursor, info, flags);
            if (Resolve(p, cursor->pObject) == OBJ_TRACK)
                return ExtCtlFx_Get(p, type, cursor, info, flags);
            return ExtCtlStrip_IsStrip(p, cursor->pObject) ? ExtCtlFx_StripGet(p, type, cursor, info, flags)
                                                           : EXTCTL_E_NOOBJECT;
        }
        if (type != 1)
            return E_FAIL;
        tPROJECT* p = g_CurrentProject;
        if (!cursor || !p)
            return EXTCTL_E_NOOBJECT;
        CProjectLock lock(p, 0);
        return FillObject(p, cursor->pObject, static_cast<tEXTCTLSTRIPINFO*>(info), flags);
    }
    HRESULT STDMETHODCALLTYPE Set(tEXTCTLOBJREF* cursor, int32_t type, void* info, uint32_t flags) override
    {
        if (!cursor)
            return E_POINTER;
        if (type < 1 || type > 4)
            return E_FAIL;
        if (!info)
            return E_POINTER;
        // From another thread S_OK means only that the change is queued; its real outcome is not
        // reported. A check on type 1 is answered at once, since its answer is the point of the
        // call.
        if (!ExtCtl_OnUiThread() && !(type == 1 && (flags & EXTCTLA_CHECK)))
            return Queue(0, cursor, type, info, flags);
        return type == 1 ? SetNow(cursor, static_cast<const tEXTCTLSTRIPINFO*>(info), flags)
                         : FxSetNow(type, cursor, info, flags);
    }
    HRESULT STDMETHODCALLTYPE Add(tEXTCTLOBJREF* cursor, int32_t type, void* info) override
    {
        if (!cursor)
            return E_POINTER;
        if (type < 1 || type > 4)
            return E_FAIL;
        // Parameters and events cannot be added, so types 3 and 4 end here even with a record
        // given.
        if (type > 2 || !info)
            return E_POINTER;
        if (type == 2) {
            // Adding an effect is setting one by class id with no effect named.
            tEXTCTLOBJREF add = *cursor;
            // Cleared in a copy, so the driver's own cursor keeps the effect it names.
            add.pEffect = nullptr;
            // Goes through Set, which does the choice of thread, so an added effect waits in the
            // queue as a set request and not as an add.
            return Set(&add, 2, info, EXTCTLFX_PLUGIN);
        }
        if (!ExtCtl_OnUiThread())
            return Queue(1, cursor, type, info, 0);
        return AddNow(static_cast<const tEXTCTLSTRIPINFO*>(info));
    }
    HRESULT STDMETHODCALLTYPE Remove(int32_t type, tEXTCTLOBJREF* cursor) override
    {
        if (!cursor)
            return E_POINTER;
        if (type < 1 || type > 4)
            return E_FAIL;
        // For parameters and events the call succeeds without doing anything.
        if (type > 2)
            return S_OK;
        if (!ExtCtl_OnUiThread())
            return Queue(2, cursor, type, nullptr, 0);
        return type == 1 ? RemoveNow(cursor) : FxRemoveNow(cursor);
    }
    HRESULT STDMETHODCALLTYPE Slot11(DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot12(DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot13(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR,
                                     DWORD_PTR, DWORD_PTR) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Slot14(DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Slot15(DWORD_PTR) override { return E_NOTIMPL; }

    void Drain()
    {
        std::vector<tEXTCTLREQUEST> list;
        EnterCriticalSection(&m_cs);
        // The queue is emptied in one swap and worked off without m_cs, so drivers can go on
        // queuing. What arrives meanwhile lands in the empty queue, which makes Queue post a new
        // drain.
        list.swap(m_queue);
        LeaveCriticalSection(&m_cs);
        for (size_t i = 0; i < list.size(); ++i) {
            // Only neighbours are compared, so the order of different requests is kept. Volume of
            // A, volume of A, volume of B runs the second and the third; with B between the two
            // for A, all three run.
            if (i + 1 < list.size() && SameRequest(list[i], list[i + 1]))
                continue;   // the next one carries the newer value
            tEXTCTLREQUEST& r = list[i];
            // The payload is passed by address for each type, and FxSetNow reads it as the record
            // of r.type. The results are dropped, as the driver's call returned long ago.
            if (r.kind == 0)
                (void)(r.type == 1 ? SetNow(&r.ref, &r.payload, r.flags) : FxSetNow(r.type, &r.ref, &r.payload, r.flags));
            else if (r.kind == 1)
                (void)AddNow(&r.payload);
            else
                (void)(r.type == 1 ? RemoveNow(&r.ref) : FxRemoveNow(&r.ref));
        }
    }
    int32_t Pending()
    {
        EnterCriticalSection(&m_cs);
        const int32_t n = static_cast<int32_t>(m_queue.size());
        LeaveCriticalSection(&m_cs);
        return n;
    }

private:
    // Requests still in the queue are dropped with it, not carried out.
    ~CExtControlState() { DeleteCriticalSection(&m_cs); }

    HRESULT Step(tEXTCTLOBJREF* cursor, int32_t type, void* info, void** next, uint32_t flags, int dir)
    {
        if (!cursor || !info || !next)
            return E_POINTER;
        if (type >= 2 && type <= 4)
            return FxCall(type, dir, cursor, info, next, flags);
        if (type != 1)
            return E_FAIL;
        // The object to go to is the one the last call left in next. It is cleared before anything
        // can fail, so a driver that loops until next is null also stops after an error.
        void* want = *next;
        *next = nullptr;
        tPROJECT* p = g_CurrentProject;
        if (!want || !p)
            return EXTCTL_E_NOOBJECT;
        CProjectLock lock(p, 0);
        std::vector<void*> walk = Walk(p, flags);
        // Found again by address in a new walk, since the project may have changed between two
        // calls. If the object has gone, or flags no longer include its class, the answer is
        // EXTCTL_E_NOOBJECT.
        for (size_t i = 0; i < walk.size(); ++i) {
            if (walk[i] != want)
                continue;
            cursor->pObject = walk[i];
            // Signed, so that a step back from the first place gives -1, which the range test
            // turns into null. In A, B, C with next at B, a step forward fills B and leaves C in
            // next.
            const ptrdiff_t j = static_cast<ptrdiff_t>(i) + dir;
            *next = j >= 0 && j < static_cast<ptrdiff_t>(walk.size()) ? walk[j] : nullptr;
            return FillObject(p, walk[i], static_cast<tEXTCTLSTRIPINFO*>(info), flags);
        }
        return EXTCTL_E_NOOBJECT;
    }
    HRESULT SetNow(const tEXTCTLOBJREF* cursor, const tEXTCTLSTRIPINFO* info, uint32_t flags)
    {
        tPROJECT* p = g_CurrentProject;
        // Resolved at the time it runs, not when it was asked: a queued request whose track has
        // been deleted since ends as EXTCTL_E_NOOBJECT.
        switch (Resolve(p, cursor->pObject)) {
        case OBJ_TRACK: return SetTrack(p, static_cast<tTRACK*>(cursor->pObject), info, flags);
        case OBJ_STRIP: return ExtCtlStrip_Set(p, cursor->pObject, info, flags);
        case OBJ_PAIR: return ExtCtlStrip_SetPair(p, cursor->pObject, info, flags);
        case OBJ_PORTSTRIP: return EXTCTL_S_NOCHANGE;   // record inputs take no controls
        case OBJ_VIDEOOUT: return S_OK;   // read-only
        default: return EXTCTL_E_NOOBJECT;
        }
    }
    // A bus when both strip bits of the class word are there, else an audio or video track at the end.
    static HRESULT AddNow(const tEXTCTLSTRIPINFO* info)
    {
        tPROJECT* p = g_CurrentProject;
        if (!p)
            return EXTCTL_S_NOCHANGE;
        // EXTCTLC_BUS is made of more than one bit, so the whole mask is compared; a class word
        // with just one of the bits does not ask for a bus.
        if ((info->dwClass & EXTCTLC_BUS) == EXTCTLC_BUS)
            return NK_SUCCEEDED(BusModel_AddStrip(p, STRIPKIND_BUS, 0, 0, 1)) ? S_OK : EXTCTL_S_NOCHANGE;
        const tEXTCTLHOOKS& h = ExtCtl_GetHooks();
        int32_t type = 0;
        if (info->dwClass & EXTCTLC_AUDIOTRACK)
            type = TRACKTYPE_AUDIO;
        else if (info->dwClass & EXTCTLC_VIDEOTRACK)
            type = TRACKTYPE_VIDEO;
        // Tracks are inserted through a hook that the program supplies. Without the hook, or with
        // neither class bit set, nothing is inserted.
        if (type && h.pfnInsertTrack)
            (void)h.pfnInsertTrack(type);
        return EXTCTL_S_NOCHANGE;
    }
    static HRESULT RemoveNow(const tEXTCTLOBJREF* cursor)
    {
        tPROJECT* p = g_CurrentProject;
        switch (Resolve(p, cursor->pObject)) {
        case OBJ_TRACK: {
            const tEXTCTLHOOKS& h = ExtCtl_GetHooks();
            if (!h.pfnDeleteTrack)
                return E_NOTIMPL;
            return NK_SUCCEEDED(h.pfnDeleteTrack(static_cast<tTRACK*>(cursor->pObject))) ? S_OK : E_FAIL;
        }
        case OBJ_STRIP: {
            // Output ports resolve to OBJ_STRIP too, but they are no tMIXERSTRIP, so this test has
            // to come before the cast.
            if (!ExtCtlStrip_IsStrip(p, cursor->pObject))
                return EXTCTL_S_NOCHANGE;
            auto* s = static_cast<tMIXERSTRIP*>(cursor->pObject);
            if (s->nKind != STRIPKIND_BUS && s->nKind != STRIPKIND_FX)
                return EXTCTL_S_NOCHANGE;   // the master stays
            return NK_SUCCEEDED(BusModel_DeleteStrip(p, s->nIndex, s->nKind, 1)) ? S_OK : E_FAIL;
        }
        case OBJ_VIDEOOUT:
        case OBJ_PAIR:
        case OBJ_PORTSTRIP: return EXTCTL_S_NOCHANGE;
        default: return EXTCTL_E_NOOBJECT;
        }
    }
    // Effects, parameters and events of a track, read under the shared lock.
    static HRESULT FxCall(int32_t type, int dir, tEXTCTLOBJREF* cursor, void* info, void** next, uint32_t flags)
    {
        tPROJECT* p = g_CurrentProject;
        if (!p)
            return EXTCTL_E_NOOBJECT;
        CProjectLock lock(p, 0);
        // A catalog walk does not depend on the object in the cursor, so it comes before the
        // cursor is resolved and also works when that object is null.
        if (type == 2 && (flags & 0x1000) && (flags & (0x2 | 0x8)))
            return ExtCtlFx_CatalogWalk(dir, cursor, info, next, flags);
        if (ExtCtlStrip_IsStrip(p, cursor->pObject))
            return ExtCtlFx_StripWalk(p, type, dir, cursor, info, next, flags);
        tTRACK* video = nullptr;
        if (VideoChainOf(p, cursor->pObject, type, &video))
            return ExtCtlFx_VideoWalk(p, video, type, dir, cursor, info, next, flags);
        if (Resolve(p, cursor->pObject) != OBJ_TRACK) {
            *next = nullptr;
            // An object that exists but has no chains gives S_OK with a null next, an empty list,
            // while an unknown one is an error.
            return Resolve(p, cursor->pObject) == OBJ_NONE ? EXTCTL_E_NOOBJECT : S_OK;   // ports: no chains
        }
        return ExtCtlFx_Walk(p, type, dir, cursor, info, next, flags);
    }
    static HRESULT FxSetNow(int32_t type, tEXTCTLOBJREF* cursor, const void* info, uint32_t flags)
    {
        tPROJECT* p = g_CurrentProject;
        // Asked in the same order as for reading: strip, video chain, then track. A change thus
        // goes to the chain that FxCall shows for the same cursor.
        if (ExtCtlStrip_IsStrip(p, cursor->pObject))
            return ExtCtlFx_StripSet(p, type, cursor, info, flags);
        tTRACK* video = nullptr;
        if (VideoChainOf(p, cursor->pObject, type, &video))
            return ExtCtlFx_VideoSet(p, video, type, cursor, info, flags);
        if (Resolve(p, cursor->pObject) != OBJ_TRACK)
            return EXTCTL_E_NOOBJECT;
        return ExtCtlFx_Set(p, type, cursor, info, flags);
    }
    static HRESULT FxRemoveNow(tEXTCTLOBJREF* cursor)
    {
        tPROJECT* p = g_CurrentProject;
        if (ExtCtlStrip_IsStrip(p, cursor->pObject))
            return ExtCtlFx_StripRemove(p, cursor);
        tTRACK* video = nullptr;
        // The type is fixed at 2, as only effects reach this method; Remove has already answered
        // for parameters and events.
        if (VideoChainOf(p, cursor->pObject, 2, &video))
            return ExtCtlFx_VideoRemove(p, video, cursor);
        if (Resolve(p, cursor->pObject) != OBJ_TRACK)
            return EXTCTL_E_NOOBJECT;
        return ExtCtlFx_Remove(p, cursor);
    }
    HRESULT Queue(int32_t kind, const tEXTCTLOBJREF* cursor, int32_t type, const void* info, uint32_t flags)
    {
        tEXTCTLREQUEST r = {};
        r.kind = kind;
        r.ref = *cursor;
        r.type = type;
        // Only the record of the request's type is copied: the driver's is no larger.
        const size_t bytes = type == 1 ? sizeof(tEXTCTLSTRIPINFO)
                             : type == 2 ? sizeof(tEXTCTLFXINFO)
                             : type == 3 ? sizeof(tEXTCTLPARAMINFO) : sizeof(tEXTCTLEVENTINFO);
        // A remove brings no record, and its payload stays zeroed.
        if (info)
            memcpy(&r.payload, info, bytes);
        // The driver may free its strings as soon as the call returns, long before the queue is
        // drained, so the pointers must not be kept.
        if (type == 1)
            r.payload.pszName = r.payload.pszText = nullptr;   // texts are the driver's
        r.flags = flags;
        EnterCriticalSection(&m_cs);
        // Only the request that finds the queue empty posts a drain; the ones after it ride along.
        // This works because Drain takes the whole queue at once, so the next request finds it
        // empty again and posts anew.
        const bool first = m_queue.empty();
        m_queue.push_back(r);
        LeaveCriticalSection(&m_cs);
        // The lock is not held here: the post may run a message loop's hooks.
        if (first)
            return ExtCtl_PostRequest(EXTCTLREQ_DRAIN, nullptr) == S_OK ? S_OK : E_FAIL;
        return S_OK;
    }

    LONG m_refs = 1;
    CRITICAL_SECTION m_cs;
    // Guarded by m_cs, as driver threads add to it while the user-interface thread takes it over.
    std::vector<tEXTCTLREQUEST> m_queue;
};

} // namespace

void* ExtCtl_GetVideoFxSubject()
{
    // The same address that Resolve knows as the video output, so other code can name that chain
    // with it.
    return &g_VideoOutput;
}

IExtControlState* ExtCtlState_Create()
{
    // Returned with one reference, which the caller must release.
    return new CExtControlState();
}

void ExtCtlState_Drain(IExtControlState* state)
{
    if (state)
        static_cast<CExtControlState*>(state)->Drain();
}

int32_t ExtCtlState_PendingCount()
{
    IExtControlState* s = nullptr;
    if (IExtControlHost* h = ExtCtl_GetHost())
        if (SUCCEEDED(h->QueryService(IID_IExtControlState, reinterpret_cast<void**>(&s))) && s) {
            // A count at one moment: other threads may queue more before the caller looks at it.
            // Without a host or a state object the result is 0.
            const int32_t n = static_cast<CExtControlState*>(s)->Pending();
            s->Release();
            return n;
        }
    return 0;
}

float ExtCtl_GainToFader(float gain, float topDb)
{
    // The travel is bent in four straight parts: 0 to 0.3 for -60 to -30 dB, to 0.5333 for -10 dB,
    // to 0.7778 for 0 dB, and the last two ninths up to topDb.
    const float floorDb = -60.0f;
    float h;
    // Gain 1 skips the logarithm, so h is exactly 0 and the test below finds kUnity. Zero and
    // negative gains go to the floor, as log10 has no value for them.
    if (gain == 1.0f)
        h = 0.0f;
    else if (gain <= 0.0f)
        h = floorDb;
    else
        h = static_cast<float>(20.0 * log10(gain));
    if (h <= floorDb)
        return 0.0f;
    // Comes before the unity test and the division. With a topDb of 0, unity gain is therefore the
    // end of the travel, 1.0, and the division by topDb is never reached.
    if (h >= topDb)
        return 1.0f;
    if (h == 0.0f)
        return kUnity;
    if (h > 0.0f)
        return h / topDb * 0.2222222f + kUnity;
    if (h >= -10.0f)
        return kUnity + 0.024444449f * h;
    if (h >= -30.0f)
        return 0.5333333f + 0.011666666f * (h + 10.0f);
    // -45 dB is halfway down the lowest part and gives 0.3 - 0.3 * 15 / 30 = 0.15.
    return 0.29999998f - 0.29999998f * (h + 30.0f) / (floorDb + 30.0f);
}

float ExtCtl_FaderToGain(float p, float topDb)
{
    const float floorDb = -60.0f;
    // The bottom of the travel is silence, gain 0, and not the gain of -60 dB.
    if (p <= 0.0f)
        return 0.0f;
    if (p >= 1.0f)
        return topDb == 0.0f ? 1.0f : static_cast<float>(pow(10.0, topDb / 20.0));
    if (p == kUnity)
        return 1.0f;
    double db;
    // Each factor is the inverse slope of the matching part in ExtCtl_GainToFader, so a change to
    // one curve needs the other changed with it. 0.6556 gives -5 dB, 0.4167 gives -20 dB and 0.15
    // gives -45 dB.
    if (p > kUnity)
        db = (p - kUnity) * 4.5000005f * topDb;
    else if (p > 0.5333333f)
        db = -10.0f * 4.0909085f * (kUnity - p);
    else if (p > 0.3f)
        db = -20.0f * 4.2857146f * (0.5333333f - p) - 10.0f;
    else
        db = 3.3333335f * (floorDb + 30.0f) * (0.3f - p) - 30.0f;
    return static_cast<float>(AudioMix_DbToGain(db, floorDb));
}
