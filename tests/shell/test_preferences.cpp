// The Preferences sheet over a frame: each page opened, its controls driven with the messages a
// user's typing and clicks send, OK, Apply and Cancel pressed, and the live record and the store read
// back. With TOVIN_PREFS_SHOT set to a folder, a picture of every page is written there.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <ocidl.h>
#include <olectl.h>

#include <math.h>

#include <cmath>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "frame/frame_fixture.h"
#include "include/prefs.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "nkmetric.h"
#include "nkspinner.h"
#include "nktrackbar.h"
#include "resources/command_ids.h"
#include "resources/keys_res.h"
#include "resources/prefs_res.h"
#include "shell/app.h"
#include <windowsx.h>

#include "render/cd.h"
#include "resources/cd_res.h"
#include "shell/preferences.h"
#include "media/media_frame.h"
#include "preview/video_device.h"
#include "nkmidi.h"
#include "../thread_dialog.h"
#include "model/project.h"
#include "shell/mainframe_glue.h"
#include "nkengine.h"
#include "shell/current_project.h"
#include "model/video_ctx.h"
#include "transport/extctl.h"
#include "transport/extctl_test_driver.h"
#include "transport/midi_chase.h"
#include "transport/midi_sync.h"
#include "transport/transport.h"
#include "shell_test_util.h"
#include "window_shot.h"

namespace {

const wchar_t kRoot[] = L"TovinTestPrefSheet";

// Page positions in the sheet.
enum { PAGE_GENERAL, PAGE_VIDEO, PAGE_VIDEODEVICE, PAGE_AUDIO, PAGE_AUDIODEVICE, PAGE_MIDI, PAGE_CDSETTINGS, PAGE_EDITING, PAGE_DISPLAY, PAGE_SYNC,
       PAGE_EXTCTL, PAGE_KEYBOARD, PAGE_INTERNAL };

COLORREF s_PickedColor = 0;
std::wstring s_PickedPath;
std::vector<UINT> s_PickTitles;

bool PickColor(HWND, UINT titleId, COLORREF* rgb)
{
    s_PickTitles.push_back(titleId);
    *rgb = s_PickedColor;
    return true;
}

bool PickPath(HWND, int, UINT titleId, wchar_t* path, int capacity)
{
    s_PickTitles.push_back(titleId);
    if (s_PickedPath.empty() || static_cast<int>(s_PickedPath.size()) >= capacity)
        return false;
    wcscpy(path, s_PickedPath.c_str());
    return true;
}

class PrefSheetTest : public FrameTest {
protected:
    void SetUp() override
    {
        saved_ = g_Prefs;
        savedStore_ = g_hPrefStore;
        shelltest::DeleteStoreRoot(kRoot);
        ASSERT_EQ(0, NkMetric_Open(&store_, kRoot, NK_PRODUCT_VERSION, nullptr));
        g_hPrefStore = store_;
        FrameTest::SetUp();
        Preferences_SetColorPicker(PickColor);
        Preferences_SetPicker(PickPath);
        s_PickTitles.clear();
        s_PickedPath.clear();
    }
    void TearDown() override
    {
        CloseSheet();
        Preferences_SetColorPicker(nullptr);
        Preferences_SetPicker(nullptr);
        FrameTest::TearDown();
        g_hPrefStore = savedStore_;
        NkMetric_Close(store_);
        shelltest::DeleteStoreRoot(kRoot);
        g_Prefs = saved_;
    }

    void Open(int pageId = 0, bool internal = false)
    {
        sheet_ = PrefSheet_Create(frame_, &g_Prefs, pageId, internal);
        ASSERT_NE(nullptr, sheet_);
        Pump();
    }
    void CloseSheet()
    {
        if (sheet_ && IsWindow(sheet_))
            DestroyWindow(sheet_);
        sheet_ = nullptr;
        PrefSheet_Free();
        Pump();
    }
    HWND Page(int index)
    {
        SendMessageW(sheet_, PSM_SETCURSEL, index, 0);
        Pump();
        return reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    void Type(HWND page, int id, const wchar_t* text)
    {
        HWND edit = GetDlgItem(page, id);
        ASSERT_NE(nullptr, edit) << id;
        SetFocus(edit);
        SetWindowTextW(edit, text);
        Pump();
    }
    std::wstring Text(HWND page, int id)
    {
        wchar_t t[300] = L"";
        GetDlgItemTextW(page, id, t, 300);
        return t;
    }
    void Click(HWND page, int id)
    {
        HWND button = GetDlgItem(page, id);
        ASSERT_NE(nullptr, button) << id;
        SendMessageW(button, BM_CLICK, 0, 0);
        Pump();
    }
    // The rows of a combo box, in order.
    static std::vector<std::wstring> ComboRows(HWND page, int id)
    {
        std::vector<std::wstring> rows;
        HWND combo = GetDlgItem(page, id);
        for (int i = 0, n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n; ++i) {
            wchar_t row[128] = L"";
            SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(row));
            rows.push_back(row);
        }
        return rows;
    }
    void Choose(HWND page, int id, int item)
    {
        HWND combo = GetDlgItem(page, id);
        ASSERT_NE(nullptr, combo) << id;
        SendMessageW(combo, CB_SETCURSEL, item, 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        Pump();
    }
    // Presses a sheet button; OK and Cancel close the sheet's pages.
    void Press(int button)
    {
        SendMessageW(sheet_, PSM_PRESSBUTTON, button, 0);
        if (button == PSBTN_APPLYNOW)
            Pump();
        else
            ASSERT_TRUE(PumpUntil([&] { return !SendMessageW(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0); }));
    }
    bool ApplyEnabled()
    {
        HWND apply = GetDlgItem(sheet_, 0x3021);
        return apply && IsWindowEnabled(apply);
    }
    void Shoot(const wchar_t* name)
    {
        wchar_t folder[MAX_PATH] = L"";
        if (!GetEnvironmentVariableW(L"TOVIN_PREFS_SHOT", folder, MAX_PATH))
            return;
        SetWindowPos(sheet_, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
        RedrawWindow(sheet_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump(200);
        RECT r = {};
        GetWindowRect(sheet_, &r);
        frametest::SaveScreenShot(r, std::wstring(folder) + L"\\prefs-" + name + L".png");
    }
    // The record a restart would load from the store.
    tPREFS Reloaded()
    {
        tPREFS p = {};
        LoadPreferences(&p);
        return p;
    }

    tPREFS saved_ = {};
    HNKMETRIC savedStore_ = nullptr;
    HNKMETRIC store_ = nullptr;
    HWND sheet_ = nullptr;
};

TEST_F(PrefSheetTest, OpensOnTheAskedPageWithTheInternalPageOnlyWhenAsked)
{
    struct tCASE {
        int pageId;
        int index;
    };
    for (const tCASE& c : {tCASE{PREFPAGE_GENERAL, PAGE_GENERAL}, tCASE{PREFPAGE_VIDEO, PAGE_VIDEO}, tCASE{PREFPAGE_VIDEODEVICE, PAGE_VIDEODEVICE},
                           tCASE{PREFPAGE_AUDIO, PAGE_AUDIO}, tCASE{PREFPAGE_AUDIODEVICE, PAGE_AUDIODEVICE}, tCASE{PREFPAGE_MIDI, PAGE_MIDI}, tCASE{PREFPAGE_CDSETTINGS, PAGE_CDSETTINGS}, tCASE{PREFPAGE_EDITING, PAGE_EDITING},
                           tCASE{PREFPAGE_DISPLAY, PAGE_DISPLAY}, tCASE{PREFPAGE_SYNC, PAGE_SYNC}, tCASE{PREFPAGE_EXTCTL, PAGE_EXTCTL},
                           tCASE{PREFPAGE_KEYBOARD, PAGE_KEYBOARD},
                           tCASE{99, PAGE_GENERAL}}) {
        Open(c.pageId);
        HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETTABCONTROL, 0, 0));
        EXPECT_EQ(12, TabCtrl_GetItemCount(tab));
        EXPECT_EQ(c.index, TabCtrl_GetCurSel(tab)) << c.pageId;
        wchar_t caption[64] = L"";
        GetWindowTextW(sheet_, caption, 64);
        EXPECT_STREQ(L"Preferences", caption);
        CloseSheet();
    }
    Open(PREFPAGE_INTERNAL, true);
    HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETTABCONTROL, 0, 0));
    EXPECT_EQ(13, TabCtrl_GetItemCount(tab));
    EXPECT_EQ(PAGE_INTERNAL, TabCtrl_GetCurSel(tab));
}

TEST_F(PrefSheetTest, GeneralPageShowsTheRecordAndOkWritesItToTheStore)
{
    g_Prefs.enableAutoSave = 0;
    g_Prefs.maxRecentFiles = 4;
    Open();
    HWND page = Page(PAGE_GENERAL);
    HWND list = GetDlgItem(page, IDC_PREF_LIST);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(39, ListView_GetItemCount(list));
    EXPECT_EQ(L"4", Text(page, IDC_PREF_RECENTCOUNT));
    EXPECT_FALSE(ApplyEnabled());
    Shoot(L"general");

    // "Enable autosave" is row 26; the splash row is shown inverted.
    EXPECT_FALSE(ListView_GetCheckState(list, 25));
    ListView_SetCheckState(list, 25, TRUE);
    EXPECT_EQ(g_Prefs.hideSplash == 0, ListView_GetCheckState(list, 1) != 0);
    ListView_SetCheckState(list, 1, g_Prefs.hideSplash != 0);
    Type(page, IDC_PREF_RECENTCOUNT, L"12");
    EXPECT_TRUE(ApplyEnabled());
    const uint32_t hideSplash = g_Prefs.hideSplash;
    Press(PSBTN_OK);

    EXPECT_EQ(1u, g_Prefs.enableAutoSave);
    EXPECT_EQ(9u, g_Prefs.maxRecentFiles);
    EXPECT_EQ(hideSplash ? 0u : 1u, g_Prefs.hideSplash);
    const tPREFS again = Reloaded();
    EXPECT_EQ(1u, again.enableAutoSave);
    EXPECT_EQ(9u, again.maxRecentFiles);
    EXPECT_EQ(g_Prefs.hideSplash, again.hideSplash);
}

TEST_F(PrefSheetTest, CdSettingsPageChoosesTheBurnerAndItsSpeed)
{
    CdDevices_Initialize(nullptr, &g_Prefs.doNotWarnNonAdministrativeLogin);
    CdDevices_ChooseDefaultBurner(&g_Prefs, CdDevices_GetList());
    g_Prefs.cdBurnSpeed = 65535;
    Open(PREFPAGE_CDSETTINGS);
    HWND page = Page(PAGE_CDSETTINGS);
    HWND drive = GetDlgItem(page, IDC_CDS_DRIVE);
    HWND speed = GetDlgItem(page, IDC_CDS_SPEED);
    ASSERT_EQ(2, ComboBox_GetCount(drive));
    wchar_t text[128] = L"";
    ComboBox_GetLBText(drive, 0, text);
    EXPECT_STREQ(L"No Device", text);
    EXPECT_EQ(1, ComboBox_GetCurSel(drive));   // the saved burner: the image recorder
    ComboBox_GetLBText(drive, 1, text);
    EXPECT_STREQ(L"Disc Image Recorder", text);
    // The default speed matches no drive: the last (fastest) is chosen.
    ASSERT_GT(ComboBox_GetCount(speed), 1);
    EXPECT_EQ(ComboBox_GetCount(speed) - 1, ComboBox_GetCurSel(speed));
    ComboBox_GetLBText(speed, ComboBox_GetCurSel(speed), text);
    EXPECT_STREQ(L"48.0x", text);
    Shoot(L"cdsettings");
    // "No Device" clears the burner and leaves no speeds; OK applies it.
    ComboBox_SetCurSel(drive, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_CDS_DRIVE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(drive));
    EXPECT_EQ(0, ComboBox_GetCount(speed));
    EXPECT_FALSE(IsWindowEnabled(speed));
    SendMessageW(GetDlgItem(page, IDC_CDS_AUTONAME), BM_CLICK, 0, 0);
    EXPECT_TRUE(ApplyEnabled());
    Press(PSBTN_OK);
    EXPECT_EQ(-1, g_Prefs.cdBurnDeviceA);
    EXPECT_STREQ(L"", g_Prefs.cdBurnDevice1);
    EXPECT_EQ(1u, g_Prefs.cdAutonameTracks);
    EXPECT_EQ(1u, Reloaded().cdAutonameTracks);
}

