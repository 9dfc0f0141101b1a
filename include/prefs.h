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
// Fields named by their metric number are read by the subsystems that settle what they mean.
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
    uint32_t trackListMinimized;            //  156  10531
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
    uint32_t pref10244;                     //  6304  10244
    uint32_t pref10245;                     //  6308  10245
    uint32_t pref10246;                     //  6312  10246
    uint32_t pref10478;                     //  6316  10478
    uint32_t timelineFlags;                 //  6320  10001
    int32_t  mainLoopMode;                  //  6324  10009
    uint32_t pref10198;                     //  6328  10198
    uint32_t followPlayback;                //  6332  10010
    uint32_t showCommandRuler;              //  6336  10132
    uint32_t showKeyframeRuler;             //  6340  10234
    uint32_t enableSnapping;                //  6344  10192
    int32_t  snapToGrid;                    //  6348  10062
    uint32_t quantizeToFrames;              //  6352  10528
    uint32_t snapToMarkers;                 //  6356  10193
    int64_t  gridSpacing;                   //  6360  10063
    int32_t  minimumVisibleGrid;            //  6368  10196 "Minimum visible grid"
    uint32_t snapCursorToGrid;              //  6372  10064 "Snap Cursor to grid"
    uint32_t newTransitionSemantics;        //  6376  10056 "New Transition Semantics"
    uint32_t paintTrackviewDirect;          //  6380  10007 "Paint Trackview Direct"
    uint32_t useBraskLikeWaveforms;         //  6384  10097 "Use Brask-Like Waveforms"
    uint32_t cachePeaksOnEvents;            //  6388  10154 "Cache Peaks On Events"
    uint32_t meterRefreshRateMs;            //  6392  10008 "Meter Refresh Rate (ms)"
    uint32_t cpuMeterThrottleMs;            //  6396  10423 "CPU Meter Throttle (ms)"
    uint32_t smoothScrollTrackview;         //  6400  10239 "Smooth Scroll Trackview"
    uint32_t smoothScrollTrimmer;           //  6404  10240 "Smooth Scroll Trimmer"
    uint32_t tvDeferKeyDelayMillisec;       //  6408  10740 "tvDeferKey delay (millisec)"
    uint32_t eventSatLumNormalMode;         //  6412  10027 "Event Sat,Lum (Normal mode)"
    uint32_t eventSatLumEnvMode;            //  6416  10028 "Event Sat,Lum (Env mode)"
    uint32_t envelopeSatLumNormalMode;      //  6420  10029 "Envelope Sat,Lum (Normal mode)"
    uint32_t envelopeSatLumEnvMode;         //  6424  10030 "Envelope Sat,Lum (Env mode)"
    uint32_t emptyTrackColor;               //  6428  10044 "Empty Track color"
    uint32_t eventOutlineColor;             //  6432  10191 "Event Outline color"
    uint32_t keyframeHoldColor;             //  6436  10578 "Keyframe Hold color"
    uint32_t keyframeLinearColor;           //  6440  10579 "Keyframe Linear color"
    uint32_t keyframeFastColor;             //  6444  10580 "Keyframe Fast color"
    uint32_t keyframeSlowColor;             //  6448  10581 "Keyframe Slow color"
    uint32_t keyframeSmoothColor;           //  6452  10582 "Keyframe Smooth color"
    uint32_t keyframeSharpColor;            //  6456  10733 "Keyframe Sharp color"
    uint32_t drawKeyframeGradients;         //  6460  10583 "Draw Keyframe Gradients"
    uint32_t showSurroundAutomationEnvelopes;//  6464  10687 "Show Surround Automation Envelopes"
    wchar_t  fontForTimeDisplay[64];        //  6468  10066 "Font for Time display"
    uint32_t timeTextColor;                 //  6596  10135 "Time Text Color"
    uint32_t timeBackgroundColor;           //  6600  10143 "Time Background Color"
    int32_t  pref10238;                     //  6604  10238
    uint32_t pref10279;                     //  6608  10279
    uint32_t truncateTimeDisplay;           //  6612  10289 "Truncate Time Display"
    uint32_t timeDisplayLazyPaint;          //  6616  10199 "TimeDisplayLazyPaint"
    uint32_t timeDisplayPaintOffscreen;     //  6620  10200 "TimeDisplayPaintOffscreen"
    uint32_t timeDisplayWidthChars;         //  6624  10201 "TimeDisplayWidth (chars)"
    uint32_t pref10024;                     //  6628  10024
    uint32_t rippleMarkers;                 //  6632  10476 "Ripple Markers"
    uint32_t lockEnvelopesToEvents;         //  6636  10386
    int32_t  envelopeFollowType;            //  6640  10388 "Envelope Follow Type"
    uint32_t autoCrossfade;                 //  6644  10025
    int64_t  envelopeFollowSnapMin;         //  6648  10391 "Envelope Follow Snap Min"
    uint32_t pref10057;                     //  6656  10057
    int32_t  trackListWidth;                //  6660  10079
    int32_t  pref10089;                     //  6664  10089
    int32_t  headerWidth;                   //  6668  10354
    float    pref10355;                     //  6672  10355
    float    pref10464;                     //  6676  10464
    int32_t  vortsDragOffset;               //  6680  10454 "Vorts Drag Offset"
    uint32_t showTakeNames;                 //  6684  10022
    uint32_t drawWaveforms;                 //  6688  10021
    uint32_t dragTransparency;              //  6692  10313 "Drag Transparency"
    uint32_t trackEnvelopeMask;             //  6696  10158
    uint32_t videoBusEnvelopeMask;          //  6700  10688
    uint32_t eventEnvelopeMask;             //  6704  10353
    uint32_t fxEnvelopeMask;                //  6708  10159
    uint32_t keyframeLaneMask;              //  6712  10564
    float    defaultSendLevel;              //  6716  10233
    uint32_t pref10230;                     //  6720  10230
    uint32_t hideNkLogoFont;                //  6724  10468 "Hide NkLogo Font"
    uint32_t drawEventData;                 //  6728  10053 "Draw Event Data"
    uint32_t drawMonoAsStereo;              //  6732  10026 "Draw Mono as Stereo"
    uint32_t drawStereoAsMono;              //  6736  10048 "Draw Stereo as Mono"
    uint32_t drawNormalizedWaves;           //  6740  10141 "Draw Normalized Waves"
    float    normalizeLevel;                //  6744  10142
    uint32_t build8BitPeaks;                //  6748  10197
    float    normalPeakRatio;               //  6752  10203 "Normal Peak Ratio"
    float    superPeakRatio;                //  6756  10204 "Super Peak Ratio"
    uint32_t defeatGroupTimelock;           //  6760  10366 "Defeat Group Timelock"
    int32_t  defaultExplorerDragMode;       //  6764  10387 "Default Explorer Drag Mode"
    uint32_t showVideoRuler;                //  6768  10094
    uint32_t videoDecompressFull;           //  6772  10020 "Video Decompress Full"
    uint32_t initVideoOnStartup;            //  6776  10214 "Init Video on Startup"
    uint32_t drawVideoFrames;               //  6780  10049 "Draw Video Frames"
    uint32_t failedVideoDrawColor;          //  6784  10096 "Failed video draw color"
    uint32_t drawEndFramesOnly;             //  6788  10050 "Draw End Frames Only"
    uint32_t drawVideoFrameNums;            //  6792  10076 "Draw Video Frame Nums"
    int32_t  videoFrameNumFormat;           //  6796  10394 "Video Frame Num Format"
    uint32_t animateVideoEvents;            //  6800  10082 "Animate Video Events"
    uint32_t drawThumbnailsIn555;           //  6804  10077 "Draw thumbnails in 555"
    uint32_t defaultCachedThumbnailsPerEvent;//  6808  10080 "Default Cached Thumbnails Per Event"
    int32_t  thumbnailHeight;               //  6812  10083
    int32_t  previewProjectSize;            //  6816  10090
    int32_t  previewBackground;             //  6820  10091
    uint32_t simulateDeviceAspect;          //  6824  10133
    uint32_t previewShowStatusBar;          //  6828  10134
    uint32_t videoPreviewLazyPaint;         //  6832  10202 "VideoPreviewLazyPaint"
    uint32_t videoPreviewShowTransport;     //  6836  10205 "VideoPreviewShowTransport"
    int64_t  defaultTransitionSize;         //  6840  10367 "Default Transition Size"
    int32_t  defaultTransitionAlignment;    //  6848  10368 "Default Transition Alignment"
    uint32_t autoOverlapCutConversions;     //  6852  10369 "Auto Overlap Cut Conversions"
    wchar_t  standardTransition1[40];       //  6856  10373 "Standard Transition 1"
    wchar_t  standardTransition2[40];       //  6936  10374 "Standard Transition 2"
    wchar_t  standardTransition3[40];       //  7016  10375 "Standard Transition 3"
    uint32_t pref10208;                     //  7096  10208
    int32_t  pref10209;                     //  7100  10209
    int32_t  pref10210;                     //  7104  10210
    int32_t  pref10211;                     //  7108  10211
    int32_t  pref10212;                     //  7112  10212
    int32_t  pref10213;                     //  7116  10213
    uint32_t pref10218;                     //  7120  10218
    int32_t  pref10219;                     //  7124  10219
    uint32_t pref10144;                     // 7128  10144
    uint32_t reserved7132;                     // 7132  follows 10144, never stored
    uint32_t reserved7136;                     // 7136  follows 10144, never stored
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
    wchar_t  mruTransition1[40];            //  7268  10376 "MRU Transition 1"
    wchar_t  mruTransition2[40];            //  7348  10377 "MRU Transition 2"
    wchar_t  mruTransition3[40];            //  7428  10378 "MRU Transition 3"
    wchar_t  mruTransition4[40];            //  7508  10379 "MRU Transition 4"
    wchar_t  mruTransition5[40];            //  7588  10380 "MRU Transition 5"
    int32_t  pref10220;                     //  7668  10220
    int32_t  pref10221;                     //  7672  10221
    int32_t  pref10222;                     //  7676  10222
    wchar_t  lastRenderExtension[6];        //  7680  10254
    int32_t  renderTypeIndex;               //  7692  10431
    int32_t  renderTrackTypeIndex;          //  7696  10433
    int32_t  previewTypeIndex;              //  7700  10435
    int32_t  prerenderTypeIndex;            //  7704  10437
    int32_t  eventRenderTypeIndex;          //  7708  10439
    uint32_t pref10267;                     //  7712  10267
    uint32_t pref10268;                     //  7716  10268
    int32_t  pref10257;                     //  7720  10257
    uint32_t useTimeSetEventInVideoRender;  //  7724  10265 "Use timeSetEvent In Video Render"
    uint32_t videoSeekScrubUpdateInterval;  //  7728  10280 "Video SeekScrub Update Interval"
    uint32_t pasteRepeatMaximumCount;       //  7732  10282 "Paste Repeat Maximum Count"
    uint32_t showPostRecordDialog;          //  7736  10285 "Show Post Record Dialog"
    uint32_t groupFxWithBuses;              //  7740  10272 "GroupFxWithBuses"
    uint32_t undoFxParameterChanges;        //  7744  10292
    uint32_t closePortsOnFocusLoss;         //  7748  10636 "Close Ports on Focus Loss"
    uint32_t enableMIDIMonitoring;          //  7752  10637 "Enable MIDI Monitoring"
    uint32_t masterShowPreviewFader;        //  7756  10215 "Master Show Preview Fader"
    uint32_t masterShowFX;                  //  7760  10216 "Master Show FX"
    uint32_t masterShowMono;                //  7764  10217 "Master Show Mono"
    uint32_t trkBasedRecordInputMonitoring; //  7768  10685 "Trk based Record Input Monitoring"
    uint32_t busBasedRecordInputMonitoring; //  7772  10686 "Bus based Record Input Monitoring"
    int32_t  recordInputMonitoringMode;     //  7776  10675 "Record Input Monitoring Mode"
    float    pref10641;                     //  7780  10641
    float    surroundPanX;                  //  7784  10643
    float    surroundPanY;                  //  7788  10644
    float    surroundCenter;                //  7792  10645
    uint32_t reserved7796;                  //  7796  10646 moved to 26808 as a wider field
    uint32_t checksum;                      // 7800  10073 CRC-32 of [8, 7800)
    wchar_t  summaryEngineer[260];          // 7804  10100 "IENG" of a new project
    wchar_t  summaryTitle[260];             // 8324  10101 "INAM"
    wchar_t  summaryArtist[260];            // 8844  10102 "IART"
    wchar_t  summaryCopyright[260];         // 9364  10103 "ICOP"
    wchar_t  summaryComments[1024];         // 9884  10104 "ICMT"
    wchar_t  publishFolder[260];            // 11932  10356
    wchar_t  pref10357[260];                // 12452  10357
    wchar_t  lastRenderFolder[260];         // 12972  10253
    wchar_t  renderTemplate[260];           // 13492  10432
    wchar_t  defaultMasterPortLabel[64];    // 14012  10525 "Default Master Port Label"
    wchar_t  defaultRearSurround[64];       // 14140  10632 "Default Rear Surround"
    wchar_t  defaultCenterLFE[64];          // 14268  10634 "Default Center/LFE"
    wchar_t  defaultRecordPortLabel[64];    // 14396  10243 "Default Record Port Label"
    int32_t  surroundSpeakerMask;           // 14524  10647
    int32_t  pref10302;                    // 14528 10302
    int32_t  reserved14532;                    // 14532 follows 10302, never stored
    int32_t  reserved14536;                    // 14536 follows 10302, never stored
    wchar_t  renderTrackTemplate[260];      // 14540  10434
    wchar_t  previewTemplate[260];          // 15060  10436
    wchar_t  prerenderTemplate[260];        // 15580  10438
    wchar_t  eventRenderTemplate[260];      // 16100  10440
    uint32_t pasteRepeatEvenSpacing;        // 16620  10247 "Paste Repeat Even Spacing"
    int32_t  pasteRepeatDefaultFormat;      // 16624  10248 "Paste Repeat Default Format"
    uint32_t pasteRepeatObjectCount;        // 16628  10249 "Paste Repeat Object Count"
    double   pasteRepeatDefaultSpacing;     // 16632  10250 "Paste Repeat Default Spacing"
    uint32_t pref10258;                     // 16640  10258
    uint32_t pref10259;                     // 16644  10259
    int64_t  minProjectDisplayLength;       // 16648  10075 "Min project display length"
    int64_t  playPastEndOfProject;          // 16656  10105 "Play past end of project"
    int32_t  mixerMeterFloor;               // 16664  10293 "MixerMeterFloor"
    int32_t  mixerMeterStyle;               // 16668  10294 "MixerMeterStyle"
    int32_t  editDetailsView;               // 16672  10095
    uint32_t editDetailsTemplates[20];      // 16676  10236
    uint32_t moveSelectionOnEdit;           // 16756  10206 "Move Selection on Edit"
    int32_t  minTrackHeightForEnvelopes;    // 16760  10052 "Min Track Height for Envelopes"
    int32_t  snapWidthInPixels;             // 16764  10150 "Snap Width (in pixels)"
    int32_t  defaultHorzZoom;               // 16768  10065 "Default horz zoom"
    int32_t  dragScrollRate;                // 16772  10207 "DragScroll Rate"
    uint32_t selectionMode;                 // 16776  10160
    uint32_t showMarkers;                   // 16780  10011 "Show Markers"
    uint32_t showRegions;                   // 16784  10012 "Show Regions"
    uint32_t showHiddenEvents;              // 16788  10018 "Show Hidden Events"
    uint32_t showHiddenTracks;              // 16792  10019 "Show Hidden Tracks"
    uint32_t showTrackEnvelopes;            // 16796  10098 "Show Track Envelopes"
    uint32_t showEventEnvelopes;            // 16800  10023 "Show Event Envelopes"
    uint32_t showASRs;                      // 16804  10047 "Show ASR's"
    uint32_t showXFadeMode;                 // 16808  10229 "Show XFade Mode"
    uint32_t showSnapMarks;                 // 16812  10099 "Show Snap Marks"
    uint32_t showMediaMarkers;              // 16816  10684 "Show Media Markers"
    uint32_t mixerEnableSurroundMapper;     // 16820  10666 "Mixer Enable Surround Mapper"
    uint32_t mixerEnableReWireDevices;      // 16824  10742 "Mixer Enable ReWire Devices"
    uint32_t reserved16828;
    int64_t  engineBufferTime;              // 16832  10271
    int64_t  engineLatency;                 // 16840  10081
    uint32_t mixerCircbufMultiplier;        // 16848  10459 "Mixer Circbuf Multiplier"
    uint32_t trackRenderBufferingLatency;   // 16852  10296 "Track Render Buffering/Latency"
    uint32_t trackBufferInitialSize;        // 16856  10654 "Track Buffer Initial Size"
    uint32_t pullerBufferBeforeStart;       // 16860  10297 "Puller Buffer Before Start"
    int64_t  previewBufferTime;             // 16864  10188
    int64_t  previewMinBufferTime;          // 16872  10189
    uint32_t allowRecordPunchIn;            // 16880  10753 "Allow Record Punch-in"
    uint32_t createPeakFilesDuringRecord;   // 16884  10754 "Create Peak Files during record"
    uint32_t realTimePeakBufferSize;        // 16888  10755 "Real-time Peak buffer size"
    uint32_t realTimePeakBufferFrameSize;   // 16892  10756 "Real-time Peak buffer frame size"
    uint32_t recordBufferAllocationGranularity;// 16896  10757 "Record buffer allocation granularity"
    uint32_t punchInPrePostBuffer;          // 16900  10758 "Punch-in Pre/Post buffer"
    int32_t  pref10223;                     // 16904  10223
    int32_t  pref10225;                     // 16908  10225
    uint32_t useMediaFormatOnCopyExternal;  // 16912  10482 "Use media format on Copy External"
    int32_t  pref10231;                     // 16916  10231
    uint32_t pref10286;                     // 16920  10286
    int32_t  typeSolo;                      // 16924  10232
    uint32_t pref10287;                     // 16928  10287
    uint32_t try24BitPackedFirstOnPlay;     // 16932  10275 "Try 24 bit Packed first on Play"
    int32_t  pref10276;                     // 16936  10276
    uint32_t try24BitPackedFirstOnRec;      // 16940  10277 "Try 24 bit Packed first on Rec "
    uint32_t playWhileRecordingSRP;         // 16944  10278 "Play while Recording (SRP) "
    uint32_t filterBelowSampleRate;         // 16948  10298 "Filter below sample Rate"
    int32_t  maxNumberOfFXPerGraph;         // 16952  10281 "Max number of FX per Graph"
    uint32_t pref10283;                     // 16956  10283
    uint32_t pref10284;                     // 16960  10284
    int32_t  recordBufSize;                 // 16964  10194 "Record Buf Size"
    int64_t  bytesBeforeWritingRIFF64;      // 16968  10190 "Bytes Before Writing RIFF64"
    uint32_t allowAnyFXAsTrackInsert;       // 16976  10453 "Allow any FX as track insert"
    wchar_t  midiDriverTypeName[80];        // 16980  10485 "MIDI Driver Type Name"
    uint32_t midiDefaultSoftsynthType;      // 17140  10648 "MIDI Default Softsynth Type"
    wchar_t  midiDefaultSoftsynthName[80];  // 17144  10649 "MIDI Default Softsynth Name"
    uint32_t allowBusToBusAssignments;      // 17304  10471 "Allow Bus to Bus Assignments"
    int32_t  maxLevelOfBusIndirection;      // 17308  10609 "Max level of Bus indirection"
    int32_t  engineFormatTag;               // 17312  10110
    int32_t  engineBitsPerSample;           // 17316  10111
    uint32_t engineSampleRate;              // 17320  10112
    uint32_t pref10224;                     // 17324  10224
    uint32_t pref10226;                     // 17328  10226
    uint32_t engineChannels;                // 17332  10113
    int32_t  meterBufferSize;               // 17336  10148
    int32_t  meterPeakSampleSize;           // 17340  10149 "Meter Peak Sample size"
    int32_t  pref10227;                     // 17344  10227
    int32_t  pref10228;                     // 17348  10228
    float    defaultPreviewLevel;           // 17352  10109 "Default Preview Level"
    int32_t  pref10441;                     // 17356  10441
    int64_t  pref10442;                     // 17360  10442
    uint32_t transportUsesPassiveClock;     // 17368  10460 "Transport Uses Passive Clock"
    uint32_t mixerStreaming;                // 17372  10738 "Mixer Streaming"
    uint32_t midiAlwaysActive;              // 17376  10739 "MIDI Always Active"
    uint32_t useDefaultTicks;               // 17380  10447 "Use default ticks"
    wchar_t  tickSoundFile[260];            // 17384  10348 "Tick sound file"
    wchar_t  accentTickSoundFile[260];      // 17904  10349 "Accent tick sound file"
    uint32_t metronomeActive;               // 18424  10350 "Metronome Active"
    uint32_t metronomeBUSID;                // 18428  10351 "Metronome BUS ID"
    wchar_t  mtcInputDeviceName[64];        // 18432  10316 "MTC Input Device Name"
    int32_t  mtcInputDevice;                // 18560  10678 "MTC Input Device"
    int32_t  mtcInputSMPTEFormat;           // 18564  10317 "MTC Input SMPTE Format"
    int64_t  mtcInputOffset;                // 18568  10318 "MTC Input Offset"
    int64_t  mtcInputFrameOffSet;           // 18576  10319 "MTC Input FrameOffSet"
    uint32_t mtcInputFreeWheel;             // 18584  10320 "MTC Input FreeWheel"
    uint32_t reserved18588;
    int64_t  mtcInputFreeWheelTime;         // 18592  10321 "MTC Input FreeWheel Time"
    int64_t  mtcInputFreeWheelSlack;        // 18600  10322 "MTC Input FreeWheel Slack"
    uint32_t mtcInputUseAsMstClk;           // 18608  10323 "MTC Input Use as Mst Clk"
    uint32_t mtcInputChase;                 // 18612  10324 "MTC Input Chase"
    uint32_t mtcInputAlwaysListen;          // 18616  10325 "MTC Input Always Listen"
    uint32_t mtcInputIgnoreFFMsgs;          // 18620  10326 "MTC Input Ignore FF Msgs"
    int32_t  mtcInputQuarterFrameAdjust;    // 18624  10563 "MTC Input QuarterFrame adjust"
    int32_t  mtcInputQuarterFrameToLock;    // 18628  10562 "MTC Input QuarterFrame to Lock"
    wchar_t  mtcOutputDeviceName[64];       // 18632  10327 "MTC Output Device Name"
    int32_t  mtcOutputDevice;               // 18760  10679 "MTC Output Device"
    int32_t  mtcOutputSMPTEFormat;          // 18764  10328 "MTC Output SMPTE Format"
    int64_t  mtcOutputOffset;               // 18768  10329 "MTC Output Offset"
    uint32_t mtcOutputUseInternalTimer;     // 18776  10330 "MTC Output Use Internal Timer"
    uint32_t mtcOutputSendFFMsgs;           // 18780  10331 "MTC Output Send FF Msgs"
    uint32_t mtcOutputGenOnRec;             // 18784  10332 "MTC Output Gen on Rec"
    uint32_t mtcOutputAlwaysOpen;           // 18788  10333 "MTC Output Always Open"
    uint32_t mtcOutputTimerRes;             // 18792  10334 "MTC Output TimerRes"
    uint32_t mtcOutputTimerPer;             // 18796  10335 "MTC Output TimerPer"
    wchar_t  mclkOutputDeviceName[64];      // 18800  10336 "MCLK Output Device Name"
    int32_t  mclkOutputDevice;              // 18928  10680 "MCLK Output Device"
    uint32_t reserved18932;
    double   mclkOutputTempo;               // 18936  10337 "MCLK Output Tempo"
    int32_t  mclkOutputStartMsg;            // 18944  10338 "MCLK Output Start Msg"
    uint32_t mclkOutputStartSPP;            // 18948  10339 "MCLK Output Start SPP"
    uint32_t mclkOutputSendSPP;             // 18952  10340 "MCLK Output Send SPP"
    uint32_t mclkOutputAlwaysOpen;          // 18956  10341 "MCLK Output Always Open"
    uint32_t mclkOutputUseInternalTimer;    // 18960  10342 "MCLK Output Use Internal Timer"
    uint32_t mclkOutputTimerRes;            // 18964  10343 "MCLK Output TimerRes"
    uint32_t mclkOutputTimerPer;            // 18968  10344 "MCLK Output TimerPer"
    uint32_t mclkOutputGenOnRec;            // 18972  10345 "MCLK Output Gen on Rec"
    uint32_t reserved18976;                 // 18976  10395 moved to 26816 as a wider field
    wchar_t  ctrlSurfaceMap[128];           // 18980  10396 "Ctrl Surface Map"
    wchar_t  ctrlSurfaceInputDeviceName[64];// 19236  10397 "Ctrl Surface Input Device Name"
    int32_t  ctrlSurfaceInputDevice;        // 19364  10398 "Ctrl Surface Input Device"
    wchar_t  ctrlSurfaceOutputDeviceName[64];// 19368  10399 "Ctrl Surface Output Device Name"
    int32_t  ctrlSurfaceOutputDevice;       // 19496  10400 "Ctrl Surface Output Device"
    uint32_t readerMaxOutstandingIOs;       // 19500  10260 "Reader Max Outstanding IO's"
    uint32_t readerBufferSizeBytes;         // 19504  10261 "Reader buffer size (bytes)"
    uint32_t readerRenderingBufferSizeBytes;// 19508  10781 "Reader rendering buffer size (bytes)"
    uint32_t readerPoolMinSizeBytes;        // 19512  10273 "Reader pool min  size (bytes)"
    uint32_t readerPoolGrowSizeBytes;       // 19516  10262 "Reader pool grow size (bytes)"
    uint32_t readerPoolLimitBytes;          // 19520  10263 "Reader pool limit (bytes)"
    uint32_t readerRenderingPoolLimitBytes; // 19524  10782 "Reader rendering pool limit (bytes)"
    uint32_t readerDisableOverlappedIO;     // 19528  10264 "Reader Disable OverlappedIO"
    uint32_t previewBurnIn;                 // 19532  10186
    int32_t  previewIsolateField;           // 19536  10187
    int32_t  pref10180;                     // 19540  10180
    int32_t  pref10181;                     // 19544  10181
    uint32_t pref10301;                     // 19548  10301
    double   actionSafeArea;                // 19552  10308
    double   titleSafeArea;                 // 19560  10309
    int32_t  gridDivisionsX;                // 19568  10310
    int32_t  gridDivisionsY;                // 19572  10311
    uint32_t fullScreenMonitor;             // 19576  10409
    int32_t  fullScreenMode;                // 19580  10402
    wchar_t  fullScreenDevice[260];         // 19584  10403
    int32_t  fullScreenWidth;               // 20104  10404
    int32_t  fullScreenHeight;              // 20108  10405
    int32_t  fullScreenDepth;               // 20112  10406
    uint32_t pref10312;                     // 20116  10312
    uint32_t pref10359;                     // 20120  10359
    uint32_t pref10360;                     // 20124  10360
    uint32_t pref10361;                     // 20128  10361
    uint32_t pref10362;                     // 20132  10362
    uint32_t pref10363;                     // 20136  10363
    uint32_t pref10364;                     // 20140  10364
    uint32_t pref10365;                     // 20144  10365
    uint32_t syncCursor;                    // 20148  10443
    uint32_t confirmMediaDelete;            // 20152  10314
    uint32_t saveTrimmerMarkers;            // 20156  10315
    uint32_t trimmerOnDoubleClick;          // 20160  10352
    uint32_t trimmerHistoryNameFirst;       // 20164  10413
    uint32_t trimmerUsesMediaFrameRate;     // 20168  10455 "Trimmer Uses Media Frame Rate"
    int32_t  trimmerVideoAudioRelativeHeights;// 20172  10472 "Trimmer Video/Audio Relative Heights"
    int32_t  trimmerNonDataArea;            // 20176  10475 "Trimmer Non-Data Area"
    uint32_t eventGroupSelection;           // 20180  10473 "Event Group Selection"
    uint32_t defaultEventGroupFlags;        // 20184  10474 "Default Event Group Flags"
    uint32_t autoCleanPreviewFolder;        // 20188  10370 "Auto clean preview folder"
    uint32_t minMBToTriggerPreviewDriveCleanup;// 20192  10371 "Min MB to trigger preview drive cleanup"
    uint32_t showZarnVideoPlugInsOnly;      // 20196  10372 "Show Zarn Video Plug-ins Only"
    uint32_t saveMarkers;                   // 20200  10381 "Save Markers"
    uint32_t renderProgressInPreview;       // 20204  10382
    uint32_t updatePreviewEveryXFrames;     // 20208  10383 "Update Preview Every X Frames"
    uint32_t pref10384;                     // 20212  10384
    uint32_t pref10385;                     // 20216  10385
    uint32_t keepPrerenders;                // 20220  10389
    uint32_t crushDraggedEventsToBottom;    // 20224  10392 "Crush Dragged Events To Bottom"
    uint32_t crushDraggedEventsToSelected;  // 20228  10393 "Crush Dragged Events To Selected"
    int32_t  loopImportMethod;       // 20232  10407 "RUVO Load Method 2=all 0=none"
    int32_t  cdBurnSpeed;                   // 20236  10489
    wchar_t  cdBurnDevice1[128];            // 20240  10490
    wchar_t  cdBurnDevice2[128];            // 20496  10491
    wchar_t  cdBurnDevice3[128];            // 20752  10492
    int32_t  cdBurnDeviceA;                 // 21008  10493
    int32_t  cdBurnDeviceB;                 // 21012  10494
    int32_t  cdBurnDeviceC;                 // 21016  10495
    int32_t  cdDaoValue1;                   // 21020  10690
    int32_t  cdDaoValue2;                   // 21024  10691
    int32_t  cdTaoValue1;                   // 21028  10496
    int32_t  cdTaoValue2;                   // 21032  10497
    uint32_t testWriteBeforeBurn;           // 21036  10498 "Test Write Before Burn"
    int32_t  cdExtractSpeed;                // 21040  10499
    wchar_t  cdExtractDevice1[128];         // 21044  10500
    wchar_t  cdExtractDevice2[128];         // 21300  10501
    wchar_t  cdExtractDevice3[128];         // 21556  10502
    int32_t  cdExtractDeviceA;              // 21812  10503
    int32_t  cdExtractDeviceB;              // 21816  10504
    int32_t  cdExtractDeviceC;              // 21820  10505
    int32_t  cdExtractValue1;               // 21824  10506
    int32_t  cdExtractValue2;               // 21828  10507
    int32_t  cdExtractOptimisation;         // 21832  10508
    uint32_t cdAutonameTracks;              // 21836  10509
    uint32_t cdSwitch1;                     // 21840  10700
    uint32_t cdSwitch2;                     // 21844  10701
    uint32_t cdSwitch3;                     // 21848  10702
    uint32_t createAudioProxyFiles;         // 21852  10408 "Create Audio Proxy Files"
    uint32_t enableInverseTelecine;         // 21856  10410 "Enable Inverse Telecine"
    uint32_t multimediaKeys;                // 21860  10412
    uint32_t renderWave64;                  // 21864  10414
    int32_t  overlayDevice;                 // 21868  10416
    uint32_t overlayOff;                    // 21872  10417
    uint32_t overlaySwitch;                 // 21876  10418
    uint32_t showEventButtons;              // 21880  10422
    uint32_t refreshVideoDevices;           // 21884  10426
    wchar_t  videoDeviceClsid[40];          // 21888  10427
    uint32_t renameNewMarkers;              // 21968  10428
    uint32_t explorerAutoRefresh;           // 21972  10445
    uint32_t refreshNetworkDriveIfAutoRefreshOn;// 21976  10470 "Refresh network drive if auto-refresh on"
    int32_t  pref10446;                     // 21980  10446
    uint32_t renderLoopOnly;                // 21984  10449
    uint32_t autoOverlapMedia;              // 21988  10450
    int64_t  pref10451;                     // 21992  10451
    wchar_t  pref10430[40];                 // 22000  10430
    uint32_t ignoreThirdPartyDv;            // 22080  10456
    uint32_t useMicrosoftDv;                // 22084  10552
    uint32_t strictAvi2;                    // 22088  10457
    uint32_t noMultiprocessorAvi;           // 22092  10584
    uint32_t videoRenderSeekSwait;          // 22096  10458 "Video render seek swait"
    uint32_t projectBackups;                // 22100  10461
    uint32_t preservePitch;                 // 22104  10462
    uint32_t recompressEditedFrames;        // 22108  10463
    uint32_t enableVideoPreviewCachedDrawing;// 22112  10466 "Enable VideoPreview Cached Drawing"
    uint32_t fileIoReset;                   // 22116  10467
    uint32_t renderStretchVideo;            // 22120  10469
    int32_t  cxTransitionPaneSplitter;      // 22124  10487 "cxTransitionPaneSplitter"
    int32_t  cxVideoFxPaneSplitter;         // 22128  10488 "cxVideoFxPaneSplitter"
    uint32_t cxMediaPoolPaneSplitter;       // 22132  10699 "cxMediaPoolPaneSplitter"
    uint32_t fCreateNewGeneratorInstance;   // 22136  10477 "fCreateNewGeneratorInstance"
    uint32_t maxPrerenderRunFrames;// 22140  10511 "Max run-length of video pre-renders (frames)"
    uint32_t useAlphaBlendForTrackMute;     // 22144  10512 "Use AlphaBlend For TrackMute"
    uint32_t reserved22148;
    int64_t  ntGroupEdgeSlop;               // 22152  10514 "ntGroupEdgeSlop"
    uint32_t dvPrintPrintAudioTone;        // 22160  10515 "DVPrint fPrintAudioTone"
    uint32_t reserved22164;
    int64_t  dvPrintPrintLeader;          // 22168  10516 "DVPrint dsPrintLeader"
    int64_t  dvPrintPrintLeaderBlack;     // 22176  10517 "DVPrint dsPrintLeaderBlack"
    int64_t  dvPrintPrintTrailerBlack;    // 22184  10518 "DVPrint dsPrintTrailerBlack"
    int32_t  dvPrintPrintPatternPreset;   // 22192  10519 "DVPrint ixPrintPatternPreset"
    int32_t  dvPrintPrintTemplate;        // 22196  10520 "DVPrint ixPrintTemplate"
    uint32_t dvPrintAutoPrint;             // 22200  10521 "DVPrint fAutoPrint"
    uint32_t reserved22204;
    int64_t  dvPrintPrintManualDelay;     // 22208  10522 "DVPrint dsPrintManualDelay"
    uint32_t dvPrintBeepDuringCountDown;   // 22216  10523 "DVPrint fBeepDuringCountDown"
    uint32_t fLimitVariableFramerateToFrames;// 22220  10526 "fLimitVariableFramerateToFrames"
    uint32_t cbMaxVideoRamBuffer;           // 22224  10527 "cbMaxVideoRamBuffer"
    uint32_t loadFFPluginsFromAllHives;     // 22228  10529 "Load FF plugins from all hives"
    uint32_t refreshFileioPluginCache;      // 22232  10618 "Refresh fileio plugin cache"
    uint32_t useWMF9ReaderInPreferenceToWMF8;// 22236  10670 "Use WMF9 reader in preference to WMF8"
    uint32_t ignoreFactChunkInCompressedWav;// 22240  10725 "Ignore fact chunk in compressed WAV files"
    uint32_t writeEncodeStatisticsToTextFile;// 22244  10530 "Write encode statistics to text file"
    uint32_t writeEncodeLogToTextFile;      // 22248  10743 "Write encode log to text file"
    uint32_t saveWMF9RenderProfileToTextFile;// 22252  10737 "Save WMF9 render profile to text file"
    int32_t  eHistogram;                    // 22256  10533 "eHistogram"
    uint32_t fEnableVideoOverlays;          // 22260  10534 "fEnableVideoOverlays"
    uint32_t fPreviousGrayscale;            // 22264  10535 "fPreviousGrayscale"
    int32_t  cxGeneratorPaneSplitter;       // 22268  10536 "cxGeneratorPaneSplitter"
    uint32_t rgbChecker1;                   // 22272  10537 "rgbChecker1"
    uint32_t rgbChecker2;                   // 22276  10538 "rgbChecker2"
    int32_t  makeMovieTargetDefault;        // 22280  10541 "Make Movie Target Default"
    wchar_t  makeMoviePlayerInstaller[260]; // 22284  10540 "Make Movie Player Installer"
    uint32_t fResetFPUParanoia;             // 22804  10542 "fResetFPUParanoia"
    int32_t  eDefEnvVideoMotionType;        // 22808  10544 "eDefEnvVideoMotionType"
    wchar_t  twainSource[260];              // 22812  10553
    uint32_t saveAcquiredTWAINDeviceAsPNG;  // 23332  10554 "Save acquired TWAIN device as PNG"
    uint32_t saveSnapshotAsPNG;             // 23336  10555 "Save snapshot as PNG"
    uint32_t askUserToSelectSource;         // 23340  10556 "Ask user to select source"
    uint32_t notifyTheUserOfTheAcquiredFilename;// 23344  10557 "Notify the user of the acquired filename"
    uint32_t cdUseAspi;      // 23348  10565 "CD Use Aspi (disable on NT only)"
    uint32_t cdUseSptiDirect; // 23352  10566 "CD Use SPTI Direct (enable on NT only)"
    uint32_t cdAutodetectDrives;            // 23356  10567 "CD Autodetect Drives"
    uint32_t enableDynamicVideoCaching;     // 23360  10568 "Enable Dynamic Video Caching"
    wchar_t  snapshotSavePath[260];         // 23364  10569 "Snapshot Save Path"
    uint32_t snapshotDisplayAspect;         // 23884  10570
    wchar_t  videoTrackFx1[40];             // 23888  10573
    wchar_t  videoTrackFx2[40];             // 23968  10574
    wchar_t  videoTrackFx3[40];             // 24048  10575
    wchar_t  videoTrackFx4[40];             // 24128  10576
    uint32_t defaultTrackFlags;             // 24208  10577
    uint32_t pref10585;                     // 24212  10585
    uint32_t pref10586;                     // 24216  10586
    uint32_t showRecordGainFader;           // 24220  10587 "Show Record Gain fader"
    uint32_t linearScrub;                   // 24224  10588 "Linear Scrub"
    uint32_t positionalTimelineScrub;       // 24228  10589 "Positional Timeline Scrub"
    uint32_t allowCtrlDragScrubOverEvents;  // 24232  10607 "Allow Ctrl+drag scrub over events"
    uint32_t swapJKLKeys;                   // 24236  10590 "Swap JKL keys"
    uint32_t spacebarPlayPause;// 24240  10592 "Make spacebar and F12 Play/Pause instead of Play/Stop"
    uint32_t attempt32BitDecompression;     // 24244  10591 "Attempt 32Bit Decompression"
    uint32_t alwaysDrawMarkerLines;         // 24248  10593
    int32_t  lightSelectionAlpha;           // 24252  10594 "Light Selection Alpha"
    int32_t  heavySelectionAlpha;           // 24256  10595 "Heavy Selection Alpha"
    int32_t  headerSelectionAlpha;          // 24260  10598 "Header Selection Alpha"
    int32_t  selectionIntersectionAlpha;// 24264  10599 "Selected Event Selections Intersection Alpha"
    uint32_t blendWaveformsWithSelectionColor;// 24268  10596 "Blend waveforms with selection color"
    uint32_t eventSelectionOutlineThickness;// 24272  10597 "Event selection outline thickness"
    uint32_t useEventDataInversionToDrawEvents;// 24276  10600 "Use Event Data Inversion to draw events"
    uint32_t drawEnvelopeHighlights;        // 24280  10601 "Draw Envelope Highlights"
    uint32_t closeRenderDialogOnComplete;   // 24284  10619 "Close Render Dialog on Complete"
    int32_t  cdTrackGap;                    // 24288  10602
    uint32_t noZoomAnimations;              // 24292  10603
    int32_t  memoryNeededByTovinMB;         // 24296  10604 "Memory needed by Tovin (MB)"
    uint32_t doNotPromptForRecordFilesPath; // 24300  10606 "Do not prompt for Record Files Path"
    wchar_t  defaultVideoTemplate[260];     // 24304  10608 "Default VideoTemplate"
    uint32_t pref10610;                     // 24824  10610
    uint32_t pref10611;                     // 24828  10611
    uint32_t pref10612;                     // 24832  10612
    uint32_t pref10613;                     // 24836  10613
    uint32_t pref10614;                     // 24840  10614
    uint32_t pref10615;                     // 24844  10615
    uint32_t doNotWarnNonAdministrativeLogin;// 24848  10617 "Do not warn Non-Administrative Login"
    uint32_t autoHideDock;                  // 24852  10620
    uint32_t enableVideoBypassSelection;    // 24856  10621 "Enable Video Bypass Selection"
    float    videoBypassSelectionX;         // 24860  10622 "video Bypass Selection x"
    float    videoBypassSelectionY;         // 24864  10623 "Video Bypass Selection y"
    float    videoBypassSelectionWidth;     // 24868  10624 "Video Bypass Selection width"
    float    videoBypassSelectionHeight;    // 24872  10625 "Video Bypass Selection height"
    int32_t  audioEnvelopeFadeType;         // 24876  10626
    int32_t  videoEnvelopeFadeType;         // 24880  10627
    int32_t  defaultFXParameterAutomationFadeType;// 24884  10671 "Default FX Parameter Automation Fade Type"
    uint32_t autoExecutePostEditRipple;     // 24888  10628 "Auto-execute Post Edit Ripple"
    uint32_t autoExecutePostEditRippleCommand;// 24892  10629 "Auto-execute Post Edit Ripple Command"
    uint32_t editPointPreview;              // 24896  10630
    uint32_t motionBlurFromLastVideoTrack;// 24900  10631 "Use last video track's envelopes for motion blur"
    uint32_t noWarnFxAutomationDisable;// 24904  10660 "Don't show warning on disable of parameter in FX Automation Chooser."
    uint32_t noWarnAutomatablePluginRemoval;// 24908  10661 "Don't show warning on removal of automatable plugin in Plug-In Chooser."
    uint32_t fWarnAboutAutomaticMaskFilterBypass;// 24912  10662 "fWarnAboutAutomaticMaskFilterBypass"
    uint32_t engineReadBehindMilliseconds;  // 24916  10652 "Engine read behind milliseconds"
    uint32_t engineReadAheadMilliseconds;   // 24920  10653 "Engine read ahead milliseconds"
    uint32_t engineRenderingReadAheadMilliseconds;// 24924  10784 "Engine rendering read ahead milliseconds"
    float    downmix51DownmixFrontRatio;    // 24928  10703 "5.1->Stereo Downmix front ratio"
    float    downmix51DownmixRearRatio;     // 24932  10704 "5.1->Stereo Downmix rear ratio"
    float    downmix51DownmixCenterRatio;   // 24936  10705 "5.1->Stereo Downmix center ratio"
    int32_t  jpegSaveQuality;               // 24940  10663 "JPEG save quality"
    int32_t  auxilaryVideoSource;           // 24944  10664 "Auxilary Video Source"
    int32_t  busTrackRulerHeight;           // 24948  10659 "Bus Track Ruler Height"
    uint32_t audioBusTrackRulerVisible;     // 24952  10665 "Audio Bus Track Ruler Visible"
    uint32_t videoBusTrackRulerVisible;     // 24956  10706 "Video Bus Track Ruler Visible"
    float    maximumScrubSpeed;             // 24960  10667 "Maximum Scrub speed"
    float    audioPlaybackSpeedUpperBound;  // 24964  10668 "Audio playback speed upper bound"
    float    audioPlaybackSpeedLowerBound;  // 24968  10669 "Audio playback speed lower bound"
    uint32_t reserved24972;                 // 24972  10778 moved to 26784 as a wider field
    uint32_t reserved24976;                 // 24976  10779 moved to 26792 as a wider field
    uint32_t dimMixerOutput;                // 24980  10692 "Dim Mixer Output"
    float    dimAttenuation;                // 24984  10693 "Dim Attenuation"
    uint32_t tovinCOMVersion;               // 24988  10694 "Tovin COM Version"
    wchar_t  scriptFolder[260];             // 24992  10695
    wchar_t  scriptMenuPath[260];           // 25512  10791 "Script Menu Path"
    uint32_t showUnquantizedEventStart;     // 26032  10676 "Show Unquantized event start"
    uint32_t showUnquantizedEventEnd;       // 26036  10677 "Show Unquantized event end"
    uint32_t buildPeaksVisibleOnly;         // 26040  10681
    uint32_t keepBypassedFxRunning;         // 26044  10683
    int64_t  cursorPreviewLength;           // 26048  10689
    int32_t  jklShuttleSpeed;               // 26056  10696 "JKL / shuttle speed"
    float    maxMotionBlurDuration;         // 26060  10697 "Max Motion Blur duration"
    int32_t  maxSupersamples;               // 26064  10698 "Max Supersamples"
    uint32_t eventCenterRippleForMetadata;// 26068  10719 "Use Event Center Ripple Method for Meta-Data"
    uint32_t useThreadedRenderingMixer;     // 26072  10721 "Use Threaded Rendering Mixer"
    uint32_t useHighPriorityRenderingThread;// 26076  10722 "Use High Priority Rendering Thread"
    uint32_t mixerRenderBufSizeMs;          // 26080  10723 "Mixer Render buf size (ms)"
    uint32_t mixerRenderCircBufMultiplier;  // 26084  10724 "Mixer Render CircBuf Multiplier"
    uint32_t recordTrackviewTimesliceMs;// 26088  10726 "Timeslice for trackview updates during record (in ms)"
    uint32_t recordScreenUpdateMinMs;// 26092  10727 "Minimum time between screen updates for record data (in ms)"
    float    timestretchQuality;            // 26096  10728 "Timestretch Quality"
    uint32_t alwaysWaitForDiskReads;        // 26100  10730 "Always wait for Disk Reads"
    uint32_t allowPulldownRemoval;          // 26104  10729 "Allow inverse telecine of AVI/DV"
    int32_t  prerollCountForExternalVideoPlayback;// 26108  10731 "Preroll count for external video playback"
    int32_t  pulldownModeForExternalMonitor;// 26112  10732 "Pulldown Mode for External Monitor"
    int32_t  pauseScrub0Off1Dig2Analog;     // 26116  10734 "Pause scrub (0=off 1=dig 2=analog)"
    uint32_t edgeGrabWithoutSelection;      // 26120  10736
    uint32_t applyGammaCorrectionIn3DRasterizer;// 26124  10741 "Apply gamma correction in 3D rasterizer"
    uint32_t automationFadeInTimeMs;        // 26128  10746 "Automation fade in time (ms)"
    uint32_t automationFadeOutTimeMs;       // 26132  10747 "Automation fade out time (ms)"
    uint32_t automationHoldThresholdMs;     // 26136  10750 "Automation hold threshold (ms)"
    uint32_t automationNonTouchReleaseMs;   // 26140  10748 "Automation non-touch release (ms)"
    uint32_t automationRecordRateLimitingMs;// 26144  10749 "Automation record rate limiting (ms)"
    uint32_t thinningGapThresholdMs;        // 26148  10792 "Thinning gap threshold (ms)"
    uint32_t automationGUIUpdatePeriodMs;   // 26152  10797 "Automation GUI update period (ms)"
    uint32_t reserved26156;                 // 26156  10759 moved to 27072 as a wider field
    uint32_t smoothAutomation;              // 26160  10760
    uint32_t resetControlsOnAutomationOff;  // 26164  10807
    uint32_t pref10796;                     // 26168  10796
    int32_t  numberOfControlPlugInsAllowed; // 26172  10761 "Number of Control Plug-ins allowed"
    int32_t  throttleExternalControlScrub;  // 26176  10805 "Throttle External Control Scrub"
    int32_t  externalControlScrubSampleDelta;// 26180  10806 "External Control Scrub sample delta"
    wchar_t  controlPlugIn1[40];            // 26184  10762 "Control Plug-in 1"
    wchar_t  controlPlugIn2[40];            // 26264  10763 "Control Plug-in 2"
    wchar_t  controlPlugIn3[40];            // 26344  10764 "Control Plug-in 3"
    wchar_t  controlPlugIn4[40];            // 26424  10765 "Control Plug-in 4"
    wchar_t  controlPlugIn5[40];            // 26504  10766 "Control Plug-in 5"
    wchar_t  controlPlugIn6[40];            // 26584  10767 "Control Plug-in 6"
    float    controlSurfacePeakFloor;       // 26664  10790 "Control Surface Peak Floor"
    uint32_t panCropOption1;                // 26668  10768
    uint32_t panCropOption2;                // 26672  10769
    uint32_t panCropOption3;                // 26676  10770
    int32_t  panCropPaneWidth;              // 26680  10771
    int32_t  panCropGridSpacing;            // 26684  10772
    int32_t  panCropTool;                   // 26688  10773
    uint32_t allowMultipleAudioReadsPerStream;// 26692  10774 "Allow multiple audio reads per stream"
    uint32_t audioPrerollDelayMS;           // 26696  10775 "Audio preroll delay (mS)"
    uint32_t audioPrerollStrobeMS;          // 26700  10776 "Audio preroll strobe (mS)"
    uint32_t useThreadedReadScheduling;     // 26704  10777 "Use threaded read scheduling"
    uint32_t reserved26708;
    double   audioMuteEnvelopeQuickfadeNanos;// 26712  10789 "Audio Mute Envelope Quickfade (nanos)"
    uint32_t panCropGroupState;             // 26720  10783
    float    uiBlendLevel;                  // 26724  10793 "UI Blend Level"
    float    uiSaturationLevel;             // 26728  10794 "UI Saturation Level"
    int32_t  panCropOption4;                // 26732  10798
    uint32_t trackMotionPropertyControlState;// 26736  10808 "Track Motion Property Control State"
    int32_t  trackMotionPropertyPaneWidth;  // 26740  10809 "Track Motion Property Pane Width"
    uint32_t trackMotionKeyframePaneHeight; // 26744  10810 "Track Motion Keyframe Pane Height"
    uint32_t reserved26748;                 // 26748  10811 moved to 26944 as a wider field
    uint32_t skipCompositeModelConversion;// 26752  10812 "Skip Composite Model Conversion When Loading Older Projects"
    uint32_t warnAboutDataLossWhenEntering3DMode;// 26756  10813 "Warn About Data Loss When Entering 3D Mode"
    uint32_t warnAboutDataLossWhenEntering2DMode;// 26760  10814 "Warn About Data Loss When Entering 2D Mode"
    uint32_t trackMotionEditStateFlags;     // 26764  10815 "Track Motion Edit State Flags"
    uint32_t trackMotionGrids;              // 26768  10816 "Track Motion Grids"
    uint32_t reserved26772;                 // 26772  10817 moved to 26800 as a wider field
    uint32_t maxTrackCacheElementsFor3DRendering;// 26776  10818 "Max Track Cache Elements for 3D Rendering"
    uint32_t soundEditorCanDirect;          // 26780  the sound editor takes the direct mode; derived, never stored
    double   transportRewindRate;           // 26784  10778 "Transport Rewind Rate"
    double   transportFastForwardRate;      // 26792  10779 "Transport Fast Forward Rate"
    double   trackMotionRotationSnapDegrees;// 26800  10817 "Track Motion Rotation Snap Degrees"
    double   pref10646;                     // 26808  10646
    wchar_t  ctrlSurfaceHardware[64];       // 26816  10395 "Ctrl Surface Hardware"
    wchar_t  trackMotion3DLayoutPreset[64]; // 26944  10811 "Track Motion 3D Layout preset"
    wchar_t  pref10759[64];                 // 27072  10759
    uint8_t  reserved27200[PREFS_SIZE - 27200];
};

