// The Event Properties sheet. Nothing reaches the event before the sheet is accepted; the page then
// applies what differs through the model's setters, stopping at the first that fails and keeping the
// sheet open, so that a refused value is never half applied.
#include "mediapool/event_props.h"

#include <commctrl.h>
#include <math.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>

#include "include/event.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "mediapool/media_page.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/take.h"
#include "model/track.h"
#include "nkprintf.h"
#include "nktime.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/event_props_res.h"
#include "resources/mediapool_res.h"
#include "resources/model_res.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

constexpr int32_t kEditKind = 51;   // "Event Properties"
// Limits of the playback rate. For audio the rate is original length divided by new length, so
// 0.25 makes an event four times as long and 4 makes it a quarter as long.
constexpr double kMinRatio = 0.25, kMaxRatio = 4.0;
constexpr double kMinUndersample = 0.1, kMaxUndersample = 1.0;
// The presets' names are consecutive string resources from IDS_EP_ATTR_FIRST, so this count must
// match them.
constexpr int kAttributePresets = 19;

// The page's working copy of the event. It is filled before the sheet opens, follows the controls
// while it is open, and is compared with the event when the sheet is accepted. It lives on the
// stack of EventProperties_Show, which outlasts the modal sheet.
struct tEVENTPAGE {
    tEVENT* event = nullptr;
    tPROJECT* project = nullptr;
    bool centred = false;
    wchar_t takeName[260] = L"";
    bool hasTake = false;
    uint32_t switches = 0;      // event flags (mute, lock, loop, normalize, edge edits)
    // Audio.
    int32_t method = -1;        // -1 none, 0 classic; other stored methods are kept as they are
    bool lockStretch = false;
    bool invert = false;
    double pitch = 0;
    // Original length divided by new length; it becomes the event's playback rate.
    double ratio = 1.0;
    // What the event's length is multiplied by to get its length at normal speed.
    double lengthFactor = 1.0;
    int64_t newLength = 0;
    int64_t originalLength = 0;
    int32_t preset = 0;
    // Video.
    uint32_t videoSwitches = 0;
    double rate = 1.0;
    // The share of the media's frame rate that is used, from 0.1 to 1.
    double undersample = 1.0;
    // Stays 0 without a video stream in the active take, and the page then shows 0 fps.
    double mediaRate = 0;
};

// The event flags this page edits; the event's other flags are not copied and so cannot be changed
// by it.
constexpr uint32_t kSwitchFlags = EVF_MUTE | EVF_LOCK | EVF_LOOP | EVF_NORMALIZE | EVF_POSITIONLOCK;

const tTIMEFORMAT* TimeFormat(const tEVENTPAGE* p) { return p->project ? &p->project->timeFormat : nullptr; }

void FillCommon(tEVENTPAGE* p, tEVENT* e)
{
    p->event = e;
    p->project = g_CurrentProject;
    p->switches = e->dwFlags & kSwitchFlags;
    p->hasTake = e->pActiveTake != nullptr;
    // At most 259 characters are copied into a zeroed buffer of 260, so the name is always
    // terminated, even when cut. A take without a name gets the placeholder text that
    // ApplyTakeName recognises later.
    if (e->pActiveTake && e->pActiveTake->pszName && e->pActiveTake->pszName[0])
        wcsncpy(p->takeName, e->pActiveTake->pszName, 259);
    else if (e->pActiveTake)
        WindowHook_LoadString(IDS_MODEL_UNNAMEDTAKE, p->takeName, 260);
}

