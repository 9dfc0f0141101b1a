// The entries of an open list that are not opened as media or documents: self-registering plug-in
// modules (registered or un-registered when the user agrees) and CD audio tracks (extracted to a
// file first, which then opens as media).
#include "shell/open_list_kinds.h"

#include <wchar.h>

#include "jobs.h"
#include "nkerror.h"
#include "nkkernel.h"
#include "plugins/catalog/plugin_catalog.h"
#include "resources/open_res.h"
#include "resources/resource.h"
#include "shell/cd_extract.h"
#include "shell/mainframe_glue.h"
#include "transport/transport.h"

NKRESULT OpenList_PromptSelfRegister(HWND owner, const wchar_t* path)
{
    const NKRESULT supported = NkSelfRegister_IsSupported(path);
    wchar_t text[1200];
    if (supported == NK_E_NOTIMPL) {
        Frame_FormatString(text, 1200, IDS_OPEN_SELFREG_NOTPLUGIN, path);
        Frame_MsgBox(owner, MB_OK | MB_ICONINFORMATION, text);
        return supported;
    }
    if (supported != NK_S_OK)
        return NK_S_FALSE;
    wchar_t product[64] = L"";
    Frame_LoadString(IDS_APP_NAME, product, 64);
    Frame_FormatString(text, 1200, IDS_OPEN_SELFREG_ASK, path, product);
    const int answer = Frame_MsgBox(owner, MB_YESNOCANCEL | MB_ICONQUESTION, text);
    if (answer != IDYES && answer != IDNO)
        return NK_S_OK;
    const int unregister = answer == IDNO;
    const NKRESULT hr = NkSelfRegister_Register(path, unregister);
    if (hr != NK_S_OK) {
        Frame_FormatString(text, 1200, unregister ? IDS_OPEN_SELFUNREG_FAILED : IDS_OPEN_SELFREG_FAILED, path,
                           static_cast<unsigned long>(hr));
        Frame_MsgBox(owner, MB_OK | MB_ICONINFORMATION, text);
    }
    return NK_S_OK;
}

NKRESULT OpenList_RegisterPlugIns(tNKLIST* list, HWND owner)
{
    bool handled = false;
    for (int32_t i = 0; i < OpenList_GetCount(list);) {
        tOPENLISTENTRY* e = OpenList_GetEntry(list, i);
        if (!e || e->nKind != OPENKIND_SELFREGISTER) {
            ++i;
            continue;
        }
        // A module in use by the engines is not registered under them.
        if (!handled && Transport_IsAnyPlaying())
            Transport_StopAll(1, 1);
        handled = true;
        (void)OpenList_PromptSelfRegister(owner, e->szPath);
        NkList_DeleteList(list, i, 1, 1);
    }
    if (handled)
        EnumeratePlugIns();
    return NK_S_OK;
}

NKRESULT OpenList_ExtractCdTracks(tNKLIST* list, HWND owner)
{
    NKRESULT result = NK_S_OK;
    bool handled = false;
    for (int32_t i = 0; i < OpenList_GetCount(list); ++i) {
        tOPENLISTENTRY* e = OpenList_GetEntry(list, i);
        if (!e || e->nKind != OPENKIND_CDTRACK)
            continue;
        handled = true;
        wchar_t extracted[MAX_PATH] = L"";
        result = CdExtract_OpenCdaFile(owner, e->szPath, extracted);
        if (result == NK_S_OK) {
            wcsncpy(e->szPath, extracted, OPENLIST_PATH_CHARS - 1);
            e->szPath[OPENLIST_PATH_CHARS - 1] = 0;
            // The extracted file opens as the media it is.
            e->hrResult = OpenList_SniffPath(e->szPath, &e->nKind, e);
        } else {
            e->hrResult = result;
        }
    }
    if (handled)
        while (IsJobRunning())
            PumpMessages();
    return result;
}
