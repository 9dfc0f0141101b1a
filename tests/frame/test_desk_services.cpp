// The shell's shared services as a user meets them: Help > About, the message dialog with its
// "do not show again" box, the audio and image editors (missing, failing, started with the file),
// Edit > Delete Tracks as one undo step, the in-place editor, the explorer's folder request, and
// the joystick: absent here, and its records turned into messages from a simulated device.
#include "frame_fixture.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "include/prefs.h"
#include "include/track.h"
#include "model/project.h"
#include "model/track.h"
#include "nkabout.h"
#include "persist/undo_buffer.h"
#include "resources/command_ids.h"
#include "resources/desk_res.h"
#include "shell/about_box.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/app_programs.h"
#include "shell/app_services.h"
#include "shell/current_project.h"
#include "shell/joystick.h"
#include "shell/mainframe_glue.h"
#include "shell/toolbars.h"
#include "shell/track_commands.h"
#include "model/project_media.h"
#include "editing/tools.h"
#include "model/event.h"
#include "model/take.h"
#include "media/media.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "../media/media_fixtures.h"
#include "modal_driver.h"

namespace {

// Text is cut at 511 characters plus the terminator. The buffer starts out empty, so a dialog
// without that control gives an empty string instead of stray memory.
std::wstring TextOf(HWND dialog, int id)
{
    wchar_t text[512] = L"";
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

// A missing file and an empty one both give an empty string. The tests that wait for the editor
// stub's output rely on this: they poll until the size is above zero. Binary mode makes the
// Microsoft runtime take the wide characters as stored, without converting them or the line ends.
std::wstring ReadAll(const std::wstring& path)
{
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return L"";
    std::wstring text;
    // A line longer than this buffer arrives in several pieces that the loop joins again, so the
    // size does not limit the text.
    wchar_t line[1024];
    while (fgetws(line, 1024, f))
        text += line;
    fclose(f);
    return text;
}

// A small window of a class of the test's own that answers with proc.
HWND StubWindow(WNDPROC proc, const wchar_t* className, DWORD style, HWND parent)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    // The result is not looked at, because registering a name a second time fails and the window
    // is then made from the class already there, with its earlier procedure. Give every procedure
    // a class name of its own.
    RegisterClassW(&wc);
    return CreateWindowExW(0, className, L"", style, 0, 0, 10, 10, parent, nullptr, wc.hInstance, nullptr);
}

// Runs each test on a new, empty current project. Tests may overwrite fields of g_Prefs and fill
// project_ as they like, since TearDown puts the whole preferences structure back and destroys the
// project with what was added to it.
class DeskServices : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Copied after the base set-up, so TearDown returns to the preferences that set-up left
        // behind.
        saved_ = g_Prefs;
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        previous_ = App_SetCurrentProject(project_);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse. The project must stop being the current one before it is
        // destroyed, or the shell would be left pointing at freed memory.
        App_SetCurrentProject(previous_);
        Project_Destroy(project_);
        g_Prefs = saved_;
        FrameTest::TearDown();
    }
    // Sent, not posted, so the handler has finished when this returns, including any modal dialog
    // it ran, and a test can check the outcome on its next line. The zero high word is what a menu
    // choice carries.
    void Command(int id) { SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    tPREFS saved_;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
};

