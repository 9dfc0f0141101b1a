/*
 * Starts the configured video capture program, either on its own or with a list of clips to
 * capture again. For a recapture, a temporary command file is created, each suitable clip adds its
 * switches, the file is closed, and the program is started with the file's name after an "@". The
 * program's path and kind come from g_Prefs, and the entry points tell the user themselves when no
 * program is set or it cannot be started.
 */
#include "shell/capture_app.h"

#include <wchar.h>

#include <string>

#include "framework/helpers.h"
#include "include/media.h"
#include "include/prefs.h"
#include "nkerror.h"
#include "resources/missing_media_res.h"
#include "shell/app.h"
#include "shell/app_programs.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"

namespace {

// The leading blank separates it from the quoted program path; the window handle must follow the
// colon directly, in hexadecimal.
const wchar_t kRunSwitches[] = L" /NOLOGO /NotifyWindow:";

bool HasAviExtension(const wchar_t* path)
{
    // The last dot may belong to a folder: "C:\a.b\clip" compares ".b\clip" and is rightly
    // refused.
    const wchar_t* dot = wcsrchr(path, L'.');
    return dot && _wcsicmp(dot, L".avi") == 0;
}

// The configured program could not be started.
void TellCannotOpen(HWND owner)
{
    wchar_t text[2 * MAX_PATH], caption[200];
    Frame_FormatString(text, 2 * MAX_PATH, IDS_CAPTURE_CANNOTOPEN, g_Prefs.videoCaptureApp);
    Frame_FormatString(caption, 200, IDS_CAPTURE_ERRORCAPTION);
    MessageBoxW(owner, text, caption, MB_OK | MB_ICONINFORMATION);
}

} // namespace

bool CaptureApp_CanRecapture(const tMEDIA* m)
{
    return m && g_Prefs.captureAppKind == PREFS_APP_COMPANION && g_Prefs.videoCaptureApp[0] &&
           HasAviExtension(m->szPath) && m->pszTapeName && m->pszTapeName[0] && m->nVMaj > 2;
}

// On success the caller owns the handle and the file, and must close one and delete the other if
// no program is started with it.
HANDLE CaptureApp_CreateCommandFile(wchar_t* name, int capacity)
{
    // GetTempFileNameW needs room for MAX_PATH characters.
    if (!name || capacity < MAX_PATH)
        return INVALID_HANDLE_VALUE;
    name[0] = 0;
    wchar_t folder[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, folder);
    if (!n || n >= MAX_PATH)
        wcscpy(folder, L"c:\\");
    // A name of its own in the folder, made by the system.
    if (!GetTempFileNameW(folder, L"cmdline", 0, name))
        return INVALID_HANDLE_VALUE;
    // The call above has already created the file empty; this opens it again for writing, shared
    // with nobody until it is closed.
    HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Without this the empty file would stay behind in the folder.
        DeleteFileW(name);
        name[0] = 0;
    }
    return h;
}

void CaptureApp_FormatRecaptureLine(const tMEDIA* m, wchar_t* buffer, int capacity)
{
    // In 1000 and out 5000 give start 1000 and length 4000; an out before the in is written as
    // length 0.
    const int64_t length = m->tFileTimecodeOut - m->tFileTimecodeIn;
    swprintf(buffer, capacity,
             L"/CAPTURE \"%ls\" /CAPTURETAPENAME \"%ls\" /CAPTURESTART \"%lld\" /CAPTURELENGTH \"%lld\" "
             L"/CAPTUREID \"%d\" ",
             m->szPath, m->pszTapeName ? m->pszTapeName : L"", static_cast<long long>(m->tFileTimecodeIn),
             static_cast<long long>(length < 0 ? 0 : length), m->nMediaId);
}

