// The new-project record: the defaults of the preferences, the sheet's callbacks that edit it, and
// its settings put into a new project.
#include "persist/new_project.h"

#include <wchar.h>

#include <algorithm>
#include <cstring>

#include "include/prefs.h"
#include "model/bus_model.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/project_summary.h"
#include "model/video_ctx.h"
#include "persist/project_props_internal.h"
#include "resources/persist_res.h"

namespace {

// Paired by position with the texts in NewProjectProps_InitDefaults, so both lists must keep the
// same order and length: the first id takes the engineer, the last the comments.
const uint32_t kSummaryIds[] = {SUMMARY_ID('I', 'E', 'N', 'G'), SUMMARY_ID('I', 'N', 'A', 'M'),
                                SUMMARY_ID('I', 'A', 'R', 'T'), SUMMARY_ID('I', 'C', 'O', 'P'),
                                SUMMARY_ID('I', 'C', 'M', 'T')};

// Target first, source second. The target must hold at least 260 characters, and neither pointer
// may be null.
void CopyText(wchar_t* to, const wchar_t* from)
{
    wcsncpy(to, from, 259);
    // wcsncpy leaves no terminator when the source has 259 characters or more. A text of 300 is
    // cut to 259, and the zero goes in the last place, index 259.
    to[259] = 0;
}

} // namespace

NKRESULT NewProjectProps_InitDefaults(tNEWPROJECTPROPS* r)
{
    const tPREFS& d = g_Prefs;
    // The old summary is freed before the record is cleared, since clearing first would lose what
    // it holds. The record must therefore be initialized already, not raw memory.
    NewProjectProps_Free(r);
    *r = tNEWPROJECTPROPS{};
    BusModel_InitProps(&r->audio);
    const wchar_t* summary[] = {d.summaryEngineer, d.summaryTitle, d.summaryArtist, d.summaryCopyright,
                                d.summaryComments};
    for (int i = 0; i < 5; ++i)
        Summary_SetItem(&r->summary, kSummaryIds[i], summary[i]);
    // Stored as the preference has it; the range 0 to 2 is enforced later, on loading the sheet
    // and on filling the project.
    r->nResampleQuality = d.resampleQuality;
    tTIMEFORMAT& tf = r->timeFormat;
    tf.nKind = static_cast<int32_t>(d.defaultTimeFormat);
    tf.nSampleRate = static_cast<int32_t>(d.defaultSampleRate);
    tf.dFrameRate = d.defaultFrameRate;
    tf.dTempo = d.defaultTempo;
    tf.nOffset = d.defaultRulerOffset;
    tf.nTimeSignature = d.defaultTimeSignature;
    CopyText(r->szRecordFolder, d.recordPath);
    // The folder came from the preferences and was not picked by the user, so it starts
    // unconfirmed.
    r->bRecordFolderConfirmed = 0;
    CopyText(r->szPrerenderFolder, d.prerenderFolder);
    tPROJVIDEOBLOCK& v = r->video;
    v.nTemplate = 0;
    v.nWidth = d.defVidRenderWidth;
    v.nHeight = d.defVidRenderHeight;
    v.nFieldOrder = std::clamp(d.videoFieldOrder, 0, 2);
    v.dPixelAspect = d.videoPixelAspect;
    v.nQuality = d.videoRenderQuality;
    v.nOption1 = d.videoRenderOption1;
    v.dOption2 = d.videoRenderOption2;
    v.nMotionBlur = d.videoMotionBlurType;
    // The same preference as the ruler's frame rate above, so the two agree until the sheet
    // changes one of them.
    v.dFrameRate = d.defaultFrameRate;
    v.dExtra = d.videoFormatExtra;
    v.background = Model_ColorFromPrefs(d.videoBackground);
    v.nPixelType = d.videoPixelType;
    // The method stored as a default is the one new projects start with.
    v.nDeinterlace = d.videoDeinterlace;
    r->bLowPass = d.lowPassEnable ? 1 : 0;
    r->nCutoffHz = d.lowPassCutoff;
    r->nLowPassQuality = d.lowPassOrder;
    r->nFirstTrack = 1;
    return NK_S_OK;
}

void NewProjectProps_Free(tNEWPROJECTPROPS* r)
{
    Summary_Free(&r->summary);
}

int NewProjectProps_LoadIntoSheet(void* target, tPROJPROPSHEET* s)
{
    auto* r = static_cast<tNEWPROJECTPROPS*>(target);
    // Assumes a cancel until NewProjectProps_ApplyFromSheet clears it, so a sheet closed without
    // applying leaves the record marked as cancelled.
    r->bCancelled = 1;
    s->pProject = nullptr;
    // CopySummary takes the source first, the reverse of CopyText.
    propsheet::CopySummary(&r->summary, &s->summary);
    s->audio = r->audio;
    s->audioOpen = r->audio;
    s->bLowPass = r->bLowPass;
    s->nCutoffHz = ProjectAudio_ClampCutoff(r->nCutoffHz);
    // Out-of-range values go to the nearest end: 7 becomes 2 and -1 becomes 0. The record keeps
    // its own value until the audio settings are applied.
    s->nLowPassQuality = std::clamp(r->nLowPassQuality, 0, 2);
    s->nResampleQuality = std::clamp(r->nResampleQuality, 0, 2);
    s->ruler = r->timeFormat;
    CopyText(s->szRecordFolder, r->szRecordFolder);
    s->bRecordFolderConfirmed = r->bRecordFolderConfirmed;
    CopyText(s->szPrerenderFolder, r->szPrerenderFolder);
    s->bVideoSwitch = r->bVideoSwitch;
    s->dVideoSwitchValue = r->dVideoSwitchValue;
    s->video = r->video;
    s->nFirstTrack = r->nFirstTrack;
    CopyText(s->szCdCode, r->szCdCode);
    Model_LoadString(IDS_PP_NEWCAPTION, s->szCaption, 32);
    s->bNewProject = 1;
    return 1;
}