// The dialog is modal, so Command comes back only after it has closed. The callback is armed
// first; it copies the texts while the dialog is up and then closes it, and the checks run on the
// copies.
TEST_F(DeskServices, HelpAboutShowsTheProductsTitleVersionAndWebAddress)
{
    std::wstring title, version, web;
    const UINT_PTR timer = modaldrv::Arm([&](HWND dialog) {
        title = TextOf(dialog, NKABOUT_ID_TITLE);
        version = TextOf(dialog, NKABOUT_ID_VERSION);
        web = TextOf(dialog, NKABOUT_ID_WEB);
        // Posted so that the callback can return before the dialog acts on OK and its window goes
        // away.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    Command(ID_HELP_ABOUT);
    modaldrv::Disarm(timer);
    EXPECT_EQ(std::wstring(g_AppTitle), title);
    EXPECT_EQ(std::wstring(g_VersionText), version);
    EXPECT_EQ(L"www.zarnmedia.example", web);
}

TEST_F(DeskServices, TheMessageDialogReportsWhetherItsBoxWasChecked)
{
    // Both answers are tried, so a dialog that returned a fixed value would fail one of the
    // rounds.
    for (bool check : {true, false}) {
        std::wstring text;
        RECT dialogRect = {}, frameRect = {};
        const UINT_PTR timer = modaldrv::Arm([&](HWND dialog) {
            text = TextOf(dialog, IDC_DSA_TEXT);
            GetWindowRect(dialog, &dialogRect);
            // The click is sent and has therefore changed the box before the OK posted below is
            // handled; the other order could close the dialog with the box still clear.
            if (check)
                SendDlgItemMessageW(dialog, IDC_DSA_CHECK, BM_CLICK, 0, 0);
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            return true;
        });
        const int answer = App_ShowDontShowAgain(IDS_TD_TITLE);
        modaldrv::Disarm(timer);
        EXPECT_EQ(check ? 1 : 0, answer);
        EXPECT_EQ(L"Time Display", text);
        // Over the middle of its owner.
        GetWindowRect(frame_, &frameRect);
        // Compares the horizontal centres in screen coordinates. A dialog from 100 to 300 and a
        // frame from 0 to 401 both give 200, as the halving drops the remainder; the tolerance of
        // 2 absorbs such rounding.
        const int dx = (dialogRect.left + dialogRect.right) / 2 - (frameRect.left + frameRect.right) / 2;
        EXPECT_LE(abs(dx), 2) << check;
    }
}

TEST_F(DeskServices, EachEditorProblemEndsInOneClearMessage)
{
    Frame_SetPref(10401, 1);   // media files may be let go while another program edits them
    const std::wstring media = ProgramFolder() + L"take one.wav";
    struct {
        // The label appears in failure output, editor goes into the preferences, and says is a
        // part the message must contain. For the missing program that part is its own path, so the
        // user learns which setting to correct.
        const char* what;
        const wchar_t* editor;
        const wchar_t* says;
    } cases[] = {
        {"no editor", L"", L"There is no audio editor specified in Preferences."},
        {"a missing program", L"C:\\nowhere\\sound editor.exe", L"C:\\nowhere\\sound editor.exe"},
    };
    for (const auto& c : cases) {
        // Emptied for every case, so that the count of one below belongs to this call alone.
        s_Questions.clear();
        wcscpy(g_Prefs.soundEditor, c.editor);
        g_Prefs.soundEditorKind = 0;
        EXPECT_EQ(0, App_OpenInAudioEditor(media.c_str(), 0, 0, 0)) << c.what;
        ASSERT_EQ(1u, s_Questions.size()) << c.what;
        EXPECT_NE(std::wstring::npos, s_Questions[0].find(c.says)) << c.what;
    }
    s_Questions.clear();
    // A terminator in the first place makes the path empty. The image editor's message is then
    // compared as a whole, not by a part of it as above.
    g_Prefs.imageEditor[0] = 0;
    EXPECT_EQ(0, App_OpenInImageEditor(media.c_str()));
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_EQ(L"No path for Plarine", s_Questions[0]);
}

TEST_F(DeskServices, TheAudioEditorGetsTheMediaFileAsOneArgument)
{
    Frame_SetPref(10401, 1);
    const std::wstring stub = ProgramFolder() + L"editor_stub.exe";
    // No shell reads the line: spaces and an ampersand stay part of the one argument.
    const std::wstring media = ProgramFolder() + L"take one & two.wav";
    // The stub writes its arguments to a file named after the media with .args added. A leftover
    // from an earlier run has to go first, or the wait below would end at once on old text.
    const std::wstring args = media + L".args";
    DeleteFileW(args.c_str());
    wcscpy(g_Prefs.soundEditor, stub.c_str());
    g_Prefs.soundEditorKind = 0;
    s_Questions.clear();
    // A return of 1 means the program was started, not that it has finished: its output turns up
    // later, which is why the test then waits for the file.
    EXPECT_EQ(1, App_OpenInAudioEditor(media.c_str(), 0, 0, 0));
    EXPECT_TRUE(s_Questions.empty());
    // The program writes what it got once it runs.
    EXPECT_TRUE(PumpUntil([&] { return ReadAll(args).size() > 0; }, 20000));
    // The stub writes one argument to a line, so a single line shows that the path arrived whole.
    // Split at its spaces it would fill several lines.
    EXPECT_EQ(media + L"\n", ReadAll(args));
    DeleteFileW(args.c_str());
}

TEST_F(DeskServices, ToolsOpenInAudioEditorHandsTheSelectedEventsRegionInSamples)
{
    Frame_SetPref(10401, 1);
    fixtures::TempDir dir;
    fixtures::WavSpec spec;
    spec.rate = 44100;
    spec.frames = 44100;   // one second
    const std::wstring wav = dir.Path(L"take.wav");
    fixtures::WriteWav(wav, spec);
    tMEDIA* media = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, wav.c_str(), &media, 0, nullptr));
    tTRACK* audio = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&audio, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
    // Half a second of the file from its quarter-second mark.
    tEVENT* event = nullptr;
    // Times count ten million to the second, so 5000000 is half a second on the timeline. The
    // offset set below is the take's start inside the file, independent of where the event stands.
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project_, audio, 0, 5000000));
    tTAKE source{};
    source.nOffset = 2500000;
    source.nLength = 5000000;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project_, event, media, &source, 0, 1, 1));
    App_FlushChangesForced();   // the main timeline shows the current project
    Pump();
    // The selection is cleared, made and then committed. The asserts after it check that the
    // timeline shows this project and lists one selected event, so a failure there points to the
    // preparation and not to the command.
    TrackView_DeselectAllEvents(g_MainTrackView);
    TrackView_SelectEvent(g_MainTrackView, event);
    TrackView_CommitEventSelection(g_MainTrackView);
    ASSERT_EQ(project_, g_MainTrackView->project);
    // The list itself may be null, which counts as nothing selected.
    ASSERT_EQ(1, g_MainTrackView->selectedEvents ? g_MainTrackView->selectedEvents->nCount : 0);

    // The maker's editor takes the region; the stub writes down what it got.
    const std::wstring stub = ProgramFolder() + L"editor_stub.exe";
    wcscpy(g_Prefs.soundEditor, stub.c_str());
    g_Prefs.soundEditorKind = 1;
    g_Prefs.soundEditorDirect = 0;
    const std::wstring args = wav + L".args";
    s_Questions.clear();
    Command(ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR);
    EXPECT_TRUE(s_Questions.empty());
    ASSERT_TRUE(PumpUntil([&] { return ReadAll(args).size() > 0; }, 20000));
    // The region is the take's range turned into samples at 44100 a second: an offset of 2500000
    // is 0.25 s or 11025 samples, and a length of 5000000 is 0.5 s or 22050. The path and the
    // region come as two separate arguments.
    EXPECT_EQ(wav + L"\n/Region:11025,22050,0\n", ReadAll(args));
    DeleteFileW(args.c_str());
}

