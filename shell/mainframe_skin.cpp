// The frame's side of themes and skins: the skin's resources and fonts, the visual styles, loading the
// skin of the preferences and handing the new look to the windows.
#include "shell/mainframe.h"

#include <string.h>
#include <wchar.h>

#include "framework/skin.h"
#include "framework/ui_draw.h"
#include "framework/xptheme.h"
#include "include/prefs.h"
#include "nkkernel.h"
#include "shell/app.h"
#include "shell/app_trace.h"
#include "shell/mainframe_glue.h"

namespace {

// The event colour word the light selection starts from: white (not a stored preference).
constexpr uint32_t kEventColorWord = 0xFFFFFF;

BITMAPINFOHEADER* LoadSkinDib(UINT id)
{
    return Res_LoadDib(id, nullptr, nullptr, 0);
}

tSKINPREFS SkinPrefs()
{
    tSKINPREFS p = {};
    p.highColor = g_IsHighColor;
    p.optionFlags = g_Prefs.skinOptionFlags;
    p.eventColor = kEventColorWord;
    p.lightSelectionAlpha = g_Prefs.lightSelectionAlpha;
    p.headerSelectionAlpha = g_Prefs.headerSelectionAlpha;
    p.blendLevel = g_Prefs.uiBlendLevel;
    p.saturationLevel = g_Prefs.uiSaturationLevel;
    memcpy(p.trackColors, g_Prefs.trackColors, sizeof(p.trackColors));
    p.timeTextColor = g_Prefs.timeTextColor;
    p.timeBackColor = g_Prefs.timeBackgroundColor;
    wcsncpy(p.timeFontFace, g_Prefs.fontForTimeDisplay, 63);
    return p;
}

// Set once the look is prepared, until the themes end or the skin's drawing is freed.
bool s_LookPrepared;

} // namespace

void MainFrame_PrepareLook()
{
    if (s_LookPrepared)
        return;
    MainFrame_InitSkinDrawing();
    App_TraceStep("Frame.Fonts");
    MainFrame_StartThemes();
    App_TraceStep("Frame.Themes");
    MainFrame_LoadSkin();
    App_TraceStep("Frame.Skin");
    s_LookPrepared = true;
}

void MainFrame_InitSkinDrawing()
{
    const tSKINRESOURCES resources = {Frame_GetLanguage(), LoadSkinDib, Res_FreeDib};
    Skin_SetResources(&resources);
    Fonts_Install();
}

void MainFrame_StartThemes()
{
    g_XPTheme.enable = g_Prefs.enableThemes ? 1 : 0;
    (void)XPTheme_Initialize(&g_XPTheme, 0, 0);
}

void MainFrame_LoadSkin()
{
    // A display of 256 colours or fewer takes the plain skin.
    g_IsHighColor = NkIsHighColor();
    const tSKINPREFS prefs = SkinPrefs();
    Skin_Load(&g_Skin, static_cast<int32_t>(g_Prefs.skinId), &prefs);
    // skins.ini may set the time display's colours and face.
    g_Prefs.timeTextColor = g_Skin.timeTextColor;
    g_Prefs.timeBackgroundColor = g_Skin.timeBackColor;
    const size_t capacity = sizeof(g_Prefs.fontForTimeDisplay) / sizeof(g_Prefs.fontForTimeDisplay[0]);
    wcsncpy(g_Prefs.fontForTimeDisplay, g_Skin.timeFontFace, capacity - 1);
    g_Prefs.fontForTimeDisplay[capacity - 1] = 0;
}

void MainFrame_OnThemeChanged(tMAINFRAME* frame)
{
    XPTheme_Handle_WM_THEMECHANGED(&g_XPTheme, frame ? frame->hwnd : nullptr);
    if (frame)
        MainFrame_ApplySkin(frame);
}

void MainFrame_CheckTheme(tMAINFRAME* frame)
{
    if (frame && frame->hwnd && g_XPTheme.enable && XPTheme_IsStale(&g_XPTheme))
        PostMessageW(frame->hwnd, WM_THEMECHANGED, 0, 0);
}

void MainFrame_EndThemes()
{
    s_LookPrepared = false;
    XPTheme_Cleanup(&g_XPTheme);
}

void MainFrame_FreeSkinDrawing()
{
    s_LookPrepared = false;
    Skin_Free(&g_Skin);
    Fonts_Uninstall();
    Skin_SetResources(nullptr);
}

bool Prefs_SkinChanged(const tPREFS* before, const tPREFS* after)
{
    return before->skinId != after->skinId || before->uiBlendLevel != after->uiBlendLevel ||
           before->uiSaturationLevel != after->uiSaturationLevel ||
           memcmp(before->trackColors, after->trackColors, sizeof(before->trackColors)) != 0;
}

void MainFrame_ApplySkinPreferences(tMAINFRAME* frame)
{
    MainFrame_LoadSkin();
    MainFrame_ApplySkin(frame);
}
