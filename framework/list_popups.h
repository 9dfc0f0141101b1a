// The popups of the choice cell. The choice popup is a one-row list box with a drop arrow laid over
// the cell: the arrow keys and the wheel step through the entries, a double click steps to the next
// one, and the arrow, a click on the chosen row or a mouse-opened edit drops the list popup below it,
// at most five rows of the entries, which ends as soon as an entry is picked. A choice made inside
// the choice popup reports "changed", its end "committed" (or "cancelled" on Esc); the list popup
// reports "committed" for a pick and "cancelled" (its opening entry back) otherwise.
//
// Entries are one text with the entries separated by "\n"; an entry holds at most 259 characters
// (a longer one is cut there, the same way everywhere). User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/nkstring.h"
#include "framework/value_popup.h"

// The longest entry, with its terminator.
enum : int32_t { NKCHOICE_ENTRYMAX = 260 };
// The list box's control id in both popups; the list popup's most rows.
enum : int { NKLISTPOPUP_LIST = 1001, NKLISTPOPUP_MAXROWS = 5 };

// The number of entries: none in an empty text; a text ending in "\n" has no empty last entry.
int32_t Choices_Count(const wchar_t* choices);
// Entry number index into entry (empty and false when there is none).
bool Choices_Entry(const wchar_t* choices, int32_t index, wchar_t (&entry)[NKCHOICE_ENTRYMAX]);

// Flags of the list popup.
enum : uint32_t { NKLISTPOPUP_MIXED = 0x1, NKLISTPOPUP_CHOSEN = 0x4 };

class CNkListPopup : public CNkValuePopup {
public:
    CNkListPopup();
    ~CNkListPopup() override;
    INT_PTR DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    CNkString m_strChoices;
    int32_t m_nIndex;
    int32_t m_nSaved;   // the index when it opened, put back when it ends without a pick
    uint32_t m_dwFlags;
};

// Opens the list popup below a rectangle of a window's client area (converted to the screen): its
// left edge, one pixel above its top, as wide as it and as high as its rows. 0x80004005 while
// another list popup runs, 0x8007000E when its template cannot be built.
[[nodiscard]] NKRESULT ListPopup_Run(CNkListPopup* popup, const RECT* rect, HWND window, void* owner,
                                     int32_t cookie);

// Flags of the choice popup.
enum : uint32_t { NKCHOICEPOPUP_MIXED = 0x1, NKCHOICEPOPUP_LISTOPEN = 0x2, NKCHOICEPOPUP_CHOSEN = 0x4 };

class CNkChoicePopup : public CNkValuePopup {
public:
    CNkChoicePopup();
    ~CNkChoicePopup() override;
    INT_PTR DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // As the listener of its list popup (cookie 2).
    void Notify(void* source, int32_t cookie, int32_t code) override;

    CNkString m_strChoices;
    CNkListPopup m_List;
    int32_t m_nEmptyRows;  // 1 while a blank first row stands for the mixed state
    int32_t m_nIndex;
    uint32_t m_dwFlags;
    RECT m_rcDropButton;
};

// Opens the choice popup as a child of parent over a rectangle of its client area; dropAtOnce drops
// the list popup as soon as it shows. Results as ListPopup_Run.
[[nodiscard]] NKRESULT ChoicePopup_Run(CNkChoicePopup* popup, const RECT* rect, HWND parent, void* owner,
                                       int32_t cookie, BOOL dropAtOnce);
