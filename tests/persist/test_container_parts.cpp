// The container's places for records that other parts of the program write and read: envelope
// sets and envelopes, video and audio effects, motion, pan/crop, groups, the summary and markers.
// Stand-in records are plugged in for the test; each writes the name of its object, and each
// reader notes what it read, the owner and the index it was given, so the test sees where every
// record went in the file and where the container handed it back.
#include "persist_fixture.h"

#include "model/envelope_set.h"
#include "model/pancrop.h"
#include "model/event_groups.h"
#include "model/markers.h"
#include "model/project_summary.h"
#include "nkerror.h"

#include <map>
#include <string.h>

using namespace persisttest;

namespace {

// Keyed by the very address the container hands to a writer, which differs by record: the list
// slot for effects, the object itself for envelopes, markers and groups. A name filed under the
// wrong one of these is not found, and the record is written as "?".
std::map<const void*, std::string> g_WrittenNames;  // the saved project's objects
// Filled by NameLoaded only after a load has returned, since the loaded objects have no addresses
// before that.
std::map<const void*, std::string> g_ReadNames;     // the loaded project's objects
std::vector<std::string> g_Log;

// One successful read. The pointers are kept raw and turned into names later by ReadLog, because
// the object that owns a record cannot be named while the load is still running.
struct tREADNOTE {
    std::string what;
    const void* owner;
    int32_t index;
    const void* extra;
};
std::vector<tREADNOTE> g_Reads;

// Static storage, so the pointer put in pOut is still good after the reader has returned.
const wchar_t kMissingPlugIn[] = L"Reverb";

// The record is a 4-byte length and then the characters with no terminator: "E1 motion" takes 4 +
// 9 = 13 bytes. An object without a name does not fail the save; its "?" turns up later as a
// mismatch in the read log.
NKRESULT WriteName(const void* object, IStream* stream)
{
    auto it = g_WrittenNames.find(object);
    std::string name = it == g_WrittenNames.end() ? "?" : it->second;
    uint32_t size = static_cast<uint32_t>(name.size());
    NKRESULT hr = Stream_WriteExact(stream, &size, 4);
    return NK_FAILED(hr) ? hr : Stream_WriteExact(stream, name.data(), size);
}

NKRESULT ReadName(IStream* stream, tPROJIOARGS* args, std::string* name)
{
    uint32_t size = 0;
    NKRESULT hr = Stream_ReadExact(stream, &size, 4);
    // The length is checked before the resize, so a read that starts at the wrong place ends in an
    // error and not in a huge allocation. A failed read of the length is reported as bad data too,
    // whatever its own code was.
    if (NK_FAILED(hr) || size > 200)
        return NK_E_BADDATA;
    name->resize(size);
    hr = Stream_ReadExact(stream, &(*name)[0], size);
    // Noted only once the whole name is in, so a truncated record leaves no line in the log.
    if (NK_SUCCEEDED(hr))
        g_Reads.push_back({*name, args->pOwner, args->nIndex, args->pExtra});
    return hr;
}

NKRESULT FakeWrite(void* object, void*, IStream* stream, int)
{
    return WriteName(object, stream);
}

NKRESULT FakeRead(IStream* stream, int, tPROJIOARGS* args)
{
    std::string name;
    return ReadName(stream, args, &name);
}

// Audio effects: one plug-in is not installed, the preset of another is lost.
NKRESULT FakeFxRead(IStream* stream, int, tPROJIOARGS* args)
{
    std::string name;
    NKRESULT hr = ReadName(stream, args, &name);
    if (NK_FAILED(hr))
        return hr;
    // The record has been read and noted by now, so the failure leaves the stream behind it and
    // "fx A 1" still stands in the log. pOut carries the plug-in's name out along with the code.
    if (name == "fx A 1") {
        args->pOut = const_cast<wchar_t*>(kMissingPlugIn);
        return NK_E_PLUGINMISSING;
    }
    // A success code this time: the effect itself is read, yet pOut is filled just as for the
    // missing plug-in.
    if (name == "fx A 2") {
        args->pOut = const_cast<wchar_t*>(kMissingPlugIn);
        return NK_S_PRESETLOST;
    }
    return NK_S_OK;
}

NKRESULT FakeChunkWrite(void* object, void*, IStream* stream)
{
    return WriteName(object, stream);
}

// Video plug-ins: the second of an event's three cannot be made.
NKRESULT FakeChunkRead(IStream* stream, tPROJIOARGS* args)
{
    std::string name;
    NKRESULT hr = ReadName(stream, args, &name);
    // The && binds before the ?:, so only a good read of "E1 fx 1" becomes a missing plug-in; a
    // failed read keeps its own code. The name is already noted when the failure is returned.
    return NK_SUCCEEDED(hr) && name == "E1 fx 1" ? NK_E_PLUGINMISSING : hr;
}

// What SetUp registers for one kind of record. ownerRule is passed on to ProjIo_RegisterKind
// unchanged.
struct tKINDSLOT {
    int32_t kind;
    int32_t ownerRule;
    PFNPROJIOREAD reader;
};
// TearDown pairs this table with m_savedKinds by index, so both must keep the same order. Audio
// effects have a reader of their own because two of them must come back with special results.
const tKINDSLOT kKinds[] = {
    {OBJKIND_ENVELOPESET, PROJIO_OWNER_ENVSET, FakeRead},
    {OBJKIND_ENVELOPE, PROJIO_OWNER_ANY, FakeRead},
    {OBJKIND_EVENTGROUP, PROJIO_OWNER_NONE, FakeRead},
    {OBJKIND_MARKER, PROJIO_OWNER_ANY, FakeRead},
    {OBJKIND_SUMMARY, PROJIO_OWNER_ANY, FakeRead},
    {OBJKIND_PANCROP, PROJIO_OWNER_EVENT, FakeRead},
    {OBJKIND_MOTION, PROJIO_OWNER_TRACKOREVENT, FakeRead},
    {OBJKIND_AUDIOFXSTATE, PROJIO_OWNER_TRACK, FakeFxRead},
};
// These two go through the chunk registry, with its own writer and reader signatures, and not
// through the kinds above.
const GUID* const kChunks[] = {&CHUNKID_VIDEOFX, &CHUNKID_MOTIONBLOCK};

class ContainerPartsTest : public PersistTest {
protected:
    void SetUp() override
    {
        PersistTest::SetUp();
        for (const tKINDSLOT& k : kKinds) {
            Saved s;
            ProjIo_GetKind(k.kind, &s.writer, &s.reader, &s.rule);
            m_savedKinds.push_back(s);
            ProjIo_RegisterKind(k.kind, FakeWrite, k.reader, k.ownerRule);
        }
        for (const GUID* id : kChunks) {
            SavedChunk s;
            ProjectFile_GetChunk(id, &s.writer, &s.reader);
            m_savedChunks.push_back(s);
            ProjectFile_RegisterChunk(id, FakeChunkWrite, FakeChunkRead);
        }
        // The maps go by address, and a later test can get the same addresses again from the heap;
        // a name left over would then label the wrong object.
        g_WrittenNames.clear();
        g_ReadNames.clear();
        g_Reads.clear();
    }
    void TearDown() override
    {
        // Runs over what was saved, not over the table, so a SetUp that ended early restores just
        // the entries it had replaced.
        for (size_t i = 0; i < m_savedKinds.size(); ++i)
            ProjIo_RegisterKind(kKinds[i].kind, m_savedKinds[i].writer, m_savedKinds[i].reader, m_savedKinds[i].rule);
        for (size_t i = 0; i < m_savedChunks.size(); ++i)
            ProjectFile_RegisterChunk(kChunks[i], m_savedChunks[i].writer, m_savedChunks[i].reader);
        PersistTest::TearDown();
    }

