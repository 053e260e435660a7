/*
 * Opens a logical file name and reads or writes it through one of several back ends. TFile::Open
 * resolves the name, and the first character of the result picks a pack entry, a memory file or a
 * disk file; from then on TFile just forwards to that back end. TDiskFileData wraps a C stream and
 * remembers the last byte it delivered so that one can be put back. The free functions put the
 * same calls behind a heap handle that may be null, which FileOpen creates and FileClose deletes.
 */
#include "files/tfile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/log.h"
#include "compat/system/sysfiles.h"
#include "files/assetindex.h"
#include "files/packfile.h"

namespace
{

compat::FileAccess StreamAccess(int mode)
{
    // Streams are always binary here; text mode is emulated in Read.
    switch (mode)
    {
    case kFileWriteBinary:
    case kFileWriteText:
        return compat::FileAccess::kWrite;
    case kFileAppendBinary:
    case kFileAppendText:
        return compat::FileAccess::kAppend;
    default:
        return compat::FileAccess::kRead;
    }
}

bool IsTextMode(int mode)
{
    return mode == kFileReadText || mode == kFileWriteText || mode == kFileAppendText ||
           mode < kFileReadBinary || mode > kFileAppendText;
}

bool StartsWithFolder(const TString& path, const TString& root)
{
    // An empty root must match nothing. The slash test keeps "/data/ab" from counting as lying in
    // "/data/a", and the length test keeps the lookup at n inside the path.
    int n = root.Length();
    return n > 0 && path.Length() > n && strncmp(path.CStr(), root.CStr(), n) == 0 && path.CStr()[n] == '/';
}

// Creates the missing folders of a disk path that is about to be written.
void CreateFoldersFor(const TString& path)
{
    // When the path lies below a known root, that root is split off and taken as it is; only the
    // folders after it are checked and made.
    std::string root, rest = path.CStr();
    TString user = GetFileRoot(kRootUser), common = GetFileRoot(kRootCommon);
    if (StartsWithFolder(path, user))
    {
        root = user.CStr();
        rest = rest.substr(root.size() + 1);
    }
    else if (StartsWithFolder(path, common))
    {
        root = common.CStr();
        rest = rest.substr(root.size() + 1);
    }
    size_t slash;
    // Whatever follows the last slash is the file name and is left alone: "save/a/x.dat" makes
    // "save", then "save/a".
    while ((slash = rest.find('/')) != std::string::npos)
    {
        std::string segment = rest.substr(0, slash);
        rest = rest.substr(slash + 1);
        if (root.empty() && segment.empty())
        {
            root = "/"; // an absolute path starts at the file system's root
            continue;
        }
        root = root.empty() ? segment : (root == "/" ? root + segment : root + "/" + segment);
        if (!segment.empty() && !compat::CanAccess(root, true))
            compat::MakeFolder(root);
    }
}

} // namespace

// --- TDiskFileData ---

TDiskFileData::~TDiskFileData()
{
    Close();
}

bool TDiskFileData::Open(const TString& location, int mode)
{
    Close();
    if (location.Length() == 0)
        return false;
    // Every content file comes through here: one that is not a regular file
    // (a FIFO would hold start-up until a writer came) is not opened.
    compat::FileOpenResult result;
    mStream = compat::OpenRegularStream(location.CStr(), StreamAccess(mode), &result);
    // Taken at once, because logging and other calls may change errno.
    const int error = errno;
    if (result == compat::FileOpenResult::kNotRegular)
        WriteLog("%s is not a regular file; not opened", location.CStr());
    else if (!mStream && compat::IsOpenFilesLimit(error))
        WriteLogOnce("%s could not be opened: %s", location.CStr(), compat::OpenFailureText(error).c_str());
    mText = IsTextMode(mode);
    mLast = -1;
    return mStream != nullptr;
}

void TDiskFileData::Close()
{
    if (mStream)
        fclose(mStream);
    mStream = nullptr;
    mLast = -1;
}

void TDiskFileData::UngetLast()
{
    // Only one byte can be put back: mLast is cleared below, so a second call does nothing until
    // another read delivers something.
    if (mStream && mLast >= 0)
        ungetc(mLast, mStream);
    mLast = -1;
}

void TDiskFileData::Seek(int offset, int whence)
{
    if (!mStream)
        return;
    // A whence that is neither current nor end counts from the start.
    fseek(mStream, offset, whence == kSeekCurrent ? SEEK_CUR : whence == kSeekEnd ? SEEK_END : SEEK_SET);
}

int TDiskFileData::Tell()
{
    return mStream ? static_cast<int>(ftell(mStream)) : -1;
}

int TDiskFileData::Length()
{
    if (!mStream)
        return 0;
    // The position is restored afterwards, but fseek also clears the end-of-file mark, so Eof
    // answers false until a later read meets the end again.
    int here = Tell();
    fseek(mStream, 0, SEEK_END);
    int end = Tell();
    fseek(mStream, here, SEEK_SET);
    return end;
}

