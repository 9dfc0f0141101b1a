// The project's media operations: media nothing uses leave the pool (subclips first), ranges compare
// and merge, events switch over to trimmed copies of their media playing what they played, the
// temporary render file goes stale with any edit, and thumbnails pick a frame with a picture.
#include "model_fixture.h"

#include "../media/media_fixtures.h"
#include "../media/video_fixtures.h"
#include "media/media.h"
#include "model/project_media.h"
#include "model/segments.h"
#include "nkdib.h"
#include "nkerror.h"
#include "nkfileio.h"
#include "persist/undo_buffer.h"

#include <string>
#include <vector>

namespace {

// One second in units of 100 nanoseconds, so a millisecond is 10000.
constexpr int64_t kSecond = 10000000;

// Starts each test with a ten-second WAV in the pool and an empty audio track. At 1000 frames a
// second one frame lasts 10000 time units, so sample positions come out as whole numbers.
class ProjectMediaTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        fixtures::WavSpec spec;
        spec.rate = 1000;
        spec.frames = 10000;   // ten seconds
        path = dir.Path(L"long.wav");
        fixtures::WriteWav(path, spec);
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &wav, 0, nullptr));
        track = AddTrack(TRACKTYPE_AUDIO);
    }
    // Puts an unlooped event on the track at start, playing length of the media from offset on. It
    // returns null if the event can't be added; a failed take is only reported, and the event is
    // still returned.
    tEVENT* Play(tMEDIA* media, int64_t start, int64_t offset, int64_t length)
    {
        tEVENT* e = AddEvent(track, start, length);
        if (!e)
            return nullptr;
        e->dwFlags &= ~EVF_LOOP;
        tTAKE source{};
        source.nOffset = offset;
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project, e, media, &source, 0, 1, 1));
        return e;
    }
    // Gives 0 both for a path the pool doesn't know and for a node without uses, so a test that
    // must tell them apart also asks MediaPool_Find.
    int32_t UsesOf(const std::wstring& p)
    {
        tMEDIAPOOLNODE* n = MediaPool_FindNode(&project->mediaPool, p.c_str());
        return n && n != MediaPool_EndNode(&project->mediaPool) ? n->nUseCount : 0;
    }

    fixtures::TempDir dir;
    std::wstring path;
    tMEDIA* wav = nullptr;
    tTRACK* track = nullptr;
};

TEST_F(ProjectMediaTest, MediaOnlyThePoolUsesLeaveItSubclipsFirst)
{
    tMEDIA* sub = nullptr;
    ASSERT_EQ(NK_S_OK, Project_CreateSubclip(project, path.c_str(), kSecond, 2 * kSecond, 0, nullptr, &sub, 0));
    // Copied now, because the removal below may free the subclip and its path with it.
    const std::wstring subPath = sub->szPath;
    // A second file that an event plays stays.
    const std::wstring kept = dir.Path(L"kept.wav");
    fixtures::WriteWav(kept, fixtures::WavSpec());
    tMEDIA* keptMedia = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, kept.c_str(), &keptMedia, 0, nullptr));
    ASSERT_NE(nullptr, Play(keptMedia, 0, 0, kSecond / 10));
    ASSERT_GT(UsesOf(path), 1) << "the subclip holds a use of its parent";
    EXPECT_EQ(NK_S_OK, Project_RemoveUnusedMedia(project));
    EXPECT_EQ(0, UsesOf(subPath));
    EXPECT_EQ(0, UsesOf(path)) << "the parent went in the second pass";
    // One use is the pool's own, the other comes from the event's take.
    EXPECT_EQ(2, UsesOf(kept));
    tMEDIA* found = nullptr;
    EXPECT_TRUE(NK_FAILED(MediaPool_Find(&project->mediaPool, path.c_str(), &found)));
}

