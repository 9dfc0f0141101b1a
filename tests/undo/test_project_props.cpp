// The Project Properties sheet driven as a user drives it: pages chosen, controls set, Apply, OK
// and Cancel pressed; what reaches the project, the one undo step an opening makes and its undo
// byte for byte, the video templates, and the settings stored for new projects. With
// TOVIN_PROJPROPS_SHOT naming a folder, a picture of each page is written there.
#include "undo_harness.h"

#include <commctrl.h>
#include <stdlib.h>
#include <wchar.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/project_summary.h"
#include "model/track.h"
#include "model/track_motion.h"
#include "model/video_ctx.h"
#include "nkdib.h"
#include "nkmetric.h"
#include "persist/new_project.h"
#include "persist/project_props.h"
#include "persist/undo_ids.h"
#include "persist/video_templates.h"
#include "resources/persist_res.h"
#include "thread_dialog.h"

using namespace undotest;

namespace {

// The tests use a settings store under a name of their own; SetUp and TearDown delete it, so
// nothing carries over from one test to the next.
const wchar_t kStoreRoot[] = L"TovinTestProjectProps";
const uint32_t kStoreVersion = 0x5000086;

// A timer procedure gets no pointer of the caller's, so WithSheet passes the action to Drive
// through this variable. The sheet's other answers travel the same way.
std::function<void(HWND)> s_Act;
// Tells whether the sheet came up and the action was started; the action's own checks prove
// nothing if it did not run.
bool s_Acted = false;
// The texts of the message boxes, in the order they were asked for. Tests clear it before a step
// whose boxes they count.
std::vector<std::wstring> s_Boxes;
// What RecordBox answers for the user; a test sets it before the command that will ask.
int s_Answer = IDOK;

UINT_PTR s_CancelTimer = 0;

// A guard against a sheet that would stay open and block the run. Windows timers repeat, so it
// first ends its own.
void CALLBACK CancelIfOpen(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    s_CancelTimer = 0;
    // An action that stopped half way (a failed assertion) leaves the sheet: it is closed.
    if (HWND sheet = testdlg::FindThreadDialog(nullptr))
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
}

// Runs every 30 ms until a sheet with one of the two titles is there, then hands it to the action
// once. The timer must end before the action starts: an action that handles messages could
// otherwise be entered a second time.
void CALLBACK Drive(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND sheet = testdlg::FindThreadDialog(L"Project Properties");
    if (!sheet)
        sheet = testdlg::FindThreadDialog(L"New Project");
    if (!sheet)
        return;
    KillTimer(nullptr, id);
    s_Acted = true;
    // Started before the action, because a failed ASSERT returns from the action early and leaves
    // the sheet open. After 30 s the guard then presses Cancel. With no window given, SetTimer
    // picks the timer's number itself.
    s_CancelTimer = SetTimer(nullptr, 0, 30000, CancelIfOpen);
    s_Act(sheet);
}

// Stands in for the message box, so that no real box waits for a user.
int RecordBox(HWND, UINT, const wchar_t* text)
{
    s_Boxes.push_back(text ? text : L"");
    return s_Answer;
}

// Opens the sheet on the page and runs the action on it once it shows; the sheet's answer.
int WithSheet(tPROJECT* p, int page, std::function<void(HWND)> act)
{
    s_Act = std::move(act);
    s_Acted = false;
    // The timer has to exist before the sheet is shown: ProjectProps_Show returns when the sheet
    // is closed, and until then the sheet's own message loop is what calls Drive.
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, Drive);
    const int result = ProjectProps_Show(nullptr, page, nullptr, p);
    // Needed when the sheet never opened, as Drive has then not ended its timer.
    KillTimer(nullptr, timer);
    // The guard belongs to this sheet alone: left running it would cancel the next test's.
    if (s_CancelTimer)
        KillTimer(nullptr, s_CancelTimer);
    s_CancelTimer = 0;
    // The tests expect 1 when something was applied, and 0 after Cancel as well as after OK with
    // nothing changed.
    return result;
}

// The sheet's buttons post their commands: what is waiting is handled.
void Pump()
{
    // Takes messages until the queue is empty and does not wait for later ones.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Apply pressed and handled.
void Apply(HWND sheet)
{
    // The press is only posted, so without handling the queue a check right after it would still
    // see the project as it was before.
    PropSheet_PressButton(sheet, PSBTN_APPLYNOW);
    Pump();
}

HWND Page(HWND sheet)
{
    return PropSheet_GetCurrentPageHwnd(sheet);
}

// Shows the page (by its position in the sheet) and answers its window.
HWND GoTo(HWND sheet, int index)
{
    // A property sheet creates a page's window when the page is first shown, so controls of
    // another page can be reached only after going there.
    PropSheet_SetCurSel(sheet, nullptr, index);
    return Page(sheet);
}

// CB_SETCURSEL does not notify the parent, so the page would not learn of the choice. The
// notification a user's choice causes is sent by hand.
void Choose(HWND page, int id, int item)
{
    HWND combo = GetDlgItem(page, id);
    SendMessageW(combo, CB_SETCURSEL, item, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// CheckDlgButton changes just the mark; the BN_CLICKED that follows is what makes the page react.
void Click(HWND page, int id, bool on)
{
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}

// Text typed into a combo's edit and the focus gone elsewhere.
void TypeCombo(HWND page, int id, const wchar_t* text)
{
    // The selection is removed first so that the typed text counts and not the item chosen before.
    // The change and the loss of focus are then reported in the order a user's typing gives.
    HWND combo = GetDlgItem(page, id);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextW(combo, text);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(combo));
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_KILLFOCUS), reinterpret_cast<LPARAM>(combo));
}

// Text typed into an edit and the focus gone elsewhere.
void TypeEdit(HWND page, int id, const wchar_t* text)
{
    // Reports focus, new text and loss of focus in a user's order. Values out of range are
    // corrected by the end of it: 5000 typed as the height reads 2048 afterwards.
    HWND edit = GetDlgItem(page, id);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, EN_SETFOCUS), reinterpret_cast<LPARAM>(edit));
    SetWindowTextW(edit, text);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
}

std::wstring Text(HWND page, int id)
{
    wchar_t text[512] = L"";
    GetDlgItemTextW(page, id, text, 512);
    return text;
}

// CB_GETLBTEXT is not told the size of the buffer, so the item must be shorter than 512
// characters.
std::wstring ComboItem(HWND page, int id, int item)
{
    wchar_t text[512] = L"";
    SendDlgItemMessageW(page, id, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text));
    return text;
}

int ItemCount(HWND page, int id)
{
    return static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCOUNT, 0, 0));
}

// Gives CB_ERR, which is -1, when the list has no selection, as after text was typed.
int Current(HWND page, int id)
{
    return static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0));
}

// Tests compare this number before and after an action to show that no undo step was added.
uint32_t UndoCount(tPROJECT* p)
{
    return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(p)));
}

