// Subclips of a project's media, and the reversed media that reversed events play.
#include "model/project_media.h"

#include "include/project.h"
#include "include/take.h"
#include "media/media.h"
#include "model/event.h"
#include "model/event_motion.h"
#include "model/media_bin.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/pancrop.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "nkerror.h"
#include "persist/undo_buffer.h"
#include "resources/media_res.h"

#include <algorithm>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Visitor for MediaPool_ForEachSubclip; data points to an int64_t with the highest serial so far.
// It only ever raises that value, so the order of the visits does not matter. A path that does not
// parse as a subclip is passed over.
int RaiseSerial(tMEDIA* media, void* data)
{
    tMETADESC desc;
    if (MetaPath_Parse(media->szPath, &desc) == NK_S_OK && desc.nKind == METAKIND_SUBCLIP) {
        int64_t* highest = static_cast<int64_t*>(data);
        if (desc.nId > *highest)
            *highest = desc.nId;
    }
    return 0;
}

// Subclips that the reversed media is matched against may differ by this much from the range.
constexpr int64_t kSubclipTolerance = 100;

} // namespace

// Serials are one above the highest in use, so gaps are not filled: with 1, 2 and 5 present the
// answer is 6. Without subclips, or with a null argument, it is 1.
int64_t Project_NextSubclipSerial(const wchar_t* parentPath, const tMEDIAPOOL* pool)
{
    int64_t highest = 0;
    if (parentPath && pool)
        MediaPool_ForEachSubclip(pool, parentPath, RaiseSerial, &highest);
    return highest + 1;
}

// A subclip is nothing but a path that encodes parent, range, direction and serial. This builds
// that path and lets MediaPool_FindOrOpen turn it into a media record, whose result code is passed
// on.
NKRESULT Project_CreateSubclip(tPROJECT* project, const wchar_t* parentPath, int64_t start, int64_t length,
                               int32_t reversed, const wchar_t* name, tMEDIA** out, int recordUndo)
{
    // Cleared before the arguments are checked, so that every failure below leaves the caller with
    // null and not with a stale pointer.
    if (out)
        *out = nullptr;
    if (!project || !parentPath || !out)
        return NK_E_INVALIDARG;
    // The parent path goes into the payload in braces, and comes back out of it whole.
    size_t parentLength = std::wcslen(parentPath);
    // The 2 is for the braces, and >= keeps room for the terminator: a parent of 10 characters
    // needs 12 plus 1, so a payload of 12 characters is refused.
    if (parentLength == 0 || parentLength + 2 >= METADESC_PAYLOAD_CHARS)
        return NK_E_INVALIDARG;
    tMETADESC desc = {};
    desc.nKind = METAKIND_SUBCLIP;
    std::swprintf(desc.szPayload, METADESC_PAYLOAD_CHARS, L"{%ls}", parentPath);
    // The serial becomes part of the path and so tells apart subclips that share parent, range and
    // direction.
    desc.nId = Project_NextSubclipSerial(parentPath, MediaPool_GetAppPool());
    desc.sub.tStart = start;
    desc.sub.tLength = length;
    desc.sub.bReversed = reversed ? 1 : 0;
    wchar_t path[MEDIA_PATH_CHARS];
    if (MetaPath_Format(&desc, MEDIA_PATH_CHARS, path) != NK_S_OK)
        return NK_E_INVALIDARG;
    // Taken only once the path is complete, and held to the end. Callers such as
    // Cmd_ReplaceMediaFile already hold the lock exclusively; it is recursive per thread, so this
    // hold just nests.
    CProjectLock lock(project, 1);
    tMEDIA* media = nullptr;
    int32_t added = 0;
    NKRESULT hr = MediaPool_FindOrOpen(&project->mediaPool, path, &media, 0, &added);
    if (NK_FAILED(hr))
        return hr;
    // A record that was already in the pool needs no undo entry, because this call did not add it.
    if (added && recordUndo)
        (void)EditTx_SaveMedia(project, UNDOSAVE_MEDIAADDED, media);
    if (name && name[0])
        Media_SetDisplayName(media, name, 0);
    *out = media;
    return hr;
}

