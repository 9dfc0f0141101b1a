// The main timeline's two tracks of 90 pixels with their headers painted, for the tests of what a
// track header shows and does.
#pragma once

#include "timeline_tools_fixture.h"

#include "tracks/header_layout.h"

namespace {

class TrackHeadersFrame : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        upper_->nHeight = 90;
        lower_->nHeight = 90;
    }
    void TearDown() override
    {
        project_->audio.nMasterMode = NKMIXER_STEREO;
        TimelineTools::TearDown();
    }
    // The changes flushed and the whole view painted again.
    void Paint()
    {
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    const RECT& ListPane() { return View()->panes[TVP_TRACKLIST]->rect; }
    const tTRACKROW* Row(tTRACK* t) { return TrackView_GetTrackRow(View(), t->nListIndex); }
    // A track's header: its row across the track list pane.
    RECT Header(tTRACK* t) { return RECT{ListPane().left, Row(t)->top, ListPane().right, Row(t)->fullBottom}; }
    // A header control's rectangle as the header lays it out now.
    RECT Control(tTRACK* t, uint32_t code)
    {
        TrackList_LayoutHeaders(View());
        return TrackList_GetControlRect(View(), t, code);
    }
    // A header slider's rectangle (0 the volume or level, 1 the second slider).
    RECT Slider(tTRACK* t, int index)
    {
        const bool video = t->nType == TRACKTYPE_VIDEO;
        return Control(t, index == 0 ? (video ? TLH_LEVEL : TLH_FADER) : (video ? TLH_VSLIDER : TLH_SLIDER));
    }
    POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
};

} // namespace