static_assert(sizeof(tPREFS) == PREFS_SIZE, "the preference record has a fixed size");
static_assert(offsetof(tPREFS, version) == 4 && offsetof(tPREFS, resetOnStartup) == 8);
static_assert(offsetof(tPREFS, defaultTempo) == 80 && offsetof(tPREFS, timelineColors) == 400);
static_assert(offsetof(tPREFS, running) == 528 && offsetof(tPREFS, lastProject) == 532);
static_assert(offsetof(tPREFS, envelopeColors) == 4172 && offsetof(tPREFS, pref10144) == 7128);
static_assert(offsetof(tPREFS, checksum) == PREFS_CHECKSUM_POS && offsetof(tPREFS, pref10302) == 14528);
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
// The memory the record's sizes may count on: the physical memory, at most the address space, in MB.
uint32_t Prefs_GetUsableMemoryMB();
// Replaces the machine's figure (0 gives it back), for tests.
void Prefs_SetUsableMemoryMB(uint32_t mb);
// 1 when a file can be created in the folder.
int Folder_IsWritable(const wchar_t* folder);
// Leaves a usable folder (a full path) or puts the special folder's replacement in its place
// (CSIDL_APPDATA: the product's folder under it; CSIDL_PERSONAL: the folder itself), then the
// program's "Temp" folder, then the system's temporary folder.
void Prefs_ValidateFolder(wchar_t* folder, int capacity, int specialFolder);
// The folders of the record, each against its special folder, and the script menu folder.
void Prefs_ValidateFolders(tPREFS* prefs);
// Leaves a folder that exists or can be made, else the program's "Script Menu" folder.
void Prefs_ValidateScriptFolder(wchar_t* folder, int capacity);
// The kind of the sound editor (0 none or unknown, 1 the editor, 2 its XP edition), found through the
// registry when the path names no file; sets soundEditorCanDirect.
int32_t Prefs_FindSoundEditor(tPREFS* prefs);
// The kind of the configured video capture application (PREFS_APP_COMPANION for the companion program).
int32_t Prefs_FindCaptureApp(tPREFS* prefs);
// The kind of the image editor: 1 the editor's own program, 2 any other path or none.
int32_t Prefs_FindImageEditor(tPREFS* prefs);
// The image editor's program from its registered server: 1 and the path stored, else 2.
int Prefs_FindImageEditorInRegistry(wchar_t* buffer, int capacity);
// Reads the file-format switches from the application's file-I/O manager into the record (10467
// becomes 0), then writes them back (Prefs_PushFileIOSettings).
void Prefs_PullFileIOSettings(tPREFS* prefs);
// The pull in two halves: the manager's switches read (no record needed, so beside the record's
// load), then taken into the record and the ones the manager does not keep written back.
struct INkFileIOManager;
struct tFILEIOSWITCHES {
    bool reached;          // the manager answered for its settings
    int32_t value[14];
    bool read[14];
    bool kept[14];         // the manager already keeps the value it would be given
};
void Prefs_ReadFileIOSwitches(INkFileIOManager* manager, tFILEIOSWITCHES* out);
void Prefs_TakeFileIOSwitches(tPREFS* prefs, const tFILEIOSWITCHES* switches);
// Writes the record's file-format switches to the manager's settings; 0, or the failure to reach them.
int32_t Prefs_PushFileIOSettings(tPREFS* prefs);

