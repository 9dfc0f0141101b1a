// The state of the main menu's items: each popup is identified by its first item and its items are
// enabled, checked and radio-checked from the application's state when it opens.
#include "shell/dispatch.h"

#include <string.h>
#include <wchar.h>

#include <initializer_list>

#include "include/prefs.h"
#include "media/media_frame.h"
#include "model/model_frame.h"
#include "resources/command_ids.h"
#include "resources/frame_res.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/keymap.h"
#include "shell/time_display.h"
#include "shell/toolbars.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_services.h"
#include "shell/shell.h"

namespace {

// Event flags the menus read.
enum : uint32_t { EVENT_MUTE = 0x2, EVENT_LOCK = 0x8, EVENT_LOOP = 0x100, EVENT_POSITIONLOCK = 0x80000 };

// MF_BYCOMMAND searches the submenus as well, so a parent popup can set items that sit one level
// down. An id the menu does not hold changes nothing, which lets callers list items without first
// testing for them.
void Gray(HMENU menu, UINT id, bool grayed)
{
    EnableMenuItem(menu, id, MF_BYCOMMAND | (grayed ? MF_GRAYED : MF_ENABLED));
}

// Callers pass masked bits such as orFlags & EVENT_LOOP directly. The conversion to bool turns a
// non-zero mask into true, so 0x100 checks the item just as 1 does.
void Check(HMENU menu, UINT id, bool checked)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// One condition governs the whole list; false enables the items again, so a state left by an
// earlier opening does not linger.
void GrayAll(HMENU menu, std::initializer_list<UINT> ids, bool grayed)
{
    for (UINT id : ids)
        Gray(menu, id, grayed);
}

// Items that do not apply: no check and greyed.
void UncheckAndGray(HMENU menu, std::initializer_list<UINT> ids)
{
    for (UINT id : ids) {
        Check(menu, id, false);
        Gray(menu, id, true);
    }
}

// Radio marks on the items of [first, last] in the popup and its submenus: the chosen one marked, none
// when 0.
void RadioCheck(HMENU menu, UINT first, UINT last, UINT chosen)
{
    // Walks by position and descends into submenus, because a range of commands may be spread over
    // several popups. Submenus must be tested first: GetMenuItemID gives -1 for an item that opens
    // one.
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            RadioCheck(sub, first, last, chosen);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        // Separators report id 0. Since they are skipped here, a chosen value of 0 matches no item
        // and simply clears the marks of the range.
        if (id == 0 || id == static_cast<UINT>(-1) || id < first || id > last)
            continue;
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_FTYPE | MIIM_STATE;
        // The present type and state are read first because SetMenuItemInfoW replaces both fields
        // whole. Writing only the radio flag and the check would lose the item's other type bits
        // and its greyed state.
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii);
        mii.fType |= MFT_RADIOCHECK;
        mii.fState = (mii.fState & ~MFS_CHECKED) | (id == chosen ? MFS_CHECKED : 0);
        SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii);
    }
}

// Stops at the first selected track; a project without tracks gives false. The Edit menu uses it
// to decide whether Delete has a track to act on.
bool AnyTrackSelected(tPROJECT* project)
{
    for (int i = 0; i < Dispatch_TrackCount(project); ++i) {
        if (Dispatch_TrackIsSelected(Dispatch_TrackAt(project, i)))
            return true;
    }
    return false;
}

// Open means that the slot holds a window; whether that window is visible is not asked.
bool SlotOpen(tMAINFRAME* frame, uint32_t slot)
{
    return Dispatch_SlotWindow(frame, slot) != nullptr;
}

int32_t TimeFormatKind()
{
    // The kind leads the time-format record.
    const void* format = App_GetTimeFormat();
    // Without a record the kind stays 0, which makes the ruler format popup mark its first format,
    // ID_OPTIONS_RULER_FORMAT_SAMPLES.
    int32_t kind = 0;
    if (format)
        memcpy(&kind, format, sizeof(kind));
    return kind;
}

void UpdateFileMenu(HMENU popup, tPROJECT* project)
{
    Gray(popup, ID_FILE_GET_PHOTO, !Twain_IsAvailable(0));
    // The item is removed, not greyed. From the second opening on there is nothing left to delete
    // and the call has no effect.
    DeleteMenu(popup, ID_FILE_MAKE_MOVIE, MF_BYCOMMAND);
    Gray(popup, ID_FILE_PROPERTIES, Transport_IsRecording());
    Gray(popup, ID_FILE_RENDER_AS, Dispatch_TrackCount(project) == 0);
}

