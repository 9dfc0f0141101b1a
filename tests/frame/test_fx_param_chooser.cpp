// The FX Automation Chooser driven as a user would (tabs clicked, check boxes clicked and toggled
// with the space bar, the question before an envelope is deleted answered), what OK, Cancel and
// undo leave of the effect envelopes, and the FX button's drop-down that leads to it.
#include "bus_rows_fixture.h"

#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editing/event_menu.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/bus_routing.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/fx_envelope_filter.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkmetric.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/catalog/plugin_catalog.h"
#include "resources/command_ids.h"
#include "resources/tracks_res.h"
#include "timeline/trackview.h"
#include "tracks/fx_button.h"
#include "tracks/header_layout.h"
#include "tracks/fx_param_chooser.h"
#include "view_picture.h"

namespace {

const int32_t K = ENVKIND_PLUGIN_FIRST;
const wchar_t kTitle[] = L"FX Automation Chooser";

// The calling thread's visible dialog box whose caption starts with the text.
struct tFIND {
    const wchar_t* prefix;
    HWND found;
};

BOOL CALLBACK FindProc(HWND window, LPARAM param)
{
    auto* f = reinterpret_cast<tFIND*>(param);
    wchar_t name[16], caption[128];
    if (!IsWindowVisible(window) || !GetClassNameW(window, name, 16) || wcscmp(name, L"#32770") != 0
        || !GetWindowTextW(window, caption, 128) || wcsncmp(caption, f->prefix, wcslen(f->prefix)) != 0)
        return TRUE;
    f->found = window;
    return FALSE;
}

HWND FindDialog(const wchar_t* prefix)
{
    tFIND f = {prefix, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

HWND Chooser()
{
    return FindDialog(kTitle);
}

// The question before a cleared parameter's envelope goes.
HWND Question()
{
    HWND d = FindDialog(L"Tovin");
    return d && GetDlgItem(d, IDC_FXPC_DONTASK) ? d : nullptr;
}

std::wstring Text(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

// Steps run one after the other from a timer while the modal dialogs run; each answers whether it
// was done (a step waits for its window). Steps never block: what opens another dialog is posted.
// A script that stalls closes every dialog it left open, so that no test ends inside one.
std::vector<std::function<bool()>> s_Steps;
size_t s_Next;
DWORD s_LastProgress;
bool s_Stalled;

UINT_PTR s_Timer;
// How long a step may wait for its window (a loaded machine is slow to show one).
constexpr DWORD kStallMs = 30000;

void CALLBACK Drive(HWND, UINT, UINT_PTR, DWORD)
{
    if (!s_Stalled && s_Next < s_Steps.size()) {
        if (s_Steps[s_Next]()) {
            s_LastProgress = GetTickCount();
            // Done: the timer only watches from here, seldom enough to let message pumps go quiet.
            if (++s_Next == s_Steps.size()) {
                KillTimer(nullptr, s_Timer);
                s_Timer = SetTimer(nullptr, 0, 1000, Drive);
            }
        } else if (GetTickCount() - s_LastProgress > kStallMs) {
            s_Stalled = true;
        }
        return;
    }
    if (!s_Stalled && GetTickCount() - s_LastProgress > kStallMs)
        s_Stalled = true;
    if (!s_Stalled)
        return;
    if (HWND q = Question())
        PostMessageW(q, WM_COMMAND, IDNO, 0);
    else if (HWND c = Chooser())
        PostMessageW(c, WM_COMMAND, IDCANCEL, 0);
}

// Runs the call with the steps done on its dialogs.
template <class F> auto WithSteps(std::vector<std::function<bool()>> steps, F call)
{
    s_Steps = std::move(steps);
    s_Next = 0;
    s_LastProgress = GetTickCount();
    s_Stalled = false;
    s_Timer = SetTimer(nullptr, 0, 20, Drive);
    auto result = call();
    KillTimer(nullptr, s_Timer);
    EXPECT_FALSE(s_Stalled) << "a step waited for a window that never came (step " << s_Next << ")";
    EXPECT_EQ(s_Steps.size(), s_Next);
    s_Steps.clear();
    return result;
}

HWND List(HWND d) { return GetDlgItem(d, IDC_FXPC_LIST); }
HWND Tabs(HWND d) { return GetDlgItem(d, IDC_FXPC_TABS); }

std::vector<std::wstring> Rows(HWND d)
{
    std::vector<std::wstring> rows;
    HWND list = List(d);
    for (int i = 0; i < ListView_GetItemCount(list); ++i) {
        wchar_t text[64] = L"";
        ListView_GetItemText(list, i, 0, text, 64);
        rows.push_back(std::wstring(ListView_GetCheckState(list, i) ? L"[x] " : L"[ ] ") + text);
    }
    return rows;
}

std::vector<std::wstring> TabTexts(HWND d)
{
    std::vector<std::wstring> tabs;
    for (int i = 0; i < TabCtrl_GetItemCount(Tabs(d)); ++i) {
        wchar_t text[64] = L"";
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(Tabs(d), TCM_GETITEMW, (WPARAM)i, reinterpret_cast<LPARAM>(&item));
        tabs.push_back(text);
    }
    return tabs;
}

void ClickAt(HWND window, int x, int y)
{
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// A click on a row's check box, found where the list says its state image lies.
bool ClickCheck(HWND d, int row)
{
    HWND list = List(d);
    RECT r = {};
    if (!ListView_GetItemRect(list, row, &r, LVIR_BOUNDS))
        return false;
    for (int x = r.left; x < r.right; ++x) {
        LVHITTESTINFO hit = {};
        hit.pt = {x, (r.top + r.bottom) / 2};
        if (ListView_HitTest(list, &hit) == row && (hit.flags & LVHT_ONITEMSTATEICON)) {
            ClickAt(list, hit.pt.x, hit.pt.y);
            return true;
        }
    }
    ADD_FAILURE() << "no check box on row " << row;
    return false;
}

// The space bar on a row of the list.
void SpaceOn(HWND d, int row)
{
    HWND list = List(d);
    ListView_SetItemState(list, row, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(list, WM_KEYUP, VK_SPACE, 0);
}

void ClickTab(HWND d, int tab)
{
    RECT r = {};
    TabCtrl_GetItemRect(Tabs(d), tab, &r);
    ClickAt(Tabs(d), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void Press(HWND d, int id)
{
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
}

// A picture of a dialog as the screen shows it, for the documentation (a PNG at the path the
// environment variable names).
void Picture(HWND d, const char* variable)
{
    RedrawWindow(d, nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW);
    frametest::WriteWindowShot(d, variable);
}

// A step that acts once the chooser shows.
std::function<bool()> OnChooser(std::function<void(HWND)> act)
{
    return [act]() {
        HWND d = Chooser();
        if (!d)
            return false;
        act(d);
        return true;
    };
}

// A step that presses the button once the chooser shows the item checked.
std::function<bool()> PressWhenChecked(int item, int button)
{
    return [=]() {
        HWND d = Chooser();
        if (!d || !ListView_GetCheckState(List(d), item))
            return false;
        Press(d, button);
        return true;
    };
}

// A step that answers the question (after looking at it) once it shows; each question is answered
// once, though it may show a moment after the answer.
HWND s_Answered;

std::function<bool()> Answer(int button, bool dontAsk, std::wstring* text = nullptr)
{
    return [=]() {
        HWND q = Question();
        if (!q || q == s_Answered)
            return false;
        s_Answered = q;
        if (text)
            *text = Text(GetDlgItem(q, IDC_FXPC_WARNTEXT));
        if (dontAsk)
            CheckDlgButton(q, IDC_FXPC_DONTASK, BST_CHECKED);
        Press(q, button);
        return true;
    };
}

class FxParamChooser : public BusRowsFrame {
protected:
    void SetUp() override
    {
        BusRowsFrame::SetUp();
        CoInitialize(nullptr);
        // A plug-in store of the test's own keeps the dialog's size.
        previousStore_ = PlugInStore_Get();
        NkMetric_DeleteStore(L"Tovin Tests", 0x5000086, L"FX Chooser");
        ASSERT_EQ(0, NkMetric_Open(&store_, L"Tovin Tests", 0x5000086, L"FX Chooser"));
        PlugInStore_Set(store_);
        if (!PlugInLists_GetAudio())
            EnumeratePlugIns();
        ASSERT_EQ(NK_S_OK, Track_Create(&track_, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
        track_->nHeight = 60;
        Flush();
    }

    void TearDown() override
    {
        g_TrackViewTrackPopup = nullptr;
        g_Prefs.noWarnFxAutomationDisable = 0;
        PlugInStore_Set(previousStore_);
        NkMetric_Close(store_);
        NkMetric_DeleteStore(L"Tovin Tests", 0x5000086, L"FX Chooser");
        BusRowsFrame::TearDown();
        CoUninitialize();
    }

    tENVELOPESET* Set() { return &track_->envelopes; }

    // An envelope of an effect parameter as the chooser makes them, with a point at 1 s.
    void Automate(tENVELOPESET* set, int32_t kind, int32_t effect, uint32_t param, float minimum, float maximum)
    {
        CProjectLock lock(project_, 1);
        const float range[3] = {minimum, maximum, minimum};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_AddFxParamEnvelope(project_, set, kind, param, range, effect, GUID{}, minimum));
        tENVELOPE* e = EnvelopeSet_Find(set, kind);
        Envelope_InsertPoint(set, e, 10000000, maximum, 0);
    }

    // The set's effect envelopes as "kind: effect/param (points)".
    std::vector<std::wstring> Envelopes(tENVELOPESET* set)
    {
        std::vector<std::wstring> out;
        CProjectLock lock(project_, 0);
        for (int32_t kind = ENVKIND_PLUGIN_FIRST; kind <= ENVKIND_PLUGIN_LAST; ++kind)
            if (const tENVELOPE* e = EnvelopeSet_Find(set, kind))
                out.push_back(std::to_wstring(kind) + L": " + std::to_wstring(e->nEffectId) + L"/" +
                              std::to_wstring(e->dwParamIndex) + L" (" + std::to_wstring(Envelope_GetCount(e)) +
                              L")");
        return out;
    }

    tTRACK* FirstTrack()
    {
        tNKLIST* tracks = Project_GetTracks(project_);
        return tracks && tracks->nCount > 0 ? static_cast<tTRACK**>(tracks->pItems)[0] : nullptr;
    }

    uint32_t UndoCount()
    {
        return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)));
    }

    NKRESULT Undo(int command)
    {
        return UndoHistory_Run(project_, command, 1, nullptr, nullptr, nullptr, nullptr);
    }

    NKRESULT Run(int32_t tab = 0)
    {
        return FxParamChooser_RunForTrack(frame_, track_, Set(), tab);
    }

    tTRACK* track_ = nullptr;
    HNKMETRIC store_ = nullptr;
    HNKMETRIC previousStore_ = nullptr;
};

TEST_F(FxParamChooser, OkMakesClearsAndNumbersTheEnvelopesAsOneUndoStep)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track_, CLSID_NkEqPlugIn));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track_, CLSID_NkDelayPlugIn));
    // The equaliser's High and the delay's time are automated, under kinds a chain change left apart;
    // only the first shows.
    Automate(Set(), K + 4, 0, 2, -24.0f, 24.0f);
    Automate(Set(), K + 1, 1, 0, 1.0f, 2000.0f);
    {
        CProjectLock lock(project_, 1);
        EnvelopeSet_SetFxFilter(Set(), K + 4);
    }
    TrackFx_GetAt(track_, 1)->pPlugIn->SetParamValue(2, 0.7f);
    const std::vector<std::wstring> before = Envelopes(Set());
    const uint32_t undo = UndoCount();

    std::wstring caption, question;
    std::vector<std::wstring> tabs, first, second, afterClicks;
    bool hint = false, noHint = true, okFocused = false;
    const NKRESULT r = WithSteps(
        {
            OnChooser([&](HWND d) {
                caption = Text(d);
                tabs = TabTexts(d);
                first = Rows(d);
                hint = IsWindowVisible(GetDlgItem(d, IDC_FXPC_HINT)) != 0;
                noHint = IsWindowVisible(GetDlgItem(d, IDC_FXPC_NOAUTOMATION)) != 0;
                okFocused = GetFocus() == GetDlgItem(d, IDC_FXPC_OK);
                ClickCheck(d, 0);   // Low
            }),
            [&]() {
                HWND d = Chooser();
                if (!d || !ListView_GetCheckState(List(d), 0))
                    return false;
                ClickTab(d, 1);
                second = Rows(d);
                SpaceOn(d, 0);   // Delay: asks first
                return true;
            },
            Answer(IDYES, false, &question),
            [&]() {
                HWND d = Chooser();
                if (!d || ListView_GetCheckState(List(d), 0))
                    return false;
                ClickCheck(d, 2);   // Mix
                return true;
            },
            [&]() {
                HWND d = Chooser();
                if (!d || !ListView_GetCheckState(List(d), 2))
                    return false;
                afterClicks = Rows(d);
                if (std::getenv("TOVIN_FXCHOOSER_SHOT"))
                    Picture(d, "TOVIN_FXCHOOSER_SHOT");
                Press(d, IDC_FXPC_OK);
                return true;
            },
        },
        [&] { return Run(); });
    EXPECT_EQ(NK_S_OK, r);
    EXPECT_EQ(L"FX Automation Chooser - Track 1", caption);
    EXPECT_EQ((std::vector<std::wstring>{L"Tovin 3-Band EQ", L"Tovin Delay"}), tabs);
    EXPECT_EQ((std::vector<std::wstring>{L"[ ] Low", L"[ ] Mid", L"[x] High"}), first);
    EXPECT_EQ((std::vector<std::wstring>{L"[x] Delay", L"[ ] Feedback", L"[ ] Mix"}), second);
    EXPECT_EQ((std::vector<std::wstring>{L"[ ] Delay", L"[ ] Feedback", L"[x] Mix"}), afterClicks);
    EXPECT_TRUE(hint);
    EXPECT_FALSE(noHint);
    EXPECT_TRUE(okFocused);
    EXPECT_NE(std::wstring::npos, question.find(L"'Delay' automation envelope")) << question;
    EXPECT_NE(std::wstring::npos, question.find(L"Do you want to continue?")) << question;
    // Low is new, High keeps its points under the next kind, the delay time's envelope is gone and
    // Mix starts at the plug-in's value; all of them show.
    EXPECT_EQ((std::vector<std::wstring>{L"301: 0/0 (1)", L"302: 0/2 (2)", L"303: 1/2 (1)"}), Envelopes(Set()));
    {
        CProjectLock lock(project_, 0);
        EXPECT_FLOAT_EQ(0.7f, (float)Envelope_GetValueAt(EnvelopeSet_Find(Set(), K + 2), 0, -1));
        EXPECT_EQ(FXFILTER_ALL, EnvelopeSet_GetFxFilter(Set()));
    }
    ASSERT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(EDITKIND_TRACKFXAUTOMATION, [&] {
        int32_t kind = 0;
        UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), &kind);
        return kind;
    }());
    // Undo and redo read the track back whole: it is found again each time.
    ASSERT_EQ(NK_S_OK, Undo(UNDOCMD_UNDO));
    track_ = FirstTrack();
    EXPECT_EQ(before, Envelopes(Set()));
    ASSERT_EQ(NK_S_OK, Undo(UNDOCMD_REDO));
    track_ = FirstTrack();
    EXPECT_EQ((std::vector<std::wstring>{L"301: 0/0 (1)", L"302: 0/2 (2)", L"303: 1/2 (1)"}), Envelopes(Set()));
}

