/* The kernel's transport and mixer engines: the audio device, the transport clock, the engine
   thread that asks the host for every block, the strips (levels, pan, mute, solo, outputs), the
   summing of buses into the master and offline render. The host is the program's audio engine; it is
   called with a block descriptor and a message code for every start, cycle, block and stop.

   Devices: the system's waveOut devices when present; a null device that keeps time with a clock
   and pulls blocks as a card would (chosen when no device exists); a file device that writes the
   master mix to a WAV file as fast as it is made. */
#pragma once
#include "nkbase.h"

#include <mmreg.h>
#include <unknwn.h>

#ifdef __cplusplus
struct INKMixer;
struct INKMixerStrip;
struct INKTransport;
#else
typedef struct INKMixer INKMixer;
typedef struct INKMixerStrip INKMixerStrip;
typedef struct INKTransport INKTransport;
#endif

/* {26014346-D5D1-11D0-96DB-08002BE5D609} */
static const IID IID_INKTransport = {0x26014346, 0xD5D1, 0x11D0, {0x96, 0xDB, 0x08, 0x00, 0x2B, 0xE5, 0xD6, 0x09}};
/* {CBBB1D74-20B9-11D1-826D-08002BE5D609} */
static const IID IID_INKMixer = {0xCBBB1D74, 0x20B9, 0x11D1, {0x82, 0x6D, 0x08, 0x00, 0x2B, 0xE5, 0xD6, 0x09}};

/* The block descriptor: the first argument of every host message. */
typedef struct tMIXBLOCK {
    uint32_t dwLeading;       /* the host's context word */
    INKMixer* pMixer;
    int32_t nMixerType;       /* NKMIXER_* */
    void* pStrip;             /* the strip a bus message concerns */
    uint32_t dwReserved;
    uint32_t dwSpeakerMask;   /* of the block's channel group */
    uint32_t dwFlags;
    WAVEFORMATEX wfx;         /* 32-bit float, interleaved */
    uint16_t wPad;
    double dRate;             /* negative backwards */
    int64_t nPosition;        /* of the block's first frame */
} tMIXBLOCK;

#ifdef __cplusplus
static_assert(sizeof(void*) != 4 || __builtin_offsetof(tMIXBLOCK, wfx) == 28, "the format sits at 28");
static_assert(sizeof(void*) != 4 || __builtin_offsetof(tMIXBLOCK, dRate) == 48, "the rate sits at 48");
static_assert(sizeof(void*) != 4 || __builtin_offsetof(tMIXBLOCK, nPosition) == 56, "the position sits at 56");
#endif

/* Mixer types. */
#define NKMIXER_STEREO 1
#define NKMIXER_51     2

/* Host message codes the engine sends (the host's table names what it does with each). */
#define NKHOST_TIME         0    /* the engine time changed (start) */
#define NKHOST_STOP         1
#define NKHOST_PAUSE        2
#define NKHOST_START        4    /* start or seek of playback */
#define NKHOST_POSITION     7    /* position report (also after a loop wrap) */
#define NKHOST_CYCLE        9    /* a playback mix cycle begins */
#define NKHOST_RENDERSTART  11
#define NKHOST_RENDEREND    12
#define NKHOST_RENDERCYCLE  13
#define NKHOST_PREVIEWEND   14   /* the preview ends */
#define NKHOST_PREVIEWSETUP 16   /* the preview starts: its source is the stream reference */
#define NKHOST_TRACKBLOCK   23   /* the tracks' block for bus output n (0 the master) */
#define NKHOST_FXSEND       26   /* the tracks' block for assignable-effect send n */
#define NKHOST_PREVIEWBLOCK 27   /* the preview's block at its position and rate (the block's) */
#define NKHOST_MONITORBLOCK 28   /* the monitored live input for bus output n (while monitoring) */
#define NKHOST_MONITORFX    29   /* the monitored live input for assignable-effect send n */
#define NKHOST_EVENTBLOCK   33   /* offline event processing: the event source's block */
#define NKHOST_BUSSTAGE     35   /* bus output stage, in place */
#define NKHOST_STRIPGAIN    36   /* the host applies the strip gain itself when it answers -4 */
#define NKHOST_EVENTEND     42   /* offline event processing ends */
#define NKHOST_EVENTSETUP   45   /* offline event processing starts: its source is the stream reference */
#define NKHOST_METRONOME    49
/* The stream reference of the preview and event messages: the three words of the mixer context
   (project, stream, event) as they were when the preview or the event processing began. */

