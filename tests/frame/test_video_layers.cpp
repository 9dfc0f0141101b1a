// Video rows with their layers apart on the main timeline: the row's parts (layer A, the band,
// layer B, the keyframe lanes) and what lies under a point, the display items placed in them,
// and the paint: each event on its layer, the transition in the band, the cut marks, the edges.
#include "timeline_tools_fixture.h"
#include "view_picture.h"

#include "editing/event_menu.h"
#include "resources/command_ids.h"

#include "model/app_state.h"
#include "model/envelope_kinds.h"
#include "model/keyframe_lanes.h"
#include "model/video_fx.h"
#include "nkkernel.h"
#include "nkplugin.h"
#include "nkui.h"
#include "nkvideofx.h"
#include "tracks/keyframes/keyframe_strip.h"

namespace {

using frametest::ViewPicture;
using frametest::RectCount;

class VideoLayers : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        ASSERT_EQ(NK_S_OK, Track_Create(&video_, project_, TRACKTYPE_VIDEO, 0, L"Picture"));
        video_->nHeight = 120;
        // A crossfade 4-6 s, an abrupt cut at 10 s.
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&first_, project_, video_, 0, 6 * kSecond));
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&second_, project_, video_, 4 * kSecond, 6 * kSecond));
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&third_, project_, video_, 10 * kSecond, 4 * kSecond));
        Track_SetFlags(video_, TRKF_LAYERSEXPANDED, TRKF_LAYERSEXPANDED);
        Project_UpdateLength(project_, 1, 0);
        Paint();
    }
    void Paint()
    {
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    const tTRACKROW& Row() { return *TrackView_GetTrackRow(View(), video_->nListIndex); }
    // A part's rectangle as the events of the row take it: 2 pixels in at the top and bottom.
    RECT PartRect(int part)
    {
        int offset = 0, height = 0;
        const tTRACKROW& row = Row();
        Track_GetRowPartExtent(video_, row.bottom - row.top, part, &offset, &height);
        return {row.left, row.top + offset + 2, row.right, row.top + offset + height - 2};
    }
    int MidOf(const RECT& r) { return (r.top + r.bottom) / 2; }
    std::vector<const tTVDISPLAYITEM*> ItemsOf(const void* object, uint32_t flags = 0)
    {
        std::vector<const tTVDISPLAYITEM*> found;
        const tTVDISPLAYLIST* list = View()->displayList;
        for (int i = 0; list && i < list->count; ++i)
            if (list->items[i].object == object && (list->items[i].flags & flags) == flags)
                found.push_back(&list->items[i]);
        return found;
    }
    std::vector<const tTVDISPLAYITEM*> Transitions()
    {
        std::vector<const tTVDISPLAYITEM*> found;
        const tTVDISPLAYLIST* list = View()->displayList;
        for (int i = 0; list && i < list->count; ++i)
            if (list->items[i].flags & TVDI_TRANSITION)
                found.push_back(&list->items[i]);
        return found;
    }

    tTRACK* video_ = nullptr;
    tEVENT* first_ = nullptr;
    tEVENT* second_ = nullptr;
    tEVENT* third_ = nullptr;
};

