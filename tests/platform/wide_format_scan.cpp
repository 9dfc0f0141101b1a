/*
 * Finds calls of known wide printf functions in C and C++ source text and reports conversions
 * whose width does not match what they are given. The tree scan hands each file's text to the text
 * scan, which blanks the comments, looks for the listed names followed by a parenthesis, splits
 * the arguments and passes them to the check. The check reads the format, numbers the values its
 * conversions take and compares them with the arguments. It all works on text without types, so a
 * value's width is judged only where it is written as a literal. Nothing is kept between calls;
 * the faults are gathered in vectors passed along.
 */
#include "wide_format_scan.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The family decides more than the default width: a "$" starts a conversion only for KERNEL, and a
// format that is not a literal is a fault only for C99.
enum eFAMILY {
    C99,      // "%s" and "%c" read narrow text; "%ls" wide
    KERNEL,   // "%s" and "%c" read wide text; "%hs" and "%S" narrow
};

// Counting starts at 0 and the values follow the format directly: in swprintf(b, n, L"%ls", s) the
// format is argument 2 and the first value argument 3.
struct tFORMATTER {
    const char* name;
    eFAMILY family;
    int formatArg;   // the index of the format among the arguments
    bool vaList;     // the values come as one va_list
};

// Names are compared whole and with case. A function listed here is checked with nothing more to
// add, provided its format position is right; a wrong one would judge some other argument as the
// format.
constexpr tFORMATTER kFormatters[] = {
    {"swprintf", C99, 2, false},
    {"snwprintf", C99, 2, false},
    {"vswprintf", C99, 2, true},
    {"fwprintf", C99, 1, false},
    {"vfwprintf", C99, 1, true},
    {"wprintf", C99, 0, false},
    {"vwprintf", C99, 0, true},
    {"_snwprintf", KERNEL, 2, false},
    {"_vsnwprintf", KERNEL, 2, true},
    {"wsprintfW", KERNEL, 1, false},
    {"wvsprintfW", KERNEL, 1, true},
    {"NkPrintF", KERNEL, 1, false},
    {"NkPrintFN", KERNEL, 2, false},
    {"NkVPrintF", KERNEL, 1, true},
    {"NkVPrintFN", KERNEL, 2, true},
    {"NkVPrintFLength", KERNEL, 0, true},
    {"NkMsgBox", KERNEL, 2, false},
    {"NkSetWindowText", KERNEL, 1, false},
    {"NkSetDlgItemText", KERNEL, 2, false},
    {"NkErrorHandler_DetailsAddString", KERNEL, 1, false},
    {"CNkString_Format", KERNEL, 2, false},
    {"Media_FormatText", KERNEL, 2, false},
    {"Frame_PrintF", KERNEL, 2, false},
    {"Frame_VPrintF", KERNEL, 2, true},
};

