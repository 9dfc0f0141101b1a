// The project's routing in the kernel mixer: the rebuild's table of cases, the project's strip
// lists (order, names, records kept through reloads), and the strip setters and routing changes of
// the model reaching the engine's strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/bus/bus_engine.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/param_set.h"
#include "model/project_lock.h"
#include "model/project.h"
#include "model/strip_data.h"
#include "model/track.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "nkengine.h"
#include "nkplugin.h"

namespace {

std::vector<std::pair<int32_t, int32_t>> g_notes;   // (record kind, code)
int g_destroyed;

bool Noted(int32_t kind, int32_t code)
{
    return std::find(g_notes.begin(), g_notes.end(), std::make_pair(kind, code)) != g_notes.end();
}

class CNoteRecord : public CStripData {
public:
    explicit CNoteRecord(int32_t kind) : CStripData(kind) {}
    void Notify(int32_t code) override { g_notes.push_back({m_nKind, code}); }
    void Destroy(int freeIt) override
    {
        ++g_destroyed;
        CStripData::Destroy(freeIt);
    }
};

class BusEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        project->audio.nBusCount = buses;
        project->audio.nFxCount = effects;
        g_CurrentProject = project;
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    }
    INKMixerStrip* Engine(int32_t kind, int32_t index)
    {
        INKMixerStrip* s = nullptr;
        return SUCCEEDED(mixer->FindStrip(&s, kind, index)) ? s : nullptr;
    }
    int32_t EngineOutput(int32_t kind, int32_t index, uint32_t mask = 3)
    {
        INKMixerStrip* s = Engine(kind, index);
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
    Switch(3, 2);
    EXPECT_EQ(3, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(2, mixer->GetStripCount(NKSTRIP_ASSIGNFX));
    ASSERT_EQ(7, BusModel_GetStripCount(project));
    const int32_t kinds[7] = {STRIPKIND_PREVIEW, STRIPKIND_MASTER, STRIPKIND_BUS, STRIPKIND_BUS,
                              STRIPKIND_BUS, STRIPKIND_FX, STRIPKIND_FX};
    const int32_t indexes[7] = {-1, 0, 1, 2, 3, 0, 1};
    for (int32_t i = 0; i < 7; ++i) {
        tMIXERSTRIP* s = BusModel_GetStripAt(project, i);
        EXPECT_EQ(kinds[i], s->nKind) << i;
        EXPECT_EQ(indexes[i], s->nIndex) << i;
        ASSERT_NE(nullptr, s->pEngine);
        EXPECT_EQ(indexes[i], s->pEngine->GetIndex()) << i;
    }
    wchar_t name[64];
    BusModel_GetStripAt(project, 6)->pEngine->GetName(name, 64);
    EXPECT_STREQ(L"FX 2", name);
    BusModel_FindStrip(project, STRIPKIND_BUS, 2)->pEngine->GetName(name, 64);
    EXPECT_STREQ(L"Bus B", name);
    EXPECT_EQ(BusModel_GetStripAt(project, 1), BusModel_FindStrip(project, STRIPKIND_MASTER, 7));
    EXPECT_EQ(nullptr, BusModel_FindStrip(project, STRIPKIND_PREVIEW, -1));
    EXPECT_EQ(nullptr, BusModel_FindStrip(project, STRIPKIND_BUS, 4));
    EXPECT_EQ(1, BusModel_GetOutputPortCount(project));
    EXPECT_EQ(1, BusModel_GetStripOutputPairs(project, 0));
}

TEST_F(BusEngineTest, RecordsOutliveReloadsWhileTheirStripStaysInTheEngine)
{
    Switch(3, 0);
    auto* onB = new CNoteRecord(STRIPDATA_MIXERWND);
    auto* onA = new CNoteRecord(STRIPDATA_BUSROW);
    ASSERT_EQ(NK_S_OK, MixerStrip_AttachData(BusModel_FindStrip(project, STRIPKIND_BUS, 2), onB));
    ASSERT_EQ(NK_S_OK, MixerStrip_AttachData(BusModel_FindStrip(project, STRIPKIND_BUS, 1), onA));

    // Adding a bus reloads the lists: the records come back on their strips, told 17 and 0, and a
    // strip that stays keeps its model side.
    tMIXERSTRIP* before = BusModel_FindStrip(project, STRIPKIND_BUS, 2);
    g_notes.clear();
    ASSERT_EQ(NK_S_OK, BusModel_AddStrip(project, STRIPKIND_BUS, 0, 0, 0));
    EXPECT_EQ(before, BusModel_FindStrip(project, STRIPKIND_BUS, 2));
    EXPECT_EQ(4, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(onB, MixerStrip_FindData(BusModel_FindStrip(project, STRIPKIND_BUS, 2), STRIPDATA_MIXERWND));
    EXPECT_EQ(BusModel_FindStrip(project, STRIPKIND_BUS, 2), onB->m_pStrip);
    EXPECT_TRUE(Noted(STRIPDATA_MIXERWND, 17));
    EXPECT_TRUE(Noted(STRIPDATA_MIXERWND, 0));
    EXPECT_EQ(0, g_destroyed);

    // Deleting bus A destroys its record; bus B's moves down to number 1 with its strip.
    g_notes.clear();
    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project, 1, STRIPKIND_BUS, 0));
    EXPECT_EQ(3, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(1, g_destroyed);
    tMIXERSTRIP* first = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    EXPECT_EQ(onB, MixerStrip_FindData(first, STRIPDATA_MIXERWND));
    wchar_t name[64];
    first->pEngine->GetName(name, 64);
    EXPECT_STREQ(L"Bus A", name);
    EXPECT_TRUE(Noted(STRIPDATA_MIXERWND, 18));

    // A rebuild tells every record 1; another project becoming current destroys them all.
    g_notes.clear();
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 2, 6));
    EXPECT_TRUE(Noted(STRIPDATA_MIXERWND, 1));
    tPROJECT* other = Project_Create();
    ASSERT_TRUE(other);
    other->audio.nBusCount = 1;
    g_CurrentProject = other;
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(other, project)));
    EXPECT_EQ(2, g_destroyed);
    EXPECT_EQ(0, BusModel_GetStripCount(project));
    EXPECT_EQ(1, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(NKMIXER_STEREO, mixer->GetMixerType());
    g_CurrentProject = project;
    Project_Destroy(other);
}

