// Parameter sets: every automatable control value of one owner (an audio or video track, the video
// output), each with its static value, automation mode, touch holder and running write pass, tied to
// the envelope that automates it. Controls, surfaces and scripts read and write values only through a
// set; the engines read a parameter's value at a time through it. Automation writing (touch, latch,
// write passes with their fade anchors, the tick, ganged writes) lives in param_write.cpp.
//
// Threading: user-interface thread. The automation writes (touch state, write passes, WriteAutomation,
// the touch tick) take the project lock exclusively themselves around their envelope edits.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/envelope.h"

struct tPROJECT;
struct tTRACK;

// Parameter types: an odd type up to 17 is the automated form of a control, the next even type its
// static partner.
enum : int32_t {
    PARAM_NONE           = 0,
    PARAM_VOLUME         = 1,
    PARAM_VOLUME_STATIC  = 2,
    PARAM_PAN            = 3,
    PARAM_PAN_STATIC     = 4,
    PARAM_SURROUNDY      = 5,
    PARAM_SURROUNDY_STATIC = 6,
    PARAM_CENTER         = 7,
    PARAM_CENTER_STATIC  = 8,
    PARAM_SMOOTHNESS     = 9,
    PARAM_FXSEND         = 10,
    PARAM_FXSEND_STATIC  = 11,
    PARAM_BUSSEND        = 12,
    PARAM_BUSSEND_STATIC = 13,
    PARAM_PLUGIN         = 14,
    PARAM_MUTE           = 15,
    PARAM_MUTE_STATIC    = 16,
    PARAM_COMPOSITE      = 17,
    PARAM_COMPOSITE_STATIC = 18,
    PARAM_FADETOCOLOR    = 19,
    PARAM_TRANSITION     = 20,
    PARAM_MOTIONBLUR     = 21,
    PARAM_SUPERSAMPLING  = 22,
    PARAM_FXLANE         = 23,
    PARAM_PARENTLANE     = 24,
    PARAM_COMPOSITELANE  = 25,
    PARAM_MOTIONLANE     = 26,
    PARAM_TYPECOUNT      = 27,
};

// Per-parameter automation modes.
enum : int32_t {
    PARAMMODE_OFF     = 0,
    PARAMMODE_READ    = 1,
    PARAMMODE_WRITE   = 2,    // armed, not touched
    PARAMMODE_WRITING = 3,    // a write pass runs
};

// Set-wide automation states and writing modes.
enum : int32_t {
    AUTOSTATE_OFF   = 0,
    AUTOSTATE_READ  = 1,
    AUTOSTATE_WRITE = 2,
    AUTOWRITE_TOUCH = 0,
    AUTOWRITE_LATCH = 1,
};

// Who holds a parameter touched.
enum : int32_t {
    TOUCH_NONE     = 0,
    TOUCH_IMPLICIT = 1,    // a write without an explicit touch
    TOUCH_MOUSE    = 2,    // a control held down with the mouse
    TOUCH_SURFACE  = 3,    // an external control surface
};

// Change bits the sets OR into the project's change word.
enum : uint32_t {
    PARAMCHG_SOLOMUTE = 0x4000,
    PARAMCHG_PAN51    = 0x100000,
    PARAMCHG_STATE    = 0x800000,
    PARAMCHG_PLUGIN   = 0x4000000,
    PARAMCHG_VALUE    = 0x20000000,
};
// ... and into the application's pending-change word.
enum : uint32_t {
    PARAMAPPCHG_ENVELOPE = 0x200,
    PARAMAPPCHG_VIDEO    = 0x1000000,
};

// One parameter's state (sets are allocated zero-filled).
struct tPARAMRECORD {
    int32_t       mode;            // PARAMMODE_*; static partners always read back 0
    int32_t       touchOwner;      // TOUCH_*
    float         value;
    float         gangRef;         // reference value of ganged writes
    int32_t       gangGeneration;  // track-selection generation of gangRef
    uint32_t      touchTick;       // tick count of the last implicitly touched write
    int64_t       passStart;       // -1 when no pass runs
    int64_t       passEnd;
    int64_t       writtenTo;
    int64_t       lastValueTime;
    LONG          changed;         // std::atomic_ref: set with release, taken by exchange (acquire)
    int32_t       reserved;
};

