// Applying a changed preference record to the running program: which groups of settings changed
// decides which parts of the program pick up their values; a few things are done every time.
#include "shell/preferences.h"

#include <objbase.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "audio/engine/engine_host.h"
#include "audio/engine/metronome.h"
#include "media/media_frame.h"
#include "nkkernel.h"
#include "plugins/catalog/plugin_catalog.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/project.h"
#include "model/video_ctx.h"
#include "preview/trimmer.h"
#include "preview/video_device.h"
#include "preview/video_preview.h"
#include "resources/prefs_res.h"
#include "shell/joystick.h"
#include "shell/keymap.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "timeline/trackview.h"
#include "transport/transport.h"
#include "tracks/envelope_lane.h"

namespace {

bool TextDiffers(const wchar_t* a, const wchar_t* b, size_t chars, bool ignoreCase)
{
    return ignoreCase ? _wcsnicmp(a, b, chars) != 0 : wcsncmp(a, b, chars) != 0;
}

struct tCHANGES {
    bool rulers, skin, soundEditor, captureApp, imageEditor, menus, recent, envelopeColors, trackColors;
    bool dockAutoHide, dockPosition, videoDevice, previewDisplay, previewRender, mixerRendering;
    bool trimmerHistory, readerPool, plugInList, bypassedFx;
};

// A class id kept as 36 characters without braces; false (the zero id) for anything else.
bool ParseBareGuid(const wchar_t* bare, GUID* guid)
{
    *guid = GUID{};
    wchar_t text[40];
    if (wcsnlen(bare, 40) != 36)
        return false;
    swprintf(text, 40, L"{%ls}", bare);
    return SUCCEEDED(CLSIDFromString(text, guid));
}

tCHANGES Compare(const tPREFS* before, const tPREFS* after)
{
    tCHANGES c = {};
    c.rulers = before->showVideoRuler != after->showVideoRuler || before->showCommandRuler != after->showCommandRuler ||
               before->showKeyframeRuler != after->showKeyframeRuler;
    c.trackColors = memcmp(before->trackColors, after->trackColors, sizeof(before->trackColors)) != 0;
    c.skin = Prefs_SkinChanged(before, after) || c.trackColors;
    c.soundEditor = TextDiffers(before->soundEditor, after->soundEditor, 260, true);
    c.captureApp = TextDiffers(before->videoCaptureApp, after->videoCaptureApp, 260, true);
    c.imageEditor = TextDiffers(before->imageEditor, after->imageEditor, 260, true);
    c.menus = before->newMenus != after->newMenus;
    c.recent = before->maxRecentFiles != after->maxRecentFiles || before->enableRecentFiles != after->enableRecentFiles ||
               before->recentFullPaths != after->recentFullPaths;
    c.envelopeColors = memcmp(before->envelopeColors, after->envelopeColors, 27 * sizeof(uint32_t)) != 0;
    c.dockAutoHide = before->autoHideDock != after->autoHideDock;
    c.trimmerHistory = before->trimmerHistoryNameFirst != after->trimmerHistoryNameFirst;
    c.readerPool = before->readerPoolMinSizeBytes != after->readerPoolMinSizeBytes;
    c.plugInList = before->showZarnVideoPlugInsOnly != after->showZarnVideoPlugInsOnly;
    c.dockPosition = before->dockAtTop != after->dockAtTop;
    c.bypassedFx = before->keepBypassedFxRunning != after->keepBypassedFxRunning;
    c.previewDisplay = before->previewProjectSize != after->previewProjectSize ||
                       before->simulateDeviceAspect != after->simulateDeviceAspect ||
                       before->previewBackground != after->previewBackground;
    c.previewRender = before->pref10180 != after->pref10180 || before->pref10181 != after->pref10181 ||
                      before->cbMaxVideoRamBuffer != after->cbMaxVideoRamBuffer;
    c.mixerRendering = before->mixerRenderBufSizeMs != after->mixerRenderBufSizeMs ||
                       before->mixerRenderCircBufMultiplier != after->mixerRenderCircBufMultiplier;
    c.videoDevice = wcsncmp(before->videoDeviceClsid, after->videoDeviceClsid, 40) != 0 ||
                    before->refreshVideoDevices != after->refreshVideoDevices ||
                    before->recompressEditedFrames != after->recompressEditedFrames;
    return c;
}

} // namespace

