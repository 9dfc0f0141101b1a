// Small stateless helpers every subsystem shares: wide strings, rectangles and GDI, packed DIBs,
// 64-bit file positions, sample/time conversion, format initialisers, list shortcuts, CRC-32.
// Every helper may be called from any thread.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <stddef.h>
#include <stdint.h>

#include "nkbase.h"
#include "nklist.h"
#include "result.h"
#include "include/videoformat.h"

// ---- Wide strings. Sizes are counts of characters including the terminator. ----

// Appends source to destination; no bound. Returns destination.
wchar_t* Str_Cat(wchar_t* dest, const wchar_t* src);
// Copies source to destination; no bound. Returns destination.
wchar_t* Str_Copy(wchar_t* dest, const wchar_t* src);
// size > 0: copies at most size-1 characters, zero-pads up to size and terminates. size <= 0: no change.
wchar_t* Str_CopyN(wchar_t* dest, const wchar_t* src, int32_t size);
// As Str_CopyN, answering the destination's length (0 for a null destination). size < 0: copies
// nothing and answers 0; size 0: answers the length the destination already holds.
int32_t Str_CopyNLen(wchar_t* dest, const wchar_t* src, int32_t size);
int32_t Str_CopyNLen2(wchar_t* dest, const wchar_t* src, int32_t size);
// Appends at most size - length - 1 characters when the present length is below size. Returns dest.
wchar_t* Str_CatBounded(wchar_t* dest, const wchar_t* src, int32_t size);
// Length in characters; 0 for null.
int32_t Str_Len(const wchar_t* text);
// Ordinal comparison (<0, 0, >0); null sorts as empty. Fits kernel list sort and search callbacks.
int NKCALL Str_Cmp(const wchar_t* a, const wchar_t* b);
// Case-insensitive ordinal comparison.
int NKCALL Str_ICmp(const wchar_t* a, const wchar_t* b);
// Case-insensitive comparison of at most the first n characters of each; n < 0 compares equal.
int Str_ICmpN(const wchar_t* a, const wchar_t* b, int32_t n);
// First occurrence of pattern in text, or null.
wchar_t* Str_Find(const wchar_t* text, const wchar_t* pattern);
// First occurrence of ch, or the terminator.
wchar_t* Str_FindCharOrEnd(const wchar_t* text, wchar_t ch);
// Last occurrence of ch, or the terminator when there is none.
wchar_t* Str_FindLastChar(const wchar_t* text, wchar_t ch);
// Past leading white space.
wchar_t* Str_SkipSpace(const wchar_t* text);
// The file-name part of a path: what follows its last backslash, slash or colon.
const wchar_t* Str_FileNamePart(const wchar_t* path);
// Scans to the first digit (*isDigit = 1) or to the first white space or the end (*isDigit = 0).
wchar_t* Str_FindDigitInWord(const wchar_t* text, int* isDigit);
// ANSI code page to UTF-16 (precomposed), terminated within size; characters written, 0 on failure.
int32_t Str_FromAnsi(wchar_t* dest, const char* ansi, int32_t size);
// UTF-16 to the ANSI code page, terminated within size bytes; bytes written, 0 on failure. An empty
// text gives an empty result.
int32_t Str_ToAnsi(char* dest, const wchar_t* text, int32_t size);

// ---- Windows and GDI. ----

