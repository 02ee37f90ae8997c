// Every entry below the home is opened with NtCreateFile relative to the
// handle of its parent directory and with FILE_OPEN_REPARSE_POINT, so a
// symbolic link or junction is opened as itself and then refused; nothing
// below the home is ever looked up by a path that could lead elsewhere. A
// reparse point that is no link (a sync client's placeholder) is the file or
// folder it stands for, opened again through its filter.
// Renames go by handle too, relative to the target directory's handle.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <vector>

#include "vesk/fs.h"
#include "vesk/system.h"
#include "vesk/windows_io.h"
#include "vesk/windows_rules.h"

// After windows.h (through windows_io.h), which these need.
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

namespace vesk::fs {
namespace {

using win::handle_of;
using win::OpenSpec;

// Listing, making entries (and so flushing the directory, which wine and
// Windows allow only with a right to change it), reading its access list.
constexpr ACCESS_MASK kDirAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE |
                                   FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                   READ_CONTROL;

// The listener's lock sits on one byte far past the end of the lock file:
// Windows locks are mandatory for the bytes they cover, and the token at the
// start must stay readable.
constexpr DWORD kLockOffsetHigh = 0x40000000U;
// A prober holds the byte (shared) for a moment; a listener retries for
// about this long before it concludes that another listener holds it.
constexpr int kLockAttempts = 25;
constexpr DWORD kLockRetryMillis = 2;

constexpr std::uint64_t kTicksPerSecond = 10000000U;
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ULL;

OsResult wrap(HANDLE handle, UniqueFd* out) {
  const int fd = win::adopt(handle);
  if (fd < 0) return OsResult::failure(EMFILE);
  out->reset(fd);
  return OsResult::success();
}

// Attributes and reparse tag of an open entry.
OsResult attributes_of(HANDLE handle, DWORD* attributes, DWORD* tag) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info,
                                     sizeof info)) {
    *attributes = info.FileAttributes;
    *tag = info.ReparseTag;
    return OsResult::success();
  }
  BY_HANDLE_FILE_INFORMATION basic{};
  if (!::GetFileInformationByHandle(handle, &basic)) {
    return OsResult::failure(win::last_errno());
  }
  *attributes = basic.dwFileAttributes;
  *tag = 0;  // Unknown: any reparse point then counts as a link.
  return OsResult::success();
}

Kind kind_of(DWORD attributes, DWORD tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    switch (winrules::reparse_role(tag)) {
      case winrules::ReparseRole::Link:
        return Kind::Link;
      case winrules::ReparseRole::Special:
        return Kind::Other;
      case winrules::ReparseRole::Data:
        break;  // The file or folder itself.
    }
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Directory
                                                      : Kind::Regular;
}

// The kind of an open entry; *filtered tells whether a file system filter
// serves its data (see reopen_filtered).
OsResult kind_of_handle(HANDLE handle, Kind* kind, bool* filtered = nullptr) {
  DWORD attributes = 0;
  DWORD tag = 0;
  if (OsResult err = attributes_of(handle, &attributes, &tag); !err.ok()) {
    return err;
  }
  *kind = kind_of(attributes, tag);
  if (filtered != nullptr) {
    *filtered = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                (*kind == Kind::Directory || *kind == Kind::Regular);
  }
  return OsResult::success();
}

// Whether two handles are open on one file.
bool same_file(HANDLE a, HANDLE b) {
  FILE_ID_INFO ids[2]{};
  if (::GetFileInformationByHandleEx(a, FileIdInfo, &ids[0], sizeof ids[0]) &&
      ::GetFileInformationByHandleEx(b, FileIdInfo, &ids[1], sizeof ids[1])) {
    return ids[0].VolumeSerialNumber == ids[1].VolumeSerialNumber &&
           std::equal(std::begin(ids[0].FileId.Identifier),
                      std::end(ids[0].FileId.Identifier),
                      std::begin(ids[1].FileId.Identifier));
  }
  BY_HANDLE_FILE_INFORMATION infos[2]{};
  return ::GetFileInformationByHandle(a, &infos[0]) &&
         ::GetFileInformationByHandle(b, &infos[1]) &&
         infos[0].dwVolumeSerialNumber == infos[1].dwVolumeSerialNumber &&
         infos[0].nFileIndexHigh == infos[1].nFileIndexHigh &&
         infos[0].nFileIndexLow == infos[1].nFileIndexLow;
}

