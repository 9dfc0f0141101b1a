// The project file container: layout on writing, the round trip, and the reading rules.
#include "persist_fixture.h"

#include "model/bus_routing.h"
#include "model/markers.h"
#include "model/media_bin.h"
#include "model/bus_strip_state.h"
#include "model/param_set.h"
#include "nkfile.h"
#include "persist/persist_internal.h"
#include "framework/parallel.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"

#include <string.h>

#include <cstring>
#include <algorithm>

using namespace persisttest;

namespace {

// Saves projects built through the model's calls, walks the bytes as a chunk tree, loads them
// again and compares a text description of both models. Other tests change the written bytes, then
// check which files still open, with what result, and what is reported as dropped. This fixture
// writes the media files and builds the sample project; the fixture for reading rules derives from
// it, and those for bus lists and disc marks start from small projects of their own. Offsets in
// the checks count from a chunk's start, whose first 24 bytes are its id and size. Projects,
// streams and handles are let go by the test that made them.
class ProjectFileTest : public PersistTest {
protected:
    void SetUp() override
    {
        PersistTest::SetUp();
        // The two sound files differ in channels, bit depth, rate and length, so a take joined to
        // the wrong media or a media record read into the wrong place is more likely to show in
        // the comparison.
        fixtures::WavSpec stereo;
        stereo.frames = 44100;
        fixtures::WriteWav(dir.Path(L"a.wav"), stereo);
        fixtures::WavSpec mono;
        mono.channels = 1;
        mono.bits = 24;
        mono.rate = 48000;
        mono.frames = 96000;
        fixtures::WriteWav(dir.Path(L"b.wav"), mono);
        fixtures::WriteBmp(dir.Path(L"pic.bmp"), 16, 8, 24);
    }

    // A project with audio and video tracks, events with one or two takes, and media that are
    // online, offline and a subclip.
    tPROJECT* MakeProject()
    {
        tPROJECT* p = Project_Create();
        EXPECT_NE(p, nullptr);
        p->timeFormat.dTempo = 133.0;
        wcscpy(p->szRecordFolder, L"C:\\records");
        tMEDIA* a = OpenMedia(p, dir.Path(L"a.wav"));
        tMEDIA* b = OpenMedia(p, dir.Path(L"b.wav"));
        tMEDIA* pic = OpenMedia(p, dir.Path(L"pic.bmp"));
        // This file is not written by SetUp, so the open needs the flag that keeps an offline
        // entry in the pool. Loading such a project is what sets the mark for missing media.
        tMEDIA* gone = OpenMedia(p, dir.Path(L"gone.wav"), MEDIAPOOL_FINDOPEN_KEEPOFFLINE);
        // The subclip's path holds its parent's path in braces, so it depends on a.wav. This is
        // why the save puts subclips after the other media, and why a moved parent changes the
        // subclip's path too.
        std::wstring subPath = L"META:\\SubClip\\{" + dir.Path(L"a.wav") + L"} (1)[0][5000000][0]";
        tMEDIA* sub = OpenMedia(p, subPath, MEDIAPOOL_FINDOPEN_KEEPOFFLINE);
        EXPECT_TRUE(a && b && pic && gone && sub);
        Media_SetComment(b, L"second mic");
        Media_SetTapeName(b, L"Reel 4");
        b->dwFlags |= MEDIAF_USERTIMECODE;
        // Times are in units of 100 ns: 36,000,000,000 is one hour.
        b->tTimecodeIn = 36000000000LL;

        tTRACK* dialog = AddTrack(p, TRACKTYPE_AUDIO, L"Dialog");
        dialog->nHeight = 77;
        dialog->nColorIndex = 5;
        // Armed is set on purpose although the file must not keep it; the layout test looks for
        // the flag in the written bytes.
        dialog->dwFlags |= TRKF_MUTE | TRKF_ARMED;
        dialog->block.audio.fVolume = 0.5f;
        dialog->block.audio.fPan[0] = -0.25f;
        dialog->block.audio.nOutputBus = 2;
        dialog->block.audio.aBusSends[0].fLevel = 0.75f;
        // The parameter set gets other values than the track block above (volume 0.625 against
        // 0.5, pan -0.375 against -0.25), so a save or load that confuses the two places shows.
        // The fractions are exact in binary, so they can be compared without rounding.
        dialog->pParamSet->SetValue(PARAM_VOLUME, 0, 0, 0.625f);
        dialog->pParamSet->SetValue(PARAM_PAN, 0, 0, -0.375f);
        dialog->pParamSet->SetValue(PARAM_BUSSEND, 1, 0, 0.125f);
        dialog->pParamSet->SetValue(PARAM_FXSEND, 2, 0, 0.5f);
        tEVENT* e1 = AddEvent(p, dialog, 10000000, 8000000, L"Line 1");
        // Two takes on one event, from the same media but at different offsets, with the last
        // argument 1 for the second only. Their order and that choice both have to survive the
        // round trip.
        AddTake(p, e1, a, 0, 8000000, L"first", 0);
        AddTake(p, e1, a, 1000000, 8000000, L"second", 1);
        e1->dRate = 1.5;
        Event_EditFades(e1)->nFadeIn = 100000;
        Event_EditFades(e1)->nFadeOut = 200000;
        Event_EditFades(e1)->fGain = 0.8f;
        e1->nColorIndex = 3;
        e1->dwFlags |= EVF_LOCK | EVF_LOOP;
        Event_EditAudioProps(e1)->dPitch = 2.5;
        tEVENT* e2 = AddEvent(p, dialog, 30000000, 20000000, nullptr);
        AddTake(p, e2, b, 0, 20000000, nullptr, 1);
        Event_EditAudioProps(e2)->dwAudioFlags = EVAUDIO_INVERTPHASE;

        tTRACK* music = AddTrack(p, TRACKTYPE_AUDIO, nullptr);
        // One event plays the file that does not exist and the next plays the subclip, so takes
        // are also joined to media that cannot be opened.
        tEVENT* e3 = AddEvent(p, music, 0, 5000000, L"missing");
        AddTake(p, e3, gone, 0, 5000000, nullptr, 1);
        tEVENT* e4 = AddEvent(p, music, 6000000, 5000000, L"clip");
        AddTake(p, e4, sub, 0, 5000000, nullptr, 1);

        tTRACK* titles = AddTrack(p, TRACKTYPE_VIDEO, L"Titles");
        titles->block.video.dwSwitches = 0x21;
        titles->block.video.color.r = 0.5f;
        titles->block.video.composite.nMode = 3;
        titles->pParamSet->SetValue(PARAM_COMPOSITE, 0, 0, 0.625f);
        titles->pParamSet->SetValue(PARAM_FADETOCOLOR, 0, 0, -0.25f);
        tEVENT* e5 = AddEvent(p, titles, 0, 50000000, L"still");
        AddTake(p, e5, pic, 0, 50000000, L"picture", 1);
        e5->props.pVideo->dwSwitches = EVVIDEO_KEEPASPECT;
        e5->props.pVideo->dUndersample = 0.5;
        return p;
    }
};

// Returns the first match or null. A list is matched by its type and a plain chunk by its id,
// since the same GUID can serve as both. The pointer leads into the caller's walk result and is
// good only while that result is kept unchanged.
const Chunk* FindChild(const std::vector<Chunk>& list, const GUID& id, bool asList)
{
    for (const Chunk& c : list)
        if (asList ? (c.isList && IsEqualGUID(c.listType, id)) : (!c.isList && IsEqualGUID(c.id, id)))
            return &c;
    return nullptr;
}

TEST_F(ProjectFileTest, WrittenLayoutAndRoundTrip)
{
    tPROJECT* project = MakeProject();
    std::wstring path = dir.Path(L"p.tov");
    ASSERT_EQ(Save(project, path), NK_S_OK);

    std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    WalkResult walk = WalkFile(bytes);
    // The checks below index into the bytes by the offsets of the walk, so a file that does not
    // parse has to end the test here.
    ASSERT_TRUE(walk.ok) << walk.error;
    EXPECT_TRUE(IsEqualGUID(walk.form, CHUNKID_FORM_PROJECT));
    // Top level in the written order: settings, media, tracks and the buses, which are always
    // written (nothing else has content).
    ASSERT_EQ(walk.top.size(), 4u);
    EXPECT_TRUE(IsEqualGUID(walk.top[0].id, CHUNKID_SETTINGS));
    // The file header takes 40 bytes: a 16-byte id, the 8-byte file length at byte 16 and the
    // 16-byte form type at byte 24. The tests that change bytes rely on the same positions.
    EXPECT_EQ(walk.top[0].offset, 40u);
    EXPECT_TRUE(walk.top[1].isList && IsEqualGUID(walk.top[1].listType, CHUNKID_MEDIA_LIST));
    EXPECT_TRUE(walk.top[2].isList && IsEqualGUID(walk.top[2].listType, CHUNKID_TRACKS_LIST));
    EXPECT_TRUE(walk.top[3].isList && IsEqualGUID(walk.top[3].listType, CHUNKID_BUSES_LIST));

    // Settings: the 136-byte record and the record folder text (the project has no path yet).
    uint32_t head[2];
    // Adding 24 skips the chunk's id and size, so the first word is the record's own size and the
    // second its version.
    memcpy(head, &bytes[walk.top[0].offset + 24], 8);
    EXPECT_EQ(head[0], 136u);
    EXPECT_EQ(head[1], 0x50000u);

    // Media: five records, the subclip last whatever the pool order.
    const std::vector<Chunk>& media = walk.top[1].children;
    ASSERT_EQ(media.size(), 5u);
    for (const Chunk& m : media)
        EXPECT_TRUE(IsEqualGUID(m.id, CHUNKID_MEDIA));
    const Chunk& last = media.back();
    uint32_t pathSize;
    // The byte length of the path is at 36 in the record and the text starts at 72. The length
    // includes the terminator, so dividing by 2 and taking 1 off gives the characters to compare.
    memcpy(&pathSize, &bytes[last.offset + 24 + 36], 4);
    std::wstring lastPath(reinterpret_cast<const wchar_t*>(&bytes[last.offset + 24 + 72]), pathSize / 2 - 1);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(lastPath.rfind(L"META:\\SubClip\\", 0), 0u) << "subclips come after every other media";

    // Tracks: three track lists; each starts with its record, events in one list.
    const std::vector<Chunk>& tracks = walk.top[2].children;
    ASSERT_EQ(tracks.size(), 3u);
    for (const Chunk& t : tracks) {
        ASSERT_TRUE(t.isList && IsEqualGUID(t.listType, CHUNKID_TRACK_LIST));
        ASSERT_FALSE(t.children.empty());
        EXPECT_TRUE(IsEqualGUID(t.children[0].id, CHUNKID_TRACK));
    }
    const Chunk& dialog = tracks[0];
    // A chunk's size counts its header but not its padding: 24 + 48 + 14 = 86 here, while the next
    // chunk starts at a multiple of 8, 88 bytes on.
    EXPECT_EQ(dialog.children[0].size, 24u + 48 + 2 * 7) << "track record and \"Dialog\"";
    // The list of events has the same GUID as the track record, so it must be asked for as a list;
    // asked for as a plain chunk, the track record would be found.
    const Chunk* events = FindChild(dialog.children, CHUNKID_TRACK, true);
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->children.size(), 2u);
    const Chunk& first = events->children[0];
    ASSERT_TRUE(IsEqualGUID(first.listType, CHUNKID_EVENT_LIST));
    // One event record, two takes and the list of audio properties are the least this event needs;
    // the test indexes the first three below.
    ASSERT_GE(first.children.size(), 4u);
    EXPECT_TRUE(IsEqualGUID(first.children[0].id, CHUNKID_EVENT));
    EXPECT_EQ(first.children[0].size, 24u + 80 + 2 * 7 + 72) << "event record, \"Line 1\", fades";
    EXPECT_TRUE(IsEqualGUID(first.children[1].id, CHUNKID_TAKE));
    EXPECT_EQ(first.children[1].size, 24u + 56 + 2 * 6) << "take file form and \"first\"";
    EXPECT_TRUE(IsEqualGUID(first.children[2].id, CHUNKID_TAKE));
    const Chunk* props = FindChild(first.children, CHUNKID_AUDIOPROPS, true);
    ASSERT_NE(props, nullptr);
    ASSERT_EQ(props->children.size(), 1u);
    EXPECT_EQ(props->children[0].size, 24u + 24);
    const Chunk* audioBlock = FindChild(dialog.children, CHUNKID_AUDIOBLOCK_LIST, true);
    ASSERT_NE(audioBlock, nullptr);
    EXPECT_EQ(audioBlock->children.at(0).size, 24u + 772);
    const Chunk* videoBlock = FindChild(tracks[2].children, CHUNKID_VIDEOBLOCK_LIST, true);
    ASSERT_NE(videoBlock, nullptr);
    EXPECT_EQ(videoBlock->children.at(0).size, 24u + 180);
    // Armed for recording is never stored.
    uint32_t trackFlags;
    // The flags are the second word of the track record, after its size. Mute is checked in the
    // same word to show that only the armed bit was taken out.
    memcpy(&trackFlags, &bytes[dialog.children[0].offset + 24 + 4], 4);
    EXPECT_EQ(trackFlags & TRKF_ARMED, 0u);
    EXPECT_EQ(trackFlags & TRKF_MUTE, TRKF_MUTE);

