// Tests for WildMatch: fixed cases, the shared public test vectors, and
// comparisons with the plain two-cursor algorithm on random and long inputs.
#include <ZembraFunctions/wildcard/wildmatch.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "wildcard/segment_search.h"

#include "reference_wildmatch.h"

namespace {

using ZembraFunctions::testing::ReferenceWildMatch;

bool Match(const std::string& wild, const std::string& text) { return WildMatch(wild.c_str(), text.c_str()); }

// Escapes unprintable bytes so a failing row can be read and pasted back.
std::string Show(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (s.size() > 80) return out.substr(0, 80) + "...\" (" + std::to_string(s.size()) + " bytes)";
  return out + "\"";
}

struct Case {
  std::string wild;
  std::string text;
  bool expected;
};

TEST(WildMatchTest, Table) {
  const Case cases[] = {
      // The edge cases that pin down the meaning.
      {"", "", true},
      {"*", "", true},
      {"", "a", false},
      {"?", "", false},
      {"*?", "", false},
      {"**", "x", true},
      {"a?c", "abc", true},
      {"a*", "a", true},
      {"a*c", "ac", true},
      {"a*c", "abcbd", false},
      {"*b", "ab", true},
      {"a*b*c", "axxbyyc", true},
      {"*a*", "banana", true},
      {"*.txt", "notes.txt", true},
      {"*.txt", "notes.txt.bak", false},
      {"ABC", "abc", false},
      // Pattern and text of unequal length without stars.
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"???", "ab", false},
      {"???", "abc", true},
      // The segments before the first and after the last star may not overlap.
      {"a*a", "a", false},
      {"a*a", "aa", true},
      {"ab*ba", "aba", false},
      {"ab*ba", "abba", true},
      {"*ab*ba", "aba", false},
      {"*aa*aa", "aaa", false},
      {"*aa*aa", "aaaa", true},
      // A middle segment must take its leftmost place to leave room for the rest.
      {"*a*b*c", "cbacba", false},
      {"*a*b*c", "abcabc", true},
      {"*ab*b", "abab", true},
      {"*abc*", "ababc", true},
      {"*aab*", "aaab", true},
      {"a**b", "ab", true},
      {"*?*?*", "x", false},
      {"*?*?*", "xy", true},
      {"*a?c*", "xxabxcabcx", true},
      {"*a?c*", "xxabxcab", false},
      {"*?b", "b", false},
      // Star and question mark in the text are ordinary bytes.
      {"a*", "a*", true},
      {"a?b", "a?b", true},
      {"\\*", "*", false},
      {"\\*", "\\anything", true},
      {"[ab]", "a", false},
      {"[ab]", "[ab]", true},
      // Separators and dots get no special treatment.
      {"*", "a/b", true},
      {"a?b", "a/b", true},
      {"*.c", ".c", true},
      {"?c", ".c", true},
      // Bytes from 0x80 up compare as themselves, '?' takes one of them.
      {"\xff", "\xff", true},
      {"\x80", "\xff", false},
      {"?", "\xc3\xa9", false},
      {"??", "\xc3\xa9", true},
      {"*\xe9", "caf\xc3\xa9", false},
      {"*\xa9", "caf\xc3\xa9", true},
      {"*\x80?\xff*", "ab\x80\x7f\xff", true},
      {"*\x80?\xff*", "ab\x80\xff", false},
      {"caf\xc3\xa9*", "caf\xc3\xa9s", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Match(c.wild, c.text), c.expected) << Show(c.wild) << " vs " << Show(c.text);
    EXPECT_EQ(ReferenceWildMatch(c.wild.c_str(), c.text.c_str()), c.expected)
        << "table row disagrees with the reference: " << Show(c.wild) << " vs " << Show(c.text);
  }
}

TEST(WildMatchTest, NullPointerIsNoMatch) {
  EXPECT_FALSE(WildMatch(nullptr, "a"));
  EXPECT_FALSE(WildMatch("*", nullptr));
  EXPECT_FALSE(WildMatch(nullptr, nullptr));
}

// Decodes the escapes described in the header of the vector file.
std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char e = field[++i];
    if (e == 'x' && i + 2 < field.size()) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (e == 't') {
      out += '\t';
    } else if (e == 'n') {
      out += '\n';
    } else if (e == 'r') {
      out += '\r';
    } else {
      out += e;
    }
  }
  return out;
}