bool IsIdent(char c)
{
    // The cast matters because isalnum is undefined for negative values, which bytes beyond ASCII
    // give where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The text with comments blanked (line breaks kept), string and character literals left alone.
std::string WithoutComments(const std::string& s)
{
    // Same length as the input, so positions and line breaks stay where they were and line numbers
    // can be counted on the result. Blanks also keep apart two words that had just a comment
    // between them.
    std::string out = s;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            // A raw string keeps everything up to its closing delimiter.
            if (c == '"' && i > 0 && s[i - 1] == 'R') {
                // For R"x(...)x" the delimiter is the x between the quote and the parenthesis, so
                // the literal ends at )x" and quotes inside it mean nothing. With no such end, the
                // rest of the text belongs to it.
                const size_t open = s.find('(', i);
                if (open != std::string::npos) {
                    const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
                    const size_t end = s.find(close, open);
                    i = end == std::string::npos ? s.size() : end + close.size();
                    continue;
                }
            }
            ++i;
            // A line break also ends the literal, so a stray apostrophe costs one line and not the
            // rest of the file. A backslash takes the next character with it, be it a quote or a
            // line break.
            while (i < s.size() && s[i] != c && s[i] != '\n') {
                if (s[i] == '\\')
                    ++i;
                ++i;
            }
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n')
                out[i++] = ' ';
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            while (i < s.size() && !(s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/')) {
                if (s[i] != '\n')
                    out[i] = ' ';
                ++i;
            }
            // A comment that is still open at the end of the text has no closing pair to blank.
            if (i < s.size())
                out[i] = out[i + 1] = ' ';
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Skips a literal starting at i (its quote); the index after it.
size_t SkipLiteral(const std::string& s, size_t i)
{
    // The index must be that of the quote itself, not of an L before it. For "a\"b" at 0 the
    // result is 6. If the text ends first, the result lies beyond its size, so callers compare
    // with < before they read.
    const char q = s[i++];
    while (i < s.size() && s[i] != q) {
        if (s[i] == '\\')
            ++i;
        ++i;
    }
    return i + 1;
}

// The arguments of the call whose "(" is at open, split at the commas of its own level; false when
// the text ends first.
bool SplitArguments(const std::string& s, size_t open, std::vector<std::string>* args)
{
    // The opening parenthesis raises the depth to 1 and is not copied; commas split at that depth
    // alone. So (a, g(b, c)) gives "a" and "g(b, c)".
    int depth = 0;
    std::string current;
    for (size_t i = open; i < s.size();) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            // Literals are copied whole, since a comma or bracket in L"(%d, %d)" must not split or
            // nest anything.
            const size_t end = SkipLiteral(s, i);
            current += s.substr(i, end - i);
            i = end;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            if (depth++ > 0)
                current += c;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) {
                // An empty pair of parentheses gives no arguments, but an empty piece after a
                // comma still counts as one.
                if (!Trim(current).empty() || !args->empty())
                    args->push_back(Trim(current));
                return true;
            }
            current += c;
        } else if (c == ',' && depth == 1) {
            args->push_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
        ++i;
    }
    return false;
}

enum eLITERAL { NOT_LITERAL, NARROW_LITERAL, WIDE_LITERAL };

// What an argument is when it is one literal (or literals written side by side): its kind and text.
eLITERAL LiteralOf(const std::string& arg, std::string* text, char quote)
{
    // The quote tells whether strings or characters are meant; the other kind comes back as
    // NOT_LITERAL. Anything between or after the pieces, such as a macro name, does so too, and
    // the text may then hold a part, so callers go by the kind.
    std::string a = Trim(arg);
    while (a.size() >= 2 && a.front() == '(' && a.back() == ')')
        a = Trim(a.substr(1, a.size() - 2));
    eLITERAL kind = NOT_LITERAL;
    size_t i = 0;
    text->clear();
    while (i < a.size()) {
        while (i < a.size() && std::isspace(static_cast<unsigned char>(a[i])))
            ++i;
        if (i >= a.size())
            break;
        eLITERAL piece = NARROW_LITERAL;
        if (a[i] == 'L' && i + 1 < a.size() && a[i + 1] == quote) {
            piece = WIDE_LITERAL;
            ++i;
        } else if (a[i] != quote) {
            return NOT_LITERAL;
        }
        const size_t end = SkipLiteral(a, i);
        // The text between the quotes, escapes left as written: for "abc" at 0, end is 5 and 5 - 0
        // - 2 = 3 characters are taken.
        text->append(a, i + 1, end - i - 2);
        i = end;
        // One wide piece makes the whole literal wide, as the language joins "a" L"b".
        if (kind == NOT_LITERAL || piece == WIDE_LITERAL)
            kind = piece;
    }
    return kind;
}

// The formats an argument can be: one literal, or the two literals of "c ? L"a" : L"b"".
bool FormatsOf(const std::string& arg, std::vector<std::string>* formats)
{
    std::string text;
    if (LiteralOf(arg, &text, '"') == WIDE_LITERAL) {
        formats->push_back(text);
        return true;
    }
    // A condition choosing between two literals.
    int depth = 0;
    // The first "?" outside parentheses and the first single ":" after it. A chain of conditions
    // fails below, because its last part is no literal.
    size_t question = std::string::npos, colon = std::string::npos;
    for (size_t i = 0; i < arg.size(); ++i) {
        const char c = arg[i];
        if (c == '"' || c == '\'') {
            i = SkipLiteral(arg, i) - 1;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && c == '?' && question == std::string::npos) {
            question = i;
        } else if (depth == 0 && c == ':' && question != std::string::npos && colon == std::string::npos) {
            // A scope operator is stepped over in full, or its second colon would be taken for the
            // one of the condition.
            if (i + 1 < arg.size() && arg[i + 1] == ':') {
                ++i;
                continue;
            }
            colon = i;
        }
    }
    if (question == std::string::npos || colon == std::string::npos)
        return false;
    std::string a, b;
    if (LiteralOf(arg.substr(question + 1, colon - question - 1), &a, '"') != WIDE_LITERAL ||
        LiteralOf(arg.substr(colon + 1), &b, '"') != WIDE_LITERAL)
        return false;
    formats->push_back(a);
    formats->push_back(b);
    return true;
}

struct tCONVERSION {
    char type;          // s S c C d ...
    std::string size;   // h l ll w I64 ...
    int argument;       // index of its value among the values (-1 with a va_list)
    std::string text;   // as written
};

// The conversions of a format, each with the index of the value it reads.
std::vector<tCONVERSION> ConversionsOf(const std::string& f, eFAMILY family)
{
    std::vector<tCONVERSION> out;
    // Counts the values used so far, and a "*" uses one as well: in "%*.*ls %d" the stars take 0
    // and 1, the string 2 and the number 3.
    int next = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        const char lead = f[i];
        if (lead != '%' && !(lead == '$' && family == KERNEL))
            continue;
        const size_t start = i++;
        if (i >= f.size())
            break;
        // A doubled lead stands for the character itself and takes no value.
        if (f[i] == lead)
            continue;
        if (lead == '$') {
            // Tokens in parentheses, like "$," and "$:" below, take no value and so leave the
            // numbering alone.
            if (f[i] == '(') {   // a token
                while (i < f.size() && f[i] != ')')
                    ++i;
                continue;
            }
            if (f[i] == ',' || f[i] == ':')
                continue;
        }
        while (i < f.size() && std::strchr("-+ #0", f[i]))
            ++i;
        // Used for the width and again for the precision; a star reads a value, plain digits do
        // not.
        auto count = [&]() {
            if (i < f.size() && f[i] == '*') {
                ++next;
                ++i;
            }
            while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])))
                ++i;
        };
        count();
        if (i < f.size() && f[i] == '.') {
            ++i;
            count();
        }
        tCONVERSION c;
        // Longer sizes come before their own beginnings. With "I" ahead of "I64", "%I64d" would
        // give the type '6'.
        static const char* const kSizes[] = {"I64", "I32", "hh", "ll", "h", "l", "L", "I", "w", "z", "j", "t", "q"};
        for (const char* sz : kSizes)
            if (f.compare(i, std::strlen(sz), sz) == 0) {
                c.size = sz;
                i += std::strlen(sz);
                break;
            }
        if (i >= f.size())
            break;
        c.type = f[i];
        // Numbered for va_list functions as well; the check leaves the number unused there.
        c.argument = next++;
        c.text = f.substr(start, i - start + 1);
        out.push_back(c);
    }
    return out;
}

