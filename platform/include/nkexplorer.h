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

/* The remembered-text list (state byte 1560): a tNKLIST of tNKEXPTEXT, the owner's, newest first.
   The control offers its texts in the address box and puts each place the user typed there first;
   it keeps at most NKEXP_MAXTEXTS. */
#define NKEXP_MAXTEXTS 32
typedef struct tNKEXPTEXT {
    wchar_t text[MAX_PATH];
} tNKEXPTEXT;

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
#define NKEXPM_RENAME       1552   /* 0, 0: rename the selected item in place */
#define NKEXPM_DELETE       1553   /* 0, 0: delete the selected items (to the recycle bin, asked) */
#define NKEXPM_NEWFOLDER    1556   /* 0, 0: a new folder in the current one, named in place */
#define NKEXPM_ADDFAVOURITE 1557   /* 0, 0: the selected folder (or the current one) joins the favourites */
#define NKEXPM_GETSELECTION 1541   /* 1, tNKLIST of tNKEXPITEM: the selected files and folders appended; their count */
#define NKEXPM_REFRESH      1548   /* 0, path: what shows it again; an empty text: the current view */
#define NKEXPM_CURRENTITEM  1550   /* 0, tNKLIST of tNKEXPITEM: the current folder appended; nonzero when done */
#define NKEXPM_PLAY         1561   /* 0, 0: preview the selected file (notification 10) */
#define NKEXPM_DRAGOVER     1558   /* tNKLIST of tNKEXPITEM or 0 (left), client point: nonzero when a drop is taken */
#define NKEXPM_DROPFILES    1560   /* tNKLIST of tNKEXPITEM, client point: a right-button drop (menu 19) */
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
/* The toolbar (child id NKEXP_TOOLBARID): its buttons' commands. */
#define NKEXP_TOOLBARID     1
#define NKEXPC_UP           40031
#define NKEXPC_REFRESH      40032
#define NKEXPC_NEWFOLDER    40033
#define NKEXPC_DELETE       40034
#define NKEXPC_FAVOURITE    40035
#define NKEXPC_STARTPREVIEW 40036
#define NKEXPC_STOPPREVIEW  40037
#define NKEXPC_VIEWS        40039
#define NKEXPC_WEB          40047
/* Child windows tests and owners reach. */
#define NKEXPM_SUMMARYWINDOW 1575   /* the summary pane (a read-only edit) */
#define NKEXPM_REGIONWINDOW  1576   /* the region pane (a list of markers and regions) */
#define NKEXPM_TOOLBARWINDOW 1577
#define NKEXPM_ADDRESSWINDOW 1578   /* the address box (an editable drop-down of the remembered texts) */

/* Notification codes and their record. */
#define NKEXPN_DRAGBEGIN   1
#define NKEXPN_DRAGDROP    3
#define NKEXPN_DRAGCANCEL  4
#define NKEXPN_PREVIEW     10   /* data: the tNKEXPITEM to preview */
#define NKEXPN_ITEMMENU    12   /* point: where the list's context menu goes */
#define NKEXPN_PATHCHANGED 50   /* data: the folder's path */
#define NKEXPN_STOPPREVIEW 11   /* stop the preview; nonzero when one was playing */
#define NKEXPN_TOOLTIP     13   /* data: tNKEXPTIP to fill */
#define NKEXPN_VIEWMENU    14   /* point: the view menu */
#define NKEXPN_FOLDERMENU  15   /* point: the menu of the folder shown (NKEXPM_CURRENTITEM) */
#define NKEXPN_DETAILSMENU 16   /* point, data: tNKLIST of tNKEXPITEM the panes describe */
#define NKEXPN_DROPMENU    19   /* point, data: tNKLIST of tNKEXPITEM dropped; the owner writes its
                                   choice into hdr.code: NKEXPDROP_* or 0 */
