/*
 * Tests string and resource lookup in a module, the texts built for error codes, message boxes,
 * and the text dump of an exception. The ErrorBox tests swap the window for a hook, Capture, which
 * stores each box's text in g_Boxes and answers with g_Answer. Detail lines, the last error,
 * tokens and the hook live outside the tests, so the fixture sets them up before each test and
 * puts the hook and tokens back afterwards. One further test opens a real box and presses its
 * button from a second thread.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "nkerror.h"
#include "nklang.h"
#include "nkprintf.h"
#include "result.h"
#include "resources/resource.h"

namespace {

TEST(Lang, StringsComeFromTheModuleAndMissingOnesAreEmpty)
{
    HNKLANG lang = nullptr;
    ASSERT_EQ(0, NkLang_Open(&lang, GetModuleHandleW(nullptr), 0, 0));
    const wchar_t* name = NkGetString(lang, IDS_APP_NAME);
    EXPECT_STREQ(L"Tovin", name);
    // Compares addresses, not text: a repeated lookup has to return the same pointer.
    EXPECT_EQ(name, NkGetString(lang, IDS_APP_NAME));  // the module owns and keeps the text
    EXPECT_STREQ(L"Zarn Tovin", NkGetString(lang, IDS_APP_NAME_FULL));
    // A missing id gives an empty string rather than null, so callers can use the result without a
    // null check.
    const wchar_t* missing = NkGetString(lang, 65000);
    ASSERT_NE(nullptr, missing);
    EXPECT_STREQ(L"", missing);

    wchar_t buf[6];
    // Six elements hold five characters and the terminator, so "Zarn Tovin" is cut after its
    // space, and the count returned is that of the characters copied.
    EXPECT_EQ(5, NkLoadString(lang, IDS_APP_NAME_FULL, buf, 6));
    EXPECT_STREQ(L"Zarn ", buf);
    EXPECT_EQ(0, NkLoadString(lang, 65000, buf, 6));
    EXPECT_STREQ(L"", buf);
    EXPECT_EQ(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), LANGIDFROMLCID(NkLang_GetLCID(lang)));

    // String ids live in blocks of sixteen: id 1 is in block 1.
    const wchar_t* types[] = {RT_BITMAP, RT_STRING};
    // Starts at a value that neither outcome produces. A hit stores the index in types, 1 for
    // RT_STRING, and a miss stores -1.
    int32_t matched = -2;
    EXPECT_NE(nullptr, NkFindResourceMulti(lang, 1, types, 2, &matched));
    EXPECT_EQ(1, matched);
    // A count of 1 limits the search to RT_BITMAP, so the string block is not found this time.
    EXPECT_EQ(nullptr, NkFindResourceMulti(lang, 1, types, 1, &matched));
    EXPECT_EQ(-1, matched);
    EXPECT_EQ(nullptr, NkLoadMenu(lang, 65000));
    EXPECT_EQ(0, NkLang_Close(lang));
}

TEST(Lang, NullModuleIsHarmlessAndGivesSystemResources)
{
    EXPECT_STREQ(L"", NkGetString(nullptr, IDS_APP_NAME));
    // Filled beforehand to show that a failed load empties the buffer instead of leaving the old
    // text.
    wchar_t buf[4] = L"xyz";
    EXPECT_EQ(0, NkLoadString(nullptr, IDS_APP_NAME, buf, 4));
    EXPECT_STREQ(L"", buf);
    EXPECT_NE(nullptr, NkLoadIcon(nullptr, 32516));
    EXPECT_NE(nullptr, NkLoadCursor(nullptr, 32512));
    EXPECT_EQ(nullptr, NkLoadMenu(nullptr, 1));
}

TEST(Lang, StringsFromManyThreadsShareOneCache)
{
    HNKLANG lang = nullptr;
    ASSERT_EQ(0, NkLang_Open(&lang, nullptr, 0, 0));
    // Sized up front with one slot for each thread, so the threads write without a lock and the
    // vector does not reallocate under them.
    std::vector<const wchar_t*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 200; ++k)
                seen[i] = NkGetString(lang, IDS_APP_NAME);
        });
    for (auto& t : threads)
        t.join();
    // Read after the joins, when all writes are complete. Equal pointers mean that the racing
    // first lookups settled on one stored text.
    for (const wchar_t* p : seen)
        EXPECT_EQ(seen[0], p);
    NkLang_Close(lang);
}

// Boxes are counted and read through the no-UI hook.
std::vector<std::wstring> g_Boxes;
// 0 lets the box answer with its default button.
int g_Answer = 0;
int NKCALL Capture(const wchar_t* text)
{
    // Copies the text, so the tests can read it after the call that built it has returned.
    g_Boxes.emplace_back(text);
    return g_Answer;
}

class ErrorBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Boxes.clear();
        g_Answer = 0;
        // A fixed locale keeps formatted text the same whatever the machine's settings.
        NkPrintF_SetLocale(LOCALE_INVARIANT);
        NkPrintF_AddToken(L"AppName", L"Tovin");
        NkErrorHandler_DetailsInit();
        previous = NkMsgBoxSetNoUIHook(Capture);
    }
    void TearDown() override
    {
        // Without this a later test that needs a real window would still be answered by Capture.
        NkMsgBoxSetNoUIHook(previous);
        NkPrintF_ClearTokens();
    }
    PFNNKMSGBOXHOOK previous = nullptr;
};

TEST_F(ErrorBox, SaysWhatWasDoneWhatFailedAndTheDetails)
{
    // The two detail lines use different placeholder styles, %s and $d; both are filled in.
    NkErrorHandler_DetailsAddString(NK_E_NOTFOUND, L"File %s could not be opened.", L"a.wav");
    NkErrorHandler_DetailsAddString(NK_E_NOTFOUND, L"$d of $d files", 1, 2);
    EXPECT_EQ(2, NkErrorHandler_DetailsGetCount());
    // The headline comes from the code passed here, not from the NK_E_NOTFOUND recorded with the
    // details. The parts follow in a fixed order, with blank lines between: context 26, error text
    // with its code, detail lines, then the extra text.
    EXPECT_EQ(IDOK, NkErrorHandler_MsgBox(nullptr, MB_ICONEXCLAMATION, 26, NK_E_OPENFAILED, L"C:\\x.tov", 0));
    ASSERT_EQ(1u, g_Boxes.size());
    EXPECT_EQ(L"An error occurred while starting Tovin.\n\n"
              L"The file or module could not be opened. (0x8004E007)\n\n"
              L"File a.wav could not be opened.\n1 of 2 files\n\nC:\\x.tov",
              g_Boxes[0]);
    // The box used up the lines and the recorded error.
    EXPECT_EQ(0, NkErrorHandler_DetailsGetCount());
    EXPECT_EQ(0, NkErrorHandler_GetLastError());
}

TEST_F(ErrorBox, CodesFromTheSystemFromRegisteredTablesAndUnknown)
{
    wchar_t text[256];
    // The wording depends on the system's language, so the test checks just that there is some
    // text and that it is not the fallback.
    NkErrorHandler_GetHresultString(static_cast<int32_t>(0x80070002), text, 256);  // the system knows it
    EXPECT_GT(wcslen(text), 5u);
    EXPECT_EQ(nullptr, wcsstr(text, L"Unknown"));
    NkErrorHandler_GetHresultString(static_cast<int32_t>(0x8004E9F1), text, 256);
    EXPECT_STREQ(L"Unknown error (0x8004E9F1).", text);

    // Static, so the entries outlive the test body should the handler hold on to the pointer.
    static const tNKERRORENTRY table[] = {
        {static_cast<int32_t>(0x80131700), L"\n\nFailed to load the runtime."},
        {NK_E_OPENFAILED, L"$(AppName) could not open it."},  // registered tables come first
    };
    ASSERT_EQ(0, NkErrorHandler_AddErrorTable(table, 2));
    NkErrorHandler_GetHresultString(static_cast<int32_t>(0x80131700), text, 256);
    EXPECT_STREQ(L"\n\nFailed to load the runtime.", text);
    // This code has a built-in text, seen in the test above; the registered entry replaces it, and
    // its token is expanded.
    NkErrorHandler_GetHresultString(NK_E_OPENFAILED, text, 256);
    EXPECT_STREQ(L"Tovin could not open it.", text);
    EXPECT_NE(0, NkErrorHandler_AddErrorTable(nullptr, 3));

    EXPECT_EQ(0, NkErrorHandler_SetContextText(99, L"While testing."));
    NkErrorHandler_GetContextString(99, text, 256);
    EXPECT_STREQ(L"While testing.", text);
    // A context number without a text falls back to a general sentence.
    NkErrorHandler_GetContextString(12345, text, 256);
    EXPECT_STREQ(L"An error occurred.", text);
}

TEST_F(ErrorBox, LastErrorKeepsTheFailure)
{
    // 0x4E00E has its top bit clear, so it is a warning and not a failure. A warning is recorded
    // while there is nothing worse; a failure replaces it, and later warnings do not replace the
    // failure.
    NkErrorHandler_DetailsAddString(0x4E00E, L"warning");
    EXPECT_EQ(0x4E00E, NkErrorHandler_GetLastError());
    NkErrorHandler_DetailsAddString(NK_E_BADDATA, L"failure");
    NkErrorHandler_DetailsAddString(0x4E00E, L"another warning");
    EXPECT_EQ(NK_E_BADDATA, NkErrorHandler_GetLastError());
    // The last error is read as an argument, before the box runs and clears it.
    NkErrorHandler_MsgBox(nullptr, MB_ICONEXCLAMATION, 5, NkErrorHandler_GetLastError(), nullptr, 1);
    ASSERT_EQ(1u, g_Boxes.size());
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"Reported by the operation: "));
    // Detail lines stay in the order they were added, whatever their severity.
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"warning\nfailure\nanother warning"));
    NkErrorHandler_DetailsAddString(0, L"x");
    NkErrorHandler_DetailsInit();
    EXPECT_EQ(0, NkErrorHandler_DetailsGetCount());
}

TEST_F(ErrorBox, DetailLinesAreBounded)
{
    for (int i = 0; i < 1000; ++i)
        NkErrorHandler_DetailsAddString(NK_E_FAIL, L"line %d", i);
    // An upper limit rather than an exact count; the text checked below tells the user that lines
    // were dropped.
    EXPECT_LE(NkErrorHandler_DetailsGetCount(), 200);
    NkErrorHandler_MsgBox(nullptr, 0, 0, NK_E_FAIL, nullptr, 0);
    ASSERT_EQ(1u, g_Boxes.size());
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"(more details were left out)"));
}

TEST_F(ErrorBox, MessageBoxesFormatAndAnswerTheirDefault)
{
    EXPECT_EQ(IDNO, NkMsgBox(nullptr, MB_YESNO | MB_DEFBUTTON2, L"$(AppName): %s already exists.", L"a.wav"));
    EXPECT_EQ(L"Tovin: a.wav already exists.", g_Boxes.back());
    EXPECT_EQ(IDYES, NkMsgBox(nullptr, MB_YESNO, L"q"));
    // The third default of Yes/No/Cancel is Cancel. NKMSGBOX_NOOWNER goes in the owner's place.
    EXPECT_EQ(IDCANCEL, NkMsgBox(NKMSGBOX_NOOWNER, MB_YESNOCANCEL | MB_DEFBUTTON3, L"q"));
    g_Answer = IDRETRY;
    EXPECT_EQ(IDRETRY, NkMsgBox(nullptr, MB_RETRYCANCEL, L"q"));
    // Bit 3 of the button nibble is the callers' own: 315 reads as Yes/No/Cancel with the second default.
    g_Answer = 0;
    // 315 is 0x13B: 0x100 makes the second button the default, 0x30 is the exclamation icon, and
    // 0xB is 8 + 3. With the 8 dropped, 3 is MB_YESNOCANCEL, whose second button is No.
    EXPECT_EQ(IDNO, NkErrorHandler_MsgBox(nullptr, 315, 3, static_cast<int32_t>(0x8004E031), L"pkg", 0));
    EXPECT_EQ(5u, g_Boxes.size());
}

TEST(ErrorBoxWindow, RealBoxShowsAndAnswersTheButtonPressed)
{
    // FindWindowW looks for this title, so it must not match any other dialog on the desktop.
    NkMsgBoxSetAppData(GetModuleHandleW(nullptr), nullptr, L"Tovin Box Test");
    std::atomic<bool> done{false};
    // Has to be running before NkMsgBox, which blocks until a button is pressed. It polls every 10
    // ms, up to 3000 times, so for about 30 seconds.
    std::thread presser([&] {
        for (int i = 0; i < 3000 && !done; ++i) {
            if (HWND box = FindWindowW(L"#32770", L"Tovin Box Test")) {
                // Posted, not sent, so this thread does not wait for the box to handle it. The
                // command is what a click on No would deliver.
                PostMessageW(box, WM_COMMAND, IDNO, 0);
                return;
            }
            Sleep(10);
        }
    });
    int answer = NkMsgBox(nullptr, MB_YESNO, L"Press No");
    // Stops the search if the box closed some other way, so that join does not wait out the
    // polling.
    done = true;
    presser.join();
    EXPECT_EQ(IDNO, answer);
    NkMsgBoxSetAppData(nullptr, nullptr, L"Tovin");
}

TEST(ErrorDump, DescribesAnException)
{
    EXCEPTION_RECORD rec{};
    rec.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    rec.ExceptionAddress = reinterpret_cast<void*>(&NkMsgBox);
    rec.NumberParameters = 2;
    // For an access violation the first value tells the kind, with 1 for a write, and the second
    // is the address: hence "write address 0x00000010".
    rec.ExceptionInformation[0] = 1;
    rec.ExceptionInformation[1] = 0x10;
    CONTEXT ctx{};
    int local = 0;
    // The dump reads words from the stack at Esp, so it has to point to real stack memory. Esp
    // exists just in the 32-bit x86 CONTEXT.
    ctx.Esp = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&local));
    EXCEPTION_POINTERS ptrs{&rec, &ctx};
    char text[4096];
    int n = NkErrorHandler_DumpExceptionRecord(text, sizeof text, "GUI", &ptrs, 0);
    EXPECT_EQ(static_cast<int>(strlen(text)), n);
    EXPECT_NE(nullptr, strstr(text, "access violation"));
    EXPECT_NE(nullptr, strstr(text, "tovin50k.dll+0x"));
    EXPECT_NE(nullptr, strstr(text, "Thread: GUI"));
    EXPECT_NE(nullptr, strstr(text, "write address 0x00000010"));
    EXPECT_NE(nullptr, strstr(text, "ESP[31]"));
    char small[16];
    // A short buffer gets 15 characters and a terminator, and the return value counts what was
    // written.
    EXPECT_EQ(15, NkErrorHandler_DumpExceptionRecord(small, sizeof small, "GUI", &ptrs, 0));
}

}  // namespace