TEST_F(DeskServices, DeleteTracksRemovesTheSelectedTracksAsOneUndoStep)
{
    tTRACK* a = nullptr;
    tTRACK* v = nullptr;
    tTRACK* b = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&a, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
    ASSERT_EQ(NK_S_OK, Track_Create(&v, project_, TRACKTYPE_VIDEO, -1, L"Picture"));
    ASSERT_EQ(NK_S_OK, Track_Create(&b, project_, TRACKTYPE_AUDIO, -1, L"Music"));
    // The selected tracks lie on both sides of an unselected one. Removing the first shifts the
    // positions of the rest, and undo has to put both back at their old places, not just at the
    // end.
    a->dwFlags |= TRKF_SELECTED;
    b->dwFlags |= TRKF_SELECTED;
    tUNDOSTACK* undo = UndoBuffer_GetUndoStack(project_->pUndo);
    const uint32_t before = UndoStack_GetRecordCount(undo);
    // Reads the names from the project's list at every call. The pointers a, v and b are not used
    // after the command, because the tracks they point to may be gone or replaced by then.
    auto names = [&] {
        std::vector<std::wstring> out;
        for (int i = 0; i < project_->pTracks->nCount; ++i)
            out.push_back((*static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, i)))->pszName);
        return out;
    };

    Command(ID_EDIT_DELETE_TRACKS);
    EXPECT_EQ(std::vector<std::wstring>({L"Picture"}), names());
    // Two tracks went, yet the stack grew by one record, so a single undo brings both back.
    EXPECT_EQ(before + 1, UndoStack_GetRecordCount(undo));
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(std::vector<std::wstring>({L"Voice", L"Picture", L"Music"}), names());
    Command(ID_EDIT_REDO);
    EXPECT_EQ(std::vector<std::wstring>({L"Picture"}), names());

    // Nothing selected: nothing goes and no step is added.
    const uint32_t now = UndoStack_GetRecordCount(undo);
    Command(ID_EDIT_DELETE_TRACKS);
    EXPECT_EQ(1, project_->pTracks->nCount);
    EXPECT_EQ(now, UndoStack_GetRecordCount(undo));
}

// The key that TypeIntoEdit posts. A timer callback has no parameter for it, so the test sets it
// before starting the timer.
UINT s_Key;

// Called on every tick by whichever message loop is running. While no Edit control has the focus
// it does nothing and waits for the next tick; once one has, it stops its own timer first, so the
// text and the key go in a single time.
void CALLBACK TypeIntoEdit(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND edit = GetFocus();
    wchar_t cls[16] = L"";
    if (!edit || !GetClassNameW(edit, cls, 16) || lstrcmpiW(cls, L"Edit"))
        return;
    KillTimer(nullptr, id);
    SetWindowTextW(edit, L"Dialogue");
    // Posted so that the key passes through the editor's message loop as a typed one would; a sent
    // message would go straight to the control and bypass that loop.
    PostMessageW(edit, WM_KEYDOWN, s_Key, 0);
}

