// The file layer: every file the engine reads or writes goes through a TFile
// handle over one back end (a disk file, an entry of a mapped pack file or a
// registered memory block), chosen by what the logical name resolves to.
#pragma once

#include <cstdio>

#include "base/tstring.h"

// Open modes, the same for every back end. Below kFileWriteBinary the mode
// reads; any other value writes (an unknown one opens a disk file as text
// for reading after creating its folders, as a write mode does).
enum
{
    kFileReadBinary = 0,
    kFileReadText = 1,
    kFileWriteBinary = 2,
    kFileWriteText = 3,
    kFileAppendBinary = 4,
    kFileAppendText = 5
};

// Seek origins. Note the order: 0 is not the start.
enum
{
    kSeekCurrent = 0,
    kSeekStart = 1,
    kSeekEnd = 2
};

class TFileData
{
public:
    virtual ~TFileData() = default;
    virtual bool Open(const TString& location, int mode) = 0;
    virtual void Close() = 0;
    virtual void UngetLast() = 0;
    virtual void Seek(int offset, int whence) = 0;
    virtual int Length() = 0;
    virtual int Tell() = 0;
    virtual int Read(void* buffer, int n) = 0;
    virtual int Write(const void* buffer, int n) = 0;
    virtual bool Eof() = 0;
};

// A file on disk through a C stream. Text-mode reads drop CR bytes, so disk
// files read like pack entries and memory files; text writes are plain LF.
class TDiskFileData : public TFileData
{
public:
    ~TDiskFileData() override;
    bool Open(const TString& location, int mode) override;
    void Close() override;
    void UngetLast() override;
    void Seek(int offset, int whence) override;
    int Length() override;
    int Tell() override;
    int Read(void* buffer, int n) override;
    int Write(const void* buffer, int n) override;
    bool Eof() override;

private:
    FILE* mStream = nullptr;
    int mLast = -1;
    bool mText = false;
};

class TFile
{
public:
    TFile() = default;
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    bool Open(const TString& name, int mode);
    void Close();
    bool IsOpen() const { return mData != nullptr; }
    int Read(void* buffer, int n);
    int Write(const void* buffer, int n);
    void Seek(int offset, int whence);
    int Tell();
    int Length();
    bool Eof();
    void UngetLast();

private:
    TFileData* mData = nullptr;
};

TFile* FileOpen(const char* name, int mode);
void FileClose(TFile* file);
int FileRead(TFile* file, void* buffer, int n);
int FileWrite(TFile* file, const void* buffer, int n);
void FileSeek(TFile* file, int offset, int whence);
int FileTell(TFile* file);
bool FileEof(TFile* file);
bool FileIsClosed(TFile* file);
int FileGetc(TFile* file);
void FileUngetc(TFile* file);
// Reads a line, keeping its line end; answers a pointer to the terminating
// NUL, or null when the file is at its end afterwards.
char* FileGets(TFile* file, char* buffer, int n);