// Answers in three steps: a reversed subclip gives back its parent, an existing reversed subclip
// over the same range is reused, and only then, if create is set, a new one is made. Null means
// there is none or it could not be made.
tMEDIA* Project_GetReversedMedia(tPROJECT* project, tMEDIA* media, int32_t streamType, int create)
{
    if (!project || !media)
        return nullptr;
    tMEDIAPOOL* pool = &project->mediaPool;
    tMEDIA* parent = nullptr;
    int32_t reversed = 0;
    if (NK_SUCCEEDED(Media_GetSubclipInfo(media, pool, &parent, nullptr, nullptr, &reversed)) && reversed)
        return parent;
    // The range to reverse is as long as the stream of the requested type, so a media without such
    // a stream has no reversed form.
    const tMEDIASTREAM* stream = Media_FindStream(media, streamType);
    if (!stream)
        return nullptr;
    // The reversed media is made over the parent's range, so that is where it is looked for.
    tMEDIA* root = media;
    int64_t start = 0;
    int32_t rootReversed = 0;
    // Turns position 0 of the media into a position in the parent. For a forward subclip that
    // begins at 500 in its parent, start becomes 500 and root the parent; the search and the new
    // subclip both use these.
    Subclip_MapToParent(&root, &start, stream->tLength, &rootReversed);
    tMEDIA* found = nullptr;
    if (MediaPool_FindSubclip(pool, root->szPath, start, stream->tLength, kSubclipTolerance, 1, &found, 1 | 2 | 4) ==
        NK_S_OK)
        return found;
    if (!create)
        return nullptr;
    wchar_t name[MEDIA_PATH_CHARS];
    // The name is a convenience only: on failure it is emptied, and Project_CreateSubclip then
    // sets no display name.
    if (NK_FAILED(Subclip_FormatDefaultName(name, MEDIA_PATH_CHARS, root, 1)))
        name[0] = 0;
    tMEDIA* made = nullptr;
    // The last argument is 0, so no undo entry is written for a media added here.
    if (NK_FAILED(Project_CreateSubclip(project, root->szPath, start, stream->tLength, 1, name, &made, 0)))
        return nullptr;
    return made;
}

namespace {

// Calls visit for every media of the project's pool until it answers a failure.
template <class F>
NKRESULT ForEachPoolMedia(tPROJECT* project, F visit)
{
    if (!project)
        return NK_E_POINTER;
    // Held exclusively for the whole walk. The visitor must not remove the node it is called for,
    // because the next node is reached from it.
    CProjectLock hold(project, 1);
    tMEDIAPOOL* pool = &project->mediaPool;
    // A pool without a tree has no media yet, which is success and not an error.
    if (!pool->bTree)
        return NK_S_OK;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool); n = MediaPoolIter_Next(pool, n)) {
        if (!n->pMedia)
            continue;
        const NKRESULT hr = visit(n->pMedia);
        // Only failures end the walk. Other success codes of a visitor are dropped, and the caller
        // gets NK_S_OK.
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

} // namespace

NKRESULT Project_QueueLoopAnalysis(tPROJECT* project)
{
    return ForEachPoolMedia(project, [](tMEDIA* media) {
        // Media with nothing to queue answer NK_S_OK, so they do not end the walk. A failure to
        // queue does end it, and the media after it stay unqueued.
        if ((media->dwFlags & MEDIAF_OFFLINE) || !Media_NeedsLoopAnalysis(media))
            return NK_S_OK;
        return Media_QueueLoopAnalysis(media);
    });
}

void Project_BuildMissingPeaks(tPROJECT* project)
{
    // Asked first, so that the project is not locked when no peaks are wanted.
    if (!Media_WantsPeaksOnArrival())
        return;
    ForEachPoolMedia(project, [](tMEDIA* media) {
        Media_BuildMissingPeaks(media);
        return NK_S_OK;
    });
}

// ---- removing unused media ----

