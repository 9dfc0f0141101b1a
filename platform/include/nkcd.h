/* The CD device and burning layer: drives, their media, burning and extraction, and the disc
   dialogs. Besides the system's drives (none where there is no CD hardware) every device list holds
   the disc image recorder, which burns CUE sheets with their BIN files and reads them back. */
#pragma once

#include "nkbase.h"
#include "nklist.h"

#include <mmsystem.h>

/* A drive's description as the device list and the saved device choices hold it (652 bytes). */
typedef struct tPARAMETERS_DEVDES {
    int32_t nId;
    int32_t nAdapter;          /* host adapter; negative without an adapter address */
    int32_t nTarget;
    wchar_t szDevice[160];
    wchar_t szVendor[80];
    wchar_t szProduct[80];
} tPARAMETERS_DEVDES;

/* One drive as the device list holds it. */
typedef struct tCDRDEVICE {
    tPARAMETERS_DEVDES des;
    wchar_t  szName[86];       /* display name */
    uint32_t dwCaps;           /* CDRDEV_* */
    int32_t  nDrive;           /* 1 is drive A; 0 for a device without a drive letter */
} tCDRDEVICE;

#define CDRDEV_WRITES_CDR 0x100000u

/* The disc image recorder: a device of every list, which burns a CUE sheet with its BIN and reads
   an image inserted into it (NkCd_InsertImage) as a disc. */
#define NKCD_IMAGE_DEVICE L"NkCdImageRecorder"

/* Capabilities (404 bytes; cbSize set to 404 by the caller). */
typedef struct cdrcaps_tag {
    uint32_t cbSize;
    uint8_t  reserved1[76];
    uint32_t dwCaps;           /* CDRCAPS_TESTWRITE */
    uint8_t  reserved2[44];
    uint32_t dwMaxRate;        /* kB/s */
    uint8_t  reserved3[8];
    uint16_t nWriteSpeeds;
    uint16_t reserved4;
    uint32_t adwWriteRates[32];
    uint8_t  reserved5[132];
} cdrcaps_tag;
#define CDRCAPS_TESTWRITE 0x400000u

/* The table of contents (7,568 bytes): tracks numbered from nFirst, in sectors from the disc's
   start (the first track's two-second pregap is sector 0 of an image). */
typedef struct tCDRTOCTRACK {
    int32_t  nNumber;
    uint32_t dwStart;          /* sector of index 1 */
    uint32_t dwLength;         /* sectors up to the next track's index 0 or the lead-out */
    uint32_t dwControl;        /* bit 1 digital copy permitted, bit 0 pre-emphasis, bit 2 data */
} tCDRTOCTRACK;
typedef struct tCDRTOC {
    int32_t nFirst;
    int32_t nLast;
    uint32_t dwLeadOut;        /* sectors of the whole disc */
    uint32_t dwReserved;
    tCDRTOCTRACK tracks[99];
    uint8_t reserved[7568 - 16 - 99 * 16];
} tCDRTOC;

/* Media information, first byte: bit 0 a disc is present, bit 1 it is not writable, bit 2 it is
   rewritable. */
#define CDR_MEDIA_PRESENT     0x1
#define CDR_MEDIA_READONLY    0x2
#define CDR_MEDIA_REWRITABLE  0x4

