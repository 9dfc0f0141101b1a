// Themes and skins in the frame: its creation starts the visual styles, the private fonts and the
// skin of the preferences, its teardown ends them; a skin chosen through skins.ini and the skin
// preferences repaints the timeline in the skin's images; a damaged skin leaves the default look; a
// theme that changed while the frame was inactive is picked up on activation. With TOVIN_SKIN_SHOT
// set to a path, the timeline is pictured skinned there and in the default look beside it
// ("_default" before the extension).
#include "frame_fixture.h"
#include "view_picture.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <tuple>
#include <vector>

#include "framework/skin.h"
#include "framework/xptheme.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/event.h"
#include "model/project.h"
#include "model/track.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/mainframe.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

using frametest::ViewPicture;
using frametest::WriteShot;

// Asks uxtheme directly for the theme state the tests expect, so that expectation does not depend
// on the frame's own record. The SkinFrame fixture builds a project on the live frame, and
// tSKINFOLDER supplies skins.ini and bitmaps. ChooseSkin points the program at them and applies
// the preference, after which ViewPicture paints the timeline and Share measures how much of a
// rectangle has one exact colour. g_Prefs, g_Skin and g_XPTheme are globals, so SetUp keeps a copy
// of the preferences and TearDown puts it back along with the previous current project.
bool SystemThemed()
{
    HMODULE ux = GetModuleHandleW(L"uxtheme.dll");
    if (!ux)
        ux = LoadLibraryW(L"uxtheme.dll");
    auto active = reinterpret_cast<BOOL(WINAPI*)()>(GetProcAddress(ux, "IsThemeActive"));
    auto app = reinterpret_cast<BOOL(WINAPI*)()>(GetProcAddress(ux, "IsAppThemed"));
    return active && app && active() && app();
}

