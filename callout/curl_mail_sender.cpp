/*
 * Sends an alarm mail over SMTP with libcurl on a worker thread. SendEmail gives up any session
 * still running, builds the mail, and starts RunSmtpSession on a new thread. That thread queues
 * log lines under the mutex and sets result_ and finished_. Poll, on the caller's side, passes the
 * queued lines to the log hook and, once the session has finished, joins the thread and reports
 * through the ended hook. The progress callback reads abort_, so Abort and the destructor can end
 * a transfer before joining it.
 */
#include "callout/curl_mail_sender.h"

#include <curl/curl.h>

#include <cstring>

#include "callout/callout_schedule.h"

namespace quorlen {
namespace {

// State shared by one transfer's callbacks; it points into RunSmtpSession's arguments, which
// outlive curl_easy_perform.
struct Session {
  const std::string* data;
  std::size_t pos = 0;
  const std::atomic<bool>* abort;
  const std::function<void(const std::string&)>* log;
  bool connected = false;
};

std::size_t ReadBody(char* buffer, std::size_t size, std::size_t n, void* user) {
  auto* s = static_cast<Session*>(user);
  const std::size_t room = size * n;
  // Copies at most the buffer's room on each call; returning 0 once pos reaches the end tells
  // libcurl the body is complete.
  const std::size_t left = s->data->size() - s->pos;
  const std::size_t take = left < room ? left : room;
  std::memcpy(buffer, s->data->data() + s->pos, take);
  s->pos += take;
  return take;
}

int Debug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  auto* s = static_cast<Session*>(user);
  if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) {
    return 0;
  }
  // Any received header marks the server as reached, which the first RequestDone line reports.
  if (type == CURLINFO_HEADER_IN) s->connected = true;
  for (const std::string& line : SplitFileLines(std::string_view(data, size))) {
    // Empty lines are skipped and each logged line is cut to 400 characters.
    if (!line.empty()) (*s->log)(line.substr(0, 400));
  }
  return 0;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes libcurl abort the transfer.
  return static_cast<Session*>(user)->abort->load() ? 1 : 0;
}

}  // namespace

int RunSmtpSession(const AlarmMail& mail, const std::atomic<bool>& abort, int timeoutSeconds,
                   const std::function<void(const std::string&)>& log) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    log("RequestDone Rq=8 Error=" + std::to_string(CURLE_FAILED_INIT));
    return CURLE_FAILED_INIT;
  }
  Session s{&mail.data, 0, &abort, &log};
  const std::string url = "smtp://" + mail.host + ":" + std::to_string(mail.port);
  curl_slist* rcpt = nullptr;
  for (const std::string& r : mail.rcpt) rcpt = curl_slist_append(rcpt, r.c_str());
  // The envelope sender is wrapped in angle brackets unless it is empty or already starts with
  // '<'.
  const std::string from = mail.envelopeFrom.empty() || mail.envelopeFrom[0] == '<'
                               ? mail.envelopeFrom
                               : "<" + mail.envelopeFrom + ">";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
  curl_easy_setopt(curl, CURLOPT_READDATA, &s);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, Debug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &s);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &s);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
  // Keeps libcurl from using signals for its timeout, as the transfer runs off the main thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const CURLcode rc = curl_easy_perform(curl);
  // The two requests of the session: the open (connect and greeting) and
  // the mail.
  log("RequestDone Rq=8 Error=" + std::to_string(s.connected ? 0 : static_cast<int>(rc)));
  log("RequestDone Rq=9 Error=" + std::to_string(static_cast<int>(rc)));
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  return rc;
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
  // Both flags are reset before the new thread starts, so Poll cannot take the old session's end
  // for this one.
  finished_ = false;
  std::optional<AlarmMail> mail =
      builder_.SendEmail(kind == MailKind::HelpDeskOnly, kind == MailKind::Compressed,
                         hooks_.subjectTime ? hooks_.subjectTime() : "",
                         hooks_.nextSchedulePeriod ? hooks_.nextSchedulePeriod() : "",
                         hooks_.dateHeader ? hooks_.dateHeader() : "");
  // With no mail built, ended reports failure at once and no thread starts.
  if (!mail) {
    if (hooks_.log) hooks_.log("No email address to send to, email skipped");
    if (hooks_.ended) hooks_.ended(false, "no address to send to");
    return;
  }
  running_ = true;
  worker_ = std::thread([this, m = std::move(*mail)] {
    result_ = RunSmtpSession(m, abort_, timeoutSeconds, [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.push_back(line);
    });
    finished_ = true;
  });
}

void CurlMailSender::Abort() {
  abort_ = true;
  Join();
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
  // running_ makes ended fire once per session, and only after the thread is joined and result_ is
  // settled.
  if (running_ && finished_) {
    Join();
    running_ = false;
    const int rc = result_;
    if (hooks_.ended) {
      hooks_.ended(rc == CURLE_OK,
                   rc == CURLE_OK ? std::string() : curl_easy_strerror(static_cast<CURLcode>(rc)));
    }
  }
}

}  // namespace quorlen
