// The command table of control surfaces: named commands in twelve groups that a driver walks and
// runs. Window commands are posted to their window, handlers run on the user-interface thread from
// message 1563, so a command never runs on the driver's thread.
#include "transport/extctl.h"

#include <objbase.h>

#include <math.h>
#include <string.h>
#include <wchar.h>

#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/project.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"

namespace {

// The value is the raw 32-bit argument of Execute. ExtCtlCmd_RunHandler discards the result, so a
// handler's return code does not get back to the driver.
typedef NKRESULT (*PFNCMDHANDLER)(tPROJECT* project, uint32_t value);

// A row works in one of two ways. Execute posts the window message when message and wParam are
// both above zero, otherwise it queues the handler. A row with neither is accepted and does
// nothing.
struct tCMDROW {
    int32_t id;
    const wchar_t* name;
    int32_t message;         // WM_COMMAND, or -1 when the handler runs
    int32_t wParam;
    PFNCMDHANDLER handler;
};

// The copy a handler request carries (the value in place of the window command).
struct tCMDREQUEST {
    // Held by value, so the queued request does not depend on anything the driver passed in.
    tCMDROW row;
    uint32_t value;
};

// Special values for tCMDGROUP::window. WindowOf takes any other number as the window handle
// itself.
enum : int32_t { kWindowFrame = -2, kWindowByTarget = 0 };

// Cursors address a group by its 1-based position in kGroups, not by this id. When count is 0,
// rows may be null, so check count before reading rows.
struct tCMDGROUP {
    int32_t id;
    const wchar_t* name;
    int32_t window;
    int32_t target;          // 4 the Video Preview, 99 the main timeline
    const tCMDROW* rows;
    int32_t count;
};

// Play, stop, pause, record and loop requests go through this one hook. Without an installed hook
// the command quietly returns 0.
NKRESULT View(int32_t op)
{
    const tEXTCTLHOOKS& h = ExtCtl_GetHooks();
    return h.pfnViewTransport ? h.pfnViewTransport(op) : 0;
}

NKRESULT ToggleLoop(tPROJECT*, uint32_t)
{
    return View(EXTCTLVIEW_TOGGLELOOP);
}

// Lets a command be listed and executed successfully without any effect.
NKRESULT Nothing(tPROJECT*, uint32_t)
{
    return 0;
}

// The zero defaults are what callers get when there is no main view or a hook is not installed.
struct tVIEWTIMES {
    int64_t cursor = 0, selStart = 0, selLength = 0;
    int32_t loop = 0;
};
tVIEWTIMES Times()
{
    tVIEWTIMES t;
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    tTRACKVIEW* view = h && h->pfnMainView ? h->pfnMainView() : nullptr;
    if (!view)
        return t;
    if (h->pfnGetCursor)
        t.cursor = h->pfnGetCursor(view);
    if (h->pfnGetSelectionLoop)
        h->pfnGetSelectionLoop(view, &t.selStart, &t.selLength, &t.loop);
    return t;
}

void ShowRate(double rate)
{
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    if (h && h->pfnSetRateDisplay)
        h->pfnSetRateDisplay(rate);
}

// Most transport commands first leave scrub and shuttle at the position they reached.
int64_t Prelude(tPROJECT* p)
{
    // The position is read before scrub or shuttle ends, because the end calls need it and the
    // caller gets the same value back.
    const int64_t pos = Transport_GetPosEx(0);
    if (Transport_IsScrubbing())
        (void)Transport_EndScrub(p, pos);
    else if (Transport_IsShuttling())
        (void)Transport_EndShuttle(p, pos);
    return pos;
}

// Where winding ends: the project's end with the play-past margin, at least the display length.
int64_t WindEnd(tPROJECT* p)
{
    // With a length of 1000, a margin of 200 and a minimum display length of 5000, the end is
    // 5000. With a length of 6000 it is 6200. Without a project the length counts as 0.
    const int64_t end = (p ? Project_GetLength(p) : 0) + g_Prefs.playPastEndOfProject;
    return end > g_Prefs.minProjectDisplayLength ? end : g_Prefs.minProjectDisplayLength;
}

enum { kWindStart, kWindToggle, kWindStop };
// Starting, toggling and stopping all reach the same transport call. The guard lets a start
// through only if no wind runs in that direction, and a stop only if one does, so repeated start
// or stop events from a surface change nothing.
NKRESULT Wind(tPROJECT* p, bool forward, int how)
{
    const int64_t pos = Prelude(p);
    const bool winding = forward ? Transport_IsFastForwarding() : Transport_IsRewinding();
    if ((how == kWindStart && winding) || (how == kWindStop && !winding))
        return 0;
    const tVIEWTIMES t = Times();
    // A moving transport winds on from where it really is. A resting one starts from the edit
    // cursor.
    const int64_t from = Transport_IsPlaying() || winding ? pos : t.cursor;
    // The view's loop flag is passed only when a wind in this direction is already running. A new
    // wind gets 0.
    const int32_t loop = winding ? t.loop : 0;
    return forward ? Transport_FastForward(p, from, WindEnd(p), t.selStart, t.selLength, loop)
                   : Transport_Rewind(p, from, WindEnd(p), t.selStart, t.selLength, loop);
}
NKRESULT FastForward(tPROJECT* p, uint32_t) { return Wind(p, true, kWindToggle); }
NKRESULT FastForwardStart(tPROJECT* p, uint32_t) { return Wind(p, true, kWindStart); }
NKRESULT FastForwardStop(tPROJECT* p, uint32_t) { return Wind(p, true, kWindStop); }
NKRESULT Rewind(tPROJECT* p, uint32_t) { return Wind(p, false, kWindToggle); }
NKRESULT RewindStart(tPROJECT* p, uint32_t) { return Wind(p, false, kWindStart); }
NKRESULT RewindStop(tPROJECT* p, uint32_t) { return Wind(p, false, kWindStop); }

// Stops a fast wind before another transport command; true when one was stopped.
bool StopWinding(tPROJECT* p)
{
    // The comma expression returns true whatever Wind reports. Callers therefore ask Winding()
    // again before they go on.
    if (Transport_IsFastForwarding())
        return Wind(p, true, kWindStop), true;
    if (Transport_IsRewinding())
        return Wind(p, false, kWindStop), true;
    return false;
}
bool Winding()
{
    return Transport_IsFastForwarding() || Transport_IsRewinding();
}

NKRESULT Play(tPROJECT* p, uint32_t)
{
    (void)Prelude(p);
    (void)StopWinding(p);
    // If the wind is still running after the stop request, or a recording is in progress, playback
    // is not requested.
    return Winding() || Transport_IsRecording() ? 0 : View(EXTCTLVIEW_PLAY);
}

NKRESULT Stop(tPROJECT* p, uint32_t)
{
    (void)StopWinding(p);
    // Recording is tested before playing so that it gets its own stop operation, even if the
    // transport reports both.
    if (Transport_IsRecording())
        return View(EXTCTLVIEW_STOPRECORD);
    return Transport_IsPlaying() ? View(EXTCTLVIEW_STOP) : 0;
}

NKRESULT Pause(tPROJECT* p, uint32_t)
{
    (void)Prelude(p);
    // StopWinding must stand first in this condition: it has to run whether or not the transport
    // is playing.
    if (StopWinding(p) && Transport_IsPlaying())
        return 0;   // back to playing after the wind
    if (Winding() || Transport_IsRecording())
        return 0;
    // On a resting transport, pause acts as play, so repeated presses alternate between the two.
    return View(Transport_IsPlaying() ? EXTCTLVIEW_PAUSE : EXTCTLVIEW_PLAY);
}

NKRESULT TogglePlay(tPROJECT* p, uint32_t)
{
    (void)Prelude(p);
    (void)StopWinding(p);
    if (Winding() || Transport_IsRecording())
        return 0;
    return View(Transport_IsPlaying() ? EXTCTLVIEW_STOP : EXTCTLVIEW_PLAY);
}

NKRESULT Record(tPROJECT* p, uint32_t)
{
    (void)Prelude(p);
    (void)StopWinding(p);
    return Winding() ? 0 : View(EXTCTLVIEW_RECORD);
}

NKRESULT ToggleRecord(tPROJECT* p, uint32_t)
{
    (void)Prelude(p);
    (void)StopWinding(p);
    // A wind that could not be stopped blocks both starting and stopping a recording here.
    if (Winding())
        return 0;
    return View(Transport_IsRecording() ? EXTCTLVIEW_STOPRECORD : EXTCTLVIEW_RECORD);
}

NKRESULT ToggleShuttle(tPROJECT* p, uint32_t)
{
    // Shuttle is toggled only while nothing plays, records or winds. A running scrub is ended
    // first, and shuttle then starts at the same position.
    if (Transport_IsPlaying() || Transport_IsRecording() || Winding())
        return 0;
    const int64_t pos = Transport_GetPosEx(0);
    if (Transport_IsScrubbing())
        (void)Transport_EndScrub(p, pos);
    return Transport_IsShuttling() ? Transport_EndShuttle(p, pos) : Transport_StartShuttle(p, pos);
}

double Hundredths(double rate)
{
    // Rounds to the nearest hundredth, halves upward: 1.234 becomes 1.23 and -0.256 becomes -0.26.
    // This keeps repeated steps of 0.1 from piling up binary rounding errors.
    return floor(rate * 100.0 + 0.5) * 0.01;
}

// The display is updated with the requested rate even if the transport returns an error. That
// error is still passed to the caller.
NKRESULT SetRate(double rate)
{
    const NKRESULT hr = Transport_SetPlayRate(rate, 0);
    ShowRate(rate);
    return hr;
}

// The value is a float from -1 to 1 over the full travel of the surface's shuttle ring.
NKRESULT Shuttle(tPROJECT* p, uint32_t value)
{
    float x;
    // The bits are copied, not converted. The pattern 0x3F800000 must be read as 1.0, while a
    // numeric cast would give 1065353216.
    memcpy(&x, &value, sizeof(x));
    const bool playing = Transport_IsPlaying() != 0;
    // A centred ring has three outcomes: a transport that is not playing enters shuttle at the
    // cursor, a playing shuttle ends at the current position, and plain playback returns to normal
    // speed.
    if (x == 0.0f) {
        if (!playing)
            return Transport_StartShuttle(p, Times().cursor);
        if (Transport_IsShuttling())
            return Transport_EndShuttle(p, Transport_GetPosEx(0));
        return SetRate(1.0);
    }
    const double r = Transport_GetPlayRate();
    // Both rates are compared as whole hundredths, so that "exactly normal speed" is an integer
    // test against 100 and not a floating-point one.
    const int64_t n = static_cast<int64_t>(floor(r * 100.0 + 0.5));
    // The upper bound scales both directions. With a bound of 2.0, x = 0.25 gives m = 50 and x =
    // 0.75 gives m = 150. During normal playback the first is ignored and the second sets rate
    // 1.5. A negative x is ignored there too, since m is then below 100.
    const int64_t m = static_cast<int64_t>(floor(x * g_Prefs.audioPlaybackSpeedUpperBound * 100.0 + 0.5));
    // Normal playback is not slowed down by a ring that has not entered shuttle.
    if (!Transport_IsShuttling() && playing && n == 100 && m < n)
        return 0;
    // Shuttle has to be started before the rate is set, so that the new rate applies to the
    // started shuttle.
    if (!playing)
        (void)Transport_StartShuttle(p, Times().cursor);
    return SetRate(m * 0.01);
}

NKRESULT ShuttleStep(double delta)
{
    const double upper = g_Prefs.audioPlaybackSpeedUpperBound, lower = g_Prefs.audioPlaybackSpeedLowerBound;
    const double r = Transport_GetPlayRate();
    // Steps work only during playback. A rate already at or past the limit in the step's direction
    // is left alone.
    if (!Transport_IsPlaying() || (delta > 0 ? !(upper > r) : !(lower < r)))
        return 0;
    double rate = r + delta;
    // The last step is cut to the limit: with an upper bound of 2.0, a rate of 1.95 plus 0.1
    // becomes 2.0, not 2.05.
    rate = rate > upper ? upper : (rate < lower ? lower : rate);
    return SetRate(Hundredths(rate));
}
NKRESULT ShuttleForward(tPROJECT*, uint32_t) { return ShuttleStep(0.1); }
NKRESULT ShuttleReverse(tPROJECT*, uint32_t) { return ShuttleStep(-0.1); }

// Jog events since the last step. The sign holds the direction: positive for forward, negative for
// reverse.
int32_t g_JogCounter = 0;   // user-interface thread only

NKRESULT ToggleScrub(tPROJECT* p, uint32_t)
{
    if (Transport_IsRecording() || Winding())
        return 0;
    const int64_t pos = Transport_GetPosEx(0);
    // Events counted in an earlier scrub must not shorten the wait for the first step of the next
    // one.
    g_JogCounter = 0;
    return Transport_IsScrubbing() ? Transport_EndScrub(p, pos) : Transport_StartScrub(p, pos);
}

// Jog events step the scrub by the preference's samples, every T-th event of one direction.
NKRESULT ScrubJog(tPROJECT* p, int dir)
{
    if (!Transport_IsScrubbing())
        return 0;
    // With a throttle of 3, forward events count 1, 2, 3 and the third one steps. If the direction
    // changes while the count is 1 or 2, the counter becomes 0, which passes the remainder test
    // below, so the reversal steps at once. Directly after a step the counter is already 0, and a
    // reversal counts as the first event.
    if (dir > 0)
        g_JogCounter = g_JogCounter < 0 ? 0 : g_JogCounter + 1;
    else
        g_JogCounter = g_JogCounter > 0 ? 0 : g_JogCounter - 1;
    // A preference of zero or less counts as 1, so each event steps. This also prevents a division
    // by zero in the remainder.
    const int32_t throttle = g_Prefs.throttleExternalControlScrub > 0 ? g_Prefs.throttleExternalControlScrub : 1;
    if (g_JogCounter % throttle)
        return 0;
    const int32_t delta = g_Prefs.externalControlScrubSampleDelta;
    g_JogCounter = 0;
    return Transport_ScrubStep(p, dir > 0 ? delta : -delta, 1.0);
}
NKRESULT ScrubForward(tPROJECT* p, uint32_t) { return ScrubJog(p, +1); }
NKRESULT ScrubReverse(tPROJECT* p, uint32_t) { return ScrubJog(p, -1); }

NKRESULT MixerStereo(tPROJECT* p, uint32_t)
{
    // Returns 1 without setting the mode again when it is already the wanted one.
    return BusModel_GetMasterMode(p) == 1 ? 1 : BusModel_SetMasterMode(p, 1, 2);
}
NKRESULT MixerSurround(tPROJECT* p, uint32_t)
{
    return BusModel_GetMasterMode(p) == 2 ? 1 : BusModel_SetMasterMode(p, 2, 6);
}
NKRESULT MixerToggleSurround(tPROJECT* p, uint32_t)
{
    // A master mode other than 1 or 2 is left as it is.
    switch (BusModel_GetMasterMode(p)) {
    case 2: return BusModel_SetMasterMode(p, 1, 2);
    case 1: return BusModel_SetMasterMode(p, 2, 6);
    default: return 1;
    }
}

// A handler receives only the project and the value, so the operation id is built in at compile
// time. Each id yields a separate function that fits the handler column of a row.
template <int32_t Id>
NKRESULT TrackView(tPROJECT*, uint32_t)
{
    const tEXTCTLHOOKS& h = ExtCtl_GetHooks();
    return h.pfnTrackView ? h.pfnTrackView(Id) : 0;
}

#include "transport/extctl_command_rows.inc"

// Cursors use the row's position, not its id, and the two differ: Transport.Shuttle has id 26 but
// is command 15. Moving or inserting rows changes what a stored cursor means. With message -1,
// these rows all run their handler.
const tCMDROW kTransport[] = {
    {1, L"Transport.Play", -1, -1, Play},
    {2, L"Transport.Stop", -1, -1, Stop},
    {3, L"Transport.Pause", -1, -1, Pause},
    {4, L"Transport.TogglePlay", -1, -1, TogglePlay},
    {5, L"Transport.Rec", -1, -1, Record},
    {6, L"Transport.ToggleRec", -1, -1, ToggleRecord},
    {10, L"Transport.FFWD", -1, -1, FastForward},
    {11, L"Transport.FFWDStart", -1, -1, FastForwardStart},
    {12, L"Transport.FFWDStop", -1, -1, FastForwardStop},
    {13, L"Transport.Rew", -1, -1, Rewind},
    {14, L"Transport.RewStart", -1, -1, RewindStart},
    {15, L"Transport.RewStop", -1, -1, RewindStop},
    {16, L"Transport.ToggleLoop", -1, -1, ToggleLoop},
    {17, L"Transport.ToggleShuttle", -1, -1, ToggleShuttle},
    {26, L"Transport.Shuttle", -1, -1, Shuttle},
    {18, L"Transport.ShuttleFwd", -1, -1, ShuttleForward},
    {19, L"Transport.ShuttleRew", -1, -1, ShuttleReverse},
    {20, L"Transport.ToggleScrub", -1, -1, ToggleScrub},
    {21, L"Transport.ScrubFwd", -1, -1, ScrubForward},
    {22, L"Transport.ScrubRev", -1, -1, ScrubReverse},
};

const tCMDROW kGeneral[] = {
    {1, L"General.Host.Cancel", -1, -1, Nothing},
    {2, L"General.Host.OK", -1, -1, Nothing},
    {3, L"General.Host.Enter", -1, -1, Nothing},
};

// Expands to two initialisers, the row pointer and the count. The argument must be a real array,
// because sizeof on a pointer would give a wrong count.
#define ROWS(a) a, static_cast<int32_t>(sizeof(a) / sizeof(a[0]))
// The order is what drivers see when they enumerate, and a cursor's nGroup is a 1-based index into
// it. Groups without rows stay listed with a count of 0.
const tCMDGROUP kGroups[] = {
    {3, L"Project", kWindowFrame, -1, ROWS(kProject)},
    {4, L"File", kWindowFrame, -1, ROWS(kFile)},
    {5, L"Edit", kWindowFrame, -1, nullptr, 0},
    {6, L"View", kWindowFrame, -1, ROWS(kView)},
    {7, L"Insert", kWindowFrame, -1, nullptr, 0},
    {8, L"Tools", kWindowFrame, -1, ROWS(kTools)},
    {9, L"Options", kWindowFrame, -1, ROWS(kOptions)},
    {1, L"Transport", kWindowByTarget, -1, ROWS(kTransport)},
    {2, L"Track View", kWindowByTarget, 99, ROWS(kTrackView)},
    {13, L"Mixer", kWindowFrame, 98, ROWS(kMixer)},
    {16, L"VideoPreview", kWindowByTarget, 4, ROWS(kVideoPreview)},
    {22, L"General", kWindowFrame, -1, ROWS(kGeneral)},
};
#undef ROWS
constexpr int32_t kGroupCount = static_cast<int32_t>(sizeof(kGroups) / sizeof(kGroups[0]));

// The caller must have checked g with GroupOk. The name is copied only when bit 0 of flags is set,
// otherwise pszName is null.
void GroupInfo(int32_t g, tEXTCTLCMDINFO* info, uint32_t flags)
{
    info->nId = kGroups[g - 1].id;
    info->nReserved = 0;
    info->nCount = kGroups[g - 1].count;
    info->pszName = (flags & 1) ? ExtCtl_CopyText(kGroups[g - 1].name) : nullptr;
}

// Both indexes are 1-based and must already be checked, c against the group's count.
void CommandInfo(int32_t g, int32_t c, tEXTCTLCMDINFO* info, uint32_t flags)
{
    const tCMDROW& r = kGroups[g - 1].rows[c - 1];
    info->nId = r.id;
    info->nReserved = 0;
    info->nCount = 0;
    info->pszName = (flags & 1) ? ExtCtl_CopyText(r.name) : nullptr;
}

bool GroupOk(int32_t g)
{
    return g >= 1 && g <= kGroupCount;
}

// Returns null when the needed hook is not installed. Execute then posts nothing.
HWND WindowOf(const tCMDGROUP& g)
{
    const tTRANSPORTHOOKS* th = Transport_GetHooks();
    if (g.window == kWindowFrame)
        return th && th->pfnFrameWindow ? th->pfnFrameWindow() : nullptr;
    if (g.window != kWindowByTarget)
        return reinterpret_cast<HWND>(static_cast<intptr_t>(g.window));
    const tEXTCTLHOOKS& h = ExtCtl_GetHooks();
    return h.pfnTargetWindow ? h.pfnTargetWindow(g.target) : nullptr;
}

// The place in an enumeration lives in the caller's cursor and next value. The object holds only
// its reference count, so several enumerations can run side by side.
class CExtControlCommands final : public IExtControlCommands {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IExtControlCommands)
            return E_NOINTERFACE;
        *out = static_cast<IExtControlCommands*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because m_refs no longer exists after the delete.
        const ULONG n = InterlockedDecrement(&m_refs);
        if (!n)
            delete this;
        return n;
    }
    // Type 1 lists groups, type 2 the commands of the group in the cursor. On success, next
    // receives the position to hand to GetNext, and 0 marks the end.
    HRESULT STDMETHODCALLTYPE GetFirst(tEXTCTLCMDCURSOR* cursor, int32_t type, tEXTCTLCMDINFO* info, int32_t* next,
                                       uint32_t flags) override
    {
        if (!cursor || !info || !next)
            return E_POINTER;
        if (type == 1) {
            cursor->nGroup = 1;
            GroupInfo(1, info, flags);
            *next = 2;
            return S_OK;
        }
        if (type != 2)
            return E_FAIL;
        cursor->nCommand = 0;
        *next = 0;
        if (!GroupOk(cursor->nGroup))
            return EXTCTL_E_NOOBJECT;
        const tCMDGROUP& g = kGroups[cursor->nGroup - 1];
        // An empty group such as Edit succeeds with command 0 and next 0, and info is not written.
        // Callers must look at nCommand before they use info.
        if (!g.count)
            return S_OK;
        CommandInfo(cursor->nGroup, 1, info, flags);
        cursor->nCommand = 1;
        *next = g.count > 1 ? 2 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNext(tEXTCTLCMDCURSOR* cursor, int32_t type, tEXTCTLCMDINFO* info, int32_t* next,
                                      uint32_t flags) override
    {
        if (!cursor || !info || !next)
            return E_POINTER;
        if (type == 1) {
            // next is both input and output, so it is read before it is cleared. A bad position
            // leaves the cursor on group 0. Position 12 returns the last group and sets next to 0,
            // and calling again with that 0 gives EXTCTL_E_NOOBJECT.
            const int32_t p = *next;
            *next = 0;
            cursor->nGroup = 0;
            if (!GroupOk(p))
                return EXTCTL_E_NOOBJECT;
            GroupInfo(p, info, flags);
            cursor->nGroup = p;
            *next = p < kGroupCount ? p + 1 : 0;
            return S_OK;
        }
        if (type != 2)
            return E_FAIL;
        cursor->nCommand = 0;
        // The same scheme as for groups, within the cursor's group: in Transport with its 20 rows,
        // position 20 returns the last command and sets next to 0.
        const int32_t c = *next;
        *next = 0;
        if (!GroupOk(cursor->nGroup))
            return EXTCTL_E_NOOBJECT;
        const tCMDGROUP& g = kGroups[cursor->nGroup - 1];
        if (c < 1 || c > g.count)
            return EXTCTL_E_NOOBJECT;
        CommandInfo(cursor->nGroup, c, info, flags);
        cursor->nCommand = c;
        *next = c < g.count ? c + 1 : 0;
        return S_OK;
    }
    // Reads the item the cursor stands on and moves nothing, so it can be called at any point of
    // an enumeration.
    HRESULT STDMETHODCALLTYPE GetInfo(const tEXTCTLCMDCURSOR* cursor, int32_t type, tEXTCTLCMDINFO* info,
                                      uint32_t flags) override
    {
        if (!info)
            return E_POINTER;
        if (type != 1 && type != 2)
            return E_FAIL;
        if (!cursor || !GroupOk(cursor->nGroup))
            return EXTCTL_E_NOOBJECT;
        if (type == 1) {
            GroupInfo(cursor->nGroup, info, flags);
            return S_OK;
        }
        if (cursor->nCommand < 1 || cursor->nCommand > kGroups[cursor->nGroup - 1].count)
            return EXTCTL_E_NOOBJECT;
        CommandInfo(cursor->nGroup, cursor->nCommand, info, flags);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Execute(const tEXTCTLCMDCURSOR* cursor, uint32_t value) override
    {
        if (!cursor || !GroupOk(cursor->nGroup))
            return EXTCTL_E_NOOBJECT;
        const tCMDGROUP& g = kGroups[cursor->nGroup - 1];
        // This also rejects every command of a group with count 0, whose null rows pointer is
        // therefore never read.
        if (cursor->nCommand < 1 || cursor->nCommand > g.count)
            return EXTCTL_E_NOOBJECT;
        const tCMDROW& r = g.rows[cursor->nCommand - 1];
        // Window commands are posted without waiting, and the value is not passed on. The result
        // is S_OK even if the group has no window at the moment.
        if (r.message > 0 && r.wParam > 0) {
            if (HWND w = WindowOf(g))
                PostMessageW(w, static_cast<UINT>(r.message), static_cast<WPARAM>(r.wParam), 0);
            return S_OK;
        }
        if (!r.handler)
            return S_OK;
        // Execute returns before the handler runs, so the request needs its own heap block.
        // ExtCtlCmd_RunHandler reads that block later and does not free it.
        auto* copy = static_cast<tCMDREQUEST*>(CoTaskMemAlloc(sizeof(tCMDREQUEST)));
        if (!copy)
            return E_OUTOFMEMORY;
        copy->row = r;
        copy->value = value;
        (void)ExtCtl_PostRequest(EXTCTLREQ_COMMAND, copy);
        // S_OK says that the command was accepted, not that its handler succeeded.
        return S_OK;
    }

private:
    // Private, so the object cannot be deleted from outside or placed on the stack. It ends
    // through Release.
    ~CExtControlCommands() = default;
    LONG m_refs = 1;
};

} // namespace

