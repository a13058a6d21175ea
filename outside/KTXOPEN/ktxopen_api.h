#pragma once
// Marks a class or function that libKTXOPEN.so exports.
#define KTXOPEN_API __attribute__((visibility("default")))
