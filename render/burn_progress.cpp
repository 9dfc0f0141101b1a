// The burn progress window: a status line, a percentage meter, the time left, the drive's write
// buffer and Cancel, driven through a progress object the burners report to. Cancelling asks first:
// an interrupted burn can ruin the disc.
#include "render/burn_progress.h"
#include "render/cd_internal.h"

#include "framework/helpers.h"

#include <cstdio>
#include <cstring>

#include "resources/cd_res.h"
#include "resources/render_res.h"
#include "timeline/window_hooks.h"

namespace {

// Runs a modeless progress dialog and the counted object that long jobs report to. The record
// below hangs on the dialog's DWLP_USER slot and joins the two sides: pressing Cancel only sets
// its cancel flag, the window's setters return that flag, and CBurnProgress::QueryCancel turns it
// into a question and, after Yes, into NK_E_CANCELLED. A click is noticed only while the window's
// thread dispatches messages, which the setters do not do. SetTotal must come before SetPosition,
// and SetBufferTotal before SetBufferLevel, since values are cut to the total set last.
struct tBPDATA {
    HWND hwnd;
    int64_t position, range, bufferPosition, bufferRange;
    int cancel;
    int showCount;
};

// Null before the record is attached and after BurnProgressDlg_Destroy has detached it; the
// window's setters then answer 1, while QueryCancel answers 0.
tBPDATA* DataOf(HWND dlg)
{
    return dlg ? reinterpret_cast<tBPDATA*>(GetWindowLongPtrW(dlg, DWLP_USER)) : nullptr;
}

INT_PTR CALLBACK BurnProgressProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        HFONT font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        SendDlgItemMessageW(dlg, IDC_BP_METER, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        ShowWindow(GetDlgItem(dlg, IDC_BP_LEFTLABEL), SW_HIDE);
        ShowWindow(GetDlgItem(dlg, IDC_BP_LEFT), SW_HIDE);
        ShowWindow(GetDlgItem(dlg, IDCANCEL), lp ? SW_SHOW : SW_HIDE);
        Dlg_CenterOverOwner(dlg);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL) {
            // The window stays open; the decision is left to QueryCancel, which may still clear
            // the flag.
            if (tBPDATA* d = DataOf(dlg))
                d->cancel = 1;
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// The meter's text and position: position * 100 / range percent (a range of 0 counts as 1).
void ShowMeter(HWND meter, int64_t position, int64_t range)
{
    const int64_t r = range > 0 ? range : 1;
    // Multiplied before dividing, or every position below the range would give 0; 1 of 3 shows 33.
    // The text can go above 100 unless the caller limits the position, as CBurnProgress does.
    const int percent = static_cast<int>(position * 100 / r);
    wchar_t text[16];
    swprintf(text, 16, L"%d %%", percent);
    SetWindowTextW(meter, text);
    SendMessageW(meter, DONEBAR_SETPOS, static_cast<WPARAM>(percent), 0);
}

int SetMeterRange(HWND dlg, int meter, int64_t* pos, int64_t* range, int64_t value)
{
    tBPDATA* d = DataOf(dlg);
    if (!d)
        return 1;
    *range = value;
    *pos = 0;
    HWND m = GetDlgItem(dlg, meter);
    // The control runs from 0 to 100 whatever the range, because MAKELPARAM carries only 16 bits a
    // side and the ranges are 64-bit.
    SendMessageW(m, DONEBAR_SETRANGE, 0, MAKELPARAM(0, 100));
    ShowMeter(m, 0, value);
    InvalidateRect(m, nullptr, TRUE);
    return d->cancel;
}

int SetMeterPos(HWND dlg, int meter, int64_t* pos, int64_t range, int64_t value)
{
    tBPDATA* d = DataOf(dlg);
    if (!d)
        return 1;
    *pos = value;
    ShowMeter(GetDlgItem(dlg, meter), value, range);
    return d->cancel;
}

} // namespace

HWND BurnProgressDlg_Create(HWND owner, const wchar_t* text, int64_t range, int showCancel)
{
    DoneBar_Register();
    HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_BURNPROGRESS), owner, BurnProgressProc,
                                  showCancel ? 1 : 0);
    if (!dlg)
        return nullptr;
    // LPTR zeroes the record, so no cancel is pending at first. WM_INITDIALOG has already run
    // without it.
    auto* d = static_cast<tBPDATA*>(LocalAlloc(LPTR, sizeof(tBPDATA)));
    if (!d) {
        DestroyWindow(dlg);
        return nullptr;
    }
    d->hwnd = dlg;
    SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(d));
    SetDlgItemTextW(dlg, IDC_BP_STATUS, text ? text : L"");
    SetDlgItemTextW(dlg, IDC_BP_METER, L"");
    BurnProgressDlg_SetRange(dlg, range);
    ShowWindow(dlg, SW_SHOW);
    return dlg;
}

int BurnProgressDlg_SetRange(HWND dlg, int64_t range)
{
    tBPDATA* d = DataOf(dlg);
    return d ? SetMeterRange(dlg, IDC_BP_METER, &d->position, &d->range, range) : 1;
}

int BurnProgressDlg_SetPos(HWND dlg, int64_t position)
{
    tBPDATA* d = DataOf(dlg);
    return d ? SetMeterPos(dlg, IDC_BP_METER, &d->position, d->range, position) : 1;
}

int BurnProgressDlg_SetBufferRange(HWND dlg, int64_t range)
{
    tBPDATA* d = DataOf(dlg);
    return d ? SetMeterRange(dlg, IDC_BP_BUFFER, &d->bufferPosition, &d->bufferRange, range) : 1;
}

