// The document record: its identity names' limits, its cut texts and its display name.

#include "editor/document/document_info.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace merl::extension {
namespace {

TEST(DocumentRecord, IdentityNamesAreRefusedWhenTooLongAndTextsCut) {
  const struct {
    std::string DocumentInfo::*field;
    std::size_t fits;
    std::uint16_t code;
  } cases[] = {{&DocumentInfo::system, 8, 32751},
               {&DocumentInfo::localPath, PATH_MAX - 1, 385},
               {&DocumentInfo::member, 33, 257},
               {&DocumentInfo::part, 131, 257}};
  for (const auto& c : cases) {
    DocumentInfo info;
    info.*c.field = std::string(c.fits, 'A');
    EXPECT_EQ(identityRefusal(info), 0) << c.code;
    info.*c.field += 'B';
    std::string name;
    EXPECT_EQ(identityRefusal(info, &name), c.code);
    EXPECT_EQ(name, info.*c.field);
  }
  DocumentInfo info;
  info.setSourceType("RPGLE-LONGER");
  info.setDescription(std::string(60, 'd'));
  EXPECT_EQ(info.sourceType, "RPGLE-LONG");
  EXPECT_EQ(info.description, std::string(53, 'd'));
}

TEST(DocumentRecord, DocumentNamesOfTheThreeKinds) {
  DocumentInfo info;
  info.system = "SYS1";
  info.member = "QGPL/QRPGSRC(PAYROLL)";
  info.part = "PRJ/GRP/TYPE/PART";
  info.localPath = "/tmp/Q0000001.600";
  EXPECT_EQ(documentName(info), "/tmp/Q0000001.600");
  info.setFlag(DocumentInfo::kHost, true);
  EXPECT_EQ(documentName(info), "<SYS1>QGPL/QRPGSRC(PAYROLL)");
  info.setFlag(DocumentInfo::kPart, true);
  EXPECT_EQ(documentName(info), "<SYS1/PJM>PRJ/GRP/TYPE/PART");
  info.setFlag(DocumentInfo::kHost, false);
  EXPECT_EQ(info.flags, DocumentInfo::kPart);
}

}  // namespace
}  // namespace merl::extension
