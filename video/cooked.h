// What the slice builder cooks of the project for one instant of an output frame: tracks, their
// event layers, effects and composite records. Cooked records hold their own references to readers
// and plug-ins and never point back into the editable model, so that they are rendered without
// the project lock.
#pragma once

#include "nkgeom.h"

#include <windows.h>
#include <stdint.h>

#include "include/videoformat.h"
#include "model/video_ctx.h"
#include "video/shadow_glow.h"

struct INkVideoStream;
struct tPROJECT;
struct tTRACK;
struct tEVENT;
struct tNKLIST;

// The render settings a slice is built with: a copy of the render context's settings block.
struct tRENDERSETTINGS {
    tVIDEOCTXFORMAT format;
    double          sliceRate;     // the output rate, or the sampling rate of a sub-frame sample
    uint32_t        renderFlags;   // bit 0: frame-rate conversion for every event
};

// One video plug-in cooked for one time.
struct tCOOKEDFILTER {
    IUnknown* plugin;        // one reference held
    IUnknown* instance;      // one reference held, or null
    GUID      clsid;
    uint32_t  entry[4];      // the chain entry's cookie, kind, flags and change count
    void*     block1;        // the parameter values at the time (floats)
    uint32_t  block1Bytes;
    void*     block2;
    uint32_t  block2Bytes;
    int64_t   value;
    double    progress;      // a transition's position, 0 to 1
    int32_t   inPlace;
    int64_t   timeOffset;
    uint32_t  flags;         // COOKEDFILTERF_*
};

enum : uint32_t {
    COOKEDFILTERF_TRANSPARENT = 0x1,
    COOKEDFILTERF_TIMEVARYING = 0x4,   // the time offset is part of the key
};

struct tCOOKEDFILTERS {
    int32_t        count;
    tCOOKEDFILTER* items;
};

// Event layer flags.
enum : uint32_t {
    LAYERF_PANCROP     = 0x1,
    LAYERF_POLYGON     = 0x2,
    LAYERF_RATECONVERT = 0x4,
    LAYERF_WHOLESOURCE = 0x8,
    LAYERF_FADEOUT     = 0x10,
    LAYERF_NOREADER    = 0x20,
    LAYERF_FLICKER     = 0x40,
    LAYERF_UNDERSAMPLE = 0x80,
    LAYERF_GENSTATE    = 0x100,
};

struct tCOOKEDPOLY {
    float   vertices[8][7];   // x, y, z, w, u, v, weight
    int32_t count;
};

// One event as it shows on its track at the slice's time.
struct tCOOKEDEVENT {
    uint32_t         flags;          // LAYERF_*
    INkVideoStream*  reader;         // one reference, or null
    int64_t          sourceFrame;
    uint32_t         genState;
    uint32_t         keyWord;        // what the key sees of the media and the reader
    int64_t          frameCount;
    double           fraction;
    double           speed;
    int64_t          sourceOffset;
    int64_t          timeInEvent;
    RECT             srcRect;        // 18.14 fixed point, source pixels
    RECT             dstRect;        // 18.14 fixed point, output pixels
    tCOOKEDPOLY      poly;
    double           uScale;
    double           vScale;
    RECT             clip;
    tCOOKEDFILTERS   pre;
    tCOOKEDFILTERS   post;
    tCOOKEDFILTERS   media;
    float            gain;
    float            peak;
    tVIDEOFORMATDESC desc;
    int32_t          pixelType;
    uint32_t         options;
    void*            mask;
    int32_t          nativeWidth;
    int32_t          nativeHeight;
};

// Composite record flags.
enum : uint32_t {
    COMPRECF_QUAD   = 0x1,   // placed by its quad
    COMPRECF_NEEDED = 0x2,   // composited even with nothing below
    COMPRECF_PERSPECTIVE = 0x4,   // the quad is a picture seen in perspective
};

// A track's 2D shadow or glow at the slice's time, and where its own box places the track's
// image on the output (whole pixels; the quad when the box turns or mirrors).
struct tSHADOWGLOWREC {
    tSHADOWGLOWPARAMS params;
    uint32_t          byQuad;
    RECT              rect;
    float             quad[4][4];
};

struct tSHADOWGLOWLIST {
    int32_t        count;
    tSHADOWGLOWREC items[2];   // the shadow, then the glow
};

struct tCOMPOSITEREC {
    uint32_t       flags;    // COMPRECF_*
    int32_t        mode;
    float          level;
    uint8_t        box[160]; // the track motion box at the time
    RECT           rect;     // 18.14 fixed point
    GUID           clsid;
    tCOOKEDFILTER* custom;
    tSHADOWGLOWLIST* shadowGlow;   // null without shadow and glow
    float          quad[4][4];
    int32_t        effectWidth;
    int32_t        effectHeight;
};

