// The user-space APIs and commands of the simulated host.

#include <algorithm>

#include "hostsim/host_programs.h"
#include "hostsim/host_text.h"
#include "hostsim/user_spaces.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

// The error code parameter of the APIs: U4 bytes provided, U4 bytes available, the exception
// id (7 characters), a reserved byte, then the exception data. With 0 bytes provided an error is
// an escape message; with 8 or more it is written here and the call itself succeeds.
constexpr std::size_t kErrorIdOffset = 8;
constexpr std::size_t kErrorDataOffset = 16;

struct ApiError {
  const char* id;
  const char* text;
  std::vector<std::string> inserts;
  std::vector<std::uint8_t> data;  // the exception data, host form
};

// Reports `error` through the error code parameter, or as an escape message.
bool report(HostCall& call, std::vector<std::uint8_t>& errorCode, const ApiError& error) {
  const std::uint32_t provided = getU32BE(errorCode.data());
  if (provided == 0) return call.fail(error.id, error.text, error.inserts);
  const std::uint32_t ccsid = call.job.textCcsid();
  std::vector<std::uint8_t> out(kErrorDataOffset, 0);
  auto id = fixedField(error.id, 7, ccsid);
  std::copy(id.begin(), id.end(), out.begin() + kErrorIdOffset);
  out.insert(out.end(), error.data.begin(), error.data.end());
  putU32BE(out.data(), provided);
  putU32BE(out.data() + 4, static_cast<std::uint32_t>(out.size()));
  // Only what the caller provided room for is written; bytes available tells the rest.
  std::copy_n(out.begin() + 4, std::min<std::size_t>(provided, out.size()) - 4,
              errorCode.begin() + 4);
  return true;
}

// QUSCHGUS: qualified user space name (20: name, library), starting position (U4, from 1),
// length of data (U4), data, force changes (1 character: 0, 1 or 2), error code.
bool changeUserSpace(HostCall& call, UserSpaces& spaces, std::vector<ProgramParameter>& p) {
  const std::uint32_t ccsid = call.job.textCcsid();
  if (p.size() != 6 || p[0].data.size() != 20 || p[1].data.size() != 4 || p[2].data.size() != 4 ||
      p[4].data.size() != 1 || p[5].data.size() < 4 || p[5].usage == 1 ||
      p[3].data.size() != getU32BE(p[2].data.data())) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  auto& errorCode = p[5].data;
  const std::uint32_t provided = getU32BE(errorCode.data());
  if ((provided != 0 && provided < 8) || provided > errorCode.size()) {
    return call.fail("CPF3CF1", "Error code parameter not valid.");
  }
  if (provided != 0) putU32BE(errorCode.data() + 4, 0);  // no error so far

  const std::string name = fieldText(std::span(p[0].data).first(10), ccsid);
  const std::string library = fieldText(std::span(p[0].data).subspan(10), ccsid);
  const std::string force = fieldText(p[4].data, ccsid);
  if (force != "0" && force != "1" && force != "2") {
    return report(call, errorCode,
                  {"CPF3C3C", "Value for parameter &1 not valid.", {"force changes"}, {}});
  }
  auto found = spaces.locate(call.job, library, name);
  if (!found) {
    return report(call, errorCode,
                  {"CPF9801", "Object &1 in library &2 not found.", {name, library}, p[0].data});
  }
  const std::uint32_t start = getU32BE(p[1].data.data());
  if (start == 0 ||
      spaces.change(*found, name, start - 1, p[3].data) != UserSpaces::Change::kChanged) {
    return report(
        call, errorCode,
        {"CPF3C12", "Starting position or length not valid for user space &1.", {name}, p[0].data});
  }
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

void addUserSpacePrograms(HostPrograms& programs, UserSpaces& spaces) {
  programs.addProgram("QSYS", "QUSCHGUS", [&spaces](HostCall& call, auto& parameters) {
    return changeUserSpace(call, spaces, parameters);
  });
  programs.addCommand("DLTUSRSPC", {{"USRSPC"}, {"USRSPC"}, [&spaces](HostCall& call, auto& args) {
                                      return deleteUserSpace(call, spaces, args);
                                    }});
}

}  // namespace merl::hostsim
