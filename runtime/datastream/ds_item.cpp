#include "runtime/datastream/ds_item.h"

#include "runtime/datastream/ds_decode_error.h"
#include "runtime/datastream/wire_writer.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/message_text.h"

namespace {

void logUnsupported(const char* operation) { DsItem::logError(wvcc::messageText(128, operation)); }

}  // namespace

namespace wvcc {

void throwDecodeError(const std::string& detail) {
  std::string text = "Malformed data received: " + detail;
  DsItem::logError(text);
  throw located(WvccCommException(text, kDecodeErrorId));
}

}  // namespace wvcc

void DsItem::compose(unsigned char* buffer, U4& pos) const {
  const U4 length = getLength();
  WireWriter out(std::span(buffer + pos, length));
  write(out);
  out.finish();
  pos += length;
}

void DsItem::write(WireWriter&) const { logUnsupported("DsItem::compose()"); }

void DsItem::decompose(DsBytes, U4&) { logUnsupported("DsItem::decompose()"); }

U4 DsItem::getLength() const {
  logUnsupported("DsItem::getLength()");
  return 0;
}

DsItem* DsItem::find(U2) { return nullptr; }

DsItem* DsItem::extract(U2) { return nullptr; }

U2 DsItem::codePoint() const { return 0; }

DsItem* DsItem::clone() const {
  logUnsupported("DsItem::clone()");
  return nullptr;
}

void DsItem::logError(const char* text) { logError(std::string(text)); }

void DsItem::logError(const std::string& text) {
  if (ErrorLog* log = DdmGlobal::errorLog()) log->write(text);
}

void DsItem::requireBytes(DsBytes data, U4 pos, std::size_t count, const char* what) {
  if (pos <= data.size() && count <= data.size() - pos) return;
  wvcc::throwDecodeError(std::string(what) + " needs " + std::to_string(count) +
                         " bytes at offset " + std::to_string(pos) + " of a " +
                         std::to_string(data.size()) + "-byte record");
}

DsBytes DsItem::itemBytes(DsBytes data, U4 start, U4 length, U4 headerLength, const char* item) {
  if (length < headerLength)
    wvcc::throwDecodeError(std::string(item) + " length " + std::to_string(length) + " below " +
                           std::to_string(headerLength) + " at offset " + std::to_string(start));
  requireBytes(data, start, length, item);
  return data.first(std::size_t{start} + length);
}

U2 DsItem::lengthWord(U4 length, const char* item, U4 limit) {
  if (length > limit)
    throw located(IInvalidParameter(std::string(item) + " of " + std::to_string(length) +
                                    " bytes is too long for its length field"));
  return static_cast<U2>(length);
}

void DsSimpleItem::decomposeValue(DsBytes data, U4& pos, U4) { decompose(data, pos); }
