// The writer of RST alias files and the copies it refreshes.

#include <filesystem>
#include <vector>

#include "runtime/host/api/network_exports.h"
#include "runtime/host/definitions/ddm_rst_file.h"
#include "runtime/host/definitions/keyword_file_writer.h"
#include "runtime/host/definitions/rst_file_format.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/network/settings_reads.h"

namespace {

namespace fs = std::filesystem;
using wvcc::KeywordFileWriter;
using wvcc::rst::Kind;

// The registry key whose value "Data" names the shared test directory.
constexpr const char* kSharedTestDirectoryKey =
    "SOFTWARE\\NVK\\BRTK Client Server for ZR/600\\Lumora for RPG\\SharedTestDirectory";

std::string_view recognizedKeyword(std::string_view field) {
  wvcc::rst::Field which;
  return wvcc::rst::recognize(field, which) ? wvcc::rst::keywordOf(which) : std::string_view();
}

template <class Elem>
void writeEntry(KeywordFileWriter& writer, Kind kind, const Elem& entry) {
  const wvcc::rst::EntryFormat& format = wvcc::rst::formatOf(kind);
  const wvcc::rst::EntryValues values = wvcc::rst::valuesOf(entry);
  writer.beginEntry(format.keyword);
  for (std::size_t i = 0; i < format.fieldCount; ++i)
    writer.field(wvcc::rst::keywordOf(format.fields[i]), values[i]);
  writer.endEntry();
}

template <class Elem>
void writeEntries(KeywordFileWriter& writer, Kind kind, const std::vector<Elem>& entries) {
  for (const Elem& entry : entries) writeEntry(writer, kind, entry);
}

}  // namespace

std::string DdmRstFile::composeText() const {
  KeywordFileWriter writer(recognizedKeyword);
  writeEntries(writer, Kind::kServer, servers_);
  writeEntries(writer, Kind::kFile, files_);
  writeEntries(writer, Kind::kDataArea, dataAreas_);
  writeEntries(writer, Kind::kProgram, programs_);
  writeEntries(writer, Kind::kUserSpace, userSpaces_);
  if (commitmentControl_.isValid())
    writeEntry(writer, Kind::kCommitmentControl, commitmentControl_);
  if (nlssTable_.isValid()) writeEntry(writer, Kind::kNlssTable, nlssTable_);
  return writer.text();
}

void DdmRstFile::save() {
  updateRstFileStatus();  // a missing file throws; the status recorded is the one before writing
  if (lastReadIncomplete_) {
    // Writing now would drop the entries that could not be read.
    wvcc::logMessageText(233, fullPath_.c_str());
    return;
  }
  const std::string text = composeText();
  if (std::string error = wvcc::replaceExistingFile(fullPath_, text); !error.empty()) {
    wvcc::logMessageText(230, fullPath_.c_str(), error.c_str());
    return;
  }
  refreshCopies(text);
}

void DdmRstFile::refreshCopies(const std::string& text) const {
  const std::string lmrgdir = WVCR_getEnv("LMRGDIR");
  if (lmrgdir.empty()) return;
  const fs::path path(fullPath_);
  const std::string name = path.filename().string();
  std::vector<fs::path> directories = {path.parent_path() / "RT_WIN32",
                                       path.parent_path() / "RT_JAVA", fs::path(lmrgdir) / "TEST"};
  // Read-only and bounded; a key or value that cannot be read skips this copy.
  if (auto shared = wvcc::machineRegistryValue(kSharedTestDirectoryKey, "Data");
      shared && !shared->empty())
    directories.emplace_back(*shared);

  // Only copies that exist are refreshed, each replaced whole.
  for (const fs::path& dir : directories) {
    const auto copy = wvcc::findFileIgnoringCase(dir, name);
    if (!copy) continue;
    if (std::string error = wvcc::replaceExistingFile(*copy, text); !error.empty())
      wvcc::logMessageText(230, copy->c_str(), error.c_str());
  }
}