/* 0; the title and language are kept for the layer's own dialogs. */
NKAPI int32_t NKCALL NkCdi_Initialize(HINSTANCE instance, uint32_t flags, const wchar_t* title, int32_t reserved);
NKAPI int32_t NKCALL NkCdx_Initialize(HINSTANCE instance, uint32_t flags, const wchar_t* title, int32_t language);
NKAPI int32_t NKCALL NkCdi_Terminate(HINSTANCE instance);
NKAPI int32_t NKCALL NkCdx_Terminate(HINSTANCE instance);
/* A new list of tCDRDEVICE records (destroy it with NkList_Destroy): empty here. */
NKAPI int32_t NKCALL cdr_AutoFindDevices(tNKLIST** list, int32_t mode);
/* 0x8004E00A: no such drive. */
NKAPI int32_t NKCALL cdr_Open(const tPARAMETERS_DEVDES* device, HANDLE* handle);
NKAPI int32_t NKCALL cdr_Close(HANDLE handle);
NKAPI int32_t NKCALL cdr_GetMediaInfo(HANDLE handle, uint8_t* info);
NKAPI int32_t NKCALL NkCDGetFreeSpaceData(HANDLE handle, uint32_t* sectors, int32_t videoCd);
NKAPI int32_t NKCALL cdr_Eject(HANDLE handle, int32_t open);

/* CD audio tracks as the system shows them on a disc (".cda" files): the track's number, the disc's
   volume serial number, and where the track lies in sectors of 1/75 second (2352 bytes, 588 stereo
   frames of 16-bit samples at 44,100 Hz). */
typedef struct tNKCDATRACK {
    uint16_t nTrack;
    uint32_t dwSerial;
    uint32_t nStartSector;
    uint32_t nSectorCount;
} tNKCDATRACK;

#define NKCD_SECTOR_BYTES 2352
#define NKCD_SECTOR_FRAMES 588

/* Reads a track file. 0; 0x8004E007 when it cannot be opened; 0x8004E008 when it is no track file. */
NKAPI int32_t NKCALL NkCd_ReadCdaFile(const wchar_t* path, tNKCDATRACK* track);
/* Reads count raw audio sectors from first on, from the drive whose root begins drivePath ("D:\..."),
   into buffer (count * 2352 bytes). 0; 0x8004E00A when there is no such drive; 0x8004E008 when the
   drive cannot read them. */
NKAPI int32_t NKCALL NkCd_ReadAudioSectors(const wchar_t* drivePath, uint32_t first, uint32_t count, void* buffer);
/* Where audio sectors come from instead of the drives (a disc image, a test's loopback); null gives
   the drives back. */
typedef int32_t(NKCALL* PFNNKCDAUDIOREAD)(void* context, const wchar_t* drivePath, uint32_t first, uint32_t count,
                                          void* buffer);
NKAPI void NKCALL NkCd_SetAudioSource(PFNNKCDAUDIOREAD read, void* context);

/* ---- Devices, capabilities and the table of contents ---- */
NKAPI int32_t NKCALL cdr_GetDeviceCaps(HANDLE handle, cdrcaps_tag* caps);
/* The speed factor of a data rate (1x is 176.4 kB/s of audio). */
NKAPI float NKCALL cdr_DataRateToSpeedIndex(uint32_t maxRate, uint32_t rate);
/* Reads the disc's table of contents into toc (a tCDRTOC); 0x8004E0CB without a disc. */
NKAPI int32_t NKCALL cdr_ReadTOC(HANDLE handle, void* toc, int32_t format, void* reserved);
/* The record of track number (as numbered on the disc), or null. */
NKAPI const tCDRTOCTRACK* NKCALL cdrtoc_GetTrack(const void* toc, int32_t number);
/* The disc's identifier, from its track starts and length. */
NKAPI uint32_t NKCALL nkcddb_DiscID(const void* toc);

/* Reads a CUE sheet and checks its BIN files: 0 with toc filled; 0x8004E008 for a sheet that is not
   one (details in error, at most errorChars), tracks out of order or a BIN shorter than the sheet
   says; 0x8004E007 when a file cannot be opened. */
NKAPI int32_t NKCALL NkCd_ReadCueSheet(const wchar_t* cuePath, tCDRTOC* toc, wchar_t* error, int32_t errorChars);
/* Puts an image into the image recorder as its disc (read only); null takes it out, and the
   recorder holds a blank disc again. */
NKAPI int32_t NKCALL NkCd_InsertImage(const wchar_t* cuePath);
/* Where the image recorder writes its next disc unless its dialog is given another path; null or
   empty: "Audio CD.cue" in the user's documents. */
