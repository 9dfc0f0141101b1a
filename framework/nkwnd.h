// Window and dialog base classes: one object bound to one window.
//
// CNkWnd owns the handle and receives its window's messages through CNkWnd_WndProcThunk; CNkDialog
// runs modal and modeless dialogs, CNkPropPage and CNkPropSheet property sheets whose pages are
// objects, CNkSubclassWnd sits in front of an existing window procedure. Objects are Mem_Alloc blocks
// (new/delete); the destructor is the first slot (NkObject_Destroy with NKOBJ_FREE frees the block).
// Destroying an object never destroys its window: call the destroy-window operation first. All
// windows belong to the user-interface thread.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <stdint.h>

#include "framework/nkobject.h"
#include "nklist.h"
#include "result.h"

class CNkPropSheet;

class CNkWnd : public CNkHeapObject {
public:
    CNkWnd();
    // 1. destructor. An object still bound to a live window unbinds itself, so the window falls
    //    back to default handling instead of reaching freed memory.
    virtual ~CNkWnd();
    // 2. hook: does nothing here and in every class of the system.
    virtual void Hook();
    // 3. destroy window: destroys the window when there is one; answers 0.
    virtual LRESULT DestroyWindow();
    // 4. window-message handler; the default window procedure here.
    virtual LRESULT WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd;  // null until the window exists, null again after WM_DESTROY
};

// Registers a copy of the description with CNkWnd_WndProcThunk as its procedure (the framework's
// instance when it names none). 0, or 0x8007000E when registration fails.
NKRESULT CNkWnd_RegisterClass(const WNDCLASSEXW* desc);
// 0, or 0x80070057 when Windows refuses.
NKRESULT CNkWnd_UnregisterClass(const wchar_t* className);
// Creates the window for the framework's instance with the object as its creation parameter.
// 0, or 0x8004E00F when no window was created.
NKRESULT CNkWnd_Create(CNkWnd* wnd, DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style,
                       int x, int y, int width, int height, HWND parent, HMENU menuOrId);
LRESULT CALLBACK CNkWnd_WndProcThunk(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The destroy-window operation of CNkWnd.
LRESULT CNkWnd_DestroyWindow(CNkWnd* wnd);
void CNkWnd_InvalidateClient(CNkWnd* wnd, BOOL erase);

// While the close ends the windows in place (each sent its WM_DESTROY and WM_NCDESTROY, all left to
// the process's end), a window that destroys its children itself may leave them: they end in the same pass.
void NkWnd_SetEndingInPlace(int ending);
int NkWnd_IsEndingInPlace();
// DestroyWindow, but nothing while the windows end in place: the same pass gives the window its end
// (a child) or the process's end takes it (a tooltip or popup of the system's).
void NkWnd_DestroyUnlessEnding(HWND wnd);

// For companion modules: sends the message to each entry that is not null and has a window. The
// first argument is not used.
extern "C" __declspec(dllexport) void __cdecl NkWnd_ForwardMsg(HWND unused, UINT msg, WPARAM wParam,
                                                               LPARAM lParam, CNkWnd** windows, int count);

class CNkDialog : public CNkWnd {
public:
    CNkDialog();
    ~CNkDialog() override;
    // 5. dialog-message handler, non-zero when handled. The default ends a modal dialog on WM_CLOSE
    //    (with 0) and on OK, Cancel, Yes and No (with that id); a modeless one handles nothing.
    virtual INT_PTR DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

    int32_t m_bModal;       // 1 while run by CNkDialog_DoModal
    int32_t m_nResourceId;  // -1 when created from a template in memory
};

// Runs dialog resourceId from the framework's language module modally; the value it ended with (-1
// when the dialog could not be created).
INT_PTR CNkDialog_DoModal(CNkDialog* dlg, int32_t resourceId, HWND parent);
// A modeless dialog from a template in memory; the window takes childId as its id.
// 0, or 0x8004E00E when no window results.
NKRESULT CNkDialog_CreateIndirect(CNkDialog* dlg, const DLGTEMPLATE* tmpl, HWND parent, int childId);
INT_PTR CALLBACK CNkDialog_DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

class CNkPropPage : public CNkWnd {
public:
    CNkPropPage();
    ~CNkPropPage() override;
    // 5. create page: the system page handle or null (CNkPropPage_CreatePage by default).
    virtual HPROPSHEETPAGE CreatePage(DWORD flags, LPARAM param);
    // 6. page-message handler; answers 0 for every message by default.
    virtual INT_PTR PageProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

    uint16_t m_nTemplateId;  // dialog template id
    LPARAM m_lParam;         // the parameter of the page's table row
    CNkPropSheet* m_pSheet;  // the owning sheet
};

// The base create-page operation: a 48-byte system page description of the page's template with
// CNkPropPage_DialogProc and the object as its parameter.
HPROPSHEETPAGE CNkPropPage_CreatePage(CNkPropPage* page, DWORD flags, LPARAM param);
INT_PTR CALLBACK CNkPropPage_DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// One row of a page table: template id, factory (called with the parameter), parameter.
typedef CNkPropPage* (*PFNNKPROPPAGEFACTORY)(LPARAM param);
typedef struct tNKPROPPAGEROW {
    UINT nTemplateId;
    PFNNKPROPPAGEFACTORY pfnCreate;
    LPARAM lParam;
} tNKPROPPAGEROW;
static_assert(sizeof(tNKPROPPAGEROW) == 12, "a page table row is three 32-bit words");

class CNkPropSheet : public CNkHeapObject {
public:
    CNkPropSheet();
    // Deletes pages still in the list.
    virtual ~CNkPropSheet();

    tNKLIST* m_pPages;  // CNkPropPage pointers, created on first use
};

// Creates a page per row and appends it; a factory that answers null stops with 0x8007000E (pages
// already added stay). The last append's code, 0 for no rows.
NKRESULT CNkPropSheet_AddPages(CNkPropSheet* sheet, const tNKPROPPAGEROW* rows, int count);
// Runs the pages modally; afterwards every page is deleted and the list dropped, so the sheet can be
// filled and run again. 0, or 0x8007000E when a page or the sheet could not be created.
NKRESULT CNkPropSheet_DoModal(CNkPropSheet* sheet, HWND parent, const wchar_t* caption, DWORD headerFlags,
                              UINT startPage);
// AddPages, then DoModal; the first failure or the sheet's result.
NKRESULT CNkPropSheet_Run(CNkPropSheet* sheet, HWND parent, const wchar_t* caption, const tNKPROPPAGEROW* rows,
                          int count, DWORD headerFlags, UINT startPage);

class CNkSubclassWnd : public CNkWnd {
public:
    CNkSubclassWnd();
    // Unhooks from a window that still lives.
    ~CNkSubclassWnd() override;
    // Passes the message to the previous window procedure.
    LRESULT WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    WNDPROC m_pfnPrevProc;  // the procedure the object sits in front of
    int32_t m_bCreated;     // 1 when the object created the window itself
};

// Creates a window of an existing class and places the object in front of its procedure (window
// property "NkCtl"). 0, or 0x8007000E when the window cannot be created.
NKRESULT CNkSubclassWnd_Create(CNkSubclassWnd* obj, const wchar_t* className, const wchar_t* title, DWORD style,
                               DWORD exStyle, int x, int y, int width, int height, HWND parent,
                               void* createParam, HMENU menuOrId);
LRESULT CALLBACK CNkSubclassWnd_WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