void UpdateViewMenu(tMAINFRAME* frame, HMENU popup, tPROJECT* project)
{
    // Reads the status bar's own visible style bit. IsWindowVisible would also depend on the
    // parent windows. A null statusBar counts as hidden.
    Check(popup, ID_VIEW_STATUS_BAR,
          frame->statusBar && (GetWindowLongW(frame->statusBar, GWL_STYLE) & WS_VISIBLE));
    Check(popup, ID_VIEW_TOOLBAR, MainToolbar_Exists());
    Check(popup, ID_VIEW_TIME_DISPLAY, TimeDisplay_GetWindow() != nullptr);
    // Reads the same table the dispatcher toggles from, so a ruler added there is checked here
    // without further code.
    for (const tPREFCOMMAND& r : g_RulerToggles) {
        Gray(popup, static_cast<UINT>(r.id), false);
        Check(popup, static_cast<UINT>(r.id), Frame_GetPrefBool(r.metric));
    }
    // The slot number is the command's distance from ID_VIEW_FOCUS_TO_TRACK_VIEW: a command three
    // above it stands for slot 3. The commands from ID_VIEW_EXPLORER to ID_VIEW_AUDIO_PLUGINS must
    // therefore keep the order of the slots, or checks land on the wrong windows.
    for (UINT id = ID_VIEW_EXPLORER; id <= ID_VIEW_AUDIO_PLUGINS; ++id)
        Check(popup, id, SlotOpen(frame, id - ID_VIEW_FOCUS_TO_TRACK_VIEW));
    Gray(popup, ID_VIEW_EXPLORER, !ExplorerWnd_IsEnabled());
    // The preview fader belongs to the mixer window, so its item is greyed while that slot is
    // empty, and the && asks Mixer_IsPreviewFaderShown only when the window exists.
    bool mixer = SlotOpen(frame, SLOT_MIXER);
    Gray(popup, ID_VIEW_MIXER_PREVIEW_FADER, !mixer);
    Check(popup, ID_VIEW_MIXER_PREVIEW_FADER, mixer && Mixer_IsPreviewFaderShown());
    Gray(popup, ID_VIEW_MINIMIZE_ALL_TRACKS, Dispatch_TrackCount(project) == 0);
    Check(popup, ID_VIEW_MINIMIZE_ALL_TRACKS, TrackList_AreAllTracksMinimized(g_MainTrackView));
    Gray(popup, ID_VIEW_REBUILD_AUDIO_PEAKS, !MediaPool_AnyMissingPeaks());
    Check(popup, ID_VIEW_AUDIO_BUS_TRACKS, Frame_GetPrefBool(10665));
    Check(popup, ID_VIEW_VIDEO_BUS_TRACK, Frame_GetPrefBool(10706));
    Check(popup, ID_VIEW_EVENT_MEDIA_MARKERS, Frame_GetPrefBool(10684));
    Check(popup, ID_VIEW_SHOW_ENVELOPES, Frame_GetPrefBool(10098));
}

// The track and bus items are set whatever has the focus. The others depend on whether the
// timeline or the Trimmer has it; with the focus elsewhere they keep the state of the previous
// opening.
void UpdateInsertMenu(tMAINFRAME* frame, HMENU popup, tPROJECT* project)
{
    Gray(popup, ID_INSERT_VIDEO_TRACK, false);
    Gray(popup, ID_INSERT_AUDIO_TRACK, false);
    Gray(popup, ID_INSERT_AUDIO_BUS, !BusModel_CanAddBus(project));
    if (Dispatch_FocusIn(frame->timelineWindow)) {
        int64_t cursor = 0, length = 0;
        TrackView_GetSelection(g_MainTrackView, &cursor, &length);
        // A region needs a time selection with a length; a bare cursor reports length 0 and greys
        // the item.
        Gray(popup, ID_INSERT_REGION, length == 0);
        Gray(popup, ID_INSERT_EMPTY_EVENT, Dispatch_TrackCount(project) == 0);
        // Text and generated media need at least one selected video track. A selected audio track
        // does not count, nor does a video track that merely has the focus.
        bool videoSelected = false;
        for (int i = 0; i < Dispatch_TrackCount(project); ++i) {
            tTRACK* track = Dispatch_TrackAt(project, i);
            if (track && Dispatch_TrackType(track) == DISPATCH_TRACK_VIDEO && Dispatch_TrackIsSelected(track))
                videoSelected = true;
        }
        Gray(popup, ID_INSERT_TEXT_MEDIA, !videoSelected);
        Gray(popup, ID_INSERT_GENERATED_MEDIA, !videoSelected);
        Gray(popup, ID_INSERT_AUDIO_CD_TRACK_INDEX, !CdLayout_CanInsertTrackIndex(g_MainTrackView));
        Gray(popup, ID_INSERT_AUDIO_CD_TRACK_REGION, !CdLayout_CanInsertTrackRegion(g_MainTrackView));
    } else if (Dispatch_FocusIn(Dispatch_SlotWindow(frame, SLOT_TRIMMER))) {
        // The Trimmer's own selection decides; without one there is no region to insert.
        Gray(popup, ID_INSERT_REGION, true);
        // The CD items ask the main track view even while the Trimmer has the focus, exactly as in
        // the timeline branch.
        Gray(popup, ID_INSERT_AUDIO_CD_TRACK_INDEX, !CdLayout_CanInsertTrackIndex(g_MainTrackView));
        Gray(popup, ID_INSERT_AUDIO_CD_TRACK_REGION, !CdLayout_CanInsertTrackRegion(g_MainTrackView));
    }
}

// Gives the item the text of the string followed by its command's key.
void SetItemText(HMENU menu, UINT id, UINT stringId)
{
    wchar_t old[128] = L"";
    // The old text serves only as a probe: a length of 0 means the item is absent or has no text,
    // and it is then left alone. NameAudioEditorItems can so be called on a popup that lacks the
    // items.
    if (!GetMenuStringW(menu, id, old, 128, MF_BYCOMMAND))
        return;
    wchar_t text[192];
    // The load is limited to 128 characters of the 192 in the buffer, which keeps at least 64 for
    // the shortcut appended next.
    Frame_LoadString(stringId, text, 128);
    KeyMap_AppendShortcut(text, 192, static_cast<int>(id), KeyMap_MenuLists(), 3);
    MENUITEMINFOW mii = {sizeof(mii)};
    // With MIIM_STRING alone only the text changes; the item's id, check and greyed state survive.
    mii.fMask = MIIM_STRING;
    mii.dwTypeData = text;
    SetMenuItemInfoW(menu, id, FALSE, &mii);
}

