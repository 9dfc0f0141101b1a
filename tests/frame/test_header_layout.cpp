// The track headers as laid out at each height: what a point of every control hits and which tip
// it shows, selection with Ctrl and Shift, moving tracks by dragging their headers, the minimise
// and maximise buttons, and renaming a track in place.
#include "track_headers_fixture.h"

#include <stdlib.h>

#include <functional>
#include <string>

#include "editing/timeline_edits.h"
#include "model/track.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "shell/app_loop.h"
#include "shell/file_commands.h"
#include "timeline/inplace_edit.h"
#include "tracks/header_commands.h"
#include "tracks/header_layout.h"
#include "tracks/header_paint.h"
#include "tracks/header_pictures.h"
#include "tracks/header_sliders.h"
#include "framework/skin.h"
#include "nkkernel.h"
#include "tracks/track_selection.h"
#include "view_picture.h"

// Rectangles compared and printed by the expectations (static: this file's own).
static bool operator==(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != 0;
}

static std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

class HeaderLayout : public TrackHeadersFrame {
protected:
    void SetUp() override
    {
        TrackHeadersFrame::SetUp();
        TrackList_SetPaneWidth(View(), TRACKLIST_DEFAULT_WIDTH, 0);
        Paint();
    }
    void TearDown() override
    {
        g_InPlaceEditHook = nullptr;
        TrackHeadersFrame::TearDown();
    }
    tTRACK* Track(int i) { return static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[i]; }
    tTRACK* AddVideo(const wchar_t* name)
    {
        tTRACK* t = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project_, TRACKTYPE_VIDEO, -1, name));
        return t;
    }
    // The code the pane's hit test gives at a point, as the view routes the mouse.
    uint32_t HitAt(POINT p) { return Part(p.x, p.y); }
    void Click(POINT p, WPARAM keys = 0)
    {
        Mouse(WM_LBUTTONDOWN, p.x, p.y, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, p.x, p.y, keys);
        Flush();
    }
    // A point of a header's body: under the minimise and maximise buttons, left of the sliders.
    POINT Body(tTRACK* t)
    {
        const RECT m = Control(t, TLH_MINIMISE);
        return POINT{(m.left + m.right) / 2, std::min<int>(m.top + 20, Row(t)->fullBottom - 5)};
    }
    std::vector<std::wstring> Names()
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < Project_GetTracks(project_)->nCount; ++i)
            names.push_back(Track(i)->pszName ? Track(i)->pszName : L"");
        return names;
    }
    static bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
    // Two bitmaps as large as the upper header's bottom right: one painted, one for what is expected.
    struct tCANVASES {
        explicit tCANVASES(const RECT& header)
        {
            HDC screen = GetDC(nullptr);
            for (int i = 0; i < 2; ++i) {
                dc[i] = CreateCompatibleDC(screen);
                bitmap[i] = CreateCompatibleBitmap(screen, header.right, header.bottom);
                old[i] = SelectObject(dc[i], bitmap[i]);
            }
            ReleaseDC(nullptr, screen);
        }
        ~tCANVASES()
        {
            for (int i = 0; i < 2; ++i) {
                SelectObject(dc[i], old[i]);
                DeleteObject(bitmap[i]);
                DeleteDC(dc[i]);
            }
        }
        static std::vector<COLORREF> Pixels(HDC d, const RECT& r)
        {
            std::vector<COLORREF> out;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    out.push_back(GetPixel(d, x, y));
            return out;
        }
        HDC dc[2] = {};
        HBITMAP bitmap[2] = {};
        HGDIOBJ old[2] = {};
    };
};


