#pragma once
// Calls of the request library that come with its member services (the file information of
// members) and its host-command services (return-code texts, the command log). They are bound
// weakly, so that the program also runs with a request library that does not offer them yet: a
// missing call is null, and a run then takes the road of a text or of information that cannot
// be had. Once the library exports them, request/ktxcreq.h declares them and this header goes.

#include <cstdint>

extern "C" {

__attribute__((weak)) std::uint16_t AdeRcText(std::uint16_t rc, char* buffer, std::uint16_t size);
__attribute__((weak)) std::uint16_t AdeLog(const char* server, std::uint32_t flags,
                                           const char* text);
__attribute__((weak)) std::uint16_t VDEGetFileInfo(const char* server, const char* member,
                                                   std::uint32_t selector, char* target,
                                                   std::uint16_t length);
__attribute__((weak)) std::uint16_t VDESetFileInfo(const char* server, const char* member,
                                                   const char* values, std::uint32_t selector);

}  // extern "C"