TEST_F(VideoLayers, TheRowSplitsIntoLayersBandAndLanesAndAPointFindsItsPart)
{
    const int font = NkGetUIFontSize(110).cy;
    ASSERT_GT(font, 7);
    const int tallBand = font + 7, tallLayer = (200 - tallBand) / 2;
    struct Extent {
        int offset, height;
    };
    struct Case {
        const char* label;
        uint32_t flags;
        int height;
        Extent parts[5];   // layer A, layer B, the band, the lanes, any other part
    } cases[] = {
        {"collapsed: every part is the whole row", 0, 60, {{0, 60}, {0, 60}, {0, 60}, {60, 0}, {0, 60}}},
        {"expanded: the band is a quarter of a low row", TRKF_LAYERSEXPANDED, 60,
         {{0, 22}, {37, 22}, {22, 15}, {60, 0}, {0, 60}}},
        {"expanded: the band is a line of text and a margin in a tall row", TRKF_LAYERSEXPANDED, 200,
         {{0, tallLayer}, {tallLayer + tallBand, tallLayer}, {tallLayer, tallBand}, {200, 0}, {0, 200}}},
        {"expanded but minimised: collapsed", TRKF_LAYERSEXPANDED | TRKF_MINIMISED, 24,
         {{0, 24}, {0, 24}, {0, 24}, {24, 0}, {0, 24}}},
        {"a row of three pixels has no band", TRKF_LAYERSEXPANDED, 3, {{0, 1}, {1, 1}, {1, 0}, {3, 0}, {0, 3}}},
        {"a row of no height", TRKF_LAYERSEXPANDED, 0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    const uint32_t saved = video_->dwFlags;
    for (const Case& c : cases) {
        video_->dwFlags = (saved & ~(TRKF_LAYERSEXPANDED | TRKF_MINIMISED)) | c.flags;
        for (int part = 0; part < 5; ++part) {
            int offset = -1, height = -1;
            Track_GetRowPartExtent(video_, c.height, part == 4 ? 7 : part, &offset, &height);
            EXPECT_EQ(c.parts[part].offset, offset) << c.label << ", part " << part;
            EXPECT_EQ(c.parts[part].height, height) << c.label << ", part " << part;
        }
    }

    // What lies under a point: 60 pixels expanded (A 0-21, band 22-36, B 37-58), then collapsed.
    struct Hit {
        uint32_t flags;
        int y, split, part;
    } hits[] = {
        {TRKF_LAYERSEXPANDED, 0, 0, 0},   {TRKF_LAYERSEXPANDED, 21, 0, 0},  {TRKF_LAYERSEXPANDED, 22, 0, 2},
        {TRKF_LAYERSEXPANDED, 36, 0, 2},  {TRKF_LAYERSEXPANDED, 22, 1, 0},  {TRKF_LAYERSEXPANDED, 28, 1, 0},
        {TRKF_LAYERSEXPANDED, 29, 1, 1},  {TRKF_LAYERSEXPANDED, 36, 1, 1},  {TRKF_LAYERSEXPANDED, 37, 0, 1},
        {TRKF_LAYERSEXPANDED, 58, 1, 1},  {TRKF_LAYERSEXPANDED, 59, 0, -2}, {TRKF_LAYERSEXPANDED, -1, 0, -2},
        {0, 0, 0, 0},                     {0, 30, 1, 0},                    {0, 59, 0, 0},
        {0, 60, 0, -2},
    };
    for (const Hit& h : hits) {
        video_->dwFlags = (saved & ~TRKF_LAYERSEXPANDED) | h.flags;
        EXPECT_EQ(h.part, Track_RowPartAt(video_, h.y, 60, h.split))
            << (h.flags ? "expanded" : "collapsed") << " y " << h.y << " split " << h.split;
    }
    video_->dwFlags = saved;

    // Keyframe lanes take the bottom first, never leaving under 43 pixels of events.
    g_Prefs.keyframeLaneMask |= 0x2;
    {
        CProjectLock hold(project_, 1);
        ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&video_->block.video.pFxChain, CLSID_NkBrightnessFx, -1, -1));
    }
    ASSERT_EQ(1, Track_GetKeyframeLaneSummary(video_, 1, nullptr));
    const int half = KeyframeStrip_GetRowHeight(0), full = KeyframeStrip_GetRowHeight(1) + 1;
    struct Lanes {
        const char* label;
        bool expanded;
        int height, lanes;
    } lanes[] = {
        {"collapsed lane", false, 120, half},
        {"expanded lane", true, 120, full},
        {"a low row gives the lanes what is over 43 pixels", true, 50, full < 7 ? full : 7},
        {"a row of 30 pixels has no lanes", true, 30, 0},
    };
    for (const Lanes& l : lanes) {
        video_->dwFlags = (saved & ~TRKF_KEYFRAMELANES) | TRKF_LAYERSEXPANDED | (l.expanded ? TRKF_KEYFRAMELANES : 0u);
        int offset = -1, height = -1;
        Track_GetRowPartExtent(video_, l.height, 3, &offset, &height);
        EXPECT_EQ(l.lanes, height) << l.label;
        EXPECT_EQ(l.height - l.lanes, offset) << l.label;
        // The layers share what the lanes leave.
        int bOffset = 0, bHeight = 0, band = 0, bandHeight = 0;
        Track_GetRowPartExtent(video_, l.height, 1, &bOffset, &bHeight);
        Track_GetRowPartExtent(video_, l.height, 2, &band, &bandHeight);
        const int events = l.height - l.lanes;
        EXPECT_EQ(bandHeight, tallBand < events / 4 ? tallBand : events / 4) << l.label;
        EXPECT_LE(bOffset + bHeight, offset) << l.label;
        if (l.lanes > 0) {
            EXPECT_EQ(-2, Track_RowPartAt(video_, offset, l.height, 1)) << l.label;
        }
    }
    video_->dwFlags = saved;
}

