// The Explorer window in a real frame: View > Explorer opens it docked in its slot over a folder of
// real files, lists folders and the files it knows (all files on request), previews the audio file
// selected, hands dragged files to the timeline as events, and keeps its view for the next time.
#include "../frame/timeline_tools_fixture.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "../frame/dock_fixture.h"
#include "../thread_dialog.h"
#include "framework/keymap.h"
#include "framework/mem.h"
#include "framework/shell_open.h"
#include "media/open_list.h"
#include "preview/trimmer.h"
#include "mediapool/pool_commands.h"
#include "nklist.h"
#include "timeline/window_hooks.h"

#include "mediapool/explorer_internal.h"
#include "mediapool/explorer_wnd.h"
#include "mediapool/mediapool.h"
#include "nkexplorer.h"
#include "nkfileprops.h"
#include "resources/command_ids.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"

namespace {

// A hand on its own thread that waits for a box of this process to come up, reads its texts and
// presses the button of the label (without its "&").
class CBoxHand {
public:
    // The thread is started in the body, not in the initializer list: Run uses done_ and pressed_,
    // which are declared after thread_ and would not be constructed yet. The hand has to exist
    // before the action that raises the box, since that action may not return until the box is
    // answered.
    explicit CBoxHand(std::wstring button) : button_(std::move(button))
    {
        thread_ = std::thread([this] { Run(); });
    }
    // Destroying a std::thread that is still joinable ends the process, so a test that leaves
    // early through an ASSERT still joins here. With no box to press, this waits until Run gives
    // up: 20 s for a window to appear, or a further 10 s when one appears without the wanted
    // button.
    ~CBoxHand()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // True once Run has ended, whether or not a button was pressed. Tests pump messages until this
    // holds, because the box belongs to the test's thread and cannot react while that thread
    // waits, and then ask Pressed for the outcome.
    bool Done() const { return done_; }
    void Join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    bool Pressed() const { return pressed_; }
    // The string itself has no lock. It is read after Done or Join, when Run has made its last
    // write to it.
    std::wstring Text() const { return text_; }

private:
    // EnumWindows callback that stores the first match through lp and returns FALSE to stop the
    // enumeration. #32770 is the system's dialog class, so the process id is checked too;
    // otherwise a dialog of some other program on the desktop could be taken and pressed.
    static BOOL CALLBACK FindBox(HWND h, LPARAM lp)
    {
        wchar_t cls[32] = L"";
        GetClassNameW(h, cls, 32);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (!wcscmp(cls, L"#32770") && IsWindowVisible(h) && pid == GetCurrentProcessId()) {
            *reinterpret_cast<HWND*>(lp) = h;
            return FALSE;
        }
        return TRUE;
    }
    // Dropping each "&" turns a caption such as "&Yes" into "Yes", so a button is found whatever
    // its access key. Reading a control of another thread sends it a message, so the box's thread
    // must be pumping for this to return.
    static std::wstring Label(HWND h)
    {
        wchar_t t[512] = L"";
        GetWindowTextW(h, t, 512);
        std::wstring out;
        for (const wchar_t* c = t; *c; ++c)
            if (*c != L'&')
                out += *c;
        return out;
    }
    void Run()
    {
        HWND box = nullptr;
        // Subtracting the start from the current tick count stays right when the 32-bit counter
        // wraps, which comparing against a computed end time would not.
        for (DWORD began = GetTickCount(); GetTickCount() - began < 20000 && !box; Sleep(10)) {
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
        }
        // A box is shown before its buttons and texts are all made: read it until the button is there.
        for (DWORD began = GetTickCount(); box && GetTickCount() - began < 10000; Sleep(20)) {
            // Collected afresh in each pass, so texts read while the box was still being filled
            // are not doubled in the final reading.
            std::wstring text;
            HWND target = nullptr;
            // Walks the direct children in z-order. Static and edit controls add a line to the
            // text, and a button counts only when its whole label equals button_.
            for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                wchar_t cls[32] = L"";
                GetClassNameW(c, cls, 32);
                const std::wstring label = Label(c);
                if (!_wcsicmp(cls, L"Static") || !_wcsicmp(cls, L"Edit"))
                    text += label + L"\n";
                else if (!_wcsicmp(cls, L"Button") && label == button_)
                    target = c;
            }
            text_ = text;
            // Both a button and some text are required before pressing, so a half-made box is read
            // again 20 ms later. When the 10 s run out, text_ keeps the last reading and pressed_
            // stays false.
            if (!target || text.empty())
                continue;
            // The same notification a real click would give the dialog. It is posted so that this
            // thread does not wait for the box to act on it, which may take as long as the work
            // behind the button.
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(target), BN_CLICKED), reinterpret_cast<LPARAM>(target));
            pressed_ = true;
            break;
        }
        // Set last, after text_ and pressed_, so whoever sees it true also sees their final
        // values. It is set on failure too, which lets a waiting test go on and report the missing
        // press.
        done_ = true;
    }
    std::wstring button_, text_;
    std::thread thread_;
    std::atomic<bool> done_{false}, pressed_{false};
};

std::vector<int> g_Answers;   // the in-use question's answers, in turn
int g_Asked = 0;
// Stands in for the media pool's question through MediaPool_SetConfirmHook. Each call is counted
// and takes the front answer; with none queued the answer is No, so a question a test did not
// expect leaves the file alone and still shows in g_Asked. The bool is not written.
int AnswerInUse(HWND, const wchar_t*, const wchar_t*, bool*)
{
    ++g_Asked;
    const int a = g_Answers.empty() ? IDNO : g_Answers.front();
    if (!g_Answers.empty())
        g_Answers.erase(g_Answers.begin());
    return a;
}

std::vector<std::wstring> g_Boxes;   // the window boxes' texts, answered OK
// Replaces the window hooks' message box, so a box raised through that hook cannot block a test. A
// null text is recorded as an empty one, which keeps one entry per box.
int RecordBox(HWND, UINT, const wchar_t* text)
{
    g_Boxes.push_back(text ? text : L"");
    return IDOK;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Fixture for the Explorer over a small known folder: one subfolder, a wave file, a text file and
// a document the filter hides. It lets nothing from an earlier test in: the stored blocks are
// emptied and the hooks replaced before the window is opened. The tests open it themselves through
// Open.
class ExplorerWindow : public TimelineTools {
protected:
    void SetUp() override
    {
        // The base comes first because dir_, used just below for the folder, belongs to it.
        TimelineTools::SetUp();
        // The Explorer keeps three blocks: 1102 its view and folder, 1103 the favourites, 1104 the
        // texts of the address box. Writing each with no data makes the next opening start from
        // the fresh view with empty lists.
        Frame_WriteMetricBlock(1102, nullptr, 0);
        folder_ = dir_.Path(L"browse");
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((folder_ + L"\\Takes").c_str(), nullptr));
        fixtures::WavSpec wave;
        wave.channels = 1;
        wave.rate = 8000;
        // 24,000 frames at 8,000 per second make exactly 3 s, the length the drag tests expect of
        // the event on the timeline.
        wave.frames = 8000 * 3;
        fixtures::WriteWav(folder_ + L"\\voice.wav", wave);
        WriteText(folder_ + L"\\notes.txt");
        WriteText(folder_ + L"\\letter.doc");
        // The whole table is kept for TearDown and a copy with one entry changed is installed, so
        // the other hooks go on working as the base fixture set them.
        hooks_ = *Windows_GetHooks();
        tWINDOWHOOKS boxes = hooks_;
        boxes.pfnMsgBox = RecordBox;
        Windows_SetHooks(&boxes);
        g_Boxes.clear();
        MediaPool_SetConfirmHook(AnswerInUse);
        g_Answers.clear();
        g_Asked = 0;
        Frame_WriteMetricBlock(1103, nullptr, 0);
        Frame_WriteMetricBlock(1104, nullptr, 0);
    }
    void TearDown() override
    {
        Windows_SetHooks(&hooks_);
        MediaPool_SetConfirmHook(nullptr);
        // g_Prefs is global and outlives the test. The delete test turns this question off, and
        // the next test would otherwise start without it.
        g_Prefs.confirmMediaDelete = 1;
        // A preview started by a selection may still be playing, so it is ended before the window
        // that started it goes.
        if (Transport_IsPreviewPlaying())
            (void)Transport_EndPreview(1);
        // The window is closed before the blocks are emptied, because closing writes its state
        // into them. The other way round, this test's view and address texts would be left behind
        // for the next one.
        if (ExplorerWnd_GetControl())
            ExplorerWnd_Show(frame_, 1);
        Pump();
        Frame_WriteMetricBlock(1102, nullptr, 0);
        Frame_WriteMetricBlock(1104, nullptr, 0);
        TimelineTools::TearDown();
    }

    // The content does not matter, since the listing goes by names. It returns void because
    // ASSERT_NE can only leave a void function; a failed assertion therefore ends this helper and
    // not the test that called it.
    static void WriteText(const std::wstring& path)
    {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        DWORD written = 0;
        WriteFile(f, "text", 4, &written, nullptr);
        CloseHandle(f);
    }

    // View > Explorer, as the menu sends it, then the test folder shown.
    HWND Open()
    {
        // The command toggles: sent while the Explorer is open it would close it. Open may
        // therefore be called only when no Explorer is up, and tests that reopen close it first.
        SendMessageW(frame_, WM_COMMAND, ID_VIEW_EXPLORER, 0);
        Pump();
        HWND control = ExplorerWnd_GetControl();
        // An EXPECT and not an ASSERT, because a function with a result cannot leave through
        // ASSERT. The null is handed on, and the tests assert on the returned window themselves.
        EXPECT_NE(nullptr, control);
        if (control) {
            // The control answers 1 when it took the folder. Setting it by message does not add it
            // to the address box's remembered places, which the tests of that box rely on when
            // they compare its exact contents.
            EXPECT_EQ(1, SendMessageW(control, NKEXPM_SETFOLDER, 0, reinterpret_cast<LPARAM>(folder_.c_str())));
        }
        Pump();
        return control;
    }

    // Gives the first column in the order shown, so comparing with a literal vector checks the
    // filter and the sorting at once.
    static std::vector<std::wstring> ListedNames(HWND control)
    {
        HWND list = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_LISTWINDOW, 0, 0));
        std::vector<std::wstring> names;
        const int n = ListView_GetItemCount(list);
        for (int i = 0; i < n; ++i) {
            wchar_t text[MAX_PATH] = L"";
            ListView_GetItemText(list, i, 0, text, MAX_PATH);
            names.push_back(text);
        }
        return names;
    }

    // Gives the label alone, not the path. With nothing selected the text stays empty, since
    // asking the tree about a null item is skipped.
    static std::wstring TreeSelection(HWND control)
    {
        HWND tree = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_TREEWINDOW, 0, 0));
        HTREEITEM item = TreeView_GetSelection(tree);
        wchar_t text[MAX_PATH] = L"";
        TVITEMW tv = {};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = text;
        tv.cchTextMax = MAX_PATH;
        if (item)
            TreeView_GetItem(tree, &tv);
        return text;
    }

    // Asks the live control, not the stored block, so a change is visible here before anything has
    // been saved. A field the control does not fill reads as zero.
    tNKEXPSTATE State(HWND control)
    {
        tNKEXPSTATE state = {};
        SendMessageW(control, NKEXPM_GETSTATE, 0, reinterpret_cast<LPARAM>(&state));
        return state;
    }

    static HWND ListOf(HWND control) { return reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_LISTWINDOW, 0, 0)); }

    // The in-place name box the control opens gets the text and Enter.
    void TypeName(HWND control, UINT command, const wchar_t* name)
    {
        // The list is looked up here, on the test's thread, before the typist starts, because the
        // typist searches for the edit box among the list's children.
        HWND list = ListOf(control);
        std::atomic<bool> typed{false};
        // The edit box appears only as a result of the command below, which this thread then has
        // to pump for. A second thread therefore waits for the box and fills it.
        std::thread typist([&] {
            HWND edit = nullptr;
            for (DWORD began = GetTickCount(); GetTickCount() - began < 20000 && !edit; Sleep(10))
                edit = FindWindowExW(list, nullptr, L"Edit", nullptr);
            if (edit) {
                // Sending makes sure that the text is in place before Enter is posted. The send
                // returns only when the test's thread handles messages, which PumpUntil below
                // does.
                SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name));
                PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
            }
            // Set also when no edit box came within 20 s, so the wait below ends in either case
            // and the test fails on the names it then checks.
            typed = true;
        });
        EXPECT_TRUE(ExplorerWnd_HandleViewCommand(command));
        // The 30 s here outlast the typist's 20 s. Joining without pumping first could deadlock:
        // the typist would wait for its sent text and this thread for the typist.
        EXPECT_TRUE(PumpUntil([&] { return typed.load(); }, 30000));
        typist.join();
        // typed can be true while the posted Enter is still in the queue. This pump lets the
        // control take the name before the caller looks at the disk.
        Pump();
    }

    std::wstring folder_;
    // The hooks as the base fixture left them, put back by TearDown.
    tWINDOWHOOKS hooks_ = {};
};

