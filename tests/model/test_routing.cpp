// The audio routing model: master format, buses and assignable effects, their routing values and
// names, and deleting a strip that others are routed to.
#include "model_fixture.h"

#include "model/bus_routing.h"
#include "model/envelope_set.h"
#include "model/param_set.h"
#include "model/strip_data.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Globals, because the hook is a plain function pointer and its lambda cannot capture the fixture.
// The mask holds just the last call's value, while the counter adds up.
uint32_t g_rebuildMask;
int g_rebuilds;

std::wstring Name(tPROJECT* p, int32_t kind, int32_t index)
{
    wchar_t buf[64];
    BusModel_GetStripName(p, kind, index, buf, 64);
    return buf;
}

// With this flag a routing value names a bus by its number from 1. Without it, a bus's value is a
// hardware port, like the 4 given to bus 3 in the pan test. Effects take the bare bus number
// instead, with 0 for the master.
int32_t ToBus(int32_t n)
{
    return static_cast<int32_t>(BUSROUTE_TOBUS | static_cast<uint32_t>(n));
}

// Hooks the engine's rebuild call, so a test can read which rebuild the model asked for and how
// often. The hook goes in after the base setup and comes out before the base teardown, so neither
// of them is counted.
class RoutingTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        g_rebuildMask = 0;
        g_rebuilds = 0;
        tBUSENGINEHOOKS hooks = {};
        hooks.pfnRebuildRouting = [](tPROJECT*, uint32_t mask) {
            g_rebuildMask = mask;
            ++g_rebuilds;
            return NK_S_OK;
        };
        BusModel_SetEngineHooks(&hooks);
    }
    void TearDown() override
    {
        BusModel_SetEngineHooks(nullptr);
        ModelTest::TearDown();
    }
    void AddBuses(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(NK_S_OK, BusModel_AddStrip(project, STRIPKIND_BUS, 0, 0, 0));
    }
    void AddFx(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(NK_S_OK, BusModel_AddStrip(project, STRIPKIND_FX, 0, 0, 0));
    }
};

} // namespace

TEST_F(RoutingTest, NamesAndDefaults)
{
    EXPECT_EQ(1, BusModel_GetMasterMode(project));
    EXPECT_EQ(2u, BusModel_GetMasterChannels(project));
    EXPECT_EQ(L"Master", Name(project, STRIPKIND_MASTER, 0));
    // Buses are named from index 1, effects and synths from index 0: bus 1 is A and 27 starts the
    // lower-case letters, while effect 0 is FX 1. No strip has been added yet, so kind and index
    // are enough for a name.
    EXPECT_EQ(L"Bus A", Name(project, STRIPKIND_BUS, 1));
    EXPECT_EQ(L"Bus Z", Name(project, STRIPKIND_BUS, 26));
    EXPECT_EQ(L"Bus a", Name(project, STRIPKIND_BUS, 27));
    EXPECT_EQ(L"FX 1", Name(project, STRIPKIND_FX, 0));
    EXPECT_EQ(L"Synth 3", Name(project, STRIPKIND_SYNTH, 2));
    EXPECT_EQ(L"Preview", Name(project, STRIPKIND_PREVIEW, -1));
    project->audio.nMasterMode = 2;
    EXPECT_EQ(L"Surround Master", Name(project, STRIPKIND_MASTER, 0));
    project->audio.nMasterMode = 3;
    EXPECT_EQ(L"Unknown Master", Name(project, STRIPKIND_MASTER, 0));
    project->audio.nMasterMode = 1;

    AddBuses(2);
    // This getter counts buses from 0, unlike the names and BusModel_SetStripOutput: index 1 is
    // the second bus, and 2 is already past the end.
    EXPECT_EQ(BUSROUTE_MASTER, BusModel_GetBusOutput(project, 1));
    EXPECT_EQ(-1, BusModel_GetBusOutput(project, 2)) << "past the bus count";
    AddFx(1);
    EXPECT_EQ(0, BusModel_GetFxOutput(project, 0));
    EXPECT_EQ(-1, BusModel_GetFxOutput(project, 1));
}

