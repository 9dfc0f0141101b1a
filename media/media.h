// Operations of the media model: pools, media records, streams and "META:\" paths.
#pragma once

#include "include/media.h"

#include <objidl.h>
#include <stdint.h>

struct INkFileIOManager;
struct INkMetadata;
struct tTAKE;

// ---- Media pools ----------------------------------------------------------------------------

tMEDIAPOOL* MediaPool_GetAppPool();
void MediaPool_CloseAppPool();
NKRESULT MediaPool_InitForProject(tMEDIAPOOL* pool, tPROJECT* project);
NKRESULT MediaPool_InitTree(tMEDIAPOOL* pool);
void MediaPool_Construct(tMEDIAPOOL* pool);
void MediaPool_Destruct(tMEDIAPOOL* pool);
void MediaPool_Destroy(tMEDIAPOOL* pool, int freeRecord);

tMEDIAPOOLNODE* MediaPool_FindNode(const tMEDIAPOOL* pool, const wchar_t* path);
NKRESULT MediaPool_FindPath(const tMEDIAPOOL* pool, const wchar_t* path, tMEDIAPOOLNODE** node);
NKRESULT MediaPool_Find(const tMEDIAPOOL* pool, const wchar_t* path, tMEDIA** media);
tMEDIAPOOLNODE* MediaPool_First(const tMEDIAPOOL* pool);
tMEDIAPOOLNODE* MediaPool_Begin(const tMEDIAPOOL* pool);
tMEDIAPOOLNODE* MediaPool_End(const tMEDIAPOOL* pool);
tMEDIAPOOLNODE* MediaPool_EndNode(const tMEDIAPOOL* pool);
tMEDIAPOOLNODE* MediaPoolIter_Next(const tMEDIAPOOL* pool, tMEDIAPOOLNODE* node);
void MediaPoolIter_Advance(const tMEDIAPOOL* pool, tMEDIAPOOLNODE** node);
int32_t MediaPool_GetUseCount(const tMEDIAPOOL* pool, const tMEDIA* media);
int32_t MediaPoolNode_GetUseCount(const tMEDIAPOOLNODE* node);
NKRESULT MediaPool_FindById(const tMEDIAPOOL* pool, int32_t mediaId, tMEDIA** media);
typedef int (*PFNMEDIAPOOLFIND)(tMEDIA* media, void* data);
NKRESULT MediaPool_FindIf(const tMEDIAPOOL* pool, PFNMEDIAPOOLFIND callback, void* data, tMEDIA** media);
NKRESULT MediaPool_FindSubclip(const tMEDIAPOOL* pool, const wchar_t* parentPath, int64_t start, int64_t length,
                               int64_t tolerance, int32_t reversed, tMEDIA** media, uint32_t flags);
NKRESULT MediaPool_ListSubclips(const tMEDIAPOOL* pool, tNKLIST* list, const wchar_t* parentPath, int unique);
int MediaPool_ForEachSubclip(const tMEDIAPOOL* pool, const wchar_t* parentPath, PFNMEDIAPOOLFIND callback,
                             void* data);
// Every subclip of the pool made from the media shows other content now (MEDIAF_CONTENTCHANGED).
void MediaPool_MarkSubclipsChanged(tMEDIAPOOL* pool, const tMEDIA* media);
NKRESULT MediaPool_FindFirstWithPrefix(const tMEDIAPOOL* pool, const wchar_t* prefix, tMEDIAPOOLNODE** node);

NKRESULT MediaPool_Insert(tMEDIAPOOL* pool, tMEDIA* media);
NKRESULT MediaPool_InsertAll(tMEDIAPOOL* pool, const tMEDIAPOOL* other);
NKRESULT MediaPool_FindOrOpen(tMEDIAPOOL* pool, const wchar_t* path, tMEDIA** media, uint32_t flags,
                              int32_t* added);

