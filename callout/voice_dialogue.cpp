// The spoken key menu of a voice call: the dialogue states of the call-out
// engine, its prompts and the keys.

#include "callout/alarm_center.h"
#include "core/small_routines.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

std::string Pad4(unsigned v) {
  return IntToStrPad(static_cast<std::uint16_t>(v), 4, true);
}

const char* const kReturnModem = "From Quorlen : Return modem to Kelpo";

}  // namespace

void AlarmCenter::PlayWaveFile1(const std::string& Name, std::uint16_t NextState) {
  // The name comes from the phone book or the exchange table: one that is
  // not a plain file name counts as missing.
  auto find = [this](const std::string& name) -> std::string {
    if (!IsSafePathComponent(name)) return {};
    const std::string path = FindFileNoCase(waveDir_, name + ".wav");
    return FileExists(path) ? path : std::string();
  };
  auto missing = [this](const std::string& name) {
    const std::string text = "Error: " + waveDir_ + name + ".wav not found";
    if (missingLogged_.insert(text).second) Log(text);
  };
  auto play = [this](const std::string& path, const std::string& name) {
    if (!ch_.line.PlayWave(path)) {
      Log("Play Wave File error, file " + waveDir_ + name + ".wav skipped");
      waveOk_ = false;
    }
  };
  if (const std::string path = find(Name); !path.empty()) {
    play(path, Name);
  } else {
    missing(Name);
    if (const std::string all = find("All Exchanges"); !all.empty()) {
      play(all, "All Exchanges");
    } else {
      waveOk_ = false;
      missing("All Exchanges");
    }
  }
  state_ = NextState;
  if (!waveOk_) {
    // Ends at the next tick: a dialogue without prompts must not spin.
    ch_.line.StopWave();
    waveEndPending_ = true;
  }
  waveOk_ = true;
}

void AlarmCenter::PlayDigit(char Digit, std::uint16_t NextState) {
  if (Digit < '0' || Digit > '9') return;
  PlayWaveFile1(std::string("Play") + Digit, NextState);
}

void AlarmCenter::StepDialogue() {
  const CallOutRecord& rec = store_.ReadCallOutRecord;
  switch (state_) {
    case 400:
      lastCallState_ = 0;
      missingLogged_.clear();
      dialogueTimeout_ = 180;
      inVoiceDialogue_ = true;
      Log("Start playing intro");
      PlayWaveFile1("Intro", 4001);
      break;
    case 401: {
      Log("Start playing name");
      const std::uint16_t n = store_.ConnectedNumber;
      const std::string name = (n == 1 || n == 2)   ? rec.Person1.Name
                               : (n == 3 || n == 4) ? rec.Person2.Name
                                                    : std::string();
      PlayWaveFile1(name, 4002);
      break;
    }
    case 402:
      Log("Start playing explain.wav");
      PlayWaveFile1("Explain", 4003);
      break;
    case 403:
      inVoiceDialogue_ = true;
      Log("Start playing intro");
      PlayWaveFile1("Intro", 4001);
      break;
    case 499: {
      Log("Start playing ExchangeName");
      const std::string name =
          rec.Exchange >= kExchangeCount
              ? std::string("All Exchanges")
              : Trim(ctx_.tables.ExchangeNames[rec.Exchange], TrimRule::Spaces);
      PlayWaveFile1(name, 4999);
      break;
    }
    case 500:
      Log("Start sending an error info of RRN " + Pad4(rec.Rrn));
      PlayWaveFile1("ErrorReceived", 5000);
      break;
    case 501:
    case 502:
    case 503:
    case 504: {
      static const char* const kLogs[] = {"send first digit ", "send second digit",
                                          "send third digit", "send fourth digit"};
      const int i = state_ - 501;
      Log(kLogs[i]);
      digitText_ = Pad4(rec.Rrn);
      PlayDigit(digitText_[static_cast<std::size_t>(i)], static_cast<std::uint16_t>(5001 + i));
      break;
    }
    case 505:
      Log("Play First Report");
      store_.GetFirstReport(kMaskVoice);
      state_ = 499;
      break;
    case 506:
      Log("Play Previous Report");
      if (store_.GetPreviousReport(kMaskVoice)) {
        state_ = 499;
      } else {
        Log("No previous reports");
        store_.NoPreviousFlag = true;
        PlayWaveFile1("NoPrevReport", 5006);
      }
      break;
    case 507:
      Log("Play Next Report");
      if (store_.GetNextReport(kMaskVoice)) {
        state_ = 499;
      } else {
        Log("No Next reports");
        store_.NoNextFlag = true;
        PlayWaveFile1("NoNextReport", 5007);
      }
      break;
    case 508:
      Log("End Call-1");
      state_ = 5008;
      break;
    case 509:
      EndOfPersonCall();
      break;
    case 510:
      store_.CountActiveReports(kMaskVoice);
      reportCount_ = std::min<std::uint16_t>(store_.ActiveReportCount, 9999);
      Log("Play Nbr of Reports (" + Pad4(reportCount_) + ")");
      PlayWaveFile1("PlayNbrReports", 5010);
      break;
    case 511:
    case 512:
    case 513:
    case 514: {
      static const char* const kLogs[] = {"send first counter digit", "send second counter digit",
                                          "send Third counter digit", "send Last counter digit"};
      const int i = state_ - 511;
      Log(kLogs[i]);
      digitText_ = Pad4(reportCount_);
      PlayDigit(digitText_[static_cast<std::size_t>(i)], static_cast<std::uint16_t>(5011 + i));
      break;
    }
    default:  // 530 and the rest: a key moves on
      break;
  }
}

