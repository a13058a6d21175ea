#pragma once
// The active-server record that the monitor of configured servers registers for a configured
// host, and the alias it registers it under.

#include <memory>

#include <string>

#include "common/active_server_table.h"
#include "daemon/monitor/host_lookup.h"

// What the address field of the daemon-served record of the host `name` holds, given the name
// service's answer for it: the configured name itself when it fits the field's 17 bytes, so that
// every host call and the logon file's look-up go by the system's name (and reach the port that
// $MERL_HOME/hosts gives it); a longer name gives the host's dotted address, or the name cut to
// 17 bytes when it did not resolve.
std::string serverLocation(const std::string& name, const merl::daemon::HostLookup& lookup);

// A new record for the host `name`: zero but for the workstation CCSID (pcCodePage),
// daemonConnected 1, hostClass 6, the alias of TcpMakeAliasName (8 characters kept; an "OS600"
// alias in its place when the registry would refuse it) and serverLocation in the address field.
// Null when no memory is left.
std::unique_ptr<XCB> VDECreateXCB(const char* name);

// Writes the alias for the host `name` into `alias` (9 bytes): the name when it has at most 9
// characters and either no "." or a first part (the text before the first ".") that is not all
// digits; else a first part of 1 to 8 characters that is not all digits; else "OS600" and the
// first letter from A to Z under which no server is active (Z when all are). Names keep their
// case. NUL-terminated when shorter than 9 characters: read it bounded.
void TcpMakeAliasName(char* alias, const char* name);