TEST_F(ProjectMediaTest, RangesCompareAndMergeWhereTheyTouch)
{
    // c and d are the start and length of a range held against [10, 20), and the relation tells
    // how it lies to that one. Touching counts as overlapping: [0, 10) overlaps the start while
    // [0, 9) lies before, and [20, 25) overlaps the end while [21, 24) lies after.
    struct Case {
        const char* what;
        int64_t c, d;
        int32_t relation;
    } cases[] = {
        {"inside", 12, 5, RANGE_INSIDE},
        {"the same", 10, 10, RANGE_INSIDE},
        {"around it", 5, 20, RANGE_CONTAINS},
        {"before", 0, 9, RANGE_BEFORE},
        {"touching its start", 0, 10, RANGE_OVERLAPSSTART},
        {"after", 21, 3, RANGE_AFTER},
        {"touching its end", 20, 5, RANGE_OVERLAPSEND},
        {"over its start", 5, 10, RANGE_OVERLAPSSTART},
        {"over its end", 15, 10, RANGE_OVERLAPSEND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.relation, Range_Compare(10, 10, c.c, c.d)) << c.what;
    // The first add creates the list from the null pointer. The last two go in out of order, 40
    // before 30, to show that the list keeps itself sorted by start; four adds leave three ranges.
    tNKLIST* list = nullptr;
    ASSERT_GE(RangeList_Add(&list, 0, 10, 0), 0);
    ASSERT_GE(RangeList_Add(&list, 10, 10, 0), 0);
    ASSERT_GE(RangeList_Add(&list, 40, 5, 1), 0);
    ASSERT_GE(RangeList_Add(&list, 30, 2, 0), 0);
    ASSERT_EQ(3, list->nCount);
    const auto* r = static_cast<const tSTREAMRANGE*>(list->pItems);
    EXPECT_EQ(0, r[0].tStart);
    EXPECT_EQ(20, r[0].tLength) << "[0, 10) and [10, 20) are one range";
    EXPECT_EQ(30, r[1].tStart);
    EXPECT_EQ(40, r[2].tStart);
    EXPECT_EQ(1, r[2].nFlag);
    // r points into the list's own items, so it must not be used after this.
    NkList_Destroy(list);
}

TEST_F(ProjectMediaTest, EventsSwitchToTrimmedCopiesPlayingWhatTheyPlayed)
{
    // The two events play seconds 2 to 3 and 6 to 7 of the file. These lie far enough apart to
    // stay two ranges, with the first event's range at index 0.
    tEVENT* plain = Play(wav, 0, 2 * kSecond, kSecond);
    tEVENT* later = Play(wav, 3 * kSecond, 6 * kSecond, kSecond);
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, later);
    ASSERT_EQ(NK_S_OK, Project_CollectUsedMediaRanges(project, 0, 0));
    tMEDIASTREAM* s = Media_FindStream(wav, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, s->pUsedRanges);
    ASSERT_EQ(2, s->pUsedRanges->nCount);
    auto* ranges = static_cast<tSTREAMRANGE*>(s->pUsedRanges->pItems);
    // Each widened by a sample (a millisecond here) on both sides.
    const int64_t sample = kSecond / 1000;
    // In numbers the range starts at 20000000 - 10000 = 19990000 and is 10000000 + 20000 =
    // 10020000 long.
    EXPECT_EQ(2 * kSecond - sample, ranges[0].tStart);
    EXPECT_EQ(kSecond + 2 * sample, ranges[0].tLength);
    // The save job makes a copy of the first range only; the second has none.
    const std::wstring copy = dir.Path(L"long_trimmed.wav");
    fixtures::WavSpec spec;
    spec.rate = 1000;
    spec.frames = 1000;
    fixtures::WriteWav(copy, spec);
    // The range takes over this buffer: the test doesn't free it, and it has to come from
    // Mem_Alloc. The size is in bytes and includes the terminating null.
    auto* name = static_cast<wchar_t*>(Mem_Alloc((copy.size() + 1) * sizeof(wchar_t)));
    wcscpy(name, copy.c_str());
    ranges[0].pBuffer = name;
    NkErrorHandler_DetailsInit();
    // One event without a copy doesn't stop the others: the first one is switched all the same, as
    // the checks below show.
    EXPECT_EQ(NK_S_MEDIAOFFLINE, Project_RetargetToTrimmedCopies(project, 0)) << "the last event had no copy";
    EXPECT_EQ(nullptr, s->pUsedRanges) << "the lists are freed after";
    ASSERT_NE(nullptr, plain->pActiveTake);
    EXPECT_STREQ(copy.c_str(), plain->pActiveTake->pMedia->szPath);
    // The event played from 20000000 and the copy begins at 19990000 of the file, so the new
    // offset is the difference, 10000.
    EXPECT_EQ(sample, plain->pActiveTake->nOffset) << "the copy's frame 1 is the file's frame 2000";
    EXPECT_EQ(2, Event_GetTakeCount(plain)) << "the old take stays";
    EXPECT_STREQ(path.c_str(), later->pActiveTake->pMedia->szPath) << "no copy: the event keeps its media";

    // Again with the other takes deleted.
    ASSERT_EQ(NK_S_OK, Project_CollectUsedMediaRanges(project, 0, 0));
    // The event now plays the copy, so the second collection puts its range on the copy's stream
    // and no longer on that of the long file. No copy name is set this time.
    tMEDIASTREAM* cs = Media_FindStream(plain->pActiveTake->pMedia, MEDIASTREAM_AUDIO);
    ASSERT_TRUE(cs && cs->pUsedRanges);
    EXPECT_EQ(NK_S_MEDIAOFFLINE, Event_RetargetToTrimmedCopy(project, plain, 1))
        << "a range without a copy keeps the event as it was";
    // Retargeting the whole project freed the lists itself; after the call for a single event the
    // test does it.
    MediaPool_FreeStreamRanges(&project->mediaPool);
    NkErrorHandler_DetailsInit();
}

