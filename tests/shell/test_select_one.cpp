// The "Select one" list dialog in the shell's modal loop: chosen with OK, a double click or a single
// click, dismissed with Cancel and Esc, several entries picked with Ctrl and Shift, its size
// remembered, its preview toolbar played and stopped.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/helpers.h"
#include "framework/nkapp.h"
#include "framework/select_one.h"
#include "resources/command_ids.h"
#include "resources/framework_res.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/shell.h"
#include "window_shot.h"

namespace {

// Drives the list dialog through its modal loop and checks what it returns and leaves behind. A
// test stores a script in g_Script and calls Run, which blocks; a 20 ms timer then fires Tick
// inside the loop, which finds the visible dialog by its title and runs the script once. Scripts
// send their mouse clicks but post button presses, so the dialog ends after the script has
// returned. Entries supplies the texts, chosen indexes come back in the fixture's selection list,
// and the preview hooks log to g_Previews.
const uint32_t kVersion = 0x5000086;
// Also the key by which Tick and the closing checks find the window, so no other dialog on the
// desktop may carry this title.
const wchar_t kTitle[] = L"Choose Take";

// The entries a test offers: texts, and whether each has a data item.
struct tENTRIES {
    std::vector<std::wstring> texts;
    // May be shorter than texts; an entry beyond its end counts as having an item.
    std::vector<bool> noItem;
    int helps = 0;
};

// The dialog's data callback; data is the tENTRIES that Run passes. For a text the return value is
// a flag, 1 when the entry has no item. Items are 1000 plus the index, so entry 0 gives 1000 and
// no item can be mistaken for the 0 logged for a stop.
int32_t Entries(void* data, int32_t op, int32_t index, void* buffer, int32_t size)
{
    auto* e = static_cast<tENTRIES*>(data);
    switch (op) {
    case SELECTONE_OP_COUNT: return static_cast<int32_t>(e->texts.size());
    case SELECTONE_OP_TEXT:
        wcsncpy(static_cast<wchar_t*>(buffer), e->texts[index].c_str(), size);
        return index < static_cast<int32_t>(e->noItem.size()) && e->noItem[index] ? 1 : 0;
    case SELECTONE_OP_ITEM: return 1000 + index;
    case SELECTONE_OP_HELP: ++e->helps; return 0;
    default: return 0;
    }
}

// What the test does once the dialog is up: run from a timer inside the modal loop.
std::function<void(HWND)> g_Script;
// Counts the ticks that ran no script. At 20 ms a tick, the limit of 1500 is about 30 seconds.
int g_Ticks = 0;
// The guard's patience: generous, for a loaded machine whose dialogs are slow to show.
constexpr int kGuardTicks = 1500;
std::vector<intptr_t> g_Previews;  // started items; 0 for a stop

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = FindWindowW(L"#32770", kTitle);
    if (dialog && IsWindowVisible(dialog) && g_Script) {
        // Taken out before the call, because a script may store a follow-up in g_Script or start a
        // nested Run in which this timer fires again. The local copy also keeps the running
        // closure alive. The explicit null is needed since a moved-from std::function has no
        // specified content.
        auto script = std::move(g_Script);
        g_Script = nullptr;
        script(dialog);
        return;
    }
    // Never wait for ever: a script that did not end the dialog ends it here.
    if (++g_Ticks > kGuardTicks && g_ModalWnd && SelectOneDlg_IsRunning())
        App_EndModal(g_ModalWnd, 99);
}

HWND List(HWND dialog)
{
    return GetDlgItem(dialog, IDC_SELECTONE_LIST);
}

// A press and release on an entry of the list, with the keys held (MK_CONTROL, MK_SHIFT).
void ClickEntry(HWND dialog, int index, WPARAM keys = 0, bool dbl = false)
{
    HWND list = List(dialog);
    RECT r;
    SendMessageW(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
    // Five pixels in from the left edge and halfway down the row, to hit the entry itself and not
    // its border.
    const LPARAM at = MAKELPARAM(r.left + 5, (r.top + r.bottom) / 2);
    BYTE state[256];
    // The keys go into the thread's key state as well as the messages' wParam, so code that reads
    // either one sees the same. 0x80 is the bit for a key that is down.
    GetKeyboardState(state);
    state[VK_CONTROL] = (keys & MK_CONTROL) ? 0x80 : 0;
    state[VK_SHIFT] = (keys & MK_SHIFT) ? 0x80 : 0;
    SetKeyboardState(state);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    SendMessageW(list, WM_LBUTTONUP, keys, at);
    if (dbl) {
        // Windows delivers a double click as down, up, double click, up; the first pair has been
        // sent already.
        SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON | keys, at);
        SendMessageW(list, WM_LBUTTONUP, keys, at);
    }
    // Releases the keys, or a later plain click would still see Ctrl or Shift held.
    state[VK_CONTROL] = state[VK_SHIFT] = 0;
    SetKeyboardState(state);
}

