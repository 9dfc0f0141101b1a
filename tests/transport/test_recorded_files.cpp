// The Recorded Files dialog after a recording, driven as a user would: names edited in its list
// (checked, extension kept, moved when it closes), files deleted with or without Delete All.
#include "transport_fixture.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/record/record_file.h"
#include "audio/record/recorded_files.h"
#include "audio/record/recorder.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"
#include "project.h"
#include "resources/audio_res.h"
#include "track.h"
#include "thread_dialog.h"

using namespace transporttest;

namespace {

struct tBOX {
    int context;
    int32_t result;
    std::wstring detail;
};
std::vector<tBOX> g_Boxes;
std::vector<std::wstring> g_Questions;
int g_Answer = IDYES;
std::function<void(HWND)> g_Act;
INT_PTR g_Closed = -1;

void CALLBACK Drive(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = testdlg::FindThreadDialog();
    if (!dialog)
        return;
    KillTimer(nullptr, id);
    g_Act(dialog);
}

void Press(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::vector<std::wstring> Rows(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_RF_LIST);
    std::vector<std::wstring> out;
    for (int i = 0; i < ListView_GetItemCount(list); ++i) {
        wchar_t text[MAX_PATH] = L"";
        ListView_GetItemText(list, i, 0, text, MAX_PATH);
        out.push_back(text);
    }
    return out;
}

// The list's report of a finished label edit, as the control sends it.
void EndEdit(HWND dialog, int item, const wchar_t* typed)
{
    NMLVDISPINFOW info = {};
    info.hdr.hwndFrom = GetDlgItem(dialog, IDC_RF_LIST);
    info.hdr.idFrom = IDC_RF_LIST;
    info.hdr.code = LVN_ENDLABELEDITW;
    info.item.iItem = item;
    info.item.mask = LVIF_TEXT;
    info.item.pszText = const_cast<wchar_t*>(typed);
    SendMessageW(dialog, WM_NOTIFY, IDC_RF_LIST, reinterpret_cast<LPARAM>(&info));
}

void Select(HWND dialog, int item)
{
    HWND list = GetDlgItem(dialog, IDC_RF_LIST);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

class RecordedFilesTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        g_Boxes.clear();
        g_Questions.clear();
        g_Answer = IDYES;
        g_Closed = -1;
        OpenPcm16Port(0);
        wcscpy(project->szRecordFolder, dir.Root().c_str());
        tRECORDEDFILESHOOKS hooks = {};
        hooks.pfnErrorBox = [](HWND, UINT, int context, int32_t result, const wchar_t* detail, int) {
            g_Boxes.push_back({context, result, detail ? detail : L""});
        };
        hooks.pfnMsgBox = [](HWND, UINT, const wchar_t* text) {
            g_Questions.push_back(text);
            return g_Answer;
        };
        RecordedFiles_Install(&hooks);
        g_Prefs.showPostRecordDialog = 1;
    }
    void TearDown() override
    {
        RecordedFiles_Install(nullptr);
        TransportTest::TearDown();
        NkRecordPort_Close(0);
    }
    tTRACK* Armed(const wchar_t* name)
    {
        tTRACK* t = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, name));
        t->block.audio.nRecordPort = 0;
        EXPECT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
        return t;
    }
    // Records a few blocks into every armed track and finishes with the dialog driven by act.
    void RecordWithDialog(std::function<void(HWND)> act)
    {
        ASSERT_EQ(NK_S_OK, Recorder_Start(project, 0, -1, 0));
        tNKRECORDBLOCK b = {};
        b.nInput = 0;
        b.wfx = Pcm16Stereo();
        b.nBlockFrames = kBlock;
        Recorder_RecordCallback(&b, NKREC_FORMAT, 0);
        std::vector<uint8_t> samples(kBlock * 4, 0x11);
        for (int i = 0; i < 20; ++i) {
            b.nStartFrame = b.nPosition = i * kBlock;
            b.nFrames = kBlock;
            b.pSamples = samples.data();
            Recorder_RecordCallback(&b, NKREC_DATA, 1);
        }
        g_Act = [act](HWND d) {
            act(d);
            // A dialog the action left open is closed with Done.
            if (IsWindow(d) && IsWindowVisible(d))
                Press(d, IDOK);
        };
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, Drive);
        EXPECT_EQ(NK_S_OK, Recorder_Finish(project, 0, 0, -1));
        KillTimer(nullptr, timer);
    }
    tEVENT* Only(tTRACK* t)
    {
        return t->pEvents && t->pEvents->nCount == 1 ? static_cast<tEVENT**>(t->pEvents->pItems)[0] : nullptr;
    }
    bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
};

} // namespace

