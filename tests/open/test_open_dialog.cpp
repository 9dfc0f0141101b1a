// The Open dialog: its file-type rows list the program's own kinds and every type the file-format
// layer reads; its pane tells what the selected file is and offers a numbered still image as an
// image sequence; "Recent:" keeps the folders files were opened from and goes back to them. The
// dialog runs for real on the test's thread, driven by a timer as a user would drive it.
#include "../frame/timeline_tools_fixture.h"
#include "../frame/view_picture.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../media/avi_fixtures.h"
#include "../media/video_fixtures.h"
#include "../persist/edl_fixture.h"
#include "nkfileio.h"
#include "resources/command_ids.h"
#include "resources/open_res.h"
#include "shell/open_dialog.h"

namespace {

// Gives the path of a module that lies beside the test program. The cut keeps the last backslash:
// "C:\t\tests.exe" and "a.dll" give "C:\t\a.dll".
std::wstring ModulePath(const wchar_t* name)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// Text longer than 1023 characters is cut, and a window without text gives an empty string.
std::wstring Text(HWND window)
{
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return text;
}

// The system's dialog, its pane and its controls.
struct tOPENDLGWINDOWS {
    // Both stay null until FindOpenDialog fills them in, which is how the timer tells that no
    // dialog is up yet. The pane is the child window that holds the program's own controls.
    HWND dialog = nullptr, pane = nullptr;
    HWND Item(int id) const { return GetDlgItem(pane, id); }
    // The name box is a combo box in some forms of the system's dialog and a plain edit box in
    // others, so the combo is tried first.
    HWND NameBox() const
    {
        HWND box = GetDlgItem(dialog, cmb13);
        return box ? box : GetDlgItem(dialog, edt1);
    }
    // A closing backslash is dropped so that the result compares equal to paths written without
    // one: "C:\media\" becomes "C:\media". A dialog that gives no folder yields an empty string.
    std::wstring Folder() const
    {
        wchar_t folder[MAX_PATH] = L"";
        SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
        std::wstring f = folder;
        if (!f.empty() && f.back() == L'\\')
            f.pop_back();
        return f;
    }
};

// Writes through p only on a match and then ends the search by returning FALSE. The caller's
// handle must therefore start as null.
BOOL CALLBACK FindSequenceBox(HWND w, LPARAM p)
{
    if (GetDlgCtrlID(w) == IDC_OD_SEQUENCE) {
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
    }
    return TRUE;
}

// Message boxes have the window class "#32770" too, so the class alone does not tell the Open
// dialog. What tells it is the sequence check box somewhere among its children; a box shown over
// the dialog is passed by.
BOOL CALLBACK FindOpenDialog(HWND w, LPARAM p)
{
    wchar_t name[16];
    if (!IsWindowVisible(w) || !GetClassNameW(w, name, 16) || wcscmp(name, L"#32770") != 0)
        return TRUE;
    HWND box = nullptr;
    EnumChildWindows(w, FindSequenceBox, reinterpret_cast<LPARAM>(&box));
    if (!box)
        return TRUE;
    auto* found = reinterpret_cast<tOPENDLGWINDOWS*>(p);
    found->dialog = w;
    // The pane has no handle that can be asked for directly here, so it is taken as the parent of
    // the control that was found.
    found->pane = GetParent(box);
    return FALSE;
}

// The file list sits at some depth below the dialog, so it is found by its class name and not by a
// control id. The first match ends the search.
BOOL CALLBACK FindList(HWND w, LPARAM p)
{
    wchar_t name[32];
    if (GetClassNameW(w, name, 32) && wcscmp(name, L"SysListView32") == 0) {
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
    }
    return TRUE;
}

// Steps a user takes in the Open dialog, one after the other on a timer while the dialog runs;
// each step answers true when it is done. A step that is not done within the limit cancels the
// dialog, so that a test never hangs on it.
class CDialogUser {
public:
    using tSTEP = std::function<bool(const tOPENDLGWINDOWS&)>;
    // The user must be made before the call that shows the dialog, because that call returns only
    // when the dialog closes; its message loop is what runs the timer. The timer has no window, so
    // the id that SetTimer returns is the one KillTimer needs. Tick reaches the object through
    // s_self, so the user made last is the one being driven.
    explicit CDialogUser(std::vector<std::pair<const char*, tSTEP>> steps) : m_steps(std::move(steps))
    {
        s_self = this;
        m_started = GetTickCount();
        m_timer = SetTimer(nullptr, 0, 40, Tick);
    }
    ~CDialogUser()
    {
        KillTimer(nullptr, m_timer);
        s_self = nullptr;
    }
    bool finished() const { return m_next == m_steps.size(); }
    // Names the step the user is waiting on, for the failure message, and is empty once all steps
    // are done.
    std::string stuck() const { return m_next < m_steps.size() ? m_steps[m_next].first : ""; }

private:
    // Tries the current step once per tick. A step that answers false is tried again on the next
    // tick, so a step must bear being run many times. Nothing happens until the dialog is visible.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        CDialogUser* self = s_self;
        if (!self || self->m_busy || self->finished())
            return;
        tOPENDLGWINDOWS w;
        EnumThreadWindows(GetCurrentThreadId(), FindOpenDialog, reinterpret_cast<LPARAM>(&w));
        if (!w.dialog)
            return;
        // A step may send messages that run a loop of their own, and the timer can fire inside it.
        // The flag keeps such a nested tick from starting the same step again.
        self->m_busy = true;
        if (self->m_steps[self->m_next].second(w)) {
            ++self->m_next;
            // The limit holds for each step and not for the whole run: the clock starts again
            // whenever a step is done.
            self->m_started = GetTickCount();
        } else if (GetTickCount() - self->m_started > 15000) {
            // After 15 seconds on one step the dialog is cancelled. The blocked call then returns,
            // and the test fails on finished() with the name from stuck().
            PostMessageW(w.dialog, WM_COMMAND, IDCANCEL, 0);
        }
        self->m_busy = false;
    }
    std::vector<std::pair<const char*, tSTEP>> m_steps;
    size_t m_next = 0;
    DWORD m_started = 0;
    UINT_PTR m_timer = 0;
    bool m_busy = false;
    static CDialogUser* s_self;
};
CDialogUser* CDialogUser::s_self = nullptr;

// Typing a folder into the name box and pressing Enter takes the dialog there.
std::pair<const char*, CDialogUser::tSTEP> GoTo(const std::wstring& folder)
{
    // The typed flag lives in the stored lambda, so it lasts from one tick to the next. The folder
    // is compared first: a dialog that is already there gets nothing typed into it.
    return {"go to the folder", [folder, typed = false](const tOPENDLGWINDOWS& w) mutable {
                if (_wcsicmp(w.Folder().c_str(), folder.c_str()) == 0)
                    return true;
                if (!typed) {
                    // Typed and confirmed only once; the ticks that follow just wait for the
                    // folder to change. A second Enter could come after the change and act on
                    // whatever is in the box by then.
                    typed = true;
                    SetWindowTextW(w.NameBox(), folder.c_str());
                    // Posted, so that this step returns to the timer before the dialog starts to
                    // act on it.
                    PostMessageW(w.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                }
                return false;
            }};
}

// A click on the file's row in the dialog's list.
std::pair<const char*, CDialogUser::tSTEP> Select(const std::wstring& name)
{
    // Answers false while the list is missing or does not yet show the file, so the step waits for
    // the dialog to fill its list.
    return {"select the file", [name](const tOPENDLGWINDOWS& w) {
                HWND list = nullptr;
                EnumChildWindows(w.dialog, FindList, reinterpret_cast<LPARAM>(&list));
                if (!list)
                    return false;
                const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
                for (int i = 0; i < count; ++i) {
                    wchar_t text[MAX_PATH] = L"";
                    LVITEMW item = {};
                    item.iSubItem = 0;
                    item.pszText = text;
                    item.cchTextMax = MAX_PATH;
                    // The dialog belongs to this process, so the list can write straight into the
                    // local buffer.
                    SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
                    // The list may show names without their extensions.
                    if (_wcsicmp(text, name.c_str()) != 0 && _wcsicmp(text, name.substr(0, name.rfind(L'.')).c_str()) != 0)
                        continue;
                    // Both bits are set, as a click would leave the row: selected and with the
                    // focus. The change makes the list notify the dialog, and through that the
                    // pane learns of the file.
                    LVITEMW state = {};
                    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                    state.state = LVIS_SELECTED | LVIS_FOCUSED;
                    SendMessageW(list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&state));
                    return true;
                }
                return false;
            }};
}

