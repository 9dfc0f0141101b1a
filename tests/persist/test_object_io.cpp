// Object stream records by kind, the stream helpers, and the file-handle stream's fences.
#include "persist_fixture.h"

#include "nkfile.h"

#include <string.h>

using namespace persisttest;

namespace {

// Writes single model objects to an in-memory stream through the object dispatch, reads them back
// by kind, and checks results, byte counts and the model. The fixture holds one project per test,
// made after the base set-up and destroyed before the base tear-down; streams belong to the test
// that made them and are released there. A record is read from where the stream stands, so a test
// rewinds after writing and reads in the order written. The later tests leave the project aside:
// they check the text helpers on a byte stream, and the window and floor that a file-handle stream
// puts around its handle.
class ObjectIoTest : public PersistTest {
protected:
    void SetUp() override
    {
        PersistTest::SetUp();
        project = Project_Create();
        ASSERT_NE(project, nullptr);
    }
    void TearDown() override
    {
        Project_Destroy(project);
        PersistTest::TearDown();
    }
    IStream* Bytes(std::initializer_list<uint32_t> words)
    {
        // The words go out as four little-endian bytes with no header, so the first word stands
        // where a record keeps its size. The stream is rewound before it is returned, or a reader
        // would start at its end; the caller releases it.
        IStream* s = ByteStream_Create();
        for (uint32_t w : words)
            s->Write(&w, 4, nullptr);
        LARGE_INTEGER zero = {};
        s->Seek(zero, STREAM_SEEK_SET, nullptr);
        return s;
    }
    tPROJECT* project = nullptr;
};

TEST_F(ObjectIoTest, KindsWithoutContentWriteNothing)
{
    IStream* s = ByteStream_Create();
    tTRACK* t = AddTrack(project, TRACKTYPE_AUDIO, nullptr);
    // Starts at 99 so that the 0 checked below proves the writer stored a count, and did not
    // merely leave the variable alone.
    uint64_t written = 99;
    EXPECT_EQ(ProjIo_WriteObject(t, OBJKIND_TRACKBLOCK4, t, s, 0, &written), NK_S_OK);
    EXPECT_EQ(written, 0u);
    uint64_t read = 0;
    EXPECT_EQ(ProjIo_ReadObject(OBJKIND_TRACKBLOCK4, project, t, 0, s, 0, &read), NK_S_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(ProjIo_WriteObject(t, 99, nullptr, s, 0, &written), NK_E_UNEXPECTED) << "no writer for the kind";
    s->Release();
}

TEST_F(ObjectIoTest, OwnersAreChecked)
{
    tTRACK* t = AddTrack(project, TRACKTYPE_AUDIO, nullptr);
    tEVENT* e = AddEvent(project, t, 0, 100, nullptr);
    // The owner checks have to come before any byte is taken: the stream position is still 0 after
    // the refusal, so a caller could try again with a proper owner.
    IStream* s = Bytes({48, 0, 0, 0});
    uint64_t read = 0;
    EXPECT_EQ(ProjIo_ReadObject(OBJKIND_TAKE, project, t, 0, s, 0, &read), NK_E_INVALIDARG) << "a take needs an event";
    EXPECT_EQ(read, 0u);
    ULARGE_INTEGER pos;
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_CUR, &pos);
    EXPECT_EQ(pos.QuadPart, 0u) << "nothing was read";
    EXPECT_EQ(ProjIo_ReadObject(OBJKIND_TAKE, nullptr, e, 0, s, 0, &read), NK_E_INVALIDARG) << "a project is required";
    EXPECT_EQ(ProjIo_ReadObject(OBJKIND_AUDIOEVENTPROPS, project, nullptr, 0, s, 0, &read), NK_E_INVALIDARG);
    EXPECT_EQ(ProjIo_ReadObject(OBJKIND_AUDIOTRACKBLOCK, project, e, 0, s, 0, &read), NK_E_INVALIDARG);
    s->Release();
}

TEST_F(ObjectIoTest, UnknownRecordSizes)
{
    tTRACK* audio = AddTrack(project, TRACKTYPE_AUDIO, nullptr);
    tTRACK* video = AddTrack(project, TRACKTYPE_VIDEO, nullptr);
    tEVENT* e = AddEvent(project, audio, 0, 100, nullptr);
    struct Case {
        int32_t kind;
        void* owner;
        uint32_t size;
        NKRESULT result;
    };
    // Two different codes are expected for a size the reader does not know: some kinds answer
    // NK_E_RECORDSIZE, others NK_E_BADDATA. Callers that tell them apart depend on this table.
    const Case cases[] = {
        {OBJKIND_TRACK, nullptr, 44, NK_E_RECORDSIZE},   {OBJKIND_EVENT, audio, 96, NK_E_RECORDSIZE},
        {OBJKIND_AUDIOTRACKBLOCK, audio, 600, NK_E_RECORDSIZE}, {OBJKIND_VIDEOTRACKBLOCK, video, 120, NK_E_BADDATA},
        {OBJKIND_AUDIOEVENTPROPS, e, 20, NK_E_BADDATA},  {OBJKIND_TAKE, e, 52, NK_E_BADDATA},
        {OBJKIND_PROJECTSETTINGS, nullptr, 100, NK_E_RECORDSIZE},
    };
    for (const Case& c : cases) {
        // Only the first word changes from case to case; the stream is 24 bytes long whatever size
        // that word claims, and the remaining words are zero.
        IStream* s = Bytes({c.size, 0, 0, 0, 0, 0});
        EXPECT_EQ(ProjIo_ReadObject(c.kind, project, c.owner, -1, s, 0, nullptr), c.result) << "kind " << c.kind;
        s->Release();
    }
    // Settings of a newer version are refused before anything changes.
    std::vector<uint32_t> settings(34, 0);
    // 34 words make the 136 bytes that the size word claims, so the size is accepted and the
    // version in the second word, 0x50001, is what gets the record refused.
    settings[0] = 136;
    settings[1] = 0x50001;
    IStream* s = ByteStream_Create();
    s->Write(settings.data(), 136, nullptr);
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    // Tempo stands for the whole of the settings: the record holds zeros, so a reader that stored
    // fields before checking the version would change it.
    double tempo = project->timeFormat.dTempo;
    EXPECT_EQ(ProjIo_ReadObject(OBJKIND_PROJECTSETTINGS, project, nullptr, 0, s, 0, nullptr), NK_E_VERSION);
    EXPECT_EQ(project->timeFormat.dTempo, tempo);
    s->Release();
}

TEST_F(ObjectIoTest, RecordsRoundTripThroughTheDispatch)
{
    tTRACK* t = AddTrack(project, TRACKTYPE_AUDIO, L"Bass");
    // Armed and solo are set together so that the read can show one flag dropped and the other
    // kept from the same flag word.
    t->dwFlags |= TRKF_ARMED | TRKF_SOLO;
    t->nHeight = 90;
    tEVENT* e = AddEvent(project, t, 5000, 20000, L"riff");
    Event_EditAudioProps(e)->dPitch = -3.0;
    IStream* s = ByteStream_Create();
    uint64_t n = 0;
    ASSERT_EQ(ProjIo_WriteObject(t, OBJKIND_TRACK, nullptr, s, 0, &n), NK_S_OK);
    // The name is stored with its terminator in two-byte characters: "Bass" takes (4 + 1) * 2 = 10
    // bytes after the 48-byte record. The event below adds 10 for "riff" and 72 for its fades.
    EXPECT_EQ(n, 48u + 10);
    ASSERT_EQ(ProjIo_WriteObject(e, OBJKIND_EVENT, nullptr, s, 0, &n), NK_S_OK);
    EXPECT_EQ(n, 80u + 10 + 72);
    ASSERT_EQ(ProjIo_WriteObject(const_cast<tAUDIOEVENTPROPS*>(e->props.pAudio), OBJKIND_AUDIOEVENTPROPS, e, s, 0, &n), NK_S_OK);
    EXPECT_EQ(n, 24u);
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);

