/* The file-format layer: the file-I/O manager, its file readers and their per-stream objects.
   COM-style interfaces: every operation is numbered by its slot (0-2 are IUnknown), and the
   callers (media records, streams, generated media) rely on those numbers, so the order of the
   declarations below is part of the interface. Operations marked "reserved" answer
   0x80004001 in every reader of this layer. */
#pragma once

#include "nkbase.h"

#include <unknwn.h>
#include <objidl.h>
#include <mmreg.h>

/* Not-supported: no file-format plug-in reads this type. */
#define NKFIO_E_NOREADER ((HRESULT)0x8004E047)
/* The file could not be found. */
#define NKFIO_E_NOTFOUND ((HRESULT)0x8004E00A)
/* A read error or bad data in the file. */
#define NKFIO_E_BADDATA ((HRESULT)0x8004E008)
/* The file could not be opened (sharing, access). */
#define NKFIO_E_OPENFAILED ((HRESULT)0x8004E007)
/* A codec the stream needs is missing. */
#define NKFIO_E_NOCODEC ((HRESULT)0x8004E011)
/* A success of OpenReader: the file is damaged or cut short, and the reader reads the part of it
   that could be found. */
#define NKFIO_S_READINPART ((HRESULT)0x0004E0A1)

/* Stream type codes of the readers (reader operations 18 to 20). */
#define NKFIO_STREAM_AUDIO 1
#define NKFIO_STREAM_VIDEO 2

/* Proxy advice bits of a per-stream object (operation 5). */
#define NKFIO_ADVICE_PROXYNEEDED   0x1
#define NKFIO_ADVICE_PROXYOPTIONAL 0x2

/* Reader operation 17: one 44-byte format request per stream. A caller asks once with empty
   buffers to learn the sizes and again with buffers of those sizes. */
typedef struct tNKFORMATREQUEST {
    int32_t  nType;       /* written by the reader: 1 audio, 2 video */
    void*    pFormat;     /* audio: WAVEFORMATEX; video: BITMAPINFOHEADER (+ colours) */
    uint32_t cbFormatCap; /* capacity of pFormat in bytes */
    uint32_t cbFormat;    /* size the reader wrote back (or needs) */
    void*    pExtra;      /* video: the 64-byte video format record; audio: channel description */
    uint32_t cbExtraCap;
    uint32_t cbExtra;
    uint8_t  reserved[16];
} tNKFORMATREQUEST;

#ifdef __cplusplus

inline const IID IID_INkFileReader = {0x8632B6A1, 0x7717, 0x11D3, {0xA4, 0x83, 0x00, 0x10, 0x5A, 0x24, 0xAA, 0x37}};
/* The per-stream object of any stream type. */
inline const IID IID_INkMediaStream = {0x60FD1C41, 0x7825, 0x11D3, {0xA4, 0x83, 0x00, 0x10, 0x5A, 0x24, 0xAA, 0x37}};
inline const IID IID_INkAudioStream = {0x8EBC1B81, 0x775E, 0x11D3, {0xA4, 0x83, 0x00, 0x10, 0x5A, 0x24, 0xAA, 0x37}};
inline const IID IID_INkVideoStream = {0x60FD1C42, 0x7825, 0x11D3, {0xA4, 0x83, 0x00, 0x10, 0x5A, 0x24, 0xAA, 0x37}};
inline const IID IID_INkMetadata = {0x3A41C9E0, 0x5B1D, 0x4C8E, {0x9D, 0x27, 0x6F, 0x0B, 0x8E, 0x4A, 0x1C, 0x53}};
inline const IID IID_INkFileObject = {0x5E2B7C14, 0x90AD, 0x4F61, {0xB3, 0x0E, 0x7A, 0x48, 0xC2, 0x19, 0xD5, 0x6B}};
inline const IID IID_INkFileIOManager = {0xC0A7D4F2, 0x18E6, 0x4B3F, {0xA9, 0x5C, 0x2E, 0x7D, 0x90, 0xB1, 0x4F, 0x68}};
inline const IID IID_INkFileIOSettings = {0xB89ED2E1, 0xD8AB, 0x11D3, {0xA4, 0x84, 0x00, 0x10, 0x5A, 0x24, 0xAA, 0x37}};

