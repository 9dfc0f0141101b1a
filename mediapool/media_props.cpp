// The media Properties sheet: the tape name of a media and, per stream, its attributes and the
// video settings the user may give it (field order, pixel aspect, alpha); for generated media also
// the frame size and length. Edits stay in the page's records until OK, which writes them to the
// media under the project lock in one go.
#include "mediapool/mediapool.h"
#include "mediapool/media_page.h"

#include <commctrl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "framework/color_picker.h"
#include "include/project.h"
#include "include/timeformat.h"
#include "media/media.h"
#include "media/media_meta_readers.h"
#include "media/video_profiles.h"
#include "model/app_state.h"
#include "model/project_lock.h"
#include "model/video_ctx.h"
#include "nknumber.h"
#include "nktime.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/mediapool_res.h"
#include "nkprintf.h"

namespace {

constexpr int32_t kEditKind = 563;   // "Media Stream Properties Change"
// The same bounds serve the typed width and height and the range of their spin controls, so both
// ways of entry must take them from here.
constexpr int32_t kMinSide = 8, kMaxSide = 2048;
constexpr double kSameAspect = 0.0001;

struct tASPECTROW {
    double ratio;
    const wchar_t* name;   // null: the "Square" string
};
// The row number is also the index in the aspect box: Init adds the rows in this order and
// OnCommand indexes the table with the box's selection. A box that sorted its items would break
// this.
const tASPECTROW kAspects[] = {
    {1.0, nullptr},
    {10.0 / 11.0, L"NTSC DV"},
    {40.0 / 33.0, L"NTSC DV Widescreen"},
    {59.0 / 54.0, L"PAL DV"},
    {118.0 / 81.0, L"PAL DV Widescreen"},
    {0.9132420091324202, L"NTSC Video CD"},
    {1.0920607185759528, L"PAL Video CD"},
};
constexpr UINT kSquareText = 17859;

struct tRATEROW {
    double rate;
    const wchar_t* name;
};
// The table order is the item order of the frame rate box, as with kAspects. The closest
// neighbours, 14.985 and 15, are 0.015 apart, three times the tolerance in kRateCombo.
const tRATEROW kRates[] = {
    {12.0, L"Half Film"},      {12.5, L"Half PAL"},
    {15000.0 / 1001.0, L"Half NTSC"}, {15.0, L"Multimedia"},
    {23.976023976023974, L"IVTC Film"}, {24.0, L"Film"},
    {25.0, L"PAL"},            {30000.0 / 1001.0, L"NTSC"},
};

// A combo box of listed values that also takes a typed one: a typed value within the tolerance
// of a row takes the row's exact value, others are limited and shown in the format.
struct tLISTEDCOMBO {
    int id;
    int rows;
    // A function rather than a pointer to the rows, so that tables of different row types can
    // share the reading and showing code.
    double (*value)(int row);
    // A typed value is held between lo and hi before it is compared with the rows.
    double tolerance, lo, hi;
    const wchar_t* format;
};
// A typed 0.9091 is 0.000009 from 10/11 and becomes exactly that; a typed 5 is limited to 3 and,
// matching no row, is shown as 3.0000.
const tLISTEDCOMBO kAspectCombo = {IDC_MP_ASPECT, static_cast<int>(sizeof kAspects / sizeof kAspects[0]),
                                   [](int row) { return kAspects[row].ratio; }, kSameAspect, 0.5, 3.0, L"%.4f"};
// A typed 29.97 is 0.00003 from 30000/1001, so the stream gets the exact NTSC rate and not the
// rounded one.
const tLISTEDCOMBO kRateCombo = {IDC_MP_FRAMERATE, static_cast<int>(sizeof kRates / sizeof kRates[0]),
                                 [](int row) { return kRates[row].rate; }, 0.005, 0.05, 100.0, L"%.3f"};

// The working copy of one stream's settings. Init fills it, the controls change it and Apply
// compares it with the stream. The members after usable stay zero for audio and for streams that
// are not usable, so code must test for a usable video stream before it relies on them.
struct tSTREAMEDIT {
    tMEDIASTREAM* stream;
    bool usable;   // online, and its media not marked for opening again
    int32_t fieldOrder;
    int32_t alpha;
    double aspect;
    // The height is held without its sign, since a bitmap header may state a negative one for
    // top-down rows.
    int32_t width, height;
    int64_t length;
    double rate;
    float background[4];   // behind transparent pixels: blue, green, red, alpha
};

} // namespace

// Shared with the sheets that show the page beside their own.
struct tMEDIAPAGESTATE {
    // Borrowed: MediaPage_Destroy frees the state and leaves the media alone, so the media must
    // outlive the page.
    tMEDIA* media;
    // The project current when the page was made; it may be null, and then lengths are shown as
    // empty texts.
    tPROJECT* project;
    // Set at creation and cleared by the first Init, so the sheet is moved to the middle of its
    // owner once.
    bool centre;
    bool changed;
    // In the order of the Stream box, whose selection is used as the index here. Selected hands
    // out pointers into the vector, so it must not grow after Init.
    std::vector<tSTREAMEDIT> streams;
    // The text the page itself last put in the box. A reader that finds it unchanged returns the
    // stored value and loses nothing to rounding.
    wchar_t shownLength[NKTIME_MAXCHARS];
    // Empty while a listed row is selected; filled when the value matches no row. The same holds
    // for shownRate.
    wchar_t shownAspect[32];
    wchar_t shownRate[32];
    // The timecode: the file's own, or a start of the user's in a format of its own.
    bool useFileTimecode;
    // Kept while the file's timecode is chosen, so switching back to the custom start brings it up
    // again.
    int64_t customStart;
    int32_t customFormat;
    // Worked out by InitTimecode: there is a video stream with a frame rate above zero and the
    // media is online. Otherwise the timecode controls are disabled and ApplyTimecode does
    // nothing.
    bool timecodeUsable;
    double timecodeRate;
};

