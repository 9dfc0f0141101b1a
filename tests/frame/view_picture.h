// Pictures of a track view for window tests: its whole paint in a memory bitmap, read back pixel by
// pixel, and the display item that shows an object.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "include/result.h"
#include "nkdib.h"
#include "window_shot.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"

namespace frametest {

inline const tTVDISPLAYITEM* ItemOf(const tTRACKVIEW* view, const void* object)
{
    for (int i = 0; view->displayList && i < view->displayList->count; ++i)
        if (view->displayList->items[i].object == object)
            return &view->displayList->items[i];
    return nullptr;
}

// Writes a 24-bit bottom-up BMP of a memory DC's bitmap at a path the caller chose.
inline void WriteBmp(HDC dc, HBITMAP bitmap, int width, int height, const char* path)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    const int stride = (width * 3 + 3) & ~3;
    std::vector<BYTE> pixels((size_t)stride * height);
    GetDIBits(dc, bitmap, 0, height, pixels.data(), &bi, DIB_RGB_COLORS);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4d42;
    fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
    fh.bfSize = fh.bfOffBits + (DWORD)pixels.size();
    if (FILE* f = fopen(path, "wb")) {
        fwrite(&fh, sizeof(fh), 1, f);
        fwrite(&bi.bmiHeader, sizeof(bi.bmiHeader), 1, f);
        fwrite(pixels.data(), 1, pixels.size(), f);
        fclose(f);
    }
}

// The number of rectangles a region is made of (an update region: what a change repainted).
inline int RectCount(HRGN rgn)
{
    const DWORD size = GetRegionData(rgn, 0, nullptr);
    if (size == 0)
        return 0;
    std::vector<BYTE> buffer(size);
    RGNDATA* data = reinterpret_cast<RGNDATA*>(buffer.data());
    GetRegionData(rgn, size, data);
    return (int)data->rdh.nCount;
}

// A paint of the whole view into a memory bitmap, read back pixel by pixel.
class ViewPicture {
public:
    explicit ViewPicture(tTRACKVIEW* view) : view_(view), width_(view->clientWidth), height_(view->clientHeight)
    {
        screen_ = GetDC(view->hwnd);
        mem_ = CreateCompatibleDC(screen_);
        bitmap_ = CreateCompatibleBitmap(screen_, width_, height_);
        old_ = SelectObject(mem_, bitmap_);
    }
    ~ViewPicture()
    {
        SelectObject(mem_, old_);
        DeleteObject(bitmap_);
        DeleteDC(mem_);
        ReleaseDC(view_->hwnd, screen_);
    }
    void Paint()
    {
        RECT client = {0, 0, view_->clientWidth, view_->clientHeight};
        PatBlt(mem_, 0, 0, client.right, client.bottom, WHITENESS);
        TrackView_Paint(view_, mem_, &client, 0);
    }
    COLORREF At(int x, int y) const { return GetPixel(mem_, x, y) & 0xffffff; }
    HDC dc() const { return mem_; }
    // The picture for the documentation, when the named environment variable asks for it.
    void Shot(const char* variable) const { WriteShot(mem_, bitmap_, width_, height_, variable); }

private:
    tTRACKVIEW* view_;
    int width_, height_;
    HDC screen_, mem_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

} // namespace frametest