// This step is done as soon as the click is posted. As the last step it leaves the user finished
// before the dialog has closed.
std::pair<const char*, CDialogUser::tSTEP> PressOk()
{
    return {"OK", [](const tOPENDLGWINDOWS& w) {
                PostMessageW(w.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return true;
            }};
}

class OpenDialog : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        // The system's file dialog uses shell objects that need OLE on this thread. TearDown lets
        // go of OLE only after the base fixture has been torn down.
        OleInitialize(nullptr);
    }
    void TearDown() override
    {
        TimelineTools::TearDown();
        OleUninitialize();
    }
};

TEST_F(OpenDialog, TheRowsListTheProgramsKindsThenEveryTypeTheFormatsRead)
{
    // combined is the number of the row that joins all patterns, counted from 1 as the system's
    // dialog counts its filters; 0 means there is no such row. In the first case it is the sixth
    // of the six leading rows, hence 6.
    struct {
        uint32_t flags;
        std::vector<std::wstring> first;    // the rows before the file types
        int32_t combined;
    } cases[] = {
        {NKFILEDLG_MULTISELECT,
         {L"CD Audio (*.cda)", L"EDL Text Files (*.txt;*.edl)", L"Tovin Archive Files (*.tov_archive;*.zip)",
          L"Mivelo Project Files (*.mvp)", L"Tovin Project Files (*.tov)", L"All Project and Media Files"},
         6},
        {NKFILEDLG_MULTISELECT | NKFILEDLG_NOPROJECTS, {L"CD Audio (*.cda)", L"All Media Files"}, 2},
        {NKFILEDLG_NOCDANDALL,
         {L"EDL Text Files (*.txt;*.edl)", L"Tovin Archive Files (*.tov_archive;*.zip)", L"Mivelo Project Files (*.mvp)",
          L"Tovin Project Files (*.tov)"},
         0},
        {NKFILEDLG_NOCDANDALL | NKFILEDLG_NOPROJECTS, {}, 0},
    };
    INkFileIOManager* manager = Media_GetFileIOManager();
    ASSERT_NE(nullptr, manager);
    int32_t types = 0;
    ASSERT_TRUE(SUCCEEDED(manager->GetFileTypeCount(&types)));
    // The rows are compared with the manager's own count, so a further file type needs no change
    // here. The lower limit only makes sure that the loops below have something to check.
    ASSERT_GE(types, 5) << "WAV, AVI, BMP, PNG, JPEG at least";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        int32_t combined = -1;
        const std::vector<tOPENDLGROW> rows = OpenDlg_FilterRows(c.flags, &combined);
        EXPECT_EQ(c.combined, combined);
        // The extra 1 is the "All Files" row that closes the list.
        ASSERT_EQ(c.first.size() + static_cast<size_t>(types) + 1, rows.size());
        // Only the start of each text is compared, because the combined row has its long pattern
        // list behind the name.
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(0u, rows[i].text.find(c.first[i])) << edltest::Narrow(rows[i].text);
        // Each type the layer reads is a row of its own, its plug-in known, and the combined row
        // lists its patterns.
        for (int32_t t = 0; t < types; ++t) {
            const tOPENDLGROW& row = rows[c.first.size() + static_cast<size_t>(t)];
            wchar_t name[128], patterns[256];
            ASSERT_TRUE(SUCCEEDED(manager->GetFileTypeInfo(t, nullptr, name, 128, patterns, 256)));
            EXPECT_EQ(std::wstring(name) + L" (" + patterns + L")", row.text);
            EXPECT_EQ(t, row.plugIn);
            if (combined > 0) {
                // Both sides are wrapped in semicolons so that only whole patterns match:
                // ";*.wav;" is not found in ";*.wave;". The row number counts from 1, so its index
                // is one less.
                EXPECT_NE(std::wstring::npos, (L";" + rows[combined - 1].patterns + L";").find(std::wstring(L";") + patterns + L";"))
                    << edltest::Narrow(patterns);
            }
        }
        if (combined > 0) {
            const std::wstring all = L";" + rows[combined - 1].patterns + L";";
            EXPECT_NE(std::wstring::npos, all.find(L";*.cda;"));
            // The project pattern must be there without the no-projects flag and must be gone with
            // it; the one comparison covers both.
            EXPECT_EQ(!(c.flags & NKFILEDLG_NOPROJECTS), all.find(L";*.tov;") != std::wstring::npos);
        }
        EXPECT_EQ(L"All Files (*.*)", rows.back().text);
        EXPECT_EQ(L"*.*", rows.back().patterns);
        EXPECT_EQ(-1, rows.back().plugIn);
    }

    // A preferred extension chooses the first row that lists it.
    const std::wstring all = OpenDlg_FilterText(OpenDlg_FilterRows(0, nullptr));
    // This filter has no leading rows, so the file types start at row 1. Their order is the
    // manager's and is not fixed here.
    const std::wstring media = OpenDlg_FilterText(OpenDlg_FilterRows(NKFILEDLG_NOCDANDALL | NKFILEDLG_NOPROJECTS, nullptr));
    // Rows count from 1, and 0 means that no row lists the extension. With every kind listed,
    // ".tov" is row 5: the combined row 6 lists it too, but comes later. The dot may be left out
    // ("txt") and case is ignored (".WAV"). A row of -1 is looked up in the loop below.
    const struct {
        const wchar_t* extension;
        const std::wstring* filter;
        int32_t row;
    } extensions[] = {
        {L".tov", &all, 5}, {L"txt", &all, 2}, {L".zip", &all, 3}, {L".WAV", &all, 6}, {L".xyz", &all, 0},
        {L"", &all, 0},
        {L".avi", &media, -1}, {L".wave", &media, -1},
    };
    std::vector<tOPENDLGROW> mediaRows = OpenDlg_FilterRows(NKFILEDLG_NOCDANDALL | NKFILEDLG_NOPROJECTS, nullptr);
    for (const auto& e : extensions) {
        SCOPED_TRACE(edltest::Narrow(e.extension));
        int32_t expected = e.row;
        if (expected < 0) {
            // Under the media flags: the row of the type that lists it.
            const std::wstring key = std::wstring(L";*") + (e.extension[0] == L'.' ? L"" : L".") + e.extension + L";";
            // The search stops at the first row that has the pattern. Index 0 becomes row 1, to
            // match the numbering of the function under test.
            for (size_t i = 0; i < mediaRows.size() && expected < 0; ++i)
                if ((L";" + mediaRows[i].patterns + L";").find(key) != std::wstring::npos)
                    expected = static_cast<int32_t>(i) + 1;
            // Without this, an extension that no type lists would be compared as -1 and the
            // failure would say little.
            ASSERT_GT(expected, 0);
        }
        EXPECT_EQ(expected, OpenDlg_FilterIndexOfExtension(e.extension, e.filter->c_str()));
    }
}

