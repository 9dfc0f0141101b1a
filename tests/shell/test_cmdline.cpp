// The start-up pass over the command line: the switches that shape start-up, and nothing when the line
// does not parse.
#include <gtest/gtest.h>

#include <stdio.h>

#include <bit>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/cmdline.h"
#include "shell/shell.h"
#include "nkerror.h"
#include "include/prefs.h"
#include "include/timeformat.h"

namespace {

// Feeds command lines, response files and time texts to the shell's functions and checks the
// flags, tokens, item ids and error codes that come back. The start-up tests go through Parse,
// which sets the process's line and lets App_ParseCommandLine fill the globals; the running tests
// call CmdLine_RunText, and ResponseFileTest does so with files it writes itself. Flags, notify
// values, preferences and the error handler's detail lines are process-wide, so each has to be
// reset or put back around a test. Most tests walk a table of cases, and a new rule usually needs
// only a new row.
class CmdLineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CmdLine_SetProcessCommandLine(nullptr);
        g_AppFlags = 0;
        g_NotifyWnd = nullptr;
        g_NotifyInterval = 0;
    }
    // Clears the three globals before the line is set, so what is read afterwards comes from this
    // line alone. A test may therefore parse several lines in a row.
    uint32_t Parse(const wchar_t* line)
    {
        g_AppFlags = 0;
        g_NotifyWnd = nullptr;
        g_NotifyInterval = 0;
        CmdLine_SetProcessCommandLine(line);
        App_ParseCommandLine();
        return g_AppFlags;
    }
};

TEST_F(CmdLineTest, SwitchesSetTheirFlags)
{
    struct tCASE {
        const wchar_t* line;
        uint32_t flags;
        bool work = false;   // asks for more than the start-up switches
    };
    // The flags are compared whole, not masked, so a row also fails when a switch sets a bit too
    // many. /NOLOGO gives APPF_SPLASHCHOSEN alone, which tells a splash turned off by the user
    // from a line that says nothing about it (0). /NETRENDER sets APPF_NOWINDOW by itself, with no
    // /NOWINDOW on the line.
    const tCASE cases[] = {
        {L"tovin.exe", 0},
        {L"tovin.exe /NOWINDOW /EXIT", APPF_NOWINDOW | APPF_EXIT},
        {L"tovin.exe /nowindow -exit", APPF_NOWINDOW | APPF_EXIT},
        {L"\"C:\\Program Files\\Tovin\\tovin.exe\" /NoWindow", APPF_NOWINDOW},
        {L"tovin.exe /NOLOGO", APPF_SPLASHCHOSEN},
        {L"tovin.exe /LOGO", APPF_SHOWSPLASH | APPF_SPLASHCHOSEN},
        {L"tovin.exe /NETRENDER", APPF_NOWINDOW, true},
        {L"tovin.exe \"C:\\a b\\song.tov\" /EXIT", APPF_EXIT, true},
        {L"tovin.exe /NOWINDOW /EXIT /RENDERAS:C:\\out.avi", APPF_NOWINDOW | APPF_EXIT, true},
        {L"tovin.exe /TIMEFORMAT /EXIT", APPF_EXIT, true},
        // A line that does not parse runs nothing, but a batch run stays one (its failure then ends
        // the run, where a box would wait for somebody): EXIT and NOWINDOW hold where each is a
        // whole token; nothing else does.
        {L"tovin.exe /NOWINDOW /EXIT:1", APPF_NOWINDOW},
        {L"tovin.exe /NOWINDOW /UNKNOWN", APPF_NOWINDOW},
        {L"tovin.exe /NOWINDOW /OPEN", APPF_NOWINDOW},
        {L"tovin.exe /NOWINDOW /", APPF_NOWINDOW},
        {L"tovin.exe /EXIT @", APPF_EXIT},
        {L"tovin.exe /NOLOGO /LOGO /NETRENDER /UNKNOWN", 0},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << static_cast<const void*>(c.line));
        EXPECT_EQ(c.flags, Parse(c.line));
        // Asks about the line that Parse has just set, so it must stay after the call above. The
        // rows that do not parse expect false here, even where a flag is kept.
        EXPECT_EQ(c.work, CmdLine_HasWork());
    }
}

