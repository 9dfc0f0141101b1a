// A big project's events read ahead on loader threads: the project they make is the one the
// readers alone make, whatever the file holds and wherever it is damaged.
#include "persist_fixture.h"
#include "segment_lists.h"

#include "include/prefs.h"
#include "model/app_state.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"
#include "model/record_pool.h"
#include "persist/event_load.h"
#include "nkriff.h"

#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

namespace {

using namespace persisttest;

const Chunk* FindList(const std::vector<Chunk>& list, const GUID& type)
{
    for (const Chunk& c : list)
        if (c.isList && IsEqualGUID(c.listType, type))
            return &c;
    return nullptr;
}

// What Describe leaves out of the events: every field the readers set, each take's links and the
// audio properties.
std::string DescribeEvents(tPROJECT* p)
{
    std::ostringstream o;
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = *static_cast<tTRACK**>(NkList_GetItemAddress(p->pTracks, i));
        for (int32_t j = 0; j < Track_GetEventCount(t); ++j) {
            tEVENT* e = Track_GetEvent(t, j);
            o << i << "/" << j << " kind " << e->nKind << " track " << (e->pTrack == t) << " flags " << std::hex
              << e->dwFlags << std::dec << " snap " << e->nSnapOffset << " layer " << e->nLayer << " span "
              << Event_EditEnvelopes(e)->nTimeOffset << "+" << Event_EditEnvelopes(e)->nSpan << " owner " << (Event_EditEnvelopes(e)->pOwner == e)
              << " display " << (e->pDisplay == &e->display) << " fades";
            const uint32_t* f = reinterpret_cast<const uint32_t*>(e->pFades);
            for (size_t k = 0; k < sizeof *e->pFades / 4; ++k)
                o << " " << f[k];
            if (e->nType == TRACKTYPE_AUDIO && e->props.pAudio)
                o << " audio " << e->props.pAudio->nKind << "," << e->props.pAudio->nChannelMode << ","
                  << e->props.pAudio->nStretchPreset;
            if (e->nType == TRACKTYPE_VIDEO && e->props.pVideo) {
                const tVIDEOEVENTPROPS* v = e->props.pVideo;
                o << " video " << v->nKind << "," << v->dwSwitches << "," << v->dSecond << "," << v->dwWord << ","
                  << v->dThird << "," << v->color.r << "," << v->fadeInEnvelopes.nSpan << ","
                  << (v->fadeInEnvelopes.pOwner == e) << (v->pFxChain != nullptr)
                  << (v->pFadeInTransition != nullptr);
            }
            for (int32_t k = 0; k < Event_GetTakeCount(e); ++k) {
                tTAKE* take = Event_GetTake(e, k);
                o << " take " << take->nKind << (take->pEvent == e) << take->bInEvent << take->dwWord;
            }
            o << "\n";
        }
    }
    return o.str();
}

// Pieces smaller than one event are read through the loaders' shared views of stretches of one
// allocation granule: a list's pieces then lie in many stretches, and the threads meet in them.
constexpr uint64_t kSmallPieceBytes = 1024;
constexpr uint64_t kSmallStretchBytes = 65536;

class LoadThreadsTest : public PersistTest {
protected:
    void SetUp() override
    {
        PersistTest::SetUp();
        fixtures::WavSpec stereo;
        stereo.frames = 44100;
        fixtures::WriteWav(dir.Path(L"a.wav"), stereo);
        fixtures::WavSpec mono;
        mono.channels = 1;
        mono.frames = 48000;
        fixtures::WriteWav(dir.Path(L"b.wav"), mono);
    }
    // Saves the project under path and frees it, then walks the file: its bytes, its chunks and
    // the list of its tracks.
    void SaveAndWalk(tPROJECT* built, const std::wstring& path, std::vector<uint8_t>* bytes, WalkResult* walk,
                     const Chunk** trackLists)
    {
        ASSERT_EQ(Save(built, path), NK_S_OK);
        Project_Destroy(built);
        *bytes = fixtures::ReadBytes(path);
        *walk = WalkFile(*bytes);
        ASSERT_TRUE(walk->ok) << walk->error;
        *trackLists = FindList(walk->top, CHUNKID_TRACKS_LIST);
        ASSERT_NE(*trackLists, nullptr);
    }
    void TearDown() override
    {
        CEventListLoader::s_MinBytes = m_minBytes;
        CEventListLoader::s_PieceBytes = m_pieceBytes;
        CEventListLoader::s_StretchBytes = m_stretchBytes;
        CEventListLoader::s_MediaLate = false;
        PersistTest::TearDown();
    }

    // Reads the path with loader threads for any size of file, or with none; the events adopted
    // from them and the change bits the read left.
    NKRESULT LoadWith(bool threads, const std::wstring& path, tPROJECT** out, int32_t* adopted = nullptr,
                      uint32_t* changes = nullptr, tPROJFILEJOB* job = nullptr)
    {
        CEventListLoader::s_MinBytes = threads ? 0 : std::numeric_limits<uint64_t>::max();
        CEventListLoader::s_StretchBytes = CEventListLoader::s_PieceBytes < kSmallPieceBytes ? kSmallStretchBytes
                                                                                             : m_stretchBytes;
        int32_t before = CEventListLoader::s_Adopted;
        g_PendingChanges = 0;
        NKRESULT hr = Load(path, out, nullptr, nullptr, job);
        if (adopted)
            *adopted = CEventListLoader::s_Adopted - before;
        if (changes)
            *changes = g_PendingChanges;
        return hr;
    }

