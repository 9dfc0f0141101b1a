// Render slices: one cooked instant of an output frame, built under the project's shared lock and
// rendered without it, with its render key: equal keys mean equal pictures within one run.
#pragma once

#include <stdint.h>

#include <vector>

#include "video/composite_tree.h"
#include "video/cooked.h"

struct INkVideoStream;

// Slice flags.
enum : uint32_t {
    SLICEF_SINGLESOURCE = 0x1,
    SLICEF_CLIPBOARD    = 0x2,
    SLICEF_KEYED        = 0x4,
};

struct tRENDERSLICE {
    uint32_t         flags;            // SLICEF_*
    INkVideoStream*  sourceReader;
    int64_t          sourceFrame;
    tVIDEOFORMATDESC sourceFormat;
    int32_t          sourceWidth;
    int32_t          sourceHeight;
    int32_t          outputWidth;
    int32_t          outputHeight;
    tCOMPOSITENODE   tree;
    void*            bspTree;
    void*            textureSource;
    uint8_t          camera[80];
    tCOOKEDFILTERS   outputFx;
    float            fadeAmount;
    float            fadeColour[4];
    int64_t          sampleIndex;
    int32_t          fieldMode;
    int32_t          duplicateField;
    int32_t          timeVaryingNodes;
    int32_t          fieldSensitiveNodes;
    IUnknown*        pluginHost;
    uint32_t         key;
    // Where the slice's frame starts (100-ns), for the compositor.
    int64_t          startTime;
};

typedef std::vector<tRENDERSLICE> tRENDERSLICELIST;

// Builds the slice of a time (frame indexes at the settings' rate; the half-frame shift moves the
// slice to the second field). Takes the project lock shared itself. The caller frees the slice
// also after a failure.
NKRESULT RenderSlice_Build(tRENDERSLICE* slice, tPROJECT* project, const tRENDERSETTINGS* settings,
                           int64_t sliceFrame, int64_t frame, int32_t fieldMode, int halfFrameShift,
                           int allowPrerender, int fullProcessing);
// The slice that shows the frames just inside an edit point: one event over the whole frame, or
// two side by side (edge 0 its start, 1 its end). 1 when the first event does not exist.
NKRESULT RenderSlice_BuildEditPreview(tPROJECT* project, const tRENDERSETTINGS* settings, tRENDERSLICELIST* list,
                                      int64_t firstId, int32_t firstEdge, int64_t secondId, int32_t secondEdge);
// The list becomes one slice showing the clipboard image source scaled to the whole frame; its
// key never repeats.
NKRESULT RenderSlice_BuildClipboardImage(const tRENDERSETTINGS* settings, tRENDERSLICELIST* list,
                                         INkVideoStream* source);
void RenderSlice_Free(tRENDERSLICE* slice);
uint32_t RenderSlice_GetKey(tRENDERSLICE* slice);
uint32_t RenderSliceList_GetKey(tRENDERSLICELIST* list);
void RenderSliceList_Free(tRENDERSLICELIST* list);
// Takes out the tracks that cannot be seen: muted or empty ones, and those below an opaque
// full-frame track; true when anything was removed.
bool CompositeTree_PruneInvisible(tCOMPOSITENODE* node);
bool CompositeTree_PruneBelowOpaque(tCOMPOSITENODE* root, int32_t width, int32_t height);
