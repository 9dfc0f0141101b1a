/*
 * Exercises a project from creation to destruction: its starting state, what it takes from the
 * preferences, how setters answer, where change bits go, and that all memory comes back. Most
 * tests use the project the fixture provides; those about creation or destruction make a second
 * one and destroy it themselves. Preferences and the closed project's name are globals, so a
 * preference must be set before Project_Create to have an effect. The threaded tests take the
 * project lock in mode 0 to read and mode 1 to write, and check how the owner thread is treated.
 */
#include "model_fixture.h"

#include "model/event_groups.h"
#include "model/markers.h"
#include "model/model_util.h"
#include "model/param_set.h"
#include "model/project_lock.h"
#include "model/project_summary.h"
#include "model/video_ctx.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using ProjectTest = ModelTest;

TEST_F(ProjectTest, NewProjectIsEmptyAndUntitled)
{
    EXPECT_EQ(0, Project_GetTracks(project)->nCount);
    EXPECT_EQ(0, Project_GetRemovedTracks(project)->nCount);
    // The ruler track exists although the track count is 0: it is kept outside the list and
    // carries TRACK_RULER_INDEX in place of a position.
    tTRACK* ruler = Project_GetVideoRulerTrack(project);
    ASSERT_NE(nullptr, ruler);
    EXPECT_EQ(TRACKTYPE_VIDEO, ruler->nType);
    EXPECT_EQ(TRACK_RULER_INDEX, ruler->nListIndex);
    EXPECT_EQ(TRACK_RULER_INDEX, ruler->nDisplayNumber);
    EXPECT_STREQ(L"Video Ruler", ruler->pszName);
    EXPECT_EQ(0, Project_GetMarkers(project)->nCount);
    EXPECT_EQ(0, Project_GetRegions(project)->nCount);
    EXPECT_EQ(0, Project_GetCommandMarkers(project)->nCount);
    EXPECT_EQ(0, Project_GetCdTracks(project)->nCount);
    EXPECT_EQ(0, Project_GetEventGroupCount(project));
    EXPECT_EQ(0, Project_GetLength(project));
    EXPECT_EQ(0, project->nChangeCount);
    EXPECT_EQ(1, project->bUntitled);
    EXPECT_STREQ(L"Untitled", project->szPath);
    // "Untitled" is just what the path buffer shows. Project_GetPathName gives null until a real
    // path is set, so callers can tell the two apart.
    EXPECT_EQ(nullptr, Project_GetPathName(project));
    // Change bits go to the project's own word until another is attached. The pointer refers into
    // the project itself, so a bytewise copy of the struct would still write to the original.
    EXPECT_EQ(&project->nOwnChanges, project->pChangeWord);
    EXPECT_EQ(GetCurrentThreadId(), Project_GetOwnerThread(project));
}

TEST_F(ProjectTest, NewProjectTakesTheDefaultSettings)
{
    const tTIMEFORMAT& tf = *Project_GetTimeFormat(project);
    EXPECT_EQ(6, tf.nKind);
    EXPECT_EQ(44100, tf.nSampleRate);
    // The exact fraction, about 29.97; a rounded constant would not pass the comparison.
    EXPECT_DOUBLE_EQ(30000.0 / 1001.0, tf.dFrameRate);
    EXPECT_DOUBLE_EQ(120.0, tf.dTempo);
    EXPECT_EQ(0, tf.nOffset);
    EXPECT_EQ(0x00040004u, tf.nTimeSignature);
    EXPECT_EQ(1, Project_GetInsertTracksAtTop(project));
    EXPECT_EQ(1, project->cdDisc.nFirstTrack);
    EXPECT_EQ(-1, project->editPreview.nId);
    // -1 marks both the preview target and the temporary render as unset; 0 would look like a real
    // id or sequence.
    EXPECT_EQ(-1, project->tempRender.stamp.nSequence);
    const tLOWPASSSETTINGS* lp = Project_GetLowPassSettings(project);
    EXPECT_EQ(1, lp->bEnabled);
    EXPECT_EQ(120, lp->nCutoffHz);
    EXPECT_EQ(1, lp->nOrder);
    EXPECT_EQ(1, project->audio.nMasterMode);
    EXPECT_EQ(2u, project->audio.dwMasterChannels);
    EXPECT_EQ(OBJKIND_VIDEOOUTPUT, project->videoOutput.nKind);
    EXPECT_EQ(OBJKIND_ENVELOPESET, static_cast<int32_t>(project->outputLanes.envelopes.dwKind));
    // The output lanes name the video output of the same project as their owner, a second pointer
    // into the struct.
    EXPECT_EQ(&project->videoOutput, project->outputLanes.envelopes.pOwner);
    EXPECT_EQ(1, Project_GetVideoCtxCount(project, 0));
    EXPECT_EQ(0, Project_GetVideoCtxCount(project, 1));
    ASSERT_NE(nullptr, project->pParamSet);
    EXPECT_EQ(2, project->pParamSet->m_nAutomationState);
}

