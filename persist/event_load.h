// The events of a big project's tracks made on a few loader threads while the loading thread walks
// the file: each track's event list is read ahead, straight from a view of the file, into events of
// no track yet; the loading thread adopts them when its walk reaches that list, in file order, and
// reads on itself from where the loader stopped (at the first event of a form it leaves to the
// readers). What the project ends up holding is what the readers alone would have made. The
// loaders may start before the media list is read: their takes then get their media when the
// loading thread reaches the tracks and publishes the pool's media.
#pragma once

#include "persist/event_facts.h"
#include "persist/persist_internal.h"
#include "framework/parallel.h"

#include <windows.h>

#include <stdint.h>
#include <memory>
#include <vector>

struct tEVENT;
struct tPROJECT;
struct tTRACK;
struct tMEDIAPOOLNODE;
struct tREADSTATE;
class CSegmentBuilds;
class CSharedViews;

// One track's event list, read ahead (a big one in pieces on several threads, joined when taken).
struct tLOADEDLIST {
    uint64_t begin = 0, end = 0;     // the list's data in the file
    uint64_t stop = 0;               // the first child left to the readers (end: none)
    std::vector<tEVENT*> events;     // in file order
    std::vector<std::pair<tMEDIAPOOLNODE*, int32_t>> uses;  // the takes of each media's pool entry
    int32_t takes = 0;
    uint64_t maxId = 0;              // the largest id (type bits off)
    bool named = false;              // an event has a name
    // The track its events go to, when it was made before the media were published; the loaders
    // then give each event the track (and the ruler mark) as they bind its take.
    tTRACK* track = nullptr;
    uint32_t ruler = 0;
    bool tracked = false;            // every event carries track, checked as its adoption checks
};

// A stretch of one list read on one thread: from the first event list at or after its start (the
// next one whose header fits) to the first at or after the next piece's start. A piece joins the
// one before only where that one ended: a header found inside some record's bytes instead ends the
// list's read ahead there, and the readers read on.
// A take made before the media were known: its event's place in the piece, where the event's list
// stands in the file, and its media id.
struct tPENDINGTAKE {
    uint32_t index;
    int32_t mediaId;
    uint64_t pos;
    bool videoProps;                 // the event's list held video properties
    int32_t take;                    // its number among the event's takes
};

// Apart on lines of their own: the threads reading neighbouring pieces write to them for every event.
struct alignas(64) tLOADEDPIECE {
    size_t list = 0;                 // its list in m_lists
    uint64_t from = 0, until = 0;    // the bytes it begins its search at, and where its next piece does
    uint64_t first = 0;              // its first event list (the list's end: none)
    bool whole = false;              // it ended at until (or the list's end), not at a list left to the readers
    LONG read = 0;                   // the events it read (before any bind)
    bool tracked = false;            // its events carry their list's track
    tLOADEDLIST made;                // its events, uses and marks; made.stop is where it ended
    std::vector<tPENDINGTAKE> pending;   // its takes still without media, in order
};

class CEventListLoader {
public:
    CEventListLoader();
    ~CEventListLoader();
    CEventListLoader(const CEventListLoader&) = delete;
    CEventListLoader& operator=(const CEventListLoader&) = delete;

    // Starts the loader threads over the event lists of the tracks list [begin, end) of the file (a
    // disk file's own handle, fileEnd its readable length): the first list of events of each track,
    // video events too when video is set. False, and nothing started, when the file cannot be
    // viewed, its lists are too small to gain or no thread starts. Without byId the takes wait for
    // Publish.
    bool Start(tPROJECT* project, HANDLE file, uint64_t fileEnd, const tMEDIABYID* byId, bool video, uint64_t begin,
               uint64_t end);
    // Start over the tracks list that is the first list of tracks among the top-level chunks in
    // [from, end), before the media are read; builds (when given) is started with the threads and
    // told of each list read whole, so that its helpers make the segment list's storage meanwhile.
    // opening: the media files helpers open meanwhile (for many files and few events a few
    // loaders start until the media are published).
    bool StartAhead(tPROJECT* project, HANDLE file, uint64_t fileEnd, bool video, uint64_t from, uint64_t end,
                    CSegmentBuilds* builds, int32_t opening = 0);
    // Before Start: the events' envelope lists are read too (their records are this module's).
    void ReadEnvelopes(bool on) { m_envelopes = on; }
    // Whether the loader reads the tracks list [begin, end).
    bool Reads(uint64_t begin, uint64_t end) const { return m_begin == begin && m_end == end; }
    // The media the takes made before them wait for (null: none, and those lists are left to the
    // readers). byId stays as it is until the loader is finished.
    void Publish(const tMEDIABYID* byId);
    // The track made of the track list [begin, end), before Publish: the events of its list are
    // given it as their takes are bound. False (nothing changes) once published.
    bool Announce(uint64_t begin, uint64_t end, tTRACK* track, bool onRuler);
    // The list whose data begins at begin, once its loader is done with it (null when it is not one
    // of the lists); meanwhile the calling thread reads lists no loader took yet. The caller takes
    // its events: adopted, or freed with Event_FreeLoaded.
    tLOADEDLIST* Take(uint64_t begin);
    // Stops the loader threads and adds to into the facts of every event they and Take made.
    void Finish(tEVENTFACTS* into);