    // Reads the path on loader threads cutting the segment lists as File Open's read does, and checks
    // that the read says it cut them; the lists made ahead that its tracks took.
    int32_t LoadCutting(const std::wstring& path, tPROJECT** out)
    {
        tPROJFILEJOB job = {};
        job.bBuildSegments = 1;
        const int32_t sparesBefore = CSegmentBuilds::s_SparesTaken;
        EXPECT_EQ(LoadWith(true, path, out, nullptr, nullptr, &job), NK_S_OK);
        EXPECT_NE(0u, job.dwEventsRead & PROJREAD_SEGMENTSBUILT);
        return CSegmentBuilds::s_SparesTaken - sparesBefore;
    }

    // LoadCutting until a read takes a list made ahead, a few reads at most: a list is made ahead
    // only where a helper gets to it before its track comes in, which a busy machine may not give.
    int32_t LoadCuttingTakingSpares(const std::wstring& path, tPROJECT** out)
    {
        int32_t taken = LoadCutting(path, out);
        for (int again = 0; taken < 1 && *out && again < 20; ++again) {
            Project_Destroy(*out);
            *out = nullptr;
            taken = LoadCutting(path, out);
        }
        return taken;
    }

    // The file read with loader threads, in pieces of each size (and of alsoPieceBytes), gives the
    // result and the project of the readers alone.
    void ExpectSameAsAlone(const std::wstring& path, const std::string& what, uint64_t alsoPieceBytes = 0);

    uint64_t m_minBytes = CEventListLoader::s_MinBytes;
    uint64_t m_pieceBytes = CEventListLoader::s_PieceBytes;
    uint64_t m_stretchBytes = CEventListLoader::s_StretchBytes;
};

// The bytes of list each loader thread's piece takes: whole lists, a few events, and less than
// one event (most pieces then begin their search inside an event's records).
const uint64_t kPieceSizes[] = {std::numeric_limits<uint64_t>::max(), 4096, 300};

void LoadThreadsTest::ExpectSameAsAlone(const std::wstring& path, const std::string& what, uint64_t alsoPieceBytes)
{
    tPROJECT* alone = nullptr;
    NKRESULT hrAlone = LoadWith(false, path, &alone);
    std::vector<uint64_t> sizes(std::begin(kPieceSizes), std::end(kPieceSizes));
    if (alsoPieceBytes)
        sizes.push_back(alsoPieceBytes);
    // Takes given their media as they are made, and every take made before the media are known.
    for (bool late : {false, true})
        for (uint64_t pieceBytes : sizes) {
            CEventListLoader::s_PieceBytes = pieceBytes;
            CEventListLoader::s_MediaLate = late;
            tPROJECT* ahead = nullptr;
            NKRESULT hrAhead = LoadWith(true, path, &ahead);
            CEventListLoader::s_MediaLate = false;
            const std::string how = what + ", pieces of " + std::to_string(pieceBytes) + (late ? ", media late" : "");
            EXPECT_EQ(hrAhead, hrAlone) << how;
            if (NK_SUCCEEDED(hrAlone) && NK_SUCCEEDED(hrAhead)) {
                EXPECT_EQ(Describe(ahead), Describe(alone)) << how;
                EXPECT_EQ(DescribeEvents(ahead), DescribeEvents(alone)) << how;
                EXPECT_EQ(RecordPool_GetLiveCount(ahead->pRecordPool), RecordPool_GetLiveCount(alone->pRecordPool))
                    << how;
            }
            Project_Destroy(ahead);
        }
    Project_Destroy(alone);
}

