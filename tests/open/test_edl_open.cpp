// Edit decision lists opened as files (File Open, a drop, the command line): the list's events
// replace the project's on the right tracks at the right times as one undo step, and what could not
// be imported (bad lines, reels that match no file) is told in one box after the missing media were
// offered.
#include "../frame/timeline_tools_fixture.h"

#include <random>
#include <string>
#include <vector>

#include "../persist/edl_fixture.h"
#include "nkerror.h"
#include "persist/edl_import.h"
#include "resources/missing_media_res.h"
#include "shell/cmdline.h"
#include "shell/mainframe_glue.h"

namespace {

// The box texts as the user would read them (the recorded boxes lose their detail lines).
std::vector<std::wstring> g_BoxTexts;

int NKCALL CaptureBox(const wchar_t* text)
{
    g_BoxTexts.push_back(text ? text : L"");
    return IDOK;
}

// While it lives, a dialog of the thread with the control gets the button clicked as soon as it
// shows (from a timer the dialog's own modal loop runs).
class CAnswerDialog {
public:
    CAnswerDialog(int control, int button) : m_control(control), m_button(button)
    {
        s_self = this;
        m_timer = SetTimer(nullptr, 0, 30, Tick);
    }
    ~CAnswerDialog()
    {
        KillTimer(nullptr, m_timer);
        s_self = nullptr;
    }
    int answered() const { return m_answered; }

private:
    struct tFIND {
        int control;
        HWND found;
    };
    static BOOL CALLBACK FindWith(HWND w, LPARAM p)
    {
        auto* f = reinterpret_cast<tFIND*>(p);
        if (IsWindowVisible(w) && GetDlgItem(w, f->control)) {
            f->found = w;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        CAnswerDialog* self = s_self;
        if (!self)
            return;
        tFIND find = {self->m_control, nullptr};
        EnumThreadWindows(GetCurrentThreadId(), FindWith, reinterpret_cast<LPARAM>(&find));
        if (!find.found)
            return;
        ++self->m_answered;
        SendMessageW(GetDlgItem(find.found, self->m_button), BM_CLICK, 0, 0);
        PostMessageW(find.found, WM_COMMAND, IDOK, 0);
    }
    static CAnswerDialog* s_self;
    int m_control, m_button;
    int m_answered = 0;
    UINT_PTR m_timer = 0;
};
CAnswerDialog* CAnswerDialog::s_self = nullptr;

class EdlOpen : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        fixtures::WriteBmp(dir_.Path(L"title.bmp"), 32, 16, 24);
    }
    std::wstring Write(const wchar_t* name, const std::wstring& text)
    {
        const std::wstring path = dir_.Path(name);
        edltest::WriteText(path, text);
        return path;
    }
    std::vector<std::string> Events() { return edltest::Events(project_, false); }
};

TEST_F(EdlOpen, AListOpensOntoTheTimelineAsOneUndoStep)
{
    const std::vector<uint8_t> before = Image();
    const uint32_t steps = UndoCount();
    using edltest::EdlLine;
    const std::wstring list =
        Write(L"cut.txt", std::wstring(edltest::kEdlHeader) + EdlLine(1, 0, L"1000.0000", L"2000.0000", L"AUDIO", wav_) + L"\r\n" +
                              EdlLine(2, 1, L"0.0000", L"500.0000", L"AUDIO", wav_) + L"\r\n" +
                              EdlLine(3, 1, L"250.0000", L"1000.0000", L"VIDEO", L"title.bmp") + L"\r\n");
    ASSERT_EQ(NK_S_OK, Cmd_OpenPath(list.c_str()));
    const std::vector<std::string> expected = {"A0 30+60 tone.wav 0+60", "A1 0+15 tone.wav 0+15", "V1 8+30 title.bmp 0+30"};
    EXPECT_EQ(expected, Events()) << "the project's own events are gone";
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_IMPORTEDL, TopKind());
    // Undone, the project is what it was, the video track the list made gone too.
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(before, Image());
}

