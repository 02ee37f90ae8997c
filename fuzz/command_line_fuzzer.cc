// The runner's command line on arbitrary argument vectors. The first byte
// picks which of the runner's plain variables are set; the rest is split at
// NUL bytes into the program name and its arguments. Every input must end in
// options, help or exactly one usage error, never in a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/env.h"
#include "runner/options.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> split_at_nul(std::string_view bytes) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find('\0', start);
    parts.emplace_back(bytes.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// None of these can make the parse an internal failure: only malformed
// shuffle-seed and time-limit variables do, and those are never set here.
platform::EnvReader env_from(std::uint8_t bits) {
  return [bits](std::string_view name) -> std::optional<std::string> {
    if (name == runner::kUnlockVariable && (bits & 1U) != 0) return "1";
    if (name == runner::kNoCaptureVariable && (bits & 2U) != 0) return "1";
    if (name == runner::kShuffleVariable && (bits & 4U) != 0) return "1";
    return std::nullopt;
  };
}

void check_options(const runner::RunOptions& options, bool unlocked,
                   const std::string& warning) {
  require(warning.empty() != options.logfile.has_value());
  require(!options.test_threads || *options.test_threads != 0);
  if (!unlocked) {
    require(options.format != runner::ReportFormat::Json &&
            options.format != runner::ReportFormat::Junit);
    require(!options.shuffle && !options.shuffle_seed);
    require(!options.fail_fast && !options.force_run_in_process &&
            !options.exclude_should_panic && !options.timing);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t bits = data[0];
  std::vector<std::string> args = split_at_nul(
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const std::string program = args.front();
  args.erase(args.begin());

  std::string help;
  std::string warning;
  const runner::ParseResult result = runner::parse_command_line(
      program, args, env_from(bits), &help, &warning);

  if (const auto* options = std::get_if<runner::RunOptions>(&result)) {
    require(help.empty());
    check_options(*options, (bits & 1U) != 0, warning);
  } else if (std::holds_alternative<runner::HelpShown>(result)) {
    require(help == runner::render_help(program));
    require(warning.empty());
  } else if (const auto* error = std::get_if<runner::UsageError>(&result)) {
    require(help.empty() && warning.empty());
    require(!error->message.empty());
    require(error->message.rfind("error: ", 0) != 0);
  } else {
    // An internal failure needs a malformed variable, and none is set.
    std::abort();
  }
  return 0;
}
