// The envelope-editing context: what the timeline that edits a project's envelopes lends every
// envelope set of that project while it is bound: its window, the text of a point's tip, the
// project, and the get/set pair of each of its two envelope targets (the primary one, where the
// Envelope tool's point edits act, and the secondary one, the lane that holds the selected
// envelope). Every set of the bound project points at the context (tENVELOPESET::pLaneHost), and
// sets made while it is bound take it too. Unbinding tells both targets "none" first, so that no
// target outlives the project it named.
//
// Threading: user-interface thread (the owner thread, which may read the project without the lock;
// binding writes only the sets' context pointers, which no other thread reads).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/envelope.h"
#include "result.h"

struct tPROJECT;
struct tTRACKVIEW;
struct tENVEDITCONTEXT;

// Flags of a point's description: the envelope shows as volume or as pan.
enum : uint32_t { ENVPT_ASVOLUME = 0x40, ENVPT_ASPAN = 0x80 };

struct tENVPOINTINFO {
    const tENVELOPE*      envelope;
    int32_t               kind;      // ENVKIND_*
    uint32_t              flags;     // ENVPT_*
    const tNKENVELOPE_PT* point;
};

// An envelope's owner kept by description (kind and index or id, never a pointer) so that it
// survives undo and redo; resolved to its set each time it is needed.
struct tENVTARGET {
    int32_t  valid;
    int32_t  kind;          // OBJKIND_STRIPSTATE, OBJKIND_TRACK, OBJKIND_EVENT or OBJKIND_VIDEOOUTPUT
    int32_t  index;         // a track's index, 0 for the video output
    int32_t  bus[2];        // a strip's kind and index
    uint64_t eventId;
};

// The text of a point (with a time context: "<name> at <time> is <value>"); its length.
typedef int (*PFNENVPOINTTEXT)(wchar_t* buffer, int size, tTRACKVIEW* timeContext, const tENVPOINTINFO* info);
typedef tENVELOPESET* (*PFNENVTARGETGET)(tENVEDITCONTEXT* context);
typedef void (*PFNENVTARGETSET)(tENVEDITCONTEXT* context, tENVELOPESET* set);

struct tENVEDITCONTEXT {
    HWND            window;       // the owner window (tips and capture)
    PFNENVPOINTTEXT pointText;
    tPROJECT*       project;      // null while unbound
    PFNENVTARGETGET getPrimary;
    PFNENVTARGETSET setPrimary;
    PFNENVTARGETGET getSecondary;
    PFNENVTARGETSET setSecondary;
    tTRACKVIEW*     owner;        // the view that embeds the context: the texts' time context
};

// Binds the context to the window, text function, targets and project (a bound context is unbound
// first), or with unbind set unbinds it: both setters are called with none, the project's sets
// forget the context and every field but the owner is cleared. NK_E_POINTER without a context.
NKRESULT EnvelopeEdit_Bind(tENVEDITCONTEXT* context, HWND window, PFNENVPOINTTEXT pointText,
                           PFNENVTARGETGET getPrimary, PFNENVTARGETSET setPrimary, PFNENVTARGETGET getSecondary,
                           PFNENVTARGETSET setSecondary, tPROJECT* project, int unbind);
// The context new sets take: the last one bound and still bound, or null.
tENVEDITCONTEXT* EnvelopeEdit_GetBound();
// Unbinds every context bound to the project (the project is going away: the sets of its events,
// which go with it, are left as they are).
void             EnvelopeEdit_ForgetProject(tPROJECT* project);
// Calls the function for every envelope set of the project: the tracks', the events' (with a video
// event's two transition sets), the video output's and the bus rows' (with the master's parked
// set). Stops at the first nonzero answer and returns it.
int              Project_ForEachEnvelopeSet(tPROJECT* project, int (*fn)(tENVELOPESET* set, void* data), void* data);

// The context a set points at while it is bound, else null.
tENVEDITCONTEXT* EnvelopeSet_GetEditContext(const tENVELOPESET* set);
// The tip text of a point of one of the set's envelopes through its context; 0 (an empty text)
// when the set has no bound context or the context no text function.
int              EnvelopeSet_PointText(const tENVELOPESET* set, const tENVELOPE* envelope, const tNKENVELOPE_PT* point,
                                       wchar_t* buffer, int size);
// The targets through the context's functions (null or nothing without them).
tENVELOPESET*    EnvelopeEdit_GetTarget(tENVEDITCONTEXT* context, int secondary);
void             EnvelopeEdit_SetTarget(tENVEDITCONTEXT* context, int secondary, tENVELOPESET* set);
