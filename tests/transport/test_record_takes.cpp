// What a recording gives the timeline: blocks handed to the record callback as the engine would
// (in the record clock), then the recording ended. Loop recording gives one take per pass with the
// passes as regions in the file; take mode fills the selected events; a punch-in records only its
// range, and blocks that came before it only as far as the pre-roll keeps them.
#include "transport_fixture.h"

#include <string.h>

#include <string>
#include <vector>

#include "audio/record/record_file.h"
#include "audio/record/recorder.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "project.h"
#include "track.h"
#include "transport/transport.h"

using namespace transporttest;

namespace {

constexpr int64_t kSecond = 10000000;
constexpr int32_t kRate = 48000;
constexpr int32_t kFrames = 480;   // one engine block

uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

int64_t Frames(int64_t time) { return time * kRate / kSecond; }

// 16-bit stereo: a frame's samples name its record clock, so the file shows where each frame came from.
void SampleAt(int64_t clock, uint8_t* frame)
{
    const uint32_t v = static_cast<uint32_t>(clock);
    frame[0] = static_cast<uint8_t>(v);
    frame[1] = static_cast<uint8_t>(v >> 8);
    frame[2] = static_cast<uint8_t>(v >> 16);
    frame[3] = static_cast<uint8_t>(v >> 24);
}

int64_t ClockIn(const uint8_t* frame) { return static_cast<int64_t>(Get32(frame)); }

struct tREGIONREAD {
    uint32_t start, length;
    std::string name;
};

// The regions of a RIFF/WAVE file: cue points with their labels and lengths.
std::vector<tREGIONREAD> ReadRegions(const std::vector<uint8_t>& file)
{
    std::vector<tREGIONREAD> out;
    size_t at = 12;
    std::vector<uint32_t> ids;
    while (at + 8 <= file.size()) {
        const uint8_t* c = file.data() + at;
        const uint32_t n = Get32(c + 4);
        if (!memcmp(c, "cue ", 4)) {
            const uint32_t count = Get32(c + 8);
            for (uint32_t i = 0; i < count; ++i) {
                ids.push_back(Get32(c + 12 + 24 * i));
                out.push_back({Get32(c + 12 + 24 * i + 20), 0, {}});
            }
        } else if (!memcmp(c, "LIST", 4) && !memcmp(c + 8, "adtl", 4)) {
            size_t sub = at + 12;
            while (sub + 8 <= at + 8 + n) {
                const uint8_t* s = file.data() + sub;
                const uint32_t m = Get32(s + 4);
                for (size_t i = 0; i < ids.size(); ++i) {
                    if (ids[i] != Get32(s + 8))
                        continue;
                    if (!memcmp(s, "labl", 4))
                        out[i].name = reinterpret_cast<const char*>(s + 12);
                    else if (!memcmp(s, "ltxt", 4))
                        out[i].length = Get32(s + 12);
                }
                sub += 8 + m + (m & 1);
            }
        }
        at += 8 + n + (n & 1);
    }
    return out;
}

class RecordTakesTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        // A 16-bit stereo port: the format of the blocks handed to the recorder.
        OpenPcm16Port(0);
        wcscpy(project->szRecordFolder, dir.Root().c_str());
        savedPreRoll = g_Prefs.punchInPrePostBuffer;
        savedPunch = g_Prefs.allowRecordPunchIn;
    }
    void TearDown() override
    {
        g_Prefs.punchInPrePostBuffer = savedPreRoll;
        g_Prefs.allowRecordPunchIn = savedPunch;
        SetLoop(0, 0, 0);
        TransportTest::TearDown();
        NkRecordPort_Close(0);
    }
    tTRACK* ArmedTrack()
    {
        tTRACK* t = AddTrack();
        t->block.audio.nRecordPort = 0;
        EXPECT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
        return t;
    }
    void SetLoop(int64_t start, int64_t length, int32_t on)
    {
        tNKLOOPPOINT l = {};
        l.tStart = start;
        l.tLength = length;
        l.nReserved = -1;
        l.bLoop = l.bLoop2 = on;
        l.nPref = 1;
        transport->SetLoopPoint(&l);
    }
    // The run's format, as the engine tells it before its first block.
    void BeginRun()
    {
        tNKRECORDBLOCK b = Block(0, 0, 0);
        Recorder_RecordCallback(&b, NKREC_FORMAT, 0);
    }
    tNKRECORDBLOCK Block(int64_t clock, int64_t position, int32_t frames)
    {
        tNKRECORDBLOCK b = {};
        b.nInput = 0;
        b.wfx = Pcm16Stereo();
        b.nStartFrame = clock;
        b.nPosition = position;
        b.nFrames = frames;
        b.nBlockFrames = kFrames;
        samples.resize(static_cast<size_t>(frames) * 4 + 4);
        for (int32_t i = 0; i < frames; ++i)
            SampleAt(clock + i, samples.data() + i * 4);
        b.pSamples = samples.data();
        return b;
    }
    // Blocks of the record clock from..to; the timeline position wraps in the loop as the engine's does.
    std::vector<int32_t> Feed(int64_t from, int64_t to, int64_t loopStart = 0, int64_t loopLength = 0)
    {
        std::vector<int32_t> results;
        int64_t position = from;
        for (int64_t clock = from; clock < to; clock += kFrames) {
            const int32_t n = static_cast<int32_t>(to - clock < kFrames ? to - clock : kFrames);
            tNKRECORDBLOCK b = Block(clock, position, n);
            results.push_back(Recorder_RecordCallback(&b, NKREC_DATA, 1));
            position += n;
            if (loopLength && position >= loopStart + loopLength)
                position = loopStart;
            // The writer takes the queue apart on its own; a pause now and then keeps the pool small.
            if (results.size() % 64 == 0)
                Sleep(1);
        }
        return results;
    }
    std::vector<tEVENT*> Events(tTRACK* t)
    {
        std::vector<tEVENT*> out;
        for (int32_t i = 0; t->pEvents && i < t->pEvents->nCount; ++i)
            out.push_back(static_cast<tEVENT**>(t->pEvents->pItems)[i]);
        return out;
    }
    std::vector<tTAKE*> Takes(tEVENT* e)
    {
        std::vector<tTAKE*> out;
        for (int32_t i = 0; i < Event_GetTakeCount(e); ++i)
            out.push_back(Event_GetTake(e, i));
        return out;
    }
    tEVENT* NewEvent(tTRACK* t, int64_t start, int64_t length, uint32_t flags)
    {
        tEVENT* e = nullptr;
        EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, t, start, length));
        e->dwFlags |= flags;
        return e;
    }

    std::vector<uint8_t> samples;
    uint32_t savedPreRoll = 0, savedPunch = 1;
};

} // namespace

