// Edits of a project's media undone and redone byte for byte: effects dropped on a media with a
// preset, a preset applied to a media's effect, and a media replaced by another file in every take.
#include "undo_harness.h"

#include "../media/video_fixtures.h"
#include "model/project_lock.h"
#include "model/project_media.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideofx.h"

#include <string>

using namespace undotest;

namespace {

// The value starts at -99, which no test expects, so a plug-in that leaves it unwritten fails the
// comparison instead of passing as 0.
float ParamOf(tNKVIDEOFILTERCACHE* c, DWORD param)
{
    float v = -99.0f;
    reinterpret_cast<INkVideoPlugIn*>(c->pPlugin)->GetParamValue(param, &v);
    return v;
}

// The project is also published as g_CurrentProject while a test runs. TearDown clears the global
// before destroying the project, so that it does not point to a destroyed one, and leaves the base
// class until last.
class MediaEditsTest : public UndoTest {
protected:
    void SetUp() override
    {
        UndoTest::SetUp();
        project = NewProject();
        ASSERT_NE(nullptr, project);
        g_CurrentProject = project;
    }
    void TearDown() override
    {
        g_CurrentProject = nullptr;
        Project_Destroy(project);
        UndoTest::TearDown();
    }
    // Writes a small AVI with the default settings into the test folder and opens it. The undo
    // buffer is cleared afterwards so that opening the media does not count among the steps a test
    // looks at. Callers assert the result.
    tMEDIA* Clip()
    {
        fixtures::AviSpec spec;
        const std::wstring avi = dir.Path(L"clip.avi");
        fixtures::WriteAvi(avi, spec);
        tMEDIA* m = OpenMedia(project, avi);
        UndoBuffer_Clear(Project_GetUndoManager(project));
        return m;
    }

    // Made in SetUp and destroyed in TearDown, so tests must not destroy it themselves.
    tPROJECT* project = nullptr;
};

// Four items are offered and two are taken: the transition and the disabled one are passed over
// without stopping the rest.
TEST_F(MediaEditsTest, EffectsDroppedOnAMediaAreOneStepWithTheirPresets)
{
    tMEDIA* m = Clip();
    ASSERT_NE(nullptr, m);
    // The last value of an item is the index of the preset to apply, with -1 for none.
    const tVIDEOFXITEM items[] = {
        {VFXITEM_ENABLED, CLSID_NkBrightnessFx, 1},       // "Brighten"
        {VFXITEM_ENABLED, CLSID_NkDissolve, -1},          // a transition: not for a media
        {VFXITEM_DISABLED, CLSID_NkBrightnessFx, -1},     // disabled in the browser
        {VFXITEM_ENABLED, CLSID_NkBrightnessFx, -1},
    };
    UndoCase c = {"drop on a media", EDITKIND_ADDPLUGIN, [&](tPROJECT*) {
                      EXPECT_EQ(2, VideoFx_AddToMedia(m, items, 4, 1, VIDEOFX_APPEND_POSITION));
                  }};
    c.ownTransaction = true;
    ExpectUndoRedo(project, c);
    ASSERT_EQ(NK_S_OK, Redo(project));
    // The slot is the place where the media keeps its chain pointer, so it is read again after
    // undo and redo instead of reusing an earlier chain.
    tNKLIST* chain = *VideoFx_ChainSlot(VFXCHAIN_MEDIA, m);
    ASSERT_EQ(2, VideoFx_GetCount(chain));
    tNKVIDEOFILTERCACHE* first = NkVideoPlugin_GetCache(chain, 0);
    EXPECT_FLOAT_EQ(0.25f, ParamOf(first, 0)) << "the preset was applied";
    // The second effect came without a preset and keeps the parameter's default of 0, so the 0.25
    // above can only come from the first item's preset.
    EXPECT_FLOAT_EQ(0.0f, ParamOf(NkVideoPlugin_GetCache(chain, 1), 0));
    // A full chain takes no more.
    std::vector<tVIDEOFXITEM> many(40, tVIDEOFXITEM{VFXITEM_ENABLED, CLSID_NkBrightnessFx, -1});
    // The chain holds 2 effects already and takes 30 of the 40 offered, which makes 32 the most it
    // can hold. The next call then adds none.
    EXPECT_EQ(30, VideoFx_AddToMedia(m, many.data(), 40, 0, VIDEOFX_APPEND_POSITION));
    EXPECT_EQ(0, VideoFx_AddToMedia(m, many.data(), 1, 0, VIDEOFX_APPEND_POSITION));
}

// The index is checked at both ends before the real case: -1 means no preset and changes nothing,
// 3 lies past the last one and is an error.
TEST_F(MediaEditsTest, APresetAppliedToAMediasEffectBecomesItsKeyframe)
{
    tMEDIA* m = Clip();
    ASSERT_NE(nullptr, m);
    const tVIDEOFXITEM item = {VFXITEM_ENABLED, CLSID_NkBrightnessFx, -1};
    ASSERT_EQ(1, VideoFx_AddToMedia(m, &item, 1, 0, VIDEOFX_APPEND_POSITION));
    tNKVIDEOFILTERCACHE* fx = NkVideoPlugin_GetCache(*VideoFx_ChainSlot(VFXCHAIN_MEDIA, m), 0);
    ASSERT_NE(nullptr, fx);
    EXPECT_EQ(NK_S_FALSE, VideoFx_ApplyPreset(m, fx, -1));
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E00A), VideoFx_ApplyPreset(m, fx, 3)) << "past the last preset";
    UndoCase c = {"a preset", EDITKIND_LANECHANGE, [&](tPROJECT* p) {
                      // The media is recorded before the preset changes its effect; undo needs the
                      // state from before.
                      EditTx_SaveMedia(p, UNDOSAVE_MEDIA, m);
                      EXPECT_EQ(NK_S_OK, VideoFx_ApplyPreset(m, fx, 2));   // "Darken"
                  }};
    ExpectUndoRedo(project, c);
    ASSERT_EQ(NK_S_OK, Redo(project));
    // Undo and redo may rebuild the chain, so the effect is fetched again before its parameter is
    // read.
    fx = NkVideoPlugin_GetCache(*VideoFx_ChainSlot(VFXCHAIN_MEDIA, m), 0);
    EXPECT_FLOAT_EQ(-0.25f, ParamOf(fx, 0));
}

