// Effect chains from scripts: plug-ins added through plug-in folder nodes, their parameters by
// name at keyframe times, keyframes, presets and the pre/post switch; audio chains of tracks with
// their effect envelopes; targets that are gone; the families' interfaces.
#include "script_model_fixture.h"

#include "../media/media_fixtures.h"
#include "include/envelope.h"
#include "include/event.h"
#include "include/track.h"
#include "model/envelope_set.h"
#include "model/track_fx.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "script/script_hooks.h"
#include "script/script_ids.h"

#include <algorithm>
#include <vector>

namespace {

using namespace scripttest;

// Builds effect chains through the objects scripts use, then looks at the same chains in the
// project model, and in one case also in a saved project read back from disk. The fixture installs
// hooks that answer plug-in lookups from a small static tree; scripts fetch a folder, pick a node
// from it and hand that node to a chain. Video chains carry keyframes with parameter values, while
// audio chains have presets but refuse keyframe calls. Times count 10,000,000 units to the second.
// The hooks are global, so each test must install them before and remove them after its run.
constexpr int64_t kSecond = 10000000;

// A plug-in folder tree of the test's own: the video effects (9), transitions (11) and the audio
// plug-ins (2), each holding one built-in plug-in.
struct tNODE {
    // Left at zero for folders, which is why the search by class id also has to check the kind.
    GUID clsid;
    const wchar_t* name;
    uint32_t flags;
    int32_t kind;   // the folder kind; 0 for a plug-in
    std::vector<tNODE*> children;
};
// The leaves are defined before the folders that take their addresses. The tree is made of static
// objects and raw pointers, so nobody frees a node.
tNODE g_brightness = {CLSID_NkBrightnessFx, L"Brightness", 0x1, 0, {}};
tNODE g_dissolve = {CLSID_NkDissolve, L"Dissolve", 0x1, 0, {}};
tNODE g_gain = {CLSID_NkGainPlugIn, L"Gain", 0x0, 0, {}};
tNODE g_videoFx = {{}, L"Video FX", 0x3, 9, {&g_brightness}};
tNODE g_transitions = {{}, L"Transitions", 0x3, 11, {&g_dissolve}};
tNODE g_audio = {{}, L"All", 0x2, 2, {&g_gain}};
tNODE g_root = {{}, L"Plug-Ins", 0x2, 1, {&g_videoFx, &g_transitions, &g_audio}};

tNODE* N(void* n)
{
    return static_cast<tNODE*>(n);
}

template <class Match>
void* Find(tNODE* n, const Match& match)
{
    // Tests the node itself before its children, depth first. A search by name can therefore
    // return the folder it was started from, and the first match in tree order wins when a name
    // occurs twice.
    if (match(n))
        return n;
    for (tNODE* c : n->children)
        if (void* f = Find(c, match))
            return f;
    return nullptr;
}

// The entries are matched to the hook structure by position, so their order must not change. The
// first returns the static root on each request, and the second, which gives a tree back, has
// nothing to do.
const tSCRIPTPLUGINHOOKS kHooks = {
    [] { return static_cast<void*>(&g_root); },
    [](void*) {},
    [](void* root, int32_t kind) { return Find(N(root), [kind](tNODE* n) { return n->kind == kind; }); },
    [](void* subtree, const GUID* clsid) {
        // Folders are skipped by their kind. Without that test an all-zero class id would match
        // the first folder instead of finding nothing.
        return Find(N(subtree), [clsid](tNODE* n) { return !n->kind && IsEqualGUID(n->clsid, *clsid) != 0; });
    },
    [](void* subtree, const wchar_t* name) {
        return Find(N(subtree), [name](tNODE* n) { return _wcsicmp(n->name, name) == 0; });
    },
    [](void* node) { return static_cast<int32_t>(N(node)->children.size()); },
    [](void* node, int32_t i) -> void* { return N(node)->children[i]; },
    [](void* node, GUID* clsid, wchar_t* name, uint32_t* flags, int32_t* id) -> NKRESULT {
        *clsid = N(node)->clsid;
        // Copies at most 259 characters and pads shorter names with zeros up to that length, so
        // the caller's buffer needs room for at least 259.
        wcsncpy(name, N(node)->name, 259);
        *flags = N(node)->flags;
        *id = 0;
        return NK_S_OK;
    },
    [](const GUID*) { return 2; },
};

class FxChainTest : public ScriptModelTest {
protected:
    void SetUp() override
    {
        ScriptModelTest::SetUp();
        // Installed once the base fixture has built the project and the application object, and
        // taken out again in TearDown before these are destroyed.
        ScriptObjects_SetPlugInHooks(&kHooks);
    }
    void TearDown() override
    {
        ScriptObjects_SetPlugInHooks(nullptr);
        ScriptModelTest::TearDown();
    }
    static float ParamAt(const tNKVIDEOFILTERCACHE* cache, uint32_t param, int64_t time)
    {
        // Starts at a value none of the tests expects, so a read that fails without writing cannot
        // pass for a real parameter.
        float v = -99;
        EXPECT_EQ(0, NkVideoKeyframe_GetParamAt(cache, param, time, &v));
        return v;
    }
    fixtures::TempDir dir;
};

// A JScript gives a video event an effect, sets its parameters by name at two keyframes, moves
// one, applies a preset and saves; the project read back holds the same chain.
TEST_F(FxChainTest, AScriptGivesAnEventAnEffectWithKeyframedParameters)
{
    const std::wstring saved = dir.Path(L"fx.tvp");
    // The keyframe at 0 gets brightness -0.5. A second one is made at one second, given contrast
    // 1.5, moved to two seconds and then overwritten by a preset. The six refused calls are an
    // out-of-range value, an unknown parameter, text for a number, a bad curve, a time without a
    // keyframe and a plug-in index past the end. The project is saved last, so the file has to
    // show the chain as it was after them.
    Run(L"JScript",
        L"var s = 10000000, v = Tovin.AddTrack(3), e = Tovin.AddEvent(v, 0, 4 * s);\n"
        L"var fx = Tovin.CreateEventFx(v, e);\n"
        L"if (fx.GetCount() != 0) throw new Error('a new event has no effects');\n"
        L"var node = Tovin.GetPlugInFolder(9).FindByName('Brightness');\n"
        L"if (fx.AddPlugIn(node) != 0) throw new Error('first plug-in at 0');\n"
        L"if (fx.GetCount() != 1 || fx.GetPlugIn(0).GetName() != 'Brightness') throw new Error('listed');\n"
        L"var t = fx.GetTarget();\n"
        L"if (t.Id != e || t.Kind != 1) throw new Error('target ' + t.Id + ' ' + t.Kind);\n"
        L"fx.SetParam(0, 0, 'brightness', -0.5);\n"
        L"if (Math.abs(fx.GetParam(0, 0, 'Brightness') + 0.5) > 1e-6) throw new Error('read back');\n"
        L"if (fx.AddKeyframe(0, s) != 1) throw new Error('second keyframe');\n"
        L"fx.SetParam(0, s, 'Contrast', 1.5);\n"
        L"if (fx.GetKeyframeCount(0) != 2 || fx.GetKeyframeTime(0, 1) != s) throw new Error('keyframes');\n"
        L"if (fx.MoveKeyframe(0, s, 2 * s) != 1) throw new Error('moved');\n"
        L"if (Math.abs(fx.GetParam(0, 2 * s, 'Contrast') - 1.5) > 1e-6) throw new Error('moved with its values');\n"
        L"fx.SetKeyframeType(0, 0, 5);\n"
        L"if (fx.GetKeyframeType(0, 0) != 5) throw new Error('curve');\n"
        L"var refused = 0;\n"
        L"try { fx.SetParam(0, 0, 'Brightness', 5); } catch (x) { refused++; }\n"
        L"try { fx.SetParam(0, 0, 'Hue', 0); } catch (x) { refused++; }\n"
        L"try { fx.SetParam(0, 0, 'Brightness', 'bright'); } catch (x) { refused++; }\n"
        L"try { fx.SetKeyframeType(0, 0, 99); } catch (x) { refused++; }\n"
        L"try { fx.GetKeyframeType(0, 3 * s); } catch (x) { refused++; }\n"
        L"try { fx.GetParam(1, 0, 'Brightness'); } catch (x) { refused++; }\n"
        L"if (refused != 6) throw new Error('refused ' + refused);\n"
        L"if (fx.GetPresetCount(0) < 3 || fx.GetPresetName(0, 1) != 'Brighten') throw new Error('presets');\n"
        L"fx.ApplyPreset(0, 2 * s, 'BRIGHTEN');\n"
        L"if (Math.abs(fx.GetParam(0, 2 * s, 'Brightness') - 0.25) > 1e-6) throw new Error('preset');\n"
        L"if (fx.GetPrePost(0) != 0 || fx.SetPrePost(0, false) != 0) throw new Error('pre/post unchanged');\n"
        L"Tovin.SaveProject('" + JsPath(saved) + L"');\n");
    EXPECT_TRUE(app->notes & SCRIPTNOTE_MODEL);

    tPROJECT* read = nullptr;
    uint32_t version = 0;
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(saved.c_str(), &read, &version)));
    // The same checks run on the live project and on the one loaded from the file, so a property
    // lost in saving fails only under the "read back" trace.
    for (tPROJECT* p : {project, read}) {
        SCOPED_TRACE(p == project ? "built" : "read back");
        tEVENT* e = Track_GetEvent(TrackAt(p, 0), 0);
        tNKLIST** chain = VideoFx_ChainSlot(VFXCHAIN_EVENT, e);
        // The slot is a pointer to the list pointer. It can exist while its list is still null, so
        // both are tested before the count.
        ASSERT_TRUE(chain && *chain);
        ASSERT_EQ(1, VideoFx_GetCount(*chain));
        const tNKVIDEOFILTERCACHE* cache = NkVideoPlugin_GetCache(*chain, 0);
        EXPECT_TRUE(IsEqualGUID(CLSID_NkBrightnessFx, cache->ident));
        ASSERT_EQ(2, NkVideoKeyframe_GetCount(cache));
        EXPECT_EQ(0, NkVideoKeyframe_Get(cache, 0)->nTime);
        EXPECT_EQ(2 * kSecond, NkVideoKeyframe_Get(cache, 1)->nTime);
        // The script set this curve as type 5; the model knows that value as NKKEYFRAME_SHARP.
        EXPECT_EQ(NKKEYFRAME_SHARP, NkVideoKeyframe_Get(cache, 0)->nCurve);
        EXPECT_FLOAT_EQ(-0.5f, ParamAt(cache, 0, 0));
        // The preset wrote brightness 0.25 at two seconds. The contrast there had been 1.5, so
        // finding 1.0 below shows that the preset replaced values the script had set earlier.
        EXPECT_FLOAT_EQ(0.25f, ParamAt(cache, 0, 2 * kSecond));
        // The preset set every value of its keyframe.
        EXPECT_FLOAT_EQ(1.0f, ParamAt(cache, 1, 2 * kSecond));
    }
    // Project_ReadFile handed this project to the test, which destroys it; the other one belongs
    // to the fixture.
    Project_Destroy(read);
}