TEST_F(VideoLayers, ExpandingTheLayersKeepsEachAsTallAsTheRowWas)
{
    tTRACKVIEW* view = View();
    auto toggle = [&]() {
        tTVHIT target = {video_->nListIndex, video_, -1, nullptr};
        TrackView_RunCommand(view, view->panes[TVP_TRACKAREA], ID_TRACK_EXPAND_AB, &target);
        Paint();
    };
    auto mainBand = [&]() {
        int offset = 0, height = 0;
        Track_GetRowPartExtent(video_, Row().bottom - Row().top, 0, &offset, &height);
        return height;
    };
    Track_SetFlags(video_, 0, TRKF_LAYERSEXPANDED);
    video_->nHeight = 100;
    Paint();
    ASSERT_EQ(100, mainBand());
    toggle();
    EXPECT_TRUE(video_->dwFlags & TRKF_LAYERSEXPANDED);
    EXPECT_EQ(100, mainBand());
    EXPECT_EQ(video_->nHeight, Row().bottom - Row().top);
    EXPECT_GT(video_->nHeight, 200);
    // Layer B as tall as layer A, the band between them.
    int bOffset = 0, bHeight = 0;
    Track_GetRowPartExtent(video_, video_->nHeight, 1, &bOffset, &bHeight);
    EXPECT_EQ(100, bHeight);
    toggle();
    EXPECT_FALSE(video_->dwFlags & TRKF_LAYERSEXPANDED);
    EXPECT_EQ(100, video_->nHeight);

    // A minimised row opens at its minimised height per layer.
    Track_SetFlags(video_, TRKF_MINIMISED, TRKF_MINIMISED);
    Paint();
    toggle();
    EXPECT_FALSE(video_->dwFlags & TRKF_MINIMISED);
    EXPECT_EQ(24, mainBand());

    // Collapsed keyframe lanes stay below and take nothing from the layers.
    toggle();
    g_Prefs.keyframeLaneMask |= 0x2;
    {
        CProjectLock hold(project_, 1);
        ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&video_->block.video.pFxChain, CLSID_NkBrightnessFx, -1, -1));
    }
    video_->nHeight = 100;
    Paint();
    const int before = mainBand();
    toggle();
    EXPECT_EQ(before, mainBand());
    int lanesOffset = 0, lanes = 0;
    Track_GetRowPartExtent(video_, video_->nHeight, 3, &lanesOffset, &lanes);
    EXPECT_EQ(KeyframeStrip_GetRowHeight(0), lanes);
    // Opening the lanes (the header's K box) grows the row by them; closing gives it back.
    const int layered = video_->nHeight;
    EXPECT_EQ(1, TrackList_SetTrackExpansion(view, video_, true, true));
    Paint();
    EXPECT_EQ(before, mainBand());
    Track_GetRowPartExtent(video_, video_->nHeight, 3, &lanesOffset, &lanes);
    EXPECT_EQ(KeyframeStrip_GetRowHeight(1) + 1, lanes);
    EXPECT_EQ(0, TrackList_SetTrackExpansion(view, video_, true, true));
    EXPECT_EQ(1, TrackList_SetTrackExpansion(view, video_, true, false));
    EXPECT_EQ(layered, video_->nHeight);
}

// A row whose parts change around it (its layers shown together or apart, a keyframe lane added)
// keeps its main band: the row height follows, and the change is told as a track-height change.
// A height the user gives is the new band; a minimised row is left alone.
TEST_F(VideoLayers, ARowKeepsItsMainBandWhenItsPartsChangeAroundIt)
{
    // Laid out, then painted: whether the layout told of a height change.
    auto paint = [&]() {
        g_ProjectChanges.fetch_and(~0x1000000);
        TrackView_UpdateTrackLayout(View());
        const bool told = (g_ProjectChanges.load() & 0x1000000) != 0;
        Paint();
        return told;
    };
    auto mainBand = [&]() {
        int offset = 0, height = 0;
        Track_GetRowPartExtent(video_, video_->nHeight, 0, &offset, &height);
        return height;
    };
    g_Prefs.keyframeLaneMask |= 0x2;
    const int band = mainBand();
    ASSERT_GT(band, 30);
    struct Case {
        const char* label;
        void (*change)(tTRACK* track, tPROJECT* project);
        bool follows;   // the height follows to keep the band
        int grows;      // the sign of the height change
    } cases[] = {
        {"layers shown together", [](tTRACK* t, tPROJECT*) { Track_SetFlags(t, 0, TRKF_LAYERSEXPANDED); }, true, -1},
        {"layers apart again", [](tTRACK* t, tPROJECT*) { Track_SetFlags(t, TRKF_LAYERSEXPANDED, TRKF_LAYERSEXPANDED); },
         true, 1},
        {"a keyframe lane appears",
         [](tTRACK* t, tPROJECT* p) {
             CProjectLock hold(p, 1);
             VideoFx_InsertPlugIn(&t->block.video.pFxChain, CLSID_NkBrightnessFx, -1, -1);
         },
         true, 1},
        {"the user sets a height", [](tTRACK* t, tPROJECT*) { t->nHeight = 150; }, false, 1},
    };
    int wanted = band;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int before = video_->nHeight;
        c.change(video_, project_);
        const bool told = paint();
        if (c.follows) {
            EXPECT_EQ(wanted, mainBand());
            EXPECT_TRUE(told);
        } else {
            EXPECT_EQ(150, video_->nHeight);
            EXPECT_FALSE(told);
            wanted = mainBand();
        }
        EXPECT_EQ(c.grows, video_->nHeight > before ? 1 : video_->nHeight < before ? -1 : 0);
        EXPECT_EQ(video_->nHeight, Row().bottom - Row().top);
        // Laid out again, nothing moves.
        const int settled = video_->nHeight;
        EXPECT_FALSE(paint());
        EXPECT_EQ(settled, video_->nHeight);
    }
    // A minimised row is 24 pixels whatever its parts; its stored height stays.
    Track_SetFlags(video_, TRKF_MINIMISED, TRKF_MINIMISED);
    paint();
    const int stored = video_->nHeight;
    Track_SetFlags(video_, 0, TRKF_LAYERSEXPANDED);
    EXPECT_FALSE(paint());
    EXPECT_EQ(stored, video_->nHeight);
    EXPECT_EQ(24, Row().bottom - Row().top);
}

