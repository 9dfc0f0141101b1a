// External control surfaces.
#pragma once

void ExtCtl_Shutdown();
