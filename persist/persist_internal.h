// Inside of the persistence module: what the container and the record files share.
#pragma once

#include "persist/persist.h"

#include <stdint.h>
#include <string.h>
#include <unordered_map>

struct tMEDIAPOOLNODE;
struct tAUDIOPROPS;
struct tRECORDCARVER;

// Chunk ids compared as two words: the reader and the writer compare several for every chunk.
inline bool Persist_SameId(const GUID& a, const GUID& b)
{
    uint64_t x[2], y[2];
    memcpy(x, &a, sizeof x);
    memcpy(y, &b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

// The project pool's entries by media id, made once for a read and handed to the take reader.
typedef std::unordered_map<int32_t, tMEDIAPOOLNODE*> tMEDIABYID;
// The stand-in for the path's media that the pool's project was given before the read, when the
// file is still the one it stood for (at most once a path); false otherwise.
bool Persist_TakeSharedMedia(tMEDIAPOOL* pool, const wchar_t* path, tMEDIA** media);
// Whether the pool's project was given a stand-in for the path before the read (taken or not), or
// the program knew the file from an earlier read and it is still the same; onKnown is called once
// a known record is found, before the folder's listing tells whether it may stand for the file.
bool Persist_HasSharedMedia(tMEDIAPOOL* pool, const wchar_t* path, void (*onKnown)(void*) = nullptr,
                            void* context = nullptr);
// Whether the pool's project was given any stand-in before the read.
bool Persist_HasAnySharedMedia(tMEDIAPOOL* pool);
// Notes the id of the file a record of the pool's project just opened, from its folder's listing,
// so that a later read of a project may share the record.
void Persist_NoteFileIdentity(tMEDIAPOOL* pool, tMEDIA* media);

// What a helper thread did ahead for one media record of a list, before the read needs the pool:
// its file opened (Media_OpenDetached) and, when it is not there, looked for where the project
// moved and the file found there opened.
struct tMEDIAOPENED {
    NKRESULT hr = NK_S_OK;          // the open's
    tMEDIA* media = nullptr;        // not numbered yet; the read takes it
    bool left = false;              // not for a helper: the read opens the file itself
    NKRESULT found = NK_S_OK;       // Media_RetargetPath's, after NK_E_NOTFOUND
    wchar_t moved[MEDIA_PATH_CHARS] = {};
    bool movedOpened = false;       // the moved file opened too (else the read opens it)
    NKRESULT movedHr = NK_S_OK;
    tMEDIA* movedMedia = nullptr;
};

// The reading thread's side: what was opened ahead for the record it reads (null: nothing), and
// a call before it opens a file itself (so that nothing else has that file open meanwhile).
struct tMEDIAREADAHEAD {
    tMEDIAOPENED* opened;
    void (*pfnBeforeOpen)(void* context, const wchar_t* path);
    void* context;
};

// The path a media record's bytes (or their start) hold, MEDIA_PATH_CHARS at most; false where
// Media_Read would fail on its fixed part and texts, or they go beyond size.
bool Media_ReadRecordPath(const uint8_t* bytes, uint32_t size, wchar_t* path);
// Opens the path ahead on any thread; the moved file only when mayOpenMoved says so.
void Media_OpenAhead(const wchar_t* path, const wchar_t* projectPath, bool (*mayOpenMoved)(void*, const wchar_t*),
                     void* context, tMEDIAOPENED* out);
// Destroys what the read did not take (on the pool's thread).
void Media_FreeOpened(tMEDIAOPENED* opened);
// Media_Read with what was opened ahead for the record.
NKRESULT Media_ReadAhead(IStream* stream, tMEDIAPOOL* pool, tMEDIA** out, const wchar_t* projectPath,
                         const wchar_t* newToOld, const wchar_t* oldToNew, int applyAll, int proxyState,
                         const tMEDIAREADAHEAD* ahead);

// Fences the stream to [base, base + length) when the handle stands at position (~0: not known);
// small windows are read at once.
NKRESULT FileStream_SetWindowAt(CFileHandleStream* stream, uint64_t base, uint64_t length, uint64_t position);

// Turns the window off without moving the handle (the caller positions it next).
void FileStream_EndWindow(CFileHandleStream* stream);
// The handle the stream reads and writes (a plain handle or a buffered file).
HANDLE FileStream_GetHandle(CFileHandleStream* stream);
// The file-handle stream behind an IStream, or null when it is another kind of stream.
CFileHandleStream* FileStream_FromIStream(IStream* stream);

// Whether the event list's most common records (the event, the file form of a take, the audio
// properties) are read by this module's own readers, which can read them from their bytes in memory.
bool Persist_ReadsEventRecordsInPlace();
// One of those records from the chunk's data bytes, as its reader would from the chunk's stream.
NKRESULT Persist_ReadEventRecordInPlace(const GUID& chunkId, const uint8_t* bytes, uint32_t size, tPROJIOARGS* args);

// The records of one event list that a loader thread reads: the event's, at most one take's and
// the audio properties' (each a chunk's data bytes).
// The most takes, and envelopes in an event's envelope list, a loader thread makes of an event.
constexpr int32_t kLoadedTakes = 4;
constexpr int32_t kLoadedEnvelopes = 4;
struct tLOADEDPARTS {
    const uint8_t* event;
    uint32_t eventSize;
    const uint8_t* take[kLoadedTakes];   // in file order
    uint32_t takeSize[kLoadedTakes];
    int32_t takeCount;
    const uint8_t* props[4];
    uint32_t propsSize[4];
    int32_t propsCount;
    const uint8_t* videoProps;   // a video event's properties record (its event is a video one)
    uint32_t videoPropsSize;
    // The event's envelope list: its set's record first, then its envelopes (empty chunks left out).
    bool envelopeList;
    const uint8_t* envelopeSet;
    uint32_t envelopeSetSize;
    const uint8_t* envelope[kLoadedEnvelopes];
    uint32_t envelopeSize[kLoadedEnvelopes];
    int32_t envelopeCount;
};
// The takes of an event a loader made: each one's pool entry (null while it waits for its media)
// and media id.
struct tLOADEDTAKES {
    int32_t count;
    tMEDIAPOOLNODE* node[kLoadedTakes];
    int32_t mediaId[kLoadedTakes];
    bool pending;                // a take waits for its media
};
// Makes the event of those records (Event_CreateLoaded), as their readers make it, with the pool
// entries of its takes' media. NK_S_FALSE, and nothing made, for a list the loading thread reads
// itself: another form of record, an id drawn in file order, a take those readers would report,
// or one that needs the track. Without byId (the media list is still being read) the takes are
// made without their media: takes->pending is set and Persist_BindLoadedEvent gives each its media.
NKRESULT Persist_BuildLoadedEvent(tPROJECT* project, tRECORDCARVER* carver, const tLOADEDPARTS& parts,
                                  const tMEDIABYID* byId, tEVENT** out, tLOADEDTAKES* takes);
// Gives the event's take number take, made pending its media (videoProps: its list held video
// properties), what the build would have, with the media's pool entry; NK_S_FALSE, and nothing
// changed, where the build would have refused it.
NKRESULT Persist_BindLoadedEvent(tPROJECT* project, tEVENT* e, int32_t take, int32_t mediaId, bool videoProps,
                                 const tMEDIABYID& byId, tMEDIAPOOLNODE** node);
// Whether envelope sets and envelopes are read by this module's own readers.
bool Persist_ReadsEnvelopesAsBuilt();

// Whether the video properties are read by this module's own reader (which can read a record
// without transitions from its bytes).
bool Persist_ReadsVideoPropsInPlace();

// Whether those records are written by this module's own writers too, which can write them into
// memory (a save's image) without a stream.
bool Persist_WritesEventRecordsInPlace();
// Whether envelopes and their sets are written by this module's own writers, which only read them.
bool Persist_WritesEnvelopesAsBuilt();
enum : int32_t { EVREC_EVENT = 1, EVREC_TAKE, EVREC_AUDIOPROPS };
// The chunk body size of one of them (EVREC_*: a tEVENT, a tTAKE, a tAUDIOEVENTPROPS), or 0 when it
// has none to write this way (its stream writer then says why).
uint32_t Persist_EventRecordBodySize(int32_t what, const void* object);
// Writes that body, exactly the bytes its stream writer writes, into at (its size from above).
void Persist_WriteEventRecordInPlace(int32_t what, const void* object, uint8_t* at);

// A bus list read with another device than the preferred one routes to the default ports.
void BusList_ResetDeviceRouting(tAUDIOPROPS* props);
// The legacy layout's device always becomes the preferred one, with the default ports and buses
// that fed a port feeding the default master port.
void BusList_ResetLegacyDeviceRouting(tAUDIOPROPS* props);
// What a walk of a legacy bus list carries from one strip record to the next.
struct tBUSLEGACYWALK {
    uint32_t nCount;
    bool     bDeviceChanged;
    bool     bDroppedGraph;
};

// Adds a detail line for the next error box (the kernel's collected details).
void Persist_AddDetail(NKRESULT code, const wchar_t* text);

// A GUID in registry text form ("{...}") into a buffer of at least 39 characters.
void Persist_GuidText(const GUID* id, wchar_t* text);

// Undo images of a track (its whole list) and of an event (its list with takes, envelopes and
// properties), in the project file's form, at the position of a (memory) file.
NKRESULT ProjectFile_WriteTrackImage(HANDLE file, tPROJECT* project, tTRACK* track);
NKRESULT ProjectFile_WriteEventImage(HANDLE file, tPROJECT* project, tEVENT* event);
// Reads the track lists of [0, size) of the file as new tracks from index on (-1: at the end).
NKRESULT ProjectFile_ReadTrackImage(HANDLE file, tPROJECT* project, uint64_t size, int32_t index);
// Reads the event lists of [0, size) into the track, each at its sorted place; *count of them.
NKRESULT ProjectFile_ReadEventImages(HANDLE file, tPROJECT* project, tTRACK* track, uint64_t size, int32_t* count);