// An entry whose data a file system filter serves (a sync client's
// placeholder, a compressed or deduplicated file), opened as the reparse
// point itself, shows no data or a listing of its own: it is opened again
// through the filter, which then fetches or decodes it. The second open
// follows a link, so it must meet the very same entry; one swapped for a
// link in between is refused as a link. Where no filter serves the tag,
// the entry is `not_usable`, as any entry that is no file or folder.
OsResult reopen_filtered(HANDLE dir, const std::string& name, OpenSpec spec,
                         int not_usable, HANDLE* handle) {
  spec.disposition = FILE_OPEN;
  spec.through_filter = true;
  HANDLE again = nullptr;
  OsResult err = win::open_relative(dir, name, spec, &again);
  if (err.ok() && !same_file(*handle, again)) {
    ::CloseHandle(again);
    err = OsResult::failure(ELOOP);
  } else if (err.code() == ELOOP) {
    err = OsResult::failure(not_usable);  // The tag's filter is not there.
  }
  if (!err.ok()) return err;
  ::CloseHandle(*handle);
  *handle = again;
  return OsResult::success();
}

// Keeps `handle`, just opened on `name` in `dir` with `spec`, in *out when
// the entry is of kind `want`: a link is refused with ELOOP, any other kind
// with `wrong_kind`, and an entry whose data a filter serves is opened again
// through it. Closes the handle when it is not kept.
OsResult keep_if(Kind want, int wrong_kind, HANDLE dir, const std::string& name,
                 const OpenSpec& spec, HANDLE handle, UniqueFd* out) {
  Kind kind = Kind::Other;
  bool filtered = false;
  OsResult err = kind_of_handle(handle, &kind, &filtered);
  if (err.ok() && kind != want) {
    err = OsResult::failure(kind == Kind::Link ? ELOOP : wrong_kind);
  }
  if (err.ok() && filtered) {
    err = reopen_filtered(dir, name, spec, wrong_kind, &handle);
  }
  if (!err.ok()) {
    ::CloseHandle(handle);
    return err;
  }
  return wrap(handle, out);
}

// Opens an entry only to look at it.
OsResult open_entry(int dir, const std::string& name, HANDLE* out) {
  return win::open_relative(handle_of(dir), name, OpenSpec{0, FILE_OPEN, 0},
                            out);
}

// NT information classes and rename flags that MinGW's headers lack.
constexpr int kFileRenameInformation = 10;
constexpr int kFileRenameInformationEx = 65;
constexpr ULONG kRenameReplaceIfExists = 0x1;
constexpr ULONG kRenamePosixSemantics = 0x2;

constexpr LONG kStatusNotImplemented = static_cast<LONG>(0xC0000002);
constexpr LONG kStatusInvalidInfoClass = static_cast<LONG>(0xC0000003);
constexpr LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);
constexpr LONG kStatusNotSupported = static_cast<LONG>(0xC00000BB);
constexpr LONG kStatusAccessDenied = static_cast<LONG>(0xC0000022);

// A scanner, an indexer or a sync client may hold a file without sharing
// delete for a moment: opens for a rename or a removal wait that out, for a
// bounded time.
constexpr int kSharingAttempts = 10;
constexpr DWORD kSharingRetryMillis = 50;

// FILE_RENAME_INFORMATION; for the classic class the first byte is the
// replace flag.
struct RenameRequest {
  ULONG flags;
  HANDLE root;
  ULONG length;
  WCHAR name[1];
};

// Gives the open file `file` the name `name` in the directory `to_dir`.
LONG set_name(HANDLE file, HANDLE to_dir, const std::wstring& name,
              int info_class, ULONG flags) {
  std::vector<std::uint64_t> buffer(
      (sizeof(RenameRequest) + name.size() * sizeof(wchar_t)) /
          sizeof(std::uint64_t) +
      1);
  auto* request = reinterpret_cast<RenameRequest*>(buffer.data());
  request->flags = flags;
  request->root = to_dir;
  request->length = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), request->name);
  IO_STATUS_BLOCK io{};
  return ::NtSetInformationFile(
      file, &io, request,
      static_cast<ULONG>(buffer.size() * sizeof(std::uint64_t)),
      static_cast<FILE_INFORMATION_CLASS>(info_class));
}