// Buttons an earlier paint placed go from the events whose segments lie past what a paint walks:
// zoomed in on the start, the later events and the crossfade show none, the first event keeps its
// own; back out, they are placed again.
TEST_F(VideoLayers, EventsPastThePaintedRangeLoseTheButtonsAnEarlierPaintPlaced)
{
    auto flags = [](tEVENT* e) { return Event_GetViewDisplay(e)->flags; };
    ASSERT_TRUE(flags(first_) & TVED_FXBUTTON);
    ASSERT_TRUE(flags(second_) & TVED_INBUTTON);
    ASSERT_TRUE(flags(third_) & TVED_FXBUTTON);
    TrackView_SetVisibleRange(View(), 0, 2 * kSecond, 0);
    Paint();
    EXPECT_TRUE(flags(first_) & TVED_FXBUTTON);
    EXPECT_FALSE(flags(second_) & TVED_INBUTTON);
    EXPECT_EQ(0, Event_GetViewDisplay(second_)->transitionButtons[0].x);
    EXPECT_FALSE(flags(third_) & TVED_FXBUTTON);
    EXPECT_EQ(0, Event_GetViewDisplay(third_)->buttons[0].x);
    EXPECT_EQ(0, Event_GetViewDisplay(third_)->buttons[0].y);
    TrackView_SetVisibleRange(View(), 0, 20 * kSecond, 0);
    Paint();
    EXPECT_TRUE(flags(second_) & TVED_INBUTTON);
    EXPECT_TRUE(flags(third_) & TVED_FXBUTTON);
}

UINT s_Choice;
UINT s_LayersState;
UINT ChooseFromMenu(HMENU menu, UINT, int, int, HWND)
{
    s_LayersState = GetMenuState(menu, ID_TRACK_EXPAND_AB, MF_BYCOMMAND);
    return s_Choice;
}

TEST_F(VideoLayers, TheHeadersMenuShowsAndHidesTheLayers)
{
    struct Hook {
        UINT (*saved)(HMENU, UINT, int, int, HWND) = g_TrackViewTrackPopup;
        Hook() { g_TrackViewTrackPopup = ChooseFromMenu; }
        ~Hook() { g_TrackViewTrackPopup = saved; }
    } hook;
    Track_SetFlags(video_, 0, TRKF_LAYERSEXPANDED);
    video_->nHeight = 80;
    Paint();
    const RECT& list = View()->panes[TVP_TRACKLIST]->rect;
    auto rightClick = [&](UINT choice) {
        s_Choice = choice;
        s_LayersState = 0xffffffffu;
        const int x = list.left + 12, y = Row().top + 5;
        Mouse(WM_RBUTTONDOWN, x, y, MK_RBUTTON);
        Mouse(WM_RBUTTONUP, x, y, 0);
        Flush();
    };
    struct Case {
        const char* label;
        UINT choice;
        bool checkedBefore, expandedAfter;
        int height;
    } cases[] = {
        {"nothing chosen", 0, false, false, 80},
        {"expand", ID_TRACK_EXPAND_AB, false, true, -1},
        {"collapse", ID_TRACK_EXPAND_AB, true, false, 80},
    };
    for (const Case& c : cases) {
        rightClick(c.choice);
        ASSERT_NE(0xffffffffu, s_LayersState) << c.label;   // the video track's menu opened
        EXPECT_EQ(c.checkedBefore, (s_LayersState & MF_CHECKED) != 0) << c.label;
        EXPECT_EQ(c.expandedAfter, (video_->dwFlags & TRKF_LAYERSEXPANDED) != 0) << c.label;
        if (c.height >= 0)
            EXPECT_EQ(c.height, video_->nHeight) << c.label;
        else
            EXPECT_GT(video_->nHeight, 160) << c.label;
    }
    // The menu's switches act on the track it opened for.
    rightClick(ID_TRACK_TOGGLE_MUTE);
    EXPECT_TRUE(video_->dwFlags & TRKF_MUTE);
    EXPECT_FALSE(upper_->dwFlags & TRKF_MUTE);
    // An audio track's menu (no layers item) inserts its envelopes.
    s_Choice = ID_INSERT_ENVELOPE_TRACK_VOLUME;
    s_LayersState = 0;
    const tTRACKROW* upper = TrackView_GetTrackRow(View(), upper_->nListIndex);
    Mouse(WM_RBUTTONDOWN, list.left + 12, upper->top + 5, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, list.left + 12, upper->top + 5, 0);
    Flush();
    EXPECT_EQ(0xffffffffu, s_LayersState);
    EXPECT_NE(nullptr, EnvelopeSet_Find(&upper_->envelopes, ENVKIND_VOLUME));
}

