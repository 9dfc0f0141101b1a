// Project files and the stream forms of model objects: the ".tov" container, the object
// dispatch by kind, the file-handle stream and the small stream helpers every form uses.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <stdint.h>

#include "include/project.h"
#include "result.h"

struct tTRACK;
struct tEVENT;

#define NK_E_VERSION ((NKRESULT)0x8004E016)   // project version not supported
#define NK_S_FEATURESDROPPED ((NKRESULT)0x0004E010)
#define NK_S_PRESETLOST ((NKRESULT)0x0004E009)   // a plug-in preset could not be restored

// Host context kinds of the video effect chains the project file holds; a video plug-in's chunk
// reader gets its chain's kind as the index (and the chain's slot as the extra).
enum : int32_t {
    VFXHOST_EVENT = 1,
    VFXHOST_TRACK = 2,
    VFXHOST_MASK = 3,
    VFXHOST_OUTPUT = 4,
    VFXHOST_COMPOSITOR = 9,
    VFXHOST_PARENTCOMPOSITOR = 11,
};

// ---- jobs -----------------------------------------------------------------------------------

// What the project file reader and writer need of the background job that runs them.
struct tPROJFILEJOB {
    volatile LONG* pFlags;                         // bit 0: the user asked to cancel
    void (*pfnSetProgress)(void* context, int32_t percent);
    void* pContext;
    int32_t bMissingMedia;                         // set by the reader when media are missing
    int32_t nLastProgress;
    uint32_t dwEventsRead;                         // set by the reader: PROJREAD_* of every event it made
    // Set by the caller: the read of a big project cuts the tracks' segment lists as their events
    // come in, as the first look at the project would cut them (PROJREAD_SEGMENTSBUILT tells).
    int32_t bBuildSegments;
};

// What a read found of all the events it made, so that the passes after it can be left out.
enum : uint32_t {
    PROJREAD_IDSOWN = 1,           // each id number is one event's, and a search by the id finds it
    PROJREAD_UNCOUNTED = 2,        // no event has a membership count
    PROJREAD_STRETCHCURRENT = 4,   // every event's stretch is of the current format
    PROJREAD_NOSELECTION = 8,      // no event is selected
    PROJREAD_NOEDITMARKS = 16,     // no event or fade carries edit marks
    PROJREAD_NOGROUPMATES = 32,    // no event is marked as a group mate
    PROJREAD_NOEVENTENVELOPES = 64,   // no event has an envelope set, and none is a video event
    PROJREAD_SEGMENTSBUILT = 128,  // each track's segment list is cut (TrackSegments_Build with reset)
};

// ---- the file-handle stream -----------------------------------------------------------------

// An IStream over a Win32 file handle or a kernel buffered file (not owned), which can be fenced
// to one chunk of the file.
struct CFileHandleStream;

// Constructs the stream in a caller's block of at least FileStream_Size() bytes (or, with a null
// block, in a new one the stream frees itself when its count drops to 0).
CFileHandleStream* FileStream_Construct(void* memory);
size_t FileStream_Size();
NKRESULT FileStream_SetHandle(CFileHandleStream* stream, HANDLE file);
NKRESULT FileStream_SetWindow(CFileHandleStream* stream, int windowOn, int floorOn, uint64_t base, uint64_t length);
void FileStream_Destruct(CFileHandleStream* stream);
IStream* FileStream_AsIStream(CFileHandleStream* stream);

// ---- stream helpers -------------------------------------------------------------------------

uint32_t Stream_PeekDword(IStream* stream);
NKRESULT Stream_WriteWideString(const wchar_t* text, IStream* stream, uint32_t size);
NKRESULT Stream_ReadWideStringField(uint32_t size, IStream* stream, wchar_t* field);
NKRESULT Stream_ReadWString(IStream* stream, wchar_t* buffer, uint32_t capacity, uint32_t size);
NKRESULT Stream_CreateOnHGlobal(IStream** stream);
void Stream_Release(IStream* stream);
NKRESULT Stream_AddPosition(IStream* stream, uint64_t* counter);
NKRESULT Stream_ReportMissingPlugIn(const GUID* clsid, uint32_t labelId);
// Reads exactly bytes; 0x8004E008 for a short read.
NKRESULT Stream_ReadExact(IStream* stream, void* buffer, uint32_t bytes);
NKRESULT Stream_WriteExact(IStream* stream, const void* buffer, uint32_t bytes);
// Steps over bytes; 0x8004E008 when fewer are left (nothing is moved).
NKRESULT Stream_Skip(IStream* stream, uint64_t bytes);
// Whether count items of itemSize bytes fit in what is left of the stream (its window, when it is
// fenced to a chunk); 0x8004E008 when they do not. Called before anything is allocated for them.
NKRESULT Stream_CheckLeft(IStream* stream, uint64_t count, uint64_t itemSize);
// What is left of the stream (its window, when it is fenced to a chunk).
NKRESULT Stream_GetLeft(IStream* stream, uint64_t* left);
// Byte size of a text as the forms store it: 2 x (length + 1), or 0 for none.
uint32_t Stream_TextSize(const wchar_t* text);

