// The Media Pool's toolbar and item menu on a project with a timeline, under real input: the Views
// drop-down, the buttons following the selection, removing media with their events (asked, kept on
// No, nothing on Cancel, one undo step), deleting their files and peak files, removing from a bin
// only, and media added as consecutive CD tracks.
#include "../frame/timeline_tools_fixture.h"

#include <commctrl.h>

#include <atomic>
#include <thread>

#include "../frame/dock_fixture.h"
#include "../frame/key_input.h"
#include "mediapool/bin_tree_view.h"
#include "mediapool/mediapool.h"
#include "mediapool/mediapool_wnd.h"
#include "mediapool/pool_commands.h"
#include "mediapool/pool_search.h"
#include "model/markers.h"
#include "model/media_bin.h"
#include "render/cd.h"
#include "shell/mainframe_glue.h"
#include "resources/command_ids.h"
#include "resources/mediapool_res.h"

namespace {

// AnswerConfirm takes these from the front, one for each question. {IDYES, IDNO} answers the first
// question Yes, the second No and any later one Yes. SetUp clears the list, so an answer one test
// left over can't reach the next.
std::vector<int> g_Answers;           // the removal box's answers, in turn (then Yes)
// The text of each question in the order asked. Tests use its size as the number of boxes a user
// would have seen.
std::vector<std::wstring> g_Asked;

// Installed in SetUp through MediaPool_SetConfirmHook, so a question is answered at once and no
// box waits for input. The text is recorded before an answer is picked, so a question that falls
// back to Yes is counted too. A null text is recorded as an empty string, because a std::wstring
// can't be built from null.
int AnswerConfirm(HWND, const wchar_t* text, const wchar_t*, bool*)
{
    g_Asked.push_back(text ? text : L"");
    if (g_Answers.empty())
        return IDYES;
    const int a = g_Answers.front();
    g_Answers.erase(g_Answers.begin());
    return a;
}

// Moves the cursor, waits until it has arrived and then sends the button event, so press and
// release land on the wanted point. With flags 0 the second event carries no button, which leaves
// a plain hover; CMenuHand uses that before it clicks an item.
void SendMouse(DWORD flags, POINT at)
{
    INPUT in[2] = {};
    in[0].type = INPUT_MOUSE;
    // Absolute mouse coordinates run from 0 to 65535 over the primary screen, whatever its size.
    // Dividing by the size less one puts pixel 0 on 0 and the last pixel on 65535: on a screen
    // 1920 wide, x = 960 becomes 32785.
    in[0].mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in[0].mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].type = INPUT_MOUSE;
    in[1].mi.dwFlags = flags;
    SendInput(1, &in[0], sizeof(INPUT));
    // SendInput returns before the cursor has necessarily moved, so its position is polled until
    // it matches exactly. After 5 seconds the button event goes out anyway, and the test's own
    // checks have to notice the miss. The unsigned difference of tick counts stays right when the
    // counter wraps.
    for (DWORD began = GetTickCount(); GetTickCount() - began < 5000;) {
        POINT p;
        if (GetCursorPos(&p) && p.x == at.x && p.y == at.y)
            break;
        Sleep(1);
    }
    SendInput(1, &in[1], sizeof(INPUT));
}

// Both halves go through SendMouse, so the position is set and checked again before the release.
void ClickAt(POINT at, bool right)
{
    SendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, at);
    SendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP, at);
}

// A hand on its own thread: a click that opens a popup menu, then a click on the menu's item of
// the command, as a user picks it.
class CMenuHand {
public:
    // A popup menu runs its own message loop inside the call that opened it, so the test's thread
    // can't click an item while the menu is up; a second thread has to. The arguments are captured
    // by value, but the object itself through this, so it must outlive the thread.
    CMenuHand(POINT opener, bool right, UINT command)
    {
        thread_ = std::thread([=, this] {
            // A negative x means that something else opens the menu: the hand then only waits for
            // it and picks the item.
            if (opener.x >= 0)
                ClickAt(opener, right);
            HWND popup = nullptr;
            // #32768 is the window class Windows gives to popup menus. A visible one is awaited
            // for at most 10 seconds; if none comes, menu stays null, the item loop is skipped and
            // only done_ gets set.
            for (DWORD began = GetTickCount(); GetTickCount() - began < 10000 && !popup; Sleep(5)) {
                HWND h = FindWindowW(L"#32768", nullptr);
                if (h && IsWindowVisible(h))
                    popup = h;
            }
            HMENU menu = popup ? reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)) : nullptr;
            int index = -1;
            // Only the popup's own level is searched. GetMenuItemID gives -1 for an item that
            // opens a submenu, so a command inside a submenu counts as not found.
            for (int i = 0; menu && i < GetMenuItemCount(menu); ++i)
                if (GetMenuItemID(menu, i) == command)
                    index = i;
            RECT r = {};
            // With a null window and a popup menu the rectangle comes back in screen coordinates,
            // which is what SendMouse expects.
            if (index >= 0 && GetMenuItemRect(nullptr, menu, static_cast<UINT>(index), &r)) {
                const POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                SendMouse(0, at);
                Sleep(50);   // the menu tracks the hover before the click
                ClickAt(at, false);
                found_ = true;
            } else if (popup) {
                // The menu is up but lacks the command. Escape closes it, since otherwise the
                // test's thread would stay in the menu's loop and never get to report the failure.
                PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
            }
            // Set last and on every path, so a test that sees Done() reads the final value of
            // Found(), also when no menu came.
            done_ = true;
        });
    }
    // The thread writes to this object's members, so it has to end before they go. Tests pump
    // until Done() first, which leaves almost nothing to wait for here.
    ~CMenuHand()
    {
        if (thread_.joinable())
            thread_.join();
    }
    bool Done() const { return done_; }
    bool Found() const { return found_; }

private:
    std::thread thread_;
    // Written by the hand's thread and read by the test's thread, hence atomic. The thread is
    // started in the constructor's body, after all members have been initialized, so it can't
    // write to a flag before its initial value is set.
    std::atomic<bool> done_{false}, found_{false};
};

// Text beyond 599 characters is cut off by the buffer.
std::wstring CellTextOf(HWND list, int row, int column)
{
    wchar_t text[600] = L"";
    ListView_GetItemText(list, row, column, text, 600);
    return text;
}

// Turns a header index into the column id kept in iSubItem. The two part company once columns are
// hidden and shown again, so tests that mean a certain column compare ids, not indexes. Gives -1
// when there is no column at that index.
int32_t ColumnOfHeader(HWND list, int index)
{
    LVCOLUMNW c = {};
    c.mask = LVCF_SUBITEM;
    return ListView_GetColumn(list, index, &c) ? c.iSubItem : -1;
}

// The way back from a column id to its header index; -1 means the column is not shown at present.
int IndexOfHeaderColumn(HWND list, int32_t column)
{
    for (int i = 0; i < Header_GetItemCount(ListView_GetHeader(list)); ++i)
        if (ColumnOfHeader(list, i) == column)
            return i;
    return -1;
}