// Timing preferences of automation writing (milliseconds); the preference code may overwrite them.
struct tAUTOMATIONPREFS {
    int32_t nFadeInMs;          // 10746 "Automation fade in time (ms)"
    int32_t nFadeOutMs;         // 10747 "Automation fade out time (ms)"
    int32_t nHoldThresholdMs;   // 10750 "Automation hold threshold (ms)"
    int32_t nReleaseMs;         // 10748 "Automation non-touch release (ms)"
    int32_t bThinAfterPass;     // 10760
    int32_t bDefaultWhenOff;    // 10807
};
extern tAUTOMATIONPREFS g_AutomationPrefs;
extern const tAUTOMATIONPREFS g_DefaultAutomationPrefs;
// The level a send's parameter resets to and a send that is off starts its envelope at: the
// preference as it stands now (1.0 in place of a negative or non-finite value).
float ParamSet_DefaultSendLevel();

// What automation writing asks of the transport and the input state; the shell fills it at
// start-up. Unset entries answer position 0, stopped, button up and GetTickCount. A parameter
// change records its undo step itself (RecordParamUndo): the recorder is on this floor.
struct tPARAMSETHOOKS {
    int64_t (*pfnGetPosition)();
    bool (*pfnIsPlaying)();
    bool (*pfnIsLeftButtonDown)();
    uint32_t (*pfnGetTickCount)();
};
void ParamSet_SetHooks(const tPARAMSETHOOKS* hooks);
const tPARAMSETHOOKS& ParamSet_GetHooks();

class CParamSet {
public:
    virtual ~CParamSet() = default;

    virtual void    SetWriteMode(int32_t mode, int allSelected = 0);
    virtual void    SetAdjustMode(int32_t mode, int allSelected = 0);
    virtual void    SetAutomationState(int32_t state, int allSelected = 0);
    virtual float   GetValue(int32_t type, int32_t index);
    virtual float   GetStoredValue(int32_t type, int32_t index) { return GetValue(type, index); }
    virtual int32_t WriteAutomation(int32_t type, int32_t index, int32_t flags, int64_t time, float value, int gang);
    virtual int32_t SetValue(int32_t type, int32_t index, int32_t flags, float value);
    int32_t         SetTouchNow(int32_t type, int32_t index, int32_t owner, int touch, int allSelected);
    virtual int32_t SetTouch(int32_t type, int32_t index, int32_t owner, int touch, int allSelected, int64_t time);
    virtual int32_t GetUndoOpId(int32_t, int32_t) { return 0; }
    virtual void    BeginGesture() {}
    virtual void    EndGesture(int) {}
    // Creates the envelope in write state.
    virtual tENVELOPE* GetEnvelope(int32_t type, int32_t index) = 0;
    virtual int32_t GetKeyframeLaneIndex(int32_t, int32_t, int32_t* lane)
    {
        if (lane)
            *lane = -1;
        return 0;
    }
    virtual tPARAMRECORD* GetParamRecord(int32_t type, int32_t index);
    virtual void*   GetOwner() = 0;
    virtual tPROJECT* GetProject() = 0;
    virtual tENVELOPESET* GetEnvelopeSet() = 0;
    virtual int32_t GetParamCount(int32_t) { return 0; }
    virtual int64_t AdjustWriteTime(int64_t time) { return time; }
    virtual void    RecordParamUndo(int32_t, int32_t) {}

    // Set-wide modes.
    int32_t m_nReserved = 0;
    int32_t m_nWriteMode = 0;        // AUTOWRITE_*
    int32_t m_nAdjustMode = 0;       // 0 level, 1 trim
    int32_t m_nAutomationState = 0;  // AUTOSTATE_*
    int32_t m_nWritePending = 0;     // some parameter is touched or writing
    // The owner type whose defaults were applied last (2 audio track, 3 video track or output).
    int32_t m_nDefaultsType = 0;
    tPARAMRECORD m_aRecords[PARAM_TYPECOUNT] = {};

protected:
    CParamSet();
    // What the base SetValue does for a record-held type; 1 when the value changed.
    int32_t SetRecordValue(int32_t type, int32_t index, float value);
};

