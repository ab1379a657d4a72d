// The Qt Designer plugin, found as Designer and QUiLoader find plugins (QT_PLUGIN_PATH set to
// the build's plugin folder): the widget in the widget box, and a .ui file that places one
// and sets every property, loaded by QUiLoader and compiled by uic.
#include <QFile>
#include <QPluginLoader>
#include <QUiLoader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>

#include "qt6_env.h"
#include "ui_visualization.h"
#include <ZembraFunctions/host/qt6/visualization_widget.h>

namespace ZembraFunctions::testing {
namespace {

const auto* const screen =
    ::testing::AddGlobalTestEnvironment(new QtOnXvfb({std::string("QT_PLUGIN_PATH=") + ZF_QT_PLUGIN_DIR}));

using host::qt::VisualizationWidget;

constexpr const char* kClass = "ZembraFunctions::host::qt::VisualizationWidget";

class QtDesignerTest : public QtTest {};

TEST_F(QtDesignerTest, ThePluginOffersTheWidget) {
  QUiLoader loader;
  EXPECT_TRUE(loader.availableWidgets().contains(kClass)) << "the plugin is not found through QT_PLUGIN_PATH";
  // What Designer's widget box shows comes from the plugin's description of the widget.
  QDesignerCustomWidgetInterface* plugin = nullptr;
  for (const QString& dir : loader.pluginPaths()) {
    QPluginLoader library(dir + "/libzembrafunctions-designer.so");
    if (auto* found = qobject_cast<QDesignerCustomWidgetInterface*>(library.instance())) plugin = found;
  }
  ASSERT_NE(plugin, nullptr) << "no designer/libzembrafunctions-designer.so in the plugin paths";
  EXPECT_EQ(plugin->name(), kClass);
  EXPECT_EQ(plugin->includeFile(), "ZembraFunctions/host/qt6/visualization_widget.h");
  EXPECT_FALSE(plugin->isContainer());
  EXPECT_TRUE(plugin->domXml().contains(QString("class=\"") + kClass + "\""));
  std::unique_ptr<QWidget> made(plugin->createWidget(nullptr));
  EXPECT_NE(qobject_cast<VisualizationWidget*>(made.get()), nullptr);
}

TEST_F(QtDesignerTest, AUiFileMakesTheWidgetWithThePropertiesItSets) {
  QUiLoader loader;
  QFile file(ZF_QT_UI_FILE);
  ASSERT_TRUE(file.open(QFile::ReadOnly));
  std::unique_ptr<QWidget> root(loader.load(&file));
  ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
  auto* widget = root->findChild<VisualizationWidget*>("spectrum");
  ASSERT_NE(widget, nullptr) << "the .ui file's widget is not a VisualizationWidget";
  EXPECT_EQ(widget->view(), VisualizationWidget::View::Scope);
  EXPECT_EQ(widget->bandCount(), 32);
  EXPECT_EQ(widget->foregroundColor(), QColor(64, 200, 255));
  EXPECT_EQ(widget->backgroundColor(), QColor(16, 16, 24));
  EXPECT_EQ(widget->frequencyScale(), VisualizationWidget::FrequencyScale::Linear);
  EXPECT_EQ(widget->control()->VisualizationType(), Visualization::VisualizationTypes::SCOPE);
  // Shown as any form is, it paints in its colours.
  root->show();
  int paints = 0;
  const host::Subscription counted = widget->control()->Paint.Subscribe(
      host::Delegate<void(host::UserControl&, host::PaintEventArgs&)>([&](host::UserControl&, host::PaintEventArgs&) { ++paints; }));
  EXPECT_TRUE(PumpUntil([&] { return paints >= 2; }));
  EXPECT_EQ(widget->grab().toImage().pixel(2, 2), qRgb(16, 16, 24));
}

TEST_F(QtDesignerTest, UicsCodeForTheFileSetsTheSameProperties) {
  QWidget form;
  Ui::Player ui;
  ui.setupUi(&form);
  EXPECT_EQ(ui.spectrum->view(), VisualizationWidget::Scope);
  EXPECT_EQ(ui.spectrum->bandCount(), 32);
  EXPECT_EQ(ui.spectrum->foregroundColor(), QColor(64, 200, 255));
  EXPECT_EQ(ui.spectrum->backgroundColor(), QColor(16, 16, 24));
  EXPECT_EQ(ui.spectrum->frequencyScale(), VisualizationWidget::Linear);
  ui.spectrum->setBandCount(128);
}

}  // namespace
}  // namespace ZembraFunctions::testing