TEST_F(DeskServices, ReplacingAMediaFileRepointsItsTakesAsOneUndoStep)
{
    fixtures::TempDir dir;
    fixtures::WavSpec spec;
    const std::wstring first = dir.Path(L"first.wav"), second = dir.Path(L"second.wav");
    fixtures::WriteWav(first, spec);
    fixtures::WriteWav(second, spec);
    tMEDIA* a = nullptr;
    tMEDIA* b = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, first.c_str(), &a, 0, nullptr));
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, second.c_str(), &b, 0, nullptr));
    tTRACK* audio = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&audio, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
    tEVENT* one = nullptr;
    tEVENT* two = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&one, project_, audio, 0, 500000));
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&two, project_, audio, 1000000, 500000));
    // Both events play the same media, so one replacement has two takes to repoint and must still
    // add a single undo step.
    for (tEVENT* e : {one, two})
        ASSERT_EQ(NK_S_OK, Event_AddTake(project_, e, a, nullptr, 0, 1, 1));
    tUNDOSTACK* undo = UndoBuffer_GetUndoStack(project_->pUndo);
    const uint32_t before = UndoStack_GetRecordCount(undo);
    // Looks the event up by its index each time instead of keeping a pointer, since an undo can
    // put new event objects in place of the old. Any missing link on the way gives an empty path,
    // which then fails the comparison.
    auto pathOf = [&](int i) {
        const tEVENT* e = Track_GetEvent(audio, i);
        return std::wstring(e && e->pActiveTake && e->pActiveTake->pMedia ? e->pActiveTake->pMedia->szPath : L"");
    };

    // By itself: nothing changes and no step is added.
    EXPECT_EQ(NK_S_FALSE, Cmd_ReplaceMediaFile(project_, a, a, 1));
    EXPECT_EQ(before, UndoStack_GetRecordCount(undo));

    EXPECT_EQ(NK_S_OK, Cmd_ReplaceMediaFile(project_, a, b, 1));
    EXPECT_EQ(second, pathOf(0));
    EXPECT_EQ(second, pathOf(1));
    EXPECT_EQ(before + 1, UndoStack_GetRecordCount(undo));
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(first, pathOf(0));
    EXPECT_EQ(first, pathOf(1));
}

