// The script host in a real frame: files that cannot be scripts get one clear message, a run is one
// undo step and a failed one changes nothing, the application object's own operations, and XML
// messages: the fixed vocabulary acted on, anything hostile refused without a crash.
#include "../frame/frame_fixture.h"

#include <shlobj.h>
#include <wchar.h>

#include <string>
#include <thread>
#include <vector>

#include "include/track.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/markers.h"
#include "model/media_bin.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nkerror.h"
#include "nklist.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "resources/command_ids.h"
#include "script/script_app.h"
#include "script/script_engine.h"
#include "script/script_host.h"
#include "script/script_ids.h"
#include "script/script_xml.h"
#include "../media/media_fixtures.h"
#include "nkfilewrite.h"
#include "timeline/trackview.h"
#include "shell/cmdline.h"
#include "shell/shell_test_util.h"
#include "shell/current_project.h"
#include "shell/dispatch_unbuilt.h"
#include "include/prefs.h"
#include "timeline/timeline.h"
#include "framework/command_icons.h"
#include "nkdib.h"
#include "nkmenu.h"
#include "shell/mainframe_menu.h"

namespace {

// Kept outside the functions because the hook is a plain function pointer and can carry no state
// of its own.
std::wstring s_BoxText;

// Takes the place of the message box: it keeps the text, reading null as empty, and answers OK so
// that the caller goes on with nobody there to press a button.
int NKCALL CaptureBox(const wchar_t* text)
{
    s_BoxText = text ? text : L"";
    return IDOK;
}

// The text of the error box the failure's detail lines would make.
std::wstring BoxTextFor(NKRESULT hr)
{
    // Cleared first, so when no box is made the result is empty and not the text of an earlier
    // case.
    s_BoxText.clear();
    // The hook is swapped for this one call and the old one put back at once, so boxes that come
    // later in the test go where they went before.
    PFNNKMSGBOXHOOK old = NkMsgBoxSetNoUIHook(CaptureBox);
    NkErrorHandler_MsgBox(nullptr, MB_ICONEXCLAMATION, SCRIPTCTX_COMMAND, hr, nullptr, 1);
    NkMsgBoxSetNoUIHook(old);
    return s_BoxText;
}

// Each character is cut to one byte, which is enough for the ASCII texts and paths used here.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// A path written inside a JScript string.
std::string JsText(const std::wstring& text)
{
    // The result has no quotes around it, since the callers write them into the script: C:\a
    // becomes C:\\a.
    std::string out;
    for (wchar_t ch : text)
        out += ch == L'\\' ? std::string("\\\\") : std::string(1, static_cast<char>(ch));
    return out;
}

// A frame with the script host started, a current project of its own and a temp folder for
// scripts. Tests write a script with Write, run it against g_CurrentProject, and then look at the
// project, its undo stack and the boxes the frame recorded. Teardown runs the other way round:
// host, project, files, folder, frame.
class ScriptHostTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_EQ(NK_S_OK, ScriptHost_Create());
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id in the name keeps test programs that run at the same time out of each
        // other's folder.
        dir_ = std::wstring(temp) + L"tovin-script-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(dir_.c_str(), nullptr);
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        App_SetCurrentProject(project_);
        // BoxTextFor builds its text from the detail lines, so they start empty for each test.
        NkErrorHandler_DetailsInit();
    }
    void TearDown() override
    {
        ScriptHost_Destroy();
        // The current project is taken from the global and not from project_, because a script can
        // have replaced it and project_ would then point at a destroyed one. It stops being
        // current before it is destroyed, so nothing finds a dead project through the global.
        tPROJECT* current = g_CurrentProject;
        App_SetCurrentProject(nullptr);
        if (current)
            Project_Destroy(current);
        // The folder can be removed only when it is empty, so a test that makes a file by other
        // means than Write has to add it to files_ or delete it itself.
        for (const std::wstring& f : files_)
            DeleteFileW(f.c_str());
        RemoveDirectoryW(dir_.c_str());
        FrameTest::TearDown();
    }

    // Writes the bytes exactly as given, zeros included, and notes the path for TearDown. The name
    // may lead into a subfolder, but that folder must exist already. The handle is closed before
    // the return because it shares the file with nobody, and the host has to open it next.
    std::wstring Write(const wchar_t* name, const std::string& bytes)
    {
        std::wstring path = dir_ + L"\\" + name;
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(f);
        files_.push_back(path);
        return path;
    }

    // A project of one audio track whose event plays a three-second tone (written into dir), built
    // by a script run.
    void BuildTone(const fixtures::TempDir& dir)
    {
        // 44,100 frames a second for three seconds, the same span as the event of 3 * s in the
        // script below.
        fixtures::WavSpec spec;
        spec.frames = 44100 * 3;
        const std::wstring wav = dir.Path(L"tone.wav");
        fixtures::WriteWav(wav, spec);
        const std::string build =
            "var s = 10000000, t = Tovin.AddTrack(2, -1), m = Tovin.AddMediaFile('" + JsText(wav) + "');\n"
            "Tovin.AddTake(t, Tovin.AddEvent(t, 0, 3 * s), m, Tovin.GetStreamId(m, 0, 2), true);\n";
        const NKRESULT hr = ScriptHost_RunScript(frame_, Write(L"tone.js", build).c_str());
        // A failed ASSERT leaves this helper only. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that their own test stops too.
        ASSERT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
    }

    // Asks the current project each time, so the count follows when a script or a test changes
    // projects.
    uint32_t Undos() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(g_CurrentProject))); }
    int32_t Tracks() { return g_CurrentProject->pTracks->nCount; }

    // The count is in bytes, and the text goes out as it is, with or without a terminator. The
    // record is valid only during the call, so it must be sent and not posted. The frame answers 1
    // when it takes the message and 0 when it refuses it.
    LRESULT SendXml(const void* bytes, DWORD count)
    {
        COPYDATASTRUCT cds = {SCRIPT_XMLMESSAGE_ID, count, const_cast<void*>(bytes)};
        return SendMessageW(frame_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
    // Counts the terminator too, at two bytes a character: a text of 6 characters goes out as 14
    // bytes.
    LRESULT SendXml(const std::wstring& text) { return SendXml(text.c_str(), static_cast<DWORD>((text.size() + 1) * 2)); }

    std::wstring dir_;
    std::vector<std::wstring> files_;
    tPROJECT* project_ = nullptr;
};

TEST_F(ScriptHostTest, AFileThatIsNoScriptGetsOneClearMessage)
{
    struct Case {
        const char* what;
        const wchar_t* name;   // null: not written
        // A std::string, because the picture case has zero bytes in it. Its given length of 10
        // keeps the bytes behind the first zero, which a plain literal would lose.
        std::string bytes;
        NKRESULT result;
        const wchar_t* says;
    } cases[] = {
        {"missing", nullptr, "", SCRIPT_E_NOTFOUND, L"does not exist"},
        {"empty", L"empty.js", "", SCRIPT_E_BADFILE, L"is empty"},
        {"only blanks", L"blank.vbs", " \r\n\t\r\n", SCRIPT_E_BADFILE, L"is empty"},
        {"not text", L"picture.js", std::string("BM\x36\0\0\0\0\0\x01\x02", 10), SCRIPT_E_BADFILE, L"not a text file"},
        {"unknown kind", L"notes.txt", "Tovin.Quit();", SCRIPT_E_BADFILE, L".js (JScript), .vbs or .vb"},
        {"c sharp", L"build.cs", "class A {}", SCRIPT_E_NORUNTIME, L"C# scripts (.cs) need the .NET runtime"},
    };
    for (const Case& c : cases) {
        std::wstring path = c.name ? Write(c.name, c.bytes) : dir_ + L"\\nowhere.js";
        // Started afresh for each case, so the text checked below comes from this file and not
        // from the one before.
        NkErrorHandler_DetailsInit();
        NKRESULT hr = ScriptHost_RunScript(frame_, path.c_str());
        EXPECT_EQ(c.result, hr) << c.what;
        std::wstring text = BoxTextFor(hr);
        EXPECT_NE(std::wstring::npos, text.find(c.says)) << c.what << ": " << Narrow(text);
        EXPECT_EQ(0u, Undos()) << c.what;
    }
    // The managed runtime is asked once: its first answer stands, with its detail line only then.
    EXPECT_EQ(SCRIPT_E_NORUNTIME, ScriptHost_LoadRuntime());
    EXPECT_EQ(0, NkErrorHandler_DetailsGetCount());

    // A path longer than the limit is refused, never cut to a shorter one that may exist.
    std::wstring shortPath = Write(L"a.js", "Tovin.LoopOn = true;");
    // The long path begins with the path of a real script and is filled with x up to 300
    // characters. Were it cut back to that script's length, the script would run and turn the loop
    // on, which the last check would show. The short path has to be under 300 characters, as the
    // subtraction is unsigned.
    std::wstring longPath = shortPath + std::wstring(300 - shortPath.size(), L'x');
    EXPECT_EQ(SCRIPT_E_PATHTOOLONG, ScriptHost_RunScript(frame_, longPath.c_str()));
    EXPECT_FALSE(TrackView_IsLoopOn(g_MainTrackView));
}

TEST_F(ScriptHostTest, ScriptErrorsNameTheirLineAndColumnAndChangeNothing)
{
    struct Case {
        const char* what;
        const wchar_t* name;
        const char* text;
        const wchar_t* says;
    } cases[] = {
        {"jscript syntax", L"syntax.js", "Tovin.LoopOn = true;\nvar x = ;\n", L"Line 2, column 9"},
        {"jscript throw", L"throw.js", "Tovin.LoopOn = true;\n\n  throw new Error('no more');\n", L"Line 3, column 3"},
        {"vbscript", L"raise.vbs", "Tovin.LoopOn = True\nErr.Raise 5, \"x\", \"no more\"\n", L"Line 2, column 1"},
    };
    for (const Case& c : cases) {
        NkErrorHandler_DetailsInit();
        NKRESULT hr = ScriptHost_RunScript(frame_, Write(c.name, c.text).c_str());
        EXPECT_EQ(SCRIPT_E_SCRIPT, hr) << c.what;
        std::wstring text = BoxTextFor(hr);
        EXPECT_NE(std::wstring::npos, text.find(c.says)) << c.what << ": " << Narrow(text);
        EXPECT_EQ(0u, Undos()) << c.what;
        EXPECT_FALSE(g_MainFrame->coverWindow) << c.what << ": the cover goes with the run";
        // A script may have turned the loop on before it failed, so it is switched off here and
        // the next case starts from the same state.
        if (TrackView_IsLoopOn(g_MainTrackView))
            TrackView_ToggleLoop(g_MainTrackView);
    }
}

// The run's bracket over model edits made as the script objects make them: one undo step for the
// whole run, nothing recorded for a run that changed nothing or only saved, and a failed run put back.
TEST_F(ScriptHostTest, ARunIsOneUndoStepAndAFailedRunIsPutBack)
{
    // This test drives the application object directly and runs no script through the host, so it
    // has to see to the start itself.
    ASSERT_EQ(NK_S_OK, ScriptHost_EnsureStarted());
    CScriptApp* app = ScriptApp_Create();
    ASSERT_NE(nullptr, app);
    IDispatch* d = ScriptApp_GetDispatch(app);
    // Calls the operation by its name through IDispatch, the way a script engine reaches it. An
    // ASSERT in here leaves the lambda only, and the case goes on to its own checks.
    auto note = [&](uint32_t kinds) {
        DISPID id = 0;
        LPOLESTR name = const_cast<LPOLESTR>(L"NoteChanges");
        ASSERT_EQ(S_OK, d->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
        VARIANT arg;
        VariantInit(&arg);
        V_VT(&arg) = VT_I4;
        V_I4(&arg) = static_cast<LONG>(kinds);
        // One argument by position and none by name.
        DISPPARAMS params = {&arg, nullptr, 1, 0};
        ASSERT_EQ(S_OK, d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    };
    auto addTrackWithEvent = [&] {
        tTRACK* track = nullptr;
        tEVENT* event = nullptr;
        // One lock covers both edits and ends with the lambda, so the change is noted after the
        // project is free again.
        CProjectLock lock(g_CurrentProject, 1);
        ASSERT_EQ(NK_S_OK, Track_Create(&track, g_CurrentProject, TRACKTYPE_AUDIO, -1, L"Script"));
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, g_CurrentProject, track, 0, 10000000));
    };
    struct Case {
        const char* what;
        int edits;          // tracks added
        bool noteSaved;     // the run saved after its changes
        // What ScriptApp_EndScript is told: true keeps the edits as one undo step, and false puts
        // the project back as a failed run does.
        bool keep;
        // Counts steps and not edits: two edits that are kept give 2 tracks but 1 undo.
        uint32_t undos;
        int32_t tracks;
    } cases[] = {
        {"two edits, kept", 2, false, true, 1, 2},
        {"an edit then a save", 1, true, true, 1, 1},
        {"only a save", 0, true, true, 0, 0},
        {"nothing", 0, false, true, 0, 0},
        {"two edits, failed", 2, false, false, 0, 0},
        {"an edit, a save, then a failure", 1, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a new project, so its counts of tracks and undo steps start from 0. The
        // old one is no longer current when it is destroyed.
        App_SetCurrentProject(nullptr);
        Project_Destroy(g_CurrentProject ? g_CurrentProject : project_);
        project_ = Project_Create();
        App_SetCurrentProject(project_);
        ScriptApp_BeginScript(app);
        EXPECT_TRUE(g_MainFrame->coverWindow) << c.what << ": the user starts nothing meanwhile";
        for (int i = 0; i < c.edits; ++i) {
            addTrackWithEvent();
            // Noted after each edit, so the two-edit cases show that several notes in one run
            // still make a single undo step.
            note(SCRIPTNOTE_MODEL);
        }
        if (c.noteSaved) {
            // As a save's end marks it: the file now holds the run's changes.
            Project_SetModified(g_CurrentProject, 0);
            // Comes after the modified mark is cleared, in the order of a real save, and after the
            // last edit, so nothing newer than the file is left.
            note(SCRIPTNOTE_SAVED);
        }
        ScriptApp_EndScript(app, c.keep);
        EXPECT_FALSE(g_MainFrame->coverWindow) << c.what;
        EXPECT_EQ(c.undos, Undos()) << c.what;
        EXPECT_EQ(c.tracks, Tracks()) << c.what;
        if (c.noteSaved && c.keep) {
            EXPECT_FALSE(Project_IsDirty(g_CurrentProject)) << c.what << ": saved after its last change";
        } else if (c.noteSaved) {
            EXPECT_TRUE(Project_IsDirty(g_CurrentProject)) << c.what << ": put back, it is not what its file holds";
        }
        if (c.undos) {
            // Goes through the frame's own command. The undo can still be at work as a job when
            // SendMessageW returns, so the tracks are counted once no job is running.
            SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
            PumpUntil([] { return !IsJobRunning(); });
            EXPECT_EQ(0, Tracks()) << c.what << ": one Undo takes the whole run back";
        }
    }
    ScriptApp_Release(app);
}

TEST_F(ScriptHostTest, TheApplicationsOwnOperations)
{
    // Any true value turns the loop on and leaves it on; any false one turns it off.
    ASSERT_FALSE(TrackView_IsLoopOn(g_MainTrackView));
    // Set twice on purpose: a property that merely toggled would end with the loop off. The value
    // 1 is also not VBScript's own True, which is -1.
    ASSERT_EQ(NK_S_OK, ScriptHost_RunScript(frame_, Write(L"loop.vbs", "Tovin.LoopOn = 1\nTovin.LoopOn = 1\n").c_str()));
    EXPECT_TRUE(TrackView_IsLoopOn(g_MainTrackView));
    // One number and one Boolean, and the second must leave a loop that is already off as it is.
    ASSERT_EQ(NK_S_OK, ScriptHost_RunScript(frame_, Write(L"unloop.js", "Tovin.LoopOn = 0; Tovin.LoopOn = false;").c_str()));
    EXPECT_FALSE(TrackView_IsLoopOn(g_MainTrackView));

    // The cursor, the loop region and the plain values read back what was set.
    const char* values =
        "Tovin.Cursor = 20000000;\n"
        "if (Tovin.Cursor != 20000000) throw new Error('cursor ' + Tovin.Cursor);\n"
        "Tovin.SetLoopRegion(10000000, 30000000);\n"
        "var r = Tovin.GetLoopRegion();\n"
        "if (r.Start != 10000000 || r.Length != 30000000) throw new Error('loop ' + r.Start + ' ' + r.Length);\n"
        "if (Tovin.AppPath.toLowerCase().indexOf('.exe') < 0) throw new Error('path ' + Tovin.AppPath);\n"
        "var stream = Tovin.CreateMemoryStream();\n";
    // The script compares the values itself and throws what it read, so a plain NK_S_OK stands for
    // all of its checks. The second argument of SetLoopRegion is a length and not an end, as the
    // read-back of 30000000 from a start at 10000000 shows.
    NKRESULT hr = ScriptHost_RunScript(frame_, Write(L"values.js", values).c_str());
    EXPECT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));

    // The same operations under the names of the object model, called as operations.
    const char* named =
        "Tovin.BeginScript();\n"
        "Tovin.SetLoopOn(true);\n"
        "if (!Tovin.GetLoopOn()) throw new Error('loop on');\n"
        "Tovin.SetLoopOn(false);\n"
        "if (Tovin.GetLoopOn()) throw new Error('loop off');\n"
        "Tovin.SetEditCursor(30000000);\n"
        "if (Tovin.GetEditCursor() != 30000000 || Tovin.Cursor != 30000000) throw new Error('cursor');\n"
        "if (Tovin.GetVersionText() != Tovin.Version) throw new Error('version');\n"
        "if (Tovin.GetTempFolder() != Tovin.TempFolder) throw new Error('temp folder');\n"
        "if (Tovin.GetAppPath() != Tovin.AppPath) throw new Error('app path');\n"
        "if (Tovin.GetNotifyWindow() != Tovin.NotifyWindow) throw new Error('notify window');\n"
        "var bypassed = Tovin.GetBypassAudioFx();\n"
        "Tovin.SetBypassAudioFx(!bypassed);\n"
        "if (Tovin.GetBypassAudioFx() == bypassed) throw new Error('bypass');\n"
        "Tovin.SetBypassAudioFx(bypassed);\n"
        "Tovin.EndScript();\n";
    // This script calls BeginScript and EndScript itself, in the middle of a run of the host, and
    // the same project must be current afterwards. Each Get is compared with the property of the
    // same meaning, and the bypass is put back to what it was.
    hr = ScriptHost_RunScript(frame_, Write(L"named.js", named).c_str());
    EXPECT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
    EXPECT_FALSE(TrackView_IsLoopOn(g_MainTrackView));
    EXPECT_EQ(project_, g_CurrentProject);

    // A save that fails reads as a failure; one that works writes the file and leaves nothing unsaved.
    std::wstring good = dir_ + L"\\saved.tov";
    // Made by the script and not by Write, so it is listed by hand for TearDown to delete.
    files_.push_back(good);
    auto literal = [](const std::wstring& path) {
        std::string out = "'";
        for (wchar_t ch : path) {
            if (ch == L'\\')
                out += "\\\\";
            else
                out += static_cast<char>(ch);
        }
        return out + "'";
    };
    // The first path leads into folders that do not exist. That save has to come back as false: an
    // exception would end the script and fail the run just as a false success would.
    std::string saves = "if (Tovin.SaveProject(" + literal(dir_ + L"\\no\\such\\folder\\x.tov") +
                        ")) throw new Error('a failed save saved');\n"
                        "if (!Tovin.SaveProject(" + literal(good) + ")) throw new Error('the save failed');\n";
    hr = ScriptHost_RunScript(frame_, Write(L"save.js", saves).c_str());
    EXPECT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(good.c_str()));
    EXPECT_FALSE(Project_IsDirty(g_CurrentProject));
    // The failed save may have left a recorded box, which is no part of what is tested here.
    s_Boxes.clear();
}

