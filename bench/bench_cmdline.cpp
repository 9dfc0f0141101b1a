// The command-line split at 1, 4 and 16 MB of text: plain words, quotes alone and quoted words with
// doubled quotes, next to a plain copy of the same text. Linear growth shows as a flat time per MB.
#include "bench/bench_clock.h"
#include <windows.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/cmdline.h"

namespace {

std::wstring MakeText(int kind, size_t bytes)
{
    size_t chars = bytes / sizeof(wchar_t);
    std::wstring text;
    text.reserve(chars + 16);
    static const wchar_t* const patterns[] = {L"word /OPTION C:\\media\\take.wav ", L"\"", L"\"a b\"\"c\" x\"\"y "};
    const wchar_t* pattern = patterns[kind];
    while (text.size() < chars)
        text += pattern;
    text.resize(chars);
    return text;
}

double Best(int rounds, const std::wstring& text, bool split)
{
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        tCMDTOKENS tokens;
        std::vector<wchar_t> copy;
        double start = Now();
        if (split) {
            CmdLine_Split(text.c_str(), &tokens);
        } else {
            copy.assign(text.c_str(), text.c_str() + text.size() + 1);
        }
        best = std::min(best, Now() - start);
    }
    return best;
}

} // namespace

int main()
{
    static const char* const names[] = {"plain words", "quotes alone", "quoted, doubled quotes"};
    const size_t sizes[] = {1, 4, 16};
    printf("command-line split (best of 3; ms, ms per MB; copy = a plain copy of the same text)\n");
    int status = 0;
    for (int kind = 0; kind < 3; ++kind) {
        double perMbFirst = 0;
        for (size_t mb : sizes) {
            std::wstring text = MakeText(kind, mb * 1024 * 1024);
            double split = Best(3, text, true);
            double copy = Best(3, text, false);
            double perMb = split * 1000.0 / static_cast<double>(mb);
            if (mb == 1)
                perMbFirst = perMb;
            double growth = perMbFirst > 0 ? perMb / perMbFirst : 0;
            printf("  %-24s %3u MB: split %8.1f ms (%6.1f ms/MB, x%.2f of 1 MB's per MB)  copy %6.1f ms  ratio %.1f\n",
                   names[kind], static_cast<unsigned>(mb), split * 1000.0, perMb, growth, copy * 1000.0,
                   copy > 0 ? split / copy : 0.0);
            // Quadratic work would make 16 MB cost 16 times more per MB than 1 MB.
            if (mb == 16 && growth > 4.0)
                status = 1;
        }
    }
    if (status)
        printf("the split grew faster than linear\n");
    return status;
}
