// keyboard.ini: every command name of the tables written and read back, the changes of a user kept
// over the built-in bindings, the file's grammar, and a damaged file loading what it can with one
// report and the built-in map whole.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/keymap.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "resources/command_ids.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/keymap.h"
#include "shell/mainframe_glue.h"
#include "shell/script_glue.h"
#include "shell/toolbars.h"
#include "shell_test_util.h"

// Bindings compare whole, so that lists compare with ==.
static bool operator==(const tKEYBINDING& a, const tKEYBINDING& b)
{
    // The order of the bindings and their flags count as well: two lists are equal only if each
    // position holds the same keys, command, modifiers, pass bits and built-in mark.
    return a.key == b.key && a.secondKey == b.secondKey && a.flags == b.flags && a.command == b.command;
}

namespace {

// Filled by RecordBox and emptied in SetUp, so its size is the number of boxes the running test
// has caused.
std::vector<std::wstring> g_Boxes;

// Takes the place of the real message box through Frame_SetMsgBoxHook. It answers IDOK at once, so
// no test waits for a click, and a null text is kept as an empty string because a std::wstring
// cannot be made from null.
int RecordBox(HWND, UINT, const wchar_t* text)
{
    g_Boxes.push_back(text ? text : L"");
    return IDOK;
}

// CREATE_ALWAYS empties a file that is already there, so a second call replaces the content
// instead of overwriting only its beginning.
bool WriteBytes(const std::wstring& path, const void* data, size_t bytes)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as a failure. The result is kept in a variable so that the handle is
    // closed on either outcome before returning.
    const bool ok = WriteFile(f, data, static_cast<DWORD>(bytes), &written, nullptr) && written == bytes;
    CloseHandle(f);
    return ok;
}

// keyboard.ini as a user's editor leaves it: UTF-16 with its mark.
bool WriteIni(const std::wstring& path, const std::wstring& text)
{
    // The mark is what makes the profile functions used by Section and Value read the file as
    // UTF-16; without it they would take the same bytes for text in the ANSI code page.
    std::wstring all = L"\xFEFF" + text;
    return WriteBytes(path, all.data(), all.size() * sizeof(wchar_t));
}

// A file that cannot be opened gives an empty vector, the same as an empty file. The comparisons
// with the .bak copy have a non-empty side, so a missing copy still fails them.
std::vector<uint8_t> ReadBytes(const std::wstring& path)
{
    std::vector<uint8_t> out;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return out;
    out.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    CloseHandle(f);
    return out;
}

// A section's lines in file order.
std::vector<std::pair<std::wstring, std::wstring>> Section(const std::wstring& path, const wchar_t* section)
{
    std::vector<wchar_t> buf(1 << 20);
    const DWORD n = GetPrivateProfileSectionW(section, buf.data(), static_cast<DWORD>(buf.size()), path.c_str());
    std::vector<std::pair<std::wstring, std::wstring>> lines;
    // The API returns the lines one after another, each ended by a null and the last followed by
    // one more. Stepping by the length plus one reaches the next line, and an empty string or the
    // returned count ends the walk.
    for (const wchar_t* p = buf.data(); p < buf.data() + n && *p; p += wcslen(p) + 1) {
        std::wstring line = p;
        // Split at the first equals sign: "View.Mixer=Ctrl+N" gives "View.Mixer" and "Ctrl+N".
        // Without one, eq is npos, so the whole line becomes the name and the value is empty.
        const size_t eq = line.find(L'=');
        lines.emplace_back(line.substr(0, eq), eq == std::wstring::npos ? L"" : line.substr(eq + 1));
    }
    return lines;
}

// A missing key, a missing section and a missing file all read as an empty string, so an empty
// result shows that nothing is stored but not why.
std::wstring Value(const std::wstring& path, const wchar_t* section, const wchar_t* key)
{
    wchar_t v[600] = L"";
    GetPrivateProfileStringW(section, key, L"", v, 600, path.c_str());
    return v;
}

std::vector<std::wstring> SectionNames(const std::wstring& path)
{
    std::vector<wchar_t> buf(1 << 16);
    const DWORD n = GetPrivateProfileSectionNamesW(buf.data(), static_cast<DWORD>(buf.size()), path.c_str());
    // Same layout as in Section: names ended by nulls, with an empty one as the end. They are
    // copied out, since the buffer goes with the function.
    std::vector<std::wstring> names;
    for (const wchar_t* p = buf.data(); p < buf.data() + n && *p; p += wcslen(p) + 1)
        names.push_back(p);
    return names;
}

// A second key of 0 means a plain combination, not a chord, and modifiers takes the KBF_ modifier
// bits alone. The result is null when the context does not bind the keys, so tests assert on it
// where a missing binding is a likely failure.
const tKEYBINDING* Find(int context, int key, int second, int modifiers)
{
    return KeyMap_FindBinding(KeyMap_GetContextList(context), key, second, modifiers);
}

// Every list as it stands, for comparing two loads.
std::vector<std::vector<tKEYBINDING>> Snapshot()
{
    // The position in the result is the context number, so a context without a list still adds an
    // empty entry. The bindings are copied, which lets a snapshot be compared after a later load
    // has changed the lists.
    std::vector<std::vector<tKEYBINDING>> all;
    for (int c = 0; c < KEYCTX_COUNT; ++c) {
        const tKEYLIST* list = KeyMap_GetContextList(c);
        all.push_back(list ? list->items : std::vector<tKEYBINDING>());
    }
    return all;
}

