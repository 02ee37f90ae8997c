// The rules the Windows build of the tool follows, kept apart from the calls
// that apply them so they can be checked on every system: which ids Windows
// cannot hold as folder names, which perch an id collides with on a file
// system that ignores case, the access list of what the tool creates, whose
// folders it accepts, and which reparse points count as links.
#ifndef VESK_WINDOWS_RULES_H_
#define VESK_WINDOWS_RULES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::winrules {

// Why a valid id cannot name a folder on Windows ("" when it can): the part
// before the first '.' is a DOS device name (CON, NUL, COM1, ... in any case)
// or the id ends in '.', which Win32 paths drop.
std::string_view unusable_id_reason(std::string_view id);

// The existing entry among `names` that `id` would share a folder with on a
// file system that ignores case: a name equal to `id` but for ASCII case.
// Nothing when `id` itself is there or no such name is.
std::optional<std::string> case_twin(const std::vector<std::string>& names,
                                     std::string_view id);

// The security descriptor, as SDDL text, of everything the tool creates:
// owned by the user (also when the token's default owner is the
// Administrators group), a protected access list that gives the user full
// control and nobody else anything.
std::string private_descriptor(std::string_view user_sid);

// Whether a folder owned by `owner` counts as the user's: the user, the
// token's default owner, or the Administrators group or SYSTEM, which can
// take ownership of anything anyway (a home made from an elevated prompt is
// owned by the Administrators group).
bool owner_accepted(std::string_view owner, std::string_view user,
                    std::string_view token_owner);

// What an entry that is a reparse point is taken for, by its reparse tag.
enum class ReparseRole {
  // A name surrogate (symbolic link, junction, mount point, a link of the
  // Linux subsystem), or a tag that could not be read: it names another
  // entry and is refused as a link.
  Link,
  // A socket, fifo or device of the Linux subsystem, or an app execution
  // alias: neither a file nor a folder.
  Special,
  // Anything else (the placeholders of sync clients, compressed and
  // deduplicated files, ...): the file or folder itself, whose data a file
  // system filter serves.
  Data
};

ReparseRole reparse_role(std::uint32_t tag);

}  // namespace vesk::winrules

#endif  // VESK_WINDOWS_RULES_H_
