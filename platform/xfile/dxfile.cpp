// The COM-style objects of the file services over a parsed document. Every
// object a client receives keeps the whole document alive, so children and
// resolved references stay valid after their parent is released.
#include "dxfile.h"

#include "guarded_mapping.h"
#include "xfile_document.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using xfile::Child;
using xfile::Document;
using xfile::Node;
using DocumentPtr = std::shared_ptr<const Document>;

// Reported by GetId where there is no identifier to give: for binary objects, and for references
// that carry no GUID.
constexpr GUID kNoGuid{};

// Follows the two-call convention: with a null buffer, length only receives the size needed; with
// a buffer, length gives its capacity on entry and the size used on return. The size includes the
// terminator, so the name Cube needs 5.
HRESULT CopyName(const std::string& name, bool named, LPSTR buffer, DWORD* length)
{
    if (!length)
        return DXFILEERR_BADVALUE;
    // An unnamed object needs 0 bytes, which tells it apart from a named one with an empty name,
    // which needs 1.
    const DWORD required = named ? static_cast<DWORD>(name.size() + 1) : 0;
    if (!buffer) {
        *length = required;
        return DXFILE_OK;
    }
    // The buffer stays untouched and length receives the needed size, so the caller can allocate
    // and call again. An unnamed object never ends up here, as its needed size is 0.
    if (*length < required) {
        *length = required;
        return DXFILEERR_BADVALUE;
    }
    // c_str ends in a terminator, so copying size() + 1 bytes carries it along. An unnamed object
    // still leaves an empty string in a buffer that has room, though the length reported is 0.
    if (named)
        std::memcpy(buffer, name.c_str(), required);
    else if (*length > 0)
        buffer[0] = '\0';
    *length = required;
    return DXFILE_OK;
}

// Presents a binary child as a forward-only stream. The read position belongs to this object, not
// to the document, so two objects over the same child read independently.
class BinaryObject final : public TRefCounted<IDirectXFileBinary> {
public:
    BinaryObject(DocumentPtr doc, const Child& child) : doc_(std::move(doc)), child_(child) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectXFileObject || riid == IID_IDirectXFileBinary) {
            // The pointer handed out counts as a new reference, which the client must release.
            AddRef();
            *object = static_cast<IDirectXFileBinary*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetName(LPSTR buffer, DWORD* length) override { return CopyName({}, false, buffer, length); }
    HRESULT GetId(GUID* guid) override
    {
        if (!guid)
            return DXFILEERR_BADVALUE;
        *guid = kNoGuid;
        return DXFILE_OK;
    }
    HRESULT GetSize(DWORD* size) override
    {
        if (!size)
            return DXFILEERR_BADVALUE;
        *size = static_cast<DWORD>(child_.bytes.size());
        return DXFILE_OK;
    }
    HRESULT GetMimeType(LPCSTR* mimeType) override
    {
        if (!mimeType)
            return DXFILEERR_BADVALUE;
        *mimeType = "application/octet-stream";
        return DXFILE_OK;
    }
    HRESULT Read(LPVOID data, DWORD size, DWORD* read) override
    {
        if (!data && size > 0)
            return DXFILEERR_BADVALUE;
        // position_ grows by at most what is left, so it never passes the end and this subtraction
        // cannot wrap.
        const std::size_t left = child_.bytes.size() - position_;
        // The end is an error only for a read that asks for something; a read of 0 bytes succeeds
        // there. With 10 bytes and reads of 8, the first call returns 8, the second returns 2 with
        // DXFILE_OK, and the third reports DXFILEERR_NOMOREDATA.
        if (left == 0 && size > 0) {
            if (read)
                *read = 0;
            return DXFILEERR_NOMOREDATA;
        }
        const std::size_t n = std::min<std::size_t>(left, size);
        // data may be null when size is 0, and memcpy must not be given a null pointer even for 0
        // bytes.
        if (n > 0)
            std::memcpy(data, child_.bytes.data() + position_, n);
        position_ += n;
        if (read)
            *read = static_cast<DWORD>(n);
        return DXFILE_OK;
    }

private:
    // child_ refers into the document, so this share of ownership is what keeps the reference
    // valid.
    DocumentPtr doc_;
    const Child& child_;
    std::size_t position_ = 0;
};

