// Selective prerender and print preparation through a real frame: the prerender dialog chooses
// the type and template, a preparing job scans the range behind its progress dialog and queues the
// section renders; a print where most of the range must be rendered asks first.
#include "frame/frame_fixture.h"
#include "message_watch.h"

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <string>
#include <vector>

#include "include/prefs.h"
#include "include/track.h"
#include "media/media.h"
#include "media/video_fixtures.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_media.h"
#include "model/take.h"
#include "model/track.h"
#include "nkfilewrite.h"
#include "render/device_render.h"
#include "render/null_video_fixture.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "include/jobs.h"
#include "render/print_tape.h"
#include "render/render_fixture.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "resources/command_ids.h"
#include "resources/render_res.h"
#include "shell/current_project.h"
#include "video/prerender_cache.h"
#include "video/video_engine.h"

using fixtures::RenderProject;

namespace {

int64_t T(int64_t frame)
{
    return frame * 400000;   // 25 frames a second
}

std::wstring Text(HWND w)
{
    wchar_t text[300] = L"";
    if (w)
        GetWindowTextW(w, text, 300);
    return text;
}

// A second clip at half level over [first, first + count): those frames must be rendered.
void AddHalfLevelOverlay(RenderProject& rp, int64_t first, int64_t count)
{
    tPROJECT* project = rp.project;
    tTRACK* over = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&over, project, TRACKTYPE_VIDEO, 0, L"Over"));
    tMEDIA* media = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, rp.avi.c_str(), &media, 0, nullptr));
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, over, T(first), T(count)));
    tTAKE take{};
    take.nLength = T(count);
    Event_AddTake(project, e, media, &take, 0, 1, 1);
    e->dwFlags &= ~EVF_LOOP;
    Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
    over->block.video.composite.fLevel = 0.5f;
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(over, 1));
}

struct tSEEN {
    bool dialog = false;
    std::wstring title, label;
    std::vector<std::wstring> types;
    std::vector<std::wstring> progressLines;   // each first line the progress dialogs showed
    bool openShown = true;
    bool cancelOnProgress = false;
    bool cancelled = false;
} g_Seen;

// The progress dialog as it is given each line: a job that ends at once is seen all the same.
void WatchProgress(const CWPRETSTRUCT& m)
{
    HWND dlg = RenderProgress_GetDialog();
    if (!msgwatch::IsTextOf(m, dlg, IDC_RP_STATUS))
        return;
    if (g_Seen.progressLines.empty()) {
        const auto shown = [dlg](int id) {
            return (GetWindowLongW(GetDlgItem(dlg, id), GWL_STYLE) & WS_VISIBLE) != 0;
        };
        g_Seen.openShown = shown(IDC_RP_OPEN) || shown(IDC_RP_CLOSEWHENDONE);
    }
    g_Seen.progressLines.push_back(msgwatch::SetText(m));
    if (g_Seen.cancelOnProgress && !g_Seen.cancelled) {
        // The user's Cancel the moment the dialog shows, before the scan can have ended.
        g_Seen.cancelled = true;
        SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    }
}

// The modal Prerender Video dialog: it waits for the user, so a timer's look finds it.
void CALLBACK DrivePrerender(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dlg = FindWindowW(L"#32770", L"Prerender Video");
    if (g_Seen.dialog || !dlg || !GetDlgItem(dlg, IDC_PV_TYPE))
        return;
    g_Seen.dialog = true;
    g_Seen.title = Text(dlg);
    g_Seen.label = Text(GetDlgItem(dlg, IDC_PV_TYPELABEL));
    HWND types = GetDlgItem(dlg, IDC_PV_TYPE);
    const int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
    int avi = -1;
    for (int i = 0; i < count; ++i) {
        wchar_t row[300] = L"";
        SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(row));
        g_Seen.types.push_back(row);
        if (wcsstr(row, L"avi"))
            avi = i;
    }
    SendMessageW(types, CB_SETCURSEL, avi, 0);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_PV_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
    HWND templates = GetDlgItem(dlg, IDC_TP_TEMPLATE);
    const LRESULT row = SendMessageW(templates, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(L"Project Video, Uncompressed, No Audio"));
    if (row >= 0) {
        SendMessageW(templates, CB_SETCURSEL, row, 0);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_TP_TEMPLATE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(templates));
    }
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

