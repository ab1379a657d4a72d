// The painters of the three views, and the intake of scope samples.
#include <algorithm>
#include <cmath>
#include <string>
#include <stdexcept>

#include "painter_math.h"
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions {
namespace {

float Sample(std::span<const float> data, std::size_t x, std::size_t width) {
  if (x >= data.size())
    throw std::out_of_range("scope data has " + std::to_string(data.size()) + " samples for a control " +
                            std::to_string(width) + " pixels wide");
  return data[x];
}

}  // namespace

void Visualization::Visualization_Paint(host::UserControl& /*sender*/, host::PaintEventArgs& e) {
  // The host's update handler may dispose or destroy the control inside the painter, which
  // releases PaintVisualization: the copy keeps the painter alive until it returns.
  const VisualizationHandler painter = PaintVisualization;
  painter(e);
}

void Visualization::PaintSpectrum(host::PaintEventArgs& e) {
  const host::ControlWatch watch(*this);
  Raise(SpectrumUpdateRequired);
  if (!watch) return;
  const int width = Width(), height = Height();
  const int bands = SPECTRUM_BANDS;
  const std::int32_t band_width = painting::BandWidth(width, bands);
  host::Graphics& graphics = e.Graphics();
  graphics.SmoothingMode(host::SmoothingMode::HighQuality);
  if (!Brush || !Pen) return;
  std::int64_t x = 0;
  for (int b = 0; b < bands && x < width; ++b, x += band_width) {
    const std::int32_t bar = painting::DrawableBar(painting::LevelInPixels(spectrum_data[1][b], height));
    const std::int32_t peak = painting::LevelInPixels(spectrum_data[2][b], height);
    graphics.FillRectangle(*Brush, static_cast<float>(x), static_cast<float>(std::int64_t{height} - bar),
                           static_cast<float>(band_width), static_cast<float>(bar));
    const std::int32_t y = painting::SaturateToInt32(std::int64_t{height} - peak);
    graphics.DrawLine(*Pen, static_cast<int>(x), y, painting::SaturateToInt32(x + band_width), y);
  }
}

void Visualization::PaintScope(host::PaintEventArgs& e) {
  const host::ControlWatch watch(*this);
  Raise(ScopeUpdateRequired);
  if (!watch) return;
  const int width = Width(), height = Height();
  host::Graphics& graphics = e.Graphics();
  graphics.SmoothingMode(host::SmoothingMode::HighQuality);
  if (!Brush || !wave_data) return;
  // Columns the host has not supplied (the control grew since) stay empty.
  for (const std::vector<float>& row : *wave_data) {
    const int columns = std::min<std::size_t>(row.size(), static_cast<std::size_t>(width));
    for (int x = 0; x < columns; ++x) {
      if (!std::isfinite(row[x])) continue;
      graphics.FillRectangle(*Brush, static_cast<float>(x), painting::ScopeRow(row[x], height), 1.0f, 1.0f);
    }
  }
}

void Visualization::PaintNothing(host::PaintEventArgs& /*e*/) {}

void Visualization::UpdateScopeData(std::span<const float> left_data, std::span<const float> right_data) {
  const std::size_t width = static_cast<std::size_t>(Width());
  // The rows keep their storage from frame to frame, so a steady width allocates nothing.
  if (!wave_data) wave_data.emplace();
  auto& [left, right] = *wave_data;
  left.resize(width);
  right.resize(width);
  // Up to the shorter array's end as plain copies; a short array then throws at its end, as
  // column by column it would, with the columns before it written and the rest 0.
  const std::size_t whole = std::min({width, left_data.size(), right_data.size()});
  std::copy_n(left_data.begin(), whole, left.begin());
  std::copy_n(right_data.begin(), whole, right.begin());
  std::fill(left.begin() + static_cast<std::ptrdiff_t>(whole), left.end(), 0.0f);
  std::fill(right.begin() + static_cast<std::ptrdiff_t>(whole), right.end(), 0.0f);
  for (std::size_t x = whole; x < width; ++x) {
    left[x] = Sample(left_data, x, width);
    right[x] = Sample(right_data, x, width);
  }
}

}  // namespace ZembraFunctions