TEST_F(ProjectMediaTest, ATemporaryRenderIsStaleAfterAnyEdit)
{
    ASSERT_EQ(NK_S_OK, UndoBuffer_Clear(Project_GetUndoManager(project)));
    const std::wstring file = dir.Path(L"temp_render.wav");
    fixtures::WriteWav(file, fixtures::WavSpec());
    fixtures::WriteBytes(file + L".nkl", {1, 2, 3});
    ASSERT_EQ(NK_S_OK, Project_SetTempRender(project, kSecond, 4 * kSecond, file.c_str()));
    int64_t start = 0, length = 0;
    // The request for seconds 2 to 3 lies inside the render, which runs from 1 to 5. The start and
    // length handed back are those of the whole render, not of the request.
    EXPECT_STREQ(file.c_str(), Project_FindTempRender(project, 2 * kSecond, kSecond, &start, &length));
    EXPECT_EQ(kSecond, start);
    EXPECT_EQ(4 * kSecond, length);
    EXPECT_EQ(nullptr, Project_FindTempRender(project, 0, 2 * kSecond, nullptr, nullptr)) << "not covered";
    // A new undo record makes it stale even for the same range.
    tEVENT* e = Play(wav, 0, 0, kSecond);
    ASSERT_EQ(NK_S_OK, EditTx_Begin(project, EDITKIND_MARKERNAME, nullptr));
    // The event is saved before its length changes, so that the undo record made by the
    // transaction holds the old state.
    EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
    e->nLength = kSecond / 2;
    EditTx_MarkDirty(project);
    ASSERT_EQ(NK_S_OK, EditTx_End(project, 0));
    EXPECT_EQ(nullptr, Project_FindTempRender(project, 2 * kSecond, kSecond, nullptr, nullptr));
    // A change next to its range deletes the file and its companion; one far off does not.
    Project_InvalidateTempRender(project, 8 * kSecond, kSecond);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str()));
    // The change begins at second 5, just where the render ends. Touching is enough to drop the
    // file, while the change at second 8 left it alone.
    Project_InvalidateTempRender(project, 5 * kSecond, kSecond);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((file + L".nkl").c_str()));
    EXPECT_EQ(nullptr, Project_FindTempRender(project, 2 * kSecond, kSecond, nullptr, nullptr));
}

