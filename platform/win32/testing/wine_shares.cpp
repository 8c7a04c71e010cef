#include "platform/win32/testing/wine_shares.h"

#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/testing/wine.h"
#include "platform/win32/windows_api.h"

namespace tarvex::win32 {

namespace {

// Wine's own exports for its path mapping; the results are the process heap's.
using UnixNameFunction = char*(__cdecl*)(const wchar_t*);
using DosNameFunction = wchar_t*(__cdecl*)(const char*);

std::wstring Environment(const wchar_t* name) {
  wchar_t value[4096];
  const DWORD length = ::GetEnvironmentVariableW(name, value, 4096);
  return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

template <typename Function>
Function WineExport(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), name)));
}

std::string UnixName(const std::wstring& dos) {
  auto function = WineExport<UnixNameFunction>("wine_get_unix_file_name");
  if (function == nullptr) return "";
  char* unix = function(dos.c_str());
  if (unix == nullptr) return "";
  std::string name(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return name;
}

std::wstring DosName(const std::string& unix) {
  auto function = WineExport<DosNameFunction>("wine_get_dos_file_name");
  if (function == nullptr) return L"";
  wchar_t* dos = function(unix.c_str());
  if (dos == nullptr) return L"";
  std::wstring name(dos);
  ::HeapFree(::GetProcessHeap(), 0, dos);
  return name;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

bool Quotable(const std::string& text) {
  return !text.empty() && text.find_first_of("'\n") == std::string::npos;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool WriteWhole(const std::wstring& path, const std::string& text) {
  ScopedKernelHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  DWORD written = 0;
  return ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// Wine runs a Linux program that a Windows one starts, but the handle it gives back does not
// wait for it: the script says it is done by a file of its own.
std::string RunScript(const std::string& prefix, const std::string& body) {
  const std::wstring script = DosName(prefix + "/tarvex-shares.sh");
  const std::wstring done = DosName(prefix + "/tarvex-shares.done");
  const std::wstring shell = DosName("/bin/sh");
  if (script.empty() || done.empty() || shell.empty()) {
    return "Wine names no DOS path for the prefix";
  }
  ::DeleteFileW(done.c_str());
  const std::string finish = "echo done >" + Quoted(prefix + "/tarvex-shares.done") + "\n";
  if (!WriteWhole(script, "set -e\n" + body + finish)) {
    return "cannot write " + Narrow(script);
  }
  // The arguments reach the Linux program as they are: the script by its Linux name.
  std::wstring command = L"\"" + shell + L"\" \"";
  for (char c : prefix + "/tarvex-shares.sh") command += static_cast<wchar_t>(c);
  command += L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(shell.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return "cannot start /bin/sh (error " + std::to_string(::GetLastError()) + ")";
  }
  const ScopedKernelHandle thread(process.hThread);
  const ScopedKernelHandle child(process.hProcess);
  for (int waited = 0; waited < 30000; waited += 10) {
    if (::GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES) return "";
    ::Sleep(10);
  }
  return "the links in " + prefix + "/dosdevices were not made within 30 s";
}

// The letters a test may use for the local computer's drives: not C: (Wine's system drive)
// and not Z: (the host's root, where the build tree is).
constexpr wchar_t kFirstDrive = L'd';
constexpr wchar_t kLastDrive = L'y';

// C: stays Wine's own; what the local computer keeps at the top of its C$ (exchsrvr, say) is
// linked into it instead, where the name is free, and those links go at the next mapping.
constexpr const char* kDriveCLinks =
    "if [ -f ../tarvex-shares.c-links ]; then\n"
    "  while IFS= read -r made; do if [ -L \"c:/$made\" ]; then rm -f \"c:/$made\"; fi; done "
    "<../tarvex-shares.c-links\n"
    "fi\n"
    ": >../tarvex-shares.c-links\n"
    "if [ -n \"$1\" ] && [ -d \"$1\" ]; then\n"
    "  for entry in \"$1\"/*; do\n"
    "    [ -e \"$entry\" ] || continue\n"
    "    name=${entry##*/}\n"
    "    if ls -A c: | grep -qixF -- \"$name\"; then continue; fi\n"
    "    ln -s \"$entry\" \"c:/$name\"\n"
    "    printf '%s\\n' \"$name\" >>../tarvex-shares.c-links\n"
    "  done\n"
    "fi\n";

std::string Links(const std::string& prefix, const std::string& root, const std::string& computer) {
  std::string body = "cd " + Quoted(prefix + "/dosdevices") + "\n";
  const std::string driveC = root.empty() ? std::string("''")
                                          : Quoted(root + "/" + computer + "/C$");
  body += "set -- " + driveC + "\n";
  body += kDriveCLinks;
  if (root.empty()) return body + "rm -f unc [d-y]:\n";
  body += "ln -sfn " + Quoted(root) + " unc\n";
  for (wchar_t letter = kFirstDrive; letter <= kLastDrive; ++letter) {
    const char lower = static_cast<char>(letter);
    const char upper = static_cast<char>(letter - L'a' + L'A');
    body += "ln -sfn " + Quoted(root + "/" + computer + "/" + upper + "$") + " " + lower + ":\n";
  }
  return body;
}

// The spelling of the computer's directory under the root, as Windows matches it.
std::string ComputerDirectory(const std::wstring& root, const std::wstring& computer) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((root + L"\\" + computer).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return Narrow(computer);
  ::FindClose(search);
  return Narrow(found.cFileName);
}

// Held until the process ends: the mapping is this process's until then.
HANDLE mappingLock = nullptr;

bool LockMapping(const std::string& prefix) {
  if (mappingLock != nullptr) return true;
  const std::wstring path = DosName(prefix + "/tarvex-shares.lock");
  if (path.empty()) return false;
  HANDLE lock = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED at = {};
  if (!::LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    ::CloseHandle(lock);
    return false;
  }
  mappingLock = lock;
  return true;
}

// Whoever comes next finds the prefix as Wine made it, not pointing at a removed root.
void UnmapAtExit() {
  const std::string prefix = Narrow(Environment(L"WINEPREFIX"));
  (void)RunScript(prefix, Links(prefix, "", ""));
}

}  // namespace

std::string MapSimulatedSharesUnderWine() {
  if (!RunningUnderWine()) {
    return "reaches simulated servers through shares and drives that only Wine's prefix maps";
  }
  const std::string prefix = Narrow(Environment(L"WINEPREFIX"));
  const std::wstring rootDos = Environment(L"TARVEX_NETWORK_ROOT");
  if (!Quotable(prefix)) return "no usable WINEPREFIX";
  const std::string root = rootDos.empty() ? std::string() : UnixName(rootDos);
  if (!rootDos.empty() && !Quotable(root)) return "TARVEX_NETWORK_ROOT has no usable Linux path";
  const std::string computer = ComputerDirectory(rootDos, Environment(L"COMPUTERNAME"));
  if (!root.empty() && (!Quotable(computer) || computer.find('/') != std::string::npos)) {
    return "no usable COMPUTERNAME";
  }
  const bool first = mappingLock == nullptr;
  if (!LockMapping(prefix)) return "cannot lock " + prefix + "/tarvex-shares.lock";
  if (first) std::atexit(UnmapAtExit);
  return RunScript(prefix, Links(prefix, root, computer));
}

}  // namespace tarvex::win32
