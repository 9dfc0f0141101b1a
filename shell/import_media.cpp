// File > Import Media: the Open dialog titled "Import Media" with the media rows, for several files
// at once; what was chosen joins the current project's media pool as one open list.
#include "shell/file_commands.h"

#include <string>

#include "media/open_list.h"
#include "resources/frame_res.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/open_dialog.h"
#include "shell/wait_cursor.h"

NKRESULT Cmd_ImportMedia(int mediaOnly)
{
    wchar_t title[128] = L"";
    Frame_LoadString(IDS_FILE_IMPORTTITLE, title, 128);
    tNKLIST* list = nullptr;
    NKRESULT hr = OpenDlg_ChooseFiles(g_hFrame, title, NKFILEDLG_NOPROJECTS, &list, nullptr);
    if (hr == NK_E_CANCELLED) {
        OpenList_Destroy(list);
        return NK_S_FALSE;
    }
    if (NK_SUCCEEDED(hr)) {
        CWaitCursor wait;
        hr = Cmd_OpenFileListTo(list, mediaOnly);
    }
    OpenList_Destroy(list);
    return hr;
}
