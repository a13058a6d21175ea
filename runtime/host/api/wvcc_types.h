/* Integer types of the run-time library's exported functions. Usable from C and C++. */
#ifndef MERL_WVCC_TYPES_H
#define MERL_WVCC_TYPES_H

#include <stdint.h>

typedef uint8_t U1;
typedef uint16_t U2;
typedef uint32_t U4;

/* Marks a function or class that libGWQCWVC9.so exports. */
#define GWQCWVC9_API __attribute__((visibility("default")))

#endif
