// File > Get Photo through Wine's TWAIN source manager and the tests' own camera, which stands in
// for Wine's two bridges (so there are two cameras, "Test Camera sane" and "Test Camera gphoto2"):
// the camera is chosen (and remembered), its pictures are saved as numbered files in the project's
// recorded-files folder, the Scanned Files dialog renames and discards them, and the rest join the
// Media Pool; a camera that fails after a picture keeps that picture, a cancelled one changes
// nothing, and one that never finishes is stopped from the progress window.
#include "../frame/frame_fixture.h"

#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "../media/media_fixtures.h"
#include "../test_stores.h"
#include "include/prefs.h"
#include "media/media.h"
#include "mediapool/mediapool.h"
#include "mediapool/mediapool_wnd.h"
#include "mediapool/twain.h"
#include "model/project.h"
#include "resources/audio_res.h"
#include "resources/command_ids.h"
#include "resources/mediapool_res.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "include/project.h"

namespace {

// The two file names serve twice, as the files replaced in the TWAIN folder and as the value names
// of the DLL overrides. The camera takes its product name from them, so "sane.ds" answers as "Test
// Camera sane".
const wchar_t* const kBridges[] = {L"sane.ds", L"gphoto2.ds"};

std::wstring TwainFolder()
{
    wchar_t windows[MAX_PATH] = L"";
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\twain_32\\";
}

// The camera takes the bridges' place for the whole run (the manager looks for its sources once a
// process). At the end the overrides go, so Wine's own bridges load again (their files come back
// when the camera's are no longer held).
class CTestCameraInstall : public ::testing::Environment {
public:
    void SetUp() override
    {
        wchar_t exe[MAX_PATH] = L"";
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring camera = exe;
        // Keeps the folder of the test program with its last backslash, so the camera library has
        // to lie beside the program.
        camera = camera.substr(0, camera.rfind(L'\\') + 1) + L"twain_test_source.ds";
        // The loader reads its overrides from the system's user hive, not through the registry
        // functions that see this program's own key.
        HKEY key = TestStores_CreateSystemUserKey(L"Software\\Wine\\DllOverrides");
        for (const wchar_t* bridge : kBridges) {
            const std::wstring path = TwainFolder() + bridge, kept = path + L".wine";
            // A ".wine" copy that is already there stays. After an interrupted run the bridge's
            // own name may hold the test camera, and copying that over the kept file would lose
            // the real bridge.
            if (GetFileAttributesW(kept.c_str()) == INVALID_FILE_ATTRIBUTES)
                CopyFileW(path.c_str(), kept.c_str(), TRUE);
            ASSERT_TRUE(CopyFileW(camera.c_str(), path.c_str(), FALSE)) << GetLastError();
            // "native" makes Wine load the file from disk and not its built-in module. The size is
            // in bytes with the closing zero: 7 characters of 2 bytes are 14.
            if (key)
                RegSetValueExW(key, bridge, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"native"), 14);
        }
        if (key)
            RegCloseKey(key);
    }
    void TearDown() override
    {
        if (HKEY key = TestStores_CreateSystemUserKey(L"Software\\Wine\\DllOverrides")) {
            for (const wchar_t* bridge : kBridges)
                RegDeleteValueW(key, bridge);
            RegCloseKey(key);
        }
        for (const wchar_t* bridge : kBridges) {
            const std::wstring path = TwainFolder() + bridge, kept = path + L".wine";
            // Where no copy was kept, as when the bridge was not there at the start, the move
            // fails and the camera's file is deleted instead.
            if (MoveFileExW(kept.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0)
                DeleteFileW(path.c_str());
        }
    }
};

// The initialiser does the work: it registers the environment before main runs. GoogleTest owns
// the object from then on and deletes it, so nothing here may.
const auto* const g_Install = ::testing::AddGlobalTestEnvironment(new CTestCameraInstall);

// The program's own main loop (which hands the camera its messages) until the condition holds.
std::function<bool()> s_Until;
DWORD s_Began = 0;

// Runs from the timer while the main loop dispatches messages. The quit message ends that loop,
// either because the condition holds or because 30 seconds have gone by.
void CALLBACK CheckUntil(HWND, UINT, UINT_PTR, DWORD)
{
    // The unsigned difference stays right when the tick count wraps round to zero.
    if (s_Until() || GetTickCount() - s_Began > 30000)
        PostQuitMessage(0);
}

// Asks the condition once more after the loop, so a wait that ran out of time returns false and
// the test fails instead of hanging.
bool RunMainLoopUntil(std::function<bool()> condition)
{
    // Pending changes are flushed before each look, so the condition sees the state they lead to.
    // The function refers to this call's parameter and must not be called after the return, which
    // is why the timer is killed first.
    s_Until = [&] {
        App_FlushChangesForced();
        return condition();
    };
    s_Began = GetTickCount();
    // Without a window the system chooses the timer's id, so the returned value is needed to kill
    // it.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, CheckUntil);
    App_MessageLoop();
    KillTimer(nullptr, timer);
    return condition();
}

// A window of this thread's dialogs with the child.
struct tFIND {
    int child;
    HWND found;
};

// Looks for a visible window of the system's dialog class that has the wanted control, and returns
// FALSE to end the enumeration at the first one. Class names cut at 15 characters cannot be
// mistaken for the 7 of "#32770".
BOOL CALLBACK FindWith(HWND h, LPARAM lp)
{
    auto* f = reinterpret_cast<tFIND*>(lp);
    wchar_t cls[16] = L"";
    GetClassNameW(h, cls, 16);
    if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h) && GetDlgItem(h, f->child)) {
        f->found = h;
        return FALSE;
    }
    return TRUE;
}

