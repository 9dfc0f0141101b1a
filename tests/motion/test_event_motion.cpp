// The older motion record: its stream form byte for byte, damaged records refused, retiming,
// rebasing, and its conversion into pan/crop keys when a project is read.
#include "../model/model_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/event_motion.h"
#include "model/pancrop.h"
#include "model/track_motion.h"
#include "nklist.h"
#include "persist/persist.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first, independent of the machine's own order: 132 becomes 84 00 00 00 in
// hex. The wider and the floating-point writers go through this one, so the whole record has one
// byte order.
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(Bytes& b, uint64_t v)
{
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
}
void PutF(Bytes& b, float f)
{
    // Copies the bits of the float, not its value: 1.0f is written as 0x3F800000. Going through
    // memcpy avoids reading the float through a pointer of another type.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}
void PutD(Bytes& b, double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    Put64(b, v);
}

// A box of the frame x0..x1, y0..y1 (92 bytes).
void PutBox(Bytes& b, float x0, float y0, float x1, float y1, double angle = 0.0)
{
    // Corners run from top left clockwise, with the centre as the fifth point. Five points of four
    // floats make 80 bytes; the angle adds 8 and the closing word 4, which gives the 92.
    const float pts[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {(x0 + x1) / 2, (y0 + y1) / 2}};
    for (const auto& p : pts) {
        PutF(b, p[0]);
        PutF(b, p[1]);
        PutF(b, 0);
        PutF(b, 1);
    }
    PutD(b, angle);
    Put32(b, 0);
}

// A present record over a w x h frame; lists holds the key counts, Position keys move right.
Bytes Record(uint32_t flags, float w, float h, std::initializer_list<uint32_t> lists, uint32_t headerLength = 132)
{
    Bytes b;
    Put32(b, headerLength);
    Bytes body;
    Put32(body, flags);
    Put32(body, 0x5);        // option word
    PutF(body, 0.0625f);     // grid
    PutBox(body, 0, 0, w, h);
    PutD(body, 1.0);
    Put64(body, 123);        // edit position
    Put32(body, 0);          // current list
    Put32(body, 7);          // change counter
    // The length word counts itself, so the body takes headerLength - 4 bytes. The full body is
    // 128 bytes. A length of 124 cuts off the current list and the change counter, and 140 adds
    // eight zero bytes at the end.
    body.resize(headerLength - 4, 0);
    b.insert(b.end(), body.begin(), body.end());
    // Two guide lists of one entry, 12 bytes together for each: count, a zero word and a float of
    // 10 or 20. The key lists thus begin 24 bytes after the header, an offset the tests below use
    // when they patch bytes.
    for (int g = 0; g < 2; ++g) {
        Put32(b, 1);
        Put32(b, 0);
        PutF(b, 10.0f * (g + 1));
    }
    Put32(b, static_cast<uint32_t>(lists.size()));
    int j = 0;
    for (uint32_t count : lists) {
        Put32(b, count);
        for (uint32_t k = 0; k < count; ++k) {
            const size_t start = b.size();
            if (j == 0) {
                Put32(b, 124);
                Put64(b, k * 10000000ull);
                Put32(b, 0);
                Put32(b, 0);
                Put32(b, 0x2);   // a transient mark: dropped on reading
                PutBox(b, 10.0f * k, 0, w / 2 + 10.0f * k, h / 2);
                PutF(b, 0);
                PutF(b, 1.0f);
            } else {
                // Keys of the lists after the first are 132 bytes long and zero behind their time,
                // apart from the byte at 128. That byte is the list's index less one, so list 1
                // writes 0 and list 2 writes 1.
                Put32(b, 132);
                Put64(b, k);
                b.resize(start + 132, 0);
                b[start + 128] = static_cast<uint8_t>(j - 1);
            }
        }
        ++j;
    }
    return b;
}

// Holds one reference to a byte stream and releases it. Made from bytes it reads them where they
// lie, so they must outlive it; made without an argument it collects what is written, which
// Written copies out.
struct Stream {
    IStream* s;
    explicit Stream(const Bytes& b) : s(ByteStream_CreateReader(b.data(), static_cast<uint32_t>(b.size()))) {}
    Stream() : s(ByteStream_Create()) {}
    ~Stream() { s->Release(); }
    Bytes Written() const
    {
        uint32_t n = 0;
        const uint8_t* d = ByteStream_Data(s, &n);
        return Bytes(d, d + n);
    }
};

class EventMotionTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        track = AddTrack(TRACKTYPE_VIDEO);
        event = AddEvent(track, 0, 100000000);
    }
    void TearDown() override
    {
        // Runs before the base fixture goes, since the record may still own lists from the last
        // load and refers to an event of the project.
        EventMotion_Clear(&record, 0);
        ModelTest::TearDown();
    }

    // The stream ends with this call, while the caller's bytes last until the call returns, even
    // when they are a temporary. Tests may therefore pass a freshly built record directly.
    NKRESULT Load(const Bytes& b)
    {
        Stream in(b);
        return EventMotion_Load(in.s, nullptr, &record, event);
    }

    Bytes Save()
    {
        Stream out;
        EXPECT_EQ(NK_S_OK, EventMotion_Save(&record, out.s, nullptr));
        return out.Written();
    }

    const tEVENTMOTIONKEY* PosKey(int32_t i) { return EventMotion_PositionKey(EventMotion_GetKeyList(&record, 0), i); }

    tTRACK* track = nullptr;
    tEVENT* event = nullptr;
    tEVENTMOTION record = {};
};

