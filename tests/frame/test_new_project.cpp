// File New, File Close and File > Import Media through a real frame: the New Project sheet driven
// with messages makes a project of the chosen settings, Cancel keeps the project, Close leaves an
// empty one, and imported media join the pool. With TOVIN_PROJPROPS_SHOT naming a folder, a
// picture of the New Project sheet is written there.
#include "frame_fixture.h"

#include <commctrl.h>
#include <stdlib.h>
#include <wchar.h>

#include <functional>
#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "include/track.h"
#include "media/media.h"
#include "model/project.h"
#include "model/project_summary.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nkdib.h"
#include "persist/autosave.h"
#include "persist/persist.h"
#include "persist/project_props.h"
#include "persist/undo_buffer.h"
#include "persist/video_templates.h"
#include "resources/command_ids.h"
#include "resources/persist_res.h"
#include "shell/current_project.h"
#include "thread_dialog.h"

namespace {

// WithDialog leaves its action, title and result here because a timer procedure gets no pointer of
// the caller's own. There is one set for the whole program, so only one dialog can be driven at a
// time.
std::function<void(HWND)> s_Act;
const wchar_t* s_Title = nullptr;
bool s_Acted = false;

// Zero means that no guard is pending. Drive sets it, and CloseIfOpen or WithDialog puts it back
// to zero.
UINT_PTR s_CloseTimer = 0;

void CALLBACK CloseIfOpen(HWND, UINT, UINT_PTR id, DWORD)
{
    // Timers repeat, so the guard ends itself first and fires only once.
    KillTimer(nullptr, id);
    s_CloseTimer = 0;
    // An action that stopped half way (a failed assertion) leaves its dialog: it is closed.
    if (HWND dialog = testdlg::FindThreadDialog(s_Title))
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// Runs every 30 ms from the dialog's own message loop and does nothing until a window of the
// wanted title exists.
void CALLBACK Drive(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = testdlg::FindThreadDialog(s_Title);
    if (!dialog)
        return;
    // Ended before the action runs: actions pump messages through GoTo, and a timer still running
    // would start the same action again inside itself.
    KillTimer(nullptr, id);
    s_Acted = true;
    // Set before the action, since a failed ASSERT returns from the action without pressing a
    // button. The dialog would then stay up and the SendMessageW in WithDialog would not return;
    // after 30 seconds the guard cancels it.
    s_CloseTimer = SetTimer(nullptr, 0, 30000, CloseIfOpen);
    s_Act(dialog);
}

// Sends the command to the frame and runs the action on the dialog of that title once it shows.
void WithDialog(HWND frame, int command, const wchar_t* title, std::function<void(HWND)> act)
{
    s_Act = std::move(act);
    s_Title = title;
    s_Acted = false;
    // Must be set before the command is sent: the call below returns only once the dialog has
    // closed, so the timer is the way in while it is open.
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, Drive);
    SendMessageW(frame, WM_COMMAND, command, 0);
    // Matters when the dialog never showed. Drive has then not ended its timer, and s_Acted is
    // still false for the test to check.
    KillTimer(nullptr, timer);
    // The guard belongs to this dialog alone: left running it would close the next test's.
    if (s_CloseTimer)
        KillTimer(nullptr, s_CloseTimer);
    s_CloseTimer = 0;
}

// Handles what is already queued and returns without waiting for more.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Selects a page by its index and returns the page's window, which is the parent of the controls
// that Choose and Click look up. The messages are pumped first so that the page change has settled
// before a control is touched.
HWND GoTo(HWND sheet, int index)
{
    PropSheet_SetCurSel(sheet, nullptr, index);
    Pump();
    return PropSheet_GetCurrentPageHwnd(sheet);
}

void Choose(HWND page, int id, int item)
{
    HWND combo = GetDlgItem(page, id);
    SendMessageW(combo, CB_SETCURSEL, item, 0);
    // CB_SETCURSEL sends no notification, so the page would not learn of the choice without this
    // one. It is sent, not posted, so the page has dealt with it when Choose returns.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void Click(HWND page, int id)
{
    // CheckDlgButton only changes the mark. The click notification has to follow by hand, as with
    // the combo box in Choose.
    CheckDlgButton(page, id, BST_CHECKED);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}

void Shot(HWND window, const char* name)
{
    const char* folder = getenv("TOVIN_PROJPROPS_SHOT");
    if (!folder || !*folder)
        return;
    // The picture is copied from the screen, so the window has to be on top and painted to the
    // last child before BitBlt, or whatever covers it would be in the picture.
    SetWindowPos(window, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r;
    GetWindowRect(window, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so the old one
    // goes back first.
    SelectObject(mem, old);
    BITMAPINFOHEADER* dib = NkDibCreate32(width, height);
    GetDIBits(mem, bitmap, 0, height, NkDibGetBits(dib), reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
    const std::string path = std::string(folder) + "\\" + name + ".png";
    EXPECT_EQ(0, NkSaveDiskPngDib(std::wstring(path.begin(), path.end()).c_str(), dib, nullptr, nullptr, nullptr));
    NkDibFree(dib, 0);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

struct tVIDEO {
    SIZE size;
    tVIDEOFORMATDESC timing;
};

// Reads the picture size and timing from the project's video context at index 0, gathered in one
// value so that a test can compare them with a template row.
tVIDEO VideoOf(tPROJECT* p)
{
    tVIDEO v = {};
    VideoCtx_GetFormat(p, Project_GetVideoCtxIndex(p, 0), nullptr, &v.timing, &v.size);
    return v;
}

int32_t TrackCount(tPROJECT* p)
{
    return Project_GetTracks(p)->nCount;
}

// Each test starts with a current project that has one audio track and unsaved changes. The
// changes make the commands ask about saving, and the track tells the projects apart: the old one
// counts 1, a new one 0.
class NewProjectTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The whole structure is copied because a test may store new defaults. TearDown puts it
        // back, so the next test starts from the same preferences.
        prefs_ = g_Prefs;
        first_ = Project_Create();
        ASSERT_NE(nullptr, first_);
        App_SetCurrentProject(first_);
        tTRACK* track = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&track, first_, TRACKTYPE_AUDIO, -1, L"Old"));
        Project_SetDirtyFlag(first_, 1);
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
    }
    void TearDown() override
    {
        g_Prefs = prefs_;
        // The current project is destroyed, not first_, since File New and File Close may have put
        // another in its place. It stops being the current one before it is destroyed, so the
        // application never points at a dead project.
        tPROJECT* current = g_CurrentProject;
        App_SetCurrentProject(nullptr);
        if (current)
            Project_Destroy(current);
        FrameTest::TearDown();
    }

    // The project SetUp made. A test clears it once a command has replaced that project, as the
    // pointer must not be used after that.
    tPROJECT* first_ = nullptr;
    tPREFS prefs_;
};

} // namespace

TEST_F(NewProjectTest, FileNewThroughTheSheetMakesAProjectOfTheChosenSettings)
{
    s_Answer = IDNO;   // the changes of the old project are not saved
    bool noApply = false;
    WithDialog(frame_, ID_FILE_NEW, L"New Project", [&](HWND sheet) {
        HWND video = PropSheet_GetCurrentPageHwnd(sheet);
        ASSERT_TRUE(GetDlgItem(video, IDC_PP_TEMPLATE)) << "opens on the Video page";
        Shot(sheet, "new_project");
        Choose(video, IDC_PP_TEMPLATE, 9);            // PAL DV Widescreen
        // Read after a template was chosen, because a change on a page is what would normally
        // enable Apply. It starts as false, so an action that stops early fails the check too.
        noApply = !IsWindowEnabled(GetDlgItem(sheet, 0x3021));
        HWND audio = GoTo(sheet, PROPSPAGE_AUDIO);
        // The item's index is not the stored mode: item 1 is checked below as master mode 2 with 6
        // channels.
        Choose(audio, IDC_PP_MASTERMODE, 1);          // 5.1
        Choose(audio, IDC_PP_RATE, 5);                // 48000
        Choose(audio, IDC_PP_CUTOFF, 0);              // 80
        HWND summary = GoTo(sheet, PROPSPAGE_SUMMARY);
        SetDlgItemTextW(summary, IDC_PP_TITLE, L"Fresh Start");
        // The press is posted to the sheet, so the action returns first and the sheet closes
        // afterwards.
        PropSheet_PressButton(sheet, PSBTN_OK);
    });
    // The sheet closing is not the end of the command: the project is looked at only when no job
    // is running.
    PumpUntil([] { return !IsJobRunning(); });
    EXPECT_TRUE(s_Acted);
    EXPECT_TRUE(noApply) << "the New Project sheet never enables Apply";
    ASSERT_EQ(1u, s_Questions.size()) << "asked about the old project's changes";
    tPROJECT* p = g_CurrentProject;
    ASSERT_NE(first_, p);
    first_ = nullptr;
    EXPECT_EQ(0, TrackCount(p));
    EXPECT_TRUE(p->bUntitled);
    EXPECT_FALSE(Project_IsDirty(p));
    EXPECT_EQ(0u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(p))));
    // The combo box lists the templates in table order, so item 9 chosen above is row 9 here.
    const tVIDEOTEMPLATE& row = g_VideoTemplates[9];
    const tVIDEO v = VideoOf(p);
    EXPECT_EQ(row.nWidth, v.size.cx);
    EXPECT_EQ(row.nHeight, v.size.cy);
    EXPECT_EQ(row.nFieldOrder, v.timing.nCode);
    EXPECT_EQ(row.dPixelAspect, v.timing.dPixelAspect);
    EXPECT_EQ(row.dFrameRate, v.timing.dFrameRate);
    EXPECT_EQ(row.dFrameRate, Project_GetTimeFormat(p)->dFrameRate);
    EXPECT_EQ(2, p->audio.nMasterMode) << "whatever the master-mode preference says";
    EXPECT_EQ(6u, p->audio.dwMasterChannels);
    EXPECT_EQ(48000u, p->audio.dwSampleRate);
    EXPECT_EQ(80, Project_GetLowPassSettings(p)->nCutoffHz) << "kept without being stored as a default";
    EXPECT_STREQ(L"Fresh Start", Summary_GetItem(Project_GetSummary(p), SUMMARY_ID('I', 'N', 'A', 'M')));
    // Compared with the copy from SetUp: the sheet chose 5.1 without ticking the defaults box, so
    // the preference must be as before.
    EXPECT_EQ(1, prefs_.masterMode == g_Prefs.masterMode ? 1 : 0) << "nothing stored as a default";
    // The application's time format follows the new project, although the preferences stay as they
    // were.
    EXPECT_EQ(row.dFrameRate, g_AppTimeFormat.dFrameRate);
}