NKAPI void NKCALL NkCd_SetImagePath(const wchar_t* cuePath);
NKAPI void NKCALL NkCd_GetImagePath(wchar_t* cuePath, int32_t chars);

/* ---- Audio sources the burners pull the project's audio from ---- */
typedef struct INkCDAudioSource INkCDAudioSource;
typedef struct INkCDAudioSourceVtbl {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(INkCDAudioSource* self, const IID* iid, void** out);
    ULONG(STDMETHODCALLTYPE* AddRef)(INkCDAudioSource* self);
    ULONG(STDMETHODCALLTYPE* Release)(INkCDAudioSource* self);
    int32_t(STDMETHODCALLTYPE* Open)(INkCDAudioSource* self);
    /* 16-bit stereo frames at 44,100 Hz into buffer; 0 with *got < wanted at the end. */
    int32_t(STDMETHODCALLTYPE* Read)(INkCDAudioSource* self, void* buffer, uint32_t wanted, uint32_t* got);
    int32_t(STDMETHODCALLTYPE* Close)(INkCDAudioSource* self);
    const WAVEFORMATEX*(STDMETHODCALLTYPE* GetFormat)(INkCDAudioSource* self);
    int64_t(STDMETHODCALLTYPE* GetLength)(INkCDAudioSource* self);   /* frames */
    int32_t(STDMETHODCALLTYPE* SetUseLoop)(INkCDAudioSource* self, int32_t useLoop);
} INkCDAudioSourceVtbl;
struct INkCDAudioSource {
    const INkCDAudioSourceVtbl* lpVtbl;
};

/* A CD layout entry as the burners take it: the head of a layout record (56 bytes). */
typedef struct tNKCDENTRYDATA {
    uint32_t dwFlags;          /* NKCDENTRY_* */
    wchar_t  szIsrc[13];
    uint16_t wReserved;
} tNKCDENTRYDATA;
#define NKCDENTRY_INDEX     0x1u
#define NKCDENTRY_COPYOK    0x2u
#define NKCDENTRY_EMPHASIS  0x4u
typedef struct tNKCDLAYOUTENTRY {
    int64_t  nPosition;        /* 100-ns units on the disc's audio, lead-in silence included */
    int64_t  nLength;
    uint32_t dwNumber;
    uint32_t adwReserved[3];
    uint16_t wFlags;           /* bit 0: a region (a track) */
    uint16_t wReserved;
    wchar_t* pszSecond;
    tNKCDENTRYDATA* pCdData;   /* null: a track with no settings */
    uint32_t dwType;
    wchar_t  szName[4];
} tNKCDLAYOUTENTRY;

/* The disc-at-once burn's record (720 bytes). */
typedef struct tNKDAOXBURN {
    tNKLIST* pDevices;
    tPARAMETERS_DEVDES device;
    uint32_t dwSpeed;
    INkCDAudioSource* pSource;
    tNKLIST* pEntries;         /* tNKCDLAYOUTENTRY items in disc order */
    wchar_t  szCatalog[14];
    int32_t  nFirstTrack;
    int32_t  nReserved;
    int32_t  bStrictRedBook;
    wchar_t* pszTempPath;      /* 260 characters */
    int32_t  nValue1, nValue2;
} tNKDAOXBURN;

/* The track-at-once burn's record (676 bytes). */
typedef struct tNKTAOXBURN {
    tNKLIST* pDevices;
    tPARAMETERS_DEVDES device;
    uint32_t dwSpeed;
    INkCDAudioSource* pSource; /* null: nothing to burn (the dialog can still close the disc) */
    int32_t  nOne;
    int32_t  nValue1, nValue2;
} tNKTAOXBURN;

