// Time text in the ruler formats, SMPTE and measure splits, and time parsing.
#include "nktime.h"
#include "nkprintf.h"
#include "result.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Times are counted in units of 100 ns, so one second is 10,000,000 of them.
constexpr int64_t kSecond = 10000000;

// The rate is an exact fraction, so 30000/1001 gathers no rounding error over long times. The
// nominal count is separate: such a rate runs at about 29.97 frames a second while its timecode
// counts 30 per second.
struct Rate {
    int64_t num;  // frames per second = num / den
    int64_t den;
    int nominal;  // frames counted per second in the timecode
    bool drop;
};

// An unknown type, NKSMPTE_CLOCK included unless it equals a listed value, is treated as 30 frames
// per second without drops.
Rate SmpteRate(int32_t type)
{
    switch (type) {
    case NKSMPTE_30: return {30, 1, 30, false};
    case NKSMPTE_DF2997: return {30000, 1001, 30, true};
    case NKSMPTE_EBU25: return {25, 1, 25, false};
    case NKSMPTE_FILM24: return {24, 1, 24, false};
    case NKSMPTE_ND2997: return {30000, 1001, 30, false};
    case NKSMPTE_IVTC: return {24000, 1001, 24, false};
    default: return {30, 1, 30, false};
    }
}

// Returns -1 for kinds that are not SMPTE; Format and ParseMagnitude test for type >= 0 to choose
// between timecode and clock text.
int32_t SmpteTypeOfKind(int32_t kind)
{
    switch (kind) {
    case TIMEFMT_SMPTE_ND2997: return NKSMPTE_ND2997;
    case TIMEFMT_SMPTE_30: return NKSMPTE_30;
    case TIMEFMT_SMPTE_DF2997: return NKSMPTE_DF2997;
    case TIMEFMT_SMPTE_EBU: return NKSMPTE_EBU25;
    case TIMEFMT_SMPTE_FILM: return NKSMPTE_FILM24;
    case TIMEFMT_SMPTE_IVTC: return NKSMPTE_IVTC;
    default: return -1;
    }
}

// A format with every rate usable.
struct Fmt {
    int32_t kind;
    int64_t sampleRate;
    double fps;
    double tempo;
    int beatsPerMeasure;
    int64_t offset;
};

// Each field is checked on its own, so one bad value does not discard the others. A NaN rate fails
// both comparisons and leaves the default. Later divisions by sample rate, frame rate, tempo and
// beats rely on these being positive.
Fmt Sanitize(const tTIMEFORMAT* f)
{
    Fmt s{TIMEFMT_TIME, 44100, 30.0, 120.0, 4, 0};
    if (!f)
        return s;
    s.kind = f->nKind >= 0 && f->nKind < TIMEFMT_COUNT ? f->nKind : TIMEFMT_TIME;
    if (f->nSampleRate > 0)
        s.sampleRate = f->nSampleRate;
    if (f->dFrameRate > 0.0 && f->dFrameRate < 10000.0)
        s.fps = f->dFrameRate;
    if (f->dTempo > 0.0 && f->dTempo < 100000.0)
        s.tempo = f->dTempo;
    // The beats per measure sit above the low 16 bits: 0x00030004 gives 3.
    int beats = static_cast<int>(f->nTimeSignature >> 16);
    if (beats > 0 && beats <= 256)
        s.beatsPerMeasure = beats;
    s.offset = f->nOffset;
    return s;
}

// The subtraction is done unsigned because LLONG_MIN has no positive int64_t counterpart; it
// yields 2^63 here.
uint64_t Magnitude(int64_t t) { return t < 0 ? 0ull - static_cast<uint64_t>(t) : static_cast<uint64_t>(t); }

// floor(u * num / (den * 1e7)) without overflow.
uint64_t FramesOf(uint64_t u, int64_t num, int64_t den)
{
    // Whole units and the remainder are scaled separately, so the full time is never multiplied by
    // num. At 30000/1001 the unit is 10,010,000,000, and a time of 10,010,000 (1.001 s) gives
    // 10,010,000 * 30000 / unit = 30 frames.
    uint64_t unit = static_cast<uint64_t>(den) * kSecond;
    return (u / unit) * static_cast<uint64_t>(num) + ((u % unit) * static_cast<uint64_t>(num)) / unit;
}

