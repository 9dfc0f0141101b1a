// Dialog templates built in memory (the extended form) for the popups and drop-downs that have no
// template among the resources.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "nklang.h"

namespace {

// Builds the template as a flat byte stream in the order of the calls. Nothing is padded unless
// Align is called, so the width of each field is that of the method used to write it.
class CBytes {
public:
    void Append(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void Word(WORD w) { Append(&w, sizeof w); }
    void Dword(DWORD d) { Append(&d, sizeof d); }
    void Short(short v) { Append(&v, sizeof v); }
    void Text(const wchar_t* s)
    {
        // Null is written as an empty string: the lone terminator still fills the field, and the
        // fields after it keep their place.
        if (!s)
            s = L"";
        Append(s, (wcslen(s) + 1) * sizeof(wchar_t));
    }
    void Align()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    std::vector<uint8_t> bytes;
};

} // namespace

NKAPI DLGTEMPLATE* NKCALL NkCreateDialogTemplate(HNKLANG, const tNKDLGHEADER* header, const tNKDLGITEM* items,
                                                 int32_t count)
{
    if (!header || count < 0 || count > 0xFFFF || (count && !items))
        return nullptr;
    try {
        CBytes t;
        t.Word(1);       // version
        t.Word(0xFFFF);  // the extended form
        t.Dword(0);      // help id
        t.Dword(header->exStyle);
        // The font fields belong to the template just when DS_SETFONT is set. They are written
        // below in all cases, so the style must carry the flag or the items would be read from the
        // wrong offset.
        t.Dword(header->style | DS_SETFONT);
        t.Word(static_cast<WORD>(count));
        t.Short(header->x), t.Short(header->y), t.Short(header->cx), t.Short(header->cy);
        t.Word(0);  // no menu
        t.Word(0);  // the dialog class
        t.Text(header->title);
        // Without a font name the size in the header is ignored too, and the default font gets 8
        // points.
        t.Word(header->fontName ? header->fontSize : 8);
        t.Word(FW_NORMAL);
        t.Word(0);  // italic, character set
        t.Text(header->fontName ? header->fontName : L"MS Shell Dlg");
        for (int32_t i = 0; i < count; ++i) {
            const tNKDLGITEM& it = items[i];
            // Item records must start on a 4-byte boundary: after 70 bytes, two zero bytes are
            // added.
            t.Align();
            t.Dword(0);  // help id
            t.Dword(it.exStyle);
            t.Dword(it.style);
            t.Short(it.x), t.Short(it.y), t.Short(it.cx), t.Short(it.cy);
            t.Dword(it.id);
            t.Text(it.className);
            t.Text(it.text);
            t.Word(0);  // no creation data
        }
        // The vector dies with this scope, so the bytes move to a malloc block. The caller owns it
        // and releases it through NkFreeDialogTemplate, which calls the matching free.
        void* block = std::malloc(t.bytes.size());
        if (!block)
            return nullptr;
        std::memcpy(block, t.bytes.data(), t.bytes.size());
        return static_cast<DLGTEMPLATE*>(block);
    } catch (...) {
        return nullptr;
    }
}

NKAPI void NKCALL NkFreeDialogTemplate(DLGTEMPLATE* tmpl)
{
    std::free(tmpl);
}

NKAPI HWND NKCALL NkCreateDialogIndirectParam(HNKLANG lang, const DLGTEMPLATE* tmpl, HWND owner, DLGPROC proc,
                                              LPARAM data)
{
    if (!tmpl)
        return nullptr;
    // With no language, or one without an instance, the module of the running program is used.
    HINSTANCE instance = lang ? NkLang_GetInstance(lang) : nullptr;
    return CreateDialogIndirectParamW(instance ? instance : GetModuleHandleW(nullptr), tmpl, owner, proc, data);
}
