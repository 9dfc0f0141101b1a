// Damaged and hostile project files: a valid file mutated in many seeded, repeatable ways
// (truncations, bit flips, overwritten bytes, huge or wrong sizes in chunk headers, records and
// texts, spliced chunks), each read into a new project without a crash or a leak.
#include "persist_fixture.h"

#include <random>
#include <string.h>

using namespace persisttest;

namespace {

const uint32_t kSeed = 0x70F1u;
const int kCases = 20000;

void Flatten(const std::vector<Chunk>& chunks, std::vector<const Chunk*>* out)
{
    for (const Chunk& c : chunks) {
        out->push_back(&c);
        Flatten(c.children, out);
    }
}

// One seeded kind of damage done to a file's bytes, which it returns: 0 truncation, 1 bit flips,
// 2 overwritten bytes, 3 a chunk header's size, 4 the file's declared size, 5 a word inside a
// record, 6 a chunk's id or list type, 7 a chunk spliced in again.
class CDamage {
public:
    explicit CDamage(const std::vector<const Chunk*>& chunks) : chunks(chunks) {}
    int Apply(std::vector<uint8_t>& b)
    {
        int kind = static_cast<int>(pick(8));
        const Chunk& c = *chunks[pick(static_cast<uint32_t>(chunks.size()))];
        switch (kind) {
        case 0: // truncation
            b.resize(pick(static_cast<uint32_t>(b.size())));
            break;
        case 1: // bit flips
            for (uint32_t n = 1 + pick(8); n; --n) {
                uint32_t at = pick(static_cast<uint32_t>(b.size()));
                b[at] ^= static_cast<uint8_t>(1u << pick(8));
            }
            break;
        case 2: // overwritten bytes
            for (uint32_t n = 1 + pick(16); n; --n)
                b[pick(static_cast<uint32_t>(b.size()))] = static_cast<uint8_t>(rng());
            break;
        case 3: { // a chunk header's size
            uint64_t size = pick(3) ? hugeSizes[pick(13)] : c.size + pick(25) - 12;
            memcpy(&b[c.offset + 16], &size, 8);
            break;
        }
        case 4: { // the file's declared size
            uint64_t size = pick(2) ? hugeSizes[pick(13)] : b.size() + pick(41) - 20;
            memcpy(&b[16], &size, 8);
            break;
        }
        case 5: { // a word inside a record: its size, counts and text sizes
            uint64_t dataStart = c.offset + (c.isList ? 40 : 24);
            uint64_t dataEnd = c.offset + c.size;
            if (dataEnd > dataStart + 4) {
                uint64_t at = dataStart + 4 * pick(static_cast<uint32_t>((dataEnd - dataStart) / 4));
                if (at + 4 <= b.size()) {
                    uint32_t w = hugeWords[pick(9)];
                    memcpy(&b[at], &w, 4);
                }
            }
            break;
        }
        case 6: { // a chunk's id or list type replaced by another chunk's
            const Chunk& other = *chunks[pick(static_cast<uint32_t>(chunks.size()))];
            memcpy(&b[c.offset + (c.isList && pick(2) ? 24 : 0)], &other.id, 16);
            break;
        }
        case 7: { // a chunk spliced in again elsewhere (sizes of the parents left as they were)
            uint64_t len = (c.size + 7) & ~7ull;
            if (c.offset + len <= b.size()) {
                std::vector<uint8_t> piece(b.begin() + c.offset, b.begin() + c.offset + len);
                const Chunk& at = *chunks[pick(static_cast<uint32_t>(chunks.size()))];
                b.insert(b.begin() + at.offset, piece.begin(), piece.end());
            }
            break;
        }
        }
        return kind;
    }

private:
    uint32_t pick(uint32_t n) { return n ? static_cast<uint32_t>(rng() % n) : 0u; }
    const std::vector<const Chunk*>& chunks;
    std::mt19937 rng{kSeed};
    const uint64_t hugeSizes[13] = {0, 1, 23, 24, 25, 39, 40, 0x7FFFFFFF, 0xFFFFFFFF, 0x100000000ull,
                                    1ull << 62, (1ull << 63) - 1, ~0ull};
    const uint32_t hugeWords[9] = {0, 1, 3, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u, 65536, 1000000};
};

class FuzzTest : public PersistTest {
protected:
    std::vector<uint8_t> BaseFile()
    {
        fixtures::WavSpec spec;
        spec.frames = 4410;
        fixtures::WriteWav(dir.Path(L"a.wav"), spec);
        tPROJECT* p = Project_Create();
        tMEDIA* a = OpenMedia(p, dir.Path(L"a.wav"));
        tMEDIA* gone = OpenMedia(p, dir.Path(L"gone.wav"), MEDIAPOOL_FINDOPEN_KEEPOFFLINE);
        Media_SetComment(a, L"note");
        tTRACK* audio = AddTrack(p, TRACKTYPE_AUDIO, L"Voice");
        tEVENT* e1 = AddEvent(p, audio, 0, 5000000, L"one");
        AddTake(p, e1, a, 0, 5000000, L"t1", 0);
        AddTake(p, e1, a, 100, 5000000, nullptr, 1);
        tEVENT* e2 = AddEvent(p, audio, 6000000, 1000000, nullptr);
        AddTake(p, e2, gone, 0, 1000000, nullptr, 1);
        // Render contexts, groups, prerendered files, summary and envelope sets are mutated too.
        AddProjectRecords(p, e1, e2);
        tTRACK* video = AddTrack(p, TRACKTYPE_VIDEO, nullptr);
        AddEvent(p, video, 0, 1000000, L"empty");
        std::wstring path = dir.Path(L"base.tov");
        EXPECT_EQ(Save(p, path), NK_S_OK);
        Project_Destroy(p);
        return fixtures::ReadBytes(path);
    }
};

TEST_F(FuzzTest, MutatedFilesReadWithoutCrashOrLeak)
{
    const std::vector<uint8_t> base = BaseFile();
    WalkResult walk = WalkFile(base);
    ASSERT_TRUE(walk.ok) << walk.error;
    std::vector<const Chunk*> chunks;
    Flatten(walk.top, &chunks);
    ASSERT_GT(chunks.size(), 10u);

    // One file handle serves every case: rewritten in place, then read.
    std::wstring path = dir.Path(L"fuzz.tov");
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CFileHandleStream* stream = FileStream_Construct(nullptr);
    FileStream_SetHandle(stream, h);

    // A first read sizes the stream's window buffer, which lives as long as the stream.
    {
        DWORD put = 0;
        WriteFile(h, base.data(), static_cast<DWORD>(base.size()), &put, nullptr);
        LARGE_INTEGER zero = {};
        SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
        tPROJECT* p = Project_Create();
        Project_SetPathName(p, path.c_str());
        EXPECT_EQ(ProjectFile_Read(h, FileStream_AsIStream(stream), p, nullptr, nullptr, nullptr), NK_S_OK);
        Project_Destroy(p);
    }

    CDamage damage(chunks);
    int counts[8] = {};
    int failures = 0;
    std::vector<uint8_t> b;
    for (int i = 0; i < kCases; ++i) {
        b = base;
        int kind = damage.Apply(b);
        ++counts[kind];

        LARGE_INTEGER zero = {};
        SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
        DWORD put = 0;
        if (!b.empty())
            WriteFile(h, b.data(), static_cast<DWORD>(b.size()), &put, nullptr);
        SetEndOfFile(h);
        SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);

        int32_t live = Mem_GetLiveCount();
        tPROJECT* p = Project_Create();
        ASSERT_NE(p, nullptr);
        Project_SetPathName(p, path.c_str());
        NKRESULT hr = ProjectFile_Read(h, FileStream_AsIStream(stream), p, nullptr, nullptr, nullptr);
        if (NK_FAILED(hr))
            ++failures;
        Project_Destroy(p);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
        ASSERT_EQ(Mem_GetLiveCount(), live) << "case " << i << " (kind " << kind << ") leaked";
    }
    FileStream_AsIStream(stream)->Release();
    CloseHandle(h);
    // Every kind of damage was tried, and most of it was refused.
    for (int k = 0; k < 8; ++k)
        EXPECT_GT(counts[k], kCases / 16) << "kind " << k;
    EXPECT_GT(failures, kCases / 4);
}

} // namespace