/* The file-I/O manager's numbered integer settings (the file-format switches), offered by the
   manager. A manager made with a key keeps them under HKEY_CURRENT_USER\<key>, one 32-bit value
   named by its decimal number; without a key they last as long as the manager. */
struct INkFileIOSettings : public IUnknown {
    /* 3: the setting's value, or the default when it was never set. */
    virtual HRESULT STDMETHODCALLTYPE GetSetting(int32_t number, int32_t defaultValue, int32_t* value) = 0;
    /* 4 */ virtual HRESULT STDMETHODCALLTYPE SetSetting(int32_t number, int32_t value) = 0;
};

/* The metadata object of a file (reader operation 22; file object operation 9). */
struct INkMetadata : public IUnknown {
    /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetMarkerStream(IStream** out) = 0;
    /* 4 */ virtual HRESULT STDMETHODCALLTYPE GetItemCount(int32_t* count) = 0;
    /* 5 */ virtual HRESULT STDMETHODCALLTYPE GetItemId(int32_t index, uint32_t* fourcc) = 0;
    /* 6 */ virtual HRESULT STDMETHODCALLTYPE GetText(uint32_t fourcc, wchar_t* buffer, int32_t capacity) = 0;
};

/* The loop information of a loop-enabled audio file, offered by its metadata object: 24 bytes,
   little-endian: flags, the root-note word, a word, the beat count, the meter's numerator and
   denominator (16 bits each), the tempo (32-bit float, beats per minute). */
inline const IID IID_INkLoopInfo = {0xF0345341, 0xBAF2, 0x11D4, {0xB2, 0x6A, 0x00, 0xA0, 0xD2, 0x18, 0x83, 0x87}};
struct INkLoopInfo : public IUnknown {
    /* 3: copies up to size bytes of it; 1 when the file has none. */
    virtual HRESULT STDMETHODCALLTYPE GetLoopInfo(void* info, uint32_t size) = 0;
};

/* The frame rate of a video stream whose rate is the user's to give (an image sequence), offered by
   the stream object. */
inline const IID IID_INkVideoFrameRate = {0xC8807BE5, 0x8A49, 0x42CB, {0xB7, 0xFB, 0xFB, 0x07, 0x18, 0x8C, 0x34, 0xAF}};
struct INkVideoFrameRate : public IUnknown {
    /* 3: the frames follow each other at the rate (frames per second); E_INVALIDARG unless positive. */
    virtual HRESULT STDMETHODCALLTYPE SetFrameRate(double rate) = 0;
};

/* The file object of a reader (reader operation 3). */
struct INkFileObject : public IUnknown {
    /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetPath(wchar_t* buffer, int32_t capacity) = 0;
    /* 4 */ virtual HRESULT STDMETHODCALLTYPE GetSize(int64_t* bytes) = 0;
    /* 5 */ virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
    /* 6 */ virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
    /* 7 */ virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
    /* 8 */ virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
    /* 9 */ virtual HRESULT STDMETHODCALLTYPE GetMetadata(INkMetadata** out) = 0;
};

/* The per-stream object a reader makes for one stream (reader operation 20). */
struct INkMediaStream : public IUnknown {
    /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetFormatObject(IUnknown** out) = 0;
    /* 4 */ virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
    /* 5 */ virtual HRESULT STDMETHODCALLTYPE GetProxyAdvice(uint32_t* advice) = 0;
    /* 6 */ virtual HRESULT STDMETHODCALLTYPE GetStreamKind(int32_t* type, int32_t* number, int32_t* reserved) = 0;
    /* 7 */ virtual HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) = 0;
    /* 8 */ virtual HRESULT STDMETHODCALLTYPE GetStart(int64_t* start) = 0;
    /* 9 */ virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;
    /* 10 */ virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;
};

