// Event drags: one gesture that changes an event (and its group mates) by one time delta - an
// offset drag, trims with or without the media following, a slide, a roll or a stretch.
//
// Begin opens one edit transaction, every Update recomputes the whole change from the snapshots
// taken at Begin, and End commits or abandons it, so the gesture is one undo step and a cancel
// leaves the project as it was. User-interface thread only; the model setters lock.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <vector>

struct tPROJECT;
struct tEVENT;
struct tTRACKVIEW;

// Drag types; the view's mouse mode while the drag lasts.
enum : int {
    EVDRAG_OFFSET = 5,
    EVDRAG_TRIMSTART = 6,
    EVDRAG_TRIMEND = 7,
    EVDRAG_STRETCHSTART = 21,
    EVDRAG_STRETCHEND = 22,
    EVDRAG_OFFSETTRIMSTART = 25,
    EVDRAG_OFFSETTRIMEND = 26,
    EVDRAG_SLIDE = 27,
    EVDRAG_ROLL = 28,
};

// Drag flags.
enum : uint32_t {
    EVDRAGF_PREVIEW = 0x1,      // publish the edit-preview target (video events)
    EVDRAGF_CLEARPREVIEW = 0x2, // clear it at the end (and when Begin refuses)
    EVDRAGF_NOTECONTEXT = 0x4,  // note the edit context in the undo record at the end
    EVDRAGF_MARKDIRTY = 0x8,    // mark the transaction dirty at every step; ripple as one edit
    EVDRAGF_CONTINUE = 0x10,    // a keyboard step continuing the last one: extend the pending ripple
    EVDRAGF_QUANTIZE = 0x20,    // offset-drag deltas in whole frames
    EVDRAGF_NORIPPLE = 0x40,    // the event's position is locked: no post-edit ripple
};

// Event marks while dragged, and the track mark of every track that holds a dragged event.
enum : uint32_t { EVF_DRAGGED = 0x800000, EVF_DRAGMATE = 0x1000000, TRKF_EDITMARK = 0x100000 };
// The fade record's mark of an event under a stretch.
enum : uint32_t { FADEF_STRETCHING = 0x200 };

typedef int64_t (*PFNDRAGSNAP)(tTRACKVIEW* view, tEVENT* event, int64_t time);

// What an event was when the drag began.
struct tDRAGSNAPSHOT {
    tEVENT* event;
    int64_t start;        // offset drags: the active take's offset
    int64_t length;       // offset drags: the active take's length
    int64_t takeOffset;   // -1 without an active take
    int64_t fadeIn, fadeOut;
    double  rate;
    double  pitch;
    int32_t changeCount;
};

struct tEVENTDRAG {
    int64_t  minDelta;
    int64_t  maxDelta;
    int64_t  anchorOffset;
    int64_t  value;
    tEVENT*  predecessor;
    std::vector<tEVENT*>* members;   // group mates taking part, null when none
    int32_t  memberSplit;            // roll: members of the dragged event's group come first
    HWND     hwndView;
    tEVENT*  event;
    int32_t  eventIndex;
    int64_t  anchorTime;
    uint32_t flags;
    double   frameRate;
    int64_t  snapTolerance;
    PFNDRAGSNAP snapStartFn;
    PFNDRAGSNAP snapEndFn;
    tTRACKVIEW* view;
    std::vector<tDRAGSNAPSHOT>* snapshots;
};

bool    EventDrag_Begin(tPROJECT* project, tEVENTDRAG* drag, int type, int followGroup);
int64_t EventDrag_Update(tPROJECT* project, tEVENTDRAG* drag, int type, int64_t delta, int noSnap);
void    EventDrag_End(tPROJECT* project, tEVENTDRAG* drag, int type, int abandon);
int64_t EventDrag_Quantize(const tEVENTDRAG* drag, int64_t time);
// The undo text's edit kind of a drag type, 0 for an unknown type.
int32_t EventDrag_EditKind(int type);
// The snapshot Begin took of an event, or null.
const tDRAGSNAPSHOT* EventDrag_Snapshot(const tEVENTDRAG* drag, const tEVENT* event);