TEST_F(VideoLayers, EventsLieOnTheirLayersAndTransitionsAndCutsInTheBand)
{
    const RECT a = PartRect(0), b = PartRect(1), band = PartRect(2);
    ASSERT_LT(a.bottom, band.top);
    ASSERT_LT(band.bottom, b.top);
    // The first event on layer A, the second on layer B, the third back on A; none patterned.
    struct Expect {
        tEVENT* event;
        int part;
        const RECT* rect;
    } events[] = {{first_, 0, &a}, {second_, 1, &b}, {third_, 0, &a}};
    for (const Expect& e : events) {
        const auto items = ItemsOf(e.event);
        ASSERT_FALSE(items.empty());
        for (const tTVDISPLAYITEM* it : items) {
            EXPECT_EQ(e.part, it->layerPart);
            EXPECT_EQ(e.rect->top, it->rect.top);
            EXPECT_EQ(e.rect->bottom, it->rect.bottom);
            EXPECT_TRUE(it->flags & TVDI_LAYERS);
            EXPECT_FALSE(it->flags & TVDI_BSELECTED);
        }
    }
    // The crossfade's transition fills the band from 4 to 6 s; the cut at 10 s is a zero-width mark.
    const auto transitions = Transitions();
    const tTVDISPLAYITEM* fade = nullptr;
    const tTVDISPLAYITEM* cut = nullptr;
    for (const tTVDISPLAYITEM* it : transitions) {
        EXPECT_EQ(2, it->layerPart);
        EXPECT_EQ(band.top, it->rect.top);
        EXPECT_EQ(band.bottom, it->rect.bottom);
        EXPECT_NE(nullptr, it->draw);
        if (it->rect.left == X(4 * kSecond))
            fade = it;
        if (it->rect.left == X(10 * kSecond))
            cut = it;
    }
    ASSERT_NE(nullptr, fade);
    EXPECT_EQ(X(6 * kSecond), fade->rect.right);
    ASSERT_NE(nullptr, cut);
    EXPECT_EQ(cut->rect.left, cut->rect.right);
    EXPECT_EQ(2u, transitions.size());
    // The row knows its layers are apart.
    const auto rows = ItemsOf(video_, TVDI_TRACK);
    ASSERT_EQ(1u, rows.size());
    EXPECT_TRUE(rows[0]->flags & TVDI_LAYERS);

    // Collapsed, the events share the row and the crossfade is a stretch of the second event
    // holding both; no band, no cut marks.
    Track_SetFlags(video_, 0, TRKF_LAYERSEXPANDED);
    Paint();
    const RECT whole = PartRect(0);
    for (const tTVDISPLAYITEM* it : ItemsOf(second_)) {
        EXPECT_EQ(whole.top, it->rect.top);
        EXPECT_FALSE(it->flags & TVDI_LAYERS);
    }
    bool sharedStretch = false;
    for (const tTVDISPLAYITEM* it : ItemsOf(second_))
        sharedStretch |= it->rect.left == X(4 * kSecond) && (it->flags & TVDI_FADE);
    EXPECT_TRUE(sharedStretch);
    EXPECT_TRUE(Transitions().empty());
    EXPECT_FALSE(ItemsOf(video_, TVDI_TRACK)[0]->flags & TVDI_LAYERS);
}

TEST_F(VideoLayers, ThePaintShowsEachLayerAndTheTransitionBetweenThem)
{
    tTRACKVIEW* view = View();
    ViewPicture picture(view);
    picture.Paint();
    const RECT a = PartRect(0), b = PartRect(1), band = PartRect(2);
    const COLORREF row = NkGetUIColorAbsolute(g_Prefs.emptyTrackColor) & 0xffffff;
    const COLORREF white = RGB(255, 255, 255);
    // Inside the crossfade, clear of its fade lines, which cross the layers' middles at 5 s.
    const int x5 = X(4 * kSecond + kSecond / 2), x8 = X(8 * kSecond), x2 = X(2 * kSecond);
    // Each event on its own layer, solid also where they overlap.
    EXPECT_EQ(white, picture.At(x2, MidOf(a)));
    EXPECT_EQ(row, picture.At(x2, MidOf(b)));
    EXPECT_EQ(white, picture.At(x8, MidOf(b)));
    EXPECT_EQ(row, picture.At(x8, MidOf(a)));
    EXPECT_EQ(picture.At(x5, MidOf(a)), picture.At(x5 + 1, MidOf(a)));
    EXPECT_EQ(white, picture.At(x5, MidOf(a)));
    EXPECT_EQ(white, picture.At(x5, MidOf(b)));
    // The transition fills the band between them; the band is empty elsewhere.
    EXPECT_EQ(white, picture.At(x5, MidOf(band)));
    EXPECT_EQ(row, picture.At(x8, MidOf(band)));
    // An etched edge closes layer A and the band where no event covers it.
    int offset = 0, height = 0;
    Track_GetRowPartExtent(video_, Row().bottom - Row().top, 0, &offset, &height);
    const int x16 = X(16 * kSecond);
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW) & 0xffffff, picture.At(x16, Row().top + offset + height - 1));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT) & 0xffffff, picture.At(x16, Row().top + offset + height));
    // Arrows beside the cut show the picture moving from layer B to layer A.
    const int x10 = X(10 * kSecond);
    const COLORREF outline = g_Prefs.eventOutlineColor == 0xffffffffu ? GetSysColor(COLOR_BTNSHADOW) & 0xffffff
                                                                    : NkGetUIColorAbsolute(g_Prefs.eventOutlineColor) & 0xffffff;
    EXPECT_EQ(outline, picture.At(x10 - 1, band.top + 2));
    EXPECT_EQ(outline, picture.At(x10, band.top + 2));
    EXPECT_EQ(row, picture.At(x10 - 6, band.top + 2));

    // A transition with an effect shows the effect's name in the band, left of its button.
    auto textPixels = [&]() {
        int n = 0;
        for (int y = band.top; y < band.bottom; ++y)
            for (int x = X(4 * kSecond); x < X(6 * kSecond) - 22; ++x)
                n += picture.At(x, y) == (GetSysColor(COLOR_BTNTEXT) & 0xffffff);
        return n;
    };
    EXPECT_EQ(0, textPixels());
    {
        CProjectLock hold(project_, 1);
        ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&second_->props.pVideo->pFadeInTransition, CLSID_NkBrightnessFx, -1, -1));
    }
    Paint();
    picture.Paint();
    EXPECT_GT(textPixels(), 10);
    EXPECT_EQ(white, picture.At(x5, band.top + 1));

    // The transition takes the colour of its selected event, shaded when that event is muted.
    Event_SetFlagBits(second_, EVF_SELECTED, 1);
    Paint();
    picture.Paint();
    const tTVDISPLAYITEM* fade = nullptr;
    for (const tTVDISPLAYITEM* it : Transitions())
        if (it->rect.right > it->rect.left)
            fade = it;
    ASSERT_NE(nullptr, fade);
    const COLORREF palette = TrackArea_Palette(fade->colorIndex) & 0xffffff;
    // (Left of its name, which the narrower track area beside a wider track list brings near.)
    const int inFade = fade->rect.left + 2;
    EXPECT_EQ(palette, picture.At(inFade, MidOf(band)));
    Event_SetFlagBits(second_, EVF_MUTE, 1);
    Paint();
    picture.Paint();
    EXPECT_EQ(Color_Shade(palette) & 0xffffff, picture.At(inFade, MidOf(band)));

    // Collapsed (the row keeps layer A's height), the overlap shows as a two-colour pattern across
    // the whole row and the band and its edges are gone.
    Event_SetFlagBits(second_, EVF_SELECTED | EVF_MUTE, 0);
    Track_SetFlags(video_, 0, TRKF_LAYERSEXPANDED);
    Paint();
    picture.Paint();
    EXPECT_EQ(height, Row().bottom - Row().top);
    const int mid = (Row().top + Row().bottom) / 2;
    EXPECT_NE(picture.At(x5, mid), picture.At(x5 + 1, mid));
    for (int y = Row().top + 3; y < Row().bottom - 4; ++y)
        EXPECT_EQ(row, picture.At(x16, y)) << "no edge inside the collapsed row, y " << y - Row().top;
}