    // The least bytes of event lists for which loader threads start and the bytes of a list each
    // piece of it takes (tests lower them), and the events adopted so far (tests read it).
    static uint64_t s_MinBytes;
    static uint64_t s_PieceBytes;
    // The bytes of the stretches of the file whose views the loader threads share (tests lower it).
    static uint64_t s_StretchBytes;
    static int32_t s_Adopted;
    // Tests: lists adopted with the track the loaders gave their events.
    static int32_t s_Given;
    // Tests: loaders started ahead of the media so far; and, when set, Publish waits until the
    // loader threads have read every piece (each take then waits for its media).
    static int32_t s_StartedAhead;
    static bool s_MediaLate;
    // Tests: the starts ahead asked for so far, started or not (each scans the file's heads).
    static int32_t s_AheadAsks;

private:
    static DWORD WINAPI ThreadMain(void* self);
    // Starts count more loaders (on a loader thread).
    void StartMore(LONG count);
    void Run();
    // Reads the next piece no thread took yet; false when there is none.
    bool ReadNext(tREADSTATE& state);
    void ReadPiece(tREADSTATE& state, tLOADEDPIECE& piece, const tMEDIABYID* byId);
    // The published media, or null before Publish.
    const tMEDIABYID* Published() const;
    // The pieces read before Publish, bound to their media once there are any (or the loader
    // quits) and marked done: every thread that binds takes the next in file order, so that the
    // lists come done one after another, as the loading thread takes them.
    void BindDeferred(bool wait);
    // Binds the next of them no thread took yet; false when there is none.
    bool BindNextDeferred(const tMEDIABYID* byId);
    void BindPiece(tLOADEDPIECE& piece, const tMEDIABYID& byId);
    // Gives the piece's event at index its list's track, as adopting it would; false, with the
    // events before it given none again, when it does not fit (then adopting checks them all).
    bool GiveTrack(tLOADEDPIECE& piece, size_t index, bool fits = true);
    void MarkDone(size_t piece);
    // The published media once there are, null when the loader quits first.
    const tMEDIABYID* WaitPublished();
    void Quit();
    // The list's pieces joined into it, on the thread that takes it.
    void JoinPieces(size_t list);

    tPROJECT* m_project = nullptr;
    bool m_video = false;
    bool m_envelopes = false;
    int32_t m_opening = 0;
    HANDLE m_mapping = nullptr;
    uint64_t m_fileEnd = 0;
    uint64_t m_begin = 0, m_end = 0;
    const tMEDIABYID* m_byId = nullptr;   // set once, under m_lock (read without it)
    tMEDIABYID m_noMedia;                          // published when there are none
    CONDITION_VARIABLE m_publishWake = CONDITION_VARIABLE_INIT;
    std::vector<tLOADEDLIST> m_lists;
    std::vector<tLOADEDPIECE> m_pieces;   // in file order
    std::vector<size_t> m_firstPiece;     // per list, and one past the last list
    std::vector<HANDLE> m_threads;        // the first loader's
    std::vector<HANDLE> m_moreThreads;    // those the loaders started (under m_lock)
    size_t m_planned = 0;                 // the loaders there are to be
    volatile LONG m_cascade = 0;          // started by the first loader before it reads
    volatile LONG m_later = 0;            // started by a loader once the media are published
    std::unique_ptr<CSharedViews> m_views;       // the loader threads' views of the file
    std::unique_ptr<tREADSTATE> m_callerState;   // the taking thread's, as it reads pieces too
    volatile LONG m_next = 0;        // the next piece a loader takes
    volatile LONG m_read = 0;        // pieces read (or passed over after a quit)
    CSegmentBuilds* m_builds = nullptr;
    std::unique_ptr<volatile LONG[]> m_piecesLeft;   // per list: its pieces not read yet
    volatile LONG m_quit = 0;
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_doneWake = CONDITION_VARIABLE_INIT;
    CHelperThreads m_helpers;
    std::vector<char> m_done;        // per piece, under m_lock
    std::vector<size_t> m_deferred;  // pieces read before Publish (under m_lock until then), then in order
    bool m_deferredSorted = false;   // under m_lock
    volatile LONG m_bindNext = 0;    // the next of m_deferred a thread binds
    std::vector<char> m_taken;       // per list: handed to the caller
    tEVENTFACTS m_facts;             // of the loader threads' events, each thread's added as it ends (under m_lock)
};