TEST_F(FxParamChooser, CancelAndEscapeLeaveTheEnvelopesAsTheyWere)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track_, CLSID_NkEqPlugIn));
    Automate(Set(), K + 3, 0, 1, -24.0f, 24.0f);
    {
        CProjectLock lock(project_, 1);
        EnvelopeSet_SetFxFilter(Set(), FXFILTER_NONE);
    }
    const std::vector<std::wstring> before = Envelopes(Set());
    const uint32_t undo = UndoCount();
    for (int how : {IDC_FXPC_CANCEL, IDCANCEL}) {
        SCOPED_TRACE(how);
        const NKRESULT r = WithSteps(
            {
                OnChooser([&](HWND d) {
                    ClickCheck(d, 0);
                    ClickCheck(d, 2);
                }),
                PressWhenChecked(2, how),
            },
            [&] { return Run(); });
        EXPECT_EQ(NK_S_FALSE, r);
        EXPECT_EQ(before, Envelopes(Set()));
        CProjectLock lock(project_, 0);
        EXPECT_EQ(FXFILTER_NONE, EnvelopeSet_GetFxFilter(Set()));
    }
    EXPECT_EQ(undo, UndoCount());
}

// An effect envelope of no listed parameter (its plug-in gone from the chain) keeps its kind: the
// numbering passes over it, and new envelopes are made only while kinds are left.
TEST_F(FxParamChooser, EnvelopesItDoesNotListKeepTheirKinds)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track_, CLSID_NkEqPlugIn));
    Automate(Set(), K, 5, 0, 0.0f, 1.0f);
    auto checkLowAndMid = [&]() {
        return WithSteps({OnChooser([](HWND d) {
                              ClickCheck(d, 0);
                              ClickCheck(d, 1);
                          }),
                          PressWhenChecked(1, IDC_FXPC_OK)},
                         [&] { return Run(); });
    };
    EXPECT_EQ(NK_S_OK, checkLowAndMid());
    EXPECT_EQ((std::vector<std::wstring>{L"301: 5/0 (2)", L"302: 0/0 (1)", L"303: 0/1 (1)"}), Envelopes(Set()));
    // Every kind but the last held by envelopes of other plug-ins: Low gets the last one, Mid none.
    {
        CProjectLock lock(project_, 1);
        EnvelopeSet_RemoveKind(Set(), nullptr, K + 1);
        EnvelopeSet_RemoveKind(Set(), nullptr, K + 2);
    }
    for (int32_t kind = K + 1; kind < ENVKIND_PLUGIN_LAST; ++kind)
        Automate(Set(), kind, 6, (uint32_t)kind, 0.0f, 1.0f);
    EXPECT_EQ(NK_S_OK, checkLowAndMid());
    const std::vector<std::wstring> all = Envelopes(Set());
    ASSERT_EQ(100u, all.size());
    EXPECT_EQ(L"400: 0/0 (1)", all.back());
}

