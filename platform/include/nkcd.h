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