int32_t MediaPool_AddRef(tMEDIAPOOL* pool, tMEDIA* media, int withParent);
int32_t MediaPool_AddRefNode(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node, int withParent);
// MediaPool_AddRefNode count times over (a reader counts each media's uses once, not once a take).
int32_t MediaPool_AddRefNodeBy(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node, int32_t count, int withParent);
NKRESULT MediaPool_Release(tMEDIAPOOL* pool, tMEDIA* media, int erase, int32_t* count, int withParent);
NKRESULT MediaPool_ReleaseByPath(tMEDIAPOOL* pool, const wchar_t* path, int erase, int32_t* count, int withParent);
NKRESULT MediaPool_ReleaseNode(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node, int erase, int32_t* count, int withParent);
// MediaPool_ReleaseNode uses times over, at once (NK_E_FAIL, nothing released, when the node holds fewer).
NKRESULT MediaPool_ReleaseNodeBy(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node, int32_t uses, int erase, int32_t* count,
                                 int withParent);
NKRESULT MediaPool_EraseNode(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node);
NKRESULT MediaPool_EraseByPath(tMEDIAPOOL* pool, const wchar_t* path);
NKRESULT MediaPool_RemoveUnused(tMEDIAPOOL* pool);

NKRESULT MediaPool_ReopenOffline(tMEDIAPOOL* pool);
NKRESULT MediaPool_CloseAllFiles(tMEDIAPOOL* pool);
void MediaPool_ClearChangeMarks(tMEDIAPOOL* pool);
void MediaPool_InvalidateGenerated(tMEDIAPOOL* pool);
void MediaPool_FreeStreamRanges(tMEDIAPOOL* pool);
int AppPool_AllUnused();

// ---- Media records --------------------------------------------------------------------------

tMEDIA* Media_Construct();
NKRESULT Media_Open(const wchar_t* path, tMEDIA** media, tMEDIAPOOL* pool);
// As Media_Open, for a project's read: whether the file could be written is left unasked (the
// question is an exclusive open and close of each file, a project's read opens thousands, and
// nothing it does needs the answer).
NKRESULT Media_OpenForRead(const wchar_t* path, tMEDIA** media, tMEDIAPOOL* pool);
// Whether the file could be opened for reading and writing at the last check, asking now when a
// read left it unasked: then, while the record's own reader holds the file, only other holders
// that write it or keep writers out count against it.
bool     Media_IsWritable(tMEDIA* media);
NKRESULT Media_OpenMeta(const wchar_t* path, tMEDIA** media, tMEDIAPOOL* pool);
void Media_Destruct(tMEDIA* media);
// Media_Destruct, then frees the record.
void Media_Destroy(tMEDIA* media);

NKRESULT Media_CheckFile(tMEDIA* media);
NKRESULT Media_Reopen(tMEDIA* media, int force);
// Opens the record's file again with a new reader (its file changed since it was read).
NKRESULT Media_ReadAfresh(tMEDIA* media);
// Whether a record may stand for its file in a project read again: an ordinary file, online, read
// whole and not being recorded, its reader open or its file's id noted (a record without its
// file's id noted stands only where the file's folder lists it by the size and time the record
// read).
bool     Media_IsShareable(const tMEDIA* media);
// A copy of the record's settings, formats and streams with no reader and no stream objects (as a
// record whose files were closed), made without touching the file; Media_Reopen makes it read.
NKRESULT Media_CopyClosed(const tMEDIA* media, tMEDIA** copy);
// Whether the file at the record's path is still the one its last probe found: the same file id,
// size and last-write time (an open and three queries). Reads only the record's own fields.
bool     Media_FileUnchanged(const tMEDIA* media);
NKRESULT Media_CloseFile(tMEDIA* media, int closeProxies);
NKRESULT Media_GetReader(tMEDIA* media, INkFileReader** reader);
NKRESULT Media_EnumStreams(tMEDIA* media);
int Media_IsBusy(const tMEDIA* media);
void Media_AlignAudioToVideo(tMEDIA* media);
int Media_IsMeta(const tMEDIA* media);
int Media_IsStillImage(const tMEDIA* media);