// Every control the layout shows is hit at its middle, at a low, a middle and a tall height, and
// the first controls sit where the header's rules put them.
TEST_F(HeaderLayout, EveryShownControlIsHitAtItsRectangleAtThreeHeights)
{
    tTRACK* video = AddVideo(L"Picture");
    Paint();
    const uint32_t audioCodes[] = {TLH_NUMBER, TLH_MINIMISE, TLH_MAXIMISE, TLH_NAME, TLH_MUTE, TLH_SOLO, TLH_ARM,
                                   TLH_INVERTPHASE, TLH_FX, TLH_AUTOMATION, TLH_FADER, TLH_FADERLABEL, TLH_SLIDER,
                                   TLH_SLIDERLABEL};
    const uint32_t videoCodes[] = {TLH_NUMBER, TLH_MINIMISE, TLH_MAXIMISE, TLH_NAME, TLH_MUTE, TLH_SOLO, TLH_FX,
                                   TLH_AUTOMATION, TLH_TRACKMOTION, TLH_BYPASSBLUR, TLH_LEVEL, TLH_LEVELLABEL,
                                   TLH_COMPOSITEMODE, TLH_MAKEPARENT, TLH_MAKECHILD};
    struct Case {
        const char* label;
        int height;
        int least;   // how many of the table's controls at least are shown
    } cases[] = {
        {"a low row", 36, 8},
        {"a middle row", 60, 10},
        {"a tall row", 120, 12},
    };
    const RECT& list = ListPane();
    const int L = list.left, E = list.left + View()->panes[TVP_TRACKLIST]->width - 5;
    for (const Case& c : cases) {
        upper_->nHeight = c.height;
        video->nHeight = c.height;
        Paint();
        for (tTRACK* t : {upper_, video}) {
            const bool isVideo = t == video;
            const int F = Row(t)->top + 2, D = L + 3;
            // The minimise and maximise buttons at the header's left, the number box beside them.
            EXPECT_EQ((RECT{D, F, D + 16, F + 8}), Control(t, TLH_MINIMISE)) << c.label;
            EXPECT_EQ((RECT{D, F + 9, D + 16, F + 17}), Control(t, TLH_MAXIMISE)) << c.label;
            EXPECT_EQ(isVideo ? D + 18 : D + 19, Control(t, TLH_NUMBER).left) << c.label;
            // Solo at the right edge, mute left of it.
            const RECT solo = Control(t, TLH_SOLO);
            EXPECT_EQ(E - 5, solo.right) << c.label;
            EXPECT_EQ(F, solo.top) << c.label;
            EXPECT_EQ(solo.left, Control(t, TLH_MUTE).right) << c.label;
            int shown = 0;
            const uint32_t* first = isVideo ? std::begin(videoCodes) : std::begin(audioCodes);
            const uint32_t* last = isVideo ? std::end(videoCodes) : std::end(audioCodes);
            const int areaBottom = View()->panes[TVP_TRACKAREA]->rect.bottom;
            for (const uint32_t* code = first; code != last; ++code) {
                const RECT r = Control(t, *code);
                if (Empty(r) || Centre(r).y >= areaBottom)
                    continue;   // not shown, or below the track area
                ++shown;
                EXPECT_EQ(*code, HitAt(Centre(r))) << c.label << (isVideo ? " video " : " audio ") << *code;
            }
            if (Row(t)->fullBottom <= areaBottom) {
                EXPECT_GE(shown, c.least) << c.label << (isVideo ? " video" : " audio");
            }
        }
        EXPECT_EQ(TLH_ROW, HitAt(Body(upper_))) << c.label;
    }
    // The row's bottom edge (its last pixel) sizes the row within 2 pixels; 3 pixels above it is
    // the row again.
    const int bottom = Row(upper_)->fullBottom - 1;
    const int x = Body(upper_).x;
    EXPECT_EQ(TLH_ROWEDGE, Part(x, bottom - 2));
    EXPECT_EQ(TLH_ROWEDGE, Part(x, bottom + 2));
    EXPECT_NE(TLH_ROWEDGE, Part(x, bottom - 3));
    // The pane's right edge: 6 pixels in sizes the list, 7 do not.
    const int right = list.left + View()->panes[TVP_TRACKLIST]->width;
    EXPECT_EQ(TLH_PANEEDGE, Part(right - 6, Body(upper_).y));
    EXPECT_NE(TLH_PANEEDGE, Part(right - 7, Body(upper_).y));
}

// A narrow pane loses buttons from the left end of the row first; solo goes last.
TEST_F(HeaderLayout, ShrinkingThePaneDropsButtonsFromTheLeftFirst)
{
    upper_->nHeight = 90;
    int lastShown = 0;
    for (int width : {250, 200, 150, 110, 90}) {
        TrackList_SetPaneWidth(View(), width, 0);
        Paint();
        const uint32_t order[] = {TLH_ARM, TLH_INVERTPHASE, TLH_FX, TLH_AUTOMATION, TLH_MUTE, TLH_SOLO};
        int shown = 0;
        for (uint32_t code : order) {
            if (!Empty(Control(upper_, code)))
                ++shown;
            else
                EXPECT_EQ(0, shown) << "a button went while one left of it stayed, width " << width;
        }
        EXPECT_TRUE(lastShown == 0 || shown <= lastShown) << width;
        lastShown = shown;
    }
    EXPECT_FALSE(Empty(Control(upper_, TLH_SOLO))) << "solo is the last to go";
}

