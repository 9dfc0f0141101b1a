// Command Properties: the dialog run for real when a command marker is inserted or edited (one undo
// step each, what the saved project holds), and the templates file it keeps: escaping, names
// compared without case, a damaged file read as no templates.
#include "timeline_tools_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include "editing/command_props.h"
#include "editing/marker_bar.h"
#include "model/markers.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "thread_dialog.h"

namespace {

std::function<void(HWND)> s_Act;
std::wstring s_TemplateShown;

void CALLBACK Drive(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = testdlg::FindThreadDialog(L"Command Properties");
    if (!dialog)
        return;
    KillTimer(nullptr, id);
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, IDC_CP_TEMPLATE, text, 64);
    s_TemplateShown = text;
    s_Act(dialog);
}

void Press(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::wstring ReadFileText(const std::wstring& path)
{
    std::wstring text;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return text;
    wchar_t buffer[4096];
    DWORD read = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read / sizeof(wchar_t));
    CloseHandle(h);
    return text;
}

class CommandProps : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        CommandTemplates_SetFile(dir_.Path(L"cmdtemp.xml").c_str());
    }
    void TearDown() override
    {
        CommandTemplates_SetFile(nullptr);
        TimelineTools::TearDown();
    }
    // Runs a command with the action done on the dialog once it shows.
    void WithDialog(std::function<void(HWND)> act, std::function<void()> run)
    {
        s_Act = std::move(act);
        s_TemplateShown.clear();
        SetTimer(nullptr, 0, 30, Drive);
        run();
        Flush();
    }
    _nkmarker* Command(int i)
    {
        tNKLIST* list = Project_GetCommandMarkers(project_);
        return list && i < list->nCount ? static_cast<_nkmarker**>(list->pItems)[i] : nullptr;
    }
};

TEST_F(CommandProps, InsertCommandAsksForItsPropertiesAndKeepsThemAsOneStep)
{
    TrackView_SetSelectionEx(View(), 4 * kSecond, 0, 0);
    Flush();
    // Cancelled: nothing is inserted.
    uint32_t steps = UndoCount();
    WithDialog([](HWND d) { Press(d, IDCANCEL); }, [&] { SendMessageW(frame_, WM_COMMAND, ID_INSERT_COMMAND, 0); });
    EXPECT_EQ(steps, UndoCount());
    EXPECT_EQ(0, Project_GetCommandMarkers(project_)->nCount);
    EXPECT_EQ(L"(Untitled)", s_TemplateShown) << "no template matches a new command";
    // Typed and confirmed: one step with the type, the parameter (colons and all) and the comment.
    WithDialog(
        [](HWND d) {
            SetDlgItemTextW(d, IDC_CP_COMMAND, L"TEXT");
            SetDlgItemTextW(d, IDC_CP_PARAMETER, L"Hello: world");
            SetDlgItemTextW(d, IDC_CP_COMMENT, L"Intro");
            Press(d, IDOK);
        },
        [&] { SendMessageW(frame_, WM_COMMAND, ID_INSERT_COMMAND, 0); });
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_INSERTCOMMAND, TopKind());
    ASSERT_NE(nullptr, Command(0));
    EXPECT_EQ(4 * kSecond, Command(0)->nPosition);
    EXPECT_STREQ(L"Intro", Command(0)->szName);
    EXPECT_STREQ(L"TEXT:Hello: world", Command(0)->pszSecond);
    // A double-click on its glyph edits it: a new parameter and position, one more step.
    const tTVPANE* bar = View()->panes[TVP_MARKERBAR2];
    ASSERT_GT(bar->height, 0);
    const int x = X(4 * kSecond) + 3, y = bar->rect.top + 5;
    steps = UndoCount();
    WithDialog(
        [](HWND d) {
            wchar_t shown[128] = {};
            GetDlgItemTextW(d, IDC_CP_PARAMETER, shown, 128);
            SetDlgItemTextW(d, IDC_CP_PARAMETER, std::wstring(shown) == L"Hello: world" ? L"Bye" : L"wrong");
            Press(d, IDOK);
        },
        [&] {
            Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
            Mouse(WM_LBUTTONUP, x, y);
            Mouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
            Mouse(WM_LBUTTONUP, x, y);
        });
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_COMMANDPROPS, TopKind());
    EXPECT_STREQ(L"TEXT:Bye", Command(0)->pszSecond);
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_STREQ(L"TEXT:Hello: world", Command(0)->pszSecond);
}