// A VBScript reaches the output, a track's, a transition's and an audio track's chains.
TEST_F(FxChainTest, VBScriptReachesEveryKindOfChain)
{
    // The bus id -2 stands for the video output, and two objects made for it must see one chain.
    // The error number -2147467263 is E_NOTIMPL, given for pre/post on a transition and for
    // keyframes on audio. Removing the only keyframe returns -1 and leaves it in place. Of the two
    // gains on the audio track the second gets a preset, then the first is removed.
    Run(L"VBScript",
        L"v = Tovin.AddTrack(3) : e = Tovin.AddEvent(v, 0, 40000000) : a = Tovin.AddTrack(2)\n"
        L"Set out = Tovin.CreateBusFx(-2)\n"
        L"If out.GetTarget().Id <> -2 Or out.GetTarget().Kind <> 4 Then Err.Raise 1000, , \"output target\"\n"
        L"Set fx = Tovin.GetPlugInFolder(9).GetChild(0)\n"
        L"If Tovin.CreateVideoOutputFx().AddPlugIn(fx) <> 0 Then Err.Raise 1001, , \"output plug-in\"\n"
        L"If out.GetCount() <> 1 Then Err.Raise 1002, , \"one object, one chain\"\n"
        L"Set track = Tovin.CreateTrackFx(v)\n"
        L"If track.GetTarget().Kind <> 2 Or track.AddPlugIn(fx) <> 0 Then Err.Raise 1003, , \"track\"\n"
        L"Set fade = Tovin.CreateTransitionFx(v, e, 7)\n"
        L"fade.AddPlugIn Tovin.GetPlugInFolder(11).GetChild(0)\n"
        L"If fade.GetTarget().Kind <> 7 Or fade.GetCount() <> 1 Then Err.Raise 1004, , \"fade-in\"\n"
        L"If fade.RemoveKeyframe(0, 0) <> -1 Or fade.GetKeyframeCount(0) <> 1 Then Err.Raise 1005, , \"last keyframe\"\n"
        L"On Error Resume Next\n"
        L"fade.SetPrePost 0, True\n"
        L"If Err.Number <> -2147467263 Then Err.Raise 1006, , \"pre/post is the event chain's\"\n"
        L"Err.Clear\n"
        L"On Error GoTo 0\n"
        L"Set audio = Tovin.CreateTrackFx(a)\n"
        L"Set gain = Tovin.GetPlugInFolder(2).FindByName(\"Gain\")\n"
        L"audio.AddPlugIn gain : audio.AddPlugIn gain\n"
        L"If audio.GetCount() <> 2 Or audio.GetPlugIn(1).GetName() <> \"Gain\" Then Err.Raise 1007, , \"audio chain\"\n"
        L"audio.ApplyPreset 1, 0, \"-6 DB\"\n"
        L"audio.RemovePlugIn 0\n"
        L"On Error Resume Next\n"
        L"n = audio.GetKeyframeCount(0)\n"
        L"If Err.Number <> -2147467263 Then Err.Raise 1008, , \"no keyframes on audio chains\"\n");
    tTRACK* video = TrackAt(project, 0);
    // Track and transition chains are reached through slots chosen by kind, while the output chain
    // hangs directly on the project.
    EXPECT_EQ(1, VideoFx_GetCount(*VideoFx_ChainSlot(VFXCHAIN_TRACK, video)));
    EXPECT_EQ(1, VideoFx_GetCount(project->pOutputFx));
    tEVENT* e = Track_GetEvent(video, 0);
    EXPECT_EQ(1, VideoFx_GetCount(*VideoFx_ChainSlot(VFXCHAIN_FADEIN, e)));
    tTRACK* audio = TrackAt(project, 1);
    ASSERT_EQ(1, TrackFx_GetCount(audio));
    // The plug-in left over is the former number 1, now at index 0. It still has the preset given
    // to it before the removal, so the right one went.
    EXPECT_EQ(1, TrackFx_GetPresetIndex(audio, 0));
}

