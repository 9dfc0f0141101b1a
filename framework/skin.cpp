// The skin record: skins.ini, the built-in defaults, loading and freeing images, the script glyphs.
#include "framework/skin.h"
#include "framework/skin_internal.h"
#include "framework/tab_skin.h"

#include <shlwapi.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <string>

#include "nkdib.h"
#include "nkkernel.h"

tSKIN g_Skin;

namespace {

tSKINRESOURCES s_Resources;
std::wstring s_IniPathOverride;
const tSKINPREFS* s_ActivePrefs;

constexpr int kPathChars = 260;
constexpr size_t kBmpFileHeader = 14;
// Shorter files are neither a BMP nor a PNG worth reading.
constexpr LONGLONG kMinImageFile = 55;

// ---- The images of the record, in load order, with their keys and built-in defaults ----

struct tIMAGEROW {
    tSKINIMAGE tSKIN::*member;
    const wchar_t* key;
    tSKINIMAGEDEFAULT def[2];   // set 0, set 1
};

#define BOTH(d) {d, d}
constexpr tSKINIMAGEDEFAULT kNone = {0, 0, 0, 0, 0};
constexpr tSKINIMAGEDEFAULT kTiled = {0, 1, 1, 0, 0};
constexpr tSKINIMAGEDEFAULT kColored = {0, 0, 1, 0, 0};

const tIMAGEROW kImages[] = {
    {&tSKIN::background, L"Background", BOTH(kTiled)},
    {&tSKIN::trackHeader, L"TrackHeader", BOTH(kTiled)},
    {&tSKIN::selectedTrackHeader, L"SelectedTrackHeader", BOTH(kTiled)},
    {&tSKIN::busBackground, L"BusBackground", BOTH(kTiled)},
    {&tSKIN::scribblePad, L"ScribblePad", {{0, 0, 0, 0, 1}, {109, 0, 1, 1, 2}}},
    {&tSKIN::horzFaderSilk, L"HorzFaderSilk", {kColored, {0, 0, 1, 1, 3}}},
    {&tSKIN::horzAssignSilk, L"HorzAssignSilk", {kColored, kNone}},
    {&tSKIN::vertFaderSilk, L"VertFaderSilk", {kColored, {108, 0, 1, 1, 3}}},
    {&tSKIN::vertStereoFaderSilk, L"VertStereoFaderSilk", {kColored, kNone}},
    {&tSKIN::horzScrubSilk, L"HorzScrubSilk", {kColored, kNone}},
    {&tSKIN::horzFaderThumb, L"HorzFaderThumb", BOTH(kColored)},
    {&tSKIN::horzAssignThumb, L"HorzAssignThumb", BOTH(kColored)},
    {&tSKIN::vertFaderThumb, L"VertFaderThumb", BOTH((tSKINIMAGEDEFAULT{104, 0, 1, 0, 0}))},
    {&tSKIN::vertStereoFaderThumb, L"VertStereoFaderThumb", BOTH((tSKINIMAGEDEFAULT{105, 0, 1, 0, 0}))},
    {&tSKIN::scrubThumb, L"ScrubThumb", BOTH((tSKINIMAGEDEFAULT{106, 0, 0, 1, 0}))},
    {&tSKIN::scrubSetThumb, L"ScrubSetThumb", BOTH((tSKINIMAGEDEFAULT{107, 0, 0, 1, 0}))},
    {&tSKIN::envelopeHandles, L"EnvelopeHandles", BOTH((tSKINIMAGEDEFAULT{114, 0, 0, 1, 0}))},
    {&tSKIN::horzMeter, L"HorzMeter", BOTH((tSKINIMAGEDEFAULT{178, 0, 0, 0, 0}))},
    {&tSKIN::vertMeter, L"VertMeter", BOTH((tSKINIMAGEDEFAULT{179, 0, 0, 0, 0}))},
    {&tSKIN::panSpeakers, L"PanSpeakers", BOTH((tSKINIMAGEDEFAULT{152, 0, 0, 1, 0}))},
    {&tSKIN::panBackground, L"PanBackground", BOTH((tSKINIMAGEDEFAULT{153, 0, 1, 0, 0}))},
    {&tSKIN::panSpeakers2, L"PanSpeakers2", BOTH((tSKINIMAGEDEFAULT{192, 0, 0, 1, 0}))},
    {&tSKIN::panBackground2, L"PanBackground2", BOTH((tSKINIMAGEDEFAULT{193, 0, 1, 0, 0}))},
    {&tSKIN::busButtons, L"BusButtons", BOTH((tSKINIMAGEDEFAULT{172, 0, 0, 1, 0}))},
    {&tSKIN::busBlocks, L"BusBlocks", BOTH((tSKINIMAGEDEFAULT{173, 0, 0, 1, 0}))},
    {&tSKIN::fxBlocks, L"FxBlocks", BOTH((tSKINIMAGEDEFAULT{174, 0, 0, 1, 0}))},
    {&tSKIN::videoMotionButtonGlyphs, L"VideoMotionButtonGlyphs", BOTH((tSKINIMAGEDEFAULT{406, 0, 0, 1, 0}))},
    {&tSKIN::eventPanCropButtonGlyphs, L"EventPanCropButtonGlyphs", BOTH((tSKINIMAGEDEFAULT{415, 0, 0, 1, 0}))},
};
#undef BOTH

const tIMAGEROW& Row(tSKINIMAGE tSKIN::*member)
{
    for (const tIMAGEROW& r : kImages)
        if (r.member == member)
            return r;
    return kImages[0];
}

// Glyph strips read into a temporary image: their resource ids.
enum : uint32_t {
    RES_MAINGLYPHS = 400, RES_SCRIPTGLYPHS = 401, RES_TRACKGLYPHS = 402, RES_EXPLORERGLYPHS = 403,
    RES_STOCKMENUGLYPHS = 404, RES_EXPLORERICONS = 405, RES_THUMBS = 411, RES_DOCKBUTTONS = 412,
    RES_AUTOTHUMBS = 413, RES_SPEEDTHUMBS = 106, RES_SPEEDSETTHUMBS = 107, RES_TRACKCOLORS = 103,
};

// ---- Profile reading ----

struct tINI {
    std::wstring path;      // empty: skins.ini is not read
    std::wstring section;
};

int32_t IniInt(const tINI& ini, const wchar_t* key, int32_t def)
{
    if (ini.path.empty())
        return def;
    return static_cast<int32_t>(GetPrivateProfileIntW(ini.section.c_str(), key, def, ini.path.c_str()));
}

std::wstring IniString(const wchar_t* path, const wchar_t* section, const wchar_t* key, const wchar_t* def,
                       int capacity)
{
    if (!path || !path[0])
        return def;
    std::wstring buffer(static_cast<size_t>(capacity) + 1, L'\0');
    const DWORD n = GetPrivateProfileStringW(section, key, def, buffer.data(), capacity + 1, path);
    buffer.resize(std::min<DWORD>(n, static_cast<DWORD>(capacity)));
    return buffer;
}

tINI OpenIni(const tSKINPREFS& prefs)
{
    tINI ini;
    if (prefs.optionFlags & SKIN_OPTION_NOINI)
        return ini;
    if (!s_IniPathOverride.empty()) {
        ini.path = s_IniPathOverride;
    } else {
        wchar_t folder[kPathChars] = {};
        if (!NkGetModulePath(nullptr, folder, kPathChars))
            return ini;
        ini.path = std::wstring(folder) + L"skins.ini";
    }
    // A section named in the file is used only when the path names a file at all.
    if (GetFileAttributesW(ini.path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ini.path.clear();
        return ini;
    }
    ini.section = IniString(ini.path.c_str(), L"skins", L"UseSection", L"skins", kPathChars);
    if (ini.section.empty())
        ini.section = L"skins";
    return ini;
}

} // namespace

void SkinImage_ReleaseDib(tSKINIMAGE* image)
{
    if (!image->dib)
        return;
    if (image->flags & SKINIMG_RESOURCE) {
        if (s_Resources.freeDib)
            s_Resources.freeDib(image->dib);
    } else if (image->flags & SKINIMG_GLOBAL) {
        NkDibFree(image->dib, 0);
    } else {
        UnmapViewOfFile(reinterpret_cast<uint8_t*>(image->dib) - kBmpFileHeader);
    }
    image->dib = nullptr;
}

namespace {

BITMAPINFOHEADER* LoadResourceDib(uint32_t id)
{
    return id && s_Resources.loadDib ? s_Resources.loadDib(id) : nullptr;
}

// True when a resource id is written as the skin writes one: three characters, the first a digit,
// the number 100 to 999.
bool IsResourceValue(const std::wstring& value, uint32_t* id)
{
    if (value.size() != 3 || !iswdigit(value[0]))
        return false;
    const long n = wcstol(value.c_str(), nullptr, 10);
    if (n < 100 || n > 999)
        return false;
    *id = static_cast<uint32_t>(n);
    return true;
}

// Relative image paths start at skins.ini's folder.
std::wstring ResolvePath(const std::wstring& value, const std::wstring& folder)
{
    if (folder.empty() || !PathIsRelativeW(value.c_str()))
        return value;
    return folder + value;
}

// Images that share a DIB or an object with another image of the record (the inherited track headers)
// are released once.
void ForgetShared(tSKIN* skin, const tSKINIMAGE& freed)
{
    for (const tIMAGEROW& r : kImages) {
        tSKINIMAGE& other = skin->*r.member;
        if (&other == &freed)
            continue;
        if (freed.dib && other.dib == freed.dib) {
            other.dib = nullptr;
            other.savedPalette = nullptr;
        }
        if (freed.gdiObject && other.gdiObject == freed.gdiObject)
            other.gdiObject = nullptr;
    }
}

void FreeAllImages(tSKIN* skin)
{
    for (const tIMAGEROW& r : kImages) {
        tSKINIMAGE& image = skin->*r.member;
        const tSKINIMAGE copy = image;
        Skin_FreeImage(&image);
        ForgetShared(skin, copy);
    }
}

// The header inherits its neighbour's image when it has none of its own (or only a built-in one
// while the neighbour's comes from the skin); a colourised copy gets a DIB of its own.
void Inherit(tSKINIMAGE* header, const tSKINIMAGE& from)
{
    const bool own = header->dib && !((header->flags & SKINIMG_RESOURCE) && !(from.flags & SKINIMG_RESOURCE));
    if (own)
        return;
    Skin_FreeImage(header);
    *header = from;
    if (!(header->flags & SKINIMG_COLORIZE) || !header->dib)
        return;
    if (BITMAPINFOHEADER* copy = Skin_CopyDib(header->dib)) {
        header->dib = copy;
        header->flags = (header->flags & ~SKINIMG_RESOURCE) | SKINIMG_GLOBAL;
        header->savedPalette = nullptr;
        header->gdiObject = nullptr;
    } else {
        header->flags &= ~SKINIMG_COLORIZE;
    }
}

// The image lists of a set, cleared or destroyed.
void DestroyLists(tSKINGLYPHSET* set)
{
    for (HIMAGELIST* list : {&set->normal, &set->hot, &set->disabled}) {
        if (*list)
            ImageList_Destroy(*list);
        *list = nullptr;
    }
    set->count = 0;
}

template <class F>
void ForEachGlyphSet(tSKIN* skin, F f)
{
    for (tSKINGLYPHSET* s : {&skin->trackButtonGlyphs, &skin->mainButtonGlyphs, &skin->stockMenuButtonGlyphs,
                              &skin->explorerButtonGlyphs, &skin->explorerIcons, &skin->panSpeakerGlyphs,
                              &skin->panSpeaker2Glyphs, &skin->dockWinButtons, &skin->thumbs.glyphs,
                              &skin->autoThumbs.glyphs, &skin->speedThumbs.glyphs, &skin->speedSetThumbs.glyphs,
                              &skin->videoMotionButtons, &skin->busButtonGlyphs, &skin->busBlockGlyphs,
                              &skin->fxBlockGlyphs, &skin->trackColorSwatches, &skin->eventPanCropButtons})
        f(s);
}

// A strip read for the glyph loader and freed right after.
int32_t LoadStrip(const tINI& ini, const wchar_t* key, uint32_t resourceId, tSKINGLYPHSET* set, int lists,
                  int32_t* previous, bool clear, bool tint, bool masked)
{
    tSKINIMAGE strip = {};
    const tSKINIMAGEDEFAULT def = {resourceId, 0, 0, 0, 0};
    Skin_LoadImage(&strip, &def, ini.path.c_str(), ini.section.c_str(), key);
    const int32_t n = Skin_LoadGlyphSet(&strip, set, lists, previous, clear, tint, masked);
    Skin_FreeImage(&strip);
    return n;
}

int32_t LoadStripFile(const wchar_t* path, tSKINGLYPHSET* set, int lists, int32_t* previous, bool clear, bool tint)
{
    tSKINIMAGE strip = {};
    Skin_LoadImageFile(path, &strip);
    const int32_t n = strip.dib ? Skin_LoadGlyphSet(&strip, set, lists, previous, clear, tint, false) : 0;
    Skin_FreeImage(&strip);
    return n;
}

void MakeHandleFont(tSKIN* skin)
{
    if (skin->handleFont)
        DeleteObject(skin->handleFont);
    skin->handleFont = CreateFontW(10, 10, 0, 0, FW_BOLD, 0, 0, 0, SYMBOL_CHARSET, OUT_RASTER_PRECIS, CLIP_EMBEDDED,
                                   DEFAULT_QUALITY, FIXED_PITCH, L"NkHandle");
    if (!skin->handleFont)
        return;
    wchar_t face[LF_FACESIZE] = {};
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, skin->handleFont);
    GetTextFaceW(screen, LF_FACESIZE, face);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    if (_wcsicmp(face, L"NkHandle") != 0) {
        DeleteObject(skin->handleFont);
        skin->handleFont = nullptr;
    }
}

} // namespace

