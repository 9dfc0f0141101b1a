#include "shell/app.h"

NKRESULT App_CreateFrameworkApp(HINSTANCE)
{
    return NK_S_OK;
}

void App_DestroyFrameworkApp()
{
}