void FillAudio(tEVENTPAGE* p, tEVENT* e)
{
    FillCommon(p, e);
    const tAUDIOEVENTPROPS* a = e->props.pAudio;
    p->ratio = e->dRate;
    p->lockStretch = a && (a->dwAudioFlags & EVAUDIO_LOCKPITCH);
    p->invert = a && (a->dwAudioFlags & EVAUDIO_INVERTPHASE);
    p->pitch = a ? a->dPitch : 0;
    p->preset = a ? std::clamp(a->nStretchPreset, 0, kAttributePresets - 1) : 0;
    // The stretch method is stored inside the audio flags starting at bit 2, hence the shift.
    const int32_t stored = a ? static_cast<int32_t>((a->dwAudioFlags & EVAUDIO_STRETCH) >> 2) : 0;
    if (stored == 0 || stored == 1) {
        p->lengthFactor = e->dRate;
        // Without a tempo to stretch by, the tempo method shows as the length method.
        p->method = (p->ratio == 1.0 && p->pitch == 0.0) ? -1 : 0;
    } else {
        p->lengthFactor = 1.0;
        p->method = stored;
    }
    p->newLength = e->nLength;
    // At rate 2 an event of 5 seconds has an original length of 10 seconds.
    p->originalLength = static_cast<int64_t>(static_cast<double>(e->nLength) * p->lengthFactor);
}

void FillVideo(tEVENTPAGE* p, tEVENT* e)
{
    FillCommon(p, e);
    const tVIDEOEVENTPROPS* v = e->props.pVideo;
    p->videoSwitches = v ? v->dwSwitches : 0;
    p->rate = e->dRate;
    // A missing record or a value that is not positive shows as full rate.
    p->undersample = v && v->dUndersample > 0 ? v->dUndersample : 1.0;
    if (e->pActiveTake && e->pActiveTake->pMedia)
        if (const tMEDIASTREAM* s = Take_FindMediaStream(e->pActiveTake, MEDIASTREAM_VIDEO))
            p->mediaRate = s->video.desc.dFrameRate;
}

void SetNumber(HWND page, int id, double value, const wchar_t* format)
{
    wchar_t text[64];
    NkPrintFN(text, 64, format, value);
    SetDlgItemTextW(page, id, text);
}

// Text after the number is ignored, so "12.5 x" reads as 12.5. Empty text, infinity and NaN return
// false and leave the value alone.
bool ReadNumber(HWND page, int id, double* value)
{
    wchar_t text[64] = L"";
    GetDlgItemTextW(page, id, text, 64);
    wchar_t* end = nullptr;
    const double v = wcstod(text, &end);
    if (end == text || !isfinite(v))
        return false;
    *value = v;
    return true;
}

void SetTime(tEVENTPAGE* p, HWND page, int id, int64_t time)
{
    wchar_t text[64] = L"";
    if (const tTIMEFORMAT* f = TimeFormat(p))
        NkNanoTimeToTextEx(text, f, time, NKTIME_DURATION);
    SetDlgItemTextW(page, id, text);
}

// Also fails without a project, since the text can only be read in the project's time format.
bool ReadTime(tEVENTPAGE* p, HWND page, int id, int64_t old, int64_t* time)
{
    wchar_t text[64] = L"";
    GetDlgItemTextW(page, id, text, 64);
    const tTIMEFORMAT* f = TimeFormat(p);
    return f && NkTextToNanoTimeTokenEx(text, f, old, NKTIME_DURATION, time, nullptr) >= 0;
}

// ReadStretch takes only fields the user has modified. Clearing the marks after the page writes
// its own text keeps rounded display values from being read back as input.
void MarkUnmodified(HWND page)
{
    for (int id : {IDC_EP_ORIGINAL, IDC_EP_NEWVALUE, IDC_EP_PITCH})
        SendDlgItemMessageW(page, id, EM_SETMODIFY, FALSE, 0);
}

// With the lock on, pitch follows speed: ratio 2 shows 12 semitones and ratio 0.5 shows -12.
double ShownPitch(const tEVENTPAGE* p) { return p->lockStretch ? 12.0 * log2(p->ratio) : p->pitch; }

