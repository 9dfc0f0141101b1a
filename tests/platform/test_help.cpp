// The kernel's help: the help file read topic by topic, the viewer and the pop-up shown for real, and
// one clear message for a file that is missing or damaged.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "nkhelp.h"
#include "thread_dialog.h"

namespace {

// The process id in the name keeps two runs at the same time from writing each other's files.
// GetTempPathW ends its result with a backslash, so the name is appended directly.
std::wstring TempPath(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"tovin_help_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

// Replaces whatever the file held, so a test can rewrite one path many times. A failed assertion
// in here leaves only this helper, not the test that called it.
void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD wrote = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(f);
}

// Covers the format's corner cases in one file: a topic with two numbers, a link with and without
// its own label, a link to a topic that does not exist, a link never closed, a made line in
// braces, and both kinds of line ending.
const char kFile[] =
    "# a comment before the topics\r\n"
    "@title Sample Help\r\n"
    "== 0 | Contents\r\n"
    "Start here: [[10]] and [[20|the other one]].\r\n"
    "== 10 11 | First topic\r\n"
    "\r\n"
    "The first \xC3\xA9vent's text; see [[20]], [[20]] again, [[99|a topic nobody wrote]].\r\n"
    "# a comment inside a topic\r\n"
    "\r\n"
    "A second paragraph with a [[broken link.\r\n"
    "\r\n"
    "== 20 | Second topic\n"
    "Keys:\n"
    "{keys}\n"
    "Back to [[0]].\n";

struct tTOPIC {
    int          result;
    std::wstring title, text;
};

tTOPIC Read(const std::wstring& path, int32_t topic)
{
    // The question marks show whether the call wrote anything: a topic that is not found must come
    // back with empty strings, not with these.
    wchar_t title[256] = L"?", text[4096] = L"?";
    tTOPIC t;
    t.result = NkHelp_GetTopicText(path.c_str(), topic, title, 256, text, 4096);
    t.title = title;
    t.text = text;
    return t;
}

// Returns the length without the terminator, or -1 for a name it does not know. For "keys" that is
// 19 characters, so a capacity of 20 or more is needed before anything is copied; a null buffer
// just gets the length.
int32_t NKCALL MakeKeys(const wchar_t* name, wchar_t* text, int32_t capacity)
{
    const std::wstring made = std::wstring(name) == L"keys" ? L"Ctrl+S\tSave\nF1\tHelp" : L"";
    if (made.empty())
        return -1;
    if (text && capacity > static_cast<int32_t>(made.size()))
        wcscpy(text, made.c_str());
    return static_cast<int32_t>(made.size());
}

// Each test starts with the sample file written and MakeKeys installed as the source of made
// lines. Both the source and the viewer outlive a single test, so TearDown has to put the one back
// and close the other.
class HelpFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = TempPath(L"sample.help");
        WriteBytes(path_, kFile);
        previous_ = NkHelp_SetTextSource(MakeKeys);
    }
    void TearDown() override
    {
        NkHelp_SetTextSource(previous_);
        // A test that stops at a failed assertion can leave the viewer open, and the viewer test
        // requires that none exists when it starts.
        HWND viewer = NkHelp_GetViewer();
        if (viewer)
            DestroyWindow(viewer);
        DeleteFileW(path_.c_str());
    }
    std::wstring  path_;
    PFNNKHELPTEXT previous_ = nullptr;
};

