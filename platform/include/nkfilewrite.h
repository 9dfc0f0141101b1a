/* The writing side of the file-format layer: file types that render (classes), their numbered
   templates, the writers they make, and the progress interface a writer reports through.
   COM-style: operations are numbered by slot (0-2 IUnknown); callers rely on the order. */
#pragma once

#include "nkbase.h"
#include "nkfileio.h"

/* The file-format plug-in or template needs installing (also: the type has no template yet). */
#define NKFIO_E_NEEDSINSTALL ((HRESULT)0x8004E047)
/* No file type of that class is installed. */
#define NKFIO_E_NOTINSTALLED ((HRESULT)0x8004E048)
/* The writer was cancelled through its progress interface. */
#define NKFIO_E_CANCELLED ((HRESULT)0x8004E00C)
/* The output file could not be created (missing folder, refused name, no access). */
#define NKFIO_E_CREATEFAILED ((HRESULT)0x8004E006)
/* The disk is full. */
#define NKFIO_E_DISKFULL ((HRESULT)0x80070070)
/* More data than the file type can hold (a WAV file above 4 GB). */
#define NKFIO_E_TOOLARGE ((HRESULT)0x800700DF)

/* Stream flags of a class. */
#define NKFIO_WRITES_AUDIO 1
#define NKFIO_WRITES_VIDEO 2

/* Class attribute bits. */
#define NKFIO_ATTR_MARKERS 0x4
#define NKFIO_ATTR_RENDEROPTIONS 0x100   /* the templates take the host's video render options */

/* Template attribute ids. */
#define NKFIO_TATTR_CHANNELLAYOUT 8   /* int32: speaker mask (1 mono, 3 stereo, 63 5.1) */
#define NKFIO_TATTR_AUDIO 9           /* int32: 1 when the template has audio */
#define NKFIO_TATTR_VIDEO 32          /* int32: 1 when the template has video */
#define NKFIO_TATTR_WIDTH 37          /* int32 */
#define NKFIO_TATTR_HEIGHT 38         /* int32 */
#define NKFIO_TATTR_VIDEOFORMAT 48    /* the 64-byte video timing record */
#define NKFIO_TATTR_VIDEOBITRATE 60   /* int32: bits a second of the video stream, 0 when unknown */
#define NKFIO_TATTR_AUDIOBITRATE 61   /* int32: bits a second of the audio stream, 0 when unknown */

/* A template size at or above this is never offered. */
#define NKFIO_TEMPLATE_SIZE_LIMIT 0x2000000u

/* A template of the user's: zero rates, depths, channel counts and sizes follow the project. */
typedef struct tNKCUSTOMTEMPLATE {
    wchar_t  szName[96];
    wchar_t  szDescription[256];
    int32_t  bAudio;
    uint32_t nRate;          /* 8,000 to 192,000 Hz */
    uint16_t wBits;          /* 16 or 24; 32 with bFloat */
    uint16_t nChannels;      /* 1, 2 or 6 */
    int32_t  bFloat;
    int32_t  nSplitCount;    /* above 1: one file per mixer strip */
    int32_t  bVideo;         /* types that write video */
    int32_t  nWidth, nHeight;
    double   dFrameRate;
    double   dPixelAspect;
    int32_t  nFieldOrder;    /* 0 progressive, 1 upper first, 2 lower first */
} tNKCUSTOMTEMPLATE;

/* The longest name of a template of the user's. */
#define NKFIO_CUSTOM_NAME_CHARS 95

#pragma pack(push, 1)
/* The audio half of a template record: the format, the split count (one file per strip above 1)
   and 32 bytes of settings carried unchanged. */
typedef struct tNKAUDIOTEMPLATE {
    WAVEFORMATEX format;
    int32_t      nSplitCount;
    uint8_t      settings[32];
} tNKAUDIOTEMPLATE;
#pragma pack(pop)

/* The video half: stream count, two frame headers (the second the frame size, when set) and two
   64-byte timing records (the second used when the first lacks rate or aspect). */
typedef struct tNKVIDEOTEMPLATE {
    int32_t          nStreams;
    BITMAPINFOHEADER header[2];
    uint8_t          format[2][64];
} tNKVIDEOTEMPLATE;

/* A class's current template; either half may be null. */
typedef struct tNKTEMPLATERECORD {
    tNKAUDIOTEMPLATE* pAudio;
    tNKVIDEOTEMPLATE* pVideo;
} tNKTEMPLATERECORD;

#ifdef __cplusplus