/* One track chosen for extraction (48 bytes). */
typedef struct tNKDAEXITEM {
    int32_t  nOptimisation;
    int32_t  nReserved1;
    int32_t  nTarget;
    int32_t  nAdapter;
    int32_t  nReserved2;
    uint32_t dwStart;          /* the track's sectors */
    uint32_t dwLength;
    int32_t  anReserved[3];
    uint32_t dwDiscId;
    int32_t  nTrackIndex;      /* from 0 */
} tNKDAEXITEM;

/* The extraction's record (680 bytes). */
typedef struct tNKDAEX {
    tNKLIST* pDevices;
    tNKLIST* pItems;           /* pointers to tNKDAEXITEM blocks the dialog allocates with GlobalAlloc */
    tPARAMETERS_DEVDES device;
    int32_t  nValue1;
    int32_t  nOptimisation;
    int32_t  nOne;
    int32_t  nValue2, nValue3;
} tNKDAEX;

/* Progress of a burn or extraction: position and total in sectors; nonzero cancels. */
typedef int32_t(NKCALL* PFNNKCDPROGRESS)(void* context, uint32_t done, uint32_t total);

/* Writes the disc of a disc-at-once record to an image: the BIN beside the CUE sheet, written
   under temporary names and named only once complete (a cancel or failure leaves neither). 0;
   0x8004E00C cancelled; 0x8004E108 a layout the disc cannot hold (details in error). */
NKAPI int32_t NKCALL NkCd_WriteDaoImage(const tNKDAOXBURN* burn, const wchar_t* cuePath, PFNNKCDPROGRESS progress,
                                        void* context, wchar_t* error, int32_t errorChars);
/* Appends the source as one track to an image (a new image when none is at the path); close
   finishes the disc, after which nothing more is appended (0x8004E0CA). */
NKAPI int32_t NKCALL NkCd_AppendTaoTrack(INkCDAudioSource* source, const wchar_t* cuePath, int32_t close,
                                         PFNNKCDPROGRESS progress, void* context);
/* Reads a track of the inserted disc into a 16-bit stereo wave file (written under a temporary
   name, named once complete). */
NKAPI int32_t NKCALL NkCd_ExtractTrack(const tCDRTOC* toc, const wchar_t* cuePath, int32_t trackIndex,
                                       const wchar_t* wavPath, PFNNKCDPROGRESS progress, void* context);

/* The layer's own dialogs: each shows its window, does its work and reports its errors. */
NKAPI int32_t NKCALL NkDAOX_Dialog(HWND owner, tNKDAOXBURN* burn);
NKAPI int32_t NKCALL NkTAOX_Dialog(HWND owner, tNKTAOXBURN* burn);
NKAPI int32_t NKCALL NkDAEX_Dialog(HWND owner, tNKDAEX* extract);
/* "Track NN.wav" in folder; 0. */
NKAPI int32_t NKCALL NkDAEX_AutoName(const tNKDAEXITEM* item, const wchar_t* folder, void* reserved, wchar_t* path,
                                     int32_t chars);
NKAPI int32_t NKCALL NkDAEX_RipItemToWav(HWND owner, tNKLIST* devices, const tNKDAEXITEM* item, const wchar_t* path,
                                         int32_t chars, const void* toc);
/* The layer's words for a burn result (context 1 a burn); nothing for 0 or a cancel. */
NKAPI int32_t NKCALL NkCDUI_CD_ShowErrorBox(HWND owner, int32_t result, HANDLE device, int32_t context);

/* A combo box of the device's write speeds ("24.0x", the data rate as item data; empty and
   disabled without a device), the rate's item selected, else the last. */
NKAPI void NKCALL NkCd_FillSpeedList(HWND combo, HANDLE device, uint32_t rate);
NKAPI void NKCALL NkCd_SelectSpeed(HWND combo, uint32_t rate);

/* ISRC texts "CC-XXX-YY-NNNNN" and their stored twelve characters. */
NKAPI int32_t NKCALL cdr_FormatISRC(wchar_t* text, const wchar_t* stored);
NKAPI int32_t NKCALL cdr_ParseISRC(wchar_t* stored, const wchar_t* text);