// GetTempPathW ends its result with a backslash, so the folder name follows directly. The first
// test needs the folder to exist before teardown as well as to be gone afterwards, so a name that
// no longer matched the frame's would fail there.
std::wstring FontFolder()
{
    wchar_t temp[MAX_PATH], folder[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    swprintf(folder, MAX_PATH, L"%lsTovin.fonts.%lu", temp, GetCurrentProcessId());
    return folder;
}

// A folder of the test's own for skins.ini and its images.
struct tSKINFOLDER {
    // Ends with a backslash; file names are appended to it as they are.
    std::wstring path;
    tSKINFOLDER()
    {
        wchar_t temp[MAX_PATH], name[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        swprintf(name, MAX_PATH, L"%lsskin_frame_%lu\\", temp, GetCurrentProcessId());
        path = name;
        CreateDirectoryW(path.c_str(), nullptr);
    }
    // RemoveDirectoryW removes only an empty folder, so a test that writes a new file name has to
    // add it to this list. Names that were never written just fail to delete.
    ~tSKINFOLDER()
    {
        for (const wchar_t* f : {L"skins.ini", L"back.bmp", L"header.bmp", L"selected.bmp", L"bad.bmp"})
            DeleteFileW((path + f).c_str());
        RemoveDirectoryW(path.c_str());
    }
    // CREATE_ALWAYS replaces an earlier file of the same name, which lets a test write skins.ini
    // twice. The handle shares nothing, so it must be closed before the program can open the file.
    void Write(const wchar_t* name, const std::vector<uint8_t>& bytes) const
    {
        HANDLE f = CreateFileW((path + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
        CloseHandle(f);
    }
    void WriteIni(const std::wstring& text) const
    {
        // The byte order mark of little-endian UTF-16, which is how Windows lays out wchar_t, so
        // the text's bytes follow unconverted at two per character.
        std::vector<uint8_t> bytes = {0xFF, 0xFE};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
        bytes.insert(bytes.end(), p, p + text.size() * 2);
        Write(L"skins.ini", bytes);
    }
};

// A 24-bit BMP whose pixel (x, y from the top) is f(x, y).
template <class F>
std::vector<uint8_t> Bmp24(int w, int h, F f)
{
    // BMP rows are padded to a multiple of four bytes: 8 pixels take 24 bytes as they are, while 5
    // pixels take 15 and are padded to 16.
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> file(14 + 40 + stride * h, 0);
    BITMAPFILEHEADER fh = {0x4D42, static_cast<DWORD>(file.size()), 0, 0, 54};
    // A positive height means the rows are stored from the bottom up, which the pixel loop has to
    // mirror.
    BITMAPINFOHEADER ih = {40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    memcpy(file.data(), &fh, 14);
    memcpy(file.data() + 14, &ih, 40);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = f(x, y);
            // In an 8 by 8 image the pixel (1, 0) of the top row lies in the last stored row, at
            // 54 + 7 * 24 + 3 = 225.
            uint8_t* p = file.data() + 54 + (h - 1 - y) * stride + 3 * x;
            // The file wants blue, green, red, the reverse of the byte order in a COLORREF.
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    return file;
}

// The colours differ from one another, so a matching pixel tells which image painted it.
const COLORREF kBackA = RGB(150, 166, 188), kBackB = RGB(162, 178, 200);
const COLORREF kHeader = RGB(178, 200, 182), kSelected = RGB(236, 196, 128);

class SkinFrame : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Shown without being activated; the activation test sends WM_ACTIVATE itself.
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        saved_ = g_Prefs;
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        previous_ = App_SetCurrentProject(project_);
    }
    // The order matters: the project stops being current, then queued changes and messages are
    // worked off, and only then is it destroyed, so that nothing still pending refers to it.
    void TearDown() override
    {
        Skin_SetIniPath(nullptr);
        g_Prefs = saved_;
        App_SetCurrentProject(previous_);
        App_FlushChangesForced();
        Pump();
        Project_Destroy(project_);
        FrameTest::TearDown();
    }
    tTRACK* AddTrack(int type, const wchar_t* name)
    {
        tTRACK* t = nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return a track.
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project_, type, -1, name));
        return t;
    }
    // The tests count on the resulting rows: 0 is Voice and unselected, 1 is Music and selected, 2
    // is the video track.
    void Session()
    {
        tTRACK* voice = AddTrack(TRACKTYPE_AUDIO, L"Voice");
        tTRACK* music = AddTrack(TRACKTYPE_AUDIO, L"Music");
        AddTrack(TRACKTYPE_VIDEO, L"Picture");
        // Start and length are in seconds and become units of 100 ns, so 2 turns into 20,000,000.
        // The first entry spells out std::tuple to give the braced ones their type.
        for (auto [track, start, length] : {std::tuple{voice, 2, 14}, {voice, 20, 18}, {music, 0, 30}}) {
            tEVENT* e = nullptr;
            EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, track, start * 10000000LL, length * 10000000LL));
        }
        music->dwFlags |= TRKF_SELECTED;
        // The last event ends at 38 s (20 + 18). The length is updated and flushed before the full
        // zoom-out, which would otherwise work from the old length.
        Project_UpdateLength(project_, 1, 0);
        App_FlushChangesForced();
        Pump();
        TrackView_ZoomBySteps(g_MainTrackView, TV_ZOOM_FULLOUT, 0);
        App_FlushChangesForced();
        Pump();
    }
    // The skin of skins.ini in the folder, applied as a changed preference applies it.
    void ChooseSkin(const tSKINFOLDER& folder, uint32_t skinId)
    {
        // The path has to be set before the preferences are applied, since applying them loads the
        // skin. The ID must differ from the current one, or Prefs_SkinChanged reports no change
        // and the check fails.
        Skin_SetIniPath((folder.path + L"skins.ini").c_str());
        tPREFS before = g_Prefs;
        g_Prefs.skinId = skinId;
        EXPECT_TRUE(Prefs_SkinChanged(&before, &g_Prefs));
        MainFrame_ApplySkinPreferences(g_MainFrame);
        Pump();
    }
    // Pixels of a row's header of a colour, in per cent.
    static int Share(const ViewPicture& picture, const RECT& r, COLORREF colour)
    {
        // The division truncates, so a result above 40 means at least 41 per cent, and 0 still
        // allows a few stray pixels. An empty rectangle gives 0.
        int n = 0, all = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x, ++all)
                n += picture.At(x, y) == colour;
        return all ? 100 * n / all : 0;
    }
    // Two pixels are cut off on each side to keep borders out of the count. The row's position is
    // read afresh, so call it again after a layout.
    static RECT HeaderOf(tTRACKVIEW* view, int row)
    {
        const tTRACKROW* r = TrackView_GetTrackRow(view, row);
        const RECT& pane = view->panes[TVP_TRACKLIST]->rect;
        return RECT{pane.left + 2, r->top + 2, pane.right - 2, r->fullBottom - 2};
    }

    tPREFS saved_;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
};

} // namespace

