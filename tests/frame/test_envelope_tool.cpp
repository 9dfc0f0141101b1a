// The Envelope tool on the main timeline: the point and line menus of a lane, a band selecting the
// points it encloses, the selected points moving together, snapped point drags, and cut, copy,
// paste and delete of points, each one undo step.
#include "timeline_tools_fixture.h"

#include "editing/envelope_text.h"
#include "model/envelope_edit.h"
#include "editing/event_menu.h"
#include "resources/command_ids.h"

#include <string>

namespace {

UINT s_LaneAnswer;
int s_Tracked;
std::vector<UINT> s_Items;

UINT Answer(HMENU menu, UINT, int, int, HWND)
{
    ++s_Tracked;
    s_Items.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (!GetSubMenu(menu, i) && GetMenuItemID(menu, i) != 0)
            s_Items.push_back(GetMenuItemID(menu, i));
    return s_LaneAnswer;
}

class EnvelopeTool : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        s_LaneAnswer = 0;
        s_Tracked = 0;
        g_TrackViewTrackPopup = Answer;
        // A volume envelope on the upper track: points at 0, 4, 8 and 12 s.
        {
            CProjectLock hold(project_, 1);
            const tNKENVELOPE_PT points[4] = {{0, 1.0f, 1, {}, 0, 0},
                                              {4 * kSecond, 0.5f, 1, {}, 0, 0},
                                              {8 * kSecond, 1.0f, 1, {}, 0, 0},
                                              {12 * kSecond, 1.5f, 1, {}, 0, 0}};
            ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&upper_->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 2.0f, 1.0f,
                                                          ENVKIND_VOLUME, 4, points));
        }
        TrackView_SelectTool(View(), TVT_ENVELOPE);
        TrackView_SetSelectionEx(View(), 19 * kSecond, 0, 0);
        if (View()->mainExt)
            View()->mainExt->focusTrack = upper_->nListIndex;
        Paint();
    }
    void TearDown() override
    {
        g_TrackViewTrackPopup = nullptr;
        TimelineTools::TearDown();
    }
    // The lane keeps where it was drawn: every pixel the tests use comes from the last paint.
    void Paint()
    {
        Flush();
        TrackView_InvalidateParts(View(), TVPART_TRACKAREA);
        UpdateWindow(View()->hwnd);
    }
    tENVELOPESET* Set() { return &upper_->envelopes; }
    tENVELOPE* Volume() { return EnvelopeSet_Find(Set(), ENVKIND_VOLUME); }
    POINT At(int point) { return EnvelopeSet_PointToPixel(Set(), Volume(), point, 1); }
    std::vector<int64_t> Times()
    {
        std::vector<int64_t> out;
        for (int i = 0; i < Envelope_GetCount(Volume()); ++i)
            out.push_back(Envelope_Points(Volume())[i].nTime);
        return out;
    }
    void RightClick(POINT p, UINT answer)
    {
        s_LaneAnswer = answer;
        Mouse(WM_RBUTTONDOWN, p.x, p.y, MK_RBUTTON);
        Mouse(WM_RBUTTONUP, p.x, p.y, 0);
        Paint();
    }
};

