// A wave file's file-format properties: the texts of its "LIST"/"INFO" chunk (title, artist,
// comment, copyright), edited in a small dialog and written back by copying the file's other
// chunks and the new texts into a file beside it that then takes its place, so a failure leaves
// the file as it was.
#include "fio_internal.h"

#include <wchar.h>

#include <new>
#include <string>
#include <vector>

#include "nkfile.h"
#include "nklang.h"

namespace {

// Works on one RIFF wave file by its path, opening it afresh for each task and holding no handle
// between calls. WavProps_Create admits only files with the right 12-byte head and hands out a
// CWavProperties; Prepare then fills m_texts, Show lets the user change a copy of them, and Apply
// rebuilds the file. Scan is the chunk walk behind both Prepare and Apply, and WriteInfo ends the
// rebuilt file with a new list and the final RIFF size. m_pending links Show to Apply, which does
// nothing until an accepted dialog has changed a text.
constexpr uint32_t Four(char a, char b, char c, char d)
{
    // The first character lands in the lowest byte, so the result equals four file bytes read
    // straight into a uint32_t on little-endian Windows: 'R', 'I', 'F', 'F' gives 0x46464952. The
    // uint8_t casts keep a char above 0x7F from sign-extending over the other bytes.
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

struct tFIELD {
    uint32_t id;
    const wchar_t* label;
};
// The index in this table is shared: m_texts[i], tDIALOG::texts[i] and the edit control kFirstEdit
// + i all belong to kFields[i]. A new row needs kFieldCount raised with it and the dialog in Show
// made taller.
const tFIELD kFields[] = {{Four('I', 'N', 'A', 'M'), L"&Title:"},
                          {Four('I', 'A', 'R', 'T'), L"&Artist:"},
                          {Four('I', 'C', 'M', 'T'), L"&Comment:"},
                          {Four('I', 'C', 'O', 'P'), L"C&opyright:"}};
constexpr int kFieldCount = 4, kFirstEdit = 100, kMaxText = 255;

bool Write(HANDLE f, const void* data, uint32_t bytes)
{
    DWORD written = 0;
    return WriteFile(f, data, bytes, &written, nullptr) && written == bytes;
}

std::wstring Widen(const std::string& s)
{
    std::wstring out;
    // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes U+00E9 and not a
    // sign-extended 0xFFE9.
    for (unsigned char c : s)
        out += static_cast<wchar_t>(c);   // the texts are 8-bit (Latin-1)
    return out;
}

std::string Narrow(const std::wstring& s)
{
    std::string out;
    // The reverse of Widen for code units below 256. Others have no 8-bit form and become '?', so
    // U+20AC is stored as one '?' and a surrogate pair as two.
    for (wchar_t c : s)
        out += c < 256 ? static_cast<char>(c) : '?';
    return out;
}

struct tDIALOG {
    std::wstring texts[kFieldCount];
    bool changed = false;
};

INT_PTR CALLBACK PropsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* d = reinterpret_cast<tDIALOG*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        // The tDIALOG comes in lp with this one message, so it is kept in DWLP_USER for the later
        // ones. Messages that arrive earlier, such as WM_SETFONT, find a null d and fall to the
        // default branch without using it.
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        d = reinterpret_cast<tDIALOG*>(lp);
        for (int i = 0; i < kFieldCount; ++i) {
            SendDlgItemMessageW(dlg, kFirstEdit + i, EM_LIMITTEXT, kMaxText, 0);
            SetDlgItemTextW(dlg, kFirstEdit + i, d->texts[i].c_str());
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            for (int i = 0; i < kFieldCount; ++i) {
                wchar_t text[kMaxText + 1] = L"";
                GetDlgItemTextW(dlg, kFirstEdit + i, text, kMaxText + 1);
                if (d->texts[i] != text) {
                    d->texts[i] = text;
                    d->changed = true;
                }
            }
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

class CWavProperties final : public INkFileFormatProperties {
public:
    explicit CWavProperties(const wchar_t* path) : m_path(path) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_INkFileFormatProperties))
            return E_NOINTERFACE;
        *out = static_cast<INkFileFormatProperties*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = InterlockedDecrement(&m_refs);
        if (!n)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE Prepare() override
    {
        for (std::wstring& t : m_texts)
            t.clear();
        HANDLE f = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return NKFIO_E_NOTFOUND;
        const HRESULT hr = Scan(f, nullptr);
        CloseHandle(f);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CanEdit() override
    {
        const DWORD a = GetFileAttributesW(m_path.c_str());
        // Looks at the attributes only and opens nothing, so S_OK is no promise that Apply can
        // open the file. A missing file gives S_FALSE like a read-only one.
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_READONLY) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Show(HWND owner, uint32_t, int32_t* changed) override
    {
        if (changed)
            *changed = 0;
        tNKDLGHEADER header = {DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 236, 96,
                               L"File Format Properties", L"MS Shell Dlg", 8};
        tNKDLGITEM items[kFieldCount * 2 + 2] = {};
        for (int i = 0; i < kFieldCount; ++i) {
            // Label i sits at items[2i], right before its edit at items[2i + 1], since Alt with a
            // label's letter moves the focus on to the next control that takes it. Rows are 18
            // units apart: the edits start at 6, 24, 42 and 60, the last ending at 72 above the
            // buttons at 78.
            items[i * 2] = {L"STATIC", kFields[i].label, WS_CHILD | WS_VISIBLE, 0, 8, static_cast<short>(8 + i * 18), 50, 10,
                            static_cast<DWORD>(-1)};
            items[i * 2 + 1] = {L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 60,
                                static_cast<short>(6 + i * 18), 168, 12, static_cast<DWORD>(kFirstEdit + i)};
        }
        items[kFieldCount * 2] = {L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 120, 78, 50, 14,
                                  IDOK};
        items[kFieldCount * 2 + 1] = {L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 178, 78, 50, 14, IDCANCEL};
        DLGTEMPLATE* t = NkCreateDialogTemplate(nullptr, &header, items, kFieldCount * 2 + 2);
        if (!t)
            return E_OUTOFMEMORY;
        tDIALOG d;
        for (int i = 0; i < kFieldCount; ++i)
            d.texts[i] = m_texts[i];
        const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t, owner, PropsProc, reinterpret_cast<LPARAM>(&d));
        NkFreeDialogTemplate(t);
        if (r == IDOK && d.changed) {
            for (int i = 0; i < kFieldCount; ++i)
                m_texts[i] = d.texts[i];
            m_pending = true;
            if (changed)
                *changed = 1;
        }
        return r == -1 ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Apply(uint32_t) override
    {
        if (!m_pending)
            return S_FALSE;
        HANDLE in = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
        if (in == INVALID_HANDLE_VALUE)
            return NKFIO_E_OPENFAILED;
        const std::wstring temp = m_path + L".tmp~";
        HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            CloseHandle(in);
            return NKFIO_E_OPENFAILED;
        }
        HRESULT hr = Scan(in, out);
        CloseHandle(in);
        if (SUCCEEDED(hr))
            hr = WriteInfo(out);
        // Both handles are closed before the replacement: out was opened without sharing, so the
        // temporary file could not be renamed or deleted while it is open.
        CloseHandle(out);
        if (SUCCEEDED(hr))
            hr = NkFile_ReplaceWith(temp.c_str(), m_path.c_str());
        else
            DeleteFileW(temp.c_str());
        // After a failure m_pending stays set, so Apply can be called again.
        if (SUCCEEDED(hr))
            m_pending = false;
        return hr;
    }

private:
    // Reads the texts; with out, copies every chunk but the INFO list into it after a RIFF header.
    HRESULT Scan(HANDLE in, HANDLE out)
    {
        uint32_t head[3] = {};
        LARGE_INTEGER size = {};
        if (!fio::File_ReadAt(in, 0, head, 12) || head[0] != Four('R', 'I', 'F', 'F') || head[2] != Four('W', 'A', 'V', 'E') ||
            !GetFileSizeEx(in, &size))
            return NKFIO_E_BADDATA;
        // The walk goes by the file's real length; the size in head[1] is not looked at, and the
        // copy of it that goes to out is overwritten by WriteInfo.
        const uint64_t end = static_cast<uint64_t>(size.QuadPart);
        if (out && !Write(out, head, 12))
            return E_FAIL;
        std::vector<uint8_t> buffer(1 << 16);
        for (uint64_t at = 12; at + 8 <= end;) {
            uint32_t chunk[2] = {};
            if (!fio::File_ReadAt(in, at, chunk, 8))
                return NKFIO_E_BADDATA;
            // RIFF pads an odd body with one byte that its size leaves out: a first chunk of 5
            // bytes has padded 6, and the next chunk starts at 12 + 8 + 6 = 26. The 64-bit sums
            // keep a size near 4 GB from wrapping.
            const uint64_t body = at + 8, bytes = chunk[1], padded = bytes + (bytes & 1);
            if (bytes > end - body)
                return NKFIO_E_BADDATA;   // a chunk past the end: not ours to rewrite
            uint32_t type = 0;
            const bool info = chunk[0] == Four('L', 'I', 'S', 'T') && bytes >= 4 && fio::File_ReadAt(in, body, &type, 4) &&
                              type == Four('I', 'N', 'F', 'O');
            if (info)
                ReadTexts(in, body + 4, body + bytes);
            else if (out) {
                const uint64_t copy = std::min<uint64_t>(padded, end - at - 8) + 8;
                for (uint64_t done = 0; done < copy;) {
                    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), copy - done));
                    if (!fio::File_ReadAt(in, at + done, buffer.data(), n) || !Write(out, buffer.data(), n))
                        return E_FAIL;
                    done += n;
                }
            }
            at = body + padded;
        }
        return S_OK;
    }
    void ReadTexts(HANDLE in, uint64_t at, uint64_t end)
    {
        while (at + 8 <= end) {
            uint32_t item[2] = {};
            // A size that runs past the list ends the reading without an error, before any memory
            // is taken for it; the texts found so far stay.
            if (!fio::File_ReadAt(in, at, item, 8) || item[1] > end - at - 8)
                return;
            std::string text(item[1], '\0');
            if (item[1] && !fio::File_ReadAt(in, at + 8, text.data(), item[1]))
                return;
            // The stored size may count the terminator and further zeros, so the text is cut at
            // the first zero: 6 bytes holding "Hello" and a zero give 5 characters.
            text.resize(strnlen(text.c_str(), text.size()));
            for (int i = 0; i < kFieldCount; ++i)
                if (item[0] == kFields[i].id)
                    m_texts[i] = Widen(text);
            at += 8 + item[1] + (item[1] & 1);
        }
    }
    HRESULT WriteInfo(HANDLE out)
    {
        std::vector<uint8_t> list;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                list.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put32(Four('I', 'N', 'F', 'O'));
        for (int i = 0; i < kFieldCount; ++i) {
            // An empty text gets no item. With all four empty, list holds just the 4 bytes of
            // 'INFO' and the size check below writes no chunk at all.
            if (m_texts[i].empty())
                continue;
            const std::string text = Narrow(m_texts[i]);
            put32(kFields[i].id);
            put32(static_cast<uint32_t>(text.size() + 1));
            list.insert(list.end(), text.begin(), text.end());
            list.push_back(0);
            // The size written above counts the terminator but not this pad byte. "ab" has size 3
            // and is padded to 4; "abc" has size 4 and needs none.
            if ((text.size() + 1) & 1)
                list.push_back(0);
        }
        if (list.size() > 4) {
            const uint32_t chunk[2] = {Four('L', 'I', 'S', 'T'), static_cast<uint32_t>(list.size())};
            if (!Write(out, chunk, 8) || !Write(out, list.data(), static_cast<uint32_t>(list.size())))
                return E_FAIL;
        }
        LARGE_INTEGER size = {}, at = {};
        at.QuadPart = 4;
        if (!GetFileSizeEx(out, &size) || size.QuadPart > 0xFFFFFFFFLL)
            return E_FAIL;
        // The RIFF size covers what follows its own 8 bytes, so it is known only once the list is
        // written: 1000 bytes of file give 992. Files whose length does not fit 32 bits were
        // refused above.
        const uint32_t riff = static_cast<uint32_t>(size.QuadPart - 8);
        return SetFilePointerEx(out, at, nullptr, FILE_BEGIN) && Write(out, &riff, 4) ? S_OK : E_FAIL;
    }

    // Starts at 1 for the creator: WavProps_Create hands that reference over without an AddRef,
    // and the caller's Release ends it.
    LONG m_refs = 1;
    std::wstring m_path;
    std::wstring m_texts[kFieldCount];
    bool m_pending = false;
};

} // namespace

namespace fio {

HRESULT WavProps_Create(const wchar_t* path, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    HANDLE f = path ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)
                    : INVALID_HANDLE_VALUE;
    if (f == INVALID_HANDLE_VALUE)
        return E_NOINTERFACE;
    uint32_t head[3] = {};
    const bool wave = fio::File_ReadAt(f, 0, head, 12) && head[0] == Four('R', 'I', 'F', 'F') && head[2] == Four('W', 'A', 'V', 'E');
    CloseHandle(f);
    if (!wave)
        return E_NOINTERFACE;   // only plain RIFF wave files keep these texts
    auto* p = new (std::nothrow) CWavProperties(path);
    if (!p)
        return E_OUTOFMEMORY;
    *out = static_cast<INkFileFormatProperties*>(p);
    return S_OK;
}

} // namespace fio
