// The main timeline window and the editing commands, until timeline editing is built: the window
// exists in its place, the selection is read from the events' selected flags, the other queries
// answer "nothing to edit", commands answer "not implemented".
#include "editing/editing.h"

#include "include/event.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"
#include "notbuilt.h"
#include "model/app_state.h"
#include "timeline/window_hooks.h"

#include "resources/frame_res.h"

namespace {

LRESULT TimelineWndProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        RECT r;
        HDC dc = WindowHook_DockItemBeginFilledPaint(item, &ps, COLOR_WINDOW, &r);
        RECT ruler = {r.left, r.top, r.right, r.top + 22};
        FillRect(dc, &ruler, GetSysColorBrush(COLOR_BTNFACE));
        RECT edge = ruler;
        DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_BOTTOM);
        RECT header = {r.left, ruler.bottom, r.left + 180 < r.right ? r.left + 180 : r.right, r.bottom};
        FillRect(dc, &header, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &header, BDR_RAISEDINNER, BF_RIGHT);
        WindowHook_DockItemDrawEmptyText(item, dc, IDS_TIMELINE_EMPTY);
        EndPaint(WindowHook_DockItemWindow(item), &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetFocus(WindowHook_DockItemWindow(item));
        return 0;
    default:
        return DefWindowProcW(WindowHook_DockItemWindow(item), msg, wParam, lParam);
    }
}

const tDOCKITEMOPS kTimelineOps = {TimelineWndProc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

} // namespace

tDOCKITEM* TrackView_Create(tMAINFRAME* frame, uint32_t slot)
{
    wchar_t title[64];
    WindowHook_LoadString(IDS_TRACKS_TITLE, title, 64);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNA;
    wp.rcNormalPosition = {40, 20, 440, 320};
    return WindowHook_DockItemCreate(0x302, nullptr, &kTimelineOps, title, &wp, slot, 0, 0, nullptr);
}

NKRESULT TrackView_ForwardCommand(int, tTRACK*) { return Service_NotBuilt(); }
NKRESULT TrackView_InsertTrack(int, int) { return Service_NotBuilt(); }
NKRESULT TrackView_SetGridSpacing(tTRACKVIEW*, int64_t) { return NK_S_FALSE; }
NKRESULT TrackView_ClampToProject(tTRACKVIEW*, int) { return Service_NotBuilt(); }
bool TrackView_CanCopy(tTRACKVIEW*) { return false; }
bool TrackView_CanPaste(tTRACKVIEW*) { return false; }
bool TrackView_CanPasteAttributes(tTRACKVIEW*) { return false; }
bool TrackView_CanEditTimeSelection(tTRACKVIEW*) { return false; }

bool TrackView_CombineSelectedEventFlags(tTRACKVIEW*, uint32_t* orFlags, uint32_t* andFlags)
{
    // The selected flags of the current project's events hold the main timeline's selection.
    uint32_t any = 0, all = ~0u;
    int count = 0;
    tPROJECT* project = g_CurrentProject;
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

void TrackView_OnProjectChanged(uint32_t, uint32_t) {}

int EditDetails_InitModule(HINSTANCE) { return 1; }
void EditDetails_Cleanup(HINSTANCE) {}
NKRESULT EditDetails_Show(HWND, int) { return Service_NotBuilt(); }
void EditDetails_OnProjectChanged(tDOCKITEM*, uint32_t, uint32_t) {}
void CommandTemplates_Shutdown(HINSTANCE) {}