// Posted, not sent: the click is handled by the modal loop once the script and its tick have
// returned, so the dialog is not closed under the running script.
void Press(HWND dialog, int id)
{
    PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Copies the indexes out, so the result stays valid when the list changes afterwards.
std::vector<int32_t> Items(const tNKLIST* list)
{
    const auto* p = static_cast<const int32_t*>(list->pItems);
    return std::vector<int32_t>(p, p + list->nCount);
}

// Mapping two points converts the whole rectangle from screen to client coordinates, which makes
// it comparable with GetClientRect.
RECT ChildRect(HWND dialog, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class SelectOneTest : public testing::Test {
protected:
    CNkApp* app = nullptr;
    CNkAppInfo* info = nullptr;
    CNkApp* saved = nullptr;
    tNKLIST* selection = nullptr;
    tENTRIES entries;
    HWND owner = nullptr;
    UINT_PTR timer = 0;

    void SetUp() override
    {
        g_UIThreadId = GetCurrentThreadId();
        // Put back in TearDown, after this test's own application is detached and deleted.
        saved = g_NkApp;
        info = new CNkAppInfo;
        // TearDown deletes the metric store under this same name and version; the three uses must
        // agree.
        info->m_strShortName = L"TovinSelectOneTest";
        info->m_dwVersion = kVersion;
        app = new CNkApp;
        ASSERT_EQ(NK_S_OK, CNkApp_Attach(app, GetModuleHandleW(nullptr), nullptr, info));
        // The shell's loop; the preview recorded instead of played.
        App_InstallSelectOneHooks();
        // The loop functions are the shell's own; only the preview is swapped for logging. The
        // lambdas capture nothing so that they convert to plain function pointers, which is why
        // the log is a global.
        tSELECTONEHOOKS hooks = {};
        hooks.pfnRunModalLoop = App_RunModalLoop;
        hooks.pfnEndModal = App_EndModal;
        hooks.pfnModalWindow = [] { return g_ModalWnd; };
        hooks.pfnSetModelessDialog = App_SetModelessDialog;
        hooks.pfnPreviewStart = [](void* item) { g_Previews.push_back(reinterpret_cast<intptr_t>(item)); };
        hooks.pfnPreviewStop = [] { g_Previews.push_back(0); };
        SelectOneDlg_SetHooks(&hooks);
        ASSERT_EQ(NK_S_OK, NkList_CreateExZ(&selection, 4, -1, -1, 0, 0, nullptr, nullptr));
        // Index 0 is "Take 1" and index 5 is "Take 6"; the tests speak in indexes.
        for (int i = 1; i <= 6; ++i)
            entries.texts.push_back(L"Take " + std::to_wstring(i));
        // The layout test relies on this rectangle: its centre is 100 + 600 / 2 = 400 by 100 + 400
        // / 2 = 300.
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 600, 400, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        g_Previews.clear();
        g_Ticks = 0;
        // With no window given, Tick is called when any loop of this thread dispatches the timer
        // message. The returned id is needed to stop it.
        timer = SetTimer(nullptr, 0, 20, Tick);
    }
    void TearDown() override
    {
        // A thread's timer outlives the test: the next tests' loops must not see it.
        KillTimer(nullptr, timer);
        // A script that never ran holds references to locals of the test that has just ended.
        g_Script = nullptr;
        SelectOneDlg_SetHooks(nullptr);
        NkList_Destroy(selection);
        DestroyWindow(owner);
        CNkApp_Detach(app);
        delete app;
        delete info;
        g_NkApp = saved;
        NkMetric_DeleteStore(L"TovinSelectOneTest", kVersion, nullptr);
        MSG m;
        // KillTimer does not remove a timer message already queued. Such messages are dropped here
        // undispatched, and so is a leftover WM_QUIT, which would end the next test's loop at
        // once.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message != WM_QUIT && m.message != WM_TIMER)
                DispatchMessageW(&m);
    }
    // Blocks until the dialog ends. The selection list is both input, the preselected indexes, and
    // output, so a test that runs twice must mind what the first run left.
    bool Run(uint32_t flags, const wchar_t* label = L"Choose active take:")
    {
        return SelectOneDlg_Run(&entries, flags, kTitle, label, Entries, selection, owner, nullptr);
    }
    void Preselect(std::initializer_list<int32_t> indexes)
    {
        for (int32_t i : indexes)
            ASSERT_EQ(NK_S_OK, List_InsertAt(selection, -1, static_cast<uint32_t>(i)));
    }
};

TEST_F(SelectOneTest, OKHandsBackTheEntryChosenFromTheCallersList)
{
    Preselect({2});
    std::wstring label;
    LRESULT preselected = -1, count = 0;
    // Capturing locals by reference is valid because Run returns only after the dialog has ended.
    g_Script = [&](HWND d) {
        wchar_t text[64];
        GetDlgItemTextW(d, IDC_SELECTONE_LABEL, text, 64);
        label = text;
        preselected = SendMessageW(List(d), LB_GETCURSEL, 0, 0);
        count = SendMessageW(List(d), LB_GETCOUNT, 0, 0);
        EXPECT_EQ(List(d), GetFocus()) << "the list has the focus";
        ClickEntry(d, 4);
        Press(d, IDOK);
    };
    EXPECT_TRUE(Run(SELECTONE_SINGLE));
    EXPECT_EQ(L"Choose active take:", label);
    EXPECT_EQ(2, preselected);
    EXPECT_EQ(6, count);
    // The new choice replaces the preselected 2 instead of joining it.
    EXPECT_EQ(std::vector<int32_t>{4}, Items(selection));
    EXPECT_FALSE(SelectOneDlg_IsRunning());
    EXPECT_EQ(nullptr, FindWindowW(L"#32770", kTitle)) << "the dialog is gone";
}

TEST_F(SelectOneTest, CancelAndEscLeaveTheSelectionAsItWas)
{
    // Two cases click entry 1 before dismissing, so a dialog that wrote the list back on cancel
    // would be caught. Esc is posted so that it passes through the modal loop's message handling;
    // a sent key would go straight to the list box.
    struct tCASE {
        const char* what;
        std::function<void(HWND)> act;
    } cases[] = {
        {"Cancel", [](HWND d) { ClickEntry(d, 1); Press(d, IDCANCEL); }},
        {"Esc", [](HWND d) { ClickEntry(d, 1); PostMessageW(List(d), WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"the caption's close box", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    Preselect({3});
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        g_Script = c.act;
        // Restarted for each case, so that the check below measures this dialog alone.
        g_Ticks = 0;
        EXPECT_FALSE(Run(SELECTONE_SINGLE));
        EXPECT_EQ(std::vector<int32_t>{3}, Items(selection));
        // The guard ends the dialog too, so a false result alone would not show that the act
        // worked.
        EXPECT_LT(g_Ticks, kGuardTicks) << "ended by the user, not the guard";
    }
}

TEST_F(SelectOneTest, ADoubleClickOrASingleClickChoosesWhenTheFlagsSaySo)
{
    // Each gesture is tried with and without its own flag. The last row gives a single click only
    // the double-click flag, which must not be enough.
    struct tCASE {
        const char* what;
        uint32_t flags;
        bool dbl;
        bool chosen;
    } cases[] = {
        {"double click with its flag", SELECTONE_SINGLE | SELECTONE_DBLCLKCHOOSES, true, true},
        {"double click without it", SELECTONE_SINGLE, true, false},
        {"single click with the change flag", SELECTONE_SINGLE | SELECTONE_CHANGECHOOSES, false, true},
        {"single click without it", SELECTONE_SINGLE | SELECTONE_DBLCLKCHOOSES, false, false},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        (void)NkList_DeleteList(selection, 0, -1, 0);
        g_Script = [&](HWND d) {
            ClickEntry(d, 5, 0, c.dbl);
            // Not chosen: the dialog is still up and Cancel ends it.
            if (IsWindow(d) && IsWindowVisible(d))
                Press(d, IDCANCEL);
        };
        EXPECT_EQ(c.chosen, Run(c.flags));
        EXPECT_EQ(c.chosen ? std::vector<int32_t>{5} : std::vector<int32_t>{}, Items(selection));
    }
}

TEST_F(SelectOneTest, SeveralEntriesArePickedWithShiftAndCtrl)
{
    Preselect({5});
    LRESULT preselected = 0;
    g_Script = [&](HWND d) {
        preselected = SendMessageW(List(d), LB_GETSELCOUNT, 0, 0);
        // The plain click drops the preselected 5 and leaves 0, Shift extends the range to 0
        // through 2, and Ctrl adds 4: together 0, 1, 2, 4.
        ClickEntry(d, 0);
        ClickEntry(d, 2, MK_SHIFT);
        ClickEntry(d, 4, MK_CONTROL);
        // The picture and OK at the next tick, once the loop has shown the clicks.
        g_Script = [](HWND dialog) {
            frametest::WriteWindowShot(dialog, "TOVIN_SELECTONE_SHOT");
            Press(dialog, IDOK);
        };
    };
    EXPECT_TRUE(Run(0x22, L"Delete take(s):"));  // that dialog's flags: several, with the preview
    EXPECT_EQ(1, preselected);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 4}), Items(selection));
}

TEST_F(SelectOneTest, AtMostTheFirstThousandSelectedEntriesComeBack)
{
    entries.texts.clear();
    for (int i = 0; i < 1200; ++i)
        entries.texts.push_back(L"Entry " + std::to_wstring(i));
    g_Script = [](HWND d) {
        // Both ends are included, so 1200 entries are selected and the last 200 are expected to be
        // cut off.
        SendMessageW(List(d), LB_SELITEMRANGEEX, 0, 1199);
        Press(d, IDOK);
    };
    // Without SELECTONE_SINGLE the list takes several entries.
    EXPECT_TRUE(Run(0));
    // Asserted, because front and back below are undefined on an empty vector.
    ASSERT_EQ(1000, selection->nCount);
    EXPECT_EQ(0, Items(selection).front());
    EXPECT_EQ(999, Items(selection).back());
}

TEST_F(SelectOneTest, ItsLayoutFollowsItsSizeAndTheNextOneOpensAtTheSizeLeft)
{
    RECT first = {}, list = {}, ok = {}, cancel = {}, client = {}, tiny = {};
    g_Script = [&](HWND d) {
        GetWindowRect(d, &first);
        SetWindowPos(d, nullptr, 0, 0, 420, 330, SWP_NOMOVE | SWP_NOZORDER);
        GetClientRect(d, &client);
        list = ChildRect(d, IDC_SELECTONE_LIST);
        ok = ChildRect(d, IDOK);
        cancel = ChildRect(d, IDCANCEL);
        Press(d, IDCANCEL);
    };
    Run(SELECTONE_SINGLE);
    // The margin is taken from the list's left edge rather than written as a number, so the checks
    // hold at any font size or scaling.
    const int m = list.left;
    EXPECT_EQ(client.right - m, cancel.right);
    EXPECT_EQ(client.bottom - m, cancel.bottom);
    EXPECT_EQ(client.right - m, list.right);
    EXPECT_EQ(ok.top, cancel.top);
    EXPECT_LT(ok.right, cancel.left);
    EXPECT_LT(list.bottom, cancel.top);
    // The size is kept although this dialog was cancelled, and it is the outer window size, not
    // the client area.
    EXPECT_EQ(420, SelectOneDlg_GetRememberedSize().cx);
    EXPECT_EQ(330, SelectOneDlg_GetRememberedSize().cy);

    RECT second = {};
    POINT centre = {};
    g_Script = [&](HWND d) {
        GetWindowRect(d, &second);
        // Asks for far less than the dialog can use, then reads back the size it really got.
        SetWindowPos(d, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);
        GetWindowRect(d, &tiny);
        Press(d, IDCANCEL);
    };
    Run(SELECTONE_SINGLE);
    EXPECT_EQ(420, second.right - second.left);
    EXPECT_EQ(330, second.bottom - second.top);
    // Centred over its owner.
    centre = {(second.left + second.right) / 2, (second.top + second.bottom) / 2};
    // The owner's centre as set up in the fixture; two pixels are allowed for rounding.
    EXPECT_NEAR(400, centre.x, 2);
    EXPECT_NEAR(300, centre.y, 2);
    // Never smaller than the buttons need.
    EXPECT_GT(tiny.right - tiny.left, (ok.right - ok.left) + (cancel.right - cancel.left));
    EXPECT_GT(tiny.bottom - tiny.top, ok.bottom - ok.top + list.top);

    // The size is the process's: leave the first one for the tests that follow.
    g_Script = [&](HWND d) {
        SetWindowPos(d, nullptr, 0, 0, first.right - first.left, first.bottom - first.top, SWP_NOMOVE | SWP_NOZORDER);
        Press(d, IDCANCEL);
    };
    Run(SELECTONE_SINGLE);
    EXPECT_EQ(first.right - first.left, SelectOneDlg_GetRememberedSize().cx);
}

TEST_F(SelectOneTest, WithoutButtonsTheListReachesDownAndEscStillCancels)
{
    bool buttons = true;
    RECT list = {}, client = {};
    g_Script = [&](HWND d) {
        buttons = GetDlgItem(d, IDOK) || GetDlgItem(d, IDCANCEL);
        GetClientRect(d, &client);
        list = ChildRect(d, IDC_SELECTONE_LIST);
        // With neither button present, this is the script's only way out of the dialog.
        PostMessageW(List(d), WM_KEYDOWN, VK_ESCAPE, 0);
    };
    EXPECT_FALSE(Run(SELECTONE_SINGLE | SELECTONE_NOBUTTONS));
    EXPECT_FALSE(buttons);
    // The list keeps the same margin below it as on its left.
    EXPECT_EQ(client.bottom - list.left, list.bottom);
}

TEST_F(SelectOneTest, ThePreviewPlaysTheSelectedEntrysItemAndStopsWhenTheDialogCloses)
{
    entries.noItem = {false, true};  // the second entry has no data item
    HWND toolbar = nullptr;
    LRESULT buttons = 0;
    g_Script = [&](HWND d) {
        toolbar = GetDlgItem(d, SELECTONE_TOOLBAR_ID);
        buttons = SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0);
        ClickEntry(d, 1);
        // Passes the toolbar as the sender, as a click on its button would. Entry 1 is selected
        // here and has no item to play.
        SendMessageW(d, WM_COMMAND, ID_TRANSPORT_PLAY, reinterpret_cast<LPARAM>(toolbar));
        ClickEntry(d, 0);
        // Entry 0 is selected now, so this play logs 0 and then 1000. Stop adds 0, the next play 0
        // and 1000 again, and closing the dialog the final 0.
        SendMessageW(d, WM_COMMAND, ID_TRANSPORT_PLAY, reinterpret_cast<LPARAM>(toolbar));
        EXPECT_TRUE(SelectOneDlg_IsPlaying());
        SendMessageW(d, WM_COMMAND, ID_TRANSPORT_STOP, reinterpret_cast<LPARAM>(toolbar));
        EXPECT_FALSE(SelectOneDlg_IsPlaying());
        SendMessageW(d, WM_COMMAND, ID_TRANSPORT_PLAY, reinterpret_cast<LPARAM>(toolbar));
        HELPINFO help = {sizeof help};
        SendMessageW(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
        Press(d, IDCANCEL);
    };
    EXPECT_FALSE(Run(SELECTONE_SINGLE | SELECTONE_PREVIEW));
    EXPECT_NE(nullptr, toolbar);
    EXPECT_EQ(2, buttons);
    // The entry without an item plays nothing; each play stops what played; closing stops the last.
    EXPECT_EQ((std::vector<intptr_t>{0, 1000, 0, 0, 1000, 0}), g_Previews);
    EXPECT_FALSE(SelectOneDlg_IsPlaying());
    EXPECT_EQ(1, entries.helps);
}

TEST_F(SelectOneTest, ASecondRequestCancelsTheRunningOneAndAnotherModalLoopRefusesIt)
{
    bool nested = true;
    // The script presses nothing: the nested request is itself refused and is what must end the
    // outer dialog.
    g_Script = [&](HWND) { nested = Run(SELECTONE_SINGLE); };
    EXPECT_FALSE(Run(SELECTONE_SINGLE));
    EXPECT_FALSE(nested);
    EXPECT_LT(g_Ticks, kGuardTicks) << "the second request ended the first";
    EXPECT_FALSE(SelectOneDlg_IsRunning());

    // Makes it look as if another modal loop were running. No script is set, so a dialog that
    // opened anyway would stay up until the guard. The variable must be null again before the next
    // test.
    g_ModalWnd = owner;
    EXPECT_FALSE(Run(SELECTONE_SINGLE));
    g_ModalWnd = nullptr;
    EXPECT_FALSE(SelectOneDlg_IsRunning());
    EXPECT_EQ(nullptr, FindWindowW(L"#32770", kTitle));
}

} // namespace
