// Video effect chains with keyframes in project files and undo: saved, reopened and saved again
// byte for byte; edits of chains undone and redone exactly; a damaged plug-in record read as a
// missing effect that is saved back as it was, with nothing else lost.
#include "undo_harness.h"

#include "model/project_lock.h"
#include "model/transitions.h"
#include "model/video_fx.h"
#include "nkerror.h"
#include "nkplugin.h"

#include <algorithm>
#include <cstring>

using namespace undotest;

namespace {

const int64_t kSecond = 10000000;

INkVideoPlugIn* PlugIn(tNKVIDEOFILTERCACHE* c)
{
    return reinterpret_cast<INkVideoPlugIn*>(c->pPlugin);
}

// A parameter change made at a keyframe time, as the plug-in's own controls make it.
void ChangeAt(tNKVIDEOFILTERCACHE* c, int64_t time, DWORD param, float value)
{
    c->nCurrentKeyTime = time;
    ASSERT_EQ(S_OK, PlugIn(c)->SetParamValue(param, value));
}

tNKVIDEOFILTERCACHE* CacheOf(tNKLIST* chain, int32_t i)
{
    return NkVideoPlugin_GetCache(chain, i);
}

class VideoFxFilesTest : public UndoTest {
protected:
    // Saved as after the windows' refresh, which leaves no track flagged for a rebuild.
    NKRESULT SaveRefreshed(tPROJECT* p, const std::wstring& path)
    {
        Project_UpdateLength(p, 1, 0);
        return Save(p, path);
    }
    // The video track with two events, effects with keyframes on the track, its compositor, an
    // event, its fades and the output.
    tPROJECT* NewVideoProject()
    {
        tPROJECT* p = NewProject();
        tTRACK* v = TrackOf(p, 2);
        EXPECT_EQ(TRACKTYPE_VIDEO, v->nType);
        m_first = AddEvent(p, v, 0, 4 * kSecond, L"First");
        m_second = AddEvent(p, v, 4 * kSecond, 4 * kSecond, L"Second");
        EXPECT_EQ(NK_S_OK, VideoFx_AppendToTrack(v, CLSID_NkBrightnessFx));
        EXPECT_EQ(NK_S_OK, VideoFx_AppendToTrack(v, CLSID_NkBrightnessFx));
        tNKVIDEOFILTERCACHE* fx = CacheOf(v->block.video.pFxChain, 1);
        ChangeAt(fx, kSecond, 0, 0.5f);
        ChangeAt(fx, 3 * kSecond, 0, -0.25f);
        ChangeAt(fx, 3 * kSecond, 1, 0.75f);
        v->block.video.composite.nMode = 1000;
        tNKVIDEOFILTERCACHE* blend = VideoFx_InsertPlugIn(&v->block.video.composite.pCompositorChain,
                                                          CLSID_NkBlendCompositor, -1, -1);
        EXPECT_NE(nullptr, blend);
        VideoFx_SetHostContext(blend, v, VFXCHAIN_COMPOSITOR);
        ChangeAt(blend, 2 * kSecond, 0, 0.25f);
        tVIDEOFXITEM item = {VFXITEM_ENABLED, CLSID_NkBrightnessFx, -1};
        EXPECT_EQ(1, VideoFx_AddToEvent(m_first, &item, 1, 0, 0, VIDEOFX_APPEND_POSITION, 0));
        ChangeAt(CacheOf(m_first->props.pVideo->pFxChain, 0), 2 * kSecond, 0, 1.0f);
        EXPECT_EQ(NK_S_OK, VideoFx_ApplyTransitionToFade(CLSID_NkDissolve, p, m_second, 0, nullptr));
        EXPECT_EQ(NK_S_OK, VideoFx_ApplyTransitionToFade(CLSID_NkDissolve, p, m_second, 1, nullptr));
        EXPECT_EQ(NK_S_OK, VideoFx_AppendToOutputChain(p, CLSID_NkBrightnessFx));
        ChangeAt(CacheOf(p->pOutputFx, 0), 5 * kSecond, 1, 0.5f);
        UndoBuffer_Clear(Project_GetUndoManager(p));
        return p;
    }