TEST_F(CmdLineTest, NotifyWindowAndInterval)
{
    // An unseen window of no size is enough: the switch needs a handle that is alive while the
    // line is parsed.
    HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(wnd);
    wchar_t line[128];
    // A window handle has only 32 significant bits, also in a 64-bit process, so the cast to
    // unsigned long loses nothing. The switch takes the handle as hexadecimal without a prefix and
    // the interval as decimal.
    swprintf(line, 128, L"tovin.exe /NOTIFYWINDOW:%lX;5000", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(wnd)));
    Parse(line);
    EXPECT_EQ(wnd, g_NotifyWnd);
    EXPECT_EQ(5000u, g_NotifyInterval);

    // Without a second value the interval becomes 60000. The value is set off by a space here
    // instead of a colon, and both forms are read.
    swprintf(line, 128, L"tovin.exe /NOTIFYWINDOW %lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(wnd)));
    Parse(line);
    EXPECT_EQ(wnd, g_NotifyWnd);
    EXPECT_EQ(60000u, g_NotifyInterval);

    // The same text now names a window that is gone: the handle is dropped, but the interval is
    // still taken.
    DestroyWindow(wnd);
    Parse(line);
    EXPECT_EQ(nullptr, g_NotifyWnd);
    EXPECT_EQ(60000u, g_NotifyInterval);
}

TEST_F(CmdLineTest, RunTextWithNothingToRunAnswersOne)
{
    EXPECT_EQ(NK_S_FALSE, CmdLine_RunText(L"", 1));
    EXPECT_EQ(NK_S_FALSE, CmdLine_RunText(L"tovin.exe", 1));
    EXPECT_EQ(NK_E_INVALIDARG, CmdLine_RunText(L"tovin.exe /BOGUS", 1));
    // A line handed over without a program path starts at its first option.
    EXPECT_EQ(NK_S_FALSE, CmdLine_RunText(L"/NOLOGO", 1));
    EXPECT_EQ(APPF_SPLASHCHOSEN, g_AppFlags & APPF_SPLASHCHOSEN);
}

// Copies the tokens into strings of their own, because tCMDTOKENS ends with this function. A split
// that answers false gives an empty list, the same as a text without tokens.
std::vector<std::wstring> SplitOf(const wchar_t* text)
{
    tCMDTOKENS tokens;
    std::vector<std::wstring> out;
    if (CmdLine_Split(text, &tokens))
        for (const wchar_t* t : tokens.tokens)
            out.push_back(t);
    return out;
}

TEST(CmdLineSplit, QuotesJoinAndDoubledQuotesStandForOne)
{
    struct tCASE {
        const wchar_t* text;
        std::vector<std::wstring> tokens;
    };
    // A quote opens a section, two in a row inside a section stand for one, and a single one
    // closes it. Three quotes are an opening one and a pair, the section left open at the end: one
    // quote. Four add the closing one and give the same. In x""y the pair stands outside a
    // section, so it opens and closes at once and leaves nothing. A token of quotes alone still
    // counts, as an empty string.
    const tCASE cases[] = {
        {L"", {}},
        {L"   \t ", {}},
        {L"tovin.exe", {L"tovin.exe"}},
        {L"  a   b\tc  ", {L"a", L"b", L"c"}},
        {L"\"C:\\Program Files\\Tovin\\tovin.exe\" /NoWindow", {L"C:\\Program Files\\Tovin\\tovin.exe", L"/NoWindow"}},
        {L"a\"b c\"d", {L"ab cd"}},
        {L"\"a\"\"b\"", {L"a\"b"}},
        {L"\"\"", {L""}},
        {L"\"\" x", {L"", L"x"}},
        {L"\"\"\"", {L"\""}},
        {L"\"\"\"\"", {L"\""}},
        {L"\"\"\"\"\"\"", {L"\"\""}},
        {L"\"open", {L"open"}},
        {L"\"a b", {L"a b"}},
        {L"x\"\"y", {L"xy"}},
        {L"/OPEN:\"C:\\a b\\c.tov\" /EXIT", {L"/OPEN:C:\\a b\\c.tov", L"/EXIT"}},
        {L"@\"C:\\a b\\r.rsp\"", {L"@C:\\a b\\r.rsp"}},
        {L"\"a\" \"b\"", {L"a", L"b"}},
        {L"\"a\tb\"\tc", {L"a\tb", L"c"}},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(c.tokens, SplitOf(c.text));
    }
}

