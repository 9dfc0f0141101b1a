// The readers of "META:\" pseudo-files (generated media, image sequences, subclips) and the
// media's own video effects plug in here; each later module installs its part.
#pragma once

#include "media/media.h"

// Opens the reader of a pseudo-file into media->pReader (and sets writable, subclip fields ...).
typedef NKRESULT (*PFNMEDIAOPENMETA)(tMEDIA* media, const tMETADESC* desc, tMEDIAPOOL* pool);

struct tMEDIAMETAREADERS {
    PFNMEDIAOPENMETA pfnOpenGenerator;
    PFNMEDIAOPENMETA pfnOpenImageSequence;
    PFNMEDIAOPENMETA pfnOpenSubclip;
    // After a generated media opened: takes the generator's counters and normalises the path.
    void (*pfnAfterGeneratorOpen)(tMEDIA* media);
    // Destroys a media's video effect list (the kernel's plug-in cache list).
    void (*pfnDestroyFxList)(void* list);
};

void Media_SetMetaReaders(const tMEDIAMETAREADERS* readers);
const tMEDIAMETAREADERS* Media_GetMetaReaders();