// The boxes shown, by their codes (a cancel tells the user so; nothing else may show).
std::wstring Codes(const std::vector<tBOXRECORD>& boxes)
{
    std::wstring out;
    for (const tBOXRECORD& b : boxes) {
        wchar_t code[16];
        _snwprintf(code, 16, L"%08X ", static_cast<unsigned>(b.result));
        out += code + b.detail + L"; ";
    }
    return out;
}

class PrerenderWindow : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_Seen = tSEEN();
        m_timer = SetTimer(nullptr, 0, 20, DrivePrerender);
        ASSERT_TRUE(m_watch.Hooked());
    }
    void TearDown() override
    {
        KillTimer(nullptr, m_timer);
        s_Answer = IDNO;
        App_SetCurrentProject(nullptr);
        FrameTest::TearDown();
    }
    UINT_PTR m_timer = 0;
    msgwatch::CSentMessages m_watch{WatchProgress};
};

TEST_F(PrerenderWindow, TheDialogChoosesTheTypeAndAJobScansAndRendersTheSections)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    wcsncpy(Project_GetPrerenderFolder(rp.project), rp.dir.Root().c_str(), 259);
    AddHalfLevelOverlay(rp, 10, 10);
    PostMessageW(frame_, WM_COMMAND, ID_TOOLS_PRERENDER_VIDEO, 0);
    ASSERT_TRUE(PumpUntil([] { return g_Seen.dialog; }, 30000));
    EXPECT_TRUE(PumpUntil([] { return g_ActiveRenders.load() == 0 && !IsJobRunning(); }, 60000));
    EXPECT_EQ(L"Prerender Video", g_Seen.title);
    EXPECT_EQ(L"&Prerender as:", g_Seen.label);
    for (const std::wstring& t : g_Seen.types)
        EXPECT_EQ(std::wstring::npos, t.find(L"(*.wav")) << "no audio-only type: " << t.c_str();
    ASSERT_FALSE(g_Seen.progressLines.empty()) << "the jobs show their progress";
    EXPECT_EQ(L"Preparing for Selective Render...", g_Seen.progressLines.front());
    EXPECT_FALSE(g_Seen.openShown) << "a preparing job has no file to open";
    const std::vector<std::wstring>& lines = g_Seen.progressLines;
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), L"Rendering Tovin Prerendered Video File 0000.avi"))
        << "and so does the section's render";
    tPRERENDERFILE* entry = PrerenderCache_Lookup(rp.project, T(12));
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(nullptr, PrerenderCache_Lookup(rp.project, T(9)));
    EXPECT_EQ(nullptr, PrerenderCache_Lookup(rp.project, T(20)));
    EXPECT_EQ(1u, fixtures::ListFolder(rp.dir.Root(), L"*Prerendered Video File 0000.avi").size());
    EXPECT_EQ(0, VideoEngine_FrameNeedsRender(rp.project, 12, 0));
    EXPECT_TRUE(s_Boxes.empty()) << Codes(s_Boxes);
}

// The preparing jobs' progress dialog: their title in the first line, nothing to open.
TEST_F(PrerenderWindow, TheProgressDialogOfAPreparingJobShowsItsTitle)
{
    KillTimer(nullptr, m_timer);
    tBGJOB job = {};
    job.title = IDS_PRERENDER_PREPARING;
    job.text = [](tBGJOB* j, wchar_t* buffer, int capacity) {
        WindowHook_LoadString(j->title, buffer, capacity);
    };
    DeviceRender_ProgressUi(g_JobQueue, &job, JOBNOTIFY_BEGINMODAL);
    HWND dlg = RenderProgress_GetDialog();
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ(L"Preparing for Selective Render...", Text(GetDlgItem(dlg, IDC_RP_STATUS)));
    for (int id : {IDC_RP_OPEN, IDC_RP_OPENFOLDER, IDC_RP_CLOSEWHENDONE})
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, id))) << id;
    DeviceRender_ProgressUi(g_JobQueue, &job, JOBNOTIFY_ENDMODAL);
    EXPECT_EQ(nullptr, RenderProgress_GetDialog());
}

