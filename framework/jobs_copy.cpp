// A file copy inside a job, with progress and cancel. The copy is written beside the destination and
// takes its place only when complete, so a failed or cancelled copy leaves the old destination as it was.
#include "include/jobs.h"

#include <stdio.h>
#include <wchar.h>

#include <vector>

namespace {

constexpr DWORD kBlockBytes = 131072;

// A last error of 0 becomes NK_E_FAIL, because HRESULT_FROM_WIN32(0) is S_OK and would pass for
// success. Call this before CloseHandle or any other call that can overwrite the last error.
NKRESULT LastErrorResult()
{
    DWORD e = GetLastError();
    return e ? HRESULT_FROM_WIN32(e) : NK_E_FAIL;
}

// A name in the destination's folder that no file has yet.
bool MakeSiblingName(const wchar_t* destination, wchar_t* out, size_t capacity)
{
    // For D:\a.wav in process 1234 the first candidate is D:\a.wav.1234-0.part. Only
    // ERROR_FILE_NOT_FOUND accepts a name, so a missing folder or a denied one uses up all the
    // tries and returns false.
    for (unsigned n = 0; n < 1000; ++n) {
        int written = swprintf(out, capacity, L"%ls.%lu-%u.part", destination,
                               static_cast<unsigned long>(GetCurrentProcessId()), n);
        if (written < 0 || static_cast<size_t>(written) >= capacity)
            return false;
        if (GetFileAttributesW(out) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
    }
    return false;
}

} // namespace

NKRESULT CopyFileWithProgress(const wchar_t* source, const wchar_t* destination, int failIfExists,
                              const tCOPYPROGRESS* range)
{
    if (!source || !destination || !*source || !*destination)
        return NK_E_INVALIDARG;
    HANDLE in = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return LastErrorResult();
    FILETIME created, accessed, written;
    LARGE_INTEGER size;
    if (!GetFileTime(in, &created, &accessed, &written) || !GetFileSizeEx(in, &size)) {
        NKRESULT r = LastErrorResult();
        CloseHandle(in);
        return r;
    }
    // This early test spares a useless copy. The move at the end enforces the same rule again, in
    // case the destination appears meanwhile.
    if (failIfExists && GetFileAttributesW(destination) != INVALID_FILE_ATTRIBUTES) {
        CloseHandle(in);
        return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    }

    wchar_t part[MAX_PATH + 32];
    if (!MakeSiblingName(destination, part, MAX_PATH + 32)) {
        CloseHandle(in);
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    // CREATE_NEW fails if the name was taken since it was probed, so an existing file is never
    // overwritten here.
    HANDLE out = CreateFileW(part, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        NKRESULT r = LastErrorResult();
        CloseHandle(in);
        return r;
    }

    NKRESULT result = NK_S_OK;
    std::vector<uint8_t> buffer(kBlockBytes);
    uint8_t* block = buffer.data();
    int64_t copied = 0;
    const int64_t total = size.QuadPart;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, block, kBlockBytes, &got, nullptr)) {
            result = NK_E_BADDATA;
            break;
        }
        if (got == 0)
            break;
        DWORD put = 0;
        if (!WriteFile(out, block, got, &put, nullptr) || put != got) {
            result = NK_E_WRITEFAILED;
            break;
        }
        copied += got;
        if (range && range->job) {
            // An empty file is done at once: its progress is the end of the range.
            double share = total > 0 ? static_cast<double>(copied) / static_cast<double>(total) : 1.0;
            // With low 20, high 60 and half the bytes copied, the progress is 20 + 0.5 * 40 = 40.
            SetJobProgress(range->job, range->low + static_cast<int>(share * (range->high - range->low)));
            // Cancelling is looked at once per block, and also after the last one, so a fully read
            // file can still end as cancelled.
            if (Job_IsCancelled(range->job)) {
                result = NK_E_CANCELLED;
                break;
            }
        }
    }
    if (NK_SUCCEEDED(result) && range && range->job && total == 0)
        SetJobProgress(range->job, range->high);
    if (NK_SUCCEEDED(result) && copied != total)
        result = NK_E_BADDATA;   // the source changed size while it was read
    // The times go on after the last write, since writing would change the modification time
    // again.
    if (NK_SUCCEEDED(result) && !SetFileTime(out, &created, &accessed, &written))
        result = LastErrorResult();
    if (NK_SUCCEEDED(result) && !FlushFileBuffers(out))
        result = NK_E_WRITEFAILED;
    // The part file was opened without sharing, so it has to be closed before it can be moved or
    // deleted.
    CloseHandle(out);
    CloseHandle(in);

    if (NK_SUCCEEDED(result)) {
        DWORD flags = MOVEFILE_WRITE_THROUGH | (failIfExists ? 0 : MOVEFILE_REPLACE_EXISTING);
        if (!MoveFileExW(part, destination, flags))
            result = LastErrorResult();
    }
    // This also covers a failed move, so no failure path after the part file is created skips its
    // removal.
    if (NK_FAILED(result))
        DeleteFileW(part);
    return result;
}