// Tracks of plain events, lists with something out of the ordinary somewhere in them (an event of
// two takes, a named take, envelopes, an event without length, a video track), and
// runs of equal starts: read on loader threads, the project is the one read alone, with the same
// pool uses, id counter and change bits, and it saves to the file's bytes again.
TEST_F(LoadThreadsTest, EventsReadOnLoaderThreadsAreThoseReadAlone)
{
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    tMEDIA* a = OpenMedia(built, dir.Path(L"a.wav"));
    tMEDIA* b = OpenMedia(built, dir.Path(L"b.wav"));
    tMEDIA* gone = OpenMedia(built, dir.Path(L"gone.wav"), MEDIAPOOL_FINDOPEN_KEEPOFFLINE);
    std::wstring subPath = L"META:\\SubClip\\{" + dir.Path(L"a.wav") + L"} (1)[0][5000000][0]";
    tMEDIA* sub = OpenMedia(built, subPath, MEDIAPOOL_FINDOPEN_KEEPOFFLINE);
    ASSERT_TRUE(a && b && gone && sub);
    constexpr int kTracks = 5;
    constexpr int kEvents = 1200;
    constexpr int kVideoEvents = 300;
    tTRACK* tracks[kTracks + 1];
    for (int t = 0; t < kTracks; ++t)
        tracks[t] = AddTrack(built, TRACKTYPE_AUDIO, t % 2 ? nullptr : L"Audio");
    tracks[kTracks] = AddTrack(built, TRACKTYPE_VIDEO, L"Video");
    std::vector<tEVENT*> enveloped;
    for (int t = 0; t <= kTracks; ++t) {
        for (int i = 0; i < (t == kTracks ? kVideoEvents : kEvents); ++i) {
            int64_t start = static_cast<int64_t>(i / 4) * 3000000 + t;
            int64_t length = 7000000 - (i % 4) * 1000000;
            // Track 4 ends with an event without length (the last of its run of equal starts).
            if (t == 4 && i == 1103)
                length = 0;
            wchar_t name[32];
            swprintf(name, 32, L"T%d E%d", t, i);
            tEVENT* e = AddEvent(built, tracks[t], start, length, i % 3 ? name : nullptr);
            ASSERT_NE(e, nullptr);
            Event_EditFades(e)->nFadeIn = i * 10;
            Event_EditFades(e)->fGain = 0.5f + static_cast<float>(i % 5) / 10;
            e->nColorIndex = i % 9 - 1;
            e->nSnapOffset = i;
            if (e->nType == TRACKTYPE_VIDEO && i % 3 == 1) {
                e->props.pVideo->dwSwitches |= EVVIDEO_KEEPASPECT | 0x40;
                e->props.pVideo->dUndersample = 0.5;
                e->props.pVideo->dwWord = 7;
            }
            if (e->nType == TRACKTYPE_AUDIO && i % 4 == 1) {
                Event_EditAudioProps(e)->nChannelMode = 2;
                Event_EditAudioProps(e)->dPitch = 0.25 * (i % 8);
                Event_EditAudioProps(e)->dwAudioFlags = 5;
                Event_EditAudioProps(e)->nStretchPreset = 3;
            }
            if (i % 7 == 6 || length == 0)
                continue;  // no take
            tMEDIA* media = i % 4 == 0 ? a : (i % 4 == 1 ? b : (i % 4 == 2 ? gone : sub));
            bool named = (t == 2 && i == 900) || (t == kTracks && i == 200);
            AddTake(built, e, media, (i % 5) * 1000, length, named ? L"named" : nullptr, 1);
            if (t == 1 && i == 600)
                AddTake(built, e, a, 0, length / 2, nullptr, 0);
            if (t == 3 && (i == 800 || i == 801))
                enveloped.push_back(e);
        }
    }
    AddProjectRecords(built, enveloped[0], enveloped[1]);
    std::wstring path = dir.Path(L"big.tov"), again = dir.Path(L"again.tov");
    Project_SetPathName(built, path.c_str());
    ASSERT_EQ(Save(built, path), NK_S_OK);

    tPROJECT* alone = nullptr;
    int32_t adoptedAlone = 0;
    uint32_t changesAlone = 0;
    ASSERT_EQ(LoadWith(false, path, &alone, &adoptedAlone, &changesAlone), NK_S_OK);
    EXPECT_EQ(0, adoptedAlone);
    for (int run = 0; run < 2 * static_cast<int>(std::size(kPieceSizes)); ++run) {
        // The second round makes every take before the media are known.
        const uint64_t pieceBytes = kPieceSizes[run % std::size(kPieceSizes)];
        const bool late = run >= static_cast<int>(std::size(kPieceSizes));
        SCOPED_TRACE(std::to_string(pieceBytes) + (late ? ", media late" : ""));
        CEventListLoader::s_PieceBytes = pieceBytes;
        CEventListLoader::s_MediaLate = late;
        tPROJECT* ahead = nullptr;
        int32_t adoptedAhead = 0;
        uint32_t changesAhead = 0;
        const int32_t startedAhead = CEventListLoader::s_StartedAhead, given = CEventListLoader::s_Given;
        ASSERT_EQ(LoadWith(true, path, &ahead, &adoptedAhead, &changesAhead), NK_S_OK);
        CEventListLoader::s_MediaLate = false;
        // The loaders started before the media list was read, and the tracks were made before the
        // media were published: the loaders gave every list's events their track.
        EXPECT_EQ(startedAhead + 1, CEventListLoader::s_StartedAhead);
        EXPECT_EQ(given + kTracks + 1, CEventListLoader::s_Given);
        // All but what follows the event without length, which the loaders leave to the readers.
        EXPECT_EQ(4 * kEvents + 1103 + kVideoEvents, adoptedAhead);
        EXPECT_EQ(Describe(ahead), Describe(alone));
        EXPECT_EQ(DescribeEvents(ahead), DescribeEvents(alone));
        EXPECT_EQ(changesAhead, changesAlone);
        EXPECT_EQ(ahead->nEventIdCounter, alone->nEventIdCounter);
        for (tMEDIA* m : {a, b, gone, sub}) {
            tMEDIA* one = nullptr;
            tMEDIA* other = nullptr;
            ASSERT_EQ(MediaPool_Find(&alone->mediaPool, m->szPath, &one), NK_S_OK);
            ASSERT_EQ(MediaPool_Find(&ahead->mediaPool, m->szPath, &other), NK_S_OK);
            EXPECT_EQ(MediaPool_GetUseCount(&ahead->mediaPool, other), MediaPool_GetUseCount(&alone->mediaPool, one));
            EXPECT_EQ(other->nUseCount, one->nUseCount);
        }
        EXPECT_EQ(RecordPool_GetLiveCount(ahead->pRecordPool), RecordPool_GetLiveCount(alone->pRecordPool));
        // The loaded audio events share their properties: one record for the defaults and one for
        // each other value the file holds (two pitches), none of their own.
        for (tPROJECT* loaded : {alone, ahead}) {
            std::set<const tAUDIOEVENTPROPS*> records;
            for (int32_t i = 0; i < loaded->pTracks->nCount; ++i) {
                tTRACK* t = *static_cast<tTRACK**>(NkList_GetItemAddress(loaded->pTracks, i));
                for (int32_t j = 0; t->nType == TRACKTYPE_AUDIO && j < Track_GetEventCount(t); ++j) {
                    EXPECT_FALSE(Event_OwnsAudioProps(Track_GetEvent(t, j)));
                    records.insert(Track_GetEvent(t, j)->props.pAudio);
                }
            }
            EXPECT_EQ(3u, records.size());
        }
        ASSERT_EQ(Save(ahead, again), NK_S_OK);
        EXPECT_TRUE(fixtures::ReadBytes(path) == fixtures::ReadBytes(again)) << "read ahead, the project saves the same bytes";
        Project_Destroy(ahead);
    }
    Project_Destroy(alone);
    Project_Destroy(built);
}