tMEDIASTREAM* Media_FindStream(const tMEDIA* media, int32_t type);
tMEDIASTREAM* Media_FindNthStream(const tMEDIA* media, int32_t type, int32_t n);
tMEDIASTREAM* Media_GetStream(const tMEDIA* media, int32_t index);
int32_t Media_GetStreamCount(const tMEDIA* media);
// The first stream of a type of a take's media; null without one.
tMEDIASTREAM* Take_FindMediaStream(const tTAKE* take, int32_t type);
NKRESULT Media_AddStream(tMEDIA* media, int32_t type, tMEDIASTREAM** stream);
NKRESULT Media_SetAudioFormat(tMEDIA* media, const WAVEFORMATEX* format);
NKRESULT Media_ApplySettingsFrom(tMEDIA* media, const tMEDIA* other);
NKRESULT Media_ApplyStreamSettingsFrom(tMEDIA* media, const tMEDIA* other);

// Name forms 0 path, 1 file or pattern, 2 peak-file name, 3 display, 4 file name, 5 without extension.
NKRESULT Media_GetName(const tMEDIA* media, wchar_t* buffer, int32_t capacity, int32_t form);
NKRESULT Media_GetDisplayName(const tMEDIA* media, wchar_t* buffer, int32_t capacity, int32_t form);
NKRESULT Media_SetDisplayName(tMEDIA* media, const wchar_t* text, int checked);
NKRESULT Media_SetComment(tMEDIA* media, const wchar_t* text);
NKRESULT Media_SetTapeName(tMEDIA* media, const wchar_t* text);
NKRESULT Media_SetRating(tMEDIA* media, const wchar_t* text);
NKRESULT Media_SetCaptureComment(tMEDIA* media, const wchar_t* text);
NKRESULT Media_SetError(tMEDIA* media, NKRESULT code, const wchar_t* text);
NKRESULT Media_GetError(const tMEDIA* media, NKRESULT* code, wchar_t* buffer, int32_t capacity);
// The warning for a media whose file could be read only in part (media flag MEDIAF_READINPART):
// how much of it could be read, and its path. 1 (and an empty text) for a media read whole.
[[nodiscard]] NKRESULT Media_DescribeReadInPart(const tMEDIA* media, wchar_t* buffer, int32_t capacity);

NKRESULT Media_GetSubclipInfo(const tMEDIA* media, const tMEDIAPOOL* pool, tMEDIA** parent, int64_t* start,
                              int64_t* length, int32_t* reversed);
void Subclip_MapToParent(tMEDIA** media, int64_t* start, int64_t length, int32_t* reversed);
// "<file name> - subclip <next serial>", with " (reversed)" when asked; 0x8000FFFF for a subclip parent.
NKRESULT Subclip_FormatDefaultName(wchar_t* buffer, int32_t capacity, const tMEDIA* parent, int reversed);

NKRESULT Media_ReadCaptureInfo(tMEDIA* media);
// The reader's file object's metadata object, with the text describing the file's format in the
// buffer.
NKRESULT Media_GetFormatObject(tMEDIA* media, INkMetadata** object, wchar_t* buffer, int32_t capacity);
NKRESULT Media_GetAttributeText(tMEDIA* media, int32_t attribute, wchar_t* buffer, int32_t capacity);
NKRESULT Media_GetDataRate(tMEDIA* media, int64_t* rate);
int64_t Media_RegionTolerance(const tMEDIA* media);
NKRESULT Media_AddLoadTag(tMEDIA* media, int32_t number);
int Media_HasLoadTag(const tMEDIA* media, int32_t number);

// The program-wide media-id counter: the next id handed out, and raising it past a loaded id.
int32_t Media_NextId();
void Media_RaiseIdCounter(int32_t usedId);

// ---- Markers and regions of media files ------------------------------------------------------

#define MEDIAMARKER_NAME_CHARS 260
#define MEDIAMARKER_REGION 0x1

// One marker or region of a media file, as marker lists hold them.
struct tMEDIAMARKER {
    int64_t  tStart;
    int64_t  tLength;          // regions; 0 for markers
    int32_t  nNumber;          // the entry's position in the file + 1 for the first ten, else 0
    uint32_t dwFlags;          // MEDIAMARKER_REGION
    wchar_t  szName[MEDIAMARKER_NAME_CHARS];
};

// Kinds of snap points (tMEDIASNAPPOINT).
enum : int32_t { MEDIASNAP_MARKER = 1, MEDIASNAP_REGIONSTART = 2, MEDIASNAP_REGIONEND = 3 };