TEST_F(HeaderLayout, ButtonsShowTheirTipsAndALongNameShowsWhole)
{
    upper_->nHeight = 90;
    TrackList_SetPaneWidth(View(), 400, 0);   // room for the name beside the buttons
    Paint();
    struct Case {
        uint32_t code;
        const wchar_t* tip;
    } cases[] = {
        {TLH_MUTE, L"Mute"}, {TLH_SOLO, L"Solo"}, {TLH_ARM, L"Arm for Record"}, {TLH_FX, L"Track FX..."},
        {TLH_INVERTPHASE, L"Invert Track Phase"}, {TLH_AUTOMATION, L"Automation Settings"},
        {TLH_MINIMISE, L"Minimize Track Height"}, {TLH_MAXIMISE, L"Maximize Track Height"},
        {TLH_NUMBER, L"Track Number"},
    };
    for (const Case& c : cases) {
        View()->tipText[0] = 0;
        const RECT r = Control(upper_, c.code);
        ASSERT_FALSE(Empty(r)) << c.code;
        HitAt(Centre(r));
        EXPECT_STREQ(c.tip, View()->tipText) << c.code;
    }
    // A minimised track's minimise button restores it.
    Track_SetFlags(upper_, TRKF_MINIMISED, TRKF_MINIMISED);
    wchar_t tip[64];
    TrackList_GetHeaderTip(View(), upper_, TLH_MINIMISE, tip, 64);
    EXPECT_STREQ(L"Restore Track Height", tip);
    Track_SetFlags(upper_, 0, TRKF_MINIMISED);
    Paint();
    // A short name that fits keeps the box's own tip; a cut one shows whole over its box.
    const RECT name = Control(upper_, TLH_NAME);
    ASSERT_FALSE(Empty(name));
    View()->tipText[0] = 0;
    HitAt(Centre(name));
    EXPECT_STREQ(L"Track Name", View()->tipText);
    ASSERT_EQ(NK_S_OK, Track_SetName(project_, upper_, L"A very long name that the box cannot hold at all"));
    Paint();
    View()->tipText[0] = 0;
    HitAt(Centre(Control(upper_, TLH_NAME)));
    EXPECT_STREQ(L"", View()->tipText) << "no tip waits for the timer";
    const tTRACKLISTPANE* pane = TrackList_GetPane(View());
    EXPECT_TRUE(pane->tipTracking) << "the whole name shows at once";
    EXPECT_STREQ(L"A very long name that the box cannot hold at all", pane->tipText);
    HitAt(Body(upper_));
    EXPECT_FALSE(pane->tipTracking) << "leaving the name takes it away";
    // A slider too narrow for its label shows its value as a tip at once.
    TrackList_SetPaneWidth(View(), 120, 0);
    Paint();
    const RECT fader = Control(upper_, TLH_FADER);
    if (!Empty(fader) && Empty(Control(upper_, TLH_FADERLABEL))) {
        HitAt(Centre(fader));
        EXPECT_TRUE(pane->tipTracking);
        EXPECT_EQ(0, wcsncmp(pane->tipText, L"Vol:", 4)) << "the volume's value";
    }
}

TEST_F(HeaderLayout, CtrlTogglesAndShiftSelectsARangeFromTheAnchor)
{
    tTRACK* third = AddTrack(L"Effects");
    for (tTRACK* t : {upper_, lower_, third})
        t->nHeight = 60;
    Paint();
    ASSERT_NE(nullptr, Row(third));
    Click(Body(upper_));
    EXPECT_EQ(1, TrackList_CountSelected(View()));
    EXPECT_TRUE(upper_->dwFlags & TRKF_SELECTED);
    Click(Body(third), MK_SHIFT);
    EXPECT_EQ(3, TrackList_CountSelected(View())) << "the range from the anchor";
    EXPECT_EQ(third->nListIndex, View()->mainExt->focusTrack);
    Click(Body(lower_), MK_CONTROL);
    EXPECT_FALSE(lower_->dwFlags & TRKF_SELECTED) << "Ctrl takes one off";
    EXPECT_EQ(2, TrackList_CountSelected(View()));
    Click(Body(lower_), MK_CONTROL);
    EXPECT_TRUE(lower_->dwFlags & TRKF_SELECTED) << "and puts it back";
    // A plain click leaves one selected.
    Click(Body(lower_));
    EXPECT_EQ(1, TrackList_CountSelected(View()));
    EXPECT_TRUE(lower_->dwFlags & TRKF_SELECTED);
    // Focus indexes are clamped to the list; a range whose anchor is past the end starts at the track.
    EXPECT_EQ(2, TrackList_SetFocusTrack(View(), 10, TLFOCUS_KEEP, 0));
    EXPECT_EQ(0, TrackList_SetFocusTrack(View(), -3, TLFOCUS_EXCLUSIVE, 0));
    TrackList_GetPane(View())->anchorTrack = 7;
    TrackList_SelectRangeFromAnchor(1, View(), 0);
    EXPECT_EQ(1, TrackList_CountSelected(View()));
    EXPECT_TRUE(lower_->dwFlags & TRKF_SELECTED);
}

