// The preference values the project model reads. They start at the preference record's defaults;
// the shell copies the live values in when it loads or applies preferences (Model_ApplyPrefs).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/track.h"

#define MODELPREFS_SUMMARY_ITEMS 5

struct tMODELPREFS {
    // Time format of a new project.
    uint32_t    dwTimeFormat;          // "Default Time Format"
    uint32_t    dwSampleRate;          // "Default Sample Rate"
    double      dFrameRate;            // "Default Frame Rate"
    double      dTempo;                // "Default Tempo"
    int64_t     nRulerOffset;          // "Default Ruler Offset"
    uint32_t    dwTimeSignature;       // "Default Time Signature"
    uint32_t    dwTimeExtra;
    // Project settings.
    wchar_t     szRecordPath[260];     // "Record Path"
    wchar_t     szPrerenderFolder[260];// 10390
    wchar_t     szTempFolder[260];     // 10061: undo buffers and other temporary files
    int32_t     bInsertTracksAtTop;    // 10155
    int32_t     bVideoSwitch;          // 10288
    int32_t     bLowPass;              // 10650
    int32_t     nLowPassCutoff;        // 10651
    int32_t     nLowPassOrder;         // 10655
    int32_t     nResampleQuality;      // 10429
    double      dFieldOfView;          // "Default Field of View"
    wchar_t     aszSummary[MODELPREFS_SUMMARY_ITEMS][260]; // "IENG", "INAM", "IART", "ICOP", "ICMT"
    int32_t     bEmptyClipboardOnClose;// "Empty Clipboard when closing projects"
    // Tracks.
    int32_t     nAudioTrackHeight;     // "Default Audio Track Height"
    int32_t     nVideoTrackHeight;     // "Default Video Track Height"
    int32_t     bAudioAutomationUi;    // "A: Show automation ctrls"
    int32_t     nAudioAutomationWrite; // "A: Automation writing (0=touch 1=latch)"
    int32_t     nAudioAutomationAdjust;// "A: Automation adjustment (0=level 1=trim)"
    int32_t     nAudioAutomationState; // "A: Automation state (0=off 1=read 2=write)"
    int32_t     bVideoAutomationUi;    // "V: Show automation ctrls"
    int32_t     nVideoAutomationWrite;
    int32_t     nVideoAutomationAdjust;
    int32_t     nVideoAutomationState;
    int32_t     nDefaultRecordPort;    // 10274 "Default Record Port"
    int32_t     nDefaultRecordChannel; // "Default Record Channel"
    float       fTrackVolume;          // "Default Track Volume"
    float       afTrackPan[3];         // 10638, 10639, 10640
    int32_t     nTrackValue10642;      // 10642
    int32_t     nTrackPanType;         // "Default Track Pan Type"
    GUID        aInsertFx[4];          // "Insert Effect 1" .. "Insert Effect 4"
    int32_t     bRecordMonitoring;     // "Enable Record Input Monitoring"
    int32_t     bMonitorNewTracks;     // "Enable input monitoring on new tracks"
    int32_t     nMonitorMode;          // "Audio Track Default Monitor Mode"
    tMODELCOLOR videoTrackColor;       // "DefVidTrackRed" .. "DefVidTrackAlpha"
    tMODELCOLOR fadeTopColor;          // 10120 .. 10123
    tMODELCOLOR fadeBottomColor;       // 10124 .. 10127
    int32_t     nCompositeMode;        // 10571
    GUID        clsidCompositor;       // 10572
    GUID        aVideoTrackFx[4];      // 10573 .. 10576
    // Events.
    int32_t     bLoopEvents;           // 10452
    int64_t     nStillLength;          // "ntDefVideoStillLength"
    int32_t     nVideoFadeCurve;       // "eDefEnvVideoASRType"
    int32_t     nAudioFadeCurve;       // "eDefEnvAudioASRType"
    int32_t     bKeepAspect;           // 10157
    tMODELCOLOR eventColor;            // 10161 .. 10164
    float       fNormalizePeak;        // 10142
    int32_t     bAudioQuickFade;       // 10251
    int64_t     nAudioQuickFade;       // 10252
    int32_t     bVideoQuickFade;       // "Enable Video Quickfade"
    int64_t     nVideoQuickFade;       // "Video Quickfade size"
    uint32_t    dwEventGroupFlags;     // 10474 "Default Event Group Flags"
    // Video render contexts.
    int32_t     nVideoPixelType;       // 10171
    int32_t     nVideoWidth;           // "Def Vid Render Width"
    int32_t     nVideoHeight;          // "Def Vid Render Height"
    int32_t     nVideoFieldOrder;      // 10173
    int32_t     nVideoValue10172;      // 10172
    double      dPixelAspect;          // 10184
    double      dVideoValue10185;      // 10185
    uint32_t    dwVideoSwitchesA;      // 10176 .. 10179 as bits 1 to 4
    int32_t     nRenderQuality;        // 10147
    int32_t     nPreviewQuality;       // 10182
    tMODELCOLOR videoBackground;       // 10165 .. 10168
    tMODELCOLOR videoErrorColor;       // "DefVidErrRed" .. "DefVidErrAlpha"
    int32_t     nRenderOption1;        // 10305
    double      dRenderOption2;        // 10306
    int32_t     nRenderOption3;        // 10307
    int32_t     nDeinterlace;          // 10358
};

// The values the model uses; read on the user-interface thread and by jobs building projects.
extern tMODELPREFS g_ModelPrefs;

// Resets g_ModelPrefs to the defaults.
void Model_ResetPrefs();
