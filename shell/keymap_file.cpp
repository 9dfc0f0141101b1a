// keyboard.ini: the keyboard map's changes from the built-in bindings, stored by command name, read
// at frame creation and written at shutdown; and the command-name lists that name the commands.
#include "shell/keymap.h"

#include <wchar.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "include/prefs.h"
#include "model/app_state.h"
#include "nkkernel.h"
#include "resources/command_ids.h"
#include "resources/keys_res.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/script_glue.h"

namespace {

constexpr DWORD kKeyNamesChars = 32000;   // a section's key names, at first
constexpr size_t kKeyNamesMax = 4u << 20; // and at most
constexpr DWORD kValueChars = 260;        // a value as read
constexpr size_t kValueMax = 520;         // a value as written
constexpr size_t kReportLines = 12;       // problems listed by name in the report

tCOMMANDNAMELIST* s_NameLists[KEYMAP_NAMETABLES];
std::vector<std::wstring>* s_ScriptNames;   // the script names the lists point at
std::vector<std::wstring> s_Problems;       // of the last load
bool s_ReportPending;
std::wstring s_ReportFile;                  // the file the report is about

int CompareNames(const wchar_t* a, const wchar_t* b)
{
    return _wcsicmp(a, b);
}

template <class... A>
std::wstring Format(UINT id, A... args)
{
    wchar_t text[2048];
    text[0] = 0;
    Frame_FormatString(text, 2048, id, args...);
    return text;
}

// A text of the file as the report shows it: at most 60 characters, control characters as "?".
std::wstring Shown(const wchar_t* text)
{
    std::wstring out;
    for (const wchar_t* p = text; *p && out.size() < 60; ++p)
        out += (*p < L' ' || *p == 0x7F || *p >= 0xFFFE) ? L'?' : *p;
    if (wcslen(text) > 60)
        out += L"...";
    return out;
}

void Report(tKEYFILEREPORT* report, std::wstring line)
{
    if (report && !line.empty())
        report->lines.push_back(std::move(line));
}

bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A new file starts as UTF-16 text, so that the profile functions keep every name as it is.
void CreateUnicodeFile(const std::wstring& path)
{
    if (FileExists(path))
        return;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const uint8_t bom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(file, bom, 2, &written, nullptr);
    CloseHandle(file);
}

// Replaces a whole section with its lines ("name=value" each); with no lines the section goes. A
// missing file is made only when there is something to write. False when the file could not be written.
bool WriteSection(const wchar_t* section, const std::vector<std::pair<std::wstring, std::wstring>>& lines,
                  const wchar_t* file)
{
    if (lines.empty()) {
        if (FileExists(file))
            return WritePrivateProfileStringW(section, nullptr, nullptr, file) != 0;
        return true;
    }
    CreateUnicodeFile(file);
    std::wstring block;
    for (const auto& line : lines) {
        block += line.first + L"=" + line.second;
        block += L'\0';
    }
    block += L'\0';
    return WritePrivateProfileSectionW(section, block.c_str(), file) != 0;
}

// The values of a section being written, in the order their names first come.
struct tSECTIONLINES {
    std::vector<std::pair<std::wstring, std::wstring>> lines;

