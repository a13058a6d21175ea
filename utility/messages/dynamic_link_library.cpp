#include "utility/messages/dynamic_link_library.h"

#include "platform/resource/resource_library.h"
#include "utility/messages/exc_info.h"
#include "utility/messages/utility_messages.h"

using namespace merl::utility;

namespace {

// The operations as they are recorded with a thrown failure.
constexpr char kByNameSignature[] =
    "DynamicLinkLibrary::DynamicLinkLibrary(const char*,unsigned long,IWindow*,const "
    "IString&,unsigned long,const IString&)";
constexpr char kByHandleSignature[] =
    "DynamicLinkLibrary::DynamicLinkLibrary(const IModuleHandle&,unsigned long,IWindow*,const "
    "IString&,unsigned long,const IString&)";
constexpr char kLoadProcSignature[] =
    "DynamicLinkLibrary::LoadProc(const char*,void(*(&))(),unsigned long,IWindow*,const "
    "IString&,unsigned long,const IString&)";

// A thrown failure records a second position two lines after the exception's own.
constexpr unsigned long kThrowLineDistance = 2;

}  // namespace

DynamicLinkLibrary::DynamicLinkLibrary(const char* name, unsigned long style,
                                       merl::ui::Window* owner, const std::string& title,
                                       unsigned long helpId, const std::string& logFile)
    : library_(std::make_unique<merl::LoadedLibrary>(name ? name : "")) {
  if (library_->loaded()) {
    loaded_ = 1;
    return;
  }
  library_.reset();
  fail(kExcLibraryNotLoaded, name ? name : "", "", kLineLoadByName, kByNameSignature, style, owner,
       title, helpId, logFile);
}

DynamicLinkLibrary::DynamicLinkLibrary(const merl::ModuleHandle& module, unsigned long style,
                                       merl::ui::Window* owner, const std::string& title,
                                       unsigned long helpId, const std::string& logFile)
    : library_(std::make_unique<merl::LoadedLibrary>(module)) {
  if (library_->loaded()) {
    loaded_ = 1;
    return;
  }
  library_.reset();
  fail(kExcLibraryNotLoaded, "", "", kLineLoadByHandle, kByHandleSignature, style, owner, title,
       helpId, logFile);
}

DynamicLinkLibrary::~DynamicLinkLibrary() {
  library_.reset();
  loaded_ = 0;
}

void DynamicLinkLibrary::LoadProc(const char* procedure, Procedure& address, unsigned long style,
                                  merl::ui::Window* owner, const std::string& title,
                                  unsigned long helpId, const std::string& logFile) {
  address = nullptr;
  // A wrapper whose load failed has no library to search: the procedure is not found.
  if (library_ && procedure) {
    if (void* symbol = library_->symbol(procedure)) {
      address = reinterpret_cast<Procedure>(symbol);
      loaded_ = 1;
      return;
    }
  }
  loaded_ = 0;
  fail(kExcProcedureNotFound, procedure ? procedure : "", fileName(), kLineLoadProc,
       kLoadProcSignature, style, owner, title, helpId, logFile);
}

std::string DynamicLinkLibrary::loadText(unsigned long id) {
  if (!library_)
    throw merl::ResourceError("no library is loaded to read string " + std::to_string(id));
  auto text = merl::resourceStringOf(*library_, id);
  if (!text)
    throw merl::ResourceError("library " + library_->fileName() + " has no string " +
                              std::to_string(id));
  return std::move(*text);
}

std::string DynamicLinkLibrary::fileName() const {
  return library_ ? library_->fileName() : std::string();
}

void DynamicLinkLibrary::fail(unsigned long number, const std::string& text1,
                              const std::string& text2, unsigned long line, const char* function,
                              unsigned long style, merl::ui::Window* owner,
                              const std::string& title, unsigned long helpId,
                              const std::string& logFile) {
  ExcInfo exception(number, text1, text2, "", "", kSourceName, line);
  if (style == 0) {
    exception.addLocation({kSourceName, function, line + kThrowLineDistance});
    exception.logExceptionData();
    throw exception;
  }
  exception.handle(MsgInfo::kResourceLibrary, kTextLibrary, kOwnPrefix, 0, style, owner, title,
                   helpId, logFile);
}
