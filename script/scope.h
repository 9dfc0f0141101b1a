// Project access scopes: one lives on the stack for one script operation. It binds the project that
// is current when it is made, finds the addressed object again by its identifier (scripts hold
// identifiers, never pointers), takes the project's exclusive lock when the operation is about to
// change something, and releases it when it goes.
#pragma once

struct tMEDIABIN;
struct tMEDIABINENTRY;

#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tEVENT;
struct tTAKE;
struct tMEDIA;
struct tMEDIAPOOL;
struct tMEDIASTREAM;

// Script-side event ids: an event's id without the type the model keeps in its top four bits, so
// that it fits the doubles scripts hold; the track's type puts it back.
uint64_t ScriptId_FromEvent(uint64_t eventId);
uint64_t ScriptId_ToEvent(uint64_t scriptId, int32_t trackType);

// Bringing the project's length and segments up to date after each event change costs a walk of the
// track's events, so a script adding thousands of events would take quadratic time. Between
// ScriptScope_DeferLength(true) and (false) (a script run) the tracks are only marked, and the length
// is brought up to date once: by ScriptScope_FlushLength, which reads of the length, saves, renders
// and the run's end call. Outside a deferral every change updates at once. Calls nest.
void ScriptScope_DeferLength(bool on);
NKRESULT ScriptScope_FlushLength();

class CScriptScope {
public:
    CScriptScope();
    // Takes the project's lock exclusively at once; the argument is not used (callers pass 1).
    explicit CScriptScope(int locked);
    virtual ~CScriptScope();
    CScriptScope(const CScriptScope&) = delete;
    CScriptScope& operator=(const CScriptScope&) = delete;

    virtual bool IsValid() const { return project != nullptr; }
    // 0x80004005 when not valid; takes the exclusive lock (callers call it at most once).
    NKRESULT Lock();
    // 0x80004005 when not valid, 1 when not locked, else releases.
    NKRESULT Unlock();
    // Releases a lock still held, then binds the project current now.
    void Rebind();

    tPROJECT* project = nullptr;
    bool locked = false;
};

class CTrackScope : public CScriptScope {
public:
    explicit CTrackScope(uint32_t trackId);
    bool IsValid() const override { return track != nullptr; }
    bool IsType(int32_t type) const;
    // Marks the track's content changed; with rebuild the project's length is brought up to date.
    virtual void MarkChanged(bool rebuild);
    // Finds the track again in the project current now; neither locks nor unlocks. 0 or 0x80004005.
    NKRESULT Refind(uint32_t trackId);

    tTRACK* track = nullptr;
};

class CEventScope : public CTrackScope {
public:
    // The id as scripts hold it (ScriptId_FromEvent) or the model's full id.
    CEventScope(uint32_t trackId, uint64_t eventId);
    bool IsValid() const override { return event != nullptr; }
    bool IsType(int32_t type) const;
    // The event's change bits, the track's marking with rebuild, and a video redraw.
    void MarkChanged(bool rebuild = true) override;
    NKRESULT Refind(uint32_t trackId, uint64_t eventId);
    // The normalize gain set anew from the active take's peaks (built first when needed, waiting for
    // the job); the switch stays as it is. *gain is 1 with the switch off.
    NKRESULT RecomputeNormalize(float* gain);

    tEVENT* event = nullptr;
};

class CTakeScope : public CEventScope {
public:
    // A negative index, or an event without a take list, names the active take.
    CTakeScope(uint32_t trackId, uint64_t eventId, int32_t takeIndex);
    bool IsValid() const override { return take != nullptr; }

    tTAKE* take = nullptr;
};

class CMediaScope : public CScriptScope {
public:
    explicit CMediaScope(int32_t mediaId);
    bool IsValid() const override { return media != nullptr; }
    // The media's streams of the type (0: all).
    int32_t CountStreams(int32_t type) const;
    NKRESULT Refind(int32_t mediaId);

    tMEDIAPOOL* pool = nullptr;
    tMEDIA* media = nullptr;
};

class CStreamScope : public CMediaScope {
public:
    CStreamScope(int32_t mediaId, int32_t streamId);
    bool IsValid() const override { return stream != nullptr; }
    void MarkChanged();
    // The stream's position among the media's streams of its type; -1 when not listed.
    int32_t TypeIndex() const;
    // A take range for a new take of the stream: offset 0 and the stream's length, or the still-image
    // length for a one-stream, one-frame video.
    NKRESULT GetNewTakeRange(tTAKE* range) const;

    tMEDIASTREAM* stream = nullptr;
};

// The id that names the video output bus, which has no strip.
constexpr int32_t SCRIPT_VIDEOBUS_ID = -2;

// Kinds of a bus scope.
enum : int32_t {
    SCRIPTBUS_NONE = 0,
    SCRIPTBUS_AUDIO = 2,
    SCRIPTBUS_VIDEO = 3,
};

struct tMIXERSTRIP;

// A bus: the video output bus (id -2, no strip) or a strip of the project's strip list, named by
// its kind and its index among the strips of that kind (StripId), which outlast a reload.
class CBusScope : public CScriptScope {
public:
    explicit CBusScope(int32_t busId);
    bool IsValid() const override { return kind == SCRIPTBUS_VIDEO || strip != nullptr; }
    bool IsKind(int32_t k) const { return kind == k; }
    void MarkChanged();
    NKRESULT Refind(int32_t busId);
    // The strip with that id, searched from index 1: the preview strip (index 0) never matches.
    static tMIXERSTRIP* FindStripById(tPROJECT* project, int32_t id);
    static int32_t StripId(const tMIXERSTRIP* strip);

    int32_t kind = SCRIPTBUS_NONE;
    tMIXERSTRIP* strip = nullptr;
};

// A media bin, found by its id in the tree below the project's root bin.
class CBinScope : public CScriptScope {
public:
    explicit CBinScope(int32_t binId);
    bool IsValid() const override { return bin != nullptr; }
    // Indexes in the bin's items: of an item, of the first child bin with an id, of the first entry
    // of a media; -1 when none.
    int32_t IndexOfItem(const void* item) const;
    int32_t IndexOfChildBin(int32_t binId) const;
    int32_t IndexOfEntry(int32_t mediaId) const;
    tMEDIABINENTRY* FindEntry(int32_t mediaId) const;
    // Media bins changed: the pending-change word and the project's change word hear of it.
    void MarkChanged();

    tMEDIABIN* bin = nullptr;
};
