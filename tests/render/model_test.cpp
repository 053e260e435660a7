// Mesh models: the ".mesh" reader, sharing by name and the reload after a
// device restore.
#include "render/tmodel.h"

#include <gtest/gtest.h>

#include "tests/render/animfixture.h"

using ModelTest = AnimationTest;

// Coordinates are stored as signed 16-bit thousandths: -1500 reads as -1.5, and 32.767 is the
// largest value that fits.
TEST_F(ModelTest, VerticesAreThousandths)
{
    std::shared_ptr<TModel> model = TModel::Get("anim/quad.mesh");
    ASSERT_TRUE(model);
    const TMesh* mesh = model->GetMesh();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetVertexCount(), 4);
    ASSERT_EQ(mesh->GetIndexCount(), 6);
    EXPECT_FLOAT_EQ(mesh->mVertices[0].x, -1.5f);
    EXPECT_FLOAT_EQ(mesh->mVertices[0].nz, -1.0f);
    EXPECT_FLOAT_EQ(mesh->mVertices[3].z, 32.767f);
    EXPECT_FLOAT_EQ(mesh->mVertices[2].u, 1.0f);
    EXPECT_EQ(mesh->mIndices[5], 3);
    EXPECT_EQ(mesh->mName, TString("anim/quad.mesh"));
    // Asking again for a name whose model is still held returns the same object, not a second
    // copy.
    EXPECT_EQ(TModel::Get("anim/quad.mesh"), model);
    EXPECT_TRUE(model->IsKindOf(TAsset::ClassId));
}

TEST_F(ModelTest, EmptyAndShortMeshes)
{
    std::shared_ptr<TModel> empty = TModel::Get("anim/empty.mesh");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetMesh()->GetVertexCount(), 0);
    EXPECT_EQ(empty->GetMesh()->GetIndexCount(), 0);

    // One vertex announced, two values present: the rest reads as 0.
    mFiles.AddBytes("short.mesh", std::string("TRIS\1\0\1\0\x18\xfc\xe8\x03", 12));
    // The length 12 is passed because the literal contains zero bytes. After the magic come one
    // vertex and one triangle, then 0xFC18 = -1000 and 0x03E8 = 1000, which read as x = -1 and y =
    // 1.
    std::shared_ptr<TModel> cut = TModel::Get("short.mesh");
    ASSERT_TRUE(cut);
    EXPECT_FLOAT_EQ(cut->GetMesh()->mVertices[0].x, -1.0f);
    EXPECT_FLOAT_EQ(cut->GetMesh()->mVertices[0].y, 1.0f);
    EXPECT_FLOAT_EQ(cut->GetMesh()->mVertices[0].v, 0.0f);
    // The index count follows from the announced triangle, 1 x 3, although no index is stored.
    EXPECT_EQ(cut->GetMesh()->GetIndexCount(), 3);
}

TEST_F(ModelTest, FailuresAndTheirMessages)
{
    // The contents are those of a mesh that loads, so only the upper-case extension can cause the
    // failure.
    mFiles.AddBytes("upper.MESH", mFiles.ReadFixture("anim/quad.mesh"));
    mFiles.AddBytes("magic.mesh", "TRAP\0\0\0\0");
    EXPECT_FALSE(TModel::Get("upper.MESH"));
    EXPECT_FALSE(TModel::Get("magic.mesh"));
    // Must come before the "gone.mesh" request, which does write this message. A wrong extension
    // or magic fails silently.
    EXPECT_FALSE(mFiles.LogHas("TModel::Init"));
    EXPECT_FALSE(TModel::Get("gone.mesh"));
    EXPECT_TRUE(mFiles.LogHas("TModel::Init: Failed to load gone.mesh"));

    TModel model;
    EXPECT_FALSE(model.Init("magic.mesh"));
    ASSERT_TRUE(model.GetMesh()); // the empty record stays
    EXPECT_EQ(model.GetMesh()->GetVertexCount(), 0);
}

TEST_F(ModelTest, ARestoreReloadsTheFile)
{
    mFiles.AddBytes("live.mesh", mFiles.ReadFixture("anim/empty.mesh"));
    std::shared_ptr<TModel> model = TModel::Get("live.mesh");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetMesh()->GetVertexCount(), 0);
    // Replaces the bytes under the same name while the model is alive, so the four vertices can
    // only come from reading the file again.
    mFiles.AddBytes("live.mesh", mFiles.ReadFixture("anim/quad.mesh"));
    model->ReleaseSurface();
    model->RestoreSurface();
    // The mesh is fetched anew from the model; a pointer kept from before the restore might no
    // longer be valid.
    EXPECT_EQ(model->GetMesh()->GetVertexCount(), 4);
}