NKRESULT Project_RemoveUnusedMedia(tPROJECT* project)
{
    if (!project)
        return NK_E_POINTER;
    // One hold spans both passes, so the use counts read while collecting still mean something
    // when the nodes are released.
    CProjectLock hold(project, 1);
    tMEDIAPOOL* pool = &project->mediaPool;
    if (!pool->bTree)
        return NK_S_OK;
    NKRESULT first = NK_S_OK;
    // Subclips first: each holds a use of its parent, which the second pass then finds unused.
    for (int pass = 0; pass < 2; ++pass) {
        // By path: a release may erase more than its own node (a subclip's parent).
        std::vector<std::wstring> unused;
        for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool);
             n = MediaPoolIter_Next(pool, n)) {
            // Pass 0 takes only subclips and pass 1 only the other media.
            const bool subclip = n->pMedia && (n->pMedia->dwFlags & MEDIAF_SUBCLIP);
            // A count of 1 is the pool's own use. A file used by just one subclip stands at 2 in
            // pass 0; releasing the subclip brings it to 1, and pass 1 then collects it.
            if (n->pMedia && n->nUseCount == 1 && subclip == (pass == 0))
                unused.emplace_back(n->pszKey);
        }
        for (const std::wstring& path : unused) {
            tMEDIAPOOLNODE* n = MediaPool_FindNode(pool, path.c_str());
            // Looked up again and checked again, since a release earlier in this loop may have
            // erased the node or changed its count.
            if (!n || n == MediaPool_EndNode(pool) || n->nUseCount != 1)
                continue;
            const NKRESULT hr = MediaPool_ReleaseNode(pool, n, 1, nullptr, 1);
            // One media that cannot be released does not stop the others; the first failure is
            // remembered and returned at the end.
            if (NK_FAILED(hr) && NK_SUCCEEDED(first))
                first = hr;
        }
    }
    return first;
}

// ---- tracks and events that use a media ----

namespace {

struct tMEDIAUSE {
    const tMEDIA* media;
    bool found;
};

// Compares record pointers, not paths. The active take is tested on its own as well, so a match
// does not depend on it being in the take list.
bool EventUses(const tEVENT* e, const tMEDIA* m)
{
    for (int32_t i = 0, n = Event_GetTakeCount(e); i < n; ++i) {
        const tTAKE* t = Event_GetTake(e, i);
        if (t && t->pMedia == m)
            return true;
    }
    return e->pActiveTake && e->pActiveTake->pMedia == m;
}

} // namespace

// Sets flags only: each track with at least one event on the media is marked, and the project
// change is raised once after the loop, or not at all when no track matched.
void Project_MarkTracksUsingMedia(tPROJECT* project, const tMEDIA* media)
{
    if (!project || !media || !project->pTracks)
        return;
    bool any = false;
    for (int32_t i = 0; i < project->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[i];
        for (int32_t k = 0, n = Track_GetEventCount(t); k < n; ++k)
            if (EventUses(Track_GetEvent(t, k), media)) {
                t->dwFlags |= TRKF_CONTENTCHANGED;
                any = true;
                // One event is enough to mark the track, so its other events need no look.
                break;
            }
    }
    if (any)
        Model_OrChanges(project, PRJCHG_TRACKCONTENT);
}

void Project_RefreshChangedMedia(tPROJECT* project)
{
    if (!project || !project->pTracks)
        return;
    CProjectLock lock(project, 1);
    for (int32_t i = 0; i < project->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[i];
        bool changed = false;
        for (int32_t k = 0, n = Track_GetEventCount(t); k < n; ++k) {
            tEVENT* e = Track_GetEvent(t, k);
            // Only the active take counts here, unlike in EventUses: a changed media in an
            // inactive take does not mark the track.
            tMEDIA* m = e->pActiveTake ? e->pActiveTake->pMedia : nullptr;
            if (!m || !(m->dwFlags & MEDIAF_CONTENTCHANGED))
                continue;
            // Set before the video test below, so that audio events and offline media still mark
            // their track although they have no frame to rescale.
            changed = true;
            if (e->nType != TRACKTYPE_VIDEO || (m->dwFlags & MEDIAF_OFFLINE))
                continue;
            // Pan/crop and motion follow the media's new frame.
            const tMEDIASTREAM* s = Take_GetStream(e->pActiveTake, e);
            if (!s || !s->video.pFormat)
                continue;
            const BITMAPINFOHEADER& h = s->video.pFormat->bmiHeader;
            // A negative biHeight marks a top-down bitmap, so the sign is dropped: -1080 gives a
            // height of 1080.
            const SIZE size = {h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight};
            // An unset pixel aspect is taken as square pixels, which keeps a zero out of the
            // rescaling.
            const double aspect = s->video.desc.dPixelAspect > 0 ? s->video.desc.dPixelAspect : 1.0;
            if (e->props.pVideo && e->props.pVideo->pPanCrop)
                PanCrop_RescaleToMediaSize(static_cast<tPANCROP*>(e->props.pVideo->pPanCrop), &size, aspect);
            if (e->props.pVideo && e->props.pVideo->pMotion)
                EventMotion_RescaleToFrameSize(static_cast<tEVENTMOTION*>(e->props.pVideo->pMotion), size.cx, size.cy,
                                               aspect);
        }
        // Waveforms and frames of the track are drawn and rendered anew.
        if (changed)
            t->dwFlags |= TRKF_CONTENTCHANGED;
    }
    Model_OrChanges(project, PRJCHG_TRACKCONTENT | PRJCHG_EVENT);
}

