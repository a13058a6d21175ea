#pragma once
// The host server job's answers of the project manager's lists {5,1} and of the file lists of
// other host kinds {1,12} (project_manager.h tells their form).

#include <vector>

#include "hostsim/requests/host_job_answers.h"

namespace merl::hostsim {

// The answer from the parameters on. Throws MalformedRecord for a request that cannot be parsed.
std::vector<AnswerRecord> answerProjectList(const JobRequest& request, RecordReader& r);

}  // namespace merl::hostsim