// A picture of the sheet for the documentation, when TOVIN_PROJPROPS_SHOT names a folder.
void Shot(HWND sheet, const char* name)
{
    // Without the variable nothing is drawn or written, so ordinary runs pass through here at no
    // cost.
    const char* folder = getenv("TOVIN_PROJPROPS_SHOT");
    if (!folder || !*folder)
        return;
    // The picture is copied from the screen, so the sheet is first brought to the top and fully
    // redrawn; windows above it or parts not yet painted would end up in the picture.
    SetWindowPos(sheet, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    UpdateWindow(sheet);
    RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r;
    GetWindowRect(sheet, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // before its pixels are read.
    SelectObject(mem, old);
    BITMAPINFOHEADER* dib = NkDibCreate32(width, height);
    GetDIBits(mem, bitmap, 0, height, NkDibGetBits(dib), reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
    std::string path = std::string(folder) + "\\" + name + ".png";
    // Widens the path byte by byte, which is right for plain ASCII folder names.
    const std::wstring wide(path.begin(), path.end());
    EXPECT_EQ(0, NkSaveDiskPngDib(wide.c_str(), dib, nullptr, nullptr, nullptr)) << path;
    NkDibFree(dib, 0);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

// Summary items are found by four-letter codes, here the RIFF INFO ones for title and artist.
const uint32_t kTitle = SUMMARY_ID('I', 'N', 'A', 'M');
const uint32_t kArtist = SUMMARY_ID('I', 'A', 'R', 'T');

// The preview context's values, as a comparison reads them.
struct tVIDEOVALUES {
    int32_t width, height, field;
    double aspect, rate;
    int32_t quality, blur, deinterlace;
};

// Gathers the values from four calls on the first preview context. The pixel format and the first
// two render options are fetched but left out. The returned list must follow the order of the
// structure's fields.
tVIDEOVALUES VideoOf(tPROJECT* p)
{
    const int32_t index = Project_GetVideoCtxIndex(p, 0);
    tVIDEOFORMATDESC timing = {};
    SIZE size = {};
    int32_t pixel = 0, option1 = 0, blur = 0;
    double option2 = 0;
    VideoCtx_GetFormat(p, index, &pixel, &timing, &size);
    VideoCtx_GetRenderOptions(p, index, &option1, &option2, &blur);
    return {size.cx, size.cy, timing.nCode, timing.dPixelAspect, timing.dFrameRate, VideoCtx_GetQuality(p, index, 1),
            blur, VideoCtx_GetDeinterlaceMethod(p, index)};
}

// The record folder dialog answered once it shows: what it showed, its check box clicked, a button.
struct {
    // tick asks for one click on the check box, onAndOff for two; button is the command that
    // closes the dialog. The test fills this in before it starts the timer.
    bool tick, onAndOff;
    int button;
} s_FolderRow;
std::wstring s_FolderShown;
bool s_FreeShown;

// Waits for the dialog as Drive waits for the sheet, ends its timer, notes what is shown and then
// answers. The notes go to the test through s_FolderShown and s_FreeShown.
void CALLBACK AnswerRecordFolder(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = testdlg::FindThreadDialog(L"Project Recorded Files Folder");
    if (!dlg)
        return;
    KillTimer(nullptr, id);
    wchar_t text[MAX_PATH] = L"";
    GetDlgItemTextW(dlg, IDC_PP_RECFOLDER, text, MAX_PATH);
    s_FolderShown = text;
    GetDlgItemTextW(dlg, IDC_PP_RECFREE, text, MAX_PATH);
    // The amount of free space differs between machines, so just its presence is noted.
    s_FreeShown = text[0] != 0;
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dlg, IDC_RF_NOPROMPT)) << "shown unchecked";
    Shot(dlg, "record_folder");
    HWND box = GetDlgItem(dlg, IDC_RF_NOPROMPT);
    // One click leaves the box checked, two leave it unchecked but touched, none leaves it
    // untouched. The dialog treats the last two differently although they look the same.
    const int clicks = s_FolderRow.tick ? 1 : s_FolderRow.onAndOff ? 2 : 0;
    for (int i = 0; i < clicks; ++i) {
        CheckDlgButton(dlg, IDC_RF_NOPROMPT, i % 2 ? BST_UNCHECKED : BST_CHECKED);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_RF_NOPROMPT, BN_CLICKED), reinterpret_cast<LPARAM>(box));
    }
    // Posted rather than sent, so this procedure returns before the dialog closes.
    PostMessageW(dlg, WM_COMMAND, s_FolderRow.button, 0);
}

// Gives each test an empty template store, a message box that records instead of showing, and its
// own run of the preferences. The latter are copied in SetUp and put back in TearDown, because
// several tests change them.
class ProjectPropsTest : public UndoTest {
protected:
    void SetUp() override
    {
        UndoTest::SetUp();
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        // Removes a store that an interrupted run may have left; the tests count templates from
        // zero.
        NkMetric_DeleteStore(kStoreRoot, kStoreVersion, nullptr);
        ASSERT_EQ(0, NkMetric_Open(&m_store, kStoreRoot, kStoreVersion, nullptr));
        VideoTemplate_SetStore(m_store);
        tPROJPROPSHOOKS hooks = {};
        hooks.pfnMsgBox = RecordBox;
        ProjectProps_SetHooks(&hooks);
        s_Boxes.clear();
        s_Answer = IDOK;
        m_prefs = g_Prefs;
    }
    void TearDown() override
    {
        g_Prefs = m_prefs;
        // The hooks and the template store are withdrawn before the store is closed, so nothing
        // refers to a closed handle.
        ProjectProps_SetHooks(nullptr);
        VideoTemplate_SetStore(nullptr);
        NkMetric_Close(m_store);
        NkMetric_DeleteStore(kStoreRoot, kStoreVersion, nullptr);
        UndoTest::TearDown();
    }
    // Names in the order of the store, whose positions count from 0 without the built-in
    // templates.
    std::vector<std::wstring> UserTemplates()
    {
        std::vector<std::wstring> names;
        for (int32_t n = 0; n < VideoTemplate_Count(); ++n) {
            wchar_t name[VIDEOTEMPLATE_NAMEMAX] = L"";
            EXPECT_TRUE(VideoTemplate_GetName(n, name, VIDEOTEMPLATE_NAMEMAX));
            names.push_back(name);
        }
        return names;
    }

    HNKMETRIC m_store = nullptr;
    tPREFS m_prefs;
};

} // namespace

// The same typed number goes through all three rules. The rows show the limits: rates from 2000 to
// 192000, cutoffs from 20 to 240 and bus counts from 0 to 26, so -5 gives 2000, 20 and 0.
TEST(ProjectAudioRules, TypedValuesAreClampedToTheirRanges)
{
    struct {
        int64_t typed;
        uint32_t rate;
        int32_t cutoff;
        int32_t buses;
    } const cases[] = {
        {1000, 2000, 240, 26}, {-5, 2000, 20, 0}, {0, 2000, 20, 0}, {120, 2000, 120, 26},
        {48000, 48000, 240, 26}, {999999, 192000, 240, 26}, {5, 2000, 20, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rate, ProjectAudio_ClampRate(c.typed)) << c.typed;
        EXPECT_EQ(c.cutoff, ProjectAudio_ClampCutoff(c.typed)) << c.typed;
        EXPECT_EQ(c.buses, ProjectAudio_ClampBusCount(c.typed)) << c.typed;
    }
}

// Other characters are dropped and the digits fill 13 places from the right: 12-34 becomes 1234
// with nine zeros before it. Empty text stays empty, but text without a digit, such as abc, gives
// 13 zeros. The last argument chooses between the stored form (0) and the one with dashes (1).
TEST(ProjectPropsUpc, DigitsFillTheCodeFromTheRight)
{
    struct {
        const wchar_t* typed;
        const wchar_t* stored;
        const wchar_t* shown;
    } const cases[] = {
        {L"12-34", L"0000000001234", L"0-0-0000-00012-3-4"},
        {L"", L"", L""},
        {L"0-1-2345-67890-1-2", L"0123456789012", L"0-1-2345-67890-1-2"},
        {L"99999999999999999", L"9999999999999", L"9-9-9999-99999-9-9"},   // leftover digits dropped
        {L"abc", L"0000000000000", L"0-0-0000-00000-0-0"},
    };
    for (const auto& c : cases) {
        wchar_t out[32];
        ProjectProps_FormatUpc(c.typed, out, 0);
        EXPECT_STREQ(c.stored, out) << c.typed;
        ProjectProps_FormatUpc(c.typed, out, 1);
        EXPECT_STREQ(c.shown, out) << c.typed;
    }
}

