// The model's calls into the transport and external control, until those exist.
#include "transport/transport.h"

bool Transport_IsAnyPlaying()
{
    return false;
}

int32_t ExtCtl_Notify(int32_t, uint32_t, uint32_t, void*, void*)
{
    return 0;
}
