// Feeds arbitrary bytes to the high-score client's file reader. With the
// first byte even the bytes are "user:hiscore.dat" as they stand; with it odd
// the rest is taken as the document and wrapped the way the client writes
// it (enciphered, with its check value), so the document reader is reached.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/tplatform.h"
#include "data/cipher.h"
#include "files/assetindex.h"
#include "online/tqmhiscores.h"

namespace
{

// The client's "encryptionkey" setting and Wrap's cipher both take this key, so the client can
// decipher what Wrap builds.
const char* const kKey = "FuzzKey12345";

struct Scratch
{
    Scratch()
    {
        char pattern[] = "/tmp/qmfuzzhiscoreXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        path = pattern;
        std::filesystem::create_directories(path / "user");
        SetFileRoots(TString((path / "user").c_str()), TString(), TString());
        TPlatform::SetSetting("encryptionkey", kKey);
        TPlatform::SetSetting("qmgamehandle", "fuzz");
    }
    ~Scratch()
    {
        // Given an error code, remove_all reports a failure instead of throwing, which would end
        // the process from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// Returns the enciphered document followed by eight bytes holding its enciphered checksum, which
// is taken over the ciphertext, not the plain text.
std::string Wrap(const uint8_t* data, size_t size)
{
    std::string document(reinterpret_cast<const char*>(data), size);
    TCipher cipher(kKey);
    // Counts the terminating zero, so an empty document still enciphers one byte.
    int n = static_cast<int>(document.size()) + 1;
    // Without a buffer the call only yields the length that body needs.
    int length = cipher.Encrypt(document.c_str(), n, nullptr, 0, false);
    std::string body(static_cast<size_t>(length), '\0');
    cipher.Encrypt(document.c_str(), n, body.data(), length, false);
    uint32_t check = HiscoreChecksum(length, reinterpret_cast<const uint8_t*>(body.data()));
    // Low byte first: 0x11223344 is stored as 44 33 22 11.
    uint8_t bytes[4] = {uint8_t(check), uint8_t(check >> 8), uint8_t(check >> 16), uint8_t(check >> 24)};
    std::string tail(8, '\0');
    cipher.Encrypt(bytes, 4, tail.data(), 8, false);
    return body + tail;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scratch scratch;
    // The size test keeps data[0] from being read on empty input. Bytes 01 41 wrap just "A"; 02 41
    // reach the file whole, first byte included.
    std::string file = size > 0 && (data[0] & 1) ? Wrap(data + 1, size - 1)
                                                 : std::string(reinterpret_cast<const char*>(data), size);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // client is made.
    std::ofstream(scratch.path / "user/hiscore.dat", std::ios::binary | std::ios::trunc) << file;

    TQmHiscores client(false);
    client.SetParameter(1, "ann");
    client.SetParameter(2, "story");
    char name[32], text[32], anonymous;
    int rank, score;
    for (int i = 0; i < client.GetScoreCount(true); ++i)
        client.GetScore(true, i, &rank, name, sizeof name, &anonymous, &score, text, sizeof text);
    TString medal, mode, gameData, account, password;
    int perMode;
    for (int i = 0; i < client.GetMedalCount(); ++i)
        client.GetMedal(i, &medal, &perMode, &mode, &gameData);
    client.GetRememberedAccount(&account, &password);
    client.GetPlayerScore(0, &score, &rank, text, sizeof text);
    client.AddLocalScore(1, true, nullptr);
    return 0;
}