TEST_F(EnvelopeTool, ThePointMenuSetsValuesAndCurvesAndDeletes)
{
    // Point 0: its delete item is grayed; Set to Maximum is there (the default is not the maximum).
    RightClick(At(0), ID_ENVELOPE_SET_MAXIMUM);
    ASSERT_EQ(1, s_Tracked);
    EXPECT_NE(s_Items.end(), std::find(s_Items.begin(), s_Items.end(), (UINT)ID_ENVELOPE_DELETE_POINT));
    EXPECT_EQ(s_Items.end(), std::find(s_Items.begin(), s_Items.end(), (UINT)ID_ENVELOPE_FX_PROPERTIES))
        << "no plug-in properties on a volume envelope";
    EXPECT_FLOAT_EQ(2.0f, Envelope_Points(Volume())[0].fValue);
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(77, TopKind());
    struct Case {
        const char* label;
        int point;
        UINT command;
        float value;
        int32_t curve;
        int count;
        bool step;
    } cases[] = {
        {"to the minimum", 1, ID_ENVELOPE_SET_MINIMUM, 0.0f, ENVCURVE_LINEAR, 4, true},
        {"to the default", 1, ID_ENVELOPE_SET_DEFAULT, 1.0f, ENVCURVE_LINEAR, 4, true},
        {"the default again changes nothing", 1, ID_ENVELOPE_SET_DEFAULT, 1.0f, ENVCURVE_LINEAR, 4, false},
        {"a slow curve", 1, ID_ENVELOPE_SLOW, 1.0f, ENVCURVE_SLOW, 4, true},
        {"flipped", 3, ID_ENVELOPE_FLIP, 0.5f, ENVCURVE_LINEAR, 4, true},
    };
    for (const Case& c : cases) {
        const uint32_t before = UndoCount();
        RightClick(At(c.point), c.command);
        ASSERT_EQ(c.count, Envelope_GetCount(Volume())) << c.label;
        EXPECT_FLOAT_EQ(c.value, Envelope_Points(Volume())[c.point].fValue) << c.label;
        EXPECT_EQ(c.curve, Envelope_Points(Volume())[c.point].nCurve) << c.label;
        EXPECT_EQ(before + (c.step ? 1u : 0u), UndoCount()) << c.label;
    }
    // Delete takes the point away; dismissing the menu leaves no step.
    RightClick(At(2), ID_ENVELOPE_DELETE_POINT);
    EXPECT_EQ((std::vector<int64_t>{0, 4 * kSecond, 12 * kSecond}), Times());
    const uint32_t steps = UndoCount();
    RightClick(At(1), 0);
    EXPECT_EQ(steps, UndoCount());
    // The line's menu adds a point at the pointer with the envelope's own value there.
    const POINT a = At(1), b = At(2);
    RightClick({(a.x + b.x) / 2, (a.y + b.y) / 2}, ID_ENVELOPE_ADD_POINT);
    EXPECT_EQ(4, Envelope_GetCount(Volume()));
    EXPECT_NEAR(8 * kSecond, Times()[2], PixelTime(2));
}

TEST_F(EnvelopeTool, ABandSelectsTheEnclosedPointsAndTheyMoveTogether)
{
    tTRACKVIEW* view = View();
    const tTRACKROW* row = TrackView_GetTrackRow(view, upper_->nListIndex);
    ASSERT_NE(nullptr, row);
    // Around points 1 and 2 (4 s and 8 s), from above the row's middle to its bottom.
    const int left = X(3 * kSecond), right = X(9 * kSecond);
    Drag(left, row->top + 3, right, row->bottom - 3);
    EXPECT_EQ(1u, Set()->dwSelFirst);
    EXPECT_EQ(2u, Set()->dwSelCount);
    EXPECT_EQ(0u, UndoCount()) << "a band changes no point";
    EXPECT_EQ(0, view->mouseMode);
    // A band around exactly one point selects that point.
    Sleep(GetDoubleClickTime() + 20);
    Drag(X(11 * kSecond), row->top + 3, X(13 * kSecond), row->bottom - 3);
    EXPECT_EQ(3u, Set()->dwSelFirst);
    EXPECT_EQ(1u, Set()->dwSelCount);
    // Points 1 and 2 again; dragging one of them moves both by the same time; their values keep
    // their ratio (0.5 and 1.0, a volume envelope).
    Sleep(GetDoubleClickTime() + 20);
    Drag(left, row->top + 3, right, row->bottom - 3);
    Paint();
    const POINT p = At(1);
    Drag(p.x, p.y, p.x + 20, p.y - 10);
    const std::vector<int64_t> t = Times();
    ASSERT_EQ(4u, t.size());
    EXPECT_EQ(t[2] - t[1], 4 * kSecond) << "moved together";
    EXPECT_NEAR((double)(4 * kSecond + PixelTime(20)), (double)t[1], (double)PixelTime(1));
    const float v1 = Envelope_Points(Volume())[1].fValue, v2 = Envelope_Points(Volume())[2].fValue;
    EXPECT_GT(v1, 0.5f);
    EXPECT_NEAR(2.0, v2 / v1, 0.01);
    EXPECT_EQ(1u, UndoCount());
    // A click away from the points on the lane is the Normal tool's click: the event is selected.
    Sleep(GetDoubleClickTime() + 20);
    Mouse(WM_LBUTTONDOWN, X(12 * kSecond) + 8, row->bottom - 4, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, X(12 * kSecond) + 8, row->bottom - 4, 0);
    Flush();
    EXPECT_TRUE(Track_GetEvent(upper_, 1)->dwFlags & EVF_SELECTED);
}

