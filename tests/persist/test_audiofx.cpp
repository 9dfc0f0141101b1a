// Audio effect chains: the built-in gain plug-in, chain limits and order, the saved block of an
// entry, and plug-ins that cannot be made (unlisted, damaged, cut short) kept as missing through a
// save and a reopen.
#include "persist_fixture.h"

#include <medparam.h>

#include "include/media.h"
#include "model/track.h"
#include "model/envelope_set.h"
#include "model/fx_automation.h"
#include "model/model_hooks.h"
#include "model/param_set.h"
#include "model/project_lock.h"
#include "model/track_fx.h"
#include "nkplugin.h"

#include <cstring>
#include <string>
#include <vector>

using namespace persisttest;

namespace {

// A class the system has registered: a project file must not be able to make it.
const GUID kShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// An id that the plug-in lists do not hold. The tests write it into otherwise good blocks, so the
// class id alone decides that the entry is missing.
const GUID kUnknownFx = {0x12345678, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// Returns the bytes an entry would put in the project file. The memory handle from the save
// belongs to the caller, so it is copied and freed here. The checks are EXPECT because an ASSERT
// needs a function that returns void.
std::vector<uint8_t> SaveBlock(const tFXCHAINENTRY* e)
{
    // The length comes from the size the save reports and not from GlobalSize, which may be larger
    // than what was asked for and would add stray bytes to the comparison.
    HGLOBAL g = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(NK_S_OK, TrackFxEntry_Save(e, &g, &size));
    std::vector<uint8_t> bytes(size);
    if (g) {
        // An entry kept from an empty block saves as zero bytes, so the copy is skipped at size 0.
        // Lock, copy and unlock form one comma expression, which puts all of it under this
        // condition.
        if (size)
            std::memcpy(bytes.data(), GlobalLock(g), size), GlobalUnlock(g);
        // Freed even at size 0, since a handle may come back with no bytes in it.
        GlobalFree(g);
    }
    return bytes;
}

// A borrowed pointer: no reference is added, so callers must not release it or use it after the
// entry is gone. A null entry gives null, which the tests assert on where the entry itself is in
// question.
IMediaParams* Params(tFXCHAINENTRY* e)
{
    return e ? e->pMediaParams : nullptr;
}

// Gives each test a new project with one audio track whose chain is empty. Indexes in the tests
// therefore count from the test's own first add, and helpers that need an entry of their own must
// not put it on this track.
class AudioFxTest : public PersistTest {
protected:
    void SetUp() override
    {
        // The base is set up before the project and torn down after it, so the project lives
        // wholly inside what the base provides.
        PersistTest::SetUp();
        project = NewEmptyProject();
        track = AddTrack(project, TRACKTYPE_AUDIO, L"Fx");
    }
    void TearDown() override
    {
        Project_Destroy(project);
        PersistTest::TearDown();
    }

    // The block of a gain entry at the gain, with the class id replaced when asked.
    std::vector<uint8_t> GainBlock(float gain, const GUID* clsid = nullptr)
    {
        // The block comes from a real save of a real entry on a second track, which leaves the
        // chain under test empty and its positions untouched.
        tTRACK* t = AddTrack(project, TRACKTYPE_AUDIO, L"scratch");
        EXPECT_EQ(NK_S_OK, TrackFx_AddByClsid(t, CLSID_NkGainPlugIn));
        // Set through the plug-in's own interface, so the gain reaches the block only if the save
        // asks the plug-in for its state.
        Params(TrackFx_GetAt(t, 0))->SetParam(0, gain);
        std::vector<uint8_t> b = SaveBlock(TrackFx_GetAt(t, 0));
        // The class id fills bytes 12 to 27, just before the name length at byte 28. Nothing else
        // changes, so the block still carries the gain's name and state under the foreign id.
        if (clsid)
            std::memcpy(b.data() + 12, clsid, 16);
        // Must go before the project is saved: the reopen test expects exactly one track in the
        // file.
        Track_Remove(project, t, 1);
        return b;
    }

    // Destroyed in TearDown. The track below goes with it and is not freed on its own.
    tPROJECT* project = nullptr;
    tTRACK* track = nullptr;
};

} // namespace

// Follows one entry from the list to sound: looked up, made, set through its parameters, then run
// on samples. The gain set in the middle is what the sample checks at the end rely on.
TEST_F(AudioFxTest, BuiltInGainIsARealPlugIn)
{
    tNKPLUGINNODE node;
    // ASSERT, because the node is not initialised here and the checks after it read what the
    // lookup filled in.
    ASSERT_EQ(0, NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &CLSID_NkGainPlugIn, &node));
    EXPECT_STREQ(L"Tovin Gain", node.szName);
    EXPECT_TRUE(node.dwFlags & NKPLUGINF_TRACKFX);
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    tFXCHAINENTRY* e = TrackFx_GetAt(track, 0);
    ASSERT_NE(nullptr, e);
    ASSERT_NE(nullptr, e->pPlugIn);
    ASSERT_NE(nullptr, Params(e));
    EXPECT_EQ(S_OK, Params(e)->SetParam(0, 2.0f));
    MP_DATA v = 0;
    EXPECT_EQ(S_OK, Params(e)->GetParam(0, &v));
    EXPECT_FLOAT_EQ(2.0f, v);
    // 5.0 lies above the gain's range, and index 1 is past its only parameter. Both refusals must
    // leave the gain at 2.0, or the samples below would not come out doubled.
    EXPECT_EQ(E_INVALIDARG, Params(e)->SetParam(0, 5.0f));
    EXPECT_EQ(E_INVALIDARG, Params(e)->SetParam(1, 1.0f));
    // Four floats for two frames of two channels, changed in place. At gain 2, 0.25 becomes 0.5
    // and -0.5 becomes -1. The 1.0 becomes 2.0, which shows that the gain does not clip at full
    // scale.
    float samples[4] = {0.25f, -0.5f, 1.0f, 0.0f};
    EXPECT_EQ(S_OK, e->pPlugIn->Process(samples, 2, 2));
    EXPECT_FLOAT_EQ(0.5f, samples[0]);
    EXPECT_FLOAT_EQ(-1.0f, samples[1]);
    EXPECT_FLOAT_EQ(2.0f, samples[2]);
}

