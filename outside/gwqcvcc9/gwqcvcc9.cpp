// The APPC conversation library, carried over TCP connections (see common/appc_frames.h).

#include "outside/gwqcvcc9/gwqcvcc9.h"

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/appc_frames.h"
#include "platform/base/byte_order.h"
#include "platform/net/socket_io.h"

namespace {

using merl::net::NetError;
namespace appc = merl::appc;

// One conversation. Its calls come from one thread at a time; the table below is shared.
struct Conversation {
  int socket = -1;
  int waitMs = merl::net::kDefaultWaitMs;
  std::uint32_t sense = 0;
  std::vector<unsigned char> record;  // the record being read, from `offset` on
  std::size_t offset = 0;
};

// The library's state. It is never destroyed: conversations may still be ended by exit routines
// of the library's users, which can run after this library's static objects are gone.
struct State {
  std::mutex tableLock;  // guards conversations, nextId, started, sideInformation
  std::map<std::uint32_t, std::shared_ptr<Conversation>> conversations;
  std::uint32_t nextId = 1;
  bool started = false;
  std::map<std::string, std::string> sideInformation;
};

State& state() {
  static auto* theState = [] {
    auto* made = new State;
    // A child made by fork() has none of its parent's conversations: their connections are
    // closed there without a frame (a deallocation would end them for the parent too).
    ::pthread_atfork([] { state().tableLock.lock(); }, [] { state().tableLock.unlock(); },
                     [] {
                       State& inherited = state();
                       for (auto& [id, conversation] : inherited.conversations)
                         merl::net::closeSocket(&conversation->socket);
                       inherited.conversations.clear();
                       inherited.tableLock.unlock();
                     });
    return made;
  }();
  return *theState;
}

int trace(const char* call, int result) {
  if (const char* file = std::getenv(GWQCVCC_TRACE_VARIABLE); file && *file)
    std::ofstream(file, std::ios::app) << call << ' ' << result << '\n';
  return result;
}

std::shared_ptr<Conversation> find(std::uint32_t id) {
  State& st = state();
  std::lock_guard guard(st.tableLock);
  auto entry = st.conversations.find(id);
  return entry == st.conversations.end() ? nullptr : entry->second;
}

int codeOf(NetError error) {
  switch (error) {
    case NetError::kOk:
      return appc::kOk;
    case NetError::kTimedOut:
      return appc::kTimedOut;
    case NetError::kInvalid:
      return appc::kParameterError;
    default:
      return appc::kConversationEnded;
  }
}

void hangUp(Conversation& conversation) {
  merl::net::closeSocket(&conversation.socket);
  conversation.record.clear();
  conversation.offset = 0;
}

int sendFrame(Conversation& conversation, appc::FrameType type, const unsigned char* body,
              std::size_t length) {
  std::vector<unsigned char> frame(appc::kFrameLengthSize + 1 + length);
  merl::putU32BE(frame.data(), static_cast<std::uint32_t>(1 + length));
  frame[appc::kFrameLengthSize] = static_cast<unsigned char>(type);
  if (length > 0) std::memcpy(frame.data() + appc::kFrameLengthSize + 1, body, length);
  const int code = codeOf(
      merl::net::writeAll(conversation.socket, frame.data(), frame.size(), conversation.waitMs));
  if (code != appc::kOk) hangUp(conversation);
  return code;
}

// Reads one frame; any failure ends the conversation, since the stream cannot be trusted after.
int readFrame(Conversation& conversation, appc::FrameType* type, std::vector<unsigned char>* body) {
  unsigned char header[appc::kFrameLengthSize + 1];
  int code = codeOf(
      merl::net::readExactly(conversation.socket, header, sizeof header, conversation.waitMs));
  if (code == appc::kOk) {
    const std::uint32_t length = merl::getU32BE(header);
    if (length < 1 || length > appc::kMaxFrameBody) {
      code = appc::kProtocolError;
    } else {
      *type = static_cast<appc::FrameType>(header[appc::kFrameLengthSize]);
      body->resize(length - 1);
      code = codeOf(merl::net::readExactly(conversation.socket, body->data(), body->size(),
                                           conversation.waitMs));
    }
  }
  if (code != appc::kOk) hangUp(conversation);
  return code;
}

void appendString(std::vector<unsigned char>& body, const char* text) {
  const std::size_t length = text ? std::strlen(text) : 0;
  body.push_back(static_cast<unsigned char>(length >> 8));
  body.push_back(static_cast<unsigned char>(length));
  body.insert(body.end(), text, text + length);
}

void appendU32(std::vector<unsigned char>& body, std::uint32_t value) {
  body.resize(body.size() + 4);
  merl::putU32BE(body.data() + body.size() - 4, value);
}

int allocate(Conversation& conversation, const char* tpName, const char* partner, const char* mode,
             const std::int32_t options[3], const char* userId, const char* password) {
  for (const char* text : {tpName, partner, mode, userId, password})
    if (text && std::strlen(text) > appc::kMaxAllocateString) return appc::kParameterError;
  int socket = -1;
  if (merl::net::connectToSystem(partner, appc::kAppcPort, conversation.waitMs, &socket) !=
      NetError::kOk)
    return appc::kAllocateFailure;
  conversation.socket = socket;

  std::vector<unsigned char> body;
  for (const char* text : {tpName, partner, mode, userId, password}) appendString(body, text);
  for (int i = 0; i < 3; ++i) appendU32(body, static_cast<std::uint32_t>(options[i]));
  if (int code = sendFrame(conversation, appc::FrameType::kAllocate, body.data(), body.size()))
    return code;

  appc::FrameType type{};
  if (int code = readFrame(conversation, &type, &body)) return code;
  if (type != appc::FrameType::kAllocateReply || body.size() != 8) {
    hangUp(conversation);
    return appc::kProtocolError;
  }
  const auto result = static_cast<std::int32_t>(merl::getU32BE(body.data()));
  conversation.sense = merl::getU32BE(body.data() + 4);
  if (result != appc::kOk) hangUp(conversation);
  return result;
}

// Hands out the rest of the current record, as much as fits.
int deliver(Conversation& conversation, unsigned char* buffer, std::uint32_t size,
            std::uint32_t* got) {
  const std::size_t left = conversation.record.size() - conversation.offset;
  const std::size_t count = std::min<std::size_t>(left, size);
  if (count > 0) std::memcpy(buffer, conversation.record.data() + conversation.offset, count);
  *got = static_cast<std::uint32_t>(count);
  conversation.offset += count;
  if (conversation.offset < conversation.record.size()) return appc::kMoreData;
  conversation.record.clear();
  conversation.offset = 0;
  return appc::kOk;
}

int receive(Conversation& conversation, unsigned char* buffer, std::uint32_t size,
            std::uint32_t* got) {
  if (!conversation.record.empty()) return deliver(conversation, buffer, size, got);
  if (conversation.socket < 0) return appc::kConversationEnded;
  appc::FrameType type{};
  std::vector<unsigned char> body;
  if (int code = readFrame(conversation, &type, &body)) return code;
  switch (type) {
    case appc::FrameType::kData:
      if (body.empty()) break;
      conversation.record.assign(body.begin() + 1, body.end());
      conversation.offset = 0;
      return deliver(conversation, buffer, size, got);
    case appc::FrameType::kStatus:
      if (body.size() != 8 || merl::getU32BE(body.data()) == 0) break;
      conversation.sense = merl::getU32BE(body.data() + 4);
      return static_cast<std::int32_t>(merl::getU32BE(body.data()));
    case appc::FrameType::kDeallocate:
      hangUp(conversation);
      return appc::kConversationEnded;
    default:
      break;
  }
  hangUp(conversation);
  return appc::kProtocolError;
}

}  // namespace

