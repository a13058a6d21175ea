#pragma once
// The scramble of the signature record and of the server defaults written for the host, in
// place (the mask is in common/signature_scramble.h). A length of 0 or less leaves the buffer
// untouched. Pure functions, safe on any thread.

void ipScramble(unsigned char* buffer, int length);
void ipUnscramble(unsigned char* buffer, int length);
