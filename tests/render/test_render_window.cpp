// Rendering through a real frame: File > Render As opens the Save dialog with the template pane,
// the render runs as a job with its progress dialog, which reaches 100 % and waits to be closed,
// and Cancel stops a render without leaving its file.
#include "frame/frame_fixture.h"
#include "message_watch.h"

#include <windows.h>

#include <string>
#include <vector>

#include "framework/shell_open.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/track.h"
#include "media/media.h"
#include "model/take.h"
#include "model/event.h"
#include "render/render_fixture.h"
#include "include/prefs.h"
#include "nkfilewrite.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "resources/command_ids.h"
#include "resources/render_res.h"
#include "script/script_host.h"
#include "shell/current_project.h"

using fixtures::RenderManager;
using fixtures::RenderProject;

namespace {

const int64_t kSecond = 10000000;

std::wstring Text(HWND wnd)
{
    wchar_t text[600] = L"";
    if (wnd)
        GetWindowTextW(wnd, text, 600);
    return text;
}

// What the progress dialog was told, as it was told it.
struct tSEEN {
    bool complete = false;
    int bar = -1;
    std::wstring status;
    std::wstring cancelLabel;
    std::wstring left;     // "Approximate time left" once complete
    bool shown = false;    // the dialog showed at all
} g_Seen;

void WatchProgress(const CWPRETSTRUCT& m)
{
    HWND dlg = RenderProgress_GetDialog();
    if (!dlg || (m.hwnd != dlg && GetParent(m.hwnd) != dlg))
        return;
    // (It may show itself while it is made, before it is known as the progress dialog.)
    if (IsWindowVisible(dlg))
        g_Seen.shown = true;
    if (g_Seen.complete)
        return;
    if (msgwatch::IsTextOf(m, dlg, IDC_RP_STATUS) || (msgwatch::IsShowing(m) && m.hwnd == dlg)) {
        // An estimate of some time left, as a refresh during the render shows it.
        SetDlgItemTextW(dlg, IDC_RP_LEFT, L"00:00:07");
    } else if (m.message == WM_RENDERPROGRESS_COMPLETE && m.hwnd == dlg) {
        g_Seen.complete = true;
        g_Seen.status = Text(GetDlgItem(dlg, IDC_RP_STATUS));
        g_Seen.left = Text(GetDlgItem(dlg, IDC_RP_LEFT));
        g_Seen.bar = static_cast<int>(SendDlgItemMessageW(dlg, IDC_RP_BAR, WM_USER + 100, 0, 0));
        g_Seen.cancelLabel = Text(GetDlgItem(dlg, IDCANCEL));
        // Close, taken by the loop in which the dialog waits for it.
        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    }
}

class RenderWindow : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_Seen = tSEEN();
        ASSERT_TRUE(m_watch.Hooked());
    }
    void TearDown() override
    {
        App_SetCurrentProject(nullptr);
        FrameTest::TearDown();
    }
    msgwatch::CSentMessages m_watch{WatchProgress};
};

TEST_F(RenderWindow, TheProgressDialogReachesCompleteAndWaitsToBeClosed)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    const std::wstring out = rp.dir.Path(L"waits.avi");
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), L"avi", 0, -1, 0, 1));
    EXPECT_TRUE(PumpUntil([] { return !IsJobRunning(); }, 30000));
    EXPECT_TRUE(g_Seen.complete);
    EXPECT_EQ(100, g_Seen.bar);
    EXPECT_EQ(L"Rendering complete: waits.avi", g_Seen.status);
    EXPECT_EQ(L"00:00:00", g_Seen.left) << "no time is left once the render is complete";
    EXPECT_EQ(L"Close", g_Seen.cancelLabel);
    EXPECT_EQ(nullptr, RenderProgress_GetDialog()) << "gone with the cover";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(out.c_str()));
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_EQ(0, g_ActiveRenders.load());
}

