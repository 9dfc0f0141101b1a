#include "transport/extctl.h"

void ExtCtl_Shutdown()
{
}
