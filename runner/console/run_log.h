// The plain-text run log of --logfile: one line per finished or listed test.
#ifndef RUNNER_CONSOLE_RUN_LOG_H_
#define RUNNER_CONSOLE_RUN_LOG_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/output_file.h"
#include "runner/io_error.h"
#include "runner/results.h"
#include "runner/test_types.h"

namespace runner {

// The open log file. Every piece goes to the file at once, unbuffered.
class RunLog {
 public:
  explicit RunLog(platform::OutputFile file) : file_(std::move(file)) {}
  IoStatus write(std::string_view bytes);

 private:
  platform::OutputFile file_;
};

// Creates the file, or empties it when it exists. Main thread only.
IoStatus open_run_log(const std::string& path, std::unique_ptr<RunLog>* log);

// "{result} {name}[ <{duration}>]\n" in up to three writes.
IoStatus log_result(RunLog& log, const TestDescriptor& descriptor,
                    const TestOutcome& outcome,
                    const std::optional<Duration>& duration);

// "{kind} {name}\n" in one write.
IoStatus log_listed(RunLog& log, std::string_view kind_word,
                    const TestDescriptor& descriptor);

}  // namespace runner

#endif  // RUNNER_CONSOLE_RUN_LOG_H_