// Checks three uses of the built-in table: the names shown, the search for a template by its
// values, and the snapping of rounded numbers to exact ones.
TEST(VideoTemplateTable, BuiltInTemplatesNameTheirValuesAndSnapRates)
{
    wchar_t text[160];
    VideoTemplate_FormatName(&g_VideoTemplates[1], text, 160);
    EXPECT_STREQ(L"NTSC DV (720x480, 29.970 fps)", text);
    VideoTemplate_FormatName(&g_VideoTemplates[19], text, 160);
    EXPECT_STREQ(L"HD 1080-60i (1920x1080, 29.970 fps)", text);
    // The values of PAL DV, which is also entry 8 in the Video page's list. The next record
    // differs from an NTSC DV frame in its square pixels, and that alone leaves it without a
    // match.
    const tVIDEOTEMPLATE pal = VideoTemplate_Make(2, 720, 576, 59.0 / 54.0, 25.0);
    EXPECT_EQ(8, VideoTemplate_FindRecord(&pal, false));
    const tVIDEOTEMPLATE odd = VideoTemplate_Make(2, 720, 480, 1.0, 30000.0 / 1001.0);
    EXPECT_EQ(-1, VideoTemplate_FindRecord(&odd, false));
    // Rounded values snap to the exact fractions: 29.97 to 30000/1001 and 0.90910 to 10/11. 27 is
    // near no known rate, so the call answers 0 and leaves it alone.
    double rate = 29.97, aspect = 0.90910;
    EXPECT_EQ(1, VideoTemplate_SnapFrameRate(&rate));
    EXPECT_EQ(30000.0 / 1001.0, rate);
    EXPECT_EQ(1, VideoTemplate_SnapPixelAspect(&aspect));
    EXPECT_EQ(10.0 / 11.0, aspect);
    rate = 27.0;
    EXPECT_EQ(0, VideoTemplate_SnapFrameRate(&rate));
    EXPECT_EQ(27.0, rate);
}

// Follows three templates through the store: added at the end one by one, read back, found by
// value, and moved down when an earlier one is deleted.
TEST_F(ProjectPropsTest, UserTemplatesAreWrittenListedReadAndDeleted)
{
    EXPECT_EQ(0, VideoTemplate_Count());
    const tVIDEOTEMPLATE a = VideoTemplate_Make(0, 640, 360, 1.0, 25.0);
    const tVIDEOTEMPLATE b = VideoTemplate_Make(1, 1024, 576, 1.0, 50.0);
    const tVIDEOTEMPLATE c = VideoTemplate_Make(2, 800, 600, 1.0, 24.0);
    ASSERT_EQ(NK_S_OK, VideoTemplate_Write(0, L"Web", &a));
    ASSERT_EQ(NK_S_OK, VideoTemplate_Write(1, L"Wide", &b));
    ASSERT_EQ(NK_S_OK, VideoTemplate_Write(2, L"Old", &c));
    EXPECT_EQ((std::vector<std::wstring>{L"Web", L"Wide", L"Old"}), UserTemplates());
    tVIDEOTEMPLATE read = {};
    ASSERT_TRUE(VideoTemplate_Read(1, &read));
    EXPECT_EQ(0, memcmp(&read, &b, sizeof read));
    // With true the search covers the user's templates as well. They are numbered after the
    // built-in ones, so the one at position 2 is VIDEOTEMPLATE_BUILTIN + 2.
    EXPECT_EQ(VIDEOTEMPLATE_BUILTIN + 2, VideoTemplate_FindRecord(&c, true));
    // Deleting moves the later ones down.
    EXPECT_EQ(1, VideoTemplate_Delete(0));
    EXPECT_EQ((std::vector<std::wstring>{L"Wide", L"Old"}), UserTemplates());
    ASSERT_TRUE(VideoTemplate_Read(1, &read));
    EXPECT_EQ(0, memcmp(&read, &c, sizeof read));
    // Two are left, so position 2 is now past the end and reading it fails.
    EXPECT_FALSE(VideoTemplate_Read(2, &read));
    // Without a store there are none, and nothing is written.
    VideoTemplate_SetStore(nullptr);
    EXPECT_EQ(0, VideoTemplate_Count());
    EXPECT_EQ(NK_S_FALSE, VideoTemplate_Write(0, L"Lost", &a));
    VideoTemplate_SetStore(m_store);
    // Taking the store away did not touch its contents: the two templates are there again, and the
    // write made in between is not.
    EXPECT_EQ(2, VideoTemplate_Count());
}

// Changes on two pages, one followed by Apply and the other by OK, must leave a single undo step.
// Some values are typed out of range to show that the stored ones are clamped.
TEST_F(ProjectPropsTest, AudioAndSummaryPagesApplyAsOneUndoStep)
{
    tPROJECT* p = NewProject();
    const uint32_t rate = p->audio.dwSampleRate;
    UndoCase c = {"properties", EDITKIND_PROJECTPROPERTIES, [&](tPROJECT* p) {
        // Both flags start at the opposite of what is expected, so the checks also fail if the
        // action does not get as far as setting them.
        bool applyOn = false, lowPassOn = true;
        const int result = WithSheet(p, PROPSPAGE_AUDIO, [&](HWND sheet) {
            HWND page = Page(sheet);
            ASSERT_TRUE(GetDlgItem(page, IDC_PP_RATE)) << "opens on the Audio page";
            Shot(sheet, "project_properties_audio");
            // Read before 5.1 is chosen, while the project still has its first master mode.
            lowPassOn = IsWindowEnabled(GetDlgItem(page, IDC_PP_LOWPASS));
            SetDlgItemTextW(page, IDC_PP_RATE, L"1000");   // below the lowest rate
            Choose(page, IDC_PP_BITS, 2);                  // 24
            Choose(page, IDC_PP_RESAMPLE, 2);              // Best
            Choose(page, IDC_PP_MASTERMODE, 1);            // 5.1
            Click(page, IDC_PP_LOWPASS, true);
            SetDlgItemTextW(page, IDC_PP_CUTOFF, L"300");
            // 0x3021 is the number Windows gives a property sheet's Apply button.
            applyOn = IsWindowEnabled(GetDlgItem(sheet, 0x3021));
            PropSheet_PressButton(sheet, PSBTN_APPLYNOW);
            HWND summary = GoTo(sheet, PROPSPAGE_SUMMARY);
            ASSERT_TRUE(GetDlgItem(summary, IDC_PP_TITLE));
            SetDlgItemTextW(summary, IDC_PP_TITLE, L"Harbour Lights");
            SetDlgItemTextW(summary, IDC_PP_ARTIST, L"The Quay");
            Shot(sheet, "project_properties_summary");
            PropSheet_PressButton(sheet, PSBTN_OK);
        });
        EXPECT_TRUE(s_Acted);
        EXPECT_EQ(1, result);
        EXPECT_FALSE(lowPassOn) << "the LFE filter is for surround projects only";
        EXPECT_TRUE(applyOn) << "a change enables Apply";
    }};
    c.ownTransaction = true;
    // The low-pass settings are not in the project file: compared beside it.
    c.state = [](tPROJECT* p) {
        // The three settings are packed into bytes, the form in which the harness compares a
        // state.
        const tLOWPASSSETTINGS* lp = Project_GetLowPassSettings(p);
        const int32_t v[3] = {lp->bEnabled, lp->nCutoffHz, lp->nOrder};
        return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v + 3));
    };
    ExpectUndoRedo(p, c);
    // One Undo has to take back the audio and the summary changes together.
    ASSERT_EQ(NK_S_OK, Undo(p));
    EXPECT_EQ(rate, p->audio.dwSampleRate);
    EXPECT_EQ(1, p->audio.nMasterMode);
    EXPECT_EQ(nullptr, Summary_GetItem(Project_GetSummary(p), kTitle));
    ASSERT_EQ(NK_S_OK, Redo(p));
    // The 1000 that was typed came out as 2000, the lowest rate; the cutoff of 300 checked below
    // became 240.
    EXPECT_EQ(2000u, p->audio.dwSampleRate);
    EXPECT_EQ(2000, Project_GetTimeFormat(p)->nSampleRate) << "the ruler counts samples at the new rate";
    EXPECT_EQ(24u, p->audio.dwBitsPerSample);
    // Item 1 of the list is mode 2 in the project, and with it the master has 6 channels.
    EXPECT_EQ(2, p->audio.nMasterMode);
    EXPECT_EQ(6u, p->audio.dwMasterChannels);
    EXPECT_EQ(2, Project_GetResampleQuality(p));
    EXPECT_EQ(1, Project_GetLowPassSettings(p)->bEnabled);
    EXPECT_EQ(240, Project_GetLowPassSettings(p)->nCutoffHz);
    EXPECT_STREQ(L"Harbour Lights", Summary_GetItem(Project_GetSummary(p), kTitle));
    EXPECT_STREQ(L"The Quay", Summary_GetItem(Project_GetSummary(p), kArtist));
    wchar_t text[128] = L"";
    UndoStack_GetTopDescription(UndoBuffer_GetUndoStack(Project_GetUndoManager(p)), 0, text, 128);
    EXPECT_NE(nullptr, wcsstr(text, L"Project Properties Change")) << text;
    Project_Destroy(p);
}