TEST_F(OpenDialog, RecentNamesMoveToTheTopAndTheOldestFallsOff)
{
    // A store name used by this test alone, so that the names added here do not mix with the
    // dialog's real list of folders.
    const wchar_t store[] = L"Open Dialog Test MRU";
    // Twenty names go into a store that keeps 15, so 0 to 4 fall off and 19 down to 5 remain, the
    // newest first.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(1, NkAddMRUNames(store, (L"C:\\old\\" + std::to_wstring(i)).c_str()));
    std::vector<std::wstring> names = OpenDlg_ReadMRUNames(store, 300);
    ASSERT_EQ(15u, names.size()) << "the store's capacity";
    EXPECT_EQ(L"C:\\old\\19", names.front());
    EXPECT_EQ(L"C:\\old\\5", names.back()) << "the oldest fell off";

    // A name already third moves to the top, the first two shifting down; case does not matter.
    ASSERT_EQ(1, NkAddMRUNames(store, L"c:\\OLD\\17"));
    names = OpenDlg_ReadMRUNames(store, 300);
    ASSERT_EQ(15u, names.size());
    EXPECT_EQ(L"c:\\OLD\\17", names[0]);
    EXPECT_EQ(L"C:\\old\\19", names[1]);
    EXPECT_EQ(L"C:\\old\\18", names[2]);
    EXPECT_EQ(L"C:\\old\\16", names[3]);
    EXPECT_EQ(L"C:\\old\\5", names.back());
    // The second argument limits how many names are read, even when the store holds more.
    EXPECT_EQ(3u, OpenDlg_ReadMRUNames(store, 3).size());

    // Only a folder that exists is added to the combo's store.
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, frame_, nullptr, nullptr, nullptr);
    OpenDlg_AddMRUFolder(combo, store, dir_.Path(L"no such folder").c_str());
    // The folder does not exist, so the name that was on top before the call is still there.
    EXPECT_EQ(L"c:\\OLD\\17", OpenDlg_ReadMRUNames(store, 1)[0]);
    OpenDlg_AddMRUFolder(combo, store, dir_.Root().c_str());
    // The store was full, so the new folder pushed one name out, and the combo box was filled
    // again from the store with the new folder as its first line.
    EXPECT_EQ(15, SendMessageW(combo, CB_GETCOUNT, 0, 0));
    wchar_t first[MAX_PATH] = L"";
    SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(dir_.Root(), first);
    DestroyWindow(combo);
}

