// A strip row's device selector and pan model: where the strip's output goes, chosen from the
// selector's menu, and the pan model from the header's menus.
#include "tracks/bus_rows.h"

#include "model/bus_routing.h"
#include "model/model_util.h"
#include "model/strip_data.h"
#include "nkengine.h"
#include "timeline/trackview.h"
#include "tracks/strip_menus.h"

// Applies the choices made on a strip's row. A pan model command goes straight to the strip, an
// output command asks through a menu first, and the header's fader or second slider can open a
// menu of its own. The command function answers 1 whatever the outcome, while the slider function
// answers true only after calling a menu, so false leaves the request to the caller.
int32_t BusTrack_StripCommand(tTRACKVIEW* view, int command, tMIXERSTRIP* strip, const RECT* button)
{
    if (!view || !view->project || !strip)
        return 1;
    tPROJECT* p = view->project;
    if (command >= (int)STRIPCMD_PANMODEL && command <= (int)STRIPCMD_PANMODELLAST) {
        if (MixerStrip_SetPanType(p, strip, (UINT)command) == 0)
            TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_TRACKLIST | TVPART_VSCROLL);
        return 1;
    }
    if (command != BUSCMD_OUTPUT)
        return 1;
    // The 5.1 master feeds every output pair: nothing to choose.
    if (strip->nKind == STRIPKIND_MASTER && BusModel_GetMasterMode(p) == NKMIXER_51)
        return 1;
    const int x = button ? button->left + 16 : 0, y = button ? button->bottom : 0;
    int32_t target = 0;
    if (MixerStrip_ChooseOutput(p, strip, view->hwnd, x, y, &target) != 0)
        return 1;
    // The master's output has a getter of its own. Comparing with the present output keeps a
    // repeated choice from marking the project changed.
    const int32_t now = strip->nKind == STRIPKIND_MASTER ? BusModel_GetMasterOutput(p, 0)
                                                         : BusModel_GetStripOutput(p, strip->nKind, strip->nIndex);
    if (target != now) {
        BusModel_SetStripOutput(p, strip->nIndex, target, strip->nKind, 3, 1);
        Model_OrChanges(p, PRJCHG_ROUTING);
    }
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_TRACKLIST | TVPART_VSCROLL);
    return 1;
}

bool BusTrack_SliderMenu(tTRACKVIEW* view, uint32_t part, int, tMIXERSTRIP* strip, POINT client)
{
    if (!view || !view->project || !strip)
        return false;
    tPROJECT* p = view->project;
    if (part == BUSHP_FADER && MixerStrip_IsMasterOrBus(strip)) {
        MixerStrip_FaderPositionMenu(p, strip, view->hwnd, client);
        return true;
    }
    if (part == BUSHP_SECOND && BusModel_HasStereoPan(p, strip->nKind, strip->nIndex)) {
        // The pan models menu takes a screen point, so the client point is converted first; the
        // fader menu above takes the client point as it is.
        POINT screen = client;
        if (view->hwnd)
            ClientToScreen(view->hwnd, &screen);
        if (MixerStrip_PanModelsMenu(p, strip, view->hwnd, screen) == 0)
            TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_TRACKLIST | TVPART_VSCROLL);
        return true;
    }
    return false;
}
