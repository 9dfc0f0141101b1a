/* The CD device and burning layer: drives, their media and the disc dialogs. This build finds no
   drives (none exists under the platform it runs on): the layer starts and stops, answers an
   empty device list, and every call on a device fails with "not found". */
#pragma once

#include "nkbase.h"
#include "nklist.h"

/* One drive as the device list holds it. */
typedef struct tCDRDEVICE {
    wchar_t  szDescription[128];
    wchar_t  szVendor[32];
    uint32_t dwFlags;
} tCDRDEVICE;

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
NKAPI int32_t NKCALL cdr_Open(const tCDRDEVICE* device, HANDLE* handle);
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