TEST_F(PrefSheetTest, NumberFieldsBringTypedValuesIntoTheirRange)
{
    struct tCASE {
        int page, edit;
        const wchar_t* typed;
        const wchar_t* shown;  // after the field loses the focus
    };
    const tCASE cases[] = {
        {PAGE_GENERAL, IDC_PREF_RECENTCOUNT, L"0", L"1"},
        {PAGE_GENERAL, IDC_PREF_RECENTCOUNT, L"12", L"9"},
        {PAGE_VIDEO, IDC_PREF_ACTIONSAFE, L"55", L"40"},
        {PAGE_VIDEO, IDC_PREF_GRIDX, L"25", L"20"},
        {PAGE_EDITING, IDC_PREF_QUICKFADE, L"5000", L"2000"},
        {PAGE_EDITING, IDC_PREF_QUICKFADE, L"0", L"1"},
        {PAGE_EDITING, IDC_PREF_STILLLENGTH, L"2.5", L"2.500"},
        {PAGE_EDITING, IDC_PREF_STILLLENGTH, L"100", L"60.000"},
        {PAGE_EDITING, IDC_PREF_CURSORPREVIEW, L"0.01", L"0.100"},
        {PAGE_EDITING, IDC_PREF_CDGAP, L"1:10", L"1:10"},
        {PAGE_EDITING, IDC_PREF_CDGAP, L"1:30:00", L"60:00"},
        {PAGE_AUDIO, IDC_PREF_NORMALIZE, L"3", L"0.0"},
        {PAGE_AUDIO, IDC_PREF_NORMALIZE, L"-20", L"-12.0"},
        {PAGE_AUDIO, IDC_PREF_NORMALIZE, L"-6.05", L"-6.0"},
    };
    Open();
    for (const tCASE& c : cases) {
        HWND page = Page(c.page);
        Type(page, c.edit, c.typed);
        SetFocus(GetDlgItem(page, IDC_PREF_DEFAULTALL) ? GetDlgItem(page, IDC_PREF_DEFAULTALL)
                                                        : GetDlgItem(page, IDC_PREF_AUDIODEFAULTALL));
        Pump();
        EXPECT_EQ(std::wstring(c.shown), Text(page, c.edit)) << c.edit << " typed " << std::string(c.typed, c.typed + wcslen(c.typed));
    }
    Press(PSBTN_APPLYNOW);
    EXPECT_EQ(0.40, g_Prefs.actionSafeArea);
    EXPECT_EQ(20, g_Prefs.gridDivisionsX);
    EXPECT_EQ(1 * 10000LL, g_Prefs.audioQuickFadeLength);
    EXPECT_EQ(60000 * 10000LL, g_Prefs.defVideoStillLength);
    EXPECT_EQ(100 * 10000LL, g_Prefs.cursorPreviewLength);
    EXPECT_EQ(4500, g_Prefs.cdTrackGap);
    EXPECT_NEAR(pow(10.0, -60 / 200.0), g_Prefs.normalizeLevel, 1e-6);
    EXPECT_EQ(1u, g_Prefs.maxRecentFiles == 9 ? 1u : 0u);
}

// A field's default as its row shows it: whole numbers truncated, reals rounded.
int32_t ShownDefault(const tPREFRANGE* range)
{
    const tPREFDESC* row = Prefs_FindRow(range->metric);
    const double v = Prefs_GetFieldValue(&g_DefaultPrefs, row) / range->unit;
    const uint16_t type = row->typeFlags & 0xFF;
    return static_cast<int32_t>(type == PREFT_REAL || type == PREFT_DOUBLE ? std::round(v) : std::trunc(v));
}

// Each page's number fields and trackbars as the preference table describes them: the spinner's or
// trackbar's range and default mark, and a value typed past either end stored at that end.
TEST_F(PrefSheetTest, EveryFieldTakesItsRangeAndDefaultFromThePreferenceTable)
{
    struct tCASE {
        int page;
        uint32_t metric;
    };
    const tCASE cases[] = {
        {PAGE_GENERAL, 10070}, {PAGE_VIDEO, 10527},   {PAGE_VIDEO, 10308},   {PAGE_VIDEO, 10309},
        {PAGE_VIDEO, 10310},   {PAGE_VIDEO, 10311},   {PAGE_EDITING, 10252}, {PAGE_EDITING, 10156},
        {PAGE_EDITING, 10602}, {PAGE_EDITING, 10689}, {PAGE_EDITING, 10367}, {PAGE_AUDIO, 10142},
        {PAGE_DISPLAY, 10794}, {PAGE_DISPLAY, 10793}, {PAGE_AUDIODEVICE, 10081},
    };
    Open();
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.metric);
        const tPREFRANGE* range = Prefs_FindRange(c.metric, PREFR_FIELD);
        ASSERT_NE(nullptr, range);
        HWND page = Page(c.page);
        HWND control = GetDlgItem(page, range->control);
        ASSERT_NE(nullptr, control);
        // A trackbar answers the spinner's questions itself.
        HWND bar = range->spin ? GetDlgItem(page, range->spin) : control;
        ASSERT_NE(nullptr, bar);
        const int32_t lo = static_cast<int32_t>(range->lo);
        EXPECT_EQ(lo, static_cast<int32_t>(SendMessageW(bar, NKSPIN_GETMIN, 0, 0)));
        // The RAM preview's upper end is what the machine has.
        const int32_t hi = range->hi < range->lo ? static_cast<int32_t>(SendMessageW(bar, NKSPIN_GETMAX, 0, 0))
                                                 : static_cast<int32_t>(range->hi);
        EXPECT_EQ(hi, static_cast<int32_t>(SendMessageW(bar, NKSPIN_GETMAX, 0, 0)));
        EXPECT_GT(hi, lo);
        if (range->unit != 0) {
            EXPECT_EQ(ShownDefault(range), static_cast<int32_t>(SendMessageW(bar, NKSPIN_GETDEFAULT, 0, 0)));
        }
        if (!range->spin)
            continue;
        const tPREFDESC* row = Prefs_FindRow(c.metric);
        for (const auto& end : {std::make_pair(L"99999999", hi), std::make_pair(L"-99999999", lo)}) {
            Type(page, range->control, end.first);
            SetFocus(GetDlgItem(page, c.page == PAGE_AUDIO ? IDC_PREF_AUDIODEFAULTALL : IDC_PREF_DEFAULTALL));
            Pump();
            EXPECT_EQ(end.second, static_cast<int32_t>(SendMessageW(bar, NKSPIN_GETPOS, 0, 0))) << end.second;
            Press(PSBTN_APPLYNOW);
            if (range->unit != 0) {
                EXPECT_DOUBLE_EQ(end.second * range->unit, Prefs_GetFieldValue(&g_Prefs, row)) << end.second;
            }
        }
    }
}

TEST_F(PrefSheetTest, ChecksListsAndColoursOfTheVideoEditingAndDisplayPages)
{
    s_PickedColor = RGB(10, 20, 30);
    Open(PREFPAGE_VIDEO);
    HWND video = Page(PAGE_VIDEO);
    Shoot(L"video");
    const bool projectSize = g_Prefs.previewProjectSize == 0;
    EXPECT_EQ(projectSize, IsDlgButtonChecked(video, IDC_PREF_PROJECTSIZE) == BST_CHECKED);
    Click(video, IDC_PREF_PROJECTSIZE);
    Choose(video, IDC_PREF_BACKGROUND, 2);
    Choose(video, IDC_PREF_FRAMENUMBERS, 3);
    Click(video, IDC_PREF_FADETOP);

    HWND editing = Page(PAGE_EDITING);
    Shoot(L"editing");
    Click(editing, IDC_PREF_COLLAPSELOOP);
    const bool collapse = IsDlgButtonChecked(editing, IDC_PREF_COLLAPSELOOP) == BST_CHECKED;
    Choose(editing, IDC_PREF_ALIGNMENT, 0);
    Choose(editing, IDC_PREF_AUDIOFADETYPE, 4);

    HWND display = Page(PAGE_DISPLAY);
    Shoot(L"display");
    Choose(display, IDC_PREF_TRACKCOLOR, 2);
    Click(display, IDC_PREF_TRACKCOLORBTN);
    Choose(display, IDC_PREF_ENVTYPE, 1);
    Click(display, IDC_PREF_ENVCOLORBTN);
    HWND bar = GetDlgItem(display, IDC_PREF_SATURATION);
    SendMessageW(bar, NKTRACK_SETPOS, 1, 30);
    SendMessageW(display, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30), reinterpret_cast<LPARAM>(bar));
    Pump();
    EXPECT_EQ(L"30 %", Text(display, IDC_PREF_SATURATIONTEXT));

    Press(PSBTN_OK);
    EXPECT_EQ(projectSize ? 1 : 0, g_Prefs.previewProjectSize);
    EXPECT_EQ(2, g_Prefs.previewBackground);
    EXPECT_EQ(1u, g_Prefs.drawVideoFrameNums);
    EXPECT_EQ(2, g_Prefs.videoFrameNumFormat);
    EXPECT_NEAR(10 / 255.0, g_Prefs.fadeTopColor.red, 1e-6);
    EXPECT_NEAR(30 / 255.0, g_Prefs.fadeTopColor.blue, 1e-6);
    EXPECT_EQ(collapse ? 2u : 1u, g_Prefs.selectionMode);
    EXPECT_EQ(-1, g_Prefs.defaultTransitionAlignment);
    EXPECT_EQ(-4, g_Prefs.audioEnvelopeFadeType);
    EXPECT_EQ(0x001E140Au, g_Prefs.trackColors[2]);
    EXPECT_EQ(0x001E140Au, g_Prefs.envelopeColors[1]);
    EXPECT_FLOAT_EQ(0.30f, g_Prefs.uiSaturationLevel);
    EXPECT_EQ((std::vector<UINT>{17333, IDS_PREF_TRACKCOLORTITLE, IDS_PREF_ENVCOLORTITLE}), s_PickTitles);

    const tPREFS again = Reloaded();
    EXPECT_EQ(0x001E140Au, again.trackColors[2]);
    EXPECT_EQ(2, again.previewBackground);
    EXPECT_EQ(-4, again.audioEnvelopeFadeType);
}