TEST_F(OpenDialog, ThePaneTellsWhatTheFileIs)
{
    // Makes img0007.png to img0010.png: four images from number 7 on, each 16 by 8.
    fixtures::WritePngSequence(dir_.Path(L"img"), 7, 4, 16, 8);
    // A still without a number in its name, which must not be offered as a sequence.
    fixtures::WritePng(dir_.Path(L"alone.png"), fixtures::NumberedFrame(16, 8, 0));
    edltest::WriteText(dir_.Path(L"dailies.edl"), L"TITLE: DAILIES\r\nFCM: NON-DROP FRAME\r\n"
                                                   L"001  AX  V  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\r\n"
                                                   L"* FROM CLIP NAME: shot.avi\r\n");
    fixtures::WriteBytes(dir_.Path(L"noise.bin"), {0x13, 0x37, 0x00, 0xFF, 0x42, 0x42, 0x42});
    Image();   // the project saved as image.tov
    fixtures::OdmlSpec avi;   // 20 frames at 25 a second, with a tone of the same length
    fixtures::AviAudioSpec tone;
    tone.rate = 8000;
    tone.channels = 1;
    // 8000 * 20 / 25 is 6400 samples, or 0.8 seconds at 8000 a second: as long as the 20 pictures
    // at 25 a second.
    tone.data = fixtures::PcmPattern(8000 * 20 / 25, 1, 16, 3);
    avi.audio.push_back(tone);
    fixtures::WriteOdmlAvi(dir_.Path(L"shot.avi"), avi);

    // A first number of -1 with a count of 0 means that no sequence is offered. The run counts
    // from the chosen file onwards: img0007.png has four images, while img0010.png has none after
    // it and so is a plain still. The file missing.wav is not made, and must read as Unknown and
    // raise no box.
    const struct {
        const wchar_t* name;
        const wchar_t* type;   // null: the reader's own text, not empty
        bool audio, video;
        const wchar_t* videoLength;   // null: a running time, not "Still"
        int64_t first;
        int32_t count, digits;
        const wchar_t* streams;
    } cases[] = {
        {L"tone.wav", nullptr, true, false, L"", -1, 0, 0, L"1"},
        {L"shot.avi", nullptr, true, true, nullptr, -1, 0, 0, L"2"},
        {L"img0007.png", nullptr, false, true, L"Still", 7, 4, 4, L"1"},
        {L"img0010.png", nullptr, false, true, L"Still", -1, 0, 0, L"1"},   // the last of the run
        {L"alone.png", nullptr, false, true, L"Still", -1, 0, 0, L"1"},
        {L"image.tov", L"Zarn Tovin project", false, false, L"", -1, 0, 0, L""},
        {L"dailies.edl", L"CMX3600 EDL: Avid / Final Cut", false, false, L"", -1, 0, 0, L""},
        {L"noise.bin", L"Unknown", false, false, L"", -1, 0, 0, L""},
        {L"missing.wav", L"Unknown", false, false, L"", -1, 0, 0, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(edltest::Narrow(c.name));
        tOPENDLGINFO info;
        OpenDlg_DescribeFile(dir_.Path(c.name).c_str(), &info);
        if (c.type) {
            EXPECT_EQ(c.type, info.type);
        } else {
            EXPECT_FALSE(info.type.empty());
        }
        EXPECT_EQ(c.audio, !info.audio.empty()) << edltest::Narrow(info.audio);
        // A length is told only for a kind of stream the file has, so it must be empty whenever
        // the description is.
        EXPECT_EQ(c.audio, !info.audioLength.empty());
        EXPECT_EQ(c.video, !info.video.empty()) << edltest::Narrow(info.video);
        if (c.videoLength) {
            EXPECT_EQ(c.videoLength, info.videoLength);
        } else {
            EXPECT_FALSE(info.videoLength.empty());
            // Both texts come from 0.8 seconds of material, so they must read the same.
            EXPECT_EQ(info.audioLength, info.videoLength) << "sound and pictures of one length";
            EXPECT_NE(std::wstring::npos, info.video.find(L"fps")) << edltest::Narrow(info.video);
        }
        EXPECT_EQ(c.first, info.firstNumber);
        EXPECT_EQ(c.count, info.imageCount);
        // The number of digits is compared only where a sequence is offered; otherwise it is left
        // unchecked.
        if (c.count) {
            EXPECT_EQ(c.digits, info.digitCount);
        }
        EXPECT_EQ(c.streams, info.streams);
    }
    EXPECT_TRUE(s_Boxes.empty()) << "the pane shows no box";
}

TEST_F(OpenDialog, ANumberedStillOpensAsASequenceOfTheRunChosen)
{
    fixtures::WritePngSequence(dir_.Path(L"img"), 7, 4, 16, 8);
    // The steps only write down what they see. The checks come after the dialog has closed, when a
    // failure can no longer leave it open.
    std::wstring type, length, rangeFirst, rangeEnd, rangeEndAfterLow, filterRow;
    bool sequenceEnabled = false;
    LRESULT filterRows = 0;
    CDialogUser user({
        {"the dialog's rows",
         [&](const tOPENDLGWINDOWS& w) {
             HWND types = GetDlgItem(w.dialog, cmb1);
             // Read before anything is selected, so these are the rows and the choice the dialog
             // starts with.
             filterRows = SendMessageW(types, CB_GETCOUNT, 0, 0);
             wchar_t text[2048] = L"";
             SendMessageW(types, CB_GETLBTEXT, SendMessageW(types, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(text));
             filterRow = text;
             return true;
         }},
        GoTo(dir_.Root()),
        Select(L"img0007.png"),
        {"the pane describes it",
         [&](const tOPENDLGWINDOWS& w) {
             // The check box is off until the pane has described a file that begins a run. That
             // makes it the sign that the other texts of the pane can be read.
             if (!IsWindowEnabled(w.Item(IDC_OD_SEQUENCE)))
                 return false;
             sequenceEnabled = true;
             type = Text(w.Item(IDC_OD_TYPE));
             length = Text(w.Item(IDC_OD_VIDEOLENGTH));
             rangeFirst = Text(w.Item(IDC_OD_RANGEFIRST));
             rangeEnd = Text(w.Item(IDC_OD_RANGEEND));
             // An end no later than the first number is the run's last number again.
             SetWindowTextW(w.Item(IDC_OD_RANGEEND), L"7");
             // Setting the text from code does not take the focus away, so the message that makes
             // the pane check the number is sent by hand.
             SendMessageW(w.pane, WM_COMMAND, MAKEWPARAM(IDC_OD_RANGEEND, EN_KILLFOCUS),
                          reinterpret_cast<LPARAM>(w.Item(IDC_OD_RANGEEND)));
             rangeEndAfterLow = Text(w.Item(IDC_OD_RANGEEND));
             // Three images of the four.
             SetWindowTextW(w.Item(IDC_OD_RANGEEND), L"9");
             // Sent and not posted: the box must be ticked before the next step goes on. With 7 as
             // the first number and 9 as the end, the run is 9 - 7 + 1 = 3 images.
             SendMessageW(w.Item(IDC_OD_SEQUENCE), BM_CLICK, 0, 0);
             return true;
         }},
        {"a picture of the dialog",
         [](const tOPENDLGWINDOWS& w) {
             // Everything is painted at once, as the picture is taken before the dialog's loop
             // gets back to its own paint messages.
             RedrawWindow(w.dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
             frametest::WriteWindowShot(w.dialog, "TOVIN_OPENDLG_SHOT");
             return true;
         }},
        PressOk(),
    });
    // The buffer's size and nCapacity below must stay the same number, since the dialog is told
    // only the latter.
    std::vector<wchar_t> buffer(4096, 0);
    NKFILE_DLG_PARAMS params = {};
    params.dwFlags = NKFILEDLG_MULTISELECT;
    params.nCapacity = 4096;
    NKFILETYPEINFO info = {};
    const int answer = Project_FileOpenDlg(frame_, buffer.data(), &params, &info);
    // Checked before the answer: a stuck step cancels the dialog, and the name of the step says
    // more than a wrong answer would.
    ASSERT_TRUE(user.finished()) << "stuck at: " << user.stuck();
    ASSERT_EQ(0, answer);

    EXPECT_EQ(static_cast<LRESULT>(OpenDlg_FilterRows(NKFILEDLG_MULTISELECT, nullptr).size()), filterRows);
    EXPECT_EQ(0u, filterRow.find(L"All Project and Media Files")) << "the combined row at the start";
    EXPECT_TRUE(sequenceEnabled);
    EXPECT_FALSE(type.empty());
    EXPECT_EQ(L"Still", length);
    EXPECT_EQ(L"7", rangeFirst);
    EXPECT_EQ(L"10", rangeEnd) << "the run's last number";
    EXPECT_EQ(L"10", rangeEndAfterLow);
    EXPECT_EQ(1, params.bSequence);
    // The chosen run as the dialog hands it back: it begins at 7, is written with 4 digits and has
    // 3 images, so img0010.png is left out.
    EXPECT_EQ(7, params.nFirstNumber);
    EXPECT_EQ(4, params.nDigitCount);
    EXPECT_EQ(3, params.nImageCount);
    EXPECT_EQ(dir_.Path(L"img0007.png"), std::wstring(buffer.data()));

    // The choice goes to the open list as the sequence's path; the folder is the first recent one.
    tNKLIST* list = nullptr;
    // The call makes the list, as the pointer goes in null. The test destroys it below, once the
    // last entry has been read.
    ASSERT_TRUE(NK_SUCCEEDED(OpenDlg_AddChosenFiles(&list, buffer.data(), &params)));
    // The three images stay one entry whose path describes the sequence, and not three entries.
    ASSERT_EQ(1, OpenList_GetCount(list));
    tMETADESC desc;
    ASSERT_EQ(NK_S_OK, MetaPath_Parse(OpenList_GetEntry(list, 0)->szPath, &desc));
    EXPECT_EQ(METAKIND_IMAGESEQ, desc.nKind);
    EXPECT_EQ(dir_.Path(L"img0007.png"), desc.szPayload);
    // The count is the shortened one, and the 4 that follows is the same number as the digits in
    // params.
    EXPECT_EQ(3, desc.seq.nCount);
    EXPECT_EQ(4, desc.seq.nReserved);
    // It opens as one video media of the three images.
    tMEDIA* media = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, OpenList_GetEntry(list, 0)->szPath, &media, 0, nullptr)));
    EXPECT_TRUE(media->dwFlags & MEDIAF_IMAGESEQUENCE);
    const tMEDIASTREAM* video = Media_FindStream(media, MEDIASTREAM_VIDEO);
    ASSERT_NE(nullptr, video);
    // The frame count comes from the opened media, so the shortened range has survived the trip
    // through the path text.
    EXPECT_EQ(3, video->video.nFrameCount);
    OpenList_Destroy(list);
    // This is the store the dialog itself uses; only its newest name is read. Case is ignored, as
    // the dialog may spell the folder its own way.
    const std::vector<std::wstring> recent = OpenDlg_ReadMRUNames(L"MRU Folders", 1);
    ASSERT_EQ(1u, recent.size());
    EXPECT_EQ(0, _wcsicmp(dir_.Root().c_str(), recent[0].c_str())) << edltest::Narrow(recent[0]);
}

