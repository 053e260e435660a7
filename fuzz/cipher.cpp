// Feeds arbitrary bytes to the cipher's text decoding (Base64, then Blowfish
// and the padding count) and to its byte decoding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    static TCipher cipher("FuzzKey12345");
    TString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    cipher.DecryptString(text);
    int n = static_cast<int>(size);
    for (bool asText : {true, false})
    {
        int needed = cipher.Decrypt(data, n, nullptr, 0, asText);
        std::vector<uint8_t> out(needed + 1);
        cipher.Decrypt(data, n, out.data(), needed, asText);
    }
    std::vector<uint8_t> decoded(Base64DecodedSize(n) + 1);
    Base64Decode(decoded.data(), reinterpret_cast<const char*>(data), n);
    return 0;
}
