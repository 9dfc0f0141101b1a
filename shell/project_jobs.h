// Opening and saving a project as background jobs: the file is read or written on the job worker
// with progress and cancel, and the user-interface phase makes the project current or marks it saved.
#pragma once

#include <windows.h>

#include "include/project.h"
#include "result.h"

// Error-box contexts of the open and save jobs.
enum : int {
    JOBCTX_OPEN = 5,
    JOBCTX_SAVE = 6,
    JOBCTX_SAVE_CMDLINE = 7,
    JOBCTX_EDLEXPORT = 10,
    JOBCTX_OPEN_OLDVERSION = 47,
};

// How a caller waits for the job it queued.
enum : int {
    PROJJOB_QUEUE = 0,    // returns once the job is queued
    PROJJOB_WAIT = 1,     // returns the job's result (messages are pumped meanwhile)
};

// Asks to save the current project, makes a new one and queues the job that reads path into it and
// makes it current. 0x8004E00C when the user cancelled the question. With PROJJOB_WAIT the job's
// result, which the caller shows (the job's end shows nothing); without, *reported is set: the
// job's end shows its failure or follow-up. Without a job worker or a frame the phases run in turn
// on this thread and the result is the caller's to report.
NKRESULT Project_Open(const wchar_t* path, int32_t mode, int wait, int* reported);
// Saves the project under path (its file or a new one) as a job: the file is written beside and
// replaces the old one only when whole; a failure leaves the project's name and file as they were.
NKRESULT Project_QueueSave(tPROJECT* project, const wchar_t* path, int context, int wait, int* reported);

// Writes the project's events as an EDL text file (UTF-16 with unicode, else the system code page)
// as a job: written beside the path and renamed into place only when whole. Stops the transport.
NKRESULT Project_QueueEdlExport(tPROJECT* project, const wchar_t* path, int unicode);

// Copies every media file of the project (not generated media or subclips) into folder, a
// number added to a name that is taken there ("song - 1.wav", told as a detail line), and has the
// project play the copies; media already in the folder stay. A job of its own ahead of the save
// job that follows it; without a worker or frame it runs here. 0x4E001 when there is nothing to
// copy.
NKRESULT Project_QueueMediaCopy(tPROJECT* project, const wchar_t* folder);
// Writes a trimmed copy of every stretch of media the project's events use (widened by margin, in
// 100-ns units) into folder, "<name> - NNN.<ext>", or the whole file where a stretch cannot be
// written; then every event plays its copy and the media nothing uses leave the pool. Waits for the
// job. A failure or cancel deletes the copies made and leaves the project as it was.
NKRESULT Project_SaveTrimmedCopies(tPROJECT* project, const wchar_t* folder, int64_t margin);
// folder + file for number 0, else "<folder><name> - <number>.<extension>" ("<name> - <number>"
// without an extension), cut to size characters.
void MediaCopy_MakeTargetName(const wchar_t* folder, const wchar_t* file, wchar_t* buffer, int number, int size);

// Phases of the open job as the job calls them (also called directly by the inline run).
NKRESULT Project_OpenJob(struct tBGJOB* job, int phase);