// A missing plug-in keeps its place in the chain with a tab of its own, which says it has nothing to
// automate; the run starts on the tab asked for.
TEST_F(FxParamChooser, OpensOnTheTabAskedForAndExplainsAPlugInWithoutParameters)
{
    // A block of a plug-in no list holds: the entry stays, missing.
    uint8_t block[38] = {};
    const uint32_t size = 30;
    memcpy(block + 4, &size, 4);
    const GUID unknown = {0x1234abcd, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    memcpy(block + 12, &unknown, 16);
    wchar_t name[64];
    TrackFx_AppendBlock(track_, block, sizeof(block), name, 64);
    ASSERT_EQ(1, TrackFx_GetCount(track_));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track_, CLSID_NkGainPlugIn));
    int current = -1;
    std::vector<std::wstring> tabs, gainRows;
    bool hint = true, noHint = false, list = true, selectAll = true;
    const NKRESULT r = WithSteps(
        {
            OnChooser([&](HWND d) {
                current = TabCtrl_GetCurSel(Tabs(d));
                tabs = TabTexts(d);
                gainRows = Rows(d);
                ClickTab(d, 0);
                hint = IsWindowVisible(GetDlgItem(d, IDC_FXPC_HINT)) != 0;
                noHint = IsWindowVisible(GetDlgItem(d, IDC_FXPC_NOAUTOMATION)) != 0;
                list = IsWindowVisible(List(d)) != 0;
                selectAll = IsWindowEnabled(GetDlgItem(d, IDC_FXPC_SELECTALL)) != 0;
                Press(d, IDC_FXPC_CANCEL);
            }),
        },
        [&] { return Run(1); });
    EXPECT_EQ(NK_S_FALSE, r);
    EXPECT_EQ(1, current);
    EXPECT_EQ((std::vector<std::wstring>{L"(Unregistered)", L"Tovin Gain"}), tabs);
    EXPECT_EQ((std::vector<std::wstring>{L"[ ] Gain"}), gainRows);
    EXPECT_FALSE(hint);
    EXPECT_TRUE(noHint);
    EXPECT_FALSE(list);
    EXPECT_FALSE(selectAll);
}

