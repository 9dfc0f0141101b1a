// The Surround Panner window: its dock item, children, layout, the field's and sliders' gestures,
// the toolbar (move modes, LFE only), the pan model menu and the change handling.
#include "mixer/surround_panner.h"

#include <commctrl.h>
#include <math.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <new>

#include "audio/mix/audio_pan.h"
#include "editing/event_menu.h"
#include "editing/tools.h"
#include "framework/ui_draw.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "mixer/mixer.h"
#include "mixer/pan_field.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/param_set.h"
#include "model/strip_data.h"
#include "model/surround_envelopes.h"
#include "model/track.h"
#include "nkengine.h"
#include "nkhelp.h"
#include "nktrackbar.h"
#include "nkkernel.h"
#include "resources/mixer_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/dock_client.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"
#include "tracks/strip_menus.h"
#include "nkprintf.h"

// Replaces TrackPopupMenu in SurroundPanner_PanModelMenu when set. Its return value is taken as
// the chosen command id, with 0 for no choice, just as TPM_RETURNCMD makes the real call answer.
UINT (*g_SurroundPannerPopup)(HMENU menu, UINT flags, int x, int y, HWND owner) = nullptr;

namespace {

constexpr uint32_t kDockFlags = 0x10001;
// The slot identifies the panner among the dock items: Shown finds the open record through it and
// Create refuses a second item in it.
constexpr uint32_t kSlot = 12;
constexpr UINT kMenuPanModels = 306;
// In tenths of a decibel, so -600 is -60.0 dB. The centre slider starts here and CenterText shows
// this value and anything below it as minus infinity.
constexpr int kCenterFloor = -600;

// The record behind one panner window. The dock item carries it: Create links the item and Destroy
// frees the record, so a pointer from Shown must not be kept beyond the window's life.
struct tSURROUNDPANNER {
    tDOCKITEM*       item = nullptr;
    HWND             hwnd = nullptr;
    HWND             toolbar = nullptr;
    // Indexed by control id minus PANNERID_FIELD, see Child. The toolbar is kept apart because it
    // is destroyed and rebuilt when the host window changes.
    HWND             controls[7] = {};    // ids 2000 to 2006
    int              sliderHeight = 25;
    int              rowHeight = 25;
    int              reservedHeight = 50;
    // The channel count last acted on. SurroundPanner_OnMasterLayoutChange compares against it to
    // skip calls that bring no new layout.
    uint32_t         masterChannels = 0;
    uint32_t         masterMask = 0;
    tPANNERTARGET    target = {};
    tPANNERTARGETOPS ops = {};
    tPANNERSTATE     read = {};
    // The working copy that the controls show and the gestures edit before handing values to the
    // target's operations. ReadState overwrites it with what the target reports.
    tPANNERSTATE     state = {};
    // Set at the start of WM_DESTROY so that WM_SETFOCUS stops passing the focus on to the field
    // while the window is being torn down.
    bool             closing = false;
    // True between the first change of a slider and its release. OnSlider uses them to send one
    // opening phase per drag and no closing phase without an opening one.
    bool             centerGesture = false, smoothGesture = false;
    // An undo or redo reads a track back as a new record: the panner follows it by its id.
    uint32_t         rebindId = 0;
    // The automation view that was on when the track went away, kept because ClearTarget wipes the
    // target before the track can be found again.
    int32_t          rebindShowAutomation = 0;
};

tSURROUNDPANNER* SurroundPanner_Of(const tDOCKITEM* item)
{
    return DockClient_Record<tSURROUNDPANNER>(item);
}

// The open panner, from its slot's item; null while none is open.
tSURROUNDPANNER* Shown()
{
    tSURROUNDPANNER* p = DockClient_RecordOfSlot<tSURROUNDPANNER>(kSlot);
    return p && p->item ? p : nullptr;
}

// What an opener hands to the window.
struct tOPENBLOCK {
    uint32_t         masterMask;
    tPANNERTARGET    target;
    tPANNERTARGETOPS ops;
};

// Answers null for an id outside the range, the toolbar's included, and for a child not created
// yet. The ids from the field to the smoothness value must stay consecutive for the index to hold.
HWND Child(tSURROUNDPANNER* p, int id)
{
    return id >= PANNERID_FIELD && id <= PANNERID_SMOOTHVALUE ? p->controls[id - PANNERID_FIELD] : nullptr;
}

tPROJECT* Project()
{
    return g_CurrentProject;
}

bool Surround()
{
    return Project() && BusModel_GetMasterMode(Project()) == NKMIXER_51;
}

// The kind and the pointer must both be set. The painting and layout code uses this one test to
// decide between the controls and the message text.
bool HasTarget(const tSURROUNDPANNER* p)
{
    return p->target.kind != PANNERTARGET_NONE && p->target.target;
}

// Falls back to 0 for no target and for a track that is not audio, whose block does not hold the
// audio fields. The result therefore does not tell model 0 from no model; callers that care test
// HasTarget first.
int32_t PanModel(const tSURROUNDPANNER* p)
{
    if (p->target.kind == PANNERTARGET_TRACK && p->target.target) {
        const tTRACK* t = static_cast<const tTRACK*>(p->target.target);
        return t->nType == TRACKTYPE_AUDIO ? t->block.audio.nPanType : 0;
    }
    if (p->target.kind == PANNERTARGET_STRIP && p->target.target)
        return MixerStrip_GetPanType(static_cast<tMIXERSTRIP*>(p->target.target));
    return 0;
}

// Starts from a default state, so a target without getState leaves the defaults rather than the
// previous target's values.
void ReadState(tSURROUNDPANNER* p)
{
    p->read = tPANNERSTATE{};
    if (HasTarget(p) && p->ops.getState)
        p->ops.getState(&p->target, &p->read);
    // The control value belongs to the field's display and is carried over each read. ApplyTarget
    // zeroes it beforehand for a new target, otherwise the old one's value would pass to it.
    p->read.controlValue = p->state.controlValue;
    p->state = p->read;
}

// A text of the window from the string table.
const wchar_t* Text(UINT id, wchar_t* buffer, int capacity)
{
    WindowHook_LoadString(id, buffer, capacity);
    return buffer;
}

void PercentText(wchar_t* text, int pos)
{
    wchar_t format[32];
    NkPrintFN(text, 32, Text(IDS_PANNER_PERCENT, format, 32), pos);
}

// Only automation that is both shown and in the read state locks the controls. With trim values
// shown they stay usable whatever the automation state is.
bool Enabled(const tSURROUNDPANNER* p)
{
    return !(p->target.showAutomation && p->target.automationState == AUTOSTATE_READ);
}

// The buffer must hold 32 characters. For example 35 gives "3.5 dB", -5 gives "-0.5 dB" and -600
// gives "-Inf. dB".
void CenterText(wchar_t* text, int tenths)
{
    if (tenths <= kCenterFloor)
        swprintf(text, 32, L"-Inf. dB");
    else
        swprintf(text, 32, L"%.1f dB", tenths / 10.0);
}

// Turns a gain into a slider position, limited below by the slider's own floor. OnSlider also
// compares positions through it, so display and change detection round in the same way.
int CenterPos(float gain)
{
    return Gain_ToDbTenths(gain, kCenterFloor);
}

// ---- Controls and toolbar ----

void UpdateControls(tSURROUNDPANNER* p, bool skipField)
{
    // Copies the working state into the child windows. OnFieldChange passes skipField so that the
    // field is not sent a position while it is reporting one; the slider rows are refreshed in
    // either case.
    const bool enabled = Enabled(p);
    const bool film = PanModel(p) == PANTYPE_FILM;
    if (!skipField) {
        // The clamping works on copies. The film model shows the point inside the circle while the
        // state keeps the stored position, so choosing another model brings the original point
        // back.
        double x = p->state.x, y = p->state.y;
        if (film)
            SurroundPan_ClampToCircle(&x, &y);
        tPANFIELDPOS pos = {x, y, p->state.controlValue, (int32_t)SpeakerMask_ToPanBits((uint32_t)p->state.speakers)};
        HWND f = Child(p, PANNERID_FIELD);
        SendMessageW(f, PANFM_SETPOS, 0, reinterpret_cast<LPARAM>(&pos));
        SendMessageW(f, PANFM_SETROUND, film, 0);
        SendMessageW(f, PANFM_SETAUTOMATION, p->target.showAutomation, 0);
        SendMessageW(f, PANFM_ENABLE, enabled, 0);
    }
    // The rows are hidden without a target and in LFE-only mode, and their values are left alone
    // then.
    const bool rows = HasTarget(p) && !p->target.lfeOnly;
    if (rows) {
        HWND c = Child(p, PANNERID_CENTER);
        SendMessageW(c, NKTRACK_SETMIN, 0, kCenterFloor);
        // Showing automation limits the centre to 0 dB; trim allows up to 120 tenths, that is
        // +12.0 dB. The range depends on the target and is therefore set again on each update,
        // before the position.
        SendMessageW(c, NKTRACK_SETMAX, 0, p->target.showAutomation ? 0 : 120);
        const int pos = CenterPos(p->state.center);
        SendMessageW(c, NKTRACK_SETPOS, 1, pos);
        EnableWindow(c, enabled);
        wchar_t text[32];
        CenterText(text, pos);
        SetWindowTextW(Child(p, PANNERID_CENTERVALUE), text);
    }
    if (rows && p->target.showAutomation) {
        HWND s = Child(p, PANNERID_SMOOTH);
        SendMessageW(s, NKTRACK_SETMIN, 0, 0);
        SendMessageW(s, NKTRACK_SETMAX, 0, 100);
        // The cast cuts off the fraction, so a stored value must lie slightly above its whole
        // percent to come back unchanged. OnSlider adds a small amount for this reason.
        const int pos = (int)(p->state.smoothness * 100.0f);
        SendMessageW(s, NKTRACK_SETPOS, 1, pos);
        EnableWindow(s, enabled);
        wchar_t text[32];
        PercentText(text, pos);
        SetWindowTextW(Child(p, PANNERID_SMOOTHVALUE), text);
    }
}

void UpdateToolbar(tSURROUNDPANNER* p)
{
    if (!p->toolbar)
        return;
    // The field holds the move mode and the toolbar only mirrors it. Of the three move buttons the
    // one of the current mode stays visible, which needs the command ids to follow the modes 0, 1
    // and 2 in order.
    const int mode = (int)SendMessageW(Child(p, PANNERID_FIELD), PANFM_GETMOVEMODE, 0, 0);
    for (int k = 0; k < 3; ++k)
        SendMessageW(p->toolbar, TB_HIDEBUTTON, PANNERCMD_MOVEFREE + k, MAKELPARAM(mode != k, 0));
    // The two LFE buttons share one place: with LFE only on, the checked LFEON button is visible,
    // otherwise LFEOFF is. Both commands lead to ToggleLfe.
    SendMessageW(p->toolbar, TB_HIDEBUTTON, PANNERCMD_LFEOFF, MAKELPARAM(p->target.lfeOnly != 0, 0));
    SendMessageW(p->toolbar, TB_HIDEBUTTON, PANNERCMD_LFEON, MAKELPARAM(p->target.lfeOnly == 0, 0));
    SendMessageW(p->toolbar, TB_CHECKBUTTON, PANNERCMD_LFEON, MAKELPARAM(p->target.lfeOnly != 0, 0));
}

// Can be called again at any time: an existing toolbar is destroyed first. Reparent relies on this
// to get a toolbar whose parent is the new host window.
void CreateToolbar(tSURROUNDPANNER* p)
{
    if (p->toolbar)
        DestroyWindow(p->toolbar);
    p->toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                 WS_CHILD | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                                     CCS_NODIVIDER | CCS_NOPARENTALIGN,
                                 0, 0, 0, 0, p->hwnd, reinterpret_cast<HMENU>((INT_PTR)PANNERID_TOOLBAR),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!p->toolbar)
        return;
    // The control needs to know the structure size before it is given buttons.
    SendMessageW(p->toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(p->toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
    // A zero entry marks the separator, both here and for its command id. The two LFE buttons
    // carry the same text because only one of them is seen at a time.
    static const UINT kText[] = {IDS_PANNER_BTN_FREE, IDS_PANNER_BTN_X, IDS_PANNER_BTN_Y, 0, IDS_PANNER_LFE,
                                 IDS_PANNER_LFE};
    // Each button needs its own buffer: iString holds a pointer, and one shared buffer would give
    // all of them the text loaded last.
    wchar_t labels[6][16] = {};
    static const int kIds[] = {PANNERCMD_MOVEFREE, PANNERCMD_MOVEX, PANNERCMD_MOVEY, 0, PANNERCMD_LFEOFF,
                               PANNERCMD_LFEON};
    TBBUTTON b[6] = {};
    for (int i = 0; i < 6; ++i) {
        b[i].iBitmap = I_IMAGENONE;
        b[i].idCommand = kIds[i];
        b[i].fsState = TBSTATE_ENABLED;
        b[i].fsStyle = kText[i] ? (BYTE)(BTNS_BUTTON | BTNS_AUTOSIZE) : (BYTE)BTNS_SEP;
        if (kText[i])
            b[i].iString = reinterpret_cast<INT_PTR>(Text(kText[i], labels[i], 16));
    }
    b[5].fsStyle |= BTNS_CHECK;
    // The labels are still in scope here, as the button pointers require. UpdateToolbar then hides
    // the buttons that do not fit the current mode and target.
    SendMessageW(p->toolbar, TB_ADDBUTTONSW, 6, reinterpret_cast<LPARAM>(b));
    UpdateToolbar(p);
}

// ---- Layout ----

void Layout(tSURROUNDPANNER* p)
{
    // Stacks a header of one row, a square field and two slider rows at the bottom. It places
    // hidden children as well, so switching the view needs only a change of visibility.
    if (!p->hwnd)
        return;
    RECT client;
    GetClientRect(p->hwnd, &client);
    const bool target = HasTarget(p);
    const int header = p->rowHeight;
    if (p->toolbar) {
        SIZE size = {};
        SendMessageW(p->toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
        // The toolbar sits at the right edge and is never wider than the client area. PaintHeader
        // reads its window width to keep the name clear of it.
        const int w = std::min<int>(size.cx + 4, client.right);
        MoveWindow(p->toolbar, client.right - w, 0, w, header, TRUE);
        ShowWindow(p->toolbar, target ? SW_SHOWNA : SW_HIDE);
    }
    const SIZE font = NkGetUIFontSize(100);
    // The lower limits keep the column and row arithmetic usable should the font report a zero
    // size.
    const int fw = std::max<int>(1, font.cx), fh = std::max<int>(8, font.cy);
    HDC dc = GetDC(p->hwnd);
    // The font must be selected before the width helper below is used, since the text is measured
    // with whatever font the device context holds.
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
    auto width = [&](const wchar_t* s) {
        SIZE e = {};
        GetTextExtentPoint32W(dc, s, (int)wcslen(s), &e);
        return (int)e.cx;
    };
    wchar_t a[32], b[32];
    // The column is sized by the wider of two sample texts from the string table. Two buffers are
    // used so that neither load can overwrite the text the other measurement needs.
    const int labelColumn =
        fw + std::max(width(Text(IDS_PANNER_SMOOTH_WIDTH, a, 32)), width(Text(IDS_PANNER_CENTER_WIDTH, b, 32)));
    const int valueColumn =
        fw + std::max(width(Text(IDS_PANNER_DB_WIDTH, a, 32)), width(Text(IDS_PANNER_PERCENT_WIDTH, b, 32)));
    SelectObject(dc, old);
    ReleaseDC(p->hwnd, dc);
    // The smallest field side: both text columns plus seven character widths between them for the
    // slider. A window narrower than this clips the field instead of squeezing the rows.
    const int least = std::max(labelColumn + valueColumn + 7 * fw, 8 * fw);
    // The side is the smaller of the width and the height left over. With a client area of 300 by
    // 380, rows of 25 and 50 reserved, that is min(300, 305) = 300.
    int side = std::min<int>(client.right, client.bottom - header - p->reservedHeight);
    side = std::max(side, least);
    const int left = std::max<int>(0, (client.right - side) / 2);
    const bool shown = target && !p->target.lfeOnly;
    MoveWindow(Child(p, PANNERID_FIELD), left, header, side, side, TRUE);
    const int full = std::max<int>(side, client.right) - 2;
    // The rows hug the bottom edge but never climb over the field. In the 300 by 380 case they
    // start at max(330, 325) = 330; in a very low window they run off the bottom.
    const int rowsTop = std::max<int>(client.bottom - p->reservedHeight, header + side);
    for (int row = 0; row < 2; ++row) {
        const int top = rowsTop + row * p->rowHeight, bottom = top + p->rowHeight;
        // Label, slider and value have consecutive ids in each row, so base + 1 is the slider and
        // base + 2 the value.
        const int base = row == 0 ? PANNERID_CENTERLABEL : PANNERID_SMOOTHLABEL;
        const int textTop = (top + bottom - fh) / 2;
        MoveWindow(Child(p, base), 2, textTop, labelColumn, fh, TRUE);
        MoveWindow(Child(p, base + 1), labelColumn + 4, (top + bottom - p->sliderHeight) / 2,
                   std::max(10, full - valueColumn - labelColumn - 6), p->sliderHeight, TRUE);
        MoveWindow(Child(p, base + 2), full - valueColumn, textTop, valueColumn, fh, TRUE);
        // Smoothness exists only in the automation view, so the second row stays empty for trim.
        // Its space is reserved all the same, which keeps the field's size equal in both views.
        const bool rowShown = shown && (row == 0 || p->target.showAutomation);
        for (int id = base; id < base + 3; ++id)
            ShowWindow(Child(p, id), rowShown ? SW_SHOWNA : SW_HIDE);
    }
    ShowWindow(Child(p, PANNERID_FIELD), shown ? SW_SHOWNA : SW_HIDE);
}

void Relayout(tSURROUNDPANNER* p)
{
    if (!p || !p->hwnd)
        return;
    Layout(p);
    InvalidateRect(p->hwnd, nullptr, TRUE);
}

// ---- The target ----

void ApplyTarget(tSURROUNDPANNER* p, const tOPENBLOCK& block)
{
    // Opening or clearing a target gives up any wait for a track from an undo.
    // SurroundPanner_OnTrackRemoved must therefore set the id after it has cleared the target.
    p->rebindId = 0;
    // The old target has to be detached with its own operations, so this comes before both are
    // overwritten. The matching attach for the new target is the last step, once the record and
    // the controls are up to date.
    if (p->ops.attach)
        p->ops.attach(&p->target, 0);
    p->masterMask = block.masterMask;
    p->target = block.target;
    p->ops = block.ops;
    // Cleared before ReadState, which would otherwise carry the previous target's value over.
    p->state.controlValue = 0;
    ReadState(p);
    p->centerGesture = p->smoothGesture = false;
    if (HWND f = Child(p, PANNERID_FIELD)) {
        // A new target starts in free movement. The field must be reset before UpdateToolbar,
        // which asks the field for its mode.
        SendMessageW(f, PANFM_SETMOVEMODE, 0, 0);
        SendMessageW(f, PANFM_SETLAYOUT, SpeakerMask_ToPanBits(p->masterMask), 0);
    }
    UpdateControls(p, false);
    UpdateToolbar(p);
    if (p->hwnd)
        InvalidateRect(p->hwnd, nullptr, TRUE);
    if (p->ops.attach)
        p->ops.attach(&p->target, 1);
}

// Goes through ApplyTarget with empty operations so that the old target is detached like on any
// other change. The speaker layout is kept, since it belongs to the master and not to the target.
void ClearTarget(tSURROUNDPANNER* p)
{
    tOPENBLOCK empty = {p->masterMask, {}, {}};
    ApplyTarget(p, empty);
}

// Captures the master's current layout along with the target. Without a project the mask is made
// for zero channels.
tOPENBLOCK MakeBlock(const tPANNERTARGET& target, const tPANNERTARGETOPS& ops)
{
    return tOPENBLOCK{SpeakerMask_ForChannelCount(Project() ? BusModel_GetMasterChannels(Project()) : 0), target, ops};
}

// The rectangle is in the source window's client coordinates and is mapped to the screen as two
// points. Without a source, a rectangle or a visible destination nothing is animated, so openers
// may pass null.
void Animate(HWND source, const RECT* rect, HWND to)
{
    if (!source || !rect || !to || !IsWindowVisible(to))
        return;
    RECT from = *rect;
    MapWindowPoints(source, nullptr, reinterpret_cast<POINT*>(&from), 2);
    Ui_AnimateOpen(to, L"", &from);
}

NKRESULT Show(HWND owner, int toggle, const tOPENBLOCK* block);

// With no panner open the block goes to Show, which builds the record from it. Otherwise the
// existing window is given the new target, brought to the front and focused.
NKRESULT Open(const tOPENBLOCK& block, HWND source, const RECT* rect)
{
    tSURROUNDPANNER* p = Shown();
    if (!p)
        return Show(WindowHook_FrameWindow(), 0, &block);
    Animate(source, rect, p->hwnd);
    ApplyTarget(p, block);
    Relayout(p);
    if (p->hwnd) {
        SetWindowPos(p->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        SetFocus(p->hwnd);
    }
    return NK_S_OK;
}

// ---- Gestures ----

void OnFieldChange(tSURROUNDPANNER* p, const tPANFIELDCHANGE* change)
{
    // The position and speaker bits are asked from the field; the notification itself only
    // supplies the gesture's phase.
    tPANFIELDPOS pos = {};
    SendMessageW(Child(p, PANNERID_FIELD), PANFM_GETPOS, 0, reinterpret_cast<LPARAM>(&pos));
    const int32_t old = p->state.speakers;
    p->state.x = (float)pos.x;
    p->state.y = (float)pos.y;
    p->state.controlValue = pos.value;
    // The LFE bit has no place in the field and always survives.
    p->state.speakers = (old & 0x8) | (int32_t)SpeakerMask_FromPanBits((uint32_t)pos.bits);
    // The state is updated before this call and before the target's operations, which are handed
    // values from it.
    UpdateControls(p, true);
    // One notification leads to one operation. Unchanged speaker bits mean a move, which is passed
    // on with its phase; changed bits mean a speaker was switched, which sends the mask and no
    // phase.
    if (p->state.speakers == old) {
        if (p->ops.setPosition)
            p->ops.setPosition(&p->target, change->phase, p->state.x, p->state.y);
    } else if (p->ops.setSpeakerMask) {
        p->ops.setSpeakerMask(&p->target, p->state.speakers);
    }
}

// Turns the scroll messages of both sliders into gesture phases for the target. The scroll code in
// the low word of wParam doubles as the phase for the steps between the first change and the
// release.
void OnSlider(tSURROUNDPANNER* p, HWND slider, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const int code = LOWORD(wParam);
    const int pos = Trackbar_DefScrollProc(msg, wParam, lParam, 1, 10);
    const bool center = slider == Child(p, PANNERID_CENTER);
    // A reference, so the code below opens and closes the gesture of whichever slider sent the
    // message.
    bool& open = center ? p->centerGesture : p->smoothGesture;
    const bool end = code == PANPHASE_END;
    bool changed = false;
    if (center) {
        // Compared as a slider position and not as a gain. A message that leaves the thumb in
        // place then counts as no change, even if the stored gain falls between two steps.
        if (pos != CenterPos(p->state.center)) {
            changed = true;
            p->state.center = (float)Level_TenthDbToGain(pos, kCenterFloor);
            wchar_t text[32];
            CenterText(text, pos);
            SetWindowTextW(Child(p, PANNERID_CENTERVALUE), text);
        }
    } else if (pos != (int)(p->state.smoothness * 100.0f)) {
        // For position 29 the stored value is about 0.290005. Times 100 that is 29.0005, which the
        // cast in UpdateControls cuts to 29; a value a hair under 0.29 would show 28.
        changed = true;
        // Read back as the same whole percent.
        p->state.smoothness = (float)(pos * 0.01 + 0.000005);
        wchar_t text[32];
        PercentText(text, pos);
        SetWindowTextW(Child(p, PANNERID_SMOOTHVALUE), text);
    }
    if (GetFocus() != slider && changed)
        SetFocus(slider);
    // A target may lack either operation. The slider still moves then, but nothing is written to
    // the target.
    auto set = [&](int32_t phase) {
        if (center && p->ops.setCenter)
            p->ops.setCenter(&p->target, phase, p->state.center);
        else if (!center && p->ops.setSmoothness)
            p->ops.setSmoothness(&p->target, phase, p->state.smoothness);
    };
    // A drag over three positions sends PANPHASE_BEGIN, two scroll codes and PANPHASE_END. A
    // single change that arrives together with the end code sends phase 0 and leaves no gesture
    // open. A release with neither a change nor an open gesture sends nothing.
    if (changed && !open) {
        // The slider's first move opens the gesture that its release closes.
        open = true;
        set(end ? 0 : PANPHASE_BEGIN);
        if (end)
            open = false;
    } else if (changed || (end && open)) {
        set(end ? PANPHASE_END : code);
        if (end)
            open = false;
    }
    // The field also depends on these values, so a full update follows, which sets the slider and
    // its text again from the stored state.
    if (changed)
        UpdateControls(p, false);
}

void CycleMoveMode(tSURROUNDPANNER* p, int next)
{
    // The toolbar follows the field's mode and has to be refreshed after it has changed.
    SendMessageW(Child(p, PANNERID_FIELD), PANFM_SETMOVEMODE, next, 0);
    UpdateToolbar(p);
}

void ToggleLfe(tSURROUNDPANNER* p)
{
    const int lfe = p->target.lfeOnly ? 0 : 1;
    // The mask 0x8 holds the LFE bit alone. Switching back does not restore the speakers used
    // before but takes the default mask from the preferences.
    const int32_t mask = lfe ? 0x8 : g_Prefs.defaultSpeakerMask;
    if (p->target.kind == PANNERTARGET_TRACK)
        Track_SetSpeakerMask(static_cast<tTRACK*>(p->target.target), mask);
    else if (p->target.kind == PANNERTARGET_STRIP)
        MixerStrip_SetSpeakerMask(Project(), static_cast<tMIXERSTRIP*>(p->target.target), mask);
    else
        return;
    // Set before the state is read and the controls are updated, because UpdateControls,
    // UpdateToolbar and Layout all decide by this flag what to show.
    p->target.lfeOnly = lfe;
    ReadState(p);
    if (Project())
        Model_OrChanges(Project(), 0x1000000 | 0x100000);
    UpdateControls(p, false);
    UpdateToolbar(p);
    Relayout(p);
}

// The model is the zero-based number. A strip's setter expects the menu command instead, hence the
// added PANNERCMD_MODEL_FIRST on that path.
void SetModel(tSURROUNDPANNER* p, int32_t model)
{
    if (p->target.kind == PANNERTARGET_TRACK) {
        tTRACK* t = static_cast<tTRACK*>(p->target.target);
        // The notification is sent only when the setter reports success.
        if (Track_SetPanModel(t, model))
            ModelHook_ExtCtlNotify(4, 0x10000, 0x100000, t, nullptr);
    } else if (p->target.kind == PANNERTARGET_STRIP) {
        MixerStrip_SetPanType(Project(), static_cast<tMIXERSTRIP*>(p->target.target),
                              (UINT)(PANNERCMD_MODEL_FIRST + model));
    }
    // The shape is taken from the target again and not from the argument, so it shows what the
    // target really holds if the change was not accepted.
    SendMessageW(Child(p, PANNERID_FIELD), PANFM_SETROUND, PanModel(p) == PANTYPE_FILM, 0);
    if (Project())
        Model_OrChanges(Project(), 0x100000);
    UpdateControls(p, false);
}

// ---- Painting ----

// The colour of an audio strip's badge in the bus rows.
constexpr COLORREF kStripBadgeColour = RGB(40, 140, 90);

// Without a target only the bar's background is drawn. Otherwise the text is the target's name
// followed by a word for the view, automation or trim.
void PaintHeader(tSURROUNDPANNER* p, HDC dc, const RECT& client)
{
    RECT header = {0, 0, client.right, p->rowHeight};
    FillRect(dc, &header, GetSysColorBrush(COLOR_BTNFACE));
    wchar_t name[260] = L"";
    if (p->target.kind == PANNERTARGET_TRACK && p->target.target)
        Track_GetDisplayName(static_cast<tTRACK*>(p->target.target), name, 260);
    else if (p->target.kind == PANNERTARGET_STRIP && p->target.target) {
        const tMIXERSTRIP* s = static_cast<const tMIXERSTRIP*>(p->target.target);
        BusModel_GetStripName(Project(), s->nKind, s->nIndex, name, 260);
    }
    if (!HasTarget(p))
        return;
    wchar_t text[300], suffix[64];
    Text(p->target.showAutomation ? IDS_PANNER_AUTOMATION : IDS_PANNER_TRIM, suffix, 64);
    swprintf(text, 300, L"%ls %ls", name, suffix);
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT r = header;
    r.left += 4;
    if (p->target.kind == PANNERTARGET_STRIP) {
        // The strip's badge as its bus row shows it, before the name.
        const RECT badge = SurroundPanner_BadgeRect(p->rowHeight);
        HBRUSH brush = CreateSolidBrush(kStripBadgeColour);
        FillRect(dc, &badge, brush);
        DeleteObject(brush);
        r.left = badge.right + 4;
    }
    // The text ends where the toolbar begins, and the ellipsis flag shortens a name that does not
    // fit. A hidden toolbar takes no room.
    if (p->toolbar && IsWindowVisible(p->toolbar)) {
        RECT tb;
        GetWindowRect(p->toolbar, &tb);
        r.right -= tb.right - tb.left;
    }
    DrawTextW(dc, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, old);
}

void Paint(tSURROUNDPANNER* p)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(p->hwnd, &ps);
    RECT client;
    GetClientRect(p->hwnd, &client);
    PaintHeader(p, dc, client);
    RECT below = {0, p->rowHeight, client.right, client.bottom};
    FillRect(dc, &below, GetSysColorBrush(COLOR_BTNFACE));
    // In these two cases Layout has hidden the field and the rows, so the message is drawn on the
    // free background.
    if (!HasTarget(p) || p->target.lfeOnly) {
        wchar_t text[128];
        // The order of the tests matters: a master that is not 5.1 is named as the reason first,
        // even while a target is set. After that an existing target can only mean LFE only.
        Text(!Surround() ? IDS_PANNER_NO_SURROUND : HasTarget(p) ? IDS_PANNER_LFE : IDS_PANNER_NO_TARGET, text, 128);
        RECT r = below;
        // The message starts a third of the way down: an area from 25 to 325 gives a top of 125.
        r.top += (r.bottom - r.top) / 3;
        HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, text, -1, &r, DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
    }
    EndPaint(p->hwnd, &ps);
}

// The field's background: the speakers' levels, the pan model's grid and its name.
void PaintField(tSURROUNDPANNER* p, const tPANFIELDPAINT* paint);

// ---- The window procedure ----

LRESULT OnNotify(tSURROUNDPANNER* p, NMHDR* hdr)
{
    // The field treats the result as an answer: 1 where the panner has dealt with the
    // notification, 0 where it has not.
    if (hdr->idFrom == PANNERID_FIELD) {
        switch ((int)hdr->code) {
        case PANFN_CHANGED:
            OnFieldChange(p, reinterpret_cast<tPANFIELDCHANGE*>(hdr));
            return 1;
        case PANFN_PAINTBACK:
            PaintField(p, reinterpret_cast<tPANFIELDPAINT*>(hdr));
            return 1;
        case PANFN_MOVEMODE:
            UpdateToolbar(p);
            return 1;
        case PANFN_KEYDOWN: {
            const auto* m = reinterpret_cast<tPANFIELDMSG*>(hdr);
            // Keys are forwarded only when the main track view exists. Without it they are
            // reported as not handled.
            HWND main = g_MainTrackView ? g_MainTrackView->hwnd : nullptr;
            // Transport keys keep working while the field has the focus.
            if (main && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE || m->wParam == VK_SPACE)) {
                SendMessageW(main, WM_KEYDOWN, m->wParam, m->lParam);
                return 1;
            }
            if (main && m->wParam == 'Z' && (GetKeyState(VK_CONTROL) & 0x8000)) {
                // The wParam tells the direction: 0 for Ctrl+Z alone, 1 when Shift is held as
                // well.
                SendMessageW(main, WM_UNDO, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
                return 1;
            }
            return 0;
        }
        case PANFN_PASSON: {
            const auto* m = reinterpret_cast<tPANFIELDMSG*>(hdr);
            // The axis keys act on release. Pressing the key of the axis already locked returns to
            // free movement, and pressing the other one switches over directly.
            if (m->msg == WM_KEYUP || m->msg == WM_SYSKEYUP) {
                const int mode = (int)SendMessageW(Child(p, PANNERID_FIELD), PANFM_GETMOVEMODE, 0, 0);
                if (m->wParam == 'X') {
                    CycleMoveMode(p, mode == 1 ? 0 : 1);
                    return 1;
                }
                if (m->wParam == 'Y') {
                    CycleMoveMode(p, mode == 2 ? 0 : 2);
                    return 1;
                }
            }
            return 0;
        }
        default:
            return 0;
        }
    }
    if (hdr->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
        // The text goes into the buffer inside the notification itself, so no string of the panner
        // has to outlive the call. An unknown command leaves it empty.
        info->lpszText = info->szText;
        SurroundPanner_ToolTipText((int)hdr->idFrom, info->szText, ARRAYSIZE(info->szText));
        return 0;
    }
    return 0;
}

void CreateChildren(tSURROUNDPANNER* p)
{
    // The window classes must be registered before the children that use them are created. The
    // order below is also the tab order, since creation order sets the order of sibling windows.
    HINSTANCE instance = GetModuleHandleW(nullptr);
    PanField_Register(instance);
    (void)NkTrackbar_RegisterClass();
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    auto make = [&](int id, const wchar_t* cls, const wchar_t* text, DWORD style) {
        HWND h = CreateWindowExW(0, cls, text, WS_CHILD | style, 0, 0, 0, 0, p->hwnd,
                                 reinterpret_cast<HMENU>((INT_PTR)id), instance, nullptr);
        if (h && wcscmp(cls, PANFIELD_CLASS) != 0)
            SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(100)), FALSE);
        // Stored even when creation failed. Messages sent to the null handle then simply have no
        // effect.
        p->controls[id - PANNERID_FIELD] = h;
    };
    make(PANNERID_FIELD, PANFIELD_CLASS, nullptr, WS_TABSTOP);
    wchar_t label[64];
    make(PANNERID_CENTERLABEL, L"Static", Text(IDS_PANNER_CENTER, label, 64), SS_LEFT);
    make(PANNERID_CENTER, NKTRACKBAR_CLASS, nullptr, WS_TABSTOP | NKTRACKBAR_FILLED);
    make(PANNERID_CENTERVALUE, L"Static", L"", SS_RIGHT);
    make(PANNERID_SMOOTHLABEL, L"Static", Text(IDS_PANNER_SMOOTHNESS, label, 64), SS_LEFT);
    make(PANNERID_SMOOTH, NKTRACKBAR_CLASS, nullptr, WS_TABSTOP);
    make(PANNERID_SMOOTHVALUE, L"Static", L"", SS_RIGHT);
    // UpdateControls skips the rows while there is no target, so the ranges are set here to give
    // the sliders valid limits in a panner that was opened empty.
    SendMessageW(Child(p, PANNERID_CENTER), NKTRACK_SETMIN, 0, kCenterFloor);
    SendMessageW(Child(p, PANNERID_CENTER), NKTRACK_SETMAX, 0, p->target.showAutomation ? 0 : 120);
    SendMessageW(Child(p, PANNERID_CENTER), NKTRACK_SETDEFAULT, 0, 0);
    SendMessageW(Child(p, PANNERID_SMOOTH), NKTRACK_SETMIN, 0, 0);
    SendMessageW(Child(p, PANNERID_SMOOTH), NKTRACK_SETMAX, 0, 100);
    SendMessageW(Child(p, PANNERID_FIELD), PANFM_SETROUND, PanModel(p) == PANTYPE_FILM, 0);
    SendMessageW(Child(p, PANNERID_FIELD), PANFM_SETLAYOUT, SpeakerMask_ToPanBits(p->masterMask), 0);
    const SIZE font = NkGetUIFontSize(100);
    // At least 25 pixels, growing with the interface font: a text height of 23 gives 25 and a
    // height of 30 gives 32. Two such rows are reserved below the field.
    p->rowHeight = font.cy >= 23 ? font.cy + 2 : 25;
    p->reservedHeight = 2 * p->rowHeight;
    UpdateControls(p, false);
    // A target passed through New was stored without being attached; this is its attach. It comes
    // after the controls have been filled. Later targets are attached by ApplyTarget, and
    // WM_DESTROY detaches the last one.
    if (p->ops.attach)
        p->ops.attach(&p->target, 1);
    // Comes after the field, because the toolbar reads the move mode from it.
    CreateToolbar(p);
}

// Context help: a topic per toolbar button kind and per slider row; the field and the rest of the
// window get the window's own topic.
constexpr int32_t kHelpWindow = 47005;
constexpr tNKHELPID kControlHelp[] = {
    {PANNERCMD_MOVEFREE, 47010},     {PANNERCMD_MOVEX, 47010},       {PANNERCMD_MOVEY, 47010},
    {PANNERCMD_LFEON, 47015},        {PANNERCMD_LFEOFF, 47015},      {PANNERID_CENTERLABEL, 47020},
    {PANNERID_CENTER, 47020},        {PANNERID_CENTERVALUE, 47020},  {PANNERID_SMOOTHLABEL, 47025},
    {PANNERID_SMOOTH, 47025},        {PANNERID_SMOOTHVALUE, 47025},  {0, 0},
};

// The help id of what the request names: a toolbar button by the point, else the control.
int32_t HelpId(tSURROUNDPANNER* p, const HELPINFO* info)
{
    // Outside the toolbar the control id serves directly. Inside it the screen point decides, as
    // the buttons are not windows of their own.
    const HWND item = static_cast<HWND>(info->hItemHandle);
    if (!p->toolbar || (item != p->toolbar && info->iCtrlId != PANNERID_TOOLBAR))
        return info->iCtrlId;
    POINT pt = info->MousePos;
    ScreenToClient(p->toolbar, &pt);
    const int index = (int)SendMessageW(p->toolbar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt));
    TBBUTTON b = {};
    // A negative hit means a separator or the space beside the buttons. The result 0 names no
    // entry of the table.
    if (index < 0 || !SendMessageW(p->toolbar, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&b)))
        return 0;
    return b.idCommand;
}