    std::wstring& ValueOf(const std::wstring& name)
    {
        for (auto& line : lines)
            if (!_wcsicmp(line.first.c_str(), name.c_str()))
                return line.second;
        lines.emplace_back(name, std::wstring());
        return lines.back().second;
    }
};

// Appends a binding's keys to a value: ";" between combinations, nothing once the value is full.
void AppendBinding(std::wstring* value, const tKEYBINDING& b)
{
    if (value->size() >= kValueMax)
        return;
    wchar_t keys[kValueChars];
    if (KeyMap_FormatBinding(keys, kValueChars, b) <= 0)
        return;
    std::wstring next = value->empty() ? std::wstring(keys) : *value + L";" + keys;
    if (next.size() <= kValueMax)
        *value = std::move(next);
}

bool SameKeys(const tKEYBINDING& a, const tKEYBINDING& b)
{
    return a.key == b.key && (a.flags & KBF_MODIFIERS) == (b.flags & KBF_MODIFIERS) && a.secondKey == b.secondKey;
}

bool IsKnownSection(const wchar_t* section)
{
    if (!_wcsicmp(section, L"Toolbar") || KeyMap_ContextOfSection(section) >= 0)
        return true;
    const wchar_t* dot = wcsrchr(section, L'.');
    if (!dot || _wcsicmp(dot, L".Default"))
        return false;
    return KeyMap_ContextOfSection(std::wstring(section, dot).c_str()) >= 0;
}

// Sections of the file that are none of the keyboard map's (a damaged or foreign file).
void ReportUnknownSections(const wchar_t* file, tKEYFILEREPORT* report, std::vector<std::wstring>* unknown)
{
    std::vector<wchar_t> names(kKeyNamesChars);
    const DWORD n = GetPrivateProfileSectionNamesW(names.data(), kKeyNamesChars, file);
    for (const wchar_t* p = names.data(); p < names.data() + n && *p; p += wcslen(p) + 1) {
        if (IsKnownSection(p))
            continue;
        unknown->push_back(p);
        Report(report, Format(IDS_KEYFILE_SECTION, Shown(p).c_str()));
    }
}

// The lines of a report as a message shows them: the first few, then how many more.
std::wstring ReportText(const std::vector<std::wstring>& problems)
{
    std::wstring lines;
    for (size_t i = 0; i < problems.size() && i < kReportLines; ++i)
        lines += problems[i] + L"\n";
    if (problems.size() > kReportLines)
        lines += Format(IDS_KEYFILE_MORE, static_cast<int>(problems.size() - kReportLines)) + L"\n";
    return lines;
}

void FreeNameLists()
{
    for (tCOMMANDNAMELIST*& list : s_NameLists) {
        delete list;
        list = nullptr;
    }
    delete s_ScriptNames;
    s_ScriptNames = nullptr;
}

const tCOMMANDNAMELIST* NameListOfTable(int table)
{
    if (table < 0 || table >= KEYMAP_NAMETABLES)
        table = 0;
    if (s_NameLists[table])
        return s_NameLists[table];
    // The script table is built with the first list; every list names the scripts.
    if (!s_ScriptNames) {
        s_ScriptNames = new std::vector<std::wstring>();
        for (int i = 0, n = ScriptTable_GetCount(); i < n; ++i)
            s_ScriptNames->push_back(ScriptTable_GetName(i));
    }
    auto* list = new tCOMMANDNAMELIST();
    int count = 0;
    const tKEYCOMMANDNAME* names = KeyMap_GetNameTable(table, &count);
    list->names.assign(names, names + count);
    for (size_t i = 0; i < s_ScriptNames->size(); ++i)
        list->names.push_back({(*s_ScriptNames)[i].c_str(), 0, static_cast<uint16_t>(ID_SCRIPT_FIRST + i)});
    std::stable_sort(list->names.begin(), list->names.end(), [](const tKEYCOMMANDNAME& a, const tKEYCOMMANDNAME& b) {
        return CompareNames(a.name, b.name) < 0;
    });
    s_NameLists[table] = list;
    return list;
}

// The last load's problems go into one report; the file as it was is kept beside it.
void NoteProblems(const std::wstring& file, std::vector<std::wstring> lines)
{
    s_Problems = std::move(lines);
    s_ReportPending = !s_Problems.empty();
    s_ReportFile = file;
    if (s_ReportPending)
        CopyFileW(file.c_str(), (file + L".bak").c_str(), FALSE);
}

std::vector<std::wstring> s_UnknownSections;   // of the last load: dropped when the file is next written

void WriteContexts(bool andFree)
{
    const std::wstring path = KeyboardFile_Path();
    const bool window = !(g_AppFlags & APPF_NOWINDOW);
    const int mode = g_Prefs.saveNoPersistKeys ? KEYWRITE_WITHDEFAULTS : KEYWRITE_CHANGES;
    if (window && FileExists(path)) {
        // A damaged file's foreign sections were reported once; the copy beside it keeps them.
        for (const std::wstring& section : s_UnknownSections)
            WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, path.c_str());
    }
    if (window)
        s_UnknownSections.clear();
    for (int context = 0; context < KEYCTX_COUNT; ++context) {
        const wchar_t* section = KeyMap_GetSectionName(context);
        tKEYLIST* list = KeyMap_GetContextList(context);
        if (window && list && section[0])
            (void)WriteKeyboardSection(list, KeyMap_GetDefaults(context), section, path.c_str(), mode);
        if (andFree)
            KeyMap_SetContextList(context, nullptr);
    }
}

} // namespace

