// The readers of "META:\" pseudo-files (generated media, image sequences, subclips) and the
// media's own video effects plug in here; each later module installs its part.
#pragma once

#include "media/media.h"

// Opens the reader of a pseudo-file into media->pReader (and sets writable, subclip fields ...).
typedef NKRESULT (*PFNMEDIAOPENMETA)(tMEDIA* media, const tMETADESC* desc, tMEDIAPOOL* pool);

struct tMEDIAMETAREADERS {
    PFNMEDIAOPENMETA pfnOpenGenerator;
    PFNMEDIAOPENMETA pfnOpenImageSequence;
    PFNMEDIAOPENMETA pfnOpenSubclip;
    // After a generated media opened: takes the generator's counters and normalises the path.
    void (*pfnAfterGeneratorOpen)(tMEDIA* media);
    // Destroys a media's video effect list (the kernel's plug-in cache list).
    void (*pfnDestroyFxList)(void* list);
};

// Null restores the built-in readers (below).
void Media_SetMetaReaders(const tMEDIAMETAREADERS* readers);
const tMEDIAMETAREADERS* Media_GetMetaReaders();

// The built-in generators (the test pattern, and every listed generator plug-in by class id) and
// image sequences (the payload's numbered run, at the owner project's frame rate), each at the
// owner project's frame size; without an owner 720 x 480 at 29.97.
NKRESULT Media_OpenGeneratorMeta(tMEDIA* media, const tMETADESC* desc, tMEDIAPOOL* pool);
NKRESULT Media_OpenImageSequenceMeta(tMEDIA* media, const tMETADESC* desc, tMEDIAPOOL* pool);

// The reader of a SubClip path: it wraps the reader of the parent media, found or opened in the pool
// (in a project pool the subclip then holds one use of its parent). Gives back the parent's writable
// and reader-metadata flags and the range rounded to whole units of the parent's slowest stream.
// Without a pool nothing is made (0). 0x8004E00A when the parent file is missing.
NKRESULT Subclip_CreateReader(const wchar_t* path, const tMETADESC* desc, INkFileReader** out, int32_t* writable,
                              int32_t* readerMetadata, int64_t* start, int64_t* length, tMEDIAPOOL* pool);
// The built-in opener of SubClip paths: the subclip reader into the record, with its flags and range.
NKRESULT Subclip_OpenMeta(tMEDIA* media, const tMETADESC* desc, tMEDIAPOOL* pool);

struct INkMediaGenerator;
struct tPROJECT;

// A generated media drawn by the generator plug-in of the class, 10 s long, at the frame size (each
// side 8 to 2048) and rate: its reader into media->pReader, and the media's generator fields set.
// The plug-in gets one keyframe at 0 and a host context of the media. 0x8004E084 when the class is
// no generator that can be made.
// instance is the media's number (its path's); 0 or less takes the next one.
NKRESULT MediaGen_CreateReader(tMEDIA* media, const GUID& clsid, tMEDIAPOOL* pool, int32_t width, int32_t height,
                               double rate, int64_t instance);
// The generator control of a generated media drawn by a plug-in (one reference), else 0x8004E00A.
NKRESULT MediaGen_GetControl(tMEDIA* media, INkMediaGenerator** out);
struct tEVENT;
// Opens the Video FX window on the generator of the event's active take's media, grown from a
// screen rectangle (or none); 1 when it opened, 0 when the media is not generated.
int Media_ShowMediaFx(tEVENT* event, const RECT* from);
// Reads a generated media's stored settings into its generator (at most limit bytes). A media
// without such a generator reads past them (S_FALSE). Damaged settings are refused: the generator
// keeps what it had; 0x8004E084 when the records were read but could not be used (the stream is
// then past the settings), another failure when a record's size cannot be.
NKRESULT MediaGen_LoadSettings(tMEDIA* media, IStream* stream, uint32_t limit);
// The media's video stream takes its generator's length, frame count and frame size.
void MediaGen_SyncStream(tMEDIA* media);

// What the windows do when a generated media's frame size or length changes; entries may be null.
struct tMEDIAGENHOOKS {
    // The Video FX, motion and pan/crop windows let go of their targets.
    void (*pfnReleaseEditorTargets)();
};
void MediaGen_SetHooks(const tMEDIAGENHOOKS* hooks);

// Copies the name (cut to the capacity) and gives the number the next generated media gets; with
// take the number is used up, else it is only looked at. NK_S_FALSE.
NKRESULT MediaGen_NextInstanceId(const wchar_t* name, int32_t capacity, wchar_t* out, int64_t* number, int take);
// A new generated media of the generator class (its class id as text) in the project's pool, with
// the next instance number and the length (0 or less keeps the generator's 10 s). Takes the
// project's exclusive lock.
NKRESULT MediaGen_CreateMedia(tPROJECT* project, const wchar_t* clsid, int64_t length, tMEDIA** out);
// A new frame size for a generated media's stream (each side 8 to 2048): the stream's format
// follows, and the motion and pan/crop of every video event that shows it are rescaled (their
// images go into the open undo step). NK_S_FALSE when the size stays.
NKRESULT MediaGen_SetFrameSize(tPROJECT* project, tMEDIASTREAM* stream, int32_t width, int32_t height);
// A new length for a generated media's stream, inside the caller's undo step: the media's image,
// then every take on the media, of every video event, covers the new length (each event's image
// first). NK_S_FALSE when the length stays; the media is marked changed either way.
NKRESULT MediaGen_SetLength(tPROJECT* project, tMEDIASTREAM* stream, int64_t length);
// A generated media drawn by another generator: the list (one generator plug-in, not the media's
// own list) becomes its generator's. With asNew a new generated media takes it instead, at the old
// one's length, frame size and video settings; every take of the old media plays the new one and
// the old leaves the pool (images of both go into the open undo step). 0x80070057 for a list that
// is not one generator.
NKRESULT MediaGen_ReplaceGenerator(tPROJECT* project, tMEDIA* media, tNKLIST* list, int asNew, tMEDIA** out);