// A line of quotes alone, of plain text and of both take the same single pass.
TEST(CmdLineSplit, ALongLineOfQuotesSplitsLikeAShortOne)
{
    std::wstring quotes(200000, L'"');
    std::vector<std::wstring> tokens = SplitOf(quotes.c_str());
    ASSERT_EQ(1u, tokens.size());
    // The first opens a section, each pair after it stands for one quote, the last closes it.
    EXPECT_EQ(99999u, tokens[0].size());
    EXPECT_EQ(std::wstring::npos, tokens[0].find_first_not_of(L'"'));
    std::wstring mixed;
    for (int i = 0; i < 50000; ++i)
        mixed += L"\"a\"\"b\" ";
    tokens = SplitOf(mixed.c_str());
    ASSERT_EQ(50000u, tokens.size());
    EXPECT_EQ(L"a\"b", tokens.front());
    EXPECT_EQ(L"a\"b", tokens.back());
}

// What a second start hands to the running instance: the text after its program path, when it names
// something to open or run and is no batch run.
TEST(CmdLineHandOver, OnlyLinesWithSomethingToOpenOrRunAreHandedOver)
{
    struct tCASE {
        const wchar_t* line;
        const wchar_t* handed;   // null: runs itself
    };
    // The text is handed over as written: quotes stay, and only the program path and the blanks
    // after it go. Doubled quotes inside a quoted path do not end it, as the @r.rsp row shows. One
    // batch switch anywhere, or one unknown switch, keeps the whole line in its own process.
    const tCASE cases[] = {
        {L"tovin.exe", nullptr},
        {L"tovin.exe /NOLOGO", nullptr},
        {L"tovin.exe song.tov", L"song.tov"},
        {L"\"C:\\Program Files\\Tovin\\tovin.exe\"   \"C:\\a b\\song.tov\" /NOLOGO", L"\"C:\\a b\\song.tov\" /NOLOGO"},
        {L"\"C:\\x \"\"y\"\"\\tovin.exe\" @r.rsp", L"@r.rsp"},
        {L"tovin.exe /SCRIPT:s.js", L"/SCRIPT:s.js"},
        {L"tovin.exe song.tov /EXIT", nullptr},
        {L"tovin.exe /NOWINDOW @r.rsp", nullptr},
        {L"tovin.exe /NETRENDER song.tov", nullptr},
        {L"tovin.exe song.tov /BOGUS", nullptr},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << testing::PrintToString(std::wstring(c.line)));
        const wchar_t* handed = CmdLine_HandOverText(c.line);
        if (!c.handed)
            EXPECT_EQ(nullptr, handed);
        else
            EXPECT_STREQ(c.handed, handed);
    }
}

