/* RIFF (four-character ids, 32-bit sizes) and Wave64 (GUID ids, 64-bit sizes) chunk I/O on a Win32
   file handle, at the handle's current position. Every function also takes a buffered file's
   pseudo-handle (nkfile.h) in place of the handle; code that writes or reads many chunks should
   use one, since each chunk costs a few system calls on a plain handle and none on a buffered file.
   On a buffered file a write may stay in the buffer: its failure is reported by a later write, a
   completion, NkFile_Flush or NkFile_Detach.

   RIFF: a chunk is id (4), size (4, the data bytes), data, one pad byte when the size is odd. A list
   is a chunk "LIST" (or "RIFF" for the file) whose data begin with a four-character type.
   Wave64: a chunk is id (GUID, 16), size (8, counting the 24-byte header and the data but not the
   padding), data, padding to the next multiple of 8. A list has the list id and its data begin with a
   16-byte list type; the file header is a chunk with the riff id whose size is the whole file.

   Writing: Prepare writes a header with a provisional size and gives its location; Complete, with
   the position at the end of the data, patches the size, writes the padding and leaves the position
   after it. Reading: ReadChunkHeader reads the header at the position (the chunk record remembers
   where it started); ReadListType reads a list's type after its header; SkipChunk moves past the
   whole chunk and its padding. Sizes read from a file are checked: a header whose size cannot hold
   itself is bad data (0x8004E008). Results: 0, 0x8004E008 short read or bad data, 0x8004E009 write
   failure, 0x8004E00A not found, 0x80070057 bad arguments. */
#pragma once
#include "nkbase.h"

#define NKFOURCC(a, b, c, d) \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))
#define NKRIFF_ID_RIFF NKFOURCC('R', 'I', 'F', 'F')
#define NKRIFF_ID_LIST NKFOURCC('L', 'I', 'S', 'T')

/* To the end of the file (as the end of a search or a count). */
#define NKRIFF_TOEND ((int64_t)-1)

typedef struct tRIFFCHUNK {
    uint32_t id;
    uint32_t size;     /* data bytes, without header and pad byte */
    int64_t start;     /* file position of the header */
} tRIFFCHUNK;

typedef struct tRIFF64CHUNK {
    GUID id;
    uint64_t size;     /* header and data, without padding */
    int64_t start;     /* file position of the header */
} tRIFF64CHUNK;

/* The Wave64 ids of the file header and of lists, and the wave form and its chunks. */
NKAPI const GUID NKRIFF64_ID_RIFF;   /* {66666972-912E-11CF-A5D6-28DB04C10000} */
NKAPI const GUID NKRIFF64_ID_LIST;   /* {7473696C-912F-11CF-A5D6-28DB04C10000} */
NKAPI const GUID NKRIFF64_ID_WAVE;   /* {65766177-ACF3-11D3-8CD1-00C04F8EDB8A} */
NKAPI const GUID NKRIFF64_ID_FMT;    /* {20746D66-ACF3-11D3-8CD1-00C04F8EDB8A} */
NKAPI const GUID NKRIFF64_ID_DATA;   /* {61746164-ACF3-11D3-8CD1-00C04F8EDB8A} */

/* Positions. */
NKAPI int32_t NKCALL riff_SaveLocation(HANDLE file, int64_t* location);
NKAPI int32_t NKCALL riff_RestoreLocation(HANDLE file, int64_t location);
NKAPI int32_t NKCALL riff64_SaveLocation(HANDLE file, int64_t* location);
NKAPI int32_t NKCALL riff64_RestoreLocation(HANDLE file, int64_t location);