TEST_F(ExplorerWindow, OpensDockedInItsSlotOverTheFolderWithFoldersFirstAndKnownFilesOnly)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    // Slot 1 is the Explorer's place in the dock. The item exists only while the window is open,
    // as the last checks of this test show.
    tDOCKITEM* item = MainFrame_FindDockItemBySlot(1);
    ASSERT_NE(nullptr, item);
    EXPECT_TRUE(IsChild(item->hwnd, control));
    EXPECT_TRUE(IsWindowVisible(control));
    // Folders come before files, and each group is in name order. letter.doc exists on disk and is
    // missing here only because of the filter.
    EXPECT_EQ((std::vector<std::wstring>{L"Takes", L"notes.txt", L"voice.wav"}), ListedNames(control))
        << "the document is not a media file";
    EXPECT_EQ(L"browse", TreeSelection(control)) << "the tree follows the folder shown";
    const tNKEXPSTATE state = State(control);
    EXPECT_EQ(NKEXPV_FILTERED | NKEXPV_TREE | NKEXPV_SUMMARY, state.viewFlags) << "a fresh state's view";
    EXPECT_STREQ(folder_.c_str(), state.folder);

    // All Files lists the document too; the menu command checks it.
    SendMessageW(control, WM_COMMAND, NKEXPC_ALLFILES, 0);
    EXPECT_EQ((std::vector<std::wstring>{L"Takes", L"letter.doc", L"notes.txt", L"voice.wav"}), ListedNames(control));

    // Asked to show while open, it stays the same window; the menu command again closes it.
    EXPECT_EQ(1, ExplorerWnd_Show(frame_, 0));
    EXPECT_EQ(control, ExplorerWnd_GetControl());
    EXPECT_TRUE(ExplorerWnd_IsEnabled());
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_EXPLORER, 0);
    Pump();
    EXPECT_EQ(nullptr, ExplorerWnd_GetControl());
    EXPECT_EQ(nullptr, MainFrame_FindDockItemBySlot(1));
    // Being enabled does not depend on a window being open, so the menu command stays available to
    // bring the Explorer back.
    EXPECT_TRUE(ExplorerWnd_IsEnabled()) << "also without an Explorer";
}

TEST_F(ExplorerWindow, ShortcutsAreListedByTheKindOfTheirTarget)
{
    // The filter reads names only: the shortcuts need no targets here.
    for (const wchar_t* name : {L"x.wav.lnk", L"Folder.lnk", L"notes2.txt.lnk", L"a.doc.lnk"})
        WriteText(folder_ + L"\\" + name);
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    // The filter looks at the name without ".lnk": x.wav and notes2.txt are known kinds, a.doc is
    // not, and Folder has no extension and is kept. Shortcuts are sorted among the files even when
    // named like a folder, which is why Folder.lnk comes after Takes and next to the files.
    EXPECT_EQ((std::vector<std::wstring>{L"Takes", L"Folder.lnk", L"notes.txt", L"notes2.txt.lnk", L"voice.wav",
                                         L"x.wav.lnk"}),
              ListedNames(control))
        << "a.doc.lnk points at a file no reader takes";
}

TEST_F(ExplorerWindow, EnterOnAFolderShowsItAndBackspaceGoesUp)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    HWND list = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_LISTWINDOW, 0, 0));
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"Takes")));
    SetFocus(list);
    // The keys are sent to the list itself, so the test does not depend on the test window being
    // in the foreground.
    SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(list, WM_KEYUP, VK_RETURN, 0);
    // The change of folder need not be finished when the key message returns, so the state is
    // polled. Takes is empty on disk, hence the empty listing that follows.
    ASSERT_TRUE(PumpUntil([&] { return State(control).folder == folder_ + L"\\Takes"; }, 10000));
    EXPECT_TRUE(ListedNames(control).empty());
    EXPECT_EQ(L"Takes", TreeSelection(control));

    SetFocus(list);
    SendMessageW(list, WM_KEYDOWN, VK_BACK, 0);
    SendMessageW(list, WM_KEYUP, VK_BACK, 0);
    Pump();
    // One level up from Takes is the folder the test began with.
    EXPECT_EQ(folder_, std::wstring(State(control).folder));
}

TEST_F(ExplorerWindow, SelectingAnAudioFilePreviewsItAndAnotherFileStopsIt)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"voice.wav")));
    // The media is opened and played in the background of the selection, so the test pumps and
    // waits instead of checking at once.
    ASSERT_TRUE(PumpUntil([] { return Transport_IsPreviewPlaying(); }, 20000)) << "the selection plays";
    // The file is the application's now, not the project's.
    tMEDIA* media = nullptr;
    // Looked up in the application's pool, not in g_CurrentProject's: listening to a file must not
    // add it to the project.
    EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(MediaPool_GetAppPool(), (folder_ + L"\\voice.wav").c_str(), &media, 0,
                                            nullptr));
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"notes.txt")));
    EXPECT_TRUE(PumpUntil([] { return !Transport_IsPreviewPlaying(); }, 20000)) << "a text has nothing to play";
    // A name not listed selects nothing.
    EXPECT_EQ(0, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"letter.doc")));
}

TEST_F(ExplorerWindow, AFileDraggedOntoTheTimelineBecomesAnEventOfIt)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    // A command that toggles. The preview is on in a fresh view, so one send turns it off, and the
    // state counts it the other way round as autoPreviewOff.
    SendMessageW(control, WM_COMMAND, NKEXPC_AUTOPREVIEW, 0);   // the drag alone
    EXPECT_EQ(1u, State(control).autoPreviewOff);
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"voice.wav")));
    // The control hands out a data object for the current selection, the same kind of object a
    // real drag carries. The reference belongs to the test, which releases it after the drop.
    IDataObject* data = nullptr;
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_CREATEDATA, 0, reinterpret_cast<LPARAM>(&data)));
    ASSERT_NE(nullptr, data);

    // Dropped where the shell's files are: the frame's drop target over the upper track at 15 s.
    const int x = X(15 * kSecond);
    POINT s = {x, MidY(upper_)};
    // Drop targets are given screen coordinates, while X and MidY count within the timeline view.
    ClientToScreen(View()->hwnd, &s);
    // The mode is set both in the preferences and in the view, so the drop does not depend on
    // which of them is consulted or on what an earlier test left there.
    g_Prefs.defaultExplorerDragMode = TVDROP_ACROSSTIME;
    View()->dropMode = TVDROP_ACROSSTIME;
    IDropTarget* target = FrameDropTarget_Create(g_MainFrame);
    ASSERT_NE(nullptr, target);
    POINTL at = {s.x, s.y};
    DWORD effect = DROPEFFECT_COPY;
    // Enter, over and drop follow each other as in a drag run by OLE, with the same effect
    // variable carried through the calls.
    EXPECT_EQ(S_OK, target->DragEnter(data, 0, at, &effect));
    target->DragOver(0, at, &effect);
    EXPECT_EQ(S_OK, target->Drop(data, 0, at, &effect));
    FrameDropTarget_Destroy(target);
    data->Release();
    Flush();

    // The upper track holds two events from the base fixture. The dropped one starts at about 15
    // s, behind both, so it is the third, with index 2.
    ASSERT_EQ(3, Track_GetEventCount(upper_));
    tEVENT* dropped = Track_GetEvent(upper_, 2);
    // The start is compared with the time of the pixel and not with 15 s, because turning 15 s
    // into a whole pixel can lose a fraction that the drop cannot get back.
    EXPECT_EQ(TrackView_XToTime(View(), x), dropped->nStart);
    EXPECT_EQ(3 * kSecond, dropped->nLength);
    ASSERT_NE(nullptr, dropped->pActiveTake);
    ASSERT_NE(nullptr, dropped->pActiveTake->pMedia);
    EXPECT_EQ(0, _wcsicmp((folder_ + L"\\voice.wav").c_str(), dropped->pActiveTake->pMedia->szPath));
}

TEST_F(ExplorerWindow, TheRecordLivesOnTheSlotsItemAndOpeningTwiceLeavesNothing)
{
    ASSERT_NE(nullptr, Open());
    tDOCKITEM* item = WindowHook_DockItemOfSlot(1);
    ASSERT_NE(nullptr, item);
    // The record hangs on the dock item, so it lives and ends with that item: once the window is
    // closed, the slot has no item at all.
    EXPECT_NE(nullptr, WindowHook_DockItemData(item)) << "the item's data is the Explorer's record";
    EXPECT_EQ(item->hwnd, Explorer_GetHost());
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_EXPLORER, 0);
    Pump();
    EXPECT_EQ(nullptr, ExplorerWnd_GetControl());
    EXPECT_EQ(nullptr, WindowHook_DockItemOfSlot(1));
    // Opened and closed again, the item and what the Explorer held are freed.
    const int32_t live = Mem_GetLiveCount();
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    // A request to show an open Explorer must not create a second record over the first. If it
    // did, the live count at the end would be higher than before.
    EXPECT_EQ(1, ExplorerWnd_Show(frame_, 0));
    EXPECT_EQ(control, ExplorerWnd_GetControl()) << "still the one Explorer";
    EXPECT_EQ((std::vector<std::wstring>{L"Takes", L"notes.txt", L"voice.wav"}), ListedNames(control))
        << "the filter reads the open window's extensions";
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_EXPLORER, 0);
    Pump();
    EXPECT_EQ(nullptr, ExplorerWnd_GetControl());
    EXPECT_EQ(nullptr, Explorer_GetHost());
    EXPECT_EQ(live, Mem_GetLiveCount());
}

