// The stacks' files, transactions, the history's runs and the modified state, and damaged files.
#include "undo_harness.h"

#include "model/project_lock.h"
#include "nkfile.h"
#include "model/app_state.h"

#include <random>

using namespace undotest;

namespace {

// Checks the undo history from the bytes of its stack files up to the modified state of the
// project. The tests open, nest, abandon and close transactions, then look at record counts, saved
// project images and the raw files, where fixed offsets stand for fields of the record. One record
// starts at byte 12, right after the file's start, and its first image at byte 312. The last test
// overwrites such fields and expects an undo to fail without changing the project. The script flag
// and the pending changes are global, so tests that use them set or clear them by hand.
const int64_t kSecond = 10000000;

// Reads four bytes in the machine's own order through memcpy, so the offset need not be aligned.
// The caller makes sure that at + 4 lies within the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    memcpy(&v, &b[at], 4);
    return v;
}

// Writes each word low byte first, as the files hold it: 424, which is 0x1A8, becomes A8 01 00 00.
std::vector<uint8_t> Le(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> v;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return v;
}

// Saves the event and then moves it, but neither opens a transaction nor marks it dirty; that is
// up to the caller. The index is resolved on each call, so after a move the same index can mean
// another event.
void MoveEvent(tPROJECT* p, int32_t track, int32_t index, int64_t to)
{
    tEVENT* e = Track_GetEvent(TrackOf(p, track), index);
    EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
    Event_SetStart(p, e, to, nullptr, 0);
}

class UndoHistoryTest : public UndoTest {
protected:
    tUNDOBUFFER* U(tPROJECT* p) { return Project_GetUndoManager(p); }
    uint32_t Undos(tPROJECT* p) { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(U(p))); }
    uint32_t Redos(tPROJECT* p) { return UndoStack_GetRecordCount(UndoBuffer_GetRedoStack(U(p))); }
};

} // namespace

