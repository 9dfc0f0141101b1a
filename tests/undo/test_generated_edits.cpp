// Edits of a generated media's length and frame size reach the events that show it, in the same
// undo step as the media: undo gives the media and every take back together.
#include "undo_harness.h"

#include "media/media_meta_readers.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "persist/undo_ids.h"

#include <string>

using namespace undotest;

namespace {

// Times count 100 ns units, so 10,000,000 of them make one second and 4 * kSecond is 40,000,000.
constexpr int64_t kSecond = 10000000;
constexpr int32_t kPropertiesChange = 51;   // "Event/Media Properties Change"
constexpr int32_t kReplacePlugIn = 577;

// The tests hold on to media pointers across undo and redo but fetch events again by track and
// position with EventAt, so no check depends on an event object outliving a step.
class GeneratedEditsTest : public UndoTest {
protected:
    // The number closes the path in parentheses, so 21 and 22 name two different media of the same
    // generator. Callers assert the result before they use it.
    tMEDIA* Generated(tPROJECT* p, int number)
    {
        const std::wstring path =
            L"META:\\Video Generator\\{0B3C2A9E-5D6F-4E21-9A7C-3F1E8D2B6C45} (" + std::to_wstring(number) + L")";
        return OpenMedia(p, path);
    }
    // Answers null when the track has no event list or the index is at or past its count. A
    // negative index is not tested for, so callers count from 0.
    static tEVENT* EventAt(tPROJECT* p, int32_t track, int32_t index)
    {
        tNKLIST* events = TrackOf(p, track)->pEvents;
        return events && index < events->nCount ? static_cast<tEVENT**>(events->pItems)[index] : nullptr;
    }
    // Looks through active and inactive takes alike and answers the first one on the media, or
    // null when the event has none.
    static tTAKE* TakeOn(tEVENT* e, tMEDIA* m)
    {
        for (int32_t i = 0; i < Event_GetTakeCount(e); ++i)
            if (Event_GetTake(e, i)->pMedia == m)
                return Event_GetTake(e, i);
        return nullptr;
    }
};

// The media is cut to 3 s and then stretched to 20 s, and a take on it must end up with the
// media's length less its own offset. Events B and C mark the limits: an inactive take follows,
// takes on another media do not.
TEST_F(GeneratedEditsTest, ANewLengthReachesEveryTakeOnTheMediaInTheSameStep)
{
    tPROJECT* p = NewProject();
    tMEDIA* m = Generated(p, 21);
    tMEDIA* other = Generated(p, 22);
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, other);
    const int32_t video = 2;
    tTRACK* t = TrackOf(p, video);
    // A: active take on it; B: plays the other media and keeps a take on it from 2 s; C: only the other.
    tEVENT* a = AddEvent(p, t, 0, 4 * kSecond, L"A");
    AddTake(p, a, m, 0, 4 * kSecond, nullptr, 1);
    tEVENT* b = AddEvent(p, t, 5 * kSecond, 2 * kSecond, L"B");
    AddTake(p, b, other, 0, 2 * kSecond, L"other", 1);
    // The 2 s offset is what sets this take apart from A's: of 3 s it leaves 1 s, of 20 s it
    // leaves 18 s.
    AddTake(p, b, m, 2 * kSecond, 2 * kSecond, L"on it", 0);
    tEVENT* c = AddEvent(p, t, 8 * kSecond, kSecond, L"C");
    AddTake(p, c, other, 0, kSecond, nullptr, 1);
    // If this take on the edited media were the active one, the case would not show that inactive
    // takes are reached too.
    ASSERT_EQ(other, b->pActiveTake->pMedia);
    Project_SetModified(p, 0);

