// The records of a project file field by field: a project with every kind kept by this build
// reads back equal and saves again byte for byte; the settings record's version cases; damaged
// records (counts past their chunk, empty chunks, never rendered files) read or fail cleanly.
#include "persist_fixture.h"

#include "model/event_groups.h"
#include "nkerror.h"
#include "nklist.h"

#include <string.h>

using namespace persisttest;

namespace {

// Gives 0 for a null project as well as for one without a track list, so a test can ask it about
// whatever a refused load left behind.
int32_t TrackCount(tPROJECT* p)
{
    return p && p->pTracks ? p->pTracks->nCount : 0;
}

class RecordsTest : public PersistTest {
protected:
    // The media must be on disk before MakeProject runs, as it opens both files by these names;
    // the base SetUp comes first because dir belongs to the fixture.
    void SetUp() override
    {
        PersistTest::SetUp();
        fixtures::WavSpec spec;
        spec.frames = 44100;
        fixtures::WriteWav(dir.Path(L"a.wav"), spec);
        fixtures::WriteBmp(dir.Path(L"pic.bmp"), 16, 8, 24);
    }

    // The caller owns the project and destroys it. The null check is an EXPECT because a fatal
    // assertion cannot be used in a function that returns a value.
    tPROJECT* MakeProject(const std::wstring& path)
    {
        tPROJECT* p = Project_Create();
        EXPECT_NE(p, nullptr);
        Project_SetPathName(p, path.c_str());
        tMEDIA* a = OpenMedia(p, dir.Path(L"a.wav"));
        tMEDIA* pic = OpenMedia(p, dir.Path(L"pic.bmp"));
        tTRACK* audio = AddTrack(p, TRACKTYPE_AUDIO, L"Voice");
        tEVENT* e1 = AddEvent(p, audio, 0, 8000000, L"one");
        AddTake(p, e1, a, 0, 8000000, L"t1", 1);
        // Starts 1,000,000 after the first event's end (0 + 8,000,000) and has no name, so events
        // with and without a text are both saved.
        tEVENT* e2 = AddEvent(p, audio, 9000000, 8000000, nullptr);
        AddTake(p, e2, a, 100, 8000000, nullptr, 1);
        tTRACK* video = AddTrack(p, TRACKTYPE_VIDEO, L"Pictures");
        tEVENT* e3 = AddEvent(p, video, 0, 20000000, L"still");
        AddTake(p, e3, pic, 0, 20000000, nullptr, 1);
        AddProjectRecords(p, e1, e2);
        return p;
    }

    // The chunk of an id (first found, depth first).
    static const Chunk* Find(const std::vector<Chunk>& list, const GUID& id)
    {
        // The result points into the walked list, so it is good for as long as the WalkResult it
        // was found in. The first match wins; callers check for null before they use an offset.
        for (const Chunk& c : list) {
            // A list is never returned itself, even when its id matches; its children are still
            // searched. A list has to be found by its listType instead.
            if (!c.isList && IsEqualGUID(c.id, id))
                return &c;
            if (const Chunk* inner = Find(c.children, id))
                return inner;
        }
        return nullptr;
    }

