// The track area's popup menus: which submenu a right click opens, and its items grayed, checked,
// added and renamed for the current selection before it is tracked. The chosen command goes to the
// timeline's dispatcher with the hit record of the click.
#include "editing/event_menu.h"

#include <wchar.h>

#include <algorithm>
#include <string>

#include "editing/editing.h"
#include "editing/tools.h"
#include "framework/nkapp.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "model/transitions.h"
#include "model/video_fx.h"
#include "nkfileio.h"
#include "nkplugin.h"
#include "nklang.h"
#include "nklist.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/tracks.h"

#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "resources/frame_res.h"

namespace {

// With gray false the item is enabled again, so a caller can hand over a condition and set both
// states in one call. The lookup by command id also reaches into submenus, and an id the menu
// doesn't have is ignored, which lets one preparation routine serve popups with different items.
void Gray(HMENU menu, UINT id, bool gray = true)
{
    EnableMenuItem(menu, id, MF_BYCOMMAND | (gray ? MF_GRAYED : MF_ENABLED));
}

void Check(HMENU menu, UINT id, bool on)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// The window hook is asked first and the program's own string table second. The buffer is emptied
// beforehand, so a text found in neither place leaves an empty string, and the result is then 0 or
// less; callers that must not blank an item test for that.
int LoadText(UINT id, wchar_t* buffer, int capacity)
{
    buffer[0] = 0;
    int n = WindowHook_LoadString(id, buffer, capacity);
    if (n <= 0)
        n = LoadStringW(GetModuleHandleW(nullptr), id, buffer, capacity);
    return n;
}

void AppendText(HMENU menu, UINT id, UINT textId)
{
    wchar_t text[128];
    LoadText(textId, text, 128);
    AppendMenuW(menu, MF_STRING, id, text);
}

// Keeps a separator from becoming the first entry of an empty popup. It doesn't look at the last
// entry, so doubles can arise when nothing follows; Menu_TidySeparators takes those out at the
// end.
void AppendSeparatorIfItems(HMENU menu)
{
    if (GetMenuItemCount(menu) > 0)
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
}

bool OnlineTake(const tEVENT* e)
{
    return e && e->pActiveTake && e->pActiveTake->pMedia && !(e->pActiveTake->pMedia->dwFlags & MEDIAF_OFFLINE);
}

// Returns 0 when there is no take, stream or format. The channel items are ruled out by a count of
// exactly 1, so an unknown count is treated like a multichannel event.
int ChannelsOf(const tEVENT* e)
{
    const tMEDIASTREAM* s = e && e->pActiveTake ? Take_GetStream(e->pActiveTake, e) : nullptr;
    return s && s->audio.pFormat ? s->audio.pFormat->nChannels : 0;
}

// What the selection holds, for the states of the items.
struct tSELSCAN {
    int  count = 0;
    int  online = 0;      // events whose active take has online media
    int  maxTakes = 0;
    bool grouped = false;
    bool audio = false, video = false;
    // The first four start true and are ANDed event by event, so one event without the switch
    // clears the check mark. transitions starts false and is ORed: one event with a transition is
    // enough.
    bool normalize = true, invert = true, aspect = true, interlace = true, transitions = false;
    UINT resample = 0;    // the one resample mode of every video event, 0 when they differ
    // Tells "no event seen yet" from "modes differ", since resample is 0 in both cases. For smart,
    // force, smart the first event stores smart, the second resets it to 0, and the third is
    // compared with 0 and leaves it there.
    bool resampleSet = false;
    int  audioCount = 0;
};

// When both switches are set, smart wins. An event with neither, or without video properties,
// counts as resampling disabled.
UINT ResampleMode(const tEVENT* e)
{
    const uint32_t sw = e->props.pVideo ? e->props.pVideo->dwSwitches : 0;
    return (sw & EVVIDEO_SMARTRESAMPLE) ? ID_EDIT_EVENT_SMART_RESAMPLE
           : (sw & EVVIDEO_FORCERESAMPLE) ? ID_EDIT_EVENT_FORCE_RESAMPLE
                                          : ID_EDIT_EVENT_DISABLE_RESAMPLE;
}

// Walks the view's selection list once and gathers what PrepareEventMenu needs, so the menu code
// doesn't have to loop over the events for each item.
tSELSCAN Scan(tTRACKVIEW* view)
{
    tSELSCAN s;
    const tNKLIST* list = view->selectedEvents;
    s.count = list ? list->nCount : 0;
    // While recording, the selection is treated as empty, which grays the event items through the
    // same path as having nothing selected.
    if (g_AppFlags & APPF_RECORDING)
        s.count = 0;
    // With nothing selected both kinds are reported as present. Items that demand a selection
    // without audio, such as the transition submenu, are therefore left out, and no switch shows
    // as checked.
    if (s.count == 0) {
        s.audio = s.video = true;
        s.normalize = s.invert = s.aspect = s.interlace = false;
        return s;
    }
    tEVENT* const* items = static_cast<tEVENT* const*>(list->pItems);
    for (int i = 0; i < s.count; ++i) {
        const tEVENT* e = items[i];
        if (OnlineTake(e))
            ++s.online;
        s.maxTakes = std::max(s.maxTakes, Event_GetTakeCount(e));
        s.grouped |= e->nGroupCount > 0;
        if (e->nType == TRACKTYPE_AUDIO) {
            s.audio = true;
            // An audio event has no resample mode, so it forces the common mode to 0. Setting
            // resampleSet as well sends a later video event to the comparison below instead of
            // letting it store its own mode.
            s.resample = 0;
            s.resampleSet = true;
            s.aspect = s.interlace = false;
            s.normalize &= (e->dwFlags & EVF_NORMALIZE) != 0;
            s.invert &= e->props.pAudio && (e->props.pAudio->dwAudioFlags & EVAUDIO_INVERTPHASE);
            ++s.audioCount;
        } else {
            s.video = true;
            // Normalize and invert phase belong to audio events, so a single video event in the
            // selection clears both marks, just as an audio event clears aspect and interlace.
            s.normalize = s.invert = false;
            const UINT mode = ResampleMode(e);
            if (!s.resampleSet) {
                s.resample = mode;
                s.resampleSet = true;
            } else if (s.resample != mode) {
                s.resample = 0;
            }
            const uint32_t sw = e->props.pVideo ? e->props.pVideo->dwSwitches : 0;
            s.aspect &= (sw & EVVIDEO_KEEPASPECT) != 0;
            s.interlace &= (sw & EVVIDEO_REDUCEFLICKER) != 0;
            // A transition record alone is not enough: its nCount must be nonzero, at either end
            // of the event.
            s.transitions |= e->props.pVideo
                             && ((e->props.pVideo->pFadeInTransition && e->props.pVideo->pFadeInTransition->nCount)
                                 || (e->props.pVideo->pFadeOutTransition
                                     && e->props.pVideo->pFadeOutTransition->nCount));
        }
    }
    return s;
}

// Looks in the event's own envelope set first. A video event keeps further sets for its fade-in
// and fade-out, and an envelope of the kind in either of them counts too.
bool HasEnvelopeKind(const tEVENT* e, int32_t kind)
{
    if (!e)
        return false;
    if (EnvelopeSet_Find(Event_Envelopes(e), kind))
        return true;
    if (e->nType == TRACKTYPE_VIDEO && e->props.pVideo)
        return EnvelopeSet_Find(&e->props.pVideo->fadeInEnvelopes, kind)
               || EnvelopeSet_Find(&e->props.pVideo->fadeOutEnvelopes, kind);
    return false;
}

// Replaces the text alone; MIIM_STRING leaves the item's id, state and position as they are. The
// cast is needed because the structure's text pointer is not const, though setting an item merely
// reads it.
void SetItemText(HMENU menu, UINT id, const wchar_t* text)
{
    MENUITEMINFOW mii = {sizeof(mii)};
    mii.fMask = MIIM_STRING;
    mii.dwTypeData = const_cast<wchar_t*>(text);
    SetMenuItemInfoW(menu, id, FALSE, &mii);
}

// The take list: a separator and the last ten takes, the active one checked with a radio mark; an
// active take further back gets an item of its own.
void AddTakeItems(HMENU menu, const tEVENT* e)
{
    // New items have to be appended to the popup that directly holds the "choose active" command,
    // so its handle is looked up rather than using the top menu.
    HMENU takes = Menu_FindSubmenuOf(menu, ID_EDIT_TAKE_CHOOSE_ACTIVE);
    const int count = Event_GetTakeCount(e);
    if (!takes || count <= 0)
        return;
    AppendMenuW(takes, MF_SEPARATOR, 0, nullptr);
    // With a list size of 10 and 14 takes, first is 4: take 4 gets the first list id and take 13
    // the first id plus 9. The ids count from first, not from take 0, so the code that handles a
    // chosen id must work out first in the same way.
    const int first = std::max(0, count - TIMELINE_TAKE_LIST_SIZE);
    const int active = Event_GetActiveTakeIndex(e);
    for (int i = first; i < count; ++i) {
        const tTAKE* t = Event_GetTake(e, i);
        wchar_t name[128];
        // The take's own name is preferred, then the path of its media, then a question mark, so
        // that a nameless take still has a line to click.
        if (t && t->pszName && t->pszName[0])
            wcsncpy(name, t->pszName, 127);
        else if (t && t->pMedia)
            wcsncpy(name, t->pMedia->szPath, 127);
        else
            wcscpy(name, L"?");
        // wcsncpy writes no terminator when the source has 127 characters or more; this cuts such
        // a name off cleanly.
        name[127] = 0;
        const UINT id = ID_TIMELINE_TAKE_LIST_FIRST + (UINT)(i - first);
        AppendMenuW(takes, MF_STRING, id, name);
        // The radio range is this one item, so the mark doesn't disturb its neighbours.
        if (i == active)
            CheckMenuRadioItem(takes, id, id, id, MF_BYCOMMAND);
    }
    // An index below 0 means no active take and adds nothing. With first at 4, an active take 2
    // lies outside the loop above and is added here, already checked.
    if (active >= 0 && active < first) {
        const tTAKE* t = Event_GetTake(e, active);
        const wchar_t* name = t && t->pszName && t->pszName[0] ? t->pszName : t && t->pMedia ? t->pMedia->szPath : L"?";
        AppendMenuW(takes, MF_STRING | MF_CHECKED, IDS_TL_ACTIVE_TAKE, name);
    }
}

} // namespace