// The new file is a copy of the old one under another name, so it can serve the same takes and the
// path alone tells which file a take plays.
TEST_F(MediaEditsTest, AMediaReplacedInEveryTakeIsOneStep)
{
    tMEDIA* a = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, m_wavA.c_str(), &a)));
    const std::wstring moved = dir.Path(L"moved_a.wav");
    ASSERT_TRUE(CopyFileW(m_wavA.c_str(), moved.c_str(), FALSE));
    UndoCase c = {"replace media", EDITKIND_REPLACEMEDIA, [&](tPROJECT* p) {
                      EXPECT_EQ(NK_S_OK, Cmd_ReplaceMediaWithPath(p, moved.c_str(), a, 1));
                  }};
    c.ownTransaction = true;
    ExpectUndoRedo(project, c);
    ASSERT_EQ(NK_S_OK, Redo(project));
    int takesOld = 0, takesNew = 0;
    // Walks all takes of all events, active or not. Paths are compared without regard to case, as
    // Windows file names are.
    for (int32_t i = 0; i < project->pTracks->nCount; ++i) {
        tTRACK* t = TrackOf(project, i);
        for (int32_t k = 0; k < Track_GetEventCount(t); ++k) {
            tEVENT* e = Track_GetEvent(t, k);
            for (int32_t n = 0; n < Event_GetTakeCount(e); ++n) {
                const tTAKE* take = Event_GetTake(e, n);
                if (_wcsicmp(take->pMedia->szPath, moved.c_str()) == 0)
                    ++takesNew;
                else if (_wcsicmp(take->pMedia->szPath, m_wavA.c_str()) == 0)
                    ++takesOld;
            }
        }
    }
    EXPECT_EQ(4, takesNew) << "every take that played the file";
    EXPECT_EQ(0, takesOld);
    tMEDIA* gone = nullptr;
    // With no take left on it, the old file has also gone from the pool.
    EXPECT_TRUE(NK_FAILED(MediaPool_Find(&project->mediaPool, m_wavA.c_str(), &gone)));
    // Replacing a media by itself changes nothing.
    tMEDIA* now = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, moved.c_str(), &now)));
    // The number of undo records is taken first, so that the two calls below can be shown to add
    // none: one changes nothing, the other fails.
    const uint32_t records = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project)));
    EXPECT_EQ(NK_S_FALSE, Cmd_ReplaceMediaWithPath(project, moved.c_str(), now, 0));
    EXPECT_EQ(records, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project))));
    // A file that cannot be opened leaves everything as it was.
    EXPECT_TRUE(NK_FAILED(Cmd_ReplaceMediaWithPath(project, dir.Path(L"nowhere.wav").c_str(), now, 0)));
    EXPECT_EQ(records, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project))));
}

} // namespace

