// The state of the main menu's items: each popup is identified by its first item and its items are
// enabled, checked and radio-checked from the application's state when it opens.
#include "shell/dispatch.h"

#include <string.h>
#include <wchar.h>

#include <initializer_list>

#include "include/prefs.h"
#include "media/media_frame.h"
#include "model/model_frame.h"
#include "resources/frame_res.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_services.h"
#include "shell/shell.h"

namespace {

// Event flags the menus read.
enum : uint32_t { EVENT_MUTE = 0x2, EVENT_LOCK = 0x8, EVENT_LOOP = 0x100, EVENT_POSITIONLOCK = 0x80000 };

void Gray(HMENU menu, UINT id, bool grayed)
{
    EnableMenuItem(menu, id, MF_BYCOMMAND | (grayed ? MF_GRAYED : MF_ENABLED));
}

void Check(HMENU menu, UINT id, bool checked)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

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
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            RadioCheck(sub, first, last, chosen);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == static_cast<UINT>(-1) || id < first || id > last)
            continue;
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_FTYPE | MIIM_STATE;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii);
        mii.fType |= MFT_RADIOCHECK;
        mii.fState = (mii.fState & ~MFS_CHECKED) | (id == chosen ? MFS_CHECKED : 0);
        SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii);
    }
}

bool AnyTrackSelected(tPROJECT* project)
{
    for (int i = 0; i < Dispatch_TrackCount(project); ++i) {
        if (Dispatch_TrackIsSelected(Dispatch_TrackAt(project, i)))
            return true;
    }
    return false;
}

bool SlotOpen(tMAINFRAME* frame, uint32_t slot)
{
    return Dispatch_SlotWindow(frame, slot) != nullptr;
}

int32_t TimeFormatKind()
{
    // The kind leads the time-format record.
    const void* format = App_GetTimeFormat();
    int32_t kind = 0;
    if (format)
        memcpy(&kind, format, sizeof(kind));
    return kind;
}

void UpdateFileMenu(HMENU popup, tPROJECT* project)
{
    Gray(popup, 32865, !Twain_IsAvailable(0));
    DeleteMenu(popup, 32864, MF_BYCOMMAND);
    Gray(popup, 32141, Transport_IsRecording());
    Gray(popup, 32134, Dispatch_TrackCount(project) == 0);
}

void UpdateViewMenu(tMAINFRAME* frame, HMENU popup, tPROJECT* project)
{
    Check(popup, 32936, frame->statusBar && (GetWindowLongW(frame->statusBar, GWL_STYLE) & WS_VISIBLE));
    Check(popup, 32239, MainToolbar_Exists());
    for (const tPREFCOMMAND& r : g_RulerToggles) {
        Gray(popup, static_cast<UINT>(r.id), false);
        Check(popup, static_cast<UINT>(r.id), Frame_GetPrefBool(r.metric));
    }
    for (UINT id = 32219; id <= 32230; ++id)
        Check(popup, id, SlotOpen(frame, id - 32218));
    Gray(popup, 32219, !ExplorerWnd_IsEnabled());
    bool mixer = SlotOpen(frame, SLOT_MIXER);
    Gray(popup, 32702, !mixer);
    Check(popup, 32702, mixer && Mixer_IsPreviewFaderShown());
    Gray(popup, 32216, Dispatch_TrackCount(project) == 0);
    Check(popup, 32216, TrackList_AreAllTracksMinimized(g_MainTrackView));
    Gray(popup, 32217, !MediaPool_AnyMissingPeaks());
    Check(popup, 33007, Frame_GetPrefBool(10665));
    Check(popup, 33040, Frame_GetPrefBool(10706));
    Check(popup, 33039, Frame_GetPrefBool(10684));
    Check(popup, 33087, Frame_GetPrefBool(10098));
}