    tEVENT* m_first = nullptr;
    tEVENT* m_second = nullptr;
};

TEST_F(VideoFxFilesTest, ChainsWithKeyframesSaveReopenAndSaveAgainByteForByte)
{
    tPROJECT* p = NewVideoProject();
    const std::wstring first = dir.Path(L"chains.tov"), again = dir.Path(L"again.tov");
    // The file names its project's path: the reopened project has this one.
    wcsncpy(p->szPath, first.c_str(), PROJECT_PATH_MAX - 1);
    p->bUntitled = 0;
    ASSERT_EQ(NK_S_OK, SaveRefreshed(p, first));
    Project_Destroy(p);

    tPROJECT* loaded = nullptr;
    NkErrorHandler_DetailsInit();
    ASSERT_EQ(NK_S_OK, Load(first, &loaded));
    EXPECT_EQ(0, NkErrorHandler_DetailsGetCount());
    EXPECT_EQ(0u, loaded->dwUnkept & PRJUNKEPT_VIDEOFX) << "the chains are kept, not warned about";
    tTRACK* v = TrackOf(loaded, 2);
    ASSERT_EQ(2, VideoFx_GetCount(v->block.video.pFxChain));
    tNKVIDEOFILTERCACHE* fx = CacheOf(v->block.video.pFxChain, 1);
    ASSERT_NE(nullptr, fx->pPlugin);
    EXPECT_EQ(3, NkVideoKeyframe_GetCount(fx)) << "the first at 0 and the two changes";
    float value = 0;
    ASSERT_EQ(NK_S_OK, NkVideoKeyframe_GetParamAt(fx, 0, 3 * kSecond, &value));
    EXPECT_FLOAT_EQ(-0.25f, value);
    ASSERT_EQ(NK_S_OK, NkVideoKeyframe_GetParamAt(fx, 1, 3 * kSecond, &value));
    EXPECT_FLOAT_EQ(0.75f, value);
    EXPECT_EQ(1, VideoFx_GetCount(v->block.video.composite.pCompositorChain));
    tEVENT* second = Track_GetEvent(v, 1);
    EXPECT_EQ(1, VideoFx_GetCount(second->props.pVideo->pFadeInTransition));
    EXPECT_EQ(1, VideoFx_GetCount(second->props.pVideo->pFadeOutTransition));
    EXPECT_EQ(g_Prefs.defaultTransitionSize, second->pFades->nFadeIn) << "the transition made room for itself";
    EXPECT_EQ(1, VideoFx_GetCount(Track_GetEvent(v, 0)->props.pVideo->pFxChain));
    EXPECT_EQ(1, VideoFx_GetCount(loaded->pOutputFx));
    // The plug-ins read back talk to their new owners.
    ChangeAt(CacheOf(loaded->pOutputFx, 0), 6 * kSecond, 1, 0.25f);
    EXPECT_EQ(3, NkVideoKeyframe_GetCount(CacheOf(loaded->pOutputFx, 0)));
    NkVideoKeyframe_Delete(CacheOf(loaded->pOutputFx, 0), 2);
    CacheOf(loaded->pOutputFx, 0)->nCurrentKeyTime = 5 * kSecond;

    ASSERT_EQ(NK_S_OK, SaveRefreshed(loaded, again));
    EXPECT_EQ(fixtures::ReadBytes(first), fixtures::ReadBytes(again));
    Project_Destroy(loaded);
}

TEST_F(VideoFxFilesTest, ChainEditsUndoAndRedoExactly)
{
    tPROJECT* p = NewVideoProject();
    // An undo reads tracks and events back as new records: each edit looks them up afresh.
    auto video = [](tPROJECT* project) { return TrackOf(project, 2); };
    auto second = [video](tPROJECT* project) { return Track_GetEvent(video(project), 1); };
    const UndoCase cases[] = {
        {"a keyframe recorded from the plug-in", EDITKIND_LANECHANGE,
         [video](tPROJECT* project) {
             tTRACK* v = video(project);
             (void)EditTx_SaveTrack(project, v, UNDOSAVE_VIDEOBLOCK, 0);
             ChangeAt(CacheOf(v->block.video.pFxChain, 0), 2 * kSecond, 0, -0.5f);
         }},
        {"a track effect appended", EDITKIND_ADDPLUGIN,
         [video](tPROJECT* project) { ASSERT_EQ(NK_S_OK, VideoFx_AppendToTrack(video(project), CLSID_NkBrightnessFx)); },
         nullptr, true},
        {"an event effect dropped", EDITKIND_ADDPLUGIN,
         [second](tPROJECT* project) {
             tVIDEOFXITEM items[] = {{VFXITEM_ENABLED, CLSID_NkBrightnessFx, -1}, {0, CLSID_NkBrightnessFx, -1}};
             ASSERT_EQ(2, VideoFx_AddToEvent(second(project), items, 2, 0, 0, VIDEOFX_APPEND_POSITION, 0));
         },
         nullptr, true},
        {"a fade's transition removed", EDITKIND_REPLACETRANSITION,
         [second](tPROJECT* project) {
             ASSERT_EQ(NK_S_OK, VideoFx_ApplyTransitionToFade(CLSID_PlainCrossfade, project, second(project), 1, nullptr));
         },
         nullptr, true},
        {"an output effect appended", EDITKIND_ADDPLUGIN,
         [](tPROJECT* project) { ASSERT_EQ(NK_S_OK, VideoFx_AppendToOutputChain(project, CLSID_NkBrightnessFx)); },
         nullptr, true},
        {"output effects dropped, as on the Video Preview", EDITKIND_ADDPLUGIN,
         [](tPROJECT* project) {
             tVIDEOFXITEM items[] = {{VFXITEM_ENABLED, CLSID_NkBrightnessFx, -1}, {0, CLSID_NkBrightnessFx, -1}};
             ASSERT_EQ(2, VideoFx_AddToOutputChain(project, items, 2, VIDEOFX_APPEND_POSITION));
         },
         nullptr, true},
        {"an output effect dropped in front, as in its chain editor", EDITKIND_ADDPLUGIN,
         [](tPROJECT* project) {
             tVIDEOFXITEM item = {VFXITEM_ENABLED, CLSID_NkBrightnessFx, -1};
             ASSERT_EQ(1, VideoFx_AddToOutputChain(project, &item, 1, 0));
         },
         nullptr, true},
        {"the output chain removed", EDITKIND_REMOVEPLUGIN,
         [](tPROJECT* project) { ASSERT_EQ(NK_S_OK, VideoFx_RemoveOutputChain(project)); }, nullptr, true},
        {"keyframes shifted by inserted time", EDITKIND_LANEKEYFRAME,
         [video](tPROJECT* project) {
             tTRACK* v = video(project);
             (void)EditTx_SaveTrack(project, v, UNDOSAVE_VIDEOBLOCK, 0);
             CProjectLock lock(project, 1);
             VideoFx_EditKeyframeRange(v->block.video.pFxChain, kSecond, kSecond, VFXRANGE_INSERT, 0);
         }},
    };
    for (const UndoCase& c : cases)
        ExpectUndoRedo(p, c);
    Project_Destroy(p);
}

// Each damage to one plug-in's record: the plug-in loads as a missing effect, reported once,
// and everything else of the project, the other plug-ins of its chain included, is kept.
TEST_F(VideoFxFilesTest, HostileChainRecordLoadsAsAMissingEffectAndSavesBackUnchanged)
{
    tPROJECT* p = NewVideoProject();
    const std::wstring path = dir.Path(L"good.tov"), bad = dir.Path(L"bad.tov");
    // The file names its project's path: the damaged copies are read from this one.
    wcsncpy(p->szPath, bad.c_str(), PROJECT_PATH_MAX - 1);
    p->bUntitled = 0;
    ASSERT_EQ(NK_S_OK, SaveRefreshed(p, path));
    Project_Destroy(p);
    const std::vector<uint8_t> good = fixtures::ReadBytes(path);
    // The record of the track's second effect (the one with keyframes): the last brightness class
    // id before the compositor's (a track's effects are written before its compositor chain).
    auto find = [&](const GUID& id, size_t from) {
        auto* b = reinterpret_cast<const uint8_t*>(&id);
        auto it = std::search(good.begin() + static_cast<std::ptrdiff_t>(from), good.end(), b, b + 16);
        return static_cast<size_t>(it - good.begin());
    };
    const size_t blend = find(CLSID_NkBlendCompositor, 0);
    ASSERT_LT(blend, good.size());
    // The chains of a track come in the order: effects, compositor; find the track's effects before it.
    size_t trackFx = 0, at = 0;
    while ((at = find(CLSID_NkBrightnessFx, at + 1)) < blend)
        trackFx = at;
    ASSERT_GT(trackFx, 0u);
    const size_t record = trackFx - 8;   // size word, version word, then the class id
    auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a class id in no plug-in list", patched(trackFx, 0x0BADF00D)},
        {"a record size past its chunk", patched(record, 0x7FFFFFF0)},
        {"a damaged state", patched(record + 44 + 20, 0xFFFFFFFF)},
        {"a keyframe count past the record", patched(record + 40, 0x10000000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring resaved = dir.Path(L"resaved.tov");
        fixtures::WriteBytes(bad, c.bytes);
        tPROJECT* loaded = nullptr;
        NkErrorHandler_DetailsInit();
        ASSERT_EQ(NK_S_OK, Load(bad, &loaded));
        EXPECT_EQ(1, NkErrorHandler_DetailsGetCount()) << "the missing plug-in is named once";
        tTRACK* v = TrackOf(loaded, 2);
        ASSERT_EQ(2, VideoFx_GetCount(v->block.video.pFxChain)) << "nothing of the chain is dropped";
        EXPECT_EQ(nullptr, CacheOf(v->block.video.pFxChain, 1)->pPlugin);
        EXPECT_EQ(1, NkVideoKeyframe_GetCount(CacheOf(v->block.video.pFxChain, 0))) << "the other effect is intact";
        EXPECT_EQ(1, VideoFx_GetCount(v->block.video.composite.pCompositorChain));
        EXPECT_EQ(2, Track_GetEventCount(v));
        EXPECT_EQ(1, VideoFx_GetCount(loaded->pOutputFx));
        ASSERT_EQ(NK_S_OK, SaveRefreshed(loaded, resaved));
        EXPECT_TRUE(fixtures::ReadBytes(resaved) == c.bytes) << "saved back as it was read";
        Project_Destroy(loaded);
    }
}

} // namespace