// ---- used ranges and trimmed copies ----

int32_t Range_Compare(int64_t a, int64_t b, int64_t c, int64_t d)
{
    // Places the range c, d (start, length) against the range a, b. Against 100 to 150: 110 to 130
    // is inside, 90 to 190 contains, 90 to 110 overlaps the start, 140 to 170 the end. Equal
    // ranges count as inside, as that is tested first.
    const int64_t end = a + b, newEnd = c + d;
    if (c >= a && newEnd <= end)
        return RANGE_INSIDE;
    if (c <= a && newEnd >= end)
        return RANGE_CONTAINS;
    // Strict here and below, so ranges that merely touch are not apart: 150 to 160 against 100 to
    // 150 gives RANGE_OVERLAPSEND, not RANGE_AFTER.
    if (newEnd < a)
        return RANGE_BEFORE;
    if (c > end)
        return RANGE_AFTER;
    return c < a ? RANGE_OVERLAPSSTART : RANGE_OVERLAPSEND;
}

// Rebuilds the used ranges that Event_RetargetToTrimmedCopy later searches. A failing event ends
// the collection, and the ranges gathered up to then stay on the streams.
NKRESULT Project_CollectUsedMediaRanges(tPROJECT* project, int64_t margin, int reserved)
{
    (void)reserved;
    if (!project)
        return NK_E_POINTER;
    CProjectLock lock(project, 1);
    // Ranges of an earlier collection go first, or stretches that are no longer used would still
    // be listed.
    MediaPool_FreeStreamRanges(&project->mediaPool);
    for (int32_t i = 0; project->pTracks && i < project->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[i];
        for (int32_t k = 0, n = Track_GetEventCount(t); k < n; ++k) {
            const NKRESULT hr = Event_AddUsedMediaRange(Track_GetEvent(t, k), margin);
            if (NK_FAILED(hr))
                return hr;
        }
    }
    return NK_S_OK;
}