/* Results of host messages. */
#define NKHOST_SILENT   (-2)     /* nothing delivered: the output is silent for the block */
#define NKHOST_INPLACE  (-4)     /* the host processed the buffer in place */

typedef int32_t(NKCALL* PFNNKHOSTCALLBACK)(tMIXBLOCK* block, int32_t code, void* streamRef, int32_t index,
                                           float* destination, int32_t count, float* destination2, int32_t extra);

/* Host answers of the strip stages: message 36 (input gain) answering -4 means the host applied
   the strip's input levels; a bus stage (35) answering -4 means it applied the strip's levels, pan
   and mute, -2 that the strip is silent. Otherwise the mixer applies them itself. */

/* Adds a block of one layout into a block of another (0 when it did). */
typedef int32_t(NKCALL* PFNNKCHANNELCALLBACK)(const WAVEFORMATEX* dstFormat, float* dst, const WAVEFORMATEX* srcFormat,
                                               const float* src, int32_t count);

/* Mixes a strip's stereo block (src) into a 5.1 master block (dst, six channels) while the master is
   5.1; the block descriptor names the strip. -4: it mixed, -2: the strip is silent; any other
   answer leaves the mix to the mixer (front, and rear as the pan's y says). */
typedef int32_t(NKCALL* PFNNKMIXCALLBACK)(tMIXBLOCK* block, float* dst, const float* src, int32_t count);

/* Notices of the transport to its client. */
#define NKNOTE_START      0
#define NKNOTE_PLAYSTATE  1
#define NKNOTE_STOPPED    7
#define NKNOTE_POLLON     11
#define NKNOTE_POLLOFF    13
#define NKNOTE_SUSPEND    1536
#define NKNOTE_RESUME     1792
#define NKNOTE_ERROR      2048
#define NKNOTE_PREVIEWFLAGS   0x8000   /* the preview's start flags wanted */
#define NKNOTE_PREVIEWSTATE   0x8001   /* a preview started */
#define NKNOTE_PREVIEWSTOPPED 0x8007   /* a preview stopped (asked, or at its end) */

/* Start flags. */
#define NKSTART_REQUEST 0x80000000u
#define NKSTART_PLAY    0x20000000u
#define NKSTART_RECORD  0x10000000u

typedef int32_t(NKCALL* PFNNKCLIENTCALLBACK)(INKTransport* transport, uint32_t code, uint32_t* flags,
                                             void* context, void* data, int32_t result);

/* Strip kinds. */
#define NKSTRIP_OUTPUTPORT 1
#define NKSTRIP_MASTER     2
#define NKSTRIP_BUS        3
#define NKSTRIP_ASSIGNFX   4
#define NKSTRIP_SOFTSYNTH  5
#define NKSTRIP_PREVIEW    7
#define NKSTRIP_INPUTPORT  8    /* a record port: its id the port's number, its peaks the input's */

/* Routing values: 0 or more an output port (a pair of the device's channels); with the high bit
   set a bus, its low bits the bus number (0 the master). An assignable effect feeds a bus or the
   master only: for it a value of 0 or more is a bus number too. */
#define NKROUTE_TOBUS  0x80000000u
#define NKROUTE_MASTER ((int32_t)0x80000000)

/* Channel masks: one bit per speaker (front left 1, front right 2, centre 4, LFE 8, rear left 0x10,
   rear right 0x20); a 5.1 master's pairs are 3, 0xC and 0x30. The two high bits of a level mask
   are ignored. */
#define NKMASK_FRONT  0x3u
#define NKMASK_CENTER 0xCu
#define NKMASK_REAR   0x30u

/* A strip's pan: position, depth, a fourth value, the surround centre and the speaker mask. Stereo
   pairs pan as a balance by x; a bus feeding a 5.1 master sends to the rear by y above 0 and to
   the centre by the centre value. */
typedef struct tNKPAN {
    double x;
    double y;
    double depth;
    double fourth;
    double center;
    double speakerMask;   /* the speakers it feeds (speaker-position bits); 0 the default */
} tNKPAN;

/* A strip's state. Bus strips feed the strip at output (0 the master, n bus n). */
typedef struct tNKSTRIPSTATE {
    float fGain;              /* linear */
    float fPan;               /* -1 left .. 1 right, a balance */
    int32_t bMute;
    int32_t bSolo;
    int32_t nOutput;
} tNKSTRIPSTATE;

