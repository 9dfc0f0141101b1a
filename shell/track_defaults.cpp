// Set Default Track Properties: a track's settings copied into the preferences new tracks take.
#include "shell/track_defaults.h"

#include <cwchar>
#include <initializer_list>

#include "framework/helpers.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/param_set.h"
#include "model/track_fx.h"
#include "model/video_fx.h"
#include "nkhelp.h"
#include "nkvideofx.h"
#include "resources/desk_res.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"

namespace {

// The dialog's working state: the track's type and the TRACKDEF bits being edited. It lives on the
// stack of Cmd_SetDefaultTrackProperties, which suffices because the dialog is modal, and the
// procedure reaches it through DWLP_USER.
struct tTRACKDEFAULTSDLG {
    int32_t type;
    uint32_t flags;
};

struct tCHECK {
    int id;
    uint32_t bit;
    int32_t type;
};

// One table drives the initial ticks, the enabling and the clicks. A new row also needs its branch
// in TrackDefaults_Apply and its preferences in the restore list of its type. The restore box is
// left out because it governs these rows.
const tCHECK kChecks[] = {
    {IDC_TD_VOLUME, TRACKDEF_VOLUME, TRACKTYPE_AUDIO},
    {IDC_TD_PANTYPE, TRACKDEF_PANTYPE, TRACKTYPE_AUDIO},
    {IDC_TD_AUDIOHEIGHT, TRACKDEF_AUDIOHEIGHT, TRACKTYPE_AUDIO},
    {IDC_TD_AUDIOFX, TRACKDEF_AUDIOFX, TRACKTYPE_AUDIO},
    {IDC_TD_MONITOR, TRACKDEF_MONITOR, TRACKTYPE_AUDIO},
    {IDC_TD_AUDIOAUTO, TRACKDEF_AUDIOAUTO, TRACKTYPE_AUDIO},
    {IDC_TD_COMPOSITE, TRACKDEF_COMPOSITE, TRACKTYPE_VIDEO},
    {IDC_TD_VIDEOHEIGHT, TRACKDEF_VIDEOHEIGHT, TRACKTYPE_VIDEO},
    {IDC_TD_VIDEOFX, TRACKDEF_VIDEOFX, TRACKTYPE_VIDEO},
    {IDC_TD_VIDEOAUTO, TRACKDEF_VIDEOAUTO, TRACKTYPE_VIDEO},
};

const tNKHELPID kHelp[] = {
    {IDC_TD_VOLUME, 52500},    {IDC_TD_PANTYPE, 52501}, {IDC_TD_AUDIOHEIGHT, 52502}, {IDC_TD_AUDIOFX, 52503},
    {IDC_TD_MONITOR, 52504},   {IDC_TD_AUDIOAUTO, 52508}, {IDC_TD_COMPOSITE, 52505}, {IDC_TD_VIDEOHEIGHT, 52506},
    {IDC_TD_VIDEOFX, 52503},   {IDC_TD_VIDEOAUTO, 52509}, {IDC_TD_RESTORE, 52507},   {IDOK, 2},
    {IDCANCEL, 3},             {0, 0},
};

// The preferences each type's rows set: the restore puts every one of them back.
const uint32_t kAudioMetrics[] = {10465, 10483, 10051, 10137, 10138, 10139, 10140, 10708, 10799, 10800, 10744, 10745, 10780};
const uint32_t kVideoMetrics[] = {10571, 10572, 10444, 10573, 10574, 10575, 10576, 10801, 10802, 10803, 10804};

// A class id as text, in braces or bare.
void ClassIdText(const GUID& g, bool braces, wchar_t* out, size_t capacity)
{
    // The bare form has 36 characters and the braced one 38, so with the terminator both fit the
    // capacity of 40 that the callers pass.
    swprintf(out, capacity, braces ? L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
                                   : L"%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
             static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
             g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

void EnableChecks(HWND dialog, const tTRACKDEFAULTSDLG* d)
{
    // Rows of the other track type stay disabled, and restore disables the rest too. The restore
    // box itself is not in kChecks, so it can still be unticked.
    const bool restore = (d->flags & TRACKDEF_RESTORE) != 0;
    for (const tCHECK& c : kChecks)
        EnableWindow(GetDlgItem(dialog, c.id), c.type == d->type && !restore);
}

void TakeAutomation(const tTRACK* track, uint32_t* show, int32_t* write, int32_t* adjust, int32_t* state)
{
    // The parameter set is used without a check; both callers test it for null first.
    const CParamSet* set = track->pParamSet;
    *show = (track->dwFlags & TRKF_AUTOMATIONUI) ? 1 : 0;
    *write = set->m_nWriteMode;
    *adjust = set->m_nAdjustMode;
    *state = set->m_nAutomationState;
}

} // namespace

// Restore takes precedence: the other bits are then ignored and only the preferences of the
// track's own type are reset. Otherwise each set bit copies its setting. Bits of the other type
// have no effect, so flags may carry both.
void TrackDefaults_Apply(const tTRACK* track, uint32_t flags, tPREFS* prefs)
{
    if (!track || !prefs || (track->nType != TRACKTYPE_AUDIO && track->nType != TRACKTYPE_VIDEO))
        return;
    const bool audio = track->nType == TRACKTYPE_AUDIO;
    if (flags & TRACKDEF_RESTORE) {
        if (audio)
            for (uint32_t metric : kAudioMetrics)
                Prefs_ResetMetric(prefs, metric);
        else
            for (uint32_t metric : kVideoMetrics)
                Prefs_ResetMetric(prefs, metric);
        return;
    }
    if (audio) {
        const tAUDIOTRACKBLOCK& a = track->block.audio;
        if (flags & TRACKDEF_VOLUME)
            prefs->defaultTrackVolume = a.fVolume;
        if (flags & TRACKDEF_PANTYPE)
            prefs->defaultTrackPanType = a.nPanType;
        if (flags & TRACKDEF_AUDIOHEIGHT)
            prefs->defaultAudioTrackHeight = track->nHeight;
        if (flags & TRACKDEF_AUDIOFX) {
            wchar_t* slots[] = {prefs->insertEffect1, prefs->insertEffect2, prefs->insertEffect3, prefs->insertEffect4};
            // All four slots are written, so effects from an earlier default do not linger. A
            // track with two effects fills slots 1 and 2 and puts the null class id in 3 and 4; a
            // fifth effect is not kept.
            for (int32_t i = 0; i < 4; ++i) {
                GUID clsid = GUID_NULL;
                if (i < TrackFx_GetCount(track) && NK_FAILED(TrackFx_GetClsid(track, i, &clsid)))
                    clsid = GUID_NULL;
                ClassIdText(clsid, true, slots[i], 40);
            }
        }
        if (flags & TRACKDEF_MONITOR) {
            const uint32_t bits = track->audioState.dwAudioFlags;
            prefs->monitorNewTracks = (bits & TRKAUDIO_MONITOR) ? 1 : 0;
            // A signed three-bit field.
            int32_t mode = static_cast<int32_t>((bits & TRKAUDIO_MONITORMODE) >> 2);
            // Values 4 to 7 stand for -4 to -1: a field of 7 becomes 7 - 8 = -1, while 3 stays 3.
            prefs->defaultMonitorMode = mode >= 4 ? mode - 8 : mode;
        }
        if ((flags & TRACKDEF_AUDIOAUTO) && track->pParamSet)
            TakeAutomation(track, &prefs->aShowAutomation, &prefs->aAutomationWrite, &prefs->aAutomationAdjust,
                           &prefs->aAutomationState);
        return;
    }
    const tVIDEOTRACKBLOCK& v = track->block.video;
    if (flags & TRACKDEF_COMPOSITE) {
        prefs->defaultCompositeMode = v.composite.nMode;
        // Only mode -1 goes with a compositor class id; for other modes the stored id is left as
        // it was.
        if (v.composite.nMode == -1)
            ClassIdText(v.composite.clsidCompositor, false, prefs->compositorClsid, 40);
    }
    if (flags & TRACKDEF_VIDEOHEIGHT)
        prefs->defaultVideoTrackHeight = track->nHeight;
    if (flags & TRACKDEF_VIDEOFX) {
        tNKLIST** slot = VideoFx_ChainSlot(VFXCHAIN_TRACK, const_cast<tTRACK*>(track));
        const tNKLIST* chain = slot ? *slot : nullptr;
        wchar_t* slots[] = {prefs->videoTrackFx1, prefs->videoTrackFx2, prefs->videoTrackFx3, prefs->videoTrackFx4};
        for (int32_t i = 0; i < 4; ++i) {
            const tNKVIDEOFILTERCACHE* cache = i < VideoFx_GetCount(chain) ? NkVideoPlugin_GetCache(chain, i) : nullptr;
            ClassIdText(cache ? cache->ident : GUID_NULL, false, slots[i], 40);
        }
    }
    if ((flags & TRACKDEF_VIDEOAUTO) && track->pParamSet)
        TakeAutomation(track, &prefs->vShowAutomation, &prefs->vAutomationWrite, &prefs->vAutomationAdjust,
                       &prefs->vAutomationState);
}

INT_PTR CALLBACK TrackDefaults_DlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, as some messages arrive before it;
    // WM_COMMAND therefore checks it before use.
    auto* d = reinterpret_cast<tTRACKDEFAULTSDLG*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<tTRACKDEFAULTSDLG*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        // A set bit of the other type is shown unticked but stays in flags, so a dialog for an
        // audio track keeps the remembered video choices.
        for (const tCHECK& c : kChecks)
            CheckDlgButton(dialog, c.id, c.type == d->type && (d->flags & c.bit) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_TD_RESTORE, BST_UNCHECKED);
        EnableChecks(dialog, d);
        Dlg_CenterOverOwner(dialog);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(dialog, id);
            return TRUE;
        }
        if (!d || HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        if (id == IDC_TD_RESTORE) {
            // The bit is flipped and not read from the box, so the two agree only because
            // WM_INITDIALOG starts them equal.
            d->flags ^= TRACKDEF_RESTORE;
            EnableChecks(dialog, d);
            return TRUE;
        }
        for (const tCHECK& c : kChecks)
            if (c.id == id) {
                d->flags ^= c.bit;
                return TRUE;
            }
        return FALSE;
    }
    case WM_HELP:
        (void)NkHelp_DialogHelp(dialog, lParam, kHelp);
        return TRUE;
    default: return FALSE;
    }
}

int32_t Cmd_SetDefaultTrackProperties(tTRACK* track)
{
    if (!track || (track->nType != TRACKTYPE_AUDIO && track->nType != TRACKTYPE_VIDEO))
        return 1;
    // Restore is masked out so that the dialog opens with it off, matching the unticked box.
    tTRACKDEFAULTSDLG d = {track->nType, g_Prefs.defaultTrackFlags & ~uint32_t(TRACKDEF_RESTORE)};
    const INT_PTR answer = DialogBoxParamW(Frame_GetResourceModule(), MAKEINTRESOURCEW(IDD_TRACKDEFAULTS), g_hFrame,
                                           TrackDefaults_DlgProc, reinterpret_cast<LPARAM>(&d));
    // Cancelling drops the edited flags with d. A dialog that could not be created returns -1 and
    // ends here as well.
    if (answer != IDOK)
        return 1;
    TrackDefaults_Apply(track, d.flags, &g_Prefs);
    // The ticks are remembered for the next time, even after a restore, but restore itself is not.
    g_Prefs.defaultTrackFlags = d.flags & ~uint32_t(TRACKDEF_RESTORE);
    return 1;
}