// Response files as a run meets them: UTF-16 text, written by the test.
class ResponseFileTest : public CmdLineTest {
protected:
    // Process id and tick count keep the folder apart from that of another run. GetTempPathW ends
    // its answer with a backslash, so the format adds none.
    void SetUp() override
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        wchar_t dir[MAX_PATH];
        swprintf(dir, MAX_PATH, L"%lsrsp%lu_%lu", tmp, GetCurrentProcessId(), GetTickCount());
        m_dir = dir;
        CreateDirectoryW(m_dir.c_str(), nullptr);
        NkErrorHandler_DetailsInit();
    }
    // RemoveDirectoryW takes only an empty folder, so the files go first. A file written twice is
    // listed twice, and its second delete merely fails. The base's TearDown is hidden by this one
    // and has to be called by hand.
    void TearDown() override
    {
        for (const std::wstring& f : m_files)
            DeleteFileW(f.c_str());
        RemoveDirectoryW(m_dir.c_str());
        NkErrorHandler_DetailsInit();
        CmdLineTest::TearDown();
    }
    std::wstring Path(const std::wstring& name) const { return m_dir + L"\\" + name; }
    // Writes the bare UTF-16 characters, with no byte order mark and no zero at the end.
    // CREATE_ALWAYS replaces a file of the same name, which the growing chains of the nesting test
    // rely on.
    void Write(const std::wstring& name, const std::wstring& text)
    {
        std::wstring path = Path(name);
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        DWORD n = 0;
        WriteFile(f, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &n, nullptr);
        CloseHandle(f);
        m_files.push_back(path);
    }
    // Clears the flags first, so a flag seen afterwards was set by this run. The line has no
    // program path and starts at its first token.
    NKRESULT Run(const std::wstring& line)
    {
        g_AppFlags = 0;
        return CmdLine_RunText(line.c_str(), 0);
    }

    std::wstring m_dir;
    std::vector<std::wstring> m_files;
};

TEST_F(ResponseFileTest, ASwitchInAResponseFileIsApplied)
{
    Write(L"a.rsp", L"/NOLOGO");
    // The nested file's /NOLOGO is applied before the /LOGO that follows it, so both splash flags
    // are expected at the end. The quotes after the @ keep a folder name with blanks in one token.
    Write(L"b.rsp", L"  @\"" + Path(L"a.rsp") + L"\" /LOGO");
    EXPECT_EQ(NK_S_FALSE, Run(L"@" + Path(L"a.rsp")));
    EXPECT_EQ(APPF_SPLASHCHOSEN, g_AppFlags & (APPF_SPLASHCHOSEN | APPF_SHOWSPLASH));
    EXPECT_EQ(NK_S_FALSE, Run(L"@" + Path(L"b.rsp")));
    EXPECT_EQ(APPF_SPLASHCHOSEN | APPF_SHOWSPLASH, g_AppFlags & (APPF_SPLASHCHOSEN | APPF_SHOWSPLASH));
    // The same file twice one after the other is no loop.
    EXPECT_EQ(NK_S_FALSE, Run(L"@" + Path(L"a.rsp") + L" @" + Path(L"a.rsp")));
    EXPECT_EQ(0, NkErrorHandler_GetLastError());
}

// The text an error box would show, as the box layer's hook gets it.
std::wstring s_BoxText;
// Stands in for the box: keeps the text and answers as if OK had been pressed, so nothing waits
// for a user.
int NKCALL TakeBoxText(const wchar_t* text)
{
    s_BoxText = text ? text : L"";
    return IDOK;
}

