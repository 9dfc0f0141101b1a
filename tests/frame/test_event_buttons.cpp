// The effects button on video events in the main timeline: drawn at the event's right end when
// the row and the event leave room, found by the hit test where it is drawn (also after a scroll
// blit), held down by a press and acting only when released over it.
#include "timeline_tools_fixture.h"

#include "editing/event_menu.h"
#include "editing/insert_events.h"
#include "include/media.h"
#include "model/app_state.h"
#include "model/project_lock.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "resources/command_ids.h"

namespace {

// Presses the effects, pan/crop and generator buttons of video events with mouse messages and
// compares three views of them: the display record kept for each event, the pixels in the window
// and the hit test's answer. The fixture replaces the hook that opens effects windows, so each
// request lands in s_Opened with its kind, owner and starting rectangle. Button positions come
// from the last paint, so a test that changes a row or an event repaints before it reads them, and
// clears s_Opened before a gesture whose requests it counts afresh.
struct tOPENED {
    int32_t kind;
    void* owner;
    // In screen coordinates; all zero when the caller gave no rectangle, which hadFrom tells apart
    // from a real one.
    RECT from;
    bool hadFrom;
};
std::vector<tOPENED> s_Opened;

void RecordOpen(int32_t kind, void* owner, const RECT* from)
{
    // The rectangle is copied, so the record does not depend on the caller's storage after the
    // call.
    s_Opened.push_back({kind, owner, from ? *from : RECT{}, from != nullptr});
}

class EventButtons : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        saved_ = VideoFx_GetHooks();
        // Start from the hooks in place and replace only the window opener, so the others keep
        // working.
        tVIDEOFXHOOKS hooks = saved_;
        hooks.pfnWndOpen = RecordOpen;
        VideoFx_SetHooks(&hooks);
        s_Opened.clear();
        ASSERT_EQ(NK_S_OK, Track_Create(&video_, project_, TRACKTYPE_VIDEO, 0, L"Picture"));
        video_->nHeight = 80;
        // The shot runs from 2 s to 8 s; the button positions expected below are worked out from
        // that end.
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&shot_, project_, video_, 2 * kSecond, 6 * kSecond));
        // Its video properties hold the effect chain that a later test inserts into.
        ASSERT_NE(nullptr, shot_->props.pVideo);
        Paint();
    }
    void TearDown() override
    {
        // The hooks outlive the fixture, so the saved ones go back before the base class takes the
        // project down.
        VideoFx_SetHooks(&saved_);
        TimelineTools::TearDown();
    }
    void Paint()
    {
        // Deliver the model's changes first, then mark the whole track area dirty. UpdateWindow
        // paints before it returns, so the display records and pixels are current when Paint ends.
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    const tTVEVENTDISPLAY* Display(tEVENT* e) { return Event_GetViewDisplay(e); }
    void SetLength(tEVENT* e, int64_t length)
    {
        CProjectLock hold(project_, 1);
        // The null start leaves the event where it begins; only its right end moves. Any success
        // code will do.
        ASSERT_TRUE(NK_SUCCEEDED(Event_SetExtent(e, nullptr, &length, 0, nullptr)));
    }
    bool Shown(tEVENT* e) { return (Display(e)->flags & TVED_FXBUTTON) != 0; }
    // Index 0 is the effects button, 1 pan/crop and 2 the generator. The position means something
    // only while the matching flag is set, so tests check Shown first.
    POINT Centre(tEVENT* e) { return Display(e)->buttons[0]; }
    COLORREF PixelAt(int x, int y)
    {
        HDC dc = GetDC(View()->hwnd);
        // Reads what is really on the window, so the point must be in view: outside the clipping
        // region GetPixel gives CLR_INVALID, which matches no colour.
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(View()->hwnd, dc);
        return c;
    }
    void Click(POINT p, WPARAM keys = 0)
    {
        // As Windows sends them: MK_LBUTTON is set in the press and no longer in the release,
        // while other keys stay in both.
        Mouse(WM_LBUTTONDOWN, p.x, p.y, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, p.x, p.y, keys);
        Flush();
    }

    // The one window opened: its kind and owner, grown from the button's square on the screen.
    void ExpectOpenedFrom(int32_t kind, void* owner, POINT centre)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(1u, s_Opened.size());
        EXPECT_EQ(kind, s_Opened[0].kind);
        EXPECT_EQ(owner, s_Opened[0].owner);
        ASSERT_TRUE(s_Opened[0].hadFrom);
        // The button is a 20-pixel square, so its edges lie 10 pixels from the centre: a centre at
        // (300, 50) on the screen expects left 290 and bottom 60.
        POINT screen = centre;
        ClientToScreen(View()->hwnd, &screen);
        EXPECT_EQ(screen.x - 10, s_Opened[0].from.left);
        EXPECT_EQ(screen.y + 10, s_Opened[0].from.bottom);
    }

    tVIDEOFXHOOKS saved_ = {};
    tTRACK* video_ = nullptr;
    tEVENT* shot_ = nullptr;
};