bool is_plain(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:") == std::string::npos;
}

// Opens `name` in `dir` for renaming or deleting it, waiting out a short
// sharing violation.
OsResult open_for_delete(int dir, const std::string& name, ULONG options,
                         HANDLE* out) {
  OsResult err = OsResult::success();
  for (int attempt = 0; attempt < kSharingAttempts; ++attempt) {
    if (attempt > 0) ::Sleep(kSharingRetryMillis);
    err = win::open_relative(handle_of(dir), name,
                             OpenSpec{DELETE, FILE_OPEN, options}, out);
    if (err.code() != EBUSY) break;
  }
  return err;
}

OsResult move(int from_dir, const std::string& from, int to_dir,
              const std::string& to, bool replace) {
  if (!is_plain(to)) return OsResult::failure(EINVAL);
  HANDLE file = nullptr;
  if (OsResult err = open_for_delete(from_dir, from, 0, &file); !err.ok()) {
    return err;
  }
  // By handle, relative to the target directory's handle: no path is ever
  // rebuilt, and a link is moved as itself.
  const std::wstring name = win::widen(to);
  const HANDLE root = handle_of(to_dir);
  LONG status = 0;
  if (replace) {
    // POSIX semantics replace a target that others hold open (a listener
    // reading `stop`, a scanner); NTFS has them since Windows 10 1709.
    status = set_name(file, root, name, kFileRenameInformationEx,
                      kRenameReplaceIfExists | kRenamePosixSemantics);
    if (status == kStatusNotImplemented || status == kStatusInvalidInfoClass ||
        status == kStatusInvalidParameter || status == kStatusNotSupported) {
      status = set_name(file, root, name, kFileRenameInformation,
                        kRenameReplaceIfExists);
    }
    if (status == kStatusAccessDenied) {
      // Classic semantics refuse to replace an open file: the old one moves
      // out of sight (as a removal does), then its name is taken.
      const OsResult err = fs::remove_at(to_dir, to);
      if (err.ok() || err.code() == ENOENT) {
        status = set_name(file, root, name, kFileRenameInformation, 0);
      }
    }
  } else {
    status = set_name(file, root, name, kFileRenameInformation, 0);
  }
  ::CloseHandle(file);
  return status >= 0 ? OsResult::success()
                     : OsResult::failure(win::errno_from_status(status));
}

OsResult lock_byte(HANDLE handle, DWORD flags) {
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(handle, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &where)) {
    return OsResult::success();
  }
  const DWORD code = ::GetLastError();
  return OsResult::failure(code == ERROR_LOCK_VIOLATION ||
                                   code == ERROR_IO_PENDING
                               ? EAGAIN
                               : win::errno_from_win32(code));
}

// The current user's SID as text, and the token's default owner (the
// Administrators group for an elevated administrator).
struct Identity {
  std::wstring user;
  std::wstring owner;
};

std::wstring sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

const Identity& identity() {
  static const Identity me = [] {
    Identity found;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      return found;
    }
    alignas(TOKEN_USER) unsigned char buffer[256];
    DWORD size = 0;
    if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
      found.user = sid_text(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    }
    if (::GetTokenInformation(token, TokenOwner, buffer, sizeof buffer,
                              &size)) {
      found.owner = sid_text(reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner);
    }
    ::CloseHandle(token);
    return found;
  }();
  return me;
}

// Who may change a directory without being the user: the system itself and
// the administrators, as on every profile folder.
bool trusted(const std::wstring& sid) {
  const Identity& me = identity();
  return sid == me.user || sid == me.owner || sid == L"S-1-5-18" ||
         sid == L"S-1-5-32-544" || sid == L"S-1-3-0";
}

std::string narrow_sid(const std::wstring& sid) {
  return win::narrow(sid);
}

}  // namespace