bool Floating(HWND hwnd)
{
    // A docked panner is a child of its dock host; a floating one lacks the child style.
    return hwnd && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD);
}

// A floating window sized to its content: a field of 18 text heights (27 when it already has the
// narrow width, so that asking twice makes it larger) with the header and the slider rows.
void FitFloating(tSURROUNDPANNER* p)
{
    if (!Floating(p->hwnd))
        return;
    const int h = std::max<int>(8, NkGetUIFontSize(100).cy);
    RECT client, outer;
    GetClientRect(p->hwnd, &client);
    GetWindowRect(p->hwnd, &outer);
    // With a text height of 16 the field is 288 and the client width 296. If the client is already
    // 296 wide, the field becomes 27 * 16 = 432 and the width 440.
    const int field = (client.right == 18 * h + 8 ? 27 : 18) * h;
    const int cw = field + 8, ch = p->reservedHeight + p->rowHeight + field;
    // The difference between outer and client size is the frame, which is added back so that the
    // client area and not the whole window gets the computed size.
    SetWindowPos(p->hwnd, nullptr, 0, 0, outer.right - outer.left + cw - client.right,
                 outer.bottom - outer.top + ch - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tSURROUNDPANNER* p = SurroundPanner_Of(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    // Without a record there is nothing to work on, so the message gets the default treatment.
    if (!p)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        // The handle has to be stored first: CreateChildren and Layout take the parent window from
        // the record.
        p->hwnd = hwnd;
        CreateChildren(p);
        Layout(p);
        {
            RECT client;
            GetClientRect(hwnd, &client);
            // A floating window that starts without a usable size is fitted to its content. The
            // message is posted, so the resizing happens after creation has finished.
            if (Floating(hwnd) && (client.right < 20 || client.bottom < 20))
                PostMessageW(hwnd, PANNERMSG_FIT, 0, 0);
        }
        return 0;
    case PANNERMSG_FIT:
        FitFloating(p);
        return 0;
    case WM_SIZE:
        Layout(p);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND: {
        // Also the flat toolbar's background.
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_PAINT:
        Paint(p);
        return 0;
    case WM_NOTIFY:
        return OnNotify(p, reinterpret_cast<NMHDR*>(lParam));
    case WM_HSCROLL:
    case WM_VSCROLL: {
        HWND from = reinterpret_cast<HWND>(lParam);
        // Other scroll messages, such as those without a control handle, go on to the default
        // procedure.
        if (from && (from == Child(p, PANNERID_CENTER) || from == Child(p, PANNERID_SMOOTH))) {
            OnSlider(p, from, msg, wParam, lParam);
            return 0;
        }
        break;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case PANNERCMD_MOVEFREE:
        case PANNERCMD_MOVEX:
        case PANNERCMD_MOVEY: {
            // Which of the three commands arrived does not matter. The visible button is that of
            // the current mode, so a click advances from free to X to Y and back to free.
            const int mode = (int)SendMessageW(Child(p, PANNERID_FIELD), PANFM_GETMOVEMODE, 0, 0);
            CycleMoveMode(p, (mode + 1) % 3);
            return 0;
        }
        case PANNERCMD_LFEON:
        case PANNERCMD_LFEOFF:
            ToggleLfe(p);
            return 0;
        default:
            break;
        }
        break;
    case WM_CONTEXTMENU: {
        // The casts keep the sign, since screens to the left of or above the main one have
        // negative coordinates.
        POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        // Both values are -1 when the menu was asked for by keyboard. It then opens at the client
        // area's top left corner.
        if (pt.x == -1 && pt.y == -1) {
            pt = {0, 0};
            ClientToScreen(hwnd, &pt);
        }
        SurroundPanner_PanModelMenu(pt);
        return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // This handles the axis keys while the window itself has the focus. With the focus in the
        // field they arrive through OnNotify instead.
        if (wParam == 'X' || wParam == 'Y') {
            const int mode = (int)SendMessageW(Child(p, PANNERID_FIELD), PANFM_GETMOVEMODE, 0, 0);
            const int axis = wParam == 'X' ? 1 : 2;
            CycleMoveMode(p, mode == axis ? 0 : axis);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        // Hands the focus to the field so that its keys work at once. A hidden field is left out,
        // as with no target or with LFE only.
        if (!p->closing && Child(p, PANNERID_FIELD) && IsWindowVisible(Child(p, PANNERID_FIELD)))
            SetFocus(Child(p, PANNERID_FIELD));
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // Windows sends these two messages to top-level windows only, so the field learns of new
        // colours and settings through the panner.
        SendMessageW(Child(p, PANNERID_FIELD), msg, wParam, lParam);
        break;
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info && info->iContextType == HELPINFO_WINDOW)
            NkHelp_ContextPopupHelp(nullptr, hwnd, kHelpWindow, HelpId(p, info), kControlHelp, 0);
        return TRUE;
    }
    case WM_MENUSELECT:
        // Menus owned by the panner report their highlighted item here; the frame gets the message
        // as if the menu were its own.
        if (HWND frame = WindowHook_FrameWindow())
            return SendMessageW(frame, msg, wParam, lParam);
        break;
    case WM_DESTROY:
        // Comes before any other step, as destroying the children can move the focus. The target
        // is detached while the record still holds it and its operations.
        p->closing = true;
        if (p->ops.attach)
            p->ops.attach(&p->target, 0);
        if (p->toolbar)
            DestroyWindow(p->toolbar);
        p->toolbar = nullptr;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Reparent(tDOCKITEM* item, HWND host)
{
    tSURROUNDPANNER* p = SurroundPanner_Of(item);
    if (!p || !host)
        return;
    // The new host becomes the parent used by all later calls. It is recorded even before the
    // children exist, in which case there is nothing to move yet.
    p->hwnd = host;
    if (!Child(p, PANNERID_FIELD))
        return;   // the children come with WM_CREATE
    // Only the windows in the controls array are moved across. The toolbar is not among them and
    // is built afresh for the new host, and the layout then adapts to its size.
    DockClient_MoveInto(host, p->controls, static_cast<int>(std::size(p->controls)));
    CreateToolbar(p);
    Relayout(p);
}

void Free(void* record)
{
    delete static_cast<tSURROUNDPANNER*>(record);
}

// The record of a new panner on what the opener hands over; null when memory runs out.
tSURROUNDPANNER* New(const tOPENBLOCK& block)
{
    // Everything the window needs at creation is filled in here, because CreateChildren reads the
    // mask, target and state from the record. The target is not attached until then.
    auto* p = new (std::nothrow) tSURROUNDPANNER();
    if (!p)
        return nullptr;
    p->masterChannels = Project() ? BusModel_GetMasterChannels(Project()) : 0;
    p->masterMask = block.masterMask;
    p->target = block.target;
    p->ops = block.ops;
    ReadState(p);
    return p;
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tSURROUNDPANNER* p = SurroundPanner_Of(item);
    // The slot must be free for this item. Linking the item below is what makes Shown report the
    // panner as open.
    if (!p || !DockClient_SlotFree(item, kSlot))
        return NK_E_FAIL;   // one panner
    p->item = item;
    return NK_S_OK;
}

void Destroy(tDOCKITEM* item)
{
    if (tSURROUNDPANNER* p = SurroundPanner_Of(item)) {
        // The record is gone after this call, and with it the pointers handed out by
        // SurroundPanner_GetTarget and SurroundPanner_GetState.
        p->item = nullptr;
        Free(p);
    }
}

const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, nullptr, nullptr, nullptr, nullptr};

NKRESULT Show(HWND, int toggle, const tOPENBLOCK* block)
{
    // An open panner is never duplicated. The block is not looked at in this case; Open retargets
    // an existing window itself and calls this function only when there is none.
    if (tSURROUNDPANNER* open = Shown()) {
        HWND h = open->hwnd;
        const bool floating = h && !(GetWindowLongW(h, GWL_STYLE) & WS_CHILD);
        // A floating panner that is already in front closes even without toggle, so the same
        // command shows and hides it. A docked one closes only on toggle.
        if (toggle || (floating && GetForegroundWindow() == h)) {
            if (h)
                DestroyWindow(h);
        } else if (h) {
            SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
            SetFocus(h);
        }
        return NK_S_OK;
    }
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = {80, 80, 80 + 300, 80 + 380};
    const tOPENBLOCK empty = {SpeakerMask_ForChannelCount(Project() ? BusModel_GetMasterChannels(Project()) : 0), {},
                              {}};
    tSURROUNDPANNER* p = New(block ? *block : empty);
    if (!p)
        return NK_E_OUTOFMEMORY;
    wchar_t title[64];
    // The record goes in together with the function that frees it. On failure it is not touched
    // again here.
    if (!DockClient_Create(kDockFlags, p, Free, &kOps, Text(IDS_PANNER_TITLE, title, 64), &wp, kSlot))
        return NK_S_FALSE;
    if (p->hwnd) {
        ShowWindow(p->hwnd, SW_SHOW);
        SetFocus(p->hwnd);
    }
    return NK_S_OK;
}

// ---- The field's display ----

double Gain(const tPANMATRIX& m, bool left)
{
    // The average of the two matrix entries that feed one side. With 1.0 and 0.0 the result is
    // 0.5.
    return left ? (m.fLL + m.fRL) / 2.0 : (m.fRR + m.fLR) / 2.0;
}

POINT Round(double x, double y)
{
    // Rounds halves upwards for negative values too, where a plain cast would round towards zero:
    // -0.6 becomes -1 and not 0.
    return POINT{(LONG)floor(x + 0.5), (LONG)floor(y + 0.5)};
}

// Centre and span are in degrees with 0 to the right and 90 downwards. A centre of 45 with a span
// of 90 covers the quarter from right to down, which is what the top left corner needs.
void Pie(HDC dc, double cx, double cy, double r, double centre, double span, COLORREF colour, bool fill)
{
    const int ri = (int)floor(r + 0.5);
    if (ri < 1)
        return;
    const double pi = 3.14159265358979323846;
    const double a0 = (centre - span / 2) * pi / 180.0, a1 = (centre + span / 2) * pi / 180.0;
    // Angles run clockwise on the screen; the pie is drawn counterclockwise from its second edge.
    const POINT p0 = Round(cx + r * cos(a0), cy + r * sin(a0)), p1 = Round(cx + r * cos(a1), cy + r * sin(a1));
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HBRUSH brush = fill ? CreateSolidBrush(colour) : nullptr;
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    // The box extends one pixel further to the right and bottom because GDI leaves those edges
    // out.
    const int x = (int)floor(cx + 0.5), y = (int)floor(cy + 0.5);
    if (fill)
        ::Pie(dc, x - ri, y - ri, x + ri + 1, y + ri + 1, p1.x, p1.y, p0.x, p0.y);
    else
        Arc(dc, x - ri, y - ri, x + ri + 1, y + ri + 1, p1.x, p1.y, p0.x, p0.y);
    // The pen and brush must be out of the device context before they are deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    if (brush)
        DeleteObject(brush);
}

void DrawWedge(HDC dc, double x, double y, double r, double gain, double centre, double span)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF outer = Color_BlendByFraction(face, 0x808C76, 0.125);
    Pie(dc, x, y, r, centre, span, outer, true);
    // The square root makes the filled area, not the radius, proportional to the gain: with a
    // radius of 100 a gain of 0.25 reaches to 50. The lower limit of 0 keeps a negative gain away
    // from the root.
    Pie(dc, x, y, floor(sqrt(r * r * std::max(0.0, gain)) + 0.5), centre, span,
        Color_BlendByFraction(outer, 0x808C76, 0.2), true);
    // A reference arc at half the full area, which the fill reaches at a gain of 0.5: about 71 for
    // a radius of 100.
    Pie(dc, x, y, floor(sqrt(r * r / 2) + 0.5), centre, span, Color_BlendByFraction(face, 0x808C76, 0.4), false);
}

// The model's name; null for a model without one.
const wchar_t* ModelName(int32_t m, wchar_t* buffer, int capacity)
{
    if (m < 0 || m >= IDS_PANNER_MODEL_COUNT)
        return nullptr;
    return Text(IDS_PANNER_MODEL_FIRST + m, buffer, capacity);
}

// A track holds its envelope set directly, a strip keeps it in its bus row. The result is null
// when the strip has no row, and callers must expect that.
tENVELOPESET* EnvelopesOf(tSURROUNDPANNER* p)
{
    if (p->target.kind == PANNERTARGET_TRACK && p->target.target)
        return &static_cast<tTRACK*>(p->target.target)->envelopes;
    if (p->target.kind == PANNERTARGET_STRIP && p->target.target)
        if (CBusTrackRow* row = BusTrackRow_Get(static_cast<tMIXERSTRIP*>(p->target.target)))
            return BusTrackRow_GetEnvelopeSet(row, 0);
    return nullptr;
}

// The surround automation path around the shown time: dots along the path, fading with their
// distance (in points) from the current position.
void PaintPath(tSURROUNDPANNER* p, HDC dc, const RECT& r, int32_t model)
{
    if (!p->target.showAutomation || p->target.automationState == AUTOSTATE_OFF)
        return;
    tENVELOPESET* set = EnvelopesOf(p);
    // The order is the one in which the array is passed to SurroundPan_Evaluate. Entries may be
    // null; only pan and surround pan are required below.
    tENVELOPE* const envelopes[4] = {set ? EnvelopeSet_Find(set, ENVKIND_PAN) : nullptr,
                                     set ? EnvelopeSet_Find(set, ENVKIND_SURROUNDPAN) : nullptr,
                                     set ? EnvelopeSet_Find(set, ENVKIND_SMOOTHNESS) : nullptr,
                                     set ? EnvelopeSet_Find(set, ENVKIND_CENTER) : nullptr};
    tENVELOPE* pan = envelopes[0];
    const int32_t count = pan ? Envelope_GetCount(pan) : 0;
    if (count < 1 || !envelopes[1])
        return;
    // Not while a pass records the position.
    if (Transport_IsPlaying() && ((pan->dwFlags & 0x4) || (envelopes[1]->dwFlags & 0x4)))
        return;
    const tNKENVELOPE_PT* points = Envelope_Points(pan);
    const tNKENVELOPE_PT* depth = Envelope_Points(envelopes[1]);
    const int32_t depthCount = Envelope_GetCount(envelopes[1]);
    // A pan envelope was found, so the set exists at this point. Its offset is taken off to get
    // from the project's time to the envelope's own time.
    const int64_t t = (g_MainTrackView ? TrackView_GetCursorOrPlayPosition(g_MainTrackView) : 0) - set->nTimeOffset;
    int32_t i = 0;
    // Ends at the first point later than the shown time, or at the count when there is none.
    while (i < count && points[i].nTime <= t)
        ++i;
    // The current position as a fractional point index. With points at 0, 100 and 200 and a time
    // of 150, i is 2 and f is 1 + 50/100 = 1.5. Before the first and after the last point it stays
    // at the end point.
    double f;
    if (i >= count)
        f = count - 1;
    else if (i == 0)
        f = 0;
    else
        f = (i - 1) + (double)(t - points[i - 1].nTime) / std::max<int64_t>(1, points[i].nTime - points[i - 1].nTime);
    // The path covers 1.8 points to either side, limited to existing ones. An f of 1.5 among ten
    // points gives 0 to 3.3, so the legs from point 0 to point 4 are drawn.
    const double from = std::max(f - 1.8, 0.0), to = std::min(f + 1.8, (double)(count - 1));
    // Maps -1 to 1 onto the rectangle with y pointing up. The film model pulls points into the
    // circle just as UpdateControls does for the position itself.
    auto screen = [&](double x, double y) {
        if (model == PANTYPE_FILM)
            SurroundPan_ClampToCircle(&x, &y);
        return POINT{(LONG)(r.left + (r.right - r.left) * (x + 1) / 2), (LONG)(r.top + (r.bottom - r.top) * (1 - y) / 2)};
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF full = Color_BlendByFraction(face, GetSysColor(COLOR_BTNTEXT), 0.8);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    auto dot = [&](double x, double y, double k) {
        const POINT c = screen(x, y);
        // Strength falls off linearly with the distance from f: full at 0, half at 0.9 points.
        // From 1.8 on the dot takes the background colour.
        HPEN pen = CreatePen(PS_SOLID, 1, Color_BlendByFraction(face, full, 1.0 - std::min(1.0, fabs(f - k) / 1.8)));
        HGDIOBJ old = SelectObject(dc, pen);
        Ellipse(dc, (int)floor(c.x - 2 + 0.5), (int)floor(c.y - 2 + 0.5), (int)(c.x + 2.5), (int)(c.y + 2.5));
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    const int first = (int)floor(from), last = (int)ceil(to);
    // Happens with a single point, where there is no leg to walk along.
    if (first == last) {
        dot(points[first].fValue, first < depthCount ? depth[first].fValue : 0.0, first);
    } else {
        for (int k = first; k < last; ++k) {
            // The surround envelope can have fewer points than the pan envelope; a missing one
            // counts as the middle.
            const double y0 = k < depthCount ? depth[k].fValue : 0.0, y1 = k + 1 < depthCount ? depth[k + 1].fValue : 0.0;
            const POINT a = screen(points[k].fValue, y0), b = screen(points[k + 1].fValue, y1);
            const double length = hypot((double)(b.x - a.x), (double)(b.y - a.y));
            // The number of dots follows the length on the screen, about one per 7.6 pixels: a leg
            // of 100 pixels gets 13. A leg of no length still gets one.
            const int n = std::max(1, (int)(length * 3.14159265358979323846 / 24));
            for (int j = 0; j < n; ++j) {
                // The dots are spaced evenly in time. Their place comes from evaluating the
                // envelopes at that time, so the path shows the real curve and not the straight
                // line used for the length. A failed evaluation leaves its dot out.
                const int64_t at = points[k].nTime + j * (points[k + 1].nTime - points[k].nTime) / n;
                float x = 0, y = 0;
                if (SurroundPan_Evaluate(envelopes, &x, &y, nullptr, nullptr, at) >= 0)
                    dot(x, y, k + (double)j / n);
            }
        }
    }
    SelectObject(dc, oldBrush);
}

// Draws in layers: the background, the speaker wedges with their levels, the model's grid and
// name, and the automation path on top.
void PaintField(tSURROUNDPANNER* p, const tPANFIELDPAINT* paint)
{
    HDC dc = paint->dc;
    const RECT& r = paint->rect;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (!HasTarget(p))
        return;
    const int32_t m = PanModel(p);
    const bool film = m == PANTYPE_FILM;
    const uint32_t bits = SpeakerMask_ToPanBits(p->masterMask);
    double gains[5];
    // Uses the position as stored, so the levels are those of the pan law even where the shown
    // point has been pulled into the circle.
    SurroundPanner_SpeakerGains(gains, p->state.x, p->state.y, p->state.center, m, (uint32_t)p->state.speakers);
    const double radius = (r.right - r.left) * 0.2;
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double R = std::min(r.right - r.left, r.bottom - r.top) / 2.0;
    const double pi = 3.14159265358979323846;
    // One speaker's place: its layout bit, its index in the gain array, then corner and wedge
    // direction for the square models, the same for the film circle, and the offset and alignment
    // of its number.
    struct tPLACE {
        uint32_t bit;
        int gain;
        double x, y, angle;
        double filmA, filmAngle;
        int dx, dy;
        UINT align;
    };
    // The film angles count from the top, positive to the left. For 30 the speaker sits at x = cx
    // - R/2, y = cy - 0.87 R, and its wedge direction of 60 points from there to the middle. The
    // gain indices must match the order that SurroundPanner_SpeakerGains writes.
    const tPLACE places[] = {
        {0x1, 0, (double)r.left, (double)r.top, 45, 30, 60, 5, 4, TA_LEFT | TA_TOP},
        {0x4, 1, (double)r.right, (double)r.top, 135, -30, 120, -5, 4, TA_RIGHT | TA_TOP},
        {0x10, 2, (double)r.right, (double)r.bottom, 225, -110, 200, -5, -4, TA_RIGHT | TA_BOTTOM},
        {0x40, 3, (double)r.left, (double)r.bottom, 315, 110, -20, 5, -4, TA_LEFT | TA_BOTTOM},
        {0x2, 4, cx, (double)r.top, 90, 0, 90, 0, 4, TA_CENTER | TA_TOP},
    };
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(110));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (const tPLACE& place : places) {
        // Speakers missing from the master's layout are not drawn.
        if (!(bits & place.bit))
            continue;
        double x = place.x, y = place.y;
        if (film) {
            const double a = place.filmA * pi / 180.0;
            x = cx - R * sin(a);
            y = cy - R * cos(a);
        }
        const bool centre = place.bit == 0x2;
        // The spans follow from the geometry: a corner opens 90 degrees into the square, the
        // middle of the top edge 180. On the circle each speaker gets 45.
        DrawWedge(dc, x, y, radius, gains[place.gain], film ? place.filmAngle : place.angle,
                  film ? 45 : centre ? 180 : 90);
        wchar_t text[32];
        // The floor here is -96.0 dB, lower than that of the centre slider. Anything at it is
        // shown as minus infinity.
        const int tenths = Gain_ToDbTenths(gains[place.gain], -960);
        if (tenths <= -960)
            swprintf(text, 32, L"-Inf.");
        else
            swprintf(text, 32, L"%.1f", tenths / 10.0);
        const UINT oldAlign = SetTextAlign(dc, place.align);
        TextOutW(dc, (int)floor(x + 0.5) + place.dx, (int)floor(y + 0.5) + place.dy, text, (int)wcslen(text));
        SetTextAlign(dc, oldAlign);
    }
    // The model's grid.
    HPEN first = CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN second = CreatePen(PS_SOLID, 1, Color_BlendByFraction(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW), 0.5));
    HGDIOBJ oldPen = SelectObject(dc, first);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    auto toX = [&](double x) { return (int)(r.left + (r.right - r.left) * (x + 1) / 2); };
    auto toY = [&](double y) { return (int)(r.top + (r.bottom - r.top) * (1 - y) / 2); };
    // Models 0 to 4 get vertical and horizontal lines where the pan law reaches the given ratios.
    // They depend on the centre gain, and a line is dropped when the law has no solution or it
    // lies outside -1 to 1.
    if (m >= 0 && m <= 4) {
        for (double d : {6.0, 0.0, -6.0}) {
            float v = 0;
            if (PanLaw_FindPanForRatio(m, d, p->state.center, &v) >= 0 && v >= -1 && v <= 1) {
                MoveToEx(dc, toX(v), r.top, nullptr);
                LineTo(dc, toX(v), r.bottom);
            }
        }
        for (double d : {6.0, 0.0, -6.0}) {
            float v = 0;
            if (PanLaw_FindDepthForRatio(m, d, p->state.center, &v) >= 0 && v >= -1 && v <= 1) {
                MoveToEx(dc, r.left, toY(v), nullptr);
                LineTo(dc, r.right, toY(v));
            }
        }
    } else if (film) {
        // The spokes use the same angles as the film places above, so each ends at its speaker.
        for (double a : {0.0, 30.0, -30.0, -110.0, 110.0}) {
            MoveToEx(dc, (int)cx, (int)cy, nullptr);
            LineTo(dc, (int)(cx - R * sin(a * pi / 180.0)), (int)(cy - R * cos(a * pi / 180.0)));
        }
        SelectObject(dc, second);
        const int w = r.right - r.left;
        // The insets give four concentric circles: for a width of 200 the radii are 100, 50, 75
        // and 25.
        for (int inset : {0, w / 4, w / 8, 3 * w / 8})
            Ellipse(dc, r.left + inset, r.top + inset, r.right - inset, r.bottom - inset);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(first);
    DeleteObject(second);
    wchar_t modelName[64];
    if (const wchar_t* name = ModelName(m, modelName, 64)) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        RECT t = {r.left, r.top, r.right, r.bottom - 2};
        DrawTextW(dc, name, -1, &t, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    PaintPath(p, dc, r, m);
}

} // namespace

// ---- Services ----

RECT SurroundPanner_BadgeRect(int headerHeight)
{
    // Between 4 and 16 pixels and centred in the header. A height of 25 gives a side of 16 and a
    // top of 4, so the badge spans 4 to 20 both ways.
    const int side = std::max(4, std::min(16, headerHeight - 6));
    const int top = (headerHeight - side) / 2;
    return RECT{4, top, 4 + side, top + side};
}

int SurroundPanner_ToolTipText(int command, wchar_t* text, int capacity)
{
    UINT id = 0;
    switch (command) {
    case PANNERCMD_MOVEFREE: id = IDS_PANNER_TIP_FREE; break;
    case PANNERCMD_MOVEX: id = IDS_PANNER_TIP_X; break;
    case PANNERCMD_MOVEY: id = IDS_PANNER_TIP_Y; break;
    case PANNERCMD_LFEON:
    case PANNERCMD_LFEOFF: id = IDS_PANNER_TIP_LFE; break;
    default: break;
    }
    // After this check the text is emptied first, so an unknown command gives an empty string and
    // 0.
    if (!text || capacity <= 0)
        return 0;
    text[0] = 0;
    return id ? WindowHook_LoadString(id, text, capacity) : 0;
}

NKRESULT SurroundPanner_OpenTrack(tTRACK* track, HWND source, const RECT* rect, int showAutomation)
{
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    CParamSet* set = static_cast<CParamSet*>(track->pParamSet);
    // The track counts as LFE only when its mask is exactly the LFE bit. The automation state is
    // asked for only when automation is shown; otherwise it is off, and Enabled then leaves the
    // controls usable.
    const tPANNERTARGET t = {PANNERTARGET_TRACK, track, track->block.audio.nSpeakerMask == 0x8, showAutomation ? 1 : 0,
                             showAutomation && set ? ParamSet_GetAutomationState(set) : AUTOSTATE_OFF};
    return Open(MakeBlock(t, g_TrackPannerOps), source, rect);
}

NKRESULT SurroundPanner_OpenBus(tMIXERSTRIP* strip, HWND source, const RECT* rect, int showAutomation)
{
    if (!strip)
        return NK_E_INVALIDARG;
    // A strip may have no row, and then no parameter set either. It still opens, with its
    // automation state as off.
    CBusTrackRow* row = BusTrackRow_Get(strip);
    CParamSet* set = row ? row->GetParamSet() : nullptr;
    const tPANNERTARGET t = {PANNERTARGET_STRIP, strip, MixerStrip_IsLfeOnly(strip) ? 1 : 0, showAutomation ? 1 : 0,
                             showAutomation && set ? ParamSet_GetAutomationState(set) : AUTOSTATE_OFF};
    return Open(MakeBlock(t, g_BusPannerOps), source, rect);
}

NKRESULT SurroundPanner_Show(HWND frame, int close)
{
    // The argument matters only while a panner is open: nonzero closes it. With none open, a
    // panner without a target is created for either value.
    return Show(frame, close, nullptr);
}

namespace {

// The track an undo or redo read back in place of the one shown.
bool Rebind(tSURROUNDPANNER* p)
{
    // Waits until the undo job and its writing are over, since the track may not have been read
    // back before that. A target opened in the meantime also ends the attempt.
    if (!p->rebindId || p->target.kind != PANNERTARGET_NONE || (g_AppFlags & (APPF_UNDOJOB | APPF_UNDOWRITING)))
        return false;
    const uint32_t id = p->rebindId;
    // Cleared before the search, so there is only one attempt. If the undo did not bring the track
    // back, the panner stays empty.
    p->rebindId = 0;
    tTRACK* track = Project() ? Project_FindTrackByIdShared(Project(), id) : nullptr;
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return false;
    SurroundPanner_OpenTrack(track, nullptr, nullptr, p->rebindShowAutomation);
    return true;
}

} // namespace

void SurroundPanner_Refresh(int relayout)
{
    tSURROUNDPANNER* p = Shown();
    // A successful rebind has already refilled everything through Open.
    if (!p || Rebind(p))
        return;
    tPANNERTARGET& t = p->target;
    bool gone = false;
    if (t.kind == PANNERTARGET_TRACK) {
        const tTRACK* track = static_cast<const tTRACK*>(t.target);
        // A track that no longer belongs to the current project counts as gone. A strip must
        // additionally still offer surround panning, which a change of its routing can end.
        gone = !track || track->pProject != Project();
    } else if (t.kind == PANNERTARGET_STRIP) {
        const tMIXERSTRIP* s = static_cast<const tMIXERSTRIP*>(t.target);
        gone = !s || !Project() || !BusModel_IsStrip(Project(), s) ||
               !BusModel_HasSurroundPan(Project(), s->nKind, s->nIndex);
    }
    if (gone) {
        ClearTarget(p);
        Relayout(p);
        return;
    }
    if (t.kind != PANNERTARGET_NONE) {
        // A target that cannot be refreshed is dropped, as there would be no way to keep it up to
        // date.
        if (!p->ops.refresh) {
            ClearTarget(p);
        } else {
            // The operation may change the target's own flags, so the state, controls and toolbar
            // are updated after it.
            p->ops.refresh(&t);
            ReadState(p);
            UpdateControls(p, false);
            UpdateToolbar(p);
            if (HWND f = Child(p, PANNERID_FIELD))
                InvalidateRect(f, nullptr, FALSE);
        }
    }
    if (relayout)
        Relayout(p);
}

void SurroundPanner_OnChange(uint32_t changes, uint32_t projectChanges)
{
    tSURROUNDPANNER* p = Shown();
    if (p && Rebind(p))
        return;
    if (p && ((changes & 0x1000) || (projectChanges & 0x400000)))
        Relayout(p);
}

void SurroundPanner_OnMasterLayoutChange()
{
    tSURROUNDPANNER* p = Shown();
    if (!p)
        return;
    // Without a 5.1 master the target is dropped and Paint explains why. The remembered channel
    // count is left as it was.
    if (!Surround()) {
        ClearTarget(p);
        Relayout(p);
        return;
    }
    const uint32_t channels = BusModel_GetMasterChannels(Project());
    if (channels == p->masterChannels)
        return;
    p->masterChannels = channels;
    ReadState(p);
    p->masterMask = SpeakerMask_ForChannelCount(channels);
    SendMessageW(Child(p, PANNERID_FIELD), PANFM_SETLAYOUT, SpeakerMask_ToPanBits(p->masterMask), 0);
    UpdateControls(p, false);
}

void SurroundPanner_OnMixerLayout()
{
    SurroundPanner_OnMasterLayoutChange();
}

void SurroundPanner_OnProjectSwitch()
{
    if (tSURROUNDPANNER* p = Shown()) {
        ClearTarget(p);
        Relayout(p);
    }
}

void SurroundPanner_ResetTarget()
{
    SurroundPanner_OnProjectSwitch();
}

void SurroundPanner_OnTrackRemoved(tTRACK* track)
{
    tSURROUNDPANNER* p = Shown();
    if (p && track && p->target.kind == PANNERTARGET_TRACK && p->target.target == track) {
        // Saved before ClearTarget resets the target. The id is then stored after it, because
        // ApplyTarget clears a pending one.
        const int32_t show = p->target.showAutomation;
        ClearTarget(p);
        // Only a removal during an undo or redo can be followed by the same track coming back. Any
        // other removal leaves the panner empty. The track must still be readable here, so the
        // call has to come before it is freed.
        if (g_AppFlags & (APPF_UNDOJOB | APPF_UNDOWRITING)) {
            p->rebindId = track->dwId;
            p->rebindShowAutomation = show;
        }
        Relayout(p);
    }
}

void SurroundPanner_DropTrack(tTRACK* track)
{
    SurroundPanner_OnTrackRemoved(track);
}

int SurroundPanner_PanModelMenu(POINT screen)
{
    // Nothing opens without a 5.1 master and a target; the answer 0 is the same as for a menu that
    // was dismissed.
    tSURROUNDPANNER* p = Shown();
    if (!p || !Surround() || !HasTarget(p))
        return 0;
    HMENU menus = TrackView_LoadPopupMenus(kMenuPanModels);
    // The submenu belongs to the loaded menu, so destroying the outer one frees both.
    HMENU popup = menus ? GetSubMenu(menus, 0) : nullptr;
    if (!popup) {
        if (menus)
            DestroyMenu(menus);
        return 0;
    }
    const int32_t m = PanModel(p);
    CheckMenuRadioItem(popup, PANNERCMD_MODEL_FIRST, PANNERCMD_MODEL_LAST, PANNERCMD_MODEL_FIRST + m, MF_BYCOMMAND);
    // With LFE only the models are visible but greyed, and the test on the result below refuses
    // them as well, which also covers a choice that comes through the hook.
    if (p->target.lfeOnly)
        for (int c = PANNERCMD_MODEL_FIRST; c <= PANNERCMD_MODEL_LAST; ++c)
            EnableMenuItem(popup, (UINT)c, MF_BYCOMMAND | MF_GRAYED);
    const UINT how = TPM_RETURNCMD | TPM_RIGHTBUTTON;
    const UINT chosen = g_SurroundPannerPopup ? g_SurroundPannerPopup(popup, how, screen.x, screen.y, p->hwnd)
                                              : (UINT)TrackPopupMenu(popup, how, screen.x, screen.y, 0, p->hwnd, nullptr);
    DestroyMenu(menus);
    // The menu runs its own message loop, in which the panner can be closed. Comparing Shown with
    // the earlier pointer keeps SetModel away from a freed record. Choosing the current model
    // changes nothing.
    if (chosen >= (UINT)PANNERCMD_MODEL_FIRST && chosen <= (UINT)PANNERCMD_MODEL_LAST && !p->target.lfeOnly &&
        (int32_t)(chosen - PANNERCMD_MODEL_FIRST) != m && Shown() == p)
        SetModel(p, (int32_t)(chosen - PANNERCMD_MODEL_FIRST));
    return (int)chosen;
}

HWND SurroundPanner_GetWindow()
{
    tSURROUNDPANNER* p = Shown();
    return p ? p->hwnd : nullptr;
}

// Points into the panner's record: the contents change with each new target, and the pointer is
// valid only while the panner is open.
const tPANNERTARGET* SurroundPanner_GetTarget()
{
    tSURROUNDPANNER* p = Shown();
    return p ? &p->target : nullptr;
}

const tPANNERSTATE* SurroundPanner_GetState()
{
    tSURROUNDPANNER* p = Shown();
    return p ? &p->state : nullptr;
}

// Runs the pan law once per speaker group with both inputs at full level. The output goes
// clockwise from the front left: front left, front right, rear right, rear left, centre.
// PaintField's table relies on this order.
void SurroundPanner_SpeakerGains(double out[5], double x, double y, double center, int32_t model, uint32_t speakers)
{
    const tPANINPUT in = {1.0f, 1.0f, (float)x, (float)y, (float)center, 1.0f, speakers};
    tPANMATRIX front = {}, rear = {}, mid = {};
    PanLaw_Compute(&in, &front, model, PANGROUP_FRONT);
    PanLaw_Compute(&in, &rear, model, PANGROUP_REAR);
    PanLaw_Compute(&in, &mid, model, PANGROUP_CENTRE);
    out[0] = Gain(front, true);
    out[1] = Gain(front, false);
    out[2] = Gain(rear, false);
    out[3] = Gain(rear, true);
    out[4] = Gain(mid, true);
}

COLORREF Color_BlendByFraction(COLORREF a, COLORREF b, double t)
{
    // The weight runs from 0 to 255 out of 256, so t = 1 comes very close to b without quite
    // reaching it: from 0 towards 255 the result is 254. The mask makes values outside 0 to 1 wrap
    // around, so callers must stay in that range.
    const int k = (int)(t * 255) & 255;
    auto mix = [k](int ca, int cb) { return ca + (cb - ca) * k / 256; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}
