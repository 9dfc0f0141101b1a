// The descriptor rows of the preference record and its default image.
#include "include/prefs.h"

#include <stddef.h>

namespace {

constexpr uint16_t F(uint16_t type, uint16_t flags = 0)
{
    return static_cast<uint16_t>(type | flags);
}

#define PREF_ROW(desc, field, type, metric) \
    { desc, static_cast<uint32_t>(offsetof(tPREFS, field)), static_cast<uint32_t>(sizeof(tPREFS::field)), type, 0, 0, metric }
#define PREF_SEPARATOR { L"", 0, 0, 0, 0, 0, PREFS_METRIC_SEPARATOR }
// A colour of four reals takes four rows with consecutive metrics, red first.
#define PREF_COLOR_ROWS(descR, descG, descB, descA, field, metric) \
    PREF_ROW(descR, field.red, F(PREFT_REAL), metric), PREF_ROW(descG, field.green, F(PREFT_REAL), (metric) + 1), \
    PREF_ROW(descB, field.blue, F(PREFT_REAL), (metric) + 2), PREF_ROW(descA, field.alpha, F(PREFT_REAL), (metric) + 3)
#define PREF_NAMED_COLOR_ROWS(name, field, metric) \
    PREF_COLOR_ROWS(name L"Red", name L"Green", name L"Blue", name L"Alpha", field, metric)
#define PREF_UNNAMED_COLOR_ROWS(field, metric) PREF_COLOR_ROWS(nullptr, nullptr, nullptr, nullptr, field, metric)

template <size_t N>
constexpr void CopyText(wchar_t (&dest)[N], const wchar_t* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < N; ++i)
        dest[i] = text[i];
    for (; i < N; ++i)
        dest[i] = 0;
}

constexpr uint32_t HexNibble(char c)
{
    return c >= '0' && c <= '9' ? static_cast<uint32_t>(c - '0')
                                : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10) : 0u;
}

// Colours given as their stored bytes in hexadecimal (little-endian words).
template <size_t N>
constexpr void CopyColorBytes(uint32_t (&dest)[N], const char* hex)
{
    for (size_t i = 0; i < N; ++i) {
        uint32_t word = 0;
        for (size_t b = 0; b < 4; ++b) {
            const char* p = hex + (i * 4 + b) * 2;
            word |= ((HexNibble(p[0]) << 4) | HexNibble(p[1])) << (8 * b);
        }
        dest[i] = word;
    }
}

// The zero class id: no plug-in. The standard effects that take the first three insert places come
// with the plug-ins.
constexpr wchar_t kNoClassId[] = L"{00000000-0000-0000-0000-000000000000}";

