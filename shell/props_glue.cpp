// What the Project Properties sheet and the video templates ask of the floors above the document:
// the transport, the preview, the metronome, the CD layout, the boxes and the media chooser.
#include "shell/app.h"

#include <commdlg.h>
#include <mmsystem.h>

#include "audio/audio_engine.h"
#include "model/app_state.h"
#include "model/project.h"
#include "persist/project_props.h"
#include "persist/video_templates.h"
#include "preview/video_preview.h"
#include "render/render.h"
#include "resources/frame_res.h"
#include "resources/persist_res.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_status.h"
#include "transport/transport.h"

namespace {

// The null device records in any PCM format; a real one is asked.
NKRESULT TestRecordFormat(const tAUDIOPROPS* props)
{
    if (waveInGetNumDevs() == 0)
        return NK_S_OK;
    // Two channels are asked for whatever the project has; the derived fields must agree with each
    // other or the query is refused. At 16 bits and 44100 Hz the block is 2 * 16 / 8 = 4 bytes and
    // the rate 176400 bytes a second.
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = props->dwSampleRate;
    f.wBitsPerSample = static_cast<WORD>(props->dwBitsPerSample);
    f.nBlockAlign = static_cast<WORD>(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    // WAVE_FORMAT_QUERY asks whether the format is supported without opening the device, so there
    // is no handle to receive or close. Every refusal, whatever its cause, becomes the one format
    // conflict result.
    const MMRESULT mm = waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY);
    return mm == MMSYSERR_NOERROR ? NK_S_OK : NK_E_FORMATCONFLICT;
}

// Rebuilds the metronome from the project's tempo and beats. A running transport is suspended
// around the rebuild and resumed after it; a stopped one is left stopped.
void RebuildMetronome(tPROJECT* project)
{
    const tTIMEFORMAT* f = Project_GetTimeFormat(project);
    // The beats are the upper 16 bits: 0x00030004 gives 3. A zero there falls back to 4 in the
    // rebuild call.
    const int beats = static_cast<int>(f->nTimeSignature >> 16);
    const bool running = Transport_IsPlaying() || Transport_IsRecording();
    if (running)
        (void)Transport_Suspend();
    (void)Metronome_Rebuild(f->dTempo, beats > 0 ? beats : 4, 1.0, 0, 0, 0);
    if (running)
        (void)Transport_Resume(0);
}

// Returns false for a cancel and for a dialog error alike; path then holds no choice to use.
bool ChooseMediaFile(HWND owner, wchar_t* path, int capacity)
{
    wchar_t filter[256], title[128];
    Frame_FormatString(filter, 255, IDS_FILE_OPENFILTER);
    // The length is taken before the tabs become terminators, since wcslen would afterwards stop
    // at the first one.
    const size_t n = wcslen(filter);
    for (size_t i = 0; i < n; ++i)
        if (filter[i] == L'\t')
            filter[i] = 0;
    // The dialog reads pairs until an empty string, so a second terminator follows the string's
    // own: "Media\t*.wav" ends up as "Media", "*.wav" and an empty string.
    filter[n + 1] = 0;
    Frame_LoadString(IDS_PP_MATCHMEDIA_TITLE, title, 128);
    // The dialog takes the buffer's content as the first file name to show, so it has to be
    // emptied before the call.
    path[0] = 0;
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    // The index counts from 1, so this preselects the second pair of the filter.
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(capacity);
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    return GetOpenFileNameW(&ofn) != FALSE;
}

} // namespace

void App_InstallProjectPropsHooks()
{
    tPROJPROPSHOOKS h = {};
    h.pfnStopMonitoring = [] {
        if (Transport_IsRecMonitoring())
            Transport_StopAllEntry(1, 0);
    };
    h.pfnTestRecordFormat = TestRecordFormat;
    h.pfnStopTransport = [] { Transport_StopAllEntry(1, 1); };
    h.pfnSetAppTimeFormat = [](const tTIMEFORMAT* format) { g_AppTimeFormat = *format; };
    h.pfnPauseRenderers = VideoPreview_PauseRenderers;
    h.pfnResumeRenderers = VideoPreview_ResumeRenderers;
    // The preview is touched only when the changed project is the current one; for another project
    // the call does nothing. The project is set first so that the frame shown afterwards uses its
    // new properties.
    h.pfnPreviewChanged = [](tPROJECT* project) {
        if (project != g_CurrentProject)
            return;
        VideoPreview_SetProject(project, 0);
        (void)VideoPreview_ShowFrame(-1, 0, 1, 0, 0);
    };
    h.pfnRebuildMetronome = RebuildMetronome;
    h.pfnCdHasTracks = CdLayout_HasTracks;
    h.pfnFlushChanges = [] { App_FlushChanges(); };
    h.pfnUpdateStatusBar = [] {
        if (g_hFrame)
            UpdateStatusBar();
    };
    h.pfnChooseMediaFile = ChooseMediaFile;
    h.pfnMsgBox = Frame_MsgBox;
    h.pfnErrorBox = [](HWND owner, UINT style, int context, NKRESULT result) {
        Frame_ErrorBox(owner, style, context, result, nullptr, 0);
    };
    h.pfnFrameWindow = [] { return g_hFrame; };
    ProjectProps_SetHooks(&h);
}