// Searches depth first and returns the menu that directly contains the command, which may be the
// one passed in, or null when the id is nowhere below it. A null menu counts as having no items.
HMENU Menu_FindSubmenuOf(HMENU menu, UINT id)
{
    const int n = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < n; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (!sub) {
            if (GetMenuItemID(menu, i) == id)
                return menu;
            continue;
        }
        if (HMENU found = Menu_FindSubmenuOf(sub, id))
            return found;
    }
    return nullptr;
}

// Removes separators at the top, at the bottom and next to each other, in this menu and its
// submenus. For separator, A, separator, separator, B, separator, the loop leaves A, separator, B,
// separator, and the last step drops the one at the end.
void Menu_TidySeparators(HMENU menu)
{
    bool lastWasSeparator = true;   // none at the top
    for (int i = 0; i < GetMenuItemCount(menu);) {
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        GetMenuItemInfoW(menu, (UINT)i, TRUE, &mii);
        if (mii.hSubMenu)
            Menu_TidySeparators(mii.hSubMenu);
        const bool separator = (mii.fType & MFT_SEPARATOR) != 0;
        if (separator && lastWasSeparator) {
            // After a deletion the next item moves into position i, so the index must stay put;
            // advancing would skip that item. The loop condition reads the count afresh for the
            // same reason.
            DeleteMenu(menu, (UINT)i, MF_BYPOSITION);
            continue;
        }
        lastWasSeparator = separator;
        ++i;
    }
    // The loop has already merged doubles, so at most one separator can be left at the end and a
    // single deletion suffices.
    const int n = GetMenuItemCount(menu);
    if (n > 0) {
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_FTYPE;
        GetMenuItemInfoW(menu, (UINT)(n - 1), TRUE, &mii);
        if (mii.fType & MFT_SEPARATOR)
            DeleteMenu(menu, (UINT)(n - 1), MF_BYPOSITION);
    }
}

