// Reading the program's help file and making a topic's page.
#include "nk_helpfile.h"

#include "nkhelp.h"
#include "nksync.h"

#include <wchar.h>

#include <cwctype>
#include <memory>
#include <mutex>

namespace {

// A help file past this is not one (the shipped file is a few tens of kilobytes).
constexpr DWORD kMaxFileBytes = 8u << 20;

// ReadHeading refuses a heading without a number, so ids[0] exists in each parsed topic. Links use
// it as the identity of a topic that has several numbers.
struct tTOPIC {
    std::vector<int32_t> ids;
    std::wstring         title;
    std::vector<std::wstring> lines;
};

// What one read of a file came to, failures included, so that a failed read is cached as well.
// Document compares written and size with the file to notice a change. topics may be partly filled
// when result is NKHELP_DAMAGED.
struct tDOC {
    std::wstring        path;
    FILETIME            written = {};
    DWORD               size = 0;
    int                 result = NKHELP_NOFILE;
    int                 badLine = 0;
    std::wstring        name;
    std::vector<tTOPIC> topics;
};

// Guards g_Cached, which Document replaces as a whole. Callers hold their own shared_ptr, so a
// page being made from the old document survives a reload on another thread.
CSrwLock               g_Lock;
std::shared_ptr<tDOC>    g_Cached;

std::wstring Trim(const std::wstring& s)
{
    size_t a = 0, b = s.size();
    while (a < b && iswspace(s[a]))
        ++a;
    while (b > a && iswspace(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// A decimal topic number at text[at], of at most 10 digits and in range; its end in *end.
bool ReadNumber(const std::wstring& text, size_t at, int32_t* value, size_t* end)
{
    size_t i = at;
    // Ten digits fit easily in an int64_t, so the range test can wait until after the loop. An
    // eleventh digit fails the number instead of being cut off: 2147483647 reads, 2147483648 and
    // 12345678901 do not.
    int64_t n = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9' && i - at < 10)
        n = n * 10 + (text[i++] - L'0');
    if (i == at || n > INT32_MAX || (i < text.size() && text[i] >= L'0' && text[i] <= L'9'))
        return false;
    *value = static_cast<int32_t>(n);
    *end = i;
    return true;
}

// "== ids | title": false when the line is a heading that does not read.
bool ReadHeading(const std::wstring& line, tTOPIC* topic)
{
    const size_t bar = line.find(L'|');
    if (bar == std::wstring::npos)
        return false;
    // Parse passes only lines that start with "==", so bar is at least 2. "== 5, 7 | Keys" gives "
    // 5, 7 " here, then ids 5 and 7 and the title "Keys".
    const std::wstring ids = line.substr(2, bar - 2);
    size_t i = 0;
    while (i < ids.size()) {
        if (iswspace(ids[i]) || ids[i] == L',') {
            ++i;
            continue;
        }
        int32_t id = 0;
        if (!ReadNumber(ids, i, &id, &i))
            return false;
        topic->ids.push_back(id);
    }
    topic->title = Trim(line.substr(bar + 1));
    return !topic->ids.empty() && !topic->title.empty();
}

// Goes line by line with topic as the state: null in the head of the file, then the topic that
// takes the lines. A bad line stops the reading and leaves its number, counted from 1, in badLine.
// A text without topics is damaged with badLine still 0.
void Parse(const std::wstring& text, tDOC* doc)
{
    tTOPIC* topic = nullptr;
    size_t at = 0;
    int number = 0;
    // The <= gives the part after the last LF its turn, even when it is empty; at then becomes
    // size + 1 and ends the loop.
    while (at <= text.size()) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.compare(0, 2, L"==") == 0) {
            tTOPIC next;
            if (!ReadHeading(line, &next)) {
                doc->result = NKHELP_DAMAGED;
                doc->badLine = number;
                return;
            }
            doc->topics.push_back(std::move(next));
            // push_back may move the topics in memory, so the pointer is taken anew after each
            // heading.
            topic = &doc->topics.back();
        } else if (!topic) {
            if (line.compare(0, 7, L"@title ") == 0)
                doc->name = Trim(line.substr(7));
            else if (!Trim(line).empty() && line[0] != L'#') {
                doc->result = NKHELP_DAMAGED;
                doc->badLine = number;
                return;
            }
        } else if (line.empty() || line[0] != L'#') {
            // Lines starting with '#' are dropped inside a topic too; blank ones are kept because
            // they part paragraphs.
            topic->lines.push_back(line);
        }
    }
    for (tTOPIC& t : doc->topics) {
        while (!t.lines.empty() && Trim(t.lines.back()).empty())
            t.lines.pop_back();
        while (!t.lines.empty() && Trim(t.lines.front()).empty())
            t.lines.erase(t.lines.begin());
    }
    doc->result = doc->topics.empty() ? NKHELP_DAMAGED : NKHELP_FOUND;
}

std::shared_ptr<tDOC> Load(const std::wstring& path)
{
    auto doc = std::make_shared<tDOC>();
    doc->path = path;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return doc;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        return doc;
    }
    // Stored before the checks that can fail, so that a damaged file is also known as unchanged
    // and not read again for each request.
    doc->written = info.ftLastWriteTime;
    doc->size = info.nFileSizeLow;
    doc->result = NKHELP_DAMAGED;
    if (info.nFileSizeHigh || info.nFileSizeLow > kMaxFileBytes) {
        CloseHandle(file);
        return doc;
    }
    std::string bytes(info.nFileSizeLow, '\0');
    DWORD got = 0;
    const BOOL read = bytes.empty() || ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    if (!read || got != bytes.size())
        return doc;
    size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::wstring text;
    if (bytes.size() > skip) {
        // The first call measures, the second converts. MB_ERR_INVALID_CHARS makes bytes that are
        // not UTF-8 fail, so such a file counts as damaged as a whole.
        const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + skip,
                                          static_cast<int>(bytes.size() - skip), nullptr, 0);
        if (n <= 0)
            return doc;
        text.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + skip, static_cast<int>(bytes.size() - skip),
                            text.data(), n);
    }
    Parse(text, doc.get());
    return doc;
}

