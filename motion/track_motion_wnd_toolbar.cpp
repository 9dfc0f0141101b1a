// The Track Motion window's toolbar and the box menu.
#include "motion/track_motion_wnd_internal.h"

#include <cmath>

#include "model/keyframe_lanes.h"

namespace {

// ---- the toolbar and the box menu ----

TBBUTTON DropButton(int32_t command, const wchar_t* text)
{
    // Zeroing the struct first leaves dwData and the reserved bytes at 0, so only the fields set
    // below carry meaning.
    TBBUTTON b = {};
    b.iBitmap = I_IMAGENONE;
    b.idCommand = command;
    b.fsState = TBSTATE_ENABLED;
    // BTNS_WHOLEDROPDOWN makes the whole button open its menu: a click reaches the parent as a
    // TBN_DROPDOWN notification, not as a WM_COMMAND. BTNS_AUTOSIZE fits the width to the text,
    // which matters because both drop buttons are renamed later.
    b.fsStyle = BTNS_WHOLEDROPDOWN | BTNS_AUTOSIZE;
    b.iString = reinterpret_cast<INT_PTR>(text);
    return b;
}

} // namespace

// Returns null when the window can't be created. The buttons start with plain texts and unchecked;
// TrackMotionWnd_UpdateToolbar has to run afterwards to bring them in line with the window's
// state.
HWND TrackMotionWnd_CreateToolbar(HWND parent)
{
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                                  CCS_NODIVIDER,
                              0, 0, 0, kToolbarHeight, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarId)), GetModuleHandleW(nullptr), nullptr);
    if (!tb)
        return nullptr;
    // A toolbar made with CreateWindowEx must learn the size of TBBUTTON before it is given any
    // button. The zero bitmap size also has to come before the buttons, so that no room is kept
    // for images.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(tb, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
    SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    const TBBUTTON drops[] = {DropButton(TMCMD_COMPOSITEBUTTON, L"Composite Mode"),
                              DropButton(TMCMD_LAYOUTBUTTON, kLayoutNames[1])};
    SendMessageW(tb, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(drops));
    for (const tOPTIONBUTTON& b : kOptionButtons) {
        TBBUTTON button = {};
        button.iBitmap = I_IMAGENONE;
        // An entry of kOptionButtons with command 0 stands for a separator. BTNS_CHECK lets a
        // click toggle the button by itself.
        if (b.command) {
            button.idCommand = b.command;
            button.fsState = TBSTATE_ENABLED;
            button.fsStyle = BTNS_CHECK | BTNS_AUTOSIZE;
            button.iString = reinterpret_cast<INT_PTR>(b.text);
        } else {
            button.fsStyle = BTNS_SEP;
        }
        SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    }
    return tb;
}

void TrackMotionWnd_UpdateToolbar(tTRACKMOTIONWND* w)
{
    if (!w->toolbar)
        return;
    // Without a target track the option buttons are greyed, yet still show their check marks,
    // since those come from w->options alone.
    const bool bound = TrackMotionWnd_Target(w) != nullptr;
    for (const tOPTIONBUTTON& b : kOptionButtons) {
        // Separators have no command, and the messages below address buttons by command.
        if (!b.command)
            continue;
        SendMessageW(w->toolbar, TB_CHECKBUTTON, b.command, MAKELPARAM((w->options & b.bit) ? TRUE : FALSE, 0));
        SendMessageW(w->toolbar, TB_ENABLEBUTTON, b.command, MAKELPARAM(bound ? TRUE : FALSE, 0));
    }
    // The layout button names the current layout; 2D has only the one.
    TBBUTTONINFOW info = {sizeof info, TBIF_TEXT};
    info.pszText = const_cast<wchar_t*>(kLayoutNames[w->layout]);
    SendMessageW(w->toolbar, TB_SETBUTTONINFOW, TMCMD_LAYOUTBUTTON, reinterpret_cast<LPARAM>(&info));
    // TB_HIDEBUTTON takes TRUE to hide, hence the inverted test.
    SendMessageW(w->toolbar, TB_HIDEBUTTON, TMCMD_LAYOUTBUTTON, MAKELPARAM(w->threeD ? FALSE : TRUE, 0));
    // Z has no meaning in the picture's plane.
    for (int32_t id : {TMCMD_OPT_LOCKMOVEZ, TMCMD_OPT_LOCKSIZEZ})
        SendMessageW(w->toolbar, TB_HIDEBUTTON, id, MAKELPARAM(w->threeD ? FALSE : TRUE, 0));
    // The composite button names the target's compositing mode.
    wchar_t mode[128] = L"Composite Mode";
    // With no target the text set above stays. On a negative result it is written again, as the
    // call may have touched the buffer.
    if (tTRACK* t = TrackMotionWnd_Target(w); t && Track_GetCompositeModeName(t, w->parent ? 1 : 0, mode, 128) < 0)
        wcscpy(mode, L"Composite Mode");
    info.pszText = mode;
    SendMessageW(w->toolbar, TB_SETBUTTONINFOW, TMCMD_COMPOSITEBUTTON, reinterpret_cast<LPARAM>(&info));
    SendMessageW(w->toolbar, TB_ENABLEBUTTON, TMCMD_COMPOSITEBUTTON, MAKELPARAM(bound ? TRUE : FALSE, 0));
}