int CvccInitConv(const char* tpName, const char* partner, const char*, const char* mode,
                 int32_t option1, int32_t option2, int32_t option3, const char* userId,
                 const char* password, uint32_t* conversationId) {
  if (!conversationId || !partner) return trace("CvccInitConv", appc::kParameterError);
  auto conversation = std::make_shared<Conversation>();
  {
    State& st = state();
    std::lock_guard guard(st.tableLock);
    *conversationId = st.nextId++;
    st.conversations[*conversationId] = conversation;
  }
  const std::int32_t options[3] = {option1, option2, option3};
  return trace("CvccInitConv",
               allocate(*conversation, tpName, partner, mode, options, userId, password));
}

int CvccReadConv(uint32_t conversationId, unsigned char* buffer, uint32_t size, int32_t,
                 uint32_t* got, int32_t* status, int32_t* requestToSend) {
  if (status) *status = 0;
  if (requestToSend) *requestToSend = 0;
  auto conversation = find(conversationId);
  if (!conversation || !buffer || !got || size == 0)
    return trace("CvccReadConv", appc::kParameterError);
  *got = 0;
  return trace("CvccReadConv", receive(*conversation, buffer, size, got));
}

int CvccWriteConv(uint32_t conversationId, const unsigned char* buffer, uint32_t length, char flag,
                  int32_t) {
  auto conversation = find(conversationId);
  if (!conversation || (!buffer && length > 0) || length > appc::kMaxRecord)
    return trace("CvccWriteConv", appc::kParameterError);
  if (conversation->socket < 0) return trace("CvccWriteConv", appc::kConversationEnded);
  std::vector<unsigned char> body(1 + length);
  body[0] = static_cast<unsigned char>(flag);
  if (length > 0) std::memcpy(body.data() + 1, buffer, length);
  return trace("CvccWriteConv",
               sendFrame(*conversation, appc::FrameType::kData, body.data(), body.size()));
}

