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
