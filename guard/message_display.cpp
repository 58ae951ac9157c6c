/*
 * Turns a message code into a string-table id and then a text, which goes to the user and to the
 * log. The display side passes through two process-wide function pointers, where null stands for
 * the run's own effects and reads.
 */
#include "guard/message_display.h"

#include "config/data_control.h"
#include "env/system.h"
#include "guard/log_scopes.h"
#include "log/logger.h"

namespace {
enum : int { kWindowedMode = 100 };

Messages::ShowFunction& CurrentShow() {
  static Messages::ShowFunction show = nullptr;
  return show;
}

Messages::VisibleFunction& CurrentVisible() {
  static Messages::VisibleFunction visible = nullptr;
  return visible;
}
}  // namespace

int MessageIdForCode(MessageCode code) {
  static const struct {
    MessageCode code;
    int id;
  } kIds[] = {{-100, 6}, {-101, 5}, {-103, 11}, {-104, 10}, {-106, 12}, {-108, 3}, {-1000, 9}};
  // The first match wins and a code outside the list falls through: -103 gives 11, -107 gives 8.
  for (const auto& entry : kIds) {
    if (entry.code == code) return entry.id;
  }
  return 8;  // the general error
}

std::string MessageText(MessageCode code, const std::string& extra) {
  std::string text = Messages::Load(MessageIdForCode(code));
  return text.empty() ? text : text + ' ' + extra;
}

void MessageDisplay(int launcherMode, MessageCode code, std::string extra) {
  const std::string text = MessageText(code, extra);
  if (text.empty()) return;
  // Logging stays outside this condition, so a message that is not shown still leaves its entry.
  if (launcherMode == kWindowedMode && !NoMessage) Messages::Present(text);
  Logger::Info(LogScope::kMessageDisplay, text);
}

namespace Messages {

void Present(const std::string& text) {
  // Visibility is asked first, so it also gates a replaced show function.
  VisibleFunction visible = CurrentVisible();
  if (!(visible ? visible() : Reads().DisplayVisible())) return;
  if (ShowFunction show = CurrentShow()) {
    show(text);
  } else {
    Effects().ShowMessage(text);
  }
}

ShowFunction ReplaceShow(ShowFunction show) {
  ShowFunction previous = CurrentShow();
  // Show is stored as null, so handing back the returned previous function restores the earlier
  // state exactly.
  CurrentShow() = show == &Show ? nullptr : show;
  return previous ? previous : &Show;
}

VisibleFunction ReplaceVisible(VisibleFunction visible) {
  VisibleFunction previous = CurrentVisible();
  CurrentVisible() = visible == &Visible ? nullptr : visible;
  return previous ? previous : &Visible;
}

}  // namespace Messages