// ceil(frames * den * 1e7 / num): the first time that shows this frame.
uint64_t TimeOfFrames(uint64_t frames, int64_t num, int64_t den)
{
    // Rounding up makes FramesOf return the same frame again. Frame 1 at 30/1 becomes 333334,
    // which FramesOf maps to 1, whereas 333333 would still map to 0.
    uint64_t unit = static_cast<uint64_t>(den) * kSecond;
    uint64_t n = static_cast<uint64_t>(num);
    return (frames / n) * unit + ((frames % n) * unit + n - 1) / n;
}

// The small addition makes up for TimeAt rounding to the nearest unit. Frame 1 at 30 fps is stored
// as 333333, which is 0.999999 frames; adding 0.00001 brings the floor back to 1.
uint64_t FramesAt(uint64_t u, double fps)
{
    double f = std::floor(static_cast<double>(u) * 1e-7 * fps + 0.00001);
    return f < 0 ? 0 : f > 9.0e18 ? 9000000000000000000ull : static_cast<uint64_t>(f);
}

// Rounds to the nearest unit, unlike TimeOfFrames, and is meant to be read back through FramesAt.
// The cap keeps the cast from double within range.
uint64_t TimeAt(uint64_t frames, double fps)
{
    double t = std::floor(static_cast<double>(frames) / fps * 1e7 + 0.5);
    return t > 9.0e18 ? 9000000000000000000ull : static_cast<uint64_t>(t);
}

// Drop-frame timecode: 2 frame numbers dropped each minute except every tenth.
uint64_t DropFrameNumber(uint64_t frames)
{
    // Ten minutes hold 10 * 1800 - 9 * 2 = 17982 frames, and each minute with drops holds 1798.
    // The first minute of the ten keeps all 1800, hence the rest - 2. Frame 1799 stays 1799
    // (00:00:59;29), while frame 1800 gains 2 and becomes 1802 (00:01:00;02).
    uint64_t tens = frames / 17982, rest = frames % 17982;
    uint64_t extra = 18 * tens + (rest >= 2 ? 2 * ((rest - 2) / 1798) : 0);
    return frames + extra;
}

// Undoes DropFrameNumber: number 1802 is in minute 1, so 2 are taken off and frame 1800 results. A
// label that drop-frame counting skips is accepted too: 1800 (00:01:00;00) gives frame 1798.
uint64_t FramesOfDropNumber(uint64_t number)
{
    uint64_t minutes = number / 1800;
    uint64_t dropped = 2 * (minutes - minutes / 10);
    return number >= dropped ? number - dropped : 0;
}

// Fills hours, minutes and seconds only; the caller sets the frames and the sign. Hours stop at
// INT32_MAX instead of wrapping.
void SplitClock(uint64_t u, tNKHMSF* f)
{
    uint64_t seconds = u / kSecond;
    f->nHours = static_cast<int32_t>(seconds / 3600 > INT32_MAX ? INT32_MAX : seconds / 3600);
    f->nMinutes = static_cast<uint8_t>((seconds / 60) % 60);
    f->nSeconds = static_cast<uint8_t>(seconds % 60);
}

// The fields of a count of frames of the type's rate (numbered with the drops of drop frame).
void SplitFrames(uint64_t frames, tNKHMSF* f)
{
    // The type field is an input here, so it must be set before the call.
    Rate r = SmpteRate(f->nType);
    if (r.drop)
        frames = DropFrameNumber(frames);
    // The split uses the nominal count, not the true rate: drop-frame number 1802 is 60 * 30 + 2,
    // so it shows as one minute and two frames.
    uint64_t nominal = static_cast<uint64_t>(r.nominal);
    uint64_t seconds = frames / nominal;
    f->nFrames = static_cast<uint16_t>(frames % nominal);
    f->nSeconds = static_cast<uint8_t>(seconds % 60);
    f->nMinutes = static_cast<uint8_t>((seconds / 60) % 60);
    f->nHours = static_cast<int32_t>(seconds / 3600 > INT32_MAX ? INT32_MAX : seconds / 3600);
}

void SplitSmpte(uint64_t u, tNKHMSF* f)
{
    Rate r = SmpteRate(f->nType);
    SplitFrames(FramesOf(u, r.num, r.den), f);
}

