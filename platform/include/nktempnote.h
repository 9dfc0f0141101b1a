/* Notes of the program's own temporary files: the files a run writes beside their targets and
   renames or deletes when it is done with them (a render's "tvr*.tmp" beside its output and its
   mix "tva*.tmp", a save's "<name>.saving", the copy of the replaced file "<name>.tmp" and the
   second name "<name>.bak.old" (or ".bak.old1" to ".bak.old9") of the backup before it, an EDL
   export's "<name>.tmp"). A run that is ended part way (killed, crashed, the machine stopped)
   leaves such files behind, with their notes; a later start deletes them.

   A note is a small file in the user's temporary folder ("Tovin Temporary Files"), named after
   the process, that names the file and the file's identity (volume and file index). The process
   holds its notes open without sharing for as long as the files exist, so a note that can be
   opened belongs to a run that has ended. Once NkTempNote_SetStore has named the preference
   store, the run also keeps a record of its noted files there ("Temporary Files", one value per
   run), so that a next start with another temporary folder finds them too; a record belongs to a
   run that has ended once its process has.

   NkTempNote_Add notes a temporary file that the caller has just made (it must exist; file, when
   not null, is the caller's handle to it, else the file is looked at by its path); only those names
   are noted. It returns the note, or null (no note could be made;
   the caller goes on without). NkTempNote_Remove takes the note back: call it only once the file
   has been renamed into place or deleted (a file still there may then be left behind). A null
   note is ignored.

   NkTempNote_Sweep deletes what notes of ended runs name, and those notes: a file only when it is
   still the very file noted, carries one of the names above and nobody holds it open; a note
   whose file is held by someone stays for a later sweep. Notes of running instances are left
   alone. A save's file of those names whose "<name>" is not there (moved or deleted after the run) may
   be the only copy of the project: it stays. Returns the number of files deleted. It may take a while (it deletes files that may be
   large, on any drive): call it off the user-interface thread's way. */
#pragma once
#include "nkbase.h"
#include "nkmetric.h"

NKAPI HANDLE NKCALL NkTempNote_Add(const wchar_t* path, HANDLE file);
NKAPI void NKCALL NkTempNote_Remove(HANDLE note);
NKAPI int32_t NKCALL NkTempNote_Sweep(void);
/* Names the preference store that keeps the run's records (null: none from now on; what is noted
   then stays in the record for the next start). */
NKAPI void NKCALL NkTempNote_SetStore(HNKMETRIC store);
