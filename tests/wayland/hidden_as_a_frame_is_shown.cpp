// A top-level window hidden, round after round, just as the compositor's frame-done event for it
// arrives, on two threads of Qt's Wayland client at once: the program must end by itself with
// status 0. Qt's client before 6.4.3 destroys the frame callback on both threads then, and
// aborts in libwayland (platform/qt/Withdraw.h).
//
// The program talks to the compositor through a relay of its own (a socket pair handed to
// libwayland as WAYLAND_SOCKET), which holds back the events from the next frame-done on. Each
// round shows the window, has it paint, waits until its frame-done is held, lets the events go
// and hides the window a few microseconds later, a different offset each round. Runs inside
// tests/wayland/session.sh (WAYLAND_DISPLAY, XDG_RUNTIME_DIR).
#include "platform/qt/Withdraw.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDeadlineTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kRounds = 1000;
constexpr int kLongestOffsetMicroseconds = 40;  // the race was met within 1 to 38
constexpr int kWaitMilliseconds = 20000;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "FAIL hidden-as-a-frame-is-shown: %s\n", what);
  std::exit(1);
}

std::uint32_t word(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// One side's bytes and the descriptors that came with them.
struct Chunk {
  std::vector<std::uint8_t> bytes;
  std::vector<int> fds;
};

bool receive(int socket, Chunk& chunk) {
  std::uint8_t buffer[65536];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 28)];
  iovec part{buffer, sizeof buffer};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  if (got <= 0) return false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const auto* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
    chunk.fds.insert(chunk.fds.end(), fds, fds + (c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
  }
  chunk.bytes.insert(chunk.bytes.end(), buffer, buffer + got);
  return true;
}

// Sends the bytes with the descriptors, which it then closes here.
void send(int socket, const std::vector<std::uint8_t>& bytes, std::vector<int>& fds) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    iovec part{const_cast<std::uint8_t*>(bytes.data() + sent), bytes.size() - sent};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 28)];
    if (!fds.empty()) {
      message.msg_control = control;
      message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
      cmsghdr* c = CMSG_FIRSTHDR(&message);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
      std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    const ssize_t put = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (put <= 0) fail("the relay could not pass a message on");
    for (int fd : fds) close(fd);
    fds.clear();
    sent += static_cast<std::size_t>(put);
  }
}

