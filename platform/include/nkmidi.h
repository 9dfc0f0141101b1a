/* MIDI ports of the kernel's mixer engine: the system's MIDI devices (winmm) and loopback pairs of
   the kernel's own, whose output hands what it is sent to its input. Ports are counted objects;
   the enumerators list the ports that exist when they are made. Incoming messages reach the input
   callback while MIDI processing runs and the input port is enabled. */
#pragma once
#include "nkbase.h"

#include <unknwn.h>

/* Driver types of ports. */
#define NKMIDI_DRIVER_SYSTEM   1
#define NKMIDI_DRIVER_LOOPBACK 2

/* Input callback codes: processing starts (35), a buffer of messages (43, data: tNKMIDIBUFFER),
   one short message (44, data: the 32-bit message word), one long message (45, data: the bytes). */
#define NKMIDI_IN_START  35
#define NKMIDI_IN_BUFFER 43
#define NKMIDI_IN_SHORT  44
#define NKMIDI_IN_LONG   45

#ifdef __cplusplus
/* A queue of event records (copied in as they are posted); readers see them after a commit. */
struct INkMidiEventQueue : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Post(const void* record, uint32_t bytes, IUnknown* port) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
    /* Committed records not taken yet. */
    virtual int32_t STDMETHODCALLTYPE GetCount() = 0;
    /* Takes the oldest committed record (its bytes, at most capacity copied); S_FALSE when none. */
    virtual HRESULT STDMETHODCALLTYPE Take(void* record, uint32_t capacity, uint32_t* bytes) = 0;
};

struct INkMidiOutPort : public IUnknown {
    virtual int32_t STDMETHODCALLTYPE GetDriverType() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEnabled(int32_t on) = 0;
    /* 0 when enabled, 1 when not. */
    virtual int32_t STDMETHODCALLTYPE QueryEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIndex(int32_t index) = 0;
    virtual int32_t STDMETHODCALLTYPE GetIndex() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(wchar_t* buffer, int32_t characters) = 0;
    /* Status in bits 0-7, data bytes in 8-15 and 16-23; E_UNEXPECTED while disabled. */
    virtual HRESULT STDMETHODCALLTYPE SendShort(uint32_t message) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendLong(const uint8_t* data, uint32_t bytes) = 0;
};

struct INkMidiInPort : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetName(wchar_t* buffer, int32_t characters) = 0;
    virtual int32_t STDMETHODCALLTYPE GetDriverType() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEnabled(int32_t on) = 0;
    virtual int32_t STDMETHODCALLTYPE QueryEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIndex(int32_t index) = 0;
    virtual int32_t STDMETHODCALLTYPE GetIndex() = 0;
    /* The port keeps a reference on the queue (null clears it). */
    virtual HRESULT STDMETHODCALLTYPE SetEventQueue(INkMidiEventQueue* queue, int32_t value) = 0;
    /* A counted reference, or null and S_FALSE when the port has none. */
    virtual HRESULT STDMETHODCALLTYPE GetEventQueue(INkMidiEventQueue** queue) = 0;
};
#else
typedef struct INkMidiEventQueue INkMidiEventQueue;
#endif

/* A buffer of messages (code 43): Next yields (time, bytes, data) until it answers S_FALSE. */
typedef struct tNKMIDIBUFFER {
    const uint8_t* pData;   /* records: 64-bit time, 32-bit length, the bytes (padded to 4) */
    uint32_t cbData;
    uint32_t nRead;         /* the reader's place */
} tNKMIDIBUFFER;
NKAPI HRESULT NKCALL NkMidiBuffer_Next(tNKMIDIBUFFER* buffer, int64_t* time, uint32_t* bytes, const uint8_t** data);

/* The callbacks: context, code, the port (an INkMidiInPort or INkMidiOutPort, or null), the time
   (100-ns units of the transport's position), data and its length. */
typedef int32_t(NKCALL* PFNNKMIDICALLBACK)(void* context, int32_t code, IUnknown* port, int64_t time,
                                           const void* data, uint32_t bytes);

NKAPI HRESULT NKCALL OPT_CreateEventQueue2(int32_t entries, INkMidiEventQueue** queue);

/* Enumerators over the ports (IUnknown references of INkMidiOutPort / INkMidiInPort). */
NKAPI HRESULT NKCALL Mixer_EnumMidiOutputs(IEnumUnknown** ports);
NKAPI HRESULT NKCALL Mixer_EnumMidiInputs(IEnumUnknown** ports);
/* Registers both callbacks with their context (null callbacks unregister); S_FALSE when none were
   registered. */
NKAPI HRESULT NKCALL Mixer_SetMidiCallbacks(PFNNKMIDICALLBACK output, PFNNKMIDICALLBACK input, void* context);
/* 1 while callbacks are registered. */
NKAPI int32_t NKCALL Mixer_HasMidiCallbacks(void);
NKAPI HRESULT NKCALL Mixer_StartMidi(void);
NKAPI HRESULT NKCALL Mixer_StopMidi(void);
NKAPI int32_t NKCALL Mixer_IsMidiRunning(void);

/* A loopback pair named name (its output "name" and input "name"), listed after the system's ports. */
NKAPI HRESULT NKCALL NkMidi_OpenLoopback(const wchar_t* name);
NKAPI void NKCALL NkMidi_CloseLoopbacks(void);