// The shell link class could be made by COM on any Windows system, so its refusal shows that the
// list decides and not a failed creation. The second id covers the plain case of a class nobody
// lists.
TEST_F(AudioFxTest, OnlyListedClassesAreCreated)
{
    EXPECT_EQ(NK_E_PLUGINMISSING, TrackFx_AddByClsid(track, kShellLink));
    EXPECT_EQ(NK_E_PLUGINMISSING, TrackFx_AddByClsid(track, kUnknownFx));
    EXPECT_EQ(0, TrackFx_GetCount(track));
    // Starts as a non-null value, so the check below proves that a refused create clears the
    // caller's pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(NK_E_PLUGINMISSING, NkPlugIn_Create(&kShellLink, &IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);

    // A block naming a registered system class loads as missing, never created.
    std::vector<uint8_t> b = GainBlock(1.0f, &kShellLink);
    // The error code does not mean that nothing was added. The chain was empty, so the entry kept
    // for this block is found at index 0.
    EXPECT_EQ(NK_E_PLUGINMISSING, TrackFx_AppendBlock(track, b.data(), static_cast<uint32_t>(b.size()), nullptr, 0));
    EXPECT_TRUE(TrackFx_IsMissing(TrackFx_GetAt(track, 0)));
}

// Works on a full chain throughout, so both ends and the limit are reached by the same entries.
// Each step starts from the order the step before it left.
TEST_F(AudioFxTest, LimitsOrderAndBypass)
{
    for (int i = 0; i < TRACKFX_MAX; ++i)
        ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    EXPECT_FALSE(TrackFx_CanAdd(track));
    // The refused add must leave the count where it was, which the next line checks.
    EXPECT_EQ(NK_E_CHAINFULL, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    EXPECT_EQ(TRACKFX_MAX, TrackFx_GetCount(track));
    // Entries are recognised by address. A move must reorder the same objects and not copy them,
    // since others hold pointers to entries.
    tFXCHAINENTRY* first = TrackFx_GetAt(track, 0);
    tFXCHAINENTRY* last = TrackFx_GetAt(track, TRACKFX_MAX - 1);
    // Direction 1 is towards the front and 0 towards the back, so the first entry cannot go by 1
    // nor the last by 0. Asking anyway gives NK_S_FALSE and changes nothing.
    EXPECT_FALSE(TrackFx_CanMove(track, 0, 1));
    EXPECT_FALSE(TrackFx_CanMove(track, TRACKFX_MAX - 1, 0));
    EXPECT_EQ(NK_S_FALSE, TrackFx_MoveByOne(track, 0, 1));
    EXPECT_EQ(first, TrackFx_GetAt(track, 0));
    ASSERT_EQ(NK_S_OK, TrackFx_MoveByOne(track, 0, 0));
    EXPECT_EQ(first, TrackFx_GetAt(track, 1));
    // The stored position must follow the index at every move, as it is kept in the entry and not
    // worked out from the chain.
    EXPECT_EQ(1, first->nPosition);
    // Takes the last entry to the front and shifts the others back by one, so the entry called
    // first now stands at index 2.
    ASSERT_EQ(NK_S_OK, TrackFx_MoveTo(track, TRACKFX_MAX - 1, 0));
    EXPECT_EQ(last, TrackFx_GetAt(track, 0));
    EXPECT_EQ(0, last->nPosition);
    // Removes the entry that was just moved to the front. The pointer named last is dead from here
    // on and must not be used.
    ASSERT_EQ(NK_S_OK, TrackFx_Remove(project, track, 0, 0));
    EXPECT_EQ(TRACKFX_MAX - 1, TrackFx_GetCount(track));
    // An index past the chain is answered with NK_S_FALSE, a quiet no, and not with an error.
    EXPECT_EQ(NK_S_FALSE, TrackFx_Remove(project, track, 40, 0));
    // With every entry bypassed the chain has nothing active. Clearing a single bypass, at index
    // 3, is enough to turn that answer round.
    for (int i = 0; i < TrackFx_GetCount(track); ++i)
        TrackFx_SetBypass(track, i, 1);
    EXPECT_TRUE(TrackFx_IsBypassed(track, 3));
    EXPECT_FALSE(TrackFx_HasActive(track));
    TrackFx_SetBypass(track, 3, 0);
    EXPECT_TRUE(TrackFx_HasActive(track));
}

// The rows hold ids as the raw 16 bytes of a file. In the two mapped rows only the last six bytes
// change and the first ten stay, so the head of an id must come through untouched.
TEST_F(AudioFxTest, LegacyClassIdsMap)
{
    struct Row {
        uint8_t in[16];
        uint8_t out[16];
    } rows[] = {
        // a known legacy id: the product tail
        {{1, 2, 3, 4, 0x56, 0x0F, 0xD2, 0x11, 0x98, 0x87, 0x00, 0x00, 0x00, 0x8F, 0xBE, 0x7A},
         {1, 2, 3, 4, 0x56, 0x0F, 0xD2, 0x11, 0x98, 0x87, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x5B}},
        // another id with the marker: the other tail
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x00, 0x00, 0x00, 0x8F, 0xDE, 0xB6},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x00, 0xAA, 0x00, 0x6B, 0xA2, 0xBA}},
        // no marker: unchanged
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Row& r : rows) {
        // Copied as bytes and not built from fields, because the first three GUID members are
        // little-endian integers and would read in another order. The comparison takes all 16
        // bytes, so a changed head fails as well as a wrong tail.
        GUID id;
        std::memcpy(&id, r.in, 16);
        TrackFx_MapLegacyClsid(&id);
        EXPECT_EQ(0, std::memcmp(&id, r.out, 16));
    }
}

