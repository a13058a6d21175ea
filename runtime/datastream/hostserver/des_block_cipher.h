#pragma once
// DES encryption of single 8-byte blocks (FIPS 46): initial and final permutations, sixteen
// rounds of expansion, the eight S-boxes and permutation P, with the key schedule of the two key
// permutations and the rotations 1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1. The key's parity
// bits are ignored. Stateless and thread-safe; the key schedule lives on the stack and is wiped
// before returning.

// Writes DES(key, in) to `out` (8 bytes each; `out` may equal `in`).
void desEncryptBlock(const unsigned char* key, const unsigned char* in, unsigned char* out);