/* Audio samples of a stream. */
struct INkAudioStream : public INkMediaStream {
    /* 11 */ virtual HRESULT STDMETHODCALLTYPE GetSampleCount(int64_t* count) = 0;
    /* 12 */ virtual HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format, uint32_t capacity, uint32_t* size) = 0;
    /* 13 */ virtual HRESULT STDMETHODCALLTYPE Reserved13() = 0;
    /* 14 */ virtual HRESULT STDMETHODCALLTYPE Reserved14() = 0;
    /* 15: reads frames from first into buffer in the stream's requested format; 1 when fewer
       than count frames were left. */
    virtual HRESULT STDMETHODCALLTYPE ReadSamples(int64_t first, void* buffer, int32_t count, int32_t* read) = 0;
    /* 16: a handle of its own on the file (opened for overlapped reads) with the byte offset and size
       of the sample data, when the samples are delivered exactly as stored; a null handle (and S_OK)
       when the stream cannot be read directly. */
    virtual HRESULT STDMETHODCALLTYPE GetFileAccess(HANDLE* file, int64_t* dataOffset, int64_t* dataBytes) = 0;
    /* 17: closes a handle that GetFileAccess gave. */
    virtual HRESULT STDMETHODCALLTYPE ReleaseFileHandle(HANDLE file) = 0;
};

/* Video frames of a stream. */
struct INkVideoStream : public INkMediaStream {
    /* 11 */ virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;
    /* 12 */ virtual HRESULT STDMETHODCALLTYPE GetFrameRate(double* rate) = 0;
    /* 13 */ virtual HRESULT STDMETHODCALLTYPE GetFrameCount(int64_t* count) = 0;
    /* 14 */ virtual HRESULT STDMETHODCALLTYPE GetFormat(void* header, uint32_t capacity, uint32_t* size,
                                                         void* videoFormat, uint32_t capacity2, uint32_t* size2) = 0;
    /* 15: the frame's pixels stay valid until ReleaseFrame. */
    virtual HRESULT STDMETHODCALLTYPE GetFrame(int64_t index, void** pixels, void* reserved,
                                               const BITMAPINFOHEADER** format, const void** videoFormat,
                                               int64_t* outIndex, uint32_t flags, void* reserved2) = 0;
    /* 16 */ virtual HRESULT STDMETHODCALLTYPE ReleaseFrame(void* pixels) = 0;
    /* 17 */ virtual HRESULT STDMETHODCALLTYPE Reserved17() = 0;
    /* 18 */ virtual HRESULT STDMETHODCALLTYPE Reserved18() = 0;
    /* 19 */ virtual HRESULT STDMETHODCALLTYPE Reserved19() = 0;
    /* 20 */ virtual HRESULT STDMETHODCALLTYPE SetPreviewScale(double scale) = 0;
    /* 21 */ virtual HRESULT STDMETHODCALLTYPE GetPreviewScale(double* scale) = 0;
};