// After the second of three plug-ins goes, the envelopes of the third belong to the second.
TEST_F(FxChainTest, RemovingAnAudioPlugInRenumbersTheEnvelopesAfterIt)
{
    const double a = Call(L"AddTrack", {I4(2)}).Number();
    tTRACK* track = TrackAt(project, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(NK_SUCCEEDED(TrackFx_AddByClsid(track, CLSID_NkGainPlugIn)));
    const float range[3] = {0, 1, 0.5f};
    {
        // Envelopes are added directly to the model here, which is done under the project lock.
        // The inner block releases it before the script calls below, which edit the same project.
        CProjectLock lock(project, 1);
        // Envelope i is tied to plug-in i twice, by its kind and by its effect id; the test
        // follows the effect id.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, &track->envelopes, ENVKIND_PLUGIN_FIRST + i,
                                                                    0, range, i, CLSID_NkGainPlugIn, 0.5f)));
    }
    tOUTCOME chain = Call(L"CreateTrackFx", {R8(a)});
    ASSERT_EQ(VT_DISPATCH, V_VT(&chain.value));
    IDispatch* fx = V_DISPATCH(&chain.value);
    // Three plug-ins have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(E_FAIL, Invoke(fx, L"GetPlugIn", {I4(3)}).hr);
    ASSERT_EQ(S_OK, Invoke(fx, L"RemovePlugIn", {I4(1)}).hr);
    EXPECT_EQ(2, TrackFx_GetCount(track));
    std::vector<int32_t> owners;
    for (int32_t i = 0; i < EnvelopeSet_GetCount(&track->envelopes); ++i)
        owners.push_back(EnvelopeSet_GetAt(&track->envelopes, i)->nEffectId);
    std::sort(owners.begin(), owners.end());
    // Removing plug-in 1 drops its envelope and lowers the owner of the last from 2 to 1, so {0,
    // 1, 2} becomes {0, 1}. Sorting keeps the test independent of the order in the set.
    EXPECT_EQ((std::vector<int32_t>{0, 1}), owners);
}

