// The object model scripts see: a script builds a project of tracks, media, events, fades, gains and
// takes and saves it; refused values change nothing; ids survive edits; the media enumerator keeps
// its place by media id.
#include "script_model_fixture.h"

#include "../media/media_fixtures.h"
#include "audio/audio_engine.h"
#include "audio/bus/bus_engine.h"
#include "include/event.h"
#include "include/marker.h"
#include "model/bus_strips.h"
#include "nkengine.h"
#include "include/take.h"
#include "include/track.h"
#include "model/event.h"
#include "include/envelope.h"
#include "model/envelope_set.h"
#include "model/envelope.h"
#include "model/pancrop.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "model/media_bin.h"
#include "model/strip_data.h"
#include "nklist.h"
#include "script/script_app.h"
#include "script/script_hooks.h"
#include "script/script_ids.h"
#include "script/script_host.h"
#include "nkfilewrite.h"
#include "nkplugin.h"

#include <cmath>

namespace {

using namespace scripttest;

// Calls the application object scripts see, by name from C++ or from whole scripts, and then
// checks the project model behind it, so a wrong answer and a wrong edit both show. Tracks,
// events, media and buses are passed as numeric ids. A refused call has to leave the data, the
// change notes and the project lock as they were. Further fixtures below put in a static plug-in
// tree or set up the mixer with two buses; such global state must be undone before the next test.
// Times count 10,000,000 units to the second.
constexpr int64_t kSecond = 10000000;

class ObjectModelTest : public ScriptModelTest {
protected:
    void SetUp() override
    {
        ScriptModelTest::SetUp();
        fixtures::WavSpec spec;
        // Four seconds at 44100 frames a second; the stream test expects exactly this length back
        // from the media.
        spec.frames = 44100 * 4;
        wav = dir.Path(L"tone.wav");
        fixtures::WriteWav(wav, spec);
        bmp = dir.Path(L"still.bmp");
        // 64 by 48 pixels at 24 bits. The stream test reads all three numbers back through the
        // script calls.
        fixtures::WriteBmp(bmp, 64, 48, 24);
    }
    // One folder for each test object, so files of the same name in different tests do not meet.
    fixtures::TempDir dir;
    std::wstring wav, bmp;
};

// The operations of the application object in their fixed order: the index is the operation's
// number, which is also its DISPID. 0 to 2 are IUnknown's own, 36 and 37 are reserved.
const wchar_t* const kOperations[] = {
    nullptr, nullptr, nullptr, L"BeginScript", L"EndScript", L"BeginModal", L"EndModal", L"NoteChanges",
    L"GetVersionText", L"GetTempFolder", L"GetEditCursor", L"SetEditCursor", L"GetLoopRegion", L"SetLoopRegion",
    L"GetLoopOn", L"SetLoopOn", L"GetBypassAudioFx", L"SetBypassAudioFx", L"CreateNewProject", L"SaveProject",
    L"SaveProjectQueued", L"SaveProjectWithMedia", L"OpenFile", L"OpenFileQueued", L"Render", L"CreateMemoryStream",
    L"SaveFrameImage", L"RefreshViews", L"Quit", L"StubText", L"StubPair", L"CreateDockWindow", L"GetAppPath",
    L"ResetFpu", L"QueueJobsDoneNotice", L"CancelJob", nullptr, nullptr, L"GetNotifyWindow", L"AddErrorDetail",
    L"GetProjectLength", L"IsProjectModified", L"GetProjectPath", L"GetTrackCount", L"GetTrackId", L"AddTrack",
    L"DeleteTrack", L"GetBusCount", L"GetBusId", L"AddBus", L"DeleteBus", L"GetVideoFormat", L"SetVideoFormat",
    L"GetVideoQuality", L"SetVideoQuality", L"SetPreviewSizeMode", L"GetMotionBlurType", L"SetMotionBlurType",
    L"GetDeinterlaceMethod", L"SetDeinterlaceMethod", L"GetPrerenderFolder", L"SetPrerenderFolder", L"GetAudioFormat",
    L"SetAudioFormat", L"GetMasterMode", L"SetMasterMode", L"GetResampleQuality", L"SetResampleQuality",
    L"GetLfeLowPassOn", L"SetLfeLowPassOn", L"GetLfeCutoff", L"SetLfeCutoff", L"GetLfeFilterQuality",
    L"SetLfeFilterQuality", L"GetTimeFormat", L"SetTimeFormat", L"GetSummaryItem", L"SetSummaryItem",
    L"GetDiscCatalogNumber", L"SetDiscCatalogNumber", L"GetFirstTrackNumber", L"SetFirstTrackNumber",
    L"GetRecordFolder", L"SetRecordFolder", L"TimeToText", L"TextToTime", L"TimeToFrames", L"FramesToTime",
    L"InsertTime", L"CreateVideoOutputFx", L"CreateMarkerList", L"RemoveUnusedMedia", L"GetTrackType",
    L"GetTrackName", L"SetTrackName", L"GetTrackFlags", L"SetTrackFlags", L"GetInvertPhase", L"SetInvertPhase",
    L"GetTrackContentEnd", L"GetEventCount", L"GetEventId", L"AddEvent", L"GetTrackIndex", L"GetTrackWord",
    L"GetTrackVideoColor", L"SetTrackVideoColor", L"CreateTrackFx", L"CreateTrackEnvelopes", L"GetTrackBus",
    L"SetTrackBus", L"GetBusName", L"GetBusLabel", L"SetBusName", L"GetBusSolo", L"SetBusSolo", L"GetBusMute",
    L"SetBusMute", L"GetBusPanValue7", L"SetBusPanValue7", L"GetVideoBusColor", L"SetVideoBusColor", L"CreateBusFx",
    L"CreateBusEnvelopes", L"GetVideoBusFlag", L"SetVideoBusFlag", L"GetEventIndex", L"GetEventType", L"GetEventName",
    L"SetEventName", L"GetEventStart", L"GetEventLength", L"SetEventExtent", L"GetEventRate", L"SetEventRate",
    L"GetUndersampleRate", L"SetUndersampleRate", L"GetEventFlags", L"SetEventFlags", L"GetStretchWord",
    L"RecalcNormalizeGain", L"GetVideoSwitches", L"SetVideoSwitch", L"GetChannelMap", L"SetChannelMap",
    L"GetTakeCount", L"GetFadeLength", L"SetFadeLength", L"GetFadeCurve", L"SetFadeCurve", L"GetEventGain",
    L"SetEventGain", L"AddTake", L"DeleteTake", L"GetActiveTakeIndex", L"SetActiveTake", L"GetEventVideoColor",
    L"SetEventVideoColor", L"DeleteEvent", L"MoveEvent", L"SplitEvent", L"DuplicateEvent", L"CreateEventFx",
    L"CreateTransitionFx", L"CreateEventEnvelopes", L"CreatePanCrop", L"GetTakeMedia", L"GetTakeName", L"SetTakeName",
    L"GetTakeStreamIndex", L"GetTakeOffset", L"GetTakeLength", L"GetTakeMediaLength", L"SetTakeOffset",
    L"IsActiveTake", L"GetPlugInFolder", L"FindPlugInNode", L"GetFileFormatCount", L"GetFormatValue",
    L"GetFormatClassInfo", L"GetFormatNames", L"GetFormatByIndex", L"GetTemplateName", L"GetFormatFlags",
    L"GetTemplateData", L"GetMediaCount", L"FindMediaByPath", L"CreateMediaEnum", L"GetMediaMetaKind",
    L"GetMediaName", L"GetMediaPath", L"GetMediaFlags", L"GetMediaTimecode", L"SetMediaTimecode", L"UseFileTimecode",
    L"GetMediaTimecodeEnd", L"SetMediaTimecodeEnd", L"GetMediaLength", L"GetTimecodeFormat", L"SetTimecodeFormat",
    L"GetMediaComment", L"SetMediaComment", L"GetTapeName", L"SetTapeName", L"GetMediaDataRate", L"GetMediaUseCount",
    L"AddMediaFile", L"AddSubclip", L"RemoveMedia", L"GetStreamCount", L"GetStreamId", L"CreateMediaFx",
    L"CreateGeneratorFx", L"IsMediaOffline", L"AddStream", L"ReplaceMedia", L"GetSubclipParent", L"GetSubclipStart",
    L"IsSubclipReversed", L"GetStreamType", L"GetStreamRange", L"GetVideoWidth", L"GetVideoHeight",
    L"GetVideoFrameRate", L"GetVideoFieldOrder", L"SetVideoFieldOrder", L"GetVideoPixelAspect",
    L"SetVideoPixelAspect", L"GetVideoBitCount", L"GetVideoAlphaMode", L"SetVideoAlphaMode", L"GetVideoDataRate",
    L"GetVideoAttributes", L"GetVideoBackgroundColor", L"SetVideoBackgroundColor", L"GetAudioSampleRate",
    L"GetAudioStreamValue", L"GetAudioChannels", L"GetAudioAttributes", L"GetAudioDataRate", L"GetRootBin",
    L"GetBinItemCount", L"GetBinParent", L"GetBinItem", L"FindBinItem", L"AddBin", L"DeleteBin", L"AddMediaToBin",
    L"RemoveMediaFromBin", L"GetBinName", L"SetBinName",
};
// Two neighbouring literals without a comma merge into one string without an error and shift the
// names after them. The fixed count turns such a slip, or a forgotten entry, into a compile error.
static_assert(sizeof kOperations / sizeof kOperations[0] == 251);

// Every operation answers under its name at its place in the order. Each is called by name with no
// arguments, no project open and nothing of the program around: it answers with a result or a
// failure of its own, never "Object doesn't support this property or method".
TEST_F(ObjectModelTest, EveryOperationAnswersUnderItsNameAtItsPlace)
{
    // An application object of its own, made directly rather than taken from the fixture, so that
    // it can be called with the surroundings removed.
    CScriptApp* real = ScriptApp_Create();
    ASSERT_NE(nullptr, real);
    IDispatch* d = ScriptApp_GetDispatch(real);
    // A copy by value, not the pointer: the installed hooks are replaced in the next lines and
    // have to be put back unchanged.
    const tSCRIPTHOOKS saved = *ScriptHost_GetHooks();
    const tSCRIPTHOOKS none = {};
    ScriptHost_SetHooks(&none);
    // Together with the empty hooks this makes each operation run with neither a project nor the
    // program around it, so each has to cope with both being absent.
    g_CurrentProject = nullptr;
    // Covers the numbers 0 to 250. Null entries are the reserved numbers and are skipped, so
    // nothing is claimed about them.
    for (DISPID op = 0; op < 251; ++op) {
        const wchar_t* name = kOperations[op];
        if (!name)
            continue;
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR n = const_cast<LPOLESTR>(name);
        ASSERT_EQ(S_OK, d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id));
        // Scripts may bind by number as well as by name, so an operation inserted in the middle of
        // the order would move those after it; this comparison catches that.
        EXPECT_EQ(op, id) << "at its place in the order";
        tOUTCOME out = Invoke(d, name, {});
        // Most calls lack arguments they need, so a failure is fine. Only the two codes that mean
        // "no such member" are ruled out.
        EXPECT_NE(DISP_E_MEMBERNOTFOUND, out.hr);
        EXPECT_NE(DISP_E_UNKNOWNNAME, out.hr);
    }
    // The project and the hooks are restored before the aliases are looked up and before the
    // fixture's teardown, which needs the project to be current again.
    g_CurrentProject = project;
    ScriptHost_SetHooks(&saved);
    // The names scripts of this house have used answer as well, as properties.
    for (const wchar_t* alias : {L"Version", L"TempFolder", L"Cursor", L"LoopOn", L"BypassAudioFx", L"NewProject",
                                 L"AppPath", L"NotifyWindow"}) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR n = const_cast<LPOLESTR>(alias);
        EXPECT_EQ(S_OK, d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id)) << testing::PrintToString(std::wstring(alias));
    }
    ScriptApp_Release(real);
}

