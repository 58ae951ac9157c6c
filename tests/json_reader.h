// A small JSON reader for the tests of kitcheck's output: objects, arrays, strings (with
// their escapes; \uXXXX below 0x800 is turned into UTF-8), numbers, true, false and null.
// Parse fails on anything that is not one well-formed JSON document.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace json {

// Parses JSON text by recursive descent into a tree of Value nodes that tests then query by name
// or index. Reader::Parse starts ParseValue, which picks a branch from the first character; arrays
// and objects call it again for each element. The parse functions share one cursor, i_, and one
// message, error_, and return false up the whole chain at the first failure. In a Value, kind
// tells which of the other fields carries the content.
struct Value {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  std::map<std::string, Value> members;
  // Needed because the map iterates in sorted order: for {"b":1,"a":2} members gives a, b while
  // this keeps b, a.
  std::vector<std::string> order;  // member names as written

  // A member, or a null value when there is none.
  const Value& operator[](const std::string& name) const {
    // One shared null outlives every call, so the returned reference stays valid and look-ups
    // chain: v["a"]["b"] gives null even when "a" is missing.
    static const Value none;
    auto it = members.find(name);
    return it == members.end() ? none : it->second;
  }
  const Value& operator[](std::size_t i) const {
    static const Value none;
    return i < items.size() ? items[i] : none;
  }
  bool IsNull() const { return kind == Kind::kNull; }
  std::vector<std::string> Strings() const {
    std::vector<std::string> out;
    // An item that is not a string adds an empty entry, so positions still match items.
    for (const Value& v : items) out.push_back(v.text);
    return out;
  }
};

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  // False with *error telling where, when the text is not one JSON document.
  bool Parse(Value* out, std::string* error) {
    // Pass a fresh Value: the parse functions append to text, items and order without clearing
    // them.
    bool ok = ParseValue(out);
    Blanks();
    // Trailing blanks are skipped first, so a final newline is accepted. Testing ok keeps an
    // earlier error from being replaced.
    if (ok && i_ != s_.size()) ok = Fail("text after the document");
    if (!ok && error) *error = error_;
    return ok;
  }

 private:
  // Returns false so that callers can fail in one statement; the position is the zero-based byte
  // offset of the cursor.
  bool Fail(const std::string& what) {
    error_ = what + " at " + std::to_string(i_);
    return false;
  }
  void Blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool Literal(const char* word, Value* out, Value::Kind kind, bool b) {
    std::string w = word;
    // compare stops at the end of the text, so a cut-off "tru" is simply unequal. Only the prefix
    // is checked: in "truex" the x is left for the caller to reject.
    if (s_.compare(i_, w.size(), w) != 0) return Fail("bad literal");
    i_ += w.size();
    out->kind = kind;
    out->boolean = b;
    return true;
  }
  bool ParseValue(Value* out) {
    Blanks();
    if (i_ >= s_.size()) return Fail("end of text");
    char c = s_[i_];
    if (c == '{') return ParseObject(out);
    if (c == '[') return ParseArray(out);
    if (c == '"') {
      out->kind = Value::Kind::kString;
      return ParseString(&out->text);
    }
    if (c == 't') return Literal("true", out, Value::Kind::kBool, true);
    if (c == 'f') return Literal("false", out, Value::Kind::kBool, false);
    if (c == 'n') return Literal("null", out, Value::Kind::kNull, false);
    const char* start = s_.c_str() + i_;
    char* end = nullptr;
    out->number = std::strtod(start, &end);
    // strtod reports through end how far it read: for "-12.5," the cursor moves five characters
    // and stays on the comma. Nothing read means no value starts here.
    if (end == start) return Fail("unexpected character");
    out->kind = Value::Kind::kNumber;
    i_ += static_cast<std::size_t>(end - start);
    return true;
  }
  bool ParseString(std::string* out) {
    // Steps over the opening quote, which callers must have checked.
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (i_ >= s_.size()) return Fail("end in an escape");
      char e = s_[i_++];
      switch (e) {
        case '"':
          *out += '"';
          break;
        case '\\':
          *out += '\\';
          break;
        case '/':
          *out += '/';
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'u': {
          if (i_ + 4 > s_.size()) return Fail("short \\u escape");
          unsigned cp = static_cast<unsigned>(std::strtoul(s_.substr(i_, 4).c_str(), nullptr, 16));
          i_ += 4;
          if (cp < 0x80) {
            *out += static_cast<char>(cp);
          } else if (cp < 0x800) {
            *out += static_cast<char>(0xC0 | (cp >> 6));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
          } else {
            return Fail("\\u escape beyond what these tests need");
          }
          break;
        }
        default:
          return Fail("bad escape");
      }
    }
    if (i_ >= s_.size()) return Fail("unterminated string");
    ++i_;
    return true;
  }
  bool ParseArray(Value* out) {
    out->kind = Value::Kind::kArray;
    ++i_;
    Blanks();
    // The empty array is handled before the loop because the loop demands a value each round; that
    // is also why "[1,]" fails.
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return true;
    }
    for (;;) {
      Value v;
      if (!ParseValue(&v)) return false;
      out->items.push_back(std::move(v));
      Blanks();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ']') {
        ++i_;
        return true;
      }
      return Fail("expected , or ]");
    }
  }
  bool ParseObject(Value* out) {
    out->kind = Value::Kind::kObject;
    ++i_;
    Blanks();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return true;
    }
    for (;;) {
      Blanks();
      std::string name;
      // The quote is tested before ParseString, which skips one character unseen. If ParseString
      // fails, this message replaces its own.
      if (i_ >= s_.size() || s_[i_] != '"' || !ParseString(&name)) return Fail("expected a member name");
      Blanks();
      if (i_ >= s_.size() || s_[i_] != ':') return Fail("expected :");
      ++i_;
      Value v;
      if (!ParseValue(&v)) return false;
      // Tested before either container changes, so order and members hold the same names, each
      // once. The value is already read, so the reported offset lies after it.
      if (out->members.count(name)) return Fail("member " + name + " twice");
      out->order.push_back(name);
      out->members[name] = std::move(v);
      Blanks();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
        return true;
      }
      return Fail("expected , or }");
    }
  }

  // A reference, not a copy: the text must outlive the Reader, so don't construct one from a
  // temporary string.
  const std::string& s_;
  std::size_t i_ = 0;
  std::string error_;
};

}  // namespace json
