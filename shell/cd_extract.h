// CD audio tracks opened as files: a track (".cda") is extracted to a WAV file, which then opens.
#pragma once

#include <windows.h>

#include "result.h"

// Extracts the track the ".cda" file names into a new WAV file (44,100 Hz, 16-bit stereo) in the
// recorded-files folder (or the temporary folder), named after the track file; extracted gets its
// path (MAX_PATH characters). 0; 0x8004E008 when the file is no track; 0x8004E00A without the drive;
// a failed read or write leaves no file behind.
[[nodiscard]] NKRESULT CdExtract_OpenCdaFile(HWND owner, const wchar_t* cdaPath, wchar_t* extracted);