// ---- Hooks ----

void Skin_SetResources(const tSKINRESOURCES* resources)
{
    s_Resources = resources ? *resources : tSKINRESOURCES{};
}

void Skin_SetIniPath(const wchar_t* path)
{
    s_IniPathOverride = path ? path : L"";
}

const tSKINPREFS& Skin_ActivePrefs()
{
    return s_ActivePrefs ? *s_ActivePrefs : g_Skin.prefs;
}

void Skin_SetActivePrefs(const tSKINPREFS* prefs)
{
    s_ActivePrefs = prefs;
}

HNKLANG Skin_GetLanguage()
{
    return s_Resources.lang;
}

// ---- Images ----

void Skin_LoadImageFile(const wchar_t* path, tSKINIMAGE* image)
{
    image->flags &= ~(SKINIMG_RESOURCE | SKINIMG_GLOBAL);
    image->dib = nullptr;
    if (!path || !path[0])
        return;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size = {};
    HANDLE mapping = nullptr;
    if (GetFileSizeEx(file, &size) && size.QuadPart >= kMinImageFile && size.QuadPart < 0x40000000)
        mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    if (!mapping)
        return;
    const uint8_t* view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    CloseHandle(mapping);
    if (!view)
        return;
    const size_t bytes = static_cast<size_t>(size.QuadPart);
    if (view[0] == 'B' && view[1] == 'M') {
        uint32_t stated;
        memcpy(&stated, view + 2, sizeof(stated));
        auto* dib = reinterpret_cast<BITMAPINFOHEADER*>(const_cast<uint8_t*>(view + kBmpFileHeader));
        // The header's own extents must lie inside the file, whatever its file header says.
        const tSKINDIBLAYOUT layout = SkinDib_Layout(dib);
        if (bytes >= stated && layout.sound && layout.size <= bytes - kBmpFileHeader) {
            image->dib = dib;
            return;
        }
        UnmapViewOfFile(view);
        return;
    }
    BITMAPINFOHEADER* dib = NkDibFromPng(view, static_cast<uint32_t>(bytes));
    UnmapViewOfFile(view);
    if (dib) {
        image->dib = dib;
        image->flags |= SKINIMG_GLOBAL;
    }
}