    tPROJIOARGS a = {};
    a.pProject = project;
    a.nIndex = -1;
    // The reader adds to this count, so what the writer left in it must be cleared first; 48 + 10
    // = 58 then comes from the track read alone.
    n = 0;
    ASSERT_EQ(ProjIo_ReadObjectEx(OBJKIND_TRACK, &a, s, 0, &n), NK_S_OK);
    EXPECT_EQ(n, 58u);
    tTRACK* copy = static_cast<tTRACK*>(a.pOut);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->pszName, L"Bass");
    EXPECT_EQ(copy->nHeight, 90);
    EXPECT_TRUE(copy->dwFlags & TRKF_SOLO);
    EXPECT_FALSE(copy->dwFlags & TRKF_ARMED) << "armed for recording is never stored";
    tPROJIOARGS b = {};
    b.pProject = project;
    // The event is read into the track just made, not the one it was written from, so the original
    // track cannot make the checks below pass.
    b.pOwner = copy;
    b.nIndex = -1;
    ASSERT_EQ(ProjIo_ReadObjectEx(OBJKIND_EVENT, &b, s, 0, nullptr), NK_S_OK);
    tEVENT* ce = static_cast<tEVENT*>(b.pOut);
    ASSERT_NE(ce, nullptr);
    EXPECT_EQ(ce->nStart, 5000);
    EXPECT_EQ(ce->nLength, 20000);
    EXPECT_STREQ(ce->pszName, L"riff");
    EXPECT_EQ(b.nOutValue, -1) << "no active take";
    // These properties change an event that already exists, so they are read after it, with that
    // event as owner. The stream already stands at their record because the two earlier reads used
    // up exactly their own bytes.
    ASSERT_EQ(ProjIo_ReadObject(OBJKIND_AUDIOEVENTPROPS, project, ce, 0, s, 0, nullptr), NK_S_OK);
    EXPECT_EQ(ce->props.pAudio->dPitch, -3.0);
    s->Release();

    // A reserved word of 2 makes no event and succeeds.
    IStream* skip = ByteStream_Create();
    ProjIo_WriteObject(e, OBJKIND_EVENT, nullptr, skip, 0, nullptr);
    uint32_t two = 2;
    LARGE_INTEGER at;
    // Byte 56 of the event record is overwritten in place and the rest stays valid, so only this
    // word can be why no event appears. Callers must therefore expect a null pOut together with
    // NK_S_OK.
    at.QuadPart = 56;
    skip->Seek(at, STREAM_SEEK_SET, nullptr);
    skip->Write(&two, 4, nullptr);
    skip->Seek(zero, STREAM_SEEK_SET, nullptr);
    int32_t before = Track_GetEventCount(copy);
    tPROJIOARGS c = {};
    c.pProject = project;
    c.pOwner = copy;
    c.nIndex = -1;
    EXPECT_EQ(ProjIo_ReadObjectEx(OBJKIND_EVENT, &c, skip, 0, nullptr), NK_S_OK);
    EXPECT_EQ(c.pOut, nullptr);
    EXPECT_EQ(Track_GetEventCount(copy), before);
    skip->Release();
}

