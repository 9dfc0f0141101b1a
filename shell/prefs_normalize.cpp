// Keeping every value of the preference record in range and deriving the dependent values.
#include "include/prefs.h"
#include "framework/helpers.h"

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

// NaN takes the lower end.
void ClampReal(float& value, float lowest, float highest)
{
    if (!(value >= lowest))
        value = lowest;
    else if (value > highest)
        value = highest;
}

template <size_t N>
void Terminate(wchar_t (&text)[N])
{
    text[N - 1] = 0;
}

bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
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
        kind = _wcsicmp(Str_FileNamePart(prefs->videoCaptureApp), kCompanionCaptureApp) == 0 ? PREFS_APP_COMPANION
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
    if (prefs->videoPreviewQuality == 0)
        prefs->videoPreviewQuality = 1;
    else if (prefs->videoPreviewQuality > 4)
        prefs->videoPreviewQuality = 4;
    prefs->captureAppKind = Prefs_FindCaptureApp(prefs);
    prefs->version = PREFS_VERSION;
    Clamp(prefs->enableRecentFiles, 0u, 1u);
    Clamp(prefs->recentFullPaths, 0u, 1u);
    Clamp(prefs->maxRecentFiles, 1u, 9u);
    Clamp(prefs->openLastProject, 0u, 1u);
    Clamp(prefs->audioQuickFadeLength, int64_t(0), int64_t(20000000));
    Clamp(prefs->dockCollapseByCommand, 0u, 1u);
    if (prefs->meterFloor != 0 && !IsPowerOfTwo(prefs->meterFloor))
        prefs->meterFloor = g_DefaultPrefs.meterFloor;
    if (prefs->meterRange != 8388608)
        prefs->meterRange = 32768;
    ClampReal(prefs->defaultTrackVolume, 0.0f, 2.0f);
    Clamp(prefs->masterMode, 1, 2);
    if (prefs->masterMode == 2)
        Clamp(prefs->masterChannels, 3u, 6u);
    else
        prefs->masterChannels = 2;
    if (prefs->maxBusCount > 32)
        prefs->maxBusCount = 32;
    if (prefs->defaultBusCount > prefs->maxBusCount)
        prefs->defaultBusCount = prefs->maxBusCount;
    if (prefs->skinId >= 100)
        prefs->skinId = (prefs->skinId % 100) / 10;
    if (prefs->skinId > 9)
        prefs->skinId = 9;
    Clamp(prefs->defVideoStillLength, int64_t(0), int64_t(600000000));
    Clamp(prefs->loopEvents, 0u, 1u);
    Clamp(prefs->defaultSampleRate, 2000u, 192000u);
    Clamp(prefs->projectSampleRate, 2000u, 192000u);
    Clamp(prefs->projectBitsPerSample, 8u, 24u);
    Clamp(prefs->newMenus, 0u, 1u);
    if (prefs->running)
        prefs->lastProject[0] = 0;
    prefs->running = 0;
    prefs->videoQuickFade = 0;
    prefs->videoQuickFadeLength = 0;
    // Texts read from outside are always terminated.
    prefs->lastProject[259] = 0;
    prefs->tempFolder[259] = 0;
    prefs->soundEditor[259] = 0;
    prefs->imageEditor[259] = 0;
    prefs->languageId[259] = 0;
    prefs->videoPluginPath[259] = 0;
    Terminate(prefs->recordPath);
    Terminate(prefs->prerenderFolder);
    Terminate(prefs->insertEffect1);
    Terminate(prefs->insertEffect2);
    Terminate(prefs->insertEffect3);
    Terminate(prefs->insertEffect4);
    Terminate(prefs->compositorClsid);
    Terminate(prefs->mixerDriverModelName);
    Terminate(prefs->summaryEngineer);
    Terminate(prefs->summaryTitle);
    Terminate(prefs->summaryArtist);
    Terminate(prefs->summaryCopyright);
    Terminate(prefs->summaryComments);
}

void NormalizePreferencesAlias(tPREFS* prefs)
{
    NormalizePreferences(prefs);
}