// Bytes that do not read as UTF-16 text (8-bit text, quotes, an odd length, a zero character
// inside) are refused as what they are, the file named in the box's text: run, they would have
// been taken for the names of files to open. A UTF-16 text that ends in a zero character still runs.
TEST_F(ResponseFileTest, BytesThatAreNoCommandLineAreRefusedWithWhatIsWrong)
{
    auto writeBytes = [&](const std::wstring& name, const std::string& bytes) {
        const std::wstring path = Path(name);
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        DWORD n = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
        CloseHandle(f);
        m_files.push_back(path);
    };
    auto utf16 = [](const std::wstring& text) {
        return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    };
    std::string text;
    while (text.size() < (1u << 20))
        text += "/NOLOGO \"C:\\My Projects\\song.tov\" /RENDERAS:out.wav\r\n";
    // Cut to exactly 1048576 bytes, an even number, so the file is refused for its 8-bit content
    // and not for an odd length. The megabyte of quotes is even for the same reason.
    text.resize(1u << 20);
    struct tCASE {
        const char* what;
        std::string bytes;
        const wchar_t* why;   // what the box says is wrong
    };
    // The wide strings with a zero inside are given their length, as a plain literal would end at
    // the zero: 7 characters, the zero and 5 more make 13. The odd row has 7 * 2 + 1 = 15 bytes.
    const tCASE cases[] = {
        {"a megabyte of 8-bit text", text, L"one byte a character"},
        {"a megabyte of quotes", std::string(1u << 20, '"'), L"one byte a character"},
        {"an odd length without a terminator", utf16(L"/NOLOGO") + "x", L"odd number of bytes"},
        {"a zero character inside", utf16(std::wstring(L"/NOLOGO\0/LOGO", 13)), L"zero character"},
    };
    // The hook is process-wide; the one it replaces is kept and put back after the loop.
    PFNNKMSGBOXHOOK old = NkMsgBoxSetNoUIHook(TakeBoxText);
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(writeBytes(L"bad.rsp", c.bytes));
        // Empties the detail lines, so that the count of 1 below belongs to this row.
        NkErrorHandler_DetailsInit();
        EXPECT_EQ(NK_E_BADDATA, Run(L"@" + Path(L"bad.rsp")));
        EXPECT_EQ(0u, g_AppFlags & APPF_SPLASHCHOSEN) << "nothing of it ran";
        EXPECT_EQ(1, NkErrorHandler_DetailsGetCount());
        s_BoxText.clear();
        // No file name is passed here: the path and the reason found in the text come from the
        // detail line that the failed run left behind.
        NkErrorHandler_MsgBox(nullptr, MB_ICONEXCLAMATION, 5, NK_E_BADDATA, nullptr, 1);
        EXPECT_NE(std::wstring::npos, s_BoxText.find(Path(L"bad.rsp") + L" is not a command line")) << testing::PrintToString(s_BoxText);
        EXPECT_NE(std::wstring::npos, s_BoxText.find(c.why)) << testing::PrintToString(s_BoxText);
    }
    NkMsgBoxSetNoUIHook(old);
    ASSERT_NO_FATAL_FAILURE(writeBytes(L"ended.rsp", utf16(std::wstring(L"/NOLOGO\0", 8))));
    EXPECT_EQ(NK_S_FALSE, Run(L"@" + Path(L"ended.rsp")));
    EXPECT_EQ(APPF_SPLASHCHOSEN, g_AppFlags & APPF_SPLASHCHOSEN);
}

TEST_F(ResponseFileTest, AResponseFileAlreadyOpenInTheChainIsRefused)
{
    Write(L"self.rsp", L"/NOLOGO @" + Path(L"self.rsp"));
    Write(L"ping.rsp", L"@" + Path(L"pong.rsp"));
    Write(L"pong.rsp", L"@" + Path(L"ping.rsp"));
    // The same file under another spelling: through its folder's parent.
    size_t cut = m_dir.find_last_of(L'\\');
    std::wstring folder = m_dir.substr(cut + 1);
    // The folder is left and entered again and the name is in capitals, so comparing the two paths
    // as text would not find the loop. It has to be refused as soon as the file names itself.
    Write(L"spelled.rsp", L"@" + m_dir + L"\\..\\" + folder + L"\\SPELLED.RSP");
    struct tCASE {
        const char* what;
        std::wstring line;
        std::wstring refused;
    };
    const tCASE cases[] = {
        {"names itself", L"@" + Path(L"self.rsp"), Path(L"self.rsp")},
        {"two name each other", L"@" + Path(L"ping.rsp"), Path(L"ping.rsp")},
        {"names itself under another spelling", L"@" + Path(L"spelled.rsp"),
         m_dir + L"\\..\\" + folder + L"\\SPELLED.RSP"},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        NkErrorHandler_DetailsInit();
        EXPECT_EQ(NK_E_BADDATA, Run(c.line));
        EXPECT_EQ(NK_E_BADDATA, NkErrorHandler_GetLastError());
        // The failure passes back through each file still open, two of them for ping and pong, yet
        // only one line may be added.
        EXPECT_EQ(1, NkErrorHandler_DetailsGetCount()) << "one detail line: the refused file";
    }
}

