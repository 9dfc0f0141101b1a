// The model's notices to external control, until external control exists.
#include "transport/transport.h"

int32_t ExtCtl_Notify(int32_t, uint32_t, uint32_t, void*, void*)
{
    return 0;
}