namespace {

// Null when nothing is selected, since CB_GETCURSEL then gives -1; callers have to test for it.
tSTREAMEDIT* Selected(tMEDIAPAGESTATE* s, HWND page)
{
    const LRESULT i = SendDlgItemMessageW(page, IDC_MP_STREAM, CB_GETCURSEL, 0, 0);
    return i >= 0 && static_cast<size_t>(i) < s->streams.size() ? &s->streams[static_cast<size_t>(i)] : nullptr;
}

bool Generated(const tMEDIAPAGESTATE* s)
{
    return (s->media->dwFlags & MEDIAF_GENERATED) != 0;
}

// Null without a project, so it must be tested before a time is converted.
const tTIMEFORMAT* TimeFormat(const tMEDIAPAGESTATE* s)
{
    return s->project ? &s->project->timeFormat : nullptr;
}

void AddItem(HWND combo, const wchar_t* text, LPARAM data)
{
    // CB_ADDSTRING answers with a negative number on failure; the data is attached only to an item
    // that was really added.
    const LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (i >= 0)
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), data);
}

void AddStringItem(HWND combo, UINT id, LPARAM data)
{
    wchar_t text[64] = L"";
    LoadStringW(GetModuleHandleW(nullptr), id, text, 64);
    AddItem(combo, text, data);
}

// The first row nearer than the tolerance, or -1. ShowListed passes the -1 straight to
// CB_SETCURSEL, where it means no selection.
int ListedRow(const tLISTEDCOMBO& c, double v)
{
    for (int i = 0; i < c.rows; ++i)
        if (fabs(c.value(i) - v) < c.tolerance)
            return i;
    return -1;
}

