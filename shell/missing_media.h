// Missing media of a project just read: each offline file is looked for where the user points, or
// replaced, or left offline.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

#include "include/project.h"
#include "result.h"

// Every take of the media plays the file at path instead (opened into the pool), and the media
// leaves the pool; copySettings keeps the old record's settings (the same file in another place).
// The caller holds the project's exclusive lock.
NKRESULT Project_ReplaceMediaFile(tPROJECT* project, const wchar_t* path, tMEDIA* media, int copySettings);
// Walks the offline media of the project's pool once. 0 when done (also when nothing was missing),
// 0x8004E00C when the user cancelled, 0x80004005 in a run without a window when media were
// missing (their paths went to the notify window).
NKRESULT Project_ResolveMissingMedia(tPROJECT* project);

// The missing-media search: every file named name below root (a drive root or a folder), breadth
// first, linked folders not followed; found gets each one's folder, visiting each folder searched.
// Stops between entries when *stop is set.
void MediaSearch_Walk(const wchar_t* root, const wchar_t* name, const std::atomic<int>* stop,
                      const std::function<void(const wchar_t*, const WIN32_FIND_DATAW&)>& found,
                      const std::function<void(const wchar_t*)>& visiting);
