/*
 * Starts the tool with its standard output on a pipe, reads the pipe to its end and then collects
 * the exit status. Expect builds on Run and prints the arguments and the captured output when the
 * status is not the wanted one.
 */
#include "tests/jnihost/sim_tool.h"

#include <windows.h>

#include <cstdio>

namespace jnihost {

int SimTool::Run(const std::vector<std::string>& args, std::string* output) const {
  std::wstring command = L"\"" + path_ + L"\"";
  for (const std::string& arg : args) {
    command += L" \"";
    // Going through unsigned char keeps a byte such as 0xE9 as U+00E9 instead of sign-extending it
    // to 0xFFE9.
    for (char c : arg) command += static_cast<wchar_t>(static_cast<unsigned char>(c));
    command += L"\"";
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
  ::CloseHandle(writeEnd);
  if (!started) {
    ::CloseHandle(readEnd);
    return -1;
  }
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  // Reading comes before waiting, because a child that fills the pipe blocks until someone reads.
  // The loop ends when no write end is open, so the parent must have closed its own by now.
  while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  ::CloseHandle(readEnd);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  if (output != nullptr) *output = text;
  return static_cast<int>(code);
}

bool SimTool::Expect(int expected, const std::vector<std::string>& args,
                     std::string* output) const {
  std::string text;
  const int code = Run(args, &text);
  if (output != nullptr) *output = text;
  if (code == expected) return true;
  std::string line;
  for (const std::string& arg : args) line += " " + arg;
  std::fprintf(stderr, "jnihost: FAILED: tarvex-sim%s exited with %d, not %d:\n%s\n", line.c_str(),
               code, expected, text.c_str());
  return false;
}

}  // namespace jnihost