// Pins the layout of a saved block by offset, then uses the good block as the pattern from which
// each damaged one is made. A change of the layout has to be followed in the offsets here and in
// GainBlock.
TEST_F(AudioFxTest, BlockRoundTripAndDamagedBlocks)
{
    std::vector<uint8_t> b = GainBlock(0.5f);
    uint32_t n;
    // Copied out rather than read through a cast pointer, which keeps the read free of alignment
    // and aliasing rules. The field counts what follows the first eight bytes, hence size minus 8.
    std::memcpy(&n, b.data() + 4, 4);
    EXPECT_EQ(0u, b[0] | b[1] | b[2] | b[3]);
    EXPECT_EQ(b.size() - 8, n);
    uint32_t length;
    // The length counts characters without the terminator: 10 for this name. The terminator is
    // stored all the same, so 11 characters of two bytes, 22 in all, are compared.
    std::memcpy(&length, b.data() + 28, 4);
    EXPECT_EQ(10u, length);
    EXPECT_EQ(0, std::memcmp(b.data() + 32, L"Tovin Gain", 22));

    wchar_t name[64];
    // Lands at index 0, since the block was made on the scratch track. The gain of 0.5 read back
    // differs from the default of 1.0, so it can only have come from the block.
    ASSERT_EQ(NK_S_OK, TrackFx_AppendBlock(track, b.data(), static_cast<uint32_t>(b.size()), name, 64));
    EXPECT_STREQ(L"Tovin Gain", name);
    MP_DATA v = 0;
    Params(TrackFx_GetAt(track, 0))->GetParam(0, &v);
    EXPECT_FLOAT_EQ(0.5f, v);

    // A state the plug-in refuses: the entry stays with its defaults.
    std::vector<uint8_t> refused = b;
    // Spoils one byte of the plug-in's own data and leaves the sizes, id and name alone. The block
    // can then be read and the plug-in made, and only the plug-in itself can object.
    refused[refused.size() - 12] ^= 0xFF;
    // A result of its own, apart from both full success and a missing plug-in. The entry at index
    // 1 is a working gain at 1.0, not the 0.5 of the block.
    EXPECT_EQ(NKRESULT(0x4E009), TrackFx_AppendBlock(track, refused.data(), static_cast<uint32_t>(refused.size()), nullptr, 0));
    Params(TrackFx_GetAt(track, 1))->GetParam(0, &v);
    EXPECT_FLOAT_EQ(1.0f, v);

    // Damaged blocks: each kept as missing and saved back byte for byte.
    std::vector<std::vector<uint8_t>> damaged;
    // The size field still tells the old length, so it promises three bytes that are no longer
    // there.
    damaged.push_back(std::vector<uint8_t>(b.begin(), b.end() - 3));     // cut short
    damaged.push_back(b);
    // Adds to the low byte of the size only. This works while that byte stays at 215 or less; in a
    // longer block it could wrap and the claimed size would shrink.
    damaged.back()[4] += 40;                                                 // size past the block
    damaged.push_back(b);
    // The largest possible length. Doubled to bytes in 32 bits it wraps to 4294967294, so the
    // limit has to be tested without trusting such a product.
    std::memset(damaged.back().data() + 28, 0xFF, 4);                        // name longer than the block
    // Six bytes hold the first field and only half of the size.
    damaged.push_back(std::vector<uint8_t>(b.begin(), b.begin() + 6));     // no room for the head
    damaged.push_back({});                                                   // nothing at all
    // Has to stay last: the checks after the loop read the name and class id that this block
    // leaves behind.
    damaged.push_back(GainBlock(0.5f, &kUnknownFx));                         // not installed
    // Two entries stand before these, so the six blocks take indexes 2 to 7. Adding more rows must
    // keep the chain within TRACKFX_MAX.
    int32_t at = TrackFx_GetCount(track);
    for (const auto& d : damaged) {
        EXPECT_EQ(NK_E_PLUGINMISSING, TrackFx_AppendBlock(track, d.data(), static_cast<uint32_t>(d.size()), name, 64));
        tFXCHAINENTRY* e = TrackFx_GetAt(track, at++);
        ASSERT_NE(nullptr, e);
        EXPECT_TRUE(TrackFx_IsMissing(e));
        // Compares whole blocks, the empty one included. What could not be understood must not be
        // repaired, padded or dropped on the way out.
        EXPECT_EQ(d, SaveBlock(e));
    }
    EXPECT_STREQ(L"Tovin Gain", name) << "a missing plug-in keeps the name its block names";
    EXPECT_EQ(0, std::memcmp(&TrackFx_GetAt(track, at - 1)->clsid, &kUnknownFx, 16));
}

// The missing entry sits between two working ones, so a block read too far or too short would show
// in the entry after it, and a dropped one in the count.
TEST_F(AudioFxTest, MissingPlugInSurvivesSaveAndReopen)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    Params(TrackFx_GetAt(track, 0))->SetParam(0, 0.25f);
    std::vector<uint8_t> missing = GainBlock(3.0f, &kUnknownFx);
    ASSERT_EQ(NK_E_PLUGINMISSING, TrackFx_AppendBlock(track, missing.data(), static_cast<uint32_t>(missing.size()), nullptr, 0));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    TrackFx_SetBypass(track, 2, 1);

    // The first file is written from the chain built here, the second from what was read out of
    // the first. A loss that only shows in the second generation is caught that way.
    std::wstring first = dir.Path(L"fx1.veg"), second = dir.Path(L"fx2.veg");
    ASSERT_EQ(NK_S_OK, Save(project, first));
    // The order matters: the second file does not exist until the first pass has written it.
    for (const std::wstring& path : {first, second}) {
        tPROJECT* reopened = nullptr;
        // Any success code is accepted here, not NK_S_OK alone. The code is printed in hex if the
        // load fails.
        NKRESULT hr = Load(path, &reopened);
        EXPECT_TRUE(NK_SUCCEEDED(hr)) << std::hex << hr;
        ASSERT_NE(nullptr, reopened);
        ASSERT_EQ(1, reopened->pTracks->nCount);
        tTRACK* t = static_cast<tTRACK**>(reopened->pTracks->pItems)[0];
        ASSERT_EQ(3, TrackFx_GetCount(t));
        MP_DATA v = 0;
        ASSERT_NE(nullptr, Params(TrackFx_GetAt(t, 0)));
        Params(TrackFx_GetAt(t, 0))->GetParam(0, &v);
        EXPECT_FLOAT_EQ(0.25f, v);
        tFXCHAINENTRY* gone = TrackFx_GetAt(t, 1);
        EXPECT_TRUE(TrackFx_IsMissing(gone));
        EXPECT_EQ(0, std::memcmp(&gone->clsid, &kUnknownFx, 16));
        EXPECT_EQ(missing, SaveBlock(gone)) << "kept as it was read";
        EXPECT_TRUE(TrackFx_IsBypassed(t, 2));
        EXPECT_FALSE(TrackFx_IsMissing(TrackFx_GetAt(t, 2)));
        // Saved after the checks and before the project is destroyed, on the first pass only.
        if (path == first) {
            EXPECT_EQ(NK_S_OK, Save(reopened, second));
        }
        Project_Destroy(reopened);
    }
}

