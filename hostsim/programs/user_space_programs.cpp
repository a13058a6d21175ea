// The user-space APIs and commands of the simulated host.

#include <algorithm>
#include <optional>
#include <span>

#include "common/host_api_formats.h"
#include "hostsim/base/host_text.h"
#include "hostsim/host/fault_plan.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/api_error_code.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/programs/user_spaces.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

using namespace merl::hostapi;

struct QualifiedName {
  std::string name;
  std::string library;
};

// A qualified name parameter: name and library, 10 characters each.
QualifiedName qualifiedName(std::span<const std::uint8_t> field, std::uint32_t ccsid) {
  return {fieldText(field.first(kNameLength), ccsid),
          fieldText(field.subspan(kNameLength, kNameLength), ccsid)};
}

// The largest user space the host makes.
constexpr std::uint32_t kMaxUserSpaceSize = 16776704;

ApiError notFound(const QualifiedName& space, const std::vector<std::uint8_t>& field) {
  return {"CPF9801", "Object &1 in library &2 not found.", {space.name, space.library}, field};
}

ApiError outOfRange(const QualifiedName& space, const std::vector<std::uint8_t>& field) {
  return {
      "CPF3C12", "Starting position or length not valid for user space &1.", {space.name}, field};
}

// QUSCHGUS: qualified user space name (20: name, library), starting position (U4, from 1),
// length of data (U4), data, force changes (1 character: 0, 1 or 2), error code. A write that
// the fault plan fails reports CPF9898 and changes nothing.
bool changeUserSpace(HostCall& call, UserSpaces& spaces, FaultPlan* faults,
                     std::vector<ProgramParameter>& p) {
  const std::uint32_t ccsid = call.job.textCcsid();
  if (p.size() != 6 || p[0].data.size() != 20 || p[1].data.size() != 4 || p[2].data.size() != 4 ||
      p[4].data.size() != 1 || p[5].data.size() < 4 || p[5].usage == 1 ||
      p[3].data.size() != getU32BE(p[2].data.data())) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  auto& errorCode = p[5].data;
  if (!acceptErrorCode(call, errorCode)) return false;

  const QualifiedName space = qualifiedName(p[0].data, ccsid);
  const std::string force = fieldText(p[4].data, ccsid);
  if (force != "0" && force != "1" && force != "2") {
    return reportApiError(call, errorCode,
                          {"CPF3C3C", "Value for parameter &1 not valid.", {"force changes"}, {}});
  }
  auto found = spaces.locate(call.job, space.library, space.name);
  if (!found) return reportApiError(call, errorCode, notFound(space, p[0].data));
  const std::uint32_t start = getU32BE(p[1].data.data());
  if (faults != nullptr && faults->failsCall("QUSCHGUS", start)) {
    return reportApiError(call, errorCode,
                          {"CPF9898", "&1.", {"User space " + space.name + " not changed"}, {}});
  }
  if (start == 0 ||
      spaces.change(*found, space.name, start - 1, p[3].data) != UserSpaces::Change::kChanged) {
    return reportApiError(call, errorCode, outOfRange(space, p[0].data));
  }
  return true;
}

// QUSRTVUS: qualified user space name (20), starting position (U4, from 1), length of data (U4,
// at least 1), receiver (output, at least that long), error code.
bool retrieveUserSpace(HostCall& call, UserSpaces& spaces, FaultPlan* faults,
                       std::vector<ProgramParameter>& p) {
  const std::uint32_t ccsid = call.job.textCcsid();
  if (p.size() != 5 || p[0].data.size() != kQualifiedNameLength || p[1].data.size() != 4 ||
      p[2].data.size() != 4 || p[3].usage == 1 || p[4].data.size() < 4 || p[4].usage == 1) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  auto& errorCode = p[4].data;
  if (!acceptErrorCode(call, errorCode)) return false;

  const QualifiedName space = qualifiedName(p[0].data, ccsid);
  const std::uint32_t length = getU32BE(p[2].data.data());
  if (length > p[3].data.size()) {
    return reportApiError(call, errorCode,
                          {"CPF3C24", "Length of the receiver variable is not valid.", {}, {}});
  }
  auto found = spaces.locate(call.job, space.library, space.name);
  const auto bytes = found ? spaces.share(*found, space.name) : nullptr;
  if (!bytes) return reportApiError(call, errorCode, notFound(space, p[0].data));
  const std::uint32_t start = getU32BE(p[1].data.data());
  if (faults != nullptr && faults->failsCall("QUSRTVUS", start)) {
    return reportApiError(call, errorCode,
                          {"CPF9898", "&1.", {"User space " + space.name + " not read"}, {}});
  }
  if (start == 0 || length == 0 || start - 1 > bytes->size() ||
      length > bytes->size() - (start - 1)) {
    return reportApiError(call, errorCode, outOfRange(space, p[0].data));
  }
  std::copy_n(bytes->begin() + (start - 1), length, p[3].data.begin());
  return true;
}