TEST_F(SkinFrame, CreationStartsThemesFontsAndTheSkinAndTeardownEndsThem)
{
    EXPECT_EQ(&g_XPTheme, XPTheme_GetDefault());
    EXPECT_EQ(g_Prefs.enableThemes ? 1 : 0, g_XPTheme.enable);
    EXPECT_EQ(g_Prefs.enableThemes && SystemThemed() ? 1 : 0, g_XPTheme.active);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(FontFolder().c_str()));
    // The default look: plain brushes, hot frames, the selection colour of the preferences.
    EXPECT_EQ(1, g_Skin.frameHotButtons);
    EXPECT_TRUE(g_Skin.background.flags & SKINIMG_BRUSH);
    EXPECT_EQ(Skin_BlendColor(GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_HIGHLIGHT), g_Prefs.headerSelectionAlpha,
                              true),
              g_Skin.selectedHeaderColor);
    EXPECT_EQ(static_cast<int32_t>(g_Prefs.skinId), g_Skin.skinId);
    // The test closes the frame and runs the teardown itself, in that order, so it can look at the
    // globals afterwards.
    EXPECT_EQ(0, CloseFrame());
    MainFrame_Teardown(GetModuleHandleW(nullptr));
    EXPECT_EQ(nullptr, XPTheme_GetDefault());
    EXPECT_EQ(0, g_XPTheme.active);
    EXPECT_EQ(nullptr, g_Skin.background.gdiObject);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(FontFolder().c_str()));
}

TEST_F(SkinFrame, ASkinChosenThroughSkinsIniRepaintsTheTimelineInItsImages)
{
    Session();
    tTRACKVIEW* view = g_MainTrackView;
    ASSERT_NE(nullptr, view);
    TrackView_Layout(view, 1000, 300);
    App_FlushChangesForced();
    Pump();
    // The top byte is masked off so that the value can equal a pixel's colour.
    const COLORREF face = GetSysColor(COLOR_3DFACE) & 0xFFFFFF;
    const RECT ruler = view->panes[TVP_RULER]->rect;
    {
        // The default look first.
        ViewPicture picture(view);
        picture.Paint();
        // Well under 100 per cent is asked for, because text and controls cover part of a header.
        EXPECT_GT(Share(picture, HeaderOf(view, 0), face), 40);
        EXPECT_GT(Share(picture, HeaderOf(view, 1), g_Skin.selectedHeaderColor), 40);
        EXPECT_EQ(0, Share(picture, HeaderOf(view, 0), kHeader));
        if (const char* shot = std::getenv("TOVIN_SKIN_SHOT")) {
            std::string path(shot);
            const size_t dot = path.rfind('.');
            // "shot.bmp" becomes "shot_default.bmp"; a path without a dot gets the suffix at its
            // end. Shot takes the name of an environment variable, so the new path is handed over
            // through one.
            path.insert(dot == std::string::npos ? path.size() : dot, "_default");
            _putenv_s("TOVIN_SKIN_SHOT_DEFAULT", path.c_str());
            picture.Shot("TOVIN_SKIN_SHOT_DEFAULT");
        }
    }
    tSKINFOLDER folder;
    // A checkerboard of 4-pixel squares: (0, 0) sums to 0 and gets kBackB, (4, 0) sums to 1 and
    // gets kBackA.
    folder.Write(L"back.bmp", Bmp24(8, 8, [](int x, int y) { return ((x / 4 + y / 4) % 2) ? kBackA : kBackB; }));
    folder.Write(L"header.bmp", Bmp24(16, 16, [](int, int) { return kHeader; }));
    folder.Write(L"selected.bmp", Bmp24(16, 16, [](int, int) { return kSelected; }));
    folder.WriteIni(L"[skins]\r\nUseSection=Slate\r\n[Slate]\r\nBackground=back.bmp\r\nTrackHeader=header.bmp\r\n"
                    L"SelectedTrackHeader=selected.bmp\r\nFrameHotButtons=0\r\n");
    ChooseSkin(folder, 2);
    // The default is 1, so this 0 shows that plain values of the section are read as well as
    // images.
    EXPECT_EQ(0, g_Skin.frameHotButtons);
    ASSERT_NE(nullptr, g_Skin.background.dib);
    {
        ViewPicture picture(view);
        picture.Paint();
        EXPECT_GT(Share(picture, HeaderOf(view, 0), kHeader), 40);
        EXPECT_GT(Share(picture, HeaderOf(view, 1), kSelected), 40);
        EXPECT_GT(Share(picture, HeaderOf(view, 2), kHeader), 40);
        // The ruler shows the tiled background, lined up with the client.
        RECT inside = ruler;
        InflateRect(&inside, -1, -1);
        EXPECT_GT(Share(picture, inside, kBackA) + Share(picture, inside, kBackB), 50);
        picture.Shot("TOVIN_SKIN_SHOT");
    }
    // Back to no skins.ini: the default look again.
    Skin_SetIniPath(nullptr);
    g_Prefs.skinId = saved_.skinId;
    MainFrame_ApplySkinPreferences(g_MainFrame);
    ViewPicture picture(view);
    picture.Paint();
    EXPECT_EQ(0, Share(picture, HeaderOf(view, 0), kHeader));
    EXPECT_GT(Share(picture, HeaderOf(view, 0), face), 40);
}

