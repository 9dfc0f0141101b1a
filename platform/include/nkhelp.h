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

/* The program's own help file: topics of text in UTF-8 (see resources/help), which the kernel's
   viewer shows. A path ending in its extension is read by the viewer too. */
#define NKHELP_FILENAME L"Tovin.help"
#define NKHELP_EXTENSION L".help"

/* The viewer's window and the pop-up's, and the viewer's controls. */
#define NKHELP_VIEWER_CLASS L"NkKrn_HelpViewer_Class"
#define NKHELP_POPUP_CLASS L"NkKrn_HelpPopup_Class"
enum {
    NKHELP_IDC_CONTENTS = 100,
    NKHELP_IDC_BACK = 101,
    NKHELP_IDC_TITLE = 102,
    NKHELP_IDC_TEXT = 103,
    NKHELP_IDC_RELATEDLABEL = 104,
    NKHELP_IDC_RELATED = 105
};

/* What reading a topic answers. */
enum { NKHELP_FOUND = 1, NKHELP_NOTOPIC = 0, NKHELP_NOFILE = -1, NKHELP_DAMAGED = -2 };

/* The text a line "{name}" of the help file stands for, made when the topic is shown (the keyboard's
   bindings). Answers the characters of the whole text and writes it, terminated, when capacity
   holds it; a negative answer: no such text. */
typedef int32_t(NKCALL* PFNNKHELPTEXT)(const wchar_t* name, wchar_t* text, int32_t capacity);

/* Installs a hook (null removes it); answers the one it replaces. */
NKAPI PFNNKHELPHOOK NKCALL NkHelp_SetHook(PFNNKHELPHOOK hook);
/* The program's help file, NKHELP_FILENAME beside the program, for either kind. Answers the
   characters written (0 when the buffer is too small). */
NKAPI int NKCALL NkHelp_GetHelpFilePath(int32_t kind, wchar_t* path, int32_t capacity);
/* Opens a help file (null: the program's) with a help command at a topic; nonzero when the request
   was taken. The program's file shows in the kernel's viewer (HELP_CONTEXTPOPUP: in a pop-up at the
   pointer; HELP_QUIT closes the viewer; any other command: the topic, 0 the contents); a file it
   cannot read gives one message box owned by owner, and 0. Other files go to WinHelp or HTML help. */
NKAPI int NKCALL NkHelp_ContextHelp(int32_t kind, HWND owner, int32_t topic, uint32_t command, const wchar_t* path);
/* The pop-up help of id from a table; an id the table lacks gets the fallback topic (0: nothing is
   shown). The module and flags are reserved (0). Nonzero when a topic was asked. */
NKAPI int NKCALL NkHelp_ContextPopupHelp(HINSTANCE module, HWND owner, int32_t fallback, int32_t id,
                                         const tNKHELPID* table, uint32_t flags);
/* A dialog's answer to WM_HELP (lParam the HELPINFO): the pop-up help of the control it names, from
   the table; help asked for a menu shows nothing. Nonzero when a topic was asked. */
NKAPI int NKCALL NkHelp_DialogHelp(HWND dialog, LPARAM helpInfo, const tNKHELPID* table);
/* The topic of id in a table, or the fallback. */
NKAPI int32_t NKCALL NkHelp_FindTopic(const tNKHELPID* table, int32_t id, int32_t fallback);
/* Installs the maker of the texts "{name}" lines stand for; answers the one it replaces. */
NKAPI PFNNKHELPTEXT NKCALL NkHelp_SetTextSource(PFNNKHELPTEXT source);
/* Reads a topic of a help file in the program's format (null: the program's file) as the viewer
   shows it: title and text (links as their text, lines ending in CR LF); either buffer may be null.
   Answers NKHELP_FOUND, NKHELP_NOTOPIC, NKHELP_NOFILE or NKHELP_DAMAGED. */
NKAPI int NKCALL NkHelp_GetTopicText(const wchar_t* path, int32_t topic, wchar_t* title, int32_t titleCapacity,
                                     wchar_t* text, int32_t textCapacity);
/* The viewer's window when one is open on the calling thread, else null. */
NKAPI HWND NKCALL NkHelp_GetViewer(void);
/* The topic the viewer shows (-1 when none is open or it shows a topic the file lacks). */
NKAPI int32_t NKCALL NkHelp_GetViewerTopic(void);