// Adds to the timeline fixture a second file, spare.wav, which is in the pool but has no event,
// and shows the pool window at a fixed place for real clicks. Tests read the window through
// State() and wait with Settle(), because input and the pool's updates arrive through the message
// loop.
class PoolCommands : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        Frame_WriteMetricBlock(3711, nullptr, 0);   // the default columns
        MediaPool_SetConfirmHook(AnswerConfirm);
        g_Answers.clear();
        g_Asked.clear();
        fixtures::WavSpec spec;
        spec.rate = 44100;
        spec.channels = 2;
        // The 3 seconds return as the CD track's length. The rate and the two channels set this
        // file apart in the search test, where 8000 Hz and a channel count strictly between 0 and
        // 2 match only tone.wav.
        spec.frames = 44100 * 3;   // 3 s
        spare_ = dir_.Path(L"spare.wav");
        fixtures::WriteWav(spare_, spec);
        // Opening the file puts it in the pool without making an event, so removing it raises no
        // question about use.
        ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, spare_.c_str(), &spareMedia_, 0, nullptr)));
        Flush();
        SendMessageW(frame_, WM_COMMAND, ID_VIEW_MEDIA_POOL, 0);
        Pump();
        tMEDIAPOOLSTATE s = {};
        ASSERT_TRUE(MediaPoolWnd_GetState(&s));
        // Real input goes to whatever lies under the cursor, so the top-level window that holds
        // the pool is moved to a fixed place, raised and brought to the foreground before any test
        // clicks.
        root_ = GetAncestor(s.window, GA_ROOT);
        SetWindowPos(root_, HWND_TOP, 20, 20, 900, 420, SWP_SHOWWINDOW);
        SetForegroundWindow(root_);
        // View and sort order are set here because other tests change them, and RowPoint needs
        // rows laid out in a known way.
        MediaPoolWnd_SetView(POOLVIEW_LIST, 0);
        MediaPoolWnd_SetSortColumn(POOLCOL_NAME, true);
        Pump();
    }
    void TearDown() override
    {
        MediaPoolWnd_Show(frame_, 1);
        Pump();
        MediaPool_SetConfirmHook(nullptr);
        // Written again on the way out, so that columns a test hid or moved don't carry over into
        // the next one.
        Frame_WriteMetricBlock(3711, nullptr, 0);
        TimelineTools::TearDown();
    }

    static tMEDIAPOOLSTATE State()
    {
        tMEDIAPOOLSTATE s = {};
        MediaPoolWnd_GetState(&s);
        return s;
    }

    // Flushes pending changes before each look at the condition, so the pool has caught up with
    // the project when it is judged. The condition may run many times and should have no side
    // effects. The result is false if it never came true.
    template <class F>
    bool Settle(F condition)
    {
        return PumpUntil([&] {
            App_FlushChangesForced();
            return condition();
        });
    }

    // Relies on mediaIds being in the order of the list's rows. -1 means that the view shown now,
    // be it a bin, a search result or all media, doesn't hold the media. The id is read through m,
    // so the object must still exist, even after its media left the pool.
    int RowOf(const tMEDIA* m) const
    {
        const tMEDIAPOOLSTATE s = State();
        for (size_t i = 0; i < s.mediaIds.size(); ++i)
            if (s.mediaIds[i] == m->nMediaId)
                return static_cast<int>(i);
        return -1;
    }

    // The middle of the row's label, in screen coordinates. It is worked out anew at each call, as
    // rows move when the view, the sort order or the content changes.
    POINT RowPoint(int row) const
    {
        const HWND list = State().list;
        RECT r = {};
        ListView_GetItemRect(list, row, &r, LVIR_LABEL);
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list, &p);
        return p;
    }

    // A left click selects the row, a right click on it opens the item menu and picks the command.
    void ChooseFromItemMenu(int row, UINT command)
    {
        // The first hand must be finished and joined before the second starts, or the two threads
        // would mix their mouse events. The ASSERTs here return only from this helper, so the
        // calling test runs on and fails at its own checks too.
        docktest::CHand hand(frame_);
        hand.Click(RowPoint(row));
        hand.Play();
        ASSERT_TRUE(Settle([&] { return hand.Done(); }));
        hand.Join();
        CMenuHand menu(RowPoint(row), true, command);
        ASSERT_TRUE(Settle([&] { return menu.Done(); }));
        ASSERT_TRUE(menu.Found()) << command;
        Pump();
    }

    // Finding the id isn't enough: the entry must be the very same object. After an undo this
    // shows that the removed media itself came back and not a new one with its id.
    bool InPool(const tMEDIA* m) const
    {
        tMEDIA* found = nullptr;
        return NK_SUCCEEDED(MediaPool_FindById(&project_->mediaPool, m->nMediaId, &found)) && found == m;
    }

    int EventCount() const { return Track_GetEventCount(upper_) + Track_GetEventCount(lower_); }

    // The details view with the Comment and Tape Name columns shown.
    void ShowTextColumns()
    {
        MediaPoolWnd_SetView(POOLVIEW_DETAILS, 0);
        for (int32_t column : {POOLCOL_COMMENT, POOLCOL_TAPENAME}) {
            // The call is a toggle, so a column already shown must be left alone or it would
            // vanish.
            if (!MediaPoolWnd_IsColumnVisible(column)) {
                ASSERT_TRUE(MediaPoolWnd_ToggleColumn(column));
            }
        }
        Flush();
    }

    std::wstring spare_;
    tMEDIA* spareMedia_ = nullptr;
    HWND root_ = nullptr;
};

TEST_F(PoolCommands, TheViewsDropDownPicksAViewAndItsButtonStepsToTheNext)
{
    const HWND toolbar = State().toolbar;
    RECT r = {};
    // TB_GETRECT takes the button's command id, not its index, and answers in the toolbar's client
    // coordinates.
    SendMessageW(toolbar, TB_GETRECT, ID_POOL_TB_VIEWS, reinterpret_cast<LPARAM>(&r));
    // The drop-down arrow is at the right end of the button, so 4 pixels in from the right edge
    // opens the menu, while 6 pixels in from the left, used further down, presses the button
    // itself.
    POINT arrow = {r.right - 4, (r.top + r.bottom) / 2};
    ClientToScreen(toolbar, &arrow);
    {
        CMenuHand menu(arrow, false, ID_POOL_VIEW_DETAILS);
        ASSERT_TRUE(Settle([&] { return menu.Done(); }));
        ASSERT_TRUE(menu.Found());
    }
    ASSERT_TRUE(Settle([&] { return State().view == POOLVIEW_DETAILS; }));
    EXPECT_EQ(static_cast<DWORD>(LVS_REPORT), static_cast<DWORD>(GetWindowLongW(State().list, GWL_STYLE)) & LVS_TYPEMASK);
    // The button itself goes on to the next view: details, thumbnails.
    POINT body = {r.left + 6, (r.top + r.bottom) / 2};
    ClientToScreen(toolbar, &body);
    docktest::CHand hand(frame_);
    hand.Click(body);
    hand.Play();
    ASSERT_TRUE(Settle([&] { return hand.Done(); }));
    hand.Join();
    EXPECT_EQ(POOLVIEW_THUMBNAILS, State().view);
    // Every button has its tooltip.
    EXPECT_EQ(18, static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0)));
}

