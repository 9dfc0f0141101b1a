// The built-in file-I/O manager's extension for callers that have opened a file already: a
// reader over that handle, so that the file is not opened a second time.
#pragma once

#include "nkfileio.h"

// Asked for through QueryInterface of the manager; a manager without it opens by path only.
struct INkFileReaderOnHandle : public IUnknown {
    // file: opened for reading, shared for reading and writing, as a reader opens it itself. The
    // reader owns the handle from here on, also when it fails (then it is closed).
    virtual HRESULT STDMETHODCALLTYPE OpenReaderOnFile(HANDLE file, const wchar_t* path, INkFileReader** out) = 0;
};

inline const IID IID_INkFileReaderOnHandle = {0x5B1E0C37, 0x9D42, 0x4E6A, {0x8F, 0x13, 0x6C, 0x2A, 0xD0, 0x77, 0x41, 0xB9}};

// Asked for through QueryInterface of the manager: an open for a thread other than the one the
// plug-ins are used from, which only the manager's own readers may take (they keep no state of
// their own between files).
struct INkFileReaderBuiltIn : public IUnknown {
    // file: as for OpenReaderOnFile, or INVALID_HANDLE_VALUE to open the path here. S_FALSE, no
    // reader and the handle closed, when none of the own readers knows the file: the plug-ins'
    // thread opens it again.
    virtual HRESULT STDMETHODCALLTYPE OpenBuiltInReader(HANDLE file, const wchar_t* path, INkFileReader** out) = 0;
};

inline const IID IID_INkFileReaderBuiltIn = {0x2C7F4A19, 0x61D0, 0x4B85, {0xA3, 0x5E, 0x90, 0x1B, 0x7C, 0xE4, 0x26, 0xD8}};
