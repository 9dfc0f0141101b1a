// Track motion and pan/crop in their stream forms: what a save writes, what a load gives back,
// how older, shorter records read, and how damaged ones are refused without touching the record.
#include "../model/model_fixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "model/event.h"
#include "model/keyframe_lanes.h"
#include "model/mask_shape.h"
#include "model/pancrop.h"
#include "model/ripple.h"
#include "model/track_motion.h"
#include "nklist.h"
#include "persist/persist.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Times in these tests are int64 counts with ten million to the second, so kSecond + 1 is the
// smallest step after one second.
constexpr int64_t kSecond = 10000000;

// Owns one stream for the length of a scope: the first constructor reads from given bytes, the
// second starts empty for writing. The destructor releases the pointer, so hand the object on by
// reference and let each instance release once. A stream that has been read is used up, which is
// why tests build a new one for each load.
struct Stream {
    IStream* s;
    explicit Stream(const Bytes& b) : s(ByteStream_CreateReader(b.data(), static_cast<uint32_t>(b.size()))) {}
    Stream() : s(ByteStream_Create()) {}
    ~Stream() { s->Release(); }
    Bytes Written() const
    {
        uint32_t n = 0;
        // The pointer belongs to the stream, so the bytes are copied out; the returned vector
        // stays valid after the stream is released.
        const uint8_t* d = ByteStream_Data(s, &n);
        return Bytes(d, d + n);
    }
};

// Goes through memcpy because offsets into a record need not be aligned for a uint32_t. There is
// no range check: the caller must know that at + 4 lies within the bytes.
uint32_t Word(const Bytes& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
void PutWord(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Scans byte by byte and does not walk the chunks, so it returns the first place where the four
// characters occur. To reach a second chunk of the same id, pass the first hit plus 4. A missing
// id gives npos, which must not be used as an offset.
size_t Find(const Bytes& b, const char* id, size_t from = 0)
{
    // The sum is on the left on purpose: size() - 4 would wrap around for vectors shorter than
    // four bytes.
    for (size_t i = from; i + 4 <= b.size(); ++i)
        if (std::memcmp(&b[i], id, 4) == 0)
            return i;
    return std::string::npos;
}

// Gives each test a video track and its own motion block. The block starts with one default key
// per list, so the first key a test adds after time 0 has index 1.
class TrackMotionStreamTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        track = AddTrack(TRACKTYPE_VIDEO);
        ASSERT_NE(nullptr, track);
        block = &track->block.video.motion;
    }

    // Reads the box in effect at the time first and changes only its centre, so size and the other
    // box values stay as evaluated. Storing at a time without a key adds one there.
    void Key(int32_t list, int64_t time, double x, double y)
    {
        tBOUNDINGEDITBOX box;
        TrackMotion_GetBoxAt(&box, block, 0, list, time, 0, 0);
        box.centre.x = x;
        box.centre.y = y;
        TrackMotion_SetBoxAt(block, list, time, &box, 0);
    }

    Bytes Saved()
    {
        Stream out;
        // EXPECT is needed here because the ASSERT macros return without a value and so do not
        // compile in a function that returns Bytes.
        EXPECT_EQ(NK_S_OK, TrackMotion_Save(block, out.s));
        return out.Written();
    }

    tTRACK* track = nullptr;
    tTRACKMOTION* block = nullptr;
};

