// A server of one recorded answer, the stand-in for a daemon that answers at once: on a domain
// socket, every IPP request posted to it is answered with the body that `daemon_answer record`
// wrote, its request id set to the request's. One client at a time; runs until it is killed.
//
//   replay_answer SOCKET FILE
//
// Prints "ready" once SOCKET accepts connections.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "replay_answer: %s\n", what);
  std::exit(1);
}

// A connection's bytes, read as the request needs them.
class Client {
 public:
  explicit Client(int fd) : fd_(fd) {}
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The head of the next request up to its blank line, lower-cased; empty at the end.
  std::string head() {
    std::size_t end;
    while ((end = buffered_.find("\r\n\r\n")) == std::string::npos)
      if (!more()) return {};
    std::string head = buffered_.substr(0, end + 2);
    buffered_.erase(0, end + 4);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return head;
  }

  // The next `size` bytes; fewer at the end.
  std::string body(std::size_t size) {
    while (buffered_.size() < size)
      if (!more()) break;
    std::string body = buffered_.substr(0, size);
    buffered_.erase(0, body.size());
    return body;
  }

  bool send(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  bool more() {
    char block[16 * 1024];
    const ssize_t n = ::read(fd_, block, sizeof block);
    if (n <= 0) return false;
    buffered_.append(block, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::string buffered_;
};

// The value of the header field `name` (lower-case, with its colon) in `head`, or -1.
long fieldValue(const std::string& head, const std::string& name) {
  const std::size_t at = head.find("\r\n" + name);
  return at == std::string::npos ? -1 : std::atol(head.c_str() + at + 2 + name.size());
}

// Answers the requests of one connection until the client closes it.
void serve(Client& client, std::string& answer) {
  const std::string responseHead =
      "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
      "Content-Length: " +
      std::to_string(answer.size()) + "\r\n\r\n";
  for (;;) {
    const std::string head = client.head();
    if (head.empty()) return;
    const long length = fieldValue(head, "content-length:");
    if (length < 8) return;  // an IPP request has at least its header
    if (head.find("\r\nexpect: 100-continue") != std::string::npos &&
        !client.send("HTTP/1.1 100 Continue\r\n\r\n"))
      return;
    const std::string request = client.body(static_cast<std::size_t>(length));
    if (request.size() < 8) return;
    std::copy(request.begin() + 4, request.begin() + 8, answer.begin() + 4);  // the request id
    if (!client.send(responseHead) || !client.send(answer)) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: replay_answer SOCKET FILE\n");
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  std::string answer{std::istreambuf_iterator<char>(file), {}};
  if (answer.size() < 8) fail("the recorded answer is not an IPP message");
  std::signal(SIGPIPE, SIG_IGN);

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(argv[1]) >= sizeof address.sun_path) fail("the socket's path is too long");
  std::strcpy(address.sun_path, argv[1]);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ::unlink(argv[1]);
  if (listening < 0 ||
      ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening, 16) != 0)
    fail("cannot listen on the socket");
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    const int fd = ::accept(listening, nullptr, nullptr);
    if (fd < 0) continue;
    Client client(fd);
    serve(client, answer);
  }
}
