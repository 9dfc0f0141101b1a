// The timeline view's services to the frame and the dispatcher, until the view itself is built:
// preparation succeeds, queries answer "nothing there", actions answer "not implemented".
#include "timeline/timeline.h"

#include "notbuilt.h"

tTRACKVIEW* g_MainTrackView;

namespace {

const wchar_t kTrackViewClass[] = L"Quorvane_TrackView";

LRESULT CALLBACK TrackViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_WINDOW));
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool s_Registered;

} // namespace

int TrackView_RegisterClass(HINSTANCE instance)
{
    if (s_Registered)
        return 1;
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = TrackViewWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kTrackViewClass;
    ATOM atom = RegisterClassExW(&wc);
    s_Registered = atom != 0;
    return atom;
}

int TrackView_FreeSharedResources(HINSTANCE instance)
{
    if (s_Registered) {
        UnregisterClassW(kTrackViewClass, instance);
        s_Registered = false;
    }
    return 1;
}

NKRESULT TrackView_TransportPlay(tTRACKVIEW*, int) { return Service_NotBuilt(); }
NKRESULT TrackView_TransportStop(tTRACKVIEW*, void*) { return Service_NotBuilt(); }
NKRESULT TrackView_TransportPlayStop(tTRACKVIEW*, int) { return Service_NotBuilt(); }
NKRESULT TrackView_TransportPlayStopKeep(tTRACKVIEW*) { return Service_NotBuilt(); }
NKRESULT TrackView_TransportRecord(tTRACKVIEW*, int) { return Service_NotBuilt(); }
NKRESULT TrackView_NudgeCursor(tTRACKVIEW*, int, int, int) { return Service_NotBuilt(); }
NKRESULT TrackView_SetCursor(tTRACKVIEW*, int64_t, int) { return Service_NotBuilt(); }
NKRESULT TrackView_ShowCursor(tTRACKVIEW*, int) { return Service_NotBuilt(); }
NKRESULT TrackView_ToggleLoop(tTRACKVIEW*) { return Service_NotBuilt(); }
bool TrackView_IsLoopOn(tTRACKVIEW*) { return false; }
int TrackView_GetTool(tTRACKVIEW*) { return 0; }
NKRESULT TrackView_FocusPane(tTRACKVIEW*, void*) { return Service_NotBuilt(); }
int TrackView_GetFocusPaneIndex(tTRACKVIEW*) { return 0; }
NKRESULT TrackView_InvalidateAll(tTRACKVIEW*, int) { return NK_S_FALSE; }
NKRESULT TrackView_Refresh(tTRACKVIEW*) { return NK_S_FALSE; }

void TrackView_GetSelection(tTRACKVIEW*, int64_t* cursor, int64_t* length)
{
    if (cursor)
        *cursor = 0;
    if (length)
        *length = 0;
}

bool CdLayout_CanInsertTrackIndex(tTRACKVIEW*) { return false; }
bool CdLayout_CanInsertTrackRegion(tTRACKVIEW*) { return false; }