OsResult open_dir(const std::string& path, UniqueFd* out) {
  const std::wstring wide = win::widen(path);
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = ::CreateFileW(wide.c_str(), kDirAccess | FILE_READ_ATTRIBUTES,
                                share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE &&
      ::GetLastError() == ERROR_ACCESS_DENIED) {
    // A home we may only read still serves the commands that only look.
    handle = ::CreateFileW(wide.c_str(),
                           FILE_LIST_DIRECTORY | FILE_TRAVERSE | READ_CONTROL |
                               FILE_READ_ATTRIBUTES,
                           share, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    return OsResult::failure(win::last_errno());
  }
  Kind kind = Kind::Other;
  if (OsResult err = kind_of_handle(handle, &kind); !err.ok()) {
    ::CloseHandle(handle);
    return err;
  }
  if (kind != Kind::Directory) {
    ::CloseHandle(handle);
    return OsResult::failure(ENOTDIR);
  }
  return wrap(handle, out);
}

namespace {

OsResult make_directories(std::wstring wide,
                          std::vector<std::string>* made_in) {
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  while (wide.size() > 1 && wide.back() == L'\\')
    wide.pop_back();
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES),
                               win::private_security(), FALSE};
  const std::size_t cut = wide.find_last_of(L'\\');
  // The folder the new one was made in; a drive root keeps its separator
  // ("C:\"), since "C:" alone names the drive's current folder.
  const auto made = [&] {
    if (cut == std::wstring::npos) {
      made_in->emplace_back(".");
    } else {
      const bool drive_root = cut == 2 && wide[1] == L':';
      made_in->push_back(
          win::narrow(wide.substr(0, cut + (drive_root ? 1 : 0))));
    }
    return OsResult::success();
  };
  if (::CreateDirectoryW(wide.c_str(), &security)) return made();
  DWORD code = ::GetLastError();
  if (code == ERROR_PATH_NOT_FOUND) {
    if (cut == std::wstring::npos || cut == 0) {
      return OsResult::failure(ENOENT);
    }
    if (OsResult err = make_directories(wide.substr(0, cut), made_in);
        !err.ok()) {
      return err;
    }
    if (::CreateDirectoryW(wide.c_str(), &security)) return made();
    code = ::GetLastError();
  }
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_ACCESS_DENIED) {
    // A drive root says access denied; what counts is that a folder is there.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return OsResult::success();
    }
    return OsResult::failure(code == ERROR_ALREADY_EXISTS ? EEXIST : EACCES);
  }
  return OsResult::failure(win::errno_from_win32(code));
}

}  // namespace

OsResult create_directories(const std::string& path,
                            std::vector<std::string>* made_in) {
  made_in->clear();
  return make_directories(win::widen(path), made_in);
}

OsResult open_dir_at(int dir, const std::string& name, UniqueFd* out) {
  const OpenSpec spec{kDirAccess, FILE_OPEN, FILE_DIRECTORY_FILE};
  HANDLE handle = nullptr;
  OsResult err = win::open_relative(handle_of(dir), name, spec, &handle);
  if (err.code() == ENOTDIR) {
    // A link to a file is no directory; say that it is a link.
    Kind kind = Kind::Other;
    if (kind_at(dir, name, &kind).ok() && kind == Kind::Link) {
      return OsResult::failure(ELOOP);
    }
  }
  if (!err.ok()) return err;
  return keep_if(Kind::Directory, ENOTDIR, handle_of(dir), name, spec, handle,
                 out);
}

OsResult make_dir_at(int dir, const std::string& name) {
  HANDLE handle = nullptr;
  const OsResult err = win::open_relative(
      handle_of(dir), name,
      OpenSpec{FILE_LIST_DIRECTORY, FILE_CREATE, FILE_DIRECTORY_FILE}, &handle);
  if (err.ok()) ::CloseHandle(handle);
  return err;
}

OsResult kind_at(int dir, const std::string& name, Kind* kind) {
  HANDLE handle = nullptr;
  if (OsResult err = open_entry(dir, name, &handle); !err.ok()) return err;
  const OsResult err = kind_of_handle(handle, kind);
  ::CloseHandle(handle);
  return err;
}