/* {D6EBCEC1-766C-11D3-9627-00C04F68BE42} */
inline const IID IID_IRenderProgress = {0xD6EBCEC1, 0x766C, 0x11D3, {0x96, 0x27, 0x00, 0xC0, 0x4F, 0x68, 0xBE, 0x42}};
inline const IID IID_INkWriteFileClass = {0x2F6C81A4, 0x5D03, 0x4B7E, {0x9A, 0x61, 0x0C, 0x3E, 0x7B, 0x52, 0xD9, 0x14}};
inline const IID IID_INkFileWriter = {0x7E90D4B2, 0x3A1F, 0x4C58, {0xB2, 0x0D, 0x5F, 0x81, 0xC6, 0x3A, 0x9E, 0x27}};
inline const IID IID_INkFileIORender = {0x4C1B9E07, 0x62D8, 0x4F3A, {0x85, 0x2E, 0x91, 0x0A, 0x4D, 0x7C, 0x33, 0xE5}};
/* The manager's list of the types that render, for the Save dialogs' type filter (each query hands
   out a list of its own). */
inline const IID IID_INkFileTypeList = {0xCB2A936A, 0xA771, 0x4950, {0x8D, 0x41, 0x2D, 0x9B, 0xF6, 0x49, 0x84, 0xA7}};
/* Class ids of the built-in types: the default audio type and the default video type. */
inline const CLSID CLSID_NkWaveWriter = {0x80A33477, 0xDD7A, 0x11D2, {0x87, 0x61, 0x00, 0xC0, 0x4F, 0x8E, 0xF3, 0x5F}};
inline const CLSID CLSID_NkWave64Writer = {0x5C0E3B91, 0x6A2D, 0x4F08, {0x9D, 0x73, 0x1B, 0xE4, 0x20, 0x86, 0xC5, 0x3A}};
inline const CLSID CLSID_NkAviWriter = {0xEA9D287B, 0xC85A, 0x11D3, {0xBB, 0x3A, 0x00, 0x50, 0xDA, 0x1A, 0x5B, 0x06}};
/* MPEG-1 system streams for Video CDs. */
inline const CLSID CLSID_NkMpegVcdWriter = {0x6529C198, 0xA432, 0x409F, {0x8A, 0x91, 0x3F, 0x62, 0x19, 0x8B, 0x0E, 0x1A}};

/* What a writer reports through and asks whether to stop. */
struct IRenderProgress : public IUnknown {
    /* 3: a new total of units for the file; done starts at 0. */
    virtual HRESULT STDMETHODCALLTYPE Begin(int64_t total) = 0;
    /* 4 */ virtual HRESULT STDMETHODCALLTYPE Reserved4(void*, void*) = 0;
    /* 5: the total changes; done is lowered to it. */
    virtual HRESULT STDMETHODCALLTYPE SetTotal(int64_t total) = 0;
    /* 6: units written; 0x8004E00C when the writer is to stop. */
    virtual HRESULT STDMETHODCALLTYPE SetProgress(int64_t done) = 0;
    /* 7: 0x8004E00C when the writer is to stop. */
    virtual HRESULT STDMETHODCALLTYPE QueryCancel() = 0;
    /* 8 */ virtual HRESULT STDMETHODCALLTYPE Reserved8(void*, void*) = 0;
};

/* One output file. The file is written under a name of its own beside the target and takes the
   target's name only when it is whole; a failed or cancelled Write leaves nothing new behind and a
   file already at the target as it was. */
struct INkFileWriter : public IUnknown {
    /* 3 */ virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    /* 4 */ virtual HRESULT STDMETHODCALLTYPE SetFileName(const wchar_t* path) = 0;
    /* 5: an INkAudioStream or INkVideoStream delivering in the template's format. */
    virtual HRESULT STDMETHODCALLTYPE AddStream(IUnknown* source, int32_t index) = 0;
    /* 6: the range metadata (INkRangeMetadata, nkrangemeta.h) of what is written; the writers that
       keep markers and texts read it. */
    virtual HRESULT STDMETHODCALLTYPE SetMetadata(IUnknown* metadata) = 0;
    /* 7 */ virtual HRESULT STDMETHODCALLTYPE Write(IRenderProgress* progress) = 0;
};