    // A failed ASSERT in the action ends the action alone, so the checks after ExpectUndoRedo
    // still run and may report more failures.
    UndoCase shorter = {"a shorter generated media", kPropertiesChange, [m](tPROJECT* p) {
                            tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_VIDEO);
                            ASSERT_EQ(NK_S_OK, MediaGen_SetLength(p, s, 3 * kSecond));
                        }};
    ExpectUndoRedo(p, shorter);
    // After the redo: the media is 3 s; each take on it covers what its offset leaves of that.
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_VIDEO);
    EXPECT_EQ(3 * kSecond, s->tLength);
    a = EventAt(p, video, 0);
    b = EventAt(p, video, 1);
    c = EventAt(p, video, 2);
    EXPECT_EQ(3 * kSecond, a->pActiveTake->nLength);
    ASSERT_NE(nullptr, TakeOn(b, m));
    EXPECT_EQ(kSecond, TakeOn(b, m)->nLength);
    // This take shares event B with the changed one but plays the other media, so it keeps its 2
    // s.
    EXPECT_EQ(2 * kSecond, TakeOn(b, other)->nLength);
    EXPECT_EQ(kSecond, c->pActiveTake->nLength);
    // The same length again changes nothing.
    EXPECT_EQ(NK_S_FALSE, MediaGen_SetLength(p, s, 3 * kSecond));
    EXPECT_EQ(3 * kSecond, a->pActiveTake->nLength);

    // Longer: the takes reach the new end.
    UndoCase longer = {"a longer generated media", kPropertiesChange, [m](tPROJECT* p) {
                           ASSERT_EQ(NK_S_OK, MediaGen_SetLength(p, Media_FindStream(m, MEDIASTREAM_VIDEO), 20 * kSecond));
                       }};
    ExpectUndoRedo(p, longer);
    a = EventAt(p, video, 0);
    b = EventAt(p, video, 1);
    // The take grows past its 4 s event: its length follows the media, not the event that holds
    // it.
    EXPECT_EQ(20 * kSecond, a->pActiveTake->nLength);
    EXPECT_EQ(18 * kSecond, TakeOn(b, m)->nLength);
    // Undo of both gives the first lengths back.
    ASSERT_EQ(NK_S_OK, Undo(p, 2));
    a = EventAt(p, video, 0);
    b = EventAt(p, video, 1);
    EXPECT_EQ(10 * kSecond, Media_FindStream(m, MEDIASTREAM_VIDEO)->tLength);
    // The takes return to the 4 s and 2 s they were added with. Working them out again from the 10
    // s media would give 10 s and 8 s, so undo has to restore the stored lengths.
    EXPECT_EQ(4 * kSecond, a->pActiveTake->nLength);
    EXPECT_EQ(2 * kSecond, TakeOn(b, m)->nLength);
    int64_t length = 0;
    INkMediaGenerator* control = nullptr;
    // The generator is asked as well as the stream, because each holds a length and undo must
    // bring both back. The control comes with a reference that the caller releases.
    ASSERT_EQ(NK_S_OK, MediaGen_GetControl(m, &control));
    control->GetLength(&length);
    control->Release();
    EXPECT_EQ(10 * kSecond, length);
    Project_Destroy(p);
}

// The size asked for, 4 x 5000, is too narrow and too high, so the step must store 8 x 2048
// instead.
TEST_F(GeneratedEditsTest, ANewFrameSizeIsOneStepWithTheMediasStream)
{
    tPROJECT* p = NewProject();
    tMEDIA* m = Generated(p, 23);
    ASSERT_NE(nullptr, m);
    tEVENT* a = AddEvent(p, TrackOf(p, 2), 0, 4 * kSecond, L"A");
    AddTake(p, a, m, 0, 4 * kSecond, nullptr, 1);
    Project_SetModified(p, 0);
    UndoCase size = {"a new frame size", kPropertiesChange, [m](tPROJECT* p) {
                         // The media is saved into the edit before its size changes, so that the
                         // record holds the old state.
                         EditTx_SaveMedia(p, UNDOSAVE_MEDIA, m);
                         ASSERT_EQ(NK_S_OK, MediaGen_SetFrameSize(p, Media_FindStream(m, MEDIASTREAM_VIDEO), 4, 5000));
                     }};
    ExpectUndoRedo(p, size);
    const BITMAPINFOHEADER& h = Media_FindStream(m, MEDIASTREAM_VIDEO)->video.pFormat->bmiHeader;
    EXPECT_EQ(8, h.biWidth);
    // A bitmap header gives a top-down picture a negative height, so the sign is left out of the
    // comparison.
    EXPECT_EQ(2048, std::abs(h.biHeight));
    // The clamped size asked for again is no change and is answered with NK_S_FALSE, as a repeated
    // length is.
    EXPECT_EQ(NK_S_FALSE, MediaGen_SetFrameSize(p, Media_FindStream(m, MEDIASTREAM_VIDEO), 8, 2048));
    // A stream that no generator draws is refused.
    tMEDIA* wav = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_Find(&p->mediaPool, m_wavA.c_str(), &wav));
    EXPECT_EQ(NK_E_INVALIDARG, MediaGen_SetLength(p, Media_GetStream(wav, 0), kSecond));
    EXPECT_EQ(NK_E_INVALIDARG, MediaGen_SetFrameSize(p, nullptr, 64, 64));
    Project_Destroy(p);
}