TEST_F(NewProjectTest, TheSheetCanStoreItsSettingsForEveryNewProject)
{
    s_Answer = IDNO;
    WithDialog(frame_, ID_FILE_NEW, L"New Project", [&](HWND sheet) {
        HWND video = PropSheet_GetCurrentPageHwnd(sheet);
        Choose(video, IDC_PP_TEMPLATE, 17);            // HD 1080-24p
        HWND audio = GoTo(sheet, PROPSPAGE_AUDIO);
        Choose(audio, IDC_PP_MASTERMODE, 1);
        // This box makes the difference from the test before: with it ticked, OK also writes the
        // choices to g_Prefs.
        Click(audio, IDC_PP_DEFAULTS);
        PropSheet_PressButton(sheet, PSBTN_OK);
    });
    PumpUntil([] { return !IsJobRunning(); });
    EXPECT_EQ(2, g_Prefs.masterMode);
    EXPECT_EQ(1920, g_Prefs.defVidRenderWidth);
    // The rate is 24000 / 1001, about 23.976, and is compared exactly, so a rounded 23.976 would
    // fail.
    EXPECT_EQ(24000.0 / 1001.0, g_Prefs.defaultFrameRate);
    // File Close now starts with those settings.
    SendMessageW(frame_, WM_COMMAND, ID_FILE_CLOSE, 0);
    PumpUntil([] { return !IsJobRunning(); });
    EXPECT_EQ(1920, VideoOf(g_CurrentProject).size.cx);
    EXPECT_EQ(2, g_CurrentProject->audio.nMasterMode);
    first_ = nullptr;
}