// A client's view of one node. It owns no data of its own beyond a cursor over the children;
// names, types and data come straight from the shared document.
class DataObject final : public TRefCounted<IDirectXFileData> {
public:
    DataObject(DocumentPtr doc, const Node& node) : doc_(std::move(doc)), node_(node) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectXFileObject || riid == IID_IDirectXFileData) {
            AddRef();
            *object = static_cast<IDirectXFileData*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetName(LPSTR buffer, DWORD* length) override
    {
        return CopyName(node_.name, node_.named, buffer, length);
    }
    HRESULT GetId(GUID* guid) override
    {
        if (!guid)
            return DXFILEERR_BADVALUE;
        *guid = node_.id;
        return DXFILE_OK;
    }
    // Hands out pointers into the document's storage, not copies: a null member asks for the whole
    // data, a name for that member alone. The client must not write through or free them, and they
    // hold only while the document lives and the node's data has not been given up.
    HRESULT GetData(LPCSTR member, DWORD* size, void** data) override
    {
        if (!size || !data)
            return DXFILEERR_BADVALUE;
        // Data given up by the release functions further down is reported as not found, with the
        // outputs cleared so that no stale pointer is used.
        if (node_.released) {
            *size = 0;
            *data = nullptr;
            return DXFILEERR_NOTFOUND;
        }
        if (!member) {
            *size = static_cast<DWORD>(node_.Size());
            *data = const_cast<std::uint8_t*>(node_.Flat());
            return DXFILE_OK;
        }
        const auto& members = node_.tmpl->members;
        // A member's size is the distance to the next offset, so the offsets need one entry more
        // than the members they describe. With offsets 0, 4 and 52, member 1 starts at 4 and is 48
        // bytes long.
        for (std::size_t i = 0; i < members.size() && i + 1 < node_.memberOffsets.size(); ++i) {
            if (members[i].name == member) {
                const std::size_t at = node_.memberOffsets[i];
                *size = node_.memberOffsets[i + 1] - node_.memberOffsets[i];
                // At may return null for the range; the same offset is then taken within the block
                // Flat returns. The const_cast is there because the interface hands out void*,
                // while the document is shared as const.
                const std::uint8_t* bytes = node_.At(at, *size);
                *data = const_cast<std::uint8_t*>(bytes ? bytes : node_.Flat() + at);
                return DXFILE_OK;
            }
        }
        return DXFILEERR_NOTFOUND;
    }
    // The pointer leads to the template's own GUID rather than to a copy, so the client must not
    // free it.
    HRESULT GetType(const GUID** type) override
    {
        if (!type)
            return DXFILEERR_BADVALUE;
        *type = &node_.tmpl->guid;
        return DXFILE_OK;
    }
    // Defined after ReferenceObject, since it creates one.
    HRESULT GetNextObject(IDirectXFileObject** child) override;
    // These two accessors serve the free functions below, which reach the node and its document
    // after a dynamic_cast from the public interface.
    const Node& GetNode() const { return node_; }
    const Document& GetDocument() const { return *doc_; }
    // Loaded objects cannot be extended: the three Add methods refuse without looking at their
    // arguments.
    HRESULT AddDataObject(IDirectXFileData*) override { return DXFILEERR_NOTDONEYET; }
    HRESULT AddDataReference(LPCSTR, const GUID*) override { return DXFILEERR_NOTDONEYET; }
    HRESULT AddBinaryObject(LPCSTR, const GUID*, LPCSTR, LPVOID, DWORD) override { return DXFILEERR_NOTDONEYET; }

private:
    DocumentPtr doc_;
    const Node& node_;
    // Only moves forward. It belongs to this wrapper, so another DataObject over the same node
    // starts again from the first child.
    std::size_t nextChild_ = 0;
};

