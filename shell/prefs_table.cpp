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
    p.field7128 = 3;
    p.field7132 = 3;
    p.field7136 = 3;
    return p;
}

} // namespace

const tPREFS g_DefaultPrefs = BuildDefaultPrefs();

tPREFS g_Prefs;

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
    PREF_ROW(L"Default Time Format", defaultTimeFormat, F(PREFT_UINT), 10013),
    PREF_ROW(L"Default Tempo", defaultTempo, F(PREFT_DOUBLE), 10014),
    PREF_ROW(L"Default Time Signature", defaultTimeSignature, F(PREFT_UINT), 10015),
    PREF_ROW(L"Default Sample Rate", defaultSampleRate, F(PREFT_UINT), 10016),
    PREF_ROW(L"Default Frame Rate", defaultFrameRate, F(PREFT_DOUBLE), 10017),
    PREF_ROW(L"Default Ruler Offset", defaultRulerOffset, F(PREFT_TIME), 10237),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, dockCollapseByCommand, F(PREFT_BOOL), 10531),
    PREF_ROW(nullptr, leftMargin, F(PREFT_INT), 10084),
    PREF_ROW(nullptr, dockHeightTop, F(PREFT_INT), 10085),
    PREF_ROW(nullptr, rightMargin, F(PREFT_INT), 10086),
    PREF_ROW(nullptr, dockHeightBottom, F(PREFT_INT), 10087),
    PREF_ROW(nullptr, dockCollapsed, F(PREFT_BOOL), 10088),
    PREF_ROW(L"Frame Dock at the Top", dockAtTop, F(PREFT_BOOL), 10788),
    PREF_SEPARATOR,
    PREF_ROW(L"Default Meter Floor", meterFloor, F(PREFT_INT), 10071),
    PREF_ROW(L"Meter Range", meterRange, F(PREFT_INT), 10072),
    PREF_ROW(nullptr, modalResultIndex, F(PREFT_INT), 10092),
    PREF_SEPARATOR,
    PREF_ROW(L"Transport Creation Flags", transportCreationFlags, F(PREFT_HEX), 10558),
    PREF_ROW(L"Mixer Creation Flags", mixerCreationFlags, F(PREFT_HEX), 10559),
    PREF_ROW(L"Mixer Audio Creation Flags", mixerAudioCreationFlags, F(PREFT_HEX), 10560),
    PREF_ROW(L"Mixer MIDI Creation Flags", mixerMidiCreationFlags, F(PREFT_HEX), 10561),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, closeMediaWhenInactive, F(PREFT_BOOL), 10401),
    PREF_ROW(L"Enable Advanced Mouse Wheel Support", mouseWheel, F(PREFT_BOOL), 10411),
    PREF_ROW(L"Enable AutoSave", enableAutoSave, F(PREFT_BOOL), 10486),
    PREF_ROW(L"fNewMenus", newMenus, F(PREFT_BOOL), 10532),
    PREF_ROW(L"msAutoSaveInterval", autoSaveInterval, F(PREFT_UINT), 10539),
    PREF_ROW(L"eDefEnvVideoKeyframeType", defVideoKeyframeType, F(PREFT_INT), 10543),
    PREF_SEPARATOR,
    PREF_ROW(L"Video  Plug-In Path", videoPluginPath, F(PREFT_TEXT), 10605),
    PREF_ROW(L"Default envelope colors", envelopeColors, F(PREFT_BLOCK, PREFF_ALWAYSSAVE), 10672),
    PREF_ROW(nullptr, enableJoystick, F(PREFT_BOOL), 10720),
    PREF_ROW(nullptr, enableThemes, F(PREFT_BOOL), 10751),
    PREF_ROW(L"Save even NOPERSIST key bindings", saveNoPersistKeys, F(PREFT_BOOL), 10752),
    PREF_ROW(L"External Control Active on Startup", extControlOnStartup, F(PREFT_BOOL), 10785),
    PREF_ROW(L"fUnloadExtPreviewDeviceOnLossOfFocus", unloadExtPreviewOnFocusLoss, F(PREFT_BOOL), 10786),
    PREF_ROW(L"UI Track colors", trackColors, F(PREFT_BLOCK, PREFF_ALWAYSSAVE), 10795),
};

const int g_PrefDescCount = static_cast<int>(sizeof(g_PrefDescTable) / sizeof(g_PrefDescTable[0]));
