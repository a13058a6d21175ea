#pragma once
// The run-time data directory, under which downloaded conversion tables are kept.

#include <string>

namespace wvcc {

// LMRGDIR (see WVCR_getEnv) when set; else the "Data" value of the registry key
// "SOFTWARE\NVK\Lumora for RPG Applications\Run-Time", with blanks and zero bytes removed; else
// $MERL_HOME, after a message 196 line in $MERL_HOME/GWQCERRS.LOG. Never empty.
std::string runTimeDataDirectory();

}  // namespace wvcc