// COM on the test's thread for its scope, as the program's thread has it from its start.
class CComScope {
public:
    // A thread that already has COM in the same mode gets S_FALSE, which also counts as success
    // and also needs its own CoUninitialize. A failure, such as a thread already set to another
    // mode, must not be balanced, so the outcome is kept.
    CComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~CComScope()
    {
        if (ok_)
            CoUninitialize();
    }
    // A copy would run the destructor twice for one initialization and take COM away from the
    // thread too early.
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;

private:
    bool ok_;
};

// A shortcut made through the shell's link object, pointing at the target.
void MakeShortcut(const std::wstring& at, const std::wstring& target)
{
    // COM has to be initialized on this thread, which the callers do with CComScope. They wrap the
    // call in ASSERT_NO_FATAL_FAILURE, because an ASSERT in here only leaves this function.
    IShellLinkW* link = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**>(&link)));
    EXPECT_TRUE(SUCCEEDED(link->SetPath(target.c_str())));
    IPersistFile* file = nullptr;
    // The link object describes the shortcut; its IPersistFile interface writes it to disk. These
    // are two references to one object and each is released.
    ASSERT_EQ(S_OK, link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
    EXPECT_EQ(S_OK, file->Save(at.c_str(), TRUE));
    file->Release();
    link->Release();
}

TEST_F(ExplorerWindow, AShortcutDraggedOntoTheTimelineBecomesAnEventOfItsTarget)
{
    // Declared first so that it is destroyed last, after the data object made further down has
    // been released.
    CComScope com;
    ASSERT_NO_FATAL_FAILURE(MakeShortcut(folder_ + L"\\take.wav.lnk", folder_ + L"\\voice.wav"));
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    SendMessageW(control, WM_COMMAND, NKEXPC_AUTOPREVIEW, 0);   // the drag alone
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"take.wav.lnk")));
    IDataObject* data = nullptr;
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_CREATEDATA, 0, reinterpret_cast<LPARAM>(&data)));
    ASSERT_NE(nullptr, data);
    const int x = X(15 * kSecond);
    POINT s = {x, MidY(upper_)};
    ClientToScreen(View()->hwnd, &s);
    g_Prefs.defaultExplorerDragMode = TVDROP_ACROSSTIME;
    View()->dropMode = TVDROP_ACROSSTIME;
    IDropTarget* target = FrameDropTarget_Create(g_MainFrame);
    ASSERT_NE(nullptr, target);
    POINTL at = {s.x, s.y};
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(S_OK, target->DragEnter(data, 0, at, &effect));
    target->DragOver(0, at, &effect);
    EXPECT_EQ(S_OK, target->Drop(data, 0, at, &effect));
    FrameDropTarget_Destroy(target);
    data->Release();
    Flush();

    // The count includes the two events already on the track. The shortcut is resolved on the way
    // in: the event's media has the path of voice.wav and not of take.wav.lnk.
    ASSERT_EQ(3, Track_GetEventCount(upper_));
    tEVENT* dropped = Track_GetEvent(upper_, 2);
    EXPECT_EQ(3 * kSecond, dropped->nLength) << "the target's length";
    ASSERT_NE(nullptr, dropped->pActiveTake);
    ASSERT_NE(nullptr, dropped->pActiveTake->pMedia);
    EXPECT_EQ(0, _wcsicmp((folder_ + L"\\voice.wav").c_str(), dropped->pActiveTake->pMedia->szPath));
}

TEST_F(ExplorerWindow, ItsViewAndFolderComeBackAfterAClose)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    // Both commands toggle. From the fresh view of filter, tree and summary this leaves filter,
    // summary and details, the set expected after reopening.
    SendMessageW(control, WM_COMMAND, NKEXPC_DETAILS, 0);
    SendMessageW(control, WM_COMMAND, NKEXPC_TREE, 0);
    ExplorerWnd_Show(frame_, 1);
    Pump();
    ASSERT_EQ(nullptr, ExplorerWnd_GetControl());
    tNKEXPSTATE saved = {};
    ASSERT_EQ(static_cast<int>(sizeof saved), Frame_ReadMetricBlock(1102, &saved, sizeof saved));

    // The menu command is sent directly here and not through Open, which would set the folder
    // itself and so hide whether the stored one came back.
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_EXPLORER, 0);
    Pump();
    control = ExplorerWnd_GetControl();
    ASSERT_NE(nullptr, control);
    const tNKEXPSTATE state = State(control);
    EXPECT_EQ(NKEXPV_FILTERED | NKEXPV_SUMMARY | NKEXPV_DETAILS, state.viewFlags);
    EXPECT_STREQ(folder_.c_str(), state.folder);
    EXPECT_EQ((std::vector<std::wstring>{L"Takes", L"notes.txt", L"voice.wav"}), ListedNames(control));
    HWND tree = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_TREEWINDOW, 0, 0));
    EXPECT_FALSE(IsWindowVisible(tree)) << "Tree View stays off";

    // A stored block of another size gives the fresh view.
    ExplorerWnd_Show(frame_, 1);
    Pump();
    // The first 100 bytes of a good record, so that the size alone can be the ground for refusing
    // it. It is written after the window has closed, since closing stores a full record in the
    // same block.
    Frame_WriteMetricBlock(1102, &saved, 100);
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_EXPLORER, 0);
    Pump();
    ASSERT_NE(nullptr, ExplorerWnd_GetControl());
    EXPECT_EQ(NKEXPV_FILTERED | NKEXPV_TREE | NKEXPV_SUMMARY, State(ExplorerWnd_GetControl()).viewFlags);
}

TEST_F(ExplorerWindow, AChangedFileShowsOnlyWhenAutoRefreshIsOnAndNetworkPathsNeedTheirOwnSwitch)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    WriteText(folder_ + L"\\later.txt");
    g_Prefs.explorerAutoRefresh = 0;
    // later.txt is already on disk, so any refresh would raise the count from 3 to 4. A count that
    // stays at 3 therefore shows that the notification was not acted on, here and for the network
    // path below.
    Explorer_NotifyPathChanged((folder_ + L"\\later.txt").c_str());
    EXPECT_EQ(3u, ListedNames(control).size()) << "auto-refresh is off";
    g_Prefs.explorerAutoRefresh = 1;
    Explorer_NotifyPathChanged(L"\\\\server\\share\\later.txt");
    EXPECT_EQ(3u, ListedNames(control).size()) << "a network path without its switch";
    Explorer_NotifyPathChanged((folder_ + L"\\later.txt").c_str());
    EXPECT_EQ((std::vector<std::wstring>{L"Takes", L"later.txt", L"notes.txt", L"voice.wav"}), ListedNames(control));
}

TEST_F(ExplorerWindow, ItsMenuChecksTheViewsAndItsCommandsReachTheControl)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    // Reads an item's check mark by command, so it also finds items that sit in submenus.
    auto checked = [](HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    HMENU menu = ExplorerWnd_BuildItemMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_TRUE(checked(menu, ID_EXPLORER_TREE_VIEW));
    EXPECT_TRUE(checked(menu, ID_EXPLORER_SUMMARY_VIEW));
    EXPECT_FALSE(checked(menu, ID_EXPLORER_DETAILS));
    EXPECT_FALSE(checked(menu, ID_EXPLORER_ALL_FILES)) << "the listing is filtered";
    DestroyMenu(menu);

    EXPECT_TRUE(ExplorerWnd_HandleViewCommand(ID_EXPLORER_ALL_FILES));
    EXPECT_TRUE(ExplorerWnd_HandleViewCommand(ID_EXPLORER_DETAILS));
    // The marks are set when the menu is built, so the first menu would still show the old views.
    // Each menu built belongs to the caller and is destroyed here.
    menu = ExplorerWnd_BuildItemMenu();
    EXPECT_TRUE(checked(menu, ID_EXPLORER_ALL_FILES));
    EXPECT_TRUE(checked(menu, ID_EXPLORER_DETAILS));
    DestroyMenu(menu);
    HWND list = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_LISTWINDOW, 0, 0));
    // The mask picks the view type out of the style, so other list styles do not disturb the
    // comparison.
    EXPECT_EQ(LVS_REPORT, GetWindowLongW(list, GWL_STYLE) & LVS_TYPEMASK) << "Details shows columns";

    // Refresh shows a file that came while auto-refresh is off; Play Media previews the selection.
    g_Prefs.explorerAutoRefresh = 0;
    WriteText(folder_ + L"\\later.txt");
    EXPECT_TRUE(ExplorerWnd_HandleViewCommand(ID_EXPLORER_REFRESH));
    // Five names, because All Files is on since the commands above: Takes, later.txt, letter.doc,
    // notes.txt and voice.wav.
    EXPECT_EQ(5u, ListedNames(control).size());
    SendMessageW(control, WM_COMMAND, NKEXPC_AUTOPREVIEW, 0);
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"voice.wav")));
    Pump();
    EXPECT_FALSE(Transport_IsPreviewPlaying()) << "Auto Preview is off";
    EXPECT_TRUE(ExplorerWnd_HandleViewCommand(ID_EXPLORER_PLAY_MEDIA));
    EXPECT_TRUE(PumpUntil([] { return Transport_IsPreviewPlaying(); }, 20000));
    // The command that opens and closes the window is the frame's. The Explorer reports a command
    // that is not its own as unhandled, so the frame can go on looking for a taker.
    EXPECT_FALSE(ExplorerWnd_HandleViewCommand(ID_VIEW_EXPLORER));
}