/* ---- CD project files (the disc-layout program's projects) ---- */
/* The body as the layer reads it (564 bytes); lists hold pointers to GlobalAlloc blocks. */
typedef struct tNKCDPRJ_POINT {
    int32_t nPosition;         /* samples at 44,100 Hz from the event's start */
    float   fValue;
    int32_t nCurve;            /* 0, 1 linear; 2 fast; 3, 4 slow */
} tNKCDPRJ_POINT;
typedef struct tNKCDPRJ_ENVELOPE {
    int32_t  nReserved0;
    uint32_t dwId;             /* "fenv" */
    int32_t  anReserved[2];
    int32_t  nPoints;
    tNKCDPRJ_POINT* pPoints;
} tNKCDPRJ_ENVELOPE;
typedef struct tNKCDPRJ_EVENT {
    int32_t  nReserved0;
    int32_t  nMedia;           /* index in the media list; -1 none */
    int32_t  nReserved8;
    uint32_t nStart, nOffset, nLength;   /* samples at 44,100 Hz */
    int32_t  nReserved24;
    int32_t  nNameChars;       /* with the terminator; 0 no name */
    wchar_t* pszName;
    tNKLIST* pEnvelopes;       /* tNKCDPRJ_ENVELOPE pointers */
} tNKCDPRJ_EVENT;
typedef struct tagNKCDPRJ_TRACK_PROJECT {
    int32_t  anReserved[3];
    tNKLIST* pEvents;          /* tNKCDPRJ_EVENT pointers */
} tagNKCDPRJ_TRACK_PROJECT;
typedef struct tagNKCDPRJ_PROJECT {
    int32_t  nReserved0;
    uint32_t dwVersion;        /* 0x10000: the PQ item texts are narrow */
    int32_t  anReserved8[2];
    uint32_t dwSampleRate;
    int32_t  anReserved20[2];
    wchar_t  szPath[260];
    tNKLIST* pMedia;           /* wchar_t* paths */
    tNKLIST* pTracks;          /* tagNKCDPRJ_TRACK_PROJECT pointers */
    int32_t  nSummaryCount;    /* the disc's summary: four-character ids and texts */
    void*    pSummary;         /* tNKCDPRJ_SUMMARYITEM array */
} tagNKCDPRJ_PROJECT;
typedef struct tNKCDPRJ_SUMMARYITEM {
    uint32_t dwId;
    wchar_t* pszText;
} tNKCDPRJ_SUMMARYITEM;

/* 0 when the open file (from its start) is a CD project, with its version. */
NKAPI int32_t NKCALL NkCDProject_IsProject(HANDLE file, uint32_t* version);
/* Reads the body; 0x4E000 when part of it was damaged (what was read is kept), negative on failure. */
NKAPI int32_t NKCALL NkCDProject_ReadProject(HANDLE file, tagNKCDPRJ_PROJECT* project, uint32_t* version);
NKAPI void NKCALL NkCDProject_FreeProject(tagNKCDPRJ_PROJECT* project);

/* A PQ list item (40 bytes) with its text behind it. */
typedef struct cditemtag {
    int32_t  nType;            /* 0 marker, 1 region, 3 CD track, 4 CD index */
    int32_t  nReserved;
    uint32_t dwStart, dwLength;   /* sectors */
    uint8_t  bFlags;           /* bit 0 copy permitted, bit 1 pre-emphasis, bit 3 an ISRC */
    uint8_t  abReserved[7];
    char     szIsrc[12];       /* no terminator when twelve long */
    int32_t  nTextChars;
} cditemtag;
/* Appends (index -1) a copy of the item with its text to a list of pointers. */
NKAPI int32_t NKCALL NkPQList_InsertItem(tNKLIST* list, int32_t index, const cditemtag* item, const wchar_t* text);
NKAPI const wchar_t* NKCALL NkPQList_GetItemText(const cditemtag* item);
/* Frees the items of such a list (the list itself stays). */
NKAPI void NKCALL NkPQList_FreeItems(tNKLIST* list);