    // Read back into a new project: the same model.
    tPROJECT* loaded = nullptr;
    // Starts at -1 so that the 0 expected below must have been stored by the load.
    int32_t limit = -1;
    uint32_t version = 0;
    tPROJFILEJOB job = {};
    LONG flags = 0;
    job.pFlags = &flags;
    EXPECT_EQ(Load(path, &loaded, &limit, &version, &job), NK_S_OK);
    EXPECT_EQ(limit, 0);
    EXPECT_EQ(version, 0x50000u);
    EXPECT_EQ(job.bMissingMedia, 1) << "gone.wav and the subclip stay offline";
    EXPECT_EQ(job.nLastProgress, 100);
    project->dwFlags &= ~TRKF_ARMED;
    tTRACK* original = *static_cast<tTRACK**>(NkList_GetItemAddress(project->pTracks, 0));
    // The built track is still armed while the loaded one cannot be, so the flag is cleared here
    // before the descriptions are compared.
    original->dwFlags &= ~TRKF_ARMED;
    EXPECT_EQ(Describe(loaded), Describe(project));
    EXPECT_FALSE(loaded->bForeignFile);
    Project_Destroy(loaded);
    Project_Destroy(project);
}

// A project of many events read back in order, with takes of several media and one event of many
// takes, is the project that was built through the model's calls, with the same pool uses, and
// saves to the same bytes again.
TEST_F(ProjectFileTest, ALargeProjectReadsBackAsBuiltAndSavesTheSameBytes)
{
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    tMEDIA* a = OpenMedia(built, dir.Path(L"a.wav"));
    tMEDIA* b = OpenMedia(built, dir.Path(L"b.wav"));
    tMEDIA* gone = OpenMedia(built, dir.Path(L"gone.wav"), MEDIAPOOL_FINDOPEN_KEEPOFFLINE);
    ASSERT_TRUE(a && b && gone);
    tTRACK* one = AddTrack(built, TRACKTYPE_AUDIO, L"One");
    tTRACK* two = AddTrack(built, TRACKTYPE_AUDIO, nullptr);
    for (int i = 0; i < 3000; ++i) {
        tTRACK* t = i % 2 ? one : two;
        // Runs of equal starts (longest first, as the list keeps them), overlaps and gaps.
        int64_t start = static_cast<int64_t>(i / 6) * 4000000;
        // Six events share a start and their lengths fall from 9,000,000 to 4,000,000. For i = 6
        // to 11 the start is 4,000,000; the even ones go to one track with lengths 9, 7 and 5
        // million, the odd ones to the other with 8, 6 and 4 million. The next group starts
        // 4,000,000 later, so the longer events reach into it.
        int64_t length = 9000000 - (i % 6) * 1000000;
        wchar_t name[32];
        swprintf(name, 32, L"Event %d", i);
        tEVENT* e = AddEvent(built, t, start, length, i % 5 ? name : nullptr);
        ASSERT_NE(e, nullptr);
        // The three media take turns by i % 3, so neighbouring takes name different media, one of
        // them offline. A reader that remembered the last media it looked up would be caught if it
        // used it wrongly.
        tMEDIA* media = i % 3 == 0 ? a : (i % 3 == 1 ? b : gone);
        AddTake(built, e, media, (i % 7) * 1000, length, i % 4 ? nullptr : L"take", 1);
        if (i % 10 == 0)
            AddTake(built, e, a, 0, length / 2, L"second", 0);
    }
    constexpr int kTakes = 20000;
    // The start lies far behind the last group's, 499 * 4,000,000 = 1,996,000,000, so this event
    // comes last on its track. Its 20,000 takes alternate between two media, and only the middle
    // one is given the last argument 1.
    tEVENT* many = AddEvent(built, one, 9000000000LL, 5000000, L"many");
    for (int k = 0; k < kTakes; ++k)
        AddTake(built, many, k % 2 ? a : b, k, 5000000, nullptr, k == kTakes / 2);
    ASSERT_EQ(kTakes, Event_GetTakeCount(many));

    std::wstring first = dir.Path(L"first.tov"), second = dir.Path(L"second.tov");
    // The loaded project has the file's path, and its record names it: so does the built one's.
    Project_SetPathName(built, first.c_str());
    ASSERT_EQ(Save(built, first), NK_S_OK);
    tPROJECT* loaded = nullptr;
    EXPECT_EQ(Load(first, &loaded), NK_S_OK);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Describe(loaded), Describe(built));
    for (tMEDIA* m : {a, b, gone}) {
        tMEDIA* twin = nullptr;
        // The media is looked up by its path in the loaded project's pool, as the use count has to
        // be asked of that pool with its own entry.
        ASSERT_EQ(MediaPool_Find(&loaded->mediaPool, m->szPath, &twin), NK_S_OK);
        // The built project holds one more use of each: the test's own open.
        EXPECT_EQ(MediaPool_GetUseCount(&loaded->mediaPool, twin) + 1, MediaPool_GetUseCount(&built->mediaPool, m))
            << "uses of " << (m == a ? "a" : m == b ? "b" : "gone");
    }
    ASSERT_EQ(Save(loaded, second), NK_S_OK);
    std::vector<uint8_t> once = fixtures::ReadBytes(first), again = fixtures::ReadBytes(second);
    // Finds the first byte that differs, only to name it in the failure message. The comparison
    // below decides, and it also sees a difference in length.
    size_t differ = 0;
    while (differ < once.size() && differ < again.size() && once[differ] == again[differ])
        ++differ;
    EXPECT_TRUE(once == again) << "a loaded project saves the same bytes: sizes " << once.size() << ", " << again.size()
                               << ", first difference at " << differ;
    Project_Destroy(loaded);
    Project_Destroy(built);
}

