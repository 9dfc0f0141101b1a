#include "video/video_engine.h"

#include "include/project.h"
#include "nklist.h"

int32_t VideoEngine_GetVideoOutputCount(int32_t)
{
    return 1;
}

void VideoCache_Pause()
{
}

void VideoCache_Resume()
{
}

// The lists hold the entries a project file names (the cache that renders them is not built):
// list 0 the project's prerendered files, list 1 the ones the cache is making.
int32_t PrerenderCache_CreateLists(tPROJECT* project)
{
    if (!project)
        return NK_E_POINTER;
    for (tNKLIST*& list : project->apPrerender) {
        if (list)
            continue;
        int32_t hr = NkList_CreateExZ(&list, 4, 8, 8, NKLIST_HEAP | NKLIST_NOSHRINK, 0, nullptr, nullptr);
        if (NK_FAILED(hr)) {
            PrerenderCache_FreeLists(project);
            return hr;
        }
    }
    return NK_S_OK;
}

void PrerenderCache_FreeLists(tPROJECT* project)
{
    if (!project)
        return;
    for (tNKLIST*& list : project->apPrerender) {
        if (!list)
            continue;
        NkList_Destroy(list);
        list = nullptr;
    }
}

int32_t PrerenderCache_InvalidateTrack(tPROJECT*, tTRACK*, int32_t)
{
    return 0;
}

void CompositeTree_Free(void** tree, void*)
{
    if (tree)
        *tree = nullptr;
}