TEST_F(TrackMotionStreamTest, ASavedBlockLoadsBackWithItsKeysAndSettings)
{
    Key(TRACKMOTION_POSITION, 2 * kSecond, 0.25, -0.5);
    Key(TRACKMOTION_SHADOW, kSecond, 0.1, 0.2);
    TrackMotion_Keys(block->apLists[TRACKMOTION_SHADOW])[0].dBlur = 0.3;
    // Set only so that the loop below can show the flag missing from the loaded keys; without it,
    // zero flags would prove nothing.
    TrackMotion_Keys(block->apLists[TRACKMOTION_POSITION])[1].dwFlags |= TRKMOTIONKEY_SELECTED;
    block->dwFlags |= TRKMOTION_SHADOW;
    block->nCursorTime = 3 * kSecond;
    block->nSelectedLane = 1;
    const Bytes bytes = Saved();
    // Header, then per list a count and records of 184 (Position) or 216 bytes.
    const size_t keys = 2 * 184 + 2 * 216 + 1 * 216;
    // Position and shadow hold the default key plus the added one, glow only its default: 368 +
    // 432 + 216 = 1016 bytes of keys, and with 36 for the header and 12 for three counts the total
    // is 1064.
    ASSERT_EQ(36 + 3 * 4 + keys, bytes.size());
    EXPECT_EQ(36u, Word(bytes, 0));
    // Offset 36 holds the first list's count, so its first key starts at 40, and each key begins
    // with its own size.
    EXPECT_EQ(184u, Word(bytes, 40));

    // Zeroed, so the load has to create the lists itself; TrackMotion_Clear at the end frees them.
    tTRACKMOTION copy = {};
    Stream in(bytes);
    ASSERT_EQ(NK_S_OK, TrackMotion_Load(in.s, &copy, track));
    EXPECT_EQ(block->dwFlags, copy.dwFlags);
    EXPECT_EQ(block->nCursorTime, copy.nCursorTime);
    EXPECT_EQ(1, copy.nSelectedLane);
    EXPECT_DOUBLE_EQ(block->dOutputAspect, copy.dOutputAspect);
    for (int32_t l = 0; l < TRACKMOTION_LISTS; ++l) {
        ASSERT_EQ(block->apLists[l]->nCount, copy.apLists[l]->nCount);
        for (int32_t k = 0; k < copy.apLists[l]->nCount; ++k) {
            const tTRACKMOTIONKEY& a = TrackMotion_Keys(block->apLists[l])[k];
            const tTRACKMOTIONKEY& b = TrackMotion_Keys(copy.apLists[l])[k];
            EXPECT_EQ(a.nTime, b.nTime);
            EXPECT_EQ(0, std::memcmp(&a.box, &b.box, sizeof a.box));
            EXPECT_EQ(a.dBlur, b.dBlur);
            EXPECT_EQ(0u, b.dwFlags) << "selection is not stored";
        }
    }
    TrackMotion_Clear(&copy);
}

// Builds an older stream by hand from a fresh save with one key per list. Each shortened key must
// also have its leading size word rewritten, since that word tells the loader where the next item
// starts.
TEST_F(TrackMotionStreamTest, ShortOlderRecordsKeepTheDefaultsOfTheirMissingTail)
{
    Bytes bytes = Saved();
    // Cut the Position record to 176 bytes (no smoothness), the shadow record to 200.
    Bytes old(bytes.begin(), bytes.begin() + 40);
    // Position loses its last 8 bytes (184 to 176) and shadow its last 16 (216 to 200). The source
    // offsets still use the full 184, because they index the unshortened save.
    Bytes pos(bytes.begin() + 40, bytes.begin() + 40 + 176);
    PutWord(pos, 0, 176);
    old.insert(old.end(), pos.begin(), pos.end());
    const uint32_t one = 1;
    old.insert(old.end(), reinterpret_cast<const uint8_t*>(&one), reinterpret_cast<const uint8_t*>(&one) + 4);
    Bytes shadow(bytes.begin() + 40 + 184 + 4, bytes.begin() + 40 + 184 + 4 + 200);
    PutWord(shadow, 0, 200);
    old.insert(old.end(), shadow.begin(), shadow.end());
    const uint32_t none = 0;
    old.insert(old.end(), reinterpret_cast<const uint8_t*>(&none), reinterpret_cast<const uint8_t*>(&none) + 4);
    // Changes the live key after the save, so the 1.0 expected below can only come from the
    // loader's default and not from what the block held before.
    TrackMotion_Keys(block->apLists[TRACKMOTION_POSITION])[0].dSmoothness = 0.5;

    Stream in(old);
    ASSERT_EQ(NK_S_OK, TrackMotion_Load(in.s, block, track));
    EXPECT_DOUBLE_EQ(1.0, TrackMotion_Keys(block->apLists[0])[0].dSmoothness);
    const tTRACKMOTIONKEY& s = TrackMotion_Keys(block->apLists[TRACKMOTION_SHADOW])[0];
    EXPECT_DOUBLE_EQ(0.05, s.dBlur);
    EXPECT_DOUBLE_EQ(0.0, s.dIntensity);
    EXPECT_DOUBLE_EQ(1.0, s.dSmoothness);
    // A present block never lacks a key: the empty glow list got its default one.
    EXPECT_EQ(1, block->apLists[TRACKMOTION_GLOW]->nCount);
}

