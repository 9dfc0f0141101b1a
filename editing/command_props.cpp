/*
 * Shows a modal dialog that edits one command record and keeps a list of named templates that can
 * fill it. The list lives in one shared vector, loaded from an XML file on first need and written
 * back when a template is saved from the dialog and at shutdown. The dialog copies record to
 * controls when it opens and controls to record when it closes; picking a template changes only
 * the controls. Statics hold the list, the file path and the open dialog with no locking, so calls
 * belong on one thread.
 */
#include "editing/command_props.h"

#include <msxml2.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "framework/nkapp.h"
#include "nklang.h"
#include "nktime.h"
#include "resources/editing_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

const CLSID kClsidDomDocument = {0x2933bf90, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kIidDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const NKRESULT kCancelled = static_cast<NKRESULT>(0x8004E00C);
const NKRESULT kNoWindow = static_cast<NKRESULT>(0x8004E00F);
const NKRESULT kCannotOpen = static_cast<NKRESULT>(0x8004E007);
const NKRESULT kShortRead = static_cast<NKRESULT>(0x8004E008);
const NKRESULT kNoTemplates = static_cast<NKRESULT>(0x8004E00A);

// Suggestions for the command box only: the record holds the command as plain text, and nothing
// here checks it against this list.
const wchar_t* const kCommandTypes[] = {
    L"URL",    L"TEXT",   L"WMClosedCaption", L"WMTextBodytext", L"WMTextHeadline", L"Title",     L"Author",
    L"Copyright", L"HotSpotPlay", L"HotSpotBrowse", L"HotSpotSeek", L"SCOTT EOM", L"SCOTT Cue In",
};

// Null means not loaded yet; an empty list means a load was tried or the templates were all
// removed. Pointers into it last only until the list changes.
std::vector<tCMDTEMPLATE>* s_Templates = nullptr;
std::wstring s_File;   // empty: beside the program
// Set before the dialog's window exists, while s_OpenDialog is set only in WM_INITDIALOG; between
// the two, the dialog is open but has no handle to post to.
bool s_Open = false;
std::wstring s_ShownPosition;   // the position's text as the dialog showed it
HWND s_OpenDialog = nullptr;

// Owns one COM reference and releases it at scope end. Take its address only while it is empty,
// since a pointer written over a held one is never released, and do not copy it, since both copies
// would release.
template <class T> struct CRef {
    T* p = nullptr;
    ~CRef()
    {
        if (p)
            p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Cuts the text to capacity - 1 characters and ends it with a zero: with capacity 4, "abcdef"
// becomes "abc". Null text gives an empty string.
void Copy(wchar_t* out, int capacity, const wchar_t* text)
{
    if (capacity <= 0)
        return;
    wcsncpy(out, text ? text : L"", capacity - 1);
    out[capacity - 1] = 0;
}

std::wstring FilePath()
{
    if (!s_File.empty())
        return s_File;
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    const size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
    return folder + L"cmdtemp.xml";
}

std::wstring NodeName(IXMLDOMNode* node)
{
    BSTR name = nullptr;
    std::wstring out;
    if (SUCCEEDED(node->get_nodeName(&name)) && name)
        out = name;
    SysFreeString(name);
    return out;
}

// The value of the element's "#text" child.
void ElementText(IXMLDOMNode* element, wchar_t* out, int capacity)
{
    // An element without text must still yield an empty string. If there are several "#text"
    // children, the last one wins, as each copy overwrites the one before.
    out[0] = 0;
    IXMLDOMNode* child = nullptr;
    element->get_firstChild(&child);
    while (child) {
        if (NodeName(child) == L"#text") {
            VARIANT v;
            VariantInit(&v);
            if (SUCCEEDED(child->get_nodeValue(&v)) && v.vt == VT_BSTR)
                Copy(out, capacity, v.bstrVal);
            VariantClear(&v);
        }
        IXMLDOMNode* next = nullptr;
        child->get_nextSibling(&next);
        child->Release();
        child = next;
    }
}

// Calls f on each direct child in document order. The child is only lent to f, and its next
// sibling is fetched after f returns, so f must neither release the child nor take it out of the
// tree.
template <class F> void ForChildren(IXMLDOMNode* parent, F f)
{
    IXMLDOMNode* child = nullptr;
    parent->get_firstChild(&child);
    while (child) {
        f(child);
        IXMLDOMNode* next = nullptr;
        child->get_nextSibling(&next);
        child->Release();
        child = next;
    }
}

NKRESULT ReadFileText(const std::wstring& path, std::wstring* text)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return kCannotOpen;
    LARGE_INTEGER size = {};
    GetFileSizeEx(h, &size);
    // Templates are small: a file past a few megabytes is not ours.
    if (size.QuadPart > 16 * 1024 * 1024) {
        CloseHandle(h);
        return kShortRead;
    }
    // The two spare zero bytes keep the buffer from being empty when the file is.
    std::vector<char> bytes(static_cast<size_t>(size.QuadPart) + 2, 0);
    DWORD read = 0;
    const BOOL ok = ReadFile(h, bytes.data(), static_cast<DWORD>(size.QuadPart), &read, nullptr);
    CloseHandle(h);
    if (!ok || read != static_cast<DWORD>(size.QuadPart))
        return kShortRead;
    // The file is taken as UTF-16, two bytes to a character; an odd last byte is dropped, so 7
    // bytes give 3 characters.
    text->assign(reinterpret_cast<const wchar_t*>(bytes.data()), read / 2);
    return NK_S_OK;
}

// Writes the line as UTF-16, the form ReadFileText takes back, indented two spaces per level.
void WriteLine(HANDLE h, int level, const std::wstring& line)
{
    const std::wstring whole = std::wstring(static_cast<size_t>(level) * 2, L' ') + line + L"\r\n";
    DWORD written = 0;
    WriteFile(h, whole.data(), static_cast<DWORD>(whole.size() * sizeof(wchar_t)), &written, nullptr);
}

void WriteElement(HANDLE h, const wchar_t* tag, const wchar_t* text)
{
    // Escaping can make a text up to five times longer.
    std::vector<wchar_t> escaped(wcslen(text) * 5 + 1);
    // The longest replacement turns one & into the five characters of &amp;, so "a&b" gets room
    // for 16 characters and uses 7 and the terminator. With this size the escaping never cuts a
    // text short.
    CommandTemplates_Escape(text, escaped.data(), static_cast<int>(escaped.size()));
    WriteLine(h, 2, std::wstring(L"<") + tag + L">" + escaped.data() + L"</" + tag + L">");
}

// Names match without regard to case, and the first match is returned. It does not load the list:
// before EnsureList has run it finds nothing.
tCMDTEMPLATE* Find(const wchar_t* name)
{
    if (!s_Templates || !name)
        return nullptr;
    for (tCMDTEMPLATE& t : *s_Templates)
        if (_wcsicmp(t.name, name) == 0)
            return &t;
    return nullptr;
}

void EnsureList()
{
    if (s_Templates)
        return;
    // The list is made before the load, so a missing or unreadable file leaves it empty and later
    // calls do not try the file again.
    s_Templates = new std::vector<tCMDTEMPLATE>();
    (void)LoadCommandTemplates();
}

// ---- The dialog ----

const tTIMEFORMAT* Format()
{
    static tTIMEFORMAT none = {};
    return g_MainTrackView ? &g_MainTrackView->timeFormat : &none;
}

std::wstring ItemText(HWND dialog, int id)
{
    const int n = GetWindowTextLengthW(GetDlgItem(dialog, id));
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    // The call writes a terminator too, hence the n + 1 characters; the resize below takes it off
    // again.
    GetDlgItemTextW(dialog, id, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
}

void FillTemplateCombo(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, IDC_CP_TEMPLATE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    if (s_Templates)
        for (const tCMDTEMPLATE& t : *s_Templates)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.name));
}

void ReadBack(HWND dialog, tCMDPROPS* r)
{
    Copy(r->parameter, CMDPROPS_TEXT_MAX, ItemText(dialog, IDC_CP_PARAMETER).c_str());
    Copy(r->comment, CMDPROPS_TEXT_MAX, ItemText(dialog, IDC_CP_COMMENT).c_str());
    Copy(r->command, CMDPROPS_TEXT_MAX, ItemText(dialog, IDC_CP_COMMAND).c_str());
    std::wstring position = ItemText(dialog, IDC_CP_POSITION);
    // The text shows the position only to the format's precision: unchanged, the position stays.
    if (position == s_ShownPosition)
        return;
    if (position.size() > 260)
        position.resize(260);
    // A text that does not parse, or parses to a negative time, leaves the record's position as it
    // was.
    int64_t t = r->position;
    const wchar_t* end = nullptr;
    if (NkTextToNanoTimeTokenEx(position.c_str(), Format(), r->position, 0x40000000u, &t, &end) == 0 && t >= 0)
        r->position = t;
}

void ShowRecord(HWND dialog, const tCMDPROPS* r)
{
    SetDlgItemTextW(dialog, IDC_CP_PARAMETER, r->parameter);
    SetDlgItemTextW(dialog, IDC_CP_COMMENT, r->comment);
    SetDlgItemTextW(dialog, IDC_CP_COMMAND, r->command);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG stores the record, and a dialog gets messages before that one, so
    // WM_DESTROY tests it.
    auto* r = reinterpret_cast<tCMDPROPS*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        r = reinterpret_cast<tCMDPROPS*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        r->window = dialog;
        s_OpenDialog = dialog;
        for (int id : {IDC_CP_PARAMETER, IDC_CP_COMMENT, IDC_CP_COMMAND})
            SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, CMDPROPS_TEXT_MAX - 1, 0);
        // The limit leaves room for the terminator, so Copy never has to cut what was typed.
        SendDlgItemMessageW(dialog, IDC_CP_COMMAND, CB_LIMITTEXT, CMDPROPS_TEXT_MAX - 1, 0);
        for (const wchar_t* type : kCommandTypes)
            SendDlgItemMessageW(dialog, IDC_CP_COMMAND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type));
        ShowRecord(dialog, r);
        // Must come before the combo is filled and the name looked up: both treat an unloaded list
        // as having no templates.
        EnsureList();
        FillTemplateCombo(dialog);
        wchar_t name[CMDTEMPLATE_NAME_MAX];
        SetDlgItemTextW(dialog, IDC_CP_TEMPLATE, CmdTemplates_FindName(r, name, CMDTEMPLATE_NAME_MAX) ? name
                                                                                                   : L"(Untitled)");
        wchar_t position[128] = {};
        NkNanoTimeToTextN(position, 128, Format(), r->position, 0);
        SetDlgItemTextW(dialog, IDC_CP_POSITION, position);
        s_ShownPosition = position;
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_CP_TEMPLATE:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                const LRESULT i = SendDlgItemMessageW(dialog, IDC_CP_TEMPLATE, CB_GETCURSEL, 0, 0);
                wchar_t name[CMDTEMPLATE_NAME_MAX] = {};
                // The length is checked first because CB_GETLBTEXT writes the whole string
                // whatever the buffer's size. The template is then found by its text, so the
                // combo's order need not match the list's.
                if (i >= 0 && SendDlgItemMessageW(dialog, IDC_CP_TEMPLATE, CB_GETLBTEXTLEN, i, 0) < CMDTEMPLATE_NAME_MAX)
                    SendDlgItemMessageW(dialog, IDC_CP_TEMPLATE, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
                if (const tCMDTEMPLATE* t = Find(name)) {
                    SetDlgItemTextW(dialog, IDC_CP_PARAMETER, t->parameter);
                    SetDlgItemTextW(dialog, IDC_CP_COMMENT, t->comment);
                    SetDlgItemTextW(dialog, IDC_CP_COMMAND, t->type);
                }
            }
            return TRUE;
        case IDC_CP_SAVETEMPLATE: {
            const std::wstring name = ItemText(dialog, IDC_CP_TEMPLATE);
            if (name.empty())
                return TRUE;
            // The template is made from the record, so what was typed has to reach the record
            // first.
            ReadBack(dialog, r);
            CmdTemplates_Put(r, name.c_str());
            FillTemplateCombo(dialog);
            SaveCommandTemplates();
            // Refilling the combo also cleared its edit field, so the name is put back.
            SetDlgItemTextW(dialog, IDC_CP_TEMPLATE, name.c_str());
            return TRUE;
        }
        case IDC_CP_DELETETEMPLATE:
            // Changes the list in memory only; the file is not written here.
            CmdTemplates_Remove(ItemText(dialog, IDC_CP_TEMPLATE).c_str());
            FillTemplateCombo(dialog);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // OK and Cancel both copy the controls into the record; only the returned result tells
            // the caller which it was.
            ReadBack(dialog, r);
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        if (r)
            r->window = nullptr;
        s_OpenDialog = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