TEST_F(EventButtons, TheButtonSitsAtTheRightEndOfTheEventAndAClickOpensItsEffects)
{
    ASSERT_TRUE(Shown(shot_));
    const tTRACKROW* row = TrackView_GetTrackRow(View(), video_->nListIndex);
    ASSERT_NE(nullptr, row);
    // 11 pixels in from the event's right end, 17 up from the bottom of its body.
    const POINT c = Centre(shot_);
    // The event ends at 2 + 6 = 8 s.
    EXPECT_EQ(X(8 * kSecond) - 11, c.x);
    int offset = 0, height = 0;
    // Part 0 is the extent that holds the event's body. With the row's top at 100, offset 0 and
    // height 80, the centre is expected at 100 + 0 + 80 - 2 - 17 = 161.
    Track_GetRowPartExtent(video_, row->bottom - row->top, 0, &offset, &height);
    EXPECT_EQ(row->top + offset + height - 2 - 17, c.y);
    // Drawn there: a raised face of the button colour inside its 20-pixel square.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Two opposite corners, 7 and 6 pixels out, are inside the square but away from the drawing in
    // its middle; 14 pixels to the left is already outside it.
    EXPECT_EQ(face, PixelAt(c.x - 7, c.y + 7));
    EXPECT_EQ(face, PixelAt(c.x + 6, c.y - 7));
    EXPECT_NE(face, PixelAt(c.x - 14, c.y));   // the event's body beside it
    EXPECT_EQ(HIT_FXBUTTON, Part(c.x, c.y));
    EXPECT_EQ(HIT_BODY, Part(c.x - 14, c.y));

    const uint32_t undo = UndoCount();
    Click(c);
    ExpectOpenedFrom(VFXCHAIN_EVENT, shot_, c);
    // The press neither selected the event nor changed anything.
    EXPECT_FALSE(shot_->dwFlags & EVF_SELECTED);
    EXPECT_EQ(undo, UndoCount());
    EXPECT_EQ(0, View()->mouseMode);
    // The hold captures the mouse, and the release has to give it back, or later mouse input would
    // still go to this window.
    EXPECT_NE(GetCapture(), View()->hwnd);
    EXPECT_FALSE(Display(shot_)->flags & TVED_FXPRESSED);
}

