// Shared types of the media model: media records, their streams, media pools and parsed
// "META:\" pseudo-paths. Operations are declared in media/media.h and its neighbours.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <stdint.h>

#include "nklist.h"
#include "result.h"

struct tPROJECT;
struct INkFileReader;
struct INkMediaStream;
struct INkAudioStream;
struct INkVideoStream;

// Result codes of the media model beside include/result.h.
#define NK_S_SOMESTREAMS    ((NKRESULT)0x0004E008)   // some streams of a media could not be opened
#define NK_S_MEDIAOFFLINE   ((NKRESULT)0x0004E003)   // one media could not be found (left offline)
#define NK_S_STREAMMISMATCH ((NKRESULT)0x0004E007)   // a stored media stream has no counterpart
#define NK_S_READINPART     ((NKRESULT)0x0004E0A1)   // only part of the media file could be read
#define NK_E_OTHERSTREAM    ((NKRESULT)0x8004E000)   // the stream is of the other type
#define NK_E_MEDIABUSY      ((NKRESULT)0x8004E005)
#define NK_E_NOCODEC        ((NKRESULT)0x8004E011)
#define NK_E_UNKNOWNSTREAM  ((NKRESULT)0x8004E035)   // unknown stream format
#define NK_E_NOREADER       ((NKRESULT)0x8004E047)   // no file-format plug-in reads this type
#define NK_E_RECORDSIZE     ((NKRESULT)0x8004E083)   // unknown record size
#define NK_E_PLUGINMISSING  ((NKRESULT)0x8004E084)
#define NK_E_KEYPRESENT     ((NKRESULT)0x8004E0A9)   // the pool already holds that path
#define NK_E_RECORDING      ((NKRESULT)0x8004E0AA)   // the media file is being recorded

#include "include/videoformat.h"

// Media record flags.
enum : uint32_t {
    MEDIAF_RECORDING      = 0x1,     // being recorded
    MEDIAF_LEFTOFFLINE    = 0x2,
    MEDIAF_RECMARK1       = 0x4,
    MEDIAF_RECMARK2       = 0x8,
    MEDIAF_CHANGED        = 0x10,
    MEDIAF_OFFLINE        = 0x20,
    MEDIAF_RESTOREMARK    = 0x40,
    MEDIAF_CONTENTCHANGED = 0x80,
    MEDIAF_RELEASED       = 0x100,   // offline only because the program let go of the file (for other programs)
    MEDIAF_USERTIMECODE   = 0x200,
    MEDIAF_GENERATED      = 0x400,
    MEDIAF_IMAGESEQUENCE  = 0x800,
    MEDIAF_RATECONFIRMED  = 0x1000,
    MEDIAF_SUBCLIP        = 0x2000,
    MEDIAF_READINPART     = 0x4000,  // the file's reader reads only the part of it that could be found
    MEDIAF_TOLDINPART     = 0x8000,  // and the user was told
    MEDIAF_META           = MEDIAF_GENERATED | MEDIAF_IMAGESEQUENCE | MEDIAF_SUBCLIP,
};

// tMEDIA::bWritable of a file a project's read opened: not asked yet (Media_IsWritable asks).
inline constexpr int32_t MEDIA_WRITABLE_UNASKED = -1;

// Stream types of the media model.
enum : int32_t {
    MEDIASTREAM_UNKNOWN = 0,
    MEDIASTREAM_AUDIO   = 2,
    MEDIASTREAM_VIDEO   = 3,
    MEDIASTREAM_TYPE4   = 4,
    MEDIASTREAM_TYPE5   = 5,
};

// Stream flags.
enum : uint32_t {
    STREAMF_UNUSABLE      = 0x1,
    STREAMF_FAILED        = 0x2,
    STREAMF_PROXY         = 0x4,     // reads from a proxy file
    STREAMF_PROXYBUILDING = 0x8,
    STREAMF_PROXYCANCELLED = 0x10,
    STREAMF_PROXYNEEDED   = 0x20,
    STREAMF_PROXYOPTIONAL = 0x40,
    STREAMF_FULLDESC      = 0x80,    // the video description is the reader's own
};

