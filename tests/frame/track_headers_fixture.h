// The main timeline's two tracks of 90 pixels with their headers painted, for the tests of what a
// track header shows and does.
#pragma once

#include "timeline_tools_fixture.h"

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
        TrackView_InvalidateParts(View(), 0);
        UpdateWindow(View()->hwnd);
    }
    const RECT& ListPane() { return View()->panes[TVP_TRACKLIST]->rect; }
    const tTRACKROW* Row(tTRACK* t) { return TrackView_GetTrackRow(View(), t->nListIndex); }
    // A track's header: its row across the track list pane.
    RECT Header(tTRACK* t) { return RECT{ListPane().left, Row(t)->top, ListPane().right, Row(t)->fullBottom}; }
    // A header slider's rectangle as the header lays it out (0 the first, 1 the second): the label,
    // then the slider to the edge.
    RECT Slider(tTRACK* t, int index)
    {
        const int top = Row(t)->top + 42 + index * 18;
        return RECT{ListPane().left + 50, top, ListPane().right - 6, top + 14};
    }
};

} // namespace