TEST(WildMatchTest, PublicVectors) {
  const std::string path = std::string(ZF_TESTDATA_DIR) + "/wildmatch_public_cases.tsv";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "cannot open " << path;
  std::string line;
  int line_number = 0;
  int cases = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string::npos) << path << ":" << line_number << ": expected three fields";
    const std::string wild = Unescape(line.substr(0, tab1));
    const std::string text = Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1));
    const std::string expected = line.substr(tab2 + 1);
    ASSERT_TRUE(expected == "0" || expected == "1") << path << ":" << line_number;
    EXPECT_EQ(Match(wild, text), expected == "1")
        << path << ":" << line_number << ": " << Show(wild) << " vs " << Show(text);
    ++cases;
  }
  EXPECT_EQ(cases, 302) << "the vector file changed size";
}

// Draws strings from a small alphabet, so that near matches are common.
class RandomStrings {
 public:
  explicit RandomStrings(unsigned seed) : rng_(seed) {}

  std::string Draw(std::string_view alphabet, std::size_t max_size) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, max_size)(rng_), ' ');
    for (char& c : s) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng_)];
    return s;
  }

  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

// Runs `count` random pairs and returns a description of each disagreement.
std::vector<std::string> CompareRandomPairs(unsigned seed, int count) {
  // Letters repeat to weigh them above the wildcards.
  static constexpr std::string_view kPatternBytes = "aab*?\x80\xff";
  static constexpr std::string_view kTextBytes = "aaab*?\x80\xff";
  RandomStrings random(seed);
  std::vector<std::string> failures;
  for (int i = 0; i < count; ++i) {
    const std::string wild = random.Draw(kPatternBytes, 10);
    const std::string text = random.Draw(kTextBytes, 14);
    const bool expected = ReferenceWildMatch(wild.c_str(), text.c_str());
    if (Match(wild, text) != expected) {
      failures.push_back(Show(wild) + " vs " + Show(text) + ": expected " + (expected ? "true" : "false"));
    }
  }
  return failures;
}

TEST(WildMatchTest, AgreesWithReferenceOnRandomShortInputs) {
  const std::vector<std::string> failures = CompareRandomPairs(20240601, 300000);
  for (std::size_t i = 0; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " disagreements";
}

// Texts longer than the direct search budget, with segments past one 64-bit
// word, so that every search path is compared.
TEST(WildMatchTest, AgreesWithReferenceOnRandomLongInputs) {
  RandomStrings random(77);
  int failures = 0;
  for (int i = 0; i < 3000 && failures < 20; ++i) {
    std::string text = random.Draw("aab", 3000);
    std::string wild;
    const std::size_t pieces = 1 + random.Below(4);
    for (std::size_t k = 0; k < pieces; ++k) {
      if (random.Below(4) != 0) wild += '*';
      // Segments cut from the text itself match somewhere, nearly or exactly.
      const std::size_t size = 1 + random.Below(k == 0 && random.Below(2) ? 150 : 12);
      std::string piece = text.size() > size ? text.substr(random.Below(text.size() - size), size) : "ab";
      for (char& c : piece) {
        const std::size_t roll = random.Below(12);
        if (roll == 0) c = '?';
        if (roll == 1) c = c == 'a' ? 'b' : 'a';
      }
      wild += piece;
    }
    if (random.Below(2)) wild += '*';
    const bool expected = ReferenceWildMatch(wild.c_str(), text.c_str());
    if (Match(wild, text) != expected) {
      ++failures;
      ADD_FAILURE() << Show(wild) << " vs " << Show(text) << ": expected " << expected;
    }
  }
}

TEST(WildMatchTest, ConcurrentCallsAgree) {
  constexpr int kThreads = 8;
  std::vector<std::vector<std::string>> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] { failures[t] = CompareRandomPairs(1000 + t, 40000); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(failures[t].empty()) << "thread " << t << ": " << failures[t].size() << " disagreements, first "
                                     << failures[t].front();
  }
}

