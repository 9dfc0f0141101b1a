// An in-memory dialog template for the window tests: a header with a title and font, then items.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include <vector>

// Builds a dialog template in memory, item by item.
class CTemplateBuilder {
public:
    CTemplateBuilder(DWORD style, short cx, short cy)
    {
        DLGTEMPLATE t = {};
        t.style = style | DS_SETFONT;
        t.cx = cx;
        t.cy = cy;
        Append(&t, sizeof t);
        Word(0);           // no menu
        Word(0);           // default class
        Text(L"In memory"); // title
        Word(8);           // font size
        Text(L"MS Shell Dlg");
        m_countOffset = offsetof(DLGTEMPLATE, cdit);
    }
    void Item(const wchar_t* cls, WORD id, DWORD style, short x, short y, short cx, short cy, const wchar_t* text)
    {
        Align();
        DLGITEMTEMPLATE it = {};
        it.style = style | WS_CHILD | WS_VISIBLE;
        it.x = x;
        it.y = y;
        it.cx = cx;
        it.cy = cy;
        it.id = id;
        Append(&it, sizeof it);
        Text(cls);
        Text(text);
        Word(0);  // no creation data
        ++*reinterpret_cast<WORD*>(m_bytes.data() + m_countOffset);
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_bytes.data()); }

private:
    void Append(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    void Word(WORD w) { Append(&w, sizeof w); }
    void Text(const wchar_t* s) { Append(s, (wcslen(s) + 1) * sizeof(wchar_t)); }
    void Align()
    {
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
    }
    std::vector<uint8_t> m_bytes;
    size_t m_countOffset = 0;
};