// Traces a parameter from the track's set to a plug-in: index 3 picks the envelope of kind
// ENVKIND_PLUGIN_FIRST + 3, and that envelope names the entry and its parameter. Two equal gains
// are in the chain, so a wrong entry would show.
TEST_F(AudioFxTest, PlugInParametersAreReadAndSetOnThePlugIn)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    // Lowest value, highest value, and 1.0, the gain of an untouched plug-in.
    const float range[3] = {0.0f, 4.0f, 1.0f};
    // The envelope of parameter set index 3 drives parameter 0 of the second entry.
    {
        // The braces end the lock as soon as the envelope is in, before the set is read and
        // written.
        CProjectLock lock(project, 1);
        ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, &track->envelopes, ENVKIND_PLUGIN_FIRST + 3,
                                                                0, range, 1, CLSID_NkGainPlugIn, 1.0f)));
    }
    CParamSet* set = track->pParamSet;
    EXPECT_FLOAT_EQ(1.0f, set->GetValue(PARAM_PLUGIN, 3));
    // Cleared because the steps above may have left change bits behind. What is set afterwards
    // comes from SetValue.
    project->nOwnChanges = 0;
    EXPECT_EQ(0, set->SetValue(PARAM_PLUGIN, 3, 0, 2.5f)) << "the chain reports the change, not the set";
    EXPECT_TRUE(project->nOwnChanges & PARAMCHG_PLUGIN);
    EXPECT_FLOAT_EQ(2.5f, set->GetValue(PARAM_PLUGIN, 3));
    MP_DATA v = 0;
    Params(TrackFx_GetAt(track, 1))->GetParam(0, &v);
    EXPECT_FLOAT_EQ(2.5f, v);
    Params(TrackFx_GetAt(track, 0))->GetParam(0, &v);
    EXPECT_FLOAT_EQ(1.0f, v) << "the other entry is untouched";
    // Index 4 has no envelope to lead it to a plug-in, so reading gives 0 and writing reports no
    // change.
    EXPECT_FLOAT_EQ(0.0f, set->GetValue(PARAM_PLUGIN, 4)) << "no envelope: nothing to read";
    EXPECT_EQ(0, set->SetValue(PARAM_PLUGIN, 4, 0, 2.0f));
}

// States are looked up by position in the chain. The test swaps two plug-ins with different
// parameter counts, three and one, so a state left at its old position is easily told.
TEST_F(AudioFxTest, EachEntryKeepsAnAutomationStateForItsPosition)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkEqPlugIn));
    const float range[3] = {-24.0f, 24.0f, 0.0f};
    {
        CProjectLock lock(project, 1);
        ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, &track->envelopes, ENVKIND_PLUGIN_FIRST,
                                                                2, range, 1, CLSID_NkEqPlugIn, 0.0f)));
    }
    // Moving the EQ to the front makes its state again for its new position.
    ASSERT_EQ(NK_S_OK, TrackFx_MoveTo(track, 1, 0));
    tFXAUTOMATION* eq = FxAutomation_FindTrackState(track, 0);
    tFXAUTOMATION* gain = FxAutomation_FindTrackState(track, 1);
    ASSERT_NE(nullptr, eq);
    ASSERT_NE(nullptr, gain);
    // The state knows its new index, while the envelope still carries the old one until it is
    // changed below.
    EXPECT_EQ(0, eq->nEffectIndex);
    EXPECT_TRUE(IsEqualGUID(CLSID_NkEqPlugIn, eq->clsid));
    ASSERT_EQ(3u, eq->params.size());
    EXPECT_STREQ(L"High", eq->params[2].info.szLabel);
    EXPECT_STREQ(L"dB", eq->params[2].info.szUnitText);
    EXPECT_EQ(-24.0f, eq->params[2].info.mpdMinValue);
    ASSERT_EQ(1u, gain->params.size());
    // The envelope names position 1 still (its follow is the chain window's): the gain's record
    // does not take it, being of another parameter.
    EXPECT_EQ(-1, gain->params[0].nEnvelopeHint);
    {
        CProjectLock lock(project, 1);
        // Points the envelope at the EQ's new position by hand. From here the lookup for parameter
        // 2 can match it.
        EnvelopeSet_Find(&track->envelopes, ENVKIND_PLUGIN_FIRST)->nEffectId = 0;
    }
    // A successful lookup leaves the envelope's index, here 0, in the hint, where -1 means that
    // none is known.
    EXPECT_NE(nullptr, FxAutomation_FindEnvelope(eq, 2, &track->envelopes));
    EXPECT_EQ(0, eq->params[2].nEnvelopeHint);
    // The EQ's parameters are 0 to 2, so 3 is the first index past them. The same holds for
    // position 2 in a chain of two.
    EXPECT_EQ(nullptr, FxAutomation_FindEnvelope(eq, 3, &track->envelopes)) << "no such parameter";
    EXPECT_EQ(nullptr, FxAutomation_FindTrackState(track, 2));
}

