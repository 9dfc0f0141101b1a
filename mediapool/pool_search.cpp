// Matching media against a bin search.
#include "mediapool/pool_search.h"

#include <wchar.h>
#include <wctype.h>

#include <string>

#include "include/media.h"
#include "mediapool/pool_items.h"
#include "nktime.h"

namespace {

// Decides whether one media item meets a bin search, and builds the text that names the search's
// result. PoolSearch_Matches first has the item's display texts made, then tries the requested
// fields in turn through FieldMatches until one matches. A table indexed by field code ties each
// field to a kind and a pool column: the two "contains" conditions look in the column's text, the
// others compare 64-bit values taken from the item or parsed from its shown time. Nothing is kept
// between calls.
enum class eKIND { Text, Number, Time };

// Entries are found by position, so a field code and its place in the table must stay equal. The
// kind matters only to the comparing conditions; "contains" works on the shown text of numbers and
// times too.
struct tFIELD {
    eKIND kind;
    int32_t column;   // the pool column whose text the field searches, -1 for its own
};

// By field code.
constexpr tFIELD kFields[POOLSEARCH_FIELDS] = {
    {eKIND::Text, -1},                    // Name: the full path
    {eKIND::Text, POOLCOL_COMMENT},       {eKIND::Number, POOLCOL_USECOUNT}, {eKIND::Text, POOLCOL_TYPE},
    {eKIND::Number, POOLCOL_MEDIAFX},     {eKIND::Time, POOLCOL_TCIN},       {eKIND::Time, POOLCOL_TCOUT},
    {eKIND::Time, POOLCOL_LENGTH},        {eKIND::Text, POOLCOL_TAPENAME},   {eKIND::Number, POOLCOL_SIZE},
    {eKIND::Text, POOLCOL_MODIFIED},      {eKIND::Text, POOLCOL_PATH},       {eKIND::Number, POOLCOL_TOTALRATE},
    {eKIND::Number, POOLCOL_AUDIORATE},   {eKIND::Number, POOLCOL_VIDEORATE}, {eKIND::Number, POOLCOL_SAMPLERATE},
    {eKIND::Number, POOLCOL_BITDEPTH},    {eKIND::Number, POOLCOL_CHANNELS}, {eKIND::Text, POOLCOL_FRAMERATE},
    {eKIND::Text, POOLCOL_FIELDORDER},    {eKIND::Text, POOLCOL_ALPHA},      {eKIND::Text, POOLCOL_PIXELASPECT},
    {eKIND::Text, POOLCOL_FRAMESIZE},     {eKIND::Number, POOLCOL_COLORDEPTH}, {eKIND::Text, POOLCOL_VIDEOFORMAT},
    {eKIND::Text, POOLCOL_AUDIOFORMAT},   {eKIND::Text, POOLCOL_DATESTAMP},  {eKIND::Text, POOLCOL_RATING},
    {eKIND::Text, POOLCOL_CAPTURECOMMENT},
};

// Text searches pass both sides through here, and sizes their unit letters, which is what makes
// them ignore case.
std::wstring Upper(std::wstring s)
{
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(towupper(c));
    return s;
}

// The decisive text must hold a digit in its first word.
bool DigitInFirstWord(const wchar_t* text)
{
    // " 12 MB" passes, while "about 12" fails because the scan ends at the blank after "about".
    const wchar_t* p = text;
    while (*p == L' ' || *p == L'\t')
        ++p;
    for (; *p && *p != L' ' && *p != L'\t'; ++p)
        if (iswdigit(*p))
            return true;
    return false;
}

// The field's number, false when it has none.
bool NumberOf(const tPOOLITEM* item, int32_t column, int64_t* v)
{
    // The value is written even when the answer is false, so callers must test the result before
    // using it. A data rate of 0 counts as no value: otherwise "less than" would match media whose
    // rate is not known.
    const bool audio = item->audioIndex >= 0, video = item->videoIndex >= 0;
    switch (column) {
    case POOLCOL_USECOUNT: *v = item->useCount; return true;
    case POOLCOL_MEDIAFX: *v = item->mediaFx; return video;
    case POOLCOL_SIZE: *v = item->fileSize; return item->hasFile;
    case POOLCOL_TOTALRATE: *v = item->totalRate; return !item->offline && item->totalRate > 0;
    case POOLCOL_AUDIORATE: *v = item->audioRate; return audio && !item->offline && item->audioRate > 0;
    case POOLCOL_VIDEORATE: *v = item->videoRate; return video && !item->offline && item->videoRate > 0;
    case POOLCOL_SAMPLERATE: *v = item->sampleRate; return audio;
    case POOLCOL_BITDEPTH: *v = item->bitsPerSample; return audio;
    case POOLCOL_CHANNELS: *v = item->channels; return audio;
    case POOLCOL_COLORDEPTH: *v = item->bitCount; return video;
    default: return false;
    }
}

bool ReadNumber(const wchar_t* text, int32_t column, int64_t* v)
{
    // A size always reads successfully, text without a number giving 0, so the digit test in
    // FieldMatches is what rejects such input.
    if (column == POOLCOL_SIZE) {
        *v = PoolSearch_ParseSize(text);
        return true;
    }
    // Reading stops at the first character that is not part of the number: "48000 Hz" gives 48000.
    // An end pointer still at the start means no number was found.
    wchar_t* end = nullptr;
    *v = wcstoll(text, &end, 10);
    return end != text;
}

bool ReadTime(const wchar_t* text, const tTIMEFORMAT* format, int64_t* v)
{
    // Without a time format no time can be read, and the field then simply does not match.
    return format && text[0] && NkTextToNanoTimeToken(text, format, v, nullptr) >= 0;
}

bool Compare(int32_t condition, int64_t v, int64_t a, int64_t from, int64_t to)
{
    switch (condition) {
    case POOLSEARCH_LESS: return v < a;
    case POOLSEARCH_GREATER: return v > a;
    case POOLSEARCH_EQUAL: return v == a;
    // Both bounds are excluded: from 10 to 20 accepts 11 through 19.
    case POOLSEARCH_BETWEEN: return from < v && v < to;
    default: return false;
    }
}

bool FieldMatches(tPOOLITEM* item, int32_t code, const tPOOLSEARCH* s, const std::wstring& wanted)
{
    // Codes come from the caller's request, so the range is checked before the table is indexed.
    if (code < 0 || code >= POOLSEARCH_FIELDS)
        return false;
    const tFIELD f = kFields[code];
    if (s->condition == POOLSEARCH_CONTAINS || s->condition == POOLSEARCH_NOTCONTAINS) {
        std::wstring text = f.column < 0 ? std::wstring(item->media ? item->media->szPath : L"")
                                         : PoolItem_GetColumnText(item, f.column);
        // A field with no text never contains the phrase, so under "does not contain" an empty
        // field does not rule the media out.
        return !text.empty() && Upper(text).find(wanted) != std::wstring::npos;
    }
    if (f.kind == eKIND::Text)
        return false;
    // For a range only the upper text is tested here. With an empty lower text and "5 MB" as the
    // upper one, a size search accepts sizes above 0 and below 5,120,000.
    const wchar_t* decisive = s->condition == POOLSEARCH_BETWEEN ? s->to : s->value;
    if (!DigitInFirstWord(decisive))
        return false;
    int64_t v = 0, a = 0, from = 0, to = 0;
    if (f.kind == eKIND::Number) {
        if (!NumberOf(item, f.column, &v))
            return false;
        if (s->condition == POOLSEARCH_BETWEEN)
            return ReadNumber(s->from, f.column, &from) && ReadNumber(s->to, f.column, &to) && Compare(s->condition, v, 0, from, to);
        return ReadNumber(s->value, f.column, &a) && Compare(s->condition, v, a, 0, 0);
    }
    // Times compare as shown: the field's own text read back.
    if (item->offline)
        return false;
    // Parts of the time finer than the display shows drop out this way, so a time typed exactly as
    // shown compares equal.
    const std::wstring shown = PoolItem_GetColumnText(item, f.column);
    if (!ReadTime(shown.c_str(), item->format, &v))
        return false;
    if (s->condition == POOLSEARCH_BETWEEN)
        return ReadTime(s->from, item->format, &from) && ReadTime(s->to, item->format, &to) && Compare(s->condition, v, 0, from, to);
    return ReadTime(s->value, item->format, &a) && Compare(s->condition, v, a, 0, 0);
}

} // namespace