// A growable in-memory IStream (the chunk bodies are made in one before they are written).
IStream* ByteStream_Create();
// The bytes written so far; valid until the next write.
const uint8_t* ByteStream_Data(IStream* stream, uint32_t* size);
void ByteStream_Reset(IStream* stream);
// A read-only IStream over caller memory (kept alive by the caller).
IStream* ByteStream_CreateReader(const void* data, uint32_t size);

// ---- object stream records ------------------------------------------------------------------

// What a reader gets: the project, the owner (an object whose first word is its kind, or for
// kind 32 a pointer to an int), the index to insert at, and what the reader hands back.
struct tPROJIOARGS {
    tPROJECT* pProject;
    void* pOwner;
    int32_t nIndex;
    void* pOut;          // the object read (a new track, event ...)
    int32_t nOutValue;   // kind 37: the active take index
    int32_t nSerial;     // kind 16: the take's position among the event's take chunks
    void* pExtra;
};

typedef NKRESULT (*PFNPROJIOWRITE)(void* object, void* extra, IStream* stream, int deep);
typedef NKRESULT (*PFNPROJIOREAD)(IStream* stream, int deep, tPROJIOARGS* args);

// Owner rules of a kind's reader.
enum : int32_t {
    PROJIO_OWNER_NONE = 0,      // no owner needed
    PROJIO_OWNER_TRACK = 1,
    PROJIO_OWNER_EVENT = 2,
    PROJIO_OWNER_TRACKOREVENT = 3,
    PROJIO_OWNER_ENVSET = 4,    // a track, an event or an envelope set
    PROJIO_OWNER_ANY = 5,       // required, any kind
};

// Plugs in the writer and reader of a kind (one per kind; a later call replaces the former).
void ProjIo_RegisterKind(int32_t kind, PFNPROJIOWRITE writer, PFNPROJIOREAD reader, int32_t ownerRule);
int ProjIo_HasKind(int32_t kind);
// What is plugged in for a kind (null functions when nothing is).
void ProjIo_GetKind(int32_t kind, PFNPROJIOWRITE* writer, PFNPROJIOREAD* reader, int32_t* ownerRule);

NKRESULT ProjIo_WriteObject(void* object, int32_t kind, void* extra, IStream* stream, int deep, uint64_t* written);
// Adds the bytes the reader consumed to *read (left as it was when nothing could be read); the
// writer above sets *written instead.
NKRESULT ProjIo_ReadObject(int32_t kind, tPROJECT* project, void* owner, int32_t index, IStream* stream, int deep,
                           uint64_t* read);
// The same with the caller's argument record (to get the object read back).
NKRESULT ProjIo_ReadObjectEx(int32_t kind, tPROJIOARGS* args, IStream* stream, int deep, uint64_t* read);

// ---- the project file -----------------------------------------------------------------------

NKRESULT ProjectFile_Write(HANDLE file, IStream* stream, tPROJECT* project, int32_t mode, tPROJFILEJOB* job);
NKRESULT ProjectFile_Read(HANDLE file, IStream* stream, tPROJECT* project, tPROJFILEJOB* job, int32_t* trackLimit,
                          uint32_t* version);
NKRESULT ProjectFile_WriteChunk(HANDLE file, IStream* stream, const GUID* chunkId, void* object, void* extra);
NKRESULT ProjectFile_ReadChunk(HANDLE file, IStream* stream, uint64_t* size, const GUID* chunkId, tPROJIOARGS* args);
// The names of what a project read held but could not keep (PRJUNKEPT_* bits), comma separated.
void ProjectFile_DescribeUnkept(uint32_t what, wchar_t* text, int capacity);
BOOL ProjectFile_CheckFileId(HANDLE file, uint64_t* size, int32_t* foreign);
int ProjectFile_IsOlderOrForeign(HANDLE file);

// Chunk ids whose bodies are not an object of the dispatch (the take's file form, a video
// plug-in, track motion, bus records, bin items ...) plug in here.
typedef NKRESULT (*PFNCHUNKWRITE)(void* object, void* extra, IStream* stream);
typedef NKRESULT (*PFNCHUNKREAD)(IStream* stream, tPROJIOARGS* args);
// A writer and reader both null take the id out again (an object kind behind it is then used).
void ProjectFile_RegisterChunk(const GUID* chunkId, PFNCHUNKWRITE writer, PFNCHUNKREAD reader);
void ProjectFile_GetChunk(const GUID* chunkId, PFNCHUNKWRITE* writer, PFNCHUNKREAD* reader);

// ---- media records --------------------------------------------------------------------------