TEST_F(HelpFile, TopicsReadWithTheirLinksAsTextAndMadeLines)
{
    // A bare link reads as its target's title, so [[10]] gives "First topic", while a labelled one
    // gives its label. Comment lines and the blank lines at a topic's edges are dropped, the blank
    // lines around a comment shrink to one, and every line end comes out as CR LF, also those
    // MakeKeys gave as LF.
    const struct {
        int32_t      topic;
        int          result;
        const wchar_t* title;
        const wchar_t* text;
    } cases[] = {
        {0, NKHELP_FOUND, L"Contents", L"Start here: First topic and the other one."},
        {10, NKHELP_FOUND, L"First topic",
         L"The first \u00e9vent's text; see Second topic, Second topic again, a topic nobody wrote.\r\n\r\n"
         L"A second paragraph with a [[broken link."},
        {11, NKHELP_FOUND, L"First topic", nullptr},   // a second number of the same topic
        {20, NKHELP_FOUND, L"Second topic", L"Keys:\r\nCtrl+S\tSave\r\nF1\tHelp\r\nBack to Contents."},
        {12, NKHELP_NOTOPIC, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        const tTOPIC t = Read(path_, c.topic);
        EXPECT_EQ(c.result, t.result);
        EXPECT_EQ(c.title, t.title);
        // A null text means the row checks only the result and the title.
        if (c.text) {
            EXPECT_EQ(c.text, t.text);
        }
    }
    // Without the maker of a made line, the topic says so instead.
    NkHelp_SetTextSource(nullptr);
    EXPECT_NE(std::wstring::npos, Read(path_, 20).text.find(L"not available"));
    // A small buffer gets what fits, terminated.
    wchar_t small[6];
    // Six characters hold "First" and the terminator. The null text buffer with capacity 0 shows
    // that the title can be asked for alone.
    EXPECT_EQ(NKHELP_FOUND, NkHelp_GetTopicText(path_.c_str(), 10, small, 6, nullptr, 0));
    EXPECT_STREQ(L"First", small);
}

TEST_F(HelpFile, AFileThatDoesNotReadIsDamagedOrMissing)
{
    // Wherever a heading is valid it has number 1, the topic asked for, so a damaged result comes
    // from the file's form and not from a missing topic.
    const struct {
        const char* what;
        std::string bytes;
        int         result;
    } cases[] = {
        {"empty", "", NKHELP_DAMAGED},
        {"only comments", "# nothing\n\n", NKHELP_DAMAGED},
        {"text before a topic", "hello\n== 1 | T\nx\n", NKHELP_DAMAGED},
        {"a heading without a title", "== 1 |\nx\n", NKHELP_DAMAGED},
        {"a heading without a number", "== | T\nx\n", NKHELP_DAMAGED},
        {"a heading with a word for a number", "== one | T\nx\n", NKHELP_DAMAGED},
        {"a number past 32 bits", "== 99999999999 | T\nx\n", NKHELP_DAMAGED},
        {"a heading without a bar", "== 1 T\nx\n", NKHELP_DAMAGED},
        {"bytes that are not UTF-8", "== 1 | T\n\xFF\xFE text\n", NKHELP_DAMAGED},
        {"a byte-order mark", "\xEF\xBB\xBF== 1 | T\nx\n", NKHELP_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses the same path, so the reader must also notice each time that the
        // content has changed.
        WriteBytes(path_, c.bytes);
        EXPECT_EQ(c.result, Read(path_, 1).result);
    }
    DeleteFileW(path_.c_str());
    EXPECT_EQ(NKHELP_NOFILE, Read(path_, 1).result);
    // A folder is no file.
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    EXPECT_EQ(NKHELP_NOFILE, Read(folder, 1).result);
    // A file changed since it was read is read again.
    WriteBytes(path_, "== 1 | Before\nx\n");
    EXPECT_EQ(L"Before", Read(path_, 1).title);
    // The new content is 31 bytes against 16, so the two versions differ in size even when both
    // writes get the same file time.
    WriteBytes(path_, "== 1 | After, a longer title\nx\n");
    EXPECT_EQ(L"After, a longer title", Read(path_, 1).title);
}

// Reads a child control's text, or the window's own when id is 0. The buffer has one extra
// character for the terminator, and the resize to the count actually copied cuts it off again.
std::wstring TextOf(HWND window, int id = 0)
{
    HWND w = id ? GetDlgItem(window, id) : window;
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::vector<std::wstring> Related(HWND viewer)
{
    HWND list = GetDlgItem(viewer, NKHELP_IDC_RELATED);
    std::vector<std::wstring> rows;
    // A hidden list counts as no related topics, whatever rows it may still hold.
    if (!IsWindowVisible(list))
        return rows;
    for (int i = 0, n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); i < n; ++i) {
        wchar_t row[256] = L"";
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
        rows.push_back(row);
    }
    return rows;
}

void Pump()
{
    MSG msg;
    // Handles what is already queued and returns at once when the queue is empty, so it never
    // waits.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Sends the notification a pressed button would send. The viewer has handled it when this returns,
// so the caller can check the new state straight away.
void Click(HWND viewer, int id)
{
    SendMessageW(viewer, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(viewer, id)));
}

void OpenRelated(HWND viewer, int row)
{
    HWND list = GetDlgItem(viewer, NKHELP_IDC_RELATED);
    // Selecting by message raises no notification, so the double click is sent by hand afterwards;
    // the selection has to be in place first, as it tells which row was meant.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageW(viewer, WM_COMMAND, MAKEWPARAM(NKHELP_IDC_RELATED, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
}

TEST_F(HelpFile, TheViewerShowsATopicAndGoesByItsLinksBackAndToTheContents)
{
    ASSERT_EQ(nullptr, NkHelp_GetViewer());
    ASSERT_EQ(1, NkHelp_ContextHelp(NKHELP_WINHELP, nullptr, 10, HELP_CONTEXT, path_.c_str()));
    HWND viewer = NkHelp_GetViewer();
    ASSERT_NE(nullptr, viewer);
    EXPECT_TRUE(IsWindowVisible(viewer));
    EXPECT_EQ(10, NkHelp_GetViewerTopic());
    // The caption joins the file's @title with the topic's heading.
    EXPECT_EQ(L"Sample Help - First topic", TextOf(viewer));
    EXPECT_EQ(L"First topic", TextOf(viewer, NKHELP_IDC_TITLE));
    EXPECT_EQ(Read(path_, 10).text, TextOf(viewer, NKHELP_IDC_TEXT));
    // Each written target once; a link to no topic is text only.
    EXPECT_EQ(std::vector<std::wstring>{L"Second topic"}, Related(viewer));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(viewer, NKHELP_IDC_BACK)));

    OpenRelated(viewer, 0);
    EXPECT_EQ(20, NkHelp_GetViewerTopic());
    EXPECT_EQ(L"Second topic", TextOf(viewer, NKHELP_IDC_TITLE));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(viewer, NKHELP_IDC_BACK)));
    Click(viewer, NKHELP_IDC_CONTENTS);
    EXPECT_EQ(0, NkHelp_GetViewerTopic());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(viewer, NKHELP_IDC_CONTENTS)));
    EXPECT_EQ((std::vector<std::wstring>{L"First topic", L"Second topic"}), Related(viewer));
    // The path so far is 10, 20, 0. Going back must not count as a new step, or the second click
    // would return to 0 instead of reaching 10.
    Click(viewer, NKHELP_IDC_BACK);
    EXPECT_EQ(20, NkHelp_GetViewerTopic());
    Click(viewer, NKHELP_IDC_BACK);
    EXPECT_EQ(10, NkHelp_GetViewerTopic());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(viewer, NKHELP_IDC_BACK)));

    // A second request reuses the window; a topic the file lacks says so and offers the contents.
    ASSERT_EQ(1, NkHelp_ContextHelp(NKHELP_HTML, nullptr, 77, 15, path_.c_str()));
    // The viewer reports -1 while it shows the notice, and the number asked for appears in its
    // text.
    EXPECT_EQ(viewer, NkHelp_GetViewer());
    EXPECT_EQ(-1, NkHelp_GetViewerTopic());
    EXPECT_EQ(L"Topic not found", TextOf(viewer, NKHELP_IDC_TITLE));
    EXPECT_NE(std::wstring::npos, TextOf(viewer, NKHELP_IDC_TEXT).find(L"77"));
    EXPECT_EQ(std::vector<std::wstring>{L"Contents"}, Related(viewer));
    // Commands that name no topic open the contents.
    ASSERT_EQ(1, NkHelp_ContextHelp(NKHELP_WINHELP, nullptr, 10, HELP_FINDER, path_.c_str()));
    // The 10 passed along is ignored, since HELP_FINDER does not name a topic.
    EXPECT_EQ(0, NkHelp_GetViewerTopic());
    ASSERT_EQ(1, NkHelp_ContextHelp(NKHELP_HTML, nullptr, 0, 0, path_.c_str()));
    EXPECT_EQ(0, NkHelp_GetViewerTopic());
    // Quitting closes it.
    ASSERT_EQ(1, NkHelp_ContextHelp(NKHELP_WINHELP, nullptr, 0, HELP_QUIT, path_.c_str()));
    EXPECT_FALSE(IsWindow(viewer));
    EXPECT_EQ(nullptr, NkHelp_GetViewer());
}

