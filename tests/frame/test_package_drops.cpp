// An audio FX package dragged from the plug-in windows onto the timeline: over the empty part of an
// audio track it loads in place of the track's chain as one undo step; over an event, or dropped
// with the right button, it does nothing.
#include "timeline_tools_fixture.h"

#include "editing/fx_drop.h"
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
        if (IsEqualGUID(package_.clsid, GUID_NULL) == FALSE)
            FXPackage_DeletePackage(&package_.clsid);
        TimelineTools::TearDown();
    }
    uint32_t UndoCount() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }
    POINT Screen(int x, int y)
    {
        POINT p = {x, y};
        ClientToScreen(View()->hwnd, &p);
        return p;
    }
    tFXPACKAGEINFO package_ = {};
};

TEST_F(PackageDrops, AnAudioPackageDroppedOnAnAudioTrackReplacesItsChainAsOneStep)
{
    // The package: the lower track's gain and delay.
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(lower_, CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(lower_, CLSID_NkDelayPlugIn));
    ASSERT_EQ(S_OK, TrackFx_GetAt(lower_, 0)->pPlugIn->SetParamValue(0, 0.25f));
    ASSERT_EQ(NK_S_OK, AudioPackage_SaveTrackChain(lower_, L"Timeline Drop", &package_));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(upper_, CLSID_NkEqPlugIn));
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
    const POINT onEvent = Screen(TrackView_TimeToX(View(), 3 * kSecond), y);
    const POINT empty = Screen(TrackView_TimeToX(View(), 8 * kSecond), y);
    const uint32_t undo = UndoCount();
    EXPECT_EQ(PLUGINDROP_NO, TrackView_PlugInDrop(View(), drag, onEvent.x, onEvent.y, PLUGINDROP_OVER));
    EXPECT_EQ(PLUGINDROP_YES, TrackView_PlugInDrop(View(), drag, empty.x, empty.y, PLUGINDROP_OVER));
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
    EXPECT_EQ(undo + 1, UndoCount());
    PlugInDrag_FreeList(drag);
    EXPECT_TRUE(s_Boxes.empty());
}

} // namespace
