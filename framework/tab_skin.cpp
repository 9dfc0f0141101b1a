// The application's tab font and the tab transition lists of the skin.
#include "framework/tab_skin.h"

#include "nkkernel.h"
#include "nktab.h"

HFONT g_TabFont = nullptr;

namespace {

// The font the strips were given before the last load: they hold it until the frame hands them
// the new one, so it lives one load longer.
HFONT s_PreviousTabFont = nullptr;

void DestroyList(HIMAGELIST* list)
{
    if (list && *list) {
        ImageList_Destroy(*list);
        *list = nullptr;
    }
}

void DeleteFont(HFONT* font)
{
    if (*font)
        DeleteObject(*font);
    *font = nullptr;
}

} // namespace

void TabSkin_MakeTransitions(HIMAGELIST* transitions0, SIZE* size0, HIMAGELIST* transitions1, SIZE* size1)
{
    DestroyList(transitions0);
    DestroyList(transitions1);
    if (transitions0)
        *transitions0 = TabControl_GenerateTransitions(0, size0);
    if (transitions1)
        *transitions1 = TabControl_GenerateTransitions(1, size1);
}

HIMAGELIST TabSkin_Transitions(HIMAGELIST* list, SIZE* size, int kind)
{
    if (!list)
        return nullptr;
    if (!*list)
        *list = TabControl_GenerateTransitions(kind, size);
    return *list;
}

void TabSkin_Load(HIMAGELIST* transitions0, HIMAGELIST* transitions1)
{
    DestroyList(transitions0);
    DestroyList(transitions1);
    // The caption font as the system gives it now. The strips are handed the new one when the
    // frame passes the colour change on to the dock bars.
    LOGFONTW lf = {};
    HFONT caption = NkGetUIFont(104);
    HFONT made = caption && GetObjectW(caption, sizeof(lf), &lf) ? CreateFontIndirectW(&lf) : nullptr;
    DeleteFont(&s_PreviousTabFont);
    s_PreviousTabFont = g_TabFont;
    g_TabFont = made;
}

void TabSkin_Free(HIMAGELIST* transitions0, HIMAGELIST* transitions1)
{
    DestroyList(transitions0);
    DestroyList(transitions1);
    DeleteFont(&g_TabFont);
    DeleteFont(&s_PreviousTabFont);
}

HFONT TabSkin_Font()
{
    return g_TabFont ? g_TabFont : NkGetUIFont(104);
}
