// Clean Up Prerendered Video: deletes the current project's inactive prerendered files, all of
// them, or the active ones within the time selection.
#include <windows.h>

#include "editing/main_timeline.h"
#include "mediapool/mediapool.h"
#include "model/app_state.h"
#include "resources/preview_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "video/prerender_cache.h"
#include "video/video.h"

namespace {

HWND s_Open;   // the one dialog that may be open

// Runs for the dialog's whole life. The pointer in DWLP_USER is null until WM_INITDIALOG stores
// it, so messages sent earlier find no choice to write to.
INT_PTR CALLBACK CleanUpProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int* choice = reinterpret_cast<int*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        s_Open = dialog;
        CheckRadioButton(dialog, IDC_PC_INACTIVE, IDC_PC_SELECTION, IDC_PC_INACTIVE);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PC_INACTIVE:
        case IDC_PC_ALL:
        case IDC_PC_SELECTION:
            if (choice)
                *choice = LOWORD(wParam);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        default:
            break;
        }
        break;
    case WM_DESTROY:
        // Cleared here whichever way the dialog ends, so that the next request opens a new one.
        if (s_Open == dialog)
            s_Open = nullptr;
        break;
    default:
        break;
    }
    return FALSE;
}

} // namespace

NKRESULT PrerenderCache_CleanUpDialog(HWND owner)
{
    // The modal loop still dispatches other messages, so this function can be entered again while
    // the first call waits in DialogBoxParamW. That first call then gets IDCANCEL.
    if (s_Open) {
        // A second request closes the open one.
        EndDialog(s_Open, IDCANCEL);
        return NK_E_PRERENDERCANCEL;
    }
    // Has to match the button that WM_INITDIALOG checks: checking it in code sends no click, so OK
    // on an untouched dialog returns this value.
    int choice = IDC_PC_INACTIVE;
    HWND focus = GetFocus();
    const INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PRERENDERCLEANUP), owner,
                                      CleanUpProc, reinterpret_cast<LPARAM>(&choice));
    // The window that had the focus may have been destroyed while the dialog ran.
    if (focus && IsWindow(focus))
        SetFocus(focus);
    if (r == -1)
        return static_cast<NKRESULT>(0x8004E00F);
    if (r != IDOK)
        return NK_E_PRERENDERCANCEL;
    // Read after the dialog, during which the current project may have changed or closed.
    tPROJECT* project = g_CurrentProject;
    if (!project)
        return NK_S_FALSE;
    NKRESULT hr = NK_S_OK;
    switch (choice) {
    case IDC_PC_ALL: {
        // Without a track view the range is in effect unbounded; half the maximum leaves room for
        // a start to be added.
        const int64_t length = g_MainTrackView ? TrackView_GetTimelineLength(g_MainTrackView) : INT64_MAX / 2;
        hr = PrerenderCache_DeleteRange(project, 0, length);
        // A failed range deletion skips this second step, and its result is the one returned.
        if (NK_SUCCEEDED(hr))
            hr = PrerenderCache_DeleteInactive(project);
        break;
    }
    case IDC_PC_SELECTION: {
        int64_t start = 0, length = 0;
        if (g_MainTrackView)
            TrackView_GetSelectionRange(g_MainTrackView, &start, &length);
        hr = PrerenderCache_DeleteRange(project, start, length);
        break;
    }
    default:
        hr = PrerenderCache_DeleteInactive(project);
        break;
    }
    // Files went from the disk: a folder the Explorer shows may have changed.
    Explorer_NotifyPathChanged(L"");
    return hr;
}