// No other property changes here, so the undo step has to come from the filter settings alone.
// They are not in the saved project, which is why the case compares them through its state
// function.
TEST_F(ProjectPropsTest, LowPassChangesAloneAreOneUndoStep)
{
    tPROJECT* p = NewProject();
    {
        // A surround project, so that the filter can be set.
        tAUDIOPROPS props;
        // The properties are copied first and then two of them changed, so the rest go back in as
        // they were.
        BusModel_CopyProps(p, &props);
        props.nMasterMode = 2;
        props.dwMasterChannels = 6;
        ASSERT_EQ(NK_S_OK, BusModel_ApplyProps(p, &props));
    }
    const tLOWPASSSETTINGS before = *Project_GetLowPassSettings(p);
    UndoCase c = {"low-pass", EDITKIND_PROJECTPROPERTIES, [&](tPROJECT* p) {
        const int result = WithSheet(p, PROPSPAGE_AUDIO, [&](HWND sheet) {
            HWND page = Page(sheet);
            ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_PP_LOWPASS)));
            // The first click sets the opposite of the present state and the second turns the
            // filter on, so the page gets clicks whichever way it started.
            Click(page, IDC_PP_LOWPASS, !before.bEnabled);
            Click(page, IDC_PP_LOWPASS, true);
            Choose(page, IDC_PP_CUTOFF, 0);       // 80, Dolby consumer/DVD
            Choose(page, IDC_PP_LPQUALITY, 2);
            PropSheet_PressButton(sheet, PSBTN_OK);
        });
        EXPECT_EQ(1, result);
        EXPECT_EQ(80, Project_GetLowPassSettings(p)->nCutoffHz);
        EXPECT_EQ(2, Project_GetLowPassSettings(p)->nOrder);
    }};
    c.ownTransaction = true;
    c.state = [](tPROJECT* p) {
        const tLOWPASSSETTINGS* lp = Project_GetLowPassSettings(p);
        const int32_t v[3] = {lp->bEnabled, lp->nCutoffHz, lp->nOrder};
        return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v + 3));
    };
    ExpectUndoRedo(p, c);
    ASSERT_EQ(NK_S_OK, Undo(p));
    // The settings were copied by value before the case, as those in the project change with each
    // step.
    EXPECT_EQ(before.nCutoffHz, Project_GetLowPassSettings(p)->nCutoffHz);
    EXPECT_EQ(before.nOrder, Project_GetLowPassSettings(p)->nOrder);
    Project_Destroy(p);
}

