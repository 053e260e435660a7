/*
 * Converts text between UTF-8 and UTF-16, finds and creates folders, lists them, makes
 * identifiers, and words the messages about modules and files that could not be opened. The system
 * itself is reached through the compat functions; the code here turns their results into TString
 * values, buffer sizes or message text. Two pieces of state outlive a call: the wide text buffer,
 * which each conversion to UTF-16 overwrites, and the collation handler. That handler is not asked
 * for by name: a loader is registered during static initialisation, and the first string
 * comparison runs it, which loads the module, checks it and hands back a plain function.
 */
#include "files/platformutil.h"

#include <cstring>
#include <string>

#include "compat/system/hostprocess.h"
#include "compat/system/sysfiles.h"
#include "base/log.h"
#include "base/tsettings.h"

namespace
{

// Owned by Utf8ToUtf16. The capacity counts char16_t units including the terminator, and the two
// change together.
char16_t* gWideBuffer = nullptr;
int gWideCapacity = 0;
// Stands in for the freed buffer, so an empty text still gives a valid terminated string that
// nobody has to release.
const char16_t kEmptyWide[1] = {0};

// Decodes one UTF-8 character; malformed input gives U+FFFD and one byte.
uint32_t DecodeUtf8(const unsigned char* s, size_t n, size_t& used)
{
    // Needs at least one byte, as s[0] is read before n is looked at.
    unsigned char c = s[0];
    // C0 and C1 could begin only overlong forms of ASCII, and F5 and up only values above 10FFFF,
    // so they are refused here together with stray continuation bytes.
    int extra = c < 0x80                ? 0
                : c >= 0xC2 && c < 0xE0 ? 1
                : c >= 0xE0 && c < 0xF0 ? 2
                : c >= 0xF0 && c < 0xF5 ? 3
                                        : -1;
    // Stays 1 on each failing path, so the caller steps one byte on and can pick up a good
    // character right after a damaged one.
    used = 1;
    if (extra < 0)
        return 0xFFFD;
    if (extra == 0)
        return c;
    // A sequence cut short by the end of the text is refused before its missing bytes are read.
    if (static_cast<size_t>(extra) >= n)
        return 0xFFFD;
    // The shifted mask keeps the payload of the lead byte: 1F, 0F or 07 for one, two or three
    // further bytes. E2 82 AC starts with 2, becomes 82 and then 20AC.
    uint32_t cp = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i)
    {
        if ((s[i] & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses values that took more bytes than they need (E0 80 80 gives 0, below 800),
    // surrogates, and values past the Unicode range (F4 90 80 80 gives 110000).
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    used = static_cast<size_t>(extra) + 1;
    return cp;
}

// Does not check cp: the caller must already have replaced surrogates, and a value above 10FFFF
// would give bytes that are not UTF-8.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
        out += char(cp);
    else if (cp < 0x800)
    {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    else
    {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The publisher and product names become folder names below the data folder;
// one that is not a single plain folder name ("..", "a/b") could move the
// data folder anywhere, so it is not used.
bool IsOneFolderName(const char* name)
{
    // The name must not be null, since its first character is read at once. Both slashes are
    // refused, whichever of them the system uses as separator.
    return *name && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && !strpbrk(name, "/\\");
}

// Copies a text into a caller's buffer the way the folder functions report:
// 0 when it fits, else the size needed.
int CopyOut(const std::string& text, char* buffer, int size)
{
    // Counts the terminator: "abc" needs 4, so a size of 3 returns 4 and leaves the buffer
    // untouched.
    int needed = static_cast<int>(text.size()) + 1;
    if (needed > size)
        return needed;
    memcpy(buffer, text.c_str(), needed);
    return 0;
}

} // namespace

TString Utf16ToUtf8(const char16_t* text)
{
    if (!text)
        return TString();
    std::string out;
    for (size_t i = 0; text[i]; ++i)
    {
        uint32_t u = text[i];
        // Looking one unit ahead stays inside the text: text[i] is not zero, so the next unit is
        // at worst the terminator, which is no low surrogate.
        if (u >= 0xD800 && u <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            // Each half carries ten bits: D83D DE00 gives 10000 + F400 + 200 = 1F600, all in
            // hexadecimal.
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD;
        AppendUtf8(out, u);
    }
    return TString(out.c_str(), static_cast<int>(out.size()));
}

const char16_t* Utf8ToUtf16(const TString& text)
{
    int length = text.Length();
    if (length == 0)
    {
        delete[] gWideBuffer;
        gWideBuffer = nullptr;
        gWideCapacity = 0;
        return kEmptyWide;
    }
    // Enough for the worst case: a malformed byte gives one unit, and two units come only from a
    // sequence of four bytes.
    int needed = 2 * length + 1;
    // The buffer only grows here. A shorter text reuses it, which is why an earlier result changes
    // under a caller who kept the pointer.
    if (gWideCapacity < needed)
    {
        delete[] gWideBuffer;
        gWideBuffer = new char16_t[needed];
        gWideCapacity = needed;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(text.CStr());
    size_t n = static_cast<size_t>(length);
    int out = 0;
    for (size_t i = 0; i < n;)
    {
        size_t used = 1;
        uint32_t cp = DecodeUtf8(s + i, n - i, used);
        // At least 1 each time, so the loop ends on malformed text too.
        i += used;
        if (cp >= 0x10000)
        {
            // The reverse of the joining in Utf16ToUtf8: 1F600 less 10000 is F600, whose upper ten
            // bits are 3D and lower ten 200, giving D83D DE00.
            cp -= 0x10000;
            gWideBuffer[out++] = char16_t(0xD800 + (cp >> 10));
            gWideBuffer[out++] = char16_t(0xDC00 + (cp & 0x3FF));
        }
        else
            gWideBuffer[out++] = char16_t(cp);
    }
    gWideBuffer[out] = 0;
    return gWideBuffer;
}

TString GetFullPath(const TString& name)
{
    std::string full = compat::FullPath(name.CStr());
    return TString(full.c_str());
}

int GetDesktopFolder(char* buffer, int size)
{
    if (!buffer)
        return -1;
    std::string folder = compat::GetSpecialFolder(compat::SpecialFolder::kDesktop, false);
    if (folder.empty())
        return -1;
    return CopyOut(folder, buffer, size);
}

int GetAppDataFolder(bool allUsers, const char* product, char* buffer, int size)
{
    // A key that is absent answers this default, which no real publisher has.
    const TString kAbsent("\x01");
    TString publisher = TSettingsStore::Get("publisher", kAbsent);
    // Remains in force when the stored name is refused. Like the names built below it carries its
    // own slash, so the path can be joined without further tests.
    std::string publisherFolder = "Quillmoor/";
    if (publisher.Length() == 0)
        publisherFolder.clear(); // the product folder lies right in the special folder
    else if (IsOneFolderName(publisher.CStr()))
        publisherFolder = publisher == kAbsent ? "Quillmoor/" : std::string(publisher.CStr()) + "/";
    else
        WriteLog("Publisher folder name %s refused", publisher.CStr());
    // Comes after the publisher is settled, so a refused publisher name is logged even when the
    // call then fails. The null test must precede IsOneFolderName, which reads the name.
    if (!product || !buffer || !IsOneFolderName(product))
        return -1;
    std::string special = compat::GetSpecialFolder(
        allUsers ? compat::SpecialFolder::kCommonData : compat::SpecialFolder::kUserData, true);
    if (special.empty())
        return -1;
    std::string path = compat::FullPath(special);
    if (path.empty())
        return -1;
    // The buffer holds the bare special folder when the whole path does not fit.
    bool bareFits = CopyOut(path, buffer, size) == 0;
    // A special folder that already ends in a slash, such as "/", must not get a second one.
    if (path.back() != '/')
        path += '/';
    int needed = static_cast<int>(path.size() + publisherFolder.size() + strlen(product) + 1);
    if (!bareFits || needed > size)
        return needed;
    path += publisherFolder;
    // Parent first, then the product folder in it. With an empty publisher this names the special
    // folder itself. A call that returned above has made neither.
    compat::MakeFolder(path);
    path += product;
    compat::MakeFolder(path);
    path += '/';
    return CopyOut(path, buffer, size) == 0 ? 0 : needed;
}

// --- TDirIterator ---

struct TDirIterator::SearchState
{
    // The listing is taken whole in Open, so files added or removed during the walk do not disturb
    // it. While open is true, next is the index of an entry not yet looked at.
    std::vector<compat::DirEntry> entries;
    size_t next = 0;
    bool open = false;
};

// The state is allocated once and reused by each later Open; copying is disabled because the
// destructor deletes it.
TDirIterator::TDirIterator(const char* path) : mState(new SearchState)
{
    Open(path);
}

TDirIterator::~TDirIterator()
{
    delete mState;
}

void TDirIterator::Open(const char* path)
{
    // A reused iterator drops its old listing first, so a null path leaves it closed. An empty
    // path means the current folder.
    mState->entries.clear();
    mState->next = 0;
    mState->open = false;
    if (!path)
        return;
    // Whether the path ends in a separator or not, its own entries are listed.
    std::string folder = *path ? path : ".";
    // Keeps the last character, so "/" stays the root, while "data//" becomes "data".
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    // An empty folder counts as not open, and Next then answers false at once, just as for a
    // folder that could not be listed.
    mState->open = compat::ListFolder(folder, mState->entries) && !mState->entries.empty();
}

bool TDirIterator::Next(TString& name, bool* isFolder)
{
    if (!mState->open)
        return false;
    // Without a flag the caller could not tell folders from files, so folders are passed over.
    // This may run to the end when only folders remain, hence the test after it.
    while (mState->next < mState->entries.size() && !isFolder && mState->entries[mState->next].isFolder)
        ++mState->next;
    if (mState->next >= mState->entries.size())
    {
        mState->open = false;
        return false;
    }
    const compat::DirEntry& e = mState->entries[mState->next++];
    name = TString(e.name.c_str());
    if (isFolder)
        *isFolder = e.isFolder;
    // Closes along with the last entry, which is still delivered with true; the following call
    // returns false and leaves name alone.
    if (mState->next >= mState->entries.size())
        mState->open = false;
    return true;
}

// --- GUIDs and the computer identifier ---

void NewGuid(uint32_t out[4])
{
    uint8_t bytes[16] = {};
    if (!compat::RandomBytes(bytes, sizeof bytes))
        memset(bytes, 0, sizeof bytes);
    // A version 4 GUID, as the system's generator gives.
    bytes[7] = uint8_t((bytes[7] & 0x0F) | 0x40);
    // The top two bits become 10, the variant mark. The version sits in byte 7 because the third
    // GUID field is stored low byte first.
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    // Assembled low byte first on any processor. Byte 7 thus ends up on top of out[1], and the
    // ninth digit of NewGuidString is 4.
    for (int i = 0; i < 4; ++i)
        out[i] = uint32_t(bytes[4 * i]) | (uint32_t(bytes[4 * i + 1]) << 8) |
                 (uint32_t(bytes[4 * i + 2]) << 16) | (uint32_t(bytes[4 * i + 3]) << 24);
}

TString NewGuidString()
{
    uint32_t w[4];
    NewGuid(w);
    return TString::Format("%08x%08x%08x%08x", w[0], w[1], w[2], w[3]);
}

TString MakeComputerId(const uint8_t address[8])
{
    uint8_t a[8];
    memcpy(a, address, 8);
    // Bytes 6 and 7 of the field are overwritten with copies of bytes 3 and 4, so whatever the
    // caller left there has no effect on the letters.
    a[6] = a[3];
    a[7] = a[4];
    char out[17];
    for (int i = 0; i < 8; ++i)
    {
        // Each byte is combined with its neighbour, the last with the first. For 12 and 34
        // (hexadecimal) x is 26: the low five bits give 46, "F", the upper three give 43, "C". The
        // second letter also shifts with i and stays between "B" and "P".
        uint8_t x = a[(i + 1) % 8] ^ a[i];
        out[2 * i] = char(0x40 + (x & 0x1F));
        out[2 * i + 1] = char(0x42 + i + (x >> 5));
    }
    out[16] = 0;
    return TString(out);
}

TString GetComputerId()
{
    uint8_t address[8] = {};
    size_t length = 0;
    // Without a hardware address the first eight GUID bytes take its place. They are not stored
    // here, so such an identifier does not last from call to call.
    if (!compat::FirstHardwareAddress(address, &length))
    {
        uint32_t guid[4];
        NewGuid(guid);
        for (int i = 0; i < 4; ++i)
        {
            address[i] = uint8_t(guid[0] >> (8 * i));
            address[4 + i] = uint8_t(guid[1] >> (8 * i));
        }
    }
    return MakeComputerId(address);
}

// --- TDllCollateHandler ---

TDllCollateHandler::TDllCollateHandler(void* module, CompareFn compare)
    : mModule(new void*(module)), mCompare(compare)
{
}

TDllCollateHandler::TDllCollateHandler(TDllCollateHandler&& other) noexcept
    : mModule(other.mModule), mCompare(other.mCompare)
{
    // The emptied source frees nothing when it is destroyed, but Compare must not be called on it
    // any more.
    other.mModule = nullptr;
    other.mCompare = nullptr;
}

TDllCollateHandler::~TDllCollateHandler()
{
    // Frees the module first and then the heap cell that held its handle.
    if (mModule)
        compat::FreeModule(*mModule);
    delete mModule;
}

TDllCollateHandler* TDllCollateHandler::Create()
{
    std::string folder = compat::ProgramFolder();
    if (folder.empty())
        return nullptr;
    compat::ModuleLoad load = compat::LoadCheckedModule(folder + "qmlocale.dll");
    std::string refused = OptionalModuleRefusal(load);
    if (!refused.empty())
        WriteLog("%s", refused.c_str());
    void* module = load.module;
    if (!module)
        return nullptr;
    // A module without this function is of no use, and as no handler owns it yet, it has to be
    // freed here before returning.
    auto compare = reinterpret_cast<CompareFn>(compat::ModuleSymbol(module, "qmCollate"));
    if (!compare)
    {
        compat::FreeModule(module);
        return nullptr;
    }
    return new TDllCollateHandler(module, compare);
}

// --- Refused modules ---

std::string NameModuleFile(const compat::ModuleLoad& load)
{
    return load.placed.empty() ? load.path : load.path + " (as " + load.placed + ")";
}

std::string DescribeModuleRefusal(const compat::ModuleLoad& load, const char* folder, const char* suffix)
{
    using compat::ModuleRefusal;
    // loaderMessage changes its role with the case: a whole reason, a detail in brackets or a
    // length of time. The cases that break share the sentence after the switch.
    switch (load.refusal)
    {
    case ModuleRefusal::kMissing:
        return "no such file";
    case ModuleRefusal::kCannotOpen:
        return load.loaderMessage;
    case ModuleRefusal::kOutsideFolder:
        return std::string("it does not lie directly in ") + folder;
    case ModuleRefusal::kWrongSuffix:
        return std::string("its name does not end in \"") + suffix + "\"";
    case ModuleRefusal::kNotRegular:
        return "not a regular file";
    case ModuleRefusal::kEmpty:
        return "the file is empty";
    case ModuleRefusal::kNotSharedObject:
        return "not a shared library";
    case ModuleRefusal::kTruncated:
        return "the file ends before the parts its header lists (an incomplete copy?)";
    case ModuleRefusal::kTrialEnded:
        return "loading it ended the separate process it was tried in (" + load.loaderMessage +
               "; a damaged copy?)";
    case ModuleRefusal::kTrialTimedOut:
        return "loading it in a separate process did not end within " + load.loaderMessage;
    case ModuleRefusal::kTrialNotRun:
        return "no separate process could be started to try loading it";
    case ModuleRefusal::kChanged:
        return "the file changed while it was being loaded";
    case ModuleRefusal::kLoaderFailed:
    case ModuleRefusal::kNone:
        break;
    }
    return "the loader refused it: " + load.loaderMessage;
}

std::string OptionalModuleRefusal(const compat::ModuleLoad& load)
{
    // A module that did load silences the line, whatever the refusal field holds.
    if (load.module || load.refusal == compat::ModuleRefusal::kMissing)
        return std::string();
    return "Module " + NameModuleFile(load) +
           " not loaded: " + DescribeModuleRefusal(load, "the program's folder", "");
}

// --- CollateCompare's module ---

namespace
{

TDllCollateHandler* gCollateHandler = nullptr;

// The comparison hook is a plain function without a context argument, so the handler is reached
// through the global. It is handed out only once that is set.
int CompareThroughModule(const char* a, const char* b)
{
    return gCollateHandler->Compare(a, b);
}

// Called once by CollateCompare on the first string comparison; the handler
// is kept for the process and the module stays loaded.
TCollateFunc LoadCollateModule()
{
    if (!gCollateHandler)
        gCollateHandler = TDllCollateHandler::Create();
    return gCollateHandler ? &CompareThroughModule : nullptr;
}

// The comma expression registers the loader while statics are initialised; the constant exists
// just to have that run. Nothing is loaded yet at this point.
const bool gCollateLoaderSet = (SetCollateLoader(&LoadCollateModule), true);

} // namespace

TString TakeOpenFilesRefusal()
{
    std::string path;
    int error = 0;
    if (!compat::TakeOpenFilesRefusal(path, error))
        return TString();
    // The absolute form is preferred, but the path as recorded is still shown when none can be
    // formed.
    const std::string full = compat::FullPath(path);
    return TString::Format("%s could not be opened: %s", (full.empty() ? path : full).c_str(),
                           compat::OpenFailureText(error).c_str());
}

TString OpenFilesShortfall()
{
    const int spare = compat::SpareDescriptors();
    // Exactly kPlayDescriptors spare is enough; with 7 left of 8 the message appears.
    if (spare >= kPlayDescriptors)
        return TString();
    return TString::Format(
        "too many open files: the program's own open-files limit (%lld) leaves %d of the %d "
        "more open files the game needs while it plays",
        compat::OpenFilesLimit(), spare, kPlayDescriptors);
}
