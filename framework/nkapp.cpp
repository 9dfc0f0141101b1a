#include "framework/nkapp.h"

HINSTANCE NkApp_GetInstance()
{
    return GetModuleHandleW(nullptr);
}

HINSTANCE NkApp_GetResourceInstance()
{
    return GetModuleHandleW(nullptr);
}
