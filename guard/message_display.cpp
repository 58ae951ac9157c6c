#include "guard/message_display.h"

#include "config/data_control.h"
#include "log/logger.h"

namespace {
enum : int { kWindowedMode = 100 };

Messages::ShowFunction& CurrentShow() {
  static Messages::ShowFunction show = nullptr;
  return show;
}
}  // namespace

int MessageIdForCode(MessageCode code) {
  switch (code) {
    case -100: return 6;
    case -101: return 5;
    case -103: return 11;
    case -104: return 10;
    case -106: return 12;
    case -108: return 3;
    case -1000: return 9;
    default: return 8;
  }
}

void MessageDisplay(int launcherMode, MessageCode code, std::string extra) {
  std::string text = Messages::Load(MessageIdForCode(code));
  if (text.empty()) return;
  text += ' ';
  text += extra;
  if (launcherMode == kWindowedMode && !NoMessage) Messages::Present(text);
  Logger::Info("MessageDisplay", text);
}

namespace Messages {

void Present(const std::string& text) {
  if (ShowFunction show = CurrentShow()) {
    show(text);
  } else {
    Show(text);
  }
}

ShowFunction ReplaceShow(ShowFunction show) {
  ShowFunction previous = CurrentShow();
  CurrentShow() = show;
  return previous ? previous : &Show;
}

}  // namespace Messages