// Runs as one story on one chain: replace the first plug-in, lose the second, insert a third in
// front, then step through its presets. Later indexes depend on the earlier steps.
TEST_F(AudioFxTest, ReplacingAndInsertingMadeObjectsKeepTheChainBound)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    tFXCHAINENTRY* first = TrackFx_GetAt(track, 0);
    EXPECT_TRUE(TrackFx_IsAutomatable(first)) << "both parameter interfaces are bound";
    // Set so that the replacement has something to clear.
    ASSERT_EQ(NK_S_OK, TrackFx_SetBypass(track, 0, 1));

    // Another plug-in on the entry: bypass and preset cleared, its interfaces bound again.
    ASSERT_EQ(NK_S_OK, TrackFx_ReplaceEntry(project, track, 0, CLSID_NkGainPlugIn, 1, 1));
    // The entry object survives and only its plug-in is exchanged, so pointers to the entry stay
    // good.
    EXPECT_EQ(first, TrackFx_GetAt(track, 0));
    EXPECT_FALSE(TrackFx_IsBypassed(track, 0));
    EXPECT_TRUE(TrackFx_IsAutomatable(first));
    EXPECT_EQ(0, TrackFx_GetPresetIndex(track, 0));
    // The chain has two entries, so index 2 names none and gives -1, which no preset has.
    EXPECT_EQ(-1, TrackFx_GetPresetIndex(track, 2));
    // A class the lists do not hold leaves the entry without a plug-in, kept as missing.
    EXPECT_EQ(NK_E_PLUGINMISSING, TrackFx_ReplaceEntry(project, track, 1, kShellLink, 0, 0));
    EXPECT_TRUE(TrackFx_IsMissing(TrackFx_GetAt(track, 1)));
    EXPECT_FALSE(TrackFx_IsAutomatable(TrackFx_GetAt(track, 1)));
    EXPECT_EQ(NK_S_FALSE, TrackFx_ReplaceEntry(project, track, 5, CLSID_NkGainPlugIn, 0, 0));

    // An object the chooser made goes in where it is put, bypassed as asked.
    void* made = nullptr;
    // The create hands its reference to this test, which gives it back with the Release further
    // down.
    ASSERT_EQ(NK_S_OK, NkPlugIn_Create(&CLSID_NkGainPlugIn, &IID_INkTrackPlugIn, &made));
    IUnknown* object = static_cast<IUnknown*>(made);
    // The 1 asks for bypass and the 0 after it for the front. The old first entry moves to index 1
    // and the missing one to index 2, where the preset rows look for it.
    ASSERT_EQ(NK_S_OK, TrackFx_InsertInstance(project, track, object, CLSID_NkGainPlugIn, 1, 0, 0));
    ASSERT_EQ(3, TrackFx_GetCount(track));
    tFXCHAINENTRY* inserted = TrackFx_GetAt(track, 0);
    EXPECT_EQ(0, inserted->nPosition);
    EXPECT_EQ(1, first->nPosition);
    EXPECT_TRUE(TrackFx_IsBypassed(track, 0));
    EXPECT_TRUE(TrackFx_IsAutomatable(inserted));
    INkTrackPlugIn* maker = nullptr;
    // The interface comes with a reference of its own, released below. The null check keeps a
    // failed expectation from ending in a crash.
    EXPECT_EQ(NK_S_OK, TrackFx_GetMakerInterface(object, &maker));
    if (maker)
        maker->Release();
    // An object of a class the lists do not hold is refused.
    EXPECT_EQ(NK_S_FALSE, TrackFx_InsertInstance(project, track, object, kShellLink, 0, -1, 0));
    EXPECT_EQ(3, TrackFx_GetCount(track));
    // Gives up the creator's reference. The chain has to hold its own, as the inserted plug-in is
    // used down to the end of the test.
    object->Release();
    // The gain's own presets are reached through the entry's preset wrapper.
    IUnknown* wrapper = nullptr;
    ASSERT_EQ(NK_S_OK, TrackFx_GetPlugIn(track, 0, &wrapper));
    ASSERT_NE(nullptr, wrapper);
    wrapper->Release();
    EXPECT_EQ(0, TrackFx_GetPresetIndex(track, 0));
    // The rows run in order on the same plug-in and each starts from the preset the row before it
    // left. The second row asks for preset 1 again and gets NK_S_FALSE only because the first
    // selected it. Index is the entry asked; shown and gain are read from entry 0 each time.
    struct {
        const char* name;
        int32_t index, preset;
        NKRESULT result;
        int32_t shown;
        float gain;
    } const presets[] = {
        {"-6 dB", 0, 1, NK_S_OK, 1, 0.5f},
        {"the preset shown already", 0, 1, NK_S_FALSE, 1, 0.5f},
        {"past the presets", 0, 9, NK_S_FALSE, 1, 0.5f},
        {"a negative index", 0, -1, NK_S_FALSE, 1, 0.5f},
        {"silence", 0, 3, NK_S_OK, 3, 0.0f},
        {"back to the default", 0, 0, NK_S_OK, 0, 1.0f},
        {"a missing plug-in has none", 2, 1, NK_S_FALSE, 0, 1.0f},
    };
    for (const auto& c : presets) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, TrackFx_SelectPreset(project, track, c.index, c.preset, 1, 1));
        EXPECT_EQ(c.shown, TrackFx_GetPresetIndex(track, 0));
        // Starts at a value no row expects, so a read that fills in nothing cannot pass. The
        // comparison is exact: the -6 dB preset is the factor 0.5 itself, not 0.5012.
        float gain = -1.0f;
        inserted->pPlugIn->GetParamValue(0, &gain);
        EXPECT_EQ(c.gain, gain);
    }
    // A missing entry has no object to wrap, which is an error here and not a quiet NK_S_FALSE.
    EXPECT_EQ(E_NOINTERFACE, TrackFx_GetPlugIn(track, 2, &wrapper));
}

namespace {

// An interface whose release faults, standing in for a plug-in that crashes when let go.
class CFaultingRelease : public IUnknown {
public:
    // Offers no other interface, so code holding this pointer can do little with it but let it go.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // The write goes through a null pointer and raises an access violation. Without volatile it
    // could be optimised away, and Release would simply return.
    ULONG STDMETHODCALLTYPE Release() override
    {
        *static_cast<volatile int*>(m_nowhere) = 1;
        return 1;
    }
    void* m_nowhere = nullptr;
};

// Holds copies of what the hook was told, since the checks run after the remove has returned and
// the pointers passed in need not last that long.
struct tFAULTSEEN {
    std::wstring context;
    GUID clsid;
    uint32_t code;
    int count;
};
// Global, because a lambda used as a plain function pointer cannot capture anything of the test.
tFAULTSEEN g_fault;

} // namespace

