// The plug-in catalog's services to the shell.
#include "plugins/plugins.h"

#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/fxchain/fx_chain.h"

#include "audio/engine/track_fx.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/model_util.h"
#include "model/track.h"
#include "nkerror.h"
#include "nkfxfault.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "plugins/catalog/plugin_catalog.h"
#include "resources/plugins_res.h"

#include <cwchar>

namespace {

// What the plug-in did, for the report's text.
void DescribeFault(uint32_t kind, uint32_t code, wchar_t* text, size_t capacity)
{
    // The last branch takes each kind not named before it and prints the code as an exception. The
    // text is a clause that continues the sentence in the message box, so it begins in lower case
    // and has no full stop.
    if (kind == NKFXFAULT_NONFINITE)
        std::swprintf(text, capacity, L"gave back samples that are not numbers or are infinite; that block was silenced");
    else if (kind == NKFXFAULT_FAILED)
        std::swprintf(text, capacity, L"failed while it processed audio (error 0x%08X)", code);
    else
        std::swprintf(text, capacity, L"failed while it processed audio (exception 0x%08X)", code);
}

// What a video plug-in did, for the report's text.
void DescribeVideoFault(uint32_t kind, uint32_t code, wchar_t* text, size_t capacity)
{
    // Just the failed and default cases print the code; the other kinds explain themselves. A kind
    // not listed is described as an exception.
    switch (kind) {
    case NKVFXFAULT_NONFINITE:
        std::swprintf(text, capacity, L"gave back colours that are not numbers");
        break;
    case NKVFXFAULT_BADFRAME:
        std::swprintf(text, capacity, L"gave back a frame of another size or format");
        break;
    case NKVFXFAULT_NOPROCESS:
        std::swprintf(text, capacity, L"cannot draw frames in this program");
        break;
    case NKVFXFAULT_FAILED:
        std::swprintf(text, capacity, L"failed while it drew a frame (error 0x%08X)", code);
        break;
    default:
        std::swprintf(text, capacity, L"failed while it drew a frame (exception 0x%08X)", code);
        break;
    }
}

// The number of the track with the id in the current project; 0 when it is gone.
int32_t TrackNumber(uint32_t id)
{
    // List indexes start at 0 and track numbers at 1, so the first track gives 1 and 0 stays free
    // to mean that no track was found.
    const tTRACK* t = g_CurrentProject ? Project_FindTrackById(g_CurrentProject, id) : nullptr;
    return t ? t->nListIndex + 1 : 0;
}

} // namespace

// Drains three sources in turn: track chains, mixer strips, then video plug-ins. Each loop asks
// again after its box has closed, so a fault that arrives in the meantime can still be shown by
// the same call.
int Plugins_ReportFxFaults()
{
    int shown = 0;
    tFXFAULTREPORT r;
    while (TrackFx_TakeFaultReport(&r)) {
        // The pointer starts at the full name, so there is a text to show even if no shorter one
        // is set.
        const wchar_t* name = r.szName;
        PlugInName_StripBrand(r.szName, &name);
        wchar_t what[128];
        DescribeFault(r.dwKind, r.dwCode, what, 128);
        // Positions are counted from 0 in the report and from 1 in the text, so position 2 reads
        // as 3.
        NkMsgBox(nullptr, MB_OK | MB_ICONWARNING,
                 L"The plug-in \"%s\" (position %d in the chain of track %d) %s. It is bypassed until playback "
                 L"or rendering starts again; the rest of the mix plays on.",
                 name, r.nPosition + 1, TrackNumber(r.dwTrackId), what);
        ++shown;
    }
    // The mixer strips' plug-ins.
    tNKFXFAULT f;
    while (Mixer_TakeFxFault(&f) == S_OK) {
        wchar_t name[260] = {};
        // A class id that the catalog cannot name gets the text for an unregistered plug-in, so
        // the box still has a name to show.
        if (!PlugInTree_GetAudioPlugInName(name, f.clsid, 260))
            Model_LoadString(IDS_PLUGINS_UNREGISTERED2, name, 260);
        const wchar_t* shownName = name;
        PlugInName_StripBrand(name, &shownName);
        wchar_t strip[260] = {};
        // The strip's name needs a current project and a lookup that yields some text. Failing
        // either, a general phrase fills the sentence.
        if (!g_CurrentProject || BusModel_GetStripName(g_CurrentProject, f.nStripKind, f.nStripIndex, strip, 260) <= 0)
            std::wcscpy(strip, L"a mixer strip");
        wchar_t what[128];
        DescribeFault(f.dwKind, f.dwCode, what, 128);
        NkMsgBox(nullptr, MB_OK | MB_ICONWARNING,
                 L"The plug-in \"%s\" (position %d in the chain of %s) %s. It is bypassed until playback or "
                 L"rendering starts again; the rest of the mix plays on.",
                 shownName, f.nPosition + 1, strip, what);
        ++shown;
    }
    // The video plug-ins of the chains, transitions and compositors.
    tNKVIDEOFXFAULT v;
    while (NkVideoFx_TakeFault(&v) == S_OK) {
        tNKPLUGINNODE node = {};
        // A nonzero result means that the plug-in is not in the video list. The node was zeroed,
        // and its name field then takes the substitute text, limited to 64 characters.
        if (NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &v.clsid, &node) != 0)
            Model_LoadString(IDS_PLUGINS_UNREGISTERED2, node.szName, 64);
        const wchar_t* shownName = node.szName;
        PlugInName_StripBrand(node.szName, &shownName);
        wchar_t what[160];
        DescribeVideoFault(v.dwKind, v.dwCode, what, 160);
        NkMsgBox(nullptr, MB_OK | MB_ICONWARNING,
                 L"The video plug-in \"%s\" %s. Frames are drawn without it until playback or rendering starts "
                 L"again.",
                 shownName, what);
        ++shown;
    }
    return shown;
}

void Plugins_SetStore(HNKMETRIC store)
{
    PlugInStore_Set(store);
}

// The instance is not used; the result is that of the catalog's start-up enumeration.
int Plugins_Enumerate(HINSTANCE)
{
    return EnumeratePlugInsAtStartup();
}

void Plugins_EnumerateOnFirstUse(HINSTANCE)
{
    PlugInLists_BuildOnFirstRead();
}

int Plugins_FreeLists(HINSTANCE)
{
    return FreePlugInLists();
}

// The chain window handles the changes first, and then pending faults are shown. The number of
// boxes is of no use here and is dropped.
void FxChainWnd_OnChange(uint32_t changes, uint32_t projectChanges)
{
    FxChainWnd_OnChanges(changes, projectChanges);
    Plugins_ReportFxFaults();
}

// Toggling gives no result to pass on, so the answer is NK_S_OK in each case.
NKRESULT AudioPluginWnd_Show(HWND frame, int close)
{
    FxChainWnd_Toggle(frame, close);
    return NK_S_OK;
}

NKRESULT PlugInManager_Show(HWND frame, int close)
{
    PlugInManager_Toggle(frame, close);
    return NK_S_OK;
}
