// Reading numbers from text, with the user's separators.
#include "nknumber.h"
#include "nk_internal.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// An empty separator never matches; without this test the loop would run zero times and report a
// match everywhere. The comparison also stops safely at the end of p, because the terminator
// differs from a separator character.
bool At(const wchar_t* p, const wchar_t* sep)
{
    if (!sep[0])
        return false;
    for (size_t i = 0; sep[i]; ++i)
        if (p[i] != sep[i])
            return false;
    return true;
}

struct Number {
    bool found = false;
    bool negative = false;
    // Stays at ULLONG_MAX once the digits overflow it. text still receives every digit, so the
    // double keeps the real size of the number.
    unsigned long long magnitude = 0;  // integer part, saturated
    bool saturated = false;
    std::string text;                  // the number for strtod: digits, '.', exponent
    const wchar_t* end = nullptr;
};

// Skips blanks and one sign, gathers grouped digits, then for real input a fraction and an
// exponent. end moves off text only when a digit was found, so "  -x" hands back the very start,
// blanks and sign included.
Number Scan(const wchar_t* text, bool real)
{
    Number n;
    n.end = text;
    if (!text)
        return n;
    wchar_t decimal[5], thousand[5];
    NkInternal_GetNumberSeparators(decimal, thousand);
    // A plain dot is taken as the decimal mark beside the user's own, except where it groups
    // digits: with "." grouping and "," decimal, "1.234,5" becomes "1234.5".
    bool dotIsDecimal = wcscmp(thousand, L".") != 0;
    const wchar_t* p = text;
    while (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n')
        ++p;
    if (*p == L'+' || *p == L'-') {
        n.negative = *p == L'-';
        ++p;
    }
    if (n.negative)
        n.text.push_back('-');
    bool any = false;
    while (true) {
        if (IsDigit(*p)) {
            any = true;
            unsigned digit = static_cast<unsigned>(*p - L'0');
            // Tests before multiplying, since the product itself could wrap. A saturated magnitude
            // fails this test for every further digit and so stays put.
            if (n.magnitude > (ULLONG_MAX - digit) / 10) {
                n.saturated = true;
                n.magnitude = ULLONG_MAX;
            } else if (!n.saturated) {
                n.magnitude = n.magnitude * 10 + digit;
            }
            n.text.push_back(static_cast<char>(*p));
            ++p;
            continue;
        }
        // Digit grouping counts only between digits.
        size_t sepLen = wcslen(thousand);
        // The size of a group is not checked: with "," grouping "1,2" reads as 12, while "1, 2"
        // ends after the 1.
        if (any && sepLen && At(p, thousand) && IsDigit(p[sepLen])) {
            p += sepLen;
            continue;
        }
        break;
    }
    const wchar_t* afterInt = p;
    if (real) {
        size_t decLen = wcslen(decimal);
        size_t skip = 0;
        if (decLen && At(p, decimal))
            skip = decLen;
        else if (dotIsDecimal && *p == L'.')
            skip = 1;
        // "5." is accepted and its dot consumed, ".5" needs no leading digit, and a lone "." is no
        // number.
        if (skip && (any || IsDigit(p[skip]))) {
            const wchar_t* q = p + skip;
            std::string frac;
            while (IsDigit(*q))
                frac.push_back(static_cast<char>(*q++));
            if (any || !frac.empty()) {
                n.text.push_back('.');
                n.text += frac;
                any = true;
                p = q;
                afterInt = p;
            }
        }
        // An "e" belongs to the number only with a digit behind it, so "2em" ends after the 2.
        if (any && (*p == L'e' || *p == L'E')) {
            const wchar_t* q = p + 1;
            std::string exp = "e";
            if (*q == L'+' || *q == L'-')
                exp.push_back(static_cast<char>(*q++));
            if (IsDigit(*q)) {
                while (IsDigit(*q))
                    exp.push_back(static_cast<char>(*q++));
                n.text += exp;
                p = q;
                afterInt = p;
            }
        }
    }
    if (!any)
        return n;
    n.found = true;
    n.end = afterInt;
    return n;
}

// The negative side reaches one further: a magnitude of 2^63 gives LLONG_MIN exactly. Subtracting
// from unsigned zero avoids negating a signed value that has no positive counterpart.
int64_t ToInt64(const Number& n)
{
    if (n.negative)
        return n.magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1 ? LLONG_MIN
                                                                            : static_cast<int64_t>(0ull - n.magnitude);
    return n.magnitude > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<int64_t>(n.magnitude);
}

double ToDouble(const Number& n)
{
    double v = std::strtod(n.text.c_str(), nullptr);
    if (!std::isfinite(v))
        v = n.negative ? -HUGE_VAL : HUGE_VAL;
    return v;
}

template <typename T>
void SetEnd(const wchar_t** end, const T& value) { if (end) *end = value; }

}  // namespace

// A result of 0 is ambiguous on its own; nothing was read when *end comes back equal to text.
NKAPI int64_t NKCALL NkTextToLongLongToken(const wchar_t* text, const wchar_t** end)
{
    Number n = Scan(text, false);
    SetEnd(end, n.end);
    return n.found ? ToInt64(n) : 0;
}

// Narrows the 64-bit result by clamping, so "3000000000" gives 2147483647 instead of wrapping.
NKAPI int32_t NKCALL NkTextToLongToken(const wchar_t* text, const wchar_t** end)
{
    int64_t v = NkTextToLongLongToken(text, end);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Negative input gives 0, not a wrapped large value.
NKAPI uint32_t NKCALL NkTextToDWordToken(const wchar_t* text, const wchar_t** end)
{
    int64_t v = NkTextToLongLongToken(text, end);
    return v > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : v < 0 ? 0u : static_cast<uint32_t>(v);
}

NKAPI double NKCALL NkTextToDoubleToken(const wchar_t* text, const wchar_t** end)
{
    Number n = Scan(text, true);
    SetEnd(end, n.end);
    return n.found ? ToDouble(n) : 0.0;
}

// def is returned as it is, even outside the limits, when there is no number or the limits are
// reversed. A number outside them is moved to the nearer one.
NKAPI int32_t NKCALL NkTextToLongTokenEx(const wchar_t* text, int32_t def, int32_t lowest, int32_t highest,
                                         const wchar_t** end)
{
    Number n = Scan(text, false);
    SetEnd(end, n.end);
    if (!n.found)
        return def;
    int64_t v = ToInt64(n);
    if (lowest > highest)
        return def;
    return v < lowest ? lowest : v > highest ? highest : static_cast<int32_t>(v);
}

// Unlike the integer form, a number out of range gives def unless NKNUMBER_CLAMP is set; then
// "1e999" gives highest.
NKAPI double NKCALL NkTextToDoubleTokenEx(const wchar_t* text, double def, double lowest, double highest,
                                          const wchar_t** end, uint32_t flags)
{
    Number n = Scan(text, true);
    SetEnd(end, n.end);
    if (!n.found)
        return def;
    double v = ToDouble(n);
    if (v >= lowest && v <= highest)
        return v;
    // Written as a negated <= so that a NaN limit counts as no range too.
    if (!(flags & NKNUMBER_CLAMP) || !(lowest <= highest))
        return def;
    return v < lowest ? lowest : highest;
}