TEST_F(UndoHistoryTest, FreshStackFileAndOneCommitHaveTheirExactBytes)
{
    tPROJECT* p = persisttest::NewEmptyProject();
    // 25 tracks with ids that do not compress: their order is a 100-byte image stored as it is.
    std::mt19937 rng(5);
    // Each id is odd and lies between 0x01000001 and 0x01FFFFFF, so none is zero. The fixed seed
    // gives the same ids in every run, and 25 ids of four bytes make the 100 bytes expected below.
    for (int i = 0; i < 25; ++i)
        AddTrack(p, TRACKTYPE_AUDIO, nullptr)->dwId = 0x01000000u | (rng() & 0x00FFFFFFu) | 1u;
    tUNDOSTACK* undo = UndoBuffer_GetUndoStack(U(p));
    ASSERT_EQ(NK_S_OK, EditTx_Begin(p, EDITKIND_MOVETRACK, nullptr));
    // Opened: the file holds its 12-byte start and the open record's header.
    std::vector<uint8_t> open = StackFileBytes(undo);
    // Checked before the slice below, which would otherwise reach past the end of a shorter file.
    ASSERT_GE(open.size(), 12u);
    // A size of 4 covers just the form type: no record counts as part of the file yet, though one
    // is open.
    EXPECT_EQ(Le({UndoFourCC("RIFF"), 4, UndoFourCC("UEDL")}), std::vector<uint8_t>(open.begin(), open.begin() + 12));
    ASSERT_EQ(NK_S_OK, EditTx_SaveTrackOrder(p, UNDOSAVE_TRACKORDER));
    {
        CProjectLock lock(p, 1);
        tTRACK** items = static_cast<tTRACK**>(p->pTracks->pItems);
        std::swap(items[0], items[24]);
    }
    // Without this mark the End below would drop the record, and the file would not grow.
    EditTx_MarkDirty(p);
    ASSERT_EQ(NK_S_OK, EditTx_End(p, 0));

    std::vector<uint8_t> b = StackFileBytes(undo);
    ASSERT_EQ(444u, b.size()) << "12 + 300 + 32 + 100";
    // A RIFF size leaves out its own eight bytes of id and size: 444 - 8 = 436. The same rule
    // makes the LIST size 432 - 8 = 424.
    EXPECT_EQ(436u, U32(b, 4)) << "the RIFF size grew by 432";
    EXPECT_EQ(Le({UndoFourCC("LIST"), 424, UndoFourCC("edit"), UndoFourCC("fmt "), 280, 300, EDITKIND_MOVETRACK, 1, 1}),
              std::vector<uint8_t>(b.begin() + 12, b.begin() + 48));
    // The description starts 36 bytes into the record and runs up to offset 292, which is room for
    // 128 two-byte characters with the terminator.
    const wchar_t* text = reinterpret_cast<const wchar_t*>(&b[48]);
    EXPECT_EQ(std::wstring(L"Move Track"), std::wstring(text));
    EXPECT_EQ(12u, U32(b, 12 + 292)) << "the oldest record points at the start";
    EXPECT_EQ(444u, U32(b, 12 + 296)) << "end offset";
    // The image header takes 32 bytes. Its size field holds the 24 bytes that follow it plus 100
    // of data, 124 in all. The length of 100 has its top bit clear because the data is not
    // compressed, and 25 is the number of tracks.
    EXPECT_EQ(Le({UndoFourCC("tklo"), 124, 100, 0, 25, 0, 0, 0}), std::vector<uint8_t>(b.begin() + 312, b.begin() + 344));

    // Undoing moves the record to the redo file; the undo file keeps its old bytes past the start.
    ASSERT_EQ(NK_S_OK, Undo(p));
    b = StackFileBytes(undo);
    // The size field falls back to 4 while the file keeps its length, so the field and not the
    // file length tells how much is in use.
    EXPECT_EQ(4u, U32(b, 4));
    EXPECT_EQ(0u, Undos(p));
    std::vector<uint8_t> redo = StackFileBytes(UndoBuffer_GetRedoStack(U(p)));
    EXPECT_EQ(444u, redo.size());
    EXPECT_EQ(1u, U32(redo, 12 + 28)) << "the sequence number travels with the record";
    wchar_t description[128];
    ASSERT_EQ(NK_S_OK, UndoStack_GetTopDescription(UndoBuffer_GetRedoStack(U(p)), 0, description, 128));
    EXPECT_STREQ(L"Move Track", description);
    // Index 0 is the top record; with a single record on the stack, index 1 is already out of
    // range.
    EXPECT_EQ(NK_E_INVALIDARG, UndoStack_GetTopDescription(UndoBuffer_GetRedoStack(U(p)), 1, description, 128));

    // A clear cuts both files to their start.
    ASSERT_EQ(NK_S_OK, UndoBuffer_Clear(U(p)));
    EXPECT_EQ(12u, StackFileBytes(undo).size());
    EXPECT_EQ(12u, StackFileBytes(UndoBuffer_GetRedoStack(U(p))).size());
    // The files go with the project.
    std::wstring path = undo->szPath;
    Project_Destroy(p);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
}