// Gives zero-based fields; callers that show positions add 1 themselves. At 120 beats a minute in
// four, 2.5 s is 5 beats, which gives measure 1, beat 1, tick 0.
void Measures(uint64_t u, const Fmt& f, tNKMEASURES* m)
{
    double beats = static_cast<double>(u) * 1e-7 * f.tempo / 60.0;
    // The tiny addition keeps a beat that lands a hair under a whole number from showing as the
    // last tick of the beat before. It can leave beats - whole slightly negative, which is why the
    // tick is clamped at both ends below.
    double whole = std::floor(beats + 1e-9);
    int tick = static_cast<int>(std::floor((beats - whole) * NKTIME_TICKSPERBEAT + 1e-6));
    if (tick < 0)
        tick = 0;
    if (tick >= NKTIME_TICKSPERBEAT)
        tick = NKTIME_TICKSPERBEAT - 1;
    // Keeps the beat count within int32_t, so the measure cannot overflow its field.
    if (whole > 2.0e9)
        whole = 2.0e9;
    int64_t b = static_cast<int64_t>(whole);
    m->nMeasure = static_cast<int32_t>(b / f.beatsPerMeasure);
    m->nBeat = static_cast<int32_t>(b % f.beatsPerMeasure);
    m->nTicksPerBeat = NKTIME_TICKSPERBEAT;
    m->nTick = tick;
}

// Subtracts the format's offset unless the value is a duration, then splits the result into sign
// and magnitude, and every kind formats the magnitude. NkTextToNanoTimeTokenEx reverses these
// steps, so a change to one kind here needs its match in ParseMagnitude.
int Format(wchar_t* buffer, int capacity, const tTIMEFORMAT* format, int64_t time, uint32_t flags)
{
    if (!buffer || capacity <= 0)
        return 0;
    Fmt f = Sanitize(format);
    bool duration = (flags & NKTIME_DURATION) != 0;
    int64_t shown = time;
    if (!duration) {
        // Saturate rather than wrap when an offset pushes a time past the range.
        if (f.offset > 0 && shown < LLONG_MIN + f.offset)
            shown = LLONG_MIN;
        else if (f.offset < 0 && shown > LLONG_MAX + f.offset)
            shown = LLONG_MAX;
        else
            shown -= f.offset;
    }
    // The sign is printed apart, so rounding works the same on both sides of zero. A time of -1 in
    // seconds shows as "-0.000".
    const wchar_t* sign = shown < 0 ? L"-" : L"";
    uint64_t u = Magnitude(shown);
    uint64_t s = u / kSecond, rem = u % kSecond;
    tNKHMSF hmsf{};

    switch (f.kind) {
    case TIMEFMT_SAMPLES: {
        uint64_t rate = static_cast<uint64_t>(f.sampleRate);
        // Whole seconds are scaled exactly and only the remainder is rounded to the nearest
        // sample: half a second at 44100 adds 22050.
        uint64_t n = s * rate + (rem * rate + kSecond / 2) / kSecond;
        return NkPrintFN(buffer, capacity, L"%s%I64u", sign, n);
    }
    case TIMEFMT_SECONDS:
        // Milliseconds are cut, not rounded, so 0.9999999 s shows .999 and never needs a carry
        // into the seconds.
        return NkPrintFN(buffer, capacity, L"%s%I64u.%03u", sign, s, static_cast<unsigned>(rem / 10000));
    case TIMEFMT_TIMEFRAMES: {
        SplitClock(u, &hmsf);
        uint64_t frames = FramesAt(rem, f.fps);
        // FramesAt can round the end of a second up to a full count: a remainder of 9999999 at 30
        // fps gives 30. The cap holds it at 29, since the seconds field has already been split
        // off. For 29.97 the cap is also 29.
        uint64_t top = static_cast<uint64_t>(std::ceil(f.fps)) - 1;
        if (frames > top)
            frames = top;
        return NkPrintFN(buffer, capacity, L"%s%02d:%02u:%02u:%02I64u", sign, hmsf.nHours, hmsf.nMinutes, hmsf.nSeconds,
                         frames);
    }
    case TIMEFMT_FRAMES:
        return NkPrintFN(buffer, capacity, L"%s%I64u", sign, FramesAt(u, f.fps));
    case TIMEFMT_MEASURES: {
        tNKMEASURES m{};
        Measures(u, f, &m);
        // Positions count measures and beats from 1, durations from 0: time zero shows as 1.1.000,
        // or as 0.0.000 for a duration.
        int base = duration ? 0 : 1;
        return NkPrintFN(buffer, capacity, L"%s%d.%d.%03d", sign, m.nMeasure + base, m.nBeat + base, m.nTick);
    }
    case TIMEFMT_MEASURES_DEC: {
        double beats = static_cast<double>(u) * 1e-7 * f.tempo / 60.0;
        // The small addition can lift the measure over a boundary that beats has not quite
        // reached, leaving a slightly negative beat, which is set to 0 below.
        double measure = std::floor(beats / f.beatsPerMeasure + 1e-9);
        double beat = beats - measure * f.beatsPerMeasure;
        if (beat < 0)
            beat = 0;
        int base = duration ? 0 : 1;
        // Cutting to thousandths first stops the print from rounding up into a beat that has not
        // come: 4.9999 shows as 4.999, not 5.000.
        return NkPrintFN(buffer, capacity, L"%s%.0f:%.3f", sign, measure + base, std::floor((beat + base) * 1000 + 1e-6) / 1000);
    }
    case TIMEFMT_BEATS: {
        double beats = static_cast<double>(u) * 1e-7 * f.tempo / 60.0;
        return NkPrintFN(buffer, capacity, L"%s%.3f", sign, std::floor(beats * 1000 + 1e-6) / 1000);
    }
    case TIMEFMT_NANOTIME:
        return NkPrintFN(buffer, capacity, L"%s%I64u", sign, u);
    case TIMEFMT_MICROSECONDS:
        // Rounds half up, so 15 units show as 2 microseconds.
        return NkPrintFN(buffer, capacity, L"%s%I64u", sign, u / 10 + (u % 10 >= 5 ? 1 : 0));
    case TIMEFMT_FEET16:
    case TIMEFMT_FEET35: {
        // One foot is 40 frames for TIMEFMT_FEET16 and 16 for TIMEFMT_FEET35, so 100 frames show
        // as 2+20 or 6+04. ParseMagnitude uses the same pair.
        uint64_t perFoot = f.kind == TIMEFMT_FEET16 ? 40 : 16;
        uint64_t frames = FramesAt(u, f.fps);
        return NkPrintFN(buffer, capacity, L"%s%I64u+%02I64u", sign, frames / perFoot, frames % perFoot);
    }
    case TIMEFMT_CDTIME: {
        // CD time has 75 frames a second, hence 4500 a minute. Minutes do not wrap into hours: one
        // hour shows as 60:00:00.
        uint64_t frames = s * 75 + rem * 75 / kSecond;
        return NkPrintFN(buffer, capacity, L"%s%02I64u:%02I64u:%02I64u", sign, frames / 4500, (frames / 75) % 60, frames % 75);
    }
    case TIMEFMT_TIME:
    default:
        // The plain clock shares this branch: its kind maps to -1 and falls through to the text
        // with milliseconds below.
        if (int32_t type = SmpteTypeOfKind(f.kind); type >= 0) {
            hmsf.nType = type;
            SplitSmpte(u, &hmsf);
            return NkPrintFN(buffer, capacity, L"%s%02d:%02u:%02u%c%02u", sign, hmsf.nHours, hmsf.nMinutes, hmsf.nSeconds,
                             type == NKSMPTE_DF2997 ? L';' : L':', hmsf.nFrames);
        }
        SplitClock(u, &hmsf);
        // The short form drops the hours only while they are zero, so no part of the time is lost.
        if ((flags & NKTIME_SHORT) && hmsf.nHours == 0)
            return NkPrintFN(buffer, capacity, L"%s%02u:%02u.%03u", sign, hmsf.nMinutes, hmsf.nSeconds,
                             static_cast<unsigned>(rem / 10000));
        return NkPrintFN(buffer, capacity, L"%s%02d:%02u:%02u.%03u", sign, hmsf.nHours, hmsf.nMinutes, hmsf.nSeconds,
                         static_cast<unsigned>(rem / 10000));
    }
}