TEST_F(OpenDialog, ARecentFolderTakesTheDialogThereKeepingTheTypedName)
{
    const std::wstring here = dir_.Path(L"here"), there = dir_.Path(L"there");
    CreateDirectoryW(here.c_str(), nullptr);
    CreateDirectoryW(there.c_str(), nullptr);
    // Both folders are stored before the dialog opens, so that its list has them to offer. The one
    // added last stands first, which puts there second and makes it a real choice.
    ASSERT_EQ(1, NkAddMRUNames(L"MRU Folders", there.c_str()));
    ASSERT_EQ(1, NkAddMRUNames(L"MRU Folders", here.c_str()));
    std::wstring typedAfter, folderAfter;
    CDialogUser user({
        GoTo(here),
        {"choose the other folder in Recent",
         [&](const tOPENDLGWINDOWS& w) {
             // A name that is typed but not confirmed; the change of folder must not lose it.
             SetWindowTextW(w.NameBox(), L"take 2.wav");
             HWND recent = w.Item(IDC_OD_RECENT);
             // The -1 makes the search cover the list from its first line. If the folder is not in
             // the list yet, the step is tried again.
             const LRESULT at = SendMessageW(recent, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(there.c_str()));
             if (at == CB_ERR)
                 return false;
             SendMessageW(recent, CB_SETCURSEL, at, 0);
             // Selecting a line from code sends no notification, so the pane is told of the choice
             // as the combo box would tell it.
             SendMessageW(w.pane, WM_COMMAND, MAKEWPARAM(IDC_OD_RECENT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(recent));
             return true;
         }},
        {"the dialog is there",
         [&](const tOPENDLGWINDOWS& w) {
             // An empty name box counts as not ready: the name is read only when the folder has
             // changed and there is text in the box again.
             if (_wcsicmp(w.Folder().c_str(), there.c_str()) != 0 || Text(w.NameBox()).empty())
                 return false;
             folderAfter = w.Folder();
             typedAfter = Text(w.NameBox());
             PostMessageW(w.dialog, WM_COMMAND, IDCANCEL, 0);
             return true;
         }},
    });
    std::vector<wchar_t> buffer(MAX_PATH, 0);
    NKFILE_DLG_PARAMS params = {};
    NKFILETYPEINFO info = {};
    // A cancelled dialog answers 1 and, as checked below, leaves the buffer as empty as it was.
    EXPECT_EQ(1, Project_FileOpenDlg(frame_, buffer.data(), &params, &info)) << "cancelled";
    ASSERT_TRUE(user.finished()) << "stuck at: " << user.stuck();
    EXPECT_EQ(0, _wcsicmp(there.c_str(), folderAfter.c_str()));
    EXPECT_EQ(L"take 2.wav", typedAfter);
    EXPECT_EQ(0, buffer[0]);
}

TEST_F(OpenDialog, FileOpenTakesAListAndAWaveAtOnceTheListFirst)
{
    edltest::WriteText(dir_.Path(L"cut.edl"), L"TITLE: CUT\r\nFCM: NON-DROP FRAME\r\n"
                                               L"001  TONE  A  C  00:00:00:00 00:00:02:00 01:00:00:00 01:00:02:00\r\n"
                                               L"* FROM CLIP NAME: tone.wav\r\n");
    // One second of sound: 8000 frames at 8000 a second.
    fixtures::WavSpec spec;
    spec.channels = 1;
    spec.rate = 8000;
    spec.frames = 8000;
    const std::wstring voice = dir_.Path(L"voice.wav");
    fixtures::WriteWav(voice, spec);
    CDialogUser user({
        GoTo(dir_.Root()),
        {"type both names",
         [](const tOPENDLGWINDOWS& w) {
             // Several names in one box must each stand in quotes. They have no folder, so the
             // dialog looks for them where the step before has taken it.
             SetWindowTextW(w.NameBox(), L"\"cut.edl\" \"voice.wav\"");
             return true;
         }},
        PressOk(),
    });
    // The command is sent, so this line returns only when the dialog has closed and the command is
    // through.
    SendMessageW(frame_, WM_COMMAND, ID_FILE_OPEN, 0);
    ASSERT_TRUE(user.finished()) << "stuck at: " << user.stuck();
    Flush();
    // The list replaced the project's events; the wave came after it, onto the timeline.
    int fromList = 0, voices = 0;
    tNKLIST* tracks = Project_GetTracks(project_);
    // Each event is matched by the file of its active take, so it does not matter on which track
    // it was put.
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        for (int32_t k = 0; k < Track_GetEventCount(t); ++k) {
            const tEVENT* e = Track_GetEvent(t, k);
            // An event without an active take has no media to compare, and the lines below would
            // follow a null pointer.
            if (!e->pActiveTake)
                continue;
            if (_wcsicmp(e->pActiveTake->pMedia->szPath, voice.c_str()) == 0)
                ++voices;
            else if (_wcsicmp(e->pActiveTake->pMedia->szPath, wav_.c_str()) == 0 && e->nStart == 0 &&
                     e->nLength == 2 * kSecond)
                ++fromList;
        }
    }
    EXPECT_EQ(1, fromList);
    EXPECT_EQ(1, voices);
    const std::vector<std::string> events = edltest::Events(project_, false);
    // The list's edit and the wave. Had the list come second, it would have replaced the wave as
    // well and left one event.
    EXPECT_EQ(2u, events.size()) << "the fixture's four events are gone";
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(OpenDialog, ImportMediaShowsTheMediaRowsUnderItsOwnTitle)
{
    std::wstring caption, row;
    LRESULT rows = 0;
    CDialogUser user({
        {"look and cancel",
         [&](const tOPENDLGWINDOWS& w) {
             // The buffer is large because it is used again below for the combined row, whose
             // pattern list is long.
             wchar_t text[2048] = L"";
             GetWindowTextW(w.dialog, text, 2048);
             caption = text;
             HWND types = GetDlgItem(w.dialog, cmb1);
             rows = SendMessageW(types, CB_GETCOUNT, 0, 0);
             SendMessageW(types, CB_GETLBTEXT, SendMessageW(types, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(text));
             row = text;
             PostMessageW(w.dialog, WM_COMMAND, IDCANCEL, 0);
             return true;
         }},
    });
    SendMessageW(frame_, WM_COMMAND, ID_FILE_IMPORT_MEDIA, 0);
    ASSERT_TRUE(user.finished()) << "stuck at: " << user.stuck();
    EXPECT_EQ(L"Import Media", caption);
    // The rows must be those of the no-projects flag; the texts checked below show that the right
    // ones are there.
    EXPECT_EQ(static_cast<LRESULT>(OpenDlg_FilterRows(NKFILEDLG_NOPROJECTS, nullptr).size()), rows);
    EXPECT_EQ(0u, row.find(L"All Media Files")) << "the combined row at the start";
    EXPECT_EQ(std::wstring::npos, row.find(L"*.tov")) << edltest::Narrow(row);
    EXPECT_TRUE(s_Boxes.empty()) << "a cancel tells nothing";
}

TEST_F(OpenDialog, OpenAndImportMediaOpenWithTheFocusInTheFileNameBox)
{
    // A path typed at once, then Enter, must name the file: not go to "Recent:" or another box.
    for (int command : {ID_FILE_OPEN, ID_FILE_IMPORT_MEDIA}) {
        // Starts as false in each round, so a step that did not run cannot pass for a good one.
        bool inName = false;
        std::wstring focused;
        CDialogUser user({
            {"look where the focus is, and cancel",
             [&](const tOPENDLGWINDOWS& w) {
                 HWND focus = GetFocus();
                 // When the name box is a combo, the focus is in the edit box inside it, so a
                 // child of the box counts as well.
                 inName = focus && (focus == w.NameBox() || IsChild(w.NameBox(), focus));
                 wchar_t cls[64] = L"";
                 if (focus)
                     GetClassNameW(focus, cls, 64);
                 // Kept for the failure message: it tells which kind of control had the focus
                 // instead.
                 focused = cls;
                 PostMessageW(w.dialog, WM_COMMAND, IDCANCEL, 0);
                 return true;
             }},
        });
        SendMessageW(frame_, WM_COMMAND, command, 0);
        ASSERT_TRUE(user.finished()) << command << " stuck at: " << user.stuck();
        EXPECT_TRUE(inName) << command << ": the focus is in a " << edltest::Narrow(focused);
    }
    EXPECT_TRUE(s_Boxes.empty());
}

// A file-format plug-in installed for the test: named under a manager key of its own, the manager
// made on that key and handed to the media layer for the test's length.
class CFormatPlugInHost {
public:
    // The order matters: the plug-in reads the mode when it is made, so the variable is set before
    // the manager exists. The key is deleted first, so modules named by an earlier run are not
    // loaded. An empty list of modules leaves the manager with only its own types.
    CFormatPlugInHost(const wchar_t* mode, const std::vector<std::wstring>& modules)
    {
        SetEnvironmentVariableW(L"TOVIN_FORMAT_PLUGIN_MODE", mode);
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kKey) + L"\\Plug-Ins").c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr);
        for (size_t i = 0; i < modules.size(); ++i) {
            const std::wstring name = L"module " + std::to_wstring(i);
            // The size is in bytes and takes in the closing zero, as a text value in the registry
            // needs.
            RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(modules[i].c_str()),
                           static_cast<DWORD>((modules[i].size() + 1) * sizeof(wchar_t)));
        }
        RegCloseKey(key);
        void* made = nullptr;
        const DWORD start = GetTickCount();
        if (SUCCEEDED(NkFileIO_CreateFileIOManagerKeyedEx2(&made, kKey, 0, 0)) && made) {
            m_manager = static_cast<INkFileIOManager*>(made);
            // Counting the types is part of the measured time, because it is the listing that has
            // the modules loaded.
            m_manager->GetFileTypeCount(&m_types);
        }
        m_loadTime = GetTickCount() - start;
        // The one before stays alive whoever owned it: it comes back after.
        m_before = Media_GetFileIOManager();
        if (m_before)
            m_before->AddRef();
        Media_SetFileIOManager(m_manager);
    }
    // The earlier manager goes back to the media layer before this one is released, so the layer
    // is not left with a manager that is gone. Hosts can be nested if they are destroyed in the
    // reverse order, as local objects are.
    ~CFormatPlugInHost()
    {
        Media_SetFileIOManager(m_before);
        if (m_manager)
            m_manager->Release();
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        // A null value removes the variable, so a later plug-in runs in its default mode.
        SetEnvironmentVariableW(L"TOVIN_FORMAT_PLUGIN_MODE", nullptr);
    }
    INkFileIOManager* manager() const { return m_manager; }
    int32_t types() const { return m_types; }
    DWORD loadTime() const { return m_loadTime; }

    static std::wstring Module()
    {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring path(self);
        return path.substr(0, path.find_last_of(L'\\') + 1) + L"format_plugin_module.dll";
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\TovinTest\\FormatHost";
    INkFileIOManager* m_manager = nullptr;
    INkFileIOManager* m_before = nullptr;
    int32_t m_types = 0;
    DWORD m_loadTime = 0;
};

