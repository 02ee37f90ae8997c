/*
 * Builds catalogue entries in layers: integration_test() fills in name, kind and a default path,
 * entry() adds position, panic mode and body, and the other builders start from entry() and change
 * what differs. A default changed in a lower layer reaches the builders above it unless they
 * override it.
 */
#include "runner/testing/catalogue_entries.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace runner::support {

TestResult pass() {
  return std::nullopt;
}

TestDescriptor integration_test(std::string name) {
  TestDescriptor d;
  d.name = std::move(name);
  d.kind = TestKind::Integration;
  d.source_path = "tests/golden_vesk.cc";
  return d;
}

CatalogueEntry entry(std::string_view source, std::string name,
                     std::uint32_t line, Body body, ShouldPanic mode,
                     std::string expected) {
  CatalogueEntry e;
  e.descriptor = integration_test(std::move(name));
  e.descriptor.source_path = source;
  e.descriptor.start_line = line;
  e.descriptor.start_col = 4;
  e.descriptor.end_line = line;
  // Measured on the stored name, since the parameter has been moved from; a four-letter name ends
  // at column 4 + 4 = 8.
  e.descriptor.end_col =
      4 + static_cast<std::uint32_t>(e.descriptor.name.size());
  e.descriptor.should_panic = mode;
  // With no expected text, no texts object is allocated and should_panic_message() still reads as
  // empty.
  if (!expected.empty()) {
    e.descriptor.set_should_panic_message(std::move(expected));
  }
  e.body.test = std::move(body);
  return e;
}

CatalogueEntry ignored_entry(std::string_view source, std::string name,
                             std::uint32_t line,
                             std::optional<std::string> reason, Body body) {
  CatalogueEntry e = entry(source, std::move(name), line, std::move(body));
  e.descriptor.ignore = true;
  e.descriptor.set_ignore_message(std::move(reason));
  return e;
}

CatalogueEntry test_entry(std::string name, Body body, ShouldPanic mode) {
  return entry("tests/golden_vesk.cc", std::move(name), 10, std::move(body),
               mode);
}

CatalogueEntry bench_entry(std::string name) {
  CatalogueEntry e = test_entry(std::move(name));
  // Drops the passing test body that test_entry() put in, leaving only bench set; this must come
  // before bench is assigned.
  e.body = {};
  e.body.bench = [](BenchContext&) {};
  return e;
}

}  // namespace runner::support
