#pragma once
// The entries of an RST alias file, as plain values copied in and out of DdmRstFile.
//
// An entry that is not valid (a required name is empty) is skipped by the reader.

#include <string>

// DEFINE_SERVER: a host server the application uses.
struct AmServElem {
  std::string networkProtocol;  // "*TCP" or "*SNA"
  std::string serverAlias;
  std::string remoteLocation;
  std::string text;

  bool isValid() const { return !serverAlias.empty() && !remoteLocation.empty(); }
  bool operator==(const AmServElem&) const = default;
};

// DEFINE_FILE, DEFINE_DATAAREA, DEFINE_PROGRAM, DEFINE_USERSPACE: an alias of a host object on
// one of the file's servers. The kinds are distinct types of the same shape.
template <class Kind>
struct AmObjectElem {
  std::string alias;
  std::string remoteName;
  std::string serverAlias;
  std::string text;

  bool isValid() const { return !alias.empty() && !remoteName.empty() && !serverAlias.empty(); }
  bool operator==(const AmObjectElem&) const = default;
};

struct AmFileKind {};
struct AmDataKind {};
struct AmProgKind {};
struct AmUserKind {};
using AmFileElem = AmObjectElem<AmFileKind>;  // file alias, remote file name
using AmDataElem = AmObjectElem<AmDataKind>;  // data-area alias, remote data-area name
using AmProgElem = AmObjectElem<AmProgKind>;  // program alias, remote program name
using AmUserElem = AmObjectElem<AmUserKind>;  // user-space alias, remote user-space name

// DEFINE_COMMITMENT_CONTROL: the server and lock level of commitment control.
struct AmCCtlElem {
  std::string serverAlias;
  std::string lockLevel;  // as written; checked by its user (*CHG, *CS, *ALL, *NONE)
  std::string text;

  bool isValid() const { return !serverAlias.empty() && !lockLevel.empty(); }
  bool operator==(const AmCCtlElem&) const = default;
};

// DEFINE_NLSS_TABLE: the server of the national-language sort-sequence table.
struct AmNlssElem {
  std::string serverAlias;
  std::string text;

  bool isValid() const { return !serverAlias.empty(); }
  bool operator==(const AmNlssElem&) const = default;
};