// Whether a string or character conversion reads wide text in this family; false for others too.
bool ReadsWide(const tCONVERSION& c, eFAMILY family)
{
    // A size settles the width in both families, and the case of the letter counts only without
    // one. CheckCall reports C99 conversions that have no size before it asks here.
    if (c.size == "l" || c.size == "w")
        return true;
    if (c.size == "h")
        return false;
    const bool upper = c.type == 'S' || c.type == 'C';
    return family == KERNEL ? !upper : upper;
}

void CheckCall(const std::string& file, int line, const tFORMATTER& fn, const std::vector<std::string>& args,
               std::vector<tWIDEFORMATFAULT>* faults)
{
    auto fault = [&](const std::string& why) { faults->push_back({file, line, fn.name, why}); };
    if ((int)args.size() <= fn.formatArg)
        return;
    const std::string& formatArg = args[fn.formatArg];
    // A declaration or definition names types, not values.
    if (formatArg.find("wchar_t") != std::string::npos || formatArg.find("const ") == 0)
        return;
    std::vector<std::string> formats;
    if (!FormatsOf(formatArg, &formats)) {
        if (fn.family == C99)
            fault("the format \"" + formatArg + "\" is not written here: formats kept elsewhere (string "
                  "tables) are written for the kernel's formatter, use NkPrintFN");
        return;
    }
    // With a va_list this counts the list as one value, which says nothing about how many it
    // holds; hence the vaList tests below.
    const int values = (int)args.size() - fn.formatArg - 1;
    for (const std::string& f : formats) {
        const std::vector<tCONVERSION> conversions = ConversionsOf(f, fn.family);
        for (const tCONVERSION& c : conversions) {
            const bool text = c.type == 's' || c.type == 'S', character = c.type == 'c' || c.type == 'C';
            if (!text && !character)
                continue;
            if (fn.family == C99 && c.size.empty()) {
                fault("\"" + c.text + "\" reads narrow text in the C library's wide printf: write \"%l" +
                      std::string(1, (char)std::tolower(c.type)) + "\" for wide text (\"%h\" for narrow)");
                continue;
            }
            // A value that is not there is reported once, after the loop, rather than for this
            // conversion.
            if (fn.vaList || c.argument >= values)
                continue;
            std::string literal;
            const eLITERAL kind = LiteralOf(args[fn.formatArg + 1 + c.argument], &literal, text ? '"' : '\'');
            const bool wide = ReadsWide(c, fn.family);
            // Variables and calls come back as NOT_LITERAL and match neither side. NkPrintF(b,
            // L"%s", "abc") is a fault: "%s" reads wide text there and the literal is narrow.
            if ((kind == NARROW_LITERAL && wide) || (kind == WIDE_LITERAL && !wide))
                fault("\"" + c.text + "\" reads " + (wide ? "wide" : "narrow") + " text but is given " +
                      args[fn.formatArg + 1 + c.argument]);
        }
        // The numbers rise, so the last conversion has the highest: L"%d %d" with one value ends
        // at 1, and 1 >= 1 is a fault. Values left over are not reported.
        if (!fn.vaList && !conversions.empty() && conversions.back().argument >= values)
            fault("\"" + f + "\" reads more values than are given");
    }
}

} // namespace

