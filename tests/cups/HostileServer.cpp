/*
 * Builds IPP answers byte by byte and plays a printing server that sends them, or anything else a
 * test wants, over a Unix socket or loopback TCP. One background thread accepts a connection,
 * reads one request, records it and hands a Reply to the test's behaviour, then closes the
 * connection. The stop flag is shared with the waiting and sending code, so that destruction can
 * end the thread. The recorded requests are shared with the test's thread and guarded by a mutex.
 */
#include "tests/cups/HostileServer.h"

#include "tests/cups/CupsTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace cupstest {
namespace {

// High byte first, as IPP wants its lengths: 300 becomes 01 2C.
void putShort(std::string& out, std::size_t n) {
  out.push_back(static_cast<char>((n >> 8) & 0xFF));
  out.push_back(static_cast<char>(n & 0xFF));
}

// Waits up to `ms` for the descriptor to be readable; false when stopping.
bool readable(int fd, int ms, const std::atomic<bool>& stopping) {
  // Waiting in slices of 50 ms lets a stop be noticed long before a wait of ten seconds is over.
  for (int waited = 0; waited < ms && !stopping; waited += 50) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) return true;
  }
  return false;
}

}  // namespace

IppBytes::IppBytes(std::uint16_t status) {
  // The explicit length keeps the zero byte, at which a plain C string would end; the append of
  // the request id below needs it too.
  bytes_ = std::string("\x02\x00", 2);
  putShort(bytes_, status);
  bytes_.append("\x00\x00\x00\x01", 4);
  // IPP wants the operation group first, opened by the charset and then the language.
  group(0x01);
  value(0x47, "attributes-charset", "utf-8");
  value(0x48, "attributes-natural-language", "en");
}

IppBytes& IppBytes::group(std::uint8_t tag) {
  bytes_.push_back(static_cast<char>(tag));
  return *this;
}

// An empty name writes a zero name length, which IPP reads as a further value of the attribute
// before it.
IppBytes& IppBytes::value(std::uint8_t tag, std::string_view name, std::string_view value) {
  bytes_.push_back(static_cast<char>(tag));
  putShort(bytes_, name.size());
  bytes_.append(name);
  putShort(bytes_, value.size());
  bytes_.append(value);
  return *this;
}

IppBytes& IppBytes::integer(std::uint8_t tag, std::string_view name, std::int32_t n) {
  const auto u = static_cast<std::uint32_t>(n);
  // Four bytes, high first, taken from the unsigned form so that negative numbers shift cleanly:
  // -2 becomes FF FF FF FE.
  const char bytes[] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                        static_cast<char>(u >> 8), static_cast<char>(u)};
  return value(tag, name, std::string_view(bytes, 4));
}

// Adds no tag or length, so a test can write bytes that break the format.
IppBytes& IppBytes::raw(std::string_view bytes) {
  bytes_.append(bytes);
  return *this;
}

IppBytes& IppBytes::end() { return group(0x03); }

// Opens a new printer group, so values added afterwards belong to this printer.
IppBytes& IppBytes::printer(std::string_view name) {
  return group(0x04).value(0x42, "printer-name", name).integer(0x23, "printer-type", 0);
}

bool Reply::send(std::string_view bytes) {
  while (!bytes.empty() && !stopping_) {
    // A send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a client that has
    // hung up into an error instead of a SIGPIPE that would end the test process.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return !stopping_;
}

// A negative length leaves Content-Length out. Each extra field must bring its own line end,
// because only the blank line is added after them.
bool Reply::head(int status, long long length, std::string_view extraFields) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " Whatever\r\n";
  if (length >= 0) head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += "Content-Type: application/ipp\r\n";
  head += extraFields;
  head += "\r\n";
  return send(head);
}

bool Reply::ipp(const std::string& ipp) {
  return head(200, static_cast<long long>(ipp.size())) && send(ipp);
}

HostileServer::HostileServer(Behaviour behaviour, Listen on) : behaviour_(std::move(behaviour)) {
  if (on == Listen::Tcp) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at 0, so the system picks a free one and getsockname tells which.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    socket_ = "127.0.0.1:" + std::to_string(port_);
  } else {
    folder_ = cupstest::newFolder("hostile-ipp");
    if (folder_.empty()) std::abort();
    socket_ = folder_ + "/ipp.sock";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0)
      std::abort();
  }
  // Started last: the socket already listens, so a client can connect as soon as the constructor
  // returns.
  thread_ = std::thread([this] { serve(); });
}