std::wstring KeyboardFile_Path()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"TOVIN_TEST_KEYBOARDINI", path, MAX_PATH);
    if (n > 0 && n < MAX_PATH)
        return path;
    if (!NkGetModulePath(nullptr, path, MAX_PATH))
        return L"keyboard.ini";
    return std::wstring(path) + L"keyboard.ini";
}

const tCOMMANDNAMELIST* GetCommandNameList(const wchar_t* section)
{
    return NameListOfTable(KeyMap_GetNameTableIndex(KeyMap_ContextOfSection(section)));
}

const tKEYCOMMANDNAME* CommandNameList_Find(const tCOMMANDNAMELIST* list, const wchar_t* name)
{
    if (!list || !name)
        return nullptr;
    auto it = std::lower_bound(list->names.begin(), list->names.end(), name,
                               [](const tKEYCOMMANDNAME& e, const wchar_t* n) { return CompareNames(e.name, n) < 0; });
    return it != list->names.end() && CompareNames(it->name, name) == 0 ? &*it : nullptr;
}

const tKEYCOMMANDNAME* CommandNameList_FindCommand(const tCOMMANDNAMELIST* list, int command)
{
    if (!list)
        return nullptr;
    for (const tKEYCOMMANDNAME& e : list->names)
        if (e.command == command)
            return &e;
    return nullptr;
}

const tKEYBINDING* GetDefaultKeyTable(const wchar_t* section)
{
    const int context = KeyMap_ContextOfSection(section);
    return context >= 0 ? KeyMap_GetDefaults(context) : nullptr;
}

tKEYLIST* ReadKeyboardSection(const wchar_t* section, const wchar_t* file, tKEYFILEREPORT* report)
{
    if (!section || !*section || !file)
        return nullptr;
    auto* list = new (std::nothrow) tKEYLIST();
    if (!list)
        return nullptr;
    // The names of the section's lines: a buffer that grows for a damaged file's giant lines, so that
    // the lines after them are still read.
    std::vector<wchar_t> keys(kKeyNamesChars);
    DWORD n = GetPrivateProfileStringW(section, nullptr, L"", keys.data(), static_cast<DWORD>(keys.size()), file);
    while (n >= keys.size() - 2 && keys.size() < kKeyNamesMax) {
        keys.resize(keys.size() * 4);
        n = GetPrivateProfileStringW(section, nullptr, L"", keys.data(), static_cast<DWORD>(keys.size()), file);
    }
    if (n == 0)
        return list;
    if (n >= keys.size() - 2)
        Report(report, Format(IDS_KEYFILE_TOOMANY, section));
    const tCOMMANDNAMELIST* names = GetCommandNameList(section);
    const tKEYBINDING* defaults = GetDefaultKeyTable(section);
    std::vector<std::wstring> seen;
    // Who set each combination, to tell a clash of two commands.
    std::vector<std::pair<tKEYBINDING, std::wstring>> givenBy;
    for (const wchar_t* key = keys.data(); key < keys.data() + n && *key; key += wcslen(key) + 1) {
        tKEYBINDING binding = {};
        const tKEYCOMMANDNAME* entry = CommandNameList_Find(names, key);
        if (entry) {
            binding.command = entry->command;
            binding.flags = entry->flags;
        } else if (_wcsnicmp(key, L"Null.", 5) != 0) {
            Report(report, Format(IDS_KEYFILE_NOCOMMAND, section, Shown(key).c_str()));
            continue;
        }
        // The profile functions give the first of equal names every time: a repeat adds nothing.
        if (std::any_of(seen.begin(), seen.end(), [&](const std::wstring& s) { return !_wcsicmp(s.c_str(), key); })) {
            Report(report, Format(IDS_KEYFILE_TWICE, section, Shown(key).c_str()));
            continue;
        }
        seen.push_back(key);
        wchar_t value[kValueChars];
        const DWORD length = GetPrivateProfileStringW(section, key, L"", value, kValueChars, file);
        if (length >= kValueChars - 1)
            Report(report, Format(IDS_KEYFILE_TOOLONG, section, Shown(key).c_str()));
        const wchar_t* p = value;
        const uint16_t nameFlags = binding.flags;
        while (*p) {
            const wchar_t* end = p;
            binding.flags = nameFlags;
            if (!KeyMap_ParseCombination(p, &binding, &end)) {
                Report(report, Format(IDS_KEYFILE_NOKEY, section, Shown(key).c_str(), Shown(p).c_str()));
                break;
            }
            binding.secondKey = 0;
            p = end;
            if (*p == L',') {
                tKEYBINDING second = {};
                if (!KeyMap_ParseCombination(p, &second, &end)) {
                    Report(report, Format(IDS_KEYFILE_NOKEY, section, Shown(key).c_str(), Shown(p).c_str()));
                    break;
                }
                binding.secondKey = second.key;
                p = end;
            }
            if (binding.command) {
                // A line that names a built-in binding is that binding, pass bits and all: an exported
                // map imported again is the map it was, and keyboard.ini keeps only what differs.
                for (const tKEYBINDING* d = defaults; d && d->key != 0xFFFF; ++d)
                    if (SameKeys(*d, binding) && d->command == binding.command) {
                        binding.flags = d->flags;
                        break;
                    }
                for (const auto& g : givenBy)
                    if (SameKeys(g.first, binding) && g.first.command != binding.command) {
                        wchar_t keysText[kValueChars];
                        KeyMap_FormatBinding(keysText, kValueChars, binding);
                        Report(report, Format(IDS_KEYFILE_CLASH, section, keysText, g.second.c_str(), key));
                        break;
                    }
                givenBy.emplace_back(binding, key);
            }
            list->items.push_back(binding);
            if (*p != L';' && *p != L':')
                break;
        }
    }
    return list;
}