// A new project, its render context and its tracks read the live preference record.
TEST_F(ProjectTest, NewProjectsAndTracksFollowTheLivePreferences)
{
    // The preferences must be in place before Project_Create below, which reads them. The
    // fixture's own project already exists and takes no part in this test.
    g_Prefs.defaultTempo = 98.5;
    g_Prefs.projectSampleRate = 48000;
    g_Prefs.projectBitsPerSample = 24;
    g_Prefs.masterMode = 2;
    g_Prefs.lowPassCutoff = 80;
    g_Prefs.defaultFieldOfView = 0.5;
    std::wcscpy(g_Prefs.recordPath, L"D:\\Takes");
    g_Prefs.defVidRenderWidth = 1280;
    g_Prefs.videoSwitch4 = 1;
    g_Prefs.videoSwitch1 = 0;
    g_Prefs.videoBackground = {0.25f, 0.5f, 0.75f, 1.0f};
    g_Prefs.defaultAudioTrackHeight = 90;
    g_Prefs.defaultTrackVolume = 0.5f;
    g_Prefs.videoTrackColor = {0.1f, 0.2f, 0.3f, 0.4f};
    g_Prefs.defaultCompositeMode = -1;
    std::wcscpy(g_Prefs.compositorClsid, L"01234567-89ab-cdef-0123-456789ABCDEF");
    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    EXPECT_DOUBLE_EQ(98.5, Project_GetTimeFormat(other)->dTempo);
    // With no project to ask, the tempo comes straight from the preference.
    EXPECT_DOUBLE_EQ(98.5, Project_GetDefaultTempo(nullptr));
    EXPECT_EQ(48000u, other->audio.dwSampleRate);
    EXPECT_EQ(24u, other->audio.dwBitsPerSample);
    EXPECT_EQ(2, other->audio.nMasterMode);
    // The channel count follows the master mode: mode 1 gave 2 channels in the default project,
    // mode 2 gives 6.
    EXPECT_EQ(6u, other->audio.dwMasterChannels);
    EXPECT_EQ(80, Project_GetLowPassSettings(other)->nCutoffHz);
    EXPECT_DOUBLE_EQ(0.5, other->camera.dFieldOfView);
    EXPECT_STREQ(L"D:\\Takes", other->szRecordFolder);
    // Creating a project also sets both global record folders, not just the folder in the project.
    EXPECT_STREQ(L"D:\\Takes", g_RecordFolder);
    EXPECT_STREQ(L"D:\\Takes", g_RecordFolder2);
    const tVIDEOCTXFORMAT& f = Project_GetVideoCtx(other, 0)->format;
    EXPECT_EQ(1280, f.nWidth);
    EXPECT_EQ(0x1Cu, f.dwSwitchesA);
    // The preference holds red first, the model blue first.
    EXPECT_FLOAT_EQ(0.75f, f.background.b);
    EXPECT_FLOAT_EQ(0.25f, f.background.r);

    tTRACK* audio = nullptr;
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&audio, other, TRACKTYPE_AUDIO, -1, nullptr));
    ASSERT_EQ(NK_S_OK, Track_Create(&video, other, TRACKTYPE_VIDEO, -1, nullptr));
    EXPECT_EQ(90, audio->nHeight);
    EXPECT_FLOAT_EQ(0.5f, audio->block.audio.fVolume);
    EXPECT_EQ(0x37, audio->block.audio.nSpeakerMask);
    // Track colours change order in the same way: the third preference number, 0.3, is blue, and
    // the first, 0.1, is red.
    EXPECT_FLOAT_EQ(0.3f, video->block.video.color.b);
    EXPECT_FLOAT_EQ(0.1f, video->block.video.color.r);
    EXPECT_FLOAT_EQ(0.4f, video->block.video.color.a);
    EXPECT_EQ(-1, video->block.video.composite.nMode);
    // The preference text has no braces and mixes upper and lower case, yet must give this id for
    // both the track's own and its parent composite.
    const GUID expected = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_TRUE(IsEqualGUID(expected, video->block.video.composite.clsidCompositor));
    EXPECT_TRUE(IsEqualGUID(expected, video->block.video.parentComposite.clsidCompositor));
    Project_Destroy(other);
}