/* A file type that renders. */
struct INkWriteFileClass : public IUnknown {
    /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetTypeIndex(int32_t* index) = 0;
    /* 4 */ virtual HRESULT STDMETHODCALLTYPE GetClassId(CLSID* clsid) = 0;
    /* 5 */ virtual HRESULT STDMETHODCALLTYPE GetStreamFlags(uint32_t* flags) = 0;
    /* 6 */ virtual HRESULT STDMETHODCALLTYPE GetAttributes(uint32_t* attributes) = 0;
    /* 7 */ virtual HRESULT STDMETHODCALLTYPE CreateWriter(INkFileWriter** out) = 0;
    /* 8: the selected template's record (release with slot 9). */
    virtual HRESULT STDMETHODCALLTYPE GetTemplateRecord(tNKTEMPLATERECORD** out) = 0;
    /* 9 */ virtual HRESULT STDMETHODCALLTYPE FreeTemplateRecord(tNKTEMPLATERECORD* record) = 0;
    /* 10: S_OK when custom templates can be made, S_FALSE otherwise. */
    virtual HRESULT STDMETHODCALLTYPE AllowsCustomTemplates() = 0;
    /* 11: S_OK when the class has an About box. */
    virtual HRESULT STDMETHODCALLTYPE HasAboutBox() = 0;
    /* 12 */ virtual HRESULT STDMETHODCALLTYPE ShowAbout(HWND owner) = 0;
    /* 13: "*.wav" */
    virtual HRESULT STDMETHODCALLTYPE GetPatterns(wchar_t* buffer, int32_t capacity) = 0;
    /* 14: the type's description ("WAV Audio"). */
    virtual HRESULT STDMETHODCALLTYPE GetDescription(wchar_t* buffer, int32_t capacity) = 0;
    /* 15: the type identifier text ("wav"). */
    virtual HRESULT STDMETHODCALLTYPE GetIdentifier(wchar_t* buffer, int32_t capacity) = 0;
};

/* The manager's render side, asked for through its QueryInterface. Types are numbered from 0;
   templates of a type from 0 (template 0 follows the project's formats). */
struct INkFileIORender : public IUnknown {
    /* 3 */ virtual HRESULT STDMETHODCALLTYPE GetTypeCount(int32_t* count) = 0;
    /* 4: the class of a type (a counted reference); E_INVALIDARG past the end. */
    virtual HRESULT STDMETHODCALLTYPE GetClass(int32_t type, INkWriteFileClass** out) = 0;
    /* 5: 0x8004E048 when no type has the class id. */
    virtual HRESULT STDMETHODCALLTYPE FindClass(REFCLSID clsid, INkWriteFileClass** out) = 0;
    /* 6: by the type's identifier or an extension ("wav", ".wav") or its description. */
    virtual HRESULT STDMETHODCALLTYPE FindClassByText(const wchar_t* text, INkWriteFileClass** out) = 0;
    /* 7: the project's formats that template 0 follows and that templates are checked against;
       any of them may be null. */
    virtual HRESULT STDMETHODCALLTYPE SetProjectFormats(int32_t type, const WAVEFORMATEX* audio,
                                                        const BITMAPINFOHEADER* video, const void* videoFormat64,
                                                        int32_t videoOutputs) = 0;
    /* 8 */ virtual HRESULT STDMETHODCALLTYPE GetTemplateCount(int32_t type, int32_t* count) = 0;
    /* 9 */ virtual HRESULT STDMETHODCALLTYPE SelectTemplate(int32_t type, int32_t index) = 0;
    /* 10 */ virtual HRESULT STDMETHODCALLTYPE GetSelectedTemplate(int32_t type, int32_t* index) = 0;
    /* 11: at most 260 characters. */
    virtual HRESULT STDMETHODCALLTYPE GetTemplateName(int32_t type, int32_t index, wchar_t* buffer,
                                                      int32_t capacity) = 0;
    /* 12: at most 1024 characters. */
    virtual HRESULT STDMETHODCALLTYPE GetTemplateDescription(int32_t type, int32_t index, wchar_t* buffer,
                                                             int32_t capacity) = 0;
    /* 13 */ virtual HRESULT STDMETHODCALLTYPE GetTemplateSize(int32_t type, int32_t index, uint32_t* bytes) = 0;
    /* 14: an NKFIO_TATTR_* value into out (4 bytes, or 64 for the timing record). */
    virtual HRESULT STDMETHODCALLTYPE GetTemplateAttribute(int32_t type, int32_t index, int32_t id, void* out,
                                                           uint32_t size) = 0;
    /* 15: the template a type chooses first next time (by name). */
    virtual HRESULT STDMETHODCALLTYPE RememberTemplate(int32_t type, const wchar_t* name) = 0;
    /* 16 */ virtual HRESULT STDMETHODCALLTYPE GetRememberedTemplate(int32_t type, wchar_t* buffer,
                                                                     int32_t capacity) = 0;
    /* 17: the index of the template with this exact name, -1 (and S_FALSE) when none. */
    virtual HRESULT STDMETHODCALLTYPE FindTemplate(int32_t type, const wchar_t* name, int32_t* index) = 0;
    /* 18: saves a template of the user's in the type's template folder, listed after the built-in
       ones (one of the same name is replaced); its index. E_INVALIDARG for a name that is empty,
       too long, not a plain file name or a built-in template's, or values the type cannot write. */
    virtual HRESULT STDMETHODCALLTYPE SaveCustomTemplate(int32_t type, const tNKCUSTOMTEMPLATE* custom,
                                                         int32_t* index) = 0;
    /* 19: removes a template of the user's and its file; E_ACCESSDENIED for a built-in one. */
    virtual HRESULT STDMETHODCALLTYPE DeleteCustomTemplate(int32_t type, int32_t index) = 0;
    /* 20: S_OK for a template of the user's, S_FALSE for a built-in one. */
    virtual HRESULT STDMETHODCALLTYPE IsCustomTemplate(int32_t type, int32_t index) = 0;
    /* 21: a template's values as a custom template would hold them (0 where it follows the project). */
    virtual HRESULT STDMETHODCALLTYPE GetTemplateValues(int32_t type, int32_t index, tNKCUSTOMTEMPLATE* values) = 0;
    /* 22: the folder the type's templates of the user's are kept in. */
    virtual HRESULT STDMETHODCALLTYPE GetTemplateFolder(int32_t type, wchar_t* buffer, int32_t capacity) = 0;
};