// A chain whose event is gone fails every call; the families answer their own interfaces only.
TEST_F(FxChainTest, AGoneTargetFailsEveryCallAndFamiliesAnswerTheirInterfaces)
{
    const double v = Call(L"AddTrack", {I4(3)}).Number();
    const double e = Call(L"AddEvent", {R8(v), R8(0), R8(kSecond)}).Number();
    // Making a chain for an event that does not exist succeeds; the failure comes with the first
    // use. A missing track, further down, is already refused when the object is made.
    tOUTCOME chain = Call(L"CreateEventFx", {R8(v), R8(e + 1000)});
    ASSERT_EQ(VT_DISPATCH, V_VT(&chain.value));
    IDispatch* fx = V_DISPATCH(&chain.value);
    // The codes are not uniform: the plug-in operations answer E_UNEXPECTED and the counting ones
    // E_FAIL. Scripts can see the difference, so the table fixes it for each operation.
    struct {
        const wchar_t* op;
        HRESULT expected;
    } const cases[] = {
        {L"GetCount", E_FAIL}, {L"GetPlugIn", E_UNEXPECTED}, {L"RemovePlugIn", E_UNEXPECTED},
        {L"GetPresetCount", E_FAIL}, {L"GetKeyframeCount", E_FAIL}, {L"GetPrePost", E_FAIL},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.expected, Invoke(fx, k.op, {I4(0)}).hr) << std::string(k.op, k.op + wcslen(k.op));
    EXPECT_EQ(E_FAIL, Call(L"CreateTrackFx", {R8(v + 1000)}).hr);
    // 3 is no transition kind. The track and the event are valid, so the refusal can only come
    // from the last argument.
    EXPECT_EQ(E_INVALIDARG, Call(L"CreateTransitionFx", {R8(v), R8(e), I4(3)}).hr);
    // An ordinary media has no generator chain: null, and no failure.
    tOUTCOME none = Call(L"CreateGeneratorFx", {I4(12345)});
    EXPECT_EQ(S_OK, none.hr);
    // A null object can come back as VT_NULL or as VT_DISPATCH with a null pointer, and both count
    // as "no chain".
    EXPECT_TRUE(V_VT(&none.value) == VT_NULL || (V_VT(&none.value) == VT_DISPATCH && !V_DISPATCH(&none.value)));

    IUnknown* p = nullptr;
    ASSERT_EQ(S_OK, fx->QueryInterface(IID_IScriptFxChain, reinterpret_cast<void**>(&p)));
    p->Release();
    EXPECT_EQ(E_NOINTERFACE, fx->QueryInterface(IID_IScriptApp, reinterpret_cast<void**>(&p)));
    // COM requires a failed QueryInterface to set the output to null. It held the pointer of the
    // previous call, so a missing reset would show here.
    EXPECT_EQ(nullptr, p);
    tOUTCOME markers = Call(L"CreateMarkerList", {I4(1)});
    ASSERT_EQ(VT_DISPATCH, V_VT(&markers.value));
    ASSERT_EQ(S_OK, V_DISPATCH(&markers.value)->QueryInterface(IID_IScriptMarkerList, reinterpret_cast<void**>(&p)));
    p->Release();
    EXPECT_EQ(E_NOINTERFACE, V_DISPATCH(&markers.value)->QueryInterface(IID_IScriptFxChain, reinterpret_cast<void**>(&p)));
}

}  // namespace
