// The Open dialog: the system's open dialog (explorer style, resizable) with a pane that tells what
// the selected file is (its type, streams, audio and video formats and lengths), a "Recent:" list
// of folders, the file type's "Custom..." and "About..." buttons and the choice to open a numbered
// still image as an image sequence. Its filter rows list every type the file-format layer reads.
// File Open and File Import Media (and whatever else chooses files to open) run it.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "nklist.h"
#include "result.h"

// NKFILE_DLG_PARAMS flags.
#define NKFILEDLG_MULTISELECT   0x1   // several files may be chosen
#define NKFILEDLG_NOCDANDALL    0x2   // no "CD Audio" row and no combined row
#define NKFILEDLG_NOPROJECTS    0x4   // no project rows (the combined row is "All Media Files")

// The caller's parameters and what the dialog hands back.
struct NKFILE_DLG_PARAMS {
    const wchar_t* pszTitle;          // null: the dialog's own title ("Open")
    int32_t  nCaller;                 // not read (File Open passes 191, Import Media 15)
    uint32_t dwFlags;                 // NKFILEDLG_*
    int32_t  nCapacity;               // characters of the path buffer with NKFILEDLG_MULTISELECT (else MAX_PATH)
    int32_t  nFirstNameOffset;        // out: where the first file name starts in the buffer
    int32_t  nReserved1;
    int32_t  nReserved2;
    void*    pReserved;
    const wchar_t* pszPreferredExtension;   // ".wav": the first row listing it is chosen at the start
    int32_t  nInitialRow;             // 1: the combined row at the start (without a preferred extension)
    int32_t  nReserved3;
    int32_t  bSequence;               // out: "Open still image sequence" was ticked
    int32_t  nFirstNumber;            // out: the number of the selected image
    int32_t  nDigitCount;             // out: the digits of its name
    int32_t  nImageCount;             // out: images of the sequence at OK, 0 when not one
};

// A record the caller passes; the dialog keeps it and does not fill it.
struct NKFILETYPEINFO {
    uint32_t dwReserved[8];
};

// Runs the dialog over the caller's buffer (emptied first): 0 when the user chose a file (for several
// files the buffer holds the folder, a null, then each name and a null), 1 when cancelled or when the
// system's dialog failed.
int Project_FileOpenDlg(HWND owner, wchar_t* buffer, NKFILE_DLG_PARAMS* params, NKFILETYPEINFO* info);

// The files a successful dialog chose, added to an open list (a sequence as its "META:\" path).
[[nodiscard]] NKRESULT OpenDlg_AddChosenFiles(tNKLIST** list, const wchar_t* buffer, const NKFILE_DLG_PARAMS* params);
// The dialog over the owner for several files (title null: "Open"; flags NKFILEDLG_*, NOPROJECTS for
// media only) and what was chosen put on the open list; chosen (may be null) gets the first path, for
// a box. NK_E_CANCELLED when the user cancelled.
[[nodiscard]] NKRESULT OpenDlg_ChooseFiles(HWND owner, const wchar_t* title, uint32_t flags, tNKLIST** list,
                                           std::wstring* chosen);

// ---- the filter ----

// One row of the dialog's file types.
struct tOPENDLGROW {
    std::wstring text;        // "Wave (*.wav;*.wave;*.bwf)"
    std::wstring patterns;    // "*.wav;*.wave;*.bwf"
    int32_t plugIn;           // the file-I/O manager's type index, -1 for rows of the program's own
};

// The rows for the flags, in order: CD Audio, the project kinds, the combined row, each file type
// the file-format layer reads, All Files. *combined gets the 1-based row of the combined row (0 when
// there is none).
std::vector<tOPENDLGROW> OpenDlg_FilterRows(uint32_t flags, int32_t* combined);
// The rows as the system's filter text (pairs of texts, each ended by a null, a null last).
std::wstring OpenDlg_FilterText(const std::vector<tOPENDLGROW>& rows);
// The 1-based row of the filter text whose patterns list the extension (".wav"), 0 when none does.
int32_t OpenDlg_FilterIndexOfExtension(const wchar_t* extension, const wchar_t* filterText);

// ---- recently used folders ----

// Puts a name at the top of an MRU store of the preference store (the one the Open dialog uses is
// "MRU Folders"), a name already there moving up; the oldest falls off at the store's capacity. 1,
// or 0 when the store cannot be opened.
int NkAddMRUNames(const wchar_t* store, const wchar_t* name);
// The names of the store, most recent first (empty ones skipped), at most capacity.
std::vector<std::wstring> OpenDlg_ReadMRUNames(const wchar_t* store, int32_t capacity);
// Empties the combo box and fills it with the store's names.
void OpenDlg_FillMRUCombo(HWND combo, const wchar_t* store);
// For an existing folder: NkAddMRUNames and the combo filled again.
void OpenDlg_AddMRUFolder(HWND combo, const wchar_t* store, const wchar_t* path);

// ---- the pane ----

// What the pane shows of a file.
struct tOPENDLGINFO {
    std::wstring type;
    std::wstring streams;
    std::wstring audio, audioLength;
    std::wstring video, videoLength;
    int64_t firstNumber = -1;   // a numbered still image with the next number beside it
    int32_t imageCount = 0;
    int32_t digitCount = 0;
};

// Describes the file as the pane shows it (a media file through the application's pool).
void OpenDlg_DescribeFile(const wchar_t* path, tOPENDLGINFO* info);
