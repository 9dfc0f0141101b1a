// Envelope kinds: owners, ranges, defaults and the curves new points get.
//
// Threading: the table is constant; TrackEnvelope_CreateKind takes the project lock exclusively.
#pragma once

#include "include/envelope.h"
#include "result.h"

struct tPROJECT;
class CParamSet;

// Owners a kind may have.
enum : uint32_t {
    ENVOWNER_AUDIO = 0x1,     // audio tracks and buses
    ENVOWNER_VIDEO = 0x2,     // video tracks and the video output
    ENVOWNER_EVENT = 0x4,     // created by the event code
};

struct tENVELOPEKINDINFO {
    uint32_t dwOwners;        // ENVOWNER_*
    float    fMin;
    float    fMax;
    float    fDefault;
    int32_t  nParamType;      // parameter of the owner's parameter set; -1 none
    int32_t  nParamIndex;
};

// False for a kind outside the table (plug-in kinds take their range from the plug-in).
bool     EnvelopeKind_GetInfo(int32_t kind, tENVELOPEKINDINFO* info);
int32_t  EnvelopeKind_DefaultCurve(int32_t kind);
// The lane label of a kind; returns the length.
int      EnvelopeKind_GetLabel(int32_t kind, wchar_t* buffer, int capacity);
// Kinds whose stored value is opposite to their control value (pan and mute).
bool     EnvelopeKind_IsInverted(int32_t kind);
// A track's, bus's or video output's envelope of a kind, starting at the control's setting.
// 1 when the kind does not fit the track type, 0x80070057 for a kind that cannot be made here.
NKRESULT TrackEnvelope_CreateKind(tPROJECT* project, tENVELOPESET* set, int32_t trackType, int32_t kind,
                                  CParamSet* params);