TEST_F(BusEngineTest, RebuildsFollowTheBlockRowByRow)
{
    tNKDEVICESETTINGS six = {NKDEVICE_NULL, 48000, 6, 512, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&six));   // three output ports
    Switch(5, 0);
    tAUDIOPROPS& a = project->audio;
    std::vector<INKMixerStrip*> held;
    for (int32_t i = 0; i < 5; ++i)
        held.push_back(Engine(NKSTRIP_BUS, i));

    // Shrinking from 5 to 3 removes the strips of buses 5 and 4; the first three stay.
    a.nBusCount = 3;
    EXPECT_EQ(1, BusEngine_RebuildRouting(project, BUSCHG_BUSCOUNT));
    EXPECT_EQ(3, mixer->GetStripCount(NKSTRIP_BUS));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(i < 3, held[i]->GetId() != -1) << "bus " << i + 1;

    struct Row {
        const char* name;
        void (*edit)(tAUDIOPROPS& a);
        uint32_t mask;
        int32_t master[3];      // the block's master slots afterwards
        int32_t bus1, bus2;     // the block's routing of buses 1 and 2 afterwards
    };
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
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(r.master[k], a.aMasterOutputs[k]) << "slot " << k;
        EXPECT_EQ(r.bus1, a.aBusRouting[0]);
        EXPECT_EQ(r.bus2, a.aBusRouting[1]);
        // The engine holds what the block says.
        EXPECT_EQ(r.bus1, EngineOutput(NKSTRIP_BUS, 0));
        EXPECT_EQ(r.bus2, EngineOutput(NKSTRIP_BUS, 1));
        const uint32_t pairs[3] = {NKMASK_FRONT, NKMASK_CENTER, NKMASK_REAR};
        for (int32_t k = 0; k < (a.nMasterMode == 2 ? 3 : 1); ++k)
            EXPECT_EQ(r.master[k], EngineOutput(NKSTRIP_MASTER, 0, pairs[k])) << "pair " << k;
    }
    EXPECT_EQ(NKMIXER_51, mixer->GetMixerType());
    EXPECT_EQ(3, BusModel_GetStripOutputPairs(project, 0));

    // Shrinking to no buses deletes them all at once; a track on a gone bus goes to the master.
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
    t->block.audio.nOutputBus = 2;
    t->block.audio.aBusSends[1].fLevel = 0.5f;
    a.nBusCount = 0;
    EXPECT_EQ(1, BusEngine_RebuildRouting(project, BUSCHG_BUSCOUNT));
    EXPECT_EQ(0, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(0, t->block.audio.nOutputBus);
    EXPECT_EQ(0.0f, t->block.audio.aBusSends[1].fLevel);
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
    g_notes.clear();
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 2, static_cast<int32_t>(0x80000001u), STRIPKIND_BUS, 3, 0));
    EXPECT_EQ(static_cast<int32_t>(0x80000001u), EngineOutput(NKSTRIP_BUS, 1));
    EXPECT_TRUE(Noted(STRIPDATA_BUSROW, 9));
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 0, 2, STRIPKIND_FX, 3, 0));
    EXPECT_EQ(2, EngineOutput(NKSTRIP_ASSIGNFX, 0));

    // The master of a 5.1 project keeps a level per channel.
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 2, 6));
    tMIXERSTRIP* master = BusModel_FindStrip(project, STRIPKIND_MASTER, 0);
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
    EXPECT_EQ(NK_S_OK, BusFx_Move(project, bus, plugIn, 0, 1, 0));
    IUnknown* second = nullptr;
    bus->pEngine->GetFxAt(1, &second);
    EXPECT_EQ(plugIn, second);
    second->Release();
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
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, -1, 1, 0));
    IUnknown* plugIn = nullptr;
    ASSERT_EQ(S_OK, bus->pEngine->GetFxAt(0, &plugIn));
    INkTrackPlugIn* run = nullptr;
    ASSERT_EQ(S_OK, plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run)));
    run->SetParamValue(0, 0.5f);
    run->Release();
    plugIn->Release();
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, 0, 1, 0));
    int32_t n = 0;
    bus->pEngine->GetFxCount(&n);
    ASSERT_EQ(2, n);
    EXPECT_EQ(1.0f, FirstGain(bus));

    struct Step {
        int32_t command;
        int32_t count;
        float first;
    };
    const Step steps[] = {{UNDOCMD_UNDO, 1, 0.5f}, {UNDOCMD_UNDO, 0, -1}, {UNDOCMD_REDO, 1, 0.5f},
                          {UNDOCMD_REDO, 2, 1.0f}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.count);
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, st.command, 1, nullptr, nullptr, nullptr, nullptr));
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
    ASSERT_EQ(NK_S_OK, BusModel_AddStrip(other, STRIPKIND_BUS, 0, 0, 0));
    EXPECT_EQ(before + 1, other->audio.nBusCount);
    EXPECT_EQ(1, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(0, BusModel_GetStripCount(other));
    Project_Destroy(other);
}


