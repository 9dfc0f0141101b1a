// The project's routing in the kernel mixer: the rebuild's table of cases, the project's strip
// lists (order, names, records kept through reloads), and the strip setters and routing changes of
// the model reaching the engine's strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/bus/bus_engine.h"
#include "audio/bus/bus_out.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strip_state.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/fx_automation.h"
#include "model/param_set.h"
#include "model/project_lock.h"
#include "model/project.h"
#include "model/strip_data.h"
#include "model/surround_envelopes.h"
#include "model/track.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "nkengine.h"
#include "nkplugin.h"
#include "../persist/segment_plugin.h"

namespace {

// The records' Notify appends here. Tests clear it just before the step they look at, so that an
// earlier note with the same code cannot pass for a new one.
std::vector<std::pair<int32_t, int32_t>> g_notes;   // (record kind, code)
// Lets a test see that a record went without touching the record itself, which may be freed by
// then.
int g_destroyed;

// Asks whether the note came at all; neither its place in the order nor how often it came matters.
bool Noted(int32_t kind, int32_t code)
{
    return std::find(g_notes.begin(), g_notes.end(), std::make_pair(kind, code)) != g_notes.end();
}

// A record that does nothing but log what its strip tells it. Tests make it with new and attach
// it; from then on the strip side ends it through Destroy, so the tests do not delete it.
class CNoteRecord : public CStripData {
public:
    explicit CNoteRecord(int32_t kind) : CStripData(kind) {}
    void Notify(int32_t code) override { g_notes.push_back({m_nKind, code}); }
    void Destroy(int freeIt) override
    {
        // Counted before the base runs, because the base call may free this object.
        ++g_destroyed;
        CStripData::Destroy(freeIt);
    }
};

// Gives each test a fresh project over the kernel mixer. The mixer outlives a single test, so both
// SetUp and TearDown bring it back to no buses and a stereo master.
class BusEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests write to the global preferences, so they start from the defaults each time, and
        // before Project_Create, so that the project is made under them.
        g_Prefs = g_DefaultPrefs;
        g_Prefs.defaultBusCount = 0;
        g_notes.clear();
        g_destroyed = 0;
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        mixer->SetBusCount(0, 0);
        mixer->SetMasterMode(NKMIXER_STEREO, 2);
        ASSERT_EQ(NK_S_OK, AudioEngine_Init());
        BusEngine_ForgetPushed();
        project = Project_Create();
        ASSERT_TRUE(project);
    }
    void TearDown() override
    {
        // Nothing may find the project through the global while it is being destroyed.
        g_CurrentProject = nullptr;
        Project_Destroy(project);
        AudioEngine_Shutdown();
        mixer->CloseDevice();
        mixer->SetBusCount(0, 0);
        mixer->SetMasterMode(NKMIXER_STEREO, 2);
        mixer->Release();
    }
    // Makes the project current with a block of this many buses and effects.
    void Switch(int32_t buses, int32_t effects)
    {
        // The counts go into the block before the switch, because the switch builds the engine's
        // strips from the block. The second argument of the switch is the project that was current
        // before; null means there was none to leave.
        project->audio.nBusCount = buses;
        project->audio.nFxCount = effects;
        g_CurrentProject = project;
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    }
    // Engine indexes of buses start at 0 while the model's start at 1: bus 2 of the model is
    // Engine(NKSTRIP_BUS, 1). The strip comes with a reference that the caller releases.
    INKMixerStrip* Engine(int32_t kind, int32_t index)
    {
        INKMixerStrip* s = nullptr;
        return SUCCEEDED(mixer->FindStrip(&s, kind, index)) ? s : nullptr;
    }
    int32_t EngineOutput(int32_t kind, int32_t index, uint32_t mask = 3)
    {
        INKMixerStrip* s = Engine(kind, index);
        // A value that no test expects as a route, so a missing strip or an unanswered call fails
        // the comparison instead of passing as route 0.
        int32_t r = 0x7777;
        if (s) {
            s->GetOutput(mask, &r);
            s->Release();
        }
        return r;
    }
    tPROJECT* project = nullptr;
    INKMixer* mixer = nullptr;
};

TEST_F(BusEngineTest, TheStripListReadsPreviewMasterBusesEffectsNumberedAndNamed)
{
    // Preview, master, three buses and two effects make the seven strips expected below.
    Switch(3, 2);
    EXPECT_EQ(3, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(2, mixer->GetStripCount(NKSTRIP_ASSIGNFX));
    ASSERT_EQ(7, BusModel_GetStripCount(project));
    const int32_t kinds[7] = {STRIPKIND_PREVIEW, STRIPKIND_MASTER, STRIPKIND_BUS, STRIPKIND_BUS,
                              STRIPKIND_BUS, STRIPKIND_FX, STRIPKIND_FX};
    // The preview has -1 and the master 0; buses count from 1, effects from 0.
    const int32_t indexes[7] = {-1, 0, 1, 2, 3, 0, 1};
    for (int32_t i = 0; i < 7; ++i) {
        tMIXERSTRIP* s = BusModel_GetStripAt(project, i);
        EXPECT_EQ(kinds[i], s->nKind) << i;
        EXPECT_EQ(indexes[i], s->nIndex) << i;
        ASSERT_NE(nullptr, s->pEngine);
        EXPECT_EQ(indexes[i], s->pEngine->GetIndex()) << i;
    }
    wchar_t name[64];
    // Names count from one for both kinds: the effect with index 1 is "FX 2", the bus with index 2
    // is "Bus B".
    BusModel_GetStripAt(project, 6)->pEngine->GetName(name, 64);
    EXPECT_STREQ(L"FX 2", name);
    BusModel_FindStrip(project, STRIPKIND_BUS, 2)->pEngine->GetName(name, 64);
    EXPECT_STREQ(L"Bus B", name);
    // There is a single master, so the index is not looked at: 7 finds it as well as 0.
    EXPECT_EQ(BusModel_GetStripAt(project, 1), BusModel_FindStrip(project, STRIPKIND_MASTER, 7));
    // The preview can be reached by position but not by kind and index.
    EXPECT_EQ(nullptr, BusModel_FindStrip(project, STRIPKIND_PREVIEW, -1));
    EXPECT_EQ(nullptr, BusModel_FindStrip(project, STRIPKIND_BUS, 4));
    // No test device is open here, and a stereo master has one pair of channels, so both counts
    // are one.
    EXPECT_EQ(1, BusModel_GetOutputPortCount(project));
    EXPECT_EQ(1, BusModel_GetStripOutputPairs(project, 0));
}

TEST_F(BusEngineTest, RecordsOutliveReloadsWhileTheirStripStaysInTheEngine)
{
    Switch(3, 0);
    // The two records have different kinds so that a note tells which of the two strips it came
    // from.
    auto* onB = new CNoteRecord(STRIPDATA_MIXERWND);
    auto* onA = new CNoteRecord(STRIPDATA_BUSROW);
    ASSERT_EQ(NK_S_OK, MixerStrip_AttachData(BusModel_FindStrip(project, STRIPKIND_BUS, 2), onB));
    ASSERT_EQ(NK_S_OK, MixerStrip_AttachData(BusModel_FindStrip(project, STRIPKIND_BUS, 1), onA));

    // Adding a bus reloads the lists: the records come back on their strips, told 17 and 0, and a
    // strip that stays keeps its model side.
    tMIXERSTRIP* before = BusModel_FindStrip(project, STRIPKIND_BUS, 2);
    g_notes.clear();
    // The new bus goes to the end of the buses, so bus 2 keeps its number and, as checked next,
    // the very same model object.
    ASSERT_EQ(NK_S_OK, BusModel_AddStrip(project, STRIPKIND_BUS, 0, 0, 0));
    EXPECT_EQ(before, BusModel_FindStrip(project, STRIPKIND_BUS, 2));
    EXPECT_EQ(4, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(onB, MixerStrip_FindData(BusModel_FindStrip(project, STRIPKIND_BUS, 2), STRIPDATA_MIXERWND));
    // The record's back pointer has to agree with the strip it is found on.
    EXPECT_EQ(BusModel_FindStrip(project, STRIPKIND_BUS, 2), onB->m_pStrip);
    EXPECT_TRUE(Noted(STRIPDATA_MIXERWND, 17));
    EXPECT_TRUE(Noted(STRIPDATA_MIXERWND, 0));
    EXPECT_EQ(0, g_destroyed);

    // Deleting bus A destroys its record; bus B's moves down to number 1 with its strip.
    g_notes.clear();
    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project, 1, STRIPKIND_BUS, 0));
    EXPECT_EQ(3, mixer->GetStripCount(NKSTRIP_BUS));
    // Just the record on bus A has gone; the one on bus B must survive the renumbering.
    EXPECT_EQ(1, g_destroyed);
    tMIXERSTRIP* first = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    EXPECT_EQ(onB, MixerStrip_FindData(first, STRIPDATA_MIXERWND));
    wchar_t name[64];
    // The default name follows the number, so the strip that was "Bus B" now calls itself "Bus A".
    first->pEngine->GetName(name, 64);
    EXPECT_STREQ(L"Bus A", name);
    EXPECT_TRUE(Noted(STRIPDATA_MIXERWND, 18));

    // A rebuild tells every record 1; another project becoming current destroys them all.
    g_notes.clear();
    // Mode 2 with six channels is 5.1.
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 2, 6));
    EXPECT_TRUE(Noted(STRIPDATA_MIXERWND, 1));
    tPROJECT* other = Project_Create();
    ASSERT_TRUE(other);
    // One bus against the three of the first project, so the engine's count shows whose block it
    // was built from.
    other->audio.nBusCount = 1;
    g_CurrentProject = other;
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(other, project)));
    // Bus A's record went earlier and bus B's goes now, which makes two in total.
    EXPECT_EQ(2, g_destroyed);
    EXPECT_EQ(0, BusModel_GetStripCount(project));
    EXPECT_EQ(1, mixer->GetStripCount(NKSTRIP_BUS));
    // The first project was left in 5.1; the mode belongs to the project, so the new one brings
    // the mixer back to stereo.
    EXPECT_EQ(NKMIXER_STEREO, mixer->GetMixerType());
    // The first project is made current again before the other is destroyed, so the global does
    // not point at a freed project.
    g_CurrentProject = project;
    Project_Destroy(other);
}