void UpdateInsertMenu(tMAINFRAME* frame, HMENU popup, tPROJECT* project)
{
    Gray(popup, 32170, false);
    Gray(popup, 32169, false);
    Gray(popup, 32698, !BusModel_CanAddBus(project));
    if (Dispatch_FocusIn(frame->timelineWindow)) {
        int64_t cursor = 0, length = 0;
        TrackView_GetSelection(g_MainTrackView, &cursor, &length);
        Gray(popup, 32491, length == 0);
        Gray(popup, 32368, Dispatch_TrackCount(project) == 0);
        bool videoSelected = false;
        for (int i = 0; i < Dispatch_TrackCount(project); ++i) {
            tTRACK* track = Dispatch_TrackAt(project, i);
            if (track && Dispatch_TrackType(track) == DISPATCH_TRACK_VIDEO && Dispatch_TrackIsSelected(track))
                videoSelected = true;
        }
        Gray(popup, 32369, !videoSelected);
        Gray(popup, 32370, !videoSelected);
        Gray(popup, 32631, !CdLayout_CanInsertTrackIndex(g_MainTrackView));
        Gray(popup, 32629, !CdLayout_CanInsertTrackRegion(g_MainTrackView));
    } else if (Dispatch_FocusIn(Dispatch_SlotWindow(frame, SLOT_TRIMMER))) {
        // The Trimmer's own selection decides; without one there is no region to insert.
        Gray(popup, 32491, true);
        Gray(popup, 32631, !CdLayout_CanInsertTrackIndex(g_MainTrackView));
        Gray(popup, 32629, !CdLayout_CanInsertTrackRegion(g_MainTrackView));
    }
}

// Gives the item the text of the string, keeping the shortcut text after its tab.
void SetItemText(HMENU menu, UINT id, UINT stringId)
{
    wchar_t old[128] = L"";
    if (!GetMenuStringW(menu, id, old, 128, MF_BYCOMMAND))
        return;
    wchar_t text[192];
    Frame_LoadString(stringId, text, 128);
    if (const wchar_t* tab = wcschr(old, L'\t')) {
        size_t n = wcslen(text);
        wcsncpy(text + n, tab, 192 - n - 1);
        text[191] = 0;
    }
    MENUITEMINFOW mii = {sizeof(mii)};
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
    UINT open = kind == 1 ? IDS_OPEN_IN_EDITOR1 : kind == 2 ? IDS_OPEN_IN_EDITOR2 : IDS_OPEN_IN_EDITOR;
    SetItemText(popup, 32326, open);
    SetItemText(popup, 32342, open + IDS_OPENCOPY_OFFSET);
}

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
    int focusType = focus ? Dispatch_TrackType(focus) : 0;

    bool oneAudio = sel.count == 1 && sel.anyAudioWithTake;
    Gray(popup, 32326, !oneAudio);
    Gray(popup, 32342, !oneAudio);
    Gray(popup, 32341, !sel.anyAudioWithTake);
    Gray(popup, 33080, !(tracks > 0 && focusType == DISPATCH_TRACK_AUDIO));
    Gray(popup, 32279, !BusModel_CanAddFx(project));
    Gray(popup, 32278, BusModel_GetFxCount(project) == 0);
    if (!g_Prefs.imageEditor[0]) {
        DeleteMenu(popup, 32066, MF_BYCOMMAND);
        Frame_CleanMenu(popup);
    } else {
        Gray(popup, 32066, !(sel.count == 1 && focusType == DISPATCH_TRACK_VIDEO));
    }
    bool oneVideo = sel.count == 1 && sel.anyVideo;
    GrayAll(popup, {32536, 32535, 32545}, !oneVideo);
    GrayAll(popup, {32610, 32612}, !(video > 0 && focusType == DISPATCH_TRACK_VIDEO));
    GrayAll(popup, {32601, 32600}, tracks == 0 || length == 0);
    Gray(popup, 32614, length == 0 || video == 0);
    Gray(popup, 32616, video == 0 || !VideoPreview_CanBuildRamPreview());
    GrayAll(popup, {32615, 32303}, video == 0);
    Gray(popup, 32302, audio == 0);
    GrayAll(popup, {32626, 32623, 32625}, audio == 0 || length == 0);
    GrayAll(popup, {32621, 32624}, tracks == 0 || length == 0);
}

