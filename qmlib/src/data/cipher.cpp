/*
 * Enciphers byte buffers with Blowfish and back, with Base64 text as an optional outer layer.
 * TCipher derives a nine-byte key from the key text once, in its constructor; Encrypt and Decrypt
 * then pass whole buffers through TBlowfish, and the string methods call each of them twice, first
 * for the size and then for the data. A returned 0 means the data was written, and its length is
 * then in mLastSize. Stored values depend on the key derivation, byte order and padding here, so a
 * change to one of them makes old data unreadable.
 */
#include "data/cipher.h"

#include <cstring>
#include <string>
#include <vector>

#include "data/blowfishtables.h"

namespace
{

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Completes every key text; stored data depends on it, so it never changes.
const char kKeyPiece[] = "Qm7";

// The "=" gives 64, just outside the six-bit values, so callers must handle it apart from both
// data and the -1 of a bad character.
int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return 64;
    return -1;
}

} // namespace

// Shifts instead of a memory copy give the same byte order on every machine.
uint32_t ReadU32BE(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void WriteU32BE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

int Base64EncodedSize(int count)
{
    return 4 * ((count + 2) / 3);
}

// The single byte 0x4D becomes "TQ==": the top six bits are 19 (T), the next six 16 (Q). No
// terminating zero is written.
int Base64Encode(char* out, const uint8_t* in, int count)
{
    int n = 0;
    for (int i = 0; i < count; i += 3)
    {
        uint32_t v = uint32_t(in[i]) << 16;
        if (i + 1 < count)
            v |= uint32_t(in[i + 1]) << 8;
        if (i + 2 < count)
            v |= in[i + 2];
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = i + 1 < count ? kAlphabet[(v >> 6) & 63] : '=';
        out[n++] = i + 2 < count ? kAlphabet[v & 63] : '=';
    }
    return n;
}

// An upper bound that counts whole groups; the "=" places make the real length up to two bytes
// less.
int Base64DecodedSize(int count)
{
    return 3 * ((count + 3) / 4);
}

int Base64Decode(uint8_t* out, const char* text, int count)
{
    int groups = (count + 3) / 4;
    int n = 0;
    for (int g = 0; g < groups; ++g)
    {
        int v[4];
        for (int k = 0; k < 4; ++k)
        {
            int i = g * 4 + k;
            // Places past the end count as "=", so text without its padding decodes too: "TQ" is
            // read as "TQ==".
            v[k] = i < count ? Base64Value(static_cast<unsigned char>(text[i])) : 64;
            if (v[k] < 0)
                return -1;
        }
        // "=" may only end the last group, in its third and fourth places.
        bool last = g == groups - 1;
        if (v[0] == 64 || v[1] == 64 || (v[2] == 64 && v[3] != 64) || (!last && v[3] == 64))
            return -1;
        uint32_t bits = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2] & 63) << 6) |
                        uint32_t(v[3] & 63);
        // All three bytes are written before n is cut back, so out needs room for
        // Base64DecodedSize(count) bytes even when fewer are delivered.
        out[n] = uint8_t(bits >> 16);
        out[n + 1] = uint8_t(bits >> 8);
        out[n + 2] = uint8_t(bits);
        n += 3;
        if (v[3] == 64)
            --n;
        if (v[2] == 64)
            --n;
    }
    return n;
}

// --- TBlowfish ---

TBlowfish::TBlowfish()
{
    // The tables hold zeros until SetKey fills them, so it must come before any block is
    // processed.
    for (auto& s : mS)
        s = new uint32_t[256]();
    mP = new uint32_t[18]();
}

TBlowfish::~TBlowfish()
{
    for (auto& s : mS)
        delete[] s;
    delete[] mP;
}

// Each byte of x picks from its own table. The sums wrap at 32 bits, which the cipher relies on.
uint32_t TBlowfish::F(uint32_t x) const
{
    return ((mS[0][x >> 24] + mS[1][(x >> 16) & 255]) ^ mS[2][(x >> 8) & 255]) + mS[3][x & 255];
}

void TBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left, r = right;
    // Two rounds per pass with the roles of l and r exchanged, which saves swapping them; the
    // halves are crossed once at the end.
    for (int i = 0; i < 16; i += 2)
    {
        l ^= mP[i];
        r ^= F(l);
        r ^= mP[i + 1];
        l ^= F(r);
    }
    l ^= mP[16];
    r ^= mP[17];
    left = r;
    right = l;
}

void TBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left, r = right;
    // The same rounds with the entries of mP taken from 17 down to 0, which undoes EncryptBlock.
    for (int i = 17; i > 1; i -= 2)
    {
        l ^= mP[i];
        r ^= F(l);
        r ^= mP[i - 1];
        l ^= F(r);
    }
    l ^= mP[1];
    r ^= mP[0];
    left = r;
    right = l;
}

void TBlowfish::FillTables(uint32_t* table, int count, uint32_t& left, uint32_t& right)
{
    // Each result is the input of the next encryption, and EncryptBlock already uses the entries
    // just written, so the order cannot change. The count must be even.
    for (int i = 0; i < count; i += 2)
    {
        EncryptBlock(left, right);
        table[i] = left;
        table[i + 1] = right;
    }
}

void TBlowfish::SetKey(const uint8_t* key, int count)
{
    // Starting from the initial tables lets a new key replace an old one without a trace of it.
    memcpy(mP, kBlowfishInitP, sizeof kBlowfishInitP);
    for (int b = 0; b < 4; ++b)
        memcpy(mS[b], kBlowfishInitS[b], sizeof kBlowfishInitS[b]);
    if (count > 0)
    {
        int k = 0;
        for (int i = 0; i < 18; ++i)
        {
            uint32_t word = 0;
            for (int j = 0; j < 4; ++j)
            {
                // The key repeats as often as needed: of nine bytes, the first word takes 0 to 3,
                // the second 4 to 7 and the third 8, 0, 1 and 2.
                word = (word << 8) | key[k];
                k = (k + 1) % count;
            }
            mP[i] ^= word;
        }
    }
    uint32_t left = 0, right = 0;
    // left and right run on from mP through all four tables, 521 encryptions in all.
    FillTables(mP, 18, left, right);
    for (int b = 0; b < 4; ++b)
        FillTables(mS[b], 256, left, right);
}

uint8_t* TBlowfish::EncryptBuffer(const uint8_t* in, int count, int& outCount) const
{
    // Never 0, so the last byte is a count in every case: 13 bytes gain three bytes of 3, and 16
    // bytes gain eight of 8.
    int pad = 8 - (count % 8);
    outCount = count + pad;
    uint8_t* out = new uint8_t[outCount];
    if (count > 0)
        memcpy(out, in, count);
    memset(out + count, pad, pad);
    for (int i = 0; i < outCount; i += 8)
    {
        uint32_t l = ReadU32BE(out + i), r = ReadU32BE(out + i + 4);
        EncryptBlock(l, r);
        WriteU32BE(out + i, l);
        WriteU32BE(out + i + 4, r);
    }
    return out;
}

uint8_t* TBlowfish::DecryptBuffer(const uint8_t* in, int count, int& outCount) const
{
    outCount = 0;
    if (count <= 0)
        return nullptr;
    // A count that is no multiple of 8 has its last block filled up with zeros.
    int rounded = (count + 7) / 8 * 8;
    std::vector<uint8_t> work(rounded, 0);
    memcpy(work.data(), in, count);
    for (int i = 0; i < rounded; i += 8)
    {
        uint32_t l = ReadU32BE(&work[i]), r = ReadU32BE(&work[i + 4]);
        DecryptBlock(l, r);
        WriteU32BE(&work[i], l);
        WriteU32BE(&work[i + 4], r);
    }
    // Read as signed: 0xF0 is -16, which would keep more than count bytes and so leaves nothing.
    // Only this last byte is looked at, not the rest of the padding.
    int pad = static_cast<int8_t>(work[count - 1]);
    int kept = count - pad;
    if (kept < 0 || kept > count)
        kept = 0;
    outCount = kept;
    uint8_t* out = new uint8_t[kept > 0 ? kept : 1];
    if (kept > 0)
        memcpy(out, work.data(), kept);
    return out;
}