// The first descriptor row of a metric number (null when the table has none).
const tPREFDESC* Prefs_FindRow(uint32_t metric);
// A row's value as text: "T"/"F" for switches, decimal numbers, hex as 0x..., times in 100-ns units,
// texts as they are. The number of characters written.
int Prefs_GetFieldText(const tPREFS* prefs, const tPREFDESC* row, wchar_t* buffer, int capacity);
// Sets a row from text of the same forms; 0 (nothing changed) when the text does not read as the
// row's kind or does not fit.
int Prefs_SetFieldText(tPREFS* prefs, const tPREFDESC* row, const wchar_t* text);
// Every row of the metric number takes its default.
void Prefs_ResetMetric(tPREFS* prefs, uint32_t metric);

// The ranges of the preference record, beside its rows: what normalising keeps a value in
// (PREFR_KEEP) and what a page's field takes (PREFR_FIELD), with the controls that show the field.
// A row with both uses holds one range for both. lo and hi are in the units the field shows: the
// stored range is lo x unit to hi x unit. unit 0: the page converts by itself (the range is the
// field's only); for a KEEP row it counts as 1. hi below lo: the page works the upper end out.
enum : uint32_t {
    PREFR_KEEP = 0x1,
    PREFR_FIELD = 0x2,
};
struct tPREFRANGE {
    uint32_t metric;
    uint32_t use;
    double lo, hi;
    double unit;      // stored units per shown unit
    int control;      // the field's edit or trackbar, 0 for none
    int spin;         // the edit's spinner, 0 for none
};
extern const tPREFRANGE g_PrefRangeTable[];
extern const int g_PrefRangeCount;

// The first range row of a metric with the use (null when it has none).
const tPREFRANGE* Prefs_FindRange(uint32_t metric, uint32_t use);
// A number row's value (integer, time, real), 0 for other rows.
double Prefs_GetFieldValue(const tPREFS* prefs, const tPREFDESC* row);
// Sets a number row, saturated to what the field can hold and rounded for whole numbers.
void Prefs_SetFieldValue(tPREFS* prefs, const tPREFDESC* row, double value);
// Brings every row of the metric into [lowest, highest]; NaN takes the lower end.
void Prefs_ClampMetricTo(tPREFS* prefs, uint32_t metric, double lowest, double highest);
// The same with the metric's KEEP range.
void Prefs_ClampMetric(tPREFS* prefs, uint32_t metric);
// The stored ends of a range row.
double Prefs_RangeLow(const tPREFRANGE* range);
double Prefs_RangeHigh(const tPREFRANGE* range);