// Prefers the menu of the loaded language and falls back to the program's own resource. The caller
// owns the returned menu and has to destroy it; the submenus taken from it go with it.
HMENU TrackView_LoadPopupMenus(UINT id)
{
    HMENU menu = nullptr;
    if (HNKLANG lang = NkApp_GetLanguage())
        menu = NkLoadMenu(lang, id);
    if (!menu)
        menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
    return menu;
}

// Gives the OR and the AND of the flags of the selected events. With one event looped and muted
// and another just looped, orFlags holds both switches and andFlags only the loop. Either pointer
// may be null. With nothing selected both results are 0, not the all-ones value the AND starts
// from, and the function returns false.
bool TrackView_CombineSelectedEventFlags(tTRACKVIEW* view, uint32_t* orFlags, uint32_t* andFlags)
{
    // The select flags of the project's events hold the selection (the view's list follows them).
    uint32_t any = 0, all = ~0u;
    int count = 0;
    // The current project takes precedence; the view's own project is used when there is none.
    tPROJECT* project = g_CurrentProject ? g_CurrentProject : view ? view->project : nullptr;
    tNKLIST* tracks = project ? Project_GetTracks(project) : nullptr;
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        const tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
        for (int k = 0; k < Track_GetEventCount(track); ++k) {
            const tEVENT* e = Track_GetEvent(track, k);
            if (!e || !(e->dwFlags & EVF_SELECTED))
                continue;
            any |= e->dwFlags;
            all &= e->dwFlags;
            ++count;
        }
    }
    if (orFlags)
        *orFlags = count ? any : 0;
    if (andFlags)
        *andFlags = count ? all : 0;
    return count > 0;
}

// An editor kind of 0 keeps the texts from the menu resource. Other kinds pick a pair of strings,
// and an item whose string can't be loaded keeps the text it had.
void TrackView_SetOpenInEditorMenuText(HMENU menu, UINT openId, UINT openCopyId)
{
    const int kind = g_Prefs.soundEditorKind;
    if (kind == 0 || !menu)
        return;
    const UINT open = kind == 1 ? IDS_OPEN_IN_EDITOR1 : kind == 2 ? IDS_OPEN_IN_EDITOR2
                                                                      : IDS_OPEN_IN_EDITOR;
    wchar_t text[128];
    if (LoadText(open, text, 128) > 0)
        SetItemText(menu, openId, text);
    // The "open copy" text is found at a fixed distance from the "open" text, so the string ids of
    // all three editor variants must keep that spacing.
    if (LoadText(open + IDS_OPENCOPY_OFFSET, text, 128) > 0)
        SetItemText(menu, openCopyId, text);
}

// Takes a time relative to the event's start and returns 1 for the fade-in, 3 for the fade-out and
// 0 for neither. With length 1000, fade-in 200 and fade-out 300, times 0 to 200 give 1, 700 to
// 1000 give 3 and 450 gives 0. Both ends are inclusive, and where the fades overlap the fade-in
// wins because it is tested first.
int TrackView_FadeSideAt(const tEVENT* e, int64_t t)
{
    if (!e)
        return 0;
    if (t >= 0 && t <= e->pFades->nFadeIn)
        return 1;
    if (t >= e->nLength - e->pFades->nFadeOut && t <= e->nLength)
        return 3;
    return 0;
}