TEST_F(BusEngineTest, RebuildsFollowTheBlockRowByRow)
{
    // Six channels make three stereo ports, numbered 0 to 2. The routes 5, 7 and 9 used below are
    // therefore beyond the ports, while 1 and 2 are real ones.
    tNKDEVICESETTINGS six = {NKDEVICE_NULL, 48000, 6, 512, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&six));   // three output ports
    Switch(5, 0);
    tAUDIOPROPS& a = project->audio;
    // Holding references keeps the five strip objects alive after the mixer drops them, so that
    // their id can still be asked for; a removed strip answers -1.
    std::vector<INKMixerStrip*> held;
    for (int32_t i = 0; i < 5; ++i)
        held.push_back(Engine(NKSTRIP_BUS, i));

    // Shrinking from 5 to 3 removes the strips of buses 5 and 4; the first three stay.
    a.nBusCount = 3;
    // The mask says which parts of the block changed; the rebuild brings the engine in line for
    // those.
    EXPECT_EQ(1, BusEngine_RebuildRouting(project, BUSCHG_BUSCOUNT));
    EXPECT_EQ(3, mixer->GetStripCount(NKSTRIP_BUS));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(i < 3, held[i]->GetId() != -1) << "bus " << i + 1;

    // The rows build on each other: an edit works on the block and the preferences as the row
    // before left them. The last row's bus routes, for one, come from the third, so the rows
    // cannot be reordered or run alone.
    struct Row {
        const char* name;
        void (*edit)(tAUDIOPROPS& a);
        uint32_t mask;
        int32_t master[3];      // the block's master slots afterwards
        // A route with the top bit set leads to a bus and the low part is that bus's number, so
        // 0x80000001 is bus 1; without the bit it is the master or a port.
        int32_t bus1, bus2;     // the block's routing of buses 1 and 2 afterwards
    };
    // Row one: slot 0 asks for port 7, the default is 9, neither exists, so 0 is left. Row three:
    // port 2 would be valid for bus 1, but a driver change moves port routes to the default, now
    // 1, and the master's slot follows it; bus 2 feeds a bus and is left alone.
    const Row rows[] = {
        {"a master output beyond the ports falls back to its default, then to 0",
         [](tAUDIOPROPS& a) { a.aMasterOutputs[0] = 7; g_Prefs.defaultMasterPort = 9; }, BUSCHG_MASTEROUT,
         {0, 0, 0}, NKROUTE_MASTER, NKROUTE_MASTER},
        {"a bus on a port beyond the ports goes to the master; one on a bus keeps it",
         [](tAUDIOPROPS& a) { a.aBusRouting[0] = 5; a.aBusRouting[1] = static_cast<int32_t>(0x80000001u); },
         BUSCHG_BUSROUTING, {0, 0, 0}, NKROUTE_MASTER, static_cast<int32_t>(0x80000001u)},
        {"a device change keeps a bus on a bus and moves ports to the default",
         [](tAUDIOPROPS& a) { a.aBusRouting[0] = 2; g_Prefs.defaultMasterPort = 1; }, BUSCHG_DRIVER,
         {1, 0, 0}, 1, static_cast<int32_t>(0x80000001u)},
        {"5.1 on the surround driver: the pairs go to ports 0, 1 and 2",
         [](tAUDIOPROPS& a) { a.nMasterMode = 2; a.dwMasterChannels = 6; a.nDriverModel = 12; },
         BUSCHG_MASTERMODE | BUSCHG_DRIVER, {0, 1, 2}, 1, static_cast<int32_t>(0x80000001u)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.edit(a);
        EXPECT_EQ(1, BusEngine_RebuildRouting(project, r.mask));
        // The rebuild writes its corrections back into the block, so the block is checked as well
        // as the engine.
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(r.master[k], a.aMasterOutputs[k]) << "slot " << k;
        EXPECT_EQ(r.bus1, a.aBusRouting[0]);
        EXPECT_EQ(r.bus2, a.aBusRouting[1]);
        // The engine holds what the block says.
        EXPECT_EQ(r.bus1, EngineOutput(NKSTRIP_BUS, 0));
        EXPECT_EQ(r.bus2, EngineOutput(NKSTRIP_BUS, 1));
        const uint32_t pairs[3] = {NKMASK_FRONT, NKMASK_CENTER, NKMASK_REAR};
        // In stereo the front pair alone is routed, so the other two slots have no engine output
        // to compare with.
        for (int32_t k = 0; k < (a.nMasterMode == 2 ? 3 : 1); ++k)
            EXPECT_EQ(r.master[k], EngineOutput(NKSTRIP_MASTER, 0, pairs[k])) << "pair " << k;
    }
    EXPECT_EQ(NKMIXER_51, mixer->GetMixerType());
    EXPECT_EQ(3, BusModel_GetStripOutputPairs(project, 0));

    // Shrinking to no buses deletes them all at once; a track on a gone bus goes to the master.
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
    // Output and send point at buses that are about to go, so the rebuild has to mend both: the
    // output becomes 0 and the send's level 0.
    t->block.audio.nOutputBus = 2;
    t->block.audio.aBusSends[1].fLevel = 0.5f;
    a.nBusCount = 0;
    EXPECT_EQ(1, BusEngine_RebuildRouting(project, BUSCHG_BUSCOUNT));
    EXPECT_EQ(0, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(0, t->block.audio.nOutputBus);
    EXPECT_EQ(0.0f, t->block.audio.aBusSends[1].fLevel);
    // By now the strips of the first three buses are out of the mixer as well. The references
    // taken at the start are given back here.
    for (INKMixerStrip* s : held) {
        EXPECT_EQ(-1, s->GetId());
        s->Release();
    }
}

TEST_F(BusEngineTest, StripSettersAndRoutingChangesReachTheEngineStrips)
{
    Switch(2, 1);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 2);
    ASSERT_TRUE(bus);
    double v = 0;
    // The third argument is a mask of channels, one bit each: 3 sets the first two, and the level
    // is read back from the second alone with mask 2.
    ASSERT_EQ(NK_S_OK, MixerStrip_SetLevel(project, bus, 0.5, 3, 0, 0));
    bus->pEngine->GetLevel(2, &v);
    EXPECT_EQ(0.5, v);
    ASSERT_EQ(NK_S_OK, MixerStrip_SetPan(project, bus, -0.25, 0.5, 0, 1.5, 40, 0, 0));
    tNKPAN pan = {};
    bus->pEngine->GetPan(&pan);
    EXPECT_EQ(-0.25, pan.x);
    EXPECT_EQ(0.5, pan.y);
    EXPECT_EQ(1.5, pan.center);
    ASSERT_EQ(NK_S_OK, MixerStrip_SetMute(project, bus, 1, 0));
    // The strip answers yes with S_OK and no with S_FALSE. Both are success codes, so the test
    // compares with S_OK instead of using SUCCEEDED.
    EXPECT_EQ(S_OK, bus->pEngine->IsMuted());
    ASSERT_EQ(NK_S_OK, MixerStrip_SetSolo(project, bus, 1, 0));
    EXPECT_EQ(S_OK, bus->pEngine->IsSolo());
    ASSERT_EQ(NK_S_OK, MixerStrip_SetFxPostFader(project, bus, 0));
    EXPECT_FALSE(MixerStrip_IsFxPostFader(bus));
    tMIXERSTRIP* fx = BusModel_FindStrip(project, STRIPKIND_FX, 0);
    ASSERT_EQ(NK_S_OK, MixerStrip_SetInputLevel(project, fx, 0.25, 3, 0, 0));
    fx->pEngine->GetInputLevel(1, &v);
    EXPECT_EQ(0.25, v);

    // Bus B to bus A, the effect to bus B, and the records of the bus hear of it (code 9).
    auto* record = new CNoteRecord(STRIPDATA_BUSROW);
    ASSERT_EQ(NK_S_OK, MixerStrip_AttachData(bus, record));
    // Cleared after the attach, so that code 9 can only stem from the change of routing.
    g_notes.clear();
    // The model calls bus B number 2; the engine holds it at index 1.
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 2, static_cast<int32_t>(0x80000001u), STRIPKIND_BUS, 3, 0));
    EXPECT_EQ(static_cast<int32_t>(0x80000001u), EngineOutput(NKSTRIP_BUS, 1));
    EXPECT_TRUE(Noted(STRIPDATA_BUSROW, 9));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 0, 2, STRIPKIND_FX, 3, 0));
    EXPECT_EQ(2, EngineOutput(NKSTRIP_ASSIGNFX, 0));

    // A bus's image keeps its two channels apart, and its pan model.
    {
        // Just the second channel changes; the first keeps the 0.5 set at the start. An image with
        // a single level for the strip could not give both back.
        ASSERT_EQ(NK_S_OK, MixerStrip_SetLevel(project, bus, 0.25, 2, 0, 0));
        ASSERT_EQ(S_OK, bus->pEngine->SetPanType(4));
        tSTRIPLEVELS two = {};
        ASSERT_EQ(NK_S_OK, MixerStrip_CaptureLevels(project, STRIPKIND_BUS, 2, &two));
        EXPECT_EQ(2, two.nChannels);
        // Both levels and the pan model are overwritten before the image is applied, so the values
        // read afterwards cannot be left over from before.
        MixerStrip_SetLevel(project, bus, 1.0, 3, 0, 0);
        bus->pEngine->SetPanType(1);
        ASSERT_EQ(NK_S_OK, MixerStrip_ApplyLevels(project, &two));
        bus->pEngine->GetLevel(1, &v);
        EXPECT_EQ(0.5, v);
        bus->pEngine->GetLevel(2, &v);
        EXPECT_EQ(0.25, v);
        EXPECT_EQ(4, bus->pEngine->GetPanType());
    }

    // The master of a 5.1 project keeps a level per channel.
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 2, 6));
    // Looked up after the change of mode, since that rebuilds the routing.
    tMIXERSTRIP* master = BusModel_FindStrip(project, STRIPKIND_MASTER, 0);
    // Mask 8 is bit 3, the fourth channel, which is why the image below is read at index 3.
    ASSERT_EQ(NK_S_OK, MixerStrip_SetLevel(project, master, 0.125, 8, 0, 0));
    master->pEngine->GetLevel(8, &v);
    EXPECT_EQ(0.125, v);
    master->pEngine->GetLevel(1, &v);
    EXPECT_EQ(1.0, v);
    // Its undo image keeps every channel: a capture, a change and the image put back.
    tSTRIPLEVELS image = {};
    ASSERT_EQ(NK_S_OK, MixerStrip_CaptureLevels(project, STRIPKIND_MASTER, 0, &image));
    EXPECT_EQ(1, image.bPerChannel);
    EXPECT_EQ(0.125, image.aChannelLevels[3]);
    // 0xFF covers all six channels, so the image has to restore the untouched ones to 1 as well as
    // the fourth to 0.125.
    MixerStrip_SetLevel(project, master, 0.5, 0xFF, 0, 0);
    ASSERT_EQ(NK_S_OK, MixerStrip_ApplyLevels(project, &image));
    const double want[6] = {1, 1, 1, 0.125, 1, 1};
    for (int32_t c = 0; c < 6; ++c) {
        master->pEngine->GetLevel(1u << c, &v);
        EXPECT_EQ(want[c], v) << "channel " << c;
    }

    // The bus's effect chain through the model: inserted, found enabled, moved and removed.
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, -1, 0, 0));
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, 0, 0, 0));
    int32_t fxCount = 0;
    bus->pEngine->GetFxCount(&fxCount);
    EXPECT_EQ(2, fxCount);
    EXPECT_TRUE(BusFx_AnyEnabled(bus));
    IUnknown* plugIn = nullptr;
    ASSERT_EQ(S_OK, bus->pEngine->GetFxAt(0, &plugIn));
    // The arguments after the plug-in are where it stands and how far it moves: from position 0 by
    // +1, to position 1.
    EXPECT_EQ(NK_S_OK, BusFx_Move(project, bus, plugIn, 0, 1, 0));
    IUnknown* second = nullptr;
    bus->pEngine->GetFxAt(1, &second);
    // GetFxAt adds a reference on each call, so both pointers are released, though they name one
    // object.
    EXPECT_EQ(plugIn, second);
    second->Release();
    // The plug-in is now at position 1. The test's own reference keeps the pointer valid through
    // the removal until the Release below.
    EXPECT_EQ(NK_S_OK, BusFx_Remove(project, bus, plugIn, 1, 0, 0));
    plugIn->Release();
    bus->pEngine->GetFxCount(&fxCount);
    EXPECT_EQ(1, fxCount);
    EXPECT_EQ(NK_S_OK, BusFx_RemoveAll(project, bus, 0));
    EXPECT_FALSE(BusFx_AnyEnabled(bus));

    // Deleting the effect through the model takes its strip out of the engine.
    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project, 0, STRIPKIND_FX, 0));
    EXPECT_EQ(0, mixer->GetStripCount(NKSTRIP_ASSIGNFX));
    EXPECT_EQ(nullptr, BusModel_FindStrip(project, STRIPKIND_FX, 0));
}

// What the strip's first plug-in makes of a block of ones: its gain in force at the block's start.
float FirstGainHeard(tMIXERSTRIP* s)
{
    // Here the gain is heard and not asked for: a plug-in that follows an envelope can apply a
    // gain that its set value does not show. Sixteen stereo frames are 32 samples of 1.0, so the
    // first output sample equals the gain. The run also moves the plug-in's clock on by one block.
    IUnknown* plugIn = nullptr;
    float v = -1;
    if (SUCCEEDED(s->pEngine->GetFxAt(0, &plugIn)) && plugIn) {
        INkTrackPlugIn* run = nullptr;
        if (SUCCEEDED(plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run))) && run) {
            float block[2 * 16];
            std::fill(block, block + 32, 1.0f);
            if (SUCCEEDED(run->Process(block, 16, 2)))
                v = block[0];
            run->Release();
        }
        plugIn->Release();
    }
    return v;
}

// Reads the set value of the first plug-in's parameter 0, which for the gain plug-in is its gain.
// -1 means that the chain is empty, as the undo tests below use it.
float FirstGain(tMIXERSTRIP* s)
{
    IUnknown* plugIn = nullptr;
    float v = -1;
    if (SUCCEEDED(s->pEngine->GetFxAt(0, &plugIn)) && plugIn) {
        INkTrackPlugIn* run = nullptr;
        if (SUCCEEDED(plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run))) && run) {
            run->GetParamValue(0, &v);
            run->Release();
        }
        plugIn->Release();
    }
    return v;
}

