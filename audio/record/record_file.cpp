// Record files: naming, the header layouts, the buffered write path and the regions of the takes.
#include "audio/record/record_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include "audio/record/record_peaks.h"
#include "audio/record/recorder.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "nkaudio.h"
#include "project.h"
#include "track.h"

namespace {

// Takes one armed track's recording from an empty file to a finished one. RecordFile_Arm reserves
// a name, writes a provisional header and hands out a target; RecordFile_Append converts incoming
// frames into one of its two buffers, and each full buffer goes straight to disk. RecordFile_Close
// then rewrites the header for the real length and trims the file to match. That order matters:
// renaming, the switch to the Wave64 name and the writing of regions need the closed file, and
// RecordFile_Free comes last. The target's received (frames) and written (bytes) counts decide how
// much data the finished file claims.
PFNRECORDWRITE g_Writer;

// Sample data and region chunks pass through here, so an installed writer sees them;
// RecordFile_WriteHeader calls WriteFile itself and bypasses it.
BOOL Write(HANDLE f, const void* data, DWORD bytes, DWORD* written)
{
    if (g_Writer)
        return g_Writer(f, data, bytes, written);
    return WriteFile(f, data, bytes, written, nullptr);
}

void Put16(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
// Low byte first, whatever the alignment of p: 512 is stored as 00 02 00 00.
void Put32(uint8_t* p, uint32_t v) { Put16(p, v); Put16(p + 2, v >> 16); }
void Put64(uint8_t* p, uint64_t v) { Put32(p, static_cast<uint32_t>(v)); Put32(p + 4, static_cast<uint32_t>(v >> 32)); }

void PutFormat(uint8_t* p, const WAVEFORMATEX* f)
{
    Put16(p, f->wFormatTag);
    Put16(p + 2, f->nChannels);
    Put32(p + 4, f->nSamplesPerSec);
    Put32(p + 8, f->nAvgBytesPerSec);
    Put16(p + 12, f->nBlockAlign);
    Put16(p + 14, f->wBitsPerSample);
    // The extra-size field is 0, so the format block is always 18 bytes, the size both header
    // layouts count on.
    Put16(p + 16, 0);
}

// The first three parts are stored low byte first and the last eight as they stand, which is how a
// GUID lies in memory on Windows.
void PutGuid(uint8_t* p, uint32_t a, uint16_t b, uint16_t c, const uint8_t d[8])
{
    Put32(p, a);
    Put16(p + 4, b);
    Put16(p + 6, c);
    memcpy(p + 8, d, 8);
}

bool Exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}


// The track's display name as a file name.
void BaseName(tTRACK* track, wchar_t* base, int capacity)
{
    wchar_t name[260] = {};
    {
        // The lock covers only the read of the name; the copy in name is then worked on without
        // holding up the project.
        CProjectLock lock(track->pProject, 0);
        Track_GetDisplayName(track, name, 259);
    }
    int o = 0;
    // Characters that Windows forbids in file names, and control characters, become underscores:
    // "Gtr: 1/2" gives "Gtr_ 1_2". A name too long for base is cut, leaving room for the final
    // zero.
    for (const wchar_t* s = name; *s && o < capacity - 1; ++s)
        base[o++] = wcschr(L"\\/:*?\"<>|", *s) || *s < 32 ? L'_' : *s;
    base[o] = 0;
    if (!o)
        wcsncpy(base, L"Track", capacity);
}

// The buffer full of frames goes to the file whole (the file pointer follows the last write).
NKRESULT FlushBuffer(tRECORDTARGET* t, uint32_t bytes)
{
    // A failure is permanent for the target: each later call returns the error without touching
    // the file, so nothing lands after a gap.
    if (!bytes || t->failed)
        return t->failed ? RECORDER_E_WRITE : NK_S_OK;
    DWORD done = 0;
    // A write that succeeds but stores fewer bytes than asked counts as failed too.
    if (!Write(t->file, t->buffers[t->current], bytes, &done) || done != bytes) {
        t->failed = 1;
        // What reached the disk before: the data stops at the last whole write.
        SetFilePointer(t->file, static_cast<LONG>(RECORDFILE_HEADER + t->written), nullptr, FILE_BEGIN);
        return RECORDER_E_WRITE;
    }
    // Reached only after a complete write, so written counts whole buffers and never part of one.
    // The other buffer is filled next, from its start.
    t->written += bytes;
    t->current ^= 1;
    t->fill = 0;
    return NK_S_OK;
}

} // namespace