TEST_F(ResponseFileTest, NestingIsCappedAtEightFiles)
{
    // r0 names r1, ... r(n-1) names r(n); the last sets a switch.
    auto chain = [&](int n) {
        for (int i = 0; i < n; ++i)
            Write(L"r" + std::to_wstring(i) + L".rsp", L"@" + Path(L"r" + std::to_wstring(i + 1) + L".rsp"));
        Write(L"r" + std::to_wstring(n) + L".rsp", L"/NOLOGO");
    };
    chain(7);
    EXPECT_EQ(NK_S_FALSE, Run(L"@" + Path(L"r0.rsp"))) << "eight files deep";
    EXPECT_EQ(APPF_SPLASHCHOSEN, g_AppFlags & APPF_SPLASHCHOSEN);
    chain(8);
    NkErrorHandler_DetailsInit();
    EXPECT_EQ(NK_E_BADDATA, Run(L"@" + Path(L"r0.rsp"))) << "nine files deep";
    // The switch stands only in the deepest file, so a clear flag shows that this file was never
    // run.
    EXPECT_EQ(0u, g_AppFlags & APPF_SPLASHCHOSEN);
    EXPECT_EQ(1, NkErrorHandler_DetailsGetCount());
    chain(200);
    EXPECT_EQ(NK_E_BADDATA, Run(L"@" + Path(L"r0.rsp")));
}

TEST_F(ResponseFileTest, TheFilesOfOneChainHoldSixteenMegabytesTogether)
{
    // 9 MB naming 8 MB: the inner one is refused; 9 MB naming 6 MB is read.
    auto padded = [](const std::wstring& text, size_t bytes) {
        std::wstring t = text;
        t.resize(bytes / sizeof(wchar_t), L' ');
        return t;
    };
    Write(L"big.rsp", padded(L"/NOLOGO", 8 << 20));
    Write(L"small.rsp", padded(L"/NOLOGO", 6 << 20));
    Write(L"outer.rsp", padded(L"@" + Path(L"big.rsp"), 9 << 20));
    Write(L"outer2.rsp", padded(L"@" + Path(L"small.rsp"), 9 << 20));
    // 9 + 8 = 17 MB is over the limit, although each file alone is below it; 9 + 6 = 15 MB is not.
    // /NOLOGO stands in the inner files only, so the flag tells whether the inner one ran.
    EXPECT_EQ(NK_E_BADDATA, Run(L"@" + Path(L"outer.rsp")));
    EXPECT_EQ(0u, g_AppFlags & APPF_SPLASHCHOSEN);
    EXPECT_EQ(NK_S_FALSE, Run(L"@" + Path(L"outer2.rsp")));
    EXPECT_EQ(APPF_SPLASHCHOSEN, g_AppFlags & APPF_SPLASHCHOSEN);
    EXPECT_EQ(NK_S_FALSE, Run(L"@" + Path(L"big.rsp") + L" @" + Path(L"big.rsp"))) << "one after the other";
}

} // namespace