// A recording format the audio device refuses is told in one error box, the transport is stopped
// and the ports are closed on focus loss from then on; the settings are applied all the same.
TEST_F(ProjectPropsTest, ARefusedRecordingFormatIsToldAndTheSettingsApplied)
{
    // The hooks are plain function pointers, so the lambdas cannot capture anything; what they
    // record is kept in static variables. These outlive the test and are cleared at its start and
    // before each row.
    static std::vector<NKRESULT> s_Errors;
    static std::vector<uint32_t> s_Tested;
    static int s_Stops;
    s_Errors.clear();
    s_Tested.clear();
    s_Stops = 0;
    tPROJPROPSHOOKS hooks = {};
    hooks.pfnMsgBox = RecordBox;
    // Plays a device that records any rate except 96000.
    hooks.pfnTestRecordFormat = [](const tAUDIOPROPS* props) -> NKRESULT {
        s_Tested.push_back(props->dwSampleRate);
        return props->dwSampleRate == 96000 ? NK_E_FORMATCONFLICT : NK_S_OK;
    };
    hooks.pfnStopTransport = [] { ++s_Stops; };
    hooks.pfnErrorBox = [](HWND, UINT, int, NKRESULT result) { s_Errors.push_back(result); };
    ProjectProps_SetHooks(&hooks);
    struct Row {
        const char* name;
        const wchar_t* rate;
        bool refused;
    };
    const Row rows[] = {{"a rate the device records", L"48000", false}, {"a rate it refuses", L"96000", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        s_Errors.clear();
        s_Tested.clear();
        s_Stops = 0;
        // Switched off before each row, so that finding it on shows that the refusal of this row
        // did it.
        g_Prefs.closePortsOnFocusLoss = 0;
        tPROJECT* p = NewProject();
        const int result = WithSheet(p, PROPSPAGE_AUDIO, [&](HWND sheet) {
            TypeCombo(Page(sheet), IDC_PP_RATE, r.rate);
            PropSheet_PressButton(sheet, PSBTN_OK);
        });
        EXPECT_EQ(1, result);
        ASSERT_EQ(1u, s_Tested.size()) << "the format is tested once";
        EXPECT_EQ(static_cast<uint32_t>(_wtoi(r.rate)), s_Tested[0]);
        EXPECT_EQ(static_cast<uint32_t>(_wtoi(r.rate)), p->audio.dwSampleRate) << "applied in any case";
        EXPECT_EQ(r.refused ? 1u : 0u, s_Errors.size());
        // EXPECT does not stop the test, so the size is looked at again before the first error is
        // read.
        if (r.refused && !s_Errors.empty()) {
            EXPECT_EQ(NK_E_FORMATCONFLICT, s_Errors[0]);
        }
        EXPECT_EQ(r.refused ? 1 : 0, s_Stops);
        EXPECT_EQ(r.refused ? 1u : 0u, g_Prefs.closePortsOnFocusLoss);
        Project_Destroy(p);
    }
}

// The Project Recorded Files Folder dialog shows the project's folder; OK takes it and confirms it,
// its check box sets "Do not prompt for Record Files Path" only when the user clicked it; Cancel
// changes nothing. Asked before arming only when the folder is unconfirmed or Shift is held.
TEST_F(ProjectPropsTest, TheRecordFolderDialogConfirmsTheFolderAndItsCheckBoxSetsThePreference)
{
    struct Row {
        const char* name;
        int button;
        bool tick;
        uint32_t prefBefore, prefAfter;
        int answer;
    };
    // The two middle rows differ in how the box ends up: one click turns the preference on, two
    // clicks turn it off although the box looks untouched. The last row ticks the box too, but
    // Cancel discards it.
    const Row rows[] = {
        {"OK, box untouched", IDOK, false, 0, 0, 1},
        {"OK, box ticked", IDOK, true, 0, 1, 1},
        {"OK, box clicked on and off", IDOK, false, 1, 0, 1},
        {"Cancel with the box ticked", IDCANCEL, true, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        tPROJECT* p = NewProject();
        wcscpy(p->szRecordFolder, L"C:\\windows\\temp");
        g_Prefs.doNotPromptForRecordFilesPath = r.prefBefore;
        // onAndOff is also true in the row that ticks the box, since its preference changes as
        // well. That does no harm: the dialog's answerer looks at tick first and clicks once.
        s_FolderRow = {r.tick, r.prefBefore != r.prefAfter, r.button};
        s_FolderShown.clear();
        s_FreeShown = false;
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, AnswerRecordFolder);
        EXPECT_EQ(r.answer, ProjectAudio_PromptRecordFolder(p, nullptr));
        KillTimer(nullptr, timer);
        EXPECT_EQ(L"C:\\windows\\temp", s_FolderShown);
        EXPECT_TRUE(s_FreeShown) << "the free space of its drive";
        EXPECT_EQ(r.prefAfter, g_Prefs.doNotPromptForRecordFilesPath);
        // OK answers 1 and marks the folder as confirmed; Cancel answers 0 and leaves the mark
        // unset, so one number serves for both checks.
        EXPECT_EQ(r.answer, Project_IsRecordFolderChanged(p));
        Project_Destroy(p);
    }
    // Whether arming asks: a confirmed folder or the preference skip the dialog unless Shift is held.
    tPROJECT* p = NewProject();
    g_Prefs.doNotPromptForRecordFilesPath = 1;
    // The project is new and its folder unconfirmed, so it is the preference alone that skips the
    // dialog here. Below, the preference is off and the confirmation alone does it.
    EXPECT_EQ(1, ProjectAudio_ConfirmRecordFolder(p, nullptr, 0)) << "the preference says not to ask";
    ASSERT_EQ(NK_S_OK, Project_SetRecordFolderChanged(p));
    g_Prefs.doNotPromptForRecordFilesPath = 0;
    EXPECT_EQ(1, ProjectAudio_ConfirmRecordFolder(p, nullptr, 0)) << "confirmed";
    EXPECT_EQ(0, ProjectAudio_ConfirmRecordFolder(nullptr, nullptr, 0));
    Project_Destroy(p);
}

// A folder chosen on the New Project sheet's Audio page is confirmed in the new project, so that
// arming its tracks does not ask; the defaults alone leave it unconfirmed.
TEST_F(ProjectPropsTest, ARecordFolderChosenForANewProjectIsConfirmed)
{
    g_Prefs.doNotPromptForRecordFilesPath = 0;
    wcscpy(g_Prefs.recordPath, L"C:\\windows");
    // Takes the route of the New Project sheet without its window: defaults into a record, record
    // into the sheet's data, a change there, back into the record and from it into a project.
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "chosen on the sheet" : "the default");
        tNEWPROJECTPROPS record = {};
        ASSERT_EQ(NK_S_OK, NewProjectProps_InitDefaults(&record));
        tPROJPROPSHEET sheet = {};
        sheet.pTarget = &record;
        ASSERT_EQ(1, NewProjectProps_LoadIntoSheet(&record, &sheet));
        if (chosen)
            wcscpy(sheet.szRecordFolder, L"C:\\windows\\temp");
        // Marks the Audio page as applied, as there is no window to do it. It is set in both
        // rounds, so the folder itself makes the difference.
        sheet.bAudioApplied = 1;
        EXPECT_EQ(1, NewProjectProps_ApplyFromSheet(&sheet));
        tPROJECT* p = NewProject();
        NewProjectProps_ApplyToProject(&record, p);
        EXPECT_STREQ(chosen ? L"C:\\windows\\temp" : L"C:\\windows", p->szRecordFolder);
        EXPECT_EQ(chosen ? 1 : 0, Project_IsRecordFolderChanged(p));
        if (chosen) {
            EXPECT_EQ(1, ProjectAudio_ConfirmRecordFolder(p, nullptr, 0)) << "arming does not ask";
        }
        Project_Destroy(p);
        // The sheet's data and the record are freed separately, and the project does not need them
        // any more.
        ProjectProps_Free(&sheet);
        NewProjectProps_Free(&record);
    }
}

