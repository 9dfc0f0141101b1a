#include "framework/ui_draw.h"

#include <wchar.h>

namespace {

HFONT CreateLogoFont(int height, const wchar_t* face, BYTE family)
{
    LOGFONTW lf = {};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | family;
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

// Whether the font selected in dc is the face asked for (a missing face is silently replaced).
bool FaceIs(HDC dc, const wchar_t* face)
{
    wchar_t got[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, got);
    return _wcsicmp(got, face) == 0;
}

bool HasGlyphs(HDC dc, const wchar_t* text)
{
    WORD glyphs[2] = {};
    if (GetGlyphIndicesW(dc, text, 2, glyphs, GGI_MARK_NONEXISTING_GLYPHS) != 2)
        return false;
    return glyphs[0] != 0xffff && glyphs[1] != 0xffff;
}

} // namespace

int Ui_DrawLogoMark(HDC dc, const RECT* rect)
{
    if (!dc || !rect || rect->bottom - rect->top < 32 || rect->right <= rect->left)
        return 0;
    const int height = rect->bottom - rect->top;
    HFONT font = CreateLogoFont(height, L"NkLogo", FF_MODERN);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    if (font && !FaceIs(dc, L"NkLogo")) {
        // The logo's face is not installed here: the outline sans face the system has.
        SelectObject(dc, old);
        DeleteObject(font);
        font = CreateLogoFont(height, L"", FF_SWISS);
        old = font ? SelectObject(dc, font) : nullptr;
    }
    if (!font)
        return 0;
    int drawn = 0;
    TEXTMETRICW tm = {};
    if (HasGlyphs(dc, L"ae") && GetTextMetricsW(dc, &tm)) {
        const int mode = SetBkMode(dc, TRANSPARENT);
        const UINT align = SetTextAlign(dc, TA_CENTER | TA_BASELINE);
        const COLORREF colour = GetTextColor(dc);
        const int x = (rect->left + rect->right) / 2, y = rect->bottom - tm.tmDescent / 2;
        SetTextColor(dc, RGB(0x80, 0x80, 0x80));
        ExtTextOutW(dc, x, y, ETO_CLIPPED, rect, L"a", 1, nullptr);
        SetTextColor(dc, GetSysColor(COLOR_3DFACE));
        ExtTextOutW(dc, x, y, ETO_CLIPPED, rect, L"e", 1, nullptr);
        SetTextColor(dc, colour);
        SetTextAlign(dc, align);
        SetBkMode(dc, mode);
        drawn = 1;
    }
    SelectObject(dc, old);
    DeleteObject(font);
    return drawn;
}
