// The history drop-down of the Undo and Redo buttons, driven as the user does: the steps newest
// first, the pointer choosing how many, the keys moving the choice, and the steps run.
#include "frame_fixture.h"

#include <commctrl.h>

#include <functional>
#include <string>

#include "include/media.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/track.h"
#include "persist/undo_buffer.h"
#include "resources/command_ids.h"
#include "shell/current_project.h"
#include "shell/undo_dropdown.h"

namespace {

// Carries a test's driver to DriveSoon, since a timer callback has no parameter for it. Show fills
// it, DriveSoon takes it out, and Show empties it again at the end.
std::function<void(HWND)> g_drive;

// EnumThreadWindows calls this for each top-level window of the thread. out is the address of the
// caller's HWND, written only on a match, so it stays null when no drop-down is open.
BOOL CALLBACK FindDialog(HWND wnd, LPARAM out)
{
    wchar_t name[16] = L"";
    GetClassNameW(wnd, name, 16);
    // #32770 is the window class of every standard dialog, so the list control is what tells the
    // drop-down from another one.
    if (wcscmp(name, L"#32770") == 0 && GetDlgItem(wnd, IDC_UNDOHISTORY_LIST)) {
        *reinterpret_cast<HWND*>(out) = wnd;
        return FALSE;
    }
    return TRUE;
}

// Runs the driver on the drop-down once its modal loop turns.
void CALLBACK DriveSoon(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    // The timer is left running here, so the search is repeated at the next tick until the dialog
    // exists.
    if (!dialog)
        return;
    // Stopped before the driver runs, so no later tick starts looking again while the drop-down is
    // being driven.
    KillTimer(nullptr, id);
    // Moved to a local so the closure outlives the reset of the global and runs at most once.
    auto drive = std::move(g_drive);
    g_drive = nullptr;
    if (drive)
        drive(dialog);
}

std::wstring ItemText(HWND list, int i)
{
    wchar_t text[200] = L"";
    // LB_GETTEXT is not told the buffer's size, so an item must fit in 199 characters and the
    // terminator.
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
}

std::wstring Text(HWND wnd)
{
    wchar_t text[200] = L"";
    GetWindowTextW(wnd, text, 200);
    return text;
}

// The centre of item i in the list's client coordinates, packed as the lParam of a mouse message.
LPARAM PointOfItem(HWND list, int i)
{
    RECT r = {};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class UndoDropDown : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_Prefs = g_DefaultPrefs;
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        ASSERT_EQ(NK_S_OK, Track_Create(&track_, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
        previous_ = App_SetCurrentProject(project_);
        // Three steps: a new event, a rename, a move.
        Edit(EDITKIND_ADDEVENT, [&] {
            tEVENT* e = nullptr;
            ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, track_, 1000, 1000));
            // An insertion is recorded once the event exists; the rename and the move below save
            // the old state before changing it.
            EditTx_SaveEvent(project_, e, UNDOSAVE_EVENTINSERTED, 0);
        });
        Edit(EDITKIND_TRACKNAME, [&] {
            (void)EditTx_SaveTrack(project_, track_, UNDOSAVE_TRACKHEADER, 0);
            Track_SetName(project_, track_, L"Lead");
        });
        Edit(EDITKIND_MOVEEVENT, [&] {
            tEVENT* e = Track_GetEvent(Track(), 0);
            EditTx_SaveEvent(project_, e, UNDOSAVE_EVENT, 0);
            Event_SetStart(project_, e, 5000, nullptr, 0);
        });
    }
    void TearDown() override
    {
        // The earlier project is made current again before this one is destroyed, so the current
        // project is not left pointing at freed memory.
        App_SetCurrentProject(previous_);
        Project_Destroy(project_);
        FrameTest::TearDown();
    }
    // Wraps one change in one transaction, which gives one undo step; the three calls in SetUp are
    // the three steps the tests count.
    template <class F> void Edit(int32_t kind, F change)
    {
        ASSERT_EQ(NK_S_OK, EditTx_Begin(project_, kind, nullptr));
        change();
        EditTx_MarkDirty(project_);
        ASSERT_EQ(NK_S_OK, EditTx_End(project_, 0));
    }
    // The first track (its record is replaced by undoing a rename).
    tTRACK* Track() { return *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0)); }
    // Blocks until the drop-down closes. The driver runs inside that call, from the timer, and has
    // to close the dialog itself by a click or a key.
    INT_PTR Show(int32_t command, std::function<void(HWND)> drive)
    {
        g_drive = std::move(drive);
        // A timer without a window is delivered through the thread's message queue, so the
        // dialog's own modal loop dispatches it to DriveSoon.
        UINT_PTR timer = SetTimer(nullptr, 0, 20, DriveSoon);
        RECT button = {100, 60, 124, 84};
        INT_PTR result = UndoHistory_ShowDropDown(frame_, command, &button);
        KillTimer(nullptr, timer);   // when no drop-down opened, the timer is still there
        // The drivers capture the test's locals by reference, so an unused one must not stay
        // behind.
        g_drive = nullptr;
        return result;
    }
    uint32_t Steps(bool redo)
    {
        tUNDOBUFFER* u = Project_GetUndoManager(project_);
        return UndoStack_GetRecordCount(redo ? UndoBuffer_GetRedoStack(u) : UndoBuffer_GetUndoStack(u));
    }

    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    tTRACK* track_ = nullptr;
};

} // namespace

