// The kernel's formatted print: printf conversions on wide text, the "$" conversions for people,
// and the "$(Name)" tokens.
#include "nkprintf.h"
#include "nk_internal.h"
#include "result.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// Widths and precisions beyond these only burn time.
constexpr int kMaxWidth = 4096;
// Keeps the longest "%f" within the 512 characters of PutFloat: sign, 309 digits, point and 100
// decimals make 411.
constexpr int kMaxFloatPrecision = 100;

// ---------------------------------------------------------------------------------------------
// Output sink: writes what fits, counts everything.

struct Sink {
    wchar_t* buf;
    int cap;       // characters including the terminator; 0 measures only
    // Characters stored so far; stays below cap so that Finish has room for the terminator.
    int pos = 0;
    // Characters asked for, stored or not. With cap 5, "hello" leaves pos at 4 and total at 5.
    long long total = 0;

    void Put(wchar_t c)
    {
        if (buf && pos < cap - 1)
            buf[pos++] = c;
        ++total;
    }
    void Put(const wchar_t* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Put(s[i]);
    }
    void Repeat(wchar_t c, int n)
    {
        for (int i = 0; i < n; ++i)
            Put(c);
    }
    // Must follow the last Put, because nothing before it terminates the buffer. A sink that only
    // measures is left alone.
    void Finish()
    {
        if (buf && cap > 0)
            buf[pos] = 0;
    }
    int Written() const { return pos; }
    // The count is kept in 64 bits and limited here, so an enormous text answers INT_MAX and not a
    // negative number.
    int Total() const { return total > INT_MAX ? INT_MAX : static_cast<int>(total); }
};

// ---------------------------------------------------------------------------------------------
// Separators of the "$" conversions.

struct Separators {
    // Room for four characters and the terminator, the limit ReadSeparator enforces. The initial
    // values serve the invariant locale as they stand.
    wchar_t decimal[5] = L".";
    wchar_t thousand[5] = L",";
    wchar_t list[5] = L",";
    wchar_t time[5] = L":";
};

// Guards g_Sep and g_SepLoaded together, so a reader never sees the flag set with half-written
// separators.
SRWLOCK g_SepLock = SRWLOCK_INIT;
Separators g_Sep;
bool g_SepLoaded = false;

void ReadSeparator(LCID locale, LCTYPE type, wchar_t* out, const wchar_t* fallback)
{
    wchar_t text[16] = {};
    // The count includes the terminator: 0 is a failure, 1 an empty text, and 5 the longest that
    // fits the output array.
    int n = GetLocaleInfoW(locale, type, text, 16);
    // A separator longer than four characters is not a separator we can show; keep the fallback.
    if (n <= 1 || n > 5)
        wcscpy(out, fallback);
    else
        wcscpy(out, text);
}

Separators LoadSeparators(LCID locale)
{
    Separators s;
    if (locale == LOCALE_INVARIANT)
        return s;
    ReadSeparator(locale, LOCALE_SDECIMAL, s.decimal, L".");
    ReadSeparator(locale, LOCALE_STHOUSAND, s.thousand, L",");
    ReadSeparator(locale, LOCALE_SLIST, s.list, L",");
    ReadSeparator(locale, LOCALE_STIME, s.time, L":");
    return s;
}

