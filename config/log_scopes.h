// The log scopes of the properties file, its settings and their expansion. The texts are
// the log's format: readers of the log (kitcheck among them) compare these constants,
// never a copy.
#pragma once

namespace LogScope {

inline constexpr char kProfileValueCut[] = "DataControl::ReadProfileValue::cut";
inline constexpr char kByteOrderMark[] = "DataControl::GetProperties::byteordermark";
inline constexpr char kPropertiesCodePage[] = "DataControl::GetProperties::codepage";
inline constexpr char kMasterProperty[] = "DataControl::GetProperties::masterProperty";
// An expansion past the bound: in a numbered series, or in a value's placeholders.
inline constexpr char kJoinOverflow[] = "DataControl::JoinNumberedSettings";
inline constexpr char kExpandOverflow[] = "DataControl::ExpandProperties";

}  // namespace LogScope