TEST_F(PrefSheetTest, AudioPageBrowsesProgramsAndSwitchesMetronomeSounds)
{
    g_Prefs.useDefaultTicks = 1;
    Open(PREFPAGE_AUDIO);
    HWND page = Page(PAGE_AUDIO);
    Shoot(L"audio");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_TICKBROWSE)));
    Click(page, IDC_PREF_CUSTOMTICKS);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_TICKBROWSE)));
    s_PickedPath = L"C:\\sounds\\tick.wav";
    Click(page, IDC_PREF_TICKBROWSE);
    EXPECT_EQ(s_PickedPath, Text(page, IDC_PREF_TICKFILE));
    Choose(page, IDC_PREF_RECWAVEFORM, 1);
    Press(PSBTN_OK);
    EXPECT_EQ(0u, g_Prefs.useDefaultTicks);
    EXPECT_STREQ(L"C:\\sounds\\tick.wav", g_Prefs.tickSoundFile);
    EXPECT_EQ(1, g_Prefs.pref10446);
    EXPECT_EQ((std::vector<UINT>{IDS_PREF_TICKTITLE}), s_PickTitles);
}

TEST_F(PrefSheetTest, CancelLeavesRecordAndStoreUntouched)
{
    Open();
    Press(PSBTN_APPLYNOW);  // nothing changed: nothing written
    const tPREFS before = g_Prefs;
    const auto store = shelltest::StoreSnapshot(kRoot);
    HWND general = Page(PAGE_GENERAL);
    Type(general, IDC_PREF_RECENTCOUNT, L"2");
    HWND video = Page(PAGE_VIDEO);
    Click(video, IDC_PREF_DEVICEASPECT);
    HWND editing = Page(PAGE_EDITING);
    Type(editing, IDC_PREF_QUICKFADE, L"77");
    EXPECT_TRUE(ApplyEnabled());
    Press(PSBTN_CANCEL);
    EXPECT_EQ(0, memcmp(&before, &g_Prefs, sizeof(tPREFS)));
    EXPECT_EQ(store, shelltest::StoreSnapshot(kRoot));
}

TEST_F(PrefSheetTest, CancelAfterApplyKeepsWhatApplyApplied)
{
    Open(PREFPAGE_EDITING);
    HWND editing = Page(PAGE_EDITING);
    Type(editing, IDC_PREF_QUICKFADE, L"250");
    Press(PSBTN_APPLYNOW);
    EXPECT_EQ(250 * 10000LL, g_Prefs.audioQuickFadeLength);
    EXPECT_FALSE(ApplyEnabled());
    Type(editing, IDC_PREF_QUICKFADE, L"300");
    Press(PSBTN_CANCEL);
    EXPECT_EQ(250 * 10000LL, g_Prefs.audioQuickFadeLength);
    EXPECT_EQ(250 * 10000LL, Reloaded().audioQuickFadeLength);
}

TEST_F(PrefSheetTest, DefaultAllRestoresThePageOnly)
{
    g_Prefs.gridDivisionsX = 7;
    g_Prefs.previewBackground = 2;
    g_Prefs.audioQuickFadeLength = 500 * 10000LL;
    Open(PREFPAGE_VIDEO);
    HWND video = Page(PAGE_VIDEO);
    Click(video, IDC_PREF_DEFAULTALL);
    EXPECT_EQ(std::to_wstring(g_DefaultPrefs.gridDivisionsX), Text(video, IDC_PREF_GRIDX));
    Press(PSBTN_OK);
    EXPECT_EQ(g_DefaultPrefs.gridDivisionsX, g_Prefs.gridDivisionsX);
    EXPECT_EQ(g_DefaultPrefs.previewBackground, g_Prefs.previewBackground);
    EXPECT_EQ(500 * 10000LL, g_Prefs.audioQuickFadeLength);
}

TEST_F(PrefSheetTest, InternalPageFiltersRowsAndRefusesValuesOfTheWrongKind)
{
    Open(PREFPAGE_INTERNAL, true);
    HWND page = Page(PAGE_INTERNAL);
    Shoot(L"internal");
    HWND list = GetDlgItem(page, IDC_PREF_LIST);
    const int all = ListView_GetItemCount(list);
    EXPECT_GT(all, 300);
    Type(page, IDC_PREF_FILTER, L"meter");
    const int shown = ListView_GetItemCount(list);
    ASSERT_GT(shown, 3);
    EXPECT_LT(shown, all);
    std::vector<std::wstring> texts;
    bool lastSeparator = true;
    for (int i = 0; i < shown; ++i) {
        wchar_t t[200] = L"";
        ListView_GetItemText(list, i, 0, t, 200);
        texts.push_back(t);
        if (!t[0]) {
            EXPECT_FALSE(lastSeparator) << "two separators, or one first, at " << i;
            lastSeparator = true;
            continue;
        }
        lastSeparator = false;
        std::wstring lower = t;
        CharLowerW(lower.data());
        EXPECT_NE(std::wstring::npos, lower.find(L"meter")) << i;
    }
    EXPECT_FALSE(lastSeparator);
    bool found = false;
    for (const std::wstring& t : texts)
        found = found || t == L"Meter Range";
    EXPECT_TRUE(found);

    Type(page, IDC_PREF_FILTER, L"Maximum Recent Files in Menu");
    ASSERT_EQ(1, ListView_GetItemCount(list));
    EXPECT_EQ(std::to_wstring(g_Prefs.maxRecentFiles), Text(page, IDC_PREF_VALUE));
    HWND value = GetDlgItem(page, IDC_PREF_VALUE);
    SetFocus(value);
    SetWindowTextW(value, L"lots");
    SendMessageW(value, WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_EQ(std::to_wstring(g_Prefs.maxRecentFiles), Text(page, IDC_PREF_VALUE));
    EXPECT_FALSE(ApplyEnabled());
    SetWindowTextW(value, L"40");
    SendMessageW(value, WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    // Normalising brings the count into its range at once.
    EXPECT_EQ(L"9", Text(page, IDC_PREF_VALUE));
    Press(PSBTN_OK);
    EXPECT_EQ(9u, g_Prefs.maxRecentFiles);
}

TEST_F(PrefSheetTest, KeyboardPageIsHostedAndAppliesWithTheSheet)
{
    Open(PREFPAGE_KEYBOARD);
    HWND page = Page(PAGE_KEYBOARD);
    ASSERT_NE(nullptr, GetDlgItem(page, IDC_KEYS_CONTEXT));
    Shoot(L"keyboard");
    Press(PSBTN_OK);
}

TEST_F(PrefSheetTest, AStoreOfGarbageOpensTheSheetWithNormalValues)
{
    g_Prefs.maxRecentFiles = 4000;
    g_Prefs.gridDivisionsX = -5;
    g_Prefs.normalizeLevel = NAN;
    g_Prefs.actionSafeArea = 1e300;
    Open(PREFPAGE_VIDEO);
    HWND general = Page(PAGE_GENERAL);
    EXPECT_EQ(L"9", Text(general, IDC_PREF_RECENTCOUNT));
    HWND video = Page(PAGE_VIDEO);
    const int grid = _wtoi(Text(video, IDC_PREF_GRIDX).c_str());
    EXPECT_GE(grid, 0);
    EXPECT_LE(grid, 20);
    const int safe = _wtoi(Text(video, IDC_PREF_ACTIONSAFE).c_str());
    EXPECT_GE(safe, 0);
    EXPECT_LE(safe, 40);
    HWND audio = Page(PAGE_AUDIO);
    const double db = _wtof(Text(audio, IDC_PREF_NORMALIZE).c_str());
    EXPECT_LE(db, 0.0);
    EXPECT_GE(db, -72.0);
}

// Two outputs and one input; names as a driver gives them.
int FakePorts(int output, int index, wchar_t* name, int capacity)
{
    const wchar_t* outs[] = {L"Loop Out A", L"Loop Out B"};
    if (output ? index >= 2 : index >= 1)
        return 0;
    wcsncpy(name, output ? outs[index] : L"Loop In", static_cast<size_t>(capacity) - 1);
    return 1;
}

int NoPorts(int, int, wchar_t*, int)
{
    return 0;
}

TEST_F(PrefSheetTest, MidiPageMakesCheckedPortsAvailableOnApply)
{
    int saved[2][128];
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 128; ++i)
            saved[o][i] = MidiSync_GetPortFlag(o, i);
    MidiSync_SetPortFlag(1, 0, 1);
    MidiSync_SetPortFlag(1, 1, 0);
    MidiSync_SetPortFlag(0, 0, 0);
    Preferences_SetMidiPorts(FakePorts);
    Open(PREFPAGE_MIDI);
    HWND page = Page(PAGE_MIDI);
    Shoot(L"midi");
    HWND outs = GetDlgItem(page, IDC_PREF_MIDIOUT), ins = GetDlgItem(page, IDC_PREF_MIDIIN);
    ASSERT_EQ(2, ListView_GetItemCount(outs));
    ASSERT_EQ(1, ListView_GetItemCount(ins));
    EXPECT_TRUE(ListView_GetCheckState(outs, 0));
    EXPECT_FALSE(ListView_GetCheckState(outs, 1));
    ListView_SetCheckState(outs, 1, TRUE);
    ListView_SetCheckState(ins, 0, TRUE);
    Pump();
    EXPECT_EQ(0, MidiSync_GetPortFlag(1, 1)) << "nothing reaches the engine before Apply";
    Press(PSBTN_APPLYNOW);
    EXPECT_EQ(1, MidiSync_GetPortFlag(1, 1));
    EXPECT_EQ(1, MidiSync_GetPortFlag(0, 0));
    Click(page, IDC_PREF_MIDIDEFAULTALL);
    EXPECT_FALSE(ListView_GetCheckState(outs, 0));
    Press(PSBTN_CANCEL);
    EXPECT_EQ(1, MidiSync_GetPortFlag(1, 0)) << "Cancel keeps what Apply applied";
    CloseSheet();

    // Without ports each list holds "(None)" and is disabled.
    Preferences_SetMidiPorts(NoPorts);
    Open(PREFPAGE_MIDI);
    page = Page(PAGE_MIDI);
    outs = GetDlgItem(page, IDC_PREF_MIDIOUT);
    ASSERT_EQ(1, ListView_GetItemCount(outs));
    wchar_t t[32] = L"";
    ListView_GetItemText(outs, 0, 0, t, 32);
    EXPECT_STREQ(L"(None)", t);
    EXPECT_FALSE(IsWindowEnabled(outs));
    Preferences_SetMidiPorts(nullptr);
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 128; ++i)
            MidiSync_SetPortFlag(o, i, saved[o][i]);
}

class SyncPageTest : public PrefSheetTest {
protected:
    void SetUp() override
    {
        PrefSheetTest::SetUp();
        for (int o = 0; o < 2; ++o)
            for (int i = 0; i < 128; ++i)
                saved_[o][i] = MidiSync_GetPortFlag(o, i);
        MidiSync_SetPortFlag(1, 0, 1);
        MidiSync_SetPortFlag(1, 1, 0);
        MidiSync_SetPortFlag(0, 0, 1);
        Preferences_SetMidiPorts(FakePorts);
        for (tPREFS* p : {&g_Prefs}) {
            p->mtcOutputDeviceName[0] = p->mclkOutputDeviceName[0] = p->mtcInputDeviceName[0] = 0;
            p->mtcOutputDevice = p->mclkOutputDevice = p->mtcInputDevice = -1;
            p->ctrlSurfaceOutputDevice = p->ctrlSurfaceInputDevice = -1;
        }
    }
    void TearDown() override
    {
        if (advanced_ && IsWindow(advanced_))
            DestroyWindow(advanced_);
        Preferences_SetMidiPorts(nullptr);
        for (int o = 0; o < 2; ++o)
            for (int i = 0; i < 128; ++i)
                MidiSync_SetPortFlag(o, i, saved_[o][i]);
        PrefSheetTest::TearDown();
    }
    int Count(HWND page, int id) { return static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCOUNT, 0, 0)); }
    int saved_[2][128];
    HWND advanced_ = nullptr;
};