TEST_F(RoutingTest, StereoToSurroundAndBack)
{
    project->audio.nDriverModel = 0;
    // Going to surround from driver model 0 also switches to the surround driver, and stereo
    // brings 0 back; both give mask 7. With model 3, at the end of this test, the driver is kept
    // and the mask lacks the 0x4 bit.
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 2, 6));
    EXPECT_EQ(0x7u, g_rebuildMask);
    EXPECT_EQ(BUSMODEL_DRIVER_SURROUND, project->audio.nDriverModel);
    EXPECT_EQ(6u, BusModel_GetMasterChannels(project));
    EXPECT_TRUE(OwnChanges() & PRJCHG_ROUTING);

    g_rebuilds = 0;
    EXPECT_EQ(BUSMODEL_S_UNCHANGED, BusModel_SetMasterMode(project, 2, 6));
    EXPECT_EQ(0, g_rebuilds) << "nothing to rebuild";

    // Master outputs by channel and by channel mask.
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 0, 5, STRIPKIND_MASTER, 16, 0));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 0, 3, STRIPKIND_MASTER, 12, 0));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 0, 9, STRIPKIND_MASTER, 64, 0));
    // Ports are kept by channel pair: mask 16 was set to port 5, and 16, 32 and 48 all read 5.
    // Mask 5 mixes two pairs and 64 lies beyond the six channels, so both read -1, although
    // setting 64 returned NK_S_OK.
    struct Row {
        uint32_t mask;
        int32_t port;
    } masks[] = {{1, 0}, {3, 0}, {4, 3}, {8, 3}, {12, 3}, {16, 5}, {32, 5}, {48, 5}, {64, -1}, {5, -1}};
    for (const Row& r : masks)
        EXPECT_EQ(r.port, BusModel_GetMasterOutputByMask(project, r.mask)) << r.mask;
    EXPECT_EQ(3, BusModel_GetMasterOutput(project, 2));
    EXPECT_EQ(3, BusModel_GetMasterOutput(project, 3));
    EXPECT_EQ(5, BusModel_GetMasterOutput(project, 5));
    EXPECT_EQ(-1, BusModel_GetMasterOutput(project, 6));

    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 1, 2));
    EXPECT_EQ(0x7u, g_rebuildMask);
    EXPECT_EQ(0, project->audio.nDriverModel);
    EXPECT_EQ(-1, BusModel_GetMasterOutput(project, 5)) << "no such channel in stereo";

    // Another driver model is kept both ways.
    project->audio.nDriverModel = 3;
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 2, 6));
    EXPECT_EQ(3, project->audio.nDriverModel);
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 1, 2));
    EXPECT_EQ(3, project->audio.nDriverModel);
    EXPECT_EQ(0x3u, g_rebuildMask);
}

TEST_F(RoutingTest, PanKindsFollowTheRouting)
{
    AddBuses(3);
    AddFx(2);
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 2, ToBus(1), STRIPKIND_BUS, 3, 0));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 3, 4, STRIPKIND_BUS, 3, 0));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 1, 2, STRIPKIND_FX, 3, 0));
    // The pan kind follows the target: feeding the master gives stereo or surround pan by the
    // master mode, feeding another bus gives stereo pan in both modes, and a hardware port gives
    // neither. Here bus 1 feeds the master, bus 2 feeds bus 1, bus 3 goes to port 4, effect 0
    // feeds the master and effect 1 feeds bus 2.
    struct Row {
        int32_t mode, kind, index;
        bool stereo, surround, hardware;
    } rows[] = {
        {1, STRIPKIND_BUS, 1, true, false, false},  {1, STRIPKIND_BUS, 2, true, false, false},
        {1, STRIPKIND_BUS, 3, false, false, true},  {1, STRIPKIND_FX, 0, true, false, false},
        {2, STRIPKIND_BUS, 1, false, true, false},  {2, STRIPKIND_BUS, 2, true, false, false},
        {2, STRIPKIND_BUS, 3, false, false, true},  {2, STRIPKIND_FX, 0, false, true, false},
        {2, STRIPKIND_FX, 1, true, false, false},   {2, STRIPKIND_MASTER, 0, false, false, true},
    };
    for (const Row& r : rows) {
        project->audio.nMasterMode = r.mode;
        EXPECT_EQ(r.stereo, BusModel_HasStereoPan(project, r.kind, r.index)) << r.mode << " " << r.kind << r.index;
        EXPECT_EQ(r.surround, BusModel_HasSurroundPan(project, r.kind, r.index)) << r.mode << " " << r.kind << r.index;
        EXPECT_EQ(r.hardware, BusModel_HasHardwareOutput(project, r.kind, r.index)) << r.kind << r.index;
    }
}