// QUSCRTUS: qualified user space name (20), extended attribute (10), initial size (U4),
// initial value (1 byte), public authority (10), text description (50), replace ("*YES" or
// "*NO", 10), error code. Library "*CURLIB" is the job's current library.
bool createUserSpace(HostCall& call, UserSpaces& spaces, std::vector<ProgramParameter>& p) {
  const std::uint32_t ccsid = call.job.textCcsid();
  if (p.size() != 8 || p[0].data.size() != kQualifiedNameLength ||
      p[1].data.size() != kNameLength || p[2].data.size() != 4 || p[3].data.size() != 1 ||
      p[4].data.size() != kNameLength || p[5].data.size() != kTextDescriptionLength ||
      p[6].data.size() != kNameLength || p[7].data.size() < 4 || p[7].usage == 1) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  auto& errorCode = p[7].data;
  if (!acceptErrorCode(call, errorCode)) return false;
  auto notValid = [&](const char* parameter) {
    return reportApiError(call, errorCode,
                          {"CPF3C3C", "Value for parameter &1 not valid.", {parameter}, {}});
  };
  const QualifiedName space = qualifiedName(p[0].data, ccsid);
  const std::uint32_t size = getU32BE(p[2].data.data());
  const std::string authority = fieldText(p[4].data, ccsid);
  const std::string replace = fieldText(p[6].data, ccsid);
  if (!isValidHostName(space.name)) return notValid("user space name");
  if (size == 0 || size > kMaxUserSpaceSize) return notValid("initial size");
  if (authority != "*ALL" && authority != "*CHANGE" && authority != "*EXCLUDE" &&
      authority != "*LIBCRTAUT" && authority != "*USE") {
    return notValid("public authority");
  }
  if (replace != "*YES" && replace != "*NO") return notValid("replace");
  const std::string library =
      space.library == "*CURLIB" ? currentLibraryOf(call.job) : space.library;
  if (!call.model.libraryExists(library)) {
    return reportApiError(call, errorCode,
                          {"CPF9810", "Library &1 not found.", {library}, p[0].data});
  }
  std::vector<std::uint8_t> bytes(size, p[3].data.front());
  if (replace == "*YES") {
    spaces.put(library, space.name, std::move(bytes));
  } else if (!spaces.add(library, space.name, std::move(bytes))) {
    return reportApiError(call, errorCode,
                          {"CPF9870",
                           "Object &2 type *&3 already exists in library &1.",
                           {library, space.name, "USRSPC"},
                           p[0].data});
  }
  return true;
}

// QUSRUSAT: receiver (output), receiver length (U4), format name (8: SPCA0100), qualified user
// space name (20), error code.
bool retrieveUserSpaceAttributes(HostCall& call, UserSpaces& spaces,
                                 std::vector<ProgramParameter>& p) {
  const std::uint32_t ccsid = call.job.textCcsid();
  if (p.size() != 5 || p[0].usage == 1 || p[1].data.size() != 4 ||
      p[2].data.size() != kFormatNameLength || p[3].data.size() != kQualifiedNameLength ||
      p[4].data.size() < 4 || p[4].usage == 1) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  auto& errorCode = p[4].data;
  if (!acceptErrorCode(call, errorCode)) return false;
  if (auto refused = refuseReceiverOrFormat(call, p, errorCode, ccsid, kSpca0100)) return *refused;
  const std::uint32_t length = getU32BE(p[1].data.data());
  const QualifiedName space = qualifiedName(p[3].data, ccsid);
  auto found = spaces.locate(call.job, space.library, space.name);
  const auto bytes = found ? spaces.share(*found, space.name) : nullptr;
  if (!bytes) return reportApiError(call, errorCode, notFound(space, p[3].data));

  std::vector<std::uint8_t> info(kSpca0100Length, 0);
  const std::uint32_t returned = std::min<std::uint32_t>(length, kSpca0100Length);
  putU32BE(info.data() + kBytesReturnedOffset, returned);
  putU32BE(info.data() + kBytesAvailableOffset, kSpca0100Length);
  putU32BE(info.data() + kSpcaSizeOffset, static_cast<std::uint32_t>(bytes->size()));
  info[kSpcaExtendabilityOffset] = fromUtf8("1", ccsid).front();
  const std::vector<std::uint8_t> library = fromUtf8(*found, ccsid);
  std::fill_n(info.begin() + kSpcaLibraryOffset, kNameLength, fromUtf8(" ", ccsid).front());
  std::copy_n(library.begin(), std::min(library.size(), kNameLength),
              info.begin() + kSpcaLibraryOffset);
  std::copy_n(info.begin(), returned, p[0].data.begin());
  return true;
}

