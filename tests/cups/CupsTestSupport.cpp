#include "tests/cups/CupsTestSupport.h"

#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/CupsSpooler.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cupstest {

std::u16string utf16(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

std::string utf8(LPCWSTR text) {
  return text == nullptr ? std::string() : QString::fromUtf16(text).toStdString();
}

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  std::size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

PrivateCups::PrivateCups(int tcpPort) {
  std::string command = quoted(PRIVATE_CUPS_SCRIPT) + " start --watch " + std::to_string(getpid());
  if (tcpPort > 0) command += " --port " + std::to_string(tcpPort);
  command += " " + quoted(TEST_QUEUES);
  const CommandResult started = run(command);
  std::istringstream lines(started.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("CUPS_SERVER=")) server_ = line.substr(12);
    if (line.starts_with("CUPSD_PID=")) pid_ = std::atoi(line.c_str() + 10);
  }
  if (started.status != 0 || server_.empty()) pid_ = 0;
}

PrivateCups::~PrivateCups() {
  if (pid_ > 0) run(quoted(PRIVATE_CUPS_SCRIPT) + " stop " + std::to_string(pid_));
}

void PrivateCups::use() const {
  setenv("CUPS_SERVER", server_.c_str(), 1);
  winspool::installSystemSpooler();
}

CommandResult PrivateCups::tool(const std::string& arguments) const {
  return run("LC_ALL=C.UTF-8 CUPS_SERVER=" + quoted(server_) + " " + arguments + " 2>/dev/null");
}

std::vector<std::string> PrivateCups::queues() const {
  std::vector<std::string> names;
  std::istringstream lines(tool("lpstat -p").output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("printer ")) continue;
    names.push_back(line.substr(8, line.find(' ', 8) - 8));
  }
  return names;
}

std::map<std::string, std::string> PrivateCups::attributes(const std::string& name) const {
  std::map<std::string, std::string> values;
  http_t* http = httpConnect2(server_.c_str(), ippPort(), nullptr, AF_UNSPEC,
                              HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
  if (http == nullptr) return values;
  if (cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr)) {
    for (int i = 0; i < dest->num_options; ++i)
      values[dest->options[i].name] = dest->options[i].value;
    cupsFreeDests(1, dest);
  }
  httpClose(http);
  return values;
}

int PrivateCups::jobCount(const std::string& name) const {
  const std::string listed = tool("lpstat -o " + quoted(name)).output;
  return static_cast<int>(std::count(listed.begin(), listed.end(), '\n'));
}

std::vector<std::string> PrivateCups::accessLog() const {
  const std::string folder = server_.substr(0, server_.rfind('/'));
  std::ifstream log(folder + "/log/access_log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

Enumeration enumerate(DWORD flags, const std::optional<std::u16string>& name, DWORD level) {
  Enumeration e;
  std::u16string nameCopy = name.value_or(u"");
  LPWSTR nameArgument = name ? nameCopy.data() : nullptr;
  e.result = EnumPrintersW(flags, nameArgument, level, nullptr, 0, &e.needed, &e.returned);
  e.error = GetLastError();
  if (e.needed == 0) return e;
  e.buffer.resize(e.needed);
  e.result = EnumPrintersW(flags, nameArgument, level, e.buffer.data(), e.needed, &e.needed,
                           &e.returned);
  e.error = GetLastError();
  return e;
}

Printer::Printer(const std::string& name, std::optional<ACCESS_MASK> access) {
  std::u16string wide = utf16(name);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access.value_or(0)};
  result_ = OpenPrinterW(wide.data(), &handle_, access ? &defaults : nullptr);
  error_ = GetLastError();
}

Printer::~Printer() {
  if (handle_ != nullptr) ClosePrinter(handle_);
}

std::vector<BYTE> Printer::query(DWORD level, DWORD& error) const {
  DWORD needed = 0;
  GetPrinterW(handle_, level, nullptr, 0, &needed);
  error = GetLastError();
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(handle_, level, buffer.data(), needed, &needed)) {
    error = GetLastError();
    return {};
  }
  error = ERROR_SUCCESS;
  return buffer;
}

std::vector<std::string> namesOf(const Enumeration& found, DWORD level) {
  std::vector<std::string> names;
  switch (level) {
    case 1:
      for (const auto& r : found.records<PRINTER_INFO_1W>()) names.push_back(utf8(r.pName));
      break;
    case 2:
      for (const auto& r : found.records<PRINTER_INFO_2W>()) names.push_back(utf8(r.pPrinterName));
      break;
    case 4:
      for (const auto& r : found.records<PRINTER_INFO_4W>()) names.push_back(utf8(r.pPrinterName));
      break;
    case 5:
      for (const auto& r : found.records<PRINTER_INFO_5W>()) names.push_back(utf8(r.pPrinterName));
      break;
    default:
      ADD_FAILURE() << "no names at level " << level;
  }
  return names;
}

}  // namespace cupstest
