// The application object's project operations: length, path and state, the track list, the video
// and audio settings, the time format and time conversions, the summary and disc texts, folders.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "include/videoformat.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/event.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_summary.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nklist.h"
#include "nktime.h"
#include "script/script_host.h"

namespace {

// The frame rates and pixel aspects of the Project Properties lists that a script's value snaps to.
constexpr double kStandardRates[] = {
    24000.0 / 1001.0, 24.0, 25.0, 30000.0 / 1001.0, 30.0, 50.0, 60000.0 / 1001.0, 60.0, 12.0, 15.0,
};
// Within each table the entries lie more than twice its tolerance apart (23.976 and 24.0 are the
// closest rates, against 0.005), so at most one entry can match and the order is free. A new entry
// has to keep that distance, or the first match would win.
constexpr double kStandardAspects[] = {
    1.0, 10.0 / 11.0, 40.0 / 33.0, 59.0 / 54.0, 118.0 / 81.0, 4.0 / 3.0, 2.0,
};

double Snap(double value, const double* table, size_t count, double within)
{
    for (size_t i = 0; i < count; i++)
        if (fabs(value - table[i]) <= within)
            return table[i];
    return value;
}

// Index 0 selects the project's own format; GetVideoFormat passes 1 for the render output. The
// index is asked for anew on each call and not kept between calls.
int32_t PreviewCtx(tPROJECT* project)
{
    return Project_GetVideoCtxIndex(project, 0);
}

// The rate a timecode kind fixes; the others keep the format's own.
void ApplyTimeKind(tTIMEFORMAT* format, int32_t kind)
{
    // The kind is stored whatever it is, so callers check its range first. The format passed in is
    // changed in place, which is why the conversions hand over a copy and not the project's own.
    format->nKind = kind;
    switch (kind) {
    // Drop-frame and non-drop timecode run at the same 30000/1001 rate; they differ only in how
    // frames are numbered.
    case TIMEFMT_SMPTE_ND2997:
    case TIMEFMT_SMPTE_DF2997: format->dFrameRate = 30000.0 / 1001.0; break;
    case TIMEFMT_SMPTE_30: format->dFrameRate = 30.0; break;
    case TIMEFMT_SMPTE_EBU: format->dFrameRate = 25.0; break;
    case TIMEFMT_SMPTE_FILM: format->dFrameRate = 24.0; break;
    case TIMEFMT_SMPTE_IVTC: format->dFrameRate = 24000.0 / 1001.0; break;
    // Kinds not tied to a timecode rate leave dFrameRate as it was, so the result depends on the
    // format the caller started from.
    default: break;
    }
}

// A format kind from a script: -1 the current one; other values outside the kernel's table fail.
bool TimeKindOk(int32_t kind)
{
    return kind == -1 || (kind >= 0 && kind < TIMEFMT_COUNT);
}

// Gives the rate for the frame conversions. Zero, negative and NaN rates all fail the comparison
// and fall back to 30, so FramesToTime can divide by the result without a test of its own.
double ProjectFrameRate(tPROJECT* project)
{
    double rate = VideoCtx_GetFrameRate(project, PreviewCtx(project));
    return rate > 0.0 ? rate : 30.0;
}

// ---- 40-50 ----

HRESULT GetProjectLength(CDispatchObject*, tDISPCALL& c)
{
    // The pattern of the handlers here: arguments are read and checked first, then the scope is
    // opened, and s.project is used only after IsValid. Handlers that change the project construct
    // the scope with 1, those that only read it use the default.
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // The flush has to come before the read, so that the length returned is the one after it.
    // InsertTime flushes at its start for the same reason of order.
    ScriptScope_FlushLength();
    return c.ReturnInt64(Project_GetLength(s.project));
}

HRESULT IsProjectModified(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    return c.ReturnBool(Project_IsDirty(s.project));
}

HRESULT GetProjectPath(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    return c.ReturnText(Project_GetPathName(s.project));
}

HRESULT GetTrackCount(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    tNKLIST* tracks = Project_GetTracks(s.project);
    // A project without a track list reports 0 tracks and not an error.
    return c.ReturnInt32(tracks ? tracks->nCount : 0);
}

HRESULT GetTrackId(CDispatchObject*, tDISPCALL& c)
{
    int32_t index = 0;
    SCRIPT_CHECK(c.Int32(0, &index));
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    tNKLIST* tracks = Project_GetTracks(s.project);
    // Indexes start at 0, so with three tracks 0 to 2 pass and 3 fails. The check has to stand
    // before the array access below, which has no bound of its own.
    if (!tracks || index < 0 || index >= tracks->nCount)
        return ScriptApp_OutOfRange(c, L"The track index");
    // The script gets the track's id and not its position: a position shifts when tracks are added
    // or deleted.
    return c.ReturnInt64(static_cast<tTRACK**>(tracks->pItems)[index]->dwId);
}

HRESULT AddTrack(CDispatchObject* self, tDISPCALL& c)
{
    // A position left out is -1, which means "pick the usual place" further down.
    int32_t type = 0, position = -1;
    SCRIPT_CHECK(c.Int32(0, &type));
    SCRIPT_CHECK(c.Int32(1, &position, -1));
    if (type != TRACKTYPE_AUDIO && type != TRACKTYPE_VIDEO)
        return c.Fail(NK_E_FAIL, L"A track is of type 2 (audio) or 3 (video).");
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    tNKLIST* tracks = Project_GetTracks(s.project);
    int32_t count = tracks ? tracks->nCount : 0;
    // A position past the end is pulled back to the end and not refused: with 3 tracks, 10 becomes
    // 3, which appends.
    if (position > count)
        position = count;
    // Without a position, a video track goes to the top and an audio track to the bottom. With 3
    // tracks, video gets 0 and audio gets 3.
    if (position < 0)
        position = type == TRACKTYPE_VIDEO ? 0 : count;
    tTRACK* track = nullptr;
    // The pointer is tested as well as the result, because the id is read from it below.
    if (NK_FAILED(Track_Create(&track, s.project, type, position, nullptr)) || !track)
        return c.Fail(NK_E_FAIL, L"The track could not be made.");
    // The event list flag is raised only once the track exists, and before the note, so a failed
    // creation leaves neither behind.
    Model_OrChanges(s.project, PRJCHG_EVENTLIST);
    SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    return c.ReturnInt64(track->dwId);
}

HRESULT DeleteTrack(CDispatchObject* self, tDISPCALL& c)
{
    // The macro declares s, a scope holding both the project and the track it found, and leaves
    // the handler if there is none.
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    // The lock must be held before the track is removed; if it can't be had, the handler ends with
    // the project unchanged.
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Track_Remove(s.project, s.track, 0)))
        return c.Fail(NK_E_FAIL, L"The track could not be deleted.");
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetBusCount(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    return c.ReturnInt32(BusModel_GetStripCount(s.project));
}