// Takes the thread's id because the hand calls it from another thread. Null means that no such
// dialog is up yet.
HWND FindDialogWith(DWORD thread, int child)
{
    tFIND find = {child, nullptr};
    EnumThreadWindows(thread, FindWith, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// A hand on its own thread that waits for a dialog of the test's thread and works it.
class CDialogHand {
public:
    // Must be constructed on the thread that shows the dialog, since that thread's id is noted
    // here. The work runs on the hand's thread, so its SendMessage calls are answered only while
    // the test's thread handles messages.
    CDialogHand(int child, std::function<void(HWND)> work) : thread_id_(GetCurrentThreadId())
    {
        // The thread starts in the body, not in the initialiser list: the two flags are declared
        // after it and have their values only once the body begins.
        thread_ = std::thread([this, child, work] {
            HWND dialog = nullptr;
            // Looks every 20 milliseconds for at most 20 seconds; if no dialog comes, the work is
            // skipped and found_ stays false.
            for (DWORD began = GetTickCount(); GetTickCount() - began < 20000 && !dialog; Sleep(20))
                dialog = FindDialogWith(thread_id_, child);
            if (dialog) {
                Sleep(50);
                work(dialog);
                // Set after the work has returned, and before done_, so whoever sees Done() true
                // can rely on the answer of Found().
                found_ = true;
            }
            done_ = true;
        });
    }
    // Joining handles no messages. Work that still sends to a window of this thread would wait for
    // ever, so a test with longer work runs the main loop until Done() first.
    ~CDialogHand() { thread_.join(); }
    bool Found() const { return found_; }
    bool Done() const { return done_; }

private:
    DWORD thread_id_;
    std::thread thread_;
    std::atomic<bool> done_{false}, found_{false};
};

// Posts the click instead of sending it, so the hand does not wait for what the button does. The
// effect is not there yet on return, and callers that need it poll for it.
void Press(HWND dialog, int id)
{
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Gives each test its own project, a recorded-files folder without leftovers and known
// preferences. The camera is steered by environment variables, which it reads when it is opened,
// so a change counts from the next Get Photo.
class TwainPhotos : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        saved_ = g_Prefs;
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        previous_ = App_SetCurrentProject(project_);
        folder_ = Project_EnsureRecordFolder(project_);
        // The other methods append bare file names to the folder, so it needs a closing backslash.
        if (!folder_.empty() && folder_.back() != L'\\')
            folder_ += L'\\';
        // Pictures left by an interrupted run would shift the numbering that the tests expect.
        Clean();
        g_Prefs.saveAcquiredTWAINDeviceAsPNG = 0;
        g_Prefs.askUserToSelectSource = 0;
        g_Prefs.notifyTheUserOfTheAcquiredFilename = 0;
        // With the question switched off above, this name alone decides which camera opens.
        wcscpy(g_Prefs.twainSource, L"Test Camera sane");
        log_ = folder_ + L"camera.log";
        SetEnvironmentVariableW(L"TOVIN_TWAIN_LOG", log_.c_str());
        // A null value removes the variable, so the camera starts in its "good" mode with two
        // pictures.
        SetEnvironmentVariableW(L"TOVIN_TWAIN_MODE", nullptr);
        SetEnvironmentVariableW(L"TOVIN_TWAIN_IMAGES", nullptr);
        App_FlushChangesForced();
    }
    void TearDown() override
    {
        // A test that failed halfway may leave the camera running; it is stopped before the
        // project it saves into goes.
        Twain_StopAcquiring();
        MediaPoolWnd_Show(frame_, 1);
        Pump();
        // The project stops being the current one, and the change is flushed, before it is
        // destroyed.
        App_SetCurrentProject(previous_);
        App_FlushChangesForced();
        Pump();
        Project_Destroy(project_);
        // The folder's path is a copy, so it still serves after the project is gone.
        Clean();
        for (const wchar_t* name : {L"TOVIN_TWAIN_LOG", L"TOVIN_TWAIN_MODE", L"TOVIN_TWAIN_IMAGES"})
            SetEnvironmentVariableW(name, nullptr);
        g_Prefs = saved_;
        FrameTest::TearDown();
    }

    // Deletes only these names, and a missing file does no harm. A test that writes another name
    // removes it itself, as is done with taken.jpg.
    void Clean()
    {
        for (const wchar_t* name : {L"Image0.jpg", L"Image1.jpg", L"Image2.jpg", L"Image3.jpg", L"Image0.png",
                                    L"Image1.png", L"holiday.jpg", L"camera.log"})
            DeleteFileW((folder_ + name).c_str());
    }

    bool Exists(const wchar_t* name) const
    {
        return GetFileAttributesW((folder_ + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // Searches the project's pool by full path, so it tells whether the picture joined, apart from
    // whether its file exists.
    tMEDIA* InProject(const wchar_t* name)
    {
        tMEDIA* m = nullptr;
        return NK_SUCCEEDED(MediaPool_Find(&project_->mediaPool, (folder_ + name).c_str(), &m)) ? m : nullptr;
    }

    tPREFS saved_ = {};
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    std::wstring folder_, log_;
};

TEST_F(TwainPhotos, TheCamerasOfTheManagerAreListedAndGetPhotoIsOffered)
{
    std::vector<std::string> names;
    ASSERT_EQ(NK_S_OK, Twain_ListSources(&names));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "Test Camera sane"));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "Test Camera gphoto2"));
    EXPECT_EQ(0, Twain_NoSourceAvailable(0));
    EXPECT_TRUE(Twain_IsAvailable(0));
    // An unknown name is answered with NK_S_FALSE, which is no error code, so callers must compare
    // with NK_S_OK.
    EXPECT_EQ(NK_S_FALSE, Twain_SelectSourceByName(L"No Such Camera", nullptr));
}