// The writer tells what one object took; the reader adds what it consumed to the caller's running
// count, and a read that is refused adds nothing.
TEST_F(ObjectIoTest, ReadsAddToTheCallersByteCount)
{
    tTRACK* t = AddTrack(project, TRACKTYPE_AUDIO, L"Bass");
    tEVENT* e = AddEvent(project, t, 5000, 20000, L"riff");
    IStream* s = ByteStream_Create();
    uint64_t trackBytes = 0, eventBytes = 0;
    ASSERT_EQ(ProjIo_WriteObject(t, OBJKIND_TRACK, nullptr, s, 0, &trackBytes), NK_S_OK);
    ASSERT_EQ(ProjIo_WriteObject(e, OBJKIND_EVENT, nullptr, s, 0, &eventBytes), NK_S_OK);
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);

    // Starting from 1000 tells adding from storing: a reader that stored its count would leave
    // only trackBytes here.
    uint64_t total = 1000;
    tPROJIOARGS a = {};
    a.pProject = project;
    a.nIndex = -1;
    ASSERT_EQ(ProjIo_ReadObjectEx(OBJKIND_TRACK, &a, s, 0, &total), NK_S_OK);
    EXPECT_EQ(total, 1000u + trackBytes);
    // An event without an owner track is refused before the stream moves, which is why the next
    // call can read the same event record successfully.
    EXPECT_EQ(ProjIo_ReadObject(OBJKIND_EVENT, project, nullptr, -1, s, 0, &total), NK_E_INVALIDARG);
    EXPECT_EQ(total, 1000u + trackBytes) << "a refused read adds nothing";
    ASSERT_EQ(ProjIo_ReadObject(OBJKIND_EVENT, project, a.pOut, -1, s, 0, &total), NK_S_OK);
    EXPECT_EQ(total, 1000u + trackBytes + eventBytes);
    s->Release();
}

TEST(StreamHelpers, WideStringsAreCutToTheirBuffers)
{
    IStream* s = ByteStream_Create();
    const wchar_t text[] = L"abcdefghij";
    // Ten characters and the terminator make 22 bytes, the length passed to the read below. The
    // marker behind them shows whether the reader stopped exactly at the end of the text.
    ASSERT_EQ(Stream_WriteWideString(text, s, Stream_TextSize(text)), NK_S_OK);
    uint32_t marker = 0xA5A5A5A5;
    s->Write(&marker, 4, nullptr);
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    // The first two characters, 0x0061 and 0x0062, as one little-endian word. Peeking leaves the
    // position alone, since the read that follows still gets the text from its first character.
    EXPECT_EQ(Stream_PeekDword(s), 0x00620061u);
    wchar_t small[4];
    ASSERT_EQ(Stream_ReadWString(s, small, 4, 22), NK_S_OK);
    EXPECT_STREQ(small, L"abc") << "terminated in its last character";
    uint32_t after = 0;
    s->Read(&after, 4, nullptr);
    EXPECT_EQ(after, marker) << "the rest of the text was skipped";
    EXPECT_EQ(Stream_PeekDword(s), 0u) << "fewer than four bytes left";
    s->Release();
}

// On a plain handle and on a buffered file (whose buffer is smaller than the file).
class FileStreamTest : public ::testing::TestWithParam<bool> {};