// An empty record is still written out: 132 bytes of header and three zero counts, two for the
// guide lists and one for the key lists, which makes 132 + 12 = 144.
TEST_F(EventMotionTest, ClearedRecordIs144Bytes)
{
    Bytes saved = Save();
    ASSERT_EQ(144u, saved.size());
    EXPECT_EQ(132u, saved[0]);
    for (size_t i = 4; i < saved.size(); ++i)
        ASSERT_EQ(0u, saved[i]) << i;
    ASSERT_EQ(NK_S_OK, Load(saved));
    EXPECT_EQ(0u, record.dwFlags);
    // A stored change counter of 0 comes back as 1. The round trip below, whose counter is 7,
    // shows that a counter other than 0 is written back as it was.
    EXPECT_EQ(1u, record.dwChangeCount);
    EXPECT_EQ(event, record.pOwner);
    EXPECT_EQ(nullptr, record.pLists);
}

// Loads and saves a record with an empty list between two filled ones. The empty list must keep
// its place, or the keys of list 2 would come back as list 1.
TEST_F(EventMotionTest, RoundTripKeepsEveryByte)
{
    const Bytes in = Record(EMF_PRESENT | 0x40, 320, 240, {2, 0, 1});
    ASSERT_EQ(NK_S_OK, Load(in));
    ASSERT_NE(nullptr, record.pLists);
    EXPECT_EQ(3, record.pLists->nCount);
    EXPECT_EQ(0, EventMotion_GetKeyList(&record, 1)->nCount);
    EXPECT_EQ(0u, PosKey(0)->dwFlags);
    Bytes expected = in;
    // Only the transient key marks go.
    for (size_t at : {size_t(132 + 24 + 4 + 4 + 20), size_t(132 + 24 + 4 + 4 + 124 + 20)})
        expected[at] = 0;
    EXPECT_EQ(expected, Save());

    // A short header leaves the fields behind it zero; a short key its tail.
    EventMotion_Clear(&record, 0);
    Bytes shortHeader = Record(EMF_PRESENT, 320, 240, {}, 124);
    ASSERT_EQ(NK_S_OK, Load(shortHeader));
    EXPECT_EQ(0, record.nCurrentList);
    EXPECT_EQ(1u, record.dwChangeCount);

    Bytes shortKey = Record(EMF_PRESENT, 320, 240, {1});
    // The record has one key, so it starts 124 bytes before the end. The stream is cut to 100
    // bytes of it and the key's length byte is set to match, which makes a shorter but consistent
    // key.
    const size_t key = shortKey.size() - 124;
    shortKey.resize(key + 100);
    shortKey[key] = 100;
    ASSERT_EQ(NK_S_OK, Load(shortKey));
    // In memory the key has its full size again, whatever length was stored. The bytes that were
    // not in the stream are zero, so the smoothness written as 1 reads as 0.
    EXPECT_EQ(124u, PosKey(0)->cbSize);
    EXPECT_EQ(0.0f, PosKey(0)->fSmoothness);
}

