/*
 * Does nothing when asked to close the pool; no state changes.
 */
#include "shell/pending_media.h"

void MediaPool_CloseAppPool()
{
}
