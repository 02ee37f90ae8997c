/*
 * Writes result and listing lines to a log file and turns the platform's error codes into IoStatus
 * values. open_run_log comes first, since it makes the RunLog that log_result and log_listed take
 * by reference. Both build their text in memory and pass it to RunLog::write, whose failure they
 * return unchanged.
 */
#include "runner/console/run_log.h"

#include "platform/os_error.h"
#include "platform/path.h"
#include "runner/time/duration.h"

namespace runner {

IoStatus RunLog::write(std::string_view bytes) {
  platform::OsError error;
  if (!file_.write_all(bytes, &error)) return io_error_from_errno(error.code);
  return {};
}

// *log is assigned only once the file has been created, so on failure the caller's pointer keeps
// its old value.
IoStatus open_run_log(const std::string& path, std::unique_ptr<RunLog>* log) {
  platform::OutputFile file;
  platform::OsError error;
  if (!platform::OutputFile::create(platform::path_from_utf8(path), &file,
                                    &error)) {
    return io_error_from_errno(error.code);
  }
  *log = std::make_unique<RunLog>(std::move(file));
  return {};
}

IoStatus log_result(RunLog& log, const TestDescriptor& descriptor,
                    const TestOutcome& outcome,
                    const std::optional<Duration>& duration) {
  std::string line;
  switch (outcome.kind) {
    case TestOutcome::Kind::Ok:
      line = "ok";
      break;
    case TestOutcome::Kind::Failed:
      line = "failed";
      break;
    case TestOutcome::Kind::FailedWithMessage:
      line = "failed: " + outcome.message;
      break;
    case TestOutcome::Kind::Ignored:
      // The reason is optional: "needs a network" gives "ignored: needs a network", and without
      // one the bare word stands.
      line = descriptor.ignore_message()
                 ? "ignored: " + *descriptor.ignore_message()
                 : std::string("ignored");
      break;
    case TestOutcome::Kind::TimeLimitExceeded:
      line = "failed (time limit exceeded)";
      break;
  }
  // The name follows the whole result, so after a message of several lines it stands at the end of
  // the last one.
  line += ' ';
  line += descriptor.name;
  if (IoStatus status = log.write(line); !status.ok()) return status;
  if (duration) {
    if (IoStatus status =
            log.write(" <" + format_test_duration(*duration) + ">");
        !status.ok()) {
      return status;
    }
  }
  return log.write("\n");
}

IoStatus log_listed(RunLog& log, std::string_view kind_word,
                    const TestDescriptor& descriptor) {
  std::string line(kind_word);
  line += ' ';
  line += descriptor.name;
  line += '\n';
  return log.write(line);
}

}  // namespace runner