OsResult age_at(int dir, const std::string& name, std::int64_t* seconds) {
  HANDLE handle = nullptr;
  if (OsResult err = open_entry(dir, name, &handle); !err.ok()) return err;
  FILE_BASIC_INFO info{};
  const bool got = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &info,
                                                  sizeof info) != 0;
  const OsResult err =
      got ? OsResult::success() : OsResult::failure(win::last_errno());
  ::CloseHandle(handle);
  if (!err.ok()) return err;
  const auto changed = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.LastWriteTime.QuadPart) -
       kUnixEpochTicks) /
      kTicksPerSecond);
  *seconds = static_cast<std::int64_t>(sys::now_ns() / 1000000000U) - changed;
  return OsResult::success();
}

OsResult open_regular_at(int dir, const std::string& name, Access access,
                         UniqueFd* out) {
  OpenSpec spec{GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE};
  if (access != Access::Read) spec.access |= GENERIC_WRITE;
  if (access == Access::ReadWriteCreate) spec.disposition = FILE_OPEN_IF;
  HANDLE handle = nullptr;
  OsResult err = win::open_relative(handle_of(dir), name, spec, &handle);
  if (err.code() == EISDIR) return OsResult::failure(EINVAL);
  if (!err.ok()) return err;
  return keep_if(Kind::Regular, EINVAL, handle_of(dir), name, spec, handle,
                 out);
}

OsResult create_exclusive_at(int dir, const std::string& name, UniqueFd* out) {
  HANDLE handle = nullptr;
  const OsResult err = win::open_relative(
      handle_of(dir), name,
      OpenSpec{GENERIC_WRITE, FILE_CREATE, FILE_NON_DIRECTORY_FILE}, &handle);
  if (!err.ok()) return err;
  return wrap(handle, out);
}

OsResult sync(int fd) {
  // A directory that cannot be flushed (FAT, some network shares) is not
  // durable, whatever the rename did: the error goes to the caller.
  if (::FlushFileBuffers(handle_of(fd))) return OsResult::success();
  return OsResult::failure(win::last_errno());
}

OsResult list_names(int dir, std::vector<std::string>* names) {
  names->clear();
  // A handle of its own for each listing: wine keeps what a handle listed
  // once and shows it again even when asked to restart.
  const HANDLE listing =
      ::ReOpenFile(handle_of(dir), FILE_LIST_DIRECTORY,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   FILE_FLAG_BACKUP_SEMANTICS);
  if (listing == INVALID_HANDLE_VALUE) {
    return OsResult::failure(win::last_errno());
  }
  // 8-byte aligned, as the records inside are.
  std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
  FILE_INFO_BY_HANDLE_CLASS which = FileIdBothDirectoryRestartInfo;
  while (true) {
    if (!::GetFileInformationByHandleEx(
            listing, which, buffer.data(),
            static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)))) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_NO_MORE_FILES) break;
      ::CloseHandle(listing);
      return OsResult::failure(win::errno_from_win32(code));
    }
    which = FileIdBothDirectoryInfo;
    const auto* record = reinterpret_cast<const unsigned char*>(buffer.data());
    while (true) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
      const std::wstring_view name(info->FileName,
                                   info->FileNameLength / sizeof(wchar_t));
      if (!name.empty() && name[0] != L'.') {
        names->push_back(win::narrow(name));
      }
      if (info->NextEntryOffset == 0) break;
      record += info->NextEntryOffset;
    }
  }
  ::CloseHandle(listing);
  std::sort(names->begin(), names->end());
  return OsResult::success();
}

OsResult rename_noreplace(int from_dir, const std::string& from, int to_dir,
                          const std::string& to) {
  return move(from_dir, from, to_dir, to, false);
}

OsResult rename_replace(int from_dir, const std::string& from, int to_dir,
                        const std::string& to) {
  return move(from_dir, from, to_dir, to, true);
}