// Select None asks once for each automated parameter and clears those answered Yes; "Do not show
// this message again" answered once stops the questions.
TEST_F(FxParamChooser, SelectNoneAsksForEachAutomatedParameter)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track_, CLSID_NkEqPlugIn));
    const struct {
        const char* what;
        std::vector<int> answers;
        bool dontAsk;
        std::vector<std::wstring> rows;
        uint32_t preference;
    } cases[] = {
        {"each asked", {IDYES, IDNO, IDYES}, false, {L"[ ] Low", L"[x] Mid", L"[ ] High"}, 0},
        {"asked no more", {IDYES}, true, {L"[ ] Low", L"[ ] Mid", L"[ ] High"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_Prefs.noWarnFxAutomationDisable = 0;
        for (uint32_t p = 0; p < 3; ++p)
            if (!EnvelopeSet_Find(Set(), K + (int32_t)p))
                Automate(Set(), K + (int32_t)p, 0, p, -24.0f, 24.0f);
        std::vector<std::function<bool()>> steps = {OnChooser([](HWND d) { Press(d, IDC_FXPC_SELECTNONE); })};
        for (int answer : c.answers)
            steps.push_back(Answer(answer, c.dontAsk));
        std::vector<std::wstring> rows;
        steps.push_back([&]() {
            HWND d = Chooser();
            if (!d || Question() || IsWindowEnabled(d) == FALSE)
                return false;
            rows = Rows(d);
            rows = Rows(d);
            Press(d, IDC_FXPC_CANCEL);
            return true;
        });
        EXPECT_EQ(NK_S_FALSE, WithSteps(steps, [&] { return Run(); }));
        EXPECT_EQ(c.rows, rows);
        EXPECT_EQ(c.preference, g_Prefs.noWarnFxAutomationDisable);
    }
}

TEST_F(FxParamChooser, ReopensWithTheSizeItHadWhenItClosed)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track_, CLSID_NkGainPlugIn));
    RECT first = {}, second = {};
    WithSteps({OnChooser([&](HWND d) {
                  GetWindowRect(d, &first);
                  SetWindowPos(d, nullptr, 0, 0, 600, 420, SWP_NOMOVE | SWP_NOZORDER);
                  Press(d, IDC_FXPC_CANCEL);
              })},
              [&] { return Run(); });
    WithSteps({OnChooser([&](HWND d) {
                  GetWindowRect(d, &second);
                  Press(d, IDC_FXPC_CANCEL);
              })},
              [&] { return Run(); });
    EXPECT_GE(first.right - first.left, 512) << "at first half the frame, at least 512";
    EXPECT_GE(first.bottom - first.top, 256);
    EXPECT_EQ(600, second.right - second.left);
    EXPECT_EQ(420, second.bottom - second.top);
}