// Cooked track flags.
enum : uint32_t {
    COOKEDF_HIDDEN = 0x8,
};

struct tCOOKEDTRACK {
    uint32_t       flags;            // COOKEDF_*
    int32_t        layerCount;
    tCOOKEDEVENT   layers[2];
    tCOOKEDFILTER* transition;
    int64_t        transitionTime;
    tCOOKEDFILTERS pre;
    tCOOKEDFILTERS post;
    float          fadeAmount;
    float          fadeColour[4];    // blue, green, red premultiplied by alpha, and alpha
    tCOMPOSITEREC  own;
    void*          sampler;
    tCOMPOSITEREC  parent;
    int32_t        depth;
    int32_t        fieldSensitive;
    void*          bsp;
    void*          scene;
    double         matrix[16];
    uint32_t       last;             // bit 0: the root's record
};

// ---- Keys: key <- key + crc(key, bytes) ----
uint32_t RenderKey_Add(uint32_t key, const void* bytes, uint32_t count);
template <class T>
inline uint32_t RenderKey_AddValue(uint32_t key, const T& value)
{
    return RenderKey_Add(key, &value, sizeof(T));
}
uint32_t RenderKey_AddFilterState(const tCOOKEDFILTER* filter, uint32_t key);
uint32_t RenderKey_AddFilters(const tCOOKEDFILTERS* filters, uint32_t key);
uint32_t RenderKey_AddCookedTrack(const tCOOKEDTRACK* track, uint32_t key);

// ---- Fades, segments, effects ----
float FadeCurve_Evaluate(int64_t elapsed, int64_t length, int32_t curve, float g0, float g1);
// Effect selections: 0 all, 1 before pan/crop, 2 after it, 3 before compositing, 4 after it.
int32_t FilterArray_Cook(tCOOKEDFILTERS* out, int32_t* fieldSensitive, tNKLIST* chain, int64_t time, int64_t start,
                         int64_t length, double progress, int noEffects, int32_t selection);
void FilterArray_Free(tCOOKEDFILTERS* filters);
void FrameSource_Clear(tCOOKEDFILTER* filter);

// ---- Tracks and events (caller holds the project lock shared) ----
NKRESULT TrackCook_Cook(tCOOKEDTRACK* cooked, tPROJECT* project, tTRACK* track, const tRENDERSETTINGS* settings,
                        int64_t time, int64_t frameTime, int32_t fieldMode, int noEffects);
void TrackCook_Free(tCOOKEDTRACK* cooked);
NKRESULT EventCook_Cook(tCOOKEDEVENT* layer, int32_t* fieldSensitive, const tRENDERSETTINGS* settings,
                        tPROJECT* project, tEVENT* event, float gain, float peak, int64_t time, int64_t frameTime,
                        int noEffects, int32_t fieldMode);
void EventCook_Free(tCOOKEDEVENT* layer);
void EventCook_PlaceRect(RECT* dst, RECT* src, RECT* clip, SIZE source, SIZE output, int maintain, int sourceSize,
                         double sourceAspect, double outputAspect);
int32_t RenderSettings_GetDecodeDivisor(const tRENDERSETTINGS* settings);
// A track motion box in output pixels: the unit picture's corners (-1, 1), (1, 1), (1, -1),
// (-1, -1) placed by the box (a parent box's sizes are in frame widths).
struct tBOUNDINGEDITBOX;
void MotionBox_GetCorners(tNKVECTORDP out[4], const tBOUNDINGEDITBOX* box, int parent, SIZE output, double pixelAspect);
void MotionBox_GetQuad(float out[4][4], const tBOUNDINGEDITBOX* box, int parent, SIZE output, double pixelAspect);
void MotionBox_GetRect(RECT* out, const tBOUNDINGEDITBOX* box, int parent, SIZE output, double pixelAspect);
// A 3D track's picture: the unit picture placed by the whole box (turns about every axis, depth)
// and seen through the camera, in output pixels.
constexpr double kFieldOfView3D = 0.7853981633974483;   // 45 degrees
void MotionBox_GetProjectedQuad(float out[4][4], const tBOUNDINGEDITBOX* box, int parent, SIZE output,
                                double pixelAspect);
// An event layer's opacity for pruning: 0 unless it certainly covers with its fade level.
float EventLayer_GetOpacity(const tCOOKEDEVENT* layer);