NKRESULT (*g_CommandPropertiesHook)(HWND owner, tCMDPROPS* record) = nullptr;

// A hook, when set, replaces the dialog entirely and its result is returned unchanged; it never
// sees a null record.
NKRESULT CommandProperties_Show(HWND owner, tCMDPROPS* record)
{
    if (!record)
        return NK_E_INVALIDARG;
    if (g_CommandPropertiesHook)
        return g_CommandPropertiesHook(owner, record);
    if (s_Open) {
        // One at a time: the open one ends as cancelled, and nothing else opens.
        if (s_OpenDialog)
            PostMessageW(s_OpenDialog, WM_COMMAND, IDCANCEL, 0);
        return kCancelled;
    }
    s_Open = true;
    INT_PTR result;
    if (HNKLANG lang = NkApp_GetLanguage())
        result = NkDialogBoxParam(lang, IDD_COMMANDPROPS, owner, DialogProc, reinterpret_cast<LPARAM>(record));
    else
        result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_COMMANDPROPS), owner, DialogProc,
                                 reinterpret_cast<LPARAM>(record));
    s_Open = false;
    // DialogBoxParam gives -1 when it fails and 0 for an invalid owner window. Otherwise the
    // result is the IDOK or IDCANCEL that DialogProc passed to EndDialog.
    if (result == -1 || result == 0)
        return kNoWindow;
    return result == IDOK ? NK_S_OK : kCancelled;
}