// A bus's chooser reads the plug-ins of the strip's graph in graph order and keeps the envelopes in
// the bus row; the bus header command opens it.
TEST_F(FxParamChooser, TheBusCommandChoosesAmongTheStripsPlugIns)
{
    InstallEngineHooks();
    tMIXERSTRIP* bus = BusTrack_GetStripForRow(project_, 2, 1);
    ASSERT_NE(nullptr, bus);
    CBusTrackRow* row = BusTrackRow_Get(bus);
    ASSERT_NE(nullptr, row);
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project_, bus, CLSID_NkGainPlugIn, -1, 0, 0));
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project_, bus, CLSID_NkEqPlugIn, -1, 0, 0));
    std::vector<std::wstring> tabs;
    std::wstring caption;
    const int32_t r = WithSteps(
        {
            OnChooser([&](HWND d) {
                caption = Text(d);
                tabs = TabTexts(d);
                ClickTab(d, 1);
                SpaceOn(d, 1);   // Mid
            }),
            PressWhenChecked(1, IDC_FXPC_OK),
        },
        [&] { return BusTrack_HeaderCommand(View(), nullptr, BUSCMD_FXAUTOMATION, 0, bus); });
    EXPECT_EQ(0, r);
    wchar_t name[64] = {};
    BusModel_GetStripName(project_, bus->nKind, bus->nIndex, name, 64);
    EXPECT_EQ(std::wstring(kTitle) + L" - " + name, caption);
    EXPECT_EQ((std::vector<std::wstring>{L"Tovin Gain", L"Tovin 3-Band EQ"}), tabs);
    EXPECT_EQ((std::vector<std::wstring>{L"301: 1/1 (1)"}), Envelopes(&row->m_envelopes));
    // The timeline's command goes to the focused bus row; the gain's tab shows first.
    BusTrack_SetFocusRow(View(), 2);
    View()->busRows.hasFocus = 1;
    std::vector<std::wstring> rows;
    WithSteps({OnChooser([&](HWND d) {
                  rows = Rows(d);
                  Press(d, IDC_FXPC_CANCEL);
              })},
              [&] { return SendMessageW(View()->hwnd, WM_COMMAND, ID_FXAUTOMATION_CHOOSER, 0); });
    EXPECT_EQ((std::vector<std::wstring>{L"[ ] Gain"}), rows);
}