int BurnProgressDlg_SetBufferPos(HWND dlg, int64_t position)
{
    tBPDATA* d = DataOf(dlg);
    return d ? SetMeterPos(dlg, IDC_BP_BUFFER, &d->bufferPosition, d->bufferRange, position) : 1;
}

void BurnProgressDlg_Destroy(HWND dlg)
{
    if (!dlg)
        return;
    tBPDATA* d = DataOf(dlg);
    // Detached before the window goes, so that messages during DestroyWindow find no record; the
    // memory is freed last.
    SetWindowLongPtrW(dlg, DWLP_USER, 0);
    DestroyWindow(dlg);
    if (d)
        LocalFree(d);
}

// ---- The progress object ----

CBurnProgress::CBurnProgress(HWND owner, const wchar_t* text)
{
    // The dialog can fail to open; m_dialog is then null, QueryCancel answers 0 and the job runs
    // on without a window.
    m_dialog = BurnProgressDlg_Create(owner, text, 100, 1);
    lstrcpynW(m_text, text ? text : L"", 257);
}

CBurnProgress::~CBurnProgress()
{
    BurnProgressDlg_Destroy(m_dialog);
}

ULONG CBurnProgress::AddRef()
{
    return static_cast<ULONG>(++m_refs);
}

ULONG CBurnProgress::Release()
{
    // Kept in a local, since the member is gone after the delete.
    const LONG n = --m_refs;
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

void CBurnProgress::Begin()
{
    m_done = false;
    ShowWindow(GetDlgItem(m_dialog, IDC_BP_LEFTLABEL), SW_SHOW);
    ShowWindow(GetDlgItem(m_dialog, IDC_BP_LEFT), SW_SHOW);
}

NKRESULT CBurnProgress::SetText(const wchar_t* text)
{
    lstrcpynW(m_text, text ? text : L"", 257);
    SetDlgItemTextW(m_dialog, IDC_BP_STATUS, m_text);
    return QueryCancel();
}

NKRESULT CBurnProgress::SetTotal(int64_t total)
{
    m_position = 0;
    m_total = total;
    BurnProgressDlg_SetRange(m_dialog, total);
    return QueryCancel();
}

NKRESULT CBurnProgress::SetPosition(int64_t position)
{
    m_position = position > m_total ? m_total : position;
    // What is left is shown as minutes and seconds (the total counts milliseconds).
    const int64_t left = (m_total - m_position) / 1000;
    wchar_t text[32];
    // With a total of 200000 and a position of 74500, 125500 ms are left: 125 whole seconds, shown
    // as 02:05, while the meter reads 37 %.
    swprintf(text, 32, L"%02ld:%02ld", static_cast<long>(left / 60), static_cast<long>(left % 60));
    SetDlgItemTextW(m_dialog, IDC_BP_LEFT, text);
    BurnProgressDlg_SetPos(m_dialog, m_position);
    return QueryCancel();
}

// Unlike SetTotal, this and SetBufferLevel answer 0 without asking about Cancel.
NKRESULT CBurnProgress::SetBufferTotal(int64_t total)
{
    ShowWindow(GetDlgItem(m_dialog, IDC_BP_BUFFERLABEL), SW_SHOW);
    ShowWindow(GetDlgItem(m_dialog, IDC_BP_BUFFER), SW_SHOW);
    m_bufferPosition = 0;
    m_bufferTotal = total;
    BurnProgressDlg_SetBufferRange(m_dialog, total);
    return 0;
}

NKRESULT CBurnProgress::SetBufferLevel(int64_t level)
{
    m_bufferPosition = level > m_bufferTotal ? m_bufferTotal : level;
    BurnProgressDlg_SetBufferPos(m_dialog, m_bufferPosition);
    return 0;
}

NKRESULT CBurnProgress::QueryCancel()
{
    tBPDATA* d = DataOf(m_dialog);
    // Without a click pending the answer is 0, even if SetCancelled has set m_cancelled.
    if (!d || !d->cancel)
        return 0;
    // The cancel flag stays set after Yes, so later calls end here and the question is not
    // repeated.
    if (m_cancelled)
        return NK_E_CANCELLED;
    wchar_t text[512] = {};
    if (!WindowHook_LoadString(IDS_CD_CANCELWARNING, text, 512))
        lstrcpynW(text, L"Warning: If you cancel this operation, you will most likely end up with an unusable CD.\n\nAre "
                        L"you sure you want to cancel?", 512);
    wchar_t title[64] = {};
    if (!WindowHook_LoadString(1, title, 64))
        lstrcpynW(title, L"Tovin", 64);
    // No is the default button. The box has no owner, so the dialog stays usable, and a No also
    // drops clicks made meanwhile.
    if (MessageBoxW(nullptr, text, title, MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2) != IDYES) {
        d->cancel = 0;
        return 0;
    }
    if (!WindowHook_LoadString(IDS_CD_CANCELED, text, 512))
        lstrcpynW(text, L"Canceled. Waiting for drive...", 512);
    SetDlgItemTextW(m_dialog, IDC_BP_STATUS, text);
    m_cancelled = true;
    return NK_E_CANCELLED;
}

// The result has meaning only once 0 is returned; before that it is the initial 0 or that of an
// earlier run, as Begin does not reset it.
int CBurnProgress::GetState(NKRESULT* result) const
{
    if (result)
        *result = m_result;
    return m_done ? 0 : 1;
}

void CBurnProgress::SetDone(NKRESULT result)
{
    m_result = result;
    m_done = true;
}