TEST_F(EnvelopeTool, DraggedPointsSnapUnlessShiftIsHeld)
{
    g_Prefs.enableSnapping = 1;
    g_Prefs.snapToGrid = 0;
    tTRACKVIEW* view = View();
    // Point 1 (4 s) dragged target the upper event's end at 6 s: it lands on 6 s.
    const POINT p = At(1);
    const int target = X(6 * kSecond) + 2;
    Drag(p.x, p.y, target, p.y);
    EXPECT_NEAR((double)(6 * kSecond), (double)Times()[1], 1.0) << "on the event's end";
    // With Shift it stays where the pointer put it.
    Paint();
    const POINT q = At(1);
    SetKeys(false, true, false);
    Drag(q.x, q.y, target - 6, q.y, MK_SHIFT);
    SetKeys(false, false, false);
    EXPECT_GT(std::llabs(6 * kSecond - Times()[1]), PixelTime(3));
    EXPECT_NEAR((double)TrackView_XToTime(view, target - 6), (double)Times()[1], (double)PixelTime(1));
    // A plain click on a point moves the cursor there and leaves no step.
    Paint();
    const uint32_t steps = UndoCount();
    Sleep(GetDoubleClickTime() + 20);
    const POINT r = At(3);
    Mouse(WM_LBUTTONDOWN, r.x, r.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, r.x, r.y, 0);
    Flush();
    EXPECT_EQ(12 * kSecond, view->cursor);
    EXPECT_EQ(steps, UndoCount());
}