TEST_F(RenderWindow, ARunWithoutTheMainWindowShowsNoProgressDialog)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    struct tNoWindow {
        tNoWindow() { g_AppFlags |= APPF_NOWINDOW; }
        ~tNoWindow() { g_AppFlags &= ~APPF_NOWINDOW; }
    } noWindow;
    const std::wstring out = rp.dir.Path(L"nowindow.avi");
    // Asked to wait when done: a dialog would stay until the timer closed it.
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), L"avi", 0, -1, 0, 1));
    EXPECT_TRUE(PumpUntil([] { return !IsJobRunning(); }, 30000));
    EXPECT_FALSE(g_Seen.shown);
    EXPECT_FALSE(g_Seen.complete);
    EXPECT_EQ(nullptr, RenderProgress_GetDialog());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(out.c_str()));
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_EQ(0, g_ActiveRenders.load());
}

TEST_F(RenderWindow, CancelStopsTheRenderAndLeavesNoFile)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    // Large frames, so that the render is still running when the cancel comes.
    const std::wstring out = rp.dir.Path(L"cancelled.avi");
    const std::vector<std::wstring> before = fixtures::ListFolder(rp.dir.Root());
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), L"avi;HD 1080-25p, Uncompressed", 0, -1, 0, 1));
    // The user presses Cancel once the render shows some progress.
    ASSERT_TRUE(PumpUntil([] { return g_JobQueue->progress > 0 || !IsJobRunning(); }, 60000));
    ASSERT_TRUE(IsJobRunning() && RenderProgress_GetDialog()) << "the render ended before any cancel";
    SendMessageW(RenderProgress_GetDialog(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([] { return !IsJobRunning(); }, 60000));
    EXPECT_TRUE(g_Seen.shown);
    EXPECT_FALSE(g_Seen.complete);
    EXPECT_EQ(1, GetJobExitCode()) << "cancelled";
    EXPECT_EQ(fixtures::WithoutPeakFiles(before), fixtures::WithoutPeakFiles(fixtures::ListFolder(rp.dir.Root())));
    EXPECT_EQ(0, g_ActiveRenders.load());
}

// The Render As dialog as the user drives it: the pane lists the type's templates with a
// description; OK renders the chosen file and the project keeps its own name.
struct tDIALOGSEEN {
    bool found = false;
    int templates = 0;
    std::wstring chosen;
    std::wstring description;
    std::wstring title;
    std::wstring target;
    bool network = false;          // tick "Render using networked computers" before OK
    bool networkEnabled = false;
    bool networkAtStart = true;
} g_Dialog;

BOOL CALLBACK FindPane(HWND child, LPARAM out)
{
    if (GetDlgItem(child, IDC_TP_TEMPLATE)) {
        *reinterpret_cast<HWND*>(out) = child;
        return FALSE;
    }
    return TRUE;
}

// The Render As dialog and its template pane, once both are up.
bool FindRenderAs(HWND* dlg, HWND* pane)
{
    *dlg = FindWindowW(L"#32770", L"Render As");
    *pane = nullptr;
    if (*dlg)
        EnumChildWindows(*dlg, FindPane, reinterpret_cast<LPARAM>(pane));
    return *pane != nullptr;
}

// The dialog's file name box (the common dialog's edit or combo).
HWND FileNameBox(HWND dlg)
{
    HWND name = GetDlgItem(dlg, 1148);
    return name ? name : GetDlgItem(dlg, 1152);
}