// Adds one transition to the popup and returns whether it did. The class id compared first is
// named directly, without a plug-in lookup; any other text must parse as a class id and be found
// as a video plug-in of the transition kind, or nothing is appended.
bool TrackView_AppendTransitionItem(const wchar_t* clsidText, HMENU popup, const wchar_t* format, UINT id)
{
    if (!clsidText || !popup || !format)
        return false;
    wchar_t name[64] = {};
    if (_wcsicmp(clsidText, L"{da6f7c17-cd66-11d1-9aa7-00a0c99b12c5}") == 0) {
        wcscpy(name, L"Crossfade");
    } else {
        // Only a transition that is installed gets an item.
        GUID clsid = GUID_NULL;
        wchar_t copy[64];
        wcsncpy(copy, clsidText, 63);
        copy[63] = 0;
        tNKPLUGINNODE node = {};
        if (FAILED(CLSIDFromString(copy, &clsid)) || IsEqualGUID(clsid, GUID_NULL)
            || NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &clsid, &node) != 0 || node.nKind != NKVPKIND_TRANSITION)
            return false;
        // name starts out zeroed and has 64 places, so copying at most 63 characters leaves it
        // terminated.
        wcsncpy(name, node.szName, 63);
    }
    // The name goes in place of the format's "%s" (the resource text is not a printf format).
    std::wstring text = format;
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, name);
    return AppendMenuW(popup, MF_STRING, id, text.c_str()) != FALSE;
}