// Moves an event from its media to the trimmed copy of the stretch it plays. It relies on the used
// ranges being collected and on each range's pBuffer holding the path of its copy. Cases where the
// event must keep its media are success codes, so that a caller's loop can go on.
NKRESULT Event_RetargetToTrimmedCopy(tPROJECT* project, tEVENT* e, int deleteOtherTakes)
{
    tTAKE* take = e ? e->pActiveTake : nullptr;
    if (!project || !take || !take->pMedia)
        return NK_S_OK;
    int64_t start = 0, length = 0;
    int32_t whole = 0;
    NKRESULT hr = Event_GetUsedMediaRange(e, &start, &length, &whole, 0, 1);
    // An event that uses nothing of its media has nothing to move and is left as it is.
    if (hr != NK_S_OK || length <= 0)
        return hr;
    tMEDIA* media = take->pMedia;
    tMEDIA* parent = media;
    int32_t reversed = 0;
    // Used ranges are looked up on the parent's stream, so the event's stretch has to be in parent
    // positions before it is compared.
    Subclip_MapToParent(&parent, &start, length, &reversed);
    tMEDIASTREAM* s = parent ? Media_FindNthStream(parent, e->nType, take->nStream) : nullptr;
    if (!s && parent)
        s = Media_FindNthStream(parent, e->nType, 0);
    if (!s || (parent->dwFlags & MEDIAF_OFFLINE) || (s->dwFlags & STREAMF_UNUSABLE))
        return NK_S_CANNOTCOPY;
    const tSTREAMRANGE* copy = nullptr;
    for (int32_t i = 0; s->pUsedRanges && i < s->pUsedRanges->nCount; ++i) {
        const auto* r = static_cast<const tSTREAMRANGE*>(NkList_GetItemAddress(s->pUsedRanges, i));
        const int32_t rel = Range_Compare(r->tStart, r->tLength, start, length);
        if (rel != RANGE_BEFORE && rel != RANGE_AFTER) {
            copy = r;
            break;
        }
    }
    if (!copy)
        return NK_S_STREAMMISMATCH;
    const wchar_t* copyPath = static_cast<const wchar_t*>(copy->pBuffer);
    if (!copyPath || !copyPath[0])
        return NK_S_MEDIAOFFLINE;
    tMEDIA* made = nullptr;
    // A copy that does not open leaves the event its takes: they are all it has.
    if (NK_FAILED(MediaPool_FindOrOpen(&project->mediaPool, copyPath, &made, 0, nullptr)) || !made)
        return NK_S_MEDIAOFFLINE;
    const double rate = e->dRate > 0 ? e->dRate : 1.0;
    // Where the event's first media position lies in the parent: a subclip's own offset mapped,
    // for a reversed one from the far end of what the event plays (the event is reversed after).
    int64_t first = (int64_t)((double)take->nOffset * rate);
    // A take offset counts in event time and the rate turns it into media time: offset 100 at rate
    // 2 is position 200. Past the subclip's length the position wraps: 250 in a subclip of 100
    // becomes 50, which is then mapped to the parent.
    if (media != parent) {
        const tMEDIASTREAM* own = Take_GetStream(take, e);
        const int64_t L = own && own->tLength > 0 ? own->tLength : 0;
        int64_t p = media->bReversed ? (int64_t)((double)(take->nOffset + e->nLength) * rate) : first;
        if (L > 0)
            p %= L;
        tMEDIA* root = media;
        Subclip_MapToParent(&root, &p, 0, nullptr);
        first = p;
    }
    tTAKE source = {};
    // The way back from media time to event time, now counted from the start of the copy. With
    // first at 1000, a copy from 800 and rate 2, the offset is 200 / 2 = 100. A copy that begins
    // later than first gives 0 instead of a negative offset.
    source.nOffset = std::max<int64_t>(0, (int64_t)((double)(first - copy->tStart) / rate));
    // Rounded to the nearest unit: a copy of 1001 at rate 2 gives 500.5, stored as 501.
    source.nLength = (int64_t)((double)copy->tLength / rate + 0.5);
    source.pszName = take->pszName;
    hr = Event_AddTake(project, e, made, &source, 0, 0, 1);
    if (NK_FAILED(hr))
        return hr;
    // Still images carry no frame rate of their own, so the copy takes over rate and description
    // from the original stream; otherwise its timing could differ from what the event played
    // before.
    if (e->nType == TRACKTYPE_VIDEO && (made->dwFlags & MEDIAF_IMAGESEQUENCE)) {
        if (tMEDIASTREAM* v = Media_FindStream(made, MEDIASTREAM_VIDEO)) {
            (void)Stream_SetFrameRate(v, s->video.desc.dFrameRate);
            made->dwFlags |= MEDIAF_RATECONFIRMED;
            v->video.desc = s->video.desc;
            v->dwFlags &= ~STREAMF_FULLDESC;
        }
    }
    // The copy is opened as a plain file and not as a reversed subclip, so the direction moves
    // from the media to the event.
    if (media->dwFlags & MEDIAF_SUBCLIP && media->bReversed)
        (void)Event_Reverse(project, e);
    (void)MediaBin_ReplaceMediaRefs(media, made, project);
    if (deleteOtherTakes) {
        // Runs from the last take down, because a deletion shifts the indexes of the takes after
        // it.
        for (int32_t i = Event_GetTakeCount(e) - 1; i >= 0; --i) {
            tTAKE* other = Event_GetTake(e, i);
            if (other && other != e->pActiveTake)
                (void)Event_DeleteTake(project, e, other);
        }
    }
    return NK_S_OK;
}