// A big audio track's event lists are made on several threads: the file holds the bytes one
// thread writes, over rounds and bands of every size (a track longer than a round, one just over
// the least that is split, one event with many takes, envelopes on some events).
TEST_F(ProjectFileTest, EventsMadeOnSeveralThreadsAreTheBytesOneThreadWrites)
{
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    tMEDIA* a = OpenMedia(built, dir.Path(L"a.wav"));
    tMEDIA* b = OpenMedia(built, dir.Path(L"b.wav"));
    ASSERT_TRUE(a && b);
    const int counts[] = {10000, 1025, 300};
    for (int count : counts) {
        tTRACK* t = AddTrack(built, TRACKTYPE_AUDIO, nullptr);
        for (int i = 0; i < count; ++i) {
            wchar_t name[32];
            swprintf(name, 32, L"Event %d", i);
            // Starts are 2,000,000 apart and lengths at most 1,502,000, so events on a track do
            // not overlap and their order is plain. Names, takes and lengths vary with the index,
            // which makes the records differ in size.
            tEVENT* e = AddEvent(built, t, static_cast<int64_t>(i) * 2000000, 1500000 + (i % 3) * 1000, i % 3 ? name : nullptr);
            ASSERT_NE(e, nullptr);
            AddTake(built, e, i % 2 ? a : b, i % 11, 1500000, i % 4 ? nullptr : L"take", 1);
            // The middle event gets 2,000 more takes than its neighbours, so the work and the
            // bytes are very uneven between threads; the pieces still have to be joined in event
            // order.
            if (i == count / 2)
                for (int k = 0; k < 2000; ++k)
                    AddTake(built, e, a, k, 1500000, nullptr, 0);
            // Events 7, 57, 107 and so on get a volume envelope. Its points are 0.25 * (k + i %
            // 4): for i = 7 that is 0.75, 1.0 and 1.25. The highest possible value is 1.25, inside
            // the range 0 to 2 given to the call.
            if (i % 50 == 7) {
                tNKENVELOPE_PT ramp[3] = {};
                for (int k = 0; k < 3; ++k) {
                    ramp[k].nTime = k * 500000;
                    ramp[k].fValue = 0.25f * static_cast<float>(k + i % 4);
                    ramp[k].nCurve = 1;
                }
                // The envelope is made while this lock is held; it lasts until the end of the
                // enclosing block, so it is taken anew for each event that gets an envelope.
                CProjectLock lock(built, 1);
                ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(Event_EditEnvelopes(e), e->nStart, e->nLength, 0.0f, 2.0f,
                                                              1.0f, ENVKIND_EVENTVOLUME, 3, ramp));
            }
        }
    }
    // Both saves go to one path, which the file records.
    const std::wstring path = dir.Path(L"p.tov");
    Parallel_SetThreadLimit(1);
    NKRESULT saved = Save(built, path);
    // The limit is put back before the result is asserted: a failing ASSERT leaves the test at
    // once, and later tests would go on with one thread.
    Parallel_SetThreadLimit(0);
    ASSERT_EQ(saved, NK_S_OK);
    const std::vector<uint8_t> one = fixtures::ReadBytes(path);
    ASSERT_EQ(Save(built, path), NK_S_OK);
    const std::vector<uint8_t> many = fixtures::ReadBytes(path);
    size_t differ = 0;
    while (differ < one.size() && differ < many.size() && one[differ] == many[differ])
        ++differ;
    EXPECT_TRUE(one == many) << "sizes " << one.size() << ", " << many.size() << ", first difference at " << differ;
    // Equal bytes would also come from two saves that are wrong in the same way, so the file is
    // walked and loaded as well.
    WalkResult walk = WalkFile(many);
    EXPECT_TRUE(walk.ok) << walk.error;
    tPROJECT* loaded = nullptr;
    EXPECT_EQ(Load(path, &loaded), NK_S_OK);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Describe(loaded), Describe(built));
    Project_Destroy(loaded);
    Project_Destroy(built);
}

// A track's event lists are gathered in memory on their way to the file: each is still the bytes
// that its list written alone through the chunk calls makes (its undo image), padding included.
TEST_F(ProjectFileTest, EachEventListInTheFileIsItsListWrittenAlone)
{
    tPROJECT* project = MakeProject();
    tTRACK* dialog = *static_cast<tTRACK**>(NkList_GetItemAddress(project->pTracks, 0));
    // Records are added to two events of the first track before the save, so that the comparison
    // covers more than plain events and takes.
    AddProjectRecords(project, Track_GetEvent(dialog, 0), Track_GetEvent(dialog, 1));
    std::wstring path = dir.Path(L"p.tov");
    ASSERT_EQ(Save(project, path), NK_S_OK);
    std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    WalkResult walk = WalkFile(bytes);
    ASSERT_TRUE(walk.ok) << walk.error;
    const Chunk* tracks = FindChild(walk.top, CHUNKID_TRACKS_LIST, true);
    ASSERT_NE(tracks, nullptr);
    ASSERT_EQ(tracks->children.size(), 3u);
    int compared = 0;
    for (size_t k = 0; k < tracks->children.size(); ++k) {
        // Tracks are written in the order of the project's list, so the same index finds the chunk
        // and the track it was made from. The events below are paired in the same way.
        tTRACK* track = *static_cast<tTRACK**>(NkList_GetItemAddress(project->pTracks, static_cast<int32_t>(k)));
        const Chunk* events = FindChild(tracks->children[k].children, CHUNKID_TRACK, true);
        ASSERT_NE(events, nullptr);
        ASSERT_EQ(events->children.size(), static_cast<size_t>(Track_GetEventCount(track)));
        for (size_t i = 0; i < events->children.size(); ++i) {
            const Chunk& list = events->children[i];
            HANDLE memory = NkFile_CreateMemory(0);
            ASSERT_NE(memory, nullptr);
            ASSERT_EQ(ProjectFile_WriteEventImage(memory, project, Track_GetEvent(track, static_cast<int32_t>(i))),
                      NK_S_OK);
            uint32_t size = 0;
            const uint8_t* alone = NkFile_GetMemory(memory, &size);
            // The list's size leaves out its padding, but the image written alone includes it, so
            // the size is rounded up to a multiple of 8: 190 would become 192, and 192 stays as it
            // is.
            size_t padded = static_cast<size_t>((list.size + 7) & ~7ull);
            // Checked before the iterators are made, as a range past the end of the vector would
            // be undefined.
            ASSERT_LE(list.offset + padded, bytes.size());
            EXPECT_EQ(std::vector<uint8_t>(alone, alone + size),
                      std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(list.offset),
                                           bytes.begin() + static_cast<ptrdiff_t>(list.offset + padded)))
                << "track " << k << ", event " << i;
            // The pointer to the image leads into this memory file, so it is detached only after
            // the bytes have been copied and compared.
            EXPECT_EQ(NkFile_Detach(memory), NK_S_OK);
            ++compared;
        }
    }
    // Two events on the first track, two on the second and one on the third; the count shows that
    // the loops really compared them.
    EXPECT_EQ(compared, 5);
    Project_Destroy(project);
}