TEST_F(EnvelopeTool, CutCopyPasteAndDeleteActOnPoints)
{
    tTRACKVIEW* view = View();
    HWND h = view->hwnd;
    // Nothing is selected: copy does nothing, paste has nothing.
    SendMessageW(h, WM_COPY, 0, 0);
    EXPECT_FALSE(EnvelopeTool_CanPaste(view));
    // Select points 1 and 2 with a time selection over 3-9 s, copy, paste at 14 s.
    TrackView_SetSelectionEx(view, 3 * kSecond, 6 * kSecond, 0);
    {
        CProjectLock hold(project_, 1);
        Set()->nFocusEnvelope = Set()->nHotEnvelope = EnvelopeSet_IndexOf(Set(), Volume());
        EnvelopeSet_SelectPointsInRange(Set(), 3 * kSecond, 6 * kSecond);
    }
    EXPECT_TRUE(EnvelopeTool_CanCopy(view));
    SendMessageW(h, WM_COPY, 0, 0);
    ASSERT_TRUE(EnvelopeTool_CanPaste(view));
    EXPECT_EQ(0u, UndoCount());
    TrackView_SetSelectionEx(view, 14 * kSecond, 0, 0);
    SendMessageW(h, WM_PASTE, 0, 0);
    Flush();
    EXPECT_EQ((std::vector<int64_t>{0, 4 * kSecond, 8 * kSecond, 12 * kSecond, 15 * kSecond, 19 * kSecond}), Times());
    EXPECT_FLOAT_EQ(0.5f, Envelope_Points(Volume())[4].fValue);
    EXPECT_EQ(1u, UndoCount());
    EXPECT_EQ(20 * kSecond, view->cursor) << "the cursor after the pasted range";
    // Cut over 3-9 s takes points 1 and 2 and keeps the later ones where they are.
    TrackView_SetSelectionEx(view, 3 * kSecond, 6 * kSecond, 0);
    {
        CProjectLock hold(project_, 1);
        EnvelopeSet_SelectPointsInRange(Set(), 3 * kSecond, 6 * kSecond);
    }
    SendMessageW(h, WM_CUT, 0, 0);
    EXPECT_EQ((std::vector<int64_t>{0, 12 * kSecond, 15 * kSecond, 19 * kSecond}), Times());
    EXPECT_EQ(2u, UndoCount());
    // Delete needs no point selection: the points in the time selection go.
    TrackView_SetSelectionEx(view, 14 * kSecond, 2 * kSecond, 0);
    SendMessageW(h, WM_CLEAR, 0, 0);
    EXPECT_EQ((std::vector<int64_t>{0, 12 * kSecond, 19 * kSecond}), Times());
    EXPECT_EQ(3u, UndoCount());
    // Undo brings the deleted point back.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    upper_ = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];   // the restored record
    EXPECT_EQ((std::vector<int64_t>{0, 12 * kSecond, 15 * kSecond, 19 * kSecond}), Times());
}

} // namespace

namespace {

const wchar_t* s_Typed;
std::wstring s_Shown;

bool TypeValue(const RECT*, wchar_t* text, int capacity)
{
    s_Shown = text;
    if (!s_Typed)
        return false;
    wcsncpy(text, s_Typed, capacity - 1);
    text[capacity - 1] = 0;
    return true;
}

TEST_F(EnvelopeTool, SetToTakesATypedValueInDecibels)
{
    auto* saved = g_InPlaceEditHook;
    g_InPlaceEditHook = TypeValue;
    struct Case {
        const char* label;
        const wchar_t* typed;   // null: the box is cancelled
        float value;
        bool changed;
    } cases[] = {
        {"decibels", L"-6", 0.50119f, true},
        {"with the unit", L"+3 dB", 1.41254f, true},
        {"above the top clamps", L"20", 2.0f, true},
        {"silence", L"-inf", 0.0f, true},
        {"the same value", L"-inf dB", 0.0f, false},
        {"an empty text", L"", 0.0f, false},
        {"not a number", L"loud", 0.0f, false},
        {"cancelled", nullptr, 0.0f, false},
    };
    for (const Case& k : cases) {
        s_Typed = k.typed;
        const uint32_t undo = UndoCount();
        RightClick(At(1), ID_ENVELOPE_SET_TO);
        EXPECT_NEAR(k.value, Envelope_Points(Volume())[1].fValue, 1e-4) << k.label;
        EXPECT_EQ(undo + (k.changed ? 1 : 0), UndoCount()) << k.label;
    }
    // The box opens on the value as it reads.
    {
        CProjectLock hold(project_, 1);
        tNKENVELOPE_PT p = Envelope_Points(Volume())[1];
        p.fValue = 0.5f;
        Envelope_SetPoint(Volume(), 1, &p);
    }
    s_Typed = nullptr;
    RightClick(At(1), ID_ENVELOPE_SET_TO);
    EXPECT_EQ(L"-6.0 dB", s_Shown);
    g_InPlaceEditHook = saved;
}

} // namespace