namespace {

// The media each event's takes play, track by track, with the takes' ranges.
std::vector<std::wstring> TakePaths(tTRACK* track)
{
    std::vector<std::wstring> out;
    for (int32_t i = 0; i < Track_GetEventCount(track); ++i) {
        const tEVENT* e = Track_GetEvent(track, i);
        for (int32_t n = 0; n < Event_GetTakeCount(e); ++n) {
            const tTAKE* take = Event_GetTake(e, n);
            // An entry reads path@offset+length: a take of a.wav from 0 with length 500000 gives
            // a.wav@0+500000. Comparing two such lists therefore catches a changed file or range
            // as well as a changed order or number of takes.
            out.push_back(std::wstring(take->pMedia ? take->pMedia->szPath : L"") + L"@" +
                          std::to_wstring(take->nOffset) + L"+" + std::to_wstring(take->nLength));
        }
    }
    return out;
}

// True for a folder as well, because it asks merely whether the path has attributes.
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// The Media Pool's Replace: the Open dialog, titled with the media's path, chooses the file; every
// take follows it in one undo step. Cancel changes nothing; a file without the stream the events
// play is refused with its reason in the error box and changes nothing either.
TEST_F(DeskServices, ReplaceChoosesTheFileInTheOpenDialogAndRefusesOneThatCannotServe)
{
    fixtures::TempDir dir;
    fixtures::WavSpec spec;
    const std::wstring first = dir.Path(L"first.wav"), second = dir.Path(L"second.wav"),
                       picture = dir.Path(L"picture.bmp");
    fixtures::WriteWav(first, spec);
    fixtures::WriteWav(second, spec);
    fixtures::WriteBmp(picture, 32, 24, 24);
    tMEDIA* a = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, first.c_str(), &a, 0, nullptr));
    tTRACK* audio = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&audio, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
    // Two uses of the same media, so the replacement is checked on more than one take.
    for (int64_t start : {0, 1000000}) {
        tEVENT* e = nullptr;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, audio, start, 500000));
        ASSERT_EQ(NK_S_OK, Event_AddTake(project_, e, a, nullptr, 0, 1, 1));
    }
    tUNDOSTACK* undo = UndoBuffer_GetUndoStack(project_->pUndo);
    const uint32_t records = UndoStack_GetRecordCount(undo);
    const std::vector<std::wstring> before = TakePaths(audio);
    // The dialog answered with a file (none: cancelled).
    auto replaceWith = [&](const std::wstring& path, std::wstring* caption, int32_t* id) {
        // Armed before the command, which does not return while its Open dialog is up; the
        // callback answers from inside the dialog's own message loop.
        const UINT_PTR timer = modaldrv::Arm([&](HWND dialog) {
            wchar_t text[MAX_PATH + 64] = L"";
            GetWindowTextW(dialog, text, MAX_PATH + 64);
            *caption = text;
            if (path.empty()) {
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                return true;
            }
            // The file name goes into control 1148, or into 1152 where the dialog lacks the first.
            // With neither present the callback returns false and leaves the dialog unanswered.
            HWND name = GetDlgItem(dialog, 1148);
            if (!name)
                name = GetDlgItem(dialog, 1152);
            if (!name)
                return false;
            // Sent, so the name is in place before the OK posted after it is handled.
            SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            return true;
        });
        // The null name makes the command ask for a file with the dialog. The rename test below
        // passes a name here, and 0 as the last argument, and no dialog comes up.
        const NKRESULT hr = Cmd_ReplaceOrRenameMedia(project_, a, id, nullptr, 1);
        modaldrv::Disarm(timer);
        Pump();
        return hr;
    };
    std::wstring caption;
    int32_t id = -1;
    // Cancelling gives NK_S_FALSE, which is a success code, so a caller that tests for failure
    // alone would not notice that nothing was replaced.
    EXPECT_EQ(NK_S_FALSE, replaceWith(L"", &caption, &id));
    EXPECT_EQ(L"Replace Media File: " + first, caption);
    EXPECT_EQ(before, TakePaths(audio));
    EXPECT_EQ(records, UndoStack_GetRecordCount(undo));

    s_Boxes.clear();
    EXPECT_EQ(NK_E_OTHERSTREAM, replaceWith(picture, &caption, &id));
    ASSERT_EQ(1u, s_Boxes.size()) << "the user is told why";
    EXPECT_EQ(22, s_Boxes[0].context);
    EXPECT_NE(std::wstring::npos, s_Boxes[0].detail.find(L"no stream")) << std::string(s_Boxes[0].detail.begin(),
                                                                                     s_Boxes[0].detail.end());
    EXPECT_EQ(before, TakePaths(audio));
    EXPECT_EQ(records, UndoStack_GetRecordCount(undo));
    tMEDIA* found = nullptr;
    // A failing result and a success with a null pointer both count as not found.
    EXPECT_TRUE(NK_FAILED(MediaPool_Find(&project_->mediaPool, picture.c_str(), &found)) || !found)
        << "the refused file does not stay in the pool";

    s_Boxes.clear();
    ASSERT_EQ(NK_S_OK, replaceWith(second, &caption, &id));
    EXPECT_TRUE(s_Boxes.empty());
    tMEDIA* b = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_Find(&project_->mediaPool, second.c_str(), &b));
    // The id handed back is that of the media now in use, not of the one replaced.
    EXPECT_EQ(b->nMediaId, id);
    // The expected list is the old one with the leading path exchanged. The part from the @ on
    // stays as it was, so the test also demands that no offset or length moved.
    std::vector<std::wstring> after = before;
    for (std::wstring& t : after)
        t.replace(0, first.size(), second);
    EXPECT_EQ(after, TakePaths(audio)) << "the same takes with the same ranges on the new file";
    EXPECT_EQ(records + 1, UndoStack_GetRecordCount(undo));
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(before, TakePaths(audio));
}

