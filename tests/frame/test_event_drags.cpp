// Every kind of event drag driven by the mouse (and the keyboard trim of an event edge), each
// checked on the model: starts, lengths, media offsets and rates, one undo step of its kind, and an
// undo that gives the project back byte for byte.
#include "timeline_tools_fixture.h"

#include <math.h>

#include "editing/event_drag.h"
#include "editing/timeline_edits.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"
#include "resources/command_ids.h"
#include "view_picture.h"

namespace {

class EventDrags : public TimelineTools {
protected:
    void Key(WPARAM key)
    {
        SendMessageW(View()->hwnd, WM_KEYDOWN, key, 1);
        SendMessageW(View()->hwnd, WM_KEYUP, key, 0xC0000001);
        Flush();
    }
    void Command(int id)
    {
        TrackView_ForwardCommand(id, nullptr);
        Flush();
    }
    void Select(tEVENT* e)
    {
        TrackView_DeselectAllEvents(View());
        TrackView_SelectEvent(View(), e);
        TrackView_CommitEventSelection(View());
    }
    void Focus(tTRACK* t)
    {
        if (View()->mainExt)
            View()->mainExt->focusTrack = t->nListIndex;
    }
    // The time between the press and the release of a drag from x0 by dx.
    int64_t Moved(int x0, int dx) { return TrackView_XToTime(View(), x0 + dx) - TrackView_XToTime(View(), x0); }
};

} // namespace

TEST_F(EventDrags, EachDragKindChangesWhatItNamesAsOneStepThatUndoesExactly)
{
    // a_ plays the media from 5 s at 2-6 s; b_ at 10-14 s; nothing touches a_.
    enum Edge { kBody, kStart, kEnd };
    struct Case {
        const char* label;
        Edge at;
        int dx;
        bool ctrl, alt;
        int32_t kind;
        // What a_ becomes for a drag of d: start, length and media offset as multiples of d added
        // to 2 s, 4 s and 5 s.
        int start, length, offset;
        bool stretch;
    } cases[] = {
        {"offset drag (Alt on the body)", kBody, 40, false, true, 44, 0, 0, -1, false},
        {"slide (Ctrl+Alt on the body)", kBody, 40, true, true, 26, 1, 0, 1, false},
        {"trim start", kStart, 40, false, false, 26, 1, -1, 1, false},
        {"trim end", kEnd, -40, false, false, 26, 0, 1, 0, false},
        {"offset trim start (Alt on the start)", kStart, 40, false, true, 26, 1, -1, 0, false},
        {"offset trim end (Alt on the end)", kEnd, 40, false, true, 26, 0, 1, -1, false},
        {"stretch start (Ctrl on the start)", kStart, -40, true, false, 32, 1, -1, 0, true},
        {"stretch end (Ctrl on the end)", kEnd, 40, true, false, 32, 0, 1, 0, true},
    };
    const int y = MidY(upper_);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Select(a_);   // the press selects it: the image starts selected too
        Flush();
        const std::vector<uint8_t> before = Image();
        const int s = X(a_->nStart), r = TrackView_TimeToXCeil(View(), a_->nStart + a_->nLength);
        const int x0 = k.at == kBody ? (s + r) / 2 : k.at == kStart ? s + 2 : r - 2;
        ASSERT_EQ(k.at == kBody ? HIT_BODY : k.at == kStart ? HIT_LEFTEDGE : HIT_RIGHTEDGE, Part(x0, y));
        const int64_t d = Moved(x0, k.dx);
        SetKeys(k.ctrl, false, k.alt);
        Drag(x0, y, x0 + k.dx, y, k.ctrl ? MK_CONTROL : 0);
        SetKeys(false, false, false);
        EXPECT_EQ(0, View()->mouseMode);
        if (k.stretch) {
            // The media played stays the same: the rate follows the length, the offset is counted
            // at the new rate.
            EXPECT_NEAR((double)(2 * kSecond + k.start * d), (double)a_->nStart, 1.0);
            EXPECT_NEAR((double)(4 * kSecond + k.length * d), (double)a_->nLength, 1.0);
            EXPECT_NEAR(4.0 * kSecond / (4.0 * kSecond + (double)(k.length * d)), a_->dRate, 1e-6);
            EXPECT_NEAR(5.0 * kSecond / a_->dRate, (double)Offset(a_), 2.0);
        } else {
            EXPECT_EQ(2 * kSecond + k.start * d, a_->nStart);
            EXPECT_EQ(4 * kSecond + k.length * d, a_->nLength);
            EXPECT_EQ(5 * kSecond + k.offset * d, Offset(a_));
            EXPECT_EQ(1.0, a_->dRate);
        }
        EXPECT_EQ(10 * kSecond, b_->nStart) << "the neighbour stays";
        EXPECT_EQ(1u, UndoCount());
        EXPECT_EQ(k.kind, TopKind());
        ASSERT_EQ(NK_S_OK, Undo());
        EXPECT_EQ(before, Image());
        // The next press must not count as a second click.
        Sleep(GetDoubleClickTime() + 20);
    }
}

