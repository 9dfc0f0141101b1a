/* The kernel's explorer control "NkKrn_ExplorerEx_Class": a folder tree beside a file list. Its
   owner fills a 1,564-byte state block before creating it (the creation data) and reads it back
   with NKEXPM_GETSTATE; the control tells its parent through WM_NOTIFY records (tNKEXPNOTIFY) from
   its control id. Files are listed through the owner's filter callback while the listing is filtered. */
#pragma once
#include <windows.h>
#include <stdint.h>
#include "nkbase.h"

#define NKEXPLORER_CLASS L"NkKrn_ExplorerEx_Class"

/* View flags, the state block's first word. */
#define NKEXPV_FILTERED 0x01u   /* only the files the filter shows; clear: All Files */
#define NKEXPV_TREE     0x04u
#define NKEXPV_REGION   0x08u
#define NKEXPV_SUMMARY  0x10u
#define NKEXPV_DETAILS  0x20u

typedef int (NKCALL *PFNNKEXPFILTER)(const wchar_t* path, int filtered);

#define NKEXP_STATEBYTES 1564
typedef struct tNKEXPSTATE {
    uint32_t       viewFlags;
    void*          storage;
    uint32_t       autoPreviewOff;      /* the control's: Auto Preview switched off */
    int32_t        treeWidth;
    int32_t        regionHeight;
    uint32_t       reserved[3];
    wchar_t        folder[MAX_PATH];    /* the control's: the folder shown */
    uint8_t        own[1552 - 32 - MAX_PATH * 2];
    void*          mediaExtensions;     /* byte 1552 */
    PFNNKEXPFILTER filter;              /* byte 1556 */
    void*          rememberedTexts;     /* byte 1560 */
} tNKEXPSTATE;

/* One item the control hands out: its full path and item flags. */
#define NKEXPF_FOLDER     0x10000u   /* a folder that can be explored */
#define NKEXPF_NOFOLDER   0x40000u   /* no folder may be created here */
#define NKEXPF_NODELETE   0x80000u
#define NKEXPF_NORENAME   0x100000u
typedef struct tNKEXPITEM {
    wchar_t  path[MAX_PATH];
    uint32_t flags;
} tNKEXPITEM;

/* Messages. */
#define NKEXPM_GETSTATE     1538   /* 0, state block: fill it */
#define NKEXPM_GETSELECTION 1541   /* 1, tNKLIST of tNKEXPITEM: the selected files appended; their count */
#define NKEXPM_REFRESH      1548   /* 0, path: what shows it again; an empty text: the current view */
#define NKEXPM_CURRENTITEM  1550   /* 0, tNKLIST of tNKEXPITEM: the current folder appended; nonzero when done */
#define NKEXPM_PLAY         1561   /* 0, 0: preview the selected file (notification 10) */
#define NKEXPM_SETFOLDER    1570   /* 0, path: show the folder; nonzero when it exists */
#define NKEXPM_SELECTNAME   1571   /* 0, name in the current folder: select it alone; nonzero when listed */
#define NKEXPM_CREATEDATA   1572   /* 0, IDataObject** out: the selected files as a shell drop; nonzero when made */
#define NKEXPM_LISTWINDOW   1573   /* the file list window */
#define NKEXPM_TREEWINDOW   1574   /* the folder tree window */
/* View toggles (WM_COMMAND). */
#define NKEXPC_TREE     40040
#define NKEXPC_REGION   40041
#define NKEXPC_SUMMARY  40042
#define NKEXPC_DETAILS  40043
#define NKEXPC_ALLFILES 40044
#define NKEXPC_AUTOPREVIEW 40038   /* the toolbar's Auto Preview switch */

/* Notification codes and their record. */
#define NKEXPN_DRAGBEGIN   1
#define NKEXPN_DRAGDROP    3
#define NKEXPN_DRAGCANCEL  4
#define NKEXPN_PREVIEW     10   /* data: the tNKEXPITEM to preview */
#define NKEXPN_ITEMMENU    12   /* point: where the list's context menu goes */
#define NKEXPN_PATHCHANGED 50   /* data: the folder's path */
typedef struct tNKEXPNOTIFY {
    NMHDR    hdr;
    POINT    point;
    void*    data;
    uint32_t reserved1;
    int32_t  command;
    uint32_t reserved2[2];
    COLORREF colours[3];
} tNKEXPNOTIFY;

NKAPI int32_t NKCALL NkExplorer_RegisterClass(void);
