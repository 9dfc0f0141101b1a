// A mixer strip's saved record: what survives a write and a read, which parts a short or light
// record leaves out, and records that declare more than they hold.
#include <gtest/gtest.h>

#include <objidl.h>

#include <cstring>
#include <vector>

#include "model/bus_routing.h"
#include "model/bus_strip_state.h"

namespace {

IStream* NewStream()
{
    IStream* s = nullptr;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
    return s;
}

IStream* StreamOf(const std::vector<uint8_t>& bytes)
{
    IStream* s = NewStream();
    ULONG put = 0;
    s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &put);
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    return s;
}

std::vector<uint8_t> BytesOf(IStream* s)
{
    STATSTG st = {};
    s->Stat(&st, STATFLAG_NONAME);
    std::vector<uint8_t> b(static_cast<size_t>(st.cbSize.QuadPart));
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    s->Read(b.data(), static_cast<ULONG>(b.size()), &got);
    return b;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

// A bus with everything a record holds.
void FillBus(tBUSSTRIPSTATE* s)
{
    BusStripState_Init(s);
    s->bFull = 1;
    s->nKind = STRIPKIND_BUS;
    s->nNumber = 3;
    s->nIndex = 3;
    s->nRouting = static_cast<int32_t>(0x80000001);
    wcscpy(s->szOutputName, L"Bus A");
    wcscpy(s->szName, L"Bus C");
    wcscpy(s->szLabel, L"Drums");
    const double levels[6] = {0.5, 0.25, 1.5, 0.125, 2.0, 0.75};
    std::memcpy(s->adLevel, levels, sizeof levels);
    s->adInputLevel[0] = 0.9;
    s->adInputLevel[1] = 0.8;
    s->bMono = 1;
    s->bMute = 1;
    s->bPostFader = 1;
    const float pan[6] = {-0.25f, 0.5f, 1.0f, 0.125f, 0.75f, 0.3f};
    std::memcpy(s->afPan, pan, sizeof pan);
    s->nPanType = 4;
    s->nGraph1Flag = 1;
    s->pFxChain = StreamOf({1, 2, 3, 4, 5});
    s->apData[0] = StreamOf({3, 0, 0, 0, 9, 9});
    s->nData = 1;
}

TEST(StripStateRecord, EveryFieldSurvivesAWriteAndARead)
{
    tBUSSTRIPSTATE in;
    FillBus(&in);
    IStream* s = NewStream();
    ASSERT_EQ(NK_S_OK, BusStripState_Write(&in, s, 0));
    const std::vector<uint8_t> bytes = BytesOf(s);
    // The header and the byte count: 144, the flags, 144 again, and everything after the count.
    EXPECT_EQ(144u, U32(bytes, 0));
    EXPECT_EQ(0x40000005u, U32(bytes, 4));
    EXPECT_EQ(144u, U32(bytes, 8));
    EXPECT_EQ(static_cast<uint32_t>(STRIPKIND_BUS), U32(bytes, 12));
    EXPECT_EQ(3u, U32(bytes, 20));
    EXPECT_EQ(bytes.size() - 152, U32(bytes, 148));
    // A record read back leaves the stream at its end, so records follow each other.
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_END, nullptr);
    ASSERT_EQ(NK_S_OK, BusStripState_Write(&in, s, 0));
    s->Seek(zero, STREAM_SEEK_SET, nullptr);

    for (int copy = 0; copy < 2; ++copy) {
        tBUSSTRIPSTATE out;
        ASSERT_EQ(NK_S_OK, BusStripState_Read(s, &out)) << copy;
        EXPECT_EQ(STRIPKIND_BUS, out.nKind);
        EXPECT_EQ(3, out.nNumber);
        EXPECT_EQ(3, out.nIndex);
        EXPECT_EQ(in.nRouting, out.nRouting);
        EXPECT_STREQ(L"Bus A", out.szOutputName);
        EXPECT_STREQ(L"Bus C", out.szName);
        EXPECT_STREQ(L"Drums", out.szLabel);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(in.adLevel[i], out.adLevel[i]) << i;
            EXPECT_EQ(in.afPan[i], out.afPan[i]) << i;
        }
        EXPECT_EQ(4, out.nPanType);
        EXPECT_EQ(0.9, out.adInputLevel[0]);
        EXPECT_EQ(0.8, out.adInputLevel[1]);
        EXPECT_EQ(1, out.bMono);
        EXPECT_EQ(1, out.bMute);
        EXPECT_EQ(0, out.bSolo);
        EXPECT_EQ(1, out.bPostFader);
        EXPECT_EQ(1, out.nGraph1Flag);
        EXPECT_EQ(0, out.bClearGraph1);
        ASSERT_NE(nullptr, out.pFxChain);
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), BytesOf(out.pFxChain));
        ASSERT_EQ(1, out.nData);
        EXPECT_EQ((std::vector<uint8_t>{3, 0, 0, 0, 9, 9}), BytesOf(out.apData[0]));
        // A bus record without a second chain empties the strip's second chain when applied.
        EXPECT_EQ(1, out.bClearGraph2);
        EXPECT_EQ(nullptr, out.pGraph2);
        BusStripState_Clear(&out);
    }
    s->Release();
    BusStripState_Clear(&in);
}

