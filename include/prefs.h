// The preference record that every subsystem reads directly, its default image and its descriptor table.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

enum : uint32_t {
    PREFS_SIZE         = 33496,
    PREFS_VERSION      = 403,
    PREFS_METRIC_FIRST = 10000,
    PREFS_METRIC_LAST  = 10818,
    PREFS_METRIC_SEPARATOR = 10819,
    PREFS_CHECKSUM_FIRST = 8,       // the checksum covers [8, 7800)
    PREFS_CHECKSUM_POS = 7800,
};

// The kinds of the external programs worked out from their paths.
enum : int32_t { PREFS_APP_OTHER = 0, PREFS_APP_COMPANION = 1 };

// A colour of four reals, each 0 to 1, in the order of their rows.
struct tPREFCOLOR {
    float red, green, blue, alpha;
};

// Field positions are fixed: the descriptor table and stored layouts address fields by byte position.
// The reserved runs are the places of rows that are not described here yet.
struct tPREFS {
    uint32_t cbSize;                        //    0  33,496 in the default image
    uint32_t version;                       //    4  10000 layout version (403)
    uint32_t resetOnStartup;                //    8  10067 "Reset all settings on startup"
    uint32_t hideSplash;                    //   12  10060 hide the start-up logo (shown inverted)
    uint32_t tipOfTheDay;                   //   16  10241 "Current Tip of the Day"
    uint32_t minSplashTime;                 //   20  10059 "Min Splash Time (ms)"
    uint32_t useMultiMonitor;               //   24  10054 "Use Multi Monitor API's"
    uint32_t useScrollWindowEx;             //   28  10078 "Use ScrollWindowEx"
    uint32_t passOnExceptions;              //   32  10058 "Pass on exceptions"
    uint32_t alwaysWindowsClipboard;        //   36  10235 "Always use windows clipboard"
    uint32_t openLastProject;               //   40  10004 open the last project at start-up
    uint32_t enableRecentFiles;             //   44  10068 "Enable Recent Files Menu"
    uint32_t recentFullPaths;               //   48  10069 "Show Full Paths for Recent Files"
    uint32_t maxRecentFiles;                //   52  10070 "Maximum Recent Files in Menu"
    int32_t  languageIndex;                 //   56  10300
    uint32_t soundEditorDirect;             //   60  10479 "Open Brask in Direct Mode"
    uint32_t defaultTimeFormat;             //   64  10013 "Default Time Format"
    uint32_t defaultTimeSignature;          //   68  10015 "Default Time Signature"
    uint32_t defaultSampleRate;             //   72  10016 "Default Sample Rate"
    uint32_t reserved76;
    double   defaultTempo;                  //   80  10014 "Default Tempo"
    double   defaultFrameRate;              //   88  10017 "Default Frame Rate"
    int64_t  defaultRulerOffset;            //   96  10237 "Default Ruler Offset"
    uint32_t mouseWheel;                    //  104  10411 "Enable Advanced Mouse Wheel Support"
    uint32_t enableJoystick;                //  108  10720 enable joystick support
    int32_t  modalResultIndex;              //  112  10092 window-long index read when a modal window hides
    uint32_t enableAutoSave;                //  116  10486 "Enable AutoSave"
    uint32_t autoSaveInterval;              //  120  10539 "msAutoSaveInterval"
    int32_t  meterFloor;                    //  124  10071 "Default Meter Floor"
    int32_t  meterRange;                    //  128  10072 "Meter Range"
    int32_t  leftMargin;                    //  132  10084
    int32_t  dockHeightTop;                 //  136  10085
    int32_t  rightMargin;                   //  140  10086
    int32_t  dockHeightBottom;              //  144  10087
    uint32_t dockCollapsed;                 //  148  10088
    uint32_t dockAtTop;                     //  152  10788 "Frame Dock at the Top"
    uint32_t dockCollapseByCommand;         //  156  10531
    uint32_t enableThemes;                  //  160  10751 enable Windows XP Theme support
    uint32_t skinId;                        //  164  10136 "Skin ID (0 to 9)"
    uint32_t newMenus;                      //  168  10532 "fNewMenus"
    uint32_t unloadExtPreviewOnFocusLoss;   //  172  10786 "fUnloadExtPreviewDeviceOnLossOfFocus"
    uint32_t closeMediaWhenInactive;        //  176  10401 close media files when not active
    uint32_t extControlOnStartup;           //  180  10785 "External Control Active on Startup"
    uint32_t transportCreationFlags;        //  184  10558 "Transport Creation Flags"
    uint32_t mixerCreationFlags;            //  188  10559 "Mixer Creation Flags"
    uint32_t mixerAudioCreationFlags;       //  192  10560 "Mixer Audio Creation Flags"
    uint32_t mixerMidiCreationFlags;        //  196  10561 "Mixer MIDI Creation Flags"
    int32_t  defVideoKeyframeType;          //  200  10543 "eDefEnvVideoKeyframeType"
    uint32_t saveNoPersistKeys;             //  204  10752 "Save even NOPERSIST key bindings"
    uint32_t skinOptionFlags;               //  208  10093 "Skin Option Flags"
    int32_t  defaultAudioTrackHeight;       //  212  10051 "Default Audio Track Height"
    int32_t  defaultVideoTrackHeight;       //  216  10444 "Default Video Track Height"
    uint32_t insertTracksAtTop;             //  220  10155 new tracks go first
    uint32_t keepAspect;                    //  224  10157 new video events keep their aspect ratio
    uint32_t loopEvents;                    //  228  10452 new events loop
    uint32_t audioQuickFade;                //  232  10251 quick fades on audio edits
    uint32_t videoQuickFade;                //  236  10346 "Enable Video Quickfade" (always 0)
    int64_t  audioQuickFadeLength;          //  240  10252 0 to 2 s
    int64_t  videoQuickFadeLength;          //  248  10347 "Video Quickfade size" (always 0)
    int64_t  defVideoStillLength;           //  256  10156 "ntDefVideoStillLength", 0 to 60 s
    uint32_t videoSwitch;                   //  264  10288 a new project's video switch
    int32_t  resampleQuality;               //  268  10429 a new project's resample quality
    uint32_t lowPassEnable;                 //  272  10650 channel-mixer low-pass filter
    int32_t  lowPassCutoff;                 //  276  10651 hertz
    int32_t  lowPassOrder;                  //  280  10655 filter order selector
    uint32_t emptyClipboardOnClose;         //  284  10707 "Empty Clipboard when closing projects"
    double   defaultFieldOfView;            //  288  10787 "Default Field of View", radians
    int32_t  defEnvVideoASRType;            //  296  10548 "eDefEnvVideoASRType" fade curve of new video events
    int32_t  defEnvAudioASRType;            //  300  10551 "eDefEnvAudioASRType" fade curve of new audio events
    uint32_t aShowAutomation;               //  304  10800 "A: Show automation ctrls"
    int32_t  aAutomationWrite;              //  308  10744 "A: Automation writing (0=touch 1=latch)"
    int32_t  aAutomationAdjust;             //  312  10745 "A: Automation adjustment (0=level 1=trim)"
    int32_t  aAutomationState;              //  316  10780 "A: Automation state (0=off 1=read 2=write)"
    uint32_t vShowAutomation;               //  320  10801 "V: Show automation ctrls"
    int32_t  vAutomationWrite;              //  324  10802 "V: Automation writing (0=touch 1=latch)"
    int32_t  vAutomationAdjust;             //  328  10803 "V: Automation adjustment (0=level 1=trim)"
    int32_t  vAutomationState;              //  332  10804 "V: Automation state (0=off 1=read 2=write)"
    int32_t  defaultRecordPort;             //  336  10274 "Default Record Port"
    int32_t  defaultRecordChannel;          //  340  10673 "Default Record Channel"
    uint32_t recordInputMonitoring;         //  344  10674 "Enable Record Input Monitoring"
    uint32_t monitorNewTracks;              //  348  10708 "Enable input monitoring on new tracks"
    int32_t  defaultMonitorMode;            //  352  10799 "Audio Track Default Monitor Mode"
    float    defaultTrackVolume;            //  356  10465 "Default Track Volume", 0 to 2
    float    defaultTrackPanX;              //  360  10638
    float    defaultTrackPanY;              //  364  10639
    float    defaultTrackPan3;              //  368  10640
    int32_t  defaultSpeakerMask;            //  372  10642 speakers of a new track (0x37)
    int32_t  defaultTrackPanType;           //  376  10483 "Default Track Pan Type"
    int32_t  defaultCompositeMode;          //  380  10571 compositing mode of new video tracks
    int32_t  videoRenderQuality;            //  384  10147 full-render quality
    uint32_t videoPreviewQuality;           //  388  10182 preview quality, 1 to 4
    int32_t  videoRenderOption1;            //  392  10305
    int32_t  videoMotionBlurType;           //  396  10307
    uint32_t timelineColors[13];            //  400  no row: never stored
    int32_t  videoPixelType;                //  452  10171 pixel format of new render contexts
    int32_t  defVidRenderWidth;             //  456  10169 "Def Vid Render Width"
    int32_t  defVidRenderHeight;            //  460  10170 "Def Vid Render Height"
    int32_t  videoFormatWord;               //  464  10172 third word of the video timing record
    int32_t  videoFieldOrder;               //  468  10173
    uint32_t videoSwitch1;                  //  472  10176 render switches A, bits 1 to 4
    uint32_t videoSwitch2;                  //  476  10177
    uint32_t videoSwitch3;                  //  480  10178
    uint32_t videoSwitch4;                  //  484  10179
    int32_t  videoDeinterlace;              //  488  10358 0 none, 1 blend, 2 interpolate
    int32_t  masterMode;                    //  492  10151 1 stereo, 2 5.1
    double   videoPixelAspect;              //  496  10184
    double   videoFormatExtra;              //  504  10185 fourth value of the video timing record
    double   videoRenderOption2;            //  512  10306
    uint32_t defaultBusCount;               //  520  10152
    uint32_t maxBusCount;                   //  524  10153
    uint32_t running;                       //  528  10005 running flag
    wchar_t  lastProject[260];              //  532  10006 "Last open project"
    wchar_t  tempFolder[260];               // 1052  10061 temporary files folder
    wchar_t  soundEditor[260];              // 1572  10074 "Sound Editor"
    wchar_t  videoCaptureApp[260];          // 2092  10424 "Video Capture App"
    wchar_t  imageEditor[260];              // 2612  10448 "Plarine Path"
    wchar_t  languageId[260];               // 3132  10299 "Language Identifier"
    wchar_t  videoPluginPath[260];          // 3652  10605 "Video  Plug-In Path"
    uint32_t envelopeColors[32];            // 4172  10672 "Default envelope colors" (0x00BBGGRR)
    uint32_t trackColors[8];                // 4300  10795 "UI Track colors" (0x00BBGGRR)
    int32_t  soundEditorKind;               // 4332  derived from the paths, never stored
    int32_t  captureAppKind;                // 4336
    int32_t  imageEditorKind;               // 4340
    wchar_t  recordPath[260];               // 4344  10195 "Record Path"
    wchar_t  prerenderFolder[260];          // 4864  10390 prerendered and preview files
    wchar_t  insertEffect1[40];             // 5384  10137 "Insert Effect 1" class id in braces
    wchar_t  insertEffect2[40];             // 5464  10138 "Insert Effect 2"
    wchar_t  insertEffect3[40];             // 5544  10139 "Insert Effect 3"
    wchar_t  insertEffect4[40];             // 5624  10140 "Insert Effect 4"
    wchar_t  compositorClsid[40];           // 5704  10572 compositor of mode -1, class id without braces
    wchar_t  mixerDriverModelName[260];     // 5784  10481 "Mixer Driver Model Name"
    uint8_t  reserved6304[7128 - 6304];
    uint32_t field7128;                     // 7128  10144
    uint32_t field7132;                     // 7132  follows 10144, never stored
    uint32_t field7136;                     // 7136  follows 10144, never stored
    tPREFCOLOR videoBackground;             // 7140  10165 .. 10168 project background
    tPREFCOLOR videoTrackColor;             // 7156  10116 .. 10119 "DefVidTrackRed" ..
    tPREFCOLOR eventColor;                  // 7172  10161 .. 10164 new video events
    tPREFCOLOR fadeTopColor;                // 7188  10120 .. 10123 track fade top
    tPREFCOLOR fadeBottomColor;             // 7204  10124 .. 10127 track fade bottom
    tPREFCOLOR videoErrorColor;             // 7220  10128 .. 10131 "DefVidErrRed" ..
    uint32_t masterChannels;                // 7236  10616 follows the master mode
    uint32_t midiDriverType;                // 7240  10484 "MIDI Driver Type"
    int32_t  mixerDriverModel;              // 7244  10480 "Mixer Driver Model"
    int32_t  defaultMasterPort;             // 7248  10524 "Default Master Port"
    int32_t  defaultRearPort;               // 7252  10633 "Default Rear Surround Port"
    int32_t  defaultCenterPort;             // 7256  10635 "Default Center/LFE Port"
    uint32_t projectBitsPerSample;          // 7260  10114 a new project's sample size, 8 to 24
    uint32_t projectSampleRate;             // 7264  10115 a new project's audio rate, 2,000 to 192,000
    uint8_t  reserved7268[7800 - 7268];
    uint32_t checksum;                      // 7800  10073 CRC-32 of [8, 7800)
    wchar_t  summaryEngineer[260];          // 7804  10100 "IENG" of a new project
    wchar_t  summaryTitle[260];             // 8324  10101 "INAM"
    wchar_t  summaryArtist[260];            // 8844  10102 "IART"
    wchar_t  summaryCopyright[260];         // 9364  10103 "ICOP"
    wchar_t  summaryComments[1024];         // 9884  10104 "ICMT"
    uint8_t  reserved11932[14528 - 11932];
    int32_t  field14528;                    // 14528 10302
    int32_t  field14532;                    // 14532 follows 10302, never stored
    int32_t  field14536;                    // 14536 follows 10302, never stored
    uint8_t  reserved14540[PREFS_SIZE - 14540];
};