int TDiskFileData::Read(void* buffer, int n)
{
    if (!mStream || n <= 0)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int count = 0;
    if (!mText)
        count = static_cast<int>(fread(out, 1, static_cast<size_t>(n), mStream));
    else
    {
        // Dropped CR bytes do not count towards n, so a short result still means end of file or an
        // error. Length and Tell count them, however: "a\r\nb" has length 4 and yields 3 bytes.
        while (count < n)
        {
            int c = getc(mStream);
            if (c == EOF)
                break;
            if (c != '\r')
                out[count++] = static_cast<unsigned char>(c);
        }
    }
    if (count > 0)
        mLast = out[count - 1];
    return count;
}

int TDiskFileData::Write(const void* buffer, int n)
{
    if (!mStream || n <= 0)
        return 0;
    return static_cast<int>(fwrite(buffer, 1, static_cast<size_t>(n), mStream));
}

bool TDiskFileData::Eof()
{
    // feof turns true only after a read has tried to go past the end, not when the last byte is
    // delivered. Loops over this layer have to allow for one more empty read.
    return !mStream || feof(mStream);
}

// --- TFile ---

TFile::~TFile()
{
    Close();
}

bool TFile::Open(const TString& name, int mode)
{
    Close();
    TString location = ResolvePath(name, mode < kFileWriteBinary);
    if (location.Length() == 0)
        return false;
    TFileData* data;
    if (location.CStr()[0] == '@')
        data = new TFlatFileMap;
    else if (location.CStr()[0] == '&')
        data = new TMemoryFile;
    else
    {
        // Opening a stream for writing does not create missing folders, so they must exist first.
        if (mode >= kFileWriteBinary)
            CreateFoldersFor(location);
        data = new TDiskFileData;
    }
    // mData is set only after the back end has opened, so IsOpen never reports a half-opened file.
    if (!data->Open(location, mode))
    {
        delete data;
        return false;
    }
    mData = data;
    return true;
}

void TFile::Close()
{
    // The virtual destructor of the back end does the closing; for a disk file this also writes
    // out buffered data.
    delete mData;
    mData = nullptr;
}

int TFile::Read(void* buffer, int n)
{
    // A closed file behaves like an empty one: reads and writes move nothing, and Eof answers
    // true.
    return mData ? mData->Read(buffer, n) : 0;
}

int TFile::Write(const void* buffer, int n)
{
    return mData ? mData->Write(buffer, n) : 0;
}

void TFile::Seek(int offset, int whence)
{
    if (mData)
        mData->Seek(offset, whence);
}

int TFile::Tell()
{
    return mData ? mData->Tell() : -1;
}

int TFile::Length()
{
    return mData ? mData->Length() : 0;
}

bool TFile::Eof()
{
    return mData ? mData->Eof() : true;
}

void TFile::UngetLast()
{
    if (mData)
        mData->UngetLast();
}

// --- free functions ---

TFile* FileOpen(const char* name, int mode)
{
    TFile* file = new TFile;
    if (!file->Open(TString(name), mode))
    {
        delete file;
        return nullptr;
    }
    return file;
}

void FileClose(TFile* file)
{
    delete file;
}

int FileRead(TFile* file, void* buffer, int n)
{
    return file ? file->Read(buffer, n) : 0;
}

int FileWrite(TFile* file, const void* buffer, int n)
{
    return file ? file->Write(buffer, n) : 0;
}

void FileSeek(TFile* file, int offset, int whence)
{
    if (file)
        file->Seek(offset, whence);
}

int FileTell(TFile* file)
{
    return file ? file->Tell() : -1;
}

bool FileEof(TFile* file)
{
    return file ? file->Eof() : true;
}

bool FileIsClosed(TFile* file)
{
    return !file || !file->IsOpen();
}

int FileGetc(TFile* file)
{
    if (!file || file->Eof())
        return -1;
    // Unsigned, so that the byte FF comes back as 255 and is not mistaken for the -1 of end of
    // file.
    unsigned char c;
    return file->Read(&c, 1) == 1 ? c : -1;
}

void FileUngetc(TFile* file)
{
    if (file)
        file->UngetLast();
}

char* FileGets(TFile* file, char* buffer, int n)
{
    if (!file || !buffer || n <= 0)
        return nullptr;
    int stored = 0;
    // One place is kept for the terminator. A longer line is not lost: the next call goes on where
    // this one stopped.
    while (stored < n - 1)
    {
        char c;
        if (file->Read(&c, 1) != 1)
            break;
        buffer[stored++] = c;
        if (c == '\n' || c == '\r')
            break;
    }
    buffer[stored] = 0;
    // A last line without a line end sets the end mark on a disk file: for "ab" the buffer holds
    // "ab" though the answer is null. With "ab\n" the pointer comes back, and null follows on the
    // next call.
    return file->Eof() ? nullptr : buffer + stored;
}