namespace {

// Needs COM joined on this thread and s_Templates already made. Templates gather in a local list
// and are added only after the whole text has parsed, so a failure leaves the shared list
// untouched.
NKRESULT ParseTemplates(const std::wstring& text)
{
    NKRESULT hr;
    CRef<IXMLDOMDocument2> doc;
    hr = CoCreateInstance(kClsidDomDocument, nullptr, CLSCTX_INPROC_SERVER, kIidDomDocument2,
                          reinterpret_cast<void**>(&doc));
    if (FAILED(hr))
        return hr;
    doc->put_async(VARIANT_FALSE);
    doc->put_validateOnParse(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);
    {
        // No document type definitions: nothing outside the file is read.
        BSTR name = SysAllocString(L"ProhibitDTD");
        VARIANT on;
        VariantInit(&on);
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        doc->setProperty(name, on);
        SysFreeString(name);
    }
    BSTR source = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!source)
        return NK_E_OUTOFMEMORY;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    hr = doc->loadXML(source, &loaded);
    SysFreeString(source);
    if (FAILED(hr) || loaded != VARIANT_TRUE)
        return kNoTemplates;
    bool found = false;
    std::vector<tCMDTEMPLATE> read;
    ForChildren(doc.p, [&](IXMLDOMNode* top) {
        // Other top-level nodes, such as the XML declaration, are passed over.
        if (found || _wcsicmp(NodeName(top).c_str(), L"TEMPLATES") != 0)
            return;
        found = true;
        ForChildren(top, [&](IXMLDOMNode* item) {
            // Starts zeroed, so a field missing from the file reads as an empty string.
            tCMDTEMPLATE t = {};
            ForChildren(item, [&](IXMLDOMNode* field) {
                const std::wstring name = NodeName(field);
                if (_wcsicmp(name.c_str(), L"NAME") == 0)
                    ElementText(field, t.name, CMDTEMPLATE_NAME_MAX);
                else if (_wcsicmp(name.c_str(), L"TYPE") == 0)
                    ElementText(field, t.type, CMDPROPS_TEXT_MAX);
                else if (_wcsicmp(name.c_str(), L"PARAMETER") == 0)
                    ElementText(field, t.parameter, CMDPROPS_TEXT_MAX);
                else if (_wcsicmp(name.c_str(), L"COMMENT") == 0)
                    ElementText(field, t.comment, CMDPROPS_TEXT_MAX);
            });
            read.push_back(t);
        });
    });
    if (!found)
        return kNoTemplates;
    // Adds to the list instead of replacing it: loading two templates into a list of three gives
    // five.
    s_Templates->insert(s_Templates->end(), read.begin(), read.end());
    return NK_S_OK;
}

} // namespace