class CTrackParamSet : public CParamSet {
public:
    explicit CTrackParamSet(tTRACK* track);

    void    SetWriteMode(int32_t mode, int allSelected = 0) override;
    void    SetAdjustMode(int32_t mode, int allSelected = 0) override;
    void    SetAutomationState(int32_t state, int allSelected = 0) override;
    float   GetValue(int32_t type, int32_t index) override;
    float   GetStoredValue(int32_t type, int32_t index) override;
    int32_t WriteAutomation(int32_t type, int32_t index, int32_t flags, int64_t time, float value, int gang) override;
    int32_t SetValue(int32_t type, int32_t index, int32_t flags, float value) override;
    int32_t SetTouch(int32_t type, int32_t index, int32_t owner, int touch, int allSelected, int64_t time) override;
    int32_t GetUndoOpId(int32_t type, int32_t index) override;
    void    BeginGesture() override;
    void    EndGesture(int cancel) override;
    tENVELOPE* GetEnvelope(int32_t type, int32_t index) override;
    tPARAMRECORD* GetParamRecord(int32_t type, int32_t index) override;
    void*   GetOwner() override { return m_pTrack; }
    tPROJECT* GetProject() override;
    tENVELOPESET* GetEnvelopeSet() override;
    int32_t GetParamCount(int32_t type) override;
    void    RecordParamUndo(int32_t type, int32_t index) override;

    tTRACK* m_pTrack;
    tPARAMRECORD m_aFxSends[32] = {};
    tPARAMRECORD m_aFxSendsStatic[32] = {};
    tPARAMRECORD m_aBusSends[26] = {};
    tPARAMRECORD m_aBusSendsStatic[26] = {};
    tPARAMRECORD m_aPlugIn[100] = {};
    tPARAMRECORD m_aFxLanes[100] = {};
    tPARAMRECORD m_aMotionLanes[3] = {};

private:
    // The tracks an all-selected operation reaches: every selected track, or this one alone.
    template <class F> void ForTargets(int allSelected, F&& f);
    void BaseWrite(int32_t type, int32_t index, int32_t flags, int64_t time, float value);
};

class CProjectParamSet : public CParamSet {
public:
    explicit CProjectParamSet(tPROJECT* project);

    float   GetValue(int32_t type, int32_t index) override;
    int32_t SetValue(int32_t type, int32_t index, int32_t flags, float value) override;
    tENVELOPE* GetEnvelope(int32_t type, int32_t index) override;
    tPARAMRECORD* GetParamRecord(int32_t type, int32_t index) override;
    void*   GetOwner() override;
    tPROJECT* GetProject() override { return m_pProject; }
    tENVELOPESET* GetEnvelopeSet() override;
    int32_t GetParamCount(int32_t type) override;
    void    RecordParamUndo(int32_t type, int32_t index) override;

    tPROJECT* m_pProject;
};

struct tMIXERSTRIP;

// The parameter set of a mixer strip's bus track row: the strip's volume, the trim level of each of
// its six output channels, pan, surround and mute, and its effects' parameters. The trims (the even
// types) are the engine strip's own controls; the automated types keep their value in the set and
// their envelopes in the row's envelope set. The row that holds the set binds it.
class CBusParamSet : public CParamSet {
public:
    CBusParamSet();
    void    Bind(tMIXERSTRIP* strip, tPROJECT* project, tENVELOPESET* envelopes);

    void    SetAutomationState(int32_t state, int allSelected = 0) override;
    float   GetValue(int32_t type, int32_t index) override;
    float   GetStoredValue(int32_t type, int32_t index) override;
    int32_t SetValue(int32_t type, int32_t index, int32_t flags, float value) override;
    int32_t SetTouch(int32_t type, int32_t index, int32_t owner, int touch, int allSelected, int64_t time) override;
    int32_t GetUndoOpId(int32_t type, int32_t index) override;
    void    BeginGesture() override;
    void    EndGesture(int cancel) override;
    tENVELOPE* GetEnvelope(int32_t type, int32_t index) override;
    tPARAMRECORD* GetParamRecord(int32_t type, int32_t index) override;
    void*   GetOwner() override { return m_pStrip; }
    tPROJECT* GetProject() override;
    tENVELOPESET* GetEnvelopeSet() override { return m_pEnvelopes; }
    int32_t GetParamCount(int32_t type) override;
    void    RecordParamUndo(int32_t type, int32_t index) override;