// ---- parsing ----------------------------------------------------------------------------------

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

void SkipBlanks(const wchar_t*& p)
{
    while (*p == L' ' || *p == L'\t')
        ++p;
}

// Reads digits into a saturating unsigned number; false when there are none.
bool ReadUnsigned(const wchar_t*& p, uint64_t* v)
{
    if (!IsDigit(*p))
        return false;
    uint64_t n = 0;
    while (IsDigit(*p)) {
        unsigned d = static_cast<unsigned>(*p - L'0');
        // Once the value would overflow it sticks at UINT64_MAX, but the remaining digits are
        // still consumed, so the text pointer ends after the whole number.
        n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
        ++p;
    }
    *v = n;
    return true;
}

// Digits with an optional fraction after "." (or ","): the value as a double.
bool ReadDecimal(const wchar_t*& p, double* v)
{
    // Works on a copy of the pointer, so a failed read consumes nothing. A point without a digit
    // after it is left in the text: "5." reads 5 and stops at the point.
    const wchar_t* q = p;
    double whole = 0;
    bool any = false;
    while (IsDigit(*q)) {
        whole = whole * 10 + (*q - L'0');
        ++q;
        any = true;
    }
    double frac = 0, scale = 1;
    if ((*q == L'.' || *q == L',') && IsDigit(q[1])) {
        ++q;
        while (IsDigit(*q)) {
            scale /= 10;
            frac += (*q - L'0') * scale;
            ++q;
        }
        any = true;
    }
    if (!any)
        return false;
    *v = whole + frac;
    p = q;
    return true;
}