TEST_F(RoutingTest, RefusedRoutingChangesNothing)
{
    AddBuses(3);
    AddFx(1);
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 1, ToBus(2), STRIPKIND_BUS, 3, 0));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 2, ToBus(3), STRIPKIND_BUS, 3, 0));
    tAUDIOPROPS before = project->audio;
    // The result tells the reasons apart: NK_S_FALSE for a route the strip may not have,
    // NK_E_UNEXPECTED for a strip that is not there, NK_E_INVALIDARG for a missing target bus.
    // With three buses and one effect, bus 4 and effect 1 are the first missing, as buses count
    // from 1 and effects from 0.
    struct Row {
        int32_t kind, index, routing;
        NKRESULT result;
    } rows[] = {
        {STRIPKIND_MASTER, 0, ToBus(1), NK_S_FALSE},   // the master to a bus
        {STRIPKIND_PREVIEW, -1, ToBus(0), NK_S_FALSE}, // the preview to a bus
        {STRIPKIND_BUS, 2, ToBus(2), NK_S_FALSE},      // a bus to itself
        {STRIPKIND_BUS, 3, ToBus(1), NK_S_FALSE},      // round a loop: C -> A -> B -> C
        {STRIPKIND_SYNTH, 0, 0, NK_S_FALSE},
        {STRIPKIND_BUS, 4, 0, NK_E_UNEXPECTED},        // no such bus
        {STRIPKIND_FX, 1, 0, NK_E_UNEXPECTED},
        {STRIPKIND_BUS, 1, ToBus(9), NK_E_INVALIDARG}, // to a bus that does not exist
        {STRIPKIND_FX, 0, 7, NK_E_INVALIDARG},
        {STRIPKIND_PORT, 0, 0, NK_E_UNEXPECTED},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.result, BusModel_SetStripOutput(project, r.index, r.routing, r.kind, 3, 0))
            << r.kind << " " << r.index;
    EXPECT_EQ(0, std::memcmp(&before, &project->audio, sizeof(before)));

    // Limits: 26 buses and 32 assignable effects.
    AddBuses(23);
    // 3 + 23 buses reach 26, and 1 + 31 effects reach 32. At the limit BusModel_AddStrip gives
    // NK_S_FALSE, not an error code, so a caller that tests only for failure would miss that no
    // strip was added.
    EXPECT_FALSE(BusModel_CanAddBus(project));
    EXPECT_EQ(NK_S_FALSE, BusModel_AddStrip(project, STRIPKIND_BUS, 0, 0, 1));
    EXPECT_EQ(26, BusModel_GetBusCount(project));
    AddFx(31);
    EXPECT_FALSE(BusModel_CanAddFx(project));
    EXPECT_EQ(NK_S_FALSE, BusModel_AddStrip(project, STRIPKIND_FX, 0, 0, 1));
    EXPECT_EQ(NK_E_FAIL, BusModel_AddStrip(project, STRIPKIND_MASTER, 0, 0, 1));
}