TEST_F(ExplorerWindow, TheToolbarsTipsNameItsButtonsWithTheirKeysAndUpOneLevelGoesUp)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    HWND toolbar = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_TOOLBARWINDOW, 0, 0));
    ASSERT_NE(nullptr, toolbar);
    EXPECT_TRUE(IsWindowVisible(toolbar));
    EXPECT_EQ(NKEXP_TOOLBARID, GetDlgCtrlID(toolbar));
    HWND tips = reinterpret_cast<HWND>(SendMessageW(toolbar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(nullptr, tips);
    // Asks the tooltip control for the text of one button. A toolbar registers its tips under its
    // own window and the button's command, so these two fields identify the tip, and the 100 is
    // the size of the buffer.
    auto tip = [&](int command) {
        wchar_t text[100] = L"";
        TTTOOLINFOW info = {};
        info.cbSize = sizeof info;
        info.hwnd = toolbar;
        info.uId = static_cast<UINT_PTR>(command);
        info.lpszText = text;
        SendMessageW(tips, TTM_GETTEXTW, 100, reinterpret_cast<LPARAM>(&info));
        return std::wstring(text);
    };
    struct tCASE {
        int command;
        const wchar_t* text;
    };
    for (const tCASE& c : {tCASE{NKEXPC_UP, L"Up One Level"}, tCASE{NKEXPC_REFRESH, L"Refresh"},
                           tCASE{NKEXPC_NEWFOLDER, L"New Folder"}, tCASE{NKEXPC_DELETE, L"Delete"},
                           tCASE{NKEXPC_FAVOURITE, L"Add to My Favorites"}, tCASE{NKEXPC_STARTPREVIEW, L"Start Preview"},
                           tCASE{NKEXPC_STOPPREVIEW, L"Stop Preview"}, tCASE{NKEXPC_AUTOPREVIEW, L"Auto Preview"},
                           tCASE{NKEXPC_VIEWS, L"Views"}, tCASE{NKEXPC_WEB, L"Get Media from the Web"}}) {
        // The index is -1 when the toolbar has no button for the command, so a missing button is
        // told apart from one with a wrong tip.
        EXPECT_GE(SendMessageW(toolbar, TB_COMMANDTOINDEX, c.command, 0), 0) << c.command;
        EXPECT_EQ(c.text, tip(c.command)) << c.command;
    }
    // A key bound to a button in the Explorer's keys follows its name.
    tKEYLIST* keys = KeyMap_GetContextList(KEYCTX_EXPLORER);
    // The key list is shared by the program. When there is none, the test makes one and takes it
    // out again; when there is one, its bindings are copied and put back, so other tests see the
    // same keys.
    const bool own = !keys;
    if (own) {
        keys = new tKEYLIST();
        KeyMap_SetContextList(KEYCTX_EXPLORER, keys);
    }
    const std::vector<tKEYBINDING> before = keys->items;
    KeyMap_Insert(keys, tKEYBINDING{VK_BACK, 0, 0, NKEXPC_UP});
    // The tip is fetched while the binding is in place and compared after the list has been
    // restored. The text is evidently put together on request, since the same button gave the
    // plain name before.
    const std::wstring bound = tip(NKEXPC_UP);
    keys->items = before;
    if (own)
        KeyMap_SetContextList(KEYCTX_EXPLORER, nullptr);
    // The name of the key varies with the keyboard layout, so only the frame around it is checked:
    // the button's name, an opening bracket and a closing one at the end.
    EXPECT_EQ(0u, bound.find(L"Up One Level (")) << bound;
    EXPECT_EQ(L')', bound.back());

    // Up One Level, clicked, shows the folder above (the press and release reach the toolbar itself:
    // where the dock puts the window is the frame's layout's business).
    RECT r = {};
    // TB_GETRECT takes the command and gives the rectangle in the toolbar's own coordinates, which
    // the mouse messages below use as well, so no conversion is needed.
    SendMessageW(toolbar, TB_GETRECT, NKEXPC_UP, reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(toolbar, WM_LBUTTONUP, 0, at);
    // The browse folder was made directly in the test directory, so one level up is that
    // directory's root.
    EXPECT_TRUE(PumpUntil([&] { return State(control).folder == dir_.Root(); }, 10000)) << State(control).folder;
}

TEST_F(ExplorerWindow, TheSummaryAndRegionPanesDescribeTheSelectedFile)
{
    fixtures::WavSpec wave;
    wave.channels = 1;
    wave.rate = 8000;
    wave.frames = 8000 * 4;
    // At 8,000 samples per second, Verse starts at sample 8,000, or 1.000 s, and has no length.
    // Chorus starts at 16,000 and runs for 8,000 samples, so its length column reads 1.000. The
    // pane shows the name, the start and the length in columns 0, 1 and 2, after the first of
    // which only the times need this conversion.
    wave.cues = {{8000, 0, "Verse"}, {16000, 8000, "Chorus"}};
    fixtures::WriteWav(folder_ + L"\\cues.wav", wave);
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    SendMessageW(control, WM_COMMAND, NKEXPC_AUTOPREVIEW, 0);   // the description alone
    HWND summary = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_SUMMARYWINDOW, 0, 0));
    HWND region = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_REGIONWINDOW, 0, 0));
    ASSERT_NE(nullptr, summary);
    ASSERT_NE(nullptr, region);
    EXPECT_TRUE(IsWindowVisible(summary)) << "Summary View is on in a fresh view";
    EXPECT_FALSE(IsWindowVisible(region));
    EXPECT_TRUE(ExplorerWnd_HandleViewCommand(ID_EXPLORER_REGION_VIEW));
    EXPECT_TRUE(IsWindowVisible(region));

    // The pane lists both the plain mark and the region, which gives the two rows checked below.
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"cues.wav")));
    Pump();
    wchar_t text[300] = L"";
    GetWindowTextW(summary, text, 300);
    EXPECT_EQ(0, wcsncmp(text, L"Audio: ", 7)) << text;
    ASSERT_EQ(2, ListView_GetItemCount(region));
    wchar_t cell[64] = L"";
    ListView_GetItemText(region, 0, 0, cell, 64);
    EXPECT_STREQ(L"Verse", cell);
    ListView_GetItemText(region, 0, 1, cell, 64);
    EXPECT_STREQ(L"1.000", cell);
    ListView_GetItemText(region, 1, 0, cell, 64);
    EXPECT_STREQ(L"Chorus", cell);
    ListView_GetItemText(region, 1, 2, cell, 64);
    EXPECT_STREQ(L"1.000", cell) << "a region's length";

    // A file no reader takes, and a folder, leave both panes empty.
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"notes.txt")));
    Pump();
    GetWindowTextW(summary, text, 300);
    EXPECT_STREQ(L"", text);
    EXPECT_EQ(0, ListView_GetItemCount(region));
    // The command toggles, so a pane that is on in the fresh view goes away.
    EXPECT_TRUE(ExplorerWnd_HandleViewCommand(ID_EXPLORER_SUMMARY_VIEW));
    EXPECT_FALSE(IsWindowVisible(summary));
}

TEST_F(ExplorerWindow, AFolderAddedToTheFavouritesIsListedOpensAndComesBackNextTime)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    HWND tree = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_TREEWINDOW, 0, 0));
    // Reads the children of the favourites' root. tree is captured by reference, so after the
    // Explorer has been reopened and tree set anew, the same lambda reads the new window.
    auto favourites = [&] {
        std::vector<std::wstring> names;
        HTREEITEM root = TreeView_GetRoot(tree);
        wchar_t text[MAX_PATH] = L"";
        TVITEMW tv = {};
        tv.mask = TVIF_TEXT;
        tv.hItem = root;
        tv.pszText = text;
        tv.cchTextMax = MAX_PATH;
        // The favourites' root has to be the first one. When another root stands there, the list
        // comes back empty, which is how an Explorer without favourites looks.
        if (!root || !TreeView_GetItem(tree, &tv) || wcscmp(text, L"My Favorites"))
            return names;
        for (HTREEITEM c = TreeView_GetChild(tree, root); c; c = TreeView_GetNextSibling(tree, c)) {
            tv.hItem = c;
            TreeView_GetItem(tree, &tv);
            names.push_back(text);
        }
        return names;
    };
    EXPECT_TRUE(favourites().empty());
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"Takes")));
    EXPECT_TRUE(ExplorerWnd_HandleViewCommand(ID_EXPLORER_ADD_FAVORITE));
    EXPECT_EQ(std::vector<std::wstring>{L"Takes"}, favourites());
    // Takes is still selected, so this asks for the same folder again. The control refuses with 0
    // and the tree keeps one entry.
    EXPECT_EQ(0, SendMessageW(control, NKEXPM_ADDFAVOURITE, 0, 0)) << "once only";
    EXPECT_EQ(1u, favourites().size());

    // The favourite in the tree shows its folder.
    HTREEITEM item = TreeView_GetChild(tree, TreeView_GetRoot(tree));
    TreeView_SelectItem(tree, item);
    Pump();
    EXPECT_EQ(folder_ + L"\\Takes", std::wstring(State(control).folder));

    // Stored as its name and folder, and read back by the next Explorer.
    ExplorerWnd_Show(frame_, 1);
    Pump();
    std::vector<uint8_t> stored(2048);
    const int bytes = Frame_ReadMetricBlock(1103, stored.data(), 2048);
    // Each favourite is stored as its name and its path, each with a closing zero. The zeros are
    // added as single characters, since a wide string literal would be cut at the first of them.
    // The block has no count and no end mark, so its byte length is checked exactly.
    const std::wstring expected = std::wstring(L"Takes") + L'\0' + folder_ + L"\\Takes" + L'\0';
    ASSERT_EQ(static_cast<int>(expected.size() * sizeof(wchar_t)), bytes);
    EXPECT_EQ(0, memcmp(stored.data(), expected.data(), static_cast<size_t>(bytes)));
    control = Open();
    ASSERT_NE(nullptr, control);
    // The handle from before belongs to a destroyed window, and the lambda above needs the new
    // one.
    tree = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_TREEWINDOW, 0, 0));
    EXPECT_EQ(std::vector<std::wstring>{L"Takes"}, favourites());
}

// The shell's name of one of its special folders.
std::wstring ShellShownName(int csidl)
{
    // The computer is no directory and has no path, so the shell is asked through an item id list.
    // That list is allocated by the shell and freed with CoTaskMemFree. A failure gives an empty
    // name, which the test asserts against.
    LPITEMIDLIST pidl = nullptr;
    SHFILEINFOW info = {};
    if (FAILED(SHGetFolderLocation(nullptr, csidl, nullptr, 0, &pidl)))
        return std::wstring();
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_DISPLAYNAME);
    CoTaskMemFree(pidl);
    return info.szDisplayName;
}

TEST_F(ExplorerWindow, TheTreeHoldsTheShellsPlacesWithTheDrivesInTheComputer)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    HWND tree = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_TREEWINDOW, 0, 0));
    auto text = [&](HTREEITEM item) {
        wchar_t t[MAX_PATH] = L"";
        TVITEMW tv = {};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = t;
        tv.cchTextMax = MAX_PATH;
        TreeView_GetItem(tree, &tv);
        return std::wstring(t);
    };
    // The map finds a root by its label and the vector keeps the order in the tree, which the map
    // would lose by sorting. The favourites' root is left out because the list of places is
    // compared exactly.
    std::map<std::wstring, HTREEITEM> roots;
    std::vector<std::wstring> order;
    for (HTREEITEM c = TreeView_GetRoot(tree); c; c = TreeView_GetNextSibling(tree, c))
        if (text(c) != L"My Favorites") {
            roots[text(c)] = c;
            order.push_back(text(c));
        }
    const std::wstring computer = ShellShownName(CSIDL_DRIVES);
    ASSERT_FALSE(computer.empty());
    EXPECT_EQ((std::vector<std::wstring>{L"Desktop", computer, L"Entire Network"}), order)
        << "the desktop and the network as the storage names them, the computer as the shell does";

    // The folder shown at the start is found below its drive in the computer.
    HTREEITEM top = TreeView_GetSelection(tree);
    ASSERT_NE(nullptr, top);
    // Climbs to the outermost ancestor. The folder shown lies on a drive, so this must end at the
    // computer and not at the desktop.
    while (TreeView_GetParent(tree, top))
        top = TreeView_GetParent(tree, top);
    EXPECT_EQ(computer, text(top));

    // The computer holds the drives the shell lists; a drive shows its folder.
    HTREEITEM drive = nullptr;
    // Drives are found by their label, which is the root path itself, so the test machine needs a
    // C: drive.
    for (HTREEITEM c = TreeView_GetChild(tree, roots[computer]); c; c = TreeView_GetNextSibling(tree, c))
        if (text(c) == L"C:\\")
            drive = c;
    ASSERT_NE(nullptr, drive);
    TreeView_SelectItem(tree, drive);
    Pump();
    EXPECT_STREQ(L"C:\\", State(control).folder);

    // The desktop shows the shell's desktop folder; the computer itself is no folder to show.
    wchar_t desktop[MAX_PATH] = L"";
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop));
    TreeView_SelectItem(tree, roots[L"Desktop"]);
    Pump();
    EXPECT_EQ(0, _wcsicmp(desktop, State(control).folder)) << State(control).folder;
    // Selecting the computer leaves the folder as it was, so the desktop's path from the step
    // before must still be there.
    TreeView_SelectItem(tree, roots[computer]);
    Pump();
    EXPECT_EQ(0, _wcsicmp(desktop, State(control).folder));
    // Expanding the network ends, whatever it holds.
    TreeView_Expand(tree, roots[L"Entire Network"], TVE_EXPAND);
    Pump();
}

