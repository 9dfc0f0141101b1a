#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "framework/mem.h"
#include "framework/nkwnd.h"
#include "test_framework_res.h"

namespace {

const wchar_t kTestClass[] = L"Tovin.Test.NkWnd";

bool Saw(const std::vector<UINT>& seen, UINT msg)
{
    return std::find(seen.begin(), seen.end(), msg) != seen.end();
}

std::wstring WindowText(HWND wnd)
{
    wchar_t buf[256] = {};
    GetWindowTextW(wnd, buf, 256);
    return buf;
}

// A window object that records what reaches it.
class CRecordingWnd : public CNkWnd {
public:
    static int s_deleted;
    std::vector<UINT> seen;
    HWND handleAtCreate = nullptr;
    LRESULT createResult = 0;
    ~CRecordingWnd() override { ++s_deleted; }
    LRESULT WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back(msg);
        if (msg == WM_CREATE) {
            handleAtCreate = m_hWnd;
            return createResult;
        }
        if (msg == WM_APP)
            return 42;
        return CNkWnd::WindowProc(wnd, msg, wParam, lParam);
    }
};
int CRecordingWnd::s_deleted = 0;

struct NkWndTest : testing::Test {
    int32_t liveBefore = 0;
    void SetUp() override
    {
        liveBefore = Mem_GetLiveCount();
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpszClassName = kTestClass;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpfnWndProc = DefWindowProcW;  // replaced by the thunk
        ASSERT_EQ(NK_S_OK, CNkWnd_RegisterClass(&wc));
    }
    void TearDown() override
    {
        EXPECT_EQ(NK_S_OK, CNkWnd_UnregisterClass(kTestClass));
        EXPECT_EQ(liveBefore, Mem_GetLiveCount()) << "framework objects leaked";
    }
};