TEST_F(TrackMotionStreamTest, DamagedBlocksAreRefusedAndTheMotionStaysAsItWas)
{
    Key(TRACKMOTION_POSITION, kSecond, 0.5, 0.5);
    const Bytes good = Saved();
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case starts as a full copy of the good bytes and then has one spot patched through
    // cases.back(), so a refusal can be traced to that single change.
    std::vector<Case> cases;
    // The first key runs from 40 to 224, so 100 bytes end 60 bytes into it.
    cases.push_back({"cut inside a key", Bytes(good.begin(), good.begin() + 100)});
    cases.push_back({"header larger than any", good});
    PutWord(cases.back().bytes, 0, 40);
    cases.push_back({"more lists than there are", good});
    // Offset 28 of the header is the number of lists; a block has three.
    PutWord(cases.back().bytes, 28, 4);
    cases.push_back({"a count the stream cannot hold", good});
    // A count this large times 184 bytes goes far beyond what is left, so it has to be checked
    // against the stream before it is used.
    PutWord(cases.back().bytes, 36, 0x7fffffff);
    cases.push_back({"a key record larger than a key", good});
    // 400 exceeds even the 216 bytes of the longer key form. Shorter sizes are accepted as older
    // records, longer ones are not.
    PutWord(cases.back().bytes, 40, 400);
    cases.push_back({"a coordinate that is not a number", good});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(&cases.back().bytes[40 + 16 + 32], &nan, 8);   // first key's centre x
    cases.push_back({"empty", Bytes()});

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream in(c.bytes);
        EXPECT_EQ(NK_E_BADDATA, TrackMotion_Load(in.s, block, track));
        // Two keys, the default at 0 and the one at 1 s, must survive every case, which shows that
        // nothing is replaced until the whole stream has been accepted.
        ASSERT_EQ(2, block->apLists[0]->nCount);
        EXPECT_DOUBLE_EQ(0.5, TrackMotion_Keys(block->apLists[0])[1].box.centre.x);
    }
}

// The patched file holds times 2 s, 2 s, 1 s in that order. Loading sorts them to 1 s, 2 s, 2 s
// and then pushes the last one on by a single unit, so no two keys of a list share a time.
TEST_F(TrackMotionStreamTest, KeysOutOfOrderAreSortedAndEqualTimesMoveApart)
{
    Key(TRACKMOTION_POSITION, kSecond, 0.5, 0.5);
    Key(TRACKMOTION_POSITION, 2 * kSecond, -0.5, 0.5);
    Bytes bytes = Saved();
    // The keys at 1 s and 2 s swapped in the file, and the one at 0 moved onto 2 s.
    const size_t first = 40, second = 40 + 184, third = 40 + 2 * 184;
    std::vector<uint8_t> tmp(bytes.begin() + second, bytes.begin() + third);
    std::copy(bytes.begin() + third, bytes.begin() + third + 184, bytes.begin() + second);
    std::copy(tmp.begin(), tmp.end(), bytes.begin() + third);
    const int64_t two = 2 * kSecond;
    // A key's time sits 8 bytes into its record.
    std::memcpy(&bytes[first + 8], &two, 8);
    Stream in(bytes);
    ASSERT_EQ(NK_S_OK, TrackMotion_Load(in.s, block, track));
    const tTRACKMOTIONKEY* k = TrackMotion_Keys(block->apLists[0]);
    ASSERT_EQ(3, block->apLists[0]->nCount);
    EXPECT_EQ(kSecond, k[0].nTime);
    EXPECT_EQ(2 * kSecond, k[1].nTime);
    EXPECT_EQ(2 * kSecond + 1, k[2].nTime);
}