TEST(ExplorerFavourites, TheStoredFormHoldsWholeFavouritesWithinItsLimit)
{
    // Joins the parts with a closing zero after each, the form in which the favourites are stored.
    auto text = [](std::initializer_list<std::wstring> parts) {
        std::wstring all;
        for (const std::wstring& p : parts)
            all += p + L'\0';
        return all;
    };
    struct tCASE {
        const char* what;
        std::wstring data;
        size_t cut;   // bytes taken off the end
        int count;
    };
    // Cutting 4 bytes off this text removes its last character and the closing zero, so the second
    // favourite has no end and is dropped whole. In the next case reading stops at B, whose folder
    // is empty, and C is not reached although it is complete.
    const std::wstring two = text({L"A", L"C:\\a", L"B", L"C:\\b"});
    for (const tCASE& c : {tCASE{"two favourites", two, 0, 2}, tCASE{"cut inside the last text", two, 4, 1},
                           tCASE{"an empty folder ends the list", text({L"A", L"C:\\a", L"B", L"", L"C", L"C:\\c"}), 0, 1},
                           tCASE{"an empty name ends the list", text({L"", L"C:\\a"}), 0, 0},
                           tCASE{"nothing", std::wstring(), 0, 0}}) {
        tNKLIST* list = nullptr;
        ASSERT_GE(NkList_CreateExZ(&list, sizeof(tNKEXPFAVOURITE), 8, 8, 0, 0, nullptr, nullptr), 0);
        const size_t bytes = c.data.size() * sizeof(wchar_t) - c.cut;
        EXPECT_EQ(c.count, ExplorerFav_Decode(c.data.data(), bytes, list)) << c.what;
        // Only the case of two whole favourites can give the same bytes back; the others lose what
        // follows the point where reading stopped.
        if (c.count == 2) {
            // Written back it is the same bytes.
            const std::vector<uint8_t> again = ExplorerFav_Encode(list);
            ASSERT_EQ(bytes, again.size());
            EXPECT_EQ(0, memcmp(again.data(), c.data.data(), bytes));
        }
        NkList_Destroy(list);
    }
    // Favourites past 2,048 bytes are left out whole.
    tNKLIST* many = nullptr;
    ASSERT_GE(NkList_CreateExZ(&many, sizeof(tNKEXPFAVOURITE), 8, 8, 0, 0, nullptr, nullptr), 0);
    // Each favourite takes 9 characters for the name and 94 for the path with their zeros: 103
    // characters or 206 bytes. Nine make 1,854 bytes and a tenth would make 2,060, so nine are
    // expected.
    for (int i = 0; i < 10; ++i) {
        tNKEXPFAVOURITE f = {};
        swprintf(f.name, MAX_PATH, L"Folder %d", i);
        std::wstring path = L"C:\\" + std::wstring(90, L'a' + i);
        wcscpy(f.path, path.c_str());
        NkList_InsertList(many, -1, &f, 1);
    }
    const std::vector<uint8_t> stored = ExplorerFav_Encode(many);
    EXPECT_LE(stored.size(), 2048u);
    const size_t one = (wcslen(L"Folder 0") + 1 + 93 + 1) * sizeof(wchar_t);
    EXPECT_EQ(2048 / one * one, stored.size());
    NkList_Destroy(many);
}

// A closing zero after each text and no extra one at the end. The result contains zeros, so its
// size() counts and not a search for the first zero.
std::wstring StoredForm(std::initializer_list<std::wstring> texts)
{
    std::wstring all;
    for (const std::wstring& t : texts)
        all += t + L'\0';
    return all;
}

// Copies the list's texts in order. A null list gives an empty vector.
std::vector<std::wstring> TextsOf(const tNKLIST* list)
{
    std::vector<std::wstring> out;
    for (int32_t i = 0; list && i < static_cast<int32_t>(list->nCount); ++i)
        out.push_back(static_cast<const tNKEXPTEXT*>(NkList_GetItemAddress(list, i))->text);
    return out;
}

TEST(ExplorerTexts, TheStoredTextsAreReadAsFarAsTheyAreSoundAndWrittenWithinTheirLimit)
{
    // Texts of 99 characters take 200 bytes each: ten fit into 2,048 bytes, the eleventh is cut.
    std::wstring overlong;
    for (int i = 0; i < 15; ++i)
        overlong += std::wstring(99, static_cast<wchar_t>(L'a' + i)) + L'\0';
    // Forty short texts take 460 bytes, far below 2,048, so what stops the reading in that case is
    // the limit on the number of texts.
    std::wstring many;
    for (int i = 0; i < 40; ++i)
        many += L"C:\\" + std::to_wstring(i) + L'\0';
    struct tCASE {
        const char* what;
        std::wstring data;
        size_t cut;   // bytes taken off the end
        int count;
    };
    // A cut of 2 bytes takes away just the last closing zero, and the text before it is then not
    // accepted. In the odd-byte case half a character remains after the last zero and is ignored.
    // The text of 300 characters does not fit a path and ends the reading, so D:\b behind it is
    // not taken.
    for (const tCASE& c : {tCASE{"two texts", StoredForm({L"C:\\a", L"D:\\b"}), 0, 2},
                           tCASE{"an empty text ends them", StoredForm({L"C:\\a", L"", L"D:\\b"}), 0, 1},
                           tCASE{"a last text without its end", StoredForm({L"C:\\a", L"D:\\b"}), 2, 1},
                           tCASE{"an odd byte left over", StoredForm({L"C:\\a", L"D:\\b"}) + L'x', 1, 2},
                           tCASE{"past 2,048 bytes", overlong, 0, 10},
                           tCASE{"a text longer than a path", StoredForm({L"C:\\a", std::wstring(300, L'x'), L"D:\\b"}), 0, 1},
                           tCASE{"more texts than are kept", many, 0, NKEXP_MAXTEXTS},
                           tCASE{"nothing", std::wstring(), 0, 0}}) {
        tNKLIST* list = nullptr;
        ASSERT_GE(NkList_CreateExZ(&list, sizeof(tNKEXPTEXT), 8, 8, 0, 0, nullptr, nullptr), 0);
        const size_t bytes = c.data.size() * sizeof(wchar_t) - c.cut;
        EXPECT_EQ(c.count, ExplorerTexts_Decode(c.data.data(), bytes, list)) << c.what;
        const std::vector<std::wstring> read = TextsOf(list);
        if (c.count == 2) {
            EXPECT_EQ((std::vector<std::wstring>{L"C:\\a", L"D:\\b"}), read) << c.what;
        }
        // The tenth text is made of j, the tenth letter from a, so the last text read is the last
        // whole one and not a cut eleventh.
        if (c.count == 10) {
            EXPECT_EQ(std::wstring(99, L'j'), read.back()) << c.what;
        }
        // What was read is written back as it was stored.
        const std::vector<uint8_t> again = ExplorerTexts_Encode(list);
        std::wstring expected;
        for (const std::wstring& t : read)
            expected += t + L'\0';
        ASSERT_EQ(expected.size() * sizeof(wchar_t), again.size()) << c.what;
        EXPECT_EQ(0, memcmp(again.data(), expected.data(), again.size())) << c.what;
        NkList_Destroy(list);
    }
    // Writing stops before the first text that does not fit, and at an empty one.
    tNKLIST* list = nullptr;
    ASSERT_GE(NkList_CreateExZ(&list, sizeof(tNKEXPTEXT), 8, 8, 0, 0, nullptr, nullptr), 0);
    // Each text has 3 + 146 characters and a zero, 150 in all or 300 bytes. Six make 1,800 bytes,
    // and a seventh would make 2,100.
    for (int i = 0; i < 14; ++i) {
        tNKEXPTEXT t = {};
        wcscpy(t.text, (L"C:\\" + std::wstring(146, static_cast<wchar_t>(L'a' + i))).c_str());
        NkList_InsertList(list, -1, &t, 1);
    }
    EXPECT_EQ(6u * 300u, ExplorerTexts_Encode(list).size()) << "a seventh 300-byte text would pass 2,048 bytes";
    tNKEXPTEXT empty = {};
    // Put at index 1, the empty text leaves one text before it, so 300 bytes are written although
    // thirteen good texts follow.
    NkList_InsertList(list, 1, &empty, 1);
    EXPECT_EQ(300u, ExplorerTexts_Encode(list).size());
    NkList_Destroy(list);
}

HWND AddressOf(HWND control) { return reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_ADDRESSWINDOW, 0, 0)); }

// The box is a combo box whose typing happens in a child edit control, and the keys of the tests
// must reach that child. cbSize has to be set before the call; a failure gives null.
HWND AddressEditOf(HWND control)
{
    COMBOBOXINFO info = {sizeof info};
    return GetComboBoxInfo(AddressOf(control), &info) ? info.hwndItem : nullptr;
}

// The texts in the order of the drop-down list, which is the order of remembering with the newest
// first.
std::vector<std::wstring> Offered(HWND control)
{
    HWND box = AddressOf(control);
    std::vector<std::wstring> out;
    const int n = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t text[MAX_PATH] = L"";
        SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[MAX_PATH] = L"";
    GetWindowTextW(window, text, MAX_PATH);
    return text;
}

