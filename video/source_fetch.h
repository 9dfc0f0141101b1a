// Source frames of one slice read side by side. A reader holds the frame it gives until the frame
// is given back on the thread that read it, so every read beyond the first runs on a fetch thread
// of its own, which keeps the frame until it is told to give it back.
#pragma once

#include <windows.h>
#include <stdint.h>

struct INkVideoStream;

struct tSOURCEREAD {
    INkVideoStream*         reader;    // in: one reader per read (none twice in one call)
    int64_t                 frame;     // in
    uint32_t                options;   // in: the reader options
    HRESULT                 hr;        // out: the reader's answer
    void*                   pixels;    // out: the frame while it is held
    const BITMAPINFOHEADER* header;    // out
    int32_t                 slot;      // the thread holding it: -1 the caller's
};

// Reads every frame at once (the first on this thread, up to a few more on the fetch threads, any
// others here after them) and returns when all are read; the frames stay held until
// SourceFetch_Release. One call at a time reads (a second one waits for the first).
void SourceFetch_Read(tSOURCEREAD* reads, int32_t count);
// Gives every frame read back, each on the thread that read it: those read here at once, those of
// the fetch threads while the caller goes on (a reader asked for a frame meanwhile waits for its
// thread to give it back).
void SourceFetch_Release(tSOURCEREAD* reads, int32_t count);
