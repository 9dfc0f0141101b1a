// The MIDI sync engine over the kernel's MIDI ports: the system's devices (none here: the lists are
// empty and every lookup answers null) and a loopback pair, whose output's messages arrive at its
// input as time-stamped events in the input's queue, the long ones told to the listeners; port flags
// switch ports on and off; detached from the mixer nothing arrives any more.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>
#include <string.h>

#include <vector>

#include "include/prefs.h"
#include "model/app_state.h"
#include "model/project.h"
#include "nkengine.h"
#include "nkmidi.h"
#include "transport/midi_sync.h"

namespace {

constexpr int64_t kSecond = 10000000;

uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

class CListener final : public IMidiSyncListener {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE OnMidiInput(INkMidiEventQueue* queue, const tMIDILISTENERNOTICE* n) override
    {
        queues.push_back(queue);
        notices.push_back(*n);
        return S_OK;
    }
    ULONG refs = 1;
    std::vector<INkMidiEventQueue*> queues;
    std::vector<tMIDILISTENERNOTICE> notices;
};

// What an input's queue holds, oldest first.
std::vector<std::vector<uint8_t>> Drain(INkMidiInPort* port)
{
    std::vector<std::vector<uint8_t>> out;
    INkMidiEventQueue* q = nullptr;
    if (port->GetEventQueue(&q) != S_OK || !q)
        return out;
    uint8_t buf[256];
    uint32_t n = 0;
    while (q->Take(buf, sizeof(buf), &n) == S_OK)
        out.emplace_back(buf, buf + n);
    q->Release();
    return out;
}

class MidiSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Prefs = g_DefaultPrefs;
        project = Project_Create();
        ASSERT_TRUE(project);
        project->timeFormat.dTempo = 120.0;
        g_CurrentProject = project;
        ASSERT_EQ(S_OK, Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&transport)));
        for (int32_t i = 0; i < 128; ++i) {
            MidiSync_SetPortFlag(1, i, 0);
            MidiSync_SetPortFlag(0, i, 0);
        }
    }
    void TearDown() override
    {
        if (CMidiSyncEngine* e = MidiSync_Get()) {
            e->DetachFromMixer();
            e->Release();   // the creator's reference
        }
        MidiSync_Release();
        NkMidi_CloseLoopbacks();
        transport->SetCurrentPos(0);
        transport->Release();
        g_CurrentProject = nullptr;
        Project_Destroy(project);
    }
    tPROJECT* project = nullptr;
    INKTransport* transport = nullptr;
};

} // namespace

TEST_F(MidiSyncTest, WithoutDevicesTheListsAreEmptyAndLookupsAnswerNull)
{
    CMidiSyncEngine* e = nullptr;
    ASSERT_EQ(NK_S_OK, MidiSync_Create(&e));
    EXPECT_EQ(e, MidiSync_Get());
    EXPECT_EQ(0, ExtCtl_GetMidiOutCount()) << "counted before the ports are listed";
    ASSERT_EQ(NK_S_OK, e->EnumeratePorts());
    // The system's devices are the ports (Wine here has none).
    EXPECT_EQ(static_cast<int32_t>(midiOutGetNumDevs()), e->GetOutputCount());
    EXPECT_EQ(static_cast<int32_t>(midiInGetNumDevs()), e->GetInputCount());
    EXPECT_EQ(e->GetOutputCount(), ExtCtl_GetMidiOutCount());
    for (int32_t bad : {-1, e->GetOutputCount()})
        EXPECT_EQ(nullptr, ExtCtl_GetMidiOut(bad)) << bad;
    for (int32_t bad : {-1, e->GetInputCount()})
        EXPECT_EQ(nullptr, ExtCtl_GetMidiIn(bad)) << bad;
    EXPECT_EQ(nullptr, e->FindOutput(L"Loop A"));
    EXPECT_EQ(NK_S_OK, e->ApplyPortEnables());
    // The outputs are off: the transport's notices send nothing and the clock stays at 0.
    EXPECT_EQ(0, e->OnTransportStarted(0));
    EXPECT_EQ(0, e->Resync(0));
    EXPECT_EQ(0, e->GetClockPosition());
    IUnknown* u = nullptr;
    EXPECT_EQ(S_OK, e->QueryInterface(IID_IMidiSyncEngine, reinterpret_cast<void**>(&u)));
    EXPECT_EQ(static_cast<IUnknown*>(e), u);
    u->Release();
    // The outputs part answers its own identity.
    ASSERT_EQ(S_OK, e->QueryInterface(IID_IMidiSyncOutputs, reinterpret_cast<void**>(&u)));
    EXPECT_NE(static_cast<IUnknown*>(e), u);
    EXPECT_EQ(ULONG(1), u->Release());
    EXPECT_EQ(E_NOINTERFACE, e->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&u)));
    // Clocks: 24 a quarter note at the project's tempo; none without a project.
    EXPECT_EQ(48, MidiSync_TimeToClocks(kSecond));
    EXPECT_EQ(kSecond, MidiSync_ClocksToTime(48));
    g_CurrentProject = nullptr;
    EXPECT_EQ(0, MidiSync_TimeToClocks(kSecond));
    g_CurrentProject = project;
}

