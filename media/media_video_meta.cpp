// The built-in readers of generated media and image sequences: the test pattern, the media that
// generator plug-ins draw, and numbered runs of images read through the file-I/O manager.
#include "media/media_meta_readers.h"

#include "include/project.h"
#include "model/video_ctx.h"
#include "nkfileio.h"
#include "nkplugin.h"
#include "nkvideo.h"

#include <wchar.h>

namespace {

const wchar_t kTestPatternClass[] = L"{6D45EE23-8B30-11d2-95F5-00C04F8EDC2D}";
const int64_t kGeneratedLength = 100000000;   // 10 s

// The generator plug-in a payload names: a listed class id of a generator, or an older name.
bool GeneratorClass(const wchar_t* payload, GUID* clsid)
{
    if (_wcsicmp(payload, L"Solid Color") == 0) {
        *clsid = CLSID_NkSolidColorGenerator;
        return true;
    }
    wchar_t text[64];
    wcsncpy(text, payload, 63);
    text[63] = 0;
    tNKPLUGINNODE node;
    return text[0] == L'{' && SUCCEEDED(CLSIDFromString(text, clsid)) &&
           NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, clsid, &node) == 0 && node.nKind == NKVPKIND_GENERATOR;
}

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
    int32_t width, height;
    double rate;
    ProjectFormat(pool, &width, &height, &rate);
    GUID clsid;
    if (GeneratorClass(desc->szPayload, &clsid))
        return MediaGen_CreateReader(media, clsid, pool, width, height, rate, desc->nId);
    if (_wcsicmp(desc->szPayload, kTestPatternClass) != 0)
        return NK_E_NOREADER;
    void* reader = nullptr;
    NKRESULT hr = NkFileIO_CreateGeneratorReader(NKFIO_GENERATOR_TESTPATTERN, width, height, rate, kGeneratedLength, 0,
                                                 &reader);
    if (NK_FAILED(hr))
        return hr;
    if (media->pReader)
        media->pReader->Release();
    media->pReader = static_cast<INkFileReader*>(reader);
    Media_ForgetLoopAnswer(media);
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
    Media_ForgetLoopAnswer(media);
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