OsResult remove_at(int dir, const std::string& name) {
  HANDLE handle = nullptr;
  OsResult err = open_for_delete(dir, name, FILE_NON_DIRECTORY_FILE, &handle);
  if (!err.ok()) return err;
  // A file deleted while another process has it open keeps its name until
  // that process closes it (wine even lets it be opened and read again), so
  // it first moves out of sight: to a dot name, which no listing shows and
  // which no message can have. Should that fail, the file is still deleted;
  // only its name lingers.
  std::uint64_t unique = sys::random_u64();
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx",
                static_cast<unsigned long long>(unique));
  (void)set_name(handle, handle_of(dir),
                 win::widen(".removed." + name + suffix),
                 kFileRenameInformation, 0);
  FILE_DISPOSITION_INFO dispose{TRUE};
  if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &dispose,
                                    sizeof dispose)) {
    err = OsResult::failure(win::last_errno());
  }
  ::CloseHandle(handle);
  return err;
}

OsResult try_lock(int fd) {
  OsResult err = OsResult::success();
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    err = lock_byte(handle_of(fd), LOCKFILE_EXCLUSIVE_LOCK);
    if (err.code() != EAGAIN) return err;
    ::Sleep(kLockRetryMillis);
  }
  return err;
}

bool is_locked(int fd) {
  // A shared lock: probers never stand in each other's way, only in that of
  // a listener taking the byte, which retries.
  const HANDLE handle = handle_of(fd);
  if (!lock_byte(handle, 0).ok()) return true;
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  ::UnlockFileEx(handle, 0, 1, 0, &where);
  return false;
}

std::string read_prefix(int fd, std::size_t limit) {
  std::string text(limit, '\0');
  OVERLAPPED from_start{};
  DWORD got = 0;
  if (!::ReadFile(handle_of(fd), text.data(), static_cast<DWORD>(limit), &got,
                  &from_start)) {
    got = 0;
  }
  text.resize(got);
  return text;
}

OsResult read_whole(int fd, std::size_t limit, std::string* out) {
  out->clear();
  char buffer[65536];
  while (out->size() <= limit) {
    DWORD got = 0;
    if (!::ReadFile(handle_of(fd), buffer, sizeof buffer, &got, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      return OsResult::failure(win::errno_from_win32(code));
    }
    if (got == 0) break;
    out->append(buffer, got);
  }
  return OsResult::success();
}

OsResult replace_content(int fd, std::string_view text) {
  const HANDLE handle = handle_of(fd);
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(handle)) {
    return OsResult::failure(win::last_errno());
  }
  if (text.empty()) return OsResult::success();
  DWORD written = 0;
  if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()),
                   &written, nullptr)) {
    return OsResult::failure(win::last_errno());
  }
  return written == text.size() ? OsResult::success() : OsResult::failure(EIO);
}

Status check_own_dir(int dir) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (const DWORD code = ::GetSecurityInfo(
          handle_of(dir), SE_FILE_OBJECT,
          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
          nullptr, &dacl, nullptr, &descriptor);
      code != ERROR_SUCCESS) {
    return Status::failure("it cannot be inspected",
                           OsResult::failure(win::errno_from_win32(code)));
  }
  std::string reason;
  const std::wstring owner_sid = owner != nullptr ? sid_text(owner) : L"?";
  const Identity& me = identity();
  if (!winrules::owner_accepted(win::narrow(owner_sid), win::narrow(me.user),
                                win::narrow(me.owner))) {
    reason = "it belongs to " + narrow_sid(owner_sid) + ", not to you (" +
             narrow_sid(me.user) + ")";
  } else if (dacl == nullptr) {
    reason = "it is writable by others (it has no access list)";
  } else {
    // Rights that let someone add, remove or rename entries, or change who
    // may.
    constexpr ACCESS_MASK kChanging = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                      FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                      WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount && reason.empty(); ++i) {
      void* entry = nullptr;
      if (!::GetAce(dacl, i, &entry)) continue;
      const auto* header = static_cast<const ACE_HEADER*>(entry);
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE ||
          (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
        continue;
      }
      const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
      if ((allowed->Mask & kChanging) == 0) continue;
      const std::wstring sid = sid_text(const_cast<DWORD*>(&allowed->SidStart));
      if (!trusted(sid)) {
        reason =
            "it is writable by others (" + narrow_sid(sid) + " may change it)";
      }
    }
  }
  ::LocalFree(descriptor);
  return reason.empty() ? Status::success() : Status::failure(reason);
}

const bool kWindowsNames = true;

}  // namespace vesk::fs