// QUSCUSAT: returned library (output, 10), qualified user space name (20), attributes (u32
// count, then per attribute u32 key, u32 length and the data; key 1: the size, u32), error code.
bool changeUserSpaceAttributes(HostCall& call, UserSpaces& spaces,
                               std::vector<ProgramParameter>& p) {
  const std::uint32_t ccsid = call.job.textCcsid();
  if (p.size() != 4 || p[0].data.size() != kNameLength || p[0].usage == 1 ||
      p[1].data.size() != kQualifiedNameLength || p[2].data.size() < 4 || p[3].data.size() < 4 ||
      p[3].usage == 1) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  auto& errorCode = p[3].data;
  if (!acceptErrorCode(call, errorCode)) return false;
  const QualifiedName space = qualifiedName(p[1].data, ccsid);
  auto found = spaces.locate(call.job, space.library, space.name);
  if (!found) return reportApiError(call, errorCode, notFound(space, p[1].data));

  const std::vector<std::uint8_t>& attributes = p[2].data;
  const std::uint32_t count = getU32BE(attributes.data());
  std::size_t at = 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    const bool headed = attributes.size() - at >= 8;
    const std::uint32_t key = headed ? getU32BE(attributes.data() + at) : 0;
    const std::uint32_t size = headed ? getU32BE(attributes.data() + at + 4) : 0;
    if (!headed || size > attributes.size() - at - 8 || key != kSpaceSizeKey || size != 4) {
      return reportApiError(call, errorCode,
                            {"CPF3C3C", "Value for parameter &1 not valid.", {"attributes"}, {}});
    }
    spaces.resize(*found, space.name, getU32BE(attributes.data() + at + 8));
    at += 8 + size;
  }
  std::vector<std::uint8_t> library = fromUtf8(*found, ccsid);
  library.resize(kNameLength, fromUtf8(" ", ccsid).front());
  p[0].data = library;
  return true;
}

// DLTUSRSPC USRSPC([LIB/]NAME): LIB may be *LIBL (the default) or *CURLIB.
bool deleteUserSpace(HostCall& call, UserSpaces& spaces, const ClArguments& args) {
  const std::vector<std::string>& value = args.at("USRSPC");
  std::string name = value.empty() ? std::string{} : value.front();
  std::string library = "*LIBL";
  if (const auto slash = name.find('/'); slash != std::string::npos) {
    library = name.substr(0, slash);
    name.erase(0, slash + 1);
  }
  auto found = spaces.locate(call.job, library, name);
  if (!found || !spaces.remove(*found, name)) {
    const std::string shown = library == "*CURLIB" ? currentLibraryOf(call.job) : library;
    return call.fail("CPF2105", "Object &1 in &2 type *&3 not found.", {name, shown, "USRSPC"});
  }
  call.send("CPC2191", kMessageTypeCompletion, 0, "Object &1 in &2 type *&3 deleted.",
            {name, *found, "USRSPC"});
  return true;
}

}  // namespace

void addUserSpacePrograms(HostPrograms& programs, UserSpaces& spaces, FaultPlan* faults) {
  programs.addProgram("QSYS", "QUSCHGUS", [&spaces, faults](HostCall& call, auto& parameters) {
    return changeUserSpace(call, spaces, faults, parameters);
  });
  programs.addProgram("QSYS", "QUSCRTUS", [&spaces](HostCall& call, auto& parameters) {
    return createUserSpace(call, spaces, parameters);
  });
  programs.addProgram("QSYS", "QUSRTVUS", [&spaces, faults](HostCall& call, auto& parameters) {
    return retrieveUserSpace(call, spaces, faults, parameters);
  });
  programs.addProgram("QSYS", "QUSRUSAT", [&spaces](HostCall& call, auto& parameters) {
    return retrieveUserSpaceAttributes(call, spaces, parameters);
  });
  programs.addProgram("QSYS", "QUSCUSAT", [&spaces](HostCall& call, auto& parameters) {
    return changeUserSpaceAttributes(call, spaces, parameters);
  });
  programs.addCommand("DLTUSRSPC", {{"USRSPC"}, {"USRSPC"}, [&spaces](HostCall& call, auto& args) {
                                      return deleteUserSpace(call, spaces, args);
                                    }});
}

}  // namespace merl::hostsim