// Renaming a media's file in the Media Pool: the file moves in its folder and every take follows it
// without an undo step, keeping what the user noted on the media; a name that is taken or not a
// file name leaves the file, the media and its takes as they were.
TEST_F(DeskServices, RenamingAMediaFileMovesItAndEveryUseFollows)
{
    fixtures::TempDir dir;
    fixtures::WavSpec spec;
    const std::wstring first = dir.Path(L"first.wav"), taken = dir.Path(L"taken.wav");
    fixtures::WriteWav(first, spec);
    fixtures::WriteWav(taken, spec);
    tMEDIA* a = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, first.c_str(), &a, 0, nullptr));
    // Set before the rename so that its survival can be checked afterwards on the media found
    // under the new name.
    ASSERT_EQ(NK_S_OK, Media_SetComment(a, L"the good take"));
    tTRACK* audio = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&audio, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project_, audio, 0, 500000));
    ASSERT_EQ(NK_S_OK, Event_AddTake(project_, e, a, nullptr, 0, 1, 1));
    tUNDOSTACK* undo = UndoBuffer_GetUndoStack(project_->pUndo);
    const uint32_t records = UndoStack_GetRecordCount(undo);

    // The first name is well formed but in use, and fails with NK_E_FAIL when the move is tried.
    // The other three cannot serve as a plain file name and give NK_E_INVALIDARG.
    const struct {
        const char* what;
        const wchar_t* name;
        NKRESULT expected;
    } refused[] = {
        {"a name another file has", L"taken.wav", NK_E_FAIL},
        {"a folder in the name", L"sub\\other.wav", NK_E_INVALIDARG},
        {"a character no name holds", L"what?.wav", NK_E_INVALIDARG},
        {"an empty name", L"", NK_E_INVALIDARG},
    };
    const std::vector<std::wstring> before = TakePaths(audio);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        s_Boxes.clear();
        // Starts at -1 so that a refused rename which still wrote an id would show up in the last
        // check of the loop.
        int32_t id = -1;
        EXPECT_EQ(c.expected, Cmd_ReplaceOrRenameMedia(project_, a, &id, c.name, 0));
        EXPECT_TRUE(Exists(first));
        EXPECT_EQ(before, TakePaths(audio));
        EXPECT_EQ(0u, a->dwFlags & MEDIAF_OFFLINE) << "the media is open again";
        EXPECT_EQ(-1, id);
    }
    int32_t id = -1;
    ASSERT_EQ(NK_S_OK, Cmd_ReplaceOrRenameMedia(project_, a, &id, L"renamed.wav", 0));
    const std::wstring renamed = dir.Path(L"renamed.wav");
    EXPECT_FALSE(Exists(first));
    EXPECT_TRUE(Exists(renamed));
    tMEDIA* now = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_Find(&project_->mediaPool, renamed.c_str(), &now));
    EXPECT_EQ(now->nMediaId, id);
    // The event pointer from before the rename is still good here: no undo step was recorded and
    // nothing was restored, so the event is the same object.
    EXPECT_EQ(renamed, std::wstring(e->pActiveTake->pMedia->szPath));
    EXPECT_STREQ(L"the good take", now->pszComment);
    tMEDIA* gone = nullptr;
    EXPECT_TRUE(NK_FAILED(MediaPool_Find(&project_->mediaPool, first.c_str(), &gone)) || !gone);
    EXPECT_EQ(records, UndoStack_GetRecordCount(undo)) << "a rename is no edit";
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(DeskServices, TheInPlaceEditorAcceptsWithEnterAndCancelsWithEscape)
{
    HWND parent = g_MainFrame->timelineWindow;
    RECT r = {20, 20, 220, 40};
    // The buffer starts as "Voice" and the callback writes "Dialogue" into the edit. Enter must
    // copy that text into the buffer, and Escape must leave the buffer untouched.
    struct {
        UINT key;
        NKRESULT result;
        const wchar_t* after;
    } cases[] = {{VK_RETURN, INPLACE_ACCEPTED, L"Dialogue"}, {VK_ESCAPE, INPLACE_CANCELLED, L"Voice"}};
    for (const auto& c : cases) {
        wchar_t text[64] = L"Voice";
        // Typed while the editor's own loop runs: the edit is the focus.
        s_Key = c.key;
        // Without a window, SetTimer picks the timer's id itself, and the ticks are delivered by
        // the message loop the editor runs on this thread.
        const UINT_PTR typing = SetTimer(nullptr, 0, 20, TypeIntoEdit);
        const NKRESULT result = App_InPlaceEdit(parent, 1001, &r, 0, text, 64);
        // Usually the callback has stopped the timer already. This covers an editor that returned
        // before the edit was found, as a live timer would otherwise type into some later test's
        // edit.
        KillTimer(nullptr, typing);
        EXPECT_EQ(c.result, result) << c.key;
        EXPECT_STREQ(c.after, text) << c.key;
    }
}

// Folds both parameters into the reply so that one number checks them: a wParam of 4 with a zero
// lParam gives 41, and with a nonzero one 40. A reply of 0 would look the same as having no
// window.
LRESULT CALLBACK ExplorerStub(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == EXPLORER_MSG_NEWFOLDER)
        return static_cast<LRESULT>(wParam) * 10 + (lParam == 0 ? 1 : 0);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(DeskServices, TheExplorersFolderRequestGetsTheControlsReply)
{
    HWND explorer = StubWindow(ExplorerStub, L"Tovin.Test.ExplorerStub", WS_CHILD, frame_);
    ASSERT_NE(nullptr, explorer);
    EXPECT_EQ(41, Explorer_RequestNewFolder(explorer, 4));
    DestroyWindow(explorer);
    EXPECT_EQ(0, Explorer_RequestNewFolder(nullptr, 4));
}