/* Pseudo-types a type list can carry beside the real ones (negative type indexes). */
#define NKFIO_PSEUDO_PROJECT (-1)
#define NKFIO_PSEUDO_EDL     (-2)

/* A list of the types that render, in the manager's order: narrowed to types of some stream kinds,
   without some classes, with pseudo-types added, then built into a common dialog filter text. */
struct INkFileTypeList : public IUnknown {
    /* 3: only types writing one of these streams (NKFIO_WRITES_*; 0 every type). */
    virtual HRESULT STDMETHODCALLTYPE Restrict(uint32_t streamFlags) = 0;
    /* 4: leaves these classes out. */
    virtual HRESULT STDMETHODCALLTYPE ExcludeClasses(const CLSID* classes, int32_t count) = 0;
    /* 5: a pseudo-type (a negative index) with its description and pattern, after the real types. */
    virtual HRESULT STDMETHODCALLTYPE AddPseudoType(int32_t index, const wchar_t* description,
                                                    const wchar_t* pattern) = 0;
    /* 6: makes the rows from what was asked. */
    virtual HRESULT STDMETHODCALLTYPE Build() = 0;
    /* 7: the filter text ("description (pattern)", pattern, ..., an empty string last) on the
       global heap; the caller frees it. */
    virtual HRESULT STDMETHODCALLTYPE GetFilterText(HGLOBAL* text) = 0;
    /* 8 */ virtual HRESULT STDMETHODCALLTYPE GetCount(int32_t* count) = 0;
    /* 9: a row's type index (pseudo-types negative) and its pattern's extension (18 characters). */
    virtual HRESULT STDMETHODCALLTYPE GetItem(int32_t row, int32_t* type, wchar_t* extension, int32_t capacity) = 0;
    /* 10: the row of a class, -1 (and S_FALSE) when it is not listed. */
    virtual HRESULT STDMETHODCALLTYPE IndexOfClass(REFCLSID clsid, int32_t* row) = 0;
};

#endif /* __cplusplus */

/* Simulates a device that holds only this many more bytes for the writers of this layer (a full
   disk); -1 lifts it. For tests of what a full disk does. */
NKAPI void NKCALL NkFileIO_SetWriteSpaceLimit(int64_t bytes);
/* Tells the user that a type's file-format component needs installing before it can write (mode 0
   from the Save dialog, 3 from a template list); nothing installs here, so it says so. S_FALSE. */
NKAPI HRESULT NKCALL NkShowFioInstallWizard(HWND owner, struct INkFileIOManager* manager, int32_t type, int32_t mode);
/* Whether the type's selected template can be written: S_OK, else the failure, told to the owner
   first with mode 1. */
NKAPI HRESULT NKCALL NkFioValidateTemplate(HWND owner, struct INkFileIOManager* manager, int32_t type, int32_t mode);
/* The folder under which each type keeps the user's templates, one sub-folder per type (null: the
   user's local application data, "Tovin\Render Templates"). A type reads its folder when first
   used. */
NKAPI void NKCALL NkFileIO_SetTemplateFolder(const wchar_t* folder);
/* Whether a file is an MPEG-1 system stream a Video CD plays (2,324-byte packs, 352x240 at 29.97 or
   352x288 at 25, Layer II audio at 44.1 kHz stereo 224 kbit/s): S_OK, S_FALSE when not, else the
   failure to read it. */
NKAPI HRESULT NKCALL NkValidateMPEGAsVCD(const wchar_t* path);
/* Bytes after which an AVI writer starts its next RIFF segment (0: the default, 1 GB). */
NKAPI void NKCALL NkFileIO_SetAviSegmentBytes(uint64_t bytes);