TEST_F(AudioFxTest, APlugInThatCrashesWhenRemovedIsReportedAndTheRemoveCompletes)
{
    // Cleared first, so a repeated run in the same process starts counting from zero.
    g_fault = tFAULTSEEN{};
    tMODELHOOKS hooks = {};
    hooks.pfnReportPlugInFault = [](const wchar_t* context, const GUID* clsid, uint32_t code) {
        g_fault.context = context;
        g_fault.clsid = *clsid;
        g_fault.code = code;
        ++g_fault.count;
    };
    Model_SetHooks(&hooks);
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    // Static, as its reference count means nothing and no release would ever free it.
    static CFaultingRelease faulting;
    tFXCHAINENTRY* e = TrackFx_GetAt(track, 0);
    // The real interface is taken out of the entry together with the entry's reference to it. The
    // test owns that reference now and releases it at the end.
    IUnknown* info = e->pMediaParamInfo;
    e->pMediaParamInfo = &faulting;
    // The remove must go on past the fault: it reports success, and the second entry closes up to
    // position 0.
    EXPECT_EQ(NK_S_OK, TrackFx_Remove(project, track, 0, 0));
    // Unhooked before the checks, so nothing after this test reports into its record.
    Model_SetHooks(nullptr);
    // Exactly one report: the other interfaces of the entry are released without a fault.
    EXPECT_EQ(1, g_fault.count);
    EXPECT_EQ(L"TrackFx", g_fault.context);
    EXPECT_TRUE(IsEqualGUID(CLSID_NkGainPlugIn, g_fault.clsid));
    EXPECT_EQ(static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION), g_fault.code);
    ASSERT_EQ(1, TrackFx_GetCount(track));
    EXPECT_EQ(0, TrackFx_GetAt(track, 0)->nPosition);
    info->Release();
}

// ---- Effect automation handed to plug-ins as timed segments ----

#include "model/envelope.h"
#include "persist/undo_buffer.h"
#include "segment_plugin.h"

namespace {

constexpr int64_t kMs = 10000;   // 100-ns units

// Feeds a plug-in directly, without putting it in the track's chain. The order is Envelope, then
// Bind, then Feed, since Bind is given the envelopes when it builds the state.
class FxSegmentTest : public AudioFxTest {
protected:
    // An envelope on the plug-in's parameter: (time, value, curve) points after the one at 0.
    tENVELOPE* Envelope(float first, int32_t firstCurve, std::initializer_list<tNKENVELOPE_PT> points)
    {
        // The envelope runs from 0 to 10, which is also the limit the window test runs into.
        const float range[3] = {0.0f, 10.0f, 1.0f};
        CProjectLock lock(project, 1);
        // Tied to position 0 and parameter 0. The class id is never made into an object here; it
        // only fills the envelope's record.
        EXPECT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, &track->envelopes, ENVKIND_PLUGIN_FIRST, 0,
                                                                range, 0, kUnknownFx, first)));
        tENVELOPE* e = EnvelopeSet_Find(&track->envelopes, ENVKIND_PLUGIN_FIRST);
        EXPECT_NE(nullptr, e);
        (void)Envelope_SetPointValueAndCurve(e, 0, first, firstCurve);
        // Each point goes in with its time and value, and the second call gives it its curve,
        // which the insert is not handed.
        for (const tNKENVELOPE_PT& p : points) {
            (void)Envelope_InsertPoint(&track->envelopes, e, p.nTime, p.fValue, 0);
            (void)Envelope_SetPointValueAndCurve(e, p.nTime, p.fValue, p.nCurve);
        }
        Envelope_Publish(e);
        return e;
    }
    // Tests compare this with an earlier count, so steps recorded before do not matter.
    int32_t UndoCount()
    {
        return static_cast<int32_t>(UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project))));
    }
    void Bind(CSegmentPlugIn* plugIn)
    {
        // A failed ASSERT here leaves only Bind and not the test that called it. Binding again
        // rebuilds the same state for another plug-in.
        ASSERT_EQ(NK_S_OK, FxAutomation_BuildParams(&state, 0, static_cast<IMediaParams*>(plugIn), &track->envelopes));
    }
    tFXAUTOMATION state;
};

tNKENVELOPE_PT Pt(int64_t t, float v, int32_t curve)
{
    tNKENVELOPE_PT p = {};
    p.nTime = t;
    p.fValue = v;
    p.nCurve = curve;
    return p;
}

// Each curve type is a single bit, so together they form the mask of curves a plug-in says it can
// follow.
const DWORD kAllCurves = MP_CURVE_JUMP | MP_CURVE_LINEAR | MP_CURVE_SQUARE | MP_CURVE_INVSQUARE | MP_CURVE_SINE;

} // namespace

// Time advances in 10 ms blocks while the envelope has one slope of 500 ms. Segments are therefore
// far longer than blocks, and most blocks have nothing to hand out.
TEST_F(FxSegmentTest, SegmentsFollowThePointsAheadOfTimeAndABlockFedTwiceHandsOutNothing)
{
    CSegmentPlugIn plugIn(MPT_FLOAT, kAllCurves);
    Envelope(1.0f, ENVCURVE_LINEAR, {Pt(500 * kMs, 3.0f, ENVCURVE_LINEAR)});
    Bind(&plugIn);
    // Playback starts at 2 s: plug-in time 0 is there, and the segment under it is handed out whole.
    ASSERT_EQ(NK_S_OK, FxAutomation_Feed(&state, &plugIn, &track->envelopes, 0, 10 * kMs, 1));
    // The block covers 10 ms, yet the segment runs to the point at 500 ms and is not cut at the
    // block's end.
    ASSERT_EQ(1u, plugIn.segments.size());
    EXPECT_EQ(0, plugIn.segments[0].rtStart);
    EXPECT_EQ(500 * kMs, plugIn.segments[0].rtEnd);
    EXPECT_EQ(MP_CURVE_LINEAR, plugIn.segments[0].iCurve);
    EXPECT_FLOAT_EQ(1.0f, plugIn.segments[0].valStart);
    EXPECT_FLOAT_EQ(3.0f, plugIn.segments[0].valEnd);
    (void)FxAutomation_Feed(&state, &plugIn, &track->envelopes, 10 * kMs, 10 * kMs, 0);
    EXPECT_EQ(1u, plugIn.segments.size()) << "what was handed out still holds";
    // Near the point the next segment goes out: the last point holds to the end of time.
    for (int64_t t = 20 * kMs; t < 460 * kMs; t += 10 * kMs)
        (void)FxAutomation_Feed(&state, &plugIn, &track->envelopes, t, 10 * kMs, 0);
    // The last block fed starts at 450 ms and ends at 460 ms, so the second segment went out at
    // least 40 ms before it begins.
    ASSERT_EQ(2u, plugIn.segments.size());
    EXPECT_EQ(500 * kMs, plugIn.segments[1].rtStart);
    // Past 1000 seconds, far beyond anything fed here.
    EXPECT_GT(plugIn.segments[1].rtEnd, 1000000 * kMs);
    EXPECT_FLOAT_EQ(3.0f, plugIn.segments[1].valEnd);
    // Steady playback withdraws nothing and sets no single values: segments alone carry the
    // automation.
    EXPECT_TRUE(plugIn.flushes.empty());
    EXPECT_EQ(0, plugIn.sets);
}