namespace {

// The Normal tool reaches envelope points as well: the hit test names them and a drag moves them.
TEST_F(EnvelopeTool, TheNormalToolDragsEnvelopePointsAndStillSelectsEventsElsewhere)
{
    TrackView_SelectTool(View(), TVT_NORMAL);
    Paint();
    const POINT p = At(1);
    EXPECT_EQ((uint32_t)(HITCLASS_TRACKENV | 1), Part(p.x, p.y));
    const uint32_t undo = UndoCount();
    Drag(p.x, p.y, p.x, p.y - 10);
    EXPECT_GT(Envelope_Points(Volume())[1].fValue, 0.5f);
    EXPECT_EQ(4 * kSecond, Envelope_Points(Volume())[1].nTime);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(2 * kSecond, a_->nStart) << "the event under the point did not move";
    // Away from the points a press on the event selects it as before.
    const int x = X(3 * kSecond);
    EXPECT_EQ((uint32_t)HIT_BODY, Part(x, MidY(upper_) + 12));
    Mouse(WM_LBUTTONDOWN, x, MidY(upper_) + 12, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, MidY(upper_) + 12, 0);
    Flush();
    EXPECT_TRUE(a_->dwFlags & EVF_SELECTED);
}

} // namespace

namespace {

tENVEDITCONTEXT* ContextOf(tTRACKVIEW* view)
{
    return TrackView_GetEnvelopeContext(view);
}

std::wstring TrackingTip(tTRACKVIEW* view)
{
    wchar_t text[256] = {};
    TOOLINFOW ti = {};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = view->hwnd;
    ti.uId = 2;
    ti.lpszText = text;
    if (view->tooltip)
        SendMessageW(view->tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&ti));
    return text;
}

// The main timeline lends its envelope-editing context to every set of the project it shows, and
// takes it back when another project is shown.
TEST_F(EnvelopeTool, TheTimelinesEditingContextFollowsTheProjectShown)
{
    tENVEDITCONTEXT* context = TrackView_GetEnvelopeContext(View());
    ASSERT_EQ(&View()->envelopeContext, context);
    EXPECT_EQ(project_, context->project);
    EXPECT_EQ(View()->hwnd, context->window);
    EXPECT_EQ(View(), context->owner);
    for (tENVELOPESET* set : {Set(), &lower_->envelopes, Event_EditEnvelopes(a_), Event_EditEnvelopes(c_)})
        EXPECT_EQ(context, EnvelopeSet_GetEditContext(set));
    // Its texts are the timeline's point texts.
    const tENVPOINTINFO info = {Volume(), ENVKIND_VOLUME, 0, &Envelope_Points(Volume())[1]};
    wchar_t expected[256], text[256];
    TrackView_EnvelopePointText(expected, 256, View(), &info);
    EXPECT_GT(EnvelopeSet_PointText(Set(), Volume(), &Envelope_Points(Volume())[1], text, 256), 0);
    EXPECT_STREQ(expected, text);
    EXPECT_EQ(0, wcsncmp(text, L"Volume at ", 10)) << text;

    // A band makes the upper lane both targets.
    const tTRACKROW* row = TrackView_GetTrackRow(View(), upper_->nListIndex);
    ASSERT_NE(nullptr, row);
    Drag(X(3 * kSecond), row->top + 3, X(9 * kSecond), row->bottom - 3);
    EXPECT_EQ(Set(), EnvelopeEdit_GetTarget(context, 0));
    EXPECT_EQ(Set(), EnvelopeEdit_GetTarget(context, 1));

    // Another project: the old sets are let go and both targets are none.
    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, other, TRACKTYPE_AUDIO, -1, L"Other"));
    App_SetCurrentProject(other);
    Flush();
    EXPECT_EQ(other, context->project);
    EXPECT_EQ(context, EnvelopeSet_GetEditContext(&track->envelopes));
    EXPECT_EQ(nullptr, EnvelopeSet_GetEditContext(Set()));
    EXPECT_EQ(nullptr, EnvelopeSet_GetEditContext(Event_EditEnvelopes(a_)));
    EXPECT_FALSE(View()->envelopeTargets[0].valid);
    EXPECT_FALSE(View()->envelopeTargets[1].valid);
    // Closing the shown project unbinds the context before the sets go.
    App_SetCurrentProject(project_);
    Project_Destroy(other);
    Flush();
    EXPECT_EQ(project_, context->project);
    EXPECT_EQ(context, EnvelopeSet_GetEditContext(Set()));
}