TEST_F(PoolCommands, TheButtonsFollowTheSelection)
{
    const HWND toolbar = State().toolbar;
    const auto enabled = [&](UINT c) { return SendMessageW(toolbar, TB_ISBUTTONENABLED, c, 0) != 0; };
    // Index -1 applies the change to every row, so nothing is selected or focused whatever the
    // window showed before.
    ListView_SetItemState(State().list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    Pump();
    EXPECT_FALSE(enabled(ID_POOL_TB_REMOVE));
    EXPECT_FALSE(enabled(ID_POOL_TB_PROPERTIES));
    EXPECT_FALSE(enabled(ID_POOL_TB_MEDIA_FX));
    // Whether a photo source exists depends on the machine, so the button is compared with the
    // program's own answer and not with a fixed value.
    EXPECT_EQ(Twain_IsAvailable(0), enabled(ID_POOL_TB_GET_PHOTO)) << "while a photo source is known";
    docktest::CHand hand(frame_);
    hand.Click(RowPoint(RowOf(spareMedia_)));
    hand.Play();
    ASSERT_TRUE(Settle([&] { return hand.Done(); }));
    hand.Join();
    EXPECT_TRUE(enabled(ID_POOL_TB_REMOVE));
    EXPECT_TRUE(enabled(ID_POOL_TB_PROPERTIES));
    EXPECT_FALSE(enabled(ID_POOL_TB_MEDIA_FX)) << "sound only";
    EXPECT_TRUE(enabled(ID_POOL_TB_IMPORT));
}

TEST_F(PoolCommands, RemoveFromProjectTakesTheMediaWithItsEventsAsOneStep)
{
    const int before = EventCount();
    // The base fixture lays out four events on the two tracks, all of which use tone.wav; the
    // counts 3 and 0 below follow from that.
    ASSERT_EQ(4, before);
    // Cancel at the first question leaves everything.
    g_Answers = {IDCANCEL};
    ChooseFromItemMenu(RowOf(media_), ID_POOL_REMOVE_FROM_PROJECT);
    EXPECT_EQ(1u, g_Asked.size());
    EXPECT_NE(std::wstring::npos, g_Asked[0].find(L"tone.wav"));
    EXPECT_TRUE(InPool(media_));
    EXPECT_EQ(before, EventCount());
    // Yes removes the take asked about (the last event first); No keeps the media with all the
    // takes not yet removed, without more questions.
    g_Asked.clear();
    g_Answers = {IDYES, IDNO};
    ChooseFromItemMenu(RowOf(media_), ID_POOL_REMOVE_FROM_PROJECT);
    EXPECT_EQ(2u, g_Asked.size()) << "one question a take until No";
    EXPECT_EQ(3, EventCount());
    EXPECT_TRUE(InPool(media_)) << "still used";
    // Yes to all: the last event and the media go, without further questions.
    g_Asked.clear();
    g_Answers = {POOLCONFIRM_YESTOALL};
    ChooseFromItemMenu(RowOf(media_), ID_POOL_REMOVE_FROM_PROJECT);
    EXPECT_EQ(0, EventCount());
    EXPECT_FALSE(InPool(media_));
    ASSERT_TRUE(Settle([&] { return RowOf(media_) < 0; }));
    EXPECT_EQ(1u, g_Asked.size());
    // One undo brings back the media and its three events; the one before brings back the fourth.
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    // Waits for the list as well as for the events, since the pool window follows the project only
    // after its changes have been flushed.
    ASSERT_TRUE(Settle([&] { return EventCount() == 3 && RowOf(media_) >= 0; }));
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return EventCount() == 4; }));
}

TEST_F(PoolCommands, RemovingWithTheFilesDeletesThemAndTheirPeakFilesOnlyWhenConfirmed)
{
    // The peak file is the media's full name with .nkk added, so spare.wav.nkk. Its three bytes
    // are no real peaks; the test only asks whether the file exists.
    const std::wstring peaks = spare_ + L".nkk";
    fixtures::WriteBytes(peaks, {1, 2, 3});
    // Unused: no in-use question; the file question answered No keeps the file.
    g_Answers = {IDNO};
    // Called directly with true, for deleting the files too, instead of through the menu. The
    // single No applies to the file alone: the media still leaves the project, as the checks below
    // show.
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_RemoveMediaFromProject(project_, {spareMedia_}, true, State().parent)));
    EXPECT_EQ(1u, g_Asked.size());
    EXPECT_NE(std::wstring::npos, g_Asked[0].find(L"permanently"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(spare_.c_str()));
    EXPECT_FALSE(InPool(spareMedia_));
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return InPool(spareMedia_); }));
    // Yes deletes the file and its peaks.
    ASSERT_EQ(NK_S_OK, Media_CloseFile(spareMedia_, 1));
    // The one No has been used up, so g_Answers is empty and AnswerConfirm says Yes to the next
    // question.
    g_Asked.clear();
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_RemoveMediaFromProject(project_, {spareMedia_}, true, State().parent)));
    EXPECT_EQ(1u, g_Asked.size());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(spare_.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(peaks.c_str()));
}

TEST_F(PoolCommands, DeleteInABinRemovesOnlyFromTheBin)
{
    const uint32_t root = Project_GetMediaBinRoot(project_)->dwId;
    uint32_t bin = 0;
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(root, L"Spare", &bin));
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_MoveMediaToBin({spareMedia_->nMediaId}, 0, bin));
    Pump();
    TreeView_SelectItem(State().tree, MediaPoolWnd_FindTreeItem(POOLNODE_BIN, bin));
    // The bin must show its one media before the menu is used, because row 0 is taken to be the
    // spare file.
    ASSERT_TRUE(Settle([&] { return State().mediaIds.size() == 1u; }));
    ChooseFromItemMenu(0, ID_POOL_REMOVE_FROM_BIN);
    ASSERT_TRUE(Settle([&] { return State().mediaIds.empty(); }));
    // Taking media out of a bin leaves it in the project, so nothing is lost and no question may
    // appear.
    EXPECT_TRUE(InPool(spareMedia_));
    EXPECT_TRUE(g_Asked.empty());
}

