// Opening ordinary media files on threads other than the pool's: the expensive part of a media
// record's read (the file probed, its reader opened, its streams listed) done ahead while the
// pool's thread reads on. Nothing such an open does touches a pool, draws an id or asks a plug-in.
#pragma once

#include "media/media.h"

// Opens the file as Media_OpenForRead does, on any thread. The media and its streams are not
// numbered: Media_NumberDetached numbers them on the pool's thread, at the place where an open
// there would have.
// *left: the file is not for this thread (a "META:\" path, a reader other than the manager's own,
// or a manager that cannot tell); the pool's thread destroys whatever *out holds and opens it with
// Media_OpenForRead itself. Otherwise the result and *out are those of Media_OpenForRead.
NKRESULT Media_OpenDetached(const wchar_t* path, tMEDIA** out, bool* left);

// Gives a media opened by Media_OpenDetached (and its streams) the ids an open here would have drawn.
void Media_NumberDetached(tMEDIA* media);

// Whether this thread is inside Media_OpenDetached (records made now are left unnumbered).
bool Media_IsOpeningDetached();

// A check of this thread that knows files which are not there (its caller listed their folders
// once), asked before the system is: under Wine a file that is not there costs a search of its
// whole folder. True only when the file is surely absent.
typedef bool (*PFNMEDIAABSENT)(void* context, const wchar_t* path);

// Sets this thread's check (null for none) and gives back the one it replaces.
void Media_SetAbsentCheck(PFNMEDIAABSENT check, void* context, PFNMEDIAABSENT* oldCheck, void** oldContext);

// Whether this thread's check says the file at the path is not there.
bool Media_IsSurelyAbsent(const wchar_t* path);