namespace {

// Item ids as the tests write them.
enum : int32_t { BRK = 0, OPEN = 32130, SAVEAS = 32133, RENDERAS = 32134, SCRIPT = 32635, XML = 26, SEL = 10, FMT = 11 };

TEST(CmdLineGroups, ActionsEndAGroupBeforeTheNextFile)
{
    struct tCASE {
        const wchar_t* line;
        std::vector<int32_t> ids;
    };
    // A break comes only when a file follows an action such as a script, a save or a render. Two
    // files in a row share a group, an action after a file stays in that file's group, and a
    // selection or time format before the first file starts no new one.
    const tCASE cases[] = {
        {L"a.tov b.wav", {OPEN, OPEN}},
        {L"/SCRIPT:s.js a.tov /SCRIPT:t.js", {SCRIPT, BRK, OPEN, SCRIPT}},
        {L"a.tov /RENDERAS:x.wav b.tov /RENDERAS:y.wav", {OPEN, RENDERAS, BRK, OPEN, RENDERAS}},
        {L"a.tov /SAVEAS:b.tov /XMLMESSAGE:m c.tov", {OPEN, SAVEAS, XML, BRK, OPEN}},
        {L"/TIMESELECT:0;10 /TIMEFORMAT a.tov /RENDERAS:x.wav", {SEL, FMT, OPEN, RENDERAS}},
        {L"a.tov /RENDERAS:x.wav /TIMESELECT:0;1", {OPEN, RENDERAS, SEL}},
    };
    for (const tCASE& c : cases) {
        std::vector<int32_t> ids;
        EXPECT_EQ(NK_S_OK, CmdLine_ListGroups(c.line, &ids));
        EXPECT_EQ(c.ids, ids) << testing::PrintToString(std::wstring(c.line));
    }
}

TEST(CmdLineTimeFormat, NamesGiveTheirKindsAndSmpteTheirRates)
{
    struct tCASE {
        const wchar_t* name;
        int32_t kind;
        double rate;   // 0: the application's own rate stays
    };
    const tCASE cases[] = {
        {L"samples", TIMEFMT_SAMPLES, 0},           {L"SEC", TIMEFMT_SECONDS, 0},
        {L"Seconds", TIMEFMT_SECONDS, 0},           {L"hmsf", TIMEFMT_TIMEFRAMES, 0},
        {L"Beats", TIMEFMT_MEASURES, 0},            {L"SMPTE Drop", TIMEFMT_SMPTE_ND2997, 30000.0 / 1001.0},
        {L"SMPTE NonDrop", TIMEFMT_SMPTE_DF2997, 30000.0 / 1001.0},
        {L"SMPTE EBU", TIMEFMT_SMPTE_EBU, 25.0},    {L"SMPTE FILM", TIMEFMT_SMPTE_FILM, 24.0},
        {L"SMPTE FILM IVTC", TIMEFMT_SMPTE_IVTC, 23.976023976023974},
        {L"Nanotime", TIMEFMT_NANOTIME, 0},         {L"35mm", TIMEFMT_FEET35, 0},
    };
    for (const tCASE& c : cases) {
        tTIMEFORMAT f = {};
        // On success the answer is the very structure passed in; an unknown name gives null, as
        // checked further down.
        ASSERT_EQ(&f, TimeFormat_FromName(&f, c.name)) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(c.kind, f.nKind);
        if (c.rate) {
            EXPECT_DOUBLE_EQ(c.rate, f.dFrameRate);
        }
    }
    // The film rate through inverse telecine has exactly its stored bits, not the nearest double.
    tTIMEFORMAT ivtc = {};
    ASSERT_EQ(NK_S_OK, TimeFormat_SetKind(&ivtc, TIMEFMT_SMPTE_IVTC));
    // EXPECT_DOUBLE_EQ in the loop lets a few units in the last place pass, so the exact value
    // needs this comparison of bits.
    EXPECT_EQ(0x4037F9DCB5112286ULL, std::bit_cast<uint64_t>(ivtc.dFrameRate));
    tTIMEFORMAT f = {};
    EXPECT_EQ(nullptr, TimeFormat_FromName(&f, L"Fortnights"));
    f.dFrameRate = 12.5;
    // A failure here does not mean that nothing changed: the kind is stored all the same, and only
    // the rate stays as it was.
    EXPECT_EQ(NK_E_FAIL, TimeFormat_SetKind(&f, TIMEFMT_FRAMES));
    EXPECT_EQ(TIMEFMT_FRAMES, f.nKind);
    EXPECT_EQ(12.5, f.dFrameRate);
}

TEST(CmdLineTimeFormat, ASelectionIsAStartAndALengthOrNothingElse)
{
    tTIMEFORMAT seconds = {};
    seconds.nKind = TIMEFMT_SECONDS;
    seconds.nSampleRate = 44100;
    seconds.dFrameRate = 25.0;
    seconds.dTempo = 120.0;
    seconds.nTimeSignature = 0x40004;
    struct tCASE {
        const wchar_t* text;
        NKRESULT result;
        int64_t start, length;
    };
    // Times come back in units of 100 nanoseconds, so 2 seconds are 20000000. The second number is
    // a length, not an end: "2;3" runs from second 2 to second 5. A length of -1 means none was
    // given. Anything left over after a number refuses the text, even the name of the unit.
    const tCASE cases[] = {
        {nullptr, NK_S_OK, 0, -1},
        {L"2;3", NK_S_OK, 20000000, 30000000},
        {L"1.5", NK_S_OK, 15000000, -1},
        {L";4", NK_S_OK, 0, 40000000},
        {L"2x;3", NK_E_INVALIDARG, 0, -1},
        {L"2;3 seconds", NK_E_INVALIDARG, 0, -1},
    };
    for (const tCASE& c : cases) {
        // Neither 7 is an expected answer, so a value the function failed to write would show.
        int64_t start = 7, length = 7;
        NKRESULT hr = CmdLine_ParseSelection(c.text, &seconds, &start, &length);
        EXPECT_EQ(c.result, hr) << testing::PrintToString(std::wstring(c.text ? c.text : L"(none)"));
        if (hr == NK_S_OK) {
            EXPECT_EQ(c.start, start);
            EXPECT_EQ(c.length, length);
        }
    }
}

TEST_F(CmdLineTest, ANetworkRenderDrawsNoWaveformsOrFrames)
{
    // TearDown does not put the preferences back, so the test keeps a copy. Both are set to 1
    // first, so the zeros below can only come from the parse.
    tPREFS saved = g_Prefs;
    g_Prefs.drawWaveforms = 1;
    g_Prefs.drawVideoFrames = 1;
    Parse(L"tovin.exe /NETRENDER");
    EXPECT_EQ(0u, g_Prefs.drawWaveforms);
    EXPECT_EQ(0u, g_Prefs.drawVideoFrames);
    g_Prefs = saved;
}

TEST_F(CmdLineTest, ARenderReadsOnlyTheSelectionGivenBeforeIt)
{
    // Without a project a good selection gets the render's answer, a bad one its own first.
    tPROJECT* current = g_CurrentProject;
    g_CurrentProject = nullptr;
    // Items run in order: the render fails for want of a project before the bad selection behind
    // it counts. With the selection in front, its own error comes first.
    EXPECT_EQ(NK_E_UNEXPECTED, CmdLine_RunText(L"/RENDERAS:out.wav /TIMESELECT:bad", 0));
    EXPECT_EQ(NK_E_INVALIDARG, CmdLine_RunText(L"/TIMESELECT:bad /RENDERAS:out.wav", 0));
    // The format stands before the selection, and both are accepted, so the render's answer is the
    // one that comes back.
    EXPECT_EQ(NK_E_UNEXPECTED, CmdLine_RunText(L"/TIMEFORMAT:Samples /TIMESELECT:0;44100 /RENDERAS:out.wav", 0));
    g_CurrentProject = current;
}

} // namespace