// The keys move the focus from where the last click left it; with Shift they select from the
// anchor the click set.
TEST_F(HeaderLayout, FocusKeysExtendTheSelectionFromTheClickedAnchor)
{
    tTRACK* third = AddTrack(L"Effects");
    for (tTRACK* t : {upper_, lower_, third})
        t->nHeight = 60;
    Paint();
    ASSERT_NE(nullptr, Row(third));
    auto key = [&](int id) {
        TrackView_TrackAreaMessage(View(), View()->panes[TVP_TRACKAREA], TVQ_KEYCOMMAND, (WPARAM)id, 0);
        Flush();
    };
    Click(Body(lower_));
    key(ID_TRACKVIEW_TRACK_CURSOR_DOWN + 1);   // Shift+Down
    EXPECT_EQ(third->nListIndex, View()->mainExt->focusTrack);
    EXPECT_EQ(2, TrackList_CountSelected(View()));
    EXPECT_FALSE(upper_->dwFlags & TRKF_SELECTED);
    key(ID_TRACKVIEW_TRACK_CURSOR_UP + 1);     // Shift+Up twice: past the anchor upwards
    key(ID_TRACKVIEW_TRACK_CURSOR_UP + 1);
    EXPECT_EQ(upper_->nListIndex, View()->mainExt->focusTrack);
    EXPECT_EQ(2, TrackList_CountSelected(View()));
    EXPECT_TRUE(upper_->dwFlags & TRKF_SELECTED);
    EXPECT_FALSE(third->dwFlags & TRKF_SELECTED);
    key(ID_TRACKVIEW_TRACK_CURSOR_DOWN);        // a plain move selects the one track
    EXPECT_EQ(1, TrackList_CountSelected(View()));
    EXPECT_TRUE(lower_->dwFlags & TRKF_SELECTED);
}

TEST_F(HeaderLayout, DraggingAHeaderMovesTheSelectedTracksInOneUndoStep)
{
    tTRACK* third = AddTrack(L"Effects");
    for (tTRACK* t : {upper_, lower_, third})
        t->nHeight = 60;
    Paint();
    ASSERT_NE(nullptr, Row(third));
    // Effects dragged to the upper half of the first header goes first.
    Click(Body(third));
    const uint32_t steps = UndoCount();
    const POINT from = Body(third);
    const int to = Row(upper_)->top + 5;
    Drag(from.x, from.y, from.x, to);
    EXPECT_EQ((std::vector<std::wstring>{L"Effects", L"Dialogue", L"Music"}), Names());
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_MOVETRACK, TopKind());
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_TRUE(Empty(TrackList_GetShownDropMarker())) << "the marker is gone";
    EXPECT_EQ(0, View()->mainExt->focusTrack) << "the focus follows the moved track";
    // The file saved holds the new order.
    const std::wstring path = dir_.Path(L"moved.tov");
    wchar_t chosen[MAX_PATH];
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectAs(project_, path.c_str(), chosen));
    FILE* f = _wfopen(path.c_str(), L"rb");
    ASSERT_NE(nullptr, f);
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    fclose(f);
    auto at = [&](const wchar_t* name) {
        return bytes.find(std::string(reinterpret_cast<const char*>(name), wcslen(name) * 2));
    };
    ASSERT_NE(std::string::npos, at(L"Effects"));
    EXPECT_LT(at(L"Effects"), at(L"Dialogue"));
    EXPECT_LT(at(L"Dialogue"), at(L"Music"));
    // Undo puts the old order back.
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ((std::vector<std::wstring>{L"Dialogue", L"Music", L"Effects"}), Names());
    // Two selected tracks dropped in the lower half of the last one go to the end, in their order.
    Paint();
    Click(Body(Track(0)));
    Click(Body(Track(1)), MK_SHIFT);
    const POINT start = Body(Track(0));
    Drag(start.x, start.y, start.x, Row(Track(2))->fullBottom - 6);
    EXPECT_EQ((std::vector<std::wstring>{L"Effects", L"Dialogue", L"Music"}), Names());
    // A drop on the track the drag started from changes nothing.
    Paint();
    const uint32_t before = UndoCount();
    Click(Body(Track(1)));
    const POINT still = Body(Track(1));
    Drag(still.x, still.y, still.x + 1, Row(Track(1))->top + 8);
    EXPECT_EQ((std::vector<std::wstring>{L"Effects", L"Dialogue", L"Music"}), Names());
    EXPECT_EQ(before, UndoCount());
}

