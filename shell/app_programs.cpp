#include "shell/app_programs.h"

#include <shellapi.h>
#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include <vector>

#include "framework/helpers.h"
#include "include/prefs.h"
#include "jobs.h"
#include "media/media.h"
#include "model/project_lock.h"
#include "resources/desk_res.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/missing_media.h"
#include "shell/shell.h"
#include "transport/transport.h"

int App_RunProgram(const wchar_t* commandLine, int)
{
    if (!commandLine)
        return 0;
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> line(commandLine, commandLine + wcslen(commandLine) + 1);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si,
                        &pi))
        return 0;
    WaitForInputIdle(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return 1;
}

void App_AppendArgument(std::wstring* commandLine, const wchar_t* argument)
{
    if (!commandLine)
        return;
    if (!commandLine->empty())
        commandLine->push_back(L' ');
    // The rules by which a program splits its command line: backslashes count only before a quote,
    // where each is doubled, and a quote inside is escaped.
    commandLine->push_back(L'"');
    size_t backslashes = 0;
    for (const wchar_t* p = argument ? argument : L""; *p; ++p) {
        if (*p == L'\\') {
            ++backslashes;
            continue;
        }
        if (*p == L'"') {
            commandLine->append(backslashes * 2 + 1, L'\\');
            commandLine->push_back(L'"');
        } else {
            commandLine->append(backslashes, L'\\');
            commandLine->push_back(*p);
        }
        backslashes = 0;
    }
    commandLine->append(backslashes * 2, L'\\');
    commandLine->push_back(L'"');
}

namespace {

// Preferences of the companion programs (metric numbers).
enum : int { PREF_CLOSEMEDIA = 10401 };

// Sound editor kinds the preferences derive from the path: the maker's editor and its XP edition.
enum : int32_t { SOUNDEDITOR_MAKER = 1, SOUNDEDITOR_MAKERXP = 2 };
// The image editor kind of the maker's image editor.
enum : int32_t { IMAGEEDITOR_MAKER = 1 };

void Message(UINT style, UINT stringId, ...)
{
    wchar_t format[512];
    if (!Frame_LoadString(stringId, format, 512))
        return;
    wchar_t text[1024];
    va_list args;
    va_start(args, stringId);
    Frame_VPrintF(text, 1024, format, args);
    va_end(args);
    Frame_MsgBox(g_hFrame, style, text);
}

// The system's words for the last failure, without the line end it brings.
std::wstring LastErrorText(DWORD error)
{
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = n && text ? std::wstring(text, n) : std::wstring();
    if (text)
        LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' '))
        out.pop_back();
    return out;
}

// With the release preference off, asks to switch it on: false when the user said no.
bool MayReleaseMedia()
{
    if (Frame_GetPrefBool(PREF_CLOSEMEDIA))
        return true;
    wchar_t text[512];
    Frame_FormatString(text, 512, IDS_EDITOR_RELEASE_ASK);
    if (Frame_MsgBox(g_hFrame, MB_YESNO | MB_ICONQUESTION, text) != IDYES)
        return false;
    Frame_SetPref(PREF_CLOSEMEDIA, 1);
    return true;
}

// Stops the transport and lets go of the media files; false (after the message) when they cannot be
// released now.
bool ReleaseForEditing()
{
    Transport_StopAllEntry(1, 1);
    if (!g_CurrentProject || !App_CanReleaseMedia()) {
        Message(MB_ICONSTOP, IDS_EDITOR_BUSY);
        return false;
    }
    App_ReleaseProjectMedia(g_CurrentProject);
    return true;
}

// Runs the editor on the command line; a failure is reported with the editor's path and the reason.
int RunEditor(const std::wstring& commandLine, const wchar_t* editor, UINT failureId)
{
    int started = App_RunProgram(commandLine.c_str(), 0);
    if (!started) {
        std::wstring reason = LastErrorText(GetLastError());
        Message(MB_ICONINFORMATION, failureId, editor, reason.c_str());
    }
    return started;
}

} // namespace

int App_OpenInAudioEditor(const wchar_t* mediaPath, int64_t start, int64_t length, uint32_t regionFlags)
{
    const wchar_t* editor = g_Prefs.soundEditor;
    if (!editor[0]) {
        Message(MB_ICONINFORMATION, IDS_EDITOR_NONE);
        return 0;
    }
    if (!MayReleaseMedia())
        return 0;
    const int32_t kind = g_Prefs.soundEditorKind;
    const bool maker = kind == SOUNDEDITOR_MAKER || kind == SOUNDEDITOR_MAKERXP;
    std::wstring line;
    App_AppendArgument(&line, editor);
    App_AppendArgument(&line, mediaPath);
    if (maker && length > 0) {
        wchar_t region[80];
        swprintf(region, 80, L" /Region:%lld,%lld,%x", static_cast<long long>(start), static_cast<long long>(length),
                 regionFlags);
        line += region;
    }
    if (kind == SOUNDEDITOR_MAKER && g_Prefs.soundEditorDirect)
        line += L" /Direct";
    if (!ReleaseForEditing())
        return 0;
    return RunEditor(line, editor, IDS_EDITOR_CANTOPEN);
}

int App_OpenInImageEditor(const wchar_t* mediaPath)
{
    const wchar_t* editor = g_Prefs.imageEditor;
    if (g_Prefs.imageEditorKind != IMAGEEDITOR_MAKER || !editor[0]) {
        Message(MB_ICONINFORMATION, IDS_IMAGEEDITOR_NONE);
        return 0;
    }
    if (!MayReleaseMedia())
        return 0;
    std::wstring line;
    App_AppendArgument(&line, editor);
    App_AppendArgument(&line, mediaPath);
    if (!ReleaseForEditing())
        return 0;
    return RunEditor(line, editor, IDS_IMAGEEDITOR_CANTOPEN);
}

bool App_CanReleaseMedia()
{
    return !IsJobRunning() && Transport_IsStopped();
}

namespace {

// Under the project's exclusive lock, drops the unused media of the application pool and, when asked,
// closes the files of the rest.
void TrimAppPool(tPROJECT* project, bool closeFiles)
{
    CProjectLock lock(project, 1);
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    if (!pool)
        return;
    MediaPool_RemoveUnused(pool);
    if (closeFiles)
        MediaPool_CloseAllFiles(pool);
}

} // namespace

int App_ReleaseProjectMedia(tPROJECT* project)
{
    TrimAppPool(project, true);
    App_OrChanges(&g_PendingChanges, 0x8061);
    return App_FlushChangesForced();
}

void App_DropUnusedMedia(tPROJECT* project)
{
    TrimAppPool(project, false);
}

NKRESULT App_ReopenOfflineMedia(tPROJECT* project)
{
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    if (!project || !pool)
        return NK_S_FALSE;
    NKRESULT hr;
    {
        HCURSOR cursor = SetCursor(Wnd_SystemCursor(IDC_WAIT));
        CProjectLock lock(project, 1);
        // The files closed while another program was active open again; one that went away meanwhile
        // is dealt with as after opening the project.
        hr = MediaPool_ReopenOffline(pool);
        NKRESULT missing = Project_ResolveMissingMedia(project);
        if (NK_FAILED(missing))
            hr = missing;
        SetCursor(cursor);
    }
    App_OrChanges(&g_PendingChanges, 0x20);
    App_OrChanges(project->pChangeWord, 0x8041);
    return hr;
}