// The audio editor's items name the editor of the configured kind (0: none configured, left alone).
void NameAudioEditorItems(HMENU popup)
{
    int kind = g_Prefs.soundEditorKind;
    if (kind == 0)
        return;
    // Kinds 1 and 2 have their own strings and any other non-zero kind takes the general one. The
    // matching "copy" string is found by adding IDS_OPENCOPY_OFFSET, so all three pairs of string
    // ids must keep that same distance.
    UINT open = kind == 1 ? IDS_OPEN_IN_EDITOR1 : kind == 2 ? IDS_OPEN_IN_EDITOR2 : IDS_OPEN_IN_EDITOR;
    SetItemText(popup, ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR, open);
    SetItemText(popup, ID_TOOLS_AUDIO_OPEN_COPY_IN_AUDIO_EDITOR, open + IDS_OPENCOPY_OFFSET);
}

// Sets the items of the audio and video tools submenus too: MainFrame_OnInitMenuPopup has no case
// for POPUP_TOOLSAUDIO or POPUP_TOOLSVIDEO, so their state comes from here, through the search by
// command. Conditions combine the selected events, the focused track and the project's length and
// track counts.
void UpdateToolsMenu(HMENU popup, tPROJECT* project)
{
    NameAudioEditorItems(popup);
    tSELECTIONSUMMARY sel;
    Dispatch_SummariseSelection(project, &sel);
    int tracks = Dispatch_TrackCount(project);
    int audio = Dispatch_TrackCountOfType(project, DISPATCH_TRACK_AUDIO);
    int video = Dispatch_TrackCountOfType(project, DISPATCH_TRACK_VIDEO);
    int64_t length = Dispatch_ProjectLength(project);
    tTRACK* focus = App_GetFocusTrack();
    // Type 0 is neither audio (2) nor video (3), so without a focused track the items that depend
    // on its type are greyed.
    int focusType = focus ? Dispatch_TrackType(focus) : 0;

    // Opening in the audio editor works on exactly one event, and that event must have an active
    // take. Applying event effects below is looser: any number of selected events will do as long
    // as one audio event has a take.
    bool oneAudio = sel.count == 1 && sel.anyAudioWithTake;
    Gray(popup, ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR, !oneAudio);
    Gray(popup, ID_TOOLS_AUDIO_OPEN_COPY_IN_AUDIO_EDITOR, !oneAudio);
    Gray(popup, ID_TOOLS_AUDIO_APPLY_EVENT_FX, !sel.anyAudioWithTake);
    Gray(popup, ID_TOOLS_AUDIO_EDIT_TRACK_FX, !(tracks > 0 && focusType == DISPATCH_TRACK_AUDIO));
    Gray(popup, ID_TOOLS_AUDIO_INSERT_FX, !BusModel_CanAddFx(project));
    Gray(popup, ID_TOOLS_AUDIO_REMOVE_FX, BusModel_GetFxCount(project) == 0);
    // With no image editor configured the item is deleted. It is also the item by which
    // MainMenu_IdentifyPopup knows the video tools popup, which is why that function accepts other
    // first items for it.
    if (!g_Prefs.imageEditor[0]) {
        DeleteMenu(popup, ID_TOOLS_VIDEO_OPEN_IN_IMAGE_EDITOR, MF_BYCOMMAND);
        Frame_CleanMenu(popup);
    } else {
        Gray(popup, ID_TOOLS_VIDEO_OPEN_IN_IMAGE_EDITOR,
             !(sel.count == 1 && focusType == DISPATCH_TRACK_VIDEO));
    }
    bool oneVideo = sel.count == 1 && sel.anyVideo;
    GrayAll(popup,
            {ID_TOOLS_VIDEO_VIDEO_EVENT_PAN_CROP, ID_TOOLS_VIDEO_VIDEO_EVENT_FX, ID_TOOLS_VIDEO_MEDIA_FX},
            !oneVideo);
    GrayAll(popup, {ID_TOOLS_VIDEO_VIDEO_TRACK_FX, ID_TOOLS_VIDEO_TRACK_MOTION},
            !(video > 0 && focusType == DISPATCH_TRACK_VIDEO));
    // Tracks alone are not enough: a project with tracks but no events has length 0 and nothing to
    // play or render.
    GrayAll(popup, {ID_TOOLS_PREVIEW_IN_PLAYER, ID_TOOLS_RENDER_TO_NEW}, tracks == 0 || length == 0);
    Gray(popup, ID_TOOLS_PRERENDER_VIDEO, length == 0 || video == 0);
    // The || asks VideoPreview_CanBuildRamPreview only when the project has a video track.
    Gray(popup, ID_TOOLS_BUILD_RAM_PREVIEW, video == 0 || !VideoPreview_CanBuildRamPreview());
    GrayAll(popup, {ID_TOOLS_PRINT_TO_TAPE, ID_OPTIONS_MUTE_ALL_VIDEO}, video == 0);
    Gray(popup, ID_OPTIONS_MUTE_ALL_AUDIO, audio == 0);
    GrayAll(popup, {ID_TOOLS_LAY_OUT_AUDIO_CD, ID_TOOLS_BURN_DISC_AT_ONCE_AUDIO_CD,
                    ID_TOOLS_BURN_TRACK_AT_ONCE_AUDIO_CD}, audio == 0 || length == 0);
    GrayAll(popup, {ID_TOOLS_BURN_VIDEO_CD, ID_TOOLS_BURN_MULTIMEDIA_CD}, tracks == 0 || length == 0);
}

