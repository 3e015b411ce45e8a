#include "xinfo.h"

#include "cp1252.h"
#include "d3dx9mesh.h"
#include "dxerr.h"
#include "dxfile.h"
#include "large_blocks.h"
#include "texture_path.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// A float as the shortest decimal that reads back as it, so that 0.639216f
// prints as 0.639216 rather than as its exact double value.
double Decimal(float f)
{
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    if (ec != std::errc())
        return f;
    double d = 0;
    std::from_chars(buf, end, d);
    return d;
}

// Names in a mesh file are Windows-1252 text, as the exporters on Windows
// wrote them; JSON needs UTF-8.
std::string NameOf(IDirectXFileObject* object)
{
    DWORD length = 0;
    if (FAILED(object->GetName(nullptr, &length)) || length == 0)
        return {};
    std::string name(length, '\0');
    if (FAILED(object->GetName(name.data(), &length)))
        return {};
    name.resize(length > 0 ? length - 1 : 0);
    return Cp1252ToUtf8(name);
}

struct Failure {
    HRESULT hr;
    std::string where;
};

struct Frame {
    std::string path;  // names from the top-level frame down; an unnamed frame adds an empty name
    bool isRoot = false;
    bool hasMesh = false;
};

class Walker {
public:
    Walker(const std::string& file, Json& meshes) : file_(file), meshes_(meshes) {}

    // Throws the first Failure, which ends the walk as it ends the editor's load.
    void ReadObject(IDirectXFileData* object, Frame& parent)
    {
        const GUID* type = nullptr;
        Check(object->GetType(&type), "reading an object's type", parent);
        if (!type)
            Check(DXFILEERR_BADVALUE, "reading an object's type", parent);
        if (*type == TID_D3DRMMesh) {
            ReadMesh(object, parent);
        } else if (*type == TID_D3DRMFrameTransformMatrix) {
            DWORD size = 0;
            void* data = nullptr;
            Check(object->GetData(nullptr, &size, &data), "reading a frame transform", parent);
            if (size < 16 * sizeof(float))
                Check(D3DXERR_INVALIDDATA, "reading a frame transform", parent);
        } else if (*type == TID_D3DRMFrame) {
            const std::string name = NameOf(object);
            Frame frame{parent.isRoot ? name : parent.path + "/" + name};
            for (;;) {
                Ref<IDirectXFileObject> child;
                const HRESULT hr = object->GetNextObject(child.Out());
                if (hr == DXFILEERR_NOMOREOBJECTS)
                    break;
                Check(hr, "reading the children", frame);
                Ref<IDirectXFileData> data;
                Check(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(data.Out())),
                      "a child that is a reference or binary data", frame);
                ReadObject(data.get(), frame);
            }
        }
    }