TEST_F(TwainPhotos, PicturesAreSavedNumberedFromTheFirstFreeNameAndJoinTheMediaPool)
{
    // Image0.jpg and Image1.jpg are taken: the two pictures become Image2 and Image3.
    fixtures::WriteBytes(folder_ + L"Image0.jpg", {1});
    fixtures::WriteBytes(folder_ + L"Image1.jpg", {1});
    // The command returns while the camera is still open; the pictures are handed over later, as
    // the main loop runs.
    SendMessageW(frame_, WM_COMMAND, ID_FILE_GET_PHOTO, 0);
    ASSERT_TRUE(Twain_IsAcquiring()) << "the camera's own dialog runs";
    EXPECT_FALSE(IsWindowEnabled(frame_)) << "the frame waits for the camera";
    ASSERT_TRUE(RunMainLoopUntil([&] { return !Twain_IsAcquiring(); }));
    EXPECT_TRUE(IsWindowEnabled(frame_));
    ASSERT_TRUE(Exists(L"Image2.jpg"));
    ASSERT_TRUE(Exists(L"Image3.jpg"));
    ASSERT_NE(nullptr, InProject(L"Image2.jpg"));
    ASSERT_NE(nullptr, InProject(L"Image3.jpg"));
    EXPECT_EQ(nullptr, InProject(L"Image0.jpg")) << "only what was scanned joins";
    tMEDIAPOOLSTATE s = {};
    EXPECT_TRUE(MediaPoolWnd_GetState(&s)) << "the Media Pool shows them";
    EXPECT_TRUE(s_Boxes.empty());
    // With the PNG preference the numbering of ".png" files is its own.
    g_Prefs.saveAcquiredTWAINDeviceAsPNG = 1;
    SetEnvironmentVariableW(L"TOVIN_TWAIN_IMAGES", L"1");
    SendMessageW(frame_, WM_COMMAND, ID_FILE_GET_PHOTO, 0);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !Twain_IsAcquiring(); }));
    // Image0.jpg to Image3.jpg exist by now, yet the first PNG gets number 0.
    EXPECT_TRUE(Exists(L"Image0.png"));
    EXPECT_NE(nullptr, InProject(L"Image0.png"));
}