// ---- 51-59: video ----

HRESULT GetVideoFormat(CDispatchObject* self, tDISPCALL& c)
{
    int32_t which = 1;
    SCRIPT_CHECK(c.Int32(0, &which, 1));
    if (which != 1 && which != 2)
        return c.Fail(NK_E_FAIL, L"Video format 1 (project) or 2 (render output).");
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // The script counts formats from 1 and the model from 0, so 1 becomes 0 and 2 becomes 1.
    int32_t index = Project_GetVideoCtxIndex(s.project, which == 2 ? 1 : 0);
    int32_t pixelType = 0;
    tVIDEOFORMATDESC timing = {};
    SIZE size = {};
    // The frame rate reported to the script is the call's return value, not the dFrameRate member
    // of the timing block.
    double rate = VideoCtx_GetFormat(s.project, index, &pixelType, &timing, &size);
    auto* r = new CDispatchRecord(self->Owner());
    r->AddInt32(L"Width", size.cx);
    r->AddInt32(L"Height", size.cy);
    r->AddDouble(L"FrameRate", rate);
    r->AddInt32(L"FieldOrder", timing.nCode);
    r->AddDouble(L"PixelAspect", timing.dPixelAspect);
    return c.ReturnObject(r);
}

HRESULT SetVideoFormat(CDispatchObject* self, tDISPCALL& c)
{
    int32_t width = 0, height = 0, fieldOrder = 0;
    double rate = 0, aspect = 1.0;
    SCRIPT_CHECK(c.Int32(0, &width));
    SCRIPT_CHECK(c.Int32(1, &height));
    SCRIPT_CHECK(c.Double(2, &rate));
    SCRIPT_CHECK(c.Int32(3, &fieldOrder, 0));
    // An aspect left out keeps the 1.0 set above, which means square pixels; it doesn't keep the
    // project's current aspect.
    if (c.Has(4))
        SCRIPT_CHECK(c.Double(4, &aspect));
    // Snapping comes before the range tests, so the tests and the stored format both see the final
    // value. A script passing 29.97 and 0.9091 ends up with 30000/1001 and 10/11, whereas 0.91 is
    // too far from 10/11 and is stored as given.
    rate = Snap(rate, kStandardRates, sizeof kStandardRates / sizeof *kStandardRates, 0.005);
    aspect = Snap(aspect, kStandardAspects, sizeof kStandardAspects / sizeof *kStandardAspects, 0.0001);
    if (width < 8 || width > 2048 || height < 8 || height > 2048)
        return c.Fail(NK_E_FAIL, L"Width and height are 8 to 2,048 pixels.");
    // The test is written as a negated range so that NaN, for which every comparison is false, is
    // refused too. The aspect test below works the same way.
    if (!(rate >= 0.05 && rate <= 100.0))
        return c.Fail(NK_E_FAIL, L"The frame rate is 0.05 to 100 frames per second.");
    if (!(aspect >= 0.5 && aspect <= 3.0))
        return c.Fail(NK_E_FAIL, L"The pixel aspect ratio is 0.5 to 3.0.");
    if (fieldOrder < -1 || fieldOrder > 4)
        return c.Fail(NK_E_FAIL, L"The field order is -1 to 4.");
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    int32_t index = PreviewCtx(s.project);
    int32_t pixelType = 0;
    tVIDEOFORMATDESC timing = {};
    SIZE size = {};
    // The current format is read first because the script supplies only part of it: the pixel type
    // and the timing members not set below go back as they were.
    VideoCtx_GetFormat(s.project, index, &pixelType, &timing, &size);
    size.cx = width;
    size.cy = height;
    timing.nCode = fieldOrder;
    timing.dPixelAspect = aspect;
    // The rate is written into the timing block and also passed as a separate argument; the two
    // have to agree.
    timing.dFrameRate = rate;
    SCRIPT_CHECK(VideoCtx_SetFormat(s.project, index, pixelType, &timing, &size, rate));
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetVideoQuality(CDispatchObject*, tDISPCALL& c)
{
    int32_t which = 0;
    SCRIPT_CHECK(c.Int32(0, &which));
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // Quality 1 belongs to the project's video settings, while 2 is a global preference shared by
    // all projects. Both need an open project here, because the scope is checked before the
    // choice.
    if (which == 1)
        return c.ReturnInt32(VideoCtx_GetQuality(s.project, PreviewCtx(s.project), 1));
    if (which == 2)
        return c.ReturnInt32((int32_t)g_Prefs.videoPreviewQuality);
    return c.Fail(NK_E_FAIL, L"Quality 1 (full resolution) or 2 (preview).");
}

HRESULT SetVideoQuality(CDispatchObject* self, tDISPCALL& c)
{
    int32_t which = 0, quality = 0;
    SCRIPT_CHECK(c.Int32(0, &which));
    SCRIPT_CHECK(c.Int32(1, &quality));
    if (which != 1 && which != 2)
        return c.Fail(NK_E_FAIL, L"Quality 1 (full resolution) or 2 (preview).");
    // The preview quality picks a row of the scale table: out-of-range values would read past it.
    if (which == 2 && (quality < 1 || quality > 4))
        return c.Fail(NK_E_FAIL, L"The preview quality is 1 to 4.");
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    int32_t index = PreviewCtx(s.project);
    if (which == 1) {
        SCRIPT_CHECK(VideoCtx_SetQuality(s.project, index, quality, 1));
    } else {
        // The preview quality is kept in two places: the global preference, which GetVideoQuality
        // reads back, and the project's preview scale, which is derived from it by the next call.
        // Changing one alone would leave them out of step.
        g_Prefs.videoPreviewQuality = (uint32_t)quality;
        SCRIPT_CHECK(VideoCtx_SetPreviewScale(s.project, index, nullptr, quality, 1));
    }
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

// Mode 1 shows the preview at the project's size, 2 fits it to the window (the preference keeps the
// inverse: 1 fits).
HRESULT SetPreviewSizeMode(CDispatchObject* self, tDISPCALL& c)
{
    int32_t mode = 0;
    SCRIPT_CHECK(c.Int32(0, &mode));
    // No scope is opened in this handler, as the mode is a preference and not part of the project;
    // it works without an open project.
    if (mode != 1 && mode != 2)
        return c.Fail(NK_E_FAIL, L"Preview size mode 1 (project size) or 2 (fit to the window).");
    // The preference is written before the hook runs, so a relayout that reads it finds the new
    // mode. The hook is optional, and without one the setting is still stored.
    g_Prefs.previewProjectSize = mode != 1 ? 1 : 0;
    if (const auto relayout = ScriptHost_GetHooks()->pfnPreviewRelayout)
        relayout();
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetMotionBlurType(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    int32_t o1 = 0, o3 = 0;
    double o2 = 0;
    // The three render options are read by one call; the motion blur type is the third, and the
    // other two are only needed when writing.
    SCRIPT_CHECK(VideoCtx_GetRenderOptions(s.project, PreviewCtx(s.project), &o1, &o2, &o3));
    return c.ReturnInt32(o3);
}

HRESULT SetMotionBlurType(CDispatchObject* self, tDISPCALL& c)
{
    int32_t type = 0;
    SCRIPT_CHECK(c.Int32(0, &type));
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    int32_t index = PreviewCtx(s.project);
    int32_t o1 = 0, o3 = 0;
    double o2 = 0;
    SCRIPT_CHECK(VideoCtx_GetRenderOptions(s.project, index, &o1, &o2, &o3));
    // Setting the type already in force succeeds without a write or a note, so it doesn't count as
    // a change.
    if (o3 == type)
        return S_OK;
    // The first two options go back exactly as read. Passing the zero defaults instead would reset
    // them along with the new blur type.
    SCRIPT_CHECK(VideoCtx_SetRenderOptions(s.project, index, o1, o2, type));
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetDeinterlaceMethod(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    return c.ReturnInt32(VideoCtx_GetDeinterlaceMethod(s.project, PreviewCtx(s.project)));
}

HRESULT SetDeinterlaceMethod(CDispatchObject* self, tDISPCALL& c)
{
    int32_t method = 0;
    SCRIPT_CHECK(c.Int32(0, &method));
    if (method < 0 || method > 2)
        return c.Fail(NK_E_FAIL, L"The deinterlace method is 0 (none), 1 (blend) or 2 (interpolate).");
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    SCRIPT_CHECK(VideoCtx_SetDeinterlaceMethod(s.project, PreviewCtx(s.project), method));
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

// ---- 60-73: folders and audio ----

HRESULT GetPrerenderFolder(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    return c.ReturnText(Project_GetPrerenderFolder(s.project));
}

HRESULT SetPrerenderFolder(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring text;
    SCRIPT_CHECK(c.Text(0, &text));
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // A path that is too long is cut to PROJECT_PATH_MAX - 1 characters. wcsncpy writes no
    // terminator when the text fills the count, so the next line sets it. Empty text clears the
    // folder, unlike in SetRecordFolder.
    wcsncpy(s.project->szPrerenderFolder, text.c_str(), PROJECT_PATH_MAX - 1);
    s.project->szPrerenderFolder[PROJECT_PATH_MAX - 1] = 0;
    // The folder is written straight into the project, so the change has to be recorded by hand:
    // once in the project's change count and once in the pending application changes.
    Project_BumpChangeCount(s.project, 1);
    App_OrChanges(&g_PendingChanges, SCRIPTCHG_PRERENDER);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetAudioFormat(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    tAUDIOPROPS props = {};
    SCRIPT_CHECK(BusModel_CopyProps(s.project, &props));
    auto* r = new CDispatchRecord(self->Owner());
    r->AddInt32(L"SampleRate", (int32_t)props.dwSampleRate);
    r->AddInt32(L"BitDepth", (int32_t)props.dwBitsPerSample);
    return c.ReturnObject(r);
}

HRESULT SetAudioFormat(CDispatchObject* self, tDISPCALL& c)
{
    int32_t rate = 0, bits = 0;
    SCRIPT_CHECK(c.Int32(0, &rate));
    SCRIPT_CHECK(c.Int32(1, &bits));
    if (rate < 2000 || rate > 96000 || (bits != 8 && bits != 16 && bits != 24))
        return c.Fail(NK_E_FAIL, L"The sample rate is 2,000 to 96,000 Hz and the bit depth 8, 16 or 24.");
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    tAUDIOPROPS props = {};
    // The properties are applied as a whole block, so the current ones are copied first and only
    // the rate and depth replaced. Starting from the zeroed block would wipe the other audio
    // settings.
    SCRIPT_CHECK(BusModel_CopyProps(s.project, &props));
    props.dwSampleRate = (uint32_t)rate;
    props.dwBitsPerSample = (uint32_t)bits;
    SCRIPT_CHECK(BusModel_ApplyProps(s.project, &props));
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetMasterMode(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    return c.ReturnInt32(BusModel_GetMasterMode(s.project));
}

HRESULT SetMasterMode(CDispatchObject* self, tDISPCALL& c)
{
    int32_t mode = 0;
    SCRIPT_CHECK(c.Int32(0, &mode));
    if (mode != 1 && mode != 2)
        return c.Fail(NK_E_FAIL, L"The master mode is 1 (stereo) or 2 (5.1 surround).");
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // The channel count follows from the mode: stereo has 2 channels, and 5.1 surround has 6, five
    // full-range and one LFE.
    SCRIPT_CHECK(BusModel_SetMasterMode(s.project, mode, mode == 1 ? 2 : 6));
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetResampleQuality(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    return c.ReturnInt32(Project_GetResampleQuality(s.project));
}

HRESULT SetResampleQuality(CDispatchObject* self, tDISPCALL& c)
{
    int32_t quality = 0;
    SCRIPT_CHECK(c.Int32(0, &quality));
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    SCRIPT_CHECK(Project_SetResampleQuality(s.project, quality));
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

// The three LFE values of the Audio page: on/off, cutoff, filter quality.
template <int32_t tLOWPASSSETTINGS::*Field>
HRESULT GetLowPass(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // Field is a member pointer fixed at compile time, so each table row that names this template
    // gets its own handler reading one member of the settings.
    int32_t v = Project_GetLowPassSettings(s.project)->*Field;
    // The on/off member is an integer in the model but a Boolean to the script; a nonzero value
    // reads as true. Cutoff and quality are returned as numbers.
    if (Field == &tLOWPASSSETTINGS::bEnabled)
        return c.ReturnBool(v != 0);
    return c.ReturnInt32(v);
}

template <int32_t tLOWPASSSETTINGS::*Field>
HRESULT SetLowPass(CDispatchObject* self, tDISPCALL& c)
{
    int32_t v = 0;
    // The argument is read as a Boolean only for the on/off member, and stored as exactly 1 or 0.
    if (Field == &tLOWPASSSETTINGS::bEnabled) {
        bool on = false;
        SCRIPT_CHECK(c.Bool(0, &on));
        v = on ? 1 : 0;
    } else {
        SCRIPT_CHECK(c.Int32(0, &v));
    }
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // The accessor returns a pointer to the project's own settings, so this assignment is the
    // whole change; there is no separate apply step.
    Project_GetLowPassSettings(s.project)->*Field = v;
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

// ---- 74-87: time format and conversions ----

HRESULT GetTimeFormat(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    const tTIMEFORMAT* f = Project_GetTimeFormat(s.project);
    auto* r = new CDispatchRecord(self->Owner());
    r->AddInt32(L"Kind", f->nKind);
    r->AddInt64(L"Offset", f->nOffset);
    r->AddDouble(L"Tempo", f->dTempo);
    // The time signature packs two numbers in 32 bits, beats per measure in the upper 16 and the
    // beat value in the lower 16. 6/8 is stored as 0x00060008 and comes out as 6 and 8.
    r->AddInt32(L"BeatsPerMeasure", (int32_t)(f->nTimeSignature >> 16));
    r->AddInt32(L"BeatValue", (int32_t)(f->nTimeSignature & 0xFFFF));
    return c.ReturnObject(r);
}

HRESULT SetTimeFormat(CDispatchObject* self, tDISPCALL& c)
{
    // These are the values for arguments left out: offset 0, tempo 120 and 4/4. A script that
    // passes only a kind therefore resets the others to these and doesn't keep the project's
    // current ones.
    int32_t kind = 0, beats = 4, beatValue = 4;
    int64_t offset = 0;
    double tempo = 120.0;
    SCRIPT_CHECK(c.Int32(0, &kind));
    SCRIPT_CHECK(c.Int64(1, &offset, 0));
    if (c.Has(2))
        SCRIPT_CHECK(c.Double(2, &tempo));
    SCRIPT_CHECK(c.Int32(3, &beats, 4));
    SCRIPT_CHECK(c.Int32(4, &beatValue, 4));
    if (!(tempo >= 1.0 && tempo <= 240.0) || beats < 1 || beats > 64)
        return c.Fail(NK_E_FAIL, L"The tempo is 1 to 240 and the beats per measure 1 to 64.");
    // The -1 that the conversions take for "current" isn't accepted here, because the kind is
    // stored in the project and must be a real one.
    if (kind < 0 || kind >= TIMEFMT_COUNT)
        return c.Fail(NK_E_FAIL, L"No such time format.");
    // The beat value divides in the measure arithmetic: zero would divide by zero.
    if (beatValue < 1 || beatValue > 0xFFFF)
        return c.Fail(NK_E_FAIL, L"The beat value is 1 or more.");
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // The edits are made on a copy, which replaces the project's format in one assignment. Members
    // not set here, such as the frame rate of a kind that fixes none, carry over.
    tTIMEFORMAT f = *Project_GetTimeFormat(s.project);
    ApplyTimeKind(&f, kind);
    f.nOffset = offset;
    f.dTempo = tempo;
    // The inverse of the unpacking in GetTimeFormat: 3/4 becomes 0x00030004. The limits checked
    // above, 64 beats and a beat value of 0xFFFF, keep each number inside its own half.
    f.nTimeSignature = ((uint32_t)beats << 16) | (uint32_t)(beatValue & 0xFFFF);
    *Project_GetTimeFormat(s.project) = f;
    App_OrChanges(&g_PendingChanges, SCRIPTCHG_TIMEFORMAT);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT TimeToText(CDispatchObject*, tDISPCALL& c)
{
    int64_t time = 0;
    int32_t kind = -1;
    SCRIPT_CHECK(c.Int64(0, &time));
    SCRIPT_CHECK(c.Int32(1, &kind, -1));
    if (!TimeKindOk(kind))
        return c.Fail(NK_E_FAIL, L"No such time format.");
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // Working on a copy lets a script ask for text in another format without changing the
    // project's. With kind -1 the copy is used as it is, including its frame rate.
    tTIMEFORMAT f = *Project_GetTimeFormat(s.project);
    if (kind != -1)
        ApplyTimeKind(&f, kind);
    wchar_t text[NKTIME_MAXCHARS] = {};
    NkNanoTimeToTextN(text, NKTIME_MAXCHARS, &f, time, NKTIME_DURATION);
    return c.ReturnText(text);
}

HRESULT TextToTime(CDispatchObject*, tDISPCALL& c)
{
    std::wstring text;
    int32_t kind = -1;
    SCRIPT_CHECK(c.Text(0, &text));
    SCRIPT_CHECK(c.Int32(1, &kind, -1));
    if (!TimeKindOk(kind))
        return c.Fail(NK_E_FAIL, L"No such time format.");
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // As in TimeToText, a kind given by the script applies to this one conversion only, so text
    // written with a kind should be read back with the same kind.
    tTIMEFORMAT f = *Project_GetTimeFormat(s.project);
    if (kind != -1)
        ApplyTimeKind(&f, kind);
    int64_t time = 0;
    const wchar_t* end = nullptr;
    NkTextToNanoTimeTokenEx(text.c_str(), &f, 0, NKTIME_DURATION, &time, &end);
    return c.ReturnInt64(time);
}

HRESULT TimeToFrames(CDispatchObject*, tDISPCALL& c)
{
    int64_t time = 0;
    SCRIPT_CHECK(c.Int64(0, &time));
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    double r = ProjectFrameRate(s.project);
    // Times are in units of 100 nanoseconds, so 0.0000001 turns them into seconds. The small
    // addition makes up for times rounded down: at 30000/1001, frame 2 is stored as 667333, which
    // gives 1.999999 frames and would be cut to 1. Half a unit at 100 frames per second is
    // 0.000005 of a frame, still below the 0.00001 added.
    return c.ReturnInt64((int64_t)(r * ((double)time * 0.0000001) + 0.00001));
}

HRESULT FramesToTime(CDispatchObject*, tDISPCALL& c)
{
    int64_t frames = 0;
    SCRIPT_CHECK(c.Int64(0, &frames));
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    double r = ProjectFrameRate(s.project);
    // The half makes the cast below round to the nearest unit: 2 frames at 30000/1001 are
    // 667333.33 units and give 667333, and 1 frame is 333666.67 and gives 333667.
    double time = (double)frames / r * 10000000.0 + 0.5;
    // Converting a double outside the 64-bit range to an integer is undefined in C++, so the test
    // must come before the cast. The limit sits a little under the largest int64_t, about
    // 9.223e18.
    if (!(time >= -9.2e18 && time <= 9.2e18))
        return c.Fail(NK_E_FAIL, L"The frame count is beyond the timeline.");
    return c.ReturnInt64((int64_t)time);
}

// ---- 76-83: summary, disc, record folder ----

HRESULT GetSummaryItem(CDispatchObject*, tDISPCALL& c)
{
    uint32_t item = 0;
    SCRIPT_CHECK(c.UInt32(0, &item));
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // Summary texts are returned with the long text limit, where the other text getters here use
    // the default one.
    return c.ReturnText(Summary_GetItem(Project_GetSummary(s.project), item), DISPTEXT_LONGMAX);
}

HRESULT SetSummaryItem(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t item = 0;
    std::wstring text;
    SCRIPT_CHECK(c.UInt32(0, &item));
    // With the text left out, the string stays empty and the item is set to empty text. Text that
    // is given is read with a limit of 1023.
    if (c.Has(1))
        SCRIPT_CHECK(c.Text(1, &text, 1023));
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    SCRIPT_CHECK(Summary_SetItem(Project_GetSummary(s.project), item, text.c_str()));
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetDiscCatalogNumber(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    return c.ReturnText(Project_GetCdDiscRecord(s.project)->szText);
}

HRESULT SetDiscCatalogNumber(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring text;
    SCRIPT_CHECK(c.Text(0, &text));
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    tCDDISCRECORD* disc = Project_GetCdDiscRecord(s.project);
    // At most 259 characters are copied and the terminator goes in the 260th place, so a longer
    // text is cut. Shrinking szText would mean changing both numbers.
    wcsncpy(disc->szText, text.c_str(), 259);
    disc->szText[259] = 0;
    Model_OrChanges(s.project, SCRIPTPRJCHG_DISC);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetFirstTrackNumber(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    return c.ReturnInt32(Project_GetCdDiscRecord(s.project)->nFirstTrack);
}

HRESULT SetFirstTrackNumber(CDispatchObject* self, tDISPCALL& c)
{
    int32_t number = 0;
    SCRIPT_CHECK(c.Int32(0, &number));
    // Track numbers on an audio CD have two digits and run from 1 to 99.
    if (number < 1 || number > 99)
        return c.Fail(NK_E_FAIL, L"The first track number is 1 to 99.");
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    Project_GetCdDiscRecord(s.project)->nFirstTrack = number;
    Model_OrChanges(s.project, SCRIPTPRJCHG_DISC);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetRecordFolder(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    return c.ReturnText(s.project->szRecordFolder);
}

HRESULT SetRecordFolder(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring text;
    SCRIPT_CHECK(c.Text(0, &text));
    // Empty text is accepted but changes nothing, so the record folder can't be cleared this way.
    // The test comes before the scope, so this succeeds even without an open project.
    if (text.empty())
        return S_OK;
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    wcsncpy(s.project->szRecordFolder, text.c_str(), PROJECT_PATH_MAX - 1);
    s.project->szRecordFolder[PROJECT_PATH_MAX - 1] = 0;
    // This call records the change, in place of the change count and pending flag used for the
    // prerender folder.
    SCRIPT_CHECK(Project_SetRecordFolderChanged(s.project));
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

// Opens a gap of length at position on every track (a negative position asks at the cursor).
HRESULT InsertTime(CDispatchObject* self, tDISPCALL& c)
{
    int64_t position = 0, length = 0;
    SCRIPT_CHECK(c.Int64(0, &position));
    SCRIPT_CHECK(c.Int64(1, &length, -1));
    const tSCRIPTHOOKS* hooks = ScriptHost_GetHooks();
    // Either hook may be unset, so both pointers are tested before pfnHasTimeline is called; the
    // order of the terms matters.
    if (!hooks->pfnInsertTime || !hooks->pfnHasTimeline || !hooks->pfnHasTimeline())
        return c.Fail(NK_E_FAIL, L"There is no main timeline.");
    // A negative position skips these checks, since the place is then asked for. With a position
    // given, the length is required: left out it is -1 and fails. Position and length are each
    // checked before their sum, so only two valid times are added.
    if (position >= 0 && (length < 0 || !Event_IsValidTime(position) || !Event_IsValidTime(length) ||
                          !Event_IsValidTime(position + length)))
        return ScriptApp_OutOfRange(c, L"The time to insert");
    ScriptScope_FlushLength();
    const NKRESULT hr = hooks->pfnInsertTime(position, length);
    if (NK_FAILED(hr))
        return c.Fail(hr, L"The time could not be inserted.");
    // Only NK_S_OK counts as an insertion. Any other success code returns to the script without an
    // error and without a note.
    if (hr == NK_S_OK)
        SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    return c.ReturnEmpty();
}

HRESULT RemoveUnusedMedia(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    SCRIPT_CHECK(MediaPool_RemoveUnused(Project_GetMediaPool(s.project)));
    // The pool flag is raised only after the removal succeeded; a failure leaves the handler on
    // the line above.
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

}  // namespace

// Each row ties a script name to its number and handler, and a row of nulls marks the end. The
// numbers rise but have gaps (48 to 50, 89 and 90), so a row's place in the array can't stand in
// for its number. The six LFE rows are instances of two templates, one member each.
const tDISPMEMBER ScriptApp_ProjectMembers[] = {
    {L"GetProjectLength", 40, GetProjectLength, nullptr},
    {L"IsProjectModified", 41, IsProjectModified, nullptr},
    {L"GetProjectPath", 42, GetProjectPath, nullptr},
    {L"GetTrackCount", 43, GetTrackCount, nullptr},
    {L"GetTrackId", 44, GetTrackId, nullptr},
    {L"AddTrack", 45, AddTrack, nullptr},
    {L"DeleteTrack", 46, DeleteTrack, nullptr},
    {L"GetBusCount", 47, GetBusCount, nullptr},
    {L"GetVideoFormat", 51, GetVideoFormat, nullptr},
    {L"SetVideoFormat", 52, SetVideoFormat, nullptr},
    {L"GetVideoQuality", 53, GetVideoQuality, nullptr},
    {L"SetVideoQuality", 54, SetVideoQuality, nullptr},
    {L"SetPreviewSizeMode", 55, SetPreviewSizeMode, nullptr},
    {L"GetMotionBlurType", 56, GetMotionBlurType, nullptr},
    {L"SetMotionBlurType", 57, SetMotionBlurType, nullptr},
    {L"GetDeinterlaceMethod", 58, GetDeinterlaceMethod, nullptr},
    {L"SetDeinterlaceMethod", 59, SetDeinterlaceMethod, nullptr},
    {L"GetPrerenderFolder", 60, GetPrerenderFolder, nullptr},
    {L"SetPrerenderFolder", 61, SetPrerenderFolder, nullptr},
    {L"GetAudioFormat", 62, GetAudioFormat, nullptr},
    {L"SetAudioFormat", 63, SetAudioFormat, nullptr},
    {L"GetMasterMode", 64, GetMasterMode, nullptr},
    {L"SetMasterMode", 65, SetMasterMode, nullptr},
    {L"GetResampleQuality", 66, GetResampleQuality, nullptr},
    {L"SetResampleQuality", 67, SetResampleQuality, nullptr},
    {L"GetLfeLowPassOn", 68, GetLowPass<&tLOWPASSSETTINGS::bEnabled>, nullptr},
    {L"SetLfeLowPassOn", 69, SetLowPass<&tLOWPASSSETTINGS::bEnabled>, nullptr},
    {L"GetLfeCutoff", 70, GetLowPass<&tLOWPASSSETTINGS::nCutoffHz>, nullptr},
    {L"SetLfeCutoff", 71, SetLowPass<&tLOWPASSSETTINGS::nCutoffHz>, nullptr},
    {L"GetLfeFilterQuality", 72, GetLowPass<&tLOWPASSSETTINGS::nOrder>, nullptr},
    {L"SetLfeFilterQuality", 73, SetLowPass<&tLOWPASSSETTINGS::nOrder>, nullptr},
    {L"GetTimeFormat", 74, GetTimeFormat, nullptr},
    {L"SetTimeFormat", 75, SetTimeFormat, nullptr},
    {L"GetSummaryItem", 76, GetSummaryItem, nullptr},
    {L"SetSummaryItem", 77, SetSummaryItem, nullptr},
    {L"GetDiscCatalogNumber", 78, GetDiscCatalogNumber, nullptr},
    {L"SetDiscCatalogNumber", 79, SetDiscCatalogNumber, nullptr},
    {L"GetFirstTrackNumber", 80, GetFirstTrackNumber, nullptr},
    {L"SetFirstTrackNumber", 81, SetFirstTrackNumber, nullptr},
    {L"GetRecordFolder", 82, GetRecordFolder, nullptr},
    {L"SetRecordFolder", 83, SetRecordFolder, nullptr},
    {L"TimeToText", 84, TimeToText, nullptr},
    {L"TextToTime", 85, TextToTime, nullptr},
    {L"TimeToFrames", 86, TimeToFrames, nullptr},
    {L"FramesToTime", 87, FramesToTime, nullptr},
    {L"InsertTime", 88, InsertTime, nullptr},
    {L"RemoveUnusedMedia", 91, RemoveUnusedMedia, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