// Needs no project, hence plain TEST. Braces must come as a pair or not at all, letter case does
// not matter, and a text one digit short or one digit long is refused.
TEST(ModelUtilTest, ClassIdTexts)
{
    struct tCASE {
        const wchar_t* text;
        bool ok;
    };
    const tCASE cases[] = {
        {L"{01234567-89AB-CDEF-0123-456789ABCDEF}", true},
        {L"01234567-89ab-cdef-0123-456789abcdef", true},
        {L"{01234567-89AB-CDEF-0123-456789ABCDEF", false},
        {L"01234567-89AB-CDEF-0123-456789ABCDEF}", false},
        {L"01234567-89AB-CDEF-0123-456789ABCDE", false},
        {L"01234567-89AB-CDEF-0123-456789ABCDEFF", false},
        {L"0123456789AB-CDEF-0123-456789ABCDEF", false},
        {L"", false},
        {nullptr, false},
    };
    const GUID expected = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.text ? c.text : L"(none)");
        // Starts with the expected id, so a refusal that leaves the output as it was is noticed: a
        // failed parse has to write GUID_NULL.
        GUID g = expected;
        EXPECT_EQ(c.ok, Model_ParseClassId(c.text, &g));
        EXPECT_TRUE(IsEqualGUID(c.ok ? expected : GUID_NULL, g));
    }
}

TEST_F(ProjectTest, SummaryItemsComeFromThePreferences)
{
    tPROJECT* other = nullptr;
    std::wcscpy(g_Prefs.summaryTitle, L"My Title");
    std::wcscpy(g_Prefs.summaryArtist, L"Me");
    other = Project_Create();
    ASSERT_NE(nullptr, other);
    EXPECT_STREQ(L"My Title", Summary_GetItem(Project_GetSummary(other), SUMMARY_ID('I', 'N', 'A', 'M')));
    EXPECT_STREQ(L"Me", Summary_GetItem(Project_GetSummary(other), SUMMARY_ID('I', 'A', 'R', 'T')));
    // No comment preference was set here, and the result is a missing item, not an empty text.
    EXPECT_EQ(nullptr, Summary_GetItem(Project_GetSummary(other), SUMMARY_ID('I', 'C', 'M', 'T')));
    Project_Destroy(other);
}

TEST_F(ProjectTest, BumpChangeCountNeverGoesBelowOne)
{
    // The count stays at 1 or above after a bump: 3 - 5 = -2 becomes 1, and even 0 + 0 becomes 1.
    // 0x7FFFFFFF + 1 does not fit 32 bits and also gives 1, while 10 - 8 = 2 passes unchanged.
    struct Case {
        int32_t start, delta, expected;
    } cases[] = {
        {0, 1, 1}, {0, 0, 1}, {5, 1, 6}, {3, -5, 1}, {0x7FFFFFFF, 1, 1}, {-7, 2, 1}, {10, -9, 1}, {10, -8, 2},
    };
    for (const Case& c : cases) {
        project->nChangeCount = c.start;
        Project_BumpChangeCount(project, c.delta);
        EXPECT_EQ(c.expected, project->nChangeCount) << c.start << " + " << c.delta;
    }
}