TEST_F(RoutingTest, DeletingABusReroutesWhatPointedAtIt)
{
    AddBuses(4);
    AddFx(3);
    // Before the delete, A feeds B, B the master, C feeds D and D goes to port 1; effect 0 feeds
    // bus 3, effect 1 bus 2 and effect 2 the master. References to bus 2 must become the master,
    // and higher bus numbers must drop by one.
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 1, ToBus(2), STRIPKIND_BUS, 3, 0));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 3, ToBus(4), STRIPKIND_BUS, 3, 0));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 4, 1, STRIPKIND_BUS, 3, 0));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 0, 3, STRIPKIND_FX, 3, 0));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 1, 2, STRIPKIND_FX, 3, 0));

    tTRACK* toB = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* toD = AddTrack(TRACKTYPE_AUDIO);
    toB->block.audio.nOutputBus = 2;
    toD->block.audio.nOutputBus = 4;
    for (int i = 0; i < 4; ++i)
        toD->block.audio.aBusSends[i].fLevel = 0.1f * static_cast<float>(i + 1);
    toD->pParamSet->SetAutomationState(AUTOSTATE_WRITE);
    ASSERT_NE(nullptr, toD->pParamSet->GetEnvelope(PARAM_BUSSEND, 1));   // bus B
    ASSERT_NE(nullptr, toD->pParamSet->GetEnvelope(PARAM_BUSSEND, 2));   // bus C

    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project, 2, STRIPKIND_BUS, 0));
    EXPECT_EQ(3, BusModel_GetBusCount(project));
    EXPECT_EQ(2, project->audio.nPendingDeleteIndex);
    // bus, old routing -> new
    const int32_t buses[] = {BUSROUTE_MASTER, ToBus(3), 1};
    // The old D keeps the value 1: without the bus flag it is a port, so renumbering must leave it
    // alone. The old C held bus 4 and now holds bus 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(buses[i], BusModel_GetBusOutput(project, i)) << "bus " << i + 1;
    EXPECT_EQ(2, BusModel_GetFxOutput(project, 0)) << "fed bus 3, now bus 2";
    EXPECT_EQ(0, BusModel_GetFxOutput(project, 1)) << "fed the deleted bus, now the master";
    EXPECT_EQ(0, BusModel_GetFxOutput(project, 2));
    EXPECT_EQ(L"Bus A", Name(project, STRIPKIND_BUS, 1));
    EXPECT_EQ(L"Bus C", Name(project, STRIPKIND_BUS, 3));
    EXPECT_EQ(-1, BusModel_GetBusOutput(project, 3));

    EXPECT_EQ(0, toB->block.audio.nOutputBus);
    EXPECT_EQ(3, toD->block.audio.nOutputBus);
    // Sends shift down with the buses: B's 0.2 is gone, and C's 0.3 and D's 0.4 each move one
    // slot.
    EXPECT_FLOAT_EQ(0.1f, toD->block.audio.aBusSends[0].fLevel);
    EXPECT_FLOAT_EQ(0.3f, toD->block.audio.aBusSends[1].fLevel);
    EXPECT_FLOAT_EQ(0.4f, toD->block.audio.aBusSends[2].fLevel);
    EXPECT_FLOAT_EQ(0.0f, toD->block.audio.aBusSends[25].fLevel);
    EXPECT_EQ(nullptr, EnvelopeSet_Find(&toD->envelopes, ENVKIND_BUSSEND_A + 2)) << "C's envelope is B's now";
    EXPECT_NE(nullptr, EnvelopeSet_Find(&toD->envelopes, ENVKIND_BUSSEND_A + 1));
    // A volume envelope may or may not be present, so it is left out of the count. One remaining
    // envelope shows that B's own was removed and not left beside C's.
    EXPECT_EQ(1, EnvelopeSet_GetCount(&toD->envelopes) - (EnvelopeSet_Find(&toD->envelopes, ENVKIND_VOLUME) ? 1 : 0));

    EXPECT_EQ(NK_S_FALSE, BusModel_DeleteStrip(project, 4, STRIPKIND_BUS, 0)) << "no bus 4 any more";
}

TEST_F(RoutingTest, DeletingAnAssignableEffectRenumbersTheRest)
{
    AddBuses(2);
    AddFx(3);
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 1, 1, STRIPKIND_FX, 3, 0));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 2, 2, STRIPKIND_FX, 3, 0));
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    t->block.audio.aFxSends[1].fLevel = 0.5f;
    t->block.audio.aFxSends[2].fLevel = 0.75f;
    // Effect outputs were 0, 1 and 2. Those values are bus numbers, so deleting effect 0 moves the
    // last two down a slot without altering them, and the send levels move the same way.
    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project, 0, STRIPKIND_FX, 0));
    EXPECT_EQ(2, BusModel_GetFxCount(project));
    EXPECT_EQ(1, BusModel_GetFxOutput(project, 0));
    EXPECT_EQ(2, BusModel_GetFxOutput(project, 1));
    EXPECT_EQ(L"FX 1", Name(project, STRIPKIND_FX, 0));
    EXPECT_EQ(L"FX 2", Name(project, STRIPKIND_FX, 1));
    EXPECT_FLOAT_EQ(0.5f, t->block.audio.aFxSends[0].fLevel);
    EXPECT_FLOAT_EQ(0.75f, t->block.audio.aFxSends[1].fLevel);
    EXPECT_EQ(NK_S_FALSE, BusModel_DeleteStrip(project, 2, STRIPKIND_FX, 0));
}

namespace {

std::vector<std::pair<int32_t, int32_t>> g_strips;   // (record kind, code) notified
int g_destroyed;

// Logs notifications and destructions in globals, which can still be read once the record itself
// is gone.
class CTestRecord : public CStripData {
public:
    explicit CTestRecord(int32_t kind) : CStripData(kind) {}
    void Notify(int32_t code) override { g_strips.push_back({m_nKind, code}); }
    void Destroy(int freeIt) override
    {
        ++g_destroyed;
        CStripData::Destroy(freeIt);
    }
};

} // namespace