// Answers an empty string when the value is not there, since the buffer starts empty and the
// result of the call is not looked at.
std::wstring FormatSettingsValue()
{
    wchar_t value[64] = L"";
    DWORD bytes = sizeof(value);
    RegGetValueW(HKEY_CURRENT_USER, L"Software\\TovinTest", L"FormatSettings", RRF_RT_REG_SZ, nullptr, value, &bytes);
    return value;
}

// Goes through the window search as its parameter: the title to look for on the way in, the window
// on the way out.
struct tTITLED {
    const wchar_t* title;
    HWND found;
};

// The whole title must match, so "Tovin Test Format Settings" is not taken for a shorter title it
// begins with. Hidden windows and windows without text are skipped.
BOOL CALLBACK FindTitled(HWND w, LPARAM p)
{
    auto* t = reinterpret_cast<tTITLED*>(p);
    wchar_t text[128] = L"";
    if (IsWindowVisible(w) && GetWindowTextW(w, text, 128) && wcscmp(text, t->title) == 0) {
        t->found = w;
        return FALSE;
    }
    return TRUE;
}

// Only windows of this thread are searched. That is enough, as the plug-in's boxes are run by the
// thread the dialog is on. Null means the box is not up.
HWND TitledWindow(const wchar_t* title)
{
    tTITLED t = {title, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindTitled, reinterpret_cast<LPARAM>(&t));
    return t.found;
}