void AlarmCenter::EndOfPersonCall() {
  const CallOutSettings& s = ctx_.settings.callOut;
  const bool shared = s.ModemSharedEmail || s.ModemSharedVoice;
  if (s.VoiceCallBoth && !(personDone_[0] && personDone_[1])) {
    personDone_[currentPerson_ == 2 ? 1 : 0] = true;
    Log(currentPerson_ == 2 ? "End Call-2(Callout Person 2)" : "End Call-2(Callout Person 1)");
    hangupRequested_ = true;
    CloseTapiWithWait();
    state_ = currentPerson_ == 2 ? 300 : 321;
    if (personDone_[0] && personDone_[1]) {
      store_.SetRecordsAsPlayed(true, kMaskVoice);
      if (shared) SendRequestToKelpo(9, kReturnModem);
      EndCallOut();
    }
    return;
  }
  Log("End Call-2");
  store_.SetRecordsAsPlayed(true, kMaskVoice);
  hangupRequested_ = true;
  CloseTapiWithWait();
  personDone_[0] = personDone_[1] = false;
  if (store_.GetFirstReport(kMaskEmail)) {
    Log("During the voice call-out new reports arrived which ");
    Log("  need to be send with a new email! ");
    state_ = 0;
    dialogueTimeout_ = 0;
    attempt_ = 0;
    phase_ = 0;
  } else {
    if (shared) SendRequestToKelpo(9, kReturnModem);
    EndCallOut();
  }
}

void AlarmCenter::TapiDevice1TapiDTMF1(char key) {
  if (!ctx_.settings.callOut.DoVoiceCallOut) return;
  // Keys steer a running dialogue only: a stray key while idle would
  // otherwise jump into the dialogue and skip the e-mail part later.
  const bool inDialogue = (state_ >= 400 && state_ <= 530) || (state_ >= 4001 && state_ <= 5999);
  if (!shared_.CallOutBusy || !inDialogue) return;
  switch (key) {
    case '0':
      state_ = 400;
      break;
    case '1':
      state_ = 401;
      break;
    case '2':
      state_ = 402;
      break;
    case '3':
      state_ = 499;
      break;
    case '4':
      state_ = 505;
      break;
    case '5':
      state_ = 506;
      break;
    case '6':
      state_ = 507;
      break;
    case '7':
      state_ = state_ == 5008 ? 509 : 508;
      break;
    case '8':
      state_ = 510;
      break;
    case '9':
      state_ = 530;
      break;
    default:
      break;
  }
  // The new state's prompt replaces one still playing.
  waveEndPending_ = false;
  if (dialogueTimeout_ > 0) dialogueTimeout_ = 180;
}

void AlarmCenter::TapiDevice1TapiWaveNotify1() {
  switch (state_) {
    case 4001:
      state_ = 401;
      break;
    case 4002:
      state_ = 402;
      break;
    case 4003:
      state_ = 403;
      break;
    case 4999:
      state_ = 500;
      break;
    case 5000:
      state_ = 501;
      break;
    case 5001:
      state_ = 502;
      break;
    case 5002:
      state_ = 503;
      break;
    case 5003:
      state_ = 504;
      break;
    case 5004:
      Log("wait for DTMF");
      state_ = 5020;
      break;
    case 5010:
      state_ = reportCount_ < 10 ? 514 : reportCount_ < 100 ? 513 : reportCount_ < 1000 ? 512 : 511;
      break;
    case 5011:
      state_ = 512;
      break;
    case 5012:
      state_ = 513;
      break;
    case 5013:
      state_ = 514;
      break;
    case 5014:
      state_ = 5015;
      break;
    default:
      break;
  }
}

}  // namespace quorlen
