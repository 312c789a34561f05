#include "callout/qt/curl_mail_sender.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "callout/callout_schedule.h"
#include "callout/smtp_transaction.h"

namespace quorlen {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The greeting, as libcurl's trace shows it.
struct Greeting {
  const std::atomic<bool>* abort = nullptr;
  const std::function<void(const std::string&)>* log = nullptr;
  bool connected = false;
  bool afterEhlo = false;
  std::vector<std::string> ehloReply;
  // libcurl stops a greeting at 300 KB; the lines kept and logged of it are
  // fewer still.
  int logged = 0;
};

constexpr std::size_t kGreetingLinesKept = 100;
constexpr int kGreetingLinesLogged = 100;

int Debug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  auto* g = static_cast<Greeting*>(user);
  if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) {
    return 0;
  }
  for (const std::string& line : SplitFileLines(std::string_view(data, size))) {
    if (type == CURLINFO_HEADER_OUT) g->afterEhlo = line.rfind("EHLO", 0) == 0;
    if (type == CURLINFO_HEADER_IN) {
      g->connected = true;
      if (g->afterEhlo && g->ehloReply.size() < kGreetingLinesKept) g->ehloReply.push_back(line);
    }
    if (!line.empty() && g->logged < kGreetingLinesLogged) {
      (*g->log)(line.substr(0, 400));
      if (++g->logged == kGreetingLinesLogged) {
        (*g->log)("(the greeting's further lines not logged)");
      }
    }
  }
  return 0;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Greeting*>(user)->abort->load() ? 1 : 0;
}

// The greeted connection, for the transaction: whole sends, whole replies,
// each bounded by the session's deadline and given up on abort.
class Connection {
 public:
  Connection(CURL* curl, curl_socket_t socket, const std::atomic<bool>& abort,
             SteadyClock::time_point deadline)
      : curl_(curl), socket_(socket), abort_(abort), deadline_(deadline) {}

  CURLcode Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::size_t n = 0;
      const CURLcode rc = curl_easy_send(curl_, bytes.data() + done, bytes.size() - done, &n);
      if (rc == CURLE_AGAIN) {
        if (const CURLcode w = Wait(POLLOUT); w != CURLE_OK) return w;
        continue;
      }
      if (rc != CURLE_OK) return rc;
      done += n;
    }
    return CURLE_OK;
  }

  CURLcode Receive(SmtpReply& reply) {
    while (replies_.empty()) {
      char buffer[4096];
      std::size_t n = 0;
      const CURLcode rc = curl_easy_recv(curl_, buffer, sizeof buffer, &n);
      if (rc == CURLE_AGAIN) {
        if (const CURLcode w = Wait(POLLIN); w != CURLE_OK) return w;
        continue;
      }
      if (rc != CURLE_OK) return rc;
      if (n == 0) return CURLE_GOT_NOTHING;  // the server closed the connection
      for (SmtpReply& r : reader_.Feed(std::string_view(buffer, n))) {
        replies_.push_back(std::move(r));
      }
      // A reply that never ends is not waited out: the session has failed.
      if (replies_.empty() && !reader_.Failure().empty()) return CURLE_RECV_ERROR;
    }
    reply = std::move(replies_.front());
    replies_.erase(replies_.begin());
    return CURLE_OK;
  }

  // Why the server's replies could not be read, when the reader says.
  const std::string& ReadFailure() const { return reader_.Failure(); }

 private:
  CURLcode Wait(short events) {
    for (;;) {
      if (abort_) return CURLE_ABORTED_BY_CALLBACK;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - SteadyClock::now())
              .count();
      if (left <= 0) return CURLE_OPERATION_TIMEDOUT;
      pollfd p{socket_, events, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left < 100 ? left : 100));
      if (r > 0) return CURLE_OK;
      if (r < 0 && errno != EINTR) return CURLE_RECV_ERROR;
    }
  }

  CURL* curl_;
  curl_socket_t socket_;
  const std::atomic<bool>& abort_;
  SteadyClock::time_point deadline_;
  SmtpReplyReader reader_;
  std::vector<SmtpReply> replies_;
};

std::string CurlText(CURLcode rc) {
  if (rc == CURLE_GOT_NOTHING) return "the server closed the connection";
  return curl_easy_strerror(rc);
}