bool PoolSearch_IsNumericField(int32_t field)
{
    return field >= 0 && field < POOLSEARCH_FIELDS && kFields[field].kind != eKIND::Text;
}

int64_t PoolSearch_ParseSize(const wchar_t* text)
{
    if (!text)
        return 0;
    // The number is read as a fraction before scaling: "1.5 GB" gives 1,536,000,000. Text with
    // none of the three units is taken as bytes.
    const double n = wcstod(text, nullptr);
    const std::wstring t = Upper(text);
    double scale = 1.0;
    if (t.find(L"GB") != std::wstring::npos)
        scale = 1024000000.0;
    else if (t.find(L"MB") != std::wstring::npos)
        scale = 1024000.0;
    else if (t.find(L"KB") != std::wstring::npos)
        scale = 1024.0;
    return static_cast<int64_t>(n * scale);
}

bool PoolSearch_Matches(tPOOLITEM* item, const tPOOLSEARCH* search)
{
    if (!item || !search)
        return false;
    // Must come before the fields are tried, since they read column texts that are only made on
    // first display.
    PoolItem_FillDisplay(item);
    const std::wstring wanted = Upper(search->value);
    bool matched = false;
    for (int32_t code : search->fields)
        if ((matched = FieldMatches(item, code, search, wanted)))
            break;
    // FieldMatches answers "contains" for both text conditions, and the negation happens once
    // here: with "does not contain", a single field holding the phrase makes the result false.
    return matched == (search->condition != POOLSEARCH_NOTCONTAINS);
}

void PoolSearch_ResultName(const tPOOLSEARCH* search, wchar_t* name, int capacity)
{
    if (!name || capacity <= 0)
        return;
    std::wstring n = search->condition == POOLSEARCH_BETWEEN ? std::wstring(search->from) + L"-" + search->to
                                                             : std::wstring(search->value);
    // The capacity counts the terminating null: with room for 5, "holiday" becomes "holi".
    if (static_cast<int>(n.size()) >= capacity)
        n.resize(static_cast<size_t>(capacity - 1));
    wcscpy(name, n.c_str());
}