TEST_F(CommandProps, TemplatesAreSavedEscapedAndReadBack)
{
    tCMDPROPS r = {};
    wcscpy(r.command, L"URL");
    wcscpy(r.parameter, L"a&b<c>d &amp; e");
    wcscpy(r.comment, L"plain");
    CmdTemplates_Put(&r, L"My Template");
    // Another letter case names the same template, which takes the name as typed.
    wcscpy(r.comment, L"second");
    CmdTemplates_Put(&r, L"MY TEMPLATE");
    ASSERT_EQ(1, CmdTemplates_Count());
    EXPECT_STREQ(L"MY TEMPLATE", CmdTemplates_At(0)->name);
    SaveCommandTemplates();
    const std::wstring file = ReadFileText(dir_.Path(L"cmdtemp.xml"));
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(0u, file.find(L"<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<TEMPLATES>\r\n  <TEMPLATE>\r\n"))
        << "UTF-16 without a byte-order mark, two spaces a level";
    EXPECT_NE(std::wstring::npos, file.find(L"    <PARAMETER>a&amp;b&lt;c&gt;d &amp; e</PARAMETER>\r\n"));
    // Read back by a fresh list: the escapes undone ("&amp;" already there reads as one "&").
    CommandTemplates_SetFile(dir_.Path(L"cmdtemp.xml").c_str());
    ASSERT_EQ(1, CmdTemplates_Count());
    EXPECT_STREQ(L"a&b<c>d & e", CmdTemplates_At(0)->parameter);
    EXPECT_STREQ(L"second", CmdTemplates_At(0)->comment);
    wchar_t name[CMDTEMPLATE_NAME_MAX];
    tCMDPROPS same = {};
    wcscpy(same.command, L"url");
    wcscpy(same.parameter, L"A&B<C>D & E");
    wcscpy(same.comment, L"SECOND");
    EXPECT_TRUE(CmdTemplates_FindName(&same, name, CMDTEMPLATE_NAME_MAX));
    CmdTemplates_Remove(L"my template");
    EXPECT_EQ(0, CmdTemplates_Count());
    // A damaged or foreign file gives no templates and no failure beyond its result.
    struct Row {
        const char* what;
        std::wstring text;
    };
    const Row rows[] = {
        {"cut short", L"<?xml version=\"1.0\"?>\r\n<TEMPLATES>\r\n  <TEMPLATE>\r\n    <NAME>x"},
        {"another document", L"<?xml version=\"1.0\"?><OTHER><TEMPLATE><NAME>x</NAME></TEMPLATE></OTHER>"},
        {"a document type", L"<?xml version=\"1.0\"?><!DOCTYPE TEMPLATES [<!ENTITY e \"x\">]><TEMPLATES/>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HANDLE h = CreateFileW(dir_.Path(L"bad.xml").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD written = 0;
        WriteFile(h, row.text.data(), static_cast<DWORD>(row.text.size() * 2), &written, nullptr);
        CloseHandle(h);
        CommandTemplates_SetFile(dir_.Path(L"bad.xml").c_str());
        EXPECT_EQ(0, CmdTemplates_Count());
    }
}

TEST_F(CommandProps, TheDialogSavesATemplateAndATemplateFillsTheFields)
{
    TrackView_SetSelectionEx(View(), 2 * kSecond, 0, 0);
    Flush();
    WithDialog(
        [](HWND d) {
            SetDlgItemTextW(d, IDC_CP_COMMAND, L"Title");
            SetDlgItemTextW(d, IDC_CP_PARAMETER, L"Chapter One");
            SetDlgItemTextW(d, IDC_CP_TEMPLATE, L"Chapters");
            Press(d, IDC_CP_SAVETEMPLATE);
            Press(d, IDCANCEL);
        },
        [&] { SendMessageW(frame_, WM_COMMAND, ID_INSERT_COMMAND, 0); });
    ASSERT_EQ(1, CmdTemplates_Count());
    EXPECT_STREQ(L"Title", CmdTemplates_At(0)->type);
    EXPECT_NE(std::wstring::npos, ReadFileText(dir_.Path(L"cmdtemp.xml")).find(L"<NAME>Chapters</NAME>"))
        << "saving a template writes the file at once";
    // Picking the template fills the fields; OK inserts them.
    WithDialog(
        [](HWND d) {
            SendDlgItemMessageW(d, IDC_CP_TEMPLATE, CB_SETCURSEL, 0, 0);
            SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_CP_TEMPLATE, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_CP_TEMPLATE)));
            Press(d, IDOK);
        },
        [&] { SendMessageW(frame_, WM_COMMAND, ID_INSERT_COMMAND, 0); });
    ASSERT_NE(nullptr, Command(0));
    EXPECT_STREQ(L"Title:Chapter One", Command(0)->pszSecond);
}

} // namespace