TEST_F(FxSegmentTest, AStripThatDoesNotReadItsAutomationHandsOutNoSegments)
{
    CSegmentPlugIn plugIn(MPT_FLOAT, kAllCurves);
    Envelope(1.0f, ENVCURVE_LINEAR, {Pt(500 * kMs, 3.0f, ENVCURVE_LINEAR)});
    Bind(&plugIn);
    CParamSet* modes = track->pParamSet;
    ASSERT_NE(nullptr, modes);
    // Automation off: the plug-in keeps its set value, as a value-taking plug-in does.
    modes->SetAutomationState(AUTOSTATE_OFF);
    // NK_S_OK, although nothing goes out. NK_S_FALSE would tell the caller to set values block by
    // block, which must not happen with automation off.
    EXPECT_EQ(NK_S_OK, FxAutomation_Feed(&state, &plugIn, &track->envelopes, 0, 10 * kMs, 1, modes));
    EXPECT_TRUE(plugIn.segments.empty());
    // Read again: the segments go out at the next block, though the last feed reached past it.
    modes->SetAutomationState(AUTOSTATE_READ);
    (void)FxAutomation_Feed(&state, &plugIn, &track->envelopes, 10 * kMs, 10 * kMs, 0, modes);
    // The feed before this was not a restart, so it is the changed automation state that brings
    // the segments out.
    ASSERT_FALSE(plugIn.segments.empty());
    EXPECT_FLOAT_EQ(3.0f, plugIn.segments.back().valEnd);
}

// Smooth and sharp have no single counterpart among the plug-in curves and are made of two halves.
// The others map one to one.
TEST_F(FxSegmentTest, CurvesMapToTheirSegmentsAndSmoothPointsSplitInTwo)
{
    struct {
        int32_t curve;
        std::vector<MP_CURVE_TYPE> want;
    } const rows[] = {
        {ENVCURVE_LINEAR, {MP_CURVE_LINEAR}}, {ENVCURVE_FAST, {MP_CURVE_INVSQUARE}},
        {ENVCURVE_SLOW, {MP_CURVE_SQUARE}},   {ENVCURVE_HOLD, {MP_CURVE_JUMP}},
        {ENVCURVE_SMOOTH, {MP_CURVE_SQUARE, MP_CURVE_INVSQUARE}},
        {ENVCURVE_SHARP, {MP_CURVE_INVSQUARE, MP_CURVE_SQUARE}},
    };
    // Each row gets a new envelope, a new plug-in with no segments yet, and a state bound afresh.
    for (const auto& r : rows) {
        {
            // The braces release the lock before Envelope takes its own. The first row has nothing
            // to remove, so the result is ignored.
            CProjectLock lock(project, 1);
            (void)EnvelopeSet_RemoveKind(&track->envelopes, track->pParamSet, ENVKIND_PLUGIN_FIRST);
        }
        CSegmentPlugIn plugIn(MPT_FLOAT, kAllCurves);
        // The second point lies at 10 units, one microsecond in, so the whole curve falls inside
        // the first block.
        Envelope(2.0f, r.curve, {Pt(10, 4.0f, ENVCURVE_LINEAR)});
        Bind(&plugIn);
        (void)FxAutomation_Feed(&state, &plugIn, &track->envelopes, 0, 10 * kMs, 1);
        // One more than the curve needs, for the last point holding its value. A linear row gives
        // 2 segments, a smooth one 3.
        ASSERT_EQ(r.want.size() + 1, plugIn.segments.size()) << r.curve;
        for (size_t i = 0; i < r.want.size(); ++i)
            EXPECT_EQ(r.want[i], plugIn.segments[i].iCurve) << r.curve << " segment " << i;
        if (r.want.size() == 2) {
            EXPECT_EQ(5, plugIn.segments[0].rtEnd) << "split halfway";
            EXPECT_EQ(5, plugIn.segments[1].rtStart);
        }
        if (r.curve == ENVCURVE_HOLD) {
            EXPECT_FLOAT_EQ(2.0f, plugIn.segments[0].valEnd) << "a hold keeps its value to the next point";
        }
        EXPECT_EQ(10, plugIn.segments[r.want.size()].rtStart);
    }
}

TEST_F(FxSegmentTest, AJumpOnlyFloatGetsTheValueAtEachBlockAndAPlugInThatRefusesGetsValues)
{
    // This plug-in can follow jumps only, so a slope cannot be handed to it as a segment and is
    // sampled at each block instead.
    CSegmentPlugIn jumps(MPT_FLOAT, MP_CAPS_CURVE_JUMP);
    Envelope(0.0f, ENVCURVE_LINEAR, {Pt(100 * kMs, 10.0f, ENVCURVE_LINEAR)});
    Bind(&jumps);
    (void)FxAutomation_Feed(&state, &jumps, &track->envelopes, 0, 10 * kMs, 1);
    (void)FxAutomation_Feed(&state, &jumps, &track->envelopes, 50 * kMs, 10 * kMs, 0);
    // One segment for each of the two blocks. At 50 ms of a rise from 0 to 10 over 100 ms the
    // value is 5.
    ASSERT_EQ(2u, jumps.segments.size());
    EXPECT_EQ(MP_CURVE_JUMP, jumps.segments[1].iCurve);
    EXPECT_NEAR(5.0f, jumps.segments[1].valStart, 1e-4) << "the value at the block's start";
    EXPECT_EQ(jumps.segments[1].rtStart, jumps.segments[1].rtEnd);

    CSegmentPlugIn refuses(MPT_FLOAT, kAllCurves, CSegmentPlugIn::kRefuses);
    Bind(&refuses);
    // The refusal is remembered in the state, so the second feed answers the same way. Binding
    // again is what gives the state to a new plug-in.
    EXPECT_EQ(NK_S_FALSE, FxAutomation_Feed(&state, &refuses, &track->envelopes, 0, 10 * kMs, 1));
    EXPECT_EQ(1, state.bNoSegments) << "its values are set per block instead";
    EXPECT_EQ(NK_S_FALSE, FxAutomation_Feed(&state, &refuses, &track->envelopes, 10 * kMs, 10 * kMs, 0));
}