void UpdateOptionsMenu(HMENU popup, tPROJECT* project)
{
    Transport_UpdateSyncMenu(popup, ID_SYNC_GENERATE_MTC, ID_SYNC_GENERATE_MIDI, ID_SYNC_LISTEN_TO_MTC);
    ExtCtl_UpdateMenu(popup);
    for (const tPREFCOMMAND& c : g_OptionToggles)
        Check(popup, static_cast<UINT>(c.id), Frame_GetPrefBool(c.metric));
    // The grid and marker choices refine snapping, so they are greyed while the general switch is
    // off. Their checks are not changed here.
    bool snapping = Frame_GetPrefBool(10192);
    Gray(popup, ID_OPTIONS_SNAP_TO_GRID, !snapping);
    Gray(popup, ID_OPTIONS_SNAP_TO_MARKERS, !snapping);
    Check(popup, ID_TRANSPORT_LOOP_PLAYBACK, TrackView_IsLoopOn(g_MainTrackView));
    Check(popup, ID_OPTIONS_BYPASS_ALL_AUDIO_FX, App_IsAudioFxBypassed());
    // The values equal the track types: 3 is DISPATCH_TRACK_VIDEO and 2 is DISPATCH_TRACK_AUDIO.
    // Video alone therefore shows as all audio muted, and audio alone as all video muted. At most
    // one of the two items can be checked.
    int solo = Project_GetTypeSolo(project);
    Check(popup, ID_OPTIONS_MUTE_ALL_AUDIO, solo == 3);
    Check(popup, ID_OPTIONS_MUTE_ALL_VIDEO, solo == 2);
}

// The focused track's envelope items of an Insert > Envelopes popup: alive and filled in by the track
// list when the focused track is of the type, else unchecked and greyed.
void UpdateTrackEnvelopeItems(HMENU popup, int type, UINT first, UINT second,
                              void (*fill)(tTRACKVIEW*, tTRACK*, HMENU, int))
{
    tTRACK* focus = App_GetFocusTrack();
    if (focus && Dispatch_TrackType(focus) == type) {
        // The items are enabled before the callback runs, so any state it sets on them stands. The
        // callback is reached only with a non-null track of the requested type.
        GrayAll(popup, {first, second}, false);
        fill(g_MainTrackView, focus, popup, 0);
    } else {
        UncheckAndGray(popup, {first, second});
    }
}

// Two independent halves: the track items follow the focused track and the event items follow the
// first selected event. Either half can be enabled while the other is greyed.
void UpdateInsertVideoEnvelopes(HMENU popup, tPROJECT* project)
{
    UpdateTrackEnvelopeItems(popup, DISPATCH_TRACK_VIDEO, ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL,
                             ID_INSERT_ENVELOPE_TRACK_FADE_TO_COLOR, TrackList_CheckVideoEnvelopeMenu);
    tSELECTIONSUMMARY sel;
    Dispatch_SummariseSelection(project, &sel);
    // Only the first selected event decides. In a mixed selection whose first event is audio, the
    // event items are greyed even though video events are selected.
    if (sel.count >= 1 && sel.firstIsVideo) {
        // The event's envelopes of kinds 200-202 are not kept by the model yet: none is checked.
        GrayAll(popup, {ID_INSERT_VIDEO_ENVELOPES_EVENT_FADE, ID_INSERT_ENVELOPE_EVENT_VELOCITY}, false);
        Gray(popup, ID_INSERT_ENVELOPE_TRANSITION_PROGRESS, !sel.firstHasTransition);
        for (UINT id : {32538u, 32539u, 32537u})
            Check(popup, id, false);
    } else {
        UncheckAndGray(popup, {ID_INSERT_VIDEO_ENVELOPES_EVENT_FADE, ID_INSERT_ENVELOPE_EVENT_VELOCITY});
        Gray(popup, ID_INSERT_ENVELOPE_TRANSITION_PROGRESS, true);
    }
}

} // namespace

