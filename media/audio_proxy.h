// Audio proxies: an uncompressed Wave64 copy of a media's first audio stream, written when its
// reader advises it (slow decoding) and read instead of the media from then on. A proxy is kept
// beside the media ("<media>.nkap0") or in the temporary-files folder, and is used only while its
// validation chunk matches the media file's time and the stream's format.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <stdint.h>

#include "result.h"

struct tMEDIA;
struct tMEDIASTREAM;
struct tPROJECT;

#define PROXY_VALIDATION_BYTES 20

// The validation record as it is stored: version 1, the media file's last-write time, channels,
// samples per second and bits per sample, little-endian.
void Proxy_MakeValidation(const tMEDIA* media, const WAVEFORMATEX* format, uint8_t record[PROXY_VALIDATION_BYTES]);

// The proxy's name beside the media (where 0) or in the temporary-files folder (where 1; empty when
// no folder is set); path holds MAX_PATH characters. False when the name does not fit.
bool Proxy_GetFileName(const tMEDIA* media, int n, int where, wchar_t* path);
// Creates (or empties) the proxy file, beside the media or else in the folder; path receives the
// name used (emptied on failure).
[[nodiscard]] NKRESULT Proxy_CreateFile(wchar_t* path, int n, const tMEDIA* media);
// 0 when a valid proxy exists (its name in path), 1 when one exists that no longer matches,
// NK_E_NOTFOUND when there is none, NK_E_FORMATCONFLICT for a file that is not a proxy.
[[nodiscard]] NKRESULT Proxy_Check(wchar_t* path, const tMEDIASTREAM* stream, int n, const tMEDIA* media);
// The open file against a format and a file time: 0 matching, 1 stale, NK_E_FORMATCONFLICT when it
// is no Wave64 "wave" file or its validation chunk is short or of another version.
[[nodiscard]] NKRESULT Proxy_Validate(HANDLE file, const WAVEFORMATEX* format, FILETIME fileTime);
// Appends the validation chunk to a written Wave64 file.
[[nodiscard]] NKRESULT Proxy_WriteValidation(const wchar_t* path, const uint8_t record[PROXY_VALIDATION_BYTES]);

// Checks, attaches or starts building the proxy of the media's first audio stream when its reader
// advises one. 0 when proxies are off or the media is offline, NK_E_OUTOFMEMORY without an
// application pool, else the first failure. Without a job queue the proxy is built at once.
[[nodiscard]] NKRESULT Proxy_BuildForMedia(tPROJECT* project, tMEDIA* media);
// Proxy_BuildForMedia for every media of the project's pool.
[[nodiscard]] NKRESULT Proxy_BuildForProject(tPROJECT* project);
// Proxy_BuildForMedia for the media of the application pool with the id.
[[nodiscard]] NKRESULT Proxy_BuildForMediaId(tPROJECT* project, int32_t mediaId);