TEST_F(ProjectPropsTest, CancelAndUnchangedOkLeaveTheProjectAsItWas)
{
    tPROJECT* p = NewProject();
    // The whole saved project is kept as bytes, so that a change in any stored value shows, not
    // just in those the test touched.
    const std::vector<uint8_t> before = SavedImage(p, m_save);
    const uint32_t undo = UndoCount(p);
    // Cancel after changes on two pages.
    int result = WithSheet(p, PROPSPAGE_SUMMARY, [&](HWND sheet) {
        HWND summary = Page(sheet);
        ASSERT_TRUE(GetDlgItem(summary, IDC_PP_TITLE)) << "opens on the Summary page";
        SetDlgItemTextW(summary, IDC_PP_TITLE, L"Never kept");
        HWND audio = GoTo(sheet, PROPSPAGE_AUDIO);
        Choose(audio, IDC_PP_BITS, 0);
        SetDlgItemTextW(audio, IDC_PP_BUSCOUNT, L"7");
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_TRUE(s_Acted);
    EXPECT_EQ(0, result);
    EXPECT_EQ(undo, UndoCount(p));
    EXPECT_EQ(before, SavedImage(p, m_save));
    // OK with nothing changed, every page visited: nothing applied, no undo step, not modified.
    const int32_t modified = UndoBuffer_GetModifiedCount(Project_GetUndoManager(p));
    result = WithSheet(p, 0, [&](HWND sheet) {
        // Showing a page fills its controls, and that alone must not count as a change by the
        // user.
        for (int i = 0; i < PROPSPAGE_COUNT; ++i)
            GoTo(sheet, i);
        PropSheet_PressButton(sheet, PSBTN_OK);
    });
    EXPECT_TRUE(s_Acted);
    EXPECT_EQ(0, result);
    EXPECT_EQ(undo, UndoCount(p));
    // The modified count is checked beside the undo records, since a project could be marked as
    // changed without a new step.
    EXPECT_EQ(modified, UndoBuffer_GetModifiedCount(Project_GetUndoManager(p)));
    EXPECT_EQ(before, SavedImage(p, m_save));
    EXPECT_EQ(0, VideoTemplate_Count()) << "the project's settings are a built-in template";
    Project_Destroy(p);
}

// The bus count is entered twice within one opening, the second time beyond the limit, together
// with a new sample rate. A single Undo has to give the first count and rate back.
TEST_F(ProjectPropsTest, BusCountChangeIsUndoneWithTheTracks)
{
    tPROJECT* p = NewProject();
    const int32_t buses = p->audio.nBusCount;
    const uint32_t rate = p->audio.dwSampleRate;
    UndoCase c = {"bus count", EDITKIND_PROJECTPROPERTIES, [&](tPROJECT* p) {
        const int result = WithSheet(p, PROPSPAGE_AUDIO, [&](HWND sheet) {
            HWND page = Page(sheet);
            // The rate first ("prml"), then the bus count ("prm " of the block before the sheet).
            Choose(page, IDC_PP_RATE, 5);  // 48000
            PropSheet_PressButton(sheet, PSBTN_APPLYNOW);
            SetDlgItemTextW(page, IDC_PP_BUSCOUNT, L"3");
            PropSheet_PressButton(sheet, PSBTN_APPLYNOW);
            SetDlgItemTextW(page, IDC_PP_BUSCOUNT, L"90");  // beyond the most buses
            PropSheet_PressButton(sheet, PSBTN_OK);
        });
        EXPECT_EQ(1, result);
        // The expected count comes from the clamping function itself, which turns 90 into 26.
        EXPECT_EQ(ProjectAudio_ClampBusCount(90), p->audio.nBusCount);
        EXPECT_EQ(48000u, p->audio.dwSampleRate);
    }};
    c.ownTransaction = true;
    // Bus count and sample rate are compared beside the saved project, as one pair of numbers.
    c.state = [](tPROJECT* p) {
        const int32_t n[2] = {p->audio.nBusCount, static_cast<int32_t>(p->audio.dwSampleRate)};
        return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(n), reinterpret_cast<const uint8_t*>(n + 2));
    };
    ExpectUndoRedo(p, c);
    ASSERT_EQ(NK_S_OK, Undo(p));
    EXPECT_EQ(buses, p->audio.nBusCount);
    EXPECT_EQ(rate, p->audio.dwSampleRate);
    Project_Destroy(p);
}

// A template fills the page first and typed values then replace parts of it, so the result mixes
// both: width and field order of PAL DV, with a height, rate and aspect of the user's own.
TEST_F(ProjectPropsTest, VideoPageTemplateAndTypedValuesReachThePreviewContext)
{
    tPROJECT* p = NewProject();
    const tVIDEOVALUES was = VideoOf(p);
    UndoCase c = {"video", EDITKIND_PROJECTPROPERTIES, [&](tPROJECT* p) {
        const int result = WithSheet(p, PROPSPAGE_VIDEO, [&](HWND sheet) {
            HWND page = Page(sheet);
            ASSERT_TRUE(GetDlgItem(page, IDC_PP_TEMPLATE)) << "opens on the Video page";
            EXPECT_EQ(1, Current(page, IDC_PP_TEMPLATE)) << "the project's settings are NTSC DV";
            EXPECT_EQ(VIDEOTEMPLATE_BUILTIN, ItemCount(page, IDC_PP_TEMPLATE));
            EXPECT_TRUE(GetDlgItem(page, IDC_PP_TEMPLATEBAR)) << "the template toolbar";
            EXPECT_EQ(7, ItemCount(page, IDC_PP_PIXELASPECT)) << "the distinct aspects of the templates";
            EXPECT_EQ(L"1.0000 (Square)", ComboItem(page, IDC_PP_PIXELASPECT, 0));
            EXPECT_EQ(L"29.970 (NTSC)", ComboItem(page, IDC_PP_FRAMERATE, 7));
            Shot(sheet, "project_properties_video");
            // Choosing a template writes its values into the other controls at once, as the next
            // three checks show.
            Choose(page, IDC_PP_TEMPLATE, 8);          // PAL DV
            EXPECT_EQ(L"720", Text(page, IDC_PP_WIDTH));
            EXPECT_EQ(L"576", Text(page, IDC_PP_HEIGHT));
            EXPECT_EQ(L"25.000 (PAL)", Text(page, IDC_PP_FRAMERATE));
            Choose(page, IDC_PP_QUALITY, 3);           // Best
            Choose(page, IDC_PP_MOTIONBLUR, 2);        // Box
            Choose(page, IDC_PP_DEINTERLACE, 1);       // Blend fields
            TypeEdit(page, IDC_PP_HEIGHT, L"5000");    // beyond 2048
            EXPECT_EQ(L"2048", Text(page, IDC_PP_HEIGHT));
            // Typed text is not snapped on this page. The rate stays at exactly 29.97, while the
            // listed NTSC rate is 30000/1001, and the project must receive the former.
            TypeCombo(page, IDC_PP_FRAMERATE, L"29.97");
            EXPECT_EQ(L"29.970000", Text(page, IDC_PP_FRAMERATE)) << "29.97 is no listed rate";
            TypeCombo(page, IDC_PP_PIXELASPECT, L"0.1");   // below 0.5
            PropSheet_PressButton(sheet, PSBTN_OK);
        });
        EXPECT_EQ(1, result);
    }};
    c.ownTransaction = true;
    ExpectUndoRedo(p, c);
    tVIDEOVALUES v = VideoOf(p);
    EXPECT_EQ(720, v.width);
    EXPECT_EQ(2048, v.height);
    EXPECT_EQ(2, v.field);
    // The 0.1 that was typed came out as 0.5, the lowest aspect.
    EXPECT_EQ(0.5, v.aspect);
    EXPECT_EQ(29.97, v.rate);
    EXPECT_EQ(29.97, Project_GetTimeFormat(p)->dFrameRate) << "the ruler follows the video's rate";
    EXPECT_EQ(VIDEOQUALITY_BEST, v.quality);
    EXPECT_EQ(2, v.blur);
    EXPECT_EQ(1, v.deinterlace);
    ASSERT_EQ(NK_S_OK, Undo(p));
    v = VideoOf(p);
    EXPECT_EQ(was.height, v.height);
    EXPECT_EQ(was.rate, v.rate);
    EXPECT_EQ(was.quality, v.quality);
    Project_Destroy(p);
}

// Track motion is laid out in units of the picture's aspect, so a wider frame has to rescale it or
// the track would no longer cover the same part of the picture.
TEST_F(ProjectPropsTest, AWiderFrameRescalesTrackMotionInTheSameUndoStep)
{
    tPROJECT* p = NewProject();
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, p, TRACKTYPE_VIDEO, -1, L"Moved"));
    const double was = VideoCtx_GetDisplayAspect(p, Project_GetVideoCtxIndex(p, 0));
    ASSERT_GT(was, 0);
    tTRACKMOTION* m = &t->block.video.motion;
    ASSERT_TRUE(m->dwFlags & TRKMOTION_PRESENT);
    // The motion's aspect is set to the project's present one, so that the box below and the later
    // rescaling start from the same width.
    m->dOutputAspect = was;
    // In the left half of the picture.
    tBOUNDINGEDITBOX box;
    TrackMotion_GetBoxAt(&box, m, 0, TRACKMOTION_POSITION, 0, 0, 0);
    box.centre.x = -was / 2;
    box.size.x = was / 2;
    TrackMotion_SetBoxAt(m, TRACKMOTION_POSITION, 0, &box, 0);
    // Takes the track as an argument because undo and redo may replace it; the checks find it
    // again as the project's last track.
    auto boxOf = [&](tTRACK* track) {
        tBOUNDINGEDITBOX b;
        TrackMotion_GetBoxAt(&b, &track->block.video.motion, 0, TRACKMOTION_POSITION, 0, 0, 0);
        return b;
    };
    UndoCase c = {"a wider frame", EDITKIND_PROJECTPROPERTIES, [&](tPROJECT* p) {
        EXPECT_EQ(1, WithSheet(p, PROPSPAGE_VIDEO, [&](HWND sheet) {
            TypeEdit(Page(sheet), IDC_PP_WIDTH, L"960");
            PropSheet_PressButton(sheet, PSBTN_OK);
        }));
    }};
    c.ownTransaction = true;
    ExpectUndoRedo(p, c);
    const double now = VideoCtx_GetDisplayAspect(p, Project_GetVideoCtxIndex(p, 0));
    // Just the width changes, from 720 to 960, so the aspect grows by a third. From 4:3, for
    // example, it would become 16:9 and a box centred at -2/3 would move to -8/9.
    EXPECT_NEAR(was * 960 / 720, now, 1e-9);
    // Still the left half of the wider picture.
    box = boxOf(TrackOf(p, p->pTracks->nCount - 1));
    EXPECT_NEAR(-now / 2, box.centre.x, 1e-9);
    EXPECT_NEAR(now / 2, box.size.x, 1e-9);
    EXPECT_DOUBLE_EQ(now, TrackOf(p, p->pTracks->nCount - 1)->block.video.motion.dOutputAspect);
    ASSERT_EQ(NK_S_OK, Undo(p));
    box = boxOf(TrackOf(p, p->pTracks->nCount - 1));
    EXPECT_NEAR(-was / 2, box.centre.x, 1e-9);
    EXPECT_NEAR(was / 2, box.size.x, 1e-9);
    Project_Destroy(p);
}