// CreateNewProject takes File New's path: a new, empty project with the new-project defaults
// replaces the current one, which was modified and is not asked about (ask is false).
TEST_F(ScriptHostTest, CreateNewProjectMakesAnEmptyProjectOfTheDefaults)
{
    // The defaults are global and shared by the tests of this program, so the whole structure is
    // copied and put back.
    const tPREFS saved = g_Prefs;
    // The defaults of the PAL DV template.
    g_Prefs.defVidRenderWidth = 720;
    g_Prefs.defVidRenderHeight = 576;
    g_Prefs.videoFieldOrder = 2;
    g_Prefs.videoPixelAspect = 59.0 / 54.0;
    g_Prefs.defaultFrameRate = 25.0;
    tTRACK* track = nullptr;
    // The old project gets a track and a modified mark. The track shows whether the project was
    // really replaced, and the mark gives the program a reason to ask.
    ASSERT_EQ(NK_S_OK, Track_Create(&track, project_, TRACKTYPE_AUDIO, -1, L"Old"));
    Project_SetDirtyFlag(project_, 1);
    // Two names for the same operation. The second call replaces the project that the first one
    // made.
    const char* script =
        "if (!Tovin.CreateNewProject(false, false)) throw new Error('no new project');\n"
        "if (!Tovin.NewProject(false, false)) throw new Error('no second new project');\n";
    const NKRESULT hr = ScriptHost_RunScript(frame_, Write(L"new.js", script).c_str());
    // Put back before the results are checked, so an ASSERT that stops the test there cannot leave
    // the changed defaults to the next one.
    g_Prefs = saved;
    EXPECT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
    // (The new project may take the old one's freed memory: its contents tell them apart.)
    ASSERT_NE(nullptr, g_CurrentProject);
    // The project made in SetUp is gone by now, so the member is moved on to the one that took its
    // place.
    project_ = g_CurrentProject;
    EXPECT_EQ(0, Project_GetTracks(project_)->nCount) << "the old project's track is gone with it";
    EXPECT_TRUE(project_->bUntitled);
    EXPECT_FALSE(Project_IsDirty(project_));
    tVIDEOFORMATDESC timing = {};
    SIZE size = {};
    // The size and timing are read from the project's video context, to show that the defaults
    // arrived in the project and did not stay in the preferences.
    VideoCtx_GetFormat(project_, Project_GetVideoCtxIndex(project_, 0), nullptr, &timing, &size);
    EXPECT_EQ(720, size.cx);
    EXPECT_EQ(576, size.cy);
    EXPECT_EQ(2, timing.nCode);
    // Compared exactly: both sides come from the same expression and the value is passed on
    // without arithmetic.
    EXPECT_EQ(59.0 / 54.0, timing.dPixelAspect);
    EXPECT_EQ(25.0, timing.dFrameRate);
    EXPECT_EQ(25.0, Project_GetTimeFormat(project_)->dFrameRate);
    EXPECT_TRUE(s_Questions.empty()) << "nobody was asked";
}