// Appends a CD mark at the position (flag bit 0: a track start).
void AddCdMark(tNKLIST* list, int64_t position, uint16_t flags)
{
    // Adding takes two steps: the list hands out an item's block, which is filled in, and the
    // insert then places it at the end. A failed ASSERT leaves just this helper, and the calling
    // test goes on.
    void* block = nullptr;
    ASSERT_EQ(NK_S_OK, NkList_AllocItem(list, sizeof(_nkmarker), &block));
    auto* mark = static_cast<_nkmarker*>(block);
    mark->nPosition = position;
    mark->wFlags = flags;
    ASSERT_EQ(NK_S_OK, NkList_InsertList(list, -1, nullptr, -1));
}

TEST_F(ProjectTest, CdPregapOffsetFollowsTheFirstTrackStart)
{
    // The offset is the first flagged position less 20000000 (2 s), but not above 0: 15000000
    // gives -5000000 and 30000000 gives 0. In the last case the unflagged mark at 1000 comes first
    // and must be passed over; counting it would give -19999000.
    struct Case {
        int64_t firstFlagged;
        bool leadingUnflagged;
        int64_t expected;
    } cases[] = {
        {15000000, false, -5000000},
        {20000000, false, 0},
        {30000000, false, 0},
        {0, false, -20000000},
        {10000000, true, -10000000},
    };
    for (const Case& c : cases) {
        tNKLIST* list = Project_GetCdTracks(project);
        // Emptied in every round, or a mark from an earlier case would still be the first track
        // start.
        MarkerList_Clear(list);
        if (c.leadingUnflagged)
            AddCdMark(list, 1000, 0);
        AddCdMark(list, c.firstFlagged, 1);
        EXPECT_EQ(c.expected, Project_GetCdPregapOffset(project)) << c.firstFlagged;
    }
    EXPECT_EQ(0, Project_GetCdPregapOffset(nullptr));
}

TEST_F(ProjectTest, ExtraDirtyFlagMakesTheProjectDirty)
{
    EXPECT_FALSE(Project_IsDirty(project));
    Project_SetExtraDirtyFlag(project, 1);
    EXPECT_TRUE(Project_IsDirty(project));
    Project_SetExtraDirtyFlag(project, 0);
    EXPECT_FALSE(Project_IsDirty(project));
    // A global word that earlier steps may have set, so it is cleared to show that the bit comes
    // from this call.
    g_PendingChanges = 0;
    Project_SetDirtyFlag(project, 1);
    EXPECT_TRUE(Project_IsDirty(project));
    EXPECT_EQ(static_cast<LONG>(GENCHG_DIRTY), g_PendingChanges & GENCHG_DIRTY);
}

TEST_F(ProjectTest, ChangeBitsGoWhereThePointerPoints)
{
    std::atomic<LONG> appWord{0};
    // Leftover bits of any pattern: attaching must clear them from the project's own word, and
    // they do not turn up in the attached one, which later holds just PRJCHG_TRACKLIST.
    project->nOwnChanges = 0x55;
    Project_AttachChangeWord(project, &appWord);
    EXPECT_EQ(0, project->nOwnChanges);
    Project_OrChanges(project, PRJCHG_TRACKLIST);
    EXPECT_EQ(static_cast<LONG>(PRJCHG_TRACKLIST), appWord);
    EXPECT_EQ(0, project->nOwnChanges);
    // Detaching also protects what follows: appWord is a local, and the project lives on after
    // this test body, so a pointer still set would dangle.
    Project_DetachChangeWord(project);
    Project_OrChanges(project, PRJCHG_LENGTH);
    EXPECT_EQ(static_cast<LONG>(PRJCHG_TRACKLIST), appWord);
    EXPECT_EQ(static_cast<LONG>(PRJCHG_LENGTH), project->nOwnChanges);
}