TEST_F(ProjectMediaTest, AThumbnailFitsAFrameOnBarsAndKeepsTheOneItChose)
{
    fixtures::AviSpec spec;
    spec.frames = 40;
    const std::wstring avi = dir.Path(L"clip.avi");
    fixtures::WriteAvi(avi, spec);
    tMEDIA* m = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, avi.c_str(), &m, 0, nullptr));
    ASSERT_EQ(-1, m->nThumbnailFrame) << "a new media lets the thumbnail choose";
    BITMAPINFOHEADER* image = nullptr;
    const uint8_t grey[4] = {128, 128, 128, 255};
    RECT r = {};
    ASSERT_EQ(NK_S_OK, Media_RenderThumbnail(m, &image, 80, 60, grey, &r));
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(80, image->biWidth);
    // 128 x 72 kept in shape: 80 x 45, centred on grey bars.
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(80, r.right);
    EXPECT_EQ(45, r.bottom - r.top);
    // The picture leaves 60 - 45 = 15 rows for the bars; half of that is rounded down, so 7 go
    // above and 8 below.
    EXPECT_EQ(7, r.top);
    // A DIB with positive height is stored bottom row first, so its top row is the last one in
    // memory, 59 strides in for 60 rows.
    const uint8_t* top = static_cast<const uint8_t*>(NkDibGetBits(image)) +
                         (size_t)(image->biHeight > 0 ? image->biHeight - 1 : 0) * NkDibGetStride(image);
    EXPECT_EQ(128, top[0]) << "the bar above the picture";
    EXPECT_GE(m->nThumbnailFrame, 0);
    EXPECT_LT(m->nThumbnailFrame, 40);
    // A fixed frame beyond the end is the last one.
    m->nThumbnailFrame = 1000;
    // The image from the first call is passed in again, so it is freed once, after this call.
    ASSERT_EQ(NK_S_OK, Media_RenderThumbnail(m, &image, 80, 60, grey, &r));
    EXPECT_EQ(39, m->nThumbnailFrame);
    NkDibFree(image, 0);

    // A one-frame media in choose mode: frame 0, and no width given makes the image 30 wide.
    const std::wstring bmp = dir.Path(L"still.bmp");
    fixtures::WriteBmp(bmp, 40, 40, 24);
    tMEDIA* still = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, bmp.c_str(), &still, 0, nullptr));
    // The old image has been freed, and the render call also reads this pointer, so it must be
    // null before it is used for another media.
    image = nullptr;
    ASSERT_EQ(NK_S_OK, Media_RenderThumbnail(still, &image, 0, 20, grey, &r));
    ASSERT_NE(nullptr, image);
    // The picture is 40 x 40, so a width following its shape would be 20; the default width
    // doesn't depend on the picture.
    EXPECT_EQ(30, image->biWidth);
    EXPECT_EQ(0, still->nThumbnailFrame);
    NkDibFree(image, 0);
    // A media without video has no thumbnail.
    BITMAPINFOHEADER* none = nullptr;
    EXPECT_EQ(NK_E_FAIL, Media_RenderThumbnail(wav, &none, 30, 20, grey, &r));
    EXPECT_EQ(nullptr, none);
}

TEST_F(ProjectMediaTest, OnlyDvVideoCanBeTrimmed)
{
    tMEDIASTREAM* v = Stream_Construct(MEDIASTREAM_VIDEO, MEDIA_VIDEOFORMAT_BYTES);
    ASSERT_NE(nullptr, v);
    // The codes match in upper and lower case. BI_RGB is no four-character code but the value for
    // uncompressed pixels, and it must be refused like the foreign codec.
    struct Case {
        DWORD code;
        bool trimmable;
    } cases[] = {{mmioFOURCC('d', 'v', 's', 'd'), true},  {mmioFOURCC('D', 'V', 'S', 'D'), true},
                 {mmioFOURCC('_', 'd', 'v', 'n'), true},  {mmioFOURCC('w', 'd', 'v', 'p'), true},
                 {mmioFOURCC('M', 'J', 'P', 'G'), false}, {BI_RGB, false}};
    for (const Case& c : cases) {
        v->video.pFormat->bmiHeader.biCompression = c.code;
        EXPECT_EQ(c.trimmable, Stream_IsTrimmableVideo(v)) << std::hex << c.code;
    }
    // Destruct releases what the stream holds but not the stream's own memory, so Mem_Free has to
    // follow, in this order.
    Stream_Destruct(v);
    Mem_Free(v);
}

} // namespace