/* ---- Video CD and data CD burners ---- */

/* Burn flag: a test write (everything is done, nothing is kept). */
#define NKCD_BURN_TESTWRITE 0x80000000u

/* The Video CD burner's parameters (80 bytes, zero-filled). */
typedef struct tNKVCDBURNPARAMS {
    HANDLE   hDevice;
    uint32_t dwSpeed;
    uint32_t dwFlags;          /* NKCD_BURN_TESTWRITE */
    wchar_t  szLabel[33];      /* at most 32 characters */
    uint16_t wReserved;
} tNKVCDBURNPARAMS;

/* The data burner's parameters (zero-filled to 86 bytes). */
typedef struct tNKDATABURNPARAMS {
    HANDLE   hDevice;
    uint32_t dwSpeed;
    uint32_t dwFlags;          /* NKCD_BURN_TESTWRITE */
    uint32_t dwOne;
    wchar_t  szLabel[35];      /* at most 33 characters */
} tNKDATABURNPARAMS;

/* A burner's status (48 bytes): phase 0 preparing, 1 lead-in, 2 tracks or data, 3 lead-out,
   4 closing the disc, 6 nothing new, 7 finished (with its result). */
typedef struct tNKCDBURNSTATUS {
    int32_t  nPhase;
    int32_t  nSubPhase;
    uint32_t dwPosition;       /* sectors */
    uint32_t dwTotal;
    int64_t  nBufferLevel;
    int64_t  nBufferSize;
    int32_t  anReserved[2];
    int32_t  nResult;
    int32_t  nPad;
} tNKCDBURNSTATUS;

#ifdef __cplusplus
/* Burns one MPEG-1 system stream of Video CD packs as a Video CD: the recorder writes a BIN of
   raw mode 2 sectors (track 1 the ISO 9660 file system with the disc's INFO.VCD and ENTRIES.VCD,
   track 2 the packs, one to a form 2 sector) with its CUE sheet. */
struct INkCDBurnVCDBasic : public IUnknown {
    /* 3 */ virtual int32_t STDMETHODCALLTYPE SetParameters(const tNKVCDBURNPARAMS* parameters) = 0;
    /* 4: a list of pointers to paths (the first is burned). */
    virtual int32_t STDMETHODCALLTYPE SetFiles(tNKLIST* files) = 0;
    /* 5 */ virtual int32_t STDMETHODCALLTYPE Start() = 0;
    /* 6: a tNKCDBURNSTATUS. */
    virtual int32_t STDMETHODCALLTYPE GetStatus(void* status) = 0;
    /* 7 */ virtual int32_t STDMETHODCALLTYPE AbortBurn() = 0;
};
/* Burns files to a data CD (one mode 1 track, ISO 9660, the files in its root). */
struct INkCDBurnDataBasic : public IUnknown {
    /* 3 */ virtual int32_t STDMETHODCALLTYPE Initialize(const tNKDATABURNPARAMS* parameters) = 0;
    /* 4: disc paths "\name"; 0x80070057 for a folder or a name given twice. */
    virtual int32_t STDMETHODCALLTYPE AddFile(const wchar_t* source, const wchar_t* discPath) = 0;
    /* 5 */ virtual int32_t STDMETHODCALLTYPE Start() = 0;
    /* 6 */ virtual int32_t STDMETHODCALLTYPE AbortBurn() = 0;
    /* 7: a tNKCDBURNSTATUS. */
    virtual int32_t STDMETHODCALLTYPE Poll(void* status) = 0;
};
NKAPI int32_t NKCALL NkCDGetINkCDBurnVCDBasic(INkCDBurnVCDBasic** burner);
NKAPI int32_t NKCALL NkCDGetINkCDBurnDataBasic(INkCDBurnDataBasic** burner);
#endif