// The object starts with one reference, which belongs to the caller and must be given back with
// Release.
IExtControlCommands* ExtCtlCmd_Create()
{
    return new CExtControlCommands();
}

void ExtCtlCmd_RunHandler(void* data)
{
    auto* r = static_cast<tCMDREQUEST*>(data);
    // The project is looked up when the handler runs, not when the command was sent, so a project
    // change in between makes the command act on the new one.
    if (r && r->row.handler)
        (void)r->row.handler(g_CurrentProject, r->value);
}

// Compares the full command name without regard to case, and the first match wins. The cursor may
// be null for a mere existence test, and it stays unchanged when nothing matches.
bool ExtCtlCmd_Find(const wchar_t* name, tEXTCTLCMDCURSOR* cursor)
{
    if (!name)
        return false;
    for (int32_t g = 0; g < kGroupCount; ++g)
        for (int32_t c = 0; c < kGroups[g].count; ++c)
            if (!_wcsicmp(kGroups[g].rows[c].name, name)) {
                // Turns the 0-based loop indexes into a 1-based cursor that Execute accepts:
                // Transport.Play is found at g = 7, c = 0 and becomes {8, 1}.
                if (cursor)
                    *cursor = {g + 1, c + 1};
                return true;
            }
    return false;
}

// Applies one jog wheel record directly to the transport. The record must have at least 24
// readable bytes. Modes and actions not handled below are ignored.
void ExtCtl_RunJogRequest(const void* record)
{
    if (!record)
        return;
    struct tJOG {
        uint32_t size;
        int32_t mode, action, unused;
        // Mode 1 uses steps and mode 2 uses rate. The four 32-bit fields before the union fill 16
        // bytes, so the 8-byte double ends the record at 24.
        union {
            int32_t steps;
            double rate;
        };
    };
    static_assert(sizeof(tJOG) == 24, "the jog record is 24 bytes");
    tJOG j = {};
    // Copying avoids any demand on the alignment of the driver's buffer.
    memcpy(&j, record, sizeof(j));
    tPROJECT* p = g_CurrentProject;
    const int64_t pos = Transport_GetPosEx(0);
    switch (j.mode) {
    case 0:
        if (Transport_IsScrubbing())
            (void)Transport_EndScrub(p, pos);
        else if (Transport_IsShuttling())
            (void)Transport_EndShuttle(p, pos);
        break;
    case 1:
        // Action 1 starts the scrub. Actions 2 and 3 step forward and back, but only once
        // scrubbing is on.
        if (j.action == 1 && !Transport_IsScrubbing())
            (void)Transport_StartScrub(p, pos);
        else if ((j.action == 2 || j.action == 3) && Transport_IsScrubbing()) {
            // A wild count from a driver cannot wrap the step.
            const int64_t step = static_cast<int64_t>(1024) * j.steps;
            // The product is formed in 64 bits: 3000000 steps give 3072000000, which is cut to
            // 2147483647. The lower limit is -INT32_MAX and not INT32_MIN, so that the negation
            // for action 3 cannot overflow.
            const int32_t clamped = static_cast<int32_t>(step > INT32_MAX ? INT32_MAX : (step < -INT32_MAX ? -INT32_MAX : step));
            (void)Transport_ScrubStep(p, j.action == 2 ? clamped : -clamped, 1.0);
        }
        break;
    case 2:
        // Actions 2 and 3 both set the rate exactly as given. A rate outside the preference's
        // bounds is ignored, not cut to the limit as in ShuttleStep.
        if (j.action == 1 && !Transport_IsShuttling())
            (void)Transport_StartShuttle(p, pos);
        else if ((j.action == 2 || j.action == 3) && Transport_IsShuttling() &&
                 j.rate >= g_Prefs.audioPlaybackSpeedLowerBound && j.rate <= g_Prefs.audioPlaybackSpeedUpperBound)
            (void)SetRate(j.rate);
        break;
    default:
        break;
    }
}
