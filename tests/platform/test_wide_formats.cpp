// Wide printf calls read each string and character at the width their family gives it: the scan
// finds the mistakes the compiler cannot (it checks only the narrow family), and the sources have none.
#include <gtest/gtest.h>

#include <string>

#include "wide_format_scan.h"

namespace {

std::string Faults(const std::string& text)
{
    std::string out;
    for (const tWIDEFORMATFAULT& f : WideFormat_ScanText("x.cpp", text))
        out += f.call + ":" + std::to_string(f.line) + " ";
    return out;
}

TEST(WideFormats, TheScanFindsEachWidthMistake)
{
    struct {
        const char* label;
        const char* text;
        const char* faults;
    } cases[] = {
        {"%s of the C library takes narrow text", "swprintf(b, 8, L\"- %s\", name);", "swprintf:1 "},
        {"so does %c", "std::swprintf(b, n, L\"%c\", L'A');", "swprintf:1 "},
        {"and %S, read wide by this library only", "swprintf(b, n, L\"%S\", w);", "swprintf:1 "},
        {"a table's format there", "\n std::swprintf(title, 260, format, name);", "swprintf:2 "},
        {"the sized forms are clear", "swprintf(b, n, L\"%ls %hs %lc %5.2ls %%s\", w, a, c, w);", ""},
        {"a literal picked by a condition", "fwprintf(f, x ? L\"%ls\" : L\"%s\", w);", "fwprintf:1 "},
        {"numbers only", "swprintf(b, n, L\"%d of %lld %.3f\", 1, 2LL, 3.0);", ""},
        {"too few values", "swprintf(b, n, L\"%d %d\", 1);", "swprintf:1 "},
        {"the kernel's %s takes wide text", "NkPrintFN(b, n, L\"%s\", L\"wide\");", ""},
        {"a narrow literal for it", "NkMsgBox(w, 0, L\"%s\", \"narrow\");", "NkMsgBox:1 "},
        {"a wide one for %hs", "_snwprintf(b, n, L\"%hs\", L\"wide\");", "_snwprintf:1 "},
        {"its $ forms and tokens read as it does", "NkPrintFN(b, n, L\"$(AppName) $d$, $.2z %s\", 1, 2, L\"w\");", ""},
        {"formats from tables suit it", "NkPrintFN(b, n, format, name);", ""},
        {"a declaration is no call", "int NkPrintFN(wchar_t* b, int n, const wchar_t* format, ...);", ""},
        {"comments and strings are not code", "// swprintf(b, n, L\"%s\", x);\nconst char* t = \"swprintf(b, n, f)\";", ""},
        {"a member of that name is someone else's", "o.swprintf(b, n, f); p->wprintf(f);", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.faults, Faults(c.text)) << c.label;
}

TEST(WideFormats, NoSourceReadsAStringAtTheWrongWidth)
{
    // The tree's root, through the drive Wine maps to the Unix root.
    const std::string root = std::string("Z:") + TOVIN_TEST_DATA + "/../..";
    int files = 0;
    const std::vector<tWIDEFORMATFAULT> faults = WideFormat_ScanTree(root, &files);
    EXPECT_GT(files, 500) << "the scan found the sources";
    for (const tWIDEFORMATFAULT& f : faults)
        ADD_FAILURE() << f.file << ":" << f.line << ": " << f.call << ": " << f.why;
}

} // namespace