NKRESULT Project_RetargetToTrimmedCopies(tPROJECT* project, int deleteOtherTakes)
{
    if (!project)
        return NK_E_POINTER;
    CProjectLock lock(project, 1);
    NKRESULT last = NK_S_OK;
    for (int32_t i = 0; project->pTracks && i < project->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[i];
        for (int32_t k = 0, n = Track_GetEventCount(t); k < n; ++k) {
            tEVENT* e = Track_GetEvent(t, k);
            const tMEDIA* m = e->pActiveTake ? e->pActiveTake->pMedia : nullptr;
            wchar_t path[MEDIA_PATH_CHARS] = L"";
            // Kept before the call, because afterwards the active take may be on another media,
            // and the message must name the one that was not copied. The buffer starts zeroed and
            // its last character is not written, so the path is terminated.
            if (m)
                wcsncpy(path, m->szPath, MEDIA_PATH_CHARS - 1);
            last = Event_RetargetToTrimmedCopy(project, e, deleteOtherTakes);
            // A failure ends the run, but the events before it stay on their copies. The ranges
            // are freed on this way out too.
            if (NK_FAILED(last)) {
                MediaPool_FreeStreamRanges(&project->mediaPool);
                return last;
            }
            // Not a failure: the event keeps its media, a detail line names the file, and the loop
            // goes on.
            if (last != NK_S_OK) {
                wchar_t format[128], line[MEDIA_PATH_CHARS + 128];
                Media_LoadString(IDS_MEDIA_NOT_COPIED, format, 128);
                Media_FormatText(line, MEDIA_PATH_CHARS + 128, format, path);
                // The text is passed as an argument to %s, so a percent sign in a file name is not
                // read as a format.
                NkErrorHandler_DetailsAddString(last, L"%s", line);
            }
        }
    }
    // The ranges are used up now; another run needs Project_CollectUsedMediaRanges first.
    MediaPool_FreeStreamRanges(&project->mediaPool);
    return last;
}

// ---- the temporary render file ----

NKRESULT Project_SetTempRender(tPROJECT* project, int64_t start, int64_t length, const wchar_t* path)
{
    // The >= leaves room for the terminator that wcscpy writes.
    if (!project || !path || wcslen(path) >= PROJECT_PATH_MAX)
        return NK_E_INVALIDARG;
    tTEMPRENDERFILE& t = project->tempRender;
    wcscpy(t.szPath, path);
    t.nStart = start;
    t.nLength = length;
    ProjectStamp_Free(&t.stamp);
    // The stamp ties the file to the state of the project it was rendered from;
    // Project_FindTempRender refuses the file once the two differ.
    return UndoBuffer_GetProjectStamp(Project_GetUndoManager(project), &t.stamp);
}

const wchar_t* Project_FindTempRender(tPROJECT* project, int64_t start, int64_t length, int64_t* outStart,
                                      int64_t* outLength)
{
    if (!project)
        return nullptr;
    tTEMPRENDERFILE& t = project->tempRender;
    // The file must cover the whole request. With a file from 1000 to 5000, a request for 2000 to
    // 3000 is served, while 4500 to 5500 is not.
    if (!t.szPath[0] || start < t.nStart || start + length > t.nStart + t.nLength)
        return nullptr;
    tPROJECTSTAMP now = {-1, nullptr};
    const bool fresh = NK_SUCCEEDED(UndoBuffer_GetProjectStamp(Project_GetUndoManager(project), &now)) &&
                       ProjectStamp_Equals(&now, &t.stamp);
    // Freed before the verdict is looked at, so both ways out release it.
    ProjectStamp_Free(&now);
    if (!fresh)
        return nullptr;
    // The file's own range is handed out, not the requested one, so the caller can find its place:
    // a request at 2000 in a file from 1000 begins 1000 into it.
    if (outStart)
        *outStart = t.nStart;
    if (outLength)
        *outLength = t.nLength;
    // Points into the project itself, so the text changes with the next Project_SetTempRender.
    return t.szPath;
}

void Project_InvalidateTempRender(tPROJECT* project, int64_t start, int64_t length)
{
    if (!project || !project->tempRender.szPath[0])
        return;
    const int32_t rel = Range_Compare(project->tempRender.nStart, project->tempRender.nLength, start, length);
    // Touching counts as a hit, as in Range_Compare: a change that ends exactly where the file
    // starts also drops it.
    if (rel != RANGE_BEFORE && rel != RANGE_AFTER)
        Project_DeleteTempMedia(project);
}

// ---- replacing a media ----

