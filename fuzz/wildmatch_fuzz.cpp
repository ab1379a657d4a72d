// libFuzzer target: WildMatch must agree with the plain two-cursor algorithm.
// The input is split at its first 0 byte into pattern and text (at the middle
// if it has none). Each string gets a heap block of exactly its size, so
// AddressSanitizer reports any read past its NUL.
#include <ZembraFunctions/wildcard/wildmatch.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/reference_wildmatch.h"

namespace {

using ZembraFunctions::testing::ReferenceWildMatch;

// Copies bytes up to the first 0 (or the end) into a block that ends at the NUL.
std::unique_ptr<char[]> Terminated(const std::uint8_t* begin, const std::uint8_t* end) {
  const void* nul = std::memchr(begin, 0, static_cast<std::size_t>(end - begin));
  const std::size_t size = nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - begin)
                                          : static_cast<std::size_t>(end - begin);
  std::unique_ptr<char[]> out(new char[size + 1]);
  if (size != 0) std::memcpy(out.get(), begin, size);
  out[size] = '\0';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* end = data + size;
  const void* nul = size != 0 ? std::memchr(data, 0, size) : nullptr;
  const std::uint8_t* text_begin = nul != nullptr ? static_cast<const std::uint8_t*>(nul) + 1 : data + size / 2;
  const std::unique_ptr<char[]> wild = Terminated(data, nul != nullptr ? text_begin - 1 : text_begin);
  const std::unique_ptr<char[]> text = Terminated(text_begin, end);
  const bool expected = ReferenceWildMatch(wild.get(), text.get());
  if (WildMatch(wild.get(), text.get()) != expected) {
    std::fprintf(stderr, "WildMatch disagrees with the reference (expected %d) for pattern \"%s\", text \"%s\"\n",
                 expected, wild.get(), text.get());
    std::abort();
  }
  return 0;
}