// Points are selected in one lane at a time: a band in another lane clears the first one's, and
// the clipboard commands act on the lane selected last.
TEST_F(EnvelopeTool, PointsAreSelectedInOneLaneAtATime)
{
    {
        CProjectLock hold(project_, 1);
        const tNKENVELOPE_PT points[3] = {{0, 1.0f, 1, {}, 0, 0}, {5 * kSecond, 0.5f, 1, {}, 0, 0},
                                          {7 * kSecond, 1.5f, 1, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&lower_->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 2.0f, 1.0f,
                                                      ENVKIND_VOLUME, 3, points));
    }
    Paint();
    const tTRACKROW* up = TrackView_GetTrackRow(View(), upper_->nListIndex);
    const tTRACKROW* low = TrackView_GetTrackRow(View(), lower_->nListIndex);
    ASSERT_TRUE(up && low);
    Drag(X(3 * kSecond), up->top + 3, X(9 * kSecond), up->bottom - 3);
    EXPECT_EQ(2u, Set()->dwSelCount);
    Sleep(GetDoubleClickTime() + 20);
    Drag(X(4 * kSecond), low->top + 3, X(8 * kSecond), low->bottom - 3);
    EXPECT_EQ(1u, lower_->envelopes.dwSelFirst);
    EXPECT_EQ(2u, lower_->envelopes.dwSelCount);
    EXPECT_EQ(0u, Set()->dwSelCount) << "the upper lane's selection went with the focus";
    // Delete acts on the lower lane only.
    SendMessageW(View()->hwnd, WM_CLEAR, 0, 0);
    Flush();
    EXPECT_EQ(4, Envelope_GetCount(Volume()));
    EXPECT_EQ(1, Envelope_GetCount(EnvelopeSet_Find(&lower_->envelopes, ENVKIND_VOLUME)));
    // Undo restores the lower track from its image: the lane edited last is still that track's.
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(3, Envelope_GetCount(EnvelopeSet_Find(&lower_->envelopes, ENVKIND_VOLUME)));
    EXPECT_EQ(&lower_->envelopes, TrackView_GetEnvelopeTarget(View(), 0));
    EXPECT_EQ(ContextOf(View()), EnvelopeSet_GetEditContext(&lower_->envelopes)) << "restored sets take it";
    // A press on a point of the upper lane takes the selection back there.
    Sleep(GetDoubleClickTime() + 20);
    Paint();
    const POINT p = At(2);
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p.x, p.y, 0);
    Flush();
    EXPECT_EQ(Set(), TrackView_GetEnvelopeTarget(View(), 1));
    EXPECT_EQ(Set(), TrackView_GetEnvelopeTarget(View(), 0));
}

// A dragged point tells its name, time and value in a tracking tip, in the point texts' words.
TEST_F(EnvelopeTool, ADraggedPointShowsItsValueInATrackingTip)
{
    ASSERT_NE(nullptr, View()->tooltip);
    const POINT p = At(1);
    Hold(p.x, p.y, p.x + 12, p.y - 15);
    const std::wstring tip = TrackingTip(View());
    const tENVPOINTINFO info = {Volume(), ENVKIND_VOLUME, 0, &Envelope_Points(Volume())[1]};
    wchar_t expected[256];
    TrackView_EnvelopePointText(expected, 256, View(), &info);
    Mouse(WM_LBUTTONUP, p.x + 12, p.y - 15, 0);
    Flush();
    EXPECT_EQ(std::wstring(expected), tip);
    EXPECT_NE(std::wstring::npos, tip.find(L" dB")) << tip;
    EXPECT_GT(Envelope_Points(Volume())[1].nTime, 4 * kSecond);
}

} // namespace
