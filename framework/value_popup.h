// What every value popup shares: the listener it reports to, the end flags it is built with, its
// focus-check message, the counter that lets one popup of a kind run at a time, and how it is built
// from a template in memory. User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/popupdlg.h"
#include "nklang.h"
#include "result.h"

// Codes a popup reports.
enum : int32_t {
    NKPOPUPCODE_TRACKING = 0,   // the value changed and the popup stays open
    NKPOPUPCODE_CHANGED = 1,    // a choice popup that stays open took a choice
    NKPOPUPCODE_COMMITTED = 2,  // the popup closed keeping the value, or a nested popup committed
    NKPOPUPCODE_CANCELLED = 3,  // the popup closed with Esc
};

// The one operation of a popup's listener: source is the reporting popup, cookie the number the
// listener gave when it opened it.
class INkPopupListener {
public:
    virtual void Notify(void* source, int32_t cookie, int32_t code) = 0;

protected:
    ~INkPopupListener() = default;
};

// Enter, Esc and Tab end a value popup; button releases outside it are ignored.
constexpr uint32_t NKPOPUP_VALUEFLAGS = 47;
static_assert((NKPOPUP_VALUEFLAGS & (NKPOPUP_ENDONENTER | NKPOPUP_ENDONESC | NKPOPUP_IGNORERELEASES |
                                     NKPOPUP_ENDONTAB)) == 43, "the value popups' end flags");

// Private messages of the value popups.
enum : UINT {
    NKPOPUPWM_FOCUSCHECK = 0x40C,  // posted after a nested popup reported: ends when the focus left
    NKPOPUPWM_DROP = 0x40D,        // the choice popup drops its list at once
};

// The UI font the popups and the cells write with.
enum : int { NKPOPUP_FONT = 100 };

// One popup of a kind at a time: the counter is raised while a popup runs.
class CNkPopupCounter {
public:
    explicit CNkPopupCounter(int32_t& counter) : m_rCounter(counter), m_bHeld(counter == 0)
    {
        if (m_bHeld)
            ++m_rCounter;
    }
    ~CNkPopupCounter()
    {
        if (m_bHeld)
            --m_rCounter;
    }
    CNkPopupCounter(const CNkPopupCounter&) = delete;
    CNkPopupCounter& operator=(const CNkPopupCounter&) = delete;
    bool Held() const { return m_bHeld; }

private:
    int32_t& m_rCounter;
    bool m_bHeld;
};

// What every value popup holds beside its dialog: whom it tells, the owner and cookie of its run,
// and where it shows (its parent's client coordinates for a child popup, the screen for a top-level
// one).
class CNkValuePopup : public CNkPopupDlg, public INkPopupListener {
public:
    CNkValuePopup();
    ~CNkValuePopup() override;
    // A popup that opens no other popup has nothing to listen to.
    void Notify(void* source, int32_t cookie, int32_t code) override;

    void* m_pOwner;                 // given at run
    int32_t m_nCookie;              // given at run; -1 until then
    INkPopupListener* m_pListener;  // null: nothing is reported
    RECT m_rcShown;
};

// The start of a run: the owner and cookie, where the popup shows (rect in the client coordinates
// of toScreenFrom, taken to the screen, or as it is without that window), and the end reason "from
// outside" until something ends it.
void ValuePopup_Begin(CNkValuePopup* popup, const RECT& rect, HWND toScreenFrom, void* owner, int32_t cookie);
// Tells the listener a code with the popup's cookie.
void ValuePopup_Tell(CNkValuePopup* popup, int32_t code);
// Tells the listener how the popup ended: cancelled for Esc, committed for every other reason.
void ValuePopup_TellEnd(CNkValuePopup* popup);
// A template header of a popup's style (WS_EX_CONTROLPARENT), and one of its items.
tNKDLGHEADER ValuePopup_Header(DWORD style);
tNKDLGITEM ValuePopup_Item(const wchar_t* className, DWORD style, int id);

// The popups' background (WM_CTLCOLORDLG): the framework's window-coloured brush.
HBRUSH ValuePopup_Background();
// Paints a popup that has a drop button: the background, then the drop arrow in the button's
// rectangle, pressed while the popup it drops is open.
void ValuePopup_PaintDropButton(HWND wnd, const RECT& button, bool pressed);

// Builds the template of a header and its items, creates the popup from it (a child of parent when
// the header's style has WS_CHILD, else a top-level popup without an owner) and frees the template.
// 0x8007000E when the template cannot be built; the dialog's code when it is not created.
[[nodiscard]] NKRESULT ValuePopup_Create(CNkPopupDlg* popup, const tNKDLGHEADER& header, const tNKDLGITEM* items,
                                         int32_t count, HWND parent, int controlId);
// Moves the popup window to a rectangle of its parent's client area (or of the screen) without
// activating it or changing its place in the Z order.
void ValuePopup_MoveTo(HWND popup, const RECT& rect);
// Whether the keyboard focus is the window or lies inside it.
bool ValuePopup_HasFocusWithin(HWND wnd);
// The focus check: a popup whose window no longer holds the focus ends (reason Enter); true then.
bool ValuePopup_CheckFocus(CNkPopupDlg* popup);
// The text rectangle of a value: rect centred vertically on one line of the framework font.
void ValuePopup_CentreOnLine(RECT* rect);
// Puts proc in front of a popup control's window procedure, the previous one kept in the window
// property "WndProc"; ValuePopup_CallPrevious hands a message on to it and, at WM_DESTROY, puts it
// back. False when the control cannot be subclassed.
bool ValuePopup_Subclass(HWND control, WNDPROC proc);
LRESULT ValuePopup_CallPrevious(HWND control, UINT msg, WPARAM wParam, LPARAM lParam);
