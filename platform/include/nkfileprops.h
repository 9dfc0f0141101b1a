/* The kernel library's file-properties dialog: the shell's own Properties sheet of a file. */
#pragma once
#include "nkbase.h"

/* Which file (64 bytes). */
typedef struct tNKFILEPROPSINFO {
    uint32_t reserved0;                  /* 0 */
    uint32_t kind;                       /* NKFILEPROPS_PATH */
    const wchar_t* path;
    const wchar_t* title;                /* what the owner calls the dialog; the shell names its sheet */
    uint32_t reserved1;                  /* 0 */
    void* fileIO;                        /* the file-I/O manager, or null */
    uint32_t reserved[10];
} tNKFILEPROPSINFO;

#define NKFILEPROPS_INFOSIZE 64
#define NKFILEPROPS_PATH 1

/* Shows the file's Properties sheet modally over the owner, as the shell's own "properties"
   command for the file does, and returns when it closes: 1, or 0 when the record is not of the
   size given, names no file that exists, or the shell has no sheet for it. */
NKAPI int32_t NKCALL NkFileProperties(HWND owner, const tNKFILEPROPSINFO* info, uint32_t size);