// A record is taken whole or not at all. After each failure the flags and lists must be empty,
// including the guide lists, which stand before the key lists in the stream and would be the first
// to be left behind.
TEST_F(EventMotionTest, DamagedRecordsAreRefusedWhole)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes noArea = Record(EMF_PRESENT, 0, 240, {1});
    Bytes tooManyLists = Record(EMF_PRESENT, 320, 240, {1, 0, 0, 0});
    Bytes keyTooShort = Record(EMF_PRESENT, 320, 240, {1});
    keyTooShort[keyTooShort.size() - 124] = 8;
    Bytes millionsOfGuides = Record(EMF_PRESENT, 320, 240, {1});
    // Bytes 0 and 2 of the first guide count are patched, turning 1 into 0x0F00FF, or 983295
    // guides. The stream holds nowhere near that many, so the count has to be checked against what
    // is left to read.
    millionsOfGuides[132] = 0xFF;
    millionsOfGuides[134] = 0x0F;
    Bytes keysPastTheEnd = Record(EMF_PRESENT, 320, 240, {1});
    // The low byte of the Position key count, after the header, the guides and the list count. It
    // promises 200 keys where one follows.
    keysPastTheEnd[132 + 24 + 4] = 200;
    Bytes cut = Record(EMF_PRESENT, 320, 240, {2});
    cut.resize(cut.size() - 10);
    Bytes hugeHeader = Record(EMF_PRESENT, 320, 240, {1});
    hugeHeader[3] = 0x7F;
    // The length says 2, which is less than the four bytes of the length word itself.
    Bytes tinyHeader = {2, 0, 0, 0};
    const Case cases[] = {{"zero base box", noArea},          {"four lists", tooManyLists},
                          {"key shorter than its header", keyTooShort}, {"guide count", millionsOfGuides},
                          {"key count", keysPastTheEnd},       {"cut stream", cut},
                          {"header past the chunk", hugeHeader}, {"header length", tinyHeader}};
    for (const Case& c : cases) {
        EXPECT_TRUE(NK_FAILED(Load(c.bytes))) << c.what;
        EXPECT_EQ(0u, record.dwFlags) << c.what;
        EXPECT_EQ(nullptr, record.pLists) << c.what;
        EXPECT_EQ(nullptr, record.pVerticalGuides) << c.what;
    }
    // A longer header than this build knows: the rest is stepped over.
    Bytes longer = Record(EMF_PRESENT, 320, 240, {1}, 140);
    ASSERT_EQ(NK_S_OK, Load(longer));
    EXPECT_EQ(1, EventMotion_GetKeyList(&record, 0)->nCount);
}