    // Takes the bytes by value, so a caller's base copy stays as it was, and hands back the load's
    // result unjudged: the callers expect failures too.
    NKRESULT ReadPatched(std::vector<uint8_t> bytes, const wchar_t* name, tPROJECT** out)
    {
        std::wstring path = dir.Path(name);
        fixtures::WriteBytes(path, bytes);
        return Load(path, out);
    }
};

TEST_F(RecordsTest, EveryRecordKindReadsBackEqualAndSavesAgainByteForByte)
{
    std::wstring path = dir.Path(L"all.tov");
    tPROJECT* project = MakeProject(path);
    ASSERT_EQ(Save(project, path), NK_S_OK);
    std::vector<uint8_t> first = fixtures::ReadBytes(path);
    WalkResult walk = WalkFile(first);
    ASSERT_TRUE(walk.ok) << walk.error;

    // The settings carry one render context record of 304 bytes after their texts.
    const Chunk& settings = walk.top.at(0);
    uint32_t head[16];
    // A chunk starts with 24 bytes, a 16-byte id and an 8-byte size, and its record follows.
    // head[14] is therefore the dword at byte 56 of the settings record.
    memcpy(head, &first[settings.offset + 24], sizeof head);
    EXPECT_EQ(head[14], 1u) << "render context count";
    uint32_t sizes[4];
    // Three of the text sizes lie together at byte 60 of the record and the fourth apart at byte
    // 108; all four are needed to find where the texts end.
    memcpy(sizes, &first[settings.offset + 24 + 60], 12);
    memcpy(&sizes[3], &first[settings.offset + 24 + 108], 4);
    // The fixed part is 136 bytes and the texts follow it. For a chunk at 40 the texts begin at 40
    // + 24 + 136 = 200, and texts of 60 bytes in total would put the context at 260.
    uint64_t ctxAt = settings.offset + 24 + 136 + sizes[0] + sizes[1] + sizes[2] + sizes[3];
    uint32_t ctxSize;
    memcpy(&ctxSize, &first[ctxAt], 4);
    EXPECT_EQ(ctxSize, 304u);
    // The context must end exactly where the chunk does: the chunk's size counts its own header,
    // and neither padding nor a further record follows.
    EXPECT_EQ(settings.size, 24 + (ctxAt - settings.offset - 24) + 304);
    double aspect;
    // The format block begins 40 bytes into the context and the aspect 24 bytes into that block.
    // It is copied out because a byte offset in a file need not be aligned for a double.
    memcpy(&aspect, &first[ctxAt + 40 + 24], 8);
    EXPECT_DOUBLE_EQ(aspect, 1.0926) << "the pixel aspect in the context's format block";

    // The entry never rendered writes no chunk: one prerendered file, one group, one summary.
    const Chunk* prerender = nullptr;
    for (const Chunk& c : walk.top)
        if (c.isList && IsEqualGUID(c.listType, CHUNKID_PRERENDER_LIST))
            prerender = &c;
    ASSERT_NE(prerender, nullptr);
    EXPECT_EQ(prerender->children.size(), 1u);
    const Chunk* group = Find(walk.top, CHUNKID_GROUP);
    ASSERT_NE(group, nullptr);
    // Header 24, fixed part 16 and 8 bytes for each of two members: 56 bytes.
    EXPECT_EQ(group->size, 24u + 16 + 2 * 8);
    ASSERT_NE(Find(walk.top, CHUNKID_SUMMARY), nullptr);
    ASSERT_NE(Find(walk.top, CHUNKID_ENVSET), nullptr) << "envelope sets have their record";

    tPROJECT* loaded = nullptr;
    ASSERT_EQ(Load(path, &loaded), NK_S_OK);
    EXPECT_EQ(loaded->dwUnkept, 0u);
    // What the original keeps apart from the file: the never rendered entry.
    NkList_DeleteList(project->apPrerender[0], 1, 1, 1);
    EXPECT_EQ(Describe(loaded), Describe(project));
    ASSERT_EQ(loaded->apPrerender[0]->nCount, 1);
    // The items are untyped pointers, so the cast must name the type this list holds; index 0
    // exists because the count was asserted just before.
    const tPRERENDERFILE* entry = static_cast<tPRERENDERFILE**>(loaded->apPrerender[0]->pItems)[0];
    EXPECT_EQ(entry->adwId[0], 0u);
    EXPECT_STREQ(entry->pszName, L"range 1.avi");

    std::wstring again = dir.Path(L"again.tov");
    // The loaded project gets the path name MakeProject gave the original, although it is saved to
    // another file, so that a differing path name cannot make the bytes differ.
    ASSERT_TRUE(NK_SUCCEEDED(Project_SetPathName(loaded, path.c_str())));
    ASSERT_EQ(Save(loaded, again), NK_S_OK);
    EXPECT_TRUE(fixtures::ReadBytes(again) == first) << "a second save is byte-identical";
    Project_Destroy(loaded);
    Project_Destroy(project);
}

TEST_F(RecordsTest, SettingsVersionCases)
{
    std::wstring path = dir.Path(L"v.tov");
    tPROJECT* project = MakeProject(path);
    ASSERT_EQ(Save(project, path), NK_S_OK);
    Project_Destroy(project);
    const std::vector<uint8_t> base = fixtures::ReadBytes(path);
    struct tCASE {
        uint32_t version;
        NKRESULT result;
        int32_t details;
    };
    // The two plain versions read. Anything newer than 0x50000, even by one, is refused without an
    // error detail, while the too old 0x20000 is refused and leaves one.
    const tCASE cases[] = {
        {0x50000, NK_S_OK, 0},
        {0x40000, NK_S_OK, 0},
        {0x50001, NK_E_VERSION, 0},
        {0x60000, NK_E_VERSION, 0},
        {0x20000, NK_E_VERSION, 1},
    };
    for (const tCASE& c : cases) {
        std::vector<uint8_t> b = base;
        // The settings chunk starts at byte 40 and its header takes 24, so this is the second
        // dword of the record, byte 68 of the file.
        memcpy(&b[40 + 24 + 4], &c.version, 4);
        // The details add up in the handler, so they are cleared before each load; otherwise a
        // count could include those of an earlier case.
        NkErrorHandler_DetailsInit();
        tPROJECT* loaded = nullptr;
        uint32_t version = 0;
        std::wstring p = dir.Path(L"case.tov");
        fixtures::WriteBytes(p, b);
        EXPECT_EQ(Load(p, &loaded, nullptr, &version), c.result) << std::hex << c.version;
        // The version is reported for refused files too, so a caller can tell which one it met.
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(NkErrorHandler_DetailsGetCount(), c.details) << std::hex << c.version;
        if (NK_FAILED(c.result)) {
            EXPECT_EQ(TrackCount(loaded), 0) << "nothing was read past the settings";
        }
        Project_Destroy(loaded);
    }
    NkErrorHandler_DetailsInit();
}

TEST_F(RecordsTest, DamagedRecordsFailBeforeAnythingIsMadeForThem)
{
    std::wstring path = dir.Path(L"d.tov");
    tPROJECT* project = MakeProject(path);
    ASSERT_EQ(Save(project, path), NK_S_OK);
    Project_Destroy(project);
    const std::vector<uint8_t> base = fixtures::ReadBytes(path);
    WalkResult walk = WalkFile(base);
    ASSERT_TRUE(walk.ok) << walk.error;
    const Chunk* group = Find(walk.top, CHUNKID_GROUP);
    const Chunk* prerender = Find(walk.top, CHUNKID_PRERENDER);
    const Chunk* summary = Find(walk.top, CHUNKID_SUMMARY);
    ASSERT_TRUE(group && prerender && summary);
    struct tCASE {
        const char* what;
        uint64_t at;
        uint32_t value;
        NKRESULT result;
    };
    // The offsets come from the undamaged file, whose layout the copies share. The group record
    // has its size at byte 0 and its count at byte 8. Its chunk of 56 bytes holds two members; a
    // count of 3 would need 24 + 16 + 3 x 8 = 64, eight bytes too many.
    const tCASE cases[] = {
        {"group member count of millions", group->offset + 24 + 8, 40000000, NK_E_BADDATA},
        {"group member count one past its chunk", group->offset + 24 + 8, 3, NK_E_BADDATA},
        {"group of a wrong size", group->offset + 24, 20, NK_E_RECORDSIZE},
        {"render context count of millions", 40 + 24 + 56, 0x7FFFFFFF, NK_E_BADDATA},
        {"summary item count past its chunk", summary->offset + 24, 0x10000000, NK_E_BADDATA},
        {"prerendered file without a path", prerender->offset + 24 + 16, 0, NK_E_BADDATA},
        {"prerendered file of a wrong kind", prerender->offset + 24, 56, NK_E_RECORDSIZE},
    };
    for (const tCASE& c : cases) {
        // Each case starts from a fresh copy, so its result comes from one changed dword alone.
        std::vector<uint8_t> b = base;
        memcpy(&b[c.at], &c.value, 4);
        tPROJECT* loaded = nullptr;
        EXPECT_EQ(ReadPatched(b, L"case.tov", &loaded), c.result) << c.what;
        Project_Destroy(loaded);
    }
}

TEST_F(RecordsTest, EmptyEntryChunksAreSteppedOver)
{
    std::wstring path = dir.Path(L"e.tov");
    tPROJECT* project = MakeProject(path);
    ASSERT_EQ(Save(project, path), NK_S_OK);
    Project_Destroy(project);
    std::vector<uint8_t> b = fixtures::ReadBytes(path);
    WalkResult walk = WalkFile(b);
    ASSERT_TRUE(walk.ok) << walk.error;
    // Turn the group chunk into an empty one followed by a chunk of an unknown id that fills the
    // rest: both are stepped over, and the file reads without its group.
    const Chunk* group = Find(walk.top, CHUNKID_GROUP);
    ASSERT_NE(group, nullptr);
    // The two sizes add up to the old one, 24 + 32 = 56, so the next chunk stays where it was and
    // the sizes of enclosing chunks still hold.
    uint64_t emptySize = 24, restSize = group->size - 24;
    memcpy(&b[group->offset + 16], &emptySize, 8);
    GUID unknown = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    memcpy(&b[group->offset + 24], &unknown, 16);
    // The second header starts at 24, where the empty chunk ends, and its size field is 16 bytes
    // further on. Its 32 bytes are a header and 8 bytes of what the group held.
    memcpy(&b[group->offset + 40], &restSize, 8);
    tPROJECT* loaded = nullptr;
    EXPECT_EQ(ReadPatched(b, L"empty.tov", &loaded), NK_S_OK);
    EXPECT_EQ(Project_GetEventGroupCount(loaded), 0);
    // Both tracks are there, so stepping over the chunks did not cost the rest of the project.
    EXPECT_EQ(TrackCount(loaded), 2);
    Project_Destroy(loaded);
}

} // namespace