// Places a needle at every offset of a text longer than the direct loops
// plus the first two memmem spans, so that it straddles each border, and also
// ends the text right after it and inside it. A filler of 'n' makes every
// byte a near miss; one of 'x' leaves the needle alone.
TEST(WildMatchTest, FindsSegmentsAcrossEveryInternalBorder) {
  struct Case {
    std::string wild;
    std::size_t needed;  // bytes from the needle's start to the end of the text
  };
  const Case cases[] = {{"*needle*", 6}, {"*needle*?", 7}, {"*eedl*", 5}};
  const std::size_t size = 4 * ZembraFunctions::wildcard::kFirstWindow + 2048;
  const std::string needle = "needle";
  for (const char filler : {'n', 'x'}) {
    std::string text(size, filler);
    for (const Case& c : cases) {
      for (std::size_t at = 0; at + needle.size() <= size; ++at) {
        text.replace(at, needle.size(), needle);
        for (const std::size_t end : {size, at + needle.size(), at + needle.size() - 1}) {
          const char saved = text[end];
          text[end] = '\0';
          const bool expected = end >= at + c.needed;
          const bool actual = WildMatch(c.wild.c_str(), text.c_str());
          text[end] = saved;
          if (actual != expected) {
            FAIL() << Show(c.wild) << " in '" << filler << "' with the needle at " << at << " of " << end
                   << " bytes: expected " << expected;
          }
        }
        text.replace(at, needle.size(), needle.size(), filler);
      }
    }
  }
}

// Segments with '?' around the word size of the bit-parallel search, and
// with so many distinct bytes that the mask table cannot hold all of them.
TEST(WildMatchTest, LongSegmentsWithAnyByte) {
  std::string many_bytes;
  for (int c = 1; c < 256; ++c) {
    if (c != '*' && c != '?') many_bytes += static_cast<char>(c);
  }
  RandomStrings random(5);
  for (std::size_t size : {1, 2, 63, 64, 65, 127, 128, 129, 200, 300, 700}) {
    for (const std::string_view alphabet : {std::string_view("ab"), std::string_view(many_bytes)}) {
      for (int round = 0; round < 6; ++round) {
        std::string text = random.Draw(alphabet, 4000);
        if (text.size() < size) text += std::string(size, alphabet[0]);
        // Plant the segment late, then disturb a byte in about half the rounds.
        const std::size_t at = text.size() - size - random.Below(std::min<std::size_t>(text.size() - size + 1, 500));
        std::string segment = text.substr(at, size);
        for (std::size_t i = 0; i + 1 < segment.size(); i += 1 + random.Below(3)) segment[i] = '?';
        // An earlier copy that differs only in the last byte fails only at the very end.
        if (at > 2 * size) {
          std::string decoy = text.substr(at, size);
          decoy.back() = decoy.back() == alphabet[0] ? alphabet[1] : alphabet[0];
          text.replace(random.Below(at - 2 * size), size, decoy);
        }
        if (round % 2 == 1) {
          const std::size_t i = random.Below(size);
          segment[i] = segment[i] == alphabet[0] ? alphabet[1] : alphabet[0];
        }
        for (const std::string& wild : {"*" + segment + "*", "*" + segment + "*?", "?*" + segment + "*"}) {
          const bool expected = ReferenceWildMatch(wild.c_str(), text.c_str());
          EXPECT_EQ(Match(wild, text), expected) << "segment of " << size << ": " << Show(wild) << " vs " << Show(text);
        }
      }
    }
  }
}

std::string Any(std::size_t n) { return std::string(n, '?'); }

// Segments with long runs of '?' around the sizes where the search changes
// method: the 64-bit word, kShiftAndBytes, kFirstWindow, and kMaxPieces
// pieces with short runs (shift-and past it) and with long ones (cut into
// pieces past it).
std::vector<std::string> SegmentsWithLongRuns() {
  using ZembraFunctions::wildcard::kFirstWindow;
  using ZembraFunctions::wildcard::kMaxPieces;
  using ZembraFunctions::wildcard::kShiftAndBytes;
  std::vector<std::string> segments;
  for (const std::size_t size : {std::size_t{63}, std::size_t{64}, std::size_t{65}, kShiftAndBytes - 1, kShiftAndBytes,
                                 kShiftAndBytes + 1, kFirstWindow - 1, kFirstWindow, kFirstWindow + 1}) {
    segments.push_back("ab" + Any(size - 4) + "ba");
  }
  segments.push_back("ab" + Any(700) + "bba" + Any(3) + "ab" + Any(5));
  segments.push_back("abb" + Any(300) + "b" + Any(1) + "ab");
  // The pieces follow a sequence without repeats, so that the reference
  // gives up soon at each wrong alignment.
  for (const std::size_t pieces : {kMaxPieces - 1, kMaxPieces, kMaxPieces + 1}) {
    for (const std::size_t run : {3, 70}) {
      std::string segment = "ab";
      for (std::size_t i = 1; i < pieces; ++i) segment += Any(run + i % 2) + (std::popcount(i) % 2 ? "ba" : "ab");
      segments.push_back(segment);
    }
  }
  return segments;
}