// A memory stream as undo and the clipboard use them: it moves past its end when asked, and a read
// there gives whatever lies behind it (here a tail that reads as an empty record). It notes how
// far it was moved and whether anything was read from beyond its end.
class CLaxMemoryStream final : public IStream {
public:
    // The bytes given are the stream proper and m_size marks their end. The tail behind them is
    // zeros that can be read but are not part of the stream, so reading on is noticed here and not
    // stopped.
    CLaxMemoryStream(const Bytes& bytes, size_t behind) : m_data(bytes), m_size(bytes.size())
    {
        m_data.resize(bytes.size() + behind, 0);
    }
    bool readPastEnd = false;
    uint64_t furthest = 0;
    uint64_t Size() const { return m_size; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IStream || iid == IID_ISequentialStream) {
            *out = static_cast<IStream*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed numbers, because the object lives on the test's stack and its lifetime
    // does not depend on references. For the same reason Release deletes nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG n, ULONG* read) override
    {
        // A read that crosses the end is noted and then served from the tail, up to the end of the
        // buffer. It answers S_OK, so a loader can't rely on an error here to find out that its
        // record is too long.
        if (m_pos + n > m_size)
            readPastEnd = true;
        const uint64_t left = m_pos < m_data.size() ? m_data.size() - m_pos : 0;
        const ULONG take = static_cast<ULONG>(n < left ? n : left);
        memcpy(buffer, m_data.data() + m_pos, take);
        m_pos += take;
        if (read)
            *read = take;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* at) override
    {
        // Moves from the end count from m_size and not from the end of the tail, so a loader that
        // measures the stream by seeking learns its true length.
        const int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(m_pos) : int64_t(m_size);
        if (base + move.QuadPart < 0)
            return STG_E_INVALIDFUNCTION;
        m_pos = static_cast<uint64_t>(base + move.QuadPart);
        // Keeps the largest position reached, even if the loader moves back afterwards. Looking at
        // the final position would miss a jump past the end that was undone.
        furthest = std::max(furthest, m_pos);
        if (at)
            at->QuadPart = m_pos;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override
    {
        memset(stat, 0, sizeof(*stat));
        stat->type = STGTY_STREAM;
        // Reports the true size without the tail. This gives the loader a second way to learn
        // where the stream ends.
        stat->cbSize.QuadPart = m_size;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    Bytes m_data;
    uint64_t m_size;
    uint64_t m_pos = 0;
};

// A record that claims more than the stream holds (a longer header, a longer key) is refused in
// any stream, without a read or a move past the stream's end.
TEST_F(EventMotionTest, ARecordLongerThanItsMemoryStreamIsRefusedWithinTheStream)
{
    Bytes longHeader = Record(EMF_PRESENT, 320, 240, {1});
    // The record is 288 bytes long, so the header claims 320, or 0x140: 0x40 goes into the first
    // byte and 0x01 into the second.
    longHeader[0] = static_cast<uint8_t>(longHeader.size() + 32);
    longHeader[1] = static_cast<uint8_t>((longHeader.size() + 32) >> 8);
    Bytes longKey = Record(EMF_PRESENT, 320, 240, {1});
    const size_t key = 132 + 24 + 4 + 4;   // header, two guide lists, the list count, the key count
    ASSERT_EQ(124u, longKey[key]);
    longKey[key + 1] = 0x10;               // 124 + 4096 bytes
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {{"header past the stream", longHeader}, {"key past the stream", longKey}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The tail of 8192 bytes is longer than what either record claims too much, up to 4220
        // bytes for the key. A loader without its own check would find enough zeros to finish
        // reading.
        CLaxMemoryStream lax(c.bytes, 8192);
        EXPECT_TRUE(NK_FAILED(EventMotion_Load(&lax, nullptr, &record, event)));
        EXPECT_FALSE(lax.readPastEnd);
        EXPECT_LE(lax.furthest, lax.Size()) << "moved past the end";
        EXPECT_EQ(0u, record.dwFlags);
        EXPECT_EQ(nullptr, record.pLists);

        IStream* global = nullptr;
        ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &global));
        ULONG written = 0;
        ASSERT_EQ(S_OK, global->Write(c.bytes.data(), static_cast<ULONG>(c.bytes.size()), &written));
        LARGE_INTEGER zero = {};
        ASSERT_EQ(S_OK, global->Seek(zero, STREAM_SEEK_SET, nullptr));
        EXPECT_TRUE(NK_FAILED(EventMotion_Load(global, nullptr, &record, event)));
        ULARGE_INTEGER at = {};
        // A move by zero from the current place changes nothing and reports the position. This
        // shows where the loader stopped in a stream that keeps no notes of its own.
        global->Seek(zero, STREAM_SEEK_CUR, &at);
        EXPECT_LE(at.QuadPart, c.bytes.size()) << "moved past the end";
        EXPECT_EQ(nullptr, record.pLists);
        global->Release();
    }
}

// A Position list counts as active when its key shows something other than the whole frame. The
// other lists are asked about in a record without lists, so there the answer comes from the
// record's flags.
TEST_F(EventMotionTest, ActivityOfTheLists)
{
    Bytes b = Record(EMF_PRESENT, 320, 240, {1});
    // The one key's box made equal to the base box.
    std::memcpy(&b[b.size() - 124 + 24], &b[16], 92);
    ASSERT_EQ(NK_S_OK, Load(b));
    EXPECT_EQ(0, EventMotion_IsActive(&record, EMLIST_POSITION));
    // Flips the lowest bit of one float in the key's box. The box starts 24 bytes into the key,
    // and byte 40 belongs to the third corner. Even this smallest difference from the base box
    // makes the list active.
    b[b.size() - 124 + 24 + 40] ^= 1;
    ASSERT_EQ(NK_S_OK, Load(b));
    EXPECT_EQ(1, EventMotion_IsActive(&record, EMLIST_POSITION));
    ASSERT_EQ(NK_S_OK, Load(Record(0x5, 320, 240, {})));
    EXPECT_EQ(0, EventMotion_IsActive(&record, EMLIST_SHADOW));
    EXPECT_EQ(1, EventMotion_IsActive(&record, EMLIST_GLOW));
    // There is no list 3. An index out of range answers 0 and is not an error.
    EXPECT_EQ(0, EventMotion_IsActive(&record, 3));
}

TEST_F(EventMotionTest, RetimingAndRebasing)
{
    ASSERT_EQ(NK_S_OK, Load(Record(EMF_PRESENT, 320, 240, {3})));
    tNKLIST* keys = EventMotion_GetKeyList(&record, 0);
    // Looks the key up by index again on each call and keeps no pointer. After a move the same
    // index can stand for another key, which the checks after MoveKeyTime depend on.
    auto time = [&](int i) { return EventMotion_PositionKey(keys, i)->nTime; };
    auto setTime = [&](int i, int64_t t) {
        const_cast<tEVENTMOTIONKEY*>(EventMotion_PositionKey(keys, i))->nTime = t;
    };
    setTime(0, 0);
    setTime(1, 10);
    setTime(2, 20);
    EXPECT_EQ(NK_S_OK, EventMotion_ScaleKeyframeTimes(&record, 2.0));
    EXPECT_EQ(20, time(1));
    EXPECT_EQ(40, time(2));
    EXPECT_EQ(NK_S_OK, EventMotion_ScaleKeyframeTimes(&record, 0.25));
    EXPECT_EQ(5, time(1));
    EXPECT_EQ(10, time(2));
    // A factor of 0 is refused before a time is touched, so the last key still stands at 10.
    EXPECT_EQ(NK_E_INVALIDARG, EventMotion_ScaleKeyframeTimes(&record, 0.0));
    EXPECT_EQ(10, time(2));
    setTime(1, 7);
    setTime(2, 7);
    // A factor of 1 moves nothing by itself, but the two keys share time 7. The later one is
    // pushed to 8, so times stay strictly rising after scaling.
    EventMotion_ScaleKeyframeTimes(&record, 1.0);
    EXPECT_EQ(7, time(1));
    EXPECT_EQ(8, time(2));
    // A key moved past its neighbours is placed again in time order.
    EXPECT_EQ(2, EventMotion_MoveKeyTime(&record, 0, nullptr, 0, 0, 100, 1, 0));
    EXPECT_EQ(100, time(2));

    // 320 x 240 onto 640 x 480: unrotated boxes double; a rotated one keeps its angle.
    tPANCROPBOX before;
    EventMotion_GetKeyBox(EventMotion_PositionKey(keys, 0), &before);
    tEVENTMOTIONKEY* turned = const_cast<tEVENTMOTIONKEY*>(EventMotion_PositionKey(keys, 1));
    tPANCROPBOX box;
    EventMotion_GetKeyBox(turned, &box);
    PanCropBox_Rotate(&box, &box, 0.5, nullptr);
    // Rotating moves the corners, and the angle is set separately here. The two must agree, since
    // rescaling treats boxes with an angle differently from upright ones.
    box.angle = 0.5;
    std::memcpy(turned->abBox, &box, 92);
    EventMotion_RescaleToFrameSize(&record, 640, 480, 0.0);
    EXPECT_EQ(1.0, record.dPixelAspect);
    EXPECT_EQ(640.0f, record.baseBox.corner[2].x);
    tPANCROPBOX after;
    EventMotion_GetKeyBox(EventMotion_PositionKey(keys, 0), &after);
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(before.corner[c].x * 2, after.corner[c].x);
        EXPECT_FLOAT_EQ(before.corner[c].y * 2, after.corner[c].y);
    }
    EventMotion_GetKeyBox(turned, &after);
    EXPECT_DOUBLE_EQ(0.5, after.angle);
}