// A reference child answers to IDirectXFileDataReference only, never to
// IDirectXFileData: a client must resolve it to reach the object.
class ReferenceObject final : public TRefCounted<IDirectXFileDataReference> {
public:
    ReferenceObject(DocumentPtr doc, const Child& child) : doc_(std::move(doc)), child_(child) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectXFileObject || riid == IID_IDirectXFileDataReference) {
            AddRef();
            *object = static_cast<IDirectXFileDataReference*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetName(LPSTR buffer, DWORD* length) override
    {
        // This is the name the reference looks for, the same one Resolve uses. A reference by GUID
        // alone has an empty name and is reported as unnamed.
        return CopyName(child_.name, !child_.name.empty(), buffer, length);
    }
    HRESULT GetId(GUID* guid) override
    {
        if (!guid)
            return DXFILEERR_BADVALUE;
        *guid = child_.hasGuid ? child_.guid : kNoGuid;
        return DXFILE_OK;
    }
    // Looks the target up at the time of the call, so a reference to something the document lacks
    // shows up here and not when the reference is enumerated. Each success creates a new
    // DataObject with its own child cursor.
    HRESULT Resolve(IDirectXFileData** data) override
    {
        if (!data)
            return DXFILEERR_BADVALUE;
        *data = nullptr;
        // The GUID takes part in the search only when the reference carries one; null leaves the
        // name as the only key.
        const Node* target = doc_->FindNamed(child_.name, child_.hasGuid ? &child_.guid : nullptr);
        if (!target)
            return DXFILEERR_BADDATAREFERENCE;
        *data = new (std::nothrow) DataObject(doc_, *target);
        return *data ? DXFILE_OK : DXFILEERR_BADALLOC;
    }

private:
    DocumentPtr doc_;
    const Child& child_;
};

HRESULT DataObject::GetNextObject(IDirectXFileObject** child)
{
    if (!child)
        return DXFILEERR_BADVALUE;
    *child = nullptr;
    if (nextChild_ >= node_.children.size())
        return DXFILEERR_NOMOREOBJECTS;
    const Child& c = node_.children[nextChild_++];
    // Each wrapper receives its own share of the document, which is why a child may outlive the
    // object it came from. References are handed out unresolved.
    switch (c.kind) {
    case Child::Kind::Object: *child = new (std::nothrow) DataObject(doc_, *c.object); break;
    case Child::Kind::Reference: *child = new (std::nothrow) ReferenceObject(doc_, c); break;
    case Child::Kind::Binary: *child = new (std::nothrow) BinaryObject(doc_, c); break;
    }
    return *child ? DXFILE_OK : DXFILEERR_BADALLOC;
}

// Walks the top-level objects of a document in order, and also finds objects by GUID or name.
// Lookups leave the position of the walk alone.
class EnumObject final : public TRefCounted<IDirectXFileEnumObject> {
public:
    explicit EnumObject(DocumentPtr doc) : doc_(std::move(doc)) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectXFileEnumObject) {
            AddRef();
            *object = static_cast<IDirectXFileEnumObject*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetNextDataObject(IDirectXFileData** data) override
    {
        if (!data)
            return DXFILEERR_BADVALUE;
        *data = nullptr;
        // A document may hold both objects and an error. The objects are handed out first, and the
        // error then takes the place of the normal end of the enumeration, so a client that stops
        // early does not see it.
        if (next_ >= doc_->topLevel.size())
            return FAILED(doc_->error) ? doc_->error : DXFILEERR_NOMOREOBJECTS;
        *data = new (std::nothrow) DataObject(doc_, *doc_->topLevel[next_]);
        if (!*data)
            return DXFILEERR_BADALLOC;
        // Moves on only once the object exists, so a call that failed for lack of memory can be
        // repeated for the same object.
        ++next_;
        return DXFILE_OK;
    }
    HRESULT GetDataObjectById(REFGUID guid, IDirectXFileData** data) override
    {
        if (!data)
            return DXFILEERR_BADVALUE;
        *data = nullptr;
        const Node* n = doc_->FindById(guid);
        if (!n)
            return DXFILEERR_NOTFOUND;
        *data = new (std::nothrow) DataObject(doc_, *n);
        return *data ? DXFILE_OK : DXFILEERR_BADALLOC;
    }
    HRESULT GetDataObjectByName(LPCSTR name, IDirectXFileData** data) override
    {
        if (!data || !name)
            return DXFILEERR_BADVALUE;
        *data = nullptr;
        const Node* n = doc_->FindNamed(name, nullptr);
        if (!n)
            return DXFILEERR_NOTFOUND;
        *data = new (std::nothrow) DataObject(doc_, *n);
        return *data ? DXFILE_OK : DXFILEERR_BADALLOC;
    }

    DWORD ErrorLine() const { return FAILED(doc_->error) ? doc_->errorLine : 0; }
    // A document parsed from the client's memory has no source and so never counts as changed.
    bool Changed() const { return doc_->source && doc_->source->Changed(); }

private:
    DocumentPtr doc_;
    std::size_t next_ = 0;
};

