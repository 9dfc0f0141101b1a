// The Project Properties sheet driven as a user drives it: pages chosen, controls set, Apply, OK
// and Cancel pressed; what reaches the project, and the one undo step an opening makes.
#include "undo_harness.h"

#include <commctrl.h>
#include <wchar.h>

#include <functional>

#include "model/app_state.h"
#include "model/project_summary.h"
#include "persist/project_props.h"
#include "persist/undo_ids.h"
#include "resources/persist_res.h"
#include "thread_dialog.h"

using namespace undotest;

namespace {

std::function<void(HWND)> s_Act;
bool s_Acted = false;

void CALLBACK Drive(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND sheet = testdlg::FindThreadDialog(L"Project Properties");
    if (!sheet)
        return;
    KillTimer(nullptr, id);
    s_Acted = true;
    s_Act(sheet);
}

// Opens the sheet on the page and runs the action on it once it shows; the sheet's answer.
int WithSheet(tPROJECT* p, int page, std::function<void(HWND)> act)
{
    s_Act = std::move(act);
    s_Acted = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, Drive);
    const int result = ProjectProps_Show(nullptr, page, nullptr, p);
    KillTimer(nullptr, timer);
    return result;
}

HWND Page(HWND sheet)
{
    return PropSheet_GetCurrentPageHwnd(sheet);
}

// Shows the page (by its position in the sheet) and answers its window.
HWND GoTo(HWND sheet, int index)
{
    PropSheet_SetCurSel(sheet, nullptr, index);
    return Page(sheet);
}

void Choose(HWND page, int id, int item)
{
    HWND combo = GetDlgItem(page, id);
    SendMessageW(combo, CB_SETCURSEL, item, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void Click(HWND page, int id, bool on)
{
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}

uint32_t UndoCount(tPROJECT* p)
{
    return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(p)));
}

const uint32_t kTitle = SUMMARY_ID('I', 'N', 'A', 'M');
const uint32_t kArtist = SUMMARY_ID('I', 'A', 'R', 'T');

class ProjectPropsTest : public UndoTest {
protected:
    void SetUp() override
    {
        UndoTest::SetUp();
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
    }
};

} // namespace

TEST(ProjectAudioRules, TypedValuesAreClampedToTheirRanges)
{
    struct {
        int64_t typed;
        uint32_t rate;
        int32_t cutoff;
        int32_t buses;
    } const cases[] = {
        {1000, 2000, 240, 26}, {-5, 2000, 20, 0}, {0, 2000, 20, 0}, {120, 2000, 120, 26},
        {48000, 48000, 240, 26}, {999999, 192000, 240, 26}, {5, 2000, 20, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rate, ProjectAudio_ClampRate(c.typed)) << c.typed;
        EXPECT_EQ(c.cutoff, ProjectAudio_ClampCutoff(c.typed)) << c.typed;
        EXPECT_EQ(c.buses, ProjectAudio_ClampBusCount(c.typed)) << c.typed;
    }
}

TEST_F(ProjectPropsTest, AudioAndSummaryPagesApplyAsOneUndoStep)
{
    tPROJECT* p = NewProject();
    const uint32_t rate = p->audio.dwSampleRate;
    UndoCase c = {"properties", EDITKIND_PROJECTPROPERTIES, [&](tPROJECT* p) {
        bool applyOn = false, lowPassOn = true;
        const int result = WithSheet(p, PROPSPAGE_AUDIO, [&](HWND sheet) {
            HWND page = Page(sheet);
            ASSERT_TRUE(GetDlgItem(page, IDC_PP_RATE)) << "opens on the Audio page";
            lowPassOn = IsWindowEnabled(GetDlgItem(page, IDC_PP_LOWPASS));
            SetDlgItemTextW(page, IDC_PP_RATE, L"1000");   // below the lowest rate
            Choose(page, IDC_PP_BITS, 2);                  // 24
            Choose(page, IDC_PP_RESAMPLE, 2);              // Best
            Choose(page, IDC_PP_MASTERMODE, 1);            // 5.1
            Click(page, IDC_PP_LOWPASS, true);
            SetDlgItemTextW(page, IDC_PP_CUTOFF, L"300");
            applyOn = IsWindowEnabled(GetDlgItem(sheet, 0x3021));
            PropSheet_PressButton(sheet, PSBTN_APPLYNOW);
            HWND summary = GoTo(sheet, 1);
            ASSERT_TRUE(GetDlgItem(summary, IDC_PP_TITLE));
            SetDlgItemTextW(summary, IDC_PP_TITLE, L"Harbour Lights");
            SetDlgItemTextW(summary, IDC_PP_ARTIST, L"The Quay");
            PropSheet_PressButton(sheet, PSBTN_OK);
        });
        EXPECT_TRUE(s_Acted);
        EXPECT_EQ(1, result);
        EXPECT_FALSE(lowPassOn) << "the LFE filter is for surround projects only";
        EXPECT_TRUE(applyOn) << "a change enables Apply";
    }};
    c.ownTransaction = true;
    ExpectUndoRedo(p, c);
    ASSERT_EQ(NK_S_OK, Undo(p));
    EXPECT_EQ(rate, p->audio.dwSampleRate);
    EXPECT_EQ(1, p->audio.nMasterMode);
    EXPECT_EQ(nullptr, Summary_GetItem(Project_GetSummary(p), kTitle));
    ASSERT_EQ(NK_S_OK, Redo(p));
    EXPECT_EQ(2000u, p->audio.dwSampleRate);
    EXPECT_EQ(24u, p->audio.dwBitsPerSample);
    EXPECT_EQ(2, p->audio.nMasterMode);
    EXPECT_EQ(6u, p->audio.dwMasterChannels);
    EXPECT_EQ(2, Project_GetResampleQuality(p));
    EXPECT_EQ(1, Project_GetLowPassSettings(p)->bEnabled);
    EXPECT_EQ(240, Project_GetLowPassSettings(p)->nCutoffHz);
    EXPECT_STREQ(L"Harbour Lights", Summary_GetItem(Project_GetSummary(p), kTitle));
    EXPECT_STREQ(L"The Quay", Summary_GetItem(Project_GetSummary(p), kArtist));
    wchar_t text[128] = L"";
    UndoStack_GetTopDescription(UndoBuffer_GetUndoStack(Project_GetUndoManager(p)), 0, text, 128);
    EXPECT_NE(nullptr, wcsstr(text, L"Project Properties Change")) << text;
    Project_Destroy(p);
}

