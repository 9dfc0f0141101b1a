// Plug-in windows' items dropped on the timeline: an audio FX package over the empty part of an
// audio track loads in place of the track's chain, a media generator over a video track becomes an
// event of new generated media at the drop time, each one undo step; over an event, or dropped with
// the right button, neither does anything.
#include "timeline_tools_fixture.h"

#include "editing/fx_drop.h"
#include "media/open_list.h"
#include "include/media.h"
#include "model/event.h"
#include "model/track.h"
#include "plugins/videofx/video_fx_wnd.h"
#include "model/track_fx.h"
#include "nkfxpackage.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"
#include "plugins/chooser/audio_package.h"
#include "plugins/chooser/plugin_drag.h"

namespace {

class PackageDrops : public TimelineTools {
protected:
    void TearDown() override
    {
        // Only a test that saved a package has a clsid here. The package is deleted by that id, so
        // it does not stay behind for later tests.
        if (IsEqualGUID(package_.clsid, GUID_NULL) == FALSE)
            FXPackage_DeletePackage(&package_.clsid);
        TimelineTools::TearDown();
    }
    // The tests compare this count before and after a drop, so records already there do not
    // matter.
    uint32_t UndoCount() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }
    // TrackView_TimeToX gives client positions of the view, while the drop takes screen positions.
    POINT Screen(int x, int y)
    {
        POINT p = {x, y};
        ClientToScreen(View()->hwnd, &p);
        return p;
    }
    // Zeroed at the start, and a null clsid tells TearDown that nothing was saved.
    tFXPACKAGEINFO package_ = {};
};

