// Keeping every value of the preference record in range and deriving the dependent values.
#include "include/prefs.h"

#include <windows.h>
#include <wchar.h>

namespace {

template <typename T>
void Clamp(T& value, T lowest, T highest)
{
    if (value < lowest)
        value = lowest;
    else if (value > highest)
        value = highest;
}

bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

const wchar_t* FileNamePart(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\' || *p == L'/' || *p == L':')
            name = p + 1;
    }
    return name;
}

bool FileExists(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

const wchar_t kCompanionCaptureApp[] = L"Klipra50.EXE";

} // namespace

int32_t Prefs_FindCaptureApp(tPREFS* prefs)
{
    prefs->videoCaptureApp[259] = 0;
    int32_t kind = PREFS_APP_OTHER;
    if (prefs->videoCaptureApp[0]) {
        kind = _wcsicmp(FileNamePart(prefs->videoCaptureApp), kCompanionCaptureApp) == 0 ? PREFS_APP_COMPANION
                                                                                         : PREFS_APP_OTHER;
        if (FileExists(prefs->videoCaptureApp))
            return kind;
    }
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        if (wchar_t* slash = wcsrchr(path, L'\\')) {
            slash[1] = 0;
            if (wcslen(path) + wcslen(kCompanionCaptureApp) < MAX_PATH) {
                wcscat(path, kCompanionCaptureApp);
                if (FileExists(path)) {
                    wcscpy(prefs->videoCaptureApp, path);
                    return PREFS_APP_COMPANION;
                }
            }
        }
    }
    return kind;
}

void Prefs_PullFileIOSettings(tPREFS*)
{
}

void NormalizePreferences(tPREFS* prefs)
{
    prefs->captureAppKind = Prefs_FindCaptureApp(prefs);
    prefs->version = PREFS_VERSION;
    Clamp(prefs->enableRecentFiles, 0u, 1u);
    Clamp(prefs->recentFullPaths, 0u, 1u);
    Clamp(prefs->maxRecentFiles, 1u, 9u);
    Clamp(prefs->openLastProject, 0u, 1u);
    Clamp(prefs->dockCollapseByCommand, 0u, 1u);
    if (prefs->meterFloor != 0 && !IsPowerOfTwo(prefs->meterFloor))
        prefs->meterFloor = g_DefaultPrefs.meterFloor;
    if (prefs->meterRange != 8388608)
        prefs->meterRange = 32768;
    if (prefs->skinId >= 100)
        prefs->skinId = (prefs->skinId % 100) / 10;
    if (prefs->skinId > 9)
        prefs->skinId = 9;
    Clamp(prefs->defaultSampleRate, 2000u, 192000u);
    Clamp(prefs->newMenus, 0u, 1u);
    if (prefs->running)
        prefs->lastProject[0] = 0;
    prefs->running = 0;
    // Texts read from outside are always terminated.
    prefs->lastProject[259] = 0;
    prefs->tempFolder[259] = 0;
    prefs->soundEditor[259] = 0;
    prefs->imageEditor[259] = 0;
    prefs->languageId[259] = 0;
    prefs->videoPluginPath[259] = 0;
}

void NormalizePreferencesAlias(tPREFS* prefs)
{
    NormalizePreferences(prefs);
}