// What a bus header's menu showed of the chooser's item in its envelope submenu, and the answer.
struct tBUSMENU {
    bool present = false, last = false, afterSeparator = false;
    UINT state = 0;
    wchar_t text[64] = {};
    UINT answer = 0;
} s_BusMenu;

UINT ReadBusMenu(HMENU menu, UINT, int, int, HWND)
{
    tBUSMENU seen;
    seen.answer = s_BusMenu.answer;
    HMENU envelopes = Menu_FindSubmenuOf(menu, ID_INSERT_AUDIO_ENVELOPES_MUTE);
    const int count = envelopes ? GetMenuItemCount(envelopes) : 0;
    seen.present = count > 0 && GetMenuState(envelopes, ID_FXAUTOMATION_CHOOSER, MF_BYCOMMAND) != (UINT)-1;
    if (seen.present) {
        seen.state = GetMenuState(envelopes, ID_FXAUTOMATION_CHOOSER, MF_BYCOMMAND);
        GetMenuStringW(envelopes, ID_FXAUTOMATION_CHOOSER, seen.text, 64, MF_BYCOMMAND);
        seen.last = GetMenuItemID(envelopes, count - 1) == ID_FXAUTOMATION_CHOOSER;
        seen.afterSeparator = count > 1 && (GetMenuState(envelopes, count - 2, MF_BYPOSITION) & MF_SEPARATOR);
    }
    s_BusMenu = seen;
    return seen.answer;
}