TEST_F(PackageDrops, AnAudioPackageDroppedOnAnAudioTrackReplacesItsChainAsOneStep)
{
    // The package: the lower track's gain and delay.
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(lower_, CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(lower_, CLSID_NkDelayPlugIn));
    // A known value to look for later: reading 0.25 from the upper track shows that the settings
    // came along, not just the plug-ins.
    ASSERT_EQ(S_OK, TrackFx_GetAt(lower_, 0)->pPlugIn->SetParamValue(0, 0.25f));
    ASSERT_EQ(NK_S_OK, AudioPackage_SaveTrackChain(lower_, L"Timeline Drop", &package_));
    // The chain to be replaced. The upper track must go from this one effect to two; three would
    // mean that the package was added to it.
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(upper_, CLSID_NkEqPlugIn));
    // Stands for the item dragged from the plug-in window: the flag marks it as a package, and the
    // guid says which one.
    tPLUGINNODE node = {};
    node.info.guid = package_.clsid;
    wcscpy(node.info.szName, L"Timeline Drop");
    node.info.dwFlags = PIF_PACKAGE;
    tPLUGINNODE* nodes[] = {&node};
    tNKLIST* drag = PlugInDrag_CreateList(nodes, 1);
    ASSERT_NE(nullptr, drag);
    const tTRACKROW* row = TrackView_GetTrackRow(View(), upper_->nListIndex);
    ASSERT_NE(nullptr, row);
    const int y = (row->top + row->bottom) / 2;
    // The event covers 3 seconds and the track is empty at 8, so the two points differ only in
    // what lies under them.
    const POINT onEvent = Screen(TrackView_TimeToX(View(), 3 * kSecond), y);
    const POINT empty = Screen(TrackView_TimeToX(View(), 8 * kSecond), y);
    const uint32_t undo = UndoCount();
    EXPECT_EQ(PLUGINDROP_NO, TrackView_PlugInDrop(View(), drag, onEvent.x, onEvent.y, PLUGINDROP_OVER));
    EXPECT_EQ(PLUGINDROP_YES, TrackView_PlugInDrop(View(), drag, empty.x, empty.y, PLUGINDROP_OVER));
    // The drop answers 1 here as well, so the return value does not tell whether anything loaded.
    // The effect count does.
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), drag, empty.x, empty.y, PLUGINDROP_DROPRIGHT));
    EXPECT_EQ(1, TrackFx_GetCount(upper_)) << "a right-button drop loads nothing";
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), drag, empty.x, empty.y, PLUGINDROP_DROP));
    ASSERT_EQ(2, TrackFx_GetCount(upper_));
    GUID clsid = {};
    EXPECT_EQ(NK_S_OK, TrackFx_GetClsid(upper_, 1, &clsid));
    EXPECT_TRUE(IsEqualGUID(CLSID_NkDelayPlugIn, clsid));
    float gain = 0;
    EXPECT_EQ(S_OK, TrackFx_GetAt(upper_, 0)->pPlugIn->GetParamValue(0, &gain));
    EXPECT_FLOAT_EQ(0.25f, gain) << "with the settings it was saved with";
    // Taken before the first call, the count also covers the hovering and the right-button drop:
    // of all these calls, only the real drop may add a record.
    EXPECT_EQ(undo + 1, UndoCount());
    // The same list served every call, and it is still the test's to free after the drop.
    PlugInDrag_FreeList(drag);
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(PackageDrops, AMediaGeneratorDroppedOnAVideoTrackBecomesGeneratedMediaThere)
{
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, -1, L"Pictures"));
    video->nHeight = 60;
    tEVENT* existing = nullptr;
    // Lasts from 2 to 4 seconds, so the point at 3 seconds below is over it and the one at 8 is
    // not.
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&existing, project_, video, 2 * kSecond, 2 * kSecond));
    // The track and event were made behind the view's back, so the length and the drawing are
    // brought up to date before rows and positions are asked for.
    Project_UpdateLength(project_, 1, 0);
    Flush();
    TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
    UpdateWindow(View()->hwnd);
    // Sets the length expected of the new event, so the check does not depend on the stored
    // preference.
    g_Prefs.defVideoStillLength = 3 * kSecond;
    static tPLUGINNODE node = {};
    auto* item = static_cast<tPLUGINDRAGITEM*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tPLUGINDRAGITEM)));
    item->dwFlags = PLUGINDRAG_VIDEO;
    item->info.guid = CLSID_NkSolidColorGenerator;
    item->info.dwFlags = PIF_VIDEO;
    // The item keeps only a pointer to the node, which is static and so outlives the item.
    item->pNode = &node;
    tNKLIST* drag = nullptr;
    // The item travels in the entry as a plain integer, and OPENKIND_PLUGIN marks it as a plug-in
    // and not a file.
    ASSERT_EQ(NK_S_OK, OpenList_AddEntry(&drag, L"Plug-In", 0, 0, -1, 0, reinterpret_cast<intptr_t>(item),
                                         OPENKIND_PLUGIN, 0));
    const tTRACKROW* row = TrackView_GetTrackRow(View(), video->nListIndex);
    ASSERT_NE(nullptr, row);
    const int y = (row->top + row->bottom) / 2;
    const POINT onEvent = Screen(TrackView_TimeToX(View(), 3 * kSecond), y);
    const int64_t at = 8 * kSecond;
    const POINT empty = Screen(TrackView_TimeToX(View(), at), y);
    // A position is a whole pixel, so 8 seconds turned into x and back may come out slightly
    // different. The event is expected at this time, the one the pixel stands for.
    const int64_t time = TrackView_XToTime(View(), TrackView_TimeToX(View(), at));
    const uint32_t undo = UndoCount();
    EXPECT_EQ(PLUGINDROP_NO, TrackView_PlugInDrop(View(), drag, onEvent.x, onEvent.y, PLUGINDROP_OVER))
        << "a generator is no effect of an event";
    // As with the right button, the answer is 1 although nothing is made; the event count shows
    // that.
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), drag, onEvent.x, onEvent.y, PLUGINDROP_DROP));
    EXPECT_EQ(1, Track_GetEventCount(video));
    EXPECT_EQ(PLUGINDROP_YES, TrackView_PlugInDrop(View(), drag, empty.x, empty.y, PLUGINDROP_OVER));
    EXPECT_EQ(1, TrackView_PlugInDrop(View(), drag, empty.x, empty.y, PLUGINDROP_DROP));
    Flush();
    ASSERT_EQ(2, Track_GetEventCount(video));
    // The events are in time order: the existing one at 2 seconds is first, so the new one near 8
    // is at index 1.
    tEVENT* made = Track_Events(video)[1];
    EXPECT_NEAR(static_cast<double>(time), static_cast<double>(made->nStart), static_cast<double>(kSecond) / 10);
    EXPECT_EQ(3 * kSecond, made->nLength) << "a still's default length";
    ASSERT_NE(nullptr, made->pActiveTake);
    ASSERT_NE(nullptr, made->pActiveTake->pMedia);
    EXPECT_TRUE(made->pActiveTake->pMedia->dwFlags & MEDIAF_GENERATED);
    // The refused drop on the event came after the count was taken, so it must have added no
    // record either.
    EXPECT_EQ(undo + 1, UndoCount());
    // Closes the effects window, if the drop brought one up, before the fixture is taken down.
    VideoFxWnd_Close();
    Flush();
    PlugInDrag_FreeList(drag);
    EXPECT_TRUE(s_Boxes.empty());
}

} // namespace
