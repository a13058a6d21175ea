// The record requests and record-reply accessors of DdmChain.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/i_exception.h"
#include "runtime/datastream/ddm/ddm_chain.h"
#include "runtime/datastream/ddm/ddm_value_items.h"

namespace {

constexpr U4 kOptionLength = 4;

std::unique_ptr<DdmLlCpItem> bytesParameter(U2 codePoint, const unsigned char* data, U4 length) {
  std::string bytes;
  if (data != nullptr) bytes.assign(reinterpret_cast<const char*>(data), length);
  return std::make_unique<DdmLlCpItem>(codePoint,
                                       std::make_unique<DdmCharString>(std::move(bytes)));
}

// A new command beginning with a copy of the declared name.
std::unique_ptr<DdmCommand> fileCommand(DdmCommandCode code, const DdmLlCpItem& declaredName) {
  auto command = std::make_unique<DdmCommand>(code);
  command->addParameter(std::make_unique<DdmLlCpItem>(declaredName));
  return command;
}

[[noreturn]] void refuseCommand(DdmCommandCode code) {
  char text[8];
  std::snprintf(text, sizeof text, "Ox%X", static_cast<unsigned>(code));
  throw located(IInvalidParameter(text, 0));
}

}  // namespace

void DdmChain::addRecordRequest(DdmCommandCode code, const DdmLlCpItem& declaredName,
                                const unsigned char* options, const unsigned char* control,
                                U2 controlLength) {
  switch (code) {
    case DdmCommandCode::kGet:
    case DdmCommandCode::kGetByRecordNumber:
    case DdmCommandCode::kGetByKey:
    case DdmCommandCode::kPutDirect:
      break;
    default:
      refuseCommand(code);
  }
  auto command = fileCommand(code, declaredName);
  command->addParameter(bytesParameter(DdmCodePoint::kRecordOptions, options, kOptionLength));
  command->addParameter(bytesParameter(DdmCodePoint::kControlBytes, control, controlLength));
  appendRequest(std::move(command));
}

void DdmChain::addOptionsRequest(DdmCommandCode code, const DdmLlCpItem& declaredName,
                                 const unsigned char* options) {
  switch (code) {
    case DdmCommandCode::kForceEndOfData:
    case DdmCommandCode::kRelease:
    case DdmCommandCode::kUpdate:
      break;
    default:
      refuseCommand(code);
  }
  auto command = fileCommand(code, declaredName);
  command->addParameter(bytesParameter(DdmCodePoint::kRecordOptions, options, kOptionLength));
  appendRequest(std::move(command));
}

void DdmChain::addOpenFile(const DdmLlCpItem& declaredName, const unsigned char* ufcbBytes,
                           U4 length) {
  auto command = fileCommand(DdmCommandCode::kOpenFile, declaredName);
  command->addParameter(bytesParameter(DdmCodePoint::kUfcb, ufcbBytes, length));
  appendRequest(std::move(command));
}

void DdmChain::addGet(const DdmLlCpItem& declaredName, const unsigned char* options,
                      const unsigned char* control, U2 controlLength) {
  addRecordRequest(DdmCommandCode::kGet, declaredName, options, control, controlLength);
}

void DdmChain::addGetByRecordNumber(const DdmLlCpItem& declaredName, const unsigned char* options,
                                    const unsigned char* control, U2 controlLength) {
  addRecordRequest(DdmCommandCode::kGetByRecordNumber, declaredName, options, control,
                   controlLength);
}

void DdmChain::addGetByKey(const DdmLlCpItem& declaredName, const unsigned char* options,
                           const unsigned char* control, U2 controlLength) {
  addRecordRequest(DdmCommandCode::kGetByKey, declaredName, options, control, controlLength);
}

void DdmChain::addPutDirect(const DdmLlCpItem& declaredName, const unsigned char* options,
                            const unsigned char* control, U2 controlLength) {
  addRecordRequest(DdmCommandCode::kPutDirect, declaredName, options, control, controlLength);
}

void DdmChain::addPut(const DdmLlCpItem& declaredName, const unsigned char* control,
                      U2 controlLength) {
  auto command = fileCommand(DdmCommandCode::kPut, declaredName);
  command->addParameter(bytesParameter(DdmCodePoint::kControlBytes, control, controlLength));
  appendRequest(std::move(command));
}

void DdmChain::addUpdate(const DdmLlCpItem& declaredName, const unsigned char* options) {
  addOptionsRequest(DdmCommandCode::kUpdate, declaredName, options);
}

void DdmChain::addRelease(const DdmLlCpItem& declaredName, const unsigned char* options) {
  addOptionsRequest(DdmCommandCode::kRelease, declaredName, options);
}

void DdmChain::addForceEndOfData(const DdmLlCpItem& declaredName, const unsigned char* options) {
  addOptionsRequest(DdmCommandCode::kForceEndOfData, declaredName, options);
}

void DdmChain::addDeleteRecord(const DdmLlCpItem& declaredName) {
  appendRequest(fileCommand(DdmCommandCode::kDeleteRecord, declaredName));
}

void DdmChain::addCloseFile(const DdmLlCpItem& declaredName, U1 option) {
  auto command = fileCommand(DdmCommandCode::kCloseFile, declaredName);
  command->addParameter(std::make_unique<DdmLlCpItem>(DdmCodePoint::kCloseOption,
                                                      std::make_unique<DsU1Item>(option)));
  appendRequest(std::move(command));
}

void DdmChain::addRecordObject(const unsigned char* data, U4 length) {
  auto dss = std::make_unique<DdmDss>(true, DdmReplyDss::kObject);
  dss->addChild(std::make_unique<DdmLlCpItem>(
      DdmCodePoint::kRecords, std::make_unique<DdmByteView>(data, data ? length : 0)));
  appendDss(std::move(dss));
}

DsBytes DdmChain::records() {
  const auto* bytes = ddmPayload<DdmByteString>(find(DdmCodePoint::kRecords));
  if (bytes == nullptr) return {};
  return {reinterpret_cast<const unsigned char*>(bytes->bytes().data()), bytes->bytes().size()};
}

const DdmIoFeedbackItem* DdmChain::ioFeedback() {
  return ddmPayload<DdmIoFeedbackItem>(find(DdmCodePoint::kIoFeedback));
}

const DdmOpenFeedbackItem* DdmChain::openFeedback() {
  return ddmPayload<DdmOpenFeedbackItem>(find(DdmCodePoint::kOpenFeedback));
}