#define NKEXPN_TOOLCOMMAND 33   /* command: a toolbar button the owner handles */
#define NKEXPN_DESCRIBE    40   /* data: tNKEXPENTRY to describe (summary text, markers) */
#define NKEXPN_FORGET      41   /* data: tNKEXPENTRY whose lists the owner destroys */
#define NKEXPN_CONFIRMDELETE 54 /* command: 1 one tNKEXPDELETE, 2 a tNKLIST of them; 1 go ahead, 3 cancel */
#define NKEXPN_DELETED     55   /* command, data as for 54: the deletion ran; what is left may be reopened */
#define NKEXPN_RENAME      62   /* data: tNKEXPRENAME; nonzero when the owner renamed (state 2048 done) */

#define NKEXPDROP_COPY     11
#define NKEXPDROP_MOVE     12
#define NKEXPDROP_SHORTCUT 21

typedef struct tNKEXPTIP {
    uint32_t reserved;
    uint32_t command;     /* byte 4 */
    uint32_t reserved2[2];
    wchar_t  text[80];    /* byte 16 */
} tNKEXPTIP;

/* A marker (length 0) or region in a file, for the region pane. */
typedef struct tNKEXPMARKER {
    int64_t start;        /* 100-ns units */
    int64_t length;
    wchar_t name[64];
} tNKEXPMARKER;

typedef struct tNKEXPENTRY {
    tNKEXPITEM item;
    int32_t    kind;              /* the owner's: what the file is */
    wchar_t    text[260];         /* the summary */
    void*      markers;           /* tNKLIST of tNKEXPMARKER, the owner's */
    void*      reserved;
} tNKEXPENTRY;

#define NKEXPDEL_FOLDER 0x10000u
typedef struct tNKEXPDELETE {
    uint32_t flags;
    uint32_t length;              /* characters of path */
    wchar_t  path[MAX_PATH];
} tNKEXPDELETE;

#define NKEXPRN_BUSY 8u
#define NKEXPRN_DONE 2048u
typedef struct tNKEXPRENAME {
    HWND     owner;
    wchar_t  oldPath[MAX_PATH];
    wchar_t  newPath[MAX_PATH];
    uint32_t state;
    void*    list;                /* the owner's: the companion extensions renamed too */
} tNKEXPRENAME;

/* The storage object: it keeps the favourites (each a name and a folder). */
#define NKEXPSM_GETFAVOURITES 1024   /* words[0]: tNKLIST of tNKEXPFAVOURITE, filled */
#define NKEXPSM_SETFAVOURITES 1025   /* words[0]: tNKLIST of tNKEXPFAVOURITE, taken as the favourites */
#define NKEXPSM_MAYADD        1042   /* words[1]: item flags, words[2]: the path; answer in words[2] */
#define NKEXPSM_GETTEXT       1043   /* words[0]: index of the init record's texts; answers the text */
typedef struct tNKEXPMSG {
    uint32_t  message;
    HWND      hwnd;
    uintptr_t words[3];
} tNKEXPMSG;

typedef struct tNKEXPFAVOURITE {
    uint16_t nameChars;           /* with the terminator */
    uint16_t pathChars;
    wchar_t  name[MAX_PATH];
    wchar_t  path[MAX_PATH];
} tNKEXPFAVOURITE;

typedef struct tNKEXPSTORAGEINIT {
    uint32_t       skin;
    const wchar_t* texts[8];      /* Desktop, My Documents, My Favorites, Entire Network, System Folder, 3 column layouts */
} tNKEXPSTORAGEINIT;

#ifdef __cplusplus
struct INkExpStorage : public IUnknown {
    virtual LRESULT STDMETHODCALLTYPE Message(tNKEXPMSG* msg) = 0;
};
#else
typedef struct INkExpStorage INkExpStorage;
#endif

NKAPI int32_t NKCALL GetCExpStorageFS(void* callback, uint32_t reserved, const tNKEXPSTORAGEINIT* init,
                                      INkExpStorage** out);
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