TEST_F(RoutingTest, StripRecordsOneOfEachKind)
{
    g_strips.clear();
    g_destroyed = 0;
    tMIXERSTRIP bus = {STRIPKIND_BUS, 1, nullptr};
    auto* first = new CTestRecord(STRIPDATA_MIXERWND);
    // From here the strip owns the record: attaching another of the same kind destroys this one,
    // and the test deletes neither.
    ASSERT_EQ(NK_S_OK, MixerStrip_AttachData(&bus, first));
    EXPECT_EQ(&bus, first->m_pStrip);
    auto* second = new CTestRecord(STRIPDATA_MIXERWND);
    ASSERT_EQ(NK_S_OK, MixerStrip_AttachData(&bus, second));
    EXPECT_EQ(1, g_destroyed) << "the first record of the kind is destroyed";
    EXPECT_EQ(second, MixerStrip_FindData(&bus, STRIPDATA_MIXERWND));
    ASSERT_EQ(NK_S_OK, MixerStrip_AttachData(&bus, new CTestRecord(STRIPDATA_BUSROW)));
    EXPECT_EQ(2, bus.pData->nCount);

    // These two are on the stack, so they must be refused: the strip would later destroy a record
    // it had accepted.
    CTestRecord none(0), seven(STRIPDATA_NONOTIFY);
    EXPECT_EQ(NK_E_UNEXPECTED, MixerStrip_AttachData(&bus, &none));
    EXPECT_EQ(NK_E_UNEXPECTED, MixerStrip_AttachData(&bus, &seven));
    EXPECT_EQ(NK_E_UNEXPECTED, MixerStrip_DetachData(&bus, 0));
    EXPECT_EQ(nullptr, MixerStrip_FindData(&bus, STRIPDATA_NONOTIFY));

    // The kind passed is the one the change came from. A mixer window record and a bus row record
    // are attached, and only the mixer window one is told.
    EXPECT_EQ(NK_S_OK, MixerStrip_NotifyData(&bus, STRIPDATA_BUSROW, STRIPNOTE_LEVEL));
    ASSERT_EQ(1u, g_strips.size()) << "the source kind is not told";
    EXPECT_EQ(std::make_pair(int32_t(STRIPDATA_MIXERWND), int32_t(STRIPNOTE_LEVEL)), g_strips[0]);
    EXPECT_EQ(NK_S_FALSE, MixerStrip_NotifyData(&bus, STRIPDATA_NONOTIFY, STRIPNOTE_MUTE));
    EXPECT_EQ(1u, g_strips.size()) << "source kind 7 reaches nobody";

    EXPECT_EQ(NK_S_OK, MixerStrip_DetachData(&bus, STRIPDATA_BUSROW));
    EXPECT_EQ(NK_S_FALSE, MixerStrip_DetachData(&bus, STRIPDATA_BUSROW));
    MixerStrip_DestroyData(&bus);
    // Three are the replaced first record, the bus row record destroyed by its detach, and the
    // second one destroyed just now. A record's pointer must therefore not be used after detaching
    // it.
    EXPECT_EQ(3, g_destroyed);
    EXPECT_EQ(nullptr, bus.pData);

    tMIXERSTRIP master = {STRIPKIND_MASTER, 0, nullptr}, preview = {STRIPKIND_PREVIEW, -1, nullptr};
    EXPECT_FALSE(MixerStrip_IsDeletable(&master));
    EXPECT_FALSE(MixerStrip_IsDeletable(&preview));
    EXPECT_TRUE(MixerStrip_IsDeletable(&bus));
    EXPECT_TRUE(MixerStrip_IsMasterOrBus(&master));
    EXPECT_FALSE(MixerStrip_IsMasterOrBus(&preview));
    EXPECT_TRUE(MixerStrip_IsMasterBusOrPreview(&preview));
}