TEST_F(VideoLayers, AnEventRunningUnderAnotherShowsMaskedOnTheOtherLayer)
{
    // A short event inside a long one: while it plays, the long one runs under it.
    tEVENT* outer = nullptr;
    tEVENT* inner = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&outer, project_, video_, 15 * kSecond, 5 * kSecond));
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&inner, project_, video_, 16 * kSecond, 3 * kSecond));
    Project_UpdateLength(project_, 1, 0);
    Paint();
    const tTVDISPLAYITEM* masked = nullptr;
    for (const tTVDISPLAYITEM* it : ItemsOf(outer))
        if (it->flags & TVDI_THIRD)
            masked = it;
    ASSERT_NE(nullptr, masked);
    EXPECT_NE(ItemsOf(inner).front()->layerPart, masked->layerPart);
    // Its body shows dark dots on white; the inner event's stays white.
    ViewPicture picture(View());
    picture.Paint();
    int dark = 0, light = 0;
    const int y = (masked->rect.top + masked->rect.bottom) / 2;
    for (int x = masked->rect.left + 2; x < masked->rect.right - 2; ++x)
        for (int dy = 0; dy < 2; ++dy)
            (picture.At(x, y + dy) == RGB(0, 0, 0) ? dark : light) += 1;
    EXPECT_GT(dark, 0);
    EXPECT_GT(light, dark);
    const tTVDISPLAYITEM* shown = ItemsOf(inner).front();
    EXPECT_EQ(RGB(255, 255, 255), picture.At((shown->rect.left + shown->rect.right) / 2, (shown->rect.top + shown->rect.bottom) / 2));
}