void Skin_LoadImage(tSKINIMAGE* image, const tSKINIMAGEDEFAULT* def, const wchar_t* path, const wchar_t* section,
                    const wchar_t* key)
{
    image->flags &= ~(SKINIMG_RESOURCE | SKINIMG_GLOBAL);
    const bool hasPath = path && path[0];
    const std::wstring value = hasPath ? IniString(path, section, key, L"", kPathChars) : std::wstring();
    auto defaultFlags = [&] {
        return (def->tile ? SKINIMG_TILE : 0u) | (def->colorize ? SKINIMG_COLORIZE : 0u) |
               (def->mask ? SKINIMG_MASK : 0u);
    };
    uint32_t id = 0;
    const bool named = IsResourceValue(value, &id);
    if (named) {
        image->flags = (image->flags & ~(SKINIMG_TILE | SKINIMG_COLORIZE | SKINIMG_MASK)) | defaultFlags() |
                       SKINIMG_RESOURCE;
        image->dib = LoadResourceDib(id);
    }
    if (!image->dib && !value.empty()) {
        std::wstring folder;
        if (hasPath) {
            const std::wstring p(path);
            const size_t slash = p.find_last_of(L"\\/");
            folder = slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
        }
        Skin_LoadImageFile(ResolvePath(value, folder).c_str(), image);
    }
    if (!image->dib) {
        // No value, or it could not be loaded: the default's flags and, unless the value named a
        // resource, the default's image.
        image->flags = (image->flags & ~(SKINIMG_TILE | SKINIMG_COLORIZE | SKINIMG_MASK | SKINIMG_GLOBAL)) |
                       defaultFlags() | SKINIMG_RESOURCE;
        image->dib = LoadResourceDib(named ? id : def->resourceId);
        return;
    }
    if (named && (image->flags & SKINIMG_RESOURCE))
        return;
    wchar_t flagKey[96];
    auto flag = [&](const wchar_t* prefix, uint8_t fallback, uint32_t bit) {
        swprintf(flagKey, 96, L"%ls%ls", prefix, key);
        const int on = static_cast<int>(GetPrivateProfileIntW(section, flagKey, fallback, path));
        image->flags = on ? (image->flags | bit) : (image->flags & ~bit);
    };
    flag(L"Tile", def->tile, SKINIMG_TILE);
    flag(L"Colorize", def->colorize, SKINIMG_COLORIZE);
    flag(L"Mask", def->mask, SKINIMG_MASK);
}