// Every edit covers 10 s to 20 s, start included and end not. Delete drops 10 and 15 but leaves 20
// in place; close drops the same keys and pulls 20 back to 10; insert pushes 10 and 15 on to 20
// and 25.
TEST_F(TrackMotionStreamTest, TimeEditsMoveDeleteAndRefillTheKeys)
{
    struct Case {
        int32_t mode;
        std::vector<int64_t> before, after;
    };
    const int64_t s = kSecond;
    const Case cases[] = {
        {TRACKMOTION_EDIT_DELETE, {0, 10 * s, 15 * s, 20 * s}, {0, 20 * s}},
        {TRACKMOTION_EDIT_CLOSE, {0, 10 * s, 15 * s, 20 * s}, {0, 10 * s}},
        {TRACKMOTION_EDIT_INSERT, {0, 10 * s, 15 * s}, {0, 20 * s, 25 * s}},
        {TRACKMOTION_EDIT_CLOSE, {12 * s}, {0}},   // a lane left empty gets its default key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        tNKLIST* list = block->apLists[0];
        // Empties the list, default key included, so that it holds just the times of the case.
        NkList_DeleteList(list, 0, -1, 0);
        for (int64_t t : c.before)
            ASSERT_GE(TrackMotion_InsertKeyAt(block, 0, t), 0);
        ASSERT_EQ(NK_S_OK, TrackMotion_EditTimeRange(block, 10 * s, 10 * s, c.mode, 0));
        std::vector<int64_t> times;
        for (int32_t i = 0; i < list->nCount; ++i)
            times.push_back(TrackMotion_Keys(list)[i].nTime);
        EXPECT_EQ(c.after, times);
    }
}

// One project-wide insert of 10 s at 10 s has to reach the track's own motion (15 s to 25 s) and
// the parent motion (12 s to 22 s), while the key at 5 s, before the insertion point, stays.
TEST_F(TrackMotionStreamTest, InsertingTimeMovesTheLaterKeysOfBothBlocks)
{
    Key(TRACKMOTION_POSITION, 5 * kSecond, 0.5, 0.5);
    Key(TRACKMOTION_POSITION, 15 * kSecond, -0.5, 0.5);
    tTRACKMOTION* parent = &track->block.video.parentMotion;
    ASSERT_GE(TrackMotion_InsertKeyAt(parent, 0, 12 * kSecond), 0);
    ASSERT_EQ(NK_S_OK, Project_InsertTime(project, 10 * kSecond, 10 * kSecond, 0, 1));
    const tTRACKMOTIONKEY* k = TrackMotion_Keys(block->apLists[0]);
    ASSERT_EQ(3, block->apLists[0]->nCount);
    EXPECT_EQ(5 * kSecond, k[1].nTime);
    EXPECT_EQ(25 * kSecond, k[2].nTime);
    EXPECT_DOUBLE_EQ(-0.5, k[2].box.centre.x);
    EXPECT_EQ(22 * kSecond, TrackMotion_Keys(parent->apLists[0])[1].nTime);
    // Nothing at or after the time: nothing moves, and the edit says so.
    EXPECT_EQ(NK_S_FALSE, TrackMotion_EditTimeRange(block, 40 * kSecond, kSecond, TRACKMOTION_EDIT_INSERT, 0));
}

TEST_F(TrackMotionStreamTest, AWiderOutputWidensTheOwnPositionBoxesButNotTheParents)
{
    const tBOUNDINGEDITBOX& b = TrackMotion_Keys(block->apLists[0])[0].box;
    // A copy of the number is needed: b refers to the live key, whose width the rescale changes.
    const double before = b.size.x;
    block->dOutputAspect = 4.0 / 3.0;
    TrackMotion_RescaleToOutput(block, 16.0 / 9.0);
    // From 4:3 to 16:9 the factor is (16/9) / (4/3) = 4/3, so the box becomes a third wider.
    EXPECT_DOUBLE_EQ(before * (16.0 / 9.0) / (4.0 / 3.0), TrackMotion_Keys(block->apLists[0])[0].box.size.x);
    const double parentWidth = TrackMotion_Keys(track->block.video.parentMotion.apLists[0])[0].box.size.x;
    TrackMotion_RescaleToOutput(&track->block.video.parentMotion, 2.0);
    EXPECT_DOUBLE_EQ(parentWidth, TrackMotion_Keys(track->block.video.parentMotion.apLists[0])[0].box.size.x);
}

// ---- pan/crop ----

class PanCropStreamTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        track = AddTrack(TRACKTYPE_VIDEO);
        event = AddEvent(track, 0, 10 * kSecond);
        ASSERT_NE(nullptr, event);
        record = Event_GetPanCrop(event, 1);
        ASSERT_NE(nullptr, record);
    }

    Bytes Saved(const tPANCROP* r, uint32_t parts = PANCROP_PART_ALL)
    {
        Stream out;
        EXPECT_EQ(NK_S_OK, PanCrop_Save(r, out.s, parts));
        return out.Written();
    }

    // Moves the box centre and the rotation centre together, so the angle turns the box about its
    // own middle. The angle is not zero so that a load which lost it would show. Storing at a new
    // time adds a key beside the default one at 0.
    void PositionKey(int64_t time, double x, double y)
    {
        tPANCROPKEY k;
        PanCropKey_Init(&k, record->nSourceWidth, record->nSourceHeight, time);
        k.dCentreX = k.dRotCentreX = x;
        k.dCentreY = k.dRotCentreY = y;
        k.dAngle = 0.25;
        const tPANCROPSETKEY q = {PANCROPLIST_POSITION, time, &k, nullptr};
        ASSERT_EQ(NK_S_OK, PanCrop_SetKey(&q, record));
    }

    // Stores a closed path of three points with id 3. Opacity, feather and mode get distinctive
    // values so that round-trip tests can recognise them.
    void MaskKey(int64_t time, double at)
    {
        tPANCROPMASKKEY k;
        PanCropMaskKey_Init(&k, time);
        k.pShape = MaskShape_Create(nullptr);
        CMaskPath* path = MaskShape_AddPath(k.pShape, 3, 0);
        // The path is addressed by its index from here on, and looked up again for each call.
        const int32_t pi = k.pShape->IndexOf(path);
        for (int i = 0; i < 3; ++i)
            MaskPath_AppendPoint(k.pShape->Path(pi), i, 0, {at + i, at}, {at, at}, {at + 1, at}, MASKPOINT_FREE, 0);
        MaskPath_Close(k.pShape->Path(pi));
        k.pShape->Path(pi)->opacity = 0.75;
        k.pShape->Path(pi)->feather = 0.2;
        k.pShape->Path(pi)->mode = MASKMODE_NEGATIVE;
        const tPANCROPSETKEY q = {PANCROPLIST_MASK, time, &k, nullptr};
        ASSERT_EQ(NK_S_OK, PanCrop_SetKey(&q, record));
    }

    tTRACK* track = nullptr;
    tEVENT* event = nullptr;
    tPANCROP* record = nullptr;
};

// The outer list has an 8-byte head of id and size, then the type EPCP, which counts towards the
// size: 236 + 8 = 244. An uninitialised record writes the type alone, hence size 4 and 12 bytes in
// all.
TEST_F(PanCropStreamTest, AFreshRecordHasItsFixedSizeAndAnUninitialisedOneIsAnEmptyList)
{
    const Bytes fresh = Saved(record);
    ASSERT_EQ(244u, fresh.size());
    EXPECT_EQ(0, std::memcmp(fresh.data(), "LIST", 4));
    EXPECT_EQ(236u, Word(fresh, 4));
    EXPECT_EQ(0, std::memcmp(&fresh[8], "EPCP", 4));
    EXPECT_EQ(0, std::memcmp(&fresh[12], "EPCS", 4));
    EXPECT_EQ(52u, Word(fresh, 16));
    tPANCROP empty = {};
    const Bytes none = Saved(&empty);
    ASSERT_EQ(12u, none.size());
    EXPECT_EQ(4u, Word(none, 4));
}

TEST_F(PanCropStreamTest, PositionAndMaskKeysLoadBackIntoAnotherEvent)
{
    PositionKey(2 * kSecond, 100, 80);
    MaskKey(kSecond, 10);
    record->dwFlags |= PCF_MASKENABLED;
    record->nCurrentList = PANCROPLIST_MASK;
    record->dZoom = 2.5;
    const Bytes bytes = Saved(record);

    tEVENT* other = AddEvent(track, 20 * kSecond, 10 * kSecond);
    tPANCROP* copy = Event_GetPanCrop(other, 1);
    Stream in(bytes);
    ASSERT_EQ(NK_S_OK, PanCrop_Load(copy, in.s, other));
    EXPECT_EQ(bytes.size(), Saved(copy).size()) << "what loads saves to as many bytes";
    ASSERT_EQ(2, copy->pPositionKeys->nCount);
    const tPANCROPKEY& k = static_cast<tPANCROPKEY*>(copy->pPositionKeys->pItems)[1];
    EXPECT_DOUBLE_EQ(100, k.dCentreX);
    EXPECT_DOUBLE_EQ(0.25, k.dAngle);
    EXPECT_TRUE(copy->dwFlags & PCF_MASKENABLED);
    EXPECT_EQ(PANCROPLIST_MASK, copy->nCurrentList);
    EXPECT_DOUBLE_EQ(2.5, copy->dZoom);
    // The last mask key is the one MaskKey added at 1 s; the record's initial mask key at 0 comes
    // before it.
    const tPANCROPMASKKEY& m = static_cast<tPANCROPMASKKEY*>(copy->pMaskKeys->pItems)[copy->pMaskKeys->nCount - 1];
    ASSERT_NE(nullptr, m.pShape);
    CMaskPath* path = MaskShape_FirstPath(m.pShape);
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(3, path->points.count);
    EXPECT_TRUE(MaskPath_IsClosed(path));
    EXPECT_DOUBLE_EQ(0.75, path->opacity);
    EXPECT_EQ(MASKMODE_NEGATIVE, path->mode);
    // The loaded path has id 3, so the next id to hand out must be at least 4 or a new path would
    // share it.
    EXPECT_GE(copy->nNextPathId, 4u);
}

