// File > Import Media: the Open dialog titled "Import Media" with the media rows, for several files
// at once; what was chosen joins the current project's media pool as one open list. File >
// Download Media brings files from the online media service the same way.
#include "shell/file_commands.h"

#include <vector>

#include "render/net_media.h"

#include <string>

#include "media/open_list.h"
#include "resources/frame_res.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/open_dialog.h"
#include "shell/wait_cursor.h"
#include "nkerror.h"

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

namespace {

void OpenDownloaded(const std::vector<std::wstring>& paths)
{
    tNKLIST* list = nullptr;
    for (const std::wstring& p : paths)
        if (NK_FAILED(OpenList_AddPath(&list, p.c_str(), 0, OPENLIST_NODATA, 0, 0)))
            break;
    if (list) {
        CWaitCursor wait;
        if (NK_FAILED(Cmd_OpenFileListTo(list, 1)))
            NkErrorHandler_SetLastError(0);
    }
    OpenList_Destroy(list);
}

} // namespace

NKRESULT Cmd_DownloadMedia(tMAINFRAME* frame)
{
    return NetMedia_DownloadCommand(frame ? frame->hwnd : g_hFrame, OpenDownloaded);
}