TEST_F(ObjectModelTest, AScriptBuildsSavesAndReadsBackAWholeProject)
{
    std::wstring saved = dir.Path(L"built.tvp");
    // Builds two video and two audio tracks, imports a sound and a still, and gives each audio
    // track one event with a take, fades and a gain. Fade selector 7 is the fade-in and 8 the
    // fade-out. The first video event gets two takes, the second added without becoming active.
    // The script saves as its last step, so the file holds the finished project.
    Run(L"JScript",
        L"var T = Tovin, s = 10000000;\n"
        L"T.SetVideoFormat(320, 240, 29.971, 0, 1.0);\n"
        L"T.SetAudioFormat(48000, 24);\n"
        L"var v1 = T.AddTrack(3, -1), v2 = T.AddTrack(3, -1);\n"
        L"var a1 = T.AddTrack(2, -1), a2 = T.AddTrack(2, -1);\n"
        L"T.SetTrackName(a1, 'Dialogue');\n"
        L"var wav = T.AddMediaFile('" + JsPath(wav) + L"');\n"
        L"var bmp = T.AddMediaFile('" + JsPath(bmp) + L"');\n"
        L"var as = T.GetStreamId(wav, 0, 2), vs = T.GetStreamId(bmp, 0, 3);\n"
        L"if (!as || !vs) throw new Error('no streams');\n"
        L"var tracks = [a1, a2];\n"
        L"for (var i = 0; i < 2; i++) {\n"
        L"  var e = T.AddEvent(tracks[i], i * 2 * s, 2 * s);\n"
        L"  T.AddTake(tracks[i], e, wav, as, true);\n"
        L"  T.SetFadeLength(tracks[i], e, 7, s / 4);\n"
        L"  T.SetFadeLength(tracks[i], e, 8, s / 2);\n"
        L"  T.SetEventGain(tracks[i], e, 0, 0.5);\n"
        L"}\n"
        L"var ve = T.AddEvent(v1, 0, 3 * s);\n"
        L"T.AddTake(v1, ve, bmp, vs, true);\n"
        L"T.AddTake(v1, ve, bmp, vs, false);\n"
        L"T.SetTakeName(v1, ve, 1, 'second look');\n"
        L"T.SetEventName(v1, ve, 'Title');\n"
        L"T.SetFadeCurve(v1, ve, 8, 0, 4);\n"
        L"var v2e = T.AddEvent(v2, s, s);\n"
        L"T.AddTake(v2, v2e, bmp, vs, true);\n"
        L"if (T.GetTakeCount(v1, ve) != 2 || T.GetActiveTakeIndex(v1, ve) != 0) throw new Error('takes');\n"
        L"if (T.GetEventGain(a1, T.GetEventId(a1, 0), 0) != 0.5) throw new Error('gain');\n"
        L"T.SaveProject('" + JsPath(saved) + L"');\n");
    EXPECT_EQ(0, app->pumpedLocked);
    EXPECT_EQ(2, app->pumps);   // each import waits for its jobs
    EXPECT_TRUE(app->notes & SCRIPTNOTE_MODEL);

    // The format snapped to the standard rate; the tracks in order (videos on top, audios below).
    EXPECT_NEAR(30000.0 / 1001.0, VideoCtx_GetFrameRate(project, Project_GetVideoCtxIndex(project, 0)), 1e-9);
    // Stops the test if the number of tracks is wrong, since the loop below indexes tracks 0 to 3.
    ASSERT_EQ(4, Project_GetTracks(project)->nCount);
    tPROJECT* read = nullptr;
    uint32_t version = 0;
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(saved.c_str(), &read, &version)));
    // One set of checks for the project in memory and for the one read from the file. The trace
    // tells whether an edit or the saving went wrong.
    for (tPROJECT* p : {project, read}) {
        SCOPED_TRACE(p == project ? "built" : "read back");
        ASSERT_EQ(4, Project_GetTracks(p)->nCount);
        EXPECT_EQ(TRACKTYPE_VIDEO, TrackAt(p, 0)->nType);
        EXPECT_EQ(TRACKTYPE_VIDEO, TrackAt(p, 1)->nType);
        EXPECT_EQ(TRACKTYPE_AUDIO, TrackAt(p, 2)->nType);
        EXPECT_STREQ(L"Dialogue", TrackAt(p, 2)->pszName);
        for (int t = 2; t < 4; t++) {
            ASSERT_EQ(1, Track_GetEventCount(TrackAt(p, t)));
            tEVENT* e = Track_GetEvent(TrackAt(p, t), 0);
            // Track 2 starts at 0 and track 3 at two seconds, as the script's i * 2 * s placed
            // them.
            EXPECT_EQ((t - 2) * 2 * kSecond, e->nStart);
            EXPECT_EQ(kSecond / 4, e->pFades->nFadeIn);
            EXPECT_EQ(kSecond / 2, e->pFades->nFadeOut);
            EXPECT_FLOAT_EQ(0.5f, e->pFades->fGain);
            ASSERT_NE(nullptr, e->pActiveTake);
            // Checked before its path is read: a take from the file has to be connected to its
            // media again, not merely be present.
            ASSERT_NE(nullptr, e->pActiveTake->pMedia);
            EXPECT_NE(nullptr, wcsstr(e->pActiveTake->pMedia->szPath, L"tone.wav"));
        }
        // The second video track went on top of the first.
        ASSERT_EQ(1, Track_GetEventCount(TrackAt(p, 1)));
        // The first video track is at index 1, because the track added after it took index 0.
        // Index 0 therefore holds the event that starts at one second.
        tEVENT* title = Track_GetEvent(TrackAt(p, 1), 0);
        EXPECT_STREQ(L"Title", title->pszName);
        ASSERT_EQ(2, Event_GetTakeCount(title));
        // The second take was added with false as its last argument, so the first stays active
        // although it is older.
        EXPECT_EQ(0, Event_GetActiveTakeIndex(title));
        EXPECT_STREQ(L"second look", Event_GetTake(title, 1)->pszName);
        // Curve 4 in the script is CURVE_SMOOTH in the model.
        EXPECT_EQ(CURVE_SMOOTH, title->pFades->nFadeOutCurve);
        EXPECT_EQ(3 * kSecond, title->nLength);
        ASSERT_EQ(1, Track_GetEventCount(TrackAt(p, 0)));
        EXPECT_EQ(kSecond, Track_GetEvent(TrackAt(p, 0), 0)->nStart);
    }
    // The loaded project is the test's to destroy, while the fixture takes care of the current
    // one.
    Project_Destroy(read);
}

TEST_F(ObjectModelTest, RefusedValuesChangeNothingAndLeaveNoLock)
{
    tOUTCOME v = Call(L"AddTrack", {I4(3)});
    tOUTCOME a = Call(L"AddTrack", {I4(2)});
    ASSERT_EQ(S_OK, v.hr);
    ASSERT_EQ(S_OK, a.hr);
    double video = v.Number(), audio = a.Number();
    tOUTCOME e = Call(L"AddEvent", {R8(audio), R8(0), R8(kSecond)});
    ASSERT_EQ(S_OK, e.hr);
    double event = e.Number();
    tOUTCOME ve = Call(L"AddEvent", {R8(video), R8(0), R8(kSecond)});
    double videoEvent = ve.Number();
    // The video track stands at index 0 and the audio track at index 1, so this is the audio event
    // that most event rows below aim at.
    tEVENT* ev = Track_GetEvent(TrackAt(project, 1), 0);
    const int32_t curveBefore = ev->pFades->nFadeInCurve;
    // Building the tracks and events noted changes of its own. Clearing the notes and remembering
    // the pending changes here makes whatever shows up later the work of a refused call.
    app->notes = 0;
    const uint32_t pending = (uint32_t)g_PendingChanges.load();

    struct Case {
        const char* label;
        const wchar_t* name;
        std::vector<VARIANT> args;
        HRESULT hr;
    };
    // Most rows are a valid call with one thing wrong, using the real ids made above, so the
    // refusal can be put down to that argument. A colour of 0 gives E_POINTER and not the usual
    // E_FAIL. In the last two rows the argument conversion fails, before the operation looks at
    // any value.
    std::vector<Case> cases = {
        {"frame too wide", L"SetVideoFormat", {I4(4000), I4(480), R8(30)}, E_FAIL},
        {"frame rate out of range", L"SetVideoFormat", {I4(720), I4(480), R8(120)}, E_FAIL},
        {"pixel aspect out of range", L"SetVideoFormat", {I4(720), I4(480), R8(30), I4(0), R8(3.5)}, E_FAIL},
        {"sample rate too low", L"SetAudioFormat", {I4(1000), I4(16)}, E_FAIL},
        {"bit depth not offered", L"SetAudioFormat", {I4(48000), I4(12)}, E_FAIL},
        {"disc track number", L"SetFirstTrackNumber", {I4(100)}, E_FAIL},
        {"track of no type", L"AddTrack", {I4(5)}, E_FAIL},
        {"beat value that divides", L"SetTimeFormat", {I4(5), R8(0), R8(120), I4(4), I4(0)}, E_FAIL},
        {"time format outside the table", L"SetTimeFormat", {I4(40)}, E_FAIL},
        {"tempo", L"SetTimeFormat", {I4(5), R8(0), R8(500)}, E_FAIL},
        {"preview quality row", L"SetVideoQuality", {I4(2), I4(9)}, E_FAIL},
        {"fade curve not in the table", L"SetFadeCurve", {R8(audio), R8(event), I4(7), I4(0), I4(3)}, E_FAIL},
        {"fade selector", L"GetFadeCurve", {R8(audio), R8(event), I4(9), I4(0)}, E_FAIL},
        {"negative fade", L"SetFadeLength", {R8(audio), R8(event), I4(7), R8(-1)}, E_FAIL},
        {"channel mapping", L"SetChannelMap", {R8(audio), R8(event), I4(2000)}, E_FAIL},
        {"undersample of zero", L"SetUndersampleRate", {R8(video), R8(videoEvent), R8(0)}, E_FAIL},
        {"transparent black", L"SetTrackVideoColor", {R8(video), I4(1), I4(0)}, E_POINTER},
        {"event colour of 0", L"SetEventVideoColor", {R8(video), R8(videoEvent), I4(2), I4(0)}, E_POINTER},
        {"event index -1", L"GetEventId", {R8(audio), I4(-1)}, E_FAIL},
        {"track index past the end", L"GetTrackId", {I4(2)}, E_FAIL},
        {"frames beyond the timeline", L"FramesToTime", {R8(1e18)}, E_FAIL},
        {"event longer than the timeline", L"AddEvent", {R8(audio), R8(0), R8(9e18)}, E_FAIL},
        {"no such track", L"SetTrackName", {R8(9999), Text(L"x")}, E_FAIL},
        {"no such event", L"SetEventGain", {R8(audio), R8(4242), I4(0), R8(0.5)}, E_FAIL},
        {"audio operation on a video track", L"SetInvertPhase", {R8(video), I4(-1)}, E_FAIL},
        {"video event of an audio track", L"GetUndersampleRate", {R8(audio), R8(event)}, E_FAIL},
        {"move to a track of the other type", L"MoveEvent", {R8(audio), R8(video), R8(event)}, E_FAIL},
        {"take of no stream", L"AddTake", {R8(audio), R8(event), I4(77), I4(1)}, E_FAIL},
        {"missing argument", L"AddEvent", {R8(audio)}, DISP_E_PARAMNOTFOUND},
        {"text where a number goes", L"SetAudioFormat", {Text(L"loud"), I4(16)}, DISP_E_TYPEMISMATCH},
    };
    for (Case& c : cases) {
        // The arguments are moved out of the row, which is why the loop takes the cases by
        // non-const reference; a row can be used only once.
        tOUTCOME out = Call(c.name, std::move(c.args));
        EXPECT_EQ(c.hr, out.hr) << c.label;
        // Refusals by an operation must carry a text for the script's author. The two conversion
        // codes are returned without one being asked for.
        if (c.hr != DISP_E_PARAMNOTFOUND && c.hr != DISP_E_TYPEMISMATCH) {
            EXPECT_FALSE(out.error.empty()) << c.label;
        }
        // Checked after each row, not once at the end, so an early return that keeps the lock is
        // reported under the label of the call that did it.
        EXPECT_FALSE(Project_HoldsLock(project, 1)) << c.label;
    }
    // No call may note a change, and the project-wide pending bits must equal the ones taken
    // before the loop. Otherwise views would refresh for an edit that never happened.
    EXPECT_EQ(0u, app->notes);
    EXPECT_EQ(pending, (uint32_t)g_PendingChanges.load());
    // The rows above tried to change this event's fade, curve and gain; the model still has the
    // values of a new event.
    EXPECT_EQ(0, ev->pFades->nFadeIn);
    EXPECT_FLOAT_EQ(1.0f, ev->pFades->fGain);
    EXPECT_EQ(curveBefore, ev->pFades->nFadeInCurve);
    EXPECT_EQ(nullptr, TrackAt(project, 1)->pszName);
}

TEST_F(ObjectModelTest, EventIdsFitScriptNumbersAndSurviveOtherEdits)
{
    double video = Call(L"AddTrack", {I4(3)}).Number();
    double first = Call(L"AddEvent", {R8(video), R8(5 * kSecond), R8(kSecond)}).Number();
    // A video event's model id carries its type in the top bits; the script's id is exact as a double.
    tEVENT* model = Track_GetEvent(TrackAt(project, 0), 0);
    // The shift leaves the top four bits of the 64-bit id, which hold 3, the number scripts use
    // for the video type. An id with bits that high is too large for a double to hold exactly.
    EXPECT_EQ(3u, (unsigned)(model->nId >> 60));
    // The limit is 2 to the power 53, up to which a double represents each whole number. Past it,
    // neighbouring ids could turn into the same number in a script.
    EXPECT_LT(first, 9007199254740992.0);
    EXPECT_EQ(first, std::floor(first));
    // Events added before it move it to another index; the id still finds it.
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(S_OK, Call(L"AddEvent", {R8(video), R8(i * kSecond), R8(kSecond / 2)}).hr);
    // Three events at 0, 1 and 2 seconds now come before the one at 5 seconds, so its index went
    // from 0 to 3 while its id stayed.
    EXPECT_EQ(3, Call(L"GetEventIndex", {R8(video), R8(first)}).Number());
    EXPECT_EQ(first, Call(L"GetEventId", {R8(video), I4(3)}).Number());
    EXPECT_EQ(5 * kSecond, Call(L"GetEventStart", {R8(video), R8(first)}).Number());

    // Split at the length or beyond splits nothing; in the middle it gives the right part's id.
    EXPECT_EQ(-1, Call(L"SplitEvent", {R8(video), R8(first), R8(2 * kSecond)}).Number());
    // The event is one second long, so a split exactly at its length would leave an empty right
    // part. It gives -1 with S_OK, not an error.
    EXPECT_EQ(-1, Call(L"SplitEvent", {R8(video), R8(first), R8(kSecond)}).Number());
    EXPECT_EQ(4, Track_GetEventCount(TrackAt(project, 0)));
    // The split point is measured from the start of the event. A quarter second into the event at
    // 5 seconds puts the right part at 5.25 seconds, and the left part, which keeps the old id, is
    // 0.25 seconds long.
    double right = Call(L"SplitEvent", {R8(video), R8(first), R8(kSecond / 4)}).Number();
    ASSERT_GT(right, 0);
    EXPECT_EQ(5 * kSecond + kSecond / 4, Call(L"GetEventStart", {R8(video), R8(right)}).Number());
    EXPECT_EQ(kSecond / 4, Call(L"GetEventLength", {R8(video), R8(first)}).Number());

    // Deleting the track makes the same ids fail.
    ASSERT_EQ(S_OK, Call(L"DeleteTrack", {R8(video)}).hr);
    // An event is looked up through its track, so once the track is gone both ids fail, with an
    // ordinary error for the script.
    EXPECT_EQ(E_FAIL, Call(L"GetEventStart", {R8(video), R8(first)}).hr);
    EXPECT_EQ(E_FAIL, Call(L"GetTrackType", {R8(video)}).hr);
}