TEST_F(ProjectPropsTest, CancelAndUnchangedOkLeaveTheProjectAsItWas)
{
    tPROJECT* p = NewProject();
    const std::vector<uint8_t> before = SavedImage(p, m_save);
    const uint32_t undo = UndoCount(p);
    // Cancel after changes on two pages.
    int result = WithSheet(p, PROPSPAGE_SUMMARY, [&](HWND sheet) {
        HWND summary = Page(sheet);
        ASSERT_TRUE(GetDlgItem(summary, IDC_PP_TITLE)) << "opens on the Summary page";
        SetDlgItemTextW(summary, IDC_PP_TITLE, L"Never kept");
        HWND audio = GoTo(sheet, 0);
        Choose(audio, IDC_PP_BITS, 0);
        SetDlgItemTextW(audio, IDC_PP_BUSCOUNT, L"7");
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_TRUE(s_Acted);
    EXPECT_EQ(0, result);
    EXPECT_EQ(undo, UndoCount(p));
    EXPECT_EQ(before, SavedImage(p, m_save));
    // OK with nothing changed: nothing applied, no undo step, not modified.
    const int32_t modified = UndoBuffer_GetModifiedCount(Project_GetUndoManager(p));
    result = WithSheet(p, 0, [&](HWND sheet) { PropSheet_PressButton(sheet, PSBTN_OK); });
    EXPECT_TRUE(s_Acted);
    EXPECT_EQ(0, result);
    EXPECT_EQ(undo, UndoCount(p));
    EXPECT_EQ(modified, UndoBuffer_GetModifiedCount(Project_GetUndoManager(p)));
    EXPECT_EQ(before, SavedImage(p, m_save));
    Project_Destroy(p);
}

TEST_F(ProjectPropsTest, BusCountChangeIsUndoneWithTheTracks)
{
    tPROJECT* p = NewProject();
    const int32_t buses = p->audio.nBusCount;
    UndoCase c = {"bus count", EDITKIND_PROJECTPROPERTIES, [&](tPROJECT* p) {
        const int result = WithSheet(p, PROPSPAGE_AUDIO, [&](HWND sheet) {
            HWND page = Page(sheet);
            SetDlgItemTextW(page, IDC_PP_BUSCOUNT, L"3");
            PropSheet_PressButton(sheet, PSBTN_APPLYNOW);
            SetDlgItemTextW(page, IDC_PP_BUSCOUNT, L"90");  // beyond the most buses
            PropSheet_PressButton(sheet, PSBTN_OK);
        });
        EXPECT_EQ(1, result);
        EXPECT_EQ(ProjectAudio_ClampBusCount(90), p->audio.nBusCount);
    }};
    c.ownTransaction = true;
    c.state = [](tPROJECT* p) {
        const int32_t n = p->audio.nBusCount;
        return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n + 1));
    };
    ExpectUndoRedo(p, c);
    ASSERT_EQ(NK_S_OK, Undo(p));
    EXPECT_EQ(buses, p->audio.nBusCount);
    Project_Destroy(p);
}

TEST_F(ProjectPropsTest, RefusedWhileRecording)
{
    tPROJECT* p = NewProject();
    g_AppFlags |= APPF_RECORDING;
    s_Acted = false;
    EXPECT_EQ(0, ProjectProps_Show(nullptr, 0, nullptr, p));
    g_AppFlags &= ~APPF_RECORDING;
    EXPECT_FALSE(s_Acted);
    EXPECT_FALSE(ProjectProps_IsOpen());
    Project_Destroy(p);
}