TEST_F(EventButtons, OnlyAReleaseOverTheHeldButtonActs)
{
    const POINT c = Centre(shot_);
    // Offsets are from the button's centre: 40 pixels left is well off it, 3 right and 3 up is
    // still on it.
    struct Case {
        const char* label;
        std::vector<POINT> moves;   // while held
        bool cancel;
        int opened;
    } cases[] = {
        {"released where pressed", {}, false, 1},
        {"dragged off and released off", {{c.x - 40, c.y}}, false, 0},
        {"dragged off and back", {{c.x - 40, c.y}, {c.x + 3, c.y - 3}}, false, 1},
        {"the gesture is cancelled", {}, true, 0},
    };
    for (const Case& k : cases) {
        s_Opened.clear();
        Mouse(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
        // The press alone starts the hold; the window opens only at the release.
        EXPECT_EQ(TAM_BUTTON, View()->mouseMode) << k.label;
        EXPECT_TRUE(Display(shot_)->flags & TVED_FXPRESSED) << k.label;
        POINT last = c;
        for (POINT p : k.moves) {
            Mouse(WM_MOUSEMOVE, p.x, p.y, MK_LBUTTON);
            // The same square as the button's, 10 pixels each way, so the expected pressed state
            // follows the pointer at each move.
            const bool over = abs(p.x - c.x) < 10 && abs(p.y - c.y) < 10;
            EXPECT_EQ(over, (Display(shot_)->flags & TVED_FXPRESSED) != 0) << k.label;
            // The release comes where the pointer was last, not where it was pressed.
            last = p;
        }
        // A cancel gets no button-up after it: WM_CANCELMODE alone has to end the hold and open
        // nothing.
        if (k.cancel)
            SendMessageW(View()->hwnd, WM_CANCELMODE, 0, 0);
        else
            Mouse(WM_LBUTTONUP, last.x, last.y);
        Flush();
        EXPECT_EQ(k.opened, (int)s_Opened.size()) << k.label;
        EXPECT_EQ(0, View()->mouseMode) << k.label;
        EXPECT_FALSE(Display(shot_)->flags & TVED_FXPRESSED) << k.label;
        EXPECT_EQ(2 * kSecond, shot_->nStart) << k.label;   // a drag off the button moves nothing
        EXPECT_FALSE(shot_->dwFlags & EVF_SELECTED) << k.label;
    }
}

// While held the button shows hot, pushed in only with the pointer over it; the pan/crop face
// shows lit; letting go anywhere ends it. The paint records the faces it drew hot.
TEST_F(EventButtons, AHeldButtonShowsHotUntilItIsLetGo)
{
    // The second case needs a pan/crop button, so the event must have room for both.
    ASSERT_TRUE(Display(shot_)->flags & TVED_PANBUTTON);
    const struct {
        const char* what;
        int index;
        uint32_t part, hot, pressed;
    } cases[] = {
        {"effects", 0, HIT_FXBUTTON, TVED_FXHOT, TVED_FXPRESSED},
        {"pan/crop", 1, HIT_PANBUTTON, TVED_PANHOT, TVED_PANPRESSED},
    };
    // Comparing against all the hot bits together also catches a second button wrongly painted
    // hot.
    const uint32_t anyHot = TVED_FXHOT | TVED_PANHOT | TVED_GENHOT;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        s_Opened.clear();
        const POINT c = Display(shot_)->buttons[k.index];
        ASSERT_EQ(k.part, Part(c.x, c.y));
        // This spot in the upper right corner changes when a button is lit, so it must start out
        // plain.
        EXPECT_EQ(face, PixelAt(c.x + 6, c.y - 7)) << "a plain face before";
        Mouse(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
        // The hot flags are set by painting, so the window has to paint before they are read. The
        // pressed flag follows the mouse without that.
        UpdateWindow(View()->hwnd);
        // This asks the view what is held; the flags below tell what was last drawn. Both must
        // agree.
        EXPECT_TRUE(TrackView_IsEventButtonHot(View(), shot_, k.part));
        EXPECT_EQ(k.hot, Display(shot_)->flags & anyHot) << "only the held one painted hot";
        EXPECT_TRUE(Display(shot_)->flags & k.pressed);
        // Only the pan/crop button is expected to light this spot while held; the effects button
        // is checked through its flags.
        if (k.part == HIT_PANBUTTON) {
            EXPECT_NE(face, PixelAt(c.x + 6, c.y - 7)) << "lit while held";
        }
        // Off the button it stays hot, no longer pushed in.
        Mouse(WM_MOUSEMOVE, c.x - 40, c.y, MK_LBUTTON);
        UpdateWindow(View()->hwnd);
        EXPECT_EQ(k.hot, Display(shot_)->flags & anyHot);
        EXPECT_FALSE(Display(shot_)->flags & k.pressed);
        // Released 40 pixels off the button, so the hold ends without opening anything.
        Mouse(WM_LBUTTONUP, c.x - 40, c.y);
        UpdateWindow(View()->hwnd);
        EXPECT_FALSE(TrackView_IsEventButtonHot(View(), shot_, k.part));
        EXPECT_EQ(nullptr, View()->heldButtonEvent);
        EXPECT_EQ(0u, Display(shot_)->flags & anyHot) << "repainted plain at the release";
        EXPECT_EQ(face, PixelAt(c.x + 6, c.y - 7));
        EXPECT_TRUE(s_Opened.empty());
    }
    // A cancelled hold ends it too.
    const POINT c = Centre(shot_);
    // Hold again and end it without a release; the hot face must go in the same way.
    Mouse(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
    UpdateWindow(View()->hwnd);
    EXPECT_TRUE(Display(shot_)->flags & TVED_FXHOT);
    SendMessageW(View()->hwnd, WM_CANCELMODE, 0, 0);
    UpdateWindow(View()->hwnd);
    EXPECT_FALSE(Display(shot_)->flags & TVED_FXHOT);
    EXPECT_EQ(0, View()->mouseMode);
}

TEST_F(EventButtons, TheButtonShowsOnlyWhereTheEventLeavesRoomForIt)
{
    tEVENT* audio = a_;
    // Each case after the first changes one condition and keeps the others good, so a missing
    // button can have only that cause. PixelTime(26) makes the event 26 pixels long, below the 28
    // that its label names as too short.
    struct Case {
        const char* label;
        int rowHeight;
        int64_t length;
        uint32_t pref;
        bool shown;
    } cases[] = {
        {"a tall row and a long event", 80, 6 * kSecond, 1, true},
        {"the preference is off", 80, 6 * kSecond, 0, false},
        {"an event of 28 pixels or less", 80, PixelTime(26), 1, false},
        {"a row too low for a button", 28, 6 * kSecond, 1, false},
    };
    for (const Case& k : cases) {
        // Preference, height and length are all set before the one Paint that decides whether the
        // button is drawn.
        g_Prefs.showEventButtons = k.pref;
        video_->nHeight = k.rowHeight;
        SetLength(shot_, k.length);
        Paint();
        const int64_t end = shot_->nStart + shot_->nLength;
        EXPECT_EQ(k.shown, Shown(shot_)) << k.label;
        // Where a button would be, the hit test finds one only when it is shown.
        const tTRACKROW* row = TrackView_GetTrackRow(View(), video_->nListIndex);
        // A few pixels off the exact centre do no harm, as the button reaches 10 pixels each way.
        const POINT at = {X(end) - 11, row->bottom - 2 - 17 - 2};
        // Probe only inside the event. The 26-pixel event still qualifies: 11 from its end is 15
        // from its start, past the limit of 4.
        if (at.y > row->top + 2 && at.x > X(shot_->nStart) + 4) {
            const uint32_t part = Part(at.x, at.y);
            EXPECT_EQ(k.shown, part == HIT_FXBUTTON) << k.label;
        }
        // Audio events never get one.
        EXPECT_FALSE(Display(audio)->flags & TVED_FXBUTTON) << k.label;
    }
}

TEST_F(EventButtons, AfterAScrollTheButtonIsFoundWhereTheBlitMovedIt)
{
    // Long enough that the event's right end stays in view after the scroll.
    SetLength(shot_, 10 * kSecond);
    Paint();
    const POINT before = Centre(shot_);
    const int64_t step = PixelTime(60);
    const int64_t left = View()->leftTime;
    // A scroll blits what stays and paints only the strip it uncovers.
    TrackView_SetVisibleRange(View(), left + step, View()->visibleSpan, 0);
    UpdateWindow(View()->hwnd);
    // X already uses the new left edge, so this is where the button must be after the scroll.
    const int moved = X(12 * kSecond) - 11;
    // Makes sure the view did scroll; otherwise the old position would pass the checks.
    ASSERT_LT(moved, before.x);
    EXPECT_EQ(HIT_FXBUTTON, Part(moved, before.y));
    EXPECT_EQ(moved, Centre(shot_).x);
    Click({moved, before.y});
    EXPECT_EQ(1u, s_Opened.size());
}

TEST_F(EventButtons, AnEventWithEffectsShowsALitButton)
{
    const POINT c = Centre(shot_);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The same corner spot before any effect is added, so the change below can come only from the
    // effect.
    EXPECT_EQ(face, PixelAt(c.x + 6, c.y - 7));
    {
        CProjectLock hold(project_, 1);
        // The plug-in goes straight into the event's own chain, under the project lock; the Paint
        // after it brings the button up to date.
        ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&shot_->props.pVideo->pFxChain, CLSID_NkBrightnessFx, -1, -1));
    }
    Paint();
    const COLORREF mark = PixelAt(c.x + 6, c.y - 7);
    EXPECT_NE(face, mark);
    // Checks that the mark is more green than red and leaves the exact colour open.
    EXPECT_GT(GetGValue(mark), GetRValue(mark));
}