// Loop recording: the file runs on through every pass; each pass is a take of the event over the
// loop (or from the start when it began inside the loop), numbered after the file, and a region of
// the file. A take's frames are those recorded at the event's time in its pass.
TEST_F(RecordTakesTest, LoopRecordingGivesOneTakePerPass)
{
    struct tCASE {
        const char* what;
        int64_t start;            // the recording's start
        int64_t fed;              // record clock frames fed from the start
        int64_t eventStart, eventLength;
        std::vector<int64_t> offsets;   // of the takes in the file
    };
    const int64_t LS = kSecond, LL = kSecond / 2;
    const std::vector<tCASE> cases = {
        {"at the loop start, three passes", LS, Frames(3 * LL), LS, LL, {0, LL, 2 * LL}},
        {"before the loop", LS - kSecond / 4, Frames(kSecond / 4 + 2 * LL), LS, LL, {kSecond / 4, kSecond / 4 + LL}},
        {"inside the loop", LS + kSecond / 5, Frames(LL - kSecond / 5 + 2 * LL), LS + kSecond / 5, LL - kSecond / 5,
         {0, LL, 2 * LL}},
        {"a last pass cut short", LS, Frames(2 * LL + LL / 2), LS, LL, {0, LL, 2 * LL}},
    };
    int n = 0;
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        tTRACK* t = ArmedTrack();
        const std::wstring path = Recorder_GetTrackPath(t);
        SetLoop(LS, LL, 1);
        ASSERT_EQ(NK_S_OK, Recorder_Start(project, c.start, -1, 1));
        std::vector<tEVENT*> events = Events(t);
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(c.eventStart, events[0]->nStart);
        EXPECT_EQ(c.eventLength, events[0]->nLength);
        BeginRun();
        const int64_t from = Frames(c.start);
        Feed(from, from + c.fed, LS * kRate / kSecond, Frames(LL));
        ASSERT_EQ(NK_S_OK, Recorder_Finish(project, 0, 0, -1));
        events = Events(t);
        ASSERT_EQ(1u, events.size());
        tEVENT* e = events[0];
        EXPECT_EQ(c.eventStart, e->nStart);
        std::vector<tTAKE*> takes = Takes(e);
        ASSERT_EQ(c.offsets.size(), takes.size());
        const std::vector<uint8_t> file = fixtures::ReadBytes(path);
        ASSERT_GT(file.size(), 512u);
        const uint32_t bytes = Get32(file.data() + 508);
        EXPECT_EQ(static_cast<uint32_t>(c.fed * 4), bytes);
        const std::vector<tREGIONREAD> regions = ReadRegions(file);
        ASSERT_EQ(takes.size(), regions.size());
        const std::wstring base = path.substr(path.rfind(L'\\') + 1, path.size() - path.rfind(L'\\') - 5);
        for (size_t k = 0; k < takes.size(); ++k) {
            EXPECT_EQ(c.offsets[k], takes[k]->nOffset) << "take " << k;
            EXPECT_EQ(base + L" Take " + std::to_wstring(k + 1), std::wstring(takes[k]->pszName));
            EXPECT_EQ(path, std::wstring(takes[k]->pMedia->szPath));
            const int64_t recorded = c.fed * kSecond / kRate;
            EXPECT_EQ(std::min(e->nLength, recorded - c.offsets[k]), takes[k]->nLength) << "take " << k;
            EXPECT_EQ("Record Take " + std::to_string(k + 1), regions[k].name);
            EXPECT_EQ(static_cast<uint32_t>(Frames(c.offsets[k])), regions[k].start);
            EXPECT_EQ(static_cast<uint32_t>(Frames(takes[k]->nLength)), regions[k].length);
            // The take's first frame came from the event's start in pass k.
            const int64_t at = Frames(c.offsets[k]);
            EXPECT_EQ(from + at, ClockIn(file.data() + 512 + at * 4)) << "take " << k;
        }
        // The last take made is the one that plays.
        EXPECT_EQ(takes.back(), e->pActiveTake);
        Recorder_DisarmTrack(t);
        Track_Remove(project, t, 1);
        Project_DestroyRemovedTracks(project);
        ++n;
    }
    EXPECT_EQ(4, n);
}