void Record_GetFolder(tPROJECT* project, wchar_t* folder, int capacity)
{
    // An empty string counts as not chosen, and a null project goes straight to the folder chosen
    // last.
    const wchar_t* from = project && project->szRecordFolder[0] ? project->szRecordFolder
                          : g_RecordFolder[0]                      ? g_RecordFolder
                                                                   : nullptr;
    if (from) {
        wcsncpy(folder, from, capacity - 1);
        folder[capacity - 1] = 0;
    } else {
        // No folder chosen yet: the user's temporary folder keeps the recording.
        GetTempPathW(capacity, folder);
    }
    size_t n = wcslen(folder);
    // RecordFile_ChooseName joins folder and name with nothing between them, so the backslash has
    // to be here. It is added only when it and the final zero still fit.
    if (n && folder[n - 1] != L'\\' && n + 1 < static_cast<size_t>(capacity)) {
        folder[n] = L'\\';
        folder[n + 1] = 0;
    }
}

// Null brings back plain WriteFile. The pointer is read at each write with no lock, so change it
// while nothing is recording.
void RecordFile_SetWriter(PFNRECORDWRITE writer)
{
    g_Writer = writer;
}

// Only looks for a free name and creates nothing; the caller makes the file. On failure path still
// holds the last name tried.
NKRESULT RecordFile_ChooseName(const wchar_t* folder, const wchar_t* base, wchar_t* path, int capacity)
{
    for (int n = 1; n < 100000; ++n) {
        wchar_t other[MAX_PATH];
        _snwprintf(path, capacity, L"%s%s Recording %d.wav", folder, base, n);
        path[capacity - 1] = 0;
        // The .w64 name must be free as well, since RecordFile_PromoteWave64 may move the finished
        // recording to it.
        _snwprintf(other, MAX_PATH, L"%s%s Recording %d.w64", folder, base, n);
        other[MAX_PATH - 1] = 0;
        if (!Exists(path) && !Exists(other))
            return NK_S_OK;
    }
    return RECORDER_E_FILE;
}

bool RecordFile_NeedsWave64(int64_t dataBytes)
{
    // A RIFF size field holds 32 bits whatever the limit is set to.
    const int64_t riffMost = 0xFFFFFFFFll - 504;
    // The preference can lower the switching point but not raise it past 4,294,966,791 bytes,
    // where data plus 504 just fits the 32-bit RIFF size.
    const int64_t limit = g_Prefs.bytesBeforeWritingRIFF64 < riffMost ? g_Prefs.bytesBeforeWritingRIFF64 : riffMost;
    return dataBytes > limit;
}

// Call it after RecordFile_Close, which sets dataBytes; until then that is 0 and the file is still
// open.
bool RecordFile_PromoteWave64(tRECORDTARGET* t)
{
    const size_t n = wcslen(t->path);
    if (!RecordFile_NeedsWave64(t->dataBytes) || n <= 3 || t->fileOpen)
        return false;
    wchar_t path[MAX_PATH];
    wcscpy(path, t->path);
    // Only the last two characters change, so "Bass Recording 1.wav" becomes "Bass Recording
    // 1.w64".
    path[n - 2] = L'6';
    path[n - 1] = L'4';
    return RecordFile_Move(t, path);
}

