#include "runtime/host/translation/translation_manager.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/text/ansi_code_page.h"
#include "platform/codepage/codepage_results.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/translation/translation_failures.h"

namespace {

constexpr const char* kTranslateFunction =
    "TranslationManager::translateCodepages(IString&,ULONG,ULONG)";

// Each thread converts in a work buffer of its own, which grows as its texts do and is kept for
// the thread's next conversion. Where it lies is plain data, so that a conversion finds it with
// one thread-local lookup and no first-use check; the bytes belong to workBufferOwner, which is
// reached only when the buffer grows and frees them when the thread ends.
struct WorkBuffer {
  unsigned char* bytes = nullptr;
  std::size_t size = 0;
};
thread_local WorkBuffer workBuffer;

struct WorkBufferOwner {
  std::vector<unsigned char> bytes;
  ~WorkBufferOwner() { workBuffer = {}; }
};
thread_local WorkBufferOwner workBufferOwner;

WorkBuffer grownWorkBuffer(std::size_t size) {
  std::vector<unsigned char>& bytes = workBufferOwner.bytes;
  bytes.clear();
  bytes.shrink_to_fit();
  bytes.resize(size);
  workBuffer = {bytes.data(), bytes.size()};
  return workBuffer;
}

// The work buffer for a text of `length` bytes: at least `startSize`, and at least twice the
// text plus one; when it must grow, it becomes exactly the larger of the two.
WorkBuffer workBufferFor(std::size_t length, std::size_t startSize) {
  const WorkBuffer buffer = workBuffer;
  const std::size_t needed = 2 * length + 1;
  if (buffer.size < startSize || buffer.size < needed)
    return grownWorkBuffer(std::max(startSize, needed));
  return buffer;
}

// Code page 500 has no direct conversion with 932 or 936; it goes through 437 instead.
void substituteCodePages(unsigned long& from, unsigned long& to) {
  auto isEastAsian = [](unsigned long cp) { return cp == 932 || cp == 936; };
  if (from == 500 && isEastAsian(to)) to = 437;
  if (to == 500 && isEastAsian(from)) from = 437;
}

}  // namespace

std::shared_ptr<const ConversionLibrary> TranslationManager::initFunctionPointers() {
  static std::mutex bindLock;
  static std::shared_ptr<const ConversionLibrary>* bound = nullptr;  // never freed
  std::lock_guard guard(bindLock);
  // A failed binding throws before anything is stored, so the next attempt tries again.
  if (!bound) bound = new std::shared_ptr<const ConversionLibrary>(new ConversionLibrary);
  return *bound;
}

TranslationManager::TranslationManager(unsigned long bufferSize)
    : library_(initFunctionPointers()), bufferSize_(bufferSize) {
  takeWorkstationCodePage();
}

TranslationManager::TranslationManager(unsigned long bufferSize,
                                       const ConversionLibraryNames& names)
    : library_(std::make_shared<const ConversionLibrary>(names)), bufferSize_(bufferSize) {
  takeWorkstationCodePage();
}

TranslationManager::~TranslationManager() = default;

void TranslationManager::takeWorkstationCodePage() {
  std::uint32_t codePage = 0;
  // A failing connectivity library has its text logged; the configured code page serves then.
  if (!library_->usesConnectivityLibrary() || library_->ansiCodePage(codePage) != 0)
    codePage = merl::ansiCodePage();
  workstationCodePage_ = codePage;
}

U2 TranslationManager::workstationCcsid() const { return adjustCcsid(workstationCodePage_); }

U2 TranslationManager::adjustCcsid(unsigned long ccsid) {
  if (ccsid == 930) return 5026;
  if (ccsid == 939) return 5035;
  return static_cast<U2>(ccsid);
}

unsigned long TranslationManager::ccsidToCodepage(const int ccsid) const {
  std::atomic<std::uint64_t>* known = nullptr;
  const std::uint64_t key = kKnownCodePage | (static_cast<std::uint64_t>(ccsid) << 32);
  if (ccsid >= 0 && ccsid <= 0xFFFF) {
    known = &knownCodePages_[static_cast<std::size_t>(ccsid) % knownCodePages_.size()];
    const std::uint64_t entry = known->load(std::memory_order_relaxed);
    if ((entry & ~std::uint64_t{0xFFFFFFFF}) == key) return static_cast<std::uint32_t>(entry);
  }
  std::uint32_t codePage = 0;
  int rc = library_->ccsidToCodePage(static_cast<std::uint32_t>(ccsid), codePage);
  if (rc == 0) {
    if (known) known->store(key | codePage, std::memory_order_relaxed);
    return codePage;
  }
  if (library_->usesConnectivityLibrary()) return static_cast<std::uint32_t>(ccsid);
  DdmTranslationFailure failure("", 200);
  failure.addLocation(
      {wvcc::kTranslationSource, "TranslationManager::ccsidToCodepage(const int)", 407});
  throw failure;
}

