/*
 * Text helpers with no state between calls: lines are cut from a view that each call moves
 * forward, command lines are split in one left-to-right scan, and names are compared through one
 * ASCII fold, so that same_name, wildcard_match and listing_order agree on which bytes count as
 * equal.
 */
#include "batch_text.h"

#include <algorithm>

namespace dtk::batch {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Only A to Z are lowered; bytes from 0x80 up stay as they are, so letters outside ASCII match
// only in the same case.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool next_line(std::string_view& rest, std::string& line) {
  if (rest.empty()) return false;
  const std::size_t end = rest.find('\n');
  const std::string_view raw = rest.substr(0, end);
  // Without a further LF the whole rest is taken and rest becomes empty; after a final LF rest is
  // empty too, so "a\r\nb\r\n" gives "a" and "b" and then false.
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  line.assign(raw);
  // Only one CR is dropped: "a\r\r\n" leaves "a\r", which the run then refuses.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  while (next_line(text, line)) lines.push_back(line);
  return lines;
}

std::string_view trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

CommandParts split_command(std::string_view line) {
  CommandParts parts;
  // The whole line is checked before splitting, so a "|" or "&" inside what would be a file name
  // is refused as well.
  if (line.find_first_of("|&") != std::string_view::npos) {
    parts.error = "pipes and \"&\" are not supported";
    return parts;
  }
  std::size_t i = 0;
  const std::size_t n = line.size();
  auto ends_word = [](char c) { return is_blank(c) || c == '<' || c == '>'; };
  while (i < n) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '<' || line[i] == '>') {
      RedirectKind kind = line[i] == '<' ? RedirectKind::input : RedirectKind::output;
      ++i;
      // ">>" counts only when the two are adjacent: "> >x" makes an output redirection whose name
      // starts at ">", which gives the missing-name error.
      if (kind == RedirectKind::output && i < n && line[i] == '>') {
        kind = RedirectKind::append;
        ++i;
      }
      while (i < n && is_blank(line[i])) ++i;
      std::size_t b = i;
      while (i < n && !ends_word(line[i])) ++i;
      if (i == b) {
        parts.error = "a redirection without a file name";
        return parts;
      }
      parts.redirects.push_back({kind, std::string(line.substr(b, i - b))});
      continue;
    }
    std::size_t b = i;
    while (i < n && !ends_word(line[i])) ++i;
    // A word also ends at "<" or ">", so "prog<in" gives the word "prog" and the input file "in".
    parts.words.emplace_back(line.substr(b, i - b));
  }
  return parts;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Greedy walk with one saved "*": on a mismatch the last "*" takes one character more.
  std::size_t p = 0;
  std::size_t s = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_s = 0;
  while (s < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_s = s;
    } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[s]))) {
      ++p;
      ++s;
    } else if (star != std::string_view::npos) {
      // For "*b" against "aab", the star takes "a", then "aa", and then "b" matches the last
      // character.
      p = star + 1;
      s = ++star_s;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool takes_every_name(std::string_view pattern) {
  // "*.*" and "?*" pass; "?.?" has no star and "a*" has a letter, so both fail.
  return pattern.find('*') != std::string_view::npos && pattern.find_first_not_of("*?.") == std::string_view::npos;
}

bool listing_order(const std::string& a, const std::string& b) {
  const bool folded_less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                        [](char x, char y) {
                                                          return static_cast<unsigned char>(fold(x)) <
                                                                 static_cast<unsigned char>(fold(y));
                                                        });
  if (folded_less) return true;
  if (!same_name(a, b)) return false;  // b sorts first without regard to case
  return a < b;
}

PathParts split_path(std::string_view path) {
  PathParts r;
  // "C:x" counts through its second character, whatever the first one is.
  r.rooted = (!path.empty() && path[0] == '\\') || (path.size() >= 2 && path[1] == ':');
  r.has_slash = path.find('/') != std::string_view::npos;
  r.names_folder = !path.empty() && path.back() == '\\';
  std::size_t b = 0;
  // The loop runs up to b equal to the size, so the last part is taken; a path "x\\y\" gives the
  // parts "x" and "y".
  while (b <= path.size()) {
    std::size_t e = path.find('\\', b);
    if (e == std::string_view::npos) e = path.size();
    if (e > b) r.parts.emplace_back(path.substr(b, e - b));
    b = e + 1;
  }
  return r;
}

Climb climb(const std::vector<std::string>& parts) {
  Climb c;
  for (const std::string& p : parts) {
    if (p == "..") {
      // "..\a\.." ends with net -1 and lowest -1; "a\.." ends with net 0 and lowest 0.
      c.lowest = std::min(c.lowest, --c.net);
    } else if (p != ".") {
      ++c.net;
    }
  }
  return c;
}

}  // namespace dtk::batch