// Take mode: with an event of an armed track selected, the recording fills the selected events
// under its range instead of making new ones; a locked one stays as it is, an unselected one too,
// and a selected event that reaches past the range is split there, its outer part unfilled.
TEST_F(RecordTakesTest, TakeModeFillsTheSelectedEventsUnderTheRange)
{
    tTRACK* t = ArmedTrack();
    const std::wstring path = Recorder_GetTrackPath(t);
    tEVENT* filled = NewEvent(t, kSecond, kSecond / 2, EVF_SELECTED);
    tEVENT* locked = NewEvent(t, 2 * kSecond, kSecond / 4, EVF_SELECTED | EVF_LOCK);
    tEVENT* other = NewEvent(t, 3 * kSecond, kSecond / 4, 0);
    tEVENT* crossing = NewEvent(t, 3 * kSecond + kSecond / 2, kSecond, EVF_SELECTED);
    const int64_t S = kSecond / 2, E = 4 * kSecond;
    ASSERT_EQ(NK_S_OK, Recorder_Start(project, S, E, 0));
    EXPECT_EQ(5u, Events(t).size()) << "the crossing event was not split at the range's end";
    EXPECT_NE(0u, filled->dwFlags & EVF_RECORDING);
    EXPECT_EQ(0u, locked->dwFlags & EVF_RECORDING);
    EXPECT_EQ(0u, other->dwFlags & EVF_RECORDING);
    BeginRun();
    Feed(Frames(S), Frames(E));
    ASSERT_EQ(NK_S_OK, Recorder_Finish(project, 0, 0, -1));
    std::vector<tEVENT*> events = Events(t);
    ASSERT_EQ(5u, events.size()) << "take mode made an event";
    ASSERT_EQ(1, Event_GetTakeCount(filled));
    EXPECT_EQ(kSecond - S, filled->pActiveTake->nOffset);
    EXPECT_EQ(kSecond / 2, filled->pActiveTake->nLength);
    EXPECT_EQ(0, Event_GetTakeCount(locked));
    EXPECT_EQ(0, Event_GetTakeCount(other));
    ASSERT_EQ(1, Event_GetTakeCount(crossing));
    EXPECT_EQ(E - crossing->nStart, crossing->nLength);
    EXPECT_EQ(crossing->nStart - S, crossing->pActiveTake->nOffset);
    for (tEVENT* e : events) {
        EXPECT_EQ(0u, e->dwFlags & (EVF_RECORDING | EVF_OPENLENGTH | EVF_FROMRECORDING));
        if (e->nStart == E) {
            EXPECT_EQ(0, Event_GetTakeCount(e)) << "the part past the range was filled";
        }
    }
    // The filled event's take plays what was recorded at its time.
    const std::vector<uint8_t> file = fixtures::ReadBytes(path);
    const int64_t at = Frames(filled->pActiveTake->nOffset);
    EXPECT_EQ(Frames(kSecond), ClockIn(file.data() + 512 + at * 4));
}

