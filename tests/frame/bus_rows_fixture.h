// A frame with a project whose engine mixer holds the master and four buses, both bus groups shown
// under the tracks of the main timeline.
#pragma once

#include "frame_fixture.h"

#include <vector>

#include "audio/bus/bus_engine.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/output_fx.h"
#include "model/param_set.h"
#include "model/strip_data.h"
#include "model/project.h"
#include "nkengine.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "include/track.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/bus_rows.h"

class BusRowsFrame : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        g_Prefs = g_DefaultPrefs;
        g_Prefs.audioBusTrackRulerVisible = 1;
        g_Prefs.videoBusTrackRulerVisible = 1;
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer_)));
        mixer_->SetBusCount(4, 0);
        project_->audio.nBusCount = 4;
        previous_ = App_SetCurrentProject(project_);
        Flush();
        ASSERT_NE(nullptr, View());
        TrackView_Relayout(View());
        Flush();
    }

    void TearDown() override
    {
        SetKeys(false, false, false);
        App_SetCurrentProject(previous_);
        Flush();
        Project_Destroy(project_);
        g_Prefs = g_DefaultPrefs;
        if (mixer_) {
            mixer_->SetBusCount(0, 0);
            mixer_->Release();
        }
        if (installedHooks_)
            BusEngine_RemoveHooks();
        FrameTest::TearDown();
    }

    static void Flush()
    {
        App_FlushChangesForced();
        Pump();
    }

    static void SetKeys(bool ctrl, bool shift, bool alt)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        keys[VK_MENU] = alt ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    tTRACKVIEW* View() const { return g_MainTrackView; }

    // Every strip row of the given heights (rows 1 on), not minimised.
    void SetStripHeights(const std::vector<int>& heights)
    {
        for (size_t i = 0; i < heights.size(); ++i) {
            CBusTrackRow* row = BusTrack_GetRow(project_, (int)i + 1, 1);
            ASSERT_NE(nullptr, row) << i;
            row->m_nHeight = heights[i];
            row->m_bMinimised = 0;
        }
    }

    // The same rows without automation, showing their trim values; the video row minimised, or of
    // the given height; the rows from the top.
    void SetPlainRows(const std::vector<int>& heights, int video = 0)
    {
        SetStripHeights(heights);
        for (size_t i = 0; i < heights.size(); ++i) {
            CBusTrackRow* row = BusTrack_GetRow(project_, (int)i + 1, 1);
            row->m_bShowAutomation = 0;
            row->GetParamSet()->SetAutomationState(AUTOSTATE_OFF);
        }
        Project_SetOutputFxLaneCollapsed(project_, video > 0 ? 0 : 1);
        if (video > 0)
            Project_SetOutputFxLaneHeight(project_, video);
        Project_GetParamSet(project_)->SetAutomationState(AUTOSTATE_OFF);
        BusTrack_SetVerticalRange(View(), 0, View()->busRows.span, 0);
    }

    // The strips' levels, pans and switches reach the engine through its hooks (left as they were).
    void InstallEngineHooks()
    {
        if (!MixerStrip_GetHooks().pfnSetSolo) {
            BusEngine_InstallHooks();
            installedHooks_ = true;
        }
    }

    // The update region of the view's window now (the caller deletes it).
    HRGN Updated() const
    {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(View()->hwnd, rgn, FALSE);
        return rgn;
    }

    static bool Covers(HRGN rgn, const RECT& r)
    {
        HRGN part = CreateRectRgnIndirect(&r);
        const int kind = CombineRgn(part, part, rgn, RGN_DIFF);
        DeleteObject(part);
        return kind == NULLREGION;
    }

    static bool Touches(HRGN rgn, const RECT& r)
    {
        return RectInRegion(rgn, &r) != FALSE;
    }

    // The engine's strips again for a routing of this many buses and effects.
    void Route(int buses, int effects)
    {
        mixer_->SetBusCount(buses, effects);
        project_->audio.nBusCount = buses;
        project_->audio.nFxCount = effects;
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_LoadStrips(project_, 0)));
    }

    // A mouse message as Windows delivers it: the hit test first unless the view holds the capture.
    void Mouse(UINT msg, int x, int y, WPARAM keys = 0)
    {
        HWND h = View()->hwnd;
        POINT s = {x, y};
        ClientToScreen(h, &s);
        if (GetCapture() != h) {
            SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
            TrackView_HitTest(View(), x, y);
        }
        SendMessageW(h, msg, keys, MAKELPARAM(x, y));
    }

    void Click(int x, int y, WPARAM keys = 0)
    {
        Mouse(WM_LBUTTONDOWN, x, y, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x, y, keys);
    }

    // A right click on a track's header (its menu opens on the release).
    void RightClickHeader(const tTRACK* track)
    {
        const RECT& list = View()->panes[TVP_TRACKLIST]->rect;
        const tTRACKROW* row = TrackView_GetTrackRow(View(), track->nListIndex);
        ASSERT_NE(nullptr, row);
        RightClickAt(View()->hwnd, list.left + 12, row->top + 5);
        Flush();
    }

    // A click on the name of a row's header: that row takes the focus.
    void FocusRowByHeader(int row)
    {
        BusTrack_LayoutRows(View());
        const tBUSROWRECT* r = BusTrack_GetRowRect(View(), row);
        ASSERT_NE(nullptr, r);
        const RECT& list = View()->panes[TVP_TRACKLIST]->rect;
        Click(list.left + 60, r->lane.top + 4);
        ASSERT_TRUE(BusTrack_HasFocus(View()));
        ASSERT_EQ(row, View()->busRows.focusRow);
    }

    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    INKMixer* mixer_ = nullptr;
    bool installedHooks_ = false;
};