TEST_F(PanCropStreamTest, PartsOfAListReplaceOnlyThoseParts)
{
    PositionKey(2 * kSecond, 100, 80);
    // Saved while the mask is off and two position keys exist. Loading it later must switch the
    // mask off again but leave all three keys that are there by then.
    const Bytes onlyState = Saved(record, PANCROP_PART_STATE);
    record->dwFlags |= PCF_MASKENABLED;
    PositionKey(4 * kSecond, 50, 50);
    Stream in(onlyState);
    ASSERT_EQ(NK_S_OK, PanCrop_Load(record, in.s, event));
    EXPECT_FALSE(record->dwFlags & PCF_MASKENABLED);
    EXPECT_EQ(3, record->pPositionKeys->nCount) << "no position list in the stream: the keys stay";
    // Braces matter: with parentheses this line would declare a function. For pan/crop an empty
    // stream is a success that changes nothing, whereas track motion refuses one.
    Stream end{Bytes()};
    EXPECT_EQ(NK_S_OK, PanCrop_Load(record, end.s, event));
    EXPECT_EQ(3, record->pPositionKeys->nCount);
}

TEST_F(PanCropStreamTest, OlderShorterAndLongerChunksReadAsFarAsTheyGo)
{
    PositionKey(2 * kSecond, 100, 80);
    Bytes bytes = Saved(record, PANCROP_PART_POSITION);
    // Lengthen the second "POSK" to 100 bytes (the list and the outer list grow by 16).
    const size_t second = Find(bytes, "POSK", Find(bytes, "POSK") + 4);
    PutWord(bytes, second + 4, 100);
    // The extra bytes go after the 84 known ones, so the reader must take the fields it knows and
    // skip the rest. Both enclosing sizes have to grow by 16 as well, or the chunk would run past
    // its list.
    bytes.insert(bytes.begin() + second + 8 + 84, 16, 0xAB);
    PutWord(bytes, 4, Word(bytes, 4) + 16);
    const size_t posl = Find(bytes, "POSL");
    // A list's size word stands directly before its type, so it is found 4 bytes ahead of POSL.
    PutWord(bytes, posl - 4, Word(bytes, posl - 4) + 16);
    Stream in(bytes);
    ASSERT_EQ(NK_S_OK, PanCrop_Load(record, in.s, event));
    ASSERT_EQ(2, record->pPositionKeys->nCount);
    EXPECT_DOUBLE_EQ(100, static_cast<tPANCROPKEY*>(record->pPositionKeys->pItems)[1].dCentreX);
}

