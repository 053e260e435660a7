// TModel: the engine's triangle-mesh asset, loaded from a ".mesh" file into
// kind-0 vertices (position, normal, one texture coordinate pair) and 16-bit
// indices. Shared through the asset manager; reloaded from its file after
// every device restore.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/tstring.h"
#include "data/asset.h"

struct TModelVertex
{
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
};

struct TMesh
{
    std::vector<TModelVertex> mVertices;
    std::vector<uint16_t> mIndices; // three per triangle, as stored
    TString mName;                  // the file the mesh was loaded from

    int GetVertexCount() const { return static_cast<int>(mVertices.size()); }
    int GetIndexCount() const { return static_cast<int>(mIndices.size()); }
};

class TModel : public TAsset
{
public:
    static const TClassId ClassId;

    TModel() = default;

    const char* GetClassName() const override { return "TModel"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TAsset::IsKindOf(id); }
    // The mesh lives in ordinary memory.
    void ReleaseSurface() override {}
    void RestoreSurface() override;

    // The living model of that name, else a newly loaded one; null when it
    // cannot be loaded.
    static std::shared_ptr<TModel> Get(const TString& name);
    // Names without ".mesh" (as written, lower case) fail without a message.
    bool Init(const char* name);

    // Null until a load got past opening the file.
    const TMesh* GetMesh() const { return mMesh.get(); }

private:
    std::unique_ptr<TMesh> mMesh;
};

// The mesh of a ".mesh" file's bytes; false when they do not begin "TRIS".
// Values whose bytes are missing read as 0.
bool ParseMesh(const unsigned char* bytes, size_t size, TMesh& mesh);
