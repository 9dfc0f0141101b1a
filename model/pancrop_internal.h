// What the pan/crop sources share among themselves.
#pragma once

#include "model/pancrop.h"
#include "nklist.h"

struct tPROJECT;

inline tPANCROPKEY* PanCrop_PositionKeys(const tNKLIST* list)
{
    return list ? static_cast<tPANCROPKEY*>(list->pItems) : nullptr;
}

inline tPANCROPMASKKEY* PanCrop_MaskKeys(const tNKLIST* list)
{
    return list ? static_cast<tPANCROPMASKKEY*>(list->pItems) : nullptr;
}

// The project whose lock guards the record: its event's, else the current one.
tPROJECT* PanCrop_Project(const tPANCROP* record);
int32_t   PanCrop_DefaultInterpolation();
// A list outside 0 and 1 means the record's current list.
int32_t   PanCrop_ResolveList(const tPANCROP* record, int32_t list);