// Every event with several takes (some named, one of a media gone offline) and many with envelopes
// of their own: the loader threads read them all, and the project saves to the bytes of the one
// the readers alone made, the takes' media known before the events are made or only after.
TEST_F(LoadThreadsTest, EventsOfSeveralTakesAndEnvelopesReadAsTheyDoAlone)
{
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    tMEDIA* a = OpenMedia(built, dir.Path(L"a.wav"));
    tMEDIA* b = OpenMedia(built, dir.Path(L"b.wav"));
    tMEDIA* gone = OpenMedia(built, dir.Path(L"gone.wav"), MEDIAPOOL_FINDOPEN_KEEPOFFLINE);
    ASSERT_TRUE(a && b && gone);
    constexpr int kTracks = 3, kEvents = 600, kVideoEvents = 200, kOffline = 450;
    for (int t = 0; t <= kTracks; ++t) {
        tTRACK* track = AddTrack(built, t == kTracks ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO, nullptr);
        for (int i = 0; i < (t == kTracks ? kVideoEvents : kEvents); ++i) {
            const int64_t length = 4000000 + (i % 3) * 1000000;
            tEVENT* e = AddEvent(built, track, i * 3000000LL, length, i % 2 ? L"Event" : nullptr);
            ASSERT_NE(e, nullptr);
            AddTake(built, e, i % 2 ? a : b, 0, length, i % 7 == 3 ? L"First" : nullptr, 1);
            // The second take is of the offline media once, on the first track.
            AddTake(built, e, t == 0 && i == kOffline ? gone : (i % 2 ? b : a), i * 10, length / 2,
                    i % 3 ? nullptr : L"Alternate", 0);
            if (i % 4 == 1)
                AddTake(built, e, a, 500, length / 3, nullptr, 0);
            if (t == kTracks || i % 5)
                continue;
            tENVELOPESET* set = Event_EditEnvelopes(e);
            ASSERT_NE(set, nullptr);
            tNKENVELOPE_PT points[4] = {};
            for (int k = 0; k < 4; ++k) {
                points[k].nTime = k * 1000000LL;
                points[k].fValue = 0.2f * static_cast<float>(k + i % 3);
                points[k].nCurve = k % 2 ? ENVCURVE_SMOOTH : ENVCURVE_LINEAR;
            }
            CProjectLock lock(built, 1);
            ASSERT_EQ(EnvelopeSet_CreateEnvelope(set, e->nStart, length, 0.0f, 4.0f, 1.0f, ENVKIND_VOLUME, 4, points),
                      NK_S_OK);
            if (i % 10 == 0) {
                ASSERT_EQ(EnvelopeSet_CreateEnvelope(set, e->nStart, length, -1.0f, 1.0f, 0.0f, ENVKIND_PAN, 2, points),
                          NK_S_OK);
            }
            set->nHotEnvelope = i % 2;
            set->dwSelCount = static_cast<uint32_t>(i % 3);
        }
    }
    const std::wstring path = dir.Path(L"takes.tov"), alonePath = dir.Path(L"alone.tov"), aheadPath = dir.Path(L"ahead.tov");
    ASSERT_EQ(Save(built, path), NK_S_OK);
    // The media go with the project that made them: their names are kept for the finds below.
    const std::vector<std::wstring> mediaPaths = {a->szPath, b->szPath, gone->szPath};
    Project_Destroy(built);

    tPROJECT* alone = nullptr;
    int32_t adoptedAlone = 0;
    ASSERT_EQ(LoadWith(false, path, &alone, &adoptedAlone), NK_S_OK);
    EXPECT_EQ(0, adoptedAlone);
    ASSERT_EQ(Save(alone, alonePath), NK_S_OK);
    const std::vector<uint8_t> aloneBytes = fixtures::ReadBytes(alonePath);
    for (uint64_t pieceBytes : kPieceSizes)
        for (bool late : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pieces of " << pieceBytes << (late ? ", media late" : ""));
            CEventListLoader::s_PieceBytes = pieceBytes;
            CEventListLoader::s_MediaLate = late;
            tPROJECT* ahead = nullptr;
            int32_t adopted = 0;
            ASSERT_EQ(LoadWith(true, path, &ahead, &adopted), NK_S_OK);
            CEventListLoader::s_MediaLate = false;
            EXPECT_EQ(kTracks * kEvents + kVideoEvents, adopted);
            EXPECT_EQ(Describe(ahead), Describe(alone));
            EXPECT_EQ(DescribeEvents(ahead), DescribeEvents(alone));
            EXPECT_EQ(RecordPool_GetLiveCount(ahead->pRecordPool), RecordPool_GetLiveCount(alone->pRecordPool));
            for (const std::wstring& media : mediaPaths) {
                tMEDIA* one = nullptr;
                tMEDIA* other = nullptr;
                ASSERT_EQ(MediaPool_Find(&alone->mediaPool, media.c_str(), &one), NK_S_OK);
                ASSERT_EQ(MediaPool_Find(&ahead->mediaPool, media.c_str(), &other), NK_S_OK);
                EXPECT_EQ(MediaPool_GetUseCount(&ahead->mediaPool, other),
                          MediaPool_GetUseCount(&alone->mediaPool, one));
            }
            ASSERT_EQ(Save(ahead, aheadPath), NK_S_OK);
            EXPECT_TRUE(fixtures::ReadBytes(aheadPath) == aloneBytes) << "the two reads save the same bytes";
            Project_Destroy(ahead);
        }
    Project_Destroy(alone);
}