// Typed names are checked and keep the recording's extension; a name that exists or is no file
// name says so and changes nothing; the files move to their new names when the dialog closes and
// the takes use them.
TEST_F(RecordedFilesTest, RenamesKeepTheExtensionAndMoveTheFiles)
{
    tTRACK* a = Armed(L"Lead");
    tTRACK* b = Armed(L"Bass");
    const std::wstring pathA = Recorder_GetTrackPath(a), pathB = Recorder_GetTrackPath(b);
    fixtures::WriteBytes(dir.Path(L"Existing.wav"), {1, 2, 3});
    struct tCASE {
        const wchar_t* typed;
        const wchar_t* shown;   // row 0's name afterwards
        int32_t box;            // 0 none
    };
    const std::vector<tCASE> cases = {
        {L"Verse", L"Verse.wav", 0},
        {L"Chorus.mp3", L"Chorus.wav", 0},
        {L"Bridge.WAV", L"Bridge.WAV", 0},
        {L"bad|name", L"Bridge.WAV", RECORDEDFILES_E_BADNAME},
        {L"", L"Bridge.WAV", RECORDEDFILES_E_BADNAME},
        {L"Existing", L"Bridge.WAV", RECORDEDFILES_E_EXISTS},
        {L"Bass Recording 1", L"Bridge.WAV", RECORDEDFILES_E_EXISTS},
        {L"Solo", L"Solo.WAV", 0},
    };
    std::vector<std::wstring> first, shown;
    std::vector<size_t> boxes;
    std::wstring folder;
    RecordWithDialog([&](HWND d) {
        first = Rows(d);
        wchar_t text[MAX_PATH] = L"";
        GetDlgItemTextW(d, IDC_RF_FOLDER, text, MAX_PATH);
        folder = text;
        for (const tCASE& c : cases) {
            EndEdit(d, 0, c.typed);
            shown.push_back(Rows(d)[0]);
            boxes.push_back(g_Boxes.size());
        }
    });
    ASSERT_EQ(2u, first.size());
    EXPECT_EQ(L"Lead Recording 1.wav", first[0]);
    EXPECT_EQ(L"Bass Recording 1.wav", first[1]);
    EXPECT_EQ(dir.Root() + L"\\", folder);
    ASSERT_EQ(cases.size(), shown.size());
    size_t expectBoxes = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(std::wstring(cases[i].shown), shown[i]) << cases[i].typed;
        if (cases[i].box) {
            ++expectBoxes;
            ASSERT_EQ(expectBoxes, boxes[i]) << cases[i].typed;
            EXPECT_EQ(cases[i].box, g_Boxes[expectBoxes - 1].result) << cases[i].typed;
            EXPECT_EQ(RECORDEDFILES_CONTEXT, g_Boxes[expectBoxes - 1].context);
        }
        EXPECT_EQ(expectBoxes, boxes[i]) << cases[i].typed;
    }
    // Closed: the renamed file moved, and its take uses it; the other kept its name.
    const std::wstring moved = dir.Root() + L"\\Solo.WAV";
    EXPECT_TRUE(Exists(moved));
    EXPECT_FALSE(Exists(pathA));
    tEVENT* e = Only(a);
    ASSERT_NE(nullptr, e);
    ASSERT_NE(nullptr, e->pActiveTake);
    EXPECT_EQ(moved, std::wstring(e->pActiveTake->pMedia->szPath));
    EXPECT_STREQ(L"Solo", e->pActiveTake->pszName);
    ASSERT_NE(nullptr, Only(b));
    EXPECT_EQ(pathB, std::wstring(Only(b)->pActiveTake->pMedia->szPath));
}