TEST_F(EventButtons, WithAltTheButtonOpensTheEffectsOfTheEventsMedia)
{
    const std::wstring path = dir_.Path(L"shot.bmp");
    fixtures::WriteBmp(path, 32, 24, 24);
    tMEDIA* picture = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &picture, 0, nullptr)));
    tEVENT* empty = nullptr;
    // Runs from 10 s to 16 s, clear of the shot's end at 8 s. It gets no take, so it has a button
    // but no media behind it.
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&empty, project_, video_, 10 * kSecond, 6 * kSecond));
    ASSERT_EQ(NK_S_OK, Event_AddTake(project_, shot_, picture, nullptr, 0, 1, 1));
    Paint();
    ASSERT_TRUE(Shown(shot_));
    ASSERT_TRUE(Shown(empty));
    const struct {
        const char* what;
        tEVENT*     event;
        bool        offline;
        bool        opens;
    } cases[] = {
        {"a picture", shot_, false, true},
        {"the picture offline", shot_, true, false},
        {"an event without media", empty, false, false},
    };
    // Each case starts with the media's changed and offline flags and the pending change bit
    // cleared, so what is found set afterwards comes from this click.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_Opened.clear();
        picture->dwFlags &= ~(MEDIAF_CHANGED | MEDIAF_OFFLINE);
        if (c.offline)
            picture->dwFlags |= MEDIAF_OFFLINE;
        g_PendingChanges.fetch_and(~0x20);
        const POINT at = Centre(c.event);
        // Mouse messages have no flag for Alt, so the key state itself must be set around the
        // press and the release.
        SetKeys(false, false, true);
        Mouse(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, at.x, at.y, 0);
        SetKeys(false, false, false);
        // Read before Flush, which hands the pending changes on. Opening the effects also marks
        // the media as changed; a click that opens nothing must leave both marks clear.
        EXPECT_EQ(c.opens, (g_PendingChanges.load() & 0x20) != 0);
        EXPECT_EQ(c.opens, (picture->dwFlags & MEDIAF_CHANGED) != 0);
        Flush();
        if (c.opens)
            ExpectOpenedFrom(VFXCHAIN_MEDIA, picture, at);
        else
            EXPECT_TRUE(s_Opened.empty()) << "never the event's own effects";
    }
    // The menu command does the same for the selected event, from its button.
    picture->dwFlags &= ~MEDIAF_OFFLINE;
    s_Opened.clear();
    // The command acts on the selected event, so the shot is selected first; the window must still
    // start from that event's button.
    Event_SetFlagBits(shot_, EVF_SELECTED, 1);
    Flush();
    SendMessageW(frame_, WM_COMMAND, ID_TOOLS_VIDEO_MEDIA_FX, 0);
    Flush();
    ExpectOpenedFrom(VFXCHAIN_MEDIA, picture, Centre(shot_));
}