// Popups carry no name of their own, so the first item that is a real command tells which one it
// is. Returns a POPUP_ value, or -1 for null, for a popup without commands and for an unknown
// first command.
int MainMenu_IdentifyPopup(HMENU popup)
{
    // The position in the table is the POPUP_ value returned: ID_EDIT_UNDO stands third, so it
    // gives 2, POPUP_EDIT. A new entry must follow the order of the enum, and both the array size
    // and the search loop's bound of 28 must grow with it.
    static const UINT kFirst[28] = {
        ID_FILE_NEW, ID_POPUP1_FIRST, ID_EDIT_UNDO, ID_VIEW_TOOLBAR, ID_INSERT_AUDIO_TRACK,
        ID_TOOLS_RENDER_TO_NEW, ID_OPTIONS_QUANTIZE_TO_FRAMES, ID_HELP_CONTENTS, ID_EDIT_EVENT_MUTE,
        ID_EDIT_TAKE_RENAME_ACTIVE, ID_EDIT_GROUP_CREATE_NEW, ID_EDIT_CHANNELS_BOTH,
        ID_OPTIONS_SNAP_TO_RULER_MARKS, ID_OPTIONS_RULER_FORMAT_SAMPLES, ID_EDIT_TOOL_NORMAL,
        ID_VIEW_AUDIO_ENVELOPES_MUTE, ID_VIEW_VIDEO_ENVELOPES_MUTE, ID_HELP_PRODUCT_NEWS,
        ID_INSERT_AUDIO_ENVELOPES_MUTE, ID_INSERT_VIDEO_ENVELOPES_MUTE, ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR,
        ID_TOOLS_VIDEO_OPEN_IN_IMAGE_EDITOR, ID_SYNC_GENERATE_MTC, ID_TOOLS_BURN_TRACK_AT_ONCE_AUDIO_CD,
        ID_HELP_CHECK_FOR_UPDATES, ID_EDIT_RIPPLE_AFFECTED_TRACKS, ID_EDIT_SELECT_ALL, ID_TOOLS_RUN_SCRIPT,
    };
    if (!popup)
        return -1;
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        UINT id = GetMenuItemID(popup, i);
        // Separators (0) and items that open a submenu (-1) identify nothing, so the search moves
        // on to the next item.
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        for (int k = 0; k < 28; ++k)
            if (kFirst[k] == id)
                return k;
        // The script popup can begin with any id of the script range, so the range is tested in
        // place of a table entry.
        if (id >= ID_SCRIPT_FIRST && id <= ID_SCRIPT_LAST)
            return POPUP_SCRIPTMENU;
        // These are other first items the Insert popup and the video tools popup may have. Once
        // UpdateToolsMenu has deleted the image editor item, for example, the video popup starts
        // with one of the three ids tested below.
        if (id == ID_INSERT_TEXT_MEDIA)
            return POPUP_INSERT;
        if (id == ID_TOOLS_VIDEO_VIDEO_EVENT_FX || id == ID_TOOLS_VIDEO_VIDEO_EVENT_PAN_CROP ||
            id == ID_TOOLS_VIDEO_MEDIA_FX)
            return POPUP_TOOLSVIDEO;
        // The first real command settles the matter; later ones are not looked at, since a command
        // further down could belong to the table and name the wrong popup.
        return -1;
    }
    return -1;
}

