// Pens: the lines a Graphics draws.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <cstdint>

#include "color.h"
#include <ZembraFunctions/export.h>

namespace ZembraFunctions::host {

/// A solid pen one pixel wide.
class ZF_EXPORT Pen {
 public:
  /// A pen of that colour.
  explicit Pen(host::Color color);
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;

  host::Color Color() const { return color_; }  ///< The colour it draws in.
  float Width() const { return 1.0f; }          ///< Always one pixel.
  /// Unique within the process for the pen's whole life, like Brush::Id.
  std::uint64_t Id() const { return id_; }

 private:
  host::Color color_;
  std::uint64_t id_;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