// The envelope submenu of a bus header's menu ends with the chooser's item, greyed while no effect
// of the strip has parameters; chosen, it opens the chooser on the strip's effects.
TEST_F(FxParamChooser, TheBusEnvelopeMenuOffersTheChooser)
{
    InstallEngineHooks();
    tMIXERSTRIP* bus = BusTrack_GetStripForRow(project_, 2, 1);
    ASSERT_NE(nullptr, bus);
    CBusTrackRow* row = BusTrackRow_Get(bus);
    ASSERT_NE(nullptr, row);
    g_Prefs.busTrackRulerHeight = 200;
    TrackView_Relayout(View());
    Flush();
    SetPlainRows({70, 70, 70, 70, 70});
    BusTrack_LayoutRows(View());
    const RECT& list = View()->panes[TVP_TRACKLIST]->rect;
    const tBUSROWRECT* rr = BusTrack_GetRowRect(View(), 2);
    ASSERT_NE(nullptr, rr);
    POINT name = {-1, -1};
    for (int y = rr->lane.top; y < rr->full.bottom - 3 && name.x < 0; ++y)
        for (int x = list.left; x < list.right && name.x < 0; ++x)
            if (BusTrack_HeaderHitTest(View(), list, x, y, nullptr) == BUSHP_NAME)
                name = {x + 1, y + 1};
    ASSERT_GE(name.x, 0) << "the bus row shows its name box";
    auto rightClick = [&] {
        Mouse(WM_RBUTTONDOWN, name.x, name.y, MK_RBUTTON);
        Mouse(WM_RBUTTONUP, name.x, name.y);
        return 0;
    };
    g_TrackViewTrackPopup = ReadBusMenu;
    s_BusMenu = tBUSMENU{};
    rightClick();
    ASSERT_TRUE(s_BusMenu.present);
    EXPECT_STREQ(L"FX &Automation...", s_BusMenu.text);
    EXPECT_TRUE(s_BusMenu.last);
    EXPECT_TRUE(s_BusMenu.afterSeparator);
    EXPECT_TRUE(s_BusMenu.state & MF_GRAYED) << "a strip without effects has nothing to automate";
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project_, bus, CLSID_NkGainPlugIn, -1, 0, 0));
    s_BusMenu.answer = ID_FXAUTOMATION_CHOOSER;
    std::vector<std::wstring> tabs;
    WithSteps({OnChooser([&](HWND d) {
                  tabs = TabTexts(d);
                  Press(d, IDC_FXPC_CANCEL);
              })},
              rightClick);
    EXPECT_FALSE(s_BusMenu.state & MF_GRAYED);
    EXPECT_EQ((std::vector<std::wstring>{L"Tovin Gain"}), tabs);
    EXPECT_TRUE(Envelopes(&row->m_envelopes).empty()) << "cancelled: nothing changed";
}

// ---- The FX button of a track's header ----

struct tPOPUP {
    std::vector<UINT> ids;
    POINT at = {};
    bool drawnOpen = false;
    COLORREF stripCorner = 0;
    UINT answer = 0;
    int calls = 0;
} s_Popup;

class FxButton : public FxParamChooser {
protected:
    void SetUp() override
    {
        FxParamChooser::SetUp();
        s_Popup = tPOPUP{};
        g_TrackViewTrackPopup = Popup;
        s_Self = this;
    }