TEST_F(SyncPageTest, DevicesComeFromTheAvailablePortsAndStayAvailableWhileUsed)
{
    Open(PREFPAGE_SYNC);
    HWND page = Page(PAGE_SYNC);
    Shoot(L"sync");
    // "(None)" and the one available output (the second output is not available).
    EXPECT_EQ(2, Count(page, IDC_PREF_MTCOUTDEVICE));
    EXPECT_EQ(2, Count(page, IDC_PREF_CLOCKDEVICE));
    EXPECT_EQ(2, Count(page, IDC_PREF_MTCINDEVICE));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_MTCOUTRATE)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_SYNCADVANCED)));

    Choose(page, IDC_PREF_MTCOUTDEVICE, 1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_MTCOUTRATE)));
    EXPECT_EQ(5, Count(page, IDC_PREF_MTCOUTRATE));
    Choose(page, IDC_PREF_MTCOUTRATE, 3);
    Choose(page, IDC_PREF_CLOCKDEVICE, 1);
    Choose(page, IDC_PREF_MTCINDEVICE, 1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_SYNCADVANCED)));
    // The clock output still uses the port the timecode output gives up.
    Choose(page, IDC_PREF_MTCOUTDEVICE, 0);
    EXPECT_EQ(2, Count(page, IDC_PREF_CLOCKDEVICE));
    EXPECT_EQ(2, Count(page, IDC_PREF_MTCOUTDEVICE));
    Choose(page, IDC_PREF_MTCOUTDEVICE, 1);
    Press(PSBTN_APPLYNOW);
    EXPECT_STREQ(L"Loop Out A", g_Prefs.mtcOutputDeviceName);
    EXPECT_EQ(0, g_Prefs.mtcOutputDevice);
    EXPECT_EQ(3, g_Prefs.mtcOutputSMPTEFormat);
    EXPECT_STREQ(L"Loop Out A", g_Prefs.mclkOutputDeviceName);
    EXPECT_STREQ(L"Loop In", g_Prefs.mtcInputDeviceName);
    EXPECT_EQ(0, g_Prefs.mtcInputDevice);

    // Both outputs let the port go: it is no longer available to either.
    Choose(page, IDC_PREF_MTCOUTDEVICE, 0);
    Choose(page, IDC_PREF_CLOCKDEVICE, 0);
    EXPECT_EQ(1, Count(page, IDC_PREF_MTCOUTDEVICE));
    Press(PSBTN_OK);
    EXPECT_EQ(0, MidiSync_GetPortFlag(1, 0));
    EXPECT_EQ(0, g_Prefs.mtcOutputDeviceName[0]);
}

// The MIDI timecode input page's spinners as the preference table describes them.
TEST_F(SyncPageTest, TheTimecodeInputFieldsTakeTheirRangesFromThePreferenceTable)
{
    wcscpy(g_Prefs.mtcInputDeviceName, L"Loop In");
    Open(PREFPAGE_SYNC);
    advanced_ = PrefSheet_CreateAdvancedSync(sheet_);
    ASSERT_NE(nullptr, advanced_);
    Pump();
    HWND input = reinterpret_cast<HWND>(SendMessageW(advanced_, PSM_GETCURRENTPAGEHWND, 0, 0));
    for (uint32_t metric : {10321u, 10322u, 10319u, 10563u}) {
        SCOPED_TRACE(metric);
        const tPREFRANGE* range = Prefs_FindRange(metric, PREFR_FIELD);
        ASSERT_NE(nullptr, range);
        ASSERT_NE(nullptr, GetDlgItem(input, range->control));
        HWND spin = GetDlgItem(input, range->spin);
        ASSERT_NE(nullptr, spin);
        // The slack's lower end is four frames of the input's rate.
        if (metric != 10322) {
            EXPECT_EQ(static_cast<int32_t>(range->lo), static_cast<int32_t>(SendMessageW(spin, NKSPIN_GETMIN, 0, 0)));
        }
        EXPECT_EQ(static_cast<int32_t>(range->hi), static_cast<int32_t>(SendMessageW(spin, NKSPIN_GETMAX, 0, 0)));
        EXPECT_EQ(ShownDefault(range), static_cast<int32_t>(SendMessageW(spin, NKSPIN_GETDEFAULT, 0, 0)));
    }
}

TEST_F(SyncPageTest, AdvancedPagesEditTheNamedDevicesSettings)
{
    wcscpy(g_Prefs.mtcInputDeviceName, L"Loop In");
    wcscpy(g_Prefs.mtcOutputDeviceName, L"Loop Out A");
    g_Prefs.mtcOutputDevice = 0;
    g_Prefs.mtcOutputSendFFMsgs = 1;
    g_Prefs.mtcOutputAlwaysOpen = 0;
    g_Prefs.mtcInputFreeWheel = 1;
    g_Prefs.mtcInputSMPTEFormat = 3;
    Open(PREFPAGE_SYNC);
    advanced_ = PrefSheet_CreateAdvancedSync(sheet_);
    ASSERT_NE(nullptr, advanced_);
    Pump();
    HWND tab = reinterpret_cast<HWND>(SendMessageW(advanced_, PSM_GETTABCONTROL, 0, 0));
    EXPECT_EQ(2, TabCtrl_GetItemCount(tab)) << "MTC input and output, no clock output";
    HWND input = reinterpret_cast<HWND>(SendMessageW(advanced_, PSM_GETCURRENTPAGEHWND, 0, 0));
    Type(input, IDC_PREF_FREEWHEELTIME, L"25");
    Type(input, IDC_PREF_FREEWHEELSLACK, L"0");
    Type(input, IDC_PREF_SYNCDELAY, L"2");
    Type(input, IDC_PREF_QFADJUST, L"-30");
    SetFocus(GetDlgItem(input, IDC_PREF_FREEWHEEL));
    Pump();
    EXPECT_EQ(L"20.000", Text(input, IDC_PREF_FREEWHEELTIME));
    EXPECT_EQ(L"0.160", Text(input, IDC_PREF_FREEWHEELSLACK)) << "four frames at 25 fps";
    EXPECT_EQ(L"-16", Text(input, IDC_PREF_QFADJUST));
    SendMessageW(advanced_, PSM_SETCURSEL, 1, 0);
    Pump();
    HWND output = reinterpret_cast<HWND>(SendMessageW(advanced_, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(output, IDC_PREF_FFPLAY));
    Click(output, IDC_PREF_FFALWAYS);
    SendMessageW(advanced_, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(PumpUntil([&] { return !SendMessageW(advanced_, PSM_GETCURRENTPAGEHWND, 0, 0); }));
    EXPECT_EQ(200000000LL, g_Prefs.mtcInputFreeWheelTime);
    EXPECT_EQ(1600000LL, g_Prefs.mtcInputFreeWheelSlack);
    EXPECT_EQ(20000000LL, g_Prefs.mtcInputFrameOffSet) << "50 frames at 25 fps";
    EXPECT_EQ(-16, g_Prefs.mtcInputQuarterFrameAdjust);
    EXPECT_EQ(1u, g_Prefs.mtcOutputSendFFMsgs);
    EXPECT_EQ(1u, g_Prefs.mtcOutputAlwaysOpen);
    DestroyWindow(advanced_);
    advanced_ = nullptr;

    // Cancel on the advanced sheet goes back to what it found.
    advanced_ = PrefSheet_CreateAdvancedSync(sheet_);
    ASSERT_NE(nullptr, advanced_);
    Pump();
    input = reinterpret_cast<HWND>(SendMessageW(advanced_, PSM_GETCURRENTPAGEHWND, 0, 0));
    Type(input, IDC_PREF_QFADJUST, L"5");
    SendMessageW(advanced_, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    ASSERT_TRUE(PumpUntil([&] { return !SendMessageW(advanced_, PSM_GETCURRENTPAGEHWND, 0, 0); }));
    Press(PSBTN_OK);
    EXPECT_EQ(-16, g_Prefs.mtcInputQuarterFrameAdjust);
}

// Out of the box the clock sends its pointer on start and stop only: one of the page's three choices.
TEST_F(SyncPageTest, TheClockPageShowsTheDefaultPointerChoice)
{
    EXPECT_EQ(1u, g_DefaultPrefs.mclkOutputStartSPP);
    EXPECT_EQ(0u, g_DefaultPrefs.mclkOutputSendSPP);
    g_Prefs.mclkOutputStartSPP = g_DefaultPrefs.mclkOutputStartSPP;
    g_Prefs.mclkOutputSendSPP = g_DefaultPrefs.mclkOutputSendSPP;
    wcscpy(g_Prefs.mclkOutputDeviceName, L"Loop Out A");
    g_Prefs.mclkOutputDevice = 0;
    Open(PREFPAGE_SYNC);
    advanced_ = PrefSheet_CreateAdvancedSync(sheet_);
    ASSERT_NE(nullptr, advanced_);
    Pump();
    HWND clock = reinterpret_cast<HWND>(SendMessageW(advanced_, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_NE(nullptr, clock);
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(clock, IDC_PREF_SPPNEVER));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(clock, IDC_PREF_SPPPLAY));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(clock, IDC_PREF_SPPALWAYS));
    SendMessageW(advanced_, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    ASSERT_TRUE(PumpUntil([&] { return !SendMessageW(advanced_, PSM_GETCURRENTPAGEHWND, 0, 0); }));
    Press(PSBTN_CANCEL);
}

TEST_F(PrefSheetTest, AudioDevicePageSetsBufferingAndLatency)
{
    g_Prefs.mixerCircbufMultiplier = 2;
    g_Prefs.pref10441 = 1;
    Open(PREFPAGE_AUDIODEVICE);
    HWND page = Page(PAGE_AUDIODEVICE);
    Shoot(L"audiodevice");
    EXPECT_GE(SendDlgItemMessageW(page, IDC_PREF_DEVICETYPE, CB_GETCOUNT, 0, 0), 1) << "the engine's driver models";
    EXPECT_GE(SendDlgItemMessageW(page, IDC_PREF_DEVICETYPE, CB_GETCURSEL, 0, 0), 0);
    HWND bar = GetDlgItem(page, IDC_PREF_BUFFERING);
    SendMessageW(bar, NKTRACK_SETPOS, 1, 25);
    SendMessageW(page, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 25), reinterpret_cast<LPARAM>(bar));
    Pump();
    EXPECT_EQ(L"0.25", Text(page, IDC_PREF_BUFFERINGTEXT));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_LATENCY))) << "automatic detection is on";
    Click(page, IDC_PREF_AUTOLATENCY);
    Press(PSBTN_OK);
    EXPECT_EQ(2500000LL, g_Prefs.engineLatency);
    EXPECT_EQ(2500000LL, g_Prefs.engineBufferTime);
    EXPECT_EQ(0, g_Prefs.pref10441);
    EXPECT_EQ(2500000LL, Reloaded().engineLatency);
}