// Plug-in time starts at 0 with the first block, at 2980 ms of project time, and must never run
// backwards even when the project jumps back.
TEST_F(FxSegmentTest, ARemovedEnvelopeWithdrawsItsSegmentsAndALoopsWrapKeepsPluginTimeRunning)
{
    CSegmentPlugIn plugIn(MPT_FLOAT, kAllCurves);
    Envelope(1.0f, ENVCURVE_LINEAR, {Pt(3000 * kMs, 2.0f, ENVCURVE_LINEAR)});
    Bind(&plugIn);
    // A loop from 1 s to 3 s: the block after the wrap starts at 1 s again.
    (void)FxAutomation_Feed(&state, &plugIn, &track->envelopes, 2980 * kMs, 10 * kMs, 1);
    (void)FxAutomation_Feed(&state, &plugIn, &track->envelopes, 2990 * kMs, 10 * kMs, 0);
    const size_t before = plugIn.segments.size();
    (void)FxAutomation_Feed(&state, &plugIn, &track->envelopes, 1000 * kMs, 10 * kMs, 0);
    ASSERT_GT(plugIn.segments.size(), before);
    EXPECT_FALSE(plugIn.flushes.empty()) << "what was handed out for the old times is withdrawn";
    // Two blocks of 10 ms have passed, so 1000 ms on the project is 20 ms for the plug-in: 20 -
    // 1000 = -980. The point at 3000 ms then falls at 3000 - 980 = 2020 ms.
    EXPECT_EQ(-980 * kMs, state.nTimeOffset) << "plug-in time runs on from 20 ms";
    EXPECT_EQ(2020 * kMs, plugIn.segments.back().rtEnd);
    // The envelope goes: the next block takes back what it had handed out.
    plugIn.flushes.clear();
    {
        // Removed under the lock and without telling the plug-in. Only the next feed can notice
        // that its segments have lost their envelope.
        CProjectLock lock(project, 1);
        ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_RemoveKind(&track->envelopes, track->pParamSet, ENVKIND_PLUGIN_FIRST)));
    }
    (void)FxAutomation_Feed(&state, &plugIn, &track->envelopes, 1010 * kMs, 10 * kMs, 0);
    ASSERT_EQ(1u, plugIn.flushes.size());
    EXPECT_EQ(0u, plugIn.flushes[0].param);
}

TEST_F(FxSegmentTest, MovingAControlInThePlugInsWindowWritesItsEnvelopeWithOneUndoStepACapture)
{
    CSegmentPlugIn plugIn(MPT_FLOAT, kAllCurves);
    // Has to come before the registration, which looks for the window.
    plugIn.OfferWindow();
    tENVELOPE* env = Envelope(1.0f, ENVCURVE_LINEAR, {});
    Bind(&plugIn);
    // The count covers more than this test's state, so it is compared with itself at the end and
    // not with zero.
    const int32_t live = FxAutomation_GetUiCount();
    ASSERT_EQ(NK_S_OK, FxAutomation_RegisterUi(&state, static_cast<IMediaParams*>(&plugIn), track));
    // A second registration is turned down without an error, so one unregister is enough.
    EXPECT_EQ(NK_S_FALSE, FxAutomation_RegisterUi(&state, static_cast<IMediaParams*>(&plugIn), track));
    ASSERT_NE(nullptr, plugIn.window);
    void* other = nullptr;
    // Checks the COM rules for the callback: an unknown interface clears the pointer, and a null
    // pointer is an error and not a crash.
    EXPECT_EQ(E_NOINTERFACE, plugIn.window->QueryInterface(IID_IClassFactory, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(E_POINTER, plugIn.window->QueryInterface(IID_IUnknown, nullptr));
    const int32_t steps = UndoCount();
    DWORD param = 0;
    // The second value lies above the envelope's range of 0 to 10 and has to be held at 10.
    MP_DATA values[2] = {4.0f, 20.0f};
    ASSERT_EQ(S_OK, plugIn.window->ParamsBeginCapture(1, &param));
    ASSERT_EQ(S_OK, plugIn.window->ParamsChanged(1, &param, &values[0]));
    ASSERT_EQ(S_OK, plugIn.window->ParamsChanged(1, &param, &values[1]));
    ASSERT_EQ(S_OK, plugIn.window->ParamsEndCapture(1, &param));
    EXPECT_EQ(steps + 1, UndoCount()) << "two changes of one capture are one step";
    EXPECT_FLOAT_EQ(10.0f, static_cast<float>(Envelope_GetValueAt(env, 0, -1))) << "held at the envelope's top";
    // This capture is left open, so the unregister below also has to cope with one that never
    // ended.
    ASSERT_EQ(S_OK, plugIn.window->ParamsBeginCapture(1, &param));
    ASSERT_EQ(S_OK, plugIn.window->ParamsChanged(1, &param, &values[0]));
    EXPECT_EQ(steps + 2, UndoCount()) << "a new capture, a new step";
    // Suspended, reports are taken and ignored.
    FxAutomation_SetUiSuspended(&state, 1);
    // Differs from the 4.0 in the envelope, so a report that slipped through would show. The
    // plug-in still gets S_OK and sees no failure.
    MP_DATA low = 2.0f;
    ASSERT_EQ(S_OK, plugIn.window->ParamsChanged(1, &param, &low));
    EXPECT_FLOAT_EQ(4.0f, static_cast<float>(Envelope_GetValueAt(env, 0, -1)));
    // Must come before the plug-in goes out of scope, while its callback can still be taken back.
    FxAutomation_UnregisterUi(&state, static_cast<IMediaParams*>(&plugIn));
    EXPECT_EQ(nullptr, plugIn.window) << "the plug-in was handed a null callback";
    EXPECT_EQ(live, FxAutomation_GetUiCount());
}
