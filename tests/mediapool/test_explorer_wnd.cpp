// The Explorer window in a real frame: View > Explorer opens it docked in its slot over a folder of
// real files, lists folders and the files it knows (all files on request), previews the audio file
// selected, hands dragged files to the timeline as events, and keeps its view for the next time.
#include "../frame/timeline_tools_fixture.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "mediapool/explorer_wnd.h"
#include "mediapool/mediapool.h"
#include "nkexplorer.h"
#include "resources/command_ids.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"

namespace {

class ExplorerWindow : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        Frame_WriteMetricBlock(1102, nullptr, 0);
        folder_ = dir_.Path(L"browse");
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((folder_ + L"\\Takes").c_str(), nullptr));
        fixtures::WavSpec wave;
        wave.channels = 1;
        wave.rate = 8000;
        wave.frames = 8000 * 3;
        fixtures::WriteWav(folder_ + L"\\voice.wav", wave);
        WriteText(folder_ + L"\\notes.txt");
        WriteText(folder_ + L"\\letter.doc");
    }
    void TearDown() override
    {
        if (Transport_IsPreviewPlaying())
            (void)Transport_EndPreview(1);
        if (ExplorerWnd_GetControl())
            ExplorerWnd_Show(frame_, 1);
        Pump();
        Frame_WriteMetricBlock(1102, nullptr, 0);
        TimelineTools::TearDown();
    }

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
        SendMessageW(frame_, WM_COMMAND, ID_VIEW_EXPLORER, 0);
        Pump();
        HWND control = ExplorerWnd_GetControl();
        EXPECT_NE(nullptr, control);
        if (control) {
            EXPECT_EQ(1, SendMessageW(control, NKEXPM_SETFOLDER, 0, reinterpret_cast<LPARAM>(folder_.c_str())));
        }
        Pump();
        return control;
    }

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

    tNKEXPSTATE State(HWND control)
    {
        tNKEXPSTATE state = {};
        SendMessageW(control, NKEXPM_GETSTATE, 0, reinterpret_cast<LPARAM>(&state));
        return state;
    }

    std::wstring folder_;
};

TEST_F(ExplorerWindow, OpensDockedInItsSlotOverTheFolderWithFoldersFirstAndKnownFilesOnly)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    tDOCKITEM* item = MainFrame_FindDockItemBySlot(1);
    ASSERT_NE(nullptr, item);
    EXPECT_TRUE(IsChild(item->hwnd, control));
    EXPECT_TRUE(IsWindowVisible(control));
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
    EXPECT_TRUE(ExplorerWnd_IsEnabled()) << "also without an Explorer";
}

TEST_F(ExplorerWindow, ShortcutsAreListedByTheKindOfTheirTarget)
{
    // The filter reads names only: the shortcuts need no targets here.
    for (const wchar_t* name : {L"x.wav.lnk", L"Folder.lnk", L"notes2.txt.lnk", L"a.doc.lnk"})
        WriteText(folder_ + L"\\" + name);
    HWND control = Open();
    ASSERT_NE(nullptr, control);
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
    SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(list, WM_KEYUP, VK_RETURN, 0);
    ASSERT_TRUE(PumpUntil([&] { return State(control).folder == folder_ + L"\\Takes"; }, 10000));
    EXPECT_TRUE(ListedNames(control).empty());
    EXPECT_EQ(L"Takes", TreeSelection(control));

    SetFocus(list);
    SendMessageW(list, WM_KEYDOWN, VK_BACK, 0);
    SendMessageW(list, WM_KEYUP, VK_BACK, 0);
    Pump();
    EXPECT_EQ(folder_, std::wstring(State(control).folder));
}

TEST_F(ExplorerWindow, SelectingAnAudioFilePreviewsItAndAnotherFileStopsIt)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"voice.wav")));
    ASSERT_TRUE(PumpUntil([] { return Transport_IsPreviewPlaying(); }, 20000)) << "the selection plays";
    // The file is the application's now, not the project's.
    tMEDIA* media = nullptr;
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
    SendMessageW(control, WM_COMMAND, NKEXPC_AUTOPREVIEW, 0);   // the drag alone
    EXPECT_EQ(1u, State(control).autoPreviewOff);
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"voice.wav")));
    IDataObject* data = nullptr;
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_CREATEDATA, 0, reinterpret_cast<LPARAM>(&data)));
    ASSERT_NE(nullptr, data);

    // Dropped where the shell's files are: the frame's drop target over the upper track at 15 s.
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

    ASSERT_EQ(3, Track_GetEventCount(upper_));
    tEVENT* dropped = Track_GetEvent(upper_, 2);
    EXPECT_EQ(TrackView_XToTime(View(), x), dropped->nStart);
    EXPECT_EQ(3 * kSecond, dropped->nLength);
    ASSERT_NE(nullptr, dropped->pActiveTake);
    ASSERT_NE(nullptr, dropped->pActiveTake->pMedia);
    EXPECT_EQ(0, _wcsicmp((folder_ + L"\\voice.wav").c_str(), dropped->pActiveTake->pMedia->szPath));
}

TEST_F(ExplorerWindow, ItsViewAndFolderComeBackAfterAClose)
{
    HWND control = Open();
    ASSERT_NE(nullptr, control);
    SendMessageW(control, WM_COMMAND, NKEXPC_DETAILS, 0);
    SendMessageW(control, WM_COMMAND, NKEXPC_TREE, 0);
    ExplorerWnd_Show(frame_, 1);
    Pump();
    ASSERT_EQ(nullptr, ExplorerWnd_GetControl());
    tNKEXPSTATE saved = {};
    ASSERT_EQ(static_cast<int>(sizeof saved), Frame_ReadMetricBlock(1102, &saved, sizeof saved));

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
    menu = ExplorerWnd_BuildItemMenu();
    EXPECT_TRUE(checked(menu, ID_EXPLORER_ALL_FILES));
    EXPECT_TRUE(checked(menu, ID_EXPLORER_DETAILS));
    DestroyMenu(menu);
    HWND list = reinterpret_cast<HWND>(SendMessageW(control, NKEXPM_LISTWINDOW, 0, 0));
    EXPECT_EQ(LVS_REPORT, GetWindowLongW(list, GWL_STYLE) & LVS_TYPEMASK) << "Details shows columns";

    // Refresh shows a file that came while auto-refresh is off; Play Media previews the selection.
    g_Prefs.explorerAutoRefresh = 0;
    WriteText(folder_ + L"\\later.txt");
    EXPECT_TRUE(ExplorerWnd_HandleViewCommand(ID_EXPLORER_REFRESH));
    EXPECT_EQ(5u, ListedNames(control).size());
    SendMessageW(control, WM_COMMAND, NKEXPC_AUTOPREVIEW, 0);
    ASSERT_EQ(1, SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(L"voice.wav")));
    Pump();
    EXPECT_FALSE(Transport_IsPreviewPlaying()) << "Auto Preview is off";
    EXPECT_TRUE(ExplorerWnd_HandleViewCommand(ID_EXPLORER_PLAY_MEDIA));
    EXPECT_TRUE(PumpUntil([] { return Transport_IsPreviewPlaying(); }, 20000));
    EXPECT_FALSE(ExplorerWnd_HandleViewCommand(ID_VIEW_EXPLORER));
}

} // namespace