TEST_F(ObjectModelTest, ProjectLengthFollowsEventsAtOnceOrOnceAtTheEndOfADeferral)
{
    double audio = Call(L"AddTrack", {I4(2)}).Number();
    ASSERT_EQ(S_OK, Call(L"AddEvent", {R8(audio), R8(kSecond), R8(kSecond)}).hr);
    // The event starts at one second and lasts one, so the project ends at two seconds as soon as
    // the call returns.
    EXPECT_EQ(2 * kSecond, Project_GetLength(project));

    // From here on edits only mark their track. This spares a long script from rebuilding the
    // length after each event it adds.
    ScriptScope_DeferLength(true);
    ASSERT_EQ(S_OK, Call(L"AddEvent", {R8(audio), R8(4 * kSecond), R8(kSecond)}).hr);
    EXPECT_EQ(2 * kSecond, Project_GetLength(project));   // marked, not yet rebuilt
    EXPECT_TRUE(TrackAt(project, 0)->dwFlags & TRKF_CONTENTCHANGED);
    // A script reading the length sees it current.
    EXPECT_EQ(5 * kSecond, Call(L"GetProjectLength").Number());
    ASSERT_EQ(S_OK, Call(L"AddEvent", {R8(audio), R8(9 * kSecond), R8(kSecond)}).hr);
    // Deferrals nest: this pair opens and closes an inner one. Only the call that closes the
    // outermost may rebuild, so the event ending at 10 seconds stays out of the length until then.
    ScriptScope_DeferLength(true);
    ScriptScope_DeferLength(false);
    EXPECT_EQ(5 * kSecond, Project_GetLength(project));   // the outer deferral still holds
    ScriptScope_DeferLength(false);
    EXPECT_EQ(10 * kSecond, Project_GetLength(project));
}

TEST_F(ObjectModelTest, TakesDeleteAndMoveAsAnEditorWould)
{
    double audio = Call(L"AddTrack", {I4(2)}).Number();
    double other = Call(L"AddTrack", {I4(2)}).Number();
    double media = Call(L"AddMediaFile", {Text(wav.c_str())}).Number();
    // The ids below depend on the media, so a failed import ends the test here instead of causing
    // a row of misleading failures.
    ASSERT_GT(media, 0);
    double stream = Call(L"GetStreamId", {R8(media), I4(0), I4(2)}).Number();
    double e = Call(L"AddEvent", {R8(audio), R8(0), R8(kSecond)}).Number();
    // AddTake returns the index of the new take, here 0, 1 and 2. The last argument, -1, is the
    // Automation value for true and makes each new take the active one, so index 2 is active after
    // the loop.
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(i, Call(L"AddTake", {R8(audio), R8(e), R8(media), R8(stream), I4(-1)}).Number());
    EXPECT_EQ(2, Call(L"GetActiveTakeIndex", {R8(audio), R8(e)}).Number());
    // Deleting the active take of three makes the first one active.
    ASSERT_EQ(S_OK, Call(L"DeleteTake", {R8(audio), R8(e), I4(2)}).hr);
    EXPECT_EQ(2, Call(L"GetTakeCount", {R8(audio), R8(e)}).Number());
    // The active take was removed, so the choice cannot stay at 2. It goes to index 0, not to the
    // nearest remaining take.
    EXPECT_EQ(0, Call(L"GetActiveTakeIndex", {R8(audio), R8(e)}).Number());
    tOUTCOME m = Call(L"GetTakeMedia", {R8(audio), R8(e), I4(-1)});
    // The take leads back to the same media and stream ids the script passed in, so a script may
    // compare them directly.
    EXPECT_EQ(media, m.Field(L"MediaId"));
    EXPECT_EQ(stream, m.Field(L"StreamId"));
    EXPECT_EQ(2, m.Field(L"Type"));
    // A media that takes use is not removed; its count of users comes back.
    tOUTCOME removed = Call(L"RemoveMedia", {R8(media)});
    // Being in use is not an error: the call succeeds, and its value tells the script why nothing
    // was removed. Two takes are left, so it is at least 2.
    EXPECT_EQ(S_OK, removed.hr);
    EXPECT_GE(removed.Number(), 2);
    EXPECT_EQ(S_OK, Call(L"GetMediaPath", {R8(media)}).hr);

    // Moving keeps the start; duplicating to another start gives a new id.
    ASSERT_EQ(S_OK, Call(L"MoveEvent", {R8(audio), R8(other), R8(e)}).hr);
    // The event has left its old track, and its id is now valid together with the new one.
    EXPECT_EQ(0, Track_GetEventCount(TrackAt(project, 0)));
    EXPECT_EQ(0, Call(L"GetEventStart", {R8(other), R8(e)}).Number());
    // The arguments are source track, event, target track and start. The copy goes back to the
    // first track at three seconds and brings both takes along.
    double copy = Call(L"DuplicateEvent", {R8(other), R8(e), R8(audio), R8(3 * kSecond)}).Number();
    EXPECT_NE(e, copy);
    EXPECT_EQ(3 * kSecond, Call(L"GetEventStart", {R8(audio), R8(copy)}).Number());
    EXPECT_EQ(2, Call(L"GetTakeCount", {R8(audio), R8(copy)}).Number());
}

TEST_F(ObjectModelTest, SettingsRoundTripWithTheirConversions)
{
    ASSERT_EQ(S_OK, Call(L"SetVideoFormat", {I4(720), I4(480), R8(30.0), I4(2), R8(0.9091)}).hr);
    tOUTCOME f = Call(L"GetVideoFormat", {I4(1)});
    EXPECT_EQ(720, f.Field(L"Width"));
    EXPECT_EQ(480, f.Field(L"Height"));
    EXPECT_EQ(2, f.Field(L"FieldOrder"));
    // 0.9091 is a rounded form of 10/11 = 0.90909..., and the exact ratio is what is stored. The
    // tight tolerance would reject the rounded number.
    EXPECT_NEAR(10.0 / 11.0, f.Field(L"PixelAspect"), 1e-12);
    // One second at 30 frames a second.
    EXPECT_EQ(30, Call(L"TimeToFrames", {R8(10000000)}).Number());
    ASSERT_EQ(S_OK, Call(L"SetVideoFormat", {I4(720), I4(480), R8(29.97)}).hr);
    // 29.97 is taken as the exact rate 30000/1001, so 30 frames last 1.001 seconds, which is
    // 10,010,000 units. With a plain 29.97 the result would come out a little larger.
    EXPECT_EQ(10010000, Call(L"FramesToTime", {I4(30)}).Number());

    // Kind 9 (EBU) sets its own rate whatever the copied format had.
    ASSERT_EQ(S_OK, Call(L"SetTimeFormat", {I4(9), R8(0), R8(100), I4(3), I4(4)}).hr);
    // The project ran at 29.97 just before, so 25 can only come from the chosen time format.
    EXPECT_DOUBLE_EQ(25.0, Project_GetTimeFormat(project)->dFrameRate);
    tOUTCOME t = Call(L"GetTimeFormat");
    EXPECT_EQ(9, t.Field(L"Kind"));
    EXPECT_EQ(3, t.Field(L"BeatsPerMeasure"));
    EXPECT_EQ(100, t.Field(L"Tempo"));
    // The text itself is not compared, as its form belongs to the format. What counts is that the
    // same format number reads it back to the same time.
    tOUTCOME text = Call(L"TimeToText", {R8(kSecond), I4(11)});
    ASSERT_EQ(VT_BSTR, V_VT(&text.value));
    EXPECT_EQ(kSecond, Call(L"TextToTime", {Text(V_BSTR(&text.value)), I4(11)}).Number());

    ASSERT_EQ(S_OK, Call(L"SetAudioFormat", {I4(48000), I4(24)}).hr);
    tOUTCOME a = Call(L"GetAudioFormat");
    EXPECT_EQ(48000, a.Field(L"SampleRate"));
    EXPECT_EQ(24, a.Field(L"BitDepth"));
    // A value inside the range, the counterpart to the 100 that the refusal test sends.
    ASSERT_EQ(S_OK, Call(L"SetFirstTrackNumber", {I4(12)}).hr);
    EXPECT_EQ(12, Call(L"GetFirstTrackNumber").Number());
    std::wstring longName(300, L'n');
    ASSERT_EQ(S_OK, Call(L"SetDiscCatalogNumber", {Text(longName.c_str())}).hr);
    tOUTCOME upc = Call(L"GetDiscCatalogNumber");
    ASSERT_EQ(VT_BSTR, V_VT(&upc.value));
    // A text that is too long is cut to 258 characters and accepted, not refused. A script that
    // compares what it wrote with what it reads has to allow for that.
    EXPECT_EQ(258u, SysStringLen(V_BSTR(&upc.value)));
}

TEST_F(ObjectModelTest, MediaEnumeratorKeepsItsPlaceByIdAcrossRemovalsAndProjects)
{
    // The ids in the order of import, which is also the order the enumerator is expected to
    // follow.
    std::vector<double> ids;
    for (const wchar_t* name : {L"a.wav", L"b.wav", L"c.wav"}) {
        fixtures::WavSpec spec;
        fixtures::WriteWav(dir.Path(name), spec);
        ids.push_back(Call(L"AddMediaFile", {Text(dir.Path(name).c_str())}).Number());
    }
    EXPECT_EQ(3, Call(L"GetMediaCount").Number());
    tOUTCOME made = Call(L"CreateMediaEnum");
    ASSERT_EQ(VT_DISPATCH, V_VT(&made.value));
    IDispatch* e = V_DISPATCH(&made.value);

    // A new enumerator already stands on the first media, so a script reads before it moves.
    // MoveNext returns 0 as long as it has reached another one.
    EXPECT_EQ(ids[0], Invoke(e, L"GetCurrent", {}).Field(L"MediaId"));
    EXPECT_EQ(0, Invoke(e, L"MoveNext", {}).Number());
    EXPECT_EQ(ids[1], Invoke(e, L"MediaId", {}).Number());
    // The media it stands on goes; the next step goes on with the one after it.
    ASSERT_EQ(S_OK, Call(L"RemoveMedia", {R8(ids[1])}).hr);
    EXPECT_EQ(E_FAIL, Call(L"GetMediaPath", {R8(ids[1])}).hr);
    // Its media is gone, so there is no current one, but the place is not lost. MoveNext goes on
    // to the third file without skipping it or starting again.
    EXPECT_EQ(E_FAIL, Invoke(e, L"GetCurrent", {}).hr);
    EXPECT_EQ(0, Invoke(e, L"MoveNext", {}).Number());
    EXPECT_EQ(ids[2], Invoke(e, L"MediaId", {}).Number());
    // Past the last media: MoveNext says so and there is no current media.
    EXPECT_NE(0, Invoke(e, L"MoveNext", {}).Number());
    EXPECT_EQ(E_FAIL, Invoke(e, L"GetCurrent", {}).hr);

    // Another project becomes current: the enumerator walks its pool, not the old one.
    tPROJECT* second = Project_Create();
    ASSERT_NE(nullptr, second);
    // The enumerator made under the first project is used on. After Reset it must find the one
    // file of this project, so it may not hold on to the pool it started with.
    g_CurrentProject = second;
    fixtures::WavSpec spec;
    fixtures::WriteWav(dir.Path(L"z.wav"), spec);
    double z = Call(L"AddMediaFile", {Text(dir.Path(L"z.wav").c_str())}).Number();
    ASSERT_EQ(S_OK, Invoke(e, L"Reset", {}).hr);
    EXPECT_EQ(z, Invoke(e, L"MediaId", {}).Number());
    EXPECT_NE(0, Invoke(e, L"MoveNext", {}).Number());
    // The current project is switched back before the second one is destroyed, so that the global
    // never points to a freed project.
    g_CurrentProject = project;
    Project_Destroy(second);
    // Finding by path: a path the pool does not hold gives id 0.
    tOUTCOME none = Call(L"FindMediaByPath", {Text(L"C:\\nowhere\\x.wav")});
    EXPECT_EQ(S_OK, none.hr);
    // Not finding a path is a normal answer and no failure, so a script tests the id for 0 instead
    // of catching an error.
    EXPECT_EQ(0, none.Field(L"MediaId"));
    EXPECT_EQ(ids[2], Call(L"FindMediaByPath", {Text(dir.Path(L"c.wav").c_str())}).Field(L"MediaId"));
}

