// The frame's drop site: files dropped on the program from the shell or another program (an OLE drop
// or WM_DROPFILES) go through one router that opens documents itself and hands the rest to the tool
// window under the cursor.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "nklist.h"
#include "result.h"

struct tMAINFRAME;

// The phases a tool window's drop operation is given.
enum : int { DROP_OVER = 0, DROP_LEAVE = 1, DROP_DROP = 2, DROP_DROPRIGHT = 3, DROP_QUERY = 4 };
// The cursor a drop the frame opens alone shows, and the refusing one.
enum : LRESULT { DROPCURSOR_FRAME = 15, DROPCURSOR_NO = 32648 };
// Open-list kinds (bit k for kind k) a drop takes, and those a tool window takes.
enum : uint32_t { DROP_ACCEPTED = 0x1C3FE, DROP_FORTOOLWINDOWS = 0x1019C };

// 1 when the list holds something a drop takes (its kinds classified, unopenable entries removed).
int     DropSite_DragEnter(tMAINFRAME* frame, tNKLIST* list, int sourceSlot);
LRESULT DropSite_DragOver(tMAINFRAME* frame, tNKLIST* list, int x, int y);
void    DropSite_DragLeave(tMAINFRAME* frame);
// Opens the first document itself, then gives the rest to the tool window under the point (screen
// coordinates); with none to take them, media join the current project's pool. The result of what
// the frame opened.
NKRESULT DropSite_Drop(tMAINFRAME* frame, tNKLIST* list, int x, int y, int rightButton);
// A drop nothing took: one box names the files that could not be read.
void     DropSite_ReportRefused(tMAINFRAME* frame);
// Reads the names of a DROPFILES block into the list; 0x8000FFFF when the block cannot be locked.
NKRESULT DropSite_ReadHDrop(tNKLIST** list, HGLOBAL drop);

// The frame's OLE drop target: made and registered at init complete, revoked and freed when the
// frame is destroyed (it never frees itself).
IDropTarget* FrameDropTarget_Create(tMAINFRAME* frame);
void         FrameDropTarget_Destroy(IDropTarget* target);
