// The Mixer view's record and the operations its sources share: the columns' layout and values,
// painting, gestures, hit tests, meters and the header row.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "include/project.h"
#include "mixer/mixer_view.h"
#include "mixer/pane_view.h"
#include "model/param_set.h"
#include "resources/command_ids.h"
#include "resources/mixer_res.h"

// Column metrics, in pixels.
constexpr int kButtonW = 20, kButtonH = 18;
constexpr int kColumnW = 4 * kButtonW + 14;
constexpr int kNameH = 18;
constexpr int kFaderW = 22;
constexpr int kMeterBar = 7, kMeterW = 2 * kMeterBar + 3;
constexpr int kLevelH = 16, kPanH = 14, kPanTextH = 14;
constexpr int kHeaderH = 26;
// A wheel notch scrolls the strips by a quarter of its delta, in pixels.
constexpr int kWheelDivisor = 4;
// The meter's scale: its floor and top in dB.
constexpr double kMeterTopDb = 6.0;
// The meters' floors offered, in dB, and their menu commands.
constexpr int kMeterFloors[] = {-24, -48, -60, -78, -96};
constexpr UINT kMeterFloorFirst = 33101;

struct tHEADERBUTTON {
    UINT        command;
    const wchar_t* text;
};
const tHEADERBUTTON kHeaderButtons[] = {
    {ID_INSERT_AUDIO_BUS, L"Insert Bus"},
    {ID_TOOLS_AUDIO_INSERT_FX, L"Insert FX..."},
    {ID_MIXER_DIM, L"Dim Output"},
    {ID_MIXER_DOWNMIX, L"Downmix"},
};

enum : int { GESTURE_NONE = 0, GESTURE_BUTTON = 3, GESTURE_FADER = 4, GESTURE_PAN = 5, GESTURE_SURROUND = 6 };

// A hot code: the strip's column (plus one) above its part code.
constexpr uint32_t HotCode(int32_t index, int32_t part)
{
    return ((uint32_t)(index + 1) << 8) | (uint32_t)part;
}