// Sizes that do not fit and values that are not numbers give NK_E_BADDATA; ids that are wrong or
// out of place give NK_E_UNEXPECTED. Comparing complete saves before and after shows that no part
// of the record changed.
TEST_F(PanCropStreamTest, DamagedListsAreRefusedWholeAndTheRecordKeepsItsKeys)
{
    PositionKey(2 * kSecond, 100, 80);
    MaskKey(kSecond, 10);
    const Bytes good = Saved(record);
    struct Case {
        const char* what;
        Bytes bytes;
        NKRESULT expected;
    };
    std::vector<Case> cases;
    cases.push_back({"cut in the middle", Bytes(good.begin(), good.begin() + good.size() / 2), NK_E_BADDATA});
    cases.push_back({"a list claiming more than the stream", good, NK_E_BADDATA});
    PutWord(cases.back().bytes, 4, 0x7ffffff0);
    cases.push_back({"an inner chunk running past its list", good, NK_E_BADDATA});
    PutWord(cases.back().bytes, Find(good, "POSL") - 4, 0x10000);
    cases.push_back({"not a pan/crop list", good, NK_E_UNEXPECTED});
    std::memcpy(&cases.back().bytes[8], "XXXX", 4);
    Bytes garbage(200);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    cases.push_back({"garbage", garbage, NK_E_UNEXPECTED});
    cases.push_back({"a point list before its path", good, NK_E_UNEXPECTED});
    {
        Bytes& b = cases.back().bytes;
        // Renaming the path chunk leaves its point list with no path to belong to.
        std::memcpy(&b[Find(b, "PTHB")], "ZZZZ", 4);
    }
    cases.push_back({"a coordinate that is not a number", good, NK_E_BADDATA});
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        std::memcpy(&cases.back().bytes[Find(good, "POSK") + 8 + 36], &nan, 8);
    }
    const Bytes before = Saved(record);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream in(c.bytes);
        EXPECT_EQ(c.expected, PanCrop_Load(record, in.s, event));
        EXPECT_EQ(before, Saved(record));
    }
}

// Keys are stored in source pixels, so a record that follows its media must scale them when the
// stored size differs. Here the stored size is halved, the factor is 2, and a centre at w / 4
// lands on w / 2.
TEST_F(PanCropStreamTest, KeysSavedForOneMediaSizeFitTheSizeTheMediaHasNow)
{
    record->dwFlags |= PCF_FOLLOWMEDIA;
    const int32_t w = record->nSourceWidth, h = record->nSourceHeight;
    ASSERT_GT(w, 0);
    PositionKey(kSecond, w / 4.0, h / 4.0);
    Bytes bytes = Saved(record);
    // As if saved while the media was half the size it is now.
    const size_t epcs = Find(bytes, "EPCS") + 8;
    // Width and height are the last two words of the 52-byte EPCS data, at 44 and 48.
    PutWord(bytes, epcs + 44, static_cast<uint32_t>(w / 2));
    PutWord(bytes, epcs + 48, static_cast<uint32_t>(h / 2));
    Stream in(bytes);
    ASSERT_EQ(NK_S_OK, PanCrop_Load(record, in.s, event));
    EXPECT_EQ(w, record->nSourceWidth);
    EXPECT_DOUBLE_EQ(w / 2.0, static_cast<tPANCROPKEY*>(record->pPositionKeys->pItems)[1].dCentreX);
}

} // namespace