std::vector<tWIDEFORMATFAULT> WideFormat_ScanText(const std::string& file, const std::string& raw)
{
    std::vector<tWIDEFORMATFAULT> faults;
    // This has to come first, or an apostrophe in a comment would be taken for the start of a
    // character literal.
    const std::string s = WithoutComments(raw);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"' || s[i] == '\'') {
            // One less than the end, as the loop adds it back; code quoted inside a string is not
            // scanned.
            i = SkipLiteral(s, i) - 1;
            continue;
        }
        if (!IsIdent(s[i]) || (i > 0 && IsIdent(s[i - 1])))
            continue;
        size_t end = i;
        while (end < s.size() && IsIdent(s[end]))
            ++end;
        const std::string name = s.substr(i, end - i);
        const tFORMATTER* fn = nullptr;
        for (const tFORMATTER& f : kFormatters)
            if (name == f.name)
                fn = &f;
        size_t open = end;
        while (open < s.size() && std::isspace(static_cast<unsigned char>(s[open])))
            ++open;
        // Members of the same name (p->Name(...)) are someone else's.
        const bool member = (i >= 1 && s[i - 1] == '.') || (i >= 2 && s[i - 2] == '-' && s[i - 1] == '>');
        if (fn && !member && open < s.size() && s[open] == '(') {
            std::vector<std::string> args;
            if (SplitArguments(s, open, &args)) {
                const int line = 1 + (int)std::count(s.begin(), s.begin() + i, '\n');
                CheckCall(file, line, *fn, args, &faults);
            }
        }
        // The search goes on right behind the name and not behind the call, so a formatter called
        // among the arguments of another is found too.
        i = end - 1;
    }
    return faults;
}

std::vector<tWIDEFORMATFAULT> WideFormat_ScanTree(const std::string& root, int* filesScanned)
{
    namespace fs = std::filesystem;
    std::vector<tWIDEFORMATFAULT> faults;
    int files = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(fs::path(root), fs::directory_options::skip_permission_denied, ec), last;
    // The calls in the body share ec, but increment sets it afresh before the test, so only a
    // failure of the walk itself ends the loop. A root that cannot be opened gives no files and no
    // exception.
    for (; !ec && it != last; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string leaf = p.filename().string();
        if (it->is_directory(ec)) {
            // This has to be said before the iterator moves on, which is when it would enter the
            // folder.
            if (leaf == "build" || leaf == ".git" || leaf == "wineprefix")
                it.disable_recursion_pending();
            continue;
        }
        const std::string ext = p.extension().string();
        if (ext != ".cpp" && ext != ".h" && ext != ".c")
            continue;
        std::ifstream in(p, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        ++files;
        // Relative and with forward slashes, so that the names in the faults read alike on any
        // system.
        const std::string rel = fs::relative(p, fs::path(root), ec).generic_string();
        for (tWIDEFORMATFAULT& f : WideFormat_ScanText(rel, text.str()))
            faults.push_back(std::move(f));
    }
    // Lets the caller tell a tree without faults from one where nothing was read; null if that is
    // of no interest.
    if (filesScanned)
        *filesScanned = files;
    return faults;
}