// Expects a machine with no joystick attached. Opening must then leave the device and its event
// null, polling must cope with that, and the call with 0 must let go of DirectInput too.
TEST(Joystick, WithoutADeviceItOpensAndClosesCleanly)
{
    App_OpenJoystick(1);
    EXPECT_EQ(nullptr, App_GetJoystick()->device);
    EXPECT_EQ(nullptr, App_GetJoystickEvent());
    App_PollJoystick();   // nothing to read, nothing posted
    App_OpenJoystick(0);
    EXPECT_EQ(nullptr, App_GetJoystick()->directInput);
}

TEST(Joystick, RecordOffsetsNameTheirAxisHatOrButton)
{
    // Offsets are byte positions in DIJOYSTATE. Axes and sliders take four bytes each from 0, so
    // slider 1 at 28 is axis 7; hats start at 32 and the one-byte buttons run from 48 to 79. X + 2
    // falls inside an axis and 200 lies past the end, so both are rejected.
    struct {
        DWORD offset;
        bool input;
        UINT message;
        WPARAM index;
    } cases[] = {
        {DIJOFS_X, true, JOYMSG_AXIS, 0},        {DIJOFS_RZ, true, JOYMSG_AXIS, 5},
        {DIJOFS_SLIDER(1), true, JOYMSG_AXIS, 7}, {DIJOFS_POV(0), true, JOYMSG_HAT, 0},
        {DIJOFS_POV(3), true, JOYMSG_HAT, 3},     {DIJOFS_BUTTON(0), true, JOYMSG_BUTTON, 0},
        {DIJOFS_BUTTON(31), true, JOYMSG_BUTTON, 31}, {DIJOFS_X + 2, false, 0, 0},
        {200, false, 0, 0},
    };
    for (const auto& c : cases) {
        UINT message = 0;
        WPARAM index = 0;
        EXPECT_EQ(c.input, Joystick_ClassifyRecord(c.offset, &message, &index)) << c.offset;
        // For a rejected offset the outputs are not compared, so callers must look at the result
        // before using them.
        if (c.input) {
            EXPECT_EQ(c.message, message) << c.offset;
            EXPECT_EQ(c.index, index) << c.offset;
        }
    }
}