// Reads a file's marker stream into a list of tMEDIAMARKER items (and, with a copy stream, copies
// what it keeps there): markers only when asked; with a frame rate and a tolerance, starts and
// ends snap to frames within the tolerance; with a range start (0 or more) entries before it, and
// with a range length entries from its end on and regions ending after it, are left out; then
// mirrored (a region to -(start + length), a marker to -start) when asked, and moved by offset.
NKRESULT Media_ReadMarkerList(IStream* stream, tNKLIST* list, IStream* copy, int withMarkers, double frameRate,
                              int64_t tolerance, int64_t rangeStart, int64_t rangeLength, int64_t offset, int mirror);
// Empties the list and reads the file's markers and regions into it, snapped to the first video
// stream's frames; 0x80004005 when the file cannot be read.
NKRESULT Media_GetMarkers(tMEDIA* media, tNKLIST* list, int withMarkers);
// Whether the media's file can take its markers back: a writable WAV file.
bool Media_CanWriteMarkers(const tMEDIA* media);
// Writes the markers and regions (by time) into the media's file in place of those it kept: its
// other chunks stay as they were. The file must be closed (Media_CloseFile) and is replaced whole
// through a temporary file beside it, so a failure leaves it untouched.
[[nodiscard]] NKRESULT Media_WriteMarkers(const tMEDIA* media, const tMEDIAMARKER* items, int32_t count);
// The media's snap points (tMEDIASNAPPOINT, by time), built once and dropped by re-opens and closes.
const tNKLIST* Media_GetSnapPoints(tMEDIA* media);
// The first entry named so (any case): its start, and its length when it is a region (else -1);
// 1 when there is none or the file keeps no markers.
NKRESULT Media_FindRegionByName(tMEDIA* media, const wchar_t* name, int64_t* start, int64_t* length);
// The name of the first region at the start and of the length, each within the region tolerance;
// 0 when found, else, with fallback, the media's name without extension (0), or 1.
NKRESULT Media_GetRegionNameAt(tMEDIA* media, int64_t start, int64_t length, wchar_t* buffer, int32_t capacity,
                               int fallback);

// ---- Streams --------------------------------------------------------------------------------

tMEDIASTREAM* Stream_Construct(int32_t type, uint32_t formatBytes);
// A stream id not given before (unique while the program runs).
int32_t Stream_NewId();
void Stream_Destruct(tMEDIASTREAM* stream);
NKRESULT Stream_InitFromReader(tMEDIASTREAM* stream, tMEDIA* media, INkFileReader* reader, void* formatRecord,
                               int32_t* messageId);
NKRESULT Stream_EnsureReaderObject(tMEDIASTREAM* stream);
// The audio stream reads from the proxy file at path (its audio stream number) from now on; the
// proxy must hold at least as many frames as the stream in the same channels and rate.
NKRESULT Stream_AttachProxy(tMEDIASTREAM* stream, const wchar_t* path, int32_t number);
NKRESULT Stream_GetReaderObject(tMEDIASTREAM* stream, INkMediaStream** out);
NKRESULT Stream_GetAudioInterface(tMEDIASTREAM* stream, INkAudioStream** out);
NKRESULT Stream_GetVideoInterface(tMEDIASTREAM* stream, INkVideoStream** out);
void Stream_ReleaseInterfaces(tMEDIASTREAM* stream);
int Stream_IsOffline(const tMEDIASTREAM* stream);
NKRESULT Media_ApplyStreamSettings(tMEDIA* media, const tMEDIASTREAM* other);
NKRESULT Stream_SetFrameRate(tMEDIASTREAM* stream, double rate);
NKRESULT Stream_GetDataRate(tMEDIASTREAM* stream, int64_t* rate);
NKRESULT Stream_GetAttributeText(tMEDIASTREAM* stream, wchar_t* buffer, int32_t capacity);
NKRESULT Stream_GetProxyPath(tMEDIASTREAM* stream, wchar_t* buffer, int32_t capacity);
// The id of a video stream's format, by which the video media profiles know files of its kind.
NKRESULT Stream_GetVideoFormatId(tMEDIASTREAM* stream, GUID* id);
NKRESULT Stream_CloseProxy(tMEDIASTREAM* stream);
void Stream_FreeRanges(tMEDIASTREAM* stream);
// A DV-family video stream (its frames can be cut into trimmed copies); other video is used whole.
bool Stream_IsTrimmableVideo(const tMEDIASTREAM* stream);
// A frame of the media's video fitted into a 32-bit image of width (30 for 0) by height, keeping
// its display aspect, centred on bars of the background colour (blue, green, red, alpha bytes).
// *image is made when null (the caller frees it with NkDibFree). With the media's thumbnail frame
// negative, frames are tried until one shows enough of a picture and the media keeps it. The
// picture's rectangle in the image. 0x80004005 without a video stream or any frame.
[[nodiscard]] NKRESULT Media_RenderThumbnail(tMEDIA* media, BITMAPINFOHEADER** image, int32_t width, int32_t height,
                                             const uint8_t background[4], RECT* picture);
