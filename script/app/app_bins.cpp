// The application object's media-bin operations: the tree below the project's root bin, its bins and
// their entries of media.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include "media/media.h"
#include "model/media_bin.h"
#include "model/project.h"
#include "persist/undo_buffer.h"

namespace {

// Scripts receive these values as Kind from GetBinItem and pass them back to FindBinItem, so
// changing them changes the script interface.
constexpr int32_t kItemBin = 1;
constexpr int32_t kItemMedia = 2;

#define BIN_SCOPE(name) SCRIPT_FIND(name, CBinScope, L"media bin", nullptr, int32_t)

// One change of the bins: an undo step of its own outside a script run (inside one, the run's step
// holds it), with the tree's image saved before the change.
class CBinEdit {
public:
    // Create it after the scope's lock has succeeded and before the first change, while the tree's
    // image is still the old one. It keeps a reference to the scope, so it is declared after the
    // scope and C++ destroys it first.
    CBinEdit(CBinScope& scope, const wchar_t* what) : m_scope(scope)
    {
        // If no step could be begun, the edit still goes ahead and the destructor ends none.
        m_open = EditTx_Begin(scope.project, EDITKIND_MEDIABINS, what) == NK_S_OK;
        EditTx_SaveProjectPart(scope.project, nullptr, UNDOSAVE_MEDIABINS, 0);
    }
    ~CBinEdit()
    {
        // m_done separates the outcomes: after Done the project is marked dirty and the step ends
        // with 0; after an early return it is not marked and the step ends with 1.
        if (m_done)
            EditTx_MarkDirty(m_scope.project);
        if (m_open)
            (void)EditTx_End(m_scope.project, m_done ? 0 : 1);
    }
    CBinEdit(const CBinEdit&) = delete;
    CBinEdit& operator=(const CBinEdit&) = delete;
    // The change was made: the step records it and the windows hear of it.
    HRESULT Done(CDispatchObject* self)
    {
        // Set before the notification, so an error from ScriptApp_Note still reaches the caller
        // but the step is closed as made.
        m_done = true;
        m_scope.MarkChanged();
        return ScriptApp_Note(self, SCRIPTNOTE_BINS);
    }

private:
    CBinScope& m_scope;
    bool m_open = false;
    bool m_done = false;
};

HRESULT GetRootBin(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    tMEDIABIN* root = Project_GetMediaBinRoot(s.project);
    if (!root)
        return c.Fail(NK_E_FAIL, L"The project has no media bins.");
    return c.ReturnInt32(static_cast<int32_t>(root->dwId));
}

HRESULT GetBinItemCount(CDispatchObject*, tDISPCALL& c)
{
    BIN_SCOPE(s);
    return c.ReturnInt32(MediaBin_GetItemCount(s.bin));
}

HRESULT GetBinParent(CDispatchObject*, tDISPCALL& c)
{
    BIN_SCOPE(s);
    // The root has no parent and gives 0, which is where a script climbing the tree stops.
    return c.ReturnInt32(s.bin->pParent ? static_cast<int32_t>(s.bin->pParent->dwId) : 0);
}

// The item at an index: {Id, Kind}: a child bin's bin id (kind 1) or an entry's media id (kind 2).
HRESULT GetBinItem(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = 0;
    SCRIPT_CHECK(c.Int32(1, &index));
    BIN_SCOPE(s);
    const void* item = MediaBin_GetItem(s.bin, index);
    // Anything that is neither a bin nor an entry counts as a bad index. The kind must be settled
    // before the casts below, as the two structures keep their ids in different fields. Child bin
    // 7 gives {7, 1}, media 7 gives {7, 2}.
    const int32_t kind = MediaBin_ItemKind(item);
    if (kind != kItemBin && kind != kItemMedia)
        return ScriptApp_OutOfRange(c, L"The bin item index");
    const int32_t id = kind == kItemBin ? static_cast<int32_t>(static_cast<const tMEDIABIN*>(item)->dwId)
                                        : static_cast<const tMEDIABINENTRY*>(item)->nMediaId;
    auto* record = new (std::nothrow) CDispatchRecord(self->Owner());
    if (!record)
        return E_OUTOFMEMORY;
    record->AddInt32(L"Id", id);
    record->AddInt32(L"Kind", kind);
    return c.ReturnObject(record);
}

HRESULT FindBinItem(CDispatchObject*, tDISPCALL& c)
{
    int32_t id = 0, kind = 0;
    SCRIPT_CHECK(c.Int32(1, &id));
    SCRIPT_CHECK(c.Int32(2, &kind));
    BIN_SCOPE(s);
    // The kind decides whether the id is taken as a bin id or a media id. Any other kind is no
    // error but gives -1.
    return c.ReturnInt32(kind == kItemBin ? s.IndexOfChildBin(id) : kind == kItemMedia ? s.IndexOfEntry(id) : -1);
}

// A new bin under a parent: its id (the index among the parent's items is IndexOf... through FindBinItem).
HRESULT AddBin(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring name;
    SCRIPT_CHECK(c.Text(1, &name));
    BIN_SCOPE(s);
    // The lock comes before the edit object, so a refused lock returns without opening an undo
    // step.
    SCRIPT_CHECK(s.Lock());
    CBinEdit edit(s, L"Add Media Bin");
    tMEDIABIN* bin = nullptr;
    const NKRESULT hr = MediaBin_Create(s.project, &bin, s.bin, name.c_str());
    // Tested ahead of the general failure so that the script hears the exact reason.
    if (hr == MEDIABIN_E_NAMEUSED)
        return c.Fail(NK_E_FAIL, L"The bin holds a bin of that name already.");
    if (NK_FAILED(hr) || !bin)
        return c.Fail(NK_E_FAIL, L"The bin could not be made (its name may be empty).");
    SCRIPT_CHECK(edit.Done(self));
    return c.ReturnInt32(static_cast<int32_t>(bin->dwId));
}

HRESULT DeleteBin(CDispatchObject* self, tDISPCALL& c)
{
    BIN_SCOPE(s);
    // The root is recognised by its missing parent and refused before any lock or undo step.
    if (!s.bin->pParent)
        return c.Fail(NK_E_FAIL, L"The root bin cannot be deleted.");
    SCRIPT_CHECK(s.Lock());
    CBinEdit edit(s, L"Delete Media Bin");
    SCRIPT_CHECK(MediaBin_Destroy(s.project, s.bin));
    // Done goes on to call the scope's MarkChanged, so the pointer to the destroyed bin is cleared
    // first.
    s.bin = nullptr;
    return edit.Done(self);
}

// A media into a bin at a position (missing or negative: at the end); the index it took.
HRESULT AddMediaToBin(CDispatchObject* self, tDISPCALL& c)
{
    int32_t mediaId = 0, position = -1;
    SCRIPT_CHECK(c.Int32(1, &mediaId));
    SCRIPT_CHECK(c.Int32(2, &position, -1));
    BIN_SCOPE(s);
    tMEDIA* media = nullptr;
    if (NK_FAILED(MediaPool_FindById(&s.project->mediaPool, mediaId, &media)) || !media)
        return ScriptApp_Missing(c, L"media");
    SCRIPT_CHECK(s.Lock());
    CBinEdit edit(s, L"Add Media to Bin");
    tMEDIABINENTRY* entry = nullptr;
    if (NK_FAILED(MediaBin_AddEntry(s.project, &entry, s.bin, position, mediaId)) || !entry)
        return c.Fail(NK_E_FAIL, L"The media could not be added to the bin.");
    // Looked up from the new entry, because a position of -1 does not tell where the entry landed.
    const int32_t index = s.IndexOfItem(entry);
    SCRIPT_CHECK(edit.Done(self));
    return c.ReturnInt32(index);
}

HRESULT RemoveMediaFromBin(CDispatchObject* self, tDISPCALL& c)
{
    int32_t mediaId = 0;
    SCRIPT_CHECK(c.Int32(1, &mediaId));
    BIN_SCOPE(s);
    tMEDIABINENTRY* entry = s.FindEntry(mediaId);
    if (!entry)
        return c.Fail(NK_E_FAIL, L"The bin holds no entry of that media.");
    SCRIPT_CHECK(s.Lock());
    CBinEdit edit(s, L"Remove Media from Bin");
    SCRIPT_CHECK(MediaBin_DeleteEntry(s.project, entry));
    return edit.Done(self);
}

HRESULT GetBinName(CDispatchObject*, tDISPCALL& c)
{
    BIN_SCOPE(s);
    return c.ReturnText(s.bin->pszName);
}

HRESULT SetBinName(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring name;
    SCRIPT_CHECK(c.Text(1, &name));
    BIN_SCOPE(s);
    SCRIPT_CHECK(s.Lock());
    CBinEdit edit(s, L"Rename Media Bin");
    const NKRESULT hr = MediaBin_SetName(s.project, s.bin, name.c_str());
    if (hr == MEDIABIN_E_NAMEUSED)
        return c.Fail(NK_E_FAIL, L"A bin beside it has that name already.");
    if (NK_FAILED(hr))
        return c.Fail(NK_E_FAIL, L"The bin could not be renamed (the name may be empty).");
    return edit.Done(self);
}

}  // namespace

// The functions above have internal linkage and are reached through this table. The row of nulls
// ends it, so a new member goes before that row with an unused id; 240 to 250 are taken here.
const tDISPMEMBER ScriptApp_BinMembers[] = {
    {L"GetRootBin", 240, GetRootBin, nullptr},
    {L"GetBinItemCount", 241, GetBinItemCount, nullptr},
    {L"GetBinParent", 242, GetBinParent, nullptr},
    {L"GetBinItem", 243, GetBinItem, nullptr},
    {L"FindBinItem", 244, FindBinItem, nullptr},
    {L"AddBin", 245, AddBin, nullptr},
    {L"DeleteBin", 246, DeleteBin, nullptr},
    {L"AddMediaToBin", 247, AddMediaToBin, nullptr},
    {L"RemoveMediaFromBin", 248, RemoveMediaFromBin, nullptr},
    {L"GetBinName", 249, GetBinName, nullptr},
    {L"SetBinName", 250, SetBinName, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