namespace {

// What each take plays: its event, media, range and stream, in track order.
struct tTAKEVIEW {
    // Event and media are compared as pointers, so equal views mean the very same objects, not
    // others with equal contents.
    const tEVENT* event;
    const tMEDIA* media;
    int64_t offset, length;
    int32_t stream;
    bool operator==(const tTAKEVIEW&) const = default;
};

// Lists the takes by track, then event, then position in the event, so two lists match only if the
// order is unchanged too. The views own nothing and hold pointers that last no longer than the
// objects they name.
std::vector<tTAKEVIEW> TakesOf(tPROJECT* project)
{
    std::vector<tTAKEVIEW> out;
    for (int32_t i = 0; i < project->pTracks->nCount; ++i) {
        tTRACK* t = TrackOf(project, i);
        for (int32_t k = 0; k < Track_GetEventCount(t); ++k) {
            tEVENT* e = Track_GetEvent(t, k);
            for (int32_t n = 0; n < Event_GetTakeCount(e); ++n) {
                const tTAKE* take = Event_GetTake(e, n);
                out.push_back({e, take->pMedia, take->nOffset, take->nLength, take->nStream});
            }
        }
    }
    return out;
}

} // namespace

// The expected list is built from the old one by changing just the media and length of the
// affected takes. Comparing whole lists then also catches a take that was added, dropped, moved or
// wrongly touched.
TEST_F(MediaEditsTest, AReplacementKeepsEveryEventAndTakeWithItsOffset)
{
    tMEDIA* a = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, m_wavA.c_str(), &a)));
    const std::wstring moved = dir.Path(L"copy_a.wav");
    ASSERT_TRUE(CopyFileW(m_wavA.c_str(), moved.c_str(), FALSE));
    const std::vector<tTAKEVIEW> before = TakesOf(project);
    ASSERT_EQ(NK_S_OK, Cmd_ReplaceMediaWithPath(project, moved.c_str(), a, 1));
    tMEDIA* now = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, moved.c_str(), &now)) && now);
    // A re-pointed take covers the new file from its offset on.
    const tMEDIASTREAM* stream = Media_FindStream(now, TRACKTYPE_AUDIO);
    ASSERT_NE(nullptr, stream);
    std::vector<tTAKEVIEW> expected = before;
    for (tTAKEVIEW& v : expected)
        if (v.media == a) {
            v.media = now;
            // A take at offset 2 s on a 10 s stream is expected to last 8 s, whatever its length
            // was before.
            v.length = stream->tLength - v.offset;
        }
    EXPECT_EQ(expected, TakesOf(project)) << "the same events and takes at the same offsets, on the new file";
}

// A file that cannot serve the media's events is refused with its reason, and the project, its pool
// and its edit history stay as they were.
TEST_F(MediaEditsTest, AReplacementThatCannotServeTheEventsChangesNothing)
{
    tMEDIA* a = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, m_wavA.c_str(), &a)));
    const std::wstring video = dir.Path(L"pictures_only.avi");
    fixtures::WriteAvi(video, fixtures::AviSpec{});
    const std::wstring junk = dir.Path(L"not_sound.wav");
    {
        // The file exists and has a sound file's extension, but its 27 bytes are plain text. That
        // makes it fail when it is read as media, not when it is looked for.
        HANDLE h = CreateFileW(junk.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD written = 0;
        WriteFile(h, "this is a note, not a sound", 27, &written, nullptr);
        CloseHandle(h);
    }
    // The first two rows accept any failure code; the last must give the exact reason, since the
    // file itself opens well.
    const struct {
        const char* name;
        std::wstring path;
        NKRESULT expected;   // 0: any failure
    } cases[] = {
        {"a file that is not there", dir.Path(L"nowhere.wav"), 0},
        {"a file that holds no media", junk, 0},
        {"pictures for sound events", video, NK_E_OTHERSTREAM},
    };
    tUNDOSTACK* history = UndoBuffer_GetUndoStack(Project_GetUndoManager(project));
    // The rows share one project without resetting it, which works because a refusal must leave it
    // as it was; a change that slipped through would show in its own row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<tTAKEVIEW> before = TakesOf(project);
        const int32_t media = project->mediaPool.nCount;
        const uint32_t records = UndoStack_GetRecordCount(history);
        const NKRESULT hr = Cmd_ReplaceMediaWithPath(project, c.path.c_str(), a, 1);
        if (c.expected)
            EXPECT_EQ(c.expected, hr);
        else
            EXPECT_TRUE(NK_FAILED(hr));
        EXPECT_EQ(before, TakesOf(project));
        EXPECT_EQ(media, project->mediaPool.nCount) << "the refused file does not stay in the pool";
        EXPECT_EQ(records, UndoStack_GetRecordCount(history));
        tMEDIA* still = nullptr;
        // The pool must still give the same media object, not one opened anew from the same path.
        EXPECT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, m_wavA.c_str(), &still)) && still == a);
    }
    // The same refusal without the path: the media given directly.
    tMEDIA* pictures = OpenMedia(project, video);
    ASSERT_NE(nullptr, pictures);
    // The list is taken after the pictures were opened, so just the effect of the refused
    // replacement is compared.
    const std::vector<tTAKEVIEW> before = TakesOf(project);
    EXPECT_EQ(NK_E_OTHERSTREAM, Cmd_ReplaceMediaFile(project, a, pictures, 1));
    EXPECT_EQ(before, TakesOf(project));
}