void Skin_FreeImage(tSKINIMAGE* image)
{
    if (!image)
        return;
    // Palettes are only ever changed in DIBs of the skin's own blocks, so the saved one is simply freed.
    free(image->savedPalette);
    if (image->gdiObject)
        DeleteObject(image->gdiObject);
    SkinImage_ReleaseDib(image);
    *image = tSKINIMAGE{};
}

// ---- The record ----

void Skin_Load(tSKIN* skin, int32_t skinId, const tSKINPREFS* prefs)
{
    if (!skin)
        return;
    skin->prefs = prefs ? *prefs : tSKINPREFS{};
    const tSKINPREFS& p = skin->prefs;
    Skin_SetActivePrefs(&skin->prefs);
    if (!p.highColor)
        skinId = 0;
    const tINI ini = OpenIni(p);
    if (skinId != 0 && IniInt(ini, L"BaseSkin", 0) == 1)
        skinId = 1;
    const int set = skinId == 0 || skinId == 1 ? skinId : 0;
    skin->skinId = skinId;
    skin->defaultSet = set;

    // Numbers.
    auto edge = [set](tSKINIMAGE tSKIN::*m) { return static_cast<int32_t>(Row(m).def[set].edge); };
    skin->frameHotButtons = IniInt(ini, L"FrameHotButtons", 1);
    skin->horzFaderSilkEdge = IniInt(ini, L"HorzFaderSilkEdge", edge(&tSKIN::horzFaderSilk));
    skin->horzAssignSilkEdge = IniInt(ini, L"HorzAssignSilkEdge", edge(&tSKIN::horzAssignSilk));
    skin->horzScrubSilkEdge = IniInt(ini, L"HorzScrubSilkEdge", edge(&tSKIN::horzScrubSilk));
    skin->vertFaderSilkEdge = IniInt(ini, L"VertFaderSilkEdge",
                                     std::max(edge(&tSKIN::vertFaderSilk), edge(&tSKIN::vertStereoFaderSilk)));
    skin->scribblePadEdge = IniInt(ini, L"ScribblePadEdge", edge(&tSKIN::scribblePad));
    const struct {
        const wchar_t* key;
        int32_t* out;
        int32_t def;
    } cells[] = {
        {L"TrackButtonGlyphSize", &skin->trackButtonGlyphs.cellWidth, 16},
        {L"MainButtonGlyphSize", &skin->mainButtonGlyphs.cellWidth, 16},
        {L"StockMenuButtonGlyphSize", &skin->stockMenuButtonGlyphs.cellWidth, 18},
        {L"ExplorerButtonGlyphSize", &skin->explorerButtonGlyphs.cellWidth, 16},
        {L"ExplorerIconSize", &skin->explorerIcons.cellWidth, 16},
        {L"PanSpeakerSize", &skin->panSpeakerGlyphs.cellWidth, 25},
        {L"PanSpeakerSize2", &skin->panSpeaker2Glyphs.cellWidth, 9},
        {L"VideoMotionButtonSize", &skin->videoMotionButtons.cellWidth, 16},
        {L"BusButtonWidth", &skin->busButtonGlyphs.cellWidth, 16},
        {L"BusBlockWidth", &skin->busBlockGlyphs.cellWidth, 22},
        {L"FxBlockWidth", &skin->fxBlockGlyphs.cellWidth, 22},
        {L"DockWinButtonSize", &skin->dockWinButtons.cellWidth, 10},
        {L"ThumbVertSizeX", &skin->thumbs.vertSizeX, 13},
        {L"ThumbVertSizeY", &skin->thumbs.vertSizeY, 19},
        {L"ThumbHorzSizeX", &skin->thumbs.horzSizeX, 19},
        {L"ThumbHorzSizeY", &skin->thumbs.horzSizeY, 13},
        {L"AutoThumbVertSizeX", &skin->autoThumbs.vertSizeX, 13},
        {L"AutoThumbVertSizeY", &skin->autoThumbs.vertSizeY, 19},
        {L"AutoThumbHorzSizeX", &skin->autoThumbs.horzSizeX, 19},
        {L"AutoThumbHorzSizeY", &skin->autoThumbs.horzSizeY, 13},
        {L"SpeedThumbVertSizeX", &skin->speedThumbs.vertSizeX, 13},
        {L"SpeedThumbVertSizeY", &skin->speedThumbs.vertSizeY, 27},
        {L"SpeedThumbHorzSizeX", &skin->speedThumbs.horzSizeX, 27},
        {L"SpeedThumbHorzSizeY", &skin->speedThumbs.horzSizeY, 13},
        // The same keys again: a value in the file sets both thumb sets.
        {L"SpeedThumbVertSizeX", &skin->speedSetThumbs.vertSizeX, 11},
        {L"SpeedThumbVertSizeY", &skin->speedSetThumbs.vertSizeY, 11},
        {L"SpeedThumbHorzSizeX", &skin->speedSetThumbs.horzSizeX, 11},
        {L"SpeedThumbHorzSizeY", &skin->speedSetThumbs.horzSizeY, 11},
        {L"EventPanCropButtonSize", &skin->eventPanCropButtons.cellWidth, 16},
    };
    // A size no glyph can have (none, negative, text, or far past any screen's button) is a slip in
    // the file: the built-in size stays, not cells of one pixel.
    constexpr int32_t kMaxCell = 1024;
    for (const auto& c : cells) {
        const int32_t v = IniInt(ini, c.key, c.def);
        *c.out = v >= 1 && v <= kMaxCell ? v : c.def;
    }
    skin->timeTextColor = static_cast<uint32_t>(IniInt(ini, L"TimeTextColor", static_cast<int32_t>(p.timeTextColor)));
    skin->timeBackColor = static_cast<uint32_t>(IniInt(ini, L"TimeBackColor", static_cast<int32_t>(p.timeBackColor)));
    wcsncpy(skin->timeFontFace, p.timeFontFace, 63);
    skin->timeFontFace[63] = 0;
    const std::wstring face = IniString(ini.path.c_str(), ini.section.c_str(), L"TimeFontFaceName", L"", 63);
    if (!face.empty()) {
        wcsncpy(skin->timeFontFace, face.c_str(), 63);
        skin->timeFontFace[63] = 0;
    }

    MakeHandleFont(skin);

    // Images.
    FreeAllImages(skin);
    for (const tIMAGEROW& r : kImages)
        Skin_LoadImage(&(skin->*r.member), &r.def[set], ini.path.c_str(), ini.section.c_str(), r.key);
    Inherit(&skin->trackHeader, skin->background);
    Inherit(&skin->selectedTrackHeader, skin->trackHeader);
    Skin_ColorizeAll(skin);

    // Glyph lists.
    auto strip = [&](const wchar_t* key, uint32_t id, tSKINGLYPHSET* s, int lists, bool tint) {
        s->count = LoadStrip(ini, key, id, s, lists, nullptr, true, tint, false);
    };
    strip(L"MainButtonGlyphs", RES_MAINGLYPHS, &skin->mainButtonGlyphs, 3, true);
    skin->glyphBase[SKIN_FIRSTSCRIPTGLYPH] = 0;
    int32_t before = 0;
    const int32_t withScripts = LoadStrip(ini, L"ScriptButtonGlyphs", RES_SCRIPTGLYPHS, &skin->mainButtonGlyphs, 3,
                                          &before, false, true, false);
    if (withScripts > before)
        skin->glyphBase[SKIN_FIRSTSCRIPTGLYPH] = before;
    skin->mainButtonGlyphs.count = withScripts;
    strip(L"StockMenuButtonGlyphs", RES_STOCKMENUGLYPHS, &skin->stockMenuButtonGlyphs, 3, true);
    strip(L"TrackButtonGlyphs", RES_TRACKGLYPHS, &skin->trackButtonGlyphs, 3, true);
    strip(L"ExplorerButtonGlyphs", RES_EXPLORERGLYPHS, &skin->explorerButtonGlyphs, 3, true);
    strip(L"ExplorerIcons", RES_EXPLORERICONS, &skin->explorerIcons, 1, true);
    strip(L"DockWinButtons", RES_DOCKBUTTONS, &skin->dockWinButtons, 1, true);
    const struct {
        const wchar_t* key;
        uint32_t id;
        tSKINTHUMBSET* set;
        int32_t cell;
    } thumbs[] = {
        {L"Thumbs", RES_THUMBS, &skin->thumbs, 20},
        {L"AutoThumbs", RES_AUTOTHUMBS, &skin->autoThumbs, 20},
        {L"SpeedThumbs", RES_SPEEDTHUMBS, &skin->speedThumbs, 27},
        {L"SpeedSetThumbs", RES_SPEEDSETTHUMBS, &skin->speedSetThumbs, 11},
    };
    for (const auto& t : thumbs) {
        t.set->glyphs.cellWidth = t.cell;
        strip(t.key, t.id, &t.set->glyphs, 3, true);
    }
    auto fromImage = [](const tSKINIMAGE& image, tSKINGLYPHSET* s, int lists, bool tint, bool masked) {
        s->count = Skin_LoadGlyphSet(&image, s, lists, nullptr, true, tint, masked);
    };
    fromImage(skin->panSpeakers, &skin->panSpeakerGlyphs, 3, false, true);
    fromImage(skin->panSpeakers2, &skin->panSpeaker2Glyphs, 3, false, false);
    fromImage(skin->videoMotionButtonGlyphs, &skin->videoMotionButtons, 2, true, false);
    fromImage(skin->busButtons, &skin->busButtonGlyphs, 2, true, false);
    fromImage(skin->busBlocks, &skin->busBlockGlyphs, 2, true, false);
    fromImage(skin->fxBlocks, &skin->fxBlockGlyphs, 2, true, false);
    {
        tSKINIMAGE swatches = {};
        const tSKINIMAGEDEFAULT def = {RES_TRACKCOLORS, 0, 0, 0, 0};
        Skin_LoadImage(&swatches, &def, ini.path.c_str(), ini.section.c_str(), L"TrackColors");
        skin->trackColorSwatches.cellWidth = 25;
        skin->trackColorSwatches.count = Skin_LoadTrackColorSwatches(&swatches, &skin->trackColorSwatches, 1);
        Skin_FreeImage(&swatches);
    }
    TabSkin_Load(&skin->tabTransitions0, &skin->tabTransitions1);
    fromImage(skin->eventPanCropButtonGlyphs, &skin->eventPanCropButtons, 2, true, false);
    Skin_SetActivePrefs(nullptr);
}

