// Blowfish over byte buffers with pad-count padding and a Base64 text form,
// used for the values of the preferences store and the high-score file.
#pragma once

#include <cstdint>

#include "base/tstring.h"

// The Blowfish block cipher (64-bit blocks, 16 rounds), block by block.
class TBlowfish
{
public:
    TBlowfish();
    ~TBlowfish();
    TBlowfish(const TBlowfish&) = delete;
    TBlowfish& operator=(const TBlowfish&) = delete;

    void SetKey(const uint8_t* key, int count);
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

    // A new buffer (delete[] by the caller) and its length; the input gains
    // 1 to 8 padding bytes each holding the padding count.
    uint8_t* EncryptBuffer(const uint8_t* in, int count, int& outCount) const;
    // A new buffer of the deciphered bytes less the padding the last byte
    // counts; a count that does not fit leaves nothing. Null for no bytes.
    uint8_t* DecryptBuffer(const uint8_t* in, int count, int& outCount) const;

    int mLastSize = 0;

private:
    uint32_t F(uint32_t x) const;
    void FillTables(uint32_t* table, int count, uint32_t& left, uint32_t& right);

    uint32_t* mS[4];
    uint32_t* mP;
};

class TCipher
{
public:
    explicit TCipher(const TString& key);
    ~TCipher();
    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;

    // Two-call protocol: without a buffer, or with one too small, the size
    // needed is returned and nothing is written; else 0 after writing.
    int Encrypt(const void* in, int count, void* out, int capacity, bool asText);
    int Decrypt(const void* in, int count, void* out, int capacity, bool asText);
    int GetLastSize() const { return mBlowfish->mLastSize; }

    TString EncryptString(const TString& text);
    TString DecryptString(const TString& text);

private:
    TBlowfish* mBlowfish;
};

uint32_t ReadU32BE(const uint8_t* p);
void WriteU32BE(uint8_t* p, uint32_t v);

int Base64EncodedSize(int count);
int Base64Encode(char* out, const uint8_t* in, int count);
int Base64DecodedSize(int count);
// Bytes delivered, or -1 when the text holds a character outside the
// alphabet or a misplaced "=" (nothing useful is written then).
int Base64Decode(uint8_t* out, const char* text, int count);