#define MEDIA_PATH_CHARS      584
#define MEDIA_TEXT_CHARS      256    // display name, comments, rating (254 used)
#define MEDIA_TAPENAME_CHARS  1025   // 1,023 used
#define MEDIA_AUDIOFORMAT_BYTES 18
#define MEDIA_VIDEOFORMAT_BYTES 1064

// The whole stream decoded into memory for loop analysis.
struct tLOOPPCMCACHE {
    int32_t  bLoaded;
    int32_t  bReload;
    void*    pBuffer;
    uint32_t cbBuffer;
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
};

struct tMEDIA;

// One audio or video stream of a media record. The format area follows the record in the same
// allocation (cbFormatArea bytes); the format pointers point into it.
struct tMEDIASTREAM {
    int32_t  nKind;            // 9
    int32_t  nType;            // MEDIASTREAM_*
    tMEDIA*  pMedia;
    int32_t  nTypeIndex;       // index among the streams of its type, -1 at construction
    int32_t  nStreamNumber;    // the reader's stream number, -1 at construction
    int32_t  nStreamId;        // unique while the program runs
    int64_t  tStart;
    int64_t  tLength;
    union {
        struct {
            INkAudioStream* pInterface;
            WAVEFORMATEX*   pFormat;
            uint8_t         abChannelDesc[32];
            int64_t         nSampleCount;
            int32_t         bPeaksUnavailable;
            void*           pPeakJob;
            void*           pPeaks;
            int32_t         bDecodeToPcm;
            uint16_t        wBitsPerSample;
            void*           pLoopResult;
            tLOOPPCMCACHE   loopPcm;
            int32_t         bLoopQueued;
        } audio;
        struct {
            INkVideoStream*   pInterface;
            BITMAPINFO*       pFormat;
            tVIDEOFORMATDESC  desc;
            int64_t           nFrameCount;
        } video;
    };
    INkMediaStream* pObject;   // the reader's per-stream object
    uint32_t dwFlags;          // STREAMF_*
    INkFileReader* pProxyReader;
    tNKLIST* pUsedRanges;      // items of tSTREAMRANGE
    uint32_t cbFormatArea;
};

// One item of a stream's used ranges (kept by the segment list).
struct tSTREAMRANGE {
    int64_t tStart;
    int64_t tLength;
    int32_t nFlag;
    void*   pBuffer;           // attached buffer, freed with Mem_Free
};