TEST_F(NewProjectTest, CancellingTheSheetOrTheQuestionKeepsTheProject)
{
    s_Answer = IDNO;
    WithDialog(frame_, ID_FILE_NEW, L"New Project", [&](HWND sheet) {
        // A choice is made first, so that Cancel has something to throw away.
        Choose(PropSheet_GetCurrentPageHwnd(sheet), IDC_PP_TEMPLATE, 0);
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_TRUE(s_Acted);
    EXPECT_EQ(first_, g_CurrentProject);
    EXPECT_EQ(1, TrackCount(first_));
    // Cancel asked whether to save: nothing happens at all.
    s_Questions.clear();
    // The list was emptied above, so the count of 1 below belongs to File Close alone.
    s_Answer = IDCANCEL;
    SendMessageW(frame_, WM_COMMAND, ID_FILE_CLOSE, 0);
    EXPECT_EQ(1u, s_Questions.size());
    EXPECT_EQ(first_, g_CurrentProject);
    EXPECT_TRUE(Project_IsDirty(first_));
    EXPECT_TRUE(s_Boxes.empty()) << "a cancel is no failure";
}

TEST_F(NewProjectTest, FileCloseLeavesAnEmptyProjectOfTheDefaults)
{
    // Gives the old project a name that could show in the title, or the title check at the end
    // would prove nothing.
    ASSERT_EQ(NK_S_OK, Project_SetPathName(first_, L"C:\\songs\\old.tov"));
    s_Answer = IDNO;
    SendMessageW(frame_, WM_COMMAND, ID_FILE_CLOSE, 0);
    PumpUntil([] { return !IsJobRunning(); });
    // The first box is read only when there is one, because the message is built from s_Boxes[0].
    EXPECT_TRUE(s_Boxes.empty()) << (s_Boxes.empty() ? 0 : s_Boxes[0].result);
    tPROJECT* p = g_CurrentProject;
    ASSERT_NE(first_, p) << "File Close makes a new project";
    first_ = nullptr;
    EXPECT_EQ(0, TrackCount(p));
    EXPECT_TRUE(p->bUntitled);
    EXPECT_FALSE(Project_IsDirty(p));
    // No sheet is shown here, so the expected values come from the preferences and not from a
    // template row.
    EXPECT_EQ(g_Prefs.defVidRenderWidth, VideoOf(p).size.cx);
    EXPECT_EQ(g_Prefs.projectSampleRate, p->audio.dwSampleRate);
    EXPECT_EQ(0u, p->dwFlags & PRJF_RECORDFOLDERCHANGED) << "the folder is not confirmed without the sheet";
    wchar_t title[300] = L"";
    GetWindowTextW(frame_, title, 300);
    EXPECT_EQ(nullptr, wcsstr(title, L"old.tov")) << "the title names the new project";
}

TEST_F(NewProjectTest, ImportMediaAddsTheChosenFilesToThePool)
{
    fixtures::TempDir dir;
    fixtures::WavSpec spec;
    spec.frames = 4410;
    const std::wstring wav = dir.Path(L"import me.wav");
    fixtures::WriteWav(wav, spec);
    WithDialog(frame_, ID_FILE_IMPORT_MEDIA, L"Import Media", [&](HWND dialog) {
        // The file name box can have either of two ids in the Open dialog, so the second is tried
        // when the first is not there.
        HWND name = GetDlgItem(dialog, 1148);
        if (!name)
            name = GetDlgItem(dialog, 1152);
        ASSERT_NE(nullptr, name) << "the file name box";
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wav.c_str()));
        // Posted so that the action returns before the dialog starts to close.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    PumpUntil([] { return !IsJobRunning(); });
    EXPECT_TRUE(s_Acted) << "the Open dialog titled Import Media";
    EXPECT_EQ(first_, g_CurrentProject);
    // The search gives the end node when the path is not in the pool, so any other node means that
    // it was found.
    EXPECT_NE(MediaPool_FindNode(&first_->mediaPool, wav.c_str()), MediaPool_EndNode(&first_->mediaPool))
        << "the media joined the project's pool";
    // The one track is the one SetUp made.
    EXPECT_EQ(1, TrackCount(first_)) << "nothing was put on the timeline";
    EXPECT_TRUE(s_Boxes.empty()) << std::hex << (s_Boxes.empty() ? 0 : s_Boxes[0].result) << " "
                                 << (s_Boxes.empty() ? 0 : s_Boxes[0].context);
}