TEST_F(EventDrags, ACtrlAltDragInsideAnOverlapRollsTheCrossfade)
{
    // b_ moved to overlap a_'s end: 2-6 s and 5-9 s; the crossfade is 5-6 s.
    int64_t start = 5 * kSecond;
    Event_SetExtent(b_, &start, nullptr, 0, nullptr);
    Project_UpdateLength(project_, 1, 0);
    Select(b_);
    Flush();
    const std::vector<uint8_t> before = Image();
    const int y = MidY(upper_);
    const int x0 = X(5 * kSecond + kSecond / 2);
    const int64_t d = Moved(x0, 20);
    SetKeys(true, false, true);
    Drag(x0, y, x0 + 20, y, MK_CONTROL);
    SetKeys(false, false, false);
    EXPECT_EQ(5 * kSecond + d, b_->nStart) << "the later event's start";
    EXPECT_EQ(6 * kSecond + d, a_->nStart + a_->nLength) << "and the earlier one's end move together";
    EXPECT_EQ(2 * kSecond, a_->nStart);
    EXPECT_EQ(9 * kSecond, b_->nStart + b_->nLength);
    EXPECT_EQ(26, TopKind());
    EXPECT_EQ(1u, UndoCount());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(before, Image());
}

TEST_F(EventDrags, TrimsSnapToTheNeighbourUnlessShiftIsHeld)
{
    g_Prefs.enableSnapping = 1;
    Flush();
    const int y = MidY(upper_);
    const int r = TrackView_TimeToXCeil(View(), a_->nStart + a_->nLength);
    const int closeX = X(10 * kSecond) - 3;
    ASSERT_LE(TrackView_XToTime(View(), closeX) + PixelTime(1), 10 * kSecond);
    Drag(r - 2, y, closeX, y);
    EXPECT_EQ(10 * kSecond, a_->nStart + a_->nLength) << "the end lands on the next event's start";
    ASSERT_EQ(NK_S_OK, Undo());
    Sleep(GetDoubleClickTime() + 20);
    // Shift held once the drag runs (a Shift press would select a range of events).
    Mouse(WM_LBUTTONDOWN, r - 2, y, MK_LBUTTON);
    SetKeys(false, true, false);
    for (int i = 1; i <= 4; ++i)
        Mouse(WM_MOUSEMOVE, r - 2 + (closeX - (r - 2)) * i / 4, y, MK_LBUTTON | MK_SHIFT);
    Mouse(WM_LBUTTONUP, closeX, y, MK_SHIFT);
    SetKeys(false, false, false);
    Flush();
    EXPECT_EQ(6 * kSecond + Moved(r - 2, closeX - (r - 2)), a_->nStart + a_->nLength) << "Shift: where the pointer is";
    g_Prefs.enableSnapping = 0;
}