// Selects the 16-bit stereo template at 44,100 Hz in the template combo of a pane or dialog, as a
// user's choice does.
void ChooseStereoTemplate(HWND host)
{
    HWND combo = GetDlgItem(host, IDC_TP_TEMPLATE);
    const LRESULT row = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(L"44,100 Hz, 16 Bit, Stereo, PCM"));
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageW(host, WM_COMMAND, MAKEWPARAM(IDC_TP_TEMPLATE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void CALLBACK DriveRenderAs(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = nullptr, pane = nullptr;
    if (g_Dialog.found || !FindRenderAs(&dlg, &pane))
        return;
    g_Dialog.found = true;
    g_Dialog.title = Text(dlg);
    HWND combo = GetDlgItem(pane, IDC_TP_TEMPLATE);
    g_Dialog.templates = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    ChooseStereoTemplate(pane);
    wchar_t text[200];
    SendMessageW(combo, WM_GETTEXT, 200, reinterpret_cast<LPARAM>(text));
    g_Dialog.chosen = text;
    g_Dialog.description = Text(GetDlgItem(pane, IDC_TP_DESCRIPTION));
    HWND box = GetDlgItem(pane, IDC_TP_NETWORK);
    g_Dialog.networkEnabled = IsWindowEnabled(box) != FALSE;
    g_Dialog.networkAtStart = IsDlgButtonChecked(pane, IDC_TP_NETWORK) == BST_CHECKED;
    if (g_Dialog.network) {
        CheckDlgButton(pane, IDC_TP_NETWORK, BST_CHECKED);
        SendMessageW(pane, WM_COMMAND, MAKEWPARAM(IDC_TP_NETWORK, BN_CLICKED), reinterpret_cast<LPARAM>(box));
    }
    SendMessageW(FileNameBox(dlg), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(g_Dialog.target.c_str()));
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    KillTimer(nullptr, id);
}

TEST_F(RenderWindow, RenderAsRendersTheChosenTemplateAndKeepsTheProjectsName)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    const std::wstring name = rp.project->szPath;
    g_Dialog = tDIALOGSEEN();
    g_Dialog.target = rp.dir.Path(L"chosen.wav");
    RenderProgress_SetCloseWhenDone(1);
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveRenderAs);
    SendMessageW(frame_, WM_COMMAND, ID_FILE_RENDER_AS, 0);
    EXPECT_TRUE(PumpUntil([] { return g_Dialog.found && !IsJobRunning(); }, 30000));
    KillTimer(nullptr, timer);
    RenderProgress_SetCloseWhenDone(0);
    EXPECT_EQ(L"Render As", g_Dialog.title);
    EXPECT_GE(g_Dialog.templates, 5) << "the stereo templates; none for 5.1";
    EXPECT_EQ(L"44,100 Hz, 16 Bit, Stereo, PCM", g_Dialog.chosen);
    EXPECT_NE(std::wstring::npos, g_Dialog.description.find(L"44,100 Hz"));
    RenderManager rm;
    const fixtures::Samples got = fixtures::ReadSamples(rm, g_Dialog.target);
    EXPECT_EQ(44100u, got.format.nSamplesPerSec);
    EXPECT_EQ(44100, got.frames);
    EXPECT_TRUE(rp.Reference(44100, 16, 0, kSecond) == got.bytes);
    EXPECT_EQ(name, rp.project->szPath) << "a media render keeps the project's name";
    EXPECT_TRUE(s_Boxes.empty());
}

// What a typed name rendered into: the dialog is found, the name typed into its name box and OK
// pressed, as a user does with "Save as type" left as it is.
struct tTYPEDSEEN {
    bool found = false;
    std::wstring typed;
    std::wstring typeShown;   // the type box when the dialog came up
} g_Typed;

void CALLBACK TypeNameAndOk(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = nullptr, pane = nullptr;
    if (g_Typed.found || !FindRenderAs(&dlg, &pane))
        return;
    g_Typed.found = true;
    g_Typed.typeShown = Text(GetDlgItem(dlg, 0x470));
    SendMessageW(FileNameBox(dlg), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(g_Typed.typed.c_str()));
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    KillTimer(nullptr, id);
}