constexpr tPREFS BuildDefaultPrefs()
{
    tPREFS p{};
    p.cbSize = PREFS_SIZE;
    p.version = PREFS_VERSION;
    p.minSplashTime = 3000;
    p.useScrollWindowEx = 1;
    p.openLastProject = 1;
    p.enableRecentFiles = 1;
    p.recentFullPaths = 1;
    p.maxRecentFiles = 6;
    p.defaultTimeFormat = 6;
    p.defaultTimeSignature = 0x40004;
    p.defaultSampleRate = 44100;
    p.defaultTempo = 120.0;
    p.defaultFrameRate = 30000.0 / 1001.0;
    p.mouseWheel = 1;
    p.modalResultIndex = 20;
    p.enableAutoSave = 1;
    p.autoSaveInterval = 300000;
    p.meterFloor = 1024;
    p.meterRange = 32768;
    p.dockHeightTop = 350;
    p.dockHeightBottom = 350;
    p.enableThemes = 1;
    p.skinId = 1;
    p.newMenus = 1;
    p.unloadExtPreviewOnFocusLoss = 1;
    p.closeMediaWhenInactive = 1;
    CopyText(p.videoPluginPath, L"Video Plug-Ins");
    CopyColorBytes(p.envelopeColors,
                   "7f7fff00ff453f006ad37f0069ee63008bffc5007cc4a100bf7fd3007c4379009a2bb500cf57d800b8693c00"
                   "d8bb5700f2e1ae00eb9c2800602b18009a160000f5e5d10061000400a5531700703a1f007f7fff00ff453f00"
                   "6ad37f00bf7fd300b8693c00bf7fd30032f0ff000000000000000000000000000000000000000000");
    CopyColorBytes(p.trackColors, "5973a8007c344100599ca8005d41810033897c007c763400415e810059a86900");
    p.defaultAudioTrackHeight = 64;
    p.defaultVideoTrackHeight = 64;
    p.insertTracksAtTop = 1;
    p.keepAspect = 1;
    p.loopEvents = 1;
    p.audioQuickFade = 1;
    p.audioQuickFadeLength = 100000;
    p.videoQuickFadeLength = 1500000;
    p.defVideoStillLength = 50000000;
    p.resampleQuality = 1;
    p.lowPassEnable = 1;
    p.lowPassCutoff = 120;
    p.lowPassOrder = 1;
    p.emptyClipboardOnClose = 1;
    p.defaultFieldOfView = 0.7853981633974483;
    p.defEnvVideoASRType = 4;
    p.defEnvAudioASRType = 2;
    p.aAutomationState = 2;
    p.vAutomationState = 2;
    p.recordInputMonitoring = 1;
    p.defaultTrackVolume = 1.0f;
    p.defaultTrackPan3 = 1.0f;
    p.defaultSpeakerMask = 0x37;
    p.defaultCompositeMode = 4;
    p.videoRenderQuality = 3;
    p.videoPreviewQuality = 2;
    p.videoRenderOption1 = 1;
    p.videoPixelType = 28;
    p.defVidRenderWidth = 720;
    p.defVidRenderHeight = 480;
    p.videoFieldOrder = 2;
    p.videoSwitch1 = 1;
    p.videoSwitch2 = 1;
    p.videoSwitch3 = 1;
    p.videoDeinterlace = 1;
    p.masterMode = 1;
    p.videoPixelAspect = 10.0 / 11.0;
    p.videoRenderOption2 = 0.1;
    p.maxBusCount = 26;
    CopyText(p.insertEffect1, kNoClassId);
    CopyText(p.insertEffect2, kNoClassId);
    CopyText(p.insertEffect3, kNoClassId);
    CopyText(p.insertEffect4, kNoClassId);
    CopyText(p.compositorClsid, kNoClassId + 1);
    p.compositorClsid[36] = 0;
    p.fadeTopColor = {1.0f, 1.0f, 1.0f, 1.0f};
    p.fadeBottomColor = {0.0f, 0.0f, 0.0f, 1.0f};
    p.masterChannels = 2;
    p.midiDriverType = 1;
    p.projectBitsPerSample = 16;
    p.projectSampleRate = 44100;
    p.field7128 = 3;
    p.field7132 = 3;
    p.field7136 = 3;
    return p;
}

} // namespace

const tPREFS g_DefaultPrefs = BuildDefaultPrefs();

// Readers that run before the store is loaded (tests, tools) see the defaults, never zeros.
tPREFS g_Prefs = BuildDefaultPrefs();