TEST_F(TwainPhotos, TheScannedFilesDialogRenamesAndDiscardsBeforeTheRestJoin)
{
    g_Prefs.notifyTheUserOfTheAcquiredFilename = 1;
    fixtures::WriteBytes(folder_ + L"taken.jpg", {1});
    // The hand is ready before the command, because the dialog comes up within the main loop and
    // keeps the test's thread busy until it closes.
    CDialogHand hand(IDC_RF_LIST, [](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_RF_LIST);
        // A name that is taken is refused; "holiday" becomes holiday.jpg.
        for (const wchar_t* name : {L"taken", L"holiday"}) {
            // The message returns the label's edit control, which is filled as if typed. The first
            // item is edited both times, since the refused name leaves it as Image0.jpg.
            HWND edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 0, 0));
            SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name));
            PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
            // The edit control is destroyed when the edit ends; waiting for that keeps the second
            // name from going into the first edit.
            for (DWORD began = GetTickCount(); GetTickCount() - began < 5000 && IsWindow(edit); Sleep(10)) {
            }
        }
        // The second picture is discarded.
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
        // Index -1 above cleared the selection of all items, so Delete acts on the second picture
        // alone.
        ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
        Press(dialog, IDC_RF_DELETE);
        // The press was only posted, so OK has to wait until the list has shrunk from two items to
        // one.
        for (DWORD began = GetTickCount(); GetTickCount() - began < 5000 && ListView_GetItemCount(list) != 1; Sleep(10)) {
        }
        Press(dialog, IDOK);
    });
    SendMessageW(frame_, WM_COMMAND, ID_FILE_GET_PHOTO, 0);
    // Both are needed: the camera must have finished and the hand must have let go before the
    // results are read.
    ASSERT_TRUE(RunMainLoopUntil([&] { return !Twain_IsAcquiring() && hand.Done(); }));
    ASSERT_TRUE(hand.Found());
    ASSERT_EQ(1u, s_Boxes.size()) << "the taken name was refused";
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E032), s_Boxes[0].result);
    EXPECT_TRUE(Exists(L"holiday.jpg"));
    EXPECT_FALSE(Exists(L"Image0.jpg"));
    EXPECT_FALSE(Exists(L"Image1.jpg")) << "the discarded picture is deleted";
    EXPECT_NE(nullptr, InProject(L"holiday.jpg"));
    EXPECT_EQ(nullptr, InProject(L"Image1.jpg"));
    DeleteFileW((folder_ + L"taken.jpg").c_str());
}