// A punch-in while playback runs records from its position to its end and no further; blocks that
// came before it are dropped without a pre-roll (their time is silence in the file), and with one
// they fill the start. The tracks are armed again for the next punch-in, into a new file.
TEST_F(RecordTakesTest, APunchInRecordsOnlyItsRange)
{
    struct tCASE {
        uint32_t preRollMs;
        bool silentHead;
    };
    for (const tCASE& c : {tCASE{0, true}, tCASE{50, false}}) {
        SCOPED_TRACE(c.preRollMs);
        g_Prefs.punchInPrePostBuffer = c.preRollMs;
        g_Prefs.allowRecordPunchIn = 1;
        tTRACK* t = ArmedTrack();
        const std::wstring path = Recorder_GetTrackPath(t);
        // Playback runs from 0 with the input monitored: the engine's blocks lead the punch-in by one.
        BeginRun();
        Recorder_NotePlayStart(project, 0);
        const int64_t P = kSecond, E = 2 * kSecond;
        const int64_t p = Frames(P);
        for (int32_t r : Feed(0, p + kFrames))
            EXPECT_EQ(c.preRollMs ? 0 : 1, r);
        ASSERT_EQ(NK_S_OK, Recorder_StartPunch(project, P, E, 0));
        std::vector<tEVENT*> events = Events(t);
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(P, events[0]->nStart);
        EXPECT_EQ(E - P, events[0]->nLength);
        Feed(p + kFrames, Frames(3 * kSecond));
        ASSERT_EQ(NK_S_OK, Recorder_Stop(project, 1, 3 * kSecond));
        EXPECT_FALSE(Recorder_IsRecording());
        const std::vector<uint8_t> file = fixtures::ReadBytes(path);
        ASSERT_GT(file.size(), 512u);
        const uint32_t bytes = Get32(file.data() + 508);
        EXPECT_EQ(static_cast<uint32_t>(Frames(E - P) * 4), bytes) << "not exactly the range";
        for (int64_t i = 0; i < Frames(E - P); i += 97) {
            const int64_t clock = ClockIn(file.data() + 512 + i * 4);
            if (c.silentHead && i < kFrames) {
                EXPECT_EQ(0, clock) << "frame " << i;
            } else {
                ASSERT_EQ(p + i, clock) << "frame " << i;
            }
        }
        events = Events(t);
        ASSERT_EQ(1u, events.size());
        ASSERT_NE(nullptr, events[0]->pActiveTake);
        EXPECT_EQ(0, events[0]->pActiveTake->nOffset);
        EXPECT_EQ(E - P, events[0]->pActiveTake->nLength);
        EXPECT_EQ(0u, events[0]->dwFlags & EVF_SELECTED) << "a punch-out leaves the event unselected";
        // Armed again with a new file; still waiting for a punch-in, so later blocks go nowhere.
        EXPECT_TRUE(Recorder_IsArmed(t));
        EXPECT_NE(path, std::wstring(Recorder_GetTrackPath(t)));
        Feed(Frames(3 * kSecond), Frames(3 * kSecond) + 4 * kFrames);
        Recorder_ClearPlayStart();
        Recorder_DisarmTrack(t);
        events[0]->dwFlags &= ~EVF_SELECTED;
        Track_Remove(project, t, 1);
        Project_DestroyRemovedTracks(project);
    }
}