/* A file reader: one open media file (or pseudo-file). */
struct INkFileReader : public IUnknown {
    /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetFileObject(INkFileObject** out) = 0;
    /* 4 */ virtual HRESULT STDMETHODCALLTYPE GetFileTypeText(wchar_t* buffer, int32_t capacity, int32_t kind) = 0;
    /* 5: kind 1 the file's attribute text (third argument an attribute), kind 2 a stream's
       (third argument the stream number). */
    virtual HRESULT STDMETHODCALLTYPE GetAttributeText(wchar_t* buffer, int32_t capacity, int32_t which, int32_t kind) = 0;
    /* 6 */ virtual HRESULT STDMETHODCALLTYPE GetDataRate(void* out, int32_t size, int32_t kind) = 0;
    /* 7 */ virtual HRESULT STDMETHODCALLTYPE GetStreamDataRate(void* out, int32_t size, int32_t stream, int32_t kind) = 0;
    /* 8 */ virtual HRESULT STDMETHODCALLTYPE Reserved8(void*, void*, void*, void*, void*) = 0;
    /* 9: closes the file; 1 when it was closed already. */
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    /* 10: 1 when closed (the caller then chooses an open mode), 0 when open. */
    virtual HRESULT STDMETHODCALLTYPE Reconnect() = 0;
    /* 11: 1 when open already. */
    virtual HRESULT STDMETHODCALLTYPE Open(int32_t mode, int32_t flags) = 0;
    /* 12 */ virtual HRESULT STDMETHODCALLTYPE Reserved12(void*) = 0;
    /* 13 */ virtual HRESULT STDMETHODCALLTYPE GetFormatDescription(wchar_t* buffer, int32_t capacity) = 0;
    /* 14 */ virtual HRESULT STDMETHODCALLTYPE GetDuration(int64_t* length) = 0;
    /* 15 */ virtual HRESULT STDMETHODCALLTYPE GetStreamCount(int32_t* count) = 0;
    /* 16 */ virtual HRESULT STDMETHODCALLTYPE Reserved16(int32_t* out) = 0;
    /* 17 */ virtual HRESULT STDMETHODCALLTYPE GetStreamFormat(tNKFORMATREQUEST* requests, int32_t first, int32_t count) = 0;
    /* 18 */ virtual HRESULT STDMETHODCALLTYPE GetStreamType(int32_t stream, int32_t* type, int32_t* indexInType) = 0;
    /* 19 */ virtual HRESULT STDMETHODCALLTYPE GetStreamOfType(int32_t indexInType, int32_t type, int32_t* stream) = 0;
    /* 20: the per-stream object; types -1 (any) or a mask of type codes; request null or the
       format to deliver (a WAVEFORMATEX for audio). */
    virtual HRESULT STDMETHODCALLTYPE CreateStream(INkMediaStream** out, int32_t types, int32_t stream,
                                                   int32_t reserved1, int32_t reserved2, const void* request) = 0;
    /* 21: 0 when the stream can be delivered in the requested format. */
    virtual HRESULT STDMETHODCALLTYPE CheckFormat(int32_t stream, int32_t reserved1, int32_t reserved2,
                                                  const void* request) = 0;
    /* 22 */ virtual HRESULT STDMETHODCALLTYPE GetMetadata(INkMetadata** out) = 0;
};

/* Hands a value out through a caller's pointer: E_POINTER without one. */
template <class T, class V>
inline HRESULT NkFio_Put(T* out, V value)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

