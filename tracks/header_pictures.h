// Pictures of the headers' small parts (buttons, number boxes, slider bodies) drawn once for each
// look and copied after: text and edge drawing cost far more than a copy, and a header repeats the
// same few looks. A look is named by everything its drawing reads (the part's size, texts, states,
// colours and the device context's font and text colour), so a picture is never out of date.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string.h>

#include <string>
#include <string_view>

// A look's name, built field by field (on the stack while it is short: a header names dozens).
class CHeaderLook {
public:
    CHeaderLook& Add(const void* bytes, size_t count)
    {
        if (!m_long && m_size + count <= sizeof(m_bytes)) {
            memcpy(m_bytes + m_size, bytes, count);
            m_size += count;
            return *this;
        }
        if (!m_long) {
            m_longKey.assign(m_bytes, m_size);
            m_long = true;
        }
        m_longKey.append(static_cast<const char*>(bytes), count);
        return *this;
    }
    template <class T>
    CHeaderLook& Add(const T& value)
    {
        return Add(&value, sizeof(value));
    }
    CHeaderLook& Text(const wchar_t* text);
    // The system colours the parts draw with (faces, texts and the edges' shades).
    CHeaderLook& SystemColours();
    std::string_view Key() const { return m_long ? std::string_view(m_longKey) : std::string_view(m_bytes, m_size); }

private:
    char m_bytes[240];
    size_t m_size = 0;
    bool m_long = false;
    std::string m_longKey;
};

// While one is open (one paint of the headers), the system colours are read once, not for every
// part: they change only between paints, each change bringing a paint of its own.
class CHeaderPaintPass {
public:
    CHeaderPaintPass();
    ~CHeaderPaintPass();
    CHeaderPaintPass(const CHeaderPaintPass&) = delete;
    CHeaderPaintPass& operator=(const CHeaderPaintPass&) = delete;
};

typedef void (*PFNHEADERPICTUREDRAW)(HDC dc, const RECT& rect, const void* context);

// Copies the look's picture into the rectangle, drawing it first (through draw, in the rectangle's
// own coordinates, with the target's font, text colour and background mode) when it is not held.
// Empty rectangles draw nothing.
void HeaderPicture_Draw(HDC dc, const RECT& rect, CHeaderLook& look, PFNHEADERPICTUREDRAW draw, const void* context);
// Every picture dropped, whole headers too (a new skin, new system colours); also at the end of
// the process.
void HeaderPicture_Forget();
// Pictures held and their bytes, for tests and the benchmark.
void HeaderPicture_GetCounts(int32_t* pictures, int64_t* bytes);

// A header's parts named instead of drawn: while a record is open, HeaderPicture_Draw adds each
// part's place (from the origin) and look to the key and draws nothing. The key then names the
// picture of everything drawn through pictures.
struct tHEADERRECORD {
    static constexpr int kMostParts = 32;
    POINT origin = {};
    std::string key;
    int parts = 0;
    RECT rects[kMostParts] = {};   // of the first parts named, in the DC's coordinates
};
void HeaderPicture_BeginRecord(tHEADERRECORD* record);
void HeaderPicture_EndRecord();
// A part drawn straight on the DC, named like a picture while a record is open (true: the caller
// draws nothing); false otherwise.
bool HeaderPicture_Name(HDC dc, const RECT& rect, CHeaderLook& look);

// Copies the picture of a whole header (one per id) into the rectangle when it is held under the
// key; otherwise draws it first through draw, in the rectangle's own coordinates with the target's
// font, colours and mode, as HeaderPicture_Draw does for a part; the target's own state stays.
// A header no sheet can hold is drawn straight on the target.
void HeaderPicture_DrawWhole(HDC dc, uint32_t id, const RECT& rect, const std::string& key, PFNHEADERPICTUREDRAW draw,
                             const void* context);
// Whole headers held, for tests and the benchmark.
int32_t HeaderPicture_GetWholeCount();

// The text's extent in the font of the device context, remembered per font and text.
SIZE HeaderText_Extent(HDC dc, const wchar_t* text, int count);
// One line of text in the rectangle, cut with an ellipsis when it does not fit, vertically centred
// (DT_LEFT or DT_CENTER); in the context's current mode and colours, clipped to the rectangle.
void HeaderText_Draw(HDC dc, const RECT& rect, const wchar_t* text, UINT align);

// Where HeaderText_Draw puts a text: the characters shown (the text, or its cut ending in an
// ellipsis), their origin and the box their cells take inside the rectangle. Not copied: shown
// may point into cut.
struct tHEADERTEXTPLACE {
    tHEADERTEXTPLACE() = default;
    tHEADERTEXTPLACE(const tHEADERTEXTPLACE&) = delete;
    tHEADERTEXTPLACE& operator=(const tHEADERTEXTPLACE&) = delete;
    const wchar_t* shown = nullptr;
    int count = 0;
    std::wstring cut;
    int x = 0, y = 0;
    RECT box = {};
};
// False when nothing would be drawn.
bool HeaderText_Place(HDC dc, const RECT& rect, const wchar_t* text, UINT align, tHEADERTEXTPLACE* place);