TEST_F(SyncPageTest, PortFlagsAndIdentifiersSurviveInTheStore)
{
    MidiSync_SetPortFlag(1, 0, 0);
    MidiSync_SetPortFlag(1, 1, 1);
    MidiSync_SetPortFlag(0, 0, 1);
    MidiPorts_Save(store_);
    MidiSync_SetPortFlag(1, 0, 1);
    MidiSync_SetPortFlag(1, 1, 0);
    MidiSync_SetPortFlag(0, 0, 0);
    MidiPorts_Load(store_);
    EXPECT_EQ(0, MidiSync_GetPortFlag(1, 0));
    EXPECT_EQ(1, MidiSync_GetPortFlag(1, 1));
    EXPECT_EQ(1, MidiSync_GetPortFlag(0, 0));
    HNKMETRIC midi = nullptr, outs = nullptr, port = nullptr;
    ASSERT_EQ(0, NkMetric_OpenSubKey(&midi, store_, L"MIDI"));
    ASSERT_EQ(0, NkMetric_OpenSubKey(&outs, midi, L"Outputs"));
    ASSERT_EQ(0, NkMetric_OpenSubKey(&port, outs, L"Loop Out B"));
    GUID id = {}, again = {};
    EXPECT_EQ(16, NkGetMetricBinary(port, 11, &id, sizeof(id)));
    EXPECT_FALSE(id == GUID{});
    // A port stored with a zero identifier gets a new one; a kept one stays.
    MidiPorts_Save(store_);
    EXPECT_EQ(16, NkGetMetricBinary(port, 11, &again, sizeof(again)));
    EXPECT_TRUE(id == again);
    const GUID zero = {};
    NkSetMetricBinary(port, 11, &zero, sizeof(zero));
    MidiPorts_Load(store_);
    EXPECT_EQ(16, NkGetMetricBinary(port, 11, &again, sizeof(again)));
    EXPECT_FALSE(again == GUID{});
    NkMetric_Close(port);
    NkMetric_Close(outs);
    NkMetric_Close(midi);
}

// The same ports with another input listed first.
int MovedPorts(int output, int index, wchar_t* name, int capacity)
{
    const wchar_t* outs[] = {L"Loop Out A", L"Loop Out B"};
    const wchar_t* ins[] = {L"Other In", L"Loop In"};
    if (index >= 2)
        return 0;
    wcsncpy(name, output ? outs[index] : ins[index], static_cast<size_t>(capacity) - 1);
    return 1;
}

TEST_F(SyncPageTest, AnOutputsPairedInputComesBackByItsIdentifier)
{
    MidiPorts_SetPairedInput(1, 0);   // Loop Out B with Loop In
    MidiPorts_SetPairedInput(0, -1);
    MidiPorts_Save(store_);
    MidiPorts_SetPairedInput(1, -1);
    MidiPorts_Load(store_);
    EXPECT_EQ(0, MidiPorts_GetPairedInput(1));
    EXPECT_EQ(-1, MidiPorts_GetPairedInput(0)) << "an output saved unpaired stays so";
    // Listed elsewhere at the next start, the input is still the one found.
    Preferences_SetMidiPorts(MovedPorts);
    MidiPorts_Load(store_);
    EXPECT_EQ(1, MidiPorts_GetPairedInput(1));
    EXPECT_EQ(-1, MidiPorts_GetPairedInput(0));
    // Unpaired and saved, the pairing is gone after the next load.
    MidiPorts_SetPairedInput(1, -1);
    MidiPorts_Save(store_);
    MidiPorts_SetPairedInput(1, 1);
    MidiPorts_Load(store_);
    EXPECT_EQ(-1, MidiPorts_GetPairedInput(1));
    Preferences_SetMidiPorts(FakePorts);
}

int s_HelpTopic = 0;

int NKCALL TakeHelp(const tNKHELPREQUEST* request)
{
    s_HelpTopic = request->topic;
    return 1;
}

TEST_F(PrefSheetTest, HelpOnAControlShowsItsTopic)
{
    const PFNNKHELPHOOK previous = NkHelp_SetHook(TakeHelp);
    struct tCASE {
        int page, control, topic;
    };
    Open();
    for (const tCASE& c : {tCASE{PAGE_GENERAL, IDC_PREF_TEMPBROWSE, 30055}, tCASE{PAGE_VIDEO, IDC_PREF_GRIDX, 30370},
                           tCASE{PAGE_VIDEODEVICE, IDC_PREF_DEVICE, 30640},
                           tCASE{PAGE_EDITING, IDC_PREF_QUICKFADE, 30635},
                           tCASE{PAGE_DISPLAY, IDC_PREF_TRACKCOLOR, 30684}}) {
        HWND page = Page(c.page);
        HWND control = GetDlgItem(page, c.control);
        ASSERT_NE(nullptr, control) << c.control;
        s_HelpTopic = 0;
        HELPINFO info = {sizeof(info)};
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = c.control;
        info.hItemHandle = control;
        SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(c.topic, s_HelpTopic) << c.control;
    }
    NkHelp_SetHook(previous);
}

// Applying: the notices of changes that need a restart, and what the program does at once.
TEST_F(PrefSheetTest, ApplyingTellsOfRestartsAndShowsAHiddenDockWhenAutoHideEnds)
{
    struct tCASE {
        void (*change)(tPREFS*);
        const wchar_t* notice;  // the start of the box's text, null for none
    };
    const tCASE cases[] = {
        {[](tPREFS*) {}, nullptr},
        {[](tPREFS* p) { p->enableThemes = !p->enableThemes; }, L"For one or more"},
        {[](tPREFS* p) { p->useMicrosoftDv = !p->useMicrosoftDv; }, L"For one or more"},
        {[](tPREFS* p) { p->allowPulldownRemoval = !p->allowPulldownRemoval; }, L"For this change"},
        {[](tPREFS* p) {
             p->allowPulldownRemoval = !p->allowPulldownRemoval;
             p->ignoreThirdPartyDv = !p->ignoreThirdPartyDv;
         },
         L"For one or more"},
        {[](tPREFS* p) { p->maxRecentFiles = p->maxRecentFiles == 3 ? 4 : 3; }, nullptr},
    };
    for (const tCASE& c : cases) {
        s_Questions.clear();
        tPREFS next = g_Prefs;
        c.change(&next);
        (void)ApplyPreferences(&next, &g_Prefs);
        if (!c.notice) {
            EXPECT_TRUE(s_Questions.empty());
        } else {
            ASSERT_EQ(1u, s_Questions.size());
            EXPECT_EQ(0u, s_Questions[0].find(c.notice));
        }
        EXPECT_EQ(0, memcmp(&next, &g_Prefs, sizeof(tPREFS)));
    }
    s_Questions.clear();

    g_Prefs.autoHideDock = 1;
    g_Prefs.dockCollapsed = 1;
    tPREFS next = g_Prefs;
    next.autoHideDock = 0;
    (void)ApplyPreferences(&next, &g_Prefs);
    EXPECT_EQ(0u, g_Prefs.dockCollapsed);
}

// Changed rows and what the running program shows for them at once.
TEST_F(PrefSheetTest, ApplyingRebuildsTheRecentProjectsMenuAndSetsTheWheel)
{
    HMENU file = GetSubMenu(GetMenu(frame_), 0);
    ASSERT_NE(nullptr, file);
    g_Prefs.enableRecentFiles = 1;
    g_Prefs.maxRecentFiles = 4;
    g_Prefs.recentFullPaths = 0;
    RecentFiles_Rebuild(frame_, &g_RecentFiles);
    const std::wstring path = L"C:\\Projects\\Rehearsal.tvp";
    RecentFiles_Add(frame_, path.c_str(), &g_RecentFiles);
    auto itemText = [&] {
        wchar_t text[300] = L"";
        GetMenuStringW(file, ID_FILE_RECENT_FIRST, text, 300, MF_BYCOMMAND);
        return std::wstring(text);
    };
    ASSERT_NE(std::wstring::npos, itemText().find(L"Rehearsal.tvp"));
    EXPECT_EQ(std::wstring::npos, itemText().find(L"Projects")) << "the file name alone";
    tPREFS next = g_Prefs;
    next.recentFullPaths = 1;
    (void)ApplyPreferences(&next, &g_Prefs);
    EXPECT_NE(std::wstring::npos, itemText().find(L"C:\\Projects\\Rehearsal.tvp")) << "the full path at once";
    int entries = 0;
    for (int i = 0; i < GetMenuItemCount(file); ++i)
        entries += GetMenuItemID(file, i) >= ID_FILE_RECENT_FIRST && GetMenuItemID(file, i) < ID_FILE_RECENT_FIRST + 10;
    EXPECT_EQ(1, entries) << "listed once";
    // The kernel's wheel support follows its row.
    next = g_Prefs;
    next.mouseWheel = 1;
    (void)ApplyPreferences(&next, &g_Prefs);
    EXPECT_NE(0, NkWheel_IsEnabled());
    next.mouseWheel = 0;
    (void)ApplyPreferences(&next, &g_Prefs);
    EXPECT_EQ(0, NkWheel_IsEnabled());
    (void)RecentFiles_Remove(frame_, path.c_str(), &g_RecentFiles);
}

// A new external video device reaches control surfaces: the drivers hear one event for it.
TEST_F(PrefSheetTest, ApplyingANewVideoDeviceTellsTheControlSurfaces)
{
    wchar_t path[MAX_PATH];
    ExtCtl_GetDriverFolder(path, MAX_PATH);
    wcscat(path, L"\\extctl_test_driver.dll");
    HMODULE module = LoadLibraryW(path);
    ASSERT_NE(nullptr, module);
    auto stats = reinterpret_cast<PFNTESTDRIVERSTATS>(GetProcAddress(module, "TestDriver_Stats"));
    ASSERT_NE(nullptr, stats);
    CLoopbackSyncEngine engine(L"Video Device Loop");
    ASSERT_NE(nullptr, engine.get());
    const tPREFS saved = g_Prefs;
    g_Prefs.numberOfControlPlugInsAllowed = 6;
    StringFromGUID2(CLSID_TestDriverGood, g_Prefs.controlPlugIn1, 40);
    ExtCtl_Init();
    ExtCtl_Enable(1);
    ASSERT_EQ(1, ExtCtl_GetDeviceCount());
    auto events = [&] {
        tTESTDRIVERSTATS s = {};
        stats(&s);
        return s.nEvents;
    };
    const int32_t before = events();
    tPREFS next = g_Prefs;
    next.maxRecentFiles = next.maxRecentFiles == 3 ? 4 : 3;
    (void)ApplyPreferences(&next, &g_Prefs);
    EXPECT_EQ(before, events()) << "other rows tell the surfaces nothing";
    next = g_Prefs;
    wcscpy(next.videoDeviceClsid, L"{00000000-0000-0000-0000-000000000001}");
    (void)ApplyPreferences(&next, &g_Prefs);
    EXPECT_EQ(before + 1, events());
    ExtCtl_Shutdown();
    g_Prefs = saved;
    FreeLibrary(module);
}

