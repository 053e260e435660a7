// Feeds arbitrary bytes to the preferences store as "install.txt", whose text
// chooses the installation's row: a store in memory reads it, selects the row
// and reads and writes a value there.
#include <cstddef>
#include <cstdint>

#include "app/tplatform.h"
#include "data/prefsdb.h"
#include "files/assetindex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    static bool keyed = (TPlatform::SetSetting("encryptionkey", "FuzzKey12345"), true);
    (void)keyed;
    RegisterMemoryFile("install.txt", data, static_cast<unsigned long>(size));
    {
        // Without a user folder the store never touches a file.
        TPrefsDB db(false);
        db.SetValue("who", "fuzz", -1, false);
        db.GetValue("who", "", -1);
        db.GetValue("lastkey", "", -1);
    }
    RegisterMemoryFile("install.txt", nullptr, 0);
    return 0;
}