TEST_F(BusEngineTest, UndoingABusEffectChangePutsTheChainBack)
{
    Switch(1, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_TRUE(bus);
    // The argument before the last asks for an undo step, so the two inserts of this test make two
    // steps.
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, -1, 1, 0));
    IUnknown* plugIn = nullptr;
    ASSERT_EQ(S_OK, bus->pEngine->GetFxAt(0, &plugIn));
    INkTrackPlugIn* run = nullptr;
    ASSERT_EQ(S_OK, plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run)));
    // Set on the plug-in directly, which records no step of its own. The value has to travel in
    // the image taken for the second insert.
    run->SetParamValue(0, 0.5f);
    run->Release();
    plugIn->Release();
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, 0, 1, 0));
    int32_t n = 0;
    bus->pEngine->GetFxCount(&n);
    ASSERT_EQ(2, n);
    // The second plug-in went to the front with its default gain of 1.0, hiding the 0.5 behind it.
    EXPECT_EQ(1.0f, FirstGain(bus));

    struct Step {
        int32_t command;
        int32_t count;
        float first;
    };
    // Undo of the second insert leaves the plug-in with 0.5; undo of the first empties the chain,
    // so FirstGain gives -1. The first redo brings 0.5 and not the default, so what it restores is
    // the chain as it stood when undone.
    const Step steps[] = {{UNDOCMD_UNDO, 1, 0.5f}, {UNDOCMD_UNDO, 0, -1}, {UNDOCMD_REDO, 1, 0.5f},
                          {UNDOCMD_REDO, 2, 1.0f}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.count);
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, st.command, 1, nullptr, nullptr, nullptr, nullptr));
        // Undo and redo may rebuild the strips, so the bus is looked up again after each one.
        tMIXERSTRIP* now = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
        ASSERT_TRUE(now);
        now->pEngine->GetFxCount(&n);
        EXPECT_EQ(st.count, n);
        EXPECT_EQ(st.first, FirstGain(now));
    }
}

TEST_F(BusEngineTest, AProjectThatIsNotCurrentChangesItsBlockAlone)
{
    Switch(1, 0);
    tPROJECT* other = Project_Create();
    ASSERT_TRUE(other);
    const int32_t before = other->audio.nBusCount;
    // The other project is not current: its block counts one bus more, the mixer keeps the one bus
    // of the current project, and no strips are made for the other.
    ASSERT_EQ(NK_S_OK, BusModel_AddStrip(other, STRIPKIND_BUS, 0, 0, 0));
    EXPECT_EQ(before + 1, other->audio.nBusCount);
    EXPECT_EQ(1, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(0, BusModel_GetStripCount(other));
    Project_Destroy(other);
}


// GetTempPathW ends its path with a backslash, so the name can be appended as it is. The callers
// use different names and delete their file at the end.
std::wstring TempFile(const wchar_t* name)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

NKRESULT SaveTo(tPROJECT* p, const std::wstring& path)
{
    // CREATE_ALWAYS replaces a file of that name, which the tests use to save twice to one path.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return NK_E_FAIL;
    CFileHandleStream* stream = FileStream_Construct(nullptr);
    FileStream_SetHandle(stream, h);
    NKRESULT hr = ProjectFile_Write(h, FileStream_AsIStream(stream), p, 0, nullptr);
    // The stream goes first and the file is closed after it, as the stream works on that handle.
    FileStream_AsIStream(stream)->Release();
    CloseHandle(h);
    return hr;
}

// Fills a project the caller has made. The engine's strips are not touched here; that waits until
// the project is made current with BusModel_SwitchProject.
NKRESULT OpenFrom(const std::wstring& path, tPROJECT* into)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return NK_E_FAIL;
    CFileHandleStream* stream = FileStream_Construct(nullptr);
    FileStream_SetHandle(stream, h);
    NKRESULT hr = ProjectFile_Read(h, FileStream_AsIStream(stream), into, nullptr, nullptr, nullptr);
    FileStream_AsIStream(stream)->Release();
    CloseHandle(h);
    return hr;
}

// One channel's level; the mask should have a single bit. -1 stays when the strip gives no answer.
double Level(tMIXERSTRIP* s, uint32_t mask)
{
    double v = -1;
    s->pEngine->GetLevel(mask, &v);
    return v;
}

TEST_F(BusEngineTest, BusesAndStripStatesComeBackWithTheProjectFile)
{
    // Set in the block before the switch, and looked for in the reopened project's block.
    project->audio.dwSampleRate = 48000;
    Switch(2, 1);
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 2, BUSROUTE_MASTER | 1, STRIPKIND_BUS, 3, 0));
    tMIXERSTRIP* busB = BusModel_FindStrip(project, STRIPKIND_BUS, 2);
    tMIXERSTRIP* master = BusModel_GetMasterStrip(project);
    tMIXERSTRIP* fx = BusModel_FindStrip(project, STRIPKIND_FX, 0);
    ASSERT_TRUE(busB && master && fx);
    // These values are set on the engine's strips and not through the model, so the save has to
    // take them from the engine to get them into the file.
    busB->pEngine->SetLevel(0.5, 3);
    busB->pEngine->SetMute(1);
    busB->pEngine->SetLabel(L"Drums");
    // The fifth field is the centre level, checked below as 0.75.
    tNKPAN pan = {-0.25, 0.5, 1.0, 0, 0.75, 0.3};
    busB->pEngine->SetPan(&pan, -1);
    master->pEngine->SetLevel(0.8, 3);
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, fx, CLSID_NkGainPlugIn, -1, 0, 0));
    IUnknown* plugIn = nullptr;
    ASSERT_EQ(S_OK, fx->pEngine->GetFxAt(0, &plugIn));
    INkTrackPlugIn* run = nullptr;
    ASSERT_EQ(S_OK, plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run)));
    // A plug-in's state has to travel in the file too; 0.25 differs from the gain's default of
    // 1.0.
    run->SetParamValue(0, 0.25f);
    run->Release();
    plugIn->Release();
    const std::wstring path = TempFile(L"tovin_buses.tov");
    ASSERT_EQ(NK_S_OK, SaveTo(project, path));

    // The engine forgets everything; the file holds the block and the strips.
    tPROJECT* opened = Project_Create();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(NK_SUCCEEDED(OpenFrom(path, opened)));
    EXPECT_EQ(0u, opened->dwUnkept);
    EXPECT_EQ(2, opened->audio.nBusCount);
    EXPECT_EQ(1, opened->audio.nFxCount);
    EXPECT_EQ(48000u, opened->audio.dwSampleRate);
    EXPECT_EQ(BUSROUTE_MASTER | 1, opened->audio.aBusRouting[1]);
    // Until the project becomes current, what the file says about its strips waits in
    // pSavedStrips, and the project has no strips of its own.
    ASSERT_NE(nullptr, opened->audio.pSavedStrips);
    EXPECT_EQ(0, BusModel_GetStripCount(opened));

    g_CurrentProject = opened;
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(opened, project)));
    // The switch applied the waiting records to the new strips and dropped them.
    EXPECT_EQ(nullptr, opened->audio.pSavedStrips);
    tMIXERSTRIP* b = BusModel_FindStrip(opened, STRIPKIND_BUS, 2);
    ASSERT_TRUE(b);
    // Both channels are checked, as the level is kept per channel.
    EXPECT_EQ(0.5, Level(b, 1));
    EXPECT_EQ(0.5, Level(b, 2));
    EXPECT_EQ(S_OK, b->pEngine->IsMuted());
    wchar_t label[64] = {};
    b->pEngine->GetLabel(label, 64);
    EXPECT_STREQ(L"Drums", label);
    tNKPAN back = {};
    b->pEngine->GetPan(&back);
    EXPECT_EQ(-0.25, back.x);
    EXPECT_EQ(0.5, back.y);
    EXPECT_EQ(0.75, back.center);
    EXPECT_EQ(BUSROUTE_MASTER | 1, EngineOutput(STRIPKIND_BUS, 1));
    // 0.8 has no exact binary form, so it is compared in float precision; values such as 0.5 and
    // 0.25 are exact and compared as they are.
    EXPECT_FLOAT_EQ(0.8f, static_cast<float>(Level(BusModel_GetMasterStrip(opened), 1)));
    // Bus A was not muted, so bus B's record must not have landed on it.
    EXPECT_EQ(S_FALSE, BusModel_FindStrip(opened, STRIPKIND_BUS, 1)->pEngine->IsMuted());
    tMIXERSTRIP* f = BusModel_FindStrip(opened, STRIPKIND_FX, 0);
    ASSERT_TRUE(f);
    int32_t n = 0;
    f->pEngine->GetFxCount(&n);
    EXPECT_EQ(1, n);
    EXPECT_EQ(0.25f, FirstGain(f));

    // The records were applied once: another rebuild finds none and changes nothing.
    b->pEngine->SetLevel(0.125, 3);
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(opened, nullptr)));
    EXPECT_EQ(0.125, Level(BusModel_FindStrip(opened, STRIPKIND_BUS, 2), 1));

    // Saved again, the reopened project holds what it showed.
    ASSERT_EQ(NK_S_OK, SaveTo(opened, path));
    tPROJECT* again = Project_Create();
    ASSERT_TRUE(NK_SUCCEEDED(OpenFrom(path, again)));
    EXPECT_EQ(2, again->audio.nBusCount);
    EXPECT_NE(nullptr, again->audio.pSavedStrips);
    // The reopened project is current, so the global is cleared before it is destroyed.
    g_CurrentProject = nullptr;
    Project_Destroy(again);
    Project_Destroy(opened);
    DeleteFileW(path.c_str());
}

// A project that the engine never routed writes back the strips it was read with.
TEST_F(BusEngineTest, AnUnroutedProjectKeepsTheStripsItWasReadWith)
{
    Switch(1, 0);
    // Set on the engine's strip; from here on 0.375 exists in the engine and in the file.
    BusModel_FindStrip(project, STRIPKIND_BUS, 1)->pEngine->SetLevel(0.375, 3);
    const std::wstring path = TempFile(L"tovin_buses2.tov");
    ASSERT_EQ(NK_S_OK, SaveTo(project, path));
    tPROJECT* opened = Project_Create();
    ASSERT_TRUE(NK_SUCCEEDED(OpenFrom(path, opened)));
    // Saved without having been made current: it has no strips in the engine, so the records it
    // was read with are the one source for the file.
    ASSERT_EQ(NK_S_OK, SaveTo(opened, path));
    Project_Destroy(opened);
    opened = Project_Create();
    ASSERT_TRUE(NK_SUCCEEDED(OpenFrom(path, opened)));
    // The mixer's buses are emptied, so the 0.375 read below can come from the file alone and not
    // from a strip that stayed.
    mixer->SetBusCount(0, 0);
    g_CurrentProject = opened;
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(opened, project)));
    tMIXERSTRIP* bus = BusModel_FindStrip(opened, STRIPKIND_BUS, 1);
    ASSERT_TRUE(bus);
    EXPECT_EQ(0.375, Level(bus, 1));
    g_CurrentProject = nullptr;
    Project_Destroy(opened);
    DeleteFileW(path.c_str());
}


// A bus track row as the document knows it: a record of kind 3 holding the strip's parameter set
// and the envelope set its automation lives in.
class CRowRecord : public CStripData {
public:
    CRowRecord(tMIXERSTRIP* strip, tPROJECT* project) : CStripData(STRIPDATA_BUSROW)
    {
        // The set is initialised before Bind, which hands its address to the parameter set.
        EnvelopeSet_Init(&envelopes, nullptr);
        params.Bind(strip, project, &envelopes);
    }
    ~CRowRecord() override
    {
        // Envelopes are taken apart under the project's lock, as the tests below also hold it
        // while they edit envelope points.
        CProjectLock lock(params.m_pProject, 1);
        EnvelopeSet_Destroy(&envelopes);
    }
    void Notify(int32_t code) override { g_notes.push_back({m_nKind, code}); }
    // Through this the project reaches the parameter set of a record attached to a strip, as the
    // reset of the automation states at the end of the test needs.
    CParamSet* GetParamSet() override { return &params; }
    tENVELOPESET envelopes = {};
    CBusParamSet params;
};