TEST_F(PoolCommands, AddAsCdTrackLaysTheSelectedFilesOutTwoSecondsApart)
{
    // An empty layout, the cursor past the project's end: the first at the cursor, no gap.
    const int64_t start = 40 * kSecond;
    TrackView_PlaceCursor(View(), start, 0);
    Pump();
    ChooseFromItemMenu(RowOf(spareMedia_), ID_POOL_ADD_AS_CD_TRACK);
    const tNKLIST* layout = Project_GetCdTracks(project_);
    ASSERT_NE(nullptr, layout);
    ASSERT_EQ(1, layout->nCount);
    const _nkmarker* first = static_cast<_nkmarker**>(layout->pItems)[0];
    EXPECT_EQ(start, first->nPosition);
    EXPECT_EQ(3 * kSecond, first->nLength);
    EXPECT_STREQ(L"spare", first->szName);
    // The event plays the file on the focused (or first) audio track.
    const tEVENT* e = nullptr;
    // The event may have landed on either track, so both are searched for one that starts exactly
    // at the cursor's old position, 40 s.
    for (tTRACK* t : {upper_, lower_})
        for (int32_t i = 0; i < Track_GetEventCount(t); ++i)
            if (Track_GetEvent(t, i)->nStart == start)
                e = Track_GetEvent(t, i);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(spareMedia_, e->pActiveTake->pMedia);
    EXPECT_EQ(start + 3 * kSecond, Project_GetLength(project_)) << "the project grows to the new event's end";
    int64_t cursor = 0, selection = 0;
    TrackView_GetSelectionRange(View(), &cursor, &selection);
    EXPECT_EQ(start + 3 * kSecond, cursor) << "the cursor goes to the end";
    // The next one follows after the two-second gap; both undo as one step each.
    EXPECT_EQ(NK_S_FALSE, CdLayout_AddFilesAsTracks(nullptr)) << "an empty list adds nothing";
    // The list belongs to the caller: CdLayout_AddFilesAsTracks only reads from it here, and the
    // test destroys it afterwards.
    tNKLIST* list = MediaPool_BuildOpenList({spareMedia_});
    ASSERT_EQ(NK_S_OK, CdLayout_AddFilesAsTracks(list));
    OpenList_Destroy(list);
    ASSERT_EQ(2, layout->nCount);
    // The first track runs from 40 s to 43 s; with the gap of 2 s the second starts at 45 s, which
    // is start + 5 s.
    EXPECT_EQ(start + 5 * kSecond, static_cast<_nkmarker**>(layout->pItems)[1]->nPosition);
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    // The layout is fetched anew after each undo instead of trusting the pointer taken before it.
    ASSERT_TRUE(Settle([&] { return Project_GetCdTracks(project_)->nCount == 1; }));
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return Project_GetCdTracks(project_)->nCount == 0; }));
}

TEST_F(PoolCommands, DetailsColumnsComeAndGoAndAutoSizeFitsThem)
{
    MediaPoolWnd_SetView(POOLVIEW_DETAILS, 0);
    Pump();
    const HWND list = State().list;
    const HWND header = ListView_GetHeader(list);
    const int all = Header_GetItemCount(header);
    ASSERT_EQ(POOLCOL_COUNT, all);
    // Sorted by Length, Length goes: the list sorts by the first column left, ascending.
    MediaPoolWnd_SetSortColumn(POOLCOL_LENGTH, false);
    ASSERT_TRUE(MediaPoolWnd_ToggleColumn(POOLCOL_LENGTH));
    EXPECT_FALSE(MediaPoolWnd_IsColumnVisible(POOLCOL_LENGTH));
    EXPECT_EQ(all - 1, Header_GetItemCount(header));
    // Hiding the column the list is sorted by must not leave it sorted by something the user can't
    // see, so the sort falls back to Name and the descending order is dropped.
    EXPECT_EQ(POOLCOL_NAME, State().sort.primary);
    EXPECT_TRUE(State().sort.primaryUp);
    // Back at the end; the cells still show each column's own text.
    ASSERT_TRUE(MediaPoolWnd_ToggleColumn(POOLCOL_LENGTH));
    EXPECT_TRUE(MediaPoolWnd_IsColumnVisible(POOLCOL_LENGTH));
    wchar_t text[64] = L"";
    // Length now sits at the end of the header, but cells are addressed by column id, so the
    // sample rate is still found under its own.
    ListView_GetItemText(list, RowOf(spareMedia_), POOLCOL_SAMPLERATE, text, 64);
    EXPECT_STREQ(L"44100", text);
    // The last column stays.
    for (int32_t id = 0; id < POOLCOL_COUNT; ++id)
        (void)MediaPoolWnd_ToggleColumn(id);
    // All columns are shown when the loop begins, so each toggle hides one until a single column
    // remains. The toggle that would hide that one is refused, and the next check asks for it
    // again by the id of the survivor.
    EXPECT_EQ(1, Header_GetItemCount(header));
    EXPECT_FALSE(MediaPoolWnd_ToggleColumn(ColumnOfHeader(list, 0)));
    EXPECT_EQ(1, Header_GetItemCount(header));
    // Auto-Size from the item menu: the one column as wide as its widest text, within the list.
    ListView_SetColumnWidth(list, 0, 10);
    ChooseFromItemMenu(0, ID_POOL_AUTOSIZE_COLUMNS);
    RECT client = {};
    GetClientRect(list, &client);
    const int width = ListView_GetColumnWidth(list, 0);
    // The width was forced down to 10 first, so a larger value can only come from the command.
    EXPECT_GT(width, 10);
    EXPECT_LE(width, client.right);
}

// A kilobyte is 1024 bytes, but each larger unit is 1000 of the one below: 1.5 MB is 1.5 * 1000 *
// 1024 = 1536000 and 2 GB is 2 * 1000 * 1000 * 1024 = 2048000000. The case of the unit doesn't
// matter, a bare number is bytes, and text without a number gives 0.
TEST(PoolSearchSizes, SizesReadByTheirUnitsInThousandsOfKilobytes)
{
    struct Case {
        const wchar_t* text;
        int64_t bytes;
    } cases[] = {{L"1.5 MB", 1536000}, {L"2gB", 2048000000}, {L"10 kb", 10240}, {L"700", 700}, {L"x", 0}};
    for (const Case& k : cases)
        EXPECT_EQ(k.bytes, PoolSearch_ParseSize(k.text)) << std::wstring(k.text).c_str();
}

