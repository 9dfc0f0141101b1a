// The visual-styles record: the visual-style library bound by name, one theme handle per class.
#include "nktheme.h"

#include <string.h>

namespace {

// In the order the visual-styles header declares them; a name the library lacks stays null.
const char* const kEntryNames[XPTHEMEFN_COUNT] = {
    "OpenThemeData", "CloseThemeData", "DrawThemeBackground", "DrawThemeText", "GetThemeBackgroundContentRect",
    "GetThemeBackgroundExtent", "GetThemePartSize", "GetThemeTextExtent", "GetThemeTextMetrics",
    "GetThemeBackgroundRegion", "HitTestThemeBackground", "DrawThemeEdge", "DrawThemeIcon", "IsThemePartDefined",
    "IsThemeBackgroundPartiallyTransparent", "GetThemeColor", "GetThemeMetric", "GetThemeString", "GetThemeBool",
    "GetThemeInt", "GetThemeEnumValue", "GetThemePosition", "GetThemeFont", "GetThemeRect", "GetThemeMargins",
    "GetThemeIntList", "GetThemePropertyOrigin", "SetWindowTheme", "GetThemeFilename", "GetThemeSysColor",
    "GetThemeSysColorBrush", "GetThemeSysBool", "GetThemeSysSize", "GetThemeSysFont", "GetThemeSysString",
    "GetThemeSysInt", "IsThemeActive", "IsAppThemed", "GetWindowTheme", "EnableThemeDialogTexture",
    "IsThemeDialogTextureEnabled", "GetThemeAppProperties", "SetThemeAppProperties", "GetCurrentThemeName",
    "GetThemeDocumentationProperty", "DrawThemeParentBackground", "EnableTheming"};

// The index here is the slot index: OpenHandles stores the handle opened for name i in handles[i],
// so reordering this list moves handles to other slots.
const wchar_t* const kClassNames[XPTHEME_SLOTS] = {
    L"WINDOW", L"BUTTON", L"REBAR", L"TOOLBAR", L"STATUS", L"EDIT", L"TAB", L"HEADER", L"TOOLTIP",
    L"PROGRESS", L"LISTVIEW", L"TREEVIEW", L"SPIN", L"SCROLLBAR", L"TRACKBAR", L"COMBOBOX", L"MENU", L"GLOBALS"};

typedef void*(WINAPI* PFNOPEN)(HWND, const wchar_t*);
typedef HRESULT(WINAPI* PFNCLOSE)(void*);
typedef BOOL(WINAPI* PFNBOOL)(void);

// The library, loaded by the first record that asks and kept until the last one is cleaned up.
HMODULE g_Library;
// Counts the records whose entries were bound. XPTheme_Initialize raises it once the library is
// loaded, XPTheme_Cleanup lowers it, and the library is freed when it reaches zero.
int g_LibraryUsers;
tXPTHEME* g_Default;

// A missing entry point counts as "not themed", so neither pointer is called while null. Both the
// system-wide and the per-application answer must be yes.
bool SystemThemed(const tXPTHEME* t)
{
    auto active = reinterpret_cast<PFNBOOL>(t->entry[XPTHEMEFN_ISTHEMEACTIVE]);
    auto app = reinterpret_cast<PFNBOOL>(t->entry[XPTHEMEFN_ISAPPTHEMED]);
    return t->enable && active && app && active() && app();
}

// Slots are nulled even when there is no close function, so no stale handle survives this call.
void CloseHandles(tXPTHEME* t)
{
    auto close = reinterpret_cast<PFNCLOSE>(t->entry[XPTHEMEFN_CLOSETHEMEDATA]);
    for (void*& h : t->handles) {
        if (h && close)
            close(h);
        h = nullptr;
    }
    t->active = 0;
}

void OpenHandles(tXPTHEME* t, HWND window)
{
    // Handles from an earlier theme are closed before anything can return early. If styles are now
    // off, the record is left with null handles and active 0.
    CloseHandles(t);
    auto open = reinterpret_cast<PFNOPEN>(t->entry[XPTHEMEFN_OPENTHEMEDATA]);
    if (!open || !SystemThemed(t))
        return;
    for (int i = 0; i < XPTHEME_SLOTS; ++i)
        t->handles[i] = open(window, kClassNames[i]);
    // Marks that opening was attempted while themed; a single slot can still be null when the
    // theme has no data for that class.
    t->active = 1;
}

} // namespace

NKAPI int32_t NKCALL XPTheme_Initialize(tXPTHEME* theme, int32_t, int32_t)
{
    if (!theme)
        return E_POINTER;
    // Only a record this library filled is released first; any other content is not ours to read.
    if (theme == g_Default)
        XPTheme_Cleanup(theme);
    // The enable field is the caller's input, so it is carried across the memset that clears
    // everything else.
    const int32_t enable = theme->enable;
    memset(theme, 0, sizeof(*theme));
    theme->enable = enable;
    g_Default = theme;
    // A disabled record still becomes the default and reports success, but with null entries it
    // holds no share of the library.
    if (!enable)
        return 0;
    if (!g_Library)
        g_Library = LoadLibraryW(L"uxtheme.dll");
    if (!g_Library)
        return E_FAIL;
    ++g_LibraryUsers;
    for (int i = 0; i < XPTHEMEFN_COUNT; ++i)
        theme->entry[i] = reinterpret_cast<void*>(GetProcAddress(g_Library, kEntryNames[i]));
    OpenHandles(theme, nullptr);
    return 0;
}

NKAPI void NKCALL XPTheme_Cleanup(tXPTHEME* theme)
{
    if (!theme)
        return;
    // Read before the memset wipes the entries. It also makes a second cleanup of the same record
    // leave the user count alone.
    const bool bound = theme->entry[XPTHEMEFN_OPENTHEMEDATA] != nullptr;
    // Must precede the memset, which erases both the handles and the close function.
    CloseHandles(theme);
    const int32_t enable = theme->enable;
    memset(theme, 0, sizeof(*theme));
    theme->enable = enable;
    if (g_Default == theme)
        g_Default = nullptr;
    if (bound && g_LibraryUsers > 0 && --g_LibraryUsers == 0 && g_Library) {
        FreeLibrary(g_Library);
        g_Library = nullptr;
    }
}

NKAPI void NKCALL XPTheme_Handle_WM_THEMECHANGED(tXPTHEME* theme, HWND window)
{
    if (!theme)
        return;
    if (!theme->entry[XPTHEMEFN_OPENTHEMEDATA]) {
        // Nothing was bound (visual styles forbidden, or no library): nothing can have changed.
        theme->active = 0;
        return;
    }
    OpenHandles(theme, window);
}

NKAPI tXPTHEME* NKCALL XPTheme_GetDefault(void)
{
    return g_Default;
}

NKAPI int NKCALL XPTheme_IsStale(const tXPTHEME* theme)
{
    if (!theme || !theme->entry[XPTHEMEFN_OPENTHEMEDATA])
        return 0;
    // Compares the present state with the one found at the last open. If active is 1 and the user
    // turns visual styles off, this returns 1 until XPTheme_Handle_WM_THEMECHANGED runs.
    return SystemThemed(theme) != (theme->active != 0);
}