// Relays the client's connection to the compositor. It follows the objects that lead to frame
// callbacks (wl_display.get_registry, wl_registry.bind of wl_compositor, create_surface,
// wl_surface.frame); once armed, it holds the compositor's events back from the next
// frame-done on, until released.
class Relay {
 public:
  Relay(int client, int compositor) : client_(client), compositor_(compositor) {
    thread_ = std::thread([this] { run(); });
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  ~Relay() {
    shutdown(client_, SHUT_RDWR);  // wakes the relay's poll
    thread_.join();
    close(client_);
    close(compositor_);
  }

  void arm() {
    std::lock_guard<std::mutex> guard(lock_);
    holding_ = true;
  }
  bool holdsAFrame() const { return holdsAFrame_.load(); }
  void release() {
    std::lock_guard<std::mutex> guard(lock_);
    holding_ = false;
    holdsAFrame_ = false;
    if (!held_.bytes.empty()) send(client_, held_.bytes, held_.fds);
    held_ = {};
  }

 private:
  static constexpr std::uint32_t kDisplay = 1;

  // Splits whole messages off the front of `pending`: (object, opcode, message).
  template <typename Each>
  static void messages(std::vector<std::uint8_t>& pending, Each each) {
    std::size_t at = 0;
    while (pending.size() - at >= 8) {
      const std::size_t size = word(&pending[at + 4]) >> 16;
      if (size < 8) fail("a malformed Wayland message");
      if (pending.size() - at < size) break;
      each(word(&pending[at]), word(&pending[at + 4]) & 0xffff, &pending[at], size);
      at += size;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
  }

  void request(std::uint32_t object, std::uint32_t opcode, const std::uint8_t* body) {
    if (object == kDisplay && opcode == 1) {
      registries_.insert(word(body));
    } else if (registries_.count(object) != 0 && opcode == 0) {
      // bind(name, interface, version, new id): the interface is a padded string.
      const std::size_t length = word(body + 4);
      const std::string name(reinterpret_cast<const char*>(body + 8), length > 0 ? length - 1 : 0);
      if (name == "wl_compositor") compositors_.insert(word(body + 8 + (length + 3) / 4 * 4 + 4));
    } else if (compositors_.count(object) != 0 && opcode == 0) {
      surfaces_.insert(word(body));
    } else if (surfaces_.count(object) != 0 && opcode == 3) {
      callbacks_.insert(word(body));
    }
  }

  void run() {
    std::vector<std::uint8_t> requests, events;
    for (;;) {
      pollfd sides[2] = {{client_, POLLIN, 0}, {compositor_, POLLIN, 0}};
      if (poll(sides, 2, -1) < 0) continue;
      if (sides[0].revents != 0) {
        Chunk chunk;
        if (!receive(client_, chunk)) return;
        std::lock_guard<std::mutex> guard(lock_);
        send(compositor_, chunk.bytes, chunk.fds);
        requests.insert(requests.end(), chunk.bytes.begin(), chunk.bytes.end());
        messages(requests,
                 [this](std::uint32_t object, std::uint32_t opcode, const std::uint8_t* message,
                        std::size_t) { request(object, opcode, message + 8); });
      }
      if (sides[1].revents != 0) {
        Chunk chunk;
        if (!receive(compositor_, chunk)) return;
        std::lock_guard<std::mutex> guard(lock_);
        events.insert(events.end(), chunk.bytes.begin(), chunk.bytes.end());
        Chunk passed;
        messages(events, [&](std::uint32_t object, std::uint32_t opcode,
                             const std::uint8_t* message, std::size_t size) {
          std::vector<std::uint8_t>& to =
              holding_ && (!held_.bytes.empty() || (callbacks_.count(object) != 0 && opcode == 0))
                  ? held_.bytes
                  : passed.bytes;
          to.insert(to.end(), message, message + size);
          if (&to == &passed.bytes && object == kDisplay && opcode == 1) {
            callbacks_.erase(word(message + 8));  // delete_id
            surfaces_.erase(word(message + 8));
          }
        });
        std::vector<int>& fds = held_.bytes.empty() ? passed.fds : held_.fds;
        fds.insert(fds.end(), chunk.fds.begin(), chunk.fds.end());
        if (!passed.bytes.empty()) send(client_, passed.bytes, passed.fds);
        if (!held_.bytes.empty()) holdsAFrame_ = true;
      }
    }
  }

  const int client_;
  const int compositor_;
  std::mutex lock_;
  std::set<std::uint32_t> registries_, compositors_, surfaces_, callbacks_;
  bool holding_ = false;
  Chunk held_;
  std::atomic<bool> holdsAFrame_{false};
  std::thread thread_;
};

// Connects to the compositor and hands libwayland the client's end of a relay.
std::unique_ptr<Relay> relayTheConnection() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (runtime == nullptr || display == nullptr) fail("no Wayland compositor to reach");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", runtime, display);
  const int compositor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(compositor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    fail("the compositor's socket does not answer");
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) fail("no socket pair");
  fcntl(pair[1], F_SETFD, FD_CLOEXEC);
  qputenv("WAYLAND_SOCKET", QByteArray::number(pair[0]));
  return std::make_unique<Relay>(pair[1], compositor);
}

// A window that paints itself in a new colour each time.
class Painted : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor::fromHsv(hue_ = (hue_ + 37) % 360, 200, 220));
  }

 private:
  int hue_ = 0;
};

void processEventsUntil(const char* what, const std::function<bool()>& done) {
  const QDeadlineTimer deadline(kWaitMilliseconds);
  while (!done()) {
    if (deadline.hasExpired()) fail(what);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

void spinFor(std::chrono::microseconds offset) {
  const auto until = std::chrono::steady_clock::now() + offset;
  while (std::chrono::steady_clock::now() < until) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Declared first, the relay outlives the application's connection.
  const std::unique_ptr<Relay> relay = relayTheConnection();
  qputenv("QT_QPA_PLATFORM", "wayland");
  QApplication application(argc, argv);
  qtcompat::Withdrawing<Painted> window;
  window.resize(240, 160);
  for (int round = 0; round < kRounds; ++round) {
    window.show();
    processEventsUntil("the window was not exposed", [&] {
      return window.windowHandle() != nullptr && window.windowHandle()->isExposed();
    });
    relay->arm();
    window.update();
    processEventsUntil("no frame-done came for the window's paint",
                       [&] { return relay->holdsAFrame(); });
    relay->release();
    spinFor(std::chrono::microseconds(round % (kLongestOffsetMicroseconds + 1)));
    window.hide();
  }
  std::printf("ok: hidden as a frame was shown, %d rounds\n", kRounds);
  return 0;
}