// Sample counts and times (time × 1e-7 × rate rounded; count ÷ rate × 1e7 rounded).
int64_t Media_TimeToSamples(int64_t time, uint32_t rate);
int64_t Media_SamplesToTime(int64_t count, uint32_t rate);

// Media time-format code for a frame rate.
int32_t TimeFormat_FromFrameRate(double rate);

// ---- Loop information -----------------------------------------------------------------------

// The first 24 bytes of a loop object, as a file's loop chunk gives them.
struct tLOOPINFO {
    uint32_t dwFlags;          // bit 0 one-shot, 1 root note set, 2 beatmapped, 3, 4 beats from tempo
    uint32_t dwRootNote;       // low byte the MIDI note; default word 0x8000003C
    uint32_t dwReserved;
    uint32_t nBeats;
    uint16_t wMeterNum;
    uint16_t wMeterDen;
    float    fTempo;
};
static_assert(sizeof(tLOOPINFO) == 24, "the loop information is 24 bytes");

enum : int32_t { LOOPTYPE_LOOP = 0, LOOPTYPE_ONESHOT = 1, LOOPTYPE_BEATMAPPED = 2 };

int32_t LoopInfo_GetType(const tLOOPINFO* info);
void LoopInfo_SetDefaults(tLOOPINFO* info);
uint32_t LoopInfo_BeatsForLength(const tLOOPINFO* info, int64_t sampleCount, uint32_t rate);
void LoopInfo_Normalize(tLOOPINFO* info, int64_t sampleCount, uint32_t rate, int oneShotOnBadTempo);
NKRESULT LoopInfo_FormatNoteName(wchar_t* buffer, int32_t capacity, uint32_t note, int withOctave, int flats);
NKRESULT Media_ReadLoopInfo(tMEDIA* media, tLOOPINFO* info);
int32_t Media_GetLoopType(tMEDIA* media, int* noInformation);
int32_t Media_GuessLoopType(const tMEDIA* media);
NKRESULT Stream_GetLoopTempo(const tMEDIASTREAM* stream, double* tempo);
// One line describing a stream's loop information: its kind, beats and tempo, root note, the
// stream's length in the current project's time format and its attribute text; cut to capacity.
NKRESULT Stream_FormatLoopInfo(tMEDIASTREAM* stream, const tLOOPINFO* info, wchar_t* buffer, int32_t capacity);