TEST_F(PrefSheetTest, ApplyingTellsTheProjectOfBypassedEffectsAndItsPreviewContextOfItsSettings)
{
    tPROJECT* project = Project_Create();
    ASSERT_NE(nullptr, project);
    tPROJECT* previous = App_SetCurrentProject(project);
    tPREFS next = g_Prefs;
    next.keepBypassedFxRunning = !g_Prefs.keepBypassedFxRunning;
    (void)ApplyPreferences(&next, &g_Prefs);
    EXPECT_EQ(next.keepBypassedFxRunning ? 1 : 0, project->bKeepBypassedFxRunning.load());
    // The preview context takes both settings and is rebuilt once.
    tVIDEORENDERCTX* ctx = Project_GetVideoCtx(project, Project_GetVideoCtxIndex(project, 0));
    ASSERT_NE(nullptr, ctx);
    const LONG builds = ctx->nBuilds.load();
    next = g_Prefs;
    next.pref10180 = 3;
    next.pref10181 = 0;
    (void)ApplyPreferences(&next, &g_Prefs);
    EXPECT_EQ(3, ctx->anPreviewSettings[0]);
    EXPECT_EQ(0, ctx->anPreviewSettings[1]);
    EXPECT_GT(ctx->nBuilds.load(), builds);
    EXPECT_FALSE(Transport_IsSuspended()) << "the transport is resumed";
    // Nothing changed: no rebuild.
    const LONG after = ctx->nBuilds.load();
    next = g_Prefs;
    (void)ApplyPreferences(&next, &g_Prefs);
    EXPECT_EQ(after, ctx->nBuilds.load());
    App_SetCurrentProject(previous);
    Project_Destroy(project);
}

// ---- A video device with property pages of its own ----

struct tPAGESTATS {
    int activations = 0, deactivations = 0, applies = 0, releases = 0, created = 0;
    int objects = 0;
};
tPAGESTATS s_PageStats;