TEST_F(VideoLayers, APointPicksTheEventOnItsLayerOrTheBandBetween)
{
    const RECT a = PartRect(0), b = PartRect(1), band = PartRect(2);
    struct Case {
        const char* label;
        int64_t time;
        int y;
        tEVENT* event;
        uint32_t part;   // 0: any part on the event
    } cases[] = {
        {"layer A before the crossfade", 2 * kSecond, MidOf(a), first_, HIT_BODY},
        {"layer B after it", 8 * kSecond, MidOf(b), second_, HIT_BODY},
        {"layer A after the first event ends is empty", 8 * kSecond, MidOf(a), nullptr, HIT_TRACK},
        {"layer A in the crossfade: the event fading out", 5 * kSecond, MidOf(a), first_, 0},
        {"layer B in the crossfade: the event fading in", 5 * kSecond, MidOf(b), second_, 0},
        {"the band over the crossfade", 5 * kSecond, MidOf(band), second_, HIT_BAND},
        {"the band at the cut", 10 * kSecond, MidOf(band), third_, HIT_CUT},
        {"the band away from both", 12 * kSecond, MidOf(band), nullptr, HIT_TRACK},
        {"the third event back on layer A", 12 * kSecond, MidOf(a), third_, HIT_BODY},
    };
    for (const Case& c : cases) {
        const uint32_t part = Part(X(c.time), c.y);
        EXPECT_EQ(c.event, Tools_Of(View())->hit.event) << c.label;
        if (c.part) {
            EXPECT_EQ(c.part, part) << c.label;
        }
    }
    // The gain handle of an event on layer B lies along that layer's top, not the row's.
    tEVENT* fourth = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&fourth, project_, video_, 16 * kSecond, 2 * kSecond));
    Project_UpdateLength(project_, 1, 0);
    Paint();
    ASSERT_EQ(1, ItemsOf(fourth).front()->layerPart);
    EXPECT_EQ((uint32_t)HITCLASS_FADE | FADE_INGAIN, Part(X(16 * kSecond) + 1, b.top));
    EXPECT_EQ(fourth, Tools_Of(View())->hit.event);
    EXPECT_EQ(HIT_TRACK, Part(X(16 * kSecond) + 1, a.top));
    // Collapsed (the row keeps layer A's height), the whole row shows the event on top.
    Track_SetFlags(video_, 0, TRKF_LAYERSEXPANDED);
    Paint();
    for (int y : {MidOf(a), Row().top + 3, (Row().top + Row().bottom) / 2, Row().bottom - 4}) {
        EXPECT_EQ(HIT_BODY, Part(X(8 * kSecond), y));
        EXPECT_EQ(second_, Tools_Of(View())->hit.event);
    }
    EXPECT_EQ((uint32_t)HITCLASS_FADE | FADE_INGAIN, Part(X(16 * kSecond) + 1, a.top));
}

struct tOPENED {
    int32_t kind;
    void* owner;
};
std::vector<tOPENED> s_Opened;

void RecordOpen(int32_t kind, void* owner, const RECT*)
{
    s_Opened.push_back({kind, owner});
}

// The effects window's opener replaced for one test.
struct OpenHook {
    OpenHook()
    {
        saved = VideoFx_GetHooks();
        tVIDEOFXHOOKS hooks = saved;
        hooks.pfnWndOpen = RecordOpen;
        VideoFx_SetHooks(&hooks);
        s_Opened.clear();
    }
    ~OpenHook() { VideoFx_SetHooks(&saved); }
    tVIDEOFXHOOKS saved;
};

TEST_F(VideoLayers, ATransitionsButtonOpensTheEffectsOfThatTransition)
{
    OpenHook hook;
    // The crossfade's transition is the second event's start transition; the third event fades
    // out through a transition with an effect, shown in its layer's strip.
    tEVENTFADES f = *third_->pFades;
    f.nFadeOut = 2 * kSecond;
    Event_SetFades(third_, &f);
    {
        CProjectLock hold(project_, 1);
        ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&third_->props.pVideo->pFadeOutTransition, CLSID_NkBrightnessFx, -1, -1));
    }
    Project_UpdateLength(project_, 1, 0);
    Paint();
    const RECT band = PartRect(2);
    struct Case {
        const char* label;
        tEVENT* event;
        uint32_t shown, part;
        int side, kind, rightX;
    } cases[] = {
        {"the crossfade's start transition", second_, TVED_INBUTTON, HIT_INBUTTON, 0, VFXCHAIN_FADEIN, X(6 * kSecond)},
        {"the fade-out's end transition", third_, TVED_OUTBUTTON, HIT_OUTBUTTON, 1, VFXCHAIN_FADEOUT, X(14 * kSecond)},
    };
    for (const Case& c : cases) {
        s_Opened.clear();
        const tTVEVENTDISPLAY* d = Event_GetViewDisplay(c.event);
        ASSERT_TRUE(d->flags & c.shown) << c.label;
        const POINT centre = d->transitionButtons[c.side];
        EXPECT_EQ(c.rightX - 11, centre.x) << c.label;
        // Drawn there as a raised button face.
        ViewPicture picture(View());
        picture.Paint();
        EXPECT_EQ(GetSysColor(COLOR_BTNFACE) & 0xffffff, picture.At(centre.x - 7, centre.y - 7)) << c.label;
        EXPECT_EQ(c.part, Part(centre.x, centre.y)) << c.label;
        EXPECT_STREQ(L"Transition Properties...", View()->tipText) << c.label;
        const uint32_t undo = UndoCount();
        Mouse(WM_LBUTTONDOWN, centre.x, centre.y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, centre.x, centre.y, 0);
        Flush();
        ASSERT_EQ(1u, s_Opened.size()) << c.label;
        EXPECT_EQ(c.kind, s_Opened[0].kind) << c.label;
        EXPECT_EQ(c.event, s_Opened[0].owner) << c.label;
        EXPECT_EQ(undo, UndoCount()) << c.label;
        EXPECT_FALSE(c.event->dwFlags & EVF_SELECTED) << c.label;
        EXPECT_EQ(0, View()->mouseMode) << c.label;
    }
    // The crossfade's button lies in the band; away from it the band is the transition to roll.
    EXPECT_GE(Event_GetViewDisplay(second_)->transitionButtons[0].y, band.top);
    EXPECT_EQ(HIT_BAND, Part(X(5 * kSecond) - 10, MidOf(band)));
    // Without the event-buttons preference no button shows or answers.
    g_Prefs.showEventButtons = 0;
    Paint();
    EXPECT_FALSE(Event_GetViewDisplay(second_)->flags & TVED_INBUTTON);
    const POINT centre = Event_GetViewDisplay(second_)->transitionButtons[0];
    EXPECT_NE(HIT_INBUTTON, Part(centre.x, centre.y));
}