/* Loop points, in 100-ns units (the engine fills the sample fields). */
typedef struct tNKLOOPPOINT {
    int64_t tStart;
    int64_t nStartFrames;
    int64_t tLength;
    int64_t nLengthFrames;
    int32_t nReserved;        /* -1 */
    int32_t bLoop;
    int32_t bLoop2;
    int32_t nPref;
    int32_t nZero;
} tNKLOOPPOINT;

/* Device kinds. */
#define NKDEVICE_DEFAULT 0    /* waveOut when the system has a device, else null */
#define NKDEVICE_WAVEOUT 1
#define NKDEVICE_NULL    2
#define NKDEVICE_FILE    3

typedef struct tNKDEVICESETTINGS {
    int32_t nKind;            /* NKDEVICE_* */
    uint32_t nRate;
    uint16_t nChannels;
    int32_t nBlockFrames;
    const wchar_t* pszFile;   /* the file device's WAV (32-bit float) */
} tNKDEVICESETTINGS;

/* An offline render: frames of the master mix from start for length, into a WAV file of 32-bit
   float samples (bits 0 or 32) or 16/24-bit PCM rounded to nearest and clipped. The metronome is
   heard only in playback and recording, unless the flags ask for it. With NKRENDER_EVENT the file
   gets the source of the mixer context's stream and event instead of the master mix (offline event
   processing: host messages 45, 33 and 42), from the source's frame start. Strip 0 renders what
   the device would get; strip k (from 1) renders bus k's own output after its stages, in two
   channels, wherever the bus is routed (a bus the mix does not have renders silence). */
#define NKRENDER_METRONOME 0x1
#define NKRENDER_EVENT     0x2
typedef struct tNKRENDERREQUEST {
    int64_t nStartFrame;
    int64_t nFrames;
    uint32_t nRate;
    uint16_t nChannels;
    int32_t nBlockFrames;
    const wchar_t* pszFile;
    uint16_t wBitsPerSample;
    uint32_t dwFlags;         /* NKRENDER_* */
    int32_t nStrip;
} tNKRENDERREQUEST;

#ifdef __cplusplus
/* One strip of the mixer: an output port (kind 1), the master, a bus, an assignable effect or the
   preview. A strip taken out of the engine (Remove, DeleteStrips, a smaller bus count) answers
   GetId -1 and changes nothing any more. Texts hold at most 259 characters. */