TEST_F(ProjectFileTest, EmptyProjectWritesOnlyItsSettingsAndBuses)
{
    tPROJECT* project = Project_Create();
    std::wstring path = dir.Path(L"empty.tov");
    ASSERT_EQ(Save(project, path), NK_S_OK);
    WalkResult walk = WalkFile(fixtures::ReadBytes(path));
    ASSERT_TRUE(walk.ok) << walk.error;
    ASSERT_EQ(walk.top.size(), 2u);
    EXPECT_TRUE(IsEqualGUID(walk.top[0].id, CHUNKID_SETTINGS));
    // The routing block alone: the project has no strips without the mixer engine.
    ASSERT_TRUE(walk.top[1].isList && IsEqualGUID(walk.top[1].listType, CHUNKID_BUSES_LIST));
    ASSERT_EQ(walk.top[1].children.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(walk.top[1].children[0].id, CHUNKID_BUS_ROUTING));
    EXPECT_EQ(walk.top[1].children[0].size, 24u + 1772u);
    tPROJECT* loaded = nullptr;
    EXPECT_EQ(Load(path, &loaded), NK_S_OK);
    EXPECT_EQ(Describe(loaded), Describe(project));
    Project_Destroy(loaded);
    Project_Destroy(project);
}

// The media bins are written last, each child a list of its record and (for a bin) its own
// children, and read back with their names, ids and media ids; a project without bins writes none.
TEST_F(ProjectFileTest, MediaBinsRoundTripAsTheLastList)
{
    tPROJECT* project = MakeProject();
    tMEDIABIN* root = Project_GetMediaBinRoot(project);
    tMEDIABIN* takes = nullptr;
    tMEDIABIN* rejects = nullptr;
    tMEDIABINENTRY* entry = nullptr;
    ASSERT_EQ(NK_S_OK, MediaBin_Create(project, &takes, root, L"Takes"));
    // The tree becomes Takes, holding media id 2 and the bin Rejects, with media id 1 beside Takes
    // under the root. Entries and bins are mixed at both levels so that their order is tested too.
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(project, &entry, takes, -1, 2));
    ASSERT_EQ(NK_S_OK, MediaBin_Create(project, &rejects, takes, L"Rejects"));
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(project, &entry, root, -1, 1));
    const uint32_t rejectsId = rejects->dwId;
    std::wstring path = dir.Path(L"bins.tov");
    ASSERT_EQ(Save(project, path), NK_S_OK);
    WalkResult walk = WalkFile(fixtures::ReadBytes(path));
    ASSERT_TRUE(walk.ok) << walk.error;
    ASSERT_TRUE(walk.top.back().isList && IsEqualGUID(walk.top.back().listType, CHUNKID_BINS_LIST));
    // Takes and the entry beside it; Rejects is nested inside Takes and is not counted at this
    // level.
    EXPECT_EQ(2u, walk.top.back().children.size());

    tPROJECT* loaded = nullptr;
    ASSERT_EQ(Load(path, &loaded), NK_S_OK);
    EXPECT_EQ(Describe(loaded), Describe(project));
    std::vector<uint8_t> was, now;
    MediaBin_WriteTree(root, &was);
    MediaBin_WriteTree(Project_GetMediaBinRoot(loaded), &now);
    // The root is the new project's own (its id too); everything below it comes back.
    const size_t rootRecord = 28 + sizeof(L"Media Bins");
    ASSERT_GT(was.size(), rootRecord);
    ASSERT_EQ(was.size(), now.size());
    EXPECT_TRUE(std::equal(was.begin() + rootRecord, was.end(), now.begin() + rootRecord))
        << "names, ids, media ids and order come back";
    EXPECT_NE(nullptr, MediaBin_FindBinById(loaded, Project_GetMediaBinRoot(loaded), rejectsId));
    // The bit for bins is set when a load had to drop something of them, so a full round trip must
    // leave it clear.
    EXPECT_EQ(0u, loaded->dwUnkept & PRJUNKEPT_MEDIABINS);
    Project_Destroy(loaded);

    // Without bins the file holds no bins list.
    MediaBin_DestroyChildren(project, root);
    ASSERT_EQ(Save(project, path), NK_S_OK);
    walk = WalkFile(fixtures::ReadBytes(path));
    EXPECT_EQ(nullptr, FindChild(walk.top, CHUNKID_BINS_LIST, true));
    Project_Destroy(project);
}

// Events on the hidden video ruler track make the tracks list be written even without any other
// track; the ruler track itself is not in it.
TEST_F(ProjectFileTest, RulerEventsAloneWriteTheTracksList)
{
    tPROJECT* project = Project_Create();
    tTRACK* ruler = Project_GetVideoRulerTrack(project);
    ASSERT_NE(ruler, nullptr);
    // The ruler track is not among the project's normal tracks, so this event is the only reason
    // for the list. The load must not turn it into a visible track.
    ASSERT_NE(AddEvent(project, ruler, 0, 10000000, L"on the ruler"), nullptr);
    std::wstring path = dir.Path(L"ruler.tov");
    ASSERT_EQ(Save(project, path), NK_S_OK);
    WalkResult walk = WalkFile(fixtures::ReadBytes(path));
    ASSERT_TRUE(walk.ok) << walk.error;
    const Chunk* tracks = FindChild(walk.top, CHUNKID_TRACKS_LIST, true);
    ASSERT_NE(tracks, nullptr);
    EXPECT_TRUE(tracks->children.empty());
    tPROJECT* loaded = nullptr;
    EXPECT_EQ(Load(path, &loaded), NK_S_OK);
    EXPECT_EQ(Project_GetTracks(loaded)->nCount, 0);
    Project_Destroy(loaded);
    Project_Destroy(project);
}

// Byte surgery on a written file: chunks appended, moved, or the size fields changed.
class ReadingRulesTest : public ProjectFileTest {
protected:
    std::vector<uint8_t> Written()
    {
        tPROJECT* project = MakeProject();
        std::wstring path = dir.Path(L"base.tov");
        EXPECT_EQ(Save(project, path), NK_S_OK);
        // Taken while the project still exists; the tests compare what they load from altered
        // bytes with this text.
        expected = Describe(project);
        Project_Destroy(project);
        return fixtures::ReadBytes(path);
    }
    // The file's own length is the 8-byte number at byte 16. It has to be set again whenever bytes
    // are added or taken away, unless the mismatch is what is being tested.
    static void SetDeclared(std::vector<uint8_t>& b, uint64_t size) { memcpy(&b[16], &size, 8); }
    static void AppendChunk(std::vector<uint8_t>& b, uint64_t dataBytes, bool padded)
    {
        // An id of its own, so the reader meets a chunk it does not know and has to pass over it
        // by its size. The size counts the 24-byte header and the data but never the padding, and
        // the file length is left to the caller.
        static const uint8_t id[16] = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        b.insert(b.end(), id, id + 16);
        uint64_t size = 24 + dataBytes;
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&size), reinterpret_cast<uint8_t*>(&size) + 8);
        b.insert(b.end(), static_cast<size_t>(dataBytes), 0x55);
        if (padded)
            while (b.size() % 8)
                b.push_back(0);
    }
    NKRESULT ReadBytes(const std::vector<uint8_t>& b, std::string* description = nullptr)
    {
        std::wstring path = dir.Path(L"probe.tov");
        fixtures::WriteBytes(path, b);
        tPROJECT* loaded = nullptr;
        NKRESULT hr = Load(path, &loaded);
        // The description is stored only when the load gave a project, so after a failed load the
        // caller's string may be unchanged.
        if (description && loaded)
            *description = Describe(loaded);
        Project_Destroy(loaded);
        return hr;
    }
    std::string expected;
};