TEST(StripStateRecord, LightAndShortRecordsLeaveOutWhatTheyDoNotHold)
{
    tBUSSTRIPSTATE in;
    FillBus(&in);
    IStream* s = NewStream();
    ASSERT_EQ(NK_S_OK, BusStripState_Write(&in, s, 1));
    std::vector<uint8_t> light = BytesOf(s);
    s->Release();
    // Light: the header, the count and the three texts only.
    EXPECT_EQ(0xC0000005u, U32(light, 4));
    EXPECT_EQ(0u, U32(light, 140));
    EXPECT_EQ((6u + 6u + 6u) * 2, U32(light, 148));
    EXPECT_EQ(152u + 36u, light.size());
    tBUSSTRIPSTATE out;
    IStream* r = StreamOf(light);
    ASSERT_EQ(NK_S_OK, BusStripState_Read(r, &out));
    r->Release();
    EXPECT_EQ(1, out.bLight);
    EXPECT_STREQ(L"Drums", out.szLabel);
    EXPECT_EQ(0, out.nData);
    EXPECT_EQ(nullptr, out.pFxChain);
    EXPECT_EQ(0, out.bClearGraph1);
    BusStripState_Clear(&out);

    // A record whose count ends after the first chain leaves the second chain alone.
    s = NewStream();
    ASSERT_EQ(NK_S_OK, BusStripState_Write(&in, s, 0));
    std::vector<uint8_t> full = BytesOf(s);
    s->Release();
    std::vector<uint8_t> cut(full.begin(), full.end() - 12);   // graph 2 flag and size
    SetU32(cut, 148, U32(cut, 148) - 12);
    r = StreamOf(cut);
    ASSERT_EQ(NK_S_OK, BusStripState_Read(r, &out));
    r->Release();
    EXPECT_NE(nullptr, out.pFxChain);
    EXPECT_EQ(0, out.bClearGraph2);
    BusStripState_Clear(&out);
    BusStripState_Clear(&in);
}

TEST(StripStateRecord, RecordsThatDeclareMoreThanTheyHoldAreRefused)
{
    tBUSSTRIPSTATE in;
    FillBus(&in);
    IStream* s = NewStream();
    ASSERT_EQ(NK_S_OK, BusStripState_Write(&in, s, 0));
    const std::vector<uint8_t> good = BytesOf(s);
    s->Release();
    BusStripState_Clear(&in);
    // Offsets: the label's length, the chain's 8-byte size (after flag), the record count.
    const size_t chainSize = good.size() - 12 - 5 - 8;
    struct {
        const char* what;
        size_t at;
        uint32_t value;
        bool truncate;
    } const cases[] = {
        {"header size below 144", 0, 100, false},
        {"header size past any header", 0, 0x100000, false},
        {"a text past the byte count", 136, 0x10000, false},
        {"a chain past the byte count", chainSize, 0x1000, false},
        {"the byte count past the stream", 148, 0x7FFFFFFF, false},
        {"the record cut short", 0, 0, true},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.truncate)
            bad.resize(bad.size() - 20);
        else
            SetU32(bad, c.at, c.value);
        IStream* r = StreamOf(bad);
        tBUSSTRIPSTATE out;
        EXPECT_TRUE(NK_FAILED(BusStripState_Read(r, &out))) << c.what;
        // Whatever was read was released: nothing is left to clear.
        EXPECT_EQ(nullptr, out.pFxChain) << c.what;
        EXPECT_EQ(0, out.nData) << c.what;
        BusStripState_Clear(&out);
        r->Release();
    }
}

} // namespace