// The built-in bindings of a context as its list holds them with no file.
std::vector<tKEYBINDING> Defaults(int context)
{
    // Built from the context's table and independent of the live lists, so it can be called at any
    // time as the expected value. The caller owns the list: its items are copied out before it is
    // deleted.
    tKEYLIST* list = KeyMap_BuildDefaultList(KeyMap_GetDefaults(context));
    std::vector<tKEYBINDING> items = list ? list->items : std::vector<tKEYBINDING>();
    delete list;
    return items;
}

// Gives each test a keyboard.ini and a scripts folder of its own and puts the global state it
// touches back afterwards. Tests then write a file, load it, and look at the map, at the saved
// file or at the recorded boxes.
class KeyboardFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = shelltest::TempFile(L"tovin-keys") + L".ini";
        SetEnvironmentVariableW(L"TOVIN_TEST_KEYBOARDINI", path_.c_str());
        savedFlags_ = g_AppFlags;
        // Bit 0x10 keeps a save from writing, as TearDown uses it. It has to be clear here, or the
        // tests would find no saved file.
        g_AppFlags = 0;
        savedNoPersist_ = g_Prefs.saveNoPersistKeys;
        g_Prefs.saveNoPersistKeys = 0;
        wcscpy(savedScripts_, g_Prefs.scriptMenuPath);
        // No scripts unless a test makes some.
        scripts_ = shelltest::TempFile(L"tovin-scripts");
        CreateDirectoryW(scripts_.c_str(), nullptr);
        wcscpy(g_Prefs.scriptMenuPath, scripts_.c_str());
        Frame_SetMsgBoxHook(RecordBox);
        g_Boxes.clear();
        // Called only after the environment variable names the test's file, so that a save has no
        // other keyboard.ini to reach. The same holds in TearDown, where the variable is removed
        // after the save.
        SaveKeyboardMaps();
    }
    void TearDown() override
    {
        g_AppFlags = 0x10;   // nothing written by the clean-up
        SaveKeyboardMaps();
        g_AppFlags = savedFlags_;
        g_Prefs.saveNoPersistKeys = savedNoPersist_;
        wcscpy(g_Prefs.scriptMenuPath, savedScripts_);
        // The map is global to the test program, so the built-in bindings are put back for
        // whatever test runs next.
        KeyMap_LoadDefaults();
        Frame_SetMsgBoxHook(nullptr);
        SetEnvironmentVariableW(L"TOVIN_TEST_KEYBOARDINI", nullptr);
        DeleteFileW(path_.c_str());
        // A load that meets damaged lines leaves this copy beside the file; where none was made
        // the call simply fails.
        DeleteFileW((path_ + L".bak").c_str());
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((scripts_ + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            // The listing also returns "." and "..", on which DeleteFileW fails without effect.
            // The files have to go first, because RemoveDirectoryW only removes an empty folder.
            do
                DeleteFileW((scripts_ + L"\\" + fd.cFileName).c_str());
            while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(scripts_.c_str());
    }
    // A start and a shutdown of the program, as far as the keyboard map goes.
    void Restart()
    {
        // Saving first matters: a change held only in memory must reach the file before the load
        // reads it. After a hand-written file, this step also replaces the user's text with the
        // program's own form of it.
        SaveKeyboardMaps();
        LoadKeyboardMaps();
    }

    std::wstring path_, scripts_;
    uint32_t savedFlags_ = 0;
    uint32_t savedNoPersist_ = 0;
    wchar_t savedScripts_[260] = {};
};

TEST_F(KeyboardFile, TheFileIsBesideTheProgramUnlessATestNamesOne)
{
    EXPECT_EQ(path_, KeyboardFile_Path());
    // The path follows the variable at the time of each call, so taking the variable away is
    // enough to get the normal path, with no reload.
    SetEnvironmentVariableW(L"TOVIN_TEST_KEYBOARDINI", nullptr);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    PathRemoveFileSpecW(program);
    // Windows paths do not depend on case, and the two strings may come from different calls, so
    // case is ignored.
    EXPECT_EQ(0, _wcsicmp((std::wstring(program) + L"\\keyboard.ini").c_str(), KeyboardFile_Path().c_str()));
    // Put back before TearDown, whose save would otherwise be aimed at the keyboard.ini beside the
    // test program.
    SetEnvironmentVariableW(L"TOVIN_TEST_KEYBOARDINI", path_.c_str());
}

TEST_F(KeyboardFile, NoFileMeansTheBuiltInBindingsAndSavingThemWritesNoFile)
{
    LoadKeyboardMaps();
    for (int c = 0; c < KEYCTX_COUNT; ++c)
        EXPECT_EQ(Defaults(c), KeyMap_GetContextList(c)->items) << c;
    // The comparison above builds both sides from the same tables and would still pass if a table
    // lost an entry. These fixed counts would not.
    EXPECT_EQ(61u, KeyMap_GetContextList(KEYCTX_GLOBAL)->items.size());
    EXPECT_EQ(75u, KeyMap_GetContextList(KEYCTX_TRIMMER)->items.size());
    EXPECT_EQ(4u, KeyMap_GetContextList(KEYCTX_MIXER)->items.size());
    EXPECT_EQ(3u, KeyMap_GetContextList(KEYCTX_EDITDETAILS)->items.size());
    EXPECT_EQ(17u, KeyMap_GetContextList(KEYCTX_TRACKMOTION)->items.size());
    EXPECT_TRUE(Keyboard_LoadProblems().empty());
    SaveKeyboardMaps();
    // The load finds no file and the save must not leave one behind, not even an empty one.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path_.c_str())) << "only what differs is written";
}

// Every name of the six tables (and a script's), bound in its context's section: read, written, read
// again, the same bindings each time.
TEST_F(KeyboardFile, EveryCommandNameOfTheTablesRoundTrips)
{
    // It is the only script, so it gets the first script command. The space in its title checks
    // that a name with a space survives as a key of the file.
    ASSERT_TRUE(WriteBytes(scripts_ + L"\\Fade Out.js", "//", 2));
    const int contexts[] = {KEYCTX_GLOBAL, KEYCTX_TRACKVIEW, KEYCTX_TRACKLIST, KEYCTX_EXPLORER,
                            KEYCTX_TRIMMER, KEYCTX_MIXER, KEYCTX_EDITDETAILS, KEYCTX_TRACKMOTION};
    struct tLINE {
        std::wstring name;
        uint16_t flags, command, key, second;
    };
    // What each context should hold after the load, kept apart from the file's text so that check
    // can compare the map with it in both rounds.
    std::map<int, std::vector<tLINE>> lines;
    std::wstring text;
    for (int c : contexts) {
        int count = 0;
        const tKEYCOMMANDNAME* names = KeyMap_GetCommandNames(c, &count);
        ASSERT_GT(count, 0);
        std::vector<tKEYCOMMANDNAME> all(names, names + count);
        // Scripts are not in the tables, so the script's name is added by hand to each context,
        // with no pass bits.
        all.push_back({L"Script.Fade Out", 0, ID_SCRIPT_FIRST});
        text += std::wstring(L"[") + KeyMap_GetSectionName(c) + L"]\r\n";
        for (size_t i = 0; i < all.size(); ++i) {
            // F13 to F24, each followed by a letter: a chord no table binds.
            const uint16_t key = static_cast<uint16_t>(VK_F13 + i / 26), second = static_cast<uint16_t>('A' + i % 26);
            // With i = 0 the chord is F13,A and with i = 27 it is F14,B. Twelve function keys with
            // 26 letters each give 312 different chords; a table longer than that stops here
            // instead of running past F24.
            ASSERT_LE(key, VK_F24);
            lines[c].push_back({all[i].name, all[i].flags, all[i].command, key, second});
            wchar_t line[300];
            // The key code is turned into the number in the key's name: VK_F13 lies 12 after
            // VK_F1, and adding 1 gives F13.
            swprintf(line, 300, L"%ls=F%u,%lc\r\n", all[i].name, key - VK_F1 + 1, static_cast<wchar_t>(second));
            text += line;
        }
    }
    ASSERT_TRUE(WriteIni(path_, text));
    LoadKeyboardMaps();
    EXPECT_TRUE(Keyboard_LoadProblems().empty()) << (Keyboard_LoadProblems().empty() ? "" : "");
    // Each problem becomes a failure with its own text, so a broken name shows itself at once. The
    // narrowing character by character is enough for the ASCII names used here.
    for (const std::wstring& p : Keyboard_LoadProblems())
        ADD_FAILURE() << std::string(p.begin(), p.end());
    // An ASSERT inside the lambda leaves only the lambda. It protects the two lines that use b,
    // while the test itself goes on to the next step.
    auto check = [&](const char* when) {
        for (const auto& [c, ls] : lines) {
            for (const tLINE& l : ls) {
                const tKEYBINDING* b = Find(c, l.key, l.second, 0);
                ASSERT_NE(nullptr, b) << when << " " << std::string(l.name.begin(), l.name.end());
                EXPECT_EQ(l.command, b->command) << when << " " << std::string(l.name.begin(), l.name.end());
                EXPECT_EQ(l.flags, b->flags) << "the name's pass bits, not built in";
            }
        }
    };
    check("read");
    // Copies of the lists, taken before Restart loads them anew, so the later comparisons cover
    // the order and the flags too.
    const auto first = Snapshot();
    Restart();
    check("written and read again");
    EXPECT_TRUE(first == Snapshot());
    // The file holds each name with its keys as they were given.
    for (const auto& [c, ls] : lines) {
        // Reads the file without the program's own parser. If the writer and the reader shared a
        // mistake, the round trip would pass and this check would not.
        for (const tLINE& l : ls) {
            wchar_t keys[16];
            swprintf(keys, 16, L"F%u,%lc", l.key - VK_F1 + 1, static_cast<wchar_t>(l.second));
            EXPECT_EQ(keys, Value(path_, KeyMap_GetSectionName(c), l.name.c_str()))
                << std::string(l.name.begin(), l.name.end());
        }
    }
    Restart();
    EXPECT_TRUE(first == Snapshot()) << "a second round changes nothing";
}

TEST_F(KeyboardFile, AUsersKeyReplacesTheDefaultAndSurvivesRestarts)
{
    // Ctrl+N is built in for File.New, so this one line both adds a key to the mixer command and
    // takes one from another command.
    ASSERT_TRUE(WriteIni(path_, L"[Global]\r\nView.Mixer=Ctrl+N\r\n"));
    LoadKeyboardMaps();
    const tKEYBINDING* b = Find(KEYCTX_GLOBAL, 'N', 0, KBF_CTRL);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(ID_VIEW_MIXER, b->command);
    // Built-in bindings are told apart by this flag. A key from the user's section must not carry
    // it, or a save that writes only differences would have no reason to keep it.
    EXPECT_FALSE(b->flags & KBF_NOPERSIST);
    ASSERT_NE(nullptr, Find(KEYCTX_GLOBAL, '3', 0, KBF_ALT)) << "the command keeps its built-in key";
    EXPECT_EQ(ID_VIEW_MIXER, Find(KEYCTX_GLOBAL, '3', 0, KBF_ALT)->command);
    // The second of the menu's lists is the global one, and a count of 1 limits the search to it.
    // New had no other key there, so the search must come back empty.
    EXPECT_EQ(nullptr, KeyMap_FindCommandBinding(KeyMap_MenuLists() + 1, 1, ID_FILE_NEW)) << "New lost its key";
    // The first round saves what came from the user's text, the second what came from the
    // program's own writing. The section stays at one line: no removal of Ctrl+N is written for
    // New, since the line for View.Mixer already implies it.
    for (int round = 0; round < 2; ++round) {
        Restart();
        b = Find(KEYCTX_GLOBAL, 'N', 0, KBF_CTRL);
        ASSERT_NE(nullptr, b) << round;
        EXPECT_EQ(ID_VIEW_MIXER, b->command) << round;
        EXPECT_EQ((std::vector<std::pair<std::wstring, std::wstring>>{{L"View.Mixer", L"Ctrl+N"}}),
                  Section(path_, L"Global"))
            << round;
    }
}

// The file's grammar and the merge, as the file shows them and as the map holds them.
TEST_F(KeyboardFile, TheFilesLinesChangeTheMapAsTheyShould)
{
    // Each row is one line of a file, loaded and saved. Null lines name built-in keys that are
    // taken away, numbered from 0. In the Alt+D row the plain key cannot stand beside chords
    // beginning with it, so the save lists the new binding and ten removals, from Null.0 for
    // Alt+D,1 to Null.9 for Alt+D,0.
    struct Case {
        const char* label;
        const wchar_t* section;
        const wchar_t* line;
        std::vector<std::pair<std::wstring, std::wstring>> written;   // the section after a save
    } cases[] = {
        {"two keys of one command share one line, in the map's order", L"Global", L"Edit.Copy=Ctrl+C;Ctrl+Insert",
         {{L"Edit.Copy", L"Ctrl+Insert;Ctrl+C"}}},
        {"\":\" also separates, written back as \";\"", L"Global", L"Edit.Copy=Ctrl+C:Ctrl+Insert",
         {{L"Edit.Copy", L"Ctrl+Insert;Ctrl+C"}}},
        {"a removal line removes the chord of layout 1", L"Global", L"Null.0=Alt+D,1", {{L"Null.0", L"Alt+D,1"}}},
        {"a plain Alt+D takes the place of the ten Alt+D chords", L"Global", L"View.Explorer=Alt+D",
         {{L"View.Explorer", L"Alt+D"}, {L"Null.0", L"Alt+D,1"}, {L"Null.1", L"Alt+D,2"}, {L"Null.2", L"Alt+D,3"},
          {L"Null.3", L"Alt+D,4"}, {L"Null.4", L"Alt+D,5"}, {L"Null.5", L"Alt+D,6"}, {L"Null.6", L"Alt+D,7"},
          {L"Null.7", L"Alt+D,8"}, {L"Null.8", L"Alt+D,9"}, {L"Null.9", L"Alt+D,0"}}},
        {"a punctuation key is written by its code", L"Global", L"View.Explorer=ctrl+vk186",
         {{L"View.Explorer", L"Ctrl+VK_186"}}},
        {"a value is read up to its first combination that does not parse", L"Global",
         L"View.Explorer=Ctrl+J;Ctrl+Nowhere;Ctrl+K", {{L"View.Explorer", L"Ctrl+J"}}},
        {"the number pad's 5 stays itself", L"TrackView", L"Edit.Split=VK_101", {{L"Edit.Split", L"VK_101"}}},
        {"and its removal too", L"TrackView", L"Null.0=VK_101", {{L"Null.0", L"VK_101"}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteIni(path_, std::wstring(L"[") + c.section + L"]\r\n" + c.line + L"\r\n"));
        LoadKeyboardMaps();
        SaveKeyboardMaps();
        EXPECT_EQ(c.written, Section(path_, c.section)) << c.label;
        // The second pass starts from the file the program wrote itself. A form that it writes but
        // reads differently would show up here as a changed section.
        LoadKeyboardMaps();
        SaveKeyboardMaps();
        EXPECT_EQ(c.written, Section(path_, c.section)) << c.label << ": the same again";
        // The next row has to start without the lines of this one, and its save must not find an
        // older file to add to.
        DeleteFileW(path_.c_str());
    }
    // What the map holds after those lines.
    ASSERT_TRUE(WriteIni(path_, L"[Global]\r\nEdit.Copy=Ctrl+C;Ctrl+Insert\r\nNull.0=Alt+D,1\r\n"
                                L"View.Explorer=Ctrl+J;Ctrl+Nowhere;Ctrl+K\r\n[TrackView]\r\nView.AudioBusTracks=Ctrl+Alt+D\r\n"));
    LoadKeyboardMaps();
    ASSERT_NE(nullptr, Find(KEYCTX_GLOBAL, VK_INSERT, 0, KBF_CTRL));
    EXPECT_EQ(ID_EDIT_COPY, Find(KEYCTX_GLOBAL, VK_INSERT, 0, KBF_CTRL)->command);
    EXPECT_EQ(ID_EDIT_COPY, Find(KEYCTX_GLOBAL, 'C', 0, KBF_CTRL)->command);
    EXPECT_EQ(nullptr, Find(KEYCTX_GLOBAL, 'D', '1', KBF_ALT)) << "layout 1's chord is removed";
    EXPECT_NE(nullptr, Find(KEYCTX_GLOBAL, 'D', '2', KBF_ALT)) << "layout 2's stays";
    // Ctrl+K is valid in itself, but it stands after the combination that does not parse, and the
    // rest of the value is dropped from there. Ctrl+J, standing before it, is kept.
    EXPECT_EQ(nullptr, Find(KEYCTX_GLOBAL, 'K', 0, KBF_CTRL)) << "not read past Ctrl+Nowhere";
    EXPECT_EQ(ID_VIEW_EXPLORER, Find(KEYCTX_GLOBAL, 'J', 0, KBF_CTRL)->command);
    EXPECT_EQ(ID_VIEW_AUDIO_BUS_TRACKS, Find(KEYCTX_TRACKVIEW, 'D', 0, KBF_CTRL | KBF_ALT)->command);
    // TrackView now has a plain Ctrl+Alt+D while Global has chords that begin with it. A plain key
    // clears the chords of its own list only, so the global chord must still be found.
    EXPECT_NE(nullptr, Find(KEYCTX_GLOBAL, 'D', '1', KBF_CTRL | KBF_ALT)) << "another list's chords stay";
    DeleteFileW(path_.c_str());
    ASSERT_TRUE(WriteIni(path_, L"[TrackView]\r\nEdit.Split=VK_101\r\n"));
    LoadKeyboardMaps();
    // Code 101 is VK_NUMPAD5. The same physical key sends VK_CLEAR, code 12, when Num Lock is off,
    // so the two must not be taken for each other when the file is read.
    EXPECT_EQ(ID_EDIT_SPLIT, Find(KEYCTX_TRACKVIEW, VK_NUMPAD5, 0, 0)->command);
    EXPECT_EQ(nullptr, Find(KEYCTX_TRACKVIEW, VK_CLEAR, 0, 0)) << "key 12 is another key";
}

TEST_F(KeyboardFile, WithThePreferenceTheBuiltInBindingsAreListedInADefaultSection)
{
    LoadKeyboardMaps();
    g_Prefs.saveNoPersistKeys = 1;
    SaveKeyboardMaps();
    const auto lines = Section(path_, L"Global.Default");
    size_t combinations = 0;
    // A line holds one combination more than it has semicolons: "Ctrl+Tab;F6" counts as two. The
    // sum must match the size of the built-in global list, not the number of lines.
    for (const auto& l : lines)
        combinations += std::count(l.second.begin(), l.second.end(), L';') + 1;
    EXPECT_EQ(61u, combinations);
    EXPECT_EQ(L"Ctrl+N", Value(path_, L"Global.Default", L"File.New"));
    EXPECT_EQ(L"Ctrl+Tab;F6", Value(path_, L"Global.Default", L"View.Next"));
    EXPECT_TRUE(Section(path_, L"Global").empty()) << "nothing differs";
    // The listing does not change the map when it is read.
    LoadKeyboardMaps();
    // Since flags are compared as well, this also shows that reading the listing has not turned
    // built-in bindings into the user's own.
    EXPECT_EQ(Defaults(KEYCTX_GLOBAL), KeyMap_GetContextList(KEYCTX_GLOBAL)->items);
    EXPECT_TRUE(Keyboard_LoadProblems().empty());
}

TEST_F(KeyboardFile, AnEmptiedListIsNotWrittenSoItsSectionStays)
{
    ASSERT_TRUE(WriteIni(path_, L"[Mixer]\r\nToggleSolo=S\r\n"));
    LoadKeyboardMaps();
    // Emptied in memory only. If the save wrote this list out, the user's ToggleSolo line would be
    // lost or joined by removals of the built-in keys.
    KeyMap_GetContextList(KEYCTX_MIXER)->items.clear();
    SaveKeyboardMaps();
    EXPECT_EQ(L"S", Value(path_, L"Mixer", L"ToggleSolo"));
}

TEST_F(KeyboardFile, ToolbarButtonsFollowTheirScriptByName)
{
    ASSERT_TRUE(WriteBytes(scripts_ + L"\\b.js", "//", 2));
    LoadKeyboardMaps();
    ASSERT_EQ(1, ScriptTable_GetCount());
    // The name is in the file straight after this call, with no save in between. The key is the
    // command number of the button, 40300, and the value is the script's name, which outlives a
    // renumbering.
    SetToolbarScriptName(ID_SCRIPT_FIRST);
    EXPECT_EQ(L"Script.b", Value(path_, L"Toolbar", L"40300"));
    EXPECT_EQ(ID_SCRIPT_FIRST, GetToolbarScriptCommand(ID_SCRIPT_FIRST));
    // A command that is not a script's comes back unchanged, so a caller can pass every button
    // through this function.
    EXPECT_EQ(ID_FILE_SAVE, GetToolbarScriptCommand(ID_FILE_SAVE));
    // A script that sorts before it takes its number: the button keeps to b.
    ASSERT_TRUE(WriteBytes(scripts_ + L"\\A.vb", "'", 1));
    Restart();
    // The button is still stored under 40300, but its name leads to b, which now has 40301. Taking
    // the stored number as the command would run A instead.
    EXPECT_EQ(ID_SCRIPT_FIRST + 1, GetToolbarScriptCommand(ID_SCRIPT_FIRST));
    EXPECT_EQ(0, GetToolbarScriptCommand(ID_SCRIPT_FIRST + 1)) << "no button stored there";
    EXPECT_TRUE(Keyboard_LoadProblems().empty()) << "[Toolbar] belongs to the file";
}

TEST_F(KeyboardFile, AToolbarSetKeepsItsScriptButtonThroughARenumberingAndDropsAGoneScript)
{
    ASSERT_TRUE(WriteBytes(scripts_ + L"\\b.js", "//", 2));
    LoadKeyboardMaps();
    // The script's button stands in the middle, so that the later checks also show that its
    // neighbours keep their order when it is renumbered or dropped.
    const tTOOLBARENTRY saved[] = {{ID_FILE_SAVE, 0}, {ID_SCRIPT_FIRST, 0}, {ID_EDIT_CUT, 0}};
    Toolbar_SaveSet(TOOLBAR_MAIN, saved, 3);
    EXPECT_EQ(L"Script.b", Value(path_, L"Toolbar", L"40300")) << "saving the set names its script";
    // Reads the stored set afresh at each call and keeps only the commands, in order, so that a
    // set can be compared in one line.
    const auto loaded = [] {
        tTOOLBARENTRY e[TOOLBAR_MAXBUTTONS];
        const int n = Toolbar_LoadSet(TOOLBAR_MAIN, e, TOOLBAR_MAXBUTTONS);
        std::vector<uint32_t> commands;
        for (int i = 0; i < n; ++i)
            commands.push_back(e[i].command);
        return commands;
    };
    EXPECT_EQ((std::vector<uint32_t>{ID_FILE_SAVE, ID_SCRIPT_FIRST, ID_EDIT_CUT}), loaded());
    // A.vb sorts first and takes 40300: the button stays with b, now 40301, in its place.
    ASSERT_TRUE(WriteBytes(scripts_ + L"\\A.vb", "'", 1));
    Restart();
    EXPECT_EQ((std::vector<uint32_t>{ID_FILE_SAVE, ID_SCRIPT_FIRST + 1, ID_EDIT_CUT}), loaded());
    // b gone: its button leaves the set, the rest stay.
    ASSERT_TRUE(DeleteFileW((scripts_ + L"\\b.js").c_str()));
    Restart();
    EXPECT_EQ((std::vector<uint32_t>{ID_FILE_SAVE, ID_EDIT_CUT}), loaded());
    // Leaves a set without entries behind, so that this test's buttons do not stay stored for the
    // main toolbar.
    Toolbar_SaveSet(TOOLBAR_MAIN, nullptr, 0);
}

TEST_F(KeyboardFile, ScriptKeysFollowTheirScriptWhenTheFolderChanges)
{
    ASSERT_TRUE(WriteBytes(scripts_ + L"\\b.js", "//", 2));
    ASSERT_TRUE(WriteIni(path_, L"[Global]\r\nScript.b=Ctrl+Shift+K\r\n"));
    LoadKeyboardMaps();
    ASSERT_NE(nullptr, Find(KEYCTX_GLOBAL, 'K', 0, KBF_CTRL | KBF_SHIFT));
    EXPECT_EQ(ID_SCRIPT_FIRST, Find(KEYCTX_GLOBAL, 'K', 0, KBF_CTRL | KBF_SHIFT)->command);
    ASSERT_TRUE(WriteBytes(scripts_ + L"\\A.vb", "'", 1));
    // No restart here: the list in memory has to follow the script by itself, from command 40300
    // to 40301, while its key stays the same.
    ASSERT_EQ(NK_S_OK, RebuildScriptMenu());
    ASSERT_NE(nullptr, Find(KEYCTX_GLOBAL, 'K', 0, KBF_CTRL | KBF_SHIFT));
    EXPECT_EQ(ID_SCRIPT_FIRST + 1, Find(KEYCTX_GLOBAL, 'K', 0, KBF_CTRL | KBF_SHIFT)->command);
    EXPECT_EQ(std::wstring(L"b"), ScriptTable_GetTitle(ID_SCRIPT_FIRST + 1));
    // The script menu shows the key beside its script.
    HMENU popup = CreatePopupMenu();
    BuildScriptMenu(popup);
    // The menu was empty before, so a count of 2 means one item for each script. They stand in the
    // order of their numbers, which the texts read by position rely on.
    ASSERT_EQ(2, GetMenuItemCount(popup));
    wchar_t text[64];
    GetMenuStringW(popup, 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(L"A", text);
    GetMenuStringW(popup, 1, text, 64, MF_BYPOSITION);
    // The key follows the title after U+0008. A has no key and therefore shows its bare title,
    // without the mark.
    EXPECT_STREQ(L"b\bCtrl+Shift+K", text);
    DestroyMenu(popup);
}

// A media or browser key arrives as WM_APPCOMMAND: bound when the Global list has its key.
TEST_F(KeyboardFile, AnApplicationCommandIsBoundWhenTheGlobalKeysHoldItsKey)
{
    ASSERT_TRUE(WriteIni(path_, L"[Global]\r\nView.Mixer=Volume Up\r\nView.Explorer=Ctrl+Browse Back\r\n"));
    LoadKeyboardMaps();
    const tKEYLIST* global = KeyMap_GetContextList(KEYCTX_GLOBAL);
    // The modifiers are part of the match, so each bound key is also tried with the wrong ones.
    // The values 0 and 19 lie just outside the application commands 1 to 18 that correspond to a
    // key, and must be refused and not mapped to some neighbouring key.
    struct Case {
        const char* label;
        int command;
        WORD keys;
        bool bound;
    } cases[] = {
        {"Volume Up", APPCOMMAND_VOLUME_UP, 0, true},
        {"Shift+Volume Up is another key", APPCOMMAND_VOLUME_UP, MK_SHIFT, false},
        {"Ctrl+Browse Back", APPCOMMAND_BROWSER_BACKWARD, MK_CONTROL, true},
        {"Browse Back alone is not bound", APPCOMMAND_BROWSER_BACKWARD, 0, false},
        {"Play is the timeline's, not a global key", APPCOMMAND_MEDIA_PLAY_PAUSE, 0, false},
        {"no command", 0, 0, false},
        {"beyond the keys", 19, 0, false},
    };
    for (const Case& c : cases) {
        // The high word holds the command together with the device bits, here those of a key, and
        // the low word the MK_ flags, as WM_APPCOMMAND delivers them.
        const LPARAM lParam = MAKELPARAM(c.keys, FAPPCOMMAND_KEY | c.command);
        EXPECT_EQ(c.bound, KeyMap_IsAppCommandBound(global, 0, lParam)) << c.label;
    }
}

// A damaged file: unknown names, keys out of range, a combination given twice, a name given twice, lines
// of a megabyte and binary data. What can be used is; the rest is reported once; the built-in map
// stays whole.
TEST_F(KeyboardFile, ADamagedFileLoadsWhatItCanReportsTheRestOnceAndKeepsTheBuiltInMap)
{
    // Used once as a value and once as a name. The line for View.EditDetails stands after both, so
    // it is found only if the reader gets past them.
    const std::wstring megabyte(1 << 20, L'A');
    const std::wstring text = L"[Global]\r\n"
                              L"Edit.Copy=Ctrl+C;Ctrl+Insert\r\n"
                              L"No.Such.Command=Ctrl+J\r\n"
                              L"View.Mixer=VK_999\r\n"
                              L"View.Trimmer=Ctrl+Shift+Nothing\r\n"
                              L"View.Explorer=Ctrl+J\r\n"
                              L"View.MediaPool=Ctrl+J\r\n"
                              L"Edit.Copy=Ctrl+B\r\n"
                              L"File.Save=" + megabyte + L"\r\n" +
                              megabyte + L"=Ctrl+K\r\n"
                              L"View.EditDetails=Ctrl+Shift+J\r\n"
                              L"[Bogus]\r\nx=y\r\n"
                              L"[TrackView]\r\n\x0001\x0002\xFFFE\x7F=\x0003;;,\r\nEdit.Split=Ctrl+Alt+S\r\n";
    ASSERT_TRUE(WriteIni(path_, text));
    // Taken before the load, because the copy in .bak must match the file as it stood at that
    // moment and the later save rewrites the file.
    const std::vector<uint8_t> original = ReadBytes(path_);
    LoadKeyboardMaps();

    // What could be used.
    EXPECT_EQ(ID_EDIT_COPY, Find(KEYCTX_GLOBAL, VK_INSERT, 0, KBF_CTRL)->command);
    EXPECT_EQ(ID_VIEW_MEDIA_POOL, Find(KEYCTX_GLOBAL, 'J', 0, KBF_CTRL)->command) << "the later line wins";
    ASSERT_NE(nullptr, Find(KEYCTX_GLOBAL, 'J', 0, KBF_CTRL | KBF_SHIFT)) << "read after the giant lines";
    EXPECT_EQ(ID_VIEW_EDIT_DETAILS, Find(KEYCTX_GLOBAL, 'J', 0, KBF_CTRL | KBF_SHIFT)->command);
    EXPECT_EQ(ID_EDIT_SPLIT, Find(KEYCTX_TRACKVIEW, 'S', 0, KBF_CTRL | KBF_ALT)->command);
    EXPECT_EQ(nullptr, Find(KEYCTX_GLOBAL, 'B', 0, KBF_CTRL)) << "a name's second line adds nothing";
    // The built-in map is whole: every default still there but the one a good line replaced.
    for (int c = 0; c < KEYCTX_COUNT; ++c) {
        for (const tKEYBINDING& d : Defaults(c)) {
            // The lookup wants the modifiers alone, so the built-in mark and the pass bits are
            // masked out of the default's flags.
            const tKEYBINDING* b = KeyMap_FindBinding(KeyMap_GetContextList(c), d.key, d.secondKey,
                                                      d.flags & KBF_MODIFIERS);
            ASSERT_NE(nullptr, b) << c << " " << d.command;
            EXPECT_EQ(d.command, b->command) << c << " " << d.key;
        }
    }
    // What could not, in one report.
    const auto& problems = Keyboard_LoadProblems();
    // Looks for a part of a line in all the problems, so the checks do not depend on the order of
    // the report or on how many lines it has.
    auto mentions = [&](const wchar_t* what) {
        for (const std::wstring& p : problems)
            if (p.find(what) != std::wstring::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(mentions(L"[Global] No.Such.Command: no command has this name"));
    EXPECT_TRUE(mentions(L"[Global] View.Mixer: \"VK_999\" is not a key combination"));
    EXPECT_TRUE(mentions(L"[Global] View.Trimmer: \"Ctrl+Shift+Nothing\" is not a key combination"));
    EXPECT_TRUE(mentions(L"[Global] Ctrl+J: given to both View.Explorer and View.MediaPool"));
    EXPECT_TRUE(mentions(L"[Global] Edit.Copy: given more than once"));
    EXPECT_TRUE(mentions(L"[Global] File.Save: the value is too long"));
    // A long name is cut to its first 60 characters and three dots, which keeps a megabyte out of
    // the report. Control characters are shown as question marks, which the check for TrackView
    // below looks for.
    EXPECT_TRUE(mentions((L"[Global] " + std::wstring(60, L'A') + L"...: no command").c_str()));
    EXPECT_TRUE(mentions(L"[Bogus]: not a section of the keyboard map"));
    EXPECT_TRUE(mentions(L"[TrackView] ??"));
    for (const std::wstring& p : problems)
        EXPECT_LT(p.size(), 200u) << "a line of the report stays short";

    EXPECT_EQ(original, ReadBytes(path_ + L".bak")) << "the file as it was is kept";
    HWND owner = nullptr;
    Keyboard_ShowLoadReport(owner);
    ASSERT_EQ(1u, g_Boxes.size());
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"No.Such.Command"));
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(path_ + L".bak"));
    // Showing the report uses it up: the second call must add no box, though the list of problems
    // has not been loaded anew.
    Keyboard_ShowLoadReport(owner);
    EXPECT_EQ(1u, g_Boxes.size()) << "reported once";

    // Written back, the file holds what was used and is sound on the next start.
    Restart();
    EXPECT_TRUE(Keyboard_LoadProblems().empty());
    for (const std::wstring& p : Keyboard_LoadProblems())
        ADD_FAILURE() << std::string(p.begin(), p.end());
    EXPECT_EQ(ID_VIEW_MEDIA_POOL, Find(KEYCTX_GLOBAL, 'J', 0, KBF_CTRL)->command);
    EXPECT_EQ(ID_EDIT_SPLIT, Find(KEYCTX_TRACKVIEW, 'S', 0, KBF_CTRL | KBF_ALT)->command);
    // The save leaves out the unknown section as well as the bad lines. Only the two sections with
    // a usable line of the user's remain.
    for (const std::wstring& s : SectionNames(path_))
        EXPECT_TRUE(s == L"Global" || s == L"TrackView") << std::string(s.begin(), s.end());
}

TEST_F(KeyboardFile, BinaryDataLoadsNothingButTheBuiltInMapAndIsReportedOnce)
{
    std::vector<uint8_t> noise(64 * 1024);
    // A fixed start value gives the same bytes on every run, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition, and the bits from 16 up are taken because the low
    // bits of such a generator repeat quickly.
    uint32_t seed = 12345;
    for (uint8_t& b : noise) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    // Some brackets and equals signs, as a damaged text file has them.
    for (size_t i = 0; i < noise.size(); i += 97)
        noise[i] = "[]=\n"[(i / 97) % 4];
    // The planted characters stand 97 bytes apart: "[" at 0, "]" at 97, "=" at 194, a line end at
    // 291, then "[" again. The file therefore begins with a bracket and not with a UTF-16 mark.
    ASSERT_TRUE(WriteBytes(path_, noise.data(), noise.size()));
    LoadKeyboardMaps();
    for (int c = 0; c < KEYCTX_COUNT; ++c)
        EXPECT_EQ(Defaults(c), KeyMap_GetContextList(c)->items) << c;
    EXPECT_FALSE(Keyboard_LoadProblems().empty());
    Keyboard_ShowLoadReport(nullptr);
    EXPECT_EQ(1u, g_Boxes.size());
    // The copy is compared byte for byte, so it has to be made from the raw file and not from what
    // the parser understood.
    EXPECT_EQ(noise, ReadBytes(path_ + L".bak"));
    Restart();
    EXPECT_TRUE(Keyboard_LoadProblems().empty()) << "the foreign sections are gone from the file";
    for (int c = 0; c < KEYCTX_COUNT; ++c)
        EXPECT_EQ(Defaults(c), KeyMap_GetContextList(c)->items) << c;
}

} // namespace