// --- TCipher ---

TCipher::TCipher(const TString& key) : mBlowfish(new TBlowfish)
{
    std::string text = key.CStr();
    // Shorter texts are filled up with "A" and longer ones cut. The last three of the twelve
    // characters are then replaced, so only the first nine of the key text count.
    if (text.size() != 12)
        text = (text + "AAAAAAAAAAAA").substr(0, 12);
    text = text.substr(0, 9) + kKeyPiece;
    // Characters outside the Base64 alphabet in the key text count as 0, so
    // every text still gives a key.
    for (char& c : text)
        if (Base64Value(static_cast<unsigned char>(c)) < 0 || c == '=')
            c = 'A';
    // Twelve characters without "=" decode to exactly nine bytes; the loop above has removed each
    // "=".
    uint8_t bytes[9];
    Base64Decode(bytes, text.data(), 12);
    mBlowfish->SetKey(bytes, 9);
}

TCipher::~TCipher()
{
    delete mBlowfish;
}

int TCipher::Encrypt(const void* in, int count, void* out, int capacity, bool asText)
{
    if (count < 0)
        count = 0;
    int m = 0;
    uint8_t* enciphered = mBlowfish->EncryptBuffer(static_cast<const uint8_t*>(in), count, m);
    int result = 0;
    if (asText)
    {
        // One more for the terminating zero: 8 bytes are padded to 16, which make 24 characters
        // and a size of 25.
        int size = Base64EncodedSize(m) + 1;
        if (!out || capacity < size)
            result = size;
        else
        {
            char* text = static_cast<char*>(out);
            int n = Base64Encode(text, enciphered, m);
            text[n] = 0;
            mBlowfish->mLastSize = size;
        }
    }
    else if (!out || capacity < m)
        result = m;
    else
    {
        memcpy(out, enciphered, m);
        mBlowfish->mLastSize = m;
    }
    delete[] enciphered;
    return result;
}

int TCipher::Decrypt(const void* in, int count, void* out, int capacity, bool asText)
{
    if (count < 0)
        count = 0;
    std::vector<uint8_t> decoded;
    const uint8_t* bytes = static_cast<const uint8_t*>(in);
    if (asText)
    {
        // The extra byte keeps the vector from being empty when count is 0.
        decoded.resize(Base64DecodedSize(count) + 1);
        int n = count > 0 ? Base64Decode(decoded.data(), static_cast<const char*>(in), count) : 0;
        // Text that is not Base64 deciphers to nothing.
        count = n < 0 ? 0 : n;
        bytes = decoded.data();
    }
    int k = 0;
    uint8_t* plain = mBlowfish->DecryptBuffer(bytes, count, k);
    int result = 0;
    // Empty plain text gives 0 here even without a buffer, and mLastSize is then left alone.
    if (!out || capacity < k)
        result = k;
    else
    {
        if (k > 0)
            memcpy(out, plain, k);
        mBlowfish->mLastSize = k;
    }
    delete[] plain;
    return result;
}

TString TCipher::EncryptString(const TString& text)
{
    // The terminating zero is enciphered too, and DecryptString finds the end of the text by it.
    int count = text.Length() + 1;
    int size = Encrypt(text.CStr(), count, nullptr, 0, true);
    if (size <= 0)
        return TString();
    std::vector<char> out(size);
    if (Encrypt(text.CStr(), count, out.data(), size, true) != 0)
        return TString();
    return TString(out.data());
}

TString TCipher::DecryptString(const TString& text)
{
    int count = text.Length();
    int size = Decrypt(text.CStr(), count, nullptr, 0, true);
    if (size <= 0)
        return TString();
    std::vector<char> out(size + 1, 0);
    if (Decrypt(text.CStr(), count, out.data(), size, true) != 0)
        return TString();
    int n = 0;
    // Stops at the stored zero, or at size when the deciphered bytes hold none.
    while (n < size && out[n])
        ++n;
    return TString(out.data(), n);
}
