// Inside of the persistence module: what the container and the record files share.
#pragma once

#include "persist/persist.h"

#include <stdint.h>
#include <unordered_map>

struct tMEDIAPOOLNODE;

// The project pool's entries by media id, made once for a read and handed to the take reader.
typedef std::unordered_map<int32_t, tMEDIAPOOLNODE*> tMEDIABYID;

// Fences the stream to [base, base + length) when the handle stands at position (~0: not known);
// small windows are read at once.
NKRESULT FileStream_SetWindowAt(CFileHandleStream* stream, uint64_t base, uint64_t length, uint64_t position);

// Turns the window off without moving the handle (the caller positions it next).
void FileStream_EndWindow(CFileHandleStream* stream);
// The handle the stream reads and writes (a plain handle or a buffered file).
HANDLE FileStream_GetHandle(CFileHandleStream* stream);
// The file-handle stream behind an IStream, or null when it is another kind of stream.
CFileHandleStream* FileStream_FromIStream(IStream* stream);

// Adds a detail line for the next error box (the kernel's collected details).
void Persist_AddDetail(NKRESULT code, const wchar_t* text);

// A GUID in registry text form ("{...}") into a buffer of at least 39 characters.
void Persist_GuidText(const GUID* id, wchar_t* text);