TEST_F(BusEngineTest, ABusRowsParameterSetDrivesItsStripAndWritesItsAutomation)
{
    Switch(2, 1);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 2);
    ASSERT_TRUE(bus);
    // Attached as the strip's bus row; the strip is its owner from then on.
    auto* row = new CRowRecord(bus, project);
    ASSERT_EQ(NK_S_OK, MixerStrip_AttachData(bus, row));
    CBusParamSet& set = row->params;

    // The trims are the strip's own controls, one level per output channel.
    struct {
        int32_t type, index;
        float value;
    } const trims[] = {{2, 0, 0.5f}, {2, 1, 0.25f}, {2, 4, 0.75f}, {4, 0, -0.5f}, {6, 0, 0.25f}, {8, 0, 0.5f},
                       {16, 0, 1.0f}};
    for (const auto& c : trims) {
        // Type and index in one number, so that a failure names its row: 24 is type 2, index 4.
        SCOPED_TRACE(c.type * 10 + c.index);
        EXPECT_EQ(1, set.SetValue(c.type, c.index, 0, c.value));
        EXPECT_FLOAT_EQ(c.value, set.GetValue(c.type, c.index));
    }
    // The values set through the parameter set are now read from the engine's strip, to show that
    // the set has no copy of its own that could differ.
    EXPECT_FLOAT_EQ(0.5f, static_cast<float>(Level(bus, 0x1)));
    EXPECT_FLOAT_EQ(0.25f, static_cast<float>(Level(bus, 0x2)));
    EXPECT_FLOAT_EQ(0.75f, static_cast<float>(Level(bus, 0x4)));
    EXPECT_EQ(S_OK, bus->pEngine->IsMuted());
    tNKPAN pan = {};
    bus->pEngine->GetPan(&pan);
    EXPECT_FLOAT_EQ(-0.5f, static_cast<float>(pan.x));
    EXPECT_FLOAT_EQ(0.25f, static_cast<float>(pan.y));
    // Sends are no bus parameters.
    EXPECT_EQ(0, set.GetParamCount(PARAM_FXSEND));
    EXPECT_EQ(0, set.SetValue(PARAM_BUSSEND_STATIC, 0, 0, 1.0f));
    // Six channels have a level, so index 6 is the first one without a record.
    EXPECT_EQ(6, set.GetParamCount(PARAM_VOLUME_STATIC));
    EXPECT_EQ(nullptr, set.GetParamRecord(PARAM_VOLUME_STATIC, 6));

    // Undo steps are named for the strip.
    EXPECT_EQ(157 + 2, set.GetUndoOpId(PARAM_VOLUME, 0));
    EXPECT_EQ(552, set.GetUndoOpId(PARAM_PAN, 0));
    EXPECT_EQ(557, set.GetUndoOpId(PARAM_MUTE, 0));
    EXPECT_EQ(0, set.GetUndoOpId(PARAM_MUTE_STATIC, 0));

    // In write state a control move writes the automated volume into the row's envelope set.
    g_notes.clear();
    // The change of state is told to the row's record as code 14. No envelope is made yet; that
    // waits for the first value written.
    set.SetAutomationState(AUTOSTATE_WRITE);
    EXPECT_TRUE(Noted(STRIPDATA_BUSROW, 14));
    EXPECT_EQ(nullptr, EnvelopeSet_Find(&row->envelopes, ENVKIND_VOLUME));
    // Times are in 100-ns units, so the point lands at one second.
    set.WriteAutomation(PARAM_VOLUME, 0, 0, 10000000, 0.5f, 0);
    tENVELOPE* volume = EnvelopeSet_Find(&row->envelopes, ENVKIND_VOLUME);
    ASSERT_NE(nullptr, volume);
    EXPECT_TRUE(Envelope_HasPointAt(volume, 10000000));
    EXPECT_FLOAT_EQ(0.5f, set.GetValue(PARAM_VOLUME, 0));
    // Writing touches the parameter. While the touch lasts the mode is WRITING; once it is let go
    // below, it falls back to WRITE, with the envelope still there.
    EXPECT_EQ(PARAMMODE_WRITING, ParamSet_GetParamMode(&set, PARAM_VOLUME, 0));
    EXPECT_TRUE(ParamSet_IsTouched(&set, PARAM_VOLUME, 0));

    // Every start and stop of the transport re-arms the row's set too: its touch is let go.
    Project_ResetAutomationStates(project);
    EXPECT_FALSE(ParamSet_IsTouched(&set, PARAM_VOLUME, 0));
    EXPECT_EQ(PARAMMODE_WRITE, ParamSet_GetParamMode(&set, PARAM_VOLUME, 0));
    EXPECT_TRUE(ParamSet_IsAutomated(&set, PARAM_VOLUME, 0));
    // Takes the test's row off the strip while the project is still whole, since the row's
    // destructor locks that project.
    MixerStrip_DetachData(bus, STRIPDATA_BUSROW);
}


TEST_F(BusEngineTest, StripsAndPortsAreFoundByPositionAndByPointer)
{
    Switch(3, 2);
    // Positions count from 0 for both kinds, but a bus's own index from 1: bus position 2 is index
    // 3, effect position 1 is index 1.
    struct {
        tMIXERSTRIP* strip;
        int32_t kind, index;
    } const found[] = {{BusModel_GetBusStrip(project, 0), STRIPKIND_BUS, 1},
                       {BusModel_GetBusStrip(project, 2), STRIPKIND_BUS, 3},
                       {BusModel_GetFxStrip(project, 1), STRIPKIND_FX, 1}};
    for (const auto& f : found) {
        ASSERT_NE(nullptr, f.strip);
        EXPECT_EQ(f.kind, f.strip->nKind);
        EXPECT_EQ(f.index, f.strip->nIndex);
        EXPECT_TRUE(BusModel_IsStrip(project, f.strip));
        EXPECT_EQ(f.strip, BusModel_FindTarget(project, f.strip));
    }
    // One past the end and -1 both give null, so callers may ask without checking the range first.
    EXPECT_EQ(nullptr, BusModel_GetBusStrip(project, 3));
    EXPECT_EQ(nullptr, BusModel_GetBusStrip(project, -1));
    EXPECT_EQ(nullptr, BusModel_GetFxStrip(project, 2));
    EXPECT_EQ(nullptr, BusModel_GetSynthStrip(project, 0));
    INKMixerStrip* port = BusModel_GetOutputPort(project, 0);
    ASSERT_NE(nullptr, port);
    EXPECT_EQ(NKSTRIP_OUTPUTPORT, port->GetKind());
    // The count itself is the first position without a port.
    EXPECT_EQ(nullptr, BusModel_GetOutputPort(project, BusModel_GetOutputPortCount(project)));
    // FindTarget takes strips and ports alike, whereas IsStrip turns a port down.
    EXPECT_EQ(port, BusModel_FindTarget(project, port));
    EXPECT_FALSE(BusModel_IsStrip(project, port));
    // The address of a plain int is no target. Such a pointer can only be told by comparing it
    // with the known strips and ports, not by reading through it.
    int other = 0;
    EXPECT_EQ(nullptr, BusModel_FindTarget(project, &other));
    EXPECT_EQ(nullptr, BusModel_FindTarget(project, nullptr));
}

} // namespace

// ---- bus track rows ----

namespace {

// The bytes a row writes after its kind dword.
std::vector<uint8_t> RowBytes(CBusTrackRow* row)
{
    // The stream holds the kind dword at offset 0, the fixed record from offset 4 with its size
    // and version first, and then the row's envelope sets. The patches in the tests below count on
    // these offsets.
    IStream* s = ByteStream_Create();
    EXPECT_EQ(NK_S_OK, row->Save(s));
    uint32_t size = 0;
    const uint8_t* data = ByteStream_Data(s, &size);
    // Copied out, since the data belongs to the stream that is released next.
    std::vector<uint8_t> bytes(data, data + size);
    s->Release();
    EXPECT_GE(bytes.size(), 4u + BUSROW_RECORD_SIZE);
    return bytes;
}

// Reads a row record into the strip the way a strip record's view records are read.
NKRESULT ReadRow(const std::vector<uint8_t>& bytes, tMIXERSTRIP* strip, tPROJECT* p)
{
    // The kind dword is still in front, and MixerStrip_ReadData uses it to choose the type of
    // record to make.
    IStream* s = ByteStream_CreateReader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    NKRESULT hr = MixerStrip_ReadData(s, strip, p);
    s->Release();
    return hr;
}

// Overwrites four bytes in place; the caller sees to it that at + 4 is within the vector.
void Put32At(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    memcpy(b.data() + at, &v, 4);
}

void PutFAt(std::vector<uint8_t>& b, size_t at, float v)
{
    memcpy(b.data() + at, &v, 4);
}

} // namespace

TEST_F(BusEngineTest, EveryStripButThePreviewCarriesARowWithItsDefaults)
{
    // The preferences are set before the switch because a row takes them when it is made, which
    // happens there.
    g_Prefs.aAutomationState = AUTOSTATE_WRITE;
    g_Prefs.aAutomationWrite = AUTOWRITE_LATCH;
    g_Prefs.aShowAutomation = 1;
    g_Prefs.defaultAudioTrackHeight = 80;
    Switch(2, 1);
    EXPECT_EQ(nullptr, BusTrackRow_Get(BusModel_GetPreviewStrip(project)));
    // Starts at 1 to leave out the preview, which has no row. Row numbers therefore run one behind
    // the strip positions, with the master as row 0.
    for (int32_t i = 1; i < BusModel_GetStripCount(project); ++i) {
        SCOPED_TRACE(i);
        tMIXERSTRIP* s = BusModel_GetStripAt(project, i);
        CBusTrackRow* row = BusTrackRow_Get(s);
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(i - 1, row->m_nRow);
        EXPECT_EQ(s, row->m_pStrip);
        CBusParamSet* set = BusTrackRow_GetParamSet(row);
        EXPECT_EQ(s, set->GetOwner());
        // The parameter set and the row have to share one envelope set, or automation written
        // through the set would not be saved with the row.
        EXPECT_EQ(BusTrackRow_GetEnvelopeSet(row, 0), set->GetEnvelopeSet());
        // A new row never silences its strip: the automated volume, centre and smoothness are 1.
        EXPECT_EQ(1.0f, set->GetValue(PARAM_VOLUME, 0));
        EXPECT_EQ(1.0f, set->GetValue(PARAM_CENTER, 0));
        EXPECT_EQ(1.0f, set->GetValue(PARAM_SMOOTHNESS, 0));
        EXPECT_EQ(0.0f, set->GetValue(PARAM_MUTE, 0));
        EXPECT_EQ(AUTOSTATE_WRITE, set->m_nAutomationState);
        EXPECT_EQ(AUTOWRITE_LATCH, set->m_nWriteMode);
        EXPECT_EQ(80, row->m_nHeight);
        EXPECT_EQ(1, row->m_bShowAutomation);
        EXPECT_EQ(BUSROWPAN_STEREO, row->m_nPanMode);
    }
    EXPECT_STREQ(L"Bus B", BusTrackRow_Get(BusModel_FindStrip(project, STRIPKIND_BUS, 2))->m_szName);

    // A bus added later gets its row; the rows that were there stay, renumbered.
    CBusTrackRow* busA = BusTrackRow_Get(BusModel_FindStrip(project, STRIPKIND_BUS, 1));
    CBusTrackRow* fx = BusTrackRow_Get(BusModel_FindStrip(project, STRIPKIND_FX, 0));
    // Before the insert the rows are master 0, bus A 1, bus B 2 and the effect 3. The new bus
    // takes 3 and pushes the effect to 4.
    ASSERT_EQ(NK_S_OK, BusModel_AddStrip(project, STRIPKIND_BUS, 1, 0, 0));
    EXPECT_EQ(busA, BusTrackRow_Get(BusModel_FindStrip(project, STRIPKIND_BUS, 1)));
    CBusTrackRow* busC = BusTrackRow_Get(BusModel_FindStrip(project, STRIPKIND_BUS, 3));
    ASSERT_NE(nullptr, busC);
    EXPECT_EQ(3, busC->m_nRow);
    EXPECT_EQ(fx, BusTrackRow_Get(BusModel_FindStrip(project, STRIPKIND_FX, 0)));
    EXPECT_EQ(4, fx->m_nRow);
}

