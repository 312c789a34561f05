#pragma once
// The alarm e-mail over SMTP, in a worker thread: the engine asks for a
// mail, the sender builds it, carries the session in the background and, at
// Poll on the main thread, hands the session's log lines and its end back.
// libcurl connects and greets the server (EHLO, HELO when refused); the mail
// transaction itself is SmtpTransaction's, since libcurl's own cannot
// declare an 8-bit body. No SMTP log-in: the mail goes to a relay that
// takes it.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "callout/alarm_mail.h"
#include "callout/callout_channels.h"
#include "platform/clock.h"

namespace quorlen {

// How a session ended.
struct MailSessionResult {
  // The "Error=" of the mail request: 0 when the server took the message,
  // else the code of the reply that refused it, or the libcurl code of what
  // broke the session.
  int code = 0;
  bool sent = false;
  std::string why;                        // when not sent
  std::vector<RefusedRecipient> refused;  // with the server's answers
};

// Runs one SMTP session (blocking); log gets the conversation and the
// "RequestDone" lines.
MailSessionResult RunSmtpSession(const AlarmMail& mail, const std::atomic<bool>& abort,
                                 int timeoutSeconds,
                                 const std::function<void(const std::string&)>& log);

class CurlMailSender final : public IMailSender {
 public:
  struct Hooks {
    // "time/date" of the subject and the RFC 5322 date header, now.
    std::function<std::string()> subjectTime;
    std::function<std::string()> dateHeader;
    std::function<std::string()> nextSchedulePeriod;
    std::function<void(const std::string&)> log;  // the call-out log
    // The engine's MailSessionEnded: whether the server took the mail, why
    // not, and the recipients it refused.
    std::function<void(bool sent, const std::string& why,
                       const std::vector<RefusedRecipient>& refused)>
        ended;
  };
  CurlMailSender(const CallOutSettings& settings, CallOutStore& store, Hooks hooks);
  ~CurlMailSender() override;

  void SendEmail(MailKind kind) override;
  // Gives a running session up; its end is not reported, unless the
  // session had ended on its own before.
  void Abort() override;
  void Poll() override;
  bool Running() const { return running_; }
  int timeoutSeconds = 120;

 private:
  void Join();
  AlarmMailBuilder builder_;
  Hooks hooks_;
  std::thread worker_;
  std::atomic<bool> abort_{false};
  std::atomic<bool> finished_{false};
  bool running_ = false;
  std::mutex mutex_;
  std::vector<std::string> pending_;  // log lines from the worker
  MailSessionResult result_;          // of the last session, under mutex_
};

}  // namespace quorlen