// The first 12 bytes of a file: "RIFF", the size, the form type.
std::string Head(const std::wstring& path)
{
    std::string head(12, '\0');
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    if (f == INVALID_HANDLE_VALUE || !ReadFile(f, head.data(), 12, &got, nullptr) || got != 12)
        head.clear();
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
    return head.empty() ? std::string() : head.substr(0, 4) + head.substr(8, 4);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file's contents are what its name says. With the AVI type shown (a video project), a name
// typed with the extension of another type renders that type (a ".wav" once got raw video and PCM
// in an AVI); a name without an extension of any type gets the shown type's after it.
TEST_F(RenderWindow, RenderAsWritesTheTypeTheTypedNameSays)
{
    RenderProject rp(true);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    const struct {
        const char* what;
        const wchar_t* typed;
        const wchar_t* written;
        const char* form;
        const wchar_t* remembered;   // the extension Render As starts with next time
    } cases[] = {
        {"a WAV name", L"typed.wav", L"typed.wav", "RIFFWAVE", L"wav"},
        {"a WAV name in capitals", L"CAPS.WAV", L"CAPS.WAV", "RIFFWAVE", L"wav"},
        {"no extension", L"bare", L"bare.avi", "RIFFAVI ", L"avi"},
        {"an extension of no type", L"song.mp3", L"song.mp3.avi", "RIFFAVI ", L"avi"},
    };
    RenderProgress_SetCloseWhenDone(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_Prefs.renderTypeIndex = -1;
        g_Prefs.renderTemplate[0] = 0;
        g_Typed = tTYPEDSEEN();
        g_Typed.typed = rp.dir.Path(c.typed);
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, TypeNameAndOk);
        SendMessageW(frame_, WM_COMMAND, ID_FILE_RENDER_AS, 0);
        EXPECT_TRUE(PumpUntil([] { return g_Typed.found && !IsJobRunning(); }, 60000));
        KillTimer(nullptr, timer);
        EXPECT_NE(std::wstring::npos, g_Typed.typeShown.find(L"AVI")) << "the type left as it was shown";
        const std::wstring written = rp.dir.Path(c.written);
        EXPECT_EQ(c.form, Head(written));
        if (wcscmp(c.typed, c.written) != 0) {
            EXPECT_FALSE(Exists(g_Typed.typed)) << "nothing under the name as typed";
        }
        EXPECT_STREQ(c.remembered, g_Prefs.lastRenderExtension);
        if (std::string(c.form) == "RIFFWAVE") {
            RenderManager rm;
            const fixtures::Samples got = fixtures::ReadSamples(rm, written);
            EXPECT_GT(got.frames, 0);
            EXPECT_EQ(static_cast<int64_t>(got.format.nSamplesPerSec), got.frames) << "the project's second of audio";
        }
    }
    RenderProgress_SetCloseWhenDone(0);
    g_Prefs.renderTypeIndex = -1;
    g_Prefs.renderTemplate[0] = 0;
    EXPECT_TRUE(s_Boxes.empty());
}

// Render to New Track: the dialog suggests the first free "New track n" name in the render folder;
// the rendered file lies on a new track named after it from the render's start, one undo step.
struct tNEWTRACKSEEN {
    bool found = false;
    std::wstring title;
    std::wstring name;
} g_NewTrack;

void CALLBACK DriveNewTrack(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = FindWindowW(L"#32770", L"Render to New Track"), pane = nullptr;
    if (g_NewTrack.found || !dlg)
        return;
    EnumChildWindows(dlg, FindPane, reinterpret_cast<LPARAM>(&pane));
    if (!pane)
        return;
    g_NewTrack.found = true;
    g_NewTrack.title = Text(dlg);
    g_NewTrack.name = Text(FileNameBox(dlg));
    ChooseStereoTemplate(pane);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    KillTimer(nullptr, id);
}