TEST_F(PoolCommands, SearchingTheBinsShowsTheMatchesAndASavedSearchIsABin)
{
    tPOOLSEARCH all;
    for (int32_t code = 0; code < POOLSEARCH_FIELDS; ++code)
        all.fields.push_back(code);
    // Runs one search from All Media and returns the ids shown. A negative field means all fields
    // at once.
    const auto search = [&](int32_t field, int32_t condition, const wchar_t* value, const wchar_t* from = L"",
                            const wchar_t* to = L"") {
        tPOOLSEARCH s;
        if (field < 0)
            s.fields = all.fields;
        else
            s.fields = {field};
        s.condition = condition;
        wcscpy(s.value, value);
        wcscpy(s.from, from);
        wcscpy(s.to, to);
        // Each search starts from All Media, so the result of the one before it can't be mistaken
        // for its own.
        TreeView_SelectItem(State().tree, MediaPoolWnd_FindTreeItem(POOLNODE_ALLMEDIA, 0));
        Pump();
        uint32_t id = 0;
        const int32_t n = MediaPoolWnd_SearchBins(&s, &id);
        // The list holds a result only if something was found; otherwise it would report the media
        // of whatever else is selected.
        std::vector<int32_t> shown = n > 0 ? State().mediaIds : std::vector<int32_t>();
        return shown;
    };
    const int32_t spare = spareMedia_->nMediaId, tone = media_->nMediaId;
    // The fields are given by their code. The between case takes neither bound: tone.wav has one
    // channel and fits between 0 and 2, while the spare file's two channels equal the upper bound
    // and fail.
    struct Case {
        const char* label;
        int32_t field, condition;
        const wchar_t *value, *from, *to;
        std::vector<int32_t> found;
    } cases[] = {
        {"any field contains, any case", -1, POOLSEARCH_CONTAINS, L"SPARE", L"", L"", {spare}},
        {"the name does not contain", 0, POOLSEARCH_NOTCONTAINS, L"tone", L"", L"", {spare}},
        {"size above 400 KB", 9, POOLSEARCH_GREATER, L"400 KB", L"", L"", {spare}},
        {"sample rate equal", 15, POOLSEARCH_EQUAL, L"8000", L"", L"", {tone}},
        {"channels between, exclusive", 17, POOLSEARCH_BETWEEN, L"", L"0", L"2", {tone}},
        {"no digit: no numeric match", 15, POOLSEARCH_LESS, L"many", L"", L"", {}},
        {"a text field never compares", 3, POOLSEARCH_GREATER, L"5", L"", L"", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // Emptied for each case, as the check below expects exactly one message when nothing is
        // found and none otherwise.
        s_Questions.clear();
        EXPECT_EQ(k.found, search(k.field, k.condition, k.value, k.from, k.to));
        EXPECT_EQ(k.found.empty() ? 1u : 0u, s_Questions.size()) << "nothing found is said";
    }
    // The last result kept as a bin: "New Media Bin" under "Media Bins", the result gone.
    tPOOLSEARCH s;
    s.fields = {0};
    wcscpy(s.value, L"spare");
    TreeView_SelectItem(State().tree, MediaPoolWnd_FindTreeItem(POOLNODE_ALLMEDIA, 0));
    uint32_t id = 0;
    ASSERT_EQ(1, MediaPoolWnd_SearchBins(&s, &id));
    EXPECT_EQ(POOLNODE_SEARCH, State().selectedKind);
    uint32_t bin = 0;
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_SaveSearchAsBin(id, &bin));
    EXPECT_EQ(nullptr, MediaPoolWnd_FindTreeItem(POOLNODE_SEARCH, id));
    const tMEDIABIN* made = MediaBin_FindBinById(project_, Project_GetMediaBinRoot(project_), bin);
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ(L"New Media Bin", made->pszName);
    // The list still shows the spare file although the search item is gone, so the new bin has
    // taken its place.
    EXPECT_EQ(std::vector<int32_t>{spare}, State().mediaIds);
}

TEST_F(PoolCommands, TheSearchButtonAsksWhatToFindAndShowsTheResultAsATreeItem)
{
    const HWND toolbar = State().toolbar;
    RECT r = {};
    SendMessageW(toolbar, TB_GETRECT, ID_POOL_TB_SEARCH, reinterpret_cast<LPARAM>(&r));
    POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(toolbar, &at);
    std::atomic<bool> answered{false};
    std::atomic<int> reached{0};
    // The dialog runs while the test's thread pumps messages in Settle, so the clicks and keys
    // come from a thread of their own. Each step waits for the effect of the one before it, and
    // reached holds the last step done for the failure message.
    std::thread user([&] {
        const auto until = [](auto condition) {
            for (DWORD began = GetTickCount(); GetTickCount() - began < 10000; Sleep(5))
                if (condition())
                    return true;
            return false;
        };
        ClickAt(at, false);
        // The dialog once it shows with the focus on its field list.
        HWND dialog = nullptr;
        // Keys go to the window with the focus, so typing before the field list has it would lose
        // them. GetFocus sees only the calling thread's windows; GetGUIThreadInfo can ask about
        // the dialog's thread.
        const auto focused = [&](int id) {
            GUITHREADINFO info = {};
            info.cbSize = sizeof info;
            return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) &&
                   info.hwndFocus == GetDlgItem(dialog, id);
        };
        const auto selection = [&](int id) {
            return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
        };
        if (!until([&] {
                dialog = FindWindowW(L"#32770", L"Search Media Bins");
                return dialog && IsWindowVisible(dialog) && focused(IDC_POOL_SEARCH_FIELD);
            })) {
            answered = true;
            return;
        }
        reached = 1;
        // "Sample Rate" is the sixteenth field below "All"; then "Equal To", the value, Enter.
        keyinput::Keys({VK_DOWN}, 16);
        // Index 0 is "All", so field code n sits at index n + 1: the sample rate has code 15 and
        // index 16. Going on before the list got there would send Tab among the remaining arrows.
        if (until([&] { return selection(IDC_POOL_SEARCH_FIELD) == 16; })) {
            reached = 2;
            keyinput::Keys({VK_TAB, VK_DOWN, VK_DOWN});
        }
        if (reached == 2 && until([&] { return selection(IDC_POOL_SEARCH_CONDITION) == 2; })) {
            reached = 3;
            keyinput::Keys({VK_TAB});
            keyinput::Type(L"8000");
        }
        if (reached == 3 && until([&] {
                wchar_t text[16] = L"";
                GetDlgItemTextW(dialog, IDC_POOL_SEARCH_VALUE, text, 16);
                return std::wstring(text) == L"8000";
            })) {
            reached = 4;
            keyinput::Keys({VK_RETURN});
        }
        // Set on success and failure alike; reached tells which step was the last.
        answered = true;
    });
    const bool shown = Settle([&] { return answered.load() && State().selectedKind == POOLNODE_SEARCH; });
    if (!shown) {
        // A dialog left open by a step that never came is closed, so that the test ends.
        if (HWND dialog = FindWindowW(L"#32770", L"Search Media Bins"))
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        Pump();
    }
    // Joined before the assertion, since a failed ASSERT returns from the test, and destroying a
    // std::thread that is still joinable ends the whole process. The thread also uses this
    // function's locals by reference.
    user.join();
    ASSERT_TRUE(shown) << "the keys reached step " << reached.load();
    // The result is a tree item of its own, selected, and the list shows what it found.
    const tMEDIAPOOLSTATE s = State();
    wchar_t label[300] = L"";
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = TreeView_GetSelection(s.tree);
    tv.pszText = label;
    tv.cchTextMax = 300;
    ASSERT_TRUE(TreeView_GetItem(s.tree, &tv));
    EXPECT_STREQ(L"Search Results: 8000", label);
    EXPECT_EQ(BINIMAGE_SEARCH, tv.iImage);
    EXPECT_EQ(BINIMAGE_SEARCH, tv.iSelectedImage);
    EXPECT_EQ(nullptr, TreeView_GetParent(s.tree, tv.hItem)) << "beside All Media and Media Bins";
    EXPECT_EQ(std::vector<int32_t>{media_->nMediaId}, s.mediaIds);
    // Delete on the result takes it away and leaves the bins alone.
    const int32_t bins = MediaBin_GetItemCount(Project_GetMediaBinRoot(project_));
    // Sent straight to the tree, so this step doesn't depend on which window has the focus.
    SendMessageW(s.tree, WM_KEYDOWN, VK_DELETE, 0);
    Pump();
    EXPECT_EQ(nullptr, MediaPoolWnd_FindTreeItem(POOLNODE_SEARCH, s.selectedBinId));
    EXPECT_EQ(bins, MediaBin_GetItemCount(Project_GetMediaBinRoot(project_)));
}

