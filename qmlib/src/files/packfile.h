// Pack files (".qmp"): many assets in one file, mapped read-only and read in
// place. The pack table holds one mapping per pack; a pack's position in it
// is the slot number of its index locations "@slot:offset,size".
//
// Format, little-endian: "QMPK", a signed 32-bit entry count, then per entry
// an 8-bit name length, the name bytes, a 32-bit offset and a 32-bit size.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compat/system/sysfiles.h"
#include "files/tfile.h"
#include "base/tstring.h"

class TFileMapData
{
public:
    TFileMapData() = default;
    ~TFileMapData() { Close(); }
    TFileMapData(const TFileMapData&) = delete;
    TFileMapData& operator=(const TFileMapData&) = delete;

    bool Open(const TString& name);
    void Close();
    const uint8_t* GetBase() const { return mView.base; }
    size_t GetSize() const { return mView.size; }

private:
    compat::MappedFile mView;
};

class TFileMapHandler
{
public:
    TFileMapHandler();
    virtual ~TFileMapHandler() = default;

    bool Open(const TString& name);
    void Close();
    const uint8_t* GetData() const { return mData->GetBase(); }
    size_t GetSize() const { return mData->GetSize(); }
    const TString& GetName() const { return mName; }

private:
    std::shared_ptr<TFileMapData> mData;
    TString mName;
};

// The process-wide pack table; slots are never removed.
std::vector<TFileMapHandler>& GetPackTable();

void LoadPacksInFolder(const TString& folder, TStringMap& index);
// Enters one pack into the index and the pack table. A pack whose table
// does not fit its file is refused as a whole, with a log line.
void LoadPack(TStringMap& index, const TString& packName);

// One entry of a mapped pack; read only (a write mode fails the open).
class TFlatFileMap : public TFileData
{
public:
    bool Open(const TString& location, int mode) override;
    void Close() override;
    void UngetLast() override;
    void Seek(int offset, int whence) override;
    int Length() override { return static_cast<int>(mSize); }
    int Tell() override { return static_cast<int>(mPosition); }
    int Read(void* buffer, int n) override;
    int Write(const void*, int) override { return 0; }
    bool Eof() override { return mEnd; }

private:
    int mMode = 0;
    const uint8_t* mBase = nullptr;
    uint32_t mSize = 0;
    uint32_t mPosition = 0;
    bool mEnd = true;
};

// A block of memory registered under a name; read only.
class TMemoryFile : public TFileData
{
public:
    bool Open(const TString& location, int mode) override;
    void Close() override;
    void UngetLast() override;
    void Seek(int offset, int whence) override;
    int Length() override { return static_cast<int>(mSize); }
    int Tell() override { return static_cast<int>(mPosition); }
    int Read(void* buffer, int n) override;
    int Write(const void*, int) override { return 0; }
    bool Eof() override { return mPosition == mSize; }

private:
    const uint8_t* mAddress = nullptr;
    uint32_t mPosition = 0;
    uint32_t mSize = 0;
    int mMode = 0;
};
