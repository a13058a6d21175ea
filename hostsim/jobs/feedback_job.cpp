#include "hostsim/jobs/feedback_job.h"

#include <utility>

#include "hostsim/base/host_text.h"
#include "hostsim/base/sim_log.h"
#include "hostsim/jobs/host_job_connection.h"
#include "hostsim/jobs/job_signature.h"
#include "hostsim/model/host_model.h"

namespace merl::hostsim {
namespace {

// The first record: the job's CCSID (u16 big-endian), then the notify character and the alias in
// the job's text CCSID, then a zero byte.
std::vector<std::uint8_t> firstRecord(std::uint16_t ccsid, std::uint16_t textCcsid, bool notify,
                                      const std::string& alias) {
  std::vector<std::uint8_t> record{static_cast<std::uint8_t>(ccsid >> 8),
                                   static_cast<std::uint8_t>(ccsid)};
  const auto text = fromUtf8((notify ? "Y" : "N") + alias, textCcsid);
  record.insert(record.end(), text.begin(), text.end());
  record.push_back(0);
  return record;
}

}  // namespace

FeedbackJob::FeedbackJob(HostModel& model, SimLog& log, FeedbackOptions options,
                         std::function<void(const FeedbackJob&)> ended)
    : model_(model),
      log_(log),
      options_(std::move(options)),
      job_(startDaemonClientJob(model, options_.jobUser, "MERLACK", options_.jobCcsid)),
      ended_(std::move(ended)),
      thread_([this] { run(); }) {}

FeedbackJob::~FeedbackJob() {
  stop();
  thread_.join();
}

void FeedbackJob::stop() { stop_.raise(); }

bool FeedbackJob::waitForEnd(std::chrono::milliseconds timeout) const { return end_.wait(timeout); }

FeedbackEnd FeedbackJob::end() const { return end_.end(); }

std::string FeedbackJob::endLine() const { return end_.line(); }

void FeedbackJob::log(const std::string& line) const {
  if (log_.enabled()) log_.write("FEEDBACK " + options_.alias + ": " + line);
}

void FeedbackJob::finish(FeedbackEnd end, const std::string& detail) {
  end_.set(end, "FEEDBACK " + options_.alias + ": " + detail);
  log(detail);
  if (ended_) ended_(*this);
}

void FeedbackJob::run() {
  const JobRegistration registration(model_, job_);  // an active job of the host while it runs
  const StrmerlFaults& faults = options_.faults;
  std::string error;
  auto connection = HostJobConnection::connect(options_.daemonAddress, options_.daemonPort,
                                               options_.wait, stop_.fd(), error);
  if (!connection) return finish(FeedbackEnd::kNoConnection, error);

  const SignatureFields fields =
      jobSignatureFields(model_, job_, options_.merlUser, options_.merlPassword);
  const Identification identification =
      identify(*connection, fields, kJobRequestFeedback, faults.signature);
  if (identification != Identification::kAccepted)
    return finish(FeedbackEnd::kNotIdentified, describe(identification));

  std::vector<std::vector<std::uint8_t>> records;
  records.push_back(faults.emptyFirstRecord ? std::vector<std::uint8_t>{}
                                            : firstRecord(job_.ccsid, job_.textCcsid(),
                                                          options_.notify, options_.alias));
  if (!faults.emptyFirstRecord) {
    for (const auto& text : options_.records) records.push_back(fromUtf8(text, job_.textCcsid()));
    records.emplace_back();
  }
  unsigned sent = 0;
  for (const auto& record : records) {
    if (faults.dropAfter && sent == *faults.dropAfter)
      return finish(FeedbackEnd::kFault,
                    "dropped the connection after " + std::to_string(sent) + " records (fault)");
    if (!connection->sendRecord(record))
      return finish(FeedbackEnd::kLost, "record not taken: " + connection->error());
    ++sent;
  }
  log("sent " + std::to_string(sent) + " records");
  if (!connection->waitForClose())
    return finish(FeedbackEnd::kLost, "the daemon did not close: " + connection->error());
  finish(FeedbackEnd::kDelivered, "delivered " + std::to_string(sent) + " records");
}

}  // namespace merl::hostsim