// Covers the Edit popup and its submenus for switches, takes, groups, channels, ripple and
// selection, which have no case of their own when they open. Without a frame or its track view
// item nothing is changed, the Undo items included.
void MainMenu_UpdateEditMenu(tMAINFRAME* frame, HMENU popup, tPROJECT* project)
{
    if (!frame || !frame->trackViewItem)
        return;
    tTRACKVIEW* view = g_MainTrackView;
    if (Dispatch_FocusIn(frame->timelineWindow)) {
        tSELECTIONSUMMARY sel;
        Dispatch_SummariseSelection(project, &sel);
        int64_t cursor = 0, length = 0;
        TrackView_GetSelection(view, &cursor, &length);
        // The preference goes in as defeatGroupLock: when it is on, Dispatch_CanSplit leaves
        // grouped but unselected events out of the test.
        Gray(popup, ID_EDIT_SPLIT, !Dispatch_CanSplit(project, cursor, length, Frame_GetPrefBool(10366)));
        Gray(popup, ID_EDIT_SELECT_ALL, Dispatch_TrackCount(project) == 0);
        GrayAll(popup, {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_DELETE}, !TrackView_CanCopy(view));
        // Past the first pane, Delete deletes tracks: it needs a selected one.
        if (TrackView_GetFocusPaneIndex(view) > 0 && !AnyTrackSelected(project))
            Gray(popup, ID_EDIT_DELETE, true);
        // The null arguments ask only whether a ripple is pending, not for its details.
        GrayAll(popup, {ID_EDIT_RIPPLE_ALL, ID_EDIT_RIPPLE_AFFECTED_TRACKS, ID_EDIT_RIPPLE_ALL_AFFECTED},
                !Ripple_GetPending(project, nullptr, nullptr));
        GrayAll(popup, {ID_EDIT_PASTE, ID_EDIT_PASTE_REPEAT, ID_EDIT_PASTE_INSERT}, !TrackView_CanPaste(view));
        Gray(popup, ID_EDIT_PASTE_EVENT_ATTRIBUTES, !TrackView_CanPasteAttributes(view));
        Gray(popup, ID_EDIT_CROP, !TrackView_CanEditTimeSelection(view));
        Gray(popup, ID_TOOLS_CLEAN_MEDIA_POOL, false);
        // Choosing, deleting or renaming a take concerns a single event with a take. Deleting the
        // active take works on several events. Next and previous need a second take on at least
        // one of them: events with 1 and 3 takes give maxTakes 3 and enable both.
        GrayAll(popup, {ID_EDIT_TAKE_CHOOSE_ACTIVE, ID_EDIT_TAKE_DELETE, ID_EDIT_TAKE_RENAME_ACTIVE},
                !(sel.count == 1 && sel.maxTakes >= 1));
        Gray(popup, ID_EDIT_TAKE_DELETE_ACTIVE, sel.count == 0 || sel.maxTakes == 0);
        GrayAll(popup, {ID_EDIT_TAKE_NEXT_TAKE, ID_EDIT_TAKE_PREVIOUS_TAKE},
                sel.count == 0 || sel.maxTakes < 2);
        GrayAll(popup, {ID_EDIT_EVENT_MUTE, ID_EDIT_EVENT_LOCK, ID_EDIT_EVENT_LOOP}, sel.count == 0);
        Gray(popup, ID_EDIT_EVENT_LOCK_IN_PLACE, true);
        // Items for audio events are greyed as soon as a video event is selected, and the video
        // items below as soon as an audio event is. A mixed selection therefore greys both sets.
        GrayAll(popup, {ID_EDIT_EVENT_INVERT_PHASE, ID_EDIT_EVENT_NORMALIZE, ID_EDIT_CHANNELS_BOTH,
                        ID_EDIT_CHANNELS_LEFT_ONLY, ID_EDIT_CHANNELS_RIGHT_ONLY, ID_EDIT_CHANNELS_COMBINE,
                        ID_EDIT_CHANNELS_SWAP, ID_EDIT_CHANNELS_LEFT_TO_MONO, ID_EDIT_CHANNELS_RIGHT_TO_MONO},
                sel.count == 0 || sel.anyVideo);
        GrayAll(popup, {ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO, ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER,
                        ID_EDIT_EVENT_FORCE_RESAMPLE, ID_EDIT_EVENT_SMART_RESAMPLE,
                        ID_EDIT_EVENT_DISABLE_RESAMPLE}, sel.count == 0 || sel.anyAudio);
        // When the selected events differ in their resample mode the command is 0, and all three
        // radio marks are cleared.
        RadioCheck(popup, ID_EDIT_EVENT_SMART_RESAMPLE, ID_EDIT_EVENT_DISABLE_RESAMPLE,
                   static_cast<UINT>(sel.resampleCommand));
        uint32_t orFlags = 0, andFlags = 0;
        // The OR of the flags checks an item if any selected event has the flag: events with 0x2
        // and 0x8 give 0xA, so Mute and Lock are checked and Loop is not. Normalize and the other
        // summary items below instead need every selected event to agree.
        if (TrackView_CombineSelectedEventFlags(view, &orFlags, &andFlags)) {
            Check(popup, ID_EDIT_EVENT_LOOP, orFlags & EVENT_LOOP);
            Check(popup, ID_EDIT_EVENT_MUTE, orFlags & EVENT_MUTE);
            Check(popup, ID_EDIT_EVENT_LOCK, orFlags & EVENT_LOCK);
            Check(popup, ID_EDIT_EVENT_LOCK_IN_PLACE, orFlags & EVENT_POSITIONLOCK);
        } else {
            // Must come after the enabling by selection count above, because it overrides it when
            // there are no flags to combine.
            GrayAll(popup, {ID_EDIT_EVENT_LOOP, ID_EDIT_EVENT_MUTE, ID_EDIT_EVENT_LOCK,
                            ID_EDIT_EVENT_LOCK_IN_PLACE}, true);
        }
        Check(popup, ID_EDIT_EVENT_NORMALIZE, sel.allNormalised);
        Check(popup, ID_EDIT_EVENT_INVERT_PHASE, sel.allPhaseInverted);
        Check(popup, ID_EDIT_EVENT_MAINTAIN_ASPECT_RATIO, sel.allKeepAspect);
        Check(popup, ID_EDIT_EVENT_REDUCE_INTERLACE_FLICKER, sel.allReduceFlicker);
        // A group needs two events. The other group items need just one selected event that is
        // already in a group.
        Gray(popup, ID_EDIT_GROUP_CREATE_NEW, sel.count < 2);
        GrayAll(popup, {ID_EDIT_GROUP_REMOVE_FROM, ID_EDIT_GROUP_CLEAR, ID_EDIT_GROUP_SELECT_ALL,
                        ID_EDIT_GROUP_DELETE_ALL, ID_EDIT_GROUP_CUT_ALL, ID_EDIT_GROUP_COPY_ALL},
                !sel.anyGrouped);
        GrayAll(popup, {ID_EDIT_SELECT_EVENT_START, ID_EDIT_SELECT_EVENT_END}, sel.count == 0);
    } else {
        // With the focus outside the timeline the listed commands have no timeline selection to
        // act on. Items not in the list keep their earlier state.
        GrayAll(popup, {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_PASTE_REPEAT,
                        ID_EDIT_PASTE_EVENT_ATTRIBUTES, ID_EDIT_PASTE_INSERT, ID_EDIT_CROP, ID_EDIT_SELECT_ALL,
                        ID_EDIT_SPLIT, ID_EDIT_TAKE_CHOOSE_ACTIVE, ID_EDIT_TAKE_NEXT_TAKE,
                        ID_EDIT_TAKE_PREVIOUS_TAKE, ID_EDIT_TAKE_DELETE, ID_EDIT_TAKE_DELETE_ACTIVE,
                        ID_EDIT_EVENT_MUTE, ID_EDIT_EVENT_LOCK, ID_EDIT_EVENT_LOCK_IN_PLACE, ID_EDIT_EVENT_LOOP,
                        ID_EDIT_EVENT_INVERT_PHASE, ID_EDIT_EVENT_NORMALIZE, ID_EDIT_EVENT_RESERVED,
                        ID_EDIT_GROUP_CREATE_NEW, ID_EDIT_GROUP_REMOVE_FROM, ID_EDIT_GROUP_CLEAR,
                        ID_EDIT_GROUP_SELECT_ALL, ID_EDIT_SELECT_EVENT_START, ID_EDIT_SELECT_EVENT_END}, true);
    }
    // Undo does not depend on the focus, so both branches end here.
    UpdateUndoMenu(popup);
}