TEST_F(EventDrags, TheKeyboardTrimsTheChosenEdgeOneUndoStepAPress)
{
    tTRACKVIEW* view = View();
    Select(a_);
    Command(ID_EDIT_SELECT_EVENT_START);
    ASSERT_EQ(-1, view->trimEdge);
    EXPECT_EQ(2 * kSecond, view->cursor) << "the cursor goes to the chosen edge";
    tEVENT* edged = nullptr;
    EXPECT_EQ(-1, TrackView_GetTrimEdge(view, &edged));
    EXPECT_EQ(a_, edged);

    // Number pad 6: the start one pixel later, the media in place.
    const int64_t px = PixelTime(1);
    Key(VK_NUMPAD6);
    EXPECT_EQ(2 * kSecond + px, a_->nStart);
    EXPECT_EQ(4 * kSecond - px, a_->nLength);
    EXPECT_EQ(5 * kSecond + px, Offset(a_));
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(26, TopKind());
    EXPECT_EQ(a_->nStart, view->cursor);
    // Number pad 1: a frame earlier; presses on the same edge in a row are one undo step.
    const int64_t frame = (int64_t)floor(1e7 / view->timeFormat.dFrameRate + 0.5);
    Key(VK_NUMPAD1);
    EXPECT_EQ(2 * kSecond + px - frame, a_->nStart);
    EXPECT_EQ(1u, UndoCount());
    // With Ctrl the start stretches the event: another kind of step.
    SetKeys(true, false, false);
    Key(VK_NUMPAD4);
    SetKeys(false, false, false);
    EXPECT_EQ(32, TopKind());
    EXPECT_EQ(2u, UndoCount());
    EXPECT_NE(1.0, a_->dRate);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(2 * kSecond, a_->nStart);
    EXPECT_EQ(4 * kSecond, a_->nLength);
    EXPECT_EQ(5 * kSecond, Offset(a_));

    // The end edge: number pad 4 shortens the event.
    Select(a_);
    Command(ID_EDIT_SELECT_EVENT_END);
    ASSERT_EQ(1, view->trimEdge);
    Key(VK_NUMPAD4);
    EXPECT_EQ(2 * kSecond, a_->nStart);
    EXPECT_EQ(4 * kSecond - px, a_->nLength);
    ASSERT_EQ(NK_S_OK, Undo());

    // Asking for the same edge again walks on: the end of a_, then the start of b_, then b_'s end.
    Command(ID_EXIT_EVENT_TRIM_MODE);
    EXPECT_EQ(0, view->trimEdge);
    Select(a_);
    Command(ID_EDIT_SELECT_EVENT_END);
    Command(ID_EDIT_SELECT_EVENT_END);
    TrackView_GetTrimEdge(view, &edged);
    EXPECT_EQ(b_, edged);
    EXPECT_EQ(-1, view->trimEdge);
    EXPECT_TRUE(b_->dwFlags & EVF_SELECTED);
    EXPECT_FALSE(a_->dwFlags & EVF_SELECTED);
    Command(ID_EDIT_SELECT_EVENT_END);
    EXPECT_EQ(1, view->trimEdge);
    EXPECT_EQ(14 * kSecond, view->cursor);

    // Esc leaves the mode: the number pad nudges the selected event again.
    Key(VK_ESCAPE);
    EXPECT_EQ(0, view->trimEdge);
    Key(VK_NUMPAD6);
    EXPECT_NEAR((double)(10 * kSecond + px), (double)b_->nStart, 1.0);
    EXPECT_EQ(4 * kSecond, b_->nLength) << "a move, not a trim";
    ASSERT_EQ(NK_S_OK, Undo());

    // Without a selection the focused track's event at the cursor is chosen; a click leaves the mode.
    TrackView_DeselectAllEvents(view);
    Focus(lower_);
    TrackView_SetCursor(view, 5 * kSecond, 0);
    Command(ID_EDIT_SELECT_EVENT_START);
    TrackView_GetTrimEdge(view, &edged);
    EXPECT_EQ(c_, edged);
    EXPECT_EQ(4 * kSecond, view->cursor);
    const int y = MidY(upper_);
    Mouse(WM_LBUTTONDOWN, X(17 * kSecond), y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, X(17 * kSecond), y, 0);
    Flush();
    EXPECT_EQ(0, view->trimEdge);
    Key(VK_NUMPAD6);
    EXPECT_EQ(4 * kSecond, c_->nStart) << "nothing selected, no edge: nothing moves";
}

