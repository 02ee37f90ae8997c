// More tests of the word counter's neighbours, one facility of the runner
// each: a suite, a table, a fixture, a shared fixture, non-fatal and
// expression checks, tolerances, exceptions, a helper thread and a skip.

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runner/api/test.h"

using namespace runner::checks;

namespace stats {
GOLDEN_SUITE("stats");

static std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(" \n\t", at)) != std::string_view::npos) {
    const std::size_t end = text.find_first_of(" \n\t", at);
    words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

static double mean_length(const std::vector<std::string>& words) {
  if (words.empty()) throw std::invalid_argument("mean of no words");
  const std::size_t letters =
      std::accumulate(words.begin(), words.end(), std::size_t{0},
                      [](std::size_t sum, const std::string& word) {
                        return sum + word.size();
                      });
  return static_cast<double>(letters) / static_cast<double>(words.size());
}

static std::optional<std::string> longest(
    const std::vector<std::string>& words) {
  std::optional<std::string> best;
  for (const std::string& word : words) {
    if (!best || word.size() > best->size()) best = word;
  }
  return best;
}

// One test per row, each named split/{label}.
struct SplitCase {
  std::string_view label;
  std::string_view text;
  std::vector<std::string> words;
};
const SplitCase kSplits[] = {
    {"plain", "a b", {"a", "b"}},
    {"tabs_and_newlines", "a\tb\nc", {"a", "b", "c"}},
    {"blank", " \t ", {}},
};

GOLDEN_TABLE_TEST(split, kSplits) {
  check_eq(split_words(row.text), row.words);
}

GOLDEN_TEST(mean_length_is_close) {
  check_near(mean_length(split_words("ab abc abcd")), 3.0, 1e-12);
  // Within a millionth of the larger value, whatever its size.
  check_near(mean_length(split_words("a bb")), 1.5, runner::relative(1e-6));
}

GOLDEN_TEST(mean_of_nothing_throws) {
  check_throws<std::invalid_argument>([] { (void)mean_length({}); },
                                      "no words");
  check_nothrow([] { (void)mean_length({"one"}); });
}

GOLDEN_TEST(longest_word) {
  check_eq(longest(split_words("to be or not")),
           std::optional<std::string>("not"));
  check_eq(longest({}), std::nullopt);
}

// Every bad row is reported, not just the first.
GOLDEN_TEST(counts_of_several_texts) {
  const std::map<std::string, std::size_t> counts = {
      {"one", 1}, {"one two", 2}, {"", 0}};
  for (const auto& [text, count] : counts) {
    verify_eq(split_words(text).size(), count, text);
  }
}

GOLDEN_TEST(words_are_not_empty) {
  for (const std::string& word : split_words(" x  yy ")) {
    GOLDEN_CHECK(word.size() > 0);
    GOLDEN_VERIFY(word.find(' ') == std::string::npos);
  }
}

}  // namespace stats

namespace {

using stats::split_words;

// A scratch directory for each test that wants one.
struct ScratchDir {
  ScratchDir()
      : path(std::filesystem::temp_directory_path() /
             ("word_stats_" + std::to_string(std::hash<std::thread::id>{}(
                                  std::this_thread::get_id())))) {
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ScratchDir(ScratchDir&&) = delete;
  ScratchDir& operator=(ScratchDir&&) = delete;
  std::filesystem::path path;
};

GOLDEN_TEST_F(ScratchDir, scratch_dir_exists) {
  GOLDEN_CHECK(std::filesystem::is_directory(path));
}

// Built once for the whole executable, whichever test asks first.
struct Dictionary {
  std::vector<std::string> words = split_words("alpha beta gamma delta");
};

GOLDEN_TEST(dictionary_has_four_words) {
  check_eq(runner::shared_fixture<Dictionary>().words.size(), 4);
}

GOLDEN_TEST(counts_in_a_worker_thread) {
  std::size_t counted = 0;
  std::thread worker = runner::start_thread(
      [&] { counted = runner::shared_fixture<Dictionary>().words.size(); });
  worker.join();
  check_eq(counted, 4);
}

GOLDEN_TEST(reads_the_corpus) {
  const char* corpus = std::getenv("WORD_STATS_CORPUS");
  if (corpus == nullptr) skip("WORD_STATS_CORPUS is not set");
  check_gt(split_words(corpus).size(), 0);
}

}  // namespace
