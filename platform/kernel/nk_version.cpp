#include "nkkernel.h"

NKAPI int NKCALL NkKernel_CheckVersion(HWND owner, const wchar_t* product, uint32_t version, int flags, int reserved)
{
    // This library serves exactly the product version it was built with.
    return version == NK_PRODUCT_VERSION ? 0 : 1;
}
