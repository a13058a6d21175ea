#include "runtime/datastream/hostserver/call_program_streams.h"

#include <cstring>

#include "platform/base/byte_order.h"
#include "platform/base/i_exception.h"
#include "runtime/datastream/ds_decode_error.h"
#include "runtime/datastream/hostserver/host_messages.h"
#include "runtime/datastream/hostserver/host_text.h"

using namespace hostserver;

namespace {

constexpr U2 kCpParameter = 0x1103;
constexpr U4 kParameterItemHead = 12;
constexpr U4 kFixedCallLength = 43;
constexpr std::size_t kNameLength = 10;

void writeParameter(WireWriter& out, U4 length, U2 usage, std::string_view value) {
  auto ll = out.beginLength32();
  out.u2(kCpParameter);
  out.u4(length);
  out.u2(usage);
  out.bytes(value.data(), value.size());
}

void writeCallHead(WireWriter& out, std::string_view program, std::string_view library, U2 count) {
  out.bytes(program.data(), kNameLength);
  out.bytes(library.data(), kNameLength);
  out.u1(0);
  out.u2(count);
}

U4 callLength(const ParameterDescriptorList& parameters) {
  U4 length = kFixedCallLength;
  for (std::size_t i = 0; i < parameters.count(); ++i) {
    const ParameterDescriptorList::Parameter p = parameters.parameter(i);
    length += kParameterItemHead + (p.sendsValue() ? p.length : 0);
  }
  return length;
}

}  // namespace

CallProgramRequest::CallProgramRequest(const unsigned char* programName,
                                       const unsigned char* libraryName,
                                       const ParameterDescriptorList& parameters, const void* data)
    : HostServerRequest(kRemoteCommandServer, kCallProgram, callLength(parameters)),
      programName_(reinterpret_cast<const char*>(programName), kNameLength),
      libraryName_(reinterpret_cast<const char*>(libraryName), kNameLength) {
  if (getLength() - kHeaderLength > 0xFFFF)
    throw located(IInvalidParameter("The parameters of the program call need " +
                                    std::to_string(getLength()) + " bytes; at most 65555 fit."));
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t i = 0; i < parameters.count(); ++i) {
    const ParameterDescriptorList::Parameter p = parameters.parameter(i);
    parameters_.push_back(p);
    values_.emplace_back();
    if (!p.sendsValue()) continue;
    if (std::size_t{p.offset} + p.length > parameters.dataLength())
      throw located(IInvalidParameter("Parameter " + std::to_string(i + 1) + " (offset " +
                                      std::to_string(p.offset) + ", length " +
                                      std::to_string(p.length) + ") lies outside the data length " +
                                      std::to_string(parameters.dataLength()) + "."));
    values_.back().assign(bytes + p.offset, p.length);
  }
}

void CallProgramRequest::composeBody(WireWriter& out) const {
  writeCallHead(out, programName_, libraryName_, static_cast<U2>(parameters_.size()));
  for (std::size_t i = 0; i < parameters_.size(); ++i)
    writeParameter(out, parameters_[i].length, parameters_[i].usage, values_[i]);
}

RetrieveJobInfoRequest::RetrieveJobInfoRequest(U2 hostCcsid)
    : HostServerRequest(kRemoteCommandServer, kCallProgram, 157), hostCcsid_(hostCcsid) {}

void RetrieveJobInfoRequest::composeBody(WireWriter& out) const {
  const std::string program = toHostField("QUSRJOBI", hostCcsid_, kNameLength);
  const std::string library = toHostField("QSYS", hostCcsid_, kNameLength);
  const std::string format = toHostField("JOBI0400", hostCcsid_, 8);
  const std::string jobName = toHostField(std::string("*").append(25, ' '), hostCcsid_, 26);
  const std::string jobId = toHostField(std::string(16, ' '), hostCcsid_, 16);
  unsigned char receiverLength[4];
  merl::putU32BE(receiverLength, kReceiverLength);

  writeCallHead(out, program, library, 5);
  writeParameter(out, kReceiverLength, ParameterDescriptorList::kOutput, {});
  writeParameter(out, 4, ParameterDescriptorList::kInput,
                 std::string_view(reinterpret_cast<const char*>(receiverLength), 4));
  writeParameter(out, 8, ParameterDescriptorList::kInput, format);
  writeParameter(out, 26, ParameterDescriptorList::kInput, jobName);
  writeParameter(out, 16, ParameterDescriptorList::kInput, jobId);
}

CallProgramReply::CallProgramReply(U2* parameterList, void* data, HostMessageArea* messageArea,
                                   U2 hostCcsid)
    : parameters_(parameterList),
      data_(static_cast<unsigned char*>(data)),
      messageArea_(messageArea),
      hostCcsid_(hostCcsid),
      countCapacity_(parameters_.count()),
      dataCapacity_(parameters_.dataLength()) {}

void CallProgramReply::decompose(DsBytes data, U4& pos) {
  const DsBytes record = recordAt(data, pos);
  const U2 replyId = u2At(record, 18, "reply id");
  if (replyId == kCallProgramOutputReply)
    takeOutputParameters(record);
  else
    returnCode_ = decodeHostMessages(record, messageArea_, hostCcsid_);
  pos += static_cast<U4>(record.size());
}

void CallProgramReply::takeOutputParameters(DsBytes record) {
  const U2 count = u2At(record, 22, "output parameter count");
  if (count > countCapacity_)
    wvcc::throwDecodeError("the host returned " + std::to_string(count) +
                           " output parameters for a list of " + std::to_string(countCapacity_));

  // Every item is checked before the caller's list or buffer is touched.
  struct Output {
    U4 valueOffset;  // in the record
    ParameterDescriptorList::Parameter descriptor;
  };
  std::vector<Output> outputs;
  U4 offset = 24;
  std::size_t dataOffset = 0;
  for (U2 i = 0; i < count; ++i) {
    const U4 itemLength = u4At(record, offset, "output parameter item length");
    const U4 length = u4At(record, offset + 6, "output parameter length");
    const U2 usage = u2At(record, offset + 10, "output parameter usage");
    if (itemLength < kParameterItemHead || itemLength > record.size() - offset ||
        length > itemLength - kParameterItemHead)
      wvcc::throwDecodeError("output parameter item of " + std::to_string(itemLength) +
                             " bytes with a value of " + std::to_string(length) + " at offset " +
                             std::to_string(offset) + " of a " + std::to_string(record.size()) +
                             "-byte reply");
    if (length > dataCapacity_ - dataOffset)
      wvcc::throwDecodeError("the host's output parameters pass the data length " +
                             std::to_string(dataCapacity_) + " of the caller's buffer");
    outputs.push_back({offset + kParameterItemHead,
                       {static_cast<U2>(dataOffset), static_cast<U2>(length), usage}});
    dataOffset += length;
    offset += itemLength;
  }

  parameters_.setCount(count);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const ParameterDescriptorList::Parameter& p = outputs[i].descriptor;
    if (p.length != 0)
      std::memcpy(data_ + p.offset, record.data() + outputs[i].valueOffset, p.length);
    parameters_.setParameter(i, p);
  }
  parameters_.setDataLength(static_cast<U2>(dataOffset));
}

void RetrieveJobInfoReply::decompose(DsBytes data, U4& pos) {
  const DsBytes record = recordAt(data, pos);
  returnCode_ = u2At(record, 20, "job information return code");
  if (returnCode_ == 0) jobCcsid_ = u4At(record, 336, "job CCSID");
}
