// Transitions on the fades of video events: a cut turned into a crossfade within what the takes
// allow, transitions replaced and removed, the drop on a selection, and the recently used list.
#include "model_fixture.h"

#include "model/segments.h"
#include "model/transitions.h"
#include "model/video_fx.h"
#include "nkplugin.h"

#include <objbase.h>

namespace {

// Times are counted in units of 100 ns, so 10,000,000 is one second and 1,250,000 is 0.125 s.
const int64_t kSecond = 10000000;
const int64_t kPixel = 1000;   // the time of one pixel at the test's zoom

// Gives each test a 600 s clip and one empty video track. left and right stay null until Cut
// places the two events, so a test that builds its own events must not use them.
class TransitionsTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        media = MakeMedia(project, L"C:\\m\\clip.avi", MEDIASTREAM_VIDEO, 600 * kSecond);
        ASSERT_NE(nullptr, media);
        track = AddTrack(TRACKTYPE_VIDEO);
    }
    // Two touching events at the cut; the right one's take starts rightOffset into its media.
    void Cut(int64_t at, int64_t rightOffset)
    {
        // With at = 2 s the left event plays 10 s to 12 s of the clip, so there is plenty of media
        // after its end to lengthen it. The right event's room before its start is exactly
        // rightOffset.
        left = AddEventWithTake(track, media, 0, at, 10 * kSecond);
        right = AddEventWithTake(track, media, at, 2 * kSecond, rightOffset);
        // A looping event could start anywhere in its media; this one cannot.
        right->dwFlags &= ~EVF_LOOP;
        ASSERT_EQ(NK_S_OK, TrackSegments_Build(track, 0));
    }
    tMEDIA* media = nullptr;
    tTRACK* track = nullptr;
    tEVENT* left = nullptr;
    tEVENT* right = nullptr;
};

