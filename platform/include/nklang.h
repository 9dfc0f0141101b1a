/* The language module: every resource string, menu, dialog, icon, cursor and image of the program is
   loaded through it, from the module instance it was opened on. Texts come back as they are stored;
   "$(AppName)" tokens in them are expanded by the formatter (NkPrintF, NkMsgBox), not here. */
#pragma once
#include "nkbase.h"

typedef struct tNKLANG* HNKLANG;

/* Opens the module over instance (null: the program's own module). reserved1 and reserved2 are 0. */
NKAPI int32_t NKCALL NkLang_Open(HNKLANG* lang, HINSTANCE instance, int32_t reserved1, int32_t reserved2);
NKAPI int32_t NKCALL NkLang_Close(HNKLANG lang);
/* The module that holds the resources (null for a null language module). */
NKAPI HINSTANCE NKCALL NkLang_GetInstance(HNKLANG lang);
/* The locale of the module's string table (US English when it cannot be told). */
NKAPI LCID NKCALL NkLang_GetLCID(HNKLANG lang);

/* The string of an id as a text the module owns until it is closed; an empty text (never null) for
   a missing id or a null module. Safe from any thread. */
NKAPI const wchar_t* NKCALL NkGetString(HNKLANG lang, UINT id);
/* Copies the string of an id (terminated, cut to characters - 1) and returns the characters copied;
   0 and an empty text for a missing id. */
NKAPI int32_t NKCALL NkLoadString(HNKLANG lang, UINT id, wchar_t* buffer, int32_t characters);

/* Menus, icons, cursors and images of the module. A null module loads the system's own icons and
   cursors (NkLoadIcon (0, 32516) is the information icon). Null when missing. */
NKAPI HMENU NKCALL NkLoadMenu(HNKLANG lang, UINT id);
NKAPI HICON NKCALL NkLoadIcon(HNKLANG lang, UINT id);
NKAPI HCURSOR NKCALL NkLoadCursor(HNKLANG lang, UINT id);
/* LoadImage over the module; with LR_LOADFROMFILE name is a path. */
NKAPI HANDLE NKCALL NkLoadImage(HNKLANG lang, const wchar_t* name, UINT type, int cx, int cy, UINT flags);

/* Raw resources of the module. */
NKAPI HRSRC NKCALL NkFindResource(HNKLANG lang, const wchar_t* name, const wchar_t* type);
NKAPI const void* NKCALL NkLoadResource(HNKLANG lang, HRSRC resource);
NKAPI DWORD NKCALL NkSizeofResource(HNKLANG lang, HRSRC resource);
/* Finds a resource of id under the first of count types that has it; *matched receives that type's
   index (-1 when none). */
NKAPI HRSRC NKCALL NkFindResourceMulti(HNKLANG lang, UINT id, const wchar_t* const* types, int32_t count,
                                       int32_t* matched);
/* The instance that holds resource id of type (for dialog templates handed to the system); the
   module's instance when it has it, else fallback. */
NKAPI HINSTANCE NKCALL NkFindResInstance(HINSTANCE fallback, HNKLANG lang, UINT id, UINT type);

/* Dialogs from the module's templates. */
NKAPI INT_PTR NKCALL NkDialogBoxParam(HNKLANG lang, UINT id, HWND parent, DLGPROC proc, LPARAM data);
NKAPI HWND NKCALL NkCreateDialogParam(HNKLANG lang, UINT id, HWND owner, DLGPROC proc, LPARAM data);

/* Dialog templates made in memory: a header and items (classes and texts by name, positions in
   dialog units). The template is in the extended form, with the font the header names or the
   module's dialog font (8-point "MS Shell Dlg") when it names none. Free it with
   NkFreeDialogTemplate; null when memory runs out. */
typedef struct tNKDLGHEADER {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    const wchar_t* title;     /* null: none */
    const wchar_t* fontName;  /* null: the module's dialog font */
    WORD fontSize;
} tNKDLGHEADER;
typedef struct tNKDLGITEM {
    const wchar_t* className;
    const wchar_t* text;      /* null: none */
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    DWORD id;
} tNKDLGITEM;
NKAPI DLGTEMPLATE* NKCALL NkCreateDialogTemplate(HNKLANG lang, const tNKDLGHEADER* header, const tNKDLGITEM* items,
                                                 int32_t count);
NKAPI void NKCALL NkFreeDialogTemplate(DLGTEMPLATE* tmpl);
/* A modeless dialog from a template in memory, owned by owner; as CreateDialogIndirectParam. */
NKAPI HWND NKCALL NkCreateDialogIndirectParam(HNKLANG lang, const DLGTEMPLATE* tmpl, HWND owner, DLGPROC proc,
                                              LPARAM data);
