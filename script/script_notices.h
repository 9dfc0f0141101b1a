// Notices of long operations (busy, progress, busy end) and of finished report jobs, kept for the
// running script, which takes them in order with Tovin.NextNotice. Posted from any thread; nothing
// is kept while no script runs.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>

#include "result.h"

enum : int32_t {
    SCRIPTNOTICE_BUSYBEGIN = 1,
    SCRIPTNOTICE_PROGRESS = 2,
    SCRIPTNOTICE_BUSYEND = 3,
    SCRIPTNOTICE_JOBSDONE = 4,
    SCRIPTNOTICE_OPENDONE = 5,
    SCRIPTNOTICE_SAVEDONE = 6,
};

struct tSCRIPTNOTICE {
    int32_t kind = 0;
    int32_t value = 0;       // progress: percent; busy end: status 4 done, 5 cancelled, 6 failed
    NKRESULT code = 0;       // busy end: the operation's result
    std::wstring text;       // busy end: the result's text (empty when done)
};

// The most notices kept; a progress notice replaces one still untaken before it.
constexpr size_t SCRIPTNOTICE_MAX = 256;

// Opens (a run begins) or closes (it ended) the notice queue; both empty it.
void ScriptNotice_Open(bool open);
void ScriptNotice_Post(const tSCRIPTNOTICE& notice);
// The oldest notice; false when none is kept.
bool ScriptNotice_Take(tSCRIPTNOTICE* out);
// Signalled whenever a notice is posted (auto-reset).
HANDLE ScriptNotice_Event();
