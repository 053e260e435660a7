/*
 * Resolves asset names to files and shares what was loaded. A TAssetMap finds the file, takes the
 * kind from its extension and asks the manager for a living asset under the kind's key; only when
 * there is none does the kind's load hook run. The result is then held strongly by the map and
 * weakly by the manager, so it dies with its last owner. Hooks must be set with SetAssetKindHooks
 * before a kind can load.
 */
#include "data/asset.h"

#include <cstring>
#include <vector>

#include "files/assetindex.h"
#include "base/log.h"

namespace
{

const char kAssetTag = 0;
TAssetManager* gAssetManager = nullptr;
TAssetKindHooks gHooks[kAssetKindCount];

// Map entries are filed with forward slashes, so both spellings of a path reach the same asset.
TString Slashed(const TString& name)
{
    TString out = name;
    if (out.FindChar('\\') >= 0)
        out.Replace("\\", "/", TString::kAll);
    return out;
}

// Empty for an asset of another kind, and for a kind whose class id was never registered, even if
// its load hook delivered something.
std::shared_ptr<TAsset> CastToKind(const std::shared_ptr<TAsset>& asset, TAssetKind kind)
{
    if (!asset || !gHooks[kind].classId || !asset->IsKindOf(gHooks[kind].classId))
        return std::shared_ptr<TAsset>();
    return asset;
}

// Copies the keys, so a walk over them survives changes to the map.
template <class Map> std::vector<TString> KeysOf(const Map& map)
{
    std::vector<TString> keys;
    keys.reserve(map.size());
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

// Leaves kind untouched when it returns false, so callers may read it only after true.
bool KindOfExtension(const TString& ext, TAssetKind& kind)
{
    static const struct
    {
        const char* ext;
        TAssetKind kind;
    } kTable[] = {{"jpg", kAssetTexture},   {"png", kAssetTexture},   {"jp2", kAssetTexture},
                  {"xml", kAssetAnimation}, {"anm", kAssetAnimation}, {"ogg", kAssetSound},
                  {"spx", kAssetSound},     {"lua", kAssetScript},    {"mesh", kAssetModel}};
    for (const auto& e : kTable)
    {
        if (ext == TString(e.ext))
        {
            kind = e.kind;
            return true;
        }
    }
    return false;
}

} // namespace

const TClassId TAsset::ClassId = &kAssetTag;

// --- TAssetManager ---

std::shared_ptr<TAsset> TAssetManager::FindAsset(const TString& key)
{
    // GetAssetCount includes the empty entry an unknown key gets here, until it is filled or
    // dropped.
    return mAssets[key].lock();
}

void TAssetManager::AddAsset(const TString& key, const std::shared_ptr<TAsset>& asset)
{
    mAssets[key] = asset;
}

void TAssetManager::RemoveAsset(const TString& key)
{
    mAssets.erase(key);
}

// An asset's release or restore may change the manager (a generated texture
// removes its key, a model reloading its mesh asks for other assets), so the
// walks go by key, never holding an iterator across a call.
void TAssetManager::ReleaseAll()
{
    for (const TString& key : KeysOf(mAssets))
    {
        auto it = mAssets.find(key);
        if (it == mAssets.end())
            continue;
        // The lock keeps the asset alive through the call, even if its last other owner lets go
        // meanwhile.
        std::shared_ptr<TAsset> asset = it->second.lock();
        if (!asset)
        {
            mAssets.erase(it);
            continue;
        }
        asset->ReleaseSurface();
    }
}

void TAssetManager::RestoreAll()
{
    for (const TString& key : KeysOf(mAssets))
    {
        // A key can vanish during the walk, and assets added meanwhile are not visited.
        auto it = mAssets.find(key);
        if (it == mAssets.end())
            continue;
        if (std::shared_ptr<TAsset> asset = it->second.lock())
            asset->RestoreSurface();
    }
}

TAssetManager* GetAssetManager()
{
    return gAssetManager;
}

void SetAssetManager(TAssetManager* manager)
{
    gAssetManager = manager;
}

void SetAssetKindHooks(TAssetKind kind, const TAssetKindHooks& hooks)
{
    if (kind >= 0 && kind < kAssetKindCount)
        gHooks[kind] = hooks;
}

TString MakeSoundKey(const TString& name, const TString& options)
{
    // The group is 0 unless given: "click.ogg" with "?group=2" makes "click.ogg;0;2".
    int group = 0;
    int at = options.Find("group=");
    if (at >= 0)
        group = TString(options.CStr() + at + 6).ToInt();
    return TString::Format("%s;%d;%d", name.CStr(), 0, group);
}

// --- TAssetMap ---

void TAssetMap::AddAsset(const TString& name, const std::shared_ptr<TAsset>& asset, bool quiet)
{
    TString full = Slashed(name);
    if (asset)
    {
        // An asset handed in replaces the entry of that name and is not made known to the manager.
        mAssets[full] = asset;
        return;
    }
    int question = full.FindChar('?');
    TString path = question >= 0 ? full.Substr(0, question) : full;
    TString options = question >= 0 ? full.Substr(question) : TString();

    TString taken;
    if (FileExists(path))
        taken = path;
    else
    {
        // The order decides between files that share a base name: with both hero.jpg and hero.png
        // there, "hero" takes hero.jpg.
        for (const char* ext : {".xml", ".anm", ".jpg", ".jp2", ".png", ".spx", ".ogg", ".mesh", ".lua"})
        {
            if (FileExists(path + TString(ext)))
            {
                taken = path + TString(ext);
                break;
            }
        }
        if (taken.Length() == 0)
        {
            if (!quiet)
                WriteLog("TAssetMap::AddAsset: Failed to find asset %s with any standard extension "
                         "(jpg/jp2/png/anm/xml/ogg/mesh)",
                         full.CStr());
            return;
        }
    }
    // Only the last dot counts, so "a.b.png" is a "png". Without a dot the extension is empty, no
    // kind matches and the error below is logged.
    int dot = taken.FindChar('.', TString::kReverse);
    TString ext = dot >= 0 ? taken.Substr(dot + 1) : TString();
    TString loadName = taken + options;

    std::shared_ptr<TAsset> loaded;
    TAssetKind kind;
    if (KindOfExtension(ext, kind))
    {
        const TAssetKindHooks& hooks = gHooks[kind];
        // Built from the name asked for, not the file found: the sound "click?group=2" gets the
        // key "click?group=2;0;2".
        TString key;
        if (kind == kAssetTexture || kind == kAssetAnimation)
            key = hooks.makeKey ? hooks.makeKey(full + options) : full + options;
        else if (kind == kAssetSound)
            key = MakeSoundKey(full, options);
        else
            key = full;
        TAssetManager* manager = GetAssetManager();
        if (manager)
            loaded = CastToKind(manager->FindAsset(key), kind);
        // A living asset of the wrong kind under the key counts as none, and the file is loaded.
        if (!loaded && hooks.load)
            loaded = CastToKind(hooks.load(loadName), kind);
        if (loaded)
        {
            if (manager)
                manager->AddAsset(key, loaded);
            // Filed under the full name with its options, so later lookups must give the same
            // options.
            mAssets[full] = loaded;
            return;
        }
    }
    if (!quiet)
        WriteLog("TAssetMap::AddAsset: Error loading %s", loadName.CStr());
}

void TAssetMap::AddAssets(const char* const* names)
{
    for (; names && *names; ++names)
        AddAsset(TString(*names), nullptr, false);
}

bool TAssetMap::HasAsset(const TString& name) const
{
    auto it = mAssets.find(Slashed(name));
    return it != mAssets.end() && it->second;
}

std::shared_ptr<TAsset> TAssetMap::GetTexture(const TString& name)
{
    TString full = Slashed(name);
    auto it = mAssets.find(full);
    if ((it == mAssets.end() || !it->second) && mAutoLoad)
    {
        AddAsset(full, nullptr, false);
        // Looked up again because the load may have added the entry, or failed and left none.
        it = mAssets.find(full);
    }
    // An entry of another kind gives an empty pointer without a log line.
    if (it != mAssets.end() && it->second)
        return CastToKind(it->second, kAssetTexture);
    WriteLog("Texture asset not found: %s (auto load set to %s)", name.CStr(), mAutoLoad ? "true" : "false");
    return std::shared_ptr<TAsset>();
}
