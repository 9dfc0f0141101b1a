// Inside of the writing side of the file-format layer: the output file, the file types that render,
// their templates and the writers.
#pragma once

#include "nkfilewrite.h"
#include "nksync.h"
#include "platform/fileio/fio_internal.h"

#include <stdint.h>

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace fio {

// An output file written under a unique name beside its target, which it takes only on Commit.
// Writes go through buffers that a thread of the file's own writes out while the writer goes on
// (a few buffers at a time: a writer faster than the disk waits for one); the position counts
// every byte written. A failure of that thread is answered by the next call.
class CFileOut {
public:
    CFileOut() = default;
    ~CFileOut() { Abandon(); }
    CFileOut(const CFileOut&) = delete;
    CFileOut& operator=(const CFileOut&) = delete;

    // Checks that the target can be written (its folder exists, its name is allowed, a file there
    // is not read-only or in use) and creates the file beside it.
    HRESULT Create(const wchar_t* target);
    HRESULT Write(const void* data, uint32_t bytes);
    HRESULT WriteZeros(uint32_t bytes);
    // Writes data after everything written so far without copying it: the caller leaves data as
    // it is until WaitWritten(data) (or any call other than the writes) returns.
    HRESULT WriteBorrowed(const void* data, uint32_t bytes);
    // Waits until the borrowed data is on the file.
    HRESULT WaitWritten(const void* data);
    // Writes over bytes written before (the position stays).
    HRESULT WriteAt(uint64_t position, const void* data, uint32_t bytes);
    uint64_t Position() const { return m_position; }
    // Writes the file out to the disk, closes it and gives it the target's name (replacing a file
    // there).
    HRESULT Commit();
    // Closes and deletes the file (nothing under the target's name changes).
    void Abandon();

private:
    struct tPENDING {
        const uint8_t* data;
        uint32_t bytes;
        uint8_t* owned;   // a buffer of ours, given back when written
        bool copy;        // owned is a copy of a few bytes, freed when written
    };
    HRESULT Flush();
    HRESULT Queue(const uint8_t* data, uint32_t bytes, uint8_t* owned, bool copy = false);
    // A written buffer of ours: a full one kept for the next, a copy freed (under m_lock).
    void GiveBack(const tPENDING& job);
    // Waits until every queued write is done: the first failure.
    HRESULT Drain();
    HRESULT WriteRaw(const void* data, uint32_t bytes);
    void WriterLoop();
    // Puts the file on the disk each time the writer asks, while it goes on writing.
    void FlusherLoop();
    void StopWriter();
    HRESULT Failure();

    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_note = nullptr;   // the temporary file's note (a run ended part way leaves it)
    wchar_t m_target[MAX_PATH] = {};
    wchar_t m_temp[MAX_PATH] = {};
    uint64_t m_position = 0;
    uint8_t* m_buffer = nullptr;
    uint32_t m_used = 0;
    // The writing thread and what it shares (under m_lock).
    std::thread m_writer;
    CSrwLock m_lock;
    CSrwCondition m_cv;
    std::deque<tPENDING> m_queue;     // the front one is being written
    std::vector<uint8_t*> m_spare;    // buffers written out
    int32_t m_buffers = 0;            // buffers made
    std::thread m_flusher;
    CSrwCondition m_flushCv;
    bool m_flushAsked = false;
    uint64_t m_written = 0;           // bytes the writer put in the file
    uint64_t m_flushed = 0;           // of those, on the disk
    bool m_stop = false;
    HRESULT m_error = S_OK;
};

// The kinds of writer of the built-in types.
enum tWRITERKIND : int32_t {
    WRITER_WAV = 0,
    WRITER_WAVE64 = 1,
    WRITER_AVI = 2,
    WRITER_MPEG = 3,
};

// One template: zero rates and sizes follow the project's formats.
struct tTEMPLATEDEF {
    const wchar_t* name;
    const wchar_t* description;
    bool audio;
    uint32_t rate;        // 0: the project's
    uint16_t bits;        // 0: the project's
    uint16_t channels;    // 0: the project's (2, or 6 for a 5.1 master)
    bool floating;
    bool video;
    int32_t width;        // 0: the project's
    int32_t height;
    double frameRate;     // 0: the project's
    int32_t fieldOrder;
    double pixelAspect;   // 0: the project's
    uint32_t codec;       // a video compressor's four characters; 0 uncompressed
    int32_t splitCount;   // above 1: one file per mixer strip (mono: one per strip's channel)
    const WAVEFORMATEX* audioCodec;  // an installed audio compressor's format, or null for PCM
    bool custom;          // the user's own, kept in the type's template folder
    uint32_t videoBitRate;  // bits a second of a type with fixed rates; 0 otherwise
    uint32_t audioBitRate;
};

// What a writer is made for: its kind and the selected template's compressor.
struct tWRITERCHOICE {
    tWRITERKIND kind;
    uint32_t codec;
    int32_t quality;      // of the compressor, 0-10000
    const WAVEFORMATEX* audioCodec;  // WAV: the compressed format the PCM is encoded to, or null
};

HRESULT Writer_Create(const tWRITERCHOICE& choice, INkFileWriter** out);

// 16-bit PCM through an installed audio compressor, a block at a time: each call hands out what
// the compressor made of the block (and of what it kept back from the blocks before); the last
// call, with last set, flushes the rest.
class CAcmEncoder {
public:
    CAcmEncoder() = default;
    ~CAcmEncoder();
    CAcmEncoder(const CAcmEncoder&) = delete;
    CAcmEncoder& operator=(const CAcmEncoder&) = delete;
    // blockBytes: the most PCM bytes one Encode call brings. 0x8004E047 when no compressor takes it.
    HRESULT Open(const WAVEFORMATEX& pcm, const WAVEFORMATEX* codec, uint32_t blockBytes);
    HRESULT Encode(const uint8_t* pcm, uint32_t bytes, bool last, std::vector<uint8_t>* out);
    void Close();

private:
    struct tSTATE;
    tSTATE* m_s = nullptr;
};

// The manager's render side (one per manager).
HRESULT RenderTypes_Create(INkFileIORender** out);
// A type list over the manager's render side.
HRESULT TypeList_Create(INkFileIORender* types, INkFileTypeList** out);

// The simulated space left for writers (-1: no limit).
int64_t WriteSpace_Take(uint32_t bytes, bool* refused);

// Bytes after which an AVI file starts its next RIFF segment.
uint64_t AviSegment_Bytes();

// The output frame rate as a rational rate / scale.
void FrameRate_ToRational(double rate, uint32_t* numerator, uint32_t* denominator);

} // namespace fio
