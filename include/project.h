// The project document: the record every subsystem reads, its lock state and its change bits.
#pragma once

#include <windows.h>
#include <stdint.h>

// Kind code at the start of every model record (persistence, clipboard and undo read it).
enum EOBJECTKIND : int32_t {
    OBJKIND_PROJECTSETTINGS = 1,
    OBJKIND_AUDIOPROPS      = 2,
    OBJKIND_ROUTING3        = 3,
    OBJKIND_STRIPSTATE      = 5,
    OBJKIND_FXGRAPH         = 6,
    OBJKIND_PLUGINSTATE     = 7,
    OBJKIND_MEDIA           = 8,
    OBJKIND_MEDIASTREAM     = 9,
    OBJKIND_MARKER          = 10,
    OBJKIND_TAKE            = 16,
    OBJKIND_TRACK           = 32,
    OBJKIND_AUDIOTRACKBLOCK = 33,
    OBJKIND_VIDEOTRACKBLOCK = 34,
    OBJKIND_TRACKBLOCK4     = 35,
    OBJKIND_TRACKBLOCK5     = 36,
    OBJKIND_EVENT           = 37,
    OBJKIND_AUDIOEVENTPROPS = 38,
    OBJKIND_VIDEOEVENTPROPS = 39,
    OBJKIND_EVENTPROPS4     = 40,
    OBJKIND_EVENTPROPS5     = 41,
    OBJKIND_EVENTGROUP      = 42,
    OBJKIND_AUDIOFXSTATE    = 43,
    OBJKIND_ENVELOPE        = 64,
    OBJKIND_ENVELOPESET     = 65,
    OBJKIND_MOTION          = 66,
    OBJKIND_VIDEOFXCHAIN    = 67,
    OBJKIND_VIDEOFXCHAIN2   = 68,
    OBJKIND_SUMMARY         = 69,
    OBJKIND_PRERENDERFILE   = 70,
    OBJKIND_ROUTING71       = 71,
    OBJKIND_RIPPLESTATE     = 72,
    OBJKIND_VIDEOOUTPUT     = 73,
    OBJKIND_PANCROP         = 74,
};

// Bits the model ORs into the word a project's change pointer designates.
enum : uint32_t {
    PRJCHG_FADECURVES     = 0x2,        // an event's fade curves changed
    PRJCHG_EVENTLIST      = 0x4,        // an event was created, deleted or split
    PRJCHG_EVENT          = 0x8,        // name, fades, takes, trims, active take
    PRJCHG_EVENTORDER     = 0x20,       // the order of a track's event list changed
    PRJCHG_EVENTSWITCHES  = 0x40,       // takes, switches, stretch, normalize, track phase
    PRJCHG_EVENTMOVED     = 0x80,       // an event moved in time or changed its extent
    PRJCHG_RESAMPLE       = 0x2000,     // the resample-quality setting changed
    PRJCHG_SOLOMUTE       = 0x4000,
    PRJCHG_REMOVEDTRACKS  = 0x8000,
    PRJCHG_TRACKCONTENT   = 0x10000,    // tracks flagged TRKF_CONTENTCHANGED need a rebuild
    PRJCHG_VIDEOTRACK     = 0x20000,    // a video track's switches or colours
    PRJCHG_VIDEOCTX       = 0x40000,
    PRJCHG_RULEREVENT     = 0x80000,
    PRJCHG_LENGTH         = 0x200000,
    PRJCHG_TRACKLIST      = 0x400000,   // the track list or its numbering
    PRJCHG_TRACKFLAGS     = 0x800000,
    PRJCHG_TRACKNAME      = 0x1000000,
    PRJCHG_VIDEOQUALITY   = 0x2000000,
};

// Bits the model ORs into the application's general change word.
enum : uint32_t {
    GENCHG_DIRTY          = 0x208,      // title and status refresh
    GENCHG_TAKEMEDIA      = 0x40,       // a take's media was replaced
    GENCHG_TRACKSELECTION = 0x1000,
};

#define PROJECT_LOCK_READERS 16

// One reading thread of a project.
struct tPROJECTREADER {
    DWORD   dwThread;   // 0 = free
    int32_t nCount;     // recursion depth
};

// The project's reader/writer lock, embedded in the project record.
struct tPROJECTLOCK {
    DWORD            dwOwnerThread;     // exempt from shared locking
    int32_t          nTries;            // back-off passes before a stall is reported
    int32_t          nWaitMs;           // back-off sleep
    CRITICAL_SECTION csReaders;         // guards the reader slots
    volatile LONG    nSharedCount;      // readers inside or trying to enter
    tPROJECTREADER   aReaders[PROJECT_LOCK_READERS];
    volatile LONG    dwWriterThread;    // the writing thread, 0 when none
    volatile LONG    nWriterCount;      // exclusive acquisitions not yet released
};