TEST_F(ObjectModelTest, StreamsReportTheirFormatsAndTakeOnlyValuesInRange)
{
    double still = Call(L"AddMediaFile", {Text(bmp.c_str())}).Number();
    double tone = Call(L"AddMediaFile", {Text(wav.c_str())}).Number();
    // The arguments are the media, the position among streams of one type, and that type: 3 for
    // video, 2 for audio. Asking for one position too many gives 0, as a few lines below.
    double vs = Call(L"GetStreamId", {R8(still), I4(0), I4(3)}).Number();
    double as = Call(L"GetStreamId", {R8(tone), I4(0), I4(2)}).Number();
    ASSERT_GT(vs, 0);
    ASSERT_GT(as, 0);
    EXPECT_EQ(0, Call(L"GetStreamId", {R8(still), I4(1), I4(3)}).Number());   // past that type's streams
    EXPECT_EQ(64, Call(L"GetVideoWidth", {R8(still), R8(vs)}).Number());
    EXPECT_EQ(48, Call(L"GetVideoHeight", {R8(still), R8(vs)}).Number());
    EXPECT_EQ(24, Call(L"GetVideoBitCount", {R8(still), R8(vs)}).Number());
    EXPECT_EQ(44100, Call(L"GetAudioSampleRate", {R8(tone), R8(as)}).Number());
    EXPECT_EQ(2, Call(L"GetAudioChannels", {R8(tone), R8(as)}).Number());
    EXPECT_EQ(E_FAIL, Call(L"GetVideoWidth", {R8(tone), R8(as)}).hr);   // an audio stream has no frame
    // 176400 frames at 44100 a second make exactly four seconds.
    EXPECT_EQ(4 * kSecond, Call(L"GetMediaLength", {R8(tone)}).Number());

    ASSERT_EQ(S_OK, Call(L"SetVideoAlphaMode", {R8(still), R8(vs), I4(2)}).hr);
    EXPECT_EQ(2, Call(L"GetVideoAlphaMode", {R8(still), R8(vs)}).Number());
    ASSERT_EQ(S_OK, Call(L"SetVideoPixelAspect", {R8(still), R8(vs), R8(2.0)}).hr);
    EXPECT_EQ(2.0, Call(L"GetVideoPixelAspect", {R8(still), R8(vs)}).Number());
    // One value outside the range for each of three settings. The stream is valid and has just
    // accepted other values, so it is the value that is refused.
    struct Case {
        const wchar_t* name;
        VARIANT value;
    } refused[] = {
        {L"SetVideoFieldOrder", I4(9)},
        {L"SetVideoAlphaMode", I4(-7)},
        {L"SetVideoPixelAspect", R8(0)},
    };
    for (Case& r : refused)
        EXPECT_EQ(E_FAIL, Call(r.name, {R8(still), R8(vs), r.value}).hr) << std::string(r.name, r.name + wcslen(r.name));
    // The mode is still the 2 set earlier, so the refused -7 was not stored.
    EXPECT_EQ(2, Call(L"GetVideoAlphaMode", {R8(still), R8(vs)}).Number());
    // The background colour crosses packed (red in the low byte) and is kept as four floats, blue first.
    ASSERT_EQ(S_OK, Call(L"SetVideoBackgroundColor", {R8(still), R8(vs), R8(0x80FF4020)}).hr);
    // 0x80FF4020 does not fit a signed 32-bit integer, so it is passed and compared as a double,
    // which holds it exactly.
    EXPECT_EQ((double)0x80FF4020, Call(L"GetVideoBackgroundColor", {R8(still), R8(vs)}).Number());
    float kept[4];
    tMEDIA* media = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindById(&project->mediaPool, (int32_t)still, &media));
    // The model keeps the four floats in a byte array, so they are copied out instead of being
    // read through a cast pointer. Of the packed value, blue is 0xFF and becomes 1.0 at index 0,
    // while red is the low byte 0x20 and becomes about 0.125 at index 2.
    memcpy(kept, Media_FindNthStream(media, MEDIASTREAM_VIDEO, 0)->video.desc.abAlphaDetail, sizeof kept);
    EXPECT_FLOAT_EQ(0xFF / 255.0f, kept[0]);
    EXPECT_FLOAT_EQ(0x20 / 255.0f, kept[2]);
    // An audio stream has no background, so the call is refused even though both ids are valid.
    EXPECT_EQ(E_FAIL, Call(L"SetVideoBackgroundColor", {R8(tone), R8(as), I4(1)}).hr);
    // A new take of a one-frame still is made the default still length long (the model reports a
    // still's take as unbounded).
    double video = Call(L"AddTrack", {I4(3)}).Number();
    double e = Call(L"AddEvent", {R8(video), R8(0), R8(kSecond)}).Number();
    ASSERT_EQ(0, Call(L"AddTake", {R8(video), R8(e), R8(still), R8(vs)}).Number());
    tEVENT* event = Track_GetEvent(TrackAt(project, 0), 0);
    ASSERT_NE(nullptr, event->pActiveTake);
    // The model gives the take a finite length taken from the preferences, while the script call
    // on the next line reports the length of a still as -1.
    EXPECT_EQ(g_Prefs.defVideoStillLength, event->pActiveTake->nLength);
    EXPECT_EQ(-1, Call(L"GetTakeLength", {R8(video), R8(e), I4(0)}).Number());
}

TEST_F(ObjectModelTest, AudioStreamsReportTheSpeakersTheirFileNames)
{
    struct Case {
        const wchar_t* name;
        bool extensible;
        uint16_t channels;
        // The expected speakers as a bit mask: 1 and 2 are front left and right, 4 is the front
        // centre, and 0 means the file names none.
        int32_t mask;
    } cases[] = {
        {L"stereo.wav", false, 2, 3},   // a plain header: the front pair, by the channel count
        {L"mono.wav", false, 1, 4},     // front centre
        {L"six.wav", false, 6, 0},      // six channels name no speakers by their count
        {L"named.wav", true, 6, 4},     // the file's own mask stands (here front centre only)
    };
    for (const Case& k : cases) {
        fixtures::WavSpec spec;
        // Only an extensible wave header has room for a speaker mask. With a plain one the mask
        // has to be worked out from the channel count, which is done for one and two channels here
        // but not for six.
        spec.extensible = k.extensible;
        spec.channels = k.channels;
        fixtures::WriteWav(dir.Path(k.name), spec);
        double media = Call(L"AddMediaFile", {Text(dir.Path(k.name).c_str())}).Number();
        double stream = Call(L"GetStreamId", {R8(media), I4(0), I4(2)}).Number();
        ASSERT_GT(stream, 0);
        tOUTCOME got = Call(L"GetAudioStreamValue", {R8(media), R8(stream)});
        EXPECT_EQ(S_OK, got.hr);
        EXPECT_EQ(k.mask, got.Number()) << std::string(k.name, k.name + wcslen(k.name));
        // The channel count is reported apart from the mask. In the last row six channels go with
        // a mask naming a single speaker, and neither number is corrected to fit the other.
        EXPECT_EQ(k.channels, Call(L"GetAudioChannels", {R8(media), R8(stream)}).Number());
    }
    // A video stream has no speakers.
    double still = Call(L"AddMediaFile", {Text(bmp.c_str())}).Number();
    double vs = Call(L"GetStreamId", {R8(still), I4(0), I4(3)}).Number();
    // Refused with an error instead of a 0, since 0 is already the answer for audio without named
    // speakers.
    EXPECT_EQ(E_FAIL, Call(L"GetAudioStreamValue", {R8(still), R8(vs)}).hr);
}

TEST_F(ObjectModelTest, MissingFilesBecomeOfflineMediaAndLongPathsAreRefused)
{
    std::wstring missing = dir.Path(L"gone.wav");
    tOUTCOME m = Call(L"AddMediaFile", {Text(missing.c_str())});
    ASSERT_EQ(S_OK, m.hr);
    // A file that is not there still gets an id, so a script can build a project whose files turn
    // up later. It finds out through IsMediaOffline, not through a failed import.
    ASSERT_GT(m.Number(), 0);
    tOUTCOME offline = Call(L"IsMediaOffline", {R8(m.Number())});
    EXPECT_EQ(VT_BOOL, V_VT(&offline.value));
    EXPECT_EQ(VARIANT_TRUE, V_BOOL(&offline.value));
    // 3 + 700 + 4 characters make a path of 707, which is refused outright and not shortened to
    // some other file's name.
    std::wstring longPath = L"C:\\" + std::wstring(700, L'p') + L".wav";
    EXPECT_EQ(NK_E_INVALIDARG, Call(L"AddMediaFile", {Text(longPath.c_str())}).hr);
    // Only the offline media was added; the refused path left no entry in the pool.
    EXPECT_EQ(1, Call(L"GetMediaCount").Number());
}

// ReplaceMedia moves every take of one media to another; a take whose event finds no stream of the
// new media's kind leaves its event.
TEST_F(ObjectModelTest, ReplacingAMediaMovesEveryTakeOfIt)
{
    std::wstring wav2 = dir.Path(L"other.wav");
    fixtures::WavSpec spec;
    // Two seconds, half the length of the fixture's file, so the takes are moved to a media of
    // another length.
    spec.frames = 44100 * 2;
    fixtures::WriteWav(wav2, spec);
    // Two takes use the first sound and one the second. Replacing the first moves two, so the
    // second then has three users. Replacing a media by itself moves none. Going to the still
    // reports 3 takes handled, but a still has no audio stream, so the events end up without takes
    // instead of with ones that cannot play.
    Run(L"JScript",
        L"var T = Tovin, s = 10000000;\n"
        L"var a = T.AddTrack(2, -1), b = T.AddTrack(2, -1);\n"
        L"var wav = T.AddMediaFile('" + JsPath(wav) + L"'), other = T.AddMediaFile('" + JsPath(wav2) + L"');\n"
        L"var bmp = T.AddMediaFile('" + JsPath(bmp) + L"');\n"
        L"var st = T.GetStreamId(wav, 0, 2);\n"
        L"var e1 = T.AddEvent(a, 0, s), e2 = T.AddEvent(b, s, s), e3 = T.AddEvent(b, 3 * s, s);\n"
        L"T.AddTake(a, e1, wav, st, true); T.AddTake(b, e2, wav, st, true);\n"
        L"T.AddTake(b, e3, other, T.GetStreamId(other, 0, 2), true);\n"
        L"if (T.GetMediaUseCount(wav) != 2) throw new Error('uses before');\n"
        L"if (T.ReplaceMedia(wav, other) != 2) throw new Error('replaced');\n"
        L"if (T.GetMediaUseCount(wav) != 0 || T.GetMediaUseCount(other) != 3) throw new Error('uses after');\n"
        L"if (T.GetTakeMedia(a, e1, 0).MediaId != other) throw new Error('take media');\n"
        L"if (T.ReplaceMedia(other, other) != 0) throw new Error('itself');\n"
        L"if (T.ReplaceMedia(other, bmp) != 3) throw new Error('to a still');\n"
        L"if (T.GetTakeCount(a, e1) != 0 || T.GetTakeCount(b, e3) != 0) throw new Error('audio takes of a still');\n");
    EXPECT_TRUE(app->notes & SCRIPTNOTE_MODEL);
    // An unknown id fails on either side, as the new media here and as the old one in the next
    // line.
    EXPECT_EQ(E_FAIL, Call(L"ReplaceMedia", {I4(1), I4(999)}).hr);
    EXPECT_EQ(E_FAIL, Call(L"ReplaceMedia", {I4(999), I4(1)}).hr);
}

TEST_F(ObjectModelTest, ThePreviewSizeModeSetsTheInverseOfItsOptionAndLaysOutAgain)
{
    const tSCRIPTHOOKS saved = *ScriptHost_GetHooks();
    // The hook is a plain function pointer and so its lambda cannot capture a local. A static can
    // be used without capture, but keeps its value, hence the explicit reset before each run.
    static int relayouts;
    relayouts = 0;
    // Starts from the installed hooks and replaces a single entry, so that the rest keep working
    // while the test runs.
    tSCRIPTHOOKS hooks = saved;
    hooks.pfnPreviewRelayout = [] { relayouts++; };
    ScriptHost_SetHooks(&hooks);
    // Mode 1 gives the preference 0 and mode 2 gives 1. The row before the refused modes sets it
    // to 0, and the refused ones have to leave it there.
    struct Row {
        int32_t mode;
        HRESULT hr;
        int32_t pref;
    } rows[] = {{1, S_OK, 0}, {2, S_OK, 1}, {1, S_OK, 0}, {0, E_FAIL, 0}, {3, E_FAIL, 0}};
    int expectedRelayouts = 0;
    for (const Row& r : rows) {
        EXPECT_EQ(r.hr, Call(L"SetPreviewSizeMode", {I4(r.mode)}).hr) << r.mode;
        EXPECT_EQ(r.pref, g_Prefs.previewProjectSize) << r.mode;
        // Counts accepted calls only, so a refused mode that still caused a new layout would show
        // in its own row.
        expectedRelayouts += r.hr == S_OK;
        EXPECT_EQ(expectedRelayouts, relayouts) << r.mode;
    }
    // The hooks are global. Left in place, the counting one would go on being called in later
    // tests.
    ScriptHost_SetHooks(&saved);
}

