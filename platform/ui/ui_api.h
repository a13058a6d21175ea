#pragma once
// Marks a class or function that libmerl_ui.so exports.
#define MERL_UI_API __attribute__((visibility("default")))
