// display_cases.h: how element bytes must show, one table for every front end. Shown is
// the display text of Bytes without any framing, each line break as '\n'.
#pragma once

#include <string_view>

#include <tint/Listing.h>

struct TDisplayCase {
  std::string_view Name;
  std::string_view Bytes;
  tint::TDisplayEncoding Encoding;
  std::string_view Shown;
};

using namespace std::string_view_literals;

// Under Auto, well-formed UTF-8 is expected to stay whole and other bytes to be read singly as
// Windows-1252: C3 A9 remains one letter, while the overlong C0 AF becomes two characters, C3 80
// and C2 AF in UTF-8.
inline constexpr auto Auto = tint::TDisplayEncoding::Auto;
// Here the same C3 A9 must show as two characters, C3 83 and C2 A9 in UTF-8.
inline constexpr auto Cp1252 = tint::TDisplayEncoding::Windows1252;

// clang-format off
inline constexpr TDisplayCase DisplayCases[] = {
  {"plain and tab",          "a b\tc",                  Auto,   "a b\tc"},
  {"LF",                     "a\nb",                    Auto,   "a\nb"},
  {"CR LF",                  "a\r\nb",                  Auto,   "a\nb"},
  {"lone CR",                "a\rb",                    Auto,   "a\nb"},
  {"LF CR is two breaks",    "a\n\rb",                  Auto,   "a\n\nb"},
  {"CR CR LF",               "a\r\r\nb",                Auto,   "a\n\nb"},
  {"escape sequence",        "\x1b[31mred",             Auto,   "\\x1b[31mred"},
  {"zero, bell, backspace",  "\0\a\b"sv,                Auto,   "\\x00\\x07\\x08"},
  {"vertical tab, form feed","\v\f",                    Auto,   "\\x0b\\x0c"},
  {"DEL",                    "\x7f",                    Auto,   "\\x7f"},
  {"C1 from UTF-8",          "\xc2\x85\xc2\x9b",        Auto,   "\\x85\\x9b"},
  {"C1 bytes as 1252",       "\xc2\x85",                Cp1252, "\xc3\x82\xe2\x80\xa6"},
  {"1252 undefined bytes",   "\x81\x8d\x8f\x90\x9d",    Auto,   "\\x81\\x8d\\x8f\\x90\\x9d"},
  {"undefined in 1252 too",  "\x81",                    Cp1252, "\\x81"},
  {"euro byte",              "\x80",                    Auto,   "\xe2\x82\xac"},
  {"no-break space",         "\xc2\xa0",                Auto,   "\xc2\xa0"},
  {"UTF-8 letter",           "\xc3\xa9",                Auto,   "\xc3\xa9"},
  {"UTF-8 letter as 1252",   "\xc3\xa9",                Cp1252, "\xc3\x83\xc2\xa9"},
  {"overlong form",          "\xc0\xaf",                Auto,   "\xc3\x80\xc2\xaf"},
  {"right-to-left override", "a\xe2\x80\xae" "b",       Auto,   "a\\u202eb"},
  {"embeddings, overrides",  "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", Auto,
                                                                "\\u202a\\u202b\\u202c\\u202d"},
  {"isolates",               "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", Auto,
                                                                "\\u2066\\u2067\\u2068\\u2069"},
  {"override bytes as 1252", "\xe2\x80\xae",            Cp1252, "\xc3\xa2\xe2\x82\xac\xc2\xae"},
  {"marks beside the range", "\xe2\x80\x8e\xe2\x80\xaf\xe2\x81\xa5", Auto,
                                                                "\xe2\x80\x8e\xe2\x80\xaf\xe2\x81\xa5"},
  {"astral character",       "\xf0\x9f\x98\x80",        Auto,   "\xf0\x9f\x98\x80"},
  {"cut sequence",           "\xe2\x80",                Auto,   "\xc3\xa2\xe2\x82\xac"},
  {"control in a long run",  "0123456789abcdef\x01xyz", Auto,   "0123456789abcdef\\x01xyz"},
};
// clang-format on