namespace {

// Declared ahead because it and ReplaceEverywhere call each other. The recursion ends at the
// subclips, for which ReplaceEverywhere does not call back.
NKRESULT ReplaceInSubclips(tPROJECT* project, tMEDIA* from, tMEDIA* to, bool undo);

// The media itself and the subclips of its range: what the replacement re-points.
std::vector<const tMEDIA*> MediaAndSubclips(tPROJECT* project, tMEDIA* media)
{
    std::vector<const tMEDIA*> out{media};
    if (!(media->dwFlags & MEDIAF_SUBCLIP))
        MediaPool_ForEachSubclip(&project->mediaPool, media->szPath, [](tMEDIA* m, void* data) {
            static_cast<std::vector<const tMEDIA*>*>(data)->push_back(m);
            return 0;
        }, &out);
    return out;
}

// Re-points the media bins, then the subclips, then the takes. The bins are saved for undo before
// their references change, as the saved part must show the old state.
NKRESULT ReplaceEverywhere(tPROJECT* project, tMEDIA* from, tMEDIA* to, bool undo)
{
    NKRESULT hr = undo ? EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_MEDIABINS, 0) : NK_S_OK;
    if (NK_FAILED(hr))
        return hr;
    (void)MediaBin_ReplaceMediaRefs(from, to, project);
    if (!(from->dwFlags & MEDIAF_SUBCLIP)) {
        hr = ReplaceInSubclips(project, from, to, undo);
        if (NK_FAILED(hr))
            return hr;
    }
    // The file's frame rate is the user's to check.
    if (to->dwFlags & MEDIAF_IMAGESEQUENCE)
        ModelHook_ShowMediaProperties(to);
    int32_t replaced = 0;
    hr = Project_ReplaceMediaInTakes(project, from, to, &replaced);
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

// The pool's own use of a media that nothing else uses any more.
void DropFromPool(tMEDIAPOOL* pool, tMEDIA* media)
{
    const int32_t uses = MediaPool_GetUseCount(pool, media);
    if (uses >= 1)
        (void)MediaPool_Release(pool, media, 1, nullptr, 1);
}

NKRESULT ReplaceInSubclips(tPROJECT* project, tMEDIA* from, tMEDIA* to, bool undo)
{
    // Subclips name their parent by path, so with an unchanged path they still fit and none has to
    // be remade.
    if (Media_ComparePath(from->szPath, to->szPath) == 0)
        return NK_S_FALSE;
    tMEDIAPOOL* pool = &project->mediaPool;
    // Collected before anything is changed, since the loop below adds subclips to the same pool
    // and drops others from it.
    std::vector<tMEDIA*> subclips;
    MediaPool_ForEachSubclip(pool, from->szPath, [](tMEDIA* m, void* data) {
        static_cast<std::vector<tMEDIA*>*>(data)->push_back(m);
        return 0;
    }, &subclips);
    for (tMEDIA* old : subclips) {
        tMETADESC d;
        if (MetaPath_Parse(old->szPath, &d) != NK_S_OK || d.nKind != METAKIND_SUBCLIP)
            continue;
        tMEDIA* made = nullptr;
        // Same range, direction and display name as the old subclip, but over the new file's path.
        NKRESULT hr = Project_CreateSubclip(project, to->szPath, d.sub.tStart, d.sub.tLength, d.sub.bReversed,
                                            old->pszDisplayName, &made, undo ? 1 : 0);
        if (NK_FAILED(hr) || !made)
            return NK_FAILED(hr) ? hr : NK_E_FAIL;
        hr = ReplaceEverywhere(project, old, made, undo);
        // Saved while the old subclip is still in the pool; DropFromPool may take it away right
        // after.
        if (NK_SUCCEEDED(hr) && undo)
            hr = EditTx_SaveMedia(project, UNDOSAVE_MEDIAREMOVED, old);
        if (NK_FAILED(hr))
            return hr;
        DropFromPool(pool, old);
    }
    return NK_S_OK;
}

} // namespace

