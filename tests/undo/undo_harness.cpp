/*
 * Checks undo by comparing the bytes a project saves, with counters that undo does not turn back
 * set to zero first. SavedImage writes the project to a file, reads it back and blanks those
 * counters; ExpectUndoRedo takes such images around an edit and requires every undo to match the
 * first and every redo the second. Edits that have no transaction of their own go through Commit.
 * The images of a test share one path, so each is held in memory before the next overwrites the
 * file.
 */
#include "undo_harness.h"

#include "model/project_lock.h"
#include "model/track.h"
#include "nkfile.h"

namespace undotest {

namespace {

// Positions count from the chunk's data, 24 bytes after its start: at 72 and n 8 clear bytes 96 to
// 103 of the chunk. The loop stops at the chunk's end, so a short chunk never costs its neighbour
// any bytes.
void Blank(std::vector<uint8_t>& bytes, const persisttest::Chunk& c, uint64_t at, uint64_t n)
{
    uint64_t begin = c.offset + 24 + at;
    for (uint64_t i = begin; i < begin + n && i < c.offset + c.size; ++i)
        bytes[i] = 0;
}

// Goes down through lists and zeroes in place, so the image keeps its length and chunk offsets.
// The positions must follow the layout the project writer uses: a wrong one would hide a real
// difference or let a counter fail the comparison.
void BlankCounters(std::vector<uint8_t>& bytes, const std::vector<persisttest::Chunk>& chunks)
{
    for (const persisttest::Chunk& c : chunks) {
        if (c.isList) {
            BlankCounters(bytes, c.children);
        } else if (IsEqualGUID(c.id, CHUNKID_SETTINGS)) {
            Blank(bytes, c, 72, 8);
            Blank(bytes, c, 100, 4);
        } else if (IsEqualGUID(c.id, CHUNKID_TRACK)) {
            Blank(bytes, c, 32, 4);
        } else if (IsEqualGUID(c.id, CHUNKID_EVENT)) {
            Blank(bytes, c, 76, 4);
        }
    }
}

// Where two saves first differ, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // If one image is the start of the other, the scan stops at the shorter length: sizes 100 and
    // 120 with equal beginnings report a difference at 100.
    size_t n = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n && a.size() == b.size())
        return "same";
    std::string where;
    // Only the first image is walked, so the chunk names describe that one, which in
    // ExpectUndoRedo is the expected side.
    persisttest::WalkResult walk = persisttest::WalkFile(a);
    const std::vector<persisttest::Chunk>* level = &walk.top;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (const persisttest::Chunk& c : *level) {
            // Offsets count from a chunk's content, which starts 40 bytes in for a list, whose
            // type GUID follows the header, and 24 for others. Byte 1100 in a chunk at 1000 reads
            // as +60 in a list and +76 in a plain chunk.
            if (i >= c.offset && i < c.offset + c.size) {
                where += " in " + persisttest::GuidName(c.isList ? c.listType : c.id) + " +" +
                         std::to_string(i - c.offset - (c.isList ? 40 : 24));
                level = &c.children;
                deeper = c.isList;
                break;
            }
        }
    }
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i) + where;
}

} // namespace

std::vector<uint8_t> SavedImage(tPROJECT* project, const std::wstring& path)
{
    // The tracks are rebuilt as the windows' refresh would, so that no track is left flagged for it.
    Project_UpdateLength(project, 1, 0);
    // CREATE_ALWAYS empties the previous image, so a shorter save keeps no old tail.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    CFileHandleStream* stream = FileStream_Construct(nullptr);
    FileStream_SetHandle(stream, h);
    EXPECT_EQ(NK_S_OK, ProjectFile_Write(h, FileStream_AsIStream(stream), project, 0, nullptr));
    FileStream_AsIStream(stream)->Release();
    // The handle was opened without sharing, so it has to be closed before the file can be opened
    // again for reading.
    CloseHandle(h);
    std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    persisttest::WalkResult walk = persisttest::WalkFile(bytes);
    // Blanking relies on the chunk offsets found by this walk, so a malformed file is reported
    // here and not as a puzzling mismatch later.
    EXPECT_TRUE(walk.ok) << walk.error;
    BlankCounters(bytes, walk.top);
    return bytes;
}