void ShowStretch(tEVENTPAGE* p, HWND page)
{
    // The stretch controls are shown for methods 0 and 1 and hidden for any other.
    const bool none = p->method < 0 || p->method > 1;
    for (int id : {IDC_EP_ORIGINAL, IDC_EP_NEWVALUE, IDC_EP_PITCH, IDC_EP_ORIGINALLABEL, IDC_EP_NEWLABEL,
                   IDC_EP_PITCHLABEL, IDC_EP_ATTRLABEL, IDC_EP_ATTRIBUTES, IDC_EP_LOCKSTRETCH})
        ShowWindow(GetDlgItem(page, id), none ? SW_HIDE : SW_SHOW);
    if (none) {
        for (int id : {IDC_EP_ORIGINALLABEL, IDC_EP_NEWLABEL, IDC_EP_PITCHLABEL, IDC_EP_ATTRLABEL})
            SetDlgItemTextW(page, id, L"");
        return;
    }
    SetDlgItemTextW(page, IDC_EP_ORIGINALLABEL, L"Original length:");
    SetDlgItemTextW(page, IDC_EP_NEWLABEL, L"New l&ength:");
    SetDlgItemTextW(page, IDC_EP_PITCHLABEL, L"Pitch change:");
    SetDlgItemTextW(page, IDC_EP_ATTRLABEL, L"Stretch Attributes:");
    SetTime(p, page, IDC_EP_ORIGINAL, p->originalLength);
    SetTime(p, page, IDC_EP_NEWVALUE, p->newLength);
    SetNumber(page, IDC_EP_PITCH, ShownPitch(p), L"$.5g");
    // The attributes cannot be chosen while pitch and stretch are locked together.
    EnableWindow(GetDlgItem(page, IDC_EP_ATTRIBUTES), !p->lockStretch);
    MarkUnmodified(page);
}

// Derives the ratio from the two lengths, and the pitch too when locked. An original of 10 seconds
// and a new length of 5 give ratio 2 and, locked, 12 semitones. A new length of 0 gives ratio 1
// instead of a division by zero.
void Recompute(tEVENTPAGE* p)
{
    p->ratio = p->newLength > 0 ? static_cast<double>(p->originalLength) / static_cast<double>(p->newLength) : 1.0;
    if (p->lockStretch)
        p->pitch = 12.0 * log2(p->ratio);
}

// Takes typed length and pitch into the state. It relies on method and lockStretch being current,
// so callers update those first.
void ReadStretch(tEVENTPAGE* p, HWND page)
{
    // No stretching means the original length at normal speed and pitch, whatever the fields hold.
    if (p->method < 0) {
        p->ratio = 1.0;
        p->newLength = p->originalLength;
        p->pitch = 0;
        return;
    }
    if (p->method != 0)
        return;
    if (SendDlgItemMessageW(page, IDC_EP_NEWVALUE, EM_GETMODIFY, 0, 0)) {
        int64_t typed = p->newLength;
        if (ReadTime(p, page, IDC_EP_NEWVALUE, p->newLength, &typed)) {
            const auto low = static_cast<int64_t>(static_cast<double>(p->originalLength) * kMinRatio);
            const auto high = static_cast<int64_t>(static_cast<double>(p->originalLength) * kMaxRatio);
            // An original of 10 seconds allows 2.5 to 40 seconds. The lower bound of 1 keeps very
            // short events from reaching length 0.
            typed = std::clamp(typed, std::max<int64_t>(low, 1), std::max<int64_t>(high, 1));
            // An unchanged length skips the recomputation, so the ratio the event came with is not
            // replaced by one derived from rounded lengths.
            if (typed != p->newLength) {
                p->newLength = typed;
                Recompute(p);
            }
        }
        // Cleared even when the text could not be read, so the same input is not taken twice.
        SendDlgItemMessageW(page, IDC_EP_NEWVALUE, EM_SETMODIFY, FALSE, 0);
    }
    if (SendDlgItemMessageW(page, IDC_EP_PITCH, EM_GETMODIFY, 0, 0)) {
        double semitones = 0;
        if (ReadNumber(page, IDC_EP_PITCH, &semitones)) {
            if (p->lockStretch) {
                // When locked, a typed pitch sets the length: 12 semitones give ratio 2, and 10
                // seconds become 5. The clamp limits the pitch to between -24 and 24 semitones.
                const double ratio = std::clamp(pow(2.0, semitones / 12.0), kMinRatio, kMaxRatio);
                if (ratio != p->ratio && p->originalLength > 0) {
                    p->newLength = static_cast<int64_t>(static_cast<double>(p->originalLength) / ratio);
                    // The length was cut to a whole number, so ratio and pitch are derived from it
                    // again and the three values agree.
                    Recompute(p);
                }
            } else {
                p->pitch = semitones;
            }
        }
        SendDlgItemMessageW(page, IDC_EP_PITCH, EM_SETMODIFY, FALSE, 0);
    }
}

