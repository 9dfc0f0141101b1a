/*
 * Checks Windows helpers against the live system: OLE start-up, module paths, shared fonts,
 * fitting rectangles to the desktop, saved window placements, session notices, the wheel switch
 * and parsing of GUID texts. Desktop cases derive their expected values from the work area the
 * system reports, so they do not depend on one screen size. Placement cases save into a metric
 * store and load back from it; their fixture deletes that store before and after a test, so a test
 * starts with nothing saved.
 */
#include <gtest/gtest.h>
#include <cwchar>
#include <objbase.h>
#include "nkkernel.h"
#include "result.h"

namespace {

TEST(System, PlatformQueriesOleAndModulePaths)
{
    EXPECT_EQ(0, NkIsWin95());
    EXPECT_NE(0, NkIsHighColor());
    ASSERT_NE(0, NkOleInit(1));
    // Both initialisations are paired with an uninitialisation below, as OLE counts them per
    // thread.
    EXPECT_NE(0, NkOleInit(1));  // again on the same thread is fine
    NkOleUninit(1);
    NkOleUninit(1);

    wchar_t path[MAX_PATH];
    int n = NkGetModuleFileName(nullptr, path, MAX_PATH);
    ASSERT_GT(n, 0);
    EXPECT_NE(nullptr, wcsstr(path, L"test_platform.exe"));
    // Filled beforehand so that the emptied result can be told from an untouched buffer.
    wchar_t small[4] = L"xyz";
    EXPECT_EQ(0, NkGetModuleFileName(nullptr, small, 4));  // a cut path is no path
    EXPECT_STREQ(L"", small);
    wchar_t folder[MAX_PATH];
    int m = NkGetModulePath(nullptr, folder, MAX_PATH);
    ASSERT_GT(m, 0);
    // The returned length includes the closing backslash, so a file name can be appended directly.
    // The comparison below shows the folder to be a prefix of the module's path.
    EXPECT_EQ(L'\\', folder[m - 1]);
    EXPECT_EQ(0, wcsncmp(path, folder, static_cast<size_t>(m)));
}

TEST(System, UiFontsAreSharedAndMeasured)
{
    HFONT f = NkGetUIFont(100);
    ASSERT_NE(nullptr, f);
    // Equal handles mean that the font is shared: a caller that deleted it would take it from the
    // others.
    EXPECT_EQ(f, NkGetUIFont(100));
    EXPECT_EQ(f, NkGetUIFont(12345));  // unknown kinds give the main font
    EXPECT_NE(f, NkGetUIFont(101));
    SIZE s = NkGetUIFontSize(100);
    EXPECT_GT(s.cx, 0);
    EXPECT_GT(s.cy, s.cx);
}

TEST(System, RectanglesAreForcedOntoTheDesktop)
{
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Lies 500 beyond the right and bottom edges. With no margin it is moved back until those
    // edges meet the work area's, still 400 wide.
    RECT r{work.right + 500, work.bottom + 500, work.right + 900, work.bottom + 800};
    EXPECT_NE(0, NkForceRectOntoDesktop(&r, 0, 0));
    EXPECT_EQ(work.right, r.right);
    EXPECT_EQ(work.bottom, r.bottom);
    EXPECT_EQ(400, r.right - r.left);  // the size is kept

    // 50 outside the top left corner; the margin of 80 then sets both edges 80 inside it.
    RECT m{work.left - 50, work.top - 50, work.left + 150, work.top + 100};
    NkForceRectOntoDesktop(&m, 80, 80);
    EXPECT_EQ(work.left + 80, m.left);
    EXPECT_EQ(work.top + 80, m.top);

    // Too wide to fit by moving alone, so it has to be narrowed; what is checked is that it lies
    // between the left and right edges.
    RECT huge{-100000, 0, 100000, 50};
    NkForceRectOntoDesktop(&huge, 10, 10);
    EXPECT_GE(huge.left, work.left);
    EXPECT_LE(huge.right, work.right);

    RECT inside{work.left + 10, work.top + 10, work.left + 110, work.top + 110};
    // Zero means that nothing had to change.
    EXPECT_EQ(0, NkForceRectOntoDesktop(&inside, 0, 0));
    // Inside the area but within the margin: moved in by what the margin asks.
    RECT edge{work.left + 10, work.top + 10, work.left + 110, work.top + 110};
    // The margins are separate for the two axes: 20 moves left from 10 to 20, and 0 leaves top at
    // 10.
    EXPECT_NE(0, NkForceRectOntoDesktop(&edge, 20, 0));
    EXPECT_EQ(work.left + 20, edge.left);
    EXPECT_EQ(work.top + 10, edge.top);
    RECT whole = work;
    EXPECT_EQ(0, NkForceRectOntoDesktop(&whole, 0, 0));
    // An inverted rectangle is no rectangle inside: it comes back with no negative size.
    RECT inverted{work.left + 200, work.top + 200, work.left + 100, work.top + 100};
    NkForceRectOntoDesktop(&inverted, 0, 0);
    EXPECT_LE(inverted.left, inverted.right);
    EXPECT_LE(inverted.top, inverted.bottom);
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an interrupted earlier run may have left, which would spoil the cases that
        // expect nothing stored.
        NkMetric_DeleteStore(L"TovinTestPlatform", 0x5000086, nullptr);
        ASSERT_EQ(0, NkMetric_Open(&store, L"TovinTestPlatform", 0x5000086, nullptr));
    }
    void TearDown() override
    {
        // The store is closed before it is deleted, so no open handle refers to it.
        NkMetric_Close(store);
        NkMetric_DeleteStore(L"TovinTestPlatform", 0x5000086, nullptr);
    }
    HNKMETRIC store = nullptr;
};