private:
    void Check(HRESULT hr, const std::string& what, const Frame& frame)
    {
        if (SUCCEEDED(hr))
            return;
        std::string where = what;
        if (!frame.isRoot)
            where += " in frame \"" + frame.path + "\"";
        throw Failure{hr, where};
    }

    void ReadMesh(IDirectXFileData* object, Frame& parent)
    {
        const std::string name = NameOf(object);
        const std::string what = "mesh \"" + name + "\"";
        if (parent.hasMesh)
            Check(E_FAIL, "a second mesh (" + what + ") in one frame", parent);
        parent.hasMesh = true;

        // No adjacency, as in the editor: the optimiser orders faces without it.
        Ref<ID3DXBuffer> materials, effects;
        Ref<ID3DXMesh> mesh;
        DWORD count = 0;
        // As the editor does: the mesh's data is not read again once the mesh
        // is built. Here its memory serves the rest of the work, since pages
        // written once cost far less to write again than fresh ones: each
        // array of the file the load is done with becomes the mesh's own
        // storage, and what is left of them the optimiser's tables.
        const xfile::ReuseScope reuse;
        DirectXFileReleaseDataWhenRead(object);
        Check(D3DXLoadMeshFromXof(object, D3DXMESH_SYSTEMMEM, nullptr, nullptr, materials.Out(), effects.Out(),
                                  &count, mesh.Out()),
              "loading " + what, parent);
        DirectXFileReleaseData(object);
        Check(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, nullptr,
                                    nullptr, nullptr, nullptr),
              "optimising " + what, parent);
        DWORD subsets = 0;
        mesh->GetAttributeTable(nullptr, &subsets);

        Json list = Json::array();
        const auto* records = materials.get() ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
        for (DWORD i = 0; records && i < count; ++i) {
            const D3DMATERIAL9& m = records[i].MatD3D;
            const std::string texture = records[i].pTextureFilename ? records[i].pTextureFilename : "";
            const bool textureFound = !texture.empty() && !FindTextureFile(texture, file_).empty();
            Json j;
            j["Diffuse"] = Json::array({Decimal(m.Diffuse.r), Decimal(m.Diffuse.g), Decimal(m.Diffuse.b),
                                        Decimal(m.Diffuse.a)});
            j["Power"] = Decimal(m.Power);
            j["Texture"] = Cp1252ToUtf8(texture);
            j["TextureFound"] = textureFound;
            list.push_back(std::move(j));
        }
        Json j;
        j["Frame"] = parent.path;
        j["Name"] = name;
        j["Vertices"] = mesh->GetNumVertices();
        j["Triangles"] = mesh->GetNumFaces();
        j["Subsets"] = subsets;
        j["Materials"] = std::move(list);
        meshes_.push_back(std::move(j));
    }

    const std::string& file_;
    Json& meshes_;
};

// Reads one file into its JSON object; false after reporting an error.
bool Inspect(const std::string& file, Json& result, std::ostream& err)
{
    Json meshes = Json::array();
    const auto report = [&](HRESULT hr, const std::string& where) {
        err << "kestrix xinfo: " << file << ": " << DXGetErrorString9A(hr);
        if (!where.empty())
            err << " (" << where << ")";
        err << '\n';
    };
    bool ok = true;
    Ref<IDirectXFile> xfile;
    Ref<IDirectXFileEnumObject> objects;
    HRESULT hr = DirectXFileCreate(xfile.Out());
    if (SUCCEEDED(hr))
        hr = xfile->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
    if (SUCCEEDED(hr))
        hr = xfile->CreateEnumObject(const_cast<char*>(file.c_str()), DXFILELOAD_FROMFILE, objects.Out());
    if (FAILED(hr)) {
        if (hr != DXFILEERR_FILECHANGED)
            report(hr, "opening the file");
        ok = false;
    } else {
        Walker walker(file, meshes);
        Frame root;
        root.isRoot = true;
        std::optional<Failure> failed;
        for (;;) {
            Ref<IDirectXFileData> object;
            hr = objects->GetNextDataObject(object.Out());
            if (hr == DXFILEERR_NOMOREOBJECTS)
                break;
            try {
                if (FAILED(hr))
                    throw Failure{hr, "reading the next top-level object"};
                walker.ReadObject(object.get(), root);
            } catch (const Failure& f) {
                failed = f;
                break;
            }
        }
        // A file written again while it was read says nothing true about
        // the file: no meshes, and no complaint about damage it did not have.
        if (DirectXFileChanged(objects.get())) {
            meshes = Json::array();
            ok = false;
            hr = DXFILEERR_FILECHANGED;
        } else if (failed) {
            report(failed->hr, failed->where);
            ok = false;
        }
    }
    if (hr == DXFILEERR_FILECHANGED)
        err << "kestrix xinfo: " << file << " changed while it was being read; run xinfo again ("
            << DXGetErrorString9A(hr) << ")\n";
    result["File"] = file;
    result["Meshes"] = std::move(meshes);
    return ok;
}

}  // namespace

int RunXInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& err)
{
    if (files.empty()) {
        err << "usage: kestrix xinfo FILE.x...\n";
        return 2;
    }
    int code = 0;
    Json all = Json::array();
    for (const std::string& file : files) {
        Json result;
        if (!Inspect(file, result, err))
            code = 1;
        all.push_back(std::move(result));
    }
    // A file name that is not UTF-8 (Linux names are bytes) must not cost
    // the output of every file: it shows with replacement characters.
    out << all.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return code;
}