TEST_F(BusEngineTest, ARowRecordComesBackWithItsValuesModesAndEnvelopes)
{
    Switch(1, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    CBusTrackRow* row = BusTrackRow_Get(bus);
    ASSERT_NE(nullptr, row);
    CBusParamSet* set = BusTrackRow_GetParamSet(row);
    // Everything set from here on differs from what a new row has, so a field lost on the way
    // shows up as its default.
    row->m_bMinimised = 1;
    row->m_bKeyframesShown = 1;
    row->m_nHeight = 120;
    row->m_bShowAutomation = 0;
    set->SetValue(PARAM_PAN, 0, 0, -0.25f);
    set->SetValue(PARAM_CENTER, 0, 0, 0.5f);
    set->SetValue(PARAM_MUTE, 0, 0, 1.0f);
    set->SetAutomationState(AUTOSTATE_WRITE);
    set->m_nWriteMode = AUTOWRITE_LATCH;
    set->m_nAdjustMode = 1;
    tENVELOPE* volume = set->GetEnvelope(PARAM_VOLUME, 0);
    ASSERT_NE(nullptr, volume);
    {
        // Envelope points are changed under the project's lock.
        CProjectLock lock(project, 1);
        Envelope_SetValueAt(volume, 0, 0.75f);
        Envelope_InsertPoint(BusTrackRow_GetEnvelopeSet(row, 0), volume, 20000000, 0.25f, 0);
    }
    // The row's set volume, 0.5, differs on purpose from the envelope's 0.75 at time 0, so that a
    // mix-up of the two on reading would show.
    set->SetValue(PARAM_VOLUME, 0, 0, 0.5f);
    const std::vector<uint8_t> bytes = RowBytes(row);

    ASSERT_EQ(NK_S_OK, ReadRow(bytes, bus, project));
    // Reading puts a new row on the strip in place of the old one, so the row is fetched again.
    CBusTrackRow* back = BusTrackRow_Get(bus);
    ASSERT_NE(nullptr, back);
    CBusParamSet* b = BusTrackRow_GetParamSet(back);
    EXPECT_EQ(1, back->m_bMinimised);
    EXPECT_EQ(1, back->m_bKeyframesShown);
    EXPECT_EQ(120, back->m_nHeight);
    EXPECT_EQ(0, back->m_bShowAutomation);
    EXPECT_EQ(0.5f, b->GetValue(PARAM_VOLUME, 0));
    EXPECT_EQ(-0.25f, b->GetValue(PARAM_PAN, 0));
    EXPECT_EQ(0.5f, b->GetValue(PARAM_CENTER, 0));
    EXPECT_EQ(1.0f, b->GetValue(PARAM_MUTE, 0));
    EXPECT_EQ(AUTOSTATE_WRITE, b->m_nAutomationState);
    EXPECT_EQ(AUTOWRITE_LATCH, b->m_nWriteMode);
    EXPECT_EQ(1, b->m_nAdjustMode);
    tENVELOPE* e = EnvelopeSet_Find(BusTrackRow_GetEnvelopeSet(back, 0), ENVKIND_VOLUME);
    ASSERT_NE(nullptr, e);
    // The point at time 0 and the one inserted at two seconds.
    ASSERT_EQ(2, Envelope_GetCount(e));
    EXPECT_EQ(0.75f, Envelope_Points(e)[0].fValue);
    EXPECT_EQ(20000000, Envelope_Points(e)[1].nTime);
    EXPECT_EQ(0.25f, Envelope_Points(e)[1].fValue);
    // The automated volume now reads its envelope.
    EXPECT_TRUE(ParamSet_IsAutomated(b, PARAM_VOLUME, 0));
    // The envelope's set must belong to the new row's owner and not to the row that was replaced.
    EXPECT_EQ(back->m_pOwner, e->pOwner->pOwner);
    // Written again, it is the same record.
    EXPECT_EQ(bytes, RowBytes(back));
}

TEST_F(BusEngineTest, ADamagedRowRecordIsRefusedAndOlderOnesKeepTheirDefaults)
{
    g_Prefs.aAutomationState = AUTOSTATE_READ;
    Switch(1, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    CBusTrackRow* row = BusTrackRow_Get(bus);
    ASSERT_NE(nullptr, row);
    // An untouched row, whose bytes serve as the sound pattern for the changed ones below.
    const std::vector<uint8_t> good = RowBytes(row);
    // The two envelope sets of a default row, as they follow the 56-byte record.
    const std::vector<uint8_t> sets(good.begin() + 4 + BUSROW_RECORD_SIZE, good.end());
    // The two sets of a default row are of equal length, so half the bytes are exactly one set,
    // which is what the smaller records carry.
    const std::vector<uint8_t> oneSet(sets.begin(), sets.begin() + sets.size() / 2);
    // Makes a zeroed record of the given size with its header. The size includes the size and
    // version dwords but not the kind in front, hence the four extra bytes.
    auto record = [&](uint32_t size, uint32_t version, const std::vector<uint8_t>& after) {
        std::vector<uint8_t> b(4 + size, 0);
        Put32At(b, 0, STRIPDATA_BUSROW);
        Put32At(b, 4, size);
        Put32At(b, 8, version);
        b.insert(b.end(), after.begin(), after.end());
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool refused;
        float volume, pan, centre;
        int32_t height, state;
    };
    std::vector<uint8_t> older = record(28, 2, oneSet);
    // Offsets are written as 4 for the kind plus the place in the record: height at 12, volume at
    // 16, pan at 20.
    Put32At(older, 4 + 12, 200);
    PutFAt(older, 4 + 16, 0.25f);
    PutFAt(older, 4 + 20, 0.5f);
    std::vector<uint8_t> legacy = record(16, 1, oneSet);
    // The flags at 8 mark the row as minimised; the last check of the test looks for that.
    Put32At(legacy, 4 + 8, BUSROWF_MINIMISED);
    Put32At(legacy, 4 + 12, 50);
    std::vector<uint8_t> otherVersion = good;
    Put32At(otherVersion, 8, 7);
    // A volume of 0.125 that must not arrive: with an unknown version the values are not used, and
    // the default 1.0 stands.
    PutFAt(otherVersion, 4 + 16, 0.125f);
    // 30 bytes end in the middle of the record, which runs to byte 60.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 30);
    std::vector<uint8_t> wrongSize = good;
    Put32At(wrongSize, 4, 99);
    // Here the fixed record is complete, and the reading fails in the envelope sets after it.
    std::vector<uint8_t> cutSets(good.begin(), good.end() - 8);
    // The height of the current row is copied while the table is made; the loop replaces that row,
    // so the pointer is not used from then on. The legacy record stands last because the check
    // after the loop reads its flag.
    const Case cases[] = {
        {"a size no row has", wrongSize, true, 0, 0, 0, 0, 0},
        {"a record cut short", truncated, true, 0, 0, 0, 0, 0},
        {"envelope sets cut short", cutSets, true, 0, 0, 0, 0, 0},
        {"another version keeps the defaults", otherVersion, false, 1.0f, 0.0f, 1.0f, row->m_nHeight, AUTOSTATE_READ},
        {"a 28-byte record sets volume and pan only", older, false, 0.25f, 0.5f, 1.0f, 200, AUTOSTATE_READ},
        {"a legacy record sets the height only", legacy, false, 1.0f, 0.0f, 1.0f, 50, AUTOSTATE_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBusTrackRow* before = BusTrackRow_Get(bus);
        const NKRESULT hr = ReadRow(c.bytes, bus, project);
        CBusTrackRow* now = BusTrackRow_Get(bus);
        ASSERT_NE(nullptr, now);
        if (c.refused) {
            EXPECT_TRUE(NK_FAILED(hr));
            // A refused record leaves the row that was there in place, the same object and not a
            // new one with defaults.
            EXPECT_EQ(before, now);
            continue;
        }
        EXPECT_EQ(NK_S_OK, hr);
        CBusParamSet* set = BusTrackRow_GetParamSet(now);
        EXPECT_EQ(c.volume, set->GetValue(PARAM_VOLUME, 0));
        EXPECT_EQ(c.pan, set->GetValue(PARAM_PAN, 0));
        EXPECT_EQ(c.centre, set->GetValue(PARAM_CENTER, 0));
        EXPECT_EQ(1.0f, set->GetValue(PARAM_SMOOTHNESS, 0));
        EXPECT_EQ(c.height, now->m_nHeight);
        EXPECT_EQ(c.state, set->m_nAutomationState);
    }
    EXPECT_EQ(1, BusTrackRow_Get(bus)->m_bMinimised);
}

TEST_F(BusEngineTest, BusAutomationComesBackWithTheProjectFile)
{
    Switch(2, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 2);
    CBusParamSet* set = BusTrackRow_GetParamSet(BusTrackRow_Get(bus));
    ASSERT_NE(nullptr, set);
    set->SetAutomationState(AUTOSTATE_WRITE);
    // One point written at one second, then the touch is let go at three seconds, which completes
    // the written stretch.
    set->WriteAutomation(PARAM_VOLUME, 0, 0, 10000000, 0.5f, 0);
    set->SetTouch(PARAM_VOLUME, 0, TOUCH_MOUSE, 0, 0, 30000000);
    // Back to read before saving, so that the reopened row follows its envelope.
    set->SetAutomationState(AUTOSTATE_READ);
    tENVELOPE* written = EnvelopeSet_Find(set->GetEnvelopeSet(), ENVKIND_VOLUME);
    ASSERT_NE(nullptr, written);
    const int32_t points = Envelope_GetCount(written);
    // The count after the pass is taken as it is and compared after reopening; how many points a
    // pass makes is not fixed here.
    ASSERT_GE(points, 2);
    const std::wstring path = TempFile(L"tovin_busrows.tov");
    ASSERT_EQ(NK_S_OK, SaveTo(project, path));

    tPROJECT* opened = Project_Create();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(NK_SUCCEEDED(OpenFrom(path, opened)));
    EXPECT_EQ(0u, opened->dwUnkept);
    g_CurrentProject = opened;
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(opened, project)));
    CBusTrackRow* row = BusTrackRow_Get(BusModel_FindStrip(opened, STRIPKIND_BUS, 2));
    ASSERT_NE(nullptr, row);
    // The row was made for the project that is now current, not for the one that was saved.
    EXPECT_EQ(opened, row->m_pProject);
    CBusParamSet* back = BusTrackRow_GetParamSet(row);
    EXPECT_EQ(AUTOSTATE_READ, back->m_nAutomationState);
    tENVELOPE* e = EnvelopeSet_Find(back->GetEnvelopeSet(), ENVKIND_VOLUME);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(points, Envelope_GetCount(e));
    EXPECT_TRUE(Envelope_HasPointAt(e, 10000000));
    EXPECT_TRUE(ParamSet_IsAutomated(back, PARAM_VOLUME, 0));
    // Read state: the tick moves the automated volume to the envelope's value.
    BusTrackRow_UpdateAutomation(opened, 20000000);
    // Two seconds lies between the value written at one second and the release at three, so the
    // envelope stands at 0.5.
    EXPECT_FLOAT_EQ(0.5f, back->GetValue(PARAM_VOLUME, 0));
    // A bus without automation came back with a row of its own too.
    EXPECT_NE(nullptr, BusTrackRow_Get(BusModel_FindStrip(opened, STRIPKIND_BUS, 1)));
    g_CurrentProject = nullptr;
    Project_Destroy(opened);
    DeleteFileW(path.c_str());
}

TEST_F(BusEngineTest, ABusEffectsPresetsAreSelectedThroughThePlugIn)
{
    Switch(1, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, -1, 1, 1));
    IUnknown* gain = nullptr;
    ASSERT_EQ(S_OK, bus->pEngine->GetFxAt(0, &gain));
    // A newly inserted plug-in stands on preset 0; preset 1 of the gain sets 0.5.
    EXPECT_EQ(0, BusFx_GetPresetIndex(gain));
    EXPECT_EQ(NK_S_OK, BusFx_SelectPreset(project, bus, gain, 1, 1, 1));
    EXPECT_EQ(0.5f, FirstGain(bus));
    EXPECT_EQ(1, BusFx_GetPresetIndex(gain));
    // There is no preset 40: the call says so with NK_S_FALSE and changes nothing. It leaves no
    // undo step either, as the single undo below already takes back preset 1.
    EXPECT_EQ(NK_S_FALSE, BusFx_SelectPreset(project, bus, gain, 40, 1, 1));
    EXPECT_EQ(0.5f, FirstGain(bus));
    // The selection is one undo step, and redone.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1.0f, FirstGain(BusModel_FindStrip(project, STRIPKIND_BUS, 1)));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0.5f, FirstGain(BusModel_FindStrip(project, STRIPKIND_BUS, 1)));
    gain->Release();
}