HostileServer::~HostileServer() {
  stopping_ = true;
  // The thread must be gone before the descriptor it polls is closed; this also waits for a
  // behaviour still running.
  thread_.join();
  close(listener_);
  if (!folder_.empty()) {
    unlink(socket_.c_str());
    rmdir(folder_.c_str());
  }
}

std::vector<std::string> HostileServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> HostileServer::authorizations() const {
  std::lock_guard lock(mutex_);
  return authorizations_;
}

namespace {

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // A group of n bytes gives n + 1 digits, the rest is padding: "a:b" gives YTpi, a lone "a"
    // gives YQ==.
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// The value of a field of an HTTP head, by its name in any case; empty when it is not there.
std::string fieldOf(const std::string& head, std::string_view name) {
  std::size_t line = head.find("\r\n");
  while (line != std::string::npos) {
    const std::size_t start = line + 2;
    line = head.find("\r\n", start);
    const std::string field = head.substr(start, line == std::string::npos ? line : line - start);
    // The colon must follow directly, so a longer field name that merely begins alike does not
    // match.
    if (field.size() > name.size() && field[name.size()] == ':' &&
        strncasecmp(field.c_str(), std::string(name).c_str(), name.size()) == 0) {
      const std::size_t value = field.find_first_not_of(' ', name.size() + 1);
      return value == std::string::npos ? std::string() : field.substr(value);
    }
  }
  return {};
}

}  // namespace

HostileServer::Behaviour HostileServer::askingForPassword(const std::string& user,
                                                          const std::string& password,
                                                          Behaviour then) {
  const std::string expected = "Basic " + base64(user + ":" + password);
  // Refused requests count in the index too: after one 401, the inner behaviour first sees index
  // 1.
  return [expected, then = std::move(then)](Reply& r, int index) {
    if (r.authorization() == expected) {
      then(r, index);
    } else {
      r.head(401, 0, "WWW-Authenticate: Basic realm=\"CUPS\"\r\n");
    }
  };
}

void HostileServer::serve() {
  while (!stopping_) {
    if (!readable(listener_, 100, stopping_)) continue;
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    answer(fd);
    close(fd);
  }
}

// Reads one request (its head and a body of Content-Length bytes) and answers it.
void HostileServer::answer(int fd) {
  std::string received;
  std::size_t headEnd = std::string::npos;
  std::size_t bodyLength = 0;
  char block[4096];
  while (!stopping_) {
    if (headEnd == std::string::npos) {
      headEnd = received.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        const std::string head = received.substr(0, headEnd);
        for (const char* field : {"Content-Length: ", "content-length: "}) {
          if (const std::size_t at = head.find(field); at != std::string::npos)
            bodyLength = std::strtoul(head.c_str() + at + std::strlen(field), nullptr, 10);
        }
        headEnd += 4;
      }
    }
    // With a head of 120 bytes, blank line included, and a Content-Length of 30, reading ends at
    // 150 bytes.
    if (headEnd != std::string::npos && received.size() >= headEnd + bodyLength) break;
    // A client that stalls or hangs up midway is dropped before anything is recorded.
    if (!readable(fd, 10000, stopping_)) return;
    const ssize_t got = recv(fd, block, sizeof block, 0);
    if (got <= 0) return;
    received.append(block, static_cast<std::size_t>(got));
  }
  if (stopping_) return;
  int index = 0;
  const std::string authorization = fieldOf(received.substr(0, headEnd), "Authorization");
  {
    // Both lists grow under one lock, so equal positions mean the same request. The lock is
    // released before the behaviour runs, which may take long.
    std::lock_guard lock(mutex_);
    requests_.push_back(received.substr(0, received.find("\r\n")));
    authorizations_.push_back(authorization);
    index = static_cast<int>(requests_.size()) - 1;
  }
  std::uint16_t operation = 0;
  // The operation code follows the two version bytes of the body; it stays 0 when the body is too
  // short to hold one.
  if (received.size() >= headEnd + 4)
    operation = static_cast<std::uint16_t>(static_cast<unsigned char>(received[headEnd + 2]) << 8 |
                                           static_cast<unsigned char>(received[headEnd + 3]));
  Reply reply(fd, stopping_, operation, authorization);
  behaviour_(reply, index);
}

}  // namespace cupstest