TEST_F(TwainPhotos, DeletingEveryScannedFileAddsNothingAndLeavesDoneTheOnlyButton)
{
    g_Prefs.notifyTheUserOfTheAcquiredFilename = 1;
    std::atomic<bool> onlyDone{false};
    // The hand is declared after the flag it writes, so it is destroyed, and its thread joined,
    // first.
    CDialogHand hand(IDC_RF_LIST, [&](HWND dialog) {
        Press(dialog, IDC_RF_DELETEALL);
        for (DWORD began = GetTickCount(); GetTickCount() - began < 5000 && IsWindowEnabled(GetDlgItem(dialog, IDC_RF_DELETE));
             Sleep(10)) {
        }
        // Read before OK is pressed, while the buttons still exist.
        onlyDone = !IsWindowEnabled(GetDlgItem(dialog, IDC_RF_DELETE)) &&
                   !IsWindowEnabled(GetDlgItem(dialog, IDC_RF_DELETEALL)) &&
                   !IsWindowEnabled(GetDlgItem(dialog, IDC_RF_RENAME)) && IsWindowEnabled(GetDlgItem(dialog, IDOK));
        Press(dialog, IDOK);
    });
    const int32_t before = project_->mediaPool.nCount;
    SendMessageW(frame_, WM_COMMAND, ID_FILE_GET_PHOTO, 0);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !Twain_IsAcquiring() && hand.Done(); }));
    EXPECT_TRUE(onlyDone);
    EXPECT_FALSE(Exists(L"Image0.jpg"));
    EXPECT_FALSE(Exists(L"Image1.jpg"));
    EXPECT_EQ(before, project_->mediaPool.nCount);
}

TEST_F(TwainPhotos, TheCameraIsAskedForOnceAndRememberedWhenTheBoxIsTicked)
{
    g_Prefs.askUserToSelectSource = 1;
    g_Prefs.twainSource[0] = 0;
    SetEnvironmentVariableW(L"TOVIN_TWAIN_IMAGES", L"1");
    // Cancel in the choice ends the command.
    {
        // The inner block joins this hand before the next one starts. Both wait for the same
        // control, and two at once could take the same dialog.
        CDialogHand hand(IDC_TWAIN_DEVICE, [](HWND dialog) { Press(dialog, IDCANCEL); });
        // The choice runs inside the command, so the dialog has closed when SendMessage returns
        // and the results can be checked without the main loop.
        SendMessageW(frame_, WM_COMMAND, ID_FILE_GET_PHOTO, 0);
        ASSERT_TRUE(hand.Found());
        EXPECT_FALSE(Twain_IsAcquiring());
    }
    // The second camera chosen with the box ticked.
    std::atomic<int> listed{0};
    CDialogHand hand(IDC_TWAIN_DEVICE, [&](HWND dialog) {
        HWND combo = GetDlgItem(dialog, IDC_TWAIN_DEVICE);
        listed = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        // Starting at -1 searches the whole list from its first entry, and only the full name
        // matches.
        const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(L"Test Camera gphoto2"));
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        SendMessageW(GetDlgItem(dialog, IDC_TWAIN_DONTASK), BM_SETCHECK, BST_CHECKED, 0);
        Press(dialog, IDOK);
    });
    SendMessageW(frame_, WM_COMMAND, ID_FILE_GET_PHOTO, 0);
    ASSERT_TRUE(hand.Found());
    EXPECT_EQ(2, listed.load());
    EXPECT_STREQ(L"Test Camera gphoto2", g_Prefs.twainSource);
    EXPECT_EQ(0u, g_Prefs.askUserToSelectSource);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !Twain_IsAcquiring(); }));
    EXPECT_TRUE(Exists(L"Image0.jpg"));
    // A remembered camera that has gone falls back to the manager's default, whose name is kept.
    wcscpy(g_Prefs.twainSource, L"Gone Camera");
    SendMessageW(frame_, WM_COMMAND, ID_FILE_GET_PHOTO, 0);
    ASSERT_TRUE(Twain_IsAcquiring());
    // The stale name is replaced as soon as the default camera opens, and the last check proves
    // that the new name can be selected.
    EXPECT_STRNE(L"Gone Camera", g_Prefs.twainSource);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !Twain_IsAcquiring(); }));
    EXPECT_EQ(NK_S_OK, Twain_SelectSourceByName(g_Prefs.twainSource, nullptr));
}