const tPREFDESC g_PrefDescTable[] = {
    PREF_ROW(nullptr, version, F(PREFT_HEX, PREFF_ALWAYSSAVE), 10000),
    PREF_ROW(L"Reset all settings on startup", resetOnStartup, F(PREFT_BOOL), 10067),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, checksum, F(PREFT_UINT, PREFF_ALWAYSSAVE), 10073),
    PREF_ROW(nullptr, running, F(PREFT_BOOL, PREFF_ALWAYSSAVE), 10005),
    PREF_ROW(nullptr, hideSplash, F(PREFT_BOOL), 10060),
    PREF_ROW(L"Current Tip of the Day", tipOfTheDay, F(PREFT_UINT), 10241),
    PREF_ROW(L"Min Splash Time (ms)", minSplashTime, F(PREFT_UINT), 10059),
    PREF_ROW(L"Use Multi Monitor API's", useMultiMonitor, F(PREFT_BOOL), 10054),
    PREF_ROW(L"Use ScrollWindowEx", useScrollWindowEx, F(PREFT_BOOL), 10078),
    PREF_ROW(L"Pass on exceptions", passOnExceptions, F(PREFT_BOOL), 10058),
    PREF_ROW(L"Always use windows clipboard", alwaysWindowsClipboard, F(PREFT_BOOL), 10235),
    PREF_ROW(nullptr, openLastProject, F(PREFT_BOOL), 10004),
    PREF_ROW(L"Last open project", lastProject, F(PREFT_TEXT), 10006),
    PREF_ROW(nullptr, tempFolder, F(PREFT_TEXT), 10061),
    PREF_ROW(L"Sound Editor", soundEditor, F(PREFT_TEXT), 10074),
    PREF_ROW(L"Open Brask in Direct Mode", soundEditorDirect, F(PREFT_BOOL), 10479),
    PREF_ROW(L"Video Capture App", videoCaptureApp, F(PREFT_TEXT), 10424),
    PREF_ROW(L"Plarine Path", imageEditor, F(PREFT_TEXT), 10448),
    PREF_ROW(L"Enable Recent Files Menu", enableRecentFiles, F(PREFT_BOOL), 10068),
    PREF_ROW(L"Show Full Paths for Recent Files", recentFullPaths, F(PREFT_BOOL), 10069),
    PREF_ROW(L"Maximum Recent Files in Menu", maxRecentFiles, F(PREFT_UINT), 10070),
    PREF_ROW(L"Language Identifier", languageId, F(PREFT_TEXT), 10299),
    PREF_ROW(nullptr, languageIndex, F(PREFT_INT), 10300),
    PREF_SEPARATOR,
    PREF_ROW(L"Skin ID (0 to 9)", skinId, F(PREFT_UINT), 10136),
    PREF_ROW(L"Skin Option Flags", skinOptionFlags, F(PREFT_HEX), 10093),
    PREF_SEPARATOR,
    PREF_ROW(L"Insert Effect 1", insertEffect1, F(PREFT_TEXT), 10137),
    PREF_ROW(L"Insert Effect 2", insertEffect2, F(PREFT_TEXT), 10138),
    PREF_ROW(L"Insert Effect 3", insertEffect3, F(PREFT_TEXT), 10139),
    PREF_ROW(L"Insert Effect 4", insertEffect4, F(PREFT_TEXT), 10140),
    PREF_ROW(nullptr, summaryEngineer, F(PREFT_TEXT), 10100),
    PREF_ROW(nullptr, summaryTitle, F(PREFT_TEXT), 10101),
    PREF_ROW(nullptr, summaryArtist, F(PREFT_TEXT), 10102),
    PREF_ROW(nullptr, summaryCopyright, F(PREFT_TEXT), 10103),
    PREF_ROW(nullptr, summaryComments, F(PREFT_TEXT), 10104),
    PREF_SEPARATOR,
    PREF_ROW(L"Default Time Format", defaultTimeFormat, F(PREFT_UINT), 10013),
    PREF_ROW(L"Default Tempo", defaultTempo, F(PREFT_DOUBLE), 10014),
    PREF_ROW(L"Default Time Signature", defaultTimeSignature, F(PREFT_UINT), 10015),
    PREF_ROW(L"Default Sample Rate", defaultSampleRate, F(PREFT_UINT), 10016),
    PREF_ROW(L"Default Frame Rate", defaultFrameRate, F(PREFT_DOUBLE), 10017),
    PREF_ROW(L"Default Ruler Offset", defaultRulerOffset, F(PREFT_TIME), 10237),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, audioQuickFade, F(PREFT_BOOL), 10251),
    PREF_ROW(nullptr, audioQuickFadeLength, F(PREFT_TIME), 10252),
    PREF_ROW(nullptr, dockCollapseByCommand, F(PREFT_BOOL), 10531),
    PREF_ROW(nullptr, leftMargin, F(PREFT_INT), 10084),
    PREF_ROW(nullptr, dockHeightTop, F(PREFT_INT), 10085),
    PREF_ROW(nullptr, rightMargin, F(PREFT_INT), 10086),
    PREF_ROW(nullptr, dockHeightBottom, F(PREFT_INT), 10087),
    PREF_ROW(nullptr, dockCollapsed, F(PREFT_BOOL), 10088),
    PREF_ROW(L"Frame Dock at the Top", dockAtTop, F(PREFT_BOOL), 10788),
    PREF_SEPARATOR,
    PREF_ROW(L"ntDefVideoStillLength", defVideoStillLength, F(PREFT_TIME), 10156),
    PREF_ROW(nullptr, insertTracksAtTop, F(PREFT_BOOL), 10155),
    PREF_ROW(nullptr, keepAspect, F(PREFT_BOOL), 10157),
    PREF_ROW(L"Enable Video Quickfade", videoQuickFade, F(PREFT_BOOL), 10346),
    PREF_ROW(L"Video Quickfade size", videoQuickFadeLength, F(PREFT_TIME), 10347),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, videoSwitch, F(PREFT_BOOL), 10288),
    PREF_SEPARATOR,
    PREF_ROW(L"Default Master Port", defaultMasterPort, F(PREFT_INT), 10524),
    PREF_ROW(L"Default Rear Surround Port", defaultRearPort, F(PREFT_INT), 10633),
    PREF_ROW(L"Default Center/LFE Port", defaultCenterPort, F(PREFT_INT), 10635),
    PREF_SEPARATOR,
    PREF_ROW(L"Default Record Port", defaultRecordPort, F(PREFT_INT), 10274),
    PREF_ROW(L"Default Record Channel", defaultRecordChannel, F(PREFT_INT), 10673),
    PREF_ROW(L"Enable Record Input Monitoring", recordInputMonitoring, F(PREFT_BOOL), 10674),
    PREF_ROW(L"Audio Track Default Monitor Mode", defaultMonitorMode, F(PREFT_INT), 10799),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, defaultTrackPanX, F(PREFT_REAL), 10638),
    PREF_ROW(nullptr, defaultTrackPanY, F(PREFT_REAL), 10639),
    PREF_ROW(nullptr, defaultTrackPan3, F(PREFT_REAL), 10640),
    PREF_ROW(nullptr, defaultSpeakerMask, F(PREFT_INT), 10642),
    PREF_SEPARATOR,
    PREF_ROW(L"Default Meter Floor", meterFloor, F(PREFT_INT), 10071),
    PREF_ROW(L"Meter Range", meterRange, F(PREFT_INT), 10072),
    PREF_ROW(nullptr, modalResultIndex, F(PREFT_INT), 10092),
    PREF_ROW(L"Default Audio Track Height", defaultAudioTrackHeight, F(PREFT_INT), 10051),
    PREF_ROW(L"Default Video Track Height", defaultVideoTrackHeight, F(PREFT_INT), 10444),
    PREF_SEPARATOR,
    PREF_ROW(L"Transport Creation Flags", transportCreationFlags, F(PREFT_HEX), 10558),
    PREF_ROW(L"Mixer Creation Flags", mixerCreationFlags, F(PREFT_HEX), 10559),
    PREF_ROW(L"Mixer Audio Creation Flags", mixerAudioCreationFlags, F(PREFT_HEX), 10560),
    PREF_ROW(L"Mixer MIDI Creation Flags", mixerMidiCreationFlags, F(PREFT_HEX), 10561),
    PREF_ROW(L"Mixer Driver Model", mixerDriverModel, F(PREFT_INT), 10480),
    PREF_ROW(L"Mixer Driver Model Name", mixerDriverModelName, F(PREFT_TEXT), 10481),
    PREF_SEPARATOR,
    PREF_ROW(L"Record Path", recordPath, F(PREFT_TEXT), 10195),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, masterMode, F(PREFT_INT), 10151),
    PREF_ROW(L"MIDI Driver Type", midiDriverType, F(PREFT_UINT), 10484),
    PREF_ROW(nullptr, masterChannels, F(PREFT_UINT), 10616),
    PREF_ROW(nullptr, defaultBusCount, F(PREFT_UINT), 10152),
    PREF_ROW(nullptr, maxBusCount, F(PREFT_UINT), 10153),
    PREF_ROW(nullptr, resampleQuality, F(PREFT_INT), 10429),
    PREF_ROW(nullptr, projectBitsPerSample, F(PREFT_UINT), 10114),
    PREF_ROW(nullptr, projectSampleRate, F(PREFT_UINT), 10115),
    PREF_ROW(L"Default Track Pan Type", defaultTrackPanType, F(PREFT_INT), 10483),
    PREF_SEPARATOR,
    PREF_UNNAMED_COLOR_ROWS(videoBackground, 10165),
    PREF_NAMED_COLOR_ROWS(L"DefVidTrack", videoTrackColor, 10116),
    PREF_UNNAMED_COLOR_ROWS(eventColor, 10161),
    PREF_UNNAMED_COLOR_ROWS(fadeTopColor, 10120),
    PREF_UNNAMED_COLOR_ROWS(fadeBottomColor, 10124),
    PREF_NAMED_COLOR_ROWS(L"DefVidErr", videoErrorColor, 10128),
    PREF_ROW(L"Def Vid Render Width", defVidRenderWidth, F(PREFT_INT), 10169),
    PREF_ROW(L"Def Vid Render Height", defVidRenderHeight, F(PREFT_INT), 10170),
    PREF_ROW(nullptr, videoPixelType, F(PREFT_INT), 10171),
    PREF_ROW(nullptr, videoFormatWord, F(PREFT_INT), 10172),
    PREF_ROW(nullptr, videoFieldOrder, F(PREFT_INT), 10173),
    PREF_ROW(nullptr, videoPixelAspect, F(PREFT_DOUBLE), 10184),
    PREF_ROW(nullptr, videoFormatExtra, F(PREFT_DOUBLE), 10185),
    PREF_ROW(nullptr, videoSwitch1, F(PREFT_BOOL), 10176),
    PREF_ROW(nullptr, videoSwitch2, F(PREFT_BOOL), 10177),
    PREF_ROW(nullptr, videoSwitch3, F(PREFT_BOOL), 10178),
    PREF_ROW(nullptr, videoSwitch4, F(PREFT_BOOL), 10179),
    PREF_ROW(nullptr, videoDeinterlace, F(PREFT_INT), 10358),
    PREF_ROW(nullptr, videoRenderQuality, F(PREFT_INT), 10147),
    PREF_ROW(nullptr, videoPreviewQuality, F(PREFT_HEX), 10182),
    PREF_ROW(nullptr, videoRenderOption1, F(PREFT_INT), 10305),
    PREF_ROW(nullptr, videoRenderOption2, F(PREFT_DOUBLE), 10306),
    PREF_ROW(nullptr, videoMotionBlurType, F(PREFT_INT), 10307),
    PREF_ROW(nullptr, prerenderFolder, F(PREFT_TEXT), 10390),
    PREF_ROW(nullptr, closeMediaWhenInactive, F(PREFT_BOOL), 10401),
    PREF_SEPARATOR,
    PREF_ROW(L"Enable Advanced Mouse Wheel Support", mouseWheel, F(PREFT_BOOL), 10411),
    PREF_ROW(nullptr, loopEvents, F(PREFT_BOOL), 10452),
    PREF_ROW(L"Default Track Volume", defaultTrackVolume, F(PREFT_REAL), 10465),
    PREF_ROW(L"Enable AutoSave", enableAutoSave, F(PREFT_BOOL), 10486),
    PREF_ROW(L"fNewMenus", newMenus, F(PREFT_BOOL), 10532),
    PREF_ROW(L"msAutoSaveInterval", autoSaveInterval, F(PREFT_UINT), 10539),
    PREF_ROW(L"eDefEnvVideoKeyframeType", defVideoKeyframeType, F(PREFT_INT), 10543),
    PREF_ROW(L"eDefEnvVideoASRType", defEnvVideoASRType, F(PREFT_INT), 10548),
    PREF_ROW(L"eDefEnvAudioASRType", defEnvAudioASRType, F(PREFT_INT), 10551),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, defaultCompositeMode, F(PREFT_INT), 10571),
    PREF_ROW(nullptr, compositorClsid, F(PREFT_TEXT), 10572),
    PREF_ROW(L"Video  Plug-In Path", videoPluginPath, F(PREFT_TEXT), 10605),
    PREF_ROW(nullptr, lowPassEnable, F(PREFT_BOOL), 10650),
    PREF_ROW(nullptr, lowPassCutoff, F(PREFT_INT), 10651),
    PREF_ROW(nullptr, lowPassOrder, F(PREFT_INT), 10655),
    PREF_ROW(L"Default envelope colors", envelopeColors, F(PREFT_BLOCK, PREFF_ALWAYSSAVE), 10672),
    PREF_ROW(L"Empty Clipboard when closing projects", emptyClipboardOnClose, F(PREFT_BOOL), 10707),
    PREF_ROW(L"Enable input monitoring on new tracks", monitorNewTracks, F(PREFT_BOOL), 10708),
    PREF_ROW(nullptr, enableJoystick, F(PREFT_BOOL), 10720),
    PREF_ROW(nullptr, enableThemes, F(PREFT_BOOL), 10751),
    PREF_ROW(L"Save even NOPERSIST key bindings", saveNoPersistKeys, F(PREFT_BOOL), 10752),
    PREF_ROW(L"A: Show automation ctrls", aShowAutomation, F(PREFT_BOOL), 10800),
    PREF_ROW(L"A: Automation writing (0=touch 1=latch)", aAutomationWrite, F(PREFT_INT), 10744),
    PREF_ROW(L"A: Automation adjustment (0=level 1=trim)", aAutomationAdjust, F(PREFT_INT), 10745),
    PREF_ROW(L"A: Automation state (0=off 1=read 2=write)", aAutomationState, F(PREFT_INT), 10780),
    PREF_ROW(L"V: Show automation ctrls", vShowAutomation, F(PREFT_BOOL), 10801),
    PREF_ROW(L"V: Automation writing (0=touch 1=latch)", vAutomationWrite, F(PREFT_INT), 10802),
    PREF_ROW(L"V: Automation adjustment (0=level 1=trim)", vAutomationAdjust, F(PREFT_INT), 10803),
    PREF_ROW(L"V: Automation state (0=off 1=read 2=write)", vAutomationState, F(PREFT_INT), 10804),
    PREF_ROW(L"External Control Active on Startup", extControlOnStartup, F(PREFT_BOOL), 10785),
    PREF_ROW(L"fUnloadExtPreviewDeviceOnLossOfFocus", unloadExtPreviewOnFocusLoss, F(PREFT_BOOL), 10786),
    PREF_ROW(L"Default Field of View", defaultFieldOfView, F(PREFT_DOUBLE), 10787),
    PREF_ROW(L"UI Track colors", trackColors, F(PREFT_BLOCK, PREFF_ALWAYSSAVE), 10795),
};

const int g_PrefDescCount = static_cast<int>(sizeof(g_PrefDescTable) / sizeof(g_PrefDescTable[0]));