// The file formats that render: their count, class ids, names, templates, and a template's values as
// a stream of the custom template record.
TEST_F(ObjectModelTest, FileFormatsNameTheirTypesTemplatesAndTemplateValues)
{
    const double count = Call(L"GetFileFormatCount").Number();
    // The indexes below run up to this number, and the wave type has to be among them.
    ASSERT_GE(count, 2);
    // A class id written with its braces takes 38 characters and the closing zero, so 40 is
    // enough.
    wchar_t wave[40];
    StringFromGUID2(CLSID_NkWaveWriter, wave, 40);
    double waveType = -1;
    // Walks the formats by index and turns each class id back into its index, which checks the two
    // lookups against each other. The position of the wave type is found on the way and not
    // assumed, since it may change.
    for (int i = 0; i < (int)count; i++) {
        tOUTCOME id = Call(L"GetFormatByIndex", {I4(i)});
        ASSERT_EQ(VT_BSTR, V_VT(&id.value));
        EXPECT_EQ(i, Call(L"GetFormatValue", {Text(V_BSTR(&id.value))}).Number());
        if (!_wcsicmp(V_BSTR(&id.value), wave))
            waveType = i;
    }
    ASSERT_GE(waveType, 0);
    // The class id is pasted into the script as text, the form in which scripts name a format.
    // Templates, on the other hand, are addressed by the numeric type.
    Run(L"JScript",
        std::wstring(L"var T = Tovin, wav = '") + wave + L"';\n"
        L"var names = T.GetFormatNames(wav);\n"
        L"if (names.Patterns.indexOf('wav') < 0 || names.Name == '') throw new Error('names ' + names.Patterns);\n"
        L"if (T.GetFormatClassInfo(wav) != 1) throw new Error('writes audio only');\n"
        L"var type = T.GetFormatValue(wav);\n"
        L"if (T.GetTemplateName(type, 0) == '') throw new Error('template name');\n"
        L"if (T.GetFormatFlags(type, 0, 1) != 1 || T.GetFormatFlags(type, 0, 2) != 0) throw new Error('flags');\n");

    tOUTCOME data = Call(L"GetTemplateData", {Text(wave), I4(0)});
    ASSERT_EQ(S_OK, data.hr);
    // The size is checked against the record before the stream is read into one, so a record of
    // another layout is noticed here.
    EXPECT_EQ((double)sizeof(tNKCUSTOMTEMPLATE), data.Field(L"Size"));
    tOUTCOME stream = Invoke(V_DISPATCH(&data.value), L"Stream", {});
    ASSERT_EQ(VT_UNKNOWN, V_VT(&stream.value));
    IStream* st = nullptr;
    // The stream arrives as a bare IUnknown. This reference is a second one, released by hand
    // below, while the result keeps its own.
    ASSERT_EQ(S_OK, V_UNKNOWN(&stream.value)->QueryInterface(IID_IStream, reinterpret_cast<void**>(&st)));
    tNKCUSTOMTEMPLATE read = {};
    ULONG got = 0;
    EXPECT_EQ(S_OK, st->Read(&read, sizeof read, &got));
    // Read may succeed with fewer bytes than asked for, so the amount is checked as well as the
    // result.
    EXPECT_EQ(sizeof read, got);
    EXPECT_NE(0, read.bAudio);
    st->Release();

    struct Refused {
        const char* label;
        const wchar_t* name;
        std::vector<VARIANT> args;
        HRESULT hr;
    };
    std::vector<Refused> refused;
    // The count itself is the first index past the end.
    refused.push_back({"index past the types", L"GetFormatByIndex", {R8(count)}, E_FAIL});
    refused.push_back({"not a class id", L"GetFormatNames", {Text(L"wave")}, E_INVALIDARG});
    // Well formed, but no format has it, so this is E_FAIL. Text that is no class id at all, one
    // row up, is E_INVALIDARG, and scripts can tell the two apart.
    refused.push_back({"no such class", L"GetFormatValue", {Text(L"{01234567-89AB-CDEF-0123-456789ABCDEF}")}, E_FAIL});
    refused.push_back({"template past the list", L"GetTemplateName", {R8(waveType), I4(100000)}, E_FAIL});
    refused.push_back({"type past the list", L"GetTemplateName", {R8(count), I4(0)}, E_FAIL});
    refused.push_back({"flag kind", L"GetFormatFlags", {R8(waveType), I4(0), I4(3)}, E_FAIL});
    refused.push_back({"template data of no template", L"GetTemplateData", {Text(wave), I4(-7)}, E_FAIL});
    for (Refused& r : refused) {
        tOUTCOME out = Call(r.name, std::move(r.args));
        EXPECT_EQ(r.hr, out.hr) << r.label;
        EXPECT_FALSE(out.error.empty()) << r.label;
    }
}

// The media bins below the project's root: bins and entries by id and index, unique names among
// siblings, and every change noted as a change of the bins.
TEST_F(ObjectModelTest, ScriptsSortMediaIntoBins)
{
    // The "sound" bin first gets a child bin, then the sound after it, then the still at position
    // 0, which gives the order still, child, sound. Items have kind 1 for a bin and 2 for a media,
    // and a search must name the right kind: the same id under the other one gives -1. Deleting
    // "sound" takes its child along and leaves one bin below the root.
    Run(L"JScript",
        L"var T = Tovin, root = T.GetRootBin();\n"
        L"if (T.GetBinParent(root) != 0 || T.GetBinName(root) != 'Media Bins') throw new Error('root');\n"
        L"var wav = T.AddMediaFile('" + JsPath(wav) + L"'), bmp = T.AddMediaFile('" + JsPath(bmp) + L"');\n"
        L"var sound = T.AddBin(root, 'Sound'), stills = T.AddBin(root, 'Stills');\n"
        L"var deep = T.AddBin(sound, 'Takes');\n"
        L"if (T.GetBinParent(deep) != sound) throw new Error('parent');\n"
        L"if (T.AddMediaToBin(sound, wav) != 1) throw new Error('appended after the child bin');\n"
        L"if (T.AddMediaToBin(sound, bmp, 0) != 0) throw new Error('at the front');\n"
        L"T.AddMediaToBin(stills, bmp, -1);\n"
        L"if (T.GetBinItemCount(sound) != 3) throw new Error('count');\n"
        L"var item = T.GetBinItem(sound, 1);\n"
        L"if (item.Kind != 1 || item.Id != deep) throw new Error('child bin item');\n"
        L"item = T.GetBinItem(sound, 2);\n"
        L"if (item.Kind != 2 || item.Id != wav) throw new Error('media item');\n"
        L"if (T.FindBinItem(sound, wav, 2) != 2 || T.FindBinItem(sound, deep, 1) != 1) throw new Error('find');\n"
        L"if (T.FindBinItem(stills, bmp, 1) != -1 || T.FindBinItem(sound, wav, 7) != -1) throw new Error('find kind');\n"
        L"T.RemoveMediaFromBin(sound, bmp);\n"
        L"if (T.FindBinItem(sound, bmp, 2) != -1) throw new Error('removed');\n"
        L"T.SetBinName(stills, 'Pictures');\n"
        L"if (T.GetBinName(stills) != 'Pictures') throw new Error('renamed');\n"
        L"T.DeleteBin(sound);\n"
        L"if (T.GetBinItemCount(root) != 1) throw new Error('deleted');\n");
    EXPECT_TRUE(app->notes & SCRIPTNOTE_BINS);
    tMEDIABIN* root = Project_GetMediaBinRoot(project);
    ASSERT_EQ(1, MediaBin_GetItemCount(root));
    // The cast is valid because the only item left below the root is a bin; a media entry is of
    // another type.
    const double pictures = static_cast<tMEDIABIN*>(MediaBin_GetItem(root, 0))->dwId;

    // The script above noted changes. Starting again from zero lets the check after the loop prove
    // that the refusals note none.
    app->notes = 0;
    struct Refused {
        const char* label;
        const wchar_t* name;
        std::vector<VARIANT> args;
    };
    std::vector<Refused> refused;
    // Names of siblings are compared ignoring case, so this clashes with "Pictures" made by the
    // script.
    refused.push_back({"a sibling's name in other letters", L"AddBin", {R8(root->dwId), Text(L"PICTURES")}});
    refused.push_back({"an empty name", L"AddBin", {R8(root->dwId), Text(L"")}});
    refused.push_back({"no such bin", L"AddBin", {I4(99999), Text(L"x")}});
    refused.push_back({"the root", L"DeleteBin", {R8(root->dwId)}});
    refused.push_back({"no such media", L"AddMediaToBin", {R8(pictures), I4(4242)}});
    refused.push_back({"media not in the bin", L"RemoveMediaFromBin", {R8(pictures), I4(4242)}});
    // The bin holds one still at index 0, so 1 is the first index past the end and -1 lies before
    // the start.
    refused.push_back({"item past the end", L"GetBinItem", {R8(pictures), I4(1)}});
    refused.push_back({"item -1", L"GetBinItem", {R8(pictures), I4(-1)}});
    // A name of blanks counts as empty. Otherwise a bin could appear in the list with nothing to
    // read.
    refused.push_back({"rename to nothing", L"SetBinName", {R8(pictures), Text(L"  ")}});
    for (Refused& r : refused) {
        tOUTCOME out = Call(r.name, std::move(r.args));
        EXPECT_EQ(E_FAIL, out.hr) << r.label;
        EXPECT_FALSE(out.error.empty()) << r.label;
        EXPECT_FALSE(Project_HoldsLock(project, 1)) << r.label;
    }
    // After nine refusals nothing is noted, the root still has its one bin and that bin still has
    // its name.
    EXPECT_EQ(0u, app->notes);
    EXPECT_EQ(1, MediaBin_GetItemCount(root));
    EXPECT_STREQ(L"Pictures", static_cast<tMEDIABIN*>(MediaBin_GetItem(root, 0))->pszName);
}

TEST_F(ObjectModelTest, ScriptsWalkTracksEventsAndMediaWithTheirOwnLoops)
{
    // The events are added at 3, 2 and 1 seconds, against their order in time, and the walk has to
    // return them by rising start. The video track was added second but comes first, so the types
    // read '32' and the audio track is item 1. The collections yield ids that go straight into the
    // other calls.
    Run(L"JScript",
        L"var a = Tovin.AddTrack(2), v = Tovin.AddTrack(3);\n"
        L"for (var i = 0; i < 3; i++) Tovin.AddEvent(a, (3 - i) * 10000000, 10000000);\n"
        L"var kinds = '';\n"
        L"for (var e = new Enumerator(Tovin.Tracks); !e.atEnd(); e.moveNext()) kinds += Tovin.GetTrackType(e.item());\n"
        L"if (kinds != '32') throw new Error('tracks ' + kinds);\n"
        L"var last = -1, n = 0;\n"
        L"for (var e = new Enumerator(Tovin.Events(a)); !e.atEnd(); e.moveNext(), n++) {\n"
        L"  var start = Tovin.GetEventStart(a, e.item());\n"
        L"  if (start <= last) throw new Error('order');\n"
        L"  last = start;\n"
        L"}\n"
        L"if (n != 3 || Tovin.Events(a).Count != 3 || Tovin.Tracks.Item(1) != a) throw new Error('count');\n");
    fixtures::WavSpec spec;
    fixtures::WriteWav(dir.Path(L"one.wav"), spec);
    fixtures::WriteWav(dir.Path(L"two.wav"), spec);
    // The same kind of loop through VBScript's For Each, which uses the enumerator of the
    // collection without the Enumerator object that JScript needs.
    Run(L"VBScript",
        L"Tovin.AddMediaFile \"" + dir.Path(L"one.wav") + L"\"\n"
        L"Tovin.AddMediaFile \"" + dir.Path(L"two.wav") + L"\"\n"
        L"Dim m, n\nn = 0\n"
        L"For Each m In Tovin.MediaPool\n"
        L"  If InStr(Tovin.GetMediaPath(m), \".wav\") = 0 Then Err.Raise 5\n"
        L"  n = n + 1\n"
        L"Next\n"
        L"If n <> 2 Then Err.Raise 6\n");
    // A collection of a track that went away fails its count like every operation on the track.
    tOUTCOME events = Call(L"Events", {R8(TrackAt(project, 1)->dwId)});
    // The collection is made while the track still exists, so making it succeeds and only the
    // later use fails.
    ASSERT_EQ(VT_DISPATCH, V_VT(&events.value));
    ASSERT_EQ(S_OK, Call(L"DeleteTrack", {R8(TrackAt(project, 1)->dwId)}).hr);
    // An error and not a count of 0, so that a script does not take a deleted track for an empty
    // one.
    EXPECT_EQ(E_FAIL, Invoke(V_DISPATCH(&events.value), L"Count", {}).hr);
}

TEST_F(ObjectModelTest, VBScriptAddsATrackAndAnEvent)
{
    // The calls without brackets and the untyped variables are VBScript's ways of passing
    // arguments. The event is two seconds long and gets a fade-in of half a second.
    Run(L"VBScript",
        L"Dim t, e\n"
        L"t = Tovin.AddTrack(2)\n"
        L"e = Tovin.AddEvent(t, 0, 20000000)\n"
        L"Tovin.SetFadeLength t, e, 7, 5000000\n"
        L"If Tovin.GetEventCount(t) <> 1 Then Err.Raise 5\n");
    ASSERT_EQ(1, Project_GetTracks(project)->nCount);
    ASSERT_EQ(1, Track_GetEventCount(TrackAt(project, 0)));
    EXPECT_EQ(5000000, Track_GetEvent(TrackAt(project, 0), 0)->pFades->nFadeIn);
}

}  // namespace

