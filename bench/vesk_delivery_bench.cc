// Durable delivery in one process: vesk's library call beside the bare floor
// of the same protocol (create in tmp/, write, fsync, rename into new/, fsync
// of new/), both in one fresh directory under $TMPDIR so they share a file
// system.
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "vesk/fd.h"
#include "vesk/loft.h"
#include "vesk/message.h"

namespace {

// The golden deliver case's message.
constexpr std::string_view kBody = "hello world\n";

// A fresh directory under the temporary directory, removed when the
// benchmark process ends.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vesk-bench.XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

ScratchDir& scratch() {
  static ScratchDir dir;
  return dir;
}

vesk::UniqueFd open_dir(const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  return vesk::UniqueFd(
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void BM_DeliveryFloor(benchmark::State& state) {
  const std::filesystem::path root = scratch().path() / "floor";
  const vesk::UniqueFd tmp = open_dir(root / "tmp");
  const vesk::UniqueFd fresh = open_dir(root / "new");
  // The same bytes a delivery writes: header and body of a like message.
  vesk::Message message;
  message.id = vesk::unique_name(&message.time_ns);
  message.sender = "senderid";
  message.body = std::string(kBody);
  const std::string bytes = vesk::encode_message(message);
  std::size_t serial = 0;
  for (auto _ : state) {
    const std::string name = std::to_string(serial++);
    const int fd =
        ::openat(tmp.get(), name.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !vesk::write_all(fd, bytes).ok() || ::fsync(fd) != 0 ||
        ::close(fd) != 0 ||
        ::renameat(tmp.get(), name.c_str(), fresh.get(), name.c_str()) != 0 ||
        ::fsync(fresh.get()) != 0) {
      state.SkipWithError("floor delivery failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DeliveryLibrary(benchmark::State& state) {
  vesk::Loft loft;
  vesk::Perch perch;
  bool registered = false;
  if (!vesk::Loft::open(scratch().path() / "ziv", true, &loft).ok() ||
      !vesk::Perch::setup(loft, "recvr").ok() ||
      !vesk::Perch::open(loft, "recvr", &registered, &perch).ok() ||
      !registered) {
    state.SkipWithError("cannot set up the perch");
    return;
  }
  std::string id;
  for (auto _ : state) {
    if (!perch.deliver("senderid", kBody, vesk::write_all, &id).ok()) {
      state.SkipWithError("delivery failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DeliveryFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeliveryLibrary)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
