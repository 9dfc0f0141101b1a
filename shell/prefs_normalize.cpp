// Keeping every value of the preference record in range and deriving the dependent values.
#include "include/prefs.h"
#include "framework/helpers.h"
#include "nkkernel.h"
#include "nkplugin.h"

#include <windows.h>
#include <objbase.h>
#include <wchar.h>

#include <math.h>

#include <initializer_list>

namespace {

// Each metric into the range the preference table keeps it in.
void ClampAll(tPREFS* prefs, std::initializer_list<uint32_t> metrics)
{
    for (uint32_t metric : metrics)
        Prefs_ClampMetric(prefs, metric);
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

    Prefs_ClampMetric(prefs, 10182);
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

    ClampAll(prefs, {10068, 10069, 10070, 10252, 10689, 10391, 10001, 10004, 10528, 10062, 10063});
    if (prefs->meterFloor != 0 && !IsPowerOfTwo(prefs->meterFloor))
        prefs->meterFloor = g_DefaultPrefs.meterFloor;
    if (prefs->meterRange != 8388608)
        prefs->meterRange = 32768;
    ClampAll(prefs, {10281, 10079, 10089, 10354, 10531, 10355, 10464, 10084, 10085, 10086, 10087});
    const int32_t fontHeight = NkGetUIFontSize(100).cy;
    for (uint32_t metric : {10083u, 10257u}) {
        const tPREFRANGE* range = Prefs_FindRange(metric, PREFR_KEEP);
        Prefs_ClampMetricTo(prefs, metric, Prefs_RangeLow(range) + fontHeight, Prefs_RangeHigh(range));
    }
    ClampAll(prefs, {10142, 10465, 10151});
    if (prefs->masterMode == 2)
        Prefs_ClampMetric(prefs, 10616);
    else
        prefs->masterChannels = 2;
    Prefs_ClampMetric(prefs, 10153);
    if (prefs->defaultBusCount > prefs->maxBusCount)
        prefs->defaultBusCount = prefs->maxBusCount;
    if (prefs->skinId >= 100)
        prefs->skinId = (prefs->skinId % 100) / 10;
    ClampAll(prefs, {10136, 10081, 10459});
    prefs->engineBufferTime = static_cast<int64_t>(prefs->mixerCircbufMultiplier) * prefs->engineLatency / 2;
    ClampAll(prefs, {10188, 10189});
    if (prefs->previewMinBufferTime > prefs->previewBufferTime)
        prefs->previewMinBufferTime = prefs->previewBufferTime;
    ClampAll(prefs, {10723, 10724, 10700, 10701, 10702});
    // The reader pool may take at most half the usable memory, less its own minimum.
    const double poolMin = Prefs_RangeLow(Prefs_FindRange(10273, PREFR_KEEP));
    const int64_t poolMax = (static_cast<int64_t>(Prefs_GetUsableMemoryMB()) / 2 - 8) * 1048576;
    Prefs_ClampMetricTo(prefs, 10273, poolMin, poolMax >= poolMin ? static_cast<double>(poolMax) : HUGE_VAL);
    ClampAll(prefs, {10156, 10367, 10368, 10394, 10446, 10447, 10449, 10469, 10450, 10452, 10451, 10462, 10315,
                     10352, 10413, 10455, 10472, 10475, 10476, 10473});
    prefs->defaultEventGroupFlags = prefs->eventGroupSelection ? 2 : 1;
    ClampAll(prefs, {10463, 10387, 10016, 10112, 10115, 10114, 10532});
    if (prefs->overlayDevice != -1) {
        prefs->overlayOff = 0;
        prefs->overlaySwitch = 0;
    }
    if (prefs->overlayOff)
        prefs->overlaySwitch = 0;
    if (prefs->overlayDevice != -1 || prefs->overlayOff || prefs->overlaySwitch)
        prefs->eHistogram = 0;
    ClampAll(prefs, {10417, 10418, 10533, 10534, 10535, 10696});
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
