#include "nkkernel.h"
#include "nkerror.h"

NKAPI int NKCALL NkKernel_CheckVersion(HWND owner, const wchar_t* product, uint32_t version, int flags, int reserved)
{
    // This library serves exactly the product version it was built with.
    if (version == NK_PRODUCT_VERSION)
        return 0;
    // The caller stops without a word of its own, so the mismatch is reported here.
    NkMsgBox(owner, MB_ICONSTOP | MB_OK,
             L"%s cannot start: its kernel library (tovin50k.dll) belongs to another version.\n\n"
             L"Program version %u.%u.%u, kernel library version %u.%u.%u. Please install the program again.",
             product && product[0] ? product : L"The program", (version >> 24) & 0xFF, (version >> 16) & 0xFF,
             version & 0xFFFF, (NK_PRODUCT_VERSION >> 24) & 0xFF, (NK_PRODUCT_VERSION >> 16) & 0xFF,
             NK_PRODUCT_VERSION & 0xFFFF);
    return 1;
}
