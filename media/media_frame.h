// Services of the media model that the shell's dispatcher and frame call: the recent-files list of the
// File menu and the media pool's peak state.
#pragma once

#include <windows.h>

#include "nkmetric.h"
#include "result.h"

enum : int32_t {
    RECENTFILE_MARK     = 400,    // the mark of a valid item in the store
    RECENTFILE_METRIC   = 1000,   // item i: path in 1000 + 2i, mark in 1001 + 2i
    RECENTFILE_COMMAND  = 32145,  // File menu entry of item i: 32145 + i
    RECENTFILE_MAXITEMS = 10,
};

struct tRECENTFILE {
    uint32_t mark;
    wchar_t  path[260];
};

// The recent projects, most recent first. The store is the application's preference store (none: the
// list lives only in memory).
struct tRECENTFILES {
    HNKMETRIC    store;
    HWND         frame;    // whose File menu shows the entries
    int32_t      count;
    int32_t      capacity;
    tRECENTFILE* items;
};

// The application's list.
extern tRECENTFILES g_RecentFiles;

// Frees the old items and, when the menu is enabled, reads the list from the store and appends its
// entries to the frame menu's File menu (commands from 32145), after a separator.
void     RecentFiles_Load(HWND frame, tRECENTFILES* list);
void     RecentFiles_Rebuild(HWND frame, tRECENTFILES* list);
// Writes the list to the store, clearing the old slots first, removes its File menu entries and frees it.
void     RecentFiles_Save(tRECENTFILES* list);
// Puts a path at the top (an already listed path keeps its place); the File menu follows.
void     RecentFiles_Add(HWND frame, const wchar_t* path, tRECENTFILES* list);
// 0 and the index when the path is listed (case-insensitive), else 0x8004E00A.
NKRESULT RecentFiles_Find(const wchar_t* path, int32_t* index, const tRECENTFILES* list);
// Takes a path out of the list and the menu; 0x80004005 when it is not listed.
NKRESULT RecentFiles_Remove(HWND frame, const wchar_t* path, tRECENTFILES* list);
// Opens item index (File menu command 32145 + index): a failure drops it, success moves it to the top.
NKRESULT RecentFiles_Open(HWND frame, int32_t index, tRECENTFILES* list);
NKRESULT RecentFiles_OpenEntry(HWND frame, int index, tRECENTFILES* list);
// "&n " and the path (its file name only when full paths are off), every "&" doubled; at most limit - 1
// characters.
void     RecentFiles_FormatItem(uint32_t number, const wchar_t* path, wchar_t* text, int32_t limit);
// Opens one file by its kind; the recent-files list calls it for a chosen entry.
using PFNRECENTOPEN = NKRESULT (*)(const wchar_t* path);
void     RecentFiles_SetOpener(PFNRECENTOPEN open);

// True when some media of the application pool is marked as missing its peaks.
bool     MediaPool_AnyMissingPeaks();