    // A list of n pointer items, each slot named prefix 0, prefix 1 ...; its owner's teardown frees it.
    tNKLIST* NamedList(const std::string& prefix, int n, std::map<const void*, std::string>* names)
    {
        tNKLIST* list = nullptr;
        NkList_CreateExZ(&list, 4, 4, 4, 0, 0, nullptr, nullptr);
        for (int i = 0; i < n; ++i) {
            // Only the address of a dummy matters, never its value. The addresses repeat after 32;
            // the larger test below uses 13. Past 32, two envelopes could share an address and the
            // later name would replace the earlier.
            void* item = &m_dummies[m_dummyCount++ % 32];
            NkList_InsertList(list, -1, &item, 1);
        }
        // Named once they are all in: a growing list may move its slots.
        for (int i = 0; i < n; ++i)
            (*names)[NkList_GetItemAddress(list, i)] = prefix + " " + std::to_string(i);
        return list;
    }
    void NameSet(tENVELOPESET* set, const std::string& name, int envelopes)
    {
        // The set is named by its own address and each envelope by the pointer stored in the list,
        // whereas NamedList names the slot that holds the pointer. Each follows what the container
        // passes to the writer for that record.
        g_WrittenNames[set] = name;
        // Asked for no items, so this just makes an empty list; the prefix is not used.
        set->pEnvelopes = NamedList(name + " envelope", 0, &g_WrittenNames);
        for (int i = 0; i < envelopes; ++i) {
            void* envelope = &m_dummies[m_dummyCount++ % 32];
            NkList_InsertList(set->pEnvelopes, -1, &envelope, 1);
            g_WrittenNames[envelope] = name + " envelope " + std::to_string(i);
        }
        // Remembered so that DropStandInEnvelopes can empty the list before the project is
        // destroyed.
        m_standInSets.push_back(set);
    }
    // The stand-in envelopes are the test's, not the model's to destroy.
    void DropStandInEnvelopes()
    {
        // Takes the entries out and leaves each set its empty list, which goes with the project.
        // Call it after the save, which still needs the envelopes, and before Project_Destroy,
        // since the dummies are members of the fixture and not heap blocks.
        for (tENVELOPESET* set : m_standInSets)
            NkList_DeleteList(set->pEnvelopes, 0, -1, 0);
        m_standInSets.clear();
    }
    void AddMarker(tNKLIST* list, const std::string& name)
    {
        void* block = nullptr;
        // A failed ASSERT leaves only this helper; the test that called it runs on.
        ASSERT_EQ(NkList_AllocItem(list, sizeof(_nkmarker) + 16, &block), 0);
        NkList_InsertList(list, -1, nullptr, -1);
        g_WrittenNames[block] = name;
    }

