#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/cipher.h"

namespace
{

std::vector<uint8_t> Hex(const char* text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(text + i, 2), nullptr, 16)));
    return out;
}

} // namespace

TEST(Blowfish, PublishedTestVectors)
{
    struct Case
    {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> key = Hex(c.key), plain = Hex(c.plain), cipher = Hex(c.cipher);
        TBlowfish bf;
        bf.SetKey(key.data(), static_cast<int>(key.size()));
        uint32_t l = ReadU32BE(plain.data()), r = ReadU32BE(plain.data() + 4);
        bf.EncryptBlock(l, r);
        EXPECT_EQ(l, ReadU32BE(cipher.data())) << c.key;
        EXPECT_EQ(r, ReadU32BE(cipher.data() + 4)) << c.key;
        bf.DecryptBlock(l, r);
        EXPECT_EQ(l, ReadU32BE(plain.data())) << c.key;
        EXPECT_EQ(r, ReadU32BE(plain.data() + 4)) << c.key;
    }
}

TEST(Cipher, SizesAndTheTwoCallProtocol)
{
    TCipher cipher("TestKey-only");
    uint8_t out[64];
    EXPECT_EQ(cipher.Encrypt("", 0, nullptr, 0, false), 8);
    EXPECT_EQ(cipher.Encrypt("12345678", 8, nullptr, 0, false), 16);
    EXPECT_EQ(cipher.Encrypt("12345", 5, nullptr, 0, true), 13);
    EXPECT_EQ(cipher.GetLastSize(), 0);
    EXPECT_EQ(cipher.Encrypt("12345", 5, out, 13, true), 0);
    EXPECT_EQ(cipher.GetLastSize(), 13);
    EXPECT_EQ(out[12], 0);
    EXPECT_EQ(strlen(reinterpret_cast<char*>(out)), 12u);
    memset(out, 0xAA, sizeof out);
    EXPECT_EQ(cipher.Encrypt("abc", 3, out, 7, false), 8); // one byte short
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(cipher.GetLastSize(), 13);
}

TEST(Cipher, ValuesRoundTrip)
{
    TCipher cipher("TestKey-only");
    for (std::string text :
         {std::string(""), std::string("a"), std::string("1234567"), std::string("12345678"),
          std::string("Tavelin \xC3\xA9 \x01\x02 with a long tail of text")})
    {
        int n = static_cast<int>(text.size());
        int size = cipher.Encrypt(text.data(), n, nullptr, 0, false);
        std::vector<uint8_t> enciphered(size);
        ASSERT_EQ(cipher.Encrypt(text.data(), n, enciphered.data(), size, false), 0);
        EXPECT_EQ(size % 8, 0);
        int back = cipher.Decrypt(enciphered.data(), size, nullptr, 0, false);
        EXPECT_EQ(back, n);
        std::vector<uint8_t> plain(back + 1);
        ASSERT_EQ(cipher.Decrypt(enciphered.data(), size, plain.data(), back, false), 0);
        EXPECT_EQ(std::string(plain.begin(), plain.begin() + back), text);

        TString t(text.c_str());
        TString encoded = cipher.EncryptString(t);
        EXPECT_STREQ(cipher.DecryptString(encoded).CStr(), t.CStr());
    }
    EXPECT_EQ(cipher.EncryptString("").Length(), 12);
    EXPECT_STREQ(cipher.DecryptString("").CStr(), "");
    // Another key reads something else.
    TCipher other("OtherKey-xyz");
    EXPECT_STRNE(other.DecryptString(cipher.EncryptString("secret")).CStr(), "secret");
}

// Every stored value depends on these texts staying the same. The expected
// texts were computed with OpenSSL's Blowfish in ECB mode (through Python's
// "cryptography" package, since the command line fixes Blowfish keys at 16
// bytes): the key is the Base64 decoding of "TestKeyAoQm7" (the first nine
// key characters, "-" read as "A", then "Qm7"), that is the nine bytes
// 4deb2d29ec80a109bb; the plain text is the value with its terminating zero,
// padded PKCS#7-style to whole blocks; the result is Base64-encoded.
TEST(Cipher, KnownEncipheredTexts)
{
    TCipher cipher("TestKey-only");
    struct Case
    {
        const char* plain;
        const char* enciphered;
    } cases[] = {
        {"secret", "J9WB/yiGbwU="},
        {"Tavelin Hallix, room 12", "WEusNr5zyCNI8wtQMKJaUNKRrmwWTR8m3UTxNbVCVtw="},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(cipher.EncryptString(c.plain).CStr(), c.enciphered);
        EXPECT_STREQ(cipher.DecryptString(c.enciphered).CStr(), c.plain);
    }
}

TEST(Cipher, OnlyTheFirstNineKeyCharactersCount)
{
    TCipher shortKey("abc"), padded("abcAAAAAAAAA"), longer("abcAAAAAAzzzzz");
    TString e = shortKey.EncryptString("value");
    EXPECT_STREQ(e.CStr(), padded.EncryptString("value").CStr());
    EXPECT_STREQ(e.CStr(), longer.EncryptString("value").CStr());
}

TEST(Cipher, PaddingCountsThatDoNotFitGiveNothing)
{
    TCipher cipher("TestKey-only");
    // Build blocks whose last deciphered byte is chosen, by enciphering raw
    // blocks with the same key schedule.
    auto lastByte = [&](uint8_t last, int n)
    {
        std::vector<uint8_t> plain(16, 1);
        plain[n - 1] = last;
        int size = cipher.Encrypt(plain.data(), n, nullptr, 0, false);
        std::vector<uint8_t> enciphered(size);
        cipher.Encrypt(plain.data(), n, enciphered.data(), size, false);
        // Drop the padding block so the chosen byte is the last one.
        return cipher.Decrypt(enciphered.data(), n, nullptr, 0, false);
    };
    EXPECT_EQ(lastByte(0, 8), 8);   // a count of 0 keeps everything
    EXPECT_EQ(lastByte(3, 8), 5);   // a count up to n drops that many
    EXPECT_EQ(lastByte(9, 8), 0);   // above n
    EXPECT_EQ(lastByte(200, 8), 0); // 128 or more
}

TEST(Base64, EncodeDecodeAndRefusal)
{
    char text[16];
    EXPECT_EQ(Base64Encode(text, reinterpret_cast<const uint8_t*>("ab"), 2), 4);
    EXPECT_EQ(std::string(text, 4), "YWI=");
    EXPECT_EQ(Base64EncodedSize(5), 8);
    EXPECT_EQ(Base64DecodedSize(6), 6);
    uint8_t out[16];
    EXPECT_EQ(Base64Decode(out, "YQ", 2), 1);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(Base64Decode(out, "YWJjZA", 6), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "abcd");
    for (const char* bad : {"YW!j", "Y===", "=AAA", "YQ==YQ==", "YW\nj", "Y=Q="})
        EXPECT_EQ(Base64Decode(out, bad, static_cast<int>(strlen(bad))), -1) << bad;

    TCipher cipher("TestKey-only");
    EXPECT_STREQ(cipher.DecryptString("not*base64").CStr(), "");
    EXPECT_EQ(cipher.Decrypt("@@@@", 4, nullptr, 0, true), 0);
}
