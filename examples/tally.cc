// tally: counts the words of its input, a small command-line tool whose
// behaviour the golden tests in golden_test.cc pin down.
//
//   tally [FILE...]   words of each FILE (standard input when none), one
//                     "COUNT NAME" line each, then "COUNT total" for several
//   tally --version
// A file that cannot be read is reported on standard error and makes the
// status 1; the other files are still counted. An unknown option is status 2.
#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::size_t count_words(std::istream& input) {
  return static_cast<std::size_t>(
      std::distance(std::istream_iterator<std::string>(input),
                    std::istream_iterator<std::string>()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "tally 1.0\n";
    return 0;
  }
  if (args.empty()) {
    std::cout << count_words(std::cin) << " -\n";
    return 0;
  }
  int status = 0;
  std::size_t total = 0;
  for (const std::string_view arg : args) {
    if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "tally: unknown option " << arg << "\n";
      return 2;
    }
    std::ifstream file{std::string(arg)};
    if (!file) {
      std::cerr << "tally: cannot read " << arg << "\n";
      status = 1;
      continue;
    }
    const std::size_t words = count_words(file);
    total += words;
    std::cout << words << " " << arg << "\n";
  }
  if (args.size() > 1) std::cout << total << " total\n";
  return status;
}