TEST_F(NkWndTest, BindsAtCreateAndUnbindsAtDestroy)
{
    auto* wnd = new CRecordingWnd;
    ASSERT_NE(nullptr, wnd);
    EXPECT_EQ(liveBefore + 1, Mem_GetLiveCount());  // objects live in Mem_Alloc blocks
    ASSERT_EQ(NK_S_OK, CNkWnd_Create(wnd, 0, kTestClass, L"bound", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                     nullptr, nullptr));
    HWND hwnd = wnd->m_hWnd;
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(hwnd, wnd->handleAtCreate);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<CNkWnd*>(wnd)), GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(CNkWnd_WndProcThunk), GetClassLongPtrW(hwnd, GCLP_WNDPROC));
    // Nothing reaches the object before WM_CREATE.
    ASSERT_FALSE(wnd->seen.empty());
    EXPECT_EQ(static_cast<UINT>(WM_CREATE), wnd->seen.front());
    EXPECT_FALSE(Saw(wnd->seen, WM_NCCREATE));

    EXPECT_EQ(42, SendMessageW(hwnd, WM_APP, 0, 0));
    SetWindowTextW(hwnd, L"renamed");  // default handling through the object's base handler
    EXPECT_EQ(L"renamed", WindowText(hwnd));

    wnd->seen.clear();
    EXPECT_EQ(0, wnd->DestroyWindow());
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(nullptr, wnd->m_hWnd);
    EXPECT_TRUE(Saw(wnd->seen, WM_DESTROY));
    EXPECT_FALSE(Saw(wnd->seen, WM_NCDESTROY));  // nothing after the unbinding
    EXPECT_EQ(0, wnd->DestroyWindow());           // no window: nothing to do

    // The object may be reused for a new window.
    ASSERT_EQ(NK_S_OK, CNkWnd_Create(wnd, 0, kTestClass, L"again", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    CNkWnd_InvalidateClient(wnd, TRUE);
    wnd->DestroyWindow();

    int deleted = CRecordingWnd::s_deleted;
    NkObject_Destroy<CNkWnd>(wnd, NKOBJ_FREE);
    EXPECT_EQ(deleted + 1, CRecordingWnd::s_deleted);
}

TEST_F(NkWndTest, NullCreationParameterBehavesAsPlainWindow)
{
    HWND hwnd = CreateWindowExW(0, kTestClass, L"plain", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, hwnd);  // WM_CREATE answered 0
    EXPECT_EQ(0, GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    SetWindowTextW(hwnd, L"default");
    EXPECT_EQ(L"default", WindowText(hwnd));
    EXPECT_EQ(0, SendMessageW(hwnd, WM_APP, 0, 0));
    DestroyWindow(hwnd);
}

TEST_F(NkWndTest, CreationAndRegistrationFailuresAreResultCodes)
{
    CRecordingWnd wnd;
    EXPECT_EQ(NK_E_NOWINDOW, CNkWnd_Create(&wnd, 0, L"No.Such.Class", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    wnd.createResult = -1;  // the object refuses WM_CREATE
    EXPECT_EQ(NK_E_NOWINDOW, CNkWnd_Create(&wnd, 0, kTestClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
    EXPECT_EQ(nullptr, wnd.m_hWnd);

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = kTestClass;
    EXPECT_EQ(NK_E_OUTOFMEMORY, CNkWnd_RegisterClass(&wc));  // already registered
    EXPECT_EQ(NK_E_INVALIDARG, CNkWnd_UnregisterClass(L"No.Such.Class"));
}

TEST_F(NkWndTest, DeletedObjectLeavesWindowOnDefaultHandling)
{
    auto* wnd = new CRecordingWnd;
    ASSERT_EQ(NK_S_OK, CNkWnd_Create(wnd, 0, kTestClass, L"orphan", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    HWND hwnd = wnd->m_hWnd;
    delete wnd;  // the window lives on
    EXPECT_EQ(0, GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    EXPECT_EQ(0, SendMessageW(hwnd, WM_APP, 0, 0));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(NkWndTest, ForwardMsgSkipsNullAndWindowless)
{
    CRecordingWnd a, b;
    ASSERT_EQ(NK_S_OK, CNkWnd_Create(&a, 0, kTestClass, L"a", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    CNkWnd* targets[] = {nullptr, &b, &a, nullptr};
    a.seen.clear();
    NkWnd_ForwardMsg(reinterpret_cast<HWND>(1), WM_APP + 5, 7, 8, targets, 4);
    EXPECT_EQ(std::vector<UINT>{WM_APP + 5}, a.seen);
    EXPECT_TRUE(b.seen.empty());
    NkWnd_ForwardMsg(nullptr, WM_APP + 5, 0, 0, nullptr, 3);
    a.DestroyWindow();
}

// ---- Dialogs ----

// A dialog driven by a script of steps, each run from a posted message inside the dialog's loop.
class CScriptedDialog : public CNkDialog {
public:
    std::vector<std::function<void(HWND)>> steps;
    size_t next = 0;
    bool boundAtInit = false;
    int modalWhileRunning = -1;
    std::wstring textAtOk;
    std::vector<WORD> commands;

    INT_PTR DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_INITDIALOG:
            boundAtInit = m_hWnd == wnd;
            modalWhileRunning = m_bModal;
            PostMessageW(wnd, WM_APP, 0, 0);
            return TRUE;
        case WM_APP:
            if (next < steps.size()) {
                steps[next++](wnd);
                PostMessageW(wnd, WM_APP, 0, 0);
            }
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) != IDC_TEST_EDIT)  // not the edit's notifications
                commands.push_back(LOWORD(wParam));
            if (LOWORD(wParam) == IDOK) {
                wchar_t buf[64] = {};
                GetDlgItemTextW(wnd, IDC_TEST_EDIT, buf, 64);
                textAtOk = buf;
            }
            break;
        }
        return CNkDialog::DialogProc(wnd, msg, wParam, lParam);
    }
};

void PostCommand(HWND wnd, WORD id)
{
    PostMessageW(wnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(wnd, id)));
}

TEST(NkDialog, ModalFromResourceTakesInputAndEnds)
{
    struct Case {
        const char* name;
        std::vector<WORD> posts;  // WM_COMMAND ids posted one step after another (0: WM_CLOSE)
        INT_PTR result;
        bool typed;
    } cases[] = {
        {"ok", {IDOK}, IDOK, true},
        {"retry does not end", {IDRETRY, IDOK}, IDOK, true},
        {"yes", {IDYES}, IDYES, false},
        {"no", {IDNO}, IDNO, false},
        {"cancel", {IDCANCEL}, IDCANCEL, false},
        {"close", {0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dlg = new CScriptedDialog;
        ASSERT_NE(nullptr, dlg);
        dlg->steps.push_back([](HWND wnd) {
            SendDlgItemMessageW(wnd, IDC_TEST_EDIT, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed text"));
        });
        for (WORD id : c.posts)
            dlg->steps.push_back([id](HWND wnd) {
                if (id)
                    PostCommand(wnd, id);
                else
                    PostMessageW(wnd, WM_CLOSE, 0, 0);
            });
        EXPECT_EQ(c.result, CNkDialog_DoModal(dlg, IDD_TEST_MODAL, nullptr));
        EXPECT_TRUE(dlg->boundAtInit);
        EXPECT_EQ(1, dlg->modalWhileRunning);
        EXPECT_EQ(0, dlg->m_bModal);
        EXPECT_EQ(IDD_TEST_MODAL, dlg->m_nResourceId);
        EXPECT_EQ(nullptr, dlg->m_hWnd);
        if (c.typed) {
            EXPECT_EQ(L"typed text", dlg->textAtOk);
        }
        if (c.posts.size() == 2) {  // Retry reached the dialog and left it running
            EXPECT_EQ((std::vector<WORD>{IDRETRY, IDOK}), dlg->commands);
        }
        delete dlg;
    }
}

TEST(NkDialog, ModalWithMissingTemplateAnswersMinusOne)
{
    CScriptedDialog dlg;
    EXPECT_EQ(-1, CNkDialog_DoModal(&dlg, 8999, nullptr));
    EXPECT_EQ(0, dlg.m_bModal);
}

class CModelessDialog : public CNkDialog {
public:
    std::wstring textAtOk;
    bool sawDestroy = false;
    INT_PTR DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
            wchar_t buf[64] = {};
            GetDlgItemTextW(wnd, IDC_TEST_EDIT, buf, 64);
            textAtOk = buf;
            DestroyWindow();
            return TRUE;
        }
        if (msg == WM_DESTROY)
            sawDestroy = true;
        return CNkDialog::DialogProc(wnd, msg, wParam, lParam);
    }
};

TEST_F(NkWndTest, ModelessFromMemoryTemplateTakesInputAndCloses)
{
    CRecordingWnd parent;
    ASSERT_EQ(NK_S_OK, CNkWnd_Create(&parent, 0, kTestClass, L"parent", WS_OVERLAPPEDWINDOW, 0, 0,
                                     400, 300, nullptr, nullptr));
    CTemplateBuilder tmpl(WS_CHILD | WS_VISIBLE, 200, 60);
    tmpl.Item(L"EDIT", IDC_TEST_EDIT, ES_AUTOHSCROLL | WS_BORDER, 5, 5, 150, 14, L"");
    tmpl.Item(L"BUTTON", IDOK, BS_DEFPUSHBUTTON, 5, 25, 40, 14, L"OK");

    auto* dlg = new CModelessDialog;
    ASSERT_EQ(NK_S_OK, CNkDialog_CreateIndirect(dlg, tmpl.Get(), parent.m_hWnd, 77));
    HWND hwnd = dlg->m_hWnd;
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(77, GetDlgCtrlID(hwnd));
    EXPECT_EQ(-1, dlg->m_nResourceId);
    EXPECT_EQ(0, dlg->m_bModal);
    EXPECT_EQ(parent.m_hWnd, GetParent(hwnd));

    // A modeless dialog handles nothing by default: closing it does not end it.
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(hwnd));

    SendDlgItemMessageW(hwnd, IDC_TEST_EDIT, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"modeless input"));
    PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
    MSG msg;
    while (IsWindow(hwnd) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(dlg->sawDestroy);
    EXPECT_EQ(nullptr, dlg->m_hWnd);
    EXPECT_EQ(L"modeless input", dlg->textAtOk);
    delete dlg;
    parent.DestroyWindow();
}

TEST_F(NkWndTest, ModelessThatCannotBeCreatedReportsNoDialog)
{
    CTemplateBuilder tmpl(WS_POPUP, 100, 40);
    tmpl.Item(L"No.Such.Control.Class", 5, 0, 0, 0, 10, 10, L"");
    CModelessDialog dlg;
    EXPECT_EQ(NK_E_NODIALOG, CNkDialog_CreateIndirect(&dlg, tmpl.Get(), nullptr, 1));
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

// ---- Property sheets ----

std::vector<std::string> g_sheetLog;

class CTestPage : public CNkPropPage {
public:
    static int s_deleted;
    ~CTestPage() override { ++s_deleted; }
    INT_PTR PageProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        std::string name = "page" + std::to_string(m_lParam);
        switch (msg) {
        case WM_INITDIALOG:
            g_sheetLog.push_back(name + " init" + (m_hWnd == wnd && m_pSheet ? "" : " unbound"));
            PostMessageW(wnd, WM_APP, 0, 0);
            return TRUE;
        case WM_APP:
            if (m_lParam == 1) {
                SetDlgItemTextW(wnd, IDC_TEST_EDIT, L"first page text");
                PropSheet_SetCurSel(GetParent(wnd), nullptr, 1);
            } else {
                CheckDlgButton(wnd, IDC_TEST_CHECK, BST_CHECKED);
                PropSheet_PressButton(GetParent(wnd), PSBTN_OK);
            }
            return TRUE;
        case WM_NOTIFY: {
            const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
            if (hdr->code == PSN_SETACTIVE) {
                g_sheetLog.push_back(name + " active");
            } else if (hdr->code == PSN_APPLY) {
                if (m_lParam == 1) {
                    wchar_t buf[64] = {};
                    GetDlgItemTextW(wnd, IDC_TEST_EDIT, buf, 64);
                    g_sheetLog.push_back(name + " apply " + (wcscmp(buf, L"first page text") == 0 ? "text" : "?"));
                } else {
                    g_sheetLog.push_back(name + " apply " +
                                         (IsDlgButtonChecked(wnd, IDC_TEST_CHECK) ? "checked" : "unchecked"));
                }
                SetWindowLongPtrW(wnd, DWLP_MSGRESULT, PSNRET_NOERROR);
                return TRUE;
            }
            return FALSE;
        }
        }
        return CNkPropPage::PageProc(wnd, msg, wParam, lParam);
    }
};
int CTestPage::s_deleted = 0;

CNkPropPage* MakeTestPage(LPARAM)
{
    return new CTestPage;
}

CNkPropPage* MakeNoPage(LPARAM)
{
    return nullptr;
}

TEST(NkPropSheet, TwoPagesSwitchApplyAndClose)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    const int32_t live = Mem_GetLiveCount();
    g_sheetLog.clear();
    CTestPage::s_deleted = 0;
    tNKPROPPAGEROW rows[] = {{IDD_TEST_PAGE1, MakeTestPage, 1}, {IDD_TEST_PAGE2, MakeTestPage, 2}};
    auto* sheet = new CNkPropSheet;
    ASSERT_NE(nullptr, sheet);
    EXPECT_EQ(NK_S_OK, CNkPropSheet_Run(sheet, nullptr, L"Sheet test", rows, 2, PSH_NOAPPLYNOW, 0));
    std::vector<std::string> expect = {"page1 init",   "page1 active",        "page2 init",
                                       "page2 active", "page1 apply text", "page2 apply checked"};
    EXPECT_EQ(expect, g_sheetLog);
    EXPECT_EQ(2, CTestPage::s_deleted);  // the run deletes its pages
    EXPECT_EQ(nullptr, sheet->m_pPages);

    // The sheet can be filled and run again, starting on the second page.
    g_sheetLog.clear();
    EXPECT_EQ(NK_S_OK, CNkPropSheet_Run(sheet, nullptr, L"Again", rows + 1, 1, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"page2 init", "page2 active", "page2 apply checked"}), g_sheetLog);
    EXPECT_EQ(3, CTestPage::s_deleted);
    delete sheet;
    EXPECT_EQ(live, Mem_GetLiveCount());
}

TEST(NkPropSheet, FactoryFailureKeepsEarlierPagesUntilDestruction)
{
    const int32_t live = Mem_GetLiveCount();
    CTestPage::s_deleted = 0;
    tNKPROPPAGEROW rows[] = {{IDD_TEST_PAGE1, MakeTestPage, 1}, {IDD_TEST_PAGE2, MakeNoPage, 2}};
    {
        CNkPropSheet sheet;
        EXPECT_EQ(NK_E_OUTOFMEMORY, CNkPropSheet_Run(&sheet, nullptr, L"", rows, 2, 0, 0));
        ASSERT_NE(nullptr, sheet.m_pPages);
        EXPECT_EQ(1, sheet.m_pPages->nCount);
        EXPECT_EQ(0, CTestPage::s_deleted);
        auto* first = static_cast<CNkPropPage**>(sheet.m_pPages->pItems)[0];
        EXPECT_EQ(IDD_TEST_PAGE1, first->m_nTemplateId);
        EXPECT_EQ(1, first->m_lParam);
        EXPECT_EQ(&sheet, first->m_pSheet);
        EXPECT_EQ(NK_S_OK, CNkPropSheet_AddPages(&sheet, rows, 0));
    }
    EXPECT_EQ(1, CTestPage::s_deleted);
    EXPECT_EQ(live, Mem_GetLiveCount());
}

// A page whose system page cannot be made ends the run, and every page is still deleted.
class CFailingPage : public CTestPage {
public:
    HPROPSHEETPAGE CreatePage(DWORD, LPARAM) override { return nullptr; }
};

CNkPropPage* MakeFailingPage(LPARAM)
{
    return new CFailingPage;
}

TEST(NkPropSheet, PageCreationFailureEndsRunAndDeletesPages)
{
    const int32_t live = Mem_GetLiveCount();
    CTestPage::s_deleted = 0;
    tNKPROPPAGEROW rows[] = {{IDD_TEST_PAGE1, MakeTestPage, 1}, {IDD_TEST_PAGE2, MakeFailingPage, 2}};
    CNkPropSheet sheet;
    EXPECT_EQ(NK_E_OUTOFMEMORY, CNkPropSheet_Run(&sheet, nullptr, L"", rows, 2, 0, 0));
    EXPECT_EQ(2, CTestPage::s_deleted);
    EXPECT_EQ(nullptr, sheet.m_pPages);
    EXPECT_EQ(live, Mem_GetLiveCount());
}

// ---- Subclassing ----

class CSpyWnd : public CNkSubclassWnd {
public:
    std::vector<UINT> seen;
    bool restoredBeforeDestroy = false;
    LRESULT WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back(msg);
        if (msg == WM_DESTROY)
            restoredBeforeDestroy =
                GetWindowLongPtrW(wnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(CNkSubclassWnd_WndProc) &&
                GetPropW(wnd, L"NkCtl") == nullptr;
        if (msg == WM_APP)
            return 7;
        return CNkSubclassWnd::WindowProc(wnd, msg, wParam, lParam);
    }
};

TEST_F(NkWndTest, SubclassSeesMessagesAndUnhooksAtDestroy)
{
    CRecordingWnd parent;
    ASSERT_EQ(NK_S_OK, CNkWnd_Create(&parent, 0, kTestClass, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                     nullptr, nullptr));

    auto* spy = new CSpyWnd;
    ASSERT_EQ(NK_S_OK, CNkSubclassWnd_Create(spy, L"EDIT", L"start", WS_CHILD | WS_VISIBLE, 0, 0, 0, 100, 20,
                                             parent.m_hWnd, nullptr, reinterpret_cast<HMENU>(5)));
    HWND edit = spy->m_hWnd;
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ(1, spy->m_bCreated);
    EXPECT_EQ(spy, GetPropW(edit, L"NkCtl"));
    EXPECT_NE(nullptr, spy->m_pfnPrevProc);

    SetWindowTextW(edit, L"changed");
    EXPECT_TRUE(Saw(spy->seen, WM_SETTEXT));
    EXPECT_EQ(L"changed", WindowText(edit));  // the edit's own procedure still did the work
    EXPECT_EQ(7, SendMessageW(edit, WM_APP, 0, 0));

    DestroyWindow(edit);
    EXPECT_TRUE(Saw(spy->seen, WM_DESTROY));
    EXPECT_TRUE(spy->restoredBeforeDestroy);
    EXPECT_FALSE(Saw(spy->seen, WM_NCDESTROY));
    EXPECT_EQ(nullptr, spy->m_hWnd);
    delete spy;

    // An object deleted while its window lives puts the window's own procedure back.
    spy = new CSpyWnd;
    ASSERT_EQ(NK_S_OK, CNkSubclassWnd_Create(spy, L"EDIT", L"", WS_CHILD, 0, 0, 0, 100, 20, parent.m_hWnd,
                                             nullptr, nullptr));
    edit = spy->m_hWnd;
    WNDPROC prev = spy->m_pfnPrevProc;
    delete spy;
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(prev), GetWindowLongPtrW(edit, GWLP_WNDPROC));
    EXPECT_EQ(nullptr, GetPropW(edit, L"NkCtl"));
    SetWindowTextW(edit, L"still works");
    EXPECT_EQ(L"still works", WindowText(edit));
    DestroyWindow(edit);

    CSpyWnd failed;
    EXPECT_EQ(NK_E_OUTOFMEMORY, CNkSubclassWnd_Create(&failed, L"No.Such.Class", L"", WS_POPUP, 0, 0, 0, 1, 1,
                                                      nullptr, nullptr, nullptr));
    EXPECT_EQ(0, failed.m_bCreated);
    parent.DestroyWindow();
}

} // namespace