std::wstring TempFile(const wchar_t* name)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

NKRESULT SaveTo(tPROJECT* p, const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return NK_E_FAIL;
    CFileHandleStream* stream = FileStream_Construct(nullptr);
    FileStream_SetHandle(stream, h);
    NKRESULT hr = ProjectFile_Write(h, FileStream_AsIStream(stream), p, 0, nullptr);
    FileStream_AsIStream(stream)->Release();
    CloseHandle(h);
    return hr;
}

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

double Level(tMIXERSTRIP* s, uint32_t mask)
{
    double v = -1;
    s->pEngine->GetLevel(mask, &v);
    return v;
}

TEST_F(BusEngineTest, BusesAndStripStatesComeBackWithTheProjectFile)
{
    project->audio.dwSampleRate = 48000;
    Switch(2, 1);
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project, 2, BUSROUTE_MASTER | 1, STRIPKIND_BUS, 3, 0));
    tMIXERSTRIP* busB = BusModel_FindStrip(project, STRIPKIND_BUS, 2);
    tMIXERSTRIP* master = BusModel_GetMasterStrip(project);
    tMIXERSTRIP* fx = BusModel_FindStrip(project, STRIPKIND_FX, 0);
    ASSERT_TRUE(busB && master && fx);
    busB->pEngine->SetLevel(0.5, 3);
    busB->pEngine->SetMute(1);
    busB->pEngine->SetLabel(L"Drums");
    tNKPAN pan = {-0.25, 0.5, 1.0, 0, 0.75, 0.3};
    busB->pEngine->SetPan(&pan, -1);
    master->pEngine->SetLevel(0.8, 3);
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, fx, CLSID_NkGainPlugIn, -1, 0, 0));
    IUnknown* plugIn = nullptr;
    ASSERT_EQ(S_OK, fx->pEngine->GetFxAt(0, &plugIn));
    INkTrackPlugIn* run = nullptr;
    ASSERT_EQ(S_OK, plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run)));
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
    ASSERT_NE(nullptr, opened->audio.pSavedStrips);
    EXPECT_EQ(0, BusModel_GetStripCount(opened));

    g_CurrentProject = opened;
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(opened, project)));
    EXPECT_EQ(nullptr, opened->audio.pSavedStrips);
    tMIXERSTRIP* b = BusModel_FindStrip(opened, STRIPKIND_BUS, 2);
    ASSERT_TRUE(b);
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
    EXPECT_FLOAT_EQ(0.8f, static_cast<float>(Level(BusModel_GetMasterStrip(opened), 1)));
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
    g_CurrentProject = nullptr;
    Project_Destroy(again);
    Project_Destroy(opened);
    DeleteFileW(path.c_str());
}