// Answers a copy, so callers use the separators without holding the lock. The first call loads the
// user's locale outside the lock; later calls need only the shared lock.
Separators CurrentSeparators()
{
    AcquireSRWLockShared(&g_SepLock);
    bool loaded = g_SepLoaded;
    Separators s = g_Sep;
    ReleaseSRWLockShared(&g_SepLock);
    if (loaded)
        return s;
    s = LoadSeparators(LOCALE_USER_DEFAULT);
    AcquireSRWLockExclusive(&g_SepLock);
    // Another thread may have loaded them, or NkPrintF_SetLocale chosen others, since the shared
    // lock was released. What is already there wins, and s is read again to match it.
    if (!g_SepLoaded) {
        g_Sep = s;
        g_SepLoaded = true;
    }
    s = g_Sep;
    ReleaseSRWLockExclusive(&g_SepLock);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Tokens.

struct Token {
    // Keeps the spelling of the first addition; lookups ignore case.
    std::wstring name;
    std::wstring text;
};

// Guards the pointer, the list and the texts in it.
SRWLOCK g_TokenLock = SRWLOCK_INIT;
std::vector<Token>* g_Tokens = nullptr;  // created on first use, never freed (lives as long as the DLL)

// a need not be terminated: it can point into a format, with an as its length.
bool SameName(const wchar_t* a, size_t an, const std::wstring& b)
{
    if (an != b.size())
        return false;
    for (size_t i = 0; i < an; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// Writes the token's text; false when there is no such token.
bool PutToken(Sink& out, const wchar_t* name, size_t n)
{
    bool found = false;
    AcquireSRWLockShared(&g_TokenLock);
    if (g_Tokens) {
        for (const Token& t : *g_Tokens) {
            if (SameName(name, n, t.name)) {
                // Copied with the shared lock still held, since NkPrintF_AddToken could replace or
                // erase the text once it is released.
                out.Put(t.text.data(), t.text.size());
                found = true;
                break;
            }
        }
    }
    ReleaseSRWLockShared(&g_TokenLock);
    return found;
}

// name points after "$(": writes the text of a known token "Name)" and answers the position after the
// ")", or null (nothing written) when no known token stands there.
const wchar_t* PutTokenAt(Sink& out, const wchar_t* name)
{
    const wchar_t* end = name;
    // Stops at "(" as well, so in "$(a $(Name)" the first "$(" is no token and the second is still
    // found. The length limit agrees with the longest name NkPrintF_AddToken accepts and bounds
    // the search when no ")" follows.
    while (*end && *end != L')' && *end != L'(' && end - name < 256)
        ++end;
    if (*end == L')' && end > name && PutToken(out, name, static_cast<size_t>(end - name)))
        return end + 1;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// One conversion: flags, width, precision and size.

enum class Size { Default, Char, Short, Long, LongLong, LongDouble, Ptr };

struct Conv {
    bool dollar = false;
    bool minus = false, plus = false, space = false, zero = false, hash = false;
    int width = 0;
    // -1 means not given, which differs from 0: a zero precision prints no digits for the value 0
    // and no characters of a text.
    int precision = -1;
    Size size = Size::Default;
    bool narrow = false;  // h: narrow text
    bool wide = false;    // l or w: wide text
};

// Limits only upwards; callers deal with negative values first.
int ClampWidth(long long w) { return w > kMaxWidth ? kMaxWidth : static_cast<int>(w); }

// A width or precision written as digits, clamped; p is left after the digits.
int ReadCount(const wchar_t*& p)
{
    // Digits past the limit are consumed but no longer added, so a long run cannot overflow.
    // Without digits the result is 0, which makes "%.f" the same as "%.0f".
    long long n = 0;
    while (*p >= L'0' && *p <= L'9') {
        if (n < kMaxWidth)
            n = n * 10 + (*p - L'0');
        ++p;
    }
    return ClampWidth(n);
}

// Emits body with the sign/prefix and padding of the conversion. zeroPad: zeros go between the
// prefix and the body.
void PutPadded(Sink& out, const Conv& conv, const std::wstring& prefix, const std::wstring& body, bool zeroPad)
{
    int len = static_cast<int>(prefix.size() + body.size());
    int pad = conv.width > len ? conv.width - len : 0;
    // Left alignment is tested first and so beats zero padding. For prefix "-", body "42" and
    // width 6 the three branches give "-42   ", "-00042" and "   -42".
    if (conv.minus) {
        out.Put(prefix.data(), prefix.size());
        out.Put(body.data(), body.size());
        out.Repeat(L' ', pad);
    } else if (zeroPad) {
        out.Put(prefix.data(), prefix.size());
        out.Repeat(L'0', pad);
        out.Put(body.data(), body.size());
    } else {
        out.Repeat(L' ', pad);
        out.Put(prefix.data(), prefix.size());
        out.Put(body.data(), body.size());
    }
}

// Collects digits from the lowest up and then reverses them. The loop runs at least once, so 0
// gives "0"; a 64-bit value needs at most 22 digits, in octal.
std::wstring Digits(unsigned long long v, unsigned base, bool upper)
{
    const wchar_t* set = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    wchar_t tmp[72];
    int n = 0;
    do {
        tmp[n++] = set[v % base];
        v /= base;
    } while (v);
    std::wstring s;
    s.reserve(n);
    while (n)
        s.push_back(tmp[--n]);
    return s;
}

std::wstring Group(const std::wstring& digits, const wchar_t* sep)
{
    if (digits.size() <= 3 || !sep[0])
        return digits;
    std::wstring s;
    // The first group takes what is left over from threes: "1234567" has 7 digits, so it starts
    // with "1" and goes on to "1,234,567". A multiple of three starts with a full group, otherwise
    // the text would begin with a separator.
    size_t first = digits.size() % 3;
    if (first == 0)
        first = 3;
    s.append(digits, 0, first);
    for (size_t i = first; i < digits.size(); i += 3) {
        s.append(sep);
        s.append(digits, i, 3);
    }
    return s;
}

// Takes the next argument with the type it was passed as. Char and short arrive promoted to int
// and are cut back here, so 255 read as a signed char is -1. The list is passed by reference so
// that the caller's position moves on.
long long ReadSigned(va_list& ap, Size size)
{
    switch (size) {
    case Size::Char: return static_cast<signed char>(va_arg(ap, int));
    case Size::Short: return static_cast<short>(va_arg(ap, int));
    case Size::LongLong:
    case Size::LongDouble: return va_arg(ap, long long);
    case Size::Ptr: return static_cast<long long>(va_arg(ap, intptr_t));
    default: return va_arg(ap, int);
    }
}

// The unsigned twin of ReadSigned. Both must take the same width for a given size, or the
// arguments that follow would be read from the wrong place.
unsigned long long ReadUnsigned(va_list& ap, Size size)
{
    switch (size) {
    case Size::Char: return static_cast<unsigned char>(va_arg(ap, unsigned));
    case Size::Short: return static_cast<unsigned short>(va_arg(ap, unsigned));
    case Size::LongLong:
    case Size::LongDouble: return va_arg(ap, unsigned long long);
    case Size::Ptr: return static_cast<unsigned long long>(va_arg(ap, uintptr_t));
    default: return va_arg(ap, unsigned);
    }
}

// Builds the digits first, then precision zeros, the octal mark, grouping and prefix, and leaves
// the width to PutPadded. The order matters: grouping sees the zeros added by the precision, so
// "$.5d" of 42 gives "00,042".
void PutInteger(Sink& out, const Conv& conv, wchar_t type, va_list& ap, const Separators& sep)
{
    bool isSigned = type == L'd' || type == L'i';
    unsigned long long mag;
    bool negative = false;
    if (isSigned) {
        long long v = ReadSigned(ap, conv.size);
        negative = v < 0;
        // Negated as unsigned, because the lowest 64-bit value has no positive signed counterpart.
        mag = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    } else {
        mag = ReadUnsigned(ap, conv.size);
    }
    unsigned base = (type == L'x' || type == L'X') ? 16 : type == L'o' ? 8 : 10;
    std::wstring body;
    // Value 0 with precision 0 has no digits at all, as in standard printf; sign and width still
    // apply.
    if (!(conv.precision == 0 && mag == 0))
        body = Digits(mag, base, type == L'X');
    if (conv.precision > static_cast<int>(body.size()))
        body.insert(0, static_cast<size_t>(ClampWidth(conv.precision)) - body.size(), L'0');
    // The octal mark is a leading zero, added only when the precision has not already put one
    // there.
    if (type == L'o' && conv.hash && (body.empty() || body[0] != L'0'))
        body.insert(0, 1, L'0');
    if (conv.dollar && base == 10)
        body = Group(body, sep.thousand);
    std::wstring prefix;
    if (negative)
        prefix = L"-";
    else if (isSigned && conv.plus)
        prefix = L"+";
    else if (isSigned && conv.space)
        prefix = L" ";
    // A zero value gets no "0x", as in standard printf.
    if (conv.hash && mag != 0 && base == 16)
        prefix += type == L'X' ? L"0X" : L"0x";
    // A given precision already fixes the number of digits, so the zero flag is then ignored and
    // spaces fill the width.
    PutPadded(out, conv, prefix, body, conv.zero && !conv.minus && conv.precision < 0);
}

// "$.Nz": an integer shown with N decimals.
void PutScaled(Sink& out, const Conv& conv, va_list& ap, const Separators& sep)
{
    // For "$.2z" and 1234567 the scale is 100: the quotient 12345 becomes "12,345", the remainder
    // 67 follows the decimal separator, and the result is "12,345.67" with the default separators.
    long long v = ReadSigned(ap, conv.size);
    bool negative = v < 0;
    unsigned long long mag = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // Ten to the 18th fits in 64 bits, while one more decimal would already pass the signed range.
    // No precision means no decimals.
    int decimals = conv.precision < 0 ? 0 : conv.precision > 18 ? 18 : conv.precision;
    unsigned long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    std::wstring body = Group(Digits(mag / scale, 10, false), sep.thousand);
    if (decimals > 0) {
        std::wstring frac = Digits(mag % scale, 10, false);
        body += sep.decimal;
        // Restores the zeros Digits drops: 1205 with two decimals leaves remainder 5, which must
        // show as "05".
        body.append(static_cast<size_t>(decimals) - frac.size(), L'0');
        body += frac;
    }
    // The sign comes from the original value and not from the quotient, so -5 with two decimals
    // still shows as "-0.05".
    std::wstring prefix = negative ? L"-" : conv.plus ? L"+" : conv.space ? L" " : L"";
    PutPadded(out, conv, prefix, body, conv.zero && !conv.minus);
}

// Lets snprintf make the digits from a rebuilt narrow format. Width, alignment and zero flag are
// left out of that format, because PutPadded applies them after the decimal separator is replaced.
void PutFloat(Sink& out, const Conv& conv, wchar_t type, va_list& ap, const Separators& sep)
{
    double v = conv.size == Size::LongDouble ? static_cast<double>(va_arg(ap, long double)) : va_arg(ap, double);
    char fmt[16];
    int k = 0;
    fmt[k++] = '%';
    if (conv.plus)
        fmt[k++] = '+';
    else if (conv.space)
        fmt[k++] = ' ';
    if (conv.hash)
        fmt[k++] = '#';
    fmt[k++] = '.';
    fmt[k++] = '*';
    fmt[k++] = static_cast<char>(type);
    fmt[k] = 0;
    int precision = conv.precision < 0 ? 6 : conv.precision > kMaxFloatPrecision ? kMaxFloatPrecision : conv.precision;
    // Thirteen hexadecimal digits hold the 52 fraction bits of a double, so the default shows the
    // value exactly.
    if ((type == L'a' || type == L'A') && conv.precision < 0)
        precision = 13;
    char text[512];
    int n = std::snprintf(text, sizeof text, fmt, precision, v);
    if (n < 0)
        n = 0;
    // snprintf answers the length it wanted, which may exceed the buffer; only what was stored may
    // be copied.
    if (n >= static_cast<int>(sizeof text))
        n = sizeof text - 1;
    std::wstring all;
    all.reserve(n);
    for (int i = 0; i < n; ++i)
        all.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
    // Sign (and the hexadecimal mark) go before zero padding.
    size_t split = 0;
    if (!all.empty() && (all[0] == L'-' || all[0] == L'+' || all[0] == L' '))
        split = 1;
    // The mark "0x" is two characters: for "-0x1.8p+1" the split is 3, so zeros go in after "-0x".
    if ((type == L'a' || type == L'A') && all.size() >= split + 2 && all[split] == L'0')
        split += 2;
    std::wstring prefix = all.substr(0, split);
    std::wstring body = all.substr(split);
    // False for NaN, which differs from itself, and for infinity, where v - v is NaN. Such texts
    // get neither zero padding nor a replaced separator.
    bool finite = v == v && v - v == 0.0;
    if (conv.dollar && finite) {
        size_t dot = body.find(L'.');
        if (dot != std::wstring::npos)
            body.replace(dot, 1, sep.decimal);
    }
    PutPadded(out, conv, prefix, body, conv.zero && !conv.minus && finite);
}

// Converts n bytes of the system's ANSI code page: one call measures, the next fills. The length
// is explicit, so s needs no terminator and none is counted. A failed conversion gives an empty
// text.
std::wstring Widen(const char* s, int n)
{
    if (n <= 0)
        return {};
    int wn = MultiByteToWideChar(CP_ACP, 0, s, n, nullptr, 0);
    std::wstring w(static_cast<size_t>(wn > 0 ? wn : 0), L'\0');
    if (wn > 0)
        MultiByteToWideChar(CP_ACP, 0, s, n, w.data(), wn);
    return w;
}

// Here precision is the largest number of characters, applied before the width: "%5.2s" of "abc"
// gives three spaces and "ab". The zero flag has no effect on text.
void PutText(Sink& out, const Conv& conv, const wchar_t* s, size_t n)
{
    if (conv.precision >= 0 && n > static_cast<size_t>(conv.precision))
        n = static_cast<size_t>(conv.precision);
    int pad = conv.width > static_cast<int>(n) ? conv.width - static_cast<int>(n) : 0;
    if (!conv.minus)
        out.Repeat(L' ', pad);
    out.Put(s, n);
    if (conv.minus)
        out.Repeat(L' ', pad);
}

void PutString(Sink& out, const Conv& conv, bool narrow, va_list& ap)
{
    if (narrow) {
        const char* s = va_arg(ap, const char*);
        if (!s) {
            PutText(out, conv, L"(null)", 6);
            return;
        }
        size_t n = std::strlen(s);
        if (conv.precision >= 0 && n > static_cast<size_t>(conv.precision))
            n = static_cast<size_t>(conv.precision);
        std::wstring w = Widen(s, static_cast<int>(n));
        PutText(out, conv, w.data(), w.size());
    } else {
        const wchar_t* s = va_arg(ap, const wchar_t*);
        if (!s) {
            PutText(out, conv, L"(null)", 6);
            return;
        }
        size_t n = 0;
        // Bounded by the precision so that an unterminated text with a precision is not overrun.
        size_t limit = conv.precision >= 0 ? static_cast<size_t>(conv.precision) : SIZE_MAX;
        while (n < limit && s[n])
            ++n;
        PutText(out, conv, s, n);
    }
}

void PutChar(Sink& out, const Conv& conv, bool narrow, va_list& ap)
{
    int c = va_arg(ap, int);
    wchar_t w;
    if (narrow) {
        char ch = static_cast<char>(c);
        std::wstring s = Widen(&ch, 1);
        // An empty conversion prints "?", so the character still takes one place.
        w = s.empty() ? L'?' : s[0];
    } else {
        w = static_cast<wchar_t>(c);
    }
    Conv s = conv;
    // Precision has no meaning for one character; left in place, "%.0c" would print nothing.
    s.precision = -1;
    PutText(out, s, &w, 1);
}

// Copies plain text and parses each conversion in the order flags, width, precision, size, type.
// Arguments are taken in that same order, so a "*" width is read before a "*" precision and both
// before the value. The helpers share ap by reference and each continues where the last one
// stopped.
void Format(Sink& out, const wchar_t* format, va_list ap)
{
    if (!format) {
        out.Finish();
        return;
    }
    Separators sep;
    bool sepRead = false;
    // Fetches the separators at the first need and keeps them for the rest of the call. Plain text
    // thus takes no lock, and a locale change halfway cannot mix separators within one result.
    auto Seps = [&]() -> const Separators& {
        if (!sepRead) {
            sep = CurrentSeparators();
            sepRead = true;
        }
        return sep;
    };

    const wchar_t* p = format;
    while (*p) {
        wchar_t c = *p;
        if (c != L'%' && c != L'$') {
            out.Put(c);
            ++p;
            continue;
        }
        // Remembered so that an unknown or unfinished conversion can be copied out as it was
        // written.
        const wchar_t* start = p++;
        if (*p == c) {  // "%%" and "$$"
            out.Put(c);
            ++p;
            continue;
        }
        Conv conv;
        conv.dollar = c == L'$';
        if (conv.dollar) {
            if (*p == L',') {
                out.Put(Seps().list, wcslen(Seps().list));
                ++p;
                continue;
            }
            if (*p == L':') {
                out.Put(Seps().time, wcslen(Seps().time));
                ++p;
                continue;
            }
            if (*p == L'(') {
                if (const wchar_t* after = PutTokenAt(out, p + 1)) {
                    p = after;
                    continue;
                }
                // Not a token we know: copy "$(" and go on with the text after it.
                out.Put(L'$');
                continue;
            }
        }
        // Flags.
        for (;; ++p) {
            if (*p == L'-') conv.minus = true;
            else if (*p == L'+') conv.plus = true;
            else if (*p == L' ') conv.space = true;
            else if (*p == L'0') conv.zero = true;
            else if (*p == L'#') conv.hash = true;
            else break;
        }
        // Width.
        if (*p == L'*') {
            int w = va_arg(ap, int);
            if (w < 0) {
                conv.minus = true;
                // INT_MIN cannot be negated in an int; INT_MAX is clamped to the same width
                // anyway.
                w = w == INT_MIN ? INT_MAX : -w;
            }
            conv.width = ClampWidth(w);
            ++p;
        } else {
            // Zeros in front were already taken as the flag: "%08d" arrives here at the 8.
            conv.width = ReadCount(p);
        }
        // Precision.
        if (*p == L'.') {
            ++p;
            if (*p == L'*') {
                int pr = va_arg(ap, int);
                // A negative precision argument counts as none given, as in standard printf.
                conv.precision = pr < 0 ? -1 : ClampWidth(pr);
                ++p;
            } else {
                conv.precision = ReadCount(p);
            }
        }
        // Size.
        for (bool more = true; more;) {
            switch (*p) {
            case L'h':
                // A second h turns Short into Char. The narrow mark is kept apart from the size
                // because only text and character conversions look at it.
                conv.size = conv.size == Size::Short ? Size::Char : Size::Short;
                conv.narrow = true;
                ++p;
                break;
            case L'l':
                conv.size = conv.size == Size::Long ? Size::LongLong : Size::Long;  // long is 32-bit here
                conv.wide = true;
                ++p;
                break;
            case L'w':
                conv.wide = true;
                ++p;
                break;
            case L'L':
                conv.size = Size::LongDouble;
                ++p;
                break;
            case L'j':
                conv.size = Size::LongLong;
                ++p;
                break;
            case L't':
                conv.size = Size::Ptr;
                ++p;
                break;
            case L'F':
            case L'N':
                ++p;  // far and near pointers of old: nothing to do
                break;
            case L'I':
                if (p[1] == L'6' && p[2] == L'4') {
                    conv.size = Size::LongLong;
                    p += 3;
                } else if (p[1] == L'3' && p[2] == L'2') {
                    conv.size = Size::Default;
                    p += 3;
                } else {
                    conv.size = Size::Ptr;
                    ++p;
                }
                break;
            case L'z':
                // A size only before an integer type; otherwise it is the "$z" conversion.
                if (p[1] && wcschr(L"diouxX", p[1])) {
                    conv.size = Size::Ptr;
                    ++p;
                } else {
                    more = false;
                }
                break;
            default:
                more = false;
            }
        }
        // Must wait until the size loop is over, since a second l is recognised by the first
        // having left Long. From here on long is read like int.
        if (conv.size == Size::Long)
            conv.size = Size::Default;
        wchar_t type = *p;
        if (!type) {
            // The format ended inside a conversion: what was written of it is copied and no value
            // is taken.
            out.Put(start, static_cast<size_t>(p - start));
            break;
        }
        ++p;
        switch (type) {
        case L'd': case L'i': case L'u': case L'x': case L'X': case L'o':
            PutInteger(out, conv, type, ap, Seps());
            break;
        case L'z':
            if (conv.dollar) {
                PutScaled(out, conv, ap, Seps());
            } else {
                out.Put(start, static_cast<size_t>(p - start));
            }
            break;
        case L'e': case L'E': case L'f': case L'g': case L'G': case L'a': case L'A':
            PutFloat(out, conv, type, ap, Seps());
            break;
        case L's':
            // Text is wide unless h asks for narrow, and l or w beats h. The capital forms below
            // start from narrow, and there only l or w makes them wide.
            PutString(out, conv, conv.narrow && !conv.wide, ap);
            break;
        case L'S':
            PutString(out, conv, !conv.wide, ap);
            break;
        case L'c':
            PutChar(out, conv, conv.narrow && !conv.wide, ap);
            break;
        case L'C':
            PutChar(out, conv, !conv.wide, ap);
            break;
        case L'p': {
            Conv pc = conv;
            // Two digits for each byte, so a pointer prints with leading zeros to 8 or 16 digits,
            // in capitals and without a prefix. Clearing dollar keeps the copy free of the "$"
            // behaviour.
            pc.precision = static_cast<int>(sizeof(void*) * 2);
            pc.size = Size::Ptr;
            pc.hash = false;
            pc.dollar = false;
            PutInteger(out, pc, L'X', ap, Seps());
            break;
        }
        case L'n':
            (void)va_arg(ap, void*);  // never writes through a caller's pointer
            break;
        default:
            // Copied as written; no value is taken for it, so the arguments stay in step only if
            // the caller passed none.
            out.Put(start, static_cast<size_t>(p - start));
            break;
        }
    }
    out.Finish();
}

}  // namespace

// Answers the characters stored, without the terminator. A text that does not fit is cut and the
// stored count returned, so cutting shows only by comparing with NkVPrintFLength.
NKAPI int NKCALL NkVPrintFN(wchar_t* buffer, int capacity, const wchar_t* format, va_list args)
{
    if (!buffer || capacity <= 0)
        return 0;
    Sink out{buffer, capacity};
    va_list ap;
    // Formatting works on a copy, so the caller can still use args, for example to measure first
    // and print afterwards.
    va_copy(ap, args);
    Format(out, format, ap);
    va_end(ap);
    return out.Written();
}

NKAPI int NKCALL NkPrintFN(wchar_t* buffer, int capacity, const wchar_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = NkVPrintFN(buffer, capacity, format, ap);
    va_end(ap);
    return n;
}

// No capacity is passed, so the buffer must have room for NKPRINTF_MAXCHARS characters.
NKAPI int NKCALL NkVPrintF(wchar_t* buffer, const wchar_t* format, va_list args)
{
    return NkVPrintFN(buffer, NKPRINTF_MAXCHARS, format, args);
}

NKAPI int NKCALL NkPrintF(wchar_t* buffer, const wchar_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = NkVPrintFN(buffer, NKPRINTF_MAXCHARS, format, ap);
    va_end(ap);
    return n;
}

// Runs the same formatting into a sink without a buffer, so tokens and separators count as they
// would print. The terminator is not included: a buffer needs one character more.
NKAPI int NKCALL NkVPrintFLength(const wchar_t* format, va_list args)
{
    Sink out{nullptr, 0};
    va_list ap;
    va_copy(ap, args);
    Format(out, format, ap);
    va_end(ap);
    return out.Total();
}

// Adds a token, replaces the text of one with the same name in any case, or removes it when the
// text is null or empty. Removing an unknown name also succeeds.
NKAPI int32_t NKCALL NkPrintF_AddToken(const wchar_t* name, const wchar_t* text)
{
    if (!name || !name[0])
        return NK_E_INVALIDARG;
    size_t n = wcslen(name);
    // PutTokenAt ends a name at either parenthesis and gives up on longer ones, so such a token
    // could never be found in a format.
    if (n > 255 || wcschr(name, L')') || wcschr(name, L'('))
        return NK_E_INVALIDARG;
    bool remove = !text || !text[0];
    NKRESULT hr = NK_S_OK;
    AcquireSRWLockExclusive(&g_TokenLock);
    // A failed allocation must not leave past the release below, or the next user of the tokens
    // would wait forever; it becomes an error code instead.
    try {
        if (!g_Tokens)
            g_Tokens = new std::vector<Token>();
        auto it = g_Tokens->begin();
        for (; it != g_Tokens->end(); ++it)
            if (SameName(name, n, it->name))
                break;
        if (remove) {
            if (it != g_Tokens->end())
                g_Tokens->erase(it);
        } else if (it != g_Tokens->end()) {
            it->text = text;
        } else {
            g_Tokens->push_back(Token{name, text});
        }
    } catch (...) {
        hr = NK_E_OUTOFMEMORY;
    }
    ReleaseSRWLockExclusive(&g_TokenLock);
    return hr;
}

// Answers -1 for an unknown name, otherwise the characters stored. With a null buffer a known
// token answers 0, so this tests for existence but does not measure.
NKAPI int NKCALL NkPrintF_GetToken(const wchar_t* name, wchar_t* buffer, int capacity)
{
    if (!name)
        return -1;
    Sink out{buffer, capacity};
    bool found = PutToken(out, name, wcslen(name));
    out.Finish();
    return found ? out.Written() : -1;
}

// Empties the list but keeps the list object, so g_Tokens stays valid for later additions.
NKAPI void NKCALL NkPrintF_ClearTokens(void)
{
    AcquireSRWLockExclusive(&g_TokenLock);
    if (g_Tokens)
        g_Tokens->clear();
    ReleaseSRWLockExclusive(&g_TokenLock);
}

// The array references fix the size at five, the same as in Separators, so the copies always fit.
void NkInternal_GetNumberSeparators(wchar_t (&decimal)[5], wchar_t (&thousand)[5])
{
    Separators s = CurrentSeparators();
    wcscpy(decimal, s.decimal);
    wcscpy(thousand, s.thousand);
}

// Expands tokens only: "%", "$$" and unknown names are copied as they stand. A token's text goes
// straight to the output, so tokens inside it are not expanded again. A null text gives an empty
// result.
NKAPI int NKCALL NkPrintF_ExpandTokens(wchar_t* buffer, int capacity, const wchar_t* text)
{
    if (!buffer || capacity <= 0)
        return 0;
    Sink out{buffer, capacity};
    for (const wchar_t* p = text; p && *p;) {
        if (p[0] == L'$' && p[1] == L'(') {
            if (const wchar_t* after = PutTokenAt(out, p + 2)) {
                p = after;
                continue;
            }
        }
        out.Put(*p++);
    }
    out.Finish();
    return out.Written();
}

// Reads the locale before taking the lock, so printing threads wait only for the copy. Zero
// selects the user's locale. The choice holds until the next call, as CurrentSeparators loads only
// when nothing is set.
NKAPI void NKCALL NkPrintF_SetLocale(LCID locale)
{
    Separators s = LoadSeparators(locale ? locale : LOCALE_USER_DEFAULT);
    AcquireSRWLockExclusive(&g_SepLock);
    g_Sep = s;
    g_SepLoaded = true;
    ReleaseSRWLockExclusive(&g_SepLock);
}

// Formats into a stack buffer, so a longer text is cut to NKPRINTF_MAXCHARS - 1 characters before
// it reaches the window.
NKAPI BOOL NKCALL NkSetWindowText(HWND window, const wchar_t* format, ...)
{
    wchar_t text[NKPRINTF_MAXCHARS];
    va_list ap;
    va_start(ap, format);
    NkVPrintFN(text, NKPRINTF_MAXCHARS, format, ap);
    va_end(ap);
    return SetWindowTextW(window, text);
}

// Takes a format, not plain text: a "%" or "$" meant literally must be doubled or passed as an
// argument.
NKAPI BOOL NKCALL NkSetDlgItemText(HWND dialog, int id, const wchar_t* format, ...)
{
    wchar_t text[NKPRINTF_MAXCHARS];
    va_list ap;
    va_start(ap, format);
    NkVPrintFN(text, NKPRINTF_MAXCHARS, format, ap);
    va_end(ap);
    return SetDlgItemTextW(dialog, id, text);
}