TEST_F(EdlOpen, WhatCouldNotBeImportedIsToldInOneBoxAfterTheMissingMedia)
{
    const std::wstring list = Write(L"dailies.edl", L"TITLE: DAILIES\r\n"
                                                    L"FCM: NON-DROP FRAME\r\n"
                                                    L"001  TONE    A  C  00:00:00:00 00:00:02:00 01:00:00:00 01:00:02:00\r\n"
                                                    L"* FROM CLIP NAME: tone.wav\r\n"
                                                    L"002  NOSUCH  V  C  00:00:00:00 00:00:01:00 01:00:02:00 01:00:03:00\r\n"
                                                    L"GPI  GPI-T PULSE 001 RI +00:00:15:00\r\n");
    Frame_SetErrorBoxHook(nullptr);
    g_BoxTexts.clear();
    PFNNKMSGBOXHOOK old = NkMsgBoxSetNoUIHook(CaptureBox);
    NKRESULT hr;
    int offered = 0;
    {
        // The reel that matches no file is offered; the user leaves all missing files offline.
        CAnswerDialog user(IDC_MM_PATH, IDC_MM_IGNOREALL);
        hr = Cmd_OpenPath(list.c_str());
        offered = user.answered();
    }
    NkMsgBoxSetNoUIHook(old);
    FrameTest::InstallBoxHooks();
    EXPECT_EQ(NK_S_EDLLINES, hr);
    EXPECT_EQ(1, offered) << "the missing-media dialog, once";
    ASSERT_EQ(1u, g_BoxTexts.size()) << "one box";
    const std::wstring& box = g_BoxTexts[0];
    EXPECT_NE(std::wstring::npos, box.find(L"Unable to parse line #6")) << edltest::Narrow(box);
    EXPECT_NE(std::wstring::npos, box.find(dir_.Path(L"NOSUCH"))) << "the reel's media, left offline";
    EXPECT_NE(std::wstring::npos, box.find(L"dailies.edl"));
    const std::vector<std::string> expected = {"V1 60+30 NOSUCH 0+30", "A0 0+60 tone.wav 0+60"};
    std::vector<std::string> events = Events();
    std::sort(events.begin(), events.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, events);
}

TEST_F(EdlOpen, GarbageThatLooksLikeAListIsToldInOneBoxEachTime)
{
    // Random bytes behind the marks that make a file sniff as each kind of list.
    const char* const marks[] = {"\"ID\";\"Track\"\r\n", "TITLE: X\r\nREEL UND", "TITLE: X\r\n",
                                 "EDT   REL   MODE  TYP P S  T     P-VTR IN    P-VTR OUT   R-VTR IN    R-VTR OUT\r\n",
                                 "EDT REL MODE  TYP P S   T     P-VTR IN     P-VTR OUT    R-VTR IN     R-VTR OUT\r\n"};
    std::mt19937 random(4747);
    CAnswerDialog user(IDC_MM_PATH, IDC_MM_IGNOREALL);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = marks[round % 5];
        bytes.resize(bytes.size() + 200 + random() % 6000);
        for (size_t i = std::string(marks[round % 5]).size(); i < bytes.size(); ++i) {
            // Text-like noise with line ends, digits and colons, so that some lines nearly read.
            const uint32_t r = random() % 100;
            bytes[i] = static_cast<char>(r < 8 ? '\n' : r < 40 ? '0' + random() % 10 : r < 50 ? ':' : r < 60 ? ' '
                                         : static_cast<char>(random()));
        }
        const std::wstring path = dir_.Path(L"noise.edl");
        fixtures::WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        s_Boxes.clear();
        PFNNKMSGBOXHOOK old = NkMsgBoxSetNoUIHook(CaptureBox);
        g_BoxTexts.clear();
        const NKRESULT hr = Cmd_ReportFailure(Cmd_OpenPath(path.c_str()), FILECTX_OPEN, path.c_str());
        NkMsgBoxSetNoUIHook(old);
        // What could not be read is named: in one box, whether the rest imported or nothing did.
        EXPECT_EQ(1u, s_Boxes.size() + g_BoxTexts.size()) << std::hex << hr;
        for (int32_t i = 0; i < Project_GetTracks(project_)->nCount; ++i)
            EXPECT_TRUE(Track_IsSorted(static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[i]));
    }
}

TEST_F(EdlOpen, TheCommandLineOpensAListIntoTheProjectAndSavesIt)
{
    const std::wstring list = Write(L"dailies.edl", L"TITLE: DAILIES\r\n"
                                                    L"001  TONE  A  C  00:00:01:00 00:00:03:00 01:00:00:00 01:00:02:00\r\n"
                                                    L"* FROM CLIP NAME: tone.wav\r\n"
                                                    L"002  TONE  A2 C  00:00:00:00 00:00:01:00 01:00:04:00 01:00:05:00\r\n"
                                                    L"* FROM CLIP NAME: tone.wav\r\n");
    const std::wstring saved = dir_.Path(L"dailies.tov");
    const std::wstring line = L"\"" + list + L"\" /SAVEAS \"" + saved + L"\"";
    ASSERT_EQ(NK_S_OK, CmdLine_RunText(line.c_str(), 0));
    Flush();
    // The second edit starts after the first ends: it stays on the first's track.
    const std::vector<std::string> expected = {"A0 0+60 tone.wav 30+60", "A0 120+30 tone.wav 0+30"};
    EXPECT_EQ(expected, Events());
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_EQ(0, _wcsicmp(saved.c_str(), g_CurrentProject->szPath)) << "saved under the new name";
    EXPECT_GT(fixtures::ReadBytes(saved).size(), 0u);
}

} // namespace