TEST_F(UndoHistoryTest, DescriptionsOfTheEditKinds)
{
    // The text plays a different part from kind to kind: it replaces the media bins description,
    // follows a fixed phrase for kind 571, and is ignored for a moved event. Kinds 0 and 634 give
    // an empty string.
    struct Case {
        int32_t kind;
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {EDITKIND_MEDIABINS, L"Sort Bins", L"Sort Bins"},
        {EDITKIND_MEDIABINS, nullptr, L"Media Bins"},
        {571, L"cut.edl", L"Import EDL File cut.edl"},
        {160, nullptr, L"Bus C Level Change"},
        {325, nullptr, L"Assignable FX 2 Level Change"},
        {EDITKIND_MASTERLEVEL, nullptr, L"Master Level Change"},
        {97, nullptr, L"Track FX Send 1 Level Change"},
        {154, nullptr, L"Track Bus Send Z Level Change"},
        {573, nullptr, L"Add Transition"},
        {EDITKIND_MOVEEVENT, L"ignored", L"Move Event"},
        {EDITKIND_MEDIAADDED, nullptr, L"Media Added To Project %s"},
        {0, nullptr, L""},
        {634, nullptr, L""},
    };
    for (const Case& c : cases) {
        wchar_t out[128];
        EditTx_MakeDescription(c.kind, c.text, out, 128);
        EXPECT_STREQ(c.expected, out) << "kind " << c.kind;
    }
    // A long path is shortened to fit, a long text cut at 127 characters.
    std::wstring path = L"C:\\" + std::wstring(150, L'x') + L"\\clip.wav";
    // The path has 3 + 150 + 9 = 162 characters and the phrase before it 23, together far more
    // than the 127 that fit. The shortening must keep the phrase and the file name.
    wchar_t out[128];
    EditTx_MakeDescription(EDITKIND_MEDIAADDED, path.c_str(), out, 128);
    EXPECT_LE(wcslen(out), 127u);
    EXPECT_EQ(0, wcsncmp(out, L"Media Added To Project ", 23));
    EXPECT_NE(nullptr, wcsstr(out, L"clip.wav"));
    std::wstring longText(300, L'y');
    EditTx_MakeDescription(571, longText.c_str(), out, 128);
    // 127 characters and the terminator fill the buffer of 128 exactly.
    EXPECT_EQ(127u, wcslen(out));
    EXPECT_EQ(EDITKIND_DELETEEVENT + 0, EditTx_BusEditKind(3, 0, EDITKIND_DELETEEVENT));
    EXPECT_EQ(452, EditTx_BusEditKind(4, 0, 241));
    // With 3 as the first argument the result here is the kind plus the second argument, 241 + 2 =
    // 243, and a second argument of 0 leaves the kind as it is. With 4, kind 241 maps to 452
    // instead.
    EXPECT_EQ(243, EditTx_BusEditKind(3, 2, 241));
}