// The session: libcurl's connection and greeting, then the transaction.
MailSessionResult RunSession(const AlarmMail& mail, const std::atomic<bool>& abort,
                             int timeoutSeconds,
                             const std::function<void(const std::string&)>& log) {
  MailSessionResult result;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    log("RequestDone Rq=8 Error=" + std::to_string(CURLE_FAILED_INIT));
    result.code = CURLE_FAILED_INIT;
    result.why = curl_easy_strerror(CURLE_FAILED_INIT);
    return result;
  }
  const SteadyClock::time_point deadline =
      SteadyClock::now() + std::chrono::seconds(timeoutSeconds);
  Greeting g;
  g.abort = &abort;
  g.log = &log;
  const std::string url = "smtp://" + mail.host + ":" + std::to_string(mail.port);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
  // libcurl connects and greets; the transaction below is ours.
  curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, Debug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &g);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &g);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  CURLcode rc = curl_easy_perform(curl);
  // The transaction is logged by its own steps (libcurl's trace would add a
  // line of its own to every send and receive).
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  // The two requests of the session: the open (connect and greeting) and
  // the mail.
  log("RequestDone Rq=8 Error=" + std::to_string(g.connected ? 0 : static_cast<int>(rc)));
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (rc == CURLE_OK) rc = curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket);
  if (rc == CURLE_OK && socket == CURL_SOCKET_BAD) rc = CURLE_COULDNT_CONNECT;
  if (rc != CURLE_OK) {
    log("RequestDone Rq=9 Error=" + std::to_string(static_cast<int>(rc)));
    result.code = rc;
    result.why = CurlText(rc);
  } else {
    Connection connection(curl, socket, abort, deadline);
    const bool eightBitMime = OffersEightBitMime(g.ehloReply);
    SmtpTransaction t(mail.envelopeFrom, mail.rcpt, MessageText(mail, eightBitMime), eightBitMime);
    bool mailLogged = false;
    auto mailEnded = [&](int code) {
      if (mailLogged) return;
      mailLogged = true;
      log("RequestDone Rq=9 Error=" + std::to_string(code));
    };
    SmtpTransaction::Output out = t.Start();
    while (rc == CURLE_OK && !t.Done()) {
      if (t.MailEnded()) mailEnded(t.Sent() ? 0 : t.FailureCode());
      if (!out.command.empty()) {
        log(out.command);
        rc = connection.Send(out.command + "\r\n");
      } else if (!out.message.empty()) {
        rc = connection.Send(out.message);
      }
      SmtpReply reply;
      if (rc == CURLE_OK) rc = connection.Receive(reply);
      if (rc != CURLE_OK) break;
      log(reply.text.substr(0, 400));
      out = t.OnReply(reply);
    }
    result.refused = t.Refused();
    result.sent = t.Sent();
    if (!t.MailEnded()) {
      // The session broke off before the server said anything of the mail.
      result.code = rc;
      result.why = connection.ReadFailure().empty() ? CurlText(rc) : connection.ReadFailure();
    } else {
      result.code = t.Sent() ? 0 : t.FailureCode();
      result.why = t.Failure();
    }
    mailEnded(result.code);
  }
  // libcurl says goodbye on a connection it still holds; the transaction
  // did, or the connection is of no more use: it is shut so that the
  // clean-up never waits for a server.
  if (socket != CURL_SOCKET_BAD) ::shutdown(socket, SHUT_RDWR);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace

MailSessionResult RunSmtpSession(const AlarmMail& mail, const std::atomic<bool>& abort,
                                 int timeoutSeconds,
                                 const std::function<void(const std::string&)>& log) {
  MailSessionResult result = RunSession(mail, abort, timeoutSeconds, log);
  // The addresses left out before the session are named with the ones the
  // server refused.
  result.refused.insert(result.refused.begin(), mail.refused.begin(), mail.refused.end());
  return result;
}

CurlMailSender::CurlMailSender(const CallOutSettings& settings, CallOutStore& store, Hooks hooks)
    : builder_(settings, store), hooks_(std::move(hooks)) {}

CurlMailSender::~CurlMailSender() {
  abort_ = true;
  Join();
}

void CurlMailSender::Join() {
  if (worker_.joinable()) worker_.join();
}

void CurlMailSender::SendEmail(MailKind kind) {
  abort_ = true;  // a session still running is given up
  Join();
  abort_ = false;
  finished_ = false;
  std::optional<AlarmMail> mail =
      builder_.SendEmail(kind == MailKind::HelpDeskOnly, kind == MailKind::Compressed,
                         hooks_.subjectTime ? hooks_.subjectTime() : "",
                         hooks_.nextSchedulePeriod ? hooks_.nextSchedulePeriod() : "",
                         hooks_.dateHeader ? hooks_.dateHeader() : "");
  if (!mail) {
    if (hooks_.log) hooks_.log("No email address to send to, email skipped");
    if (hooks_.ended) hooks_.ended(false, "no address to send to", {});
    return;
  }
  if (mail->rcpt.empty()) {
    // Every address was left out: no session, the addresses are named.
    if (hooks_.ended) hooks_.ended(false, "every recipient was refused", mail->refused);
    return;
  }
  running_ = true;
  worker_ = std::thread([this, m = std::move(*mail)] {
    MailSessionResult r =
        RunSmtpSession(m, abort_, timeoutSeconds, [this](const std::string& line) {
          std::lock_guard<std::mutex> lock(mutex_);
          pending_.push_back(line);
        });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      result_ = std::move(r);
    }
    finished_ = true;
  });
}

void CurlMailSender::Abort() {
  abort_ = true;
  Join();
  // A session given up here is not reported: the engine says why it gave
  // it up. One that had ended on its own (its end not yet passed on) is.
  bool givenUp = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    givenUp = result_.code == CURLE_ABORTED_BY_CALLBACK;
  }
  if (givenUp) running_ = false;
  Poll();
}

void CurlMailSender::Poll() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lines.swap(pending_);
  }
  if (hooks_.log) {
    for (const std::string& l : lines) hooks_.log(l);
  }
  if (running_ && finished_) {
    Join();
    running_ = false;
    MailSessionResult r;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      r = std::move(result_);
    }
    if (hooks_.ended) hooks_.ended(r.sent, r.sent ? std::string() : r.why, r.refused);
  }
}

}  // namespace quorlen
