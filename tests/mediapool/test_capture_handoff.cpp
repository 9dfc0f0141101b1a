// The capture program hand-off through a real companion program (tests' capture_stub.exe): File >
// Capture Video starts it with the frame to report to, the file it captures joins the project and a
// bin it describes is made; Recapture writes one command file for the media on tape and the
// recaptured file comes back online; damaged replies and a slow program change nothing they should
// not; a file picked in Replace takes the media's place in every take as one undo step.
#include "../frame/timeline_tools_fixture.h"

#include <commctrl.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "../media/video_fixtures.h"
#include "mediapool/mediapool.h"
#include "mediapool/mediapool_wnd.h"
#include "model/media_bin.h"
#include "resources/command_ids.h"
#include "shell/mainframe_glue.h"

namespace {

std::wstring ExeFolder()
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (wchar_t* slash = wcsrchr(path, L'\\'))
        *slash = 0;
    return path;
}

std::wstring ReadLog(const std::wstring& path)
{
    std::wstring text;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        wchar_t buffer[1024];
        size_t n;
        while ((n = fread(buffer, sizeof(wchar_t), 1024, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

class CaptureHandOff : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        saved_ = g_Prefs;
        wcscpy(g_Prefs.videoCaptureApp, (ExeFolder() + L"\\capture_stub.exe").c_str());
        g_Prefs.captureAppKind = PREFS_APP_COMPANION;
        log_ = dir_.Path(L"capture.log");
        SetEnvironmentVariableW(L"TOVIN_CAPTURE_LOG", log_.c_str());
        SetEnvironmentVariableW(L"TOVIN_CAPTURE_SOURCE", wav_.c_str());
        SetEnvironmentVariableW(L"TOVIN_CAPTURE_DIR", dir_.Path(L"").substr(0, dir_.Path(L"").size() - 1).c_str());
        SetEnvironmentVariableW(L"TOVIN_CAPTURE_MODE", nullptr);
    }
    void TearDown() override
    {
        MediaPoolWnd_Show(frame_, 1);
        Flush();
        for (const wchar_t* name : {L"TOVIN_CAPTURE_LOG", L"TOVIN_CAPTURE_SOURCE", L"TOVIN_CAPTURE_DIR", L"TOVIN_CAPTURE_MODE"})
            SetEnvironmentVariableW(name, nullptr);
        g_Prefs = saved_;
        TimelineTools::TearDown();
    }

    template <class F>
    bool Settle(F condition)
    {
        return PumpUntil([&] {
            App_FlushChangesForced();
            return condition();
        });
    }

    tMEDIA* InProject(const std::wstring& path)
    {
        tMEDIA* m = nullptr;
        return NK_SUCCEEDED(MediaPool_Find(&project_->mediaPool, path.c_str(), &m)) ? m : nullptr;
    }

    tMEDIABIN* ChildBin(const wchar_t* name)
    {
        return MediaBin_FindChildBin(project_, Project_GetMediaBinRoot(project_), name, 0);
    }

    std::wstring log_;
    tPREFS saved_ = {};
};

TEST_F(CaptureHandOff, CaptureVideoStartsTheProgramAndWhatItCapturesJoinsTheProjectAndItsBin)
{
    const std::wstring captured = dir_.Path(L"Capture 01.wav");
    SendMessageW(frame_, WM_COMMAND, ID_FILE_CAPTURE_VIDEO, 0);
    ASSERT_TRUE(Settle([&] { return InProject(captured) != nullptr && ChildBin(L"Tape 1") != nullptr; }))
        << std::string(log_.begin(), log_.end());
    // It was told the frame to report to, without a command file.
    const std::wstring log = ReadLog(log_);
    wchar_t handle[32];
    swprintf(handle, 32, L"/NOLOGO /NotifyWindow:%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frame_)));
    EXPECT_NE(std::wstring::npos, log.find(handle)) << std::string(log.begin(), log.end());
    EXPECT_EQ(std::wstring::npos, log.find(L" @"));
    // The bin holds the captured media, and the Media Pool shows.
    tMEDIABIN* tape = ChildBin(L"Tape 1");
    ASSERT_EQ(1, MediaBin_GetItemCount(tape));
    const auto* entry = static_cast<const tMEDIABINENTRY*>(MediaBin_GetItem(tape, 0));
    EXPECT_EQ(InProject(captured)->nMediaId, entry->nMediaId);
    tMEDIAPOOLSTATE s = {};
    EXPECT_TRUE(MediaPoolWnd_GetState(&s));
    // The bin is one undo step of its own.
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return ChildBin(L"Tape 1") == nullptr; }));
}

