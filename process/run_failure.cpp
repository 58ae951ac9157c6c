/*
 * Turns a system error code into one-line log text and, on request, a Failure record.
 */
#include "process/run_failure.h"

namespace ExeProc {

std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // Characters are replaced one by one, so an inner "\r\n" becomes two blanks.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string CodeWithText(int code) {
  const std::string text = SystemErrorText(code);
  return text.empty() ? std::to_string(code) : std::to_string(code) + " (" + text + ")";
}

std::string Fail(Failure* failure, Failure::Stage stage, int code) {
  if (failure) {
    failure->stage = stage;
    failure->code = code;
    failure->text = SystemErrorText(code);
  }
  return CodeWithText(code);
}

}  // namespace ExeProc