// The sheet is cancelled at each opening, and still the entry for the project's own settings stays
// in the store.
TEST_F(ProjectPropsTest, UnmatchedSettingsShowAsUntitledUntilTheNextOpening)
{
    tPROJECT* p = NewProject();
    // 720 x 480 with square pixels: no template.
    tVIDEOFORMATDESC timing = {};
    VideoCtx_GetFormat(p, Project_GetVideoCtxIndex(p, 0), nullptr, &timing, nullptr);
    timing.dPixelAspect = 1.0;
    // The present timing is read first and written back with one value changed; the null size
    // leaves the frame at 720 x 480.
    ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_SetFormat(p, Project_GetVideoCtxIndex(p, 0), 0, &timing, nullptr, 0.0)));
    // The second opening meets the entry left by the first and must show one (Untitled), not two.
    for (int opening = 0; opening < 2; ++opening) {
        WithSheet(p, PROPSPAGE_VIDEO, [&](HWND sheet) {
            HWND page = Page(sheet);
            EXPECT_EQ(VIDEOTEMPLATE_BUILTIN + 1, ItemCount(page, IDC_PP_TEMPLATE));
            EXPECT_EQ(VIDEOTEMPLATE_BUILTIN, Current(page, IDC_PP_TEMPLATE));
            EXPECT_EQ(L"(Untitled)", Text(page, IDC_PP_TEMPLATE));
            PropSheet_PressButton(sheet, PSBTN_CANCEL);
        });
        EXPECT_EQ((std::vector<std::wstring>{L"(Untitled)"}), UserTemplates()) << "opening " << opening;
    }
    Project_Destroy(p);
}

// Saves and deletes through the page's commands, with the message boxes answered by RecordBox. The
// last sheets are closed with Cancel, which does not take the template changes back.
TEST_F(ProjectPropsTest, TemplatesAreSavedOverwrittenAndDeletedFromThePage)
{
    tPROJECT* p = NewProject();
    // Both templates start with the same values, so after the overwrite the contents tell the new
    // Lobby from the old one.
    const tVIDEOTEMPLATE other = VideoTemplate_Make(0, 100, 100, 1.0, 10.0);
    ASSERT_EQ(NK_S_OK, VideoTemplate_Write(0, L"Kiosk", &other));
    ASSERT_EQ(NK_S_OK, VideoTemplate_Write(1, L"Lobby", &other));
    WithSheet(p, PROPSPAGE_VIDEO, [&](HWND sheet) {
        HWND page = Page(sheet);
        HWND save = GetDlgItem(page, IDC_PP_TEMPLATEBAR);
        // Sends the page the command that a toolbar button gives.
        auto command = [&](int id) { SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(save)); };
        // A built-in template shown: neither saved under its name nor deleted.
        command(IDC_PP_SAVETEMPLATE);
        command(IDC_PP_DELETETEMPLATE);
        ASSERT_EQ(2u, s_Boxes.size());
        EXPECT_NE(std::wstring::npos, s_Boxes[0].find(L"Can't modify the built-in")) << s_Boxes[0];
        EXPECT_NE(std::wstring::npos, s_Boxes[1].find(L"Can't delete the built-in")) << s_Boxes[1];
        // A new name, typed with leading backslashes, for a frame size of its own.
        TypeEdit(page, IDC_PP_WIDTH, L"1000");
        SetDlgItemTextW(page, IDC_PP_TEMPLATE, L"\\\\Lobby");
        s_Boxes.clear();
        s_Answer = IDOK;
        command(IDC_PP_SAVETEMPLATE);
        ASSERT_EQ(1u, s_Boxes.size()) << "asked to overwrite";
        EXPECT_NE(std::wstring::npos, s_Boxes[0].find(L"Overwrite existing 'Lobby'")) << s_Boxes[0];
        EXPECT_EQ(L"Lobby", Text(page, IDC_PP_TEMPLATE));
        // The total stays the same because the new Lobby took the place of the old one in the
        // list.
        EXPECT_EQ(VIDEOTEMPLATE_BUILTIN + 2, ItemCount(page, IDC_PP_TEMPLATE));
        // The same values under a third name: asked, and declined.
        SetDlgItemTextW(page, IDC_PP_TEMPLATE, L"Hall");
        s_Boxes.clear();
        // The answer now declines, so no template named Hall may appear in the store.
        s_Answer = IDCANCEL;
        command(IDC_PP_SAVETEMPLATE);
        ASSERT_EQ(1u, s_Boxes.size());
        EXPECT_NE(std::wstring::npos, s_Boxes[0].find(L"identical to the user-defined 'Lobby'")) << s_Boxes[0];
        Shot(sheet, "project_properties_video_templates");
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_EQ((std::vector<std::wstring>{L"Kiosk", L"Lobby"}), UserTemplates()) << "the old Lobby gone, the new last";
    tVIDEOTEMPLATE read = {};
    ASSERT_TRUE(VideoTemplate_Read(1, &read));
    EXPECT_EQ(1000, read.nWidth);
    EXPECT_EQ(480, read.nHeight);
    // Deleting the user template shown.
    s_Boxes.clear();
    WithSheet(p, PROPSPAGE_VIDEO, [&](HWND sheet) {
        HWND page = Page(sheet);
        // The user's templates follow the built-in ones in the list, so the first of them has the
        // index VIDEOTEMPLATE_BUILTIN.
        Choose(page, IDC_PP_TEMPLATE, VIDEOTEMPLATE_BUILTIN);   // Kiosk
        EXPECT_EQ(L"100", Text(page, IDC_PP_WIDTH));
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_PP_DELETETEMPLATE, BN_CLICKED), 0);
        // With its template gone the page falls back to the first entry of the list.
        EXPECT_EQ(0, Current(page, IDC_PP_TEMPLATE));
        EXPECT_EQ(VIDEOTEMPLATE_BUILTIN + 1, ItemCount(page, IDC_PP_TEMPLATE));
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    // A user's template is deleted without a question.
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_EQ((std::vector<std::wstring>{L"Lobby"}), UserTemplates());
    Project_Destroy(p);
}

// The page's values reach the project in other forms: the start time as a negative offset, beats
// and note packed into one number, and the tempo limited.
TEST_F(ProjectPropsTest, RulerPageSetsFormatTempoAndSignature)
{
    tPROJECT* p = NewProject();
    // Copied by value, so that the whole structure can be compared after Undo.
    const tTIMEFORMAT was = *Project_GetTimeFormat(p);
    UndoCase c = {"ruler", EDITKIND_PROJECTPROPERTIES, [&](tPROJECT* p) {
        const int result = WithSheet(p, PROPSPAGE_RULER, [&](HWND sheet) {
            HWND page = Page(sheet);
            ASSERT_TRUE(GetDlgItem(page, IDC_PP_TIMEFORMAT)) << "opens on the Ruler page";
            EXPECT_EQ(14, ItemCount(page, IDC_PP_TIMEFORMAT)) << "no Audio CD Time without CD tracks";
            EXPECT_EQ(L"120.000", Text(page, IDC_PP_TEMPO));
            Shot(sheet, "project_properties_ruler");
            Choose(page, IDC_PP_TIMEFORMAT, 1);      // Time
            SetDlgItemTextW(page, IDC_PP_TEMPO, L"300");
            SetDlgItemTextW(page, IDC_PP_BEATS, L"3");
            Choose(page, IDC_PP_BEATNOTE, 3);        // 8th
            SetDlgItemTextW(page, IDC_PP_RULERSTART, L"00:00:10.000");
            PropSheet_PressButton(sheet, PSBTN_OK);
        });
        EXPECT_EQ(1, result);
    }};
    c.ownTransaction = true;
    ExpectUndoRedo(p, c);
    const tTIMEFORMAT* f = Project_GetTimeFormat(p);
    EXPECT_EQ(TIMEFMT_TIME, f->nKind);
    EXPECT_EQ(240.0, f->dTempo) << "tempo is at most 240";
    // The beats are in the upper 16 bits and the note value in the lower ones, so 3/8 is
    // 0x00030008.
    EXPECT_EQ(0x00030008u, f->nTimeSignature);
    // 10 s are 100,000,000 units of 100 ns, stored with a minus sign.
    EXPECT_EQ(-100000000LL, f->nOffset) << "the ruler starts at 10 s";
    ASSERT_EQ(NK_S_OK, Undo(p));
    EXPECT_EQ(0, memcmp(&was, Project_GetTimeFormat(p), sizeof was));
    Project_Destroy(p);
}

// Apply is pressed while the sheet stays open and OK afterwards, and together they must still make
// one undo step.
TEST_F(ProjectPropsTest, AudioCdPageStoresTheCodeAndFirstTrackAsAnUndoStep)
{
    tPROJECT* p = NewProject();
    UndoCase c = {"audio cd", EDITKIND_PROJECTPROPERTIES, [&](tPROJECT* p) {
        const int result = WithSheet(p, PROPSPAGE_CD, [&](HWND sheet) {
            HWND page = Page(sheet);
            ASSERT_TRUE(GetDlgItem(page, IDC_PP_UPC)) << "opens on the Audio CD page";
            EXPECT_EQ(L"1", Text(page, IDC_PP_FIRSTTRACK));
            // Setting an edit's text notifies the page as typing does, so the limits of 1 and 99
            // are enforced at once, without leaving the control.
            SetDlgItemTextW(page, IDC_PP_FIRSTTRACK, L"150");
            EXPECT_EQ(L"99", Text(page, IDC_PP_FIRSTTRACK)) << "at most 99 while typed";
            SetDlgItemTextW(page, IDC_PP_FIRSTTRACK, L"0");
            EXPECT_EQ(L"1", Text(page, IDC_PP_FIRSTTRACK));
            SetDlgItemTextW(page, IDC_PP_FIRSTTRACK, L"7");
            SetDlgItemTextW(page, IDC_PP_UPC, L"12-34");
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, 0x3021))) << "a change enables Apply";
            // The press is handled here, before the action goes on, because the following checks
            // read the project and the page while the sheet is still open.
            Apply(sheet);
            EXPECT_EQ(L"0000000001234", std::wstring(p->cdDisc.szText)) << "applied";
            EXPECT_EQ(L"0-0-0000-00012-3-4", Text(page, IDC_PP_UPC));
            Shot(sheet, "project_properties_audio_cd");
            PropSheet_PressButton(sheet, PSBTN_OK);
        });
        EXPECT_EQ(1, result);
    }};
    c.ownTransaction = true;
    ExpectUndoRedo(p, c);
    EXPECT_STREQ(L"0000000001234", p->cdDisc.szText);
    EXPECT_EQ(7, p->cdDisc.nFirstTrack);
    ASSERT_EQ(NK_S_OK, Undo(p));
    EXPECT_STREQ(L"", p->cdDisc.szText);
    EXPECT_EQ(1, p->cdDisc.nFirstTrack);
    Project_Destroy(p);
}