TEST_F(HeaderLayout, MinimiseAndMaximiseButtonsChangeTheRow)
{
    Paint();
    const int tall = Row(upper_)->fullBottom - Row(upper_)->top;
    Click(Centre(Control(upper_, TLH_MINIMISE)));
    Paint();
    EXPECT_TRUE(upper_->dwFlags & TRKF_MINIMISED);
    EXPECT_EQ(24, Row(upper_)->fullBottom - Row(upper_)->top);
    Click(Centre(Control(upper_, TLH_MINIMISE)));
    Paint();
    EXPECT_FALSE(upper_->dwFlags & TRKF_MINIMISED);
    EXPECT_EQ(tall, Row(upper_)->fullBottom - Row(upper_)->top);
    // Maximised, the track fills the track area; pressed again it has its height back.
    Click(Centre(Control(upper_, TLH_MAXIMISE)));
    Paint();
    EXPECT_TRUE(TrackList_IsTrackMaximised(View(), upper_));
    EXPECT_GE(upper_->nHeight, View()->panes[TVP_TRACKAREA]->height - 1);
    Click(Centre(Control(upper_, TLH_MAXIMISE)));
    Paint();
    EXPECT_FALSE(TrackList_IsTrackMaximised(View(), upper_));
    EXPECT_EQ(90, upper_->nHeight);
    // A press dragged off the button before its release does nothing.
    const RECT mute = Control(upper_, TLH_MUTE);
    Drag(Centre(mute).x, Centre(mute).y, Body(upper_).x, Body(upper_).y);
    EXPECT_FALSE(upper_->dwFlags & TRKF_MUTE);
    // The row's bottom edge dragged sets the height.
    Paint();
    const POINT edge = {Body(upper_).x, Row(upper_)->fullBottom - 1};
    Drag(edge.x, edge.y, edge.x, edge.y + 30);
    EXPECT_EQ(120, upper_->nHeight);
}

// The edit box's answer in the rename tests.
const wchar_t* s_Typed;
RECT s_Box;

bool TypeName(const RECT* rect, wchar_t* text, int capacity)
{
    s_Box = *rect;
    if (!s_Typed)
        return false;
    wcsncpy(text, s_Typed, capacity - 1);
    text[capacity - 1] = 0;
    return true;
}

TEST_F(HeaderLayout, ADoubleClickOnTheNameRenamesInPlace)
{
    g_InPlaceEditHook = TypeName;
    const RECT name = Control(upper_, TLH_NAME);
    ASSERT_FALSE(Empty(name));
    const std::wstring longName(300, L'x');
    struct Case {
        const char* label;
        const wchar_t* typed;
        const wchar_t* result;
        int steps;
    } cases[] = {
        {"a new name", L"Narration", L"Narration", 1},
        {"the same name records nothing", L"Narration", L"Narration", 0},
        {"cancelled", nullptr, L"Narration", 0},
        {"a long name is cut", longName.c_str(), nullptr, 1},
    };
    for (const Case& c : cases) {
        s_Typed = c.typed;
        const uint32_t steps = UndoCount();
        Mouse(WM_LBUTTONDBLCLK, Centre(name).x, Centre(name).y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, Centre(name).x, Centre(name).y, 0);
        Flush();
        ASSERT_NE(nullptr, upper_->pszName) << c.label;
        if (c.result)
            EXPECT_STREQ(c.result, upper_->pszName) << c.label;
        else
            EXPECT_EQ(std::wstring(TRACK_NAME_MAX, L'x'), upper_->pszName) << c.label;
        EXPECT_EQ(steps + c.steps, UndoCount()) << c.label;
        EXPECT_EQ(name.left + 4, s_Box.left) << c.label << ": the box lies over the name";
    }
    EXPECT_EQ(EDITKIND_TRACKNAME, TopKind());
    // Control characters are shown as blanks, in the header and in its tip.
    s_Typed = L"Tab\there\x01";
    Mouse(WM_LBUTTONDBLCLK, Centre(name).x, Centre(name).y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, Centre(name).x, Centre(name).y, 0);
    Flush();
    Paint();
    wchar_t shown[64] = {};
    TrackList_GetShownName(upper_, shown, 64);
    EXPECT_EQ(0, wcsncmp(L"Tab", shown, 3));
    for (const wchar_t* p = shown; *p; ++p)
        EXPECT_GE(*p, L' ') << "no control character is shown";
}