TEST_F(EventDrags, AnExpandedVideoRowHitsEachLayersEventsAndTheBandBetweenThem)
{
    const std::wstring bmp = dir_.Path(L"still.bmp");
    fixtures::WriteBmp(bmp, 64, 48, 24);
    tMEDIA* still = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, bmp.c_str(), &still, 0, nullptr)));
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, -1, L"Pictures"));
    video->nHeight = 120;
    Track_SetFlags(video, TRKF_LAYERSEXPANDED, TRKF_LAYERSEXPANDED);
    auto add = [&](int64_t start, int64_t length) {
        tEVENT* e = nullptr;
        EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, video, start, length));
        tTAKE source = {};
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project_, e, still, &source, 0, 1, 1));
        return e;
    };
    tEVENT* first = add(2 * kSecond, 4 * kSecond);
    tEVENT* second = add(5 * kSecond, 4 * kSecond);   // a crossfade at 5-6 s
    Project_UpdateLength(project_, 1, 0);
    Flush();
    const tTRACKROW* row = TrackView_GetTrackRow(View(), video->nListIndex);
    ASSERT_NE(nullptr, row);
    auto middle = [&](int part) {
        int offset = 0, height = 0;
        Track_GetRowPartExtent(video, row->bottom - row->top, part, &offset, &height);
        return row->top + offset + height / 2;
    };
    const int yA = middle(0), yB = middle(1), yBand = middle(2);
    ASSERT_LT(yA, yBand);
    ASSERT_LT(yBand, yB);
    tTOOLSTATE* st = Tools_Of(View());
    // Each event shows on one layer's row only, and the two on different rows.
    const uint32_t firstOnA = Part(X(3 * kSecond), yA), firstOnB = Part(X(3 * kSecond), yB);
    EXPECT_TRUE((firstOnA == HIT_BODY) != (firstOnB == HIT_BODY)) << firstOnA << " " << firstOnB;
    const int firstRow = firstOnA == HIT_BODY ? yA : yB, otherRow = firstOnA == HIT_BODY ? yB : yA;
    Part(X(3 * kSecond), firstRow);
    EXPECT_EQ(first, st->hit.event);
    EXPECT_EQ(HIT_BODY, Part(X(8 * kSecond), otherRow));
    EXPECT_EQ(second, st->hit.event);
    EXPECT_EQ(HIT_TRACK, Part(X(8 * kSecond), firstRow));
    // The band between: the crossfade, and nothing where only one event plays.
    EXPECT_EQ(HIT_BAND, Part(X(5 * kSecond + 3 * kSecond / 10), yBand)) << "(its button sits at the right)";
    EXPECT_EQ(HIT_TRACK, Part(X(3 * kSecond), yBand));

    // Events that touch: the band at the cut is the cut, and dragging it rolls the edit.
    int64_t start = 6 * kSecond;
    Event_SetExtent(second, &start, nullptr, 0, nullptr);
    Project_UpdateLength(project_, 1, 0);
    Flush();
    const int cut = X(6 * kSecond) + 1;
    ASSERT_EQ(HIT_CUT, Part(cut, yBand));
    EXPECT_EQ(second, st->hit.event) << "the later event";
    Select(second);
    Flush();
    const std::vector<uint8_t> before = Image();
    const int64_t d = Moved(cut, 20);
    Drag(cut, yBand, cut + 20, yBand);
    EXPECT_EQ(6 * kSecond + d, second->nStart);
    EXPECT_EQ(6 * kSecond + d, first->nStart + first->nLength);
    EXPECT_EQ(10 * kSecond, second->nStart + second->nLength) << "the later event's end stays";
    EXPECT_EQ(26, TopKind());
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(before, Image());
}

TEST_F(EventDrags, TheChosenEdgeIsBracketedInRed)
{
    tTRACKVIEW* view = View();
    const COLORREF red = RGB(255, 0, 0);
    struct Case {
        const char* label;
        int command;
        bool start, end;
    } cases[] = {
        {"the start", ID_EDIT_SELECT_EVENT_START, true, false},
        {"the end", ID_EDIT_SELECT_EVENT_END, false, true},
        {"out of the mode", ID_EXIT_EVENT_TRIM_MODE, false, false},
    };
    Select(a_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Command(c.command);
        frametest::ViewPicture picture(view);
        picture.Paint();
        const tTVDISPLAYITEM* item = frametest::ItemOf(view, a_);
        ASSERT_NE(nullptr, item);
        const RECT r = item->rect;
        const int mid = (r.top + r.bottom) / 2;
        EXPECT_EQ(c.start, picture.At(r.left + 1, mid) == red) << "the bar down the start";
        EXPECT_EQ(c.start, picture.At(r.left + 6, r.top + 1) == red) << "its serif along the top";
        EXPECT_FALSE(picture.At(r.left + 10, r.top + 1) == red) << "serifs are 8 pixels long";
        EXPECT_EQ(c.end, picture.At(r.right - 1, mid) == red) << "the bar down the end";
        EXPECT_EQ(c.end, picture.At(r.right - 6, r.bottom) == red) << "its serif along the bottom";
    }
}