// Both layouts fill exactly 512 bytes, so the samples start at the same place in either. The
// header written at arming can therefore be replaced by the other kind at the end without moving
// any data.
NKRESULT RecordFile_WriteHeader(HANDLE file, const WAVEFORMATEX* f, int64_t dataBytes)
{
    uint8_t h[RECORDFILE_HEADER] = {};
    if (!RecordFile_NeedsWave64(dataBytes)) {
        const uint32_t F = 18;
        memcpy(h, "RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 512 + dataBytes - 8.
        Put32(h + 4, static_cast<uint32_t>(dataBytes + 504));
        memcpy(h + 8, "WAVEfmt ", 8);
        Put32(h + 16, F);
        PutFormat(h + 20, f);
        memcpy(h + 20 + F, "JUNK", 4);
        // The filler pushes the data chunk to byte 504: it starts at 38, has 8 bytes of chunk
        // header and 476 - 18 = 458 of content, and 38 + 8 + 458 = 504.
        Put32(h + 24 + F, 476 - F);
        memcpy(h + 504, "data", 4);
        Put32(h + 508, static_cast<uint32_t>(dataBytes));
    } else {
        static const uint8_t riffTail[8] = {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
        static const uint8_t waveTail[8] = {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
        const uint32_t G = 48;  // 24 + 18, rounded up to a multiple of 8
        PutGuid(h, 0x66666972, 0x912E, 0x11CF, riffTail);
        // Wave64 sizes count the chunk's own 24-byte header, unlike RIFF ones, so this is the
        // whole file and the data size below is dataBytes + 24.
        Put64(h + 16, static_cast<uint64_t>(dataBytes + 512));
        PutGuid(h + 24, 0x65766177, 0xACF3, 0x11D3, waveTail);
        PutGuid(h + 40, 0x20746D66, 0xACF3, 0x11D3, waveTail);
        Put64(h + 56, G);
        PutFormat(h + 64, f);
        PutGuid(h + 40 + G, 0x6B6E756A, 0xACF3, 0x11D3, waveTail);
        // The filler starts at 40 + 48 = 88 and is 448 - 48 = 400 bytes long with its header, so
        // the data chunk begins at 488 and its samples at 512.
        Put64(h + 56 + G, 448 - G);
        PutGuid(h + 488, 0x61746164, 0xACF3, 0x11D3, waveTail);
        Put64(h + 504, static_cast<uint64_t>(dataBytes + 24));
    }
    DWORD done = 0;
    // The file pointer is left at byte 512, where the first buffer of a newly armed target is then
    // written.
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteFile(file, h, sizeof(h), &done, nullptr) || done != sizeof(h))
        return RECORDER_E_WRITE;
    return NK_S_OK;
}

// On success the caller owns the target and must give it to RecordFile_Free; on failure out stays
// null and what was made so far is undone.
NKRESULT RecordFile_Arm(tPROJECT* project, tTRACK* track, tRECORDTARGET** out)
{
    *out = nullptr;
    int32_t input;
    int32_t mode;
    {
        CProjectLock lock(project, 0);
        input = Track_GetRecordInput(track);
        mode = track->block.audio.nRecordChannel;
    }
    // The recorder tells RECORDER_MAXINPUTS inputs apart.
    if (input < 0 || input >= RECORDER_MAXINPUTS)
        return RECORDER_E_NOTARGET;
    WAVEFORMATEX in = {};
    if (FAILED(NkRecordPort_GetFormat(input, &in)) || !in.nBlockAlign)
        return RECORDER_E_NOTARGET;
    // Zeroed memory lets RecordFile_Free take a half-built target: buffers not yet allocated are
    // null and get skipped.
    tRECORDTARGET* t = static_cast<tRECORDTARGET*>(calloc(1, sizeof(tRECORDTARGET)));
    if (!t)
        return NK_E_OUTOFMEMORY;
    t->owner = track;
    t->input = input;
    t->inFormat = in;
    t->format = in;
    // Picking or mixing channels needs at least two of them; a mono input is recorded as it is
    // whatever the track's mode.
    t->channelMode = mode >= 1 && mode <= 3 && in.nChannels > 1 ? mode : 0;
    if (t->channelMode) {
        t->format.nChannels = 1;
        t->format.nBlockAlign = static_cast<WORD>(in.wBitsPerSample / 8);
        // The rates must follow the single channel, as the buffer size is worked out from them:
        // 24-bit at 48,000 Hz gives 3 bytes a frame and 144,000 a second.
        t->format.nAvgBytesPerSec = in.nSamplesPerSec * t->format.nBlockAlign;
    }
    t->file = INVALID_HANDLE_VALUE;
    t->firstFrame = -1;
    t->length = -1;
    // Two buffers of a quarter second each, in steps of 12,288 bytes.
    uint64_t size = static_cast<uint64_t>(2000) * t->format.nAvgBytesPerSec / 8000 + 12288;
    // For 16-bit stereo at 44,100 Hz: 44,100 bytes are a quarter second, plus 12,288 is 56,388,
    // cut down to 49,152. Adding a step first means the size is never below a quarter second nor
    // zero.
    size -= size % 12288;
    t->bufferSize = static_cast<uint32_t>(size);
    for (uint8_t*& b : t->buffers) {
        b = static_cast<uint8_t*>(VirtualAlloc(nullptr, t->bufferSize, MEM_COMMIT, PAGE_READWRITE));
        if (!b) {
            RecordFile_Free(t);
            return NK_E_OUTOFMEMORY;
        }
    }
    // The waveform shown while recording; a format it cannot show records without it.
    if (RecordPeaks_Create(&t->format, 0, &t->peaks) == NK_E_OUTOFMEMORY) {
        RecordFile_Free(t);
        return NK_E_OUTOFMEMORY;
    }
    wchar_t folder[MAX_PATH], base[260];
    Record_GetFolder(project, folder, MAX_PATH);
    BaseName(track, base, 260);
    NKRESULT hr = RecordFile_ChooseName(folder, base, t->path, MAX_PATH);
    if (NK_SUCCEEDED(hr)) {
        // Share mode 0 keeps the file to this handle, so moving it, deleting it or opening it for
        // regions has to wait until the handle is closed.
        t->file = CreateFileW(t->path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
        if (t->file == INVALID_HANDLE_VALUE)
            hr = RECORDER_E_FILE;
        else if (NK_FAILED(RecordFile_WriteHeader(t->file, &t->format, 0)))
            hr = RECORDER_E_FILE;
    }
    if (NK_FAILED(hr)) {
        if (t->file != INVALID_HANDLE_VALUE) {
            CloseHandle(t->file);
            DeleteFileW(t->path);
        }
        // The handle is already closed; without this RecordFile_Free would close it a second time.
        t->file = INVALID_HANDLE_VALUE;
        RecordFile_Free(t);
        return hr;
    }
    t->fileOpen = 1;
    *out = t;
    return NK_S_OK;
}

// wfx must describe the same frames as the input the target was armed with: mode 0 copies them
// unchanged but advances by the file's frame size.
NKRESULT RecordFile_Append(tRECORDTARGET* t, const WAVEFORMATEX* wfx, const uint8_t* samples, int32_t frames)
{
    if (!t->fileOpen || frames <= 0)
        return NK_S_OK;
    if (t->failed)
        return RECORDER_E_WRITE;
    const uint32_t inAlign = wfx->nBlockAlign, outAlign = t->format.nBlockAlign;
    const uint32_t sampleBytes = wfx->wBitsPerSample / 8;
    int32_t done = 0;
    while (done < frames) {
        // Counts whole frames only, so a frame is never split between buffers. A block larger than
        // the room left is spread over several rounds.
        uint32_t room = (t->bufferSize - t->fill) / outAlign;
        int32_t step = static_cast<int32_t>(room < static_cast<uint32_t>(frames - done) ? room : frames - done);
        uint8_t* dst = t->buffers[t->current] + t->fill;
        const uint8_t* src = samples + static_cast<size_t>(done) * inAlign;
        if (t->channelMode == 0) {
            memcpy(dst, src, static_cast<size_t>(step) * inAlign);
        } else if (t->channelMode == 3) {
            NkAudio_ChannelChangeAvg(&t->format, dst, wfx, src, step);
        } else {
            const uint32_t channel = t->channelMode == 1 ? 0 : 1;
            // Takes one sample out of each input frame: for 24-bit stereo and mode 2, the 3 bytes
            // at offset 3 of every 6.
            for (int32_t i = 0; i < step; ++i)
                memcpy(dst + i * outAlign, src + i * inAlign + channel * sampleBytes, sampleBytes);
        }
        // Must come before received is advanced, because the old count is the position of this
        // step's first frame.
        RecordPeaks_Feed(t->peaks, dst, t->received, step);
        t->fill += static_cast<uint32_t>(step) * outAlign;
        t->received += step;
        done += step;
        // Flushed as soon as not one more frame fits, so there is room again at the start of each
        // round. If the write fails, the frames are already in received; RecordFile_Close makes up
        // for that with written.
        if (t->fill + outAlign > t->bufferSize) {
            NKRESULT hr = FlushBuffer(t, t->fill);
            if (NK_FAILED(hr))
                return hr;
        }
    }
    return NK_S_OK;
}

bool RecordFile_HasData(const tRECORDTARGET* t)
{
    return t->received > 0;
}

// The track's current name gets the same character replacement as when the file was named, so a
// name with a slash still matches. It may stand anywhere in the file name; the folder is not
// searched.
bool RecordFile_NameMatches(const tRECORDTARGET* t)
{
    wchar_t base[260];
    BaseName(t->owner, base, 260);
    const wchar_t* slash = wcsrchr(t->path, L'\\');
    return wcsstr(slash ? slash + 1 : t->path, base) != nullptr;
}

bool RecordFile_Move(tRECORDTARGET* t, const wchar_t* path)
{
    // MoveFileW does not replace an existing file, so a taken name gives false and the target
    // keeps its old path.
    if (!path || !path[0] || t->fileOpen || !MoveFileW(t->path, path))
        return false;
    wcsncpy(t->path, path, MAX_PATH - 1);
    t->path[MAX_PATH - 1] = 0;
    return true;
}

// Only lowers the frame count, so it has to run before RecordFile_Close, which cuts the file
// itself to that count.
void RecordFile_CutAtEnd(tRECORDTARGET* t)
{
    if (t->loopRecord || t->length <= 0 || !t->format.nSamplesPerSec)
        return;
    // length is in units of 100 ns, rounded to the nearest frame: 5,000,000 at 44,100 Hz is half a
    // second, 22,050 frames.
    const int64_t most = static_cast<int64_t>(static_cast<double>(t->length) * 1e-7 * t->format.nSamplesPerSec + 0.5);
    if (t->received > most)
        t->received = most;
}

NKRESULT RecordFile_Close(tRECORDTARGET* t, int deleteWhenEmpty)
{
    if (!t->fileOpen)
        return RECORDER_S_NOTOPEN;
    // Cleared first, so a second close returns RECORDER_S_NOTOPEN and a late RecordFile_Append
    // does nothing.
    t->fileOpen = 0;
    NKRESULT hr = NK_S_OK;
    if (t->received > 0 || !deleteWhenEmpty) {
        // The last, partly filled buffer goes out whole; the end of the file is then set at the data's
        // end, so that the header and the file hold exactly the frames received.
        if (!t->failed && t->fill)
            hr = FlushBuffer(t, t->fill);
        int64_t bytes = t->received * t->format.nBlockAlign;
        // After a failed write the header may claim only what reached the disk: with 192,000 bytes
        // received and 49,152 written, it says 49,152.
        if (t->failed || bytes > t->written)
            bytes = bytes < t->written ? bytes : t->written;
        t->dataBytes = bytes;
        NKRESULT header = RecordFile_WriteHeader(t->file, &t->format, bytes);
        LARGE_INTEGER end;
        end.QuadPart = RECORDFILE_HEADER + bytes;
        // Drops whatever lies past the claimed data, such as frames that RecordFile_CutAtEnd took
        // off after they were written.
        if (!SetFilePointerEx(t->file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(t->file))
            header = RECORDER_E_WRITE;
        // The first error is the one returned; a header error does not hide an earlier write
        // error.
        if (NK_FAILED(header) && NK_SUCCEEDED(hr))
            hr = header;
        if (t->failed && NK_SUCCEEDED(hr))
            hr = RECORDER_E_WRITE;
    }
    CloseHandle(t->file);
    t->file = INVALID_HANDLE_VALUE;
    // Comes after CloseHandle, as the file cannot be deleted while the target's own handle is
    // open.
    if (t->received == 0 && deleteWhenEmpty)
        DeleteFileW(t->path);
    return hr;
}

// Neither writes buffered frames nor finishes the header, and leaves the file on disk; a recording
// to be kept goes through RecordFile_Close first. Null is allowed.
void RecordFile_Free(tRECORDTARGET* t)
{
    if (!t)
        return;
    if (t->file != INVALID_HANDLE_VALUE && t->file)
        CloseHandle(t->file);
    for (uint8_t* b : t->buffers)
        if (b)
            VirtualFree(b, 0, MEM_RELEASE);
    RecordPeaks_Release(t->peaks);
    free(t);
}

NKRESULT RecordFile_WriteRegions(const wchar_t* path, const tRECORDREGION* regions, int32_t count)
{
    if (!path || !regions || count <= 0)
        return NK_S_FALSE;
    // A "cue " chunk with each region's start, and an "adtl" list with its name and length.
    std::vector<uint8_t> cue(12 + 24 * static_cast<size_t>(count));
    memcpy(cue.data(), "cue ", 4);
    // A chunk size leaves out the 8 bytes of name and size: two regions give 4 + 48 = 52 in a
    // chunk of 60 bytes.
    Put32(cue.data() + 4, static_cast<uint32_t>(4 + 24 * count));
    Put32(cue.data() + 8, static_cast<uint32_t>(count));
    std::vector<uint8_t> list(12);
    memcpy(list.data(), "LIST", 4);
    memcpy(list.data() + 8, "adtl", 4);
    for (int32_t i = 0; i < count; ++i) {
        // The id, counted from 1, ties a cue point to its label and its length in the list below.
        const uint32_t id = static_cast<uint32_t>(i + 1);
        const uint32_t at = static_cast<uint32_t>(regions[i].offset < 0 ? 0 : regions[i].offset);
        uint8_t* p = cue.data() + 12 + 24 * i;
        Put32(p, id);
        Put32(p + 4, at);
        memcpy(p + 8, "data", 4);
        Put32(p + 12, 0);
        Put32(p + 16, 0);
        Put32(p + 20, at);
        char text[64] = {};
        // One byte less than the buffer is offered, so the zeroed last byte ends the text in any
        // case.
        WideCharToMultiByte(CP_ACP, 0, regions[i].name, -1, text, sizeof(text) - 1, nullptr, nullptr);
        const uint32_t n = static_cast<uint32_t>(strlen(text)) + 1;
        uint8_t head[8];
        memcpy(head, "labl", 4);
        Put32(head + 4, 4 + n);
        list.insert(list.end(), head, head + 8);
        uint8_t idBytes[4];
        Put32(idBytes, id);
        list.insert(list.end(), idBytes, idBytes + 4);
        list.insert(list.end(), text, text + n);
        // Chunks start at even offsets: "Ab" takes 4 + 3 = 7 bytes and gets a pad byte, which the
        // size in its header leaves out.
        if ((4 + n) & 1)
            list.push_back(0);
        uint8_t ltxt[28] = {};
        memcpy(ltxt, "ltxt", 4);
        Put32(ltxt + 4, 20);
        Put32(ltxt + 8, id);
        Put32(ltxt + 12, static_cast<uint32_t>(regions[i].length < 0 ? 0 : regions[i].length));
        memcpy(ltxt + 16, "rgn ", 4);
        list.insert(list.end(), ltxt, ltxt + 28);
    }
    // Known only now that all labels are in; it was left at 0 until here.
    Put32(list.data() + 4, static_cast<uint32_t>(list.size() - 8));
    // Fails with RECORDER_E_FILE while the record target still has the file open.
    HANDLE f = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return RECORDER_E_FILE;
    NKRESULT hr = NK_S_OK;
    uint8_t head[12];
    DWORD done = 0;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(f, &size) || size.QuadPart < RECORDFILE_HEADER || !ReadFile(f, head, 12, &done, nullptr) ||
        done != 12 || memcmp(head, "RIFF", 4)) {
        hr = RECORDER_E_FILE;   // only RIFF/WAVE files take regions
    } else {
        // After the data, padded to an even length as chunks are.
        LARGE_INTEGER end = size;
        std::vector<uint8_t> tail;
        if (end.QuadPart & 1)
            tail.push_back(0);
        tail.insert(tail.end(), cue.begin(), cue.end());
        tail.insert(tail.end(), list.begin(), list.end());
        // A 1,512-byte file with one region named "A" gains 36 + 54 = 90 bytes, so the new RIFF
        // size is 1,512 + 90 - 8 = 1,594.
        const uint64_t riff = static_cast<uint64_t>(end.QuadPart) + tail.size() - 8;
        uint8_t riffSize[4];
        Put32(riffSize, static_cast<uint32_t>(riff));
        LARGE_INTEGER four;
        four.QuadPart = 4;
        // The order counts: a total too large for RIFF stops before anything is written, and the
        // size at byte 4 is changed only once the chunks are completely in the file.
        if (riff > 0xFFFFFFFFull || !SetFilePointerEx(f, end, nullptr, FILE_BEGIN) ||
            !Write(f, tail.data(), static_cast<DWORD>(tail.size()), &done) || done != tail.size() ||
            !SetFilePointerEx(f, four, nullptr, FILE_BEGIN) || !Write(f, riffSize, 4, &done) || done != 4)
            hr = RECORDER_E_WRITE;
    }
    CloseHandle(f);
    return hr;
}