TEST_F(UndoHistoryTest, TransactionsNestAndLeaveNoStepWithoutChange)
{
    tPROJECT* p = NewProject();
    const std::vector<uint8_t> start = SavedImage(p, m_save);
    // Nested: one record with the outer kind.
    ASSERT_EQ(NK_S_OK, EditTx_Begin(p, EDITKIND_MOVEEVENTS, nullptr));
    ASSERT_EQ(NK_S_OK, EditTx_Begin(p, EDITKIND_MOVEEVENT, nullptr));
    MoveEvent(p, 0, 0, 30 * kSecond);
    // Marked once, inside the inner transaction. The mark lasts until the outer End, which
    // therefore keeps the record.
    EditTx_MarkDirty(p);
    ASSERT_EQ(NK_S_OK, EditTx_End(p, 0));
    EXPECT_EQ(0u, Undos(p)) << "the inner End closes nothing";
    // Still recorded after the inner End, since the outer transaction is open; one undo must take
    // back both moves.
    MoveEvent(p, 0, 0, 31 * kSecond);
    ASSERT_EQ(NK_S_OK, EditTx_End(p, 0));
    EXPECT_EQ(1u, Undos(p));
    int32_t kind = 0;
    ASSERT_EQ(NK_S_OK, UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(U(p)), &kind));
    EXPECT_EQ(EDITKIND_MOVEEVENTS, kind);
    const std::vector<uint8_t> moved = SavedImage(p, m_save);
    ASSERT_EQ(NK_S_OK, Undo(p));
    EXPECT_EQ(start, SavedImage(p, m_save));
    EXPECT_EQ(1u, Redos(p));

    // Not marked dirty, or dirty without a before-image: no record, the redo stack stays.
    ASSERT_EQ(NK_S_OK, EditTx_Begin(p, EDITKIND_MOVEEVENT, nullptr));
    EditTx_SaveEvent(p, Track_GetEvent(TrackOf(p, 0), 0), UNDOSAVE_EVENT, 0);
    ASSERT_EQ(NK_S_OK, EditTx_End(p, 0));
    ASSERT_EQ(NK_S_OK, EditTx_Begin(p, EDITKIND_MOVEEVENT, nullptr));
    EditTx_MarkDirty(p);
    ASSERT_EQ(NK_S_OK, EditTx_End(p, 0));
    EXPECT_EQ(0u, Undos(p));
    EXPECT_EQ(1u, Redos(p));
    // One step recorded and one undone bring the counter back to 0, and the two dropped
    // transactions do not move it.
    EXPECT_EQ(0, UndoBuffer_GetModifiedCount(U(p)));
    EXPECT_EQ(NK_S_OK, EditTx_End(p, 0)) << "an End without a Begin changes nothing";

    // Abandoned: the change is rolled back and no record is left.
    ASSERT_EQ(NK_S_OK, EditTx_Begin(p, EDITKIND_MOVEEVENT, nullptr));
    MoveEvent(p, 0, 1, 40 * kSecond);
    EditTx_MarkDirty(p);
    // The second argument of 1 abandons the transaction even though it is marked dirty and holds a
    // before-image. The redo record survives, as the Redo below shows.
    ASSERT_EQ(NK_S_OK, EditTx_End(p, 1));
    EXPECT_EQ(start, SavedImage(p, m_save));
    EXPECT_EQ(0u, Undos(p));
    EXPECT_EQ(1u, Redos(p));

    ASSERT_EQ(NK_S_OK, Redo(p));
    EXPECT_EQ(moved, SavedImage(p, m_save));

    // A before-image outside a transaction clears the history and is reported.
    EXPECT_EQ(NK_E_FAIL, EditTx_SaveEvent(p, Track_GetEvent(TrackOf(p, 0), 0), UNDOSAVE_EVENT, 0));
    EXPECT_EQ(0u, Undos(p));
    EXPECT_EQ(NK_E_FAIL, UndoBuffer_GetLastFailure(U(p)));
    EXPECT_TRUE(Project_IsDirty(p)) << "unsaved changes stay unsaved without their history";

    // While a script batch runs every call records nothing and answers 1.
    g_AppFlags |= UNDOAPP_SCRIPTBATCH;
    EXPECT_EQ(NK_S_FALSE, EditTx_Begin(p, EDITKIND_MOVEEVENT, nullptr));
    EXPECT_EQ(NK_S_FALSE, EditTx_SaveEvent(p, Track_GetEvent(TrackOf(p, 0), 0), UNDOSAVE_EVENT, 0));
    EXPECT_EQ(nullptr, EditTx_MarkDirty(p));
    EXPECT_EQ(NK_S_FALSE, EditTx_End(p, 0));
    // The flag is global: left set, it would stop the recording in every test that runs after this
    // one.
    g_AppFlags &= ~UNDOAPP_SCRIPTBATCH;
    EXPECT_EQ(0u, Undos(p));
    Project_Destroy(p);
}