void UpdateOptionsMenu(HMENU popup, tPROJECT* project)
{
    Transport_UpdateSyncMenu(popup, 32681, 32683, 32680);
    ExtCtl_UpdateMenu(popup);
    for (const tPREFCOMMAND& c : g_OptionToggles)
        Check(popup, static_cast<UINT>(c.id), Frame_GetPrefBool(c.metric));
    bool snapping = Frame_GetPrefBool(10192);
    Gray(popup, 32310, !snapping);
    Gray(popup, 32311, !snapping);
    Check(popup, 31015, TrackView_IsLoopOn(g_MainTrackView));
    Check(popup, 32314, App_IsAudioFxBypassed());
    int solo = Project_GetTypeSolo(project);
    Check(popup, 32302, solo == 3);
    Check(popup, 32303, solo == 2);
}

// The focused track's envelope items of an Insert > Envelopes popup: alive and filled in by the track
// list when the focused track is of the type, else unchecked and greyed.
void UpdateTrackEnvelopeItems(HMENU popup, int type, UINT first, UINT second,
                              void (*fill)(tTRACKVIEW*, tTRACK*, HMENU, int))
{
    tTRACK* focus = App_GetFocusTrack();
    if (focus && Dispatch_TrackType(focus) == type) {
        GrayAll(popup, {first, second}, false);
        fill(g_MainTrackView, focus, popup, 0);
    } else {
        UncheckAndGray(popup, {first, second});
    }
}

void UpdateInsertVideoEnvelopes(HMENU popup, tPROJECT* project)
{
    UpdateTrackEnvelopeItems(popup, DISPATCH_TRACK_VIDEO, 40262, 40263, TrackList_CheckVideoEnvelopeMenu);
    tSELECTIONSUMMARY sel;
    Dispatch_SummariseSelection(project, &sel);
    if (sel.count >= 1 && sel.firstIsVideo) {
        // The event's envelopes of kinds 200-202 are not kept by the model yet: none is checked.
        GrayAll(popup, {32538, 32539}, false);
        Gray(popup, 32537, !sel.firstHasTransition);
        for (UINT id : {32538u, 32539u, 32537u})
            Check(popup, id, false);
    } else {
        UncheckAndGray(popup, {32538, 32539});
        Gray(popup, 32537, true);
    }
}

} // namespace

