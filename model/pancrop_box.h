// A pan/crop box: the quadrilateral a pan/crop key selects in an event's source frame.
#pragma once

#include <stdint.h>

struct tPANCROPPOINT {
    float x, y, z, w;
};

// Corners 0..3 run top-left, top-right, bottom-right, bottom-left before rotation and mirroring;
// the centre is the rotation centre (a key's, not necessarily the corners' middle).
struct tPANCROPBOX {
    tPANCROPPOINT corner[4];
    tPANCROPPOINT centre;
    double        angle;      // radians; the corners are already turned by it
    uint32_t      reserved;
};

// Cosine and sine with quarter turns made exact (a magnitude below 1e-6 snaps to 0).
void PanCrop_SinCos(double angle, double* cosine, double* sine);

tPANCROPBOX* PanCropBox_Offset(tPANCROPBOX* box, float dx, float dy);
// Turns the corners about centre (null: the box's own centre point); out may be in.
void PanCropBox_Rotate(tPANCROPBOX* out, const tPANCROPBOX* in, double angle, const tPANCROPPOINT* centre);
// The axis-aligned box around the corners; the centre, angle and reserved word stay.
void PanCropBox_GetBounds(tPANCROPBOX* out, const tPANCROPBOX* in);
void PanCropBox_Scale(tPANCROPBOX* out, const tPANCROPBOX* in, float cx, float cy, float sx, float sy);
void PanCropBox_GetCentre(tPANCROPPOINT* out, const tPANCROPBOX* box);
double PanCropBox_GetWidth(const tPANCROPBOX* box);
double PanCropBox_GetHeight(const tPANCROPBOX* box);