// The segment with its '?' filled in by `filler`.
std::string Filled(std::string segment, char filler) {
  for (char& c : segment) {
    if (c == '?') c = filler;
  }
  return segment;
}

// Plants each segment after near misses that use up the direct loops, so
// that its last piece ends at every offset across the end of the first span
// the search measures the text in, and for one segment across the second.
// The text then ends well after the copy, right at its end or one byte
// short, and the copy is exact or has its last byte changed.
TEST(WildMatchTest, LongRunsOfAnyAcrossEveryInternalBorder) {
  using ZembraFunctions::wildcard::kFirstWindow;
  const std::string near_misses(300, 'a');
  // Covers wherever the searched text starts after the near misses.
  constexpr std::size_t kSweep = 512;
  const std::vector<std::string> segments = SegmentsWithLongRuns();
  for (const std::string& segment : segments) {
    const std::string wild = "*" + segment + "*";
    const std::string copy = Filled(segment, 'x');
    const std::size_t last = segment.find_last_not_of('?') + 1;
    std::vector<std::size_t> borders = {kFirstWindow};
    if (&segment == &segments.front()) borders.push_back(3 * kFirstWindow);
    for (const std::size_t border : borders) {
      const std::size_t first_end = near_misses.size() + std::max(border, last);
      std::string text = near_misses + std::string(first_end + kSweep + copy.size(), 'x');
      for (std::size_t end = first_end; end < first_end + kSweep; ++end) {
        const std::size_t at = end - last;
        for (const bool exact : {true, false}) {
          text.replace(at, copy.size(), copy);
          if (!exact) text[end - 1] = text[end - 1] == 'a' ? 'b' : 'a';
          for (const std::size_t size : {text.size(), at + segment.size(), at + segment.size() - 1}) {
            const char saved = text[size];
            text[size] = '\0';
            const bool expected = ReferenceWildMatch(wild.c_str(), text.c_str());
            const bool actual = WildMatch(wild.c_str(), text.c_str());
            text[size] = saved;
            if (actual != expected) {
              FAIL() << Show(wild) << " planted " << (exact ? "exactly" : "with its last byte changed") << " at "
                     << at << " of " << size << " bytes: expected " << expected;
            }
          }
          text.replace(at, copy.size(), copy.size(), 'x');
        }
      }
    }
  }
}

// Random segments of literal pieces and long runs of '?', mostly cut from
// the text itself, so that pieces match often and the whole rarely does.
TEST(WildMatchTest, AgreesWithReferenceOnLongRunsOfAny) {
  RandomStrings random(4242);
  int failures = 0;
  for (int i = 0; i < 2000 && failures < 20; ++i) {
    const std::string text = random.Draw(random.Below(2) ? "ab" : "abc", 1 + random.Below(4) * 1500);
    std::string wild = random.Below(3) == 0 ? text.substr(0, random.Below(3)) : "";
    for (std::size_t segments = 1 + random.Below(3); segments != 0; --segments) {
      wild += '*';
      if (random.Below(3) == 0) wild += Any(random.Below(300));
      const std::size_t pieces = 1 + (random.Below(4) == 0 ? random.Below(200) : random.Below(4));
      for (std::size_t k = 0; k < pieces; ++k) {
        if (k != 0) wild += Any(1 + (random.Below(3) == 0 ? random.Below(400) : random.Below(3)));
        const std::size_t size = 1 + random.Below(4);
        wild += text.size() > size ? text.substr(random.Below(text.size() - size), size) : "ab";
      }
      if (random.Below(3) == 0) wild += Any(random.Below(300));
    }
    wild += random.Below(2) ? "*" : Any(random.Below(3));
    const bool expected = ReferenceWildMatch(wild.c_str(), text.c_str());
    if (Match(wild, text) != expected) {
      ++failures;
      ADD_FAILURE() << Show(wild) << " vs " << Show(text) << ": expected " << expected;
    }
  }
}

// The case that makes the two-cursor algorithm quadratic, in the last and in
// a middle position.
TEST(WildMatchTest, AlmostMatchingSegments) {
  std::string segment;
  for (int i = 0; i < 100; ++i) segment += "a?";
  segment.back() = 'b';
  const std::string text(100000, 'a');
  EXPECT_FALSE(Match("*" + segment, text));
  EXPECT_FALSE(Match("*" + segment + "*", text));
  EXPECT_TRUE(Match("*" + segment, text + "b"));
  EXPECT_TRUE(Match("*" + segment + "*", text + "b" + text));
  EXPECT_TRUE(Match("*" + segment.substr(0, 199) + "*", text));
  // Enough near misses to leave the direct loop, then the only fit runs into the end segment.
  const std::string run(300, 'a');
  EXPECT_FALSE(Match("*ax*x", run + "ax"));
  EXPECT_TRUE(Match("*ax*x", run + "axx"));
  EXPECT_FALSE(Match("*a?x*x", run + "abx"));
  EXPECT_TRUE(Match("*a?x*x", run + "abxx"));
}

