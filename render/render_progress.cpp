// The render progress dialog: shown while the frame is covered for a render job, it follows the
// queue's progress with the elapsed and remaining time and cancels the running job; after the last
// file it can wait with Open, Open Folder and Close.
#include "render/render_job.h"
#include "framework/helpers.h"
#include "render/device_render.h"

#include <commctrl.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "resources/render_res.h"
#include "timeline/window_hooks.h"

namespace {

// The one progress dialog, null while none is shown. It and the variables below describe a single
// job at a time: Notify resets most of them when a job's dialog opens, and Refresh, ProgressProc
// and RenderProgress_Complete read them.
HWND s_Dialog;
// Compared with the job of each tick, so that another job's progress does not reach this dialog.
tRENDERJOB* s_Job;
bool s_Plain;       // a job of another kind: no file to open, nothing to wait for
// Not reset for a new job: the user's choice carries over from one render to the next.
int s_CloseWhenDone;
// Once set, Refresh leaves the texts and bars alone and the cancel button ends the wait instead of
// cancelling the job.
int s_Complete;
// The id of the button that ended the wait, 0 while waiting.
int s_ModalDone;
// The percent last seen and the elapsed time at which it changed; the remaining time is worked out
// from this pair.
int s_LastProgress = -1;
int64_t s_LastElapsed;
DWORD s_LastRefresh;
bool s_Refreshed;

const wchar_t kDoneBarClass[] = L"NkKrn_DoneBar_Class";

// The done bar: a 0-100 position drawn as a filled part of its client area.
LRESULT CALLBACK DoneBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case DONEBAR_SETRANGE:
        SetWindowLongPtrW(hwnd, 4, lParam);
        // No erase is asked for, since WM_PAINT fills the whole client area in two parts.
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case DONEBAR_SETPOS:
        SetWindowLongPtrW(hwnd, 0, static_cast<LONG_PTR>(wParam));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_USER + 100:   // the position, for whoever asks
        return GetWindowLongPtrW(hwnd, 0);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        const LONG_PTR range = GetWindowLongPtrW(hwnd, 4);
        // An upper end not above the lower one is replaced by lo + 100, which also keeps the
        // division below from dividing by zero.
        const int lo = LOWORD(range), hi = HIWORD(range) > lo ? HIWORD(range) : lo + 100;
        int pos = static_cast<int>(GetWindowLongPtrW(hwnd, 0));
        // Clamped so that the filled part stays inside the client area.
        pos = pos < lo ? lo : pos > hi ? hi : pos;
        RECT done = r;
        // With a width of 200, a range of 0 to 100 and position 25, the filled part is 50 pixels
        // wide.
        done.right = r.left + (r.right - r.left) * (pos - lo) / (hi - lo);
        FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
        RECT rest = r;
        rest.left = done.right;
        FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
        EndPaint(hwnd, &ps);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterDoneBar()
{
    WNDCLASSW wc = {};
    // A second registration would fail, so a class already known is left as it is and this can be
    // called before each dialog.
    if (GetClassInfoW(GetModuleHandleW(nullptr), kDoneBarClass, &wc))
        return;
    wc.lpfnWndProc = DoneBarProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = kDoneBarClass;
    RegisterClassW(&wc);
}

// Times are in units of 100 ns: 36,610,000,000 is 3661 seconds, shown as 01:01:01. The buffer must
// hold 32 characters.
void TimeText(wchar_t* out, int64_t hundredNs)
{
    int64_t s = hundredNs / 10000000;
    _snwprintf(out, 32, L"%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
               static_cast<int>(s % 60));
    out[31] = 0;
}

// A job without outputs in its request falls back on the path in its head.
const wchar_t* FirstPath(tRENDERJOB* job)
{
    return job->request.pOutputs ? job->request.pOutputs->szPath : job->head.path;
}

void Refresh(HWND dlg, tJOBQUEUE* q, tBGJOB* job)
{
    // Tested before the time limit below, so a cancel shows at once. If the dialog is already
    // waiting after completion, the message sent here ends that wait.
    if (Job_IsCancelled(job)) {
        wchar_t text[128] = L"Render cancelled by user";
        WindowHook_LoadString(IDS_RENDER_CANCELLED, text, 128);
        SetDlgItemTextW(dlg, IDC_RP_STATUS, text);
        if (s_Complete)
            SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (s_Complete)
        return;
    const DWORD now = GetTickCount();
    // At most about one refresh a second. The unsigned difference stays right when the tick count
    // wraps, and s_Refreshed lets a new dialog's first refresh through.
    if (s_Refreshed && now - s_LastRefresh < 950)
        return;
    s_Refreshed = true;
    s_LastRefresh = now;
    tJOBSTATUS st = {};
    if (!q || !GetJobStatus(q, &st))
        return;
    const int p = st.progress;
    const uint32_t n = st.total ? st.total : 1, d = st.done;
    // The share of the whole queue that is done: with 4 jobs, 1 finished and the current one at 50
    // percent, (50 + 100) / 400 = 0.375.
    const double f = (p + 100.0 * d) / (100.0 * n);
    // Milliseconds times 10000 give the 100 ns units TimeText takes.
    int64_t elapsed = d < n ? static_cast<int64_t>(now - st.startTick) * 10000 : 0;
    if (d > 0)
        elapsed += static_cast<int64_t>(st.busyTime) * 10000;
    // Progress moves in whole percents. Keeping the time of the last step holds the estimated
    // total steady between steps, so the remaining time counts down and does not grow.
    if (p != s_LastProgress) {
        s_LastProgress = p;
        s_LastElapsed = elapsed;
    }
    // Below 4 percent the share is too coarse to divide by, so the total is taken as 25 times the
    // elapsed time. Later, a step to 0.25 at 60 seconds gives a total of 240 and 180 left; ten
    // seconds on, with no new step, 170 are left.
    const double total = f < 0.04 ? elapsed * 25.0 : f < 1 ? s_LastElapsed / f : 0.0;
    int64_t left = static_cast<int64_t>(total) - elapsed;
    if (left < 0)
        left = 0;
    wchar_t text[300];
    TimeText(text, elapsed);
    SetDlgItemTextW(dlg, IDC_RP_ELAPSED, text);
    TimeText(text, left);
    SetDlgItemTextW(dlg, IDC_RP_LEFT, text);
    SendDlgItemMessageW(dlg, IDC_RP_BAR, DONEBAR_SETPOS, static_cast<WPARAM>(p), 0);
    // The second bar shows the whole queue and may be absent from the dialog. The added half
    // rounds: 0.375 gives 38.1, so position 38.
    if (GetDlgItem(dlg, IDC_RP_BAR2))
        SendDlgItemMessageW(dlg, IDC_RP_BAR2, DONEBAR_SETPOS, static_cast<WPARAM>(f * 100 + 0.1 + 0.5), 0);
    text[0] = 0;
    if (job->text)
        job->text(job, text, 300);
    SetDlgItemTextW(dlg, IDC_RP_STATUS, text);
}

void Open(HWND dlg, tRENDERJOB* job, bool folder)
{
    wchar_t path[MAX_PATH];
    wcsncpy(path, FirstPath(job), MAX_PATH - 1);
    path[MAX_PATH - 1] = 0;
    // Cutting after the last backslash turns "D:\out\mix.wav" into "D:\out\", which opens the
    // folder.
    if (folder) {
        wchar_t* name = wcsrchr(path, L'\\');
        if (name)
            name[1] = 0;
    }
    HWND owner = WindowHook_FrameWindow();
    const INT_PTR r = reinterpret_cast<INT_PTR>(ShellExecuteW(owner, nullptr, path, nullptr, nullptr, SW_SHOWDEFAULT));
    // ShellExecute reports success with a value above 32. Only a file that does not open gets a
    // message; a folder fails silently.
    if (r <= 32 && !folder) {
        wchar_t text[400] = L"";
        WindowHook_LoadString(IDS_RENDER_OPENFAILED, text, 400);
        MessageBoxW(dlg, text, L"Render", MB_OK | MB_ICONINFORMATION);
    }
}

INT_PTR CALLBACK ProgressProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // For a plain job this is not really a render job, so s_Plain must be tested before its
        // fields are read. Notify sets s_Plain before creating the dialog because this message
        // arrives during creation.
        tRENDERJOB* job = reinterpret_cast<tRENDERJOB*>(lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        HWND frame = WindowHook_FrameWindow();
        if (frame) {
            RECT c, d;
            GetClientRect(frame, &c);
            // The dialog is placed in screen coordinates, so the frame's client area is converted
            // to them first.
            MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&c), 2);
            GetWindowRect(dlg, &d);
            const int w = d.right - d.left, h = d.bottom - d.top;
            SetWindowPos(dlg, nullptr, (c.left + c.right - w) / 2, (c.top + c.bottom - h) / 3, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        for (int bar : {IDC_RP_BAR, IDC_RP_BAR2}) {
            if (GetDlgItem(dlg, bar)) {
                SendDlgItemMessageW(dlg, bar, DONEBAR_SETRANGE, 0, MAKELPARAM(0, 100));
                SendDlgItemMessageW(dlg, bar, DONEBAR_SETPOS, 0, 0);
            }
        }
        // Only a render that waits at the end gets the extra buttons. They start disabled, as the
        // file is not finished; with several outputs Open is hidden, since there is no single file
        // to open.
        if (job && !s_Plain && job->bCompletionWait) {
            const bool one = job->request.nOutputs <= 1;
            EnableWindow(GetDlgItem(dlg, IDC_RP_OPEN), FALSE);
            if (!one)
                ShowWindow(GetDlgItem(dlg, IDC_RP_OPEN), SW_HIDE);
            EnableWindow(GetDlgItem(dlg, IDC_RP_OPENFOLDER), FALSE);
            CheckDlgButton(dlg, IDC_RP_CLOSEWHENDONE, s_CloseWhenDone ? BST_CHECKED : BST_UNCHECKED);
        } else {
            ShowWindow(GetDlgItem(dlg, IDC_RP_OPEN), SW_HIDE);
            ShowWindow(GetDlgItem(dlg, IDC_RP_OPENFOLDER), SW_HIDE);
            ShowWindow(GetDlgItem(dlg, IDC_RP_CLOSEWHENDONE), SW_HIDE);
        }
        return TRUE;
    }
    case WM_RENDERPROGRESS_COMPLETE: {
        tRENDERJOB* job = reinterpret_cast<tRENDERJOB*>(GetWindowLongPtrW(dlg, DWLP_USER));
        // Set before the early returns, so Refresh stops and the cancel button changes its meaning
        // for every kind of job.
        s_Complete = 1;
        if (!job || s_Plain)
            return TRUE;
        // Stored even when the dialog will not wait: the state tells that the dialog has finished
        // with the render, not that the user has closed it.
        job->nUiState.store(1);
        if (!job->bCompletionWait)
            return TRUE;
        EnableWindow(GetDlgItem(dlg, IDC_RP_OPEN), job->request.nOutputs <= 1);
        EnableWindow(GetDlgItem(dlg, IDC_RP_OPENFOLDER), TRUE);
        SetDlgItemTextW(dlg, IDCANCEL, L"Close");
        wchar_t format[128] = L"Rendering complete: %s", text[400];
        WindowHook_LoadString(IDS_RENDER_COMPLETE, format, 128);
        const wchar_t* path = FirstPath(job);
        const wchar_t* name = wcsrchr(path, L'\\');
        // _snwprintf writes no terminator when the text fills the buffer, hence the one set after
        // it.
        _snwprintf(text, 400, format, name ? name + 1 : path);
        text[399] = 0;
        SetDlgItemTextW(dlg, IDC_RP_STATUS, text);
        SendDlgItemMessageW(dlg, IDC_RP_BAR, DONEBAR_SETPOS, 100, 0);
        if (GetDlgItem(dlg, IDC_RP_BAR2))
            SendDlgItemMessageW(dlg, IDC_RP_BAR2, DONEBAR_SETPOS, 100, 0);
        // Nothing is left: the last estimate (refreshed about once a second) no longer stands.
        TimeText(text, 0);
        SetDlgItemTextW(dlg, IDC_RP_LEFT, text);
        return TRUE;
    }
    case WM_COMMAND: {
        tRENDERJOB* job = reinterpret_cast<tRENDERJOB*>(GetWindowLongPtrW(dlg, DWLP_USER));
        switch (LOWORD(wParam)) {
        case IDCANCEL:
            // The same button has two roles: it cancels the running job while rendering, and once
            // complete it only ends the loop in RenderProgress_Complete.
            if (s_Complete)
                s_ModalDone = IDCANCEL;
            else
                CancelRunningJob();
            return TRUE;
        case IDC_RP_OPEN:
        case IDC_RP_OPENFOLDER:
            if (job && !s_Plain)
                Open(dlg, job, LOWORD(wParam) == IDC_RP_OPENFOLDER);
            // Opening the file or folder also ends the wait, so the dialog does not stay behind
            // the opened window.
            s_ModalDone = LOWORD(wParam);
            return TRUE;
        case IDC_RP_CLOSEWHENDONE:
            s_CloseWhenDone = IsDlgButtonChecked(dlg, IDC_RP_CLOSEWHENDONE) == BST_CHECKED;
            return TRUE;
        }
        break;
    }
    case WM_DESTROY:
        // Clearing the handle here ends the wait loop and makes later ticks skip the dialog,
        // however it was destroyed.
        if (s_Dialog == dlg)
            s_Dialog = nullptr;
        break;
    }
    return FALSE;
}

} // namespace

