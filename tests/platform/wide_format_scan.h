// A scan of the sources for printf calls whose format reads a string or character of the wrong
// width. The compiler checks the narrow family (-Wformat) but not the wide one, and the two wide
// families here read "%s" differently: the C library's swprintf, vswprintf, fwprintf and wprintf
// (the C99 forms this build uses) take narrow text for "%s" and "%c", while the kernel's
// formatter, _snwprintf and wsprintfW take wide text. Pure standard C++, so that it also builds
// for the host.
#pragma once
#include <string>
#include <vector>

struct tWIDEFORMATFAULT {
    std::string file;
    int line;
    std::string call;   // the function called
    std::string why;
};

// The faults of one file's text.
std::vector<tWIDEFORMATFAULT> WideFormat_ScanText(const std::string& file, const std::string& text);
// The faults of every .c, .cpp and .h file under root (build and .git folders left out).
std::vector<tWIDEFORMATFAULT> WideFormat_ScanTree(const std::string& root, int* filesScanned);