    tMIXERSTRIP* m_pStrip = nullptr;
    tPROJECT* m_pProject = nullptr;
    tENVELOPESET* m_pEnvelopes = nullptr;
    tPARAMRECORD m_aLevels[6] = {};
    tPARAMRECORD m_aPlugIn[100] = {};
};
// The channel mask of a bus trim level (front left, front right, rear left, rear right, centre, LFE).
uint32_t BusParams_ChannelMask(int32_t index);

// Pairs an automated type with its static partner when automation controls are hidden.
int32_t ParamType_Pair(int automated, int32_t type);

int32_t ParamSet_GetWriteMode(const CParamSet* set);
int32_t ParamSet_GetAdjustMode(const CParamSet* set);
int32_t ParamSet_GetAutomationState(const CParamSet* set);
float   ParamSet_GetValueAt(CParamSet* set, int32_t type, int32_t index, int64_t time);
float   ParamSet_GetValueAtCursor(CParamSet* set, int32_t type, int32_t index);
float   ParamSet_GetEnvelopeValueAt(CParamSet* set, int32_t type, int32_t index, int64_t time);
int32_t ParamSet_UpdateFromEnvelope(CParamSet* set, int32_t type, int32_t index, int64_t time);
bool    ParamSet_IsAutomated(CParamSet* set, int32_t type, int32_t index);
bool    ParamSet_IsTouched(CParamSet* set, int32_t type, int32_t index);
tENVELOPE* ParamSet_FindEnvelope(CParamSet* set, int32_t type, int32_t index);
int32_t ParamSet_ParamToEnvelopeKind(CParamSet* set, int32_t type, int32_t index, int32_t* kind);
int32_t ParamSet_EnvelopeKindToParam(int32_t kind, int32_t* type, int32_t* index);
int32_t ParamSet_NextParam(CParamSet* set, int32_t* type, int32_t* index);
void    ParamSet_SetDefault(CParamSet* set, int32_t type, int32_t index);
void    ParamSet_SetAllDefaults(CParamSet* set);
// At creation: the defaults of the owner type, without notifications.
void    ParamSet_SetAllDefaults(CParamSet* set, int32_t type);
int32_t ParamSet_GetParamMode(CParamSet* set, int32_t type, int32_t index);
int64_t ParamSet_GetParamTime(CParamSet* set, int32_t type, int32_t index);
int32_t ParamSet_WriteAutomationNow(CParamSet* set, int32_t type, int32_t index, int32_t flags, float value, int gang);
bool    ParamSet_IsSwitchLike(CParamSet* set, int32_t type, int32_t index);
CProjectParamSet* Project_GetParamSet(tPROJECT* project);
void    Project_ResetAutomationStates(tPROJECT* project);

// Automation writing (param_write.cpp).
void    ParamSet_SetParamMode(CParamSet* set, int32_t type, int32_t index, int32_t mode, int64_t time);
void    ParamSet_SetTouchState(CParamSet* set, int32_t type, int32_t index, int32_t owner, int64_t time);
void    ParamSet_StartWritePass(CParamSet* set, int32_t type, int32_t index, int64_t time, int keepLastValueTime);
int32_t ParamSet_WritePassTo(CParamSet* set, int32_t type, int32_t index, int64_t time);
void    ParamSet_FinishWritePass(CParamSet* set, int32_t type, int32_t index);
void    ParamSet_WriteEnvelopeValue(CParamSet* set, int32_t type, int32_t index, int32_t flags, int64_t time,
                                    float value);
int32_t ParamSet_UpdateTouchAutomation(CParamSet* set, int64_t time);
// The transport position and play state as the sets see them.
int64_t ParamSet_TransportPosition();
bool    ParamSet_TransportPlaying();
