// The two-thumb fader of a header: two sliders stacked, one per channel.
#include "tracks/stereo_fader.h"

#include <algorithm>

#include "tracks/header_sliders.h"

// Splits a rectangle into two stacked sliders and does their hit testing, drawing and dragging. No
// state is kept: the caller passes the values from the press with each drag and stores the result.
// Drawing and dragging both take their halves from this function, so a thumb is grabbed where it
// is shown.
RECT StereoFader_ThumbRect(const RECT& r, int thumb)
{
    const LONG middle = r.top + (r.bottom - r.top) / 2;
    return thumb == 0 ? RECT{r.left, r.top, r.right, middle} : RECT{r.left, middle, r.right, r.bottom};
}

// The middle row belongs to the lower thumb: from 0 to 28, y = 13 gives 0 and y = 14 gives 1.
// Points outside go to the nearer half.
int StereoFader_ThumbAt(const RECT& r, int y)
{
    return y < r.top + (r.bottom - r.top) / 2 ? 0 : 1;
}

void StereoFader_Draw(HDC dc, const RECT& r, int32_t minimum, int32_t maximum, const int32_t values[2], bool enabled,
                      bool ganged)
{
    for (int thumb = 0; thumb < 2; ++thumb)
        HeaderSlider_Draw(dc, StereoFader_ThumbRect(r, thumb), minimum, maximum, values[thumb], nullptr, enabled, false);
    if (!ganged || r.right - r.left < 8)
        return;
    // Ganged thumbs are joined by a short bar across the halves.
    const RECT upper = StereoFader_ThumbRect(r, 0);
    const int span = upper.right - upper.left;
    if (maximum <= minimum || span <= 0)
        return;
    auto xOf = [&](int32_t v) {
        // Leaves 2 pixels free at each end: with left 0, span 104 and range 0 to 100, value 50
        // lands at 2 + 50 * 100 / 100 = 52.
        return (int)(upper.left + 2 + (int64_t)(std::clamp(v, minimum, maximum) - minimum) * (span - 4) / (maximum - minimum));
    };
    const int middle = upper.bottom;
    const int a = xOf(values[0]), b = xOf(values[1]);
    // The extra pixel keeps the bar visible when both thumbs share a position, as FillRect leaves
    // out the right edge.
    RECT bar = {std::min(a, b), middle - 1, std::max(a, b) + 1, middle + 1};
    FillRect(dc, &bar, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
}

void StereoFader_Drag(const RECT& r, int32_t minimum, int32_t maximum, int thumb, bool ganged, const int32_t start[2],
                      int x, int32_t values[2])
{
    thumb = thumb ? 1 : 0;
    const int32_t to = HeaderSlider_PosAtX(StereoFader_ThumbRect(r, thumb), minimum, maximum, x);
    values[0] = start[0];
    values[1] = start[1];
    if (!ganged) {
        values[thumb] = to;
        return;
    }
    // The pair keeps its distance: the move stops where the first thumb reaches an end.
    const int32_t low = std::min(start[0], start[1]), high = std::max(start[0], start[1]);
    int32_t delta = to - start[thumb];
    // With range 0 to 100 and a start of 20 and 60, dragging the first thumb to 90 asks for 70 but
    // gets 40, giving 60 and 100. The inner max keeps the clamp's bounds in order when the pair
    // lies further apart than the range is wide.
    delta = std::clamp(delta, minimum - low, std::max(minimum - low, maximum - high));
    values[0] = std::clamp(start[0] + delta, minimum, maximum);
    values[1] = std::clamp(start[1] + delta, minimum, maximum);
}