static_assert(sizeof(tPREFS) == PREFS_SIZE, "the preference record has a fixed size");
static_assert(offsetof(tPREFS, version) == 4 && offsetof(tPREFS, resetOnStartup) == 8);
static_assert(offsetof(tPREFS, defaultTempo) == 80 && offsetof(tPREFS, timelineColors) == 400);
static_assert(offsetof(tPREFS, running) == 528 && offsetof(tPREFS, lastProject) == 532);
static_assert(offsetof(tPREFS, envelopeColors) == 4172 && offsetof(tPREFS, field7128) == 7128);
static_assert(offsetof(tPREFS, checksum) == PREFS_CHECKSUM_POS && offsetof(tPREFS, field14528) == 14528);
static_assert(offsetof(tPREFS, defaultAudioTrackHeight) == 212 && offsetof(tPREFS, audioQuickFadeLength) == 240);
static_assert(offsetof(tPREFS, defaultFieldOfView) == 288 && offsetof(tPREFS, videoMotionBlurType) == 396);
static_assert(offsetof(tPREFS, videoPixelType) == 452 && offsetof(tPREFS, videoPixelAspect) == 496);
static_assert(offsetof(tPREFS, maxBusCount) == 524 && offsetof(tPREFS, recordPath) == 4344);
static_assert(offsetof(tPREFS, insertEffect1) == 5384 && offsetof(tPREFS, mixerDriverModelName) == 5784);
static_assert(offsetof(tPREFS, videoBackground) == 7140 && offsetof(tPREFS, masterChannels) == 7236);
static_assert(offsetof(tPREFS, projectSampleRate) == 7264 && offsetof(tPREFS, summaryEngineer) == 7804);
static_assert(offsetof(tPREFS, summaryComments) == 9884);

