// The right-click band menu, and the band count it shares between all controls.
#include <bit>
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "test_visualization.h"

namespace ZembraFunctions::testing {
namespace {

using host::GraphicsCall;

class BandMenuTest : public ::testing::Test {
 protected:
  // Reads the check marks from a real popup, in menu order, and closes it again so that the next
  // click starts without an open menu.
  std::vector<bool> Checks(Visualization& control) {
    loop.Click(control, host::MouseButtons::Right, 2, 2);
    std::vector<bool> checks;
    for (const auto& item : loop.OpenMenu()->MenuItems()) checks.push_back(item->Checked());
    loop.CloseMenu();
    return checks;
  }
  // Counts only the filled rectangles of one recorded paint, each comparison adding 0 or 1; other
  // calls, such as lines, are left out.
  std::size_t BarsDrawn(Visualization& control) {
    std::size_t fills = 0;
    for (const auto& c : RecordPaint(loop, control)) fills += c.Type == GraphicsCall::Kind::FillRectangle;
    return fills;
  }

  // Must stay above guard, whose initialiser uses it: members are made in this order and destroyed
  // in reverse, so the loop outlives the guard.
  host::headless::MessageLoop loop;
  BandCountGuard guard{loop};
};

TEST_F(BandMenuTest, SevenItemsFromEightToFiveHundredTwelveBands) {
  TestVisualization control;
  ASSERT_NE(control.ContextMenu(), nullptr);
  const auto items = control.ContextMenu()->MenuItems();
  const std::vector<std::string> texts{"8 bands", "16 bands", "32 bands", "64 bands", "128 bands", "256 bands",
                                       "512 bands"};
  ASSERT_EQ(items.size(), texts.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]->Text(), texts[i]);
    // The pointer form of any_cast gives null unless the stored type matches exactly, so a tag
    // holding a plain int would fail here.
    const auto* tag = std::any_cast<std::uint32_t>(&items[i]->Tag());
    ASSERT_NE(tag, nullptr) << "item " << i << " is not tagged with an unsigned 32-bit count";
    // Each item doubles the one before: item 0 is 8, item 4 is 128 and item 6 is 512.
    EXPECT_EQ(*tag, 8u << i);
  }
}

TEST_F(BandMenuTest, TheFirstPopupChecksOnlyOneHundredTwentyEight) {
  TestVisualization control;
  EXPECT_EQ(Checks(control), (std::vector<bool>{false, false, false, false, true, false, false}));
}

TEST_F(BandMenuTest, APickInOneControlChangesEveryControl) {
  TestVisualization first, second;
  second.Setup(300, 100);
  // At 128 bands each would get 300 / 128, about 2.3 pixels. The test expects whole pixels rounded
  // up to 3, so only 100 bars fit.
  EXPECT_EQ(BarsDrawn(second), 100u) << "three-pixel bands across 300 pixels";
  loop.Click(first, host::MouseButtons::Right, 2, 2);
  // Item 6 is 512 bands. It is picked on the first control, and everything after this is checked
  // on the second.
  loop.PickMenuItem(6);
  EXPECT_EQ(Checks(second), (std::vector<bool>{false, false, false, false, false, false, true}));
  EXPECT_EQ(BarsDrawn(second), 300u) << "one-pixel bands across 300 pixels";
  std::vector<float> bins(512);
  // Strictly falling values make every bin different, so a band that took its neighbour's bin
  // would show.
  for (int i = 0; i < 512; ++i) bins[i] = 1.0f / (1 + i);
  second.UpdateSpectrumData(bins, bins);
  // With 512 bands over 512 bins each band holds a single bin, hence exact equality.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(second.Band(i), second.Bin(i)) << "band " << i;
}

TEST_F(BandMenuTest, APickChangesNothingElseAtThatMoment) {
  TestVisualization control;
  std::vector<float> bins(512, 0.0f);
  // One lone peak: regrouping the bins into other bands at the moment of the pick would change the
  // stored data.
  bins[100] = 1.0f;
  control.UpdateSpectrumData(bins, bins);
  const auto before = control.spectrum_data;
  for (std::size_t index : {4u, 0u}) {  // the count in use, then another
    loop.Click(control, host::MouseButtons::Right, 2, 2);
    loop.PickMenuItem(index);
    EXPECT_FALSE(loop.IsInvalidated(control)) << "item " << index;
    EXPECT_EQ(control.spectrum_data, before) << "item " << index;
  }
}

TEST_F(BandMenuTest, ACountThatWouldOverrunTheBandsIsRefused) {
  TestVisualization control;
  auto& item = *control.ContextMenu()->MenuItems()[0];
  // Too many, none, and a count within the limit that is not on the menu. The popup still opens
  // with these number tags; the pick is what throws.
  for (std::uint32_t tag : {1000u, 0u, 100u}) {
    item.Tag(tag);
    loop.Click(control, host::MouseButtons::Right, 2, 2);
    EXPECT_THROW(loop.PickMenuItem(0), std::out_of_range) << "tag " << tag;
  }
  item.Tag(std::string("eight"));
  // Text that is not a number already fails when the popup opens, with a different exception from
  // a refused count.
  EXPECT_THROW(loop.Click(control, host::MouseButtons::Right, 2, 2), std::invalid_argument);
  item.Tag(std::string("16"));  // a decimal text is read back as its number
  loop.Click(control, host::MouseButtons::Left, 2, 2);
  loop.Click(control, host::MouseButtons::Right, 2, 2);
  loop.PickMenuItem(0);
  control.Setup(160, 10);
  // Set explicitly after the left click, so that the paint below is of the spectrum and its fills
  // are bars.
  control.VisualizationType(Visualization::VisualizationTypes::SPECTRUM);
  // Sixteen bands across 160 pixels are 10 pixels each, so all of them fit and the number of fills
  // is the band count.
  EXPECT_EQ(BarsDrawn(control), 16u);
}

TEST_F(BandMenuTest, TheHostsBandCountDoesWhatAPickDoes) {
  TestVisualization control, other;
  // 64 has to stay last: the refusals below expect it to be the count still in force.
  for (int bands : {8, 512, 64}) {
    const auto before = control.spectrum_data;
    TestVisualization::SpectrumBands(bands);
    EXPECT_EQ(TestVisualization::SpectrumBands(), bands);
    EXPECT_FALSE(loop.IsInvalidated(control)) << bands << " bands";
    EXPECT_EQ(control.spectrum_data, before) << bands << " bands";
    std::vector<bool> expected(7, false);
    // The trailing zeros of a power of two give its exponent, and 8 is 2 to the 3rd: 8 maps to
    // item 0, 64 to item 3 and 512 to item 6.
    expected[static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(bands)) - 3)] = true;
    EXPECT_EQ(Checks(other), expected) << "the other control's menu after " << bands << " bands";
  }
  // Zero, a negative, powers of two just below and just above the range, and a number in range
  // that is no power of two. Here the exception is invalid_argument, whereas a refused menu pick
  // throws out_of_range.
  for (int refused : {0, -8, 4, 100, 1024}) {
    EXPECT_THROW(TestVisualization::SpectrumBands(refused), std::invalid_argument) << refused;
    EXPECT_EQ(TestVisualization::SpectrumBands(), 64) << "unchanged after " << refused;
  }
}

}  // namespace
}  // namespace ZembraFunctions::testing