// Up to max integer fields separated by ":" or ";" (a field may be empty only at the start).
int ReadFields(const wchar_t*& p, uint64_t* fields, int max)
{
    int n = 0;
    const wchar_t* q = p;
    while (n < max) {
        uint64_t v = 0;
        if (!ReadUnsigned(q, &v))
            break;
        fields[n++] = v;
        // The caller's pointer moves only past complete fields. In "1:02:" two fields are read and
        // the last colon is left unread.
        p = q;
        if ((*q == L':' || *q == L';') && IsDigit(q[1]))
            ++q;
        else
            break;
    }
    return n;
}

uint64_t Clamp(double v)
{
    // Written as a negated test so that NaN gives 0 along with zero and negative values.
    if (!(v > 0))
        return 0;
    return v > 9.0e18 ? 9000000000000000000ull : static_cast<uint64_t>(v);
}

uint64_t SatAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
// The test on b also guards the division; a zero factor gives 0.
uint64_t SatMul(uint64_t a, uint64_t b) { return b && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// Right-aligned clock fields (hours, minutes, seconds) in seconds.
uint64_t ClockSeconds(const uint64_t* fields, int n)
{
    // Each step multiplies by 60 and adds, so 1:02:03 becomes (1 * 60 + 2) * 60 + 3 = 3723. With n
    // of 0 the result is 0, which is what a lone frame field needs when callers pass n - 1.
    uint64_t s = 0;
    for (int i = 0; i < n; ++i)
        s = SatAdd(SatMul(s, 60), fields[i]);
    return s;
}

// Parses the magnitude of a time shown in the format; false when nothing there is a time.
bool ParseMagnitude(const wchar_t*& p, const Fmt& f, bool duration, uint64_t* out)
{
    // The sign has already been consumed by the caller. On success the pointer stands after the
    // last character used, and what follows is left for the caller to judge.
    uint64_t fields[4] = {};
    switch (f.kind) {
    case TIMEFMT_SAMPLES: {
        uint64_t n = 0;
        if (!ReadUnsigned(p, &n))
            return false;
        // Whole seconds are split off and the rest is rounded to the nearest unit. Sample 44101 at
        // 44100 becomes 10000000 + 227, which Format turns back into 44101.
        uint64_t rate = static_cast<uint64_t>(f.sampleRate);
        *out = SatAdd(SatMul(n / rate, kSecond), ((n % rate) * kSecond + rate / 2) / rate);
        return true;
    }
    case TIMEFMT_NANOTIME:
        return ReadUnsigned(p, out);
    case TIMEFMT_MICROSECONDS: {
        uint64_t n = 0;
        if (!ReadUnsigned(p, &n))
            return false;
        *out = SatMul(n, 10);
        return true;
    }
    case TIMEFMT_SECONDS: {
        double v = 0;
        if (!ReadDecimal(p, &v))
            return false;
        *out = Clamp(std::floor(v * kSecond + 0.5));
        return true;
    }
    case TIMEFMT_FRAMES: {
        double v = 0;
        if (!ReadDecimal(p, &v))
            return false;
        *out = Clamp(std::floor(v / f.fps * kSecond + 0.5));
        return true;
    }
    case TIMEFMT_FEET16:
    case TIMEFMT_FEET35: {
        uint64_t feet = 0, frames = 0;
        if (!ReadUnsigned(p, &feet))
            return false;
        // The plus is taken only when a digit follows, so "2+" reads as 2 feet and leaves the
        // plus. The frame count may exceed one foot; it is simply added.
        if (*p == L'+' && IsDigit(p[1])) {
            ++p;
            ReadUnsigned(p, &frames);
        }
        uint64_t perFoot = f.kind == TIMEFMT_FEET16 ? 40 : 16;
        *out = TimeAt(SatAdd(SatMul(feet, perFoot), frames), f.fps);
        return true;
    }
    case TIMEFMT_BEATS: {
        double v = 0;
        if (!ReadDecimal(p, &v))
            return false;
        *out = Clamp(std::floor(v * 60.0 / f.tempo * kSecond + 0.5));
        return true;
    }
    case TIMEFMT_MEASURES:
    case TIMEFMT_MEASURES_DEC: {
        // Uses the same base as Format, so that text it wrote reads back as the same place.
        int base = duration ? 0 : 1;
        uint64_t measure = 0;
        if (!ReadUnsigned(p, &measure))
            return false;
        // A missing beat defaults to the base, so a lone "3" means the start of measure 3.
        double beat = base, tick = 0;
        const wchar_t* q = p;
        if ((*q == L'.' || *q == L':') && IsDigit(q[1])) {
            ++q;
            // The decimal kind reads all that follows as one beat value, while the other kind
            // reads a whole beat and then an optional tick.
            if (f.kind == TIMEFMT_MEASURES_DEC) {
                ReadDecimal(q, &beat);
            } else {
                uint64_t b = 0;
                ReadUnsigned(q, &b);
                beat = static_cast<double>(b);
                if ((*q == L'.' || *q == L':') && IsDigit(q[1])) {
                    ++q;
                    uint64_t t = 0;
                    ReadUnsigned(q, &t);
                    tick = static_cast<double>(t);
                }
            }
            p = q;
        }
        double m = static_cast<double>(measure) - base;
        double b = beat - base;
        // Measure 0 or beat 0 in a position would fall below the first one, so each is raised to
        // the start.
        if (m < 0)
            m = 0;
        if (b < 0)
            b = 0;
        // The conversion below rounds up, so the resulting time has reached its tick, and the
        // small subtraction stops double noise from adding a unit. For "2:1.500" at 120 beats a
        // minute in four, this is 1 * 4 + 0.5 = 4.5 beats, or 22500000 units.
        double beats = m * f.beatsPerMeasure + b + tick / NKTIME_TICKSPERBEAT;
        *out = Clamp(std::ceil(beats * 60.0 / f.tempo * kSecond - 1e-6));
        return true;
    }
    case TIMEFMT_TIMEFRAMES:
    case TIMEFMT_CDTIME: {
        int n = ReadFields(p, fields, 4);
        if (!n)
            return false;
        // The last field is always the frames and those before it are clock fields, so "1:10" is
        // one second and ten frames and a lone "10" is ten frames.
        uint64_t frames = fields[n - 1];
        uint64_t seconds = ClockSeconds(fields, n - 1);
        if (f.kind == TIMEFMT_CDTIME) {
            // minutes:seconds:frames, the minutes not wrapping into hours
            *out = SatAdd(SatMul(seconds, kSecond), TimeOfFrames(frames, 75, 1));
        } else {
            *out = SatAdd(SatMul(seconds, kSecond), TimeAt(frames, f.fps));
        }
        return true;
    }
    case TIMEFMT_TIME:
    default: {
        if (int32_t type = SmpteTypeOfKind(f.kind); type >= 0) {
            int n = ReadFields(p, fields, 4);
            if (!n)
                return false;
            Rate r = SmpteRate(type);
            // The label is turned into a frame number at the nominal rate before drops are
            // removed. Drop-frame "1:00;02" gives 60 * 30 + 2 = 1802, then frame 1800, then
            // 600600000 units, or 60.06 s.
            uint64_t number = SatAdd(SatMul(ClockSeconds(fields, n - 1), static_cast<uint64_t>(r.nominal)), fields[n - 1]);
            uint64_t frames = r.drop ? FramesOfDropNumber(number) : number;
            *out = TimeOfFrames(frames, r.num, r.den);
            return true;
        }
        // [[hours:]minutes:]seconds[.fraction]
        int n = ReadFields(p, fields, 3);
        if (!n) {
            double v = 0;
            if (!ReadDecimal(p, &v))  // ".5"
                return false;
            *out = Clamp(std::floor(v * kSecond + 0.5));
            return true;
        }
        // Fields are not limited to 59: "90:00" is 5400 seconds.
        uint64_t t = SatMul(ClockSeconds(fields, n), kSecond);
        if ((*p == L'.' || *p == L',') && IsDigit(p[1])) {
            ++p;
            uint64_t digits = 0, scale = 1;
            while (IsDigit(*p)) {
                // Seven digits reach the resolution of the time unit; further ones are consumed
                // but ignored. For ".25" digits is 25 and scale 100, which adds 25 * 100000 =
                // 2500000 units.
                if (scale < kSecond) {
                    digits = digits * 10 + static_cast<uint64_t>(*p - L'0');
                    scale *= 10;
                }
                ++p;
            }
            t = SatAdd(t, digits * (kSecond / scale));
        }
        *out = t;
        return true;
    }
    }
}

// Values too large for the sign asked for saturate. A magnitude of exactly 2^63 with a minus sign
// becomes LLONG_MIN, which is its exact value.
int64_t Signed(uint64_t u, bool negative)
{
    if (u > static_cast<uint64_t>(LLONG_MAX))
        return negative ? LLONG_MIN : LLONG_MAX;
    return negative ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
}

int64_t SatAdd64(int64_t a, int64_t b)
{
    // Both limits are tested before adding, because signed overflow is undefined.
    if (b > 0 && a > LLONG_MAX - b)
        return LLONG_MAX;
    if (b < 0 && a < LLONG_MIN - b)
        return LLONG_MIN;
    return a + b;
}

}  // namespace