TEST_F(BusEngineTest, BusAutomationWrittenByAControlMoveIsOneUndoStep)
{
    Switch(1, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    CBusParamSet* set = BusTrackRow_GetParamSet(BusTrackRow_Get(bus));
    ASSERT_NE(nullptr, set);
    // The strip's own level differs from the 0.25 written as automation. It is checked at each
    // step to show that undo restores the strip without mixing the two.
    bus->pEngine->SetLevel(0.75, 3);
    set->SetAutomationState(AUTOSTATE_WRITE);
    // A fader held from 1 s to 3 s: the pass writes its values into a new volume envelope.
    ASSERT_EQ(1, set->SetTouch(PARAM_VOLUME, 0, TOUCH_MOUSE, 1, 0, 10000000));
    // Five writes, at 1, 1.5, 2, 2.5 and 3 seconds, between the press above and the release below.
    // However many there are, they make one step.
    for (int64_t t = 10000000; t <= 30000000; t += 5000000)
        set->WriteAutomation(PARAM_VOLUME, 0, 0, t, 0.25f, 0);
    set->SetTouch(PARAM_VOLUME, 0, TOUCH_MOUSE, 0, 0, 30000000);
    tENVELOPE* e = EnvelopeSet_Find(set->GetEnvelopeSet(), ENVKIND_VOLUME);
    ASSERT_NE(nullptr, e);
    const int32_t points = Envelope_GetCount(e);
    EXPECT_GE(points, 2);

    // Undo takes the envelope away with the whole strip as it was; redo brings both back.
    struct Step {
        int32_t command;
        bool envelope;
    } const steps[] = {{UNDOCMD_UNDO, false}, {UNDOCMD_REDO, true}, {UNDOCMD_UNDO, false}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.command);
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, st.command, 1, nullptr, nullptr, nullptr, nullptr));
        tMIXERSTRIP* now = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
        CBusTrackRow* row = BusTrackRow_Get(now);
        ASSERT_NE(nullptr, row);
        tENVELOPE* back = EnvelopeSet_Find(BusTrackRow_GetEnvelopeSet(row, 0), ENVKIND_VOLUME);
        EXPECT_EQ(st.envelope, back != nullptr);
        if (back) {
            EXPECT_EQ(points, Envelope_GetCount(back));
        }
        EXPECT_EQ(0.75, Level(now, 1));
    }
}

TEST_F(BusEngineTest, InputPortsAreMarkedInUseByTheTracksThatRecordFromThem)
{
    g_Prefs.defaultRecordPort = 3;
    for (int32_t port : {3, 5, 6})
        ASSERT_EQ(S_OK, NkRecordPort_OpenTone(port, 48000, 2, 440.0, 0.25));
    // Track and port are set up before the switch, so the rebuild in it already finds port 5 in
    // use.
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
    t->block.audio.nRecordPort = 5;
    Switch(1, 0);
    auto marks = [&] {
        std::vector<int32_t> inUse;
        for (int32_t n = 0; n < BusModel_GetInputPortCount(project); ++n) {
            INKMixerStrip* port = BusModel_GetInputPort(project, n);
            // The question is put in the negative, so S_FALSE means that the port is in use.
            if (port->IsNotInUse() == S_FALSE)
                inUse.push_back(port->GetId());
        }
        return inUse;
    };
    ASSERT_EQ(3, BusModel_GetInputPortCount(project));
    // The default record port and the track's are in use; the rebuild marked them.
    EXPECT_EQ((std::vector<int32_t>{3, 5}), marks());
    EXPECT_EQ(NK_S_FALSE, BusModel_UpdateInputPortUse(project)) << "nothing changed since";
    // Written straight into the block, which marks nothing by itself; the update call has to
    // compare and re-mark. Port 5 is dropped, and 3 stays because it is the default record port.
    t->block.audio.nRecordPort = 6;
    EXPECT_EQ(NK_S_OK, BusModel_UpdateInputPortUse(project));
    EXPECT_EQ((std::vector<int32_t>{3, 6}), marks());
    for (int32_t port : {3, 5, 6})
        NkRecordPort_Close(port);
}

TEST_F(BusEngineTest, ARowsEffectEnvelopesFollowTheirPlugInsIntoANewGraph)
{
    Switch(1, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, -1, 0, 0));
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkEqPlugIn, -1, 0, 0));
    tENVELOPESET* set = BusTrackRow_GetEnvelopeSet(BusTrackRow_Get(bus), 0);
    // The first two numbers are the lowest and highest value of the parameter.
    const float range[3] = {0.0f, 4.0f, 1.0f};
    // The envelopes are tied to their plug-ins by position and class: the gain at 0, the EQ at 1.
    ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, set, ENVKIND_PLUGIN_FIRST, 0, range, 0,
                                                            CLSID_NkGainPlugIn, 1.0f)));
    ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, set, ENVKIND_PLUGIN_FIRST + 1, 1, range, 1,
                                                            CLSID_NkEqPlugIn, 1.0f)));
    // The graph is replaced by one that holds the EQ alone.
    IUnknown* gain = nullptr;
    ASSERT_EQ(S_OK, bus->pEngine->GetFxAt(0, &gain));
    // Removed on the engine's strip and not through BusFx_Remove, so the row has not heard of it
    // until the rebind below.
    ASSERT_EQ(S_OK, bus->pEngine->RemoveFx(gain));
    gain->Release();
    BusStripState_RebindEnvelopes(bus);
    EXPECT_EQ(nullptr, EnvelopeSet_Find(set, ENVKIND_PLUGIN_FIRST)) << "its plug-in is gone";
    tENVELOPE* eq = EnvelopeSet_Find(set, ENVKIND_PLUGIN_FIRST + 1);
    ASSERT_NE(nullptr, eq);
    // The EQ has moved up from position 1 to 0, and its envelope was matched to it by class.
    EXPECT_EQ(0, eq->nEffectId);
    EXPECT_TRUE(IsEqualGUID(CLSID_NkEqPlugIn, eq->clsidPlugIn));
}

TEST_F(BusEngineTest, PanAutomationOfTracksAndBusesGetsItsSurroundEnvelopesIn51)
{
    Switch(1, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    tENVELOPESET* set = BusTrackRow_GetEnvelopeSet(BusTrackRow_Get(bus), 0);
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
    // The bus row's set and the track's set go through the same steps, as both should be completed
    // by the same rule.
    for (tENVELOPESET* s : {set, &t->envelopes}) {
        ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project, s, TRACKTYPE_AUDIO, ENVKIND_PAN, nullptr));
        CProjectLock lock(project, 1);
        Envelope_InsertPoint(s, EnvelopeSet_Find(s, ENVKIND_PAN), 10000000, -0.5f, 0);
    }
    // A stereo project has no surround pan.
    EXPECT_EQ(0, Automation_EnsureSurroundPanEnvelopes(project));
    EXPECT_EQ(nullptr, EnvelopeSet_Find(set, ENVKIND_SURROUNDPAN));
    // The second field, 0.25, is the front-back position that the bus's new envelope has to start
    // from; the track's is 0.5.
    tNKPAN pan = {0, 0.25, 1, 0, 1, 1};
    bus->pEngine->SetPan(&pan, -1);
    t->block.audio.fPan[1] = 0.5f;
    // Switching to 5.1 completes both sets: front-back seeded from the strip's and the track's pan,
    // with a point wherever the left-right envelope has one.
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 2, 6));
    // The change of mode rebuilds the strips, so strip and set are fetched again.
    bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    set = BusTrackRow_GetEnvelopeSet(BusTrackRow_Get(bus), 0);
    const struct {
        tENVELOPESET* set;
        float seed;
    } owners[] = {{set, 0.25f}, {&t->envelopes, 0.5f}};
    for (const auto& o : owners) {
        SCOPED_TRACE(o.seed);
        for (int32_t kind : {ENVKIND_SURROUNDPAN, ENVKIND_SMOOTHNESS, ENVKIND_CENTER})
            EXPECT_NE(nullptr, EnvelopeSet_Find(o.set, kind)) << kind;
        tENVELOPE* depth = EnvelopeSet_Find(o.set, ENVKIND_SURROUNDPAN);
        ASSERT_NE(nullptr, depth);
        // One point at time 0 and one at one second, where the left-right envelope has its own.
        EXPECT_EQ(2, Envelope_GetCount(depth));
        EXPECT_TRUE(Envelope_HasPointAt(depth, 10000000));
        EXPECT_FLOAT_EQ(o.seed, Envelope_Points(depth)[0].fValue);
    }
    EXPECT_EQ(1, Automation_EnsureSurroundPanEnvelopes(project));
}

TEST_F(BusEngineTest, ABusRowsEffectEnvelopesFollowInsertsMovesAndRemovals)
{
    Switch(1, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkEqPlugIn, -1, 0, 0));
    tENVELOPESET* set = BusTrackRow_GetEnvelopeSet(BusTrackRow_Get(bus), 0);
    const float range[3] = {0.0f, 4.0f, 1.0f};
    ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, set, ENVKIND_PLUGIN_FIRST, 0, range, 0,
                                                            CLSID_NkEqPlugIn, 1.0f)));
    // -2 stands for no envelope, a value that no position can have.
    auto eqAt = [&] {
        tENVELOPE* e = EnvelopeSet_Find(set, ENVKIND_PLUGIN_FIRST);
        return e ? e->nEffectId : -2;
    };
    // The reference is given back before returning, so the pointer is valid just as long as the
    // chain holds the plug-in. That is enough to name it in the call that moves or removes it.
    auto plugInAt = [&](int32_t n) {
        IUnknown* p = nullptr;
        bus->pEngine->GetFxAt(n, &p);
        if (p)
            p->Release();
        return p;
    };
    // The gain goes to the front, so the EQ and its envelope move from 0 to 1.
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, 0, 0, 0));
    EXPECT_EQ(1, eqAt()) << "a plug-in put before it";
    ASSERT_EQ(NK_S_OK, BusFx_Move(project, bus, plugInAt(1), 1, -1, 0));
    EXPECT_EQ(0, eqAt()) << "moved to the front";
    ASSERT_EQ(NK_S_OK, BusFx_Remove(project, bus, plugInAt(1), 1, 0, 0));
    EXPECT_EQ(0, eqAt()) << "a plug-in after it went";
    // The envelope has no plug-in left to drive and goes with it.
    ASSERT_EQ(NK_S_OK, BusFx_Remove(project, bus, plugInAt(0), 0, 0, 0));
    EXPECT_EQ(-2, eqAt()) << "its own plug-in went";
    // Emptying the graph clears the row's effect automation.
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkEqPlugIn, -1, 0, 0));
    ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, set, ENVKIND_PLUGIN_FIRST, 0, range, 0,
                                                            CLSID_NkEqPlugIn, 1.0f)));
    ASSERT_NE(nullptr, CBusTrackRow_GetFxAutomationList(BusTrackRow_Get(bus), -1));
    ASSERT_EQ(NK_S_OK, BusFx_RemoveAll(project, bus, 0));
    EXPECT_EQ(-2, eqAt());
    EXPECT_EQ(nullptr, CBusTrackRow_GetFxAutomationList(BusTrackRow_Get(bus), 1));
    EXPECT_EQ(NK_E_UNEXPECTED, CBusTrackRow_CreateFxAutomationList(BusTrackRow_Get(bus), 3));
}

