/* Peaks: the minimum and maximum of each channel over short stretches of an audio stream, built
   once from the stream's samples and then answering queries for screen columns. A peaks object
   that is given a name keeps its peaks in a peak file (the name and ".nkk") beside the media, or
   in the fallback folder when the media's folder cannot be written, and reads them from there the
   next time instead of reading the samples. A peak file is used only when everything in it checks
   out against the samples' source (format, length, file size and time, name, checksums); any
   other file is rebuilt over. */
#pragma once
#include "nkbase.h"

#ifdef __cplusplus

/* What the samples come from, for telling a peak file of this source from a stale or foreign one. */
typedef struct tNKPEAKIDENTITY {
    uint64_t nFileBytes;
    uint64_t nFileTime;    /* the last write, as a FILETIME */
} tNKPEAKIDENTITY;

/* Where a peaks object reads its samples: interleaved 16-bit frames, from any thread. */
struct INkPeakSource : public IUnknown {
    /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetFormat(int32_t* channels, int64_t* frames) = 0;
    /* 4: fewer than count frames (and S_FALSE) at the stream's end. */
    virtual HRESULT STDMETHODCALLTYPE Read(int64_t first, int16_t* frames, int32_t count, int32_t* read) = 0;
    /* 5: the file the samples come from; S_FALSE when they come from no file (no peak file then). */
    virtual HRESULT STDMETHODCALLTYPE GetIdentity(tNKPEAKIDENTITY* identity) = 0;
};

/* Reports of a build: Begin once with the frames to read, Progress as they are read (0 stops the
   build), End with the result. Called on the building thread. */
struct INkPeakProgress {
    virtual void Begin(int64_t total) = 0;
    virtual int Progress(int64_t done) = 0;
    virtual void End(HRESULT result) = 0;
};

/* Build flags. */
#define NKPEAK_BUILD_16BIT 0x1

struct INkAudioPeaks : public IUnknown {
    /* 3: S_OK when built, S_FALSE before. */
    virtual HRESULT STDMETHODCALLTYPE IsReady() = 0;
    /* 4: the peak file the peaks were read from or written to; S_FALSE (and an empty text) when
       there is none. */
    virtual HRESULT STDMETHODCALLTYPE GetFilePath(wchar_t* buffer, int32_t capacity) = 0;
    /* 5: makes the peaks (any thread, once): from a valid peak file, else from the source, writing
       the peak file afterwards; E_ABORT when cancelled. progress may be null. */
    virtual HRESULT STDMETHODCALLTYPE Build(uint32_t flags, INkPeakProgress* progress) = 0;
    /* 6: asks a running build to stop. */
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    /* 7: fills up to columns columns, each holding {minimum, maximum} per channel, over count
       frames from first; delivered is how many columns lie before the stream's end. With count
       equal to columns each column holds one frame. Only after the build. */
    virtual HRESULT STDMETHODCALLTYPE GetMinMax(int64_t first, int64_t count, int16_t* out, int32_t columns,
                                                int32_t* delivered) = 0;
    /* 8: the sample source, with a reference added. */
    virtual HRESULT STDMETHODCALLTYPE GetSource(INkPeakSource** source) = 0;
    /* 9: lets go of the peak file (the peaks stay in memory). */
    virtual HRESULT STDMETHODCALLTYPE CloseFile() = 0;
    /* 10: writes the peak file again when it is gone from disk or no longer holds these peaks. */
    virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;
    /* 11: S_OK when the peaks were read from a peak file, S_FALSE when they were built from the
       samples (or not yet made). */
    virtual HRESULT STDMETHODCALLTYPE WasReadFromFile() = 0;
};

/* A peaks object over a source (held until the object goes). name (may be null) is the media's
   peak-file name: without one, or without useFile, no peak file is read or written. normalRatio
   scales the frames of one peak (1.0: 256), superRatio the peaks of one overview entry (4.0: 64).
   E_ABORT (0x80004004) for a negative normal ratio. */
NKAPI HRESULT NKCALL NkAudioPeak_CreateInstance(INkPeakSource* source, const wchar_t* name, uint32_t flags,
                                                float normalRatio, float superRatio, int32_t useFile,
                                                INkAudioPeaks** out);

/* The folder peak files go to when the media's own folder cannot be written (and are looked for in
   when the media's folder has none); null or empty for none. Any thread. */
NKAPI void NKCALL NkAudioPeak_SetFallbackFolder(const wchar_t* folder);

/* The peak file paths of a name: beside the media, and in the fallback folder (empty when there is
   none). Each buffer holds MAX_PATH characters. S_FALSE when the name cannot form a path. */
NKAPI HRESULT NKCALL NkAudioPeak_GetFilePaths(const wchar_t* name, wchar_t* beside, wchar_t* fallback);

/* Header of a peak file (".nkk"), little-endian, 80 bytes, followed by the fine table (entries x
   channels x {min, max} as 16-bit integers) and the overview table (one entry per superRatio fine
   entries, laid out alike). */
#define NKPEAKFILE_MAGIC   0x4B504B4Eu   /* "NKPK" */
#define NKPEAKFILE_VERSION 1u
#define NKPEAKFILE_HEADER  80u

#endif