// A box command: the box at the cursor against the lane's default one, one undo step.
void TrackMotionWnd_BoxCommand(tTRACKMOTIONWND* w, int32_t id)
{
    tTRACK* t = nullptr;
    tBOUNDINGEDITBOX b, d;
    if (!TrackMotionWnd_BoxAtCursor(w, &b, &t, false))
        return;
    const int32_t lane = TrackMotionWnd_Lane(w, t);
    // TrackMotionWnd_BoxMenu leaves these two out for such a lane; this check covers the command
    // arriving by another way.
    if (TrackMotionWnd_IsFxLane(lane) && (id == TMCMD_MATCHOUTPUT || id == TMCMD_SQUARE))
        return;
    // From here b is the box being edited and d only a source of default values.
    TrackMotion_DefaultBox(&d, w->project, w->parent ? 1 : 0, lane);
    switch (id) {
    case TMCMD_RESTOREBOX: b = d; break;
    case TMCMD_RESTOREROTATION:
        // Pivot and orientation go back together with the angle; size and centre stay as they are.
        b.rotation = d.rotation;
        b.pivot = d.pivot;
        b.orientation = d.orientation;
        break;
    case TMCMD_RESTORESIZE: b.size = d.size; break;
    case TMCMD_RESTORECENTER: b.centre = d.centre; break;
    // A flip is a negative size, so flipping twice gives the first box again.
    case TMCMD_FLIPH: b.size.x = -b.size.x; break;
    case TMCMD_FLIPV: b.size.y = -b.size.y; break;
    case TMCMD_MATCHOUTPUT:
    case TMCMD_SQUARE: {
        // u is the wanted width divided by height: 1 for a square, else the default box's ratio,
        // for example 1920 / 1080 = 1.78. A default height of practically zero falls back to 1
        // instead of dividing.
        const double u = id == TMCMD_SQUARE ? 1.0 : std::fabs(d.size.y) > 1e-12 ? std::fabs(d.size.x / d.size.y) : 1.0;
        // The shorter side is kept and the other computed from it, while copysign preserves a
        // flip. With u = 1, 400 by -300 becomes 300 by -300; with u = 2, 400 by 300 becomes 600 by
        // 300, so the box can also grow.
        if (std::fabs(b.size.y) > std::fabs(b.size.x))
            b.size.y = std::copysign(std::fabs(b.size.x) / u, b.size.y);
        else
            b.size.x = std::copysign(u * std::fabs(b.size.y), b.size.x);
        break;
    }
    default:
        // An unknown id leaves before the edit is opened, so it makes no undo step.
        return;
    }
    // The store has to lie between begin and end; if the edit can't begin, the box stays
    // unchanged.
    if (NK_FAILED(TrackMotionWnd_BeginEdit(w, EDITKIND_TRACKMOTIONCHANGE)))
        return;
    TrackMotionWnd_StoreBox(w, b, false);
    TrackMotionWnd_EndEdit(w);
}

// The box menu of the workspace (pane -1) or of a view: a view's own items come first.
int32_t TrackMotionWnd_BoxMenu(tTRACKMOTIONWND* w, int pane, POINT at)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    // The sign is tested before pane is used as an index into w->panes.
    if (pane >= 0) {
        AppendMenuW(menu, MF_STRING, TMCMD_RESTOREVIEW, L"Restore View");
        if (w->panes[pane].view == MVV_PERSPECTIVE)
            AppendMenuW(menu, MF_STRING, TMCMD_MATCHCAMERA, L"Match Camera View");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    const struct { int32_t id; const wchar_t* text; } items[] = {
        {TMCMD_RESTOREBOX, L"Restore Box"},       {TMCMD_RESTOREROTATION, L"Restore Rotation"},
        {TMCMD_RESTORESIZE, L"Restore Size"},     {TMCMD_RESTORECENTER, L"Restore Center"},
        {0, nullptr},
        {TMCMD_FLIPH, L"Flip Horizontal"},        {TMCMD_FLIPV, L"Flip Vertical"},
        {TMCMD_MATCHOUTPUT, L"Match Output Aspect"}, {TMCMD_SQUARE, L"Make Square Aspect"},
    };
    // A shadow or glow box follows the Position box's aspect: it has none of its own to match.
    const bool fx = TrackMotionWnd_IsFxLane(TrackMotionWnd_Lane(w, TrackMotionWnd_Target(w)));
    // The entry with id 0 becomes the separator and passes the filter on all lanes.
    for (const auto& i : items)
        if (!fx || (i.id != TMCMD_MATCHOUTPUT && i.id != TMCMD_SQUARE))
            AppendMenuW(menu, i.id ? MF_STRING : MF_SEPARATOR, i.id, i.text);
    // The command is returned and not carried out here; 0 means that nothing was chosen.
    const int32_t id = TrackMotionWnd_TrackMenu(menu, at, w->main);
    DestroyMenu(menu);
    return id;
}