NKRESULT Media_Persist(tMEDIA* media, IStream* stream, const wchar_t* replacementPath);
// Looks for a media file that is not where its path says: beside the project file, then in
// extraFolder; the path found replaces path. 0 when found (or there), 0x4E003 when not.
NKRESULT Media_RetargetPath(wchar_t* path, const wchar_t* projectPath, const wchar_t* newToOld,
                            const wchar_t* oldToNew, const wchar_t* extraFolder);
NKRESULT Media_Read(IStream* stream, tMEDIAPOOL* pool, tMEDIA** media, const wchar_t* projectPath,
                    const wchar_t* newToOld, const wchar_t* oldToNew, int applyAll, int proxyState);

// ---- opening and saving ----

// Reads a project file into a new project (not current; *out null on failure, when nothing of it
// is kept). Success codes tell what the file held: 0x4E010 content this build drops on saving,
// 0x4E002 missing media.
NKRESULT Project_ReadFile(const wchar_t* path, tPROJECT** out, uint32_t* version);
// Writes the project beside path and puts it in path's place only once it is whole; the project
// then has that path, is not modified and holds nothing a save drops.
NKRESULT Project_WriteFile(tPROJECT* project, const wchar_t* path);

// The steps of the two above, for the open and save jobs (which run the reading and writing on the
// job worker):
// A new project made ready to be read into: without the tracks and summary items it was made with.
void Project_PrepareForRead(tPROJECT* project);
// On the user-interface thread, before a read that Project_SettleMediaPools ends: the application
// pool's media the read may stand in for instead of opening their files again (held meanwhile).
void Project_ShareAppMedia(tPROJECT* project);
// Reads the file into a prepared project under its exclusive lock (the calling thread owns the
// project); the project takes the path. 0x8004E007 when the file cannot be opened.
NKRESULT Project_ReadInto(tPROJECT* project, const wchar_t* path, tPROJFILEJOB* job, int32_t* trackLimit,
                          uint32_t* version);
// A project just read is not modified.
void Project_MarkRead(tPROJECT* project);
// What a save does with the old file before the new one takes its name: pfnKeep (when set) runs on
// a helper thread while the new file is made and is waited for before the swap; pfnUndo runs when
// the save fails after it was asked for. The new file's ".saving" is made by the writing thread and
// noted by a helper as its writing begins; hNoted, when set, is set once the note is made (or
// cannot be). With pNewNote set, a save that succeeds leaves the note of its ".saving" there for
// the caller to take back (the file has its final name by then) rather than take it back itself.
struct tSAVEKEEP {
    void (*pfnKeep)(void* context);
    void (*pfnUndo)(void* context);
    void* pContext;
    HANDLE hNoted;
    HANDLE* pNewNote;
};
// Writes the project (under its path as it stands) to "<path>.saving" and replaces path with it
// only once it is whole and flushed; on failure nothing is left beside and path is as it was.
NKRESULT Project_WriteFileBeside(tPROJECT* project, const wchar_t* path, tPROJFILEJOB* job,
                                 const tSAVEKEEP* keep = nullptr);
// A project just saved: not modified, nothing left that a save drops.
void Project_MarkSaved(tPROJECT* project);
// Gives the project its former path and untitled state back (a save that failed).
void Project_RestorePathName(tPROJECT* project, const wchar_t* path, int32_t untitled);
// Under the project's exclusive lock, for a project just read: each media whose path the
// application pool holds in another record takes that record (with the stream settings the
// project stored; 0x80004005 when the stream counts differ), then every media of the project joins
// the application pool. One record per path afterwards.
// A media of the application pool whose file is still the one it read (same file, size and
// last-write time) is not opened again by the read: it takes a closed copy made on this thread
// before the read, and settling gives the project the application's record itself.
NKRESULT Project_SettleMediaPools(tPROJECT* project);
// The recorded-files and prerendered-files folders: one in which a file cannot be made, opened and
// deleted becomes the program's folder, or else the system's temporary folder.
void Project_CheckFolders(tPROJECT* project);
// A project read from a file of version 0x40000 or older: a compositing parent's settings, motion
// and compositing chain move to its parent slots, its mask generators join its effects.
NKRESULT Project_UpgradeVideoTracks(tPROJECT* project);

// Registers the records built so far (done on first use of the dispatch; safe to call again).
void Persist_RegisterRecords();

// ---- services the shell's frame and dispatcher call ----------------------------------------

// 0 when the user cancelled, else nonzero (nothing to save, saved, or not saved by choice).
int      Project_QuerySaveChanges(int ask, int reserved);
// File New (with the "New Project" sheet when asked) and File Close: a new, empty project becomes
// current. 0; 1 when the sheet was cancelled; 0x8004E00C when a running job was kept; 0x8007000E.
NKRESULT NewProject(int withDialog);
NKRESULT UndoHistory_OnCommand(int id, int kind);
void     UpdateUndoMenu(HMENU popup);
// The Project Properties sheet opened on a page (0 video, 1 audio, 2 ruler, 3 summary); 1 when
// something was applied (one undo step), else 0.
NKRESULT ProjectProps_Show(HWND owner, int page, void* reserved, tPROJECT* project);