// The fixed items are checked from preference masks, then the bus and effect items at the end are
// thrown away and built anew, since the number of buses and effects may have changed since the
// popup last opened.
void MainMenu_UpdateAudioEnvelopesView(tMAINFRAME*, HMENU popup, tPROJECT* project)
{
    wchar_t text[64];
    Frame_LoadString(IDS_PAN_ENVELOPE_ITEM, text, 64);
    // ModifyMenuW replaces the item's flags along with its text, which drops its check mark. It
    // must run before the pan item is checked below.
    ModifyMenuW(popup, ID_VIEW_ENVELOPE_TRACK_PAN, MF_BYCOMMAND | MF_STRING, ID_VIEW_ENVELOPE_TRACK_PAN, text);
    uint32_t trackMask = static_cast<uint32_t>(Frame_GetPref(10158));
    uint32_t eventMask = static_cast<uint32_t>(Frame_GetPref(10353));
    uint32_t fxMask = static_cast<uint32_t>(Frame_GetPref(10159));
    Check(popup, ID_VIEW_ENVELOPE_TRACK_VOLUME, trackMask & 1);
    Check(popup, ID_VIEW_ENVELOPE_TRACK_PAN, trackMask & 2);
    Check(popup, ID_VIEW_AUDIO_ENVELOPES_MUTE, trackMask & 0x80000000u);
    Check(popup, ID_VIEW_AUDIO_ENVELOPES_EVENT_ENVELOPES, eventMask & 1);

    // The dynamic items at the end go, from the end, until the first other item.
    for (int i = GetMenuItemCount(popup) - 1; i >= 0; --i) {
        // Going from the end keeps the remaining positions valid after each deletion, and stopping
        // at the first other item protects the fixed part. The two id ranges must cover everything
        // appended below, or leftovers would pile up with each opening.
        UINT id = GetMenuItemID(popup, i);
        bool dynamic = (id >= ID_VIEW_ENVELOPE_FX_FIRST && id <= ID_VIEW_ENVELOPE_FX_LAST) ||
                       (id >= ID_VIEW_ENVELOPE_BUS_FIRST && id <= ID_VIEW_ENVELOPE_BUS_LAST);
        if (!dynamic)
            break;
        DeleteMenu(popup, static_cast<UINT>(i), MF_BYPOSITION);
    }
    int buses = project ? Dispatch_BusCount(project) : 0;
    // Buses are named by letter, k = 0 giving A and k = 25 giving Z, so the list ends at 26.
    for (int k = 0; k < buses && k < 26; ++k) {
        Frame_FormatString(text, 64, IDS_BUS_ENVELOPE_ITEM, static_cast<wchar_t>(L'A' + k));
        UINT id = static_cast<UINT>(ID_VIEW_ENVELOPE_BUS_FIRST + k);
        // The mask bit is derived from the command id itself, (id - 5) modulo 32, so renumbering
        // the bus commands would shift which bit each bus reads. With at most 26 consecutive ids,
        // no two buses share a bit. The first item opens a new column.
        UINT flags = MF_STRING | (k == 0 ? MF_MENUBARBREAK : 0) |
                     ((trackMask >> ((id - 5) % 32)) & 1 ? MF_CHECKED : 0);
        AppendMenuW(popup, flags, id, text);
    }
    int fx = BusModel_GetFxCount(project);
    // Effect i reads bit i of a 32-bit mask, so the list stops at 32; shifting by 32 or more would
    // be undefined.
    for (int i = 0; i < fx && i < 32; ++i) {
        // Shown numbers start at 1: i from 0 to 8 gives 1 to 9, i = 9 takes a string of its own
        // that needs no number, and i = 10 onward gives 11 and up.
        if (i <= 8)
            Frame_FormatString(text, 64, IDS_FX_ENVELOPE_ITEM, i + 1);
        else if (i == 9)
            Frame_FormatString(text, 64, IDS_FX10_ENVELOPE_ITEM);
        else
            Frame_FormatString(text, 64, IDS_FXN_ENVELOPE_ITEM, i + 1);
        UINT flags = MF_STRING | (i == 0 ? MF_MENUBARBREAK : 0) | ((fxMask >> i) & 1 ? MF_CHECKED : 0);
        AppendMenuW(popup, flags, static_cast<UINT>(ID_VIEW_ENVELOPE_FX_FIRST + i), text);
    }
}

// Shares two masks with the audio view: preference 10158 holds audio volume and pan in bits 0 and
// 1 and the video items in bits 29 and 30, while bit 31 drives the mute item of both popups. In
// 10353 bit 0 is the audio event item and bits 1 to 3 are used here.
void MainMenu_UpdateVideoEnvelopesView(tMAINFRAME*, HMENU popup, tPROJECT*)
{
    uint32_t trackMask = static_cast<uint32_t>(Frame_GetPref(10158));
    uint32_t busMask = static_cast<uint32_t>(Frame_GetPref(10688));
    uint32_t laneMask = static_cast<uint32_t>(Frame_GetPref(10564));
    uint32_t eventMask = static_cast<uint32_t>(Frame_GetPref(10353));
    Check(popup, ID_VIEW_ENVELOPE_TRACK_COMPOSITE_LEVEL, trackMask & (1u << 29));
    Check(popup, ID_VIEW_ENVELOPE_TRACK_FADE_TO_COLOR, trackMask & (1u << 30));
    Check(popup, ID_VIEW_VIDEO_ENVELOPES_MUTE, trackMask & (1u << 31));
    Check(popup, ID_VIEW_ENVELOPE_MOTION_BLUR_AMOUNT, busMask & 1);
    Check(popup, ID_VIEW_ENVELOPE_VIDEO_SUPERSAMPLING, busMask & 2);
    Check(popup, ID_VIEW_VIDEO_ENVELOPES_PROJECT_KEYFRAMES, laneMask & 1);
    Check(popup, ID_VIEW_ENVELOPE_TRACK_KEYFRAMES, laneMask & 2);
    Check(popup, ID_VIEW_ENVELOPE_TRANSITION_PROGRESS, eventMask & 2);
    Check(popup, ID_VIEW_ENVELOPE_EVENT_VELOCITY, eventMask & 8);
    Check(popup, ID_VIEW_VIDEO_ENVELOPES_EVENT_FADE, eventMask & 4);
}

