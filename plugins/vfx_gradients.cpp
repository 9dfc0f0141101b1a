/*
 * Opens one DrawDib context per record on demand and closes it again; both calls can be repeated
 * without opening or closing it twice.
 */
#include "plugins/vfx_gradients.h"

tVFXGRADIENTS g_VfxGradients;

NKRESULT VfxGradients_Create(tVFXGRADIENTS* images)
{
    if (!images)
        return NK_E_POINTER;
    if (!images->drawDib)
        images->drawDib = DrawDibOpen();
    return images->drawDib ? NK_S_OK : NK_E_OUTOFMEMORY;
}

void VfxGradients_Destroy(tVFXGRADIENTS* images)
{
    if (!images)
        return;
    if (images->drawDib)
        DrawDibClose(images->drawDib);
    images->drawDib = nullptr;
}