TEST_F(RenderWindow, RenderToNewTrackPutsTheFileOnANewTrackNamedAfterIt)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    ASSERT_EQ(1, rp.project->pTracks->nCount);
    const std::vector<uint8_t> mix = rp.Reference(44100, 16, 0, kSecond);
    // "New track 1" is taken in the render folder.
    const std::wstring taken = rp.dir.Path(L"New track 1.wav");
    HANDLE f = CreateFileW(taken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    CloseHandle(f);
    const std::wstring folder = rp.dir.Path(L"");
    wcsncpy(g_Prefs.lastRenderFolder, folder.c_str(), 259);
    g_NewTrack = tNEWTRACKSEEN();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveNewTrack);
    SendMessageW(frame_, WM_COMMAND, ID_TOOLS_RENDER_TO_NEW, 0);
    tPROJECT* project = rp.project;
    EXPECT_TRUE(PumpUntil([project] { return g_NewTrack.found && !IsJobRunning() && project->pTracks->nCount == 2; },
                          30000));
    KillTimer(nullptr, timer);
    EXPECT_EQ(L"Render to New Track", g_NewTrack.title);
    EXPECT_EQ(L"New track 2.wav", g_NewTrack.name);
    for (const auto& b : s_Boxes)
        ADD_FAILURE() << "box: " << std::hex << b.result << " " << b.detail.c_str();
    ASSERT_EQ(2, project->pTracks->nCount);
    tTRACK* made = nullptr;
    for (int32_t i = 0; i < 2; ++i) {
        tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[i];
        if (t->pszName && std::wstring(t->pszName) == L"New track 2")
            made = t;
    }
    ASSERT_NE(nullptr, made) << "the new track is named after its file";
    ASSERT_EQ(1, made->pEvents->nCount);
    const tEVENT* e = static_cast<tEVENT**>(made->pEvents->pItems)[0];
    EXPECT_EQ(0, e->nStart) << "from the render's start";
    EXPECT_NEAR(static_cast<double>(kSecond), static_cast<double>(e->nLength), kSecond / 100.0);
    ASSERT_TRUE(e->pActiveTake && e->pActiveTake->pMedia);
    const std::wstring rendered = rp.dir.Path(L"New track 2.wav");
    EXPECT_EQ(0, _wcsicmp(rendered.c_str(), e->pActiveTake->pMedia->szPath));
    RenderManager rm;
    const fixtures::Samples got = fixtures::ReadSamples(rm, rendered);
    EXPECT_EQ(44100, got.frames);
    EXPECT_TRUE(mix == got.bytes) << "the project's mix";
    EXPECT_TRUE(s_Boxes.empty());
    // One step takes the track away again.
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    EXPECT_EQ(1, project->pTracks->nCount);
}

// Preview in Player: the preview dialog chooses the type and template, the project renders to a
// numbered preview file in the temporary folder (the earlier ones deleted first), which is opened
// with its program; without a program the render reports it.
struct tPREVIEWSEEN {
    bool found = false;
    std::wstring title, label, type;
    bool loopEnabled = true;
} g_Preview;
std::vector<std::wstring> g_Opened;
bool g_OpenAnswer = true;

bool RecordOpen(HWND, const wchar_t* path)
{
    g_Opened.push_back(path);
    return g_OpenAnswer;
}

void CALLBACK DrivePreview(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = FindWindowW(L"#32770", L"Preview in Player");
    if (g_Preview.found || !dlg || !GetDlgItem(dlg, IDC_PV_TYPE))
        return;
    g_Preview.found = true;
    g_Preview.title = Text(dlg);
    g_Preview.label = Text(GetDlgItem(dlg, IDC_PV_TYPELABEL));
    g_Preview.type = Text(GetDlgItem(dlg, IDC_PV_TYPE));
    g_Preview.loopEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_TP_LOOPONLY)) != FALSE;
    ChooseStereoTemplate(dlg);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    KillTimer(nullptr, id);
}