TEST_F(SkinFrame, ADamagedSkinLeavesTheDefaultLook)
{
    Session();
    tSKINFOLDER folder;
    std::vector<uint8_t> bad = Bmp24(8, 8, [](int, int) { return kHeader; });
    // The header now claims 100,000 rows while the file still holds eight, so a loader that
    // believed it would read far past the data.
    reinterpret_cast<BITMAPINFOHEADER*>(bad.data() + 14)->biHeight = 100000;
    folder.Write(L"bad.bmp", bad);
    // UseSection names a section that does not exist, and the one that does holds a value of
    // 100,000 characters.
    folder.WriteIni(L"[skins]\r\nUseSection=Missing\r\n[Missing2]\r\nTrackHeader=bad.bmp\r\n"
                    L"Background=" + std::wstring(100000, L'b') + L"\r\n");
    ChooseSkin(folder, 3);
    EXPECT_EQ(nullptr, g_Skin.trackHeader.dib);
    // Without UseSection the keys stand in [skins] itself, one naming the damaged bitmap and the
    // other an absent file. The next call takes ID 4 because 3 is already set and would count as
    // no change.
    folder.WriteIni(L"[skins]\r\nTrackHeader=bad.bmp\r\nBackground=nothere.bmp\r\n");
    ChooseSkin(folder, 4);
    EXPECT_EQ(nullptr, g_Skin.trackHeader.dib);
    EXPECT_EQ(nullptr, g_Skin.background.dib);
    tTRACKVIEW* view = g_MainTrackView;
    ViewPicture picture(view);
    picture.Paint();
    EXPECT_GT(Share(picture, HeaderOf(view, 0), GetSysColor(COLOR_3DFACE) & 0xFFFFFF), 40);
}

TEST_F(SkinFrame, AThemeChangedWhileInactiveIsPickedUpOnActivation)
{
    const int themed = g_Prefs.enableThemes && SystemThemed() ? 1 : 0;
    // Say the opposite of the system, as if its theme had changed meanwhile.
    g_XPTheme.active = themed ? 0 : 1;
    // With themes disabled in the preferences the false record does not count as stale, and there
    // is no update to wait for below.
    EXPECT_EQ(g_XPTheme.enable ? 1 : 0, XPTheme_IsStale(&g_XPTheme));
    SendMessageW(frame_, WM_ACTIVATE, WA_ACTIVE, 0);
    if (g_XPTheme.enable) {
        EXPECT_TRUE(PumpUntil([&] { return g_XPTheme.active == themed; }));
    }
    // The frame's own message reopens the handles and keeps the record consistent.
    SendMessageW(frame_, WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(themed, g_XPTheme.active);
    EXPECT_EQ(0, XPTheme_IsStale(&g_XPTheme));
    EXPECT_EQ(themed != 0, g_XPTheme.handles[XPTHEME_TOOLBAR] != nullptr);
}

TEST_F(SkinFrame, OnlyTheSkinAndColourPreferencesAskForANewSkin)
{
    struct tCASE {
        const char* what;
        void (*change)(tPREFS*);
        bool skin;
    } cases[] = {
        {"skin ID", [](tPREFS* p) { p->skinId += 1; }, true},
        {"blend level", [](tPREFS* p) { p->uiBlendLevel += 0.1f; }, true},
        {"saturation level", [](tPREFS* p) { p->uiSaturationLevel -= 0.1f; }, true},
        {"a track colour", [](tPREFS* p) { p->trackColors[5] ^= 0x10; }, true},
        {"light selection alpha", [](tPREFS* p) { p->lightSelectionAlpha += 3; }, false},
        {"skin option flags", [](tPREFS* p) { p->skinOptionFlags ^= 1; }, false},
    };
    for (const tCASE& c : cases) {
        // Each case starts from a fresh copy, so exactly one field differs from g_Prefs.
        tPREFS after = g_Prefs;
        c.change(&after);
        EXPECT_EQ(c.skin, Prefs_SkinChanged(&g_Prefs, &after)) << c.what;
    }
    EXPECT_FALSE(Prefs_SkinChanged(&g_Prefs, &g_Prefs));
}