HWND FindPopup()
{
    // Gives null when no pop-up is open, which the test of unreadable files relies on.
    return testdlg::FindThreadWindow(NKHELP_POPUP_CLASS);
}

TEST_F(HelpFile, APopupShowsTheTopicAtThePointerUntilAKey)
{
    ASSERT_EQ(1, NkHelp_ContextHelp(NKHELP_WINHELP, nullptr, 10, HELP_CONTEXTPOPUP, path_.c_str()));
    HWND popup = FindPopup();
    ASSERT_NE(nullptr, popup);
    EXPECT_TRUE(IsWindowVisible(popup));
    // The pop-up has no separate title control, so its window text is the heading, a line break
    // and then the topic's text.
    EXPECT_EQ(L"First topic\r\n" + Read(path_, 10).text, TextOf(popup));
    RECT r, screen;
    GetWindowRect(popup, &r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    EXPECT_LE(r.right - r.left, 360);
    // Must hold wherever the pointer happens to be, also near an edge of the screen.
    EXPECT_TRUE(r.left >= screen.left && r.top >= screen.top && r.right <= screen.right && r.bottom <= screen.bottom);
    EXPECT_EQ(nullptr, NkHelp_GetViewer()) << "a pop-up opens no viewer";
    // One at a time: the next replaces it; a topic the file lacks says there is no help.
    ASSERT_EQ(1, NkHelp_ContextHelp(NKHELP_WINHELP, nullptr, 12, HELP_CONTEXTPOPUP, path_.c_str()));
    EXPECT_FALSE(IsWindow(popup));
    popup = FindPopup();
    ASSERT_NE(nullptr, popup);
    EXPECT_NE(std::wstring::npos, TextOf(popup).find(L"No help topic is associated with this item."));
    // Sent straight to the window, so it needs no keyboard focus and the pop-up is gone when the
    // call returns.
    SendMessageW(popup, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_FALSE(IsWindow(popup));
    // A table's pop-up help goes to the program's file: here through a hook that names it.
    static std::vector<std::wstring> s_Paths;
    // The hook is a plain function pointer, so its lambda cannot capture and the list has to be
    // static. It would keep the paths of an earlier run of this test in the same process, hence
    // the clearing.
    s_Paths.clear();
    const PFNNKHELPHOOK previous = NkHelp_SetHook([](const tNKHELPREQUEST* r) {
        s_Paths.push_back(r->path);
        return 1;
    });
    // Pairs of control id and topic, closed by a zero pair: control 7 leads to topic 10.
    const tNKHELPID table[] = {{7, 10}, {0, 0}};
    EXPECT_EQ(1, NkHelp_ContextPopupHelp(nullptr, nullptr, 0, 7, table, 0));
    // Put back before the assertion below, which could otherwise leave the test with the hook
    // still installed.
    NkHelp_SetHook(previous);
    ASSERT_EQ(1u, s_Paths.size());
    EXPECT_NE(std::wstring::npos, s_Paths[0].find(L"\\" NKHELP_FILENAME));
}

// Boxes the thread shows while a call runs: their texts, each answered OK.
std::vector<std::wstring> s_Boxes;

// Runs from the message loop of the box itself, as the call under test is blocked until the box
// closes. A tick that finds no box does nothing.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND box = testdlg::FindThreadDialog(L"Help");
    if (!box)
        return;
    wchar_t text[1024] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    s_Boxes.push_back(text);
    // Posted, so this callback returns before the box closes. Posted messages are taken before
    // timer ticks, so the box is answered before another tick could record it twice.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

std::vector<std::wstring> BoxesOf(int32_t command, const std::wstring& path, int* answer)
{
    s_Boxes.clear();
    // Started before the call, which would otherwise wait for an answer for ever. Without a window
    // the system picks the timer's id, so the returned value is the one to kill.
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, AnswerBox);
    *answer = NkHelp_ContextHelp(NKHELP_WINHELP, nullptr, 10, command, path.c_str());
    KillTimer(nullptr, timer);
    // KillTimer leaves ticks that are already queued; they are used up here so that none reaches a
    // later call.
    Pump();
    return s_Boxes;
}

TEST_F(HelpFile, AMissingOrDamagedFileGivesOneClearMessageAndNoWindow)
{
    // This path is never written, and its row has no bytes, so the loop leaves it missing.
    const std::wstring missing = TempPath(L"missing.help");
    const struct {
        const char*  what;
        std::wstring path;
        std::string  bytes;   // written unless empty
        const wchar_t* says;
    } cases[] = {
        {"missing", missing, "", L"was not found"},
        {"a bad heading", path_, "== 1 | T\nx\n== two | U\n", L"is damaged at line 3"},
        {"not UTF-8", path_, "== 1 | T\n\xFF\n", L"is damaged or is not a help file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.bytes.empty())
            WriteBytes(c.path, c.bytes);
        // Both commands run on the same unreadable file, so the second must report the problem
        // again and not stay silent because the first already did.
        for (int32_t command : {HELP_CONTEXT, HELP_CONTEXTPOPUP}) {
            // Starts at a value other than the expected 0, so a pass shows that the call's own
            // answer was stored.
            int answer = -1;
            const std::vector<std::wstring> boxes = BoxesOf(command, c.path, &answer);
            EXPECT_EQ(0, answer) << "nothing was shown";
            ASSERT_EQ(1u, boxes.size());
            EXPECT_NE(std::wstring::npos, boxes[0].find(L"\"" + c.path + L"\"")) << boxes[0];
            // In the second case "== two | U" is the third line, after the first heading and its
            // text, which is the line number the message must give.
            EXPECT_NE(std::wstring::npos, boxes[0].find(c.says)) << boxes[0];
            EXPECT_EQ(nullptr, NkHelp_GetViewer());
            EXPECT_EQ(nullptr, FindPopup());
        }
    }
}

} // namespace