TEST_P(FileStreamTest, WindowFencesReadsAndSeeks)
{
    fixtures::TempDir dir;
    std::wstring path = dir.Path(L"w.bin");
    std::vector<uint8_t> bytes(400);
    // Values wrap at 256, so byte 100 holds 100 and byte 300 holds 300 - 256 = 44. The write at
    // 300 puts down 0 to 19 over 44 to 63, so a lost write would show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    fixtures::WriteBytes(path, bytes);
    // Opened without sharing, so the file can be read back by its path only after this handle is
    // closed at the end.
    HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE h = GetParam() ? NkFile_Attach(raw, 64) : raw;
    ASSERT_NE(h, nullptr);
    CFileHandleStream* fs = FileStream_Construct(nullptr);
    IStream* s = FileStream_AsIStream(fs);
    uint8_t buf[64];
    ULONG got = 5;
    // 0x8003001E is STG_E_READFAULT and 0x8003001D below is STG_E_WRITEFAULT. The count starts at
    // 5 to show that a failed read sets it to 0.
    EXPECT_EQ(s->Read(buf, 4, &got), static_cast<HRESULT>(0x8003001E)) << "no handle yet";
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(s->Write(buf, 4, &got), static_cast<HRESULT>(0x8003001D));
    EXPECT_EQ(FileStream_SetHandle(fs, nullptr), NK_E_INVALIDARG);
    ASSERT_EQ(FileStream_SetHandle(fs, h), NK_S_OK);
    void* unused = nullptr;
    EXPECT_EQ(s->QueryInterface(IID_IStream, &unused), E_NOTIMPL);

    // The handle is placed at the window's base before the window goes on, so the first read
    // begins with byte 100 and is cut after the 10 bytes of the window.
    NkFile_Seek(h, 100);
    ASSERT_EQ(FileStream_SetWindow(fs, 1, 0, 100, 10), NK_S_OK);
    EXPECT_EQ(FileStream_SetWindow(fs, 1, 0, 100, 10), NK_E_INVALIDARG) << "already on";
    EXPECT_EQ(s->Read(buf, 16, &got), S_FALSE) << "cut at the window's end";
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(buf[0], 100);
    LARGE_INTEGER move;
    move.QuadPart = 4;
    ULARGE_INTEGER pos;
    EXPECT_EQ(s->Seek(move, STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 4u) << "positions count from the base";
    move.QuadPart = 11;
    EXPECT_EQ(s->Seek(move, STREAM_SEEK_SET, &pos), static_cast<HRESULT>(0x80030001)) << "past the window";
    move.QuadPart = -1;
    EXPECT_EQ(s->Seek(move, STREAM_SEEK_SET, &pos), static_cast<HRESULT>(0x80030001)) << "below the base";
    move.QuadPart = -2;
    // Seeks from the end count from the window's end, not the file's: 10 - 2 = 8.
    EXPECT_EQ(s->Seek(move, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 8u);
    // A window that is on cannot be set again, so it is switched off before the floor, and later
    // the next window, is set.
    ASSERT_EQ(FileStream_SetWindow(fs, 0, 0, 0, 0), NK_S_OK);

    // The floor refuses writes below the base; a write past the window's end widens it.
    ASSERT_EQ(FileStream_SetWindow(fs, 0, 1, 200, 0), NK_S_OK);
    NkFile_Seek(h, 150);
    // 0x80030005 is STG_E_ACCESSDENIED: position 150 lies below the floor at 200.
    EXPECT_EQ(s->Write(buf, 4, &got), static_cast<HRESULT>(0x80030005));
    ASSERT_EQ(FileStream_SetWindow(fs, 0, 0, 0, 0), NK_S_OK);
    ASSERT_EQ(FileStream_SetWindow(fs, 1, 0, 300, 4), NK_S_OK);
    move.QuadPart = 0;
    s->Seek(move, STREAM_SEEK_SET, nullptr);
    // The window at 300 is 4 bytes long; writing 20 from its start moves its end to 20, which the
    // seek from the end then reports.
    EXPECT_EQ(s->Write(bytes.data(), 20, &got), S_OK);
    move.QuadPart = 0;
    EXPECT_EQ(s->Seek(move, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 20u);
    // The stream lets go of the handle first, then the buffer is detached, and the raw handle is
    // closed last, as the buffered file still writes through it.
    s->Release();
    if (GetParam()) {
        EXPECT_EQ(NkFile_Detach(h), NK_S_OK);
    }
    CloseHandle(raw);
    std::vector<uint8_t> after = fixtures::ReadBytes(path);
    ASSERT_EQ(after.size(), 400u);
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 300, after.begin() + 320),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20)) << "the write reached the file";
}

INSTANTIATE_TEST_SUITE_P(Handles, FileStreamTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Buffered" : "Plain");
                         });

} // namespace
