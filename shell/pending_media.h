// Stand-in for the media pools until the media branch is merged; deleted on that merge.
#pragma once

void MediaPool_CloseAppPool();