TEST_F(RenderWindow, PreviewInPlayerRendersAPreviewFileAndOpensIt)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    Project_UpdateLength(rp.project, 0, 0);
    ASSERT_GT(Project_GetLength(rp.project), 0) << "the command wants a project with a length";
    const std::vector<uint8_t> mix = rp.Reference(44100, 16, 0, kSecond);
    const std::wstring temp = rp.dir.Path(L"");
    wcsncpy(g_Prefs.tempFolder, temp.c_str(), 259);
    App_SetShellOpenHook(RecordOpen);
    RenderProgress_SetCloseWhenDone(1);
    g_Opened.clear();
    g_OpenAnswer = true;
    const std::wstring first = rp.dir.Path(L"Tovin Preview File 0000.wav");
    const std::wstring earlier = rp.dir.Path(L"Tovin Preview File 0007.wav");
    auto preview = [&]() {
        g_Preview = tPREVIEWSEEN();
        const size_t opened = g_Opened.size();
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, DrivePreview);
        SendMessageW(frame_, WM_COMMAND, ID_TOOLS_PREVIEW_IN_PLAYER, 0);
        const bool done = PumpUntil([opened] { return g_Preview.found && !IsJobRunning() && g_Opened.size() > opened; },
                                    30000);
        KillTimer(nullptr, timer);
        return done;
    };
    ASSERT_TRUE(preview());
    EXPECT_EQ(L"Preview in Player", g_Preview.title);
    EXPECT_EQ(L"&Preview as:", g_Preview.label);
    EXPECT_NE(std::wstring::npos, g_Preview.type.find(L"wav")) << g_Preview.type.c_str();
    EXPECT_FALSE(g_Preview.loopEnabled) << "no loop region";
    ASSERT_EQ(1u, g_Opened.size());
    EXPECT_EQ(0, _wcsicmp(first.c_str(), g_Opened[0].c_str())) << g_Opened[0].c_str();
    {
        RenderManager rm;
        const fixtures::Samples got = fixtures::ReadSamples(rm, first);
        EXPECT_TRUE(mix == got.bytes) << "the project's mix";
    }
    EXPECT_TRUE(s_Boxes.empty());

    // The next preview deletes the earlier preview files first.
    HANDLE f = CreateFileW(earlier.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    CloseHandle(f);
    ASSERT_TRUE(preview());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(earlier.c_str()));
    ASSERT_EQ(2u, g_Opened.size());
    EXPECT_EQ(0, _wcsicmp(first.c_str(), g_Opened[1].c_str()));

    // Without a program for the type the render says so.
    g_OpenAnswer = false;
    s_Boxes.clear();
    ASSERT_TRUE(preview());
    EXPECT_TRUE(PumpUntil([] { return !s_Boxes.empty(); }, 30000));
    ASSERT_FALSE(s_Boxes.empty());
    EXPECT_EQ(NK_E_NOPLAYER, s_Boxes[0].result);
    App_SetShellOpenHook(nullptr);
    RenderProgress_SetCloseWhenDone(0);
    g_Prefs.tempFolder[0] = 0;
}

std::wstring g_NetRequest;
NKRESULT (*g_NodeRoad)(const wchar_t*) = nullptr;

// With "Render using networked computers" ticked the render goes to the render nodes (here this
// program itself, through its message road) in place of the local queue, and the file is written.
TEST_F(RenderWindow, RenderAsHandsANetworkRenderToTheRenderNodes)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    ASSERT_EQ(NK_S_OK, ScriptHost_Create());
    const tSCRIPTHOOKS saved = *ScriptHost_GetHooks();
    tSCRIPTHOOKS hooks = saved;
    g_NodeRoad = saved.pfnNetRender;
    ASSERT_NE(nullptr, g_NodeRoad);
    g_NetRequest.clear();
    hooks.pfnNetRender = [](const wchar_t* request) -> NKRESULT {
        g_NetRequest = request;
        return g_NodeRoad(request);
    };
    ScriptHost_SetHooks(&hooks);
    g_Dialog = tDIALOGSEEN();
    g_Dialog.target = rp.dir.Path(L"node.wav");
    g_Dialog.network = true;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveRenderAs);
    SendMessageW(frame_, WM_COMMAND, ID_FILE_RENDER_AS, 0);
    EXPECT_TRUE(PumpUntil([] { return g_Dialog.found && !g_NetRequest.empty() && !IsJobRunning() &&
                                      GetFileAttributesW(g_Dialog.target.c_str()) != INVALID_FILE_ATTRIBUTES; },
                          30000));
    KillTimer(nullptr, timer);
    ScriptHost_SetHooks(&saved);
    ScriptHost_Destroy();
    EXPECT_TRUE(g_Dialog.networkEnabled);
    EXPECT_FALSE(g_Dialog.networkAtStart) << "each Render As starts without it";
    EXPECT_NE(std::wstring::npos, g_NetRequest.find(L"node.wav")) << std::string(g_NetRequest.begin(), g_NetRequest.end());
    RenderManager rm;
    const fixtures::Samples got = fixtures::ReadSamples(rm, g_Dialog.target);
    EXPECT_EQ(44100u, got.format.nSamplesPerSec) << "the template chosen in the dialog";
    EXPECT_EQ(44100, got.frames);
    EXPECT_TRUE(s_Boxes.empty());
}