TEST_F(CaptureHandOff, DamagedRepliesAndASlowProgramChangeNothingTheyShouldNot)
{
    // A file that is not there and a bin block without its mark: nothing joins, nothing is made.
    SetEnvironmentVariableW(L"TOVIN_CAPTURE_MODE", L"fail");
    const int32_t before = project_->mediaPool.nCount;
    SendMessageW(frame_, WM_COMMAND, ID_FILE_CAPTURE_VIDEO, 0);
    ASSERT_TRUE(Settle([&] { return ReadLog(log_).find(L"reply 1640") != std::wstring::npos; }));
    Flush();
    EXPECT_EQ(std::wstring::npos, ReadLog(log_).find(L"reply 1642 answered 1")) << "the damaged block is refused";
    EXPECT_EQ(nullptr, ChildBin(L"Tape 1"));
    EXPECT_EQ(before, project_->mediaPool.nCount);
    // A program that takes its time: the frame goes on meanwhile and takes the file when it comes.
    DeleteFileW(log_.c_str());
    SetEnvironmentVariableW(L"TOVIN_CAPTURE_MODE", L"slow");
    const DWORD began = GetTickCount();
    SendMessageW(frame_, WM_COMMAND, ID_FILE_CAPTURE_VIDEO, 0);
    EXPECT_LT(GetTickCount() - began, 1500u) << "the start does not wait for the capture";
    ASSERT_TRUE(Settle([&] { return InProject(dir_.Path(L"Capture 01.wav")) != nullptr; }));
}

TEST_F(CaptureHandOff, RecaptureWritesOneCommandFileForTheMediaOnTapeAndTheyComeBackOnline)
{
    // Two AVI media from tape; one of them lost its file.
    fixtures::AviSpec spec;
    const std::wstring shot1 = dir_.Path(L"shot1.avi"), shot2 = dir_.Path(L"shot2.avi");
    fixtures::WriteAvi(shot1, spec);
    fixtures::WriteAvi(shot2, spec);
    SetEnvironmentVariableW(L"TOVIN_CAPTURE_SOURCE", shot1.c_str());
    tMEDIA* a = nullptr;
    tMEDIA* b = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, shot1.c_str(), &a, 0, nullptr));
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, shot2.c_str(), &b, 0, nullptr));
    for (tMEDIA* m : {a, b}) {
        ASSERT_EQ(NK_S_OK, Media_SetTapeName(m, L"Tape 4"));
        m->nVMaj = 3;
        m->tFileTimecodeIn = 10000000;
        m->tFileTimecodeOut = 50000000;
    }
    b->tFileTimecodeOut = 0;   // out before in: length 0
    ASSERT_EQ(NK_S_OK, Media_CloseFile(b, 1));
    ASSERT_TRUE(DeleteFileW(shot2.c_str()));
    b->dwFlags |= MEDIAF_OFFLINE;
    Flush();
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_MEDIA_POOL, 0);
    Flush();
    MediaPoolWnd_SetView(POOLVIEW_LIST, 0);
    ASSERT_EQ(2, MediaPoolWnd_SelectMedia(nullptr, a->nMediaId, 1, 0) + MediaPoolWnd_SelectMedia(nullptr, b->nMediaId, 0, 1));
    // Recapture of the selection, as the item menu sends it.
    tMEDIAPOOLSTATE s = {};
    ASSERT_TRUE(MediaPoolWnd_GetState(&s));
    SendMessageW(s.parent, WM_COMMAND, ID_POOL_RECAPTURE, 0);
    ASSERT_TRUE(Settle([&] { return ReadLog(log_).find(L"reply 1640") != std::wstring::npos; }));
    const std::wstring log = ReadLog(log_);
    const size_t file = log.find(L"file ");
    ASSERT_NE(std::wstring::npos, file) << std::string(log.begin(), log.end());
    EXPECT_EQ(1u, std::count(log.begin(), log.end(), L'@')) << "one start with one command file";
    EXPECT_NE(std::wstring::npos, log.find(L" /CLEANUP"));
    // Both entries back to back, each ending with a blank; the one whose out lies before in has
    // length 0.
    const std::wstring entry2 = L"/CAPTURE \"" + shot2 + L"\" /CAPTURETAPENAME \"Tape 4\" /CAPTURESTART \"10000000\" "
                                L"/CAPTURELENGTH \"0\" /CAPTUREID \"" + std::to_wstring(b->nMediaId) + L"\" ";
    EXPECT_NE(std::wstring::npos, log.find(entry2)) << std::string(log.begin(), log.end());
    EXPECT_NE(std::wstring::npos, log.find(L"/CAPTURELENGTH \"40000000\""));
    // The lost file is back and its media opens again.
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(shot2.c_str()));
    ASSERT_TRUE(Settle([&] { return !(b->dwFlags & MEDIAF_OFFLINE); }));
    // Without a companion program nothing is written and nothing starts.
    DeleteFileW(log_.c_str());
    g_Prefs.captureAppKind = PREFS_APP_OTHER;
    SendMessageW(s.parent, WM_COMMAND, ID_POOL_RECAPTURE_OFFLINE, 0);
    Flush();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(log_.c_str()));
}

