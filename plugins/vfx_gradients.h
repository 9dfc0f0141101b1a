// The shared gradient images and DrawDib context of the video effect windows.
#pragma once

#include <windows.h>
#include <vfw.h>

#include "result.h"

struct tVFXGRADIENTS {
    HDRAWDIB drawDib;
};

extern tVFXGRADIENTS g_VfxGradients;

NKRESULT VfxGradients_Create(tVFXGRADIENTS* images);
void VfxGradients_Destroy(tVFXGRADIENTS* images);