namespace {

using namespace scripttest;

// A plug-in folder tree of the test's own: the root, a video folder with an effect and a generator.
struct tFAKENODE {
    // Zero for folders, while effect and generator have ids of their own whose text form the tests
    // compare.
    GUID clsid;
    const wchar_t* name;
    uint32_t flags;
    int32_t id;
    std::vector<tFAKENODE*> children;
};
// The repeated bytes make the text easy to write down: the last eight bytes of 1 appear as
// 0101-010101010101.
const GUID kEffect = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
const GUID kGenerator = {0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};
tFAKENODE g_effect = {kEffect, L"Blur", 0x1, 4100, {}};
tFAKENODE g_generator = {kGenerator, L"Solid Color", 0x1, 4101, {}};
tFAKENODE g_videoFolder = {{}, L"Video", 0x3, 4099, {&g_effect, &g_generator}};
tFAKENODE g_gain = {CLSID_NkGainPlugIn, L"Gain", 0x0, 4102, {}};
tFAKENODE g_root = {{}, L"Plug-Ins", 0x2, 4098, {&g_videoFolder, &g_gain}};
// Count across all tests of the run, so a test takes the value at its start and compares the
// difference.
int g_treesMade = 0, g_treesFreed = 0;

tFAKENODE* Fake(void* n)
{
    return static_cast<tFAKENODE*>(n);
}

// The match is a plain function pointer and what it looks for is passed alongside as an untyped
// pointer. Its lambdas therefore capture nothing, and each has to cast the pointer back to the
// type its caller passed.
void* FindFake(tFAKENODE* n, bool (*match)(tFAKENODE*, const void*), const void* what)
{
    if (match(n, what))
        return n;
    for (tFAKENODE* c : n->children)
        if (void* f = FindFake(c, match, what))
            return f;
    return nullptr;
}

// Requests for a tree and its return are counted, so tests can see when one is made or dropped. Of
// the folder kinds only 1, the root, and 8, the video folder, exist here; another kind gives null.
// The last entry tells the generator from the effect by class id, and for the rest it returns 0.
const tSCRIPTPLUGINHOOKS kFakeHooks = {
    [] { g_treesMade++; return static_cast<void*>(&g_root); },
    [](void*) { g_treesFreed++; },
    [](void* root, int32_t kind) -> void* { return kind == 1 ? root : kind == 8 ? &g_videoFolder : nullptr; },
    [](void* subtree, const GUID* clsid) {
        return FindFake(Fake(subtree), [](tFAKENODE* n, const void* w) { return IsEqualGUID(n->clsid, *static_cast<const GUID*>(w)) != 0; }, clsid);
    },
    [](void* subtree, const wchar_t* name) {
        return FindFake(Fake(subtree), [](tFAKENODE* n, const void* w) { return _wcsicmp(n->name, static_cast<const wchar_t*>(w)) == 0; }, name);
    },
    [](void* node) { return (int32_t)Fake(node)->children.size(); },
    [](void* node, int32_t i) -> void* { return Fake(node)->children[i]; },
    [](void* node, GUID* clsid, wchar_t* name, uint32_t* flags, int32_t* id) -> NKRESULT {
        *clsid = Fake(node)->clsid;
        wcsncpy(name, Fake(node)->name, 259);
        *flags = Fake(node)->flags;
        *id = Fake(node)->id;
        return NK_S_OK;
    },
    [](const GUID* clsid) { return IsEqualGUID(*clsid, kGenerator) ? 11 : IsEqualGUID(*clsid, kEffect) ? 2 : 0; },
};

class PlugInNodeTest : public ScriptModelTest {
protected:
    void SetUp() override
    {
        ScriptModelTest::SetUp();
        // Follows the base SetUp, and TearDown undoes the two in reverse, so the tree is let go
        // while the project and the application object still exist.
        ScriptObjects_SetPlugInHooks(&kFakeHooks);
    }
    void TearDown() override
    {
        ScriptObjects_SetPlugInHooks(nullptr);
        ScriptModelTest::TearDown();
    }
};

TEST_F(PlugInNodeTest, FoldersChildrenAndLookupsGiveNodeObjects)
{
    // Earlier tests may already have asked for trees, so only the growth from here on counts.
    const int made = g_treesMade;
    // A child index past the end and an unknown or empty name give null, so a script tests the
    // object before it uses it. A search from a folder includes the folder itself. Looking up by
    // class id starts at the root, kind 1, and must find the effect one level further down.
    Run(L"JScript",
        L"var video = Tovin.GetPlugInFolder(8);\n"
        L"if (video.GetName() != 'Video' || video.GetChildCount() != 2) throw new Error('folder');\n"
        L"if (video.GetChild(1).GetName() != 'Solid Color') throw new Error('child');\n"
        L"if (video.GetChild(2) !== null) throw new Error('past the children');\n"
        L"if (video.FindByName('VIDEO').GetName() != 'Video') throw new Error('itself by name');\n"
        L"if (video.FindByName('') !== null || video.FindByName('Echo') !== null) throw new Error('no name');\n"
        L"var blur = Tovin.FindPlugInNode(1, '{11111111-1111-1111-0101-010101010101}');\n"
        L"if (blur.GetName() != 'Blur' || blur.GetFlags() != 1) throw new Error('by class id');\n"
        L"if (blur.GetClassId() != '{11111111-1111-1111-0101-010101010101}') throw new Error('class id');\n");
    // One tree for the whole run, however many nodes were made.
    EXPECT_EQ(made + 1, g_treesMade);
}

TEST_F(PlugInNodeTest, AFolderKindOutsideTheTableAndAnOldTreeReportNoNode)
{
    tOUTCOME none = Call(L"GetPlugInFolder", {I4(16)});
    // A kind outside the table still gives an object, one with no node behind it; each operation
    // on it then fails.
    ASSERT_EQ(VT_DISPATCH, V_VT(&none.value));
    for (const wchar_t* op : {L"GetChildCount", L"GetName", L"GetClassId", L"GetFlags", L"GetGeneratorPath"})
        EXPECT_EQ(NK_E_UNEXPECTED, Invoke(V_DISPATCH(&none.value), op, {}).hr) << std::string(op, op + wcslen(op));
    EXPECT_EQ(NK_E_UNEXPECTED, Invoke(V_DISPATCH(&none.value), L"GetChild", {I4(0)}).hr);

    tOUTCOME video = Call(L"GetPlugInFolder", {I4(8)});
    // Uses the node once while its tree is current, so that the failure further down can only come
    // from the change of trees.
    ASSERT_EQ(S_OK, Invoke(V_DISPATCH(&video.value), L"GetChildCount", {}).hr);
    // The tree is made again (hooks reinstalled): the old node object never follows its old node.
    const int freed = g_treesFreed;
    // Installing the same hooks again is enough to drop the current tree, and the counter shows
    // that it is given back exactly once.
    ScriptObjects_SetPlugInHooks(&kFakeHooks);
    EXPECT_EQ(freed + 1, g_treesFreed);
    // The static tree has not moved, so the old pointer would still work here. The object is
    // refused because its tree was dropped, which is what protects a script when the memory really
    // is freed.
    EXPECT_EQ(NK_E_UNEXPECTED, Invoke(V_DISPATCH(&video.value), L"GetChildCount", {}).hr);
    EXPECT_EQ(NK_E_INVALIDARG, Call(L"FindPlugInNode", {I4(1), Text(L"not a class id")}).hr);
}

TEST_F(PlugInNodeTest, GeneratorPathsAreNewEachTimeAndOnlyForGenerators)
{
    tOUTCOME video = Call(L"GetPlugInFolder", {I4(8)});
    tOUTCOME effect = Invoke(V_DISPATCH(&video.value), L"GetChild", {I4(0)});
    tOUTCOME generator = Invoke(V_DISPATCH(&video.value), L"GetChild", {I4(1)});
    // The effect sits in the same folder as the generator, but only a generator can become a
    // media. The folder itself is refused as well.
    EXPECT_EQ(NK_E_UNEXPECTED, Invoke(V_DISPATCH(&effect.value), L"GetGeneratorPath", {}).hr);
    EXPECT_EQ(NK_E_UNEXPECTED, Invoke(V_DISPATCH(&video.value), L"GetGeneratorPath", {}).hr);
    tOUTCOME first = Invoke(V_DISPATCH(&generator.value), L"GetGeneratorPath", {});
    tOUTCOME second = Invoke(V_DISPATCH(&generator.value), L"GetGeneratorPath", {});
    ASSERT_EQ(VT_BSTR, V_VT(&first.value));
    ASSERT_EQ(VT_BSTR, V_VT(&second.value));
    std::wstring a = V_BSTR(&first.value), b = V_BSTR(&second.value);
    // Each request stands for a new generated media. Two equal paths would be taken for the same
    // one.
    EXPECT_NE(a, b);
    EXPECT_EQ(0u, a.find(L"META:\\"));
    // The path carries the class id of the generator, so the plug-in can be found again from the
    // path alone.
    EXPECT_NE(std::wstring::npos, a.find(L"{22222222-2222-2222-0202-020202020202}"));
    tMETADESC da = {}, db = {};
    ASSERT_EQ(NK_S_OK, MetaPath_Parse(a.c_str(), &da));
    ASSERT_EQ(NK_S_OK, MetaPath_Parse(b.c_str(), &db));
    EXPECT_EQ(METAKIND_GENERATOR, da.nKind);
    // The ids rise from one request to the next, which is what makes the paths differ.
    EXPECT_GT(db.nId, da.nId);
    // A folder has no presets; a plug-in that cannot be made has none either.
    EXPECT_EQ(0, Invoke(V_DISPATCH(&video.value), L"GetPresetCount", {}).Number());
    EXPECT_EQ(0, Invoke(V_DISPATCH(&effect.value), L"GetPresetCount", {}).Number());
    // The count above is 0, so even index 0 lies past the end and asking for a name fails.
    EXPECT_EQ(NK_E_UNEXPECTED, Invoke(V_DISPATCH(&effect.value), L"GetPresetName", {I4(0)}).hr);
    EXPECT_EQ(NK_E_UNEXPECTED, Invoke(V_DISPATCH(&video.value), L"GetPresetName", {I4(0)}).hr);
}

TEST_F(PlugInNodeTest, APlugInListsItsOwnPresetsFirst)
{
    // The gain is a real built-in plug-in reached through the test's tree, so its own presets are
    // listed: the default at 0 and three more after it. The count is tested as "at least", because
    // further presets may follow its own.
    Run(L"JScript",
        L"var gain = Tovin.GetPlugInFolder(1).FindByName('gain');\n"
        L"var n = gain.GetPresetCount();\n"
        L"if (n < 4) throw new Error('count ' + n);\n"
        L"if (gain.GetPresetName(0) != '(Default)' || gain.GetPresetName(1) != '-6 dB') throw new Error('names');\n"
        L"if (gain.GetPresetName(3) != 'Silence') throw new Error('last own preset');\n");
    tOUTCOME root = Call(L"GetPlugInFolder", {I4(1)});
    tOUTCOME gain = Invoke(V_DISPATCH(&root.value), L"FindByName", {Text(L"Gain")});
    ASSERT_EQ(VT_DISPATCH, V_VT(&gain.value));
    const double count = Invoke(V_DISPATCH(&gain.value), L"GetPresetCount", {}).Number();
    // Valid indexes run from 0 to count - 1. The count itself is the nearest wrong one, and the
    // index is passed as a double, as a script would.
    for (double index : {-1.0, count, count + 100})
        EXPECT_EQ(NK_E_UNEXPECTED, Invoke(V_DISPATCH(&gain.value), L"GetPresetName", {R8(index)}).hr) << index;
}

}  // namespace