// Cancel on the preparing job's progress dialog as it shows: whatever the scan had reached, no
// section is rendered.
TEST_F(PrerenderWindow, CancelDuringTheScanRendersNothing)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    wcsncpy(Project_GetPrerenderFolder(rp.project), rp.dir.Root().c_str(), 259);
    AddHalfLevelOverlay(rp, 0, 25);
    // The prerendered files would be AVI files (peak files come and go beside the media).
    const std::vector<std::wstring> before = fixtures::ListFolder(rp.dir.Root(), L"*.avi");
    g_Seen.cancelOnProgress = true;
    PostMessageW(frame_, WM_COMMAND, ID_TOOLS_PRERENDER_VIDEO, 0);
    ASSERT_TRUE(PumpUntil([] { return g_Seen.dialog; }, 30000));
    EXPECT_TRUE(PumpUntil([] { return g_ActiveRenders.load() == 0 && !IsJobRunning(); }, 60000));
    EXPECT_TRUE(g_Seen.cancelled);
    EXPECT_EQ(nullptr, PrerenderCache_Lookup(rp.project, T(12)));
    EXPECT_EQ(before, fixtures::ListFolder(rp.dir.Root(), L"*.avi"));
    for (const tBOXRECORD& b : s_Boxes)
        EXPECT_EQ(NK_E_CANCELLED, b.result) << Codes(s_Boxes);
}

// The print wizard, Finish at once with the template set up below.
int g_Finished = 0;

void CALLBACK FinishWizard(HWND, UINT, UINT_PTR, DWORD)
{
    HWND sheet = PrintWizard_GetSheet();
    if (!sheet || !PropSheet_GetCurrentPageHwnd(sheet))
        return;
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    if (GetDlgItem(page, IDC_PD_CONTROL)) {
        if (IsDlgButtonChecked(page, IDC_PD_CONTROL) != BST_CHECKED)
            SendMessageW(GetDlgItem(page, IDC_PD_CONTROL), BM_CLICK, 0, 0);
        ++g_Finished;
        PropSheet_PressButton(sheet, PSBTN_FINISH);
    } else {
        if (GetDlgItem(page, IDC_PL_LEADER)) {
            SetDlgItemTextW(page, IDC_PL_PATTERNSECONDS, L"0.08");
            SetDlgItemTextW(page, IDC_PL_LEADER, L"0");
            SetDlgItemTextW(page, IDC_PL_TRAILER, L"0");
        }
        PropSheet_PressButton(sheet, PSBTN_NEXT);
    }
}