TEST_F(ExplorerWindow, TheAddressBoxGoesWhereTypedRemembersItAndOffersItNextTime)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    HWND edit = AddressEditOf(control);
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ(folder_, TextOf(AddressOf(control))) << "the box names the folder shown";
    // Sets the whole text and then presses Enter. The keys are posted, so they pass through the
    // message loop that Pump runs, as typed ones do.
    auto type = [&](const std::wstring& text) {
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(edit, WM_CHAR, L'\r', 0);
        Pump();
    };
    const std::wstring takes = folder_ + L"\\Takes";
    type(L"Takes");
    EXPECT_EQ(takes, State(control).folder) << "a name is taken from the folder shown";
    EXPECT_EQ(takes, TextOf(AddressOf(control)));
    // Blanks around the text, the quotes and the backslash at the end are all taken off before the
    // folder is looked up, so the state shows the plain path.
    type(L"  \"" + folder_ + L"\\\"  ");
    EXPECT_EQ(folder_, State(control).folder);
    // This resolves to the Takes folder visited first. The list held the browse folder and then
    // Takes; the known place moves to the front and is not added again.
    type(L"Takes\\..\\Takes");
    EXPECT_EQ((std::vector<std::wstring>{takes, folder_}), Offered(control)) << "the newest first, once each";
    // The file's own path is what gets remembered, as the list checked after the failed entry
    // shows, although the folder is what is shown.
    type(folder_ + L"\\voice.wav");
    EXPECT_EQ(folder_, State(control).folder) << "a file shows its folder";
    HWND list = ListOf(control);
    ASSERT_EQ(1u, ListView_GetSelectedCount(list));
    wchar_t name[MAX_PATH] = L"";
    ListView_GetItemText(list, ListView_GetNextItem(list, -1, LVNI_SELECTED), 0, name, MAX_PATH);
    EXPECT_STREQ(L"voice.wav", name) << "with the file selected";

    // A place that is not there is said so; nothing moves and nothing is remembered.
    {
        // Made before the text is entered, because entering it pumps messages and the box may come
        // up within that call.
        CBoxHand box(L"OK");
        type(L"Nowhere\\at all");
        ASSERT_TRUE(PumpUntil([&] { return box.Done(); }));
        box.Join();
        EXPECT_TRUE(box.Pressed());
        EXPECT_NE(std::wstring::npos, box.Text().find(L"cannot be found")) << box.Text();
    }
    EXPECT_EQ(folder_, State(control).folder);
    EXPECT_EQ(L"Nowhere\\at all", TextOf(AddressOf(control))) << "the text stays to be mended";
    EXPECT_EQ((std::vector<std::wstring>{folder_ + L"\\voice.wav", takes, folder_}), Offered(control));

    // A text chosen in the opened list is gone to.
    HWND box = AddressOf(control);
    SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0);
    // Index 1 is Takes, behind voice.wav. Going there moves it to the front, which gives the order
    // checked below.
    SendMessageW(box, CB_SETCURSEL, 1, 0);
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(PumpUntil([&] { return takes == State(control).folder; }, 20000));
    EXPECT_FALSE(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ((std::vector<std::wstring>{takes, folder_ + L"\\voice.wav", folder_}), Offered(control));

    // Typing at the end completes to the newest remembered place it begins, the rest selected.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>((folder_ + L"\\").c_str()));
    // The caret is placed behind the backslash, because completion works on typing at the end of
    // the text.
    SendMessageW(edit, EM_SETSEL, folder_.size() + 1, folder_.size() + 1);
    SendMessageW(edit, WM_CHAR, L'v', 0);
    EXPECT_EQ(folder_ + L"\\voice.wav", TextOf(edit));
    DWORD from = 0, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    // Counted from the end of the folder: a backslash and the typed v make 2, where the selection
    // begins, and the backslash with the nine characters of voice.wav makes 10, where it ends.
    EXPECT_EQ(folder_.size() + 2, from);
    EXPECT_EQ(folder_.size() + 10, to);
    // The completed rest is selected, so the next character replaces it. What remains is the typed
    // v and x, with no remembered place to match.
    SendMessageW(edit, WM_CHAR, L'x', 0);
    EXPECT_EQ(folder_ + L"\\vx", TextOf(edit)) << "a text no place begins stays as typed";
    PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_EQ(takes, TextOf(edit)) << "Escape brings back the folder shown";
    RECT boxRect, listRect;
    GetWindowRect(box, &boxRect);
    GetWindowRect(ListOf(control), &listRect);
    EXPECT_LE(boxRect.bottom, listRect.top) << "the box sits above the panes";

    // Kept when the frame saves its state and when the Explorer closes, offered in the same order
    // when it opens again.
    const std::wstring expected = StoredForm({takes, folder_ + L"\\voice.wav", folder_});
    auto stored = [&] {
        std::vector<uint8_t> bytes(4096);
        // The read gives the number of bytes stored, and a negative result is taken as an empty
        // block, so that the resize cannot be given a huge size.
        bytes.resize(static_cast<size_t>(std::max(0, Frame_ReadMetricBlock(1104, bytes.data(), 4096))));
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    };
    ExplorerWnd_SaveState();
    EXPECT_EQ(expected, stored());
    // Emptied between the two checks, so that the second can only pass when closing the window
    // writes the block itself.
    Frame_WriteMetricBlock(1104, nullptr, 0);
    ExplorerWnd_Show(frame_, 1);
    Pump();
    ASSERT_EQ(nullptr, ExplorerWnd_GetControl());
    EXPECT_EQ(expected, stored());
    control = Open();
    ASSERT_NE(nullptr, control);
    // Open has shown the browse folder in the meantime, yet Takes is still first: showing a folder
    // by message leaves the remembered order alone.
    EXPECT_EQ((std::vector<std::wstring>{takes, folder_ + L"\\voice.wav", folder_}), Offered(control));
}

TEST_F(ExplorerWindow, ADamagedOrOverlongStoredListOffersWhatIsSoundInIt)
{
    // Twelve texts of 99 characters (2,400 bytes): the first ten are whole within 2,048 bytes.
    std::wstring data;
    // Each text has 3 + 96 characters and a closing zero, which is 200 bytes. Ten take 2,000 bytes
    // and the eleventh would run past the limit, so the last one offered is made of j.
    for (int i = 0; i < 12; ++i)
        data += L"C:\\" + std::wstring(96, static_cast<wchar_t>(L'a' + i)) + L'\0';
    Frame_WriteMetricBlock(1104, data.data(), static_cast<int>(data.size() * sizeof(wchar_t)));
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    const std::vector<std::wstring> offered = Offered(control);
    ASSERT_EQ(10u, offered.size());
    EXPECT_EQ(L"C:\\" + std::wstring(96, L'j'), offered.back());
    // Closing stores the list again, so the window has to be gone before the second damaged block
    // is written.
    ExplorerWnd_Show(frame_, 1);
    Pump();

    // A text cut off by the end of the data is left out.
    const std::wstring cut = StoredForm({L"C:\\one", L"C:\\two"});
    // 4 bytes less takes the last o and the closing zero of the second text, so only the first
    // still has its end.
    Frame_WriteMetricBlock(1104, cut.data(), static_cast<int>(cut.size() * sizeof(wchar_t)) - 4);
    control = Open();
    ASSERT_NE(nullptr, control);
    EXPECT_EQ(std::vector<std::wstring>{L"C:\\one"}, Offered(control));
}

TEST_F(ExplorerWindow, DeleteSendsTheFilesToTheRecycleBinOnlyWhenTheShellIsToldYes)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    const std::wstring notes = folder_ + L"\\notes.txt";
    // No comes first, because after a Yes there would be no file left to ask about. The name is
    // selected again for each answer.
    for (const wchar_t* answer : {L"No", L"Yes"}) {
        ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"notes.txt")));
        CBoxHand box(answer);
        EXPECT_TRUE(ExplorerWnd_HandleViewCommand(ID_EXPLORER_DELETE));
        ASSERT_TRUE(PumpUntil([&] { return box.Done(); }));
        box.Join();
        EXPECT_TRUE(box.Pressed()) << "the shell asks first";
        Pump();
        // Compares two facts at once: the file must exist after No and must be gone after Yes.
        EXPECT_EQ(answer[0] == L'N', Exists(notes)) << answer;
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Takes", L"voice.wav"}), ListedNames(control));
    EXPECT_EQ(0, g_Asked) << "no media of the project was in it";
    // The control must accept input again once the shell's question is over.
    EXPECT_TRUE(IsWindowEnabled(control));
}

TEST_F(ExplorerWindow, DeletingAFileTheProjectUsesAsksAndWhatSurvivesStaysOnline)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    // tone.wav, the media the base fixture's events use, lies in the test's root and not in the
    // browse folder.
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SETFOLDER, 0, reinterpret_cast<LPARAM>(dir_.Root().c_str())));
    const std::wstring tone = media_->szPath;
    // No to the question: no shell question, the file and its media as they were.
    g_Answers = {IDNO};
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"tone.wav")));
    EXPECT_EQ(0, SendMessageW(control, NKEXPM_DELETE, 0, 0));
    EXPECT_EQ(1, g_Asked);
    EXPECT_TRUE(Exists(tone));
    EXPECT_FALSE(media_->dwFlags & MEDIAF_OFFLINE);

    // Without the question the media go offline for the shell; a No there brings them back.
    g_Prefs.confirmMediaDelete = 0;
    {
        ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"tone.wav")));
        CBoxHand box(L"No");
        SendMessageW(control, NKEXPM_DELETE, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return box.Done(); }));
        box.Join();
        EXPECT_TRUE(box.Pressed());
    }
    // The media's way back online is finished by queued work, so it is run before the flag and the
    // stream are checked. The stream shows that the media was really opened again and not just
    // unmarked.
    Flush();
    EXPECT_EQ(1, g_Asked);
    EXPECT_TRUE(Exists(tone));
    EXPECT_FALSE(media_->dwFlags & MEDIAF_OFFLINE) << "the file is still there";
    ASSERT_NE(nullptr, Media_FindStream(media_, MEDIASTREAM_AUDIO));

    // Yes: the file goes and its media shows offline.
    {
        ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"tone.wav")));
        CBoxHand box(L"Yes");
        SendMessageW(control, NKEXPM_DELETE, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return box.Done(); }));
        box.Join();
    }
    Flush();
    EXPECT_FALSE(Exists(tone));
    EXPECT_TRUE(media_->dwFlags & MEDIAF_OFFLINE);
    EXPECT_EQ(1, g_Asked) << "the preference stays off";
}

TEST_F(ExplorerWindow, RenameTakesTheCompanionFilesAlongAndTheProjectFollows)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SETFOLDER, 0, reinterpret_cast<LPARAM>(dir_.Root().c_str())));
    SendMessageW(control, WM_COMMAND, NKEXPC_ALLFILES, 0);
    const std::wstring root = dir_.Root();
    WriteText(root + L"\\tone.nkk");
    WriteText(root + L"\\clip.avi");
    WriteText(root + L"\\clip.avi.nkk");
    // The files above were written after the folder was listed, so the listing has to be read
    // again before clip.avi can be selected.
    SendMessageW(control, NKEXPM_REFRESH, 0, reinterpret_cast<LPARAM>(L""));

    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"tone.wav")));
    TypeName(control, ID_EXPLORER_RENAME, L"song.wav");
    Flush();
    EXPECT_TRUE(Exists(root + L"\\song.wav"));
    EXPECT_TRUE(Exists(root + L"\\song.nkk")) << "a wave file's companions drop its extension";
    EXPECT_FALSE(Exists(root + L"\\tone.wav"));
    EXPECT_FALSE(Exists(root + L"\\tone.nkk"));
    // The media is taken from the event again and not from media_, because what matters is where
    // the event points after the rename.
    ASSERT_NE(nullptr, a_->pActiveTake->pMedia);
    EXPECT_EQ(0, _wcsicmp((root + L"\\song.wav").c_str(), a_->pActiveTake->pMedia->szPath)) << "the events follow";
    EXPECT_FALSE(a_->pActiveTake->pMedia->dwFlags & MEDIAF_OFFLINE);
    EXPECT_TRUE(g_Boxes.empty());

    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"clip.avi")));
    TypeName(control, ID_EXPLORER_RENAME, L"movie.avi");
    EXPECT_TRUE(Exists(root + L"\\movie.avi"));
    // The two rules side by side: tone.wav has tone.nkk, so the companion becomes song.nkk, while
    // clip.avi has clip.avi.nkk, which becomes movie.avi.nkk.
    EXPECT_TRUE(Exists(root + L"\\movie.avi.nkk")) << "others keep theirs";
    EXPECT_FALSE(Exists(root + L"\\clip.avi.nkk"));
    HWND list = ListOf(control);
    const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    wchar_t name[MAX_PATH] = L"";
    ListView_GetItemText(list, row, 0, name, MAX_PATH);
    EXPECT_STREQ(L"movie.avi", name) << "the renamed file stays selected";
}

