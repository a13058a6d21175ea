#pragma once
// Marks what libmerl_editor.so exports.
#define MERL_EDITOR_API __attribute__((visibility("default")))