// Changes nothing. It refuses when a take on the media, or on one of its subclips, sits in an
// event whose type the new media has no stream for, such as an audio event and a file with video
// only. Takes without an event are not checked.
NKRESULT Project_CheckMediaReplacement(tPROJECT* project, tMEDIA* from, const tMEDIA* to)
{
    if (!project || !from || !to)
        return NK_E_INVALIDARG;
    struct tCHECK {
        std::vector<const tMEDIA*> olds;
        const tMEDIA* to;
        bool missing;
    } check = {MediaAndSubclips(project, from), to, false};
    Project_ForEachTake(project, [](tTAKE* take, void* context) {
        auto* c = static_cast<tCHECK*>(context);
        if (!c->missing && take->pEvent && std::find(c->olds.begin(), c->olds.end(), take->pMedia) != c->olds.end() &&
            !Media_FindStream(c->to, take->pEvent->nType))
            c->missing = true;
    }, &check);
    return check.missing ? NK_E_OTHERSTREAM : NK_S_OK;
}

// The new media must already be open. The check comes before EditTx_Begin, so a refusal leaves no
// edit open. The project length is updated after success and failure alike, as takes may have
// changed either way.
NKRESULT Cmd_ReplaceMediaFile(tPROJECT* project, tMEDIA* oldMedia, tMEDIA* newMedia, int withUndo)
{
    if (!project || !oldMedia || !newMedia)
        return NK_E_INVALIDARG;
    if (oldMedia == newMedia)
        return NK_S_FALSE;
    CProjectLock lock(project, 1);
    NKRESULT hr = Project_CheckMediaReplacement(project, oldMedia, newMedia);
    if (NK_FAILED(hr))
        return hr;
    if (withUndo && NK_FAILED(hr = EditTx_Begin(project, EDITKIND_REPLACEMEDIA, nullptr)))
        return hr;
    hr = ReplaceEverywhere(project, oldMedia, newMedia, withUndo != 0);
    if (withUndo) {
        if (NK_SUCCEEDED(hr))
            EditTx_MarkDirty(project);
        (void)EditTx_End(project, 0);
    }
    (void)Project_UpdateLength(project, 0, 1);
    return hr;
}

// Opens the file, then wraps Cmd_ReplaceMediaFile in an outer edit that also covers the pool: the
// added media, its settings and the removal of the old one are undone together with the takes.
NKRESULT Cmd_ReplaceMediaWithPath(tPROJECT* project, const wchar_t* path, tMEDIA* media, int copySettings)
{
    if (!project || !path || !media)
        return NK_E_POINTER;
    CProjectLock lock(project, 1);
    tMEDIAPOOL* pool = &project->mediaPool;
    tMEDIA* to = nullptr;
    int32_t added = 0;
    NKRESULT hr = MediaPool_FindOrOpen(pool, path, &to, 0, &added);
    if (NK_SUCCEEDED(hr) && !to)
        hr = NK_E_FAIL;
    if (NK_FAILED(hr))
        return hr;
    if (to == media)
        return NK_S_FALSE;   // the same record: nothing to replace
    // Checked before the edit opens: a refused file leaves the pool as it was.
    if (NK_FAILED(hr = Project_CheckMediaReplacement(project, media, to))) {
        // Only a record that this call brought in is dropped; one that was in the pool before
        // stays.
        if (added)
            DropFromPool(pool, to);
        return hr;
    }
    if (NK_FAILED(hr = EditTx_Begin(project, EDITKIND_REPLACEMEDIA, nullptr))) {
        if (added)
            DropFromPool(pool, to);
        return hr;
    }
    if (added)
        hr = EditTx_SaveMedia(project, UNDOSAVE_MEDIAADDED, to);
    // Done before any take is moved, so the events meet the new media with its settings in place.
    if (NK_SUCCEEDED(hr) && copySettings)
        (void)Media_ApplySettingsFrom(to, media);   // what does not fit the new file stays its own
    if (NK_SUCCEEDED(hr))
        hr = Cmd_ReplaceMediaFile(project, media, to, 1);
    // The old media is saved for undo while its record still exists, and it leaves the pool only
    // after that has succeeded.
    if (NK_SUCCEEDED(hr))
        hr = EditTx_SaveMedia(project, UNDOSAVE_MEDIAREMOVED, media);
    if (NK_FAILED(hr)) {
        // Abandoned: the images restore what was changed, the new media included.
        (void)EditTx_End(project, 1);
        return hr;
    }
    DropFromPool(pool, media);
    Model_OrGeneralChanges(0x20);   // the media pool changed
    EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    return NK_S_OK;
}
