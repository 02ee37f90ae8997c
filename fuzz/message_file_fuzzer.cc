// vesk's message-file reader. Arbitrary bytes must never crash it, and what
// it accepts must be exactly the canonical encoding of what it returns. A
// second mode builds a sound message from the input, checks that it reads
// back, then damages one byte of it: the damaged file must be rejected.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "vesk/ids.h"
#include "vesk/message.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check_any_file(std::string_view file) {
  vesk::Message message;
  std::string error;
  if (vesk::parse_message(file, &message, &error)) {
    require(vesk::encode_message(message) == file);
  } else {
    require(!error.empty());
  }
}

// An id made of the allowed characters only.
std::string id_from(FuzzedDataProvider* input) {
  static constexpr std::string_view kFirst =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr std::string_view kRest =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
  std::string id(
      1,
      kFirst[input->ConsumeIntegralInRange<std::size_t>(0, kFirst.size() - 1)]);
  const std::size_t more =
      input->ConsumeIntegralInRange<std::size_t>(0, vesk::kMaxIdBytes - 1);
  for (std::size_t i = 0; i < more; ++i) {
    id.push_back(
        kRest[input->ConsumeIntegralInRange<std::size_t>(0, kRest.size() - 1)]);
  }
  return id;
}

void check_damaged_copy(FuzzedDataProvider* input) {
  vesk::Message message;
  message.id = id_from(input);
  message.sender = id_from(input);
  message.time_ns = input->ConsumeIntegral<std::uint64_t>();
  const std::size_t at = input->ConsumeIntegral<std::size_t>();
  const auto flip = input->ConsumeIntegralInRange<std::uint8_t>(1, 255);
  message.body = input->ConsumeRemainingBytesAsString();

  std::string file = vesk::encode_message(message);
  vesk::Message read;
  std::string error;
  require(vesk::parse_message(file, &read, &error));
  require(read.id == message.id && read.sender == message.sender &&
          read.time_ns == message.time_ns && read.body == message.body);

  file[at % file.size()] = static_cast<char>(
      static_cast<std::uint8_t>(file[at % file.size()]) ^ flip);
  require(!vesk::parse_message(file, &read, &error));
  require(!error.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  if (data[0] == 'v') {
    // The reader's own entry: the whole input is the file.
    check_any_file(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
  }
  FuzzedDataProvider input(data + 1, size - 1);
  check_damaged_copy(&input);
  return 0;
}