int MainMenu_IdentifyPopup(HMENU popup)
{
    static const UINT kFirst[28] = {
        32129, 32138, 32159, 32239, 32169, 32600, 32305, 32650, 32346, 32360, 32322, 32912, 32286, 44501,
        32178, 40102, 40166, 32653, 40202, 40266, 32326, 32066, 32681, 32625, 32663, 32192, 32167, 32636,
    };
    if (!popup)
        return -1;
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        UINT id = GetMenuItemID(popup, i);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        for (int k = 0; k < 28; ++k)
            if (kFirst[k] == id)
                return k;
        if (id >= 40300 && id <= 40500)
            return POPUP_SCRIPTMENU;
        if (id == 32369)
            return POPUP_INSERT;
        if (id == 32535 || id == 32536 || id == 32545)
            return POPUP_TOOLSVIDEO;
        return -1;
    }
    return -1;
}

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
        Gray(popup, 32357, !Dispatch_CanSplit(project, cursor, length, Frame_GetPrefBool(10366)));
        Gray(popup, 32167, Dispatch_TrackCount(project) == 0);
        GrayAll(popup, {32162, 32163, 32166}, !TrackView_CanCopy(view));
        // Past the first pane, Delete deletes tracks: it needs a selected one.
        if (TrackView_GetFocusPaneIndex(view) > 0 && !AnyTrackSelected(project))
            Gray(popup, 32166, true);
        GrayAll(popup, {32190, 32192, 32191}, !Ripple_GetPending(project, nullptr, nullptr));
        GrayAll(popup, {32164, 32172, 32195}, !TrackView_CanPaste(view));
        Gray(popup, 32187, !TrackView_CanPasteAttributes(view));
        Gray(popup, 32165, !TrackView_CanEditTimeSelection(view));
        Gray(popup, 32185, false);
        GrayAll(popup, {32362, 32361, 32360}, !(sel.count == 1 && sel.maxTakes >= 1));
        Gray(popup, 32327, sel.count == 0 || sel.maxTakes == 0);
        GrayAll(popup, {32363, 32364}, sel.count == 0 || sel.maxTakes < 2);
        GrayAll(popup, {32346, 32349, 32328}, sel.count == 0);
        Gray(popup, 32339, true);
        GrayAll(popup, {32331, 32319, 32912, 32906, 32907, 32908, 32909, 32910, 32911}, sel.count == 0 || sel.anyVideo);
        GrayAll(popup, {32500, 32506, 32502, 32501, 32503}, sel.count == 0 || sel.anyAudio);
        RadioCheck(popup, 32501, 32503, static_cast<UINT>(sel.resampleCommand));
        uint32_t orFlags = 0, andFlags = 0;
        if (TrackView_CombineSelectedEventFlags(view, &orFlags, &andFlags)) {
            Check(popup, 32328, orFlags & EVENT_LOOP);
            Check(popup, 32346, orFlags & EVENT_MUTE);
            Check(popup, 32349, orFlags & EVENT_LOCK);
            Check(popup, 32339, orFlags & EVENT_POSITIONLOCK);
        } else {
            GrayAll(popup, {32328, 32346, 32349, 32339}, true);
        }
        Check(popup, 32319, sel.allNormalised);
        Check(popup, 32331, sel.allPhaseInverted);
        Check(popup, 32500, sel.allKeepAspect);
        Check(popup, 32506, sel.allReduceFlicker);
        Gray(popup, 32322, sel.count < 2);
        GrayAll(popup, {32323, 32324, 32321, 33078, 33079, 16462}, !sel.anyGrouped);
        GrayAll(popup, {32337, 32338}, sel.count == 0);
    } else {
        GrayAll(popup, {32162, 32163, 32164, 32172, 32187, 32195, 32165, 32167, 32357, 32362, 32363, 32364, 32361,
                        32327, 32346, 32349, 32339, 32328, 32331, 32319, 32320, 32322, 32323, 32324, 32321, 32337,
                        32338},
                true);
    }
    UpdateUndoMenu(popup);
}

void MainMenu_UpdateAudioEnvelopesView(tMAINFRAME*, HMENU popup, tPROJECT* project)
{
    wchar_t text[64];
    Frame_LoadString(IDS_PAN_ENVELOPE_ITEM, text, 64);
    ModifyMenuW(popup, 40101, MF_BYCOMMAND | MF_STRING, 40101, text);
    uint32_t trackMask = static_cast<uint32_t>(Frame_GetPref(10158));
    uint32_t eventMask = static_cast<uint32_t>(Frame_GetPref(10353));
    uint32_t fxMask = static_cast<uint32_t>(Frame_GetPref(10159));
    Check(popup, 40100, trackMask & 1);
    Check(popup, 40101, trackMask & 2);
    Check(popup, 40102, trackMask & 0x80000000u);
    Check(popup, 40193, eventMask & 1);

    // The dynamic items at the end go, from the end, until the first other item.
    for (int i = GetMenuItemCount(popup) - 1; i >= 0; --i) {
        UINT id = GetMenuItemID(popup, i);
        bool dynamic = (id >= 40103 && id <= 40134) || (id >= 40136 && id <= 40161);
        if (!dynamic)
            break;
        DeleteMenu(popup, static_cast<UINT>(i), MF_BYPOSITION);
    }
    int buses = project ? Dispatch_BusCount(project) : 0;
    for (int k = 0; k < buses && k < 26; ++k) {
        Frame_FormatString(text, 64, IDS_BUS_ENVELOPE_ITEM, static_cast<wchar_t>(L'A' + k));
        UINT id = static_cast<UINT>(40136 + k);
        UINT flags = MF_STRING | (k == 0 ? MF_MENUBARBREAK : 0) |
                     ((trackMask >> ((id - 5) % 32)) & 1 ? MF_CHECKED : 0);
        AppendMenuW(popup, flags, id, text);
    }
    int fx = BusModel_GetFxCount(project);
    for (int i = 0; i < fx && i < 32; ++i) {
        if (i <= 8)
            Frame_FormatString(text, 64, IDS_FX_ENVELOPE_ITEM, i + 1);
        else if (i == 9)
            Frame_FormatString(text, 64, IDS_FX10_ENVELOPE_ITEM);
        else
            Frame_FormatString(text, 64, IDS_FXN_ENVELOPE_ITEM, i + 1);
        UINT flags = MF_STRING | (i == 0 ? MF_MENUBARBREAK : 0) | ((fxMask >> i) & 1 ? MF_CHECKED : 0);
        AppendMenuW(popup, flags, static_cast<UINT>(40103 + i), text);
    }
}