// A copy takes the lists and the owner but starts afresh otherwise: the edit position of 123 and
// the change counter are not carried over.
TEST_F(EventMotionTest, CopyClearAndOffset)
{
    ASSERT_EQ(NK_S_OK, Load(Record(EMF_PRESENT, 320, 240, {2, 1})));
    tEVENTMOTION copy = {};
    ASSERT_TRUE(NK_SUCCEEDED(EventMotion_Copy(&copy, &record)));
    EXPECT_EQ(event, copy.pOwner);
    EXPECT_EQ(0, copy.nEditPosition);
    EXPECT_EQ(0u, copy.dwChangeCount);
    EXPECT_EQ(2, EventMotion_GetKeyList(&copy, 0)->nCount);
    EXPECT_EQ(1, copy.pVerticalGuides->nCount);
    // From an absent record: 1, the destination unchanged.
    tEVENTMOTION absent = {};
    EXPECT_EQ(NK_S_FALSE, EventMotion_Copy(&copy, &absent));
    EXPECT_EQ(2, EventMotion_GetKeyList(&copy, 0)->nCount);
    // Offsetting changes nothing; a record without an owner is left alone by clearing.
    const Bytes before = Save();
    EXPECT_EQ(NK_S_OK, EventMotion_OffsetAndClip(&record, 5, 0, 10));
    EXPECT_EQ(before, Save());
    void* owner = copy.pOwner;
    // Without an owner, clearing leaves the record and its lists as they are. The owner is taken
    // away to show that and then put back, since the final clear would otherwise leave the lists
    // allocated.
    copy.pOwner = nullptr;
    EventMotion_Clear(&copy, 0);
    EXPECT_NE(nullptr, copy.pLists);
    copy.pOwner = owner;
    EventMotion_Clear(&copy, 1);
    EXPECT_EQ(nullptr, copy.pLists);
}