TEST_F(VideoLayers, AChangeRepaintsOnlyItsRowAndStripsPaintAsTheWhole)
{
    tTRACKVIEW* view = View();
    UpdateWindow(view->hwnd);
    ValidateRect(view->hwnd, nullptr);
    upper_->dwFlags |= TRKF_CONTENTCHANGED;
    EXPECT_EQ(1, TrackView_OnProjectChangedCounted(0, 0x80));
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetUpdateRgn(view->hwnd, rgn, FALSE));
    EXPECT_EQ(1, RectCount(rgn));
    RECT box = {};
    GetRgnBox(rgn, &box);
    const tTRACKROW* upper = TrackView_GetTrackRow(view, upper_->nListIndex);
    ASSERT_NE(nullptr, upper);
    EXPECT_EQ(upper->top, box.top);
    EXPECT_EQ(upper->fullBottom, box.bottom);
    DeleteObject(rgn);
    Project_UpdateLength(project_, 1, 0);
    UpdateWindow(view->hwnd);
    ValidateRect(view->hwnd, nullptr);
    // The layered row's own change: its row only, marks and edges included.
    video_->dwFlags |= TRKF_CONTENTCHANGED;
    EXPECT_EQ(1, TrackView_OnProjectChangedCounted(0, 0x80));
    rgn = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(view->hwnd, rgn, FALSE);
    GetRgnBox(rgn, &box);
    EXPECT_EQ(Row().top, box.top);
    EXPECT_EQ(Row().fullBottom, box.bottom);
    DeleteObject(rgn);

    // A strip paints what the whole paint shows there: across the cut's arrows, the transition,
    // the layer marks at the left edge.
    const int oldWidth = view->clientWidth, oldHeight = view->clientHeight;
    TrackView_Layout(view, 900, 360);
    ViewPicture whole(view), strips(view);
    whole.Paint();
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    for (int left : {(int)area.left, (int)area.left + 9, X(10 * kSecond) - 2, X(10 * kSecond) + 1, X(5 * kSecond)}) {
        const RECT strip = {left, 0, left + 23, view->clientHeight};
        PatBlt(strips.dc(), 0, 0, view->clientWidth, view->clientHeight, WHITENESS);
        TrackView_Paint(view, strips.dc(), &strip, 0);
        int differ = 0;
        for (int y = Row().top; y < Row().fullBottom; ++y)
            for (int x = strip.left; x < strip.right; ++x)
                differ += whole.At(x, y) != strips.At(x, y);
        EXPECT_EQ(0, differ) << "strip at " << left;
    }
    TrackView_Layout(view, oldWidth, oldHeight);
}

// The envelopes of the transition into the second event are drawn over the crossfade, in the
// transition's own time (millionths of its length); only once the transition holds an effect.
TEST_F(VideoLayers, ATransitionsEnvelopesShowOverItsSegment)
{
    tVIDEOEVENTPROPS* v = second_->props.pVideo;
    ASSERT_NE(nullptr, v);
    ASSERT_EQ(2 * kSecond, second_->pFades->nFadeIn);
    tNKENVELOPE_PT points[2] = {};
    points[1].nTime = ENVSET_SPAN_TRANSITION;
    points[1].fValue = 1.0f;
    {
        CProjectLock hold(project_, 1);
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&v->fadeInEnvelopes, 0, ENVSET_SPAN_TRANSITION, 0.0f, 1.0f, 0.0f,
                                                      ENVKIND_TRANSITION, 2, points));
    }
    v->fadeInEnvelopes.rcLane = RECT{};
    Paint();
    EXPECT_EQ(0, v->fadeInEnvelopes.rcLane.right) << "no effect in the transition: nothing drawn";
    {
        CProjectLock hold(project_, 1);
        ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&v->pFadeInTransition, CLSID_NkBrightnessFx, -1, -1));
    }
    Paint();
    const RECT lane = v->fadeInEnvelopes.rcLane;
    EXPECT_EQ(X(4 * kSecond), lane.left);
    EXPECT_EQ(X(6 * kSecond), lane.right);
    const tTVEVENTDISPLAY* d = Event_GetViewDisplay(second_);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(d->rect.top, lane.top);
    EXPECT_EQ(d->rect.bottom, lane.bottom);
    const int64_t pixel = ENVSET_SPAN_TRANSITION * PixelTime(1) / (2 * kSecond) + 1;
    EXPECT_NEAR(0.0, (double)v->fadeInEnvelopes.nLaneTime, (double)pixel);
    EXPECT_NEAR((double)ENVSET_SPAN_TRANSITION, (double)v->fadeInEnvelopes.nLaneSpan, (double)pixel);
}

} // namespace