// Takes of many media files, each piece of each list naming most of them, their media known before
// or only after the events are made: every media's uses are those the readers alone count.
TEST_F(LoadThreadsTest, ManyMediaKeepTheirUseCountsAcrossPieces)
{
    constexpr int kMediaFiles = 150, kTracks = 3, kEvents = 1200;
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    fixtures::WavSpec spec;
    spec.frames = 4410;
    std::vector<std::wstring> paths;
    std::vector<tMEDIA*> media;
    for (int m = 0; m < kMediaFiles; ++m) {
        paths.push_back(dir.Path((L"m" + std::to_wstring(m) + L".wav").c_str()));
        fixtures::WriteWav(paths.back(), spec);
        media.push_back(OpenMedia(built, paths.back()));
        ASSERT_NE(media.back(), nullptr);
    }
    for (int t = 0; t < kTracks; ++t) {
        tTRACK* track = AddTrack(built, TRACKTYPE_AUDIO, nullptr);
        for (int i = 0; i < kEvents; ++i) {
            tEVENT* e = AddEvent(built, track, i * 2000000LL, 1000000, nullptr);
            ASSERT_NE(e, nullptr);
            // Unevenly: some media are used by many events, some by a few.
            AddTake(built, e, media[(i * (t + 1) + i / 7) % (i % 3 ? kMediaFiles : 11)], 0, 1000000, nullptr, 1);
        }
    }
    std::wstring path = dir.Path(L"many.tov");
    ASSERT_EQ(Save(built, path), NK_S_OK);
    Project_Destroy(built);

    tPROJECT* alone = nullptr;
    ASSERT_EQ(LoadWith(false, path, &alone), NK_S_OK);
    for (uint64_t pieceBytes : {uint64_t(8192), std::numeric_limits<uint64_t>::max()})
        for (bool late : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pieces of " << pieceBytes << (late ? ", media late" : ""));
            CEventListLoader::s_PieceBytes = pieceBytes;
            CEventListLoader::s_MediaLate = late;
            tPROJECT* ahead = nullptr;
            int32_t adopted = 0;
            ASSERT_EQ(LoadWith(true, path, &ahead, &adopted), NK_S_OK);
            CEventListLoader::s_MediaLate = false;
            EXPECT_EQ(kTracks * kEvents, adopted);
            EXPECT_EQ(Describe(ahead), Describe(alone));
            for (const std::wstring& p : paths) {
                tMEDIA* one = nullptr;
                tMEDIA* other = nullptr;
                ASSERT_EQ(MediaPool_Find(&alone->mediaPool, p.c_str(), &one), NK_S_OK);
                ASSERT_EQ(MediaPool_Find(&ahead->mediaPool, p.c_str(), &other), NK_S_OK);
                EXPECT_EQ(MediaPool_GetUseCount(&alone->mediaPool, one), MediaPool_GetUseCount(&ahead->mediaPool, other))
                    << std::string(p.begin(), p.end());
                EXPECT_EQ(one->nUseCount, other->nUseCount);
            }
            Project_Destroy(ahead);
        }
    Project_Destroy(alone);
}

// Damage inside the event lists, and files cut short there: read on loader threads (the lists
// whole or in pieces), the result and the project are those of the readers alone, and nothing made
// ahead is left over. So too with an event list's header inside an event's name, where a piece
// may begin.
TEST_F(LoadThreadsTest, DamagedEventListsReadAsTheyDoAlone)
{
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    tMEDIA* a = OpenMedia(built, dir.Path(L"a.wav"));
    ASSERT_NE(a, nullptr);
    for (int t = 0; t < 3; ++t) {
        tTRACK* track = AddTrack(built, t == 2 ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO, nullptr);
        // A track of ruler events: its events are read with the ruler's mark.
        if (t == 1)
            track->dwFlags |= TRKF_RULEREVENTS;
        for (int i = 0; i < 300; ++i) {
            const wchar_t* name = t == 1 && i == 150 ? L"a name of twenty-four ch" : (i % 2 ? L"e" : nullptr);
            tEVENT* e = AddEvent(built, track, static_cast<int64_t>(i) * 2000000, 1500000, name);
            ASSERT_NE(e, nullptr);
            AddTake(built, e, a, i, 1500000, nullptr, 1);
        }
    }
    std::wstring path = dir.Path(L"p.tov"), probe = dir.Path(L"probe.tov");
    std::vector<uint8_t> bytes;
    WalkResult walk;
    const Chunk* trackLists = nullptr;
    ASSERT_NO_FATAL_FAILURE(SaveAndWalk(built, path, &bytes, &walk, &trackLists));
    ASSERT_EQ(3u, trackLists->children.size());
    auto eventList = [&](size_t track, size_t event) -> const Chunk& {
        return FindList(trackLists->children[track].children, CHUNKID_TRACK)->children[event];
    };
    // Each damage: a word written into an event list of the track (part -1), its event record's
    // chunk (0), its take's (1) or its video properties' record (2, in their list), at an offset
    // from that chunk's header.
    struct tDAMAGE {
        const char* what;
        size_t track;
        int part;
        uint64_t at;
        int width;
        uint64_t value;
    };
    const tDAMAGE damages[] = {
        {"an event list longer than its parent", 1, -1, 16, 8, 1ull << 40},
        {"an event list too short for its header", 1, -1, 16, 8, 12},
        {"an event record of a size no reader knows", 1, 0, 24, 4, 79},
        {"an event record whose name runs past it", 1, 0, 24 + 36, 4, 5000},
        {"an event of another type than its track", 1, 0, 24 + 8, 4, TRACKTYPE_VIDEO},
        {"an event record of an unknown id", 1, 0, 0, 4, 0x12345678},
        {"a take of another form", 1, 1, 24 + 4, 4, 3},
        {"a take of a media the pool lacks", 1, 1, 24 + 36, 4, 999},
        {"a video event on an audio track", 2, 0, 24 + 8, 4, TRACKTYPE_AUDIO},
        {"video properties of a size no reader knows", 2, 2, 24, 4, 111},
        {"video properties with a transition that is not there", 2, 2, 24 + 112, 4, 1},
    };
    for (const tDAMAGE& d : damages) {
        for (size_t at : {0u, 150u, 299u}) {
            std::vector<uint8_t> damaged = bytes;
            const Chunk& list = eventList(d.track, at);
            uint64_t where = d.part < 0 ? list.offset
                             : d.part < 2 ? list.children[static_cast<size_t>(d.part)].offset
                                          : FindList(list.children, CHUNKID_VIDEOPROPS_LIST)->children[0].offset;
            where += d.at;
            memcpy(&damaged[static_cast<size_t>(where)], &d.value, static_cast<size_t>(d.width));
            fixtures::WriteBytes(probe, damaged);
            ExpectSameAsAlone(probe, std::string(d.what) + " at event " + std::to_string(at));
        }
    }
    {
        // The header of an empty event list, where the name's text begins.
        std::vector<uint8_t> damaged = bytes;
        const Chunk& record = eventList(1, 150).children[0];
        uint8_t header[40];
        uint64_t size = 40;
        memcpy(header, &NKRIFF64_ID_LIST, 16);
        memcpy(header + 16, &size, 8);
        memcpy(header + 24, &CHUNKID_EVENT_LIST, 16);
        memcpy(&damaged[static_cast<size_t>(record.offset + 24 + 80)], header, sizeof header);
        fixtures::WriteBytes(probe, damaged);
        // Pieces of 8 bytes: one begins its search at each place a header may stand.
        ExpectSameAsAlone(probe, "a list's header in a name", 8);
    }
    // Cut inside the second track's events, and inside the last track's.
    for (uint64_t cut : {eventList(1, 10).offset + 30, eventList(1, 200).offset + 100, eventList(2, 299).offset + 8}) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
        fixtures::WriteBytes(probe, shorter);
        tPROJECT* alone = nullptr;
        tPROJECT* ahead = nullptr;
        NKRESULT hrAlone = LoadWith(false, probe, &alone);
        NKRESULT hrAhead = LoadWith(true, probe, &ahead);
        EXPECT_EQ(hrAhead, hrAlone) << "cut at " << cut;
        EXPECT_TRUE(NK_FAILED(hrAhead)) << "cut at " << cut;
        Project_Destroy(alone);
        Project_Destroy(ahead);
    }
}