// A file's bytes, mapped into memory when the system allows, else read.
// The parser populates the mapping ahead of its reading, in one call for a
// binary file and window by window for a text file, rather than page by page
// as it first touches it. A document whose arrays are read in place keeps it.
// Only regular files are read: opening without blocking keeps a FIFO without
// a writer from stalling the caller, and a device such as /dev/zero is never
// read at all. A mesh exported again while it loads is an everyday case: the
// mapping is guarded, so that pages cut off the file read as zeros rather
// than end the process, and Changed tells the reader to refuse what it read.
class FileBytes final : public xfile::Source {
public:
    // DXFILEERR_FILENOTFOUND when the file cannot be opened or read,
    // DXFILEERR_BADFILETYPE when it is no regular file.
    HRESULT Open(const char* path)
    {
        // The descriptor stays open for the life of this object, because Changed and CopyOut go
        // back to it. O_CLOEXEC keeps it from passing to programs the process starts.
        fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0)
            return DXFILEERR_FILENOTFOUND;
        // Asking the descriptor rather than the path ties the answer to the file actually opened,
        // even if the path is replaced meanwhile. The result is kept as the state Changed compares
        // against.
        if (::fstat(fd_, &opened_) != 0 || !S_ISREG(opened_.st_mode))
            return DXFILEERR_BADFILETYPE;
        // mmap refuses a length of 0, so an empty file succeeds here with neither mapping nor
        // copy, and Span is empty.
        if (opened_.st_size <= 0)
            return DXFILE_OK;
        size_ = static_cast<std::size_t>(opened_.st_size);
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (p != MAP_FAILED) {
            guard_ = xfile::GuardMapping(static_cast<const std::uint8_t*>(p), size_);
            // The mapping is adopted only once it has a guard slot. Without one it is unmapped
            // again and the file is read into memory instead, since an unguarded access past a cut
            // would end the process.
            if (guard_ >= 0) {
                mapped_ = static_cast<const std::uint8_t*>(p);
                return DXFILE_OK;
            }
            ::munmap(p, size_);
        }
        copy_.resize(size_);
        std::size_t got = 0;
        while (got < size_) {
            // read may return less than asked, hence the loop. A return of 0 before size_ bytes
            // means the file is shorter than fstat said: of 100 expected bytes, 60 followed by 0
            // gives DXFILEERR_FILECHANGED.
            const ssize_t n = ::read(fd_, copy_.data() + got, size_ - got);
            if (n <= 0)
                return n == 0 ? DXFILEERR_FILECHANGED : DXFILEERR_FILENOTFOUND;
            got += static_cast<std::size_t>(n);
        }
        return DXFILE_OK;
    }
    ~FileBytes() override
    {
        if (mapped_) {
            // The guard goes before the mapping, as the system may reuse the address range for
            // something else as soon as it is unmapped.
            xfile::UnguardMapping(guard_);
            ::munmap(const_cast<std::uint8_t*>(mapped_), size_);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    std::span<const std::uint8_t> Span() const
    {
        return mapped_ ? std::span<const std::uint8_t>(mapped_, size_)
                       : std::span<const std::uint8_t>(copy_.data(), copy_.size());
    }
    // Whether the file was cut short under the mapping, or its size or time
    // of change differ from when it was opened (written over in place).
    bool Changed() const override
    {
        if (xfile::MappingWasCut(guard_))
            return true;
        // A descriptor that can no longer be queried counts as changed. The time is compared down
        // to nanoseconds, so a rewrite of the same size within the same second can still be
        // noticed.
        struct stat now {};
        return ::fstat(fd_, &now) != 0 || now.st_size != opened_.st_size ||
               now.st_mtim.tv_sec != opened_.st_mtim.tv_sec || now.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec;
    }
    // Pages of a private mapping that were never written: the file backs
    // them. A copy read into memory has nothing to give back.
    void DropPages(const std::uint8_t* p, std::size_t n) const override
    {
        if (!mapped_ || p < mapped_ || p + n > mapped_ + size_)
            return;
        xfile::ReportReadProgress(static_cast<std::size_t>(p + n - mapped_));
        const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        // Rounds inwards, start up and end down, because a page at either edge may hold bytes of a
        // neighbour still being read. With 4096-byte pages, offset 5000 and 10000 bytes, the range
        // 5000 to 15000 shrinks to 8192 to 12288, a single page.
        const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
        const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(page - 1);
        // A range that covers no whole page ends up with end at or below begin, and end - begin
        // would then wrap. Dropped pages are not lost: the next access brings them back from the
        // file.
        if (end > begin)
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }

    void Prefetch(const std::uint8_t* p, std::size_t n) const override
    {
        if (!mapped_ || p < mapped_ || p >= mapped_ + size_)
            return;
        xfile::ReportReadProgress(static_cast<std::size_t>(p - mapped_));
        // Callers may ask for a window that runs past the end; it is cut to what the mapping
        // holds.
        n = std::min(n, static_cast<std::size_t>(mapped_ + size_ - p));
        const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        // Rounds down, as madvise requires an aligned start. Unlike in DropPages, taking in a
        // neighbour's bytes does no harm here.
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(p) + n;
#ifdef MADV_POPULATE_READ
        // This form returns once the pages are in place. A kernel that does not know it fails the
        // call, and the weaker hint below, which merely suggests reading ahead, is given instead.
        if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ) == 0)
            return;
#endif
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_WILLNEED);
    }

    // Bytes held in copy_ are already in memory, and CopyOut refuses them.
    bool CopiesOut() const override { return mapped_ != nullptr; }

    // Reads through the descriptor instead of the mapping, so the copy does not bring the
    // mapping's pages into memory, and a file cut short shows up as false rather than as zeros. On
    // false, part of the target may already be written.
    bool CopyOut(const std::uint8_t* p, std::size_t n, std::uint8_t* to) const override
    {
        if (!mapped_ || p < mapped_ || n > static_cast<std::size_t>(mapped_ + size_ - p))
            return false;
        // The mapping starts at offset 0 of the file, so a distance within it is also a file
        // offset.
        const auto offset = static_cast<std::size_t>(p - mapped_);
        xfile::ReportReadProgress(offset + n);
        for (std::size_t got = 0; got < n;) {
            const ssize_t r = ::pread(fd_, to + got, n - got, static_cast<off_t>(offset + got));
            if (r < 0 && errno == EINTR)
                continue;
            // 0 means the file now ends before the requested range does.
            if (r <= 0)
                return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }

private:
    int fd_ = -1;
    struct stat opened_ {};
    // Null unless a guarded mapping is in use; the other methods test it to tell the mapping from
    // the copy.
    const std::uint8_t* mapped_ = nullptr;
    std::size_t size_ = 0;
    xfile::GuardSlot guard_ = -1;
    // Filled only when no guarded mapping could be had, and not resized after Open, so spans over
    // it stay valid.
    xfile::Bytes copy_;
};