/* An object an operation does not offer: the out pointer is cleared. */
template <class T>
inline HRESULT NkFio_NotOffered(T** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

/* {6B0E3A57-2D4C-4F81-9E63-B7A51C08D2F4} A file-format plug-in: a module of its own that reads one
   file type. The manager lists it after its own readers when the module is named under
   HKEY_CURRENT_USER\<manager key>\Plug-Ins (any value name, the module's path as text) and its
   export "NkFileFormat_CreatePlugIn" (host version, out object) makes the object. */
inline const IID IID_INkFileFormatPlugIn = {0x6B0E3A57, 0x2D4C, 0x4F81, {0x9E, 0x63, 0xB7, 0xA5, 0x1C, 0x08, 0xD2, 0xF4}};
struct INkFileFormatPlugIn : public IUnknown {
    /* 3: the type's class, name and extension list ("*.abc;*.abd"). */
    virtual HRESULT STDMETHODCALLTYPE GetFileTypeInfo(CLSID* clsid, wchar_t* name, int32_t nameCapacity, wchar_t* extensions,
                                                      int32_t extCapacity) = 0;
    /* 4: S_OK when a file that starts with these bytes is of its type. */
    virtual HRESULT STDMETHODCALLTYPE Sniff(const uint8_t* bytes, uint32_t count) = 0;
    /* 5: a reader over the open file, which it owns from here on (and closes when it fails). */
    virtual HRESULT STDMETHODCALLTYPE OpenReader(HANDLE file, const wchar_t* path, INkFileReader** out) = 0;
};
typedef HRESULT(__stdcall* PFNNKFILEFORMATCREATE)(uint32_t hostVersion, IUnknown** out);
#define NKFIO_PLUGIN_EXPORT "NkFileFormat_CreatePlugIn"
#define NKFIO_HOST_VERSION 0x00010000u

/* {D597E79D-6C91-43AE-A0E8-00B432018BD8} A plug-in's settings ("Custom...") and about box, asked
   for by the Open dialog for the file type of the row chosen. */
inline const IID IID_INkFileTypeTemplate = {0xD597E79D, 0x6C91, 0x43AE, {0xA0, 0xE8, 0x00, 0xB4, 0x32, 0x01, 0x8B, 0xD8}};
struct INkFileTypeTemplate : public IUnknown {
    /* 3: S_OK when there is an about box */ virtual HRESULT STDMETHODCALLTYPE HasAbout() = 0;
    /* 4 */ virtual HRESULT STDMETHODCALLTYPE ShowAbout(HWND owner) = 0;
    /* 5: S_OK when there are settings */ virtual HRESULT STDMETHODCALLTYPE HasCustom() = 0;
    /* 6 */ virtual HRESULT STDMETHODCALLTYPE ShowCustom(HWND owner) = 0;
};

/* {9127D6B9-FF33-4D57-BFC3-47EDA60AF42C} A reader's file-format properties: texts or settings kept in
   the file that the user may edit. Show asks the user (changed: 1 when something changed); Apply,
   with the file closed by everyone, writes the change into the file (whole or not at all). */
inline const IID IID_INkFileFormatProperties = {0x9127D6B9, 0xFF33, 0x4D57, {0xBF, 0xC3, 0x47, 0xED, 0xA6, 0x0A, 0xF4, 0x2C}};
struct INkFileFormatProperties : public IUnknown {
    /* 3: reads what the file holds now */ virtual HRESULT STDMETHODCALLTYPE Prepare() = 0;
    /* 4: S_OK when the properties can be edited */ virtual HRESULT STDMETHODCALLTYPE CanEdit() = 0;
    /* 5 */ virtual HRESULT STDMETHODCALLTYPE Show(HWND owner, uint32_t flags, int32_t* changed) = 0;
    /* 6 */ virtual HRESULT STDMETHODCALLTYPE Apply(uint32_t flags) = 0;
};

/* The application's file-format plug-in manager. */
struct INkFileIOManager : public IUnknown {
    /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetVersion(uint32_t* version) = 0;
    /* 4 */ virtual HRESULT STDMETHODCALLTYPE GetFileTypeCount(int32_t* count) = 0;
    /* 5: name and extension list ("*.wav;*.wave") of file type index. */
    virtual HRESULT STDMETHODCALLTYPE GetFileTypeInfo(int32_t index, CLSID* clsid, wchar_t* name, int32_t nameCapacity,
                                                      wchar_t* extensions, int32_t extCapacity) = 0;
    /* 6: the file type index whose reader accepts the file, NKFIO_E_NOREADER when none. */
    virtual HRESULT STDMETHODCALLTYPE FindReaderForPath(const wchar_t* path, int32_t* index) = 0;
    /* 7 */ virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
    /* 8 */ virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
    /* 9 */ virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;
    /* 10 */ virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;
    /* 11 */ virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;
    /* 12: the plug-in object of file type index (E_NOTIMPL for the manager's own readers). */
    virtual HRESULT STDMETHODCALLTYPE GetPlugIn(int32_t index, IUnknown** out) = 0;
    /* 13 */ virtual HRESULT STDMETHODCALLTYPE GetPlugInByClass(REFCLSID clsid, IUnknown** out) = 0;
    /* 14 */ virtual HRESULT STDMETHODCALLTYPE Reserved14() = 0;
    /* 15 */ virtual HRESULT STDMETHODCALLTYPE CreateWriter(REFCLSID clsid, IUnknown** out) = 0;
    /* 16 */ virtual HRESULT STDMETHODCALLTYPE Reserved16() = 0;
    /* 17 */ virtual HRESULT STDMETHODCALLTYPE Reserved17() = 0;
    /* 18 */ virtual HRESULT STDMETHODCALLTYPE Reserved18() = 0;
    /* 19 */ virtual HRESULT STDMETHODCALLTYPE Reserved19() = 0;
    /* 20 */ virtual HRESULT STDMETHODCALLTYPE Reserved20() = 0;
    /* 21 */ virtual HRESULT STDMETHODCALLTYPE Reserved21() = 0;
    /* 22: opens a reader for a path: NKFIO_E_NOTFOUND for a missing file, NKFIO_E_NOREADER
       when no reader knows the type, NKFIO_E_BADDATA for a damaged file, NKFIO_S_READINPART
       (with the reader) for one that can be read only in part. */
    virtual HRESULT STDMETHODCALLTYPE OpenReader(const wchar_t* path, INkFileReader** out) = 0;
};

/* {4F1D7B62-A3C8-4E95-8B17-2C6E90D4F3A8} What draws the frames of a generated media whose reader
   NkFileIO_CreateFrameSourceReader makes: its format (asked at every frame, so a new size or length
   shows at once) and each frame, drawn into a 32-bit bottom-up frame of that size. */
inline const IID IID_INkGeneratedFrames = {0x4F1D7B62, 0xA3C8, 0x4E95, {0x8B, 0x17, 0x2C, 0x6E, 0x90, 0xD4, 0xF3, 0xA8}};
struct INkGeneratedFrames : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetFrameFormat(int32_t* width, int32_t* height, double* rate, int64_t* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenderFrame(int64_t frame, void* pixels, int32_t width, int32_t height) = 0;
    /* S_FALSE when frames must be drawn at the full size (the stream then refuses preview scales
       below 1), else S_OK. Asked from any thread. */
    virtual HRESULT STDMETHODCALLTYPE CanScale() = 0;
};

#endif /* __cplusplus */

/* Creates the application's file-I/O manager. key (may be null) is the registry path under
   HKEY_CURRENT_USER where its settings are kept; kind and flags are for future readers and may
   be 0. */
NKAPI HRESULT NKCALL NkFileIO_CreateFileIOManagerKeyedEx2(void** manager, const wchar_t* key, int32_t kind,
                                                          uint32_t flags);

/* Generated media with one video stream of 32-bit frames: kind 1 a test pattern (colour bars with
   the frame number's 32 bits in the top row, 4 pixels a bit, white for 1), kind 2 a solid colour
   (0xAARRGGBB). length in 100-ns units; the frame count is length x rate. 0x80070057 for a kind,
   size or rate that cannot be. */
#define NKFIO_GENERATOR_TESTPATTERN 1
#define NKFIO_GENERATOR_SOLIDCOLOR  2
NKAPI HRESULT NKCALL NkFileIO_CreateGeneratorReader(int32_t kind, int32_t width, int32_t height, double rate,
                                                    int64_t length, uint32_t colour, void** reader);
/* A generated media whose frames the source (an INkGeneratedFrames, one reference held) draws. The
   reader and its stream answer IID_INkMediaGenerator (nkvideofx.h) with the source's own answer.
   The frame count is 1 + the whole frames in the length. 0x80070057 for a source whose format
   cannot be. */
NKAPI HRESULT NKCALL NkFileIO_CreateFrameSourceReader(IUnknown* source, void** reader);
/* A reader of count numbered images starting at firstPath (img0007.png, img0008.png ...), at
   the frame rate, each frame read through the manager's reader of its image; at most 32 image
   readers stay open. A missing image fails its frame only (0x8004E00A). */
NKAPI HRESULT NKCALL NkFileIO_CreateImageSequenceReader(void* manager, const wchar_t* firstPath, int32_t count,
                                                        double rate, void** reader);
/* The name of image offset of the run firstPath starts: 1, or 0 without a number in its name. */
NKAPI int32_t NKCALL NkFileIO_GetImageSequenceFrameName(const wchar_t* firstPath, int32_t offset, wchar_t* out,
                                                        int32_t capacity);