TEST_F(ScriptHostTest, XmlMessagesOfTheVocabularyRunAndHostileOnesAreRefused)
{
    // The script does nothing but turn the loop on, so the loop is the sign that some message was
    // carried out.
    std::wstring loop = Write(L"loop.js", "Tovin.LoopOn = true;");
    // The well-formed message. The refused ones below are mostly this one with a single thing
    // changed, so a refusal can be laid to that change.
    std::wstring message = L"<Top><ScriptHost><RunScript>" + loop + L"</RunScript></ScriptHost></Top>";
    std::wstring paddedPath(400, L'a');
    struct Case {
        const char* what;
        std::wstring text;
    } hostile[] = {
        {"a document type", L"<!DOCTYPE Top [<!ELEMENT Top ANY>]>" + message},
        {"an external entity",
         L"<!DOCTYPE Top [<!ENTITY x SYSTEM \"file:///C:/windows/win.ini\">]><Top><ScriptHost><RunScript>&x;</RunScript></ScriptHost></Top>"},
        {"an entity bomb", L"<!DOCTYPE Top [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><Top>&b;</Top>"},
        {"an unknown element", L"<Top><ScriptHost><AddHandler><Name>x</Name><Class>Evil</Class></AddHandler></ScriptHost></Top>"},
        {"an unknown element beside a known one",
         L"<Top><ScriptHost><RunScript>" + loop + L"</RunScript><Load>x.dll</Load></ScriptHost></Top>"},
        {"an attribute", L"<Top><ScriptHost><RunScript handler=\"x\">" + loop + L"</RunScript></ScriptHost></Top>"},
        {"another root", L"<Bottom><ScriptHost><RunScript>" + loop + L"</RunScript></ScriptHost></Bottom>"},
        {"a path past the limit", L"<Top><ScriptHost><RunScript>C:\\" + paddedPath + L".js</RunScript></ScriptHost></Top>"},
        {"no path", L"<Top><ScriptHost><RunScript>  </RunScript></ScriptHost></Top>"},
        {"broken markup", L"<Top><ScriptHost><RunScript>" + loop + L"</ScriptHost></Top>"},
        {"oversized", L"<Top><ScriptHost>" + std::wstring(40000, L' ') + L"<RunScript>" + loop +
                          L"</RunScript></ScriptHost></Top>"},
        {"not XML", L"RunScript " + loop},
    };
    for (const Case& c : hostile) {
        EXPECT_EQ(0, SendXml(c.text)) << c.what;
        // A message that is taken runs later, from the frame's queue. Pumping gives one that was
        // wrongly taken the time to run before the loop is looked at.
        Pump();
        EXPECT_FALSE(TrackView_IsLoopOn(g_MainTrackView)) << c.what << ": nothing ran";
    }
    // Records that do not hold a text.
    EXPECT_EQ(0, SendXml(message.c_str(), 5)) << "an odd byte count";
    // Two bytes are the terminator alone.
    EXPECT_EQ(0, SendXml(L"", 2)) << "an empty text";
    // A text without its terminator ends where the record ends: it is cut, so it is not whole XML.
    EXPECT_EQ(0, SendXml(message.c_str(), static_cast<DWORD>(message.size() * 2 - 10)));
    Pump();
    EXPECT_FALSE(TrackView_IsLoopOn(g_MainTrackView));
    // A refused message is turned down quietly, through the return value alone, without a box.
    EXPECT_TRUE(s_Boxes.empty());

    // The vocabulary: taken at once, run when the frame comes to message 1555.
    EXPECT_EQ(1, SendXml(message));
    EXPECT_TRUE(PumpUntil([] { return TrackView_IsLoopOn(g_MainTrackView); }));
    // The command line's form goes the same way; a script that fails is shown (context 45).
    std::wstring bad = Write(L"bad.js", "throw new Error('x');");
    // The message itself is in order, so posting it succeeds. The script's failure shows up later
    // as a box, and the box has the script's path as its detail.
    EXPECT_EQ(NK_S_OK, ScriptHost_PostXmlMessage((L"<Top><ScriptHost><RunScript>" + bad + L"</RunScript></ScriptHost></Top>").c_str()));
    EXPECT_TRUE(PumpUntil([] { return !s_Boxes.empty(); }));
    ASSERT_EQ(1u, s_Boxes.size());
    EXPECT_EQ(SCRIPTCTX_XMLMESSAGE, s_Boxes[0].context);
    EXPECT_EQ(bad, s_Boxes[0].detail);
    s_Boxes.clear();
}

} // namespace

