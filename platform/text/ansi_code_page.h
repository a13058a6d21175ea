#pragma once
// The workstation's ANSI code page.
//
// Linux has no system-wide single-byte code page, so the workstation's is configured: the
// environment variable MERL_ANSI_CODEPAGE holds its number (1 to 65535). When it is unset or not
// such a number, the code page is 1252.

#include <cstdint>
#include <optional>

namespace merl {

inline constexpr std::uint32_t kDefaultAnsiCodePage = 1252;

// The configured code page, read from the environment at every call; 1252 when none is usable.
std::uint32_t ansiCodePage();

// The configured code page, or nothing when the variable is unset; a set but unusable value
// yields 0.
std::optional<std::uint32_t> configuredAnsiCodePage();

}  // namespace merl