// Tracks of events that overlap (crossfades), of events nested in longer ones (quick fades where
// they cut in) and of events apart: a read that cuts the segment lists as the tracks come in
// leaves the lists, fades and track ends that the first look's rebuild of the same project read
// without cutting gives, with quick fades and automatic crossfades on or off. A project too
// small for the loader threads, or one whose media are missing, is left to that rebuild.
TEST_F(LoadThreadsTest, ListsCutWhileReadingAreThoseTheRebuildAfterTheReadCuts)
{
    struct tPREFSKEPT {
        tPREFS saved = g_Prefs;
        ~tPREFSKEPT() { g_Prefs = saved; }
    } kept;
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    tMEDIA* a = OpenMedia(built, dir.Path(L"a.wav"));
    tMEDIA* b = OpenMedia(built, dir.Path(L"b.wav"));
    ASSERT_TRUE(a && b);
    constexpr int kEvents = 240;
    for (int t = 0; t < 4; ++t) {
        tTRACK* track = AddTrack(built, TRACKTYPE_AUDIO, nullptr);
        for (int i = 0; i < kEvents; ++i) {
            int64_t start = 0, length = 0;
            if (t == 3) {
                // Plain events apart, without fades: their list fits the storage made ahead.
                tEVENT* e = AddEvent(built, track, i * 3000000LL, 2000000, nullptr);
                ASSERT_NE(e, nullptr);
                AddTake(built, e, i % 2 ? a : b, i * 10, 2000000, nullptr, 1);
                continue;
            }
            if (t == 0) {
                start = i * 2000000LL;
                length = 3000000;
            } else if (t == 1) {
                // Each fourth event long, the next three inside it.
                start = (i / 4) * 12000000LL + (i % 4 ? (i % 4) * 2500000LL : 0);
                length = i % 4 ? 1500000 : 10000000;
            } else {
                start = i * 4000000LL;
                length = 2000000;
            }
            tEVENT* e = AddEvent(built, track, start, length, nullptr);
            ASSERT_NE(e, nullptr);
            Event_EditFades(e)->nFadeIn = (i % 3) * 100000;
            Event_EditFades(e)->nFadeOut = (i % 5) * 50000;
            if (i % 9 != 8)
                AddTake(built, e, i % 2 ? a : b, (i % 7) * 1000, length, nullptr, 1);
        }
    }
    std::wstring path = dir.Path(L"cut.tov");
    ASSERT_EQ(Save(built, path), NK_S_OK);
    Project_Destroy(built);

    struct tCASE {
        uint32_t quick;
        uint32_t crossfades;
    };
    struct tAHEADKEPT {
        int32_t saved = CSegmentBuilds::s_EventsAhead;
        ~tAHEADKEPT() { CSegmentBuilds::s_EventsAhead = saved; }
    } aheadKept;
    const tCASE cases[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (int run = 0; run < 2 * static_cast<int>(std::size(cases)); ++run) {
        const tCASE& c = cases[run % std::size(cases)];
        // The second round makes each list's storage while the media are read: at least the list
        // of plain events takes it (one of more segments may not fit).
        const bool spares = run >= static_cast<int>(std::size(cases));
        SCOPED_TRACE(testing::Message() << "quick fades " << c.quick << ", crossfades " << c.crossfades
                                        << (spares ? ", storage made ahead" : ""));
        CSegmentBuilds::s_EventsAhead = spares ? 1 : std::numeric_limits<int32_t>::max();
        g_Prefs.audioQuickFade = c.quick;
        g_Prefs.audioQuickFadeLength = 200000;
        g_Prefs.autoCrossfade = c.crossfades;
        tPROJECT* cut = nullptr;
        const int32_t taken = spares ? LoadCuttingTakingSpares(path, &cut) : LoadCutting(path, &cut);
        ASSERT_NE(nullptr, cut);
        if (spares)
            EXPECT_GE(taken, 1);
        else
            EXPECT_EQ(0, taken);
        tPROJFILEJOB small = {};
        small.bBuildSegments = 1;
        tPROJECT* later = nullptr;
        ASSERT_EQ(LoadWith(false, path, &later, nullptr, nullptr, &small), NK_S_OK);
        EXPECT_EQ(0u, small.dwEventsRead & PROJREAD_SEGMENTSBUILT);
        for (int32_t t = 0; t < later->pTracks->nCount; ++t)
            EXPECT_EQ(0, Track_GetSegmentCount(static_cast<tTRACK**>(later->pTracks->pItems)[t])) << t;
        // The first look at a project read: every track cut again, with reset.
        ASSERT_TRUE(NK_SUCCEEDED(Project_UpdateLength(later, 1, 0)));
        const std::string expected = segtest::DescribeSegmentLists(later);
        EXPECT_EQ(expected, segtest::DescribeSegmentLists(cut));
        // What the first look does of a project whose lists the read cut: nothing is cut again.
        ASSERT_TRUE(NK_SUCCEEDED(Project_UpdateLength(cut, 0, 0)));
        EXPECT_EQ(expected, segtest::DescribeSegmentLists(cut));
        EXPECT_EQ(later->nLength, cut->nLength);
        EXPECT_GT(cut->nLength, 0);
        Project_Destroy(cut);
        Project_Destroy(later);
    }
    // A file whose media are missing leaves its lists to the rebuild after they are resolved.
    ASSERT_TRUE(MoveFileW(dir.Path(L"b.wav").c_str(), dir.Path(L"moved.wav").c_str()));
    tPROJFILEJOB job = {};
    job.bBuildSegments = 1;
    tPROJECT* missing = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(LoadWith(true, path, &missing, nullptr, nullptr, &job)));
    EXPECT_NE(0, job.bMissingMedia);
    EXPECT_EQ(0u, job.dwEventsRead & PROJREAD_SEGMENTSBUILT);
    for (int32_t t = 0; t < missing->pTracks->nCount; ++t)
        EXPECT_EQ(nullptr, static_cast<tTRACK**>(missing->pTracks->pItems)[t]->pSegments) << t;
    Project_Destroy(missing);
    MoveFileW(dir.Path(L"moved.wav").c_str(), dir.Path(L"b.wav").c_str());
}

