#pragma once
// Where the system keeps its files on this workstation.
//
// MERL_HOME stands in for both the Windows directory and the drive root of the original
// platform: the NVKCOM directory (logon file, error log, server table) and the settings
// directory live below it. Default: $XDG_DATA_HOME/merl, else ~/.local/share/merl.

#include <filesystem>

namespace merl {

// The MERL_HOME directory, read from the environment at every call (tests change it).
std::filesystem::path merlHome();

// $MERL_HOME/NVKCOM
std::filesystem::path nvkcomDir();

// $MERL_HOME/settings
std::filesystem::path settingsDir();

// The directory that holds the running program's executable (empty when it cannot be told).
std::filesystem::path programDir();

// The file name of the running program's executable, or an empty path.
std::filesystem::path programFile();

// The directory of the program or shared library that holds the code at `address` (empty when
// it cannot be told).
std::filesystem::path moduleDir(const void* address);

// The data directory of binaries that lie in `binaryDir`: share/merl beside it (DIR/share/merl
// for DIR/lib of an install, build/<preset>/share/merl for build/<preset>/bin of a build tree).
// It holds the files the programs read at run time and SYSTEM/, and is the installation
// directory when none is set.
std::filesystem::path dataDirBeside(const std::filesystem::path& binaryDir);

}  // namespace merl
