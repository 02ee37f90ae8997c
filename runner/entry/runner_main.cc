#include "runner/entry/runner_main.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/command_line.h"
#include "platform/crash_note.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/stdio.h"
#include "runner/entry/formatter_factory.h"
#include "runner/entry/listing.h"
#include "runner/failure_report.h"
#include "runner/io_error.h"
#include "runner/options.h"
#include "runner/output.h"
#include "runner/run/execute.h"
#include "runner/sharding.h"

namespace runner {
namespace {

int report_error(std::string_view prefix, const IoError& error) {
  // Nothing more can be done when standard error itself fails.
  (void)write_stderr(std::string(prefix) + describe(error) + "\n");
  return kExitFailure;
}

int list(TestCatalogue catalogue, const RunOptions& options,
         const platform::EnvReader& env) {
  HeldOutput out(stdout_output());
  std::unique_ptr<ReportFormatter> formatter =
      make_listing_formatter(options, env, out);
  if (IoStatus status = list_entries(catalogue, options, *formatter, out);
      !status.ok()) {
    return report_error("error: io error when listing tests: ", status.error());
  }
  return kExitSuccess;
}

// The shard variables apply to runs only: a listing shows the whole
// selection, so that every shard's caller sees the same catalogue.
void apply_sharding(RunOptions* options, const platform::EnvReader& env) {
  std::string error;
  if (!read_shard(env, &options->shard, &error)) {
    internal_failure(error, runner_position());
  }
  if (const std::optional<std::string> status_file =
          env(kShardStatusFileVariable)) {
    platform::OsError os_error;
    if (!platform::write_file(*status_file, "", &os_error)) {
      internal_failure(std::string(kShardStatusFileVariable) + " is `" +
                           *status_file + "`, which cannot be created: " +
                           describe(io_error_from_errno(os_error.code)),
                       runner_position());
    }
  }
}

int run(TestCatalogue catalogue, RunOptions options,
        const platform::EnvReader& env) {
  apply_sharding(&options, env);
  bool success = false;
  IoStatus status = execute_run(
      options, catalogue,
      [&options, &env](bool multithreaded) {
        return make_run_formatter(options, multithreaded, env);
      },
      &success);
  if (!status.ok()) return report_error("error: ", status.error());
  return success ? kExitSuccess : kExitFailure;
}

}  // namespace

int runner_main(int argc, char** argv, TestCatalogue catalogue,
                RunnerSettings settings) {
  // The one place the process stops dying of SIGPIPE: a closed pipe must
  // come back as a write error, for the listing and the run alike.
  platform::ignore_sigpipe();
  set_current_thread_name("main");
  const platform::EnvReader env = platform::process_env();

  // The program name and arguments as UTF-8 (on Windows from the UTF-16
  // command line, not the C runtime's code-page argv).
  std::vector<std::string> args = platform::command_line_arguments(argc, argv);
  const std::string program = args.empty() ? std::string() : args.front();
  if (!args.empty()) args.erase(args.begin());

  std::string help;
  std::string warning;
  ParseResult parsed = parse_command_line(
      program, args, env, &help, &warning,
      settings.open_gated_options ? GatedOptions::Open : GatedOptions::Locked);
  if (std::holds_alternative<HelpShown>(parsed)) {
    // Help that could not be written is not success.
    if (IoStatus status = stdout_output().write(help); !status.ok()) {
      return report_error("error: ", status.error());
    }
    return kExitSuccess;
  }
  if (const auto* usage = std::get_if<UsageError>(&parsed)) {
    (void)write_stderr("error: " + usage->message + "\n");
    return kExitFailure;
  }
  if (const auto* failure = std::get_if<InternalFailure>(&parsed)) {
    internal_failure(failure->message, failure->position);
  }
  const RunOptions& options = std::get<RunOptions>(parsed);
  // The warning is advisory: a failure to write it is ignored.
  if (!warning.empty()) (void)write_stderr(warning);

  if (options.list) return list(catalogue, options, env);
  if (settings.name_tests_on_crash) platform::install_crash_note();
  return run(catalogue, options, env);
}

}  // namespace runner