namespace {

// Set by the test before the dialog opens. The timer procedure is a plain function and cannot be
// handed the path.
std::wstring s_ChosenScript;

// Types the chosen script into the Run Script dialog once it is up and presses Open.
void CALLBACK ChooseInRunScriptDialog(HWND, UINT, UINT_PTR, DWORD)
{
    // Until the dialog is up there is nothing to find, and the next tick tries again.
    HWND dialog = FindWindowW(L"#32770", L"Run Script");
    if (!dialog)
        return;
    // Whichever of these two controls the dialog has receives the path, and one that is missing is
    // skipped.
    for (int id : {1148, 1152})
        if (HWND edit = GetDlgItem(dialog, id))
            SetWindowTextW(edit, s_ChosenScript.c_str());
    // Posted and not sent, so this procedure has returned before the dialog starts to close.
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(ScriptHostTest, RunScriptAsksForTheFileAndRunsIt)
{
    s_ChosenScript = Write(L"menu.js", "Tovin.LoopOn = true;");
    // The command below does not return while the dialog is open, and the dialog's own message
    // loop is what runs this timer. A timer without a window gets a new id from SetTimer, and that
    // id is the one KillTimer needs.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ChooseInRunScriptDialog);
    SendMessageW(frame_, WM_COMMAND, ID_TOOLS_RUN_SCRIPT, 0);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(TrackView_IsLoopOn(g_MainTrackView));
    EXPECT_TRUE(s_Boxes.empty());

    // A script that fails is reported once, with its path.
    s_ChosenScript = Write(L"menu-bad.js", "var = ;");
    // A second timer with an id of its own, since the first was ended after its dialog.
    const UINT_PTR again = SetTimer(nullptr, 0, 50, ChooseInRunScriptDialog);
    SendMessageW(frame_, WM_COMMAND, ID_TOOLS_RUN_SCRIPT, 0);
    KillTimer(nullptr, again);
    // Exactly one, so the failure is not reported both by the run and by the command that started
    // it.
    ASSERT_EQ(1u, s_Boxes.size());
    EXPECT_EQ(SCRIPTCTX_COMMAND, s_Boxes[0].context);
    EXPECT_EQ(SCRIPT_E_SCRIPT, s_Boxes[0].result);
    EXPECT_EQ(s_ChosenScript, s_Boxes[0].detail);
    s_Boxes.clear();
}

} // namespace

namespace {

// Runs a command line in this process as the running program runs one handed to it.
void RunCommandLine(const std::wstring& line)
{
    CmdLine_RunText(line.c_str(), 0);
}

TEST_F(ScriptHostTest, ScriptsFromTheCommandLineAddATrackAndAnEventThatOneUndoTakesBack)
{
    struct Case {
        const char* what;
        const wchar_t* name;
        const char* text;
    } cases[] = {
        {"jscript", L"add.js",
         "var t = Tovin.AddTrack(2, -1);\n"
         "Tovin.AddEvent(t, 0, 20000000);\n"},
        {"vbscript", L"add.vbs",
         "Dim t\n"
         "t = Tovin.AddTrack(2, -1)\n"
         "Tovin.AddEvent t, 0, 20000000\n"},
    };
    // Both cases use the same project. The Undo at the end of the first brings tracks and steps
    // back to 0, and the second relies on that when it expects 1 and 1.
    for (const Case& c : cases) {
        std::wstring path = Write(c.name, c.text);
        // Quoted inside the option, so that blanks in the path do not end it.
        RunCommandLine(L"/SCRIPT:\"" + path + L"\"");
        // Anything the command line left in the queue is handled before the tracks are counted.
        Pump();
        ASSERT_EQ(1, Tracks()) << c.what;
        EXPECT_EQ(1, Track_GetEventCount(*static_cast<tTRACK**>(NkList_GetItemAddress(g_CurrentProject->pTracks, 0)))) << c.what;
        EXPECT_EQ(1u, Undos()) << c.what << ": the whole run is one step";
        EXPECT_TRUE(s_Boxes.empty()) << c.what;
        SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
        PumpUntil([] { return !IsJobRunning(); });
        EXPECT_EQ(0, Tracks()) << c.what << ": one Undo takes back the track and its event";
    }
}

TEST_F(ScriptHostTest, AScriptThatFailsOrIsStoppedAfterItsEditsChangesNothing)
{
    struct Case {
        const char* what;
        const wchar_t* name;
        const char* text;
        NKRESULT result;
        // True for the scripts that would go on without end: a second thread posts Esc while they
        // run.
        bool escape;
    } cases[] = {
        {"a throw after an edit", L"throw.js", "var t = Tovin.AddTrack(2, -1);\nTovin.AddEvent(t, 0, 10000000);\nthrow new Error('late');\n",
         SCRIPT_E_SCRIPT, false},
        {"a failing call after an edit", L"fail.vbs", "Dim t\nt = Tovin.AddTrack(2, -1)\nTovin.AddEvent 12345, 0, 10\n",
         SCRIPT_E_SCRIPT, false},
        {"stopped while it adds tracks", L"forever.js", "while (true) Tovin.AddTrack(2, -1);\n", SCRIPT_E_STOPPED, true},
        {"stopped in a loop of its own", L"spin.js", "Tovin.AddTrack(2, -1);\nfor (;;) {}\n", SCRIPT_E_STOPPED, true},
    };
    for (const Case& c : cases) {
        // The thread that runs the script, and so the one whose queue must get the key.
        const DWORD thread = GetCurrentThreadId();
        // Stays empty in the cases that end by themselves. An empty std::thread is not joinable,
        // hence the test before the join.
        std::thread stopper;
        if (c.escape)
            stopper = std::thread([thread] {
                // From the run's start (this thread may get there first on a loaded machine), then
                // well into it.
                const DWORD begin = GetTickCount();
                while (!ScriptEngine_IsRunning() && GetTickCount() - begin < 20000)
                    Sleep(5);
                // Half a second into the run, so edits have probably been made by the time the key
                // arrives and there is something to put back.
                Sleep(500);
                PostThreadMessageW(thread, WM_KEYDOWN, VK_ESCAPE, 0);
            });
        NKRESULT hr = ScriptHost_RunScript(frame_, Write(c.name, c.text).c_str());
        if (stopper.joinable())
            stopper.join();
        EXPECT_EQ(c.result, hr) << c.what;
        // The stopped loop adds as many tracks as it has time for. However many there were, none
        // may be left.
        EXPECT_EQ(0, Tracks()) << c.what;
        EXPECT_EQ(0u, Undos()) << c.what;
        EXPECT_FALSE(g_MainFrame->coverWindow) << c.what;
        NkErrorHandler_DetailsInit();
    }
}

// A script that saved and then failed is put back, but its file keeps what it saved: the project
// it leaves shows as modified, so that closing it asks before the difference is lost.
TEST_F(ScriptHostTest, AScriptThatFailsAfterItSavedLeavesTheProjectModified)
{
    // The number before the run. The script sets it to 6 more, so the value put back and the value
    // saved cannot be mistaken for each other: from 1 the script would save 7.
    const int32_t first = Project_GetCdDiscRecord(g_CurrentProject)->nFirstTrack;
    const std::wstring saved = dir_ + L"\\before-the-throw.tov";
    files_.push_back(saved);
    const std::string text = "Tovin.SetFirstTrackNumber(" + std::to_string(first + 6) + ");\n"
                             "if (!Tovin.SaveProject('" + JsText(saved) + "')) throw new Error('not saved');\n"
                             "throw new Error('after the save');\n";
    const NKRESULT hr = ScriptHost_RunScript(frame_, Write(L"save-throw.js", text).c_str());
    EXPECT_EQ(SCRIPT_E_SCRIPT, hr);
    EXPECT_EQ(first, Project_GetCdDiscRecord(g_CurrentProject)->nFirstTrack) << "the run is put back";
    EXPECT_EQ(0u, Undos());
    EXPECT_TRUE(Project_IsDirty(g_CurrentProject)) << "the project is not what its file holds";
    // The saved file is read into a project of its own, beside the current one, and destroyed by
    // the test.
    tPROJECT* read = nullptr;
    uint32_t version = 0;
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(saved.c_str(), &read, &version)));
    EXPECT_EQ(first + 6, Project_GetCdDiscRecord(read)->nFirstTrack) << "the file holds what the script saved";
    Project_Destroy(read);
    NkErrorHandler_DetailsInit();
}