    static UINT Popup(HMENU menu, UINT, int x, int y, HWND)
    {
        ++s_Popup.calls;
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            if (const UINT id = GetMenuItemID(menu, i); id != 0 && id != (UINT)-1)
                s_Popup.ids.push_back(id);
        s_Popup.at = {x, y};
        s_Popup.drawnOpen = TrackList_GetOpenFxMenuOwner() == s_Self->track_;
        s_Popup.stripCorner = s_Self->StripCorner();
        return s_Popup.answer;
    }

    // The FX button of the track's header (scanned along its line of buttons).
    RECT Button()
    {
        TrackList_LayoutHeaders(View());
        return TrackList_GetControlRect(View(), track_, TLH_FX);
    }

    // The top-left pixel of the drop-down strip as the view paints it: light while raised, dark
    // while drawn pressed.
    COLORREF StripCorner()
    {
        frametest::ViewPicture picture(View());
        picture.Paint();
        const RECT b = Button();
        return picture.At(b.right - FXBUTTON_STRIP, b.top);
    }

    void Click(POINT at)
    {
        Mouse(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, at.x, at.y);
        Flush();
    }

    POINT Strip() { const RECT b = Button(); return {b.right - 3, (b.top + b.bottom) / 2}; }

    static FxButton* s_Self;
};
FxButton* FxButton::s_Self;

TEST_F(FxButton, TheStripOpensTheAutomationMenuUnderTheButton)
{
    const int plain = Button().right - Button().left;
    ASSERT_GT(plain, 0) << "an audio track's header shows its FX button";
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track_, CLSID_NkEqPlugIn));
    Automate(Set(), K, 0, 0, -24.0f, 24.0f);
    Automate(Set(), K + 1, 0, 2, -24.0f, 24.0f);
    Flush();
    const RECT b = Button();
    EXPECT_EQ(plain + FXBUTTON_STRIP, b.right - b.left) << "an effect to automate: the drop-down strip";
    const COLORREF raised = StripCorner();
    struct {
        const char* what;
        UINT answer;
        int32_t filter;
    } const cases[] = {
        {"Escape", 0, FXFILTER_ALL},
        {"one envelope alone", ID_FXAUTOMATION_SHOW_FIRST + 1, K + 1},
        {"all hidden", ID_FXAUTOMATION_HIDE_ALL, FXFILTER_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_Popup = tPOPUP{};
        s_Popup.answer = c.answer;
        Click(Strip());
        ASSERT_EQ(1, s_Popup.calls);
        POINT corner = {b.left, b.bottom};
        ClientToScreen(View()->hwnd, &corner);
        EXPECT_EQ(corner.x, s_Popup.at.x) << "under the button's bottom-left corner";
        EXPECT_EQ(corner.y, s_Popup.at.y);
        EXPECT_TRUE(s_Popup.drawnOpen);
        EXPECT_NE(raised, s_Popup.stripCorner) << "drawn pressed while open";
        EXPECT_EQ((std::vector<UINT>{ID_FXAUTOMATION_SHOW_FIRST, ID_FXAUTOMATION_SHOW_FIRST + 1, ID_FXAUTOMATION_SHOW_ALL,
                                     ID_FXAUTOMATION_HIDE_ALL, ID_FXAUTOMATION_CHOOSER}),
                  s_Popup.ids);
        EXPECT_EQ(nullptr, TrackList_GetOpenFxMenuOwner());
        EXPECT_EQ(raised, StripCorner()) << "raised again";
        CProjectLock lock(project_, 0);
        EXPECT_EQ(c.filter, EnvelopeSet_GetFxFilter(Set()));
    }
    EXPECT_TRUE(track_->dwFlags & TRKF_SELECTED) << "the click focused the track";
}

TEST_F(FxButton, TheChooserItemOpensTheChooser)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track_, CLSID_NkGainPlugIn));
    Flush();
    s_Popup.answer = ID_FXAUTOMATION_CHOOSER;
    std::vector<std::wstring> rows;
    WithSteps({OnChooser([&](HWND d) {
                  rows = Rows(d);
                  ClickCheck(d, 0);
              }),
               PressWhenChecked(0, IDC_FXPC_OK)},
              [&] {
                  const POINT at = Strip();
                  Mouse(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
                  Mouse(WM_LBUTTONUP, at.x, at.y);
                  return 0;
              });
    EXPECT_EQ((std::vector<std::wstring>{L"[ ] Gain"}), rows);
    EXPECT_EQ((std::vector<std::wstring>{L"301: 0/0 (1)"}), Envelopes(Set()));
}

} // namespace
