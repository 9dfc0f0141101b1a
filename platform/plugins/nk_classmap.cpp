// The class ids under which older projects and preferences name the built-in plug-ins, and the ids
// the plug-ins have now: one table, read in either direction.
#include "nkplugin.h"

namespace {

struct tCLASSMAP {
    GUID tovinVideo;  // the id an older release stored
    GUID original;    // the id the plug-in is created by
};

const tCLASSMAP kClassMap[] = {
    {{0x3F6C1A50, 0x8D04, 0x4E7B, {0x9A, 0x61, 0x27, 0xC5, 0x0E, 0x94, 0xB3, 0x18}}, CLSID_NkGainPlugIn},
    {{0x5E0A7B10, 0x2C4D, 0x4F61, {0x8B, 0x92, 0x3D, 0x1E, 0x6A, 0x70, 0xC4, 0x25}}, CLSID_NkBrightnessFx},
    {{0x9A3C51E0, 0x7F20, 0x4B1D, {0xA4, 0x06, 0x5C, 0x8E, 0x21, 0xD9, 0x3F, 0x70}}, CLSID_NkDissolve},
    {{0x2D8F6C00, 0x4A13, 0x49E2, {0x91, 0x5B, 0x7E, 0x03, 0xCA, 0x48, 0x6D, 0x1F}}, CLSID_NkBlendCompositor},
};

int32_t Map(GUID* clsid, bool toOriginal)
{
    if (!clsid)
        return -1;
    for (const tCLASSMAP& m : kClassMap) {
        const GUID& from = toOriginal ? m.tovinVideo : m.original;
        if (*clsid == from) {
            *clsid = toOriginal ? m.original : m.tovinVideo;
            return 0;
        }
    }
    return -1;
}

} // namespace

NKAPI int32_t NKCALL NkGraph_MapFxGUID_TovinVideoToOriginal(GUID* clsid)
{
    return Map(clsid, true);
}

NKAPI int32_t NKCALL NkGraph_MapFxGUID_OriginalToTovinVideo(GUID* clsid)
{
    return Map(clsid, false);
}