TEST_F(ProjectTest, DestroyDeletesTheTemporaryRenderFileAndSidecar)
{
    wchar_t folder[MAX_PATH], path[MAX_PATH], sidecar[MAX_PATH + 8];
    GetTempPathW(MAX_PATH, folder);
    // A unique number of 0 makes Windows choose the name and create the file as well, so just the
    // sidecar has to be created by hand.
    GetTempFileNameW(folder, L"tov", 0, path);
    wsprintfW(sidecar, L"%s.nkl", path);
    HANDLE h = CreateFileW(sidecar, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The handle was opened without sharing, so the sidecar could not be deleted while it stays
    // open.
    CloseHandle(h);
    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    // Enters the path directly in the project, as if a temporary render had been made, without
    // rendering anything.
    std::wcscpy(other->tempRender.szPath, path);
    Project_Destroy(other);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(sidecar));
}

TEST_F(ProjectTest, DestroyNamesTheClosedProject)
{
    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(NK_S_OK, Project_SetPathName(other, L"C:\\work\\song.tov"));
    EXPECT_STREQ(L"C:\\work\\song.tov", Project_GetPathName(other));
    Project_Destroy(other);
    // The name has to outlive the project it came from, so it is read from the global after the
    // destroy.
    EXPECT_STREQ(L"C:\\work\\song.tov", g_CurrentProjectName);
    // This project never gets a path. Destroying it must clear the name instead of leaving that of
    // the project before it.
    other = Project_Create();
    Project_Destroy(other);
    EXPECT_STREQ(L"", g_CurrentProjectName);
}

TEST_F(ProjectTest, DestroyFreesEverything)
{
    // The live count is taken relative to the fixture's own allocations, which stay in place
    // throughout. The test then fills a project with media, takes, names, a group, a mark and
    // tracks, so that a part left out by Project_Destroy shows up in the count.
    int32_t before = Mem_GetLiveCount();
    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    tMEDIA* media = MakeMedia(other, L"C:\\media\\tone.wav", MEDIASTREAM_AUDIO, 1000000);
    ASSERT_NE(nullptr, media);
    tTRACK* audio = nullptr;
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&audio, other, TRACKTYPE_AUDIO, -1, L"Drums"));
    ASSERT_EQ(NK_S_OK, Track_Create(&video, other, TRACKTYPE_VIDEO, -1, nullptr));
    for (int i = 0; i < 20; ++i) {
        tEVENT* e = nullptr;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, other, audio, i * 1000, 500));
        ASSERT_EQ(NK_S_OK, Event_AddTake(other, e, media, nullptr, 0, 1, 1));
        Event_SetName(other, audio, e, L"hit");
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, other, video, i * 1000, 500));
    }
    tEVENTGROUP* group = nullptr;
    ASSERT_EQ(NK_S_OK, EventGroup_Create(other, 3, &group, nullptr));
    // The group refers to two events the track also holds, so destroying has to let go of both
    // without freeing an event twice.
    EventGroup_AddEvent(other, group, Track_GetEvent(audio, 0));
    EventGroup_AddEvent(other, group, Track_GetEvent(audio, 1));
    AddCdMark(Project_GetCdTracks(other), 5, 1);
    tTRACK* removed = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&removed, other, TRACKTYPE_AUDIO, -1, nullptr));
    // Removed before the destroy, so the track is no longer in the ordinary track list and has to
    // be freed by another route.
    ASSERT_EQ(NK_S_OK, Track_Remove(other, removed, 1));
    Project_Destroy(other);
    EXPECT_EQ(before, Mem_GetLiveCount());
}