void ReadCommon(tEVENTPAGE* p, HWND page)
{
    const struct {
        int id;
        uint32_t flag;
    } boxes[] = {{IDC_EP_MUTE, EVF_MUTE}, {IDC_EP_LOCK, EVF_LOCK}, {IDC_EP_LOOP, EVF_LOOP},
                 {IDC_EP_NORMALIZE, EVF_NORMALIZE}, {IDC_EP_EDGEEDITS, EVF_POSITIONLOCK}};
    // A box the page's template lacks leaves its flag as the event had it.
    for (const auto& b : boxes)
        if (GetDlgItem(page, b.id))
            p->switches = IsDlgButtonChecked(page, b.id) == BST_CHECKED ? p->switches | b.flag : p->switches & ~b.flag;
    // Without a take the field shows a placeholder, which must not be read as a name.
    if (p->hasTake)
        GetDlgItemTextW(page, IDC_EP_TAKENAME, p->takeName, 260);
}

void InitCommon(tEVENTPAGE* p, HWND page)
{
    // Done once, from the page, because the sheet window does not exist before PropertySheetW
    // creates it. With an owner from 100 to 900 and a sheet 300 wide, the left edge is (1000 -
    // 300) / 2 = 350.
    if (!p->centred) {
        p->centred = true;
        HWND sheet = GetParent(page);
        RECT r, o;
        HWND owner = GetWindow(sheet, GW_OWNER);
        if (GetWindowRect(sheet, &r) && owner && GetWindowRect(owner, &o))
            SetWindowPos(sheet, nullptr, (o.left + o.right - (r.right - r.left)) / 2,
                         (o.top + o.bottom - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (p->hasTake) {
        SetDlgItemTextW(page, IDC_EP_TAKENAME, p->takeName);
    } else {
        wchar_t none[64] = L"";
        WindowHook_LoadString(IDS_MP_NONE, none, 64);
        SetDlgItemTextW(page, IDC_EP_TAKENAME, none);
        EnableWindow(GetDlgItem(page, IDC_EP_TAKENAME), FALSE);
    }
    CheckDlgButton(page, IDC_EP_MUTE, (p->switches & EVF_MUTE) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_EP_LOCK, (p->switches & EVF_LOCK) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_EP_LOOP, (p->switches & EVF_LOOP) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_EP_NORMALIZE, (p->switches & EVF_NORMALIZE) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_EP_EDGEEDITS, (p->switches & EVF_POSITIONLOCK) ? BST_CHECKED : BST_UNCHECKED);
}

void InitAudio(tEVENTPAGE* p, HWND page)
{
    InitCommon(p, page);
    HWND method = GetDlgItem(page, IDC_EP_METHOD);
    SendMessageW(method, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"None"));
    SendMessageW(method, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Classic"));
    SendMessageW(method, CB_SETCURSEL, static_cast<WPARAM>(p->method >= -1 && p->method <= 0 ? p->method + 1 : 0), 0);
    HWND attributes = GetDlgItem(page, IDC_EP_ATTRIBUTES);
    // Strings are added in resource order, so the list index is the preset number itself.
    for (int i = 0; i < kAttributePresets; ++i) {
        wchar_t text[80] = L"";
        WindowHook_LoadString(IDS_EP_ATTR_FIRST + i, text, 80);
        SendMessageW(attributes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendMessageW(attributes, CB_SETCURSEL, static_cast<WPARAM>(p->preset), 0);
    CheckDlgButton(page, IDC_EP_LOCKSTRETCH, p->lockStretch ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_EP_INVERT, p->invert ? BST_CHECKED : BST_UNCHECKED);
    ShowStretch(p, page);
}

// A media of 30 fps at an undersample of 0.5 shows 15 fps.
void ShowFps(tEVENTPAGE* p, HWND page) { SetNumber(page, IDC_EP_FPS, p->mediaRate * p->undersample, L"$.3f fps"); }

void InitVideo(tEVENTPAGE* p, HWND page)
{
    InitCommon(p, page);
    CheckDlgButton(page, IDC_EP_KEEPASPECT, (p->videoSwitches & EVVIDEO_KEEPASPECT) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_EP_REDUCEFLICKER,
                   (p->videoSwitches & EVVIDEO_REDUCEFLICKER) ? BST_CHECKED : BST_UNCHECKED);
    SetNumber(page, IDC_EP_RATE, p->rate, L"$.3f");
    SetNumber(page, IDC_EP_UNDERSAMPLE, p->undersample, L"$.3f");
    ShowFps(p, page);
}

// Reads a rate edit: limited to its range, the old value when the text is no number.
double ReadRate(HWND page, int id, double old, double low, double high)
{
    double v = old;
    if (ReadNumber(page, id, &v))
        v = std::clamp(v, low, high);
    else
        v = old;
    SetNumber(page, id, v, L"$.3f");
    return v;
}

// Calls the setter only for flags that differ and stops at the first failure. Normalizing is left
// out because it needs a gain and goes through Event_SetNormalize in ApplyAudio.
NKRESULT ApplySwitches(tEVENTPAGE* p)
{
    for (uint32_t flag : {uint32_t(EVF_MUTE), uint32_t(EVF_LOCK), uint32_t(EVF_POSITIONLOCK), uint32_t(EVF_LOOP)}) {
        const bool on = (p->switches & flag) != 0;
        if (on != ((p->event->dwFlags & flag) != 0)) {
            const NKRESULT hr = Event_SetFlagBits(p->event, flag, on ? 1 : 0);
            if (NK_FAILED(hr))
                return hr;
        }
    }
    return NK_S_OK;
}

NKRESULT ApplyTakeName(tEVENTPAGE* p)
{
    tTAKE* take = p->event->pActiveTake;
    if (!take)
        return NK_S_OK;
    wchar_t unnamed[64] = L"";
    WindowHook_LoadString(IDS_MODEL_UNNAMEDTAKE, unnamed, 64);
    // Must be known before comparing: for a take without a name, the placeholder or an empty field
    // both mean that nothing was changed.
    const bool named = take->pszName && take->pszName[0];
    // The placeholder the page showed for a take without a name leaves it without one.
    if (!named && (!p->takeName[0] || !wcscmp(p->takeName, unnamed)))
        return NK_S_OK;
    if (named && !wcscmp(take->pszName, p->takeName))
        return NK_S_OK;
    return Take_SetName(take, p->takeName);
}

// Writes what differs to the event in a fixed order, ending with rate, length and pitch. Each step
// compares with the event as it is now, and the first failure returns at once, which keeps the
// sheet open.
NKRESULT ApplyAudio(tEVENTPAGE* p)
{
    tEVENT* e = p->event;
    EditTx_MarkDirty(p->project);
    NKRESULT hr = ApplySwitches(p);
    if (NK_FAILED(hr))
        return hr;
    // Read again after each setter: they may give the event another shared record.
    const tAUDIOEVENTPROPS* a = e->props.pAudio;
    const int32_t storedMethod = a ? static_cast<int32_t>((a->dwAudioFlags & EVAUDIO_STRETCH) >> 2) : 0;
    // No stretching and the classic method are both stored as 0. FillAudio tells them apart by the
    // values: ratio 1 with pitch 0 opens as "None", which is what ReadStretch sets for it.
    const int32_t method = p->method < 0 ? 0 : p->method;
    if (a && (method != storedMethod || p->lockStretch != ((a->dwAudioFlags & EVAUDIO_LOCKPITCH) != 0))) {
        hr = Event_SetStretchMethod(e, method, p->lockStretch ? 1 : 0);
        if (NK_FAILED(hr))
            return hr;
    }
    a = e->props.pAudio;
    if (a && p->preset != a->nStretchPreset) {
        hr = Event_SetStretchAttributes(e, p->preset);
        if (NK_FAILED(hr))
            return hr;
    }
    const bool normalize = (p->switches & EVF_NORMALIZE) != 0;
    if (normalize != ((e->dwFlags & EVF_NORMALIZE) != 0)) {
        // A positive gain the event already has is kept; otherwise the gain starts at 1.
        hr = Event_SetNormalize(e, normalize ? 1 : 0, e->pFades->fNormalizeGain > 0 ? e->pFades->fNormalizeGain : 1.0f);
        if (NK_FAILED(hr))
            return hr;
    }
    if ((a = e->props.pAudio) != nullptr) {
        // The record may be shared with other events, so a copy is changed and handed to
        // Event_PutAudioProps instead of writing through the pointer.
        tAUDIOEVENTPROPS v = *a;
        v.dwAudioFlags = p->invert ? v.dwAudioFlags | EVAUDIO_INVERTPHASE : v.dwAudioFlags & ~EVAUDIO_INVERTPHASE;
        Event_PutAudioProps(e, &v);
    }
    hr = ApplyTakeName(p);
    if (NK_FAILED(hr))
        return hr;
    // An exact comparison works here because ratio was copied from the event and changes only when
    // the user changes the stretch.
    if (p->ratio != e->dRate) {
        hr = Event_SetPlaybackRate(e, p->ratio, 0);
        if (NK_FAILED(hr)) {
            Track_MarkChanged(p->project, e->pTrack);
            return hr;
        }
        // The event keeps the media it showed: its length follows the new rate.
        const double factor = p->lengthFactor / e->dRate;
        // Going from rate 1 to rate 2 gives a factor of 0.5: an event of 10 seconds starting 4
        // seconds into its media becomes 5 seconds long with an offset of 2.
        if (e->pActiveTake)
            e->pActiveTake->nOffset = static_cast<int64_t>(static_cast<double>(e->pActiveTake->nOffset) * factor);
        // Truncation could turn a tiny event into length 0, so at least 1 is kept.
        int64_t length = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(e->nLength) * factor));
        hr = Event_SetExtent(e, nullptr, &length, 3, nullptr);
        if (NK_FAILED(hr))
            return hr;
    }
    a = e->props.pAudio;
    // With the lock on, the pitch comes from the rate and is not set separately.
    if (a && !p->lockStretch && p->pitch != a->dPitch) {
        hr = Event_SetPitch(e, p->pitch);
        if (NK_FAILED(hr))
            return hr;
    }
    Track_MarkChanged(p->project, e->pTrack);
    // The event may now end earlier or later, so the project's length is worked out again.
    Project_UpdateLength(p->project, 0, 0);
    return NK_S_OK;
}

NKRESULT ApplyVideo(tEVENTPAGE* p)
{
    tEVENT* e = p->event;
    EditTx_MarkDirty(p->project);
    NKRESULT hr = ApplySwitches(p);
    if (NK_FAILED(hr))
        return hr;
    const tVIDEOEVENTPROPS* v = e->props.pVideo;
    // Pairs each switch bit with the code Event_SetVideoFlag expects, which is not the bit itself.
    const struct {
        uint32_t bit;
        int32_t code;
    } flags[] = {{EVVIDEO_KEEPASPECT, 0}, {EVVIDEO_REDUCEFLICKER, 7}};
    // The exclusive or leaves a bit set only where page and event differ, so an untouched switch
    // causes no call.
    for (const auto& f : flags)
        if (v && ((p->videoSwitches ^ v->dwSwitches) & f.bit)) {
            hr = Event_SetVideoFlag(p->project, e, f.code, (p->videoSwitches & f.bit) ? 1 : 0);
            if (NK_FAILED(hr))
                return hr;
        }
    if (p->rate != e->dRate) {
        hr = Event_SetPlaybackRate(e, p->rate, 1);
        if (NK_FAILED(hr))
            return hr;
    }
    if (e->props.pVideo)
        e->props.pVideo->dUndersample = p->undersample;
    hr = ApplyTakeName(p);
    if (NK_FAILED(hr))
        return hr;
    Track_MarkChanged(p->project, e->pTrack);
    return NK_S_OK;
}

// Reads the controls once more before applying, because pressing Enter in an edit field can accept
// the sheet without the field losing focus.
INT_PTR OnApply(tEVENTPAGE* p, HWND page, bool audio)
{
    ReadCommon(p, page);
    NKRESULT hr;
    if (audio) {
        // The list starts with "None", so index 0 becomes -1 and index 1 becomes 0.
        p->method = static_cast<int32_t>(SendDlgItemMessageW(page, IDC_EP_METHOD, CB_GETCURSEL, 0, 0)) - 1;
        // Without a selection the list returns -1, which is raised to preset 0.
        p->preset = std::max(0, static_cast<int32_t>(SendDlgItemMessageW(page, IDC_EP_ATTRIBUTES, CB_GETCURSEL, 0, 0)));
        p->lockStretch = IsDlgButtonChecked(page, IDC_EP_LOCKSTRETCH) == BST_CHECKED;
        p->invert = IsDlgButtonChecked(page, IDC_EP_INVERT) == BST_CHECKED;
        // Comes after the method and the lock are read, since both decide what the typed values
        // mean.
        ReadStretch(p, page);
        hr = ApplyAudio(p);
    } else {
        // Only the two switches with a box are cleared, and any others stay as the event had them.
        p->videoSwitches &= ~(EVVIDEO_KEEPASPECT | EVVIDEO_REDUCEFLICKER);
        if (IsDlgButtonChecked(page, IDC_EP_KEEPASPECT) == BST_CHECKED)
            p->videoSwitches |= EVVIDEO_KEEPASPECT;
        if (IsDlgButtonChecked(page, IDC_EP_REDUCEFLICKER) == BST_CHECKED)
            p->videoSwitches |= EVVIDEO_REDUCEFLICKER;
        p->rate = ReadRate(page, IDC_EP_RATE, p->rate, kMinRatio, kMaxRatio);
        p->undersample = ReadRate(page, IDC_EP_UNDERSAMPLE, p->undersample, kMinUndersample, kMaxUndersample);
        hr = ApplyVideo(p);
    }
    // PSNRET_INVALID keeps the sheet open. The value is only looked at when the dialog procedure
    // returns TRUE.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, NK_FAILED(hr) ? PSNRET_INVALID : PSNRET_NOERROR);
    return TRUE;
}

INT_PTR CALLBACK PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, bool audio)
{
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer, which is why the
    // other cases test it.
    auto* p = reinterpret_cast<tEVENTPAGE*>(GetWindowLongPtrW(page, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        // A property page gets its PROPSHEETPAGEW here, and the state is in that structure's own
        // lParam.
        p = reinterpret_cast<tEVENTPAGE*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
        if (audio)
            InitAudio(p, page);
        else
            InitVideo(p, page);
        return TRUE;
    case WM_COMMAND: {
        if (!p)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (audio && id == IDC_EP_METHOD && code == CBN_SELCHANGE) {
            const int32_t method = static_cast<int32_t>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0)) - 1;
            if (method != p->method) {
                p->method = method;
                // Choosing "None" resets ratio, length and pitch at once. Going back to "Classic"
                // therefore starts from the original length.
                if (method < 0)
                    ReadStretch(p, page);
                ShowStretch(p, page);
            }
        } else if (audio && id == IDC_EP_LOCKSTRETCH && code == BN_CLICKED) {
            p->lockStretch = IsDlgButtonChecked(page, id) == BST_CHECKED;
            // Switching the lock on drops a separately set pitch in favour of the one the ratio
            // implies; switching it off keeps that pitch as the starting value.
            if (p->lockStretch)
                p->pitch = 12.0 * log2(p->ratio);
            ShowStretch(p, page);
        } else if (audio && (id == IDC_EP_NEWVALUE || id == IDC_EP_PITCH) && code == EN_KILLFOCUS && p->method == 0) {
            // When a field loses focus, its text is read and limited, then all fields are written
            // again, as a new length can change the pitch and the reverse.
            ReadStretch(p, page);
            ShowStretch(p, page);
        } else if (!audio && id == IDC_EP_RATE && code == EN_KILLFOCUS) {
            p->rate = ReadRate(page, id, p->rate, kMinRatio, kMaxRatio);
        } else if (!audio && id == IDC_EP_UNDERSAMPLE && code == EN_KILLFOCUS) {
            p->undersample = ReadRate(page, id, p->undersample, kMinUndersample, kMaxUndersample);
            ShowFps(p, page);
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        const UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
        if (p && code == PSN_APPLY)
            return OnApply(p, page, audio);
        if (code == PSN_KILLACTIVE) {
            // FALSE allows the page to lose activation; its values are checked when the sheet is
            // accepted.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// A dialog procedure has no parameter for the kind of page, so each kind has its own entry point.
INT_PTR CALLBACK AudioPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PageProc(page, msg, wParam, lParam, true);
}

INT_PTR CALLBACK VideoPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PageProc(page, msg, wParam, lParam, false);
}

} // namespace

// Opens the sheet for an audio or video event and returns after it closes. Event and media are
// saved for undo before the sheet opens, so the changes of both pages form one step.
NKRESULT EventProperties_Show(HWND owner, tEVENT* event)
{
    if (!event)
        return NK_E_INVALIDARG;
    const bool audio = event->nType == TRACKTYPE_AUDIO;
    if (!audio && event->nType != TRACKTYPE_VIDEO)
        return NK_E_UNEXPECTED;
    tEVENTPAGE state;
    if (audio)
        FillAudio(&state, event);
    else
        FillVideo(&state, event);
    // Checked only here because the fill functions take the current project without needing it.
    if (!state.project)
        return NK_E_UNEXPECTED;
    PROPSHEETPAGEW psp = {};
    psp.dwSize = sizeof psp;
    psp.hInstance = GetModuleHandleW(nullptr);
    psp.pszTemplate = MAKEINTRESOURCEW(audio ? IDD_EVENTPROPS_AUDIO : IDD_EVENTPROPS_VIDEO);
    psp.pfnDlgProc = audio ? AudioPageProc : VideoPageProc;
    psp.lParam = reinterpret_cast<LPARAM>(&state);
    HPROPSHEETPAGE pages[2] = {CreatePropertySheetPageW(&psp), nullptr};
    if (!pages[0])
        return NK_E_UNEXPECTED;
    // The media of the active take is edited on the sheet's second page, in the same undo step.
    tMEDIA* media = event->pActiveTake ? event->pActiveTake->pMedia : nullptr;
    tMEDIAPAGESTATE* mediaState = nullptr;
    // An event with media needs both pages; if the second cannot be made, the first is destroyed
    // by hand, as no sheet has taken it over.
    if (media && !(pages[1] = MediaPage_Create(media, &mediaState))) {
        DestroyPropertySheetPage(pages[0]);
        return NK_E_UNEXPECTED;
    }
    const UINT count = pages[1] ? 2 : 1;
    // For leaving before PropertySheetW runs. Once it has run, the sheet has destroyed the page
    // handles, and only the media page's state is left to free.
    auto destroyPages = [&] {
        for (UINT i = 0; i < count; ++i)
            DestroyPropertySheetPage(pages[i]);
        MediaPage_Destroy(mediaState);
    };
    PROPSHEETHEADERW psh = {};
    psh.dwSize = sizeof psh;
    psh.dwFlags = PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
    psh.hwndParent = owner;
    psh.hInstance = GetModuleHandleW(nullptr);
    psh.pszCaption = L"Properties";
    psh.nPages = count;
    psh.phpage = pages;
    // Begun after the pages exist, so that a failure to create one leaves no edit open.
    NKRESULT hr = EditTx_Begin(state.project, kEditKind, nullptr);
    if (NK_SUCCEEDED(hr))
        hr = EditTx_SaveEvent(state.project, event, UNDOSAVE_EVENT, 0);
    if (NK_SUCCEEDED(hr) && media)
        hr = EditTx_SaveMedia(state.project, UNDOSAVE_MEDIA, media);
    if (NK_FAILED(hr)) {
        destroyPages();
        (void)EditTx_End(state.project, 1);
        return hr;
    }
    // The two notifications bracket the modal sheet, so no return may be placed between them.
    ExtCtl_NotifyModal(1, 0);
    PropertySheetW(&psh);
    ExtCtl_NotifyModal(0, 0);
    // The media page uses its state while the sheet is open, so it can be freed only now.
    MediaPage_Destroy(mediaState);
    // Runs for an accepted and a cancelled sheet alike. The event page calls EditTx_MarkDirty only
    // when its changes are applied.
    return EditTx_End(state.project, 0);
}