TEST_F(UndoHistoryTest, UndoAllCancelledHalfWayKeepsBothStacksWhole)
{
    tPROJECT* p = NewProject();
    std::vector<std::vector<uint8_t>> states = {SavedImage(p, m_save)};
    for (int i = 0; i < 5; ++i) {
        Commit(p, EDITKIND_MOVEEVENT, [i](tPROJECT* p) { MoveEvent(p, 0, 0, (50 + i) * kSecond); });
        states.push_back(SavedImage(p, m_save));
    }
    // The run takes a plain function pointer, which a static member of a local struct can supply.
    // It asks to stop as soon as two steps are done.
    struct Stop {
        static bool AfterTwo(void*, int32_t done, int32_t) { return done >= 2; }
    };
    uint32_t refresh = 0;
    int32_t done = 0;
    EXPECT_EQ(NK_E_CANCELLED,
              UndoHistory_Run(p, UNDOCMD_UNDO, 5, Stop::AfterTwo, nullptr, &refresh, &done));
    EXPECT_EQ(2, done);
    // The refresh bits still come back from a cancelled run, for the steps that did take place.
    EXPECT_EQ(UNDOREFRESH_EVENTS, refresh);
    EXPECT_EQ(3u, Undos(p));
    EXPECT_EQ(2u, Redos(p));
    EXPECT_EQ(NK_S_OK, UndoBuffer_GetLastFailure(U(p))) << "a cancel is no failure";
    // Five steps less two undone leave the project as it was after the third move.
    EXPECT_EQ(states[3], SavedImage(p, m_save));
    // Both halves still run to their ends.
    ASSERT_EQ(NK_S_OK, Undo(p, 3));
    EXPECT_EQ(states[0], SavedImage(p, m_save));
    // The two steps from the cancelled run and the three just undone come back together, in one
    // run of five.
    ASSERT_EQ(NK_S_OK, Redo(p, 5));
    EXPECT_EQ(states[5], SavedImage(p, m_save));
    EXPECT_EQ(5, UndoBuffer_GetModifiedCount(U(p)));
    Project_Destroy(p);
}

TEST_F(UndoHistoryTest, ModifiedStateFollowsTheHistoryAroundASave)
{
    tPROJECT* p = NewProject();
    EXPECT_FALSE(Project_IsDirty(p));
    Commit(p, EDITKIND_MOVEEVENT, [](tPROJECT* p) { MoveEvent(p, 0, 0, 60 * kSecond); });
    EXPECT_TRUE(Project_IsDirty(p));
    // Cleared first, so that the bits checked below can only come from marking the project saved.
    g_PendingChanges = 0;
    Project_SetModified(p, 0);  // saved
    EXPECT_FALSE(Project_IsDirty(p));
    EXPECT_EQ(static_cast<LONG>(UNDO_CHANGEBITS), g_PendingChanges & UNDO_CHANGEBITS) << "the title refreshes";
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t kind = -1;
    UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(U(p)), &kind);
    EXPECT_EQ(0, kind) << "no edit after a save merges with one before it";
    ASSERT_EQ(NK_S_OK, Undo(p));
    // The counter is relative to the save, so undoing past it goes below zero. Any value other
    // than 0 means modified, not just a positive one.
    EXPECT_EQ(-1, UndoBuffer_GetModifiedCount(U(p)));
    EXPECT_TRUE(Project_IsDirty(p));
    ASSERT_EQ(NK_S_OK, Redo(p));
    EXPECT_EQ(0, UndoBuffer_GetModifiedCount(U(p)));
    EXPECT_FALSE(Project_IsDirty(p));
    // A mute makes it modified with the counter at 0, its undoing clean again.
    tTRACK* t = TrackOf(p, 0);
    t->dwFlags |= TRKF_MUTE;
    EXPECT_TRUE(Project_IsDirty(p));
    t->dwFlags &= ~TRKF_MUTE;
    EXPECT_FALSE(Project_IsDirty(p));
    // The autosave flag is separate from the modified state: it is still 1 here although the
    // project counts as unmodified.
    EXPECT_EQ(1, UndoBuffer_GetAutosaveFlag(U(p)));
    Project_Destroy(p);
}

// The edit serial moves with every step recorded, undone and redone, and with nothing else.
TEST_F(UndoHistoryTest, TheEditSerialMovesWithEveryStepUndoAndRedo)
{
    tPROJECT* p = NewProject();
    const uint64_t fresh = UndoBuffer_GetEditSerial(p);
    // Reading the serial twice must give the same value; a read is not a step.
    EXPECT_EQ(fresh, UndoBuffer_GetEditSerial(p));
    Commit(p, EDITKIND_MOVEEVENT, [](tPROJECT* p) { MoveEvent(p, 0, 0, 60 * kSecond); });
    const uint64_t edited = UndoBuffer_GetEditSerial(p);
    EXPECT_NE(fresh, edited);
    ASSERT_EQ(NK_S_OK, Undo(p));
    const uint64_t undone = UndoBuffer_GetEditSerial(p);
    // Undo moves the serial on to a value different from the one before it, so a holder of the old
    // serial can tell that something changed.
    EXPECT_NE(edited, undone);
    ASSERT_EQ(NK_S_OK, Redo(p));
    EXPECT_NE(undone, UndoBuffer_GetEditSerial(p));
    EXPECT_EQ(0u, UndoBuffer_GetEditSerial(nullptr));
    Project_Destroy(p);
}