int NewProjectProps_ApplyFromSheet(tPROJPROPSHEET* s)
{
    auto* r = static_cast<tNEWPROJECTPROPS*>(s->pTarget);
    r->bCancelled = 0;
    // Taken before the blocks below, because each of them clears its own flag and the result could
    // not be told afterwards.
    const bool any = s->bAudioApplied || s->bVideoApplied || s->bRulerApplied || s->bSummaryApplied || s->bCdApplied;
    // The flag is cleared as it is used, so a second apply with no new edits finds nothing to do
    // and returns 0.
    if (s->bAudioApplied) {
        s->bAudioApplied = 0;
        // Nonzero means the two differ; equal properties are left as they are.
        if (ProjectAudio_CompareProps(&s->audio, &r->audio) != 0)
            r->audio = s->audio;
        r->nResampleQuality = s->nResampleQuality;
        r->bLowPass = s->bLowPass;
        r->nCutoffHz = s->nCutoffHz;
        r->nLowPassQuality = s->nLowPassQuality;
        // An unchanged folder keeps its former confirmed state. The comparison is case-sensitive,
        // so a change of case alone counts as a new choice.
        if (wcscmp(s->szRecordFolder, r->szRecordFolder) != 0) {
            // A folder chosen here is confirmed: arming a track does not ask for it again.
            CopyText(r->szRecordFolder, s->szRecordFolder);
            r->bRecordFolderConfirmed = 1;
        }
        // The ruler counts samples at the project's rate.
        s->ruler.nSampleRate = static_cast<int32_t>(s->audio.dwSampleRate);
        r->timeFormat.nSampleRate = s->ruler.nSampleRate;
    }
    if (s->bVideoApplied) {
        s->bVideoApplied = 0;
        r->bVideoSwitch = s->bVideoSwitch;
        r->dVideoSwitchValue = s->dVideoSwitchValue;
        r->video = s->video;
        CopyText(r->szPrerenderFolder, s->szPrerenderFolder);
    }
    // Comes after the audio block, which has put the new rate into the sheet's ruler. With audio
    // going from 44100 to 48000, this whole copy carries 48000 and does not bring the old rate
    // back.
    if (s->bRulerApplied) {
        s->bRulerApplied = 0;
        r->timeFormat = s->ruler;
    }
    if (s->bSummaryApplied) {
        s->bSummaryApplied = 0;
        propsheet::CopySummary(&s->summary, &r->summary);
    }
    if (s->bCdApplied) {
        s->bCdApplied = 0;
        CopyText(r->szCdCode, s->szCdCode);
        r->nFirstTrack = s->nFirstTrack;
    }
    // Nothing was applied, so the sheet's dirty and applied marks stay as they were.
    if (!any)
        return 0;
    s->bDirty = 0;
    s->bSomethingApplied = 1;
    return 1;
}

void NewProjectProps_ApplyToProject(const tNEWPROJECTPROPS* r, tPROJECT* p)
{
    {
        // The inner braces release this lock before SetPreviewVideo is called; the summary step
        // below takes it again for itself.
        CProjectLock lock(p, 1);
        BusModel_CopyStoredProps(&p->audio, &r->audio);
        // Set after the audio copy, so that the clamped value is the one that stays.
        p->audio.nResampleQuality = std::clamp(r->nResampleQuality, 0, 2);
        // The whole ruler is copied first because its frame rate is replaced next: a ruler at 25
        // with video at 30 gives a project ruler at 30.
        p->timeFormat = r->timeFormat;
        // The ruler's frames are the video's.
        p->timeFormat.dFrameRate = r->video.dFrameRate;
        CopyText(p->szRecordFolder, r->szRecordFolder);
        // The flag is set or cleared explicitly, so the project's earlier state does not survive.
        if (r->bRecordFolderConfirmed)
            p->dwFlags |= PRJF_RECORDFOLDERCHANGED;
        else
            p->dwFlags &= ~PRJF_RECORDFOLDERCHANGED;
        p->lowPass.bEnabled = r->bLowPass;
        p->lowPass.nCutoffHz = r->nCutoffHz;
        p->lowPass.nOrder = r->nLowPassQuality;
        CopyText(p->szPrerenderFolder, r->szPrerenderFolder);
        CopyText(p->cdDisc.szText, r->szCdCode);
        // A number outside 1 to 99 falls back to 1, not to the nearest end: both 0 and 100 give 1.
        p->cdDisc.nFirstTrack = r->nFirstTrack >= 1 && r->nFirstTrack <= 99 ? r->nFirstTrack : 1;
        p->bVideoSwitch = r->bVideoSwitch;
        p->dFrameRate2 = r->dVideoSwitchValue;
    }
    propsheet::SetPreviewVideo(p, r->video);
    // A summary that already matches is not rewritten, and no lock is taken to copy it.
    if (!propsheet::SameSummary(&r->summary, Project_GetSummary(p))) {
        CProjectLock lock(p, 1);
        propsheet::CopySummary(&r->summary, Project_GetSummary(p));
    }
}