// Each case goes through two steps: the lookup finds the cut and works out the edits, then the
// apply call carries those edits out on the events. An overlap of 2,500,000 centred on a cut at
// 20,000,000 spans 18,750,000 to 21,250,000.
TEST_F(TransitionsTest, ACutBecomesACrossfadeWithinTheRoomTheTakeHas)
{
    struct Case {
        const char* label;
        int quick;
        int32_t alignment;
        int64_t cut, rightOffset;
        // spanStart is the start the lookup proposes for the right event, rightStart the one it
        // gets. With 500,000 of media before the take it stops at 19,500,000, so its fade-in is
        // 21,250,000 - 19,500,000 = 1,750,000 while the left fade-out keeps 2,500,000. In the last
        // case a span ending at the cut, 1,000,000, would start at -1,500,000, so it is moved to
        // run from 0 to 2,500,000.
        int64_t leftEnd, spanStart, rightStart, fadeIn, overlap;
    } cases[] = {
        {"centred on the cut", 0, 0, 2 * kSecond, kSecond, 2 * kSecond + 1250000, 2 * kSecond - 1250000,
         2 * kSecond - 1250000, 2500000, 2500000},
        {"quick fade with Ctrl", 1, 0, 2 * kSecond, kSecond, 2 * kSecond + 750000, 2 * kSecond - 750000,
         2 * kSecond - 750000, 1500000, 1500000},
        {"the take has only 0.05 s before it", 0, 0, 2 * kSecond, 500000, 2 * kSecond + 1250000, 2 * kSecond - 1250000,
         2 * kSecond - 500000, 1750000, 2500000},
        {"before the cut, moved to start at 0", 0, -1, kSecond / 10, kSecond, 2500000, 0, 0, 2500000, 2500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_Prefs.defaultTransitionAlignment = c.alignment;
        // A new track for each case keeps the events of the previous one out of the search.
        track = AddTrack(TRACKTYPE_VIDEO);
        Cut(c.cut, c.rightOffset);
        tEVENT* found = nullptr;
        tFADEEDITS edits;
        // Starts at 1 so that the 0 expected below shows that the lookup wrote it.
        int has = 1;
        int32_t kind = 0;
        // Two pixels right of the cut, within the four-pixel tolerance.
        EXPECT_EQ(FADESIDE_IN, VideoFx_FindTransitionAt(track, c.cut + 2 * kPixel, 4 * kPixel, c.quick, &has, &found,
                                                        &edits, &kind, 1));
        EXPECT_EQ(right, found);
        EXPECT_EQ(FADEKIND_CUT, kind);
        EXPECT_EQ(0, has);
        EXPECT_EQ(c.overlap, edits.overlap);
        EXPECT_EQ(c.leftEnd, edits.leftEnd);
        EXPECT_EQ(c.spanStart, edits.rightStart);
        // Without cuts allowed the same place is only the edge of an event.
        EXPECT_EQ(FADESIDE_IN, VideoFx_FindTransitionAt(track, c.cut + 2 * kPixel, 4 * kPixel, c.quick, nullptr,
                                                        nullptr, nullptr, &kind, 0));
        EXPECT_EQ(FADEKIND_EDGE, kind);

        // The fourth argument picks the fade, 0 for the fade-in and 1 for the fade-out. With edits
        // passed, the call also moves the edges of both events.
        ASSERT_EQ(NK_S_OK, VideoFx_ApplyTransitionToFade(CLSID_NkDissolve, project, right, 0, &edits));
        EXPECT_EQ(c.leftEnd, left->nStart + left->nLength);
        EXPECT_EQ(c.overlap, left->pFades->nFadeOut);
        EXPECT_EQ(c.rightStart, right->nStart);
        EXPECT_EQ(c.fadeIn, right->pFades->nFadeIn);
        EXPECT_EQ(1, VideoFx_GetCount(right->props.pVideo->pFadeInTransition));
    }
}

TEST_F(TransitionsTest, ThePlainCrossfadeRemovesATransitionAndKeepsTheFade)
{
    Cut(2 * kSecond, kSecond);
    EXPECT_EQ(0, right->pFades->nFadeIn);
    ASSERT_EQ(NK_S_OK, VideoFx_ApplyTransitionToFade(CLSID_NkDissolve, project, right, 0, nullptr));
    EXPECT_EQ(g_Prefs.defaultTransitionSize, right->pFades->nFadeIn) << "a fade of length 0 made room";
    EXPECT_EQ(1, VideoFx_GetCount(right->props.pVideo->pFadeInTransition));
    int32_t kind = 0;
    int has = 0;
    tEVENT* found = nullptr;
    // The time lies 0.1 s after the cut and the tolerance is 0, so it has to fall inside the
    // fade-in itself. The events touch without overlapping, hence the kind for a fade with a
    // transition and not the one for a crossfade.
    EXPECT_EQ(FADESIDE_IN, VideoFx_FindTransitionAt(track, 2 * kSecond + kSecond / 10, 0, 0, &has, &found, nullptr,
                                                    &kind, 0));
    EXPECT_EQ(right, found);
    EXPECT_EQ(FADEKIND_FADE_WITH, kind);
    // Either id stands for no transition. The second pass meets a fade that is already empty and
    // must still succeed.
    for (const GUID& none : {CLSID_PlainCrossfade, GUID_NULL}) {
        ASSERT_EQ(NK_S_OK, VideoFx_ApplyTransitionToFade(none, project, right, 0, nullptr));
        EXPECT_EQ(0, VideoFx_GetCount(right->props.pVideo->pFadeInTransition));
        EXPECT_EQ(g_Prefs.defaultTransitionSize, right->pFades->nFadeIn);
    }
    // A class id that is no transition changes nothing.
    EXPECT_EQ(NK_E_NOTFOUND, VideoFx_ApplyTransitionToFade(CLSID_NkBrightnessFx, project, right, 1, nullptr));
    EXPECT_EQ(0, VideoFx_GetCount(right->props.pVideo->pFadeOutTransition));
    // A drop of a disabled item or of an effect changes nothing either.
    tVIDEOFXITEM effect = {VFXITEM_ENABLED, CLSID_NkBrightnessFx, -1};
    tVIDEOFXITEM disabled = {VFXITEM_ENABLED | VFXITEM_DISABLED, CLSID_NkDissolve, -1};
    // Both calls answer NK_S_OK although nothing is added, so the count below is the real check.
    EXPECT_EQ(NK_S_OK, VideoFx_DropTransitionOnFade(right, FADESIDE_OUT, &effect, nullptr, 0));
    EXPECT_EQ(NK_S_OK, VideoFx_DropTransitionOnFade(right, FADESIDE_OUT, &disabled, nullptr, 0));
    EXPECT_EQ(0, VideoFx_GetCount(right->props.pVideo->pFadeOutTransition));
}

TEST_F(TransitionsTest, ADropOnTheSelectionReachesOnlyFadesOfTheSameKind)
{
    // Three crossfades: with a transition, without one, with one; the later event of each selected.
    tEVENT* later[3];
    for (int i = 0; i < 3; ++i) {
        int64_t at = i * 10 * kSecond;
        AddEventWithTake(track, media, at, 2 * kSecond, 10 * kSecond);
        // The later event starts 1.5 s into the 2 s of the earlier one, which leaves an overlap of
        // 0.5 s, the length given to the fade-in next. The pairs start 10 s apart and so never
        // touch.
        later[i] = AddEventWithTake(track, media, at + 3 * kSecond / 2, 2 * kSecond, 20 * kSecond);
        Event_EditFades(later[i])->nFadeIn = kSecond / 2;
        later[i]->dwFlags |= EVF_SELECTED;
    }
    ASSERT_EQ(NK_S_OK, TrackSegments_Build(track, 0));
    ASSERT_EQ(NK_S_OK, VideoFx_ApplyTransitionToFade(CLSID_NkDissolve, project, later[0], 0, nullptr));
    ASSERT_EQ(NK_S_OK, VideoFx_ApplyTransitionToFade(CLSID_NkDissolve, project, later[2], 0, nullptr));
    int32_t kind = 0;
    tEVENT* found = nullptr;
    EXPECT_EQ(FADESIDE_IN, VideoFx_FindTransitionAt(track, later[0]->nStart + 1, 0, 0, nullptr, &found, nullptr, &kind, 1));
    ASSERT_EQ(later[0], found) << "the crossfade reports its later event";
    ASSERT_EQ(FADEKIND_XFADE_WITH, kind);
    tVIDEOFXITEM item = {VFXITEM_ENABLED, CLSID_NkDissolve, -1};
    // The count is 1 whether the transition is kept or replaced, so the cookie is noted before the
    // drop to tell the two apart.
    int32_t cookie = NkVideoPlugin_GetCache(later[2]->props.pVideo->pFadeInTransition, 0)->nCookie;
    // The result leaves out the event passed in: later[0] has a transition too, yet the answer is
    // 1, for later[2].
    EXPECT_EQ(1, VideoFx_ApplyTransitionToSelection(project, later[0], FADESIDE_IN, &item, FADEKIND_XFADE_WITH, 0, 1));
    EXPECT_EQ(0, VideoFx_GetCount(later[1]->props.pVideo->pFadeInTransition)) << "a crossfade without one is skipped";
    EXPECT_EQ(1, VideoFx_GetCount(later[2]->props.pVideo->pFadeInTransition));
    EXPECT_NE(cookie, NkVideoPlugin_GetCache(later[2]->props.pVideo->pFadeInTransition, 0)->nCookie) << "replaced";
    // From a crossfade without one (kind 2) every crossfade takes it.
    EXPECT_EQ(2, VideoFx_ApplyTransitionToSelection(project, later[0], FADESIDE_IN, &item, FADEKIND_XFADE, 0, 1));
    EXPECT_EQ(1, VideoFx_GetCount(later[1]->props.pVideo->pFadeInTransition));
}

// The five entries act as one list, newest first. An id already in it moves up without leaving a
// second copy: a, b, Dissolve becomes Dissolve, a, b.
TEST_F(TransitionsTest, RecentlyUsedTransitionsMoveToTheFront)
{
    auto text = [](const GUID& id) {
        wchar_t t[64];
        StringFromGUID2(id, t, 64);
        return std::wstring(t);
    };
    const GUID a = {0xA, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}}, b = {0xB, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}};
    wchar_t* mru[5] = {g_Prefs.mruTransition1, g_Prefs.mruTransition2, g_Prefs.mruTransition3,
                       g_Prefs.mruTransition4, g_Prefs.mruTransition5};
    wcscpy(mru[0], text(a).c_str());
    wcscpy(mru[1], text(b).c_str());
    wcscpy(mru[2], text(CLSID_NkDissolve).c_str());
    wcscpy(mru[3], L"");
    wcscpy(mru[4], L"");
    Transition_RememberUsed(CLSID_NkDissolve);
    EXPECT_EQ(text(CLSID_NkDissolve), mru[0]);
    EXPECT_EQ(text(a), mru[1]);
    EXPECT_EQ(text(b), mru[2]);
    Transition_RememberUsed(CLSID_PlainCrossfade);
    Transition_RememberUsed(GUID_NULL);
    EXPECT_EQ(text(CLSID_NkDissolve), mru[0]) << "the plain crossfade and the null id are not remembered";
    // This fills the list: Dissolve, a, b, b, a. A new id pushes the entries down by one to c,
    // Dissolve, a, b, b, and the a at the end drops out.
    wcscpy(mru[3], text(b).c_str());
    wcscpy(mru[4], text(a).c_str());
    const GUID c = {0xC, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}};
    Transition_RememberUsed(c);
    EXPECT_EQ(text(c), mru[0]);
    EXPECT_EQ(text(b), mru[4]) << "the fifth is lost";
}

} // namespace