// Puts each string right before an inaccessible page, so that any read past
// its NUL faults.
class GuardedString {
 public:
  explicit GuardedString(const std::string& s) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    size_ = (s.size() + 1 + page - 1) / page * page + page;
    void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<char*>(base);
    if (mprotect(base_ + size_ - page, page, PROT_NONE) != 0) std::abort();
    str_ = base_ + size_ - page - s.size() - 1;
    std::memcpy(str_, s.c_str(), s.size() + 1);
  }
  ~GuardedString() { munmap(base_, size_); }
  GuardedString(const GuardedString&) = delete;
  GuardedString& operator=(const GuardedString&) = delete;

  const char* c_str() const { return str_; }

 private:
  char* base_;
  char* str_;
  std::size_t size_;
};

TEST(WildMatchTest, ReadsNothingPastEitherNul) {
  std::string almost;
  for (int i = 0; i < 100; ++i) almost += "a?";
  const std::string long_text(20000, 'a');
  const std::string wilds[] = {"",      "*",     "a",    "?",        "a*",         "*a",          "*b",
                               "*b*",   "*a?b*", "*ab",  "*aaaa*b",  "a*" + almost, "*" + almost + "*",
                               "??*?", "*aab*", "*?b*", "*a*a*a*b", "*aaaaaaaaaaaaaaaaaaaab*", "*a?ab", "*?",
                               // Searched by their pieces, or by length alone.
                               "*" + Any(300) + "b*", "*b" + Any(700) + "a*b", "*" + Any(19999) + "a*",
                               "*a" + Any(20000) + "*", "*" + Any(20001) + "*"};
  const std::string texts[] = {"", "a", "ab", "aab", "ba", long_text, long_text + "b", long_text.substr(0, 999)};
  for (const std::string& wild : wilds) {
    const GuardedString guarded_wild(wild);
    for (const std::string& text : texts) {
      const GuardedString guarded_text(text);
      EXPECT_EQ(WildMatch(guarded_wild.c_str(), guarded_text.c_str()), ReferenceWildMatch(wild.c_str(), text.c_str()))
          << Show(wild) << " vs " << Show(text);
    }
  }
}

// A middle segment of '?' alone, placed by the direct loop and, after near
// misses, by the search, with the text ending before it, at its end and
// after it; each string ends at an inaccessible page.
TEST(WildMatchTest, SegmentOfAnyAloneLongerThanTheRest) {
  for (const std::size_t run : {1, 64, 300, 5000, 70000}) {
    for (const std::string& before : {std::string("ab"), std::string(300, 'a') + "ab"}) {
      for (const std::size_t rest : {run - 1, run, run + 1}) {
        const GuardedString text(before + std::string(rest, 'c'));
        for (const std::string& wild : {"*ab*" + Any(run) + "*", "*ab*" + Any(run) + "*c", "*b*" + Any(run) + "*?",
                                        "*ab*" + Any(run) + "*c*", "?*" + Any(run) + "*"}) {
          const GuardedString guarded_wild(wild);
          EXPECT_EQ(WildMatch(guarded_wild.c_str(), text.c_str()), ReferenceWildMatch(wild.c_str(), text.c_str()))
              << Show(wild) << " vs " << Show(text.c_str());
        }
      }
    }
  }
}

TEST(WildMatchLibraryTest, ExportedByNameWithCLinkage) {
  void* library = dlopen(ZF_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // Callers that load the symbol read the result as one byte, 0 or 1.
  using ByteResult = unsigned char (*)(const char*, const char*);
  const auto wild_match = reinterpret_cast<ByteResult>(dlsym(library, "WildMatch"));
  ASSERT_NE(wild_match, nullptr) << dlerror();
  EXPECT_EQ(wild_match("*.txt", "notes.txt"), 1);
  EXPECT_EQ(wild_match("*.txt", "notes.txt.bak"), 0);
  EXPECT_EQ(wild_match(nullptr, "x"), 0);
  dlclose(library);
}

}  // namespace