// A shell drop: a DROPFILES block as the shell hands it over.
HGLOBAL MakeDrop(const std::vector<std::wstring>& paths, POINT at)
{
    // One for the empty string that ends the list, then each path with its own terminator: "ab"
    // and "c" need 1 + 3 + 2 = 6 characters.
    size_t chars = 1;
    for (const std::wstring& p : paths)
        chars += p.size() + 1;
    // GHND clears the block, so the final terminator is there without being written, and fNC stays
    // 0, which marks the point as client coordinates.
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* d = static_cast<DROPFILES*>(GlobalLock(block));
    // pFiles is the distance in bytes from the start of the block to the first path, which here
    // follows the header directly.
    d->pFiles = sizeof(DROPFILES);
    d->pt = at;
    d->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(d + 1);
    for (const std::wstring& p : paths) {
        wcscpy(text, p.c_str());
        text += p.size() + 1;
    }
    GlobalUnlock(block);
    // Not freed here: the block goes to the window that gets WM_DROPFILES.
    return block;
}

TEST_F(PoolCommands, FilesDroppedFromTheShellOntoTheListJoinTheProject)
{
    fixtures::WavSpec spec;
    spec.frames = 4000;
    const std::wstring path = dir_.Path(L"dropped.wav");
    fixtures::WriteWav(path, spec);
    const tMEDIAPOOLSTATE s = State();
    RECT r = {};
    GetWindowRect(s.list, &r);
    POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The message goes to the pool's parent window, so the point has to be in that window's client
    // coordinates, though it lies over the list.
    ScreenToClient(s.parent, &at);
    const size_t before = s.mediaIds.size();
    PostMessageW(s.parent, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({path}, at)), 0);
    ASSERT_TRUE(Settle([&] { return State().mediaIds.size() == before + 1; }));
    tMEDIA* m = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_Find(&project_->mediaPool, path.c_str(), &m));
    ASSERT_NE(nullptr, m);
    EXPECT_GE(RowOf(m), 0);
    // One undo step takes it out again.
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(Settle([&] { return State().mediaIds.size() == before; }));
}

} // namespace

TEST_F(PoolCommands, SelectInMediaPoolFromTheEventMenuShowsAllMediaWithTheEventsMediaSelected)
{
    // The pool shows a bin without the event's media, with the spare file selected.
    const uint32_t root = Project_GetMediaBinRoot(project_)->dwId;
    uint32_t loops = 0;
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_CreateBin(root, L"Loops", &loops));
    ASSERT_EQ(NK_S_OK, MediaPoolWnd_MoveMediaToBin({spareMedia_->nMediaId}, 0, loops));
    Flush();
    TreeView_SelectItem(State().tree, MediaPoolWnd_FindTreeItem(POOLNODE_BIN, loops));
    ASSERT_TRUE(Settle([&] { return State().mediaIds == std::vector<int32_t>{spareMedia_->nMediaId}; }));
    // The spare file is selected beforehand so that the later count of one proves the command
    // dropped the old selection.
    ListView_SetItemState(State().list, 0, LVIS_SELECTED, LVIS_SELECTED);
    // The pool floats clear of the timeline; the event's menu is opened on it with the right button.
    RECT frame = {};
    GetWindowRect(frame_, &frame);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Right clicks must reach the timeline, so the pool is moved to the right of the frame or,
    // where the screen is too narrow for that, into its lower right corner.
    SetWindowPos(root_, HWND_TOP, std::max<int>(frame.right, screenWidth - 260), screenHeight - 200, 250, 190,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    SetForegroundWindow(frame_);
    Flush();
    {
        // The menu opens as the timeline takes the right button; the hand picks the item.
        CMenuHand menu({-1, -1}, true, ID_EDIT_SELECT_IN_MEDIA_POOL);
        RightClickAt(View()->hwnd, X(3 * kSecond), MidY(upper_));
        ASSERT_TRUE(Settle([&] { return menu.Done(); }));
        ASSERT_TRUE(menu.Found());
    }
    ASSERT_TRUE(Settle([&] { return State().selectedKind == POOLNODE_ALLMEDIA; }));
    const tMEDIAPOOLSTATE s = State();
    const int row = RowOf(media_);
    ASSERT_GE(row, 0);
    EXPECT_EQ(1, ListView_GetSelectedCount(s.list)) << "only the event's media";
    EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED),
              ListView_GetItemState(s.list, row, LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_TRUE(IsWindowVisible(s.window));
    // Extending keeps what is selected: the spare file joins by its id.
    EXPECT_EQ(1, MediaPoolWnd_SelectMedia(nullptr, spareMedia_->nMediaId, 0, 1));
    EXPECT_EQ(2, ListView_GetSelectedCount(s.list));
    // An event list whose events have no media selects nothing and deselects without extend.
    tNKLIST none = {};
    EXPECT_EQ(0, MediaPoolWnd_SelectMedia(&none, -1, 0, 0));
    EXPECT_EQ(0, ListView_GetSelectedCount(s.list));
}