namespace {

// The cases build on each other, so their order matters. The crossfade runs from 3 s to 4 s at
// first, from 3 s to 3.5 s after the first trim and from 3.25 s to 3.5 s after the second; each
// inside time fits the state after its own trim.
TEST_F(TransitionsTest, ATransitionOnACrossfadeSurvivesTrimsOfEitherEvent)
{
    tEVENT* first = AddEventWithTake(track, media, 0, 4 * kSecond, 10 * kSecond);
    tEVENT* second = AddEventWithTake(track, media, 3 * kSecond, 4 * kSecond, 20 * kSecond);
    ASSERT_EQ(NK_S_OK, TrackSegments_Build(track, 0));
    // The transition is stored on the later event, so the first case changes the crossfade without
    // trimming the event that holds it.
    ASSERT_EQ(NK_S_OK, VideoFx_ApplyTransitionToFade(CLSID_NkDissolve, project, second, 0, nullptr));
    const int32_t cookie = NkVideoPlugin_GetCache(second->props.pVideo->pFadeInTransition, 0)->nCookie;
    struct Case {
        const char* label;
        tEVENT* event;
        bool start;
        int64_t time;
        int64_t inside;   // a time inside the crossfade afterwards
    } cases[] = {
        {"the earlier event's end trimmed", first, false, 3 * kSecond + kSecond / 2, 3 * kSecond + kSecond / 4},
        {"the later event's start trimmed", second, true, 3 * kSecond + kSecond / 4, 3 * kSecond + kSecond / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(NK_S_OK, c.start ? Event_TrimStart(project, c.event, c.time) : Event_TrimEnd(project, c.event, c.time));
        // A trim moves an edge, so the segments are built again before the track is searched by
        // time.
        ASSERT_EQ(NK_S_OK, TrackSegments_Build(track, 1));
        tEVENT* found = nullptr;
        int32_t kind = 0;
        int has = 0;
        EXPECT_NE(FADESIDE_NONE, VideoFx_FindTransitionAt(track, c.inside, 0, 0, &has, &found, nullptr, &kind, 0));
        EXPECT_EQ(second, found);
        EXPECT_EQ(FADEKIND_XFADE_WITH, kind);
        ASSERT_EQ(1, VideoFx_GetCount(second->props.pVideo->pFadeInTransition));
        // An unchanged cookie shows that the same instance is still there and was not removed and
        // created anew.
        EXPECT_EQ(cookie, NkVideoPlugin_GetCache(second->props.pVideo->pFadeInTransition, 0)->nCookie);
    }
}

} // namespace
