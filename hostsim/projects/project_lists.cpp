// The project manager's lists {5,1} and the file lists of other host kinds {1,12}
// (project_manager.h).

#include "hostsim/projects/project_lists.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "hostsim/base/host_text.h"
#include "hostsim/model/host_model.h"
#include "hostsim/projects/project_manager.h"

namespace merl::hostsim {
namespace {

constexpr std::uint16_t kClassProjectManager = 5;
constexpr std::uint32_t kLowByte = 0xFF;

// A kind of list: its flag and the fields its entries have.
struct ListKind {
  std::uint32_t flag;
  std::uint32_t fields;
};
constexpr ListKind kKinds[] = {
    {0x800, 0x80002000},  // projects
    {0x400, 0xC3822000},  // groups
    {0x200, 0xFD7FE000},  // parts
    {0x100, 0xFC024000},  // part information
};
constexpr std::uint32_t kProjectsFlag = 0x800;
constexpr std::uint32_t kGroupsFlag = 0x400;

// A name of the selection: exact, or with a '*' a prefix ("*" and "*ALL": any name).
class NameFilter {
 public:
  NameFilter() = default;
  explicit NameFilter(std::string value) {
    if (value == "*ALL") value = "*";
    if (const std::size_t star = value.find('*'); star != std::string::npos) {
      value.resize(star);
      generic_ = true;
    }
    value_ = std::move(value);
  }
  bool matches(const std::string& name) const {
    return generic_ ? name.compare(0, value_.size(), value_) == 0 : name == value_;
  }

 private:
  std::string value_;
  bool generic_ = true;  // no value: every name
};

// The value of KEYWORD(...) in the upper-cased selection, as a filter.
NameFilter keywordFilter(const std::string& text, const char* keyword) {
  for (std::size_t at = text.find(keyword); at != std::string::npos;
       at = text.find(keyword, at + 1)) {
    if (at != 0 && text[at - 1] != ' ') continue;
    const std::size_t start = at + std::strlen(keyword);
    const std::size_t end = text.find(')', start);
    if (end == std::string::npos) throw MalformedRecord(std::string(keyword) + " not closed");
    std::string value = text.substr(start, end - start);
    value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
    return NameFilter(std::move(value));
  }
  return NameFilter();
}

// The texts of an entry's fields, by bit from 31 (index 0) down to 13 (index 18); fields the
// host does not fill stay empty.
using EntryFields = std::array<std::string, 19>;

EntryFields groupFields(const PjmProject& project, const PjmGroup& g) {
  EntryFields f;
  f[0] = project.name;
  f[1] = g.name;
  f[6] = g.next;
  f[7] = g.promotion;
  f[8] = g.field;
  f[14] = g.library;
  f[18] = g.text;
  return f;
}

EntryFields partFields(const PjmProject& project, const PjmPart& p) {
  EntryFields f;
  f[0] = project.name;
  f[1] = p.group;
  f[2] = p.type;
  f[3] = p.part;
  f[4] = p.language;
  f[5] = p.accessKey;
  f[7] = p.promotion;
  f[9] = p.date;
  f[10] = p.time;
  f[14] = p.library;
  f[17] = p.sourceFile;
  f[18] = p.description;
  return f;
}

AnswerRecord entryRecord(const EntryFields& fields, std::uint32_t mask, std::uint32_t ccsid) {
  RecordWriter w;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!(mask & (0x80000000u >> i))) continue;
    const auto text = fromUtf8(fields[i], ccsid);
    w.u16(static_cast<std::uint16_t>(text.size()));
    w.bytes(text);
  }
  return w.take();
}

}  // namespace

std::vector<AnswerRecord> answerProjectList(const JobRequest& q, RecordReader& r) {
  const std::uint32_t flags = r.u32("flags");
  const std::uint32_t mask = r.u32("field mask");
  readLLText(r, q.ccsid, "server type");
  const std::string selection = upperCase(readLLText(r, q.ccsid, "selection"));
  r.expectEnd("list request");

  auto head = [&](std::uint16_t rc, std::uint32_t delivered) {
    RecordWriter w = replyWriter(q, kStatusDone, rc);
    w.u32(flags & ~kLowByte);
    w.u32(delivered);
    return w.take();
  };
  if (q.requestClass != kClassProjectManager) return {head(0, mask), AnswerRecord{}};

  const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                 [&](const ListKind& k) { return (flags & k.flag) != 0; });
  if (kind == std::end(kKinds)) throw MalformedRecord("no kind of list in the flags");
  const std::uint32_t delivered = mask & kind->fields;
  const NameFilter projectName = keywordFilter(selection, "PRJ(");
  const NameFilter groupName = keywordFilter(selection, "GRP(");
  const NameFilter typeName = keywordFilter(selection, "TYPE(");
  const NameFilter partName = keywordFilter(selection, "PART(");

  std::vector<AnswerRecord> records;
  for (const PjmProject& project : readProjects(q.model.dataDir())) {
    if (!projectName.matches(project.name)) continue;
    if (kind->flag == kProjectsFlag) {
      EntryFields f;
      f[0] = project.name;
      f[18] = project.text;
      records.push_back(entryRecord(f, delivered, q.ccsid));
    } else if (kind->flag == kGroupsFlag) {
      for (const PjmGroup& g : project.groups)
        if (groupName.matches(g.name))
          records.push_back(entryRecord(groupFields(project, g), delivered, q.ccsid));
    } else {
      for (const PjmPart& p : project.parts)
        if (groupName.matches(p.group) && typeName.matches(p.type) && partName.matches(p.part))
          records.push_back(entryRecord(partFields(project, p), delivered, q.ccsid));
    }
  }
  std::vector<AnswerRecord> answer{head(records.empty() ? kRcNothingListed : 0, delivered)};
  answer.insert(answer.end(), std::make_move_iterator(records.begin()),
                std::make_move_iterator(records.end()));
  answer.push_back(AnswerRecord{});
  return answer;
}

}  // namespace merl::hostsim
