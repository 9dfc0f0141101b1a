/* Buffered files: a read-ahead and write-behind buffer over an open Win32 file handle, for code
   that reads or writes a file in many small pieces (chunk headers, records, size patches).

   NkFile_Attach wraps a handle in a buffered file and gives back a pseudo-handle that stands for
   it: the NkFile_ functions below and every riff_ and riff64_ function accept it in place of the
   file handle, and they accept plain file handles as well. The pseudo-handle is no handle of the
   system: passed to ReadFile or CloseHandle it fails. While a handle is attached, its own file
   position is the buffered file's affair; NkFile_Detach writes what is buffered and leaves the
   handle at the buffered file's position.

   Positions are 64-bit; seeking is free within the buffer and outside it (nothing is read until a
   read needs it). A write to a spot the buffer holds (patching the size of a chunk just completed)
   changes the buffer; a small write before it (the size of a list begun long ago) goes to the
   file at once, and the buffer is kept. Reads that go on in order read ever further ahead, up to
   the buffer's size; a read after a jump reads 64 KB.

   Write failures are never lost in the buffer: the write that finds the buffer full and cannot
   write it, NkFile_Flush and NkFile_Detach report them, and once one write failed every later
   write, flush and detach of that buffered file fails too (0x8004E009).

   One buffered file serves one thread at a time, as a file position does.

   Results: 0; 0x8004E008 read failure; 0x8004E009 write failure; 0x80070057 bad arguments (an
   unknown or detached pseudo-handle, a negative position); 0x80004005 the system refused a seek
   or a size query on a plain handle. */
#pragma once
#include "nkbase.h"

/* The buffer of NkFile_Attach with bufferBytes 0. */
#define NKFILE_DEFAULTBUFFER (1024u * 1024u)
/* The smallest buffer (smaller requests get this one). */
#define NKFILE_MINBUFFER 16u

/* Wraps file (not owned, it stays open) in a buffered file at the handle's present position;
   null when the handle is not a file handle or memory is short. bufferBytes: 0 for the default,
   at most 64 MB. Attaching a buffered file again gives null. */
NKAPI HANDLE NKCALL NkFile_Attach(HANDLE file, uint32_t bufferBytes);
/* A file held in memory only (a pseudo-handle as above, for building or reading a chunk tree in
   memory): it grows as it is written, up to 64 MB; reserveBytes is its first capacity. Read,
   write, seek, tell and size work as on a buffered file; NkFile_Detach frees it. */
NKAPI HANDLE NKCALL NkFile_CreateMemory(uint32_t reserveBytes);
/* A memory file's bytes and size (valid until its next write); null for any other handle. */
NKAPI const uint8_t* NKCALL NkFile_GetMemory(HANDLE file, uint32_t* size);
/* Writes the buffer, moves the handle to the buffered file's position and frees the buffered file
   (also when writing failed). The first write failure of the buffered file, else 0. */
NKAPI int32_t NKCALL NkFile_Detach(HANDLE file);
/* Writes what the buffer holds that the file does not; keeps the buffer for reading. A plain
   handle has nothing to write. */
NKAPI int32_t NKCALL NkFile_Flush(HANDLE file);
/* Puts a finished temporary file in place of path: renamed over it, or, while another reader that
   shares writing holds path, copied over its bytes. The temporary file is gone afterwards. */
NKAPI int32_t NKCALL NkFile_ReplaceWith(const wchar_t* temp, const wchar_t* path);
/* Whether the handle is a buffered file's pseudo-handle. */
NKAPI BOOL NKCALL NkFile_IsBuffered(HANDLE file);
/* The file handle below a buffered file; a plain handle is given back as it is. */
NKAPI HANDLE NKCALL NkFile_GetHandle(HANDLE file);

/* These take a buffered or a plain handle. */
/* Reads up to bytes at the position and moves past them; read (may be null) receives the count,
   which is smaller only at the end of the file. */
NKAPI int32_t NKCALL NkFile_Read(HANDLE file, void* data, uint32_t bytes, uint32_t* read);
/* Writes all bytes at the position and moves past them (a partial write is a failure). */
NKAPI int32_t NKCALL NkFile_Write(HANDLE file, const void* data, uint32_t bytes);
/* Moves to a position from the start of the file; past the end is allowed, before it is not. */
NKAPI int32_t NKCALL NkFile_Seek(HANDLE file, int64_t position);
NKAPI int32_t NKCALL NkFile_Tell(HANDLE file, int64_t* position);
/* The size of the file, counting what is still in the buffer. */
NKAPI int32_t NKCALL NkFile_GetSize(HANDLE file, int64_t* size);
