// The ".mesh" file, little-endian: "TRIS", the vertex count V and triangle
// count T (16 bits each), V vertices of eight 16-bit values (x, y, z, nx, ny,
// nz, u, v, each in thousandths) and T triangles of three 16-bit indices.
#include "render/tmodel.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "files/tfile.h"
#include "render/ttexture.h"

namespace
{

// Its address is the class id.
const char kModelClass = 0;

// V and T are 16-bit, so a mesh file never needs more than this.
const size_t kMaxMeshFileSize = 8 + 16 * 65535 + 6 * 65535;

std::shared_ptr<TAsset> LoadModelAsset(const TString& loadName)
{
    return TModel::Get(loadName);
}

const bool kModelKindRegistered = []
{
    TAssetKindHooks hooks;
    hooks.classId = TModel::ClassId;
    hooks.load = LoadModelAsset;
    SetAssetKindHooks(kAssetModel, hooks);
    return true;
}();

// Reads little-endian 16-bit values; past the end they read as 0.
class TMeshReader
{
public:
    TMeshReader(const unsigned char* bytes, size_t size) : mBytes(bytes), mSize(size) {}
    uint16_t U16()
    {
        uint16_t v = 0;
        if (mPos + 2 <= mSize)
        {
            v = static_cast<uint16_t>(mBytes[mPos] | mBytes[mPos + 1] << 8);
        }
        mPos += 2;
        return v;
    }
    float Thousandths() { return static_cast<int16_t>(U16()) / 1000.0f; }

private:
    const unsigned char* mBytes;
    size_t mSize;
    size_t mPos = 4;
};

} // namespace

const TClassId TModel::ClassId = &kModelClass;

bool ParseMesh(const unsigned char* bytes, size_t size, TMesh& mesh)
{
    if (size < 4 || std::memcmp(bytes, "TRIS", 4) != 0)
    {
        return false;
    }
    TMeshReader in(bytes, size);
    const uint16_t vertexCount = in.U16();
    const uint16_t triangleCount = in.U16();
    mesh.mIndices.assign(3u * triangleCount, 0);
    mesh.mVertices.assign(vertexCount, TModelVertex());
    for (TModelVertex& v : mesh.mVertices)
    {
        for (float* field : {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz, &v.u, &v.v})
        {
            *field = in.Thousandths();
        }
    }
    for (uint16_t& index : mesh.mIndices)
    {
        index = in.U16();
    }
    return true;
}

std::shared_ptr<TModel> TModel::Get(const TString& name)
{
    TAssetManager* manager = CurrentAssetManager();
    if (manager)
    {
        if (std::shared_ptr<TModel> found = AssetCast<TModel>(manager->FindAsset(name).get()))
        {
            return found;
        }
    }
    std::shared_ptr<TModel> model = std::make_shared<TModel>();
    if (!model->Init(name.CStr()))
    {
        return nullptr;
    }
    if (manager)
    {
        manager->AddAsset(name, model);
    }
    return model;
}

bool TModel::Init(const char* name)
{
    mMesh.reset();
    if (!std::strstr(name, ".mesh"))
    {
        return false;
    }
    TFile* file = FileOpen(name, kFileReadBinary);
    if (!file)
    {
        WriteLog("TModel::Init: Failed to load %s", name);
        return false;
    }
    mMesh = std::make_unique<TMesh>();
    // The counts are 16-bit, so reading at most the largest mesh's size
    // holds every byte a mesh can use.
    // Read straight into the bytes kept, a block at a time, with no block on
    // the stack of a thread that may have little.
    constexpr size_t kBlock = 4096;
    std::vector<unsigned char> bytes;
    while (bytes.size() < kMaxMeshFileSize)
    {
        const size_t had = bytes.size();
        bytes.resize(had + kBlock);
        const int n = FileRead(file, bytes.data() + had, static_cast<int>(kBlock));
        bytes.resize(had + static_cast<size_t>(std::max(n, 0)));
        if (n <= 0)
        {
            break;
        }
    }
    FileClose(file);
    if (!ParseMesh(bytes.data(), bytes.size(), *mMesh))
    {
        return false;
    }
    mMesh->mName = name;
    return true;
}

void TModel::RestoreSurface()
{
    if (mMesh)
    {
        const TString name = mMesh->mName;
        Init(name.CStr());
    }
}
