// The Qt Designer plugin: VisualizationWidget in the widget box, with its properties.
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <QIcon>
#include <QtGlobal>

#include <exception>

#include <ZembraFunctions/host/qt6/visualization_widget.h>

namespace ZembraFunctions::host::qt {

// Describes one widget to Qt Designer and form loaders and builds it on request. The host reads
// the class name, header and default XML to fill its widget box, then calls createWidget for each
// instance placed on a form. The object keeps no state of its own, so these calls may come in any
// order.
class DesignerPlugin final : public QObject, public QDesignerCustomWidgetInterface {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetInterface")
  Q_INTERFACES(QDesignerCustomWidgetInterface)

 public:
  explicit DesignerPlugin(QObject* parent = nullptr) : QObject(parent) {}

  // Must stay the fully qualified class name: the same string stands in domXml's class attribute,
  // and uic writes it into generated code along with includeFile.
  QString name() const override { return QStringLiteral("ZembraFunctions::host::qt::VisualizationWidget"); }
  QString group() const override { return QStringLiteral("Display Widgets"); }
  QString toolTip() const override { return QStringLiteral("Spectrum and oscilloscope of the sound playing"); }
  QString whatsThis() const override {
    return QStringLiteral(
        "The ZembraFunctions visualisation: spectrum bars with sinking peaks, an oscilloscope, or nothing. Feed it "
        "with attachAnalyser or makeAnalyser.");
  }
  QString includeFile() const override { return QStringLiteral("ZembraFunctions/host/qt6/visualization_widget.h"); }
  QIcon icon() const override { return QIcon(); }
  bool isContainer() const override { return false; }
  bool isInitialized() const override { return true; }

  // The new widget belongs to parent through Qt's object tree. A failed construction is logged and
  // yields null.
  QWidget* createWidget(QWidget* parent) override {
    // No exception may leave through Designer or QUiLoader.
    try {
      return new VisualizationWidget(parent);
    } catch (const std::exception& e) {
      qWarning("VisualizationWidget: %s", e.what());
      return nullptr;
    }
  }

  // The 384 by 100 geometry is what Face::NaturalSize gives for 128 bands, at 3 pixels each.
  QString domXml() const override {
    return QStringLiteral(
        "<ui language=\"c++\">\n"
        " <widget class=\"ZembraFunctions::host::qt::VisualizationWidget\" name=\"visualization\">\n"
        "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>384</width><height>100</height></rect></property>\n"
        " </widget>\n"
        "</ui>\n");
  }
};

}  // namespace ZembraFunctions::host::qt

#include "designer_plugin.moc"