NKAPI int NKCALL NkNanoTimeToTextN(wchar_t* buffer, int capacity, const tTIMEFORMAT* format, int64_t time, uint32_t flags)
{
    return Format(buffer, capacity, format, time, flags);
}

// No length is passed, so the buffer must have room for NKTIME_MAXCHARS wide characters.
NKAPI int NKCALL NkNanoTimeToText(wchar_t* buffer, const tTIMEFORMAT* format, int64_t time, uint32_t flags)
{
    return Format(buffer, NKTIME_MAXCHARS, format, time, flags);
}

NKAPI int NKCALL NkNanoTimeToTextEx(wchar_t* buffer, const tTIMEFORMAT* format, int64_t time, uint32_t mode)
{
    return Format(buffer, NKTIME_MAXCHARS, format, time, mode);
}

// The caller chooses the split through nType. SMPTE types use their own rate and ignore
// framesPerSecond; only NKSMPTE_CLOCK uses it.
NKAPI void NKCALL NkNanoTimeToHMSF(int64_t time, tNKHMSF* fields, double framesPerSecond)
{
    if (!fields)
        return;
    uint64_t u = Magnitude(time);
    fields->bNegative = time < 0;
    if (fields->nType != NKSMPTE_CLOCK) {
        SplitSmpte(u, fields);
        return;
    }
    SplitClock(u, fields);
    // The upper limit keeps the frame number within its 16-bit field; zero, negative, NaN or
    // larger rates fall back to 30.
    double fps = framesPerSecond > 0 && framesPerSecond <= 65535 ? framesPerSecond : 30.0;
    uint64_t frames = FramesAt(u % kSecond, fps);
    // The same cap as in Format: the frame must stay below the count of one second even when
    // FramesAt rounds up.
    uint64_t top = static_cast<uint64_t>(std::ceil(fps)) - 1;
    fields->nFrames = static_cast<uint16_t>(frames > top ? top : frames);
}