namespace {

// Drives the dialog through a job's life: begin creates it, ticks refresh it, end destroys it.
// With plain set, the job is used only through its tBGJOB head.
void Notify(tJOBQUEUE* queue, tBGJOB* head, int code, bool plain)
{
    if (!WindowHook_FrameOpen())
        return;
    tRENDERJOB* job = reinterpret_cast<tRENDERJOB*>(head);
    switch (code) {
    case JOBNOTIFY_BEGINMODAL:
        // A dialog left from an earlier job goes first, while the old state still belongs to it.
        if (s_Dialog)
            DestroyWindow(s_Dialog);
        RegisterDoneBar();
        // The state must be in place before the dialog is created, since ProgressProc reads it
        // during creation.
        s_Job = job;
        s_Plain = plain;
        s_Complete = 0;
        s_ModalDone = 0;
        s_LastProgress = -1;
        s_Refreshed = false;
        // If creation fails, s_Dialog stays null: ticks are skipped and RenderProgress_Complete
        // returns without waiting.
        s_Dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_RENDERPROGRESS),
                                      WindowHook_FrameWindow(), ProgressProc, reinterpret_cast<LPARAM>(job));
        if (s_Dialog) {
            SetWindowPos(s_Dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
            if (plain && head->text) {
                // The job's title from the start, before the first refresh.
                wchar_t text[300] = L"";
                head->text(head, text, 300);
                SetDlgItemTextW(s_Dialog, IDC_RP_STATUS, text);
            }
            Refresh(s_Dialog, queue, head);
        }
        break;
    case JOBNOTIFY_ENDMODAL:
        if (s_Dialog)
            DestroyWindow(s_Dialog);
        s_Dialog = nullptr;
        s_Job = nullptr;
        break;
    case JOBNOTIFY_TICK:
        if (s_Dialog && s_Job == job)
            Refresh(s_Dialog, queue, head);
        break;
    }
}

} // namespace