void TranslationManager::translateCodepages(std::string& text, unsigned long from,
                                            unsigned long to) const {
  if (from == to) return;
  text.assign(translated(text, from, to));
}

std::string_view TranslationManager::translated(std::string_view text, unsigned long from,
                                                unsigned long to) const {
  if (from == to) return text;
  // The libraries count in 32 bits, and the work buffer holds twice the text.
  if (text.size() > (std::numeric_limits<std::uint32_t>::max() - 1) / 2) {
    ConversionCall tooLong;
    tooLong.code = CODEPAGE_TARGET_TOO_SMALL;
    tooLong.secondCount = static_cast<std::uint32_t>(-1);
    throwConversionFailure(tooLong, from, to);
  }
  const WorkBuffer buffer = workBufferFor(text.size(), bufferSize_);
  substituteCodePages(from, to);
  ConversionCall call = library_->convert(
      static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to),
      reinterpret_cast<const unsigned char*>(text.data()), static_cast<std::uint32_t>(text.size()),
      buffer.bytes, static_cast<std::uint32_t>(buffer.size));
  if (call.code != CODEPAGE_OK) throwConversionFailure(call, from, to);
  // A library that claims more than it had room for is not trusted beyond the buffer.
  std::size_t length = call.resultLength <= buffer.size ? call.resultLength : buffer.size;
  return {reinterpret_cast<const char*>(buffer.bytes), length};
}

void TranslationManager::throwConversionFailure(const ConversionCall& call, unsigned long from,
                                                unsigned long to) const {
  const std::string first = std::to_string(call.firstCount);
  const std::string second = std::to_string(call.secondCount);
  const std::string pair = std::to_string(from) + " to " + std::to_string(to);
  const bool connectivity = library_->usesConnectivityLibrary();
  switch (call.code) {
    case CODEPAGE_INVALID_INPUT:
      wvcc::throwLogged(
          DdmTranslationFailure(wvcc::messageText(200, first.c_str(), second.c_str()), 200), 826,
          kTranslateFunction);
    case CODEPAGE_TARGET_TOO_SMALL:
      wvcc::throwLogged(
          DdmTranslationFailure(wvcc::messageText(200, first.c_str(), second.c_str()), 200), 848,
          kTranslateFunction);
    case CODEPAGE_REQUEST_REJECTED:
      wvcc::throwLogged(DdmTranslationFailure(wvcc::messageText(202), 202), 866,
                        kTranslateFunction);
    case CODEPAGE_PAIR_NOT_SUPPORTED:
      wvcc::throwLogged(
          DdmUnsupportedCcsid("The conversion from code page " + pair + " is not supported." +
                                  (connectivity ? " See HL 600 Message HLKNL0101." : ""),
                              0),
          893, kTranslateFunction);
    case CODEPAGE_NO_TABLE:
      wvcc::throwLogged(
          DdmUnsupportedCcsid("Conversion table for converting from code page " + pair +
                                  " was not found." +
                                  (connectivity ? " See HL 600 Message HLKNL0103." : ""),
                              0),
          919, kTranslateFunction);
    default:
      wvcc::throwLogged(
          DdmTranslationFailure(wvcc::messageText(200, first.c_str(), second.c_str()), 200), 939,
          kTranslateFunction);
  }
}

void TranslationManager::toCcsid(std::string& text, U2 ccsid) const {
  translateCodepages(text, workstationCodePage_, ccsidToCodepage(ccsid));
}

void TranslationManager::fromCcsid(std::string& text, U2 ccsid) const {
  translateCodepages(text, ccsidToCodepage(ccsid), workstationCodePage_);
}

std::string_view TranslationManager::translatedToCcsid(std::string_view text, U2 ccsid) const {
  return translated(text, workstationCodePage_, ccsidToCodepage(ccsid));
}

std::string_view TranslationManager::translatedFromCcsid(std::string_view text, U2 ccsid) const {
  return translated(text, ccsidToCodepage(ccsid), workstationCodePage_);
}

bool TranslationManager::convertedOverItself(char* text, std::size_t length, unsigned long from,
                                             unsigned long to) const {
  if (from == to) return true;
  if (length > std::numeric_limits<std::uint32_t>::max()) return false;
  substituteCodePages(from, to);
  return library_->convertOverItself(static_cast<std::uint32_t>(from),
                                     static_cast<std::uint32_t>(to),
                                     reinterpret_cast<unsigned char*>(text),
                                     static_cast<std::uint32_t>(length));
}

bool TranslationManager::convertedOverItselfToCcsid(char* text, std::size_t length,
                                                    U2 ccsid) const {
  return convertedOverItself(text, length, workstationCodePage_, ccsidToCodepage(ccsid));
}

bool TranslationManager::convertedOverItselfFromCcsid(char* text, std::size_t length,
                                                      U2 ccsid) const {
  return convertedOverItself(text, length, ccsidToCodepage(ccsid), workstationCodePage_);
}

std::size_t TranslationManager::workBufferSize() { return workBuffer.size; }