// Tracks long enough that each list made ahead is several megabytes, its pages asked by several
// helpers in pieces, with tracks coming in while those are being made (each of a size that fits
// only its own list, or any of them): the lists cut are those the rebuild after a plain read cuts,
// and the lists made ahead are taken.
TEST_F(LoadThreadsTest, ListsMadeAheadInPiecesHoldWhatTheRebuildCuts)
{
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    tMEDIA* a = OpenMedia(built, dir.Path(L"a.wav"));
    ASSERT_NE(a, nullptr);
    // 6,000 plain events apart cut into some 12,000 segments: about 3 MB of list.
    const int counts[] = {6000, 6500, 6000, 7000, 6000, 6000};
    for (int t = 0; t < static_cast<int>(std::size(counts)); ++t) {
        tTRACK* track = AddTrack(built, TRACKTYPE_AUDIO, nullptr);
        for (int i = 0; i < counts[t]; ++i) {
            tEVENT* e = AddEvent(built, track, i * 3000000LL, 2000000, nullptr);
            ASSERT_NE(e, nullptr);
            AddTake(built, e, a, i * 10, 2000000, nullptr, 1);
        }
    }
    std::wstring path = dir.Path(L"long.tov");
    ASSERT_EQ(Save(built, path), NK_S_OK);
    Project_Destroy(built);

    struct tAHEADKEPT {
        int32_t saved = CSegmentBuilds::s_EventsAhead;
        ~tAHEADKEPT() { CSegmentBuilds::s_EventsAhead = saved; }
    } aheadKept;
    CSegmentBuilds::s_EventsAhead = 1;
    for (uint64_t pieceBytes : {std::numeric_limits<uint64_t>::max(), uint64_t(256 << 10)}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << pieceBytes);
        CEventListLoader::s_PieceBytes = pieceBytes;
        tPROJECT* cut = nullptr;
        EXPECT_GE(LoadCuttingTakingSpares(path, &cut), 1);
        ASSERT_NE(nullptr, cut);
        tPROJECT* later = nullptr;
        ASSERT_EQ(LoadWith(false, path, &later), NK_S_OK);
        ASSERT_TRUE(NK_SUCCEEDED(Project_UpdateLength(later, 1, 0)));
        EXPECT_EQ(segtest::DescribeSegmentLists(later), segtest::DescribeSegmentLists(cut));
        // The first look cuts nothing again.
        ASSERT_TRUE(NK_SUCCEEDED(Project_UpdateLength(cut, 0, 0)));
        EXPECT_EQ(segtest::DescribeSegmentLists(later), segtest::DescribeSegmentLists(cut));
        EXPECT_EQ(later->nLength, cut->nLength);
        for (int32_t t = 0; t < cut->pTracks->nCount; ++t)
            EXPECT_EQ(2 * counts[t] + 1, Track_GetSegmentCount(static_cast<tTRACK**>(cut->pTracks->pItems)[t])) << t;
        Project_Destroy(cut);
        Project_Destroy(later);
    }
}

