// The entries of an open list that are not opened as media or documents: self-registering plug-in
// modules (registered or un-registered when the user agrees), CD audio tracks (extracted to a
// file first, which then opens as media) and zip archives (extracted, their project opened).
#include "shell/open_list_kinds.h"

#include <wchar.h>

#include "jobs.h"
#include "model/app_state.h"
#include "nkerror.h"
#include "nkkernel.h"
#include "nkui.h"
#include "persist/persist.h"
#include "plugins/catalog/plugin_catalog.h"
#include "resources/open_res.h"
#include "resources/resource.h"
#include "shell/cd_extract.h"
#include "shell/file_commands.h"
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

namespace {

bool IsProjectFile(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool project = ProjectFile_CheckFileId(file, nullptr, nullptr) != FALSE;
    CloseHandle(file);
    return project;
}

NKRESULT ZipFailure(NKRESULT hr, const wchar_t* member)
{
    wchar_t text[800];
    Frame_FormatString(text, 800, IDS_OPEN_ZIP_FAILED, member);
    NkErrorHandler_DetailsAddString(hr, L"%s", text);
    return hr;
}

} // namespace

NKRESULT OpenList_ExtractZip(HWND owner, tNKZIP* archive, const wchar_t* folder)
{
    if (!archive || !folder)
        return NK_E_POINTER;
    tNKZIPENUM* walk = nullptr;
    NKRESULT hr = NkZipEnum_Create(archive, &walk);
    if (NK_FAILED(hr))
        return hr;
    tNKLIST* projects = nullptr;
    NKRESULT failure = NK_S_OK;
    wchar_t name[MAX_PATH];
    for (;;) {
        hr = NkZipEnum_NextSafe(walk, name, MAX_PATH);
        if (hr == NK_S_FALSE)
            break;
        if (NK_FAILED(hr)) {
            failure = ZipFailure(hr, hr == static_cast<NKRESULT>(0x8004E03C) ? L"" : name);
            break;
        }
        wchar_t target[MAX_PATH];
        if (wcslen(folder) + wcslen(name) >= MAX_PATH) {
            failure = ZipFailure(NK_E_PATHTOOLONG, name);
            break;
        }
        wcscpy(target, folder);
        wcscat(target, name);
        const DWORD attributes = GetFileAttributesW(target);
        bool extract = true;
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // Nobody to ask: the file there is kept.
            wchar_t text[800];
            Frame_FormatString(text, 800, IDS_OPEN_ZIP_OVERWRITE, name);
            extract = !App_IsUnattended() && Frame_MsgBox(owner, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, text) != IDNO;
        }
        if (extract) {
            hr = NkZip_ExtractFile(archive, name, target, 0, nullptr);
            if (NK_FAILED(hr)) {
                failure = ZipFailure(hr, name);
                break;
            }
        }
        if (IsProjectFile(target))
            (void)OpenList_AddEntry(&projects, target, 0, 0, -1, 0, OPENLIST_NODATA, OPENKIND_PROJECT, 0);
    }
    NkZipEnum_Destroy(walk);
    NKRESULT opened = NK_S_OK;
    if (OpenList_GetCount(projects))
        opened = Cmd_OpenFileList(projects);
    OpenList_Destroy(projects);
    return NK_FAILED(failure) ? failure : opened;
}

NKRESULT OpenList_OpenZipArchive(HWND owner, const wchar_t* path)
{
    if (!path || !*path)
        return NK_E_INVALIDARG;
    tNKZIP* archive = nullptr;
    NKRESULT hr = NkZip_Open(path, NKZIP_OPEN_READ, &archive);
    if (NK_FAILED(hr))
        return hr;
    // A member that may not be extracted refuses the archive before the user is asked anything.
    tNKZIPENUM* walk = nullptr;
    hr = NkZipEnum_Create(archive, &walk);
    wchar_t name[MAX_PATH];
    while (NK_SUCCEEDED(hr)) {
        hr = NkZipEnum_NextSafe(walk, name, MAX_PATH);
        if (hr == NK_S_FALSE)
            break;
        if (NK_FAILED(hr))
            ZipFailure(hr, hr == static_cast<NKRESULT>(0x8004E03C) ? L"" : name);
    }
    NkZipEnum_Destroy(walk);
    if (NK_FAILED(hr)) {
        NkZip_Close(archive);
        return hr;
    }
    wchar_t folder[MAX_PATH] = L"";
    wcsncpy(folder, path, MAX_PATH - 1);
    if (wchar_t* slash = wcsrchr(folder, L'\\'))
        slash[1] = 0;
    else
        folder[0] = 0;
    // A run nobody attends extracts beside the archive.
    wchar_t prompt[300];
    Frame_LoadString(IDS_OPEN_ZIP_FOLDER, prompt, 300);
    if (!App_IsUnattended() && NkSelectDirectoryDlg(owner, prompt, folder) != 0) {
        NkZip_Close(archive);
        return NK_S_OK;
    }
    hr = OpenList_ExtractZip(owner, archive, folder);
    NkZip_Close(archive);
    return hr;
}