// The header row: the title with the audio format and the toolbar's buttons; its part codes are
// the buttons' (1 + their index).
class CMixerHeaderPane : public CViewPane {
public:
    void    Layout(CPaneView* view, RECT* remaining) override;
    int32_t HitTest(CPaneView* view, int x, int y) override;
    LRESULT Message(CPaneView* view, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void    Paint(CPaneView* view, HDC dc, const RECT& dirty) override;
};

// The Mixer's view: the strips are pane 0; the scroll bar pane 1, the header row pane 3.
class CMixerPaneView : public CPaneView {
public:
    CMixerPaneView();
    int32_t HitTest(CPaneView* view, int x, int y) override;
    LRESULT Message(CPaneView* view, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void    Paint(CPaneView* view, HDC dc, const RECT& dirty) override;
    LRESULT OnCommand(UINT command, LPARAM lParam) override;
    LRESULT OnKey(UINT msg, WPARAM key, LPARAM lParam) override;
    LRESULT OnEdit(UINT msg) override;
    void    FocusGained() override;
    void    FocusLost() override;

    CMixerHeaderPane header;
};

struct tMIXERVIEW {
    HWND     hwnd = nullptr;
    CMixerPaneView panes;
    int      gesture = GESTURE_NONE;
    int      pressedPart = 0;
    int      pressedIndex = -1;
    int      group = -1;      // the channel group whose fader is dragged, -1 the main fader
    POINT    start = {};
    int32_t  startValue[2] = {};
    bool     gang = false;
    bool     focus = false;
    double   panStart[2] = {};        // a surround drag's position at the press
    bool     panWrote = false;
    uint32_t meterPasses = 0;
    tPROJECT* project = nullptr;   // whose strips the meters last showed
    bool     fed = false;          // a meter pass ran since the last reset
    RECT     header[sizeof(kHeaderButtons) / sizeof(kHeaderButtons[0])] = {};
    wchar_t  format[64] = {};
    // The shown strips of stripsOf at the last change: a strip added since scrolls into view.
    tPROJECT* stripsOf = nullptr;
    std::vector<tMIXERSTRIP*> strips;
    // Between MixerView_Attach and MixerView_Detach: the view is open to whoever asks.
    bool     attached = false;
    // The dock item's window while it lives (the window's side, mixer_wnd.cpp).
    HWND     itemWindow = nullptr;
};

// The height of a channel group's label.
constexpr int kGroupLabelH = 14;


// The columns: their strips, layout, scrolling and values (mixer_view_layout.cpp).
tPROJECT* MixerView_Project();
bool MixerView_RectEmpty(const RECT& r);
bool MixerView_RectHas(const RECT& r, int x, int y);
CParamSet* MixerView_ParamsOf(const tMIXERSTRIPVIEW* r);
CMixerWndStrip* MixerView_RecordOf(tMIXERSTRIP* s);
bool MixerView_ShowsAutomation(const tMIXERSTRIPVIEW* r);
// The project's shown strips, in column order, without making their records.
std::vector<tMIXERSTRIP*> MixerView_ShownStrips();
// The columns in the strip list's order, every strip given its record first.
std::vector<tMIXERSTRIPVIEW*> MixerView_Columns();
int MixerView_WidthOf(tMIXERSTRIPVIEW* r);
// The strip area: what the header row and the scroll bar left.
RECT MixerView_StripArea();
int32_t MixerView_ScrollOffset();
// Every column laid out in the strip area at the scroll offset; the visible ones flagged.
std::vector<tMIXERSTRIPVIEW*> MixerView_LayoutAll();
int32_t MixerView_Clamp(int32_t v, int32_t top);
int32_t MixerView_TopOf(const tMIXERSTRIPVIEW* r);
// A channel's level in tenths (0 left, 1 right).
int32_t MixerView_LevelOf(const tMIXERSTRIPVIEW* r, int channel);
int32_t MixerView_GroupLevelOf(const tMIXERSTRIPVIEW* r, int group, int channel);
void MixerView_WriteGroupLevel(tMIXERSTRIPVIEW* r, int group, int32_t left, int32_t right);
int32_t MixerView_InputLevelOf(const tMIXERSTRIPVIEW* r, int channel);
// The engine strip's input channels; each step merges into the effect's input-level undo record
// while the same strip is dragged.
void MixerView_WriteInputLevel(tMIXERSTRIPVIEW* r, int32_t left, int32_t right);
// Both channels to the values (tenths), each written only when it differs.
void MixerView_WriteLevel(tMIXERSTRIPVIEW* r, int32_t left, int32_t right);
void MixerView_Touch(tMIXERSTRIPVIEW* r, int32_t type, int on);
int32_t MixerView_LevelType(const tMIXERSTRIPVIEW* r);
int32_t MixerView_PanType(const tMIXERSTRIPVIEW* r);
int32_t MixerView_PanOf(const tMIXERSTRIPVIEW* r);
bool MixerView_Selected(const tMIXERSTRIPVIEW* r);
bool MixerView_Muted(const tMIXERSTRIPVIEW* r);
bool MixerView_Soloed(const tMIXERSTRIPVIEW* r);
void MixerView_SyncRange();

// Painting (mixer_view_paint.cpp).
// The meters' floor: the preference, one of the offered floors (-60 dB otherwise).
double MixerView_MeterFloorDb();
int MixerView_MeterHeight(const RECT& m, float peak);
void MixerView_DrawMeter(HDC dc, tMIXERSTRIPVIEW* r);
void MixerView_DrawButton(HDC dc, const RECT& rc, const wchar_t* text, bool checked, COLORREF on, bool pressed);
// Right of the last column: the view's background skin, else a sunken edge and a filled middle.
void MixerView_PaintBackground(HDC dc, const RECT& area);
void MixerView_PaintStrip(HDC dc, tMIXERSTRIPVIEW* r);

// The header row (mixer_view_header.cpp).
void MixerView_UpdateFormatText(tMIXERVIEW* v);

// Gestures (mixer_view_gestures.cpp).
tMIXERSTRIPVIEW* MixerView_ColumnAt(int32_t index);
void MixerView_InvalidateStrip(const tMIXERSTRIPVIEW* r);
void MixerView_SyncFaders(tMIXERSTRIPVIEW* r);
void MixerView_ToggleMute(tMIXERSTRIPVIEW* r, bool exclusive);
void MixerView_ToggleSolo(tMIXERSTRIPVIEW* r, bool exclusive);
// The Mixer's own menu: inserting buses and assignable effects, Delete, the preview fader, Downmix
// and Dim; a choice goes to the view's commands.
void MixerView_ContextMenu(POINT screen);
// A right click: the menu of the part under the pointer, else the Mixer's own.
void MixerView_RightClick(int x, int y);
LRESULT MixerView_OnMouse(UINT msg, WPARAM keys, int x, int y);