bool CaptureApp_WriteRecaptureLine(HANDLE file, const tMEDIA* m)
{
    if (file == INVALID_HANDLE_VALUE || !CaptureApp_CanRecapture(m))
        return false;
    // Room for both texts at their full length, plus 200 characters for switches and numbers.
    std::wstring line(MEDIA_PATH_CHARS + MEDIA_TAPENAME_CHARS + 200, L'\0');
    CaptureApp_FormatRecaptureLine(m, &line[0], static_cast<int>(line.size()));
    // Cuts the buffer to the text itself; otherwise the unused zeros would be written to the file
    // as well. The line ends in a blank, which separates it from the next clip's switches.
    line.resize(wcslen(line.c_str()));
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(line.size() * sizeof(wchar_t));
    return WriteFile(file, line.data(), bytes, &written, nullptr) && written == bytes;
}

// Handle 0x50A2 is written as "/NotifyWindow:50a2". Window handles have only 32 significant bits,
// so the cast loses nothing in a 64-bit process.
void CaptureApp_FormatRunLine(HWND frame, const wchar_t* commandFile, wchar_t* buffer, int capacity)
{
    // The program's path is quoted: unquoted, a path with blanks could start another program.
    swprintf(buffer, capacity, L"\"%ls\"%ls%lx @%ls /CLEANUP", g_Prefs.videoCaptureApp, kRunSwitches,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frame)), commandFile);
}

bool CaptureApp_RunCommandFile(HWND frame, const wchar_t* path)
{
    wchar_t line[3 * MAX_PATH + 64];
    CaptureApp_FormatRunLine(frame, path, line, 3 * MAX_PATH + 64);
    if (App_RunProgram(line, 0))
        return true;
    TellCannotOpen(frame);
    return false;
}

// NK_S_FALSE means nothing was started and the user has already been told why.
NKRESULT Cmd_StartCaptureApp(tMAINFRAME* frame)
{
    HWND owner = frame ? frame->hwnd : nullptr;
    if (!g_Prefs.videoCaptureApp[0]) {
        wchar_t text[200];
        Frame_FormatString(text, 200, IDS_CAPTURE_NOTSET);
        MessageBoxW(owner, text, g_AppTitle, MB_OK | MB_ICONINFORMATION);
        return NK_S_FALSE;
    }
    wchar_t line[MAX_PATH + 64];
    if (g_Prefs.captureAppKind == PREFS_APP_COMPANION)
        swprintf(line, MAX_PATH + 64, L"\"%ls\"%ls%lx", g_Prefs.videoCaptureApp, kRunSwitches,
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(owner)));
    else
        swprintf(line, MAX_PATH + 64, L"\"%ls\"", g_Prefs.videoCaptureApp);
    HCURSOR cursor = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    const int started = App_RunProgram(line, 0);
    // The normal cursor is back before a failure message can appear.
    SetCursor(cursor);
    if (started)
        return NK_S_OK;
    TellCannotOpen(owner);
    return NK_S_FALSE;
}

NKRESULT CaptureApp_Recapture(HWND frame, const std::vector<tMEDIA*>& media)
{
    if (!g_Prefs.videoCaptureApp[0]) {
        wchar_t text[200];
        Frame_FormatString(text, 200, IDS_CAPTURE_NOTSET);
        MessageBoxW(frame, text, g_AppTitle, MB_OK | MB_ICONINFORMATION);
        return NK_S_FALSE;
    }
    wchar_t path[MAX_PATH];
    HANDLE file = CaptureApp_CreateCommandFile(path, MAX_PATH);
    if (file == INVALID_HANDLE_VALUE)
        return NK_S_FALSE;
    HCURSOR cursor = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    bool written = false;
    // Empty entries, "META:\" paths and clips that cannot be recaptured are passed over; one
    // written line is enough to go on.
    for (const tMEDIA* m : media)
        if (m && _wcsnicmp(m->szPath, L"META:\\", 6) != 0 && CaptureApp_WriteRecaptureLine(file, m))
            written = true;
    // Must come before the start: the file was opened without sharing, so the program could not
    // read it while this handle is open.
    CloseHandle(file);
    const bool started = written && CaptureApp_RunCommandFile(frame, path);
    // After a successful start the file has to stay, because the program reads it in its own time.
    if (!started)
        DeleteFileW(path);
    SetCursor(cursor);
    return started ? NK_S_OK : NK_S_FALSE;
}