// Renders after playback: the project played from its start to its end in the real frame, then
// Render As and Render to New Track, each the project's mix as rendered before the playback, with
// no box and no event's media taken for offline.
bool AnyMediaOffline(tPROJECT* p)
{
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        const tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        for (int32_t k = 0; t->pEvents && k < t->pEvents->nCount; ++k) {
            const tEVENT* e = static_cast<tEVENT**>(t->pEvents->pItems)[k];
            if (e->pActiveTake && e->pActiveTake->pMedia && (e->pActiveTake->pMedia->dwFlags & MEDIAF_OFFLINE))
                return true;
        }
    }
    return false;
}

TEST_F(RenderWindow, RendersAfterPlayingToTheEndAreThoseBeforeIt)
{
    RenderProject rp(false);
    g_CurrentProject = nullptr;
    App_SetCurrentProject(rp.project);
    tPROJECT* project = rp.project;
    Project_UpdateLength(project, 1, 0);
    const tPREFS saved = g_Prefs;
    g_Prefs.playPastEndOfProject = 0;
    g_Prefs.minProjectDisplayLength = 0;
    const std::wstring folder = rp.dir.Path(L"");
    wcsncpy(g_Prefs.lastRenderFolder, folder.c_str(), 259);
    const std::vector<uint8_t> mix = rp.Reference(44100, 16, 0, kSecond);
    ASSERT_EQ(size_t(44100) * 4, mix.size());

    // Played on the null device from the start to the project's end, where the run ends by itself.
    {
        INKMixer* mixer = nullptr;
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        tNKDEVICESETTINGS dev = {NKDEVICE_NULL, 44100, 2, 1024, nullptr};
        ASSERT_EQ(S_OK, mixer->OpenDevice(&dev));
        mixer->Release();
    }
    SendMessageW(frame_, WM_COMMAND, ID_TRANSPORT_PLAY_FROM_START, 0);
    ASSERT_TRUE(Transport_IsPlaying());
    // A loaded machine plays the null device slower than the clock: a generous limit.
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 120000))
        << "played to the end";
    Pump();
    EXPECT_GE(Transport_GetPosEx(0), kSecond);

    // Render As.
    g_Dialog = tDIALOGSEEN();
    g_Dialog.target = rp.dir.Path(L"after play.wav");
    RenderProgress_SetCloseWhenDone(1);
    UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveRenderAs);
    SendMessageW(frame_, WM_COMMAND, ID_FILE_RENDER_AS, 0);
    EXPECT_TRUE(PumpUntil([] { return g_Dialog.found && !IsJobRunning(); }, 30000));
    KillTimer(nullptr, timer);
    RenderProgress_SetCloseWhenDone(0);
    {
        RenderManager rm;
        EXPECT_TRUE(mix == fixtures::ReadSamples(rm, g_Dialog.target).bytes) << "Render As after playback";
    }
    for (const auto& b : s_Boxes)
        ADD_FAILURE() << "Render As box: " << std::hex << b.result << " " << std::string(b.detail.begin(), b.detail.end());
    s_Boxes.clear();

    // Render to New Track.
    g_NewTrack = tNEWTRACKSEEN();
    timer = SetTimer(nullptr, 0, 50, DriveNewTrack);
    SendMessageW(frame_, WM_COMMAND, ID_TOOLS_RENDER_TO_NEW, 0);
    EXPECT_TRUE(PumpUntil([project] { return g_NewTrack.found && !IsJobRunning() && project->pTracks->nCount == 2; },
                          30000));
    KillTimer(nullptr, timer);
    {
        RenderManager rm;
        const std::wstring made = rp.dir.Path(g_NewTrack.name.c_str());
        EXPECT_TRUE(mix == fixtures::ReadSamples(rm, made).bytes) << "Render to New Track after playback";
    }
    for (const auto& b : s_Boxes)
        ADD_FAILURE() << "Render to New Track box: " << std::hex << b.result << " "
                      << std::string(b.detail.begin(), b.detail.end());
    s_Boxes.clear();
    EXPECT_FALSE(AnyMediaOffline(project)) << "a file that is there painted as offline";
    g_Prefs = saved;
    (void)Transport_OpenAudioDevice();
}

} // namespace

