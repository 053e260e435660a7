// Assets: the engine's loadable, shareable resources (textures, animated
// textures, sounds, script code, models), made on first request and shared
// through reference-counted pointers. The asset manager finds a living asset
// again by key but holds it only weakly; an asset map holds its assets
// strongly for one owner and loads names by trying the standard extensions.
#pragma once

#include <map>
#include <memory>

#include "base/tstring.h"

// A token unique to each asset class: the address of a static of its own.
using TClassId = const void*;

class TAsset : public std::enable_shared_from_this<TAsset>
{
public:
    static const TClassId ClassId;

    virtual const char* GetClassName() const { return "TAsset"; }
    // True for the class's own id; a derived class asks its base otherwise.
    virtual bool IsKindOf(TClassId id) const { return id == ClassId; }
    virtual ~TAsset() = default;
    // Free and re-create device resources around a lost display.
    virtual void ReleaseSurface() {}
    virtual void RestoreSurface() {}
};

// A shared pointer to the asset as T (sharing ownership with its holders);
// empty for null or when the asset is not a T. The asset must already be
// held by a shared pointer, as every asset's maker ensures.
template <class T> std::shared_ptr<T> AssetCast(TAsset* asset)
{
    if (!asset || !asset->IsKindOf(T::ClassId))
        return std::shared_ptr<T>();
    std::shared_ptr<TAsset> self = asset->weak_from_this().lock();
    return std::static_pointer_cast<T>(self);
}

class TAssetManager
{
public:
    TAssetManager() = default;
    virtual ~TAssetManager() = default;

    // The living asset under a key, or empty; a key without an entry gets an
    // empty one.
    std::shared_ptr<TAsset> FindAsset(const TString& key);
    void AddAsset(const TString& key, const std::shared_ptr<TAsset>& asset);
    void RemoveAsset(const TString& key);
    int GetAssetCount() const { return static_cast<int>(mAssets.size()); }
    // Before the display device is set up again: drops dead entries and has
    // every living asset release its device resources.
    void ReleaseAll();
    // After the device is back: every living asset restores them.
    void RestoreAll();

private:
    std::map<TString, std::weak_ptr<TAsset>> mAssets;
};

// The platform object's manager, or null while there is none. The platform
// object registers it when it makes it and clears it at shutdown.
TAssetManager* GetAssetManager();
void SetAssetManager(TAssetManager* manager);

// The kinds an asset map loads, chosen by file extension. Each kind's own
// code registers how its assets are keyed and loaded, and its class id.
enum TAssetKind
{
    kAssetTexture,   // "jpg", "png", "jp2"
    kAssetAnimation, // "xml", "anm"
    kAssetSound,     // "ogg", "spx"
    kAssetScript,    // "lua"
    kAssetModel,     // "mesh"
    kAssetKindCount
};
struct TAssetKindHooks
{
    TClassId classId = nullptr;
    // The manager key of a name; texture and animation keys come from their
    // kinds (the name given holds the option part twice when there is one).
    TString (*makeKey)(const TString& name) = nullptr;
    // The kind's maker, given the load name (the file found plus options).
    std::shared_ptr<TAsset> (*load)(const TString& loadName) = nullptr;
};
void SetAssetKindHooks(TAssetKind kind, const TAssetKindHooks& hooks);

// "%s;%d;%d" of the name, 0 and the group given by "group=" in the options.
TString MakeSoundKey(const TString& name, const TString& options);

class TAssetMap
{
public:
    TAssetMap() = default;
    virtual ~TAssetMap() = default;

    void AddAsset(const TString& name, const std::shared_ptr<TAsset>& asset = nullptr, bool quiet = false);
    // A list of names ended by a null entry.
    void AddAssets(const char* const* names);
    bool HasAsset(const TString& name) const;
    std::shared_ptr<TAsset> GetTexture(const TString& name);
    void SetAutoLoad(bool autoLoad) { mAutoLoad = autoLoad; }

private:
    std::map<TString, std::shared_ptr<TAsset>> mAssets;
    bool mAutoLoad = false;
};