class CTestPropPage final : public IPropertyPage {
public:
    CTestPropPage(int index, bool refuse) : m_index(index), m_refuse(refuse) { ++s_PageStats.created; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IPropertyPage) {
            *out = static_cast<IPropertyPage*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = --m_refs;
        if (!n) {
            ++s_PageStats.releases;
            if (m_site)
                m_site->Release();
            delete this;
        }
        return n;
    }
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override
    {
        if (site)
            site->AddRef();
        if (m_site)
            m_site->Release();
        m_site = site;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL) override
    {
        if (m_refuse)
            return E_FAIL;
        wchar_t text[32];
        swprintf(text, 32, L"Device page %d", m_index + 1);
        m_wnd = CreateWindowExW(0, L"EDIT", text, WS_CHILD | WS_BORDER, rect->left, rect->top,
                                rect->right - rect->left, rect->bottom - rect->top, parent, nullptr, nullptr, nullptr);
        ++s_PageStats.activations;
        return m_wnd ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE Deactivate() override
    {
        if (m_wnd)
            DestroyWindow(m_wnd);
        m_wnd = nullptr;
        ++s_PageStats.deactivations;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override
    {
        wchar_t title[32];
        swprintf(title, 32, L"Settings %d", m_index + 1);
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((wcslen(title) + 1) * sizeof(wchar_t)));
        wcscpy(info->pszTitle, title);
        info->size = SIZE{300, 80 + 20 * m_index};
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        info->dwHelpContext = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown**) override
    {
        s_PageStats.objects = static_cast<int>(count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Show(UINT cmd) override
    {
        if (m_wnd)
            ShowWindow(m_wnd, cmd);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsPageDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Apply() override
    {
        ++s_PageStats.applies;
        m_dirty = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

    // An edit made on the page, as its controls would report it.
    void Edit()
    {
        m_dirty = true;
        if (m_site)
            m_site->OnStatusChange(PROPPAGESTATUS_DIRTY);
    }
    HWND wnd() const { return m_wnd; }

private:
    ULONG m_refs = 1;
    int m_index;
    bool m_refuse;
    bool m_dirty = false;
    IPropertyPageSite* m_site = nullptr;
    HWND m_wnd = nullptr;
};

std::vector<CTestPropPage*> s_LivePages;

// The device's instance: no output of its own, only its pages. Modes: how many pages, the index
// whose creation fails (-1 none), the index that refuses to be shown (-1 none).
class CTestDevice final : public INkVideoDriverInstance, public INkVideoDriverPages {
public:
    int pages = 2, failAt = -1, refuseAt = -1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown) {
            *out = static_cast<INkVideoDriverInstance*>(this);
        } else if (iid == IID_INkVideoDriverPages) {
            *out = static_cast<INkVideoDriverPages*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Open(SIZE, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameBuffer(tNKVIDEOFRAMEBUFFER*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowFrame(const BITMAPINFOHEADER*, const void*, int32_t, double, int32_t) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Probe() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OpenOutput(const BITMAPINFOHEADER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CloseOutput() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SettingsDialog(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SettingsCall(intptr_t, intptr_t) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    uint32_t STDMETHODCALLTYPE GetSettingsSize() override { return 0; }
    HRESULT STDMETHODCALLTYPE GetSettings(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSettings(const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RefreshSettings() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetLatency(int32_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginPlayback() override { return S_OK; }
    int32_t STDMETHODCALLTYPE GetPageCount() override { return pages; }
    HRESULT STDMETHODCALLTYPE CreatePage(int32_t index, IPropertyPage** page) override
    {
        *page = nullptr;
        if (index == failAt)
            return E_FAIL;
        auto* p = new CTestPropPage(index, index == refuseAt);
        s_LivePages.push_back(p);
        *page = p;
        return S_OK;
    }
};

const GUID kTestDevice = {0x5D2A8E41, 0x1C3B, 0x4F7A, {0x9E, 0x62, 0x0B, 0x4D, 0x7C, 0x18, 0xA3, 0x55}};

class VideoDevicePageTest : public PrefSheetTest {
protected:
    void SetUp() override
    {
        PrefSheetTest::SetUp();
        s_PageStats = tPAGESTATS{};
        s_LivePages.clear();
        device_ = new tVIDEODEVICE();
        device_->flags = VIDEODEVF_RENDERED | VIDEODEVF_HOTPLUG | VIDEODEVF_AVAILABLE;
        wcscpy(device_->name, L"Loopback Monitor");
        device_->guid = kTestDevice;
        device_->instance = &instance_;
        savedCount_ = g_VideoDeviceMgr.count;
        savedFirst_ = g_VideoDeviceMgr.entries[0];
        savedCurrent_ = g_VideoDeviceMgr.current;
        g_VideoDeviceMgr.entries[0] = device_;
        g_VideoDeviceMgr.count = 1;
    }
    void TearDown() override
    {
        CloseSheet();
        g_VideoDeviceMgr.entries[0] = savedFirst_;
        g_VideoDeviceMgr.count = savedCount_;
        g_VideoDeviceMgr.current = savedCurrent_;
        delete device_;
        PrefSheetTest::TearDown();
    }
    HWND OpenDevicePage()
    {
        Open(PREFPAGE_VIDEODEVICE);
        return Page(PAGE_VIDEODEVICE);
    }
    bool TabsShown(HWND page) { return IsWindowVisible(GetDlgItem(page, IDC_PREF_DEVICETABS)) != 0; }

    CTestDevice instance_;
    tVIDEODEVICE* device_ = nullptr;
    int32_t savedCount_ = 0, savedCurrent_ = -1;
    tVIDEODEVICE* savedFirst_ = nullptr;
};

TEST_F(VideoDevicePageTest, ChoosingADeviceShowsItsPagesAndApplyReachesThem)
{
    wcscpy(g_Prefs.videoDeviceClsid, L"00000000-0000-0000-0000-000000000000");
    HWND page = OpenDevicePage();
    HWND list = GetDlgItem(page, IDC_PREF_DEVICE);
    ASSERT_EQ(2, SendMessageW(list, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(0, SendMessageW(list, CB_GETCURSEL, 0, 0));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_RECOMPRESS)));
    EXPECT_EQ(0, s_PageStats.created);

    Choose(page, IDC_PREF_DEVICE, 1);
    EXPECT_EQ(2, s_PageStats.created);
    EXPECT_EQ(1, s_PageStats.objects);
    EXPECT_EQ(1, s_PageStats.activations);
    EXPECT_TRUE(TabsShown(page));
    EXPECT_EQ(2, TabCtrl_GetItemCount(GetDlgItem(page, IDC_PREF_DEVICETABS)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_RECOMPRESS)));
    const std::wstring details = Text(page, IDC_PREF_DEVICEDETAILS);
    EXPECT_NE(std::wstring::npos, details.find(L"This device supports recompression"));
    EXPECT_NE(std::wstring::npos, details.find(L"Device connected"));
    // The first property page sits in the host, which sits below the details.
    HWND host = GetDlgItem(page, IDC_PREF_DEVICEHOST);
    ASSERT_NE(nullptr, s_LivePages[0]->wnd());
    EXPECT_EQ(host, GetParent(s_LivePages[0]->wnd()));
    RECT d, h;
    GetWindowRect(GetDlgItem(page, IDC_PREF_DEVICEDETAILS), &d);
    GetWindowRect(host, &h);
    EXPECT_EQ(d.bottom + 12, h.top);
    EXPECT_EQ(80 + 8, h.bottom - h.top);
    Shoot(L"videodevice");

    // The second tab shows the second page (the first is put away).
    HWND tabs = GetDlgItem(page, IDC_PREF_DEVICETABS);
    TabCtrl_SetCurSel(tabs, 1);
    NMHDR n = {tabs, IDC_PREF_DEVICETABS, TCN_SELCHANGE};
    SendMessageW(page, WM_NOTIFY, IDC_PREF_DEVICETABS, reinterpret_cast<LPARAM>(&n));
    Pump();
    EXPECT_EQ(1, s_PageStats.deactivations);
    ASSERT_NE(nullptr, s_LivePages[1]->wnd());
    GetWindowRect(host, &h);
    EXPECT_EQ(100 + 8, h.bottom - h.top);

    s_LivePages[1]->Edit();
    Click(page, IDC_PREF_RECOMPRESS);
    Press(PSBTN_APPLYNOW);
    EXPECT_EQ(1, s_PageStats.applies);
    EXPECT_STREQ(L"5D2A8E41-1C3B-4F7A-9E62-0B4D7C18A355", g_Prefs.videoDeviceClsid);
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_PREF_RECOMPRESS) == BST_CHECKED, g_Prefs.recompressEditedFrames != 0);
    EXPECT_EQ(0, g_VideoDeviceMgr.current) << "the chosen device became current";

    // Default All always ends on "(None)" and lets the pages go.
    Click(page, IDC_PREF_DEVICEDEFAULTALL);
    EXPECT_EQ(0, SendMessageW(list, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(2, s_PageStats.releases);
    EXPECT_FALSE(IsWindowVisible(host));
    Press(PSBTN_OK);
    EXPECT_STREQ(L"00000000-0000-0000-0000-000000000000", g_Prefs.videoDeviceClsid);
    EXPECT_EQ(-1, g_VideoDeviceMgr.current);
}

TEST_F(VideoDevicePageTest, PagesThatFailOrRefuseAreLeftOutAndOnePageShowsNoTabs)
{
    wcscpy(g_Prefs.videoDeviceClsid, L"5D2A8E41-1C3B-4F7A-9E62-0B4D7C18A355");
    struct tCASE {
        int pages, failAt, refuseAt;
        int loaded;
        bool tabs;
    };
    for (const tCASE& c : {tCASE{1, -1, -1, 1, false}, tCASE{3, 1, -1, 1, false}, tCASE{3, 2, -1, 2, true},
                           tCASE{0, -1, -1, 0, false}}) {
        s_PageStats = tPAGESTATS{};
        s_LivePages.clear();
        instance_.pages = c.pages;
        instance_.failAt = c.failAt;
        instance_.refuseAt = c.refuseAt;
        HWND page = OpenDevicePage();
        EXPECT_EQ(1, SendMessageW(GetDlgItem(page, IDC_PREF_DEVICE), CB_GETCURSEL, 0, 0)) << "the stored device";
        EXPECT_EQ(c.loaded, TabCtrl_GetItemCount(GetDlgItem(page, IDC_PREF_DEVICETABS))) << c.pages << c.failAt;
        EXPECT_EQ(c.tabs, TabsShown(page)) << c.pages << c.failAt;
        EXPECT_EQ(c.loaded > 0 ? 1 : 0, s_PageStats.activations);
        CloseSheet();
        EXPECT_EQ(s_PageStats.created, s_PageStats.releases) << "every page is let go";
    }

    // A page that refuses to show leaves the one before it showing.
    s_PageStats = tPAGESTATS{};
    s_LivePages.clear();
    instance_.pages = 2;
    instance_.failAt = -1;
    instance_.refuseAt = 1;
    HWND page = OpenDevicePage();
    HWND tabs = GetDlgItem(page, IDC_PREF_DEVICETABS);
    TabCtrl_SetCurSel(tabs, 1);
    NMHDR n = {tabs, IDC_PREF_DEVICETABS, TCN_SELCHANGE};
    SendMessageW(page, WM_NOTIFY, IDC_PREF_DEVICETABS, reinterpret_cast<LPARAM>(&n));
    Pump();
    EXPECT_EQ(0, TabCtrl_GetCurSel(tabs));
    EXPECT_NE(nullptr, s_LivePages[0]->wnd());
    EXPECT_EQ(2, s_PageStats.activations);

    // A stored device that is not present shows "(None)" and keeps the stored id.
    CloseSheet();
    wcscpy(g_Prefs.videoDeviceClsid, L"11111111-2222-3333-4444-555555555555");
    page = OpenDevicePage();
    EXPECT_EQ(0, SendMessageW(GetDlgItem(page, IDC_PREF_DEVICE), CB_GETCURSEL, 0, 0));
    Press(PSBTN_OK);
    EXPECT_STREQ(L"11111111-2222-3333-4444-555555555555", g_Prefs.videoDeviceClsid);
}

bool s_Seen = false;

// Runs inside the sheet's own loop: a change and OK, as a user makes them.
void CALLBACK ChangeAndOk(HWND, UINT, UINT_PTR, DWORD)
{
    HWND sheet = FindWindowW(nullptr, L"Preferences");
    if (!sheet || s_Seen)
        return;
    s_Seen = true;
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    SetDlgItemTextW(page, IDC_PREF_RECENTCOUNT, L"3");
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
}

// Options > Preferences from the menu opens the sheet in its own loop; a change made there and OK
// reach the live record.
TEST_F(PrefSheetTest, OptionsPreferencesOpensTheSheet)
{
    s_Seen = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ChangeAndOk);
    ASSERT_NE(0u, timer);
    g_Prefs.maxRecentFiles = 6;
    PostMessageW(frame_, WM_COMMAND, ID_OPTIONS_PREFERENCES, 0);
    EXPECT_TRUE(PumpUntil([] { return s_Seen && !FindWindowW(nullptr, L"Preferences"); }));
    KillTimer(nullptr, timer);
    EXPECT_EQ(3u, g_Prefs.maxRecentFiles);
    EXPECT_TRUE(s_Boxes.empty());
}

uint32_t s_SyncWhileOpen;

void CALLBACK NoteSyncAndCancel(HWND, UINT, UINT_PTR, DWORD)
{
    HWND sheet = FindWindowW(nullptr, L"Preferences");
    if (!sheet || s_Seen)
        return;
    s_Seen = true;
    s_SyncWhileOpen = Transport_GetSyncStatus();
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

// While the sheet is open the timecode output and the chase are off; closing it brings both back.
TEST_F(PrefSheetTest, SyncIsSuspendedWhileTheSheetIsOpen)
{
    CLoopbackSyncEngine engine(L"Prefs Loop");
    ASSERT_NE(nullptr, engine.get());
    wcscpy(g_Prefs.mtcOutputDeviceName, L"Prefs Loop");
    wcscpy(g_Prefs.mtcInputDeviceName, L"Prefs Loop");
    Transport_ApplySyncSettings();
    ASSERT_EQ(0, Transport_ToggleMtcOutput());
    ASSERT_EQ(0, Transport_ToggleExternalSync());
    const uint32_t on = static_cast<uint32_t>(SYNCSTATUS_MTCOUT) | static_cast<uint32_t>(MTCCHASE_WAITING);
    ASSERT_EQ(on, Transport_GetSyncStatus());

    s_Seen = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, NoteSyncAndCancel);
    ASSERT_NE(0u, timer);
    PostMessageW(frame_, WM_COMMAND, ID_OPTIONS_PREFERENCES, 0);
    EXPECT_TRUE(PumpUntil([] { return s_Seen && !FindWindowW(nullptr, L"Preferences"); }));
    KillTimer(nullptr, timer);
    EXPECT_EQ(0u, s_SyncWhileOpen);
    EXPECT_EQ(on, Transport_GetSyncStatus());

    EXPECT_EQ(0, Transport_ToggleExternalSync());
    EXPECT_EQ(0, Transport_ToggleMtcOutput());
    EXPECT_EQ(0u, Transport_GetSyncStatus());
    g_Prefs.mtcOutputDeviceName[0] = g_Prefs.mtcInputDeviceName[0] = 0;
}

// The External Control page adds our MIDI surface, keeps its map only when every line is understood,
// and writes the device into the slot fields on Apply; Cancel takes an added device away again.
// Presses OK in a device's "Configure" dialog, from inside its loop.
void CALLBACK AnswerConfigureDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = testdlg::FindThreadDialog(L"Configure Test Surface");
    if (!dialog)
        return;
    KillTimer(nullptr, timer);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// A double click on a device of the External Control page opens its driver's settings.
TEST_F(PrefSheetTest, ADoubleClickOnAControlDeviceOpensItsSettings)
{
    wchar_t path[MAX_PATH];
    ExtCtl_GetDriverFolder(path, MAX_PATH);
    wcscat(path, L"\\extctl_test_driver.dll");
    HMODULE module = LoadLibraryW(path);
    ASSERT_NE(nullptr, module);
    auto stats = reinterpret_cast<PFNTESTDRIVERSTATS>(GetProcAddress(module, "TestDriver_Stats"));
    auto reset = reinterpret_cast<void(WINAPI*)()>(GetProcAddress(module, "TestDriver_Reset"));
    ASSERT_TRUE(stats && reset);
    reset();
    CLoopbackSyncEngine engine(L"Surface Configure Loop");
    ASSERT_NE(nullptr, engine.get());
    g_Prefs.numberOfControlPlugInsAllowed = 6;
    StringFromGUID2(CLSID_TestDriverGood, g_Prefs.controlPlugIn1, 40);
    ExtCtl_Init();
    ASSERT_EQ(1, ExtCtl_GetDeviceCount());
    Open(PREFPAGE_EXTCTL);
    HWND page = Page(PAGE_EXTCTL);
    ASSERT_NE(nullptr, page);
    HWND list = GetDlgItem(page, IDC_PREF_EXTDEVICES);
    ASSERT_EQ(1, ListView_GetItemCount(list));
    RECT row = {};
    ListView_GetItemRect(list, 0, &row, LVIR_LABEL);
    const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    SetTimer(nullptr, 0, 30, AnswerConfigureDialog);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    tTESTDRIVERSTATS s = {};
    stats(&s);
    EXPECT_EQ(1, s.nPageActivates);
    EXPECT_EQ(1, s.nPageApplies);
    EXPECT_EQ(0, s.nPagesLive);
    EXPECT_EQ(1, ListView_GetItemCount(list));
    EXPECT_EQ(0, ListView_GetNextItem(list, -1, LVNI_SELECTED)) << "the row stays selected";
    Press(PSBTN_CANCEL);
    ExtCtl_Shutdown();
    FreeLibrary(module);
}

TEST_F(PrefSheetTest, TheExternalControlPageAddsAndSetsUpTheMidiSurface)
{
    CLoopbackSyncEngine engine(L"Surface Prefs Loop");
    ASSERT_NE(nullptr, engine.get());
    g_Prefs.numberOfControlPlugInsAllowed = 6;
    g_Prefs.controlPlugIn1[0] = 0;
    ExtCtl_Init();
    ASSERT_NE(nullptr, ExtCtl_GetHost());
    while (ExtCtl_GetDeviceCount() > 0)
        (void)ExtCtl_GetHost()->RemoveDevice(0);
    Open(PREFPAGE_EXTCTL);
    HWND page = Page(PAGE_EXTCTL);
    ASSERT_NE(nullptr, page);
    HWND combo = GetDlgItem(page, IDC_PREF_EXTDRIVERS);
    const LRESULT surface =
        SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"Generic MIDI Control Surface"));
    ASSERT_NE(CB_ERR, surface);
    Choose(page, IDC_PREF_EXTDRIVERS, static_cast<int>(surface));
    Click(page, IDC_PREF_EXTADD);
    ASSERT_EQ(1, ExtCtl_GetDeviceCount());
    EXPECT_EQ(1, ListView_GetItemCount(GetDlgItem(page, IDC_PREF_EXTDEVICES)));
    EXPECT_EQ(CB_ERR, SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(L"Generic MIDI Control Surface")))
        << "a driver of one device is offered once";
    EXPECT_TRUE(ApplyEnabled());

    // The ports are chosen from the lists the Sync page offers.
    for (auto [id, syncId] : {std::pair{IDC_PREF_EXTMIDIIN, IDC_PREF_MTCINDEVICE}, std::pair{IDC_PREF_EXTMIDIOUT, IDC_PREF_MTCOUTDEVICE}})
        EXPECT_EQ(ComboRows(Page(PAGE_SYNC), syncId), ComboRows(Page(PAGE_EXTCTL), id)) << id;
    page = Page(PAGE_EXTCTL);
    HWND input = GetDlgItem(page, IDC_PREF_EXTMIDIIN);
    const LRESULT loop = SendMessageW(input, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(L"Surface Prefs Loop"));
    ASSERT_NE(CB_ERR, loop);
    Choose(page, IDC_PREF_EXTMIDIIN, static_cast<int>(loop));
    Type(page, IDC_PREF_EXTMIDIMAP, L"cc 1 7 volume 1\r\n\r\nturn the knob");
    s_Boxes.clear();
    Press(PSBTN_APPLYNOW);
    ASSERT_EQ(1u, s_Boxes.size()) << "the line not understood is named";
    const std::wstring told = s_Boxes[0].detail;
    EXPECT_NE(std::wstring::npos, told.find(L"Line 3")) << "the empty line counts: " << std::string(told.begin(), told.end());
    EXPECT_NE(std::wstring::npos, told.find(L"turn the knob")) << std::string(told.begin(), told.end());
    EXPECT_EQ(0, g_Prefs.controlPlugIn1[0]) << "nothing applied";

    Type(page, IDC_PREF_EXTMIDIMAP, L"cc 1 7 volume 1\r\n\r\nnote 1 94 command Transport.Play\r\n");
    s_Boxes.clear();
    Press(PSBTN_APPLYNOW);
    EXPECT_TRUE(s_Boxes.empty());
    Shoot(L"extctl");
    tEXTCTLMIDISETUP setup;
    ExtCtlMidi_GetSetup(&setup);
    EXPECT_STREQ(L"Surface Prefs Loop", setup.szInput);
    ASSERT_EQ(2, setup.nRows);
    EXPECT_EQ(EXTCTLMAP_COMMAND, setup.aRows[1].nTarget);
    wchar_t want[40];
    StringFromGUID2(CLSID_GenericMidiSurface, want, 40);
    EXPECT_STREQ(want, g_Prefs.controlPlugIn1);

    // Removed with Default All and the sheet cancelled: the applied device comes back from the fields.
    Click(page, IDC_PREF_EXTDEFAULTALL);
    EXPECT_EQ(0, ExtCtl_GetDeviceCount());
    Press(PSBTN_CANCEL);
    EXPECT_EQ(1, ExtCtl_GetDeviceCount());
    ExtCtl_Shutdown();
}

// Looking at the External Control page changes nothing: Apply stays greyed, and every label of the
// page shows its whole text.
TEST_F(PrefSheetTest, VisitingTheExternalControlPageChangesNothingAndItsLabelsFit)
{
    CLoopbackSyncEngine engine(L"Surface Visit Loop");
    ASSERT_NE(nullptr, engine.get());
    ExtCtl_Init();
    Open(PREFPAGE_GENERAL);
    EXPECT_FALSE(ApplyEnabled());
    HWND page = Page(PAGE_EXTCTL);
    ASSERT_NE(nullptr, page);
    EXPECT_FALSE(ApplyEnabled()) << "nothing was changed";
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[32] = L"", text[256] = L"";
        GetClassNameW(child, cls, 32);
        GetWindowTextW(child, text, 256);
        if (_wcsicmp(cls, L"Static") != 0 || !text[0])
            continue;
        RECT r;
        GetClientRect(child, &r);
        RECT need = r;
        HDC dc = GetDC(child);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK);
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        EXPECT_LE(need.bottom - need.top, r.bottom - r.top) << std::string(text, text + wcslen(text)) << " is cut off";
        EXPECT_LE(need.right - need.left, r.right - r.left) << std::string(text, text + wcslen(text)) << " is cut off";
    }
    Press(PSBTN_CANCEL);
    ExtCtl_Shutdown();
}

// The MIDI page's tab names what it holds.
TEST_F(PrefSheetTest, TheMidiPageIsCalledMidiAndSoftSynth)
{
    Open(PREFPAGE_MIDI);
    HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETTABCONTROL, 0, 0));
    wchar_t text[64] = L"";
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    ASSERT_TRUE(TabCtrl_GetItem(tab, PAGE_MIDI, &item));
    EXPECT_STREQ(L"MIDI and Soft Synth", text);
}

} // namespace

// ---- A driver model with a control and a page of its own ----

struct tMODELSTATS {
    int opens = 0, closes = 0, commits = 0, checks = 0;
    DWORD mode = 0;
    bool formatOk = true, openFails = false;
    CTestPropPage* page = nullptr;
};
tMODELSTATS s_Model;

class CTestDriverModel final : public INkDriverModelControl2 {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_INkDriverModelControl2) {
            *out = static_cast<INkDriverModelControl2*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = --m_refs;
        if (!n)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE Open() override
    {
        ++s_Model.opens;
        return s_Model.openFails ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override { ++s_Model.closes; return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMode(DWORD mode) override { s_Model.mode = mode; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPropertyPage(IPropertyPage** page) override
    {
        s_Model.page = new CTestPropPage(0, false);
        *page = s_Model.page;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferTime(int64_t* time) override { *time = 200000; return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckFormat(const WAVEFORMATEX*, wchar_t* name, int32_t capacity) override
    {
        ++s_Model.checks;
        wcsncpy(name, L"Test Interface 8x8", static_cast<size_t>(capacity));
        return s_Model.formatOk ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE Commit() override { ++s_Model.commits; return S_OK; }

private:
    ULONG m_refs = 1;
};

std::vector<std::wstring> s_ModelBoxes;
int RecordModelBox(HWND, UINT, const wchar_t* text)
{
    s_ModelBoxes.push_back(text ? text : L"");
    return IDOK;
}

// Makes the open driver page dirty and presses OK in the advanced dialog, from inside its loop.
void CALLBACK AnswerDriverDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = testdlg::FindThreadDialog(L"Advanced Audio Configuration");
    if (!dialog)
        return;
    KillTimer(nullptr, timer);
    if (s_Model.page)
        s_Model.page->Edit();
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

class DriverModelPageTest : public PrefSheetTest {
protected:
    void SetUp() override
    {
        PrefSheetTest::SetUp();
        s_Model = {};
        s_ModelBoxes.clear();
        tNKDRIVERMODEL m = {};
        m.nType = 11;
        m.nDeviceKind = NKDEVICE_NULL;
        m.nPorts = 3;
        wcscpy(m.szName, L"Test Multichannel Interface");
        const uint32_t masks[3] = {48, 3, 12};   // the pairs out of the usual order
        const wchar_t* labels[3] = {L"Rear 1/2", L"Main 3/4", L"Centre 5/6"};
        auto* control = new CTestDriverModel();
        model_ = Mixer_AddDriverModel(&m, masks, labels, control);
        control->Release();
        ASSERT_GE(model_, 0);
        Frame_SetMsgBoxHook(RecordModelBox);
        project_ = Project_Create();
        previous_ = App_SetCurrentProject(project_);
    }
    void TearDown() override
    {
        PrefSheetTest::TearDown();
        Frame_SetMsgBoxHook(nullptr);
        App_SetCurrentProject(previous_);
        Project_Destroy(project_);
        EXPECT_EQ(S_OK, Mixer_RemoveDriverModel(model_));
    }
    int32_t model_ = -1;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
};

TEST_F(DriverModelPageTest, AFixedPortModelShowsEachPairWhereItsSpeakersAreAndTheAdvancedPageCommits)
{
    Open(PREFPAGE_AUDIODEVICE);
    HWND page = Page(PAGE_AUDIODEVICE);
    ASSERT_GT(SendDlgItemMessageW(page, IDC_PREF_DEVICETYPE, CB_GETCOUNT, 0, 0), model_);
    Choose(page, IDC_PREF_DEVICETYPE, model_);
    for (auto [id, want] : {std::pair{IDC_PREF_FRONTPORT, 1}, {IDC_PREF_REARPORT, 0}, {IDC_PREF_CENTERPORT, 2}}) {
        EXPECT_EQ(want, SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0)) << id;
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    }
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_AUDIOADVANCED))) << "not until the new model is applied";
    Press(PSBTN_APPLYNOW);
    EXPECT_EQ(11, g_Prefs.mixerDriverModel);
    EXPECT_STREQ(L"Main 3/4", g_Prefs.defaultMasterPortLabel);
    EXPECT_EQ(1, g_Prefs.defaultMasterPort);
    EXPECT_EQ(0, g_Prefs.defaultRearPort);
    EXPECT_EQ(2, g_Prefs.defaultCenterPort);
    EXPECT_EQ(1, s_Model.checks) << "the format is checked on apply";
    EXPECT_TRUE(s_ModelBoxes.empty());
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_AUDIOADVANCED)));
    EXPECT_EQ(1u, s_Model.mode) << "asked in the plain mode";

