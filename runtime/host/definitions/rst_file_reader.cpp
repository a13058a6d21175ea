// The reader of RST alias files.

#include <algorithm>
#include <new>

#include "platform/text/ascii_case.h"
#include "runtime/host/definitions/ddm_rst_file.h"
#include "runtime/host/definitions/rst_file_format.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/network/server_protocol_table.h"

namespace {

using wvcc::rst::EntryFormat;
using wvcc::rst::Field;

const EntryFormat* classify(const std::string& entryKeyword) {
  for (const EntryFormat& format : wvcc::rst::kEntryFormats)
    if (entryKeyword.find(format.keyword) != std::string::npos) return &format;
  return nullptr;
}

// The values of one entry's fields, indexed by Field.
struct FieldValues {
  std::array<std::string, wvcc::rst::kFieldCount> values;

  FieldValues() { at(Field::kProtocol) = "*SNA"; }
  std::string& at(Field field) { return values[static_cast<std::size_t>(field)]; }

  // A protocol other than *TCP and *SNA is ignored: the entry keeps the one it had.
  void take(Field field, std::string value) {
    if (field == Field::kProtocol) {
      value = merl::upperCased(std::move(value));
      if (value != "*TCP" && value != "*SNA") return;
    }
    at(field) = std::move(value);
  }

  template <class Elem>
  Elem element(const EntryFormat& format) {
    wvcc::rst::EntryValues ordered;
    for (std::size_t i = 0; i < format.fieldCount; ++i)
      ordered[i] = std::move(at(format.fields[i]));
    Elem entry;
    wvcc::rst::fill(entry, std::move(ordered));
    return entry;
  }
};

// Appends the entry unless its alias is taken already (message 195; the first one stays).
template <class Elem>
void append(std::vector<Elem>& entries, Elem&& entry, std::string Elem::*aliasOf) {
  const std::string& alias = entry.*aliasOf;
  if (std::any_of(entries.begin(), entries.end(),
                  [&](const Elem& held) { return held.*aliasOf == alias; })) {
    wvcc::logMessageText(195, alias.c_str());
    return;
  }
  entries.push_back(std::move(entry));
}

// Takes a file, data-area, program or user-space entry; false when it is not valid.
template <class Elem>
bool takeObject(std::vector<Elem>& entries, FieldValues& values, const EntryFormat& format) {
  Elem entry = values.element<Elem>(format);
  if (!entry.isValid()) return false;
  append(entries, std::move(entry), &Elem::alias);
  return true;
}

bool takeServer(std::vector<AmServElem>& servers, FieldValues& values, const EntryFormat& format) {
  AmServElem server = values.element<AmServElem>(format);
  // Recorded for every server entry, valid or not.
  if (ServerProtocolTable* protocols = DdmGlobal::serverProtocolTable())
    protocols->set(server.remoteLocation, server.networkProtocol);
  if (!server.isValid()) return false;
  append(servers, std::move(server), &AmServElem::serverAlias);
  return true;
}

}  // namespace

void DdmRstFile::load() {
  updateRstFileStatus();
  hasDefault_ = false;
  defaultRemoteLocation_.clear();
  servers_.clear();
  files_.clear();
  dataAreas_.clear();
  programs_.clear();
  userSpaces_.clear();

  const int loaded = loadInputFile();
  // A file that is there but could not be opened gives no entries: it must not be saved over.
  lastReadIncomplete_ = lastLoadIncomplete();
  if (loaded == 0) {
    wvcc::logMessageText(115);
    wvcc::logMessageText(114);
    status_ = 1;
    return;
  }
  if (!readEntries()) {
    status_ = 1;
    lastReadIncomplete_ = true;
  }
}

bool DdmRstFile::readEntries() {
  try {
    for (std::string keyword = getNextEntryKeyword(); keyword != kEndMarker;
         keyword = getNextEntryKeyword()) {
      const EntryFormat* format = classify(keyword);
      FieldValues values;
      for (std::string field = getNextValueField(); field != kEndMarker;
           field = getNextValueField()) {
        Field which;
        if (format && wvcc::rst::recognize(field, which)) values.take(which, getNextValue(field));
      }
      if (!format) {
        wvcc::logMessageText(123);
        continue;
      }
      bool valid = false;
      switch (format->kind) {
        case wvcc::rst::Kind::kServer:
          valid = takeServer(servers_, values, *format);
          // The first valid server entry, the first one held, is the default server.
          if (!hasDefault_ && !servers_.empty()) {
            hasDefault_ = true;
            defaultRemoteLocation_ = servers_.front().remoteLocation;
          }
          break;
        case wvcc::rst::Kind::kFile:
          valid = takeObject(files_, values, *format);
          break;
        case wvcc::rst::Kind::kDataArea:
          valid = takeObject(dataAreas_, values, *format);
          break;
        case wvcc::rst::Kind::kProgram:
          valid = takeObject(programs_, values, *format);
          break;
        case wvcc::rst::Kind::kUserSpace:
          valid = takeObject(userSpaces_, values, *format);
          break;
        case wvcc::rst::Kind::kCommitmentControl:
          // Taken at once, valid or not: a later entry of the kind wins.
          commitmentControl_ = values.element<AmCCtlElem>(*format);
          valid = commitmentControl_.isValid();
          break;
        case wvcc::rst::Kind::kNlssTable:
          nlssTable_ = values.element<AmNlssElem>(*format);
          valid = nlssTable_.isValid();
          break;
      }
      if (!valid) wvcc::logMessageText(110);
    }
  } catch (const std::bad_alloc&) {
    wvcc::logMessageText(121);
    return false;
  }
  return true;
}
