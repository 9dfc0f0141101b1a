// Range metadata and its list streams: random ranges of random marker lists against a plain
// reference written here, the reads in pieces of every size, the results at the stream's end,
// seeking, the summary texts and the command-marker split.
#include <gtest/gtest.h>

#include <wchar.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "framework/command_marker_text.h"
#include "framework/mem.h"
#include "framework/range_metadata.h"

namespace {

// Builds marker lists in memory, has CRangeMetadata_Create turn them into streams and compares the
// bytes read back with bytes assembled here. CMarkerList keeps the project's list beside a plain
// copy of its entries, and the reference functions work from that copy alone. MarkerReference and
// CommandReference filter with InRange and write their records behind Header, while ReadInPieces
// drains the stream under test. The metadata object and its streams are reference counted and
// released by hand, and the lists outlive both.
constexpr HRESULT kNoList = static_cast<HRESULT>(0x800A0026);
// Comes back for a summary id that has no text, and from the stream getters of an object that has
// not collected yet.
constexpr HRESULT kAbsent = static_cast<HRESULT>(0x8004E00A);

struct tENTRY {
    int64_t position;
    int64_t length;
    bool region;
    std::wstring name;
    // The raw command text, still escaped. Only CommandReference looks at it; an empty one is
    // stored in the record as a null pointer.
    std::wstring second;
};

// A heap list of marker records as the project keeps them.
class CMarkerList {
public:
    CMarkerList() { NkList_CreateExZ(&m_list, 4, -1, -1, NKLIST_HEAP, 0, nullptr, nullptr); }
    // The members are destroyed after this body, so the second texts the records point to are
    // still there while the list is taken down.
    ~CMarkerList() { NkList_Destroy(m_list); }
    // Allocates the record, links it in and only then fills it through the block pointer, so
    // insertion has to leave the block where it is.
    void Add(const tENTRY& e)
    {
        void* block = nullptr;
        // The name lies inside the record, two bytes a character with its terminator: "one" asks
        // for (3 + 1) * 2 = 8 bytes on top of the structure.
        NkList_AllocItem(m_list, static_cast<int32_t>(sizeof(_nkmarker) + (e.name.size() + 1) * 2), &block);
        NkList_InsertList(m_list, -1, nullptr, -1);
        auto* m = static_cast<_nkmarker*>(block);
        m->nPosition = e.position;
        m->nLength = e.length;
        m->wFlags = e.region ? 1 : 0;
        wcscpy(m->szName, e.name.c_str());
        m->pszSecond = e.second.empty() ? nullptr : m_texts.emplace_back(e.second).data();
        entries.push_back(e);
    }
    tNKLIST* List() const { return m_list; }
    // In the order of insertion, which the references depend on: command records keep it, and it
    // decides ties between markers.
    std::vector<tENTRY> entries;

private:
    tNKLIST* m_list = nullptr;
    // A deque leaves its elements in place when it grows at the end. In a vector a short string
    // would move together with its inner buffer, and the pszSecond pointers handed out earlier
    // would dangle.
    std::deque<std::wstring> m_texts;
};

// ---- The plain reference ----

void Le32(std::vector<uint8_t>& out, uint32_t v)
{
    // Least significant byte first, so 12 is written as 0C 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Le64(std::vector<uint8_t>& out, int64_t v)
{
    // The shift is done on the unsigned bit pattern, so the sign of v plays no part in it.
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

// An empty text writes nothing at all, not even a terminator, which keeps it in step with the 0
// that Bytes reports.
void Text(std::vector<uint8_t>& out, const std::wstring& s)
{
    if (s.empty())
        return;
    for (wchar_t c : s) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

// The size in bytes with the terminator: 8 for "one", but 0 for an empty text rather than 2.
uint32_t Bytes(const std::wstring& s)
{
    return s.empty() ? 0 : static_cast<uint32_t>((s.size() + 1) * 2);
}

// Both ends of the range belong to it, and a region must lie in it whole. For start 100 and length
// 200 the end is 300: a region at 300 of length 0 is in, one at 120 of length 500 ends at 620 and
// is out.
bool InRange(const tENTRY& e, int64_t start, int64_t length)
{
    // Only both values at zero mean the whole list. A length of 0 at another start still filters,
    // down to what sits exactly on that position.
    if (start == 0 && length == 0)
        return true;
    const int64_t end = start + length;
    if (e.position < start || e.position > end)
        return false;
    return !e.region || (e.position + e.length >= start && e.position + e.length <= end);
}

// The first field is the size of the header itself, three fields of four bytes; the record count
// follows at byte 8.
std::vector<uint8_t> Header(uint32_t count)
{
    std::vector<uint8_t> out;
    Le32(out, 12);
    Le32(out, 100);
    Le32(out, count);
    return out;
}

std::vector<uint8_t> MarkerReference(const std::vector<tENTRY>& markers, const std::vector<tENTRY>& regions,
                                     int64_t start, int64_t length)
{
    std::vector<tENTRY> taken;
    for (const auto* list : {&markers, &regions})
        for (const tENTRY& e : *list)
            if (InRange(e, start, length))
                taken.push_back(e);
    // The sort has to be stable: markers were collected before regions, so at equal positions a
    // marker stays ahead of a region, and entries of one list keep their order.
    std::stable_sort(taken.begin(), taken.end(), [](const tENTRY& a, const tENTRY& b) { return a.position < b.position; });
    std::vector<uint8_t> out = Header(static_cast<uint32_t>(taken.size()));
    for (const tENTRY& e : taken) {
        // The size of the fixed part only, 4 + 8 + 8 + 4 + 4 = 28. The name follows it and is
        // counted by its own size field.
        Le32(out, 28);
        // Positions are written relative to the start of the range, so an entry at 400 in a range
        // from 100 becomes 300.
        Le64(out, e.position - start);
        Le64(out, e.region ? e.length : 0);
        Le32(out, e.region ? 1 : 0);
        Le32(out, Bytes(e.name));
        Text(out, e.name);
    }
    return out;
}

// The command text split by hand: a tab escapes the next character of the type.
std::pair<std::wstring, std::wstring> SplitByHand(const std::wstring& text)
{
    std::wstring type;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        // A tab at the very end has nothing to escape, so it falls through and is kept as an
        // ordinary character.
        if (text[i] == L'\t' && i + 1 < text.size()) {
            // An escaped colon gives a colon. Whatever else follows the tab is swallowed and a tab
            // stands in its place: "drop", tab, "qme" gives "drop", tab, "me".
            type += text[i + 1] == L':' ? L':' : L'\t';
            ++i;
            continue;
        }
        // The first colon that is not escaped ends the type. The rest is taken as it stands, with
        // further colons and tabs, and both parts are cut to their longest length.
        if (text[i] == L':')
            return {type.substr(0, 259), text.substr(i + 1).substr(0, 519)};
        type += text[i];
    }
    return {type.substr(0, 259), L""};
}

// Unlike the marker stream this one is not sorted: the records keep the order of the list, even
// where positions go backwards.
std::vector<uint8_t> CommandReference(const std::vector<tENTRY>& commands, int64_t start, int64_t length)
{
    std::vector<const tENTRY*> taken;
    for (const tENTRY& e : commands)
        if (InRange(e, start, length))
            taken.push_back(&e);
    std::vector<uint8_t> out = Header(static_cast<uint32_t>(taken.size()));
    for (const tENTRY* e : taken) {
        const auto [type, parameter] = SplitByHand(e->second);
        Le32(out, 28);
        Le64(out, e->position - start);
        Le64(out, e->length);
        // The sizes are those of the split texts, after the escapes are gone, not of the raw
        // command text.
        Le32(out, Bytes(type));
        Le32(out, Bytes(parameter));
        Text(out, type);
        Text(out, parameter);
    }
    return out;
}

// Reads a stream to its end in pieces of random size; the results of the reads in order.
std::vector<uint8_t> ReadInPieces(IStream* s, std::mt19937& random, std::vector<HRESULT>* results)
{
    std::vector<uint8_t> out;
    // The bound ends the loop should a stream go on succeeding without reaching an end.
    for (int guard = 0; guard < 100000; ++guard) {
        // Sizes from 1 to 41 bytes put the cuts inside the 12-byte header, inside the 28-byte
        // records and across their borders.
        const ULONG want = 1 + random() % 41;
        std::vector<uint8_t> piece(want);
        ULONG got = 0;
        const HRESULT hr = s->Read(piece.data(), want, &got);
        results->push_back(hr);
        // Taken before the result is looked at, because the read that runs into the end fails and
        // still delivers the last bytes. With got reset to 0, a read that copies nothing adds
        // nothing.
        out.insert(out.end(), piece.begin(), piece.begin() + got);
        if (hr != S_OK)
            break;
    }
    return out;
}

std::wstring RandomName(std::mt19937& random)
{
    std::wstring s;
    const int n = random() % 4 == 0 ? 0 : 1 + random() % 12;
    // The set has 11 characters, among them the colon and the tab that splitting treats specially.
    // The space behind the e9 also ends the hex escape, which would otherwise take in the 1.
    for (int i = 0; i < n; ++i)
        s += static_cast<wchar_t>(L"abc:\tXYZ\x00e9 1"[random() % 11]);
    return s;
}

tENTRY RandomEntry(std::mt19937& random, bool region)
{
    tENTRY e;
    e.position = static_cast<int64_t>(random() % 1000) * 10000;
    e.length = region ? static_cast<int64_t>(random() % 300) * 10000 : 0;
    e.region = region;
    e.name = RandomName(random);
    // About half the texts get a colon put in, but the names may hold colons of their own, so the
    // split need not fall on the added one.
    e.second = RandomName(random) + (random() % 2 ? L":" + RandomName(random) : L"");
    return e;
}

TEST(RangeMetadata, RandomRangesGiveTheReferenceStreams)
{
    std::mt19937 random(20461120);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        CMarkerList markers, regions, commands;
        // From 0 to 11 entries, so empty lists come up as well.
        for (int i = random() % 12; i > 0; --i)
            markers.Add(RandomEntry(random, false));
        for (int i = random() % 12; i > 0; --i)
            regions.Add(RandomEntry(random, true));
        for (int i = random() % 12; i > 0; --i)
            commands.Add(RandomEntry(random, random() % 2 == 0));
        int64_t start = 0, length = 0;
        // Rounds 0, 4, 8 and so on keep zero for both values and ask for the whole lists; the
        // others pick a range that may hold some entries, or none.
        if (round % 4) {
            start = static_cast<int64_t>(random() % 800) * 10000;
            length = static_cast<int64_t>(random() % 600) * 10000;
        }
        CRangeMetadata* meta = nullptr;
        ASSERT_EQ(NK_S_OK, CRangeMetadata_Create(markers.List(), regions.List(), commands.List(), nullptr, nullptr,
                                                 start, length, 25.0, &meta));
        IStream* stream = nullptr;
        ASSERT_EQ(S_OK, meta->GetMarkerStream(&stream));
        std::vector<HRESULT> results;
        const std::vector<uint8_t> want = MarkerReference(markers.entries, regions.entries, start, length);
        EXPECT_EQ(want, ReadInPieces(stream, random, &results));
        // The read that ran into the end says so; the ones before it succeeded.
        for (size_t i = 0; i + 1 < results.size(); ++i)
            EXPECT_EQ(S_OK, results[i]);
        stream->Release();

        ASSERT_EQ(S_OK, meta->GetCommandMarkerStream(&stream));
        // ReadInPieces appends to the results, so those of the marker stream have to go first.
        results.clear();
        EXPECT_EQ(CommandReference(commands.entries, start, length), ReadInPieces(stream, random, &results));
        stream->Release();
        meta->Release();
    }
}

TEST(RangeMetadata, ReadsAtTheEndOfTheStream)
{
    CMarkerList markers, empty;
    markers.Add({100, 0, false, L"one", L""});
    markers.Add({200, 0, false, L"", L""});
    CRangeMetadata* meta = nullptr;
    // The command list is there but empty, which is not the same as a null list: it still gives a
    // stream with a header.
    ASSERT_EQ(NK_S_OK, CRangeMetadata_Create(markers.List(), nullptr, empty.List(), nullptr, nullptr, 0, 0, 0, &meta));
    uint8_t big[1024];
    ULONG got = 0;
    // An empty list is its header alone: the whole of it reads with 0.
    IStream* s = nullptr;
    ASSERT_EQ(S_OK, meta->GetCommandMarkerStream(&s));
    EXPECT_EQ(S_OK, s->Read(big, sizeof(big), &got));
    EXPECT_EQ(12u, got);
    // Byte 8 is the low byte of the record count, behind two fields of four bytes.
    EXPECT_EQ(0u, big[8]);
    EXPECT_EQ(E_INVALIDARG, s->Read(big, sizeof(big), &got));
    EXPECT_EQ(0u, got);
    s->Release();
    // With records a read past the end reports it, with every byte; a further read copies nothing.
    ASSERT_EQ(S_OK, meta->GetMarkerStream(&s));
    // The header, then the record of "one" with 8 bytes of text, then a record without text: 76
    // bytes.
    const ULONG total = 12 + 28 + 8 + 28;
    EXPECT_EQ(E_FAIL, s->Read(big, sizeof(big), &got));
    EXPECT_EQ(total, got);
    EXPECT_EQ(E_INVALIDARG, s->Read(big, sizeof(big), &got));
    EXPECT_EQ(0u, got);
    // Exactly the bytes there are read with 0; a count of 0 takes no step.
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER at = {};
    EXPECT_EQ(S_OK, s->Seek(zero, STREAM_SEEK_SET, &at));
    EXPECT_EQ(0u, at.QuadPart);
    // The refusal leaves the position alone, as the read after it still gets all 76 bytes.
    EXPECT_EQ(E_INVALIDARG, s->Read(big, 0, &got));
    EXPECT_EQ(S_OK, s->Read(big, total, &got));
    EXPECT_EQ(total, got);
    EXPECT_EQ(E_INVALIDARG, s->Read(nullptr, 4, &got));
    // Seeking: past the records, then skipping from the start over the header and one record.
    EXPECT_EQ(S_OK, s->Seek(zero, STREAM_SEEK_END, &at));
    // The position is reported in records, not in bytes: 2 for the two records.
    EXPECT_EQ(2u, at.QuadPart);
    EXPECT_EQ(E_INVALIDARG, s->Read(big, 4, &got));
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    LARGE_INTEGER skip;
    skip.QuadPart = 12 + 28 + 8;
    // The distance is given in bytes although the answer counts records. 48 bytes end exactly
    // behind the first record's text, and 76 - 48 = 28 are left to read.
    EXPECT_EQ(S_OK, s->Seek(skip, STREAM_SEEK_CUR, &at));
    EXPECT_EQ(0u, at.QuadPart);   // at the end of record 0, not yet past it
    EXPECT_EQ(E_FAIL, s->Read(big, sizeof(big), &got));
    EXPECT_EQ(28u, got);
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    // 77 bytes is one more than there is to skip.
    skip.QuadPart = total + 1;
    EXPECT_EQ(kNoList, s->Seek(skip, STREAM_SEEK_CUR, &at));
    // The other operations are not offered.
    STATSTG st;
    EXPECT_EQ(E_NOTIMPL, s->Stat(&st, STATFLAG_NONAME));
    EXPECT_EQ(E_NOTIMPL, s->Write(big, 1, nullptr));
    IStream* clone = nullptr;
    EXPECT_EQ(E_NOTIMPL, s->Clone(&clone));
    // The object gone, a stream someone kept has no list left to read.
    meta->Release();
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(kNoList, s->Read(big, sizeof(big), &got));
    EXPECT_EQ(kNoList, s->Seek(zero, STREAM_SEEK_SET, nullptr));
    s->Release();
}

TEST(RangeMetadata, ARegionEndingAfterTheRangeIsLeftOut)
{
    CMarkerList regions;
    regions.Add({100, 50, true, L"inside", L""});
    regions.Add({120, 500, true, L"crosses the end", L""});
    // It ends at 150, inside the range, but begins before 100, and that alone keeps it out.
    regions.Add({50, 100, true, L"begins before", L""});
    regions.Add({300, 0, true, L"at the end", L""});
    CRangeMetadata* meta = nullptr;
    // A region list is enough for a marker stream to have records; the marker list may be null.
    ASSERT_EQ(NK_S_OK, CRangeMetadata_Create(nullptr, regions.List(), nullptr, nullptr, nullptr, 100, 200, 0, &meta));
    IStream* s = nullptr;
    ASSERT_EQ(S_OK, meta->GetMarkerStream(&s));
    std::mt19937 random(3);
    std::vector<HRESULT> results;
    // The two survivors are named by hand, so the expectation does not rest on InRange to drop the
    // other two.
    EXPECT_EQ(MarkerReference({}, {{100, 50, true, L"inside", L""}, {300, 0, true, L"at the end", L""}}, 100, 200),
              ReadInPieces(s, random, &results));
    s->Release();
    meta->Release();
}

TEST(RangeMetadata, AbsentListsStreamsAndTexts)
{
    CRangeMetadata* meta = nullptr;
    ASSERT_EQ(NK_S_OK, CRangeMetadata_Create(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, &meta));
    IStream* s = reinterpret_cast<IStream*>(1);
    // A null marker list leaves a stream without a list.
    ASSERT_EQ(S_OK, meta->GetMarkerStream(&s));
    uint8_t b[16];
    ULONG got = 0;
    EXPECT_EQ(kNoList, s->Read(b, sizeof(b), &got));
    s->Release();
    wchar_t text[8] = L"x";
    // The failing call also empties the buffer, which held "x" before.
    EXPECT_EQ(kAbsent, meta->GetSummaryText(0x4D414E49, text, 8));
    EXPECT_EQ(0, text[0]);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(S_OK, meta->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    EXPECT_EQ(static_cast<IUnknown*>(meta), unknown);
    unknown->Release();
    IStream* wrong = reinterpret_cast<IStream*>(1);
    // A refused interface sets the pointer to null, so the invalid value put in beforehand must be
    // gone.
    EXPECT_EQ(E_NOINTERFACE, meta->QueryInterface(IID_IStream, reinterpret_cast<void**>(&wrong)));
    EXPECT_EQ(nullptr, wrong);
    meta->Release();
    // Before it collects, the object has no streams.
    void* block = Mem_Alloc(sizeof(CRangeMetadata));
    CRangeMetadata* bare = CRangeMetadata_Construct(block);
    // Here the getter itself fails and clears the pointer, whereas an object created from null
    // lists hands out a stream that fails on reading.
    EXPECT_EQ(kAbsent, bare->GetMarkerStream(&s));
    EXPECT_EQ(nullptr, s);
    EXPECT_EQ(kAbsent, bare->GetSummaryStream(&s));
    bare->Release();
}

TEST(RangeMetadata, SummaryTextsAndTheirStream)
{
    // One id comes twice with different texts, the other first with an empty one. A lookup returns
    // the first text that is not empty, hence "Title" and "Artist".
    tPROJECTSUMMARYITEM items[] = {{0x4D414E49, const_cast<wchar_t*>(L"Title")},
                                   {0x54524149, const_cast<wchar_t*>(L"")},
                                   {0x54524149, const_cast<wchar_t*>(L"Artist")},
                                   {0x4D414E49, const_cast<wchar_t*>(L"Second title")}};
    tPROJECTSUMMARY summary = {4, items};
    CMarkerList keys;
    keys.Add({400000, 0, false, L"", L""});
    keys.Add({900000, 0, false, L"", L""});
    CRangeMetadata* meta = nullptr;
    // The range runs from 100000 to 600000, so the key at 400000 is taken and the one at 900000 is
    // not.
    ASSERT_EQ(NK_S_OK, CRangeMetadata_Create(nullptr, nullptr, nullptr, keys.List(), &summary, 100000, 500000, 29.97,
                                             &meta));
    wchar_t text[64];
    EXPECT_EQ(S_OK, meta->GetSummaryText(0x4D414E49, text, 64));
    EXPECT_STREQ(L"Title", text);
    EXPECT_EQ(S_OK, meta->GetSummaryText(0x54524149, text, 64));
    EXPECT_STREQ(L"Artist", text);
    // Room for two characters and the terminator; a shortened text still counts as success.
    EXPECT_EQ(S_OK, meta->GetSummaryText(0x4D414E49, text, 3));
    EXPECT_STREQ(L"Ti", text);
    EXPECT_EQ(S_OK, meta->GetSummaryText(0x4D414E49, text, 1));
    EXPECT_STREQ(L"", text);
    EXPECT_EQ(kAbsent, meta->GetSummaryText(0x504F4349, text, 64));

    // The stream leaves out only the empty text. The second entry of a repeated id is written too,
    // which makes three records of four items.
    std::vector<uint8_t> want = Header(3);
    for (const tPROJECTSUMMARYITEM& i : items) {
        if (!i.pszText[0])
            continue;
        // Three fields of four bytes: this size, the id and the byte count of the text that
        // follows.
        Le32(want, 12);
        Le32(want, i.dwId);
        Le32(want, Bytes(i.pszText));
        Text(want, i.pszText);
    }
    IStream* s = nullptr;
    ASSERT_EQ(S_OK, meta->GetSummaryStream(&s));
    std::mt19937 random(9);
    std::vector<HRESULT> results;
    EXPECT_EQ(want, ReadInPieces(s, random, &results));
    s->Release();

    // The keyframes in the range, with the frame rate.
    want = Header(1);
    // 4 bytes for this size, 8 for the position and 8 for the rate. The position is 400000 -
    // 100000 = 300000.
    Le32(want, 20);
    Le64(want, 300000);
    const double rate = 29.97;
    // The rate is compared as the eight raw bytes of the double, so it has to be exactly the value
    // passed in.
    const uint8_t* r = reinterpret_cast<const uint8_t*>(&rate);
    want.insert(want.end(), r, r + 8);
    ASSERT_EQ(S_OK, meta->GetKeyframeStream(&s));
    results.clear();
    EXPECT_EQ(want, ReadInPieces(s, random, &results));
    s->Release();
    meta->Release();
}

TEST(CommandMarkerText, SplitAndJoinUndoEachOther)
{
    const struct {
        const wchar_t* text;
        const wchar_t* type;
        const wchar_t* parameter;
    } cases[] = {
        {L"URL:http://example.com", L"URL", L"http://example.com"},
        {L"no colon here", L"no colon here", L""},
        {L"a\t:b:c", L"a:b", L"c"},
        {L"tab\t\tx:y", L"tab\tx", L"y"},
        {L"drop\tqme:p", L"drop\tme", L"p"},
        {L":only", L"", L"only"},
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        wchar_t type[64], parameter[64];
        CommandMarker_SplitText(type, 64, parameter, 64, c.text);
        EXPECT_STREQ(c.type, type);
        EXPECT_STREQ(c.parameter, parameter);
    }
    wchar_t type[4], parameter[64];
    // Four places hold "lon" and the terminator; the parameter behind the colon is still found.
    CommandMarker_SplitText(type, 4, parameter, 64, L"longtype:p");
    EXPECT_STREQ(L"lon", type);
    CommandMarker_SplitText(type, 4, parameter, 64, nullptr);
    EXPECT_STREQ(L"", type);
    EXPECT_STREQ(L"", parameter);

    std::mt19937 random(77);
    for (int i = 0; i < 300; ++i) {
        const std::wstring t = RandomName(random), p = RandomName(random);
        wchar_t joined[128], backType[64], backParameter[64];
        // The buffers suffice for the longest names: 12 characters, doubled at worst by escapes, a
        // colon and 12 more need 38 places.
        ASSERT_EQ(NK_S_OK, CommandMarker_JoinText(joined, 128, t.c_str(), p.c_str()));
        CommandMarker_SplitText(backType, 64, backParameter, 64, joined);
        EXPECT_EQ(t, backType);
        EXPECT_EQ(p, backParameter);
    }
    wchar_t small[4];
    // The colon in the type needs an escape, so a, tab, colon, b and the terminator make five
    // characters for four places. The next call needs exactly four.
    EXPECT_EQ(NK_E_INVALIDARG, CommandMarker_JoinText(small, 4, L"a:b", L""));
    EXPECT_EQ(NK_S_OK, CommandMarker_JoinText(small, 4, L"a", L"b"));
    EXPECT_STREQ(L"a:b", small);
}

} // namespace