TEST_F(RoutingTest, DeviceChangesNameWhatTheEngineRebuilds)
{
    const int32_t model = project->audio.nDriverModel;
    const int32_t midi = project->audio.nMidiDriverType;
    // Rows build on each other: the model, name and MIDI driver of one row stay in the project,
    // and the next row changes one thing more or only passes a flag. Reordering them would change
    // the expected masks. Flag 0x4 gives BUSCHG_DRIVER with nothing changed, and 0x4000 gives the
    // same 0x80000 as BusModel_RebuildRoutingEx below.
    struct {
        const char* what;
        int32_t model;
        const wchar_t* name;
        int32_t midi;
        uint32_t flags;
        NKRESULT result;
        uint32_t mask;
    } const cases[] = {
        {"nothing changed", model, L"", midi, 0, BUSMODEL_S_UNCHANGED, 0},
        {"another driver model", model + 1, L"", midi, 0, NK_S_OK, BUSCHG_DRIVER},
        {"another driver name", model + 1, L"Card", midi, 0, NK_S_OK, BUSCHG_DRIVER},
        {"the device forced", model + 1, L"Card", midi, 0x4, NK_S_OK, BUSCHG_DRIVER},
        {"another MIDI driver", model + 1, L"Card", midi + 1, 0, NK_S_OK, BUSCHG_MIDI},
        {"the MIDI ports refreshed", model + 1, L"Card", midi + 1, 0x1000, NK_S_OK, 0x10000},
        {"the lists reloaded", model + 1, L"Card", midi + 1, 0x2, NK_S_OK, BUSCHG_RELOAD},
        {"the device re-made", model + 1, L"Card", midi + 1, 0x4000, NK_S_OK, 0x80000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, since the hook writes it only when it is called; a left-over mask
        // could hide a missing rebuild.
        g_rebuildMask = 0;
        EXPECT_EQ(c.result, BusModel_SetAudioDevice(project, c.model, c.name, c.midi, c.flags));
        EXPECT_EQ(c.mask, g_rebuildMask);
        EXPECT_EQ(c.model, project->audio.nDriverModel);
        EXPECT_STREQ(c.name, project->audio.szDriverModelName);
    }
    g_rebuildMask = 0;
    EXPECT_EQ(NK_S_OK, BusModel_RebuildRoutingEx(project));
    EXPECT_EQ(0x80000u, g_rebuildMask);
    EXPECT_EQ(NK_S_FALSE, BusModel_RebuildRoutingEx(nullptr));
}

TEST_F(RoutingTest, FormatsCopiesAndRecordPorts)
{
    project->audio.dwSampleRate = 48000;
    project->audio.dwBitsPerSample = 24;
    WAVEFORMATEX file = {}, mix = {};
    ASSERT_EQ(NK_S_OK, BusModel_GetMixFormats(project, &mix, &file));
    // The file format takes the project's depth: 2 channels of 24 bits make 6 bytes a frame, and
    // 48000 * 6 is 288000 bytes a second. The mix is 32-bit float even so, with 8 bytes a frame
    // and 384000 a second.
    EXPECT_EQ(WAVE_FORMAT_PCM, file.wFormatTag);
    EXPECT_EQ(2, file.nChannels);
    EXPECT_EQ(48000u, file.nSamplesPerSec);
    EXPECT_EQ(6, file.nBlockAlign);
    EXPECT_EQ(288000u, file.nAvgBytesPerSec);
    EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, mix.wFormatTag);
    EXPECT_EQ(32, mix.wBitsPerSample);
    EXPECT_EQ(8, mix.nBlockAlign);
    EXPECT_EQ(384000u, mix.nAvgBytesPerSec);

    AddBuses(2);
    tAUDIOPROPS copy;
    // The copy takes the values but not the two strip pointers, so the strips are not shared
    // between the two structures.
    ASSERT_EQ(NK_S_OK, BusModel_CopyProps(project, &copy));
    EXPECT_EQ(2, copy.nBusCount);
    EXPECT_EQ(0, std::memcmp(copy.aBusRouting, project->audio.aBusRouting, sizeof copy.aBusRouting));
    EXPECT_EQ(nullptr, copy.pStrips);
    EXPECT_EQ(nullptr, copy.pSavedStrips);

    // A port is in use when it is the default record port or some track records from it.
    g_Prefs.defaultRecordPort = 2;
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    t->block.audio.nRecordPort = 5;
    EXPECT_FALSE(BusModel_IsInputPortUnused(project, 2));
    EXPECT_FALSE(BusModel_IsInputPortUnused(project, 5));
    EXPECT_TRUE(BusModel_IsInputPortUnused(project, 3));
    // Without input ports listed the tracks keep their choice; the flag sends them to the default.
    BusModel_UpdateTracksAfterRouting(project, &project->audio, 0);
    EXPECT_EQ(5, t->block.audio.nRecordPort);
    BusModel_UpdateTracksAfterRouting(project, &project->audio, 1);
    EXPECT_EQ(-1, t->block.audio.nRecordPort);
    // The preference is global and this fixture's own teardown does not restore it. A failing
    // ASSERT placed before this line would skip it.
    g_Prefs.defaultRecordPort = g_DefaultPrefs.defaultRecordPort;
}