TEST_F(BusEngineTest, ABusEffectsParameterFollowsItsEnvelopeBeforeTheGraphRuns)
{
    Switch(1, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, -1, 0, 0));
    CBusTrackRow* row = BusTrackRow_Get(bus);
    tENVELOPESET* set = BusTrackRow_GetEnvelopeSet(row, 0);
    const float range[3] = {0.0f, 4.0f, 1.0f};
    ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, set, ENVKIND_PLUGIN_FIRST, 0, range, 0,
                                                            CLSID_NkGainPlugIn, 0.25f)));
    {
        CProjectLock lock(project, 1);
        tENVELOPE* e = EnvelopeSet_Find(set, ENVKIND_PLUGIN_FIRST);
        // Two points: 0.25 at time 0 and 2.0 at one second.
        Envelope_InsertPoint(set, e, 10000000, 2.0f, 0);
        // With a held curve the value stays at 0.25 until the next point instead of sliding
        // towards 2.0, which makes the expected gains exact.
        Envelope_SetPointValueAndCurve(e, 0, 0.25f, ENVCURVE_HOLD);
    }
    // Just the fields used here are set: the strip, the format and the position.
    tMIXBLOCK b = {};
    b.pStrip = bus->pEngine;
    b.wfx.nChannels = 2;
    b.wfx.nSamplesPerSec = 48000;
    std::vector<float> block(2 * 16, 1.0f);
    // At 48000 frames per second frame 48000 is one second, where the second point takes over.
    // With automation off the envelope has no say.
    struct {
        int32_t state;
        int64_t frame;
        float gain;
    } const steps[] = {{AUTOSTATE_OFF, 0, 1.0f}, {AUTOSTATE_READ, 0, 0.25f}, {AUTOSTATE_READ, 48000, 2.0f}};
    for (const auto& st : steps) {
        SCOPED_TRACE(st.frame);
        BusTrackRow_GetParamSet(row)->SetAutomationState(st.state);
        b.nPosition = st.frame;
        EXPECT_EQ(NKHOST_INPLACE, BusOut_ApplyStripGain(&b, block.data(), 16));
        // A plug-in that takes segments follows them as it runs (each block run, as the strip
        // runs them, keeps its clock with the feed); its set value stays as it was.
        EXPECT_FLOAT_EQ(1.0f, FirstGain(bus));
        // The plug-in is run in every step, even with automation off, because its clock has to
        // move on with the blocks fed to it.
        const float heard = FirstGainHeard(bus);
        if (st.state != AUTOSTATE_OFF) {
            EXPECT_FLOAT_EQ(st.gain, heard);
        }
    }
}

TEST_F(BusEngineTest, TheMastersEffectEnvelopesArePerMasterMode)
{
    Switch(0, 0);
    tMIXERSTRIP* master = BusModel_GetMasterStrip(project);
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, master, CLSID_NkGainPlugIn, -1, 0, 0));
    CBusTrackRow* row = BusTrackRow_Get(master);
    ASSERT_NE(nullptr, row);
    // The row remembers which kind of panning its active effect envelopes belong to.
    EXPECT_EQ(BUSROWPAN_STEREO, row->m_nPanMode);
    tENVELOPESET* active = BusTrackRow_GetEnvelopeSet(row, 0);
    const float range[3] = {0.0f, 4.0f, 1.0f};
    ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, active, ENVKIND_PLUGIN_FIRST, 0, range, 0,
                                                            CLSID_NkGainPlugIn, 0.5f)));
    ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project, active, TRACKTYPE_AUDIO, ENVKIND_VOLUME, nullptr));
    // Fetches strip and row anew each time, as the change of mode rebuilds them. The kinds are
    // sorted so that the order in the set does not matter. The argument chooses the active set (0)
    // or the parked one (1).
    auto kinds = [&](int parked) {
        std::vector<int32_t> k;
        tENVELOPESET* s = BusTrackRow_GetEnvelopeSet(BusTrackRow_Get(BusModel_GetMasterStrip(project)), parked);
        for (int32_t i = 0; i < EnvelopeSet_GetCount(s); ++i)
            k.push_back(EnvelopeSet_GetAt(s, i)->nKind);
        std::sort(k.begin(), k.end());
        return k;
    };
    // To 5.1: the stereo mode's effect envelope is parked, the volume stays; and back again.
    struct {
        int32_t mode;
        int32_t panMode;
        std::vector<int32_t> active, parked;
    } const steps[] = {
        {2, BUSROWPAN_SURROUND, {ENVKIND_VOLUME}, {ENVKIND_PLUGIN_FIRST}},
        {1, BUSROWPAN_STEREO, {ENVKIND_VOLUME, ENVKIND_PLUGIN_FIRST}, {}},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.mode);
        ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, st.mode, st.mode == 2 ? 6 : 2));
        EXPECT_EQ(st.panMode, BusTrackRow_Get(BusModel_GetMasterStrip(project))->m_nPanMode);
        EXPECT_EQ(st.active, kinds(0));
        EXPECT_EQ(st.parked, kinds(1));
    }
    tENVELOPE* back = EnvelopeSet_Find(BusTrackRow_GetEnvelopeSet(BusTrackRow_Get(BusModel_GetMasterStrip(project)), 0),
                                       ENVKIND_PLUGIN_FIRST);
    ASSERT_NE(nullptr, back);
    // The parked envelope must return to its plug-in at position 0 with its class and its starting
    // value.
    EXPECT_EQ(0, back->nEffectId);
    EXPECT_TRUE(IsEqualGUID(CLSID_NkGainPlugIn, back->clsidPlugIn));
    EXPECT_FLOAT_EQ(0.5f, Envelope_Points(back)[0].fValue);
    // The master stays in the mixer between tests: its graph is left empty.
    BusFx_RemoveAll(project, BusModel_GetMasterStrip(project), 0);
}

TEST_F(BusEngineTest, EachBusEffectHasAnAutomationStateWithItsParameters)
{
    Switch(1, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, -1, 0, 0));
    tENVELOPESET* set = BusTrackRow_GetEnvelopeSet(BusTrackRow_Get(bus), 0);
    const float range[3] = {0.0f, 4.0f, 1.0f};
    // An envelope of the gain's parameter, made before an EQ is put in front of the gain.
    ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, set, ENVKIND_PLUGIN_FIRST, 0, range, 0,
                                                            CLSID_NkGainPlugIn, 1.0f)));
    // Puts the gain at position 1, so its envelope has to be renumbered before its state can find
    // it.
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkEqPlugIn, 0, 0, 0));
    // The second argument is the plug-in's position in the chain. For the graph, 1 and -1 both
    // lead to the one a bus has, while 2 finds nothing.
    tFXAUTOMATION* eq = FxAutomation_FindBusState(bus, 0, 1);
    tFXAUTOMATION* gain = FxAutomation_FindBusState(bus, 1, -1);
    ASSERT_NE(nullptr, eq);
    ASSERT_NE(nullptr, gain);
    EXPECT_EQ(nullptr, FxAutomation_FindBusState(bus, 2, 1));
    EXPECT_EQ(nullptr, FxAutomation_FindBusState(bus, 0, 2)) << "the graph a bus does not have";
    // A state has one record per parameter, three for the EQ and one for the gain, and these
    // counts tell the two states apart after the move below.
    ASSERT_EQ(3u, eq->params.size());
    ASSERT_EQ(1u, gain->params.size());
    EXPECT_EQ(0.0f, gain->params[0].info.mpdMinValue);
    EXPECT_EQ(4.0f, gain->params[0].info.mpdMaxValue);
    EXPECT_STREQ(L"Gain", gain->params[0].info.szLabel);
    // The envelope moved on with the gain; the gain's record found it, the EQ's have none.
    EXPECT_EQ(EnvelopeSet_IndexOf(set, EnvelopeSet_Find(set, ENVKIND_PLUGIN_FIRST)), gain->params[0].nEnvelopeHint);
    for (const tFXPARAMAUTO& p : eq->params)
        EXPECT_EQ(-1, p.nEnvelopeHint);
    // A move swaps the states with the plug-ins.
    IUnknown* first = nullptr;
    ASSERT_EQ(S_OK, bus->pEngine->GetFxAt(0, &first));
    // The EQ goes from 0 to 1, and the counts of 3 and 1 change places with it.
    ASSERT_EQ(NK_S_OK, BusFx_Move(project, bus, first, 0, 1, 0));
    first->Release();
    ASSERT_NE(nullptr, FxAutomation_FindBusState(bus, 1, 1));
    EXPECT_EQ(3u, FxAutomation_FindBusState(bus, 1, 1)->params.size());
    EXPECT_EQ(1u, FxAutomation_FindBusState(bus, 0, 1)->params.size());
}

TEST_F(BusEngineTest, BusTrackRowsAreNumberedAfterTheVideoBusAsTheRulersShowThem)
{
    Switch(2, 0);   // preview, master, bus A, bus B
    tMIXERSTRIP* master = BusModel_GetMasterStrip(project);
    tMIXERSTRIP* busB = BusModel_FindStrip(project, STRIPKIND_BUS, 2);
    // With both rulers shown there are four rows: the video bus as row 0, then master, bus A and
    // bus B, so B is row 3. Without the video bus there are three and B is row 2. Hiding the audio
    // rows takes them out of the count, but B's number still depends on the video bus alone.
    struct {
        uint32_t audio, video;
        int32_t shownCount;
        tMIXERSTRIP* row0;
        tMIXERSTRIP* row1;
        int32_t videoRow0;
        int32_t rowOfB;
    } const cases[] = {
        {1, 0, 3, master, nullptr, 0, 2},
        {1, 1, 4, nullptr, master, 1, 3},
        {0, 1, 1, nullptr, nullptr, 1, 3},
        {0, 0, 0, nullptr, nullptr, 0, 2},
    };
    for (const auto& c : cases) {
        // Two digits, audio then video: 11 is the case with both shown.
        SCOPED_TRACE(c.audio * 10 + c.video);
        g_Prefs.audioBusTrackRulerVisible = c.audio;
        g_Prefs.videoBusTrackRulerVisible = c.video;
        EXPECT_EQ(c.shownCount, BusTrack_GetRowCount(project, 1));
        EXPECT_EQ(4, BusTrack_GetRowCount(project, 0)) << "every row, the video bus's too";
        EXPECT_EQ(c.row0, BusTrack_GetStripForRow(project, 0, 1));
        // Row 1 is the master when the video bus takes row 0, and bus A when it does not; with the
        // audio rows hidden there is no strip.
        EXPECT_EQ(c.audio ? (c.video ? master : BusModel_FindStrip(project, STRIPKIND_BUS, 1)) : nullptr,
                  BusTrack_GetStripForRow(project, 1, 1));
        int32_t context = -7;
        EXPECT_EQ(c.videoRow0, BusTrack_GetVideoBus(project, 0, &context, 1));
        EXPECT_EQ(c.rowOfB, BusTrack_GetRowForStrip(project, busB));
        // Counted without the flag, row 0 is always the video bus and row 1 the master.
        EXPECT_EQ(master, BusTrack_GetStripForRow(project, 1, 0));
        EXPECT_EQ(nullptr, BusTrack_GetStripForRow(project, 0, 0));
        // The four rows are 0 to 3, so 4 is the first one past the end.
        EXPECT_EQ(nullptr, BusTrack_GetStripForRow(project, 4, 0));
        EXPECT_EQ(BusTrackRow_Get(master), BusTrack_GetRow(project, 1, 0));
    }
}