namespace {

// What Render As starts with, read from its dialog, which is then cancelled.
struct tSTARTSEEN {
    bool found = false;
    std::wstring file;
    std::wstring chosen;
} g_Start;

void CALLBACK ReadRenderAsStart(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = nullptr, pane = nullptr;
    if (g_Start.found || !FindRenderAs(&dlg, &pane))
        return;
    g_Start.found = true;
    g_Start.chosen = Text(GetDlgItem(pane, IDC_TP_TEMPLATE));
    g_Start.file = Text(FileNameBox(dlg));
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    KillTimer(nullptr, id);
}

// The template a render named by its extension alone takes, as the command line's RENDERAS does.
std::wstring CommandLineTemplate(tPROJECT* project, const std::wstring& path)
{
    tRENDERREQUEST request = {};
    if (NK_FAILED(RenderRequest_BuildForTemplate(&request, project, path.c_str(), nullptr, nullptr, 0, 0)))
        return L"(no request)";
    INkFileIORender* types = Render_GetTypes();
    int32_t type = -1, index = -1;
    request.pClass->GetTypeIndex(&type);
    types->GetSelectedTemplate(type, &index);
    wchar_t name[260] = L"";
    types->GetTemplateName(type, index, name, 260);
    types->Release();
    RenderRequest_Free(&request);
    return name;
}

} // namespace

// Render As and a render named by its extension (the command line's) start a type with the same
// template: the project's own formats, uncompressed (the dialog once took the first made for an
// installed audio compressor for AVI, IMA ADPCM, where the command line took PCM), or the one last
// chosen for that type in the dialog.
TEST_F(RenderWindow, RenderAsAndTheCommandLineStartATypeWithTheSameTemplate)
{
    struct Case {
        const char* what;
        bool video;
        const wchar_t* extension;
        const wchar_t* remembered;   // the dialog's last choice for the type, or none
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"audio project, WAV", false, L".wav", nullptr, L"Project Audio"},
        {"video project, AVI", true, L".avi", nullptr, L"Project Video, Uncompressed"},
        {"AVI after 720-30p was chosen", true, L".avi", L"HD 720-30p, Uncompressed", L"HD 720-30p, Uncompressed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderProject rp(c.video);
        g_CurrentProject = nullptr;
        App_SetCurrentProject(rp.project);
        const std::wstring path = rp.dir.Path(L"out") + c.extension;
        g_Prefs.renderTypeIndex = -1;
        g_Prefs.renderTemplate[0] = 0;
        if (c.remembered) {
            INkFileIORender* types = Render_GetTypes();
            INkWriteFileClass* cls = nullptr;
            ASSERT_EQ(S_OK, types->FindClassByText(c.extension, &cls));
            cls->GetTypeIndex(&g_Prefs.renderTypeIndex);
            cls->Release();
            types->Release();
            wcscpy(g_Prefs.renderTemplate, c.remembered);
        }
        g_Start = tSTARTSEEN();
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadRenderAsStart);
        SendMessageW(frame_, WM_COMMAND, ID_FILE_RENDER_AS, 0);
        EXPECT_TRUE(PumpUntil([] { return g_Start.found && !FindWindowW(L"#32770", L"Render As"); }, 30000));
        KillTimer(nullptr, timer);
        const size_t dot = g_Start.file.rfind(L'.');
        EXPECT_EQ(c.extension, dot == std::wstring::npos ? std::wstring() : g_Start.file.substr(dot));
        EXPECT_EQ(c.expected, g_Start.chosen);
        EXPECT_EQ(c.expected, CommandLineTemplate(rp.project, path));
        App_SetCurrentProject(nullptr);
    }
    g_Prefs.renderTypeIndex = -1;
    g_Prefs.renderTemplate[0] = 0;
    EXPECT_TRUE(s_Boxes.empty());
}