struct INKMixerStrip : public IUnknown {
    virtual int32_t STDMETHODCALLTYPE GetKind() = 0;
    /* A port's number; the engine's serial for other strips; -1 once removed. */
    virtual int32_t STDMETHODCALLTYPE GetId() = 0;
    /* The owner's index and program data list; the engine keeps them and never reads them. */
    virtual HRESULT STDMETHODCALLTYPE SetIndex(int32_t index) = 0;
    virtual int32_t STDMETHODCALLTYPE GetIndex() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDataList(void* list, int32_t itemSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDataList(void** list, int32_t* itemSize) = 0;
    /* The bus's number from 1, the effect's from 0, 0 for the master and ports, -1 the preview. */
    virtual int32_t STDMETHODCALLTYPE GetNumber() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetName(const wchar_t* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(wchar_t* buffer, int32_t capacity) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLabel(const wchar_t* label) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLabel(wchar_t* buffer, int32_t capacity) = 0;
    /* The name of what the strip feeds ("Master", "Bus B", "Output 1/2"). */
    virtual HRESULT STDMETHODCALLTYPE GetOutputName(wchar_t* buffer, int32_t capacity) = 0;
    /* Linear levels per channel: set on every channel of the mask, read from its lowest channel. */
    virtual HRESULT STDMETHODCALLTYPE SetLevel(double level, uint32_t mask) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLevel(uint32_t mask, double* level) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetInputLevel(double level, uint32_t mask) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputLevel(uint32_t mask, double* level) = 0;
    /* panType -1 keeps the pan type. */
    virtual HRESULT STDMETHODCALLTYPE SetPan(const tNKPAN* pan, int32_t panType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPan(tNKPAN* pan) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPanType(int32_t panType) = 0;
    virtual int32_t STDMETHODCALLTYPE GetPanType() = 0;
    /* The switches answer S_OK when on, S_FALSE when off. */
    virtual HRESULT STDMETHODCALLTYPE SetMute(int32_t on) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsMuted() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSolo(int32_t on) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsSolo() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMono(int32_t on) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsMono() = 0;
    /* The routing of the channels of the mask (the master: per pair; other strips: all). */
    virtual HRESULT STDMETHODCALLTYPE SetOutput(int32_t routing, uint32_t mask) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutput(uint32_t mask, int32_t* routing) = 0;
    /* Pairs of the strip's output: 3 for a 5.1 master, else 1. */
    virtual int32_t STDMETHODCALLTYPE GetOutputPairs() = 0;
    /* Effects after the fader (post 1) or before it; which is the graph (-1 every graph). */
    virtual HRESULT STDMETHODCALLTYPE SetFxPostFader(int32_t post, int32_t which) = 0;
    virtual int32_t STDMETHODCALLTYPE GetPreFaderFx(int32_t which) = 0;
    /* Peak levels of the strip's last block, one per channel of its output (at most count). */
    virtual HRESULT STDMETHODCALLTYPE GetPeaks(float* peaks, int32_t count) = 0;
    /* Takes the strip out of the engine; the master, the preview and ports answer E_ACCESSDENIED. */
    virtual HRESULT STDMETHODCALLTYPE Remove() = 0;
    /* The effect graph of a master, bus or assignable effect (S_FALSE for other kinds): plug-ins
       made from the installed plug-in lists only (0x8004E084 for another class id), run in order
       on the strip's block before or after its fader. Plug-ins are handed out counted. */
    virtual HRESULT STDMETHODCALLTYPE HasFxGraph() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFxCount(int32_t* count) = 0;
    /* At the end for a negative position; S_FALSE and no plug-in when the graph holds as many as
       the preference NKPREF_MAXFXPERGRAPH allows. */
    virtual HRESULT STDMETHODCALLTYPE InsertFx(const GUID* clsid, int32_t position, IUnknown** plugIn) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFx(IUnknown* plugIn) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAllFx() = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveFx(IUnknown* plugIn, int32_t offset) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFxAt(int32_t position, IUnknown** plugIn) = 0;
    /* An input port's in-use mark (a track records from it, or it is the default record port):
       kept for the owner, never read by the engine. IsNotInUse answers S_OK while unmarked. */
    virtual HRESULT STDMETHODCALLTYPE SetInUse(int32_t inUse) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsNotInUse() = 0;
    /* A plug-in of the graph bypassed (enabled 0: the block passes it untouched) or run again.
       IsFxEnabled answers S_OK when it runs, S_FALSE when bypassed, E_INVALIDARG when the graph
       does not hold it. */
    virtual HRESULT STDMETHODCALLTYPE SetFxEnabled(IUnknown* plugIn, int32_t enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsFxEnabled(IUnknown* plugIn) = 0;
    /* The graph becomes exactly these plug-ins in this order (the same objects: the graph takes
       its own references), each enabled as the array says (null: all). Every plug-in must have
       the processing interface, else E_NOINTERFACE and the graph is as it was; S_FALSE when more
       than the graph's limit were given (the rest left out). */
    virtual HRESULT STDMETHODCALLTYPE SetFxList(IUnknown* const* plugIns, int32_t count, const int32_t* enabled) = 0;
    /* Peak levels of the block entering an assignable effect's strip, after its input level and
       before its effects (two channels); other kinds answer S_FALSE and zeros. */
    virtual HRESULT STDMETHODCALLTYPE GetInputPeaks(float* peaks, int32_t count) = 0;
};

struct INKMixer : public IUnknown {
    /* The host and its context word (the block's leading word). */
    virtual HRESULT STDMETHODCALLTYPE SetHost(PFNNKHOSTCALLBACK callback, uint32_t context) = 0;
    /* The three words of the mixer context: project, preview stream, second preview stream. */
    virtual HRESULT STDMETHODCALLTYPE SetContext(const void* context) = 0;
    virtual int32_t STDMETHODCALLTYPE GetMixerType() = 0;
    /* Bus and assignable-effect counts; strips of every bus start at unity, centred, unmuted. */
    virtual HRESULT STDMETHODCALLTYPE SetBusCount(int32_t buses, int32_t effects) = 0;
    virtual int32_t STDMETHODCALLTYPE GetBusCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStrip(int32_t kind, int32_t index, tNKSTRIPSTATE* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStrip(int32_t kind, int32_t index, const tNKSTRIPSTATE* state) = 0;
    /* Peak levels of the strip's last block, per channel (two). */
    virtual HRESULT STDMETHODCALLTYPE GetLevels(int32_t kind, int32_t index, float* peaks) = 0;
    /* Preferences by number: as set, else as the preference callback (Mixer_SetMixerPrefs) answers;
       S_FALSE and 0 for a number neither knows. */
    virtual HRESULT STDMETHODCALLTYPE GetPref(int32_t number, int64_t* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPref(int32_t number, int64_t value) = 0;
    /* The loop state of the current run. */
    virtual HRESULT STDMETHODCALLTYPE GetLoopPoint(tNKLOOPPOINT* loop) = 0;
    /* The engine time: frames the device has played since the run started. */
    virtual int64_t STDMETHODCALLTYPE GetEngineTime() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMetronome(int32_t on) = 0;
    /* 0 when a device is ready; opens the device of the settings (null settings: the default). */
    virtual HRESULT STDMETHODCALLTYPE CheckDevice() = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenDevice(const tNKDEVICESETTINGS* settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE CloseDevice() = 0;
    /* The kind of the open device (NKDEVICE_*), 0 when none is open. */
    virtual int32_t STDMETHODCALLTYPE GetDeviceKind() = 0;
    /* Renders in the calling thread; E_UNEXPECTED while playing. */
    virtual HRESULT STDMETHODCALLTYPE Render(const tNKRENDERREQUEST* request) = 0;

    /* ---- strips as objects (every call counts a new reference for the caller) ---- */
    /* 1 stereo, 2 5.1 (six channels L R C LFE Ls Rs, fed in pairs to output ports). */
    virtual HRESULT STDMETHODCALLTYPE SetMasterMode(int32_t mode, uint32_t channels) = 0;
    /* The strip of a kind at a 0-based index: ports by number, buses from bus 1 at index 0,
       effects from 0, the master and the preview at 0. E_INVALIDARG when there is none. */
    virtual HRESULT STDMETHODCALLTYPE FindStrip(INKMixerStrip** strip, int32_t kind, int32_t index) = 0;
    virtual int32_t STDMETHODCALLTYPE GetStripCount(int32_t kind) = 0;
    /* A new last bus or assignable effect with its routing; S_FALSE and no strip at the limit. */
    virtual HRESULT STDMETHODCALLTYPE AddBus(int32_t routing, INKMixerStrip** strip) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddAssignableFx(int32_t routing, INKMixerStrip** strip) = 0;
    /* Removes every bus (3) or every assignable effect (4). */
    virtual HRESULT STDMETHODCALLTYPE DeleteStrips(int32_t kind) = 0;
    /* Every port and strip (IUnknown references of INKMixerStrip), and the input ports (none). */
    virtual HRESULT STDMETHODCALLTYPE EnumStrips(IEnumUnknown** strips) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumInputPorts(IEnumUnknown** ports) = 0;
    /* The window the mixer belongs to. */
    virtual HRESULT STDMETHODCALLTYPE SetWindow(HWND window) = 0;
    virtual HWND STDMETHODCALLTYPE GetWindow() = 0;
    /* The play format (which 0) and the record format (1): the play rate takes effect at the next
       device open. */
    virtual HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format, int32_t which) = 0;
    /* Folds a 5.1 master into a device with fewer ports than pairs (0: it mixed; otherwise the
       pairs are summed onto their ports). */
    virtual HRESULT STDMETHODCALLTYPE SetChannelCallback(PFNNKCHANNELCALLBACK callback) = 0;
    /* Scrub: while the switch is on a run plays only the travel the steps ask for (frames, signed,
       summed until a cycle takes them, at most 32 blocks' worth a cycle) at the speed that covers
       it in one block; a cycle without travel is silent and stays where it is. */
    virtual HRESULT STDMETHODCALLTYPE SetScrub(int32_t on) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsScrubbing() = 0;
    /* E_UNEXPECTED while the switch is off. */
    virtual HRESULT STDMETHODCALLTYPE ScrubStep(int32_t frames, int32_t flags) = 0;
    /* The mix of strips into a 5.1 master (null: the mixer's own). */
    virtual HRESULT STDMETHODCALLTYPE SetMixCallback(PFNNKMIXCALLBACK callback) = 0;
};

struct INKTransport : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetClientContext(PFNNKCLIENTCALLBACK callback, void* context) = 0;
    /* Starts playback at a time (100-ns units); a start while running is a seek. */
    virtual HRESULT STDMETHODCALLTYPE Start(uint32_t flags, int64_t time) = 0;
    /* Stops and waits for the engine thread; 0x4E001 when nothing ran. A position of 0 or more
       moves the transport there. */
    virtual HRESULT STDMETHODCALLTYPE Stop(uint32_t flags, int64_t position) = 0;
    virtual int32_t STDMETHODCALLTYPE IsRunning() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPos(int64_t* time) = 0;
    virtual int64_t STDMETHODCALLTYPE GetPosEx(int32_t reserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentPos(int64_t time) = 0;
    /* Playback ends at this time unless it loops (0x7FFFFFFFFFFFFFFF: never). */
    virtual HRESULT STDMETHODCALLTYPE SetPlayEnd(int64_t time) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLoopPoint(const tNKLOOPPOINT* loop) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRate(double rate, int32_t reserved, uint32_t flags) = 0;
    virtual double STDMETHODCALLTYPE GetRate() = 0;
    /* While suspended (nestable) the engine calls no host callback; the thread waits. */
    virtual HRESULT STDMETHODCALLTYPE Suspend() = 0;
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;

    /* The preview: one source (the mixer context's stream when it starts) played through the
       preview strip beside the transport, at its own position (100-ns units) and rate, ending at
       end (-1 never) unless it loops. It runs with playback or, while nothing plays, on its own.
       Start and stop give the preview notices on the calling thread; a preview that reaches its
       end stops by itself (the notice then comes on the engine's thread). A start while a preview
       runs starts it anew. */
    virtual HRESULT STDMETHODCALLTYPE StartPreview(uint32_t flags, int64_t time, int64_t end,
                                                   const tNKLOOPPOINT* loop, double rate) = 0;
    /* 0x4E001 when no preview runs. */
    virtual HRESULT STDMETHODCALLTYPE StopPreview(uint32_t flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SeekPreview(int64_t time, int64_t end, const tNKLOOPPOINT* loop) = 0;
    virtual int64_t STDMETHODCALLTYPE GetPreviewPos() = 0;
    virtual int32_t STDMETHODCALLTYPE IsPreviewRunning() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPreviewRate(double rate) = 0;
    virtual double STDMETHODCALLTYPE GetPreviewRate() = 0;

    /* The tempo (a beat's length in microseconds, above 0) and the time offset (100-ns units)
       that the timecode and clock the transport sends are counted in. */
    virtual HRESULT STDMETHODCALLTYPE SetTempo(uint32_t beatMicroseconds) = 0;
    virtual uint32_t STDMETHODCALLTYPE GetTempo() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOffset(int64_t offset) = 0;
    virtual int64_t STDMETHODCALLTYPE GetOffset() = 0;
};
#endif

/* Record input. While a run records (start flags with NKSTART_RECORD), every cycle hands each open
   record port's next block to the record callback: code NKREC_FORMAT and NKREC_TAPOPEN when the run
   starts, NKREC_DATA (flag 1) for every cycle of a run that plays (also while it only monitors:
   a recording may be punched in), NKREC_MONITOR for a run that monitors without playing,
   NKREC_FLUSH and NKREC_TAPCLOSE when it ends. A block's start frame is the record clock, which
   starts at the run's position and runs on through loop wraps and seeks; its position field is
   the timeline's. The callback runs on the engine thread and must not wait for a disk. */
#define NKSTART_MONITOR 0x00800000u

#define NKREC_RESET    51
#define NKREC_FLUSH    52
#define NKREC_FORMAT   53
#define NKREC_TAPOPEN  57
#define NKREC_TAPCLOSE 58
#define NKREC_MONITOR  59
#define NKREC_DATA     60

/* The block of a record callback (the record port's samples in its own format). */
typedef struct tNKRECORDBLOCK {
    int64_t nPosition;        /* the timeline position of the block's first frame */
    uint32_t dwReserved[2];
    int32_t nInput;           /* the record port; negative for none */
    uint32_t dwPad;
    WAVEFORMATEX wfx;         /* the port's format */
    uint16_t wPad[3];
    int64_t nStartFrame;      /* in the engine's sample clock */
    int32_t nFrames;
    void* pSamples;
    uint32_t dwPad2;
    int32_t nBlockFrames;     /* the engine's block length */
} tNKRECORDBLOCK;

#ifdef __cplusplus
static_assert(sizeof(void*) != 4 || __builtin_offsetof(tNKRECORDBLOCK, nInput) == 16, "the input sits at 16");
static_assert(sizeof(void*) != 4 || __builtin_offsetof(tNKRECORDBLOCK, wfx) == 24, "the format sits at 24");
static_assert(sizeof(void*) != 4 || __builtin_offsetof(tNKRECORDBLOCK, nStartFrame) == 48, "the start sits at 48");
static_assert(sizeof(void*) != 4 || __builtin_offsetof(tNKRECORDBLOCK, pSamples) == 60, "the samples sit at 60");
static_assert(sizeof(void*) != 4 || __builtin_offsetof(tNKRECORDBLOCK, nBlockFrames) == 68, "the length sits at 68");
#endif

typedef int32_t(NKCALL* PFNNKRECORDCALLBACK)(tNKRECORDBLOCK* block, int32_t code, int32_t flag);
/* The record callback (null: none); set between runs. */
NKAPI HRESULT NKCALL Mixer_SetRecordCallback(PFNNKRECORDCALLBACK callback);

/* Record ports, 0 to NKRECORD_MAXPORTS - 1. A file port plays a WAV file (PCM or float, read whole
   when opened) from its start at every recording start, then silence; a tone port plays a sine
   of a frequency and level on every channel. A port whose rate is not the run's delivers nothing. */
#define NKRECORD_MAXPORTS 128
NKAPI HRESULT NKCALL NkRecordPort_OpenFile(int32_t port, const wchar_t* path);
NKAPI HRESULT NKCALL NkRecordPort_OpenTone(int32_t port, uint32_t rate, uint16_t channels, double frequency,
                                           double level);
NKAPI HRESULT NKCALL NkRecordPort_Close(int32_t port);
/* The port's format; E_INVALIDARG when it is not open. */
NKAPI HRESULT NKCALL NkRecordPort_GetFormat(int32_t port, WAVEFORMATEX* format);
/* A port of a system wave-in device (16-bit PCM, channels 0 for the device's own, at most two, at
   the engine's rate); the device is opened when a run takes the port and what it has not delivered
   by a cycle is silence. A tone opened at rate 0 follows the engine's rate too. */
NKAPI HRESULT NKCALL NkRecordPort_OpenWaveIn(int32_t port, uint32_t device, uint16_t channels);
/* Opens port n for wave-in device n, for every device of the system; the number opened. */
NKAPI int32_t NKCALL NkRecordPort_OpenDevices(void);
NKAPI void NKCALL NkRecordPort_CloseAll(void);

/* The clock-only (null) device's channel count (1 to 8; 2 until set), which a device opened with
   the channel count of its kind takes; the channel count of a device kind (the system's wave
   output reports its own); and, for tests, the loudest sample each channel of the open clock-only
   device was given since the last reset (answers its channel count). */
NKAPI HRESULT NKCALL NkDevice_SetTestChannels(uint16_t channels);
NKAPI int32_t NKCALL NkDevice_GetChannelCount(int32_t kind);
NKAPI int32_t NKCALL NkDevice_GetTestPeaks(float* peaks, int32_t capacity);
NKAPI void NKCALL NkDevice_ResetTestPeaks(void);

/* Driver models: the kinds of device the mixer drives, each with a type, a name and its playback
   ports (pairs of channels). Type 0 is the system's wave output (the clocked null device where the
   system has none), type 1 the clock alone. A built-in model lists the ports of its device's own
   channel count: a port per pair and, from six channels, "Outputs 1-6 (5.1)" after them. */
typedef struct tNKDRIVERMODEL {
    int32_t nType;
    int32_t nDeviceKind;       /* NKDEVICE_* it opens */
    int32_t nPorts;
    wchar_t szName[260];
    int32_t nInputPorts;       /* record ports it can open: one per wave-in device */
} tNKDRIVERMODEL;
/* The model at the index: S_OK, or S_FALSE past the last. */
NKAPI HRESULT NKCALL Mixer_EnumDriverModels(int32_t index, tNKDRIVERMODEL* model);
/* The label of a model's playback port; E_INVALIDARG past its ports. */
NKAPI HRESULT NKCALL Mixer_GetDriverModelPort(int32_t model, int32_t port, wchar_t* label, int32_t capacity);
/* The speakers a playback port feeds (SPEAKER_* bits: 3 the front pair, 12 centre and LFE, 48 the
   rear pair); E_INVALIDARG past its ports. */
NKAPI HRESULT NKCALL Mixer_GetDriverModelPortMask(int32_t model, int32_t port, uint32_t* mask);

#ifdef __cplusplus
struct IPropertyPage;
/* A driver model's own control, when it has one: open and close its device, a mode (0 or 1, 0x8001
   for the advanced user), and a property page of its settings. */
static const IID IID_INkDriverModelControl = {0x9F5A368A, 0xBC04, 0x11D0, {0x96, 0x5E, 0x08, 0x00, 0x2B, 0xE5, 0xD6, 0x09}};
struct INkDriverModelControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Open() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMode(DWORD mode) = 0;
    /* S_FALSE and null when it has none. */
    virtual HRESULT STDMETHODCALLTYPE GetPropertyPage(IPropertyPage** page) = 0;
};
/* The later form: also the device's buffer time, a check of a mix format (S_OK when the device
   plays it) with the device's name, and a commit of what its page changed. */
static const IID IID_INkDriverModelControl2 = {0x9F5A368C, 0xBC04, 0x11D0, {0x96, 0x5E, 0x08, 0x00, 0x2B, 0xE5, 0xD6, 0x09}};
struct INkDriverModelControl2 : public INkDriverModelControl {
    virtual HRESULT STDMETHODCALLTYPE GetBufferTime(int64_t* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckFormat(const WAVEFORMATEX* format, wchar_t* deviceName, int32_t capacity) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
};
#endif
/* A model's control by its interface id: S_OK with a new reference, E_NOINTERFACE when the model
   has none (the built-in models have none). */
NKAPI HRESULT NKCALL Mixer_GetDriverModelControl(int32_t model, REFIID iid, void** out);
/* Models added by a driver host after the built-in ones: the model (its ports labelled "Output
   n/m" unless labels are given), each port's speaker mask, and its control (may be null; one
   reference is kept). Answers the new model's index, or -1. Removing takes the last one added. */
NKAPI int32_t NKCALL Mixer_AddDriverModel(const tNKDRIVERMODEL* model, const uint32_t* portMasks,
                                          const wchar_t* const* portLabels, IUnknown* control);
NKAPI HRESULT NKCALL Mixer_RemoveDriverModel(int32_t model);

/* Record input monitoring of the first (mask 0x3) or second (0x30) set: while on, a playing run
   hands the record ports' blocks to the record callback as a recording run does, so that a
   recording can be punched in. GetMonitorState answers S_OK when on, S_FALSE when off. */
NKAPI HRESULT NKCALL NkMixer_StartMonitor(uint32_t mask);
NKAPI HRESULT NKCALL NkMixer_StopMonitor(uint32_t mask);
NKAPI HRESULT NKCALL NkMixer_GetMonitorState(uint32_t mask);

/* The mixer's preferences by number. The mixer reads one it was not given with SetPref through the
   preference callback: 0 when the callback answers (the value written to out, 64-bit for ids 6, 7,
   10, 11 and 145, else 32-bit), anything else leaves the mixer's default. */
typedef int32_t(NKCALL* PFNNKMIXERPREFCALLBACK)(INKMixer* mixer, void* context, int32_t id, void* out);
NKAPI HRESULT NKCALL Mixer_SetMixerPrefs(PFNNKMIXERPREFCALLBACK callback, void* context);
/* Preferences the mixer acts on. */
#define NKPREF_MAXFXPERGRAPH 64   /* plug-ins one strip's graph takes (default 32) */
/* What the device hears, not what a render writes: dimmed by 20 dB (non-zero), and a 5.1 master
   folded onto the front pair (non-zero). */
#define NKPREF_DIMOUTPUT     65
#define NKPREF_DOWNMIXOUTPUT 66
/* The metronome's level in the master (linear, default 1). */
NKAPI HRESULT NKCALL Mixer_SetMetronomeGain(double gain);

/* The engine's interfaces, one new reference each time. */
NKAPI HRESULT NKCALL Transport_QueryInternalInterface(REFIID iid, void** out);
NKAPI HRESULT NKCALL Mixer_QueryAudioInterface(REFIID iid, void** out);
/* Stops everything and closes the device (at shutdown). */
NKAPI void NKCALL Transport_Cleanup(void);
/* Loop helpers for the host: the position mapped into the loop, and the frames from the position
   before the loop's end (count when it does not loop or the range ends before it). */
NKAPI int64_t NKCALL NKMixer_AdjustforLoop(const tNKLOOPPOINT* loop, int64_t position);
NKAPI int32_t NKCALL NKMixer_BoundbyLoop(const tNKLOOPPOINT* loop, int64_t position, int32_t count);
/* The transport start refused (recording / nothing running). */
#define NK_S_NOTRUNNING ((HRESULT)0x0004E001)
