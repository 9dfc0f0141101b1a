// The surround pan envelopes of a track or bus: in a 5.1 project a pan envelope (left-right) of an
// owner that feeds the master comes with its front-back, smoothness and centre envelopes, and the
// left-right and front-back envelopes have their points at the same times, so that each pair of
// points is one position on the surround path.
//
// Threading: user-interface thread; the calls take the project lock exclusively themselves.
#pragma once

#include "include/envelope.h"
#include "result.h"

struct tPROJECT;

// Makes the missing envelopes of a set that has a pan envelope (the front-back one starting at
// seed) and aligns the points of the pair; 0 when the set has no pan envelope, else the last
// creation's result.
NKRESULT Automation_CompleteSurroundPanSet(tPROJECT* project, tENVELOPESET* set, float seed);
// Completes the set of every audio track routed to the master and of every bus row whose strip
// feeds the master in surround (the master itself excepted); the number of bus strips completed.
// Nothing while the master is stereo.
int32_t  Automation_EnsureSurroundPanEnvelopes(tPROJECT* project);

class CParamSet;
struct tTRACK;
struct tMIXERSTRIP;

// A surround-panned owner's pan at a time: left-right and front-back (-1 .. 1, +1 right and
// front), centre level and smoothness (0 .. 1) and the speaker mask (PANSPK_* bits).
struct tSURROUNDPANSTATE {
    float   x;
    float   y;
    float   reserved[2];
    float   center;
    float   smoothness;
    int32_t speakers;
};

// The state from a parameter set: the automated values while automated is set (read from their
// envelopes at the time), else the trim values.
void    SurroundPan_GetState(CParamSet* set, int automated, int64_t time, tSURROUNDPANSTATE* out);
// Writes the position at the transport position through the set (the automated pair or the trim
// values); a coordinate that already has its value is not written. 1 when anything was written.
int     SurroundPan_WritePosition(CParamSet* set, int automated, float x, float y);
// The same for a track (by its header's show-automation flag, the speaker mask from the track)
// and for a bus (by its row's flag).
void    Track_GetSurroundPanState(tTRACK* track, tSURROUNDPANSTATE* out, int64_t time);
int     Track_WriteSurroundPositionNow(tTRACK* track, float x, float y);
int     MixerStrip_WriteSurroundPositionNow(tMIXERSTRIP* strip, float x, float y);
// The position the Film pan model allows: a point outside the unit circle moved onto it.
void    SurroundPan_ClampToCircle(double* x, double* y);
// The mask a speaker-mute edit stores: the given speakers with the owner's LFE bit as it was.
int32_t SpeakerMutes_Merge(int32_t current, int32_t given);
// The speakers a track feeds (PANSPK_* bits; its LFE bit is kept), one undo step; 1 when changed.
int     Track_SetSpeakerMutes(tTRACK* track, int32_t mask);
// A mixer strip's speaker mask: the engine keeps it as the sixth value of the strip's pan (the
// surround default, metric 10647, when the engine has no strip or an unusable value).
int32_t MixerStrip_GetSpeakerMask(tMIXERSTRIP* strip);
bool    MixerStrip_IsLfeOnly(tMIXERSTRIP* strip);
// The same edits for a strip: its speakers ("Bus Surround Pan Speaker Mutes", the LFE bit kept)
// and its whole mask (8: the LFE channel alone; "Bus Pan Type Change"); one undo step each, the
// strip's records told of the pan change. 1 when changed.
int     MixerStrip_SetSpeakerMutes(tPROJECT* project, tMIXERSTRIP* strip, int32_t mask);
int     MixerStrip_SetSpeakerMask(tPROJECT* project, tMIXERSTRIP* strip, int32_t mask);
// The track's whole speaker mask (8: the LFE channel alone) or its pan model, one "Track Pan Type
// Change" step each; 1 when changed.
int     Track_SetSpeakerMask(tTRACK* track, int32_t mask);
int     Track_SetPanModel(tTRACK* track, int32_t model);