void LoadKeyboardSection(int context, const wchar_t* file, tKEYFILEREPORT* report)
{
    KeyMap_SetContextList(context, nullptr);
    tKEYLIST* list = KeyMap_BuildDefaultList(KeyMap_GetDefaults(context));
    KeyMap_SetContextList(context, list);
    if (!list)
        return;
    if (!file)
        return;
    if (tKEYLIST* changes = ReadKeyboardSection(KeyMap_GetSectionName(context), file, report)) {
        KeyMap_MergeBindings(list, changes);
        delete changes;
    }
}

int WriteKeyboardSection(const tKEYLIST* list, const tKEYBINDING* defaults, const wchar_t* section,
                         const wchar_t* file, int mode)
{
    if (!list || list->items.empty() || !section || !*section || !file)
        return 1;
    const tCOMMANDNAMELIST* names = GetCommandNameList(section);
    tSECTIONLINES own, builtIn;
    tSECTIONLINES& builtInTarget = mode == KEYWRITE_ALL ? own : builtIn;
    for (const tKEYBINDING& b : list->items) {
        tSECTIONLINES* target = &own;
        if (b.flags & KBF_NOPERSIST) {
            if (mode == KEYWRITE_CHANGES)
                continue;
            target = &builtInTarget;
        }
        const tKEYCOMMANDNAME* entry = CommandNameList_FindCommand(names, b.command);
        if (!entry)
            continue;
        AppendBinding(&target->ValueOf(entry->name), b);
    }
    // Built-in bindings the list no longer holds are removed by name.
    unsigned removed = 0;
    for (const tKEYBINDING* d = defaults; d && d->key != 0xFFFF; ++d) {
        if (!d->key)
            continue;
        const bool held = std::any_of(list->items.begin(), list->items.end(),
                                      [d](const tKEYBINDING& b) { return SameKeys(b, *d); });
        if (held)
            continue;
        wchar_t keys[kValueChars], name[32];
        if (KeyMap_FormatBinding(keys, kValueChars, *d) <= 0)
            continue;
        swprintf(name, 32, L"Null.%u", removed++);
        own.lines.emplace_back(name, keys);
    }
    // Values that came out empty (a key without a text) are not lines.
    for (tSECTIONLINES* s : {&own, &builtIn})
        s->lines.erase(std::remove_if(s->lines.begin(), s->lines.end(), [](const auto& l) { return l.second.empty(); }),
                       s->lines.end());
    bool written = WriteSection(section, own.lines, file);
    if (mode == KEYWRITE_WITHDEFAULTS)
        written = WriteSection((std::wstring(section) + L".Default").c_str(), builtIn.lines, file) && written;
    return written ? 0 : -1;
}

