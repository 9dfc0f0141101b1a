// The colour popup: one colour button laid over a colour cell. The button's drop-down picker and
// Windows colour dialog change the colour; every change reports tracking to the listener, and the
// popup's end reports committed (cancelled on Esc) when the colour changed. The colour binder ties
// the colour to the button as a dialog field. User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/color_button.h"
#include "framework/field_binder.h"
#include "framework/value_popup.h"

// The button's control id inside the popup, and the button's style there: a drop arrow, always
// hot, notifying, keeping alpha, with the picker's field, swatches and alpha strip.
enum : int { NKCOLORPOPUP_BUTTON = 1001 };
constexpr DWORD NKCOLORPOPUP_BUTTONSTYLE = 0x40033117;

// What the binder reports beside the binder's own results: the drop-down opened (nothing changed
// yet), and it closed without a change of its own since it opened.
enum : int32_t { NKCOLORFIELD_OPENED = 1, NKCOLORFIELD_CLOSED = 4 };

class CNkColorBinder : public CNkFieldBinder {
public:
    CNkColorBinder();
    ~CNkColorBinder() override;
    // The button's notifications: opened (1), changed (live, 2), closed with OK (committed 3 after
    // a change since it opened, else 4), cancelled (4, the colour the drop-down put back).
    BOOL OnMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, int32_t* result) override;
    void ToControls(HWND dialog, BOOL full) override;
    BOOL FromControls(HWND dialog) override;

    tNKDIBPIXEL m_MixedColor;  // shown while mixed
    tNKDIBPIXEL m_Color;
    int32_t m_bChangedSinceOpen;
};

// Flags of the colour popup.
enum : uint32_t { NKCOLORPOPUP_CHANGED = 0x10 };

class CNkColorPopup : public CNkValuePopup {
public:
    CNkColorPopup();
    ~CNkColorPopup() override;
    INT_PTR DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    CNkColorBinder m_Binding;
    CNkColorButton m_Button;
    uint32_t m_dwFlags;
};

// Opens the popup as a child of parent over a rectangle of its client area and runs it to its end.
// 0x80004005 while another colour popup runs, 0x8007000E when its template cannot be built; a
// button that cannot be made ends the popup at once with reason Esc (and no report).
[[nodiscard]] NKRESULT ColorPopup_Run(CNkColorPopup* popup, const RECT* rect, HWND parent, void* owner,
                                      int32_t cookie);
