// Open lists: the files one command opens, each with what it was found to be, in the order in which
// they are to be opened (a project first, EDL texts next, everything else after them).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nklist.h"
#include "result.h"

// What an entry is.
enum EOPENKIND : int32_t {
    OPENKIND_UNSNIFFED       = 0,
    OPENKIND_UNKNOWN         = 1,
    OPENKIND_MEDIA           = 2,    // a media file with neither audio nor video
    OPENKIND_AUDIO           = 3,
    OPENKIND_VIDEO           = 4,
    OPENKIND_AUDIOVIDEO      = 5,
    OPENKIND_PROJECT         = 6,
    OPENKIND_SELFREGISTER    = 7,    // a DLL that registers itself
    OPENKIND_PLUGIN          = 8,    // given by the plug-in browser only
    OPENKIND_FXPACKAGE       = 9,    // given by the plug-in browser only
    OPENKIND_EDL_OWN         = 10,   // "Zarn EDL"
    OPENKIND_EDL_CMX_PREMIERE = 11,  // "CMX 3600 EDL exported from Adobe Premiere 5.0"
    OPENKIND_EDL_CMX         = 12,   // "CMX3600 EDL: Avid / Final Cut"
    OPENKIND_EDL_KWT_PREMIERE = 13,  // "KWT 4530 EDL exported from Adobe Premiere 5.0"
    OPENKIND_EDL_KWT         = 14,   // "KWT 4530 EDL"
    OPENKIND_DISCLAYOUT      = 15,
    OPENKIND_ZIP             = 16,
    OPENKIND_CDTRACK         = 17,
    OPENKIND_PEAKS           = 18,
};

// Entry flags; the high 16 bits are the caller's own.
#define OPENLIST_MULTI       0x00000001u
#define OPENLIST_FIRST       0x00000002u
#define OPENLIST_LAST        0x00000004u
#define OPENLIST_RANGE       0x00000008u   // the stream mask, start and length are to be used
#define OPENLIST_BEGINUNDO   0x00000040u
#define OPENLIST_ENDUNDO     0x00000080u
#define OPENLIST_CALLERFLAGS 0xFFFF0000u

#define OPENLIST_PATH_CHARS 520
// Caller data of an entry that carries none.
#define OPENLIST_NODATA (static_cast<intptr_t>(-1))

// Results of sniffing and opening.
#define OPENLIST_E_NOREADER   ((NKRESULT)0x8004E047)   // no file-format plug-in reads this type
#define OPENLIST_E_CANNOTOPEN ((NKRESULT)0x8004E016)   // a kind that is not opened here

struct tOPENLISTENTRY {
    wchar_t  szPath[OPENLIST_PATH_CHARS];
    int32_t  nKind;            // EOPENKIND
    intptr_t callerData;       // OPENLIST_NODATA when none
    NKRESULT hrResult;         // of sniffing (0 when the caller gave the kind)
    uint32_t dwFlags;
    uint32_t dwStreamMask;     // bit k: stream k of the media
    int64_t  tStart;           // 100 ns, in the media
    int64_t  tLength;          // 100 ns; -1 to the end
    int32_t  nStreamCount;
    uint32_t dwStreamBits;     // bit 0 an audio stream, bit 1 a video stream
};

// Whether a file starts as a zip archive does: a local file header or a spanned archive's mark.
bool OpenList_IsZipFile(HANDLE file);
// The entry at index of an open list (a list of entry pointers), or null.
tOPENLISTENTRY* OpenList_GetEntry(const tNKLIST* list, int32_t index);
// The number of entries; 0 for a null list.
int32_t OpenList_GetCount(const tNKLIST* list);

// Adds one file, creating the list when *list is null. Kind 0 sniffs the path at once. A project goes
// first (a second one is refused with 0 unless allowed), EDL texts after the leading projects, any
// other kind last. The caller flags keep only their high 16 bits. Whole files: mask 0, start 0,
// length -1, flags 0, data OPENLIST_NODATA, kind 0.
NKRESULT OpenList_AddEntry(tNKLIST** list, const wchar_t* path, uint32_t streamMask, int64_t start, int64_t length,
                           uint32_t callerFlags, intptr_t callerData, int32_t kind, int allowSecondProject);
// Adds one whole file (start 0, length -1, no stream mask) through OpenList_AddEntry, creating the list
// when *list is null; kind 0 sniffs the path. The last word is not used.
NKRESULT OpenList_AddPath(tNKLIST** list, const wchar_t* path, uint32_t flags, intptr_t data, int32_t kind,
                          uint32_t unused);
// Copies the path into out (capacity characters, out may be the path itself); when it names a
// shell shortcut (".lnk", in any case) that can be read, its target (at most MAX_PATH characters,
// as stored, whether or not the file is still there) replaces it. True when it was replaced. The
// open list, the Explorer, the timeline's media drop and the Media Pool read shortcuts through it.
bool Explorer_ResolveShortcut(const wchar_t* path, wchar_t* out, size_t capacity);
// Tells what a path is: the kind into *kind and, when entry is given, the path (a shortcut replaced
// by its target), stream count and bits and the media's length into it. Returns the result of
// sniffing (0x8004E007 when the file cannot be opened, the media open's failure for media).
NKRESULT OpenList_SniffPath(const wchar_t* path, int32_t* kind, tOPENLISTENTRY* entry);
// Sniffs entries of kind 0, drops unknown ones (those without a reader stay) when asked, keeps the
// first project, EDL or archive first and drops the others when asked. *kindBits gets bit (kind - 1)
// of every entry seen, removed ones too. Returns 0.
NKRESULT OpenList_Classify(tNKLIST* list, int keepDocumentsFirst, uint32_t* kindBits, int dropUnopenable);
// Frees the entries and the list; null is accepted.
void OpenList_Destroy(tNKLIST* list);