void LoadKeyboardMaps()
{
    const std::wstring path = KeyboardFile_Path();
    // Without a file the built-in bindings are the map: nothing to read.
    const bool exists = FileExists(path);
    tKEYFILEREPORT report;
    for (int context = 0; context < KEYCTX_COUNT; ++context)
        LoadKeyboardSection(context, exists ? path.c_str() : nullptr, &report);
    s_UnknownSections.clear();
    if (exists)
        ReportUnknownSections(path.c_str(), &report, &s_UnknownSections);
    NoteProblems(path, std::move(report.lines));
}

void SaveKeyboardMaps()
{
    WriteContexts(true);
    FreeNameLists();
    ScriptTable_Free();
    *KeyMap_GetChord() = {};
}

void Keyboard_WriteFile()
{
    WriteContexts(false);
}

const std::vector<std::wstring>& Keyboard_LoadProblems()
{
    return s_Problems;
}

void Keyboard_PostLoadReport(HWND frame)
{
    if (s_ReportPending && frame)
        PostMessageW(frame, WM_FRAME_KEYBOARDREPORT, 0, 0);
}

void Keyboard_ShowLoadReport(HWND owner)
{
    if (!s_ReportPending)
        return;
    s_ReportPending = false;
    const std::wstring text = Format(IDS_KEYFILE_REPORT, s_ReportFile.c_str(), ReportText(s_Problems).c_str(),
                                     (s_ReportFile + L".bak").c_str());
    Frame_MsgBox(owner, MB_ICONEXCLAMATION | MB_OK, text.c_str());
}

void KeyboardFile_ShowImportReport(HWND owner, const wchar_t* file, tKEYFILEREPORT* report)
{
    if (!file || !report)
        return;
    std::vector<std::wstring> foreign;
    ReportUnknownSections(file, report, &foreign);
    std::vector<wchar_t> names(kKeyNamesChars);
    const DWORD n = GetPrivateProfileSectionNamesW(names.data(), kKeyNamesChars, file);
    bool ofTheMap = false;
    for (const wchar_t* p = names.data(); p < names.data() + n && *p && !ofTheMap; p += wcslen(p) + 1)
        ofTheMap = KeyMap_ContextOfSection(p) >= 0;
    std::wstring text;
    if (!ofTheMap)
        text = Format(IDS_KEYFILE_NOMAP, file);
    else if (!report->lines.empty())
        text = Format(IDS_KEYFILE_IMPORTREPORT, file, ReportText(report->lines).c_str());
    if (!text.empty())
        Frame_MsgBox(owner, MB_ICONEXCLAMATION | MB_OK, text.c_str());
}

int GetToolbarScriptCommand(int command)
{
    if (command < ID_SCRIPT_FIRST || command > ID_SCRIPT_LAST)
        return command;
    wchar_t key[16], name[kValueChars];
    swprintf(key, 16, L"%d", command);
    if (!GetPrivateProfileStringW(L"Toolbar", key, L"", name, kValueChars, KeyboardFile_Path().c_str()))
        return 0;
    const tKEYCOMMANDNAME* entry = CommandNameList_Find(GetCommandNameList(L"Global"), name);
    return entry ? entry->command : 0;
}

void SetToolbarScriptName(int command)
{
    if (command < ID_SCRIPT_FIRST || command > ID_SCRIPT_LAST)
        return;
    const tKEYCOMMANDNAME* entry = CommandNameList_FindCommand(GetCommandNameList(L"Global"), command);
    if (!entry)
        return;
    const std::wstring path = KeyboardFile_Path();
    CreateUnicodeFile(path);
    wchar_t key[16];
    swprintf(key, 16, L"%d", command);
    WritePrivateProfileStringW(L"Toolbar", key, entry->name, path.c_str());
}

void KeyMap_RefreshMenuShortcuts(HMENU menu)
{
    KeyMap_AddMenuShortcuts(menu, KeyMap_MenuLists(), 3, true);
}