TEST_F(ReadingRulesTest, LastChunkWithoutItsPaddingIsAccepted)
{
    std::vector<uint8_t> b = Written();
    // The data ends at the declared length; only the padding, from 44 up to 48, is absent. The
    // reader has to accept this for the last chunk.
    AppendChunk(b, 20, false);   // 44 bytes declared, padded end 4 bytes further
    SetDeclared(b, b.size());
    std::string got;
    EXPECT_EQ(ReadBytes(b, &got), NK_S_OK);
    EXPECT_EQ(got, expected);
}

TEST_F(ReadingRulesTest, ChunkPastTheDeclaredLengthFails)
{
    std::vector<uint8_t> b = Written();
    AppendChunk(b, 32, true);
    // The chunk claims 24 + 32 = 56 bytes but only 44 of them lie inside the declared length. Here
    // real data is cut off and not just padding, so the file is refused although the bytes are
    // there.
    SetDeclared(b, b.size() - 12);   // the chunk ends 12 bytes past the declared length
    EXPECT_EQ(ReadBytes(b), NK_E_FAIL);
}

// A media bin tree nested 64 bins deep (two lists a level) is within what the reader follows; its
// records are empty, so the tree is dropped whole, the project read, and the reader says so.
TEST_F(ReadingRulesTest, DeepMediaBinTreesRead)
{
    static const GUID kListId = {0x7473696C, 0x912F, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
    // Builds the 24 bytes that start a chunk. The size passed in has to cover these 24 bytes as
    // well as what follows.
    auto header = [](const GUID& id, uint64_t size) {
        std::vector<uint8_t> h(reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 16);
        h.insert(h.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 8);
        return h;
    };
    auto list = [&](const GUID& type, const std::vector<uint8_t>& content) {
        // A list's header is 40 bytes, the 24 of a chunk and 16 for its type, so an empty list has
        // size 40.
        std::vector<uint8_t> l = header(kListId, 40 + content.size());
        l.insert(l.end(), reinterpret_cast<const uint8_t*>(&type), reinterpret_cast<const uint8_t*>(&type) + 16);
        l.insert(l.end(), content.begin(), content.end());
        return l;
    };
    std::vector<uint8_t> tree;
    // Built from the inside out: each turn wraps the tree so far in an item list and a bins list,
    // adding 24 + 40 + 40 = 104 bytes. After 64 turns that is 6,656 bytes and 128 nested lists.
    // The sizes stay multiples of 8, so no padding is needed.
    for (int level = 0; level < 64; ++level) {
        std::vector<uint8_t> item = header(CHUNKID_BIN_ITEM, 24);
        item.insert(item.end(), tree.begin(), tree.end());
        tree = list(CHUNKID_BINS_LIST, list(CHUNKID_BIN_ITEM_LIST, item));
    }
    std::vector<uint8_t> b = Written();
    b.insert(b.end(), tree.begin(), tree.end());
    SetDeclared(b, b.size());
    std::string got;
    // A success code that still tells of a loss: the bins are gone but the rest of the project
    // equals what was saved. Callers that compare with NK_S_OK alone would take this for a
    // failure.
    EXPECT_EQ(ReadBytes(b, &got), NK_S_FEATURESDROPPED);
    EXPECT_EQ(got, expected);
}

TEST_F(ReadingRulesTest, SettingsAreReadFirstWherever)
{
    std::vector<uint8_t> b = Written();
    WalkResult walk = WalkFile(b);
    ASSERT_TRUE(walk.ok);
    // Move the settings chunk behind the media list.
    const Chunk& settings = walk.top[0];
    const Chunk& media = walk.top[1];
    // Whole chunks are moved with their padding, so both lengths are rounded up to 8; otherwise
    // the chunks behind them would start at odd places.
    uint64_t sLen = (settings.size + 7) & ~7ull, mLen = (media.size + 7) & ~7ull;
    std::vector<uint8_t> moved(b.begin(), b.begin() + 40);
    moved.insert(moved.end(), b.begin() + media.offset, b.begin() + media.offset + mLen);
    moved.insert(moved.end(), b.begin() + settings.offset, b.begin() + settings.offset + sLen);
    moved.insert(moved.end(), b.begin() + media.offset + mLen, b.end());
    // Nothing was added or lost, so the length in the file header still holds and is not set
    // again.
    ASSERT_EQ(moved.size(), b.size());
    std::string got;
    EXPECT_EQ(ReadBytes(moved, &got), NK_S_OK);
    EXPECT_EQ(got, expected);
    // Without a settings chunk the file does not read.
    std::vector<uint8_t> none(b.begin(), b.begin() + 40);
    none.insert(none.end(), b.begin() + media.offset, b.end());
    // The file is shorter by the settings chunk, so its declared length is corrected; the load
    // then fails for want of settings and not because of a wrong length.
    SetDeclared(none, none.size());
    EXPECT_TRUE(NK_FAILED(ReadBytes(none)));
}

TEST_F(ReadingRulesTest, FormTypes)
{
    std::vector<uint8_t> b = Written();
    struct Case {
        GUID form;
        NKRESULT result;
        bool foreign;
    };
    const GUID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    const Case cases[] = {{CHUNKID_FORM_PROJECT, NK_S_OK, false},
                          {CHUNKID_FORM_FOREIGN1, NK_S_OK, true},
                          {CHUNKID_FORM_FOREIGN2, NK_S_OK, true},
                          {other, NK_E_BADDATA, false}};
    for (const Case& c : cases) {
        // The form type at byte 24 is the only thing changed, and it is overwritten on every turn,
        // so the cases do not affect one another.
        memcpy(&b[24], &c.form, 16);
        std::wstring path = dir.Path(L"form.tov");
        fixtures::WriteBytes(path, b);
        tPROJECT* loaded = nullptr;
        EXPECT_EQ(Load(path, &loaded), c.result) << GuidName(c.form);
        // The loaded project is read even for the refused form, so this relies on Load handing
        // back a project together with the error.
        EXPECT_EQ(c.foreign ? 1 : 0, loaded->bForeignFile);
        if (c.foreign) {
            // Saved again, it is a project of our own; the flag word travels, the foreign flag does not.
            loaded->dwFlags |= PRJF_RECORDFOLDERCHANGED;
            std::wstring again = dir.Path(L"again.tov");
            EXPECT_EQ(Save(loaded, again), NK_S_OK);
            tPROJECT* reread = nullptr;
            EXPECT_EQ(Load(again, &reread), NK_S_OK);
            EXPECT_EQ(0, reread->bForeignFile);
            // The whole flag word is compared, not just the bit: nothing about the foreign origin
            // may have been stored in it.
            EXPECT_EQ(static_cast<uint32_t>(PRJF_RECORDFOLDERCHANGED), reread->dwFlags);
            Project_Destroy(reread);
        }
        Project_Destroy(loaded);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        uint64_t size = 0;
        int32_t foreign = -1;
        EXPECT_EQ(ProjectFile_CheckFileId(h, &size, &foreign) != 0, c.result == NK_S_OK);
        // This gives 0 only for the program's own form. An unknown form counts with the foreign
        // ones here, although the check above does not accept it as a project file.
        EXPECT_EQ(ProjectFile_IsOlderOrForeign(h), c.result == NK_S_OK && !c.foreign ? 0 : 1);
        CloseHandle(h);
    }
}

TEST_F(ReadingRulesTest, TruncatedFilesFailCleanly)
{
    std::vector<uint8_t> b = Written();
    // Cut at every 97th byte: the header claims more than the file has.
    for (size_t cut = 0; cut < b.size(); cut += 97) {
        std::vector<uint8_t> t(b.begin(), b.begin() + cut);
        NKRESULT hr = ReadBytes(t);
        EXPECT_TRUE(hr == NK_E_BADDATA || hr == NK_E_FAIL) << "cut at " << cut << ": " << std::hex << hr;
    }
}

TEST_F(ReadingRulesTest, CancelStopsReadingAndWriting)
{
    tPROJECT* project = MakeProject();
    std::wstring path = dir.Path(L"c.tov");
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CFileHandleStream* s = FileStream_Construct(nullptr);
    FileStream_SetHandle(s, h);
    // The flag is already set when the work starts, so the writer must look at it before it
    // finishes even a small project.
    LONG flags = 1;
    tPROJFILEJOB job = {};
    job.pFlags = &flags;
    EXPECT_EQ(ProjectFile_Write(h, FileStream_AsIStream(s), project, 0, &job), NK_E_CANCELLED);
    // No job is passed, so nothing can cancel this call; the value 3 in the fourth argument is
    // what is refused.
    EXPECT_EQ(ProjectFile_Write(h, FileStream_AsIStream(s), project, 3, nullptr), NK_E_INVALIDARG);
    FileStream_AsIStream(s)->Release();
    // The handle was opened without sharing, so it must be closed before Save can open the same
    // path.
    CloseHandle(h);
    // Saved without the job, so the file is whole and the load below can only be stopped by the
    // flag.
    ASSERT_EQ(Save(project, path), NK_S_OK);
    tPROJECT* loaded = nullptr;
    EXPECT_EQ(Load(path, &loaded, nullptr, nullptr, &job), NK_E_CANCELLED);
    Project_Destroy(loaded);
    Project_Destroy(project);
}

TEST_F(ProjectFileTest, BufferedWritesAreReportedAndLeaveTheHandleAtTheEnd)
{
    tPROJECT* project = MakeProject();
    const std::string expected = Describe(project);
    std::wstring path = dir.Path(L"buffered.tov");
    ASSERT_EQ(Save(project, path), NK_S_OK);
    // The bytes of an ordinary save, used three times below: as what the failed write must leave,
    // as the length after a plain write, and as the content of the last file.
    const std::vector<uint8_t> reference = fixtures::ReadBytes(path);

    // A handle that cannot write: the whole file fits the buffer, so the failure shows when the
    // buffer is written at the end, and is reported all the same.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    CFileHandleStream* s = FileStream_Construct(nullptr);
    FileStream_SetHandle(s, h);
    EXPECT_EQ(ProjectFile_Write(h, FileStream_AsIStream(s), project, 0, nullptr), NK_E_WRITEFAILED);
    FileStream_AsIStream(s)->Release();
    CloseHandle(h);
    EXPECT_EQ(fixtures::ReadBytes(path), reference) << "the file is as it was";

    // On a plain handle the writer leaves it after the file; on the caller's own buffered file
    // the same bytes result and the buffered file stays the caller's.
    std::wstring other = dir.Path(L"own.tov");
    h = CreateFileW(other.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    s = FileStream_Construct(nullptr);
    FileStream_SetHandle(s, h);
    ASSERT_EQ(ProjectFile_Write(h, FileStream_AsIStream(s), project, 0, nullptr), NK_S_OK);
    LARGE_INTEGER zero = {}, at = {};
    // Moving by zero from the current place only reports where the handle stands.
    SetFilePointerEx(h, zero, &at, FILE_CURRENT);
    EXPECT_EQ(static_cast<size_t>(at.QuadPart), reference.size());
    SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
    // The file is emptied between the two writes, so the bytes compared at the end can only come
    // from the write through the buffer.
    SetEndOfFile(h);
    HANDLE buffered = NkFile_Attach(h, 4096);
    ASSERT_NE(buffered, nullptr);
    // The stream is pointed at the buffered handle as well, as the writer gets both a handle and a
    // stream and they have to stand for the same file.
    FileStream_SetHandle(s, buffered);
    ASSERT_EQ(ProjectFile_Write(buffered, FileStream_AsIStream(s), project, 0, nullptr), NK_S_OK);
    EXPECT_TRUE(NkFile_IsBuffered(buffered));
    // The write leaves the position behind the file, so it goes back to the start before the read;
    // the read then works through the same buffer, with data that may not be on disk yet.
    ASSERT_EQ(NkFile_Seek(buffered, 0), NK_S_OK);
    tPROJECT* loaded = NewEmptyProject();
    // The file is read directly and not through the Load helper, so the project is given its path
    // here.
    Project_SetPathName(loaded, other.c_str());
    EXPECT_EQ(ProjectFile_Read(buffered, FileStream_AsIStream(s), loaded, nullptr, nullptr, nullptr), NK_S_OK);
    EXPECT_EQ(Describe(loaded), expected);
    Project_Destroy(loaded);
    // Detaching writes out what the buffer still holds and reports a failure to do so; it has to
    // come before the handle is closed.
    EXPECT_EQ(NkFile_Detach(buffered), NK_S_OK);
    FileStream_AsIStream(s)->Release();
    CloseHandle(h);
    EXPECT_EQ(fixtures::ReadBytes(other), reference);
    Project_Destroy(project);
}

TEST_F(ProjectFileTest, MediaMovedWithTheProjectAreFoundBesideIt)
{
    tPROJECT* p = Project_Create();
    tMEDIA* a = OpenMedia(p, dir.Path(L"a.wav"));
    tMEDIA* b = OpenMedia(p, dir.Path(L"b.wav"));
    // The subclip is cut from a.wav, the file that will move, so its path is right after the load
    // only if the new place of the parent is written into it.
    std::wstring subPath = L"META:\\SubClip\\{" + dir.Path(L"a.wav") + L"} (1)[0][5000000][0]";
    tMEDIA* sub = OpenMedia(p, subPath, MEDIAPOOL_FINDOPEN_KEEPOFFLINE);
    ASSERT_TRUE(a && b && sub);
    tTRACK* t = AddTrack(p, TRACKTYPE_AUDIO, L"T");
    AddTake(p, AddEvent(p, t, 0, 5000000, L"a"), a, 0, 5000000, nullptr, 1);
    AddTake(p, AddEvent(p, t, 6000000, 5000000, L"b"), b, 0, 5000000, nullptr, 1);
    AddTake(p, AddEvent(p, t, 12000000, 5000000, L"sub"), sub, 0, 5000000, nullptr, 1);
    ASSERT_EQ(Save(p, dir.Path(L"p.tov")), NK_S_OK);
    Project_Destroy(p);
    // Media no longer in use leave the application's pool before the files are moved, so the load
    // below has to find them on disk again.
    MediaPool_RemoveUnused(MediaPool_GetAppPool());

    // The project and a.wav go to another folder; b.wav stays where it was.
    std::wstring folder = dir.Path(L"moved");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring movedA = folder + L"\\a.wav", movedProject = folder + L"\\p.tov";
    // Only the folder of the project file and of a.wav changes. The saved records still name the
    // old paths, so b.wav is found where its record says and a.wav beside the project.
    ASSERT_TRUE(MoveFileW(dir.Path(L"a.wav").c_str(), movedA.c_str()));
    ASSERT_TRUE(MoveFileW(dir.Path(L"p.tov").c_str(), movedProject.c_str()));

    tPROJECT* loaded = nullptr;
    tPROJFILEJOB job = {};
    ASSERT_EQ(Load(movedProject, &loaded, nullptr, nullptr, &job), NK_S_OK);
    EXPECT_EQ(job.bMissingMedia, 0);
    tMEDIA* found = nullptr;
    EXPECT_EQ(MediaPool_Find(&loaded->mediaPool, movedA.c_str(), &found), NK_S_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->dwFlags & MEDIAF_OFFLINE);
    EXPECT_EQ(MediaPool_Find(&loaded->mediaPool, dir.Path(L"b.wav").c_str(), &found), NK_S_OK);
    EXPECT_FALSE(found->dwFlags & MEDIAF_OFFLINE);
    // The subclip follows its parent.
    std::wstring movedSub = L"META:\\SubClip\\{" + movedA + L"} (1)[0][5000000][0]";
    EXPECT_EQ(MediaPool_Find(&loaded->mediaPool, movedSub.c_str(), &found), NK_S_OK);
    // The old path must be gone from the pool; if it stayed beside the new one, the project would
    // hold the same media twice.
    EXPECT_EQ(MediaPool_Find(&loaded->mediaPool, dir.Path(L"a.wav").c_str(), &found), NK_E_NOTFOUND);
    // Every take found its media.
    tTRACK* lt = *static_cast<tTRACK**>(NkList_GetItemAddress(loaded->pTracks, 0));
    ASSERT_EQ(Track_GetEventCount(lt), 3);
    for (int32_t i = 0; i < 3; ++i) {
        // A take without media would still load, so each one is checked: takes must be joined to
        // the media at its new path, not looked up by the path in the file.
        tTAKE* take = Event_GetTake(Track_GetEvent(lt, i), 0);
        ASSERT_NE(take, nullptr) << i;
        EXPECT_NE(take->pMedia, nullptr) << i;
    }
    Project_Destroy(loaded);
}

} // namespace

namespace {

// The project file's bus list: what a damaged or older list leaves of the routing. Each case
// replaces the saved file's bus list (its last chunk) by one made of these sub-chunks.
class BusListTest : public PersistTest {
protected:
    // One chunk of the list: the body is given without header or padding, which FileWith adds. A
    // body can therefore be damaged by its own offsets.
    struct Sub {
        GUID id;
        std::vector<uint8_t> body;
    };

    // The routing record of a block as the project file writes it.
    std::vector<uint8_t> PropsBody(const tAUDIOPROPS& a)
    {
        // A throwaway project carries the values, because the writer takes a project and not a
        // bare block. The fields are copied one by one, so the rest of its audio block keeps the
        // defaults.
        tPROJECT* p = Project_Create();
        p->audio.nMasterMode = a.nMasterMode;
        p->audio.dwMasterChannels = a.dwMasterChannels;
        p->audio.nBusCount = a.nBusCount;
        std::memcpy(p->audio.aBusRouting, a.aBusRouting, sizeof a.aBusRouting);
        p->audio.nDriverModel = a.nDriverModel;
        p->audio.dwSampleRate = a.dwSampleRate;
        PFNCHUNKWRITE writer = nullptr;
        PFNCHUNKREAD reader = nullptr;
        // The writer is looked up by chunk id and called directly, which gives the body alone,
        // without the 24-byte header a save would put before it.
        ProjectFile_GetChunk(&CHUNKID_BUS_ROUTING, &writer, &reader);
        IStream* s = ByteStream_Create();
        EXPECT_EQ(writer(p, nullptr, s), NK_S_OK);
        uint32_t n = 0;
        const uint8_t* d = ByteStream_Data(s, &n);
        // The bytes belong to the stream, so they are copied before it is released.
        std::vector<uint8_t> body(d, d + n);
        s->Release();
        Project_Destroy(p);
        return body;
    }

    // Saves an empty project and puts the list in place of its own bus list.
    std::wstring FileWith(const std::vector<Sub>& subs)
    {
        tPROJECT* p = Project_Create();
        std::wstring path = dir.Path(L"buses.tov");
        EXPECT_EQ(Save(p, path), NK_S_OK);
        Project_Destroy(p);
        std::vector<uint8_t> b = fixtures::ReadBytes(path);
        WalkResult walk = WalkFile(b);
        EXPECT_TRUE(walk.ok && walk.top.size() == 2);
        // The bus list is the second and last chunk of an empty project, so cutting the file at
        // its offset removes it and nothing else.
        b.resize(static_cast<size_t>(walk.top[1].offset));
        const GUID kList = {0x7473696C, 0x912F, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
        // The 40 header bytes are the list id, the size at 16 and the type at 24. The size stays 0
        // until the sub-chunks are in and the total is known.
        std::vector<uint8_t> list(40, 0);
        std::memcpy(&list[0], &kList, 16);
        std::memcpy(&list[24], &CHUNKID_BUSES_LIST, 16);
        for (const Sub& s : subs) {
            std::vector<uint8_t> h(24, 0);
            uint64_t size = 24 + s.body.size();
            std::memcpy(&h[0], &s.id, 16);
            std::memcpy(&h[16], &size, 8);
            list.insert(list.end(), h.begin(), h.end());
            list.insert(list.end(), s.body.begin(), s.body.end());
            // Padding goes in after the size was taken from the body, so it is not counted there;
            // a 152-byte body gives 176 bytes and needs none.
            list.resize((list.size() + 7) & ~size_t(7), 0);
        }
        uint64_t listSize = list.size();
        std::memcpy(&list[16], &listSize, 8);
        b.insert(b.end(), list.begin(), list.end());
        uint64_t total = b.size();
        // The file length is corrected last, when the new list is in place, so the reader sees a
        // well-formed file around whatever the list holds.
        std::memcpy(&b[16], &total, 8);
        fixtures::WriteBytes(path, b);
        return path;
    }
};

TEST_F(BusListTest, DamagedAndOlderListsLeaveTheProjectOpenAndSayWhatWasDropped)
{
    tAUDIOPROPS good = {};
    good.nMasterMode = 2;
    good.dwMasterChannels = 6;
    good.nBusCount = 3;
    // Buses start out routed to the master, and only bus B differs, so a port route that was
    // dropped can be told from one that was kept.
    for (int32_t& v : good.aBusRouting)
        v = BUSROUTE_MASTER;
    good.aBusRouting[1] = 1;   // bus B to port 1
    good.nDriverModel = g_Prefs.mixerDriverModel;
    good.dwSampleRate = 96000;
    const std::vector<uint8_t> props = PropsBody(good);
    tAUDIOPROPS otherDevice = good;
    // The port belongs to the device it was chosen for: with another driver model in the record,
    // the bus count and rate are kept but bus B must go to the master.
    otherDevice.nDriverModel = g_Prefs.mixerDriverModel + 5;
    std::vector<uint8_t> version3 = props;
    // Only the low byte of the version word changes; the rest of the record stays good, so the
    // version alone makes the reader drop it.
    version3[0] = 3;
    std::vector<uint8_t> manyBuses = props;
    // This is the low byte of the bus count, raised from 3 to 40. Buses are named by letters, so
    // the count is out of range, and the whole routing record is refused rather than cut to fit.
    manyBuses[552] = 40;
    std::vector<uint8_t> badStrip(152, 0);
    badStrip[0] = 100;   // a header shorter than any

    // The numbers tell the outcomes apart: 3 buses and a rate of 96000 come from the record, 0
    // buses and the preferred rate mean it was not used. The oldest layout and an empty list are
    // passed over without a note, while damage is noted.
    struct {
        const char* what;
        std::vector<Sub> list;
        int32_t buses;        // what the block holds after reading
        int32_t busB;         // bus B's routing
        uint32_t rate;
        bool unkept;          // noted for the warning on opening
    } const cases[] = {
        {"the routing alone", {{CHUNKID_BUS_ROUTING, props}}, 3, 1, 96000, false},
        {"another device routes to the master", {{CHUNKID_BUS_ROUTING, PropsBody(otherDevice)}}, 3, BUSROUTE_MASTER,
         96000, false},
        {"a damaged strip keeps the routing", {{CHUNKID_BUS_ROUTING, props}, {CHUNKID_BUS_STRIP, badStrip}}, 3, 1,
         96000, true},
        {"a routing record of another version", {{CHUNKID_BUS_ROUTING, version3}}, 0, BUSROUTE_MASTER,
         g_Prefs.projectSampleRate, true},
        {"more buses than there are letters", {{CHUNKID_BUS_ROUTING, manyBuses}}, 0, BUSROUTE_MASTER,
         g_Prefs.projectSampleRate, true},
        {"the oldest layout", {{CHUNKID_BUS_OLDPROPS, props}}, 0, BUSROUTE_MASTER, g_Prefs.projectSampleRate, false},
        {"an empty list", {}, 0, BUSROUTE_MASTER, g_Prefs.projectSampleRate, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring path = FileWith(c.list);
        tPROJECT* loaded = nullptr;
        // Any success code will do, since a load that dropped something may also succeed with a
        // code other than NK_S_OK. A damaged bus list must not keep the project from opening.
        EXPECT_TRUE(NK_SUCCEEDED(Load(path, &loaded)));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->audio.nBusCount, c.buses);
        EXPECT_EQ(loaded->audio.aBusRouting[1], c.busB);
        EXPECT_EQ(loaded->audio.dwSampleRate, c.rate);
        EXPECT_EQ((loaded->dwUnkept & PRJUNKEPT_BUSES) != 0, c.unkept);
        // No strip records wait for the engine: none was read whole.
        EXPECT_EQ(loaded->audio.pSavedStrips, nullptr);
        Project_Destroy(loaded);
    }
}

// A bus list of the older layout: its routing record and strip records are read into the block
// and the saved strips; its device becomes the preferred one with the default ports.
TEST_F(BusListTest, ALegacyListKeepsItsRoutingAndStrips)
{
    // These helpers take the value by copy and append its bytes as they lie in memory, so the
    // records come out little-endian and packed, without gaps between fields.
    auto put32 = [](std::vector<uint8_t>& b, uint32_t v) {
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    };
    auto putD = [](std::vector<uint8_t>& b, double v) {
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 8);
    };
    auto putText = [&](std::vector<uint8_t>& b, const wchar_t* t) {
        // The length is written in characters and the terminator is left out, unlike the texts in
        // project file records: "Drums" takes 4 + 10 = 14 bytes.
        const uint32_t n = static_cast<uint32_t>(wcslen(t));
        put32(b, n);
        b.insert(b.end(), reinterpret_cast<const uint8_t*>(t), reinterpret_cast<const uint8_t*>(t) + n * 2);
    };
    // Version 4, its byte count, the 556-byte block, then the master's, two buses' and the
    // preview's outputs.
    std::vector<uint8_t> props;
    put32(props, 4);
    // The byte count covers the 556-byte block and the four outputs of 4 bytes behind it, but not
    // the version and the count themselves.
    put32(props, 556 + 16);
    std::vector<uint8_t> block(556, 0);
    // Pairs of byte offset and value for the block, which is zero elsewhere. The mode at 0 and the
    // rate at 548 come back in the checks below, and the driver model is the preferred one.
    const uint32_t fields[][2] = {{0, 1}, {4, static_cast<uint32_t>(g_Prefs.mixerDriverModel)}, {536, 3}, {540, 0},
                                  {544, 0}, {548, 48000}, {552, 24}};
    for (const auto& f : fields)
        std::memcpy(&block[f[0]], &f[1], 4);
    props.insert(props.end(), block.begin(), block.end());
    put32(props, 1);
    put32(props, BUSROUTE_MASTER);
    put32(props, 1);   // bus B to port 1
    put32(props, 1);
    // A bus strip: kind 4 with its flag, routing, texts, number 2, nothing to skip, levels, inputs,
    // switches, no graph.
    auto strip = [&](uint32_t version, uint64_t graphBytes) {
        // The record is built apart from its head because the head needs its length. Without a
        // graph that is 116 bytes: 12 for the first three words, 40 for the texts, 8 for two
        // words, 32 for four numbers, 12 for the switches and 12 for the graph's flag and size.
        std::vector<uint8_t> r;
        put32(r, 4);
        put32(r, 1);
        put32(r, BUSROUTE_MASTER);
        putText(r, L"Master");
        putText(r, L"Drums");
        putText(r, L"kit");
        put32(r, 2);
        put32(r, 0);
        putD(r, 0.5);
        putD(r, 0.25);
        putD(r, 1.0);
        putD(r, 1.0);
        put32(r, 0);
        // Only the second of the three switches is on, and it has to come back as the mute.
        put32(r, 1);
        put32(r, 0);
        // The flag and the 8-byte size have to agree with the filler behind them: with 12 graph
        // bytes the record grows from 116 to 128.
        put32(r, graphBytes ? 1 : 0);
        r.insert(r.end(), reinterpret_cast<uint8_t*>(&graphBytes), reinterpret_cast<uint8_t*>(&graphBytes) + 8);
        r.resize(r.size() + static_cast<size_t>(graphBytes), 0x5A);
        std::vector<uint8_t> b;
        put32(b, version);
        put32(b, static_cast<uint32_t>(r.size()));
        b.insert(b.end(), r.begin(), r.end());
        return b;
    };
    // An effect graph cannot be carried over, so the strip is kept and the loss noted. A strip of
    // an unknown version is dropped and noted too, but the routing read before it stays; the
    // checks on the routing are therefore the same for the three cases.
    struct {
        const char* what;
        std::vector<uint8_t> strip;
        bool strips;      // strip records wait for the engine
        bool unkept;
    } const cases[] = {
        {"a strip", strip(1, 0), true, false},
        {"a strip with an old effect graph", strip(1, 12), true, true},
        {"a strip of another version drops the strips only", strip(2, 0), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring path = FileWith({{CHUNKID_BUS_LEGACYPROPS, props}, {CHUNKID_BUS_LEGACYSTRIP, c.strip}});
        tPROJECT* loaded = nullptr;
        ASSERT_TRUE(NK_SUCCEEDED(Load(path, &loaded)));
        ASSERT_NE(loaded, nullptr);
        const tAUDIOPROPS& a = loaded->audio;
        EXPECT_EQ(2, a.nBusCount);
        EXPECT_EQ(1, a.nMasterMode);
        EXPECT_EQ(48000u, a.dwSampleRate);
        EXPECT_EQ(BUSROUTE_MASTER, a.aBusRouting[0]);
        // The file gave bus B port 1. Only routes to the master are taken over as they are; a port
        // is replaced by the preferred master port, and so is the preview's output.
        EXPECT_EQ(g_Prefs.defaultMasterPort, a.aBusRouting[1]) << "a bus that fed a port feeds the master port";
        EXPECT_EQ(g_Prefs.defaultMasterPort, a.nPreviewOutput);
        EXPECT_EQ(c.unkept, (loaded->dwUnkept & PRJUNKEPT_BUSES) != 0);
        // Asserted, because the block below is skipped when there are no strips, and a strip that
        // got lost would otherwise pass unseen.
        ASSERT_EQ(c.strips, a.pSavedStrips != nullptr);
        if (a.pSavedStrips) {
            LARGE_INTEGER zero = {};
            // The saved strips are one stream with one position, so it is rewound first. It starts
            // with the number of strips, and the strip states follow.
            a.pSavedStrips->Seek(zero, STREAM_SEEK_SET, nullptr);
            uint32_t count = 0;
            ULONG got = 0;
            a.pSavedStrips->Read(&count, 4, &got);
            EXPECT_EQ(1u, count);
            tBUSSTRIPSTATE st;
            // The old strip comes back in the current form: number 2 becomes the index, the second
            // text the name, the third the label, and the first two of the four numbers the
            // levels.
            ASSERT_EQ(NK_S_OK, BusStripState_Read(a.pSavedStrips, &st));
            EXPECT_EQ(STRIPKIND_BUS, st.nKind);
            EXPECT_EQ(2, st.nIndex);
            EXPECT_EQ(BUSROUTE_MASTER, st.nRouting);
            EXPECT_STREQ(L"Drums", st.szName);
            EXPECT_STREQ(L"kit", st.szLabel);
            EXPECT_EQ(0.5, st.adLevel[0]);
            EXPECT_EQ(0.25, st.adLevel[1]);
            EXPECT_EQ(1, st.bMute);
            BusStripState_Clear(&st);
        }
        Project_Destroy(loaded);
    }
}

} // namespace

namespace persisttest {
namespace {

// Adds nothing to the base fixture; it only gives the disc test a group name of its own.
class CdLayoutFileTest : public PersistTest {};

// The disc's tracks are written on whole sectors: a mark 100 samples past a sector boundary goes
// down to it, one 294 past goes up; both read back to exactly those samples.
TEST_F(CdLayoutFileTest, CdMarksAreSavedOnWholeSectors)
{
    tPROJECT* project = NewEmptyProject();
    ASSERT_NE(nullptr, project);
    // Turns samples into 100 ns units, rounded, plus one unit, so that the rounding down in the
    // way back cannot lose a sample. For 588 samples the time is 133,333.3: 133,334 gives 588
    // again, but 133,333 would give 587.
    auto at = [](int64_t samples) { return static_cast<int64_t>(static_cast<double>(samples) / 44100.0 * 1e7 + 0.5) + 1; };
    _nkmarker* down = nullptr;
    _nkmarker* up = nullptr;
    // A sector is 588 samples, 1/75 of a second at 44,100. The mark at 58,900 is 100 past sector
    // 100 and goes down to 58,800. The length is already 50 whole sectors; the extra unit is taken
    // off again because it is meant for positions.
    ASSERT_EQ(NK_S_OK, MarkerList_Insert(project->pCdTracks, at(588 * 100 + 100), at(588 * 50) - 1, 0, L"One", nullptr, &down));
    // 294 is exactly half a sector, so this tests the tie: 176,694 has to go up to sector 301, at
    // 176,988.
    ASSERT_EQ(NK_S_OK, MarkerList_Insert(project->pCdTracks, at(588 * 300 + 294), 0, 0, L"Two", nullptr, &up));
    const std::wstring path = dir.Path(L"cd.tov");
    ASSERT_EQ(NK_S_OK, Save(project, path));
    tPROJECT* back = nullptr;
    ASSERT_EQ(NK_S_OK, Load(path, &back));
    ASSERT_EQ(2, back->pCdTracks->nCount);
    // The same conversion backwards in whole numbers, 44,100 / 10,000,000 shortened to 441 /
    // 100,000. It rounds down, so a mark stored even one unit too early would show as the sample
    // before.
    auto sample = [](int64_t t) { return t * 441 / 100000; };
    EXPECT_EQ(588 * 100, sample(static_cast<_nkmarker**>(back->pCdTracks->pItems)[0]->nPosition));
    EXPECT_EQ(588 * 301, sample(static_cast<_nkmarker**>(back->pCdTracks->pItems)[1]->nPosition));
    EXPECT_EQ(588 * 50, sample(static_cast<_nkmarker**>(back->pCdTracks->pItems)[0]->nLength));
    Project_Destroy(back);
    Project_Destroy(project);
}

} // namespace
} // namespace persisttest
