// Help > Contents and Help > Keyboard: the program's help file through the kernel's help; and the
// texts of the help file that the program makes when they are shown.
#include "shell/app.h"
#include "shell/dispatch_unbuilt.h"

#include "framework/keymap.h"
#include "nkhelp.h"
#include "nkkey.h"

#include <wctype.h>

#include <set>
#include <string>

namespace {

static_assert(KBF_SHIFT == NKKEY_SHIFT && KBF_CTRL == NKKEY_CTRL && KBF_ALT == NKKEY_ALT,
              "the keyboard map keeps its modifiers as the kernel's key texts read them");

std::wstring KeysOf(const tKEYBINDING& b)
{
    // The kernel's own names: the help page reads the same on every keyboard layout.
    wchar_t keys[128];
    NkKey_GetText(b.key, b.secondKey, b.flags & KBF_MODIFIERS, 0, keys, 128);
    return keys;
}

// Words of a name written together: "UseArrangement1" reads "Use Arrangement 1".
std::wstring Words(const wchar_t* name)
{
    std::wstring out;
    for (const wchar_t* p = name; *p; ++p) {
        if (p != name && ((iswupper(*p) && iswlower(p[-1])) || (iswdigit(*p) && iswalpha(p[-1]))))
            out += L' ';
        out += *p;
    }
    return out;
}

// A command by its name in the keyboard map: "View.UseArrangement1" reads "View > Use Arrangement 1".
std::wstring CommandText(int context, uint16_t command)
{
    for (int list : {context, static_cast<int>(KEYCTX_GLOBAL)}) {
        int count = 0;
        const tKEYCOMMANDNAME* names = KeyMap_GetCommandNames(list, &count);
        for (int i = 0; names && i < count; ++i) {
            if (names[i].command != command)
                continue;
            std::wstring text, part;
            for (const wchar_t* p = names[i].name;; ++p) {
                if (*p && *p != L'.') {
                    part += *p;
                    continue;
                }
                text += (text.empty() ? L"" : L" > ") + Words(part.c_str());
                part.clear();
                if (!*p)
                    return text;
            }
        }
    }
    return L"Command " + std::to_wstring(command);
}

// The keys of the keyboard map as they are bound now, by where they work.
std::wstring KeyboardText()
{
    static const struct {
        int            context;
        const wchar_t* title;   // null: the section's name; a title met before adds to that section
    } kSections[] = {
        {KEYCTX_GLOBAL, L"Everywhere"},   {KEYCTX_TRACKVIEW, L"Timeline"}, {KEYCTX_EDITKEYTEXTS, L"Timeline"},
        {KEYCTX_TRACKLIST, L"Track list"}, {KEYCTX_EXPLORER, nullptr},     {KEYCTX_TRIMMER, nullptr},
        {KEYCTX_MIXER, nullptr},          {KEYCTX_EDITDETAILS, nullptr},  {KEYCTX_TRANSITIONS, nullptr},
        {KEYCTX_FILTERS, nullptr},        {KEYCTX_GENERATORS, nullptr},   {KEYCTX_PLUGINMANAGER, nullptr},
        {KEYCTX_SCOPES, nullptr},         {KEYCTX_TRACKMOTION, nullptr},
    };
    std::wstring text, title;
    std::set<std::wstring> shown;
    for (const auto& s : kSections) {
        const tKEYLIST* list = KeyMap_GetContextList(s.context);
        if (!list)
            continue;
        std::wstring lines;
        for (const tKEYBINDING& b : list->items) {
            if (!b.command)
                continue;
            const std::wstring line = KeysOf(b) + L"\t" + CommandText(s.context, b.command) + L"\n";
            if (shown.insert(line).second)
                lines += line;
        }
        if (lines.empty())
            continue;
        const std::wstring heading = s.title ? s.title : Words(KeyMap_GetSectionName(s.context));
        if (heading != title)
            text += (text.empty() ? L"" : L"\n") + heading + L"\n";
        title = heading;
        text += lines;
    }
    return text;
}

} // namespace

NKRESULT App_ContextHelp(int file, HWND owner, int topic, int kind)
{
    // A missing help file is the viewer's to report: the request itself always goes out.
    NkHelp_ContextHelp(file, owner, topic, static_cast<uint32_t>(kind), nullptr);
    return NK_S_OK;
}

int32_t NKCALL App_HelpText(const wchar_t* name, wchar_t* text, int32_t capacity)
{
    if (!name || wcscmp(name, L"keyboard") != 0)
        return -1;
    const std::wstring made = KeyboardText();
    if (text && capacity > static_cast<int32_t>(made.size()))
        text[made.copy(text, made.size())] = 0;
    return static_cast<int32_t>(made.size());
}