NKRESULT LoadCommandTemplates()
{
    if (!s_Templates)
        s_Templates = new std::vector<tCMDTEMPLATE>();
    std::wstring text;
    NKRESULT hr = ReadFileText(FilePath(), &text);
    if (NK_FAILED(hr))
        return hr;
    // The parser is a COM object: a thread that has not joined COM joins it for the read.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    hr = ParseTemplates(text);
    // Each successful join, S_FALSE included, needs its own CoUninitialize; a failed one, as on a
    // thread already in another apartment model, must have none. ParseTemplates has released its
    // document by now, so no COM object outlives this.
    if (SUCCEEDED(joined))
        CoUninitialize();
    return hr;
}

void SaveCommandTemplates()
{
    // With no templates the file stays as it is; CREATE_ALWAYS below would otherwise empty it.
    if (!s_Templates || s_Templates->empty())
        return;
    HANDLE h = CreateFileW(FilePath().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    WriteLine(h, 0, L"<?xml version=\"1.0\" standalone=\"yes\"?>");
    WriteLine(h, 0, L"<TEMPLATES>");
    for (const tCMDTEMPLATE& t : *s_Templates) {
        WriteLine(h, 1, L"<TEMPLATE>");
        WriteElement(h, L"NAME", t.name);
        WriteElement(h, L"TYPE", t.type);
        WriteElement(h, L"PARAMETER", t.parameter);
        WriteElement(h, L"COMMENT", t.comment);
        WriteLine(h, 1, L"</TEMPLATE>");
    }
    WriteLine(h, 0, L"</TEMPLATES>");
    CloseHandle(h);
}

// A list that was never loaded is not written. A later call that needs the list would load it
// again from the file.
void CommandTemplates_Shutdown(HINSTANCE)
{
    if (!s_Templates)
        return;
    SaveCommandTemplates();
    delete s_Templates;
    s_Templates = nullptr;
}

void CommandTemplates_SetFile(const wchar_t* path)
{
    // The old list is dropped without being saved, and the next use loads from the new file. A
    // null path goes back to the file beside the program.
    delete s_Templates;
    s_Templates = nullptr;
    s_File = path ? path : L"";
}

int CmdTemplates_Count()
{
    EnsureList();
    return static_cast<int>(s_Templates->size());
}

// Null for an index out of range. The pointer is good only until a template is added or removed or
// the list is dropped.
const tCMDTEMPLATE* CmdTemplates_At(int index)
{
    EnsureList();
    return index >= 0 && index < static_cast<int>(s_Templates->size()) ? &(*s_Templates)[static_cast<size_t>(index)]
                                                                        : nullptr;
}

void CmdTemplates_Put(const tCMDPROPS* r, const wchar_t* name)
{
    if (!r || !name || !name[0])
        return;
    EnsureList();
    tCMDTEMPLATE* t = Find(name);
    if (!t) {
        s_Templates->push_back(tCMDTEMPLATE{});
        t = &s_Templates->back();
    }
    // The name is written for an existing template too: saving "intro" over "Intro" keeps its
    // place in the list but takes the new spelling.
    Copy(t->name, CMDTEMPLATE_NAME_MAX, name);
    Copy(t->type, CMDPROPS_TEXT_MAX, r->command);
    Copy(t->parameter, CMDPROPS_TEXT_MAX, r->parameter);
    Copy(t->comment, CMDPROPS_TEXT_MAX, r->comment);
}

void CmdTemplates_Remove(const wchar_t* name)
{
    if (!s_Templates || !name)
        return;
    for (size_t i = 0; i < s_Templates->size(); ++i)
        if (_wcsicmp((*s_Templates)[i].name, name) == 0) {
            s_Templates->erase(s_Templates->begin() + static_cast<std::ptrdiff_t>(i));
            // Stops after the first match, as the erase has shifted the later entries down by one.
            return;
        }
}

// Finds the first template whose type, parameter and comment all equal the record's, ignoring
// case; the position plays no part. When it returns false, name is left unwritten.
bool CmdTemplates_FindName(const tCMDPROPS* r, wchar_t* name, int capacity)
{
    if (!s_Templates || !r)
        return false;
    for (const tCMDTEMPLATE& t : *s_Templates)
        if (_wcsicmp(t.type, r->command) == 0 && _wcsicmp(t.parameter, r->parameter) == 0
            && _wcsicmp(t.comment, r->comment) == 0) {
            Copy(name, capacity, t.name);
            return true;
        }
    return false;
}

void CommandTemplates_Escape(const wchar_t* text, wchar_t* out, int capacity)
{
    if (capacity <= 0)
        return;
    int n = 0;
    auto put = [&](const wchar_t* s) {
        const int len = static_cast<int>(wcslen(s));
        // Using >= keeps one place for the terminator. A piece goes in whole or not at all, so the
        // output never ends in half an entity.
        if (n + len >= capacity)
            return false;
        wmemcpy(out + n, s, static_cast<size_t>(len));
        n += len;
        return true;
    };
    for (const wchar_t* p = text ? text : L""; *p; ++p) {
        wchar_t one[2] = {*p, 0};
        // An & that already begins &amp; is copied as it is, and the rest follows letter by
        // letter: "a&b" becomes "a&amp;b", and "a&amp;b" stays the same.
        const wchar_t* piece = *p == L'&' ? (wcsncmp(p, L"&amp;", 5) == 0 ? L"&" : L"&amp;")
                               : *p == L'<' ? L"&lt;"
                               : *p == L'>' ? L"&gt;"
                                            : one;
        if (!put(piece))
            break;
    }
    out[n] = 0;
}
