// Subclips of a project's media, and the reversed media that reversed events play.
#include "model/project_media.h"

#include "include/project.h"
#include "media/media.h"
#include "model/project_lock.h"

#include <cwchar>

namespace {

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

int64_t Project_NextSubclipSerial(const wchar_t* parentPath, const tMEDIAPOOL* pool)
{
    int64_t highest = 0;
    if (parentPath && pool)
        MediaPool_ForEachSubclip(pool, parentPath, RaiseSerial, &highest);
    return highest + 1;
}

NKRESULT Project_CreateSubclip(tPROJECT* project, const wchar_t* parentPath, int64_t start, int64_t length,
                               int32_t reversed, const wchar_t* name, tMEDIA** out, int recordUndo)
{
    (void)recordUndo;   // the undo recorder takes no media before-images yet
    if (out)
        *out = nullptr;
    if (!project || !parentPath || !out)
        return NK_E_INVALIDARG;
    // The parent path goes into the payload in braces, and comes back out of it whole.
    size_t parentLength = std::wcslen(parentPath);
    if (parentLength == 0 || parentLength + 2 >= METADESC_PAYLOAD_CHARS)
        return NK_E_INVALIDARG;
    tMETADESC desc = {};
    desc.nKind = METAKIND_SUBCLIP;
    std::swprintf(desc.szPayload, METADESC_PAYLOAD_CHARS, L"{%ls}", parentPath);
    desc.nId = Project_NextSubclipSerial(parentPath, MediaPool_GetAppPool());
    desc.sub.tStart = start;
    desc.sub.tLength = length;
    desc.sub.bReversed = reversed ? 1 : 0;
    wchar_t path[MEDIA_PATH_CHARS];
    if (MetaPath_Format(&desc, MEDIA_PATH_CHARS, path) != NK_S_OK)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    tMEDIA* media = nullptr;
    NKRESULT hr = MediaPool_FindOrOpen(&project->mediaPool, path, &media, 0, nullptr);
    if (NK_FAILED(hr))
        return hr;
    if (name && name[0])
        Media_SetDisplayName(media, name, 0);
    *out = media;
    return hr;
}

tMEDIA* Project_GetReversedMedia(tPROJECT* project, tMEDIA* media, int32_t streamType, int create)
{
    if (!project || !media)
        return nullptr;
    tMEDIAPOOL* pool = &project->mediaPool;
    tMEDIA* parent = nullptr;
    int32_t reversed = 0;
    if (NK_SUCCEEDED(Media_GetSubclipInfo(media, pool, &parent, nullptr, nullptr, &reversed)) && reversed)
        return parent;
    const tMEDIASTREAM* stream = Media_FindStream(media, streamType);
    if (!stream)
        return nullptr;
    // The reversed media is made over the parent's range, so that is where it is looked for.
    tMEDIA* root = media;
    int64_t start = 0;
    int32_t rootReversed = 0;
    Subclip_MapToParent(&root, &start, stream->tLength, &rootReversed);
    tMEDIA* found = nullptr;
    if (MediaPool_FindSubclip(pool, root->szPath, start, stream->tLength, kSubclipTolerance, 1, &found, 1 | 2 | 4) ==
        NK_S_OK)
        return found;
    if (!create)
        return nullptr;
    wchar_t name[MEDIA_PATH_CHARS];
    if (NK_FAILED(Subclip_FormatDefaultName(name, MEDIA_PATH_CHARS, root, 1)))
        name[0] = 0;
    tMEDIA* made = nullptr;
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
    CProjectLock hold(project, 1);
    tMEDIAPOOL* pool = &project->mediaPool;
    if (!pool->bTree)
        return NK_S_OK;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool); n = MediaPoolIter_Next(pool, n)) {
        if (!n->pMedia)
            continue;
        const NKRESULT hr = visit(n->pMedia);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

} // namespace

NKRESULT Project_QueueLoopAnalysis(tPROJECT* project)
{
    return ForEachPoolMedia(project, [](tMEDIA* media) {
        if ((media->dwFlags & MEDIAF_OFFLINE) || !Media_NeedsLoopAnalysis(media))
            return NK_S_OK;
        return Media_QueueLoopAnalysis(media);
    });
}

void Project_BuildMissingPeaks(tPROJECT* project)
{
    if (!Media_WantsPeaksOnArrival())
        return;
    ForEachPoolMedia(project, [](tMEDIA* media) {
        Media_BuildMissingPeaks(media);
        return NK_S_OK;
    });
}
