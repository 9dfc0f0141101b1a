#include "frame_fixture.h"

#include <wchar.h>

#include "nkmidi.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/shell.h"
#include "park_cursor.h"
#include "transport/midi_sync.h"
#include "transport/transport.h"

std::vector<tBOXRECORD> FrameTest::s_Boxes;
std::vector<std::wstring> FrameTest::s_Questions;
int FrameTest::s_Answer = IDNO;
int FrameTest::s_QuitCode = -1;

namespace {

void RecordBox(HWND, UINT, int context, NKRESULT result, const wchar_t* detail, int fromLast)
{
    bool covered = g_MainFrame && g_MainFrame->coverWindow;
    FrameTest::s_Boxes.push_back({context, result, detail ? detail : L"", fromLast, covered});
}

int AnswerBox(HWND, UINT, const wchar_t* text)
{
    FrameTest::s_Questions.push_back(text ? text : L"");
    return FrameTest::s_Answer;
}

} // namespace

void FrameTest::SetUpTestSuite()
{
    g_UIThreadId = GetCurrentThreadId();
    App_InstallModelHooks();                 // as start-up does
    App_InstallWindowHooks();
    wcscpy(g_AppTitle, L"Zarn Tovin 5.0");   // as start-up sets it
    InstallBoxHooks();
    ASSERT_EQ(1, StartJobThread(GetModuleHandleW(nullptr)));
}

void FrameTest::InstallBoxHooks()
{
    Frame_SetErrorBoxHook(RecordBox);
    Frame_SetMsgBoxHook(AnswerBox);
}

void FrameTest::TearDownTestSuite()
{
    StopJobThread(GetModuleHandleW(nullptr));
    Frame_SetErrorBoxHook(nullptr);
    Frame_SetMsgBoxHook(nullptr);
}

void FrameTest::SetUp()
{
    s_Boxes.clear();
    s_Questions.clear();
    s_Answer = IDNO;
    s_QuitCode = -1;
    g_AppFlags = 0;
    // A test before may have moved the pointer (a scrub does): not over the frame.
    TestDisplay_ParkCursor();
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = {20, 20, 1020, 720};
    frame_ = MainFrame_Create(GetModuleHandleW(nullptr), &wp);
    ASSERT_NE(nullptr, frame_);
    // The frame is laid out at the placement but not mapped: an unmapped window comes and goes at once.
    wp.showCmd = SW_HIDE;
    SetWindowPlacement(frame_, &wp);
    Pump();
}

void FrameTest::TearDown()
{
    PumpUntil([] { return !IsJobRunning(); });
    if (g_hFrame)
        DestroyWindow(g_hFrame);
    Pump();
    MainFrame_Teardown(GetModuleHandleW(nullptr));
    Pump();
}

void FrameTest::PumpOnce(DWORD waitMs)
{
    MSG msg;
    bool any = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        any = true;
        if (msg.message == WM_QUIT) {
            s_QuitCode = static_cast<int>(msg.wParam);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (!any && waitMs)
        MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void FrameTest::Pump(DWORD quietMs)
{
    DWORD quietSince = GetTickCount();
    while (GetTickCount() - quietSince < quietMs) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            PumpOnce(0);
            quietSince = GetTickCount();
        } else {
            MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
    }
}

int FrameTest::CloseFrame()
{
    SendMessageW(frame_, WM_CLOSE, 0, 0);
    PumpUntil([] { return s_QuitCode >= 0; });
    return s_QuitCode;
}

CLoopbackSyncEngine::CLoopbackSyncEngine(const wchar_t* name)
{
    EXPECT_EQ(S_OK, NkMidi_OpenLoopback(name));
    MidiSync_Release();
    EXPECT_EQ(NK_S_OK, MidiSync_Create(&m_engine));
    if (!m_engine)
        return;
    m_engine->Release();   // the global keeps its reference
    EXPECT_EQ(NK_S_OK, m_engine->EnumeratePorts());
    m_out = m_engine->GetOutputCount() - 1;
    m_in = m_engine->GetInputCount() - 1;
    m_oldOut = MidiSync_GetPortFlag(1, m_out);
    m_oldIn = MidiSync_GetPortFlag(0, m_in);
    MidiSync_SetPortFlag(1, m_out, 1);
    MidiSync_SetPortFlag(0, m_in, 1);
    m_engine->ApplyPortEnables();
}

CLoopbackSyncEngine::~CLoopbackSyncEngine()
{
    if (m_engine)
        m_engine->DetachFromMixer();
    MidiSync_Release();
    NkMidi_CloseLoopbacks();
    MidiSync_SetPortFlag(1, m_out, m_oldOut);
    MidiSync_SetPortFlag(0, m_in, m_oldIn);
    CMidiSyncEngine* e = nullptr;
    if (MidiSync_Create(&e) == NK_S_OK && e) {
        e->Release();
        e->EnumeratePorts();
    }
    Transport_ApplySyncSettings();
}