TEST_F(PrerenderWindow, APrintOfMostlyRenderedFramesAsksFirst)
{
    fixtures::TempDir drivers;
    ASSERT_TRUE(fixtures::NullVideo_Select(drivers));
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    wcsncpy(Project_GetPrerenderFolder(rp.project), rp.dir.Root().c_str(), 259);
    AddHalfLevelOverlay(rp, 0, 25);
    INkFileIORender* types = Render_GetTypes();
    ASSERT_NE(nullptr, types);
    INkWriteFileClass* cls = nullptr;
    ASSERT_TRUE(SUCCEEDED(types->FindClassByText(L"avi", &cls)) && cls);
    int32_t type = -1, index = -1;
    cls->GetTypeIndex(&type);
    cls->Release();
    tNKCUSTOMTEMPLATE custom = {};
    wcscpy(custom.szName, L"Prepared Print 128x72");
    custom.bVideo = 1;
    custom.nWidth = RenderProject::kWidth;
    custom.nHeight = RenderProject::kHeight;
    custom.dFrameRate = 25.0;
    custom.dPixelAspect = 1.0;
    ASSERT_EQ(S_OK, types->SaveCustomTemplate(type, &custom, &index));
    g_Prefs.dvPrintPrintTemplate = index;
    const UINT_PTR wizard = SetTimer(nullptr, 0, 50, FinishWizard);
    const std::wstring question = L"Over 80% of the selected region has to be rendered.  Do you wish to continue?";

    // No: nothing is rendered or printed, and no error shows. (The device stays loaded from test
    // to test: its last print may be an earlier test's.)
    const int32_t prints = fixtures::NullVideo_PrintStats().starts;
    s_Questions.clear();
    s_Answer = IDNO;
    PostMessageW(frame_, WM_COMMAND, ID_TOOLS_PRINT_TO_TAPE, 0);
    EXPECT_TRUE(PumpUntil([&] { return !s_Questions.empty() && g_ActiveRenders.load() == 0 && !IsJobRunning(); },
                          60000));
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_EQ(question, s_Questions[0]);
    EXPECT_EQ(prints, fixtures::NullVideo_PrintStats().starts) << "nothing printed";
    EXPECT_EQ(nullptr, PrerenderCache_Lookup(rp.project, T(5)));
    EXPECT_TRUE(s_Boxes.empty()) << Codes(s_Boxes);
    s_Boxes.clear();

    // Yes: the sections are rendered at the print's format, then every frame goes out.
    s_Questions.clear();
    s_Answer = IDYES;
    PostMessageW(frame_, WM_COMMAND, ID_TOOLS_PRINT_TO_TAPE, 0);
    EXPECT_TRUE(PumpUntil([&] { return !s_Questions.empty() && g_ActiveRenders.load() == 0 && !IsJobRunning(); },
                          60000));
    KillTimer(nullptr, wizard);
    EXPECT_EQ(1u, s_Questions.size());
    EXPECT_NE(nullptr, PrerenderCache_Lookup(rp.project, T(5)));
    int frames = 0;
    for (const fixtures::tPRINTEDOUTPUT& o : fixtures::NullVideo_Printed())
        frames += o.still < 0 ? 1 : 0;
    EXPECT_EQ(25, frames);
    EXPECT_TRUE(s_Boxes.empty()) << Codes(s_Boxes);
    int64_t start = -1, length = -1;
    const wchar_t* kept = Project_FindTempRender(rp.project, 0, T(25), &start, &length);
    ASSERT_NE(nullptr, kept) << "the print keeps its mix";
    const std::wstring mix = kept;

    // Again, unchanged: the kept mix is printed, nothing is scanned, nothing asked.
    s_Questions.clear();
    const UINT_PTR again = SetTimer(nullptr, 0, 50, FinishWizard);
    PostMessageW(frame_, WM_COMMAND, ID_TOOLS_PRINT_TO_TAPE, 0);
    const int finished = g_Finished;
    EXPECT_TRUE(PumpUntil(
        [&] { return g_Finished > finished && !PrintWizard_GetSheet() && g_ActiveRenders.load() == 0 && !IsJobRunning(); },
        60000));
    KillTimer(nullptr, again);
    EXPECT_TRUE(s_Questions.empty());
    frames = 0;
    for (const fixtures::tPRINTEDOUTPUT& o : fixtures::NullVideo_Printed())
        frames += o.still < 0 ? 1 : 0;
    EXPECT_EQ(25, frames);
    const wchar_t* still = Project_FindTempRender(rp.project, 0, T(25), nullptr, nullptr);
    EXPECT_TRUE(still && mix == still) << "the same file";
    EXPECT_TRUE(s_Boxes.empty()) << Codes(s_Boxes);
    types->DeleteCustomTemplate(type, index);
    types->Release();
}

} // namespace

