// Trimmed copies of a project's media: every used stretch of every media stream (the ranges the
// model collected, handles included) written as a file of its own into a folder, or the whole file
// copied where a stretch cannot be written or the media is used whole. The project is pointed at
// the copies afterwards by the model (Project_RetargetToTrimmedCopies).
//
// Threading: ExternalMedia_WriteCopies runs on the job worker; the project is not edited meanwhile
// (the job is modal).
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "nkfileio.h"
#include "result.h"

struct tPROJECT;
struct tMEDIASTREAM;
struct tSTREAMRANGE;
struct tBGJOB;
struct IRenderProgress;

// The first stream of a type (NKFIO_STREAM_*) of a file, read through a reader of its own (not the
// media pool), as the interface asked for (IID_INkAudioStream, IID_INkVideoStream); null when the
// file has none or does not read.
void* MediaFile_OpenStream(const wchar_t* path, int32_t type, REFIID iid);

// An audio stream seen through a stretch of another: frames [offset, offset + length) of the inner
// reader as frames from 0, in the inner reader's own format. Null when out of memory.
INkAudioStream* AudioRangeSource_Create(INkAudioStream* inner, int64_t offset, int64_t length);
// The same for video frames.
INkVideoStream* VideoRangeSource_Create(INkVideoStream* inner, int64_t offset, int64_t length);

// The name of a stretch's file: "<folder><base> - NNN<extension>" for the first number from first
// that no file has. 0x8004E006 when every number to 999 is taken or the name is too long.
NKRESULT ExternalMedia_MakeName(const wchar_t* folder, const wchar_t* mediaPath, const wchar_t* extension,
                                int32_t first, std::wstring* out);
// ".w64" when the stretch's data would pass the Wave64 threshold, else ".wav".
const wchar_t* ExternalMedia_AudioExtension(int64_t samples, uint32_t blockAlign);

// One stretch of an audio stream written as PCM (or float) in the stream's own format through the
// file type of path's extension; one of a video stream as uncompressed AVI with the media's tape
// information for that stretch. The writers put the file in place only when it is whole.
NKRESULT ExternalMedia_WriteAudioStretch(tMEDIASTREAM* stream, const tSTREAMRANGE* range, IRenderProgress* sink,
                                         const wchar_t* path);
NKRESULT ExternalMedia_WriteVideoStretch(tMEDIASTREAM* stream, const tSTREAMRANGE* range, IRenderProgress* sink,
                                         const wchar_t* path);

// Writes a file for each used range of each media of the project's pool (path order) into folder
// and stores its path in the range; progress and cancel through the job. Every file made is added to
// made, so that a caller can take them back when it fails. The first failure.
NKRESULT ExternalMedia_WriteCopies(tPROJECT* project, const wchar_t* folder, tBGJOB* job,
                                   std::vector<std::wstring>* made);