void RenderProgress_Notify(tJOBQUEUE* queue, tBGJOB* head, int code)
{
    Notify(queue, head, code, false);
}

void DeviceRender_ProgressUi(tJOBQUEUE* queue, tBGJOB* job, int code)
{
    Notify(queue, job, code, true);
}

HWND RenderProgress_GetDialog()
{
    return s_Dialog;
}

void RenderProgress_SetCloseWhenDone(int close)
{
    s_CloseWhenDone = close ? 1 : 0;
}

void RenderProgress_Complete(tRENDERJOB* job)
{
    HWND dlg = s_Dialog;
    // Without a dialog for this job nobody can press a button, so the render is marked complete at
    // once and the caller goes on.
    if (!dlg || s_Job != job) {
        job->nUiState.store(1);
        return;
    }
    // Sent, not posted: the buttons and s_Complete must be up to date before the loop below takes
    // input.
    SendMessageW(dlg, WM_RENDERPROGRESS_COMPLETE, 0, 0);
    if (!job->bCompletionWait || s_CloseWhenDone)
        return;
    // The dialog waits for Close, Open or Open Folder; the frame stays covered meanwhile.
    s_ModalDone = 0;
    MSG m;
    // Ends when a button is chosen or when the dialog is destroyed or replaced, as messages
    // dispatched here can do either.
    while (!s_ModalDone && s_Dialog == dlg && IsWindow(dlg)) {
        const BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
            // A quit message taken by this loop is posted again, so that the program's main loop
            // also sees it and ends.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // Gives the dialog its keyboard handling, such as Tab and Escape; other messages are
        // dispatched as usual, so the rest of the program's windows keep working.
        if (!IsDialogMessageW(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
}

void DoneBar_Register()
{
    RegisterDoneBar();
}
