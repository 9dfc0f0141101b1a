// Track motion records: the own and the parent motion block of a video track and their keys.
#pragma once

#include <stdint.h>
#include "nkgeom.h"
#include "nklist.h"

struct tTRACK;

enum : int32_t {
    TRACKMOTION_POSITION = 0,
    TRACKMOTION_SHADOW   = 1,
    TRACKMOTION_GLOW     = 2,
    TRACKMOTION_LISTS    = 3,
};

// Block flags.
enum : uint32_t {
    TRKMOTION_PRESENT = 0x1,
    TRKMOTION_PARENT  = 0x4,
    TRKMOTION_SHADOW  = 0x8,
    TRKMOTION_GLOW    = 0x10,
};

// Key flags.
enum : uint32_t {
    TRKMOTIONKEY_SELECTED = 0x1,
    TRKMOTIONKEY_STRIP    = 0x2,
    TRKMOTIONKEY_RIPPLED  = 0x4,
};

struct tTRACKMOTIONKEY {
    int64_t          nTime;
    uint32_t         adwReserved[2];
    int32_t          nType;        // EKEYFRAMETYPE of the segment to the next key
    double           dSmoothness;
    uint32_t         dwFlags;      // TRKMOTIONKEY_*
    tBOUNDINGEDITBOX box;
    float            afColor[4];   // shadow and glow: blue, green, red, alpha
    double           dBlur;
    double           dIntensity;
};

struct tTRACKMOTION {
    uint32_t  dwFlags;             // TRKMOTION_*
    tTRACK*   pOwner;
    uint32_t  dwReserved;
    tNKLIST*  apLists[TRACKMOTION_LISTS];
    int32_t   nSelectedLane;
    int64_t   nCursorTime;
    double    dOutputAspect;
};

// Shadow or glow settings at a time.
struct tTRACKMOTIONFX {
    float   afColor[4];
    double  dBlur;
    double  dIntensity;
    int32_t nList;
};