/* ---- RIFF ---- */
/* Writes the 12-byte file start "RIFF", size 4, form. */
NKAPI int32_t NKCALL riff_WriteFileID(HANDLE file, uint32_t form);
/* Reads the file start; 0x8004E008 unless it is a RIFF file. size: the RIFF size field. */
NKAPI int32_t NKCALL riff_ReadFileID(HANDLE file, uint32_t* form, uint32_t* size);
/* Adds delta to the RIFF size of the file start at position 0; the position is kept. */
NKAPI int32_t NKCALL riff_UpdateRIFFSize(HANDLE file, int32_t delta);
NKAPI int32_t NKCALL riff_PrepareChunk(HANDLE file, uint32_t id, int64_t* location);
NKAPI int32_t NKCALL riff_PrepareList(HANDLE file, uint32_t type, int64_t* location);
NKAPI int32_t NKCALL riff_CompleteChunk(HANDLE file, int64_t location);
NKAPI int32_t NKCALL riff_WriteChunk(HANDLE file, uint32_t id, const void* data, uint32_t bytes);
NKAPI int32_t NKCALL riff_ReadChunkHeader(HANDLE file, tRIFFCHUNK* chunk);
NKAPI int32_t NKCALL riff_ReadListType(HANDLE file, uint32_t* type);
/* Moves past the chunk and its pad byte; newPosition (may be null) receives the position. */
NKAPI int32_t NKCALL riff_SkipChunk(HANDLE file, const tRIFFCHUNK* chunk, int64_t* newPosition);
/* From the position up to end, the first chunk with id (position after its header), or the first
   list of type (position after the type). */
NKAPI int32_t NKCALL riff_FindChunkHeader(HANDLE file, uint32_t id, int64_t end, tRIFFCHUNK* chunk);
NKAPI int32_t NKCALL riff_FindListChunk(HANDLE file, uint32_t type, int64_t end, tRIFFCHUNK* chunk);
/* The same over the top level of the file from its start (after the 12-byte file start). */
NKAPI int32_t NKCALL riff_FindListChunkFromStart(HANDLE file, uint32_t type, tRIFFCHUNK* chunk);
/* Counts the chunks inside a list; the position is kept. */
NKAPI int32_t NKCALL riff_GetNumListEntries(HANDLE file, const tRIFFCHUNK* list, int32_t* count);

/* ---- Wave64 ---- */
/* Writes the 40-byte file header (riff id, provisional size, form type); its location is the
   position it was written at (complete it with riff64_CompleteChunk). */
NKAPI int32_t NKCALL riff64_WriteFileID(HANDLE file, const GUID* form, int64_t* location);
/* Reads the file header; 0x8004E008 unless it has the riff id and a size of at least 40. */
NKAPI int32_t NKCALL riff64_ReadFileID(HANDLE file, GUID* form, uint64_t* size);
/* Adds delta to the size of the file header at position 0; the position is kept. */
NKAPI int32_t NKCALL riff64_UpdateRIFFSize(HANDLE file, int64_t delta);
NKAPI int32_t NKCALL riff64_PrepareChunk(HANDLE file, const GUID* id, int64_t* location);
NKAPI int32_t NKCALL riff64_PrepareList(HANDLE file, const GUID* type, int64_t* location);
NKAPI int32_t NKCALL riff64_CompleteChunk(HANDLE file, int64_t location);
NKAPI int32_t NKCALL riff64_WriteChunk(HANDLE file, const GUID* id, const void* data, uint32_t bytes);
NKAPI int32_t NKCALL riff64_ReadChunkHeader(HANDLE file, tRIFF64CHUNK* chunk);
NKAPI int32_t NKCALL riff64_ReadListType(HANDLE file, GUID* type);
NKAPI BOOL NKCALL riff64_IsList(const tRIFF64CHUNK* chunk);
/* Moves past the chunk and its padding; skipped (may be null) receives the bytes from the chunk's
   start to the new position, newPosition (may be null) the position. */
NKAPI int32_t NKCALL riff64_SkipChunk(HANDLE file, const tRIFF64CHUNK* chunk, uint64_t* skipped, int64_t* newPosition);
NKAPI int32_t NKCALL riff64_FindChunkHeader(HANDLE file, const GUID* id, int64_t end, tRIFF64CHUNK* chunk);
NKAPI int32_t NKCALL riff64_FindListChunk(HANDLE file, const GUID* type, int64_t end, tRIFF64CHUNK* chunk);
NKAPI int32_t NKCALL riff64_GetNumListEntries(HANDLE file, const tRIFF64CHUNK* list, int32_t* count);