TEST_F(ProjectTest, CreationThatRunsOutOfMemoryLeavesNothing)
{
    int32_t before = Mem_GetLiveCount();
    int failures = 0;
    // Each round lets one more allocation succeed than the last, so creation breaks off at a later
    // point every time. The first success ends the loop.
    for (int budget = 0; budget < 200; ++budget) {
        Mem_SetFailAfter(budget);
        tPROJECT* p = Project_Create();
        // Turned off at once, so that neither the checks nor Project_Destroy run under the limit.
        Mem_SetFailAfter(-1);
        if (!p) {
            ++failures;
            EXPECT_EQ(before, Mem_GetLiveCount()) << "budget " << budget;
            continue;
        }
        Project_Destroy(p);
        EXPECT_EQ(before, Mem_GetLiveCount()) << "budget " << budget;
        break;
    }
    // Guards the test itself: with the limit not working, the first round would succeed and
    // nothing would have been checked.
    EXPECT_GT(failures, 3);
}

TEST_F(ProjectTest, SettersCheckTheirArguments)
{
    tCAMERASETTINGS camera{};
    struct Case {
        const char* what;
        NKRESULT result;
    } cases[] = {
        {"frame rate 0", Project_SetFrameRate(project, 0.0)},
        {"frame rate -1", Project_SetFrameRate(project, -1.0)},
        {"frame rate NaN", Project_SetFrameRate(project, std::nan(""))},
        {"null project rate", Project_SetFrameRate(nullptr, 25.0)},
        {"resample -1", Project_SetResampleQuality(project, -1)},
        {"camera null", Project_SetCameraSettings(project, nullptr)},
        {"camera get null", Project_GetCameraSettings(project, nullptr)},
        {"camera null project", Project_SetCameraSettings(nullptr, &camera)},
        {"path null", Project_SetPathName(project, nullptr)},
        {"path empty", Project_SetPathName(project, L"")},
        {"preview null project", Project_SetEditPreviewTarget(nullptr, 1, 0, 1, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NK_E_INVALIDARG, c.result) << c.what;
    // After all the refused calls, the path and the frame rate must still hold their starting
    // values, so the checks come before any change.
    EXPECT_STREQ(L"Untitled", project->szPath);
    EXPECT_DOUBLE_EQ(30000.0 / 1001.0, project->timeFormat.dFrameRate);
}

TEST_F(ProjectTest, SettersAnswerOneWhenNothingChanges)
{
    // NK_S_FALSE tells a caller that the value was already there, which differs from both success
    // with a change and an error.
    EXPECT_EQ(NK_S_FALSE, Project_SetFrameRate(project, project->timeFormat.dFrameRate));
    EXPECT_EQ(NK_S_OK, Project_SetFrameRate(project, 25.0));
    EXPECT_EQ(NK_S_FALSE, Project_SetFrameRate(project, 25.0));
    // The new frame rate may have left bits of its own; without this the check for 0 would say
    // nothing about the resample call.
    ClearChanges();
    EXPECT_EQ(NK_S_FALSE, Project_SetResampleQuality(project, Project_GetResampleQuality(project)));
    EXPECT_EQ(0, OwnChanges());
    EXPECT_EQ(NK_S_OK, Project_SetResampleQuality(project, 4));
    EXPECT_EQ(static_cast<LONG>(PRJCHG_ENGINE), OwnChanges());
    tCAMERASETTINGS camera{};
    Project_GetCameraSettings(project, &camera);
    // Writes back exactly what was read, so every field matches; changing one field afterwards is
    // enough for NK_S_OK.
    EXPECT_EQ(NK_S_FALSE, Project_SetCameraSettings(project, &camera));
    camera.dFieldOfView = 60.0;
    EXPECT_EQ(NK_S_OK, Project_SetCameraSettings(project, &camera));
    // Ids of -1 are the starting state, so clearing a target that was not set counts as no change.
    EXPECT_EQ(NK_S_FALSE, Project_SetEditPreviewTarget(project, -1, 0, -1, 0));
    EXPECT_EQ(NK_S_OK, Project_SetEditPreviewTarget(project, 7, 1, -1, 0));
    int64_t id = 0, id2 = 0;
    int32_t edge = 0, flag = 0;
    EXPECT_TRUE(Project_GetEditPreviewTarget(project, &id, &edge, &id2, &flag));
    EXPECT_EQ(7, id);
    EXPECT_EQ(1, edge);
    EXPECT_EQ(NK_S_OK, Project_SetRecordFolderChanged(project));
    // The flag is already set by the first call, so setting it again changes nothing.
    EXPECT_EQ(NK_S_FALSE, Project_SetRecordFolderChanged(project));
    EXPECT_EQ(1, Project_IsRecordFolderChanged(project));
}

TEST_F(ProjectTest, IsLockedReportsTheModes)
{
    // The second argument asks about one mode: under a mode 1 lock, mode 2 still answers 0.
    EXPECT_EQ(0, Project_IsLocked(project, 1));
    Project_Lock(project, 1);
    EXPECT_EQ(1, Project_IsLocked(project, 1));
    EXPECT_EQ(0, Project_IsLocked(project, 2));
    Project_Unlock(project, 1);
    // The shared lock is taken on another thread because the owner thread reads without being
    // counted, and its own lock would not show here.
    std::thread reader([&] {
        Project_Lock(project, 0);
        EXPECT_EQ(1, Project_IsLocked(project, 0));
        Project_Unlock(project, 0);
    });
    reader.join();
    EXPECT_EQ(0, Project_IsLocked(project, 0));
    Project_Lock(nullptr, 1);
    // A null project is tolerated by both calls, and the unlock answers 0.
    EXPECT_EQ(0, Project_Unlock(nullptr, 1));
}

// Worker threads read a track under shared locks while the owner thread inserts, moves and deletes
// its events: every read sees a sorted list whose count matches what the editor last finished.
TEST_F(ProjectTest, WorkersReadWhileTheOwnerEdits)
{
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, project, TRACKTYPE_AUDIO, -1, nullptr));
    std::atomic<bool> done{false};
    // The count the editor last finished. It is stored while the write lock is held and read under
    // a shared lock, so any difference means a reader saw an edit half done.
    std::atomic<int32_t> published{0};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            while (!done) {
                // Taken anew on each turn and released at its end, which gives the editor its
                // chance to write.
                CProjectLock lock(project, 0);
                int32_t n = Track_GetEventCount(track);
                if (!Track_IsSorted(track) || n != published.load())
                    ++torn;
                ++reads;
            }
        });
    }
    // Every worker reads once before the edits start.
    while (reads.load() < 4)
        Sleep(1);
    int readsBefore = reads.load();
    // A fixed seed repeats the same sequence of edits on every run; just the timing of the threads
    // varies.
    std::mt19937 random(3);
    int32_t count = 0;
    int failedEdits = 0;
    for (int i = 0; i < 600; ++i) {
        {
            CProjectLock edit(project, 1);
            int op = static_cast<int>(random() % 3);
            int64_t time = static_cast<int64_t>(random() % 100000);
            // Falls back to 0 for an empty list, since a remainder by 0 is undefined. The index is
            // not used then, as an empty list leads to an insert.
            int32_t index = count > 0 ? static_cast<int32_t>(random() % static_cast<uint32_t>(count)) : 0;
            // With fewer than two events it inserts, so a delete leaves at least one and a move
            // has an event to work on.
            if (op == 0 || count < 2) {
                tEVENT* e = nullptr;
                failedEdits += Event_CreateEmpty(&e, project, track, time, 100) != NK_S_OK;
                ++count;
            } else if (op == 1) {
                // A random new start can carry the event past its neighbours, so the list has to
                // be in order again before the lock is released.
                Event_SetStart(project, Track_GetEvent(track, index), time, nullptr, 0);
            } else {
                failedEdits += Track_DeleteEventAt(project, track, index, 1, 0) != NK_S_OK;
                --count;
            }
            // Must come before the lock ends with this block; stored later, a reader could see the
            // new list with the old count.
            published = count;
        }
        // Now and then the editor lets the workers in before it goes on.
        if (i % 100 == 99) {
            // Runs after every hundredth edit with the lock released, waiting until a worker has
            // read again. The 5 s limit keeps the test from hanging, and the unsigned difference
            // stays right when the tick count wraps.
            int seen = reads.load();
            for (DWORD start = GetTickCount(); reads.load() == seen && GetTickCount() - start < 5000;)
                Sleep(1);
        }
    }
    done = true;
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(0, failedEdits);
    EXPECT_EQ(0, torn);
    EXPECT_GT(reads.load(), readsBefore);
    // With all workers joined, a count other than 0 would mean a lock was not given back.
    EXPECT_EQ(0, project->lock.nSharedCount);
    EXPECT_EQ(0, project->lock.nWriterCount);
}

