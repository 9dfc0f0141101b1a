#include "transport/transport.h"

bool Transport_IsAnyPlaying()
{
    return false;
}

bool Transport_IsRecording()
{
    return false;
}

bool Transport_IsRecMonitoring()
{
    return false;
}

int32_t ExtCtl_Notify(int32_t, uint32_t, uint32_t, void*, void*)
{
    return 0;
}