// A stack that has no file gives an empty result, the same as an empty file.
std::vector<uint8_t> StackFileBytes(tUNDOSTACK* stack)
{
    std::vector<uint8_t> bytes;
    if (!(stack->dwState & UNDOSTACKF_FILE))
        return bytes;
    int64_t size = 0;
    NkFile_GetSize(stack->hFile, &size);
    bytes.resize(static_cast<size_t>(size));
    uint32_t got = 0;
    NkFile_Seek(stack->hFile, 0);
    if (size)
        NkFile_Read(stack->hFile, bytes.data(), static_cast<uint32_t>(size), &got);
    // Cuts the buffer to what was really read, so a short read leaves no zero padding that looks
    // like data.
    bytes.resize(got);
    return bytes;
}

// Overwrites in place, so bytes after the patch do not move. A failed ASSERT leaves only this
// function; the calling test runs on.
void PatchStackFile(tUNDOSTACK* stack, uint32_t offset, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(stack->dwState & UNDOSTACKF_FILE);
    ASSERT_EQ(0, NkFile_Seek(stack->hFile, offset));
    ASSERT_EQ(0, NkFile_Write(stack->hFile, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

tTRACK* TrackOf(tPROJECT* project, int32_t index)
{
    // The list holds pointers to tracks, so an item's address is a tTRACK**. It is dereferenced at
    // once: the index must name an existing track.
    return *static_cast<tTRACK**>(NkList_GetItemAddress(project->pTracks, index));
}

void UndoTest::SetUp()
{
    PersistTest::SetUp();
    UndoBuffer_SetServices(nullptr);
    fixtures::WavSpec stereo;
    stereo.frames = 44100;
    m_wavA = dir.Path(L"a.wav");
    fixtures::WriteWav(m_wavA, stereo);
    fixtures::WavSpec mono;
    mono.channels = 1;
    mono.frames = 22050;
    m_wavB = dir.Path(L"b.wav");
    fixtures::WriteWav(m_wavB, mono);
    m_save = dir.Path(L"image.tov");
}

void UndoTest::TearDown()
{
    PersistTest::TearDown();
}

tPROJECT* UndoTest::NewProject()
{
    tPROJECT* p = persisttest::NewEmptyProject();
    EXPECT_NE(nullptr, p);
    tMEDIA* a = OpenMedia(p, m_wavA);
    tMEDIA* b = OpenMedia(p, m_wavB);
    EXPECT_NE(nullptr, a);
    EXPECT_NE(nullptr, b);
    tTRACK* t1 = AddTrack(p, TRACKTYPE_AUDIO, L"Drums");
    tTRACK* t2 = AddTrack(p, TRACKTYPE_AUDIO, nullptr);
    AddTrack(p, TRACKTYPE_VIDEO, L"Pictures");
    const int64_t second = 10000000;
    // Events start every 2 s and last 1 s, which leaves gaps of 1 s. Only the second is named and
    // only the third has two takes, so images cover both forms.
    for (int i = 0; i < 4; ++i) {
        tEVENT* e = AddEvent(p, t1, i * 2 * second, second, i == 1 ? L"Hit" : nullptr);
        AddTake(p, e, a, i * 1000, second, L"Take A", 1);
        if (i == 2)
            AddTake(p, e, b, 0, second / 2, L"Take B", 0);
    }
    // Runs from 0.5 s to 3.5 s, across the first two events of the other audio track, with a take
    // shorter than the event.
    tEVENT* e = AddEvent(p, t2, second / 2, 3 * second, L"Long");
    AddTake(p, e, b, 0, second, nullptr, 1);
    Project_SetModified(p, 0);
    return p;
}

NKRESULT UndoTest::Undo(tPROJECT* project, int32_t steps)
{
    return UndoHistory_Run(project, UNDOCMD_UNDO, steps, nullptr, nullptr, nullptr, nullptr);
}

NKRESULT UndoTest::Redo(tPROJECT* project, int32_t steps)
{
    return UndoHistory_Run(project, UNDOCMD_REDO, steps, nullptr, nullptr, nullptr, nullptr);
}

void UndoTest::Commit(tPROJECT* project, int32_t kind, const std::function<void(tPROJECT*)>& edit)
{
    ASSERT_EQ(NK_S_OK, EditTx_Begin(project, kind, nullptr));
    // A failed ASSERT inside the edit returns from the edit alone, so the transaction is still
    // ended below.
    edit(project);
    EditTx_MarkDirty(project);
    ASSERT_EQ(NK_S_OK, EditTx_End(project, 0));
}

std::vector<uint8_t> ObjectBytes(void* object, int32_t kind, tPROJECT* project, int deep)
{
    IStream* s = ByteStream_Create();
    EXPECT_NE(nullptr, s);
    if (!s)
        return {};
    EXPECT_EQ(NK_S_OK, ProjIo_WriteObject(object, kind, project, s, deep, nullptr));
    uint32_t size = 0;
    const uint8_t* data = ByteStream_Data(s, &size);
    // Copied before the Release, since the data pointer belongs to the stream.
    std::vector<uint8_t> bytes(data, data + size);
    s->Release();
    return bytes;
}

void UndoTest::ExpectUndoRedo(tPROJECT* p, const UndoCase& c)
{
    SCOPED_TRACE(c.label);
    tUNDOBUFFER* u = Project_GetUndoManager(p);
    const uint32_t undoBefore = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u));
    const int32_t modifiedBefore = UndoBuffer_GetModifiedCount(u);
    // Hides the free function of the same name, so that every comparison below also covers the
    // case's extra state.
    auto SavedImage = [&](tPROJECT* project, const std::wstring& path) {
        std::vector<uint8_t> bytes = undotest::SavedImage(project, path);
        if (c.state) {
            std::vector<uint8_t> more = c.state(project);
            bytes.insert(bytes.end(), more.begin(), more.end());
        }
        return bytes;
    };
    const std::vector<uint8_t> before = SavedImage(p, m_save);
    if (c.ownTransaction)
        c.edit(p);
    else
        Commit(p, c.kind, c.edit);
    // Checked before the counts, so a failure to record shows its own code and not just a missing
    // record.
    ASSERT_EQ(NK_S_OK, UndoBuffer_GetLastFailure(u));
    ASSERT_EQ(undoBefore + 1, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u))) << "one record per edit";
    int32_t topKind = 0;
    UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(u), &topKind);
    EXPECT_EQ(c.kind, topKind) << "the record names the edit";
    EXPECT_EQ(0u, UndoStack_GetRecordCount(UndoBuffer_GetRedoStack(u))) << "an edit empties the redo stack";
    EXPECT_EQ(modifiedBefore + 1, UndoBuffer_GetModifiedCount(u));
    const std::vector<uint8_t> after = SavedImage(p, m_save);
    // Without this an edit that did nothing would pass every comparison below.
    ASSERT_NE(before, after) << "the edit changed nothing the file holds";

    ASSERT_EQ(NK_S_OK, Undo(p));
    {
        std::vector<uint8_t> now = SavedImage(p, m_save);
        EXPECT_EQ(before, now) << "undo: " << FirstDifference(before, now);
    }
    EXPECT_EQ(modifiedBefore, UndoBuffer_GetModifiedCount(u));
    ASSERT_EQ(NK_S_OK, Redo(p));
    {
        std::vector<uint8_t> now = SavedImage(p, m_save);
        EXPECT_EQ(after, now) << "redo: " << FirstDifference(after, now);
    }
    // The second round shows that a redo leaves a step that can itself be undone and redone.
    ASSERT_EQ(NK_S_OK, Undo(p));
    {
        std::vector<uint8_t> now = SavedImage(p, m_save);
        EXPECT_EQ(before, now) << "undo again: " << FirstDifference(before, now);
    }
    ASSERT_EQ(NK_S_OK, Redo(p));
    {
        std::vector<uint8_t> now = SavedImage(p, m_save);
        EXPECT_EQ(after, now) << "redo again: " << FirstDifference(after, now);
    }
    // Ends with the edit in place, so a caller that runs several cases on one project builds each
    // on the last.
    EXPECT_EQ(modifiedBefore + 1, UndoBuffer_GetModifiedCount(u));
}

} // namespace undotest