// Sets a value on four pages with the check box ticked once, then looks for them in the
// preferences and in a project made from these. TearDown puts the preferences back.
TEST_F(ProjectPropsTest, StartAllNewProjectsStoresTheSheetsValuesAsDefaults)
{
    tPROJECT* p = NewProject();
    const int result = WithSheet(p, PROPSPAGE_SUMMARY, [&](HWND sheet) {
        HWND summary = Page(sheet);
        SetDlgItemTextW(summary, IDC_PP_ENGINEER, L"Ada");
        Click(summary, IDC_PP_DEFAULTS, true);
        HWND audio = GoTo(sheet, PROPSPAGE_AUDIO);
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(audio, IDC_PP_DEFAULTS)) << "one check box for every page";
        Choose(audio, IDC_PP_MASTERMODE, 1);
        HWND video = GoTo(sheet, PROPSPAGE_VIDEO);
        // The template gives the expected width, height, field order and rate of 24000/1001
        // checked below.
        Choose(video, IDC_PP_TEMPLATE, 14);      // HD 720-24p
        HWND ruler = GoTo(sheet, PROPSPAGE_RULER);
        Choose(ruler, IDC_PP_TIMEFORMAT, 5);      // Measures & Beats
        PropSheet_PressButton(sheet, PSBTN_OK);
    });
    EXPECT_EQ(1, result);
    EXPECT_STREQ(L"Ada", g_Prefs.summaryEngineer);
    EXPECT_EQ(2, g_Prefs.masterMode);
    EXPECT_EQ(6u, g_Prefs.masterChannels);
    EXPECT_EQ(1280, g_Prefs.defVidRenderWidth);
    EXPECT_EQ(720, g_Prefs.defVidRenderHeight);
    EXPECT_EQ(0, g_Prefs.videoFieldOrder);
    EXPECT_EQ(24000.0 / 1001.0, g_Prefs.defaultFrameRate);
    EXPECT_EQ(static_cast<uint32_t>(TIMEFMT_MEASURES), g_Prefs.defaultTimeFormat);
    // A project made now starts with them.
    tPROJECT* fresh = Project_Create();
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(1280, VideoOf(fresh).width);
    EXPECT_EQ(2, fresh->audio.nMasterMode);
    EXPECT_STREQ(L"Ada", Summary_GetItem(Project_GetSummary(fresh), SUMMARY_ID('I', 'E', 'N', 'G')));
    Project_Destroy(fresh);
    Project_Destroy(p);
}

// The sheet must not even open: the call answers 0 at once, and no timer is running that could
// close a sheet.
TEST_F(ProjectPropsTest, RefusedWhileRecording)
{
    tPROJECT* p = NewProject();
    g_AppFlags |= APPF_RECORDING;
    s_Acted = false;
    EXPECT_EQ(0, ProjectProps_Show(nullptr, 0, nullptr, p));
    // Cleared before the remaining checks, as the flag is global and would make the sheet refuse
    // in later tests too.
    g_AppFlags &= ~APPF_RECORDING;
    EXPECT_FALSE(s_Acted);
    EXPECT_FALSE(ProjectProps_IsOpen());
    Project_Destroy(p);
}