// Undoing Insert Bus and Delete Bus gives the engine its strips back as the block names them: the
// count, each bus's level, label and output in its place, and redo takes them away again.
TEST_F(BusEngineTest, UndoingInsertAndDeleteBusKeepsTheEngineStripsInStep)
{
    Switch(3, 0);
    // Different levels and labels for the three buses, so a strip that comes back in the wrong
    // place is noticed.
    const double levels[3] = {0.25, 0.5, 0.75};
    const wchar_t* labels[3] = {L"Drums", L"Keys", L"Vox"};
    for (int32_t b = 1; b <= 3; ++b) {
        tMIXERSTRIP* s = BusModel_FindStrip(project, STRIPKIND_BUS, b);
        ASSERT_TRUE(s && s->pEngine);
        s->pEngine->SetLevel(levels[b - 1], 3);
        s->pEngine->SetLabel(labels[b - 1]);
    }
    // Bus C feeds bus A.
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 3, static_cast<int32_t>(1u | BUSROUTE_TOBUS), STRIPKIND_BUS, 3, 0));

    struct Bus {
        double level;
        const wchar_t* label;
        int32_t routing;
    };
    // The line of the call is passed in because the same checks run many times; the trace then
    // names the step that failed.
    auto expectBuses = [&](std::vector<Bus> want, int line) {
        SCOPED_TRACE(line);
        ASSERT_EQ(static_cast<int32_t>(want.size()), mixer->GetStripCount(NKSTRIP_BUS));
        ASSERT_EQ(static_cast<int32_t>(want.size()), BusModel_GetBusCount(project));
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            INKMixerStrip* e = Engine(NKSTRIP_BUS, static_cast<int32_t>(i));
            ASSERT_TRUE(e);
            double level = -1;
            e->GetLevel(1, &level);
            wchar_t label[64] = {};
            e->GetLabel(label, 64);
            // Engine returned a reference, given back once level and label have been read.
            e->Release();
            EXPECT_DOUBLE_EQ(want[i].level, level);
            EXPECT_STREQ(want[i].label, label);
            // Block and engine are both compared with the wanted route, since undo could restore
            // one and not the other.
            EXPECT_EQ(want[i].routing, project->audio.aBusRouting[i]);
            EXPECT_EQ(want[i].routing, EngineOutput(NKSTRIP_BUS, static_cast<int32_t>(i)));
        }
    };
    const int32_t toA = static_cast<int32_t>(1u | BUSROUTE_TOBUS);
    const std::vector<Bus> three = {{0.25, L"Drums", BUSROUTE_MASTER}, {0.5, L"Keys", BUSROUTE_MASTER}, {0.75, L"Vox", toA}};
    expectBuses(three, __LINE__);

    // The last argument asks for an undo step, as in the two deletions below.
    ASSERT_EQ(NK_S_OK, BusModel_AddStrip(project, STRIPKIND_BUS, 0, 0, 1));
    std::vector<Bus> four = three;
    // A new bus has level 1, no label and goes to the master.
    four.push_back({1.0, L"", BUSROUTE_MASTER});
    expectBuses(four, __LINE__);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    expectBuses(three, __LINE__);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr));
    expectBuses(four, __LINE__);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    expectBuses(three, __LINE__);

    // Deleting bus B moves Vox down to B, still feeding A; undo puts Keys back between them.
    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project, 2, STRIPKIND_BUS, 1));
    // Vox changes its number from 3 to 2, but its route names bus A, which keeps number 1, so the
    // route stays the same.
    const std::vector<Bus> two = {{0.25, L"Drums", BUSROUTE_MASTER}, {0.75, L"Vox", toA}};
    expectBuses(two, __LINE__);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    expectBuses(three, __LINE__);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr));
    expectBuses(two, __LINE__);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    expectBuses(three, __LINE__);

    // The bus feeding the deleted one goes to the master, and comes back to it on undo.
    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project, 1, STRIPKIND_BUS, 1));
    // Now the target itself goes: Vox falls back to the master, and Keys and Vox move up to
    // numbers 1 and 2.
    expectBuses({{0.5, L"Keys", BUSROUTE_MASTER}, {0.75, L"Vox", BUSROUTE_MASTER}}, __LINE__);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    // The undo has to restore a strip and also the route of another bus that pointed at it.
    expectBuses(three, __LINE__);
}

// ---- effect automation of strip effects ----

namespace {

// A strip plug-in that takes segments and offers its window's callback: the segment plug-in of the
// effect tests with the processing interface the graph asks for.
class CSegmentStripPlugIn final : public persisttest::CSegmentPlugIn, public INkTrackPlugIn, public IPersistStream {
public:
    CSegmentStripPlugIn() : CSegmentPlugIn(MPT_FLOAT, MP_CURVE_JUMP | MP_CURVE_LINEAR | MP_CURVE_SQUARE | MP_CURVE_INVSQUARE)
    {
        OfferWindow();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // The class has several interface bases at different addresses, so each id needs the cast
        // to its own base. The base class knows nothing of these interfaces and would refuse them.
        if (iid == IID_INkTrackPlugIn || iid == IID_IPersistStream || iid == IID_IPersist) {
            *out = iid == IID_INkTrackPlugIn ? static_cast<void*>(static_cast<INkTrackPlugIn*>(this))
                                             : static_cast<void*>(static_cast<IPersistStream*>(this));
            AddRef();
            return S_OK;
        }
        return CSegmentPlugIn::QueryInterface(iid, out);
    }
    // The interfaces share the base's one reference count; overriding here settles the call for
    // all the bases.
    ULONG STDMETHODCALLTYPE AddRef() override { return CSegmentPlugIn::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CSegmentPlugIn::Release(); }
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* n) override { return CSegmentPlugIn::GetParamCount(n); }
    HRESULT STDMETHODCALLTYPE GetParamValue(DWORD, float* v) override { return *v = 0.0f, S_OK; }
    HRESULT STDMETHODCALLTYPE SetParamValue(DWORD, float) override { return S_OK; }
    // The samples stay as they are: the tests look at the segments the plug-in was given and not
    // at sound.
    HRESULT STDMETHODCALLTYPE Process(float*, DWORD, DWORD) override { return S_OK; }
    // A strip's undo image keeps its plug-ins' states: this one has none.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override { return *id = kClass, S_OK; }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Save(IStream*, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override { return size->QuadPart = 0, S_OK; }
    static constexpr CLSID kClass = {0x4B1D7E20, 0x6A3C, 0x4F58, {0x9D, 0x21, 0x7C, 0x05, 0xE4, 0x3A, 0x91, 0x6B}};
};

} // namespace

// An effect on a bus gets its envelope as timed segments before the strip's block runs, starting
// its plug-in time with each run; moving its control in the plug-in's own window writes the row's
// envelope, one undo step a capture; the callback is taken back when the graph changes.
TEST_F(BusEngineTest, ABussEffectTakesItsEnvelopeAsSegmentsAndItsWindowWritesIt)
{
    // The test's thread takes the part of the UI thread, from which the plug-in's window reports
    // its changes.
    g_UIThreadId = GetCurrentThreadId();
    Switch(1, 0);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_TRUE(bus && bus->pEngine);
    // On the stack, so it has to be out of the strip's chain before the test ends; the last line
    // sees to that.
    CSegmentStripPlugIn plugIn;
    // Several bases lead to IUnknown, so the cast goes by way of one of them to be unambiguous.
    IUnknown* list[1] = {static_cast<IMediaParams*>(&plugIn)};
    // Set on the engine's strip and not through the model, which is why the automation states are
    // bound by hand further down.
    ASSERT_EQ(S_OK, bus->pEngine->SetFxList(list, 1, nullptr));
    tENVELOPESET* set = BusTrackRow_GetEnvelopeSet(BusTrackRow_Get(bus), 0);
    const float range[3] = {0.0f, 10.0f, 1.0f};
    ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, set, ENVKIND_PLUGIN_FIRST, 0, range, 0,
                                                            GUID_NULL, 2.0f)));
    tENVELOPE* env = EnvelopeSet_Find(set, ENVKIND_PLUGIN_FIRST);
    ASSERT_NE(nullptr, env);
    {
        CProjectLock lock(project, 1);
        (void)Envelope_InsertPoint(set, env, 5000000, 6.0f, 0);   // 6 at 0.5 s
    }
    // Publishes the points edited above, after the lock is released and before the first block
    // asks for them.
    Envelope_Publish(env);
    ASSERT_EQ(NK_S_OK, FxAutomation_BindBusGraph(bus));
    ASSERT_NE(nullptr, FxAutomation_FindBusState(bus, 0, 1));
    // The strip's automation armed in its default state (write), as every start of the transport does.
    BusTrackRow_GetParamSet(BusTrackRow_Get(bus))->SetAutomationState(AUTOSTATE_WRITE);

    // A run starting at 1 s: plug-in time 0 is there, the last point's value holds on.
    BusOut_BeginRun();
    tMIXBLOCK b = {};
    b.pStrip = bus->pEngine;
    b.wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    b.wfx.nChannels = 2;
    b.wfx.nSamplesPerSec = 48000;
    // 48000 frames at 48 kHz: the run starts at one second, half a second after the last point.
    b.nPosition = 48000;
    float buf[480 * 2] = {};
    EXPECT_EQ(NKHOST_INPLACE, BusOut_ApplyStripGain(&b, buf, 480));
    ASSERT_EQ(1u, plugIn.segments.size());
    // Segment times count from the start of the run. The last point at 0.5 s lies half a second
    // before the run's start at 1 s, so the holding segment begins at -5000000 in 100-ns units.
    EXPECT_EQ(-5000000, plugIn.segments[0].rtStart);
    EXPECT_FLOAT_EQ(6.0f, plugIn.segments[0].valStart);
    // A plug-in that takes segments must not get its value set beside them, or the two would
    // compete.
    EXPECT_EQ(0, plugIn.sets) << "no value set as well";
    // The next block follows on directly, so it belongs to the same run.
    b.nPosition += 480;
    (void)BusOut_ApplyStripGain(&b, buf, 480);
    EXPECT_EQ(1u, plugIn.segments.size()) << "what was handed out still holds";
    // A new run from the start hands out the ramp again at plug-in time 0.
    BusOut_BeginRun();
    b.nPosition = 0;
    (void)BusOut_ApplyStripGain(&b, buf, 480);
    ASSERT_EQ(2u, plugIn.segments.size());
    // From the start of the project, run time and project time agree: the ramp goes from 2 at 0 to
    // 6 at 0.5 s.
    EXPECT_EQ(0, plugIn.segments[1].rtStart);
    EXPECT_EQ(5000000, plugIn.segments[1].rtEnd);
    EXPECT_EQ(MP_CURVE_LINEAR, plugIn.segments[1].iCurve);
    EXPECT_FLOAT_EQ(2.0f, plugIn.segments[1].valStart);
    EXPECT_FLOAT_EQ(6.0f, plugIn.segments[1].valEnd);
    EXPECT_FALSE(plugIn.flushes.empty()) << "the first run's segments were taken back";

    // The plug-in's window writes the row's envelope: two changes of one capture are one step.
    ASSERT_NE(nullptr, plugIn.window);
    tUNDOBUFFER* undo = Project_GetUndoManager(project);
    // The number of steps before the window is used; the checks below count from here.
    const int32_t steps = static_cast<int32_t>(UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(undo)));
    DWORD param = 0;
    // 20 lies above the envelope's range of 0 to 10 and has to be held at 10.
    MP_DATA values[2] = {4.0f, 20.0f};
    ASSERT_EQ(S_OK, plugIn.window->ParamsBeginCapture(1, &param));
    ASSERT_EQ(S_OK, plugIn.window->ParamsChanged(1, &param, &values[0]));
    ASSERT_EQ(S_OK, plugIn.window->ParamsChanged(1, &param, &values[1]));
    ASSERT_EQ(S_OK, plugIn.window->ParamsEndCapture(1, &param));
    EXPECT_EQ(steps + 1, static_cast<int32_t>(UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(undo))));
    EXPECT_FLOAT_EQ(10.0f, static_cast<float>(Envelope_GetValueAt(env, 0, -1))) << "held at the envelope's top";
    ASSERT_EQ(S_OK, plugIn.window->ParamsBeginCapture(1, &param));
    ASSERT_EQ(S_OK, plugIn.window->ParamsChanged(1, &param, &values[0]));
    ASSERT_EQ(S_OK, plugIn.window->ParamsEndCapture(1, &param));
    EXPECT_EQ(steps + 2, static_cast<int32_t>(UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(undo))))
        << "a new capture, a new step";
    // Within the range, so it arrives as it was sent.
    EXPECT_FLOAT_EQ(4.0f, static_cast<float>(Envelope_GetValueAt(env, 0, -1)));
    // While the engine suspends it, the window's reports are taken and ignored.
    FxAutomation_SetUiSuspended(FxAutomation_FindBusState(bus, 0, 1), 1);
    // The report still returns S_OK, so the plug-in sees no error, while the envelope keeps its 4.
    ASSERT_EQ(S_OK, plugIn.window->ParamsChanged(1, &param, &values[1]));
    EXPECT_FLOAT_EQ(4.0f, static_cast<float>(Envelope_GetValueAt(env, 0, -1)));

    // The graph changes: the states are made again and the old callback is taken back first.
    const int32_t live = FxAutomation_GetUiCount();
    BusTrackRow_ClearFxAutomation(bus);
    // The plug-in must have lost its callback before the state behind it goes, or its window would
    // call into freed memory.
    EXPECT_EQ(nullptr, plugIn.window);
    EXPECT_EQ(live - 1, FxAutomation_GetUiCount());
    // The plug-in is about to go out of scope, so the strip has to let go of it first.
    ASSERT_EQ(S_OK, bus->pEngine->RemoveAllFx());
}
