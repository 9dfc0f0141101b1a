/*
 * Gives the id that stands for no running engine thread.
 */
#include "audio/audio_engine.h"

DWORD AudioEngine_GetThreadId()
{
    return static_cast<DWORD>(-1);
}
