#pragma once
// DdmOpenFile: the library's object for one file opened through a caller's _UFCB_T.
//
// Made by WVCR_Open, it attaches its work areas to the UFCB (flag area, open feedback area, I/O
// feedback area and, for a blocked file, the buffer control blocks), keeps the record buffers,
// and fills them from the replies of the file's record requests. Destroying it detaches and
// releases everything it attached. The UFCB's openFile word is the caller-facing link; the
// export layer sets and clears it.
//
// Layouts: feedback copied from the host stays in host (big-endian) order; the counters and the
// operation code of the I/O feedback area, its variable-part offset (field 0) and the control
// blocks are native.
//
// Threads: a file is used under its conversation's exchange lock. live() may be called from any
// thread.

#include <memory>
#include <string>

#include "runtime/datastream/ddm/ddm_chain.h"
#include "runtime/datastream/ddm/ddm_ll_cp_item.h"
#include "runtime/host/api/record_exports.h"

class DdmConversation;

class DdmOpenFile {
 public:
  // The largest record buffer a file gets: no reply chain brings more.
  static constexpr U4 kMaxBufferLength = U4{16} << 20;
  // Where the I/O feedback area keeps what the library writes (native order).
  static constexpr unsigned kVariablePartOffset = 0x00;
  static constexpr unsigned kWriteCounter = 0x02;
  static constexpr unsigned kReadCounter = 0x06;
  static constexpr unsigned kOtherCounter = 0x0E;
  static constexpr unsigned kOperationCode = 0x12;

  // The operation codes written before each request.
  enum Operation : U2 {
    kOpGet = 1,
    kOpGetByRecordNumber = 2,
    kOpGetByKey = 3,
    kOpPutDirect = 4,
    kOpPut = 5,
    kOpUpdate = 7,
    kOpDelete = 8,
    kOpForceEndOfData = 9,
    kOpRelease = 13,
  };

  // Attaches the work areas to `ufcb` (ufcbLength at least UFCB_MIN_LENGTH: the caller checks)
  // and registers the file with the conversation and as live. The file holds the conversation:
  // one that the pool lets go of (it was lost) lives on as long as a file of it.
  DdmOpenFile(std::shared_ptr<DdmConversation> conversation, _UFCB_T* ufcb, U2 ufcbLength);
  ~DdmOpenFile();
  DdmOpenFile(const DdmOpenFile&) = delete;
  DdmOpenFile& operator=(const DdmOpenFile&) = delete;

  // The file the UFCB's openFile word names, when that is a live file made for this UFCB;
  // else null.
  static DdmOpenFile* live(const _UFCB_T* ufcb);

  // After the open reply was taken in: sizes and allocates the record buffers. A size beyond
  // kMaxBufferLength is refused (IException); a host record count of 0 or less gives no buffer.
  void allocateBuffers();
  // Each takes in its part of a reply when the reply has it, and leaves everything as it was
  // otherwise.
  void updateOpenFeedback(DdmChain& reply);
  void updateIoFeedback(DdmChain& reply);
  // Copies the received records to the input buffer; more than it holds throws
  // WvccInputBufferOverflow 184 (logged) and copies nothing.
  void receiveRecords(DdmChain& reply);
  void resetInput();
  // After records were sent: the records the host did not process stay pending, the first of
  // them (the one it refused) in the current slot; the rest of the buffer is host blanks.
  void resetOutput();

  U2 recordLength() const;
  int pendingOutputRecords() const;
  U4 pendingOutputBytes() const;
  int unsentOutputRecords() const;
  // The output bytes a put sends; refused (IException) when they pass the output buffer.
  DsBytes pendingOutput() const;

  void setOperation(Operation operation);
  // Adds 1 to the native counter at `offset` of the I/O feedback area.
  void count(unsigned offset);

  DdmConversation* conversation() const { return conversation_.get(); }
  const std::shared_ptr<DdmConversation>& sharedConversation() const { return conversation_; }
  const DdmLlCpItem& declaredName() const { return declaredName_; }
  _UFCB_T* ufcb() const { return ufcb_; }
  U2 ufcbLength() const { return ufcbLength_; }
  unsigned char* inputBuffer() const { return inputBuffer_.get(); }
  unsigned char* outputBuffer() const { return outputBuffer_.get(); }
  U4 inputLength() const { return inputLength_; }
  U4 outputLength() const { return outputLength_; }
  int slotFromFeedback() const { return slotFromFeedback_; }
  int underCommitmentControl() const { return underCommitmentControl_; }
  U2 slotLength() const { return slotLength_; }
  bool isInput() const;
  bool isOutput() const;
  bool isBlocked() const;
  // The UFCB's close option (byte 0x66, bits 0xE0 shifted down).
  U1 closeOption() const;

 private:
  unsigned char ufcbByte(unsigned offset) const;
  // A buffer of `length` bytes, null for 0; refuses lengths beyond kMaxBufferLength.
  static std::unique_ptr<unsigned char[]> newBuffer(U4 length);

  std::shared_ptr<DdmConversation> conversation_;
  DdmLlCpItem declaredName_;
  _UFCB_T* ufcb_;
  U2 ufcbLength_;
  std::unique_ptr<unsigned char[]> inputBuffer_;
  std::unique_ptr<unsigned char[]> outputBuffer_;
  U4 inputLength_ = 0;
  U4 outputLength_ = 0;
  int slotFromFeedback_ = 0;
  int underCommitmentControl_ = 0;
  U2 slotLength_ = 0;

  std::unique_ptr<unsigned char[]> flagArea_;
  std::unique_ptr<unsigned char[]> openFeedback_;
  std::unique_ptr<unsigned char[]> ioFeedback_;
  std::unique_ptr<WvcrBufferControl> inputControl_;   // blocked files for input
  std::unique_ptr<WvcrBufferControl> outputControl_;  // blocked files for output
};

// The lock level of a commitment-control entry ("*CHG", "*CS", "*ALL", "*NONE", in any case).
// Another text is logged as message 187 and throws IInvalidParameter 187.
U2 parseLockLevel(std::string text);
