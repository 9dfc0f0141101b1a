// What a project can render and what the user chose (the target), one render order with its output
// files (the request), and the stream sources each output file is written from.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "include/videoformat.h"
#include "nkfilewrite.h"
#include "nkvideo.h"
#include "result.h"

struct tPROJECT;

// Kinds a target offers and the user chooses.
enum : uint32_t {
    RENDERKIND_AUDIO = 1,
    RENDERKIND_VIDEO = 2,
    RENDERKIND_PROJECT = 16,
    RENDERKIND_EDL = 32,
};

// Results of rendering beside the system's.
#define NK_S_NOTHINGTORENDER ((NKRESULT)0x0004E001)
#define NK_E_NOTEMPPATH ((NKRESULT)0x8004E002)
#define NK_E_CREATEFAILED ((NKRESULT)0x8004E006)
#define NK_E_FILEEXISTS ((NKRESULT)0x8004E032)
#define NK_E_NEEDSINSTALL ((NKRESULT)0x8004E047)
#define NK_E_NOTINSTALLED ((NKRESULT)0x8004E048)
#define NK_E_OUTPUTISMEDIA ((NKRESULT)0x8004E051)
#define NK_E_NOTEMPLATE ((NKRESULT)0x8004E0A5)
#define NK_E_NOPLAYER ((NKRESULT)0x8004E0A6)

// What a project can render and what the user chose.
struct tRENDERTARGET {
    wchar_t szPath[MAX_PATH];
    uint32_t dwOffered;             // RENDERKIND_*
    uint32_t dwChosen;              // 16, 32, or the chosen class's stream flags
    INkWriteFileClass* pClass;      // one counted reference, or null
    int32_t bMarkers;
    int32_t bLoopRegion;
    int32_t bStretch;
    int32_t nMixerType;             // 1 stereo, 2 5.1
    WAVEFORMATEX projectAudio;      // PCM, two channels when the master is active
    WAVEFORMATEX renderAudio;       // as the mixer renders
    int32_t bMasterAudio;
    tNKBITMAPINFO renderBitmap;
    tNKBITMAPINFO projectBitmap;
    tVIDEOFORMATDESC videoFormat;
    int32_t nVideoOutputs;          // video outputs that show a video track
    int32_t bCopyAndTrim;
    int32_t bEdl;
    int32_t nTemplate;              // chosen template index
    tPROJECT* pProject;             // the project the target was filled from
    int32_t bNetRender;             // handed to the render nodes instead of rendered here
};

// One output file of a request.
struct tRENDEROUTPUT {
    int32_t nIndex;
    WAVEFORMATEXTENSIBLE audioFormat;
    uint32_t dwStripMask;           // 0xFFFFFFFF for all strips
    int32_t bSkip;
    wchar_t szPath[MAX_PATH];
    IUnknown* pAudio;               // the audio source, or null
    wchar_t szAudioText[64];
    IUnknown* pVideo;               // the video source, or null
    wchar_t szVideoText[64];
    uint32_t dwChannelMask;
    int32_t nStrip;                 // -1 the mix of all strips, 0 the master, k bus k
    IUnknown* pMetadata;            // markers, regions and the summary of the range, or null
    tRENDEROUTPUT* pNext;
};

// One render order.
struct tRENDERREQUEST {
    uint32_t dwStreams;             // 1 audio, 2 video
    INkWriteFileClass* pClass;
    wchar_t szPath[MAX_PATH];
    wchar_t szFolder[MAX_PATH];
    wchar_t szBase[MAX_PATH];
    wchar_t szExtension[MAX_PATH];
    int32_t nOutputs;
    WAVEFORMATEXTENSIBLE audioFormat;
    uint8_t audioSettings[32];
    tNKBITMAPINFO videoBitmap;
    tVIDEOFORMATDESC videoFormat;
    int32_t nVideoStreams;
    tRENDEROUTPUT* pOutputs;
    int64_t tStart, tEnd, tLength;  // 100-ns units
    int64_t nSamples;
    int32_t bRange;                 // loop region (targets) or a given range (named templates)
    int32_t bStretch;
    int32_t bMarkers;
    int32_t bRangeSet;              // skip the range's resolution
    int32_t bNoWait;                // the progress dialog does not wait when done
    int32_t bNewTracks;             // the rendered files go onto the timeline as new tracks
    int32_t bPostRender;            // each file's actions when it is done (below); a cancelled one is deleted
    int32_t bOpenInPlayer;          // opened with its associated program
    int32_t nMasterMode;            // 1 stereo, 2 5.1
    int32_t nStrips;                // the master and every bus, when the outputs were planned
    int32_t nSplitCount;            // the template's: above 1, one file per strip
    int32_t bVideoApplied;          // the render context was set for the render
    // The render context's settings before the render (restored after it).
    int32_t nSavedPixelType;
    tVIDEOFORMATDESC savedTiming;
    SIZE savedSize;
    double dSavedRate;
    int32_t nSavedQuality;          // the full-render quality before the template's preset set it; 0 none
};