namespace {

// The Transition submenu for the fade, crossfade or cut under the menu's point of a video track:
// the standard and recent transitions, "Other...", and the properties of a transition there.
void InsertTransitionMenu(tTRACKVIEW* view, HMENU menu, tTRACK* track, int bandPopup)
{
    // The routed point is in screen coordinates, while the time conversion works on client pixels,
    // hence the conversion first.
    POINT at = view->menuRoute.point;
    if (view->hwnd)
        ScreenToClient(view->hwnd, &at);
    const int64_t t = TrackView_XToTime(view, at.x);
    int has = 0;
    tEVENT* event = nullptr;
    int32_t kind = 0;
    // The search allows a reach of 4 pixels, converted to time at the current zoom. The Ctrl key's
    // state is passed along, and the call reports the side of the fade and whether a transition is
    // there already.
    const int32_t side = VideoFx_FindTransitionAt(track, t, TrackView_PixelsToTime(view, 4), GetKeyState(VK_CONTROL) < 0,
                                                  &has, &event, nullptr, &kind, 1);
    if (side == FADESIDE_NONE)
        return;
    // base is the first of three consecutive strings: the format for standard transitions, at base
    // + 1 the one for recent ones, and at base + 2 the text of "Other...". The change and the
    // insert set must both keep this order.
    const UINT base = has ? IDS_TL_TRANSITION_CHANGE : IDS_TL_TRANSITION_INSERT;
    HMENU popup = CreatePopupMenu();
    if (has)
        AppendText(popup, ID_TRANSITION_TO_CUT, IDS_TL_CONVERT_TO_CUT);
    wchar_t format[96];
    LoadText(base, format, 96);
    AppendSeparatorIfItems(popup);
    const tPREFS& p = g_Prefs;
    const wchar_t* standard[3] = {p.standardTransition1, p.standardTransition2, p.standardTransition3};
    // The command id follows the preference slot, not the position in the popup. If the second
    // transition isn't installed, the third still gets the first id plus 2, so a command leads
    // back to the right slot.
    for (UINT i = 0; i < 3; ++i)
        TrackView_AppendTransitionItem(standard[i], popup, format, ID_TRANSITION_STANDARD_FIRST + i);
    LoadText(base + 1, format, 96);
    // If no recent transition is added, this separator and the next stand side by side; the
    // tidying at the end of PrepareEventMenu goes into submenus and merges them.
    AppendSeparatorIfItems(popup);
    const wchar_t* recent[5] = {p.mruTransition1, p.mruTransition2, p.mruTransition3, p.mruTransition4, p.mruTransition5};
    for (UINT i = 0; i < 5; ++i)
        TrackView_AppendTransitionItem(recent[i], popup, format, ID_TRANSITION_RECENT_FIRST + i);
    AppendSeparatorIfItems(popup);
    AppendText(popup, ID_TRANSITION_OTHER, base + 2);
    wchar_t text[64];
    LoadText(IDS_TL_TRANSITION_MENU, text, 64);
    // Position 1 counts on the fade type submenu already sitting at position 0. Once inserted, the
    // popup belongs to the menu and is destroyed with it.
    InsertMenuW(menu, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text);
    LoadText(IDS_TL_TRANSITION_PROPERTIES, text, 64);
    InsertMenuW(menu, 2, MF_BYPOSITION | MF_STRING,
                side == FADESIDE_IN ? ID_TRANSITION_PROPERTIES_IN : ID_TRANSITION_PROPERTIES_OUT, text);
    // A band popup had its loaded items deleted beforehand, so the separator that sets the
    // transition entries apart goes into the full menu alone.
    if (!bandPopup)
        InsertMenuW(menu, 3, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

} // namespace

// Puts the fade type submenu at the top of the menu and reports through out, which may be null,
// whether it did. When Fade_BuildMenu returns null the menu stays unchanged and out is 0.
void TrackView_InsertFadeTypeMenu(tTRACKVIEW* view, tEVENT* e, HMENU menu, int* out)
{
    if (out)
        *out = 0;
    if (!e || !menu)
        return;
    // hitX gives a time on the timeline; subtracting the event's start makes it relative to the
    // event, as TrackView_FadeSideAt expects.
    const int64_t t = TrackView_XToTime(view, view->hitX) - e->nStart;
    const int side = TrackView_FadeSideAt(e, t);
    int crossfade = 0;
    HMENU fades = Fade_BuildMenu(view, e, t, side, &crossfade);
    if (!fades)
        return;
    wchar_t text[64];
    LoadText(IDS_TL_FADE_TYPE, text, 64);
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(fades), text);
    if (out)
        *out = 1;
}

// Adjusts a loaded popup to the selection and the hit before it is shown. Two things drive it: the
// scan of the selected events, and the event under the click, which is null for a menu opened from
// the keyboard. Insertions at fixed positions depend on each other's order, and the separators are
// cleaned up last.
void TrackView_PrepareEventMenu(tTRACKVIEW* view, tTVPANE*, HMENU menu, uint32_t* outFlags, int submenu,
                                tTRACK* track, int bandPopup)
{
    if (!view || !menu)
        return;
    tTOOLSTATE* st = Tools_Of(view);
    tEVENT* hit = st->hit.event;
    const tSELSCAN s = Scan(view);
    const int n = s.count;
    if (g_AppFlags & APPF_RECORDING) {
        Gray(menu, ID_TRACK_DELETE);
        Gray(menu, ID_TRACK_DUPLICATE);
    }
    // Switches on for the whole selection.
    uint32_t any = 0, all = 0;
    if (n > 0 && TrackView_CombineSelectedEventFlags(view, &any, &all)) {
        // A switch counts for the selection when all its events have it, but a lock on one event
        // is enough to report the whole selection as locked. The check marks below follow the same
        // split.
        if (outFlags)
            *outFlags = all | (any & EVF_LOCK);
        Check(menu, ID_EDIT_EVENT_LOOP, all & EVF_LOOP);
        Check(menu, ID_EDIT_EVENT_MUTE, all & EVF_MUTE);
        Check(menu, ID_EDIT_EVENT_LOCK, any & EVF_LOCK);
        Check(menu, ID_EDIT_EVENT_REVERSE_FLAG, all & EVF_REVERSE);
        Check(menu, ID_EDIT_EVENT_LOCK_IN_PLACE, any & EVF_POSITIONLOCK);
        Gray(menu, ID_EDIT_EVENT_LOCK_IN_PLACE);
        if (HMENU env = Menu_FindSubmenuOf(menu, ID_INSERT_ENVELOPE_EVENT_VELOCITY)) {
            Gray(env, ID_INSERT_ENVELOPE_EVENT_VELOCITY, s.audio);
            Gray(env, ID_INSERT_ENVELOPE_TRANSITION_PROGRESS, s.audio || !s.transitions);
        }
    } else if (n == 0) {
        for (UINT id : {ID_EDIT_EVENT_MUTE, ID_EDIT_EVENT_LOCK, ID_EDIT_EVENT_REVERSE_FLAG, ID_EDIT_EVENT_LOOP,
                        ID_EDIT_EVENT_RESERVED, ID_EDIT_EVENT_LOCK_IN_PLACE})
            Gray(menu, id);
    }
    if (!TrackView_CanCopy(view))
        for (UINT id : {ID_EDIT_DELETE, ID_EDIT_CUT, ID_EDIT_COPY})
            Gray(menu, id);
    const bool one = n == 1;
    // A lone still image has nothing to play backwards or to cut a subclip from, so it is treated
    // here like a selection without online media.
    const bool stillHit = one && hit && hit->nType == TRACKTYPE_VIDEO && hit->pActiveTake
                          && Media_IsStillImage(hit->pActiveTake->pMedia);
    if (s.online == 0 || stillHit) {
        Gray(menu, ID_EDIT_REVERSE);
        Gray(menu, ID_EDIT_CREATE_SUBCLIP);
    }
    Gray(menu, ID_EDIT_PASTE, !TrackView_CanPaste(view));
    Gray(menu, ID_EDIT_PASTE_EVENT_ATTRIBUTES, !TrackView_CanPasteAttributes(view));
    if (submenu == TLMENU_AUDIOTRACKNONDATA && track) {
        if (HMENU env = Menu_FindSubmenuOf(menu, ID_INSERT_AUDIO_ENVELOPES_MUTE))
            TrackList_BuildAudioEnvelopeMenu(view, track, env, 0);
    } else if (submenu == TLMENU_VIDEOTRACKNONDATA && track) {
        TrackList_CheckVideoEnvelopeMenu(view, track, menu, 0);
        Check(menu, ID_TRACK_EXPAND_AB, Track_IsLayersExpanded(track));
    }
    // Time-selection items.
    if (view->selectionLength != 0 || n == 0) {
        AppendSeparatorIfItems(menu);
        const int threshold = view->dragThresholdX;
        const int left = view->selPixelLeft, right = view->selPixelLeft + view->selPixelWidth;
        // The time selection's pixel range is widened a little so that a click on its edge still
        // counts. With a threshold of 4, a left edge at 100 and a width of 50, hitX from 93 to 155
        // is inside.
        const bool inSelection = view->hitX >= left - threshold - 3 && view->hitX <= right + threshold + 1;
        if ((n == 0 || inSelection) && st->hit.track) {
            AppendText(menu, ID_INSERT_EMPTY_EVENT, IDS_TL_INSERT_EMPTY_EVENT);
            if (st->hit.track->nType == TRACKTYPE_VIDEO) {
                AppendText(menu, ID_INSERT_TEXT_MEDIA, IDS_TL_INSERT_TEXT_MEDIA);
                AppendText(menu, ID_INSERT_GENERATED_MEDIA, IDS_TL_INSERT_GENERATED);
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            }
        }
        if (view->selectionLength != 0)
            AppendText(menu, ID_TIMELINE_ZOOM_SELECTION, IDS_TL_ZOOM_SELECTION);
    }
    // Covers the keyboard case too: with events selected but no hit, the items that act on one
    // particular event are grayed, and nothing below has to deal with a null hit.
    if (n == 0 || !hit) {
        for (UINT id : {ID_EDIT_EVENT_RENAME, ID_EDIT_EVENT_MEDIA_PROPERTIES, ID_EDIT_VIDEO_EVENT_PROPERTIES,
                        ID_EDIT_TAKE_CHOOSE_ACTIVE, ID_EDIT_TAKE_DELETE})
            Gray(menu, id);
    } else {
        const bool hasTake = hit->pActiveTake != nullptr;
        const tMEDIA* media = hasTake ? hit->pActiveTake->pMedia : nullptr;
        Gray(menu, ID_EDIT_GROUP_CREATE_NEW, n < 2);
        // The group commands stay available if either the selection or the hit event belongs to a
        // group.
        if (!s.grouped && hit->nGroupCount <= 0)
            for (UINT id : {ID_EDIT_GROUP_REMOVE_FROM, ID_EDIT_GROUP_CLEAR, ID_EDIT_GROUP_SELECT_ALL,
                            ID_EDIT_GROUP_DELETE_ALL, ID_EDIT_GROUP_CUT_ALL, ID_EDIT_GROUP_COPY_ALL})
                Gray(menu, id);
        // Needs exactly one selected event with online media, and that media must not be one still
        // being recorded.
        Gray(menu, ID_EDIT_OPEN_IN_TRIMMER, !(media && one && s.online == 1) || (media && (media->dwFlags & MEDIAF_RECORDING)));
        Gray(menu, ID_EDIT_SELECT_IN_MEDIA_POOL, !media);
        Gray(menu, ID_EDIT_GENERATED_MEDIA, !(one && media && (media->dwFlags & MEDIAF_GENERATED)));
        Gray(menu, ID_EDIT_TAKE_CHOOSE_ACTIVE, !(one && s.maxTakes >= 1));
        Gray(menu, ID_EDIT_TAKE_DELETE, !(one && s.maxTakes >= 1));
        Gray(menu, ID_EDIT_TAKE_DELETE_ACTIVE, s.maxTakes < 1);
        // Choosing or deleting works from one take upwards, whereas stepping to the next or
        // previous take needs at least two.
        Gray(menu, ID_EDIT_TAKE_NEXT_TAKE, s.maxTakes < 2);
        Gray(menu, ID_EDIT_TAKE_PREVIOUS_TAKE, s.maxTakes < 2);
        if (one && (hit->nType == TRACKTYPE_AUDIO || !bandPopup))
            AddTakeItems(menu, hit);
        if (hit->nType == TRACKTYPE_AUDIO) {
            const bool channels = ChannelsOf(hit) != 1 && !s.video;
            // The loop, and the radio range below, rely on the channel command ids being
            // consecutive from "left only" to "both".
            for (UINT id = ID_EDIT_CHANNELS_LEFT_ONLY; id <= ID_EDIT_CHANNELS_BOTH; ++id)
                Gray(menu, id, !channels || s.audioCount != 1);
            if (channels && s.audioCount == 1 && hit->props.pAudio) {
                const int mode = hit->props.pAudio->nChannelMode;
                // Modes 1001 to 1006 map onto the ids in order, so 1003 selects the first id plus
                // 2; other values mark "both".
                const UINT on = mode >= 1001 && mode <= 1006 ? ID_EDIT_CHANNELS_LEFT_ONLY + (UINT)(mode - 1001)
                                                              : (UINT)ID_EDIT_CHANNELS_BOTH;
                if (HMENU sub = Menu_FindSubmenuOf(menu, ID_EDIT_CHANNELS_BOTH))
                    CheckMenuRadioItem(sub, ID_EDIT_CHANNELS_LEFT_ONLY, ID_EDIT_CHANNELS_BOTH, on, MF_BYCOMMAND);
            }
        }
        Gray(menu, ID_EDIT_EVENT_MEDIA_PROPERTIES, !(one && hasTake));
        Gray(menu, ID_EDIT_TAKE_RENAME_ACTIVE, !(one && hasTake));
        const bool editor = hasTake && s.online > 0 && hit->nType != TRACKTYPE_VIDEO;
        Gray(menu, ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR, !editor);
        Gray(menu, ID_TOOLS_AUDIO_OPEN_COPY_IN_AUDIO_EDITOR, !editor);
        Gray(menu, ID_TOOLS_AUDIO_APPLY_EVENT_FX, !(one && hasTake));
        Gray(menu, ID_EDIT_VIDEO_EVENT_PROPERTIES, !one);
        Gray(menu, ID_EDIT_EVENT_PROPERTIES, !one);
        Gray(menu, ID_EDIT_SELECT_EVENTS_TO_END, false);
        if (submenu == TLMENU_VIDEOEVENT || submenu == TLMENU_VIDEOSURFACE) {
            for (UINT id : {ID_TOOLS_VIDEO_VIDEO_EVENT_PAN_CROP, ID_TOOLS_VIDEO_VIDEO_EVENT_FX, ID_TOOLS_VIDEO_MEDIA_FX})
                Gray(menu, id, s.audio || !one);
            // These marks show what the hit event has, not what the selection has in common.
            Check(menu, ID_INSERT_VIDEO_ENVELOPES_EVENT_FADE, HasEnvelopeKind(hit, ENVKIND_EVENTFADE));
            Check(menu, ID_INSERT_ENVELOPE_EVENT_VELOCITY, HasEnvelopeKind(hit, ENVKIND_VELOCITY));
            Check(menu, ID_INSERT_ENVELOPE_TRANSITION_PROGRESS, HasEnvelopeKind(hit, ENVKIND_TRANSITION));
        }
        if (bandPopup) {
            TrackView_InsertFadeTypeMenu(view, hit, menu, nullptr);
        } else {
            if (hit->nType == TRACKTYPE_AUDIO && hasTake) {
                // In a mixed selection the audio editor and properties commands are grayed, and
                // the editor texts are left as loaded.
                if (s.video) {
                    Gray(menu, ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR);
                    Gray(menu, ID_EDIT_EVENT_PROPERTIES);
                } else {
                    TrackView_SetOpenInEditorMenuText(menu, ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR,
                                                      ID_TOOLS_AUDIO_OPEN_COPY_IN_AUDIO_EDITOR);
                }
            }
            TrackView_InsertFadeTypeMenu(view, hit, menu, nullptr);
        }
    }
    // Depends on the selection alone, so these marks are also right when the menu is opened from
    // the keyboard without a hit.
    if (n > 0) {
        Gray(menu, ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO, s.audio);
        Check(menu, ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO, s.aspect);
        for (UINT id : {ID_EDIT_EVENT_SMART_RESAMPLE, ID_EDIT_EVENT_FORCE_RESAMPLE, ID_EDIT_EVENT_DISABLE_RESAMPLE})
            Gray(menu, id, s.audio);
        // Nonzero only for a selection of video events that share one mode; otherwise no radio
        // mark is set. The range needs the three resample ids to be consecutive.
        if (s.resample)
            if (HMENU sub = Menu_FindSubmenuOf(menu, s.resample))
                CheckMenuRadioItem(sub, ID_EDIT_EVENT_SMART_RESAMPLE, ID_EDIT_EVENT_DISABLE_RESAMPLE, s.resample,
                                   MF_BYCOMMAND);
        Gray(menu, ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER, s.audio);
        Check(menu, ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER, s.interlace);
        Gray(menu, ID_EDIT_EVENT_NORMALIZE, s.video);
        Check(menu, ID_EDIT_EVENT_NORMALIZE, s.normalize);
        Gray(menu, ID_EDIT_EVENT_INVERT_PHASE, s.video);
        Check(menu, ID_EDIT_EVENT_INVERT_PHASE, s.invert);
    }
    // A video event names its track as the transition track; an audio event in the selection
    // leaves the transitions out.
    tTRACK* transitionTrack = hit && hit->nType == TRACKTYPE_VIDEO ? hit->pTrack : nullptr;
    // Must come after the fade type submenu has been inserted, because the transition entries take
    // the positions just below it.
    if (transitionTrack && !s.audio)
        InsertTransitionMenu(view, menu, transitionTrack, bandPopup);
    // Has to be the last step: the code above adds separators without knowing whether an item will
    // follow.
    Menu_TidySeparators(menu);
}

// The result is used as a position in the loaded popup resource, so the TLMENU_ values must match
// the order of its submenus. From the keyboard the choice depends just on whether events are
// selected. By mouse the most specific hit wins: a video event's band, then the event, then the
// track, then the header area.
int TrackView_ContextMenuIndex(tTRACKVIEW* view, bool byMouse, bool* bandPopup)
{
    tTOOLSTATE* st = Tools_Of(view);
    *bandPopup = false;
    const int selected = view->selectedEvents ? view->selectedEvents->nCount : 0;
    if (!byMouse)
        return selected > 0 ? TLMENU_AUDIOEVENT : TLMENU_HEADERNONDATA;
    const tEVENT* e = st->hit.event;
    // The low 16 bits of the hit code name the part that was hit; the upper bits must be masked
    // off before comparing.
    const uint32_t part = view->hitCode & 0xffff;
    if (e && e->nType == TRACKTYPE_VIDEO && part == HIT_BAND) {
        *bandPopup = true;
        return TLMENU_VIDEOTRANSITION;
    }
    if (e && e->nType == TRACKTYPE_VIDEO) {
        const tMEDIA* media = e->pActiveTake ? e->pActiveTake->pMedia : nullptr;
        return media && Event_HasSurfaceMenu(media->pReader) ? TLMENU_VIDEOSURFACE : TLMENU_VIDEOEVENT;
    }
    if (e)
        return TLMENU_AUDIOEVENT;
    if (st->hit.track)
        return st->hit.track->nType == TRACKTYPE_VIDEO ? TLMENU_VIDEOTRACKNONDATA : TLMENU_AUDIOTRACKNONDATA;
    return TLMENU_HEADERNONDATA;
}

// When set, it is called in place of TrackPopupMenu. It gets screen coordinates and must return
// the chosen command id, or 0 when nothing was chosen.
UINT (*g_TrackViewTrackPopup)(HMENU menu, UINT flags, int x, int y, HWND owner) = nullptr;

// Expects a point in client coordinates and converts it to the screen; without a view or window
// the point is used as it is. TPM_RETURNCMD is forced on because the result is the command id,
// which otherwise would be sent to the owner as a message.
UINT TrackView_TrackPopup(tTRACKVIEW* view, HMENU menu, UINT flags, POINT pt)
{
    HWND owner = view ? view->hwnd : nullptr;
    if (owner)
        ClientToScreen(owner, &pt);
    flags |= TPM_RETURNCMD;
    return g_TrackViewTrackPopup ? g_TrackViewTrackPopup(menu, flags, pt.x, pt.y, owner)
                                 : (UINT)TrackPopupMenu(menu, flags, pt.x, pt.y, 0, owner, nullptr);
}

// Runs the whole course of a context menu: picks the submenu, prepares it, tracks it and
// dispatches the command. Both ways out clear the same state bits, so a path added here has to do
// so as well.
LRESULT TrackView_OpenContextMenu(tTRACKVIEW* view)
{
    tTOOLSTATE* st = Tools_Of(view);
    const bool byMouse = (view->menuRoute.byMouse & 0x1) != 0;
    // A copy, so the command acts on what was under the click even if the tool state's hit changes
    // while the menu is open.
    tTVHIT hit = byMouse ? st->hit : tTVHIT{-1, nullptr, -1, nullptr};
    if (!byMouse) {
        const tTVHIT none = {-1, nullptr, -1, nullptr};
        // A menu from the keyboard must not act on the last mouse hit. The shared record is
        // cleared because PrepareEventMenu reads it there and not from a parameter.
        st->hit = none;
    }
    // On a video event's FX button: the menu of its effect chain instead.
    if (byMouse && hit.event && hit.event->nType == TRACKTYPE_VIDEO && (view->hitCode & 0xffff) == HIT_FXBUTTON) {
        const tVIDEOFXHOOKS& fx = VideoFx_GetHooks();
        if (fx.pfnRunChainMenu)
            fx.pfnRunChainMenu(VFXCHAIN_EVENT, hit.event, view->hwnd, view->menuRoute.point);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        view->state &= ~(TVS_MOVING | 0xE000000u);
        return 0;
    }
    bool band = false;
    const int index = TrackView_ContextMenuIndex(view, byMouse, &band);
    HMENU menus = TrackView_LoadPopupMenus(IDM_TIMELINE_POPUPS);
    HMENU menu = menus ? GetSubMenu(menus, index) : nullptr;
    UINT command = 0;
    if (menu) {
        // For a band the loaded items are thrown away and the popup holds just what
        // PrepareEventMenu adds; its calls for the removed ids then have no effect.
        if (band)
            while (GetMenuItemCount(menu) > 0)
                DeleteMenu(menu, 0, MF_BYPOSITION);
        uint32_t flags = 0;
        TrackView_PrepareEventMenu(view, view->panes[TVP_TRACKAREA], menu, &flags, index, hit.track, band ? 1 : 0);
        POINT pt = view->menuRoute.point;
        // The routed point is already in screen coordinates. Without a mouse, the view's hit
        // position is used, which is in client pixels and needs converting.
        if (!byMouse && view->hwnd) {
            pt = {view->hitX, view->hitY};
            ClientToScreen(view->hwnd, &pt);
        }
        // An emptied band popup may have gained nothing, in which case no menu is shown and
        // command stays 0.
        if (GetMenuItemCount(menu) > 0) {
            const UINT how = TPM_RETURNCMD | TPM_RIGHTBUTTON;
            command = g_TrackViewTrackPopup ? g_TrackViewTrackPopup(menu, how, pt.x, pt.y, view->hwnd)
                                            : (UINT)TrackPopupMenu(menu, how, pt.x, pt.y, 0, view->hwnd, nullptr);
        }
    }
    // Frees the submenu and the popups inserted into it as well. This can come before the command
    // runs, since only the command's number is still needed.
    if (menus)
        DestroyMenu(menus);
    if (command)
        TrackView_Command(view, view->panes[TVP_TRACKAREA], (int)command, &hit);
    view->state &= ~(TVS_MOVING | 0xE000000u);
    return 0;
}
