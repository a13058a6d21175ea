#pragma once
// Marks what libktxcglob.so exports.
#define KTXCGLOB_API __attribute__((visibility("default")))