// The end of the project's last event (what the tracks' segment lists reach), or its length.
int64_t Render_GetProjectEnd(tPROJECT* project);

// The file-I/O manager's render side (a counted reference), or null.
INkFileIORender* Render_GetTypes();
// Lists the templates of the type the path's extension names on a thread of its own: the first
// look at a type lists the installed codecs, which a render started from the command line need
// not wait for while its project opens; one thread at a time (a call while one lists does
// nothing). Render_EndPreparing waits for that thread (before the stores and the file-I/O manager
// go).
void Render_PrepareTypeOf(const wchar_t* path);
void Render_EndPreparing();

NKRESULT RenderTarget_InitFromProject(tPROJECT* project, tRENDERTARGET* target, int noVideoScan);
NKRESULT RenderTarget_InitAudio(tPROJECT* project, tRENDERTARGET* target);
NKRESULT RenderTarget_InitVideo(tPROJECT* project, tRENDERTARGET* target, int noVideoScan);
void RenderTarget_Free(tRENDERTARGET* target);
// Hands the target's formats to a type (the manager's format query).
NKRESULT RenderTarget_SetTypeFormats(const tRENDERTARGET* target, int32_t type);

// Builds a request from a filled target (its streams the chosen kind); takes over the target's class
// reference.
NKRESULT RenderRequest_FromTarget(tRENDERTARGET* target, tRENDERREQUEST* request);
// Builds a request for a named type (its identifier or an extension) and template (null or empty:
// the template the Render As dialog would start the type with, Template_ChooseOffered). start and length (100-ns) set the range when
// either is above 0.
NKRESULT RenderRequest_BuildForTemplate(tRENDERREQUEST* request, tPROJECT* project, const wchar_t* path,
                                        const wchar_t* typeText, const wchar_t* templateName, int64_t start,
                                        int64_t length);
void RenderRequest_Free(tRENDERREQUEST* request);
// The request's path, with its folder, base name and extension.
void RenderRequest_SetPath(tRENDERREQUEST* request, const wchar_t* path);
NKRESULT RenderRequest_ResolveRange(tPROJECT* project, tRENDERREQUEST* request);
void RenderRequest_AlignRange(tRENDERREQUEST* request);
// Names the outputs and makes their streams (user-interface thread).
NKRESULT RenderRequest_Finalize(tRENDERREQUEST* request, tPROJECT* project);
void RenderOutput_Free(tRENDEROUTPUT* output);
// The output's metadata: the project's markers (with the request's markers switch) and regions
// within the range, from its start, and the project's summary texts.
NKRESULT RenderOutput_AddMetadata(tPROJECT* project, const tRENDERREQUEST* request, tRENDEROUTPUT* output);

// Sets the project's render context to the request's frame and rate, and back.
void RenderVideoCtx_Apply(tPROJECT* project, tRENDERREQUEST* request);
void RenderVideoCtx_Restore(tPROJECT* project, tRENDERREQUEST* request);

// The stream sources of an output (render_sources.cpp). The audio source renders its stretch of
// the mix when BeginRender is called on the job thread and reads from that afterwards.
// Outputs of one request that render the same strip share one rendering of it (mix, may be null).
struct CRenderMix;
NKRESULT RenderAudioSource_Create(tPROJECT* project, const tRENDERREQUEST* request, const tRENDEROUTPUT* output,
                                  CRenderMix** mix, IUnknown** out);