// The test thread's visible dialog whose title begins so.
struct tTITLED {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK FindTitled(HWND h, LPARAM lp)
{
    auto* f = reinterpret_cast<tTITLED*>(lp);
    wchar_t text[300] = L"";
    if (IsWindowVisible(h) && GetWindowTextW(h, text, 300) && wcsncmp(text, f->title, wcslen(f->title)) == 0) {
        f->found = h;
        return FALSE;
    }
    return TRUE;
}

// The Open dialog's file name box: the edit inside the name combo box (cmb13, 1148), at any depth.
BOOL CALLBACK FindNameEdit(HWND h, LPARAM lp)
{
    wchar_t cls[16] = L"";
    GetClassNameW(h, cls, 16);
    if (_wcsicmp(cls, L"Edit") == 0 && GetDlgCtrlID(h) == 0x47c) {
        *reinterpret_cast<HWND*>(lp) = h;
        return FALSE;
    }
    return TRUE;
}

// A hand on its own thread answering the Open dialog of Replace: the file typed and Open pressed
// (Cancel when the box for the name is not found, so that the dialog never stays).
class CReplaceHand {
public:
    explicit CReplaceHand(std::wstring file) : ui_(GetCurrentThreadId())
    {
        thread_ = std::thread([this, file] {
            tTITLED find = {L"Replace Media File: ", nullptr};
            for (DWORD began = GetTickCount(); GetTickCount() - began < 20000 && !find.found; Sleep(20))
                EnumThreadWindows(ui_, FindTitled, reinterpret_cast<LPARAM>(&find));
            if (HWND dialog = find.found) {
                title_ = true;
                // The dialog makes its controls after its title shows: wait for the name box.
                HWND edit = nullptr;
                for (DWORD began = GetTickCount(); GetTickCount() - began < 20000 && !edit; Sleep(20))
                    EnumChildWindows(dialog, FindNameEdit, reinterpret_cast<LPARAM>(&edit));
                typed_ = edit != nullptr;
                if (edit) {
                    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
                    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
                } else {
                    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                }
                for (DWORD began = GetTickCount(); GetTickCount() - began < 10000 && IsWindow(dialog); Sleep(20)) {
                }
                if (IsWindow(dialog))
                    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
            done_ = true;
        });
    }
    ~CReplaceHand() { thread_.join(); }
    bool Done() const { return done_; }
    bool SawTitle() const { return title_; }
    bool Typed() const { return typed_; }

private:
    DWORD ui_;
    std::thread thread_;
    std::atomic<bool> done_{false}, title_{false}, typed_{false};
};

TEST_F(CaptureHandOff, ReplacePutsTheChosenFileInEveryTakeAsOneUndoStep)
{
    fixtures::WavSpec spec;
    spec.rate = 8000;
    spec.frames = 8000 * 20;
    const std::wstring other = dir_.Path(L"other.wav");
    fixtures::WriteWav(other, spec);
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_MEDIA_POOL, 0);
    Flush();
    MediaPoolWnd_SetView(POOLVIEW_LIST, 0);
    ASSERT_EQ(1, MediaPoolWnd_SelectMedia(nullptr, media_->nMediaId, 1, 0));
    tMEDIAPOOLSTATE s = {};
    ASSERT_TRUE(MediaPoolWnd_GetState(&s));
    {
        CReplaceHand hand(other);
        SendMessageW(s.parent, WM_COMMAND, ID_POOL_REPLACE, 0);
        ASSERT_TRUE(Settle([&] { return hand.Done(); }));
        ASSERT_TRUE(hand.SawTitle());
        ASSERT_TRUE(hand.Typed());
    }
    ASSERT_TRUE(s_Boxes.empty()) << std::hex << s_Boxes[0].result;
    Flush();
    const auto takesOf = [&](const std::wstring& path) {
        int n = 0;
        for (tTRACK* t : {upper_, lower_})
            for (int32_t i = 0; i < Track_GetEventCount(t); ++i) {
                tEVENT* e = Track_GetEvent(t, i);
                n += e->pActiveTake && e->pActiveTake->pMedia && Media_ComparePath(e->pActiveTake->pMedia->szPath, path.c_str()) == 0;
            }
        return n;
    };
    ASSERT_EQ(4, takesOf(other));
    EXPECT_EQ(nullptr, InProject(wav_));
    EXPECT_EQ(EDITKIND_REPLACEMEDIA, TopKind());
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return takesOf(wav_) == 4; }));
}

} // namespace