// An event of generated media shows its generator's button above the others; a click on it, or
// the event menu's Generated Media, opens the generator's settings from the button.
TEST_F(EventButtons, AGeneratedMediasButtonOpensItsGenerator)
{
    // Leaves video_ as the only selected track, so the generated media can go nowhere else.
    for (int i = 0; i < Project_GetTracks(project_)->nCount; ++i)
        static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[i]->dwFlags &= ~TRKF_SELECTED;
    video_->dwFlags |= TRKF_SELECTED;
    // The selection gives the new event its place: 10 s plus 6 s ends at 16 s, where its buttons
    // are expected below.
    TrackView_SetSelection(View(), 10 * kSecond, 6 * kSecond);
    ASSERT_EQ(NK_S_OK, Cmd_InsertGeneratedMedia(project_, nullptr, CLSID_NkSolidColorGenerator));
    TrackView_SetSelection(View(), 0, 0);
    Paint();
    // The shot is event 0, so the generated one, which starts later, is event 1. The count is
    // checked first, and null then fails the assertion.
    tEVENT* made = Track_GetEventCount(video_) > 1 ? Track_GetEvent(video_, 1) : nullptr;
    ASSERT_NE(nullptr, made);
    ASSERT_TRUE(made->pActiveTake && made->pActiveTake->pMedia
                && (made->pActiveTake->pMedia->dwFlags & MEDIAF_GENERATED));
    ASSERT_EQ(1u, s_Opened.size()) << "a new generator opens to be set up";
    EXPECT_EQ(VFXCHAIN_GENERATOR, s_Opened[0].kind);
    EXPECT_EQ(made, s_Opened[0].owner);
    s_Opened.clear();
    EXPECT_FALSE(Display(shot_)->flags & TVED_GENBUTTON) << "no generator, no button";
    const tTVEVENTDISPLAY* d = Display(made);
    ASSERT_TRUE(d->flags & TVED_FXBUTTON);
    ASSERT_TRUE(d->flags & TVED_PANBUTTON);
    ASSERT_TRUE(d->flags & TVED_GENBUTTON);
    const POINT c = d->buttons[2];
    EXPECT_EQ(X(16 * kSecond) - 11, c.x);
    // Window coordinates grow downwards, so a smaller y is higher up.
    EXPECT_LT(c.y, d->buttons[1].y) << "above the pan/crop button";
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(face, PixelAt(c.x - 7, c.y + 7));
    EXPECT_EQ(face, PixelAt(c.x + 7, c.y - 7));
    EXPECT_EQ(HIT_GENBUTTON, Part(c.x, c.y));
    const uint32_t undo = UndoCount();
    Click(c);
    ExpectOpenedFrom(VFXCHAIN_GENERATOR, made, c);
    EXPECT_EQ(undo, UndoCount());
    EXPECT_FALSE(Display(made)->flags & TVED_GENPRESSED);
    // A row too low for three buttons keeps the generator's and drops the pan/crop button first.
    video_->nHeight = 52;
    Paint();
    // Fetch the display record again after the repaint instead of relying on the earlier pointer.
    d = Display(made);
    EXPECT_TRUE(d->flags & TVED_GENBUTTON);
    EXPECT_FALSE(d->flags & TVED_PANBUTTON);
    video_->nHeight = 80;
    Paint();
    // The event menu's Generated Media: only the menu of a generator's event holds it, enabled.
    static int s_Menus = 0;
    // Both are static because the hook is a plain function pointer, and a lambda converts to one
    // only when it captures nothing.
    static UINT s_GeneratedState = 0;
    // Statics keep their value when the test is run again in the same process, so the count is
    // reset.
    s_Menus = 0;
    g_TrackViewTrackPopup = [](HMENU menu, UINT, int, int, HWND) -> UINT {
        ++s_Menus;
        // GetMenuState gives 0xffffffff when the menu has no such item, which keeps a missing item
        // apart from a grayed one.
        s_GeneratedState = GetMenuState(menu, ID_EDIT_GENERATED_MEDIA, MF_BYCOMMAND);
        // The answer stands for the user's choice: the command if it can be chosen, otherwise 0,
        // which dismisses the menu.
        return s_GeneratedState == 0xffffffffu || (s_GeneratedState & MF_GRAYED) ? 0 : ID_EDIT_GENERATED_MEDIA;
    };
    s_Opened.clear();
    // 4 s lies on the shot (2 to 8 s) and 12 s, further down, on the generated event (10 to 16 s).
    // The height is that of the generator's button, but both points are far from the buttons at
    // the right ends.
    RightClickAt(View()->hwnd, X(4 * kSecond), c.y);
    Flush();
    ASSERT_EQ(1, s_Menus) << "the event menu showed";
    EXPECT_EQ(0xffffffffu, s_GeneratedState) << "not on an event of a file";
    EXPECT_TRUE(s_Opened.empty());
    RightClickAt(View()->hwnd, X(12 * kSecond), c.y);
    Flush();
    g_TrackViewTrackPopup = nullptr;
    ASSERT_EQ(2, s_Menus) << "the event menu showed again";
    // The right click selected the event under it and let go of the other, so the command acts on
    // the event whose menu was shown.
    EXPECT_TRUE(made->dwFlags & EVF_SELECTED);
    EXPECT_FALSE(shot_->dwFlags & EVF_SELECTED);
    EXPECT_EQ(HIT_BODY, Part(X(12 * kSecond), c.y));
    ASSERT_NE(0xffffffffu, s_GeneratedState);
    EXPECT_FALSE(s_GeneratedState & MF_GRAYED);
    // Chosen from the menu, the window still starts from the generator's button and not from the
    // pointer.
    ExpectOpenedFrom(VFXCHAIN_GENERATOR, made, Display(made)->buttons[2]);
}

} // namespace
