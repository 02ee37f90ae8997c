// Small helpers shared by the tool's unit and end-to-end tests: a temporary
// directory that removes itself, and whole-file reads and writes.
#ifndef VESK_TEST_SUPPORT_H_
#define VESK_TEST_SUPPORT_H_

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vesk/message.h"

namespace vesk::testing {

// A fresh, empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          std::filesystem::temp_directory_path() /
          ("vesk-test-" + std::to_string(random()) + "-" +
           std::to_string(random()));
      // False when the name is taken: try another.
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("no temporary directory");
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ScopedTempDir(ScopedTempDir&&) = delete;
  ScopedTempDir& operator=(ScopedTempDir&&) = delete;
  ~ScopedTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path,
                       const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Sorted names in `dir` (none when it does not exist).
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every path under `dir`, relative to it, sorted.
inline std::vector<std::string> tree_of(const std::filesystem::path& dir) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    paths.push_back(std::filesystem::relative(it->path(), dir).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A message with fixed id ("m1"), sender ("alice") and time
// (2026-12-15T04:27:40.718965133Z).
inline Message sample_message(std::string body) {
  Message message;
  message.id = "m1";
  message.sender = "alice";
  message.time_ns = 1797308860718965133U;
  message.body = std::move(body);
  return message;
}

}  // namespace vesk::testing

#endif  // VESK_TEST_SUPPORT_H_