    struct Saved {
        PFNPROJIOWRITE writer;
        PFNPROJIOREAD reader;
        int32_t rule;
    };
    struct SavedChunk {
        PFNCHUNKWRITE writer;
        PFNCHUNKREAD reader;
    };
    // Filled in the order of kKinds, and m_savedChunks in the order of kChunks.
    std::vector<Saved> m_savedKinds;
    std::vector<SavedChunk> m_savedChunks;
    int m_dummies[32] = {};
    int m_dummyCount = 0;
    std::vector<tENVELOPESET*> m_standInSets;
    // Lends its address to the event's motion; the content is never looked at.
    int m_motion[1] = {};
};

// "-" is a null pointer, while "?" is a real one that NameLoaded did not name, so a record handed
// to an unexpected place stands out in the log.
std::string NameOf(const void* p)
{
    if (!p)
        return "-";
    auto it = g_ReadNames.find(p);
    return it == g_ReadNames.end() ? "?" : it->second;
}

// The loaded project's objects by the names the test gave the saved one's.
void NameLoaded(tPROJECT* p)
{
    g_ReadNames[&p->videoOutput] = "video output";
    // The address of the pointer member, not the chain it points to: a reader gets the place where
    // the chain hangs. The video chains below are named the same way, but the marker and region
    // lists by the list itself.
    g_ReadNames[&p->pOutputFx] = "output chain";
    g_ReadNames[&p->outputLanes.envelopes] = "output envelopes";
    g_ReadNames[&p->summary] = "summary";
    g_ReadNames[p->pMarkers] = "markers";
    g_ReadNames[p->pRegions] = "regions";
    const char* trackNames[] = {"A", "V"};
    // Names go by position, so the test must add the audio track first and the video track second.
    for (int32_t i = 0; i < p->pTracks->nCount && i < 2; ++i) {
        tTRACK* t = *static_cast<tTRACK**>(NkList_GetItemAddress(p->pTracks, i));
        std::string tn = trackNames[i];
        g_ReadNames[t] = "track " + tn;
        g_ReadNames[&t->envelopes] = tn + " envelopes";
        if (t->nType == TRACKTYPE_VIDEO) {
            g_ReadNames[&t->block.video.pFxChain] = tn + " chain";
            g_ReadNames[&t->block.video.composite] = tn + " composite";
            g_ReadNames[&t->block.video.parentComposite] = tn + " parent composite";
            g_ReadNames[&t->block.video.motion] = tn + " motion block";
            g_ReadNames[&t->block.video.parentMotion] = tn + " parent motion block";
        }
        // Only the first event of each track gets a name.
        tEVENT* e = Track_GetEvent(t, 0);
        if (!e)
            continue;
        std::string en = i ? "E1" : "E0";
        g_ReadNames[e] = "event " + en;
        g_ReadNames[Event_EditEnvelopes(e)] = en + " envelopes";
        if (e->nType == TRACKTYPE_VIDEO && e->props.pVideo) {
            g_ReadNames[&e->props.pVideo->fadeInEnvelopes] = en + " fade-in";
            g_ReadNames[&e->props.pVideo->fadeOutEnvelopes] = en + " fade-out";
            g_ReadNames[&e->props.pVideo->pFxChain] = en + " chain";
        }
    }
}

// A line reads "record @ owner [index] extra", for example "E1 fx 1 @ event E1 [1] E1 chain".
// NameLoaded must have run first, or every pointer that is not null comes out as "?".
std::vector<std::string> ReadLog()
{
    std::vector<std::string> log;
    for (const tREADNOTE& n : g_Reads)
        log.push_back(n.what + " @ " + NameOf(n.owner) + " [" + std::to_string(n.index) + "] " + NameOf(n.extra));
    return log;
}

TEST_F(ContainerPartsTest, EveryPartIsWrittenInItsPlaceAndReadBackToItsOwner)
{
    tPROJECT* p = Project_Create();
    ASSERT_NE(p, nullptr);
    p->pOutputFx = NamedList("output fx", 1, &g_WrittenNames);
    NameSet(&p->outputLanes.envelopes, "output envelopes", 1);
    tEVENTGROUP* group = nullptr;
    ASSERT_EQ(EventGroup_Create(p, 0, &group, nullptr), NK_S_OK);
    g_WrittenNames[group] = "group 0";
    Summary_SetItem(&p->summary, SUMMARY_ID('I', 'N', 'A', 'M'), L"Title");
    g_WrittenNames[&p->summary] = "summary";
    AddMarker(p->pMarkers, "marker 0");
    AddMarker(p->pRegions, "region 0");

    tTRACK* a = AddTrack(p, TRACKTYPE_AUDIO, L"A");
    NameSet(&a->envelopes, "A envelopes", 1);
    // Three, so that FakeFxRead meets one good effect, one missing plug-in and one lost preset.
    a->block.audio.pFxChain = NamedList("fx A", 3, &g_WrittenNames);
    tEVENT* e0 = AddEvent(p, a, 0, 10000000, L"zero");
    NameSet(Event_EditEnvelopes(e0), "E0 envelopes", 2);

    tTRACK* v = AddTrack(p, TRACKTYPE_VIDEO, L"V");
    v->block.video.pFxChain = NamedList("V fx", 1, &g_WrittenNames);
    // A chain that exists but is empty: its list chunk is still written, as videoExpected shows,
    // but no record is read from it. The parent compositing chain is left unset and gets no list
    // at all.
    v->block.video.composite.pCompositorChain = NamedList("V composite fx", 0, &g_WrittenNames);
    g_WrittenNames[&v->block.video.motion] = "V motion";
    g_WrittenNames[&v->block.video.parentMotion] = "V parent motion";
    tEVENT* e1 = AddEvent(p, v, 0, 10000000, L"one");
    tVIDEOEVENTPROPS* props = e1->props.pVideo;
    ASSERT_NE(props, nullptr);
    NameSet(&props->fadeInEnvelopes, "E1 fade-in", 1);
    props->pFxChain = NamedList("E1 fx", 3, &g_WrittenNames);
    props->pMotion = &m_motion[0];
    g_WrittenNames[&m_motion[0]] = "E1 motion";
    // A pan/crop is written once it differs from a new event's.
    tPANCROP* panCrop = Event_GetPanCrop(e1, 1);
    ASSERT_NE(panCrop, nullptr);
    panCrop->dZoom = 2.0;
    g_WrittenNames[panCrop] = "E1 pan/crop";

    std::wstring path = dir.Path(L"parts.tov");
    ASSERT_EQ(Save(p, path), NK_S_OK);
    // The stand-in pointers go before the project does: nothing of the test is the model's to free.
    props->pMotion = nullptr;
    // Goes over the addresses of the members, so that each pointer can be cleared once its list is
    // gone and Project_Destroy does not meet it again.
    for (tNKLIST** chain : {&p->pOutputFx, &v->block.video.pFxChain, &v->block.video.composite.pCompositorChain,
                            &props->pFxChain}) {
        NkList_Destroy(*chain);
        *chain = nullptr;
    }
    DropStandInEnvelopes();
    Project_Destroy(p);

    // Where everything went.
    std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    WalkResult walk = WalkFile(bytes);
    ASSERT_TRUE(walk.ok) << walk.error;
    std::vector<std::string> top;
    // A list chunk is told apart by its list type, a plain one by its id.
    for (const Chunk& c : walk.top)
        top.push_back(GuidName(c.isList ? c.listType : c.id));
    const std::vector<std::string> topExpected = {
        GuidName(CHUNKID_SETTINGS),     GuidName(CHUNKID_OUTPUTFX_LIST), GuidName(CHUNKID_OUTPUTENV_LIST),
        GuidName(CHUNKID_GROUP_LIST),   GuidName(CHUNKID_TRACKS_LIST),   GuidName(CHUNKID_SUMMARY_LIST),
        GuidName(CHUNKID_MARKERS_LIST), GuidName(CHUNKID_REGIONS_LIST), GuidName(CHUNKID_BUSES_LIST)};
    EXPECT_EQ(top, topExpected);
    // Index 4 is the track list in topExpected; its two children are tracks A and V in that order.
    const Chunk& tracks = walk.top[4];
    ASSERT_EQ(tracks.children.size(), 2u);
    const Chunk& video = tracks.children[1];
    std::vector<std::string> videoParts;
    for (const Chunk& c : video.children)
        videoParts.push_back(GuidName(c.isList ? c.listType : c.id));
    const std::vector<std::string> videoExpected = {
        GuidName(CHUNKID_TRACK),           GuidName(CHUNKID_TRACK),
        GuidName(CHUNKID_VIDEOBLOCK_LIST), GuidName(CHUNKID_TRACKMOTION_LIST),
        GuidName(CHUNKID_PARENTMOTION_LIST), GuidName(CHUNKID_TRACKFX_LIST),
        GuidName(CHUNKID_COMPOSITE_LIST)};
    EXPECT_EQ(videoParts, videoExpected) << "no parent compositing chain list: the chain does not exist";
    // The second of the two CHUNKID_TRACK entries holds the track's events, and its first child is
    // E1.
    const Chunk& eventList = video.children[1].children.at(0);
    std::vector<std::string> eventParts;
    for (const Chunk& c : eventList.children)
        eventParts.push_back(GuidName(c.isList ? c.listType : c.id));
    const std::vector<std::string> eventExpected = {GuidName(CHUNKID_EVENT), GuidName(CHUNKID_VIDEOPROPS_LIST),
                                                    GuidName(CHUNKID_EVENTFX_LIST),
                                                    GuidName(CHUNKID_EVENTMOTION_LIST), GuidName(CHUNKID_PANCROP)};
    EXPECT_EQ(eventParts, eventExpected);
    const Chunk& videoProps = eventList.children.at(1);
    ASSERT_EQ(videoProps.children.size(), 2u) << "the properties, then the fade-in transition's envelopes";
    EXPECT_TRUE(videoProps.children[1].isList && IsEqualGUID(videoProps.children[1].listType, CHUNKID_FADEIN_ENV_LIST));

    // Where everything came back to.
    NkErrorHandler_DetailsInit();
    tPROJECT* loaded = nullptr;
    ASSERT_EQ(Load(path, &loaded), NK_S_OK);
    // The missing video plug-in "E1 fx 1" adds nothing here: three parts go wrong, two are
    // counted.
    EXPECT_EQ(NkErrorHandler_DetailsGetCount(), 2) << "the missing audio plug-in and the lost preset";
    NameLoaded(loaded);
    // The order is that of the reads: a track's events come before its own envelopes and effects.
    // The number in brackets is the index the container gave, which is a position for envelopes
    // but not for effects, as all three of E1's plug-ins have 1.
    const std::vector<std::string> expected = {
        "output fx 0 @ video output [4] output chain",
        "output envelopes @ output envelopes [-1] output envelopes",
        "output envelopes envelope 0 @ output envelopes [0] -",
        "group 0 @ - [0] -",
        "E0 envelopes @ event E0 [-1] E0 envelopes",
        "E0 envelopes envelope 0 @ E0 envelopes [0] -",
        "E0 envelopes envelope 1 @ E0 envelopes [1] -",
        "A envelopes @ track A [-1] A envelopes",
        "A envelopes envelope 0 @ A envelopes [0] -",
        "fx A 0 @ track A [-1] -",
        "fx A 1 @ track A [-1] -",
        "fx A 2 @ track A [-1] -",
        "E1 fade-in @ E1 fade-in [-1] E1 fade-in",
        "E1 fade-in envelope 0 @ E1 fade-in [0] -",
        "E1 fx 0 @ event E1 [1] E1 chain",
        "E1 fx 1 @ event E1 [1] E1 chain",
        "E1 fx 2 @ event E1 [1] E1 chain",
        "E1 motion @ event E1 [-1] -",
        "E1 pan/crop @ event E1 [-1] -",
        "V motion @ track V [-1] V motion block",
        "V parent motion @ track V [-1] V parent motion block",
        "V fx 0 @ track V [2] V chain",
        "summary @ summary [0] -",
        "marker 0 @ markers [0] -",
        "region 0 @ regions [0] -",
    };
    EXPECT_EQ(ReadLog(), expected) << "the third of the event's plug-ins is read after the missing second";
    Project_Destroy(loaded);
}

TEST_F(ContainerPartsTest, PartsWithoutTheirRecordsAreSteppedOver)
{
    tPROJECT* p = Project_Create();
    tTRACK* a = AddTrack(p, TRACKTYPE_AUDIO, L"A");
    NameSet(&a->envelopes, "A envelopes", 1);
    tEVENT* e0 = AddEvent(p, a, 0, 10000000, L"zero");
    NameSet(Event_EditEnvelopes(e0), "E0 envelopes", 1);
    std::wstring path = dir.Path(L"unplugged.tov");
    ASSERT_EQ(Save(p, path), NK_S_OK);
    DropStandInEnvelopes();
    const std::string before = Describe(p);
    Project_Destroy(p);

    // A build that reads no envelopes (an older one, or a file from a newer one) reads the rest.
    ProjIo_RegisterKind(OBJKIND_ENVELOPESET, nullptr, nullptr, PROJIO_OWNER_NONE);
    ProjIo_RegisterKind(OBJKIND_ENVELOPE, nullptr, nullptr, PROJIO_OWNER_NONE);
    tPROJECT* loaded = nullptr;
    // The envelopes stepped over are named in the warning a save over the file then asks about.
    EXPECT_EQ(Load(path, &loaded), NK_S_FEATURESDROPPED);
    EXPECT_EQ(loaded->dwUnkept, static_cast<uint32_t>(PRJUNKEPT_ENVELOPES));
    EXPECT_TRUE(g_Reads.empty());
    EXPECT_EQ(Describe(loaded), before);
    Project_Destroy(loaded);
}

} // namespace