// A recording is one undo step: undone, the events it filled lose their takes and the event it made
// goes; a track renamed since it was armed records into a file of its new name.
TEST_F(RecordTakesTest, ARecordingIsOneUndoStepAndFollowsTheTrackName)
{
    tTRACK* t = ArmedTrack();
    const std::wstring armedPath = Recorder_GetTrackPath(t);
    ASSERT_EQ(NK_S_OK, Track_SetName(project, t, L"Guitar"));
    tUNDOSTACK* undo = UndoBuffer_GetUndoStack(Project_GetUndoManager(project));
    const uint32_t steps = UndoStack_GetRecordCount(undo);
    ASSERT_EQ(NK_S_OK, Recorder_Start(project, 0, -1, 0));
    const std::wstring path = Recorder_GetTrackPath(t);
    EXPECT_EQ(dir.Root() + L"\\Guitar Recording 1.wav", path);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(armedPath.c_str()));
    BeginRun();
    Feed(0, 10 * kFrames);
    ASSERT_EQ(NK_S_OK, Recorder_Finish(project, 1, 0, -1));
    ASSERT_EQ(1u, Events(t).size());
    EXPECT_STREQ(L"Guitar Recording 1", Events(t)[0]->pActiveTake->pszName);
    EXPECT_EQ(steps + 1, UndoStack_GetRecordCount(undo));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, Events(t).size());
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, Events(t).size());
    EXPECT_NE(nullptr, Events(t)[0]->pActiveTake);
}

// The members of every group, by id; a member that names no event of the project reads as 0.
std::vector<std::vector<uint64_t>> GroupMembers(tPROJECT* p)
{
    std::vector<std::vector<uint64_t>> groups;
    for (int32_t g = 0; g < Project_GetEventGroupCount(p); ++g) {
        const tEVENTGROUP* group = Project_GetEventGroup(p, g);
        std::vector<uint64_t> ids;
        for (int32_t i = 0; group && group->pMembers && i < group->pMembers->nCount; ++i) {
            const uint64_t id = *static_cast<const uint64_t*>(NkList_GetItemAddress(group->pMembers, i));
            ids.push_back(EventGroup_FindEventById(p, nullptr, id) ? id : 0);
        }
        groups.push_back(ids);
    }
    return groups;
}