// Type codes (low byte) and flags (high byte) of a descriptor row.
enum : uint16_t {
    PREFT_BLOCK   = 0,      // separator, or a byte block with PREFF_ALWAYSSAVE
    PREFT_TEXT    = 1,
    PREFT_INT     = 2,
    PREFT_UINT    = 3,
    PREFT_HEX     = 4,
    PREFT_BOOL    = 5,
    PREFT_REAL    = 6,
    PREFT_DOUBLE  = 7,
    PREFT_TIME    = 9,
    PREFT_INVBOOL = 12,
    PREFF_NOTSTORED  = 0x1000,
    PREFF_ALWAYSSAVE = 0x8000,
};

// One 24-byte descriptor row. An empty description is a separator, a null one a row the Internal page
// does not show.
struct tPREFDESC {
    const wchar_t* description;
    uint32_t position;
    uint32_t size;
    uint16_t typeFlags;
    uint16_t zero14;
    uint32_t zero16;
    uint32_t metric;
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(tPREFDESC) == 24, "descriptor rows are 24 bytes");
#endif

extern tPREFS g_Prefs;
extern const tPREFS g_DefaultPrefs;
extern const tPREFDESC g_PrefDescTable[];
extern const int g_PrefDescCount;

// Fills the record from the defaults and the store (g_hPrefStore), resets when asked, normalises. Returns 1.
int LoadPreferences(tPREFS* prefs);
// Writes the record to the store: only values that differ from the defaults. Returns 1.
int SavePreferences(tPREFS* prefs);
// Resets every resettable field to its default (the rows without PREFF_ALWAYSSAVE).
void Prefs_ResetToDefaults(tPREFS* prefs);
// Deletes the metric ranges that a reset removes (placements, layouts, toolbars, recent projects).
void Prefs_DeleteResetMetrics();
// Brings every value into range and derives the dependent values.
void NormalizePreferences(tPREFS* prefs);
void NormalizePreferencesAlias(tPREFS* prefs);
// The CRC-32 of [8, 7800) that SavePreferences stores at 7800.
uint32_t Prefs_ComputeChecksum(const tPREFS* prefs);
// The kind of the configured video capture application (PREFS_APP_COMPANION for the companion program).
int32_t Prefs_FindCaptureApp(tPREFS* prefs);
// Exchanges the file-I/O settings with the application's file-I/O manager.
void Prefs_PullFileIOSettings(tPREFS* prefs);