void Skin_Free(tSKIN* skin)
{
    if (!skin)
        return;
    FreeAllImages(skin);
    ForEachGlyphSet(skin, DestroyLists);
    TabSkin_Free(&skin->tabTransitions0, &skin->tabTransitions1);
    if (skin->handleFont)
        DeleteObject(skin->handleFont);
    *skin = tSKIN{};
}

int32_t Skin_AddScriptGlyphs(tSKIN* skin, const wchar_t* path)
{
    if (!skin)
        return 0;
    Skin_SetActivePrefs(&skin->prefs);
    int32_t before = 0;
    const int32_t after = LoadStripFile(path, &skin->mainButtonGlyphs, 3, &before, false, true);
    Skin_SetActivePrefs(nullptr);
    if (after <= before)
        return 0;
    skin->mainButtonGlyphs.count = after;
    if (skin->glyphBase[SKIN_FIRSTSCRIPTGLYPH] == 0)
        skin->glyphBase[SKIN_FIRSTSCRIPTGLYPH] = before;
    return before;
}

HIMAGELIST Skin_GetTabTransitions(tSKIN* skin, int kind, SIZE* size)
{
    if (!skin)
        return nullptr;
    HIMAGELIST list = kind == 0 ? TabSkin_Transitions(&skin->tabTransitions0, &skin->tabTransitionSize0, 0)
                                : TabSkin_Transitions(&skin->tabTransitions1, &skin->tabTransitionSize1, 1);
    if (size)
        *size = kind == 0 ? skin->tabTransitionSize0 : skin->tabTransitionSize1;
    return list;
}

void Skin_TrimScriptGlyphs(tSKIN* skin)
{
    if (!skin)
        return;
    const int32_t first = skin->glyphBase[SKIN_FIRSTSCRIPTGLYPH];
    if (first < 1)
        return;
    tSKINGLYPHSET& set = skin->mainButtonGlyphs;
    for (HIMAGELIST list : {set.normal, set.hot, set.disabled}) {
        if (!list)
            continue;
        while (ImageList_GetImageCount(list) > first + 1)
            ImageList_Remove(list, ImageList_GetImageCount(list) - 1);
    }
    set.count = set.normal ? ImageList_GetImageCount(set.normal) : 0;
}
