// The MIDI sync engine: the one object through which the program reaches MIDI ports. It lists the
// mixer engine's MIDI input and output ports, switches them on and off by the port flags, turns
// every incoming message into a time-stamped event in its port's queue and tells its listeners.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <stdint.h>

#include "nkmidi.h"
#include "result.h"

// {B8A5E018-1C28-47A4-8004-A32D1B4E15AB}: the engine; {2E28F377-942C-481B-9230-A6FF4CD5B58E}: its
// outputs part (the timecode and clock generators).
extern const IID IID_IMidiSyncEngine;
extern const IID IID_IMidiSyncOutputs;

// What a listener is told of incoming long messages and buffers: the port's queue and a notice.
struct tMIDILISTENERNOTICE {
    int64_t nTime;       // MIDI clocks
    int64_t nTime2;
    uint32_t dwKind;     // 2
    uint32_t dwZero;
    uint32_t dwFlags;    // 0x80040
    uint32_t dwZero2;
};
static_assert(sizeof(tMIDILISTENERNOTICE) == 32, "the notice is 32 bytes");

struct IMidiSyncListener : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnMidiInput(INkMidiEventQueue* queue, const tMIDILISTENERNOTICE* notice) = 0;
};

// Event records written into an input port's queue.
enum : uint32_t {
    MIDIEVENT_SHORTBYTES = 32,
    MIDIEVENT_LONGFLAG = 0x80000000u,
};

class CMidiSyncEngine;
class CMidiSyncOutputs;

// Creates the engine (the process's one, stored in the global) with one reference.
NKRESULT MidiSync_Create(CMidiSyncEngine** engine);
// The engine of the process, or null; Release gives up the global's reference and clears it.
CMidiSyncEngine* MidiSync_Get();
void MidiSync_Release();

class CMidiSyncEngine final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT AcquireTransport();
    int32_t GetInputCount() const { return m_nInputs; }
    INkMidiInPort* GetInput(int32_t index) const;
    int32_t GetOutputCount() const { return m_nOutputs; }
    INkMidiOutPort* GetOutput(int32_t index) const;
    INkMidiOutPort* FindOutput(const wchar_t* name) const;
    // Lists the ports once per engine (an input without a queue gets one of 64 entries).
    HRESULT EnumeratePorts();
    HRESULT AttachToMixer();
    HRESULT DetachFromMixer();
    // Each port takes its state from the port flags; a change is told to external control.
    HRESULT ApplyPortEnables();
    // The transport's starts, stops, moves, tempo and offset, passed to the outputs part.
    int32_t OnTransportStarted(int64_t time);
    int32_t OnTransportStopped();
    int32_t SetTimeOffset(int64_t offset);
    int64_t GetClockPosition();
    int32_t Resync(int64_t time);
    int32_t Locate(int64_t time);
    int32_t OnTempoChanged(double tempo);
    int64_t GetMtcOutputTime();
    HRESULT AddListener(IMidiSyncListener* listener);
    HRESULT RemoveListener(IMidiSyncListener* listener);
    // The outputs part (null when it could not be made).
    CMidiSyncOutputs* Outputs() const { return m_outputs; }

    // Incoming MIDI (the mixer engine's input callback, codes 35 to 46).
    int32_t OnInput(int32_t code, IUnknown* port, int64_t time, const void* data, uint32_t bytes);

private:
    friend NKRESULT MidiSync_Create(CMidiSyncEngine** engine);
    CMidiSyncEngine();
    ~CMidiSyncEngine();
    void PortOf(IUnknown* port, int32_t* index, INkMidiEventQueue** queue) const;
    void PostShort(int32_t index, INkMidiEventQueue* queue, int64_t time, uint32_t word) const;
    HRESULT PostLong(int32_t index, INkMidiEventQueue* queue, int64_t time, const uint8_t* data, uint32_t bytes,
                     bool tell);
    void TellListeners(INkMidiEventQueue* queue, int64_t clocks);

    LONG m_refs = 1;
    CRITICAL_SECTION m_cs;
    CMidiSyncOutputs* m_outputs = nullptr;
    IMidiSyncListener** m_listeners = nullptr;
    int32_t m_nListeners = 0, m_capListeners = 0;
    struct INKTransport* m_transport = nullptr;
    int32_t m_nOutputs = 0;
    INkMidiOutPort** m_outputList = nullptr;
    int32_t m_nInputs = 0;
    INkMidiInPort** m_inputList = nullptr;
};

// MIDI clocks (24 a quarter note) at the current project's tempo, and back; 0 without a project.
int64_t MidiSync_TimeToClocks(int64_t time);
int64_t MidiSync_ClocksToTime(int64_t clocks);

// The port flags: port i's wanted state among the outputs or the inputs (128 of each).
void    MidiSync_SetPortFlag(int output, int32_t index, int on);
int     MidiSync_GetPortFlag(int output, int32_t index);

// Null-safe accessors over the global engine.
int32_t         ExtCtl_GetMidiInCount();
INkMidiInPort*  ExtCtl_GetMidiIn(int32_t index);
int32_t         ExtCtl_GetMidiOutCount();
INkMidiOutPort* ExtCtl_GetMidiOut(int32_t index);

// The callbacks the engine registers with the mixer engine.
int32_t NKCALL MidiSync_InputCallback(void* context, int32_t code, IUnknown* port, int64_t time, const void* data,
                                      uint32_t bytes);
int32_t NKCALL MidiSync_OutputPortCallback(void* context, int32_t code, IUnknown* port, int64_t time,
                                           const void* data, uint32_t bytes);