TEST_F(ExplorerWindow, RenameRefusesNamesTheFolderCannotTakeWithAReason)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    struct tCASE {
        const wchar_t* name;
        const wchar_t* reason;
    };
    // The name has 254 characters, which a file name may have; together with the folder it passes
    // MAX_PATH, so the full path is what makes it too long. The string is a local because the case
    // below only points into it.
    const std::wstring tooLong = std::wstring(250, L'n') + L".txt";
    // One case for each refusal: a forbidden character, a device name that stays reserved with an
    // extension, a dot at the end, a name already in the folder and a path that is too long. The
    // second text is a word the box's message must contain.
    for (const tCASE& c : {tCASE{L"a:b.txt", L"characters"}, tCASE{L"con.txt", L"reserved"}, tCASE{L"notes.", L"dot"},
                           tCASE{L"voice.wav", L"already"}, tCASE{tooLong.c_str(), L"too long"}}) {
        ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"notes.txt")));
        CBoxHand box(L"OK");
        TypeName(control, ID_EXPLORER_RENAME, c.name);
        ASSERT_TRUE(PumpUntil([&] { return box.Done(); }));
        box.Join();
        EXPECT_TRUE(box.Pressed()) << c.name;
        EXPECT_NE(std::wstring::npos, box.Text().find(c.reason)) << c.name << ": " << box.Text();
        // A refusal must leave the file under its old name, which also lets the next case select
        // notes.txt again.
        EXPECT_TRUE(Exists(folder_ + L"\\notes.txt")) << c.name;
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Takes", L"notes.txt", L"voice.wav"}), ListedNames(control));
}

TEST_F(ExplorerWindow, NewFolderIsMadeAndNamedInPlace)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    HMENU menu = ExplorerWnd_BuildItemMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_FALSE(GetMenuState(menu, ID_EXPLORER_NEW_FOLDER, MF_BYCOMMAND) & MF_GRAYED) << "nothing selected";
    // GetMenuState gives -1 for a command the menu does not hold, so Delete is absent here and not
    // merely grey.
    EXPECT_EQ(static_cast<UINT>(-1), GetMenuState(menu, ID_EXPLORER_DELETE, MF_BYCOMMAND));
    DestroyMenu(menu);
    TypeName(control, ID_EXPLORER_NEW_FOLDER, L"Mixes");
    // The folder is made first under the name New Folder and then renamed by the typed text, so
    // the first name must no longer exist.
    EXPECT_TRUE(Exists(folder_ + L"\\Mixes"));
    EXPECT_FALSE(Exists(folder_ + L"\\New Folder"));
    EXPECT_EQ((std::vector<std::wstring>{L"Mixes", L"Takes", L"notes.txt", L"voice.wav"}), ListedNames(control));
    // With a file selected the menu offers its commands instead.
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"notes.txt")));
    menu = ExplorerWnd_BuildItemMenu();
    EXPECT_FALSE(GetMenuState(menu, ID_EXPLORER_RENAME, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(menu, ID_EXPLORER_ADD_FAVORITE, MF_BYCOMMAND) & MF_GRAYED) << "a file is no favourite";
    DestroyMenu(menu);
}

} // namespace

namespace {

// What a context menu showed (each item's state by command, submenus too) and the command then
// chosen with the keys, as a user picks it; a grey or missing command leaves with Escape.
struct tMENUPICK {
    // Zero means that nothing is to be chosen: the menu is read and then left.
    UINT command = 0;
    std::map<UINT, UINT> states;
    std::map<UINT, std::wstring> texts;
    // Tells a menu that was read from one that did not come up, where both maps would be empty as
    // well.
    bool seen = false;
} s_Pick;

// Items of submenus go into the same maps as those of the menu itself. The entry that opens a
// submenu is not recorded, as it has no command of its own.
void ReadMenu(HMENU menu)
{
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            ReadMenu(sub);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        wchar_t text[128] = L"";
        GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
        s_Pick.states[id] = GetMenuState(menu, i, MF_BYPOSITION);
        s_Pick.texts[id] = text;
    }
}

// Runs as a timer callback, because the thread is inside the menu's own message loop while the
// menu is up and that loop still dispatches timers. Until the menu window exists, each tick
// returns and leaves the timer running.
void CALLBACK PickInMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND window = testdlg::FindThreadWindow(L"#32768");
    if (!window)
        return;
    // Stopped before the menu is read, so that a later tick cannot send the keys a second time.
    KillTimer(nullptr, timer);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
    ReadMenu(menu);
    s_Pick.seen = true;
    // Counts the presses of Down needed. Separators are skipped by the keys and so not counted,
    // while grey items are stopped at and counted. The first press marks the first item, so the
    // third item that is no separator needs 3. It stays -1 for a grey or missing command, and
    // items inside submenus are not looked for.
    int downs = -1;
    for (int i = 0, k = 0; menu && i < GetMenuItemCount(menu); ++i) {
        if (GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR)
            continue;
        if (s_Pick.command && GetMenuItemID(menu, i) == s_Pick.command &&
            !(GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED))
            downs = k + 1;
        ++k;
    }
    for (int i = 0; i < downs; ++i)
        PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(window, WM_KEYDOWN, downs > 0 ? VK_RETURN : VK_ESCAPE, 0);
}

// Enabled and Greyed are both false for a command the menu did not show, so a failed Enabled does
// not mean grey. Tests for an absent command look at the count in states.
bool Enabled(UINT id) { return s_Pick.states.count(id) && !(s_Pick.states[id] & MF_GRAYED); }
bool Greyed(UINT id) { return s_Pick.states.count(id) && (s_Pick.states[id] & MF_GRAYED); }

std::vector<std::wstring> g_Explored, g_Played, g_AudioEdited;
bool RecordExplore(const wchar_t* folder)
{
    g_Explored.push_back(folder);
    return true;
}
bool RecordPlayer(HWND, const wchar_t* path)
{
    g_Played.push_back(path);
    return true;
}
// Answers with success only for a length of -1, which stands for the whole file, so a call with a
// limited range would be seen as failed.
int RecordAudioEditor(const wchar_t* path, int64_t, int64_t length, uint32_t)
{
    g_AudioEdited.push_back(path);
    return length == -1 ? 1 : 0;
}

} // namespace

// Adds to the Explorer fixture what the context menus need: recorders in place of the programs a
// command would start, and a way to open a menu and pick from it by keys. The recorders are
// emptied for each test.
class ExplorerMenus : public ExplorerWindow {
protected:
    void SetUp() override
    {
        ExplorerWindow::SetUp();
        MediaPool_SetExploreHook(RecordExplore);
        App_SetShellOpenHook(RecordPlayer);
        // Taken from the hooks now in force, so the recording message box that the base has just
        // installed stays in the table. The base's TearDown puts the first table back, which
        // removes both.
        tWINDOWHOOKS hooks = *Windows_GetHooks();
        hooks.pfnOpenInAudioEditor = RecordAudioEditor;
        Windows_SetHooks(&hooks);
        g_Explored.clear();
        g_Played.clear();
        g_AudioEdited.clear();
    }
    void TearDown() override
    {
        MediaPool_SetExploreHook(nullptr);
        App_SetShellOpenHook(nullptr);
        ExplorerWindow::TearDown();
    }

    // A right click in the child (list 3, tree 2, region pane 6) with the mouse away from it, the
    // menu it brings read and the command chosen.
    static void RightClick(HWND control, HWND child, UINT command)
    {
        // A resting mouse over the menu could mark another item between the posted keys, so the
        // pointer is put in the far corner of the screen.
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2);
        s_Pick = {};
        s_Pick.command = command;
        // Started before the click is sent, since the sending call does not come back until the
        // menu has been left.
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, PickInMenu);
        // The control learns of right clicks by notification from its children, so the test sends
        // that message under the child's own id and needs no real mouse click.
        NMHDR h = {child, static_cast<UINT_PTR>(GetDlgCtrlID(child)), static_cast<UINT>(NM_RCLICK)};
        SendMessageW(control, WM_NOTIFY, h.idFrom, reinterpret_cast<LPARAM>(&h));
        // Needed when no menu came up: PickInMenu has then not stopped the timer, and it would go
        // on into the next test.
        KillTimer(nullptr, timer);
        Pump();
    }
    static HWND Child(HWND control, UINT message)
    {
        return reinterpret_cast<HWND>(SendMessageW(control, message, 0, 0));
    }
    // A failed ASSERT leaves only this helper, so the test goes on with whatever was selected
    // before and reports its own failures too.
    static void Select(HWND control, const wchar_t* name)
    {
        ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(name))) << name;
        Pump();
    }
};

TEST_F(ExplorerMenus, TheItemMenuOffersMediaCommandsOnlyForMediaAndAddsThemToThePool)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    SendMessageW(control, WM_COMMAND, NKEXPC_AUTOPREVIEW, 0);
    Select(control, L"notes.txt");
    // Command 0 reads the menu and leaves it with Escape, so the selection and the file stay as
    // they were.
    RightClick(control, ListOf(control), 0);
    ASSERT_TRUE(s_Pick.seen);
    for (UINT id : {ID_EXPLORER_OPEN_IN_TRIMMER, ID_EXPLORER_ADD_TO_POOL, ID_EXPLORER_PLAY_MEDIA, ID_EXPLORER_PROPERTIES})
        EXPECT_TRUE(Greyed(id)) << id;
    // The audio editor's item is absent for a text, while the other media commands are there but
    // grey.
    EXPECT_EQ(0u, s_Pick.states.count(ID_EXPLORER_AUDIO_EDITOR)) << "no sound among the items";
    EXPECT_TRUE(Enabled(ID_EXPLORER_PLAYER));
    EXPECT_TRUE(Enabled(ID_EXPLORER_EXPLORE));

    Select(control, L"voice.wav");
    // The states are those read while the menu was up, so checking them after the command has run
    // is fine.
    RightClick(control, ListOf(control), ID_EXPLORER_ADD_TO_POOL);
    for (UINT id : {ID_EXPLORER_OPEN_IN_TRIMMER, ID_EXPLORER_ADD_TO_POOL, ID_EXPLORER_PLAY_MEDIA,
                    ID_EXPLORER_PROPERTIES, ID_EXPLORER_AUDIO_EDITOR})
        EXPECT_TRUE(Enabled(id)) << id;
    tMEDIA* media = nullptr;
    // The lookup is in the current project's pool, unlike a preview, which uses the application's
    // pool.
    EXPECT_EQ(NK_S_OK, MediaPool_Find(&g_CurrentProject->mediaPool, (folder_ + L"\\voice.wav").c_str(), &media));
    EXPECT_NE(nullptr, media) << "the file joined the project's pool";
}