TEST_F(HeaderLayout, PicturesOfTheHeadersAtEachHeight)
{
    tTRACK* video = AddVideo(L"Picture");
    Track_SetFlags(lower_, TRKF_ARMED, TRKF_ARMED);
    struct Shot {
        int height;
        const char* variable;
    } shots[] = {{36, "TOVIN_HEADERS_LOW_SHOT"}, {60, "TOVIN_HEADERS_MIDDLE_SHOT"}, {120, "TOVIN_HEADERS_TALL_SHOT"}};
    for (const Shot& s : shots) {
        for (tTRACK* t : {upper_, lower_, video})
            t->nHeight = s.height;
        Paint();
        frametest::ViewPicture picture(View());
        picture.Paint();
        // The mute button is drawn where the layout put it.
        const RECT mute = Control(upper_, TLH_MUTE);
        if (!Empty(mute)) {
            EXPECT_EQ(GetSysColor(COLOR_BTNFACE) & 0xffffff, picture.At(mute.left + 3, mute.top + 3)) << s.height;
        }
        if (getenv(s.variable))
            picture.Shot(s.variable);
    }
    Track_SetFlags(lower_, 0, TRKF_ARMED);
}

// Held past the bottom of the track area, a header drag scrolls the rows on its own (no further
// moves), and the drop lands among the rows that came into view.
// A header's name and slider labels on a plain face are copied from pictures: the same pixels as
// the text drawn on the face itself, in either background mode, and another name is drawn anew.
TEST_F(HeaderLayout, LabelsCopiedFromPicturesAreTheTextOnTheFace)
{
    COLORREF face = 0;
    ASSERT_TRUE(Skin_GetPlainColour(&g_Skin.trackHeader, &face)) << "the default look has a plain face";
    ASSERT_EQ(NK_S_OK, Track_SetName(project_, upper_, L"Drums and percussion, left"));
    TrackList_LayoutHeaders(View());
    tCANVASES canvases(Header(upper_));
    HDC dc = canvases.dc[0], ref = canvases.dc[1];
    auto pixels = tCANVASES::Pixels;
    for (int mode : {TRANSPARENT, OPAQUE}) {
        SCOPED_TRACE(mode);
        for (int paint = 0; paint < 2; ++paint) {
            SCOPED_TRACE(paint == 0 ? "drawn" : "copied");
            HGDIOBJ font = SelectObject(dc, NkGetUIFont(100));
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            SetBkMode(dc, mode);
            SetBkColor(dc, RGB(250, 250, 250));
            {
                CHeaderPaintPass pass;
                TrackList_PaintHeader(View(), dc, upper_);
            }
            const COLORREF back = GetBkColor(dc);
            SelectObject(dc, font);
            struct tLABEL {
                uint32_t code;
                std::wstring text;
            };
            wchar_t vol[32] = {};
            TrackList_GetSliderLabel(upper_, SLIDERSRC_VOLUME, vol, 32);
            const tLABEL labels[] = {{TLH_NAME, L"Drums and percussion, left"}, {TLH_FADERLABEL, vol}};
            for (const tLABEL& l : labels) {
                const RECT r = TrackList_GetControlRect(View(), upper_, l.code);
                ASSERT_FALSE(Empty(r)) << l.code;
                HBRUSH brush = CreateSolidBrush(face);
                FillRect(ref, &r, brush);
                DeleteObject(brush);
                font = SelectObject(ref, NkGetUIFont(100));
                SetTextColor(ref, GetSysColor(COLOR_BTNTEXT));
                SetBkMode(ref, mode);
                SetBkColor(ref, back);
                HeaderText_Draw(ref, r, l.text.c_str(), DT_LEFT);
                SelectObject(ref, font);
                EXPECT_EQ(pixels(ref, r), pixels(dc, r)) << "label " << l.code;
            }
        }
    }
    // Another name is another picture.
    int32_t before = 0, after = 0;
    HeaderPicture_GetCounts(&before, nullptr);
    ASSERT_EQ(NK_S_OK, Track_SetName(project_, upper_, L"Bass"));
    TrackList_PaintHeader(View(), dc, upper_);
    HeaderPicture_GetCounts(&after, nullptr);
    EXPECT_GT(after, before);
}