// Delete asks first; deleting the last file leaves only Done enabled and the dialog open; a deleted
// recording leaves neither file nor event. Delete All closes the dialog; answered No, nothing goes.
TEST_F(RecordedFilesTest, DeletedRecordingsLeaveNoFileAndNoEvent)
{
    tTRACK* a = Armed(L"Lead");
    tTRACK* b = Armed(L"Bass");
    const std::wstring pathA = Recorder_GetTrackPath(a), pathB = Recorder_GetTrackPath(b);
    std::vector<std::wstring> afterFirst;
    bool deleteEnabled = true, renameEnabled = true, doneEnabled = false, open = false;
    RecordWithDialog([&](HWND d) {
        Select(d, 1);
        g_Answer = IDNO;
        Press(d, IDC_RF_DELETE);
        EXPECT_EQ(2u, Rows(d).size()) << "deleted although the answer was No";
        g_Answer = IDYES;
        Press(d, IDC_RF_DELETE);
        afterFirst = Rows(d);
        Select(d, 0);
        Press(d, IDC_RF_DELETE);
        open = IsWindow(d) && Rows(d).empty();
        deleteEnabled = IsWindowEnabled(GetDlgItem(d, IDC_RF_DELETE));
        renameEnabled = IsWindowEnabled(GetDlgItem(d, IDC_RF_RENAME));
        doneEnabled = IsWindowEnabled(GetDlgItem(d, IDOK));
        EXPECT_EQ(IDOK, LOWORD(SendMessageW(d, DM_GETDEFID, 0, 0)));
    });
    ASSERT_EQ(3u, g_Questions.size());
    EXPECT_EQ(L"Are you sure you want to delete selected file(s) from your drive?", g_Questions[0]);
    ASSERT_EQ(1u, afterFirst.size());
    EXPECT_EQ(L"Lead Recording 1.wav", afterFirst[0]);
    EXPECT_TRUE(open) << "the dialog closed when its last file was deleted";
    EXPECT_FALSE(deleteEnabled);
    EXPECT_FALSE(renameEnabled);
    EXPECT_TRUE(doneEnabled);
    for (tTRACK* t : {a, b})
        EXPECT_EQ(0, t->pEvents ? t->pEvents->nCount : 0);
    EXPECT_FALSE(Exists(pathA));
    EXPECT_FALSE(Exists(pathB));
    // Delete All: one question, the dialog closes by itself, the recording goes.
    Recorder_DisarmTrack(b);
    Recorder_ArmTrack(project, a);
    const std::wstring next = Recorder_GetTrackPath(a);
    HWND dialog = nullptr;
    bool listed = false;
    RecordWithDialog([&](HWND d) {
        dialog = d;
        listed = Rows(d).size() == 1;
        Press(d, IDC_RF_DELETEALL);
    });
    EXPECT_TRUE(listed);
    ASSERT_NE(nullptr, dialog);
    EXPECT_FALSE(IsWindow(dialog)) << "Delete All did not close the dialog";
    EXPECT_EQ(4u, g_Questions.size());
    EXPECT_EQ(0, a->pEvents ? a->pEvents->nCount : 0);
    EXPECT_FALSE(Exists(next));
    // With the dialog switched off in it, the next recording becomes takes without asking.
    Recorder_ArmTrack(project, a);
    const std::wstring kept = Recorder_GetTrackPath(a);
    RecordWithDialog([&](HWND d) {
        CheckDlgButton(d, IDC_RF_SHOWAGAIN, BST_UNCHECKED);
        Press(d, IDC_RF_SHOWAGAIN);
    });
    EXPECT_EQ(0u, g_Prefs.showPostRecordDialog);
    ASSERT_NE(nullptr, Only(a));
    EXPECT_TRUE(Exists(kept));
    Recorder_ArmTrack(project, a);
    bool shown = false;
    RecordWithDialog([&](HWND) { shown = true; });
    EXPECT_FALSE(shown);
    // The last recording's event was left selected: this one filled it with a second take.
    ASSERT_NE(nullptr, Only(a));
    EXPECT_EQ(2, Event_GetTakeCount(Only(a)));
}
