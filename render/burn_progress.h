// The burn progress window (dialog 176) and the progress object burns and their renders report to.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

// The window: modeless, with a meter of the range and Cancel when asked. Each setter returns the
// window's cancel flag (1 without a window).
HWND BurnProgressDlg_Create(HWND owner, const wchar_t* text, int64_t range, int showCancel);
int  BurnProgressDlg_SetRange(HWND dialog, int64_t range);
int  BurnProgressDlg_SetPos(HWND dialog, int64_t position);
int  BurnProgressDlg_SetBufferRange(HWND dialog, int64_t range);
int  BurnProgressDlg_SetBufferPos(HWND dialog, int64_t position);
void BurnProgressDlg_Destroy(HWND dialog);

// The progress object: made with one reference and its window (range 100, Cancel shown); the last
// Release closes the window. The setters answer QueryCancel: 0 to go on, NK_E_CANCELLED once the
// user confirmed Cancel (asked once; a progress made cancelled does not ask).
class CBurnProgress {
public:
    CBurnProgress(HWND owner, const wchar_t* text);
    ULONG AddRef();
    ULONG Release();
    void Begin();
    NKRESULT SetText(const wchar_t* text);
    NKRESULT SetTotal(int64_t total);
    NKRESULT SetPosition(int64_t position);   // the total and position count milliseconds
    NKRESULT SetBufferTotal(int64_t total);
    NKRESULT SetBufferLevel(int64_t level);
    NKRESULT QueryCancel();
    // 1 while the burn runs, 0 once done; the kept result.
    int GetState(NKRESULT* result) const;
    void SetDone(NKRESULT result);
    void SetCancelled(bool cancelled) { m_cancelled = cancelled; }
    HWND Window() const { return m_dialog; }

private:
    ~CBurnProgress();
    LONG m_refs = 1;
    HWND m_dialog = nullptr;
    wchar_t m_text[257] = {};
    int64_t m_position = 0, m_total = 0, m_bufferPosition = 0, m_bufferTotal = 0;
    bool m_done = false, m_cancelled = false;
    NKRESULT m_result = 0;
};