// A header drawn wholly from pictures is copied as one picture: every pixel as its parts draw it,
// at the first paint and the ones after, through changes of its state; an armed track's live meter
// over it. Drawing past the pictures shows in a DC's drawn bounds, which keeps such a header out.
TEST_F(HeaderLayout, AHeaderCopiedAsOnePictureIsWhatItsPartsDraw)
{
    {
        tCANVASES probe(RECT{0, 0, 40, 40});
        HDC d = probe.dc[0];
        RECT box = {2, 2, 30, 20}, drawn;
        struct tDRAW {
            const char* what;
            void (*draw)(HDC, HDC, RECT*);
        };
        const tDRAW draws[] = {
            {"text", [](HDC d, HDC, RECT* r) { ExtTextOutW(d, r->left, r->top, ETO_CLIPPED, r, L"Ab", 2, nullptr); }},
            {"an edge", [](HDC d, HDC, RECT* r) { DrawEdge(d, r, EDGE_RAISED, BF_RECT); }},
            {"a fill", [](HDC d, HDC, RECT* r) { FillRect(d, r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))); }},
            {"a copy", [](HDC d, HDC from, RECT* r) { BitBlt(d, r->left, r->top, 8, 8, from, 0, 0, SRCCOPY); }},
        };
        for (const tDRAW& w : draws) {
            SetBoundsRect(d, nullptr, DCB_RESET | DCB_ENABLE);
            EXPECT_EQ(static_cast<UINT>(DCB_RESET), GetBoundsRect(d, &drawn, 0)) << w.what;
            w.draw(d, probe.dc[1], &box);
            EXPECT_EQ(static_cast<UINT>(DCB_SET), GetBoundsRect(d, &drawn, DCB_RESET)) << w.what;
        }
        SetBoundsRect(d, nullptr, DCB_DISABLE);
    }
    tTRACK* video = AddVideo(L"Picture");
    Paint();
    TrackList_LayoutHeaders(View());
    const std::vector<tTRACK*> tracks = {upper_, lower_, video};
    auto paint = [&](HDC d, bool pictures) {
        TrackList_SetWholeHeaderPictures(pictures);
        HGDIOBJ font = SelectObject(d, NkGetUIFont(100));
        SetTextColor(d, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(d, RGB(250, 250, 250));
        SetBkMode(d, TRANSPARENT);
        {
            CHeaderPaintPass pass;
            for (tTRACK* t : tracks)
                TrackList_PaintHeader(View(), d, t);
        }
        SelectObject(d, font);
        TrackList_SetWholeHeaderPictures(true);
    };
    struct tSTEP {
        const char* what;
        std::function<void()> change;
    };
    const tSTEP steps[] = {
        {"as made", [] {}},
        {"muted and soloed", [&] { Track_SetFlags(upper_, TRKF_MUTE | TRKF_SOLO, TRKF_MUTE | TRKF_SOLO); }},
        {"renamed", [&] { ASSERT_EQ(NK_S_OK, Track_SetName(project_, lower_, L"A name too long to be shown whole here")); }},
        {"selected", [&] { Track_SetFlags(video, TRKF_SELECTED, TRKF_SELECTED); }},
        {"armed, its meter shown", [&] { Track_SetFlags(lower_, TRKF_ARMED, TRKF_ARMED); }},
        {"taller", [&] { upper_->nHeight = 90; Paint(); }},
        {"unmuted", [&] { Track_SetFlags(upper_, 0, TRKF_MUTE); }},
    };
    HeaderPicture_Forget();
    for (const tSTEP& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        TrackList_LayoutHeaders(View());
        RECT all = Header(upper_);
        for (tTRACK* t : tracks) {
            const RECT header = Header(t);
            UnionRect(&all, &all, &header);
        }
        tCANVASES sized(all);
        paint(sized.dc[1], false);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "drawn" : "copied");
            paint(sized.dc[0], true);
            for (tTRACK* t : tracks)
                EXPECT_EQ(tCANVASES::Pixels(sized.dc[1], Header(t)), tCANVASES::Pixels(sized.dc[0], Header(t)))
                    << "track " << t->nListIndex;
        }
    }
    EXPECT_GT(HeaderPicture_GetWholeCount(), 0) << "some headers were copied as one picture";
    Track_SetFlags(lower_, 0, TRKF_ARMED);
}