namespace {

using namespace scripttest;

// The mixer's strips of a project with two buses, made current and pushed into the engine.
class BusTest : public ScriptModelTest {
protected:
    void SetUp() override
    {
        ScriptModelTest::SetUp();
        // Set before the engine starts, so that the buses in the tests are only those asked for
        // below.
        g_Prefs.defaultBusCount = 0;
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        // The mixer is reached through an interface and can carry buses over from an earlier test.
        // It is emptied and put into stereo mode before the engine starts on it.
        mixer->SetBusCount(0, 0);
        mixer->SetMasterMode(NKMIXER_STEREO, 2);
        ASSERT_EQ(NK_S_OK, AudioEngine_Init());
        // Forgets what an earlier project pushed, so that the switch below sends all of this
        // project's strips and not just the differences.
        BusEngine_ForgetPushed();
        // The number of buses has to be in the project before the switch, which builds the strips
        // from it.
        project->audio.nBusCount = 2;
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    }
    void TearDown() override
    {
        // The base fixture goes first, as its project still has strips in the engine. The engine
        // stops next, and only then is the device closed, the mixer emptied and its reference
        // dropped.
        ScriptModelTest::TearDown();
        AudioEngine_Shutdown();
        mixer->CloseDevice();
        mixer->SetBusCount(0, 0);
        mixer->Release();
    }
    INKMixer* mixer = nullptr;
};

// Solo and mute are passed as -1 for true and read back as -1 or 0, the way VBScript writes its
// booleans.
TEST_F(BusTest, BusesAreNamedByIdSoloAndMuteExcludeEachOtherAndTracksRouteToThem)
{
    // Position 0 is the video output bus; the strip list's buses have ids of their own.
    EXPECT_EQ(-2, Call(L"GetBusId", {I4(0)}).Number());
    tOUTCOME video = Call(L"GetBusName", {I4(-2)});
    ASSERT_EQ(VT_BSTR, V_VT(&video.value));
    EXPECT_STREQ(L"Video", V_BSTR(&video.value));
    // The video output bus has a fixed name and cannot be deleted, although it can be addressed
    // like the others.
    EXPECT_EQ(E_FAIL, Call(L"SetBusName", {I4(-2), Text(L"x")}).hr);
    EXPECT_EQ(E_FAIL, Call(L"DeleteBus", {I4(-2)}).hr);
    ASSERT_EQ(4, Call(L"GetBusCount").Number());   // preview, master, two buses
    // Positions are used only to fetch the ids. The later calls name a bus by id, which stays
    // valid when buses are added or removed.
    double busA = Call(L"GetBusId", {I4(2)}).Number();
    double busB = Call(L"GetBusId", {I4(3)}).Number();
    tOUTCOME name = Call(L"GetBusName", {R8(busB)});
    ASSERT_EQ(VT_BSTR, V_VT(&name.value));
    EXPECT_STREQ(L"Bus B", V_BSTR(&name.value));

    ASSERT_EQ(S_OK, Call(L"SetBusMute", {R8(busA), I4(-1)}).hr);
    ASSERT_EQ(S_OK, Call(L"SetBusSolo", {R8(busA), I4(-1)}).hr);
    EXPECT_EQ(-1, Call(L"GetBusSolo", {R8(busA)}).Number());
    // The mute was set first and the solo has cleared it; the next two calls show the same the
    // other way round.
    EXPECT_EQ(0, Call(L"GetBusMute", {R8(busA)}).Number());
    ASSERT_EQ(S_OK, Call(L"SetBusMute", {R8(busA), I4(-1)}).hr);
    EXPECT_EQ(0, Call(L"GetBusSolo", {R8(busA)}).Number());

    double audio = Call(L"AddTrack", {I4(2)}).Number();
    double video2 = Call(L"AddTrack", {I4(3)}).Number();
    // A new video track goes to the video output, and it cannot be sent to an audio bus. Only the
    // audio track accepts the new route.
    EXPECT_EQ(-2, Call(L"GetTrackBus", {R8(video2)}).Number());
    EXPECT_EQ(E_FAIL, Call(L"SetTrackBus", {R8(video2), R8(busB)}).hr);
    ASSERT_EQ(S_OK, Call(L"SetTrackBus", {R8(audio), R8(busB)}).hr);
    EXPECT_EQ(busB, Call(L"GetTrackBus", {R8(audio)}).Number());

    // The seventh pan value goes to the mixer's strip and back; it is no edit of the project.
    app->notes = 0;
    ASSERT_EQ(S_OK, Call(L"SetBusPanValue7", {R8(busA), R8(0.25)}).hr);
    EXPECT_EQ(0.25, Call(L"GetBusPanValue7", {R8(busA)}).Number());
    tNKPAN pan = {};
    // Reads the strip in the engine, not the script's view of it, so a value merely remembered on
    // the script's side would fail here.
    ASSERT_EQ(S_OK, CBusScope::FindStripById(project, (int32_t)busA)->pEngine->GetPan(&pan));
    // This field of the pan structure is where the value ends up; it holds the fraction 0.25 here
    // and no set of bits.
    EXPECT_EQ(0.25, pan.speakerMask);
    EXPECT_EQ(0u, app->notes);
    struct Refused {
        const char* label;
        std::vector<VARIANT> args;
        HRESULT hr;
    };
    std::vector<Refused> refused;
    // NaN fails every ordered comparison, so a test for "too small or too large" would let it
    // through. It has to be refused on its own account.
    refused.push_back({"not a number", {R8(busA), R8(std::nan(""))}, E_FAIL});
    refused.push_back({"the video bus", {I4(-2), R8(0.5)}, E_FAIL});
    refused.push_back({"no such bus", {I4(987654), R8(0.5)}, E_FAIL});
    for (Refused& r : refused)
        EXPECT_EQ(r.hr, Call(L"SetBusPanValue7", std::move(r.args)).hr) << r.label;
    // The first refused call used this very bus, so the old 0.25 shows that the NaN was not
    // stored.
    EXPECT_EQ(0.25, Call(L"GetBusPanValue7", {R8(busA)}).Number());
    EXPECT_EQ(E_FAIL, Call(L"GetBusPanValue7", {I4(-2)}).hr);

    // A new bus gets an id; deleting one makes its id fail.
    double busC = Call(L"AddBus").Number();
    ASSERT_GT(busC, 0);
    EXPECT_EQ(5, Call(L"GetBusCount").Number());
    ASSERT_EQ(S_OK, Call(L"DeleteBus", {R8(busC)}).hr);
    // The count is back where it was, and the id of the deleted bus fails instead of reaching
    // another strip.
    EXPECT_EQ(4, Call(L"GetBusCount").Number());
    EXPECT_EQ(E_FAIL, Call(L"GetBusName", {R8(busC)}).hr);
}

// A JScript and a VBScript reach an event's pan/crop: keys added, moved, scaled, turned and read
// back; wrong lists, indexes and types are script errors that change nothing.
TEST_F(ObjectModelTest, ScriptsEditAnEventsPanCropKeys)
{
    // The second key is moved, turned and given another interpolation while the first stays as a
    // reference. The number -2147024809 is E_INVALIDARG, expected for a wrong list, key, point,
    // interpolation or a scale of 0. A 0 in the table accepts an error of any number, used for the
    // text that is no number.
    Run(L"JScript",
        L"var t = Tovin.AddTrack(3), e = Tovin.AddEvent(t, 0, 10000000);\n"
        L"var pc = Tovin.CreatePanCrop(t, e);\n"
        L"if (pc.GetKeyCount(0) != 1) throw new Error('a new record has one key');\n"
        L"var i = pc.AddKey(0, 5000000);\n"
        L"if (i != 1 || pc.GetKeyTime(0, i) != 5000000) throw new Error('the key is at 0.5 s');\n"
        L"var before = pc.GetKeyCorners(0, i);\n"
        L"pc.MoveKey(0, i, 10, 5);\n"
        L"var after = pc.GetKeyCorners(0, i);\n"
        L"if (after.X0 != before.X0 + 10 || after.Y2 != before.Y2 + 5) throw new Error('moved by 10, 5');\n"
        L"pc.SetKeyAngle(0, i, 0.5);\n"
        L"if (Math.abs(pc.GetKeyAngle(0, i) - 0.5) > 1e-9) throw new Error('turned');\n"
        L"pc.SetKeyInterpolation(0, i, 2);\n"
        L"if (pc.GetKeyInterpolation(0, i) != 2) throw new Error('slow');\n"
        L"pc.SetStretchToFill(true);\n"
        L"if (!(pc.GetFlags() & 4)) throw new Error('stretched');\n"
        L"var wrong = [[function () { pc.GetKeyCount(1); }, -2147024809],\n"
        L"             [function () { pc.MoveKey(0, 9, 1, 1); }, -2147024809],\n"
        L"             [function () { pc.GetKeyPoint(0, 0, 5); }, -2147024809],\n"
        L"             [function () { pc.SetKeyInterpolation(0, 0, 9); }, -2147024809],\n"
        L"             [function () { pc.ScaleKey(0, 0, 0, 1); }, -2147024809],\n"
        L"             [function () { pc.MoveKey(0, 0, 'wide', 1); }, 0]];\n"
        L"for (var k = 0; k < wrong.length; k++) {\n"
        L"  var thrown = null;\n"
        L"  try { wrong[k][0](); } catch (x) { thrown = x; }\n"
        L"  if (!thrown) throw new Error('case ' + k + ' ran');\n"
        L"  if (wrong[k][1] && thrown.number != wrong[k][1]) throw new Error('case ' + k + ': ' + thrown.number);\n"
        L"}\n");
    tTRACK* video = TrackAt(project, 0);
    tEVENT* e = Track_GetEvent(video, 0);
    tPANCROP* r = Event_GetPanCrop(e, 0);
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(2, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    // The list stores the keys themselves one after another, so its items can be read as an array
    // of keys.
    const tPANCROPKEY* keys = static_cast<const tPANCROPKEY*>(r->pPositionKeys->pItems);
    EXPECT_EQ(5000000, keys[1].h.nTime);
    // The new key began with the same box as the first one, so after the move the centres differ
    // by exactly the 10 the script asked for.
    EXPECT_DOUBLE_EQ(keys[0].dCentreX + 10, keys[1].dCentreX);
    EXPECT_DOUBLE_EQ(0.5, keys[1].dAngle);
    EXPECT_EQ(2, keys[1].h.nInterpolation);
    EXPECT_DOUBLE_EQ(keys[0].dWidth, keys[1].dWidth) << "the failed scale changed nothing";
    EXPECT_TRUE(r->dwFlags & PCF_STRETCH);

    // VBScript halves the first key; a removed key and a deleted event are errors.
    Run(L"VBScript",
        L"t = Tovin.GetTrackId(0)\n"
        L"e = Tovin.GetEventId(t, 0)\n"
        L"Set pc = Tovin.CreatePanCrop(t, e)\n"
        L"Set a = pc.GetKeyCorners(0, 0)\n"
        L"pc.ScaleKey 0, 0, 0.5, 0.5\n"
        L"Set b = pc.GetKeyCorners(0, 0)\n"
        L"If Abs((b.X1 - b.X0) * 2 - (a.X1 - a.X0)) > 0.001 Then Err.Raise 1000, , \"halved\"\n"
        L"pc.RemoveKey 0, 1\n"
        L"If pc.GetKeyCount(0) <> 1 Then Err.Raise 1001, , \"one key left\"\n"
        L"Tovin.DeleteEvent t, e\n"
        L"On Error Resume Next\n"
        L"n = pc.GetFlags()\n"
        L"If Err.Number = 0 Then Err.Raise 1002, , \"the event is gone\"\n");
    // The script deleted the event while it still held its pan/crop object. The object's next use
    // was an error, and the event is gone from the track.
    EXPECT_EQ(0, Track_GetEventCount(TrackAt(project, 0)));
}

// New corners make a new, unturned box: the rotation centre goes to the middle of corners 0 and 2
// and the angle to 0, whatever centre and angle the key had.
TEST_F(ObjectModelTest, SetKeyCornersGivesTheKeyAFreshBox)
{
    // Turns the key and puts its rotation centre at 3, 7 first, so there is something to reset.
    // The new corners run from 10, 20 to 90, 60, which puts the middle at 50, 40.
    Run(L"JScript",
        L"var t = Tovin.AddTrack(3), e = Tovin.AddEvent(t, 0, 10000000);\n"
        L"var pc = Tovin.CreatePanCrop(t, e);\n"
        L"pc.SetKeyAngle(0, 0, 0.5);\n"
        L"pc.SetKeyPoint(0, 0, 4, 3, 7);\n"
        L"pc.SetKeyCorners(0, 0, 10, 20, 90, 20, 90, 60, 10, 60);\n"
        L"var b = pc.GetKeyCorners(0, 0);\n"
        L"if (b.X0 != 10 || b.Y0 != 20 || b.X2 != 90 || b.Y2 != 60) throw new Error('corners ' + b.X0 + ',' + b.Y0);\n"
        L"if (pc.GetKeyAngle(0, 0) != 0) throw new Error('angle ' + pc.GetKeyAngle(0, 0));\n"
        L"if (pc.GetKeyPoint(0, 0, 4).X != 50) throw new Error('centre');\n");
    tPANCROP* r = Event_GetPanCrop(Track_GetEvent(TrackAt(project, 0), 0), 0);
    ASSERT_NE(nullptr, r);
    const tPANCROPKEY& k = static_cast<const tPANCROPKEY*>(r->pPositionKeys->pItems)[0];
    // The script's angle of 0.5 must be gone. Kept, it would turn the new corners away from where
    // the script put them.
    EXPECT_DOUBLE_EQ(0, k.dAngle);
    EXPECT_DOUBLE_EQ(50, k.dCentreX);
    EXPECT_DOUBLE_EQ(40, k.dCentreY);
    // The rotation centre was moved to 3, 7 on purpose. It now matches the box centre, so a later
    // turn spins the box in place.
    EXPECT_DOUBLE_EQ(50, k.dRotCentreX);
    EXPECT_DOUBLE_EQ(40, k.dRotCentreY);
    // 90 - 10 = 80 wide and 60 - 20 = 40 high.
    EXPECT_DOUBLE_EQ(80, k.dWidth);
    EXPECT_DOUBLE_EQ(40, k.dHeight);
}

// Scripts add, name, move, lengthen and remove markers and regions, and give a command marker its
// command; the lists they see are the project's.
TEST_F(ObjectModelTest, ScriptsEditMarkersRegionsAndCommandMarkers)
{
    // Markers are addressed by position in time for naming and changing, and by number only for
    // listing. The one added second lies earlier and so becomes number 0. The refused calls are a
    // region without length, a marker with one, a time and an index where nothing stands, an
    // unknown list kind and a command asked of an ordinary marker.
    Run(L"JScript",
        L"var markers = Tovin.CreateMarkerList(1), regions = Tovin.CreateMarkerList(2);\n"
        L"if (markers.GetKind() != 1 || regions.GetKind() != 2) throw new Error('kinds');\n"
        L"markers.Add(30000000, 0);\n"
        L"var n = markers.Add(10000000, 0);\n"
        L"if (n != 0 || markers.GetCount() != 2) throw new Error('the earlier marker is number 0');\n"
        L"markers.SetName(10000000, 'Intro');\n"
        L"regions.Add(20000000, 5000000);\n"
        L"regions.SetName(20000000, 'Chorus');\n"
        L"regions.SetLength(20000000, 8000000);\n"
        L"if (regions.GetLength(20000000) != 8000000) throw new Error('lengthened');\n"
        L"markers.SetPosition(30000000, 5000000);\n"
        L"if (markers.GetPosition(0) != 5000000 || markers.GetName(10000000) != 'Intro') throw new Error('moved');\n"
        L"var wrong = [function () { regions.Add(40000000, 0); }, function () { markers.Add(40000000, 10); },\n"
        L"             function () { markers.GetName(12345); }, function () { markers.GetPosition(7); },\n"
        L"             function () { Tovin.CreateMarkerList(9); }, function () { markers.GetCommand(5000000); }];\n"
        L"for (var k = 0; k < wrong.length; k++) {\n"
        L"  var thrown = false;\n"
        L"  try { wrong[k](); } catch (x) { thrown = true; }\n"
        L"  if (!thrown) throw new Error('case ' + k + ' ran');\n"
        L"}\n");
    ASSERT_NE(nullptr, project->pMarkers);
    ASSERT_EQ(2, project->pMarkers->nCount);
    // Unlike the pan/crop keys, this list holds pointers to its markers, so the items are read as
    // an array of pointers.
    const _nkmarker* const* m = static_cast<const _nkmarker* const*>(project->pMarkers->pItems);
    // The marker moved from 30,000,000 to 5,000,000 now comes before the named one, so the list
    // was sorted again after the move.
    EXPECT_EQ(5000000, m[0]->nPosition);
    EXPECT_EQ(10000000, m[1]->nPosition);
    EXPECT_STREQ(L"Intro", m[1]->szName);
    // The numbers checked here are the markers' own and not their places in the list; two markers
    // may not share one.
    EXPECT_NE(m[0]->dwNumber, m[1]->dwNumber);
    ASSERT_EQ(1, project->pRegions->nCount);
    const _nkmarker* r = static_cast<const _nkmarker* const*>(project->pRegions->pItems)[0];
    EXPECT_EQ(8000000, r->nLength);
    EXPECT_STREQ(L"Chorus", r->szName);
    EXPECT_NE(r->dwNumber, m[0]->dwNumber) << "markers and regions share their numbers";

    // The command's parameter contains a colon on purpose: type and parameter must come back
    // apart, with the text not cut at a colon.
    Run(L"VBScript",
        L"Set cmds = Tovin.CreateMarkerList(5)\n"
        L"cmds.Add 15000000, 0\n"
        L"cmds.SetCommand 15000000, \"URL\", \"http://example.com/a:b\"\n"
        L"Set got = cmds.GetCommand(15000000)\n"
        L"If got.Type <> \"URL\" Or got.Parameter <> \"http://example.com/a:b\" Then Err.Raise 1000, , got.Type\n"
        L"Set markers = Tovin.CreateMarkerList(1)\n"
        L"markers.Remove 5000000\n"
        L"If markers.GetCount() <> 1 Then Err.Raise 1001, , \"one marker left\"\n");
    // The script removed the marker at 5,000,000. The command marker is in a list of its own and
    // does not count here.
    EXPECT_EQ(1, project->pMarkers->nCount);
    ASSERT_EQ(1, project->pCommandMarkers->nCount);
}

// A script gives an audio track a volume envelope with points, reads it back and edits it; kinds
// that do not fit the track, bad curves and missing points are script errors or -1.
TEST_F(ObjectModelTest, ScriptsGiveATrackAnEnvelopeWithPoints)
{
    // A new envelope already has one point, so the two added become 1 and 2. Halfway between 0.25
    // and 0.75 the value is 0.5. Moving point 1 from 10,000,000 to 30,000,000 puts it behind the
    // other and returns its new index 2. A value that is too large is clamped, while a bad curve,
    // a negative time and the removal of the first point are errors.
    Run(L"JScript",
        L"var t = Tovin.AddTrack(2), env = Tovin.CreateTrackEnvelopes(t);\n"
        L"if (env.GetCount() != 0) throw new Error('a new track has no envelopes');\n"
        L"if (env.AddEnvelope(29) != -1) throw new Error('composite level is for video tracks');\n"
        L"if (env.AddEnvelope(0) != 0 || env.IndexOfKind(0) != 0) throw new Error('volume added');\n"
        L"var a = env.AddPoint(0, 10000000, 0.25, 1), b = env.AddPoint(0, 20000000, 0.75, 4);\n"
        L"if (a != 1 || b != 2 || env.GetPointCount(0) != 3) throw new Error('two points after the first');\n"
        L"if (Math.abs(env.GetPointValue(0, 1) - 0.25) > 1e-6 || env.GetPointCurve(0, 2) != 4) throw new Error('read');\n"
        L"if (Math.abs(env.GetValueAt(0, 15000000) - 0.5) > 1e-3) throw new Error('halfway ' + env.GetValueAt(0, 15000000));\n"
        L"env.SetPointValue(0, 2, 99);\n"
        L"if (env.GetPointValue(0, 2) != env.GetMax(0)) throw new Error('clamped to the maximum');\n"
        L"if (env.SetPointTime(0, 1, 30000000) != 2) throw new Error('moved after the other');\n"
        L"env.RemovePoint(0, 1);\n"
        L"if (env.GetPointCount(0) != 2 || env.IndexOfPoint(0, 30000000) != 1) throw new Error('removed');\n"
        L"var wrong = [function () { env.AddPoint(0, 5, 0.5, 3); }, function () { env.GetPointValue(0, 9); },\n"
        L"             function () { env.GetMin(1); }, function () { env.RemovePoint(0, 0); },\n"
        L"             function () { env.AddPoint(0, -1, 0.5); }];\n"
        L"for (var k = 0; k < wrong.length; k++) {\n"
        L"  var thrown = false;\n"
        L"  try { wrong[k](); } catch (x) { thrown = true; }\n"
        L"  if (!thrown) throw new Error('case ' + k + ' ran');\n"
        L"}\n");
    tTRACK* audio = TrackAt(project, 0);
    // Searched by kind, as the script addresses envelopes, and checked for null before its points
    // are read.
    tENVELOPE* e = EnvelopeSet_Find(&audio->envelopes, ENVKIND_VOLUME);
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(2, Envelope_GetCount(e));
    // Point 1 was the clamped one at 20,000,000 when it was removed, so the one moved to
    // 30,000,000 has taken its index.
    EXPECT_EQ(30000000, Envelope_Points(e)[1].nTime);

    Run(L"VBScript",
        L"Set env = Tovin.CreateTrackEnvelopes(Tovin.GetTrackId(0))\n"
        L"env.RemoveEnvelope 0\n"
        L"If env.GetCount() <> 0 Then Err.Raise 1000, , \"removed\"\n");
    // Removing the envelope takes it out of the set entirely; it does not stay behind without
    // points.
    EXPECT_EQ(nullptr, EnvelopeSet_Find(&TrackAt(project, 0)->envelopes, ENVKIND_VOLUME));
}

// The same envelope object over an event and over a bus: a video event's fade and velocity, an
// audio bus's volume and the video output's fade to colour; kinds of other owners are -1, a
// missing owner is a script error.
TEST_F(ObjectModelTest, ScriptsGiveEventsAndBusesEnvelopesWithPoints)
{
    // Kinds are numbers shared by all owners, and one that does not fit gives -1: track volume on
    // an event or on the video output. The fade's first point has the value 0, so halfway to 0.5
    // it reads 0.25. An envelope object for a missing event can be made, and its first use fails.
    Run(L"JScript",
        L"var v = Tovin.AddTrack(3), e = Tovin.AddEvent(v, 0, 40000000);\n"
        L"var env = Tovin.CreateEventEnvelopes(v, e);\n"
        L"if (env.GetCount() != 0) throw new Error('a new event has no envelopes');\n"
        L"if (env.AddEnvelope(0) != -1) throw new Error('track volume is no event kind');\n"
        L"if (env.AddEnvelope(201) != 201) throw new Error('fade added');\n"
        L"if (env.AddPoint(201, 20000000, 0.5, 1) != 1) throw new Error('a point after the first');\n"
        L"if (Math.abs(env.GetValueAt(201, 10000000) - 0.25) > 1e-3) throw new Error('halfway ' + env.GetValueAt(201, 10000000));\n"
        L"var out = Tovin.CreateBusEnvelopes(-2);\n"
        L"if (out.AddEnvelope(0) != -1) throw new Error('no volume on the video output');\n"
        L"if (out.AddEnvelope(30) != 30) throw new Error('fade to colour on the video output');\n"
        L"out.AddPoint(30, 10000000, 0.75);\n"
        L"var gone = Tovin.CreateEventEnvelopes(v, 12345), thrown = false;\n"
        L"try { gone.GetCount(); } catch (x) { thrown = true; }\n"
        L"if (!thrown) throw new Error('a missing event is an error');\n");
    tTRACK* video = TrackAt(project, 0);
    ASSERT_EQ(1, Track_GetEventCount(video));
    // Kind 201 in the script is ENVKIND_EVENTFADE here, and 30 is ENVKIND_FADETOCOLOR on the video
    // output.
    tENVELOPE* fade = EnvelopeSet_Find(Event_Envelopes(Track_GetEvent(video, 0)), ENVKIND_EVENTFADE);
    ASSERT_NE(nullptr, fade);
    // The point the envelope was made with and the one the script added.
    ASSERT_EQ(2, Envelope_GetCount(fade));
    EXPECT_EQ(20000000, Envelope_Points(fade)[1].nTime);
    // The envelopes of the video output belong to the project itself and not to a bus strip.
    tENVELOPE* output = EnvelopeSet_Find(&project->outputLanes.envelopes, ENVKIND_FADETOCOLOR);
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(2, Envelope_GetCount(output));

    Run(L"VBScript",
        L"Set ev = Tovin.CreateEventEnvelopes(Tovin.GetTrackId(0), Tovin.GetEventId(Tovin.GetTrackId(0), 0))\n"
        L"If ev.GetPointCount(201) <> 2 Then Err.Raise 1000, , \"two points\"\n"
        L"ev.RemoveEnvelope 201\n"
        L"If ev.GetCount() <> 0 Then Err.Raise 1001, , \"removed\"\n");
    // The envelope added by the first script was removed by the second through an object of its
    // own, so both worked on the event's one set.
    EXPECT_EQ(nullptr, EnvelopeSet_Find(Event_Envelopes(Track_GetEvent(TrackAt(project, 0), 0)), ENVKIND_EVENTFADE));
}

// A bus's chain takes plug-ins from folder nodes, finds presets ignoring case and lets go of a
// plug-in; a bus that is gone has none and takes none.
TEST_F(BusTest, ScriptsGiveABusEffectsAndPresets)
{
    // This fixture sets up the mixer but no plug-in tree, so the test installs one for itself and
    // removes it at its end.
    ScriptObjects_SetPlugInHooks(&kFakeHooks);
    const double bus = Call(L"GetBusId", {I4(2)}).Number();
    // The bus id is written into the script as a whole number. The two gains get the indexes 0 and
    // 1; the preset goes to the second, and after the first is removed one is left. An unknown
    // preset name and a keyframe count on an audio chain are both errors.
    Run(L"JScript",
        L"var fx = Tovin.CreateBusFx(" + std::to_wstring(static_cast<int>(bus)) + L");\n"
        L"var gain = Tovin.GetPlugInFolder(1).FindByName('Gain');\n"
        L"if (fx.AddPlugIn(gain) != 0 || fx.AddPlugIn(gain) != 1 || fx.GetCount() != 2) throw new Error('added');\n"
        L"if (fx.GetTarget().Kind != 4) throw new Error('kind');\n"
        L"if (fx.GetPresetName(1, 3) != 'Silence') throw new Error('preset name');\n"
        L"fx.ApplyPreset(1, 0, 'SILENCE');\n"
        L"fx.RemovePlugIn(0);\n"
        L"if (fx.GetCount() != 1) throw new Error('removed');\n"
        L"var thrown = 0;\n"
        L"try { fx.ApplyPreset(0, 0, 'no such preset'); } catch (x) { thrown++; }\n"
        L"try { fx.GetKeyframeCount(0); } catch (x) { thrown++; }\n"
        L"if (thrown != 2) throw new Error('refused ' + thrown);\n");
    // A chain for a bus that does not exist is refused when it is made, unlike a chain for a
    // missing event.
    EXPECT_EQ(E_FAIL, Call(L"CreateBusFx", {I4(9999)}).hr);
    // Taken out before the base teardown runs, in the same order as in the fixtures that install
    // the hooks themselves.
    ScriptObjects_SetPlugInHooks(nullptr);
}

TEST_F(BusTest, ScriptsGiveABusAVolumeEnvelopeWithPoints)
{
    const double bus = Call(L"GetBusId", {I4(2)}).Number();
    // The envelope kinds are checked against the bus: composite level gives -1 and volume is
    // accepted, with its first point already there. Envelopes for a missing bus can be created as
    // an object, and the error comes with the first call on it.
    Run(L"VBScript",
        L"Set env = Tovin.CreateBusEnvelopes(" + std::to_wstring(static_cast<int>(bus)) + L")\n"
        L"If env.AddEnvelope(29) <> -1 Then Err.Raise 1000, , \"composite level is for video\"\n"
        L"If env.AddEnvelope(0) <> 0 Then Err.Raise 1001, , \"bus volume\"\n"
        L"If env.AddPoint(0, 10000000, 0.5, 1) <> 1 Then Err.Raise 1002, , \"bus point\"\n"
        L"If env.GetPointCount(0) <> 2 Then Err.Raise 1003, , \"two points\"\n"
        L"Set gone = Tovin.CreateBusEnvelopes(9999)\n"
        L"On Error Resume Next\n"
        L"n = gone.GetCount()\n"
        L"If Err.Number = 0 Then Err.Raise 1004, , \"a missing bus is an error\"\n");
}

}  // namespace