void Prefs_NotifyRestart(const tPREFS* before, const tPREFS* after)
{
    UINT text = 0;
    if (before->useMicrosoftDv != after->useMicrosoftDv || before->useWMF9ReaderInPreferenceToWMF8 != after->useWMF9ReaderInPreferenceToWMF8 ||
        before->refreshFileioPluginCache != after->refreshFileioPluginCache ||
        before->loadFFPluginsFromAllHives != after->loadFFPluginsFromAllHives ||
        before->ignoreThirdPartyDv != after->ignoreThirdPartyDv || before->enableThemes != after->enableThemes)
        text = IDS_PREF_RESTART;
    else if (before->allowPulldownRemoval != after->allowPulldownRemoval)
        text = IDS_PREF_REOPEN;
    if (!text)
        return;
    wchar_t message[400] = L"";
    Frame_LoadString(text, message, 400);
    Frame_MsgBox(g_hFrame, MB_OK | MB_ICONINFORMATION, message);
}

int32_t ApplyPreferences(tPREFS* next, tPREFS* live)
{
    NormalizePreferences(next);
    const tCHANGES c = Compare(live, next);
    Prefs_NotifyRestart(live, next);
    // The recent-project list leaves the File menu under the old settings and comes back under the new.
    const bool recentMenu = c.recent && g_hFrame;
    if (recentMenu)
        RecentFiles_Save(&g_RecentFiles);
    if (next != live)
        memcpy(live, next, sizeof(tPREFS));
    if (c.readerPool)
        (void)AudioEngine_RestartReader();

    // The metronome follows its sounds at once, whether they changed or not.
    if (tMETRONOME* metronome = AudioEngine_GetMetronome())
        (void)Metronome_Reload(metronome);
    if (c.mixerRendering && g_CurrentProject)
        (void)BusModel_RebuildRouting(g_CurrentProject);
    if (g_MainFrame && c.skin)
        MainFrame_ApplySkinPreferences(g_MainFrame);
    if (c.trimmerHistory)
        (void)TrimmerHistory_RefreshBox();
    if (tTRACKVIEW* trimmer = Trimmer_GetTrackView())
        TrackView_InvalidateParts(trimmer, TVPART_ALL);
    if (c.videoDevice) {
        GUID guid;
        ParseBareGuid(live->videoDeviceClsid, &guid);
        if (live->refreshVideoDevices)
            (void)VideoDevice_RefreshAll(&g_VideoDeviceMgr);
        (void)VideoDevice_SelectByGuid(&g_VideoDeviceMgr, guid);
        // Surfaces that show the video output hear of the new device.
        (void)ExtCtl_Notify(13, 0, 0, nullptr, nullptr);
    }
    if (c.previewRender && g_CurrentProject) {
        // The preview's context takes the new settings with the transport held, and the preview
        // binds to the rebuilt context.
        (void)Transport_Suspend();
        const int32_t index = Project_GetVideoCtxIndex(g_CurrentProject, 0);
        if (tVIDEORENDERCTX* ctx = VideoCtx_Acquire(g_CurrentProject, index, 1)) {
            ctx->anPreviewSettings[0] = live->pref10180;
            ctx->anPreviewSettings[1] = live->pref10181;
            (void)VideoCtx_Release(g_CurrentProject, ctx, 1, 1);
        }
        VideoPreview_SetProject(g_CurrentProject, 1);
        (void)Transport_Resume(0);
    }
    if (c.previewRender || c.previewDisplay)
        VideoPreview_Relayout(1, 1);
    if (c.plugInList)
        (void)EnumeratePlugIns();
    if (recentMenu)
        RecentFiles_Rebuild(g_hFrame, &g_RecentFiles);
    if (c.bypassedFx && g_CurrentProject)
        Project_SetBypassedFxRunning(g_CurrentProject, live->keepBypassedFxRunning ? 1 : 0);
    if (c.envelopeColors)
        EnvelopeColors_Rebuild(0);
    if (g_MainFrame && c.dockAutoHide && !live->autoHideDock && live->dockCollapsed)
        MainFrame_SetDockCollapsed(g_MainFrame, 0);
    if (g_MainFrame && c.dockPosition)
        MainFrame_Layout(g_MainFrame, 0);
    if (g_hFrame)
        KeyMap_RefreshMenuShortcuts(GetMenu(g_hFrame));
    App_OpenJoystick(live->enableJoystick ? 1 : 0);
    if (g_hFrame)
        RedrawWindow(g_hFrame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    NkWheel_Initialize(GetModuleHandleW(nullptr), live->mouseWheel ? 1 : 0);
    return Prefs_PushFileIOSettings(live);
}
