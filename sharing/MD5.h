#pragma once

#include <cstdint>

// The MD5 message digest of RFC 1321 as four free functions over a plain
// context record. Call MD5Init once, MD5Update any number of times, then
// MD5Final once; the context is spent after MD5Final.
struct MD5Context {
    uint32_t state[4];       // chaining values A, B, C, D
    uint32_t bitCount[2];    // message bits added so far, low word first
    unsigned char block[64]; // bytes not yet compressed; fewer than 64 between calls
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const unsigned char* data, unsigned int length);
void MD5Final(unsigned char digest[16], MD5Context* context);
// Compresses one block of sixteen 32-bit words into state.
void MD5Transform(uint32_t state[4], const uint32_t block[16]);