TEST_F(TwainPhotos, ACameraThatFailsKeepsWhatItHandedOverAndACancelledOneChangesNothing)
{
    // In this mode the camera announces two pictures, hands over the first and fails the second
    // transfer, so exactly Image0.jpg is expected.
    SetEnvironmentVariableW(L"TOVIN_TWAIN_MODE", L"fail");
    SendMessageW(frame_, WM_COMMAND, ID_FILE_GET_PHOTO, 0);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !Twain_IsAcquiring(); }));
    ASSERT_EQ(1u, s_Boxes.size()) << "the failed transfer is told";
    EXPECT_EQ(41, s_Boxes[0].context);
    EXPECT_TRUE(Exists(L"Image0.jpg"));
    EXPECT_FALSE(Exists(L"Image1.jpg"));
    EXPECT_NE(nullptr, InProject(L"Image0.jpg"));
    // Cancel in the camera's own dialog: no box, no file, the frame usable.
    s_Boxes.clear();
    SetEnvironmentVariableW(L"TOVIN_TWAIN_MODE", L"cancel");
    const int32_t before = project_->mediaPool.nCount;
    SendMessageW(frame_, WM_COMMAND, ID_FILE_GET_PHOTO, 0);
    // Emptying the message queue is enough here: the camera refuses to be enabled, so the command
    // is over without a transfer to wait for.
    Pump();
    EXPECT_FALSE(Twain_IsAcquiring());
    EXPECT_TRUE(IsWindowEnabled(frame_));
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_EQ(before, project_->mediaPool.nCount);
}

TEST_F(TwainPhotos, ACameraThatNeverFinishesIsStoppedFromTheProgressWindow)
{
    SetEnvironmentVariableW(L"TOVIN_TWAIN_MODE", L"slow");
    SendMessageW(frame_, WM_COMMAND, ID_FILE_GET_PHOTO, 0);
    ASSERT_TRUE(Twain_IsAcquiring());
    // The hand may start after the command because it polls for the window. The camera never
    // reports a picture in this mode, so the Cancel pressed here is what ends the wait.
    CDialogHand hand(IDC_TWAIN_PROGRESSTEXT, [](HWND dialog) { Press(dialog, IDCANCEL); });
    ASSERT_TRUE(RunMainLoopUntil([&] { return !Twain_IsAcquiring(); }));
    EXPECT_TRUE(hand.Found());
    EXPECT_TRUE(IsWindowEnabled(frame_));
    ASSERT_EQ(1u, s_Questions.size()) << "the stop is explained";
    EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"stopped"));
    EXPECT_FALSE(Exists(L"Image0.jpg"));
}

} // namespace