// The result of a loop analysis, kept at the stream's pLoopResult (one block, freed with Mem_Free):
// the loop information, then the slices of the loop, one per beat, each starting where the sound
// is quietest near its beat and crossfaded over fadeFrames into the next.
struct tLOOPSEGMENT {
    int64_t nStart;            // sample frames from the stream's start
    int64_t nLength;
};
struct tLOOPRESULT {
    tLOOPINFO    info;
    int32_t      nSegments;
    int32_t      nFadeFrames;
    tLOOPSEGMENT aSegments[1]; // nSegments of them
};
// A loop of the file's own kind "Loop" whose first audio stream has no analysis yet, or one
// without slices. The file's kind is asked of the reader once and kept with the record.
bool Media_NeedsLoopAnalysis(tMEDIA* media);
// The record's file changed or its reader went: its loop information is asked again at next need.
void Media_ForgetLoopAnswer(tMEDIA* media);
// Queues the background analysis of the media's first audio stream ("Opening %s"): NK_S_FALSE when
// none is needed, the media is offline, its stream unusable, or one is queued already.
NKRESULT Media_QueueLoopAnalysis(tMEDIA* media);
// A running or queued analysis of the stream lets go of it (its interfaces are about to go); the
// call returns once the job no longer reads the stream.
void Stream_CancelLoopAnalysis(tMEDIASTREAM* stream);
// Loads the whole stream into its loop PCM cache (16-bit PCM as read, deeper PCM as 32-bit float,
// other formats as 16-bit PCM), with 256 frames of its start repeated after its end. The progress
// callback gets the fraction done after every block; NK_E_CANCELLED from it stops the load.
typedef NKRESULT (*PFNLOOPPROGRESS)(void* data, double fraction);
NKRESULT Stream_LoadLoopPcm(tMEDIASTREAM* stream, tLOOPPCMCACHE* cache, PFNLOOPPROGRESS progress, void* data);
// Builds the loop result of a stream from its loop information and, when there are PCM data, the
// slices; the caller frees it with Mem_Free.
NKRESULT Media_AnalyzeLoop(const tMEDIASTREAM* stream, const tLOOPINFO* info, const tLOOPPCMCACHE* pcm,
                           tLOOPRESULT** out);

// ---- "META:\" pseudo-paths -----------------------------------------------------------------

int MetaPath_IsMeta(const wchar_t* path);
NKRESULT MetaPath_Parse(const wchar_t* path, tMETADESC* desc);
NKRESULT MetaPath_Format(const tMETADESC* desc, int32_t capacity, wchar_t* text);
wchar_t* MetaPath_FormatPrefix(int32_t kind, wchar_t* buffer, int32_t capacity, int32_t* roomLeft);
NKRESULT MetaPath_FormatSubclipPrefix(wchar_t* buffer, int32_t capacity, const wchar_t* parentPath);
const wchar_t* MetaPath_FindClosingBrace(const wchar_t* text);
const wchar_t* MetaPath_KindName(int32_t kind);

// ---- Services the media model needs from the rest of the program ------------------------------

// Posted to the main frame once for a media whose file could be read only in part, when it comes
// into a project's pool. lParam: the warning (Media_DescribeReadInPart) in memory of LocalAlloc,
// which the frame shows and frees with LocalFree (so does the poster when there is no frame).
#define MEDIA_MSG_READINPART 1644

// Installed at start-up by the subsystems that own them; each may be null.
struct tMEDIASERVICES {
    // The audio engine drops what it keeps for a stream.
    void (*pfnAudioEngineReleaseMedia)(tMEDIASTREAM* stream);
    // Nonzero while the transport previews this stream.
    int (*pfnTransportIsPreviewing)(const tMEDIASTREAM* stream);
    // Posts a message to the main frame (message 1638 asks for audio proxies, MEDIA_MSG_READINPART
    // for the warning about a file read only in part).
    void (*pfnPostToMainFrame)(UINT message, WPARAM wParam, LPARAM lParam);
    // Shows one error box on the main frame (exclamation icon) with a context and a code.
    void (*pfnErrorBox)(int32_t context, NKRESULT code);
    // Adds a detail line for the next error box.
    void (*pfnAddDetail)(NKRESULT code, const wchar_t* text);
    // Preference "Reader Disable OverlappedIO".
    int (*pfnReaderDisableOverlappedIO)();
    // Preference "Video Decompress Full" (0: frames are asked for small); without this service
    // frames come as stored.
    int (*pfnVideoDecompressFull)();
    // The background job queue (without it no analysis is queued).
    struct tBGJOB* (*pfnCreateJob)(uint32_t size);
    NKRESULT (*pfnQueueJob)(struct tBGJOB* job);
    void (*pfnFreeJob)(struct tBGJOB* job);
    void (*pfnSetJobProgress)(struct tBGJOB* job, int percent);
    bool (*pfnIsJobCancelled)(const struct tBGJOB* job);
    // A message with a "do not show again" box, unless the preference metric says it was declined;
    // the answer goes into that metric.
    int (*pfnNoticeOnce)(uint32_t messageId, int32_t metric);
};

