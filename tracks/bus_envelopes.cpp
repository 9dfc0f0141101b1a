// Envelopes on the bus-track rows: the hit test names a row's envelope points and lines, and the
// lanes' own press, drag, band and menus edit them as they do on the tracks (a bus row's edit is one
// undo step of its strip).
#include "tracks/bus_rows.h"

#include <windowsx.h>

#include "editing/tools.h"
#include "include/prefs.h"
#include "model/envelope_set.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

uint32_t BusTrack_EnvelopeHitTest(tTRACKVIEW* view, int row, int x, int y)
{
    if (!g_Prefs.showTrackEnvelopes)
        return 0;
    const uint32_t part = EnvelopeLane_HitPart(BusTrack_GetRowEnvelopes(view, row), x, y);
    return part ? BUSP_ENVELOPE | part : 0;
}

int BusTrack_EnvelopeMouse(tTRACKVIEW* view, UINT msg, WPARAM keys, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    tENVELOPESET* set = nullptr;
    bool band = false;
    if (EnvelopeLane_IsPress(view, msg)) {
        const int row = BusTrack_RowAtY(view, y);
        if ((view->hitCode & 0xff00) == BUSP_ENVELOPE) {
            set = BusTrack_GetRowEnvelopes(view, row);
        } else if (msg == WM_LBUTTONDOWN && row >= 0 && TrackView_GetTool(view) == TVT_ENVELOPE) {
            // The Envelope tool draws a band away from the points.
            set = BusTrack_GetRowEnvelopes(view, row);
            band = g_Prefs.showTrackEnvelopes != 0;
        }
    }
    return EnvelopeLane_Mouse(view, set, msg, keys, x, y, band);
}
