#pragma once
// Marks a function, class or static member that libKTXUTLPP.so exports.
#define KTXUTLPP_API __attribute__((visibility("default")))
