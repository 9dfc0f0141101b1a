/* Zip archives read: the central directory, stored and deflated members, each checked against its
   CRC-32. Members are named with backslashes; a name that would land outside the folder it is
   extracted to (absolute, with a drive, with a ".." part or a stream colon), zip64 and encrypted
   members and other compression methods are refused, each with its own code. */
#pragma once
#include "nkbase.h"

typedef struct tNKZIP tNKZIP;
typedef struct tNKZIPENUM tNKZIPENUM;

#define NKZIP_OPEN_READ 2 /* the only mode: archives are read, never written */

#define NKZIP_E_DAMAGED     ((int32_t)0x8004E0C1) /* no central directory, or it does not fit the file */
#define NKZIP_E_ZIP64       ((int32_t)0x8004E0C2) /* a zip64 archive or member */
#define NKZIP_E_ENCRYPTED   ((int32_t)0x8004E0C3) /* an encrypted member */
#define NKZIP_E_METHOD      ((int32_t)0x8004E0C4) /* compressed other than stored or deflated */
#define NKZIP_E_UNSAFENAME  ((int32_t)0x8004E0C5) /* the name leaves the folder it is extracted to */
#define NKZIP_E_CRC         ((int32_t)0x8004E0C6) /* the data do not match their CRC-32 or size */
#define NKZIP_E_SPANNED     ((int32_t)0x8004E0C7) /* an archive of several parts */

/* Opens an archive (mode NKZIP_OPEN_READ) and reads its directory: 0, or 0x8004E007 when the file
   does not open, NKZIP_E_DAMAGED, NKZIP_E_ZIP64 or NKZIP_E_SPANNED for the archive as a whole. */
NKAPI int32_t NKCALL NkZip_Open(const wchar_t* path, uint32_t mode, tNKZIP** archive);
NKAPI void NKCALL NkZip_Close(tNKZIP* archive);
/* How many members the directory lists, folders included. */
NKAPI int32_t NKCALL NkZip_GetCount(const tNKZIP* archive);
/* Whether a member can be extracted: 0, 0x8004E00A when no member has the name, else the code that
   refuses it (unsafe name, zip64, encrypted, method). */
NKAPI int32_t NKCALL NkZip_CheckMember(const tNKZIP* archive, const wchar_t* name);
/* Extracts a member to target, its folders made as needed. The data go to a temporary file beside
   the target that replaces it only once they have passed the CRC check, so a failure leaves the
   target as it was. flags and reserved are 0. 0, or the member's refusal, NKZIP_E_CRC,
   NK_E_BADDATA for damaged data, 0x8004E009 when the file cannot be written. */
NKAPI int32_t NKCALL NkZip_ExtractFile(tNKZIP* archive, const wchar_t* name, const wchar_t* target, uint32_t flags,
                                       void* reserved);

/* The members in directory order, folders left out (they are made as files are extracted). */
NKAPI int32_t NKCALL NkZipEnum_Create(tNKZIP* archive, tNKZIPENUM** walk);
/* The next member's name into name (capacity characters): 0; 1 after the last member; a member
   that cannot be extracted safely gives its name and its refusal (the walk moves past it);
   0x8004E03C when the name does not fit (the walk stays). */
NKAPI int32_t NKCALL NkZipEnum_NextSafe(tNKZIPENUM* walk, wchar_t* name, int32_t capacity);
NKAPI void NKCALL NkZipEnum_Destroy(tNKZIPENUM* walk);