void MainMenu_UpdateVideoEnvelopesView(tMAINFRAME*, HMENU popup, tPROJECT*)
{
    uint32_t trackMask = static_cast<uint32_t>(Frame_GetPref(10158));
    uint32_t busMask = static_cast<uint32_t>(Frame_GetPref(10688));
    uint32_t laneMask = static_cast<uint32_t>(Frame_GetPref(10564));
    uint32_t eventMask = static_cast<uint32_t>(Frame_GetPref(10353));
    Check(popup, 40162, trackMask & (1u << 29));
    Check(popup, 40163, trackMask & (1u << 30));
    Check(popup, 40166, trackMask & (1u << 31));
    Check(popup, 40164, busMask & 1);
    Check(popup, 40165, busMask & 2);
    Check(popup, 40195, laneMask & 1);
    Check(popup, 40194, laneMask & 2);
    Check(popup, 40192, eventMask & 2);
    Check(popup, 40190, eventMask & 8);
    Check(popup, 40191, eventMask & 4);
}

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
        Check(popup, 32673, g_AppFlags & APPF_FAILALLOC);
        Gray(popup, 32667, false);
        break;
    case POPUP_GRIDSPACING: {
        int64_t spacing = Frame_GetPref(10063);
        UINT chosen = 0;
        for (int i = 0; i < 17 && !chosen; ++i)
            if (g_GridSpacingTable[i] == spacing)
                chosen = static_cast<UINT>(32280 + i);
        RadioCheck(popup, 32280, 32296, chosen);
        break;
    }
    case POPUP_RULERFORMAT:
        Gray(popup, 44518, !CdLayout_HasTracks());
        RadioCheck(popup, 44501, 44519, static_cast<UINT>(44501 + TimeFormatKind()));
        break;
    case POPUP_EDITINGTOOL:
        RadioCheck(popup, 32178, 32182, static_cast<UINT>(32178 + TrackView_GetTool(g_MainTrackView)));
        break;
    case POPUP_VIEWAUDIOENV: MainMenu_UpdateAudioEnvelopesView(frame, popup, project); break;
    case POPUP_VIEWVIDEOENV: MainMenu_UpdateVideoEnvelopesView(frame, popup, project); break;
    case POPUP_INSERTAUDIOENV:
        UpdateTrackEnvelopeItems(popup, DISPATCH_TRACK_AUDIO, 40200, 40201, TrackList_BuildAudioEnvelopeMenu);
        break;
    case POPUP_INSERTVIDEOENV: UpdateInsertVideoEnvelopes(popup, project); break;
    case POPUP_SCRIPTING: BuildScriptMenu(popup); break;
    default: break;
    }
}

// ---- What the dispatcher asks of the current project ----

tTRACK* App_GetFocusTrack()
{
    tPROJECT* project = g_CurrentProject;
    int count = Dispatch_TrackCount(project);
    if (count == 0)
        return nullptr;
    int index = TrackList_GetFocusTrack(g_MainTrackView);
    if (index < 0 || index >= count)
        return nullptr;
    return Dispatch_TrackAt(project, index);
}
