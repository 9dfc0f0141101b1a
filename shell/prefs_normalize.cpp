// Keeping every value of the preference record in range and deriving the dependent values.
#include "include/prefs.h"
#include "framework/helpers.h"
#include "nkkernel.h"
#include "nkplugin.h"

#include <windows.h>
#include <objbase.h>
#include <wchar.h>

#include <initializer_list>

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

bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The curve codes of an envelope segment: hold, linear, fast, slow, smooth, sharp.
bool IsCurveCode(int32_t value)
{
    return value == 0 || value == 1 || value == 2 || value == -2 || value == 4 || value == -4;
}

// Safe areas are fractions; a value of 1 or more was given in per cent. One that is still not a fraction
// takes the default, so that normalising again leaves it alone.
void NormalizeSafeArea(double& value, double fallback)
{
    if (value >= 1.0)
        value *= 0.01;
    if (value >= 1.0)
        value = fallback;
}

uint32_t s_UsableMemoryMB;


} // namespace

uint32_t Prefs_GetUsableMemoryMB()
{
    if (s_UsableMemoryMB)
        return s_UsableMemoryMB;
    MEMORYSTATUSEX status = {sizeof(status)};
    if (!GlobalMemoryStatusEx(&status))
        return 256;
    // A 32-bit process cannot use more than its address space, however much memory the machine has.
    uint64_t bytes = status.ullTotalPhys;
    if (status.ullTotalVirtual && status.ullTotalVirtual < bytes)
        bytes = status.ullTotalVirtual;
    uint64_t mb = bytes >> 20;
    return mb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(mb);
}

void Prefs_SetUsableMemoryMB(uint32_t mb)
{
    s_UsableMemoryMB = mb;
}