// A read that fails inside the last track's events, or is cancelled once every track is in,
// leaves no segment list it cut: each track is empty and marked to be cut.
TEST_F(LoadThreadsTest, AFailedOrCancelledReadLeavesNoListItCut)
{
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    tMEDIA* a = OpenMedia(built, dir.Path(L"a.wav"));
    ASSERT_NE(a, nullptr);
    constexpr int kTracks = 3, kEvents = 300;
    for (int t = 0; t < kTracks; ++t) {
        tTRACK* track = AddTrack(built, TRACKTYPE_AUDIO, nullptr);
        for (int i = 0; i < kEvents; ++i) {
            tEVENT* e = AddEvent(built, track, i * 2000000LL, 2500000, nullptr);
            ASSERT_NE(e, nullptr);
            AddTake(built, e, a, i, 2500000, nullptr, 1);
        }
    }
    std::wstring path = dir.Path(L"p.tov"), probe = dir.Path(L"probe.tov");
    std::vector<uint8_t> bytes;
    WalkResult walk;
    const Chunk* trackLists = nullptr;
    ASSERT_NO_FATAL_FAILURE(SaveAndWalk(built, path, &bytes, &walk, &trackLists));
    ASSERT_EQ(static_cast<size_t>(kTracks), trackLists->children.size());
    // An event list of the last track longer than its parent.
    std::vector<uint8_t> damaged = bytes;
    const Chunk& list = FindList(trackLists->children[kTracks - 1].children, CHUNKID_TRACK)->children[200];
    const uint64_t longer = 1ull << 40;
    memcpy(&damaged[static_cast<size_t>(list.offset + 16)], &longer, 8);
    fixtures::WriteBytes(probe, damaged);

    struct tCANCEL {
        volatile LONG flags = 0;
        int32_t adoptedBefore = 0;
    };
    struct tCASE {
        const char* what;
        const std::wstring* file;
        bool cancel;
    };
    const tCASE cases[] = {{"damaged", &probe, false}, {"cancelled", &path, true}};
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        tCANCEL cancel;
        cancel.adoptedBefore = CEventListLoader::s_Adopted;
        tPROJFILEJOB job = {};
        job.bBuildSegments = 1;
        job.pFlags = &cancel.flags;
        job.pContext = &cancel;
        if (c.cancel)
            // Cancelled as the progress moves past the tracks, every event of them adopted.
            job.pfnSetProgress = [](void* context, int32_t) {
                auto* x = static_cast<tCANCEL*>(context);
                if (CEventListLoader::s_Adopted - x->adoptedBefore >= kTracks * kEvents)
                    InterlockedOr(&x->flags, 1);
            };
        tPROJECT* read = nullptr;
        NKRESULT hr = LoadWith(true, *c.file, &read, nullptr, nullptr, &job);
        EXPECT_TRUE(NK_FAILED(hr));
        if (c.cancel) {
            EXPECT_EQ(NK_E_CANCELLED, hr);
        }
        EXPECT_EQ(0u, job.dwEventsRead & PROJREAD_SEGMENTSBUILT);
        ASSERT_NE(read, nullptr);
        ASSERT_GE(read->pTracks->nCount, c.cancel ? kTracks : kTracks - 1);
        for (int32_t t = 0; t < read->pTracks->nCount; ++t) {
            tTRACK* track = static_cast<tTRACK**>(read->pTracks->pItems)[t];
            EXPECT_EQ(nullptr, track->pSegments) << t;
            EXPECT_EQ(0, track->nEnd) << t;
            EXPECT_NE(0u, track->dwFlags & TRKF_CONTENTCHANGED) << t;
        }
        Project_Destroy(read);
    }
}

// A read cancelled inside its media list, while the loader threads already make the events (and,
// media late, every one of them waits for its media): it ends cancelled, and the project holds no
// record the loaders made.
TEST_F(LoadThreadsTest, AReadCancelledInItsMediaListKeepsNothingTheLoadersMade)
{
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    tMEDIA* a = OpenMedia(built, dir.Path(L"a.wav"));
    tMEDIA* b = OpenMedia(built, dir.Path(L"b.wav"));
    ASSERT_TRUE(a && b);
    for (int t = 0; t < 3; ++t) {
        tTRACK* track = AddTrack(built, TRACKTYPE_AUDIO, nullptr);
        for (int i = 0; i < 400; ++i) {
            tEVENT* e = AddEvent(built, track, i * 2000000LL, 1500000, nullptr);
            ASSERT_NE(e, nullptr);
            AddTake(built, e, i % 2 ? a : b, i, 1500000, nullptr, 1);
        }
    }
    std::wstring path = dir.Path(L"p.tov");
    ASSERT_EQ(Save(built, path), NK_S_OK);
    Project_Destroy(built);
    struct tCANCEL {
        volatile LONG flags = 0;
        int32_t startedBefore = 0;
    };
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "media late" : "media as they come");
        CEventListLoader::s_PieceBytes = 300;
        CEventListLoader::s_MediaLate = late;
        tCANCEL cancel;
        cancel.startedBefore = CEventListLoader::s_StartedAhead;
        tPROJFILEJOB job = {};
        job.pFlags = &cancel.flags;
        job.pContext = &cancel;
        // The first progress after the loaders started is the media list's first record.
        job.pfnSetProgress = [](void* context, int32_t) {
            auto* x = static_cast<tCANCEL*>(context);
            if (CEventListLoader::s_StartedAhead > x->startedBefore)
                InterlockedOr(&x->flags, 1);
        };
        tPROJECT* read = nullptr;
        EXPECT_EQ(NK_E_CANCELLED, LoadWith(true, path, &read, nullptr, nullptr, &job));
        EXPECT_EQ(cancel.startedBefore + 1, CEventListLoader::s_StartedAhead);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(0, read->pTracks->nCount);
        EXPECT_EQ(0, RecordPool_GetLiveCount(read->pRecordPool));
        Project_Destroy(read);
        CEventListLoader::s_MediaLate = false;
    }
}

} // namespace