namespace {

// Clip lists hold items as large as the largest row's key, as the keyframe strip makes them.
tNKLIST* ClipList(int32_t itemSize)
{
    tNKLIST* l = nullptr;
    EXPECT_EQ(NK_S_OK, NkList_CreateExZ(&l, itemSize, 4, 4, 0, 0, nullptr, nullptr));
    return l;
}

// Taking the larger of the two key types lets one clip list hold keys of either kind.
constexpr int32_t kClipItem = sizeof(tPANCROPKEY) > sizeof(tPANCROPMASKKEY) ? sizeof(tPANCROPKEY) : sizeof(tPANCROPMASKKEY);

TEST_F(PanCropStreamTest, ClipboardKeysOfEitherListReadBackOnlyIntoTheirOwnList)
{
    PositionKey(2 * kSecond, 100, 80);
    MaskKey(kSecond, 10);
    struct Case {
        int32_t list, other;
        const char* inner;
    };
    for (const Case c : {Case{PANCROPLIST_POSITION, PANCROPLIST_MASK, "POSL"}, Case{PANCROPLIST_MASK, PANCROPLIST_POSITION, "MSKL"}}) {
        SCOPED_TRACE(c.inner);
        tNKLIST* out = ClipList(kClipItem);
        // As large as a list item, not just as the key, because the insert takes a whole item from
        // it; the unused tail is zero.
        std::vector<uint8_t> raw(kClipItem);
        // Picks the key the helper added, since index 0 is the default one.
        const int32_t last = PanCropKeys_GetKeyCount(record, c.list) - 1;
        ASSERT_EQ(NK_S_OK, PanCropKeys_CopyKeyNormalised(raw.data(), PanCropKeys_GetKeySize(record, c.list), record,
                                                         c.list, last));
        ASSERT_LE(0, NkList_InsertList(out, -1, raw.data(), 1));
        Stream w;
        ASSERT_EQ(NK_S_OK, PanCropKeys_WriteKeys(w.s, out, c.list));
        const Bytes bytes = w.Written();
        EXPECT_EQ(0, std::memcmp(&bytes[8], "EPCP", 4));
        EXPECT_EQ(0, std::memcmp(&bytes[20], c.inner, 4));
        tNKLIST* in = ClipList(kClipItem);
        {
            Stream r(bytes);
            // Refused without adding anything. The block ends this reader, and the next attempt
            // starts again from the first byte.
            EXPECT_EQ(NK_E_INVALIDARG, PanCropKeys_ReadKeys(in, c.other, r.s)) << "another list's keys";
            EXPECT_EQ(0, in->nCount);
        }
        Stream r(bytes);
        ASSERT_EQ(NK_S_OK, PanCropKeys_ReadKeys(in, c.list, r.s));
        ASSERT_EQ(1, in->nCount);
        if (c.list == PANCROPLIST_POSITION) {
            const auto* k = static_cast<const tPANCROPKEY*>(NkList_GetItemAddress(in, 0));
            // Dividing by the source width makes a copied key independent of the media it came
            // from.
            EXPECT_DOUBLE_EQ(100.0 / record->nSourceWidth, k->dCentreX) << "normalised to a unit source";
            EXPECT_DOUBLE_EQ(0.25, k->dAngle);
        } else {
            auto* k = static_cast<tPANCROPMASKKEY*>(NkList_GetItemAddress(in, 0));
            ASSERT_NE(nullptr, k->pShape);
            EXPECT_EQ(3, MaskShape_FirstPath(k->pShape)->points.count);
            // Both lists hold a mask key with its own shape, so each shape is released before the
            // lists are destroyed.
            PanCropMaskKey_Release(k);
            PanCropKeys_FreeKeyCopy(NkList_GetItemAddress(out, 0), record, PANCROPLIST_MASK);
        }
        NkList_Destroy(in);
        NkList_Destroy(out);
    }
}

// Two keys are written and the bad number is put in the second, so a reader that added keys as it
// went would leave the first behind.
TEST_F(PanCropStreamTest, DamagedClipboardStreamsAddNoKeys)
{
    PositionKey(2 * kSecond, 100, 80);
    tNKLIST* out = ClipList(kClipItem);
    std::vector<uint8_t> raw(kClipItem);
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(NK_S_OK, PanCropKeys_CopyKeyNormalised(raw.data(), sizeof(tPANCROPKEY), record, 0, i));
        ASSERT_LE(0, NkList_InsertList(out, -1, raw.data(), 1));
    }
    Stream w;
    ASSERT_EQ(NK_S_OK, PanCropKeys_WriteKeys(w.s, out, PANCROPLIST_POSITION));
    const Bytes good = w.Written();
    Bytes longer = good, notEpcp = good, nan = good, cut(good.begin(), good.begin() + good.size() / 2);
    PutWord(longer, 4, Word(good, 4) + 4000);
    std::memcpy(&notEpcp[8], "XXXX", 4);
    const size_t posk = Find(good, "POSK", Find(good, "POSK") + 4);
    const double bad = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(&nan[posk + 8 + 20], &bad, 8);
    for (const Bytes* b : {&longer, &notEpcp, &nan, &cut}) {
        tNKLIST* in = ClipList(kClipItem);
        Stream r(*b);
        // Only failure is required here, not a particular code.
        EXPECT_TRUE(NK_FAILED(PanCropKeys_ReadKeys(in, PANCROPLIST_POSITION, r.s)));
        EXPECT_EQ(0, in->nCount) << "all or nothing";
        NkList_Destroy(in);
    }
    tNKLIST* empty = ClipList(kClipItem);
    Stream none;
    // Writing no keys is an error too, not an empty stream.
    EXPECT_EQ(NK_E_INVALIDARG, PanCropKeys_WriteKeys(none.s, empty, PANCROPLIST_POSITION));
    NkList_Destroy(empty);
    NkList_Destroy(out);
}

} // namespace