namespace {

PFNCHUNKREAD g_OwnTakeReader;

// The take reader handed on, so that the container reads the event list's records through
// their chunks' streams instead of in place.
NKRESULT ForwardTake(IStream* stream, tPROJIOARGS* args)
{
    return g_OwnTakeReader(stream, args);
}

// What a read made: its result, then every event's fields, takes and audio properties.
std::wstring Digest(NKRESULT hr, tPROJECT* p)
{
    std::wstring d;
    wchar_t line[700];
    swprintf(line, 700, L"%08lX tracks %d\n", static_cast<unsigned long>(hr), p->pTracks ? p->pTracks->nCount : -1);
    d += line;
    for (int32_t t = 0; p->pTracks && t < p->pTracks->nCount; ++t) {
        tTRACK* track = *static_cast<tTRACK**>(NkList_GetItemAddress(p->pTracks, t));
        for (int32_t i = 0; i < Track_GetEventCount(track); ++i) {
            const tEVENT* e = Track_GetEvent(track, i);
            const uint32_t* f = reinterpret_cast<const uint32_t*>(e->pFades);
            swprintf(line, 700, L"%d.%d %lld %lld %08X %g %lld %d %llX %d %d [%ls] %X %X %X %X active %d of %d\n", t, i,
                     e->nStart, e->nLength, e->dwFlags, e->dRate, e->nSnapOffset, e->nColorIndex, e->nId,
                     e->nGroupCount, e->nChangeCount, e->pszName ? e->pszName : L"-", f[0], f[2], f[8], f[10],
                     Event_GetActiveTakeIndex(e), Event_GetTakeCount(e));
            d += line;
            for (int32_t k = 0; k < Event_GetTakeCount(e); ++k) {
                const tTAKE* take = Event_GetTake(e, k);
                swprintf(line, 700, L"  take %lld %lld %d %ls [%ls]\n", take->nOffset, take->nLength, take->nStream,
                         take->pMedia ? take->pMedia->szPath : L"-", take->pszName ? take->pszName : L"-");
                d += line;
            }
            if (e->nType == TRACKTYPE_AUDIO && e->props.pAudio) {
                const tAUDIOEVENTPROPS* a = e->props.pAudio;
                swprintf(line, 700, L"  audio %d %X %d %g\n", a->nChannelMode, a->dwAudioFlags, a->nStretchPreset,
                         a->dPitch);
                d += line;
            }
        }
    }
    return d;
}

// The event, take and audio property records are read from the container's memory window; a
// damaged record must come out as its stream reader makes it: the same result, fields and leftovers.
TEST_F(FuzzTest, EventRecordsReadInPlaceAsThroughTheirStreams)
{
    const std::vector<uint8_t> base = BaseFile();
    WalkResult walk = WalkFile(base);
    ASSERT_TRUE(walk.ok) << walk.error;
    std::vector<const Chunk*> chunks;
    Flatten(walk.top, &chunks);
    PFNCHUNKWRITE takeWriter = nullptr;
    ProjectFile_GetChunk(&CHUNKID_TAKE, &takeWriter, &g_OwnTakeReader);
    ASSERT_NE(g_OwnTakeReader, nullptr);

    std::wstring path = dir.Path(L"same.tov");
    auto read = [&](const std::vector<uint8_t>& bytes) {
        fixtures::WriteBytes(path, bytes);
        tPROJECT* p = nullptr;
        NKRESULT hr = Load(path, &p);
        std::wstring d = Digest(hr, p);
        Project_Destroy(p);
        return d;
    };
    CDamage damage(chunks);
    int differentFromBase = 0;
    const std::wstring undamaged = read(base);
    for (int i = 0; i < 1500; ++i) {
        std::vector<uint8_t> b = base;
        int kind = damage.Apply(b);
        std::wstring inPlace = read(b);
        ProjectFile_RegisterChunk(&CHUNKID_TAKE, takeWriter, ForwardTake);
        std::wstring streamed = read(b);
        ProjectFile_RegisterChunk(&CHUNKID_TAKE, takeWriter, g_OwnTakeReader);
        ASSERT_EQ(inPlace, streamed) << "case " << i << " (kind " << kind << ")";
        differentFromBase += inPlace != undamaged;
    }
    EXPECT_GT(differentFromBase, 500);
}

} // namespace