int CvccTermConv(uint32_t conversationId) {
  std::shared_ptr<Conversation> conversation;
  {
    State& st = state();
    std::lock_guard guard(st.tableLock);
    auto entry = st.conversations.find(conversationId);
    if (entry == st.conversations.end()) return trace("CvccTermConv", appc::kParameterError);
    conversation = entry->second;
    st.conversations.erase(entry);
  }
  if (conversation->socket >= 0) sendFrame(*conversation, appc::FrameType::kDeallocate, nullptr, 0);
  hangUp(*conversation);
  return trace("CvccTermConv", appc::kOk);
}

unsigned char* CvccGetCpicBuffer(uint32_t size) {
  return size == 0 ? nullptr : static_cast<unsigned char*>(std::malloc(size));
}

void CvccFreeCpicBuffer(unsigned char* buffer) { std::free(buffer); }

int CvccSetMaxWaitTime(uint32_t conversationId, uint32_t milliseconds) {
  auto conversation = find(conversationId);
  if (!conversation) return trace("CvccSetMaxWaitTime", appc::kParameterError);
  conversation->waitMs = milliseconds == 0
                             ? merl::net::kDefaultWaitMs
                             : static_cast<int>(std::min<uint32_t>(milliseconds, INT_MAX));
  return trace("CvccSetMaxWaitTime", appc::kOk);
}

int CvccGetSenseData(uint32_t conversationId, uint32_t* sense) {
  auto conversation = find(conversationId);
  if (!conversation || !sense) return trace("CvccGetSenseData", appc::kParameterError);
  *sense = conversation->sense;
  return trace("CvccGetSenseData", appc::kOk);
}

int CvccSetServiceSideInfo(const char* name, const char* info) {
  if (!name || !info) return trace("CvccSetServiceSideInfo", appc::kParameterError);
  State& st = state();
  std::lock_guard guard(st.tableLock);
  if (!st.started) return trace("CvccSetServiceSideInfo", appc::kNotStarted);
  st.sideInformation[name] = info;
  return trace("CvccSetServiceSideInfo", appc::kOk);
}

int CvccStartAppc(void) {
  State& st = state();
  std::lock_guard guard(st.tableLock);
  st.started = true;
  return trace("CvccStartAppc", appc::kOk);
}