TEST_F(UndoHistoryTest, MergingLooksAtTheTopRecord)
{
    tPROJECT* p = NewProject();
    Commit(p, EDITKIND_EVENTPITCH, [](tPROJECT* p) {
        EditTx_SaveEvent(p, Track_GetEvent(TrackOf(p, 0), 0), UNDOSAVE_EVENT, 0);
        EditTx_SaveEvent(p, Track_GetEvent(TrackOf(p, 0), 1), UNDOSAVE_EVENT, 0);
        EditTx_SaveEditContext(p, 7, 8, 9, 10);
    });
    tUNDOSTACK* s = UndoBuffer_GetUndoStack(U(p));
    uint32_t* entries = nullptr;
    int32_t count = 0;
    ASSERT_EQ(NK_S_OK, UndoStack_GetTopRecordKeys(s, EDITKIND_EVENTPITCH, &entries, &count));
    // Two events and the edit context make three keys.
    ASSERT_EQ(3, count);
    EXPECT_EQ(1, KeyPairTable_Mark(count, entries, 0, 0));
    EXPECT_EQ(1, KeyPairTable_Mark(count, entries, 0, 1));
    // The pair 1, 0 was not saved in this step, so nothing is found to mark. Of the three keys two
    // are now marked, and the one for the edit context is left over.
    EXPECT_EQ(0, KeyPairTable_Mark(count, entries, 1, 0));
    EXPECT_EQ(1, KeyPairTable_HasUnmarked(count, entries));
    // The table is handed over to the caller, who frees it with LocalFree.
    LocalFree(entries);
    ASSERT_EQ(NK_S_OK, UndoStack_GetTopRecordKeys(s, EDITKIND_MOVEEVENT, &entries, &count));
    // Asking for a kind other than that of the top record is no error; it gives a count of 0.
    EXPECT_EQ(0, count);
    uint32_t values[4] = {};
    EXPECT_EQ(NK_S_OK, UndoStack_GetTopEditContext(s, values));
    EXPECT_EQ(7u, values[0]);
    EXPECT_EQ(10u, values[3]);
    // Merging goes by pairs of kinds: two different kinds may merge, while kind 24 does not merge
    // even with itself.
    EXPECT_TRUE(UndoStep_KindsMerge(157, 330));
    EXPECT_TRUE(UndoStep_KindsMerge(552, 553));
    EXPECT_FALSE(UndoStep_KindsMerge(356, 157));
    EXPECT_FALSE(UndoStep_KindsMerge(24, 24));
    Project_Destroy(p);
}

