// The main timeline under test: a frame with a project of two audio tracks and four events of a
// WAV file, the view showing 20 s, and mouse messages sent as Windows delivers them.
#pragma once

#include "frame_fixture.h"

#include <string.h>

#include <vector>

#include "../media/media_fixtures.h"
#include "../undo/undo_harness.h"
#include "editing/editing.h"
#include "editing/main_timeline.h"
#include "editing/media_drop.h"
#include "editing/tools.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/take.h"
#include "media/media.h"
#include "model/event.h"
#include "tracks/envelope_lane.h"
#include "model/project_lock.h"
#include "model/envelope_set.h"
#include "model/envelope.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/frame_drop.h"
#include "shell/file_commands.h"
#include "media/open_list.h"
#include "timeline/displaylist.h"
#include "timeline/inplace_edit.h"
#include "timeline/time_ruler.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/tracks.h"
#include "transport/transport.h"

namespace {

const int64_t kSecond = 10000000;

class TimelineTools : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        // The frame grows by the time boxes' strip: the track area keeps the height these tests
        // place their rows in.
        if (g_MainTrackView && g_MainTrackView->panes[TVP_TIMEBOXES]->height > 0) {
            const int strip = g_MainTrackView->panes[TVP_TIMEBOXES]->height;
            RECT r;
            GetWindowRect(frame_, &r);
            SetWindowPos(frame_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + strip,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            Pump();
        }
        g_Prefs = g_DefaultPrefs;
        g_Prefs.enableSnapping = 0;   // pixel-exact drags; snapping has its own tests
        g_Prefs.quantizeToFrames = 0;
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        previous_ = App_SetCurrentProject(project_);
        fixtures::WavSpec wave;
        wave.channels = 1;
        wave.rate = 8000;
        wave.frames = 8000 * 20;
        wav_ = dir_.Path(L"tone.wav");
        fixtures::WriteWav(wav_, wave);
        ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, wav_.c_str(), &media_, 0, nullptr)));
        upper_ = AddTrack(L"Dialogue");
        lower_ = AddTrack(L"Music");
        upper_->nHeight = 60;
        lower_->nHeight = 60;
        // Events at 2-6 s and 10-14 s on the upper track, 4-8 s on the lower one; media from 5 s on.
        a_ = AddEvent(upper_, 2 * kSecond, 4 * kSecond);
        b_ = AddEvent(upper_, 10 * kSecond, 4 * kSecond);
        c_ = AddEvent(lower_, 4 * kSecond, 4 * kSecond);
        AddEvent(lower_, 30 * kSecond, kSecond);   // the timeline runs past the view
        Project_UpdateLength(project_, 1, 0);
        Flush();
        // 20 s across the track area.
        tTRACKVIEW* view = View();
        ASSERT_NE(nullptr, view);
        TrackView_SetVisibleRange(view, 0, 20 * kSecond, 0);
        Flush();
    }

    void TearDown() override
    {
        SetKeys(false, false, false);
        App_SetCurrentProject(previous_);
        Flush();
        Project_Destroy(project_);
        FrameTest::TearDown();
    }

    tTRACK* AddTrack(const wchar_t* name)
    {
        tTRACK* t = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project_, TRACKTYPE_AUDIO, -1, name));
        return t;
    }

    tEVENT* AddEvent(tTRACK* track, int64_t start, int64_t length)
    {
        tEVENT* e = nullptr;
        EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, track, start, length));
        tTAKE source = {};
        source.nOffset = 5 * kSecond;
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project_, e, media_, &source, 0, 1, 1));
        Event_SetFlagBits(e, EVF_LOOP, 0);
        return e;
    }

    static void Flush()
    {
        App_FlushChangesForced();
        Pump();
    }

    tTRACKVIEW* View() const { return g_MainTrackView; }

    static void SetKeys(bool ctrl, bool shift, bool alt)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        keys[VK_MENU] = alt ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    // A mouse message as Windows delivers it: the hit test first unless the view holds the capture.
    void Mouse(UINT msg, int x, int y, WPARAM keys = 0)
    {
        HWND h = View()->hwnd;
        POINT s = {x, y};
        ClientToScreen(h, &s);
        if (GetCapture() != h)
            SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
        SendMessageW(h, msg, keys, MAKELPARAM(x, y));
    }

    // Press, moves in steps to the end point, release.
    void Drag(int x0, int y0, int x1, int y1, WPARAM keys = 0, bool release = true)
    {
        Mouse(WM_LBUTTONDOWN, x0, y0, keys | MK_LBUTTON);
        for (int i = 1; i <= 4; ++i)
            Mouse(WM_MOUSEMOVE, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, keys | MK_LBUTTON);
        if (release)
            Mouse(WM_LBUTTONUP, x1, y1, keys);
        Flush();
    }

    // Press and moves without pumping: no edge auto-scroll tick reads the real pointer, which tests
    // running beside this one on the same display may move.
    void Hold(int x0, int y0, int x1, int y1, WPARAM keys = 0)
    {
        Mouse(WM_LBUTTONDOWN, x0, y0, keys | MK_LBUTTON);
        for (int i = 1; i <= 4; ++i)
            Mouse(WM_MOUSEMOVE, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, keys | MK_LBUTTON);
    }

    int X(int64_t t) { return TrackView_TimeToX(View(), t); }
    int64_t PixelTime(int pixels) { return TrackView_PixelsToDuration(View(), pixels); }
    int MidY(tTRACK* t)
    {
        const tTRACKROW* row = TrackView_GetTrackRow(View(), t->nListIndex);
        return row ? (row->top + row->bottom) / 2 : -1;
    }
    uint32_t Part(int x, int y)
    {
        HWND h = View()->hwnd;
        POINT s = {x, y};
        ClientToScreen(h, &s);
        SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
        return View()->hitCode & 0xffff;
    }
    uint32_t UndoCount()
    {
        return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)));
    }
    int32_t TopKind()
    {
        int32_t kind = 0;
        UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), &kind);
        return kind;
    }
    // Undo restores the tracks' event lists from their images: the events are new records after it.
    NKRESULT Undo()
    {
        NKRESULT hr = UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr);
        Flush();
        // An undo that restores whole tracks (a move across tracks with its envelopes) makes new
        // track records too.
        tNKLIST* tracks = Project_GetTracks(project_);
        for (int i = 0; tracks && i < tracks->nCount; ++i) {
            tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
            if (t->pszName && wcscmp(t->pszName, L"Dialogue") == 0)
                upper_ = t;
            else if (t->pszName && wcscmp(t->pszName, L"Music") == 0)
                lower_ = t;
        }
        a_ = Track_GetEvent(upper_, 0);
        b_ = Track_GetEvent(upper_, 1);
        c_ = Track_GetEvent(lower_, 0);
        return hr;
    }
    std::vector<uint8_t> Image() { return undotest::SavedImage(project_, dir_.Path(L"image.tov")); }
    int64_t Offset(const tEVENT* e) { return e->pActiveTake ? e->pActiveTake->nOffset : -1; }

    fixtures::TempDir dir_;
    std::wstring wav_;
    tMEDIA* media_ = nullptr;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    tTRACK* upper_ = nullptr;
    tTRACK* lower_ = nullptr;
    tEVENT* a_ = nullptr;
    tEVENT* b_ = nullptr;
    tEVENT* c_ = nullptr;
};

} // namespace
