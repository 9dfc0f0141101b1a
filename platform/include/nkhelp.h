/* The kernel's help: the program's help file opened at a topic, and the pop-up help of a control
   found in a table of control ids and topics. Every request goes through one place, where a hook
   may take it in place of the platform's help (tests, another viewer). */
#pragma once
#include "nkbase.h"

/* Help file kinds. */
enum { NKHELP_WINHELP = 0, NKHELP_HTML = 1 };

/* One row of a help table: a control (or command, or hit) id and its topic; a zero row ends it. */
typedef struct tNKHELPID {
    int32_t id;
    int32_t topic;
} tNKHELPID;

/* What is asked of the platform: the file's kind, the window asking, the file, the platform's own
   help command (WinHelp's HELP_CONTEXT 1, HELP_CONTEXTPOPUP 8; HTML help's HH_DISPLAY_TOPIC 0,
   HH_HELP_CONTEXT 15) and the topic. */
typedef struct tNKHELPREQUEST {
    int32_t        kind;
    HWND           owner;
    const wchar_t* path;
    uint32_t       command;
    int32_t        topic;
} tNKHELPREQUEST;

/* Answers nonzero when it took the request; the platform is then not asked. */
typedef int(NKCALL* PFNNKHELPHOOK)(const tNKHELPREQUEST* request);

/* Installs a hook (null removes it); answers the one it replaces. */
NKAPI PFNNKHELPHOOK NKCALL NkHelp_SetHook(PFNNKHELPHOOK hook);
/* The program's help file of a kind: "Tovin.hlp" or "Tovin.chm" beside the program. Answers the
   characters written (0 when the buffer is too small). */
NKAPI int NKCALL NkHelp_GetHelpFilePath(int32_t kind, wchar_t* path, int32_t capacity);
/* Opens a help file (null: the program's of that kind) with a help command at a topic; nonzero
   when the request was taken. */
NKAPI int NKCALL NkHelp_ContextHelp(int32_t kind, HWND owner, int32_t topic, uint32_t command, const wchar_t* path);
/* The pop-up help of id from a table; an id the table lacks gets the fallback topic (0: nothing is
   shown). The module and flags are reserved (0). Nonzero when a topic was asked. */
NKAPI int NKCALL NkHelp_ContextPopupHelp(HINSTANCE module, HWND owner, int32_t fallback, int32_t id,
                                         const tNKHELPID* table, uint32_t flags);
/* The topic of id in a table, or the fallback. */
NKAPI int32_t NKCALL NkHelp_FindTopic(const tNKHELPID* table, int32_t id, int32_t fallback);