// The file, read again when it changed since it was cached.
std::shared_ptr<tDOC> Document(const std::wstring& path)
{
    std::lock_guard<CSrwLock> hold(g_Lock);
    if (g_Cached && _wcsicmp(g_Cached->path.c_str(), path.c_str()) == 0) {
        WIN32_FILE_ATTRIBUTE_DATA now = {};
        const bool exists = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &now) != 0;
        // A cached NKHELP_NOFILE holds while the path does not exist. If the file exists but could
        // not be opened, the two sides differ and it is tried again at the next request.
        if (exists == (g_Cached->result != NKHELP_NOFILE) &&
            (!exists || (CompareFileTime(&now.ftLastWriteTime, &g_Cached->written) == 0 &&
                         now.nFileSizeLow == g_Cached->size)))
            return g_Cached;
    }
    g_Cached = Load(path);
    return g_Cached;
}

const tTOPIC* Find(const tDOC& doc, int32_t id)
{
    // The first topic in file order wins when two headings carry the same number.
    for (const tTOPIC& t : doc.topics)
        for (int32_t own : t.ids)
            if (own == id)
                return &t;
    return nullptr;
}

std::wstring MadeText(const std::wstring& name)
{
    PFNNKHELPTEXT source = NkHelp_CurrentTextSource();
    // The source is asked twice: without a buffer for the length, not counting the terminator,
    // then with room for n + 1 characters. A text whose length changed in between counts as not
    // available.
    const int32_t n = source ? source(name.c_str(), nullptr, 0) : -1;
    if (n <= 0)
        return L"(This list is not available.)";
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    if (source(name.c_str(), text.data(), n + 1) != n)
        return L"(This list is not available.)";
    text.resize(static_cast<size_t>(n));
    return text;
}

// A line's text with its links written as their text; the links' targets join the page's.
std::wstring ShowLine(const tDOC& doc, const std::wstring& line, tHELPPAGE* page)
{
    std::wstring out;
    size_t i = 0;
    while (i < line.size()) {
        const size_t open = line.find(L"[[", i);
        if (open == std::wstring::npos) {
            out += line.substr(i);
            break;
        }
        out += line.substr(i, open - i);
        int32_t id = 0;
        size_t end = 0;
        const size_t close = line.find(L"]]", open + 2);
        if (close == std::wstring::npos || !ReadNumber(line, open + 2, &id, &end) ||
            (end != close && line[end] != L'|')) {
            // What does not read as a link stays plain text: the brackets are written and the
            // search goes on right behind them.
            out += L"[[";
            i = open + 2;
            continue;
        }
        const tTOPIC* target = Find(doc, id);
        // [[5]] shows the title of topic 5 and [[5|the keys]] shows "the keys". If there is no
        // topic 5, the second form still shows its text but adds no link.
        std::wstring shown = end == close ? (target ? target->title : L"") : line.substr(end + 1, close - end - 1);
        out += shown;
        if (target) {
            bool known = false;
            for (const tHELPLINK& l : page->links)
                known = known || l.topic == target->ids[0];
            if (!known)
                page->links.push_back({target->ids[0], target->title});
        }
        i = close + 2;
    }
    return out;
}

} // namespace

int HelpFile_ReadPage(const std::wstring& path, int32_t topic, tHELPPAGE* page, int* line)
{
    const std::shared_ptr<tDOC> doc = Document(path);
    *page = tHELPPAGE();
    if (line)
        *line = doc->badLine;
    if (doc->result != NKHELP_FOUND)
        return doc->result;
    page->topic = topic;
    page->name = doc->name.empty() ? L"Help" : doc->name;
    const tTOPIC* t = Find(*doc, topic);
    if (!t)
        return NKHELP_NOTOPIC;
    page->title = t->title;
    for (const std::wstring& l : t->lines) {
        const std::wstring bare = Trim(l);
        if (bare.size() > 2 && bare.front() == L'{' && bare.back() == L'}' && bare.find(L' ') == std::wstring::npos) {
            // Made text does not pass through ShowLine, so a "[[" in it appears as written.
            std::wstring made = MadeText(bare.substr(1, bare.size() - 2));
            // The maker's lines end in LF or CR LF; the page's in CR LF.
            for (wchar_t c : made) {
                if (c == L'\r')
                    continue;
                if (c == L'\n')
                    page->text += L"\r\n";
                else
                    page->text += c;
            }
            if (!page->text.empty() && page->text.back() != L'\n')
                page->text += L"\r\n";
            continue;
        }
        page->text += ShowLine(*doc, l, page);
        page->text += L"\r\n";
    }
    while (page->text.size() >= 2 && page->text.compare(page->text.size() - 2, 2, L"\r\n") == 0)
        page->text.resize(page->text.size() - 2);
    return NKHELP_FOUND;
}
