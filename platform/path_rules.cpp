#include "platform/path_rules.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/unicode_text.h"

namespace tarvex {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxPathUnits = 32767;  // the longest path Windows accepts, in UTF-16 units
constexpr size_t kMaxNameBytes = 255;  // the longest single name, as the host file systems take it

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string_view> SplitComponents(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsSeparator(text[i])) {
      if (i > start) parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Windows refuses these characters in any name.
bool HasInvalidNameCharacter(std::string_view name) {
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') {
      return true;
    }
  }
  return false;
}

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

std::u16string Fold(std::string_view name) {
  std::u16string wide = Utf8ToUtf16(name);
  for (char16_t& c : wide) c = FoldUnit(c);
  return wide;
}

// Narrow paths here are UTF-8 on every host (on Windows a std::string path would be taken
// in the ANSI code page).
fs::path Utf8Path(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8Text(const std::u8string& text) { return std::string(text.begin(), text.end()); }

bool IsDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The name of the entry of `directory` that stands for `name`: the exact name when it
// exists, else an entry equal to it without regard to case (the smallest, so the choice is
// stable), else none.
std::optional<std::string> MatchEntry(const fs::path& directory, std::string_view name) {
  std::error_code ec;
#if !defined(_WIN32)
  if (fs::exists(fs::symlink_status(directory / Utf8Path(name), ec))) return std::string(name);
#endif
  // (Windows' file systems find any spelling of a name themselves: the entry's own spelling
  // is looked up, so that a path comes out as it does on POSIX.)
  const std::u16string wanted = Fold(name);
  std::optional<std::string> best;
  fs::directory_iterator it(directory, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string candidate = Utf8Text(it->path().filename().u8string());
    if (candidate == name) return candidate;
    if (Fold(candidate) == wanted && (!best || candidate < *best)) best = std::move(candidate);
  }
  return best;
}

// Appends the rest of a path below `base`: `.` and `..` are resolved by their text first,
// never above `base`; then each name matches an existing entry without regard to case,
// keeping the name as given from the first one that doesn't exist on.
std::string AppendRest(fs::path base, const std::vector<std::string_view>& rest) {
  std::vector<std::string_view> names;
  for (std::string_view part : rest) {
    if (part == ".") continue;
    if (part == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(part);
  }
  bool matching = IsDirectory(base);
  for (std::string_view name : names) {
    std::string chosen(name);
    if (matching) {
      if (std::optional<std::string> match = MatchEntry(base, name)) {
        chosen = *match;
      } else {
        matching = false;
      }
    }
    base /= Utf8Path(chosen);
    if (matching && !IsDirectory(base)) matching = false;
  }
  return Utf8Text(base.generic_u8string());
}

Win32Error CheckNames(const std::vector<std::string_view>& parts) {
  for (std::string_view part : parts) {
    if (part.size() > kMaxNameBytes) return win32::kFilenameExcedRange;
    if (HasInvalidNameCharacter(part)) return win32::kInvalidName;
  }
  return win32::kSuccess;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

Win32Error ResolveUnc(std::string_view afterPrefix, const PathEnvironment& environment,
                      std::string* hostPath) {
  std::vector<std::string_view> parts = SplitComponents(afterPrefix);
  // A doubled separator inside the server or share part leaves an empty name.
  size_t firstSep = afterPrefix.find_first_of("\\/");
  if (afterPrefix.empty() || firstSep == 0) return win32::kBadNetPath;
  if (firstSep != std::string_view::npos && firstSep + 1 < afterPrefix.size() &&
      IsSeparator(afterPrefix[firstSep + 1])) {
    return win32::kBadNetPath;
  }
  if (parts.size() < 2) return win32::kBadNetPath;
  for (std::string_view name : {parts[0], parts[1]}) {
    if (name.size() > kMaxNameBytes) return win32::kFilenameExcedRange;
    if (IsDotName(name) || HasInvalidNameCharacter(name)) return win32::kBadNetPath;
  }
  std::vector<std::string_view> rest(parts.begin() + 2, parts.end());
  if (Win32Error e = CheckNames(rest); e != win32::kSuccess) return e;
  if (environment.networkRoot.empty()) return win32::kBadNetPath;
  const fs::path root = Utf8Path(environment.networkRoot);
  if (!IsDirectory(root)) return win32::kBadNetPath;
  std::optional<std::string> server = MatchEntry(root, parts[0]);
  if (!server || !IsDirectory(root / Utf8Path(*server))) return win32::kBadNetPath;
  const fs::path serverPath = root / Utf8Path(*server);
  std::optional<std::string> share = MatchEntry(serverPath, parts[1]);
  if (!share || !IsDirectory(serverPath / Utf8Path(*share))) return win32::kBadNetName;
  *hostPath = AppendRest(serverPath / Utf8Path(*share), rest);
  return win32::kSuccess;
}

// `letter` is the drive, `rest` what follows `X:` (or the whole path for `\rest`). A
// drive-relative `X:name` is taken from the drive's root: the stand-in keeps no current
// directory per drive.
Win32Error ResolveDrive(char letter, std::string_view rest, const PathEnvironment& environment,
                        std::string* hostPath) {
  std::vector<std::string_view> parts = SplitComponents(rest);
  if (Win32Error e = CheckNames(parts); e != win32::kSuccess) return e;
  if (environment.networkRoot.empty() || environment.computerName.empty()) {
    return win32::kPathNotFound;
  }
  if (environment.computerName.size() > kMaxNameBytes) return win32::kFilenameExcedRange;
  const fs::path root = Utf8Path(environment.networkRoot);
  std::string computer = environment.computerName;
  if (IsDirectory(root)) {
    if (std::optional<std::string> match = MatchEntry(root, computer)) computer = *match;
  }
  std::string drive;
  drive += static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 0x20 : letter);
  drive += '$';
  const fs::path computerPath = root / Utf8Path(computer);
  if (IsDirectory(computerPath)) {
    if (std::optional<std::string> match = MatchEntry(computerPath, drive)) drive = *match;
  }
  *hostPath = AppendRest(computerPath / Utf8Path(drive), parts);
  return win32::kSuccess;
}

size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

}  // namespace

PathEnvironment PathEnvironment::FromProcess() {
  PathEnvironment environment;
  if (const char* root = std::getenv("TARVEX_NETWORK_ROOT")) environment.networkRoot = root;
  const char* computer = std::getenv("COMPUTERNAME");
  environment.computerName = (computer != nullptr && *computer != '\0') ? computer : HostName();
  return environment;
}

Win32Error ResolveWindowsPath(std::string_view path, const PathEnvironment& environment,
                              std::string* hostPath) {
  if (Utf16Length(path) > kMaxPathUnits) return win32::kFilenameExcedRange;
  if (path.empty()) return win32::kPathNotFound;

  // The long-path prefix `\\?\` names the same paths without Windows' own length limit.
  std::string_view p = path;
  if (p.size() >= 4 && IsSeparator(p[0]) && IsSeparator(p[1]) && p[2] == '?' && IsSeparator(p[3])) {
    p.remove_prefix(4);
    if (p.size() >= 4 && (p[0] == 'U' || p[0] == 'u') && (p[1] == 'N' || p[1] == 'n') &&
        (p[2] == 'C' || p[2] == 'c') && IsSeparator(p[3])) {
      return ResolveUnc(p.substr(4), environment, hostPath);
    }
    if (p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == ':') {
      return ResolveDrive(p[0], p.substr(2), environment, hostPath);
    }
    return win32::kInvalidName;
  }

  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
    return ResolveUnc(p.substr(2), environment, hostPath);
  }
  if (p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == ':') {
    return ResolveDrive(p[0], p.substr(2), environment, hostPath);
  }
  if (p[0] == '/') {
    for (std::string_view part : SplitComponents(p)) {
      if (part.size() > kMaxNameBytes) return win32::kFilenameExcedRange;
    }
    // `\` separates here as in every other path: a registry directory such as /opt/exch
    // gets "\bin\<name>" appended.
    std::string posix(p);
    for (char& c : posix) {
      if (c == '\\') c = '/';
    }
    *hostPath = std::move(posix);
    return win32::kSuccess;
  }
  if (p[0] == '\\') return ResolveDrive('C', p, environment, hostPath);

  std::vector<std::string_view> parts = SplitComponents(p);
  if (Win32Error e = CheckNames(parts); e != win32::kSuccess) return e;
  std::string relative(p);
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  *hostPath = std::move(relative);
  return win32::kSuccess;
}

}  // namespace tarvex