// left <= x < right and top <= y < bottom.
bool Rect_ContainsPoint(const RECT* rect, int x, int y);
// The window of this process at a screen point. A window of another program that the system
// reports there is looked through: our topmost visible window holding the point, down to its
// deepest child there. Null when none of ours is there.
HWND Wnd_OwnWindowFromPoint(POINT screen);
// Centres a dialog over its owner (the work area when it has none), keeping its size, on the
// owner's screen.
void Dlg_CenterOverOwner(HWND dialog);
// Where a new top-level window of this size opens beside its owner: centred across it a third of
// the way down, wholly on the owner's screen (the primary work area when there is no owner).
RECT Wnd_RectBesideOwner(HWND owner, int width, int height);
// The deepest visible child of parent at a screen point (parent itself when none).
HWND Wnd_DeepestChildAt(HWND parent, POINT screen);
// One of the system's cursors (an IDC_ id), loaded once: as LoadCursorW(nullptr, id).
HCURSOR Wnd_SystemCursor(LPCWSTR id);
// Marks rect of the window (all of it when null) to be painted. A window that is not shown is
// left alone: it has nothing to paint, and each invalidation asks the window system.
void Wnd_Invalidate(HWND wnd, const RECT* rect, BOOL erase);
// Marks the union of the rectangles with one request (empty ones are skipped), as Wnd_Invalidate.
void Wnd_InvalidateRects(HWND wnd, const RECT* rects, int count);
// Fills with the device context's background colour (an opaque text output of no characters).
void Gdi_FillRect(HDC dc, int x, int y, int width, int height);
void Gdi_FillRectOpaque(HDC dc, const RECT* rect);
// Stores value in the window's first extra word; answers the previous value.
LONG Wnd_SetExtraLong(HWND wnd, LONG value);
// Empties buffer, then asks the combo box for item index's text (CB_GETLBTEXT); answers its result.
LRESULT Combo_GetLBText(HWND combo, int index, wchar_t* buffer);
// Enables or disables each listed control id; the list ends with 0. Answers 0.
int Dlg_EnableItems(HWND dialog, BOOL enable, ...);

// ---- Packed DIBs (BITMAPINFOHEADER, masks or colour table, pixels in one block). ----

void* Dib_GetBits(const BITMAPINFOHEADER* header);
// pixels when not null, otherwise Dib_GetBits(header).
void* Dib_GetBitsOrGiven(const BITMAPINFOHEADER* header, void* pixels);
// A non-zero stride as given; otherwise the DWORD-aligned row size.
int32_t Dib_GetStride(const BITMAPINFOHEADER* header, int32_t stride);

// ---- Files. ----

// Size from the low and high words; no error check.
int64_t File_GetSize64(HANDLE file);
// Moves the file pointer; answers the new position, -1 (low half 0xFFFFFFFF) on failure. The system's
// last error tells a failure from a real position 0xFFFFFFFF.
int64_t File_Seek64(HANDLE file, int64_t distance, DWORD method);

// ---- Time (100 ns units) and audio formats. ----

// count / rate * 10^7 + 0.5, truncated toward zero; 0 when rate is 0.
int64_t Time_FromSampleCount(int64_t count, uint32_t rate);
// time * 10^-7 * rate + 0.5, truncated toward zero.
int64_t Time_ToSampleCount(int64_t time, uint32_t rate);
WAVEFORMATEX* WaveFormat_InitPcm(WAVEFORMATEX* format, WORD formatTag, DWORD samplesPerSec, WORD bitsPerSample,
                                 WORD channels);

// ---- Kernel list shortcuts. ----

// 0 <= index < count; a null list is empty.
bool List_IsValidIndex(const tNKLIST* list, int32_t index);
// Inserts one 4-byte item holding value at index (-1 appends).
NKRESULT List_InsertAt(tNKLIST* list, int32_t index, uint32_t value);
// Inserts one item copied from item at index (-1 appends).
NKRESULT List_InsertItemAt(tNKLIST* list, int32_t index, const void* item);
// A new pending heap-list block (null on failure); *result receives the kernel's code.
void* List_AllocItemEx(tNKLIST* list, int32_t bytes, NKRESULT* result);
// Places the pending block at index (-1 appends).
NKRESULT List_InsertAllocatedItem(tNKLIST* list, int32_t index);
// For a list sorted by each item's leading 64-bit time: the index of the last item at or before time,
// 0 when there is none.
int32_t TimeList_FindBefore(const tNKLIST* list, int64_t time);

// ---- Checksum. ----

// Reflected table-driven CRC-32 (polynomial 0x8001801B), no inversion; chains from 0.
uint32_t Crc32_Update(uint32_t value, const void* bytes, uint32_t length);