TEST_F(ScriptHostTest, AScriptsPictureBesideItIsItsMenuImage)
{
    // Write does not make folders, so the subfolder has to be there before the first script goes
    // into it.
    CreateDirectoryW((dir_ + L"\\pics").c_str(), nullptr);
    Write(L"pics\\Glow.js", "Tovin.LoopOn = true;");
    Write(L"pics\\Big.js", "Tovin.LoopOn = true;");
    Write(L"pics\\Plain.js", "Tovin.LoopOn = true;");
    // A 16-pixel purple picture, and a 32-pixel teal one that is scaled to the icon size.
    auto picture = [&](const wchar_t* name, int side, uint32_t argb) {
        BITMAPINFOHEADER* dib = NkDibCreate32(side, side);
        ASSERT_NE(nullptr, dib);
        uint32_t* px = static_cast<uint32_t*>(NkDibGetBits(dib));
        for (int i = 0; i < side * side; ++i)
            px[i] = argb;
        const std::wstring path = dir_ + L"\\pics\\" + name;
        ASSERT_EQ(0, NkSaveDiskPngDib(path.c_str(), dib, nullptr, nullptr, nullptr));
        // Listed with the scripts, so the folder can be emptied at the end of the test.
        files_.push_back(path);
        NkDibFree(dib, 0);
    };
    picture(L"Glow.js.png", 16, 0xFF9020C0);
    picture(L"Big.js.png", 32, 0xFF00A0A0);
    wchar_t saved[260];
    wcscpy(saved, g_Prefs.scriptMenuPath);
    wcscpy(g_Prefs.scriptMenuPath, (dir_ + L"\\pics").c_str());
    // Scans the folder named in the preferences, so it has to come after the path is set and the
    // scripts and pictures are written.
    ASSERT_EQ(NK_S_OK, RebuildScriptMenu());
    HMENU popup = CreatePopupMenu();
    BuildScriptMenu(popup);
    ASSERT_EQ(3, GetMenuItemCount(popup));   // by title: Big, Glow, Plain
    const UINT big = GetMenuItemID(popup, 0), glow = GetMenuItemID(popup, 1), plain = GetMenuItemID(popup, 2);

    // An image is added when an item is first asked about. Glow is asked first and gets the first
    // free index, although Big stands above it in the menu.
    const int glowImage = MainFrame_MenuImageIndex(glow);
    const int bigImage = MainFrame_MenuImageIndex(big);
    EXPECT_EQ(kCommandIconCount, glowImage) << "after the toolbar's own images";
    EXPECT_EQ(kCommandIconCount + 1, bigImage);
    // A script without a picture has no image and adds none, so the count below has grown by two
    // for three scripts.
    EXPECT_EQ(-1, MainFrame_MenuImageIndex(plain));
    EXPECT_EQ(glowImage, MainFrame_MenuImageIndex(glow)) << "made once";
    ASSERT_EQ(kCommandIconCount + 2, ImageList_GetImageCount(g_CommandIcons.normal));
    // One index serves both lists, so they have to grow together.
    EXPECT_EQ(kCommandIconCount + 2, ImageList_GetImageCount(g_CommandIcons.disabled));

    // The pictures as the menus draw them.
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    // A surface of 32 by 16 pixels, room for the two icons side by side. The negative height puts
    // the top row first, so a pixel lies at row * 32 + column.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP surface = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, surface);
    ImageList_Draw(g_CommandIcons.normal, glowImage, dc, 0, 0, ILD_TRANSPARENT);
    ImageList_Draw(g_CommandIcons.normal, bigImage, dc, 16, 0, ILD_TRANSPARENT);
    // GDI may still hold the drawing back in a batch, and the bits may be read only after it is
    // flushed.
    GdiFlush();
    const uint32_t* px = static_cast<const uint32_t*>(bits);
    // Index 8 * 32 + 8 is row 8, column 8, the middle of the left icon; column 24 is the middle of
    // the right one. The mask drops the top byte and leaves the colour.
    EXPECT_EQ(0x9020C0u, px[8 * 32 + 8] & 0xFFFFFF);
    EXPECT_EQ(0x00A0A0u, px[8 * 32 + 24] & 0xFFFFFF);
    // The bitmap has to be out of the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);

    // Opened in the frame, the script items show them.
    SendMessageW(frame_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    tNKMENUMAN* manager = g_MainFrame->menuManager->Kernel();
    EXPECT_EQ(bigImage, NkMenuMan_GetItemImage(manager, popup, 0));
    EXPECT_EQ(glowImage, NkMenuMan_GetItemImage(manager, popup, 1));
    EXPECT_EQ(-1, NkMenuMan_GetItemImage(manager, popup, 2));
    SendMessageW(frame_, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    DestroyMenu(popup);

    // Rescanning the folder takes them out with the table.
    ASSERT_EQ(NK_S_OK, RebuildScriptMenu());
    EXPECT_EQ(kCommandIconCount, ImageList_GetImageCount(g_CommandIcons.normal));
    wcscpy(g_Prefs.scriptMenuPath, saved);
    // Scans once more with the old path, so the menu table no longer names scripts that are about
    // to be deleted.
    RebuildScriptMenu();
    // TearDown removes only the outer folder, and that fails while pics is inside it. So the files
    // go here, then the subfolder, and the list is cleared because its work is done.
    for (const std::wstring& f : files_)
        DeleteFileW(f.c_str());
    files_.clear();
    RemoveDirectoryW((dir_ + L"\\pics").c_str());
}

TEST_F(ScriptHostTest, TheScriptMenuListsTheScriptFolderAndRunsItsScripts)
{
    std::wstring folder = dir_ + L"\\menu";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\More").c_str(), nullptr);
    // Like Write, but for files below the menu folder. The text is measured with strlen, so it may
    // hold no zero byte.
    auto put = [&](const std::wstring& rel, const char* text) {
        std::wstring path = folder + L"\\" + rel;
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, text, static_cast<DWORD>(strlen(text)), &n, nullptr);
        CloseHandle(f);
        files_.push_back(path);
    };
    put(L"Loop On.js", "Tovin.LoopOn = true;");
    put(L"Add Track.vbs", "Tovin.AddTrack 2, -1");
    // Not a script by its extension. The count of six items below shows that the menu passes it
    // over.
    put(L"readme.txt", "not a script");
    put(L"More\\Loop Off.js", "Tovin.LoopOn = false;");
    // A shortcut to a script stands for its target.
    {
        // A thread that has COM already gets S_FALSE, which has to be balanced like S_OK. A failed
        // call must not be balanced, so the result is kept and tested at the end.
        const HRESULT com = CoInitialize(nullptr);
        IShellLinkW* link = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                         reinterpret_cast<void**>(&link)));
        link->SetPath((folder + L"\\More\\Loop Off.js").c_str());
        // The link object is filled through one interface and written to disk through another, and
        // each has its own reference to release.
        IPersistFile* file = nullptr;
        ASSERT_EQ(S_OK, link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
        EXPECT_EQ(S_OK, file->Save((folder + L"\\Turn Off.lnk").c_str(), TRUE));
        file->Release();
        link->Release();
        if (SUCCEEDED(com))
            CoUninitialize();
        files_.push_back(folder + L"\\Turn Off.lnk");
    }
    wchar_t saved[260];
    // The preference is a fixed buffer of 260 characters, and the folder's path has to fit into it
    // with its terminator.
    wcscpy(saved, g_Prefs.scriptMenuPath);
    wcscpy(g_Prefs.scriptMenuPath, folder.c_str());
    ASSERT_EQ(NK_S_OK, RebuildScriptMenu());

    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, ID_TOOLS_RUN_SCRIPT, L"&Run Script...");
    BuildScriptMenu(popup);
    BuildScriptMenu(popup);   // built again when the menu opens again: the same items
    ASSERT_EQ(6, GetMenuItemCount(popup));   // Run Script, a separator, three scripts, the subfolder
    wchar_t text[64];
    // Positions 0 and 1 are Run Script and the separator, so the scripts start at 2. They are
    // sorted by title, without the extension, and the subfolder comes after them as a submenu with
    // its own items.
    GetMenuStringW(popup, 2, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(L"Add Track", text);
    GetMenuStringW(popup, 3, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(L"Loop On", text);
    GetMenuStringW(popup, 4, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(L"Turn Off", text);
    HMENU more = GetSubMenu(popup, 5);
    ASSERT_NE(nullptr, more);
    GetMenuStringW(more, 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(L"Loop Off", text);

    // Sends the item's command id to the frame, as a click on the item would.
    SendMessageW(frame_, WM_COMMAND, GetMenuItemID(popup, 3), 0);
    EXPECT_TRUE(TrackView_IsLoopOn(g_MainTrackView));
    SendMessageW(frame_, WM_COMMAND, GetMenuItemID(more, 0), 0);
    EXPECT_FALSE(TrackView_IsLoopOn(g_MainTrackView));
    // The loop is turned on again first, since otherwise the shortcut to the script that turns it
    // off would change nothing that could be seen.
    SendMessageW(frame_, WM_COMMAND, GetMenuItemID(popup, 3), 0);
    SendMessageW(frame_, WM_COMMAND, GetMenuItemID(popup, 4), 0);
    EXPECT_FALSE(TrackView_IsLoopOn(g_MainTrackView)) << "the shortcut ran its target";
    SendMessageW(frame_, WM_COMMAND, GetMenuItemID(popup, 2), 0);
    EXPECT_EQ(1, Tracks());
    EXPECT_TRUE(s_Boxes.empty());
    DestroyMenu(popup);

    wcscpy(g_Prefs.scriptMenuPath, saved);
    RebuildScriptMenu();
    RemoveDirectoryW((folder + L"\\More").c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace

namespace {

TEST_F(ScriptHostTest, TheNotifyWindowHearsOfEachRunWithThePathEscaped)
{
    // A window that keeps the texts it receives. The program's notify window is pointed at it for
    // one message and then put back.
    shelltest::CNotifyWindow notify;
    HWND saved = g_NotifyWnd;
    g_NotifyWnd = notify.hwnd();
    // A file name with an ampersand and an apostrophe, so both directions can be checked: a&b'c.js
    // has to be written as a&amp;b&apos;c.js in the request and comes back in the same form.
    std::wstring path = Write(L"a&b'c.js", "Tovin.LoopOn = true;");
    std::wstring escaped = dir_ + L"\\a&amp;b&apos;c.js";
    EXPECT_EQ(1, SendXml(L"<Top><ScriptHost><RunScript>" + escaped + L"</RunScript></ScriptHost></Top>"));
    EXPECT_TRUE(PumpUntil([&] { return !notify.records.empty(); }));
    // Put back before the checks, because the window is destroyed when this test ends and the
    // global must not outlast it.
    g_NotifyWnd = saved;
    EXPECT_TRUE(TrackView_IsLoopOn(g_MainTrackView)) << "the path read back unescaped names the file";
    // One run gives one notice, and the whole text is compared. A run that succeeded reports a
    // result of zero, written with eight digits.
    ASSERT_EQ(1u, notify.records.size());
    EXPECT_EQ(L"<Top><ScriptHost><RunScriptDone><Path>" + escaped + L"</Path><Result>0x00000000</Result>"
              L"</RunScriptDone></ScriptHost></Top>",
              notify.records[0].text);
}

} // namespace

namespace {

// Adds nothing to its base. It gives the tests of script edits a suite name of their own.
class ScriptEditsTest : public ScriptHostTest {};

// Insert Time from a script: the event across the time is cut and what follows moves later, in the
// run's one undo step; outside a run the same operation is an edit of its own.
TEST_F(ScriptEditsTest, InsertTimeCutsAndMovesAndOneUndoTakesItBack)
{
    // With s as one second, a covers 0 to 4 and b covers 6 to 7. Three seconds put in at 2 cut a
    // in two: its left part keeps 0 to 2, its right part moves from 2 to 5, and b moves from 6 to
    // 9, which makes three events. Inserting a length of 0 cuts nothing, not even at 2.
    const char* script =
        "var s = 10000000, t = Tovin.AddTrack(2, -1);\n"
        "var a = Tovin.AddEvent(t, 0, 4 * s), b = Tovin.AddEvent(t, 6 * s, s);\n"
        "Tovin.InsertTime(2 * s, 3 * s);\n"
        "if (Tovin.GetEventCount(t) != 3) throw new Error('cut ' + Tovin.GetEventCount(t));\n"
        "if (Tovin.GetEventLength(t, a) != 2 * s) throw new Error('left part');\n"
        "if (Tovin.GetEventStart(t, Tovin.GetEventId(t, 1)) != 5 * s) throw new Error('right part');\n"
        "if (Tovin.GetEventStart(t, b) != 9 * s) throw new Error('moved');\n"
        "Tovin.InsertTime(2 * s, 0);\n"
        "if (Tovin.GetEventCount(t) != 3) throw new Error('nothing to insert');\n";
    NKRESULT hr = ScriptHost_RunScript(frame_, Write(L"insert.js", script).c_str());
    ASSERT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
    tTRACK* track = *static_cast<tTRACK**>(NkList_GetItemAddress(g_CurrentProject->pTracks, 0));
    // The same count from the model itself, so the test does not rest on what the script was told.
    ASSERT_EQ(3, Track_GetEventCount(track));
    EXPECT_EQ(1u, Undos()) << "the whole run is one step";
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    PumpUntil([] { return !IsJobRunning(); });
    EXPECT_EQ(0, Tracks());

    // Out of range and refused values change nothing.
    hr = ScriptHost_RunScript(frame_, Write(L"bad.js", "Tovin.InsertTime(0, -5);").c_str());
    // A refused value reaches the script as an exception. Nothing catches it here, so it ends the
    // run as a script error with the reason in its text.
    EXPECT_EQ(SCRIPT_E_SCRIPT, hr);
    EXPECT_NE(std::wstring::npos, BoxTextFor(hr).find(L"out of range")) << Narrow(BoxTextFor(hr));
    s_Boxes.clear();
}

// Bins a script makes belong to its run's one undo step; a failing run leaves none.
TEST_F(ScriptEditsTest, BinsOfARunGoWithItsUndoAndWithAFailure)
{
    tMEDIABIN* root = Project_GetMediaBinRoot(g_CurrentProject);
    ASSERT_NE(nullptr, root);
    // The second bin lies inside the first, so the root gains one item and not two, and a single
    // Undo has to take both away.
    const char* script =
        "var root = Tovin.GetRootBin();\n"
        "var a = Tovin.AddBin(root, 'Interviews');\n"
        "Tovin.AddBin(a, 'Day 1');\n";
    NKRESULT hr = ScriptHost_RunScript(frame_, Write(L"bins.js", script).c_str());
    ASSERT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
    // The root is asked for anew after each run, undo and redo, so no check rests on a pointer
    // from before the change.
    root = Project_GetMediaBinRoot(g_CurrentProject);
    ASSERT_EQ(1, MediaBin_GetItemCount(root));
    EXPECT_EQ(1u, Undos());
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
    PumpUntil([] { return !IsJobRunning(); });
    EXPECT_EQ(0, MediaBin_GetItemCount(Project_GetMediaBinRoot(g_CurrentProject)));
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_REDO, 0);
    PumpUntil([] { return !IsJobRunning(); });
    root = Project_GetMediaBinRoot(g_CurrentProject);
    ASSERT_EQ(1, MediaBin_GetItemCount(root));
    // The redo brings back the inner bin as well. The cast holds because the script put nothing
    // but bins in there.
    EXPECT_EQ(1, MediaBin_GetItemCount(static_cast<tMEDIABIN*>(MediaBin_GetItem(root, 0))));

    hr = ScriptHost_RunScript(frame_, Write(L"badbins.js", "Tovin.AddBin(Tovin.GetRootBin(), 'Lost');\nthrow new Error('no');\n").c_str());
    EXPECT_EQ(SCRIPT_E_SCRIPT, hr);
    // Still the one bin that the redo brought back; the one from the failed run is not beside it.
    EXPECT_EQ(1, MediaBin_GetItemCount(Project_GetMediaBinRoot(g_CurrentProject)));
    s_Boxes.clear();
}

// A script that queues the jobs-done notice after its saves learns when they are all done.
TEST_F(ScriptEditsTest, TheJobsDoneNoticeArrivesAfterTheJobsQueuedBeforeIt)
{
    std::wstring saved = dir_ + L"\\queued.tov";
    // Written by a queued job and not by Write, so it is listed by hand.
    files_.push_back(saved);
    std::string path;
    for (wchar_t ch : saved)
        path += ch == L'\\' ? std::string("\\\\") : std::string(1, static_cast<char>(ch));
    // The save is queued first and the notices behind it, so the pending count can reach 0 only
    // after the save. The loop is bounded by its number of tries: a notice that never comes ends
    // in an error and not in a hang.
    std::string script =
        "Tovin.AddTrack(2, -1);\n"
        "if (!Tovin.SaveProjectQueued('" + path + "')) throw new Error('not started');\n"
        "Tovin.QueueJobsDoneNotice();\n"
        "Tovin.QueueJobsDoneNotice();\n"
        "var tries = 0;\n"
        "while (Tovin.JobsDonePending > 0 && tries < 200000) tries++;\n"
        "if (Tovin.JobsDonePending != 0) throw new Error('never arrived');\n";
    NKRESULT hr = ScriptHost_RunScript(frame_, Write(L"notice.js", script).c_str());
    ASSERT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
    // Looked for straight after the run with no pumping in between, so the file must have been
    // there by the time the script saw its notice.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(saved.c_str())) << "saved before the notice came";
}

}  // namespace

namespace {

class NetRenderTest : public ScriptHostTest {
protected:
    // Puts the fields inside the elements that every render request shares, so a case has to spell
    // out only the part it is about.
    static std::wstring Render(const std::wstring& fields)
    {
        return L"<Top><NetRender><Render>" + fields + L"</Render></NetRender></Top>";
    }
};

// The render-node vocabulary: each field read and checked; a handler named by a message, or any
// field that is not what it says, refuses the whole message.
TEST_F(NetRenderTest, TheRenderVocabularyIsReadStrictly)
{
    // The parser is a COM object of this thread.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const std::wstring renderer = L"<Renderer>{80A33477-DD7A-11D2-8761-00C04F8EF35F}</Renderer>";
    tSCRIPTXMLREQUEST request;
    // The blanks around the path are dropped and the escaped ampersand is read as a plain one, so
    // the output is C:\out\a&b.wav.
    ASSERT_EQ(NK_S_OK, ScriptXml_Parse(Render(L"<Output> C:\\out\\a&amp;b.wav </Output><Start>5</Start>"
                                              L"<Length>20000000</Length><Markers>true</Markers>" + renderer +
                                              L"<SaveType>3</SaveType>").c_str(), &request));
    ASSERT_EQ(1u, request.renders.size());
    const tSCRIPTNETRENDER& r = request.renders[0];
    EXPECT_EQ(L"C:\\out\\a&b.wav", r.output);
    EXPECT_EQ(5, r.start);
    EXPECT_EQ(20000000, r.length);
    EXPECT_TRUE(r.markers);
    EXPECT_TRUE(IsEqualGUID(CLSID_NkWaveWriter, r.renderer));
    EXPECT_EQ(3u, r.saveType);
    // What the requester writes reads back as the same render.
    std::wstring text;
    // The ampersand in the path has to be escaped again on the way out, or the text would not
    // parse a second time.
    ScriptXml_BuildNetRender(r, &text);
    tSCRIPTXMLREQUEST again;
    ASSERT_EQ(NK_S_OK, ScriptXml_Parse(text.c_str(), &again)) << std::string(text.begin(), text.end());
    EXPECT_EQ(r.output, again.renders[0].output);
    EXPECT_EQ(r.length, again.renders[0].length);

    // A valid output on its own. Most cases below join it to the valid renderer and one bad field,
    // so the refusal comes from that field.
    const std::wstring output = L"<Output>C:\\out\\a.wav</Output>";
    struct Case {
        const char* what;
        std::wstring text;
    } refused[] = {
        {"a handler named by the message",
         L"<Top><ScriptHost><AddHandler><Name>NetRender</Name><Class>Zarn.NetRenderFSM</Class></AddHandler></ScriptHost>"
         L"<NetRender><Render>" + output + renderer + L"</Render></NetRender></Top>"},
        {"the dialog request of the managed host", L"<Top><NetRender><DoNetRenderDialog>" + output + renderer +
                                                   L"</DoNetRenderDialog></NetRender></Top>"},
        {"no file format", Render(output)},
        {"no output", Render(renderer)},
        {"a negative start", Render(output + renderer + L"<Start>-5</Start>")},
        {"a start that is no number", Render(output + renderer + L"<Start>12x</Start>")},
        {"a length past the timeline", Render(output + renderer + L"<Length>9223372036854775807</Length>")},
        {"markers neither true nor false", Render(output + renderer + L"<Markers>yes</Markers>")},
        {"a field twice", Render(output + output + renderer)},
        {"an unknown field", Render(output + renderer + L"<Assembly>x</Assembly>")},
        {"a class id that is none", Render(output + L"<Renderer>wav</Renderer>")},
        {"an output past the limit", Render(L"<Output>C:\\" + std::wstring(300, L'o') + L".wav</Output>" + renderer)},
        {"a field with markup inside", Render(L"<Output><b>C:\\a.wav</b></Output>" + renderer)},
    };
    for (const Case& c : refused) {
        tSCRIPTXMLREQUEST none;
        // Checked twice: the parser gives the error code, and the frame answers 0 to the same text
        // sent as a message.
        EXPECT_EQ(NK_E_INVALIDARG, ScriptXml_Parse(c.text.c_str(), &none)) << c.what;
        EXPECT_EQ(0, SendXml(c.text)) << c.what;
    }
    CoUninitialize();
}

// The hook below is a lambda without captures, as a function pointer needs, so the request text
// has to be left here.
std::wstring s_Requested;

// A network render asked for from here: the range by the loop rule, the request in the node's
// vocabulary, and this program, as the node the request reaches, renders the file.
TEST_F(NetRenderTest, ARequestCarriesTheRangeAndTheNodeRendersIt)
{
    fixtures::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(BuildTone(dir));
    const int64_t length = Project_GetLength(g_CurrentProject);
    // Three seconds at 10,000,000 units each. The rows below take their expected lengths from this
    // value.
    ASSERT_EQ(30000000, length);

    // The request as the render nodes get it.
    const tSCRIPTHOOKS saved = *ScriptHost_GetHooks();
    // A copy with one entry changed, so the other hooks go on working while this one is replaced.
    tSCRIPTHOOKS hooks = saved;
    hooks.pfnNetRender = [](const wchar_t* request) -> NKRESULT {
        s_Requested = request;
        return NK_S_OK;
    };
    ScriptHost_SetHooks(&hooks);
    tSCRIPTNETRENDER target;
    // The ampersand makes the escaping visible in the request text.
    target.output = dir.Path(L"net&out.wav");
    target.renderer = CLSID_NkWaveWriter;
    TrackView_SetLoopRegion(g_MainTrackView, 10000000, 0);
    // The loop starts at 10000000 in every row. Without loopOnly it is ignored and the range is 0
    // to the whole length. With an empty loop the range keeps the loop's start but takes the
    // project's full length, so it reaches past the project's end. Otherwise it is the loop
    // itself.
    struct Row {
        const char* what;
        bool loopOnly;
        int64_t loopLength;
        int64_t start, length;
    } rows[] = {
        {"the whole project", false, 0, 0, length},
        {"an empty loop region: the project's length from its start", true, 0, 10000000, length},
        {"the loop region", true, 5000000, 10000000, 5000000},
    };
    for (const Row& r : rows) {
        TrackView_SetLoopRegion(g_MainTrackView, 10000000, r.loopLength);
        s_Requested.clear();
        // The hook has been called by the time this returns, so the request can be read without
        // pumping.
        ASSERT_EQ(NK_S_OK, ScriptHost_RequestNetRender(g_CurrentProject, &target, r.loopOnly)) << r.what;
        tSCRIPTXMLREQUEST request;
        ASSERT_EQ(NK_S_OK, ScriptXml_Parse(s_Requested.c_str(), &request)) << r.what;
        ASSERT_EQ(1u, request.renders.size());
        EXPECT_EQ(r.start, request.renders[0].start) << r.what;
        EXPECT_EQ(r.length, request.renders[0].length) << r.what;
        EXPECT_EQ(target.output, request.renders[0].output) << r.what;
        EXPECT_NE(std::wstring::npos, s_Requested.find(L"net&amp;out.wav")) << r.what;
    }
    tSCRIPTNETRENDER unknown = target;
    // A class id that belongs to no file format here, so the request must fail and not be sent for
    // the node to find out.
    unknown.renderer = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_TRUE(NK_FAILED(ScriptHost_RequestNetRender(g_CurrentProject, &unknown, false)));
    EXPECT_EQ(NK_E_POINTER, ScriptHost_RequestNetRender(g_CurrentProject, nullptr, false));
    // Without a hook there is no way to reach a node, which is reported as not implemented and not
    // taken for a success.
    hooks.pfnNetRender = nullptr;
    ScriptHost_SetHooks(&hooks);
    EXPECT_EQ(NK_E_NOTIMPL, ScriptHost_RequestNetRender(g_CurrentProject, &target, false));
    ScriptHost_SetHooks(&saved);

    // This program is the node the request reaches: it renders the file.
    TrackView_SetLoopRegion(g_MainTrackView, 0, 0);
    ASSERT_EQ(NK_S_OK, ScriptHost_RequestNetRender(g_CurrentProject, &target, false));
    // The file can appear as soon as the render starts to write, so its presence is not enough:
    // the job has to be over too.
    EXPECT_TRUE(PumpUntil([&] { return GetFileAttributesW(target.output.c_str()) != INVALID_FILE_ATTRIBUTES && !IsJobRunning(); }, 30000));
    Pump();
    HANDLE f = CreateFileW(target.output.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    char riff[4] = {};
    DWORD got = 0;
    ReadFile(f, riff, 4, &got, nullptr);
    const DWORD size = GetFileSize(f, nullptr);
    CloseHandle(f);
    EXPECT_EQ(0, memcmp(riff, "RIFF", 4));
    // 44100 * 2 * 2 * 2 is 352,800 bytes, two seconds of 16-bit stereo. Three seconds are 529,200,
    // so a file that was cut short by a second or more fails.
    EXPECT_GT(size, 44100u * 2 * 2 * 2) << "three seconds of sound";
    EXPECT_TRUE(s_Boxes.empty());
}


// The chunks of a RIFF file that matter here: its format, the bytes of sound and whether cue points
// (the project's markers) went in.
struct WavFacts {
    // Stays false unless the file opened as RIFF and WAVE and its format gave a byte rate. The
    // other fields mean something only when it is true.
    bool read = false;
    uint16_t channels = 0;
    uint32_t rate = 0, byteRate = 0, dataBytes = 0;
    bool cues = false;
};

// Walks the chunks from byte 12, behind the RIFF header, and picks out three kinds whatever their
// order. A file that cannot be opened or has another header gives the empty facts, with read
// false.
WavFacts ReadWavFacts(const std::wstring& path)
{
    WavFacts w;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return w;
    std::vector<uint8_t> bytes(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(f);
    if (got < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return w;
    // At least the 8 bytes of a chunk's name and size must lie within what was read.
    for (size_t at = 12; at + 8 <= got;) {
        uint32_t size = 0;
        memcpy(&size, bytes.data() + at + 4, 4);
        const uint8_t* body = bytes.data() + at + 8;
        // The fields used end at byte 12 of the body. The basic format has 16 bytes, and all of
        // them must be declared and present.
        if (memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16 && at + 8 + 16 <= got) {
            memcpy(&w.channels, body + 2, 2);
            memcpy(&w.rate, body + 4, 4);
            memcpy(&w.byteRate, body + 8, 4);
        } else if (memcmp(bytes.data() + at, "data", 4) == 0) {
            // The size the chunk states, so the bytes of sound need not be looked at.
            w.dataBytes = size;
        } else if (memcmp(bytes.data() + at, "cue ", 4) == 0) {
            w.cues = true;
        }
        // Chunks start at even offsets and the pad byte is not part of the size: a chunk of 5
        // bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    // Callers divide by the byte rate, so a rate of 0 counts as a file that was not read.
    w.read = w.byteRate != 0;
    return w;
}

// A render's arguments come in an object, as the Render As dialog would set them: the file format by
// class id, a template by index or by its values, the loop region, markers and a range.
TEST_F(ScriptHostTest, RenderTakesItsArgumentsFromAnObject)
{
    fixtures::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(BuildTone(dir));
    // One marker, inside every range rendered below.
    tNKLIST* markers = Project_GetMarkers(g_CurrentProject);
    void* block = nullptr;
    // The name follows the structure, so the block is made larger by 8 wide characters. "Drop"
    // needs 5 of them with its terminator.
    ASSERT_EQ(NK_S_OK, NkList_AllocItem(markers, static_cast<int32_t>(sizeof(_nkmarker) + 8 * 2), &block));
    NkList_InsertList(markers, -1, nullptr, -1);
    // At 1.2 seconds the marker lies in all four ranges: 1 to 2, 1 to 1.5, 0.5 to 1.5 and 0 to 3.
    // So a file without cue points lacks them because markers were not asked for and not because
    // of its range.
    static_cast<_nkmarker*>(block)->nPosition = 12000000;
    wcscpy(static_cast<_nkmarker*>(block)->szName, L"Drop");

    // A class id in text form takes 38 characters and a terminator, so 40 are enough.
    wchar_t clsid[40] = {};
    StringFromGUID2(CLSID_NkWaveWriter, clsid, 40);
    const std::string wave = JsText(clsid);
    const std::string folder = JsText(dir.Root() + L"\\");
    // Render answers 4 when it waited and finished, and 2 when it only queued the job. In the list
    // of bad arguments the second entry is a piece of the expected message; an empty piece is
    // found in any text, so that row asks only that an error is thrown.
    const std::string render =
        "var s = 10000000, wav = '" + wave + "', at = '" + folder + "';\n"
        "Tovin.SetLoopRegion(s, s);\n"
        "var type = Tovin.GetFormatValue(wav);\n"
        "function Find(text) {\n"
        "  for (var i = 0; ; i++) if (Tovin.GetTemplateName(type, i).indexOf(text) >= 0) return i;\n"
        "}\n"
        // Ours, set field by field: a 48,000 Hz stereo template, the loop region, markers.
        "var a = Tovin.CreateRenderArgs();\n"
        "a.OutputPath = at + 'loop.wav'; a.RendererClassId = wav; a.TemplateIndex = Find('48,000 Hz, 16 Bit, Stereo');\n"
        "a.LoopRegionOnly = true; a.SaveMarkers = true;\n"
        "var st = Tovin.Render(a);\n"
        "if (st != 4) throw new Error('loop render ' + st);\n"
        // The script's own object: the template whose values GetTemplateData gave (44,100 Hz mono),
        // half a second from one second on, no markers.
        "var d = Tovin.GetTemplateData(wav, Find('44,100 Hz, 16 Bit, Mono'));\n"
        "st = Tovin.Render({OutputPath: at + 'data.wav', RendererClassId: wav, TemplateData: d.Stream, Start: s, Length: s / 2});\n"
        "if (st != 4) throw new Error('data render ' + st);\n"
        // Not waiting: queued.
        "st = Tovin.Render({OutputPath: at + 'queued.wav', Wait: false});\n"
        "if (st != 2) throw new Error('queued render ' + st);\n"
        "Tovin.QueueJobsDoneNotice();\n"
        "var tries = 0;\n"
        "while (Tovin.JobsDonePending > 0 && tries < 200000) tries++;\n"
        // Arguments that cannot render say why and write nothing.
        "var bad = [[{RendererClassId: wav}, 'OutputPath'],\n"
        "           [{OutputPath: at + 'x.wav', RendererClassId: 'wav'}, 'class id'],\n"
        "           [{OutputPath: at + 'x.wav', RendererClassId: wav, TemplateIndex: 99}, 'template index'],\n"
        "           [{OutputPath: at + 'x.wav', TemplateData: 5}, ''],\n"
        "           [null, 'render arguments']];\n"
        "for (var i = 0; i < bad.length; i++) {\n"
        "  var thrown = null;\n"
        "  try { Tovin.Render(bad[i][0]); } catch (e) { thrown = e; }\n"
        "  if (!thrown) throw new Error('rendered ' + i);\n"
        "  if (thrown.description.indexOf(bad[i][1]) < 0) throw new Error(i + ': ' + thrown.description);\n"
        "}\n";
    NKRESULT hr = ScriptHost_RunScript(frame_, Write(L"render.js", render).c_str());
    ASSERT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
    // VBScript has no object literals: it sets ours.
    const std::string vb = "Set a = Tovin.CreateRenderArgs()\n"
                           "a.OutputPath = \"" + Narrow(dir.Path(L"vb.wav")) + "\"\n"
                           "a.Start = 5000000\n"
                           "a.Length = 10000000\n"
                           "st = Tovin.Render(a)\n"
                           "If st <> 4 Then Err.Raise 1000, , \"vb render \" & st\n";
    hr = ScriptHost_RunScript(frame_, Write(L"render.vbs", vb).c_str());
    ASSERT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
    Pump();

    // A 0 for channels or rate means it is not checked, as those two renders named no format and
    // take whatever the default is.
    struct Expect {
        const wchar_t* name;
        uint16_t channels;
        uint32_t rate;
        double seconds;
        bool cues;
    } expected[] = {
        {L"loop.wav", 2, 48000, 1.0, true},
        {L"data.wav", 1, 44100, 0.5, false},
        {L"vb.wav", 0, 0, 1.0, false},
        {L"queued.wav", 0, 0, 3.0, false},
    };
    for (const Expect& x : expected) {
        const WavFacts w = ReadWavFacts(dir.Path(x.name));
        const std::string name = Narrow(x.name);
        ASSERT_TRUE(w.read) << name;
        if (x.channels) {
            EXPECT_EQ(x.channels, w.channels) << name;
        }
        if (x.rate) {
            EXPECT_EQ(x.rate, w.rate) << name;
        }
        // Bytes of sound over bytes a second give the length whatever the format: at 48,000 Hz,
        // 16-bit stereo, a second has 192,000 bytes. The tolerance is a hundredth of a second.
        EXPECT_NEAR(x.seconds, static_cast<double>(w.dataBytes) / w.byteRate, 0.01) << name;
        EXPECT_EQ(x.cues, w.cues) << name;
    }
    // The rows with bad arguments that had a path all named x.wav, so none of them got as far as
    // making a file.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.Path(L"x.wav").c_str()));
    EXPECT_TRUE(s_Boxes.empty());
}


// An error the script raises in code the host calls back while it serves a call (the getters of the
// script's own render arguments) is the error the user sees, with the line it was raised on; a
// script that catches it goes on.
TEST_F(ScriptHostTest, AnErrorRaisedInACallbackIsTheScriptsOwn)
{
    const std::string args =
        "Class Args\n"
        "  Public Property Get OutputPath()\n"
        "    Err.Raise 1001, \"Args\", \"no path for you\"\n"
        "  End Property\n"
        "End Class\n";
    NKRESULT hr = ScriptHost_RunScript(frame_, Write(L"callback.vbs", args + "st = Tovin.Render(New Args)\n").c_str());
    EXPECT_EQ(SCRIPT_E_SCRIPT, hr);
    const std::wstring text = BoxTextFor(hr);
    EXPECT_NE(std::wstring::npos, text.find(L"no path for you")) << Narrow(text);
    EXPECT_NE(std::wstring::npos, text.find(L"Line 3")) << Narrow(text);
    // A message that names OutputPath would be the host's own complaint about the argument, put in
    // the place of what the script raised.
    EXPECT_EQ(std::wstring::npos, text.find(L"OutputPath")) << Narrow(text);
    EXPECT_TRUE(s_Boxes.empty());
    NkErrorHandler_DetailsInit();

    // The script compares the caught text itself and raises a new error when it differs. It has to
    // switch Resume Next off first, or that error would be passed over too and the run would look
    // like a success.
    const std::string caught = args +
                               "On Error Resume Next\n"
                               "st = Tovin.Render(New Args)\n"
                               "If Err.Description <> \"no path for you\" Then\n"
                               "  d = Err.Description\n"
                               "  On Error GoTo 0\n"
                               "  Err.Raise 1002, \"caught\", \"caught \" & d\n"
                               "End If\n";
    hr = ScriptHost_RunScript(frame_, Write(L"caught.vbs", caught).c_str());
    EXPECT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
    NkErrorHandler_DetailsInit();
}

// A running script hears of its renders (busy, progress, how they ended) and of its queued jobs,
// in order, by asking for the next notice.
TEST_F(ScriptHostTest, AScriptHearsHowItsRendersAndJobsGo)
{
    fixtures::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(BuildTone(dir));
    // Follow starts a render and takes its notices: BusyBegin, then any number of Progress notices
    // that never fall and stay within 100, then BusyEnd. The last value starts at -1 so that a
    // first 0 is accepted. A file type nobody can write still queues with 2; its failure comes at
    // the end as status 6 with a code and a text.
    const std::string script =
        "var at = '" + JsText(dir.Root() + L"\\") + "';\n"
        "if (Tovin.NextNotice() != null) throw new Error('a notice before anything ran');\n"
        // Takes the notices of one render: busy first, progress that only grows, then its end.
        "function Follow(path) {\n"
        "  if (Tovin.Render({OutputPath: path, Wait: false}) != 2) throw new Error('not queued: ' + path);\n"
        "  var first = Tovin.NextNotice(30000), last = -1, n;\n"
        "  if (!first || first.Kind != 'BusyBegin') throw new Error('first: ' + (first ? first.Kind : 'none'));\n"
        "  while ((n = Tovin.NextNotice(30000)) && n.Kind == 'Progress') {\n"
        "    if (n.Percent < last || n.Percent > 100) throw new Error('progress ' + n.Percent);\n"
        "    last = n.Percent;\n"
        "  }\n"
        "  if (!n || n.Kind != 'BusyEnd') throw new Error('no end: ' + (n ? n.Kind : 'none'));\n"
        "  return n;\n"
        "}\n"
        "var done = Follow(at + 'heard.wav');\n"
        "if (done.Status != 4 || done.Code != 0 || done.Text != '') throw new Error('done: ' + done.Status);\n"
        "var failed = Follow(at + 'heard.nosuchtype');\n"
        "if (failed.Status != 6 || failed.Code == 0 || failed.Text == '') throw new Error('failed: ' + failed.Status);\n"
        "Tovin.QueueJobsDoneNotice();\n"
        "var j = Tovin.NextNotice(30000);\n"
        "if (!j || j.Kind != 'JobsDone' || Tovin.JobsDonePending != 0) throw new Error('jobs: ' + (j ? j.Kind : 'none'));\n"
        "if (Tovin.NextNotice(50) != null) throw new Error('a notice left over');\n";
    NKRESULT hr = ScriptHost_RunScript(frame_, Write(L"notices.js", script).c_str());
    ASSERT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
    // A status of 4 in the notice is matched against the disk: the file must really be there.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.Path(L"heard.wav").c_str()));
    // Outside a run nothing is kept for a script.
    ScriptHost_NotifyBusyBegin();
    ScriptHost_NotifyBusyEnd(NK_S_OK);
    hr = ScriptHost_RunScript(frame_, Write(L"quiet.js", "if (Tovin.NextNotice() != null) throw new Error('kept');\n").c_str());
    EXPECT_EQ(NK_S_OK, hr) << Narrow(BoxTextFor(hr));
}

}  // namespace