TEST_F(ProjectTest, OwnerHandOverWaitsForOtherWriters)
{
    DWORD me = GetCurrentThreadId();
    std::thread job([&] {
        // The call returns the previous owner, which the thread keeps so that it can hand the
        // project back before it ends.
        DWORD old = Project_SetOwnerThread(project, GetCurrentThreadId());
        EXPECT_EQ(me, old);
        // The new owner reads without counting.
        Project_Lock(project, 0);
        // The count stays 0 although a read lock is held, because the caller is now the owner.
        EXPECT_EQ(0, project->lock.nSharedCount);
        Project_Unlock(project, 0);
        Project_SetOwnerThread(project, old);
    });
    job.join();
    EXPECT_EQ(me, Project_GetOwnerThread(project));
}

// A hand-over from inside the caller's own edit does not wait for that edit (it would wait for
// itself); another thread's edit is waited for.
TEST_F(ProjectTest, OwnerHandOverWaitsOnlyForAnotherThreadsEdit)
{
    DWORD me = GetCurrentThreadId();
    // Taken before the thread starts, so its own request for the write lock has to wait until this
    // edit ends.
    Project_Lock(project, 1);
    std::atomic<bool> handedOver{false};
    std::thread inside([&] {
        // Gives the project to a thread that is writing it.
        Project_Lock(project, 1);
        // Called while this thread is the writer. Waiting for writers without excepting the caller
        // would hang here.
        EXPECT_EQ(me, Project_SetOwnerThread(project, GetCurrentThreadId()));
        handedOver = true;
        Project_SetOwnerThread(project, me);
        Project_Unlock(project, 1);
    });
    // Gives the other thread time to go wrong. On a slow machine the check may see less, but it
    // can't fail falsely.
    Sleep(50);
    // Our own edit is still open: the other thread waits for it to become the writer at all.
    EXPECT_FALSE(handedOver);
    // The same owner is set again, inside this thread's open edit: the call has to return, and it
    // reports the owner unchanged.
    DWORD old = Project_SetOwnerThread(project, me);
    EXPECT_EQ(me, old);
    // Must come before the join: the other thread still waits for this lock, and the two would
    // block each other.
    Project_Unlock(project, 1);
    inside.join();
    EXPECT_TRUE(handedOver);

    std::atomic<bool> writing{false};
    std::atomic<bool> letGo{false};
    // Second half: this thread holds the write lock until told to let go, so a hand-over from
    // elsewhere has an edit to wait for.
    std::thread writer([&] {
        Project_Lock(project, 1);
        writing = true;
        while (!letGo)
            Sleep(1);
        Project_Unlock(project, 1);
    });
    // Without this wait the hand-over could run before the writer has its lock, and would then
    // rightly return at once.
    while (!writing)
        Sleep(1);
    std::atomic<bool> returned{false};
    std::thread job([&] {
        Project_SetOwnerThread(project, GetCurrentThreadId());
        returned = true;
        // Checked on the new owner's thread straight after the call, where the writer's edit must
        // already be counted out.
        EXPECT_EQ(0, project->lock.nWriterCount) << "the other thread's edit had ended";
        Project_SetOwnerThread(project, me);
    });
    Sleep(50);
    EXPECT_FALSE(returned);
    // Releases the writer, and through it the waiting hand-over; joining either thread before this
    // would never return.
    letGo = true;
    writer.join();
    job.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(me, Project_GetOwnerThread(project));
}

} // namespace