// A project that the engine never routed writes back the strips it was read with.
TEST_F(BusEngineTest, AnUnroutedProjectKeepsTheStripsItWasReadWith)
{
    Switch(1, 0);
    BusModel_FindStrip(project, STRIPKIND_BUS, 1)->pEngine->SetLevel(0.375, 3);
    const std::wstring path = TempFile(L"tovin_buses2.tov");
    ASSERT_EQ(NK_S_OK, SaveTo(project, path));
    tPROJECT* opened = Project_Create();
    ASSERT_TRUE(NK_SUCCEEDED(OpenFrom(path, opened)));
    ASSERT_EQ(NK_S_OK, SaveTo(opened, path));
    Project_Destroy(opened);
    opened = Project_Create();
    ASSERT_TRUE(NK_SUCCEEDED(OpenFrom(path, opened)));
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
        EnvelopeSet_Init(&envelopes, nullptr);
        params.Bind(strip, project, &envelopes);
    }
    ~CRowRecord() override
    {
        CProjectLock lock(params.m_pProject, 1);
        EnvelopeSet_Destroy(&envelopes);
    }
    void Notify(int32_t code) override { g_notes.push_back({m_nKind, code}); }
    CParamSet* GetParamSet() override { return &params; }
    tENVELOPESET envelopes = {};
    CBusParamSet params;
};