TEST_F(EventDrags, TheNearestEdgeToTheCursorIsChosenAndSelectNoneLeavesTheMode)
{
    tTRACKVIEW* view = View();
    Focus(upper_);
    struct Case {
        const char* label;
        int64_t cursor;
        bool later;   // b_ rather than a_
        int edge;
    } cases[] = {
        {"inside an event, nearer its start", 3 * kSecond, false, -1},
        {"inside an event, nearer its end", 5 * kSecond, false, 1},
        {"in a gap, nearer the earlier end", 7 * kSecond, false, 1},
        {"in a gap, nearer the later start", 9 * kSecond, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TrackView_SetCursor(view, c.cursor, 0);
        TrackView_SelectNearestTrimEdge(view);
        tEVENT* edged = nullptr;
        EXPECT_EQ(c.edge, TrackView_GetTrimEdge(view, &edged));
        EXPECT_EQ(c.later ? b_ : a_, edged);
        // Select None leaves the mode; asked again with an edge chosen, the call leaves it too.
        TrackView_SelectAll(view, 0);
        EXPECT_EQ(0, view->trimEdge);
        TrackView_SelectNearestTrimEdge(view);
        TrackView_SelectNearestTrimEdge(view);
        EXPECT_EQ(0, view->trimEdge);
    }
}

// With Lock Envelopes to Events on, the points of the track's envelope under the dragged event
// travel with it while the rest stay; Esc puts everything back, an undo takes event and points back
// in one step, and with the lock off the points stay.
TEST_F(EventDrags, EnvelopePointsUnderADraggedEventTravelWithItWhenLocked)
{
    g_Prefs.lockEnvelopesToEvents = 1;
    ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project_, &upper_->envelopes, TRACKTYPE_AUDIO, ENVKIND_VOLUME, nullptr));
    {
        CProjectLock lock(project_, 1);
        tENVELOPE* volume = EnvelopeSet_Find(&upper_->envelopes, ENVKIND_VOLUME);
        ASSERT_NE(nullptr, volume);
        // 3 s and 5 s lie under a_ (2-6 s); 8 s in the gap, 12 s under b_ (10-14 s).
        for (int64_t t : {3 * kSecond, 5 * kSecond, 8 * kSecond, 12 * kSecond})
            Envelope_InsertPoint(&upper_->envelopes, volume, t, 0.25f, 0);
    }
    auto times = [this] {
        std::vector<int64_t> out;
        CProjectLock lock(project_, 0);
        if (tENVELOPE* v = EnvelopeSet_Find(&upper_->envelopes, ENVKIND_VOLUME))
            for (int32_t i = 1; i < Envelope_GetCount(v); ++i)
                out.push_back(Envelope_Points(v)[i].nTime);
        return out;
    };
    const std::vector<int64_t> before = {3 * kSecond, 5 * kSecond, 8 * kSecond, 12 * kSecond};
    ASSERT_EQ(before, times());
    Select(a_);
    Flush();
    const int y = MidY(upper_), x0 = X(4 * kSecond);
    ASSERT_EQ((uint32_t)HIT_BODY, Part(x0, y));
    const int64_t d = Moved(x0, 30);
    ASSERT_GT(d, 0);
    ASSERT_LT(d, 2 * kSecond) << "a_ stays clear of the 8 s point and of b_";
    const uint32_t steps = UndoCount();

    // Held: the points under a_ move by the drag's delta; Esc puts event and points back, no step.
    Hold(x0, y, x0 + 30, y);
    EXPECT_EQ(2 * kSecond + d, a_->nStart);
    EXPECT_EQ((std::vector<int64_t>{3 * kSecond + d, 5 * kSecond + d, 8 * kSecond, 12 * kSecond}), times());
    Key(VK_ESCAPE);
    EXPECT_EQ(2 * kSecond, a_->nStart);
    EXPECT_EQ(before, times());
    EXPECT_EQ(steps, UndoCount());
    EXPECT_EQ(nullptr, GetCapture());

    // Released: the move stays; one undo takes the event and the points back.
    Sleep(GetDoubleClickTime() + 20);
    Drag(x0, y, x0 + 30, y);
    EXPECT_EQ(2 * kSecond + d, a_->nStart);
    EXPECT_EQ((std::vector<int64_t>{3 * kSecond + d, 5 * kSecond + d, 8 * kSecond, 12 * kSecond}), times());
    EXPECT_EQ(steps + 1, UndoCount()) << "the event and its points move as one step";
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(2 * kSecond, a_->nStart);
    EXPECT_EQ(before, times());

    // Unlocked, the points stay where they are.
    g_Prefs.lockEnvelopesToEvents = 0;
    Sleep(GetDoubleClickTime() + 20);
    Select(a_);
    Drag(x0, y, x0 + 30, y);
    EXPECT_EQ(2 * kSecond + d, a_->nStart);
    EXPECT_EQ(before, times());
}
