#include "model/model_prefs.h"

#include <cstring>

tMODELPREFS g_ModelPrefs;

namespace {

void Fill(tMODELPREFS& p)
{
    std::memset(&p, 0, sizeof(p));
    p.dwTimeFormat = 6;
    p.dwSampleRate = 44100;
    p.dFrameRate = 30000.0 / 1001.0;
    p.dTempo = 120.0;
    p.dwTimeSignature = 0x00040004;
    p.bInsertTracksAtTop = 1;
    p.bLowPass = 1;
    p.nLowPassCutoff = 120;
    p.nLowPassOrder = 1;
    p.nResampleQuality = 1;
    p.dFieldOfView = 45.0;
    p.bEmptyClipboardOnClose = 1;

    p.nAudioTrackHeight = 64;
    p.nVideoTrackHeight = 64;
    p.nAudioAutomationState = 2;
    p.nVideoAutomationState = 2;
    p.nDefaultRecordPort = 0;
    p.fTrackVolume = 1.0f;
    p.afTrackPan[2] = 1.0f;
    p.nTrackValue10642 = 55;
    p.fadeTopColor = {1.0f, 1.0f, 1.0f, 1.0f};
    p.fadeBottomColor = {0.0f, 0.0f, 0.0f, 1.0f};
    p.nCompositeMode = 4;

    p.bLoopEvents = 1;
    p.nStillLength = 50000000;
    p.nVideoFadeCurve = 4;
    p.nAudioFadeCurve = 2;
    p.bKeepAspect = 1;
    p.fNormalizePeak = 0.98f;
    p.bAudioQuickFade = 1;
    p.nAudioQuickFade = 100000;
    p.bVideoQuickFade = 0;
    p.nVideoQuickFade = 1500000;
    p.dwEventGroupFlags = 3;

    p.nVideoPixelType = 28;
    p.nVideoWidth = 720;
    p.nVideoHeight = 480;
    p.nVideoFieldOrder = 2;
    p.dPixelAspect = 0.9090909090909091;
    p.dwVideoSwitchesA = 0x2 | 0x4 | 0x8;
    p.nRenderQuality = 3;
    p.nPreviewQuality = 2;
    p.nRenderOption1 = 1;
    p.dRenderOption2 = 0.1;
    p.nDeinterlace = 1;
}

struct CInit {
    CInit() { Fill(g_ModelPrefs); }
} g_init;

} // namespace

void Model_ResetPrefs()
{
    Fill(g_ModelPrefs);
}
