// The right-click menu that picks the number of spectrum bands for every control.
#include <any>
#include <charconv>
#include <stdexcept>
#include <string>

#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions {
namespace {

constexpr std::uint32_t kFewestBands = 8;
constexpr std::uint32_t kMostBands = 512;

// A tag read back as a decimal integer, whichever integer type or text holds it.
std::int64_t TagAsInteger(const std::any& tag) {
  if (auto* v = std::any_cast<std::uint32_t>(&tag)) return *v;
  if (auto* v = std::any_cast<std::int32_t>(&tag)) return *v;
  if (auto* v = std::any_cast<std::int64_t>(&tag)) return *v;
  if (auto* v = std::any_cast<std::uint64_t>(&tag)) return static_cast<std::int64_t>(*v);
  if (auto* text = std::any_cast<std::string>(&tag)) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error == std::errc() && end == text->data() + text->size()) return value;
  }
  throw std::invalid_argument("a band menu item's tag is not a decimal integer");
}

}  // namespace

void Visualization::InitializeBandMenu() {
  std::vector<std::unique_ptr<host::MenuItem>> items;
  for (std::uint32_t n = kFewestBands; n <= kMostBands; n *= 2) {
    auto item = std::make_unique<host::MenuItem>(std::to_string(n) + " bands");
    item->Tag(n);
    item->Click += {this, &Visualization::ChangeSpectrumBands};
    items.push_back(std::move(item));
  }
  band_menu_ = std::make_unique<host::ContextMenu>(std::move(items));
  ContextMenu(band_menu_.get());
  band_menu_->Popup += {this, &Visualization::ContextMenu_Popup};
}

std::int32_t Visualization::SpectrumBands() { return SPECTRUM_BANDS; }

void Visualization::SpectrumBands(std::int32_t bands) {
  if (bands < static_cast<std::int32_t>(kFewestBands) || bands > static_cast<std::int32_t>(kMostBands) ||
      (bands & (bands - 1)) != 0)
    throw std::invalid_argument("the band menu offers no " + std::to_string(bands) + " bands");
  SPECTRUM_BANDS = bands;
}

void Visualization::ContextMenu_Popup(host::ContextMenu& sender, const host::EventArgs& /*e*/) {
  for (const auto& item : sender.MenuItems()) item->Checked(TagAsInteger(item->Tag()) == SPECTRUM_BANDS);
}

void Visualization::ChangeSpectrumBands(host::MenuItem& sender, const host::EventArgs& /*e*/) {
  const std::int64_t bands = TagAsInteger(sender.Tag());
  // Any other count would index past the band rows, so a host's retagged item is refused.
  if (bands < 1 || bands > kMostBands || kMostBands % bands != 0)
    throw std::out_of_range("a band count must divide 512, not " + std::to_string(bands));
  SPECTRUM_BANDS = static_cast<std::int32_t>(bands);
}

}  // namespace ZembraFunctions