TEST_F(EventMotionTest, ImportMakesPanCropKeys)
{
    ASSERT_EQ(NK_S_OK, Load(Record(EMF_PRESENT | EMF_NOTSTRETCHED, 320, 240, {2})));
    // With 1 the pan/crop is made if the event has none. Further down it is asked for with 0,
    // which just looks and can return null.
    tPANCROP* r = Event_GetPanCrop(event, 1);
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(NK_S_OK, PanCrop_ImportLegacyMotion(r, &record));
    EXPECT_FALSE(r->dwFlags & PCF_STRETCH);
    ASSERT_EQ(2, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    const tPANCROPKEY* keys = static_cast<const tPANCROPKEY*>(r->pPositionKeys->pItems);
    EXPECT_EQ(10000000, keys[1].h.nTime);
    // Key 1 is the box from 10 to 170 across. Its width is 160 and its centre (10 + 170) / 2 = 90,
    // both still in the pixels of the 320 wide frame.
    EXPECT_DOUBLE_EQ(160.0, keys[1].dWidth);
    EXPECT_DOUBLE_EQ(90.0, keys[1].dCentreX);
    EXPECT_DOUBLE_EQ(1.0, keys[1].dSmoothness);

    // Without effective Position keys: stretched, and the default key stays.
    tEVENT* other = AddEvent(track, 200000000, 1000);
    tEVENTMOTION plain = {};
    const Bytes unkeyed = Record(EMF_PRESENT, 320, 240, {});
    Stream in(unkeyed);  // the reader reads the bytes where they are: they outlive it
    ASSERT_EQ(NK_S_OK, EventMotion_Load(in.s, nullptr, &plain, other));
    tPANCROP* p = Event_GetPanCrop(other, 1);
    ASSERT_EQ(NK_S_OK, PanCrop_ImportLegacyMotion(p, &plain));
    EXPECT_TRUE(p->dwFlags & PCF_STRETCH);
    EXPECT_EQ(1, PanCrop_GetKeyCount(p, PANCROPLIST_POSITION));
    // The count is 1 but the answer here is 0: a lone default key does not count as having
    // Position keys.
    EXPECT_EQ(0, PanCrop_HasPositionKeys(p));
    EventMotion_Clear(&plain, 0);
    tEVENTMOTION none = {};
    EXPECT_EQ(NK_E_INVALIDARG, PanCrop_ImportLegacyMotion(p, &none));
}

TEST_F(EventMotionTest, ATracksOlderRecordBecomesItsTrackMotion)
{
    ASSERT_EQ(NK_S_OK, Load(Record(EMF_PRESENT | EMF_SHADOWOFF, 320, 240, {2, 1})));
    // Key 1 turned a quarter about its centre and mirrored across.
    tEVENTMOTIONKEY* turned = const_cast<tEVENTMOTIONKEY*>(PosKey(1));
    tPANCROPBOX box;
    EventMotion_GetKeyBox(turned, &box);
    // Swapping the left and right corners mirrors the box without moving its centre. It is done
    // before the turn, and the import has to recover both from the corners, the mirroring as a
    // negative width.
    std::swap(box.corner[0], box.corner[1]);
    std::swap(box.corner[2], box.corner[3]);
    PanCropBox_Rotate(&box, &box, 3.14159265358979323846 / 2, nullptr);
    box.angle = 3.14159265358979323846 / 2;
    std::memcpy(turned->abBox, &box, 92);
    tTRACKMOTION* m = &track->block.video.motion;
    ASSERT_TRUE(m->dwFlags & TRKMOTION_PRESENT);
    const double a = m->dOutputAspect;
    ASSERT_GT(a, 0);
    ASSERT_EQ(NK_S_OK, TrackMotion_ImportLegacyMotion(m, &record, track));
    tNKLIST* position = m->apLists[TRACKMOTION_POSITION];
    ASSERT_EQ(2, position->nCount) << "the default key gave way";
    const tTRACKMOTIONKEY* k = TrackMotion_Keys(position);
    // Key 0: the left half of the top half, 0..160 x 0..120 of 320 x 240.
    EXPECT_EQ(0, k[0].nTime);
    // The frame's centre is the origin and y points up. The box's centre is (80, 60): 80 / 160 - 1
    // = -0.5, times the aspect, and 1 - 60 / 120 = 0.5. Its width is a share of the frame, 160 /
    // 320 = 0.5, times the aspect.
    EXPECT_DOUBLE_EQ(-0.5 * a, k[0].box.centre.x);
    EXPECT_DOUBLE_EQ(0.5, k[0].box.centre.y);
    EXPECT_DOUBLE_EQ(0.5 * a, k[0].box.size.x);
    EXPECT_DOUBLE_EQ(0.5, k[0].box.size.y);
    EXPECT_DOUBLE_EQ(1.0, k[0].dSmoothness);
    // Key 1: 10..170, turned and mirrored: the same centre, a negative width, the angle.
    EXPECT_EQ(10000000, k[1].nTime);
    // The centre of key 1 lies at 90 pixels: 90 / 160 - 1 = -0.4375. A tolerance is used because
    // the corners went through a rotation in floats and no longer sit on exact values.
    EXPECT_NEAR(-0.4375 * a, k[1].box.centre.x, 1e-6);
    EXPECT_NEAR(0.5, k[1].box.centre.y, 1e-6);
    EXPECT_NEAR(-0.5 * a, k[1].box.size.x, 1e-6);
    EXPECT_NEAR(0.5, k[1].box.size.y, 1e-6);
    EXPECT_NEAR(3.14159265358979323846 / 2, k[1].box.rotation.z, 1e-9);
    EXPECT_NEAR(0, k[1].box.pivot.x, 1e-6);
    // The shadow's key came, switched off as the record says.
    EXPECT_EQ(1, m->apLists[TRACKMOTION_SHADOW]->nCount);
    EXPECT_FALSE(m->dwFlags & TRKMOTION_SHADOW);
    // The output aspect belongs to the track motion. The import uses it to convert the boxes and
    // must not replace it with the 4:3 of the older frame.
    EXPECT_DOUBLE_EQ(a, m->dOutputAspect);
    // Nothing to bring in: the block stays.
    tEVENTMOTION none = {};
    EXPECT_EQ(NK_S_FALSE, TrackMotion_ImportLegacyMotion(m, &none, track));
    EXPECT_EQ(2, position->nCount);
}

// Reading through the project reader does the load and the conversion in one go. Afterwards the
// event holds a pan/crop with both keys, marked as modified so that it gets saved, and no older
// record.
TEST_F(EventMotionTest, ReadingAProjectRecordConvertsItIntoPanCrop)
{
    const Bytes stored = Record(EMF_PRESENT, 320, 240, {2});
    Stream in(stored);
    ASSERT_EQ(NK_S_OK, ProjIo_ReadObject(OBJKIND_MOTION, project, event, -1, in.s, 0, nullptr));
    tPANCROP* r = Event_GetPanCrop(event, 0);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(2, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    // The pan/crop is saved in its own form: the older record is no longer needed.
    EXPECT_EQ(nullptr, EventMotion_Of(event, 0));
    EXPECT_EQ(1, PanCrop_IsModified(r));

    // A damaged one is refused, the event keeps its defaults and the open warns.
    tEVENT* other = AddEvent(track, 200000000, 1000);
    Bytes damaged = Record(EMF_PRESENT, 320, 240, {1, 0, 0, 0});
    Stream bad(damaged);
    // Cleared first, so that the bit checked at the end comes from this read and not from an
    // earlier one.
    project->dwUnkept = 0;
    // The damaged record has four lists and fails to load, yet the read reports success. The
    // project goes on opening, and the loss shows in dwUnkept alone.
    EXPECT_TRUE(NK_SUCCEEDED(ProjIo_ReadObject(OBJKIND_MOTION, project, other, -1, bad.s, 0, nullptr)));
    EXPECT_EQ(nullptr, EventMotion_Of(other, 0));
    EXPECT_EQ(nullptr, Event_GetPanCrop(other, 0));
    EXPECT_TRUE(project->dwUnkept & PRJUNKEPT_MOTION);
}

} // namespace