TEST_F(Placement, RoundTripOfARealWindow)
{
    HWND w = CreateWindowExW(0, L"STATIC", L"placement", WS_OVERLAPPEDWINDOW, 100, 120, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(nullptr, w);
    ShowWindow(w, SW_SHOWNORMAL);
    ASSERT_EQ(0, NkSaveWindowPlacement(store, 100, w));
    WINDOWPLACEMENT p{};
    // The result is 0 for a window to be shown normally and 1 for one to be shown maximised.
    EXPECT_EQ(0, NkLoadWindowPlacement(store, 100, 0, &p));
    EXPECT_EQ(sizeof p, p.length);
    EXPECT_EQ(400, p.rcNormalPosition.right - p.rcNormalPosition.left);
    EXPECT_EQ(300, p.rcNormalPosition.bottom - p.rcNormalPosition.top);

    ShowWindow(w, SW_SHOWMAXIMIZED);
    ASSERT_EQ(0, NkSaveWindowPlacement(store, 100, w));
    EXPECT_EQ(1, NkLoadWindowPlacement(store, 100, 0, &p));
    EXPECT_EQ(400, p.rcNormalPosition.right - p.rcNormalPosition.left);  // the restored size survives

    ShowWindow(w, SW_MINIMIZE);
    ASSERT_EQ(0, NkSaveWindowPlacement(store, 100, w));
    // The minimised state is not brought back: the window returns in the state it had before, here
    // maximised.
    EXPECT_EQ(1, NkLoadWindowPlacement(store, 100, 0, &p));  // minimised from maximised
    EXPECT_EQ(static_cast<UINT>(SW_SHOWMAXIMIZED), p.showCmd);
    DestroyWindow(w);
    EXPECT_NE(0, NkSaveWindowPlacement(store, 100, nullptr));
}

TEST_F(Placement, MissingOrDamagedPlacementsGiveTheDefault)
{
    WINDOWPLACEMENT p{};
    // Nothing is stored yet, so this yields the default placement that the damaged blocks below
    // are compared with.
    EXPECT_EQ(0, NkLoadWindowPlacement(store, 100, 0, &p));
    EXPECT_EQ(static_cast<UINT>(SW_SHOWNORMAL), p.showCmd);
    EXPECT_GT(p.rcNormalPosition.right - p.rcNormalPosition.left, 100);
    WINDOWPLACEMENT def = p;

    // 44 bytes is the size of a WINDOWPLACEMENT, so the block passes a size check. Its length
    // field reads 0x00030201 instead of 44, and that is what must give it away.
    char junk[44] = {1, 2, 3};
    NkSetMetricBinary(store, 100, junk, sizeof junk);  // wrong length field
    EXPECT_EQ(0, NkLoadWindowPlacement(store, 100, 0, &p));
    EXPECT_TRUE(EqualRect(&def.rcNormalPosition, &p.rcNormalPosition));
    NkSetMetricBinary(store, 100, junk, 12);  // a short block
    EXPECT_EQ(0, NkLoadWindowPlacement(store, 100, 0, &p));
    // Starts from the valid default so that the rectangle is the one thing wrong, with right 400
    // left of left 500.
    WINDOWPLACEMENT bad = def;
    bad.rcNormalPosition = RECT{500, 500, 400, 400};  // inside out
    NkSaveWindowPlacementEx(store, 100, &bad);
    EXPECT_EQ(0, NkLoadWindowPlacement(store, 100, 0, &p));
    EXPECT_TRUE(EqualRect(&def.rcNormalPosition, &p.rcNormalPosition));
}

TEST_F(Placement, AWindowWithNothingStoredMayOpenMaximisedOverTheDefault)
{
    WINDOWPLACEMENT def{};
    ASSERT_EQ(0, NkLoadWindowPlacement(store, 100, 0, &def));
    WINDOWPLACEMENT p{};
    // The flag changes the show state and the result but not the rectangle.
    EXPECT_EQ(1, NkLoadWindowPlacement(store, 100, NKWP_DEFAULTMAXIMIZED, &p));
    EXPECT_EQ(static_cast<UINT>(SW_SHOWMAXIMIZED), p.showCmd);
    EXPECT_TRUE(EqualRect(&def.rcNormalPosition, &p.rcNormalPosition)) << "restoring gives the default rectangle";
    // What the user left stored is kept as it was.
    WINDOWPLACEMENT normal = def;
    normal.rcNormalPosition = RECT{100, 120, 500, 420};
    ASSERT_EQ(0, NkSaveWindowPlacementEx(store, 100, &normal));
    EXPECT_EQ(0, NkLoadWindowPlacement(store, 100, NKWP_DEFAULTMAXIMIZED, &p));
    EXPECT_EQ(static_cast<UINT>(SW_SHOWNORMAL), p.showCmd);
    EXPECT_EQ(400, p.rcNormalPosition.right - p.rcNormalPosition.left);
}

TEST(System, FixWindowPlacementMakesItUsable)
{
    WINDOWPLACEMENT p{};
    p.showCmd = SW_SHOWMINIMIZED;
    // Minimised, far off the screen, 10 by 10 and with a length of 0: all four are put right by
    // one call.
    p.rcNormalPosition = RECT{90000, 90000, 90010, 90010};
    EXPECT_NE(0, NkFixWindowPlacement(&p));
    EXPECT_EQ(sizeof p, p.length);
    EXPECT_EQ(static_cast<UINT>(SW_SHOWNORMAL), p.showCmd);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT in{};
    // Some overlap with the work area is asked for, not that the window lies wholly inside.
    EXPECT_TRUE(IntersectRect(&in, &work, &p.rcNormalPosition));
    EXPECT_GE(p.rcNormalPosition.right - p.rcNormalPosition.left, 160);
    // A repaired placement passes unchanged, so running the repair again does no harm.
    EXPECT_EQ(0, NkFixWindowPlacement(&p));
}

TEST(System, SessionNoticesAndWheel)
{
    HWND w = CreateWindowExW(0, L"STATIC", L"wts", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    int32_t hr = NkWtsRegisterSessionNotification(w, 0);
    // Whether the notices can be had depends on the system the test runs on, so 0 and 1 are both
    // accepted. A null window gives 1 too, not a negative error.
    EXPECT_TRUE(hr == 0 || hr == 1);
    EXPECT_GE(NkWtsUnRegisterSessionNotification(w), 0);
    EXPECT_EQ(1, NkWtsRegisterSessionNotification(nullptr, 0));
    DestroyWindow(w);
    EXPECT_EQ(0, NkWheel_Initialize(nullptr, 1));
    EXPECT_EQ(1, NkWheel_IsEnabled());
    // Switched off again at the end, as the setting is not tied to a window and would carry over
    // to later tests.
    NkWheel_Initialize(nullptr, 0);
    EXPECT_EQ(0, NkWheel_IsEnabled());
}

// The kernel's class id reader answers as COM's does for texts in registry form, and refuses the rest.
TEST(System, GuidFromTextMatchesComOnRegistryForms)
{
    // Upper and lower case digits and the two extreme values; COM's own parser supplies the
    // expected result.
    const wchar_t* good[] = {L"{5B934F21-5251-11D2-95CC-00C04F8EDC2D}", L"{a6c9ef42-1467-47be-8dff-0fc2fec07502}",
                             L"{00000000-0000-0000-0000-000000000000}", L"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"};
    for (const wchar_t* text : good) {
        GUID ours = {}, com = {};
        ASSERT_NE(0, NkGuid_FromText(text, &ours)) << text;
        ASSERT_EQ(S_OK, IIDFromString(text, &com)) << text;
        EXPECT_TRUE(IsEqualGUID(ours, com)) << text;
    }
    // Each text breaks the form in its own way: empty, cut off, without braces, with text after
    // the brace, a dash missing but the length kept by an extra digit, a G among the digits, a
    // digit short, a space for a dash.
    const wchar_t* bad[] = {L"", L"{", L"5B934F21-5251-11D2-95CC-00C04F8EDC2D", L"{5B934F21-5251-11D2-95CC-00C04F8EDC2D",
                            L"{5B934F21-5251-11D2-95CC-00C04F8EDC2D}x", L"{5B934F21-5251-11D2-95CC00C04F8EDC2D0}",
                            L"{5B934F2G-5251-11D2-95CC-00C04F8EDC2D}", L"{5B934F21-5251-11D2-95CC-00C04F8EDC2}",
                            L"{5B934F21 5251-11D2-95CC-00C04F8EDC2D}"};
    // A distinctive value rather than zeros, so that a parser that clears or partly fills the
    // output before refusing is noticed.
    const GUID untouched = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const wchar_t* text : bad) {
        GUID id = untouched;
        EXPECT_EQ(0, NkGuid_FromText(text, &id)) << text;
        EXPECT_TRUE(IsEqualGUID(id, untouched)) << text;
    }
    GUID id;
    EXPECT_EQ(0, NkGuid_FromText(nullptr, &id));
}

}  // namespace