// Chooses the file-type row whose text starts so, as a user picking it from the list does.
bool ChooseRow(const tOPENDLGWINDOWS& w, const std::wstring& start)
{
    HWND types = GetDlgItem(w.dialog, cmb1);
    const LRESULT count = SendMessageW(types, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[512] = L"";
        // A row that would not fit the buffer is skipped before its text is fetched. The length
        // leaves out the closing zero, so 511 characters still fit and 512 do not.
        if (SendMessageW(types, CB_GETLBTEXTLEN, i, 0) >= 512)
            continue;
        SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        if (std::wstring(text).compare(0, start.size(), start) != 0)
            continue;
        // A row that is already chosen gets no messages, so a step that is tried again on each
        // tick does not set off the change anew.
        if (SendMessageW(types, CB_GETCURSEL, 0, 0) != i) {
            SendMessageW(types, CB_SETCURSEL, i, 0);
            // What the list sends when the user picks a row (Wine's dialog takes the first).
            SendMessageW(w.dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
            // Selecting from code tells the dialog nothing; this message is what makes it take the
            // new row.
            SendMessageW(w.dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
        }
        return true;
    }
    return false;
}

TEST_F(OpenDialog, AFormatPlugInsTypeIsARowAndItsPlugInReadsItsFiles)
{
    // Counted before a host is made, while the media layer still has its usual manager. A
    // plug-in's type is listed behind the manager's own, so this count is also its index.
    const int32_t own = [] {
        int32_t n = 0;
        Media_GetFileIOManager()->GetFileTypeCount(&n);
        return n;
    }();
    // Modules that are missing, make nothing or refuse are left out; a slow one is waited for.
    const std::wstring notAPlugIn = ModulePath(L"selfreg_module.dll");
    struct {
        const char* label;
        const wchar_t* mode;
        std::vector<std::wstring> modules;
        int32_t added;
    } cases[] = {
        {"a plug-in", L"", {CFormatPlugInHost::Module()}, 1},
        {"a missing module and one without the export", L"", {L"C:\\nowhere\\none.dll", notAPlugIn}, 0},
        {"a plug-in that refuses", L"fail", {CFormatPlugInHost::Module()}, 0},
        {"a slow plug-in", L"slow", {CFormatPlugInHost::Module()}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew in each round: at the round's end the usual manager is back and the key and
        // the variable are gone, so no case sees the one before.
        CFormatPlugInHost host(c.mode, c.modules);
        ASSERT_NE(nullptr, host.manager());
        EXPECT_EQ(own + c.added, host.types());
        // The rest needs the plug-in's type; where none was added, the count was the whole check.
        if (!c.added)
            continue;
        wchar_t name[128] = L"", patterns[256] = L"";
        ASSERT_EQ(S_OK, host.manager()->GetFileTypeInfo(own, nullptr, name, 128, patterns, 256));
        EXPECT_STREQ(L"Tovin Test Format", name);
        EXPECT_STREQ(L"*.tvx", patterns);
        // Its row in the dialog, its plug-in known.
        const std::vector<tOPENDLGROW> rows = OpenDlg_FilterRows(0, nullptr);
        const auto row = std::find_if(rows.begin(), rows.end(), [](const tOPENDLGROW& r) { return r.text == L"Tovin Test Format (*.tvx)"; });
        ASSERT_NE(rows.end(), row);
        // The row must carry the index of the type in the manager, since this is how the dialog
        // finds the plug-in behind a chosen row.
        EXPECT_EQ(own, row->plugIn);
        IUnknown* plugIn = nullptr;
        EXPECT_EQ(S_OK, host.manager()->GetPlugIn(own, &plugIn));
        ASSERT_NE(nullptr, plugIn);
        // GetPlugIn hands out a reference that the caller has to release.
        plugIn->Release();
        EXPECT_EQ(E_NOTIMPL, host.manager()->GetPlugIn(0, &plugIn)) << "the manager's own readers are no plug-ins";
        // Its files are known by their first bytes; its refusal to open one lets the file go.
        const std::wstring file = dir_.Path(L"clip.tvx");
        // Only the first four bytes decide; the array's closing zero is written too and changes
        // nothing.
        const char bytes[] = "TVXF and what follows";
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, bytes, sizeof(bytes), &written, nullptr);
        CloseHandle(h);
        int32_t index = -1;
        // The file is asked about by its contents, and the answer must be the same index as the
        // plug-in's row.
        EXPECT_EQ(S_OK, host.manager()->FindReaderForPath(file.c_str(), &index));
        EXPECT_EQ(own, index);
        INkFileReader* reader = nullptr;
        EXPECT_EQ(NKFIO_E_BADDATA, host.manager()->OpenReader(file.c_str(), &reader));
        EXPECT_EQ(nullptr, reader);
        // The plug-in gets the open handle and closes it when it refuses. If it were still open
        // without shared deleting, Windows would not delete the file.
        EXPECT_TRUE(DeleteFileW(file.c_str())) << "the handle was closed";
    }
}

TEST_F(OpenDialog, CustomAndAboutShowThePlugInsBoxesForItsRowOnly)
{
    // A value left from an earlier run would let the step that waits for "saved" pass without the
    // settings box.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\TovinTest", L"FormatSettings");
    CFormatPlugInHost host(L"", {CFormatPlugInHost::Module()});
    ASSERT_EQ(S_OK, host.manager() ? S_OK : E_FAIL);
    // Each array starts as the opposite of what is expected, so a step that never ran shows up as
    // a failure.
    bool startOn[2] = {}, afterAll[2] = {true, true};
    HWND aboutOwner = nullptr;
    auto enabled = [](const tOPENDLGWINDOWS& w, int id) { return IsWindowEnabled(w.Item(id)) != FALSE; };
    CDialogUser user({
        {"the plug-in's row is chosen: both buttons come on",
         [&](const tOPENDLGWINDOWS& w) { return ChooseRow(w, L"Tovin Test Format") && enabled(w, IDC_OD_CUSTOM); }},
        {"both buttons are on",
         [&](const tOPENDLGWINDOWS& w) {
             // The step before has waited for "Custom..." to come on, so the pane has taken in the
             // new row by now and "About..." can be read too.
             startOn[0] = enabled(w, IDC_OD_CUSTOM);
             startOn[1] = enabled(w, IDC_OD_ABOUT);
             return true;
         }},
        {"About...",
         [](const tOPENDLGWINDOWS& w) {
             // Posted, because the click shows a box that runs until it is answered. If it were
             // sent, this step would not return while the box is up, the busy flag would stay set,
             // and the next step, which answers the box, would never run.
             PostMessageW(w.Item(IDC_OD_ABOUT), BM_CLICK, 0, 0);
             return true;
         }},
        {"the about box shows over the dialog; OK",
         [&](const tOPENDLGWINDOWS& w) {
             HWND box = TitledWindow(L"About Tovin Test Format");
             if (!box)
                 return false;
             // The owner is read while the box is still up, as the handle is of no use once it has
             // closed.
             aboutOwner = GetWindow(box, GW_OWNER);
             PostMessageW(box, WM_COMMAND, IDOK, 0);
             return true;
         }},
        {"Custom...",
         [](const tOPENDLGWINDOWS& w) {
             // Waits until the about box has gone, so that the next click does not reach the
             // dialog while a box still blocks it.
             if (TitledWindow(L"About Tovin Test Format"))
                 return false;
             // Posted for the same reason as the click on "About...".
             PostMessageW(w.Item(IDC_OD_CUSTOM), BM_CLICK, 0, 0);
             return true;
         }},
        {"the settings box; OK",
         [](const tOPENDLGWINDOWS&) {
             HWND box = TitledWindow(L"Tovin Test Format Settings");
             if (!box)
                 return false;
             // OK is what makes the plug-in write its value; any other answer would leave the
             // registry as it was, and the next step would wait in vain.
             PostMessageW(box, WM_COMMAND, IDOK, 0);
             return true;
         }},
        {"the settings were kept",
         [](const tOPENDLGWINDOWS&) { return FormatSettingsValue() == L"saved"; }},
        {"another row turns both off",
         [&](const tOPENDLGWINDOWS& w) {
             // May run on several ticks: once the row is chosen, ChooseRow sends nothing more and
             // the step only waits for both buttons to go off.
             ChooseRow(w, L"All Files");
             afterAll[0] = enabled(w, IDC_OD_CUSTOM);
             afterAll[1] = enabled(w, IDC_OD_ABOUT);
             if (afterAll[0] || afterAll[1])
                 return false;
             PostMessageW(w.dialog, WM_COMMAND, IDCANCEL, 0);
             return true;
         }},
    });
    wchar_t buffer[MAX_PATH] = L"";
    NKFILE_DLG_PARAMS params = {};
    NKFILETYPEINFO info = {};
    EXPECT_EQ(1, Project_FileOpenDlg(frame_, buffer, &params, &info));
    ASSERT_TRUE(user.finished()) << "stuck at: " << user.stuck();
    EXPECT_TRUE(startOn[0]);
    EXPECT_TRUE(startOn[1]);
    // It is enough that the box has an owner; which window that is stays open.
    EXPECT_NE(nullptr, aboutOwner);
    EXPECT_EQ(L"saved", FormatSettingsValue());
    EXPECT_FALSE(afterAll[0]);
    EXPECT_FALSE(afterAll[1]);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\TovinTest", L"FormatSettings");

    // A plug-in without an about box leaves "About..." off.
    CFormatPlugInHost plain(L"noabout", {CFormatPlugInHost::Module()});
    // This second host lies inside the first: it takes over the key and the media layer now and
    // gives back the first host's manager when it goes. Its plug-in is made with "noabout" read
    // afresh.
    bool buttons[2] = {};
    // From here on the timer drives this user. The earlier one still lives, but it is finished and
    // its ticks now go to this one as well, since both go through s_self.
    CDialogUser look({
        {"choose the row", [&](const tOPENDLGWINDOWS& w) { return ChooseRow(w, L"Tovin Test Format") && enabled(w, IDC_OD_CUSTOM); }},
        {"look and cancel",
         [&](const tOPENDLGWINDOWS& w) {
             buttons[0] = enabled(w, IDC_OD_CUSTOM);
             buttons[1] = enabled(w, IDC_OD_ABOUT);
             PostMessageW(w.dialog, WM_COMMAND, IDCANCEL, 0);
             return true;
         }},
    });
    EXPECT_EQ(1, Project_FileOpenDlg(frame_, buffer, &params, &info));
    ASSERT_TRUE(look.finished()) << "stuck at: " << look.stuck();
    EXPECT_TRUE(buttons[0]);
    // "Custom..." being on shows that the row was taken in, so "About..." is off by the plug-in's
    // answer and not because the pane was late.
    EXPECT_FALSE(buttons[1]);
}

// Managers made on the test host's key apart from the media layer's, each listing its types.
class CKeyedManagers {
public:
    // The same key as CFormatPlugInHost uses. The two must not be in use at once, as each deletes
    // the whole key.
    static constexpr const wchar_t* kKey = L"Software\\TovinTest\\FormatHost";
    // Cleared at the start as well as at the end, so what a broken run left behind does not count.
    CKeyedManagers() { Clear(); }
    ~CKeyedManagers() { Clear(); }
    static void Clear()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
    }
    // The value has the same name on every call, so a second call for a hive replaces its module.
    // Each hive thus lists one module at most.
    static void List(HKEY hive, const std::wstring& module)
    {
        HKEY key = nullptr;
        RegCreateKeyExW(hive, (std::wstring(kKey) + L"\\Plug-Ins").c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr);
        RegSetValueExW(key, L"module", 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                       static_cast<DWORD>((module.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // Each call makes a new manager that reads the key anew. The caller releases it; null means
    // that none was made.
    static INkFileIOManager* Make()
    {
        void* made = nullptr;
        return SUCCEEDED(NkFileIO_CreateFileIOManagerKeyedEx2(&made, kKey, 0, 0)) ? static_cast<INkFileIOManager*>(made)
                                                                                  : nullptr;
    }
    // Asking for the count is what makes the manager list its plug-ins. A null manager gives -1,
    // which no expected count equals.
    static int32_t Types(INkFileIOManager* m)
    {
        int32_t n = -1;
        if (m)
            m->GetFileTypeCount(&n);
        return n;
    }
    // Uses a manager of its own just for the writing. The settings are released before it, and the
    // managers made afterwards are the ones that see the new value.
    static void Set(int32_t number, int32_t value)
    {
        INkFileIOManager* m = Make();
        INkFileIOSettings* settings = nullptr;
        if (m && SUCCEEDED(m->QueryInterface(IID_INkFileIOSettings, reinterpret_cast<void**>(&settings)))) {
            settings->SetSetting(number, value);
            settings->Release();
        }
        if (m)
            m->Release();
    }
    // Read through a new manager, so the answer is what was stored and not what some living
    // manager remembers. It is -1 if there is no manager, or if the number has no value.
    static int32_t Get(int32_t number)
    {
        INkFileIOManager* m = Make();
        INkFileIOSettings* settings = nullptr;
        int32_t value = -1;
        if (m && SUCCEEDED(m->QueryInterface(IID_INkFileIOSettings, reinterpret_cast<void**>(&settings)))) {
            settings->GetSetting(number, -1, &value);
            settings->Release();
        }
        if (m)
            m->Release();
        return value;
    }
};

// Asks the media layer's manager, which is apart from the test key, so its count does not change
// with what is listed there.
int32_t OwnTypes()
{
    int32_t n = 0;
    Media_GetFileIOManager()->GetFileTypeCount(&n);
    return n;
}

TEST_F(OpenDialog, MachinePlugInsAreListedOnlyWithLoadFromAllHivesOn)
{
    const int32_t own = OwnTypes();
    CKeyedManagers keys;
    // Listed once for all rounds: the loop clears only the user's hive, so the module stays listed
    // for the machine throughout.
    CKeyedManagers::List(HKEY_LOCAL_MACHINE, CFormatPlugInHost::Module());
    struct {
        const char* label;
        // The value written to setting 10010 in each round. With both hives listing the same
        // module and the setting on, the count grows by 1 and not by 2.
        int32_t allHives;
        bool alsoTheUsers;
        int32_t added;
    } cases[] = {
        {"the user's hive only", 0, false, 0},
        {"all hives", 1, false, 1},
        {"one module under both hives is listed once", 1, true, 1},
        {"the user's own with all hives off", 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes what the round before listed for the user. The setting is written after this, so
        // the clearing cannot take it along.
        RegDeleteTreeW(HKEY_CURRENT_USER, CKeyedManagers::kKey);
        CKeyedManagers::Set(10010, c.allHives);
        if (c.alsoTheUsers)
            CKeyedManagers::List(HKEY_CURRENT_USER, CFormatPlugInHost::Module());
        INkFileIOManager* m = CKeyedManagers::Make();
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(own + c.added, CKeyedManagers::Types(m));
        m->Release();
    }
}

TEST_F(OpenDialog, ThePlugInCacheListsAModuleUnloadedUntilAFileNeedsItAndRefreshRebuildsIt)
{
    const int32_t own = OwnTypes();
    CKeyedManagers keys;
    // A copy of its own: whether it is loaded is told by its name.
    const std::wstring module = dir_.Path(L"cached_format.dll");
    ASSERT_TRUE(CopyFileW(CFormatPlugInHost::Module().c_str(), module.c_str(), FALSE));
    CKeyedManagers::List(HKEY_CURRENT_USER, module);
    // Asks only whether the module is in the process; it neither loads it nor keeps it there.
    auto loaded = [] { return GetModuleHandleW(L"cached_format.dll") != nullptr; };
    const std::wstring file = dir_.Path(L"clip.tvx");
    // The first four bytes are the ones the plug-in looks for. What follows does not matter.
    fixtures::WriteBytes(file, {'T', 'V', 'X', 'F', 0, 1, 2, 3});

    INkFileIOManager* m = CKeyedManagers::Make();
    EXPECT_EQ(own + 1, CKeyedManagers::Types(m));
    EXPECT_TRUE(loaded()) << "the first listing loads the module and caches its type";
    m->Release();
    // The module must be out of the process here, or the check that the next listing does not load
    // it would mean nothing.
    ASSERT_FALSE(loaded());

    m = CKeyedManagers::Make();
    EXPECT_EQ(own + 1, CKeyedManagers::Types(m));
    EXPECT_FALSE(loaded()) << "listed from the cache";
    wchar_t name[128] = L"", patterns[256] = L"";
    // Name and patterns must come from the cache as well: they are asked for while the module is
    // still unloaded.
    ASSERT_EQ(S_OK, m->GetFileTypeInfo(own, nullptr, name, 128, patterns, 256));
    EXPECT_STREQ(L"Tovin Test Format", name);
    EXPECT_STREQ(L"*.tvx", patterns);
    int32_t index = -1;
    // To tell whose file this is, the plug-in has to look at its bytes, so now its code is needed.
    EXPECT_EQ(S_OK, m->FindReaderForPath(file.c_str(), &index));
    EXPECT_EQ(own, index);
    EXPECT_TRUE(loaded()) << "loaded when a file needs it";
    m->Release();

    // "Refresh fileio plugin cache": the next listing loads every module and turns itself off.
    CKeyedManagers::Set(10015, 1);
    m = CKeyedManagers::Make();
    EXPECT_EQ(own + 1, CKeyedManagers::Types(m));
    // With the refresh on, the cached entry is passed over and the module is loaded just to be
    // listed.
    EXPECT_TRUE(loaded());
    m->Release();
    // Had the setting stayed on, each later listing would load all modules again.
    EXPECT_EQ(0, CKeyedManagers::Get(10015));

    // A module that changed since it was cached is loaded again; one that no longer makes its
    // plug-in is then left out.
    FILETIME later;
    GetSystemTimeAsFileTime(&later);
    // Changing the times needs only the right to write attributes. The contents stay the same, so
    // the new time is the sole change the cache can notice.
    HANDLE h = CreateFileW(module.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // Only the time of the last write is set; the two nulls leave the others alone. A copied file
    // keeps the write time of its source, so the current time differs from the one that was
    // cached.
    SetFileTime(h, nullptr, nullptr, &later);
    CloseHandle(h);
    SetEnvironmentVariableW(L"TOVIN_FORMAT_PLUGIN_MODE", L"fail");
    m = CKeyedManagers::Make();
    // A listing from the cache would still give own + 1. The smaller count shows that the module
    // was asked again and refused.
    EXPECT_EQ(own, CKeyedManagers::Types(m));
    m->Release();
    SetEnvironmentVariableW(L"TOVIN_FORMAT_PLUGIN_MODE", nullptr);
    // Windows does not delete a module that is still loaded, so this shows that the last release
    // has let it go.
    EXPECT_TRUE(DeleteFileW(module.c_str())) << "no manager holds it";
}

} // namespace