TEST_F(UndoHistoryTest, DamagedUndoFilesAreRefusedAndTurnUndoOff)
{
    // The offsets follow the layout checked in the first test. From the record at 12, its chunk
    // count is at +32 and its end offset at +296; from the image at 312, its size is at +4 and its
    // length at +8.
    struct Damage {
        const char* label;
        std::function<void(tUNDOSTACK*)> harm;
    } cases[] = {
        {"cut short", [](tUNDOSTACK* s) {
             // Byte 200 lies inside the 300-byte record header, which ends at 312, so not even the
             // header can be read whole. SetEndOfFile cuts at the current position, hence the seek
             // first.
             NkFile_Seek(s->hFile, 200);
             SetEndOfFile(s->hFile);
         }},
        {"a chunk size past the record", [](tUNDOSTACK* s) { PatchStackFile(s, 312 + 4, Le({0x7FFFFFF0u})); }},
        {"a chunk count past the record", [](tUNDOSTACK* s) { PatchStackFile(s, 12 + 32, Le({100000})); }},
        {"an end offset past the file", [](tUNDOSTACK* s) { PatchStackFile(s, 12 + 296, Le({1u << 30})); }},
        {"not a record header", [](tUNDOSTACK* s) { PatchStackFile(s, 12 + 8, Le({UndoFourCC("tide")})); }},
        {"a copy reaching before its block's start", [](tUNDOSTACK* s) {
             // The first image's payload is compressed: its first block now opens with a copy.
             PatchStackFile(s, 312 + 32 + 2, {0x40, 0x00, 0x80, 0x00, 0x00, 0x30});
         }},
        {"an uncompressed length that disagrees", [](tUNDOSTACK* s) {
             // The top bit still says compressed, but the remaining 5 is not the length the data
             // unpacks to.
             PatchStackFile(s, 312 + 8, Le({0x80000000u | 5}));
         }},
        {"an unknown image id", [](tUNDOSTACK* s) { PatchStackFile(s, 312, Le({UndoFourCC("zzzz")})); }},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.label);
        tPROJECT* p = NewProject();
        // Two images: the second is applied first and must be put back when the first fails.
        Commit(p, EDITKIND_MOVEEVENTS, [](tPROJECT* p) {
            // The index is 0 both times, yet the first move puts another event there. Two events
            // are saved, which gives the two images this test needs.
            MoveEvent(p, 0, 0, 70 * kSecond);
            MoveEvent(p, 0, 0, 71 * kSecond);
        });
        tUNDOSTACK* s = UndoBuffer_GetUndoStack(U(p));
        std::vector<uint8_t> file = StackFileBytes(s);
        // The top bit of the length marks a compressed image; the cases that patch the payload or
        // the length rely on it.
        ASSERT_TRUE(U32(file, 312 + 8) & 0x80000000u) << "the event image is compressed";
        // Taken after the edit and before the damage, since a refused undo must leave the project
        // in its edited state.
        const std::vector<uint8_t> edited = SavedImage(p, m_save);
        d.harm(s);
        NKRESULT hr = Undo(p);
        EXPECT_TRUE(NK_FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(edited, SavedImage(p, m_save)) << "the project stays as it is";
        EXPECT_TRUE(UndoBuffer_IsDisabled(U(p)));
        // The history keeps the very code that the failed undo returned.
        EXPECT_EQ(hr, UndoBuffer_GetLastFailure(U(p)));
        EXPECT_EQ(0u, Undos(p));
        EXPECT_EQ(0u, Redos(p));
        EXPECT_TRUE(Project_IsDirty(p));
        // Undo stays off: edits go on without records, until the history is cleared.
        EXPECT_EQ(NK_S_FALSE, EditTx_Begin(p, EDITKIND_MOVEEVENT, nullptr));
        // The save inside this call records nothing now, but the event still moves.
        MoveEvent(p, 0, 0, 80 * kSecond);
        EditTx_MarkDirty(p);
        EXPECT_EQ(NK_S_FALSE, EditTx_End(p, 0));
        EXPECT_EQ(0u, Undos(p));
        ASSERT_EQ(NK_S_OK, UndoHistory_ClearEditHistory(p, 0));
        EXPECT_FALSE(UndoBuffer_IsDisabled(U(p)));
        const std::vector<uint8_t> before = SavedImage(p, m_save);
        // A full step after the clear shows that recording and undoing work again, not merely that
        // the disabled flag is gone.
        Commit(p, EDITKIND_MOVEEVENT, [](tPROJECT* p) { MoveEvent(p, 0, 0, 90 * kSecond); });
        ASSERT_EQ(NK_S_OK, Undo(p));
        EXPECT_EQ(before, SavedImage(p, m_save));
        Project_Destroy(p);
    }
}
