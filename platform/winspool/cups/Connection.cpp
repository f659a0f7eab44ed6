/*
 * Carries one request and its answer over libcups while the bound watch may shut the socket down
 * from its own thread. The constructor connects, post() sends the request and takes the answer's
 * head, then read() feeds the body to the reader. Before a step the code enters its phase, and a
 * refused phase means that the exchange has ended. The socket is withdrawn from the watch before
 * libcups may close or replace it.
 */
#include "platform/winspool/cups/Connection.h"

#include "platform/winspool/Password.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>
#include <sys/socket.h>

namespace winspool::cups {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes asked of the connection at a time.
constexpr std::size_t kBlockSize = std::size_t{256} * 1024;

constexpr int kSilenceMs = static_cast<int>(std::chrono::milliseconds(kSilence).count());

// Called when a read or write has waited kSilence; 0 ends it.
int giveUp(http_t*, void* progress) {
  static_cast<ExchangeProgress*>(progress)->end(Bound::Silence);
  return 0;
}

}  // namespace

Connection::Connection(const Library& cups, std::uint64_t id, ExchangeProgress& progress,
                       const std::string& server)
    : cups_(cups), id_(id), progress_(progress) {
  const auto start = Clock::now();
  // Connected in the clear: encryption is started below, under the bounds.
  http_ = cups_.httpConnect2(server.c_str(), cups_.ippPort(), nullptr, AF_UNSPEC,
                             HTTP_ENCRYPTION_IF_REQUESTED, 1, kSilenceMs,
                             reinterpret_cast<int*>(&progress_.cancel));
  if (http_ == nullptr) {
    // A failure sooner than kSilence, such as a refused connection, records no bound.
    if (Clock::now() - start >= kSilence) progress_.end(Bound::Silence);
    return;
  }
  if (!BoundWatch::instance().enter(id_, Phase::Quiet)) {  // ended meanwhile, and left alone
    close();
    return;
  }
  cups_.httpSetTimeout(http_, std::chrono::duration<double>(kSilence).count(), giveUp, &progress_);
  watch();
  const http_encryption_t wanted = cups_.cupsEncryption();
  if (wanted == HTTP_ENCRYPTION_REQUIRED || wanted == HTTP_ENCRYPTION_ALWAYS) encrypt(wanted);
}

http_status_t Connection::post(const std::string& resource, const std::string& message) {
  if (!BoundWatch::instance().enter(id_, Phase::Quiet)) return HTTP_STATUS_ERROR;
  cups_.httpClearFields(http_);
  cups_.httpSetField(http_, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  // The fields were just cleared, so what authenticate() obtained has to be set again for the
  // second post.
  if (const char* auth = cups_.httpGetAuthString(http_))
    cups_.httpSetField(http_, HTTP_FIELD_AUTHORIZATION, auth);
  // Must be the exact size: libcups takes the request as complete once that many bytes are
  // written.
  cups_.httpSetLength(http_, message.size());
  if (cups_.httpPost(http_, resource.c_str()) != 0 ||
      cups_.httpWrite2(http_, message.data(), message.size()) !=
          static_cast<ssize_t>(message.size()))
    return HTTP_STATUS_ERROR;
  // The head is read by libcups, which gives no count of its bytes: it is timed from its first.
  if (!progress_.over() && cups_.httpWait(http_, kSilenceMs) == 0) progress_.end(Bound::Silence);
  if (!BoundWatch::instance().enter(id_, Phase::Head)) return HTTP_STATUS_ERROR;
  http_status_t status = HTTP_STATUS_CONTINUE;
  while (status == HTTP_STATUS_CONTINUE && !progress_.over()) status = cups_.httpUpdate(http_);
  // Also catches a loop that a bound ended with the status still at 100; lastStatus_ then keeps
  // the earlier response's value.
  if (!BoundWatch::instance().enter(id_, Phase::Body)) return HTTP_STATUS_ERROR;
  lastStatus_ = status;
  return status;
}

bool Connection::read(ipp::ResponseReader& reader) {
  const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
  while (!reader.complete() && !progress_.over()) {
    const ssize_t got = cups_.httpRead2(http_, block.get(), kBlockSize);
    if (got <= 0) break;
    // Counted before parsing, as the watch samples this for kProgressFloor.
    progress_.bytes += static_cast<std::uint64_t>(got);
    if (!reader.feed({block.get(), static_cast<std::size_t>(got)})) break;
  }
  // Even a complete answer is refused once a bound has ended the exchange, since the call may
  // already be settled.
  return reader.complete() && !progress_.over();
}

bool Connection::asksForPassword() const {
  const char* offered = cups_.httpGetField(http_, HTTP_FIELD_WWW_AUTHENTICATE);
  if (offered == nullptr) return false;
  std::string lower(offered);
  // Through unsigned char, because tolower is undefined for negative values.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const std::string_view scheme : {"basic", "digest"}) {
    for (std::size_t at = lower.find(scheme); at != std::string::npos;
         at = lower.find(scheme, at + 1)) {
      // The scheme must stand as a word: in "Negotiate, Basic realm=x" it is found at 11, between
      // spaces, and counts; in realm="basic" the quote before it rules it out.
      const bool starts = at == 0 || lower[at - 1] == ' ' || lower[at - 1] == ',';
      const std::size_t end = at + scheme.size();
      if (starts && (end == lower.size() || lower[end] == ' ' || lower[end] == ',')) return true;
    }
  }
  return false;
}

bool Connection::mayCarryPassword() const {
  const http_addr_t* peer = cups_.httpGetAddress(http_);
  return winspool::mayCarryPassword(peer != nullptr ? &peer->addr : nullptr,
                                    cups_.httpIsEncrypted(http_) != 0);
}

bool Connection::reconnect() {
  // Once libcups closes the old socket its number may be reused, and the watch would then shut
  // down an unrelated descriptor.
  unwatch();
  const bool done =
      BoundWatch::instance().enter(id_, Phase::Quiet) &&
      cups_.httpReconnect2(http_, kSilenceMs, reinterpret_cast<int*>(&progress_.cancel)) == 0;
  watch();
  return done;
}

bool Connection::encrypt(http_encryption_t how) {
  unwatch();  // ALWAYS reconnects
  const bool done = cups_.httpEncryption(http_, how) == 0;
  watch();
  // Closed on failure, so that nothing is sent in the clear where encryption was required;
  // connected() is false from here.
  if (!done) close();
  return done;
}

void Connection::close() {
  // Withdrawn before the close, for the same reuse of numbers; a second close() finds http_ null
  // and does no harm.
  unwatch();
  if (http_ != nullptr) cups_.httpClose(http_);
  http_ = nullptr;
}

}  // namespace winspool::cups