// A device that hands out one buffered record per poll from a list, and a state.
class CFakeJoystick final : public IDirectInputDevice8W {
public:
    // Records still to be handed out, oldest first; reading one removes it.
    std::vector<DIDEVICEOBJECTDATA> records;
    // Starts at 1 for the test's own reference. The object lives on the stack, so Release just
    // counts down and must not delete it; the test ends by checking that the count is back at 1.
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    // The interface is abstract, so its methods have to be defined even where the test has no use
    // for them; those answer E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetCapabilities(LPDIDEVCAPS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKW, LPVOID, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProperty(REFGUID, LPDIPROPHEADER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID, LPCDIPROPHEADER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Acquire() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Unacquire() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD bytes, LPVOID state) override
    {
        // Clears as many bytes as the caller names, then marks the X axis with a value that the
        // test later looks for in the shell's copy of the state.
        memset(state, 0, bytes);
        static_cast<DIJOYSTATE*>(state)->lX = 1234;
        return S_OK;
    }
    // Gives out a single record however many the caller has room for. An empty list is a success
    // with a count of 0, so the caller has to go by the count and not by the result.
    HRESULT STDMETHODCALLTYPE GetDeviceData(DWORD, LPDIDEVICEOBJECTDATA data, LPDWORD count, DWORD) override
    {
        if (records.empty()) {
            *count = 0;
            return S_OK;
        }
        *data = records.front();
        records.erase(records.begin());
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetEventNotification(HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectInfo(LPDIDEVICEOBJECTINSTANCEW, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeviceInfo(LPDIDEVICEINSTANCEW) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RunControlPanel(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE, DWORD, REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateEffect(REFGUID, LPCDIEFFECT, LPDIRECTINPUTEFFECT*, LPUNKNOWN) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumEffects(LPDIENUMEFFECTSCALLBACKW, LPVOID, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEffectInfo(LPDIEFFECTINFOW, REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetForceFeedbackState(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendForceFeedbackCommand(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumCreatedEffectObjects(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK, LPVOID, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Escape(LPDIEFFESCAPE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Poll() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SendDeviceData(DWORD, LPCDIDEVICEOBJECTDATA, LPDWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumEffectsInFile(LPCWSTR, LPDIENUMEFFECTSINFILECALLBACK, LPVOID, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE WriteEffectToFile(LPCWSTR, DWORD, LPDIFILEEFFECT, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BuildActionMap(LPDIACTIONFORMATW, LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActionMap(LPDIACTIONFORMATW, LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetImageInfo(LPDIDEVICEIMAGEINFOHEADERW) override { return E_NOTIMPL; }
};

// Message, wParam and lParam in order of arrival. It outlives a test, so it is cleared before
// polling starts.
std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> s_JoyMessages;

LRESULT CALLBACK JoyTarget(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Relies on the axis and hat messages being numbered between JOYMSG_STATE and JOYMSG_BUTTON.
    // The lParam of a state message is recorded as 0 because the test does not compare it.
    if (msg >= JOYMSG_STATE && msg <= JOYMSG_BUTTON)
        s_JoyMessages.push_back({msg, {wParam, msg == JOYMSG_STATE ? 0 : lParam}});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(Joystick, ASimulatedDevicesRecordsReachTheFocusedWindow)
{
    // Visible and without a parent, so that it can take the focus, which decides where the
    // joystick messages go.
    HWND target = StubWindow(JoyTarget, L"Tovin.Test.JoyTarget", WS_POPUP | WS_VISIBLE, nullptr);
    ASSERT_NE(nullptr, target);
    SetFocus(target);
    CFakeJoystick device;
    device.records = {{DIJOFS_BUTTON(5), 0x80, 0, 0, 0}, {DIJOFS_Y, 40000, 0, 0, 0}, {DIJOFS_POV(1), 9000, 0, 0, 0},
                      {DIJOFS_BUTTON(5), 0, 0, 0, 0}};
    Joystick_SetDeviceForTest(&device);
    s_JoyMessages.clear();
    // Five polls for four records: the last one finds the list empty and must add no message.
    for (int i = 0; i < 5; ++i)
        App_PollJoystick();
    EXPECT_EQ(1234, App_GetJoystick()->state.lX);
    MSG msg;
    // The messages wait in the queue until they are dispatched here; before this loop JoyTarget
    // has recorded none of them.
    while (PeekMessageW(&msg, target, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    // Every hat or button message is preceded by the state; an axis comes alone.
    const std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> expected = {
        {JOYMSG_STATE, {0, 0}}, {JOYMSG_BUTTON, {5, 0x80}}, {JOYMSG_AXIS, {1, 40000}}, {JOYMSG_STATE, {0, 0}},
        {JOYMSG_HAT, {1, 9000}}, {JOYMSG_STATE, {0, 0}}, {JOYMSG_BUTTON, {5, 0}},
    };
    EXPECT_EQ(expected, s_JoyMessages);
    // Takes the fake away before it goes out of scope, which also lets the shell give back any
    // reference it holds.
    Joystick_SetDeviceForTest(nullptr);
    EXPECT_EQ(1, device.refs);
    DestroyWindow(target);
}

TEST(Joystick, AProfileReadsEachContextsButtonsAndGivesAnEmptyContextItsDefault)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tovin_joy_profile.ini";
    // The profile calls change single entries of an existing file, so a leftover one could supply
    // buttons this test did not write.
    DeleteFileW(path.c_str());
    WritePrivateProfileStringW(L"Focus1", L"Button3", L"7 2 0 0 4 0 0", path.c_str());
    // Allocated as one flat run of actions and viewed as the two-dimensional profile. The trailing
    // parentheses zero it, so entries that the reader leaves alone stay 0. It has to be deleted as
    // the element type it was allocated with, hence the cast back at the end.
    auto* profile = reinterpret_cast<tJOYPROFILE*>(new tJOYACTION[JOY_CONTEXTS * JOY_BUTTONS]());
    Joystick_ReadProfile(path.c_str(), profile);
    // Sections and buttons are numbered from 1 in the file and from 0 in the array, so Button3 of
    // Focus1 is [0][2]. Of its numbers the first, 7, arrives unchanged, while the second goes from
    // 2 to 1 and the fifth from 4 to 3.
    const tJOYACTION& e = (*profile)[0][2];
    EXPECT_EQ(7, e.a);
    EXPECT_EQ(1, e.b);   // counted from 1 in the file
    EXPECT_EQ(3, e.e);
    // The second context had no button: it gets its default first button, written to the file too.
    wchar_t line[64] = L"";
    GetPrivateProfileStringW(L"Focus2", L"Button1", L"", line, 64, path.c_str());
    EXPECT_NE(0, line[0]);
    // The default has to be in the profile in memory as well as in the file, so it works without
    // reading the file again.
    EXPECT_NE(0, (*profile)[1][0].a);
    delete[] reinterpret_cast<tJOYACTION*>(profile);
    DeleteFileW(path.c_str());
}

} // namespace