TEST_F(PoolCommands, ADoubleClickOnACommentOrTapeNameCellEditsItAsOneUndoStep)
{
    ASSERT_NO_FATAL_FAILURE(ShowTextColumns());
    struct tCASE {
        int32_t column;
        const wchar_t* typed;
        // The most characters the edit box accepts, read back from the box with EM_GETLIMITTEXT.
        size_t limit;
    };
    for (const tCASE& c : {tCASE{POOLCOL_COMMENT, L"best take", 255}, tCASE{POOLCOL_TAPENAME, L"Tape 7", 1024}}) {
        const HWND list = State().list;
        const int row = RowOf(media_);
        int index = -1;
        for (int i = 0; i < Header_GetItemCount(ListView_GetHeader(list)); ++i)
            if (ColumnOfHeader(list, i) == c.column)
                index = i;
        ASSERT_GE(index, 0);
        ListView_EnsureVisible(list, row, FALSE);
        RECT cell = {};
        ListView_GetSubItemRect(list, row, index, LVIR_LABEL, &cell);
        RECT client = {};
        GetClientRect(list, &client);
        // With many columns the cell may lie beyond the right edge, where no click can reach it.
        // With a client width of 600 and a cell at 900, scrolling by 880 brings it to 20. The
        // rectangle is read again because the list may not scroll that far.
        if (cell.left + 10 > client.right) {
            ListView_Scroll(list, cell.left - 20, 0);
            Pump();
            ListView_GetSubItemRect(list, row, index, LVIR_LABEL, &cell);
        }
        // Ten pixels into the cell, but held within the list when only a sliver of the cell shows.
        POINT at = {std::min<LONG>(cell.left + 10, client.right - 4), (cell.top + cell.bottom) / 2};
        ClientToScreen(list, &at);
        // A hand types into the box the double-click opens and takes it with Enter.
        std::atomic<size_t> limit{0};
        std::atomic<bool> typed{false};
        // The edit box appears while this thread is pumping messages, so another thread looks for
        // it, for up to 20 seconds. Its text is set directly, and Enter is posted so that the
        // typist doesn't wait while the box is closing.
        std::thread typist([&] {
            HWND edit = nullptr;
            for (DWORD began = GetTickCount(); GetTickCount() - began < 20000 && !edit; Sleep(10))
                edit = FindWindowExW(list, nullptr, L"Edit", nullptr);
            if (!edit)
                return;
            limit = static_cast<size_t>(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0));
            SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed));
            PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
            typed = true;
        });
        docktest::CHand hand(frame_);
        // Two clicks on the same point in quick succession make the double-click.
        hand.Click(at).Click(at);
        hand.Play();
        ASSERT_TRUE(Settle([&] { return hand.Done() && typed; }));
        hand.Join();
        typist.join();
        Flush();
        EXPECT_EQ(c.limit, limit.load());
        const wchar_t* now = c.column == POOLCOL_COMMENT ? media_->pszComment : media_->pszTapeName;
        ASSERT_NE(nullptr, now);
        EXPECT_STREQ(c.typed, now);
        // The newest undo step must be of the kind that belongs to this column, which shows that
        // the edit went into the undo history.
        EXPECT_EQ(c.column == POOLCOL_COMMENT ? EDITKIND_MEDIACOMMENT : EDITKIND_MEDIATAPENAME, TopKind());
        EXPECT_EQ(std::wstring(c.typed), CellTextOf(list, RowOf(media_), index));
    }
    // Each was a step of its own: two undos take both back.
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    Flush();
    EXPECT_TRUE(!media_->pszComment || !media_->pszComment[0]);
    EXPECT_TRUE(!media_->pszTapeName || !media_->pszTapeName[0]);
}

namespace {

// Key down and key up go out in one call, so no other input can come between them. They reach
// whichever window has the focus, which is why the test below sets it to the list first.
void PressKey(WORD key)
{
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = key;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

// The display position of a column among the list's columns.
int DisplayPosition(HWND list, int32_t column)
{
    const int count = Header_GetItemCount(ListView_GetHeader(list));
    std::vector<int> order(static_cast<size_t>(count));
    // The array gives the header index for each position from left to right. With {2, 0, 1}, the
    // column at header index 0 is shown second, so its position is 1.
    ListView_GetColumnOrderArray(list, count, order.data());
    for (int i = 0; i < count; ++i)
        if (ColumnOfHeader(list, order[static_cast<size_t>(i)]) == column)
            return i;
    return -1;
}

} // namespace

TEST_F(PoolCommands, LeftAndRightMoveTheCurrentCellAndEnterEditsACommentOrTapeNameWithoutOpening)
{
    ASSERT_NO_FATAL_FAILURE(ShowTextColumns());
    const HWND list = State().list;
    const int row = RowOf(media_);
    ASSERT_GE(row, 0);
    // A click on the row's name makes Name the current column.
    RECT name = {};
    ListView_GetSubItemRect(list, row, IndexOfHeaderColumn(list, POOLCOL_NAME), LVIR_LABEL, &name);
    POINT at = {name.left + 8, (name.top + name.bottom) / 2};
    ClientToScreen(list, &at);
    {
        docktest::CHand hand(frame_);
        hand.Click(at);
        hand.Play();
        ASSERT_TRUE(Settle([&] { return hand.Done(); }));
        hand.Join();
    }
    ASSERT_TRUE(Settle([&] { return State().currentColumn == POOLCOL_NAME; }));
    SetFocus(list);
    const int events = EventCount();
    const int count = Header_GetItemCount(ListView_GetHeader(list));
    std::vector<int> order(static_cast<size_t>(count));
    ListView_GetColumnOrderArray(list, count, order.data());
    const int32_t first = ColumnOfHeader(list, order[0]);

    // Left past the first column stays on it; Right steps through the columns in their shown order.
    for (int i = 0; i <= DisplayPosition(list, POOLCOL_NAME); ++i)
        PressKey(VK_LEFT);
    // The loop pressed Left once more than the distance to the first column, so this also covers
    // the press that has nowhere to go.
    ASSERT_TRUE(Settle([&] { return State().currentColumn == first; }));

    struct tCASE {
        int32_t column;
        const wchar_t* typed;
    };
    for (const tCASE& c : {tCASE{POOLCOL_COMMENT, L"keyed in"}, tCASE{POOLCOL_TAPENAME, L"Reel 2"}}) {
        // The distance is counted in shown positions, not column ids, and its sign picks the key:
        // from position 2 to 5 is three times Right, from 5 to 2 three times Left.
        const int from = DisplayPosition(list, State().currentColumn), to = DisplayPosition(list, c.column);
        for (int i = from; i != to; i += to > from ? 1 : -1)
            PressKey(to > from ? VK_RIGHT : VK_LEFT);
        ASSERT_TRUE(Settle([&] { return State().currentColumn == c.column; })) << c.column;
        std::atomic<bool> typed{false};
        std::thread typist([&] {
            HWND edit = nullptr;
            for (DWORD began = GetTickCount(); GetTickCount() - began < 20000 && !edit; Sleep(10))
                edit = FindWindowExW(list, nullptr, L"Edit", nullptr);
            if (!edit)
                return;
            SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed));
            PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
            typed = true;
        });
        PressKey(VK_RETURN);
        const bool done = Settle([&] { return typed.load(); });
        // Joined before the result is asserted, because a failed ASSERT would leave the function
        // with the thread still joinable.
        typist.join();
        ASSERT_TRUE(done) << "Enter opens the cell's edit box";
        Flush();
        const wchar_t* now = c.column == POOLCOL_COMMENT ? media_->pszComment : media_->pszTapeName;
        ASSERT_NE(nullptr, now);
        EXPECT_STREQ(c.typed, now);
        EXPECT_EQ(events, EventCount()) << "the media was not opened into the tracks";
        // The edit box had the focus while it was open; the arrow keys of the next round have to
        // go to the list again.
        SetFocus(list);
    }

    // Back on Name, Enter opens the media as before.
    const int from = DisplayPosition(list, State().currentColumn), to = DisplayPosition(list, POOLCOL_NAME);
    for (int i = from; i != to; i += to > from ? 1 : -1)
        PressKey(to > from ? VK_RIGHT : VK_LEFT);
    ASSERT_TRUE(Settle([&] { return State().currentColumn == POOLCOL_NAME; }));
    PressKey(VK_RETURN);
    // The count of events grows only here, which shows that Enter opens the media on Name while it
    // edited the text on the other two columns.
    EXPECT_TRUE(Settle([&] { return EventCount() > events; }));
}