// The switches copied as one picture show each switch as it is drawn alone, and follow its state.
TEST_F(HeaderLayout, SwitchesCopiedTogetherAreEachAsDrawnAlone)
{
    TrackList_LayoutHeaders(View());
    tCANVASES canvases(Header(upper_));
    HDC dc = canvases.dc[0], ref = canvases.dc[1];
    auto pixels = tCANVASES::Pixels;
    const RECT mute = TrackList_GetControlRect(View(), upper_, TLH_MUTE);
    const RECT solo = TrackList_GetControlRect(View(), upper_, TLH_SOLO);
    ASSERT_FALSE(Empty(mute));
    ASSERT_FALSE(Empty(solo));
    std::vector<COLORREF> off;
    for (bool muted : {false, true, false}) {
        SCOPED_TRACE(muted ? "muted" : "not muted");
        Track_SetFlags(upper_, muted ? static_cast<uint32_t>(TRKF_MUTE) : 0u, TRKF_MUTE);
        ASSERT_EQ(muted, (upper_->dwFlags & TRKF_MUTE) != 0);
        for (HDC d : {dc, ref}) {
            SelectObject(d, NkGetUIFont(100));
            SetTextColor(d, GetSysColor(COLOR_BTNTEXT));
        }
        TrackList_PaintHeader(View(), dc, upper_);
        TrackList_DrawHeaderButton(View(), ref, mute, TLH_MUTE, upper_, L"M", muted, false, true, RGB(255, 200, 0));
        TrackList_DrawHeaderButton(View(), ref, solo, TLH_SOLO, upper_, L"S", false, false, true, RGB(80, 220, 80));
        EXPECT_EQ(pixels(ref, mute), pixels(dc, mute));
        EXPECT_EQ(pixels(ref, solo), pixels(dc, solo));
        if (off.empty())
            off = pixels(dc, mute);
        else
            EXPECT_EQ(!muted, off == pixels(dc, mute)) << "the mute switch follows its state";
    }
}

TEST_F(HeaderLayout, AHeaderDragHeldPastTheBottomScrollsTheRowsByItself)
{
    for (int i = 0; i < 14; ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"Track %d", i + 3);
        AddTrack(name)->nHeight = 90;
    }
    Paint();
    const RECT& area = View()->panes[TVP_TRACKAREA]->rect;
    const int top = View()->verticalTop;
    const POINT from = Body(upper_);
    const POINT below = {from.x, area.bottom + 30};
    // The real pointer is where the messages say it is: the scroll's clock reads it.
    POINT screen = below;
    ClientToScreen(View()->hwnd, &screen);
    SetCursorPos(screen.x, screen.y);
    Mouse(WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
    for (int i = 1; i <= 4; ++i)
        Mouse(WM_MOUSEMOVE, from.x, from.y + (below.y - from.y) * i / 4, MK_LBUTTON);
    const int afterMoves = View()->verticalTop;
    // The main loop's idle calls, as it makes them while nothing comes in.
    EXPECT_TRUE(PumpUntil([&] {
        TrackView_AutoScrollStep(View(), nullptr);
        return View()->verticalTop > afterMoves + 2 * 90;
    }, 20000))
        << "from " << top << " after the moves " << afterMoves << " now " << View()->verticalTop;
    Mouse(WM_LBUTTONUP, below.x, below.y, 0);
    Flush();
    EXPECT_EQ(TVM_MODE_NONE, View()->mouseMode);
    // The release ends the scrolling: the main loop has no idle call to make any more.
    auto none = [](MSG*, void*) { return 0; };
    EXPECT_EQ(1, App_SetIdleHook(none, nullptr));
    App_SetIdleHook(nullptr, nullptr);
    // Dialogue went below the rows it started among.
    const std::vector<std::wstring> names = Names();
    EXPECT_NE(L"Dialogue", names.front());
    SetCursorPos(0, 0);
}

} // namespace
