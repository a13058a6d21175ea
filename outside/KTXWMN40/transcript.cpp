// The transcript of an editor run, one JSON object per line.

#include "outside/KTXWMN40/transcript.h"

#include "outside/KTXWMN40/document.h"
#include "outside/KTXWMN40/menus.h"

namespace merl::editor {

namespace {

std::string field(std::string_view key, const std::string& value) {
  return jsonString(key) + ":" + value;
}

template <class Range, class Fn>
std::string array(const Range& range, Fn&& item) {
  std::string text = "[";
  for (const auto& element : range) text.append(text.size() > 1 ? "," : "").append(item(element));
  return text + "]";
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json.append(1, '\\').append(1, c);
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

Transcript::Transcript(const std::string& path) : file_(std::fopen(path.c_str(), "ae")) {}

Transcript::~Transcript() {
  if (file_) std::fclose(file_);
}

void Transcript::line(const std::string& object) {
  if (!file_) return;
  std::fprintf(file_, "{%s}\n", object.c_str());
  std::fflush(file_);
}

void Transcript::command(std::string_view command, std::string_view parameter, long element,
                         int result, int nesting, bool scripted) {
  line(field("command", jsonString(command)) + "," + field("parameter", jsonString(parameter)) +
       "," + field("element", std::to_string(element)) + "," +
       field("result", std::to_string(result)) + "," + field("nesting", std::to_string(nesting)) +
       (scripted ? "," + field("scripted", "true") : ""));
}

void Transcript::extensionCall(unsigned reason, std::string_view text, int result, int nesting) {
  line(field("extension", jsonString(text)) + "," + field("reason", std::to_string(reason)) + "," +
       field("result", std::to_string(result)) + "," + field("nesting", std::to_string(nesting)));
}

void Transcript::progress(std::string_view text) { line(field("progress", jsonString(text))); }

void Transcript::window(std::string_view kind, std::string_view title, std::string_view text,
                        unsigned long resource, std::string_view answer) {
  line(field(kind, jsonString(title)) + "," + field("text", jsonString(text)) + "," +
       field("resource", std::to_string(resource)) + "," +
       field("answer", answer.empty() ? "null" : jsonString(answer)));
}

void Transcript::document(const Document& document, bool current) {
  std::string settings = "{";
  for (const auto& [name, value] : document.settings)
    settings.append(settings.size() > 1 ? "," : "").append(field(name, jsonString(value)));
  line(field("document", jsonString(document.name)) + "," +
       field("docnum", std::to_string(document.number)) + "," +
       field("current", current ? "true" : "false") + "," +
       field("line", std::to_string(document.current + 1)) + "," +
       field("changes", std::to_string(document.changes)) + "," +
       field("locked", document.locked ? "true" : "false") + "," +
       field("finalLineEnd", document.finalLineEnd ? "true" : "false") + "," +
       field("lines", array(document.lines, [](const Line& l) { return jsonString(l.text); })) +
       "," +
       field("classes",
             array(document.lines, [](const Line& l) { return jsonString(l.lineClass); })) +
       "," +
       field("fonts", array(document.lines, [](const Line& l) { return jsonString(l.fonts); })) +
       "," + field("settings", settings + "}"));
}

void Transcript::menus(const Menus& menus) {
  std::string object = "{";
  for (const auto& [path, items] : menus.menus()) {
    object.append(object.size() > 1 ? "," : "")
        .append(field(path, array(items, [](const MenuItem& item) {
                        return "{" + field("name", jsonString(item.name)) + "," +
                               field("action", jsonString(item.action)) + "," +
                               field("id", std::to_string(item.id)) + "," +
                               field("checked", item.checked ? "true" : "false") + "}";
                      })));
  }
  line(field("menus", object + "}"));
}

void Transcript::note(std::string_view key, std::string_view text) {
  line(field(key, jsonString(text)));
}

}  // namespace merl::editor