namespace {

// What the timeline painted while the dialog was up and another program had the front.
struct tWHILEOPEN {
    bool seen = false;
    int released = -1;        // media of the project's events the program let go of
    int paintedOffline = -1;  // events the timeline painted "(Media Offline)"
    int events = -1;
} g_WhileOpen;

int OfflineEventMedia(tPROJECT* p)
{
    int n = 0;
    for (int32_t t = 0; p->pTracks && t < p->pTracks->nCount; ++t) {
        tTRACK* track = static_cast<tTRACK**>(p->pTracks->pItems)[t];
        for (int32_t i = 0; i < Track_GetEventCount(track); ++i) {
            const tEVENT* e = Track_GetEvent(track, i);
            if (e->pActiveTake && e->pActiveTake->pMedia && (e->pActiveTake->pMedia->dwFlags & MEDIAF_OFFLINE))
                ++n;
        }
    }
    return n;
}

void CALLBACK LookWhileOpen(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dlg = FindWindowW(L"#32770", L"Prerender Video");
    if (!dlg || !IsWindowVisible(dlg) || g_WhileOpen.seen)
        return;
    g_WhileOpen.seen = true;
    // Another program takes the front while the dialog is up: the program lets go of its files.
    SendMessageW(g_hFrame, WM_ACTIVATEAPP, FALSE, 0);
    g_WhileOpen.released = OfflineEventMedia(g_CurrentProject);
    tTRACKVIEW* view = g_MainTrackView;
    InvalidateRect(view->hwnd, nullptr, FALSE);
    UpdateWindow(view->hwnd);
    g_WhileOpen.paintedOffline = g_WhileOpen.events = 0;
    if (const tTVDISPLAYLIST* list = view->displayList)
        for (int i = 0; i < list->count; ++i) {
            const tTVDISPLAYITEM& it = list->items[i];
            if ((it.flags & (TVDI_TRACK | TVDI_TRANSITION)) || !it.object)
                continue;
            ++g_WhileOpen.events;
            g_WhileOpen.paintedOffline += (it.flags & TVDI_OFFLINE) != 0;
        }
    SendMessageW(g_hFrame, WM_ACTIVATEAPP, TRUE, 0);
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
}

} // namespace

TEST_F(PrerenderWindow, FilesLetGoOfWhileTheDialogIsOpenAreNotPaintedOffline)
{
    KillTimer(nullptr, m_timer);
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    // The program as it runs for a user: started, in front, letting go of its files while another
    // program is active.
    g_AppFlags |= APPF_INITCOMPLETE | APPF_FOREGROUND;
    const uint32_t closeMedia = g_Prefs.closeMediaWhenInactive;
    g_Prefs.closeMediaWhenInactive = 1;
    ShowWindow(frame_, SW_SHOWNA);
    Pump();
    ASSERT_EQ(0, OfflineEventMedia(rp.project));
    g_WhileOpen = tWHILEOPEN();
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, LookWhileOpen);
    PostMessageW(frame_, WM_COMMAND, ID_TOOLS_PRERENDER_VIDEO, 0);
    EXPECT_TRUE(PumpUntil([] { return g_WhileOpen.seen && !FindWindowW(L"#32770", L"Prerender Video"); }, 30000));
    KillTimer(nullptr, timer);
    g_Prefs.closeMediaWhenInactive = closeMedia;
    EXPECT_GT(g_WhileOpen.released, 0) << "the files were let go of";
    EXPECT_GT(g_WhileOpen.events, 0);
    EXPECT_EQ(0, g_WhileOpen.paintedOffline) << "media let go of for a while are not offline";
    // Back in front, the files are open again.
    EXPECT_TRUE(PumpUntil([&] { return OfflineEventMedia(rp.project) == 0; }, 30000));
    EXPECT_TRUE(s_Boxes.empty()) << Codes(s_Boxes);
}

// A file that went away meanwhile is offline when the program is in front again.
TEST_F(PrerenderWindow, AFileGoneWhileLetGoOfIsPaintedOfflineOnReturn)
{
    KillTimer(nullptr, m_timer);
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    tMEDIA* media = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_Find(MediaPool_GetAppPool(), rp.avi.c_str(), &media));
    ASSERT_NE(nullptr, media);
    ASSERT_EQ(NK_S_OK, MediaPool_CloseAllFiles(MediaPool_GetAppPool()));
    EXPECT_EQ(MEDIAF_OFFLINE | MEDIAF_RELEASED, media->dwFlags & (MEDIAF_OFFLINE | MEDIAF_RELEASED));
    const std::wstring moved = rp.avi + L".away";
    ASSERT_TRUE(MoveFileW(rp.avi.c_str(), moved.c_str()));
    (void)Media_Reopen(media, 0);
    EXPECT_EQ(static_cast<uint32_t>(MEDIAF_OFFLINE), media->dwFlags & (MEDIAF_OFFLINE | MEDIAF_RELEASED))
        << "missing now: offline for a reason of its own";
    ASSERT_TRUE(MoveFileW(moved.c_str(), rp.avi.c_str()));
    EXPECT_EQ(NK_S_OK, Media_Reopen(media, 0));
    EXPECT_EQ(0u, media->dwFlags & (MEDIAF_OFFLINE | MEDIAF_RELEASED));
}