TEST_F(MidiSyncTest, ALoopbackDeliversTimeStampedEventsToItsInputQueue)
{
    ASSERT_EQ(S_OK, NkMidi_OpenLoopback(L"Loop A"));
    CMidiSyncEngine* e = nullptr;
    ASSERT_EQ(NK_S_OK, MidiSync_Create(&e));
    ASSERT_EQ(NK_S_OK, e->EnumeratePorts());
    const int32_t out = e->GetOutputCount() - 1, in = e->GetInputCount() - 1;
    ASSERT_GE(out, 0);
    ASSERT_GE(in, 0);
    INkMidiOutPort* o = e->FindOutput(L"Loop A");
    ASSERT_EQ(e->GetOutput(out), o);
    EXPECT_EQ(out, o->GetIndex());
    EXPECT_EQ(NKMIDI_DRIVER_LOOPBACK, o->GetDriverType());
    INkMidiInPort* i = e->GetInput(in);
    EXPECT_EQ(in, i->GetIndex());
    INkMidiEventQueue* q = nullptr;
    ASSERT_EQ(S_OK, i->GetEventQueue(&q)) << "every input has a queue";
    q->Release();
    // Off by their flags: sending is refused.
    EXPECT_EQ(1, o->QueryEnabled());
    EXPECT_EQ(E_UNEXPECTED, o->SendShort(0x00403C90));
    MidiSync_SetPortFlag(1, out, 1);
    MidiSync_SetPortFlag(0, in, 1);
    ASSERT_EQ(NK_S_OK, e->ApplyPortEnables());
    EXPECT_EQ(0, o->QueryEnabled());
    EXPECT_EQ(0, i->QueryEnabled());
    CListener listener;
    ASSERT_EQ(NK_S_OK, e->AddListener(&listener));
    EXPECT_EQ(2u, listener.refs);
    ASSERT_EQ(S_OK, e->AttachToMixer());
    EXPECT_EQ(1, Mixer_HasMidiCallbacks());
    EXPECT_EQ(1, Mixer_IsMidiRunning());
    // At 1 s of a 120 bpm project: 48 clocks.
    ASSERT_EQ(S_OK, transport->SetCurrentPos(kSecond));
    ASSERT_EQ(S_OK, o->SendShort(0x00403C90));
    const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    ASSERT_EQ(S_OK, o->SendLong(sysex, sizeof(sysex)));
    std::vector<std::vector<uint8_t>> got = Drain(i);
    ASSERT_EQ(2u, got.size());
    // The short message: port, clocks, the word at 20; 32 bytes.
    ASSERT_EQ(32u, got[0].size());
    EXPECT_EQ(static_cast<uint32_t>(in), Get32(got[0].data()));
    EXPECT_EQ(48u, Get32(got[0].data() + 4));
    EXPECT_EQ(0x00403C90u, Get32(got[0].data() + 20));
    EXPECT_EQ(0u, Get32(got[0].data() + 8));
    // The long one: port twice, the length with its flag, 0xF0 at 28 and the rest after it.
    ASSERT_EQ(32u + 8u, got[1].size());
    EXPECT_EQ(static_cast<uint32_t>(in), Get32(got[1].data() + 12));
    EXPECT_EQ(48u, Get32(got[1].data() + 4));
    EXPECT_EQ(0x80000006u, Get32(got[1].data() + 20));
    EXPECT_EQ(0, memcmp(got[1].data() + 28, sysex, sizeof(sysex)));
    // Only the long message told the listener, with its queue and the clocks.
    ASSERT_EQ(1u, listener.notices.size());
    EXPECT_EQ(48, listener.notices[0].nTime);
    EXPECT_EQ(48, listener.notices[0].nTime2);
    EXPECT_EQ(2u, listener.notices[0].dwKind);
    EXPECT_EQ(0x80040u, listener.notices[0].dwFlags);
    // A buffer: a note, a four-byte message that is no sysex (skipped), a sysex; one notice.
    std::vector<uint8_t> buf;
    auto add = [&](int64_t time, std::vector<uint8_t> bytes) {
        const uint32_t n = static_cast<uint32_t>(bytes.size());
        buf.insert(buf.end(), reinterpret_cast<uint8_t*>(&time), reinterpret_cast<uint8_t*>(&time) + 8);
        buf.insert(buf.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
        bytes.resize((bytes.size() + 3) & ~size_t(3));
        buf.insert(buf.end(), bytes.begin(), bytes.end());
    };
    add(kSecond / 2, {0x80, 0x3C, 0x00});
    add(kSecond / 2, {0x90, 0x3C, 0x40, 0x00});
    add(kSecond, {0xF0, 0x01, 0xF7});
    tNKMIDIBUFFER b = {buf.data(), static_cast<uint32_t>(buf.size()), 0};
    EXPECT_EQ(1, MidiSync_InputCallback(nullptr, NKMIDI_IN_BUFFER, i, 2 * kSecond, &b, 0)) << "no context, no engine";
    void* context[4] = {nullptr, nullptr, nullptr, nullptr};
    CMidiSyncEngine* global = MidiSync_Get();
    context[3] = &global;
    EXPECT_EQ(0, MidiSync_InputCallback(context, NKMIDI_IN_BUFFER, i, 2 * kSecond, &b, 0));
    got = Drain(i);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(0x003C80u, Get32(got[0].data() + 20));
    EXPECT_EQ(24u, Get32(got[0].data() + 4));
    EXPECT_EQ(0x80000003u, Get32(got[1].data() + 20));
    ASSERT_EQ(2u, listener.notices.size());
    EXPECT_EQ(96, listener.notices[1].nTime);
    EXPECT_EQ(1, MidiSync_InputCallback(context, 47, i, 0, nullptr, 0)) << "a code outside the input's";
    // Detached, nothing arrives; the flags off, the ports are off again.
    ASSERT_EQ(NK_S_OK, e->RemoveListener(&listener));
    EXPECT_EQ(1u, listener.refs);
    EXPECT_EQ(NK_S_FALSE, e->RemoveListener(&listener));
    e->DetachFromMixer();
    EXPECT_EQ(0, Mixer_HasMidiCallbacks());
    ASSERT_EQ(S_OK, o->SendShort(0x00403C90));
    EXPECT_TRUE(Drain(i).empty());
    MidiSync_SetPortFlag(1, out, 0);
    MidiSync_SetPortFlag(0, in, 0);
    e->ApplyPortEnables();
    EXPECT_EQ(1, o->QueryEnabled());
    EXPECT_EQ(1, i->QueryEnabled());
}
