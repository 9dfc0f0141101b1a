// Envelope points as the main timeline names them in tooltips, and envelope targets: an envelope's
// owner kept by description (kind and index or id, never a pointer) so that it survives undo and
// redo, resolved to its envelope set each time it is needed.
//
// Threading: user-interface thread.
#pragma once

#include <stdint.h>

struct tTRACKVIEW;
struct tENVELOPE;
struct tENVELOPESET;
struct tNKENVELOPE_PT;

// Flags of a point's description: the envelope shows as volume or as pan.
enum : uint32_t { ENVPT_ASVOLUME = 0x40, ENVPT_ASPAN = 0x80 };

struct tENVPOINTINFO {
    const tENVELOPE*      envelope;
    int32_t               kind;      // ENVKIND_*
    uint32_t              flags;     // ENVPT_*
    const tNKENVELOPE_PT* point;
};

// "<name> at <time> is <value>", or the bare name without a time context (null view); the time in
// the view's format. The text's length.
int TrackView_EnvelopePointText(wchar_t* buffer, int size, tTRACKVIEW* timeContext, const tENVPOINTINFO* info);

struct tENVTARGET {
    int32_t  valid;
    int32_t  kind;          // OBJKIND_STRIPSTATE, OBJKIND_TRACK, OBJKIND_EVENT or OBJKIND_VIDEOOUTPUT
    int32_t  index;         // a track's index, 0 for the video output
    int32_t  bus[2];        // a strip's kind and index
    uint64_t eventId;
};

// Fills the target from an envelope owner (a record whose first word is its kind; null clears it).
void          EnvelopeTarget_Describe(const void* owner, tENVTARGET* target);
// The owner's envelope set in the current project, or null (an unknown kind clears valid).
tENVELOPESET* EnvelopeTarget_Resolve(tENVTARGET* target);
