#include "script/script_xml.h"

#include <windows.h>
#include <msxml2.h>
#include <stdio.h>
#include <wchar.h>
#include <stdint.h>

namespace {

// mingw's import libraries lack these identifiers.
const CLSID kClsidDomDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
const IID kIidDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

template <class T>
struct CRef {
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

struct CBstr {
    BSTR b = nullptr;
    ~CBstr() { SysFreeString(b); }
};

// Markup declarations (a document type, entities, element lists) and character data sections are
// refused before the parser sees them; comments are the one "<!" form taken.
bool HasDeclarations(const wchar_t* text)
{
    for (const wchar_t* p = wcsstr(text, L"<!"); p; p = wcsstr(p + 2, L"<!")) {
        if (wcsncmp(p, L"<!--", 4) != 0)
            return true;
    }
    return false;
}

bool NameIs(IXMLDOMNode* node, const wchar_t* name)
{
    CBstr n;
    return SUCCEEDED(node->get_nodeName(&n.b)) && n.b && wcscmp(n.b, name) == 0;
}

bool HasAttributes(IXMLDOMNode* node)
{
    CRef<IXMLDOMNamedNodeMap> map;
    long count = 0;
    return SUCCEEDED(node->get_attributes(&map)) && map && SUCCEEDED(map->get_length(&count)) && count > 0;
}

// Calls visit for each child element; text that is not white space, and nodes other than elements
// and comments, refuse the message.
template <class F>
bool ForEachElement(IXMLDOMNode* parent, F visit)
{
    CRef<IXMLDOMNodeList> children;
    if (FAILED(parent->get_childNodes(&children)) || !children)
        return false;
    long count = 0;
    if (FAILED(children->get_length(&count)))
        return false;
    for (long i = 0; i < count; ++i) {
        CRef<IXMLDOMNode> child;
        if (FAILED(children->get_item(i, &child)) || !child)
            return false;
        DOMNodeType type;
        if (FAILED(child->get_nodeType(&type)))
            return false;
        if (type == NODE_COMMENT)
            continue;
        if (type == NODE_TEXT) {
            CBstr t;
            if (FAILED(child->get_text(&t.b)))
                return false;
            for (const wchar_t* c = t.b; c && *c; ++c)
                if (!iswspace(*c))
                    return false;
            continue;
        }
        if (type != NODE_ELEMENT || HasAttributes(child.p) || !visit(child.p))
            return false;
    }
    return true;
}


// The text of an element that holds only text (and comments), blanks at either end dropped.
bool ReadText(IXMLDOMNode* node, std::wstring* out)
{
    CRef<IXMLDOMNodeList> children;
    long count = 0;
    if (FAILED(node->get_childNodes(&children)) || !children || FAILED(children->get_length(&count)))
        return false;
    for (long i = 0; i < count; ++i) {
        CRef<IXMLDOMNode> child;
        DOMNodeType type;
        if (FAILED(children->get_item(i, &child)) || !child || FAILED(child->get_nodeType(&type)))
            return false;
        if (type != NODE_TEXT && type != NODE_COMMENT)
            return false;
    }
    CBstr text;
    if (FAILED(node->get_text(&text.b)))
        return false;
    std::wstring s = text.b ? text.b : L"";
    const size_t first = s.find_first_not_of(L" \t\r\n");
    const size_t last = s.find_last_not_of(L" \t\r\n");
    *out = first == std::wstring::npos ? std::wstring() : s.substr(first, last - first + 1);
    return true;
}

// A path: not empty, and refused when longer than the limit, never cut.
bool ReadPath(IXMLDOMNode* node, std::wstring* path)
{
    std::wstring s;
    if (!ReadText(node, &s) || s.empty() || s.size() >= MAX_PATH)
        return false;
    *path = s;
    return true;
}

// A count of 100-ns units or a save type: decimal digits only, within the bound.
bool ReadNumber(IXMLDOMNode* node, uint64_t bound, uint64_t* value)
{
    std::wstring text;
    if (!ReadText(node, &text) || text.empty() || text.size() > 19)
        return false;
    uint64_t v = 0;
    for (wchar_t ch : text) {
        if (ch < L'0' || ch > L'9')
            return false;
        v = v * 10 + static_cast<uint64_t>(ch - L'0');
    }
    if (v > bound)
        return false;
    *value = v;
    return true;
}

// The longest time a render covers (about 29,000 years, far inside 64 bits when added).
constexpr uint64_t kMaxTime = 1ull << 62;
constexpr size_t kMaxRenders = 16;

bool ReadRender(IXMLDOMNode* item, tSCRIPTNETRENDER* r)
{
    enum : unsigned { kOutput = 1, kStart = 2, kLength = 4, kMarkers = 8, kRenderer = 16, kSaveType = 32 };
    unsigned seen = 0;
    bool ok = ForEachElement(item, [&](IXMLDOMNode* field) {
        std::wstring text;
        uint64_t n = 0;
        auto once = [&](unsigned bit) {
            if (seen & bit)
                return false;
            seen |= bit;
            return true;
        };
        if (NameIs(field, L"Output"))
            return once(kOutput) && ReadPath(field, &r->output);
        if (NameIs(field, L"Start"))
            return once(kStart) && ReadNumber(field, kMaxTime, &n) && ((r->start = static_cast<int64_t>(n)), true);
        if (NameIs(field, L"Length"))
            return once(kLength) && ReadNumber(field, kMaxTime, &n) && ((r->length = static_cast<int64_t>(n)), true);
        if (NameIs(field, L"SaveType"))
            return once(kSaveType) && ReadNumber(field, 0xFFFFFFFFu, &n) && ((r->saveType = static_cast<uint32_t>(n)), true);
        if (NameIs(field, L"Markers")) {
            if (!once(kMarkers) || !ReadText(field, &text) || (text != L"true" && text != L"false"))
                return false;
            r->markers = text == L"true";
            return true;
        }
        if (NameIs(field, L"Renderer"))
            return once(kRenderer) && ReadText(field, &text) && text.size() == 38 && text[0] == L'{' &&
                   SUCCEEDED(IIDFromString(text.c_str(), &r->renderer));
        return false;
    });
    // The output and the file format are needed; the rest has defaults.
    return ok && (seen & kOutput) && (seen & kRenderer);
}

} // namespace

NKRESULT ScriptXml_Parse(const wchar_t* text, tSCRIPTXMLREQUEST* request)
{
    request->scripts.clear();
    if (!text || !text[0] || HasDeclarations(text))
        return NK_E_INVALIDARG;
    CRef<IXMLDOMDocument2> doc;
    HRESULT hr = CoCreateInstance(kClsidDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kIidDomDocument2,
                                  reinterpret_cast<void**>(&doc));
    if (FAILED(hr))
        return hr;
    doc->put_async(VARIANT_FALSE);
    doc->put_validateOnParse(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);
    {
        CBstr name;
        name.b = SysAllocString(L"ProhibitDTD");
        VARIANT on;
        VariantInit(&on);
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        doc->setProperty(name.b, on);   // older parsers lack it: the scan above refused DTDs already
    }
    CBstr source;
    source.b = SysAllocString(text);
    if (!source.b)
        return NK_E_OUTOFMEMORY;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (FAILED(doc->loadXML(source.b, &loaded)) || loaded != VARIANT_TRUE)
        return NK_E_INVALIDARG;
    CRef<IXMLDOMDocumentType> doctype;
    if (SUCCEEDED(doc->get_doctype(&doctype)) && doctype)
        return NK_E_INVALIDARG;
    CRef<IXMLDOMElement> top;
    if (FAILED(doc->get_documentElement(&top)) || !top)
        return NK_E_INVALIDARG;
    IXMLDOMNode* root = top.p;
    if (!NameIs(root, L"Top") || HasAttributes(root))
        return NK_E_INVALIDARG;
    std::vector<std::wstring> scripts;
    std::vector<tSCRIPTNETRENDER> renders;
    bool ok = ForEachElement(root, [&](IXMLDOMNode* host) {
        if (NameIs(host, L"NetRender")) {
            return ForEachElement(host, [&](IXMLDOMNode* item) {
                tSCRIPTNETRENDER render;
                if (!NameIs(item, L"Render") || renders.size() >= kMaxRenders || !ReadRender(item, &render))
                    return false;
                renders.push_back(render);
                return true;
            });
        }
        if (!NameIs(host, L"ScriptHost"))
            return false;
        return ForEachElement(host, [&](IXMLDOMNode* item) {
            std::wstring path;
            if (!NameIs(item, L"RunScript") || !ReadPath(item, &path))
                return false;
            scripts.push_back(path);
            return true;
        });
    });
    if (!ok || (scripts.empty() && renders.empty()))
        return NK_E_INVALIDARG;
    request->scripts = std::move(scripts);
    request->renders = std::move(renders);
    return NK_S_OK;
}

void ScriptXml_BuildNetRender(const tSCRIPTNETRENDER& r, std::wstring* text)
{
    wchar_t clsid[40] = {};
    StringFromGUID2(r.renderer, clsid, 40);
    wchar_t numbers[128];
    swprintf(numbers, 128, L"<Start>%lld</Start><Length>%lld</Length>", static_cast<long long>(r.start),
             static_cast<long long>(r.length));
    wchar_t saveType[48];
    swprintf(saveType, 48, L"<SaveType>%lu</SaveType>", static_cast<unsigned long>(r.saveType));
    *text = L"<Top><NetRender><Render><Output>" + ScriptXml_Escape(r.output.c_str()) + L"</Output>" + numbers +
            L"<Markers>" + (r.markers ? L"true" : L"false") + L"</Markers><Renderer>" + clsid + L"</Renderer>" +
            saveType + L"</Render></NetRender></Top>";
}

void ScriptXml_BuildNetRenderReply(const wchar_t* output, NKRESULT result, std::wstring* reply)
{
    wchar_t code[16];
    swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(result));
    *reply = L"<Top><NetRender><RenderDone><Output>" + ScriptXml_Escape(output) + L"</Output><Result>" + code +
             L"</Result></RenderDone></NetRender></Top>";
}

std::wstring ScriptXml_Escape(const wchar_t* text)
{
    std::wstring out;
    for (const wchar_t* p = text; p && *p; ++p) {
        switch (*p) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&apos;"; break;
        default: out += *p; break;
        }
    }
    return out;
}

void ScriptXml_BuildRunReply(const wchar_t* path, NKRESULT result, std::wstring* reply)
{
    wchar_t code[16];
    swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(result));
    *reply = L"<Top><ScriptHost><RunScriptDone><Path>" + ScriptXml_Escape(path) + L"</Path><Result>" + code +
             L"</Result></RunScriptDone></ScriptHost></Top>";
}