void RenderMix_Release(CRenderMix* mix);
// Whether a bus (from 1) gives anything to render on its own: it is not muted and something of the
// project feeds it. The master (0) always does.
bool RenderStrip_IsActive(tPROJECT* project, int32_t strip);
// The name a split output carries after the base name: the strip's own name, else its default.
void RenderStrip_GetName(tPROJECT* project, int32_t strip, wchar_t* buffer, int32_t capacity);
NKRESULT RenderAudioSource_BeginRender(IUnknown* source, int overlap);
NKRESULT RenderVideoSource_Create(tPROJECT* project, const tRENDERREQUEST* request, IUnknown** out);

// The Save dialog with the template pane over a copy of the target; on OK the target takes the
// chosen path, kind, class and template. 0x8004E00C when cancelled. saveAs offers the project and
// EDL text types only.
NKRESULT SaveRender_FileDialog(HWND owner, tRENDERTARGET* target, int saveAs);
// The same for Render to New Track: its own title, remembered type and template, the types that
// make project media (restrict: only the offered kinds).
NKRESULT SaveRender_NewTrackFileDialog(tPROJECT* project, HWND owner, tRENDERTARGET* target, int restrict);
// The same under the caller's title, for a file that becomes project media of the target's offered
// kinds only (a new take); a name the project uses as media is refused and asked again.
NKRESULT SaveRender_MediaFileDialog(HWND owner, tRENDERTARGET* target, const wchar_t* title);

// The preview and prerender template dialog: the caller's words (PREVIEWDLG_*, four switches) and
// the target, which takes the chosen class, kind and template on OK. 0 on OK, 1 on Cancel.
enum : int { PREVIEWDLG_VIDEOONLY = 0, PREVIEWDLG_NEWMEDIA = 1, PREVIEWDLG_PRERENDER = 2, PREVIEWDLG_KEEPLAST = 3 };
int PreviewDlg_Run(HWND owner, const uint32_t words[4], tRENDERTARGET* target);

// The Save dialogs' types from the manager's type list: the filter text, each row's type index
// (pseudo-types negative) and extension, and the rows of the default audio and video types (-1).
// restrict: only the offered kinds; pseudoTypes: the project and EDL text types alone; newMedia:
// renders that become project media. The number of rows.
int32_t SaveDlg_BuildTypeFilter(std::wstring* filter, std::vector<int32_t>* table, std::vector<std::wstring>* extensions,
                                uint32_t offered, int restrict, int pseudoTypes, int newMedia, int32_t* defaultAudio,
                                int32_t* defaultVideo);

// The Custom Template dialog for a type, starting from template *index: the user's own templates
// are saved and deleted there. NK_S_OK on OK with *index the saved template; NK_S_FALSE on Cancel
// (*index then names what the list shows after a save or a delete).
NKRESULT CustomTemplateDlg_Run(HWND owner, INkFileIORender* types, int32_t type, int32_t* index, uint32_t maxRate,
                               uint16_t maxBits);

// The template a type starts with for the target: the best video match for the default video type
// with video outputs, else the first whose audio, channel layout and video suit the project.
int32_t Template_PickDefault(INkFileIORender* types, int32_t type, int32_t count, const tRENDERTARGET* target,
                             INkWriteFileClass* cls);
int32_t Template_PickBestVideoMatch(INkFileIORender* types, int32_t type, int32_t count,
                                    const tRENDERTARGET* target);
// Whether the Render As dialog offers a template of the type for the target: its video, audio and
// channel layout suit the project, and it can be read.
bool Template_IsOffered(INkFileIORender* types, int32_t type, int32_t index, const tRENDERTARGET* target);
// The template the Render As dialog starts a type with, also the one a render named by its
// extension alone takes: the preferred one (by name) when offered, else the default pick, else the
// first offered; -1 when the type offers none.
int32_t Template_ChooseOffered(INkFileIORender* types, int32_t type, const tRENDERTARGET* target,
                               INkWriteFileClass* cls, const wchar_t* preferred);