NKAPI void NKCALL NKSMPTE_NanoToSMPTE(int64_t time, tNKHMSF* fields)
{
    if (!fields)
        return;
    // The replaced type is written back to the caller's record. It also means the rate of 0 passed
    // below is never used.
    if (fields->nType == NKSMPTE_CLOCK)
        fields->nType = NKSMPTE_30;
    NkNanoTimeToHMSF(time, fields, 0);
}

NKAPI int64_t NKCALL NKSMPTE_SMPTEToNanos(const tNKHMSF* fields, double framesPerSecond)
{
    if (!fields)
        return 0;
    // The sign comes from bNegative alone; negative hours count as 0.
    uint64_t seconds = static_cast<uint64_t>(fields->nHours < 0 ? 0 : fields->nHours) * 3600 + fields->nMinutes * 60u +
                       fields->nSeconds;
    uint64_t u;
    if (fields->nType == NKSMPTE_CLOCK) {
        double fps = framesPerSecond > 0 && framesPerSecond <= 65535 ? framesPerSecond : 30.0;
        u = seconds * kSecond + TimeAt(fields->nFrames, fps);
    } else {
        Rate r = SmpteRate(fields->nType);
        // The frame number is rebuilt at the nominal rate, the reverse of SplitFrames, before
        // drops are removed and the true rate is applied.
        uint64_t number = seconds * static_cast<uint64_t>(r.nominal) + fields->nFrames;
        u = TimeOfFrames(r.drop ? FramesOfDropNumber(number) : number, r.num, r.den);
    }
    return Signed(u, fields->bNegative != 0);
}

