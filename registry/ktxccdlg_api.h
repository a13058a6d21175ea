#pragma once
// Marks what libktxccdlg.so exports.
#define KTXCCDLG_API __attribute__((visibility("default")))
