// The undo recorder and its two stacks. Each stack is a RIFF "UEDL" file in the temporary-files
// folder holding its records oldest first; a record is a "LIST" of type "edit" with a 300-byte
// header and the before-images of one transaction. Records are never moved: removing one moves the
// write position back, and a clear cuts the file to its 12-byte start.
#include "persist/undo_internal.h"

#include "persist/mem_stream.h"
#include "include/prefs.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nkerror.h"
#include "nkfile.h"
#include "nkprintf.h"
#include "nkriff.h"
#include "model/app_state.h"

#include <atomic>
#include <new>
#include <string.h>
#include <wchar.h>

namespace {

// Keeps a project's undo and redo history in two temporary files and moves one record at a time
// between them. A record is begun with a provisional header, gets its images, and counts only once
// its header is rewritten with the final sizes. A step writes the present state of each object to
// the other stack before restoring the stored image, so the same routine serves undo and redo.
// Both stacks share their owner's scratch stream and compression buffer, so only one image can be
// handled at a time. Failures are answered by dropping the history.
const uint32_t kFormUEDL = UndoFourCC("UEDL");
const uint32_t kIdLIST = UndoFourCC("LIST");
const uint32_t kIdEdit = UndoFourCC("edit");
const uint32_t kIdFmt = UndoFourCC("fmt ");

tUNDOSERVICES g_Services;
tUNDOENGINEHOOKS g_EngineHooks;

// Copying by memcpy lets the fields lie at addresses without 4-byte alignment.
inline void Put32(uint8_t* p, uint32_t v)
{
    memcpy(p, &v, 4);
}
inline uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The layout is a 12-byte list start, an 8-byte chunk start and 280 bytes of fields, 300 in all.
// The description fills the 256 bytes from 36 to 292 as 16-bit units. Any change here must be
// matched in DecodeHeader.
void EncodeHeader(const tUNDORECORDHDR& h, uint8_t* out)
{
    memset(out, 0, UNDO_RECORDHDR_BYTES);
    Put32(out + 0, kIdLIST);
    Put32(out + 4, h.nListSize);
    Put32(out + 8, kIdEdit);
    Put32(out + 12, kIdFmt);
    Put32(out + 16, 280);
    Put32(out + 20, UNDO_RECORDHDR_BYTES);
    Put32(out + 24, static_cast<uint32_t>(h.nEditKind));
    Put32(out + 28, h.nSequence);
    Put32(out + 32, h.nChunks);
    for (int i = 0; i < UNDO_DESCRIPTION_CHARS; ++i) {
        uint16_t c = static_cast<uint16_t>(h.szDescription[i]);
        memcpy(out + 36 + 2 * i, &c, 2);
    }
    Put32(out + 292, h.nPrevious);
    Put32(out + 296, h.nEnd);
}

// A header read back; anything but the fixed form is damage.
NKRESULT DecodeHeader(const uint8_t* in, tUNDORECORDHDR* h)
{
    if (Get32(in) != kIdLIST || Get32(in + 8) != kIdEdit || Get32(in + 12) != kIdFmt || Get32(in + 16) != 280 ||
        Get32(in + 20) != UNDO_RECORDHDR_BYTES)
        return NK_E_BADDATA;
    h->nListSize = Get32(in + 4);
    h->nHeaderSize = UNDO_RECORDHDR_BYTES;
    h->nEditKind = static_cast<int32_t>(Get32(in + 24));
    h->nSequence = Get32(in + 28);
    h->nChunks = Get32(in + 32);
    for (int i = 0; i < UNDO_DESCRIPTION_CHARS; ++i) {
        uint16_t c;
        memcpy(&c, in + 36 + 2 * i, 2);
        h->szDescription[i] = static_cast<wchar_t>(c);
    }
    // The terminator is forced because the text comes from the file and is later copied as a
    // string.
    h->szDescription[UNDO_DESCRIPTION_CHARS - 1] = 0;
    h->nPrevious = Get32(in + 292);
    h->nEnd = Get32(in + 296);
    return NK_S_OK;
}

// The header takes 32 bytes: four words and four keys. nSize counts what follows its own word, so
// it is the stored payload plus 24, and a whole chunk takes nSize + 8 bytes before padding.
void EncodeChunk(const tUNDOCHUNKHDR& c, uint8_t* out)
{
    Put32(out + 0, c.dwId);
    Put32(out + 4, c.nSize);
    Put32(out + 8, c.nLength);
    Put32(out + 12, c.nSubtype);
    for (int i = 0; i < 4; ++i)
        Put32(out + 16 + 4 * i, c.nKey[i]);
}

void DecodeChunk(const uint8_t* in, tUNDOCHUNKHDR* c)
{
    c->dwId = Get32(in);
    c->nSize = Get32(in + 4);
    c->nLength = Get32(in + 8);
    c->nSubtype = Get32(in + 12);
    for (int i = 0; i < 4; ++i)
        c->nKey[i] = Get32(in + 16 + 4 * i);
}

// Reads the record header at offset, checking that it lies where a record of this stack may.
NKRESULT ReadHeaderAt(tUNDOSTACK* s, uint32_t offset, tUNDORECORDHDR* h)
{
    uint8_t raw[UNDO_RECORDHDR_BYTES];
    NKRESULT hr = UndoFile_Seek(s, offset);
    if (NK_SUCCEEDED(hr))
        hr = UndoFile_Read(s, raw, UNDO_RECORDHDR_BYTES);
    if (NK_SUCCEEDED(hr))
        hr = DecodeHeader(raw, h);
    if (NK_FAILED(hr))
        return hr;
    // The record's own sizes must agree, its end stand after it and the one below before it.
    if (h->nEnd < offset || h->nEnd - offset < UNDO_RECORDHDR_BYTES || h->nListSize != h->nEnd - offset - 8 ||
        (h->nPrevious >= offset && offset != UNDO_FILEID_BYTES) || h->nPrevious < UNDO_FILEID_BYTES)
        return NK_E_BADDATA;
    return NK_S_OK;
}

// Forgets whatever the stack held without closing it, so an open file has to be closed first. The
// kind is 1 for undo and 2 for redo. The handle is set after the memset because its empty value is
// not 0.
void InitStack(tUNDOSTACK* s, tUNDOBUFFER* owner, tPROJECT* project, int32_t kind)
{
    memset(s, 0, sizeof *s);
    s->pProject = project;
    s->nKind = kind;
    s->hFile = INVALID_HANDLE_VALUE;
    s->nTopStart = UNDO_FILEID_BYTES;
    s->nWritePos = UNDO_FILEID_BYTES;
    s->pOwner = owner;
}

NKRESULT WriteFileId(tUNDOSTACK* s)
{
    NKRESULT hr = UndoFile_Seek(s, 0);
    if (NK_SUCCEEDED(hr))
        hr = riff_WriteFileID(s->hFile, kFormUEDL);
    if (NK_FAILED(hr))
        return NK_E_WRITEFAILED;
    // The file is cut at the current position, which the id just written has left at the end of
    // the 12-byte start. This serves a new file and a clear alike.
    if (!SetEndOfFile(s->hFile))
        return NK_E_FAIL;
    FlushFileBuffers(s->hFile);
    return NK_S_OK;
}

// Closing already deletes a file made by CreateStackFile, so the result of the explicit delete is
// not looked at. Counts and positions are left as they were; a caller that goes on using the stack
// must set it up again.
void CloseStackFile(tUNDOSTACK* s)
{
    if (s->hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(s->hFile);
        s->hFile = INVALID_HANDLE_VALUE;
    }
    if (s->szPath[0])
        DeleteFileW(s->szPath);
    s->szPath[0] = 0;
    s->dwState &= ~UNDOSTACKF_FILE;
}

// The temporary-files folder: the preference, else the system's.
void TempFolder(wchar_t* folder)
{
    folder[0] = 0;
    if (g_Prefs.tempFolder[0] && GetFileAttributesW(g_Prefs.tempFolder) != INVALID_FILE_ATTRIBUTES)
        wcsncpy(folder, g_Prefs.tempFolder, MAX_PATH - 1);
    else
        GetTempPathW(MAX_PATH, folder);
    // wcsncpy adds no terminator when the preference fills the buffer.
    folder[MAX_PATH - 1] = 0;
    size_t n = wcslen(folder);
    // The separator is needed because the file name is appended directly to the folder.
    if (n && folder[n - 1] != L'\\' && n < MAX_PATH - 1) {
        folder[n] = L'\\';
        folder[n + 1] = 0;
    }
}

// A new file from the prefix in the folder: "<prefix><number>.tmp", made so that no other file of
// that name exists. The file goes when its handle closes, also when the program dies.
HANDLE CreateStackFile(const wchar_t* folder, const wchar_t* prefix, wchar_t* path)
{
    static std::atomic<LONG> s_counter;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The number only has to make a clash unlikely, since CREATE_NEW refuses an existing name.
        // The counter moves on with every attempt, so a retry tries another number.
        uint32_t n = (GetCurrentProcessId() << 12) ^ static_cast<uint32_t>(s_counter.fetch_add(1, std::memory_order_relaxed) + 1) ^
                     (GetTickCount() << 20);
        int len = _snwprintf(path, MAX_PATH, L"%s%s%08x.tmp", folder, prefix, n);
        // A negative length means the path was cut, and a length of MAX_PATH leaves no room for
        // the terminator.
        if (len < 0 || len >= MAX_PATH)
            return INVALID_HANDLE_VALUE;
        HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        // Only a name clash is worth another attempt; an error such as a missing folder would come
        // back each time.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// These images say all they need in their header: for an inserted object, the state before the
// edit is that it was not there. WriteImage then stores a bare 32-byte chunk.
bool IsPayloadless(const tUNDOCHUNKHDR& h)
{
    return h.dwId == UNDOIMG_EDTC || (h.dwId == UNDOIMG_MED && h.nSubtype == UNDOSUB_INSERTED) ||
           (h.dwId == UNDOIMG_TRAK && h.nSubtype == UNDOSUB_INSERTED) ||
           (h.dwId == UNDOIMG_TKEV && h.nSubtype == UNDOSUB_INSERTED);
}

// Loads a chunk's payload into the scratch stream (decompressing it); its length.
NKRESULT LoadPayload(tUNDOSTACK* s, const tUNDOCHUNKHDR& h, uint32_t* bytes)
{
    tUNDOBUFFER* u = s->pOwner;
    *bytes = 0;
    uint32_t stored = h.nSize - 24;
    ULARGE_INTEGER size = {};
    LARGE_INTEGER zero = {};
    // The top bit of nLength marks a compressed payload and the other 31 bits give its full
    // length. For 1000 bytes packed into 400, nLength is 0x800003E8 and nSize 424.
    if (h.nLength & 0x80000000u) {
        uint32_t n = h.nLength & 0x7FFFFFFFu;
        if (stored > u->nCompressSize) {
            uint8_t* grown = static_cast<uint8_t*>(realloc(u->pCompress, stored));
            // A failed realloc leaves the old buffer valid and still owned by the recorder, so the
            // pointer is replaced only on success.
            if (!grown)
                return NK_E_OUTOFMEMORY;
            u->pCompress = grown;
            u->nCompressSize = stored;
        }
        NKRESULT hr = UndoFile_Read(s, u->pCompress, stored);
        if (NK_FAILED(hr))
            return hr;
        size.QuadPart = n;
        if (FAILED(u->pScratch->SetSize(size)) || FAILED(u->pScratch->Seek(zero, STREAM_SEEK_SET, nullptr)))
            return NK_E_OUTOFMEMORY;
        uint8_t* buffer = nullptr;
        u->pScratch->GetBuffer(&buffer, nullptr);
        uint32_t produced = 0;
        // The expanded length must match the header exactly; a payload that unpacks to fewer bytes
        // is refused before it reaches the project.
        if (n && (!buffer || NK_FAILED(Lzrw_Decompress(u->pCompress, stored, buffer, n, &produced)) || produced != n))
            return NK_E_FAIL;
        *bytes = n;
        return NK_S_OK;
    }
    size.QuadPart = stored;
    if (FAILED(u->pScratch->SetSize(size)) || FAILED(u->pScratch->Seek(zero, STREAM_SEEK_SET, nullptr)))
        return NK_E_OUTOFMEMORY;
    uint8_t* buffer = nullptr;
    u->pScratch->GetBuffer(&buffer, nullptr);
    if (stored) {
        NKRESULT hr = UndoFile_Read(s, buffer, stored);
        if (NK_FAILED(hr))
            return hr;
    }
    *bytes = stored;
    return NK_S_OK;
}

// Applies the images at the offsets from the last to the first.
NKRESULT ApplyBackwards(tUNDOSTACK* s, const std::vector<tUNDOCHUNKREF>& chunks)
{
    for (size_t i = chunks.size(); i-- > 0;) {
        NKRESULT hr = UndoFile_Seek(s, chunks[i].nOffset);
        uint32_t consumed = 0;
        if (NK_SUCCEEDED(hr))
            hr = UndoStack_ApplyImage(s, &consumed);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// Tells failures that point to bad contents from those of the surroundings, such as lack of memory
// or a file that cannot be opened.
bool IsDamage(NKRESULT hr)
{
    return hr == NK_E_BADDATA || hr == NK_E_FAIL || hr == NK_E_UNEXPECTED || hr == NK_E_RECORDSIZE;
}

} // namespace

// ---- services ----

void UndoBuffer_SetServices(const tUNDOSERVICES* services)
{
    g_Services = services ? *services : tUNDOSERVICES{};
}

const tUNDOSERVICES* UndoBuffer_GetServices()
{
    return &g_Services;
}

void UndoBuffer_SetEngineHooks(const tUNDOENGINEHOOKS* hooks)
{
    g_EngineHooks = hooks ? *hooks : tUNDOENGINEHOOKS{};
}

const tUNDOENGINEHOOKS* UndoBuffer_GetEngineHooks()
{
    return &g_EngineHooks;
}

// ---- file access ----

NKRESULT UndoFile_Seek(tUNDOSTACK* s, uint32_t position)
{
    if (!(s->dwState & UNDOSTACKF_FILE))
        return NK_E_OPENFAILED;
    return NK_SUCCEEDED(NkFile_Seek(s->hFile, position)) ? NK_S_OK : NK_E_BADDATA;
}

NKRESULT UndoFile_Write(tUNDOSTACK* s, const void* data, uint32_t bytes)
{
    if (!(s->dwState & UNDOSTACKF_FILE))
        return NK_E_OPENFAILED;
    return NK_SUCCEEDED(NkFile_Write(s->hFile, data, bytes)) ? NK_S_OK : NK_E_WRITEFAILED;
}

NKRESULT UndoFile_Read(tUNDOSTACK* s, void* data, uint32_t bytes)
{
    if (!(s->dwState & UNDOSTACKF_FILE))
        return NK_E_OPENFAILED;
    uint32_t got = 0;
    // A short read counts as damage, because records are read only where their headers say there
    // is data.
    if (NK_FAILED(NkFile_Read(s->hFile, data, bytes, &got)) || got != bytes)
        return NK_E_BADDATA;
    return NK_S_OK;
}

// The file is made when the first record is begun, so a project that is not edited has none. A
// failure leaves the stack without a file, and the next call tries again.
NKRESULT UndoStack_EnsureFile(tUNDOSTACK* s)
{
    if (s->dwState & UNDOSTACKF_FILE)
        return NK_S_OK;
    wchar_t folder[MAX_PATH], prefix[64];
    TempFolder(folder);
    NkPrintF(prefix, s->nKind == 1 ? L"$(AppName) Undo Buffer " : L"$(AppName) Redo Buffer ");
    HANDLE h = CreateStackFile(folder, prefix, s->szPath);
    if (h == INVALID_HANDLE_VALUE) {
        s->szPath[0] = 0;
        return NK_E_OPENFAILED;
    }
    s->hFile = h;
    // This has to be set before the file id is written, since UndoFile_Seek refuses a stack
    // without it.
    s->dwState |= UNDOSTACKF_FILE;
    NKRESULT hr = WriteFileId(s);
    if (NK_FAILED(hr))
        CloseStackFile(s);
    return hr;
}

// ---- the recorder ----

tUNDOBUFFER* UndoBuffer_Of(tPROJECT* project)
{
    return project ? Project_GetUndoManager(project) : nullptr;
}

// On failure the project is left with no recorder. It is attached only after both stacks are set
// up, and no file is opened yet.
NKRESULT UndoBuffer_Create(tPROJECT* project, tUNDOBUFFER** out)
{
    if (out)
        *out = nullptr;
    if (!project)
        return NK_E_POINTER;
    Project_SetUndoManager(project, nullptr);
    tUNDOBUFFER* u = new (std::nothrow) tUNDOBUFFER();
    if (!u)
        return NK_E_OUTOFMEMORY;
    u->pScratch = MemStream_Construct();
    u->nCompressSize = 4096;
    u->pCompress = static_cast<uint8_t*>(malloc(u->nCompressSize));
    if (!u->pScratch || !u->pCompress) {
        if (u->pScratch)
            u->pScratch->Release();
        free(u->pCompress);
        delete u;
        return NK_E_OUTOFMEMORY;
    }
    u->pProject = project;
    InitStack(&u->undo, u, project, 1);
    InitStack(&u->redo, u, project, 2);
    MuteSoloSnapshot_Init(&u->savedMuteSolo);
    Project_SetUndoManager(project, u);
    if (out)
        *out = u;
    Project_SetModified(project, 0);
    return NK_S_OK;
}

void UndoBuffer_Destroy(tUNDOBUFFER* u)
{
    if (!u)
        return;
    CloseStackFile(&u->undo);
    CloseStackFile(&u->redo);
    if (u->pScratch)
        u->pScratch->Release();
    free(u->pCompress);
    MuteSoloSnapshot_Destroy(&u->savedMuteSolo);
    // Another recorder may have been attached since; its link must not be cut.
    if (u->pProject && Project_GetUndoManager(u->pProject) == u)
        Project_SetUndoManager(u->pProject, nullptr);
    delete u;
}

tUNDOSTACK* UndoBuffer_GetUndoStack(tUNDOBUFFER* u)
{
    return u ? &u->undo : nullptr;
}

tUNDOSTACK* UndoBuffer_GetRedoStack(tUNDOBUFFER* u)
{
    return u ? &u->redo : nullptr;
}

int32_t UndoBuffer_GetModifiedCount(tUNDOBUFFER* u)
{
    return u ? u->nModified : 0;
}

uint64_t UndoBuffer_GetEditSerial(tPROJECT* project)
{
    const tUNDOBUFFER* u = UndoBuffer_Of(project);
    if (!u)
        return 0;
    // The sequence fills the upper half and the low 16 bits of the two counts the rest. With
    // sequence 5, 3 undo records and 1 redo record the value is 0x500030001. One undo makes it
    // 0x500020002, so a step changes it although the sequence stays the same.
    return (static_cast<uint64_t>(u->nSequence) << 32) | ((u->undo.nCount & 0xFFFFu) << 16) | (u->redo.nCount & 0xFFFFu);
}

int32_t UndoBuffer_GetAutosaveFlag(tUNDOBUFFER* u)
{
    return u ? u->bAutosave : 0;
}

void UndoBuffer_ClearAutosaveFlag(tUNDOBUFFER* u)
{
    if (u)
        u->bAutosave = 0;
}

NKRESULT UndoBuffer_GetLastFailure(tUNDOBUFFER* u)
{
    return u ? u->hrLastFailure : NK_S_OK;
}

bool UndoBuffer_IsDisabled(tUNDOBUFFER* u)
{
    return u && u->bDisabled;
}

// With no recorder there is nothing to record into, so null counts as suspended here, while
// UndoBuffer_IsDisabled answers false for it.
bool UndoBuffer_IsSuspended(tUNDOBUFFER* u)
{
    return !u || (g_AppFlags & UNDOAPP_SCRIPTBATCH) || u->bDisabled;
}

void UndoBuffer_AskRefresh()
{
    App_OrChanges(&g_PendingChanges, UNDO_CHANGEBITS);
}

// Forgets which objects already have an image in the current transaction, so that the next one
// saves them afresh.
void UndoBuffer_ResetTxState(tUNDOBUFFER* u)
{
    for (auto& set : u->sets)
        set.clear();
    u->bMediaPoolSaved = 0;
    u->bOtherImage = 0;
    u->bGroupsSaved = 0;
    u->bDirty = 0;
}

NKRESULT UndoBuffer_Clear(tUNDOBUFFER* u)
{
    if (!u)
        return NK_E_POINTER;
    // If either stack fails, the rest of the state is left alone, so the modified count and the
    // saved sequence are not reset without both stacks being emptied.
    NKRESULT hr = UndoStack_Clear(&u->undo);
    if (NK_SUCCEEDED(hr))
        hr = UndoStack_Clear(&u->redo);
    if (NK_FAILED(hr))
        return hr;
    // Unsaved changes stay unsaved: without the history the project keeps its own dirty flag, so
    // that closing it still asks to save.
    if (u->nModified != 0 && u->pProject)
        Project_SetDirtyFlag(u->pProject, 1);
    u->nModified = 0;
    MuteSoloSnapshot_Capture(&u->savedMuteSolo, u->pProject);
    UndoStack_SetTopEditKind(&u->undo, 0);
    UndoBuffer_AskRefresh();
    u->nSavedSequence = u->nSequence;
    UndoBuffer_ResetTxState(u);
    return NK_S_OK;
}

// The history is already dropped when the error box comes up. The code is handed back unchanged so
// that a caller can return it directly, and without a recorder nothing is shown.
NKRESULT UndoBuffer_Fail(tUNDOBUFFER* u, NKRESULT code, bool damaged)
{
    if (!u)
        return code;
    UndoBuffer_Discard(u, code, damaged);
    NkErrorHandler_DetailsInit();
    if (g_Services.pfnErrorBox)
        g_Services.pfnErrorBox(1, code);
    return code;
}

NKRESULT UndoBuffer_Discard(tUNDOBUFFER* u, NKRESULT code, bool damaged)
{
    if (!u)
        return code;
    // A record left open by the failure goes with the history.
    u->undo.bOpen = 0;
    u->undo.nPayload = 0;
    NKRESULT cleared = UndoBuffer_Clear(u);
    if (NK_FAILED(cleared) || damaged) {
        // The files cannot be trusted: recording stops until the user clears the history.
        u->bDisabled = 1;
        CloseStackFile(&u->undo);
        CloseStackFile(&u->redo);
        // The stacks are set up again only after their files are closed, because InitStack
        // overwrites the handles.
        InitStack(&u->undo, u, u->pProject, 1);
        InitStack(&u->redo, u, u->pProject, 2);
    }
    u->hrLastFailure = code;
    return code;
}

// ---- the stacks ----

uint32_t UndoStack_GetRecordCount(const tUNDOSTACK* s)
{
    return s ? s->nCount : 0;
}

// The answer comes from the header kept in memory, with no file access. While a record is open,
// that header is the open record's.
NKRESULT UndoStack_GetTopEditKind(const tUNDOSTACK* s, int32_t* kind)
{
    if (kind)
        *kind = 0;
    if (!s || s->nCount == 0)
        return NK_E_FAIL;
    if (kind)
        *kind = s->hdr.nEditKind;
    return NK_S_OK;
}

// Only the header in memory changes, not the record in the file. A step takes the kind from
// memory, so the new value goes with the record to the other stack.
void UndoStack_SetTopEditKind(tUNDOSTACK* s, int32_t kind)
{
    if (s && !s->bOpen)
        s->hdr.nEditKind = kind;
}

NKRESULT UndoStack_GetTopDescription(tUNDOSTACK* s, uint32_t n, wchar_t* buffer, int32_t length)
{
    if (!s || !buffer || length < 1)
        return NK_E_INVALIDARG;
    buffer[0] = 0;
    // This bound also ends the walk in time, since the lowest record names itself as the one
    // below. With records at 12, 412 and 900, n = 2 goes from 900 over 412 to 12.
    if (n >= s->nCount)
        return NK_E_INVALIDARG;
    tUNDORECORDHDR h = s->hdr;
    uint32_t at = s->nTopStart;
    // An open record has replaced the header in memory, so the finished top record has to be read
    // from the file.
    if (n > 0 || s->bOpen) {
        // Walk down from the top record.
        NKRESULT hr = ReadHeaderAt(s, at, &h);
        for (uint32_t i = 0; i < n && NK_SUCCEEDED(hr); ++i) {
            at = h.nPrevious;
            hr = ReadHeaderAt(s, at, &h);
        }
        if (NK_FAILED(hr))
            return hr;
    }
    wcsncpy(buffer, h.szDescription, length - 1);
    buffer[length - 1] = 0;
    return NK_S_OK;
}

// Writes a provisional header whose end and chunk count are still 0. The write position and record
// count do not move, so a record given up before FinishRecord is simply overwritten by the next
// one.
NKRESULT UndoStack_BeginRecordHeader(tUNDOSTACK* s, int32_t kind, uint32_t sequence, const wchar_t* description)
{
    NKRESULT hr = UndoStack_EnsureFile(s);
    if (NK_FAILED(hr))
        return hr;
    // Set before the write so that a later clear also cuts off a record that was begun but not
    // counted.
    s->dwState |= UNDOSTACKF_WRITTEN;
    tUNDORECORDHDR& h = s->hdr;
    memset(&h, 0, sizeof h);
    h.nHeaderSize = UNDO_RECORDHDR_BYTES;
    h.nEditKind = kind;
    h.nSequence = sequence;
    h.nListSize = UNDO_RECORDHDR_BYTES - 8;
    if (description)
        wcsncpy(h.szDescription, description, UNDO_DESCRIPTION_CHARS - 1);
    // The present top becomes the record below. On an empty stack this is 12, the new record's own
    // start.
    h.nPrevious = s->nTopStart;
    uint8_t raw[UNDO_RECORDHDR_BYTES];
    EncodeHeader(h, raw);
    hr = UndoFile_Seek(s, s->nWritePos);
    if (NK_SUCCEEDED(hr))
        hr = UndoFile_Write(s, raw, sizeof raw);
    s->nPayload = 0;
    return hr;
}

NKRESULT UndoStack_OpenRecord(tUNDOSTACK* s, int32_t kind, uint32_t sequence, const wchar_t* text, int)
{
    if (!s)
        return NK_E_POINTER;
    // A stack has one header in memory and one payload count, so a second record cannot be open
    // beside the first.
    if (s->bOpen)
        return NK_E_FAIL;
    wchar_t description[UNDO_DESCRIPTION_CHARS];
    EditTx_MakeDescription(kind, text, description, UNDO_DESCRIPTION_CHARS);
    NKRESULT hr = UndoStack_BeginRecordHeader(s, kind, sequence, description);
    if (NK_FAILED(hr))
        return hr;
    s->nPayload = 0;
    s->bOpen = 1;
    return NK_S_OK;
}

// Writes one chunk at the current file position and fills in the sizes in the caller's header. The
// object's state goes to the scratch stream, is compressed if that makes it smaller, and is then
// written behind the chunk header. The total includes the padding byte and stays 0 on failure.
NKRESULT UndoStack_WriteImage(tUNDOSTACK* s, tUNDOCHUNKHDR* h, uint32_t* total)
{
    if (total)
        *total = 0;
    if (!s || !h)
        return NK_E_POINTER;
    if (!(s->dwState & UNDOSTACKF_FILE))
        return NK_E_OPENFAILED;
    tUNDOBUFFER* u = s->pOwner;
    int64_t at = 0;
    if (NK_FAILED(NkFile_Tell(s->hFile, &at)))
        return NK_E_WRITEFAILED;
    if (!UndoImage_IsKnown(h->dwId))
        return NK_E_UNEXPECTED;
    uint32_t n = 0;
    if (!IsPayloadless(*h)) {
        ULARGE_INTEGER none = {};
        LARGE_INTEGER zero = {};
        if (FAILED(u->pScratch->SetSize(none)) || FAILED(u->pScratch->Seek(zero, STREAM_SEEK_SET, nullptr)))
            return NK_E_OUTOFMEMORY;
        NKRESULT hr = UndoImage_Write(u, *h);
        if (NK_FAILED(hr))
            return hr;
        n = u->pScratch->Used();
    }
    uint8_t* data = nullptr;
    u->pScratch->GetBuffer(&data, nullptr);
    const uint8_t* payload = data;
    h->nLength = n;
    h->nSize = n + 24;
    if (n) {
        if (u->nCompressSize < Lzrw_CompressBound(n)) {
            uint8_t* grown = static_cast<uint8_t*>(realloc(u->pCompress, Lzrw_CompressBound(n)));
            if (!grown)
                return NK_E_OUTOFMEMORY;
            u->pCompress = grown;
            u->nCompressSize = Lzrw_CompressBound(n);
        }
        uint32_t packed = 0;
        // Data that does not shrink is stored as it is, without the top bit in nLength.
        if (NK_SUCCEEDED(Lzrw_Compress(data, n, u->pCompress, u->nCompressSize, &packed)) && packed < n) {
            h->nLength = n | 0x80000000u;
            h->nSize = packed + 24;
            payload = u->pCompress;
        }
    }
    uint8_t raw[UNDO_CHUNKHDR_BYTES];
    EncodeChunk(*h, raw);
    // The position noted at the start is sought again, so the chunk lands there whatever the image
    // writer did in between.
    NKRESULT hr = UndoFile_Seek(s, static_cast<uint32_t>(at));
    if (NK_SUCCEEDED(hr))
        hr = UndoFile_Write(s, raw, sizeof raw);
    if (NK_SUCCEEDED(hr) && h->nSize > 24)
        hr = UndoFile_Write(s, payload, h->nSize - 24);
    uint32_t sum = h->nSize + 8;
    // Chunks are padded to an even length as RIFF asks, and nSize leaves the padding out. A
    // payload of 401 bytes gives nSize 425 and 433 bytes in all, padded to 434.
    if (NK_SUCCEEDED(hr) && (sum & 1)) {
        uint8_t pad = 0;
        hr = UndoFile_Write(s, &pad, 1);
        ++sum;
    }
    if (NK_FAILED(hr))
        return hr;
    if (total)
        *total = sum;
    return NK_S_OK;
}

NKRESULT UndoStack_AddImage(tUNDOSTACK* s, tUNDOCHUNKHDR* h)
{
    if (!s || !h)
        return NK_E_POINTER;
    if (!s->bOpen)
        return NK_E_FAIL;
    if (!(s->dwState & UNDOSTACKF_FILE))
        return NK_E_OPENFAILED;
    // The next image goes behind the header and the images already added. As nPayload grows only
    // on success, a failed image is overwritten by the next.
    NKRESULT hr = UndoFile_Seek(s, s->nWritePos + UNDO_RECORDHDR_BYTES + s->nPayload);
    if (NK_FAILED(hr))
        return hr;
    uint32_t total = 0;
    Project_Lock(s->pProject, 0);
    hr = UndoStack_WriteImage(s, h, &total);
    Project_Unlock(s->pProject, 0);
    if (NK_FAILED(hr))
        return hr;
    s->nPayload += total;
    s->hdr.nChunks += 1;
    return NK_S_OK;
}

// Completes the record begun at the write position with payload bytes and chunks.
NKRESULT UndoStack_FinishRecord(tUNDOSTACK* s, uint32_t payload, uint32_t chunks)
{
    // A first record with 100 bytes of payload starts at 12, ends at 412 and has a list size of
    // 392; the next starts at 412 and names 12 as the one below.
    tUNDORECORDHDR& h = s->hdr;
    h.nChunks = chunks;
    h.nEnd = s->nWritePos + UNDO_RECORDHDR_BYTES + payload;
    h.nListSize = payload + UNDO_RECORDHDR_BYTES - 8;
    h.nPrevious = s->nTopStart;
    uint8_t raw[UNDO_RECORDHDR_BYTES];
    EncodeHeader(h, raw);
    NKRESULT hr = UndoFile_Seek(s, s->nWritePos);
    if (NK_SUCCEEDED(hr))
        hr = UndoFile_Write(s, raw, sizeof raw);
    if (NK_SUCCEEDED(hr) && NK_FAILED(riff_UpdateRIFFSize(s->hFile, static_cast<int32_t>(UNDO_RECORDHDR_BYTES + payload))))
        hr = NK_E_WRITEFAILED;
    if (NK_FAILED(hr))
        return hr;
    // The record starts to count only here, after both file updates have succeeded. nTopStart must
    // take the old write position before that moves on to the end.
    s->nCount += 1;
    s->nTopStart = s->nWritePos;
    s->nWritePos = h.nEnd;
    return NK_S_OK;
}

NKRESULT UndoStack_CloseRecord(tUNDOSTACK* s)
{
    if (!s)
        return NK_E_POINTER;
    if (!s->bOpen)
        return NK_E_FAIL;
    if (!(s->dwState & UNDOSTACKF_FILE))
        return NK_E_OPENFAILED;
    NKRESULT hr = UndoStack_FinishRecord(s, s->nPayload, s->hdr.nChunks);
    // On failure the record stays open, so the caller has to discard it or try again.
    if (NK_SUCCEEDED(hr)) {
        s->bOpen = 0;
        s->nPayload = 0;
    }
    return hr;
}

NKRESULT UndoStack_AbandonTopRecord(tUNDOSTACK* s)
{
    if (!s)
        return NK_E_POINTER;
    if (s->nCount == 0)
        return NK_E_FAIL;
    tUNDORECORDHDR top;
    NKRESULT hr = ReadHeaderAt(s, s->nTopStart, &top);
    if (NK_FAILED(hr))
        return hr;
    // nListSize + 8 is the header plus the payload, exactly what FinishRecord added.
    if (NK_FAILED(riff_UpdateRIFFSize(s->hFile, -static_cast<int32_t>(top.nListSize + 8))))
        return NK_E_WRITEFAILED;
    s->nWritePos = s->nTopStart;
    s->nCount -= 1;
    // The lowest record is handled apart because its nPrevious points to itself and there is no
    // header below to load.
    if (s->nCount == 0) {
        memset(&s->hdr, 0, sizeof s->hdr);
        s->nTopStart = UNDO_FILEID_BYTES;
        s->nWritePos = UNDO_FILEID_BYTES;
        return NK_S_OK;
    }
    tUNDORECORDHDR below;
    hr = ReadHeaderAt(s, top.nPrevious, &below);
    if (NK_FAILED(hr))
        return hr;
    // Records lie end to end, so the one below must end where the dropped one began. With records
    // from 12 to 412 and 412 to 900, dropping the top moves the write position to 412, which must
    // be the lower one's nEnd.
    if (below.nEnd != s->nWritePos)
        return NK_E_BADDATA;
    s->hdr = below;
    s->nTopStart = top.nPrevious;
    return NK_S_OK;
}

// The bits of a record's images are combined, and a step uses them to see what must be quiet
// before it runs. Some images stand for several bits: 0x8006 is 0x8000 with the 0x4 and 0x2 that
// other track images use. An unlisted id adds nothing.
uint32_t UndoChunk_RefreshFlags(const tUNDOCHUNKHDR& h)
{
    switch (h.dwId) {
    case UNDOIMG_MARK: case UNDOIMG_CMRK: case UNDOIMG_KMRK: case UNDOIMG_DMRK: case UNDOIMG_FMRK:
    case UNDOIMG_MKLS: case UNDOIMG_CMLS: case UNDOIMG_KMLS: case UNDOIMG_DMLS: case UNDOIMG_FMLS: return 0x1;
    case UNDOIMG_TKEV: case UNDOIMG_TKLS: case UNDOIMG_EVFX: case UNDOIMG_EVVM: case UNDOIMG_EVPC:
    case UNDOIMG_PVFX: case UNDOIMG_PVES: return 0x2;
    case UNDOIMG_TKHD: return 0x4;
    case UNDOIMG_PRJA: return 0x8;
    case UNDOIMG_PRM: case UNDOIMG_PRML: return 0x10;
    case UNDOIMG_EGLS: return 0x20;
    case UNDOIMG_MXBL: return h.nKey[3] != 0 && h.nKey[1] == 3 ? 0x40 : 0x80;
    case UNDOIMG_MXB: return 0x240;
    case UNDOIMG_MXF: case UNDOIMG_MXFL: return 0x100;
    case UNDOIMG_MXRG: return 0x200;
    case UNDOIMG_TKFL: return 0x800;
    case UNDOIMG_TKFX: return 0x1000;
    case UNDOIMG_TKES: return 0x11000;
    case UNDOIMG_PRJV: return 0x2000;
    case UNDOIMG_MED: case UNDOIMG_MEDP: return 0x4000;
    case UNDOIMG_MEDB: return 0x44000;
    case UNDOIMG_TKVH: return 0x8004;
    case UNDOIMG_TRAK: case UNDOIMG_TKLI: case UNDOIMG_TKLO: return 0x8006;
    case UNDOIMG_TKAU: return 0x10004;
    case UNDOIMG_EDTC: return 0x20000;
    default: return 0;
    }
}

// Checks the headers of the whole top record and lists where its images lie, without reading
// payloads. As this is done before any image is applied, a chunk that overruns its record is found
// while the project is still unchanged.
NKRESULT UndoStack_ReadTopChunks(tUNDOSTACK* s, std::vector<tUNDOCHUNKREF>* chunks, uint32_t* refresh)
{
    if (refresh)
        *refresh = 0;
    chunks->clear();
    if (s->nCount == 0)
        return NK_E_FAIL;
    tUNDORECORDHDR h;
    NKRESULT hr = ReadHeaderAt(s, s->nTopStart, &h);
    if (NK_FAILED(hr))
        return hr;
    int64_t fileSize = 0;
    if (NK_FAILED(NkFile_GetSize(s->hFile, &fileSize)) || h.nEnd > fileSize)
        return NK_E_BADDATA;
    uint32_t left = h.nEnd - s->nTopStart - UNDO_RECORDHDR_BYTES;
    // Every chunk takes at least a header: a count beyond what the payload holds is damage.
    if (h.nChunks > left / UNDO_CHUNKHDR_BYTES)
        return NK_E_BADDATA;
    // The count was bounded first, so a damaged one cannot ask for more entries than the payload
    // could hold: 100 bytes allow at most 3.
    try {
        chunks->reserve(h.nChunks);
    } catch (...) {
        return NK_E_OUTOFMEMORY;
    }
    uint32_t at = s->nTopStart + UNDO_RECORDHDR_BYTES;
    for (uint32_t i = 0; i < h.nChunks; ++i) {
        uint8_t raw[UNDO_CHUNKHDR_BYTES];
        hr = UndoFile_Seek(s, at);
        if (NK_SUCCEEDED(hr))
            hr = UndoFile_Read(s, raw, sizeof raw);
        if (NK_FAILED(hr))
            return hr;
        tUNDOCHUNKREF ref;
        DecodeChunk(raw, &ref.hdr);
        // The upper bound keeps the sum below from wrapping: 0xFFFFFFFB + 8 would become 3 and
        // pass as a tiny chunk.
        if (ref.hdr.nSize < 24 || ref.hdr.nSize > 0xFFFFFFF0u)
            return NK_E_BADDATA;
        uint32_t total = ref.hdr.nSize + 8 + ((ref.hdr.nSize + 8) & 1);
        if (total > left)
            return NK_E_BADDATA;
        uint32_t stored = ref.hdr.nSize - 24;
        if (!(ref.hdr.nLength & 0x80000000u) && ref.hdr.nLength != stored && !(ref.hdr.nLength == 0))
            return NK_E_BADDATA;
        ref.nOffset = at;
        ref.nTotal = total;
        chunks->push_back(ref);
        if (refresh)
            *refresh |= UndoChunk_RefreshFlags(ref.hdr);
        at += total;
        left -= total;
    }
    return NK_S_OK;
}

// Restores the image at the current file position, which the caller must have sought. The payload
// passes through the shared scratch stream, and the consumed count includes the padding byte.
NKRESULT UndoStack_ApplyImage(tUNDOSTACK* s, uint32_t* consumed)
{
    if (consumed)
        *consumed = 0;
    uint8_t raw[UNDO_CHUNKHDR_BYTES];
    NKRESULT hr = UndoFile_Read(s, raw, sizeof raw);
    if (NK_FAILED(hr))
        return hr;
    tUNDOCHUNKHDR h;
    DecodeChunk(raw, &h);
    if (h.nSize < 24)
        return NK_E_BADDATA;
    uint32_t bytes = 0;
    hr = LoadPayload(s, h, &bytes);
    if (NK_FAILED(hr))
        return hr;
    if (!UndoImage_IsKnown(h.dwId))
        return NK_E_UNEXPECTED;
    LARGE_INTEGER zero = {};
    s->pOwner->pScratch->Seek(zero, STREAM_SEEK_SET, nullptr);
    hr = UndoImage_Restore(s->pOwner, h, bytes);
    if (NK_FAILED(hr))
        return hr;
    uint32_t used = h.nSize + 8;
    if (used & 1)
        ++used;
    if (consumed)
        *consumed = used;
    return NK_S_OK;
}

// Takes back the top record without writing anything to the other stack. The caller must hold the
// project lock in mode 1. The record is dropped only if all its images were applied.
NKRESULT UndoStack_RollBackTopRecord(tUNDOSTACK* s)
{
    PROJECT_EXPECT_LOCK(s ? s->pProject : nullptr, 1);
    std::vector<tUNDOCHUNKREF> chunks;
    NKRESULT hr = UndoStack_ReadTopChunks(s, &chunks, nullptr);
    if (NK_FAILED(hr))
        return hr;
    // The bit is held only while the images are applied, and is cleared before the result is
    // looked at so that a failure does not leave it set.
    g_AppFlags |= UNDOAPP_ROLLBACK;
    hr = ApplyBackwards(s, chunks);
    g_AppFlags &= ~UNDOAPP_ROLLBACK;
    if (NK_FAILED(hr))
        return hr;
    return UndoStack_AbandonTopRecord(s);
}

// Keeps the file open for the next record and only cuts it back. A stack that was not written
// since the last clear is left untouched.
NKRESULT UndoStack_Clear(tUNDOSTACK* s)
{
    if (!s)
        return NK_E_POINTER;
    if (!(s->dwState & UNDOSTACKF_WRITTEN) && s->nCount == 0)
        return NK_S_OK;
    s->dwState &= ~UNDOSTACKF_WRITTEN;
    memset(&s->hdr, 0, sizeof s->hdr);
    s->nWritePos = UNDO_FILEID_BYTES;
    s->nTopStart = UNDO_FILEID_BYTES;
    s->nCount = 0;
    s->nPayload = 0;
    s->bOpen = 0;
    return (s->dwState & UNDOSTACKF_FILE) ? WriteFileId(s) : NK_S_OK;
}

// ---- one step ----

NKRESULT UndoBuffer_Step(tUNDOBUFFER* u, uint32_t* refresh, tUNDOSTACK* src, tUNDOSTACK* dst)
{
    if (refresh)
        *refresh = 0;
    if (!u || !src || !dst)
        return NK_E_POINTER;
    if (src->nCount == 0)
        return NK_S_OK;
    // A recording cannot be taken back while it runs, so stopping the transport is asked for
    // first.
    if (src->hdr.nEditKind == EDITKIND_RECORD && u->bRecordingAtRun) {
        src->dwState |= UNDOSTACKF_STOPTRANSPORT;
        return NK_S_NEXTSTEP;
    }
    std::vector<tUNDOCHUNKREF> chunks;
    uint32_t flags = 0;
    NKRESULT hr = UndoStack_ReadTopChunks(src, &chunks, &flags);
    if (NK_FAILED(hr))
        return hr;
    if (refresh)
        *refresh = flags;
    // What the engines must not do while the images change the project: the user-interface thread
    // suspends the transport, or pauses the previews, before the step runs (once: a transport
    // already suspended for the run is not asked again).
    const tUNDOENGINEHOOKS* engines = UndoBuffer_GetEngineHooks();
    bool handOff = false;
    if ((flags & UNDOREFRESH_NEEDSQUIETENGINE) && !(src->dwState & UNDOSTACKF_SUSPENDED) &&
        engines->pfnIsTransportOpen && engines->pfnIsTransportOpen()) {
        src->dwState |= UNDOSTACKF_SUSPENDTRANSPORT;
        handOff = true;
    }
    // Pausing the previews is asked for only when the transport is neither suspended nor about to
    // be.
    if (!(src->dwState & (UNDOSTACKF_SUSPENDTRANSPORT | UNDOSTACKF_SUSPENDED)) && (flags & UNDOREFRESH_TRACKLIST) &&
        !(src->dwState & UNDOSTACKF_PREVIEWSPAUSED) && engines->pfnPausePreviews) {
        src->dwState |= UNDOSTACKF_PAUSEPREVIEWS;
        return NK_S_NEXTSTEP;
    }
    if (handOff)
        return NK_S_NEXTSTEP;
    const tUNDORECORDHDR top = src->hdr;
    CProjectLock lock(u->pProject, 1);
    // The kind, sequence and description go along, so the record keeps its identity on the other
    // stack.
    hr = UndoStack_BeginRecordHeader(dst, top.nEditKind, top.nSequence, top.szDescription);
    if (NK_FAILED(hr))
        return hr;
    // Each image's object is first written as it is now to the other stack, then restored; the
    // images written so far undo a step that fails half-way.
    std::vector<tUNDOCHUNKREF> written;
    uint32_t payload = 0;
    // A many-step job keeps the bit for its whole run (set on the user-interface thread); the
    // worker then writes no application state.
    const bool ownBit = !(g_AppFlags & UNDOAPP_MANYSTEP);
    if (ownBit)
        g_AppFlags |= UNDOAPP_MANYSTEP;
    // Images A, B, C are written to the other stack as C, B, A. As a step goes from last to first,
    // the reverse step then restores A first and C last.
    for (size_t i = chunks.size(); i-- > 0 && NK_SUCCEEDED(hr);) {
        tUNDOCHUNKHDR h = chunks[i].hdr;
        // For these ids the subtype turns round. Undoing an insertion removes the object, so the
        // other stack gets a removed image, written now while the object still exists; undoing a
        // removal needs only the note that it was inserted.
        switch (h.dwId) {
        case UNDOIMG_MXB: case UNDOIMG_MED: case UNDOIMG_TRAK: case UNDOIMG_MXBL: case UNDOIMG_TKEV:
            if (h.nSubtype == UNDOSUB_REMOVED)
                h.nSubtype = UNDOSUB_INSERTED;
            else if (h.nSubtype == UNDOSUB_INSERTED)
                h.nSubtype = UNDOSUB_REMOVED;
            break;
        }
        tUNDOCHUNKREF mine = {};
        mine.nOffset = dst->nWritePos + UNDO_RECORDHDR_BYTES + payload;
        hr = UndoFile_Seek(dst, mine.nOffset);
        if (NK_SUCCEEDED(hr))
            hr = UndoStack_WriteImage(dst, &h, &mine.nTotal);
        if (NK_FAILED(hr))
            break;
        // Noted before the image is applied, so that a restore that fails part of the way is also
        // taken back.
        written.push_back(mine);
        payload += mine.nTotal;
        uint32_t consumed = 0;
        hr = UndoFile_Seek(src, chunks[i].nOffset);
        if (NK_SUCCEEDED(hr))
            hr = UndoStack_ApplyImage(src, &consumed);
    }
    // The source record stays on its stack, and the partial one is overwritten later because dst's
    // write position has not moved.
    if (NK_FAILED(hr)) {
        // Back to where the step began (the other stack's partial record is not counted).
        ApplyBackwards(dst, written);
        if (ownBit)
            g_AppFlags &= ~UNDOAPP_MANYSTEP;
        return hr;
    }
    if (ownBit)
        g_AppFlags &= ~UNDOAPP_MANYSTEP;
    // The opposite record is completed before the source record is dropped, so a failed write does
    // not cost the source its record.
    hr = UndoStack_FinishRecord(dst, payload, static_cast<uint32_t>(chunks.size()));
    if (NK_SUCCEEDED(hr))
        hr = UndoStack_AbandonTopRecord(src);
    if (NK_FAILED(hr))
        return hr;
    // An undo lowers the count and a redo raises it, so an undo followed by its redo leaves it as
    // it was.
    u->nModified += src == &u->undo ? -1 : 1;
    u->bAutosave = 1;
    UndoBuffer_AskRefresh();
    return NK_S_OK;
}

bool UndoBuffer_StepFailureIsDamage(NKRESULT hr)
{
    return IsDamage(hr);
}