TEST_F(UndoDropDown, ThePointerChoosesHowManyStepsAndTheyAreUndone)
{
    ASSERT_EQ(3u, Steps(false));
    // Shows that the driver ran; without it, the expectations inside would be skipped unnoticed if
    // no dialog opened.
    bool drove = false;
    INT_PTR result = Show(ID_EDIT_UNDO, [&](HWND dialog) {
        drove = true;
        HWND list = GetDlgItem(dialog, IDC_UNDOHISTORY_LIST);
        HWND text = GetDlgItem(dialog, IDC_UNDOHISTORY_TEXT);
        ASSERT_EQ(3, SendMessageW(list, LB_GETCOUNT, 0, 0));
        EXPECT_EQ(L"Move Event", ItemText(list, 0)) << "newest first";
        EXPECT_EQ(L"Track Name Change", ItemText(list, 1));
        EXPECT_EQ(L"Add Event", ItemText(list, 2));
        EXPECT_EQ(L"Undo 1 Action", Text(text));
        EXPECT_EQ(1, SendMessageW(list, LB_GETSELCOUNT, 0, 0));
        RECT at = {};
        GetWindowRect(dialog, &at);
        EXPECT_EQ(100, at.left) << "under the button";
        EXPECT_EQ(84, at.top);
        SendMessageW(list, WM_MOUSEMOVE, 0, PointOfItem(list, 1));
        EXPECT_EQ(L"Undo 2 Actions", Text(text));
        EXPECT_EQ(2, SendMessageW(list, LB_GETSELCOUNT, 0, 0));
        // LB_GETSEL gives a positive value for a selected item, 0 for an unselected one and -1 on
        // error, so a plain nonzero test would accept an error.
        EXPECT_GT(SendMessageW(list, LB_GETSEL, 1, 0), 0);
        EXPECT_EQ(0, SendMessageW(list, LB_GETSEL, 2, 0));
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, PointOfItem(list, 1));
        SendMessageW(list, WM_LBUTTONUP, 0, PointOfItem(list, 1));
    });
    ASSERT_TRUE(drove);
    // The result holds the number of steps in the high word and the command in the low word.
    EXPECT_EQ((2 << 16) | ID_EDIT_UNDO, result);
    EXPECT_EQ(1u, Steps(false));
    EXPECT_EQ(2u, Steps(true));
    EXPECT_STRNE(L"Lead", Track()->pszName) << "the rename was undone";
    EXPECT_EQ(1000, Track_GetEvent(Track(), 0)->nStart) << "and the move";
}

TEST_F(UndoDropDown, KeysMoveTheChoiceAndEscapeCancels)
{
    // Esc changes nothing.
    INT_PTR result = Show(ID_EDIT_UNDO, [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_UNDOHISTORY_LIST);
        SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
        EXPECT_EQ(L"Undo 2 Actions", Text(GetDlgItem(dialog, IDC_UNDOHISTORY_TEXT)));
        SendMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(3u, Steps(false));

    // All three undone by keys, then two redone from the Redo button's drop-down.
    result = Show(ID_EDIT_UNDO, [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_UNDOHISTORY_LIST);
        // The choice starts at 1, so four presses would reach 5 but stop at 3; Up then gives 2 and
        // Down 3 again.
        for (int i = 0; i < 4; ++i)
            SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);  // past the end stays at the end
        SendMessageW(list, WM_KEYDOWN, VK_UP, 0);
        SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
        EXPECT_EQ(L"Undo 3 Actions", Text(GetDlgItem(dialog, IDC_UNDOHISTORY_TEXT)));
        SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ((3 << 16) | ID_EDIT_UNDO, result);
    EXPECT_EQ(0u, Steps(false));
    EXPECT_EQ(0, Track_GetEventCount(Track()));

    result = Show(ID_EDIT_REDO, [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_UNDOHISTORY_LIST);
        EXPECT_EQ(L"Add Event", ItemText(list, 0)) << "the next redo first";
        SendMessageW(list, WM_KEYDOWN, VK_RIGHT, 0);
        EXPECT_EQ(L"Redo 2 Actions", Text(GetDlgItem(dialog, IDC_UNDOHISTORY_TEXT)));
        SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ((2 << 16) | ID_EDIT_REDO, result);
    // The event and its rename are back; the move is still undone.
    EXPECT_EQ(2u, Steps(false));
    EXPECT_STREQ(L"Lead", Track()->pszName);

    // An empty stack opens nothing.
    tUNDOBUFFER* u = Project_GetUndoManager(project_);
    // The undone move is still waiting to be redone, so the stack has to be emptied first.
    ASSERT_EQ(NK_S_OK, UndoBuffer_Clear(u));
    EXPECT_EQ(0, Show(ID_EDIT_REDO, nullptr));
}