TEST_F(ExplorerMenus, TheItemMenuOpensTheFileInTheTrimmerTheAudioEditorThePlayerAndTheShell)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    SendMessageW(control, WM_COMMAND, NKEXPC_AUTOPREVIEW, 0);
    Select(control, L"voice.wav");
    const std::wstring voice = folder_ + L"\\voice.wav";

    RightClick(control, ListOf(control), ID_EXPLORER_OPEN_IN_TRIMMER);
    tTRIMMERSTATE trimmer = {};
    // The trimmer takes its media some time after the command, so its state is polled until there
    // is one.
    ASSERT_TRUE(PumpUntil([&] { return Trimmer_GetState(&trimmer) && trimmer.media; }, 20000));
    EXPECT_EQ(0, _wcsicmp(voice.c_str(), trimmer.media->szPath));

    RightClick(control, ListOf(control), ID_EXPLORER_AUDIO_EDITOR);
    EXPECT_EQ(std::vector<std::wstring>{voice}, g_AudioEdited) << "the whole file";
    RightClick(control, ListOf(control), ID_EXPLORER_PLAYER);
    EXPECT_EQ(std::vector<std::wstring>{voice}, g_Played);
    RightClick(control, ListOf(control), ID_EXPLORER_EXPLORE);
    EXPECT_EQ(std::vector<std::wstring>{folder_}, g_Explored) << "a file's menu explores the folder shown";

    Select(control, L"Takes");
    RightClick(control, ListOf(control), ID_EXPLORER_EXPLORE);
    ASSERT_EQ(2u, g_Explored.size());
    EXPECT_EQ(folder_ + L"\\Takes", g_Explored[1]) << "a folder's menu explores that folder";
}

// The shell's Properties sheet the item menu brings, found and closed while it runs.
std::wstring g_SheetTitle;
// Called every 50 ms while the sheet runs. A dialog whose title does not begin with the ten
// letters of Properties is left alone, and so is one that has no title yet. WM_CLOSE is posted, so
// the sheet ends in its own loop and not inside this callback.
void CALLBACK CloseSheet(HWND, UINT, UINT_PTR, DWORD)
{
    HWND sheet = testdlg::FindThreadDialog();
    wchar_t title[128] = L"";
    if (!sheet || !GetWindowTextW(sheet, title, 128) || wcsncmp(title, L"Properties", 10) != 0)
        return;
    g_SheetTitle = title;
    PostMessageW(sheet, WM_CLOSE, 0, 0);
}

TEST_F(ExplorerMenus, PropertiesShowsTheShellsSheetOfTheFile)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    Select(control, L"voice.wav");
    // Emptied before each sheet, so a title from the sheet before cannot make the check pass.
    g_SheetTitle.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseSheet);
    RightClick(control, ListOf(control), ID_EXPLORER_PROPERTIES);
    KillTimer(nullptr, timer);
    EXPECT_NE(std::wstring::npos, g_SheetTitle.find(L"voice.wav")) << "the sheet of the file chosen: " << g_SheetTitle;
    EXPECT_EQ(nullptr, testdlg::FindThreadDialog()) << "closed with the sheet";

    // A shortcut's sheet is its target's.
    CComScope com;
    ASSERT_NO_FATAL_FAILURE(MakeShortcut(folder_ + L"\\take.wav.lnk", folder_ + L"\\voice.wav"));
    // The shortcut was made after the folder was listed and cannot be selected before the listing
    // is read again.
    SendMessageW(control, NKEXPM_REFRESH, 0, reinterpret_cast<LPARAM>(L""));
    Pump();
    Select(control, L"take.wav.lnk");
    g_SheetTitle.clear();
    const UINT_PTR again = SetTimer(nullptr, 0, 50, CloseSheet);
    RightClick(control, ListOf(control), ID_EXPLORER_PROPERTIES);
    KillTimer(nullptr, again);
    EXPECT_NE(std::wstring::npos, g_SheetTitle.find(L"voice.wav")) << g_SheetTitle;
    EXPECT_EQ(std::wstring::npos, g_SheetTitle.find(L".lnk")) << g_SheetTitle;

    // Of a file that is gone there is nothing to show.
    tNKFILEPROPSINFO info = {};
    // The three refusals are a path with no file, an empty path and a wrong record size. Each
    // gives 0, and no timer runs here that would close a sheet if one came up.
    info.kind = NKFILEPROPS_PATH;
    const std::wstring gone = folder_ + L"\\gone.wav";
    info.path = gone.c_str();
    EXPECT_EQ(0, NkFileProperties(nullptr, &info, NKFILEPROPS_INFOSIZE));
    info.path = L"";
    EXPECT_EQ(0, NkFileProperties(nullptr, &info, NKFILEPROPS_INFOSIZE));
    EXPECT_EQ(0, NkFileProperties(nullptr, &info, 60)) << "a record of another size";
}

TEST_F(ExplorerMenus, TheAudioEditorItemNamesTheEditorFoundAndTheTimelinesKeyForIt)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    SendMessageW(control, WM_COMMAND, NKEXPC_AUTOPREVIEW, 0);
    Select(control, L"voice.wav");
    const int saved = g_Prefs.soundEditorKind;
    struct tCASE {
        int kind;
        const wchar_t* text;
    };
    // Kind 0 has its own wording, 1 and 2 name a found program, and 5 shows the general name for a
    // kind without one. The \b in the text pushes the key to the right edge of the menu.
    for (const tCASE& c : {tCASE{0, L"Open in Audio &Editor\bCtrl+E"}, tCASE{1, L"&Open in Brask\bCtrl+E"},
                           tCASE{2, L"&Open in Brask XP\bCtrl+E"}, tCASE{5, L"&Open in Audio Editor\bCtrl+E"}}) {
        g_Prefs.soundEditorKind = c.kind;
        RightClick(control, ListOf(control), 0);
        ASSERT_TRUE(s_Pick.seen) << c.kind;
        EXPECT_EQ(c.text, s_Pick.texts[ID_EXPLORER_AUDIO_EDITOR]) << c.kind;
    }
    // The fixture does not reset this preference, so the test puts back the value it found.
    g_Prefs.soundEditorKind = saved;
}

TEST_F(ExplorerMenus, TheFolderMenuWorksOnTheFolderShown)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    // The tree's menu acts on the folder shown and not on a selection in the list, so showing
    // Takes is all that is needed.
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SETFOLDER, 0, reinterpret_cast<LPARAM>((folder_ + L"\\Takes").c_str())));
    Pump();
    RightClick(control, Child(control, NKEXPM_TREEWINDOW), ID_EXPLORER_EXPLORE);
    ASSERT_TRUE(s_Pick.seen);
    for (UINT id : {ID_EXPLORER_DELETE, ID_EXPLORER_RENAME, ID_EXPLORER_NEW_FOLDER, ID_EXPLORER_ADD_FAVORITE})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_EQ(std::vector<std::wstring>{folder_ + L"\\Takes"}, g_Explored);

    // A drive's root is neither renamed nor deleted.
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SETFOLDER, 0, reinterpret_cast<LPARAM>(L"C:\\")));
    Pump();
    RightClick(control, Child(control, NKEXPM_TREEWINDOW), 0);
    EXPECT_TRUE(Greyed(ID_EXPLORER_DELETE));
    EXPECT_TRUE(Greyed(ID_EXPLORER_RENAME));
}

TEST_F(ExplorerMenus, ThePanesMenuOpensTheDescribedFileAndCarriesTheViews)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    SendMessageW(control, WM_COMMAND, NKEXPC_AUTOPREVIEW, 0);
    Select(control, L"notes.txt");
    // The pane's menu belongs to the file the panes describe, which is the one selected in the
    // list, though the click lands in the pane.
    RightClick(control, Child(control, NKEXPM_REGIONWINDOW), 0);
    ASSERT_TRUE(s_Pick.seen);
    EXPECT_TRUE(Greyed(ID_EXPLORER_OPEN_IN_TRIMMER));
    EXPECT_EQ(0u, s_Pick.states.count(ID_EXPLORER_AUDIO_EDITOR));
    EXPECT_TRUE(s_Pick.states.count(ID_EXPLORER_TREE_VIEW) && (s_Pick.states[ID_EXPLORER_TREE_VIEW] & MF_CHECKED))
        << "the view submenu shows the views";

    Select(control, L"voice.wav");
    RightClick(control, Child(control, NKEXPM_REGIONWINDOW), ID_EXPLORER_ADD_TO_POOL);
    EXPECT_TRUE(Enabled(ID_EXPLORER_OPEN_IN_TRIMMER));
    EXPECT_TRUE(Enabled(ID_EXPLORER_AUDIO_EDITOR));
    tMEDIA* media = nullptr;
    EXPECT_EQ(NK_S_OK, MediaPool_Find(&g_CurrentProject->mediaPool, (folder_ + L"\\voice.wav").c_str(), &media));
}

TEST_F(ExplorerMenus, FilesDroppedWithTheRightButtonAreCopiedLinkedOrLeftAsChosen)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    const std::wstring elsewhere = dir_.Path(L"elsewhere");
    ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
    fixtures::WavSpec wave;
    wave.frames = 800;
    fixtures::WriteWav(elsewhere + L"\\clip.wav", wave);
    RECT r;
    GetWindowRect(ListOf(control), &r);
    // The middle of the list in screen coordinates, where the drop falls inside the window
    // whatever its place in the dock.
    const POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    auto drop = [&](UINT command) {
        tNKLIST* list = nullptr;
        // The null pointer lets the call make the list. The test owns it and destroys it after the
        // drop, so the Explorer must not keep it.
        ASSERT_GE(OpenList_AddPath(&list, (elsewhere + L"\\clip.wav").c_str(), 0, OPENLIST_NODATA, 0, 0), 0);
        s_Pick = {};
        s_Pick.command = command;
        // The drop brings up its menu and waits in it, so the timer that answers must already be
        // running.
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, PickInMenu);
        // As the frame's drop site hands files to the tool window under the mouse.
        tDOCKITEM* item = MainFrame_FindDockItemBySlot(1);
        ASSERT_TRUE(item && item->ops && item->ops->drop);
        // The last argument chooses the step: 0 asks whether the item takes these files at that
        // point, and 3 is the drop itself with the right button. The first call brings up no menu.
        EXPECT_EQ(16, item->ops->drop(item, list, at.x, at.y, 0)) << "the Explorer takes files";
        EXPECT_EQ(1, item->ops->drop(item, list, at.x, at.y, 3)) << "a right-button drop";
        KillTimer(nullptr, timer);
        OpenList_Destroy(list);
        Pump();
        EXPECT_TRUE(s_Pick.seen);
    };
    // The order matters, as all three work on the same folder: Cancel needs it without clip.wav,
    // and the copy and the shortcut then add to it under different names.
    drop(ID_EXPLORER_DROP_CANCEL);
    EXPECT_FALSE(Exists(folder_ + L"\\clip.wav")) << "Cancel leaves the folder as it was";
    drop(ID_EXPLORER_DROP_COPY);
    EXPECT_TRUE(Exists(folder_ + L"\\clip.wav"));
    EXPECT_TRUE(Exists(elsewhere + L"\\clip.wav")) << "a copy keeps the original";
    drop(ID_EXPLORER_DROP_SHORTCUT);
    EXPECT_TRUE(Exists(folder_ + L"\\clip.wav.lnk"));
    const std::vector<std::wstring> names = ListedNames(control);
    // The listing is filtered here, so the shortcut appears because its name without .lnk ends in
    // .wav.
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), L"clip.wav.lnk")) << "listed as a media shortcut";
}
