// String ids of the project model.
#pragma once

#define IDS_MODEL_MEDIABINS     422
#define IDS_MODEL_VIDEORULER    16490
#define IDS_MODEL_UNNAMEDTAKE   16929
#define IDS_MODEL_TRACKN        16931
#define IDS_MODEL_UNTITLED      17058
#define IDS_MODEL_COPYOF        17059
