#include "hostsim/jobs/strmerl_job.h"

#include <thread>
#include <utility>

#include "hostsim/base/sim_log.h"
#include "hostsim/jobs/host_job_connection.h"
#include "hostsim/jobs/job_signature.h"
#include "hostsim/jobs/strmerl_handshake.h"
#include "hostsim/model/host_model.h"
#include "hostsim/requests/host_job_requests.h"
#include "hostsim/requests/written_stream.h"

namespace merl::hostsim {
namespace {

constexpr std::size_t kAnswerRecordMax = 32760;  // what the daemon's relay reads at once
// When the host's PTFs were applied, as the handshake reports them.
constexpr std::array<PtfStamp, 3> kPtfStamps = {{
    {2004, 3, 15, 9, 30, 0},
    {2005, 6, 1, 12, 0, 0},
    {2006, 11, 20, 18, 45, 30},
}};

bool isEndRecord(const std::vector<std::uint8_t>& record) {
  return record.size() == 2 && record[0] == 0xFF && record[1] == 0x01;
}

StrmerlEnd ofIdentification(Identification identification) {
  switch (identification) {
    case Identification::kMismatch:
      return StrmerlEnd::kRefused;
    case Identification::kNotTaken:
      return StrmerlEnd::kNotTaken;
    case Identification::kBadReply:
      return StrmerlEnd::kBadReply;
    default:
      return StrmerlEnd::kNoReply;
  }
}

StrmerlEnd connectionEnd(const HostJobConnection& connection, std::string& detail) {
  detail = connection.error();
  return connection.malformed() ? StrmerlEnd::kMalformed : StrmerlEnd::kLost;
}

}  // namespace

StrmerlJob::StrmerlJob(HostModel& model, SimLog& log, StrmerlOptions options,
                       std::function<void(const StrmerlJob&)> ended)
    : model_(model),
      log_(log),
      options_(std::move(options)),
      job_(startDaemonClientJob(model, options_.jobUser, options_.serverName, options_.jobCcsid)),
      ended_(std::move(ended)),
      thread_([this] { run(); }) {}

StrmerlJob::~StrmerlJob() {
  stop();
  thread_.join();
}

void StrmerlJob::stop() { stop_.raise(); }

bool StrmerlJob::waitForEnd(std::chrono::milliseconds timeout) const { return end_.wait(timeout); }

StrmerlEnd StrmerlJob::end() const { return end_.end(); }

std::string StrmerlJob::endLine() const { return end_.line(); }

void StrmerlJob::log(const std::string& line) const {
  if (log_.enabled()) log_.write("STRMERL " + options_.serverName + ": " + line);
}

void StrmerlJob::finish(StrmerlEnd end, const std::string& detail) {
  end_.set(end, "STRMERL " + options_.serverName + ": " + detail);
  log(detail);
  if (ended_) ended_(*this);
}

void StrmerlJob::run() {
  const JobRegistration registration(model_, job_);  // an active job of the host while it runs
  const StrmerlFaults& faults = options_.faults;
  std::string error;
  auto connection = HostJobConnection::connect(options_.daemonAddress, options_.daemonPort,
                                               options_.wait, stop_.fd(), error);
  if (!connection) return finish(StrmerlEnd::kNoConnection, error);
  log("connected to " + options_.daemonAddress + ":" + std::to_string(options_.daemonPort));

  const SignatureFields fields =
      jobSignatureFields(model_, job_, options_.merlUser, options_.merlPassword);
  const Identification identification =
      identify(*connection, fields, kJobRequestStrmerl, faults.signature);
  if (identification != Identification::kAccepted)
    return finish(ofIdentification(identification), describe(identification));
  log("signature accepted");

  if (!faults.noHandshake) {
    HandshakeFields handshake;
    handshake.serverName = options_.serverName;
    handshake.release = faults.release.value_or(std::array<std::uint8_t, 4>{
        options_.release[0], options_.release[1], options_.release[2], 0});
    handshake.interactive = options_.interactive;
    handshake.hostUser = job_.user;
    handshake.serialNumber = fields.serialNumber;
    handshake.ccsid = job_.textCcsid();
    handshake.ptfStamps = kPtfStamps;
    handshake.qualifiedJobName = job_.numberText() + "/" + job_.user + "/" + job_.name;
    auto record = handshakeRecord(handshake);
    if (faults.handshakeLength) record.resize(*faults.handshakeLength);
    if (!connection->sendRecord(record)) {
      std::string detail;
      const StrmerlEnd end = connectionEnd(*connection, detail);
      return finish(end, "handshake not taken: " + detail);
    }
  }
  std::string detail;
  const StrmerlEnd end = serve(*connection, detail);
  finish(end, detail);
}

StrmerlEnd StrmerlJob::serve(HostJobConnection& connection, std::string& detail) {
  const StrmerlFaults& faults = options_.faults;
  HostJobRequests requests(model_, job_, options_.programs);
  // The release the handshake reported decides the form of the object check.
  requests.setLanguageSettings(
      {answersOlderObjectCheck(faults.release.value_or(std::array<std::uint8_t, 4>{
           options_.release[0], options_.release[1], options_.release[2], 0})),
       options_.faultPlan});
  if (faults.wrongAck) connection.injectFault(LinkFault::kWrongAck);
  bool oversized = faults.oversizedChunk;
  unsigned answerRecords = 0;
  std::optional<WrittenStream> dataStream;  // the data stream the last request opened
  // A put whose records are taken as they come: its data never stand whole in a record here.
  std::optional<PutStream> put;
  std::vector<std::uint8_t> record, piece;
  for (;;) {
    // A record, a message at a time. Once a put's head is there (in the first message), its data
    // go to the put, also in later records up to the put's end.
    record.clear();
    std::size_t received = 0;
    for (std::uint8_t type = 0; type != kJobMsgDone;) {
      if (!connection.receiveMessage(type, piece)) return connectionEnd(connection, detail);
      // The end record ends the job even while a put waits for more records.
      const bool endRecord = received == 0 && type == kJobMsgDone && isEndRecord(piece);
      received += piece.size();
      if (put && !endRecord) {
        put->add(piece);
        continue;
      }
      if (record.size() + piece.size() > kJobRecordMax) {
        detail = "record beyond " + std::to_string(kJobRecordMax) + " bytes";
        return StrmerlEnd::kMalformed;
      }
      record.insert(record.end(), piece.begin(), piece.end());
      // A record of exactly 22 bytes may be a record of the open data stream rather than a put.
      const bool streamRecord = type == kJobMsgDone && dataStream && dataStream->takes(record);
      if (!put && !streamRecord && (put = requests.startPut(record))) record.clear();
    }
    if (isEndRecord(record)) {
      detail = "ended by the end record";
      return StrmerlEnd::kEndRecord;
    }
    if (log_.enabled()) {
      log("received " + std::to_string(received) + " bytes\n" +
          hexDump(put ? put->request() : std::span<const std::uint8_t>(record)));
    }
    if (faults.silentOnRequest) {
      connection.waitForClose();
      detail = "stayed silent on a request (fault)";
      return StrmerlEnd::kFault;
    }

    if (answerRecords == 0 && faults.firstAnswerDelay.count() > 0)
      std::this_thread::sleep_for(faults.firstAnswerDelay);

    JobAnswer answer;
    if (put) {
      dataStream.reset();
      // The end of a record is where the client stopped writing: the put is whole once its end
      // record has come.
      if (put->extent() != RequestExtent::kMoreData) {
        answer = requests.answerTaken(std::move(*put));
        put.reset();
      }
    } else if (dataStream && dataStream->takes(record)) {
      // A record of the data stream the last request opened: answered with the reply as it
      // stands, so that whichever answer the client reads counts every record it wrote.
      answer = *dataStream->write(requests, record);
    } else {
      dataStream.reset();
      // Whatever else a request is, the end of a record is where its client stopped writing.
      answer = requests.answerTaken(record);
      if (WrittenStream::opensDataStream(record)) dataStream.emplace(std::move(record));
    }
    if (answer.empty() || !answer[answer.size() - 1].empty()) answer.push_back({});

    for (std::size_t i = 0; i < answer.size(); ++i) {
      const AnswerRecord out = answer[i];
      if (faults.dropAfter && answerRecords == *faults.dropAfter) {
        detail = "dropped the connection after " + std::to_string(answerRecords) +
                 " answer records (fault)";
        return StrmerlEnd::kFault;
      }
      if (out.size() > kAnswerRecordMax)
        log("answer record of " + std::to_string(out.size()) + " bytes sent whole");
      if (std::exchange(oversized, false)) connection.injectFault(LinkFault::kOversizedChunk);
      if (!connection.sendRecord(out)) return connectionEnd(connection, detail);
      ++answerRecords;
    }
    // Every record of the answer, its closing empty one too, has had its CONFIRM.
    log("answer of " + std::to_string(answer.size()) + " records confirmed");
  }
}

}  // namespace merl::hostsim