// One media source: a file or a "META:\" pseudo-file.
struct tMEDIA {
    int32_t  nKind;            // 8
    int32_t  nTimeFormat;
    int64_t  tTimecodeIn;
    int64_t  tFileTimecodeIn;
    int64_t  tFileTimecodeOut;
    int32_t  nVMaj;
    int32_t  nVMin;
    tNKLIST* pStreams;         // tMEDIASTREAM pointers, owned
    uint32_t dwFlags;          // MEDIAF_*
    void*    pMediaFx;         // the kernel's video plug-in cache list of the media's own effects
    int32_t  nMediaFxIndex;
    int32_t  nUseCount;        // sum of the node use counts over all pools
    FILETIME ftFile;
    INkFileReader* pReader;
    wchar_t* pszDisplayName;   // MEDIA_TEXT_CHARS, on first need
    wchar_t* pszCaptureComment;
    wchar_t* pszRating;
    wchar_t* pszComment;
    wchar_t* pszTapeName;      // MEDIA_TAPENAME_CHARS
    uint32_t dwCaptureDateLow;
    uint32_t dwCaptureDateHigh;
    int32_t  bWritable;        // 1 or 0, or MEDIA_WRITABLE_UNASKED
    int32_t  bReaderMetadata;
    tNKLIST* pLoadTags;        // 32-bit numbers
    int32_t  nMediaId;
    NKRESULT hrLastOpen;
    wchar_t* pszError;
    wchar_t  szPath[MEDIA_PATH_CHARS];
    void**   ppGenPlugInList;  // generated media: address of the generator's plug-in list pointer
    int32_t* pGenChangeCounter;
    tNKLIST* pSnapPoints;      // tMEDIASNAPPOINT items
    int64_t  tSubclipStart;
    int64_t  tSubclipLength;
    int32_t  bReversed;
    int64_t  nThumbnailFrame;  // the frame a thumbnail shows; negative: the thumbnail chooses one
    // The file as the last probe found it (with ftFile), and its id once a project's reader noted
    // it (0 unknown): a project read again may take this record's streams instead of opening the
    // file only while they still match.
    uint32_t dwFileIndexHigh;
    uint32_t dwFileIndexLow;
    uint64_t nFileSize;
    // Whether the reader's loop information makes the media a loop of beats, as last asked of the
    // reader named beside it (0 unasked, MEDIALOOP_*): every save and edit asks of each media, and
    // asking walks the reader's metadata. Forgotten when the record opens, reopens or closes its file.
    const INkFileReader* pLoopAskedOf;
    int32_t nLoopAsked;
};

enum : int32_t { MEDIALOOP_UNASKED = 0, MEDIALOOP_LOOP = 1, MEDIALOOP_NOLOOP = 2 };

// A cached snap point of a media: kind 1 marker, 2 region start, 3 region end.
struct tMEDIASNAPPOINT {
    int64_t tTime;
    int32_t nKind;
};

// Media pool: an own red-black tree keyed by path (compared without case).
struct tMEDIAPOOLNODE {
    const wchar_t*  pszKey;    // the record's own path buffer
    tMEDIA*         pMedia;
    int32_t         nUseCount;
    tMEDIAPOOLNODE* pParent;
    tMEDIAPOOLNODE* pLeft;
    tMEDIAPOOLNODE* pRight;
    uint8_t         bFlags;    // bit 0 black, bit 1 nil
};

#define MEDIAPOOL_BLOCKNODES 128

struct tMEDIAPOOLBLOCK {
    tMEDIAPOOLBLOCK* pNext;
    uint32_t         adwUsed[4];
    tMEDIAPOOLNODE   nodes[MEDIAPOOL_BLOCKNODES];
};

struct tMEDIAPOOL {
    uint8_t          bTree;
    int32_t          nCount;
    tMEDIAPOOLNODE*  pRoot;
    tMEDIAPOOLNODE*  pNil;
    tMEDIAPOOLBLOCK* pFirstBlock;
    tMEDIAPOOLBLOCK* pCurrentBlock;
    tPROJECT*        pOwner;   // null for the application pool
};

// MediaPool_FindOrOpen flags.
#define MEDIAPOOL_FINDOPEN_KEEPOFFLINE 0x1
#define MEDIAPOOL_FINDOPEN_NOREOPEN    0x4

// Kinds of "META:\" pseudo-paths.
enum : int32_t {
    METAKIND_NONE      = 0,
    METAKIND_GENERATOR = 1,
    METAKIND_IMAGESEQ  = 2,
    METAKIND_SUBCLIP   = 3,
};

#define METADESC_PAYLOAD_CHARS 260

// A parsed "META:\" pseudo-path.
struct tMETADESC {
    int32_t nKind;
    wchar_t szPayload[METADESC_PAYLOAD_CHARS];
    int64_t nId;
    union {
        struct {
            int32_t nIndex;        // -1 when absent
        } gen;
        struct {
            int32_t nCount;
            int32_t nReserved;     // the second number of the path, kept as it is
        } seq;
        struct {
            int64_t tStart;
            int64_t tLength;
            int32_t bReversed;
        } sub;
    };
};