// A punch-in over a selected event of a group splits it at the punch's edges; the new parts join
// the group, and the recording's undo step takes them out of it again: after Undo every group
// names only events that exist, and the saved file reads back with the same groups.
TEST_F(RecordTakesTest, UndoOfAPunchInOverAGroupLeavesTheGroupAsItWas)
{
    g_Prefs.punchInPrePostBuffer = 0;
    g_Prefs.allowRecordPunchIn = 1;
    tTRACK* t = ArmedTrack();
    tEVENT* crossing = NewEvent(t, kSecond / 2, 2 * kSecond, EVF_SELECTED);
    tEVENT* mate = NewEvent(t, 4 * kSecond, kSecond, 0);
    tEVENTGROUP* group = nullptr;
    ASSERT_EQ(NK_S_OK, EventGroup_Create(project, 1, &group, nullptr));
    ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(project, group, crossing));
    ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(project, group, mate));
    const auto before = GroupMembers(project);
    ASSERT_EQ(1u, before.size());
    ASSERT_EQ(2u, before[0].size());

    BeginRun();
    Recorder_NotePlayStart(project, 0);
    const int64_t P = kSecond, E = 2 * kSecond;
    Feed(0, Frames(P) + kFrames);
    ASSERT_EQ(NK_S_OK, Recorder_StartPunch(project, P, E, 0));
    ASSERT_EQ(4u, Events(t).size()) << "the punch split the crossing event at both edges";
    Feed(Frames(P) + kFrames, Frames(3 * kSecond));
    ASSERT_EQ(NK_S_OK, Recorder_Stop(project, 1, 3 * kSecond));
    ASSERT_EQ(4u, GroupMembers(project)[0].size()) << "the parts joined the group";

    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(2u, Events(t).size());
    const auto undone = GroupMembers(project);
    EXPECT_EQ(before, undone) << "every member names a live event";
    for (tEVENT* e : Events(t))
        EXPECT_EQ(1, EventGroup_CountMemberships(project, e));

    const std::wstring path = dir.Path(L"grouped.tov");
    ASSERT_EQ(NK_S_OK, Project_WriteFile(project, path.c_str()));
    tPROJECT* read = nullptr;
    uint32_t version = 0;
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(path.c_str(), &read, &version)));
    EXPECT_EQ(before, GroupMembers(read)) << "the file's group names the two events";
    Project_Destroy(read);

    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr));
    const auto redone = GroupMembers(project);
    ASSERT_EQ(1u, redone.size());
    EXPECT_EQ(4u, redone[0].size());
    for (uint64_t id : redone[0])
        EXPECT_NE(0u, id) << "redone, the group names the parts again";
    Recorder_ClearPlayStart();
    Recorder_DisarmTrack(t);
}

// A recording of exactly "Bytes Before Writing RIFF64" is a RIFF/WAVE file; one byte more is a
// Wave64 file that takes the ".w64" name, and its take uses it.
TEST_F(RecordTakesTest, ARecordingPastTheRiffLimitIsAWave64File)
{
    const int64_t saved = g_Prefs.bytesBeforeWritingRIFF64;
    const int64_t bytes = 10 * kFrames * 4;
    for (int64_t limit : {bytes, bytes - 1}) {
        SCOPED_TRACE(limit);
        g_Prefs.bytesBeforeWritingRIFF64 = limit;
        tTRACK* t = ArmedTrack();
        const std::wstring armed = Recorder_GetTrackPath(t);
        ASSERT_EQ(NK_S_OK, Recorder_Start(project, 0, -1, 0));
        BeginRun();
        Feed(0, 10 * kFrames);
        ASSERT_EQ(NK_S_OK, Recorder_Finish(project, 0, 0, -1));
        const bool w64 = limit < bytes;
        const std::wstring path = w64 ? armed.substr(0, armed.size() - 2) + L"64" : armed;
        EXPECT_EQ(w64, GetFileAttributesW(armed.c_str()) == INVALID_FILE_ATTRIBUTES);
        const std::vector<uint8_t> file = fixtures::ReadBytes(path);
        ASSERT_EQ(static_cast<size_t>(512 + bytes), file.size());
        if (w64) {
            EXPECT_EQ(0x66666972u, Get32(file.data()));
            EXPECT_EQ(static_cast<uint32_t>(bytes + 24), Get32(file.data() + 504));
        } else {
            EXPECT_EQ(0, memcmp(file.data(), "RIFF", 4));
            EXPECT_EQ(static_cast<uint32_t>(bytes), Get32(file.data() + 508));
        }
        std::vector<tEVENT*> events = Events(t);
        ASSERT_EQ(1u, events.size());
        ASSERT_NE(nullptr, events[0]->pActiveTake);
        ASSERT_NE(nullptr, events[0]->pActiveTake->pMedia) << "the file did not open";
        EXPECT_EQ(path, std::wstring(events[0]->pActiveTake->pMedia->szPath));
        EXPECT_EQ(10 * kFrames * kSecond / kRate, events[0]->pActiveTake->nLength);
        events[0]->dwFlags &= ~EVF_SELECTED;
        Recorder_DisarmTrack(t);
    }
    g_Prefs.bytesBeforeWritingRIFF64 = saved;
}
