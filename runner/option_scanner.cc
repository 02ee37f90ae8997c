/*
 * Sorts command-line words into option occurrences and free arguments in one pass. Each option
 * word is first split into the names it holds and an optional attached value, then every name is
 * recorded in its table row, where the last one may consume the following word. Repeats are judged
 * only after the pass, from the number of entries per row. Both outputs are appended to as the
 * scan goes, so they start empty and may be partly filled when an error is returned.
 */
#include "runner/option_scanner.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "text/utf8.h"

namespace runner {
namespace {

// The name an option is reported by in duplicate errors: its long name, or
// its short character when it has none.
std::string_view display_name(const OptionSpec& spec) {
  return spec.long_name.empty() ? spec.short_name : spec.long_name;
}

std::string quoted_name(std::string_view name) {
  // Built by appending: g++ 12 at -O3 takes a literal + std::string for an
  // overlapping copy (-Wrestrict).
  std::string quoted = "'";
  quoted += name;
  quoted += '\'';
  return quoted;
}

}  // namespace

OptionOccurrences::OptionOccurrences() : by_row_(all_options().size()) {}

bool OptionOccurrences::has(OptionId id) const {
  // A flag is stored as an empty string, so presence is the number of entries, not their text.
  return !by_row_[option_row(id)].empty();
}

const std::string* OptionOccurrences::value(OptionId id) const {
  const std::vector<std::string>& values = by_row_[option_row(id)];
  return values.empty() ? nullptr : &values.front();
}

const std::vector<std::string>& OptionOccurrences::values(OptionId id) const {
  return by_row_[option_row(id)];
}

UsageStatus scan_arguments(const std::vector<std::string>& args,
                           OptionOccurrences* found,
                           std::vector<std::string>* free_args) {
  const std::span<const OptionSpec> options = all_options();
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Words shorter than two bytes, "" and "-", are free arguments. Testing options_ended first is
    // what keeps a second "--" as a free argument.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      free_args->push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // The names this word holds (several for a run of short options), and the
    // value attached to the last of them.
    struct Name {
      std::string text;
      std::optional<std::size_t> row;
    };
    std::vector<Name> names;
    // Engaged but empty for "--list=", which differs from no "=" at all and is still refused for a
    // flag.
    std::optional<std::string> attached;
    if (arg.starts_with("--")) {
      std::string_view body = std::string_view(arg).substr(2);
      // Only the first "=" splits the word: "--skip=a=b" gives the name "skip" and the value
      // "a=b".
      std::size_t equals = body.find('=');
      std::string_view name = body.substr(0, equals);
      if (equals != std::string_view::npos) {
        attached = std::string(body.substr(equals + 1));
      }
      std::size_t first_len = name.empty() ? 0 : textkit::char_length(name, 0);
      // A one-character name after two dashes is looked up as a short option, so "--h" means "-h".
      // The length is compared in bytes of one whole character, not with 1.
      bool one_character = !name.empty() && first_len == name.size();
      names.push_back({std::string(name), one_character
                                              ? find_short_option(name)
                                              : find_long_option(name)});
      if (!names.back().row) {
        return UsageError{"Unrecognized option: " + quoted_name(name)};
      }
    } else {
      std::string_view word = std::string_view(arg).substr(1);
      std::size_t pos = 0;
      while (pos < word.size()) {
        std::size_t len = textkit::char_length(word, pos);
        std::string_view character = word.substr(pos, len);
        std::optional<std::size_t> row = find_short_option(character);
        if (!row) {
          return UsageError{"Unrecognized option: " + quoted_name(character)};
        }
        names.push_back({std::string(character), row});
        pos += len;
        // The rest of the word is the value: "-qZab" yields the names q and Z with "ab" attached.
        // An option that takes a value therefore always ends its run.
        if (options[*row].takes_value && pos < word.size()) {
          attached = std::string(word.substr(pos));
          break;
        }
      }
    }
    for (std::size_t n = 0; n < names.size(); ++n) {
      const OptionSpec& spec = options[*names[n].row];
      bool last = n + 1 == names.size();
      std::vector<std::string>& slot = found->row_values(*names[n].row);
      if (!spec.takes_value) {
        if (last && attached) {
          return UsageError{"Option " + quoted_name(names[n].text) +
                            " does not take an argument"};
        }
        slot.emplace_back();
      } else if (last && attached) {
        slot.push_back(std::move(*attached));
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, even "--list" or "--"; advancing i keeps
        // it from being scanned again.
        slot.push_back(args[++i]);
      } else {
        return UsageError{"Argument to option " + quoted_name(names[n].text) +
                          " missing"};
      }
    }
  }
  for (std::size_t row = 0; row < options.size(); ++row) {
    if (found->row_values(row).size() > 1 && !options[row].repeatable) {
      return UsageError{"Option " + quoted_name(display_name(options[row])) +
                        " given more than once"};
    }
  }
  return {};
}

}  // namespace runner
