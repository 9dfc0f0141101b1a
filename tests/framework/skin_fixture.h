// Helpers of the theme, skin and drawing tests: packed DIBs made in memory, BMP and ini files in a
// folder of the test's own, the skin's resources over the test program's module, pixel counting.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/skin.h"
#include "nklang.h"
#include "tests/test_dib.h"  // the shared one, not this folder's own

namespace skintest {

using testdib::MakeDib;
using testdib::tDIB;

// An 8-bit image whose pixel (x, y) is colour f(x, y) of a table of grey levels 0, 1, ... 255.
inline tDIB GreyRamp8(int width, int height, const std::function<int(int, int)>& f)
{
    tDIB d = MakeDib(width, height, 8, 256);
    for (int i = 0; i < 256; ++i)
        d.colours()[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d.row(y)[x] = static_cast<uint8_t>(f(x, y));
    return d;
}

inline std::vector<uint8_t> BmpFile(tDIB& d)
{
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + 4 * d.colourCount());
    fh.bfSize = static_cast<DWORD>(sizeof(fh) + d.block.size());
    std::vector<uint8_t> file(sizeof(fh) + d.block.size());
    memcpy(file.data(), &fh, sizeof(fh));
    memcpy(file.data() + sizeof(fh), d.block.data(), d.block.size());
    return file;
}

// A folder of the test's own, removed with what is in it.
class TempFolder {
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        wchar_t name[MAX_PATH];
        swprintf(name, MAX_PATH, L"%lsskin_test_%lu_%u\\", base, GetCurrentProcessId(), s_Next++);
        m_path = name;
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder()
    {
        WIN32_FIND_DATAW f;
        HANDLE h = FindFirstFileW((m_path + L"*").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileW((m_path + f.cFileName).c_str());
            } while (FindNextFileW(h, &f));
            FindClose(h);
        }
        RemoveDirectoryW(m_path.c_str());
    }
    std::wstring Path(const std::wstring& name) const { return m_path + name; }
    const std::wstring& Folder() const { return m_path; }
    void Write(const std::wstring& name, const void* bytes, size_t size) const
    {
        HANDLE f = CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(f, bytes, static_cast<DWORD>(size), &written, nullptr);
        CloseHandle(f);
    }
    void Write(const std::wstring& name, const std::vector<uint8_t>& bytes) const
    {
        Write(name, bytes.data(), bytes.size());
    }
    // An ini file in UTF-16 with its byte-order mark, as the profile functions read it.
    void WriteText(const std::wstring& name, const std::wstring& text) const
    {
        std::vector<uint8_t> bytes = {0xFF, 0xFE};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
        bytes.insert(bytes.end(), p, p + text.size() * sizeof(wchar_t));
        Write(name, bytes);
    }

private:
    std::wstring m_path;
    static inline unsigned s_Next = 0;
};

// The skin's resources: the test program's language module for the fonts and a table of images by id.
class SkinResources {
public:
    SkinResources()
    {
        NkLang_Open(&m_lang, GetModuleHandleW(nullptr), 0, 0);
        s_Current = this;
        const tSKINRESOURCES r = {m_lang, Load, Free};
        Skin_SetResources(&r);
    }
    ~SkinResources()
    {
        Skin_SetResources(nullptr);
        s_Current = nullptr;
        NkLang_Close(m_lang);
        EXPECT_EQ(0, m_live) << "every resource DIB handed out is given back";
    }
    void Add(UINT id, const tDIB& dib) { m_images[id] = dib; }
    int live() const { return m_live; }
    int loads() const { return m_loads; }

private:
    static BITMAPINFOHEADER* Load(UINT id)
    {
        SkinResources* self = s_Current;
        auto it = self->m_images.find(id);
        if (it == self->m_images.end())
            return nullptr;
        ++self->m_live;
        ++self->m_loads;
        auto* copy = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, it->second.block.size()));
        memcpy(copy, it->second.block.data(), it->second.block.size());
        return copy;
    }
    static void Free(BITMAPINFOHEADER* dib)
    {
        --s_Current->m_live;
        GlobalFree(dib);
    }
    HNKLANG m_lang = nullptr;
    std::map<UINT, tDIB> m_images;
    int m_live = 0, m_loads = 0;
    static inline SkinResources* s_Current = nullptr;
};

inline void Fill(HDC dc, const RECT& r, COLORREF colour);

// An image list of one image of a size: the key colour magenta (transparent with a mask) with a
// rectangle of a colour on it.
inline HIMAGELIST OneImageList(int size, UINT flags, const RECT& square, COLORREF colour)
{
    HIMAGELIST list = ImageList_Create(size, size, flags, 1, 0);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    Fill(dc, {0, 0, size, size}, RGB(255, 0, 255));
    Fill(dc, square, colour);
    SelectObject(dc, old);
    if (flags & ILC_MASK)
        ImageList_AddMasked(list, bitmap, RGB(255, 0, 255));
    else
        ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return list;
}

// Preferences as the shell's defaults give them, high colour.
inline tSKINPREFS DefaultPrefs()
{
    tSKINPREFS p = {};
    p.highColor = 1;
    p.eventColor = 0xFFFFFF;
    p.lightSelectionAlpha = 90;
    p.headerSelectionAlpha = 64;
    p.blendLevel = 0.2f;
    p.saturationLevel = 0.5f;
    const uint32_t colours[8] = {0xA87359, 0x41347C, 0xA89C59, 0x81415D, 0x7C8933, 0x81347C, 0x815E41, 0x69A859};
    memcpy(p.trackColors, colours, sizeof(colours));
    p.timeTextColor = 0x00FF00;
    p.timeBackColor = 0x000000;
    wcscpy(p.timeFontFace, L"Arial");
    return p;
}

// The system may keep the face it chose for a font description (the handle font asked for before its
// file was added, say) and hand it out again for the same description: fonts of other descriptions
// made and released since push such a choice out.
inline void ForgetChosenFonts()
{
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < 24; ++i) {
        HFONT f = CreateFontW(-(11 + i), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
        HGDIOBJ old = SelectObject(screen, f);
        TEXTMETRICW tm;
        GetTextMetricsW(screen, &tm);
        SelectObject(screen, old);
        DeleteObject(f);
    }
    ReleaseDC(nullptr, screen);
}

inline COLORREF At(HDC dc, int x, int y)
{
    return GetPixel(dc, x, y) & 0xFFFFFF;
}

// Pixels of a rectangle that are (or are not) a colour.
inline int Count(HDC dc, const RECT& r, COLORREF colour)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += At(dc, x, y) == colour;
    return n;
}

inline void Fill(HDC dc, const RECT& r, COLORREF colour)
{
    const COLORREF old = SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, L"", 0, nullptr);
    SetBkColor(dc, old);
}

} // namespace skintest