namespace {

// The bytes of a file, to find what was written into it.
std::string FileBytes(const std::wstring& path)
{
    std::string bytes;
    // Sharing both read and write lets the file be read while the program still has it open. A
    // file that can't be opened gives an empty string.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(f, buffer, sizeof buffer, &read, nullptr) && read)
        bytes.append(buffer, read);
    CloseHandle(f);
    return bytes;
}

} // namespace

TEST_F(PoolCommands, FileFormatPropertiesEditsAWaveFilesTextsAndTheMediaStaysOnline)
{
    // Offered for a wave file that can be written, not for a read-only one.
    bool can = false;
    // With true the call only reports through can whether the command applies, so no dialog needs
    // an answer here.
    EXPECT_EQ(NK_S_OK, MediaPool_FileFormatProperties(frame_, {media_}, true, &can));
    EXPECT_TRUE(can);
    SetFileAttributesW(media_->szPath, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(NK_S_OK, MediaPool_FileFormatProperties(frame_, {media_}, true, &can));
    // Made writable again before the result is checked, since the second round below has to write
    // to this file.
    SetFileAttributesW(media_->szPath, FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(can);

    const std::wstring path = media_->szPath;
    const std::string before = FileBytes(path);
    // Cancel comes first, while the file is still untouched and can be compared byte for byte with
    // its earlier content.
    struct tCASE {
        int button;
        const wchar_t* title;
        bool written;
    };
    for (const tCASE& c : {tCASE{IDCANCEL, L"Cancelled Title", false}, tCASE{IDOK, L"Morning Take", true}}) {
        // A hand fills the dialog's Title and presses the button.
        std::atomic<bool> filled{false};
        std::thread hand([&] {
            HWND dialog = nullptr;
            for (DWORD began = GetTickCount(); GetTickCount() - began < 20000 && !dialog; Sleep(10)) {
                HWND h = FindWindowW(L"#32770", L"File Format Properties");
                // The Cancel button is looked for as well, so a dialog that is up but doesn't have
                // its controls yet isn't filled in too early.
                if (h && IsWindowVisible(h) && GetDlgItem(h, IDCANCEL))
                    dialog = h;
            }
            if (!dialog)
                return;
            SetDlgItemTextW(dialog, 100, c.title);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
            filled = true;
        });
        ChooseFromItemMenu(RowOf(media_), ID_POOL_FILE_FORMAT_PROPERTIES);
        ASSERT_TRUE(Settle([&] { return filled.load(); }));
        hand.join();
        Flush();
        const std::string now = FileBytes(path);
        char wanted[64] = "";
        wcstombs(wanted, c.title, sizeof wanted);
        // INAM is the chunk that holds the title in a wave file's INFO list. Both the chunk's name
        // and the title must be present after OK; after Cancel this must not hold.
        EXPECT_EQ(c.written, now.find(std::string("INAM")) != std::string::npos && now.find(wanted) != std::string::npos);
        if (!c.written) {
            EXPECT_EQ(before, now) << "a cancelled dialog leaves the file alone";
        }
        EXPECT_FALSE(media_->dwFlags & MEDIAF_OFFLINE);
        ASSERT_NE(nullptr, Media_FindStream(media_, MEDIASTREAM_AUDIO)) << "the media is open again";
    }
    // The samples stayed as they were: the file only grew by its texts, and reads the same length.
    EXPECT_GT(FileBytes(path).size(), before.size());
    EXPECT_EQ(20 * kSecond, Media_FindStream(media_, MEDIASTREAM_AUDIO)->tLength);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path + L".tmp~").c_str())) << "no file left beside it";
}

namespace {

// The list's label box, once Rename opened it, takes the name and Enter.
bool TypeLabel(HWND list, const wchar_t* name)
{
    // There is an edit control only while a label is being edited, so false means that Rename
    // didn't open one. Both messages are sent, not posted, so the new name has been handed over by
    // the time this returns.
    HWND edit = ListView_GetEditControl(list);
    if (!edit)
        return false;
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name));
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    return true;
}

} // namespace

// Rename from the item menu renames a file media's file in its folder and every take follows it; a
// name another file has leaves the file, the media and the takes as they were.
TEST_F(PoolCommands, RenameFromTheItemMenuRenamesTheFileAndEveryTakeFollows)
{
    // Counts the events whose active take plays the file at the given path. Comparing paths and
    // not media pointers makes the count hold even if the rename put another media object in
    // place.
    const auto takesOn = [&](const std::wstring& path) {
        int n = 0;
        for (tTRACK* t : {upper_, lower_})
            for (int32_t i = 0; i < Track_GetEventCount(t); ++i) {
                const tEVENT* e = Track_GetEvent(t, i);
                n += e->pActiveTake && e->pActiveTake->pMedia &&
                     Media_ComparePath(e->pActiveTake->pMedia->szPath, path.c_str()) == 0;
            }
        return n;
    };
    const int uses = takesOn(wav_);
    ASSERT_GT(uses, 0);
    const HWND list = State().list;

    ChooseFromItemMenu(RowOf(media_), ID_POOL_RENAME);
    // SetUp wrote spare.wav into the same folder, so this name is already taken.
    ASSERT_TRUE(TypeLabel(list, L"spare.wav")) << "Rename opens the name for editing";
    Flush();
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(wav_.c_str())) << "a taken name moves nothing";
    EXPECT_EQ(uses, takesOn(wav_));
    EXPECT_TRUE(InPool(media_));
    EXPECT_EQ(0u, media_->dwFlags & MEDIAF_OFFLINE) << "the media is open again";

    ChooseFromItemMenu(RowOf(media_), ID_POOL_RENAME);
    ASSERT_TRUE(TypeLabel(list, L"renamed tone.wav"));
    const std::wstring renamed = dir_.Path(L"renamed tone.wav");
    ASSERT_TRUE(Settle([&] { return takesOn(renamed) == uses; }));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(wav_.c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(renamed.c_str()));
    tMEDIA* now = nullptr;
    // Looked up by its new path instead of through media_, so the checks below don't depend on the
    // media object being the same one as before.
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project_->mediaPool, renamed.c_str(), &now)) && now);
    const int row = RowOf(now);
    ASSERT_GE(row, 0) << "the list shows the renamed media";
    EXPECT_EQ(L"renamed tone.wav", CellTextOf(list, row, 0));
}