void NormalizePreferences(tPREFS* prefs)
{
    // Texts read from outside are always terminated, and class ids are kept to 39 characters.
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        if ((row.typeFlags & 0xFF) != PREFT_TEXT || row.size < 2 || row.position + row.size > PREFS_SIZE)
            continue;
        reinterpret_cast<wchar_t*>(reinterpret_cast<uint8_t*>(prefs) + row.position)[row.size / 2 - 1] = 0;
    }
    // An insert effect named by an older release's class id takes the id the plug-in has now.
    for (wchar_t* effect : {prefs->insertEffect1, prefs->insertEffect2, prefs->insertEffect3, prefs->insertEffect4}) {
        effect[39] = 0;
        GUID id;
        if (NkGuid_FromText(effect, &id) && NkGraph_MapFxGUID_TovinVideoToOriginal(&id) >= 0) {
            wchar_t text[40];
            if (StringFromGUID2(id, text, 40) > 0) {
                wcsncpy(effect, text, 39);
                effect[39] = 0;
            }
        }
    }

    if (prefs->videoPreviewQuality == 0)
        prefs->videoPreviewQuality = 1;
    else if (prefs->videoPreviewQuality > 4)
        prefs->videoPreviewQuality = 4;
    prefs->enableDynamicVideoCaching = 1;
    prefs->newTransitionSemantics = 1;
    prefs->drawVideoFrames = prefs->drawWaveforms;
    if (prefs->previewProjectSize == 2)
        prefs->previewProjectSize = 1;
    Prefs_ValidateFolders(prefs);
    prefs->soundEditorKind = Prefs_FindSoundEditor(prefs);
    prefs->captureAppKind = Prefs_FindCaptureApp(prefs);
    prefs->imageEditorKind = Prefs_FindImageEditor(prefs);
    prefs->explorerAutoRefresh = 0;
    prefs->version = PREFS_VERSION;

    Clamp(prefs->enableRecentFiles, 0u, 1u);
    Clamp(prefs->recentFullPaths, 0u, 1u);
    Clamp(prefs->maxRecentFiles, 1u, 9u);
    Clamp(prefs->audioQuickFadeLength, int64_t(0), int64_t(20000000));
    Clamp(prefs->cursorPreviewLength, int64_t(1000000), int64_t(200000000));
    Clamp(prefs->envelopeFollowSnapMin, int64_t(0), int64_t(1000000000));
    if (prefs->timelineFlags >= 0x10000)
        prefs->timelineFlags = 0xFFFF;
    Clamp(prefs->openLastProject, 0u, 1u);
    Clamp(prefs->quantizeToFrames, 0u, 1u);
    Clamp(prefs->snapToGrid, 0, 2);
    if (prefs->gridSpacing < -65)
        prefs->gridSpacing = -65;
    if (prefs->meterFloor != 0 && !IsPowerOfTwo(prefs->meterFloor))
        prefs->meterFloor = g_DefaultPrefs.meterFloor;
    if (prefs->meterRange != 8388608)
        prefs->meterRange = 32768;
    Clamp(prefs->maxNumberOfFXPerGraph, 2, 199);
    Clamp(prefs->trackListWidth, 2, 16384);
    Clamp(prefs->pref10089, 2, 16384);
    Clamp(prefs->headerWidth, 2, 16384);
    Clamp(prefs->trackListMinimized, 0u, 1u);
    ClampReal(prefs->pref10355, 0.0f, 1.0f);
    ClampReal(prefs->pref10464, 0.0f, 1.0f);
    Clamp(prefs->leftMargin, 0, 16384);
    Clamp(prefs->dockHeightTop, 0, 16384);
    Clamp(prefs->rightMargin, 0, 16384);
    Clamp(prefs->dockHeightBottom, 0, 16384);
    int32_t fontHeight = NkGetUIFontSize(100).cy + 2;
    Clamp(prefs->thumbnailHeight, fontHeight, 16384);
    Clamp(prefs->pref10257, fontHeight, 16384);
    ClampReal(prefs->normalizeLevel, 0.25f, 1.0f);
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
    Clamp(prefs->engineLatency, int64_t(100000), int64_t(10000000));
    Clamp(prefs->mixerCircbufMultiplier, 2u, 10u);
    prefs->engineBufferTime = static_cast<int64_t>(prefs->mixerCircbufMultiplier) * prefs->engineLatency / 2;
    Clamp(prefs->previewBufferTime, int64_t(100000), int64_t(20000000));
    Clamp(prefs->previewMinBufferTime, int64_t(100000), prefs->previewBufferTime);
    Clamp(prefs->mixerRenderBufSizeMs, 100u, 2000u);
    Clamp(prefs->mixerRenderCircBufMultiplier, 2u, 10u);
    Clamp(prefs->cdSwitch1, 0u, 1u);
    Clamp(prefs->cdSwitch2, 0u, 1u);
    Clamp(prefs->cdSwitch3, 0u, 1u);
    // The reader pool may take at most half the usable memory, less its own minimum.
    const uint32_t kPoolMin = 8u << 20;
    int64_t poolMax = (static_cast<int64_t>(Prefs_GetUsableMemoryMB()) / 2 - 8) * 1048576;
    if (prefs->readerPoolMinSizeBytes < kPoolMin)
        prefs->readerPoolMinSizeBytes = kPoolMin;
    else if (poolMax >= kPoolMin && prefs->readerPoolMinSizeBytes > poolMax)
        prefs->readerPoolMinSizeBytes = static_cast<uint32_t>(poolMax);
    Clamp(prefs->defVideoStillLength, int64_t(0), int64_t(600000000));
    Clamp(prefs->defaultTransitionSize, int64_t(0), int64_t(600000000));
    Clamp(prefs->defaultTransitionAlignment, -1, 1);
    Clamp(prefs->videoFrameNumFormat, 0, 2);
    Clamp(prefs->pref10446, 0, 2);
    Clamp(prefs->useDefaultTicks, 0u, 1u);
    Clamp(prefs->renderLoopOnly, 0u, 1u);
    Clamp(prefs->renderStretchVideo, 0u, 1u);
    Clamp(prefs->autoOverlapMedia, 0u, 1u);
    Clamp(prefs->loopEvents, 0u, 1u);
    Clamp(prefs->pref10451, int64_t(0), int64_t(100000000));
    Clamp(prefs->preservePitch, 0u, 1u);
    Clamp(prefs->saveTrimmerMarkers, 0u, 1u);
    Clamp(prefs->trimmerOnDoubleClick, 0u, 1u);
    Clamp(prefs->trimmerHistoryNameFirst, 0u, 1u);
    Clamp(prefs->trimmerUsesMediaFrameRate, 0u, 1u);
    Clamp(prefs->trimmerVideoAudioRelativeHeights, 0, 2);
    if (prefs->trimmerNonDataArea < 1)
        prefs->trimmerNonDataArea = 1;
    Clamp(prefs->rippleMarkers, 0u, 1u);
    Clamp(prefs->eventGroupSelection, 0u, 1u);
    prefs->defaultEventGroupFlags = prefs->eventGroupSelection ? 2 : 1;
    Clamp(prefs->recompressEditedFrames, 0u, 1u);
    Clamp(prefs->defaultExplorerDragMode, 0, 2);
    Clamp(prefs->defaultSampleRate, 2000u, 192000u);
    Clamp(prefs->engineSampleRate, 2000u, 192000u);
    Clamp(prefs->projectSampleRate, 2000u, 192000u);
    Clamp(prefs->projectBitsPerSample, 8u, 24u);
    Clamp(prefs->newMenus, 0u, 1u);
    if (prefs->overlayDevice != -1) {
        prefs->overlayOff = 0;
        prefs->overlaySwitch = 0;
    }
    if (prefs->overlayOff)
        prefs->overlaySwitch = 0;
    if (prefs->overlayDevice != -1 || prefs->overlayOff || prefs->overlaySwitch)
        prefs->eHistogram = 0;
    Clamp(prefs->overlayOff, 0u, 1u);
    Clamp(prefs->overlaySwitch, 0u, 1u);
    Clamp(prefs->eHistogram, 0, 5);
    Clamp(prefs->fEnableVideoOverlays, 0u, 1u);
    Clamp(prefs->fPreviousGrayscale, 0u, 1u);
    Clamp(prefs->jklShuttleSpeed, 0, 2);
    if (!IsCurveCode(prefs->audioEnvelopeFadeType))
        prefs->audioEnvelopeFadeType = g_DefaultPrefs.audioEnvelopeFadeType;
    if (!IsCurveCode(prefs->videoEnvelopeFadeType))
        prefs->videoEnvelopeFadeType = g_DefaultPrefs.videoEnvelopeFadeType;
    if (prefs->running)
        prefs->lastProject[0] = 0;
    prefs->running = 0;
    NormalizeSafeArea(prefs->actionSafeArea, g_DefaultPrefs.actionSafeArea);
    NormalizeSafeArea(prefs->titleSafeArea, g_DefaultPrefs.titleSafeArea);
    uint32_t ripple = prefs->autoExecutePostEditRippleCommand;
    if (ripple != 32190 && ripple != 32191 && ripple != 32192)
        prefs->autoExecutePostEditRippleCommand = g_DefaultPrefs.autoExecutePostEditRippleCommand;
    if (prefs->maximumScrubSpeed < prefs->audioPlaybackSpeedUpperBound)
        prefs->maximumScrubSpeed = prefs->audioPlaybackSpeedUpperBound;
    prefs->videoQuickFade = 0;
    prefs->videoQuickFadeLength = 0;
}

void NormalizePreferencesAlias(tPREFS* prefs)
{
    NormalizePreferences(prefs);
}
