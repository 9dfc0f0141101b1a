// External control's notices from the model, until external control exists.
#include "transport/transport.h"

int32_t ExtCtl_Notify(int32_t, uint32_t, uint32_t, void*, void*)
{
    return 0;
}