// Item state is worked out afresh when a popup opens, so commands that change the state need not
// touch the menu. The window menu is left to the system, and a popup that is unknown or has no
// case falls to the default unchanged.
void MainFrame_OnInitMenuPopup(tMAINFRAME* frame, HMENU popup, int position, int isWindowMenu)
{
    if (!frame || !popup || isWindowMenu)
        return;
    (void)position;
    tPROJECT* project = g_CurrentProject;
    switch (MainMenu_IdentifyPopup(popup)) {
    case POPUP_FILE: UpdateFileMenu(popup, project); break;
    case POPUP_EDIT: MainMenu_UpdateEditMenu(frame, popup, project); break;
    case POPUP_VIEW: UpdateViewMenu(frame, popup, project); break;
    case POPUP_INSERT: UpdateInsertMenu(frame, popup, project); break;
    case POPUP_TOOLS: UpdateToolsMenu(popup, project); break;
    case POPUP_OPTIONS: UpdateOptionsMenu(popup, project); break;
    case POPUP_HELP:
        Check(popup, ID_HELP_DEBUG_FORCED_ALLOCATION_FAILURES, g_AppFlags & APPF_FAILALLOC);
        Gray(popup, ID_HELP_GETTING_STARTED, false);
        break;
    case POPUP_GRIDSPACING: {
        int64_t spacing = Frame_GetPref(10063);
        UINT chosen = 0;
        // The command is the first grid command plus the index in the table: a match at index 2
        // marks ID_OPTIONS_SNAP_TO_MILLISECONDS + 2. Commands and table must stay in the same
        // order. A spacing not in the table leaves chosen at 0 and no item marked.
        for (int i = 0; i < 17 && !chosen; ++i)
            if (g_GridSpacingTable[i] == spacing)
                chosen = static_cast<UINT>(ID_OPTIONS_SNAP_TO_MILLISECONDS + i);
        RadioCheck(popup, ID_OPTIONS_SNAP_TO_MILLISECONDS, ID_OPTIONS_SNAP_TO_32ND_NOTE_TRIPLETS, chosen);
        break;
    }
    case POPUP_RULERFORMAT:
        Gray(popup, ID_OPTIONS_RULER_FORMAT_CD_TIME, !CdLayout_HasTracks());
        // The time format kinds count in the order of these commands, so kind 0 is the first item.
        // A kind beyond the last command marks nothing.
        RadioCheck(popup, ID_OPTIONS_RULER_FORMAT_SAMPLES, ID_OPTIONS_RULER_FORMAT_SMPTE_FILM_SYNC_IVTC,
                   static_cast<UINT>(ID_OPTIONS_RULER_FORMAT_SAMPLES + TimeFormatKind()));
        break;
    case POPUP_EDITINGTOOL:
        // The same scheme as for the ruler: the tool number is the offset from
        // ID_EDIT_TOOL_NORMAL, so tool 0 marks the normal tool.
        RadioCheck(popup, ID_EDIT_TOOL_NORMAL, ID_EDIT_DELETE_TRACKS,
                   static_cast<UINT>(ID_EDIT_TOOL_NORMAL + TrackView_GetTool(g_MainTrackView)));
        break;
    case POPUP_VIEWAUDIOENV: MainMenu_UpdateAudioEnvelopesView(frame, popup, project); break;
    case POPUP_VIEWVIDEOENV: MainMenu_UpdateVideoEnvelopesView(frame, popup, project); break;
    case POPUP_INSERTAUDIOENV:
        UpdateTrackEnvelopeItems(popup, DISPATCH_TRACK_AUDIO, ID_INSERT_ENVELOPE_TRACK_VOLUME,
                                 ID_INSERT_ENVELOPE_TRACK_PAN, TrackList_BuildAudioEnvelopeMenu);
        break;
    case POPUP_INSERTVIDEOENV: UpdateInsertVideoEnvelopes(popup, project); break;
    case POPUP_SCRIPTING: BuildScriptMenu(popup); break;
    default: break;
    }
}

// ---- What the dispatcher asks of the current project ----

tTRACK* App_GetFocusTrack()
{
    // Works on the current project and returns null when it has no tracks, before the track list
    // is asked at all. Callers must test the result.
    tPROJECT* project = g_CurrentProject;
    int count = Dispatch_TrackCount(project);
    if (count == 0)
        return nullptr;
    int index = TrackList_GetFocusTrack(g_MainTrackView);
    // The index comes from the view but the track from the project, so it is checked against the
    // project's count. A negative index, or one at or past the count, gives null.
    if (index < 0 || index >= count)
        return nullptr;
    return Dispatch_TrackAt(project, index);
}