void Media_SetServices(const tMEDIASERVICES* services);
const tMEDIASERVICES* Media_GetServices();

// The application's file-I/O manager: the one the shell hands over, else one made on first use.
INkFileIOManager* Media_GetFileIOManager();
void Media_SetFileIOManager(INkFileIOManager* manager);
// Releases the manager made on first use (at shutdown and in tests).
void Media_ReleaseFileIOManager();

// A text of the string table into a buffer; empty when the string is missing. Returns the buffer.
wchar_t* Media_LoadString(uint32_t id, wchar_t* buffer, int32_t capacity);

// printf into a bounded buffer with the conventions of the string table's texts (%s wide, %I64d).
wchar_t* Media_FormatText(wchar_t* buffer, int32_t capacity, const wchar_t* format, ...);

// Case-insensitive compare of paths, character by character as lower case.
int Media_ComparePath(const wchar_t* a, const wchar_t* b);
// The same comparison when the first from characters are known to match without case; common
// receives the length of the common part.
int Media_ComparePathFrom(const wchar_t* a, const wchar_t* b, size_t from, size_t* common);
int Media_ComparePathPrefix(const wchar_t* text, const wchar_t* prefix, size_t prefixLength);
// Releases a COM reference and clears the pointer; null is left alone.
template <class T>
inline void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}


// ---- Peaks of audio streams ---------------------------------------------------------------------

// Starts building a stream's peaks on the peak worker: 0 when the stream has peaks or a build was
// started or is running (a finished build is taken over here, on the user-interface thread); 1 when
// its peaks cannot be built (no new attempt until they are discarded).
int Stream_StartPeakBuilding(tMEDIASTREAM* stream);
// Cancels a running build and waits for it; deletes the peaks when asked; sets the unavailable mark.
void Stream_StopPeaks(tMEDIASTREAM* stream, int unavailable, int deletePeaks);
// Every audio stream of the media lets go of its peaks (they are built again when next wanted).
void Media_DiscardPeaks(tMEDIA* media);
// Starts building the peaks of every audio stream of an online media that has none and is usable.
void Media_BuildMissingPeaks(tMEDIA* media);
// Whether peaks are built as soon as media arrive: waveforms are drawn and peaks are not left to
// the events that come into view.
bool Media_WantsPeaksOnArrival();
// Up to columns columns of {min, max} per channel over count frames from first: the columns
// delivered (fewer at the stream's end), or -1 without peaks or on failure.
int Stream_GetPeakColumns(tMEDIASTREAM* stream, int64_t first, int64_t count, int16_t* out, int columns);
// 1 when every audio stream of the media has peaks that are built (1 for a media without any).
int Media_AllPeaksReady(tMEDIA* media);
// Writes the peak file of every audio stream with peaks again where it is gone or no longer holds
// them; the first failure.
[[nodiscard]] NKRESULT Media_RefreshPeaks(tMEDIA* media);
// Whether the stream's peaks came from its peak file rather than from its samples.
bool Stream_PeaksReadFromFile(const tMEDIASTREAM* stream);
// The peak file the stream's peaks were read from or written to; 1 (and an empty text) for none.
[[nodiscard]] NKRESULT Stream_GetPeakFilePath(const tMEDIASTREAM* stream, wchar_t* buffer, int32_t capacity);
// The largest sample magnitude (full scale 1.0) over count frames of the stream from first: from its
// peaks when built, else read from its samples (0 for silence). A failure when neither can tell.
[[nodiscard]] NKRESULT Stream_MeasurePeak(tMEDIASTREAM* stream, int64_t first, int64_t count, double* level);
// The largest sample magnitude (full scale 1.0) of the stretch of the first audio stream of the
// take's media that the take plays, its offset and length in samples times the factor: from the
// peaks when built, else read from the samples. 1.0 for an empty stretch or a silent one.
[[nodiscard]] NKRESULT Take_GetPeakLevel(const tTAKE* take, double rateFactor, double* level);
