// Pictures of a track view for window tests: its whole paint in a memory bitmap, read back pixel by
// pixel, and the display item that shows an object.
#pragma once

#include <windows.h>

#include <vector>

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
    explicit ViewPicture(tTRACKVIEW* view) : view_(view)
    {
        screen_ = GetDC(view->hwnd);
        mem_ = CreateCompatibleDC(screen_);
        bitmap_ = CreateCompatibleBitmap(screen_, view->clientWidth, view->clientHeight);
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

private:
    tTRACKVIEW* view_;
    HDC screen_, mem_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

} // namespace frametest
