// The built-in readers of generated media and image sequences: the test pattern and solid colour
// generators, and numbered runs of images read through the file-I/O manager.
#include "media/media_meta_readers.h"

#include "include/project.h"
#include "model/video_ctx.h"
#include "nkfileio.h"

#include <wchar.h>

namespace {

const wchar_t kTestPatternClass[] = L"{6D45EE23-8B30-11d2-95F5-00C04F8EDC2D}";
const wchar_t kSolidColorClass[] = L"{0B3C2A9E-5D6F-4E21-9A7C-3F1E8D2B6C45}";
const int64_t kGeneratedLength = 100000000;   // 10 s
const uint32_t kSolidColor = 0xFF000000;      // opaque black

// The project's frame size and rate (those of its preview), or the defaults without a project.
void ProjectFormat(tMEDIAPOOL* pool, int32_t* width, int32_t* height, double* rate)
{
    *width = 720;
    *height = 480;
    *rate = 30000.0 / 1001.0;
    tPROJECT* project = pool ? pool->pOwner : nullptr;
    if (!project)
        return;
    SIZE size = {};
    double r = VideoCtx_GetFormat(project, 0, nullptr, nullptr, &size);
    if (size.cx > 0 && size.cy > 0) {
        *width = size.cx;
        *height = size.cy;
    }
    if (r > 0)
        *rate = r;
}

NKRESULT OpenGenerator(tMEDIA* media, const tMETADESC* desc, tMEDIAPOOL* pool)
{
    int32_t kind;
    if (_wcsicmp(desc->szPayload, kTestPatternClass) == 0)
        kind = NKFIO_GENERATOR_TESTPATTERN;
    else if (_wcsicmp(desc->szPayload, kSolidColorClass) == 0 || _wcsicmp(desc->szPayload, L"Solid Color") == 0)
        kind = NKFIO_GENERATOR_SOLIDCOLOR;
    else
        return NK_E_NOREADER;
    int32_t width, height;
    double rate;
    ProjectFormat(pool, &width, &height, &rate);
    void* reader = nullptr;
    NKRESULT hr = NkFileIO_CreateGeneratorReader(kind, width, height, rate, kGeneratedLength, kSolidColor, &reader);
    if (NK_FAILED(hr))
        return hr;
    if (media->pReader)
        media->pReader->Release();
    media->pReader = static_cast<INkFileReader*>(reader);
    return NK_S_OK;
}

NKRESULT OpenImageSequence(tMEDIA* media, const tMETADESC* desc, tMEDIAPOOL* pool)
{
    INkFileIOManager* manager = Media_GetFileIOManager();
    if (!manager)
        return NK_E_UNEXPECTED;
    if (GetFileAttributesW(desc->szPayload) == INVALID_FILE_ATTRIBUTES)
        return NK_E_NOTFOUND;
    int32_t width, height;
    double rate;
    ProjectFormat(pool, &width, &height, &rate);
    void* reader = nullptr;
    NKRESULT hr = NkFileIO_CreateImageSequenceReader(manager, desc->szPayload, desc->seq.nCount, rate, &reader);
    if (NK_FAILED(hr))
        return hr;
    if (media->pReader)
        media->pReader->Release();
    media->pReader = static_cast<INkFileReader*>(reader);
    return NK_S_OK;
}

} // namespace

NKRESULT Media_OpenGeneratorMeta(tMEDIA* media, const tMETADESC* desc, tMEDIAPOOL* pool)
{
    return media && desc ? OpenGenerator(media, desc, pool) : NK_E_POINTER;
}

NKRESULT Media_OpenImageSequenceMeta(tMEDIA* media, const tMETADESC* desc, tMEDIAPOOL* pool)
{
    return media && desc ? OpenImageSequence(media, desc, pool) : NK_E_POINTER;
}