// All four fields are required, and nType must already hold the type whose frame limit applies.
// The fields are written only after every check has passed, so a refused text leaves the record
// unchanged and end at the start of the text.
NKAPI int32_t NKCALL NKSMPTE_TextToSMPTE(const wchar_t* text, tNKHMSF* fields, const wchar_t** end)
{
    if (end)
        *end = text;
    if (!text || !fields)
        return NK_E_INVALIDARG;
    const wchar_t* p = text;
    while (*p == L' ' || *p == L'\t')
        ++p;
    uint32_t parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != L':' && *p != L';' && *p != L'.' && *p != L',')
                return NK_E_INVALIDARG;
            ++p;
        }
        int digits = 0;
        uint32_t v = 0;
        // Nine digits always fit in 32 bits. A tenth digit stops the loop and is then refused,
        // because it is not a separator.
        while (*p >= L'0' && *p <= L'9' && digits < 9) {
            v = v * 10 + static_cast<uint32_t>(*p - L'0');
            ++p;
            ++digits;
        }
        if (digits == 0 || (i > 0 && digits > 3))
            return NK_E_INVALIDARG;
        parts[i] = v;
    }
    Rate r = SmpteRate(fields->nType);
    // The frame must be below the nominal count: 29 passes at 30 frames a second, 30 does not.
    if (parts[0] > 100000 || parts[1] >= 60 || parts[2] >= 60 || parts[3] >= static_cast<uint32_t>(r.nominal))
        return NK_E_INVALIDARG;
    fields->nHours = static_cast<int32_t>(parts[0]);
    fields->nMinutes = static_cast<uint8_t>(parts[1]);
    fields->nSeconds = static_cast<uint8_t>(parts[2]);
    fields->nFrames = static_cast<uint16_t>(parts[3]);
    fields->bNegative = 0;
    if (end)
        *end = p;
    return NK_S_OK;
}

// The input is already a frame count, so only the numbering is applied and no time is converted.
// With NKSMPTE_DF2997, 1800 becomes 00:01:00;02.
NKAPI void NKCALL NKSMPTE_FrameCountToSMPTE(int64_t frames, tNKHMSF* fields)
{
    if (!fields)
        return;
    if (fields->nType == NKSMPTE_CLOCK)
        fields->nType = NKSMPTE_30;
    fields->bNegative = frames < 0;
    SplitFrames(Magnitude(frames), fields);
}

// Unlike Format, this neither subtracts the format's offset nor adds the base of 1. For a negative
// time all three fields are negated: minus 5 beats in four gives measure -1 and beat -1.
NKAPI void NKCALL NkNanoTimeToMeasures(int64_t time, const tTIMEFORMAT* format, tNKMEASURES* measures)
{
    if (!measures)
        return;
    Fmt f = Sanitize(format);
    Measures(Magnitude(time), f, measures);
    if (time < 0) {
        measures->nMeasure = -measures->nMeasure;
        measures->nBeat = -measures->nBeat;
        measures->nTick = -measures->nTick;
    }
}

NKAPI int32_t NKCALL NkTextToNanoTimeTokenEx(const wchar_t* text, const tTIMEFORMAT* format, int64_t reference,
                                             uint32_t flags, int64_t* time, const wchar_t** end)
{
    // Set before any check, so every failure reports that nothing was consumed.
    if (end)
        *end = text;
    if (!text || !time)
        return NK_E_INVALIDARG;
    Fmt f = Sanitize(format);
    const wchar_t* p = text;
    SkipBlanks(p);
    bool negative = false, signGiven = false;
    if (*p == L'-' || *p == L'+') {
        negative = *p == L'-';
        signGiven = true;
        ++p;
        SkipBlanks(p);
    }
    // Only an explicit sign makes the value relative. With NKTIME_RELATIVE, "+1.5" in seconds
    // moves a reference of 20000000 to 35000000, while "1.5" is still an absolute position.
    bool relative = signGiven && (flags & NKTIME_RELATIVE);
    // A relative step is a length, so it is read with measures counted from 0 and without the
    // format's offset.
    bool duration = relative || (flags & NKTIME_DURATION);
    uint64_t u = 0;
    if (!ParseMagnitude(p, f, duration, &u))
        return NK_E_INVALIDARG;
    int64_t value = Signed(u, negative);
    if (relative)
        value = SatAdd64(reference, value);
    else if (!duration)
        value = SatAdd64(value, f.offset);
    *time = value;
    if (end)
        *end = p;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkTextToNanoTimeToken(const wchar_t* text, const tTIMEFORMAT* format, int64_t* time,
                                           const wchar_t** end)
{
    // With no flags the text is always an absolute position, so a sign belongs to the value and
    // the reference of 0 is not used.
    return NkTextToNanoTimeTokenEx(text, format, 0, 0, time, end);
}