// The entry object. It keeps the templates a client registers and lends each load a copy of them.
class FileObject final : public TRefCounted<IDirectXFile> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectXFile) {
            AddRef();
            *object = static_cast<IDirectXFile*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT CreateEnumObject(LPVOID source, DXFILELOADOPTIONS options, IDirectXFileEnumObject** enumObject) override
    {
        if (!enumObject)
            return DXFILEERR_BADVALUE;
        *enumObject = nullptr;
        // Nothing thrown for lack of memory may leave through the COM interface, so the whole
        // load, including the plain new at its end, is turned into DXFILEERR_BADALLOC.
        try {
            // Stays null for a load from memory, which also switches off the check for changes
            // after the parse.
            std::shared_ptr<FileBytes> fileBytes;
            std::span<const std::uint8_t> bytes;
            switch (options) {
            case DXFILELOAD_FROMFILE:
                if (!source)
                    return DXFILEERR_BADVALUE;
                fileBytes = std::make_shared<FileBytes>();
                if (const HRESULT opened = fileBytes->Open(static_cast<const char*>(source)); FAILED(opened))
                    return opened;
                bytes = fileBytes->Span();
                break;
            case DXFILELOAD_FROMMEMORY: {
                const auto* memory = static_cast<const DXFILELOADMEMORY*>(source);
                // A null address is accepted only together with a size of 0.
                if (!memory || (!memory->lpMemory && memory->dSize > 0))
                    return DXFILEERR_BADVALUE;
                bytes = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(memory->lpMemory),
                                                      memory->dSize);
                break;
            }
            case DXFILELOAD_FROMRESOURCE: return DXFILEERR_RESOURCENOTFOUND;
            case DXFILELOAD_FROMURL: return DXFILEERR_URLNOTFOUND;
            default: return DXFILEERR_BADVALUE;
            }
            auto doc = std::make_shared<Document>();
            // Parsing works on a copy, so templates a file declares for itself do not leak into
            // later loads.
            xfile::TemplateSet templates = templates_;
            const HRESULT hr = xfile::ParseXFile(bytes, templates, doc.get(), fileBytes);
            // Whatever the parse made of a file that changed under it, it is
            // not the file: the reader hears that, not a parse error.
            if (fileBytes && fileBytes->Changed())
                return DXFILEERR_FILECHANGED;
            if (FAILED(hr))
                return hr;
            *enumObject = new EnumObject(std::move(doc));
            return DXFILE_OK;
        } catch (const std::bad_alloc&) {
            return DXFILEERR_BADALLOC;
        }
    }

    HRESULT CreateSaveObject(LPCSTR, DXFILEFORMAT, IDirectXFileSaveObject** saveObject) override
    {
        if (saveObject)
            *saveObject = nullptr;
        return DXFILEERR_NOTDONEYET;
    }

    HRESULT RegisterTemplates(LPVOID data, DWORD size) override
    {
        if (!data)
            return DXFILEERR_BADVALUE;
        try {
            // All or nothing: a broken block leaves the known templates as they were.
            xfile::TemplateSet templates = templates_;
            // Without a document to fill, the parse serves only to add to the template set.
            const HRESULT hr = xfile::ParseXFile(
                std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size), templates, nullptr);
            if (FAILED(hr))
                return hr;
            // Reached only after a successful parse. Documents already loaded worked from their
            // own copies and are not affected.
            templates_ = std::move(templates);
            return DXFILE_OK;
        } catch (const std::bad_alloc&) {
            return DXFILEERR_BADALLOC;
        }
    }