// The old generator gets a size, length, field order and take offset that differ from the
// defaults, so that each value found on the new media can only have been carried over.
TEST_F(GeneratedEditsTest, ReplacingTheGeneratorAsANewMediaMovesEveryTakeToIt)
{
    tPROJECT* p = NewProject();
    tMEDIA* m = Generated(p, 24);
    ASSERT_NE(nullptr, m);
    const std::wstring oldPath = m->szPath;
    const int32_t video = 2;
    tEVENT* a = AddEvent(p, TrackOf(p, video), 0, 4 * kSecond, L"A");
    AddTake(p, a, m, kSecond, 3 * kSecond, nullptr, 1);
    INkMediaGenerator* control = nullptr;
    ASSERT_EQ(NK_S_OK, MediaGen_GetControl(m, &control));
    // Size and length are set on the generator itself; MediaGen_SyncStream below then brings the
    // media's stream into line with it.
    control->SetFrameSize(64, 32);
    control->SetLength(6 * kSecond);
    int64_t number = 0;
    control->GetInstanceNumbers(nullptr, &number);
    control->Release();
    MediaGen_SyncStream(m);
    // A field order the user gave (no longer the reader's own description).
    Media_FindStream(m, MEDIASTREAM_VIDEO)->video.desc.nCode = 2;
    Media_FindStream(m, MEDIASTREAM_VIDEO)->dwFlags &= ~STREAMF_FULLDESC;
    Project_SetModified(p, 0);
    // Builds a list holding one plug-in. The caller owns it until a replacement succeeds; after a
    // refusal the caller still has to destroy it, as is done with the filter list.
    auto generatorList = [](const GUID& clsid) {
        tNKLIST* list = nullptr;
        EXPECT_EQ(NK_S_OK, NkVideoPlugin_CreateCacheList(&list));
        EXPECT_NE(nullptr, VideoFx_InsertPlugIn(&list, clsid, -1, -1));
        return list;
    };
    // Lists that are not one generator are refused, and the media's own list is not taken twice.
    tNKLIST* filter = generatorList(CLSID_NkBrightnessFx);
    EXPECT_EQ(NK_E_INVALIDARG, MediaGen_ReplaceGenerator(p, m, filter, 0, nullptr));
    NkVideoPlugin_DestroyCacheList(filter);
    EXPECT_EQ(NK_E_INVALIDARG,
              MediaGen_ReplaceGenerator(p, m, *reinterpret_cast<tNKLIST**>(m->ppGenPlugInList), 0, nullptr));
    std::wstring madePath;
    UndoCase asNew = {"the generator as a new media", kReplacePlugIn, [&](tPROJECT* p) {
                          tMEDIA* made = nullptr;
                          // With 1 as the fourth argument a second media is made and handed back
                          // through the last one; the in-place call further down passes 0 and
                          // null.
                          ASSERT_EQ(NK_S_OK, MediaGen_ReplaceGenerator(p, m, generatorList(CLSID_NkSolidColorGenerator),
                                                                       1, &made));
                          ASSERT_NE(nullptr, made);
                          madePath = made->szPath;
                      }};
    ExpectUndoRedo(p, asNew);
    ASSERT_NE(oldPath, madePath);
    tMEDIA* gone = nullptr;
    EXPECT_NE(NK_S_OK, MediaPool_Find(&p->mediaPool, oldPath.c_str(), &gone));
    tMEDIA* made = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_Find(&p->mediaPool, madePath.c_str(), &made));
    a = EventAt(p, video, 0);
    EXPECT_EQ(made, a->pActiveTake->pMedia);
    // The take changes its media but still starts 1 s into it.
    EXPECT_EQ(kSecond, a->pActiveTake->nOffset);
    const tMEDIASTREAM* s = Media_FindStream(made, MEDIASTREAM_VIDEO);
    EXPECT_EQ(6 * kSecond, s->tLength);
    EXPECT_EQ(64, s->video.pFormat->bmiHeader.biWidth);
    EXPECT_EQ(32, std::abs(s->video.pFormat->bmiHeader.biHeight));
    EXPECT_EQ(2, s->video.desc.nCode);
    ASSERT_EQ(NK_S_OK, MediaGen_GetControl(made, &control));
    int64_t madeNumber = 0;
    control->GetInstanceNumbers(nullptr, &madeNumber);
    control->Release();
    EXPECT_EQ(number, madeNumber) << "the new generator keeps the old one's number";
    // In place: the media keeps its path and takes the new plug-in.
    tNKLIST* list = generatorList(CLSID_NkSolidColorGenerator);
    // The cache is fetched before the call so that the checks can tell that the media took over
    // this very list with its plug-in, not a copy.
    tNKVIDEOFILTERCACHE* cache = NkVideoPlugin_GetCache(list, 0);
    EXPECT_EQ(NK_S_OK, MediaGen_ReplaceGenerator(p, made, list, 0, nullptr));
    EXPECT_EQ(list, *reinterpret_cast<tNKLIST**>(made->ppGenPlugInList));
    EXPECT_EQ(cache, NkVideoPlugin_GetCache(list, 0));
    EXPECT_STREQ(madePath.c_str(), made->szPath);
    Project_Destroy(p);
}

} // namespace