TEST_F(BusEngineTest, ABusRowsParameterSetDrivesItsStripAndWritesItsAutomation)
{
    Switch(2, 1);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 2);
    ASSERT_TRUE(bus);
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
        SCOPED_TRACE(c.type * 10 + c.index);
        EXPECT_EQ(1, set.SetValue(c.type, c.index, 0, c.value));
        EXPECT_FLOAT_EQ(c.value, set.GetValue(c.type, c.index));
    }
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
    EXPECT_EQ(6, set.GetParamCount(PARAM_VOLUME_STATIC));
    EXPECT_EQ(nullptr, set.GetParamRecord(PARAM_VOLUME_STATIC, 6));

    // Undo steps are named for the strip.
    EXPECT_EQ(157 + 2, set.GetUndoOpId(PARAM_VOLUME, 0));
    EXPECT_EQ(552, set.GetUndoOpId(PARAM_PAN, 0));
    EXPECT_EQ(557, set.GetUndoOpId(PARAM_MUTE, 0));
    EXPECT_EQ(0, set.GetUndoOpId(PARAM_MUTE_STATIC, 0));

    // In write state a control move writes the automated volume into the row's envelope set.
    g_notes.clear();
    set.SetAutomationState(AUTOSTATE_WRITE);
    EXPECT_TRUE(Noted(STRIPDATA_BUSROW, 14));
    EXPECT_EQ(nullptr, EnvelopeSet_Find(&row->envelopes, ENVKIND_VOLUME));
    set.WriteAutomation(PARAM_VOLUME, 0, 0, 10000000, 0.5f, 0);
    tENVELOPE* volume = EnvelopeSet_Find(&row->envelopes, ENVKIND_VOLUME);
    ASSERT_NE(nullptr, volume);
    EXPECT_TRUE(Envelope_HasPointAt(volume, 10000000));
    EXPECT_FLOAT_EQ(0.5f, set.GetValue(PARAM_VOLUME, 0));
    EXPECT_EQ(PARAMMODE_WRITING, ParamSet_GetParamMode(&set, PARAM_VOLUME, 0));
    EXPECT_TRUE(ParamSet_IsTouched(&set, PARAM_VOLUME, 0));

    // Every start and stop of the transport re-arms the row's set too: its touch is let go.
    Project_ResetAutomationStates(project);
    EXPECT_FALSE(ParamSet_IsTouched(&set, PARAM_VOLUME, 0));
    EXPECT_EQ(PARAMMODE_WRITE, ParamSet_GetParamMode(&set, PARAM_VOLUME, 0));
    EXPECT_TRUE(ParamSet_IsAutomated(&set, PARAM_VOLUME, 0));
    MixerStrip_DetachData(bus, STRIPDATA_BUSROW);
}


TEST_F(BusEngineTest, StripsAndPortsAreFoundByPositionAndByPointer)
{
    Switch(3, 2);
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
    EXPECT_EQ(nullptr, BusModel_GetBusStrip(project, 3));
    EXPECT_EQ(nullptr, BusModel_GetBusStrip(project, -1));
    EXPECT_EQ(nullptr, BusModel_GetFxStrip(project, 2));
    EXPECT_EQ(nullptr, BusModel_GetSynthStrip(project, 0));
    INKMixerStrip* port = BusModel_GetOutputPort(project, 0);
    ASSERT_NE(nullptr, port);
    EXPECT_EQ(NKSTRIP_OUTPUTPORT, port->GetKind());
    EXPECT_EQ(nullptr, BusModel_GetOutputPort(project, BusModel_GetOutputPortCount(project)));
    EXPECT_EQ(port, BusModel_FindTarget(project, port));
    EXPECT_FALSE(BusModel_IsStrip(project, port));
    int other = 0;
    EXPECT_EQ(nullptr, BusModel_FindTarget(project, &other));
    EXPECT_EQ(nullptr, BusModel_FindTarget(project, nullptr));
}

} // namespace