private:
    xfile::TemplateSet templates_;
};

}  // namespace

// Reads a single string member by index. The data holds such a member as a pointer to its
// characters, and that pointer is returned, not a copy. Null means a foreign object, an index out
// of range, a member of another type, an array of strings, or bytes that At cannot supply.
const char* xfile::StringMember(IDirectXFileData* object, std::size_t index)
{
    const auto* data = dynamic_cast<const DataObject*>(object);
    if (!data)
        return nullptr;
    const Node& node = data->GetNode();
    const auto& members = node.tmpl->members;
    if (index >= members.size() || index + 1 >= node.memberOffsets.size() || members[index].type != xfile::Prim::String ||
        !members[index].dims.empty())
        return nullptr;
    const char* value = nullptr;
    const std::uint8_t* at = node.At(node.memberOffsets[index], sizeof value);
    if (!at)
        return nullptr;
    // Copied bytewise because the data need not be aligned for a pointer.
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Gives the object's data as a list of spans, sparing the caller the single block GetData asks
// for. The list is emptied first, so it is also empty when the result is false.
bool xfile::DataPieces(IDirectXFileData* object, std::vector<std::span<const std::uint8_t>>& out)
{
    out.clear();
    const auto* data = dynamic_cast<const DataObject*>(object);
    if (!data || data->GetNode().released)
        return false;
    data->GetNode().Pieces(out);
    return true;
}

namespace {

// Calls visit(document, node) for every object of the tree from object down;
// nothing for an object these services did not make. The document is shared
// as const for reading; giving data up is the one change made to it, on the
// client's word.
template <class Visit>
void EachObject(IDirectXFileData* object, Visit visit)
{
    const auto* data = dynamic_cast<const DataObject*>(object);
    if (!data)
        return;
    // An explicit stack instead of recursion keeps deeply nested files from exhausting the call
    // stack.
    std::vector<Node*> pending{const_cast<Node*>(&data->GetNode())};
    while (!pending.empty()) {
        Node& node = *pending.back();
        pending.pop_back();
        // Only real child objects are followed, not references, so visiting a tree does not spread
        // to objects that are merely named in it. The last child comes off the stack first: a root
        // with children A and B is visited as root, B, A.
        for (const Child& c : node.children)
            if (c.kind == Child::Kind::Object)
                pending.push_back(c.object);
        visit(data->GetDocument(), node);
    }
}

// Whether the data of an object goes when its client gives it up: below a
// size it is not worth what losing it could cost a client, and an object a
// reference names may be read again through it.
bool Releasable(const xfile::Document& doc, const Node& node)
{
    // 64 << 10 is 65536 bytes; an object of exactly that size qualifies, one of 65535 does not.
    constexpr std::size_t kWorthReleasing = std::size_t{64} << 10;
    return node.Size() >= kWorthReleasing && !doc.IsReferenced(&node);
}

// The pages of the file the object's runs lie in may leave memory.
void DropFilePages(const xfile::Document& doc, const Node& node)
{
    if (!doc.source)
        return;
    // Owned runs do not lie in the file's mapping, so there are no file pages to drop for them.
    for (const xfile::InPlaceRun& run : node.inPlace)
        if (!run.owned)
            doc.source->DropPages(run.bytes, run.size);
}

}  // namespace

void xfile::DoneReading(IDirectXFileData* object)
{
    // Dropping pages is harmless for every object, since they can be read again from the file. The
    // data itself goes only where the client asked for that in advance through
    // DirectXFileReleaseDataWhenRead.
    EachObject(object, [](const Document& doc, Node& node) {
        DropFilePages(doc, node);
        if (node.releaseWhenRead)
            node.Release();
    });
}

void DirectXFileReleaseData(IDirectXFileData* object)
{
    EachObject(object, [](const Document& doc, Node& node) {
        // An object whose reader freed some of its data already counts as
        // released, but still holds the rest.
        if (!Releasable(doc, node))
            return;
        // Comes before Release because the runs to drop are taken from the node's own list.
        DropFilePages(doc, node);
        node.Release();
    });
}

// Only marks the objects; the data goes later, when a reader calls DoneReading. Until then GetData
// works as usual.
void DirectXFileReleaseDataWhenRead(IDirectXFileData* object)
{
    EachObject(object, [](const Document& doc, Node& node) {
        if (!node.released && Releasable(doc, node))
            node.releaseWhenRead = true;
    });
}

// The variant for part of an object: a reader calls it as it finishes with n bytes at p, so a
// large object can shrink while it is still being read.
void xfile::DoneReading(IDirectXFileData* object, const std::uint8_t* p, std::size_t n)
{
    const auto* data = dynamic_cast<const DataObject*>(object);
    if (!data || !p)
        return;
    Node& node = const_cast<Node&>(data->GetNode());
    // For a marked node, ReleaseRuns gets the first try at the range. If it declines, or the node
    // is not marked, only the file's pages are dropped and the data stays readable.
    if (node.releaseWhenRead && node.ReleaseRuns(p, n))
        return;
    if (data->GetDocument().source)
        data->GetDocument().source->DropPages(p, n);
}

HRESULT DirectXFileCreate(IDirectXFile** file)
{
    if (!file)
        return DXFILEERR_BADVALUE;
    *file = new (std::nothrow) FileObject();
    return *file ? DXFILE_OK : DXFILEERR_BADALLOC;
}

DWORD DirectXFileErrorLine(IDirectXFileEnumObject* objects)
{
    const auto* ours = dynamic_cast<const EnumObject*>(objects);
    // An enumerator made elsewhere, or a null pointer, fails the cast and gives 0, the same answer
    // as a document without an error.
    return ours ? ours->ErrorLine() : 0;
}

bool DirectXFileChanged(IDirectXFileEnumObject* objects)
{
    const auto* ours = dynamic_cast<const EnumObject*>(objects);
    // A foreign or null enumerator counts as unchanged. The file is checked anew at each call, so
    // the answer can turn true after a successful load.
    return ours && ours->Changed();
}