    // The advanced dialog: the device closed around it, reopened after, the dirty page committed.
    const int opens = s_Model.opens, closes = s_Model.closes;
    g_Prefs.closePortsOnFocusLoss = 1;
    SetTimer(nullptr, 0, 30, AnswerDriverDialog);
    Click(page, IDC_PREF_AUDIOADVANCED);
    EXPECT_EQ(closes + 1, s_Model.closes);
    EXPECT_EQ(opens + 1, s_Model.opens);
    EXPECT_EQ(1, s_Model.commits);
    EXPECT_EQ(1, g_Prefs.closePortsOnFocusLoss) << "restored after the dialog";
    EXPECT_TRUE(ApplyEnabled()) << "a committed page marks the sheet changed";

    // A device that cannot play the project's format is named; the device is applied anyway.
    s_Model.formatOk = false;
    Press(PSBTN_APPLYNOW);
    ASSERT_EQ(1u, s_ModelBoxes.size());
    EXPECT_NE(std::wstring::npos, s_ModelBoxes[0].find(L"The device Test Interface 8x8 does not support"));
    EXPECT_EQ(11, g_Prefs.mixerDriverModel);
}

TEST_F(DriverModelPageTest, TheBuiltInModelsHaveNoControlAndTheirPairsInStreamOrder)
{
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, Mixer_GetDriverModelControl(0, IID_INkDriverModelControl, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_INVALIDARG, Mixer_GetDriverModelControl(model_ + 1, IID_INkDriverModelControl2, &out));
    // The clock model on a six-channel device: its three pairs, then the 5.1 group.
    ASSERT_EQ(S_OK, NkDevice_SetTestChannels(6));
    uint32_t mask = 0;
    for (auto [port, want] : {std::pair{0, 3u}, {1, 12u}, {2, 48u}, {3, 0x3Fu}}) {
        EXPECT_EQ(S_OK, Mixer_GetDriverModelPortMask(1, port, &mask));
        EXPECT_EQ(want, mask) << port;
    }
    EXPECT_EQ(E_INVALIDARG, Mixer_GetDriverModelPortMask(1, 4, &mask));
    ASSERT_EQ(S_OK, NkDevice_SetTestChannels(2));
    EXPECT_EQ(S_OK, Mixer_GetDriverModelControl(model_, IID_INkDriverModelControl2, &out));
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(E_INVALIDARG, Mixer_RemoveDriverModel(0)) << "the built-in models stay";
}

TEST_F(DriverModelPageTest, AModelThatWillNotOpenLeavesTheChoiceAsItWasAndOneThatBuffersShowsItsTime)
{
    tNKDRIVERMODEL m = {};
    m.nType = 3;
    m.nDeviceKind = NKDEVICE_NULL;
    m.nPorts = 1;
    wcscpy(m.szName, L"Test Buffering Interface");
    auto* control = new CTestDriverModel();
    const int32_t buffering = Mixer_AddDriverModel(&m, nullptr, nullptr, control);
    control->Release();
    ASSERT_EQ(model_ + 1, buffering);
    Open(PREFPAGE_AUDIODEVICE);
    HWND page = Page(PAGE_AUDIODEVICE);
    const LRESULT before = SendDlgItemMessageW(page, IDC_PREF_DEVICETYPE, CB_GETCURSEL, 0, 0);
    s_Model.openFails = true;
    Choose(page, IDC_PREF_DEVICETYPE, buffering);
    EXPECT_EQ(before, SendDlgItemMessageW(page, IDC_PREF_DEVICETYPE, CB_GETCURSEL, 0, 0)) << "back on the stored model";
    EXPECT_FALSE(ApplyEnabled());
    s_Model.openFails = false;
    Choose(page, IDC_PREF_DEVICETYPE, buffering);
    EXPECT_EQ(buffering, SendDlgItemMessageW(page, IDC_PREF_DEVICETYPE, CB_GETCURSEL, 0, 0));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_PREF_BUFFERING)));
    EXPECT_EQ(L"0.020", Text(page, IDC_PREF_BUFFERINGTEXT)) << "the device's own 20 ms";
    CloseSheet();
    EXPECT_EQ(S_OK, Mixer_RemoveDriverModel(buffering));
}
