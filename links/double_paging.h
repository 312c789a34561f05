#pragma once
// Double paging ("Double Paging Control") without its window: the settings
// as the window shows and takes them, the state the program assumes, the
// activate, deactivate and display commands queued to the companion program,
// and the one status request 20 seconds after the window was made. Made at
// start-up while the setting DoublePaging is on; the menu entry shows it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/command_requests.h"
#include "core/service_registry.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "links/link_table.h"

namespace quorlen {

inline constexpr const char* kDoublePagingOnText = "Quorlen assumes DoublePaging is ON";
inline constexpr const char* kDoublePagingOffText = "Quorlen assumes DoublePaging is OFF";
inline constexpr std::int16_t kStatusRequestSeconds = 20;

// A threshold as its edit shows it: four blanks, the value right-aligned in 10.
std::string ThresholdText(std::int32_t value);

// The window's fields.
struct DoublePagingFields {
  int ExecuteVia = 0;  // radio group: 0 "NVXCOM", 1 "Kelpo"
  int DeactivateTrigger = 0;
  std::string DeactivateValue;
  std::string ActivateValue;
  std::string MMCUserid;
  std::string MMCPassword;  // "********" while the stored one is kept
};

class DoublePagingModel : public DoublePagingControl {
 public:
  // DoublePagingOn is the flag of the links state; the commands go to the
  // companion program's queue among the lists.
  DoublePagingModel(Settings& settings, SharedState& shared, SharedLists& lists,
                    bool& DoublePagingOnFlag);

  DoublePagingFields fields;
  std::string Status1;
  std::int16_t countdown = 0;

  // The settings into the fields (creation, Cancel, after taking them).
  void ShowSettings();
  // The fields into the settings in memory. An error text (nothing taken)
  // when the user id or password holds "|".
  std::string Update1();
  // OK: takes the fields and writes the preferences; an error text otherwise.
  std::string OkBtn1Click();
  void BitBtn2Click() { ShowSettings(); }
  std::string ActivateDoublePaging1Click();
  std::string DeactivateDoublePaging1Click();
  std::string DisplayStatusBtn1Click();
  // Every second: 20 seconds after creation, one status request.
  void Timer1Timer();

  bool DoublePagingOn() const override { return on_; }
  void SetDoublePagingOn(bool on, const std::string& statusText = {}) override;
  void QueueCommand(const std::string& command) override;

 private:
  std::string Command(const char* command);

  Settings& settings_;
  SharedState& shared_;
  SharedLists& lists_;
  bool& on_;
};

// What the owner needs of the window.
class DoublePagingWindowHandle {
 public:
  virtual ~DoublePagingWindowHandle() = default;
  virtual void ShowAndRaise() = 0;
  // The model changed (status text, fields).
  virtual void Changed() = 0;
};

class DoublePagingSubsystem : public Subsystem {
 public:
  using WindowFactory =
      std::function<std::unique_ptr<DoublePagingWindowHandle>(DoublePagingModel&)>;

  DoublePagingSubsystem(Settings& settings, SharedState& shared, SharedLists& lists,
                        ServiceRegistry& registry, bool& DoublePagingOnFlag);
  ~DoublePagingSubsystem() override;
  void SetWindowFactory(WindowFactory f) { factory_ = std::move(f); }
  DoublePagingModel* model() { return model_.get(); }

  // The window is made (and shown) when DoublePaging is on, in the program
  // folder's preferences or in the data folder's settings; it goes with the
  // windows at the close.
  void Startup(StartupPhase phase) override;
  void Close(ClosePhase phase) override;

 private:
  void MakeWhenOn();
  void FreeWindow();

  Settings& settings_;
  SharedState& shared_;
  SharedLists& lists_;
  ServiceRegistry& registry_;
  bool& on_;
  WindowFactory factory_;
  std::unique_ptr<DoublePagingModel> model_;
  std::unique_ptr<DoublePagingWindowHandle> window_;
};

}  // namespace quorlen
