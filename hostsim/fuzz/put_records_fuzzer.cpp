// Feeds arbitrary put records to PutRecords, once whole and once in pieces: however the bytes
// are cut, the outcome must be the same (the same records and code, or malformed both times),
// and no record may pass the record length limit.
//
// Input: an options byte (bit 0: run-length coded, bit 1: data only), a piece size byte (0 is
// taken as 1), then the records as a put carries them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "hostsim/base/record_reader.h"
#include "hostsim/files/record_file.h"
#include "hostsim/requests/host_job_answers.h"
#include "hostsim/requests/put_records.h"

namespace {

using namespace merl::hostsim;

struct Outcome {
  SourceRecords records;
  std::uint16_t code = 0;
};

std::optional<Outcome> parse(std::uint32_t options, std::span<const std::uint8_t> bytes,
                             std::size_t piece) {
  PutRecords put(options, 37, 1700000000, 0);
  try {
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      put.add(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    const std::uint16_t code = put.finish();
    return Outcome{put.take(), code};
  } catch (const MalformedRecord&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 70000) return 0;
  const std::uint32_t options =
      ((data[0] & 1) ? kOptionRunLength : 0) | ((data[0] & 2) ? kOptionDataOnly : 0);
  const std::size_t piece = data[1] == 0 ? 1 : data[1];
  const std::span<const std::uint8_t> bytes(data + 2, size - 2);
  const auto whole = parse(options, bytes, bytes.size() + 1);
  const auto pieces = parse(options, bytes, piece);
  if (whole.has_value() != pieces.has_value()) __builtin_trap();
  if (!whole) return 0;
  if (whole->code != pieces->code || !(whole->records == pieces->records)) __builtin_trap();
  for (std::size_t i = 0; i < whole->records.size(); ++i)
    if (whole->records.view(i).data.size() > kMaxRecordLength) __builtin_trap();
  return 0;
}
