// Small helpers shared by the tool's unit and end-to-end tests: the
// project's temporary directory and whole-file helpers (which fail the test
// on any I/O error), directory listings, a sample message and a check that a
// Status is ok which shows its message when it is not.
#ifndef VESK_TEST_SUPPORT_H_
#define VESK_TEST_SUPPORT_H_

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/file_support.h"
#include "vesk/message.h"
#include "vesk/status.h"

namespace vesk::support {

using platform::support::read_file;
using platform::support::ScopedTempDir;
using platform::support::write_file;

// Sorted names in `dir`, none when it does not exist; any other failure to
// read it fails the current test.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec && ec != std::errc::no_such_file_or_directory)
    ADD_FAILURE() << dir << ": " << ec.message();
  std::sort(names.begin(), names.end());
  return names;
}

// Every path under `dir`, relative to it, sorted; none when `dir` does not
// exist, and any other failure to read it fails the current test.
inline std::vector<std::string> tree_of(const std::filesystem::path& dir) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    paths.push_back(std::filesystem::relative(it->path(), dir).string());
  }
  if (ec && ec != std::errc::no_such_file_or_directory)
    ADD_FAILURE() << dir << ": " << ec.message();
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

// Passes when `status` is ok, otherwise fails with its message:
// ASSERT_TRUE(succeeded(perch.claim(name, &claimed))).
inline ::testing::AssertionResult succeeded(const Status& status) {
  if (status.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << status.message();
}

}  // namespace vesk::support

#endif  // VESK_TEST_SUPPORT_H_