void ShowListed(HWND page, const tLISTEDCOMBO& c, double v, wchar_t* shown)
{
    // A listed value selects its row and leaves shown empty. Any other value clears the selection
    // first, because that empties the edit field too, and then writes the formatted text: an
    // aspect of 1.2 appears as 1.2000. The buffer behind shown must hold 32 characters.
    const int row = ListedRow(c, v);
    SendDlgItemMessageW(page, c.id, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    shown[0] = 0;
    if (row < 0) {
        NkPrintFN(shown, 32, c.format, v);
        SetDlgItemTextW(page, c.id, shown);
    }
}

// The selected row's value, else the typed one (the old one when it does not read).
double ReadListed(HWND page, const tLISTEDCOMBO& c, double old, wchar_t* shown)
{
    // A selected row gives its exact value from the table; the item text, with its rounded number
    // and name, is not parsed.
    const LRESULT selected = SendDlgItemMessageW(page, c.id, CB_GETCURSEL, 0, 0);
    if (selected >= 0 && selected < c.rows)
        return c.value(static_cast<int>(selected));
    wchar_t text[64] = L"";
    GetDlgItemTextW(page, c.id, text, 64);
    // Without this a mere visit to the box would change the value: 1.23456 is shown as 1.2346 and
    // would come back as 1.2346.
    if (shown[0] && wcscmp(text, shown) == 0)
        return old;
    // The old value is the fallback for a text that is no number.
    const double typed = NkTextToDoubleTokenEx(text, old, c.lo, c.hi, nullptr, NKNUMBER_CLAMP);
    const int row = ListedRow(c, typed);
    const double v = row >= 0 ? c.value(row) : typed;
    // The result goes back into the box, so a limited, snapped or rejected entry is seen at once
    // and shown matches the new text.
    ShowListed(page, c, v, shown);
    return v;
}

void ShowAspect(tMEDIAPAGESTATE* s, HWND page, double ratio)
{
    ShowListed(page, kAspectCombo, ratio, s->shownAspect);
}

void ReadAspect(tMEDIAPAGESTATE* s, HWND page, tSTREAMEDIT* r)
{
    r->aspect = ReadListed(page, kAspectCombo, r->aspect, s->shownAspect);
}

// The result is written back, so the box and the record agree after a text that could not be used;
// old is what such a text falls back to.
int32_t ReadSide(HWND page, int id, int32_t old)
{
    wchar_t text[64] = L"";
    GetDlgItemTextW(page, id, text, 61);
    const int32_t v = NkTextToLongTokenEx(text, old, kMinSide, kMaxSide, nullptr);
    swprintf(text, 64, L"%d", static_cast<int>(v));
    SetDlgItemTextW(page, id, text);
    return v;
}

// The texts shown for the length and a ratio: left as they are, they keep the value they were
// shown for (the text may be rounded to frames or to four places).
void ShowLength(tMEDIAPAGESTATE* s, HWND page, int64_t length)
{
    wchar_t text[NKTIME_MAXCHARS] = L"";
    if (TimeFormat(s))
        NkNanoTimeToTextEx(text, TimeFormat(s), length, NKTIME_DURATION);
    SetDlgItemTextW(page, IDC_MP_LENGTH, text);
    // Must follow whatever was put in the box, as ReadLength takes an equal text to mean that the
    // user changed nothing. Without a time format both are empty and the length stays as it is.
    wcscpy(s->shownLength, text);
}

int64_t ReadLength(tMEDIAPAGESTATE* s, HWND page, int64_t old)
{
    // Longer than shownLength, so that an overlong typed text is not cut down to one that equals
    // it.
    wchar_t text[NKTIME_MAXCHARS + 8] = L"";
    GetDlgItemTextW(page, IDC_MP_LENGTH, text, NKTIME_MAXCHARS + 7);
    if (wcscmp(text, s->shownLength) == 0)
        return old;
    int64_t length = old;
    // A missing time format, a text that does not parse and a length of zero or less all keep the
    // old length.
    if (!TimeFormat(s) || NkTextToNanoTimeTokenEx(text, TimeFormat(s), old, NKTIME_DURATION, &length, nullptr) < 0 ||
        length <= 0)
        length = old;
    // Shows the accepted length in the project's format, or brings the old one back over a
    // rejected text.
    ShowLength(s, page, length);
    return length;
}

// What the page shows for the stream picked in the Stream box.
// Only premultiplied pictures have a colour behind them to choose.
void ShowBackground(HWND page, const tSTREAMEDIT* r)
{
    // The values 2 and 3 are the last two entries of the alpha box, as Init numbers them. Without
    // a stream the button is disabled.
    const BOOL on = r && (r->alpha == 2 || r->alpha == 3) ? TRUE : FALSE;
    EnableWindow(GetDlgItem(page, IDC_MP_BGLABEL), on);
    EnableWindow(GetDlgItem(page, IDC_MP_BGCOLOR), on);
    // Two streams may both have the button enabled but different colours, so it is repainted even
    // when its enabled state does not change.
    InvalidateRect(GetDlgItem(page, IDC_MP_BGCOLOR), nullptr, TRUE);
}

BYTE ColourByte(float v)
{
    // Limited before the conversion so that values outside 0 to 1 do not wrap in the byte; the
    // half rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<BYTE>(v <= 0.0f ? 0 : v >= 1.0f ? 255 : static_cast<int>(v * 255.0f + 0.5f));
}

void DrawBackground(const tSTREAMEDIT* r, const DRAWITEMSTRUCT* d)
{
    RECT rc = d->rcItem;
    // BF_ADJUST shrinks rc to the inside of the edge, so the colour filled below does not cover
    // it.
    DrawEdge(d->hDC, &rc, (d->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    InflateRect(&rc, -2, -2);
    if (r && !(d->itemState & ODS_DISABLED)) {
        // The record holds blue, green, red while RGB takes red first, hence the indices 2, 1, 0.
        // The alpha is not painted.
        HBRUSH b = CreateSolidBrush(RGB(ColourByte(r->background[2]), ColourByte(r->background[1]), ColourByte(r->background[0])));
        FillRect(d->hDC, &rc, b);
        DeleteObject(b);
    } else {
        FillRect(d->hDC, &rc, GetSysColorBrush(COLOR_BTNFACE));
    }
}

// Fills the page from the selected record and decides which controls are visible. It stores
// nothing of the stream shown before: that relies on the boxes having put their texts into the
// record when they lost the focus.
void ShowStream(tMEDIAPAGESTATE* s, HWND page)
{
    static const int kVideoOnly[] = {IDC_MP_FIELDLABEL, IDC_MP_FIELDORDER, IDC_MP_ASPECTLABEL, IDC_MP_ASPECT,
                                     IDC_MP_ALPHALABEL, IDC_MP_ALPHA, IDC_MP_BGLABEL, IDC_MP_BGCOLOR,
                                     IDC_MP_SAVEPROFILE};
    static const int kGeneratedOnly[] = {IDC_MP_SIZELABEL, IDC_MP_WIDTH,  IDC_MP_WIDTHSPIN,   IDC_MP_TIMES,
                                         IDC_MP_HEIGHT,    IDC_MP_HEIGHTSPIN, IDC_MP_RATE,
                                         IDC_MP_LENGTHLABEL, IDC_MP_LENGTH};
    tSTREAMEDIT* r = Selected(s, page);
    const bool video = r && r->usable && r->stream->nType == MEDIASTREAM_VIDEO;
    // Implies a usable video stream, so the size and length boxes never appear for audio or for an
    // offline stream.
    const bool generated = video && Generated(s);
    for (int id : kVideoOnly)
        ShowWindow(GetDlgItem(page, id), video ? SW_SHOW : SW_HIDE);
    for (int id : kGeneratedOnly)
        ShowWindow(GetDlgItem(page, id), generated ? SW_SHOW : SW_HIDE);
    // A file's frame rate is chosen only for an image sequence; generated media state theirs.
    ShowWindow(GetDlgItem(page, IDC_MP_RATELABEL), video ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(page, IDC_MP_FRAMERATE), video && !generated ? SW_SHOW : SW_HIDE);
    EnableWindow(GetDlgItem(page, IDC_MP_FRAMERATE), (s->media->dwFlags & MEDIAF_IMAGESEQUENCE) ? TRUE : FALSE);
    // The format line is shown for audio as well, provided that the stream can be used.
    const bool format = r && r->usable;
    ShowWindow(GetDlgItem(page, IDC_MP_FORMATLABEL), format ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(page, IDC_MP_FORMAT), format ? SW_SHOW : SW_HIDE);
    wchar_t text[260] = L"";
    if (!r) {
        SetDlgItemTextW(page, IDC_MP_ATTRIBUTES, L"");
        return;
    }
    // The attributes are not asked of an offline stream; the line says that it is offline, and the
    // rest is already hidden.
    if (!r->usable) {
        LoadStringW(GetModuleHandleW(nullptr), IDS_MP_OFFLINE, text, 260);
        SetDlgItemTextW(page, IDC_MP_ATTRIBUTES, text);
        return;
    }
    wchar_t attributes[200] = L"";
    if (NK_FAILED(Stream_GetAttributeText(r->stream, attributes, 200)) || !attributes[0])
        wcscpy(attributes, L"???");
    wchar_t length[NKTIME_MAXCHARS] = L"";
    if (TimeFormat(s))
        NkNanoTimeToTextEx(length, TimeFormat(s), r->stream->tLength, NKTIME_DURATION);
    swprintf(text, 260, L"%ls, %ls", attributes, length);
    SetDlgItemTextW(page, IDC_MP_ATTRIBUTES, text);
    // Emptied because the buffer still holds the attributes: an empty text afterwards is the sign
    // that there is no format to state. Generated media skip the query and so get the "none" text.
    text[0] = 0;
    if (!Generated(s))
        Media_GetAttributeText(s->media, r->stream->nStreamId, text, 260);
    if (!text[0])
        LoadStringW(GetModuleHandleW(nullptr), IDS_MP_NONE, text, 260);
    SetDlgItemTextW(page, IDC_MP_FORMAT, text);
    if (!video)
        return;
    // An unknown field order selects the first entry, but the record keeps its value, so merely
    // showing a stream changes nothing.
    SendDlgItemMessageW(page, IDC_MP_FIELDORDER, CB_SETCURSEL, r->fieldOrder == 1 ? 1 : r->fieldOrder == 2 ? 2 : 0, 0);
    // The alpha values -1 to 3 stand at rows 0 to 4, so 2 selects row 3; a value outside that
    // range shows the first row.
    SendDlgItemMessageW(page, IDC_MP_ALPHA, CB_SETCURSEL, r->alpha >= -1 && r->alpha <= 3 ? r->alpha + 1 : 0, 0);
    ShowBackground(page, r);
    ShowAspect(s, page, r->aspect);
    if (!generated) {
        ShowListed(page, kRateCombo, r->rate, s->shownRate);
        return;
    }
    swprintf(text, 32, L"%d", static_cast<int>(r->width));
    SetDlgItemTextW(page, IDC_MP_WIDTH, text);
    swprintf(text, 32, L"%d", static_cast<int>(r->height));
    SetDlgItemTextW(page, IDC_MP_HEIGHT, text);
    for (int spin : {IDC_MP_WIDTHSPIN, IDC_MP_HEIGHTSPIN}) {
        // The range is set before the position, as the control holds a position within the range
        // it has at that moment.
        SendDlgItemMessageW(page, spin, UDM_SETRANGE32, kMinSide, kMaxSide);
        SendDlgItemMessageW(page, spin, UDM_SETPOS32, 0, spin == IDC_MP_WIDTHSPIN ? r->width : r->height);
    }
    // Taken from the stream and not from the record, because the page offers no way to change the
    // rate of generated media.
    const double rate = r->stream->video.desc.dFrameRate;
    if (rate > 0)
        swprintf(text, 64, L"%.3f fps", rate);
    else
        wcscpy(text, L"(Still)");
    SetDlgItemTextW(page, IDC_MP_RATE, text);
    ShowLength(s, page, r->length);
}

// An image sequence whose frame rate was never set takes the project's preview rate at once, open
// again at it; from then on its rate counts as given.
void ConfirmSequenceRate(tMEDIAPAGESTATE* s)
{
    // Init calls this as the page opens, so it acts on the media itself and not on a record that
    // waits for OK.
    tMEDIA* media = s->media;
    if (!(media->dwFlags & MEDIAF_IMAGESEQUENCE) || (media->dwFlags & MEDIAF_RATECONFIRMED))
        return;
    CProjectLock lock(s->project, 1);
    const double rate = s->project ? VideoCtx_GetFrameRate(s->project, Project_GetVideoCtxIndex(s->project, 0)) : 0.0;
    // Without a project or a positive preview rate the streams keep the rate they have; the media
    // is still opened again and marked, so the next call returns at the top.
    if (rate > 0.0)
        for (int32_t i = 0; i < Media_GetStreamCount(media); ++i)
            Stream_SetFrameRate(Media_GetStream(media, i), rate);
    Media_CloseFile(media, 0);
    Media_Reopen(media, 1);
    media->dwFlags |= MEDIAF_RATECONFIRMED;
}

struct tTCFORMAT {
    const wchar_t* name;
    int32_t id;
};
// The position in this table is the item index in the format box; OnCommand turns a selection back
// into an id by it.
constexpr tTCFORMAT kTimecodeFormats[] = {
    {L"Time", TIMEFMT_TIME},
    {L"Seconds", TIMEFMT_SECONDS},
    {L"Time & Frames", TIMEFMT_TIMEFRAMES},
    {L"Absolute Frames", TIMEFMT_FRAMES},
    {L"Feet & Frames 16mm (40 fpf)", TIMEFMT_FEET16},
    {L"Feet & Frames 35mm (16 fpf)", TIMEFMT_FEET35},
    {L"SMPTE Film Sync (24 fps, Film)", TIMEFMT_SMPTE_FILM},
    {L"SMPTE Film Sync IVTC (23.976 fps, Video)", TIMEFMT_SMPTE_IVTC},
    {L"SMPTE EBU (25 fps, Video)", TIMEFMT_SMPTE_EBU},
    {L"SMPTE Non-Drop (29.97 fps, Video)", TIMEFMT_SMPTE_ND2997},
    {L"SMPTE Drop (29.97 fps, Video)", TIMEFMT_SMPTE_DF2997},
    {L"SMPTE 30 (30 fps, Audio)", TIMEFMT_SMPTE_30},
};

// A time format for the start box. The kind is the user's choice and the frame rate is the video
// stream's; the other members are fixed. Callers ask for it while timecodeUsable holds, which
// already means a rate above zero.
tTIMEFORMAT TimecodeFormat(const tMEDIAPAGESTATE* s)
{
    tTIMEFORMAT f = {};
    f.nKind = s->customFormat;
    f.nSampleRate = 44100;
    f.dFrameRate = s->timecodeRate > 0 ? s->timecodeRate : 30.0;
    f.dTempo = 120.0;
    f.nTimeSignature = 0x40004;
    return f;
}

void ShowTimecode(tMEDIAPAGESTATE* s, HWND page)
{
    const BOOL usable = s->timecodeUsable ? TRUE : FALSE;
    for (int id : {IDC_MP_TCGROUP, IDC_MP_TCFILE, IDC_MP_TCCUSTOM})
        EnableWindow(GetDlgItem(page, id), usable);
    // (The two buttons' ids do not stand in order, so each is set by itself.)
    CheckDlgButton(page, IDC_MP_TCFILE, s->useFileTimecode ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_MP_TCCUSTOM, s->useFileTimecode ? BST_UNCHECKED : BST_CHECKED);
    // The start and its format can be edited only while the user's own timecode is chosen.
    const BOOL custom = usable && !s->useFileTimecode ? TRUE : FALSE;
    EnableWindow(GetDlgItem(page, IDC_MP_TCSTART), custom);
    EnableWindow(GetDlgItem(page, IDC_MP_TCFORMAT), custom);
    wchar_t text[NKTIME_MAXCHARS] = L"";
    if (usable) {
        // The same customStart is written in whichever format is chosen now, so changing the
        // format changes the text and not the moment it stands for.
        const tTIMEFORMAT f = TimecodeFormat(s);
        NkNanoTimeToTextEx(text, &f, s->customStart, 0);
    }
    SetDlgItemTextW(page, IDC_MP_TCSTART, text);
}

// The start as typed, in the chosen format; a text that does not parse keeps the old start.
void ReadTimecodeStart(tMEDIAPAGESTATE* s, HWND page)
{
    // While the file's timecode is chosen the box is disabled, and its text must not replace the
    // user's start.
    if (!s->timecodeUsable || s->useFileTimecode)
        return;
    wchar_t text[NKTIME_MAXCHARS] = L"";
    GetDlgItemTextW(page, IDC_MP_TCSTART, text, NKTIME_MAXCHARS);
    const tTIMEFORMAT f = TimecodeFormat(s);
    // Parsed into a copy: an empty, unreadable or negative entry leaves customStart untouched.
    int64_t t = s->customStart;
    if (text[0] && NkTextToNanoTimeToken(text, &f, &t, nullptr) >= 0 && t >= 0)
        s->customStart = t;
}

void InitTimecode(tMEDIAPAGESTATE* s, HWND page)
{
    const tMEDIA* m = s->media;
    tMEDIASTREAM* video = Media_FindStream(m, MEDIASTREAM_VIDEO);
    s->timecodeRate = video ? video->video.desc.dFrameRate : 0.0;
    // A still has no frame rate to count by, so it gets no timecode of its own.
    s->timecodeUsable = video && !(m->dwFlags & MEDIAF_OFFLINE) && s->timecodeRate > 0.0;
    s->useFileTimecode = !(m->dwFlags & MEDIAF_USERTIMECODE);
    s->customStart = m->tTimecodeIn;
    // A media without a stored format starts with SMPTE non-drop, row 9 of the table.
    s->customFormat = m->nTimeFormat > 0 ? m->nTimeFormat : TIMEFMT_SMPTE_ND2997;
    HWND combo = GetDlgItem(page, IDC_MP_TCFORMAT);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    int selected = 0;
    for (int i = 0; i < static_cast<int>(std::size(kTimecodeFormats)); ++i) {
        AddItem(combo, kTimecodeFormats[i].name, kTimecodeFormats[i].id);
        if (kTimecodeFormats[i].id == s->customFormat)
            selected = i;
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    // A stored format that is not in the table leaves row 0 selected; taking the id back from the
    // row keeps the state equal to what the box shows.
    s->customFormat = kTimecodeFormats[selected].id;
    ShowTimecode(s, page);
}

// The file's timecode again, or the user's start and format, as the page says.
bool ApplyTimecode(tMEDIAPAGESTATE* s)
{
    // Tells whether the media was changed, so that Apply marks it only then. It writes to the
    // media and runs under the project lock that Apply holds.
    tMEDIA* m = s->media;
    if (!s->timecodeUsable)
        return false;
    const bool custom = (m->dwFlags & MEDIAF_USERTIMECODE) != 0;
    if (s->useFileTimecode) {
        if (!custom)
            return false;
        // The file's own start is kept apart in tFileTimecodeIn, which is why the user's start can
        // be dropped again. The time format stays as it was.
        m->tTimecodeIn = m->tFileTimecodeIn;
        m->dwFlags &= ~MEDIAF_USERTIMECODE;
        return true;
    }
    // Already the user's start and format: nothing to write. Going from the file's timecode to a
    // custom one counts as a change even with an equal start, because the flag differs.
    if (custom && m->tTimecodeIn == s->customStart && m->nTimeFormat == s->customFormat)
        return false;
    m->dwFlags |= MEDIAF_USERTIMECODE;
    m->tTimecodeIn = s->customStart;
    m->nTimeFormat = s->customFormat;
    return true;
}

void Init(tMEDIAPAGESTATE* s, HWND page)
{
    // From here on PageProc finds the state; messages that came earlier see null and are passed
    // over.
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
    if (s->centre) {
        s->centre = false;
        HWND sheet = GetParent(page);
        HWND owner = GetWindow(sheet, GW_OWNER);
        RECT o, r;
        // The sum of the owner's edges less the sheet's size, halved: an owner from 100 to 1100
        // and a sheet 400 wide give (1200 - 400) / 2 = 400, with 300 free on both sides.
        if (owner && GetWindowRect(owner, &o) && GetWindowRect(sheet, &r))
            SetWindowPos(sheet, nullptr, (o.left + o.right - (r.right - r.left)) / 2,
                         (o.top + o.bottom - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Has to come before the streams are read below, since opening the media again can change what
    // they state.
    ConfirmSequenceRate(s);
    SetDlgItemTextW(page, IDC_MP_FILENAME, s->media->szPath);
    // Matches the buffer of 1025 characters in Apply, so a name that fits the box is read back
    // whole.
    SendDlgItemMessageW(page, IDC_MP_TAPENAME, EM_LIMITTEXT, 1024, 0);
    if (s->media->pszTapeName)
        SetDlgItemTextW(page, IDC_MP_TAPENAME, s->media->pszTapeName);
    HWND field = GetDlgItem(page, IDC_MP_FIELDORDER);
    // The item data are the field order codes that OnCommand stores, while ShowStream selects by
    // position. The two agree only as long as the entries stay in this order.
    AddStringItem(field, IDS_MP_FIELD_NONE, 0);
    AddStringItem(field, IDS_MP_FIELD_UPPER, 1);
    AddStringItem(field, IDS_MP_FIELD_LOWER, 2);
    HWND alpha = GetDlgItem(page, IDC_MP_ALPHA);
    static const UINT kAlphaTexts[] = {IDS_MP_ALPHA_UNDEFINED, IDS_MP_ALPHA_NONE, IDS_MP_ALPHA_STRAIGHT,
                                       IDS_MP_ALPHA_PREMUL, IDS_MP_ALPHA_DIRTY};
    // The entries carry -1 to 3 as data, one less than their row; ShowStream adds the one again.
    for (int i = 0; i < 5; ++i)
        AddStringItem(alpha, kAlphaTexts[i], i - 1);
    HWND aspect = GetDlgItem(page, IDC_MP_ASPECT);
    for (const tASPECTROW& row : kAspects) {
        wchar_t name[64] = L"Square";
        if (row.name)
            wcscpy(name, row.name);
        else
            LoadStringW(GetModuleHandleW(nullptr), kSquareText, name, 64);
        wchar_t text[96];
        swprintf(text, 96, L"%.4f (%ls)", row.ratio, name);
        AddItem(aspect, text, 0);
    }
    HWND rates = GetDlgItem(page, IDC_MP_FRAMERATE);
    for (const tRATEROW& row : kRates) {
        wchar_t text[64];
        swprintf(text, 64, L"%.3f (%ls)", row.rate, row.name);
        AddItem(rates, text, 0);
    }
    HWND streams = GetDlgItem(page, IDC_MP_STREAM);
    const bool reopen = (s->media->dwFlags & MEDIAF_OFFLINE) != 0;
    for (int32_t i = 0; i < Media_GetStreamCount(s->media); ++i) {
        tMEDIASTREAM* st = Media_GetStream(s->media, i);
        tSTREAMEDIT r = {};
        r.stream = st;
        // With the whole media offline no stream counts as usable, whatever it says of itself.
        r.usable = !reopen && !Stream_IsOffline(st);
        UINT name = IDS_MP_UNKNOWN;
        if (st->nType == MEDIASTREAM_AUDIO)
            name = IDS_MP_AUDIO;
        else if (st->nType == MEDIASTREAM_VIDEO)
            name = r.usable && !(st->video.desc.dFrameRate > 0) ? IDS_MP_STILL : IDS_MP_VIDEO;
        if (st->nType == MEDIASTREAM_VIDEO && r.usable) {
            r.fieldOrder = st->video.desc.nCode;
            r.alpha = st->video.desc.nAlphaType;
            memcpy(r.background, st->video.desc.abAlphaDetail, sizeof r.background);
            // An aspect that was never set is edited as square. Apply compares with the stream's
            // own value and so writes the 1.0 there on OK.
            r.aspect = st->video.desc.dPixelAspect > 0 ? st->video.desc.dPixelAspect : 1.0;
            if (st->video.pFormat) {
                r.width = st->video.pFormat->bmiHeader.biWidth;
                r.height = abs(st->video.pFormat->bmiHeader.biHeight);
            }
            r.length = st->tLength;
            r.rate = st->video.desc.dFrameRate;
        }
        s->streams.push_back(r);
        wchar_t type[32] = L"";
        LoadStringW(GetModuleHandleW(nullptr), name, type, 32);
        wchar_t text[48];
        // Counted from one within the type: type index 0 reads 1. A stream with a negative type
        // index takes its place in the media instead.
        swprintf(text, 48, L"%ls %d", type, static_cast<int>(st->nTypeIndex >= 0 ? st->nTypeIndex + 1 : i + 1));
        AddItem(streams, text, i);
    }
    if (s->streams.empty()) {
        for (int id : {IDC_MP_STREAMGROUP, IDC_MP_STREAMLABEL, IDC_MP_STREAM})
            EnableWindow(GetDlgItem(page, id), FALSE);
    } else {
        SendMessageW(streams, CB_SETCURSEL, 0, 0);
    }
    ShowStream(s, page);
    InitTimecode(s, page);
}

// The pending texts of the shown stream go into its record.
void ReadPending(tMEDIAPAGESTATE* s, HWND page)
{
    // OK can come from the keyboard while a box still has the focus and has not reported leaving
    // it. Only the shown stream needs this, as the boxes show no other.
    tSTREAMEDIT* r = Selected(s, page);
    if (!r || !r->usable || r->stream->nType != MEDIASTREAM_VIDEO)
        return;
    ReadAspect(s, page, r);
    if (!Generated(s)) {
        // For other files the rate box is disabled and its value is not the user's to give.
        if (s->media->dwFlags & MEDIAF_IMAGESEQUENCE)
            r->rate = ReadListed(page, kRateCombo, r->rate, s->shownRate);
        return;
    }
    r->length = ReadLength(s, page, r->length);
    r->width = ReadSide(page, IDC_MP_WIDTH, r->width);
    r->height = ReadSide(page, IDC_MP_HEIGHT, r->height);
}

// Writes the records to the media. Each value is first compared with the stream's, so OK without
// an edit leaves the media unmarked and the project clean.
void Apply(tMEDIAPAGESTATE* s, HWND page)
{
    // Both reads fill the state before anything is compared; done later, the text in a box still
    // being edited would be missed.
    ReadPending(s, page);
    ReadTimecodeStart(s, page);
    bool changed = false;
    // Held by type index and not by pointer, since the streams are looked up afresh once the media
    // has been opened again.
    std::vector<std::pair<int32_t, double>> rates;   // video type index, rate set
    {
        CProjectLock lock(s->project, 1);
        for (tSTREAMEDIT& r : s->streams) {
            tMEDIASTREAM* st = r.stream;
            if (!r.usable || st->nType != MEDIASTREAM_VIDEO)
                continue;
            bool any = false;
            tVIDEOFORMATDESC& d = st->video.desc;
            if (r.fieldOrder != d.nCode) {
                d.nCode = r.fieldOrder;
                any = true;
            }
            if (r.alpha != d.nAlphaType) {
                d.nAlphaType = r.alpha;
                any = true;
            }
            // Compared byte for byte, so any difference in the four floats counts as a change.
            if (memcmp(r.background, d.abAlphaDetail, sizeof r.background) != 0) {
                memcpy(d.abAlphaDetail, r.background, sizeof r.background);
                any = true;
            }
            if (fabs(r.aspect - d.dPixelAspect) > 1e-12) {
                d.dPixelAspect = r.aspect;
                any = true;
            }
            // The stream counts as changed, and its rate is noted for the reopening, only when it
            // accepted the rate.
            if ((s->media->dwFlags & MEDIAF_IMAGESEQUENCE) && r.rate > 0.0 && fabs(r.rate - d.dFrameRate) > 1e-12
                && Stream_SetFrameRate(st, r.rate) == NK_S_OK) {
                s->media->dwFlags |= MEDIAF_RATECONFIRMED;
                rates.emplace_back(st->nTypeIndex, r.rate);
                any = true;
            }
            if (Generated(s) && st->video.pFormat) {
                const BITMAPINFOHEADER& h = st->video.pFormat->bmiHeader;
                // The record has no sign, so a stored height of -480 equals an edited 480 and the
                // frame is not made anew for nothing.
                if ((r.width != h.biWidth || r.height != abs(h.biHeight)) &&
                    MediaGen_SetFrameSize(s->project, st, r.width, r.height) == NK_S_OK)
                    any = true;
                // Size and length are set apart from each other: when one fails, the other can
                // still take effect.
                if (r.length != st->tLength && MediaGen_SetLength(s->project, st, r.length) == NK_S_OK)
                    any = true;
            }
            // Settings the user gave are kept with the media, not taken from its reader again.
            if (any) {
                st->dwFlags &= ~STREAMF_FULLDESC;
                s->media->dwFlags |= MEDIAF_CONTENTCHANGED;
            }
            changed |= any;
        }
        // The call stands on the right of |=, which does not short-circuit, so the timecode is
        // applied even if a stream has changed already.
        changed |= ApplyTimecode(s);
        wchar_t tape[1025] = L"";
        GetDlgItemTextW(page, IDC_MP_TAPENAME, tape, 1025);
        // A media without a tape name compares as an empty one, so leaving the box empty is no
        // change.
        const wchar_t* had = s->media->pszTapeName ? s->media->pszTapeName : L"";
        if (wcscmp(tape, had) != 0 && NK_SUCCEEDED(Media_SetTapeName(s->media, tape)))
            changed = true;
        // The sequence opens again at its new rate; the reader starts from the project's, so the
        // rate is given to it once more.
        if (!rates.empty()) {
            // Comes after all streams are written, because closing the media inside the loop above
            // would pull it from under streams still to be handled.
            Media_CloseFile(s->media, 0);
            if (NK_SUCCEEDED(Media_Reopen(s->media, 1)))
                for (int32_t i = 0; i < Media_GetStreamCount(s->media); ++i) {
                    tMEDIASTREAM* st = Media_GetStream(s->media, i);
                    for (const auto& [index, rate] : rates)
                        if (st->nType == MEDIASTREAM_VIDEO && st->nTypeIndex == index)
                            Stream_SetFrameRate(st, rate);
                }
        }
        if (changed) {
            s->media->dwFlags |= MEDIAF_CHANGED;
            App_OrChanges(&g_PendingChanges, 0x40060);
        }
    }
    // Done after the block has released the project lock.
    if (changed) {
        s->changed = true;
        EditTx_MarkDirty(s->project);
    }
}

// The selected video stream's settings, as the page shows them, become a video profile: later
// files of its kind and size are read with them.
void SaveProfile(tMEDIAPAGESTATE* s, HWND page)
{
    // A text still being typed is taken in first, so the profile matches the page. The media
    // itself is not written.
    ReadPending(s, page);
    tSTREAMEDIT* r = Selected(s, page);
    if (!r || !r->usable || r->stream->nType != MEDIASTREAM_VIDEO)
        return;
    tVIDEOPROFILE p = {};
    (void)Stream_GetVideoFormatId(r->stream, &p.formatId);
    // The size and bit depth are the stream's own and not the record's, since they serve to
    // recognise later files.
    if (const BITMAPINFO* f = r->stream->video.pFormat) {
        p.nWidth = f->bmiHeader.biWidth;
        p.nHeight = abs(f->bmiHeader.biHeight);
        p.nBitDepth = f->bmiHeader.biBitCount;
    }
    // A stream without a rate in its record falls back on the one it states, which may be zero for
    // a still.
    p.dFrameRate = r->rate > 0.0 ? r->rate : r->stream->video.desc.dFrameRate;
    p.nFieldOrder = r->fieldOrder;
    p.dPixelAspect = r->aspect;
    p.nAlpha = r->alpha;
    int32_t number = 0;
    if (NK_FAILED(VideoProfile_Save(&p, &number))) {
        wchar_t text[200] = L"";
        LoadStringW(GetModuleHandleW(nullptr), IDS_MP_PROFILEERROR, text, 200);
        MessageBoxW(page, text, nullptr, MB_ICONSTOP | MB_OK);
    }
}

void OnCommand(tMEDIAPAGESTATE* s, HWND page, int id, int code)
{
    // Looked up before the switch, so it is the stream selected now and may be null; cases that
    // write to the record test it first.
    tSTREAMEDIT* r = Selected(s, page);
    switch (id) {
    case IDC_MP_STREAM:
        if (code == CBN_SELCHANGE)
            ShowStream(s, page);
        break;
    case IDC_MP_FIELDORDER:
    case IDC_MP_ALPHA:
        if (code == CBN_SELCHANGE && r) {
            const LRESULT i = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
            const auto data = static_cast<int32_t>(SendDlgItemMessageW(page, id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
            if (i >= 0)
                (id == IDC_MP_FIELDORDER ? r->fieldOrder : r->alpha) = data;
            // The alpha decides whether a background colour can be chosen, so the button follows a
            // new choice at once.
            ShowBackground(page, r);
        }
        break;
    case IDC_MP_TCFILE:
    case IDC_MP_TCCUSTOM:
        if (code == BN_CLICKED) {
            // Must come before the flag changes: ReadTimecodeStart skips the text once the file's
            // timecode is chosen, and a start just typed would be lost.
            ReadTimecodeStart(s, page);
            s->useFileTimecode = id == IDC_MP_TCFILE;
            ShowTimecode(s, page);
        }
        break;
    case IDC_MP_TCFORMAT:
        if (code == CBN_SELCHANGE) {
            // The text in the box is still in the old format, so it is parsed before customFormat
            // changes; ShowTimecode then writes the same start in the new one.
            ReadTimecodeStart(s, page);
            const LRESULT i = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
            if (i >= 0 && i < static_cast<LRESULT>(std::size(kTimecodeFormats)))
                s->customFormat = kTimecodeFormats[i].id;
            ShowTimecode(s, page);
        }
        break;
    case IDC_MP_TCSTART:
        if (code == EN_KILLFOCUS)
            ReadTimecodeStart(s, page);
        break;
    case IDC_MP_SAVEPROFILE:
        if (code == BN_CLICKED)
            SaveProfile(s, page);
        break;
    case IDC_MP_BGCOLOR:
        if (r && code == BN_CLICKED) {
            // The picker works on a copy, and the record takes it over only when the picker
            // returns 0.
            tNKDIBPIXEL colour = {{r->background[0], r->background[1], r->background[2], r->background[3]}};
            if (ColorPickerDlg_Run(page, &colour, nullptr, nullptr, IDS_MP_BGCOLORTITLE, 0) == 0) {
                for (int c = 0; c < 4; ++c)
                    r->background[c] = colour.c[c];
                InvalidateRect(GetDlgItem(page, IDC_MP_BGCOLOR), nullptr, TRUE);
            }
        }
        break;
    case IDC_MP_ASPECT:
        if (r && code == CBN_SELCHANGE) {
            // The edit field does not hold the new choice yet when this notice arrives, so the
            // value comes from the row and not from the text.
            const LRESULT i = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
            if (i >= 0 && static_cast<size_t>(i) < sizeof kAspects / sizeof kAspects[0])
                r->aspect = kAspects[i].ratio;
        } else if (r && code == CBN_KILLFOCUS) {
            ReadAspect(s, page, r);
        }
        break;
    case IDC_MP_FRAMERATE:
        if (r && code == CBN_SELCHANGE) {
            const LRESULT i = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
            if (i >= 0 && i < kRateCombo.rows)
                r->rate = kRates[i].rate;
        } else if (r && code == CBN_KILLFOCUS) {
            // Leaving the box is when a typed rate is read, limited and shown again.
            r->rate = ReadListed(page, kRateCombo, r->rate, s->shownRate);
        }
        break;
    case IDC_MP_WIDTH:
    case IDC_MP_HEIGHT:
        if (r && code == EN_KILLFOCUS)
            (id == IDC_MP_WIDTH ? r->width : r->height) = ReadSide(page, id, id == IDC_MP_WIDTH ? r->width : r->height);
        break;
    case IDC_MP_LENGTH:
        if (r && code == EN_KILLFOCUS)
            r->length = ReadLength(s, page, r->length);
        break;
    default:
        break;
    }
}

INT_PTR CALLBACK PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = reinterpret_cast<tMEDIAPAGESTATE*>(GetWindowLongPtrW(page, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        // A property page gets its PROPSHEETPAGEW with WM_INITDIALOG; its lParam is the state that
        // MediaPage_Create put there.
        Init(reinterpret_cast<tMEDIAPAGESTATE*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam), page);
        return TRUE;
    case WM_COMMAND:
        if (s)
            OnCommand(s, page, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_DRAWITEM:
        if (s && wParam == IDC_MP_BGCOLOR) {
            DrawBackground(Selected(s, page), reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY:
        if (s && reinterpret_cast<NMHDR*>(lParam)->code == PSN_APPLY) {
            Apply(s, page);
            // A dialog procedure hands its answer to a notice over in DWLP_MSGRESULT; returning
            // TRUE only says that the notice was handled.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        if (reinterpret_cast<NMHDR*>(lParam)->code == PSN_KILLACTIVE) {
            // FALSE lets the page lose its activation, which the sheet asks for before it applies.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

} // namespace

HPROPSHEETPAGE MediaPage_Create(tMEDIA* media, tMEDIAPAGESTATE** state)
{
    *state = nullptr;
    if (!media)
        return nullptr;
    // The parentheses clear all plain members, so the texts start empty and changed starts false.
    auto* s = new (std::nothrow) tMEDIAPAGESTATE();
    if (!s)
        return nullptr;
    s->media = media;
    s->project = g_CurrentProject;
    s->centre = true;
    PROPSHEETPAGEW psp = {};
    psp.dwSize = sizeof psp;
    psp.hInstance = GetModuleHandleW(nullptr);
    psp.pszTemplate = MAKEINTRESOURCEW(IDD_MEDIAPROPS_GENERATED);
    psp.pfnDlgProc = PageProc;
    psp.lParam = reinterpret_cast<LPARAM>(s);
    HPROPSHEETPAGE page = CreatePropertySheetPageW(&psp);
    if (!page) {
        // The sheet never got a page to hold the state, so it is freed here and the caller's
        // pointer stays null.
        delete s;
        return nullptr;
    }
    *state = s;
    return page;
}

// The page's window refers to the state until it is gone, so this must come last. Null is
// accepted.
void MediaPage_Destroy(tMEDIAPAGESTATE* state)
{
    delete state;
}

// Runs the sheet until it is closed. With a transaction and a project the edit is wrapped in an
// undo entry; otherwise the sheet runs alone and the result is success whether the user chose OK
// or Cancel.
NKRESULT MediaProperties_Show(HWND owner, tMEDIA* media, int transaction)
{
    if (!media)
        return NK_E_INVALIDARG;
    tMEDIAPAGESTATE* state = nullptr;
    HPROPSHEETPAGE page = MediaPage_Create(media, &state);
    if (!page)
        return NK_E_UNEXPECTED;
    PROPSHEETHEADERW psh = {};
    psh.dwSize = sizeof psh;
    psh.dwFlags = PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
    psh.hwndParent = owner;
    psh.hInstance = GetModuleHandleW(nullptr);
    psh.pszCaption = L"Properties";
    psh.nPages = 1;
    psh.phpage = &page;
    // Copied out because the state is freed before EditTx_End needs the project.
    tPROJECT* project = state->project;
    if (!transaction || !project) {
        PropertySheetW(&psh);
        MediaPage_Destroy(state);
        return NK_S_OK;
    }
    NKRESULT hr = EditTx_Begin(project, kEditKind, nullptr);
    if (NK_FAILED(hr)) {
        // PropertySheetW destroys the pages it was given, but here it never ran, so the page has
        // to be destroyed by hand, and before its state.
        DestroyPropertySheetPage(page);
        MediaPage_Destroy(state);
        return hr;
    }
    // The media is saved before the sheet opens, because Init may already set an image sequence's
    // rate and OK writes over the old values.
    hr = EditTx_SaveMedia(project, UNDOSAVE_MEDIA, media);
    if (NK_FAILED(hr)) {
        DestroyPropertySheetPage(page);
        MediaPage_Destroy(state);
        (void)EditTx_End(project, 1);
        return hr;
    }
    // The sheet's answer is not looked at: the transaction ends in the same way after OK and after
    // Cancel.
    PropertySheetW(&psh);
    MediaPage_Destroy(state);
    return EditTx_End(project, 0);
}
